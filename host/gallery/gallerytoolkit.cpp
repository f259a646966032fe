#include "host/gallery/gallerytoolkit.h"

#include <cstdint>
#include <cstdio>
#include <string>

#include "host/fakeengine.h"
#include "host/schemeedges.h"
#include "lattice/keyvalues.h"
#include "tessel/combobox.h"
#include "tessel/label.h"
#include "tessel/menu.h"
#include "tessel/menubutton.h"
#include "tessel/menuitem.h"
#include "tessel/panel.h"
#include "tessel/panellistpanel.h"
#include "tessel/scrollbar.h"
#include "tessel/textentry.h"
#include "tessel/tooltip.h"
#include "tessel/treeview.h"

namespace host::gallerytoolkit {

namespace {

// The stock scheme gives arrows, nobs, highlighted rows and the tooltip
// their colours; the scene sets only its page.
const std::string kToolkitScheme = SchemeText({R"("Scheme"
{
    "BaseSettings"
    {
        // The page behind the controls.
        "Panel.FgColor"     "150 170 210 255"
        "Panel.BgColor"     "24 26 32 255"
    }
}
)"});

void ToolkitCaption(tessel::Panel* root, int32_t x, int32_t y, const char* text) {
    auto* label = new tessel::Label(root, "caption", text);
    label->SetRect(x, y, 300, 20);
}

int32_t AddNode(tessel::TreeView* tree, const char* text, int32_t parent, int32_t expand = 0) {
    KeyValues* data = new KeyValues("node", "Text", text);
    data->SetInt("Expand", expand);
    const int32_t index = tree->AddItem(data, parent);
    data->Destroy();
    return index;
}

// A colony's chambers, two branches open, one closed branch and one that
// would generate its children on opening; a chamber selected.
tessel::TreeView* BuildColonyTree(tessel::Panel* root) {
    auto* tree = new tessel::TreeView(root, "colony");
    tree->SetRect(20, 500, 360, 250);
    const int32_t colony = AddNode(tree, "Colony", -1);
    AddNode(tree, "Queen chamber", colony);
    const int32_t nurseries = AddNode(tree, "Nurseries", colony);
    int32_t larvae = -1;
    for (const char* stage : {"Eggs", "Larvae", "Pupae"}) {
        const int32_t node = AddNode(tree, stage, nurseries);
        if (std::string(stage) == "Larvae") larvae = node;
    }
    const int32_t stores = AddNode(tree, "Food stores", colony);
    AddNode(tree, "Seeds", stores);
    AddNode(tree, "Fungus garden", stores);
    const int32_t middens = AddNode(tree, "Middens", colony);
    AddNode(tree, "Spent fungus", middens);
    AddNode(tree, "Tunnels", colony, 1);
    for (int32_t open : {colony, nurseries, stores}) tree->ExpandItem(open, true);
    tree->AddSelectedItem(larvae, true, false);
    return tree;
}

// ToolkitCaption and field rows of different heights, as the layout editor lists
// a control's settings.
tessel::PanelListPanel* BuildFieldList(tessel::Panel* root) {
    auto* list = new tessel::PanelListPanel(root, "fields");
    list->SetRect(700, 20, 300, 260);
    const struct {
        const char* caption;
        const char* value;
        int32_t tall;
    } rows[] = {{"fieldName", "workerCount", 24}, {"xpos", "120", 24},        {"ypos", "48", 24},
                {"labelText", "#Colony_Workers", 24}, {"", "Tall note row", 48}, {"wide", "300", 24},
                {"tall", "24", 24},          {"visible", "1", 24}};
    for (const auto& row : rows) {
        auto* field = new tessel::TextEntry(nullptr, row.caption);
        field->SetText(row.value);
        field->SetDimensions(120, row.tall);
        tessel::Label* caption = row.caption[0] ? new tessel::Label(nullptr, "caption", row.caption) : nullptr;
        list->AddItem(caption, field);
    }
    return list;
}

}  // namespace

tessel::Panel* Build(FakeEngine& engine) {
    const tessel::SchemeHandle scheme = engine.schemes.LoadSchemeOverStock("GalleryToolkit", kToolkitScheme.c_str());
    auto* root = new tessel::Panel(nullptr, "Root");
    root->SetSchemeHandle(scheme);
    root->SetRect(0, 0, 1024, 768);
    root->ReparentToHandle(engine.guiRoots.Get(ENGINE_PANEL_ROOT));

    // Scroll bars: a third of the way along, one tenth of the range shown.
    ToolkitCaption(root, 20, 20, "Scroll bars");
    auto* across = new tessel::ScrollBar(root, "across", false);
    across->SetRect(20, 44, 300, 17);
    auto* down = new tessel::ScrollBar(root, "down", true);
    down->SetRect(340, 20, 17, 220);
    for (tessel::ScrollBar* bar : {across, down}) {
        bar->SetRange(0, 100);
        bar->SetVisibleSpan(10);
        bar->SetValue(33);
    }

    // A menu button whose menu holds a checked item and a cascading one.
    ToolkitCaption(root, 420, 20, "Menu button");
    auto* file = new tessel::MenuButton(root, "file", "File");
    file->SetRect(420, 44, 100, 26);
    auto* menu = new tessel::Menu(file, "fileMenu");
    auto* recent = new tessel::Menu(nullptr, "recent");
    recent->AddItem("nest.map", root);
    recent->AddItem("hive.map", root);
    menu->AddItem("Open", root);
    menu->AddItem("Save", root);
    menu->AddSeparator();
    const int32_t grid = menu->AddCheckableItem("Show grid", root);
    menu->SetItemChecked(grid, true);
    const int32_t more = menu->AddCascadingItem("Recent maps", root, recent);
    file->SetMenu(menu);

    // A combo box: the player picks from its list below.
    ToolkitCaption(root, 20, 270, "Combo box");
    auto* fruit = new tessel::ComboBox(root, "fruit", 5, false);
    fruit->SetRect(20, 294, 220, 24);
    for (const char* name : {"Apple", "Banana", "Avocado", "Cherry", "Damson"}) fruit->AddItem(name, nullptr);
    fruit->SetText("Apple");

    // A panel whose tooltip shows, the cursor resting on it.
    ToolkitCaption(root, 420, 420, "Tooltip");
    auto* hover = new tessel::Label(root, "hover", "Rest the cursor here");
    hover->SetRect(420, 444, 200, 28);
    hover->SetMouseInputAccepted(true);
    tessel::Tooltip* tip = hover->GetTooltip();
    tip->SetText("Workers gather seeds along the tunnel wall while soldiers hold the entrance.");
    tip->SetTooltipDelay(0);

    // A tree view and a panel list.
    ToolkitCaption(root, 20, 476, "Tree view");
    BuildColonyTree(root);
    ToolkitCaption(root, 700, 0, "Panel list");
    BuildFieldList(root);

    // Settle the schemes and layouts, then work the controls as a player
    // would, through the input: a press and release on a point of a panel,
    // with the frames its posts need after it.
    engine.guiPump.RunFrame(15);
    const auto pointAt = [&engine](tessel::Panel* target, int32_t dx, int32_t dy) {
        int32_t x = dx, y = dy;
        target->LocalToScreen(x, y);
        engine.guiPump.Queue({GuiEvent::Kind::CursorMove, x, y});
        for (int32_t frame = 0; frame < 4; ++frame) engine.guiPump.RunFrame(15);
    };
    const auto clickAt = [&engine, &pointAt](tessel::Panel* target, int32_t dx, int32_t dy) {
        pointAt(target, dx, dy);
        engine.guiPump.Queue({GuiEvent::Kind::MousePress, tessel::MOUSE_LEFT});
        engine.guiPump.Queue({GuiEvent::Kind::MouseRelease, tessel::MOUSE_LEFT});
        for (int32_t frame = 0; frame < 4; ++frame) engine.guiPump.RunFrame(15);
    };
    const auto fail = [root](const char* what) -> tessel::Panel* {
        std::printf("toolkit: %s\n", what);
        delete root;
        return nullptr;
    };
    // The combo box: its list opened and "Banana" chosen from it.
    clickAt(fruit, 40, 12);
    tessel::Menu* fruits = fruit->GetMenu();
    if (!fruit->IsDropDownVisible()) return fail("a press on the combo box did not open its list");
    clickAt(fruits->GetItem(fruits->GetItemIdAtRow(1)), 20, 8);
    char chosen[32];
    fruit->GetText(chosen, sizeof chosen);
    if (fruit->IsDropDownVisible() || std::string(chosen) != "Banana")
        return fail("a click on the list's second row did not choose it");
    // The menu button's menu opened, the pointer through "Recent maps" into
    // its cascade, then resting on the label until its tooltip shows.
    clickAt(file, 50, 12);
    if (!menu->IsShown()) return fail("a press on the menu button did not open its menu");
    pointAt(menu->GetItem(more), 30, 8);
    if (!recent->IsShown()) return fail("resting on \"Recent maps\" did not open its cascade");
    pointAt(recent->GetItem(recent->GetItemIdAtRow(1)), 30, 8);
    pointAt(hover, 50, 14);
    return root;
}

}  // namespace host::gallerytoolkit
