// Panel settings blocks (positions relative to the screen, proportional
// scaling, pins, flags) and panel animation variables: the panel's six, the
// nine converters on a panel that publishes one of each, queries, the
// converter registry and the animation-map dictionary.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "host/fakeengine.h"
#include "lattice/keyvalues.h"
#include "support/guiruntime.h"
#include "support/testsupport.h"
#include "tessel/panel.h"
#include "tessel/panelanimationvar.h"
#include "tessel/propertyconverter.h"
#include "tessel/tooltip.h"

namespace {

// The caller owns the returned block and must destroy it. A text that fails to load marks the test
// as failed, but the block is returned all the same.
KeyValues* Block(const char* text) {
    auto* block = new KeyValues("block");
    EXPECT_TRUE(block->LoadFromText("block.res", text));
    return block;
}

// The defaulted comparison covers the four fields, so one check compares a panel's whole geometry.
struct Rect {
    int32_t x, y, wide, tall;
    bool operator==(const Rect&) const = default;
};

// Lets the test framework print the numbers when two rectangles differ, instead of raw bytes.
std::ostream& operator<<(std::ostream& out, const Rect& r) {
    return out << "(" << r.x << ", " << r.y << ", " << r.wide << ", " << r.tall << ")";
}

Rect RectOf(tessel::Panel& panel) {
    Rect r{};
    panel.GetRect(r.x, r.y, r.wide, r.tall);
    return r;
}

// Walks the children in the order they were added, so a test can check the order in which keys are
// written and not only their presence.
std::vector<std::string> KeyNames(KeyValues* block) {
    std::vector<std::string> names;
    for (KeyValues* key = block->GetFirstChild(); key; key = key->GetNextSibling()) names.push_back(key->GetName());
    return names;
}

class PanelSettings : public ::testing::Test {
protected:
    // The expected numbers in these tests come from this size: right edge 800, bottom 600, centre
    // 400, 300. Tests that scale set another size first.
    void SetUp() override { ASSERT_TRUE(m_engine.surface.SetScreenSize(800, 600)); }
    // Reads the block's text into the panel and frees it.
    static void Read(tessel::Panel& panel, const char* text) {
        // The block lives only for the call, so the checks after a Read also show that the panel
        // needs nothing from it later.
        KeyValues* block = Block(text);
        panel.ReadSettings(block);
        block->Destroy();
    }

    host::FakeEngine m_engine;
    qmtest::GuiRuntime m_gui{m_engine};
};

// ---- positions ----

TEST_F(PanelSettings, PositionsAreRelativeToTheScreenAndWriteBackInTheirForm) {
    // "r" counts back from the far edge: 800 - 100 = 700 for x, 600 - 20 = 580 for y. "c" adds to
    // the centre: 400 - 50 = 350, 300 + 10 = 310. Text that is no number gives 0. Capital prefixes
    // are read but written back in lower case.
    const struct {
        const char* key;
        const char* text;
        int32_t position;
        const char* written;  // null: written as the plain number
    } cases[] = {
        {"xpos", "r100", 700, "r100"}, {"xpos", "R100", 700, "r100"}, {"xpos", "c-50", 350, "c-50"},
        {"xpos", "C20", 420, "c20"},   {"xpos", "40", 40, nullptr},   {"xpos", "junk", 0, nullptr},
        {"ypos", "r20", 580, "r20"},   {"ypos", "c10", 310, "c10"},   {"ypos", "-15", -15, nullptr},
        {"ypos", " r7", 0, nullptr},  // a prefix counts only as the first character
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.key << " " << c.text);
        tessel::Panel panel(nullptr, "placed");
        // A start away from 0 lets the test tell an axis that was left alone from one that was set
        // to 0.
        panel.SetPosition(5, 5);
        KeyValues* block = new KeyValues("block");
        block->SetString(c.key, c.text);
        panel.ReadSettings(block);
        block->Destroy();
        int32_t x, y;
        panel.GetPosition(x, y);
        const bool isX = std::string(c.key) == "xpos";
        EXPECT_EQ(isX ? x : y, c.position);
        EXPECT_EQ(isX ? y : x, 5);  // the other axis is untouched

        KeyValues* out = new KeyValues("out");
        panel.WriteSettings(out);
        if (c.written) {
            // A relative position is compared as text because its prefix must survive; a plain one
            // is compared as a number.
            EXPECT_STREQ(out->GetString(c.key), c.written);
        } else {
            EXPECT_EQ(out->GetInt(c.key), c.position);
        }
        out->Destroy();
    }
}

