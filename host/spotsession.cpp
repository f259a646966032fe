/*
 * Sends eight entities of seven networked classes through a network layer of its own, then
 * compares what the client holds with what was sent. Missing classes and occupied slots are ruled
 * out first, so an early return leaves nothing to release. One engine frame carries all the
 * entities, and everything after it reads the state they left in the client, so those reads must
 * stay behind that call. From there the function runs to its end whatever a check finds: failures
 * gather in one result, and the entities are released before it is returned.
 */
#include "host/spotsession.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/cliententitylist.h"
#include "engine/clientinterfaces.h"
#include "entities/icliententity.h"
#include "game/world/capture_point.h"
#include "game/world/pheromone.h"
#include "game/world/spots.h"
#include "host/engineframe.h"
#include "host/fakeengine.h"
#include "host/netlayer.h"
#include "host/scenehelpers.h"
#include "render/spritematerialbinding.h"

namespace host {

namespace {

// Indexes no other part of the session uses.
constexpr int32_t kSpotResourceIndex = 2010;
constexpr int32_t kSpotUpgradeIndex = 2011;
constexpr int32_t kBurrowIndex = 2012;
constexpr int32_t kFirstPointIndex = 2013;  // and the next
constexpr int32_t kPointModelIndex = 2015;
constexpr int32_t kSpotBeamIndex = 2016;
constexpr int32_t kMarkerIndex = 2017;
// The slot check and the release loop both walk from kSpotResourceIndex up to this index, so the
// indexes must stay contiguous with this one the highest: 2010 to 2017, where the two capture
// points take 2013 and 2014.
constexpr int32_t kLastSpotIndex = kMarkerIndex;

constexpr const char* kBurrowSprite = "sprites/burrow_hole.spr";

// The entity's own properties sit in the class table's base table.
ServerProp Entity(std::vector<ServerProp> props) { return ServerProp::Table("baseclass", std::move(props)); }

}  // namespace

bool RunSpotsAndMarkers(IBaseClientDLL* client, IClientEntityList* entities, FakeEngine& engine,
                        std::FILE* out) {
    // A layer of its own keeps the level's entity counts the script's.
    ClientNetworkLayer net(client->GetClientClassList(), entities, &engine.globals,
                           engine.engineClient.LastTimeStampSlot());
    for (const char* name : {"resource_spot", "upgrade_spot", "burrow_spot", "capture_point_queen",
                             "capture_point", "pheromone", "pheromone_beam"})
        if (!net.FindClass(name)) {
            std::fprintf(out, "client: no networked class \"%s\"\n", name);
            return false;
        }
    // The last loop of the function releases every index in this range, so an entity that was
    // already there must not be mixed up with the ones sent here.
    for (int32_t index = kSpotResourceIndex; index <= kLastSpotIndex; ++index)
        if (entities->GetClientNetworkable(index)) {
            std::fprintf(out, "client: entity slot %d is taken; the spots were not sent\n", index);
            return false;
        }

    // The burrow spot's icons and its sprite model: one frame 32 texels
    // square, its block filled as the client would at load.
    for (const char* name : burrow_spot::kMaterialNames) engine.materialSystem.AddMaterial(name);
    // Static because the model keeps a pointer to this block after the function returns. The
    // assignment below clears what an earlier run left in it.
    static CSpriteMaterialBinding s_sprite;
    s_sprite = CSpriteMaterialBinding{};
    s_sprite.m_material = engine.materialSystem.AddMaterial("sprites/burrow_hole");
    s_sprite.m_width = s_sprite.m_height = 32;
    // The quad is centred on the sprite's origin: 16 to -16 each way makes the 32 texels of the
    // frame.
    s_sprite.m_top = 16.0f;
    s_sprite.m_bottom = -16.0f;
    s_sprite.m_left = -16.0f;
    s_sprite.m_right = 16.0f;
    const int32_t model =
        engine.modelInfo.AddSprite(kBurrowSprite, Vector(-16, -16, -16), Vector(16, 16, 16));
    engine.modelInfo.Edit(model)->spriteData = &s_sprite;

    // The spots arrive in a frame that keeps the clocks where they stand;
    // their data-changed notifications arrive as the frame's drawing starts.
    bool sent = true;
    // The creation stands on the left of the &&, so one failure is remembered without keeping the
    // later entities from being sent.
    auto send = [&](const char* kind, int32_t index, const ServerPropList& props) {
        sent = net.CreateEntity(kind, index, 1, props) != nullptr && sent;
    };
    const auto sendAll = [&] {
        send("resource_spot", kSpotResourceIndex,
             {Entity({ServerProp::Vec("m_vecOrigin", 512.0f, 0.0f, 0.0f)}), ServerProp::Int("m_ant_state", 1),
              ServerProp::Int("m_termite_state", 0), ServerProp::Int("m_wasp_state", 2)});
        send("upgrade_spot", kSpotUpgradeIndex,
             {Entity({ServerProp::Vec("m_vecOrigin", -512.0f, 0.0f, 0.0f)}), ServerProp::Int("m_ant_state", 2),
              ServerProp::Int("m_termite_state", 1), ServerProp::Int("m_wasp_state", 0)});
        // The four layers checked further down belong to exactly this state: team 2, a player
        // allowed and a dig count of 1.
        send("burrow_spot", kBurrowIndex,
             {Entity({ServerProp::Vec("m_vecOrigin", 0.0f, 256.0f, 0.0f), ServerProp::Int("m_nModelIndex", model),
                      ServerProp::Int("m_iTeamNum", 2)}),
              ServerProp::Int("m_allow_player", 1), ServerProp::Int("m_dig_count", 1),
              ServerProp::Float("m_time", 0.0f)});
        // Both points claim order index 0 on purpose of the check below. They differ in team (2
        // and 3) and percentage (0 and 0.25).
        for (int32_t i = 0; i < 2; ++i)
            send("capture_point_queen", kFirstPointIndex + i,
                 {ServerProp::Int("m_iTeamNum", 2 + i), ServerProp::Int("m_order_index", 0),
                  ServerProp::Float("m_radius", 256.0f),
                  ServerProp::Float("m_percentage", 0.25f * static_cast<float>(i)),
                  ServerProp::String("m_capture_point_material", i == 0 ? "hud/capture_point" : "")});
        send("capture_point", kPointModelIndex, {});
        // The beam goes out ahead of the marker whose handle names it. That handle is built from
        // the beam's index and the same 1 that the lambda passes to CreateEntity.
        send("pheromone_beam", kSpotBeamIndex, {});
        // The marker's team lies one table deeper than the spots' properties, in a base table
        // inside its base table.
        send("pheromone", kMarkerIndex,
             {ServerProp::Table("baseclass", {Entity({ServerProp::Int("m_iTeamNum", 3)})}),
              ServerProp::Int("m_beam", static_cast<int32_t>(NetworkHandle(kSpotBeamIndex, 1)))});
    };
    RunEngineFrame({client, engine, &net}, {.clock = FrameClock::kAsSet, .snapshot = true, .sendUpdates = sendAll});

    // What the client holds of each kind.
    auto* resource = EntityLabelled<resource_spot>(entities, kSpotResourceIndex, "resource_spot");
    auto* upgrade = EntityLabelled<upgrade_spot>(entities, kSpotUpgradeIndex, "upgrade_spot");
    auto* burrow = EntityLabelled<burrow_spot>(entities, kBurrowIndex, "burrow_spot");
    bool ok = sent && resource && upgrade && burrow;
    if (resource && upgrade)
        std::fprintf(
            out,
            "client: spots: resource spot %d (ant %d, termite %d, wasp %d), upgrade spot %d (ant %d, "
            "termite %d, wasp %d), burrow spot %d\n",
            kSpotResourceIndex, resource->m_ant_state, resource->m_termite_state, resource->m_wasp_state,
            kSpotUpgradeIndex, upgrade->m_ant_state, upgrade->m_termite_state, upgrade->m_wasp_state,
            kBurrowIndex);

    // The burrow spot's layers, one quad each in the mesh log.
    FakeMesh& mesh = engine.materialSystem.Mesh();
    // The frame above may have logged draws of its own; once they are dropped, the log holds only
    // what the direct DrawModel call adds. A missing burrow spot counts as 0 drawn and fails the
    // check.
    mesh.ClearDraws();
    const int32_t drawn = burrow ? burrow->GetRenderPart()->DrawModel(1) : 0;
    std::string layers;
    for (int32_t i = 0; i < mesh.DrawCount(); ++i) {
        if (!layers.empty()) layers += ", ";
        layers += mesh.DrawAt(i).material ? mesh.DrawAt(i).material->GetName() : "?";
    }
    // Comparing the joined names tests number, order and materials at once: a fifth quad, two
    // layers swapped or a "?" for a draw without material all make the string differ.
    const bool burrowOk =
        drawn == 1 &&
        layers == "sprites/burrow, sprites/burrow_ant, sprites/burrow_player, sprites/burrow_dig";
    std::fprintf(out, "client: burrow spot drew %d quad(s): %s%s\n", mesh.DrawCount(), layers.c_str(),
                 burrowOk ? "" : " NOT AS EXPECTED");
    mesh.ClearDraws();
    ok = ok && burrowOk;

    // The capture points by their keys, in the client's walking order.
    std::vector<std::pair<int32_t, capture_point_queen*>> points;
    for (int32_t i = 0; i < 2; ++i)
        if (auto* point =
                EntityLabelled<capture_point_queen>(entities, kFirstPointIndex + i, "capture_point_queen"))
            points.emplace_back(point->m_order_index, point);
    // Only the keys are compared, so equal keys could end up in either order. That does no harm,
    // because the check below rejects two equal keys.
    std::sort(points.begin(), points.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::string order;
    for (const auto& [key, point] : points) {
        if (!order.empty()) order += ", ";
        order += std::to_string(point->GetEntityIndex()) + " (key " + std::to_string(key) + ", team " +
                 std::to_string(point->GetTeamIndex()) + ")";
    }
    // Both points were sent with key 0. Entity 2013 must still have it, while the client must have
    // moved 2014 to a key above 100000, which sorts it last. The size test comes first because it
    // guards the indexing.
    const bool pointsOk = points.size() == 2 && points[0].first == 0 && points[1].first > 100000 &&
                          points[0].second->GetEntityIndex() == kFirstPointIndex;
    std::fprintf(out, "client: capture points in order: %s%s\n", order.c_str(),
                 pointsOk ? "" : " NOT AS EXPECTED");
    // The bare capture-point model was sent without properties, so its presence under the right
    // label is all that is tested, and it gets no line in the report.
    ok = ok && pointsOk &&
         EntityLabelled<c_capture_point>(entities, kPointModelIndex, "c_capture_point") != nullptr;

    auto* marker = EntityLabelled<pheromone_client>(entities, kMarkerIndex, "pheromone_client");
    auto* beam = EntityLabelled<c_pheromone_beam>(entities, kSpotBeamIndex, "c_pheromone_beam");
    // The marker's handle must differ from a default one, and its entry index must lead back to
    // the very beam entity found above. The null tests come first, so neither pointer is followed
    // when its entity is missing.
    const bool markerOk = marker && beam && marker->m_beam.ToInt() != EHandle().ToInt() &&
                          EntityAt(entities, marker->m_beam.GetEntryIndex()) == beam;
    // Whether the beam is shown is only reported and has no part in the verdict; a missing beam
    // also prints as hidden, and a missing marker as team -1.
    std::fprintf(out, "client: pheromone marker %d of team %d, joined by beam %d (%s)%s\n", kMarkerIndex,
                 marker ? marker->GetTeamIndex() : -1, kSpotBeamIndex, beam && beam->m_show ? "shown" : "hidden",
                 markerOk ? "" : " NOT AS EXPECTED");
    ok = ok && markerOk;

    // As with sending, the call comes before the &&, so each index gets its release even after one
    // has failed.
    bool released = true;
    for (int32_t index = kSpotResourceIndex; index <= kLastSpotIndex; ++index)
        released = net.ReleaseEntity(index) && released;
    std::fprintf(out, "client: map places and markers released%s\n", released ? "" : " NOT ALL");
    return ok && released;
}

}  // namespace host
