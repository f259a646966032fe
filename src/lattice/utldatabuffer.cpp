/*
 * Implements a byte buffer with separate read and write positions, plus the tables that decode
 * escapes in quoted text. A put secures room through EnsureWritable, copies, advances m_Put and
 * raises m_nMaxPut; reads are bounded by m_nMaxPut, not by capacity. Failures stay set in m_Error
 * and make later reads do nothing, so a caller can run a series of reads and test IsValid once at
 * the end. Positions are logical: At subtracts m_nOffset to find the byte, and InMemory tells
 * whether that byte is really there. Text scans look ahead with ClampPeek and PeekAt, then move
 * m_Get.
 */
#include "lattice/utldatabuffer.h"

#include <climits>
#include <cstring>

#include "lattice/keyvalues_text.h"
#include "lattice/strtools.h"

// ---------------------------------------------------------------------------
// Character conversions

CUtlCharConversion::CUtlCharConversion(char escapeChar, const char* delimiter, int pairCount,
                                       const ConversionPair* pairs)
    : m_escapeChar(escapeChar),
      m_pDelimiter(delimiter),
      m_delimiterLength(static_cast<int>(std::strlen(delimiter))),
      m_pairCount(pairCount < 0 ? 0 : (pairCount > 256 ? 256 : pairCount)),
      m_longestSequence(0) {
    // The zero fill matters: a character without a pair keeps length 0, which SequenceOf reports
    // as null. The delimiter is held as a pointer, so its text must outlive the conversion.
    std::memset(m_escapedChars, 0, sizeof m_escapedChars);
    std::memset(m_sequences, 0, sizeof m_sequences);
    for (int i = 0; i < m_pairCount; ++i) {
        // The cast keeps characters above 0x7F from becoming negative indexes where char is
        // signed.
        const unsigned char c = static_cast<unsigned char>(pairs[i].actual);
        // m_escapedChars keeps the order of the pairs, while m_sequences is indexed by the
        // character itself. If two pairs name the same character, the later sequence replaces the
        // earlier one.
        m_escapedChars[i] = pairs[i].actual;
        Sequence& s = m_sequences[c];
        size_t n = std::strlen(pairs[i].sequence);
        // A sequence is cut to 7 characters, leaving the eighth byte for the terminator.
        if (n > kMaxSequence - 1) n = kMaxSequence - 1;
        std::memcpy(s.text, pairs[i].sequence, n);
        s.text[n] = '\0';
        s.length = static_cast<int>(n);
        if (s.length > m_longestSequence) m_longestSequence = s.length;
    }
}

// Tries the pairs in table order and takes the first whose sequence begins the text. With "n"
// listed before "nn", the text "nn" matches "n" with length 1, so a longer sequence must come
// before its own prefix.
char CUtlCharConversion::MatchSequence(const char* text, int& length) const {
    for (int i = 0; i < m_pairCount; ++i) {
        const char c = m_escapedChars[i];
        const Sequence& s = m_sequences[static_cast<unsigned char>(c)];
        if (std::strncmp(text, s.text, static_cast<size_t>(s.length)) == 0) {
            length = s.length;
            return c;
        }
    }
    length = 0;
    return '\0';
}

const char* CUtlCharConversion::SequenceOf(char c, int& length) const {
    const Sequence& s = m_sequences[static_cast<unsigned char>(c)];
    length = s.length;
    return s.length ? s.text : nullptr;
}

CUtlCStringConversion::CUtlCStringConversion(char escapeChar, const char* delimiter, int pairCount,
                                             const ConversionPair* pairs)
    : CUtlCharConversion(escapeChar, delimiter, pairCount, pairs) {
    // Inverts the table, from the first character of a sequence to the character it stands for, so
    // that matching is a single lookup. Where two sequences begin alike, the later pair wins.
    std::memset(m_reverse, 0, sizeof m_reverse);
    for (int i = 0; i < m_pairCount; ++i) {
        const char c = m_escapedChars[i];
        const Sequence& s = m_sequences[static_cast<unsigned char>(c)];
        if (s.length > 0) m_reverse[static_cast<unsigned char>(s.text[0])] = c;
    }
}

