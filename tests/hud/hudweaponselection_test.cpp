// The weapon menu: the element the weapon code hands pickups to, the number
// keys, next and previous, the fast-switch styles, confirming with the
// attack buttons and cancelling, the menu's timing, the weapons' HUD
// sprites and the drawn boxes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "../entities/enginebinding.h"
#include "entities/c_baseplayer.h"
#include "entities/weaponscript.h"
#include "frame/cliententitylist.h"
#include "host/fakecvar.h"
#include "host/fakeengine.h"
#include "host/hudanimationscript.h"
#include "host/hudplayer.h"
#include "host/hudweapons.h"
#include "hud/hudframelink.h"
#include "hud/hudhistoryresource.h"
#include "hud/hudmanager.h"
#include "hud/hudmenu.h"
#include "hud/hudweaponselection.h"
#include "hud/weaponhudsprites.h"
#include "lattice/bitstream.h"
#include "lattice/convar.h"
#include "support/filesandbox.h"
#include "support/guiruntime.h"
#include "tessel/animationcontroller.h"

namespace {

using host::HudWeapon;

// Runs in a process of its own, started afresh, so that no element an
// earlier test made is recorded.
TEST(HudWeaponSelectionDeathTest, NothingIsRecordedBeforeTheFirstConstruction) {
    ::testing::FLAGS_gtest_death_test_style = "threadsafe";
    // The child process gives its answer through the exit code: 0 when no element is recorded, 1
    // otherwise, and only 0 passes.
    EXPECT_EXIT(std::exit(Get_HudWeaponSelection() == nullptr ? 0 : 1), ::testing::ExitedWithCode(0), "");
}

// The record follows the last construction. A new element takes it over at once, and a destructor
// clears it only when it names the very element that is going away.
TEST(HudWeaponSelection, TheLatestConstructionIsRecordedWhileItLives) {
    auto first = std::make_unique<CHudWeaponSelection>();
    EXPECT_EQ(Get_HudWeaponSelection(), first.get());
    auto second = std::make_unique<CHudWeaponSelection>();
    EXPECT_EQ(Get_HudWeaponSelection(), second.get());
    // An older element going away leaves the record alone.
    first.reset();
    EXPECT_EQ(Get_HudWeaponSelection(), second.get());
    second.reset();
    EXPECT_EQ(Get_HudWeaponSelection(), nullptr);
}

// Walks the global list of console commands and variables and returns the first exact,
// case-sensitive match, or null. The tests use it to reach commands that the menu registers by
// itself.
ConCommandBase* FindBase(const char* name) {
    for (ConCommandBase* base = ConCommandBase::ListHead(); base; base = base->GetNext())
        if (std::strcmp(base->NameText(), name) == 0) return base;
    return nullptr;
}

TEST(HudWeaponSelection, RegistersTheStyleVariableAndItsCommands) {
    // The cast yields null both when the name is missing and when it belongs to a command, so the
    // next check covers both.
    auto* style = dynamic_cast<ConVar*>(FindBase("hud_fastswitch"));
    ASSERT_NE(style, nullptr);
    EXPECT_STREQ(style->GetDefault(), "0");
    EXPECT_EQ(style->Flags(), 0x1000080);
    for (const char* name : {"slot0", "slot1", "slot2", "slot3", "slot4", "slot5", "slot6", "slot7", "slot8",
                             "slot9", "slot10", "invnext", "invprev", "lastinv", "cancelselect"}) {
        ConCommandBase* command = FindBase(name);
        ASSERT_NE(command, nullptr) << name;
        EXPECT_TRUE(command->IsCommandKind()) << name;
    }
}

// The frame driver as the HUD sees it: a viewport panel with the animation
// controller, and the input object's pending weapon and held-back buttons.
class RecordingFrameLink final : public IHudFrameLink {
public:
    // Hud_SetFrameLink hands back the link it replaces, and the destructor restores it, so these
    // objects may nest as long as they go away in reverse order. A copy would restore the link a
    // second time, hence the deleted copy operations.
    RecordingFrameLink() : m_previous(Hud_SetFrameLink(this)) {}
    ~RecordingFrameLink() { Hud_SetFrameLink(m_previous); }
    RecordingFrameLink(const RecordingFrameLink&) = delete;
    RecordingFrameLink& operator=(const RecordingFrameLink&) = delete;

    int32_t CurrentButtonBits() override { return 0; }
    tessel::Panel* ViewportPanel() override { return viewport; }
    tessel::AnimationController* ViewportAnimator() override { return animator; }
    void ApplyHudVisibility() override {}
    // Only records the request. The player's active weapon does not change, so a later key press
    // in the same test still starts from the weapon first held. The counter tells "never asked"
    // apart from "asked with null".
    void SelectWeapon(C_BaseEntity* weapon) override {
        pendingWeapon = weapon;
        ++switchRequests;
    }
    // Bits add up over the whole test and nothing here resets them, so a check sees everything
    // cleared so far.
    void ClearInputButtons(int32_t bits) override { clearedButtons |= bits; }

