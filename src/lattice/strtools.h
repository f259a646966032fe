// Free functions on zero-terminated 8-bit texts and file paths.
//
// Buffer sizes are in bytes and include the terminator; every text these
// tools write is terminated within the size they are given, cut when it does
// not fit. Both '/' and '\' separate path components on input; paths built
// here use '\'.
#pragma once
#include <cstdarg>
#include <cstdint>

#include "plinth/platform.h"

// The C locale's white space (space, \t, \n, \v, \f, \r), for 8-bit and
// 16-bit characters alike: what the text formats and the caption and menu
// texts separate words with. Narrower than V_IsWideSpace (widechars.h), which
// also takes U+0085, U+00A0 and the wide spaces above U+00FF; not the text
// entry's word breaks (tessel::IsSpace), which leave out \v and \f.
inline bool IsCLocaleSpace(char16_t c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Characters of a terminated 16-bit text before its terminator.
inline int32_t V_WideLength(const char16_t* text) {
    int32_t n = 0;
    while (text[n]) ++n;
    return n;
}

// ---- copying, formatting and memory ----

// A copy of `text` on the module's allocator (release it with
// MemOverride_Free); null for a null text or when allocation fails.
char* String_Duplicate(const char* text);

// Overlap-safe copy of `n` bytes; returns n.
int32_t Bits_CopyBytes(void* destination, const void* from, int32_t n);
// Fills `n` bytes with the low byte of `value`.
void FillBytes(void* destination, int32_t value, int32_t n);

// Copies at most `size` bytes, zero-filling the rest of the destination when
// the text is shorter; the last byte is always a terminator.
void V_CopyN(char* destination, const char* from, int32_t size);
// Appends `from` (only its first `maxChars` characters when maxChars >= 0),
// keeping the whole text within size - 1 characters.
void V_ConcatN(char* destination, const char* from, int32_t size, int32_t maxChars = -1);
// printf into the destination; returns the length written, or `size` when
// the text was cut.
int32_t V_FormatN(char* destination, int32_t size, const char* format, ...) QM_PRINTF_FORMAT(3, 4);
int32_t V_FormatNList(char* destination, int32_t size, const char* format, va_list arguments);
// The bytes as lowercase hex pairs in memory order.
void V_BytesToHex(const void* data, int32_t n, char* destination, int32_t size);
// "1.23 MB", "1,024 bytes", ...: in one of eight static buffers used in turn.
const char* V_PrettyMemorySize(uint64_t bytes, int32_t decimals, bool base1024);

// ---- comparison and search ----

// -1, 0 or 1, comparing characters as signed 8-bit values.
int32_t V_CompareN(const char* a, const char* b, int32_t n);
// As V_CompareN with a..z folded to A..Z first: ASCII letters only, whatever
// character locale the process has set.
int32_t V_CompareNoCaseBounded(const char* a, const char* b, int32_t n);
int32_t V_CompareNoCase(const char* a, const char* b);
int32_t V_CompareNoCaseN(const char* a, const char* b, int32_t n);
// First case-insensitive occurrence of `search`; null when absent, when
// either is null or when `search` is empty.
const char* V_FindNoCaseUnchecked(const char* text, const char* search);
const char* V_FindNoCase(const char* text, const char* search);
char* V_FindNoCase(char* text, const char* search);
// Lower-cases A..Z in place.
char* V_LowerCase(char* text);

// ---- numbers (no whitespace skipped, no '+' accepted) ----

// Optional '-', then "0x" hex digits, an apostrophe and one character, or
// decimal digits.
int32_t V_ParseInt(const char* text);
// As V_ParseInt, with decimal points: the last point counts.
float V_ParseFloat(const char* text);

// ---- paths ----

bool V_PathIsAbsolute(const char* path);
// Appends '\' unless empty or already ending with a separator; stops the
// program when there is no room.
void V_AppendSlash(char* path, int32_t size);
void V_RemoveTrailingSeparator(char* path);
void V_ReplaceSlashes(char* path, char c);
// The text after the last '.' of the path; null when there is none or it
// ends the path or a separator follows it.
const char* V_FindExtension(const char* path);
void V_CopyExtension(const char* path, char* destination, int32_t size);
// The path without the extension of its last component (destination may be
// the path itself).
void V_RemoveExtension(const char* path, char* destination, int32_t size);
// `extension` carries its own '.'.
void V_AppendExtensionIfMissing(char* path, const char* extension, int32_t size);
void V_ReplaceExtension(char* path, const char* extension, int32_t size);
// The text up to and including the last separator before the last
// character; false (empty destination) when there is none.
bool V_CopyFolderPart(const char* path, char* destination, int32_t size);
// The last component without its extension; null (empty destination) for a
// null or empty path, else the destination.
char* V_BaseNameNoExtension(const char* path, char* destination, int32_t size);
// Characters [start, end); negative positions count from the end.
void V_CopySlice(const char* text, int32_t start, int32_t end, char* destination, int32_t size);
// The first `n` characters (the whole text when it is shorter).
void V_CopyLeft(const char* text, int32_t n, char* destination, int32_t size);
// Removes "." segments and folds ".." into the component before it; false
// when ".." would climb above the start. Separators become '\'.
bool V_CollapseDotSegments(char* path);
// Resolves `path` against `baseFolder` (or the working folder), collapses
// dot segments and uses '\' throughout. Stops the program when the working
// folder cannot be read or ".." climbs past the root.
void V_MakeAbsolutePath(char* destination, int32_t size, const char* path, const char* baseFolder = nullptr);
