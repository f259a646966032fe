// What an in-world screen asks of the toolkit: its panel painted into the
// world, and the player's view ray turned into cursor and mouse input for it.
// Both forward to the engine's GUI services (the surface service and the
// toolkit's internal input, tessel/toolkit.h); without them they do nothing.
#pragma once
#include <cstdint>

struct Matrix4x4;

namespace tessel {

class Panel;

// Mouse buttons as the screen input names them.
enum ScreenMouseButton : int32_t {
    SCREEN_MOUSE_LEFT = 0,
    SCREEN_MOUSE_RIGHT = 1,
};

// Toolkit input while a screen is focused. The cursor position is in the
// panel's pixels.
class ToolkitScreenInput {
public:
    // Sends the toolkit's mouse to `panel` until ReleaseInput; null is ignored.
    static void DirectInputTo(Panel* panel);
    static void ReleaseInput(Panel* panel);
    static void CursorMoved(int32_t x, int32_t y);
    static void MousePressed(ScreenMouseButton button);
    static void MouseReleased(ScreenMouseButton button);
};

// Paints `panel` (pixelWide x pixelTall pixels) onto a world rectangle of
// worldWide x worldTall units whose upper-left corner and axes
// `panelToWorld` gives. Null is ignored.
void Surface_PaintPanelIn3D(Panel* panel, const Matrix4x4& panelToWorld, int32_t pixelWide, int32_t pixelTall,
                            float worldWide, float worldTall);

}  // namespace tessel
