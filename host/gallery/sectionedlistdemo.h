// The gallery's sectioned list: two sections of a score board with text,
// bright and image columns and a selected row.
#pragma once
#include <cstdint>

namespace tessel {
class Panel;
}

namespace host {

// Builds the list as a child of `parent` over the given rectangle; the list
// goes with its parent. The list's scheme and images live for the run.
void BuildSectionedListDemo(tessel::Panel* parent, int32_t x, int32_t y, int32_t w, int32_t h);

}  // namespace host
