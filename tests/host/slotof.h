// Which table slot a virtual member function sits in, for tests that pin an
// interface's operations to the numbers the engine calls them by.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace hosttest {

// Under the Itanium C++ ABI (the host's) a pointer to a virtual member holds
// one plus the byte offset of its slot in the table.
template <typename MemberFn>
int SlotOf(MemberFn fn) {
    static_assert(sizeof(MemberFn) == 2 * sizeof(void*), "pointer to member: pointer and adjustment");
    uintptr_t raw = 0;
    std::memcpy(&raw, &fn, sizeof(raw));
    EXPECT_EQ(raw & 1u, 1u) << "not a virtual member";
    return static_cast<int>((raw - 1) / sizeof(void*));
}

}  // namespace hosttest
