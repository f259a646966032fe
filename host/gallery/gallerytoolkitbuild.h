// The gallery's "toolkit-build" scene: a frame of controls, among them a
// tree view and a panel list, in build mode: one control selected with its
// rulers, beside the layout editor window with the selected control's rows.
#pragma once

namespace tessel {
class Panel;
}

namespace host {
class FakeEngine;
}  // namespace host

namespace host::gallerytoolkitbuild {

// Builds the scene under the engine's root; the caller owns the returned
// root.
tessel::Panel* Build(FakeEngine& engine);

}  // namespace host::gallerytoolkitbuild