// Reports length 1 for a hit whatever the stored sequence is, so this class suits one-character
// sequences. At the end of the text the lookup uses index 0, which stays 0 because empty sequences
// are not entered, and so gives no match.
char CUtlCStringConversion::MatchSequence(const char* text, int& length) const {
    const char c = m_reverse[static_cast<unsigned char>(text[0])];
    length = c ? 1 : 0;
    return c;
}

CUtlNoEscConversion::CUtlNoEscConversion(char escapeChar, const char* delimiter, int pairCount,
                                         const ConversionPair* pairs)
    : CUtlCharConversion(escapeChar, delimiter, pairCount, pairs) {}

char CUtlNoEscConversion::MatchSequence(const char*, int& length) const {
    length = 0;
    return '\0';
}

// Returns one shared object, built on the first call and owned by this function; callers must not
// delete it. Matching does not change it, so several buffers can use it at once.
CUtlCharConversion* CharConversion_EscapedStrings() {
    static const CUtlCharConversion::ConversionPair kPairs[] = {
        {'\n', "n"}, {'\t', "t"}, {'\v', "v"},   {'\b', "b"},  {'\r', "r"}, {'\f', "f"},
        {'\a', "a"}, {'\\', "\\"}, {'?', "?"}, {'\'', "'"}, {'"', "\""},
    };
    // The 11 must equal the number of entries in kPairs: a larger count would read past the table,
    // a smaller one would drop the last escapes.
    static CUtlCStringConversion s_conversion('\\', "\"", 11, kPairs);
    return &s_conversion;
}

CUtlCharConversion* CharConversion_PlainStrings() {
    static const CUtlCharConversion::ConversionPair kPairs[] = {{'\x7F', ""}};
    static CUtlNoEscConversion s_conversion('\x7F', "\"", 1, kPairs);
    return &s_conversion;
}

// ---------------------------------------------------------------------------
// Construction

CUtlDataBuffer::CUtlDataBuffer(int growSize, int initSize, int flags)
    : m_Memory(growSize, initSize),
      m_Flags(static_cast<uint8_t>(flags)),
      m_GetOverflowFunc(&CUtlDataBuffer::RefuseGet),
      m_PutOverflowFunc(&CUtlDataBuffer::GrowForPut) {
    // Base() then reads as an empty string before the first put.
    if (initSize > 0 && !IsReadOnly() && m_Memory.NumAllocated() > 0) m_Memory[0] = 0;
}

CUtlDataBuffer::CUtlDataBuffer(const void* memory, int size, int flags)
    // Read-only memory is never written: every put is refused first.
    : m_Memory(static_cast<unsigned char*>(const_cast<void*>(memory)), memory && size > 0 ? size : 0),
      m_Flags(static_cast<uint8_t>(flags)),
      m_GetOverflowFunc(&CUtlDataBuffer::RefuseGet),
      m_PutOverflowFunc(&CUtlDataBuffer::GrowForPut) {
    // Read-only memory counts as content from the start, so m_nMaxPut covers it whole. Writable
    // memory starts out empty instead: m_nMaxPut stays 0, its first byte is zeroed, and what the
    // caller had in it cannot be read through the buffer.
    if (IsReadOnly()) {
        m_nMaxPut = m_Memory.NumAllocated();
    } else if (m_Memory.NumAllocated() > 0) {
        m_Memory[0] = 0;
    }
}

CUtlDataBuffer::~CUtlDataBuffer() = default;

// A null handler restores the default: gets beyond memory are refused, puts try to grow.
void CUtlDataBuffer::SetOverflowHandlers(OverflowHandler getHandler, OverflowHandler putHandler) {
    m_GetOverflowFunc = getHandler ? getHandler : &CUtlDataBuffer::RefuseGet;
    m_PutOverflowFunc = putHandler ? putHandler : &CUtlDataBuffer::GrowForPut;
}

bool CUtlDataBuffer::RefuseGet(int) { return false; }

