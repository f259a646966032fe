// The crossbow bolt's impact (sky, the first ragdoll bone on the ray, the
// pin, the bolt model by game kind), the "Sparkle" burst and the sparkler
// entity.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "animation/c_baseanimating.h"
#include "effects/c_sparkler.h"
#include "effects/dispatcheffect.h"
#include "effects/fx_boltsparkle.h"
#include "effects/impactworld.h"
#include "effects/tespies.h"
#include "entities/physics.h"
#include "entities/ragdoll.h"
#include "host/fakephysics.h"
#include "support/effectparticles.h"

namespace {

using impacttest::ImpactTest;

// An animated entity of the list whose ragdoll has bone objects the test owns.
class RagdollBody : public C_BaseAnimating {
public:
    // Enters the body in the entity list under the given slot. The bone pointers are borrowed, and
    // an empty list gives a body without a ragdoll, which is one of the cases the bolt has to
    // skip.
    RagdollBody(int32_t slot, const std::vector<IPhysicsObject*>& bones) {
        index = slot;
        ClientEntityList().AddNetworkableEntity(this, slot);
        if (bones.empty()) return;
        m_pRagdoll = new CRagdoll();
        RagdollRecord& record = m_pRagdoll->Record();
        // The count bounds the valid bone indices: with two bones, 0 and 1 are usable and 2 is
        // already past the end.
        record.listCount = static_cast<int32_t>(bones.size());
        for (size_t i = 0; i < bones.size(); ++i) record.list[i].pObject = bones[i];
    }
    ~RagdollBody() override {
        if (m_pRagdoll) {
            // The objects are the test's: nothing for the ragdoll to destroy.
            m_pRagdoll->Record() = RagdollRecord{};
            // The record was emptied just above, so deleting the ragdoll cannot reach bone objects
            // that the fixture still owns.
            delete m_pRagdoll;
            m_pRagdoll = nullptr;
        }
    }
    // The trace boxes and the partition entries are registered under this pointer, and the boxes
    // are removed by it too, so all of them must use the same conversion.
    IHandleEntity* Handle() { return static_cast<IClientUnknown*>(this); }
};

// Sets up a fake physics world, the skewer sound and a log of temp-entity calls around the impact
// world. Tests build bodies with Body, fire with Bolt, and then read masses, constraints, sounds
// and spawned models.
class BoltImpactTest : public ImpactTest {
protected:
    void SetUp() override {
        ImpactTest::SetUp();
        // The state is global, and the lines below point it at members of this fixture. Without
        // the saved copy, later tests would be left with pointers to dead objects.
        m_savedPhysics = ClientPhysics();
        m_world = std::make_unique<host::FakePhysicsObject>(nullptr, 0, Vector(), QAngle(), nullptr, true);
        ClientPhysics().environment = &m_env;
        ClientPhysics().worldObject = m_world.get();
        host::SoundScriptEntry skewer;
        skewer.name = kBoltSkewerSound;
        skewer.waves = {"weapons/crossbow/bolt_skewer.wav"};
        skewer.channel = 2;
        m_engine.soundEmitter.AddScript(skewer);
        // One client counts as single player, so tests that do not set this themselves run with
        // the one-second bolt.
        m_engine.globals.maxClients = 1;
    }
    void TearDown() override {
        // Bodies go before the bones they point to, and the global physics state is restored
        // before the base class tears down.
        ClearBodies();
        m_bones.clear();
        ClientPhysics() = m_savedPhysics;
        ImpactTest::TearDown();
    }

