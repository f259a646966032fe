// The in-world screen panel built from its meta-class settings, and the
// shared cache of the layout files those settings name.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "enginebinding.h"
#include "entities/c_baseentity.h"
#include "entities/c_tesselscreen.h"
#include "entities/tesselscreen.h"
#include "entities/tesselscreenpanel.h"
#include "host/fakeengine.h"
#include "lattice/keyvalues.h"
#include "plinth/memalloc.h"
#include "support/filesandbox.h"
#include "support/guiruntime.h"
#include "support/testsupport.h"
#include "hud/bitmapcontrols.h"
#include "hud/panelmetaclassmgr.h"

namespace {

// Lets a case table hold a size and compare both parts at once. The empty value, 0 by 0, stands in
// the rows where no panel is made.
struct Size {
    int32_t wide, tall;
    bool operator==(const Size&) const = default;
};

// The panel must not be null, so callers check the result of Create first.
Size SizeOf(tessel::Panel* panel) {
    Size s{};
    panel->GetDimensions(s.wide, s.tall);
    return s;
}

// Defines meta-classes from text, makes panels from them and reads back size, children and file
// counts. The meta-class manager is reached through a global accessor and no test here unloads a
// definition, so each test uses its own file and meta-class names.
class ScreenPanelTest : public ::testing::Test {
protected:
    // The layout cache is shared beyond a single test. Left filled, it would hand a later test
    // this one's tree and spoil its read counts.
    void TearDown() override { ClearResourceFileCache(); }

    // Loads a definition file holding `sections` (meta-classes of the screen
    // panel type) under a name of its own.
    void Define(const std::string& fileName, const std::string& sections) {
        // The root key "screens" is added here, so callers pass only the meta-class blocks. The
        // file must be written before the manager is told to load it.
        m_files.Write(fileName, "\"screens\" {\n" + sections + "\n}\n");
        Get_PanelMetaClassMgr()->LoadDefinitionFile(fileName.c_str());
    }

    // Returns null if the panel's Init fails. Otherwise the caller gives the panel back through
    // DestroyMetaClassPanel. Without initData, the panel belongs to no entity.
    tessel::Panel* Create(const char* metaClass, TesselScreenInitData_t* initData = nullptr) {
        return Get_PanelMetaClassMgr()->CreatePanelFromMetaClass(metaClass, kMetaClassPanelSortOrder,
                                                                 initData, nullptr);
    }

    // Panels live in the engine's panel tree.
    host::FakeEngine m_engine;
    // Takes m_engine in its initialiser, so it must be declared after it. Members are destroyed in
    // reverse order, so the engine also outlives the GUI.
    qmtest::GuiRuntime m_gui{m_engine};
    qmtest::FileSandbox m_files{"qm_screenpanel_"};
};

// ---- pixel size ----

TEST_F(ScreenPanelTest, PixelSizeDefaultsTo240By160AndMustBePositive) {
    // "size_large" writes the type in capitals, so type names must match whatever their case.
    // "size_high_0" leaves the width at its default of 240, which shows that one bad dimension is
    // enough to fail.
    Define("scripts/size_screens.txt", R"(
        "size_default" { "type" "tessel_screen_panel" }
        "size_large"   { "type" "TESSEL_SCREEN_PANEL" "pixelswide" "480" "pixelshigh" "320" }
        "size_wide_0"  { "type" "tessel_screen_panel" "pixelswide" "0" }
        "size_high_0"  { "type" "tessel_screen_panel" "pixelshigh" "0" }
        "size_neg"     { "type" "tessel_screen_panel" "pixelswide" "-5" "pixelshigh" "10" }
        "size_one"     { "type" "tessel_screen_panel" "pixelswide" "1" "pixelshigh" "1" }
    )");
    struct Case {
        const char* metaClass;
        bool made;
        Size size;
    };
    const Case cases[] = {
        {"size_default", true, {240, 160}}, {"size_large", true, {480, 320}}, {"size_wide_0", false, {}},
        {"size_high_0", false, {}},         {"size_neg", false, {}},          {"size_one", true, {1, 1}},
    };
    // Taken after Define, so the loaded definitions are not counted. From here on, each panel made
    // must be gone again by the end.
    const int64_t liveBefore = g_pMemAlloc->GetTotalStats().liveBlocks;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.metaClass);
        tessel::Panel* panel = Create(c.metaClass);
        ASSERT_EQ(panel != nullptr, c.made);
        if (!panel) continue;
        EXPECT_STREQ(panel->GetClassName(), "CTesselScreenPanel");
        EXPECT_STREQ(panel->GetName(), c.metaClass);
        // The position starts at -1, so the zeros expected below must have been written by
        // GetRect.
        int32_t x = -1, y = -1, wide = 0, tall = 0;
        panel->GetRect(x, y, wide, tall);
        EXPECT_EQ(x, 0);
        EXPECT_EQ(y, 0);
        EXPECT_EQ(SizeOf(panel), c.size);
        Get_PanelMetaClassMgr()->DestroyMetaClassPanel(panel);
    }
    // A panel that failed to initialise was deleted, not leaked.
    EXPECT_EQ(g_pMemAlloc->GetTotalStats().liveBlocks, liveBefore);
}

