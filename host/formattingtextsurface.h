// A text surface that formats every string as the engine's would and keeps
// nothing, so an allocation count taken round a paint is the painter's own.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <cstdio>

#include "engine/tessel.h"

namespace host {

class FormattingTextSurface final : public IMatSystemSurface {
public:
    explicit FormattingTextSurface(int32_t characterWidth) : m_characterWidth(characterWidth) {}
    int32_t GetCharacterWidth(uint32_t, char16_t) override { return m_characterWidth; }
    void DrawColoredText(uint32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, const char* format,
                         ...) override {
        char buffer[256];
        va_list args;
        va_start(args, format);
        std::vsnprintf(buffer, sizeof buffer, format, args);
        va_end(args);
        ++texts;
    }
    int64_t texts = 0;

private:
    int32_t m_characterWidth;
};

}  // namespace host
