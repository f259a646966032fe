/*
 * Drives the client's game movement through a chain of legs in a box world and compares speeds,
 * positions and player state with expected numbers. The player is built from server properties,
 * then moved by commands of one tick, with the move state carried from one to the next. Several
 * legs start where the previous one ended, such as the climb, the wall jump and the landing, so
 * their order matters. A failed leg does not stop the later ones, and the clock and both entities
 * are put back at the end.
 */
#include "host/gamemovecourse.h"

#include <cmath>

#include "engine/clientinterfaces.h"
#include "entities/iclientnetworkable.h"
#include "entities/iclientunknown.h"
#include "frame/gamemovement.h"
#include "frame/kbutton.h"
#include "frame/usercmd.h"
#include "game/player/qm_player.h"
#include "host/fakeengine.h"
#include "host/gamemoveworld.h"
#include "host/netlayer.h"
#include "host/scenehelpers.h"
#include "host/session.h"

namespace host {

namespace {

constexpr int32_t kStickButton = 0x2000000;
constexpr float kTick = 1.0f / 64.0f;

// The server's word on the player: the entity's own table lies five base
// tables down from the player's.
ServerPropList PlayerProps(int32_t classId, int32_t status, int32_t team, int32_t fly, uint8_t moveType,
                           int32_t observerMode) {
    // The outer "baseclass" table is already one step down, so UnderBases is asked for one level
    // fewer.
    return {
        ServerProp::Table(
            "baseclass",
            {UnderBases(kPlayerBaseTables - 1,
                        {ServerProp::Int("movetype", moveType), ServerProp::Int("m_iTeamNum", team)}),
             ServerProp::Table("localdata",
                               {ServerProp::Table("m_Local", {ServerProp::Float("m_flStepSize", 18.0f),
                                                              ServerProp::Int("m_bAllowAutoMovement", 1)})}),
             ServerProp::Int("m_iHealth", 100), ServerProp::Int("m_iObserverMode", observerMode)}),
        ServerProp::Table("sdklocaldata", {ServerProp::Int("m_fly", fly)}),
        ServerProp::Int("m_iHealth", 100),
        ServerProp::Float("m_stamina", 100.0f),
        ServerProp::Int("m_status", status),
        ServerProp::Int("m_current_class", classId),
        ServerProp::Vec("m_wall_normal", 0.0f, 0.0f, 1.0f),
    };
}

// Feeds commands to the movement and keeps the move state between runs, so a second Run continues
// from the position and velocity the first left.
class Leg {
public:
    Leg(IGameMovement* movement, c_qm_player* player, FakeEngine& engine)
        : m_movement(movement), m_player(player), m_engine(engine) {}
    // Starts a leg with a fresh move state. Fields on the player itself, such as move type and
    // wall normal, are not touched and carry over. The player is given a pointer to this object's
    // command, so Done must be called before the Leg goes away.
    void Place(const Vector& origin, const QAngle& view = QAngle()) {
        m_move = PlayerMoveState();
        m_move.playerHandle = m_player->GetOwnHandle();
        m_move.origin = origin;
        m_view = view;
        m_player->SetCurrentCommand(&m_command);
    }
    void Look(const QAngle& view) { m_view = view; }
    void Run(int32_t commands, float forward, int32_t buttons = 0) {
        for (int32_t i = 0; i < commands; ++i) {
            // The inputs are written again for each command because MovePlayer gets the state by a
            // mutable pointer and may change them.
            m_move.firstRun = true;
            m_move.viewAngles = m_view;
            m_move.angles = m_view;
            m_move.buttons = buttons;
            m_move.forwardMove = forward;
            m_move.sideMove = 0.0f;
            m_engine.globals.frametime = kTick;
            ++m_command.number;
            m_movement->MovePlayer(m_player, &m_move);
            // Time moves on after the move, so a command sees the time at which it starts. 64
            // commands make one second.
            m_engine.globals.curtime += kTick;
        }
    }
    void Done() { m_player->SetCurrentCommand(nullptr); }
    const Vector& Origin() const { return m_move.origin; }
    const Vector& Velocity() const { return m_move.velocity; }
    float Speed2D() const {
        return std::sqrt(m_move.velocity.x * m_move.velocity.x + m_move.velocity.y * m_move.velocity.y);
    }

private:
    IGameMovement* m_movement;
    c_qm_player* m_player;
    FakeEngine& m_engine;
    PlayerMoveState m_move;
    CUserCmd m_command;
    QAngle m_view;
};

}  // namespace

bool RunGameMovementCourse(IBaseClientDLL* client, IClientEntityList* entities, IGameMovement* movement,
                           FakeEngine& engine, std::FILE* out) {
    if (!movement) {
        std::fprintf(out, "game movement: no \"%s\": FAIL\n", INTERFACENAME_GAMEMOVEMENT);
        return false;
    }
    ClientNetworkLayer net(client->GetClientClassList(), entities, &engine.globals);
    IClientNetworkable* world = net.CreateEntity("CWorld", kWorldIndex, 1, {});
    IClientNetworkable* made =
        net.CreateEntity("qm_player", kLocalPlayerIndex, 1, PlayerProps(1, 5, 2, 0, MOVETYPE_WALK, 0));
    if (!world || !made) {
        std::fprintf(out, "game movement: world %s, player %s: FAIL\n", world ? "created" : "NOT CREATED",
                     made ? "created" : "NOT CREATED");
        // Either entity may be the one that failed, so only what was created is released.
        if (world) net.ReleaseEntity(kWorldIndex);
        if (made) net.ReleaseEntity(kLocalPlayerIndex);
        return false;
    }
    auto* player = static_cast<c_qm_player*>(made->GetOwnerUnknown()->GetEntityBase());
    const float savedFrameTime = engine.globals.frametime;
    const float savedTime = engine.globals.curtime;
    // The sound list may already hold entries, so steps are counted as growth from here.
    const size_t soundsBefore = engine.engineSound.Emitted().size();
    bool ok = true;
    // Runs as an argument of each leg's print. Once a leg fails, the total stays false whatever
    // follows.
    auto report = [&](bool legOk) {
        ok = ok && legOk;
        return ExpectedOrFail(legOk);
    };
    {
        // The inner block ends the box world and the leg before the clock is restored and the
        // entities are released.
        GameMoveWorld boxWorld(engine);
        // Turns the one player into another class or mode. The update comes first so that the
        // respawn works with the new properties, and the direct assignments come last so that
        // neither step can override them.
        auto become = [&](int32_t classId, int32_t fly, uint8_t moveType, int32_t observer) {
            net.UpdateEntity(kLocalPlayerIndex, PlayerProps(classId, 5, 2, fly, moveType, observer));
            player->SpawnLocal();  // the caste's hull, the floor's normal
            // The move type as the server's own movement left it, whether or
            // not the update changed the field.
            player->m_MoveType = moveType;
            // A roaming spectator is dead to the world: no surface holds it.
            player->pl.deadflag = observer != 0;
            player->m_iObserverMode = observer;
            // Drops the floor of the previous leg, so the new mode does not start out standing on
            // it.
            player->m_hGroundEntity = EHandle();
        };
        Leg leg(movement, player, engine);
        become(1, 0, MOVETYPE_WALK, 0);

        // Walk: a worker reaches 1.1 x its command on the open floor, and its
        // steps reach the engine's sound records.
        leg.Place(GameMoveWorld::kOpen);
        // 96 commands are 1.5 seconds, time to settle at 200 x 1.1 = 220 units/s.
        leg.Run(96, 200.0f, BTN_FORWARD);
        const size_t steps = engine.engineSound.Emitted().size() - soundsBefore;
        const bool walkOk =
            std::fabs(leg.Speed2D() - 220.0f) < 1.0f && std::fabs(leg.Origin().z) < 0.1f && steps > 0;
        std::fprintf(out, "game movement: walk at %.1f units/s to x %.1f, %zu step sounds: %s\n",
                     leg.Speed2D(), leg.Origin().x, steps, report(walkOk));

        // Crouch: the worker lies flat, its eye at 0.3 of its height.
        leg.Run(40, 0.0f, BTN_DUCK);
        // Read while duck is still held, since the next run releases it. The eye heights belong to
        // a 32-unit body: 0.3 x 32 = 9.6 lying flat and 0.6 x 32 = 19.2 standing.
        const bool crouched = (player->m_fFlags & FL_DUCKING) != 0;
        const float crouchedEye = player->m_vecViewOffset.z;
        leg.Run(20, 0.0f);
        const bool crouchOk = crouched && std::fabs(crouchedEye - 9.6f) < 1e-3f &&
                              (player->m_fFlags & FL_DUCKING) == 0 &&
                              std::fabs(player->m_vecViewOffset.z - 19.2f) < 1e-3f;
        std::fprintf(out, "game movement: crouch flat with the eye at %.1f, standing again: %s\n",
                     crouchedEye, report(crouchOk));

        // Wall: walked into, attached, climbed looking up.
        leg.Place(GameMoveWorld::kWallFoot + Vector(-60.0f, 0.0f, 0.0f));
        leg.Run(40, 200.0f, BTN_FORWARD);
        // The player walks along +x, so the normal of the wall it meets points back along -x.
        const bool attached =
            player->m_MoveType == MOVETYPE_LADDER && player->m_wall_normal == Vector(-1, 0, 0);
        leg.Look(QAngle(-60.0f, 0.0f, 0.0f));
        // Measured after attaching and before the climb, so the 50 units required are gained in
        // the half second of climbing alone.
        const float footZ = leg.Origin().z;
        leg.Run(32, 200.0f, BTN_FORWARD);
        const bool wallOk =
            attached && player->m_MoveType == MOVETYPE_LADDER && leg.Origin().z > footZ + 50.0f;
        std::fprintf(out,
                     "game movement: wall attached with normal (%.0f, %.0f, %.0f), climbed to z %.1f: %s\n",
                     player->m_wall_normal.x, player->m_wall_normal.y, player->m_wall_normal.z,
                     leg.Origin().z, report(wallOk));

        // Wall jump: off the wall at the full speed, ten stamina spent.
        const float stamina = player->m_stamina;
        leg.Look(QAngle());
        // One command with nothing pressed separates the climb from the jump, so forward is no
        // longer held when jump arrives.
        leg.Run(1, 0.0f);
        leg.Run(1, 0.0f, BTN_JUMP);
        // Away from the wall is -x, so the sign is turned to make the push positive.
        const float pushed = -leg.Velocity().x;
        const bool jumpOk = std::fabs(pushed - 391.918f) < 0.5f && player->m_stamina == stamina - 10.0f;
        std::fprintf(out, "game movement: wall jump at %.1f units/s off the wall, stamina %.0f to %.0f: %s\n",
                     pushed, stamina, player->m_stamina, report(jumpOk));

        // Ceiling: held on with stick, nothing else pressed.
        player->m_MoveType = MOVETYPE_LADDER;
        player->m_wall_normal = Vector(0.0f, 0.0f, -1.0f);
        player->m_flGravity = 0.0f;
        // The origin is at the feet: the body's 32 units and a gap of 0.5 are taken off the
        // ceiling's height.
        const float hangZ = GameMoveWorld::kCeilingZ - 0.5f - 32.0f;
        leg.Place(GameMoveWorld::kUnderCeiling + Vector(0.0f, 0.0f, hangZ));
        leg.Run(64, 0.0f, kStickButton);
        const bool ceilingOk = player->m_MoveType == MOVETYPE_LADDER &&
                               player->m_wall_normal == Vector(0, 0, -1) &&
                               std::fabs(leg.Origin().z - hangZ) < 0.1f;
        std::fprintf(out, "game movement: ceiling held at z %.1f with normal (0, 0, %.0f): %s\n",
                     leg.Origin().z, player->m_wall_normal.z, report(ceilingOk));

        // Flight: a flying soldier holding jump rises without gravity.
        become(4, 1, MOVETYPE_FLYGRAVITY, 0);
        leg.Place(GameMoveWorld::kOpen + Vector(0.0f, 0.0f, 300.0f));
        leg.Run(1, 0.0f, BTN_JUMP);
        // The first command's lift is the baseline, so the check covers only the 31 that follow:
        // 31 x 400 / 64 = 193.75 units/s gained.
        const float firstLift = leg.Velocity().z;
        leg.Run(31, 0.0f, BTN_JUMP);
        // Each command holding jump adds 400 units/s for its tick, and
        // nothing pulls down.
        const bool flightOk = player->m_MoveType == MOVETYPE_FLYGRAVITY && firstLift > 0.0f &&
                              std::fabs(leg.Velocity().z - firstLift - 31.0f * 400.0f * kTick) < 0.5f &&
                              leg.Origin().z > 300.0f;
        std::fprintf(out, "game movement: flight rising at %.1f units/s to z %.1f: %s\n", leg.Velocity().z,
                     leg.Origin().z, report(flightOk));

        // Landing: let go, it falls and walks once it touches the floor.
        int32_t fell = 0;
        // Continues from the height and speed the flight left. The limit, about 15.6 seconds of
        // game time, ends the loop if the player never lands, and the move type test then fails
        // the leg.
        while (fell < 1000 && player->m_MoveType != MOVETYPE_WALK) {
            leg.Run(1, 0.0f);
            ++fell;
        }
        const bool landOk = player->m_MoveType == MOVETYPE_WALK && leg.Origin().z < 1.0f &&
                            player->m_wall_normal == Vector(0, 0, 1);
        std::fprintf(out, "game movement: landing after %d commands at z %.2f, walking: %s\n", fell,
                     leg.Origin().z, report(landOk));

        // Observer: roaming at the spectator's speed.
        become(0, 0, MOVETYPE_OBSERVER, 5);
        leg.Place(GameMoveWorld::kOpen + Vector(0.0f, 0.0f, 100.0f));
        // Only the forward move is given, with no button. The height must stay at 100 for the
        // whole second, which shows that nothing pulls the observer down.
        leg.Run(64, 200.0f);
        const bool observerOk = leg.Origin().x > 50.0f && std::fabs(leg.Origin().z - 100.0f) < 0.1f;
        std::fprintf(out, "game movement: observer roamed to (%.1f, %.1f, %.1f) at %.1f units/s: %s\n",
                     leg.Origin().x, leg.Origin().y, leg.Origin().z, leg.Speed2D(), report(observerOk));
        // The player still points at the leg's command, which goes away with this block.
        leg.Done();
    }
    engine.globals.frametime = savedFrameTime;
    engine.globals.curtime = savedTime;
    net.ReleaseEntity(kLocalPlayerIndex);
    net.ReleaseEntity(kWorldIndex);
    return ok;
}

}  // namespace host
