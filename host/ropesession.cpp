/*
 * Checks that a networked rope is drawn equally often in each frame, and gives the outcome as a
 * bool and a printed line. RunRopeSession adds two materials and a sprite, networks a local
 * player, runs a frame, then places two posts by the view and strings the rope between them. In
 * the frames that follow, DrawsWith counts the mesh log's draws per material, and the least and
 * greatest counts decide the result. At the end the entities are released and the earlier local
 * player index is put back.
 */
#include "host/ropesession.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "engine/clientinterfaces.h"
#include "host/fakeengine.h"
#include "host/netlayer.h"
#include "host/sessiontick.h"

namespace host {

namespace {

constexpr int32_t kStartIndex = 2;
constexpr int32_t kEndIndex = 3;
constexpr int32_t kRopeIndex = 4;
constexpr int kRopeFrames = 120;
// The rope's flags: simulate, collide with the world.
constexpr int32_t kRopeFlags = 0x8 | 0x4;

// Draws in the mesh log with the named material.
int DrawsWith(FakeEngine& engine, const char* material) {
    // Draws are matched by material pointer, so the name must be one the material system already
    // knows.
    IMaterial* wanted = engine.materialSystem.FindMaterial(material, "Other textures", false, nullptr);
    int n = 0;
    for (int32_t i = 0; i < engine.materialSystem.Mesh().DrawCount(); ++i)
        if (engine.materialSystem.Mesh().DrawAt(i).material == wanted) ++n;
    return n;
}

}  // namespace

bool RunRopeSession(IBaseClientDLL* client, IClientEntityList* entities, FakeEngine& engine, std::FILE* out) {
    ClientNetworkLayer net(client->GetClientClassList(), entities, &engine.globals);
    if (!net.FindClass("CRopeKeyframe")) {
        std::fprintf(out, "client: ropes: no rope class: FAIL\n");
        return false;
    }
    // A material pair of its own, so the model ropes of the level do not
    // share its batches.
    engine.materialSystem.AddMaterial("cable/session");
    engine.materialSystem.AddMaterial("cable/session_back");
    const int32_t ropeModel = engine.modelInfo.AddSprite("cable/session.kmt", Vector(-1, -1, -1), Vector(1, 1, 1));

    int32_t localBefore = 0;
    if (!NetworkLocalPlayer(net, engine, kLocalPlayerIndex, localBefore)) {
        std::fprintf(out, "client: ropes: no local player to show it to: FAIL\n");
        return false;
    }
    ClientViewRect rect{0, 0, 1024, 768};
    const EngineFrameParts parts{client, engine, &net, &rect};
    // The least counts start very high and the greatest at 0, so the first counted frame replaces
    // them.
    int soft = 0, solid = 0, softLeast = 1 << 30, softMost = 0, solidLeast = 1 << 30, solidMost = 0;
    const auto frame = [&]() {
        RunEngineFrame(parts, {.snapshot = true});
        soft = DrawsWith(engine, "cable/session_back");
        solid = DrawsWith(engine, "cable/session");
    };
    // Run before the posts are placed, since the view's origin and direction are read after it.
    // Its counts do not enter the least and greatest.
    frame();

    // Two posts 100 units in front of the view, 120 apart; a rope 200 long
    // between them sags well below.
    const Vector ahead = MainViewAheadLevel(engine);
    // A quarter turn of the level direction: ahead (1, 0, 0) gives side (0, 1, 0), so the posts
    // stand 60 units to either side of the centre.
    const Vector side(-ahead.y, ahead.x, 0.0f);
    const Vector centre = engine.renderView.MainViewOrigin() + ahead * 100.0f;
    const Vector a = centre - side * 60.0f, b = centre + side * 60.0f;
    net.BeginSnapshot(engine.globals.tickcount, engine.globals.curtime);
    bool made = net.CreateEntity("CBaseEntity", kStartIndex, 1, {ServerProp::Vec("m_vecOrigin", a.x, a.y, a.z)}) &&
                net.CreateEntity("CBaseEntity", kEndIndex, 1, {ServerProp::Vec("m_vecOrigin", b.x, b.y, b.z)});
    // The rope is created only once both posts exist, as its handles refer to them. The 1 in each
    // NetworkHandle repeats the 1 given to CreateEntity for that post, so the two must change
    // together.
    made = made && net.CreateEntity("CRopeKeyframe", kRopeIndex, 1,
                                    {ServerProp::Int("m_iRopeMaterialModelIndex", ropeModel),
                                     ServerProp::Int("m_hStartPoint", static_cast<int32_t>(NetworkHandle(kStartIndex, 1))),
                                     ServerProp::Int("m_hEndPoint", static_cast<int32_t>(NetworkHandle(kEndIndex, 1))),
                                     ServerProp::Int("m_fLockedPoints", 3), ServerProp::Int("m_Slack", 0),
                                     ServerProp::Int("m_RopeLength", 200), ServerProp::Int("m_nSegments", 10),
                                     ServerProp::Int("m_RopeFlags", kRopeFlags), ServerProp::Int("m_Subdiv", 2),
                                     ServerProp::Float("m_Width", 2.0f), ServerProp::Float("m_TextureScale", 4.0f),
                                     ServerProp::Vec("m_vecOrigin", a.x, a.y, a.z)});
    bool ok = made;
    for (int f = 0; made && f < kRopeFrames; ++f) {
        frame();
        softLeast = std::min(softLeast, soft);
        softMost = std::max(softMost, soft);
        solidLeast = std::min(solidLeast, solid);
        solidMost = std::max(solidMost, solid);
    }
    if (made) {
        // Each opaque pass of a frame draws the pair once with soft edges
        // and once solid.
        ok = softLeast >= 1 && softLeast == softMost && solidLeast == softLeast && solidMost == softMost;
        std::fprintf(out,
                     "client: ropes: a rope of 10 nodes between two entities, %d frames: %d to %d soft-edge "
                     "mesh(es) and %d to %d solid mesh(es) per frame: %s\n",
                     kRopeFrames, softLeast, softMost, solidLeast, solidMost, ok ? "ok" : "FAIL");
    } else {
        std::fprintf(out, "client: ropes: the rope or its posts were not made: FAIL\n");
    }
    // Reached whether or not the rope was made; the rope goes before the posts it hangs from.
    net.ReleaseEntity(kRopeIndex);
    net.ReleaseEntity(kEndIndex);
    net.ReleaseEntity(kStartIndex);
    net.ReleaseEntity(kLocalPlayerIndex);
    engine.engineClient.SetLocalPlayerIndex(localBefore);
    return ok;
}

}  // namespace host
