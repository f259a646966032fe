// Entities that advance their own cycle: the client-side list, its frame
// update, and the two cycle advances with their wrap, clamp and latch rules.
#include "animation/clientsideanimation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>

#include "animation/c_baseanimating.h"
#include "host/fakeengine.h"
#include "tests/entities/enginebinding.h"
#include "tests/host/studiobuilder.h"
#include "tests/support/testsupport.h"

namespace {

using namespace studiotest;

// Fed in as a playback rate and as an animation time. A NaN fails every ordered comparison, so
// those rows show which way the range checks fall for such input.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
// "bones10": sequence 0 "idle" loops, 1 "wave" does not; both last 1 s.
constexpr int32_t kLooping = 0;
constexpr int32_t kOneShot = 1;

// Steers the cycle through the latch hook and records what it was told.
class LatchingEntity : public C_BaseAnimating {
public:
    // The entity under test hands its latch back through this override, so a test can read the
    // cleared value straight from the field. -1 stands for "no latch".
    void StoreCycleLatch(float cycle) override { latch = cycle; }
    float CycleLatch() override { return latch; }
    float latch = -1.0f;
};

// Such an entity can still join the list, but its entry carries flags 0 and the frame update
// passes it by.
class QuietEntity : public C_BaseAnimating {
public:
    bool WantsClientSideUpdate() override { return false; }
};

// Time stands still at 5 in this fixture, so the elapsed time of a case is 5 minus the
// m_flAnimTime it sets. Entities are locals of the test bodies and so die before TearDown unbinds
// the engine.
class ClientSideAnimationTest : public ::testing::Test {
protected:
    void SetUp() override {
        Studio_ForgetModelChecks();
        qmtest::BindEngineInterfaces(engine);
        engine.globals.curtime = 5.0f;
        BuiltModel built = BonesTenModel().Build();
        m_model = engine.modelInfo.Studio().Register("bones10.mdl", std::move(built.bytes),
                                                     std::move(built.blocks));
    }
    void TearDown() override {
        qmtest::UnbindEngineInterfaces();
        Studio_ForgetModelChecks();
    }

    template <class T = C_BaseAnimating>
    std::unique_ptr<T> Make(int32_t sequence = kLooping) {
        // Only the model and sequence are set here. Joining the client-side list is left to the
        // test, which calls UseClientSideAnimation itself.
        auto e = std::make_unique<T>();
        e->SetModelIndex(m_model);
        e->m_nSequence = sequence;
        return e;
    }

