// The standard trace filters over real entities, and through the host's
// trace service.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/enginerender.h"
#include "entities/c_baseentity.h"
#include "frame/cliententitylist.h"
#include "frame/engineinterfaces.h"
#include "frame/gamerules.h"
#include "frame/tracefilters.h"
#include "host/fakeengine.h"
#include "host/traceworld.h"

namespace {

// Trace filters are tried here on real C_BaseEntity objects held in the client entity list.
// FilterEntity lets a test dictate an entity's collision answer and see what it was asked, while
// PickyRules supplies a game-rules veto. The fixture points the global engine interfaces at its
// own fake engine before entities are made and destroys the entities before it clears those
// pointers. The first tests call the filters directly; the last two send traces through the host's
// trace service, which has to be attached to the entity list first.
class FilterEntity : public C_BaseEntity {
public:
    explicit FilterEntity(int32_t entityIndex) {
        index = entityIndex;
        ClientEntityList().AddNetworkableEntity(this, entityIndex);
    }
    bool AcceptsCollision(int32_t group, int32_t mask) override {
        // The question is recorded before the answer is given, so a refusal can be inspected too.
        lastGroupAsked = group;
        lastMaskAsked = mask;
        return accepts;
    }
    // Naming the step through IClientUnknown fixes the path to the handle interface, so filters
    // and trace results can be compared by pointer.
    IHandleEntity* Handle() { return static_cast<IClientUnknown*>(this); }

    bool accepts = true;
    // A group that no test uses, so it shows that the entity has not been asked yet.
    int32_t lastGroupAsked = -99;
    int32_t lastMaskAsked = 0;
};

// Collision groups 5 and 6 never meet; every other pair does.
class PickyRules : public C_MultiplayRules {
public:
    // Tests both orders, because the filter's group and the entity's group may come in either
    // place.
    bool GroupsCollide(int32_t a, int32_t b) override { return !((a == 5 && b == 6) || (a == 6 && b == 5)); }
};

class TraceFilterTest : public ::testing::Test {
protected:
    void SetUp() override {
        // These pointers have to be set before Make is first called, since entities reach the
        // engine through them.
        g_pModelInfo = &m_engine.modelInfo;
        g_pSpatialPartition = &m_engine.partition;
        g_pEngineTrace = &m_engine.trace;
        m_brush = m_engine.modelInfo.AddBrushSubmodel(Vector(-4, -4, -4), Vector(4, 4, 4));
        m_studio = m_engine.modelInfo.AddStudio("models/crate.mdl", Vector(-4, -4, -4), Vector(4, 4, 4));
    }
    void TearDown() override {
        // Entities go first, while the interfaces they may use on the way out are still set. Left
        // to the member's own destructor, they would die after the pointers had been cleared.
        m_entities.clear();
        g_pModelInfo = nullptr;
        g_pSpatialPartition = nullptr;
        g_pEngineTrace = nullptr;
    }
    FilterEntity& Make(int32_t index) {
        // Each entity has its own allocation, so the references handed out stay valid when the
        // vector grows.
        m_entities.push_back(std::make_unique<FilterEntity>(index));
        return *m_entities.back();
    }
    // A solid brush: hit by every standard mask.
    FilterEntity& MakeBrush(int32_t index, const Vector& origin = Vector()) {
        FilterEntity& e = Make(index);
        // Brush model and brush solid kind together pass the standard rules even with an empty
        // mask. The box reaches 4 units each way, which the distances in the line tests build on.
        e.SetModelIndex(m_brush);
        e.CollisionProp()->SetSolidKind(SOLID_KIND_BRUSH);
        e.CollisionProp()->SetCollisionBox(Vector(-4, -4, -4), Vector(4, 4, 4));
        e.SetWorldPosition(origin);
        return e;
    }

    host::FakeEngine m_engine;
    int32_t m_brush = 0;
    int32_t m_studio = 0;
    std::vector<std::unique_ptr<FilterEntity>> m_entities;
};

TEST_F(TraceFilterTest, StandardRules) {
    struct Case {
        const char* what;
        bool studio;
        uint8_t solid;
        uint8_t renderMode;
        uint8_t moveType;
        int32_t mask;
        bool hits;
    };
    // Most refusals with mask 0 are followed by the same entity with the one bit that lifts them:
    // the boxed brush misses with 0 and is hit with 0x2000000. The last row shows that move type 6
    // does not share the rule for 7.
    const Case cases[] = {
        {"solid brush", false, SOLID_KIND_BRUSH, 0, 0, 0, true},
        {"physics brush", false, SOLID_KIND_PHYSICS, 0, 0, 0, true},
        {"boxed brush", false, SOLID_KIND_AXIS_BOX, 0, 0, 0, false},
        {"boxed brush, monster bit", false, SOLID_KIND_AXIS_BOX, 0, 0, 0x2000000, true},
        {"studio model", true, SOLID_KIND_PHYSICS, 0, 0, 0, false},
        {"studio model, monster bit", true, SOLID_KIND_PHYSICS, 0, 0, 0x2000000, true},
        {"translucent", false, SOLID_KIND_BRUSH, 2, 0, 0, false},
        {"translucent, window bit", false, SOLID_KIND_BRUSH, 2, 0, 0x2, true},
        {"move type 7", false, SOLID_KIND_BRUSH, 0, 7, 0, false},
        {"move type 7, ladder bit", false, SOLID_KIND_BRUSH, 0, 7, 0x4000, true},
        {"move type 6", false, SOLID_KIND_BRUSH, 0, 6, 0, true},
    };
    // Every case gets a new entity at its own index, 10 to 20 for the eleven rows, because they
    // all stay in the list until TearDown.
    int32_t index = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FilterEntity& e = Make(index++);
        e.SetModelIndex(c.studio ? m_studio : m_brush);
        e.CollisionProp()->SetSolidKind(c.solid);
        e.m_nRenderMode = c.renderMode;
        e.m_MoveType = c.moveType;
        EXPECT_EQ(Trace_ShouldHitStandard(e.Handle(), c.mask), c.hits);
    }
    // A null entity counts as a hit.
    EXPECT_TRUE(Trace_ShouldHitStandard(nullptr, 0));
}

