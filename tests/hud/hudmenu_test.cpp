// The numbered menu: "ShowMenu" pieces joined into one text, its lines and
// item numbers, the choice sent back as "menuselect", the open, pulse and
// close events of the HUD animation script, its timing on the engine's real
// time, the server's text kept within its buffers, and what it paints.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "frame/engineinterfaces.h"
#include "frame/usermessages.h"
#include "host/fakeengine.h"
#include "host/hudanimationscript.h"
#include "host/hudplayer.h"
#include "hud/hudframelink.h"
#include "hud/hudmanager.h"
#include "hud/hudmenu.h"
#include "lattice/bitstream.h"
#include "support/filesandbox.h"
#include "support/guiruntime.h"
#include "tessel/animationcontroller.h"
#include "tessel/panel.h"

namespace {

// A link reduced to what the menu tests need. No buttons are held, because the tests choose items
// by calling SelectMenuItem directly, and visibility requests are ignored.
class MenuFrameLink final : public IHudFrameLink {
public:
    MenuFrameLink() : m_previous(Hud_SetFrameLink(this)) {}
    ~MenuFrameLink() { Hud_SetFrameLink(m_previous); }
    MenuFrameLink(const MenuFrameLink&) = delete;
    MenuFrameLink& operator=(const MenuFrameLink&) = delete;
    int32_t CurrentButtonBits() override { return 0; }
    tessel::Panel* ViewportPanel() override { return viewport; }
    tessel::AnimationController* ViewportAnimator() override { return animator; }
    void ApplyHudVisibility() override {}
    tessel::Panel* viewport = nullptr;
    tessel::AnimationController* animator = nullptr;

private:
    IHudFrameLink* m_previous;
};

// One "ShowMenu" body: slots (16 bits), display time (signed byte), more to
// come (byte), then the text piece when slots is not 0.
std::vector<uint8_t> ShowMenuBody(int32_t slots, int32_t displayTime, int32_t more, const std::string& text) {
    // The slots go low byte first: 0x8001 becomes 01 80. A negative time keeps its low eight bits,
    // so -3 is sent as FD and read back as a signed byte.
    std::vector<uint8_t> body = {static_cast<uint8_t>(slots & 0xFF), static_cast<uint8_t>((slots >> 8) & 0xFF),
                                 static_cast<uint8_t>(displayTime & 0xFF), static_cast<uint8_t>(more)};
    // With slots 0 the body ends after four bytes and the text argument is ignored. This is the
    // message that closes a menu.
    if (slots != 0) {
        body.insert(body.end(), text.begin(), text.end());
        // The reader needs this zero to find the end of the piece; the test of the cut message
        // removes it.
        body.push_back(0);
    }
    return body;
}

// Sets up one menu inside the global HUD manager, with a real animation script and a clock that
// the tests move by hand. Shutdown runs first in SetUp, because elements from other tests would
// otherwise still be in the manager.
class HudMenuTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_pEngineClient = &m_engine.engineClient;
        g_pGlobals = &m_engine.globals;
        m_engine.engineClient.SetInGame(true);
        // The base for the close times in the tests: a choice made now closes at 101, one second
        // of closing time later.
        m_engine.globals.realtime = 100.0f;
        g_HudManager.Shutdown();
        // The HUD shows nothing without a local player, so WantsToDraw could not be true without
        // this.
        m_player = std::make_unique<host::HudPlayer>();
        m_link.viewport = &m_viewport;
        m_link.animator = &m_animator;
        // The script must be on disk and the file system's root set before the animator loads it.
        // If loading fails, the fatal check ends SetUp and the test body does not run.
        m_sandbox.Write(host::kHudAnimationScriptFile, host::HudAnimationScriptText());
        m_engine.fileSystem.SetRoot(m_sandbox.files.Root());
        ASSERT_TRUE(m_animator.UseScriptFile(0, host::kHudAnimationScriptFile, true));
        m_menu = new CHudMenu;
        g_HudManager.AddElement(m_menu);
        // The element's start without its hook: every test's Init would add
        // one more handler to the registry.
        m_menu->Reset();
        // Set by hand to round numbers, so the times in the tests can be worked out easily.
        m_menu->m_flOpenCloseTime = 1.0f;
        m_menu->m_flTextScan = 1.0f;
        m_menu->m_flSelectionAlphaOverride = 255.0f;
        // One font for all three uses; the measuring test swaps in another for the items.
        const HFont font = m_engine.surface.Fonts().Find("Default");
        m_menu->m_hTextFont = font;
        m_menu->m_hItemFont = font;
        m_menu->m_hItemFontPulsing = font;
    }
    void TearDown() override {
        // Deletes the menu while the player, the viewport and the engine pointers still exist.
        g_HudManager.Shutdown();
        m_player.reset();
        g_pEngineClient = nullptr;
        g_pGlobals = nullptr;
    }

    // Hands the body straight to the element and bypasses the message registry, so no hook is
    // needed. The body is a local that stays alive for the whole call, as the reader works on its
    // bytes.
    void Send(int32_t slots, int32_t displayTime, int32_t more, const std::string& text) {
        const std::vector<uint8_t> body = ShowMenuBody(slots, displayTime, more, text);
        CBitStreamReader reader(body.data(), static_cast<int32_t>(body.size()));
        m_menu->OnShowMenuMessage(reader);
    }

    // The events whose animations run now, one entry per animation.
    std::vector<std::string> Running() const {
        std::vector<std::string> events;
        for (int32_t i = 0; i < m_animator.RunningCount(); ++i)
            events.emplace_back(m_animator.SymbolText(m_animator.RunningAt(i).event));
        return events;
    }
    // Counts animations, not events: an event with two animations running gives 2.
    int32_t RunningOf(const char* event) const {
        int32_t n = 0;
        for (const std::string& e : Running()) n += e == event ? 1 : 0;
        return n;
    }
    std::u16string LineText(int32_t i) const {
        // A line is a start and a length within the displayed text and has no terminator of its
        // own, so it is copied out by length. The text is shared by the class and changes with the
        // next menu.
        const CHudMenuLine_t& line = m_menu->LineAt(i);
        return std::u16string(CHudMenu::DisplayedText() + line.startchar, static_cast<size_t>(line.length));
    }

    host::FakeEngine m_engine;
    qmtest::GuiRuntime m_gui{m_engine};
    qmtest::FileSandbox m_sandbox{"qm_hudmenu_"};
    tessel::Panel m_viewport{nullptr, "viewport"};
    tessel::AnimationController m_animator{&m_viewport};
    MenuFrameLink m_link;
    std::unique_ptr<host::HudPlayer> m_player;
    CHudMenu* m_menu = nullptr;  // owned by the HUD manager
};

