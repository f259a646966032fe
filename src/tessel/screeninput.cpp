// Forwarders to the engine's surface and input: filled in with the engine
// interfaces that carry them.
#include "tessel/screeninput.h"

namespace tessel {

void ToolkitScreenInput::DirectInputTo(Panel*) {}
void ToolkitScreenInput::ReleaseInput(Panel*) {}
void ToolkitScreenInput::CursorMoved(int32_t, int32_t) {}
void ToolkitScreenInput::MousePressed(ScreenMouseButton) {}
void ToolkitScreenInput::MouseReleased(ScreenMouseButton) {}

void Surface_PaintPanelIn3D(Panel*, const Matrix4x4&, int32_t, int32_t, float, float) {}

}  // namespace tessel
