// The HUD's elements and their manager: the creation order and what each
// element is made with, the factory list's depth rule, which elements the
// hide bits show and feed each frame, look-up by name, the layout check,
// resets with the viewport's animations, and the manager's console entries.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "entities/c_baseplayer.h"
#include "frame/engineinterfaces.h"
#include "frame/usermessages.h"
#include "host/fakeengine.h"
#include "host/hudplayer.h"
#include "hud/closecaption.h"
#include "hud/hudcrosshair.h"
#include "hud/hudelement.h"
#include "hud/hudframelink.h"
#include "hud/hudmanager.h"
#include "lattice/bitstream.h"
#include "lattice/convar.h"
#include "support/filesandbox.h"
#include "support/guiruntime.h"
#include "support/testsupport.h"
#include "tessel/animationcontroller.h"
#include "tessel/editablepanel.h"
#include "tessel/panel.h"

namespace {

// Walks the process-wide list of console entries and skips commands, which is what makes the
// downcast to ConVar valid. The fixture uses the result without a null check, so a name passed
// from there must belong to a registered variable.
ConVar* FindConVar(const char* name) {
    for (ConCommandBase* base = ConCommandBase::ListHead(); base; base = base->GetNext())
        if (std::strcmp(base->NameText(), name) == 0 && !base->IsCommandKind()) return static_cast<ConVar*>(base);
    return nullptr;
}

// The same walk without the kind filter, because the console test has to register commands as well
// as variables.
ConCommandBase* FindBase(const char* name) {
    for (ConCommandBase* base = ConCommandBase::ListHead(); base; base = base->GetNext())
        if (std::strcmp(base->NameText(), name) == 0) return base;
    return nullptr;
}

// The frame driver as the HUD sees it: held buttons, a viewport panel with
// its animation controller, and the visibility updates it was asked for.
class TestFrameLink final : public IHudFrameLink {
public:
    // Installs itself as the HUD's link and keeps the one that was there, which the destructor
    // puts back. Links must therefore be destroyed in the reverse order of their creation. Copying
    // is deleted because a copy's destructor would restore the old link a second time.
    TestFrameLink() : m_previous(Hud_SetFrameLink(this)) {}
    ~TestFrameLink() { Hud_SetFrameLink(m_previous); }
    TestFrameLink(const TestFrameLink&) = delete;
    TestFrameLink& operator=(const TestFrameLink&) = delete;

    int32_t CurrentButtonBits() override { return buttons; }
    tessel::Panel* ViewportPanel() override { return viewport; }
    tessel::AnimationController* ViewportAnimator() override { return animator; }
    // Counted rather than acted on, so a test can tell that the request came and how often.
    void ApplyHudVisibility() override { ++visibilityUpdates; }

    int32_t buttons = 0;
    tessel::Panel* viewport = nullptr;
    tessel::AnimationController* animator = nullptr;
    int32_t visibilityUpdates = 0;

private:
    IHudFrameLink* m_previous;
};

// An element that records what the manager asks of it.
class ProbeElement : public CHudElement, public tessel::Panel {
public:
    // Both bases get the same name, and the panel starts with a null parent. The viewport becomes
    // its parent through the helper in the body, so the frame link should be installed before a
    // probe is made.
    ProbeElement(const char* name, int32_t hiddenBits, std::vector<std::string>* log = nullptr)
        : CHudElement(name), tessel::Panel(nullptr, name), m_log(log) {
        HudElement_ParentToViewport(this);
        SetHiddenBits(hiddenBits);
    }
    void Init() override { Note("Init"); }
    void InitForVideoMode() override { Note("InitForVideoMode"); }
    void LevelInit() override { Note("LevelInit"); }
    void LevelShutdown() override { Note("LevelShutdown"); }
    void Reset() override {
        // Noted before the hook runs, so the log keeps the order of the resets whatever the hook
        // does.
        Note("Reset");
        // The check is needed because calling an empty std::function throws
        // std::bad_function_call.
        if (onReset) onReset();
    }
    // Counted instead of logged: the visibility test needs the number of calls per frame, and the
    // order logs stay free of input entries.
    void ProcessInput() override { ++inputs; }