// ---- Message ---------------------------------------------------------------------

TEST_F(HudMenuTest, PiecesJoinIntoOneTextThatOpensOnceWhenTheLastArrives) {
    // A piece with more to come is only stored: no lines are made and no opening event is started
    // until a piece arrives with 0 in that place.
    Send(0x7, 0, 1, "Pick one\n");
    EXPECT_EQ(RunningOf("MenuOpen"), 0) << "no opening before the text is whole";
    EXPECT_EQ(m_menu->LineCount(), 0);
    Send(0x7, 0, 1, "->1 Alpha\n->2 Beta\n");
    EXPECT_EQ(RunningOf("MenuOpen"), 0);
    Send(0x7, 0, 0, "->3 Gamma");
    EXPECT_STREQ(CHudMenu::RawText(), "Pick one\n->1 Alpha\n->2 Beta\n->3 Gamma");
    EXPECT_EQ(RunningOf("MenuOpen"), 2);  // the event's two animations
    EXPECT_TRUE(m_menu->IsMenuOpen());
    // -1 stands for no choice yet; 0 could not be told from a plain line's item number.
    EXPECT_EQ(m_menu->SelectedItem(), -1);

    ASSERT_EQ(m_menu->LineCount(), 4);
    // Plain lines carry item 0. For an item line the arrow is dropped from the shown text but the
    // digit stays, so "->1 Alpha" gives item 1 and "1 Alpha".
    const struct {
        int32_t item;
        std::u16string text;
    } expected[] = {{0, u"Pick one"}, {1, u"1 Alpha"}, {2, u"2 Beta"}, {3, u"3 Gamma"}};
    for (int32_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(m_menu->LineAt(i).menuitem, expected[i].item);
        EXPECT_EQ(LineText(i), expected[i].text) << "an item shows from its digit on";
    }

    // A new menu after a finished one replaces the text.
    Send(0x1, 0, 0, "->1 Only");
    EXPECT_STREQ(CHudMenu::RawText(), "->1 Only");
    EXPECT_EQ(m_menu->LineCount(), 1);
}

