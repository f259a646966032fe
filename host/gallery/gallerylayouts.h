// The gallery's "layouts" scene: a dialog whose controls come from a
// resource layout file written to a small fixture folder: a label too
// narrow for its text, a wrapped label, a button and a text entry, the
// last three made from their class names.
#pragma once
#include <filesystem>

namespace tessel {
class Panel;
}

namespace host {
class FakeEngine;
}  // namespace host

namespace host::gallerylayouts {

// Writes the layout file under `files` and builds the scene under the
// engine's root; the caller owns the returned root (null when the file
// could not be written) and removes the folder.
tessel::Panel* Build(FakeEngine& engine, const std::filesystem::path& files);

}  // namespace host::gallerylayouts
