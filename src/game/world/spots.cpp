/*
 * Receives the state of the three kinds of spot, keeps a list of the live ones, and draws the
 * burrow spot's icon. The class entries tie each network name to its factory and receive table;
 * constructing a spot enters it in its list and destroying it takes it out. A burrow spot finds
 * its materials on the creation update, and DrawModel then stacks them through draw_sprite_quad,
 * one quad for each layer that applies.
 */
#include "game/world/spots.h"

#include <cmath>
#include <cstddef>

#include "engine/clientinterfaces.h"
#include "engine/enginerender.h"
#include "engine/materialsystem.h"
#include "entities/iclientnetworkable.h"
#include "entities/iclientrenderable.h"
#include "entities/networkedfactory.h"
#include "frame/engineinterfaces.h"
#include "frame/netclasses.h"
#include "frame/recvprops.h"
#include "game/world/c_game_rules.h"
#include "lattice/libconnect.h"
#include "math/mathlib.h"
#include "render/meshwriter.h"
#include "render/spritematerialbinding.h"
#include "render/viewvectors.h"

// The lists hold plain pointers and own nothing; the constructors and destructors below keep them
// up to date.
CUtlVector<resource_spot*> g_resource_spots;
CUtlVector<upgrade_spot*> g_upgrade_spots;
CUtlVector<burrow_spot*> g_burrow_spots;

// ============================================================================
// Receive tables and classes
// ============================================================================

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
#define RESOURCE_FIELD(field) static_cast<int32_t>(offsetof(resource_spot, field))
// The tables store received values at these byte offsets. The classes have virtual functions and a
// base with data, so offsetof on them draws the warning silenced above.
#define UPGRADE_FIELD(field) static_cast<int32_t>(offsetof(upgrade_spot, field))
#define BURROW_FIELD(field) static_cast<int32_t>(offsetof(burrow_spot, field))

// clang-format off
BEGIN_NET_RECV_TABLE(DT_resource_spot)
    NetProp_DataTable("baseclass", 0, 0, &DT_BaseEntity::g_RecvTable),
    NetProp_Int("m_ant_state", RESOURCE_FIELD(m_ant_state), 4),
    NetProp_Int("m_termite_state", RESOURCE_FIELD(m_termite_state), 4),
    NetProp_Int("m_wasp_state", RESOURCE_FIELD(m_wasp_state), 4),
END_NET_RECV_TABLE()

BEGIN_NET_RECV_TABLE(DT_upgrade_spot)
    NetProp_DataTable("baseclass", 0, 0, &DT_BaseEntity::g_RecvTable),
    NetProp_Int("m_ant_state", UPGRADE_FIELD(m_ant_state), 4),
    NetProp_Int("m_termite_state", UPGRADE_FIELD(m_termite_state), 4),
    NetProp_Int("m_wasp_state", UPGRADE_FIELD(m_wasp_state), 4),
END_NET_RECV_TABLE()

BEGIN_NET_RECV_TABLE(DT_burrow_spot)
    NetProp_DataTable("baseclass", 0, 0, &DT_BaseEntity::g_RecvTable),
    NetProp_Int("m_allow_npc", BURROW_FIELD(m_allow_npc), 4),
    NetProp_Int("m_allow_player", BURROW_FIELD(m_allow_player), 4),
    NetProp_Int("m_dig_count", BURROW_FIELD(m_dig_count), 4),
    NetProp_Float("m_time", BURROW_FIELD(m_time)),
END_NET_RECV_TABLE()
// clang-format on

#undef RESOURCE_FIELD
#undef UPGRADE_FIELD
#undef BURROW_FIELD
#pragma GCC diagnostic pop

        namespace {
    // GetNetClassEntry returns these same objects, so the table that fills an entity and the entry
    // it reports belong together.
    NetClassEntry g_ResourceSpotClass("resource_spot", &resource_spot::CreateNetworked, nullptr,
                                      &DT_resource_spot::g_RecvTable);
    NetClassEntry g_UpgradeSpotClass("upgrade_spot", &upgrade_spot::CreateNetworked, nullptr,
                                     &DT_upgrade_spot::g_RecvTable);
    NetClassEntry g_BurrowSpotClass("burrow_spot", &burrow_spot::CreateNetworked, nullptr,
                                    &DT_burrow_spot::g_RecvTable);
}  // namespace

