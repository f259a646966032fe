// A scheme for tests and gallery scenes of the toolkit's controls: the
// fonts, borders, colours and resource strings the controls look up, each
// with a value distinct enough that a test can tell which one was taken.
// Load it with GuiSchemeService::AddIdentityScheme so that proportional
// values pass unscaled.
#pragma once

namespace host {

// Scheme text (see guischeme.h for the format).
extern const char* const kToolkitTestScheme;

}  // namespace host
