// The filter kinds on the client: who each holds with and without a local
// player, and how recipients are added, removed and copied.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "effects/recipientfilter.h"
#include "entities/c_baseplayer.h"

namespace {

constexpr int32_t kLocalIndex = 4;

class IndexedPlayer : public C_BasePlayer {
public:
    explicit IndexedPlayer(int32_t entityIndex) { index = entityIndex; }
};

class RecipientFilterTest : public ::testing::Test {
protected:
    void TearDown() override { C_BasePlayer::SetLocalPlayer(nullptr); }

    IndexedPlayer m_local{kLocalIndex};
    IndexedPlayer m_other{kLocalIndex + 1};
    C_BaseEntity m_source;
};

struct Kind {
    const char* name;
    std::function<std::unique_ptr<C_RecipientFilter>(C_BaseEntity*, C_BasePlayer*)> make;
};

TEST_F(RecipientFilterTest, EveryKindHoldsExactlyTheLocalPlayerOrNobody) {
    const Vector origin(10.0f, -20.0f, 30.0f);
    const Kind kinds[] = {
        {"local player", [](auto*, auto*) { return std::make_unique<CLocalPlayerFilter>(); }},
        {"broadcast", [](auto*, auto*) { return std::make_unique<CBroadcastRecipientFilter>(); }},
        {"PAS", [&](auto*, auto*) { return std::make_unique<CPASFilter>(origin); }},
        {"PVS", [&](auto*, auto*) { return std::make_unique<CPVSFilter>(origin); }},
        {"PAS attenuation at an entity",
         [](C_BaseEntity* source, auto*) { return std::make_unique<CPASAttenuationFilter>(source, 75); }},
        {"PAS attenuation at a position",
         [&](auto*, auto*) { return std::make_unique<CPASAttenuationFilter>(origin, 75); }},
        {"single user",
         [](auto*, C_BasePlayer* player) { return std::make_unique<CSingleUserRecipientFilter>(player); }},
    };
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.name);
        C_BasePlayer::SetLocalPlayer(nullptr);
        std::unique_ptr<C_RecipientFilter> none = kind.make(&m_source, &m_local);
        EXPECT_EQ(none->GetRecipientCount(), 0);
        EXPECT_EQ(none->GetRecipientIndex(0), -1);

        C_BasePlayer::SetLocalPlayer(&m_local);
        std::unique_ptr<C_RecipientFilter> one = kind.make(&m_source, &m_local);
        // Read through the engine's view of the filter.
        const IRecipientFilter& engineView = *one;
        ASSERT_EQ(engineView.GetRecipientCount(), 1);
        EXPECT_EQ(engineView.GetRecipientIndex(0), kLocalIndex);
        EXPECT_EQ(engineView.GetRecipientIndex(-1), -1);
        EXPECT_EQ(engineView.GetRecipientIndex(1), -1);
        EXPECT_FALSE(engineView.IsReliable());
        EXPECT_FALSE(engineView.IsInitMessage());
    }
}

TEST_F(RecipientFilterTest, OnlyTheLocalPlayerIsAddedAndOnlyOnce) {
    C_BasePlayer::SetLocalPlayer(&m_local);
    C_RecipientFilter filter;
    filter.AddRecipient(&m_other);
    filter.AddRecipient(nullptr);
    EXPECT_EQ(filter.GetRecipientCount(), 0);
    filter.AddRecipient(&m_local);
    filter.AddRecipient(&m_local);
    ASSERT_EQ(filter.GetRecipientCount(), 1);
    EXPECT_EQ(filter.GetRecipientIndex(0), kLocalIndex);

    // Removing someone absent or null changes nothing; the local player goes.
    filter.RemoveRecipient(&m_other);
    filter.RemoveRecipient(nullptr);
    EXPECT_EQ(filter.GetRecipientCount(), 1);
    filter.RemoveRecipient(&m_local);
    EXPECT_EQ(filter.GetRecipientCount(), 0);
}

TEST_F(RecipientFilterTest, EveryPlayerReplacesTheContentsOnlyWhenThereIsALocalPlayer) {
    C_BasePlayer::SetLocalPlayer(&m_local);
    C_RecipientFilter source;
    source.AddRecipient(&m_local);
    C_RecipientFilter filter;
    filter.CopyFrom(source);
    filter.CopyFrom(source);
    ASSERT_EQ(filter.GetRecipientCount(), 2);

    // Without a local player the filter keeps what it had.
    C_BasePlayer::SetLocalPlayer(nullptr);
    filter.AddEveryPlayer();
    filter.AddPASRecipients(Vector());
    EXPECT_EQ(filter.GetRecipientCount(), 2);

    C_BasePlayer::SetLocalPlayer(&m_local);
    filter.AddPASRecipients(Vector());
    ASSERT_EQ(filter.GetRecipientCount(), 1);
    EXPECT_EQ(filter.GetRecipientIndex(0), kLocalIndex);
}

TEST_F(RecipientFilterTest, CopyingAppendsAfterTheOwnEntriesAndTakesTheFlags) {
    C_BasePlayer::SetLocalPlayer(&m_local);
    CLocalPlayerFilter source;
    source.MakeReliable();
    CBroadcastRecipientFilter filter;
    ASSERT_FALSE(filter.IsReliable());
    filter.CopyFrom(source);
    EXPECT_TRUE(filter.IsReliable());
    // Duplicates are kept: the copy appends, it does not merge.
    ASSERT_EQ(filter.GetRecipientCount(), 2);
    EXPECT_EQ(filter.GetRecipientIndex(0), kLocalIndex);
    EXPECT_EQ(filter.GetRecipientIndex(1), kLocalIndex);
    EXPECT_EQ(filter.GetRecipientIndex(2), -1);

    // Copying a filter into itself doubles it and ends, and the entries
    // survive the move out of the filter's own small block.
    filter.CopyFrom(filter);
    filter.CopyFrom(filter);
    ASSERT_EQ(filter.GetRecipientCount(), 8);
    for (int32_t i = 0; i < 8; ++i) EXPECT_EQ(filter.GetRecipientIndex(i), kLocalIndex) << i;

    // An unreliable source clears the reliable flag it copies over.
    C_RecipientFilter plain;
    filter.CopyFrom(plain);
    EXPECT_FALSE(filter.IsReliable());
    EXPECT_EQ(filter.GetRecipientCount(), 8);
}

}  // namespace
