// The gallery's "dialog-menus" scene: a window frame holding an editable
// panel built from a layout file, whose pick-list combo box and menu button
// are opened by scripted mouse presses. The picture shows the combo box's
// list and the menu button's menu open inside the dialog.
#pragma once
#include <filesystem>

namespace tessel {
class Panel;
}

namespace host {
class FakeEngine;
}  // namespace host

namespace host::gallerydialogmenus {

// Writes the layout file under `files` and builds the scene under the
// engine's root, pressing through it; the caller owns the returned root and
// removes the folder. Null, after a line on stdout, when the layout could
// not be written or a list did not stay open after its press.
tessel::Panel* Build(FakeEngine& engine, const std::filesystem::path& files);

}  // namespace host::gallerydialogmenus