    tessel::Panel* viewport = nullptr;
    tessel::AnimationController* animator = nullptr;
    C_BaseEntity* pendingWeapon = nullptr;
    int32_t switchRequests = 0;
    int32_t clearedButtons = 0;

private:
    IHudFrameLink* m_previous;
};

constexpr int32_t kPlayerIndex = 1;

// A HUD of the weapon menu, the numbered menu and the pickup history over a
// viewport with the menu's animation script, a local player without
// weapons, and the engine's console, sounds and clock recorded.
class WeaponMenuTest : public ::testing::Test {
protected:
    // The order matters. The engine interfaces are bound before anything uses them, the script
    // file is written before the animator reads it, and the old HUD is shut down before new
    // elements are added. The player comes after the elements and starts without weapons, which
    // each test hands out with Give.
    void SetUp() override {
        qmtest::BindEngineInterfaces(m_engine);
        // Proportional sizes at their face value.
        ASSERT_TRUE(m_engine.surface.SetScreenSize(640, 480));
        // The base equals the screen size, so the scale is 1 and a layout value such as 108 stays
        // 108.
        m_engine.surface.SetProportionalBase(640, 480);
        WeaponScripts_Clear();
        g_pEngineSound = &m_engine.engineSound;
        g_pSoundEmitter = &m_engine.soundEmitter;
        // Test times are absolute and build on this start: a menu opened at 100 is five seconds
        // old at 105.
        m_engine.globals.curtime = 100.0f;
        m_engine.globals.maxClients = 4;
        hud_fastswitch.SetIntValue(0);
        // Commands the menu sends run on the console, as in the engine.
        for (const char* name : {"cancelselect", "slot1", "invnext", "invprev"})
            m_console.RegisterConCommandBase(FindBase(name));
        // With the console attached, a "cancelselect" sent by the menu really runs and closes it.
        // Without this, the menu would still be open after a weapon is chosen.
        m_engine.engineClient.AttachConsole(&m_console);

        // The toolkit reads the animation script through the engine's files.
        m_engine.fileSystem.SetRoot(m_files.Root().string());
        m_files.Write(host::kHudAnimationScriptFile, host::HudAnimationScriptText());
        m_link.viewport = &m_viewport;
        m_link.animator = m_animator;
        // Only stored here and checked at the end of SetUp.
        m_scriptLoaded = m_animator->UseScriptFile(0, host::kHudAnimationScriptFile, true);

        g_HudManager.Shutdown();
        m_selection = new CHudWeaponSelection;
        m_menu = new CHudMenu;
        m_history = new CHudHistoryResource;
        g_HudManager.AddElement(m_selection);
        g_HudManager.AddElement(m_menu);
        g_HudManager.AddElement(m_history);
        // No layout file is loaded in these tests, so the panel's animated values get their
        // declared defaults here, before Init and before a test reads them.
        m_selection->ApplyAnimationVarDefaults(m_selection->GetAnimationMap());
        m_selection->Init();

        m_player = std::make_unique<host::HudPlayer>();
        m_player->index = kPlayerIndex;
        ClientEntityList().AddNetworkableEntity(m_player.get(), kPlayerIndex);
        // Checked last because a failed assertion leaves SetUp at once, while TearDown still runs
        // and dereferences m_player.
        ASSERT_TRUE(m_scriptLoaded);
    }
    void TearDown() override {
        // The weapons are taken from the player while both still exist; only then are the weapons
        // and the player destroyed.
        for (int32_t slot = 0; slot < C_BaseCombatCharacter::kMaxWeaponSlots; ++slot)
            host::TakeHudWeapon(*m_player, slot);
        m_weapons.clear();
        m_player.reset();
        WeaponScripts_Clear();
        g_HudManager.Shutdown();
        g_HudManager.FreeIcons();
        hud_fastswitch.SetIntValue(0);
        m_engine.engineClient.AttachConsole(nullptr);
        g_pEngineSound = nullptr;
        g_pSoundEmitter = nullptr;
        qmtest::UnbindEngineInterfaces();
    }

    // A weapon of its own class in the player's weapon slot.
    HudWeapon* Give(int32_t slot, int32_t bucket, int32_t position, bool active = false) {
        // The class name also decides the script file: the weapon in slot 0 reads
        // scripts/weapon_test_0.txt, which the sprite tests write. The slot is the place in the
        // player's weapon array, whereas bucket and position say where the weapon stands in the
        // menu.
        const std::string name = "weapon_test_" + std::to_string(slot);
        // Entity indices start at 10, clear of the player's index 1. The fixture keeps ownership
        // and callers get a plain pointer.
        m_weapons.push_back(std::make_unique<HudWeapon>(10 + slot, name.c_str(), bucket, position));
        host::GiveHudWeapon(*m_player, slot, *m_weapons.back(), active);
        return m_weapons.back().get();
    }
    // Invokes the command object directly instead of going through the fake engine client, so
    // Commands() holds just what the menu itself sent. A failed assertion leaves only this helper,
    // not the calling test.
    void Run(const char* command) {
        auto* base = dynamic_cast<ConCommand*>(FindBase(command));
        ASSERT_NE(base, nullptr) << command;
        base->Invoke();
    }
    // Sample names in the order they were played since the last ClearRecords.
    std::vector<std::string> Sounds() const {
        std::vector<std::string> names;
        for (const host::EmittedSound& sound : m_engine.engineSound.Emitted()) names.push_back(sound.sample);
        return names;
    }
    const std::vector<std::string>& Commands() const { return m_engine.engineClient.Commands(); }
    void ClearRecords() {
        m_engine.engineSound.ClearEmitted();
        m_engine.engineClient.ClearCommands();
    }
    // Moves the clock, runs the animations and lets the menu's panel think.
    void StepTo(float time) {
        // The clock moves first, then the animations, then the menu's own check. An animation that
        // the check starts is therefore advanced by the next StepTo at the earliest, which is why
        // the timing test takes one more step before reading the final alpha.
        m_engine.globals.curtime = time;
        m_animator->AdvanceTime(time);
        m_selection->PerFrameCheck();
    }
    C_BaseCombatWeapon* Highlighted() { return m_selection->GetSelectedWeapon(); }

