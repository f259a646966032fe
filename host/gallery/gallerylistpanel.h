// The gallery's "listpanel" scene: a multi-column list of colony members
// with six columns, one of them hidden, sorted by the second, a selected
// row and more rows than fit, so its scroll bar shows part way down.
#pragma once

namespace tessel {
class Panel;
}

namespace host {
class FakeEngine;
}  // namespace host

namespace host::gallerylistpanel {

// Builds the scene under the engine's root; the caller owns the returned
// root, whose children go with it.
tessel::Panel* Build(FakeEngine& engine);

}  // namespace host::gallerylistpanel
