// User messages: the game's table, hooks by name in any case, and dispatch
// with a fresh reader per hook; bad types and missing hooks are reported.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "frame/usermessages.h"
#include "lattice/bitstream.h"
#include "support/testsupport.h"

namespace {

// Hooks are plain functions with no context argument, so they report through this global. SetUp
// clears it before each fixture test.
std::vector<std::string> g_seen;

void ReadAllHook(CBitStreamReader& reader) {
    char text[64];
    reader.ReadString(text, sizeof text);
    g_seen.push_back(std::string("first:") + text);
}
void ReadAgainHook(CBitStreamReader& reader) {
    char text[64];
    reader.ReadString(text, sizeof text);
    g_seen.push_back(std::string("second:") + text);
}
// Records the length the hook was given without reading, so it also works on a body of zero bytes.
void EmptyBodyHook(CBitStreamReader& reader) { g_seen.push_back("empty:" + std::to_string(reader.dataBits)); }

// A message's position in the list is its type number. Inserting or moving an entry renumbers
// those after it, which this test is meant to catch.
TEST(UserMessageTable, TwentySevenMessagesInTableOrderWithTheirSizes) {
    const struct {
        const char* name;
        int32_t size;
    } expected[] = {
        {"Geiger", 1},       {"Train", 1},        {"HudText", -1},         {"SayText", -1},
        {"TextMsg", -1},     {"HudMsg", -1},      {"ResetHUD", 1},         {"GameTitle", 0},
        {"ItemPickup", -1},  {"ShowMenu", -1},    {"Shake", 13},           {"Fade", 10},
        {"TESSELMenu", -1},  {"CloseCaption", 7}, {"SendAudio", -1},       {"VoiceMask", 25},
        {"RequestState", 0}, {"BarTime", -1},     {"Damage", -1},          {"RadioText", -1},
        {"HintText", -1},    {"ReloadEffect", 2}, {"PlayerAnimEvent", -1}, {"AmmoDenied", 2},
        {"UpdateRadar", -1}, {"GameMessage", -1}, {"Votemap", -1},
    };
    CUserMessages* registry = Get_UserMessages();
    // ASSERT stops here on a different count, before the loop asks for types the registry may not
    // have.
    ASSERT_EQ(registry->Count(), 27);
    for (int32_t type = 0; type < 27; ++type) {
        EXPECT_STREQ(registry->GetName(type), expected[type].name) << type;
        EXPECT_EQ(registry->GetSize(type), expected[type].size) << expected[type].name;
        EXPECT_EQ(registry->Lookup(expected[type].name), type);
    }
    EXPECT_EQ(usermessages, registry);
}

// Each test gets its own registry with three messages, so hooks added in one test do not reach
// another or the game's shared table.
class UserMessagesTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_seen.clear();
        // Types follow the order of registration: Geiger is 0, SayText 1 and GameTitle 2. The
        // tests dispatch by these numbers.
        m_messages.Register("Geiger", 1);
        m_messages.Register("SayText", -1);
        m_messages.Register("GameTitle", 0);
    }
    // The reader points into m_buffer, so a second call changes what an earlier reader sees. Text
    // may have at most 63 characters; the length includes the terminator that ReadString stops at.
    CBitStreamReader Body(const char* text) {
        std::memset(m_buffer, 0, sizeof m_buffer);
        std::strcpy(reinterpret_cast<char*>(m_buffer), text);
        return CBitStreamReader(m_buffer, static_cast<int32_t>(std::strlen(text) + 1));
    }

    CUserMessages m_messages;
    unsigned char m_buffer[64];
};

TEST_F(UserMessagesTest, EveryHookReadsTheBodyFromItsStart) {
    // Both spellings find the same message, and its hooks run in the order they were added. Each
    // gets a reader at bit 0, so the second sees the whole text too.
    m_messages.HookMessage("saytext", &ReadAllHook);  // any case
    m_messages.HookMessage("SAYTEXT", &ReadAgainHook);
    CBitStreamReader reader = Body("hello");
    EXPECT_TRUE(m_messages.DispatchUserMessage(1, reader));
    EXPECT_EQ(g_seen, (std::vector<std::string>{"first:hello", "second:hello"}));
    // The engine's reader is left where it was.
    EXPECT_EQ(reader.currentBit, 0);
}

