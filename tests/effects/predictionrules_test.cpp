// The prediction-aware systems' list and the recipient filters' prediction
// rules: who is left in a filter while prediction runs a command for the
// first time, re-runs it, or is held quiet by a pushed status.
#include <gtest/gtest.h>

#include "effects/predictionsystem.h"
#include "effects/recipientfilter.h"
#include "entities/c_baseplayer.h"
#include "frame/cliententitylist.h"
#include "frame/engineinterfaces.h"
#include "frame/prediction.h"
#include "host/fakeengine.h"

namespace {

constexpr int32_t kLocalIndex = 1;

class ListedPlayer : public C_BasePlayer {
public:
    explicit ListedPlayer(int32_t entityIndex) {
        index = entityIndex;
        ClientEntityList().AddNetworkableEntity(this, entityIndex);
    }
};

// A second prediction-aware system, linked once for the whole run as the
// module's own static systems are.
IPredictionSystem& SecondSystem() {
    static IPredictionSystem s_System;
    return s_System;
}

class PredictionRulesTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_pGlobals = &m_engine.globals;
        m_engine.globals.maxClients = 4;
        C_BasePlayer::SetLocalPlayer(&m_local);
    }
    void TearDown() override {
        Stop();
        C_BasePlayer::SetLocalPlayer(nullptr);
        g_pGlobals = nullptr;
    }

    // Prediction running one command: for the first time, or again.
    static void Run(bool firstTime) {
        prediction->SetPredictionFlagsForTest(true, firstTime);
        IPredictionSystem::SuppressEvents(!firstTime);
    }
    static void Stop() {
        IPredictionSystem::SuppressEvents(false);
        while (RecipientFilterPredictionSystem().GetStatusPushed() > 0)
            RecipientFilterPredictionSystem().PopSuppression();
        prediction->SetPredictionFlagsForTest(false, false);
    }

    host::FakeEngine m_engine;
    ListedPlayer m_local{kLocalIndex};
};

// ---------------------------------------------------------------------------
// The list

TEST_F(PredictionRulesTest, SuppressingEventsReachesEverySystemOnTheList) {
    IPredictionSystem& second = SecondSystem();
    IPredictionSystem& filters = RecipientFilterPredictionSystem();
    // The newest system heads the list and the filters' record is on it.
    EXPECT_EQ(IPredictionSystem::GetPredictionSystems(), &second);
    bool filtersListed = false;
    int32_t listed = 0;
    for (IPredictionSystem* s = IPredictionSystem::GetPredictionSystems(); s && listed < 64;
         s = s->GetNext()) {
        ++listed;
        filtersListed = filtersListed || s == &filters;
    }
    EXPECT_TRUE(filtersListed);
    EXPECT_LT(listed, 64) << "the list ends";

    IPredictionSystem::SuppressEvents(true);
    for (IPredictionSystem* s = IPredictionSystem::GetPredictionSystems(); s; s = s->GetNext()) {
        EXPECT_TRUE(s->GetSuppressEvents());
        EXPECT_TRUE(s->IsSuppressed());
    }
    IPredictionSystem::SuppressEvents(false);
    for (IPredictionSystem* s = IPredictionSystem::GetPredictionSystems(); s; s = s->GetNext())
        EXPECT_FALSE(s->IsSuppressed());
}

TEST_F(PredictionRulesTest, APushedStatusSuppressesUntilEveryPushIsPopped) {
    IPredictionSystem& filters = RecipientFilterPredictionSystem();
    filters.PushSuppression();
    filters.PushSuppression();
    EXPECT_TRUE(filters.IsSuppressed());
    EXPECT_FALSE(filters.GetSuppressEvents()) << "the flag is apart from the pushes";
    filters.PopSuppression();
    EXPECT_TRUE(filters.IsSuppressed());
    filters.PopSuppression();
    EXPECT_FALSE(filters.IsSuppressed());
    // An unpaired pop leaves the counter at 0 rather than owing a push.
    filters.PopSuppression();
    EXPECT_EQ(filters.GetStatusPushed(), 0);
    filters.PushSuppression();
    EXPECT_TRUE(filters.IsSuppressed());
}

// ---------------------------------------------------------------------------
// The rules