TEST_F(PanelSettings, AlignmentIsForgottenWhenABlockGivesAPlainPosition) {
    tessel::Panel panel(nullptr, "placed");
    Read(panel, R"("b" { "xpos" "r100" "ypos" "c0" })");
    // The mask covers four alignment bits, so the equality also shows that the other two are
    // clear.
    EXPECT_EQ(panel.GetSettingsFlags() & 0x3C, tessel::Panel::BUILDMODE_RIGHT_ALIGNED_X | tessel::Panel::BUILDMODE_CENTRED_Y);
    // This block names neither position key, which clears the alignment but does not move the
    // panel. The position is then written as the plain numbers 700 and 300.
    Read(panel, R"("b" { "wide" "10" })");
    EXPECT_EQ(panel.GetSettingsFlags() & 0x3C, 0);
    KeyValues* out = new KeyValues("out");
    panel.WriteSettings(out);
    EXPECT_EQ(out->GetInt("xpos"), 700);
    EXPECT_EQ(out->GetInt("ypos"), 300);
    out->Destroy();
}

TEST_F(PanelSettings, AProportionalBlockReadTwiceKeepsItsGeometryAndWritesItsOwnNumbers) {
    // 768 / 480: every number grows by 1.6 and truncates.
    ASSERT_TRUE(m_engine.surface.SetScreenSize(1024, 768));
    m_engine.surface.SetProportionalBase(640, 480);
    tessel::Panel panel(nullptr, "scaled");
    panel.SetProportionalMode(true);
    // Scaled by 1.6, 133 gives 212.8 and becomes 212, 33 gives 52, and 57 gives 91. The offsets
    // are scaled before they are applied to the edge or centre, which themselves stay in screen
    // pixels.
    const char* text = R"("b" { "xpos" "r133" "ypos" "c-33" "wide" "133" "tall" "57" })";
    Read(panel, text);
    const Rect first = RectOf(panel);
    EXPECT_EQ(first, (Rect{1024 - 212, 384 - 52, 212, 91}));
    // The second read must start again from the block's numbers. Scaling the current geometry
    // would let it grow with each reload.
    Read(panel, text);
    EXPECT_EQ(RectOf(panel), first);

    KeyValues* out = new KeyValues("out");
    panel.WriteSettings(out);
    // These numbers can't be recovered from the pixels: 212 / 1.6 truncates to 132 and 91 / 1.6 to
    // 56. Writing 133 and 57 therefore depends on the panel keeping what it read.
    EXPECT_STREQ(out->GetString("xpos"), "r133");
    EXPECT_STREQ(out->GetString("ypos"), "c-33");
    EXPECT_EQ(out->GetInt("wide"), 133);
    EXPECT_EQ(out->GetInt("tall"), 57);
    out->Destroy();

    // A block without a size leaves the size alone, however often read.
    Read(panel, R"("b" { "xpos" "10" })");
    Read(panel, R"("b" { "xpos" "10" })");
    EXPECT_EQ(RectOf(panel).wide, 212);
    EXPECT_EQ(RectOf(panel).tall, 91);
    // 10 x 1.6 = 16. Only the position changes; the size checked above is still the one from the
    // earlier block.
    EXPECT_EQ(RectOf(panel).x, 16);
}

// ---- pins ----

TEST_F(PanelSettings, PinOffsetsDefaultFromTheGeometryByCorner) {
    // The panel's right edge is 690 + 100 = 790 and its bottom 570 + 20 = 590, each 10 short of
    // the parent. An offset from the left or top is thus 690 or 570, and one from the right or
    // bottom is -10. The unpinned corner lies diagonally opposite the pinned one. Mode 0 leaves
    // the unpinned offsets at 0, and corner 7 leaves both pairs at 0.
    const struct {
        int32_t corner, mode;
        int32_t pinned[2], unpinned[2];
    } cases[] = {
        {0, 3, {690, 570}, {-10, -10}}, {1, 3, {-10, 570}, {690, -10}}, {2, 3, {690, -10}, {-10, 570}},
        {3, 3, {-10, -10}, {690, 570}}, {3, 0, {-10, -10}, {0, 0}},     {7, 3, {0, 0}, {0, 0}},
    };
    tessel::Panel parent(nullptr, "parent");
    parent.SetDimensions(800, 600);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "corner " << c.corner << ", mode " << c.mode);
        auto* panel = new tessel::Panel(&parent, "pinned");
        // Set before the pin settings are read, since absent offsets are worked out from the
        // geometry at that moment.
        panel->SetRect(690, 570, 100, 20);
        KeyValues* block = new KeyValues("block");
        block->SetInt("PinCorner", c.corner);
        block->SetInt("AutoResize", c.mode);
        panel->ReadPinSettings(block);
        block->Destroy();
        int32_t x, y;
        panel->GetPinnedOffset(x, y);
        EXPECT_EQ(x, c.pinned[0]);
        EXPECT_EQ(y, c.pinned[1]);
        panel->GetUnpinnedOffset(x, y);
        EXPECT_EQ(x, c.unpinned[0]);
        EXPECT_EQ(y, c.unpinned[1]);
        // Four bits of the corner are kept, so 7 is returned as 7 although it gets no offsets.
        EXPECT_EQ(panel->GetPinCorner(), c.corner & 15);
        EXPECT_EQ(panel->GetAutoResize(), c.mode);
        // Removes the panel from the shared parent before the next row adds its own.
        delete panel;
    }
}

