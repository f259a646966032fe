#include "frame/mapentities.h"

#include <array>
#include <cstring>

#include "plinth/dbg.h"

namespace {

// Characters that are tokens of their own, even inside a bare word.
constexpr std::array<bool, 256> kBreakCharacters = [] {
    std::array<bool, 256> table{};
    for (const char c : {'{', '}', '(', ')', '\''}) table[static_cast<unsigned char>(c)] = true;
    return table;
}();

bool IsBreak(char c) { return kBreakCharacters[static_cast<unsigned char>(c)]; }

// Blanks are read as signed bytes, so every byte above 127 counts as one and
// separates words. The terminator is handled apart from the blanks.
bool IsBlankOrNonAscii(char c) { return static_cast<signed char>(c) <= 32; }

bool IsToken(const MapToken& token, char c) { return token[0] == c && token[1] == '\0'; }

}  // namespace

const char* MapEntity_NextToken(const char* text, MapToken& token) {
    token[0] = '\0';
    if (!text) return nullptr;
    const char* p = text;
    for (;;) {
        while (*p != '\0' && IsBlankOrNonAscii(*p)) ++p;
        if (*p == '\0') return nullptr;
        if (p[0] == '/' && p[1] == '/') {
            while (*p != '\0' && *p != '\n') ++p;
            continue;
        }
        break;
    }

    int32_t length = 0;
    if (*p == '"') {
        ++p;
        // A quoted token too long for the buffer keeps what fits; the rest
        // up to the closing quote is skipped so the next read starts after it.
        while (*p != '\0' && *p != '"') {
            if (length < kMapTokenBytes - 1) token[length++] = *p;
            ++p;
        }
        token[length] = '\0';
        return *p == '"' ? p + 1 : p;
    }
    if (IsBreak(*p)) {
        token[0] = *p;
        token[1] = '\0';
        return p + 1;
    }
    while (*p != '\0' && !IsBlankOrNonAscii(*p) && !IsBreak(*p)) {
        if (length < kMapTokenBytes - 1) token[length++] = *p;
        ++p;
    }
    token[length] = '\0';
    return p;
}

const char* MapEntity_SkipToEndOfEntity(const char* text, MapToken& token) {
    int32_t depth = 1;
    const char* p = text;
    for (;;) {
        p = MapEntity_NextToken(p, token);
        if (!p) return nullptr;
        if (IsToken(token, '{')) {
            ++depth;
        } else if (IsToken(token, '}')) {
            if (depth == 1) return p;
            --depth;
        }
    }
}

bool MapEntity_ValueOfKey(const char* text, const char* key, MapToken& value) {
    MapToken token;
    const char* p = text;
    for (;;) {
        p = MapEntity_NextToken(p, token);
        if (!p || IsToken(token, '}')) return false;
        if (std::strcmp(token, key) == 0) {
            MapEntity_NextToken(p, value);
            return true;
        }
        p = MapEntity_NextToken(p, token);
    }
}

bool CEntityMapData::GetNextKey(MapToken& key, MapToken& value) {
    MapToken token;
    const char* next = MapEntity_NextToken(m_pCurrent, token);
    if (next && IsToken(token, '}')) return false;
    m_pCurrent = next;
    if (!next) {
        Warning("CEntityMapData::GetNextKey: EOF without closing brace\n");
        return false;
    }

    std::memcpy(key, token, std::strlen(token) + 1);
    // Map editors pad some keys ("origin   "); only spaces are trimmed.
    int32_t length = static_cast<int32_t>(std::strlen(key));
    while (length > 0 && key[length - 1] == ' ') key[--length] = '\0';

    m_pCurrent = MapEntity_NextToken(m_pCurrent, token);
    if (!m_pCurrent) {
        Warning("CEntityMapData::GetNextKey: EOF without closing brace\n");
        return false;
    }
    if (IsToken(token, '}')) {
        Warning("CEntityMapData::GetNextKey: closing brace without data\n");
        return false;
    }
    std::memcpy(value, token, std::strlen(token) + 1);
    return true;
}

bool CEntityMapData::RewindAndGetKey(MapToken& key, MapToken& value) {
    m_pCurrent = m_pBlockStart;
    return GetNextKey(key, value);
}

bool CEntityMapData::ValueOfKey(const char* key, MapToken& value) {
    return MapEntity_ValueOfKey(m_pBlockStart, key, value);
}