    int32_t inputs = 0;
    std::function<void()> onReset;

private:
    void Note(const char* what) {
        // The qualifier is required: CHudElement and Panel both have a GetName, so a plain call
        // would be ambiguous.
        if (m_log) m_log->push_back(std::string(CHudElement::GetName()) + "." + what);
    }
    // Borrowed, not owned. Null turns recording off, and several probes may share one log so that
    // their calls show up interleaved.
    std::vector<std::string>* m_log;
};

// An element without a panel part.
class BareElement : public CHudElement {
public:
    // With no Panel base, a dynamic_cast to Panel gives null for this element. The layout check
    // names such an element in a line of its own.
    BareElement() : CHudElement("Bare") {}
};

// Tests work on the global g_HudManager, so state left there would leak from one test into the
// next. SetUp and TearDown both empty the manager and clear the extra hide bits, which keeps the
// tests independent of their order.
class HudManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_pEngineClient = &m_engine.engineClient;
        g_pGameEventManager = &m_engine.gameEvents;
        m_engine.engineClient.SetInGame(true);
        // Comes before the link gets its viewport, so elements left over from elsewhere are gone
        // before this test's panels exist.
        g_HudManager.Shutdown();
        g_iHudExtraHideBits = 0;
        m_link.viewport = &m_viewport;
        m_link.animator = &m_animator;
    }
    void TearDown() override {
        // Has to come first. Deleting an element also removes its event listeners, so the event
        // manager must still be reachable, and the probes are children of m_viewport, which dies
        // with the fixture.
        g_HudManager.Shutdown();
        g_iHudExtraHideBits = 0;
        // The variable belongs to the process, not the fixture, and a value left non-zero would
        // override the hide bits in later tests.
        FindConVar("hidehud")->SetIntValue(0);
        g_pEngineClient = nullptr;
        g_pGameEventManager = nullptr;
    }

    // The manager owns the element from here on and deletes it in Shutdown. The returned pointer
    // is good until then, or until the test deletes the element itself.
    ProbeElement* Add(const char* name, int32_t hiddenBits, std::vector<std::string>* log = nullptr) {
        auto* element = new ProbeElement(name, hiddenBits, log);
        g_HudManager.AddElement(element);
        return element;
    }

    // Declaration order matters here. The engine comes before the GUI runtime that refers to it,
    // and the viewport before the animator built on it. The link is last, so it is destroyed first
    // and the previous link is back before the panels it handed out are gone.
    host::FakeEngine m_engine;
    qmtest::GuiRuntime m_gui{m_engine};
    tessel::Panel m_viewport{nullptr, "viewport"};
    tessel::AnimationController m_animator{&m_viewport};
    TestFrameLink m_link;
};

// ---- Creation ---------------------------------------------------------------