// Tests storage alone, not whether the bytes were ever written; that is the job of m_nMaxPut. With
// offset 0 and 16 bytes allocated, position 12 passes for 4 bytes and fails for 5. The 64-bit sum
// cannot overflow.
bool CUtlDataBuffer::InMemory(int pos, int n) const {
    const int64_t start = static_cast<int64_t>(pos) - m_nOffset;
    return start >= 0 && n >= 0 && start + n <= m_Memory.NumAllocated();
}

// ---------------------------------------------------------------------------
// Reading

void CUtlDataBuffer::SetReadPos(int origin, int offset) {
    int64_t pos;
    switch (origin) {
        case SEEK_FROM_CURRENT:
            pos = static_cast<int64_t>(m_Get) + offset;
            break;
        case SEEK_FROM_TAIL:
            // The offset counts backwards from the end of the content: with 10 bytes written, an
            // offset of 3 gives position 7.
            pos = static_cast<int64_t>(m_nMaxPut) - offset;
            break;
        default:
            pos = offset;
            break;
    }
    // A position before the start is as unreadable as one past the end.
    const bool bad = pos > m_nMaxPut || pos < 0;
    // The position moves even when it is bad, clamped to what fits the field. Landing exactly on
    // m_nMaxPut is still good; the next read is what fails. A good seek also clears an earlier get
    // error, which makes this the way to resume after running off the end.
    m_Get = static_cast<int32_t>(pos < 0 ? 0 : (pos > INT32_MAX ? INT32_MAX : pos));
    if (bad)
        m_Error |= GET_ERROR;
    else
        m_Error &= static_cast<uint8_t>(~GET_ERROR);
}

// The gate for reads that consume bytes. The range must lie within the written content first and
// in memory second; failing either sets the get bit, which then blocks later reads until a good
// SetReadPos.
bool CUtlDataBuffer::EnsureReadable(int n) {
    if (m_Error & GET_ERROR) return false;
    if (n < 0 || static_cast<int64_t>(m_Get) + n > m_nMaxPut) {
        m_Error |= GET_ERROR;
        return false;
    }
    if (InMemory(m_Get, n)) return true;
    // A true result is taken as a promise that the bytes are now addressable, so a handler must
    // not return true before they are.
    if ((this->*m_GetOverflowFunc)(n)) return true;
    m_Error |= GET_ERROR;
    return false;
}

// Looks ahead without moving m_Get or setting an error, so callers can probe beyond the end. The
// pointer goes stale once the memory grows or is replaced.
const void* CUtlDataBuffer::PeekAt(int n, int offset) {
    if (m_Error & GET_ERROR) return nullptr;
    const int64_t pos = static_cast<int64_t>(m_Get) + offset;
    if (n < 0 || pos < 0 || pos + n > m_nMaxPut) return nullptr;
    if (!InMemory(static_cast<int>(pos), n)) {
        // The handler may bring the bytes in; a refusal is not an error for a peek.
        if (!(this->*m_GetOverflowFunc)(static_cast<int>(pos - m_Get) + n)) return nullptr;
        if (!InMemory(static_cast<int>(pos), n)) return nullptr;
    }
    return At(static_cast<int>(pos));
}

// Shrinks count to the bytes that are both written and in memory, without calling the get handler.
// With m_Get 5, offset 2, count 128 and 20 bytes written, count becomes 13. Callers pass INT_MAX
// for "as much as there is", which is why the sums are 64-bit.
bool CUtlDataBuffer::ClampPeek(int offset, int& count) {
    const int64_t pos = static_cast<int64_t>(m_Get) + offset;
    int64_t end = pos + (count < 0 ? 0 : count);
    if (end > m_nMaxPut) end = m_nMaxPut;
    const int64_t memoryEnd = static_cast<int64_t>(m_nOffset) + m_Memory.NumAllocated();
    if (end > memoryEnd) end = memoryEnd;
    if (!IsValid() || pos < 0 || end <= pos) {
        count = 0;
        return false;
    }
    count = static_cast<int>(end - pos);
    return true;
}

// All or nothing: if fewer than n bytes remain, the destination is left untouched, m_Get stays and
// the get bit is set. A pending put error blocks reading too, since IsValid looks at both bits.
void CUtlDataBuffer::Get(void* destination, int n) {
    if (!IsValid() || n <= 0 || !EnsureReadable(n)) return;
    std::memcpy(destination, At(m_Get), static_cast<size_t>(n));
    m_Get += n;
}

