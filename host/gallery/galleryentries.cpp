#include "host/gallery/galleryentries.h"

#include <cstdint>

#include "host/fakeengine.h"
#include "host/schemeedges.h"
#include "tessel/keycode.h"
#include "tessel/label.h"
#include "tessel/panel.h"
#include "tessel/textentry.h"

namespace host::galleryentries {

namespace {

// The stock scheme has no colours for entries: these tell text, selection,
// cursor and scroll bar apart on the screenshot.
const std::string kEntriesScheme = SchemeText({R"("Scheme"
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
        "TextEntry.DisabledTextColor"          "120 120 120 255"
        "TextEntry.DisabledBgColor"            "40 40 40 255"
        "TextEntry.SelectedTextColor"          "255 255 255 255"
        "TextEntry.SelectedBgColor"            "60 110 200 255"
        "TextEntry.OutOfFocusSelectedBgColor"  "90 90 110 255"
        "Border.Bright"                        "120 120 140 255"
        "Border.Dark"                          "10 10 14 255"
    }
    "Borders"
    {
        "ButtonDepressedBorder" {)", ButtonPressedEdges(), R"(}
    }
}
)"});

void EntryPageCaption(tessel::Panel* root, int32_t x, int32_t y, const char* text) {
    auto* label = new tessel::Label(root, "caption", text);
    label->SetRect(x, y, 420, 20);
}

tessel::TextEntry* Entry(tessel::Panel* root, const char* name, int32_t x, int32_t y, int32_t wide, int32_t tall) {
    auto* entry = new tessel::TextEntry(root, name);
    entry->SetRect(x, y, wide, tall);
    return entry;
}

}  // namespace

tessel::Panel* Build(FakeEngine& engine) {
    const tessel::SchemeHandle scheme = engine.schemes.LoadSchemeFromText("GalleryEntries", kEntriesScheme.c_str());
    auto* root = new tessel::Panel(nullptr, "Root");
    root->SetSchemeHandle(scheme);
    root->SetRect(0, 0, 1024, 768);
    root->ReparentToHandle(engine.guiRoots.Get(ENGINE_PANEL_ROOT));

    EntryPageCaption(root, 20, 20, "Focused, with a selection and the cursor");
    tessel::TextEntry* focused = Entry(root, "focused", 20, 44, 320, 24);
    focused->SetText("The quick brown fox jumps");

    EntryPageCaption(root, 20, 90, "Multiline, word-wrapped, with a scroll bar");
    tessel::TextEntry* notes = Entry(root, "notes", 20, 114, 260, 124);
    notes->SetMultiline(true);
    notes->ShowVerticalScrollBar(true);
    notes->SetText(
        "Workers gather seeds along the tunnel wall while soldiers hold the entrance.\n"
        "The queen's chamber lies three levels down, past the fungus gardens and the nursery.\n"
        "Scouts report wasps over the northern ridge at dawn.\n"
        "Keep the pheromone trail fresh.");

    EntryPageCaption(root, 20, 260, "Password");
    tessel::TextEntry* password = Entry(root, "password", 20, 284, 200, 24);
    password->SetMasked(true);
    password->SetText("hunter22");

    EntryPageCaption(root, 20, 330, "Unfocused, cut with dots");
    tessel::TextEntry* cut = Entry(root, "cut", 20, 354, 200, 24);
    cut->AllowHorizontalScroll(false);
    cut->SetText("A long line of text that does not fit in the entry");

    // Settle the scheme and the layout, then give the first entry the focus
    // and select "brown" with shift held, leaving the cursor at its start.
    engine.guiPump.RunFrame(15);
    engine.input.SetKeyFocus(focused->GetHandle());
    focused->CursorTextStart();
    for (int32_t i = 0; i < 15; ++i) focused->GotoRight();
    engine.input.KeyPressed(tessel::KEY_LSHIFT);
    for (int32_t i = 0; i < 5; ++i) focused->HandleKeyCodeTyped(tessel::KEY_LEFT);
    engine.input.KeyReleased(tessel::KEY_LSHIFT);
    return root;
}

}  // namespace host::galleryentries
