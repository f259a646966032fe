// The box world the game's movement is tried in: a floor with walls, a
// ceiling, an overhang, water and slime pools, brushes nobody walks on
// (surface flags 0x2 and 0x4, contents 0x4000 and 0x10000), a patch whose
// surface halves jumps, and lanes for walls that belong to an entity (a
// player, a character, a building, a loose prop), which the caller fills.
// Tests, the benchmark, the fuzz target and the host's own run share it;
// it makes no entity itself, so the host needs none of the module's code.
//
// The places below are where a scene starts; every solid is far enough from
// the others that a scene meets only its own.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "frame/movehelper.h"
#include "host/traceworld.h"
#include "math/vector.h"

namespace host {

class FakeEngine;
class FakePhysicsSurfaceProps;

// Records what movement asks of the world outside the player, and hands it
// the world's surfaces.
class GameMoveHelper final : public IMoveHelper {
public:
    explicit GameMoveHelper(IPhysicsSurfaceProps* surfaces) : m_surfaces(surfaces) {}
    const char* GetEntityName(EHandle) override { return ""; }
    void ClearTouches() override { touches = 0; }
    bool RecordTouch(const TraceResult&, const Vector&) override {
        ++touches;
        return true;
    }
    void ApplyTouches() override {}
    void PrintOnNotifyLine(int32_t, const char*, ...) override {}
    void PlayMoveSound(const Vector&, const char*) override { ++moveSounds; }
    void PlayMoveSample(const Vector&, int32_t, const char*, float, int32_t, int32_t, int32_t) override {}
    void PlayEventHook(int32_t) override {}
    bool ApplyFallDamage() override { return true; }
    void AnimatePlayer(int32_t animation) override { lastAnimation = animation; }
    IPhysicsSurfaceProps* GetSurfaceTable() override { return m_surfaces; }
    bool IsWorldHandle(EHandle) override { return false; }

    int32_t touches = 0;
    int32_t moveSounds = 0;
    int32_t lastAnimation = -1;

private:
    IPhysicsSurfaceProps* m_surfaces;  // borrowed
};

class GameMoveWorld {
public:
    // Places, all on the floor (z = 0) unless said otherwise.
    static const Vector kOpen;                // open floor, nothing within 400 units
    static constexpr float kWallX = 1000.0f;  // face of the plain wall, facing -x, y -400..400, up to z 600
    static const Vector kWallFoot;  // on the floor before the plain wall (add the hull's half width)
    static constexpr float kCeilingZ = 200.0f;  // underside of the ceiling over kUnderCeiling
    static const Vector kUnderCeiling;
    static const Vector kOverhang;  // under a ceiling tilted 45 degrees toward +x
    static const Vector kWater;     // in a pool of water 40 deep
    static const Vector kSlime;     // in a pool of slime 40 deep
    static const Vector kBouncy;    // on a patch 2 high whose surface halves jumps
    // Walls facing -x like the plain one, each along its own lane (y).
    enum class Wall : int32_t {
        kFlag2,         // surface flags 0x2
        kFlag4,         // surface flags 0x4
        kContents4000,  // contents 0x4000
        kContents10000,
        kPlayer,       // a player's box
        kCharacter,    // a non-player character's box
        kStructure,    // a building's box
        kPhysicsProp,  // a loose prop's box
        kCount,
    };
    static float WallLane(Wall wall) { return 2000.0f + 1000.0f * static_cast<float>(wall); }
    // Open floor for the use search's entities.
    static const Vector kUseSpot;

    // The surfaces: the host's footstep surfaces ("concrete" C, "dirt" D,
    // "metalvent" V, "wade", "water", "ladder") with scripted step sounds,
    // and "bouncy", concrete that halves jumps.
    int32_t concrete = 0, dirt = 0, vent = 0, bouncy = 0;

    // Builds the world in the engine's trace world and its surfaces.
    explicit GameMoveWorld(FakeEngine& engine);
    ~GameMoveWorld();
    GameMoveWorld(const GameMoveWorld&) = delete;
    GameMoveWorld& operator=(const GameMoveWorld&) = delete;

    // Adds plain solid boxes (pillars away from every place) until the
    // world holds `total` boxes of its own.
    void AddScenery(int32_t total);
    int32_t Boxes() const { return static_cast<int32_t>(m_boxes.size()); }
    // A wall in the lane of `wall` whose hits name `owner` (borrowed: the
    // box goes with the world, before the owner does).
    TraceWorld::BoxId AddEntityWall(Wall wall, IHandleEntity* owner);
    GameMoveHelper& Helper() { return *m_helper; }
    FakePhysicsSurfaceProps& Surfaces();

private:
    TraceWorld::BoxId Add(const Vector& mins, const Vector& maxs, int32_t contents);

    FakeEngine& m_engine;
    std::vector<TraceWorld::BoxId> m_boxes;
    std::unique_ptr<GameMoveHelper> m_helper;
};

}  // namespace host
