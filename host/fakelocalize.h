// The GUI toolkit's localisation service ("TESSEL_Localize003") over a
// token table that tests fill. Conversions between 8-bit and wide text take
// each byte as one character (the host's texts are plain ASCII) and keep to
// the byte size they are given.
#pragma once
#include <cstdint>
#include <map>
#include <string>

#include "engine/tessel.h"

namespace host {

class FakeLocalize final : public tessel::ILocalizeService {
public:
    // Tokens are named without "#", compared without regard to case as the
    // engine's table does. A second add replaces the text.
    void AddToken(const std::string& token, const std::u16string& text);
    void Clear() { m_tokens.clear(); }

    const char16_t* Find(const char* token) override;
    int32_t ConvertNarrowToWide(const char* text, char16_t* wide, int32_t wideBytes) override;
    int32_t ConvertWideToNarrow(const char16_t* wide, char* text, int32_t bytes) override;
    int32_t FindIndex(const char*) override { return -1; }
    const char16_t* GetValueByIndex(int32_t) override { return nullptr; }
    void ConstructString(char16_t* buffer, int32_t bytes, int32_t, KeyValues*) override {
        if (buffer && bytes >= 2) buffer[0] = 0;
    }
    void AddString(const char* token, const char16_t* value, const char*) override {
        if (token && value) AddToken(token, value);
    }

    int32_t FindCalls() const { return m_findCalls; }

private:
    static std::string Key(const char* token);

    std::map<std::string, std::u16string> m_tokens;
    int32_t m_findCalls = 0;
};

}  // namespace host
