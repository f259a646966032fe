// The engine client's notify area with its per-line duration and colour,
// recorded so tests and the host's run can read what prediction showed.
#include <cstdarg>
#include <cstdio>

#include "host/fakeengine.h"

namespace host {

void FakeEngineClient::Con_NXPrintf(const NotifyPrintInfo* info, const char* format, ...) {
    char text[512];
    va_list args;
    va_start(args, format);
    text[0] = '\0';
    if (format) std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    NotifyRecord record{};
    if (info) {
        record.line = info->index;
        record.duration = info->time_to_live;
        for (int i = 0; i < 3; ++i) record.colour[i] = info->color[i];
        record.fixedWidth = info->fixed_width_font;
    }
    record.text = text;
    m_notifyRecords.push_back(record);
}

}  // namespace host