char CUtlDataBuffer::ReadChar() {
    // Text and binary mode read the same single byte; text mode counts as
    // a one-field scan, which stops with the get bit at the end.
    if (!IsValid() || !EnsureReadable(1)) return '\0';
    return *At(m_Get++);
}

void CUtlDataBuffer::SkipWhitespace() {
    if (!IsText() || !IsValid()) return;
    for (;;) {
        // Reaching the end while skipping counts as a get error, so trailing blanks leave the
        // buffer invalid. Loops that skip and then read rely on this to stop.
        if (m_Get >= m_nMaxPut) {
            m_Error |= GET_ERROR;
            return;
        }
        if (!EnsureReadable(1)) return;
        // Scan what memory holds in one go.
        int64_t end = static_cast<int64_t>(m_nOffset) + m_Memory.NumAllocated();
        if (end > m_nMaxPut) end = m_nMaxPut;
        const char* p = At(m_Get);
        const int n = static_cast<int>(end - m_Get);
        int i = 0;
        while (i < n && IsCLocaleSpace(static_cast<unsigned char>(p[i]))) ++i;
        m_Get += i;
        if (i < n) return;
    }
}

// Expects the // right at m_Get, so blanks must be skipped beforehand. Returns whether a comment
// was there, not whether more text follows.
bool CUtlDataBuffer::SkipLineComment() {
    if (!IsText() || !MatchesAhead(0, "//", 2)) return false;
    m_Get += 2;
    for (;;) {
        // A comment on a last line without a newline ends here: the result is still true, but the
        // get bit is now set.
        if (!EnsureReadable(1)) return true;
        int64_t end = static_cast<int64_t>(m_nOffset) + m_Memory.NumAllocated();
        if (end > m_nMaxPut) end = m_nMaxPut;
        const int n = static_cast<int>(end - m_Get);
        const void* lf = std::memchr(At(m_Get), '\n', static_cast<size_t>(n));
        if (lf) {
            m_Get += static_cast<int>(static_cast<const char*>(lf) - At(m_Get)) + 1;
            return true;
        }
        m_Get += n;
    }
}

// Returns the offset from m_Get of the first non-blank, including the offset passed in, and leaves
// m_Get where it is.
int CUtlDataBuffer::CountWhitespaceAhead(int offset) {
    if (!IsText() || !IsValid()) return offset;
    int count = INT_MAX;
    if (!ClampPeek(offset, count)) return offset;
    const char* p = At(m_Get + offset);
    int i = 0;
    while (i < count && IsCLocaleSpace(static_cast<unsigned char>(p[i]))) ++i;
    return offset + i;
}

// The length counts one for the terminator and leaves out leading blanks: "  abc def" in text mode
// gives 4. An empty binary string gives 1, so 0 is free to mean that nothing is left to read.
int CUtlDataBuffer::NextStringLength() {
    if (!IsValid()) return 0;
    const int start = IsText() ? CountWhitespaceAhead(0) : 0;
    int offset = start;
    // In chunks, so a handler could bring further memory in between.
    for (;;) {
        int chunk = 128;
        if (!ClampPeek(offset, chunk)) {
            // The data ended without a terminator. What was found still counts as a string, with
            // one added for the terminator GetString will store.
            const int found = offset - start;
            return found > 0 ? found + 1 : 0;
        }
        const char* p = At(m_Get + offset);
        for (int i = 0; i < chunk; ++i) {
            const unsigned char c = static_cast<unsigned char>(p[i]);
            if (c == 0 || (IsText() && IsCLocaleSpace(c))) return offset + i - start + 1;
        }
        offset += chunk;
    }
}

bool CUtlDataBuffer::MatchesAhead(int offset, const char* text, int n) {
    if (m_Error & GET_ERROR) return false;
    const void* p = PeekAt(n, offset);
    return p && std::strncmp(static_cast<const char*>(p), text, static_cast<size_t>(n)) == 0;
}

