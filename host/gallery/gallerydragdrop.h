// The gallery's "dragdrop" scene: a slider with end captions and ticks, a
// text entry showing a non-English input-method language code, a text
// entry with its edit menu open, and two panels being dragged over open
// space with their feedback outline and count.
#pragma once

#include <cstdio>

namespace tessel {
class Panel;
}

namespace host {
class FakeEngine;
}  // namespace host

namespace host::gallerydragdrop {

// Builds the scene under the engine's root; the caller owns the returned
// root, whose children go with it. The drag stays in progress: the left
// button is left held.
tessel::Panel* Build(FakeEngine& engine);

// After the frames: whether the composing entry still holds the key focus,
// as its picture needs; says what went wrong on `out` when not.
bool KeepsFocus(FakeEngine& engine, std::FILE* out);

}  // namespace host::gallerydragdrop
