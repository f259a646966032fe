// The worker sensor's vision: a sprite over every living creature and
// building near the local player, drawn through walls, green for its own
// team, white for other players, orange for the rest.
#include <cmath>
#include <cstdint>

#include "engine/materialsystem.h"
#include "frame/clienteffectprecache.h"
#include "frame/cliententitylist.h"
#include "frame/engineinterfaces.h"
#include "game/player/c_qm_team.h"
#include "game/player/qm_player.h"
#include "game/world/structure.h"
#include "game/world/viewrender.h"
#include "lattice/libconnect.h"
#include "math/fastmath.h"
#include "render/meshwriter.h"
#include "render/viewvectors.h"

namespace {

constexpr const char* kVisionMaterial = "sprites/vision_a";
constexpr const char* kVisionTextureGroup = "TESSEL textures";

// Found at the first draw of a level, given back when the level ends.
CLevelHeldMaterial g_VisionMaterial(kVisionMaterial, kVisionTextureGroup);

// The cast yields null when the player has no team record or one of another type; level 0 then
// stands in, which still leaves one step of range.
int32_t UpgradeLevel(C_BaseEntity* player) {
    const c_qm_team* team = dynamic_cast<const c_qm_team*>(player->GetTeamRecord());
    return team ? team->get_upgrade_level() : 0;
}

}  // namespace

namespace qm::view {

void render::sensor_vision() {
    C_BasePlayer* local = C_BasePlayer::LocalPlayer();
    if (!local || local->GetTeamNumber() < qm::player::kFirstPlayingTeam) return;
    IMaterial* material = g_VisionMaterial.Find();
    if (!material) return;

    // The added 1 gives an unupgraded team a range: level 0 sees one step, level 2 sees three.
    const float range = static_cast<float>(UpgradeLevel(local) + 1) * kSensorRangeStep;
    // Flattened and rescaled to unit length, so the sprite's top and bottom edges stay level while
    // the view rolls. The vertical axis below is taken from the view unchanged.
    Vector h = View_CurrentRight();
    h.z = 0.0f;
    Vector_NormalizeReturnLength(h);
    const Vector v = View_CurrentUp();
    const Vector origin = local->GetWorldPosition();

    CClientEntityList& list = ClientEntityList();
    const int32_t highest = list.GetHighestEntityIndex();
    // Index 0 is the world entity, so the walk starts at 1. Slots can be empty, hence the null
    // test before anything else is asked of the entity.
    for (int32_t index = 1; index <= highest; ++index) {
        C_BaseEntity* entity = list.BaseEntityAtIndex(index);
        if (!entity || entity->IsOutOfView() || !entity->AsAnimating() || entity == local ||
            !entity->IsLiving())
            continue;
        const bool is_structure = dynamic_cast<structure*>(entity) != nullptr;
        const bool is_player = entity->IsPlayerEntity();
        if (!entity->IsAiCharacter() && !is_player && !is_structure) continue;
        const Vector centre = entity->GetWorldCenter();
        const float distance = centre.DistanceFrom(origin);
        // Dropping everything beyond the range also keeps the alpha below from going negative.
        if (distance > range) continue;

        float r = 1.0f, g = 0.5f, b = 0.25f;
        // Team is tested before the player flag, so a teammate is green and not white. Creatures
        // and buildings of the local team turn green here too.
        if (entity->GetTeamIndex() == local->GetTeamNumber()) {
            r = 0.0f, g = 1.0f, b = 0.0f;
        } else if (is_player) {
            r = 1.0f, g = 1.0f, b = 1.0f;
        }
        // Fades linearly with distance: with a range of 1000, an entity 250 away gets 0.75 and one
        // at the very edge gets 0.
        const float alpha = (range - distance) / range;
        const float s = is_structure ? kSensorStructureHalfSize : kSensorCreatureHalfSize;

        IMaterialMesh* mesh = materials->GetDynamicMesh(true, material);
        if (!mesh) return;
        // Clockwise from the top left, in step with the texture corners below. The offset s is
        // half a side, so the quad measures 2s across.
        const Vector corners[4] = {centre - h * s + v * s, centre + h * s + v * s, centre + h * s - v * s,
                                   centre - h * s - v * s};
        const float tex[4][2] = {{0.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}, {0.0f, 1.0f}};
        CMeshWriter writer;
        writer.Begin(mesh, MATERIAL_QUADS, 1);
        for (int32_t i = 0; i < 4; ++i) {
            writer.Color4f(r, g, b, alpha);
            writer.TexCoord2f(0, tex[i][0], tex[i][1]);
            writer.Position(corners[i]);
            writer.AdvanceVertex();
        }
        writer.End(false, true);
    }
}

}  // namespace qm::view
