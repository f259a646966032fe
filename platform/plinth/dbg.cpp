/*
 * Formats messages into fixed stack buffers and passes them to one replaceable output function, or
 * to the default one when none is installed. The developer level is applied inside the default
 * output, so an installed function receives developer messages of all levels. Fatal errors take a
 * longer path through the error handler and end in an abort if that returns. The hooks and the
 * level are plain globals without locking.
 */
#include "plinth/dbg.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace {

SpewOutputFunc g_spew = nullptr;
ErrorHandlerFunc g_errorHandler = nullptr;
int g_developerLevel = 0;

// Long enough for any message the modules print; longer text is cut, never overrun.
constexpr int kSpewBufferSize = 4096;

void Emit(SpewType type, int level, const char* fmt, va_list args) {
    char buf[kSpewBufferSize];
    // At most 4095 characters are kept, and the terminator is always written.
    std::vsnprintf(buf, sizeof buf, fmt, args);
    (g_spew ? g_spew : SpewOutput_Default)(type, level, buf);
}

[[noreturn]] void DefaultErrorHandler(const char* text) {
    std::fprintf(stderr, "Error: %s", text);
    std::fflush(stderr);
    std::abort();
}

}  // namespace

// Returns the stored pointer, which is null when the default was in use; passing it back later
// restores exactly that state. SpewOutput_Get differs in that it names the default instead of
// null.
SpewOutputFunc SpewOutput_Set(SpewOutputFunc func) {
    SpewOutputFunc old = g_spew;
    g_spew = func;
    return old;
}

SpewOutputFunc SpewOutput_Get() { return g_spew ? g_spew : SpewOutput_Default; }

void SpewOutput_Default(SpewType type, int level, const char* text) {
    switch (type) {
    case SpewType::DevMessage:
    case SpewType::DevWarning:
        // At the starting level 0 a plain DevMsg, which has level 1, is hidden; after setting
        // level 1 it prints and level 2 is still hidden.
        if (level > g_developerLevel) return;
        break;
    default:
        break;
    }
    bool toErr = type != SpewType::Message && type != SpewType::DevMessage;
    std::FILE* out = toErr ? stderr : stdout;
    std::fputs(text, out);
    std::fflush(out);
}

void Spew_SetDeveloperLevel(int level) { g_developerLevel = level; }
int Spew_GetDeveloperLevel() { return g_developerLevel; }

ErrorHandlerFunc Error_SetHandler(ErrorHandlerFunc func) {
    ErrorHandlerFunc old = g_errorHandler;
    g_errorHandler = func;
    return old;
}

// A macro because va_start must run in the variadic function itself, with that function's last
// named parameter. It declares `args`, so it can appear once per scope.
#define QM_SPEW_VA(type, level, fmt)   \
    va_list args;                      \
    va_start(args, fmt);               \
    Emit(type, level, fmt, args);      \
    va_end(args)

void Msg(const char* fmt, ...) { QM_SPEW_VA(SpewType::Message, 0, fmt); }
void Warning(const char* fmt, ...) { QM_SPEW_VA(SpewType::Warning, 0, fmt); }
void DevMsg(int level, const char* fmt, ...) { QM_SPEW_VA(SpewType::DevMessage, level, fmt); }
void DevMsg(const char* fmt, ...) { QM_SPEW_VA(SpewType::DevMessage, 1, fmt); }
void DevWarning(int level, const char* fmt, ...) { QM_SPEW_VA(SpewType::DevWarning, level, fmt); }
void DevWarning(const char* fmt, ...) { QM_SPEW_VA(SpewType::DevWarning, 1, fmt); }

void Error(const char* fmt, ...) {
    char buf[kSpewBufferSize];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(buf, sizeof buf, fmt, args);
    va_end(args);
    // Called only when a function is installed: the default error handler prints the text itself,
    // and going through the default output as well would print it twice.
    if (g_spew) g_spew(SpewType::Error, 0, buf);
    // A handler may leave by throwing. If it returns, the next line aborts, which keeps the
    // promise that this function does not return.
    if (g_errorHandler) g_errorHandler(buf);
    DefaultErrorHandler(buf);
}

void Assert_Failed(const char* file, int line, const char* expression) {
    char buf[kSpewBufferSize];
    std::snprintf(buf, sizeof buf, "%s (%d) : Assertion Failed: %s\n", file, line, expression);
    (g_spew ? g_spew : SpewOutput_Default)(SpewType::Assert, 0, buf);
}

void Assert_FailedMsg(const char* file, int line, const char* fmt, ...) {
    // Half the final buffer, so a message of full length (2047 characters) still leaves about as
    // much room for the file name and line number.
    char msg[kSpewBufferSize / 2];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(msg, sizeof msg, fmt, args);
    va_end(args);
    char buf[kSpewBufferSize];
    std::snprintf(buf, sizeof buf, "%s (%d) : %s\n", file, line, msg);
    (g_spew ? g_spew : SpewOutput_Default)(SpewType::Assert, 0, buf);
}

#undef QM_SPEW_VA
