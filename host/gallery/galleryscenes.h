// The gallery's scenes: toolkit code from the module's own sources put on
// the host's screen through the host's GUI services, as the tests link it.
// "panels": nested panels in their colours, a half-transparent child whose
// children inherit its opacity, a border, a cornered box, a stretched
// texture and a background with a hole left for a child.
// "settings": panels placed by settings blocks alone: right-aligned,
// centred, bottom-aligned, one at half opacity ("alpha" 128) over another,
// and one with its background switched off over coloured bands.
// "dialog": an editable panel built from a layout file and grown, its
// corner tiles following their pins; an image; and a tile half way through
// a scripted move and colour change at frame 30.
// "controls": labels in the nine alignments and one disabled; buttons
// normal, armed, pressed and default; an open menu with a separator, a
// checked item and an open cascade.
// "hud-icons": the HUD's icons from the host's texture-table fixtures,
// each beside its name.
// "entries": text entries focused with a selection, multiline with a scroll
// bar, hidden and cut with dots (galleryentries.h).
// "frames": a focused frame holding two image panels (one at its image's
// size over a fill, one stretched) over a frame in its inactive look.
// "lists": a chat log in a rich text with three colour runs, a selection
// and its scroll bar, its opening read from a text file (gallerylists.h).
// "dragdrop": a slider, an entry's language code and edit menu, and a drag
// in progress (gallerydragdrop.h).
// "listpanel": a multi-column list with a hidden column, sorted by its
// second column, a selected row and its scroll bar (gallerylistpanel.h).
// "dialogs": the file dialog listing a small fixture folder on drive "C:\",
// the folder dialog beside it and an HTML view with its scroll bars
// (gallerydialogs.h).
// "layouts": a dialog built from a layout file: a label cut with dots, a
// wrapped label, a button and a text entry made by class name
// (gallerylayouts.h).
// "curves": the tweens' thirty-one easing curves and the oscillator's six
// waveforms over one second (gallerycurves.h).
// "toolkit": scroll bars, an open combo box, a menu button's open menu with
// a checked and a cascading item, and a tooltip (gallerytoolkit.h).
#pragma once
#include <string>

namespace host {

class FakeEngine;
class GuiScene;

// Scene names, for messages.
extern const char* const kGalleryScenes;

// Starts the module's GUI against the engine and builds the scene; false
// for a name the gallery does not know (nothing is left started then).
bool BuildGalleryScene(FakeEngine& engine, GuiScene& scene, const std::string& name);
// Deletes the scene's panels and disconnects the module's GUI.
void TearDownGalleryScene();

}  // namespace host