namespace {
// A spot is in its list exactly as long as the object lives, so a list never
// names a destroyed spot whatever path removed it. A list that empties gives
// its storage back: maps come and go, and nothing should outlive the last.
template <class T>
void LeaveList(CUtlVector<T*>& list, T* spot) {
    // Each constructor appends its spot once, so removing the first match leaves no second entry
    // behind.
    list.RemoveFirstEqual(spot);
    if (list.Count() == 0) list.ClearAndFree();
}
}  // namespace

// The spot is listed before its first network update, so code walking the list can meet one whose
// states are still 0, which reads as locked.
resource_spot::resource_spot() { g_resource_spots.Append(this); }
resource_spot::~resource_spot() { LeaveList(g_resource_spots, this); }
NetClassEntry* resource_spot::GetNetClassEntry() { return &g_ResourceSpotClass; }
IClientNetworkable* resource_spot::CreateNetworked(int32_t entityIndex, int32_t serial) {
    return CreateNetworkedEntity<resource_spot>(entityIndex, serial);
}

upgrade_spot::upgrade_spot() { g_upgrade_spots.Append(this); }
upgrade_spot::~upgrade_spot() { LeaveList(g_upgrade_spots, this); }
NetClassEntry* upgrade_spot::GetNetClassEntry() { return &g_UpgradeSpotClass; }
IClientNetworkable* upgrade_spot::CreateNetworked(int32_t entityIndex, int32_t serial) {
    return CreateNetworkedEntity<upgrade_spot>(entityIndex, serial);
}

// ============================================================================
// Burrow spot
// ============================================================================

burrow_spot::burrow_spot() {
    m_dig_count = 0;
    g_burrow_spots.Append(this);
}

burrow_spot::~burrow_spot() { LeaveList(g_burrow_spots, this); }

NetClassEntry* burrow_spot::GetNetClassEntry() { return &g_BurrowSpotClass; }

IClientNetworkable* burrow_spot::CreateNetworked(int32_t entityIndex, int32_t serial) {
    return CreateNetworkedEntity<burrow_spot>(entityIndex, serial);
}

// Later updates leave the materials alone. Without a material system the pointers stay null, and
// draw_sprite_quad skips a layer whose material is null.
void burrow_spot::OnDataChanged(int32_t updateType) {
    C_BaseEntity::OnDataChanged(updateType);
    if (updateType != DATA_UPDATE_CREATED || !materials) return;
    // The index serves both arrays, so the names must stay in the order of the Material enum,
    // which DrawModel uses to pick a layer.
    for (int32_t i = 0; i < kMaterialCount; ++i)
        m_materials[i] = materials->FindMaterial(kMaterialNames[i], "Other textures", true);
}

// This group is drawn after opaque geometry, which lets the icon layers blend over the world
// behind them.
int32_t burrow_spot::ChooseRenderGroup() { return RENDER_GROUP_TRANSLUCENT_ENTITY; }

// Layers go down in a fixed order, each over the ones before: base, team, permitted users, timer,
// digs.
int32_t burrow_spot::DrawModel(int32_t) {
    if (m_LeafHandle == INVALID_CLIENT_RENDER_HANDLE) return 0;
    if (!m_Model || !g_pModelInfo || g_pModelInfo->GetModelType(m_Model) != MODEL_TYPE_SPRITE) return 0;

    // Only this layer takes the render colour; the marks above it are drawn in plain white. Alpha
    // is fixed at 255, so the render colour's own alpha has no effect.
    draw_sprite_quad(m_materials[kMaterialBase], m_clrRender[0], m_clrRender[1], m_clrRender[2], 255,
                     kLayerScale);

    // Team 2 gets the ant mark and team 3 the termite mark; a spot of another team shows just the
    // base.
    const int32_t team = GetTeamIndex();
    if (team == 2)
        draw_sprite_quad(m_materials[kMaterialAnt], 255, 255, 255, 255, kLayerScale);
    else if (team == 3)
        draw_sprite_quad(m_materials[kMaterialTermite], 255, 255, 255, 255, kLayerScale);

    // Both flags alike say nothing about who may use the spot.
    if (m_allow_npc && !m_allow_player)
        draw_sprite_quad(m_materials[kMaterialNpc], 255, 255, 255, 255, kLayerScale);
    else if (m_allow_player && !m_allow_npc)
        draw_sprite_quad(m_materials[kMaterialPlayer], 255, 255, 255, 255, kLayerScale);

    // Whole round seconds; -1 before the round starts, which keeps the timer
    // off. The state flips at most once per two seconds, so the timer shows
    // two seconds and hides two.
    const c_game_rules* rules = Get_GameRules();
    const int32_t elapsed = rules ? rules->round_elapsed_seconds() : -1;
    const float e = static_cast<float>(elapsed);
    // With m_time at 90 the timer can show from second 1 to second 89. An m_time of 0 turns it
    // off.
    if (m_time > 0.0f && elapsed > 0 && e < m_time) {
        if (m_blink_on) draw_sprite_quad(m_materials[kMaterialTimer], 255, 255, 255, 255, kLayerScale);
        // Elapsed time is whole seconds, so a flip at 10 is followed by one at 12: at 11 the
        // difference is 1, which is not greater than 1. The quad is drawn before this test, so a
        // flip shows from the next draw.
        if (m_blink_time == -1.0f || e - m_blink_time > 1.0f) {
            m_blink_on = !m_blink_on;
            m_blink_time = e;
        }
    }

    // One mark stands for one or more digs; the count itself is not shown.
    if (m_dig_count > 0) draw_sprite_quad(m_materials[kMaterialDig], 255, 255, 255, 255, kLayerScale);
    return 1;
}

