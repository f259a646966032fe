// A 256-entry membership table over character codes, used by the text
// tokenizer for its break characters.
#pragma once

struct characterset_t {
    char set[256];
};

// Clears the table and marks every character of `characters`; does nothing
// when either argument is null.
void CharSet_Build(characterset_t* table, const char* characters);

inline bool CharSet_Contains(const characterset_t& table, char c) {
    return table.set[static_cast<unsigned char>(c)] != 0;
}
