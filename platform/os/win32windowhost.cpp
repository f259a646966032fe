// The hidden window, its timers, global atoms and hot keys through the
// system (Windows only).
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "os/win32media.h"

namespace os {

namespace {

// The layer's procedure types are the system's, spelt without its headers.
static_assert(sizeof(LRESULT) == sizeof(intptr_t) && sizeof(WPARAM) == sizeof(uintptr_t) &&
                  sizeof(LPARAM) == sizeof(intptr_t) && sizeof(UINT) == sizeof(uint32_t) &&
                  sizeof(DWORD) == sizeof(uint32_t) && sizeof(UINT_PTR) == sizeof(uintptr_t),
              "procedure arguments match the system's");

// The handle is the system's HWND under another type, so null stays null in both directions.
HWND AsWindow(WindowHandle window) { return reinterpret_cast<HWND>(window); }

// The system's cursor resource of the arrow.
constexpr uintptr_t kArrowCursorResource = 32512;

class Win32WindowHostService final : public IWindowHostService {
public:
    bool RegisterWindowClass(const WindowClassDesc& desc) override {
        if (!desc.name || !desc.procedure) return false;
        WNDCLASSA windowClass{};
        windowClass.style = desc.style;
        // The cast goes through a plain `void (*)()` because compilers warn about a direct cast
        // between unlike procedure types. It is valid only while the argument sizes asserted above
        // and the OS_CALLBACK convention match the system's.
        windowClass.lpfnWndProc = reinterpret_cast<WNDPROC>(reinterpret_cast<void (*)()>(desc.procedure));
        // The lookup adds no reference to the module, and a null name means the program's own
        // executable. MakeWindow resolves its module the same way; both should name the same one,
        // since the system finds a class by name and instance together.
        windowClass.hInstance = ::GetModuleHandleA(desc.module);
        windowClass.hCursor = desc.arrowCursor
                                  ? ::LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(kArrowCursorResource))
                                  : nullptr;
        windowClass.hbrBackground =
            desc.blackBackground ? static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH)) : nullptr;
        windowClass.lpszClassName = desc.name;
        return ::RegisterClassA(&windowClass) != 0;
    }

    WindowHandle MakeWindow(const char* className, const char* caption, uint32_t style, int32_t x, int32_t y,
                            int32_t width, int32_t height, const char* module) override {
        // The default position INT32_MIN has the same bits as the system's CW_USEDEFAULT, so it
        // passes through unconverted. The window stays hidden as long as `style` lacks the visible
        // bit, as nothing here shows it.
        const HWND window = ::CreateWindowExA(0, className, caption, style, x, y, width, height, nullptr,
                                              nullptr, ::GetModuleHandleA(module), nullptr);
        return reinterpret_cast<WindowHandle>(window);
    }

    // The system refuses this from any thread but the one that made the window, and false comes
    // back.
    bool DestroyWindow(WindowHandle window) override {
        return window && ::DestroyWindow(AsWindow(window)) != 0;
    }

    uintptr_t SetTimer(WindowHandle window, uintptr_t id, uint32_t periodMs,
                       TimerProcedure procedure) override {
        // Without a window the system would make a thread timer under a new
        // identifier that nothing could kill by this one.
        if (!window) return 0;
        return ::SetTimer(AsWindow(window), id, periodMs,
                          reinterpret_cast<TIMERPROC>(reinterpret_cast<void (*)()>(procedure)));
    }

    // Timer messages already posted to the queue are not removed, so one may still arrive after
    // this returns true.
    bool KillTimer(WindowHandle window, uintptr_t id) override {
        return window && ::KillTimer(AsWindow(window), id) != 0;
    }

    // The system counts additions: adding a name again returns the same atom with its count raised
    // by one. Names compare without regard to case.
    uint16_t AddGlobalAtom(const char* name) override { return name ? ::GlobalAddAtomA(name) : 0; }

    bool RegisterHotKey(WindowHandle window, int32_t id, uint32_t modifiers, uint32_t virtualKey) override {
        // A null window is passed on here, unlike in the timer calls: the system then ties the hot
        // key to the calling thread and posts its messages to that thread's queue.
        return ::RegisterHotKey(AsWindow(window), id, modifiers, virtualKey) != 0;
    }

    bool UnregisterHotKey(WindowHandle window, int32_t id) override {
        return ::UnregisterHotKey(AsWindow(window), id) != 0;
    }

    intptr_t DefaultProcedure(WindowHandle window, uint32_t message, uintptr_t wparam,
                              intptr_t lparam) override {
        // The ANSI form matches RegisterClassA and CreateWindowExA above, so text in messages
        // keeps one encoding throughout.
        return ::DefWindowProcA(AsWindow(window), message, wparam, lparam);
    }
};

}  // namespace

IWindowHostService& Win32WindowHost() {
    static Win32WindowHostService s_service;
    return s_service;
}

}  // namespace os
