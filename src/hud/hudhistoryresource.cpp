#include "hud/hudhistoryresource.h"

void CHudHistoryResource::AddToHistory(int32_t kind, int32_t index, int32_t count) {
    m_Entries.Append(Entry{kind, index, count});
}
