// The C run-time library's random-number rule, reproduced so that results
// do not depend on the host's rand(). One state for the whole module.
#pragma once
#include <cstdint>

constexpr int32_t CRT_RAND_MAX = 0x7FFF;

// Next value in 0..32767.
int32_t CRT_Rand();
void CRT_SRand(uint32_t seed);
