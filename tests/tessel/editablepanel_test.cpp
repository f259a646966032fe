// The in-world screens' editable panel: layout trees building and placing
// controls in the engine's panel tree, and the image controls' labels.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "host/fakeengine.h"
#include "lattice/keyvalues.h"
#include "support/guiruntime.h"
#include "support/testsupport.h"
#include "tessel/editablepanel.h"

namespace {

KeyValues* ParseLayout(const char* text) {
    auto* tree = new KeyValues("layout");
    EXPECT_TRUE(tree->LoadFromText("layout.res", text));
    return tree;
}

struct Bounds {
    int32_t x, y, wide, tall;
    bool operator==(const Bounds&) const = default;
};

Bounds BoundsOf(tessel::Panel* panel) {
    Bounds b{};
    panel->GetRect(b.x, b.y, b.wide, b.tall);
    return b;
}

class EditablePanelLayout : public ::testing::Test {
protected:
    host::FakeEngine m_engine;
    qmtest::GuiRuntime m_gui{m_engine};
};

// A layout tree names the panel itself, an existing child, and new controls.
TEST_F(EditablePanelLayout, AppliesBoundsToItselfAndChildrenAndMakesMissingControls) {
    tessel::EditablePanel panel(nullptr, "screen");
    auto* existing = new tessel::Panel(&panel, "Header");
    existing->SetPanelBounds(1, 2, 3, 4);
    KeyValues* layout = ParseLayout(R"(
        "layout"
        {
            "screen"  { "fieldName" "screen" "xpos" "5" "ypos" "6" "wide" "200" "tall" "100" }
            "Header"  { "ControlName" "Panel" "fieldName" "header" "wide" "180" "zpos" "3" }
            "Body"    { "ControlName" "EditablePanel" "fieldName" "Body" "xpos" "10" "ypos" "20" "wide" "30" "tall" "40" }
            "NoField" { "ControlName" "panel" "tall" "7" }
            "title"   "plain keys at the root are not controls"
        }
    )");
    panel.LoadLayoutSettings("layout.res", nullptr, layout);

    EXPECT_EQ(BoundsOf(&panel), (Bounds{5, 6, 200, 100}));
    // The existing child is reused, and keys it lacks keep their values;
    // the panel's own resize first put it back at its pinned offset (0, 0).
    ASSERT_EQ(panel.GetChildCount(), 3);
    EXPECT_EQ(panel.LookupChild("Header"), existing);
    EXPECT_EQ(BoundsOf(existing), (Bounds{0, 0, 180, 4}));
    EXPECT_EQ(existing->GetZOrder(), 3);

    tessel::Panel* body = panel.LookupChild("Body");
    ASSERT_NE(body, nullptr);
    EXPECT_STREQ(body->GetClassName(), "EditablePanel");
    EXPECT_STREQ(body->GetName(), "Body");
    EXPECT_EQ(body->GetParent(), &panel);
    EXPECT_EQ(BoundsOf(body), (Bounds{10, 20, 30, 40}));

    // Without "fieldName" the section's name names the control.
    tessel::Panel* unnamed = panel.LookupChild("NoField");
    ASSERT_NE(unnamed, nullptr);
    EXPECT_STREQ(unnamed->GetClassName(), "Panel");
    // A new panel is 64 x 24 until the layout says otherwise.
    EXPECT_EQ(BoundsOf(unnamed), (Bounds{0, 0, 64, 7}));

    // Applying the same layout again places the same controls, adds none.
    panel.LoadLayoutSettings("layout.res", nullptr, layout);
    EXPECT_EQ(panel.GetChildCount(), 3);
    layout->Destroy();
}

// A class no one makes, or no class at all, skips its section quietly.
TEST_F(EditablePanelLayout, UnknownControlClassesAreSkippedWithoutAMessage) {
    qmtest::SpewCapture spew;
    tessel::EditablePanel panel(nullptr, "screen");
    KeyValues* layout = ParseLayout(R"(
        "layout"
        {
            "Gauge" { "ControlName" "RadialGauge" "wide" "10" }
            "Blank" { "wide" "10" }
            "Frame" { "ControlName" "Panel" "wide" "12" }
        }
    )");
    panel.LoadLayoutSettings("screens/hive.res", nullptr, layout);
    layout->Destroy();
    ASSERT_EQ(panel.GetChildCount(), 1);
    EXPECT_STREQ(panel.GetChild(0)->GetName(), "Frame");
    const std::string text = spew.AllText();
    EXPECT_EQ(text.find("Gauge"), std::string::npos) << text;
    EXPECT_EQ(text.find("Blank"), std::string::npos) << text;
}

TEST_F(EditablePanelLayout, MissingLayoutFileChangesNothing) {
    tessel::EditablePanel panel(nullptr, "screen");
    panel.SetPanelBounds(1, 2, 3, 4);
    panel.LoadLayoutSettings("missing.res", nullptr, nullptr);
    EXPECT_EQ(BoundsOf(&panel), (Bounds{1, 2, 3, 4}));
    EXPECT_EQ(panel.GetChildCount(), 0);
}

}  // namespace

