// Text drawn in a frame, read back as runs. The toolkit draws text one
// character at a time, so the surface logs a text operation per glyph; a
// test that asks "what was written where" wants the words. Characters join a
// run when each starts where the one before ended, on the same line, in the
// same colour, font and panel. A space advances without drawing: a gap of
// one to three spaces' width in the run's font joins the run as spaces, so
// "two words" comes back whole.
#pragma once
#include <string>
#include <vector>

#include "host/guisurface.h"

namespace qmtest {

struct TextRun {
    std::u16string text;
    int32_t x0 = 0, y0 = 0, x1 = 0;  // screen pixels: the pen at the start and after the end
    host::Rgba colour;
    tessel::PanelHandle panel = 0;
    HFont font = 0;
};

inline std::vector<TextRun> TextRuns(host::GuiSurface& surface) {
    std::vector<TextRun> runs;
    for (const host::SurfaceOp& op : surface.Log()) {
        if (op.kind != host::SurfaceOp::Kind::Text) continue;
        TextRun* last = runs.empty() ? nullptr : &runs.back();
        int32_t spaces = -1;
        if (last && last->y0 == op.y0 && last->panel == op.panel && last->font == op.font &&
            last->colour.r == op.colour.r && last->colour.g == op.colour.g && last->colour.b == op.colour.b &&
            last->colour.a == op.colour.a) {
            const int32_t space = surface.GetCharacterWidth(op.font, u' ');
            const int32_t gap = op.x0 - last->x1;
            if (gap == 0) spaces = 0;
            else if (space > 0 && gap > 0 && gap % space == 0 && gap / space <= 3) spaces = gap / space;
        }
        if (spaces >= 0) {
            last->text.append(static_cast<size_t>(spaces), u' ');
            last->text += surface.LogText(op);
            last->x1 = op.x1;
            continue;
        }
        runs.push_back({surface.LogText(op), op.x0, op.y0, op.x1, op.colour, op.panel, op.font});
    }
    return runs;
}

}  // namespace qmtest