// A string too long for the buffer is cut but consumed whole: "abcdef" with size 4 stores "abc"
// and moves m_Get by 6, so the next read starts at the right place.
void CUtlDataBuffer::GetString(char* buffer, int size) {
    if (!IsValid()) {
        if (buffer && size != 0) buffer[0] = '\0';
        return;
    }
    // Measured before the blanks are skipped; the length excludes them, so it still holds once
    // m_Get stands on the first character.
    const int length = NextStringLength();
    if (IsText()) SkipWhitespace();
    if (length == 0) {
        if (buffer && size != 0) buffer[0] = '\0';
        m_Error |= GET_ERROR;
        return;
    }
    const int chars = length - 1;
    int kept = chars;
    if (size > 0 && kept > size - 1) kept = size - 1;
    if (buffer) {
        std::memcpy(buffer, At(m_Get), static_cast<size_t>(kept));
        buffer[kept] = '\0';
    }
    m_Get += chars;
    // Binary strings own their zero byte, so it is consumed too; if the data ended without one,
    // this Get sets the error bit although the string was delivered. In text mode the blank that
    // ended the word stays for the next read.
    if (!IsText()) {
        char terminator;
        Get(&terminator, 1);
    }
}

char CUtlDataBuffer::ReadEscapedChar(CUtlCharConversion* conversion) {
    const char c = ReadChar();
    if (!IsValid() || c != conversion->EscapeChar()) return c;
    // MatchSequence needs zero-terminated text, which the buffer's content need not be, so the
    // bytes ahead go through a local copy.
    char sequence[16];
    int available = conversion->LongestSequence();
    if (available > static_cast<int>(sizeof sequence) - 1) available = static_cast<int>(sizeof sequence) - 1;
    if (!ClampPeek(0, available)) available = 0;
    if (available > 0) std::memcpy(sequence, At(m_Get), static_cast<size_t>(available));
    sequence[available] = '\0';
    int length = 0;
    const char converted = conversion->MatchSequence(sequence, length);
    // Keeps m_Get within the content even if a conversion reports more than it was given.
    if (length > available) length = available;
    m_Get += length;
    return converted;
}

// Reads text between delimiters, decoding escapes. With the C escapes, "a\"b" is taken as the run
// a, an escaped quote, the run b and then the closing quote, giving three characters. In binary
// mode, or without a conversion, it is a plain GetString.
void CUtlDataBuffer::ReadDelimited(CUtlCharConversion* conversion, char* buffer, int size) {
    if (!IsText() || !conversion) {
        GetString(buffer, size);
        return;
    }
    if (!IsValid()) {
        if (buffer && size != 0) buffer[0] = '\0';
        return;
    }
    SkipWhitespace();
    const char* delimiter = conversion->Delimiter();
    const int delimiterLength = conversion->DelimiterLength();
    if (!MatchesAhead(0, delimiter, delimiterLength)) return;
    m_Get += delimiterLength;

    // One place is kept back for the terminator. Size 0 sets no limit, as in GetString.
    const int limit = size > 0 ? size - 1 : INT_MAX;
    const char escape = conversion->EscapeChar();
    int stored = 0;
    while (IsValid()) {
        // Copy plain runs in one go; only delimiters and escapes need care.
        int count = INT_MAX;
        if (ClampPeek(0, count)) {
            const char* p = At(m_Get);
            int run = 0;
            while (run < count && p[run] != delimiter[0] && p[run] != escape) ++run;
            if (run > 0) {
                const int copy = run < limit - stored ? run : limit - stored;
                if (buffer && copy > 0) std::memcpy(buffer + stored, p, static_cast<size_t>(copy));
                // stored stops at the limit while m_Get passes the whole run, so text that does
                // not fit is still consumed up to the closing delimiter.
                stored += copy;
                m_Get += run;
                continue;
            }
        }
        // Reached when the next byte may start a delimiter or an escape. If a longer delimiter
        // matches in its first character alone, ReadEscapedChar below takes that character as
        // ordinary text. An escaped quote does not end the string, because its escape character is
        // met first and both are consumed together.
        if (MatchesAhead(0, delimiter, delimiterLength)) {
            m_Get += delimiterLength;
            break;
        }
        const char c = ReadEscapedChar(conversion);
        // Without a closing delimiter the read at the end of the data sets the get bit and the
        // loop stops; the text gathered so far is still terminated below.
        if (!IsValid()) break;
        if (stored < limit) {
            if (buffer) buffer[stored] = c;
            ++stored;
        }
    }
    if (buffer) buffer[stored] = '\0';
}

