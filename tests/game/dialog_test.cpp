// The game's dialog base and radial-menu base, and the viewport's menus
// built on them: the HUD hide bit, Escape and the score-board key, titles,
// labels by name, the scheme's layout, the menus' open/close animation and
// the worker-only rule.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "game/ui/dialog.h"
#include "game/ui/mode.h"
#include "game/ui/pheromonemenu.h"
#include "gameuiworld.h"
#include "hud/hudmanager.h"
#include "tessel/keycode.h"
#include "tessel/label.h"
#include "tessel/messagemap.h"
#include "tessel/textimage.h"

namespace qmtest {
namespace {

// A plain dialog that counts what the base asks of it.
class ProbeDialog : public qm::dialog::dialog {
public:
    using dialog::dialog;
    // The name the viewport knows the dialog by; the toolkit's name for it is set by the base.
    const char* viewport_name() override { return "probe"; }
    void SetData(KeyValues*) override {}
    void Reset() override { ++resets; }
    void Update() override { ++updates; }

    // Both counts rise only when the base calls the overrides, so they show how often ShowPanel
    // resets and refreshes.
    int32_t resets = 0;
    int32_t updates = 0;
};

// A radial menu that records the states it is told.
class ProbeMenu : public qm::dialog::pheromone {
public:
    // The base constructor takes just the viewport, so the worker-only rule is set afterwards,
    // before any showing could consult it.
    explicit ProbeMenu(IViewPort* viewport, bool workerOnly) : pheromone(viewport) { set_worker_only(workerOnly); }
    const char* viewport_name() override { return "probe_menu"; }
    // Keeps the states in the order they are announced. A change the base ignores adds nothing,
    // which is how the tests tell a repeat from a real change.
    void on_state_changed(int32_t state) override { states.push_back(state); }

    std::vector<int32_t> states;
};

// Cuts each UTF-16 unit to one char, which is right only for the plain ASCII texts used here. A
// null text gives an empty string.
std::string Narrow(const char16_t* text) {
    std::string out;
    for (; text && *text; ++text) out += static_cast<char>(*text);
    return out;
}

// The buffer holds 1100 characters, more than the 1023 a looked-up wide title can have, so a cut
// seen in a test comes from the dialog and not from this helper. The size is passed in bytes, not
// characters.
std::string LabelText(tessel::Label* label) {
    char16_t buffer[1100] = {};
    label->GetText(buffer, static_cast<int32_t>(sizeof(buffer)));
    return Narrow(buffer);
}

// A frame without a title image reads as an empty title instead of being dereferenced.
std::string FrameTitle(tessel::Frame& frame) {
    if (!frame.TitleImage()) return {};
    char16_t buffer[1100] = {};
    frame.TitleImage()->GetText(buffer, static_cast<int32_t>(sizeof(buffer)));
    return Narrow(buffer);
}

// Adds to the game UI world a fixed frame time and a clean set of HUD hide bits, with helpers to
// read the HUD state, run viewport frames and find a panel as a radial menu.
class DialogTest : public GameUiWorld {
protected:
    // Seconds per frame: a binary fraction, so eight frames are 0.5 s exactly.
    static constexpr float kFrame = 0.0625f;

    void SetUp() override {
        GameUiWorld::SetUp();
        // The hide bits are a global that outlives a test. They are cleared here and in TearDown
        // so that a dialog left open cannot affect the next test.
        g_iHudExtraHideBits = 0;
        m_engine->globals.frametime = kFrame;
    }
    void TearDown() override {
        g_iHudExtraHideBits = 0;
        GameUiWorld::TearDown();
    }