TEST_F(TraceFilterTest, OwnerAndOwnedPassEachOther) {
    FilterEntity& owner = MakeBrush(3);
    FilterEntity& owned = MakeBrush(4);
    FilterEntity& other = MakeBrush(5);
    owned.SetOwningEntity(&owner);

    // Ownership is set in one direction only, yet both orders must be refused, and an entity is
    // refused against itself.
    EXPECT_FALSE(Trace_PassesEntityFilter(owned.Handle(), owner.Handle()));
    EXPECT_FALSE(Trace_PassesEntityFilter(owner.Handle(), owned.Handle()));
    EXPECT_FALSE(Trace_PassesEntityFilter(other.Handle(), other.Handle()));
    EXPECT_TRUE(Trace_PassesEntityFilter(other.Handle(), owner.Handle()));
    // Without a pass entity there is nothing to compare with, so the candidate goes through.
    EXPECT_TRUE(Trace_PassesEntityFilter(owned.Handle(), nullptr));

    CTraceFilterSimple passOwner(owner.Handle(), 0);
    CTraceFilterSimple passOwned(owned.Handle(), 0);
    EXPECT_FALSE(passOwner.ShouldHitEntity(owned.Handle(), 0));
    EXPECT_FALSE(passOwned.ShouldHitEntity(owner.Handle(), 0));
    EXPECT_TRUE(passOwner.ShouldHitEntity(other.Handle(), 0));
    EXPECT_EQ(passOwner.GetTraceType(), TRACE_EVERYTHING);
    EXPECT_STREQ(passOwner.GetFilterClassName(), "CTraceFilterSimple");

    CTraceFilterSkipTwoEntities skipBoth(owner.Handle(), other.Handle(), 0);
    EXPECT_FALSE(skipBoth.ShouldHitEntity(other.Handle(), 0));
    // The owned entity is neither of the two given, but it is skipped because it belongs to the
    // first.
    EXPECT_FALSE(skipBoth.ShouldHitEntity(owned.Handle(), 0));
    EXPECT_STREQ(skipBoth.GetFilterClassName(), "CTraceFilterSkipTwoEntities");
    // Taking the first entity away also removes the ownership link, so the owned entity is hit
    // again.
    skipBoth.SetPassEntity(nullptr);
    EXPECT_TRUE(skipBoth.ShouldHitEntity(owned.Handle(), 0));
}

TEST_F(TraceFilterTest, SimpleFilterAsksTheEntityAndTheRules) {
    FilterEntity& e = MakeBrush(3);
    // Groups 5 and 6 are the pair that PickyRules forbids, but no rules exist yet, so the first
    // checks still hit.
    e.m_CollisionGroup = 6;
    CTraceFilterSimple filter(nullptr, 5);

    // Without rules only the entity is asked.
    EXPECT_TRUE(filter.ShouldHitEntity(e.Handle(), 0x1));
    // The entity is asked about the filter's group, 5, and not about its own, 6.
    EXPECT_EQ(e.lastGroupAsked, 5);
    EXPECT_EQ(e.lastMaskAsked, 0x1);
    e.accepts = false;
    EXPECT_FALSE(filter.ShouldHitEntity(e.Handle(), 0x1));
    // Accepting again, so that the next refusal can come only from the rules.
    e.accepts = true;

    // Constructing the rules is enough to put them in force; nothing else connects them to the
    // filter.
    PickyRules rules;
    EXPECT_FALSE(filter.ShouldHitEntity(e.Handle(), 0x1));
    // The pair becomes 0 and 6, which the rules allow, while the entity is unchanged.
    filter.SetCollisionGroup(0);
    EXPECT_TRUE(filter.ShouldHitEntity(e.Handle(), 0x1));
}