int CUtlDataBuffer::Scanf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    const int count = ScanfList(format, args);
    va_end(args);
    return count;
}

// Walks the format and the content side by side and stops at the first mismatch, keeping what was
// converted before it. "%d,%d" on "12;5" stores 12 and returns 1, with m_Get left on the
// semicolon.
int CUtlDataBuffer::ScanfList(const char* format, va_list args) {
    if (!IsText() || !format) return 0;
    int converted = 0;
    for (const char* f = format; *f;) {
        if (!IsValid()) break;
        // A lone % at the end of the format is matched as a literal character.
        const bool conversion = f[0] == '%' && f[1] != '\0';
        if (m_Get >= m_nMaxPut || !EnsureReadable(1)) {
            m_Error |= GET_ERROR;
            // A conversion with nothing to read stores 0.
            if (conversion) {
                // The argument types must match those of the main switch below, or va_arg reads
                // the wrong thing. Just the conversion reached at the end of the data gets its 0;
                // destinations after it keep their old values.
                switch (f[1]) {
                    case 'c': *va_arg(args, char*) = '\0'; break;
                    case 'd': case 'i': case 'x': *va_arg(args, int*) = 0; break;
                    case 'u': *va_arg(args, unsigned int*) = 0; break;
                    case 'f': *va_arg(args, float*) = 0.0f; break;
                    case 's': {
                        char* out = va_arg(args, char*);
                        const int size = va_arg(args, int);
                        if (out && size > 0) out[0] = '\0';
                        break;
                    }
                    default: break;
                }
            }
            break;
        }
        if (IsCLocaleSpace(static_cast<unsigned char>(*f))) {
            SkipWhitespace();
            ++f;
            continue;
        }
        if (!conversion) {
            if (*At(m_Get) != *f) break;
            ++m_Get;
            ++f;
            continue;
        }
        const char kind = f[1];
        f += 2;
        // Numbers look at no more than the next 128 bytes.
        int window = 128;
        if (!ClampPeek(0, window)) window = 0;
        const char* p = At(m_Get);
        int used = 0;
        bool stop = false;
        switch (kind) {
            case 'c':
                *va_arg(args, char*) = *p;
                used = 1;
                break;
            case 'd':
            case 'i':
            case 'x': {
                int* out = va_arg(args, int*);
                // %i is parsed in base 10 just like %d. When no digits are found, used stays 0:
                // the destination is left alone and the scan ends.
                const int32_t v = kvtext::ParseInt(p, window, kind == 'x' ? 16 : 10, &used);
                if (used) *out = v;
                break;
            }
            case 'u': {
                unsigned int* out = va_arg(args, unsigned int*);
                const uint32_t v = kvtext::ParseUnsigned(p, window, &used);
                if (used) *out = v;
                break;
            }
            case 'f': {
                float* out = va_arg(args, float*);
                const double v = kvtext::ParseFloat(p, window, &used);
                if (used) *out = static_cast<float>(v);
                break;
            }
            case 's': {
                // The destination's size travels with it: the read never goes past it.
                char* out = va_arg(args, char*);
                const int size = va_arg(args, int);
                if (!out || size <= 0) {
                    stop = true;
                    break;
                }
                GetString(out, size);
                if (!IsValid()) stop = true;
                // GetString has already moved m_Get. The -1 marks success without a further
                // advance, where 0 would mean failure.
                used = -1;
                break;
            }
            default:
                stop = true;
                break;
        }
        if (stop || used == 0) break;
        if (used > 0) m_Get += used;
        ++converted;
    }
    return converted;
}

// ---------------------------------------------------------------------------
// Writing

