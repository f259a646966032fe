/*
 * Draws view-aligned quads on team-mates. draw takes the local player's team and the view's axes,
 * then hands them to the team-icon pass and the pheromone pass, which both walk the client entity
 * list and end in DrawQuad. The materials are acquired in the constructor from the system kept in
 * m_system, and release_materials compares that with the current one to decide how to let them go.
 */
#include "game/world/player_sprites.h"

#include "engine/materialsystem.h"
#include "entities/c_baseplayer.h"
#include "frame/cliententitylist.h"
#include "game/player/qm_player.h"
#include "game/ui/mode.h"
#include "lattice/libconnect.h"
#include "math/fastmath.h"
#include "render/meshwriter.h"
#include "render/viewvectors.h"

namespace {

constexpr const char* kIconGroup = "TESSEL textures";
constexpr const char* kSpriteGroup = "Other textures";
// The order carries meaning: entry k is shown for m_warning_status k + 1, so status 2 picks the
// attack sprite.
constexpr const char* kPheromoneNames[qm::view::player_sprites::kPheromoneKinds] = {
    "sprites/pheromone-help", "sprites/pheromone-attack", "sprites/pheromone-meet"};

constexpr int32_t kAntTeam = 2;
constexpr int32_t kTermiteTeam = 3;
constexpr int32_t kWaspTeam = 4;

// One white quad centred on `c` and spanned by h (right) and v (up), the
// corners going round from the upper left with the texture's corners.
void DrawQuad(IMaterial* material, const Vector& c, float s, const Vector& h, const Vector& v) {
    IMaterialMesh* mesh = materials->GetDynamicMesh(true, material);
    if (!mesh) return;
    // With unit-length h and v, an s of 16 gives a quad 32 units on a side.
    const Vector corners[4] = {c - h * s + v * s, c + h * s + v * s, c + h * s - v * s, c - h * s - v * s};
    constexpr float kTex[4][2] = {{0.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}, {0.0f, 1.0f}};
    CMeshWriter writer;
    writer.Begin(mesh, MATERIAL_QUADS, 1);
    for (int32_t i = 0; i < 4; ++i) {
        writer.Color4ub(255, 255, 255, 255);
        writer.TexCoord2f(0, kTex[i][0], kTex[i][1]);
        writer.Position(corners[i]);
        writer.AdvanceVertex();
    }
    writer.End();
}

// A listed entity the sprites may mark: present, in view and alive.
C_BaseEntity* LivingEntityAt(CClientEntityList& list, int32_t index) {
    C_BaseEntity* entity = list.BaseEntityAtIndex(index);
    if (!entity || entity->IsOutOfView() || !entity->IsLiving()) return nullptr;
    return entity;
}

}  // namespace

namespace qm::view {

player_sprites::player_sprites() {
    m_system = materials;
    if (!materials) return;
    m_ant_icon.Init("tessel/icons/player_ant", kIconGroup);
    m_termite_icon.Init("tessel/icons/player_termite", kIconGroup);
    m_wasp_icon.Init("tessel/icons/player_wasp", kIconGroup);
    for (int32_t k = 0; k < kPheromoneKinds; ++k) m_pheromones[k].Init(kPheromoneNames[k], kSpriteGroup);
}

player_sprites::~player_sprites() {
    m_ant_icon.Abandon();
    m_termite_icon.Abandon();
    m_wasp_icon.Abandon();
    for (CMaterialRef& ref : m_pheromones) ref.Abandon();
}

void player_sprites::release_materials() {
    const bool sameSystem = materials && materials == m_system;
    for (CMaterialRef* ref :
         {&m_ant_icon, &m_termite_icon, &m_wasp_icon, &m_pheromones[0], &m_pheromones[1], &m_pheromones[2]}) {
        if (sameSystem)
            ref->Release();
        else
            ref->Abandon();
    }
}

IMaterial* player_sprites::team_icon(int32_t team) const {
    switch (team) {
        case kAntTeam:
            return m_ant_icon.Get();
        case kTermiteTeam:
            return m_termite_icon.Get();
        case kWaspTeam:
            return m_wasp_icon.Get();
        default:
            return nullptr;
    }
}

// The bounds test comes first, so a status of 0 turned into kind -1 gives null instead of reading
// before the array.
IMaterial* player_sprites::pheromone(int32_t kind) const {
    return kind >= 0 && kind < kPheromoneKinds ? m_pheromones[kind].Get() : nullptr;
}

void player_sprites::draw() {
    C_BasePlayer* local = C_BasePlayer::LocalPlayer();
    if (!local || !materials) return;
    const int32_t team = local->GetTeamNumber();

    // Upright quads facing the view sideways: the right vector kept level so
    // a rolled view does not tilt them.
    Vector h = View_CurrentRight();
    // Dropping z shortens the vector, so it is normalised again to keep the quads' width: (0.8, 0,
    // 0.6) becomes (0.8, 0, 0), then (1, 0, 0).
    h.z = 0.0f;
    Vector_NormalizeReturnLength(h);
    const Vector v = View_CurrentUp();

    // Spectators and lower team numbers get no team icons even with the button held; the pheromone
    // pass below does not depend on the button.
    if (team > qm::player::kTeamSpectator && Held(qm::client::show_team_player_button()))
        draw_team_icons(team, h, v);
    draw_pheromones(team, h, v);
}

void player_sprites::draw_team_icons(int32_t team, const Vector& h, const Vector& v) {
    IMaterial* icon = team_icon(team);
    if (!icon) return;
    C_BasePlayer* local = C_BasePlayer::LocalPlayer();
    CClientEntityList& list = ClientEntityList();
    const int32_t highest = list.GetHighestEntityIndex();
    for (int32_t index = 0; index <= highest; ++index) {
        C_BaseEntity* entity = LivingEntityAt(list, index);
        if (!entity || entity == local || !entity->IsPlayerEntity() || entity->GetTeamIndex() != team)
            continue;
        const Vector centre = entity->GetWorldCenter() + Vector(0.0f, 0.0f, kTeamIconHeight);
        DrawQuad(icon, centre, kTeamIconHalfSize, h, v);
    }
}

void player_sprites::draw_pheromones(int32_t team, const Vector& h, const Vector& v) {
    CClientEntityList& list = ClientEntityList();
    const int32_t highest = list.GetHighestEntityIndex();
    // Kinds form the outer loop, so quads of one material follow each other, at the price of one
    // walk of the list per kind.
    for (int32_t kind = 0; kind < kPheromoneKinds; ++kind) {
        IMaterial* sprite = m_pheromones[kind].Get();
        if (!sprite) continue;
        for (int32_t index = 0; index <= highest; ++index) {
            // A null from LivingEntityAt stays null through the cast, so empty slots, dead players
            // and other classes fall to the same test below. The local player is not excluded
            // here, unlike in the icon pass.
            auto* player = dynamic_cast<c_qm_player*>(LivingEntityAt(list, index));
            if (!player || player->GetTeamIndex() != team || player->m_warning_status != kind + 1) continue;
            DrawQuad(sprite, player->GetWorldCenter(), kPheromoneHalfSize, h, v);
        }
    }
}

}  // namespace qm::view
