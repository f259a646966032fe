#include "host/fakelocalize.h"

#include <cctype>

namespace host {

std::string FakeLocalize::Key(const char* token) {
    std::string key = token ? token : "";
    for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return key;
}

void FakeLocalize::AddToken(const std::string& token, const std::u16string& text) {
    m_tokens[Key(token.c_str())] = text;
}

const char16_t* FakeLocalize::Find(const char* token) {
    ++m_findCalls;
    if (!token) return nullptr;
    if (token[0] == '#') ++token;
    auto it = m_tokens.find(Key(token));
    return it == m_tokens.end() ? nullptr : it->second.c_str();
}

int32_t FakeLocalize::ConvertNarrowToWide(const char* text, char16_t* wide, int32_t wideBytes) {
    const int32_t capacity = wideBytes / static_cast<int32_t>(sizeof(char16_t));
    if (!wide || capacity <= 0) return 0;
    int32_t n = 0;
    if (text) {
        for (; n < capacity - 1 && text[n]; ++n)
            wide[n] = static_cast<char16_t>(static_cast<unsigned char>(text[n]));
    }
    wide[n] = 0;
    return n;
}

int32_t FakeLocalize::ConvertWideToNarrow(const char16_t* wide, char* text, int32_t bytes) {
    if (!text || bytes <= 0) return 0;
    int32_t n = 0;
    if (wide) {
        // Characters beyond 8 bits have no 8-bit form here.
        for (; n < bytes - 1 && wide[n]; ++n) text[n] = wide[n] < 0x100 ? static_cast<char>(wide[n]) : '?';
    }
    text[n] = '\0';
    return n;
}

}  // namespace host
