// Wall-clock time of a call, for benchmarks that compare two loops measured
// back to back in one run.
#pragma once
#include <chrono>
#include <cstdint>

template <typename F>
double NanosPerCall(F&& f, int32_t calls) {
    const auto start = std::chrono::steady_clock::now();
    for (int32_t i = 0; i < calls; ++i) f();
    const auto end = std::chrono::steady_clock::now();
    return std::chrono::duration<double, std::nano>(end - start).count() / calls;
}
