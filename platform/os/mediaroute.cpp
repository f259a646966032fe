// Which media and window services the platform layer uses. Off Windows the
// platform library's stand-ins are the only ones. On Windows the system's
// are used unless the platform library in the process offers its stand-ins:
// they are looked up by name, so a module does not depend on them and runs
// against a platform library that lacks them.
#include "os/mediagraph.h"
#include "os/windowhost.h"

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "os/win32media.h"
#else
#include "plinth/osstandins.h"
#endif

namespace os {

#ifdef _WIN32

namespace {

template <typename Function>
Function PlatformLibraryExport(const char* name) {
    const HMODULE library = ::GetModuleHandleA("plinth.dll");
    if (!library) return nullptr;
    return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(::GetProcAddress(library, name)));
}

}  // namespace

IMediaGraphService& MediaGraphService() {
    using StandIn = IMediaGraphService* (*)();
    static const StandIn s_standIn = PlatformLibraryExport<StandIn>("PlinthStandIn_MediaGraphs");
    if (IMediaGraphService* service = s_standIn ? s_standIn() : nullptr) return *service;
    return Win32MediaGraphs();
}

IWindowHostService& WindowHostService() {
    using StandIn = IWindowHostService* (*)();
    static const StandIn s_standIn = PlatformLibraryExport<StandIn>("PlinthStandIn_WindowHost");
    if (IWindowHostService* service = s_standIn ? s_standIn() : nullptr) return *service;
    return Win32WindowHost();
}

void AnsiToWidePath(const char* text, char16_t* out, int32_t count) {
    if (!out || count <= 0) return;
    static_assert(sizeof(wchar_t) == sizeof(char16_t), "wide text is 16-bit on Windows");
    const int written =
        text ? ::MultiByteToWideChar(CP_ACP, MB_PRECOMPOSED, text, -1, reinterpret_cast<wchar_t*>(out), count)
             : 0;
    // 0 also when the text did not fit: the buffer then holds a cut path.
    if (written == 0) out[0] = 0;
    out[count - 1] = 0;
}

#else

IMediaGraphService& MediaGraphService() { return standin::MediaGraphs(); }

IWindowHostService& WindowHostService() { return standin::WindowHost(); }

void AnsiToWidePath(const char* text, char16_t* out, int32_t count) {
    if (!out || count <= 0) return;
    int32_t n = 0;
    for (; text && text[n]; ++n) {
        if (n == count - 1) {  // does not fit
            out[0] = 0;
            return;
        }
        out[n] = static_cast<unsigned char>(text[n]);
    }
    out[n] = 0;
}

#endif

}  // namespace os
