// A block of bytes that owns its storage, and a text kept in one.
#pragma once
#include <cstdint>

#include "lattice/utlmemory.h"

class CUtlByteBlock {
public:
    explicit CUtlByteBlock(int32_t growSize = 0, int32_t initialBytes = 0)
        : m_memory(growSize, initialBytes) {}
    // Over caller-owned memory, which never grows: a longer Set is cut to it.
    CUtlByteBlock(unsigned char* memory, int32_t size) : m_memory(memory, size) {}

    // Copies n bytes (null bytes mean none); the source may overlap the block.
    void Set(const void* bytes, int32_t n);

    const unsigned char* Get() const { return m_memory.Base(); }
    unsigned char* Get() { return m_memory.Base(); }
    int32_t Length() const { return m_length; }

protected:
    CUtlMemory<unsigned char> m_memory;
    int32_t m_length = 0;
};

class CUtlOwnedString : public CUtlByteBlock {
public:
    CUtlOwnedString() = default;

    // Keeps a copy of text with its terminator; null changes nothing.
    void Set(const char* text);
    // The text; "" when nothing is held (kept then in a 1-byte block).
    const char* Get();
};