namespace {

// A child that counts the messages an editable panel sends it and answers
// the state and text queries when told to.
class Recorder : public tessel::Panel {
public:
    Recorder(tessel::Panel* parent, const char* name) : Panel(parent, name) {
        static bool registered = false;
        if (registered) return;
        registered = true;
        tessel::MessageMap* map = GetMessageMap();
        tessel::LinkMessageMap(map, Panel::GetMessageMap(), &ClassName);
        tessel::AddMessageBinding<&Recorder::OnSetText>(map, "SetText");
        tessel::AddMessageBinding<&Recorder::OnDialogVariables>(map, "DialogVariables");
    }
    tessel::MessageMap* GetMessageMap() override {
        static tessel::MessageMap* map = tessel::GetOrCreateMessageMap("TestRecorder");
        return map;
    }
    bool QueryValues(KeyValues* query) override {
        if (m_bAnswer && std::string(query->GetName()) == "GetState") {
            query->SetInt("state", 7);
            return true;
        }
        if (m_bAnswer && std::string(query->GetName()) == "GetText") {
            query->SetString("text", m_Text.c_str());
            return true;
        }
        return false;
    }
    void OnSetText() { ++m_nSetTexts; }
    void OnDialogVariables() { ++m_nDialogPushes; }
    static const char* ClassName() { return "TestRecorder"; }