TEST_F(PredictionRulesTest, TheRulesDropTheLocalPlayerOnlyWhileAnAlreadyPredictedCommandRuns) {
    struct Case {
        const char* what;
        bool predicting;
        bool firstTime;
        bool pushed;
        bool localPlayer;
        bool rulesApplied;  // the filter is under the rules afterwards
        int32_t recipients;
    } cases[] = {
        {"outside prediction", false, true, false, true, false, 1},
        {"a first prediction", true, true, false, true, true, 1},
        {"a re-run", true, false, false, true, true, 0},
        {"a first prediction under a pushed status", true, true, true, true, true, 0},
        {"a pushed status outside prediction", false, true, true, true, false, 1},
        {"a re-run without a local player", true, false, false, false, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        C_BasePlayer::SetLocalPlayer(c.localPlayer ? &m_local : nullptr);
        if (c.predicting) Run(c.firstTime);
        if (c.pushed) RecipientFilterPredictionSystem().PushSuppression();

        C_RecipientFilter filter;
        filter.AddRecipient(C_BasePlayer::LocalPlayer());
        filter.ApplyPredictionRules();
        EXPECT_EQ(filter.IsUsingPredictionRules(), c.rulesApplied);
        EXPECT_EQ(filter.GetRecipientCount(), c.recipients);

        // The local player's filter keeps the rules by itself.
        CLocalPlayerFilter local;
        EXPECT_EQ(local.IsUsingPredictionRules(), c.rulesApplied);
        ASSERT_EQ(local.GetRecipientCount(), c.recipients);
        if (c.recipients == 1) {
            EXPECT_EQ(local.GetRecipientIndex(0), kLocalIndex);
        }
        Stop();
    }
}

TEST_F(PredictionRulesTest, AFilterUnderTheRulesStaysQuietForTheRestOfTheRerun) {
    Run(false);
    C_RecipientFilter filter;
    filter.AddRecipient(&m_local);
    filter.ApplyPredictionRules();
    ASSERT_EQ(filter.GetRecipientCount(), 0);
    // Adding the player back is refused while the re-run lasts.
    filter.AddRecipient(&m_local);
    filter.AddPASRecipients(Vector());
    EXPECT_EQ(filter.GetRecipientCount(), 0);

    // Once the re-run is over the rules are not applied a second time: the
    // filter stays as the re-run left it until someone adds to it.
    Stop();
    filter.ApplyPredictionRules();
    EXPECT_EQ(filter.GetRecipientCount(), 0);
    EXPECT_TRUE(filter.IsUsingPredictionRules());
    filter.AddRecipient(&m_local);
    EXPECT_EQ(filter.GetRecipientCount(), 1);
}

TEST_F(PredictionRulesTest, TheRulesApplyOnceAndAnEmptiedFilterStaysEmpty) {
    // The done-when pair: during a re-run the rules empty the filter; a
    // second call, inside or after the re-run, changes nothing.
    Run(false);
    CPASFilter filter(Vector(1.0f, 2.0f, 3.0f));
    ASSERT_EQ(filter.GetRecipientCount(), 1);
    filter.ApplyPredictionRules();
    EXPECT_EQ(filter.GetRecipientCount(), 0);
    filter.ApplyPredictionRules();
    EXPECT_EQ(filter.GetRecipientCount(), 0);
    EXPECT_EQ(filter.GetRecipientIndex(0), -1);

    // Under a first prediction the rules are applied and keep the player; a
    // later re-run does not apply them again, so the player stays.
    Stop();
    Run(true);
    CBroadcastRecipientFilter first;
    first.ApplyPredictionRules();
    ASSERT_TRUE(first.IsUsingPredictionRules());
    Run(false);
    first.ApplyPredictionRules();
    EXPECT_EQ(first.GetRecipientCount(), 1);
    // ...but the rules refuse to add anyone while the re-run lasts.
    C_RecipientFilter again;
    again.CopyFrom(first);
    EXPECT_TRUE(again.IsUsingPredictionRules());
    again.RemoveRecipient(&m_local);
    again.AddRecipient(&m_local);
    EXPECT_EQ(again.GetRecipientCount(), 0);
}

}  // namespace
