// The chat base: printing with its new-line split and wrap, the line
// history (taking the oldest, expiry, colour over a line's life, stacking),
// the input line and the commands it sends, and the spectator-TV event.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/tessel.h"
#include "entities/sonnet.h"
#include "frame/engineinterfaces.h"
#include "host/fakeengine.h"
#include "host/hudplayer.h"
#include "hud/basehudchat.h"
#include "hud/hudmanager.h"
#include "lattice/convar.h"
#include "support/guiruntime.h"
#include "tessel/toolkit.h"

// How many seconds a line lives. The tests count on 12, so a line printed at 100 is gone at 112.
extern ConVar hud_saytext_time;

namespace {

// Keeps only the low byte of each character, which is enough for the plain ASCII these tests read
// back. The length is passed in, so no terminator is needed.
std::string Narrow(const char16_t* text, int32_t length) {
    std::string out;
    for (int32_t i = 0; i < length; ++i) out += static_cast<char>(text[i]);
    return out;
}

// Records what the game's chat would print for a player.
class RecordingChat : public CBaseHudChat {
public:
    RecordingChat() : CBaseHudChat("CHudChat") {}
    // Formats as a real printer would, so a test can tell text passed as an argument from text
    // wrongly used as the format. Anything past 255 characters is cut.
    void PrintFromPlayer(int32_t playerIndex, const char* format, ...) override {
        char text[256];
        va_list arguments;
        va_start(arguments, format);
        std::vsnprintf(text, sizeof text, format, arguments);
        va_end(arguments);
        fromPlayer.emplace_back(playerIndex, text);
    }
    std::vector<std::pair<int32_t, std::string>> fromPlayer;
};

class BaseHudChatTest : public ::testing::Test {
protected:
    // Panel width 90: lines measure 80 pixels, ten characters of the
    // host's "Default" font (8 pixels each, 16 tall).
    static constexpr int32_t kWide = 90;
    static constexpr int32_t kTall = 200;

    // The engine pointers are set before the chat exists, and the schemes and the size are applied
    // before the closing tick, which measures with them. Sixteen clients make this a multiplayer
    // game; with one, printing shows nothing.
    void SetUp() override {
        m_engine.globals.maxClients = 16;
        m_engine.globals.curtime = 100.0f;
        m_engine.engineClient.SetInGame(true);
        g_pGlobals = &m_engine.globals;
        g_pEngineClient = &m_engine.engineClient;
        g_pGameEventManager = &m_engine.gameEvents;
        g_pEngineSound = &m_engine.engineSound;
        g_pSoundEmitter = &m_engine.soundEmitter;
        // Drops elements an earlier test may have left in the global manager.
        g_HudManager.Shutdown();
        m_gui = std::make_unique<qmtest::GuiRuntime>(m_engine);
        m_player = std::make_unique<host::HudPlayer>();
        // The spectator-TV event as the engine declares it.
        m_engine.gameEvents.Declare("qxtv_chat", {{"text", host::EventKeyType::String}});
        // The manager takes the chat over, so m_chat is a plain pointer that must not be used
        // after the manager's Shutdown().
        m_chat = new RecordingChat;
        g_HudManager.AddElement(m_chat);
        m_chat->Init();
        tessel::ISchemeService* schemes = tessel::GetSchemeService();
        tessel::IScheme* scheme = schemes->GetIScheme(schemes->GetDefaultScheme());
        m_chat->ApplyScheme(scheme);
        for (int32_t i = 0; i < CBaseHudChat::kLineCount; ++i) m_chat->GetLine(i)->ApplyScheme(scheme);
        m_chat->SetDimensions(kWide, kTall);
        m_chat->Tick();  // line height and widths
    }
    // The chat leaves the event manager before Shutdown() ends its life, or the manager would keep
    // a dangling listener. The player and the toolkit go next, and the global pointers are cleared
    // last, while m_engine itself still exists.
    void TearDown() override {
        m_engine.gameEvents.RemoveListener(m_chat);
        g_HudManager.Shutdown();
        m_player.reset();
        m_gui.reset();
        hud_saytext_time.SetString("12");
        g_pGlobals = nullptr;
        g_pEngineClient = nullptr;
        g_pGameEventManager = nullptr;
        g_pEngineSound = nullptr;
        g_pSoundEmitter = nullptr;
    }