    tessel::IScheme* DefaultScheme() {
        tessel::ISchemeService* schemes = tessel::GetSchemeService();
        return schemes->GetIScheme(schemes->GetDefaultScheme());
    }
    bool HudHidden() const { return (g_iHudExtraHideBits & HIDEHUD_ALL) != 0; }
    // One viewport think: the panels that want it are updated.
    void Think(int32_t frames = 1) {
        for (int32_t i = 0; i < frames; ++i) m_viewport->RunFrame();
    }
    // Gives null when the panel is not a radial menu, which the viewport test uses to tell the two
    // bases apart.
    qm::dialog::pheromone* Menu(const char* name) { return dynamic_cast<qm::dialog::pheromone*>(Panel(name)); }
};

// ---- The dialog base ----------------------------------------------------------------

TEST_F(DialogTest, ADialogIsAHiddenBorderlessFrameNamedInfoWithTwoHiddenTitles) {
    ProbeDialog probe(m_viewport.get());
    // The toolkit knows every game dialog as "info", the viewport by its own name.
    tessel::Panel* asPanel = &probe;
    // The dialog has two bases with a GetName of their own, so the type of the pointer decides
    // which name comes back.
    IViewPortPanel* asViewportPanel = &probe;
    EXPECT_STREQ(asPanel->GetName(), "info");
    EXPECT_STREQ(asViewportPanel->GetName(), "probe");
    EXPECT_FALSE(probe.IsShown());
    EXPECT_FALSE(probe.IsMovable());
    EXPECT_FALSE(probe.IsResizable());
    EXPECT_FALSE(probe.IsTitleBarShown());
    EXPECT_TRUE(probe.IsProportional());
    EXPECT_FALSE(probe.NeedsUpdate());
    EXPECT_TRUE(probe.HasInputElements());
    ASSERT_NE(probe.title_left(), nullptr);
    EXPECT_EQ(probe.LookupChild("title_left"), probe.title_left());
    EXPECT_EQ(probe.LookupChild("title_right"), probe.title_right());
    EXPECT_FALSE(probe.title_left()->IsShown());
    EXPECT_FALSE(probe.title_right()->IsShown());
    EXPECT_STREQ(probe.logo().get_texture_name(), "tessel/icons/qm");

    tessel::MessageMap* map = probe.GetMessageMap();
    ASSERT_NE(map->pfnClassName, nullptr);
    EXPECT_STREQ(map->pfnClassName(), "dialog");
    // The dialog's map is chained to the frame's. A broken link would cut off the messages that
    // the frame's own map handles.
    EXPECT_EQ(map->baseMap, probe.tessel::Frame::GetMessageMap());
}

TEST_F(DialogTest, ShowingHidesTheHudAndResetsOnceHidingAnyDialogBringsItBack) {
    SetLocalPlayer(2, true);
    m_engine->engineClient.SetInGame(true);
    ProbeDialog first(m_viewport.get());
    ProbeDialog second(m_viewport.get());
    // Checked before any dialog shows, so that a hidden HUD further down can only come from the
    // dialogs.
    EXPECT_FALSE(g_HudManager.IsHidden(0));

    first.ShowPanel(true);
    EXPECT_TRUE(first.IsShown());
    EXPECT_TRUE(HudHidden());
    EXPECT_TRUE(g_HudManager.IsHidden(0));
    EXPECT_EQ(first.resets, 1);
    EXPECT_EQ(first.updates, 1);  // update-if-shown, last
    EXPECT_EQ(first.scores_key(), tessel::KEY_TAB);

    // Again while shown: nothing is reset, nothing refreshed.
    m_engine->gameUIFuncs.Bind("show_scores", tessel::KEY_F1);
    // The key was bound anew just before this. The dialog keeps the key it read when it was first
    // shown, since a repeated show does no work.
    first.ShowPanel(true);
    EXPECT_EQ(first.resets, 1);
    EXPECT_EQ(first.updates, 1);
    EXPECT_EQ(first.scores_key(), tessel::KEY_TAB);

    // The bit is shared: hiding any dialog shows the HUD again.
    second.ShowPanel(true);
    // A fresh showing looks the binding up again and so gets F1, while the first dialog still
    // holds TAB.
    EXPECT_EQ(second.scores_key(), tessel::KEY_F1);
    second.ShowPanel(false);
    EXPECT_FALSE(second.IsShown());
    EXPECT_EQ(second.updates, 1);  // no update once hidden
    EXPECT_TRUE(first.IsShown());
    // No count of open dialogs is kept: the first one is still up, yet the HUD is back.
    EXPECT_FALSE(HudHidden());
    EXPECT_FALSE(g_HudManager.IsHidden(0));

    // Other hide bits are left alone.
    g_iHudExtraHideBits = 0x10;
    first.ShowPanel(false);
    first.ShowPanel(true);
    // Showing adds its bit to the 0x10 already set, and hiding takes away just its own. A plain
    // assignment in either place would lose 0x10.
    EXPECT_EQ(g_iHudExtraHideBits, 0x10 | HIDEHUD_ALL);
    first.ShowPanel(false);
    EXPECT_EQ(g_iHudExtraHideBits, 0x10);
}

TEST_F(DialogTest, EscapeHidesAPlainDialogAtOnceAndTheScoresKeyOpensTheBoard) {
    ProbeDialog probe(m_viewport.get());
    probe.ShowPanel(true);
    // Opening the score board does not close the dialog the key was pressed in.
    probe.HandleKeyCodePressed(tessel::KEY_TAB);
    EXPECT_TRUE(Panel("scores")->IsVisible());
    EXPECT_TRUE(probe.IsShown());

    probe.HandleKeyCodePressed(tessel::KEY_ESCAPE);
    EXPECT_FALSE(probe.IsShown());
    EXPECT_FALSE(HudHidden());

    // Nothing bound: no key, not even code 0, opens the board.
    Panel("scores")->ShowPanel(false);
    Think(12);  // the board's lists slide out before it hides
    m_engine->gameUIFuncs.Bind("show_scores", 0);
    probe.ShowPanel(true);
    EXPECT_EQ(probe.scores_key(), 0);
    // Code 0 equals the stored key when nothing is bound, so a bare comparison would open the
    // board. TAB is tried as well, because it was the key until the binding changed.
    for (int32_t key : {0, static_cast<int32_t>(tessel::KEY_TAB)}) probe.HandleKeyCodePressed(key);
    EXPECT_FALSE(Panel("scores")->IsVisible());
    EXPECT_TRUE(probe.IsShown());
    EXPECT_EQ(m_engine->gameUIFuncs.Lookups().back(), "show_scores");
}

TEST_F(DialogTest, TitlesAreLocalisedWhenTheyAreTokensAndShownAsGivenOtherwise) {
    m_engine->localize.AddString("Team_Title", u"Choose a colony", "");
    m_engine->localize.AddString("Team_Sub", u"Round 2", "");
    struct Case {
        const char* title;
        const char* subtitle;  // null: none
        const char* left;
        const char* right;  // expected when shown
    };
    const Case cases[] = {
        {"#Team_Title", "#Team_Sub", "Choose a colony", "Round 2"},
        {"#Missing_Token", nullptr, "#Missing_Token", nullptr},
        {"Plain %s %n title", "50% & more", "Plain %s %n title", "50% & more"},
    };
    // One dialog serves all the cases, narrow and then wide, so that a subtitle left over from an
    // earlier call would show.
    ProbeDialog probe(m_viewport.get());
    for (bool wide : {false, true}) {
        // Each call without a subtitle hides the right title an earlier one showed.
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.title) + (wide ? " (wide)" : ""));
            if (wide) {
                // Widens the text char by char, which is enough for the ASCII cases here.
                std::u16string title(c.title, c.title + std::char_traits<char>::length(c.title));
                std::u16string subtitle;
                if (c.subtitle) subtitle.assign(c.subtitle, c.subtitle + std::char_traits<char>::length(c.subtitle));
                // A null subtitle means none and hides the right title, so the empty string must
                // not be passed in its place.
                probe.set_title(title.c_str(), c.subtitle ? subtitle.c_str() : nullptr);
            } else {
                probe.set_title(c.title, c.subtitle);
            }
            EXPECT_TRUE(probe.title_left()->IsShown());
            // A token with no translation appears as its own name, and percent signs come through
            // unchanged: a title is never used as a format.
            EXPECT_EQ(LabelText(probe.title_left()), c.left);
            // The left title is also set as the frame's own title, though the title bar is not
            // shown.
            EXPECT_EQ(FrameTitle(probe), c.left);
            EXPECT_EQ(probe.title_right()->IsShown(), c.subtitle != nullptr);
            if (c.right) {
                EXPECT_EQ(LabelText(probe.title_right()), c.right);
            }
        }
    }
}