TEST_F(PanelSettings, GivenPinOffsetsScaleWhenProportionalAndStopAtTheirStorage) {
    ASSERT_TRUE(m_engine.surface.SetScreenSize(1024, 768));
    m_engine.surface.SetProportionalBase(640, 480);
    tessel::Panel panel(nullptr, "pinned");
    panel.SetRect(100, 50, 40, 30);
    panel.SetProportionalMode(true);
    // One offset is given for each corner and the other is left out, so both the scaled and the
    // default path run in one read. The x offset is 10 x 1.6 = 16.
    Read(panel, R"("b" { "PinCorner" "0" "AutoResize" "1" "PinnedCornerOffsetX" "10" "UnpinnedCornerOffsetY" "-100000" })");
    int32_t x, y;
    panel.GetPinnedOffset(x, y);
    EXPECT_EQ(x, 16);   // present: scaled
    EXPECT_EQ(y, 50);   // absent: the current position, unscaled
    panel.GetUnpinnedOffset(x, y);
    // -100000 scales to -160000, which is below the lowest 16-bit value. It stops at that limit
    // instead of wrapping round to some other offset.
    EXPECT_EQ(y, -32768);
}

// A file's mode is any number: the stored byte keeps its low bits without
// the sum overflowing (the sanitizer build reports an overflow).
TEST_F(PanelSettings, AHugeResizeModeKeepsItsLowBits) {
    tessel::Panel panel(nullptr, "pinned");
    // 2147483647 has its low four bits set, which gives 15. The corner is checked too, because a
    // careless sum could spill into it.
    Read(panel, R"("b" { "PinCorner" "1" "AutoResize" "2147483647" })");
    EXPECT_EQ(panel.GetPinCorner(), 1);
    EXPECT_EQ(panel.GetAutoResize(), 15);
}

// ---- flags and the rest of the keys ----

TEST_F(PanelSettings, VisibleAndPaintKeysChangeOnlyWhatTheyName) {
    // Only 0 and 1 change visibility, so 2 keeps either state, but a missing key counts as 1 and
    // shows the panel. The background differs: a missing key or -1 keeps the state, 0 turns it
    // off, and 5 turns it on.
    const struct {
        const char* block;
        bool shownBefore, shownAfter;
        bool backgroundBefore, backgroundAfter;
    } cases[] = {
        {R"("b" { "visible" "2" })", false, false, true, true},
        {R"("b" { "visible" "2" })", true, true, false, false},
        {R"("b" { "visible" "0" })", true, false, true, true},
        {R"("b" { "visible" "1" })", false, true, true, true},
        {R"("b" { })", false, true, false, false},  // "visible" defaults to 1
        {R"("b" { "paintbackground" "0" })", true, true, true, false},
        {R"("b" { "paintbackground" "5" })", true, true, false, true},
        {R"("b" { "paintbackground" "-1" })", true, true, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.block);
        tessel::Panel panel(nullptr, "flags");
        // Both states are set beforehand, because a value that means "leave alone" can be told
        // from one that sets only by its starting state.
        panel.SetShown(c.shownBefore);
        panel.SetBackgroundPainted(c.backgroundBefore);
        Read(panel, c.block);
        EXPECT_EQ(panel.IsShown(), c.shownAfter);
        EXPECT_EQ((panel.GetFlags() & tessel::Panel::PAINT_BACKGROUND) != 0, c.backgroundAfter);
    }
}

