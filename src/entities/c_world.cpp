/*
 * Keeps the client's single world entity and applies the level-wide settings the server sends with
 * it. CreateClientWorldEntity must come before the server's world arrives, because CreateNetworked
 * sets up that existing object instead of allocating one. On spawn it rebuilds the activity and
 * event tables, weapon scripts and sprite indexes; on creation OnDataChanged passes the fade,
 * occlusion and prop fade settings on. NetworkRelease detaches the object without deleting it, so
 * it can serve again until DestroyClientWorldEntity. A small separate entity forwards the cheap
 * water distances to the view.
 */
#include "entities/c_world.h"

#include <cstddef>
#include <new>

#include "animation/activitylist.h"
#include "animation/eventlist.h"
#include "engine/engineclient.h"
#include "engine/enginerender.h"
#include "entities/networkedfactory.h"
#include "entities/physpropclientside.h"
#include "entities/weaponscript.h"
#include "frame/datachangedqueue.h"
#include "frame/engineinterfaces.h"
#include "frame/gamerules.h"
#include "frame/netclasses.h"
#include "frame/recvprops.h"
#include "plinth/dbg.h"
#include "render/vieweffects.h"
#include "render/viewrender.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
#define WORLD_FIELD(field) static_cast<int32_t>(offsetof(C_World, field))
// clang-format off
BEGIN_NET_RECV_TABLE(DT_World)
    NetProp_DataTable("baseclass", 0, 0, &DT_BaseEntity::g_RecvTable),
    NetProp_Float("m_flWaveHeight", WORLD_FIELD(m_flWaveHeight)),
    NetProp_Vector("m_WorldMins", WORLD_FIELD(m_WorldMins)),
    NetProp_Vector("m_WorldMaxs", WORLD_FIELD(m_WorldMaxs)),
    NetProp_Int("m_bStartDark", WORLD_FIELD(m_bStartDark), 1),
    NetProp_Float("m_flMaxOccludeeArea", WORLD_FIELD(m_flMaxOccludeeArea)),
    NetProp_Float("m_flMinOccluderArea", WORLD_FIELD(m_flMinOccluderArea)),
    NetProp_Float("m_flMaxPropScreenSpaceWidth", WORLD_FIELD(m_flMaxPropScreenSpaceWidth)),
    NetProp_Float("m_flMinPropScreenSpaceWidth", WORLD_FIELD(m_flMinPropScreenSpaceWidth)),
    NetProp_String("m_iszDetailSpriteMaterial", WORLD_FIELD(m_iszDetailSpriteMaterial),
                   kWorldDetailSpriteMaterialBytes),
    NetProp_Int("m_bColdWorld", WORLD_FIELD(m_bColdWorld), 1),
END_NET_RECV_TABLE()
// clang-format on
#undef WORLD_FIELD

#define WATER_FIELD(field) static_cast<int32_t>(offsetof(C_WaterLODControl, field))
    // clang-format off
BEGIN_NET_RECV_TABLE(DT_WaterLODControl)
    NetProp_DataTable("baseclass", 0, 0, &DT_BaseEntity::g_RecvTable),
    NetProp_Float("m_flCheapWaterStartDistance", WATER_FIELD(m_flCheapWaterStartDistance)),
    NetProp_Float("m_flCheapWaterEndDistance", WATER_FIELD(m_flCheapWaterEndDistance)),
END_NET_RECV_TABLE()
// clang-format on
#undef WATER_FIELD
#pragma GCC diagnostic pop

const char* g_pszWorldLaserSprite = "sprites/laserbeam.kmt";

namespace {

// Owned here from CreateClientWorldEntity to DestroyClientWorldEntity; null before, after and when
// the allocation failed.
C_World* g_pClientWorld = nullptr;

NetClassEntry g_WorldClass("CWorld", &C_World::CreateNetworked, nullptr, &DT_World::g_RecvTable);
NetClassEntry g_WaterLODControlClass("CWaterLODControl", &C_WaterLODControl::CreateNetworked, nullptr,
                                     &DT_WaterLODControl::g_RecvTable);

// Filled by C_World::LoadAssets and read through WorldSpriteModelIndex; all 0 until the first
// spawn.
uint16_t g_WorldSpriteIndexes[WORLD_SPRITE_COUNT] = {};

// The start-dark fade, in the units and flag bits of the server's "Fade"
// message: the level comes up out of black.
constexpr uint16_t kStartDarkFadeDuration = 0x0A00;
constexpr uint16_t kStartDarkFadeHold = 0x0200;
constexpr int16_t kStartDarkFadeFlags = 0x0011;

}  // namespace

const char* WorldSpriteName(WorldSprite sprite) {
    switch (sprite) {
        case WORLD_SPRITE_FIREBALL:
            return "sprites/zerogxplode.kmt";
        case WORLD_SPRITE_WATER_BLAST:
            return "sprites/WXplo1.kmt";
        case WORLD_SPRITE_SMOKE:
            return "sprites/steam1.kmt";
        case WORLD_SPRITE_BUBBLE:
            return "sprites/bubble.kmt";
        case WORLD_SPRITE_BLOOD_SPRAY:
            return "sprites/bloodspray.kmt";
        case WORLD_SPRITE_BLOOD_DROP:
            return "sprites/blood.kmt";
        case WORLD_SPRITE_LASER:
            return g_pszWorldLaserSprite;
        case WORLD_SPRITE_LASER_DOT:
            return "sprites/laserdot.kmt";
        case WORLD_SPRITE_COUNT:
            break;
    }
    return "";
}