    // A bone object centred in the box; its mass is 1.
    IPhysicsObject* Bone(const Vector& mins, const Vector& maxs) {
        // The vector holds owning pointers, so its growth moves the pointers and not the objects,
        // and the raw pointers handed out stay valid. A box from x = -40 to -30 puts the bone at x
        // = -35.
        m_bones.push_back(
            std::make_unique<host::FakePhysicsObject>(nullptr, 0, (mins + maxs) * 0.5f, QAngle(), nullptr, false));
        return m_bones.back().get();
    }
    // A body in partition list 8 whose box answers the physics bone.
    RagdollBody& Body(int32_t slot, const Vector& mins, const Vector& maxs, int16_t physicsBone,
                      std::vector<IPhysicsObject*> bones) {
        m_bodies.push_back(std::make_unique<RagdollBody>(slot, bones));
        RagdollBody& body = *m_bodies.back();
        // The same bounds go into the trace world and the partition. The trace box carries the
        // physics bone number, while the partition entry makes the body findable in the bolt's
        // list.
        const host::TraceWorld::BoxId box = m_engine.trace.AddEntityBox(body.Handle(), mins, maxs, 1);
        m_engine.trace.SetPhysicsBone(box, physicsBone);
        m_handles.push_back(m_engine.partition.CreateHandle(body.Handle(), kBoltPartitionList, mins, maxs));
        return body;
    }
    // Out of the partition and the trace world first: neither may name a
    // dead entity.
    void ClearBodies() {
        for (SpatialPartitionHandle_t h : m_handles) m_engine.partition.DestroyHandle(h);
        m_handles.clear();
        for (const auto& body : m_bodies) m_engine.trace.RemoveBoxesOf(body->Handle());
        m_bodies.clear();
    }
    // Counts ballsocket constraints only. The environment keeps its constraints for the whole
    // test, so a test that fires several bolts has to compare with an earlier count.
    int32_t Ballsockets() const {
        int32_t n = 0;
        for (int32_t i = 0; i < m_env.ConstraintCount(); ++i) n += m_env.Constraint(i)->isBallsocket ? 1 : 0;
        return n;
    }
    void Bolt(const Vector& origin, const Vector& normal) {
        CEffectData data;
        data.m_vOrigin = origin;
        // The effect's normal carries the direction of flight, not the normal of the surface that
        // was hit.
        data.m_vNormal = normal;
        DispatchEffect("BoltImpact", data);
    }