TEST_F(PanelSettings, TheOtherKeysApplyAndWriteBackInOrder) {
    tessel::Panel panel(nullptr, "old");
    Read(panel, R"("b" {
        "fieldName" "renamed" "xpos" "12" "ypos" "34" "zpos" "3" "wide" "56" "tall" "78"
        "enabled" "0" "tabPosition" "260" "tooltiptext" "Hint" "paintborder" "0" "PinCorner" "2" "AutoResize" "1"
    })");
    EXPECT_STREQ(panel.GetName(), "renamed");
    EXPECT_EQ(RectOf(panel), (Rect{12, 34, 56, 78}));
    EXPECT_EQ(panel.GetZOrder(), 3);
    EXPECT_FALSE(panel.IsEnabled());
    // 260 - 256 = 4, and the write below gives 4 as well, since the stored value is all that
    // remains.
    EXPECT_EQ(panel.GetTabPosition(), 4);  // kept in 8 bits
    EXPECT_STREQ(panel.GetTooltip()->GetText(), "Hint");
    EXPECT_FALSE(panel.GetFlags() & tessel::Panel::PAINT_BORDER);

    KeyValues* out = new KeyValues("out");
    panel.WriteSettings(out);
    // The exact list fixes the order too: the tooltip text comes before the z position, and
    // paintborder, though read, is not among the written keys.
    EXPECT_EQ(KeyNames(out), (std::vector<std::string>{"ControlName", "fieldName", "xpos", "ypos", "tooltiptext",
                                                       "zpos", "wide", "tall", "AutoResize", "PinCorner", "visible",
                                                       "enabled", "tabPosition"}));
    // The class name, not the panel's own name, which goes under fieldName.
    EXPECT_STREQ(out->GetString("ControlName"), "Panel");
    EXPECT_STREQ(out->GetString("fieldName"), "renamed");
    EXPECT_EQ(out->GetInt("zpos"), 3);
    EXPECT_EQ(out->GetInt("AutoResize"), 1);
    EXPECT_EQ(out->GetInt("PinCorner"), 2);
    EXPECT_EQ(out->GetInt("visible"), 1);
    EXPECT_EQ(out->GetInt("enabled"), 0);
    EXPECT_EQ(out->GetInt("tabPosition"), 4);
    out->Destroy();

    // At z 0, with no tooltip text, neither key is written.
    tessel::Panel plain(nullptr, "");
    out = new KeyValues("out");
    plain.WriteSettings(out);
    EXPECT_EQ(out->FindKey("zpos"), nullptr);
    EXPECT_EQ(out->FindKey("tooltiptext"), nullptr);
    // The fallback "absent" separates a key written with empty text from a key that was not
    // written.
    EXPECT_STREQ(out->GetString("fieldName", "absent"), "");
    out->Destroy();

    EXPECT_STREQ(plain.DescribeSettings(),
                 "string fieldName, int xpos, int ypos, int wide, int tall, bool visible, bool enabled, "
                 "int tabPosition, corner pinCorner, autoresize autoResize, string tooltiptext");
}

TEST_F(PanelSettings, IgnoreSchemeAppliesThePendingSchemeBeforeTheFlags) {
    // The scheme's background colour replaces the panel's own only when the
    // pending scheme is applied.
    tessel::Panel panel(nullptr, "schemed");
    // Serves as a marker: it lasts for as long as no scheme has been applied over it.
    panel.SetBackgroundColor(Color(1, 2, 3, 4));
    Read(panel, R"("b" { "IgnoreScheme" "0" })");
    EXPECT_EQ(panel.GetBackgroundColor(), Color(1, 2, 3, 4));
    // The flag is checked as well as the colour below, since a scheme that has been applied must
    // no longer be pending.
    Read(panel, R"("b" { "IgnoreScheme" "1" })");
    EXPECT_NE(panel.GetBackgroundColor(), Color(1, 2, 3, 4));
    EXPECT_FALSE(panel.GetFlags() & tessel::Panel::NEEDS_SCHEME_UPDATE);
}

TEST_F(PanelSettings, HugeNumbersSaturateInsteadOfOverflowing) {
    tessel::Panel panel(nullptr, "huge");
    // 800 - (-2147483648) is 2147484448, one past what 32 bits hold by 801, and 300 + 2147483647
    // is also too large. Both positions stop at INT32_MAX.
    Read(panel, R"("b" { "xpos" "r-2147483648" "ypos" "c2147483647" })");
    int32_t x, y;
    panel.GetPosition(x, y);
    EXPECT_EQ(x, INT32_MAX);
    EXPECT_EQ(y, INT32_MAX);
    KeyValues* out = new KeyValues("out");
    panel.WriteSettings(out);
    // 800 - INT32_MAX fits; INT32_MAX - 300 fits: the forms survive.
    EXPECT_STREQ(out->GetString("xpos"), "r-2147482847");
    EXPECT_STREQ(out->GetString("ypos"), "c2147483347");
    out->Destroy();
}

// ---- the panel's variables ----