    static std::string TextOf(CBaseHudChatLine* line) {
        return Narrow(line->TextData(), line->GetTextLength());
    }
    // Shown lines, oldest first.
    std::vector<std::string> Shown() const {
        // Sorted by sequence number because a slot's position in the array says nothing about age
        // once slots are reused.
        std::vector<std::pair<int32_t, std::string>> shown;
        for (int32_t i = 0; i < CBaseHudChat::kLineCount; ++i)
            if (m_chat->GetLine(i)->IsShown())
                shown.emplace_back(m_chat->GetLine(i)->GetSequence(), TextOf(m_chat->GetLine(i)));
        std::sort(shown.begin(), shown.end());
        std::vector<std::string> texts;
        for (auto& entry : shown) texts.push_back(entry.second);
        return texts;
    }
    // Gives null when no shown line has exactly this text. Most callers use the result unchecked,
    // so the line must be on show at that point.
    CBaseHudChatLine* LineWithText(const std::string& text) const {
        for (int32_t i = 0; i < CBaseHudChat::kLineCount; ++i)
            if (m_chat->GetLine(i)->IsShown() && TextOf(m_chat->GetLine(i)) == text) return m_chat->GetLine(i);
        return nullptr;
    }
    // Replaces the whole entry rather than adding to it.
    void Type(const char16_t* text) {
        m_chat->GetInputEntry()->SetText(text);
        m_chat->GetInputEntry()->CursorTextEnd();
    }
    // Goes straight to the entry, so the result does not depend on keyboard focus.
    void Key(int32_t code) { m_chat->GetInputEntry()->HandleKeyCodeTyped(code); }

