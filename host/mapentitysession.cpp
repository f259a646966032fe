/*
 * Sends a fixed set of map entities to the client in one engine frame, then checks what the client
 * made of them. The checks move the shared engine clock by hand: one second on for the grow, then
 * past the corpse's time-out for its fade, and back to the starting time before the entities are
 * released. A failed check is remembered while the later ones still run, so one report shows each
 * problem; only a missing network class stops the step early. The order matters: bone setup must
 * run before the team lists are printed, and the corpse's physics body must be handed over while
 * the entity is being created.
 */
#include "host/mapentitysession.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/cliententitylist.h"
#include "engine/clientinterfaces.h"
#include "entities/icliententity.h"
#include "game/world/player_resource.h"
#include "game/world/queen.h"
#include "game/world/ragdoll.h"
#include "game/world/structure.h"
#include "host/engineframe.h"
#include "host/fakeengine.h"
#include "host/modulespew.h"
#include "host/netlayer.h"
#include "host/scenehelpers.h"

namespace host {

namespace {

// Indexes no other part of the session uses.
constexpr int32_t kFirstMapEntityIndex = 2000;
constexpr int32_t kGrowIndex = kFirstMapEntityIndex;
constexpr int32_t kAnimatingIndex = kFirstMapEntityIndex + 1;
constexpr int32_t kStructureIndex = kFirstMapEntityIndex + 2;  // two
constexpr int32_t kUpgradeIndex = kFirstMapEntityIndex + 4;    // two
constexpr int32_t kStaticNpcIndex = kFirstMapEntityIndex + 6;
constexpr int32_t kQueenIndex = kFirstMapEntityIndex + 7;  // two
constexpr int32_t kMapResourceIndex = kFirstMapEntityIndex + 9;
constexpr int32_t kRagdollIndex = kFirstMapEntityIndex + 10;
constexpr int32_t kBreakableIndex = kFirstMapEntityIndex + 11;
// Bounds both the team listing and the release at the end. An entity added past this index would
// be neither listed nor released until this constant moves with it.
constexpr int32_t kLastMapEntityIndex = kBreakableIndex;

constexpr float kFrame = 1.0f / 64.0f;

// The animated prop's table: team and render effect in the entity's table
// four base tables down, then the effect's timing.
ServerPropList Prop(int32_t team, int32_t renderFx, float start, float duration) {
    // The list is laid out as the animating class itself sends it. A class further down wraps it
    // once more per level: "animating" sends it bare, "grow" in one base and "queen" in two.
    return {UnderBases(4, {ServerProp::Int("m_iTeamNum", team), ServerProp::Int("m_nRenderFX", renderFx)}),
            ServerProp::Float("m_effect_duration", duration), ServerProp::Float("m_effect_start", start)};
}

// Each playing team's upgrades and queens in the order they were made.
void PrintTeamLists(IClientEntityList* entityList, std::FILE* out) {
    // Nothing is sent for team 4, so its line is expected to read "none" twice.
    for (int32_t team = 2; team <= 4; ++team) {
        std::string upgrades, queens;
        // The entities are sent in ascending index order, so walking the indexes gives the order
        // they were made in.
        for (int32_t index = kFirstMapEntityIndex; index <= kLastMapEntityIndex; ++index) {
            char text[96];
            if (const c_upgrade* upgrade = EntityOfClass<c_upgrade>(entityList, index, "c_upgrade")) {
                if (upgrade->GetTeamIndex() != team) continue;
                std::snprintf(text, sizeof text, " %d (%s)", static_cast<int>(index),
                              upgrade->is_built() ? "built" : "growing");
                upgrades += text;
            } else if (const c_queen* queen = EntityOfClass<c_queen>(entityList, index, "c_queen")) {
                if (queen->GetTeamIndex() != team) continue;
                // The team 2 queen gives 2007 "Ant Hill" 900/1000. A long name is cut at the
                // buffer's end rather than overrunning it.
                std::snprintf(text, sizeof text, " %d \"%s\" %d/%d", static_cast<int>(index),
                              queen->m_location_name2, queen->GetHealthAmount(), queen->GetMaxHealthAmount());
                queens += text;
            }
        }
        std::fprintf(out, "client: team %d upgrades:%s; queens:%s\n", static_cast<int>(team),
                     upgrades.empty() ? " none" : upgrades.c_str(),
                     queens.empty() ? " none" : queens.c_str());
    }
}

}  // namespace

bool RunMapEntities(IBaseClientDLL* client, FakeEngine& engine, IClientEntityList* entityList,
                    std::FILE* out) {
    ClientNetworkLayer net(client->GetClientClassList(), entityList, &engine.globals,
                           engine.engineClient.LastTimeStampSlot());
    // Looks up each class before anything is created, so a missing one leaves no entities or
    // physics body behind.
    for (const char* name : {"animating", "grow", "structure", "upgrade", "static_npc", "queen",
                             "player_resource", "ragdoll", "CBreakableNetwork"})
        if (!net.FindClass(name)) {
            std::fprintf(out, "client: no networked class \"%s\"\n", name);
            return false;
        }
    ModuleSpewCapture spew;
    // The effects' start times and the later clock positions are all counted from this moment, and
    // the clock returns to it at the end.
    const float start = engine.globals.curtime;

    // The corpse's physics object, as the engine gives one before the
    // corpse hears of its data.
    IPhysicsEnvironment* environment = engine.physicsModule.Environment();
    // Without a physics environment the body stays null. The corpse then gets none, and the throw
    // check further down passes without testing a velocity.
    IPhysicsObject* body =
        environment ? environment->CreateObject(
                          engine.physicsCollision.BBoxToCollide(Vector(-8, -8, 0), Vector(8, 8, 16)), 0,
                          Vector(0, 0, 0), QAngle(0, 0, 0), nullptr)
                    : nullptr;
    // Runs for each entity the network layer creates, and picks the corpse by its client-side
    // label, which differs from its network name "ragdoll".
    net.SetCreationHook([body](IClientNetworkable* n) {
        C_BaseEntity* entity = n->GetOwnerUnknown()->GetEntityBase();
        if (body && entity && std::strcmp(entity->GetTypeLabel(), "ragdoll_client") == 0)
            entity->m_PhysicsBody = body;
    });

    // Counts the entities that were not created or whose properties did not all match the client's
    // tables. Sending goes on after a bad one, so each gets its own line, and one is enough to
    // fail the step.
    int32_t unclean = 0;
    auto send = [&](const char* name, int32_t index, const ServerPropList& props) {
        if (!net.CreateEntity(name, index, 1, props) || net.LastStats().unmatched ||
            net.LastStats().mismatched) {
            std::fprintf(out, "client: map entity \"%s\" at %d NOT RECEIVED CLEANLY\n", name, index);
            ++unclean;
        }
    };
    // Only team and type differ between the buildings; health is 300 of 400 for each.
    auto building = [](int32_t team, int32_t type) {
        return ServerPropList{ServerProp::Int("m_iHealth", 300), ServerProp::Int("m_iMaxHealth", 400),
                              ServerProp::Int("m_structure_type", type), ServerProp::Int("m_busted", 0x4)};
    };
    // The entities arrive in a frame that keeps the clocks where they stand;
    // its render start hands them their data-changed news.
    const EngineFrameParts parts{client, engine, &net};
    RunEngineFrame(parts, {.clock = FrameClock::kAsSet, .snapshot = true, .sendUpdates = [&] {
        // Grows over two seconds from the start, so the check one second in meets it exactly
        // halfway.
        send("grow", kGrowIndex, WrappedInBases(1, Prop(2, c_animating::kEffectGrow, start, 2.0f)));
        send("animating", kAnimatingIndex, Prop(0, c_animating::kEffectFadeIn, start, 1.0f));
        send("structure", kStructureIndex,
             WrappedInBases(1, Prop(2, 0, 0.0f, 0.0f), building(2, structure::kOffence)));
        send("structure", kStructureIndex + 1,
             WrappedInBases(1, Prop(3, 0, 0.0f, 0.0f), building(3, structure::kResource)));
        // An upgrade's table sits one level below a structure's, so the whole structure list goes
        // inside one more "baseclass". This first upgrade has no render effect and is meant to be
        // listed as built.
        send("upgrade", kUpgradeIndex,
             {ServerProp::Table("baseclass",
                                WrappedInBases(1, Prop(2, 0, 0.0f, 0.0f), building(2, structure::kUpgrade)))});
        // A growth of 30 seconds is still under way when the lists are printed, so this upgrade is
        // the one listed as growing.
        send("upgrade", kUpgradeIndex + 1,
             {ServerProp::Table("baseclass", WrappedInBases(1, Prop(3, c_animating::kEffectGrow, start, 30.0f),
                                                            building(3, structure::kUpgrade)))});
        send("static_npc", kStaticNpcIndex,
             WrappedInBases(1, Prop(0, 0, 0.0f, 0.0f),
                            {ServerProp::Int("m_iHealth", 50), ServerProp::Int("m_iMaxHealth", 50)}));
        send("queen", kQueenIndex,
             WrappedInBases(2, Prop(2, 0, 0.0f, 0.0f),
                            {ServerProp::Int("m_iHealth", 900), ServerProp::Int("m_iMaxHealth", 1000),
                             ServerProp::String("m_location_name2", "Ant Hill"),
                             ServerProp::Vec("m_res_origin", 0, 0, 0), ServerProp::Int("m_order_index", 0)}));
        // Sends no location name or origin, so the client keeps whatever it holds for those two.
        send("queen", kQueenIndex + 1,
             WrappedInBases(2, Prop(3, 0, 0.0f, 0.0f),
                            {ServerProp::Int("m_iHealth", 1000), ServerProp::Int("m_iMaxHealth", 1000),
                             ServerProp::Int("m_order_index", 1)}));
        // Each lambda gives the value for one player index: players 1 to 4 are connected, 1 to 3
        // are on team 2 and the rest on team 3, and only player 4 has a buster bit set.
        send("player_resource", kMapResourceIndex,
             {PerPlayer("m_bConnected", [](int32_t i) { return i >= 1 && i <= 4 ? 1 : 0; }),
              PerPlayer("m_iTeam", [](int32_t i) { return i >= 1 && i <= 3 ? 2 : 3; }),
              PerPlayer("m_busted", [](int32_t i) { return i == 4 ? 0x1 : 0; })});
        send("ragdoll", kRagdollIndex,
             {ServerProp::Vec("m_ragdoll_origin", 0, 0, 0),
              ServerProp::Int("m_handle", static_cast<int32_t>(NetworkHandle(1, 1))),
              ServerProp::Vec("m_ragdoll_velocity", 0.0f, 40.0f, 100.0f)});
        send("CBreakableNetwork", kBreakableIndex,
             {ServerProp::Table("baseclass", {ServerProp::Int("m_iTeamNum", 0)})});
    }});
    // Entities created through this layer from here on must not be handed the corpse's body.
    net.SetCreationHook(nullptr);

    // Bone setup takes the upgrades' render effects in: a growing one is
    // not built yet.
    for (int32_t index = kUpgradeIndex; index < kUpgradeIndex + 2; ++index)
        if (c_upgrade* upgrade = EntityOfClass<c_upgrade>(entityList, index, "c_upgrade")) {
            // The matrix is scratch and its result is thrown away; the call is made for what it
            // changes in the upgrade.
            Matrix3x4 bone = {};
            upgrade->ApplyRootBoneEffects(bone);
        }
    PrintTeamLists(entityList, out);
    bool ok = unclean == 0;

    // Halfway through the grow, the model stands at half its size.
    auto* grow = EntityOfClass<c_animating>(entityList, kGrowIndex, "grow_client");
    // Only the clock moves here, no frame runs: one second of the two-second grow makes a factor
    // of 0.5.
    engine.globals.curtime = start + 1.0f;
    Matrix3x4 root = {};
    // Starting from an identity rotation lets the first element be read directly as the scale.
    root[0][0] = root[1][1] = root[2][2] = 1.0f;
    if (grow) grow->ApplyRootBoneEffects(root);
    std::fprintf(out, "client: grow at 1 s of 2: scale %.2f, alpha %d\n", static_cast<double>(root[0][0]),
                 grow ? grow->m_clrRender[3] : -1);
    // Testing the pointer first keeps the alpha from being read when the entity is missing or of
    // another class.
    ok = ok && grow && root[0][0] == 0.5f && grow->m_clrRender[3] == grow_client::kFaintAlpha;

    auto* resource = EntityOfClass<c_player_resource>(entityList, kMapResourceIndex, "c_player_resource");
    if (resource) {
        const Color& ants = resource->TeamColorOf(2);
        std::fprintf(out,
                     "client: player resource: team 2 colour %d %d %d %d; player 4 busted by ants %s, by "
                     "spectators %s\n",
                     ants.r(), ants.g(), ants.b(), ants.a(),
                     (resource->get_busted(4) & TeamBusterBit(2)) ? "yes" : "no",
                     (resource->get_busted(4) & TeamBusterBit(1)) ? "yes" : "no");
    }
    // Compares the whole mask, not one bit, so a bit set for a further team fails the check too.
    // The printed spectator answer should therefore be "no".
    ok = ok && resource && resource->get_busted(4) == TeamBusterBit(2) && resource->TeamColorOf(2).g() == 255;

    // The corpse: thrown at three times the sent velocity (0, 40, 100), then
    // faded out once its time is up.
    Vector velocity;
    // Without a body the velocity keeps its initial value, which is only printed.
    if (body) body->GetVelocity(&velocity, nullptr);

    std::fprintf(out, "client: ragdoll thrown at (%.0f, %.0f, %.0f)%s\n", static_cast<double>(velocity.x),
                 static_cast<double>(velocity.y), static_cast<double>(velocity.z),
                 body ? "" : " (no physics object)");
    // The frame that delivered the throw has pulled the body down since.
    ok = ok &&
         (!body || (velocity.x == 0.0f && velocity.y == 120.0f && velocity.z > 0.0f && velocity.z <= 300.0f));
    // Frames at the tick rate from the corpse's time-out on.
    EngineGlobals& globals = engine.globals;
    // The fade loop overwrites the frame time, so it is put back afterwards. The frame count is
    // left advanced.
    const float savedFrame = globals.frametime;
    // The corpse's default time-out.
    const float timeout = start + 15.0f;
    int32_t fadeFrames = 0;
    // The cap of 1000 frames, about 15.6 seconds at 64 per second, ends the loop when the corpse
    // never goes; it is then reported as still there.
    while (entityList->GetClientEntity(kRagdollIndex) && fadeFrames < 1000) {
        globals.framecount += 1;
        globals.frametime = kFrame;
        // Worked out from the frame number instead of added up, so rounding does not build up:
        // frame 64 stands exactly one second past the time-out.
        globals.curtime = timeout + kFrame * static_cast<float>(++fadeFrames);
        RunEngineFrame(parts, {.clock = FrameClock::kAsSet});
    }
    globals.frametime = savedFrame;
    const bool faded = !entityList->GetClientEntity(kRagdollIndex);
    std::fprintf(out, "client: ragdoll %s after %d frame(s) of fading\n", faded ? "removed" : "STILL THERE",
                 fadeFrames);
    ok = ok && faded;
    // Back to the time at entry, before the releases, so the fifteen-odd seconds of fading do not
    // shift the clock for what follows.
    engine.globals.curtime = start;

    // An index whose networkable has already gone, as a faded corpse's should have, is skipped.
    for (int32_t index = kFirstMapEntityIndex; index <= kLastMapEntityIndex; ++index)
        if (entityList->GetClientNetworkable(index)) net.ReleaseEntity(index);
    // The buildings marked themselves on the map overview: their icons,
    // which the overview's own icon set does not hold, were bound to
    // textures of the surface.
    int32_t bound = 0;
    // These belong to the team 2 offence building, the team 3 resource building and the team 2
    // upgrade. An id of -1 means the name was never bound.
    for (const char* icon : {"minimaps/offence_ant", "minimaps/resource_termite", "minimaps/upgrade_ant"})
        if (engine.surface.DrawGetTextureId(icon) != -1) ++bound;
    std::fprintf(out, "client: map overview icons bound for the buildings: %d of 3\n", static_cast<int>(bound));
    spew.PrintNew(out, "client: ");
    ok = ok && bound == 3;
    return ok;
}

}  // namespace host