    host::FakeEngine engine;
    int32_t m_model = 0;
};

TEST_F(ClientSideAnimationTest, AdvanceCycle) {
    struct Case {
        const char* name;
        int32_t sequence;
        float rate;
        float cycle;
        float animTime;  // curtime is 5
        float interval;  // argument
        // Seconds consumed, not cycle moved: the hitch row returns 1 while its cycle, at rate 0.5,
        // gains only 0.5.
        float returned;
        float endCycle;
        float endAnimTime;
    };
    // With both sequences lasting 1 s, cycle gained is seconds times rate. From 4.9 to 5 is 0.1 s,
    // so 0.95 becomes 1.05, which the one-shot clamps to 1 and the loop wraps to 0.05. A non-zero
    // interval replaces the elapsed time: 0.25 is used although a full second has passed. The NaN
    // rate still returns 0.3 and stamps the time; only the cycle stays put.
    const Case cases[] = {
        {"first advance only stamps the time", kLooping, 1, 0.3f, 0, 0, 0, 0.3f, 5},
        {"one-shot clamps at the end", kOneShot, 1, 0.95f, 4.9f, 0, 0.1f, 1.0f, 5},
        {"looping wraps", kLooping, 1, 0.95f, 4.9f, 0, 0.1f, 0.05f, 5},
        {"a given interval is used as given", kLooping, 1, 0.1f, 4, 0.25f, 0.25f, 0.35f, 5},
        {"a hitch moves the full second", kLooping, 0.5f, 0.1f, 4, 0, 1, 0.6f, 5},
        {"too short a step changes nothing", kLooping, 1, 0.1f, 4.9995f, 0, 0, 0.1f, 4.9995f},
        {"animation time ahead changes nothing", kLooping, 1, 0.1f, 6, 0, 0, 0.1f, 6},
        // Whole cycles come off toward zero: backwards a loop stays below 0.
        {"backwards loop", kLooping, -1, 0.1f, 4.7f, 0, 0.3f, -0.2f, 5},
        {"backwards one-shot stops at 0", kOneShot, -1, 0.1f, 4.7f, 0, 0.3f, 0, 5},
        {"a rate that is no number moves nothing", kLooping, kNaN, 0.4f, 4.7f, 0, 0.3f, 0.4f, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto e = Make(c.sequence);
        e->m_flPlaybackRate = c.rate;
        e->m_flCycle = c.cycle;
        e->m_flAnimTime = c.animTime;
        EXPECT_NEAR(e->AdvanceCycle(c.interval), c.returned, 1e-4f);
        EXPECT_NEAR(e->m_flCycle, c.endCycle, 1e-4f);
        EXPECT_FLOAT_EQ(e->m_flAnimTime, c.endAnimTime);
        // Holds even for the rows that clamp or wrap. AdvanceCycle does not report the end of a
        // sequence, whereas AdvanceCycleByTime does.
        EXPECT_FALSE(e->SequenceHasFinished());
    }
}

TEST_F(ClientSideAnimationTest, AdvanceCycleByTime) {
    struct Case {
        const char* name;
        int32_t sequence;
        uint8_t clientSide;
        float cycle;
        float animTime;  // curtime is 5
        float endCycle;
        float endAnimTime;
        bool finished;
    };
    // The step here is limited to 0.2 s: a full second behind moves 0.1 to 0.3, not round to 1.1.
    // In the last row m_bClientSideAnimation is set, so neither cycle nor time may change.
    const Case cases[] = {
        {"a hitch is capped at 0.2 s", kLooping, 0, 0.1f, 4, 0.3f, 5, false},
        {"a short step", kLooping, 0, 0.1f, 4.9f, 0.2f, 5, false},
        {"one-shot clamps and finishes", kOneShot, 0, 0.95f, 4.9f, 1.0f, 5, true},
        {"looping wraps and finishes", kLooping, 0, 0.95f, 4.9f, 0.05f, 5, true},
        {"a time that is no number steps 0.2 s", kLooping, 0, 0.1f, kNaN, 0.3f, 5, false},
        {"too short a step changes nothing", kLooping, 0, 0.1f, 4.9995f, 0.1f, 4.9995f, false},
        {"the client's own cycle is left alone", kLooping, 1, 0.1f, 4, 0.1f, 4, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto e = Make(c.sequence);
        e->m_bClientSideAnimation = c.clientSide;
        e->m_flCycle = c.cycle;
        e->m_flAnimTime = c.animTime;
        // A marker value: a step that runs overwrites it with 0, while a call that changes nothing
        // leaves the 9 in place.
        e->m_flGroundSpeed = 9.0f;
        e->AdvanceCycleByTime();
        EXPECT_NEAR(e->m_flCycle, c.endCycle, 1e-4f);
        EXPECT_FLOAT_EQ(e->m_flAnimTime, c.endAnimTime);
        EXPECT_EQ(e->SequenceHasFinished(), c.finished);
        // The still sequences do not move the model.
        EXPECT_FLOAT_EQ(e->m_flGroundSpeed, c.endAnimTime == 5 ? 0.0f : 9.0f);
    }
}

TEST_F(ClientSideAnimationTest, TheLatchPullsTheCycleForwardOnceAndIsCleared) {
    struct Case {
        const char* name;
        float latch;
        float cycle;
        float endCycle;
        bool message;
    };
    // Each row advances by 0.1 s. When the latch is ahead, the step becomes the average of gap and
    // normal step, but no more than the normal step: for 0.9 the gap is 0.6, the average 0.35, and
    // the step stays 0.1. The message appears even when that cap makes the result equal to a plain
    // advance.
    const Case cases[] = {
        // add 0.1; gap 0.05: (0.05 + 0.1) / 2.
        {"ahead", 0.35f, 0.3f, 0.375f, true},
        {"ahead, capped", 0.9f, 0.3f, 0.4f, true},
        {"behind is ignored", 0.2f, 0.3f, 0.4f, false},
        // 0.05 - 0.95 = -0.9 lies just past the wrap: gap 0.1.
        {"past the wrap", 0.05f, 0.95f, 0.05f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto e = Make<LatchingEntity>();
        e->latch = c.latch;
        e->m_flCycle = c.cycle;
        e->m_flAnimTime = 4.9f;
        qmtest::SpewCapture spew;
        // The latch alters the cycle but not the returned time: the first row moves only 0.075 and
        // still returns 0.1.
        EXPECT_NEAR(e->AdvanceCycle(0), 0.1f, 1e-4f);
        EXPECT_NEAR(e->m_flCycle, c.endCycle, 1e-4f);
        // The latch is cleared even in the row where it was behind and ignored, so it cannot act
        // on a later advance.
        EXPECT_EQ(e->latch, -1.0f);
        const std::string text = spew.Text(SpewType::DevMessage);
        EXPECT_EQ(text.find("Cycle latch used to correct") != std::string::npos, c.message) << text;
    }
    auto e = Make<LatchingEntity>();
    e->latch = 0.34f;  // gap 0.04: (0.04 + 0.1) / 2
    e->m_flCycle = 0.3f;
    e->m_flAnimTime = 4.9f;
    qmtest::SpewCapture spew;
    e->AdvanceCycle(0);
    // 0.3 + 0.07 gives 0.37 against a plain advance of 0.40. With the table's latch of 0.35 the
    // cycle would end at 0.375, where two-decimal rounding depends on float error.
    EXPECT_EQ(spew.Text(SpewType::DevMessage),
              "(-1): Cycle latch used to correct 0.30 in to 0.37 instead of 0.40.\n");
}

TEST_F(ClientSideAnimationTest, LeavingMovesTheLastEntryIntoTheHole) {
    CUtlVector<ClientSideAnimationEntry>& list = ClientSideAnimationList();
    // The list is shared by all entities, so one left over from elsewhere would shift every handle
    // checked below.
    ASSERT_EQ(list.Count(), 0);
    auto a = Make();
    auto b = Make();
    auto c = Make();
    // Joining appends, so a, b and c get handles 0, 1 and 2.
    for (C_BaseAnimating* e : {a.get(), b.get(), c.get()}) e->UseClientSideAnimation();
    ASSERT_EQ(list.Count(), 3);
    EXPECT_EQ(c->m_ClientSideAnimationListHandle, 2);
    EXPECT_EQ(list[2].flags, FCLIENTANIM_SEQUENCE_CYCLE);

    a->LeaveClientSideList();
    EXPECT_EQ(a->m_ClientSideAnimationListHandle, -1);
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list[0].entity, c.get());
    EXPECT_EQ(list[0].flags, FCLIENTANIM_SEQUENCE_CYCLE);
    // A handle is the entity's index in the list, so the moved entity's handle must be rewritten
    // with its entry. Left at 2, it would point past the end and c could no longer remove itself
    // correctly.
    EXPECT_EQ(c->m_ClientSideAnimationListHandle, 0);
    EXPECT_EQ(b->m_ClientSideAnimationListHandle, 1);

    // Joining twice or leaving twice changes nothing; the last entry leaves
    // without moving anything; dying leaves too.
    b->UseClientSideAnimation();
    a->LeaveClientSideList();
    EXPECT_EQ(list.Count(), 2);
    b->LeaveClientSideList();
    EXPECT_EQ(list.Count(), 1);
    EXPECT_EQ(c->m_ClientSideAnimationListHandle, 0);
    // The list holds plain pointers, so destruction has to take the entry out or the next frame
    // update would reach a dead entity.
    c.reset();
    EXPECT_EQ(list.Count(), 0);
}

TEST_F(ClientSideAnimationTest, TheFrameUpdateRunsOnlyFlaggedEntitiesWithASequence) {
    auto moving = Make();
    auto quiet = Make<QuietEntity>();
    auto noSequence = Make();
    noSequence->m_nSequence = -1;
    // The cast gives the braced list a single element type; without it QuietEntity* and
    // C_BaseAnimating* would not deduce to one.
    for (C_BaseAnimating* e : {moving.get(), static_cast<C_BaseAnimating*>(quiet.get()), noSequence.get()}) {
        e->UseClientSideAnimation();
        e->m_flCycle = 0.1f;
        e->m_flAnimTime = 4.75f;
    }
    EXPECT_EQ(ClientSideAnimationList()[1].flags, 0);

    C_BaseAnimating::UpdateClientSideAnimations();
    // 0.25 s have passed since 4.75, so 0.1 becomes 0.35.
    EXPECT_NEAR(moving->m_flCycle, 0.35f, 1e-4f);
    EXPECT_FLOAT_EQ(moving->m_flAnimTime, 5.0f);
    EXPECT_FLOAT_EQ(quiet->m_flCycle, 0.1f);
    EXPECT_FLOAT_EQ(noSequence->m_flCycle, 0.1f);
    // An entity without a sequence is skipped before its time is stamped, not merely advanced by
    // zero.
    EXPECT_FLOAT_EQ(noSequence->m_flAnimTime, 4.75f);

    // Once a frame: the same time again moves nothing.
    UpdateClientSideAnimations();
    EXPECT_NEAR(moving->m_flCycle, 0.35f, 1e-4f);
}

}  // namespace
