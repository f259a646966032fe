#include "host/movecourse.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/clientinterfaces.h"
#include "entities/c_baseplayer.h"
#include "entities/iclientnetworkable.h"
#include "entities/iclientunknown.h"
#include "frame/gamemovement.h"
#include "frame/kbutton.h"
#include "frame/usercmd.h"
#include "host/fakeengine.h"
#include "host/netlayer.h"
#include "host/scenehelpers.h"
#include "host/session.h"
#include "lattice/convar.h"

namespace host {

namespace {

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

// The second half of the course, on a floor that carries on to y = 2600:
//   y = 1200 a ceiling 35 above the floor from x = 128 to 384: room for
//            the ducked hull (30 high), not the standing one (40)
//   y = 1400 a ledge 50 high from x = 128, above a standing jump's 45
//   y = 1600 a ladder brush, solid and carrying the ladder bit, its face at
//            x = 128
//   y = 1800 a plain solid of the climbable surface "ladder", its face at
//            x = 128
//   y = 2000 a wall 2 thick at x = 128, for noclip and the spectator
//   y = 2200 open floor for the tossed body
//   y = 2400 a corridor 0.3 wider than the hull, to spawn in
constexpr float kCeilingZ = 35.0f, kCeilingX = 128.0f, kCeilingEnd = 384.0f;
constexpr float kDuckLedgeTop = 50.0f, kDuckLedgeX = 128.0f;
constexpr float kLadderX = 128.0f, kLadderTop = 256.0f;
constexpr float kThinWallX = 128.0f, kThinWallDepth = 2.0f;
constexpr float kCorridorSlack = 0.3f;  // units the corridor is wider than the hull
constexpr float kSpawnOverlap = 0.1f;   // how far the spawn point's hull is in the wall
constexpr int32_t kFollowedIndex = 2;

constexpr float kDuckLane = 1200.0f, kDuckJumpLane = 1400.0f, kLadderLane = 1600.0f,
                kSurfaceLadderLane = 1800.0f, kWallLane = 2000.0f, kTossLane = 2200.0f, kTightLane = 2400.0f;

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
            ++m_command.number;
            m_movement->MovePlayer(m_player, &m_move);
            m_highest = std::max(m_highest, m_move.origin.z);
            m_fastestDown = std::max(m_fastestDown, -m_move.velocity.z);
        }
    }
    // Commands until `done` holds after one, at most `limit`; answers
    // whether it came to hold.
    template <typename Done>
    bool RunUntil(int32_t limit, float forward, int32_t buttons, Done done) {
        for (int32_t i = 0; i < limit; ++i) {
            Run(1, forward, buttons);
            if (done()) return true;
        }
        return false;
    }
    // Numbers the commands from here on, as prediction does, so the
    // periodic checks fall due; without it every command is number 0.
    void NumberCommands(bool on) {
        m_player->SetCurrentCommand(on ? &m_command : nullptr);
        m_command.number = 0;
    }
    PlayerMoveState& State() { return m_move; }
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
    CUserCmd m_command;
    float m_highest = 0.0f;
    float m_fastestDown = 0.0f;
};

bool WithinContactSlack(float a, float b) { return std::fabs(a - b) <= kContactSlack; }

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

// The second half's solids. The surface index is the climbable "ladder"
// surface's.
std::vector<TraceWorld::BoxId> BuildSecondHalf(TraceWorld& world, int16_t ladderSurface, float halfWidth) {
    std::vector<TraceWorld::BoxId> ids;
    const int32_t solid = TraceWorld::kContentsSolid;
    ids.push_back(world.AddWorldBox(Vector(-512, 1536, -64), Vector(2048, 2600, 0), solid));
    ids.push_back(world.AddWorldBox(Vector(kCeilingX, kDuckLane - 64, kCeilingZ),
                                    Vector(kCeilingEnd, kDuckLane + 64, kCeilingZ + 64), solid));
    ids.push_back(world.AddWorldBox(Vector(kDuckLedgeX, kDuckJumpLane - 64, 0),
                                    Vector(kDuckLedgeX + 512, kDuckJumpLane + 64, kDuckLedgeTop), solid));
    ids.push_back(world.AddWorldBox(Vector(kLadderX, kLadderLane - 32, 0),
                                    Vector(kLadderX + 16, kLadderLane + 32, kLadderTop),
                                    solid | TraceWorld::kContentsLadder));
    const TraceWorld::BoxId surfaceLadder =
        world.AddWorldBox(Vector(kLadderX, kSurfaceLadderLane - 32, 0),
                          Vector(kLadderX + 16, kSurfaceLadderLane + 32, kLadderTop), solid);
    world.SetSurface(surfaceLadder, ladderSurface);
    ids.push_back(surfaceLadder);
    ids.push_back(world.AddWorldBox(Vector(kThinWallX, kWallLane - 64, 0),
                                    Vector(kThinWallX + kThinWallDepth, kWallLane + 64, 256), solid));
    // The corridor's left face kCorridorSlack + kSpawnOverlap from a hull
    // at y = kTightLane, its right face kSpawnOverlap inside it.
    const float left = kTightLane - halfWidth - kCorridorSlack - kSpawnOverlap;
    const float right = kTightLane + halfWidth - kSpawnOverlap;
    ids.push_back(world.AddWorldBox(Vector(-128, left - 64, 0), Vector(128, left, 256), solid));
    ids.push_back(world.AddWorldBox(Vector(-128, right, 0), Vector(128, right + 64, 256), solid));
    return ids;
}

