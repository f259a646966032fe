// The panel tree the in-world screens use: ownership of children, lookups by
// name, and layout trees building and placing controls.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "lattice/keyvalues.h"
#include "support/testsupport.h"
#include "tessel/panel.h"

namespace {

// Counts its own destruction, so ownership shows.
class CountedPanel : public tessel::Panel {
public:
    CountedPanel(tessel::Panel* parent, const char* name, int* deaths)
        : Panel(parent, name), m_pDeaths(deaths) {}
    ~CountedPanel() override { ++*m_pDeaths; }

private:
    int* m_pDeaths;
};

KeyValues* ParseLayout(const char* text) {
    auto* tree = new KeyValues("layout");
    EXPECT_TRUE(tree->LoadFromText("layout.res", text));
    return tree;
}

struct Bounds {
    int32_t x, y, wide, tall;
    bool operator==(const Bounds&) const = default;
};

Bounds BoundsOf(const tessel::Panel* panel) {
    Bounds b{};
    panel->GetPanelBounds(b.x, b.y, b.wide, b.tall);
    return b;
}

TEST(Panel, ParentOwnsChildrenAndFindsThemByNameIgnoringCase) {
    int deaths = 0;
    auto* root = new tessel::Panel(nullptr, "root");
    auto* a = new CountedPanel(root, "Ammo", &deaths);
    auto* b = new CountedPanel(root, "Timer", &deaths);
    auto* grandchild = new CountedPanel(b, "Digits", &deaths);
    ASSERT_EQ(root->GetChildCount(), 2);
    EXPECT_EQ(root->GetChild(0), a);
    EXPECT_EQ(root->GetChild(1), b);
    EXPECT_EQ(root->GetChild(2), nullptr);
    EXPECT_EQ(root->GetChild(-1), nullptr);
    EXPECT_EQ(root->FindChildByName("aMMO"), a);
    EXPECT_EQ(root->FindChildByName("timer"), b);
    // Direct children only.
    EXPECT_EQ(root->FindChildByName("Digits"), nullptr);
    EXPECT_EQ(b->FindChildByName("DIGITS"), grandchild);
    EXPECT_EQ(root->FindChildByName(nullptr), nullptr);
    EXPECT_EQ(grandchild->GetParent(), b);

    // A deleted child leaves its parent's list.
    delete a;
    EXPECT_EQ(deaths, 1);
    EXPECT_EQ(root->GetChildCount(), 1);
    EXPECT_EQ(root->FindChildByName("Ammo"), nullptr);

    // The parent deletes the rest of the tree with itself.
    delete root;
    EXPECT_EQ(deaths, 3);
}

TEST(Panel, ReparentingMovesTheChildAndRefusesLoops) {
    tessel::Panel first(nullptr, "first");
    tessel::Panel second(nullptr, "second");
    auto* child = new tessel::Panel(&first, "child");
    child->SetParent(&second);
    EXPECT_EQ(first.GetChildCount(), 0);
    EXPECT_EQ(second.GetChildCount(), 1);
    EXPECT_EQ(child->GetParent(), &second);

    // A panel cannot become its own ancestor: the tree would own itself.
    second.SetParent(child);
    EXPECT_EQ(second.GetParent(), nullptr);
    child->SetParent(child);
    EXPECT_EQ(child->GetParent(), &second);

    // Detached, the child is its own again.
    child->SetParent(nullptr);
    EXPECT_EQ(second.GetChildCount(), 0);
    delete child;
}

TEST(Panel, HandlesAreUniqueAndNonZero) {
    tessel::Panel a(nullptr, "a");
    tessel::Panel b(nullptr, "b");
    EXPECT_NE(a.GetHandle(), 0u);
    EXPECT_NE(b.GetHandle(), 0u);
    EXPECT_NE(a.GetHandle(), b.GetHandle());
}

// A layout tree names the panel itself, an existing child, and new controls.
TEST(EditablePanelLayout, AppliesBoundsToItselfAndChildrenAndMakesMissingControls) {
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
    EXPECT_EQ(panel.FindChildByName("Header"), existing);
    EXPECT_EQ(BoundsOf(existing), (Bounds{1, 2, 180, 4}));
    EXPECT_EQ(existing->GetZOrder(), 3);

    tessel::Panel* body = panel.FindChildByName("Body");
    ASSERT_NE(body, nullptr);
    EXPECT_STREQ(body->GetPanelClassName(), "EditablePanel");
    EXPECT_STREQ(body->GetName(), "Body");
    EXPECT_EQ(body->GetParent(), &panel);
    EXPECT_EQ(BoundsOf(body), (Bounds{10, 20, 30, 40}));

    // Without "fieldName" the section's name names the control.
    tessel::Panel* unnamed = panel.FindChildByName("NoField");
    ASSERT_NE(unnamed, nullptr);
    EXPECT_STREQ(unnamed->GetPanelClassName(), "Panel");
    EXPECT_EQ(BoundsOf(unnamed), (Bounds{0, 0, 0, 7}));

    // Applying the same layout again places the same controls, adds none.
    panel.LoadLayoutSettings("layout.res", nullptr, layout);
    EXPECT_EQ(panel.GetChildCount(), 3);
    layout->Destroy();
}

TEST(EditablePanelLayout, UnknownControlTypesAreReportedAndSkipped) {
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

TEST(EditablePanelLayout, NullLayoutChangesNothing) {
    tessel::EditablePanel panel(nullptr, "screen");
    panel.SetPanelBounds(1, 2, 3, 4);
    panel.LoadLayoutSettings("missing.res", nullptr, nullptr);
    EXPECT_EQ(BoundsOf(&panel), (Bounds{1, 2, 3, 4}));
    EXPECT_EQ(panel.GetChildCount(), 0);
}

TEST(BitmapControls, KeepTheirTextAndTakeTheLayoutsLabel) {
    tessel::Panel parent(nullptr, "parent");
    auto* button = new tessel::BitmapButton(&parent, "BitmapButton", "");
    auto* image = new tessel::BitmapPanel(&parent, "BitmapPanel");
    EXPECT_STREQ(button->GetText(), "");
    EXPECT_STREQ(image->GetText(), "");
    EXPECT_EQ(parent.FindChildByName("bitmapbutton"), button);
    EXPECT_EQ(parent.FindChildByName("BitmapPanel"), image);

    KeyValues* labelled = ParseLayout(R"("b" { "labelText" "Fire!" "wide" "64" })");
    KeyValues* plain = ParseLayout(R"("b" { "tall" "16" })");
    button->ApplySettings(labelled);
    image->ApplySettings(labelled);
    EXPECT_STREQ(button->GetText(), "Fire!");
    EXPECT_STREQ(image->GetText(), "Fire!");
    EXPECT_EQ(button->GetWide(), 64);
    // A section without a label keeps the text.
    button->ApplySettings(plain);
    EXPECT_STREQ(button->GetText(), "Fire!");
    EXPECT_EQ(button->GetTall(), 16);
    labelled->Destroy();
    plain->Destroy();
}

}  // namespace
