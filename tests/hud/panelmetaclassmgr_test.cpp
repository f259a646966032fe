// Panel meta-classes: definition files, type lookup, creation and
// destruction, the holder, and the "TesselScreen" string table's preloading.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "frame/stringtablehooks.h"
#include "host/fakeengine.h"
#include "host/stringtables.h"
#include "hud/panelmetaclassmgr.h"
#include "lattice/color.h"
#include "lattice/keyvalues.h"
#include "support/filesandbox.h"
#include "support/guiruntime.h"
#include "support/testsupport.h"
#include "tessel/panel.h"

namespace {

// What one factory was asked, and how many of its panels are alive.
struct FactoryLog {
    // One entry is kept for each Create call, made before the factory decides whether to fail, so
    // a refused creation is counted too. The strings are copies and stay readable after a
    // definition file is reloaded.
    struct Call {
        std::string metaClass;
        std::string colour;  // the definition's "colour" key, "" when missing
        void* initData;
        tessel::Panel* parent;
    };
    std::vector<Call> calls;
    // Raised by LoggedPanel's constructor and lowered by its destructor, so a 0 right after a
    // destroy call proves that the panel was deleted at once and not merely hidden or queued.
    int alive = 0;
};

// A panel that counts its own lifetime in the log of the factory that made it. It holds a plain
// pointer to that log, so a panel must be destroyed before its factory goes out of scope.
class LoggedPanel : public tessel::Panel {
public:
    LoggedPanel(tessel::Panel* parent, const char* name, FactoryLog* log) : Panel(parent, name), m_pLog(log) {
        ++log->alive;
    }
    ~LoggedPanel() override { --m_pLog->alive; }

private:
    FactoryLog* m_pLog;
};

// Makes a panel unless the definition says "fail" "1".
class LoggingFactory final : public IPanelFactory {
public:
    // Reached through CreatePanelFromMetaClass. The sort order is not among the arguments, so when
    // a test finds it on the panel, the manager has set it after this call returned.
    tessel::Panel* Create(const char* metaClassName, KeyValues* keyValues, void* initData,
                          tessel::Panel* parent) override {
        log.calls.push_back({metaClassName, keyValues->GetString("colour", ""), initData, parent});
        // A definition without "fail" reads as 0 and gets its panel. The call is already logged
        // here, which lets a test tell a factory that refused from one that was not asked.
        if (keyValues->GetInt("fail", 0)) return nullptr;
        // The panel belongs to whoever asked for it, and the tests give it back through
        // DestroyMetaClassPanel or a holder.
        return new LoggedPanel(parent, metaClassName, &log);
    }
    FactoryLog log;
};

// The manager lives for the whole program: each test uses its own type and
// meta-class names.
class MetaClassTest : public ::testing::Test {
protected:
    // Tests register the address of a local factory with this shared manager, so a type name must
    // not be used for creation once its test has ended.
    IPanelMetaClassMgr* Mgr() { return Get_PanelMetaClassMgr(); }
    // Panels live in the engine's panel tree.
    host::FakeEngine m_engine;
    // Declared after m_engine because it is built from it. Members are destroyed in reverse order,
    // so the engine also outlives the GUI runtime.
    qmtest::GuiRuntime m_gui{m_engine};
    qmtest::FileSandbox m_files{"qm_metaclass_"};
};

// Follows one definition from file to panel and back. The type is registered, written and looked
// up in differing case, and the file's root key plays no part in the lookup.
TEST_F(MetaClassTest, TypesAreFoundWhateverTheCaseAndCreationPassesEverythingOn) {
    LoggingFactory factory;
    // "Hive_Gauge" here has to match both "hIVE_gAUGE" and "hive_gauge" in the file, or those
    // definitions would be refused for an undefined type.
    Mgr()->RegisterPanelType("Hive_Gauge", &factory);
    m_files.Write("scripts/gauges.txt", R"(
        "whatever the root is called"
        {
            "gauge_health" { "type" "hIVE_gAUGE"  "colour" "red" }
            "gauge_armour" { "type" "hive_gauge"  "colour" "blue" }
        }
    )");
    Mgr()->LoadDefinitionFile("scripts/gauges.txt");

    tessel::Panel parent(nullptr, "parent");
    // Only the address matters: the manager must hand the same pointer to the factory without
    // looking behind it.
    int initData = 7;
    tessel::Panel* panel = Mgr()->CreatePanelFromMetaClass("GAUGE_HEALTH", 42, &initData, &parent);
    ASSERT_NE(panel, nullptr);
    ASSERT_EQ(factory.log.calls.size(), 1u);
    // The factory gets the name as the caller spelled it, not the "gauge_health" of the file,
    // while the keys still come from that section.
    EXPECT_EQ(factory.log.calls[0].metaClass, "GAUGE_HEALTH");
    EXPECT_EQ(factory.log.calls[0].colour, "red");
    EXPECT_EQ(factory.log.calls[0].initData, &initData);
    EXPECT_EQ(factory.log.calls[0].parent, &parent);
    EXPECT_EQ(panel->GetZOrder(), 42);
    EXPECT_EQ(panel->GetParent(), &parent);
    EXPECT_EQ(factory.log.alive, 1);

    // Destroying must also unlink the panel from its parent, which is a local here and lives on to
    // the end of the test.
    Mgr()->DestroyMetaClassPanel(panel);
    EXPECT_EQ(factory.log.alive, 0);
    EXPECT_EQ(parent.GetChildCount(), 0);
    Mgr()->DestroyMetaClassPanel(nullptr);  // ignored

    // Unknown and null names make nothing and ask no factory.
    EXPECT_EQ(Mgr()->CreatePanelFromMetaClass("gauge_fuel", 1, nullptr, nullptr), nullptr);
    EXPECT_EQ(Mgr()->CreatePanelFromMetaClass(nullptr, 1, nullptr, nullptr), nullptr);
    // The count still stands at the one call made above, so both lookups stopped before reaching a
    // factory.
    EXPECT_EQ(factory.log.calls.size(), 1u);
}

// Three sections of the second file are refused, each for another reason: no type, an unregistered
// type, and a name another file already holds. The rest of the file must still load.
TEST_F(MetaClassTest, BadDefinitionsWarnAndTheGoodOnesStay) {
    LoggingFactory factory;
    Mgr()->RegisterPanelType("nest_type", &factory);
    m_files.Write("scripts/nest_a.txt", R"(
        "a" { "nest_shared" { "type" "nest_type" } }
    )");
    m_files.Write("scripts/nest_b.txt", R"(
        "b"
        {
            "nest_untyped"  { "colour" "green" }
            "nest_unknown"  { "type" "no_such_type" }
            "nest_shared"   { "type" "nest_type" "colour" "second" }
            "nest_good"     { "type" "nest_type" }
        }
    )");
    Mgr()->LoadDefinitionFile("scripts/nest_a.txt");
    // Capturing starts after the first file is loaded, so the text compared below comes from the
    // second file alone.
    qmtest::SpewCapture spew;
    Mgr()->LoadDefinitionFile("scripts/nest_b.txt");
    // The whole text is compared, which fixes the order too: sections in file order, two lines for
    // each refused one, then a single closing line for the file. The sound section "nest_good"
    // adds nothing.
    EXPECT_EQ(spew.Text(SpewType::Warning),
              "Unable to find type of meta class nest_untyped in file scripts/nest_b.txt\n"
              "MetaClass missing for nest_untyped\n"
              "Type no_such_type of meta class nest_unknown undefined!\n"
              "MetaClass missing for nest_unknown\n"
              "Meta class nest_shared duplicately defined (file scripts/nest_b.txt)\n"
              "MetaClass missing for nest_shared\n"
              "Detected one or more errors parsing scripts/nest_b.txt\n");

    EXPECT_EQ(Mgr()->CreatePanelFromMetaClass("nest_untyped", 0, nullptr, nullptr), nullptr);
    EXPECT_EQ(Mgr()->CreatePanelFromMetaClass("nest_unknown", 0, nullptr, nullptr), nullptr);
    // This section stands after all the refused ones, so getting a panel shows that an error does
    // not end the parsing.
    tessel::Panel* good = Mgr()->CreatePanelFromMetaClass("nest_good", 0, nullptr, nullptr);
    EXPECT_NE(good, nullptr);
    Mgr()->DestroyMetaClassPanel(good);
    // The first file's definition is the one kept.
    tessel::Panel* shared = Mgr()->CreatePanelFromMetaClass("nest_shared", 0, nullptr, nullptr);
    ASSERT_NE(shared, nullptr);
    // The first file gives "nest_shared" no colour. Had the second definition won, "second" would
    // be logged here.
    EXPECT_EQ(factory.log.calls.back().colour, "");
    Mgr()->DestroyMetaClassPanel(shared);
}

// Loading a file name again first drops what that file defined before. Without that step
// "reload_old" would survive and "reload_kept" would be refused as a duplicate with its old
// colour.
TEST_F(MetaClassTest, ReloadingAFileReplacesItsMetaClasses) {
    LoggingFactory factory;
    Mgr()->RegisterPanelType("reload_type", &factory);
    m_files.Write("scripts/reload.txt", R"(
        "r" { "reload_old" { "type" "reload_type" } "reload_kept" { "type" "reload_type" "colour" "v1" } }
    )");
    Mgr()->LoadDefinitionFile("scripts/reload.txt");
    m_files.Write("scripts/reload.txt", R"(
        "r" { "reload_kept" { "type" "reload_type" "colour" "v2" } }
    )");
    qmtest::SpewCapture spew;
    Mgr()->LoadDefinitionFile("scripts/reload.txt");
    // Its own earlier definitions are no duplicates.
    EXPECT_EQ(spew.Count(SpewType::Warning), 0) << spew.AllText();

    EXPECT_EQ(Mgr()->CreatePanelFromMetaClass("reload_old", 0, nullptr, nullptr), nullptr);
    tessel::Panel* kept = Mgr()->CreatePanelFromMetaClass("reload_kept", 0, nullptr, nullptr);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(factory.log.calls.back().colour, "v2");
    Mgr()->DestroyMetaClassPanel(kept);
}

// The warning is compared whole: a missing file gives this one line and not the closing "Detected
// one or more errors" line of a file that was parsed.
TEST_F(MetaClassTest, AMissingFileWarnsAndDefinesNothing) {
    qmtest::SpewCapture spew;
    Mgr()->LoadDefinitionFile("scripts/not_there.txt");
    EXPECT_EQ(spew.Text(SpewType::Warning),
              "Couldn't find metaclass definition file scripts/not_there.txt\n");
}

// One logged call with no live panel shows that the lookup worked and the factory itself refused.
// The manager must pass the null on instead of setting sort order 5 on it.
TEST_F(MetaClassTest, AFactoryThatFailsGivesNoPanel) {
    LoggingFactory factory;
    Mgr()->RegisterPanelType("failing_type", &factory);
    m_files.Write("scripts/failing.txt", R"("f" { "failing_one" { "type" "failing_type" "fail" "1" } })");
    Mgr()->LoadDefinitionFile("scripts/failing.txt");
    EXPECT_EQ(Mgr()->CreatePanelFromMetaClass("failing_one", 5, nullptr, nullptr), nullptr);
    EXPECT_EQ(factory.log.calls.size(), 1u);
    EXPECT_EQ(factory.log.alive, 0);
}

// The section has no "colour" of its own, only one inside its "defaults" subsection. Creating
// without a chain key therefore logs "", and naming "defaults" as the last argument logs "amber".
TEST_F(MetaClassTest, AChainKeyLendsItsKeysToTheSectionsThatLackThem) {
    LoggingFactory factory;
    Mgr()->RegisterPanelType("chain_type", &factory);
    m_files.Write("scripts/chain.txt", R"(
        "c" { "chain_one" { "type" "chain_type" "defaults" { "colour" "amber" } } }
    )");
    Mgr()->LoadDefinitionFile("scripts/chain.txt");
    // The panel goes straight back to be destroyed, since the check needs only the log entry,
    // which outlives it.
    Mgr()->DestroyMetaClassPanel(Mgr()->CreatePanelFromMetaClass("chain_one", 0, nullptr, nullptr));
    EXPECT_EQ(factory.log.calls.back().colour, "");
    Mgr()->DestroyMetaClassPanel(
        Mgr()->CreatePanelFromMetaClass("chain_one", 0, nullptr, nullptr, "defaults"));
    EXPECT_EQ(factory.log.calls.back().colour, "amber");
}

// Takes the holder through each way it can lose a panel: replacement, a failed creation, an
// explicit Destroy and its own destructor.
TEST_F(MetaClassTest, TheHolderKeepsOnePanelAndDestroysItWithItself) {
    LoggingFactory factory;
    Mgr()->RegisterPanelType("held_type", &factory);
    m_files.Write("scripts/held.txt",
                  R"("h" { "held_a" { "type" "held_type" } "held_b" { "type" "held_type" } })");
    Mgr()->LoadDefinitionFile("scripts/held.txt");
    int initData = 0;
    {
        CMetaClassPanelHolder holder;
        EXPECT_EQ(holder.Get(), nullptr);
        // The holder takes name, parent, sort order and init data, whereas the manager takes the
        // sort order and init data before the parent.
        tessel::Panel* a = holder.Create("held_a", nullptr, 7, &initData);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(holder.Get(), a);
        EXPECT_EQ(a->GetZOrder(), 7);
        EXPECT_EQ(factory.log.calls.back().initData, &initData);

        // A new panel replaces the held one.
        tessel::Panel* b = holder.Create("held_b", nullptr, kMetaClassPanelSortOrder, nullptr);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(holder.Get(), b);
        // Two panels have been made and one is alive, so the holder destroyed "held_a" instead of
        // merely forgetting it.
        EXPECT_EQ(factory.log.alive, 1);

        // A failed creation still lets the old one go.
        EXPECT_EQ(holder.Create("held_missing", nullptr, kMetaClassPanelSortOrder, nullptr), nullptr);
        EXPECT_EQ(holder.Get(), nullptr);
        EXPECT_EQ(factory.log.alive, 0);

        holder.Create("held_a", nullptr, kMetaClassPanelSortOrder, nullptr);
        holder.Destroy();
        EXPECT_EQ(holder.Get(), nullptr);
        EXPECT_EQ(factory.log.alive, 0);
        holder.Destroy();  // empty: nothing happens

        // Left in the holder on purpose, so that only the destructor at the closing brace can
        // bring the count back to 0.
        holder.Create("held_b", nullptr, kMetaClassPanelSortOrder, nullptr);
        EXPECT_EQ(factory.log.alive, 1);
    }
    EXPECT_EQ(factory.log.alive, 0);
}

// Every name the server adds to "TesselScreen" has a panel of its meta-class
// made and destroyed at once; a name without a meta-class makes nothing.
TEST_F(MetaClassTest, TheTesselScreenTablePreloadsOnePanelPerAddedMetaClass) {
    LoggingFactory factory;
    Mgr()->RegisterPanelType("preload_type", &factory);
    m_files.Write(
        "scripts/preload.txt",
        R"("p" { "preload_ammo" { "type" "preload_type" } "preload_map" { "type" "preload_type" } })");
    Mgr()->LoadDefinitionFile("scripts/preload.txt");

    // The hook services are shared by the whole program. They are saved here and put back at the
    // end, so later tests do not preload through this one's setting.
    const StringTableHookServices saved = StringTables_GetHookServices();
    StringTableHookServices services;
    services.m_pfnPreloadPanelMetaClass = &PanelMetaClass_Preload;
    StringTables_SetHookServices(services);
    host::FakeNetworkStringTableContainer tables;
    host::FakeNetworkStringTableContainer none;
    tables.CreateStringTable("TesselScreen");
    // The table has to exist in the container before it is hooked; the names added afterwards are
    // what trigger the preloading.
    StringTables_Hook(&tables, "TesselScreen");

    host::FakeNetworkStringTable* table = tables.Table("TesselScreen");
    table->AddString("preload_ammo");
    table->AddString("preload_map");
    table->AddString("scripts/preload.txt");  // a name is only ever a meta-class
    table->AddString("");

    // Four strings were added but only two name a meta-class. The file path and the empty string
    // reach no factory, although the path is that of a file already loaded.
    ASSERT_EQ(factory.log.calls.size(), 2u);
    EXPECT_EQ(factory.log.calls[0].metaClass, "preload_ammo");
    EXPECT_EQ(factory.log.calls[1].metaClass, "preload_map");
    for (const FactoryLog::Call& call : factory.log.calls) {
        EXPECT_EQ(call.initData, nullptr);
        EXPECT_EQ(call.parent, nullptr);
    }
    // Preloading keeps nothing: each panel was destroyed again by the time its string had been
    // handled.
    EXPECT_EQ(factory.log.alive, 0);

    // Hooks again with a container that has no such table while both containers still exist, and
    // only then puts the services back.
    StringTables_Hook(&none, "TesselScreen");
    StringTables_SetHookServices(saved);
}

}  // namespace

