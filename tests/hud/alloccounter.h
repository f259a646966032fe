// Allocation counting for this test program: the global allocation operators
// are replaced and counted, and the module allocator that the toolkit's
// containers use keeps its own count; a test compares two readings.
#pragma once
#include <cstdint>

namespace qmtest {

// Every allocation made so far through the replaced operators or the module
// allocator.
int64_t HudAllocations();

}  // namespace qmtest
