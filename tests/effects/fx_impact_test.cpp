// Bullet impacts through the host's world: the re-trace and its decal, static
// props named by hit box, ragdoll pushes, the surface sound, the burst picked
// by material, the surface colour and the fleck emitter.
#include <gtest/gtest.h>

#include <cstdint>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "effects/fx_impact.h"
#include "effects/dispatcheffect.h"
#include "effects/impactworld.h"
#include "effects/trailparticles.h"
#include "entities/effectdata.h"
#include "entities/ragdollregistry.h"
#include "lattice/convar.h"
#include "support/effectparticles.h"
#include "support/testsupport.h"

// Defined outside these tests and global, so a test that changes it has to put it back.
extern ConVar r_drawflecks;

namespace {

using impacttest::Hittable;
using impacttest::ImpactTest;

// The names of the listed effects, oldest first.
std::vector<std::string> EffectNames() {
    // Walks the manager's list by index until it answers null, so no count is needed beforehand.
    // The names are copied and stay good after the effects are removed.
    std::vector<std::string> names;
    for (int32_t i = 0; CParticleEffectBinding* b = ParticleMgr()->EffectAt(i); ++i)
        names.emplace_back(b->GetEffect()->GetEffectName());
    return names;
}
// Matches the whole name, so "FX_MetalSpark 1" isn't counted under a shorter name that it begins
// with.
int32_t CountNamed(const char* name) {
    int32_t n = 0;
    for (const std::string& s : EffectNames()) n += s == name ? 1 : 0;
    return n;
}
// Gives the oldest effect of that name, or null if there is none. The manager's list still holds
// the binding, so the pointer is only good until the effect is removed.
CParticleEffectBinding* EffectNamed(const char* name) {
    for (int32_t i = 0; CParticleEffectBinding* b = ParticleMgr()->EffectAt(i); ++i)
        if (std::strcmp(b->GetEffect()->GetEffectName(), name) == 0) return b;
    return nullptr;
}

// ---------------------------------------------------------------------------
// The impact re-trace

TEST_F(ImpactTest, AWorldHitDecalsTheWallAndReportsTheHitPastThePoint) {
    // Index 0 makes this the world; the other tests use positive numbers for entities and -1 for a
    // client-only one.
    Hittable world(0);
    TraceResult trace;
    ASSERT_TRUE(Impact(Vector(100, 0, 0), Vector(0, 0, 0), 'C', 2, 0, &world, trace));
    ASSERT_EQ(world.decals.size(), 1u);
    // An index of 0 or more means that the decal's name was found.
    EXPECT_GE(world.decals[0], 0);
    // The ray runs from 0 to 108 and meets the wall at 100, giving 0.926. If it ended exactly on
    // the reported point, the wall could be missed through rounding.
    EXPECT_NEAR(trace.fraction, 100.0f / 108.0f, 1e-4f);  // traced 8 units past the hit
    EXPECT_EQ(trace.surfaceProps, concrete);
}

// On the world, a hit box above 0 is a static prop's number plus one, and 0 means no prop. The
// shot is then traced against that prop alone.
TEST_F(ImpactTest, AWorldHitWithAHitBoxNamesTheStaticPropBeforeIt) {
    host::FakeStaticProp prop;
    prop.mins = Vector(-5, -5, -5);
    prop.maxs = Vector(5, 5, 5);
    // Three equal props stand at y = -20, 0 and 20, so a number that is off by one picks a box the
    // shot doesn't touch.
    for (int i = 0; i < 3; ++i) {
        prop.origin = Vector(60.0f, 20.0f * static_cast<float>(i - 1), 0.0f);
        m_engine.staticProps.props.push_back(prop);
    }
    // Prop 2 sits at y = 20; the shot comes in along x at that height.
    const Vector start(0, 20, 0);
    const Vector origin(55, 20, 0);
    struct Case {
        int32_t flags;
        bool decal;
    } cases[] = {{0, true}, {IMPACT_NODECAL, false}};
    // IMPACT_NODECAL changes only the decal. The trace against the prop and the answer true stay
    // the same.
    for (const Case& c : cases) {
        Hittable world(0);
        // The records belong to the engine double and outlast the pass, so they are emptied for
        // each row.
        m_engine.staticProps.decals.clear();
        m_engine.staticProps.tracedProps.clear();
        TraceResult trace;
        // Hit box 3 stands for prop 2, the one at y = 20.
        EXPECT_TRUE(Impact(origin, start, 'C', 2, 3, &world, trace, c.flags)) << c.flags;
        EXPECT_EQ(m_engine.staticProps.tracedProps, std::vector<int32_t>{2});
        ASSERT_EQ(m_engine.staticProps.decals.size(), c.decal ? 1u : 0u);
        if (c.decal) {
            EXPECT_EQ(m_engine.staticProps.decals[0].prop, 2);
        }
        // The prop takes the decal in place of the world, never both.
        EXPECT_TRUE(world.decals.empty());
        // The prop's centre is at 60 and it reaches 5 to each side, so its near face is at 55.
        EXPECT_NEAR(trace.endpos.x, 55.0f, 1e-3f);
    }
}

// The hit box comes from outside and may not fit the level, so it has to be checked before it is
// used as an index.
TEST_F(ImpactTest, AHitBoxPastTheLevelsPropsDoesNothing) {
    Hittable world(0);
    // The server's hit box 9 names prop 8 of a level with none; a negative
    // one, down to the smallest integer, names no prop at all.
    for (int32_t hitbox : {9, -3, INT32_MIN}) {
        // Adds the hit box to the failure messages of the pass. The check must also come before
        // one is taken off: INT32_MIN minus one overflows, which is undefined for a signed number.
        SCOPED_TRACE(hitbox);
        TraceResult trace;
        EXPECT_FALSE(Impact(Vector(100, 0, 0), Vector(0, 0, 0), 'C', 2, hitbox, &world, trace));
        EXPECT_TRUE(m_engine.staticProps.decals.empty());
        // The trace still reads as one that hit nothing, so a caller that ignores the answer finds
        // no false hit in it.
        EXPECT_EQ(trace.fraction, 1.0f);
    }
}

TEST_F(ImpactTest, ADecalNameTheScriptDoesNotListAnswersFalseBeforeAnyTrace) {
    Hittable world(0);
    // A name missing from the script and an empty one are treated alike.
    const char* names[] = {"NoSuchDecal", ""};
    for (const char* name : names) {
        world.decalName = name;
        // Empties the record of rays, so the check below covers this call only: the name is looked
        // up first, and a failure there costs no trace.
        m_engine.trace.Forget();
        TraceResult trace;
        EXPECT_FALSE(Impact(Vector(100, 0, 0), Vector(0, 0, 0), 'C', 2, 0, &world, trace)) << name;
        EXPECT_TRUE(world.decals.empty());
        EXPECT_TRUE(m_engine.trace.TracedRays().empty());
    }
    // A surface that takes no decal at all ('-') translates to none.
    world.decalName = nullptr;
    TraceResult trace;
    EXPECT_FALSE(Impact(Vector(100, 0, 0), Vector(0, 0, 0), '-', 2, 0, &world, trace));
    EXPECT_TRUE(world.decals.empty());
}

TEST_F(ImpactTest, TraceOnlyClipsAgainstTheEntityAndMakesNoDecal) {
    Hittable target(3);
    // With a target other than the world, the ray is clipped against this box, whose near face at
    // x = 40 is where the trace must end.
    m_engine.trace.AddEntityBox(target.Handle(), Vector(40, -5, -5), Vector(50, 5, 5), 1);
    TraceResult trace;
    EXPECT_TRUE(Impact(Vector(40, 0, 0), Vector(0, 0, 0), 'C', 2, 0, &target, trace, IMPACT_NODECAL));
    EXPECT_TRUE(target.decals.empty());
    EXPECT_NEAR(trace.endpos.x, 40.0f, 1e-3f);
    // Missing the entity altogether is no hit.
    EXPECT_FALSE(Impact(Vector(40, 30, 0), Vector(0, 30, 0), 'C', 2, 0, &target, trace, IMPACT_NODECAL));
}

// Without the flag, false tells the caller that a ragdoll took the shot. The wall behind it gets
// its decal either way, so false here doesn't mean that nothing happened.
TEST_F(ImpactTest, AShotThatPushesARagdollIsAHitOnlyWhenAskedButStillDecals) {
    Hittable world(0);
    Hittable ragdoll(5);
    // The ragdoll fills x = 40 to 60 and stands in front of the wall at 100, so the shot meets it
    // first.
    MakeRagdoll(ragdoll, Vector(40, -10, -10), Vector(60, 10, 10));
    struct Case {
        int32_t flags;
        bool hit;
    } cases[] = {{0, false}, {IMPACT_REPORT_RAGDOLL_IMPACTS, true}};
    for (const Case& c : cases) {
        // Both Hittables live across the two passes, so their records are emptied by hand.
        world.decals.clear();
        ragdoll.impacts.clear();
        TraceResult trace;
        EXPECT_EQ(Impact(Vector(100, 0, 0), Vector(0, 0, 0), 'C', 2, 0, &world, trace, c.flags), c.hit);
        EXPECT_EQ(world.decals.size(), 1u);
        // One push only, carrying the shot's damage type 2, with no effect name, and with the
        // trace ending on the ragdoll's near face at 40.
        ASSERT_EQ(ragdoll.impacts, std::vector<int32_t>{2});
        EXPECT_EQ(ragdoll.lastImpactEffect, nullptr);
        EXPECT_NEAR(ragdoll.lastImpact.endpos.x, 40.0f, 1e-3f);
    }
    // The search asks the partition for list 8 only, the same list that the hand-made handle in
    // the skipping test is put on.
    EXPECT_EQ(m_engine.partition.LastRayListMask(), 8);
}

TEST_F(ImpactTest, AClientOnlyEntityPushesNoRagdoll) {
    Hittable ragdoll(5);
    MakeRagdoll(ragdoll, Vector(40, -10, -10), Vector(60, 10, 10));
    // Index -1 marks an entity known only to the client. The ragdoll stands right on the shot, so
    // it is this index alone that prevents the push.
    Hittable clientOnly(-1);
    TraceResult trace;
    Impact(Vector(100, 0, 0), Vector(0, 0, 0), 'C', 2, 0, &clientOnly, trace);
    EXPECT_TRUE(ragdoll.impacts.empty());
    // No query at all: the case is ruled out before the partition is searched, not after a ragdoll
    // has been found.
    EXPECT_EQ(m_engine.partition.RayQueries(), 0);
}

// ---------------------------------------------------------------------------
// Ragdolls along the shot

TEST_F(ImpactTest, TheNearestRagdollTheShotReallyHitsIsPushedAndNoOther) {
    // Both stand on the same ray, at 20 and at 60. The one at 20 stops the shot, so the other must
    // not feel it.
    Hittable near(5);
    Hittable far(6);
    MakeRagdoll(near, Vector(20, -10, -10), Vector(30, 10, 10));
    MakeRagdoll(far, Vector(60, -10, -10), Vector(70, 10, 10));
    EXPECT_TRUE(RagdollImpact(Vector(100, 0, 0), Vector(0, 0, 0), 64));
    EXPECT_EQ(near.impacts, std::vector<int32_t>{64});
    EXPECT_TRUE(far.impacts.empty());
}

TEST_F(ImpactTest, RagdollsThatCannotBePushedAreSkipped) {
    // Each row takes away one condition for a push. The ragdoll lies on the shot's path in the
    // first two rows, so only the missing object or the fresh change can explain the false.
    struct Case {
        const char* what;
        bool physics;
        bool becameRagdoll;
        bool boxOnRay;  // partition box on the ray but the entity's own box off it
    } cases[] = {
        {"no physics object", false, false, false},
        {"became a ragdoll this tick", true, true, false},
        {"partition box only", true, false, true},
    };
    for (const Case& c : cases) {
        Hittable entity(7);
        if (c.boxOnRay) {
            // The partition box lies on the shot at y = 0 but the entity's own box starts at y =
            // 30. The partition therefore offers the entity, and the exact trace that follows must
            // turn it down.
            host::FakePhysicsObject object(nullptr, 0, Vector(), QAngle(), nullptr, false);
            entity.DravixSetObject(&object);
            m_engine.trace.AddEntityBox(entity.Handle(), Vector(40, 30, -10), Vector(60, 50, 10), 1);
            m_engine.partition.CreateHandle(entity.Handle(), 8, Vector(40, -10, -10), Vector(60, 10, 10));
            EXPECT_FALSE(RagdollImpact(Vector(100, 0, 0), Vector(0, 0, 0), 2)) << c.what;
            // The physics object is a local of this block and ends with it, so the entity has to
            // let go of it first.
            entity.DravixSetObject(nullptr);
        } else {
            MakeRagdoll(entity, Vector(40, -10, -10), Vector(60, 10, 10), c.physics);
            // The note must be made before the shot, since it is what the search checks the entity
            // against.
            if (c.becameRagdoll) NoteEntityBecameRagdoll(&entity);
            EXPECT_FALSE(RagdollImpact(Vector(100, 0, 0), Vector(0, 0, 0), 2)) << c.what;
            // The note refers to an entity that ends with this pass and must not be left for the
            // next one.
            BecameRagdollRegistry_Clear();
        }
        EXPECT_TRUE(entity.impacts.empty()) << c.what;
        // The next pass uses number 7 again, and a box left under that handle would count as the
        // new entity's.
        m_engine.trace.RemoveBoxesOf(entity.Handle());
    }
}

// The dispatched effect must act like the direct call: origin is the end of the shot, start its
// beginning, and the damage type reaches the ragdoll as 8.
TEST_F(ImpactTest, TheRagdollImpactEffectReadsItsRecord) {
    Hittable ragdoll(5);
    MakeRagdoll(ragdoll, Vector(40, -10, -10), Vector(60, 10, 10));
    CEffectData data;
    data.m_vOrigin = Vector(100, 0, 0);
    data.m_vStart = Vector(0, 0, 0);
    data.m_nDamageType = 8;
    DispatchEffect("RagdollImpact", data);
    EXPECT_EQ(ragdoll.impacts, std::vector<int32_t>{8});
}

// ---------------------------------------------------------------------------
// The record

TEST_F(ImpactTest, TheRecordGivesTheSurfacesMaterialAndNoneForAnUnknownSurface) {
    Hittable target(3);
    CEffectData data;
    data.m_vOrigin = Vector(10, 0, 0);
    data.m_vStart = Vector(0, 0, 0);
    data.m_hEntity = target.GetOwnHandle();
    data.m_nDamageType = 2;
    data.m_nHitBox = 4;
    // One known surface, then one past the end of the table and one below zero. The last two must
    // give material 0 without being used as an index.
    const int16_t surfaces[] = {static_cast<int16_t>(concrete), 900, -3};
    const int32_t materials[] = {'C', 0, 0};
    for (int i = 0; i < 3; ++i) {
        data.m_nSurfaceProp = surfaces[i];
        Vector origin, start, dir;
        // All start at -1, a value no row expects, so an output that isn't written shows up.
        int32_t surface = -1, material = -1, damage = -1, hitbox = -1;
        EXPECT_EQ(ReadImpactRecord(data, origin, start, dir, surface, material, damage, hitbox), &target);
        EXPECT_EQ(material, materials[i]) << surfaces[i];
        // The surface number is handed on as it came, even if unknown; only the material falls
        // back to 0.
        EXPECT_EQ(surface, surfaces[i]);
        EXPECT_EQ(damage, 2);
        EXPECT_EQ(hitbox, 4);
        // The direction runs from start to origin and is brought to length 1, so the 10 units
        // between them give 1.
        EXPECT_NEAR(dir.x, 1.0f, 1e-5f);
    }
}

// ---------------------------------------------------------------------------
// Sound

TEST_F(ImpactTest, TheHitSurfacesBulletSoundPlaysAtTheTraceEndAndOnlyThere) {
    Hittable world(0);
    TraceResult trace;
    // A real impact makes the trace, so its entity, end point and concrete surface agree with each
    // other.
    ASSERT_TRUE(Impact(Vector(100, 0, 0), Vector(0, 0, 0), 'C', 2, 0, &world, trace));
    // The entity is the hit one and named its surface: that surface counts.
    struct Case {
        const char* what;
        int32_t surface;
        size_t sounds;
    } cases[] = {
        {"named surface with a sound", concrete, 1},
        {"named surface without one", silent, 0},
        {"unknown surface", 700, 0},
    };
    for (const Case& c : cases) {
        m_engine.engineSound.ClearEmitted();
        // The point (1, 2, 3) is a decoy: the sound has to come from the end of the trace, near x
        // = 100.
        PlaySurfaceImpactSound(&world, trace, Vector(1, 2, 3), c.surface);
        ASSERT_EQ(m_engine.engineSound.Emitted().size(), c.sounds) << c.what;
        if (c.sounds) {
            EXPECT_EQ(m_engine.engineSound.Emitted()[0].sample, "impacts/concrete.wav");
            EXPECT_NEAR(m_engine.engineSound.Emitted()[0].origin.x, trace.endpos.x, 1e-3f);
        }
    }
    // Another entity's hit, or no surface given, takes the trace's surface.
    Hittable other(4);
    m_engine.engineSound.ClearEmitted();
    // This entity isn't the one in the trace, so the silent surface passed with it is ignored, and
    // the concrete of the trace is heard.
    PlaySurfaceImpactSound(&other, trace, Vector(1, 2, 3), silent);
    EXPECT_EQ(m_engine.engineSound.Emitted().size(), 1u);
}

// ---------------------------------------------------------------------------
// Bursts by material

TEST_F(ImpactTest, EachMaterialPicksItsBurstAndNoEffectSurfacesPickNone) {
    Hittable world(0);
    TraceResult trace;
    ASSERT_TRUE(Impact(Vector(100, 0, 0), Vector(0, 0, 0), 'C', 2, 0, &world, trace));
    const Vector shot(1, 0, 0);
    // The last three rows repeat materials that do make a burst. Each sets a single surface flag,
    // and that one bit must be enough to suppress it. 'X' has no burst of its own and makes
    // nothing even without flags.
    struct Case {
        int32_t material;
        uint16_t surfaceFlags;
        const char* emitter;  // a new emitter of this name, or null
        int32_t metalSparks;
        int32_t electricSparks;
    } cases[] = {
        {'C', 0, "FX_DebrisFlecks", 0, 0}, {'T', 0, "FX_DebrisFlecks", 0, 0}, {'W', 0, "FX_DebrisFlecks", 0, 0},
        {'D', 0, "dust", 0, 0},            {'N', 0, "dust", 0, 0},            {'M', 0, nullptr, 1, 0},
        {'V', 0, nullptr, 1, 0},           {'P', 0, nullptr, 0, 1},           {'X', 0, nullptr, 0, 0},
        {'C', 0x4, nullptr, 0, 0},         {'M', 0x80, nullptr, 0, 0},        {'D', 0x200, nullptr, 0, 0},
    };
    for (const Case& c : cases) {
        ParticleMgr()->RemoveAllEffects();
        // One trace serves all rows; only its flags are changed, so hit point and normal stay the
        // same.
        trace.surfaceFlags = c.surfaceFlags;
        RunSurfaceImpactEffects(Vector(100, 0, 0), trace, shot, c.material, 1);
        const std::string what = std::string(1, static_cast<char>(c.material)) + " flags " +
                                 std::to_string(c.surfaceFlags);
        // Electric sparks are two streak emitters and a flash.
        EXPECT_EQ(ParticleMgr()->EffectCount(), (c.emitter ? 1 : 0) + c.metalSparks + 3 * c.electricSparks)
            << what;
        if (c.emitter) {
            EXPECT_EQ(CountNamed(c.emitter), 1) << what;
        }
        EXPECT_EQ(CountNamed("FX_MetalSpark 1"), c.metalSparks) << what;
        EXPECT_EQ(CountNamed("FX_ElectricSpark 1"), c.electricSparks) << what;
    }
}

TEST_F(ImpactTest, MetalSparksFlyAlongTheShotReflectedOffTheSurface) {
    Hittable world(0);
    TraceResult trace;
    ASSERT_TRUE(Impact(Vector(100, 0, 0), Vector(0, 0, 0), 'M', 2, 0, &world, trace));
    // The wall faces back along x. The expected reflection below is only right for this normal.
    ASSERT_EQ(trace.planeNormal.x, -1.0f);
    // These draws are used up before the first spark takes its own. The queue is read strictly in
    // order, so one draw more or less in the code shifts all the values after it.
    for (int i = 0; i < 3; ++i) m_engine.random.QueueFloat(0.0f);
    // The first spark: its die time, no spread and three zero offsets, its
    // width and length, its speed.
    for (float f : {0.07f, 0.0f, 0.0f, 0.0f, 0.0f, 2.0f, 0.05f, 512.0f}) m_engine.random.QueueFloat(f);
    // The shot isn't of length 1. Reflected off the wall, (1, 1, 0) becomes (-1, 1, 0), and at
    // speed 512 each part is 512 / 1.414, about 362.
    Vector shot(1, 1, 0);
    RunSurfaceImpactEffects(trace.endpos, trace, shot, 'M', 2);
    CParticleEffectBinding* sparks = EffectNamed("FX_MetalSpark 1");
    ASSERT_NE(sparks, nullptr);
    // One unit off the surface, scale 2: 16..32 sparks.
    EXPECT_EQ(sparks->GetEffect()->GetSortOrigin(), trace.endpos + trace.planeNormal);
    const std::vector<Particle*> ps = effecttest::ParticlesOf(sparks);
    // An ASSERT, as the last element is read next and the list must not be empty.
    ASSERT_GE(ps.size(), 16u);
    EXPECT_LE(ps.size(), 32u);
    // New particles go to the front of the list, so the first spark made, the one with the queued
    // draws, is the last.
    const TrailParticle* first = static_cast<TrailParticle*>(ps.back());
    const float along = 512.0f / std::sqrt(2.0f);
    EXPECT_NEAR(first->m_vecVelocity.x, -along, 1e-3f);
    EXPECT_NEAR(first->m_vecVelocity.y, along, 1e-3f);
    EXPECT_EQ(first->m_vecVelocity.z, 0.0f);
}

TEST_F(ImpactTest, FlecksGoWithTheSettingOrTheFlagButNotTheDust) {
    Hittable world(0);
    TraceResult trace;
    ASSERT_TRUE(Impact(Vector(100, 0, 0), Vector(0, 0, 0), 'C', 2, 0, &world, trace));
    // Flecks need both the setting on and the flag absent; either one alone turns them off.
    struct Case {
        int32_t drawFlecks;
        int32_t flags;
        int32_t fleckEmitters;
    } cases[] = {{1, 0, 1}, {0, 0, 0}, {1, SURFACE_IMPACT_NO_FLECKS, 0}};
    for (const Case& c : cases) {
        ParticleMgr()->RemoveAllEffects();
        r_drawflecks.SetIntValue(c.drawFlecks);
        // The counter is never reset here, so it is read before the call and must have grown after
        // it, also in the rows without flecks.
        const int32_t draws = m_engine.random.FloatDraws();
        RunSurfaceImpactEffects(Vector(100, 0, 0), trace, Vector(1, 0, 0), 'C', 1, c.flags);
        EXPECT_EQ(CountNamed("FX_DebrisFlecks"), c.fleckEmitters);
        // The dust and bits draw their randoms whatever happens to the flecks.
        EXPECT_GT(m_engine.random.FloatDraws(), draws);
    }
    // The setting is global and outlasts the test; left at 0 it would take the flecks from the
    // tests that run later.
    r_drawflecks.SetIntValue(1);
}

// ---------------------------------------------------------------------------
// Surface colour

TEST_F(ImpactTest, TheSurfaceColourIsTheMaterialsLinearColourUnderItsLight) {
    // The world, a static prop and a model each get colours of their own, so the result shows
    // which source was asked.
    Hittable world(0);
    Hittable thing(3);
    m_engine.engineClient.worldMaterialColor = Vector(0.25f, 1.0f, 0.0f);
    m_engine.engineClient.worldLighting = Vector(0.5f, 0.5f, 2.0f);
    host::FakeStaticProp prop;
    prop.materialColor = Vector(1.0f, 0.5f, 1.0f);
    prop.lighting = Vector(0.25f, 1.0f, 1.0f);
    m_engine.staticProps.props = {prop, prop};
    m_engine.modelInfo.materialColor = Vector(0.0f, 0.0f, 1.0f);
    m_engine.modelInfo.modelLighting = Vector(1.0f, 1.0f, 0.75f);
    // 1 / 2.2, the usual gamma exponent. It is applied to the material's colour only, not to the
    // light: red is 0.25 to this power, about 0.53, times 0.5, about 0.27.
    const float g = 0.45454544f;

    TraceResult trace;
    trace.startpos = Vector(0, 0, 0);
    trace.endpos = Vector(10, 0, 0);
    trace.entity = world.Handle();
    Vector colour;
    GetColorForSurface(trace, colour);
    EXPECT_NEAR(colour.x, std::pow(0.25f, g) * 0.5f, 1e-5f);
    EXPECT_NEAR(colour.y, 0.5f, 1e-5f);
    EXPECT_NEAR(colour.z, 0.0f, 1e-5f);
    // The ray is lengthened from 10 to 11 so that it surely reaches into the surface it ended on.
    EXPECT_EQ(m_engine.engineClient.lastMaterialTrace[1], Vector(11, 0, 0));  // 10 % past the end

    // The world with hit box 2 means prop 1. The two props are equal, so the colour can't tell
    // them apart, and the recorded query does.
    trace.hitbox = 2;  // static prop 1
    GetColorForSurface(trace, colour);
    EXPECT_EQ(m_engine.staticProps.colourQueries, std::vector<int32_t>{1});
    EXPECT_NEAR(colour.x, 0.25f, 1e-5f);
    EXPECT_NEAR(colour.y, std::pow(0.5f, g), 1e-5f);

    // The hit box is still 2, but it names a prop only on the world; for another entity the model
    // decides.
    trace.entity = thing.Handle();
    GetColorForSurface(trace, colour);  // no model: nothing to ask, white
    EXPECT_EQ(colour, Vector(1, 1, 1));
    const int32_t model = m_engine.modelInfo.AddStudio("models/thing.mdl", Vector(-1, -1, -1), Vector(1, 1, 1));
    thing.SetModelObject(m_engine.modelInfo.GetModel(model));
    GetColorForSurface(trace, colour);
    EXPECT_NEAR(colour.x, 0.0f, 1e-5f);
    // The material is pure blue and its light in blue is 0.75, so red stays at 0 and blue comes to
    // 0.75.
    EXPECT_NEAR(colour.z, 0.75f, 1e-5f);
}

TEST_F(ImpactTest, AHitWithoutAnEntityPrintsAndGivesWhite) {
    TraceResult trace;
    trace.entity = nullptr;
    Vector colour;
    // Has to exist before the call, as it only catches what is printed while it lives.
    qmtest::SpewCapture spew;
    GetColorForSurface(trace, colour);
    EXPECT_EQ(spew.Text(SpewType::Message), "Couldn't find surface in GetColorForSurface()\n");
    // This white is 255 per channel, while the white for an entity without a model is 1. A caller
    // has to cope with both scales.
    EXPECT_EQ(colour, Vector(255, 255, 255));
}

// ---------------------------------------------------------------------------
// The fleck emitter

TEST_F(ImpactTest, FlecksAgeSpinFadeAndDieAtTheirDieTime) {
    CSmartPtr<CFleckParticles> flecks = CFleckParticles::Create("test", Vector(0, 0, 0));
    ASSERT_TRUE(flecks);
    Vector mins, maxs;
    flecks->GetBinding().GetDrawBounds(mins, maxs);
    // Even before it holds a particle, the emitter has a box of 10 units a side for drawing.
    EXPECT_EQ(maxs - mins, Vector(10, 10, 10));
    // The size passed in reserves room for the larger FleckParticle behind the returned pointer;
    // without it, writing the fleck's fields would run past the memory given.
    auto* p = reinterpret_cast<FleckParticle*>(
        flecks->AddSimpleParticle(static_cast<int32_t>(sizeof(FleckParticle)), nullptr, Vector(0, 0, -100)));
    ASSERT_NE(p, nullptr);
    p->m_flDieTime = 0.3f;
    p->m_flRollDelta = 2.0f;
    p->m_vecVelocity = Vector(10, 0, 0);
    p->m_uchSize = 4;
    p->m_uchColor[0] = 255;
    // A step of zero adds no age, so after the next step the lifetime is 0.1 and the roll 2 x 0.1
    // = 0.2.
    ParticleMgr()->Simulate(0.0f);
    ParticleMgr()->Simulate(0.1f);
    EXPECT_NEAR(p->m_flLifetime, 0.1f, 1e-6f);
    EXPECT_NEAR(p->m_flRoll, 0.2f, 1e-6f);
    EXPECT_GT(p->m_Pos.x, 0.0f);
    ParticleMgr()->Simulate(0.1f);
    // The third step brings the age to the die time of 0.3 and the fleck is removed. From here on
    // p must not be read.
    ParticleMgr()->Simulate(0.1f);
    EXPECT_EQ(flecks->GetBinding().GetLiveParticleCount(), 0);
}

}  // namespace