    host::FakePhysicsEnvironment m_env;
    std::unique_ptr<host::FakePhysicsObject> m_world;
    ClientPhysicsState m_savedPhysics;
    std::vector<std::unique_ptr<host::FakePhysicsObject>> m_bones;
    std::vector<std::unique_ptr<RagdollBody>> m_bodies;
    std::vector<SpatialPartitionHandle_t> m_handles;
    tetest::SpyTempEnts m_tempEnts;
};

// The impact at (0, 10, 0), flying along +x: the ray searched runs back to x = -128.
const Vector kImpact(0.0f, 10.0f, 0.0f);
const Vector kFlight(1.0f, 0.0f, 0.0f);

TEST_F(BoltImpactTest, ABoltIntoTheSkyPinsNothingAndLeavesNoBolt) {
    // The box spans y from 0 to 20 and z from -10 to 10, so the ray at y = 10, z = 0 passes
    // through it. The bone is thus pinnable, and only the sky ahead prevents it.
    IPhysicsObject* bone = Bone(Vector(-40, 0, -10), Vector(-30, 20, 10));
    Body(3, Vector(-40, 0, -10), Vector(-30, 20, 10), 0, {bone});
    const host::TraceWorld::BoxId sky = m_engine.trace.AddWorldBox(Vector(5, -50, -50), Vector(20, 50, 50), 1);
    m_engine.trace.SetSurfaceFlags(sky, kBoltSurfaceFlagSky);
    Bolt(kImpact, kFlight);
    EXPECT_EQ(m_env.ConstraintCount(), 0);
    EXPECT_EQ(bone->GetMass(), 1.0f);
    EXPECT_EQ(m_tempEnts.log.CountOf("SpawnLocalModel"), 0);
    EXPECT_TRUE(m_engine.engineSound.Emitted().empty());
}

TEST_F(BoltImpactTest, OnlyTheFirstRagdollBoneOnTheRayIsPinnedToTheWorldWhereTheRayMetIt) {
    // A wall ahead that is not sky.
    m_engine.trace.AddWorldBox(Vector(5, -50, -50), Vector(20, 50, 50), 1);
    IPhysicsObject* nearBone = Bone(Vector(-40, 0, -10), Vector(-30, 20, 10));
    // Shares the near bone's box but sits at index 0, while the trace reports bone 1. Its
    // unchanged mass shows that the index, not the position, selects the bone.
    IPhysicsObject* otherBone = Bone(Vector(-40, 0, -10), Vector(-30, 20, 10));
    IPhysicsObject* farBone = Bone(Vector(-80, 0, -10), Vector(-70, 20, 10));
    RagdollBody& nearBody = Body(3, Vector(-40, 0, -10), Vector(-30, 20, 10), 1, {otherBone, nearBone});
    Body(4, Vector(-80, 0, -10), Vector(-70, 20, 10), 0, {farBone});

    Bolt(kImpact, kFlight);
    EXPECT_EQ(nearBone->GetMass(), 2.0f) << "doubled";
    EXPECT_EQ(otherBone->GetMass(), 1.0f);
    EXPECT_EQ(farBone->GetMass(), 1.0f);
    ASSERT_EQ(m_env.ConstraintCount(), 1);
    const host::FakeConstraint& pin = *m_env.Constraint(0);
    EXPECT_TRUE(pin.isBallsocket);
    EXPECT_EQ(pin.parent, m_world.get()) << "the world is the reference";
    EXPECT_EQ(pin.child, nearBone);
    EXPECT_EQ(pin.group, nullptr);
    EXPECT_EQ(pin.ballsocket.constraintPosition[0], kImpact) << "the impact, in the world object's frame";
    // The ray enters the bone's box at x = -30; its centre is at x = -35.
    EXPECT_NEAR(pin.ballsocket.constraintPosition[1].x, 5.0f, 1e-3f);
    // The ray runs at y = 10 and the bone's centre is also at y = 10, so the offset in the bone's
    // frame is 0.
    EXPECT_NEAR(pin.ballsocket.constraintPosition[1].y, 0.0f, 1e-3f);
    EXPECT_EQ(pin.ballsocket.constraint.strength, 1.0f);
    EXPECT_EQ(pin.ballsocket.constraint.forceLimit, 0.0f);
    EXPECT_EQ(pin.ballsocket.constraint.torqueLimit, 0.0f);
    EXPECT_EQ(pin.ballsocket.constraint.bodyMassScale[0], 1.0f);
    EXPECT_EQ(pin.ballsocket.constraint.bodyMassScale[1], 1.0f);
    EXPECT_TRUE(pin.ballsocket.constraint.isActive);

    // The skewer is heard from the pinned entity.
    ASSERT_EQ(m_engine.engineSound.Emitted().size(), 1u);
    const host::EmittedSound& sound = m_engine.engineSound.Emitted()[0];
    EXPECT_EQ(sound.sample, "weapons/crossbow/bolt_skewer.wav");
    // The near body was placed in slot 3, so this ties the sound to that body and not to the world
    // or to the far body in slot 4.
    EXPECT_EQ(sound.entityIndex, 3);
    EXPECT_EQ(sound.channel, 2);
    EXPECT_EQ(sound.origin, nearBody.GetWorldPosition());

    // The bolt sticks out of the surface.
    ASSERT_EQ(m_tempEnts.log.CountOf("SpawnLocalModel"), 1);
    const tetest::SpyCall& bolt = *m_tempEnts.log.Last("SpawnLocalModel");
    // The model is set back 8 units against the flight: 0 - 8 * 1 gives x = -8, and y stays at 10.
    EXPECT_EQ(bolt.vectors[0], Vector(-8.0f, 10.0f, 0.0f));
    EXPECT_EQ(bolt.vectors[1], Vector(0.0f, 0.0f, 0.0f)) << "the flight's angles";
    EXPECT_EQ(bolt.vectors[2], Vector()) << "still";
    EXPECT_NE(bolt.entity, nullptr);
    EXPECT_EQ(m_engine.engineClient.modelsLoaded.back(), kBoltModelName);
}

// Each case makes the nearer body unusable in a different way and expects the search to go on to
// the farther body, whose bone has to be pinned instead.
TEST_F(BoltImpactTest, ElementsThatAreNoPinnableBoneAreSkippedForTheNextOnTheRay) {
    struct Case {
        const char* what;
        int16_t physicsBone;  // of the nearer body
        bool ragdoll;         // the nearer body has one, of two bones
    } cases[] = {
        {"no ragdoll", 0, false},
        {"no physics bone", -1, true},
        {"bone past the ragdoll's count", 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Bodies left from the previous case would still lie on the ray and could be pinned first.
        ClearBodies();
        IPhysicsObject* nearBone = Bone(Vector(-40, 0, -10), Vector(-30, 20, 10));
        IPhysicsObject* farBone = Bone(Vector(-80, 0, -10), Vector(-70, 20, 10));
        std::vector<IPhysicsObject*> nearBones;
        // Both entries name the same bone, so a wrong pick of either index would show as a changed
        // mass.
        if (c.ragdoll) nearBones = {nearBone, nearBone};
        Body(3, Vector(-40, 0, -10), Vector(-30, 20, 10), c.physicsBone, nearBones);
        Body(4, Vector(-80, 0, -10), Vector(-70, 20, 10), 0, {farBone});
        const int32_t before = Ballsockets();
        Bolt(kImpact, kFlight);
        EXPECT_EQ(nearBone->GetMass(), 1.0f);
        EXPECT_EQ(farBone->GetMass(), 2.0f);
        EXPECT_EQ(Ballsockets(), before + 1);
    }
}

TEST_F(BoltImpactTest, WithoutAWorldObjectNothingIsPinnedButTheBoltStillLands) {
    IPhysicsObject* bone = Bone(Vector(-40, 0, -10), Vector(-30, 20, 10));
    Body(3, Vector(-40, 0, -10), Vector(-30, 20, 10), 0, {bone});
    // Cleared after the body is built. The fake world object still exists and TearDown restores
    // the saved state, so only this test sees a null world.
    ClientPhysics().worldObject = nullptr;
    Bolt(kImpact, kFlight);
    EXPECT_EQ(m_env.ConstraintCount(), 0);
    // The mass stays at 1, so without a world the doubling is skipped as well as the constraint.
    EXPECT_EQ(bone->GetMass(), 1.0f);
    EXPECT_EQ(m_tempEnts.log.CountOf("SpawnLocalModel"), 1);
}

TEST_F(BoltImpactTest, TheBoltLivesOneSecondUntilClearedInSinglePlayerAndThirtyOtherwise) {
    struct Case {
        int32_t maxClients;
        float life;
        // The values 0 and 1 both count as single player, and 2 is the first that does not, so the
        // table covers both sides of the limit.
        int32_t flags;
    } cases[] = {{1, 1.0f, 0x400000}, {0, 1.0f, 0x400000}, {2, 30.0f, 0}, {32, 30.0f, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.maxClients);
        m_engine.globals.maxClients = c.maxClients;
        // Called directly, without the impact effect, so no trace or ragdoll takes part. Flying
        // along -z from the origin, the set-back of 8 gives z = 0 - 8 * (-1) = 8.
        SpawnBoltModel(Vector(0, 0, 0), Vector(0, 0, -1));
        const tetest::SpyCall* bolt = m_tempEnts.log.Last("SpawnLocalModel");
        ASSERT_NE(bolt, nullptr);
        EXPECT_EQ(bolt->numbers[0], c.life);
        // The log stores numbers as floats. 0x400000 is a power of two and so converts exactly,
        // which makes the equality test sound.
        EXPECT_EQ(bolt->numbers[1], static_cast<float>(c.flags));
        EXPECT_EQ(bolt->vectors[0], Vector(0, 0, 8)) << "set back against the flight";
        EXPECT_NEAR(bolt->vectors[1].x, 90.0f, 1e-3f) << "pitched down along the flight";
    }
}

// ============================================================================
// Sparks
// ============================================================================

class SparkTest : public particletest::ParticleTest {
protected:
    void SetUp() override {
        ParticleTest::SetUp();
        // Kept so that the sparkler test can check that the entity's material handle leads to this
        // very material.
        m_flare = m_engine.materialSystem.AddMaterial("effects/yellowflare");
        m_engine.globals.frametime = 0.05f;
    }
    void TearDown() override {
        ParticleMgr()->RemoveAllEffects();
        ParticleTest::TearDown();
    }
    static std::vector<SimpleParticle*> Sparks(const char* emitter) {
        std::vector<SimpleParticle*> out;
        // The cast is unchecked, so this helper may be used only with emitters whose particles are
        // SimpleParticle objects.
        for (Particle* p : effecttest::ParticlesNamed(emitter)) out.push_back(static_cast<SimpleParticle*>(p));
        return out;
    }
    host::FakeMaterial* m_flare = nullptr;
};

TEST_F(SparkTest, SparkleMakesSixtyFourFadingInSparksThatScaleZeroLeavesStillAndSizeless) {
    struct Case {
        float scale;
        uint8_t size;
        // Speeds run from 4 to 8 times the scale's magnitude: 3 gives 12 to 24, and -2 gives 8 to
        // 16. The size does not take the magnitude, so -2 ends at 0.
        float minSpeed, maxSpeed;
    } cases[] = {{0.0f, 0, 0.0f, 0.0f}, {3.0f, 3, 12.0f, 24.0f}, {-2.0f, 0, 8.0f, 16.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scale);
        // Without this the emitter of the previous case would still be listed, and the count of
        // one below would fail.
        ParticleMgr()->RemoveAllEffects();
        CEffectData data;
        data.m_vOrigin = Vector(1, 2, 3);
        data.m_flScale = c.scale;
        DispatchEffect("Sparkle", data);
        ASSERT_EQ(effecttest::CountEffectsNamed("Sparkle"), 1);
        const std::vector<SimpleParticle*> sparks = Sparks("Sparkle");
        ASSERT_EQ(sparks.size(), 64u);
        for (const SimpleParticle* p : sparks) {
            EXPECT_EQ(p->m_Pos, Vector(1, 2, 3));
            EXPECT_EQ(p->m_uchStartSize, c.size);
            EXPECT_EQ(p->m_uchEndSize, 0);
            EXPECT_EQ(p->m_uchStartAlpha, 0);
            EXPECT_EQ(p->m_uchEndAlpha, 255);
            EXPECT_EQ(p->m_flDieTime, 1.0f);
            EXPECT_EQ(p->m_uchColor[0], 255);
            EXPECT_EQ(p->m_uchColor[2], 255);
            // The distance from the zero vector is the length of the velocity, so a negative
            // scale, which reverses the direction, still gives a positive speed.
            const float speed = p->m_vecVelocity.DistanceFrom(Vector());
            EXPECT_GE(speed, c.minSpeed - 1e-3f);
            EXPECT_LE(speed, c.maxSpeed + 1e-3f);
            EXPECT_GE(p->m_flRoll, 0.0f);
            EXPECT_LE(p->m_flRoll, 6.2831855f);
        }
    }
}

TEST_F(SparkTest, TheSparklerThrowsSparksWhileEmittingAt128ASecond) {
    std::unique_ptr<C_Sparkler> sparkler = std::make_unique<C_Sparkler>();
    sparkler->SetWorldPosition(Vector(0, 0, 50));
    sparkler->m_flScale = 2.0f;
    sparkler->OnDataChanged(DATA_UPDATE_CREATED);
    ASSERT_NE(sparkler->Emitter(), nullptr);
    // One reference means a single holder, so an extra one taken while the emitter was created
    // would show here.
    EXPECT_EQ(sparkler->Emitter()->GetRefCount(), 1);
    EXPECT_STREQ(sparkler->Emitter()->DebugName(), "env_sparkler");
    EXPECT_EQ(ParticleMaterial_Get(sparkler->Material()), m_flare);

    sparkler->RunClientThink();
    EXPECT_TRUE(Sparks("env_sparkler").empty()) << "not emitting";

    sparkler->m_bEmit = 1;
    // The idle think before this one must leave no backlog. This step alone covers 0.05 * 128 =
    // 6.4 intervals, giving sparks at 0 to 6 intervals, or 7; carrying the idle 0.05 s as well
    // would give 13.
    sparkler->RunClientThink();  // 0.05 s: one at once, then one per 1/128 s reached
    const std::vector<SimpleParticle*> sparks = Sparks("env_sparkler");
    EXPECT_EQ(sparks.size(), 7u);
    for (const SimpleParticle* p : sparks) {
        EXPECT_EQ(p->m_Pos, Vector(0, 0, 50));
        EXPECT_EQ(p->m_uchStartSize, 2);
        EXPECT_EQ(p->m_uchStartAlpha, 255);
        EXPECT_EQ(p->m_uchEndAlpha, 255);
        EXPECT_GE(p->m_flDieTime, 0.25f);
        EXPECT_LE(p->m_flDieTime, 0.5f);
    }
    // The leftover carries: 0.05 - 6/128 leaves 0.003125 of the next interval.
    m_engine.globals.frametime = 0.0046f;
    // The next spark needs 1/128 - 0.003125 = 0.0046875 s more. A step of 0.0046 falls just short,
    // and the 0.0002 after it brings the sum to 0.0048, which releases exactly one. The manager is
    // not simulated in between, so no spark dies and the counts add up.
    sparkler->RunClientThink();
    EXPECT_EQ(Sparks("env_sparkler").size(), 7u);
    m_engine.globals.frametime = 0.0002f;
    sparkler->RunClientThink();
    EXPECT_EQ(Sparks("env_sparkler").size(), 8u);
}

}  // namespace
