/*
 * Lays out the solids, pools and special walls that movement is traced against, all inside the
 * engine's trace world. The constructor registers the walking surfaces first, because the floor
 * and the jump patch are tagged with their indexes. Boxes then go in through Add and
 * AddEntityWall, which record each id in m_boxes. That list is both the count that AddScenery
 * fills up to and what the destructor removes, so the engine must outlive this object.
 */
#include "host/gamemoveworld.h"

#include <cstring>

#include "host/fakeengine.h"
#include "host/fakephysics.h"
#include "host/footstepsurfaces.h"

namespace host {

const Vector GameMoveWorld::kOpen(0.0f, 0.0f, 0.0f);
const Vector GameMoveWorld::kWallFoot(GameMoveWorld::kWallX, 0.0f, 0.0f);
const Vector GameMoveWorld::kUnderCeiling(-1000.0f, 0.0f, 0.0f);
const Vector GameMoveWorld::kOverhang(-1000.0f, 1000.0f, 0.0f);
const Vector GameMoveWorld::kWater(0.0f, -1000.0f, 0.0f);
const Vector GameMoveWorld::kSlime(0.0f, -2000.0f, 0.0f);
// The z of 2 is the top of the patch: its box runs from the floor up to kBouncy.z, so a scene that
// starts here stands on the patch and not inside it.
const Vector GameMoveWorld::kBouncy(-2000.0f, 0.0f, 2.0f);
const Vector GameMoveWorld::kUseSpot(-2000.0f, -2000.0f, 0.0f);

namespace {

constexpr int32_t kSlimeContents = 0x10;
constexpr float kHalfSpan = 16384.0f;  // the floor's reach
constexpr float kWallThick = 32.0f;
constexpr float kWallHeight = 600.0f;
constexpr float kWallHalfWidth = 400.0f;
constexpr float kPoolHalf = 300.0f;
constexpr float kPoolDepth = 40.0f;

}  // namespace

GameMoveWorld::GameMoveWorld(FakeEngine& engine) : m_engine(engine) {
    FakePhysicsSurfaceProps& props = Surfaces();
    // The walking surfaces with their scripted step sounds, so that a step
    // reaches the engine's sound records; and one that halves jumps.
    const FootstepSurfaces steps = AddFootstepSurfaces(props, m_engine.soundEmitter);
    concrete = steps.concrete;
    dirt = steps.dirt;
    vent = steps.vent;
    bouncy = props.GetSurfaceIndex("bouncy");
    // The surface table belongs to the engine and keeps its entries after this world is gone, so a
    // later world finds "bouncy" by name and reuses it.
    if (bouncy < 0) {
        PhysSurfaceRecord record{};
        record.friction = 0.8f;
        record.gameMaterial = static_cast<uint16_t>('C');
        SurfaceMoveFactors factors;
        factors.jumpFactor = 0.5f;
        // The patch borrows concrete's step sounds, so walking on it is still heard. Without a
        // move record for concrete the factors keep their default steps.
        const PhysSurfaceMoveRecord* stepsOf = props.GetSurfaceMoveRecord(concrete);
        if (stepsOf) {
            factors.stepLeft = stepsOf->stepLeft;
            factors.stepRight = stepsOf->stepRight;
        }
        bouncy = props.AddSurface("bouncy", record, factors);
    }
    m_helper = std::make_unique<GameMoveHelper>(&props);

    TraceWorld& trace = m_engine.trace;
    const TraceWorld::BoxId floor =
        Add(Vector(-kHalfSpan, -kHalfSpan, -64.0f), Vector(kHalfSpan, kHalfSpan, 0.0f), TraceWorld::kContentsSolid);
    trace.SetSurface(floor, static_cast<int16_t>(concrete));

    // The plain wall.
    Add(Vector(kWallX, -kWallHalfWidth, 0.0f), Vector(kWallX + kWallThick, kWallHalfWidth, kWallHeight),
        TraceWorld::kContentsSolid);
    // The ceiling, and the overhang: a slab whose underside leans 45 degrees.
    Add(Vector(kUnderCeiling.x - 400.0f, -400.0f, kCeilingZ),
        Vector(kUnderCeiling.x + 400.0f, 400.0f, kCeilingZ + 32.0f), TraceWorld::kContentsSolid);
    // s is the square root of one half, which makes (s, 0, -s) a unit normal pointing down and
    // toward +x. The plane distance s * (kOverhang.x - 200) puts the underside at z = 200 straight
    // above kOverhang. It rises one unit per unit of x: 100 at x = -1100, 300 at x = -900.
    const float s = 0.70710678f;
    trace.AddWorldRamp(Vector(kOverhang.x - 400.0f, kOverhang.y - 400.0f, 100.0f),
                       Vector(kOverhang.x + 400.0f, kOverhang.y + 400.0f, 600.0f), Vector(s, 0.0f, -s),
                       s * kOverhang.x - s * 200.0f, TraceWorld::kContentsSolid);
    // Pools: volumes in a pit dug into the floor would need a floor of
    // their own; these sit on the floor, 40 deep.
    Add(kWater + Vector(-kPoolHalf, -kPoolHalf, 0.0f), kWater + Vector(kPoolHalf, kPoolHalf, kPoolDepth),
        TraceWorld::kContentsWater);
    Add(kSlime + Vector(-kPoolHalf, -kPoolHalf, 0.0f), kSlime + Vector(kPoolHalf, kPoolHalf, kPoolDepth),
        kSlimeContents);
    const TraceWorld::BoxId patch =
        Add(Vector(kBouncy.x - 200.0f, -200.0f, 0.0f), Vector(kBouncy.x + 200.0f, 200.0f, kBouncy.z), TraceWorld::kContentsSolid);
    trace.SetSurface(patch, static_cast<int16_t>(bouncy));

    // The lanes of walls nobody walks on.
    auto wallBox = [&](Wall wall, int32_t contents) {
        // Lanes are 1000 apart and a wall is 800 wide, so neighbours keep a gap of 200: kFlag2
        // spans y 1600 to 2400 and kFlag4 spans 2600 to 3400.
        const float y = WallLane(wall);
        return Add(Vector(kWallX, y - kWallHalfWidth, 0.0f),
                   Vector(kWallX + kWallThick, y + kWallHalfWidth, kWallHeight), contents);
    };
    trace.SetSurfaceFlags(wallBox(Wall::kFlag2, TraceWorld::kContentsSolid), 0x2);
    trace.SetSurfaceFlags(wallBox(Wall::kFlag4, TraceWorld::kContentsSolid), 0x4);
    wallBox(Wall::kContents4000, 0x4000);
    wallBox(Wall::kContents10000, 0x10000);
}

GameMoveWorld::~GameMoveWorld() {
    for (TraceWorld::BoxId id : m_boxes) m_engine.trace.RemoveBox(id);
}

FakePhysicsSurfaceProps& GameMoveWorld::Surfaces() { return m_engine.physicsSurfaceProps; }

TraceWorld::BoxId GameMoveWorld::Add(const Vector& mins, const Vector& maxs, int32_t contents) {
    const TraceWorld::BoxId id = m_engine.trace.AddWorldBox(mins, maxs, contents);
    m_boxes.push_back(id);
    return id;
}

void GameMoveWorld::AddScenery(int32_t total) {
    // Pillars on a grid far from every place (x beyond 5000).
    int32_t i = 0;
    // The total includes the ten ids recorded by the constructor, so 12 adds two pillars, and a
    // total already reached adds none.
    while (Boxes() < total) {
        // Rows hold 100 pillars, 80 apart. Pillar 205 stands at x 5400, y -3840, and is 96 high,
        // since 205 % 7 is 2.
        const float x = 5000.0f + 80.0f * static_cast<float>(i % 100);
        const float y = -4000.0f + 80.0f * static_cast<float>(i / 100);
        Add(Vector(x, y, 0.0f), Vector(x + 32.0f, y + 32.0f, 64.0f + static_cast<float>(i % 7) * 16.0f),
            TraceWorld::kContentsSolid);
        ++i;
    }
}

TraceWorld::BoxId GameMoveWorld::AddEntityWall(Wall wall, IHandleEntity* owner) {
    const float y = WallLane(wall);
    const TraceWorld::BoxId id =
        m_engine.trace.AddEntityBox(owner, Vector(kWallX, y - kWallHalfWidth, 0.0f),
                                    Vector(kWallX + kWallThick, y + kWallHalfWidth, kWallHeight), TraceWorld::kContentsSolid);
    // A refused box is not recorded, so it neither counts in Boxes() nor reaches RemoveBox.
    if (id != TraceWorld::kNoBox) m_boxes.push_back(id);
    return id;
}

}  // namespace host
