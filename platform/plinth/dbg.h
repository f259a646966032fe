// Message output, assertions and the fatal error call.
//
// Every message passes through one spew function that tests may replace to
// capture output by channel. `Error` is fatal: it hands the text to the error
// handler, which by default prints it and aborts; a test handler may instead
// leave by throwing. If a handler returns, the process aborts anyway.
#pragma once
#include "plinth/platform.h"

enum class SpewType : int32_t {
    Message = 0,
    Warning,
    Assert,
    Error,
    DevMessage,
    DevWarning,
};

// Receives every message: its channel, developer level (0 for the plain
// calls) and the formatted text. Installing null restores the default, which
// prints to standard output (warnings and errors to standard error) and hides
// developer messages above the developer level.
using SpewOutputFunc = void (*)(SpewType type, int level, const char* text);
using ErrorHandlerFunc = void (*)(const char* text);

PLINTH_API SpewOutputFunc SpewOutput_Set(SpewOutputFunc func);
PLINTH_API SpewOutputFunc SpewOutput_Get();
PLINTH_API void SpewOutput_Default(SpewType type, int level, const char* text);

// Developer messages of a level above this are not printed by the default output.
PLINTH_API void Spew_SetDeveloperLevel(int level);
PLINTH_API int Spew_GetDeveloperLevel();

PLINTH_API ErrorHandlerFunc Error_SetHandler(ErrorHandlerFunc func);

PLINTH_API void Msg(const char* fmt, ...) QM_PRINTF_FORMAT(1, 2);
PLINTH_API void Warning(const char* fmt, ...) QM_PRINTF_FORMAT(1, 2);
PLINTH_API void DevMsg(int level, const char* fmt, ...) QM_PRINTF_FORMAT(2, 3);
PLINTH_API void DevMsg(const char* fmt, ...) QM_PRINTF_FORMAT(1, 2);
PLINTH_API void DevWarning(int level, const char* fmt, ...) QM_PRINTF_FORMAT(2, 3);
PLINTH_API void DevWarning(const char* fmt, ...) QM_PRINTF_FORMAT(1, 2);
[[noreturn]] PLINTH_API void Error(const char* fmt, ...) QM_PRINTF_FORMAT(1, 2);

// Reports a failed assertion through the Assert channel; never stops.
PLINTH_API void Assert_Failed(const char* file, int line, const char* expression);
PLINTH_API void Assert_FailedMsg(const char* file, int line, const char* fmt, ...)
    QM_PRINTF_FORMAT(3, 4);

#define Assert(expr)                                                      \
    do {                                                                  \
        if (!(expr)) Assert_Failed(__FILE__, __LINE__, #expr);            \
    } while (0)

#define AssertMsg(expr, ...)                                              \
    do {                                                                  \
        if (!(expr)) Assert_FailedMsg(__FILE__, __LINE__, __VA_ARGS__);   \
    } while (0)
