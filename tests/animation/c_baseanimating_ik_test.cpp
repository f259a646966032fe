// IK targets through the host's trace world: ground targets swept onto the
// IK course's floor, step and ramps, the retries of a sweep that starts in
// solid, feet carried by a pusher, attachment targets snapped to nearby
// entities' attachments, and the filter that lets the sweeps pass through
// NPCs and players.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "animation/c_baseanimating.h"
#include "animation/ikposesolver.h"
#include "entities/collisionproperty.h"
#include "frame/cliententitylist.h"
#include "frame/engineinterfaces.h"
#include "frame/tracefilters.h"
#include "host/ikworld.h"
#include "math/matrix.h"
#include "tests/animation/studiotestenv.h"
#include "tests/host/studiobuilder.h"

namespace {

using namespace studiotest;
using host::IKCourse;

constexpr int32_t kWalkerIndex = 1;
constexpr int32_t kSolidMask = 0x0200400B;

// A solid client entity: an axis-aligned collision box filed in the
// partition, optionally answering as an NPC or a player.
class BlockEntity : public C_BaseEntity {
public:
    enum Kind { kPlain, kNpc, kPlayer };
    explicit BlockEntity(Kind kind = kPlain) : m_kind(kind) {}
    // The filter asks every entity it meets; what it saw of the absolute
    // recomputation switch then is kept.
    bool IsAiCharacter() const override {
        ++asked;
        recomputeWhenAsked = C_BaseEntity::IsAbsRecomputeEnabled();
        return m_kind == kNpc;
    }
    bool IsPlayerEntity() const override { return m_kind == kPlayer; }

    void Enter(int32_t entityIndex, const Vector& origin, const Vector& mins, const Vector& maxs) {
        index = entityIndex;
        ClientEntityList().AddNetworkableEntity(this, entityIndex);
        SetWorldPosition(origin);
        CCollisionProperty& collision = *CollisionProp();
        collision.SetSolidKind(SOLID_KIND_AXIS_BOX);
        collision.SetCollisionBox(mins, maxs);
        collision.CreatePartitionEntry();
        g_pSpatialPartition->Insert(PARTITION_CLIENT_LISTS, collision.GetPartitionHandle());
    }
    IHandleEntity* Handle() { return static_cast<IClientUnknown*>(this); }

    mutable int32_t asked = 0;
    mutable bool recomputeWhenAsked = true;

private:
    Kind m_kind;
};

// An animated entity in the list and the partition (a small box around its
// origin), so attachment searches find it.
class Walker : public C_BaseAnimating {
public:
    void Enter(int32_t entityIndex) {
        index = entityIndex;
        ClientEntityList().AddNetworkableEntity(this, entityIndex);
    }
    void File() {
        CCollisionProperty& collision = *CollisionProp();
        collision.SetSolidKind(SOLID_KIND_AXIS_BOX);
        collision.SetSolidBits(0x4);  // traces pass: only the partition matters
        collision.SetCollisionBox(Vector(-4, -4, 0), Vector(4, 4, 24));
        collision.CreatePartitionEntry();
        g_pSpatialPartition->Insert(PARTITION_CLIENT_LISTS, collision.GetPartitionHandle());
    }
};

class IKTargetsTest : public AnimatingStoreTest {
protected:
    void SetUp() override {
        AnimatingStoreTest::SetUp();
        m_savedTrace = g_pEngineTrace;
        m_savedPartition = g_pSpatialPartition;
        g_pEngineTrace = &engine.trace;
        g_pSpatialPartition = &engine.partition;
        DirtySpatialPartitionEntityList().Init();
        engine.trace.AttachEntityList(&ClientEntityList());
        ASSERT_TRUE(host::AddIKCourse(engine.trace, m_course));

        BuiltModel built = ik::ChainModel();
        m_model = RegisterBytes("chain", std::move(built.bytes));
        ASSERT_GT(m_model, 0);
        // The world entity: its solids are the course's boxes.
        m_world = std::make_unique<BlockEntity>();
        m_world->Enter(0, Vector(), Vector(-1, -1, -1), Vector(1, 1, 1));
        m_world->CollisionProp()->SetSolidKind(0);
    }
    void TearDown() override {
        m_blocks.clear();
        m_walkers.clear();
        m_world.reset();
        DirtySpatialPartitionEntityList().Shutdown();
        DirtySpatialPartitionEntityList().LevelShutdownAfterEntities();
        engine.trace.AttachEntityList(nullptr);
        g_pEngineTrace = m_savedTrace;
        g_pSpatialPartition = m_savedPartition;
        C_BaseEntity::SetAbsRecomputeEnabled(true);
        AnimatingStoreTest::TearDown();
    }

