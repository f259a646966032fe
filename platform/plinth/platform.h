// Basic build macros shared by the platform libraries and the modules.
#pragma once
#include <cstddef>
#include <cstdint>

#ifdef _WIN32
#define QM_DLL_EXPORT __declspec(dllexport)
#define QM_DLL_IMPORT __declspec(dllimport)
#else
#define QM_DLL_EXPORT __attribute__((visibility("default")))
#define QM_DLL_IMPORT
#endif

#ifdef PLINTH_BUILD
#define PLINTH_API QM_DLL_EXPORT
#else
#define PLINTH_API QM_DLL_IMPORT
#endif

#if defined(__GNUC__)
#define QM_PRINTF_FORMAT(fmtIndex, firstArg) __attribute__((format(printf, fmtIndex, firstArg)))
#else
#define QM_PRINTF_FORMAT(fmtIndex, firstArg)
#endif