// A wide title is looked up through a 1024-byte buffer: a longer one is cut,
// never written past it (the sanitizer watches the stack).
TEST_F(DialogTest, AnOverlongWideTitleIsCutToTheLookupBuffer) {
    ProbeDialog probe(m_viewport.get());
    const std::u16string title(3000, u'x');
    probe.set_title(title.c_str(), title.c_str());
    const std::string shown = LabelText(probe.title_left());
    // One of the 1024 bytes goes to the terminator, which leaves 1023 characters of the 3000.
    EXPECT_EQ(shown.size(), static_cast<size_t>(qm::dialog::dialog::kTitleLookupBytes - 1));
    EXPECT_EQ(shown, std::string(shown.size(), 'x'));
    EXPECT_EQ(LabelText(probe.title_right()), shown);
}

TEST_F(DialogTest, LabelTextByNameReachesOnlyDirectChildLabels) {
    ProbeDialog probe(m_viewport.get());
    // Three kinds of child: a label directly in the dialog, a panel that is no label, and a label
    // one level further down. Just the first can be reached by name.
    auto* direct = new tessel::Label(&probe, "map_name", "");
    auto* box = new tessel::EditablePanel(&probe, "box");
    auto* nested = new tessel::Label(box, "nested", "before");

    // The changed label is returned, and null when nothing matched, so a caller can tell whether
    // the name was found.
    EXPECT_EQ(probe.set_label_text("map_name", "qm_anthill"), direct);
    EXPECT_EQ(LabelText(direct), "qm_anthill");
    EXPECT_EQ(probe.set_label_text("MAP_NAME", u"wide %s"), direct);  // names match without case
    EXPECT_EQ(LabelText(direct), "wide %s");
    EXPECT_EQ(probe.set_label_text("nested", "after"), nullptr);
    EXPECT_EQ(LabelText(nested), "before");
    // The box is a direct child, but it has no text to set, so it counts as not found.
    EXPECT_EQ(probe.set_label_text("box", "text"), nullptr);
    EXPECT_EQ(probe.set_label_text("nothing", u"text"), nullptr);
}

