// Builds compiled caption files for the host's scenes and the tests: tokens and texts packed into
// blocks in the order added, written through the same field table the
// client reads with. Broken files are made by patching the bytes.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "hud/captionfile.h"

namespace host {

class CaptionFileWriter {
public:
    explicit CaptionFileWriter(int32_t blockSize = 1024) : m_blockSize(blockSize) {}

    // Adds a token; its text gets a terminator and goes into the current
    // block, or a new one when it does not fit. Returns the entry as written.
    CaptionDirectoryEntry_t Add(const std::string& token, const std::u16string& text) {
        const int32_t bytes = static_cast<int32_t>(text.size() + 1) * 2;
        if (m_blocks.empty() || m_used + bytes > m_blockSize) {
            m_blocks.emplace_back(static_cast<size_t>(m_blockSize), '\0');
            m_used = 0;
        }
        std::string& block = m_blocks.back();
        for (size_t i = 0; i <= text.size(); ++i) {
            const char16_t c = i < text.size() ? text[i] : u'\0';
            block[static_cast<size_t>(m_used) + 2 * i] = static_cast<char>(c & 0xFF);
            block[static_cast<size_t>(m_used) + 2 * i + 1] = static_cast<char>(c >> 8);
        }
        CaptionDirectoryEntry_t entry;
        entry.hash = Caption_HashToken(token.c_str());
        entry.block = static_cast<int32_t>(m_blocks.size()) - 1;
        entry.offset = static_cast<uint16_t>(m_used);
        entry.length = static_cast<uint16_t>(bytes);
        m_entries.push_back(entry);
        m_used += bytes;
        return entry;
    }
    // An entry written as given (for entries that point anywhere).
    void AddRawEntry(const CaptionDirectoryEntry_t& entry) { m_entries.push_back(entry); }
    int32_t BlockCount() const { return static_cast<int32_t>(m_blocks.size()); }
    int32_t BlockSize() const { return m_blockSize; }
    // File offset of block 0: after the directory, 4-byte aligned.
    int32_t DataOffset() const {
        const int32_t end = kCaptionHeaderBytes + kCaptionEntryBytes * static_cast<int32_t>(m_entries.size());
        return (end + 3) & ~3;
    }

    std::string Bytes() const {
        CaptionFileHeader_t header;
        header.id = kCaptionFileId;
        header.version = kCaptionFileVersion;
        header.blockCount = BlockCount();
        header.blockSize = m_blockSize;
        header.directorySize = static_cast<int32_t>(m_entries.size());
        header.dataOffset = DataOffset();
        std::string out(static_cast<size_t>(header.dataOffset), '\0');
        CaptionHeader_Write(header, reinterpret_cast<uint8_t*>(&out[0]));
        for (size_t i = 0; i < m_entries.size(); ++i)
            CaptionEntry_Write(
                m_entries[i], reinterpret_cast<uint8_t*>(&out[kCaptionHeaderBytes + kCaptionEntryBytes * i]));
        for (const std::string& block : m_blocks) out += block;
        return out;
    }

    // Overwrites a little-endian 32-bit field of a file's bytes.
    static void Patch32(std::string& bytes, size_t offset, uint32_t value) {
        for (size_t i = 0; i < 4; ++i) bytes[offset + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
    }

private:
    int32_t m_blockSize;
    int32_t m_used = 0;
    std::vector<std::string> m_blocks;
    std::vector<CaptionDirectoryEntry_t> m_entries;
};

}  // namespace host