TEST_F(PanelSettings, AVariableNamedInABlockIsReadWithoutCase) {
    tessel::Panel panel(nullptr, "faded");
    // The keys differ in case from the names the variables are published under, and still reach
    // them.
    Read(panel, R"("b" { "ALPHA" "128" "paintbackgroundtype" "2" })");
    KeyValues* query = new KeyValues("alpha");
    // The query's name selects the variable, and the answer is stored in the same KeyValues. The
    // variable is held as a float, while GetOpacity gives it as a whole number.
    ASSERT_TRUE(panel.QueryValues(query));
    EXPECT_FLOAT_EQ(query->GetFloat("alpha"), 128.0f);
    query->Destroy();
    EXPECT_EQ(panel.GetOpacity(), 128);
    EXPECT_EQ(panel.GetPaintBackgroundType(), tessel::Panel::PAINT_CORNERED);
}

TEST_F(PanelSettings, AnEmptyTextureSettingGivesNoTextureAndTheCorneredBoxDrawsNothing) {
    std::vector<uint8_t> rgba(8 * 8 * 4, 255);
    ASSERT_TRUE(m_engine.surface.AddGeneratedTexture("test/corner", 8, 8, rgba));
    tessel::Panel panel(nullptr, "box");
    panel.SetRect(0, 0, 60, 40);
    Read(panel, R"("b" { "PaintBackgroundType" "2" "Texture1" "test/corner" "Texture2" "test/corner"
                        "Texture3" "test/corner" "Texture4" "test/corner" })");
    // Corner indexes start at 0 while the key names start at 1, so Texture1 is index 0 and
    // Texture4 is index 3.
    const int32_t id = panel.GetCornerTexture(0);
    EXPECT_GT(id, 0);
    EXPECT_EQ(panel.GetCornerTexture(3), id);  // the same file, the same id
    // Starts a new drawing log, so what is found afterwards comes from this one paint.
    m_engine.surface.BeginFrame();
    m_engine.panels.PaintTraverse(panel.GetHandle(), true, true);
    EXPECT_FALSE(m_engine.surface.Log().empty());

    // Only Texture2 is named, so the others keep their values, as the query for Texture1 below
    // confirms. One missing corner is enough to stop the whole box.
    Read(panel, R"("b" { "Texture2" "" })");
    EXPECT_EQ(panel.GetCornerTexture(1), -1);
    m_engine.surface.BeginFrame();
    // Marks the panel for painting again, so that an empty log means the box drew nothing and not
    // that no paint was due.
    panel.Repaint();
    m_engine.panels.PaintTraverse(panel.GetHandle(), true, true);
    EXPECT_TRUE(m_engine.surface.Log().empty());

    // A texture's file name answers a query; no texture answers empty text.
    KeyValues* query = new KeyValues("Texture1");
    ASSERT_TRUE(panel.QueryValues(query));
    EXPECT_STREQ(query->GetString("Texture1"), "test/corner");
    query->Destroy();
    query = new KeyValues("texture2");
    ASSERT_TRUE(panel.QueryValues(query));
    EXPECT_STREQ(query->GetString("Texture2", "absent"), "");
    query->Destroy();
}

TEST_F(PanelSettings, DefaultsApplyOnceAtTheFirstSchemeOrSettings) {
    tessel::Panel panel(nullptr, "defaults");
    // Defaults wait for this flag, which is why the corner texture still reads -1 on a panel that
    // has just been made.
    ASSERT_TRUE(panel.GetFlags() & tessel::Panel::NEEDS_DEFAULT_SETTINGS_APPLIED);
    EXPECT_EQ(panel.GetCornerTexture(0), -1);
    panel.ApplyPendingScheme();
    EXPECT_FALSE(panel.GetFlags() & tessel::Panel::NEEDS_DEFAULT_SETTINGS_APPLIED);
    const int32_t corner = panel.GetCornerTexture(0);
    EXPECT_GT(corner, 0);
    char file[64];
    // The id is turned back into a file name, because the number alone would not show which
    // default was loaded.
    ASSERT_TRUE(m_engine.surface.DrawGetTextureFile(corner, file, sizeof file));
    EXPECT_STREQ(file, "tessel/hud/800corner1");
    // Later scheme applications leave the values alone.
    panel.SetOpacity(10);
    // The default opacity is 255, so 10 survives only if this second call skips the defaults.
    panel.ApplyPendingScheme();
    EXPECT_EQ(panel.GetOpacity(), 10);
}

// ---- queries ----

// Answers the query "Secret" itself; everything else as a panel does.
class Answering : public tessel::Panel {
public:
    using Panel::Panel;
    // The name is compared exactly, with case. Returning true ends the climb; other names fall
    // through to the variable lookup in Panel.
    bool QueryValues(KeyValues* query) override {
        if (std::string(query->GetName()) == "Secret") {
            query->SetInt("answer", 42);
            return true;
        }
        return Panel::QueryValues(query);
    }
};

