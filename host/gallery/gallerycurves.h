// The gallery's "curves" scene: the thirty-one easing curves of the game's
// tweens from 0 to 1 and the oscillator's six waveforms, each plotted over
// one second in a cell of its own with its number and name.
#pragma once

namespace tessel {
class Panel;
}

namespace host {
class FakeEngine;
}  // namespace host

namespace host::gallerycurves {

// Builds the scene under the engine's root; the caller owns the returned
// root.
tessel::Panel* Build(FakeEngine& engine);

}  // namespace host::gallerycurves
