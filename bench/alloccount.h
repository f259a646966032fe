// Allocation counting for the benchmarks. Inside the module the allocation
// operators reach the platform allocator; a benchmark program links the
// code without them, so it replaces the global operators and counts them.
#pragma once
#include <cstdint>

// Every allocation the code under test has made so far: the replaced
// allocation operators plus the platform allocator that module containers
// use. Benchmarks compare two readings.
int64_t BenchAllocations();