TEST_F(TraceFilterTest, LineSkippingOneEntityHitsTheBoxBehind) {
    // The trace service finds its candidates in the list attached here, and the test detaches it
    // again at the end.
    m_engine.trace.AttachEntityList(&ClientEntityList());
    // Along x the first box spans 16 to 24 and the second 56 to 64, so an unfiltered line stops at
    // the first.
    FilterEntity& shooter = MakeBrush(3, Vector(20, 0, 0));
    FilterEntity& behind = MakeBrush(4, Vector(60, 0, 0));

    RaySweep ray;
    ray.Init(Vector(0, 0, 0), Vector(100, 0, 0));
    TraceResult trace;
    CTraceFilterSimple nothingSkipped(nullptr, 0);
    g_pEngineTrace->TraceRay(ray, 0x1, &nothingSkipped, &trace);
    EXPECT_EQ(trace.entity, shooter.Handle());

    CTraceFilterSkipTwoEntities skipShooter(shooter.Handle(), nullptr, 0);
    g_pEngineTrace->TraceRay(ray, 0x1, &skipShooter, &trace);
    EXPECT_EQ(trace.entity, behind.Handle());
    // The near face of the second box lies at 60 - 4 = 56 on a line of 100 units, giving 0.56. A
    // plain line has no stop-short distance taken off.
    EXPECT_FLOAT_EQ(trace.fraction, 0.56f);

    // The second entity of the pair is skipped as well.
    CTraceFilterSkipTwoEntities skipSecond(nullptr, shooter.Handle(), 0);
    g_pEngineTrace->TraceRay(ray, 0x1, &skipSecond, &trace);
    EXPECT_EQ(trace.entity, behind.Handle());
    m_engine.trace.AttachEntityList(nullptr);
}

TEST_F(TraceFilterTest, AgainstEntityClipsOnlyWhenTheEntityAccepts) {
    m_engine.trace.AttachEntityList(&ClientEntityList());
    FilterEntity& e = MakeBrush(3, Vector(50, 0, 0));
    TraceResult trace;
    // Stale values, so that the checks below show the result being reset even when no trace is
    // made.
    trace.fraction = 0.25f;
    trace.contents = 7;

    e.accepts = false;
    const int32_t before = m_engine.trace.Traces();
    Trace_AgainstEntity(Vector(0, 0, 0), Vector(100, 0, 0), Vector(-2, -2, -2), Vector(2, 2, 2), &e, 4,
                        &trace);
    // A refusal ends the call before the trace service is used, so its counter must not move.
    EXPECT_EQ(m_engine.trace.Traces(), before);
    EXPECT_EQ(trace.fraction, 1.0f);
    EXPECT_EQ(trace.contents, 0);
    EXPECT_EQ(e.lastGroupAsked, 4);
    // -1 sets all bits: the entity is asked about its group against a full mask.
    EXPECT_EQ(e.lastMaskAsked, -1);

    Trace_AgainstEntity(Vector(0, 0, 0), Vector(100, 0, 0), Vector(-2, -2, -2), Vector(2, 2, 2), nullptr, 4,
                        &trace);
    // A null entity is accepted and gives a clean miss.
    EXPECT_EQ(trace.fraction, 1.0f);

    e.accepts = true;
    Trace_AgainstEntity(Vector(0, 0, 0), Vector(100, 0, 0), Vector(-2, -2, -2), Vector(2, 2, 2), &e, 4,
                        &trace);
    EXPECT_EQ(m_engine.trace.Traces(), before + 1);
    EXPECT_EQ(trace.startpos, Vector(0, 0, 0));
    // The box's leading face (x + 2) meets the entity's face at 46; a swept
    // box stops the host's stop-short distance before it.
    constexpr float kShort = host::TraceWorld::kStopShort;
    EXPECT_EQ(trace.entity, e.Handle());
    // The box's centre can travel to 46 - 2 = 44 of the 100 units, less the stop-short distance.
    EXPECT_NEAR(trace.fraction, (44.0f - kShort) / 100.0f, 1e-5f);
    EXPECT_NEAR(trace.endpos.x, 44.0f - kShort, 1e-4f);

    // An off-centre box starts where the caller traced from, not at its centre.
    Trace_AgainstEntity(Vector(0, 0, 0), Vector(100, 0, 0), Vector(0, -2, -2), Vector(4, 2, 2), &e, 4,
                        &trace);
    EXPECT_EQ(trace.entity, e.Handle());
    // This box reaches from 0 to 4 ahead of its origin, so the origin stops at 46 - 4 = 42.
    // Measured from the box's centre it would have been 44.
    EXPECT_NEAR(trace.fraction, (42.0f - kShort) / 100.0f, 1e-5f);
    EXPECT_NEAR(trace.endpos.x, 42.0f - kShort, 1e-4f);

    // A line that passes beside it misses.
    Trace_AgainstEntity(Vector(0, 20, 0), Vector(100, 20, 0), Vector(), Vector(), &e, 4, &trace);
    EXPECT_EQ(trace.fraction, 1.0f);
    m_engine.trace.AttachEntityList(nullptr);
}

}  // namespace
