// Command menus: which entries of a definition become which items, the team
// and map rules, what choosing an item does (toggles, commands, custom
// entries, the parent told that the menu closed), tick marks, the nesting
// limit, and that definitions are read from the game's own files only.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frame/engineinterfaces.h"
#include "host/fakeengine.h"
#include "host/hudplayer.h"
#include "hud/commandmenu.h"
#include "lattice/convar.h"
#include "lattice/keyvalues.h"
#include "lattice/libconnect.h"
#include "support/filesandbox.h"
#include "support/guiruntime.h"
#include "support/testsupport.h"
#include "tessel/menuitem.h"
#include "tessel/toolkit.h"

namespace {

// One object serves the whole test program, so its value would carry over from test to test. SetUp
// registers it and puts it back to 0, and TearDown takes it off the console again.
ConVar cm_test_toggle("cm_test_toggle", "0", 0, "a variable the test menus flip");

// Narrows each UTF-16 unit with a plain cast, so it gives back only ASCII labels unchanged, which
// is what these tests use.
std::string ItemText(tessel::Menu* menu, int32_t id) {
    char16_t wide[128];
    // The size is handed over in bytes, not characters: 128 units of two bytes make 256.
    menu->GetItemText(id, wide, static_cast<int32_t>(sizeof wide));
    std::string out;
    for (const char16_t* p = wide; *p; ++p) out.push_back(static_cast<char>(*p));
    return out;
}

// The labels of a menu's items in id order; a cascading item shows its
// submenu's labels in brackets.
std::string Describe(tessel::Menu* menu) {
    // Relies on item ids running from 0 to the count less one without gaps. The recursion follows
    // submenus to any depth, so one string comparison checks the whole tree.
    std::string out;
    for (int32_t id = 0; id < menu->GetItemCount(); ++id) {
        if (!out.empty()) out += ",";
        out += ItemText(menu, id);
        // An empty submenu still adds its brackets, so "Nothing[]" can be told from a plain item
        // labelled "Nothing".
        if (tessel::MenuItem* item = menu->GetItem(id); item && item->HasCascadeMenu())
            out += "[" + Describe(item->GetCascadeMenu()) + "]";
    }
    return out;
}

// Remembers the names of the messages that reach it.
class Listener : public tessel::Panel {
public:
    // It has no parent panel, so nothing else deletes it; the fixture's TearDown does.
    Listener() : tessel::Panel(nullptr, "listener") {}
    // Takes down the name first and then lets the base class handle the message as usual.
    void OnMessage(const KeyValues* message, tessel::PanelHandle from) override {
        names.push_back(const_cast<KeyValues*>(message)->GetName());
        tessel::Panel::OnMessage(message, from);
    }
    std::vector<std::string> names;
};

// Custom entries get an item of their own here, and the hooks are logged.
class CustomMenu : public CommandMenu {
public:
    using CommandMenu::CommandMenu;
    // The item carries a clone of the entry as its message, because Load destroys the tree it was
    // read from before any item is chosen. The target is this menu, so a choice comes back to its
    // own OnMessage.
    int32_t AddCustomItem(KeyValues* entry, tessel::Menu* menu) override {
        added.push_back(entry->GetString("label"));
        return menu->AddItem(entry->GetString("label"), entry->Clone(), this, entry);
    }
    void UpdateCustomItem(KeyValues* entry, tessel::MenuItem*) override {
        updated.push_back(entry->GetString("label"));
    }
    void OnCustomItem(KeyValues* entry) override { chosen.push_back(entry->GetString("label")); }
    std::vector<std::string> added, updated, chosen;
};

// Every menu made here is a child of one Listener, so notices a menu sends to its parent end up in
// a list the tests can count. Console, engine client and file system all belong to the fake
// engine, a fresh one for each test.
class CommandMenuTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_pEngineClient = &m_engine.engineClient;
        // The console pointer is saved because TearDown puts back the earlier one, while the
        // engine client pointer is simply cleared there.
        m_savedCvar = g_pCVar;
        g_pCVar = &m_engine.console;
        m_engine.console.RegisterConCommandBase(&cm_test_toggle);
        cm_test_toggle.SetIntValue(0);
        // Folder and extension are part of the level name, yet map rules compare with the bare
        // "hive_a", so the menu has to strip both.
        m_engine.engineClient.levelName = "maps/hive_a.bsp";
        m_engine.fileSystem.SetRoot(m_files.Root().string());
        // Two path ids lead to two folders under the sandbox root. A file written below "mod" is
        // therefore not found under "GAME", which the last test depends on.
        m_engine.fileSystem.SetPathIdFolder("GAME", "game");
        m_engine.fileSystem.SetPathIdFolder("MOD", "mod");
        m_listener = new Listener;
        // The team rules below are measured against this number, as the text "2".
        m_player.m_iTeamNum = 2;
    }
    void TearDown() override {
        // The order matters: the panels go while the toolkit still runs, and then the deletions
        // they put off are carried out. The variable leaves the console last, since it outlives
        // this fixture's engine and must not stay linked to it.
        delete m_listener;  // deletes the menus, its children
        m_engine.toolkit.RunDeferredDeletes();
        m_engine.console.Unregister(&cm_test_toggle);
        g_pCVar = m_savedCvar;
        g_pEngineClient = nullptr;
    }

    template <class M = CommandMenu>
    M* Make() {
        // The viewport pointer is the address of a plain int, so a menu may store it but must not
        // call through it. The new menu belongs to the listener, so a test need not delete it.
        return new M(m_listener, "menu", reinterpret_cast<IViewPort*>(&m_viewportStandIn));
    }
    // The caller owns the tree and must Destroy it. A parse failure is reported with EXPECT,
    // because ASSERT cannot be used in a function that returns a value.
    static KeyValues* Parse(const char* text) {
        KeyValues* tree = new KeyValues("menu");
        EXPECT_TRUE(tree->LoadFromText("test.res", text));
        return tree;
    }
    // The tree is gone when this returns, so items chosen later can work only from what the menu
    // copied out of it.
    bool Load(CommandMenu* menu, const char* text) {
        KeyValues* tree = Parse(text);
        const bool ok = menu->LoadFromKeyValues(tree);
        tree->Destroy();
        return ok;
    }
    // Chooses the item as a click would, and lets the toolkit deliver.
    void Choose(tessel::Menu* menu, int32_t id) {
        // A failed ASSERT leaves only this helper; the calling test runs on.
        ASSERT_NE(menu->GetItem(id), nullptr);
        menu->GetItem(id)->SendCommand();
        // The item's message first; the menu's notice to its parent is
        // posted while that one is delivered.
        m_engine.toolkit.DeliverDuePosts();
        m_engine.toolkit.DeliverDuePosts();
    }
    // Counts from the start of the test and is not reset between choices, so a second choice is
    // expected to bring it to 2.
    int32_t Closed() const {
        int32_t n = 0;
        for (const std::string& name : m_listener->names) n += name == "CommandMenuClosed";
        return n;
    }

    // The GUI runtime is built from the engine, so the engine has to be declared before it;
    // destruction then runs the other way round.
    host::FakeEngine m_engine;
    qmtest::GuiRuntime m_gui{m_engine};
    qmtest::FileSandbox m_files{"qm_commandmenu_"};
    ICvar* m_savedCvar = nullptr;
    Listener* m_listener = nullptr;
    host::HudPlayer m_player;
    int m_viewportStandIn = 0;  // only kept, never used
};