TEST_F(PanelSettings, QueriesAnswerFromVariablesAndClimbToTheRoot) {
    Answering root(nullptr, "root");
    auto* middle = new tessel::Panel(&root, "middle");
    auto* leaf = new tessel::Panel(middle, "leaf");
    // Gives the leaf its default values first; the alpha of 255 expected below comes from them.
    leaf->ApplyPendingScheme();
    const struct {
        const char* name;
        bool answered;
    } cases[] = {{"alpha", true}, {"Secret", true}, {"NoSuchVariable", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        KeyValues* query = new KeyValues(c.name);
        // "alpha" is answered by the leaf itself, "Secret" climbs leaf, middle, root, and the last
        // name finds no answer on the whole way and returns false.
        EXPECT_EQ(leaf->AnswerRequest(query), c.answered);
        if (std::string(c.name) == "alpha") {
            EXPECT_FLOAT_EQ(query->GetFloat("alpha"), 255.0f);
        }
        if (std::string(c.name) == "Secret") {
            EXPECT_EQ(query->GetInt("answer"), 42);
        }
        query->Destroy();
    }
    // Assigning never asks the parent.
    KeyValues* assign = new KeyValues("Secret");
    // The root would answer a query of this name, so false shows that an assignment stops at the
    // leaf.
    EXPECT_FALSE(leaf->AssignValues(assign));
    assign->SetString("alpha", "17");
    // The message's name picks the variable and a key of that name supplies the value. Both are
    // matched without case, so "Alpha" finds the value stored under "alpha".
    assign->SetName("Alpha");
    EXPECT_TRUE(leaf->AssignValues(assign));
    EXPECT_EQ(leaf->GetOpacity(), 17);
    assign->Destroy();
}

// ---- every converter ----

// Publishes one member of every converter type.
class Published : public tessel::Panel {
public:
    Published() : Panel(nullptr, "published") {}
    // The map is built once for the class, on the first call, and its entries hold members rather
    // than addresses, so it serves whichever Published asks.
    tessel::AnimationVarMap* GetAnimationMap() override {
        static tessel::AnimationVarMap* map = [] {
            tessel::AnimationVarMap* m = tessel::GetOrCreateAnimationMap("tessel::SettingsTestPublished");
            tessel::LinkAnimationMap(m, tessel::GetOrCreateAnimationMap("Panel"), &ClassName);
            // The fourth argument names the type, by which the converter is looked up, and the
            // last is the default as text, which that same converter parses.
            tessel::AddAnimationVar<&Published::floatValue>(m, "FloatValue", "floatValue", "float", "1.5");
            tessel::AddAnimationVar<&Published::intValue>(m, "IntValue", "intValue", "int", "-7");
            tessel::AddAnimationVar<&Published::colour>(m, "Colour", "colour", "Color", "White");
            tessel::AddAnimationVar<&Published::flag>(m, "Flag", "flag", "bool", "TRUE");
            tessel::AddAnimationVar<&Published::text>(m, "Text", "text", "string", "starting text");
            tessel::AddAnimationVar<&Published::font>(m, "Font", "font", "HFont", "Big");
            tessel::AddAnimationVar<&Published::scaledFloat>(m, "ScaledFloat", "scaledFloat", "proportional_float",
                                                             "10.9");
            tessel::AddAnimationVar<&Published::scaledInt>(m, "ScaledInt", "scaledInt", "proportional_int", "20");
            tessel::AddAnimationVar<&Published::texture>(m, "Texture", "texture", "textureid", "");
            return m;
        }();
        return map;
    }
    static const char* ClassName() { return "SettingsTestPublished"; }

    float floatValue = 0.0f;
    int32_t intValue = 0;
    Color colour{0, 0, 0, 0};
    bool flag = false;
    // Small on purpose: the default text has 13 characters, and only 7 fit before the terminator.
    char text[8] = {};
    // Declared straight after the text buffer, so a write past its end would change these letters.
    char guard[8] = {'g', 'g', 'g', 'g', 'g', 'g', 'g', '\0'};  // must survive long texts
    HFont font = 0;
    float scaledFloat = 0.0f;
    int32_t scaledInt = 0;
    // Starts at a value that no conversion here produces, so the -1 expected later must come from
    // the empty default text.
    int32_t texture = 5;
};

class Converters : public PanelSettings {
protected:
    void SetUp() override {
        PanelSettings::SetUp();
        // Every proportional number grows by 1.5; the scheme has a font.
        ASSERT_TRUE(m_engine.surface.SetScreenSize(960, 720));
        m_engine.surface.SetProportionalBase(640, 480);
        // Supplies the colour and font names that the tests assign. "White" and "Big" also back
        // the defaults of Published, so removing either breaks the default test.
        const tessel::SchemeHandle scheme = m_engine.schemes.LoadSchemeFromText("ConverterTest", R"("Scheme" {
            "Colors" { "Amber" "255 191 0 255" "White" "255 255 255 255" }
            "Fonts" { "Big" { "1" { "name" "Default" "tall" "20" } } }
        })");
        ASSERT_NE(scheme, 0);
        panel.SetSchemeHandle(scheme);
        m_scheme = m_engine.schemes.GetIScheme(scheme);
    }
    // The variable's value as a query answers it, as text.
    std::string Query(const char* name) {
        // An answer without a value comes back as "absent", which can't be confused with the empty
        // text that a missing texture gives.
        KeyValues* query = new KeyValues(name);
        EXPECT_TRUE(panel.QueryValues(query)) << name;
        std::string text = query->GetString(name, "absent");
        query->Destroy();
        return text;
    }
    bool Assign(const char* name, const char* text) {
        // One name serves as both the message's name and its key, which is the form AssignValues
        // expects. The result tells whether the variable was found.
        KeyValues* values = new KeyValues(name, name, text);
        const bool done = panel.AssignValues(values);
        values->Destroy();
        return done;
    }

    Published panel;
    tessel::IScheme* m_scheme = nullptr;
};

