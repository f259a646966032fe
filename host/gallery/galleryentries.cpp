/*
 * Lays out four text entries that differ in their settings, then types into the first one to leave
 * a selection. The entries get their text at once, but the focus and the keys come only after a
 * frame has settled scheme and layout. The selection is made by cursor moves and a held shift key,
 * the way a user would make it, so it passes through the entry's own key handling.
 */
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

// The stock scheme gives the entries, their selection and scroll bars their
// colours; the scene sets only its page and an amber cursor that shows on
// the screenshot.
const std::string kEntriesScheme = SchemeText({R"("Scheme"
{
    "BaseSettings"
    {
        // The page behind the controls.
        "Panel.FgColor"     "150 170 210 255"
        "Panel.BgColor"     "24 26 32 255"
        "TextEntry.CursorColor" "255 210 80 255"
    }
}
)"});

void EntryPageCaption(tessel::Panel* root, int32_t x, int32_t y, const char* text) {
    auto* label = new tessel::Label(root, "caption", text);
    label->SetRect(x, y, 420, 20);
}

// The root owns the entry; the returned pointer is only for further set-up.
tessel::TextEntry* Entry(tessel::Panel* root, const char* name, int32_t x, int32_t y, int32_t wide, int32_t tall) {
    auto* entry = new tessel::TextEntry(root, name);
    entry->SetRect(x, y, wide, tall);
    return entry;
}

}  // namespace

tessel::Panel* Build(FakeEngine& engine) {
    const tessel::SchemeHandle scheme = engine.schemes.LoadSchemeOverStock("GalleryEntries", kEntriesScheme.c_str());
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
        "Keep the pheromone trail fresh.\n"
        "Larvae hatch in the warm chambers; move them up before the rain.");

    EntryPageCaption(root, 20, 260, "Password");
    tessel::TextEntry* password = Entry(root, "password", 20, 284, 200, 24);
    password->SetMasked(true);
    password->SetText("hunter22");

    EntryPageCaption(root, 20, 330, "Unfocused, cut with dots");
    tessel::TextEntry* cut = Entry(root, "cut", 20, 354, 200, 24);
    // With sideways scrolling off, text wider than the 200 pixel entry is shortened instead of
    // scrolled.
    cut->AllowHorizontalScroll(false);
    cut->SetText("A long line of text that does not fit in the entry");

    // Settle the scheme and the layout, then give the first entry the focus
    // and select "brown" with shift held, leaving the cursor at its start.
    engine.guiPump.RunFrame(15);
    engine.input.SetKeyFocus(focused->GetHandle());
    focused->CursorTextStart();
    // "The quick " is 10 characters and "brown" 5 more, so 15 steps from the start end just behind
    // "brown".
    for (int32_t i = 0; i < 15; ++i) focused->GotoRight();
    // Shift is pressed on the engine's input, not passed with the key, so it must be down before
    // the arrow keys are handled.
    engine.input.KeyPressed(tessel::KEY_LSHIFT);
    // Five steps left go from position 15 back to 10, selecting exactly "brown".
    for (int32_t i = 0; i < 5; ++i) focused->HandleKeyCodeTyped(tessel::KEY_LEFT);
    // Released again, so that shift does not stay held for whatever input follows.
    engine.input.KeyReleased(tessel::KEY_LSHIFT);
    return root;
}

}  // namespace host::galleryentries
