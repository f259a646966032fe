// The in-world screens' editable panel: layout trees building and placing
// controls in the engine's panel tree, and the image controls' labels.
#include <gtest/gtest.h>

#include <cstdint>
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
    // The existing child is reused, and keys it lacks keep their values.
    ASSERT_EQ(panel.GetChildCount(), 3);
    EXPECT_EQ(panel.LookupChild("Header"), existing);
    EXPECT_EQ(BoundsOf(existing), (Bounds{1, 2, 180, 4}));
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

TEST_F(EditablePanelLayout, UnknownControlTypesAreReportedAndSkipped) {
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
    EXPECT_NE(text.find("screens/hive.res: unknown control type \"RadialGauge\" for \"Gauge\""),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("unknown control type \"\" for \"Blank\""), std::string::npos) << text;
}

TEST_F(EditablePanelLayout, NullLayoutChangesNothing) {
    tessel::EditablePanel panel(nullptr, "screen");
    panel.SetPanelBounds(1, 2, 3, 4);
    panel.LoadLayoutSettings("missing.res", nullptr, nullptr);
    EXPECT_EQ(BoundsOf(&panel), (Bounds{1, 2, 3, 4}));
    EXPECT_EQ(panel.GetChildCount(), 0);
}

TEST_F(EditablePanelLayout, BitmapControlsKeepTheirTextAndTakeTheLayoutsLabel) {
    tessel::Panel parent(nullptr, "parent");
    auto* button = new tessel::BitmapButton(&parent, "BitmapButton", "");
    auto* image = new tessel::BitmapPanel(&parent, "BitmapPanel");
    EXPECT_STREQ(button->GetText(), "");
    EXPECT_STREQ(image->GetText(), "");
    EXPECT_EQ(parent.LookupChild("bitmapbutton"), button);
    EXPECT_EQ(parent.LookupChild("BitmapPanel"), image);

    KeyValues* labelled = ParseLayout(R"("b" { "labelText" "Fire!" "wide" "64" })");
    KeyValues* plain = ParseLayout(R"("b" { "tall" "16" })");
    tessel::EditablePanel::ApplyLayoutEntry(button, labelled);
    tessel::EditablePanel::ApplyLayoutEntry(image, labelled);
    EXPECT_STREQ(button->GetText(), "Fire!");
    EXPECT_STREQ(image->GetText(), "Fire!");
    EXPECT_EQ(button->GetWidth(), 64);
    // A section without a label keeps the text.
    tessel::EditablePanel::ApplyLayoutEntry(button, plain);
    EXPECT_STREQ(button->GetText(), "Fire!");
    EXPECT_EQ(button->GetHeight(), 16);
    labelled->Destroy();
    plain->Destroy();
}

}  // namespace