bool CUtlDataBuffer::EnsureWritable(int n) {
    // Returns false for read-only memory without setting the put bit; Put sets it itself.
    if ((m_Error & PUT_ERROR) || IsReadOnly() || n < 0) return false;
    if (InMemory(m_Put, n)) return true;
    if ((this->*m_PutOverflowFunc)(n)) return true;
    m_Error |= PUT_ERROR;
    return false;
}

// Writes all n bytes or none. The source must not lie in this buffer's own memory, since growing
// may move that memory before the copy.
void CUtlDataBuffer::Put(const void* bytes, int n) {
    if (n <= 0 || (m_Error & PUT_ERROR)) return;
    if (IsReadOnly()) {
        m_Error |= PUT_ERROR;
        return;
    }
    if (!EnsureWritable(n)) return;
    std::memcpy(At(m_Put), bytes, static_cast<size_t>(n));
    m_Put += n;
    TerminateAtPut();
}

// Indents lazily, when the first character after a newline arrives: at depth 2, writing a,
// newline, b gives "a\n\t\tb". An empty line gets its tabs as well, because its own newline is
// such a character. The very first line is not indented.
void CUtlDataBuffer::WriteChar(char c) {
    if (IsText() && m_Put > 0 && InMemory(m_Put - 1, 1) && *At(m_Put - 1) == '\n') PutIndentTabs();
    Put(&c, 1);
}

void CUtlDataBuffer::PutIndentTabs() {
    if (m_Flags & NO_AUTO_TABS) return;
    // Uses Put because WriteChar would see the newline before m_Put and call back here without
    // end.
    for (int i = 0; i < m_nTab; ++i) Put("\t", 1);
}

void CUtlDataBuffer::TerminateAtPut() {
    // Overwriting earlier content ends here, so no zero lands in the middle of it. When the
    // content grows, the zero goes just past it and is not counted: 3 bytes into an empty buffer
    // leave m_Put and m_nMaxPut at 3 with the zero at position 3.
    if (m_Put <= m_nMaxPut) return;
    if (!IsReadOnly() && !(m_Error & PUT_ERROR)) {
        // The terminator may grow owned memory like any put; a refusal is
        // not an error of the content written before it.
        if (EnsureWritable(1))
            *At(m_Put) = '\0';
        else
            m_Error &= static_cast<uint8_t>(~PUT_ERROR);
    }
    m_nMaxPut = m_Put;
}

// The default put handler. Caller memory is refused unless COPY_WHEN_GROWING allows the move to
// owned memory, after which Base() no longer points at the caller's block.
bool CUtlDataBuffer::GrowForPut(int n) {
    if (m_Memory.IsCallerOwned()) {
        if (!(m_Flags & COPY_WHEN_GROWING)) return false;
        MakeGrowable();
    }
    // Size needed from the start of memory: m_Put 60 and n 10 want 70, so a block of 64 is asked
    // to grow by 6.
    const int64_t wanted = static_cast<int64_t>(m_Put) - m_nOffset + n;
    if (wanted > INT32_MAX) return false;
    if (wanted > m_Memory.NumAllocated())
        m_Memory.GrowCapacity(static_cast<int32_t>(wanted - m_Memory.NumAllocated()));
    return true;
}

void CUtlDataBuffer::MakeGrowable(int growSize) {
    if (m_Memory.IsCallerOwned()) m_Memory.MakeGrowable(growSize);
}

void CUtlDataBuffer::ReserveBytes(int n) {
    if (n < 0) return;
    // One extra byte for the terminator, so that n bytes of content can be put and terminated
    // without growing again.
    int64_t wanted = static_cast<int64_t>(n) + 1;
    if (m_Memory.IsCallerOwned()) {
        if ((m_Flags & COPY_WHEN_GROWING) && m_Memory.NumAllocated() < wanted)
            MakeGrowable();
        else
            wanted = n;
    }
    // Memory still owned by the caller at this point is left as it is.
    if (!m_Memory.IsCallerOwned() && m_Memory.NumAllocated() < wanted && wanted <= INT32_MAX)
        m_Memory.ReserveCapacity(static_cast<int32_t>(wanted));
}