    // The order of these members matters: they are built from top to bottom and destroyed in
    // reverse. m_gui is built on m_engine and m_animator on m_viewport, so each must come after
    // what it uses.
    host::FakeEngine m_engine;
    host::FakeEngineCvar m_console;
    qmtest::GuiRuntime m_gui{m_engine};
    qmtest::FileSandbox m_files;
    RecordingFrameLink m_link;
    tessel::Panel m_viewport{nullptr, "viewport"};
    tessel::AnimationController* m_animator = new tessel::AnimationController(&m_viewport);
    CHudWeaponSelection* m_selection = nullptr;  // owned by the HUD manager
    CHudMenu* m_menu = nullptr;                  // owned by the HUD manager
    CHudHistoryResource* m_history = nullptr;    // owned by the HUD manager
    std::unique_ptr<host::HudPlayer> m_player;
    std::vector<std::unique_ptr<HudWeapon>> m_weapons;
    bool m_scriptLoaded = false;
};

// ---------------------------------------------------------------------------
// The element

TEST_F(WeaponMenuTest, TheBaseSetsItsMaskAndTheMenuOverridesIt) {
    // The element is both a HUD element and a panel, and each side has a name of its own; the cast
    // picks the HUD element's name, and the qualified call below picks the panel's.
    EXPECT_STREQ(static_cast<CHudElement*>(m_selection)->GetClassName(), "CBaseHudWeaponSelection");
    // The mask is made of the bits 0x400, 0x10 and 0x1. The test of a denied HUD sets the lowest
    // of them.
    EXPECT_EQ(m_selection->GetHiddenBits(), 0x411);
    EXPECT_STREQ(m_selection->tessel::Panel::GetName(), "HudWeaponSelection");
    EXPECT_EQ(m_selection->GetParent(), &m_viewport);
    // The layout files' spelling reaches the selected box's colour.
    EXPECT_NE(tessel::FindAnimationVar(m_selection->GetAnimationMap(), "SelectedBoxClor"), nullptr);
    EXPECT_EQ(m_selection->m_flLargeBoxWide, 108.0f);
    EXPECT_EQ(m_selection->m_flTextScan, 1.0f);
    EXPECT_FALSE(m_selection->IsInSelectionMode());
    EXPECT_FALSE(m_selection->WantsToDraw()) << "closed";
}

// ---------------------------------------------------------------------------
// Bucket keys

TEST_F(WeaponMenuTest, BucketKeysBeyondTheMenuDoLittleOrNothing) {
    // Key N stands for bucket N - 1: slot1 to slot7 reach buckets 0 to 6, slot8 asks for bucket 7
    // and is ignored, and slot0 asks for bucket -1, which is searched in vain. The one weapon is
    // in bucket 0, so none of the keys tried here can find it.
    Give(0, 0, 0, true);
    struct Case {
        const char* command;
        bool moveSound;
    } cases[] = {
        {"slot8", false}, {"slot9", false}, {"slot10", false},  // past the seventh bucket
        {"slot7", true},  {"slot0", true},                      // buckets 6 and -1 hold no weapon
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        ClearRecords();
        Run(c.command);
        EXPECT_EQ(Sounds(), c.moveSound ? std::vector<std::string>{"Player.WeaponSelectionMoveSlot"}
                                        : std::vector<std::string>{});
        EXPECT_TRUE(Commands().empty());
        EXPECT_FALSE(m_selection->IsInSelectionMode());
        EXPECT_EQ(Highlighted(), nullptr);
    }
}

TEST_F(WeaponMenuTest, RepeatedBucketKeyWalksDownTheBucketAndWraps) {
    HudWeapon* top = Give(0, 1, 0, true);
    HudWeapon* middle = Give(1, 1, 3);
    HudWeapon* empty = Give(2, 1, 4);
    empty->hasAmmo = false;  // shown, but skipped by the walk
    HudWeapon* bottom = Give(3, 1, 7);
    Give(4, 2, 0);

    m_engine.globals.curtime = 120.0f;
    // The first press lands on the bucket's top even though that weapon is already held. The
    // following presses go from position 0 to 3, then to 7, since the weapon at 4 has no
    // ammunition, and then back to 0.
    Run("slot2");
    EXPECT_TRUE(m_selection->IsInSelectionMode());
    EXPECT_EQ(m_selection->SelectionTime(), 120.0f);
    std::vector<C_BaseCombatWeapon*> walk{Highlighted()};
    for (int i = 0; i < 3; ++i) {
        Run("slot2");
        walk.push_back(Highlighted());
    }
    EXPECT_EQ(walk, (std::vector<C_BaseCombatWeapon*>{top, middle, bottom, top}));
    EXPECT_EQ(m_link.switchRequests, 0) << "the menu only highlights";

    // Another bucket's key starts at that bucket's top.
    Run("slot3");
    EXPECT_EQ(Highlighted(), m_weapons[4].get());
}

TEST_F(WeaponMenuTest, AnEmptyBucketOnlyPlaysTheMoveSound) {
    HudWeapon* held = Give(0, 0, 0, true);
    // Opens the menu on bucket 0, so that the empty bucket 3 has a highlight it could wrongly
    // clear.
    Run("slot1");
    ASSERT_EQ(Highlighted(), held);
    ClearRecords();
    Run("slot4");
    EXPECT_EQ(Sounds(), std::vector<std::string>{"Player.WeaponSelectionMoveSlot"});
    EXPECT_EQ(Highlighted(), held);
}

TEST_F(WeaponMenuTest, ObserversAndADeniedHudGetNoMenu) {
    Give(0, 0, 0, true);
    m_player->m_iObserverMode = C_BasePlayer::kObserverRoaming;
    Run("slot1");
    EXPECT_FALSE(m_selection->IsInSelectionMode());
    EXPECT_TRUE(Sounds().empty());

    // Observer mode is switched off again, so the second half depends on the hide bit alone.
    m_player->m_iObserverMode = C_BasePlayer::kObserverNone;
    m_player->SetHideBits(0x1);  // a bit of the menu's mask
    Run("slot1");
    EXPECT_FALSE(m_selection->IsInSelectionMode());
    EXPECT_TRUE(Sounds().empty());
}

TEST_F(WeaponMenuTest, AnOpenNumberedMenuTakesTheNumberKeysAndHidesTheWeaponMenu) {
    Give(0, 0, 0, true);
    Run("slot1");
    ASSERT_TRUE(m_selection->IsInSelectionMode());
    // Items 1 to 3, shown until closed, all in one piece.
    const uint8_t body[] = {0x07, 0x00, 0xFF, 0x00, '1', '.', ' ', 'A', '\n', 0};
    CBitStreamReader reader(body, static_cast<int32_t>(sizeof body));
    m_menu->OnShowMenuMessage(reader);
    ASSERT_TRUE(m_menu->IsMenuOpen());
    // The weapon menu was open a moment ago. Once the numbered menu is up, it must neither draw
    // nor count as open.
    EXPECT_FALSE(m_selection->WantsToDraw());
    EXPECT_FALSE(m_selection->IsInSelectionMode());
    ClearRecords();
    Run("slot3");
    EXPECT_EQ(m_menu->SelectedItem(), 3);
    // The key went to the numbered menu, which reports the choice to the engine; no weapon sound
    // and no reopened weapon menu follow.
    EXPECT_EQ(Commands(), std::vector<std::string>{"menuselect 3\n"});
    EXPECT_TRUE(Sounds().empty());
    EXPECT_FALSE(m_selection->IsInSelectionMode());
}

// ---------------------------------------------------------------------------
// Searches

TEST_F(WeaponMenuTest, NextWeaponOfABucket) {
    // The search takes the lowest position at or after the given one. Slots 0 and 1 both stand at
    // position 5, and the later slot wins. From 6 on, the weapon at 19 is next, and from 20 on
    // nothing is found although one stands at 21. In bucket 3 the hidden weapon never counts, and
    // the one without ammunition counts only with style 2.
    HudWeapon* early = Give(0, 2, 5);
    HudWeapon* later = Give(1, 2, 5);
    HudWeapon* deep = Give(2, 2, 19);
    HudWeapon* beyond = Give(3, 2, 21);
    HudWeapon* hidden = Give(4, 3, 0);
    hidden->visible = false;
    HudWeapon* dry = Give(5, 3, 1);
    dry->hasAmmo = false;
    (void)early;
    (void)beyond;
    struct Case {
        const char* what;
        int32_t style, bucket, position;
        C_BaseCombatWeapon* found;
    } cases[] = {
        {"equal positions: the later weapon slot", 0, 2, 0, later},
        {"from a position on", 0, 2, 6, deep},
        {"position 20 finds nothing", 0, 2, 20, nullptr},
        {"bucket 6 finds nothing", 0, 6, 0, nullptr},
        {"without ammunition it cannot be chosen", 0, 3, 0, nullptr},
        {"style 2 asks only for visibility", 2, 3, 0, dry},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        hud_fastswitch.SetIntValue(c.style);
        EXPECT_EQ(m_selection->GetNextWeaponInSlot(c.bucket, c.position), c.found);
    }
}

TEST_F(WeaponMenuTest, FirstWeaponOfABucketCountsShownWeaponsUpToPosition20) {
    // Unlike GetNextWeaponInSlot with style 0, this search does not ask for ammunition, so the dry
    // weapon at 4 is found. The one at 2 is hidden and the one at 21 lies past the last position,
    // so neither competes with it.
    HudWeapon* dry = Give(0, 1, 4);
    dry->hasAmmo = false;
    HudWeapon* hidden = Give(1, 1, 2);
    hidden->visible = false;
    Give(2, 1, 21);
    EXPECT_EQ(m_selection->GetFirstWeaponInSlot(1), dry);
    HudWeapon* tie = Give(3, 1, 4);
    EXPECT_EQ(m_selection->GetFirstWeaponInSlot(1), tie) << "the later slot wins a tie";
    EXPECT_EQ(m_selection->GetFirstWeaponInSlot(5), nullptr);
}

TEST_F(WeaponMenuTest, FindNextAndPreviousRunInBucketThenPositionOrder) {
    // In walking order the weapons are a at (0, 1), b at (0, 4), then c and tie together at (3,
    // 0).
    HudWeapon* a = Give(0, 0, 1);
    HudWeapon* b = Give(1, 0, 4);
    HudWeapon* c = Give(2, 3, 0);
    HudWeapon* tie = Give(3, 3, 0);
    HudWeapon* d = Give(4, 6, 20);  // outside the walk
    (void)tie;
    (void)d;
    // The pair (-1, -1) lies before every weapon, so the search returns the first one. Both
    // searches leave out the starting pair itself: from (3, 0) the next search does not return c
    // or tie, and with d outside the walk it ends in null.
    EXPECT_EQ(m_selection->FindNextWeaponInWeaponSelection(-1, -1), a);
    EXPECT_EQ(m_selection->FindNextWeaponInWeaponSelection(0, 1), b);
    EXPECT_EQ(m_selection->FindNextWeaponInWeaponSelection(0, 4), c) << "the earlier slot wins a tie";
    EXPECT_EQ(m_selection->FindNextWeaponInWeaponSelection(3, 0), nullptr);
    // Going backwards, the earlier slot wins the tie as well. This is the opposite of the searches
    // within one bucket, where the later slot wins.
    EXPECT_EQ(m_selection->FindPrevWeaponInWeaponSelection(6, 20), c);
    EXPECT_EQ(m_selection->FindPrevWeaponInWeaponSelection(3, 0), b);
    // Neither search wraps; both report the end with null, and the invnext and invprev commands do
    // the wrapping.
    EXPECT_EQ(m_selection->FindPrevWeaponInWeaponSelection(0, 1), nullptr);
}

TEST_F(WeaponMenuTest, NextAndPreviousStartAtTheHeldWeaponAndWrap) {
    HudWeapon* a = Give(0, 0, 0);
    HudWeapon* b = Give(1, 1, 0, true);
    HudWeapon* c = Give(2, 4, 2);
    m_engine.globals.curtime = 130.0f;
    // Nothing is highlighted yet, so the first step starts from the held weapon in bucket 1 and
    // reaches bucket 4. Later steps start from the highlight.
    Run("invnext");
    EXPECT_EQ(Highlighted(), c);
    EXPECT_TRUE(m_selection->IsInSelectionMode());
    EXPECT_EQ(m_selection->SelectionTime(), 130.0f);
    Run("invnext");
    EXPECT_EQ(Highlighted(), a) << "wrapped";
    Run("invprev");
    EXPECT_EQ(Highlighted(), c) << "wrapped back";
    Run("invprev");
    EXPECT_EQ(Highlighted(), b);
    // Four key presses give four sounds, so wrapping round the end does not play an extra one.
    EXPECT_EQ(Sounds(), std::vector<std::string>(4, "Player.WeaponSelectionMoveSlot"));
    EXPECT_EQ(m_link.switchRequests, 0);
}

TEST_F(WeaponMenuTest, NextWithAFastSwitchStyleChoosesAtOnce) {
    Give(0, 0, 0, true);
    HudWeapon* next = Give(1, 2, 0);
    hud_fastswitch.SetIntValue(1);
    Run("invnext");
    EXPECT_EQ(m_link.pendingWeapon, next);
    EXPECT_EQ(Highlighted(), nullptr);
    // The menu sends this command after taking over the weapon, and the attached console runs it
    // at once. That is why the closing sound comes before the selected sound in the list below.
    EXPECT_EQ(Commands(), std::vector<std::string>{"cancelselect\n"});
    EXPECT_FALSE(m_selection->IsInSelectionMode()) << "closed by the command it sent";
    EXPECT_EQ(Sounds(), (std::vector<std::string>{"Player.WeaponSelectionMoveSlot", "Player.WeaponSelectionClose",
                                                  "Player.WeaponSelected"}));
}

// ---------------------------------------------------------------------------
// Fast switch and style 3

TEST_F(WeaponMenuTest, StyleThreeRepurposesTheFirstFourKeys) {
    // Bucket 1 is held, so "lower" and "upper" are the neighbours that the previous and next keys
    // should reach, while "last" is reachable only through the last-weapon handle.
    HudWeapon* lower = Give(0, 0, 0);
    Give(1, 1, 0, true);
    HudWeapon* upper = Give(2, 2, 0);
    HudWeapon* last = Give(3, 3, 0);
    m_player->m_hLastWeapon = last->GetOwnHandle();
    hud_fastswitch.SetIntValue(3);

    Run("slot3");
    // With this style the third key sends a command instead of opening bucket 2, and asks for no
    // weapon.
    EXPECT_EQ(Commands(), std::vector<std::string>{"phys_swap"});
    EXPECT_FALSE(m_selection->IsInSelectionMode());
    EXPECT_EQ(m_link.switchRequests, 0);

    Run("slot1");
    EXPECT_EQ(m_link.pendingWeapon, last) << "the last weapon";
    Run("slot2");
    // The frame link only recorded the earlier request, so the weapon in bucket 1 is still held.
    // Next therefore gives bucket 2, and previous, asked for below, gives bucket 0.
    EXPECT_EQ(m_link.pendingWeapon, upper) << "next, chosen at once";
    Run("slot4");
    EXPECT_EQ(m_link.pendingWeapon, lower) << "previous, chosen at once";
    EXPECT_FALSE(m_selection->IsInSelectionMode());
}

TEST_F(WeaponMenuTest, FastSwitchGoesStraightToTheBucketsNextWeapon) {
    HudWeapon* held = Give(0, 1, 0, true);
    HudWeapon* second = Give(1, 1, 2);
    HudWeapon* lone = Give(2, 3, 0);
    hud_fastswitch.SetIntValue(1);

    Run("slot2");
    // The held weapon stands at position 0, so the key moves on to the one at position 2 and asks
    // for it without a highlight or a sound.
    EXPECT_EQ(m_link.pendingWeapon, second);
    EXPECT_TRUE(Sounds().empty());
    EXPECT_FALSE(m_selection->IsInSelectionMode()) << "no menu with a fast-switch style";

    // The held weapon alone in its bucket: nothing at all.
    m_player->m_hActiveWeapon = lone->GetOwnHandle();
    // Reset so that the zero checks for slot4 and slot6 do not count the switch made above.
    m_link.switchRequests = 0;
    Run("slot4");
    EXPECT_EQ(m_link.switchRequests, 0);
    EXPECT_TRUE(Sounds().empty());

    // A bucket without a weapon to choose: the deny sound.
    Run("slot6");
    EXPECT_EQ(m_link.switchRequests, 0);
    // With style 0 an empty bucket plays the move sound instead; see
    // AnEmptyBucketOnlyPlaysTheMoveSound.
    EXPECT_EQ(Sounds(), std::vector<std::string>{"Player.DenyWeaponSelection"});
    (void)held;
}

// ---------------------------------------------------------------------------
// Confirming and cancelling

TEST_F(WeaponMenuTest, AttackConfirmsTheHighlightAndIsKeptFromTheServer) {
    Give(0, 0, 0, true);
    HudWeapon* wanted = Give(1, 0, 1);
    // The first press highlights position 0, the second moves on to the wanted weapon at position
    // 1.
    Run("slot1");
    Run("slot1");
    ASSERT_EQ(Highlighted(), wanted);
    ClearRecords();

    // The bit 0x4 stands for some other button and has to survive when the attack bits are taken
    // out.
    g_HudManager.m_iKeyBits = kHudKeyAttack2 | 0x4;
    m_selection->ProcessInput();
    EXPECT_EQ(g_HudManager.m_iKeyBits, 0x4);
    // Both attack buttons are cleared from the input object although only the second was pressed.
    // Clearing the HUD's key bits alone would not be enough, since the input object keeps its own
    // record of held buttons.
    EXPECT_EQ(m_link.clearedButtons, kHudKeyAttack | kHudKeyAttack2);
    EXPECT_EQ(m_link.pendingWeapon, wanted);
    EXPECT_EQ(Highlighted(), nullptr);
    EXPECT_EQ(Commands(), std::vector<std::string>{"cancelselect\n"});
    EXPECT_EQ(Sounds(), (std::vector<std::string>{"Player.WeaponSelectionClose", "Player.WeaponSelected"}));
    EXPECT_FALSE(m_selection->IsInSelectionMode());
}

TEST_F(WeaponMenuTest, StyleTwoLetsAConfirmingAttackReachTheUserCommand) {
    HudWeapon* held = Give(0, 0, 0, true);
    hud_fastswitch.SetIntValue(2);
    // Makes sure the held weapon's bucket has something to choose with this style, so that a
    // failure below is about the buttons and not about the search.
    ASSERT_TRUE(m_selection->GetNextWeaponInSlot(0, 0));
    // The highlight and the open state are set directly, so the test does not depend on what the
    // number keys do with this style.
    m_selection->SetSelectedWeapon(held);
    m_selection->OpenSelection();
    g_HudManager.m_iKeyBits = kHudKeyAttack;
    m_selection->ProcessInput();
    EXPECT_EQ(g_HudManager.m_iKeyBits, kHudKeyAttack);
    EXPECT_EQ(m_link.clearedButtons, 0);
    EXPECT_EQ(m_link.pendingWeapon, held) << "chosen all the same";
}

TEST_F(WeaponMenuTest, AttackWithTheMenuClosedIsLeftAlone) {
    Give(0, 0, 0, true);
    g_HudManager.m_iKeyBits = kHudKeyAttack;
    m_selection->ProcessInput();
    // The attack bit must remain in place, or the player could not fire while no menu is open.
    EXPECT_EQ(g_HudManager.m_iKeyBits, kHudKeyAttack);
    EXPECT_EQ(m_link.switchRequests, 0);
    EXPECT_TRUE(Commands().empty());
}

TEST_F(WeaponMenuTest, AttackOnAnInWorldScreenCancelsInstead) {
    Give(0, 0, 0, true);
    HudWeapon* screen = Give(1, 5, 0);  // any entity that resolves will do
    // The element only has to find an entity behind this handle; a weapon serves because the list
    // already knows it.
    m_player->m_hInWorldScreen = screen->GetOwnHandle();
    g_HudManager.m_iKeyBits = kHudKeyAttack | kHudKeyAttack2;
    // Produces two commands in turn: the element sends "cancelselect", the console runs it, and as
    // no weapon menu is open the command sends "escape".
    m_selection->ProcessInput();
    // Only the first attack button is taken here, whereas confirming in an open menu takes both.
    EXPECT_EQ(g_HudManager.m_iKeyBits, kHudKeyAttack2);
    EXPECT_EQ(m_link.clearedButtons, kHudKeyAttack);
    // With no menu open the cancel passes on to the engine.
    EXPECT_EQ(Commands(), (std::vector<std::string>{"cancelselect\n", "escape"}));
    EXPECT_EQ(m_link.switchRequests, 0);
}

TEST_F(WeaponMenuTest, AnUnselectableHighlightIsDeniedAndTheMenuStays) {
    HudWeapon* dry = Give(0, 0, 0, true);
    dry->hasAmmo = false;
    m_selection->SetSelectedWeapon(dry);
    m_selection->OpenSelection();
    // Choosing a weapon without ammunition changes nothing except for the deny sound: the menu,
    // the highlight and the command list stay as they were.
    m_selection->ChooseWeapon();
    EXPECT_EQ(Sounds(), std::vector<std::string>{"Player.DenyWeaponSelection"});
    EXPECT_TRUE(m_selection->IsInSelectionMode());
    EXPECT_EQ(Highlighted(), dry);
    EXPECT_EQ(m_link.switchRequests, 0);
    EXPECT_TRUE(Commands().empty());

    // With nothing highlighted, choosing turns into cancelling. The refused attempt above sent
    // nothing, so this is the only command recorded.
    m_selection->SetSelectedWeapon(nullptr);
    m_selection->ChooseWeapon();
    EXPECT_EQ(Commands(), std::vector<std::string>{"cancelselect\n"});
}

TEST_F(WeaponMenuTest, CancelKeyClosesAnOpenMenuWithoutRunningTheCommand) {
    Give(0, 0, 0, true);
    // A result of 1 lets the key's binding run and 0 swallows it. The binding is compared without
    // regard to case, as the spelling "CancelSelect" here and below shows.
    EXPECT_EQ(m_selection->KeyInput(1, 70, "CancelSelect"), 1) << "closed: the command runs";
    Run("cancelselect");
    EXPECT_EQ(Commands(), std::vector<std::string>{"escape"});

    Run("slot1");
    ASSERT_TRUE(m_selection->IsInSelectionMode());
    // Another binding passes through even while the menu is open, and leaves it open for the next
    // check.
    EXPECT_EQ(m_selection->KeyInput(1, 70, "+attack"), 1);
    EXPECT_EQ(m_selection->KeyInput(1, 70, "CancelSelect"), 0);
    EXPECT_FALSE(m_selection->IsInSelectionMode());
}

TEST_F(WeaponMenuTest, CancelCommandClosesAnOpenMenuWithItsSound) {
    Give(0, 0, 0, true);
    Run("slot1");
    ClearRecords();
    Run("cancelselect");
    EXPECT_FALSE(m_selection->IsInSelectionMode());
    EXPECT_EQ(Highlighted(), nullptr);
    EXPECT_EQ(Sounds(), std::vector<std::string>{"Player.WeaponSelectionClose"});
    // No "escape" follows, because the command was used up in closing the menu. It goes on to the
    // engine only when there was nothing to close.
    EXPECT_TRUE(Commands().empty());
}

TEST_F(WeaponMenuTest, DeathOrTheSuitFlagClosesTheMenuAndKeepsItShut) {
    Give(0, 0, 0, true);
    Give(1, 1, 0);
    struct Case {
        const char* what;
        bool dead;
        int32_t flags;
    } cases[] = {{"dead", true, 0}, {"flag 0x20", false, 0x20}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Run("slot1");
        ASSERT_TRUE(m_selection->IsInSelectionMode());
        m_player->pl.deadflag = c.dead;
        m_player->m_fFlags = c.flags;
        // The player's state has changed, but no frame or command has run since; asking whether to
        // draw is the step after which the menu must read as closed.
        EXPECT_FALSE(m_selection->WantsToDraw());
        EXPECT_FALSE(m_selection->IsInSelectionMode());
        // Run while the player is still dead or flagged, so the menu has every chance to reopen
        // and must refuse.
        for (const char* command : {"invnext", "invprev", "lastinv"}) Run(command);
        EXPECT_FALSE(m_selection->IsInSelectionMode());
        EXPECT_EQ(m_link.switchRequests, 0);
        // Both conditions are undone so that slot1 can open the menu again for the next case.
        m_player->pl.deadflag = false;
        m_player->m_fFlags = 0;
    }
}

TEST_F(WeaponMenuTest, LastWeaponKeyAsksForThePreviousWeapon) {
    Give(0, 0, 0, true);
    HudWeapon* last = Give(1, 1, 0);
    // The key relies on this handle alone; the weapon does not need to be highlighted first.
    m_player->m_hLastWeapon = last->GetOwnHandle();
    Run("lastinv");
    EXPECT_EQ(m_link.pendingWeapon, last);
}

// ---------------------------------------------------------------------------
// Timing

TEST_F(WeaponMenuTest, TheMenuFadesAfterFiveSecondsAndHidesAtSixAndAHalf) {
    Give(0, 0, 0, true);
    Give(1, 0, 1);
    StepTo(100.0f);
    // The last key press at 100.0 starts the count. The fade must begin later than 105.0, and the
    // first step past that is 105.1. The alpha then falls from 255 to 0 over 1.5 seconds, so at
    // 105.85, after 0.75 seconds, it is half of 255, or 127.5.
    Run("slot1");
    StepTo(100.2f);
    EXPECT_EQ(m_selection->m_flAlphaOverride, 255.0f);

    StepTo(105.0f);
    EXPECT_FALSE(m_selection->FadeOutStarted()) << "five seconds exactly is not yet";
    StepTo(105.1f);
    EXPECT_TRUE(m_selection->FadeOutStarted());
    StepTo(105.85f);
    EXPECT_NEAR(m_selection->m_flAlphaOverride, 127.5f, 1.0f) << "half-way through the fade";

    // A key within the fade brings the menu back.
    Run("slot1");
    // The key was pressed at 105.85, and the count starts again from there: the fade is due after
    // 110.85 and the closing after 112.35. The steps at 111.0, 112.3 and 112.5 below lie around
    // these two limits.
    StepTo(105.9f);
    EXPECT_FALSE(m_selection->FadeOutStarted());
    StepTo(106.1f);
    EXPECT_EQ(m_selection->m_flAlphaOverride, 255.0f);
    EXPECT_TRUE(m_selection->IsInSelectionMode());

    StepTo(111.0f);
    EXPECT_TRUE(m_selection->FadeOutStarted());
    StepTo(112.3f);
    EXPECT_TRUE(m_selection->IsInSelectionMode());
    StepTo(112.5f);
    EXPECT_FALSE(m_selection->IsInSelectionMode());
    EXPECT_FALSE(m_selection->FadeOutStarted());
    // The step at 112.5 closed the menu after the animations had already been advanced, so one
    // more step is needed before the alpha shows 0.
    StepTo(112.6f);
    EXPECT_EQ(m_selection->m_flAlphaOverride, 0.0f);
}

// ---------------------------------------------------------------------------
// Pickups

TEST_F(WeaponMenuTest, PickupsGoToTheHistory) {
    HudWeapon* weapon = Give(0, 0, 0);
    // Empties the history first, so the single entry checked below can only come from this pickup.
    m_history->Reset();
    m_selection->OnWeaponPickup(weapon);
    ASSERT_EQ(m_history->EntryCount(), 1);
    EXPECT_EQ(m_history->EntryAt(0).type, CHudHistoryResource::HISTSLOT_WEAP);
    // The entry stores the weapon's entity index, 10 for slot 0, and not a pointer to the weapon.
    EXPECT_EQ(m_history->EntryAt(0).id, weapon->GetEntityIndex());
}

// ---------------------------------------------------------------------------
// Sprites

constexpr const char* kFullSprites =
    "WeaponData\n{\n\tTextureData\n\t{\n"
    "\t\tweapon { file hud/w x 0 y 0 width 32 height 16 }\n"
    "\t\tweapon_s { file hud/w x 0 y 16 width 32 height 16 }\n"
    "\t\tammo { file hud/w x 32 y 0 width 8 height 8 }\n"
    "\t\tammo2 { file hud/w x 40 y 0 width 8 height 8 }\n"
    "\t\tcrosshair { file hud/c x 0 y 0 width 24 height 24 }\n"
    "\t\tautoaim { file hud/c x 24 y 0 width 24 height 24 }\n"
    "\t\tzoom { file hud/c x 48 y 0 width 24 height 24 }\n"
    "\t\tzoom_autoaim { file hud/c x 72 y 0 width 24 height 24 }\n"
    "\t}\n}\n";

// Names the plain crosshair alone. It serves as the changed file for the second load, as the
// script without zoom entries, and as a small icon file of its own.
constexpr const char* kCrosshairOnly =
    "WeaponData\n{\n\tTextureData\n\t{\n"
    "\t\tcrosshair { file hud/c x 0 y 0 width 24 height 24 }\n"
    "\t}\n}\n";

TEST_F(WeaponMenuTest, SpritesComeFromTheWeaponsHudScriptOnce) {
    m_files.Write("scripts/weapon_test_0.txt", kFullSprites);
    HudWeapon* weapon = Give(0, 0, 0);
    // A reference taken before the load shows what the load stores, since both work on the same
    // record.
    const FileWeaponInfo_t& info = weapon->GetWeaponInfo();
    Load_WeaponHudSprites(weapon->GetWeaponInfoHandle());
    ASSERT_TRUE(info.bLoadedHudElements);
    // The corners are the x and y values in kFullSprites. Within each image file they all differ,
    // so icons stored under the wrong member would show up. The "weapon" entry becomes the
    // inactive icon and "weapon_s", at y 16, the active one. Icons are also filed under a name
    // built from the file and its left, top, right and bottom edges; "weapon_s" thus ends at 0 +
    // 32 and 16 + 16.
    struct Case {
        const CHudIconTexture* icon;
        int32_t left, top;
    } cases[] = {
        {info.iconInactive, 0, 0},         {info.iconActive, 0, 16},     {info.iconAmmo, 32, 0},
        {info.iconAmmo2, 40, 0},           {info.iconCrosshair, 0, 0},   {info.iconAutoaim, 24, 0},
        {info.iconZoomedCrosshair, 48, 0}, {info.iconZoomedAutoaim, 72, 0},
    };
    for (const Case& c : cases) {
        ASSERT_NE(c.icon, nullptr);
        EXPECT_EQ(c.icon->left, c.left);
        EXPECT_EQ(c.icon->top, c.top);
    }
    // Stored by what they draw, in the HUD's own icons.
    EXPECT_EQ(g_HudManager.GetIcon("hud/w_0_16_32_32"), info.iconActive);

    // A second load keeps what the first found, whatever the file says now.
    const CHudIconTexture* before = info.iconCrosshair;
    m_files.Write("scripts/weapon_test_0.txt", kCrosshairOnly);
    Load_WeaponHudSprites(weapon->GetWeaponInfoHandle());
    EXPECT_EQ(info.iconCrosshair, before);
    // If the new file had been read, the zoomed crosshair would have fallen back to the plain one,
    // whose left edge is 0.
    EXPECT_EQ(info.iconZoomedCrosshair->left, 48);
}

TEST_F(WeaponMenuTest, MissingZoomCrosshairsFallBackToThePlainOne) {
    m_files.Write("scripts/weapon_test_0.txt", kCrosshairOnly);
    HudWeapon* weapon = Give(0, 0, 0);
    Load_WeaponHudSprites(weapon->GetWeaponInfoHandle());
    const FileWeaponInfo_t& info = weapon->GetWeaponInfo();
    ASSERT_NE(info.iconCrosshair, nullptr);
    // The same pointer is shared and no copy is made, so one icon may stand behind several members
    // of the record. The plain autoaim icon has no such fallback and stays null.
    EXPECT_EQ(info.iconZoomedCrosshair, info.iconCrosshair);
    EXPECT_EQ(info.iconZoomedAutoaim, info.iconCrosshair);
    EXPECT_EQ(info.iconAutoaim, nullptr);
    EXPECT_EQ(info.iconActive, nullptr);
}

TEST_F(WeaponMenuTest, WithoutAHudScriptTheGenericIconsStandIn) {
    CHudIconTexture selection, bucket;
    selection.SetName("selection");
    bucket.SetName("bucket1");
    // The returned pointers, not the local objects, are what the weapon's record is expected to
    // hold.
    const CHudIconTexture* storedSelection = g_HudManager.AddSearchableIcon(&selection);
    const CHudIconTexture* storedBucket = g_HudManager.AddSearchableIcon(&bucket);
    HudWeapon* weapon = Give(0, 0, 0);
    Load_WeaponHudSprites(weapon->GetWeaponInfoHandle());
    const FileWeaponInfo_t& info = weapon->GetWeaponInfo();
    EXPECT_EQ(info.iconActive, storedSelection);
    EXPECT_EQ(info.iconInactive, storedSelection);
    EXPECT_EQ(info.iconAmmo, storedBucket);
    EXPECT_EQ(info.iconCrosshair, nullptr);
}

TEST_F(WeaponMenuTest, WithoutAPickupHistoryOnlyTheCrosshairsLoad) {
    m_files.Write("scripts/weapon_test_0.txt", kFullSprites);
    // The script names every icon, so those left null below are missing because the history
    // element is gone, not because of the file.
    delete m_history;
    m_history = nullptr;
    HudWeapon* weapon = Give(0, 0, 0);
    LoadAll_WeaponHudSprites();
    const FileWeaponInfo_t& info = weapon->GetWeaponInfo();
    // The record counts as loaded even though only part of its icons were set.
    EXPECT_TRUE(info.bLoadedHudElements);
    EXPECT_NE(info.iconCrosshair, nullptr);
    EXPECT_EQ(info.iconActive, nullptr);
    EXPECT_EQ(info.iconAmmo, nullptr);
}

TEST_F(WeaponMenuTest, AmmunitionIconsByType) {
    m_files.Write("scripts/weapon_test_0.txt", kFullSprites);
    HudWeapon* weapon = Give(0, 0, 0);
    weapon->m_iPrimaryAmmoType = 3;
    weapon->m_iSecondaryAmmoType = 5;
    // A second weapon without ammunition types set here, so the lookup has to get past a weapon
    // that cannot answer for type 3 or 5.
    HudWeapon* unused = Give(1, 0, 1);
    (void)unused;
    LoadAll_WeaponHudSprites();
    EXPECT_EQ(Get_AmmoIconForType(3), weapon->GetWeaponInfo().iconAmmo);
    EXPECT_EQ(Get_AmmoIconForType(5), weapon->GetWeaponInfo().iconAmmo2);
    EXPECT_EQ(Get_AmmoIconForType(4), nullptr);
    EXPECT_EQ(Get_AmmoIconForType(-1), nullptr) << "-1 is no ammunition, not a type";
    // The lookup searches the local player's weapons, so without a player even a type that was
    // found before gives null.
    m_player.reset();
    EXPECT_EQ(Get_AmmoIconForType(3), nullptr);
    // TearDown takes the weapons from *m_player, so a player has to exist again before the test
    // ends.
    m_player = std::make_unique<host::HudPlayer>();
}

TEST_F(WeaponMenuTest, IconsOfAFileAreFoundByKey) {
    m_files.Write("scripts/icons.txt", kCrosshairOnly);
    CHudIconDictionary dictionary;
    // The path is given without its extension; the file written above is scripts/icons.txt.
    Load_HudTextureFile(dictionary, "scripts/icons", nullptr);
    // Keys are compared without regard to case: the file says "crosshair".
    const CHudIconTexture* found = Find_HudIconInFile("CROSSHAIR", dictionary);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->right, 24);
    EXPECT_EQ(Find_HudIconInFile("zoom", dictionary), nullptr);
    EXPECT_EQ(Find_HudIconInFile(nullptr, dictionary), nullptr);
    // The icons are released explicitly before the dictionary goes out of scope.
    dictionary.DeleteAllIcons();
}