TEST_F(ScreenPanelTest, InitWithoutSettingsFails) {
    CTesselScreenPanel panel(nullptr, "bare");
    // Null settings must be answered with false, not read from. The panel is a local object here,
    // so a failed Init must not delete it either.
    EXPECT_FALSE(panel.Init(nullptr, nullptr));
}

// ---- controls ----

TEST_F(ScreenPanelTest, MaterialControlsBecomeBitmapControlsAndOthersGoToTheEditablePanel) {
    // MakeControl is called on a panel that never went through Init, so choosing a control depends
    // on its name alone.
    CTesselScreenPanel panel(nullptr, "controls");
    struct Case {
        const char* controlName;
        const char* className;  // null: nothing made
        const char* name;
    };
    // The two material names match without regard to case but only as a whole: "MaterialImageX"
    // and "Material" fall through to the editable panel, which does not know them and makes
    // nothing.
    const Case cases[] = {
        {"MaterialImage", "CBitmapPanel", "BitmapPanel"},
        {"materialimage", "CBitmapPanel", "BitmapPanel"},
        {"MaterialButton", "CBitmapButton", "BitmapButton"},
        {"MATERIALBUTTON", "CBitmapButton", "BitmapButton"},
        // The build factories make controls without a name; the layout names them.
        {"Panel", "Panel", ""},
        {"EditablePanel", "EditablePanel", ""},
        {"MaterialImageX", nullptr, nullptr},
        {"Material", nullptr, nullptr},
        {"", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.controlName);
        // The returned control is the caller's to delete, and the unique_ptr does so at the end of
        // each round.
        std::unique_ptr<tessel::Panel> control(panel.MakeControl(c.controlName));
        if (!c.className) {
            EXPECT_EQ(control, nullptr);
            continue;
        }
        ASSERT_NE(control, nullptr);
        EXPECT_STREQ(control->GetClassName(), c.className);
        EXPECT_STREQ(control->GetName(), c.name);
        if (auto* button = dynamic_cast<CBitmapButton*>(control.get())) {
            // Filled with "x" first, so an empty result shows that GetText wrote the terminator
            // and that a new button has no label.
            char text[16] = "x";
            button->GetText(text, sizeof(text));
            EXPECT_STREQ(text, "");
        }
    }
    // A null name is kept out of the table because the loop uses the name in its trace message.
    EXPECT_EQ(panel.MakeControl(nullptr), nullptr);
}

// ---- resource files ----

constexpr const char* kHiveLayout = R"(
    "resource/hive_screen.res"
    {
        "hive_main" { "fieldName" "hive_main" "xpos" "3" }
        "Fire"  { "ControlName" "MaterialButton" "fieldName" "Fire" "xpos" "8" "ypos" "9" "wide" "64" "tall" "32" "labelText" "Fire" }
        "Logo"  { "ControlName" "MaterialImage"  "fieldName" "Logo" "wide" "16" "tall" "16" }
    }
)";