TEST_F(UserMessagesTest, EmptyBodyStillReachesItsHook) {
    m_messages.HookMessage("GameTitle", &EmptyBodyHook);
    // The buffer is not filled here; with a length of zero nothing is read from it.
    CBitStreamReader reader(m_buffer, 0);
    EXPECT_TRUE(m_messages.DispatchUserMessage(2, reader));
    EXPECT_EQ(g_seen, (std::vector<std::string>{"empty:0"}));
}

TEST_F(UserMessagesTest, BogusTypesAndMissingHooksAreReportedAndRefused) {
    qmtest::SpewCapture spew;
    CBitStreamReader reader = Body("x");
    // Three refusals: 3 is one past the last type, -1 is below the first, and 0 is registered but
    // has no hook. The "max" in the text is the count, so the highest valid type is 2.
    EXPECT_FALSE(m_messages.DispatchUserMessage(3, reader));
    EXPECT_FALSE(m_messages.DispatchUserMessage(-1, reader));
    EXPECT_FALSE(m_messages.DispatchUserMessage(0, reader));
    EXPECT_EQ(spew.AllText(),
              "CUserMessages::DispatchUserMessage:  Bogus msg type 3 (max == 3)\n"
              "CUserMessages::DispatchUserMessage:  Bogus msg type -1 (max == 3)\n"
              "CUserMessages::DispatchUserMessage:  missing client hook for Geiger\n");

    spew.Clear();
    m_messages.HookMessage("NoSuchMessage", &ReadAllHook);
    // A null name is reported like an unknown one and printed as empty text.
    m_messages.HookMessage(nullptr, &ReadAllHook);
    EXPECT_EQ(spew.AllText(),
              "CUserMessages::HookMessage:  no such message NoSuchMessage\n"
              "CUserMessages::HookMessage:  no such message \n");
    EXPECT_TRUE(g_seen.empty());
}

TEST_F(UserMessagesTest, TheGameTableRefusesTheTwentyEighthTypeAndDropsUnhookedMessages) {
    qmtest::SpewCapture spew;
    CBitStreamReader reader = Body("x");
    const int32_t animEvent = Get_UserMessages()->Lookup("PlayerAnimEvent");
    // This table is shared by the whole process, so the test first makes sure that nothing has
    // hooked the message it expects to be dropped.
    ASSERT_EQ(Get_UserMessages()->HookCount(animEvent), 0);
    EXPECT_FALSE(Get_UserMessages()->DispatchUserMessage(animEvent, reader));
    EXPECT_FALSE(Get_UserMessages()->DispatchUserMessage(27, reader));
    EXPECT_EQ(spew.AllText(),
              "CUserMessages::DispatchUserMessage:  missing client hook for PlayerAnimEvent\n"
              "CUserMessages::DispatchUserMessage:  Bogus msg type 27 (max == 27)\n");
}

TEST_F(UserMessagesTest, DuplicateRegistrationIsFatal) {
    // SetUp already registered "Geiger". The names differ only in case, which still makes this a
    // duplicate, in line with hooks being found in any case.
    EXPECT_FATAL_ERROR(m_messages.Register("geiger", 1), "geiger");
}

TEST_F(UserMessagesTest, HookAddedByARunningHookRunsInTheSamePass) {
    // A lambda converts to a plain function pointer only if it captures nothing, so the registry
    // is reached through a static.
    static CUserMessages* s_messages;
    s_messages = &m_messages;
    m_messages.HookMessage("SayText", [](CBitStreamReader& reader) {
        g_seen.push_back("adder");
        // The size is 1 only on the hook's first run, so it adds just one hook. The list grows
        // while dispatch is walking it, so dispatch must not rely on a length or iterator taken
        // before the hooks ran.
        if (g_seen.size() == 1) s_messages->HookMessage("SayText", &ReadAgainHook);
    });
    CBitStreamReader reader = Body("late");
    EXPECT_TRUE(m_messages.DispatchUserMessage(1, reader));
    EXPECT_EQ(g_seen, (std::vector<std::string>{"adder", "second:late"}));
}

}  // namespace
