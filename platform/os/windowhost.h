// The operating system's window services as the music player needs them: a
// window class and a hidden window of its own, timers on that window, global
// atoms and system-wide hot keys. Messages reach the window's procedure from
// the message loop of the thread that made the window (the engine's).
//
// On Windows the calls are the system's; elsewhere, and wherever the
// platform library's stand-ins are selected (plinth/osstandins.h), an
// in-memory stand-in answers them and logs every call.
#pragma once
#include <cstdint>

// The calling convention of procedures the system calls back: the system's
// own on 32-bit Windows, the plain one everywhere else.
#if defined(_WIN32) && !defined(_WIN64)
#define OS_CALLBACK __attribute__((stdcall))
#else
#define OS_CALLBACK
#endif

namespace os {

// Opaque window handle; null for none. Its value is the system's and may be
// printed as a number.
struct WindowObject;
using WindowHandle = WindowObject*;

using WindowProcedure = intptr_t(OS_CALLBACK*)(WindowHandle window, uint32_t message, uintptr_t wparam,
                                               intptr_t lparam);
// Called by the message loop for a due timer; `time` is the system's
// millisecond clock.
using TimerProcedure = void(OS_CALLBACK*)(WindowHandle window, uint32_t message, uintptr_t id, uint32_t time);

// Where the system places a window of its own choosing.
constexpr int32_t kDefaultWindowPosition = INT32_MIN;
// Window styles: a title bar, a system menu and a minimise box.
constexpr uint32_t kWindowStyleCaption = 0x00C00000u;
constexpr uint32_t kWindowStyleSystemMenu = 0x00080000u;
constexpr uint32_t kWindowStyleMinimiseBox = 0x00020000u;
// Messages the system sends: a due timer (to a timer without a procedure)
// and a pressed hot key (its identifier in wparam).
constexpr uint32_t kTimerMessage = 0x0113u;
constexpr uint32_t kHotKeyMessage = 0x0312u;

struct WindowClassDesc {
    const char* name = nullptr;
    uint32_t style = 0;
    WindowProcedure procedure = nullptr;
    // File name of the loaded module whose instance owns the class.
    const char* module = nullptr;
    bool arrowCursor = false;      // the system's arrow cursor, else none
    bool blackBackground = false;  // the black stock brush, else none
};

class IWindowHostService {
public:
    // False when the system refuses, a class of that name among them.
    virtual bool RegisterWindowClass(const WindowClassDesc& windowClass) = 0;
    // A window of a registered class, without parent or menu and not shown;
    // null when it cannot be made.
    virtual WindowHandle MakeWindow(const char* className, const char* caption, uint32_t style, int32_t x,
                                    int32_t y, int32_t width, int32_t height, const char* module) = 0;
    virtual bool DestroyWindow(WindowHandle window) = 0;
    // Sets or replaces timer `id` of the window, due every `periodMs`; non-zero
    // when set. Without a window nothing is set and 0 comes back.
    virtual uintptr_t SetTimer(WindowHandle window, uintptr_t id, uint32_t periodMs,
                               TimerProcedure procedure) = 0;
    virtual bool KillTimer(WindowHandle window, uintptr_t id) = 0;
    // The system-wide atom of a name: the same name gives the same atom; 0
    // when the system refuses.
    virtual uint16_t AddGlobalAtom(const char* name) = 0;
    // False when the key (with those modifiers) is already held, by this
    // program or another.
    virtual bool RegisterHotKey(WindowHandle window, int32_t id, uint32_t modifiers, uint32_t virtualKey) = 0;
    virtual bool UnregisterHotKey(WindowHandle window, int32_t id) = 0;
    // The system's default handling of a message.
    virtual intptr_t DefaultProcedure(WindowHandle window, uint32_t message, uintptr_t wparam,
                                      intptr_t lparam) = 0;

protected:
    ~IWindowHostService() = default;
};

// The service in use: the stand-in when selected (always off Windows), else
// the system's.
IWindowHostService& WindowHostService();

}  // namespace os
