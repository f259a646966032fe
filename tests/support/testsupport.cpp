/*
 * Diverts spew messages into the innermost living capture and turns a fatal Error into an
 * exception, each by swapping a handler and restoring the earlier one on destruction.
 */
#include "support/testsupport.h"

namespace qmtest {

SpewCapture* SpewCapture::s_active = nullptr;

SpewCapture::SpewCapture() : m_previous(SpewOutput_Set(&SpewCapture::Handler)), m_outer(s_active) {
    s_active = this;
}

// Nested captures must end in reverse order of creation, or s_active is left pointing at a
// destroyed one.
SpewCapture::~SpewCapture() {
    s_active = m_outer;
    SpewOutput_Set(m_previous == &SpewOutput_Default ? nullptr : m_previous);
}

void SpewCapture::Handler(SpewType type, int level, const char* text) {
    // A static handler gets no object, so s_active names the receiver; null text is stored as
    // empty.
    if (s_active) s_active->m_lines.push_back({type, level, text ? text : ""});
}

std::string SpewCapture::Text(SpewType type) const {
    std::string all;
    for (const SpewLine& line : m_lines)
        if (line.type == type) all += line.text;
    return all;
}

std::string SpewCapture::AllText() const {
    std::string all;
    for (const SpewLine& line : m_lines) all += line.text;
    return all;
}

int SpewCapture::Count(SpewType type) const {
    int n = 0;
    for (const SpewLine& line : m_lines) n += line.type == type ? 1 : 0;
    return n;
}

namespace {
// Throwing leaves Error without returning to the failing code.
[[noreturn]] void ThrowingHandler(const char* text) { throw FatalError{text ? text : ""}; }
}  // namespace

ErrorTrap::ErrorTrap() : m_previous(Error_SetHandler(&ThrowingHandler)) {}
ErrorTrap::~ErrorTrap() { Error_SetHandler(m_previous); }

}  // namespace qmtest
