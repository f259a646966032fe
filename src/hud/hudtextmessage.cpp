#include "hud/hudtextmessage.h"

#include <cstring>

#include "engine/engineclient.h"
#include "frame/clientutil.h"
#include "tessel/toolkit.h"

namespace {

CHudTextMessage g_HudTextMessage;

// Token characters: 'A' to 'z', which takes in '[', '\', ']', '^', '_' and
// '`' between the two cases.
bool IsTokenChar(char c) { return c >= 'A' && c <= 'z'; }

// Copies as much of `from` as fits before `end` (the last byte, kept for
// the terminator) and terminates; answers the new output position.
char* CopyBounded(char* out, const char* end, const char* from) {
    while (*from && out < end) *out++ = *from++;
    *out = '\0';
    return out;
}

char g_LookupBuffer[CHudTextMessage::kBufferBytes];

}  // namespace

IHudTextMessage* hudtextmessage = &g_HudTextMessage;

char* CHudTextMessage::LocaliseTextString(const char* text, char* buffer, int32_t size) {
    // Without a byte to terminate in there is nothing to write.
    if (!buffer || size <= 0) return buffer;
    char* out = buffer;
    char* const end = buffer + size - 1;
    *out = '\0';
    const char* in = text ? text : "";

    // One step per character or token, however many bytes a token expands
    // to; the bytes themselves are bounded by `end`.
    int32_t steps = size;
    while (*in && steps > 0 && out < end) {
        --steps;
        if (*in != '#') {
            *out++ = *in++;
            *out = '\0';
            continue;
        }

        const char* tokenStart = in + 1;
        char token[kMaxTokenChars + 1];
        int32_t length = 0;
        const char* after = tokenStart;
        while (IsTokenChar(*after)) {
            if (length < kMaxTokenChars) token[length++] = *after;
            ++after;
        }
        token[length] = '\0';

        const ClientTextMessage* message = Engine_GetTextMessage(token);
        if (!message || !message->text) {
            // Not a message name: the "#" stays and the name is read as text.
            *out++ = '#';
            *out = '\0';
            in = tokenStart;
            continue;
        }
        in = after;
        if (message->text[0] == '#') {
            tessel::ILocalizeService* localize = tessel::GetLocalizeService();
            const char16_t* wide = localize ? localize->Find(message->text) : nullptr;
            if (wide) {
                localize->ConvertWideToNarrow(wide, out, static_cast<int32_t>(end - out) + 1);
                out += std::strlen(out);
                continue;
            }
        }
        out = CopyBounded(out, end, message->text);
    }

    buffer[size - 1] = '\0';
    return buffer;
}

char* CHudTextMessage::ExpandMessageNames(const char* text) {
    return LocaliseTextString(text, m_szBuffer, kBufferBytes);
}

const char* CHudTextMessage::LookupString(const char* text, int32_t* destination) {
    if (!text) return "";
    if (text[0] != '#') return text;

    if (const ClientTextMessage* message = Engine_GetTextMessage(text + 1); message && message->text) {
        if (destination && message->effect < 0) *destination = -message->effect;
        return message->text;
    }

    tessel::ILocalizeService* localize = tessel::GetLocalizeService();
    const char16_t* wide = localize ? localize->Find(text + 1) : nullptr;
    if (!wide || !wide[0]) return text;
    localize->ConvertWideToNarrow(wide, g_LookupBuffer, static_cast<int32_t>(sizeof g_LookupBuffer));
    return g_LookupBuffer;
}
