// Thin operating-system layer: loading shared libraries and finding which
// module an address belongs to. Nothing above platform/ includes an OS header.
#pragma once
#include <cstdint>

namespace os {

// Opaque handle of a loaded shared library; null when loading failed.
using LibraryHandle = void*;

// Loads a shared library by path. On failure returns null and copies a
// readable reason into `error` (always terminated).
LibraryHandle LoadSharedLibrary(const char* path, char* error, int errorSize);
void* FindSymbol(LibraryHandle lib, const char* name);
void UnloadSharedLibrary(LibraryHandle lib);

// Full file name of the module (executable or shared library) that contains
// `address`. Returns false and writes an empty string when it cannot be told.
bool ModuleFileNameOfAddress(const void* address, char* out, int outSize);

// The process's current working folder. Returns false and writes an empty
// string when it cannot be read or does not fit.
bool CurrentWorkingFolder(char* out, int outSize);

// File name suffix of shared libraries on this platform (".so" or ".dll").
const char* SharedLibrarySuffix();

// Blocks the calling thread for about `milliseconds` (nothing for 0 or less).
void SleepMilliseconds(int32_t milliseconds);

// The system-wide mouse settings, three integers in this order: first
// acceleration threshold, second acceleration threshold, acceleration
// (speed). False when the system refused; on failure `params` is left as
// it was. A write lasts until the next one or the end of the session; it is
// never saved to the user's profile.
bool GetMouseParameters(int32_t params[3]);
bool SetMouseParameters(const int32_t params[3]);

// An in-memory stand-in for the mouse settings. Where the system has no such
// settings it is always used; on Windows tests select it, so that running
// them never changes the machine's mouse.
struct FakeMouseParameterStore {
    int32_t values[3] = {6, 10, 1};
    bool failGet = false;  // the next reads fail while set
    bool failSet = false;  // the next writes fail while set
    int32_t gets = 0;      // calls made, failed ones included
    int32_t sets = 0;
};
void UseFakeMouseParameters(bool use);
// The stand-in's state, for tests to seed and read.
FakeMouseParameterStore& FakeMouseParameters();

}  // namespace os