TEST_F(ScreenPanelTest, TheResourceFileBuildsTheControlsAndThePixelSizeStillWins) {
    m_files.Write("resource/hive_screen.res", kHiveLayout);
    // Only the width is given, so the height comes from the default. The layout's "hive_main"
    // block has the panel's own name and an xpos of 3, which must not last.
    Define("scripts/hive_screens.txt", R"(
        "hive_main" { "type" "tessel_screen_panel" "resfile" "resource/hive_screen.res" "pixelswide" "320" }
    )");
    tessel::Panel* panel = Create("hive_main");
    ASSERT_NE(panel, nullptr);
    // The layout's bounds for the panel itself are overridden by Init.
    int32_t x = -1, y = -1, wide = 0, tall = 0;
    panel->GetRect(x, y, wide, tall);
    EXPECT_EQ(x, 0);
    // 320 comes from the settings and 160 is the default height. Init sets the bounds after the
    // layout is applied; the other way round, x would be 3.
    EXPECT_EQ(SizeOf(panel), (Size{320, 160}));

    // Two children from three blocks: the one that bears the panel's own name sets up the panel
    // itself and makes no control.
    ASSERT_EQ(panel->GetChildCount(), 2);
    auto* fire = dynamic_cast<CBitmapButton*>(panel->LookupChild("Fire"));
    ASSERT_NE(fire, nullptr);
    char text[16] = {};
    fire->GetText(text, sizeof(text));
    EXPECT_STREQ(text, "Fire");
    fire->GetRect(x, y, wide, tall);
    EXPECT_EQ(x, 8);
    EXPECT_EQ(y, 9);
    EXPECT_EQ(wide, 64);
    EXPECT_EQ(tall, 32);
    // Looked up in lower case although the layout says "Logo", so child names are found whatever
    // their case.
    auto* logo = dynamic_cast<CBitmapPanel*>(panel->LookupChild("logo"));
    ASSERT_NE(logo, nullptr);
    EXPECT_EQ(SizeOf(logo), (Size{16, 16}));
    Get_PanelMetaClassMgr()->DestroyMetaClassPanel(panel);
}

TEST_F(ScreenPanelTest, SeveralScreensReadTheirResourceFileOnceAndClearingFreesEveryTree) {
    m_files.Write("resource/hive_screen.res", kHiveLayout);
    m_files.Write("resource/other.res", R"("o" { "Logo" { "ControlName" "MaterialImage" } })");
    Define("scripts/shared_screens.txt", R"(
        "shared_main"   { "type" "tessel_screen_panel" "resfile" "resource/hive_screen.res" }
        "shared_second" { "type" "tessel_screen_panel" "resfile" "resource/hive_screen.res" }
        "shared_other"  { "type" "tessel_screen_panel" "resfile" "resource/other.res" }
        "shared_none"   { "type" "tessel_screen_panel" "resfile" "" }
    )");
    // One round first: the key-value node pool and name symbols grow once
    // and are kept by design, so they must exist before counting.
    Get_PanelMetaClassMgr()->DestroyMetaClassPanel(Create("shared_main"));
    Get_PanelMetaClassMgr()->DestroyMetaClassPanel(Create("shared_other"));
    // Empties the cache, so the snapshot below contains no layout tree and the next creation has
    // to read the files again.
    ClearResourceFileCache();
    ASSERT_EQ(m_files.files.ReadsOf("resource/hive_screen.res"), 1);

    const MemAllocStats before = g_pMemAlloc->GetTotalStats();
    // Four of the five panels name a layout, but only two different files. Each file is read once
    // more, which takes both counts from 1 to 2. The empty "resfile" of "shared_none" asks for no
    // file and still gives a panel.
    tessel::Panel* panels[] = {Create("shared_main"), Create("shared_second"), Create("shared_main"),
                               Create("shared_other"), Create("shared_none")};
    for (tessel::Panel* panel : panels) ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panels[1]->GetChildCount(), 2);
    EXPECT_EQ(m_files.files.ReadsOf("resource/hive_screen.res"), 2);
    EXPECT_EQ(m_files.files.ReadsOf("resource/other.res"), 2);
    // Every screen shares the one tree.
    KeyValues* tree = GetTesselScreenResourceFile("resource/hive_screen.res");
    ASSERT_NE(tree, nullptr);
    // Paths are compared without regard to case, so a different spelling finds the same tree and
    // causes no further read.
    EXPECT_EQ(tree, GetTesselScreenResourceFile("RESOURCE/HIVE_SCREEN.RES"));
    EXPECT_EQ(m_files.files.ReadsOf("resource/hive_screen.res"), 2);

    for (tessel::Panel* panel : panels) Get_PanelMetaClassMgr()->DestroyMetaClassPanel(panel);
    ClearResourceFileCache();
    const MemAllocStats after = g_pMemAlloc->GetTotalStats();
    // Blocks and bytes are both compared, since one block swapped for another of a different size
    // would leave the block count equal.
    EXPECT_EQ(after.liveBlocks, before.liveBlocks);
    EXPECT_EQ(after.liveBytes, before.liveBytes);

    // After clearing, the file is read again.
    GetTesselScreenResourceFile("resource/hive_screen.res");
    EXPECT_EQ(m_files.files.ReadsOf("resource/hive_screen.res"), 3);
}

