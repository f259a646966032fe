#include "host/gallery/gallerydialogmenus.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "host/fakeengine.h"
#include "host/schemeedges.h"
#include "tessel/button.h"
#include "tessel/combobox.h"
#include "tessel/editablepanel.h"
#include "tessel/frame.h"
#include "tessel/menu.h"
#include "tessel/menubutton.h"
#include "tessel/menuitem.h"
#include "tessel/panel.h"

namespace host::gallerydialogmenus {

namespace {

// Over the stock scheme: the page, and the scene's own ant for the window
// icon.
const std::string kScheme = SchemeText({R"("Scheme"
{
    "BaseSettings"
    {
        // The page behind the controls.
        "Panel.FgColor"     "150 170 210 255"
        "Panel.BgColor"     "24 26 32 255"
        "FrameSystemButton.Icon"            "gallery/dialogmenus/ant"
        "FrameSystemButton.DisabledIcon"    "gallery/dialogmenus/ant_grey"
    }
}
)"});

// The dialog's controls, as a game's layout file would place them.
constexpr const char* kLayout = R"("gallery_orders"
{
    "CasteLabel"  { "ControlName" "Label"      "xpos" "16"  "ypos" "16"  "wide" "220" "tall" "20" "labelText" "Caste" }
    "Caste"       { "ControlName" "ComboBox"   "xpos" "16"  "ypos" "40"  "wide" "220" "tall" "24" "editable" "0" "tabPosition" "1" }
    "OrdersLabel" { "ControlName" "Label"      "xpos" "300" "ypos" "16"  "wide" "200" "tall" "20" "labelText" "Orders" }
    "Orders"      { "ControlName" "MenuButton" "xpos" "300" "ypos" "40"  "wide" "160" "tall" "26" "labelText" "Give orders" "tabPosition" "2" }
    "NoteLabel"   { "ControlName" "Label"      "xpos" "16"  "ypos" "250" "wide" "300" "tall" "20" "labelText" "Note to the colony" }
    "Note"        { "ControlName" "TextEntry"  "xpos" "16"  "ypos" "274" "wide" "510" "tall" "24" "tabPosition" "3" }
    "Send"        { "ControlName" "Button"     "xpos" "426" "ypos" "318" "wide" "100" "tall" "26" "labelText" "Send" "tabPosition" "4" }
})";

constexpr uint32_t kFrameMs = 15;

// The title bar's icon: an ant seen from above (head, thorax, abdomen, six
// legs and two feelers) on a clear square, in one colour. Coordinates are
// fractions of the side, so the shape holds at any size.
std::vector<uint8_t> AntIconPixels(int32_t side, uint8_t r, uint8_t g, uint8_t b) {
    struct Ellipse {
        float x, y, rx, ry;
    };
    struct Stroke {
        float x0, y0, x1, y1;
    };
    const Ellipse body[] = {{0.5f, 0.2f, 0.1f, 0.09f}, {0.5f, 0.42f, 0.07f, 0.11f}, {0.5f, 0.67f, 0.14f, 0.17f}};
    const Stroke limbs[] = {
        {0.5f, 0.38f, 0.2f, 0.26f},  {0.5f, 0.38f, 0.8f, 0.26f},  {0.5f, 0.43f, 0.14f, 0.46f},
        {0.5f, 0.43f, 0.86f, 0.46f}, {0.5f, 0.48f, 0.2f, 0.66f},  {0.5f, 0.48f, 0.8f, 0.66f},
        {0.45f, 0.14f, 0.3f, 0.04f}, {0.55f, 0.14f, 0.7f, 0.04f},
    };
    constexpr float kHalfWidth = 0.035f;  // a limb two pixels wide at 32, one at 16
    std::vector<uint8_t> rgba(static_cast<size_t>(side * side * 4), 0);
    for (int32_t y = 0; y < side; ++y)
        for (int32_t x = 0; x < side; ++x) {
            const float px = (static_cast<float>(x) + 0.5f) / static_cast<float>(side);
            const float py = (static_cast<float>(y) + 0.5f) / static_cast<float>(side);
            bool inside = false;
            for (const Ellipse& e : body) {
                const float dx = (px - e.x) / e.rx, dy = (py - e.y) / e.ry;
                inside = inside || dx * dx + dy * dy <= 1.0f;
            }
            for (const Stroke& l : limbs) {
                // Distance from the point to the segment.
                const float ux = l.x1 - l.x0, uy = l.y1 - l.y0;
                float t = ((px - l.x0) * ux + (py - l.y0) * uy) / (ux * ux + uy * uy);
                t = std::clamp(t, 0.0f, 1.0f);
                const float dx = px - (l.x0 + t * ux), dy = py - (l.y0 + t * uy);
                inside = inside || dx * dx + dy * dy <= kHalfWidth * kHalfWidth;
            }
            uint8_t* p = &rgba[static_cast<size_t>((y * side + x) * 4)];
            p[0] = r;
            p[1] = g;
            p[2] = b;
            p[3] = inside ? 255 : 0;
        }
    return rgba;
}

void Frames(FakeEngine& engine, int32_t count) {
    for (int32_t i = 0; i < count; ++i) engine.guiPump.RunFrame(kFrameMs);
}

// A left press and release `dx`, `dy` pixels into the panel, with the
// frames after it that its posts need.
void ClickIn(FakeEngine& engine, tessel::Panel* target, int32_t dx, int32_t dy) {
    int32_t x = dx, y = dy;
    target->LocalToScreen(x, y);
    engine.guiPump.Queue({GuiEvent::Kind::CursorMove, x, y});
    engine.guiPump.Queue({GuiEvent::Kind::MousePress, 0});
    engine.guiPump.Queue({GuiEvent::Kind::MouseRelease, 0});
    Frames(engine, 4);
}

bool Fail(const char* what) {
    std::printf("dialog-menus: %s\n", what);
    return false;
}

// Presses through the dialog as a player would. Each list must stay open
// through the frames after its press and hold the key focus.
bool PressThrough(FakeEngine& engine, tessel::ComboBox* caste, tessel::MenuButton* orders, int32_t guard) {
    tessel::Menu* castes = caste->GetMenu();
    ClickIn(engine, caste, 40, 12);
    Frames(engine, 10);
    if (!caste->IsDropDownVisible() || engine.input.GetFocus() != castes->GetHandle())
        return Fail("the combo box's list did not stay open after its press");
    ClickIn(engine, castes->GetItem(castes->GetItemIdAtRow(1)), 20, 8);
    char text[32];
    caste->GetText(text, sizeof text);
    if (caste->IsDropDownVisible() || std::string(text) != "Soldier")
        return Fail("a click on the list's item did not choose it");
    ClickIn(engine, caste, 40, 12);
    Frames(engine, 10);
    if (!caste->IsDropDownVisible()) return Fail("the combo box's list did not open again");

    // This press closes the combo box's list, as a press outside every open
    // menu does, and opens the menu button's menu.
    tessel::Menu* menu = orders->GetMenu();
    ClickIn(engine, orders, 50, 12);
    Frames(engine, 10);
    if (!menu->IsShown() || engine.input.GetFocus() != menu->GetHandle())
        return Fail("the menu button's menu did not stay open after its press");
    if (caste->IsDropDownVisible()) return Fail("the press on the menu button left the list open");
    int32_t x = 20, y = 8;
    menu->GetItem(guard)->LocalToScreen(x, y);
    engine.guiPump.Queue({GuiEvent::Kind::CursorMove, x, y});
    Frames(engine, 2);
    return menu->IsShown();
}

}  // namespace

tessel::Panel* Build(FakeEngine& engine, const std::filesystem::path& files) {
    std::error_code ec;
    std::filesystem::create_directories(files / "resource", ec);
    {
        std::ofstream out(files / "resource/gallery_orders.res", std::ios::binary);
        out << kLayout;
        if (!out) {
            Fail("the layout file could not be written");
            return nullptr;
        }
    }
    engine.fileSystem.SetRoot(files.string());

    constexpr int32_t kIconSide = 32;
    engine.surface.AddGeneratedTexture("gallery/dialogmenus/ant", kIconSide, kIconSide,
                                       AntIconPixels(kIconSide, 250, 200, 80));
    engine.surface.AddGeneratedTexture("gallery/dialogmenus/ant_grey", kIconSide, kIconSide,
                                       AntIconPixels(kIconSide, 150, 150, 150));
    const tessel::SchemeHandle scheme = engine.schemes.LoadSchemeOverStock("GalleryDialogMenus", kScheme.c_str());
    auto* root = new tessel::Panel(nullptr, "Root");
    root->SetSchemeHandle(scheme);
    root->SetRect(0, 0, 1024, 768);
    root->ReparentToHandle(engine.guiRoots.Get(ENGINE_PANEL_ROOT));

    auto* frame = new tessel::Frame(nullptr, "OrdersDialog");
    frame->Reparent(root);
    frame->SetSchemeHandle(scheme);
    frame->SetTitle("Colony orders", true);
    frame->SetRect(232, 150, 560, 400);
    auto* panel = new tessel::EditablePanel(frame, "OrdersPanel");
    panel->SetRect(8, 34, 544, 358);
    panel->LoadLayoutFile("resource/gallery_orders.res");
    auto* caste = dynamic_cast<tessel::ComboBox*>(panel->LookupChild("Caste"));
    auto* orders = dynamic_cast<tessel::MenuButton*>(panel->LookupChild("Orders"));
    if (!caste || !orders) {
        Fail("the layout made no combo box or menu button");
        delete root;
        return nullptr;
    }
    for (const char* name : {"Worker", "Soldier", "Medic", "Flying soldier", "Heavy soldier"})
        caste->AddItem(name, nullptr);
    caste->SetText("Worker");
    auto* menu = new tessel::Menu(nullptr, "OrdersMenu");
    menu->AddItem("Gather seeds", panel);
    const int32_t guard = menu->AddItem("Guard the queen", panel);
    menu->AddItem("Dig a tunnel", panel);
    menu->AddSeparator();
    const int32_t trail = menu->AddCheckableItem("Follow the trail", panel);
    menu->SetItemChecked(trail, true);
    orders->SetMenu(menu);
    frame->Activate();
    Frames(engine, 2);

    if (!PressThrough(engine, caste, orders, guard)) {
        delete root;
        return nullptr;
    }
    // A press closes every open menu it misses, so under a player's hand the
    // two lists are never open at once. Both opened and held above; the
    // combo box's list is put back on screen as it was, without the focus,
    // so that one picture shows both.
    tessel::Menu* castes = caste->GetMenu();
    castes->HighlightAndScrollTo(castes->GetItemIdAtRow(1));
    castes->tessel::Panel::SetShown(true);
    caste->GetButton()->SetArmed(true);
    Frames(engine, 2);
    return root;
}

}  // namespace host::gallerydialogmenus
