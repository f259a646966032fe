// The map's entity text: a token reader and a cursor over one entity block.
//
// The text is a sequence of blocks, each "{", key and value tokens in pairs,
// then "}". It comes from downloaded maps, so nothing here reads past the
// text's terminator or writes past a token buffer, whatever the text holds.
#pragma once
#include <cstdint>

// A token buffer: at most 2047 characters and the terminator. Longer words
// and quoted tokens keep their first 2047 characters.
constexpr int32_t kMapTokenBytes = 2048;
using MapToken = char[kMapTokenBytes];

// Reads the next token of `text` into `token`. Returns the position after
// the token, or null (token empty) when the text holds no further token or
// `text` is null. A quoted token that runs into the terminator returns the
// terminator's position.
const char* MapEntity_NextToken(const char* text, MapToken& token);

// From just inside a block whose "{" was already read: the position after
// the "}" that closes it, skipping nested blocks; null when the text ends
// first.
const char* MapEntity_SkipToEndOfEntity(const char* text, MapToken& token);

// Scans pairs from `text` up to a "}" key or the end: true with the value of
// the first pair whose key equals `key` exactly (letter case counts). On
// false `value` is left as it was.
bool MapEntity_ValueOfKey(const char* text, const char* key, MapToken& value);

// A cursor over one entity block, in text the caller owns and keeps alive.
class CEntityMapData {
public:
    // `blockStart` points just after the block's "{".
    explicit CEntityMapData(const char* blockStart) : m_pBlockStart(blockStart), m_pCurrent(blockStart) {}

    // The next pair. False at the block's "}" (the position stays before it,
    // so the caller can read the brace again) and, with a warning, when the
    // text ends or a key has no value.
    bool GetNextKey(MapToken& key, MapToken& value);
    // Back to the block's first pair, then as GetNextKey.
    bool RewindAndGetKey(MapToken& key, MapToken& value);
    // MapEntity_ValueOfKey over the whole block; the position does not move.
    bool ValueOfKey(const char* key, MapToken& value);
    // Where the walk stopped; null once the text ended inside the block.
    const char* CurrentPosition() const { return m_pCurrent; }

private:
    const char* m_pBlockStart;
    const char* m_pCurrent;
};