bool IsDucked(const C_BasePlayer* player) {
    return (player->m_fFlags & FL_DUCKING) != 0 && player->m_Local.m_bDucked;
}

}  // namespace

namespace {

// Ducking, duck-jumping, ladders, noclip, the spectator, the tossed body
// and the spawn in a tight spot.
bool RunSecondHalf(Course& course, IGameMovement* movement, C_BasePlayer* player, ClientNetworkLayer& net,
                   FakeEngine& engine, float halfWidth, std::FILE* out) {
    FakePhysicsSurfaceProps& surfaces = engine.physicsSurfaceProps;
    int32_t ladderSurface = surfaces.GetSurfaceIndex("ladder");
    if (ladderSurface < 0) ladderSurface = surfaces.AddMovementSurfaces() + 3;
    const std::vector<TraceWorld::BoxId> solids =
        BuildSecondHalf(engine.trace, static_cast<int16_t>(ladderSurface), halfWidth);
    const float standingEye = movement->GetEyeOffset(false).z;
    bool ok = true;
    auto report = [&](bool legOk) {
        ok = ok && legOk;
        return ExpectedOrFail(legOk);
    };

    // Duck: fully ducked before the ceiling, let go under it, standing up
    // only past its end.
    course.Place(Vector(0, kDuckLane, 0));
    const bool ducked = course.RunUntil(64, 0.0f, BTN_DUCK, [&] { return IsDucked(player); });
    const bool under = course.RunUntil(256, 400.0f, BTN_DUCK,
                                       [&] { return course.Origin().x > (kCeilingX + kCeilingEnd) * 0.5f; });
    course.RunUntil(256, 400.0f, 0, [&] { return course.Origin().x > kCeilingEnd - halfWidth - 8.0f; });
    const bool stayedDucked = IsDucked(player);
    const float crouchSpeed = course.Speed2D();
    const bool stood =
        course.RunUntil(256, 400.0f, 0, [&] { return !IsDucked(player) && !player->m_Local.m_bDucking; });
    const bool duckOk = ducked && under && stayedDucked && stood && course.Origin().x > kCeilingEnd &&
                        player->m_vecViewOffset.z == standingEye &&
                        WithinContactSlack(course.Origin().z, 0.0f);
    std::fprintf(out,
                 "movement: duck under a ceiling %.0f high at %.1f units/s, still ducked at its end, "
                 "standing at x %.2f: %s\n",
                 kCeilingZ, crouchSpeed, course.Origin().x, report(duckOk));

    // Duck-jump: a run-up, a jump with duck held; the tucked feet clear the
    // ledge a standing jump could not.
    course.Place(Vector(-200, kDuckJumpLane, 0));
    course.RunUntil(256, 400.0f, 0, [&] { return course.Origin().x >= kDuckLedgeX - halfWidth - 100.0f; });
    course.ResetExtremes();
    course.Run(1, 400.0f, BTN_DUCK | BTN_JUMP);
    const bool landed = course.RunUntil(128, 400.0f, BTN_DUCK, [&] {
        return player->m_hGroundEntity.IsValid() && course.Origin().x > kDuckLedgeX;
    });
    const float landedZ = course.Origin().z;
    const float landedX = course.Origin().x;
    const bool stoodUp =
        course.RunUntil(64, 0.0f, 0, [&] { return !IsDucked(player) && !player->m_Local.m_bDucking; });
    const bool duckJumpOk =
        landed && stoodUp && landedZ > kDuckLedgeTop && WithinContactSlack(course.Origin().z, kDuckLedgeTop);
    std::fprintf(out,
                 "movement: duck-jump onto a ledge %.0f high, landed at (%.2f, %.2f), standing again: %s\n",
                 kDuckLedgeTop, landedX, landedZ, report(duckJumpOk));

    // Ladders: walked into, climbed, jumped off back to the floor.
    auto climb = [&](float lane, float& top, float& pushOff, float& landX) {
        course.Place(Vector(kLadderX - halfWidth - 16.0f, lane, 0));
        const bool on =
            course.RunUntil(64, 200.0f, BTN_FORWARD, [&] { return player->m_MoveType == MOVETYPE_LADDER; });
        course.RunUntil(256, 200.0f, BTN_FORWARD, [&] { return course.Origin().z >= 100.0f; });
        top = course.Origin().z;
        course.Run(1, 0.0f, BTN_JUMP);
        pushOff = -course.Velocity().x;
        const bool off = player->m_MoveType == MOVETYPE_WALK;
        const bool down = course.RunUntil(256, 0.0f, 0, [&] { return player->m_hGroundEntity.IsValid(); });
        landX = course.Origin().x;
        return on && off && down && top >= 100.0f && WithinContactSlack(course.Origin().z, 0.0f) &&
               landX < kLadderX - 100.0f;
    };
    float bitTop = 0, bitPush = 0, bitLand = 0, surfaceTop = 0, surfacePush = 0, surfaceLand = 0;
    const bool bitOk = climb(kLadderLane, bitTop, bitPush, bitLand);
    const bool surfaceOk = climb(kSurfaceLadderLane, surfaceTop, surfacePush, surfaceLand);
    std::fprintf(
        out,
        "movement: ladder by contents climbed to z %.2f, pushed off at %.1f units/s, landed at x %.2f; "
        "by climbable surface to z %.2f, %.1f units/s, x %.2f: %s\n",
        bitTop, bitPush, bitLand, surfaceTop, surfacePush, surfaceLand, report(bitOk && surfaceOk));

    // Noclip: straight through the thin wall.
    course.Place(Vector(0, kWallLane, 0));
    player->m_MoveType = MOVETYPE_NOCLIP;
    const bool through =
        course.RunUntil(256, 400.0f, 0, [&] { return course.Origin().x > kThinWallX + 64.0f; });
    const float noclipX = course.Origin().x;
    player->m_MoveType = MOVETYPE_WALK;
    player->m_MoveCollide = 0;
    std::fprintf(out, "movement: noclip through the wall at x %.0f to x %.2f: %s\n", kThinWallX, noclipX,
                 report(through));

    // Spectator: roaming through the wall with "sv_specnoclip" 1, along it
    // with 0; then chasing a moving entity.
    player->m_iObserverMode = OBSERVER_ROAMING;
    player->m_MoveType = MOVETYPE_OBSERVER;
    course.Place(Vector(0, kWallLane, 32));
    const bool roamedThrough =
        course.RunUntil(256, 400.0f, 0, [&] { return course.Origin().x > kThinWallX + 64.0f; });
    ConVar* specNoclip = engine.console.FindVar("sv_specnoclip");
    if (specNoclip) specNoclip->SetIntValue(0);
    course.Place(Vector(0, kWallLane, 32));
    course.Run(128, 400.0f);
    const float stoppedX = course.Origin().x;
    // Against the wall's face, short of it by the observer hull's half width.
    const bool stopped =
        specNoclip && stoppedX < kThinWallX && stoppedX > kThinWallX - 32.0f && course.Velocity().x == 0.0f;
    if (specNoclip) specNoclip->SetIntValue(1);

    // The followed entity moves along +y as the server updates it.
    auto followedAt = [&](int32_t step) {
        return ServerPropList{
            ServerProp::Vec("m_vecOrigin", 500.0f, kWallLane + 4.0f * static_cast<float>(step), 16.0f),
            ServerProp::Vec("m_angRotation", 0.0f, 90.0f, 0.0f)};
    };
    IClientNetworkable* followedPart = net.CreateEntity("CBaseEntity", kFollowedIndex, 1, followedAt(0));
    bool followed = false;
    Vector chaseStart;
    if (followedPart) {
        C_BaseEntity* followedEntity = followedPart->GetOwnerUnknown()->GetEntityBase();
        player->m_iObserverMode = OBSERVER_CHASE;
        player->m_hObserverTarget = followedEntity->GetOwnHandle();
        followed = true;
        for (int32_t step = 1; step <= 32; ++step) {
            net.UpdateEntity(kFollowedIndex, followedAt(step));
            course.Run(1, 0.0f);
            if (step == 1) chaseStart = course.Origin();
            followed = followed && course.Origin() == followedEntity->GetWorldPosition() &&
                       course.State().viewAngles == followedEntity->GetWorldRotation();
        }
        followed = followed && course.Origin().y > chaseStart.y;
        player->m_hObserverTarget = EHandle();
        net.ReleaseEntity(kFollowedIndex);
    }
    const Vector chaseEnd = course.Origin();
    player->m_iObserverMode = 0;
    player->m_MoveType = MOVETYPE_WALK;
    player->m_MoveCollide = 0;
    std::fprintf(out,
                 "movement: spectator roamed through the wall, stopped at x %.2f without \"sv_specnoclip\", "
                 "chased a moving entity to (%.2f, %.2f, %.2f): %s\n",
                 stoppedX, chaseEnd.x, chaseEnd.y, chaseEnd.z, report(roamedThrough && stopped && followed));

    // Toss: dropped as a bouncing body, coming to rest on the floor.
    course.Place(Vector(0, kTossLane, 100));
    player->m_MoveType = MOVETYPE_FLYGRAVITY;
    player->m_MoveCollide = 1;  // bounce
    const float savedFriction = player->m_surfaceFriction;
    player->m_surfaceFriction = 0.5f;
    int32_t bounces = 0;
    bool falling = true;
    const bool rested = course.RunUntil(512, 0.0f, 0, [&] {
        if (falling && course.Velocity().z > 0.0f) ++bounces;
        falling = course.Velocity().z <= 0.0f;
        return player->m_hGroundEntity.IsValid() && course.Velocity() == Vector(0.0f, 0.0f, 0.0f);
    });
    const Vector rest = course.Origin();
    course.Run(16, 0.0f);
    const bool tossOk = rested && bounces >= 2 && WithinContactSlack(rest.z, 0.0f) && course.Origin() == rest;
    player->m_surfaceFriction = savedFriction;
    player->m_MoveType = MOVETYPE_WALK;
    player->m_MoveCollide = 0;
    std::fprintf(out, "movement: toss bounced %d time(s), at rest at z %.2f: %s\n", bounces, rest.z,
                 report(tossOk));

    // Unstuck: spawned 0.1 into a corridor's wall; the stuck check frees it.
    const Vector spawn(0.0f, kTightLane, 0.0f);
    course.Place(spawn);
    course.NumberCommands(true);
    const bool freed = course.RunUntil(64, 0.0f, 0, [&] { return !(course.Origin() == spawn); });
    course.NumberCommands(false);
    const bool unstuckOk = freed && course.Origin() == spawn + Vector(0.0f, -0.125f, 0.0f);
    std::fprintf(out, "movement: unstuck from a spawn %.1f into the wall, moved to (%.3f, %.3f, %.3f): %s\n",
                 kSpawnOverlap, course.Origin().x, course.Origin().y, course.Origin().z, report(unstuckOk));

    for (TraceWorld::BoxId id : solids) engine.trace.RemoveBox(id);
    return ok;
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
        // The player's base tables nest down to the entity's: combat
        // character, flex, overlay, animating, entity.
        UnderBases(5, {ServerProp::Int("movetype", MOVETYPE_WALK)}),
        ServerProp::Table("localdata",
                          {ServerProp::Table("m_Local", {ServerProp::Float("m_flStepSize", kStepSize),
                                                         ServerProp::Int("m_bAllowAutoMovement", 1)}),
                           ServerProp::Float("m_vecViewOffset[2]", 64.0f)}),
        ServerProp::Int("m_iHealth", 100),
        ServerProp::Float("m_flMaxspeed", kWalkSpeed),
    };
    // The engine names the player's slot as its own: the player becomes the
    // local player on its first update and hands its angles to the engine.
    engine.engineClient.SetLocalPlayerIndex(kLocalPlayerIndex);
    engine.engineClient.SetViewAngles(QAngle(0.0f, 90.0f, 0.0f));
    IClientNetworkable* playerPart = net.CreateEntity("CBasePlayer", kLocalPlayerIndex, 1, playerProps);
    if (!world || !playerPart) {
        std::fprintf(out, "movement: world %s, player %s: FAIL\n", world ? "created" : "NOT CREATED",
                     playerPart ? "created" : "NOT CREATED");
        if (world) net.ReleaseEntity(kWorldIndex);
        if (playerPart) net.ReleaseEntity(kLocalPlayerIndex);
        return false;
    }
    auto* player = static_cast<C_BasePlayer*>(playerPart->GetOwnerUnknown()->GetEntityBase());
    // The module's local-player pointer is not the host's to read: the
    // engine's view angles show that the player took them over.
    const bool localOk = engine.engineClient.ViewAngles().y == 0.0f;
    std::fprintf(out, "player: entity %d took over the engine's view angles as the local player: %s\n",
                 kLocalPlayerIndex, ExpectedOrFail(localOk));
    const float halfWidth = movement->GetHullMaxs(false).x;
    const float savedFrameTime = engine.globals.frametime;
    const int32_t tracesBefore = engine.trace.Traces();
    const std::vector<TraceWorld::BoxId> solids = BuildCourse(engine.trace);