// A definition file is outside data: one that would overflow the 16-bit
// meta-class dictionary has its further sections refused with the usual
// warnings instead of stopping the program.
TEST_F(MetaClassTest, AFileBeyondTheDictionarysRoomIsRefusedSectionBySection) {
    LoggingFactory factory;
    Mgr()->RegisterPanelType("flood_type", &factory);
    std::string text = "\"flood\" {\n";
    // A 16-bit index has 65536 values, so at least 65540 - 65536 = 4 sections cannot fit, whatever
    // other files have already put in the shared dictionary.
    constexpr int kSections = 65540;
    for (int i = 0; i < kSections; ++i) text += "\"flood_" + std::to_string(i) + "\" { \"type\" \"flood_type\" }\n";
    text += "}\n";
    m_files.Write("scripts/flood.txt", text);
    qmtest::SpewCapture spew;
    Mgr()->LoadDefinitionFile("scripts/flood.txt");
    // A lower bound, because the number of refused sections depends on the room other definitions
    // have left: at least one line for a section and one for the file.
    EXPECT_GE(spew.Count(SpewType::Warning), 2);
    EXPECT_NE(spew.AllText().find("Detected one or more errors parsing scripts/flood.txt"), std::string::npos);
    const std::string last = "flood_" + std::to_string(kSections - 1);
    EXPECT_EQ(Mgr()->CreatePanelFromMetaClass(last.c_str(), 0, nullptr, nullptr), nullptr);
    // Sections are taken in file order until the room runs out, so the first is kept although the
    // last, "flood_65539", is refused.
    tessel::Panel* first = Mgr()->CreatePanelFromMetaClass("flood_0", 0, nullptr, nullptr);
    EXPECT_NE(first, nullptr);
    Mgr()->DestroyMetaClassPanel(first);
    // Unloading frees the room again for other files.
    m_files.Write("scripts/flood.txt", R"("flood" { "flood_small" { "type" "flood_type" } })");
    // The same file name drops the tens of thousands of earlier entries before the new section is
    // added. The manager outlives this test, so leaving them would starve definitions loaded
    // later.
    Mgr()->LoadDefinitionFile("scripts/flood.txt");
    EXPECT_EQ(Mgr()->CreatePanelFromMetaClass("flood_0", 0, nullptr, nullptr), nullptr);
}