    bool m_bAnswer = false;
    std::string m_Text;
    int32_t m_nSetTexts = 0;
    int32_t m_nDialogPushes = 0;
};

// Each child is placed from its pins for the panel's new size; a child
// pinned at corner 0 without resizing goes back to its pinned offset.
TEST_F(EditablePanelLayout, ResizingReplacesChildrenByTheirPins) {
    tessel::EditablePanel panel(nullptr, "dialog");
    panel.SetPanelBounds(0, 0, 100, 100);
    auto* corner = new tessel::Panel(&panel, "Corner");
    corner->SetPanelBounds(0, 0, 40, 30);
    corner->SetAutoResize(3, 0, -10, -20, 0, 0);
    auto* grow = new tessel::Panel(&panel, "Grow");
    grow->SetAutoResize(0, 3, 5, 5, -5, -5);
    auto* home = new tessel::Panel(&panel, "Home");
    home->SetPanelBounds(50, 60, 10, 10);
    home->SetAutoResize(0, 0, 7, 8, 0, 0);

    panel.SetDimensions(300, 200);
    panel.NotifySizeChanged(300, 200);
    EXPECT_EQ(BoundsOf(corner), (Bounds{250, 150, 40, 30}));
    EXPECT_EQ(BoundsOf(grow), (Bounds{5, 5, 290, 190}));
    EXPECT_EQ(BoundsOf(home), (Bounds{7, 8, 10, 10}));

    // Shrinking past the offsets leaves a zero size, never a negative one.
    panel.NotifySizeChanged(4, 4);
    EXPECT_EQ(BoundsOf(grow), (Bounds{5, 5, 0, 0}));
}

// Offsets and sizes from a layout file can be anything: edges beyond the
// integer range are brought back into it rather than wrapping.
TEST_F(EditablePanelLayout, HugeOffsetsAndSizesStayInRange) {
    tessel::EditablePanel panel(nullptr, "dialog");
    panel.SetPanelBounds(0, 0, 100, 100);
    auto* far = new tessel::Panel(&panel, "Far");
    far->SetPanelBounds(INT32_MAX - 10, INT32_MAX - 10, INT32_MAX, INT32_MAX);
    far->SetAutoResize(0, 0, 100, 100, 0, 0);
    auto* pinned = new tessel::Panel(&panel, "Pinned");
    pinned->SetAutoResize(3, 3, 100, 100, -100, -100);

    // The sums overflow 32 bits (the sanitiser build stops on that); what
    // is placed keeps a size of 0 or more.
    panel.NotifySizeChanged(INT32_MAX, INT32_MAX);
    for (tessel::Panel* child : {far, pinned}) {
        int32_t w = -1, t = -1;
        child->GetDimensions(w, t);
        EXPECT_GE(w, 0) << child->GetName();
        EXPECT_GE(t, 0) << child->GetName();
    }
}

TEST_F(EditablePanelLayout, ChildrenByName) {
    tessel::EditablePanel panel(nullptr, "dialog");
    auto* child = new Recorder(&panel, "Field");
    auto* nested = new tessel::Panel(&panel, "Nested");
    auto* grandchild = new Recorder(nested, "Deep");

    // A "#" token the localisation does not know sends nothing; plain text
    // and known tokens are posted.
    m_engine.localize.AddString("Known", u"Known text", "");
    panel.SetChildText("Field", "#NoSuchToken");
    panel.SetChildText("Missing", "plain");
    m_engine.toolkit.DeliverDuePosts();
    EXPECT_EQ(child->m_nSetTexts, 0);
    panel.SetChildText("field", "plain");
    panel.SetChildText("Field", "#Known");
    m_engine.toolkit.DeliverDuePosts();
    EXPECT_EQ(child->m_nSetTexts, 2);

    // Without an answer the getters give the default.
    EXPECT_EQ(panel.GetChildState("Field", 3), 3);
    EXPECT_EQ(panel.GetChildState("Missing", 4), 4);
    EXPECT_STREQ(panel.GetChildTextShared("Field", "none"), "none");
    child->m_bAnswer = true;
    child->m_Text.assign(600, 'x');
    EXPECT_EQ(panel.GetChildState("Field", 3), 7);
    EXPECT_EQ(std::string(panel.GetChildTextShared("Field", "")), std::string(510, 'x'));
    char small[4];
    panel.GetChildText("Field", small, sizeof small, "");
    EXPECT_STREQ(small, "xxx");
    EXPECT_EQ(panel.GetChildState("Deep", 1), 1) << "grandchildren are not reached by name";

    panel.SetChildShown("Field", false);
    EXPECT_FALSE(child->IsShown());
    panel.SetChildEnabled("Field", false);
    EXPECT_FALSE(child->IsEnabled());

    // Dialog variables reach the direct children only.
    EXPECT_EQ(panel.DialogVariables(), nullptr);
    panel.SetDialogVar("player", "Ann");
    panel.SetDialogVar("score", 12);
    EXPECT_EQ(child->m_nDialogPushes, 2);
    EXPECT_EQ(grandchild->m_nDialogPushes, 0);
    ASSERT_NE(panel.DialogVariables(), nullptr);
    EXPECT_STREQ(panel.DialogVariables()->GetString("player"), "Ann");
    EXPECT_EQ(panel.DialogVariables()->GetInt("score"), 12);
}

// The build factories make the layout's controls; a class none makes gives
// none.
TEST_F(EditablePanelLayout, ChildrenByClassComeFromTheFactories) {
    tessel::EditablePanel panel(nullptr, "dialog");
    std::unique_ptr<tessel::Panel> made(panel.CreateChildByClass("editablepanel"));
    ASSERT_NE(made, nullptr);
    EXPECT_STREQ(made->GetClassName(), "EditablePanel");
    EXPECT_EQ(panel.CreateChildByClass("NoSuchControl"), nullptr);
    EXPECT_EQ(panel.CreateChildByClass(nullptr), nullptr);
}

}  // namespace
