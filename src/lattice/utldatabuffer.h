// A byte buffer with independent read ("get") and write ("put") positions.
// Binary mode moves raw bytes and zero-terminated strings; text mode skips
// whitespace and // comments, ends strings at whitespace, reads quoted text
// through an escape table, and indents written lines with tabs. The buffer
// either owns growable memory or wraps memory its caller owns.
#pragma once
#include <cstdarg>
#include <cstdint>

#include "lattice/utlmemory.h"

// How delimited (quoted) strings escape characters.
class CUtlCharConversion {
public:
    struct ConversionPair {
        char actual;
        const char* sequence;  // the text after the escape character
    };

    CUtlCharConversion(char escapeChar, const char* delimiter, int pairCount, const ConversionPair* pairs);

    // The character an escape sequence stands for, from the text after the
    // escape character (zero-terminated); 0 with length 0 when none matches.
    virtual char MatchSequence(const char* text, int& length) const;

    char EscapeChar() const { return m_escapeChar; }
    const char* Delimiter() const { return m_pDelimiter; }
    int DelimiterLength() const { return m_delimiterLength; }
    int LongestSequence() const { return m_longestSequence; }
    // The escape sequence of a character; null with length 0 when it has none.
    const char* SequenceOf(char c, int& length) const;

protected:
    static constexpr int kMaxSequence = 8;

    char m_escapeChar;
    const char* m_pDelimiter;
    int m_delimiterLength;
    int m_pairCount;
    char m_escapedChars[256];
    struct Sequence {
        int length;
        char text[kMaxSequence];
    };
    Sequence m_sequences[256];
    int m_longestSequence;
};

// Backslash escapes: \n \t \v \b \r \f \a \\ \? \' \"
class CUtlCStringConversion : public CUtlCharConversion {
public:
    CUtlCStringConversion(char escapeChar, const char* delimiter, int pairCount, const ConversionPair* pairs);
    char MatchSequence(const char* text, int& length) const override;

private:
    char m_reverse[256];
};

// Quoted text without escapes: nothing is ever converted.
class CUtlNoEscConversion : public CUtlCharConversion {
public:
    CUtlNoEscConversion(char escapeChar, const char* delimiter, int pairCount, const ConversionPair* pairs);
    char MatchSequence(const char* text, int& length) const override;
};

CUtlCharConversion* CharConversion_EscapedStrings();
CUtlCharConversion* CharConversion_PlainStrings();

class CUtlDataBuffer {
public:
    enum Flags : uint8_t {
        TEXT_MODE = 0x1,
        COPY_WHEN_GROWING = 0x2,  // caller-owned memory may be copied into owned memory for room
        READ_ONLY = 0x8,          // the whole memory is content; no put succeeds
        NO_AUTO_TABS = 0x10,
    };
    enum ErrorBits : uint8_t {
        PUT_ERROR = 0x1,
        GET_ERROR = 0x2,
    };
    enum SeekOrigin : int {
        SEEK_FROM_HEAD = 0,
        SEEK_FROM_CURRENT = 1,
        SEEK_FROM_TAIL = 2,
    };

    // Asked for the number of bytes needed; true when they were made available.
    using OverflowHandler = bool (CUtlDataBuffer::*)(int size);

    CUtlDataBuffer(int growSize = 0, int initSize = 0, int flags = 0);
    // Wraps caller memory of `size` bytes, never freed by the buffer.
    CUtlDataBuffer(const void* memory, int size, int flags);
    ~CUtlDataBuffer();

    CUtlDataBuffer(const CUtlDataBuffer&) = delete;
    CUtlDataBuffer& operator=(const CUtlDataBuffer&) = delete;

    // Reading.
    void SetReadPos(int origin, int offset);
    bool EnsureReadable(int n);
    const void* PeekAt(int n, int offset = 0);
    bool ClampPeek(int offset, int& count);
    void Get(void* destination, int n);
    char ReadChar();
    void SkipWhitespace();
    bool SkipLineComment();
    int CountWhitespaceAhead(int offset);
    int NextStringLength();
    bool MatchesAhead(int offset, const char* text, int n);
    // size counts the terminator; 0 means the caller vouches for the room.
    void GetString(char* buffer, int size);
    char ReadEscapedChar(CUtlCharConversion* conversion);
    void ReadDelimited(CUtlCharConversion* conversion, char* buffer, int size);
    // Text mode: blanks, %c %d %i %x %u %f and %s, where %s takes two
    // arguments, the destination and its size in bytes (terminator
    // included), and never writes past it. Returns the fields converted.
    int Scanf(const char* format, ...);
    int ScanfList(const char* format, va_list args);

    // Writing.
    bool EnsureWritable(int n);
    void Put(const void* bytes, int n);
    void WriteChar(char c);
    void PutIndentTabs();
    void TerminateAtPut();
    bool GrowForPut(int n);
    void MakeGrowable(int growSize = 0);
    void ReserveBytes(int n);

    // State.
    bool IsValid() const { return m_Error == 0; }
    uint8_t ErrorState() const { return m_Error; }
    bool IsText() const { return (m_Flags & TEXT_MODE) != 0; }
    bool IsReadOnly() const { return (m_Flags & READ_ONLY) != 0; }
    bool IsCallerOwned() const { return m_Memory.IsCallerOwned(); }
    int ReadPos() const { return m_Get; }
    int WritePos() const { return m_Put; }
    int MaxPut() const { return m_nMaxPut; }
    const char* Base() const { return reinterpret_cast<const char*>(m_Memory.Base()); }
    int Capacity() const { return m_Memory.NumAllocated(); }
    void SetTabDepth(int depth) { m_nTab = depth < 0 ? 0 : depth; }
    int TabDepth() const { return m_nTab; }
    void SetOverflowHandlers(OverflowHandler getHandler, OverflowHandler putHandler);

private:
    bool RefuseGet(int size);
    bool OnGetOverflow(int size);
    bool OnPutOverflow(int size);
    const char* At(int pos) const { return reinterpret_cast<const char*>(m_Memory.Base()) + (pos - m_nOffset); }
    char* At(int pos) { return reinterpret_cast<char*>(m_Memory.Base()) + (pos - m_nOffset); }
    bool InMemory(int pos, int n) const;

    CUtlMemory<unsigned char> m_Memory;
    int32_t m_Get = 0;
    int32_t m_Put = 0;
    uint8_t m_Error = 0;
    uint8_t m_Flags = 0;
    uint8_t m_Reserved = 0;
    int32_t m_nTab = 0;
    int32_t m_nMaxPut = 0;
    int32_t m_nOffset = 0;
    OverflowHandler m_GetOverflowFunc;
    OverflowHandler m_PutOverflowFunc;
};
