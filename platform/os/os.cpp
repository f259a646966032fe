/*
 * Wraps library loading, symbol lookup, module names, the working folder and sleeping, once for
 * Windows and once for POSIX systems, behind the same signatures. A handle from LoadSharedLibrary
 * goes to FindSymbol and at the end to UnloadSharedLibrary; both accept null, so a failed load
 * needs no special case there.
 */
#include "os/os.h"

#include <cstdio>
#include <cstring>

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <direct.h>
#include <windows.h>
#else
#include <dlfcn.h>
#include <unistd.h>
#endif

namespace os {

namespace {
void CopyText(char* out, int outSize, const char* text) {
    if (!out || outSize <= 0) return;
    // Going through "%s" keeps percent signs in paths and messages from being read as formats.
    // Longer text is cut, with the terminator kept.
    std::snprintf(out, static_cast<size_t>(outSize), "%s", text ? text : "");
}
}  // namespace

#ifdef _WIN32

LibraryHandle LoadSharedLibrary(const char* path, char* error, int errorSize) {
    HMODULE h = ::LoadLibraryA(path);
    if (!h) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "LoadLibrary failed with error %lu", ::GetLastError());
        CopyText(error, errorSize, buf);
    } else {
        CopyText(error, errorSize, "");
    }
    return reinterpret_cast<LibraryHandle>(h);
}

void* FindSymbol(LibraryHandle lib, const char* name) {
    if (!lib) return nullptr;
    return reinterpret_cast<void*>(::GetProcAddress(static_cast<HMODULE>(lib), name));
}

void UnloadSharedLibrary(LibraryHandle lib) {
    if (lib) ::FreeLibrary(static_cast<HMODULE>(lib));
}

bool ModuleFileNameOfAddress(const void* address, char* out, int outSize) {
    CopyText(out, outSize, "");
    MEMORY_BASIC_INFORMATION info;
    if (!::VirtualQuery(address, &info, sizeof info) || !info.AllocationBase) return false;
    // For an address inside a loaded module, the allocation base is the module's load address,
    // which Windows also uses as its HMODULE.
    DWORD n =
        ::GetModuleFileNameA(static_cast<HMODULE>(info.AllocationBase), out, static_cast<DWORD>(outSize));
    // A cut name returns the full buffer size, so n equal to outSize means it did not fit.
    if (n == 0 || static_cast<int>(n) >= outSize) {
        CopyText(out, outSize, "");
        return false;
    }
    return true;
}

bool CurrentWorkingFolder(char* out, int outSize) {
    if (!out || outSize <= 0) return false;
    if (!::_getcwd(out, outSize)) {
        out[0] = '\0';
        return false;
    }
    return true;
}

const char* SharedLibrarySuffix() { return ".dll"; }

void SleepMilliseconds(int32_t milliseconds) {
    if (milliseconds > 0) ::Sleep(static_cast<DWORD>(milliseconds));
}

#else

LibraryHandle LoadSharedLibrary(const char* path, char* error, int errorSize) {
    // Local binding keeps each module's symbols to itself, as separate DLLs
    // are. A module stays mapped after it is released: its runtime's static
    // buffers then remain reachable, and loading it again finds it in place.
    void* h = ::dlopen(path, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    // dlerror describes the latest failure, so it is asked only when h is null; success writes an
    // empty reason.
    CopyText(error, errorSize, h ? "" : ::dlerror());
    return h;
}

void* FindSymbol(LibraryHandle lib, const char* name) {
    // Some systems, Linux among them, take a null handle as a request to search the whole process,
    // which could find an unrelated symbol.
    if (!lib) return nullptr;
    return ::dlsym(lib, name);
}

void UnloadSharedLibrary(LibraryHandle lib) {
    if (lib) ::dlclose(lib);
}

bool ModuleFileNameOfAddress(const void* address, char* out, int outSize) {
    CopyText(out, outSize, "");
    Dl_info info;
    if (!::dladdr(address, &info) || !info.dli_fname) return false;
    // The length leaves out the terminator, so a name of exactly outSize characters is refused
    // rather than cut.
    if (static_cast<int>(std::strlen(info.dli_fname)) >= outSize) return false;
    CopyText(out, outSize, info.dli_fname);
    return true;
}

bool CurrentWorkingFolder(char* out, int outSize) {
    if (!out || outSize <= 0) return false;
    if (!::getcwd(out, static_cast<size_t>(outSize))) {
        out[0] = '\0';
        return false;
    }
    return true;
}

const char* SharedLibrarySuffix() { return ".so"; }

void SleepMilliseconds(int32_t milliseconds) {
    if (milliseconds > 0) ::usleep(static_cast<useconds_t>(milliseconds) * 1000u);
}

#endif

}  // namespace os