TEST_F(CommandMenuTest, EntriesBecomeItemsInOrderAndPlainRootKeysAreIgnored) {
    CommandMenu* menu = Make();
    ASSERT_TRUE(Load(menu, R"(
        "menu"
        {
            "stray" "a plain key at the root says nothing"
            "1" { "label" "Flip" "toggle" "cm_test_toggle" }
            "2" { "label" "Say" "command" "say hi" }
            "3" { "label" "Views" "name" "views"
                  "a" { "label" "Near" "command" "near" }
                  "b" { "label" "Deeper"
                        "x" { "label" "Deepest" "command" "deep" } } }
            "4" { "label" "Nothing" }
        }
    )"));
    // "Nothing" has neither "toggle" nor "command", so it is taken for a submenu that happens to
    // be empty. "stray" has a value and no keys below it, and yields no item.
    EXPECT_EQ(Describe(menu), "Flip,Say,Views[Near,Deeper[Deepest]],Nothing[]");
    EXPECT_TRUE(menu->GetItem(0)->IsCheckable());
    EXPECT_FALSE(menu->GetItem(1)->IsCheckable());
    EXPECT_STREQ(menu->GetItem(2)->GetCascadeMenu()->GetName(), "views");
    // Every item is recorded with the menu that holds it, submenus' too.
    EXPECT_EQ(menu->ItemRecordCount(), 7);
    EXPECT_EQ(menu->ItemRecord(3).menu, menu->GetItem(2)->GetCascadeMenu());

    // A second load adds to what is there.
    ASSERT_TRUE(Load(menu, R"("m" { "5" { "label" "More" "command" "more" } })"));
    // The root key is called "m" this time and "menu" before: its name plays no part.
    EXPECT_EQ(Describe(menu), "Flip,Say,Views[Near,Deeper[Deepest]],Nothing[],More");
    EXPECT_FALSE(menu->LoadFromKeyValues(nullptr));
}

// Rule data is compared as text. With team "2", the data "02" and "2 " fail although they read as
// the same number, and "Hive_A" fails by case alone. An unknown rule, or a rule without data,
// leaves the entry in.
TEST_F(CommandMenuTest, TeamAndMapRulesCompareExactly) {
    struct Case {
        const char* rule;
        const char* data;  // null: no "ruledata" key
        bool added;
    } const cases[] = {
        {"team", "2", true},          {"team", "02", false},         {"team", "3", false},
        {"team", "2 ", false},        {"map", "hive_a", true},       {"map", "Hive_A", false},
        {"map", "hive_a.bsp", false}, {"map", "maps/hive_a", false}, {"colour", "blue", true},
        {"team", nullptr, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.rule) + " " + (c.data ? c.data : "(none)"));
        CommandMenu* menu = Make();
        KeyValues* tree = new KeyValues("menu");
        // Passing true creates the key when it is not there yet.
        KeyValues* entry = tree->FindKey("1", true);
        entry->SetString("label", "Item");
        entry->SetString("command", "echo");
        entry->SetString("rule", c.rule);
        if (c.data) entry->SetString("ruledata", c.data);
        // Leaving an entry out by its rule is no failure: the load still returns true with no
        // items added.
        EXPECT_TRUE(menu->LoadFromKeyValues(tree));
        tree->Destroy();
        EXPECT_EQ(menu->GetItemCount(), c.added ? 1 : 0);
        EXPECT_STREQ(menu->TeamText(), "2");
        EXPECT_STREQ(menu->MapText(), "hive_a");
        delete menu;
    }
}

