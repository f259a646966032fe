// The gallery's "lists" scene. Its left half holds a chat log in a rich
// text: an opening paragraph read from a "textfile" in the scene's sandbox,
// then lines in three colours, more than fit so the scroll bar shows, and a
// selection made with the mouse. The right half is left for a list.
#pragma once
#include <filesystem>

namespace tessel {
class Panel;
}

namespace host {
class FakeEngine;
}  // namespace host

namespace host::gallerylists {

// Writes the scene's text file below `files` (the engine file system's
// root) and builds the scene under the engine's root; the caller owns the
// returned root, whose children go with it. Null when the file cannot be
// written.
tessel::Panel* Build(FakeEngine& engine, const std::filesystem::path& files);

}  // namespace host::gallerylists
