// A model's sequences as the engine's model information hands them out
// until the studio model data arrives: per sequence its activity, length
// and whether it loops. Sequence numbers are the table's indexes.
#pragma once
#include <cstdint>

struct ModelSequenceEntry {
    int32_t activity = -1;
    float duration = 0.0f;  // seconds for one pass of the cycle
    bool looping = false;
};

struct ModelSequenceTable {
    const ModelSequenceEntry* entries = nullptr;  // not owned
    int32_t count = 0;
};