TEST_F(Converters, DefaultTextsConvertIntoEveryMember) {
    // Called directly, so this tests the conversion of default texts alone, without waiting for a
    // scheme to be applied.
    panel.ApplyAnimationVarDefaults(panel.GetAnimationMap());
    EXPECT_FLOAT_EQ(panel.floatValue, 1.5f);
    EXPECT_EQ(panel.intValue, -7);
    EXPECT_EQ(panel.colour, Color(255, 255, 255, 255));
    EXPECT_TRUE(panel.flag);
    EXPECT_STREQ(panel.text, "startin");  // cut to the buffer
    EXPECT_STREQ(panel.guard, "ggggggg");
    // The panel is not proportional at this point, so the plain variant of the font is the one to
    // compare with.
    EXPECT_EQ(panel.font, m_scheme->GetFont("Big", false));
    EXPECT_NE(panel.font, 0u);
    EXPECT_FLOAT_EQ(panel.scaledFloat, 15.0f);  // 10.9 truncates to 10 first
    EXPECT_EQ(panel.scaledInt, 30);
    EXPECT_EQ(panel.texture, -1);
    // The base map's defaults come too.
    EXPECT_EQ(panel.GetOpacity(), 255);
}

TEST_F(Converters, ValuesAssignedByNameAnswerQueriesInTheirForm) {
    std::vector<uint8_t> rgba(4 * 4 * 4, 255);
    ASSERT_TRUE(m_engine.surface.AddGeneratedTexture("test/tile", 4, 4, rgba));
    // An assigned value goes through the converter into the member and back out, so the answer may
    // differ from the text given. 33.7 is cut to 33, scaled to 49.5 and cut to 49, then 49 / 1.5
    // gives 32. 100 scales to exactly 150 and comes back whole. The large integer stops at the
    // 32-bit limit. "true" counts as 0 here, though the default text "TRUE" sets the flag.
    const struct {
        const char* name;
        const char* assigned;
        const char* answered;
    } cases[] = {
        {"FloatValue", "2.25", "2.250000"},
        {"IntValue", "99999999999", "2147483647"},
        {"Flag", "3", "1"},
        {"Flag", "true", "0"},  // not a number in a value
        {"Text", "abcdefghijkl", "abcdefg"},
        {"ScaledInt", "100", "100"},
        {"ScaledFloat", "33.7", "32.000000"},  // 33 scales to 49, which normalises to 32
        {"Texture", "test/tile", "test/tile"},
        {"Texture", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << " = " << c.assigned);
        ASSERT_TRUE(Assign(c.name, c.assigned));
        EXPECT_EQ(Query(c.name), c.answered);
    }
    EXPECT_STREQ(panel.guard, "ggggggg");
    // Scaled in the member, normalised in the answer.
    ASSERT_TRUE(Assign("ScaledInt", "100"));
    // Read from the member directly, because the answer of 100 alone would look the same if
    // nothing had been scaled.
    EXPECT_EQ(panel.scaledInt, 150);
    ASSERT_TRUE(Assign("ScaledFloat", "33.7"));
    EXPECT_FLOAT_EQ(panel.scaledFloat, 49.0f);
}

