// A game player in the host's movement box world, moved one command at a
// time by its own instance of the game's movement.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/physics.h"
#include "entities/iclientunknown.h"
#include "frame/cliententitylist.h"
#include "frame/engineinterfaces.h"
#include "frame/gamemovement.h"
#include "frame/movehelper.h"
#include "frame/usercmd.h"
#include "game/movement.h"
#include "game/player/qm_player.h"
#include "host/fakeengine.h"
#include "host/gamemoveworld.h"
#include "lattice/convar.h"
#include "math/mathlib.h"

namespace qmtest {

// A player whose step sounds are recorded rather than played.
class StepPlayer : public c_qm_player {
public:
    // Holds the surface pointer as it was passed, without copying the record, so a test can
    // compare it for identity but must read through it only while that surface data exists.
    struct Step {
        float volume;
        const PhysSurfaceMoveRecord* surface;
        bool force;
    };
    // Overrides the player's own footstep call, so nothing here plays a sound. The position is
    // ignored, and entries stay in call order until a test clears them.
    void EmitFootstep(const Vector&, const PhysSurfaceMoveRecord* surface, float volume,
                      bool force) override {
        steps.push_back({volume, surface, force});
    }
    std::vector<Step> steps;
};

// Reaches the game's steps one at a time, for a bound player and move.
class BoundMovement : public qm::movement {
public:
    // The basis is worked out once, from the view angles at this moment. A test that turns the
    // view afterwards must bind again, or its steps will use the old directions. Both pointers are
    // borrowed and must outlive the binding.
    void Bind(c_qm_player* player, PlayerMoveState* move) {
        m_pPlayer = player;
        m_player = player;
        m_pMove = move;
        QAngle_ToBasis(move->viewAngles, &m_vecForward, &m_vecRight, &m_vecUp);
    }
    void Unbind() {
        m_player = nullptr;
        m_pMove = nullptr;
    }
};

// A test sets the scene with MakeCaste and Place, drives it with Run, then reads m_move, the
// player's steps or Ground.
class GameMoveTest : public ::testing::Test {
protected:
    // 1/64 is exact in binary floating point, so adding it repeatedly to the clock gathers no
    // rounding error: 64 commands from 10.0 end at exactly 11.0.
    static constexpr float kFrameTime = 1.0f / 64.0f;

    void SetUp() override {
        // Must be read before the global is replaced below, since TearDown puts this value back.
        m_savedHelper = g_pMoveHelper;
        g_pGlobals = &m_engine.globals;
        g_pEngineTrace = &m_engine.trace;
        m_engine.globals.frametime = kFrameTime;
        m_engine.globals.interval_per_tick = kFrameTime;
        m_engine.globals.curtime = 10.0f;
        m_engine.globals.maxClients = 8;
        m_engine.trace.AttachEntityList(&ClientEntityList());
        m_world = std::make_unique<host::GameMoveWorld>(m_engine);
        g_pMoveHelper = &m_world->Helper();
        ClientEntityList().AddNetworkableEntity(static_cast<IClientUnknown*>(&m_worldEntity), 0);
        m_worldEntity.index = 0;
        m_player = std::make_unique<StepPlayer>();
        m_player->index = 1;
        ClientEntityList().AddNetworkableEntity(static_cast<IClientUnknown*>(m_player.get()), 1);
        // These variables outlive a single test, so a value changed by an earlier one would
        // otherwise carry over into this one.
        for (ConVar* var : {&sv_gravity, &sv_friction, &sv_accelerate, &sv_maxspeed, &sv_maxvelocity,
                            &sv_footsteps, &sv_specaccelerate, &sv_specspeed, &sv_specnoclip})
            var->ResetToDefault();
        MakeCaste(1, 5, 2);
        Place(host::GameMoveWorld::kOpen);
    }
    void TearDown() override {
        m_player->SetCurrentCommand(nullptr);
        // The handle is read from the player, so the entry has to go before the player is
        // destroyed; otherwise the list would be left naming a dead object.
        ClientEntityList().RemoveEntityByHandle(m_player->GetOwnHandle());
        m_player.reset();
        ClientEntityList().RemoveEntityByHandle(m_worldEntity.GetOwnHandle());
        m_world.reset();
        m_engine.trace.AttachEntityList(nullptr);
        C_BasePlayer::SetLocalPlayer(nullptr);
        g_pMoveHelper = m_savedHelper;
        g_pEngineTrace = nullptr;
        g_pGlobals = nullptr;
    }

    // The player as a caste in a life stage, alive and walking.
    void MakeCaste(int32_t classId, int32_t status, int32_t team) {
        StepPlayer& p = *m_player;
        p.m_current_class = classId;
        p.m_status = status;
        p.m_iTeamNum = team;
        p.m_iHealth = 100;
        p.m_stamina = 100.0f;
        p.update_caste_hull();
        // Taken after the hull update, so the eye height belongs to the caste just set.
        p.m_vecViewOffset = p.hull().standing_view;
        p.SetMovementKind(MOVETYPE_WALK, 0);
        p.m_Local.m_flStepSize = 18.0f;
        p.m_Local.m_bAllowAutoMovement = true;
        p.m_flGravity = 1.0f;
        p.SetCurrentCommand(&m_command);
    }
    // Stands the player still at `origin`, looking along +x.
    void Place(const Vector& origin) {
        // Replacing the whole state drops the velocity and buttons left by earlier commands, not
        // just the position.
        m_move = PlayerMoveState();
        m_move.playerHandle = m_player->GetOwnHandle();
        m_move.origin = origin;
        m_move.viewAngles = QAngle();
        m_move.angles = m_move.viewAngles;
        // The position is held both in the move and on the player, and the two must agree before
        // the next command.
        m_player->SetWorldPosition(origin);
        m_player->m_wall_normal = Vector(0.0f, 0.0f, 1.0f);
    }
    // Runs commands as prediction does, carrying the result back to the
    // player each time.
    void Run(int32_t commands, float forward = 0.0f, float side = 0.0f, int32_t buttons = 0) {
        // Velocity stays in m_move between commands and between calls, so Run(2) followed by
        // Run(3) continues one motion. The clock advances after each move, so the first command
        // runs at 10.0 and the second at 10.015625.
        for (int32_t i = 0; i < commands; ++i) {
            ++m_command.number;
            m_move.forwardMove = forward;
            m_move.sideMove = side;
            m_move.buttons = buttons;
            m_movement.MovePlayer(m_player.get(), &m_move);
            m_player->SetWorldPosition(m_move.origin);
            m_engine.globals.curtime += kFrameTime;
        }
    }
    C_BaseEntity* Ground() const {
        return ClientEntityList().BaseEntityFromHandle(m_player->m_hGroundEntity);
    }

    // Declared ahead of m_world, which is built from it; members are destroyed in reverse order,
    // so the engine goes last.
    host::FakeEngine m_engine;
    std::unique_ptr<host::GameMoveWorld> m_world;
    C_BaseEntity m_worldEntity;
    std::unique_ptr<StepPlayer> m_player;
    BoundMovement m_movement;
    PlayerMoveState m_move;
    CUserCmd m_command;
    IMoveHelper* m_savedHelper = nullptr;
};

}  // namespace qmtest
