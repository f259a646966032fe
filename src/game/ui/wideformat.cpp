/*
 * Builds wide strings for the menus in buffers the caller owns, with sizes given in bytes. A menu
 * can look up a format with localised, widen its 8-bit arguments and merge both with format_wide.
 */
#include "game/ui/wideformat.h"

#include "engine/tesselsurface.h"
#include "tessel/toolkit.h"

namespace qm::dialog {

void format_wide(char16_t* out, int32_t bytes, const char16_t* format, int32_t count,
                 const char16_t* const* args) {
    const int32_t capacity = bytes / static_cast<int32_t>(sizeof(char16_t));
    if (!out || capacity < 1) return;
    int32_t n = 0;
    auto put = [&](char16_t c) {
        // Text past the limit is dropped without a sign, and one unit stays free for the
        // terminator: 10 bytes hold 4 characters.
        if (n < capacity - 1) out[n++] = c;
    };
    for (const char16_t* p = format; p && *p; ++p) {
        // With arguments "a" and "b", "%s2-%s1" gives "b-a". Only one digit is read, so "%s10" is
        // the first argument followed by "0".
        if (p[0] == u'%' && p[1] == u's' && p[2] >= u'1' && p[2] <= u'9') {
            const int32_t index = p[2] - u'1';
            if (index < count && args && args[index])
                for (const char16_t* a = args[index]; *a; ++a) put(*a);
            // The loop's own increment skips the third character.
            p += 2;
            continue;
        }
        put(*p);
    }
    out[n] = u'\0';
}

const char16_t* localised(const char* token) {
    tessel::ILocalizeService* localize = tessel::GetLocalizeService();
    return localize && token ? localize->Find(token) : nullptr;
}

void widen(const char* text, char16_t* out, int32_t bytes) {
    const int32_t capacity = bytes / static_cast<int32_t>(sizeof(char16_t));
    if (!out || capacity < 1) return;
    if (tessel::ILocalizeService* localize = tessel::GetLocalizeService()) {
        out[0] = u'\0';
        localize->ConvertNarrowToWide(text ? text : "", out, bytes);
        return;
    }
    int32_t n = 0;
    // Without the unsigned cast, a byte such as 0xE9 could widen to 0xFFE9 instead of 0x00E9.
    for (; text && text[n] && n < capacity - 1; ++n) out[n] = static_cast<unsigned char>(text[n]);
    out[n] = u'\0';
}

}  // namespace qm::dialog
