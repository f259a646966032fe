// The edges the host's schemes draw their borders with, shared so that
// every scene's frames, buttons and lists look alike. Each is the inside of
// a border block in a scheme's "Borders" section; a scheme is written as
// pieces joined round them, e.g.
//   SchemeText({R"( ... "FrameBorder" {)", RaisedEdges(), R"(} ... )"})
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace host {

inline std::string SchemeText(std::initializer_list<std::string_view> pieces) {
    std::string text;
    for (std::string_view piece : pieces) text.append(piece);
    return text;
}

// The inside of a border block: one-pixel edges in `topLeft` on the left and
// top and `bottomRight` on the right and bottom. A bevelled border's left
// edge starts a pixel down and its right edge a pixel in, so its corners
// read as cut.
inline std::string BorderEdges(std::string_view topLeft, std::string_view bottomRight, bool bevelled) {
    const auto edge = [](std::string_view side, std::string_view colour, std::string_view offset) {
        return SchemeText(
            {"\"", side, "\" { \"1\" { \"color\" \"", colour, "\" \"offset\" \"", offset, "\" } }\n"});
    };
    return SchemeText({"\"inset\" \"1 1 1 1\"\n", edge("Left", topLeft, bevelled ? "0 1" : "0 0"),
                       edge("Top", topLeft, "0 0"), edge("Right", bottomRight, bevelled ? "1 0" : "0 0"),
                       edge("Bottom", bottomRight, "0 0")});
}

// Lit from the top left: a frame, a menu, a title button.
inline const std::string& RaisedEdges() {
    static const std::string edges = BorderEdges("Border.Bright", "Border.Dark", false);
    return edges;
}
// Pressed into the page: a combo box's field, a tooltip.
inline const std::string& SunkenEdges() {
    static const std::string edges = BorderEdges("Border.Dark", "Border.Bright", false);
    return edges;
}
// A button at rest, and the same button held down.
inline const std::string& ButtonEdges() {
    static const std::string edges = BorderEdges("Border.Bright", "Border.Dark", true);
    return edges;
}
inline const std::string& ButtonPressedEdges() {
    static const std::string edges = BorderEdges("Border.Dark", "Border.Bright", true);
    return edges;
}

}  // namespace host