uint16_t WorldSpriteModelIndex(WorldSprite sprite) {
    // Any value outside the table, WORLD_SPRITE_COUNT included, yields 0 instead of reading past
    // the array.
    return sprite >= 0 && sprite < WORLD_SPRITE_COUNT ? g_WorldSpriteIndexes[sprite] : 0;
}

// ---------------------------------------------------------------------------
// The world

NetClassEntry* C_World::GetNetClassEntry() { return &g_WorldClass; }

IClientNetworkable* C_World::CreateNetworked(int32_t entityIndex, int32_t serial) {
    C_World* world = g_pClientWorld;
    if (!world) {
        // Its allocation failed at start-up; the level goes on without one.
        Warning("CWorld: no world entity to initialise for entity %d\n", entityIndex);
        return nullptr;
    }
    // On failure the caller gets null, but the object is kept for another attempt.
    if (!world->InitNetworked(entityIndex, serial)) return nullptr;
    return world;
}

bool C_World::InitNetworked(int32_t entityIndex, int32_t serial) {
    // The object outlives a network release, so the previous wave height would otherwise still be
    // here.
    m_flWaveHeight = 0.0f;
    ActivityList_ResetHighestIndex();
    EventList_ResetHighestIndex();
    return C_BaseEntity::InitNetworked(entityIndex, serial);
}

void C_World::OnNetworkSpawn() { LoadAssets(); }

// Rebuilds what the level needs in a fixed order: the old tables are emptied before the shared
// entries are registered, so nothing from before stays mixed in, and the registered precaches run
// last.
void C_World::LoadAssets() {
    // Freeing bumps the activity-list version: every model resolves its
    // sequences' activities again against the rebuilt tables.
    ActivityList_Free();
    EventList_Free();
    ActivityList_RegisterShared();
    EventList_RegisterShared();

    C_GameRules* rules = GameRules();
    // Without game rules the scripts are still loaded, with a null key.
    LoadAllWeaponScripts(g_pFileSystem, rules ? rules->GetWeaponScriptKey() : nullptr);

    for (int32_t i = 0; i < WORLD_SPRITE_COUNT; ++i) {
        const char* name = WorldSpriteName(static_cast<WorldSprite>(i));
        const int32_t modelIndex = g_pModelInfo ? g_pModelInfo->GetModelIndex(name) : -1;
        // Without model info the index is -1, which the cast to 16 bits stores as 65535, not as
        // the 0 an out-of-range sprite gets.
        g_WorldSpriteIndexes[i] = static_cast<uint16_t>(modelIndex);
    }

    PrecacheRegistration_RunAll();
}

// Takes the world out of the client's lists but does not free it, since g_pClientWorld still
// points to it and CreateNetworked will hand it out again. Because no destructor runs here, each
// registration has to be undone by hand.
void C_World::NetworkRelease() {
    ActivityList_Free();
    CleanUpOnRemoval();
    // Out of the entity list and the partition; Teardown leaves what it
    // undid cleared, so the destructor's own Teardown at shutdown is harmless.
    Teardown();
    // What the destructor would drop: a data change still queued from the
    // last update would otherwise reach the released world, re-file it for
    // drawing and, after a creation, send the level's settings once more.
    DataChangedQueue_Remove(m_ChangeQueueSlot);
    // The slot was just given up; keeping its old number could make a later removal hit an entry
    // that is not this entity's.
    m_ChangeQueueSlot = -1;
    RemoveFromInterpolationList();
    RemoveFromTeleportList();
    index = -1;
}

void C_World::OnDataChanged(int32_t updateType) {
    C_BaseEntity::OnDataChanged(updateType);
    // The settings below go out once, with the creating update; later changes to these fields are
    // stored but not passed on.
    if (updateType != DATA_UPDATE_CREATED) return;

    if (m_bStartDark && vieweffects) {
        ScreenFade fade{};
        fade.duration = kStartDarkFadeDuration;
        fade.holdTime = kStartDarkFadeHold;
        fade.flags = kStartDarkFadeFlags;
        // Zero colour with full alpha makes the fade an opaque black.
        fade.r = fade.g = fade.b = 0;
        fade.a = 255;
        vieweffects->Fade(fade);
    }
    if (g_pEngineClient) g_pEngineClient->SetOcclusionParameters(m_flMaxOccludeeArea, m_flMinOccluderArea);
    if (g_pModelInfo)
        g_pModelInfo->SetLevelScreenFadeRange(m_flMinPropScreenSpaceWidth, m_flMaxPropScreenSpaceWidth);
}

C_World* CreateClientWorldEntity() {
    // A failed allocation gives null instead of throwing, and CreateNetworked then warns and goes
    // on without a world.
    g_pClientWorld = new (std::nothrow) C_World;
    return g_pClientWorld;
}

void DestroyClientWorldEntity() {
    delete g_pClientWorld;
    // Cleared so that a later CreateNetworked finds no world rather than a freed one.
    g_pClientWorld = nullptr;
}

C_World* GetClientWorldEntity() { return g_pClientWorld; }

// ---------------------------------------------------------------------------
// The water LOD control

IClientNetworkable* C_WaterLODControl::CreateNetworked(int32_t entityIndex, int32_t serial) {
    return CreateNetworkedEntity<C_WaterLODControl>(entityIndex, serial);
}

NetClassEntry* C_WaterLODControl::GetNetClassEntry() { return &g_WaterLODControlClass; }

// Both distances go to the view on every update, whatever its type, and the base class's handling
// is not called. With no view the values just stay in the fields.
void C_WaterLODControl::OnDataChanged(int32_t) {
    if (!view) return;
    view->SetCheapWaterStart(m_flCheapWaterStartDistance);
    view->SetCheapWaterEnd(m_flCheapWaterEndDistance);
}
