#include "lattice/tokenizer.h"

namespace {

// Blanks, control characters and every byte from 0x80 up: the code taken as
// a signed 8-bit number is at most 32.
inline bool IsSkipped(char c) { return static_cast<signed char>(c) <= 32; }

inline bool IsBreak(const characterset_t* breakSet, char c) {
    return breakSet && CharSet_Contains(*breakSet, c);
}

// Appends to the token while there is room; the count of characters seen
// keeps going so the caller can tell the token was cut.
struct TokenWriter {
    char* out;
    int32_t size;
    int32_t length = 0;
    void Put(char c) {
        if (out && length < size - 1) out[length] = c;
        ++length;
    }
    void Finish() {
        if (!out || size <= 0) return;
        out[length < size ? length : size - 1] = '\0';
    }
};

}  // namespace

const char* Text_ParseToken(const char* text, char* tokenOut, int32_t tokenSize, bool* wasQuotedOut,
                            const characterset_t* breakSet) {
    if (wasQuotedOut) *wasQuotedOut = false;
    if (tokenOut && tokenSize > 0) tokenOut[0] = '\0';
    if (!text) return nullptr;

    const char* p = text;
    for (;;) {
        while (IsSkipped(*p)) {
            if (*p == '\0') return nullptr;
            ++p;
        }
        if (p[0] == '/' && p[1] == '/') {
            // The line feed stays, to be skipped as a blank.
            while (*p && *p != '\n') ++p;
            continue;
        }
        if (p[0] == '/' && p[1] == '*') {
            p += 2;
            while (*p && !(p[0] == '*' && p[1] == '/')) ++p;
            if (*p) p += 2;
            continue;
        }
        break;
    }

    TokenWriter token{tokenOut, tokenSize};
    if (*p == '"') {
        if (wasQuotedOut) *wasQuotedOut = true;
        ++p;
        while (*p && *p != '"') token.Put(*p++);
        token.Finish();
        return *p ? p + 1 : p;
    }
    if (IsBreak(breakSet, *p)) {
        token.Put(*p);
        token.Finish();
        return p + 1;
    }
    while (!IsSkipped(*p) && !IsBreak(breakSet, *p)) token.Put(*p++);
    token.Finish();
    return p;
}

const char* Text_ParseTokenDefault(const char* text, char* tokenOut, int32_t tokenSize, bool* wasQuotedOut) {
    static characterset_t s_breaks;
    static bool s_built = false;
    if (!s_built) {
        CharSet_Build(&s_breaks, "{}()':");
        s_built = true;
    }
    return Text_ParseToken(text, tokenOut, tokenSize, wasQuotedOut, &s_breaks);
}
