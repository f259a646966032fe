// The one world entity: created at start-up, initialised again by each
// level's "CWorld", deleted at shutdown. Its spawn rebuilds the shared
// activity and event tables, reads the weapon scripts and precaches the
// world's sprites and every registered precache function; its first update
// hands the map's fade, occlusion and prop-fade settings on. Beside it the
// map's water LOD control hands the cheap-water distances to the view.
#pragma once
#include <cstdint>

#include "entities/c_baseentity.h"

DECLARE_NET_RECV_TABLE(DT_World)
DECLARE_NET_RECV_TABLE(DT_WaterLODControl)

constexpr int32_t kWorldDetailSpriteMaterialBytes = 256;

class C_World : public C_BaseEntity {
public:
    NetClassEntry* GetNetClassEntry() override;
    const char* GetClassTypeName() const override { return "C_World"; }  // 13
    const char* GetTypeLabel() const override { return "C_World"; }      // 16

    // The level's world arrives over the network: the entity made at
    // start-up takes the index and serial; nothing is allocated. Null, with
    // a warning, when there is no world entity; null when the list refuses
    // the slot.
    static IClientNetworkable* CreateNetworked(int32_t entityIndex, int32_t serial);

    // A new level: the wave height and the tables' highest numbers start
    // again before the entity joins the list.
    bool InitNetworked(int32_t entityIndex, int32_t serial) override;  // 36
    // Spawning is precaching.
    void OnNetworkSpawn() override;  // 28
    // The four steps of the level's precache.
    void LoadAssets() override;  // 30
    // The level is over: the activity table goes and the world leaves the
    // entity list, but lives on for the next level; only
    // DestroyClientWorldEntity deletes it.
    void NetworkRelease() override;
    // Only the update that created the world hands its settings on.
    void OnDataChanged(int32_t updateType) override;

    // ---- Fields, in this order ----
    float m_flWaveHeight = 0.0f;  // units; 0 at every initialisation
    Vector m_WorldMins;
    Vector m_WorldMaxs;
    uint8_t m_bStartDark = 0;                  // the level starts faded to black
    float m_flMaxOccludeeArea = 0.0f;          // screen area, for the engine's occlusion
    float m_flMinOccluderArea = 0.0f;          // screen area, for the engine's occlusion
    float m_flMinPropScreenSpaceWidth = 0.0f;  // props fade between these widths
    float m_flMaxPropScreenSpaceWidth = 0.0f;
    uint8_t m_bColdWorld = 0;
    char m_iszDetailSpriteMaterial[kWorldDetailSpriteMaterialBytes] = {};
};

class C_WaterLODControl : public C_BaseEntity {
public:
    static IClientNetworkable* CreateNetworked(int32_t entityIndex, int32_t serial);
    NetClassEntry* GetNetClassEntry() override;
    const char* GetClassTypeName() const override { return "C_WaterLODControl"; }  // 13
    const char* GetTypeLabel() const override { return "C_WaterLODControl"; }      // 16

    // Every update hands both distances to the view renderer.
    void OnDataChanged(int32_t updateType) override;

    float m_flCheapWaterStartDistance = 0.0f;  // units from the eye
    float m_flCheapWaterEndDistance = 0.0f;
};

// The sprites the world's precache looks up, in the order it asks for them.
enum WorldSprite : int32_t {
    WORLD_SPRITE_FIREBALL,     // "sprites/zerogxplode.kmt"
    WORLD_SPRITE_WATER_BLAST,  // "sprites/WXplo1.kmt"
    WORLD_SPRITE_SMOKE,        // "sprites/steam1.kmt"
    WORLD_SPRITE_BUBBLE,       // "sprites/bubble.kmt"
    WORLD_SPRITE_BLOOD_SPRAY,  // "sprites/bloodspray.kmt"
    WORLD_SPRITE_BLOOD_DROP,   // "sprites/blood.kmt"
    WORLD_SPRITE_LASER,        // g_pszWorldLaserSprite
    WORLD_SPRITE_LASER_DOT,    // "sprites/laserdot.kmt"
    WORLD_SPRITE_COUNT
};

// The laser sprite's name, "sprites/laserbeam.kmt".
extern const char* g_pszWorldLaserSprite;
// The sprite's model name.
const char* WorldSpriteName(WorldSprite sprite);
// The model index the last precache found for the sprite, as the engine
// answered it in 16 bits (0xFFFF for a name it did not know); 0 before any
// precache.
uint16_t WorldSpriteModelIndex(WorldSprite sprite);

// Allocates the world entity and keeps it; null when allocation fails.
C_World* CreateClientWorldEntity();
// Deletes the world entity when there is one and forgets it.
void DestroyClientWorldEntity();
// The world entity; null before start-up, after shutdown or when its
// allocation failed.
C_World* GetClientWorldEntity();
