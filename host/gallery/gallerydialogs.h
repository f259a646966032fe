// The gallery's "dialogs" scene: drive "C:\" mapped onto a small fixture
// folder, the file dialog listing it, the folder dialog beside it, and an
// HTML view whose page is taller and wider than the view, so both its
// scroll bars show.
#pragma once
#include <filesystem>

namespace tessel {
class Panel;
}

namespace host {
class FakeEngine;
}  // namespace host

namespace host::gallerydialogs {

// Writes the fixture folder under `files` and builds the scene under the
// engine's root; the caller owns the returned root (null when the fixture
// could not be written) and removes the folder.
tessel::Panel* Build(FakeEngine& engine, const std::filesystem::path& files);

}  // namespace host::gallerydialogs
