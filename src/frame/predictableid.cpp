/*
 * Formats a predictable id as text and owns the single per-command creation state, which
 * ClearCreationCounters resets and PredictableId_CreationState hands out read-only.
 */
#include "frame/predictableid.h"

#include <cstdio>
#include <cstring>

namespace {
PredictableIdCreationState g_CreationState;
}

const char* PredictableId::ToText() const {
    static char s_Text[kTextBuffer];
    std::snprintf(s_Text, sizeof s_Text, "pl(%i) cmd(%i) hash(%i) inst(%i) ack(%s)", GetPlayerSlot(),
                  GetCommandNumber(), GetHash(), GetInstance(), IsAcknowledged() ? "true" : "false");
    return s_Text;
}

void PredictableId::ClearCreationCounters() {
    // GetCommandNumber yields 0 to 1023, so -1 matches no id.
    g_CreationState.lastCommandNumber = -1;
    g_CreationState.creationCount = 0;
    std::memset(g_CreationState.instanceCounters, 0, sizeof g_CreationState.instanceCounters);
}

const PredictableIdCreationState& PredictableId_CreationState() { return g_CreationState; }
