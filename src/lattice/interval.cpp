/*
 * Parses a script's number pair into a start and a width, and draws a random value from the
 * result.
 */
#include "lattice/interval.h"

#include <cstdlib>
#include <cstring>

#include "lattice/keyvalues_text.h"
#include "trellis/trellis.h"

namespace {

// The next comma-separated piece, skipping empty ones as strtok does, but
// without its hidden state.
char* NextPiece(char*& cursor) {
    while (*cursor == ',') ++cursor;
    if (!*cursor) return nullptr;
    char* piece = cursor;
    while (*cursor && *cursor != ',') ++cursor;
    if (*cursor) *cursor++ = '\0';
    return piece;
}

}  // namespace

// "2,5" gives start 2 and range 3, "5,2" gives range -3, and null or empty text gives 0 and 0.
interval_t Interval_Parse(const char* text) {
    interval_t result;
    if (!text) return result;
    // NextPiece() writes terminators into its text, so the parse works on a copy, cut to 127
    // characters.
    char copy[128];
    std::strncpy(copy, text, sizeof copy - 1);
    copy[sizeof copy - 1] = '\0';
    char* cursor = copy;
    const char* first = NextPiece(cursor);
    if (!first) return result;
    result.start = static_cast<float>(kvtext::AtoF(first));
    if (const char* second = NextPiece(cursor))
        result.range = static_cast<float>(kvtext::AtoF(second) - result.start);
    return result;
}

float Interval_Random(const interval_t& interval) {
    if (interval.range == 0.0f) return interval.start;
    return interval.start + RandomFloat(0.0f, interval.range);
}
