// The engine's GUI services that the GUI toolkit binds at start-up.
#pragma once
#include <cstdint>

#include "engine/interface.h"
#include "engine/tesselsurface.h"

struct Matrix4x4;

#define TESSEL_TOOLKIT_INTERFACE_VERSION "TESSEL_itessel007"
#define TESSEL_PANEL_INTERFACE_VERSION "TESSEL_Panel009"
#define TESSEL_SURFACE_INTERFACE_VERSION "TESSEL_Surface030"
#define TESSEL_SCHEME_INTERFACE_VERSION "TESSEL_Scheme010"
#define TESSEL_SYSTEM_INTERFACE_VERSION "TESSEL_System010"
#define TESSEL_INPUT_INTERFACE_VERSION "TESSEL_Input005"
#define TESSEL_LOCALIZE_INTERFACE_VERSION "TESSEL_Localize003"
#define TESSEL_INPUTINTERNAL_INTERFACE_VERSION "TESSEL_InputInternal001"
// The material-system drawing surface, asked of the surface service.
#define MAT_SYSTEM_SURFACE_INTERFACE_VERSION "MatSystemSurface005"

namespace tessel {

using PanelHandle = uint32_t;

// Messages, handles and ticks.
class IToolkitService {
public:
    // Hands the engine's factories to the toolkit core; once, at start-up.
    virtual void Connect(CreateInterfaceFn* factories, int32_t count) = 0;
    // Input contexts route keyboard and mouse to the panels associated with
    // the active one; -1 is the default context.
    virtual int32_t CreateInputContext() = 0;
    virtual void DestroyInputContext(int32_t context) = 0;
    virtual void AssociatePanelWithInputContext(int32_t context, PanelHandle panel) = 0;
    virtual void ActivateInputContext(int32_t context) = 0;

protected:
    ~IToolkitService() = default;
};

class IPanelService {
public:
    // The panel's size in pixels.
    virtual void GetSize(PanelHandle panel, int32_t& wide, int32_t& tall) = 0;

protected:
    ~IPanelService() = default;
};

class IInputService {
public:
    // The cursor position in pixels of the engine window.
    virtual void GetCursorPos(int32_t& x, int32_t& y) = 0;
    virtual void SetCursorPos(int32_t x, int32_t y) = 0;

protected:
    ~IInputService() = default;
};

// Mouse buttons as the toolkit's input numbers them.
enum MouseCode : int32_t {
    MOUSE_LEFT = 0,
    MOUSE_RIGHT = 1,
};

class IInputInternal {
public:
    // Until released, the cursor and buttons go to this panel alone, in its
    // own pixels, whatever lies under the real cursor.
    virtual void DirectInputToPanel(PanelHandle panel) = 0;
    virtual void ReleaseDirectInput(PanelHandle panel) = 0;
    // The cursor now stands at (x, y) in the directed panel's pixels.
    virtual void InternalCursorMoved(int32_t x, int32_t y) = 0;
    virtual void InternalMousePressed(MouseCode code) = 0;
    virtual void InternalMouseReleased(MouseCode code) = 0;

protected:
    ~IInputInternal() = default;
};

}  // namespace tessel

class IMatSystemSurface {
public:
    // The advance of one character of the font, pixels.
    virtual int32_t GetCharacterWidth(uint32_t font, char16_t character) = 0;

protected:
    ~IMatSystemSurface() = default;
};