TEST_F(ScreenPanelTest, AMissingResourceFileIsCachedEmptyAndTheScreenStillWorks) {
    Define("scripts/missing_res.txt", R"(
        "missing_a" { "type" "tessel_screen_panel" "resfile" "resource/not_there.res" }
    )");
    // Open requests are counted, not reads, since a file that does not exist is asked for but
    // never read.
    const int requestsBefore = m_files.files.OpenRequests();
    // The first creation asks the file system and stores an empty result. The second is answered
    // from the cache and adds no request.
    tessel::Panel* a = Create("missing_a");
    tessel::Panel* b = Create("missing_a");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(a->GetChildCount(), 0);
    EXPECT_EQ(SizeOf(a), (Size{240, 160}));
    // The file system was asked once: a missing file is not looked for again.
    EXPECT_EQ(m_files.files.OpenRequests() - requestsBefore, 1);
    Get_PanelMetaClassMgr()->DestroyMetaClassPanel(a);
    Get_PanelMetaClassMgr()->DestroyMetaClassPanel(b);
}

// "resfile" comes from a script: only relative paths that stay inside the
// game's folders reach the file system.
TEST_F(ScreenPanelTest, ResourcePathsOutsideTheGameFoldersAreRefusedBeforeTheFileSystem) {
    m_files.Write("resource/inside.res", R"("i" { "Logo" { "ControlName" "MaterialImage" } })");
    // Covers absolute paths, share names, drive letters with and without a slash, and ".." with
    // both kinds of slash. "resource/../inside.res" would end up inside the folders, yet it is
    // refused too: a ".." part is enough, and the path is not resolved first.
    const char* refused[] = {
        "/etc/passwd",
        "\\\\server\\share\\x.res",
        "c:/game/resource/x.res",
        "C:resource.res",
        "../outside.res",
        "resource/../../x.res",
        "resource/../inside.res",
        "resource\\..\\x.res",
        "..",
    };
    for (const char* name : refused) {
        SCOPED_TRACE(name);
        // A fresh capture for each name, so a warning from an earlier one cannot satisfy the
        // check.
        qmtest::SpewCapture spew;
        const int requestsBefore = m_files.files.OpenRequests();
        EXPECT_EQ(GetTesselScreenResourceFile(name), nullptr);
        // The unchanged request count shows that the name is judged before the file system hears
        // of it.
        EXPECT_EQ(m_files.files.OpenRequests(), requestsBefore);
        EXPECT_NE(spew.Text(SpewType::Warning).find("Refusing screen resource file"), std::string::npos);
    }
    // Null and empty names mean that no layout was asked for, and they give null as well.
    EXPECT_EQ(GetTesselScreenResourceFile(nullptr), nullptr);
    EXPECT_EQ(GetTesselScreenResourceFile(""), nullptr);

    // A refused layout leaves the screen without controls, not without a panel.
    Define("scripts/refused_res.txt", R"(
        "refused_screen" { "type" "tessel_screen_panel" "resfile" "../outside.res" }
        "inside_screen"  { "type" "tessel_screen_panel" "resfile" "./resource/inside.res" }
    )");
    // Takes up the warning that making the refused screen gives off.
    qmtest::SpewCapture spew;
    tessel::Panel* refusedPanel = Create("refused_screen");
    ASSERT_NE(refusedPanel, nullptr);
    EXPECT_EQ(refusedPanel->GetChildCount(), 0);
    tessel::Panel* insidePanel = Create("inside_screen");
    ASSERT_NE(insidePanel, nullptr);
    // A single "." at the start is allowed, so this path is opened and its one control is made.
    EXPECT_EQ(insidePanel->GetChildCount(), 1);
    Get_PanelMetaClassMgr()->DestroyMetaClassPanel(refusedPanel);
    Get_PanelMetaClassMgr()->DestroyMetaClassPanel(insidePanel);
}