    Course course(movement, player, engine);
    bool ok = true;
    auto report = [&](bool legOk) {
        ok = ok && legOk;
        return ExpectedOrFail(legOk);
    };

    // Walk: from rest up to the player's own speed, along the floor.
    course.Place(Vector(0, kWalkLane, 0));
    course.Run(40, 400.0f);
    const bool walkOk = course.Origin().x > 100.0f && WithinContactSlack(course.Origin().z, 0.0f) &&
                        std::fabs(course.Speed2D() - kWalkSpeed) < 1.0f && course.Velocity().z == 0.0f;
    std::fprintf(out, "movement: walk to (%.2f, %.2f, %.2f) at %.1f units/s: %s\n", course.Origin().x,
                 course.Origin().y, course.Origin().z, course.Speed2D(), report(walkOk));

    // Wall: the same walk carries on into the wall and stops against it.
    course.Run(96, 400.0f);
    const bool wallOk = WithinContactSlack(course.Origin().x, kWallX - halfWidth) &&
                        course.Velocity().x == 0.0f && WithinContactSlack(course.Origin().z, 0.0f);
    std::fprintf(out, "movement: wall stops at x %.2f (face %.0f, half width %.0f), speed %.1f: %s\n",
                 course.Origin().x, kWallX, halfWidth, course.Speed2D(), report(wallOk));

