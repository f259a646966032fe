/*
 * Takes one beam through its whole life: a sprite model is registered, the entity arrives in an
 * engine frame's update, its render part draws, and the recorded mesh is checked before the entity
 * is released. The steps depend on that order, since the beam's properties carry the sprite's
 * model index and the mesh log must be empty before the draw. The result needs both a well-formed
 * strip and a successful release.
 */
#include "host/beamsession.h"

#include <cstdint>

#include "engine/cliententitylist.h"
#include "engine/clientinterfaces.h"
#include "entities/icliententity.h"
#include "host/engineframe.h"
#include "host/fakeengine.h"
#include "host/netlayer.h"
#include "render/spritematerialbinding.h"

namespace host {

namespace {

// An index no other part of the session uses.
constexpr int32_t kBeamIndex = 2030;
constexpr const char* kBeamSprite = "sprites/laserbeam.spr";

}  // namespace

bool RunBeamEntity(IBaseClientDLL* client, IClientEntityList* entities, ClientNetworkLayer& net,
                   FakeEngine& engine, std::FILE* out) {
    // Checked before anything is registered or created, so this early return has nothing to undo.
    if (!net.FindClass("CBeam")) {
        std::fprintf(out, "client: no networked class \"CBeam\"\n");
        return false;
    }
    // The sprite block belongs to the engine, filled as the client would at
    // load: one frame of one material.
    static CSpriteMaterialBinding s_sprite;
    // The model entry keeps a pointer to this block after the function returns, which is why it is
    // static. Assigning a fresh value clears what an earlier run left in it.
    s_sprite = CSpriteMaterialBinding{};
    s_sprite.m_material = engine.materialSystem.AddMaterial("sprites/laserbeam");
    const int32_t model = engine.modelInfo.AddSprite(kBeamSprite, Vector(-4, -4, -4), Vector(4, 4, 4));
    engine.modelInfo.Edit(model)->spriteData = &s_sprite;

    // The beam arrives in a frame that keeps the clocks where they stand.
    bool made = false;
    // The callback writes `made` by reference while the frame runs. It stays false when the entity
    // could not be created, and the drawing and release below are then skipped.
    RunEngineFrame({client, engine, &net},
                   {.clock = FrameClock::kAsSet, .snapshot = true, .sendUpdates = [&] {
                        // The colour 0xFF4080FF is above the largest int32_t, so the cast gives a
                        // negative number with the same 32 bits. The two end points differ only in
                        // y, -64 and 64, which makes the beam 128 units long.
                        made = net.CreateEntity(
                                   "CBeam", kBeamIndex, 1,
                                   {ServerProp::Int("m_nBeamType", 0), ServerProp::Int("m_nNumBeamEnts", 2),
                                    ServerProp::Int("m_nModelIndex", model), ServerProp::Float("m_fWidth", 4.0f),
                                    ServerProp::Float("m_fEndWidth", 4.0f), ServerProp::Float("m_fSpeed", 250.0f),
                                    ServerProp::Int("m_clrRender", static_cast<int32_t>(0xFF4080FFu)),
                                    ServerProp::Vec("m_vecOrigin", 0.0f, -64.0f, 32.0f),
                                    ServerProp::Vec("m_vecEndPos", 0.0f, 64.0f, 32.0f)}) != nullptr;
                    }});

    FakeMesh& mesh = engine.materialSystem.Mesh();
    // Drops whatever was drawn earlier, the frame above included, so that a count of one can only
    // mean the beam's own draw.
    mesh.ClearDraws();
    IClientEntity* beam = made ? entities->GetClientEntity(kBeamIndex) : nullptr;
    if (beam) beam->GetRenderPart()->DrawModel(0);
    bool ok = beam != nullptr && mesh.DrawCount() == 1;
    if (ok) {
        const FakeMeshDraw& draw = mesh.DrawAt(0);
        const int32_t vertices = static_cast<int32_t>(draw.vertices.size());
        // A strip has two vertices per point and needs two points to have any length, hence at
        // least four and an even number. Four vertices are reported as 2 points.
        ok = vertices >= 4 && vertices % 2 == 0 && draw.kind == MATERIAL_TRIANGLE_STRIP;
        if (ok) {
            const FakeMeshVertex& first = draw.vertices[0];
            // These are corner vertices at the two ends of the strip, so the printed positions
            // need not be the exact end points that were sent.
            const FakeMeshVertex& last = draw.vertices[static_cast<size_t>(vertices - 1)];
            std::fprintf(out,
                         "client: beam \"CBeam\" drew a strip of %d points (%d vertices, colour %08X) from "
                         "(%.1f, %.1f, %.1f) to (%.1f, %.1f, %.1f) with \"%s\"\n",
                         vertices / 2, vertices, static_cast<unsigned>(first.color),
                         static_cast<double>(first.position[0]), static_cast<double>(first.position[1]),
                         static_cast<double>(first.position[2]), static_cast<double>(last.position[0]),
                         static_cast<double>(last.position[1]), static_cast<double>(last.position[2]),
                         draw.material ? draw.material->GetName() : "");
        }
    }
    // Also reached when there was one draw of the wrong shape, so the message can read "1 draws".
    if (!ok) std::fprintf(out, "client: beam \"CBeam\" NOT DRAWN AS A STRIP (%d draws)\n", mesh.DrawCount());
    mesh.ClearDraws();
    // Kept apart from `ok` so that a beam that failed to draw is still released.
    const bool released = made && net.ReleaseEntity(kBeamIndex);
    return ok && released;
}

}  // namespace host
