/*
 * Forwards an in-world screen's input and painting to the GUI services, looked up afresh on each
 * call. The cursor and button calls carry no panel, so DirectInputTo has to come first for them to
 * reach the right one, and ReleaseInput ends that with the same panel.
 */
#include "tessel/screeninput.h"

#include "engine/tessel.h"
#include "tessel/panel.h"
#include "tessel/toolkit.h"

namespace tessel {

namespace {
// A value other than SCREEN_MOUSE_RIGHT counts as the left button, so an unexpected number still
// gives a valid code.
MouseCode ToMouseCode(ScreenMouseButton button) {
    return button == SCREEN_MOUSE_RIGHT ? MOUSE_RIGHT : MOUSE_LEFT;
}
}  // namespace

void ToolkitScreenInput::DirectInputTo(Panel* panel) {
    IInputInternal* input = GetInputInternal();
    if (input && panel) input->DirectInputToPanel(panel->GetHandle());
}

void ToolkitScreenInput::ReleaseInput(Panel* panel) {
    IInputInternal* input = GetInputInternal();
    if (input && panel) input->ReleaseDirectInput(panel->GetHandle());
}

void ToolkitScreenInput::CursorMoved(int32_t x, int32_t y) {
    if (IInputInternal* input = GetInputInternal()) input->InternalCursorMoved(x, y);
}

void ToolkitScreenInput::MousePressed(ScreenMouseButton button) {
    if (IInputInternal* input = GetInputInternal()) input->InternalMousePressed(ToMouseCode(button));
}

// Maps the button as MousePressed does, so a press and its release carry the same code.
void ToolkitScreenInput::MouseReleased(ScreenMouseButton button) {
    if (IInputInternal* input = GetInputInternal()) input->InternalMouseReleased(ToMouseCode(button));
}

void Surface_PaintPanelIn3D(Panel* panel, const Matrix4x4& panelToWorld, int32_t pixelWide, int32_t pixelTall,
                            float worldWide, float worldTall) {
    ISurfaceService* surface = GetSurfaceService();
    if (surface && panel)
        surface->DrawPanelIn3DSpace(panel->GetHandle(), panelToWorld, pixelWide, pixelTall, worldWide,
                                    worldTall);
}

}  // namespace tessel
