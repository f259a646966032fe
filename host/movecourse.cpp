#include "host/movecourse.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/clientinterfaces.h"
#include "entities/c_baseplayer.h"
#include "entities/iclientnetworkable.h"
#include "entities/iclientunknown.h"
#include "frame/gamemovement.h"
#include "host/fakeengine.h"
#include "host/netlayer.h"

namespace host {

namespace {

constexpr int32_t kWorldIndex = 0;
constexpr int32_t kPlayerIndex = 1;
constexpr int32_t kButtonJump = 0x2;
constexpr float kWalkSpeed = 320.0f;  // the player's own cap, sent as "m_flMaxspeed"
constexpr float kStepSize = 18.0f;
// A hull at rest stands within this of what it touches: the trace world
// stops sweeps a little short of a surface.
constexpr float kContactSlack = 1.0f / 16.0f;

// The course, along +x from x = 0 on a floor at z = 0, one lane per leg:
//   y = 0    the walk, ending at a wall whose face is at x = kWallX
//   y = 200  an 18-unit step from x = 128
//   y = 400  a 30-degree ramp rising from x = 128
//   y = 600  open floor to jump on
//   y = 800  a ledge 128 units high, ending at x = 128
//   y = 1000 a pool of water 256 deep
constexpr float kWallX = 512.0f;
constexpr float kStepX = 128.0f;
constexpr float kRampX = 128.0f;
constexpr float kRampDegrees = 30.0f;
constexpr float kLedgeTop = 128.0f;
constexpr float kLedgeEnd = 128.0f;
constexpr float kPoolTop = 256.0f;

constexpr float kWalkLane = 0.0f, kStepLane = 200.0f, kRampLane = 400.0f, kJumpLane = 600.0f,
                kFallLane = 800.0f, kSwimLane = 1000.0f;

class Course {
public:
    Course(IGameMovement* movement, C_BasePlayer* player, FakeEngine& engine)
        : m_movement(movement), m_player(player), m_engine(engine) {}

    // Starts a leg at `origin`, standing still.
    void Place(const Vector& origin) {
        m_move = PlayerMoveState();
        m_move.origin = origin;
        // The player's own hull is never in its way.
        m_move.playerHandle = m_player->GetOwnHandle();
    }
    // `commands` commands of one tick each, the way prediction runs them:
    // the record starts from what the last command left (origin, velocity,
    // the buttons movement last saw) and takes this command's input.
    void Run(int32_t commands, float forward, int32_t buttons = 0) {
        for (int32_t i = 0; i < commands; ++i) {
            m_move.firstRun = true;
            m_move.viewAngles = QAngle(0.0f, 0.0f, 0.0f);
            m_move.absViewAngles = m_move.viewAngles;
            m_move.oldAngles = m_move.angles;
            m_move.angles = m_move.viewAngles;
            m_move.buttons = buttons;
            m_move.forwardMove = forward;
            m_move.sideMove = 0.0f;
            m_move.upMove = 0.0f;
            m_move.clientMaxSpeed = kWalkSpeed;
            m_engine.globals.frametime = m_engine.globals.interval_per_tick;
            m_movement->MovePlayer(m_player, &m_move);
            m_highest = std::max(m_highest, m_move.origin.z);
            m_fastestDown = std::max(m_fastestDown, -m_move.velocity.z);
        }
    }
    void ResetExtremes() {
        m_highest = m_move.origin.z;
        m_fastestDown = 0.0f;
    }