    BlockEntity* Block(int32_t entityIndex, const Vector& origin, const Vector& mins, const Vector& maxs,
                       BlockEntity::Kind kind = BlockEntity::kPlain) {
        m_blocks.push_back(std::make_unique<BlockEntity>(kind));
        m_blocks.back()->Enter(entityIndex, origin, mins, maxs);
        return m_blocks.back().get();
    }
    BlockEntity* Place(int32_t entityIndex, const IKCourse::EntityPlace& place) {
        BlockEntity* e = Block(entityIndex, place.origin, place.mins, place.maxs);
        e->m_MoveType = place.moveType;
        return e;
    }

    // An entity of the two-legged model standing at `at`, its IK context
    // made for this frame with every target empty.
    Walker* MakeWalker(int32_t entityIndex, const Vector& at, const QAngle& angles = QAngle()) {
        m_walkers.push_back(std::make_unique<Walker>());
        Walker* w = m_walkers.back().get();
        w->Enter(entityIndex);
        w->SetWorldPosition(at);
        w->SetWorldRotation(angles);
        w->SetModelObject(engine.modelInfo.GetModel(m_model));
        w->OnNewModel();
        return w;
    }
    CIKPoseSolver& Context(Walker* w) {
        if (!w->m_pIk) w->m_pIk = new CIKPoseSolver();
        w->m_pIk->BeginFrame(w->GetStudioHeader(), w->GetRenderRotation(), w->GetRenderPosition(), 1.0f,
                             ++m_frame, BONE_USED_BY_ANYTHING);
        EXPECT_EQ(w->m_pIk->TargetCount(), studio::ikrule::kMaxTargets);
        return *w->m_pIk;
    }

    // A ground target of slot `slot` at `at` with the rule's height and the
    // given radius, active.
    IKTargetState& GroundTarget(CIKPoseSolver& ik, int32_t slot, const Vector& at,
                                float radius = ik::kFootRadius) {
        IKTargetState& t = ik.Target(slot);
        t.type = studio::ikrule::kGround;
        t.pos = at;
        t.height = ik::kGroundHeight;
        t.radius = radius;
        t.floor = 0.0f;
        t.weight = 1.0f;
        t.closest = at + Vector(0, 0, 10);
        return t;
    }

    const std::vector<host::TraceWorld::TracedRay>& Rays() { return engine.trace.TracedRays(); }
    static Vector From(const RaySweep& ray) { return ray.start + ray.startOffset; }

