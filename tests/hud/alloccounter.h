// Allocation counting for this test program: the benchmarks' counter, which
// replaces the global allocation operators and adds the module allocator's
// own count (the toolkit's containers use it); a test compares two readings.
#pragma once
#include <cstdint>

#include "bench/alloccount.h"

namespace qmtest {

// Every allocation made so far through the replaced operators or the module
// allocator.
inline int64_t HudAllocations() { return BenchAllocations(); }

}  // namespace qmtest
