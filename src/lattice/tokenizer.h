// Tokens of free text with comments, as the GUI's animation scripts are
// written: blanks separate words, // and /* */ are comments, quoted text is
// one token, and each character of a break set is a token of its own.
#pragma once
#include <cstdint>

#include "lattice/characterset.h"

// The next token of text, copied into tokenOut (at most tokenSize - 1
// characters; a longer token is cut, and still consumed whole). Returns the
// position after the token, or null when only blanks and comments remain.
// wasQuotedOut, when given, tells whether the token was in quote marks.
const char* Text_ParseToken(const char* text, char* tokenOut, int32_t tokenSize, bool* wasQuotedOut,
                            const characterset_t* breakSet);

// The same with the break set { } ( ) ' :
const char* Text_ParseTokenDefault(const char* text, char* tokenOut, int32_t tokenSize, bool* wasQuotedOut);