TEST_F(HudMenuTest, LinesSplitAtCarriageReturnsAndLineFeedsAndSkipEmptyOnes) {
    // The expected lists hold an entry for each empty line that "\r\n" makes, and the loop below
    // drops it. In the first case the raw lines are "Title", "1 A", "" and "2 B", so three lines
    // remain with the items 0, 1 and 2. In the saturating case only the number is limited; the
    // text keeps its digits.
    const struct {
        const char* label;
        const char* text;
        std::vector<int32_t> items;
        std::vector<std::u16string> lines;
    } cases[] = {
        {"carriage returns read as line feeds", "Title\r->1 A\r\n->2 B", {0, 1, 0, 2}, {u"Title", u"1 A", u"", u"2 B"}},
        {"empty lines dropped", "\n\nTitle\n\n", {0}, {u"Title"}},
        {"an item number after white space", "-> 7 Seven", {7}, {u" 7 Seven"}},
        {"no number keeps the line plain", "->Back", {0}, {u"Back"}},
        {"a huge number saturates", "->99999999999 Big", {INT32_MAX}, {u"99999999999 Big"}},
        {"a negative number", "->-4 Minus", {-4}, {u"-4 Minus"}},
        {"an arrow inside a line is text", "Go ->2 now", {0}, {u"Go ->2 now"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Ends with no more to come, so the next case starts a new text instead of adding to this
        // one.
        Send(0x3FF, 0, 0, c.text);
        // "\r\n" makes an empty line, which is not kept.
        std::vector<int32_t> items;
        std::vector<std::u16string> lines;
        for (size_t i = 0; i < c.items.size(); ++i)
            if (!c.lines[i].empty()) {
                items.push_back(c.items[i]);
                lines.push_back(c.lines[i]);
            }
        // Fatal, because the loop below indexes the expected vectors by the menu's own line count.
        ASSERT_EQ(m_menu->LineCount(), static_cast<int32_t>(lines.size()));
        for (int32_t i = 0; i < m_menu->LineCount(); ++i) {
            EXPECT_EQ(m_menu->LineAt(i).menuitem, items[static_cast<size_t>(i)]);
            EXPECT_EQ(LineText(i), lines[static_cast<size_t>(i)]);
        }
    }
}

TEST_F(HudMenuTest, LinesAreMeasuredInTheirFonts) {
    tessel::ISurfaceService* surface = tessel::GetSurfaceService();
    ASSERT_NE(surface, nullptr);
    const HFont small = m_engine.surface.Fonts().Find("DefaultSmall");
    // Changed before the message is sent, since the lines are measured when the text is complete.
    m_menu->m_hItemFont = small;
    Send(0x1, 0, 0, "Heading line\n->1 Go");
    ASSERT_EQ(m_menu->LineCount(), 2);
    int32_t heading = 0;
    for (char16_t c : std::u16string(u"Heading line")) heading += surface->GetCharacterWidth(m_menu->m_hTextFont, c);
    int32_t item = 0;
    // Measured without the arrow, since the width has to match what is shown.
    for (char16_t c : std::u16string(u"1 Go")) item += surface->GetCharacterWidth(small, c);
    EXPECT_EQ(m_menu->LineAt(0).pixels, heading);
    EXPECT_EQ(m_menu->LineAt(1).pixels, item);
    EXPECT_EQ(m_menu->MenuWidth(), std::max(heading, item));
    // One row in each font, added up; the width, in contrast, is that of the widest line.
    EXPECT_EQ(m_menu->MenuHeight(), surface->GetFontTall(m_menu->m_hTextFont) + surface->GetFontTall(small));
}

TEST_F(HudMenuTest, NamesAreExpandedFromTheEnginesTextMessages) {
    m_engine.textMessages.Add("MenuTitle", "title", 0, "Choose a side");
    // A name with a matching text message is replaced by its text. One without a match stays as
    // written, with its # sign.
    Send(0x1, 0, 0, "#MenuTitle\n->1 #Unknown");
    ASSERT_EQ(m_menu->LineCount(), 2);
    EXPECT_EQ(LineText(0), u"Choose a side");
    EXPECT_EQ(LineText(1), u"1 #Unknown");
}

TEST_F(HudMenuTest, SlotsAreSixteenBitsSignExtended) {
    // Bit 15 is set, so the 16-bit value is negative and widens to 0xFFFF8001 instead of
    // 0x00008001.
    Send(0x8001, 0, 0, "->1 A");
    EXPECT_EQ(m_menu->ValidSlots(), static_cast<int32_t>(0xFFFF8001u));
}

TEST_F(HudMenuTest, ServerTextStaysWithinTheRawAndDisplayedBuffers) {
    // Pieces keep appending while more is announced; the raw text keeps 511.
    const std::string piece(2047, 'x');
    // The first piece alone fills the buffer, so the second and the tail are dropped entirely. No
    // "->1 tail" is left to make a second line, and the stored text is all x.
    Send(0x1, 0, 1, piece);
    Send(0x1, 0, 1, piece);
    Send(0x1, 0, 0, "->1 tail");
    EXPECT_EQ(std::string(CHudMenu::RawText()), std::string(CHudMenu::kRawTextBytes - 1, 'x'));
    ASSERT_EQ(m_menu->LineCount(), 1);
    EXPECT_EQ(m_menu->LineAt(0).length, CHudMenu::kRawTextBytes - 1);

    // A name that expands to more than the displayed text holds is cut.
    m_engine.textMessages.Add("Long", "title", 0, std::string(600, 'y'));
    // The raw text is just 11 characters long here, so it is the expansion that has to be limited:
    // 600 + 1 + 600 characters are cut to 511.
    Send(0x1, 0, 0, "#Long #Long");
    ASSERT_EQ(m_menu->LineCount(), 1);
    EXPECT_EQ(m_menu->LineAt(0).length, CHudMenu::kRawTextBytes - 1);
    EXPECT_EQ(std::u16string(CHudMenu::DisplayedText()).size(), static_cast<size_t>(CHudMenu::kRawTextBytes - 1));
}

TEST_F(HudMenuTest, ACutMessageChangesNothing) {
    // A complete menu comes first, so there is a known state that the broken messages could
    // damage.
    Send(0x3, 0, 0, "->1 A\n->2 B");
    std::vector<uint8_t> body = ShowMenuBody(0x1, 0, 0, "->1 Other");
    body.pop_back();  // the piece's terminator is missing
    CBitStreamReader reader(body.data(), static_cast<int32_t>(body.size()));
    m_menu->OnShowMenuMessage(reader);
    EXPECT_STREQ(CHudMenu::RawText(), "->1 A\n->2 B");
    // The slots field of the cut message was readable and held 0x1, but it is not taken over: the
    // message counts as a whole or not at all.
    EXPECT_EQ(m_menu->ValidSlots(), 0x3);

    // One byte cannot hold the 16-bit slots, so the reading fails at the first field.
    const uint8_t shortBody[] = {0x00};
    CBitStreamReader cut(shortBody, 1);
    m_menu->OnShowMenuMessage(cut);
    EXPECT_TRUE(m_menu->IsMenuOpen());
}

TEST_F(HudMenuTest, InitHooksTheMessageAndAMissingElementIgnoresIt) {
    CUserMessages* registry = Get_UserMessages();
    const int32_t type = registry->Lookup("ShowMenu");
    ASSERT_GE(type, 0);
    // Compared with the count from before, because the registry is shared by the process and may
    // hold hooks from elsewhere.
    const int32_t hooks = registry->HookCount(type);
    m_menu->Init();
    EXPECT_EQ(registry->HookCount(type), hooks + 1);
    EXPECT_FALSE(m_menu->IsDisplayed());

    // Through the registry: the element receives the body.
    std::vector<uint8_t> body = ShowMenuBody(0x1, 0, 0, "->1 Hooked");
    CBitStreamReader reader(body.data(), static_cast<int32_t>(body.size()));
    EXPECT_TRUE(registry->DispatchUserMessage(type, reader));
    EXPECT_TRUE(m_menu->IsMenuOpen());

    // Deletes the menu but leaves its hook in the registry, so the handler has to cope with the
    // element being gone.
    g_HudManager.Shutdown();
    // The menu was deleted by the manager, so the fixture's pointer would dangle.
    m_menu = nullptr;
    // A new reader over the same body, since the first one has already been read through.
    CBitStreamReader again(body.data(), static_cast<int32_t>(body.size()));
    EXPECT_TRUE(registry->DispatchUserMessage(type, again));  // nothing to reach, nothing breaks
}

// ---- Selection and timing ----------------------------------------------------------

TEST_F(HudMenuTest, AnAllowedKeySendsTheChoicePulsesAndCloses) {
    // 0x5 sets bits 0 and 2, which allow items 1 and 3; item n is governed by bit n - 1.
    Send(0x5, 0, 0, "->1 A\n->2 B\n->3 C");
    m_engine.engineClient.ClearCommands();

    // Items 2, 4 and 11 have their bit clear, while 0 and -1 lie below the first item. 33 would
    // need a shift by 32, which C++ leaves undefined for a 32-bit value; if the count wrapped to 0
    // it would hit the set bit of item 1.
    for (int32_t n : {0, 2, 4, 11, 33, -1}) {
        SCOPED_TRACE(n);
        m_menu->SelectMenuItem(n);
        EXPECT_TRUE(m_engine.engineClient.Commands().empty());
        EXPECT_TRUE(m_menu->IsMenuOpen());
    }
    EXPECT_EQ(RunningOf("MenuPulse"), 0);

    m_menu->SelectMenuItem(3);
    EXPECT_EQ(m_engine.engineClient.Commands(), std::vector<std::string>{"menuselect 3\n"});
    EXPECT_EQ(m_menu->SelectedItem(), 3);
    // The menu stops being open at once, though it is still drawn while it closes. The two states
    // are separate.
    EXPECT_FALSE(m_menu->IsMenuOpen());
    EXPECT_GT(RunningOf("MenuPulse"), 0);
    EXPECT_GT(RunningOf("MenuClose"), 0);
    EXPECT_FLOAT_EQ(m_menu->CloseTime(), 101.0f);

    // Still shown until the close time, so the pulse and the fade show.
    EXPECT_TRUE(m_menu->WantsToDraw());
    m_engine.globals.realtime = 100.99f;
    EXPECT_TRUE(m_menu->WantsToDraw());
    // The end is exclusive: at exactly the close time the menu is no longer drawn.
    m_engine.globals.realtime = 101.0f;
    EXPECT_FALSE(m_menu->WantsToDraw());
    EXPECT_FALSE(m_menu->IsDisplayed());
}

TEST_F(HudMenuTest, DisplayTimeAndAnEmptySlotMessageCloseTheMenu) {
    Send(0x1, 5, 0, "->1 A");
    // 100 + 5 + 1: the time from the message counts from its arrival, and the closing time is
    // added on top.
    EXPECT_FLOAT_EQ(m_menu->CloseTime(), 106.0f);  // 5 s + the open/close time
    m_engine.globals.realtime = 105.9f;
    EXPECT_TRUE(m_menu->WantsToDraw());
    m_engine.globals.realtime = 106.0f;
    EXPECT_FALSE(m_menu->WantsToDraw());

    // A negative time means no limit.
    Send(0x1, -3, 0, "->1 A");
    // -1 marks a menu without a limit, which is why it is still drawn 900 seconds later.
    EXPECT_FLOAT_EQ(m_menu->CloseTime(), -1.0f);
    m_engine.globals.realtime = 1000.0f;
    EXPECT_TRUE(m_menu->WantsToDraw());

    Send(0, 0, 0, "");
    EXPECT_FALSE(m_menu->IsMenuOpen());
    EXPECT_TRUE(m_menu->IsDisplayed());
    EXPECT_GT(RunningOf("MenuClose"), 0);
    // The empty message sets a limit where there was none: the current 1000 plus one second of
    // closing time.
    EXPECT_FLOAT_EQ(m_menu->CloseTime(), 1001.0f);
    m_engine.globals.realtime = 1001.0f;
    EXPECT_FALSE(m_menu->WantsToDraw());
}

TEST_F(HudMenuTest, AResetEmptiesTheTextButLeavesAShownMenu) {
    // Leaves the menu waiting for another piece, so the reset happens in the middle of a text.
    Send(0x1, 0, 1, "First ");
    m_menu->Reset();
    EXPECT_STREQ(CHudMenu::RawText(), "");
    EXPECT_TRUE(m_menu->IsMenuOpen());
    // No longer waiting: the next piece starts a fresh text.
    Send(0x1, 0, 0, "->1 Fresh");
    EXPECT_STREQ(CHudMenu::RawText(), "->1 Fresh");
    EXPECT_TRUE(m_menu->WantsToDraw());

    // The hide bits still hide it.
    g_iHudExtraHideBits = 0x40;
    // 0x40 is in the menu's hide mask, so the bit wins even though the menu is open and has no
    // time limit.
    EXPECT_FALSE(m_menu->WantsToDraw());
    // TearDown in this fixture does not touch this global, so it has to be cleared here.
    g_iHudExtraHideBits = 0;
}

}  // namespace