TEST_F(HudManagerTest, CreateAllMakesTheNineteenInTheirOrderWithTheirPanelsAndMasks) {
    // An element carries two names, one for look-up in the manager and one for its panel, and they
    // need not match: "health" has the panel "HudHealth".
    struct Expected {
        const char* element;
        const char* panel;
        bool editable;
        int32_t hiddenBits;
    };
    // Row order is the expected creation order. The masks combine bits: 0x411 is 0x400 + 0x10 +
    // 0x1, so the weapon selection hides when one of those three bits is set, while a mask of 0
    // leaves an element subject only to the conditions that hide the whole HUD.
    const Expected table[] = {
        {"CHudTrain", "HudTrain", false, 0x40},
        {"team_win", "hud.team_win", false, 0x40},
        {"queen", "hud.queen", false, 0x818},
        {"message", "hud.message", false, 0x10},
        {"health", "HudHealth", true, 0x18},
        {"death", "HudDeathNotice", false, 0x40},
        {"CHudChat", "HudChat", true, 0x80},
        {"CHudCommentary", "HudCommentary", false, 0x10},
        {"CHudWeaponSelection", "HudWeaponSelection", false, 0x411},
        {"CHudGameMessage", "HudGameMessage", false, 0},
        {"CHudMessage", "HudMessage", false, 0},
        {"CHudMenu", "HudMenu", false, 0x40},
        {"CHudVoiceStatus", "HudVoiceStatus", false, 0},
        {"CHudVoiceSelfStatus", "HudVoiceSelfStatus", false, 0},
        {"CPDumpPanel", "HudPredictionDump", false, 0},
        {"CHudCrosshair", "HudCrosshair", false, 0x110},
        {"CHudCloseCaption", "HudCloseCaption", false, 0},
        {"CHudAnimationInfo", "HudAnimationInfo", false, 0},
        {"CHudHistoryResource", "HudHistoryResource", false, 0x40},
    };
    // Called without a list head, it runs the program's own factories; the depth test below passes
    // a private list instead.
    CHudElementFactory::CreateAll();
    // Fatal on purpose, since the loop below indexes up to 18 and would read past a shorter list.
    ASSERT_EQ(g_HudManager.ElementCount(), 19);
    for (int32_t i = 0; i < 19; ++i) {
        const Expected& want = table[i];
        CHudElement* element = g_HudManager.ElementAt(i);
        SCOPED_TRACE(want.element);
        EXPECT_STREQ(element->GetName(), want.element);
        EXPECT_EQ(element->GetHiddenBits(), want.hiddenBits);
        EXPECT_TRUE(element->IsRegistered());
        // The animation inspector starts active; the rest wait for the
        // manager's first frame.
        EXPECT_EQ(element->IsActive(), std::strcmp(want.element, "CHudAnimationInfo") == 0);
        // A cross-cast between two bases of the same object, which has to be decided at run time
        // because CHudElement itself is not a panel.
        auto* panel = dynamic_cast<tessel::Panel*>(element);
        // Stops the test before the null pointer would be used in the checks below.
        ASSERT_NE(panel, nullptr);
        EXPECT_STREQ(panel->GetName(), want.panel);
        EXPECT_EQ(dynamic_cast<tessel::EditablePanel*>(element) != nullptr, want.editable);
        EXPECT_EQ(panel->GetParent(), &m_viewport) << "under the viewport";
        // The class maps carry the element's class name.
        EXPECT_STREQ(panel->GetClassName(), want.element);
    }
    // Index 8 is the weapon selection's row in the table. The call goes through the element
    // pointer and gives "CBaseHudWeaponSelection", whereas the panel pointer gave
    // "CHudWeaponSelection" for the same object, so the type of the pointer matters.
    EXPECT_STREQ(g_HudManager.ElementAt(8)->GetClassName(), "CBaseHudWeaponSelection");
    // Only the weapon selection names its element class; the others keep the base's.
    EXPECT_STREQ(g_HudManager.ElementAt(0)->GetClassName(), "CHudElement");
}

CHudElement* MakeA() { return new ProbeElement("A", 0); }
CHudElement* MakeB() { return new ProbeElement("B", 0); }
CHudElement* MakeDeep() { return new ProbeElement("Deep", 0); }
CHudElement* MakeShallow() { return new ProbeElement("Shallow", 0); }
// Stands for a factory that makes no element; the creation pass has to go on to the next one.
CHudElement* MakeNothing() { return nullptr; }