TEST_F(DialogTest, TheSchemeDropsTheFrameLookAndLaysOutLogoAndTitles) {
    ProbeDialog probe(m_viewport.get());
    // The position is not zero because the logo's offset includes it; at 0, 0 a missing term would
    // go unnoticed.
    probe.SetRect(10, 20, 600, 400);
    probe.ApplyScheme(DefaultScheme());

    EXPECT_EQ(probe.GetBorder(), nullptr);
    EXPECT_EQ(probe.GetPaintBackgroundType(), 0);
    EXPECT_EQ(probe.GetFlags() & tessel::Panel::PAINT_BORDER, 0);
    EXPECT_NE(probe.GetFlags() & tessel::Panel::PAINT_BACKGROUND, 0);
    EXPECT_FALSE(probe.IsTitleBarShown());

    // a is the height of the titles, b the side of the square logo and c the margin, each scaled
    // from layout units to the screen.
    const int32_t a = Scale_Vertical(64), b = Scale_Horizontal(56), c = Scale_Horizontal(4);
    // If scaling gave 0, many of the sums below would agree without proving anything.
    ASSERT_GT(b, 0);
    qm::control::sprite_fx& logo = probe.logo();
    int32_t bx, by, bw, bh;
    logo.get_bounds(bx, by, bw, bh);
    EXPECT_EQ(std::vector<int32_t>({bx, by, bw, bh}), std::vector<int32_t>({0, 0, b, b}));
    // The offset is the logo's centre in screen coordinates: the dialog's left edge, two margins,
    // then half the logo.
    EXPECT_EQ(logo.get_offset_x(), static_cast<float>(10 + 2 * c + b / 2));
    EXPECT_EQ(logo.get_offset_y(), static_cast<float>(20 + c + b / 2));
    EXPECT_EQ(logo.get_depth(), 1.0f);
    // Both axes share one wave, so the logo keeps its shape while it pulses between 0.92 and 1.0
    // of its size, once every two seconds and without end.
    for (const oscillator* wave : {&logo.scale_x_wave, &logo.scale_y_wave}) {
        EXPECT_EQ(wave->waveform, kWaveSine);
        EXPECT_EQ(wave->offset, 0.96f);
        EXPECT_EQ(wave->amplitude, 0.04f);
        EXPECT_EQ(wave->frequency, 0.5f);
        EXPECT_EQ(wave->remaining, oscillator::kEndless);
    }

    const struct {
        tessel::Label* label;
        int32_t alignment;
    } titles[] = {{probe.title_left(), tessel::Label::a_west}, {probe.title_right(), tessel::Label::a_east}};
    for (const auto& t : titles) {
        int32_t x, y, w, h;
        t.label->GetRect(x, y, w, h);
        // Both titles get the same rectangle. It begins after the logo at b + 4c and ends 3c short
        // of the right edge, since b + 4c + 600 - 7c - b = 600 - 3c.
        EXPECT_EQ(std::vector<int32_t>({x, y, w, h}), std::vector<int32_t>({b + 4 * c, 0, 600 - 7 * c - b, a}));
        int32_t px, py;
        t.label->GetPinnedOffset(px, py);
        // The offsets repeat the rectangle: the pinned one is its corner and the unpinned one its
        // size.
        EXPECT_EQ(std::vector<int32_t>({t.label->GetPinCorner(), t.label->GetAutoResize(), px, py}),
                  std::vector<int32_t>({0, 0, b + 4 * c, 0}));
        t.label->GetUnpinnedOffset(px, py);
        EXPECT_EQ(std::vector<int32_t>({px, py}), std::vector<int32_t>({600 - 7 * c - b, a}));
        EXPECT_TRUE(t.label->IsProportional());
    }

    probe.set_logo_shown(false);
    EXPECT_FALSE(logo.is_visible());
    probe.set_logo_shown(true);
    EXPECT_TRUE(logo.is_visible());
}