    IKCourse m_course;
    int32_t m_model = 0;
    int32_t m_frame = 0;
    std::unique_ptr<BlockEntity> m_world;
    std::vector<std::unique_ptr<BlockEntity>> m_blocks;
    std::vector<std::unique_ptr<Walker>> m_walkers;

private:
    IEngineTrace* m_savedTrace = nullptr;
    ISpatialPartition* m_savedPartition = nullptr;
};

// The z axis of a rotation.
Vector UpOf(const Quaternion& q) {
    Matrix3x4 m;
    Quaternion_ToMatrix3x4(q, m);
    return Vector(m[0][2], m[1][2], m[2][2]);
}

void ExpectNear(const Vector& actual, const Vector& expected, float tolerance) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// ---- The model ------------------------------------------------------------------

TEST_F(IKTargetsTest, TwoLeggedModelCarriesItsChainsRulesAndLocks) {
    CStudioHeader hdr(&engine.modelCache);
    hdr.Bind(Bytes(m_model));
    ASSERT_TRUE(hdr.IsValid());
    ASSERT_EQ(hdr.Header().NumIKChains(), 2);
    EXPECT_EQ(hdr.Header().IKChain(ik::kChainRight).Link(1).IdealBendingDirection(), Vector(1, 0, 0));
    EXPECT_EQ(hdr.IKLockCount(), 1);
    ASSERT_EQ(hdr.SequenceCount(), ik::kIKChainSequenceCount);
    EXPECT_EQ(hdr.Sequence(ik::kAnimReach).NumIKLocks(), 1);

    const float pose[2] = {0.5f, 0.5f};
    CIKPoseSolver ik;
    const struct {
        int32_t sequence;
        float cycle;
        int32_t leftType, rightType;  // the one rule each chain holds; 0 none
    } cases[] = {
        // Samples on the left, streams on the right: both readable.
        {ik::kAnimStand, 0.5f, studio::ikrule::kGround, studio::ikrule::kGround},
        // Left lifting (its release ramping in), right planted.
        {ik::kAnimWalk, 0.65f, studio::ikrule::kRelease, studio::ikrule::kGround},
        // Both ramping at the wrap.
        {ik::kAnimWalk, 0.05f, studio::ikrule::kGround, studio::ikrule::kGround},
        // Left planted, right unlatched.
        {ik::kAnimWalk, 0.3f, studio::ikrule::kGround, studio::ikrule::kUnlatch},
        {ik::kAnimReach, 0.5f, studio::ikrule::kAttachmentRule, studio::ikrule::kLock},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.sequence << " at " << c.cycle);
        ik.BeginFrame(&hdr, QAngle(), Vector(), 1.0f, 1, BONE_USED_BY_ANYTHING);
        ik.CollectSequenceRules(hdr.Sequence(c.sequence), c.sequence, c.cycle, pose, 1.0f);
        const CUtlVector<IKActiveRule>& left = ik.ChainRules(ik::kChainLeft);
        const CUtlVector<IKActiveRule>& right = ik.ChainRules(ik::kChainRight);
        ASSERT_EQ(left.Count(), c.leftType ? 1 : 0);
        ASSERT_EQ(right.Count(), c.rightType ? 1 : 0);
        if (c.leftType) {
            EXPECT_EQ(left[0].type, c.leftType);
        }
        if (c.rightType) {
            EXPECT_EQ(right[0].type, c.rightType);
        }
        if (c.leftType == studio::ikrule::kAttachmentRule) {
            EXPECT_STREQ(left[0].attachment, "grip");
        }
    }
}

// ---- The filter ---------------------------------------------------------------