// Parts that cannot be read come out as 255. A missing key counts as success and gives white,
// while an empty text fails without a warning and a text with too few numbers fails with one.
TEST(ParseColorKey, ReadsFourIntegersAndReportsAShortText) {
    struct Case {
        const char* text;  // null: the key is missing
        bool ok;
        int32_t r, g, b, a;
        bool warns;
    };
    // "0 128 255" fails but still fills three parts and leaves alpha at 255. Prefixes choose the
    // base, so 0x10 is 16 and 010 is 8. Numbers too large are held at the 32-bit limits, not
    // wrapped, and text after the fourth is ignored.
    const Case cases[] = {
        {"0 128 255 64", true, 0, 128, 255, 64, false},
        {"0 128 255", false, 0, 128, 255, 255, true},
        {nullptr, true, 255, 255, 255, 255, false},
        {"", false, 255, 255, 255, 255, false},
        {"  1\t2 3 4 trailing", true, 1, 2, 3, 4, false},
        {"0x10 010 -1 +7", true, 16, 8, -1, 7, false},
        {"99999999999999999999 -99999999999999999999 1 2", true, INT32_MAX, INT32_MIN, 1, 2, false},
        {"red", false, 255, 255, 255, 255, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text ? c.text : "(missing)");
        KeyValues* tree = new KeyValues("t");
        if (c.text) tree->SetString("colour", c.text);
        qmtest::SpewCapture spew;
        // Starting from 0 shows that each expected 255 was written by the function and not left
        // over from here.
        int32_t r = 0, g = 0, b = 0, a = 0;
        EXPECT_EQ(ParseColorKey(tree, "colour", r, g, b, a), c.ok);
        EXPECT_EQ(r, c.r);
        EXPECT_EQ(g, c.g);
        EXPECT_EQ(b, c.b);
        EXPECT_EQ(a, c.a);
        // Counted before the colour form below reads the same key, so the number covers this one
        // call.
        EXPECT_EQ(spew.Count(SpewType::Warning), c.warns ? 1 : 0);
        // The case with a null text expects no warning, so the null pointer is not joined to a
        // string here.
        if (c.warns) {
            EXPECT_EQ(spew.Text(SpewType::Warning), std::string("Couldn't scan four color values from ") + c.text + "\n");
        }

        // The colour form changes the colour only when the read succeeds.
        Color colour(9, 9, 9, 9);
        EXPECT_EQ(ParseColorKey(tree, "colour", colour), c.ok);
        EXPECT_EQ(colour, c.ok ? Color(c.r, c.g, c.b, c.a) : Color(9, 9, 9, 9));
        tree->Destroy();
    }
}