// ---------------------------------------------------------------------------
// Painting

// The digits the surface drew, in order.
std::u16string DrawnText(const host::GuiSurface& surface, size_t from, Color colour) {
    std::u16string text;
    // The caller passes the log's size from just before Paint, so text from earlier paints is left
    // out. Entries are told apart by red, green and blue only; alpha is ignored, so a faded text
    // still counts.
    for (size_t i = from; i < surface.Log().size(); ++i) {
        const host::SurfaceOp& op = surface.Log()[i];
        if (op.kind == host::SurfaceOp::Kind::Text && op.colour.r == colour.r() && op.colour.g == colour.g() &&
            op.colour.b == colour.b())
            text += surface.LogText(op);
    }
    return text;
}

TEST_F(WeaponMenuTest, DigitsMarkTheOpenColumnsFirstBoxAndTheFilledBuckets) {
    Give(0, 0, 0);
    HudWeapon* held = Give(1, 2, 0, true);
    HudWeapon* second = Give(2, 2, 3);
    second->SetPrintName("Stinger");
    Give(3, 4, 1);
    // The two colours must differ, because DrawnText separates the bucket digits from the weapon's
    // name by colour alone.
    m_selection->m_NumberColor = Color(10, 200, 30, 255);
    m_selection->m_TextColor = Color(200, 10, 30, 255);
    m_selection->SetRect(0, 0, 640, 480);
    // Two presses move the highlight to the second weapon of bucket 2. That column is then open
    // with two boxes, and its digit 3 must still be drawn only once.
    Run("slot3");
    Run("slot3");
    ASSERT_EQ(Highlighted(), second);
    (void)held;

    size_t from = m_engine.surface.Log().size();
    m_selection->Paint();
    // Buckets 1, 3 (the open one, first box only) and 5 hold weapons.
    EXPECT_EQ(DrawnText(m_engine.surface, from, m_selection->m_NumberColor), u"135");
    EXPECT_EQ(DrawnText(m_engine.surface, from, m_selection->m_TextColor), u"Stinger");

    // The name is revealed by the text scan.
    from = m_engine.surface.Log().size();
    // The scan value is the share of the name that is shown: half of the seven letters in
    // "Stinger" is 3.5, cut down to 3, which leaves "Sti".
    m_selection->m_flTextScan = 0.5f;
    m_selection->Paint();
    EXPECT_EQ(DrawnText(m_engine.surface, from, m_selection->m_TextColor), u"Sti");

    // Nothing at all while the menu is closed.
    Run("cancelselect");
    from = m_engine.surface.Log().size();
    m_selection->Paint();
    // The log did not grow, so a closed menu draws no boxes, digits or text, even when Paint is
    // called directly.
    EXPECT_EQ(m_engine.surface.Log().size(), from);
}

}  // namespace