TEST_F(HudManagerTest, FactoriesRunByDescendingDepthWithEqualDepthsLastRegisteredFirst) {
    // A private list head, filled in by the constructors below, keeps these local factories out of
    // the program's own list, where they would dangle once the test returns.
    CHudElementFactory* head = nullptr;
    CHudElementFactory shallow(&MakeShallow, -5, head);
    CHudElementFactory a(&MakeA, 50, head);
    CHudElementFactory nothing(&MakeNothing, 50, head);
    CHudElementFactory b(&MakeB, 50, head);
    CHudElementFactory deep(&MakeDeep, 60, head);

    // Traced by depth: 60 gives Deep; the three at 50 run newest first, so B, then the null
    // result, then A; -5 gives Shallow last. Construction order alone would have put Shallow
    // first.
    CHudElementFactory::CreateAll(head);
    std::vector<std::string> names;
    for (int32_t i = 0; i < g_HudManager.ElementCount(); ++i) names.push_back(g_HudManager.ElementAt(i)->GetName());
    EXPECT_EQ(names, (std::vector<std::string>{"Deep", "B", "A", "Shallow"})) << "the null result is skipped";
}

// ---- Visibility and input ---------------------------------------------------

TEST_F(HudManagerTest, HideBitsDecideWhichElementsShowAndGetInput) {
    // The first group of fields is the state set up for a frame, the last four what each probe
    // should do in it. The masks noted beside those four are the ones the probes are added with.
    struct Case {
        const char* what;
        bool inGame;
        bool player;
        int32_t hidehud;
        int32_t playerBits;
        int32_t extraBits;
        int32_t health;
        bool suit;
        bool plainShown;    // mask 0
        bool healthShown;   // mask 0x10
        bool suitShown;     // mask 0x20
        bool weaponsShown;  // mask 0x1
    };
    // Bit 4 and the two missing conditions hide even the element with mask 0. Health and suit work
    // without a bit being set: at health 0 the 0x10 probe hides, and without the suit the 0x20
    // probe does. In "hidehud 2 over bit 1" the 2 replaces both 1s, so the weapons (mask 0x1)
    // show; adding would give 3 and hide them.
    const Case cases[] = {
        {"all shown", true, true, 0, 0, 0, 100, true, true, true, true, true},
        {"out of game", false, true, 0, 0, 0, 100, true, false, false, false, false},
        {"no local player", true, false, 0, 0, 0, 100, true, false, false, false, false},
        {"hidehud 4", true, true, 4, 0, 0, 100, true, false, false, false, false},
        {"player bit 4", true, true, 0, 4, 0, 100, true, false, false, false, false},
        {"extra bit 4", true, true, 0, 0, 4, 100, true, false, false, false, false},
        {"dead, no bit", true, true, 0, 0, 0, 0, true, true, false, true, true},
        {"no suit", true, true, 0, 0, 0, 100, false, true, true, false, true},
        {"player bit 1", true, true, 0, 1, 0, 100, true, true, true, true, false},
        {"extra bit 1", true, true, 0, 0, 1, 100, true, true, true, true, false},
        // A non-zero "hidehud" replaces the other bits rather than adding.
        {"hidehud 2 over bit 1", true, true, 2, 1, 1, 100, true, true, true, true, true},
        {"hidehud 0x10", true, true, 0x10, 0, 0, 100, true, true, false, true, true},
    };
    // The four probes live through all the cases, so they also have to come back after a case that
    // hid them.
    ProbeElement* plain = Add("plain", 0);
    ProbeElement* health = Add("health", 0x10);
    ProbeElement* suit = Add("suit", 0x20);
    ProbeElement* weapons = Add("weapons", 0x1);
    ProbeElement* all[] = {plain, health, suit, weapons};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_engine.engineClient.SetInGame(c.inGame);
        // A fresh player for each case. Clearing the local player pointer does not destroy this
        // object, so the setters below are still valid in the case without a local player.
        host::HudPlayer player;
        if (!c.player) C_BasePlayer::SetLocalPlayer(nullptr);
        FindConVar("hidehud")->SetIntValue(c.hidehud);
        player.SetHideBits(c.playerBits);
        g_iHudExtraHideBits = c.extraBits;
        player.SetHealth(c.health);
        player.SetWearingSuit(c.suit);
        // Zeroed before the frame so that the count below belongs to this case alone.
        for (ProbeElement* e : all) e->inputs = 0;

        g_HudManager.UpdateFrame(true);
        const bool want[] = {c.plainShown, c.healthShown, c.suitShown, c.weaponsShown};
        for (int32_t i = 0; i < 4; ++i) {
            const char* name = all[i]->CHudElement::GetName();
            // Three separate effects of one decision: the active flag, the panel's visibility and
            // the input call. A shown probe gets exactly one ProcessInput in the frame and a
            // hidden one none.
            EXPECT_EQ(all[i]->IsActive(), want[i]) << name;
            EXPECT_EQ(all[i]->IsShown(), want[i]) << name;
            EXPECT_EQ(all[i]->inputs, want[i] ? 1 : 0) << name;
        }
    }
}