// ---- The radial-menu base -------------------------------------------------------------

TEST_F(DialogTest, AMenuFadesInToOpenAndClosesWithTheReverseAnimation) {
    SetLocalPlayer(4, true);
    ProbeMenu menu(m_viewport.get(), false);
    EXPECT_FALSE(menu.logo().is_visible());
    EXPECT_TRUE(menu.paint_background());
    // A plain dialog does not ask for updates. A radial menu must, because its fade and its
    // closing advance in Update.
    EXPECT_TRUE(menu.NeedsUpdate());
    EXPECT_EQ(menu.get_state(), qm::dialog::pheromone::kStateIdle);

    menu.ShowPanel(true);
    EXPECT_TRUE(HudHidden());
    EXPECT_EQ(menu.get_state(), qm::dialog::pheromone::kStateOpening);
    // The centre item takes its team from the local player when the menu is shown.
    EXPECT_EQ(menu.centre().get_team(), 4);
    EXPECT_EQ(menu.centre().get_state(), qm::control::pheromone::kStateOpen);

    // The darkening: 0.5 s of quartic ease to 200 (eight frames), the
    // background and the titles following it, never opaque.
    int32_t frames = 1;  // the showing ran one update
    // The cap of 40 ends the loop if the fade never reaches 200; the frame count below then fails.
    while (menu.fade().current < 200.0f && frames < 40) {
        menu.Update();
        ++frames;
        // The fade is cut to a whole number, not rounded, so the expected alpha has to be cut in
        // the same way.
        const int32_t alpha = static_cast<int32_t>(menu.fade().current);
        EXPECT_EQ(menu.GetBackgroundColor(), Color(0, 0, 0, alpha));
        EXPECT_EQ(menu.title_left()->GetForegroundColor().a(), alpha);
        EXPECT_EQ(menu.title_right()->GetForegroundColor().a(), alpha);
        if (menu.fade().current < 200.0f) {
            EXPECT_EQ(menu.get_state(), 1);
        }
    }
    // 0.5 seconds at 0.0625 a frame makes eight updates, counting the one ShowPanel ran.
    EXPECT_EQ(frames, 8);
    EXPECT_EQ(menu.get_state(), qm::dialog::pheromone::kStateOpen);
    // More updates after the end must leave the fade at 200.
    for (int32_t i = 0; i < 5; ++i) menu.Update();
    EXPECT_EQ(menu.fade().current, 200.0f);

    // Escape: the close starts, input stops, a second Escape changes nothing.
    menu.HandleKeyCodePressed(tessel::KEY_ESCAPE);
    EXPECT_EQ(menu.get_state(), qm::dialog::pheromone::kStateClosing);
    EXPECT_EQ(menu.centre().get_state(), qm::control::pheromone::kStateClosed);
    // Input is refused as soon as closing starts, although the menu stays visible until the fade
    // is done.
    EXPECT_FALSE(menu.IsMouseInputAccepted());
    EXPECT_FALSE(menu.IsKeyboardInputAccepted());
    menu.Update();
    menu.Update();
    const float midway = menu.fade().current;
    EXPECT_LT(midway, 200.0f);
    menu.HandleKeyCodePressed(tessel::KEY_ESCAPE);
    menu.HandleKeyCodePressed(tessel::KEY_0);
    // Starting the close again would put elapsed back to 0 and make the menu linger. It still
    // stands at two frames, 0.125 seconds.
    EXPECT_EQ(menu.fade().current, midway);
    EXPECT_EQ(menu.fade().elapsed, 2 * kFrame);
    EXPECT_TRUE(menu.IsShown());

    // Two of the eight closing frames have already run, so six should finish it; the limit leaves
    // room for two more.
    for (int32_t i = 0; i < 8 && menu.IsShown(); ++i) menu.Update();
    EXPECT_FALSE(menu.IsShown());
    EXPECT_FALSE(HudHidden());
    // The record holds 1 for opening and 2 for closing. Reaching the end of the opening fade is
    // not announced.
    EXPECT_EQ(menu.states, (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(menu.get_state(), qm::dialog::pheromone::kStateClosing);  // kept while hidden

    // The next showing opens again.
    menu.ShowPanel(true);
    // Closing was kept while hidden, so showing has to set the state to opening and turn input
    // back on, or the menu would come up dead.
    EXPECT_EQ(menu.get_state(), qm::dialog::pheromone::kStateOpening);
    EXPECT_TRUE(menu.IsMouseInputAccepted());
}

TEST_F(DialogTest, ZeroAndEscapeCloseFromEveryStateButClosing) {
    SetLocalPlayer(2, true);
    for (int32_t key : {static_cast<int32_t>(tessel::KEY_0), static_cast<int32_t>(tessel::KEY_ESCAPE)}) {
        // The states other than closing, which is 2. Closing itself is left out because a key
        // pressed then is ignored, as the test above shows.
        for (int32_t from : {0, 1, 3}) {
            SCOPED_TRACE(testing::Message() << "key " << key << " from " << from);
            ProbeMenu menu(m_viewport.get(), false);
            menu.ShowPanel(true);
            menu.set_state(from);
            // Showing and set_state have already been recorded; clearing leaves just what the key
            // causes.
            menu.states.clear();
            menu.HandleKeyCodePressed(key);
            EXPECT_EQ(menu.states, (std::vector<int32_t>{2}));
            EXPECT_TRUE(menu.IsShown());  // animated, not at once
        }
    }
    // Other keys, the digit 1 among them, go to the dialog and close nothing.
    ProbeMenu menu(m_viewport.get(), false);
    menu.ShowPanel(true);
    menu.HandleKeyCodePressed(tessel::KEY_1);
    EXPECT_EQ(menu.get_state(), 1);
}

TEST_F(DialogTest, SettingTheStateItHasDoesNothingAndStateThreeOnlyTellsTheMenu) {
    SetLocalPlayer(3, true);
    ProbeMenu menu(m_viewport.get(), false);
    menu.ShowPanel(true);
    menu.states.clear();
    const float elapsed = menu.fade().elapsed;
    menu.set_state(1);
    EXPECT_TRUE(menu.states.empty());
    // Setting the same state again must not restart the fade, which would show as elapsed going
    // back.
    EXPECT_EQ(menu.fade().elapsed, elapsed);
    menu.set_state(3);
    EXPECT_EQ(menu.states, (std::vector<int32_t>{3}));
    EXPECT_EQ(menu.fade().end_value, 200.0f);  // the fade runs on
    // A number that is no state is dropped, and the menu keeps the 3 it had.
    menu.set_state(7);
    EXPECT_EQ(menu.get_state(), 3);
}

TEST_F(DialogTest, AMenuCoversTheScreenWithItsCentreItemInTheMiddleAndTitlesInTheCorners) {
    ProbeMenu menu(m_viewport.get(), false);
    menu.ApplyScheme(DefaultScheme());
    int32_t x, y, w, h;
    menu.GetRect(x, y, w, h);
    // The menu takes the whole 1024 by 768 screen when the scheme is applied, without being given
    // a size.
    EXPECT_EQ(std::vector<int32_t>({w, h}), std::vector<int32_t>({1024, 768}));

    // Placed without travel: the item stands in the middle at its next think,
    // 800 layout rows across.
    menu.centre().think();
    // 320 and 240 are the middle of a 640 by 480 layout, which comes to 512 and 384 on this
    // screen.
    EXPECT_EQ(menu.centre().get_x(), static_cast<float>(Scale_Horizontal(320)));
    EXPECT_EQ(menu.centre().get_y(), static_cast<float>(Scale_Vertical(240)));
    int32_t bx, by, bw, bh;
    menu.centre().get_bounds(bx, by, bw, bh);
    // Width and height are both scaled vertically, so the item stays square whatever the shape of
    // the screen.
    EXPECT_EQ(std::vector<int32_t>({bw, bh}), std::vector<int32_t>({Scale_Vertical(800), Scale_Vertical(800)}));

    const int32_t inset = Scale_Horizontal(15), top = Scale_Vertical(15);
    const int32_t titleWide = Scale_Horizontal(400), titleTall = Scale_Vertical(25);
    // The titles mirror each other: the left one starts one inset from the left edge, and the
    // right one ends one inset from the right edge.
    menu.title_left()->GetRect(x, y, w, h);
    EXPECT_EQ(std::vector<int32_t>({x, y, w, h}), std::vector<int32_t>({inset, top, titleWide, titleTall}));
    menu.title_right()->GetRect(x, y, w, h);
    EXPECT_EQ(std::vector<int32_t>({x, y, w, h}),
              std::vector<int32_t>({1024 - inset - titleWide, top, titleWide, titleTall}));
}

TEST_F(DialogTest, AWorkerOnlyMenuOpensOnlyForAPlayingWorker) {
    struct Case {
        // Class and status must both fit. Classes 1, 8 and 15 count as workers and status 5 or 6
        // as playing, so class 1 is refused at status 4 and class 2 is refused at status 5.
        const char* what;
        bool player;
        int32_t classId;
        int32_t status;
        bool opens;
    };
    const Case cases[] = {
        {"no player", false, 0, 0, false},        {"ant soldier", true, 2, 5, false},
        {"ant worker as larva", true, 1, 4, false}, {"ant worker", true, 1, 5, true},
        {"termite worker", true, 8, 5, true},      {"wasp worker burrowed", true, 15, 6, true},
        {"no caste", true, 0, 5, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Removes the player of the case before, so that the row without a player really has none.
        C_BasePlayer::SetLocalPlayer(nullptr);
        if (c.player) {
            SetLocalPlayer(2, true);
            m_player->m_current_class = c.classId;
            m_player->m_status = c.status;
        }
        // The rule has to hold however the menu is asked for: shown directly, or by name through
        // the viewport.
        for (bool viaViewport : {false, true}) {
            if (viaViewport) {
                m_viewport->ShowPanelByName("buy_structure", true);
                EXPECT_EQ(Panel("buy_structure")->IsVisible(), c.opens);
                // A refused menu must leave the HUD alone. Setting the hide bit before the check
                // would hide the HUD with no menu open to bring it back.
                EXPECT_EQ(HudHidden(), c.opens);
                // The viewport's panel lives on between cases, so it is hidden here before the
                // next one tests whether it opens.
                Panel("buy_structure")->ShowPanel(false);
            } else {
                ProbeMenu menu(m_viewport.get(), true);
                menu.ShowPanel(true);
                EXPECT_EQ(menu.IsShown(), c.opens);
                EXPECT_EQ(HudHidden(), c.opens);
                menu.ShowPanel(false);
            }
            EXPECT_FALSE(HudHidden());
        }
    }
}

// ---- The viewport's menus ---------------------------------------------------------------

// Each opens and closes as its base says: a radial menu animates its close,
// a plain dialog hides at Escape at once.
TEST_F(DialogTest, TheViewportMenusOpenAndCloseAsTheirBasesSay) {
    SetLocalPlayer(2, true);
    // The caste menu moves only while a game runs.
    m_engine->engineClient.SetInGame(true);
    struct Case {
        const char* name;
        bool radial;
        bool workerOnly;
    };
    const Case cases[] = {
        {"scores", true, false},   {"info", true, false},    {"team", true, false},
        {"class", true, false},    {"queen", true, false},   {"buy_structure", true, true},
        {"call_menu", true, false}, {"specgui", false, false}, {"specmenu", false, false},
        {"taunt", false, false},   {"telepatic", false, false}, {"votemap", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IViewPortPanel* panel = Panel(c.name);
        ASSERT_NE(panel, nullptr);
        auto* asDialog = dynamic_cast<qm::dialog::dialog*>(panel);
        // Needed before the pointer is used below: a panel not built on the dialog base would give
        // null.
        ASSERT_NE(asDialog, nullptr);
        EXPECT_STREQ(static_cast<tessel::Panel*>(asDialog)->GetName(), "info");
        EXPECT_STREQ(panel->GetName(), c.name);
        qm::dialog::pheromone* menu = Menu(c.name);
        // Checks the kind in both directions: a radial menu must be found as one, and a plain
        // dialog must not.
        EXPECT_EQ(menu != nullptr, c.radial);
        if (menu) {
            EXPECT_EQ(menu->worker_only(), c.workerOnly);
        }

        // The caste and queen menus show only at the life stage they serve.
        m_player->m_status = std::strcmp(c.name, "class") == 0 ? 2 : std::strcmp(c.name, "queen") == 0 ? 1 : 5;
        // Shown directly: the viewport would bring the menu shown before back
        // when this one closes.
        panel->ShowPanel(true);
        EXPECT_TRUE(panel->IsVisible());
        EXPECT_TRUE(HudHidden());
        asDialog->HandleKeyCodePressed(tessel::KEY_ESCAPE);
        if (std::string(c.name) == "specgui") {
            // The bar is no menu: Escape leaves it up.
            EXPECT_TRUE(panel->IsVisible());
            panel->ShowPanel(false);
        }
        if (menu) {
            // Escape has only started the close. A radial menu that vanished at once would fail
            // here.
            EXPECT_TRUE(panel->IsVisible());
            // Twelve frames are 0.75 seconds, longer than the 0.5 seconds of the fade.
            Think(12);
        }
        EXPECT_FALSE(panel->IsVisible());
        // Checked in every round, so a menu that leaves the HUD hidden is caught under its own
        // name and not in the next round.
        EXPECT_FALSE(HudHidden());
    }
    // The spectator bar never takes input, shown or not.
    Panel("specgui")->ShowPanel(true);
    // The cast is needed because the input checks belong to the dialog, not to the viewport's
    // panel interface.
    auto* bar = dynamic_cast<qm::dialog::dialog*>(Panel("specgui"));
    EXPECT_FALSE(bar->IsMouseInputAccepted());
    EXPECT_FALSE(bar->IsKeyboardInputAccepted());
}

}  // namespace
}  // namespace qmtest
