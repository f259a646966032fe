#include "host/texttokenizer.h"

#include "host/fakeengine.h"

namespace host {

namespace {

bool IsSpaceOrControl(char c) { return static_cast<unsigned char>(c) <= ' ' && c != '\0'; }
bool IsBrace(char c) { return c == '{' || c == '}'; }

// Appends while room is left, so a long token is consumed whole but stored cut.
struct TokenWriter {
    char* out;
    int32_t size;
    int32_t length = 0;
    void Put(char c) {
        if (length + 1 < size) out[length++] = c;
    }
    void Finish() {
        if (size > 0) out[length] = '\0';
    }
};

}  // namespace

const char* ParseTextToken(const char* data, char* token, int32_t size) {
    TokenWriter w{token, size};
    w.Finish();
    if (!data) return nullptr;

    for (;;) {
        while (IsSpaceOrControl(*data)) ++data;
        if (*data == '\0') return nullptr;
        if (data[0] == '/' && data[1] == '/') {
            while (*data != '\0' && *data != '\n') ++data;
            continue;
        }
        break;
    }

    if (*data == '"') {
        ++data;
        while (*data != '\0' && *data != '"') w.Put(*data++);
        if (*data == '"') ++data;
        w.Finish();
        return data;
    }
    if (IsBrace(*data)) {
        w.Put(*data++);
        w.Finish();
        return data;
    }
    while (*data != '\0' && !IsSpaceOrControl(*data) && !IsBrace(*data) && *data != '"') w.Put(*data++);
    w.Finish();
    return data;
}

// The engine client's text parse lives beside the tokenizer, so the engine
// client's own file keeps to its other duties.

const char* FakeEngineClient::ParseText(const char* data, char* token, int32_t size) {
    return ParseTextToken(data, token, size);
}

}  // namespace host