TEST_F(CommandMenuTest, WithoutALocalPlayerTheTeamIsZero) {
    // This comes before the menu is made, so the menu finds no player whenever it reads the team.
    // m_player still has team 2, which the rule must not pick up.
    C_BasePlayer::SetLocalPlayer(nullptr);
    CommandMenu* menu = Make();
    ASSERT_TRUE(Load(menu, R"("m" { "1" { "label" "Zero" "command" "x" "rule" "team" "ruledata" "0" } })"));
    EXPECT_EQ(menu->GetItemCount(), 1);
}

TEST_F(CommandMenuTest, ACustomEntryIgnoresItsRuleAndUsesTheHooks) {
    auto* menu = Make<CustomMenu>();
    // Both entries carry the same failing rule, team 3 against the player's 2, so "custom" alone
    // decides which one gets in.
    ASSERT_TRUE(Load(menu, R"(
        "m" {
            "1" { "label" "Mine" "custom" "1" "rule" "team" "ruledata" "3" "command" "never" }
            "2" { "label" "Theirs" "command" "x" "rule" "team" "ruledata" "3" }
        }
    )"));
    EXPECT_EQ(menu->added, (std::vector<std::string>{"Mine"}));
    EXPECT_EQ(Describe(menu), "Mine");
    // The load ends with a refresh, which reaches the custom item.
    EXPECT_EQ(menu->updated, (std::vector<std::string>{"Mine"}));

    // Choosing it goes to the custom hook and closes the menu; its
    // "command" runs too, since the message carries every key.
    Choose(menu, 0);
    EXPECT_EQ(menu->chosen, (std::vector<std::string>{"Mine"}));
    EXPECT_EQ(Closed(), 1);
}

TEST_F(CommandMenuTest, AToggleWithACommandFlipsTheVariableRunsTheCommandAndClosesOnce) {
    CommandMenu* menu = Make();
    ASSERT_TRUE(
        Load(menu, R"("m" { "1" { "label" "Both" "toggle" "cm_test_toggle" "command" "echo flipped" } })"));
    ASSERT_TRUE(menu->GetItem(0)->IsCheckable());
    // Drops anything sent earlier, so the comparison below sees only what the choice sent.
    m_engine.engineClient.ClearCommands();

    Choose(menu, 0);
    EXPECT_EQ(cm_test_toggle.GetInt(), 1);
    EXPECT_TRUE(menu->GetItem(0)->IsChecked());
    EXPECT_EQ(m_engine.engineClient.Commands(), (std::vector<std::string>{"echo flipped"}));
    // The entry has two actions, but one choice gives one closing notice.
    EXPECT_EQ(Closed(), 1);

    // Any non-zero value counts as on and flips to 0.
    cm_test_toggle.SetIntValue(7);
    // The variable goes from 7 to 0 and the tick mark follows it.
    Choose(menu, 0);
    EXPECT_EQ(cm_test_toggle.GetInt(), 0);
    EXPECT_FALSE(menu->GetItem(0)->IsChecked());
    EXPECT_EQ(Closed(), 2);
}

TEST_F(CommandMenuTest, AToggleOfAMissingVariableIsShownAndPrintsItsTypedataWhenChosen) {
    CommandMenu* menu = Make();
    // "typedata" differs from the variable's name on purpose: the message checked below must print
    // "ghostly", not "cm_no_such_var".
    ASSERT_TRUE(
        Load(menu, R"("m" { "1" { "label" "Ghost" "toggle" "cm_no_such_var" "typedata" "ghostly" } })"));
    ASSERT_EQ(menu->GetItemCount(), 1);
    EXPECT_FALSE(menu->GetItem(0)->IsChecked());
    qmtest::SpewCapture spew;
    Choose(menu, 0);
    EXPECT_NE(spew.AllText().find("CommandComboBox::OnMessage: cvar ghostly not found.\n"), std::string::npos)
        << spew.AllText();
    // Still handled: the parent hears that the menu closed.
    EXPECT_EQ(Closed(), 1);
}

TEST_F(CommandMenuTest, OtherMessagesNeitherActNorClose) {
    CommandMenu* menu = Make();
    m_engine.engineClient.ClearCommands();
    KeyValues* message = new KeyValues("Whatever");
    message->SetString("label", "no action keys");
    // The message is handed straight to the menu, past the toolkit's queue, and stays the test's
    // own to destroy.
    menu->OnMessage(message, 0);
    message->Destroy();
    // Without this delivery a wrongly posted closing notice would still be waiting, and the count
    // would be 0 in any case.
    m_engine.toolkit.DeliverDuePosts();
    EXPECT_EQ(Closed(), 0);
    EXPECT_TRUE(m_engine.engineClient.Commands().empty());
}

TEST_F(CommandMenuTest, ShowingAHiddenMenuRefreshesTheTickMarks) {
    CommandMenu* menu = Make();
    // The toggle sits one level down while only the root menu is shown, so the refresh has to
    // reach items in submenus as well.
    ASSERT_TRUE(Load(menu, R"("m" { "s" { "label" "Sub" "1" { "label" "T" "toggle" "cm_test_toggle" } } })"));
    tessel::Menu* sub = menu->GetItem(0)->GetCascadeMenu();
    ASSERT_NE(sub, nullptr);
    EXPECT_FALSE(sub->GetItem(0)->IsChecked());
    cm_test_toggle.SetIntValue(1);
    EXPECT_FALSE(sub->GetItem(0)->IsChecked()) << "nothing refreshes before the showing";
    menu->SetShown(true);
    EXPECT_TRUE(sub->GetItem(0)->IsChecked());
}

TEST_F(CommandMenuTest, NestingStopsPastTheDepthLimit) {
    // 103 nested submenus, each holding one command item before the next
    // level. The submenu entries at depths 0..100 load; the entries inside
    // the one at depth 100 (depth 101) are left out with a message.
    KeyValues* tree = new KeyValues("menu");
    KeyValues* level = tree;
    // "item" is created before the next level's key, which is why each menu lists its leaf ahead
    // of its submenu.
    for (int32_t depth = 0; depth <= 102; ++depth) {
        KeyValues* sub = level->FindKey(("s" + std::to_string(depth)).c_str(), true);
        sub->SetString("label", ("L" + std::to_string(depth)).c_str());
        KeyValues* item = sub->FindKey("item", true);
        item->SetString("label", "leaf");
        item->SetString("command", "x");
        level = sub;
    }
    CommandMenu* menu = Make();
    qmtest::SpewCapture spew;
    // Cutting off the deeper levels is reported in the console output only; the load itself still
    // succeeds.
    EXPECT_TRUE(menu->LoadFromKeyValues(tree));
    tree->Destroy();
    EXPECT_NE(spew.AllText().find("CommandMenu::LoadFromKeyValueInternal: depth > 100.\n"),
              std::string::npos);

    int32_t submenus = 0;
    tessel::Menu* walk = menu;
    std::string above;
    // Follows the one cascading item of each menu downwards. At the end "walk" is the innermost
    // menu and "above" describes the menu that holds it.
    for (;;) {
        tessel::MenuItem* cascade = nullptr;
        for (int32_t id = 0; id < walk->GetItemCount(); ++id)
            if (walk->GetItem(id)->HasCascadeMenu()) cascade = walk->GetItem(id);
        if (!cascade) break;
        above = Describe(walk);
        walk = cascade->GetCascadeMenu();
        ++submenus;
    }
    // Depths 0 to 100 make 101 submenus, one more than the limit.
    EXPECT_EQ(submenus, CommandMenu::kMaxDepth + 1);
    EXPECT_EQ(above, "leaf,L100[]") << "the level above the cut keeps its leaf";
    EXPECT_EQ(walk->GetItemCount(), 0);
}

TEST_F(CommandMenuTest, DefinitionsAreReadFromTheGamesOwnFilesOnly) {
    // Both files get the same text, so the folder alone explains why one loads and the other does
    // not.
    const char* definition = R"("m" { "1" { "label" "Run" "command" "quit" } })";
    m_files.Write("mod/resource/menu/downloaded.res", definition);
    m_files.Write("game/resource/menu/own.res", definition);

    CommandMenu* menu = Make();
    EXPECT_FALSE(menu->LoadFromFile("resource/menu/downloaded.res"));
    EXPECT_EQ(menu->GetItemCount(), 0) << "a file outside the game's own folder carries no commands";
    EXPECT_FALSE(menu->LoadFromFile("resource/menu/missing.res"));
    EXPECT_EQ(menu->GetItemCount(), 0);
    EXPECT_TRUE(menu->LoadFromFile("resource/menu/own.res"));
    EXPECT_EQ(Describe(menu), "Run");
}

}  // namespace