TEST_F(IKTargetsTest, FilterPassesThroughNPCsPlayersAndItsOwnEntity) {
    BlockEntity* crate = Place(3, IKCourse::Crate());
    BlockEntity* npc =
        Block(4, Vector(0, -160, 0), Vector(-16, -16, 0), Vector(16, 16, 16), BlockEntity::kNpc);
    BlockEntity* player =
        Block(5, Vector(-80, -160, 0), Vector(-16, -16, 0), Vector(16, 16, 16), BlockEntity::kPlayer);
    Walker* self = MakeWalker(kWalkerIndex, Vector());

    CTraceFilterSkipNPCsAndPlayers filter(static_cast<IClientUnknown*>(self), 0);
    EXPECT_STREQ(filter.GetFilterClassName(), "CTraceFilterSimple");
    const struct {
        const char* name;
        IHandleEntity* entity;
        bool hit;
    } cases[] = {
        {"a crate", crate->Handle(), true},
        {"an NPC", npc->Handle(), false},
        {"a player", player->Handle(), false},
        {"the entity itself", static_cast<IClientUnknown*>(self), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(filter.ShouldHitEntity(c.entity, kSolidMask), c.hit);
    }
    // The simple filter's rules still come first: without the monster bit a
    // crate is not solid to the trace.
    EXPECT_FALSE(filter.ShouldHitEntity(crate->Handle(), 0x1));
}

// ---- Ground targets ---------------------------------------------------------------

// Sweeps down onto the course. Expected positions are where the swept box's
// lowest edge meets the surface, plus the world's stop-short distance along
// the surface normal; `up` is the target's rotation's z axis afterwards.
struct GroundCase {
    const char* name;
    Vector walker;  // origin, on the surface there
    Vector target;  // the target's current position
    Vector pos;     // expected
    Vector up;      // expected (world hits)
    bool world;     // else the render angles' rotation
    bool dropped;
};

constexpr float kStop = host::TraceWorld::kStopShort;
const float kRoot2 = std::sqrt(0.5f);
const float kRoot3 = std::sqrt(3.0f);

TEST_F(IKTargetsTest, GroundTargetsLandOnTheCourseTable) {
    Place(3, IKCourse::Crate());
    Block(4, Vector(0, -160, 0), Vector(-16, -16, 0), Vector(16, 16, 16), BlockEntity::kNpc);
    Block(5, Vector(-80, -160, 0), Vector(-16, -16, 0), Vector(16, 16, 16), BlockEntity::kPlayer);
    const float r = ik::kFootRadius;
    const float steepAt = IKCourse::SteepHeightAt(244.0f + r);
    const GroundCase cases[] = {
        {"the floor", Vector(0, 0, 0), Vector(3, 5, 0), Vector(3, 5, kStop), Vector(0, 0, 1), true, false},
        {"the step", Vector(-90, 0, 0), Vector(-100, 0, 0), Vector(-100, 0, IKCourse::kStepRise + kStop),
         Vector(0, 0, 1), true, false},
        // The box's uphill edge meets the ramp first.
        {"the 45-degree ramp", Vector(96, 0, 32), Vector(100, 0, 32),
         Vector(100, 0, IKCourse::RampHeightAt(100 + r) + kStop / kRoot2), Vector(-kRoot2, 0, kRoot2), true,
         false},
        // Normal z 0.5 is stood on as if it were 0.707 steep.
        {"the 60-degree ramp", Vector(240, 0, IKCourse::SteepHeightAt(240)), Vector(244, 0, 0),
         Vector(244, 0, steepAt + kStop / 0.5f), Vector(-kRoot2, 0, 0.707f), true, false},
        {"a crate", Vector(0, 140, 0), Vector(0, 160, 0), Vector(0, 160, 16 + kStop), Vector(), false, false},
        {"through an NPC", Vector(0, -140, 0), Vector(0, -160, 0), Vector(0, -160, kStop), Vector(0, 0, 1),
         true, false},
        {"through a player", Vector(-80, -140, 0), Vector(-80, -160, 0), Vector(-80, -160, kStop),
         Vector(0, 0, 1), true, false},
        {"off the floor's edge", Vector(700, 0, 0), Vector(704, 0, 0), Vector(), Vector(), false, true},
    };
    Walker* w = MakeWalker(kWalkerIndex, Vector());
    for (const GroundCase& c : cases) {
        SCOPED_TRACE(c.name);
        w->SetWorldPosition(c.walker);
        w->SetWorldRotation(QAngle(0, 30, 0));
        CIKPoseSolver& ik = Context(w);
        IKTargetState& t = GroundTarget(ik, ik::kSlotFootL, c.target);
        w->PlaceIKTargets(1.0f);
        if (c.dropped) {
            EXPECT_FALSE(t.HasWeight());
            continue;
        }
        ASSERT_TRUE(t.HasWeight());
        ExpectNear(t.pos, c.pos, 1e-3f);
        if (c.world) {
            ExpectNear(UpOf(t.q), c.up, 1e-3f);
        } else {
            Quaternion facing;
            Quaternion_FromQAngle(QAngle(0, 30, 0), facing);
            for (int k = 0; k < 4; ++k) EXPECT_NEAR(t.q[k], facing[k], 1e-5f);
        }
        EXPECT_EQ(t.ownerIndex, -1);
    }
}

TEST_F(IKTargetsTest, GroundSweepIsABoxFromHeightAboveToHeightBelowTheFloorLiftedBase) {
    Walker* w = MakeWalker(kWalkerIndex, Vector(10, 20, 0));
    CIKPoseSolver& ik = Context(w);
    // The position's height is dropped; the rule's floor lifts the base.
    IKTargetState& foot = GroundTarget(ik, ik::kSlotFootL, Vector(14, 22, 50), 0.3f);
    foot.floor = 4.0f;
    // An inactive target is not traced.
    IKTargetState& idle = GroundTarget(ik, ik::kSlotFootR, Vector(0, 0, 0));
    idle.weight = 0.0f;
    engine.trace.Forget();
    w->PlaceIKTargets(1.0f);

    ASSERT_EQ(Rays().size(), 1u);
    const RaySweep& ray = Rays()[0].ray;
    EXPECT_EQ(Rays()[0].mask, static_cast<uint32_t>(kSolidMask));
    // A radius of 0.3 sweeps a box of radius 1, two high.
    ExpectNear(ray.extents, Vector(1, 1, 1), 0.0f);
    ExpectNear(ray.startOffset, Vector(0, 0, -1), 0.0f);
    ExpectNear(From(ray), Vector(14, 22, 4 + ik::kGroundHeight), 1e-5f);
    ExpectNear(ray.delta, Vector(0, 0, -2 * ik::kGroundHeight), 1e-5f);
}

TEST_F(IKTargetsTest, SweepStartingInSolidRetriesFromTheClosestPointsSideWithAThinBox) {
    Walker* w = MakeWalker(kWalkerIndex, Vector(300, 0, 0), QAngle(0, 90, 0));
    CIKPoseSolver& ik = Context(w);
    // Under the shelf: the first sweep starts inside it.
    const float underX = (IKCourse::kShelfNearX + IKCourse::kShelfFarX) * 0.5f;
    IKTargetState& t = GroundTarget(ik, ik::kSlotFootL, Vector(underX, 0, 0));
    t.closest = Vector(underX - 10, 0, 0);  // the leg reaches in from -x
    engine.trace.Forget();
    w->PlaceIKTargets(1.0f);

    ASSERT_EQ(Rays().size(), 3u);
    // In from the side along the floor, a box only 1 high, with the fixed
    // solid mask...
    const RaySweep& in = Rays()[1].ray;
    EXPECT_EQ(Rays()[1].mask, 0x0200400Bu);
    ExpectNear(in.extents, Vector(ik::kFootRadius, ik::kFootRadius, 0.5f), 0.0f);
    ExpectNear(From(in), Vector(underX - ik::kGroundHeight, 0, 0), 1e-4f);
    ExpectNear(From(in) + in.delta, Vector(underX, 0, 0), 1e-4f);
    // ...then down from where it stopped.
    const RaySweep& down = Rays()[2].ray;
    ExpectNear(From(down), Vector(underX, 0, 0), 1e-4f);
    ExpectNear(down.delta, Vector(0, 0, -ik::kGroundHeight), 1e-4f);
    ExpectNear(down.extents, Vector(ik::kFootRadius, ik::kFootRadius, 0.5f), 0.0f);

    // The foot stands on the floor under the shelf.
    ASSERT_TRUE(t.HasWeight());
    ExpectNear(t.pos, Vector(underX, 0, 0), 1e-4f);
    ExpectNear(UpOf(t.q), Vector(0, 0, 1), 1e-5f);
}

TEST_F(IKTargetsTest, RetryStartingInSolidWaitsAtItsStartInTheWorldAndLetsGoInAnEntity) {
    Place(3, IKCourse::Crate());
    const float underX = (IKCourse::kShelfNearX + IKCourse::kShelfFarX) * 0.5f;
    {
        SCOPED_TRACE("inside the world's shelf");
        Walker* w = MakeWalker(kWalkerIndex, Vector(300, 0, 0), QAngle(0, 90, 0));
        CIKPoseSolver& ik = Context(w);
        IKTargetState& t = GroundTarget(ik, ik::kSlotFootL, Vector(underX, 0, 0));
        t.closest = Vector(underX, 0, 30);  // straight above: the retry starts in the shelf too
        engine.trace.Forget();
        w->PlaceIKTargets(1.0f);
        ASSERT_EQ(Rays().size(), 2u);
        ASSERT_TRUE(t.HasWeight());
        ExpectNear(t.pos, Vector(underX, 0, ik::kGroundHeight), 1e-4f);
        Quaternion facing;
        Quaternion_FromQAngle(QAngle(0, 90, 0), facing);
        for (int k = 0; k < 4; ++k) EXPECT_NEAR(t.q[k], facing[k], 1e-5f);
    }
    {
        SCOPED_TRACE("inside the crate");
        Walker* w = MakeWalker(6, Vector(0, 140, 0));
        CIKPoseSolver& ik = Context(w);
        IKTargetState& t = GroundTarget(ik, ik::kSlotFootL, Vector(0, 160, 0));
        t.height = 8.0f;  // starts 8 up, inside the crate's 16
        t.closest = Vector(0, 160, 20);
        w->PlaceIKTargets(1.0f);
        EXPECT_FALSE(t.HasWeight());
    }
}

TEST_F(IKTargetsTest, FootOnAPusherFollowsItNextFrame) {
    const IKCourse::EntityPlace place = IKCourse::Platform();
    BlockEntity* platform = Place(2, place);
    const float top = place.maxs.z;
    Walker* w = MakeWalker(kWalkerIndex, place.origin + Vector(0, -10, top));
    CIKPoseSolver& ik = Context(w);
    IKTargetState& t = GroundTarget(ik, ik::kSlotFootL, place.origin + Vector(0, -5, top));
    w->PlaceIKTargets(1.0f);

    // Bound to the platform as it stands, placed on its top as an entity.
    ASSERT_EQ(t.ownerIndex, 2);
    ExpectNear(t.ownerOrigin, place.origin, 0.0f);
    const Vector planted = place.origin + Vector(0, -5, top + kStop);
    ExpectNear(t.pos, planted, 1e-4f);

    // Latched there; the platform moves 16 along x and turns 90 degrees.
    t.latchedPos = t.pos;
    t.latchedQ = t.q;
    platform->SetWorldPosition(place.origin + Vector(16, 0, 0));
    platform->SetWorldRotation(QAngle(0, 90, 0));
    w->RefreshIKTargetOwners(2.0f);
    // (0, -5) from the platform's centre turns to (5, 0).
    ExpectNear(t.latchedPos, place.origin + Vector(16 + 5, 0, top + kStop), 1e-3f);

    // Nothing moves again without the platform moving: the bound transform
    // is the one placement stores.
    w->PlaceIKTargets(2.0f);
    const Vector carried = t.latchedPos;
    w->RefreshIKTargetOwners(3.0f);
    ExpectNear(t.latchedPos, carried, 1e-4f);

    // A sweep that meets the floor instead unbinds it.
    t.pos = Vector(0, 0, 0);
    w->PlaceIKTargets(3.0f);
    EXPECT_EQ(t.ownerIndex, -1);
}

// The same through bone setup: a planted foot's bone follows the platform
// it stands on from one frame to the next, and stays put while the
// platform does.
TEST_F(IKTargetsTest, PlantedFootBoneRidesThePusherThroughBoneSetup) {
    const IKCourse::EntityPlace place = IKCourse::Platform();
    const float top = place.maxs.z;
    const struct {
        const char* name;
        Vector move;
    } cases[] = {{"the platform stays", Vector()}, {"the platform moves", Vector(3, -1, 0)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_blocks.clear();
        m_walkers.clear();
        BlockEntity* platform = Place(2, place);
        Walker* w = MakeWalker(kWalkerIndex, place.origin + Vector(0, 0, top));
        w->ChangeSequence(ik::kAnimStand);

        auto footAt = [&](int32_t frame) {
            engine.globals.framecount = frame;
            C_BaseAnimating::BumpBoneSetupCounter();
            Matrix3x4 bones[MAXSTUDIOBONES];
            EXPECT_TRUE(w->SetupBones(bones, MAXSTUDIOBONES, BONE_USED_BY_ANYTHING, 1.0f));
            return Vector(bones[ik::kFootL][0][3], bones[ik::kFootL][1][3], bones[ik::kFootL][2][3]);
        };
        const Vector planted = footAt(1);
        ASSERT_NE(w->m_pIk, nullptr);
        EXPECT_EQ(w->m_pIk->Target(ik::kSlotFootL).ownerIndex, 2);
        ExpectNear(planted, place.origin + Vector(0, 5, top), 0.1f);

        platform->SetWorldPosition(place.origin + c.move);
        ExpectNear(footAt(2), planted + c.move, 0.02f);
    }
}

TEST_F(IKTargetsTest, OwnerThatIsGoneOrOutOfRangeLeavesTheLatch) {
    Walker* w = MakeWalker(kWalkerIndex, Vector());
    CIKPoseSolver& ik = Context(w);
    IKTargetState& t = GroundTarget(ik, ik::kSlotFootL, Vector(3, 0, 0));
    t.latchedPos = Vector(1, 2, 3);
    t.ownerOrigin = Vector(50, 0, 0);
    for (int32_t owner : {9, -7, 4096, 1 << 30}) {
        SCOPED_TRACE(owner);
        t.ownerIndex = owner;
        w->RefreshIKTargetOwners(1.0f);
        ExpectNear(t.latchedPos, Vector(1, 2, 3), 0.0f);
    }
}

TEST_F(IKTargetsTest, PlacementLiftsThePartitionsSuppressionAndStopsTransformRecomputation) {
    BlockEntity* crate = Place(3, IKCourse::Crate());
    Walker* w = MakeWalker(kWalkerIndex, Vector(0, 140, 0));
    CIKPoseSolver& ik = Context(w);
    GroundTarget(ik, ik::kSlotFootL, Vector(0, 160, 0));
    std::vector<std::string> log;
    engine.partition.SuppressLists(PARTITION_CLIENT_LISTS, true);
    engine.partition.AttachLog(&log);
    w->PlaceIKTargets(1.0f);
    engine.partition.AttachLog(nullptr);

    EXPECT_EQ(log, (std::vector<std::string>{"Unsuppress 172", "Suppress 172"}));
    EXPECT_EQ(engine.partition.Suppressed(), PARTITION_CLIENT_LISTS);
    ASSERT_GT(crate->asked, 0);
    EXPECT_FALSE(crate->recomputeWhenAsked);
    EXPECT_TRUE(C_BaseEntity::IsAbsRecomputeEnabled());
    engine.partition.SuppressLists(PARTITION_CLIENT_LISTS, false);
}

// ---- Attachment targets ----------------------------------------------------------

TEST_F(IKTargetsTest, AttachmentTargetTakesTheNearestGripOfAnotherAnimatedEntity) {
    const Vector here(0, -300, 0);
    Walker* w = MakeWalker(kWalkerIndex, here);
    w->File();
    // Grips sit 10 along x and 16 up from each entity's origin: the walker's
    // own at distance 10 (never taken), then 20 and 30 away.
    Walker* nearer = MakeWalker(6, here + Vector(-30, 0, 0));
    nearer->File();
    Walker* farther = MakeWalker(7, here + Vector(20, 0, 0));
    farther->File();
    // Closer still, but no animated entity.
    Block(8, here + Vector(0, 4, 0), Vector(-2, -2, 0), Vector(2, 2, 2));

    CIKPoseSolver& ik = Context(w);
    IKTargetState& t = ik.Target(ik::kSlotGrip);
    t.type = studio::ikrule::kAttachmentRule;
    t.attachment = ik::kGripAttachment;
    t.pos = here + Vector(0, 0, 16);
    t.radius = ik::kGripRadius;
    t.weight = 1.0f;
    w->PlaceIKTargets(1.0f);
    ASSERT_TRUE(t.HasWeight());
    ExpectNear(t.pos, here + Vector(-20, 0, 16), 1e-4f);

    // A radius short of every grip lets go; so does a name no model has.
    t.pos = here + Vector(0, 0, 16);
    t.radius = 5.0f;
    w->PlaceIKTargets(1.0f);
    EXPECT_FALSE(t.HasWeight());
    t.weight = 1.0f;
    t.radius = ik::kGripRadius;
    t.attachment = "handle";
    w->PlaceIKTargets(1.0f);
    EXPECT_FALSE(t.HasWeight());
    t.weight = 1.0f;
    t.attachment = nullptr;
    w->PlaceIKTargets(1.0f);
    EXPECT_FALSE(t.HasWeight());
}

TEST_F(IKTargetsTest, AttachmentSearchLooksAtNoMoreThan128Entities) {
    const Vector here(0, 300, 0);
    const struct {
        int32_t others;  // entities filed before the grip's
        bool found;
    } cases[] = {{100, true}, {127, true}, {128, false}, {140, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.others);
        m_blocks.clear();
        m_walkers.clear();
        Walker* w = MakeWalker(kWalkerIndex, here);
        for (int32_t i = 0; i < c.others; ++i)
            Block(100 + i, here + Vector(static_cast<float>(i % 10), static_cast<float>(i / 10), 0),
                  Vector(-1, -1, 0), Vector(1, 1, 1));
        Walker* holder = MakeWalker(2, here + Vector(-30, 0, 0));
        holder->File();

        CIKPoseSolver& ik = Context(w);
        IKTargetState& t = ik.Target(ik::kSlotGrip);
        t.type = studio::ikrule::kAttachmentRule;
        t.attachment = ik::kGripAttachment;
        t.pos = here + Vector(0, 0, 16);
        t.radius = ik::kGripRadius;
        t.weight = 1.0f;
        w->PlaceIKTargets(1.0f);
        EXPECT_EQ(t.HasWeight(), c.found);
    }
}

}  // namespace
