// An ammunition table tests fill: it appends entries through the table's
// protected members, as a table that defines types would.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>

#include "entities/ammodef.h"
#include "lattice/strtools.h"

namespace qmtest {

// The table's destructor frees the names it is given.
class TestAmmoDef : public CAmmoDef {
public:
    // Appends one type after the last; the caller's fields with the name
    // replaced by an owned copy. Returns its index.
    int32_t Add(const char* name, AmmoTypeEntry fields = {}) {
        EXPECT_LT(m_nAmmoIndex, kMaxAmmoTypes) << "test filled past the table";
        if (m_nAmmoIndex >= kMaxAmmoTypes) return -1;
        fields.pName = String_Duplicate(name);
        m_AmmoType[m_nAmmoIndex] = fields;
        return m_nAmmoIndex++;
    }
    AmmoTypeEntry& Entry(int32_t index) { return m_AmmoType[index]; }
    int32_t Count() const { return m_nAmmoIndex; }
    void SetCount(int32_t count) { m_nAmmoIndex = count; }
};

}  // namespace qmtest
