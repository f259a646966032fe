// The gallery's "entries" scene: a focused text entry with a selection and
// its cursor, a word-wrapped multiline entry with its scroll bar, a password
// entry and an unfocused entry cut with dots, in a scheme of their own.
#pragma once

namespace tessel {
class Panel;
}

namespace host {
class FakeEngine;
}  // namespace host

namespace host::galleryentries {

// Builds the scene under the engine's root; the caller owns the returned
// root, whose children go with it.
tessel::Panel* Build(FakeEngine& engine);

}  // namespace host::galleryentries
