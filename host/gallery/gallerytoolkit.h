// The gallery's "toolkit" scene: a horizontal and a vertical scroll bar, a
// combo box with its list open, a menu button with its menu open (a checked
// item and a cascading item with its cascade open), a panel showing its
// tooltip, a tree view with open branches and a selected row, and a panel
// list of caption and field rows.
#pragma once

namespace tessel {
class Panel;
}

namespace host {
class FakeEngine;
}  // namespace host

namespace host::gallerytoolkit {

// Builds the scene under the engine's root; the caller owns the returned
// root.
tessel::Panel* Build(FakeEngine& engine);

}  // namespace host::gallerytoolkit
