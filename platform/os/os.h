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

}  // namespace os
