// Decals the server asks for: on a brush entity, on any entity (its hit box
// or a static prop) and footprints. Each receiver draws through the
// immediate function of the same name (declared in tefunctions.h).
#pragma once
#include <cstdint>

#include "effects/c_basetempentity.h"
#include "lattice/convar.h"
#include "math/vector.h"

DECLARE_NET_RECV_TABLE(DT_TEBSPDecal)
DECLARE_NET_RECV_TABLE(DT_TEDecal)
DECLARE_NET_RECV_TABLE(DT_TEFootprintDecal)

class C_TEBSPDecal : public C_BaseTempEntity {
public:
    DECLARE_TEMP_ENTITY_CLASS(C_TEBSPDecal)
    C_TEBSPDecal() = default;
    void PostDataUpdate(int32_t updateType) override;

    Vector m_vecOrigin;     // where the decal goes, world space
    int32_t m_nEntity = 0;  // entity index
    int32_t m_nIndex = 0;   // the level's decal index
};

class C_TEDecal : public C_BaseTempEntity {
public:
    DECLARE_TEMP_ENTITY_CLASS(C_TEDecal)
    C_TEDecal() = default;
    void PostDataUpdate(int32_t updateType) override;

    Vector m_vecOrigin;     // where the decal goes
    Vector m_vecStart;      // start of the ray that hit
    int32_t m_nEntity = 0;  // entity index; 0 with a hit box means a static prop
    int32_t m_nHitbox = 0;  // hit box, or static prop index + 1
    int32_t m_nIndex = 0;   // decal index
};

class C_TEFootprintDecal : public C_BaseTempEntity {
public:
    DECLARE_TEMP_ENTITY_CLASS(C_TEFootprintDecal)
    C_TEFootprintDecal() = default;
    void PostDataUpdate(int32_t updateType) override;

    Vector m_vecOrigin;
    Vector m_vecDirection;  // the footprint's right vector
    int32_t m_nEntity = 0;
    int32_t m_nIndex = 0;
    uint8_t m_chMaterialType = 0;  // received, not used
};

// Decals go on only while this is non-zero ("0"). The engine holds a
// variable of the same name, which is the one read when it exists.
extern ConVar r_decals;
// The value decals obey: the engine's variable when it holds one, else ours.
int32_t DecalsEnabledValue();
