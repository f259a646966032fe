/*
 * Builds four small set-ups on one page and then drives them by queued mouse events and direct
 * calls into the state to be pictured. The order is strict: a first frame settles the layout, the
 * edit menu opens, the drag starts, and the composing entry takes the key focus last, since the
 * earlier steps would disturb it. Build leaves that entry's handle in a file-wide variable, which
 * KeepsFocus later compares with the engine's focus.
 */
#include "host/gallery/gallerydragdrop.h"

#include <cstdint>
#include <cstdio>

#include "host/fakeengine.h"
#include "host/schemeedges.h"
#include "tessel/imagepanel.h"
#include "tessel/label.h"
#include "tessel/menu.h"
#include "tessel/panel.h"
#include "tessel/slider.h"
#include "tessel/textentry.h"

namespace host::gallerydragdrop {

namespace {

// The text comes in three pieces. The first ends just inside the border's opening brace and the
// third starts with the closing one, so the middle piece supplies only the edges between them.
const std::string kDragDropScheme = SchemeText({R"("Scheme"
{
    "BaseSettings"
    {
        "Panel.FgColor"                        "150 170 210 255"
        "Panel.BgColor"                        "24 26 32 255"
        "Label.TextColor"                      "220 220 220 255"
        "Label.BgColor"                        "24 26 32 255"
        "TextEntry.TextColor"                  "235 235 235 255"
        "TextEntry.BgColor"                    "46 50 62 255"
        "TextEntry.CursorColor"                "255 210 80 255"
        "TextEntry.SelectedTextColor"          "255 255 255 255"
        "TextEntry.SelectedBgColor"            "60 110 200 255"
        "TextEntry.OutOfFocusSelectedBgColor"  "70 80 110 255"
        "Slider.NobColor"                      "230 180 60 255"
        "Slider.TextColor"                     "220 220 220 255"
        "Slider.TrackColor"                    "90 96 112 255"
        "Menu.TextColor"                       "230 230 230 255"
        "Menu.BgColor"                         "52 56 70 255"
        "Menu.ArmedTextColor"                  "255 255 255 255"
        "Menu.ArmedBgColor"                    "60 110 200 255"
        "DragDrop.DragFrame"                   "255 255 255 220"
        "DragDrop.DropFrame"                   "150 255 150 255"
        "Border.Bright"                        "120 120 140 255"
        "Border.Dark"                          "10 10 14 255"
    }
    "Borders"
    {
        "ButtonDepressedBorder" {)", ButtonPressedEdges(), R"(}
    }
}
)"});

// The label is 20 tall and the root owns it; callers put the control 24 below the caption's top,
// as with 20 and 44.
void DragDropCaption(tessel::Panel* root, int32_t x, int32_t y, const char* text) {
    auto* label = new tessel::Label(root, "caption", text);
    label->SetRect(x, y, 460, 20);
}

// The entry whose composition the picture shows.
tessel::PanelHandle g_hComposing = 0;

// A tile that drags a second tile along with itself.
class PairedTile : public tessel::ImagePanel {
public:
    PairedTile(tessel::Panel* parent, const char* name, tessel::Panel* partner)
        : ImagePanel(parent, name), m_partner(partner) {}
    // Names the partner as a further panel to drag, so pulling this tile moves both. It only
    // appends, so entries already in the list stay.
    void CollectExtraDragPanels(CUtlVector<tessel::Panel*>& panels) override { panels.Append(m_partner); }

private:
    // Not owned: the shared parent holds both tiles, and the partner must still exist whenever a
    // drag asks for it.
    tessel::Panel* m_partner;  // a sibling
};

}  // namespace

tessel::Panel* Build(FakeEngine& engine) {
    const tessel::SchemeHandle scheme = engine.schemes.LoadSchemeOverStock("GalleryDragDrop", kDragDropScheme.c_str());
    auto* root = new tessel::Panel(nullptr, "Root");
    root->SetSchemeHandle(scheme);
    root->SetRect(0, 0, 1024, 768);
    root->ReparentToHandle(engine.guiRoots.Get(ENGINE_PANEL_ROOT));

    DragDropCaption(root, 20, 20, "Slider with captions and ticks");
    auto* slider = new tessel::Slider(root, "volume");
    slider->SetRect(20, 44, 300, 40);
    slider->SetValueRange(0, 100);
    slider->SetCurrentValue(60, false);
    slider->SetEndCaptions("Quiet", "Loud");

    DragDropCaption(root, 20, 110, "Input-method language code (focused)");
    FakeInputMethods& ime = engine.input.InputMethods();
    // Each language has its short code, its name and a handle; choosing handle 2 next makes "JP"
    // the current one.
    ime.SetLanguages({{u"EN", u"English", FakeInputMethods::kEnglishHandle}, {u"JP", u"Japanese", 2}});
    ime.SetCurrentLanguage(2);
    auto* composing = new tessel::TextEntry(root, "composing");
    composing->SetRect(20, 134, 300, 24);
    composing->SetAllowWideCharacters(true);
    composing->SetText("Colony ");

    // The menu's texts, as a language file would give them.
    engine.localize.AddString("TextEntry_Cut", u"Cut", nullptr);
    engine.localize.AddString("TextEntry_Copy", u"Copy", nullptr);
    engine.localize.AddString("TextEntry_Paste", u"Paste", nullptr);
    engine.localize.AddString("TextEntry_Language", u"Language", nullptr);

    DragDropCaption(root, 20, 190, "Edit menu of a text entry");
    auto* edited = new tessel::TextEntry(root, "edited");
    edited->SetRect(20, 214, 300, 24);
    edited->SetAllowWideCharacters(true);
    edited->SetText("Scouts at the ridge");

    DragDropCaption(root, 520, 20, "Two tiles dragged over open space");
    // Made before the first tile, whose constructor needs it as the partner.
    auto* second = new tessel::ImagePanel(root, "second");
    second->SetFillColor(Color(90, 160, 90, 255));
    second->SetRect(640, 44, 100, 60);
    auto* first = new PairedTile(root, "first", second);
    first->SetFillColor(Color(160, 90, 90, 255));
    first->SetRect(520, 44, 100, 60);
    // Only this tile accepts the press; the second follows through CollectExtraDragPanels.
    first->EnableDragging(true);
    auto* target = new tessel::ImagePanel(root, "target");
    target->SetFillColor(Color(60, 60, 90, 255));
    // Covers y 300 to 420. The drag ends at (640, 220), above it, so the tiles hang over open
    // space and not over this drop target.
    target->SetRect(520, 300, 220, 120);
    target->EnableDropping(true);

    // Settle scheme and layout; open the edit menu at the second entry.
    engine.guiPump.RunFrame(15);
    // Lies inside the second entry, which spans x 20 to 320 and y 214 to 238.
    engine.guiPump.Queue({GuiEvent::Kind::CursorMove, 60, 226});
    engine.guiPump.RunFrame(15);
    edited->SelectAllText(false);
    edited->BuildEditMenu();
    edited->ShowEditMenu();

    // Start the drag: press on the first tile and pull it down and right.
    engine.guiPump.Queue({GuiEvent::Kind::CursorMove, 560, 70});
    engine.guiPump.Queue({GuiEvent::Kind::MousePress, tessel::MOUSE_LEFT, 0});
    engine.guiPump.Queue({GuiEvent::Kind::CursorMove, 600, 160});
    engine.guiPump.Queue({GuiEvent::Kind::CursorMove, 640, 220});
    // Handles the queued press and moves. No release is queued, so the drag goes on after Build
    // returns.
    engine.guiPump.RunFrame(15);

    // The composing entry takes the focus to show its language code and a
    // composition; the edit menu, which closed as it lost the focus, is shown
    // again for its look alone. Taking no keys, it is passed over when the
    // engine hands the key focus to the top popup, so the entry keeps it.
    engine.input.SetKeyFocus(composing->GetHandle());
    // Puts the cursor after "Colony ", so the composition follows the text already there.
    composing->CursorTextEnd();
    composing->SetCompositionString(u"kana");
    if (tessel::Menu* menu = edited->EditMenu()) {
        // Must come before the menu is shown, or the menu could take the key focus from the
        // composing entry.
        menu->SetKeyboardInputAccepted(false);
        // The qualified name calls the base panel's version, passing by anything Menu does in its
        // own when it is shown.
        menu->tessel::Panel::SetShown(true);
        // Two pixels below the entry's bottom edge at 238.
        menu->SetPosition(60, 240);
    }
    g_hComposing = composing->GetHandle();
    return root;
}

// A zero handle means no scene was built. It is tested first, because an engine without any focus
// could otherwise match it and pass.
bool KeepsFocus(FakeEngine& engine, std::FILE* out) {
    if (g_hComposing && engine.input.GetFocus() == g_hComposing) return true;
    std::fprintf(out, "dragdrop: the key focus left the composing entry, which shows its composition only with it\n");
    return false;
}

}  // namespace host::gallerydragdrop
