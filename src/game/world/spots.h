// The map's fixed places that teams fight over or use: resource and upgrade
// spots with a state for each playing team, and burrow spots through which
// players and creatures burrow, with a closing timer and a count of digs in
// progress. Each kind keeps its live spots in one list in creation order, so
// that the nest-site rules and the minimap can walk every spot of a kind.
// The burrow spot draws its own icons.
#pragma once
#include <cstdint>

#include "entities/c_baseentity.h"
#include "lattice/utlvector.h"
#include "math/vector.h"

class IMaterial;

DECLARE_NET_RECV_TABLE(DT_resource_spot)
DECLARE_NET_RECV_TABLE(DT_upgrade_spot)
DECLARE_NET_RECV_TABLE(DT_burrow_spot)

class resource_spot : public C_BaseEntity {
public:
    resource_spot();
    ~resource_spot() override;

    NetClassEntry* GetNetClassEntry() override;
    const char* GetClassTypeName() const override { return "c_resource_spot"; }  // 13
    const char* GetTypeLabel() const override { return "resource_spot"; }        // 16

    static IClientNetworkable* CreateNetworked(int32_t entityIndex, int32_t serial);

    // Per playing team: 0 locked (the minimap dims it), 1 unlocked
    // (pulsing), 2 captured (not shown).
    int32_t m_ant_state = 0;
    int32_t m_termite_state = 0;
    int32_t m_wasp_state = 0;
};

class upgrade_spot : public C_BaseEntity {
public:
    upgrade_spot();
    ~upgrade_spot() override;

    NetClassEntry* GetNetClassEntry() override;
    const char* GetClassTypeName() const override { return "c_upgrade_spot"; }  // 13
    const char* GetTypeLabel() const override { return "upgrade_spot"; }        // 16

    static IClientNetworkable* CreateNetworked(int32_t entityIndex, int32_t serial);

    // Per playing team: 0 locked (the minimap dims it), 1 unlocked
    // (pulsing), 2 captured (not shown).
    int32_t m_ant_state = 0;
    int32_t m_termite_state = 0;
    int32_t m_wasp_state = 0;
};

class burrow_spot : public C_BaseEntity {
public:
    // The icon layers, in the order their materials are looked up.
    enum Material : int32_t {
        kMaterialBase = 0,  // "sprites/burrow", in the render colour
        kMaterialTermite,
        kMaterialAnt,
        kMaterialPlayer,  // only players may burrow here
        kMaterialNpc,     // only creatures may burrow here
        kMaterialTimer,
        kMaterialDig,
        kMaterialCount
    };
    static constexpr const char* kMaterialNames[kMaterialCount] = {
        "sprites/burrow",     "sprites/burrow_termite", "sprites/burrow_ant", "sprites/burrow_player",
        "sprites/burrow_npc", "sprites/burrow_timer",   "sprites/burrow_dig",
    };
    // Every layer is drawn at half the sprite's own size.
    static constexpr float kLayerScale = 0.5f;

    burrow_spot();
    ~burrow_spot() override;

    NetClassEntry* GetNetClassEntry() override;
    const char* GetClassTypeName() const override { return "c_burrow_spot"; }  // 13
    const char* GetTypeLabel() const override { return "burrow_spot"; }        // 16

    // On the creation update the seven icon materials are found.
    void OnDataChanged(int32_t updateType) override;
    // Translucent entities.
    int32_t ChooseRenderGroup() override;
    // The icon layers over each other; 1 when drawn, 0 for a spot that is
    // not in the leaf system or whose model is not a sprite.
    int32_t DrawModel(int32_t flags) override;

    static IClientNetworkable* CreateNetworked(int32_t entityIndex, int32_t serial);

    // One quad of `material` centred on the spot, sized by the model's
    // sprite frame and `scale`, facing the view and turned by the spot's
    // roll; nothing for a model that is not a sprite.
    void draw_sprite_quad(IMaterial* material, int32_t r, int32_t g, int32_t b, int32_t a, float scale);

    IMaterial* layer_material(int32_t layer) const { return m_materials[layer]; }

    int32_t m_allow_npc = 0;
    int32_t m_allow_player = 0;
    int32_t m_dig_count = 0;  // digs in progress
    float m_time = 0.0f;      // round second until which the timer shows

    float m_blink_time = -1.0f;  // round second of the last flip; -1 none yet
    bool m_blink_on = false;

private:
    IMaterial* m_materials[kMaterialCount] = {};  // the material system's; not released
};

// Every spot of a kind in creation order; borrowed.
extern CUtlVector<resource_spot*> g_resource_spots;
extern CUtlVector<upgrade_spot*> g_upgrade_spots;
extern CUtlVector<burrow_spot*> g_burrow_spots;