    // Step: climbed without a jump.
    course.Place(Vector(0, kStepLane, 0));
    course.Run(64, 400.0f);
    const bool stepOk = course.Origin().x > kStepX && WithinContactSlack(course.Origin().z, kStepSize);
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
    const bool rampOk = climbed.z > 32.0f && WithinContactSlack(rest.z, surfaceZ) &&
                        course.Origin().x == rest.x && course.Origin().z == rest.z &&
                        course.Velocity().x == 0.0f;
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
                        course.Highest() < 46.0f && WithinContactSlack(course.Origin().z, 0.0f) &&
                        course.Velocity().z == 0.0f;
    std::fprintf(out, "movement: jump at %.1f units/s up, %.2f high, landed at z %.2f: %s\n", takeOff,
                 course.Highest(), course.Origin().z, report(jumpOk));

    // Fall: off a ledge onto the floor below.
    course.Place(Vector(0, kFallLane, kLedgeTop));
    course.Run(1, 0.0f);
    course.ResetExtremes();
    course.Run(128, 200.0f);
    const bool fallOk = course.Origin().x > kLedgeEnd + halfWidth &&
                        WithinContactSlack(course.Origin().z, 0.0f) && course.FastestDown() > 200.0f &&
                        course.Velocity().z == 0.0f;
    std::fprintf(out, "movement: fall from %.0f to z %.2f at x %.2f, falling at up to %.1f units/s: %s\n",
                 kLedgeTop, course.Origin().z, course.Origin().x, course.FastestDown(), report(fallOk));

    // Swim: under water without input the player sinks.
    course.Place(Vector(0, kSwimLane, 128));
    course.Run(32, 0.0f);
    const bool swimOk = course.Origin().z < 128.0f && course.Origin().z > 0.0f && course.Velocity().z < 0.0f;
    std::fprintf(out, "movement: swim sinks from z 128 to %.2f at %.1f units/s down: %s\n", course.Origin().z,
                 -course.Velocity().z, report(swimOk));

    ok = RunSecondHalf(course, movement, player, net, engine, halfWidth, out) && ok;

    std::fprintf(out, "movement: %d traces for the course\n", engine.trace.Traces() - tracesBefore);
    for (TraceWorld::BoxId id : solids) engine.trace.RemoveBox(id);
    engine.globals.frametime = savedFrameTime;
    net.ReleaseEntity(kLocalPlayerIndex);
    net.ReleaseEntity(kWorldIndex);
    return ok && localOk;
}

}  // namespace host
