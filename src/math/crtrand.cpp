#include "math/crtrand.h"

namespace {

uint32_t s_state = 1;  // the run-time library's state before any seeding

}  // namespace

int32_t CRT_Rand() {
    s_state = s_state * 214013u + 2531011u;
    return static_cast<int32_t>((s_state >> 16) & 0x7FFFu);
}

void CRT_SRand(uint32_t seed) { s_state = seed; }