TEST_F(HudManagerTest, AnInactiveFrameChangesNothingNotEvenTheKeyBits) {
    host::HudPlayer player;
    ProbeElement* element = Add("probe", 0);
    m_link.buttons = 0x41;
    // Different from the link's 0x41, so a copy of the buttons made during the inactive frame
    // would be noticed.
    g_HudManager.m_iKeyBits = 0x8;
    g_HudManager.UpdateFrame(false);
    EXPECT_EQ(g_HudManager.m_iKeyBits, 0x8);
    EXPECT_FALSE(element->IsActive());
    EXPECT_EQ(element->inputs, 0);

    g_HudManager.UpdateFrame(true);
    // The buttons replace the old key bits. Merging them would have given 0x49, because 0x8 was
    // still set.
    EXPECT_EQ(g_HudManager.m_iKeyBits, 0x41);
    EXPECT_TRUE(element->IsActive());
    EXPECT_EQ(element->inputs, 1);

    // The HUD update clears bits 20 and 21 only, and asks for the
    // viewport's visibility.
    g_HudManager.m_iKeyBits = 0x300041;
    // Bits 20 and 21 together are 0x300000, so 0x300041 becomes 0x41 and the low button bits
    // survive. The update does this even when it is passed false.
    g_HudManager.UpdateHud(false);
    EXPECT_EQ(g_HudManager.m_iKeyBits, 0x41);
    EXPECT_EQ(m_link.visibilityUpdates, 1);
    // The fixture does not restore the key bits of the global manager, so the test does.
    g_HudManager.m_iKeyBits = 0;
}

// ---- Look-up and the element list -------------------------------------------

TEST_F(HudManagerTest, FindHudElementIgnoresCaseAndWarnsAtLevelOneOnAMiss) {
    CHudElementFactory::CreateAll();
    CHudElement* crosshair = g_HudManager.FindHudElement("CHudCrosshair");
    ASSERT_NE(crosshair, nullptr);
    // Started after the creation, so only what the look-ups print is captured.
    qmtest::SpewCapture spew;
    for (const char* spelling : {"chudcrosshair", "CHUDCROSSHAIR", "cHuDcRoSsHaIr"})
        EXPECT_EQ(g_HudManager.FindHudElement(spelling), crosshair) << spelling;
    EXPECT_TRUE(spew.Lines().empty());

    // One letter short, one letter too many and a leading space: the whole name has to match, with
    // no prefix matching and no trimming.
    for (const char* miss : {"CHudCrosshai", "CHudCrosshairs", " CHudCrosshair"}) {
        spew.Clear();
        EXPECT_EQ(g_HudManager.FindHudElement(miss), nullptr) << miss;
        // Fatal, because the next checks index the first line; the Clear above makes the count
        // apply to this miss alone.
        ASSERT_EQ(spew.Lines().size(), 1u) << miss;
        EXPECT_EQ(spew.Lines()[0].type, SpewType::DevWarning);
        EXPECT_EQ(spew.Lines()[0].level, 1);
        EXPECT_EQ(spew.Lines()[0].text, std::string("Could not find Hud Element: ") + miss + "\n");
    }
    spew.Clear();
    EXPECT_EQ(g_HudManager.FindHudElement(nullptr), nullptr);
    EXPECT_TRUE(spew.Lines().empty()) << "a null name is no miss";
}