// Takes the size from the model's sprite and the picture from the given material, turns the view
// axes by the roll, and writes one quad.
void burrow_spot::draw_sprite_quad(IMaterial* material, int32_t r, int32_t g, int32_t b, int32_t a,
                                   float scale) {
    // The cast below is valid only for sprite model data, so the type is checked first, even
    // though DrawModel has already done so for its own calls.
    if (!m_Model || !g_pModelInfo || g_pModelInfo->GetModelType(m_Model) != MODEL_TYPE_SPRITE) return;
    auto* sprite = static_cast<CSpriteMaterialBinding*>(g_pModelInfo->GetModelSpriteData(m_Model));
    if (!sprite || !material || !materials) return;
    sprite->SelectFrame(0.0f);

    // Blend is render state shared with other draws, so it is set to full here and not left at the
    // last value used.
    if (g_pRenderView) g_pRenderView->SetBlend(1.0f);
    // The cast selects the renderable base of this object, the pointer handed to the material's
    // proxies.
    materials->BindWithProxyData(material, static_cast<IClientRenderable*>(this));

    const float roll = GetWorldRotation().z * (MATH_PI / 180.0f);
    const float c = std::cos(roll);
    const float s = std::sin(roll);
    const Vector& viewUp = View_CurrentUp();
    const Vector& viewRight = View_CurrentRight();
    // Turns both axes together so they stay perpendicular. At a roll of 90 degrees up becomes the
    // view's left and right becomes the view's up, a counterclockwise turn on screen.
    const Vector up = viewUp * c - viewRight * s;
    const Vector right = viewRight * c + viewUp * s;

    const Vector& origin = GetWorldPosition();
    // The sprite's edges are signed offsets from the origin. Corners run bottom left, top left,
    // top right, bottom right, matching the texture corners below.
    const Vector corners[4] = {
        origin + (up * sprite->m_bottom + right * sprite->m_left) * scale,
        origin + (up * sprite->m_top + right * sprite->m_left) * scale,
        origin + (up * sprite->m_top + right * sprite->m_right) * scale,
        origin + (up * sprite->m_bottom + right * sprite->m_right) * scale,
    };
    const float tex[4][2] = {{0.0f, 1.0f}, {0.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}};
    // Clamps before narrowing: 300 becomes 255, where a bare cast would wrap it to 44.
    const auto byte = [](int32_t value) {
        return static_cast<uint8_t>(value < 0 ? 0 : value > 255 ? 255 : value);
    };

    // Null means no override, so the mesh uses the material bound above; the bind has to come
    // first.
    IMaterialMesh* mesh = materials->GetDynamicMesh(true, nullptr);
    if (!mesh) return;
    CMeshWriter writer;
    writer.Begin(mesh, MATERIAL_QUADS, 1);
    for (int32_t i = 0; i < 4; ++i) {
        writer.Color4ub(byte(r), byte(g), byte(b), byte(a));
        writer.TexCoord2f(0, tex[i][0], tex[i][1]);
        writer.Position(corners[i]);
        writer.AdvanceVertex();
    }
    writer.End(false, true);
}
