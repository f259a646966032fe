// The pickup history: where entries go (bottom-up, one gap apart, back to
// the bottom when the panel is full), how a refused pickup and a pickup of
// the same ammunition meet, the messages that feed it, the fade and expiry
// of entries with the key-hint events, and what it paints.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "frame/engineinterfaces.h"
#include "host/fakeengine.h"
#include "host/hudanimationscript.h"
#include "host/hudplayer.h"
#include "hud/hudframelink.h"
#include "hud/hudhistoryresource.h"
#include "hud/hudmanager.h"
#include "hud/hudtexture.h"
#include "lattice/bitstream.h"
#include "lattice/convar.h"
#include "support/filesandbox.h"
#include "support/guiruntime.h"
#include "tessel/animationcontroller.h"
#include "tessel/panel.h"

namespace {

using History = CHudHistoryResource;

// Stands in for the HUD's frame while it lives: the constructor installs the object and keeps the
// link that was there, the destructor puts that one back. Copying is deleted because a copy would
// also restore the old link when it died, while the first object was still meant to be in use.
class HistoryFrameLink final : public IHudFrameLink {
public:
    HistoryFrameLink() : m_previous(Hud_SetFrameLink(this)) {}
    ~HistoryFrameLink() { Hud_SetFrameLink(m_previous); }
    HistoryFrameLink(const HistoryFrameLink&) = delete;
    HistoryFrameLink& operator=(const HistoryFrameLink&) = delete;
    int32_t CurrentButtonBits() override { return 0; }
    tessel::Panel* ViewportPanel() override { return viewport; }
    tessel::AnimationController* ViewportAnimator() override { return animator; }
    void ApplyHudVisibility() override {}
    // Null until the fixture's SetUp points them at its own panel and controller; neither is owned
    // here.
    tessel::Panel* viewport = nullptr;
    tessel::AnimationController* animator = nullptr;

private:
    IHudFrameLink* m_previous;
};

class HudHistoryTest : public ::testing::Test {
protected:
    static constexpr int32_t kWide = 300;
    // A slot fits while its offset from the bottom lies inside the panel: 0, 42 and 84 are below
    // 100, 126 is not.
    static constexpr int32_t kTall = 100;  // two gaps and a bit: three slots

    // Every test starts from curtime 50, an empty history and a skipped paint still pending, so
    // the expected times and paint counts below are absolute.
    void SetUp() override {
        g_pEngineClient = &m_engine.engineClient;
        g_pGlobals = &m_engine.globals;
        m_engine.engineClient.SetInGame(true);
        m_engine.globals.curtime = 50.0f;
        // The HUD manager is a global that outlives the fixture, so what it still holds is dropped
        // before this test's history is added.
        g_HudManager.Shutdown();
        m_player = std::make_unique<host::HudPlayer>();
        m_link.viewport = &m_viewport;
        m_link.animator = &m_animator;
        // The script has to be on disk and the file system rooted in the sandbox before the
        // controller loads it; in the other order the load, and with it each test, would fail.
        m_sandbox.Write(host::kHudAnimationScriptFile, host::HudAnimationScriptText());
        m_engine.fileSystem.SetRoot(m_sandbox.files.Root());
        ASSERT_TRUE(m_animator.UseScriptFile(0, host::kHudAnimationScriptFile, true));

        m_font = m_engine.surface.Fonts().Find("Default");
        m_icon.SetName("fixture_item");
        // A font icon shows up in the surface log as a text operation reading "W", which is what
        // PaintIcons searches for. Its right edge of 20 is the width the placement test subtracts.
        m_icon.renderWithFont = true;
        m_icon.font = m_font;
        m_icon.character = 'W';
        m_icon.right = 20;
        m_icon.bottom = 16;

        m_history = new History;
        g_HudManager.AddElement(m_history);
        // Leaves the history empty and arms the skip of the next paint, so a test that wants to
        // see glyphs has to paint once beforehand.
        m_history->Reset();
        m_history->SetRect(0, 0, kWide, kTall);
        // Layout values are set by hand so that positions can be worked out: the first icon lands
        // at x 300 - 20 - 28 = 252 and y 100 - 42 = 58.
        m_history->m_flHistoryGap = 42.0f;
        m_history->m_flIconInset = 28.0f;
        m_history->m_flTextInset = 26.0f;
        m_history->m_hNumberFont = m_font;
        m_history->m_hTextFont = m_font;
        g_HudManager.m_clrNormal = Color(255, 208, 64, 255);
        g_HudManager.m_clrCaution = Color(255, 48, 0, 255);
    }
    // The manager gives up its elements and icons while the engine pointers are still set; the
    // pointers are cleared last, as the engine they lead to goes with the fixture. m_history is
    // not valid after the first call.
    void TearDown() override {
        g_HudManager.Shutdown();
        g_HudManager.FreeIcons();
        m_player.reset();
        g_pEngineClient = nullptr;
        g_pGlobals = nullptr;
    }