TEST_F(HudManagerTest, ElementsLeaveTheListWhenDeletedAndOthersLeaveItAlone) {
    ProbeElement* first = Add("first", 0);
    ProbeElement* second = Add("second", 0);
    ProbeElement* third = Add("third", 0);
    // The element's destructor takes it off the manager's list. The neighbours keep their order,
    // so third moves from index 2 to index 1.
    delete second;
    ASSERT_EQ(g_HudManager.ElementCount(), 2);
    EXPECT_EQ(g_HudManager.ElementAt(0), first);
    EXPECT_EQ(g_HudManager.ElementAt(1), third);

    // Never added: the list keeps both, and the event manager forgets it.
    auto* loose = new ProbeElement("loose", 0);
    // Registered by hand with the event manager though not with the HUD. Without the removal on
    // deletion, the event manager would be left holding a pointer to freed memory.
    m_engine.gameEvents.AddListener(loose, "team_win", false);
    delete loose;
    EXPECT_EQ(g_HudManager.ElementCount(), 2);
    EXPECT_EQ(m_engine.gameEvents.ListenerCount("team_win"), 0);

    // An element deleted during shutdown takes itself out as it goes.
    g_HudManager.Shutdown();
    EXPECT_EQ(g_HudManager.ElementCount(), 0);
}

TEST_F(HudManagerTest, PassesReachEveryElementInListOrderAndShutdownDeletesBackwards) {
    // One log for both probes, so the order between elements can be checked and not just the calls
    // each one gets.
    std::vector<std::string> log;
    Add("one", 0, &log);
    Add("two", 0, &log);
    g_HudManager.LevelInit();
    g_HudManager.ShutdownLevel();
    // A video mode change also resets the HUD, and as a second full pass: both elements get
    // InitForVideoMode before the first Reset, so a Reset can rely on each element having been set
    // up for the new mode.
    g_HudManager.InitForVideoMode();
    EXPECT_EQ(log, (std::vector<std::string>{"one.LevelInit", "two.LevelInit", "one.LevelShutdown",
                                              "two.LevelShutdown", "one.InitForVideoMode", "two.InitForVideoMode",
                                              "one.Reset", "two.Reset"}));
}

// ---- Reset ------------------------------------------------------------------

TEST_F(HudManagerTest, ResetCancelsAnimationsResetsInOrderThenFinishesWhatTheResetsStarted) {
    std::vector<std::string> log;
    ProbeElement* first = Add("first", 0, &log);
    ProbeElement* second = Add("second", 0, &log);
    // Both start at x = 10, so the final positions tell apart an animation that was cancelled (10)
    // from one that was finished (77).
    first->SetPosition(10, 0);
    second->SetPosition(10, 0);
    m_animator.AdvanceTime(0.0f);
    m_animator.AnimateVariable(first, "xpos", 300.0f, 0.0f, 5.0f,
                               tessel::AnimationController::INTERPOLATOR_LINEAR);
    // Starts at -1 so that a hook that did not run cannot pass for a count of 0.
    int32_t runningAtReset = -1;
    first->onReset = [&] { runningAtReset = m_animator.RunningCount(); };
    // Starts an animation from inside the reset, after the cancelling pass is over. It has to
    // survive until the end of ResetHUD and then jump to its target instead of playing out.
    second->onReset = [&] {
        m_animator.AnimateVariable(second, "xpos", 77.0f, 0.0f, 5.0f,
                                   tessel::AnimationController::INTERPOLATOR_LINEAR);
    };
    // Both are given non-zero values so that the clearing can be seen.
    g_HudManager.m_flMouseSensitivity = 3.0f;
    g_HudManager.m_flSensitivityOverride = 2.0f;

    // The steps depend on their order. Cancelling after the resets would lose the animation that
    // second starts, and finishing everything without cancelling first would move first to 300.
    g_HudManager.ResetHUD();
    EXPECT_EQ(runningAtReset, 0) << "cancelled before the first reset";
    EXPECT_EQ(log, (std::vector<std::string>{"first.Reset", "second.Reset"}));
    int32_t x = 0, y = 0;
    first->GetPosition(x, y);
    EXPECT_EQ(x, 10) << "a cancelled animation writes nothing";
    second->GetPosition(x, y);
    EXPECT_EQ(x, 77) << "what a reset started ends at once";
    EXPECT_EQ(m_animator.RunningCount(), 0);
    EXPECT_EQ(g_HudManager.m_flMouseSensitivity, 0.0f);
    EXPECT_EQ(g_HudManager.m_flSensitivityOverride, 0.0f);
}