    const Vector& Origin() const { return m_move.origin; }
    const Vector& Velocity() const { return m_move.velocity; }
    float Speed2D() const { return std::sqrt(Velocity().x * Velocity().x + Velocity().y * Velocity().y); }
    float Highest() const { return m_highest; }
    float FastestDown() const { return m_fastestDown; }

private:
    IGameMovement* m_movement;
    C_BasePlayer* m_player;
    FakeEngine& m_engine;
    PlayerMoveState m_move;
    float m_highest = 0.0f;
    float m_fastestDown = 0.0f;
};

bool Near(float a, float b) { return std::fabs(a - b) <= kContactSlack; }

const char* Verdict(bool ok) { return ok ? "as expected" : "FAIL"; }

// The solids and water of the course; their ids, to take them away again.
std::vector<TraceWorld::BoxId> BuildCourse(TraceWorld& world) {
    std::vector<TraceWorld::BoxId> ids;
    const int32_t solid = TraceWorld::kContentsSolid;
    ids.push_back(world.AddWorldBox(Vector(-512, -512, -64), Vector(2048, 1536, 0), solid));
    ids.push_back(world.AddWorldBox(Vector(kWallX, kWalkLane - 64, 0),
                                    Vector(kWallX + 64, kWalkLane + 64, 256), solid));
    ids.push_back(world.AddWorldBox(Vector(kStepX, kStepLane - 64, 0),
                                    Vector(kStepX + 512, kStepLane + 64, kStepSize), solid));
    const float radians = kRampDegrees * 3.14159265f / 180.0f;
    const Vector rampNormal(-std::sin(radians), 0.0f, std::cos(radians));
    ids.push_back(world.AddWorldRamp(Vector(kRampX, kRampLane - 64, 0),
                                     Vector(kRampX + 512, kRampLane + 64, 512 * std::tan(radians)),
                                     rampNormal, rampNormal.x * kRampX, solid));
    ids.push_back(world.AddWorldBox(Vector(-256, kFallLane - 64, 0),
                                    Vector(kLedgeEnd, kFallLane + 64, kLedgeTop), solid));
    ids.push_back(world.AddVolume(Vector(-256, kSwimLane - 64, 0), Vector(256, kSwimLane + 64, kPoolTop),
                                  TraceWorld::kContentsWater));
    return ids;
}

}  // namespace

bool RunMovementCourse(IBaseClientDLL* client, IClientEntityList* entities, IGameMovement* movement,
                       FakeEngine& engine, std::FILE* out) {
    if (!movement) {
        std::fprintf(out, "movement: no \"%s\": FAIL\n", INTERFACENAME_GAMEMOVEMENT);
        return false;
    }
    ClientNetworkLayer net(client->GetClientClassList(), entities, &engine.globals);
    IClientNetworkable* world = net.CreateEntity("CWorld", kWorldIndex, 1, {});
    // What the server tells the local player that movement reads.
    const ServerPropList playerProps = {
        ServerProp::Table("baseclass", {ServerProp::Int("movetype", MOVETYPE_WALK)}),
        ServerProp::Table("localdata",
                          {ServerProp::Table("m_Local", {ServerProp::Float("m_flStepSize", kStepSize),
                                                         ServerProp::Int("m_bAllowAutoMovement", 1)}),
                           ServerProp::Float("m_vecViewOffset[2]", 64.0f)}),
        ServerProp::Int("m_iHealth", 100),
        ServerProp::Float("m_flMaxspeed", kWalkSpeed),
    };
    IClientNetworkable* playerPart = net.CreateEntity("CBasePlayer", kPlayerIndex, 1, playerProps);
    if (!world || !playerPart) {
        std::fprintf(out, "movement: world %s, player %s: FAIL\n", world ? "created" : "NOT CREATED",
                     playerPart ? "created" : "NOT CREATED");
        if (world) net.ReleaseEntity(kWorldIndex);
        if (playerPart) net.ReleaseEntity(kPlayerIndex);
        return false;
    }
    auto* player = static_cast<C_BasePlayer*>(playerPart->GetOwnerUnknown()->GetEntityBase());
    const float halfWidth = movement->GetHullMaxs(false).x;
    const float savedFrameTime = engine.globals.frametime;
    const int32_t tracesBefore = engine.trace.Traces();
    const std::vector<TraceWorld::BoxId> solids = BuildCourse(engine.trace);

    Course course(movement, player, engine);
    bool ok = true;
    auto report = [&](bool legOk) {
        ok = ok && legOk;
        return Verdict(legOk);
    };

    // Walk: from rest up to the player's own speed, along the floor.
    course.Place(Vector(0, kWalkLane, 0));
    course.Run(40, 400.0f);
    const bool walkOk = course.Origin().x > 100.0f && Near(course.Origin().z, 0.0f) &&
                        std::fabs(course.Speed2D() - kWalkSpeed) < 1.0f && course.Velocity().z == 0.0f;
    std::fprintf(out, "movement: walk to (%.2f, %.2f, %.2f) at %.1f units/s: %s\n", course.Origin().x,
                 course.Origin().y, course.Origin().z, course.Speed2D(), report(walkOk));

    // Wall: the same walk carries on into the wall and stops against it.
    course.Run(96, 400.0f);
    const bool wallOk = Near(course.Origin().x, kWallX - halfWidth) && course.Velocity().x == 0.0f &&
                        Near(course.Origin().z, 0.0f);
    std::fprintf(out, "movement: wall stops at x %.2f (face %.0f, half width %.0f), speed %.1f: %s\n",
                 course.Origin().x, kWallX, halfWidth, course.Speed2D(), report(wallOk));

    // Step: climbed without a jump.
    course.Place(Vector(0, kStepLane, 0));
    course.Run(64, 400.0f);
    const bool stepOk = course.Origin().x > kStepX && Near(course.Origin().z, kStepSize);
    std::fprintf(out, "movement: step of %.0f climbed to (%.2f, %.2f, %.2f): %s\n", kStepSize,
                 course.Origin().x, course.Origin().y, course.Origin().z, report(stepOk));

    // Ramp: walked up, then stood on without sliding back.
    course.Place(Vector(0, kRampLane, 0));
    course.Run(48, 400.0f);
    const Vector climbed = course.Origin();
    course.Run(64, 0.0f);
    const Vector rest = course.Origin();
    course.Run(64, 0.0f);
    const float surfaceZ = (rest.x + halfWidth - kRampX) * std::tan(kRampDegrees * 3.14159265f / 180.0f);
    const bool rampOk = climbed.z > 32.0f && Near(rest.z, surfaceZ) && course.Origin().x == rest.x &&
                        course.Origin().z == rest.z && course.Velocity().x == 0.0f;
    std::fprintf(
        out,
        "movement: ramp of %.0f degrees walked up to z %.2f, at rest at (%.2f, %.2f) then (%.2f, %.2f): %s\n",
        kRampDegrees, climbed.z, rest.x, rest.z, course.Origin().x, course.Origin().z, report(rampOk));

    // Jump: about 45 units up, back on the floor.
    course.Place(Vector(0, kJumpLane, 0));
    course.Run(1, 0.0f);
    course.ResetExtremes();
    course.Run(1, 0.0f, kButtonJump);
    const float takeOff = course.Velocity().z;
    course.Run(80, 0.0f);
    const bool jumpOk = takeOff > 250.0f && takeOff < 268.4f && course.Highest() > 40.0f &&
                        course.Highest() < 46.0f && Near(course.Origin().z, 0.0f) &&
                        course.Velocity().z == 0.0f;
    std::fprintf(out, "movement: jump at %.1f units/s up, %.2f high, landed at z %.2f: %s\n", takeOff,
                 course.Highest(), course.Origin().z, report(jumpOk));

    // Fall: off a ledge onto the floor below.
    course.Place(Vector(0, kFallLane, kLedgeTop));
    course.Run(1, 0.0f);
    course.ResetExtremes();
    course.Run(128, 200.0f);
    const bool fallOk = course.Origin().x > kLedgeEnd + halfWidth && Near(course.Origin().z, 0.0f) &&
                        course.FastestDown() > 200.0f && course.Velocity().z == 0.0f;
    std::fprintf(out, "movement: fall from %.0f to z %.2f at x %.2f, falling at up to %.1f units/s: %s\n",
                 kLedgeTop, course.Origin().z, course.Origin().x, course.FastestDown(), report(fallOk));

    // Swim: under water without input the player sinks.
    course.Place(Vector(0, kSwimLane, 128));
    course.Run(32, 0.0f);
    const bool swimOk = course.Origin().z < 128.0f && course.Origin().z > 0.0f && course.Velocity().z < 0.0f;
    std::fprintf(out, "movement: swim sinks from z 128 to %.2f at %.1f units/s down: %s\n", course.Origin().z,
                 -course.Velocity().z, report(swimOk));

    std::fprintf(out, "movement: %d traces for the course\n", engine.trace.Traces() - tracesBefore);
    for (TraceWorld::BoxId id : solids) engine.trace.RemoveBox(id);
    engine.globals.frametime = savedFrameTime;
    net.ReleaseEntity(kPlayerIndex);
    net.ReleaseEntity(kWorldIndex);
    return ok;
}

}  // namespace host
