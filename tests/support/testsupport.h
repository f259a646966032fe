// Helpers every test program shares: capture of messages by channel, and
// catching the fatal Error call.
#pragma once
#include <string>
#include <vector>

#include "plinth/dbg.h"

namespace qmtest {

struct SpewLine {
    SpewType type;
    int level;
    std::string text;
};

// Collects every message while alive; nothing reaches the console.
class SpewCapture {
public:
    SpewCapture();
    ~SpewCapture();
    SpewCapture(const SpewCapture&) = delete;
    SpewCapture& operator=(const SpewCapture&) = delete;

    const std::vector<SpewLine>& Lines() const { return m_lines; }
    // All text of one channel, concatenated.
    std::string Text(SpewType type) const;
    std::string AllText() const;
    int Count(SpewType type) const;
    void Clear() { m_lines.clear(); }

private:
    static void Handler(SpewType type, int level, const char* text);
    static SpewCapture* s_active;
    SpewOutputFunc m_previous;
    SpewCapture* m_outer;
    std::vector<SpewLine> m_lines;
};

// Thrown by the trapping error handler in place of ending the process.
struct FatalError {
    std::string text;
};

// While alive, Error throws FatalError instead of aborting.
class ErrorTrap {
public:
    ErrorTrap();
    ~ErrorTrap();
    ErrorTrap(const ErrorTrap&) = delete;
    ErrorTrap& operator=(const ErrorTrap&) = delete;

private:
    ErrorHandlerFunc m_previous;
};

}  // namespace qmtest

// Runs `statement` and expects it to end in Error with text containing `substring`.
#define EXPECT_FATAL_ERROR(statement, substring)                                  \
    do {                                                                          \
        ::qmtest::ErrorTrap qmErrorTrap_;                                         \
        bool qmCaught_ = false;                                                   \
        try {                                                                     \
            statement;                                                            \
        } catch (const ::qmtest::FatalError& e) {                                 \
            qmCaught_ = true;                                                     \
            EXPECT_NE(e.text.find(substring), std::string::npos)                  \
                << "fatal text was: " << e.text;                                  \
        }                                                                         \
        EXPECT_TRUE(qmCaught_) << "expected a fatal error from: " #statement;     \
    } while (0)
