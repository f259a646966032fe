/*
 * Orderings for trees whose keys are C strings or pointers to integers. Each one reads through its
 * pointers, so two distinct objects with equal contents compare as equal and a key must not be
 * null.
 */
#include "lattice/utlrbtree.h"

#include <cstring>

bool StringPtr_Less(const char* const& a, const char* const& b) { return std::strcmp(a, b) < 0; }

// The run-time library's case-insensitive order folds letters to lower case,
// so '_' (95) sorts before 'a' (97).
bool StringPtr_LessNoCase(const char* const& a, const char* const& b) {
    const unsigned char* pa = reinterpret_cast<const unsigned char*>(a);
    const unsigned char* pb = reinterpret_cast<const unsigned char*>(b);
    for (;; ++pa, ++pb) {
        int ca = *pa;
        int cb = *pb;
        // Folds 'B' (66) to 98, so "B" sorts after "a".
        if (ca >= 'A' && ca <= 'Z') ca += 'a' - 'A';
        if (cb >= 'A' && cb <= 'Z') cb += 'a' - 'A';
        if (ca != cb) return ca < cb;
        if (ca == 0) return false;
    }
}

bool Compare_IntLess(const int32_t* const& a, const int32_t* const& b) { return *a < *b; }
