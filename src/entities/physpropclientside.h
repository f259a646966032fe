// Client-side physics props made from the map's entity text.
#pragma once

#include "entities/c_breakableprop.h"

class C_PhysPropClientside : public C_BreakableProp {
public:
    const char* GetClassTypeName() const override { return "C_PhysPropClientside"; }  // 13

    // Deletes every prop, then makes them again from the map's entity text.
    static void RecreateAll();
    // Deletes props until none is left.
    static void DestroyAll();

    // Each piece of a broken model carries the break data of the prop it
    // came from.
    void CopyBreakData(const C_BreakableProp* other);
};
