// Client-side physics props made from the map's entity text.
#pragma once

class C_PhysPropClientside {
public:
    // Deletes every prop, then makes them again from the map's entity text.
    static void RecreateAll();
    // Deletes props until none is left.
    static void DestroyAll();
};