    // Adds an entry straight to the history, past the message reader and the icon lookup.
    void AddItem() { m_history->AddToHistory(History::HISTSLOT_ITEM, 1, nullptr, 0, &m_icon); }

    // Counts the running animations started by one event, by exact name. Tests call CancelAll
    // between steps so that an earlier run of the same event is not counted again.
    int32_t RunningOf(const char* event) const {
        int32_t n = 0;
        for (int32_t i = 0; i < m_animator.RunningCount(); ++i)
            n += std::string(m_animator.SymbolText(m_animator.RunningAt(i).event)) == event ? 1 : 0;
        return n;
    }

    // The icon glyphs one paint pass draws, in order.
    std::vector<host::SurfaceOp> PaintIcons() {
        // The surface log keeps growing across paints, so just the operations added after this
        // mark belong to this pass.
        const size_t before = m_engine.surface.Log().size();
        m_history->Paint();
        std::vector<host::SurfaceOp> glyphs;
        const auto& log = m_engine.surface.Log();
        for (size_t i = before; i < log.size(); ++i)
            if (log[i].kind == host::SurfaceOp::Kind::Text && m_engine.surface.LogText(log[i]) == u"W")
                glyphs.push_back(log[i]);
        return glyphs;
    }

    // Declared first because later members are built on it and have to be destroyed before it. In
    // the same way m_link comes after the viewport and the animator it points to, so the old frame
    // link is back before those two go.
    host::FakeEngine m_engine;
    qmtest::GuiRuntime m_gui{m_engine};
    qmtest::FileSandbox m_sandbox{"qm_hudhistory_"};
    tessel::Panel m_viewport{nullptr, "viewport"};
    tessel::Panel m_hint{&m_viewport, "HudHintKeyDisplay"};
    tessel::AnimationController m_animator{&m_viewport};
    HistoryFrameLink m_link;
    std::unique_ptr<host::HudPlayer> m_player;
    HFont m_font = 0;
    CHudIconTexture m_icon;
    History* m_history = nullptr;  // owned by the HUD manager
};

// ---- Placement -----------------------------------------------------------------

TEST_F(HudHistoryTest, EntriesStackBottomUpOneGapApartAndRestartWhenThePanelIsFull) {
    AddItem();
    EXPECT_EQ(RunningOf("HintMessageLower"), 1) << "the first entry lowers the hints";
    // With the first entry's animation gone, a count of 0 below shows that the second and third
    // entries start none of their own.
    m_animator.CancelAll();
    AddItem();
    AddItem();
    EXPECT_EQ(RunningOf("HintMessageLower"), 0);
    EXPECT_EQ(m_history->CurrentSlot(), 3);

    m_history->Paint();  // the paint after a reset is skipped
    const std::vector<host::SurfaceOp> glyphs = PaintIcons();
    ASSERT_EQ(glyphs.size(), 3u);
    for (int32_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(glyphs[static_cast<size_t>(i)].x0, kWide - 20 - 28);
        // Worked out for the three entries: y is 58, 16 and -26, so the topmost one already sticks
        // out above the panel.
        EXPECT_EQ(glyphs[static_cast<size_t>(i)].y0, kTall - (i + 1) * 42);
    }

    // 100 pixels cannot hold a fourth slot at 126: back to the bottom.
    AddItem();
    // The slot went from 3 back to 0 and then on to 1. The count stays at 3 because the new entry
    // replaced the one in slot 0.
    EXPECT_EQ(m_history->CurrentSlot(), 1);
    EXPECT_EQ(m_history->EntryCount(), 3);
    EXPECT_EQ(RunningOf("HintMessageLower"), 1);
}

// An entry added right after a reset is not lost: the first paint draws nothing and the second
// shows it.
TEST_F(HudHistoryTest, AResetDropsEverythingAndSkipsOnePaint) {
    AddItem();
    m_history->Reset();
    EXPECT_EQ(m_history->EntryCount(), 0);
    EXPECT_EQ(m_history->CurrentSlot(), 0);
    AddItem();
    EXPECT_TRUE(PaintIcons().empty());
    EXPECT_EQ(PaintIcons().size(), 1u);
}

// ---- Ammunition and refusals ---------------------------------------------------

TEST_F(HudHistoryTest, RefusalsGiveWayToPickupsOfTheirType) {
    m_history->AddAmmoToHistory(History::HISTSLOT_AMMO, 5, 10);
    m_history->AddAmmoToHistory(History::HISTSLOT_AMMO, 6, 0);  // nothing picked up
    ASSERT_EQ(m_history->EntryCount(), 1);

    // The type travels as 16 bits, low byte first: 5 + 0 * 256 = 5.
    const uint8_t five[] = {5, 0};
    CBitStreamReader refuseFive(five, sizeof five);
    m_history->OnAmmoDeniedMessage(refuseFive);
    EXPECT_EQ(m_history->EntryCount(), 1) << "a type shown as a pickup is not refused";

    const uint8_t seven[] = {7, 0};
    CBitStreamReader refuseSeven(seven, sizeof seven);
    m_history->OnAmmoDeniedMessage(refuseSeven);
    ASSERT_EQ(m_history->EntryCount(), 2);
    EXPECT_EQ(m_history->EntryAt(1).type, History::HISTSLOT_AMMODENIED);
    EXPECT_EQ(m_history->EntryAt(1).id, 7);
    EXPECT_FLOAT_EQ(m_history->EntryAt(1).displayTime, 52.5f);  // half of "hud_drawhistory_time"

    // Moving the clock by a second tells an extended refusal (51 + 2.5 = 53.5) from an untouched
    // one (52.5).
    m_engine.globals.curtime = 51.0f;
    CBitStreamReader again(seven, sizeof seven);
    m_history->OnAmmoDeniedMessage(again);
    EXPECT_EQ(m_history->EntryCount(), 2) << "a second refusal only extends the first";
    EXPECT_EQ(m_history->CurrentSlot(), 2);
    EXPECT_FLOAT_EQ(m_history->EntryAt(1).displayTime, 53.5f);

    // The pickup ends the refusal and takes its slot.
    m_history->AddAmmoToHistory(History::HISTSLOT_AMMO, 7, 3);
    // Still two entries: had the pickup been appended instead of reusing slot 1, there would be
    // three.
    ASSERT_EQ(m_history->EntryCount(), 2);
    EXPECT_EQ(m_history->EntryAt(1).type, History::HISTSLOT_AMMO);
    EXPECT_EQ(m_history->EntryAt(1).count, 3);
    // A pickup gets the full five seconds, 51 + 5, where the refusal had half.
    EXPECT_FLOAT_EQ(m_history->EntryAt(1).displayTime, 56.0f);
    EXPECT_EQ(m_history->CurrentSlot(), 2);
}

// A refusal yields to an entry that has not expired, unlike a pickup, which replaces the bottom
// entry when the panel is full.
TEST_F(HudHistoryTest, ARefusalDoesNotOverwriteASlotStillShowing) {
    m_history->AddAmmoToHistory(History::HISTSLOT_AMMO, 1, 4);
    m_history->AddAmmoToHistory(History::HISTSLOT_AMMO, 2, 4);
    m_history->AddAmmoToHistory(History::HISTSLOT_AMMO, 3, 4);
    // Full: the refusal comes round to slot 0, which still shows type 1.
    m_history->AddToHistory(History::HISTSLOT_AMMODENIED, 9, nullptr, 0, nullptr);
    EXPECT_EQ(m_history->EntryAt(0).type, History::HISTSLOT_AMMO);
    EXPECT_EQ(m_history->EntryAt(0).id, 1);
    // The dropped refusal still moves the slot on, from 3 round to 0 and then to 1.
    EXPECT_EQ(m_history->CurrentSlot(), 1);
}

// ---- Messages ------------------------------------------------------------------

TEST_F(HudHistoryTest, ItemPickupNamesOnlySelectKnownIcons) {
    // The manager stores its own copy, so entries made from a name must point at that copy and not
    // at m_icon.
    CHudIconTexture* stored = g_HudManager.AddSearchableIcon(&m_icon);
    ASSERT_NE(stored, nullptr);
    const struct {
        const char* label;
        // Bodies are strings with the terminating zero added by hand, so size() counts it and the
        // reader sees it. The fourth case leaves it out to imitate a message that was cut short.
        std::string body;
        int32_t entries;
    } cases[] = {
        {"unknown name", std::string("no_such_icon") + '\0', 0},
        {"format-like name", std::string("%s%n%x") + '\0', 0},
        {"name past the buffer", std::string(3000, 'a') + '\0', 0},
        {"cut body without terminator", std::string("fixture_item"), 0},
        {"known name, any case", std::string("FIXTURE_ITEM") + '\0', 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Without this, entries from an earlier case would count towards the next.
        m_history->Reset();
        CBitStreamReader reader(c.body.data(), static_cast<int32_t>(c.body.size()));
        m_history->OnItemPickupMessage(reader);
        ASSERT_EQ(m_history->EntryCount(), c.entries);
        if (c.entries) {
            EXPECT_EQ(m_history->EntryAt(0).type, History::HISTSLOT_ITEM);
            EXPECT_EQ(m_history->EntryAt(0).id, 1);
            EXPECT_EQ(m_history->EntryAt(0).icon, stored);
        }
    }
}

// The two bytes are read as a signed number, low byte first: FF FF is -1, 00 80 is -32768 and FF
// 7F is 32767. The history keeps such a type as the entry's id without a range check that would
// drop it.
TEST_F(HudHistoryTest, AmmoDeniedOfAnyTypeIsKeptAndDrawsNothingWithoutAnIcon) {
    const struct {
        uint8_t bytes[2];
        int32_t type;
    } cases[] = {{{0xFF, 0xFF}, -1}, {{0x00, 0x80}, -32768}, {{0xFF, 0x7F}, 32767}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        m_history->Reset();
        CBitStreamReader reader(c.bytes, 2);
        m_history->OnAmmoDeniedMessage(reader);
        ASSERT_EQ(m_history->EntryCount(), 1);
        EXPECT_EQ(m_history->EntryAt(0).id, c.type);
        // Uses up the paint skipped after the reset, so the empty result below comes from the
        // missing icon.
        m_history->Paint();
        EXPECT_TRUE(PaintIcons().empty());
    }
    m_history->Reset();
    // One byte is too short for the 16-bit type, and the message must then add nothing.
    const uint8_t cut[] = {7};
    CBitStreamReader reader(cut, 1);
    m_history->OnAmmoDeniedMessage(reader);
    EXPECT_EQ(m_history->EntryCount(), 0);
}

// ---- Fading and expiry -----------------------------------------------------------

TEST_F(HudHistoryTest, EntriesFadeInTheirLastSecondsThenClearAndRaiseTheHints) {
    AddItem();
    m_history->Paint();
    // The entry expires at 55. The alphas fit 80 for each second left, held at 255: 3.2 seconds
    // give 256 and so 255, 1.6 give 128 and 0.1 gives 8.
    const struct {
        float now;
        int32_t alpha;
    } steps[] = {{50.0f, 255}, {51.8f, 255}, {53.4f, 128}, {54.9f, 8}};
    for (const auto& s : steps) {
        SCOPED_TRACE(s.now);
        m_engine.globals.curtime = s.now;
        const std::vector<host::SurfaceOp> glyphs = PaintIcons();
        ASSERT_EQ(glyphs.size(), 1u);
        EXPECT_NEAR(glyphs[0].colour.a, s.alpha, 1);
        EXPECT_TRUE(m_history->WantsToDraw());
    }
    m_animator.CancelAll();
    // The expiry time itself already counts as expired. It is the paint that clears the entry,
    // sets the slot back and raises the hints, so nothing changes until one runs.
    m_engine.globals.curtime = 55.0f;
    EXPECT_TRUE(PaintIcons().empty());
    EXPECT_EQ(m_history->EntryAt(0).type, History::HISTSLOT_EMPTY);
    EXPECT_EQ(m_history->CurrentSlot(), 0);
    EXPECT_EQ(RunningOf("HintMessageRaise"), 1);
    EXPECT_FALSE(m_history->WantsToDraw());
}

// Added under a setting of 60 the entry would last until 110. Painting under a setting of 5 pulls
// it in to curtime + 5 = 55.
TEST_F(HudHistoryTest, ALongerSettingDoesNotOutliveTheCurrentOne) {
    ConVar* time = &hud_drawhistory_time;
    time->SetFloatValue(60.0f);
    AddItem();
    time->SetFloatValue(5.0f);
    m_history->Paint();
    PaintIcons();
    EXPECT_FLOAT_EQ(m_history->EntryAt(0).displayTime, 55.0f);
    // The setting is a global shared with the other tests, whose expiry times count on 5 seconds.
    time->SetFloatValue(5.0f);
}

}  // namespace
