// The small temp entities: what each received event hands to the effects
// interface or the local temp entities, the sparks' records and their
// replay, the funnel's particles, the fizz without an entity, the impact
// that draws nothing, and server counts that only the pool may stop.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <functional>
#include <string>
#include <vector>

#include "effects/c_localtempentity.h"
#include "effects/c_te_smallevents.h"
#include "effects/recipientfilter.h"
#include "effects/simpleemitter.h"
#include "effects/tefunctions.h"
#include "host/toolreplay.h"
#include "support/effectparticles.h"
#include "tests/effects/tefixture.h"
#include "tests/effects/tespies.h"
#include "tests/support/testsupport.h"

namespace {

using host::ServerProp;
using host::ServerPropList;

// Adds one call log for the effects interface and one for the local temp entities. A log keeps
// growing through a test, so a test that fires several events and reads counts or positions has to
// clear it between them.
class SmallEventTest : public tetest::TempEntityWorld {
protected:
    tetest::SpyEffects m_effects;
    tetest::SpyTempEnts m_tempEnts;
};

TEST_F(SmallEventTest, EachEventHandsItsFieldsToItsService) {
    struct Case {
        const char* serverClass;
        const char* className;
        ServerPropList props;
        const tetest::SpyLog* log;
        const char* call;
        std::vector<Vector> vectors;
        std::vector<float> numbers;
    };
    // The props below spell out the same numbers, so the received vectors can be compared exactly
    // with a and b.
    const Vector a(1, 2, 3), b(4, 5, 6);
    const ServerProp base = ServerProp::Table("baseclass", {});
    // The numbers column follows the argument order of the call, not the order of the props: the
    // bubbles list the model index 7 before the height 64, yet the call is expected to carry 64,
    // 7, 9, 2.5. Integers are compared as floats, which is exact for values this small.
    const Case cases[] = {
        {"CTEMetalSparks",
         "C_TEMetalSparks",
         {ServerProp::Vec("m_vecPos", 1, 2, 3), ServerProp::Vec("m_vecDir", 4, 5, 6)},
         &m_effects.log,
         "MetalSparks",
         {a, b},
         {}},
        {"CTEArmorRicochet",
         "C_TEArmorRicochet",
         {ServerProp::Table("baseclass",
                            {ServerProp::Vec("m_vecPos", 1, 2, 3), ServerProp::Vec("m_vecDir", 4, 5, 6)})},
         &m_effects.log,
         "Ricochet",
         {a, b},
         {}},
        {"CTEEnergySplash",
         "C_TEEnergySplash",
         {ServerProp::Vec("m_vecPos", 1, 2, 3), ServerProp::Vec("m_vecDir", 4, 5, 6),
          ServerProp::Int("m_bExplosive", 1)},
         &m_effects.log,
         "EnergySplash",
         {a, b},
         {1}},
        {"CTEBubbles",
         "C_TEBubbles",
         {base, ServerProp::Vec("m_vecMins", 1, 2, 3), ServerProp::Vec("m_vecMaxs", 4, 5, 6),
          ServerProp::Int("m_nModelIndex", 7), ServerProp::Float("m_fHeight", 64),
          ServerProp::Int("m_nCount", 9), ServerProp::Float("m_fSpeed", 2.5f)},
         &m_tempEnts.log,
         "Bubbles",
         {a, b},
         {64, 7, 9, 2.5f}},
        {"CTEBubbleTrail",
         "C_TEBubbleTrail",
         {base, ServerProp::Vec("m_vecMins", 1, 2, 3), ServerProp::Vec("m_vecMaxs", 4, 5, 6),
          ServerProp::Int("m_nModelIndex", 7), ServerProp::Float("m_flWaterZ", 80),
          ServerProp::Int("m_nCount", 3), ServerProp::Float("m_fSpeed", 1)},
         &m_tempEnts.log,
         "BubbleTrail",
         {a, b},
         {80, 7, 3, 1}},
        {"CTEFizz",
         "C_TEFizz",
         {base, ServerProp::Int("m_nEntity", 1), ServerProp::Int("m_nModelIndex", 7),
          ServerProp::Int("m_nDensity", 20), ServerProp::Int("m_nCurrent", -4)},
         &m_tempEnts.log,
         "Fizz",
         {},
         {7, 20, -4}},
        {"CTEKillPlayerAttachments",
         "C_TEKillPlayerAttachments",
         {base, ServerProp::Int("m_nPlayer", 3)},
         &m_tempEnts.log,
         "KillAttachedTents",
         {},
         {3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.serverClass);
        // Both logs are shared by all cases, so a call left over from the previous case would
        // break the count of one below.
        m_effects.log.calls.clear();
        m_tempEnts.log.calls.clear();
        IClientNetworkable* event = m_net.FireTempEntity(c.serverClass, c.props);
        ASSERT_NE(event, nullptr);
        // A prop name that fits no received field would leave that field at an old or default
        // value, so the match is checked before the values are.
        EXPECT_EQ(m_net.LastStats().unmatched, 0);
        EXPECT_STREQ(static_cast<C_BaseTempEntity*>(event->GetOwnerUnknown())->GetClassTypeName(),
                     c.className);
        // The sum runs over both logs, so a call that reaches the other service, or a second call
        // beside the right one, fails here even if the expected call was made too.
        ASSERT_EQ(m_effects.log.calls.size() + m_tempEnts.log.calls.size(), 1u);
        ASSERT_EQ(c.log->CountOf(c.call), 1);
        const tetest::SpyCall* call = c.log->Last(c.call);
        EXPECT_EQ(call->vectors, c.vectors);
        EXPECT_EQ(call->numbers, c.numbers);
        // The fizz finds its entity by index: the local player here.
        if (std::string(c.call) == "Fizz") {
            // The player is converted to C_BaseEntity before it becomes a void pointer. Untyped
            // pointers compare plain addresses, and a base part need not lie at the same address
            // as the whole object.
            EXPECT_EQ(call->entity, static_cast<const void*>(static_cast<C_BaseEntity*>(&m_local)));
        }
    }
}

TEST_F(SmallEventTest, AFizzForAnEmptyIndexMakesNothingAndSaysNothing) {
    qmtest::SpewCapture spew;
    // Only index 1 is taken in this world. 55 stands for an empty slot, -1 for an index below the
    // list and 100000 for one far beyond it; the event itself must still be delivered each time.
    for (int32_t index : {55, -1, 100000}) {
        const ServerPropList props = {ServerProp::Table("baseclass", {}), ServerProp::Int("m_nEntity", index),
                                      ServerProp::Int("m_nModelIndex", 7), ServerProp::Int("m_nDensity", 20),
                                      ServerProp::Int("m_nCurrent", 0)};
        ASSERT_NE(m_net.FireTempEntity("CTEFizz", props), nullptr) << index;
    }
    // The direct call meets the same case without an index lookup, as it is handed a null entity.
    TE_Fizz(C_RecipientFilter(), 0.0f, nullptr, 7, 20, 0);
    EXPECT_TRUE(m_tempEnts.log.calls.empty());
    EXPECT_TRUE(spew.Lines().empty()) << spew.AllText();
}

TEST_F(SmallEventTest, AnImpactEventChangesNothing) {
    // A new object is used because the class's shared instance keeps whatever the last received
    // event wrote into it, and so could not show the starting value.
    const C_TEImpact fresh;
    EXPECT_EQ(fresh.m_iType, -1) << "no type until the server sends one";
    // The flags have their top bit set on purpose: 0x81 is 129, which would read back as -127 from
    // a signed byte.
    const ServerPropList props = {ServerProp::Table("baseclass", {}), ServerProp::Vec("m_vecOrigin", 1, 2, 3),
                                  ServerProp::Vec("m_vecNormal", 0, 0, 1), ServerProp::Int("m_iType", 2),
                                  ServerProp::Int("m_ucFlags", 0x81)};
    ASSERT_NE(m_net.FireTempEntity("CTEImpact", props), nullptr);
    EXPECT_EQ(m_net.LastStats().unmatched, 0);
    EXPECT_EQ(C_TEImpact::Instance()->m_iType, 2);
    EXPECT_EQ(C_TEImpact::Instance()->m_ucFlags, 0x81);
    // The fields have arrived by now, so empty logs, no particle effect and no pooled entity
    // together show that the event was decoded but drew nothing.
    EXPECT_TRUE(m_effects.log.calls.empty());
    EXPECT_TRUE(m_tempEnts.log.calls.empty());
    EXPECT_EQ(ParticleMgr()->EffectCount(), 0);
    EXPECT_EQ(TempEnts().ActiveCount(), 0);
}

TEST_F(SmallEventTest, SparkAndRicochetRecordsReplayTheSameCall) {
    // Recording needs the tools bound before the first call is made; the fixture's TearDown
    // switches them off again.
    BindTools(true);
    const Vector at(7, 8, 9), dir(0, 1, 0);
    struct Case {
        std::function<void()> fire;
        const char* name;
        const char* te;
        const char* call;
    };
    const Case cases[] = {
        {[&] { TE_MetalSparks(C_RecipientFilter(), 0.0f, &at, &dir); }, "TE_MetalSparks", "5", "MetalSparks"},
        {[&] { TE_ArmorRicochet(C_RecipientFilter(), 0.0f, &at, &dir); }, "TE_ArmorRicochet", "4",
         "Ricochet"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Posts and calls are cleared for each case, because the checks below rely on one record,
        // and on the first call being the live one and the second the replayed one.
        m_engine.tools.ClearPosts();
        m_effects.log.calls.clear();
        c.fire();
        ASSERT_EQ(Records().size(), 1u);
        // The node is copied because Records() returns a temporary vector, and a reference into it
        // would dangle after this statement.
        const host::ToolMessageNode record = Records()[0];
        EXPECT_EQ(record.Get("te"), c.te);
        EXPECT_EQ(record.Get("name"), c.name);
        EXPECT_EQ(record.Get("originx"), "7");
        EXPECT_EQ(record.Get("originz"), "9");
        EXPECT_EQ(record.Get("directiony"), "1");
        host::ReplayToolTree(*ClientTools(), record);
        // One call came from firing and one from the replay. Entry 1 of the log is therefore the
        // replayed call, and it must carry the same position and direction.
        ASSERT_EQ(m_effects.log.CountOf(c.call), 2);
        EXPECT_EQ(m_effects.log.calls[1].vectors, (std::vector<Vector>{at, dir}));
        // Still one record: replaying must not record itself again, or each playback would add to
        // the recording.
        EXPECT_EQ(Records().size(), 1u);
    }
}

TEST_F(SmallEventTest, ServerCountsOfBubblesStopWhereThePoolDoes) {
    const int32_t bubble =
        m_engine.modelInfo.AddSprite("sprites/bubble.kmt", Vector(-1, -1, -1), Vector(1, 1, 1));
    // The real manager this time.
    tetest::SpyTempEnts* spy = &m_tempEnts;
    // The global pointer is redirected so that the calls reach the pool. The spy goes back in at
    // the end of the test.
    g_pTempEnts = &TempEnts();
    const Vector low(0, 0, 0), high(64, 64, 64);
    // A count of INT_MAX can end in reasonable time only if the loop stops at the first refused
    // allocation, which leaves the pool exactly full.
    TE_Bubbles(C_RecipientFilter(), 0.0f, &low, &high, 64.0f, bubble, INT_MAX, 8.0f);
    EXPECT_EQ(TempEnts().ActiveCount(), kMaxLocalTempEnts);
    // The pool is emptied between the creators. Left full, it would satisfy the next check even if
    // the trail made nothing.
    TempEnts().Clear();
    TE_BubbleTrail(C_RecipientFilter(), 0.0f, &low, &high, 128.0f, bubble, INT_MAX, 8.0f);
    EXPECT_EQ(TempEnts().ActiveCount(), kMaxLocalTempEnts);
    TempEnts().Clear();
    // A fizz's density from a received event, for a listed brush entity.
    const int32_t tank = m_engine.modelInfo.AddBrushSubmodel(Vector(0, 0, 0), Vector(32, 16, 64));
    // The event names entity 1, the local player, so giving that player the brush model lets the
    // fizz find a box with a real width and depth.
    m_local.SetModelIndex(tank);
    // INT_MAX is also the edge for the arithmetic: a density of 4 makes five bubbles in the
    // manager's own test, and one more than INT_MAX does not fit in an int32_t.
    const ServerPropList props = {ServerProp::Table("baseclass", {}), ServerProp::Int("m_nEntity", 1),
                                  ServerProp::Int("m_nModelIndex", bubble),
                                  ServerProp::Int("m_nDensity", INT_MAX), ServerProp::Int("m_nCurrent", 0)};
    ASSERT_NE(m_net.FireTempEntity("CTEFizz", props), nullptr);
    EXPECT_EQ(TempEnts().ActiveCount(), kMaxLocalTempEnts);
    m_local.SetModelIndex(0);
    g_pTempEnts = spy;
}

// ---- The funnel ----

std::vector<SimpleParticle*> FunnelParticles() {
    std::vector<SimpleParticle*> out;
    // The cast relies on the effect of this name holding nothing but SimpleParticle objects. The
    // order is kept as delivered, newest first, and the colour test depends on that.
    for (Particle* p : effecttest::ParticlesNamed("TELargeFunnel"))
        out.push_back(static_cast<SimpleParticle*>(p));
    return out;
}

TEST_F(SmallEventTest, AFunnelFliesIntoItsOriginFromAGridOrOutOfIt) {
    const Vector origin(100, 200, 300);
    for (int32_t reversed : {0, 1}) {
        SCOPED_TRACE(reversed);
        // The particles of the first direction would otherwise be counted with those of the
        // second.
        ParticleMgr()->RemoveAllEffects();
        // The origin arrives as three separate floats, one table level down, beside a further
        // empty base table. The nesting has to match the receiving side or the stats report
        // unmatched props.
        const ServerPropList props = {
            ServerProp::Table(
                "baseclass",
                {ServerProp::Table("baseclass", {}), ServerProp::Float("m_vecOrigin[0]", 100),
                 ServerProp::Float("m_vecOrigin[1]", 200), ServerProp::Float("m_vecOrigin[2]", 300)}),
            ServerProp::Int("m_nModelIndex", 5), ServerProp::Int("m_nReversed", reversed)};
        ASSERT_NE(m_net.FireTempEntity("CTELargeFunnel", props), nullptr);
        EXPECT_EQ(m_net.LastStats().unmatched, 0);
        const std::vector<SimpleParticle*> all = FunnelParticles();
        ASSERT_EQ(static_cast<int32_t>(all.size()), kFunnelParticles);
        float lowX = 1e9f, highX = -1e9f;
        for (const SimpleParticle* p : all) {
            EXPECT_EQ(p->m_flDieTime, 4.0f);
            EXPECT_EQ(p->m_flLifetime, 0.0f);
            EXPECT_EQ(p->m_flRollDelta, 0.0f);
            EXPECT_EQ(p->m_iFlags, 0);
            // Both directions are reduced to the same grid offset. Inward particles start on the
            // grid, so it is their distance from the origin; outward ones start at the origin and
            // reach the grid after their four seconds, so it is velocity times 4.
            const Vector offset = reversed ? p->m_vecVelocity * 4.0f : p->m_Pos - origin;
            lowX = std::min(lowX, offset.x);
            highX = std::max(highX, offset.x);
            EXPECT_EQ(p->m_flRoll, offset.x) << "rolled by its grid column";
            EXPECT_GE(offset.z, 100.0f);
            EXPECT_LE(offset.z, 800.0f);
            if (reversed) {
                EXPECT_EQ(p->m_Pos, origin);
                EXPECT_EQ(p->m_uchStartAlpha, 255);
                EXPECT_EQ(p->m_uchEndAlpha, 0);
            } else {
                // A quarter of the offset per second brings the particle to the origin just as it
                // dies: from x = -256 it flies at +64 for 4 seconds. The tolerance allows for
                // rounding in the addition of the origin.
                EXPECT_NEAR(p->m_vecVelocity.x, -offset.x * 0.25f, 1e-3f);
                EXPECT_NEAR(p->m_vecVelocity.z, -offset.z * 0.25f, 1e-3f);
                EXPECT_EQ(p->m_uchStartAlpha, 0);
                EXPECT_EQ(p->m_uchEndAlpha, 255);
            }
        }
        // The grid is not symmetric about the origin: its first column lies at -256 and its last
        // at 248. Exact comparison works because these are small whole numbers.
        EXPECT_EQ(lowX, -256.0f);
        EXPECT_EQ(highX, 248.0f);
    }
}

TEST_F(SmallEventTest, FunnelDrawsBelowFiveAreSmallAndGreenTheRestLargeAndWhite) {
    // Each particle takes one integer draw for its look, so the eleven queued values 0 to 10 go to
    // the first eleven particles made, and the rest of the funnel draws unscripted values.
    for (int32_t draw = 0; draw <= 10; ++draw) m_engine.random.QueueInt(draw);
    const Vector origin(0, 0, 0);
    TE_LargeFunnel(C_RecipientFilter(), 0.0f, &origin, 0, 1);
    std::vector<SimpleParticle*> all = FunnelParticles();
    ASSERT_EQ(static_cast<int32_t>(all.size()), kFunnelParticles);
    // Newest first: the scripted draws are the last eleven.
    std::reverse(all.begin(), all.end());
    for (int32_t draw = 0; draw <= 10; ++draw) {
        SCOPED_TRACE(draw);
        const SimpleParticle* p = all[static_cast<size_t>(draw)];
        // Draws 0 to 4 give size 4 and pure green, draws 5 to 10 size 15 and white. Green is 255
        // in both, so only red and blue tell the colours apart.
        const bool small = draw < 5;
        EXPECT_EQ(p->m_uchStartSize, small ? 4 : 15);
        EXPECT_EQ(p->m_uchEndSize, small ? 4 : 15);
        EXPECT_EQ(p->m_uchColor[0], small ? 0 : 255);
        EXPECT_EQ(p->m_uchColor[1], 255);
        EXPECT_EQ(p->m_uchColor[2], small ? 0 : 255);
    }
    EXPECT_EQ(C_TELargeFunnel::Instance()->m_nReversed, 1)
        << "the immediate call runs on the class's one object";
}

TEST_F(SmallEventTest, AFunnelBeyondTheBudgetStopsWhereTheBudgetDoes) {
    // Another effect holds all but ten particles of the budget.
    CSmartPtr<CSimpleEmitter> hog = CSimpleEmitter::Create("hog");
    // The smart pointer keeps this emitter, and with it its share of the budget, alive until the
    // test ends.
    for (int32_t i = 0; i < kMaxTotalParticles - 10; ++i)
        ASSERT_NE(hog->AddSimpleParticle(static_cast<int32_t>(sizeof(SimpleParticle)), nullptr, Vector()),
                  nullptr);
    const Vector origin(0, 0, 0);
    TE_LargeFunnel(C_RecipientFilter(), 0.0f, &origin, 0, 0);
    // Exactly the ten free places are filled, so a refused particle ends or skips the work without
    // disturbing those already made.
    EXPECT_EQ(FunnelParticles().size(), 10u);
}

}  // namespace
