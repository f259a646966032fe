// A numeric range written as "min,max" (or a single value) in scripts, with
// a uniform random draw inside it.
#pragma once

struct interval_t {
    float start = 0.0f;
    float range = 0.0f;  // width; 0 for a single value
};

interval_t Interval_Parse(const char* text);
float Interval_Random(const interval_t& interval);