    host::FakeEngine m_engine;
    std::unique_ptr<qmtest::GuiRuntime> m_gui;
    std::unique_ptr<host::HudPlayer> m_player;
    RecordingChat* m_chat = nullptr;  // the HUD manager's
};

// Each new line ends a piece, and a piece with nothing to show makes no line: "one\n\ntwo" gives
// two lines, and a lone "\n" gives none. In the fourth case the piece before the first new line
// holds only control bytes and vanishes the same way.
TEST_F(BaseHudChatTest, NewLinesSplitTextsIntoLinesInOrderAndControlBytesLead) {
    const struct Case {
        const char* text;
        std::vector<std::string> lines;
    } cases[] = {
        {"A\nB", {"A", "B"}},
        {"\n", {}},
        {"", {}},
        {"\x01\x02\ntold\n", {"told"}},
        {"one\n\ntwo", {"one", "two"}},
        // A player's text is never formatted again.
        {"5%s%d%n", {"5%s%d%n"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        m_chat->Clear();
        // The text goes in as an argument, so its percent signs are data from the start and must
        // come out unchanged.
        m_chat->Printf("%s", c.text);
        EXPECT_EQ(Shown(), c.lines);
    }

    m_chat->Clear();
    m_chat->Printf("%s", "A\nB");
    // Positions are set by the tick, not by printing, so one has to run before they are read.
    m_chat->Tick();
    int32_t ax = 0, ay = 0, bx = 0, by = 0;
    LineWithText("A")->GetPosition(ax, ay);
    LineWithText("B")->GetPosition(bx, by);
    EXPECT_LT(ay, by) << "the earlier line sits above";
}

// Nine characters measure 72 pixels and fit, while ten reach 80 and do not. Without a blank the
// break then falls at index 8, so "0123456789" leaves eight characters on the first line and two
// on the next. With a blank the break goes there instead, and the blank is not carried over.
TEST_F(BaseHudChatTest, LongTextsWrapAtTheLastBlankOrBeforeTheOverflowingCharacter) {
    const struct Case {
        const char* text;
        std::vector<std::string> lines;
    } cases[] = {
        {"0123456789", {"01234567", "89"}},                    // the 10th character reaches 80 pixels
        {"ABCDEFGHIJKLMNOP", {"ABCDEFGH", "IJKLMNOP"}},        // no byte lost
        {"hello world again", {"hello", "world", "again"}},    // blanks are eaten
        {"short", {"short"}},
        {"ninechars", {"ninechars"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        m_chat->Clear();
        m_chat->Printf("%s", c.text);
        EXPECT_EQ(Shown(), c.lines);
    }
    // The break index itself, for a measure of 80 pixels.
    EXPECT_EQ(m_chat->ComputeBreakIndex(80, "ABCDEFGHIJKL", 12), 8);
    // The blank at index 2 wins over the later break at 8.
    EXPECT_EQ(m_chat->ComputeBreakIndex(80, "ab cdefghijkl", 13), 2);
    // When everything fits, the index is the full length.
    EXPECT_EQ(m_chat->ComputeBreakIndex(80, "abc", 3), 3);
    // With no width at all nothing fits, and the index is 0 rather than at least one character.
    EXPECT_EQ(m_chat->ComputeBreakIndex(0, "abc", 3), 0);
    // A byte above 127 is a break candidate too.
    EXPECT_EQ(m_chat->ComputeBreakIndex(80, "abcd\xE9""fghijkl", 12), 4);
}

TEST_F(BaseHudChatTest, AFullHistoryGivesUpItsOldestLineAndTiesGoByArrayPosition) {
    // All eight lines are printed at time 100 and so are equally old. The ninth then takes slot 0,
    // the first of the tied slots, and the other seven stay where they are.
    for (int32_t i = 0; i < CBaseHudChat::kLineCount; ++i) m_chat->Printf("same%d", i);
    m_chat->Printf("%s", "ninth");
    EXPECT_EQ(TextOf(m_chat->GetLine(0)), "ninth");
    for (int32_t i = 1; i < CBaseHudChat::kLineCount; ++i) EXPECT_EQ(TextOf(m_chat->GetLine(i)), "same" + std::to_string(i));

    m_chat->Clear();
    // One second between prints gives every line its own age, t0 at 100 up to t7 at 107.
    for (int32_t i = 0; i < CBaseHudChat::kLineCount; ++i) {
        m_engine.globals.curtime = 100.0f + static_cast<float>(i);
        m_chat->Printf("t%d", i);
    }
    // The oldest line's slot is freed and used again, so the oldest line
    // left is no longer the first in the array.
    LineWithText("t0")->SetShown(false);
    // t8 goes into the slot t0 left free and pushes nothing out. t9 finds every slot taken and
    // replaces t1, which was printed at 101 and is now the oldest.
    m_engine.globals.curtime = 108.0f;
    m_chat->Printf("%s", "t8");
    m_engine.globals.curtime = 109.0f;
    m_chat->Printf("%s", "t9");
    EXPECT_EQ(Shown(), (std::vector<std::string>{"t2", "t3", "t4", "t5", "t6", "t7", "t8", "t9"}));
}

TEST_F(BaseHudChatTest, ASinglePlayerGameShowsNothingAndLinesExpireOrGoWithTheConnection) {
    // With one client the text is dropped at printing, not just hidden: raising the count again
    // does not bring "alone" back.
    m_engine.globals.maxClients = 1;
    m_chat->Printf("%s", "alone");
    EXPECT_TRUE(Shown().empty());
    m_engine.globals.maxClients = 16;

    m_chat->Printf("%s", "hello");
    // Printed at 100 with 12 seconds to live, the line is still there at 111.9 and gone at exactly
    // 112, so the end time itself counts as expired.
    m_engine.globals.curtime = 111.9f;
    m_chat->Tick();
    EXPECT_EQ(Shown(), std::vector<std::string>{"hello"});
    m_engine.globals.curtime = 112.0f;
    m_chat->Tick();
    EXPECT_TRUE(Shown().empty());

    // Out of the game but still connected (loading the next level): lines stay.
    m_chat->Printf("%s", "bye");
    m_engine.engineClient.SetInGame(false);
    m_chat->Tick();
    EXPECT_EQ(Shown(), std::vector<std::string>{"bye"});
    // Only losing the connection clears the line. Its age plays no part, because the clock has not
    // moved since it was printed.
    m_engine.engineClient.connected = false;
    m_chat->Tick();
    EXPECT_TRUE(Shown().empty());
}

// ColorAt() takes the base colour, the start, the end and the present time. The pulse mixes in
// white: at 100.625 the mix is 7/8, so green and blue are 255 * 0.875 = 223 after truncation. By
// 106 the plain colour is back. Half a second before the end, colour and alpha are both halved,
// 127.5 cut to 127, and at the end all four parts are 0.
TEST_F(BaseHudChatTest, ALinePulsesWhiteThenHoldsItsColourThenFades) {
    const Color red(255, 0, 0, 255);
    const struct Case {
        float now;
        Color expected;
    } cases[] = {
        {100.0f, Color(255, 255, 255, 255)},     // the pulse's peak
        {100.3125f, Color(255, 0, 0, 255)},      // half a pulse later: trough
        {100.625f, Color(255, 223, 223, 255)},   // the second peak, 1 - 1/8 strong
        {106.0f, Color(255, 0, 0, 255)},
        {111.5f, Color(127, 0, 0, 127)},
        {112.0f, Color(0, 0, 0, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.now);
        const Color got = CBaseHudChatLine::ColorAt(red, 100.0f, 112.0f, c.now);
        EXPECT_EQ(got.r(), c.expected.r());
        EXPECT_EQ(got.g(), c.expected.g());
        EXPECT_EQ(got.b(), c.expected.b());
        EXPECT_EQ(got.a(), c.expected.a());
    }

    // The tick recolours the line's whole text with that colour.
    m_chat->Printf("%s", "fading");
    CBaseHudChatLine* line = LineWithText("fading");
    line->SetTextColor(red);
    // The line was printed at 100, so this is the 111.5 case of the table above, now reached
    // through the tick.
    m_engine.globals.curtime = 111.5f;
    m_chat->Tick();
    // A single run shows that the recolouring replaced the old colour instead of adding a second
    // run.
    ASSERT_EQ(line->GetRunCount(), 1);
    EXPECT_EQ(line->GetRun(0).colour.r(), 127);
    EXPECT_EQ(line->GetRun(0).colour.a(), 127);
    EXPECT_EQ(TextOf(line), "fading");
}

TEST_F(BaseHudChatTest, TheTickStacksLinesUpwardAboveTheInputLine) {
    m_chat->Printf("%s", "old");
    m_engine.globals.curtime = 101.0f;
    m_chat->Printf("%s", "new");
    m_chat->Tick();
    // Line height 16 + 2; the input line sits on the bottom row and the
    // history keeps one line's gap above it.
    EXPECT_EQ(m_chat->GetLineHeight(), 18);
    int32_t x = 0, y = 0, w = 0, h = 0;
    m_chat->GetInputLine()->GetRect(x, y, w, h);
    EXPECT_EQ(x, 1);
    // In numbers 200 - 18 - 1 = 181, one pixel clear of the bottom edge. The width is likewise one
    // pixel short on either side.
    EXPECT_EQ(y, kTall - 18 - 1);
    EXPECT_EQ(w, kWide - 2);
    EXPECT_EQ(h, 18);
    LineWithText("new")->GetRect(x, y, w, h);
    // 163, one line height above the input line's top at 181. The older line is a further 18 up,
    // at 145, so new lines push old ones upward.
    EXPECT_EQ(y, kTall - 19 - 18);
    EXPECT_EQ(w, kWide);
    LineWithText("old")->GetRect(x, y, w, h);
    EXPECT_EQ(y, kTall - 19 - 36);
    // 56 pixels for two shown lines: three line heights of 18, plus 2.
    EXPECT_EQ(m_chat->GetHistoryHeight(), 18 * 3 + 2);
    // Shown lines first, oldest first.
    EXPECT_EQ(TextOf(m_chat->GetLine(0)), "old");
    EXPECT_EQ(TextOf(m_chat->GetLine(1)), "new");

    // An empty history has no height at all, not even that of the gap.
    m_chat->Clear();
    m_chat->Tick();
    EXPECT_EQ(m_chat->GetHistoryHeight(), 0);
}

TEST_F(BaseHudChatTest, PrintingPlaysTheChatSoundToTheLocalPlayer) {
    // Cleared first so that the single sound found below must come from this print.
    m_engine.engineSound.ClearEmitted();
    m_chat->Printf("%s", "ping");
    ASSERT_EQ(m_engine.engineSound.Emitted().size(), 1u);
    EXPECT_EQ(m_engine.engineSound.Emitted()[0].sample, "HudChat.Message");
    EXPECT_EQ(m_engine.engineSound.Emitted()[0].entityIndex, -1);
}

// Each case opens the input, types, presses one key and compares everything sent. Mode 1 sends
// "say"; 2 and 7 both send "say_team", so an unusual mode still sends. Double quotes become single
// ones and control characters are dropped. If nothing is left after that, nothing is sent, just as
// with an empty entry. The literal holding "\x01" is split because the following "c" would
// otherwise be read as part of the hex escape.
TEST_F(BaseHudChatTest, EnterSendsWhatWasTypedAsOneQuotedCommand) {
    const struct Case {
        int32_t mode;
        const char16_t* typed;
        int32_t key;
        const char* sent;  // null: nothing
    } cases[] = {
        {1, u"hello", CBaseHudChat::kKeyEnter, "say \"hello\""},
        {2, u"hello", CBaseHudChat::kKeyPadEnter, "say_team \"hello\""},
        {7, u"hi", CBaseHudChat::kKeyEnter, "say_team \"hi\""},
        {1, u"", CBaseHudChat::kKeyEnter, nullptr},
        {1, u"hello", CBaseHudChat::kKeyEscape, nullptr},
        // A quote cannot end the quoting: the rest stays part of the text.
        {1, u"a\"; quit", CBaseHudChat::kKeyEnter, "say \"a'; quit\""},
        {1, u"\"\"", CBaseHudChat::kKeyEnter, "say \"''\""},
        // Control characters would end the command line.
        {1, u"a\tb\x01" u"c\x7F", CBaseHudChat::kKeyEnter, "say \"abc\""},
        {1, u"\t\x02", CBaseHudChat::kKeyEnter, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sent ? c.sent : "nothing");
        // The commands pile up across cases, and each case compares the whole list.
        m_engine.engineClient.ClearCommands();
        m_chat->OpenInput(c.mode);
        EXPECT_TRUE(m_chat->GetInputLine()->IsShown());
        EXPECT_TRUE(m_chat->IsKeyboardInputAccepted());
        Type(c.typed);
        Key(c.key);
        EXPECT_EQ(m_engine.engineClient.Commands(),
                  c.sent ? std::vector<std::string>{c.sent} : std::vector<std::string>{});
        // Closing and giving up the keyboard happen for either key, whether or not something was
        // sent.
        EXPECT_FALSE(m_chat->GetInputLine()->IsShown());
        EXPECT_FALSE(m_chat->IsKeyboardInputAccepted());
    }
}

TEST_F(BaseHudChatTest, OpeningSetsThePromptAndTabIsSwallowed) {
    char prompt[32];
    m_chat->OpenInput(1);
    m_chat->GetInputLine()->GetPrompt()->GetText(prompt, sizeof prompt);
    EXPECT_STREQ(prompt, "Say :");
    EXPECT_EQ(m_chat->GetMessageMode(), 1);
    Type(u"left over");
    // Opened again without closing first, so the emptied entry is the work of opening and not of
    // closing.
    m_chat->OpenInput(2);
    m_chat->GetInputLine()->GetPrompt()->GetText(prompt, sizeof prompt);
    EXPECT_STREQ(prompt, "Say (TEAM) :");
    EXPECT_EQ(m_chat->GetInputEntry()->GetTextLength(), 0) << "opening empties the entry";

    Type(u"abc");
    // Tab neither closes the line nor adds a character: the length stays 3.
    Key(CBaseHudChat::kKeyTab);
    EXPECT_TRUE(m_chat->GetInputLine()->IsShown());
    EXPECT_EQ(m_chat->GetInputEntry()->GetTextLength(), 3);
    EXPECT_EQ(m_chat->GetInputEntry()->CharLimit(), 127);
}

// Mode 2 has the longer command word and so leaves the least room: ten bytes before the text and
// one closing quote after it. If the buffer cut the command short, the quote would be lost first
// and the text would no longer be closed.
TEST_F(BaseHudChatTest, TheLongestEntryKeepsItsClosingQuote) {
    std::u16string typed(CBaseHudChatEntry::kMaxChars, u'x');
    m_chat->OpenInput(2);
    Type(typed.c_str());
    Key(CBaseHudChat::kKeyEnter);
    ASSERT_EQ(m_engine.engineClient.Commands().size(), 1u);
    const std::string& sent = m_engine.engineClient.Commands()[0];
    // Strictly less, because the terminating zero needs a byte of the buffer too.
    EXPECT_LT(sent.size(), static_cast<size_t>(CBaseHudChat::kCommandBytes));
    EXPECT_EQ(sent.back(), '"');
    EXPECT_EQ(sent, "say_team \"" + std::string(CBaseHudChatEntry::kMaxChars, 'x') + "\"");
}

TEST_F(BaseHudChatTest, LevelShutdownAndResetClearLinesAndInput) {
    m_chat->OpenInput(1);
    m_chat->Printf("%s", "one");
    // Takes effect at once: no tick runs before the lines and the input are checked. The same
    // holds for Reset() below.
    m_chat->LevelShutdown();
    EXPECT_TRUE(Shown().empty());
    EXPECT_FALSE(m_chat->GetInputLine()->IsShown());

    m_chat->Printf("%s", "two");
    m_chat->Reset();
    EXPECT_TRUE(Shown().empty());
    EXPECT_EQ(m_chat->GetHistoryHeight(), 0);
}

TEST_F(BaseHudChatTest, SpectatorTvChatIsPrintedForTheLocalPlayerOnly) {
    // Set after the chat was initialised, so the index has to be read when the event arrives.
    m_player->index = 3;
    ASSERT_TRUE(m_engine.gameEvents.FireFromServer("qxtv_chat", {{"text", "nice %s shot"}}));
    ASSERT_EQ(m_chat->fromPlayer.size(), 1u);
    EXPECT_EQ(m_chat->fromPlayer[0].first, 3);
    // The "%s" in the event's text survives, which shows it was passed as an argument and not as
    // the format.
    EXPECT_EQ(m_chat->fromPlayer[0].second, "(ZentraTV) nice %s shot");

    // Without a local player there is nobody to print for, and the count stays at one.
    m_player.reset();
    m_engine.gameEvents.FireFromServer("qxtv_chat", {{"text", "unheard"}});
    EXPECT_EQ(m_chat->fromPlayer.size(), 1u);
}

}  // namespace