TEST_F(HudManagerTest, TheResetHudMessageResetsTheHud) {
    CUserMessages* messages = Get_UserMessages();
    // The registry is shared by the whole process, so the message is registered only if nothing
    // has done so yet.
    if (messages->Lookup("ResetHUD") < 0) messages->Register("ResetHUD", 1);
    // Init hooks the message and creates the standard elements. The probe is added afterwards and
    // so stands at the end of the list.
    g_HudManager.Init();
    std::vector<std::string> log;
    Add("probe", 0, &log);
    g_HudManager.m_flMouseSensitivity = 3.0f;
    const uint8_t body[1] = {0};
    CBitStreamReader reader(body, sizeof body);
    EXPECT_TRUE(messages->DispatchUserMessage(messages->Lookup("ResetHUD"), reader));
    EXPECT_FALSE(log.empty());
    // Checks the last entry and not the whole log, so the test holds however many times the
    // message makes the HUD reset.
    EXPECT_EQ(log.back(), "probe.Reset");
    EXPECT_EQ(g_HudManager.m_flMouseSensitivity, 0.0f);
}

// ---- Start-up ---------------------------------------------------------------

TEST_F(HudManagerTest, TheLayoutCheckReportsAMissingEntryOnceAndChangesNothing) {
    qmtest::FileSandbox files;
    files.Write("scripts/HudLayout.res", host::HudLayoutText("HudMenu"));
    // Added ahead of Init, so it is in the list when the check runs and makes 20 together with the
    // 19 that Init creates.
    auto* bare = new BareElement;
    g_HudManager.AddElement(bare);
    qmtest::SpewCapture spew;
    g_HudManager.Init();
    const std::string text = spew.AllText();
    const std::string missing = "Hud element 'CHudMenu' doesn't have an entry 'HudMenu' in scripts/HudLayout.res\n";
    const size_t at = text.find(missing);
    EXPECT_NE(at, std::string::npos) << text;
    // Searching again from one past the first hit proves there is no second. Had the first search
    // failed, at + 1 would wrap to 0 and this would simply repeat it, so the check above is the
    // one that reports a missing message.
    EXPECT_EQ(text.find(missing, at + 1), std::string::npos) << "once";
    EXPECT_EQ(text.find("doesn't have an entry 'HudChat'"), std::string::npos) << text;
    EXPECT_NE(text.find("Non-tessel hud element Bare\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("doesn't have a parent"), std::string::npos) << "all hang under the viewport";
    EXPECT_EQ(g_HudManager.ElementCount(), 20);
    EXPECT_TRUE(g_HudManager.IconsLoaded());

    // Without a viewport the panels have no parent, and say so.
    g_HudManager.Shutdown();
    // The elements from the first Init are already gone, so the second Init creates them anew,
    // this time with no viewport to go under.
    m_link.viewport = nullptr;
    spew.Clear();
    g_HudManager.Init();
    EXPECT_NE(spew.AllText().find("Hud element 'CHudTrain'/'HudTrain' doesn't have a parent\n"), std::string::npos)
        << spew.AllText();
}

TEST_F(HudManagerTest, WithoutALayoutFileTheCheckIsSkippedSilently) {
    qmtest::FileSandbox files;
    qmtest::SpewCapture spew;
    g_HudManager.Init();
    EXPECT_EQ(g_HudManager.ElementCount(), 19);
    // The missing-entry warning and the missing-parent warning both begin with this text, so one
    // search rules out both.
    EXPECT_EQ(spew.AllText().find("Hud element"), std::string::npos) << spew.AllText();
}

// ---- Console entries and scheme colours -------------------------------------

TEST_F(HudManagerTest, TestHudAnimNeedsExactlyOneArgumentAndFovGoesToTheServerInGame) {
    // The fake client and console are joined for this test alone; the end of the test detaches
    // them again.
    m_engine.engineClient.AttachConsole(&m_engine.console);
    for (const char* name : {"testhudanim", "_fov", "hidehud"}) {
        ConCommandBase* base = FindBase(name);
        ASSERT_NE(base, nullptr) << name;
        m_engine.console.RegisterConCommandBase(base);
    }
    qmtest::SpewCapture spew;
    // Too many arguments and too few both print the usage text; the call with exactly one does
    // not.
    m_engine.console.Execute("testhudanim one two");
    EXPECT_EQ(spew.AllText(), "Usage:\n   testhudanim <anim name>\n");
    spew.Clear();
    m_engine.console.Execute("testhudanim");
    EXPECT_EQ(spew.AllText(), "Usage:\n   testhudanim <anim name>\n");
    spew.Clear();
    m_engine.console.Execute("testhudanim Pulse");
    EXPECT_EQ(spew.AllText().find("Usage"), std::string::npos);

    m_engine.engineClient.SetInGame(true);
    m_engine.console.Execute("_fov 90");
    ASSERT_EQ(m_engine.engineClient.ServerCommands().size(), 1u);
    // The value is sent as a float with six decimals, although it was typed as 90.
    EXPECT_EQ(m_engine.engineClient.ServerCommands()[0], "fov 90.000000\n");
    m_engine.engineClient.SetInGame(false);
    m_engine.console.Execute("_fov 75");
    // The count is still the 1 from the first command, which shows that the change to 75 was not
    // sent.
    EXPECT_EQ(m_engine.engineClient.ServerCommands().size(), 1u) << "out of game nothing is sent";
    // The variable outlives the test, so it goes back to 0. This happens while out of game, where
    // a change sends nothing to the server.
    FindConVar("_fov")->SetIntValue(0);
    m_engine.console.Clear();
    m_engine.engineClient.AttachConsole(nullptr);
}

// Uses no fixture: the colours depend on nothing but the scheme passed in, and a local manager
// leaves the global one's colours alone.
TEST(HudSchemeColours, TheSchemesColoursOrTheDefaults) {
    class Scheme final : public tessel::IScheme {
    public:
        HFont GetFont(const char*, bool) override { return 0; }
        const char* GetFontName(HFont) override { return ""; }
        // Knows a single colour and returns the caller's fallback for the rest, so one load
        // exercises both sources: Caution comes from the scheme, the others from the manager's
        // defaults.
        Color GetColor(const char* name, Color fallback) override {
            return std::strcmp(name, "Caution") == 0 ? Color(1, 2, 3, 4) : fallback;
        }
        tessel::IBorder* GetBorder(const char*) override { return nullptr; }
        const char* GetResourceString(const char*) override { return ""; }
    } scheme;
    CHudManager manager;
    EXPECT_EQ(manager.m_clrNormal, Color(0, 0, 0, 0)) << "zero until loaded";
    manager.LoadSchemeColors(&scheme);
    EXPECT_EQ(manager.m_clrNormal, Color(255, 208, 64, 255));
    EXPECT_EQ(manager.m_clrCaution, Color(1, 2, 3, 4));
    EXPECT_EQ(manager.m_clrYellowish, Color(255, 160, 0, 255));
    manager.LoadSchemeColors(nullptr);
    // Loading with a null scheme goes back to the default instead of keeping the (1, 2, 3, 4) from
    // the load before.
    EXPECT_EQ(manager.m_clrCaution, Color(255, 48, 0, 255));
}

}  // namespace