TEST_F(Converters, ColoursAndFontsComeFromTheScheme) {
    ASSERT_TRUE(Assign("Colour", "Amber"));
    EXPECT_EQ(panel.colour, Color(255, 191, 0, 255));
    // An unknown name overwrites the amber set just before with zeros; it does not keep the old
    // colour.
    ASSERT_TRUE(Assign("Colour", "NoSuchColour"));
    EXPECT_EQ(panel.colour, Color(0, 0, 0, 0));
    // A colour value, not a name, is taken as it is.
    KeyValues* values = new KeyValues("Colour");
    values->SetColor("Colour", Color(1, 2, 3, 4));
    ASSERT_TRUE(panel.AssignValues(values));
    values->Destroy();
    EXPECT_EQ(panel.colour, Color(1, 2, 3, 4));

    ASSERT_TRUE(Assign("Font", "Big"));
    EXPECT_EQ(panel.font, m_scheme->GetFont("Big", false));
    EXPECT_EQ(Query("Font"), m_scheme->GetFontName(panel.font));
    // The mode selects which variant of the font the same name resolves to, and it is consulted
    // when the value is assigned, so the font is assigned again.
    panel.SetProportionalMode(true);
    ASSERT_TRUE(Assign("Font", "Big"));
    EXPECT_EQ(panel.font, m_scheme->GetFont("Big", true));
    ASSERT_TRUE(Assign("Font", "NoSuchFont"));
    EXPECT_EQ(panel.font, 0u);
}

// ---- the registry and the dictionary ----

TEST_F(PanelSettings, ASecondConverterForATypeIsRefusedWithAMessage) {
    tessel::Panel panel;  // the defaults are registered by then
    tessel::IPanelAnimationPropertyConverter* first = tessel::FindPropertyConverter("int");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(tessel::FindPropertyConverter("INT"), first);
    // A local object of another type: had it replaced the first, the registry would be left with a
    // pointer to it after the test.
    tessel::CFloatProperty other;
    qmtest::SpewCapture spew;
    tessel::RegisterPropertyConverter("int", &other);
    EXPECT_EQ(spew.AllText(), "Already have converter for type int, ignoring...\n");
    EXPECT_EQ(tessel::FindPropertyConverter("int"), first);
    EXPECT_EQ(tessel::FindPropertyConverter("no such type"), nullptr);
}

TEST_F(PanelSettings, AnimationMapsPrintByClassAndAnUnknownClassMakesNoMap) {
    tessel::Panel panel;
    qmtest::SpewCapture spew;
    // Counted after the panel is built, since building it may create maps. An equal count
    // afterwards shows that looking up an unknown name adds no entry.
    const int32_t maps = tessel::AnimationMapCount();
    tessel::PrintAnimationMaps("NoSuchPanelClass");
    EXPECT_EQ(spew.AllText(), "No such Panel Animation class NoSuchPanelClass\n");
    EXPECT_EQ(tessel::AnimationMapCount(), maps);

    spew.Clear();
    // The name is given with its namespace and in capitals, and still finds the map that prints as
    // plain "Panel".
    tessel::PrintAnimationMaps("tessel::PANEL");
    // A line for each variable gives its type and then its published name, in the order they were
    // added.
    EXPECT_EQ(spew.AllText(),
              "Panel\n  float alpha\n  int PaintBackgroundType\n  textureid Texture1\n  textureid Texture2\n"
              "  textureid Texture3\n  textureid Texture4\n");
    EXPECT_EQ(tessel::GetOrCreateAnimationMap("tessel::panel"), panel.GetAnimationMap());
}

TEST_F(PanelSettings, AllAnimationMapsPrintInTheOrderMadeWithoutTheirBases) {
    tessel::Panel panel;
    // Made just before printing, so it is the last in the dictionary. It has no variables of its
    // own, so its whole output is the one line with its name.
    tessel::AnimationVarMap* newest = tessel::GetOrCreateAnimationMap("PrintOrderTestNewest");
    tessel::LinkAnimationMap(newest, panel.GetAnimationMap(), [] { return "PrintOrderTestNewest"; });
    qmtest::SpewCapture spew;
    // A null name asks for the full dictionary instead of one class.
    tessel::PrintAnimationMaps(nullptr);
    const std::string text = spew.AllText();
    const size_t panelAt = text.find("Panel\n  float alpha\n");
    ASSERT_NE(panelAt, std::string::npos);
    // The newest map comes last, and its base map is not printed again.
    const std::string tail = "PrintOrderTestNewest\n";
    // Guards the subtraction below, which would wrap round for a shorter text.
    ASSERT_GE(text.size(), tail.size());
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
    // The search restarts one character past the first match, so a second copy printed as a base
    // of the newest map would be found.
    EXPECT_EQ(text.find("Panel\n  float alpha\n", panelAt + 1), std::string::npos);
}

}  // namespace
