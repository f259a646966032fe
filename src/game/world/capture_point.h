// Capture points: map areas a team takes by standing inside their radius
// until the capture completes. Every live point is kept in one map ordered by
// its order index, so that the heads-up display walks them in a stable order;
// each point lends the display a ready-made sprite of its capture material.
// A second, bare class is the visible model of a point without game state.
#pragma once
#include <cstdint>

#include "animation/c_baseanimating.h"
#include "game/ui/sprite.h"
#include "lattice/utlmap.h"

DECLARE_NET_RECV_TABLE(DT_capture_point_queen)
DECLARE_NET_RECV_TABLE(DT_capture_point)

class capture_point_queen : public C_BaseAnimating {
public:
    static constexpr int32_t kMaterialNameBytes = 256;  // terminator included
    // The display draws the point's icon slightly see-through.
    static constexpr int32_t kSpriteAlpha = 224;

    capture_point_queen();
    // Gives the sprite's material back; a point still in the map leaves it.
    ~capture_point_queen() override;

    NetClassEntry* GetNetClassEntry() override;
    const char* GetClassTypeName() const override { return "c_capture_point_queen"; }  // 13
    const char* GetTypeLabel() const override { return "capture_point_queen"; }        // 16
    // "OrderIndex": the order index.
    datadesc_t* GetSaveFieldList() override;
    // On the creation update the point enters the map.
    void OnDataChanged(int32_t updateType) override;
    // The point leaves the map before it is removed.
    void CleanUpOnRemoval() override;

    static IClientNetworkable* CreateNetworked(int32_t entityIndex, int32_t serial);

    // The point's sprite ready to draw, or null. The first call with a
    // material name gives the sprite that material (alpha 224); a name that
    // would leave the game's folders (absolute, a drive, "..") is refused
    // and gives no sprite.
    qm::control::sprite* get_sprite();

    // Whether the point is in g_capture_points, and under which key.
    bool is_in_map() const { return m_in_map; }
    int32_t map_key() const { return m_map_key; }

    int32_t m_capture_team = 0;  // team capturing the point
    int32_t m_order_index = 0;   // place in the capture order
    float m_percentage = 0.0f;   // capture progress, 0..1
    float m_radius = 0.0f;       // world units
    char m_capture_point_material[kMaterialNameBytes] = {};

    qm::control::sprite m_sprite;

private:
    void leave_map();

    // The key the point was entered under: the server may change
    // m_order_index later, and the point must still leave its own entry.
    int32_t m_map_key = 0;
    bool m_in_map = false;
    bool m_material_refused = false;  // warned once about an unsafe name
};

class c_capture_point : public C_BaseAnimating {
public:
    NetClassEntry* GetNetClassEntry() override;
    const char* GetClassTypeName() const override { return "c_capture_point"; }  // 13
    const char* GetTypeLabel() const override { return "c_capture_point"; }      // 16
    void SpawnLocal() override {}

    static IClientNetworkable* CreateNetworked(int32_t entityIndex, int32_t serial);
};

// Order index to point, walked in key order; borrowed pointers. The 16-bit
// node indexes bound it to 65535 points, far beyond any map.
using CapturePointMap = CUtlMap<int32_t, capture_point_queen*, uint16_t>;
extern CapturePointMap g_capture_points;
// Keys handed to points whose order index is taken: 100000 at load, grown
// by one before each use, never reset.
extern int32_t g_capture_point_renumber;
