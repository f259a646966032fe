// Temp entities that put decals on the world and entities: a player's logo
// (a file that player uploaded), a decal projected along a direction until it
// meets something, and a decal on the world at a point.
#pragma once
#include <cstdint>

#include "effects/c_basetempentity.h"
#include "math/vector.h"

DECLARE_NET_RECV_TABLE(DT_TEPlayerDecal)
DECLARE_NET_RECV_TABLE(DT_TEProjectedDecal)
DECLARE_NET_RECV_TABLE(DT_TEWorldDecal)

// A player's logo arrives as another player's upload; one larger than this
// is not copied into the material folder.
constexpr int32_t kMaxPlayerLogoBytes = 512 * 1024;

class C_TEPlayerDecal : public C_BaseTempEntity {
public:
    DECLARE_TEMP_ENTITY_CLASS(C_TEPlayerDecal)
    // Nothing while "r_decals" is 0.
    void PostDataUpdate(int32_t updateType) override;

    Vector m_vecOrigin;
    int32_t m_nEntity = 0;
    int32_t m_nPlayer = 0;  // the player's entity index
};

class C_TEProjectedDecal : public C_BaseTempEntity {
public:
    DECLARE_TEMP_ENTITY_CLASS(C_TEProjectedDecal)
    void PostDataUpdate(int32_t updateType) override;

    Vector m_vecOrigin;
    QAngle m_angRotation;
    float m_flDistance = 0.0f;  // units along the angles' forward
    int32_t m_nIndex = 0;       // the level's decal index
};

class C_TEWorldDecal : public C_BaseTempEntity {
public:
    DECLARE_TEMP_ENTITY_CLASS(C_TEWorldDecal)
    void PostDataUpdate(int32_t updateType) override;

    Vector m_vecOrigin;
    int32_t m_nIndex = 0;  // the level's decal index
};

// True while the engine's "r_decals" is not 0; false when it has none.
bool TE_DecalsEnabled();

// The eight-hex-digit file name of a player's logo from its four checksum
// bytes, into a buffer of at least nine chars. Nothing of what a player sends
// reaches the name but these bytes.
void TE_PlayerLogoName(const uint8_t (&checksum)[4], char (&name)[9]);
