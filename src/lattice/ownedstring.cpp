/*
 * Copies bytes or text into storage the object owns, growing it as needed; the text class builds
 * on the byte block's Set.
 */
#include "lattice/ownedstring.h"

#include <cstring>

void CUtlByteBlock::Set(const void* bytes, int32_t n) {
    if (!bytes || n < 0) n = 0;
    if (n > m_memory.NumAllocated()) m_memory.ReserveCapacity(n);
    // Memory that cannot grow takes only what fits.
    if (n > m_memory.NumAllocated()) n = m_memory.NumAllocated();
    if (n > 0) std::memmove(m_memory.Base(), bytes, static_cast<size_t>(n));
    m_length = n;
}

void CUtlOwnedString::Set(const char* text) {
    if (!text) return;
    // The terminator counts towards the length: "abc" takes 4 bytes, "" takes 1.
    CUtlByteBlock::Set(text, static_cast<int32_t>(std::strlen(text) + 1));
}

const char* CUtlOwnedString::Get() {
    if (m_length == 0) {
        const char empty = '\0';
        CUtlByteBlock::Set(&empty, 1);
    }
    return reinterpret_cast<const char*>(m_memory.Base());
}
