// The caste body: hulls by class id, the surface offset, the eye in the
// wall frame and its easing, footsteps and ripples, the use search and the
// nest-site checks, in the host's movement box world.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "effects/dispatcheffect.h"
#include "game/player/gamemovetest.h"
#include "game/world/queen.h"
#include "game/world/spots.h"
#include "lattice/convar.h"

namespace qmtest {
namespace {

using host::GameMoveWorld;

void ExpectNear(const Vector& got, const Vector& want, float tolerance, const char* what) {
    EXPECT_NEAR(got.x, want.x, tolerance) << what;
    EXPECT_NEAR(got.y, want.y, tolerance) << what;
    EXPECT_NEAR(got.z, want.z, tolerance) << what;
}

// ---------------------------------------------------------------------------
// Hulls

TEST(CasteHull, EachClassIdTakesItsCastesBody) {
    struct Case {
        int32_t classId;
        float width, height;
    };
    const Case cases[] = {
        {1, 80, 32},  {8, 80, 32},   {15, 80, 32}, {2, 120, 50},  {3, 120, 50},  {10, 120, 50},
        {4, 130, 50}, {18, 130, 50}, {5, 127, 56}, {12, 127, 56}, {19, 127, 56}, {6, 140, 75},
        {7, 140, 75}, {21, 140, 75}, {0, 130, 50}, {22, 130, 50}, {-3, 130, 50},
    };
    c_qm_player p;
    for (const Case& c : cases) {
        p.m_current_class = c.classId;
        p.update_caste_hull();
        const float r = 0.35f * c.width;
        const c_qm_player::caste_hull& h = p.hull();
        EXPECT_EQ(h.standing_mins, Vector(-r, -r, 0.0f)) << c.classId;
        EXPECT_EQ(h.standing_maxs, Vector(r, r, c.height)) << c.classId;
        EXPECT_EQ(h.crouched_mins, Vector(-r, -r, 0.0f)) << c.classId;
        EXPECT_EQ(h.crouched_maxs, Vector(r, r, 0.0f)) << c.classId;
        EXPECT_FLOAT_EQ(h.crouched_view.z, 0.3f * c.height) << c.classId;
        EXPECT_EQ(h.camera_pivot, h.crouched_view) << c.classId;
    }
    // A worker, exactly.
    p.m_current_class = 1;
    p.update_caste_hull();
    ExpectNear(p.hull().standing_view, Vector(0.0f, 23.8f, 19.2f), 1e-5f, "worker standing eye");
    ExpectNear(p.hull().crouched_view, Vector(0.0f, 23.8f, 9.6f), 1e-5f, "worker crouched eye");
    EXPECT_EQ(p.hull().observer_maxs, Vector(10.0f, 10.0f, 10.0f));
}

// ---------------------------------------------------------------------------
// Surface offset

TEST(SurfaceOffset, CeilingFloorAndWallTargetsAndTheEase) {
    const Vector size(56.0f, 56.0f, 32.0f);
    struct Case {
        const char* what;
        Vector normal;
        Vector offset;
    };
    const Case cases[] = {
        {"ceiling", Vector(0, 0, -1), Vector(0, 0, 32)},
        {"floor", Vector(0, 0, 1), Vector(0, 0, 0)},
        {"gentle slope counts as floor", Vector(0.4f, 0.4f, 0.82f), Vector(0, 0, 0)},
        {"wall facing +x", Vector(1, 0, 0), Vector(-0.55f * 56.0f, 0, 16)},
        {"wall facing -y", Vector(0, -1, 0), Vector(0, 0.55f * 56.0f, 16)},
    };
    for (const Case& c : cases) {
        Vector o(5.0f, 5.0f, 5.0f);
        c_qm_player::compute_surface_offset(c.normal, size, o, false);
        ExpectNear(o, c.offset, 1e-4f, c.what);
    }

    EngineGlobals globals;
    globals.frametime = 0.05f;
    EngineGlobals* saved = g_pGlobals;
    g_pGlobals = &globals;
    // Eased: 0.05 s at rate 8 covers 40% of the way; within 0.05 it jumps.
    Vector o(0.0f, 0.0f, 0.0f);
    c_qm_player::compute_surface_offset(Vector(0, 0, -1), size, o, true);
    ExpectNear(o, Vector(0, 0, 32.0f * 0.4f), 1e-4f, "one eased frame");
    o = Vector(0.0f, 0.0f, 31.96f);
    c_qm_player::compute_surface_offset(Vector(0, 0, -1), size, o, true);
    EXPECT_EQ(o.z, 32.0f);
    g_pGlobals = saved;
}

// ---------------------------------------------------------------------------
// Eye

using BodyTest = GameMoveTest;

TEST_F(BodyTest, TheEyeSitsInTheWallFrameOnFloorsAndCeilings) {
    StepPlayer& p = *m_player;
    p.SetWorldPosition(Vector(100.0f, 0.0f, 0.0f));
    // Looking along +x on the floor: 23.8 ahead, 19.2 up.
    ExpectNear(p.eye_target(), Vector(123.8f, 0.0f, 19.2f), 1e-3f, "floor");
    p.pl.v_angle = QAngle(0.0f, 90.0f, 0.0f);
    ExpectNear(p.eye_target(), Vector(100.0f, 23.8f, 19.2f), 1e-3f, "floor, turned");

    // On a ceiling the body hangs from it: the offset lifts the origin by
    // the height and the eye's up points down.
    p.m_wall_normal = Vector(0.0f, 0.0f, -1.0f);
    const Vector eye = p.eye_target();
    EXPECT_NEAR(eye.z, 32.0f - 19.2f, 1e-3f);
    EXPECT_NEAR(Vector_Length2D(eye - Vector(100.0f, 0.0f, 0.0f)), 23.8f, 1e-3f);

    // A broken normal reads as the floor's.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    p.m_wall_normal = Vector(nan, 0.0f, 1.0f);
    p.pl.v_angle = QAngle();
    EXPECT_EQ(p.surface_normal(), Vector(0.0f, 0.0f, 1.0f));
    ExpectNear(p.eye_target(), Vector(123.8f, 0.0f, 19.2f), 1e-3f, "non-finite normal");
    EXPECT_EQ(p.GetRenderPosition(), Vector(100.0f, 0.0f, 0.0f) + p.surface_offset());
    EXPECT_TRUE(std::isfinite(p.surface_offset().x));
}

TEST_F(BodyTest, TheEyeEasesOnlyWhenAdvancedAndJumpsForASpawningPlayerOfATeam) {
    StepPlayer& p = *m_player;
    m_engine.globals.frametime = 0.05f;
    struct Case {
        int32_t status, team;
        bool jumps;
    };
    const Case cases[] = {{2, 0, false}, {2, 2, true}, {5, 2, false}, {4, 3, false}};
    for (const Case& c : cases) {
        p.m_status = c.status;
        p.m_iTeamNum = c.team;
        p.SpawnLocal();  // stored eye back to zero, flag lowered
        p.m_status = c.status;
        p.m_vecViewOffset = p.hull().standing_view;
        p.SetWorldPosition(Vector(0.0f, 0.0f, 100.0f));
        const Vector target = p.eye_target();
        // Without the view's flag the stored eye is all anyone gets.
        EXPECT_EQ(p.GetViewPoint(), Vector()) << c.status << "/" << c.team;
        Vector origin;
        QAngle angles;
        float zNear = 0, zFar = 0, fov = 0;
        p.ComputeView(origin, angles, zNear, zFar, fov);
        p.ComputeView(origin, angles, zNear, zFar, fov);  // raises the flag again
        EXPECT_TRUE(p.eye_advance_pending());
        const Vector eye = p.GetViewPoint();
        EXPECT_FALSE(p.eye_advance_pending());
        if (c.jumps) {
            EXPECT_EQ(eye, target) << c.status << "/" << c.team;
        } else {
            ExpectNear(eye, target * 0.4f, 1e-3f, "eased once");
        }
        EXPECT_EQ(p.GetViewPoint(), eye);  // no advance without the flag
        // The view position is the target, never eased.
        EXPECT_EQ(p.ReservedSlot126(), target);
    }
}

// ---------------------------------------------------------------------------
// Footsteps and ripples

TEST_F(BodyTest, FootstepVolumesAndTimesBySurfaceSpeedAndCrouch) {
    StepPlayer& p = *m_player;
    p.AddFlagBits(FL_ONGROUND);
    auto* props = &m_world->Surfaces();
    struct Case {
        const char* what;
        int32_t surface;
        float speed;
        bool crouched;
        float volume, stepTime;
    };
    const Case cases[] = {
        {"concrete, running", m_world->concrete, 250.0f, false, 0.5f, 300.0f},
        {"concrete, walking", m_world->concrete, 150.0f, false, 0.2f, 400.0f},
        {"dirt, running", m_world->dirt, 250.0f, false, 0.55f, 300.0f},
        {"dirt, walking", m_world->dirt, 150.0f, false, 0.25f, 400.0f},
        {"vent, running", m_world->vent, 250.0f, false, 0.7f, 300.0f},
        {"vent, walking", m_world->vent, 150.0f, false, 0.4f, 400.0f},
        {"crouched, walking", m_world->concrete, 70.0f, true, 0.2f * 0.65f, 500.0f},
        {"crouched, running", m_world->concrete, 100.0f, true, 0.5f * 0.65f, 400.0f},
    };
    for (const Case& c : cases) {
        p.steps.clear();
        p.m_flStepSoundTime = 0.0f;
        if (c.crouched)
            p.AddFlagBits(FL_DUCKING);
        else
            p.RemoveFlagBits(FL_DUCKING);
        p.UpdateFootsteps(props->GetSurfaceMoveRecord(c.surface), Vector(0, 0, 0), Vector(c.speed, 0, 0));
        ASSERT_EQ(p.steps.size(), 1u) << c.what;
        EXPECT_FLOAT_EQ(p.steps[0].volume, c.volume) << c.what;
        EXPECT_FALSE(p.steps[0].force);
        EXPECT_FLOAT_EQ(p.m_flStepSoundTime, c.stepTime) << c.what;
    }
    p.RemoveFlagBits(FL_DUCKING);
    const PhysSurfaceMoveRecord* concrete = props->GetSurfaceMoveRecord(m_world->concrete);

    // Too slow, off the ground, no sideways speed, or no surface: nothing.
    p.steps.clear();
    p.m_flStepSoundTime = 0.0f;
    p.UpdateFootsteps(concrete, Vector(), Vector(80, 0, 0));
    p.UpdateFootsteps(concrete, Vector(), Vector(0, 0, 250));
    p.UpdateFootsteps(nullptr, Vector(), Vector(250, 0, 0));
    p.RemoveFlagBits(FL_ONGROUND);
    p.UpdateFootsteps(concrete, Vector(), Vector(250, 0, 0));
    EXPECT_TRUE(p.steps.empty());
    // On a wall the ground does not matter.
    p.SetMovementKind(MOVETYPE_LADDER, 0);
    p.UpdateFootsteps(concrete, Vector(), Vector(0, 0, 250));
    EXPECT_EQ(p.steps.size(), 1u);
    // The timer holds the next step back.
    p.m_flStepSoundTime = 300.0f;
    p.UpdateFootsteps(concrete, Vector(), Vector(0, 0, 250));
    EXPECT_EQ(p.steps.size(), 1u);
    EXPECT_FLOAT_EQ(p.m_flStepSoundTime, 300.0f - 1000.0f * kFrameTime);
}

TEST_F(BodyTest, WadingSilencesEveryFourthStepAndWaterSoundsByFeet) {
    StepPlayer& p = *m_player;
    p.AddFlagBits(FL_ONGROUND);
    const PhysSurfaceMoveRecord* concrete = m_world->Surfaces().GetSurfaceMoveRecord(m_world->concrete);
    const PhysSurfaceMoveRecord* wade =
        m_world->Surfaces().GetSurfaceMoveRecord(m_world->Surfaces().GetSurfaceIndex("wade"));
    const PhysSurfaceMoveRecord* water =
        m_world->Surfaces().GetSurfaceMoveRecord(m_world->Surfaces().GetSurfaceIndex("water"));
    // Knee deep: the knee (6.4 up) is in the 40-deep pool.
    int32_t silent = 0;
    for (int32_t i = 0; i < 8; ++i) {
        const size_t before = p.steps.size();
        p.m_flStepSoundTime = 0.0f;
        p.UpdateFootsteps(concrete, GameMoveWorld::kWater, Vector(250, 0, 0));
        if (p.steps.size() == before) {
            ++silent;
            continue;
        }
        EXPECT_EQ(p.steps.back().surface, wade);
        EXPECT_FLOAT_EQ(p.steps.back().volume, 0.65f);
        EXPECT_FLOAT_EQ(p.m_flStepSoundTime, 600.0f);
    }
    EXPECT_EQ(silent, 2);

    // The feet alone in water: a crouched worker's knee is at its feet, so
    // stand a taller body whose knee clears a shallow pool... the pool is
    // 40 deep; lift the feet to 35 so only they are in.
    p.steps.clear();
    p.m_flStepSoundTime = 0.0f;
    p.UpdateFootsteps(concrete, GameMoveWorld::kWater + Vector(0, 0, 35), Vector(150, 0, 0));
    ASSERT_EQ(p.steps.size(), 1u);
    EXPECT_EQ(p.steps[0].surface, water);
    EXPECT_FLOAT_EQ(p.steps[0].volume, 0.2f);
    EXPECT_FLOAT_EQ(p.m_flStepSoundTime, 400.0f);
}

// What the footsteps dispatch as "waterripple", caught by a registration
// made after the effect's own, which the lookup meets first.
std::vector<CEffectData>& CaughtRipples() {
    static std::vector<CEffectData> s_Ripples;
    return s_Ripples;
}
void CatchRipple(const CEffectData& data) { CaughtRipples().push_back(data); }

TEST_F(BodyTest, RipplesComeAtMostEveryFifteenHundredthsAndMarkSlime) {
    StepPlayer& p = *m_player;
    p.AddFlagBits(FL_ONGROUND);
    const PhysSurfaceMoveRecord* concrete = m_world->Surfaces().GetSurfaceMoveRecord(m_world->concrete);
    CaughtRipples().clear();
    const CClientEffectRegistration catcher("waterripple", &CatchRipple);
    auto step = [&](const Vector& at) {
        p.m_flStepSoundTime = 0.0f;
        p.UpdateFootsteps(concrete, at, Vector(250, 0, 0));
    };
    // Feet 20 deep: the trace from 8 above finds the surface at 40 only
    // when it starts outside it, so stand at 36.
    const Vector inWater = GameMoveWorld::kWater + Vector(0, 0, 36);
    step(inWater);
    ASSERT_EQ(CaughtRipples().size(), 1u);
    const CEffectData& first = CaughtRipples()[0];
    EXPECT_FLOAT_EQ(first.m_flScale, 24.0f);
    EXPECT_EQ(first.m_fFlags, 0);
    EXPECT_NEAR(first.m_vOrigin.z, 40.0f, 1e-3f);
    EXPECT_EQ(first.m_vNormal, Vector(0.0f, 0.0f, 1.0f));
    EXPECT_FLOAT_EQ(p.ripple_time(), m_engine.globals.curtime + 0.15f);

    m_engine.globals.curtime += 0.1f;
    step(inWater);
    EXPECT_EQ(CaughtRipples().size(), 1u);
    m_engine.globals.curtime += 0.06f;
    step(GameMoveWorld::kSlime + Vector(0, 0, 36));
    ASSERT_EQ(CaughtRipples().size(), 2u);
    EXPECT_EQ(CaughtRipples()[1].m_fFlags, 1);
}

// ---------------------------------------------------------------------------
// Use

class UsableEntity : public C_BaseEntity {
public:
    explicit UsableEntity(int32_t caps) : m_caps(caps) {}
    int32_t GetCapabilityBits() override { return m_caps; }
    int32_t m_caps;
};

class UseTest : public GameMoveTest {
protected:
    // Joins the entity list as a box of half size 8 around `at`.
    UsableEntity& Add(int32_t caps, const Vector& at, int32_t index, bool solid = true) {
        m_usables.push_back(std::make_unique<UsableEntity>(caps));
        UsableEntity& e = *m_usables.back();
        e.index = index;
        ClientEntityList().AddNetworkableEntity(static_cast<IClientUnknown*>(&e), index);
        e.SetWorldPosition(at);
        const Vector half(8, 8, 8);
        e.SetBoxSize(Vector() - half, half);
        if (solid) m_engine.trace.AddEntityBox(static_cast<IClientUnknown*>(&e), at - half, at + half, 1);
        return e;
    }
    void TearDown() override {
        for (auto& e : m_usables) {
            m_engine.trace.RemoveBoxesOf(static_cast<IClientUnknown*>(e.get()));
            ClientEntityList().RemoveEntityByHandle(e->GetOwnHandle());
        }
        m_usables.clear();
        GameMoveTest::TearDown();
    }
    // The eye at `eye`, looking along +x: a spawning player of a team has
    // its eye put straight in place.
    void Look(const Vector& eye) {
        StepPlayer& p = *m_player;
        p.m_vecViewOffset = Vector();
        p.SetWorldPosition(eye);
        p.SetBoxSize(Vector(-28, -28, 0), Vector(28, 28, 32));
        p.m_status = 2;
        Vector o;
        QAngle a;
        float n = 0, f = 0, fov = 0;
        p.ComputeView(o, a, n, f, fov);
        ASSERT_EQ(p.GetViewPoint(), eye);
        p.m_status = 5;
    }
    std::vector<std::unique_ptr<UsableEntity>> m_usables;
};

TEST_F(UseTest, ANearUsableHitAnswersAndTheBoxTriesStopAtTheFirst) {
    const Vector eye = GameMoveWorld::kUseSpot + Vector(0, 0, 100);
    Look(eye);
    // Straight ahead, near: the line finds it.
    UsableEntity& ahead = Add(0x10, eye + Vector(50, 0, 0), 10);
    m_engine.trace.Forget();
    EXPECT_EQ(m_player->find_use_entity(), &ahead);

    // Below the line of sight and beyond the first bend's reach: the box
    // tries bend down; the second (30 degrees) reaches it, and none after
    // it is swept.
    m_engine.trace.RemoveBoxesOf(static_cast<IClientUnknown*>(&ahead));
    ahead.m_caps = 0;
    UsableEntity& low = Add(0x10, eye + Vector(80, 0, -46), 11);
    m_engine.trace.Forget();
    C_BaseEntity* found = m_player->find_use_entity();
    int32_t boxTries = 0;
    for (const auto& traced : m_engine.trace.TracedRays())
        if (!traced.ray.isRay) ++boxTries;
    EXPECT_EQ(found, &low);
    EXPECT_EQ(boxTries, 2);
}

TEST_F(UseTest, GroundRadiusAndAimedCandidates) {
    const Vector eye = GameMoveWorld::kUseSpot + Vector(0, 0, 20);
    Look(eye);
    // Nothing usable: none.
    EXPECT_EQ(m_player->find_use_entity(), nullptr);

    // Standing on an on-ground usable makes it the candidate.
    UsableEntity& under = Add(0x10 | 256, GameMoveWorld::kUseSpot + Vector(0, 0, -200), 12, false);
    m_player->SetGroundEntity(&under);
    EXPECT_EQ(m_player->find_use_entity(), &under);

    // A radius-only usable nearby is skipped; one that answers at once wins.
    Add(0x10 | 512, eye + Vector(-40, 0, 0), 13, false);
    EXPECT_EQ(m_player->find_use_entity(), &under);
    UsableEntity& atOnce = Add(0x10 | 512 | 2048, eye + Vector(0, -40, 0), 14, false);
    EXPECT_EQ(m_player->find_use_entity(), &atOnce);
    m_engine.trace.Forget();
    atOnce.m_caps = 0;

    // A plain usable ahead and a little off the aim beats the ground's
    // 0.707; one behind does not.
    Add(0x10, eye + Vector(-60, 0, 0), 15, false);
    EXPECT_EQ(m_player->find_use_entity(), &under);
    UsableEntity& aimed = Add(0x10, eye + Vector(60, 20, 0), 16, false);
    EXPECT_EQ(m_player->find_use_entity(), &aimed);
    m_player->SetGroundEntity(nullptr);
}

// ---------------------------------------------------------------------------
// Nest

class NestTest : public GameMoveTest {
protected:
    void TearDown() override {
        m_queens.clear();
        m_spots.clear();
        GameMoveTest::TearDown();
    }
    // A queen as the network makes one: its team arrives, then the
    // creation update puts it in that team's list.
    void AddQueen(int32_t team) {
        m_queens.push_back(std::make_unique<c_queen>());
        m_queens.back()->m_iTeamNum = team;
        m_queens.back()->OnDataChanged(DATA_UPDATE_CREATED);
    }
    std::vector<std::unique_ptr<c_queen>> m_queens;
    std::vector<std::unique_ptr<C_BaseEntity>> m_spots;
};

TEST_F(NestTest, DirectionsSweepTheHullTwoHundredFiftyUnits) {
    StepPlayer& p = *m_player;
    // Before the plain wall, facing it: ahead is blocked, behind is free.
    p.SetWorldPosition(Vector(GameMoveWorld::kWallX - 200.0f, 0.0f, 0.0f));
    p.SetWorldRotation(QAngle(30.0f, 0.0f, 0.0f));  // the pitch does not count
    EXPECT_FALSE(qm::player::nest_direction_clear(0, &p));
    EXPECT_FALSE(qm::player::nest_direction_clear(1, &p));
    EXPECT_FALSE(qm::player::nest_direction_clear(2, &p));
    for (int32_t direction : {3, 4, 5, 6, 7})
        EXPECT_TRUE(qm::player::nest_direction_clear(direction, &p)) << direction;
    // Turned to face away: the wall is behind.
    p.SetWorldRotation(QAngle(0.0f, 180.0f, 0.0f));
    EXPECT_TRUE(qm::player::nest_direction_clear(0, &p));
    EXPECT_FALSE(qm::player::nest_direction_clear(3, &p));
    EXPECT_TRUE(queen_direction_clear(0, &p));
    // Only 0..7 are directions.
    for (int32_t direction : {-1, 8, 1000}) EXPECT_FALSE(qm::player::nest_direction_clear(direction, &p));
}

TEST_F(NestTest, ASiteNeedsGroundLittleRollAndDistanceFromQueensAndSpots) {
    StepPlayer& p = *m_player;
    p.SetWorldPosition(GameMoveWorld::kOpen);
    EXPECT_FALSE(qm::player::nest_site_allowed(&p));  // on nothing
    p.SetGroundEntity(&m_worldEntity);
    EXPECT_TRUE(qm::player::nest_site_allowed(&p));
    EXPECT_TRUE(queen_space_clear(&p));
    p.SetWorldRotation(QAngle(0.0f, 0.0f, 21.0f));
    EXPECT_FALSE(qm::player::nest_site_allowed(&p));
    p.SetWorldRotation(QAngle(0.0f, 0.0f, -20.0f));
    EXPECT_TRUE(qm::player::nest_site_allowed(&p));

    // Queens: another team's never counts; the player's own within 2048.
    AddQueen(3);
    m_queens.back()->SetWorldPosition(Vector(100, 0, 0));
    EXPECT_TRUE(qm::player::nest_site_allowed(&p));
    AddQueen(2);
    m_queens.back()->SetWorldPosition(Vector(2100, 0, 0));
    EXPECT_TRUE(qm::player::nest_site_allowed(&p));
    m_queens.back()->SetWorldPosition(Vector(2000, 0, 0));
    EXPECT_FALSE(qm::player::nest_site_allowed(&p));
    // Far away but in the same named place.
    m_queens.back()->SetWorldPosition(Vector(9000, 0, 0));
    std::strcpy(m_queens.back()->m_location_name2, "Hollow");
    std::strcpy(p.m_szLastPlaceName, "Hollow");
    EXPECT_FALSE(qm::player::nest_site_allowed(&p));
    std::strcpy(p.m_szLastPlaceName, "Ridge");
    EXPECT_TRUE(qm::player::nest_site_allowed(&p));
    m_queens.pop_back();
    EXPECT_EQ(g_team_queens[2].Count(), 0);

    // Spots of every kind within 700.
    m_spots.push_back(std::make_unique<resource_spot>());
    m_spots.back()->SetWorldPosition(Vector(701, 0, 0));
    EXPECT_TRUE(qm::player::nest_site_allowed(&p));
    m_spots.push_back(std::make_unique<upgrade_spot>());
    m_spots.back()->SetWorldPosition(Vector(0, 699, 0));
    EXPECT_FALSE(qm::player::nest_site_allowed(&p));
    m_spots.pop_back();
    m_spots.push_back(std::make_unique<burrow_spot>());
    m_spots.back()->SetWorldPosition(Vector(0, 0, 600));
    EXPECT_FALSE(qm::player::nest_site_allowed(&p));
    m_spots.clear();
    EXPECT_EQ(g_burrow_spots.Count(), 0);
    EXPECT_TRUE(qm::player::nest_site_allowed(&p));
    p.SetGroundEntity(nullptr);
}

}  // namespace
}  // namespace qmtest