// ---- the owning entity ----

class ScreenPanelEntityTest : public ScreenPanelTest {
protected:
    void SetUp() override { qmtest::BindEngineInterfaces(m_engine); }
    void TearDown() override {
        // The base class clears the layout cache first, while the engine interfaces are still
        // bound.
        ScreenPanelTest::TearDown();
        qmtest::UnbindEngineInterfaces();
    }
};

TEST_F(ScreenPanelEntityTest, TheInitDataNamesTheScreenEntity) {
    Define("scripts/entity_screens.txt", R"("entity_screen" { "type" "tessel_screen_panel" })");
    auto* entity = new C_BaseEntity;
    ASSERT_TRUE(entity->InitNetworked(40, 3));
    TesselScreenInitData_t initData;
    initData.m_pEntity = entity;
    // The same meta-class is used with and without init data, so the difference in owner can come
    // only from that argument.
    auto* owned = dynamic_cast<CTesselScreenPanel*>(Create("entity_screen", &initData));
    auto* unowned = dynamic_cast<CTesselScreenPanel*>(Create("entity_screen"));
    ASSERT_NE(owned, nullptr);
    ASSERT_NE(unowned, nullptr);
    EXPECT_EQ(owned->GetEntity(), entity);
    EXPECT_EQ(owned->GetEntityHandle(), entity->GetOwnHandle());
    // Without init data the handle is invalid and GetEntity gives null, so callers must be ready
    // for a panel without an entity.
    EXPECT_FALSE(unowned->GetEntityHandle().IsValid());
    EXPECT_EQ(unowned->GetEntity(), nullptr);

    // The panel does not keep a screen that went away.
    entity->NetworkRelease();
    EXPECT_EQ(owned->GetEntity(), nullptr);
    Get_PanelMetaClassMgr()->DestroyMetaClassPanel(owned);
    Get_PanelMetaClassMgr()->DestroyMetaClassPanel(unowned);
}

TEST_F(ScreenPanelEntityTest, AScreensAcceptsInputFlagComesFromTheSettings) {
    // The value is read as a number of which only zero or not matters: "5" turns input on.
    // "input_failing" asks for 0 but also has a height of 0, so its Init stops at the size.
    Define("scripts/input_screens.txt", R"(
        "input_default" { "type" "tessel_screen_panel" }
        "input_off"     { "type" "tessel_screen_panel" "acceptsinput" "0" }
        "input_on"      { "type" "tessel_screen_panel" "acceptsinput" "5" }
        "input_failing" { "type" "tessel_screen_panel" "acceptsinput" "0" "pixelshigh" "0" }
    )");
    struct Case {
        const char* metaClass;
        bool accepts;
    };
    const Case cases[] = {
        {"input_default", true},
        {"input_off", false},
        {"input_on", true},
        // Init fails before it reaches the entity: the flag is left alone.
        {"input_failing", true},
    };
    auto* screen = new C_TesselScreen;
    ASSERT_TRUE(screen->InitNetworked(41, 2));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.metaClass);
        // One screen serves all the cases, so the flag is set again each time. Otherwise the false
        // left by "input_off" would carry over to the later cases.
        screen->SetAcceptsInput(true);
        TesselScreenInitData_t initData;
        initData.m_pEntity = screen;
        tessel::Panel* panel = Create(c.metaClass, &initData);
        EXPECT_EQ(screen->AcceptsInput(), c.accepts);
        // For "input_failing" the panel is null, so this also relies on DestroyMetaClassPanel
        // accepting null.
        Get_PanelMetaClassMgr()->DestroyMetaClassPanel(panel);
    }
    screen->NetworkRelease();
}

}  // namespace
