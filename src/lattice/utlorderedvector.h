// A vector of records kept in ascending order of each record's first 32-bit
// field, compared as an unsigned number.
#pragma once
#include <cstdint>
#include <cstring>

#include "lattice/UtlSortVector.h"

template <class T>
struct FirstKeyLess {
    static_assert(sizeof(T) >= sizeof(uint32_t), "an ordered record starts with a 32-bit key");
    static uint32_t KeyOf(const T& element) {
        uint32_t key;
        std::memcpy(&key, static_cast<const void*>(&element), sizeof key);
        return key;
    }
    bool operator()(const T& a, const T& b) const { return KeyOf(a) < KeyOf(b); }
};

template <class T>
using CUtlOrderedVector = CUtlSortVector<T, FirstKeyLess<T>>;
