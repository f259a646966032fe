// The gallery's "toolkit" scene: a horizontal and a vertical scroll bar, a
// combo box with its list open, a menu button with its menu open (a checked
// item and a cascading item with its cascade open) and a panel showing its
// tooltip.
#pragma once

namespace tessel {
class Panel;
}

namespace host {

class FakeEngine;

// Builds the scene under the engine's root; the caller owns the returned
// root.
tessel::Panel* BuildToolkitGallery(FakeEngine& engine);

}  // namespace host
