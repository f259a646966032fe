/*
 * Converts caption file headers and directory entries between raw bytes and structs, hashes token
 * names, and checks and extracts caption text. A loader parses the header first, because the
 * directory parser takes its entry count from the header stored in the file record. The directory
 * must be sorted by hash before FindHash can search it, so the functions that fill it sort at the
 * end. Text is copied from a block supplied by the caller, after the entry has been checked
 * against the header and the bytes really read.
 */
#include "hud/captionfile.h"

#include <cstring>

#include "lattice/checksum_crc.h"

namespace {

// Little-endian fields, read or written in place.
template <bool kWrite>
struct FieldIo {
    // Not const, because reader and writer share the type; the reading branch never stores through
    // it. The buffer's size is not checked here, so callers must supply a full record.
    uint8_t* bytes;
    int32_t at = 0;
    template <typename T>
    void Field(T& value, int32_t width) {
        if constexpr (kWrite) {
            const uint64_t raw = static_cast<uint64_t>(value);
            // Shifting makes the result independent of the machine's byte order and alignment:
            // 0x0102 at width 2 is stored as 02 01.
            for (int32_t i = 0; i < width; ++i) bytes[at + i] = static_cast<uint8_t>(raw >> (8 * i));
        } else {
            uint64_t raw = 0;
            // The reverse of the writer: 4B 43 43 44 gives 0x4443434B, which is kCaptionFileId.
            for (int32_t i = 0; i < width; ++i) raw |= static_cast<uint64_t>(bytes[at + i]) << (8 * i);
            // Signed fields come back negative through the 32-bit cast.
            value = static_cast<T>(static_cast<uint32_t>(raw));
        }
        at += width;
    }
};

// The order and widths here are the file layout: six fields of 4 bytes make kCaptionHeaderBytes,
// 24. Reordering the calls changes the format for reading and writing alike.
template <bool kWrite, typename Header>
void HeaderFields(FieldIo<kWrite>& io, Header& h) {
    io.Field(h.id, 4);
    io.Field(h.version, 4);
    io.Field(h.blockCount, 4);
    io.Field(h.blockSize, 4);
    io.Field(h.directorySize, 4);
    io.Field(h.dataOffset, 4);
}

// 4 + 4 + 2 + 2 bytes make kCaptionEntryBytes, 12.
template <bool kWrite, typename Entry>
void EntryFields(FieldIo<kWrite>& io, Entry& e) {
    io.Field(e.hash, 4);
    io.Field(e.block, 4);
    io.Field(e.offset, 2);
    io.Field(e.length, 2);
}

}  // namespace

void CaptionHeader_Read(const uint8_t bytes[kCaptionHeaderBytes], CaptionFileHeader_t& header) {
    FieldIo<false> io{const_cast<uint8_t*>(bytes)};
    HeaderFields(io, header);
}

void CaptionHeader_Write(const CaptionFileHeader_t& header, uint8_t bytes[kCaptionHeaderBytes]) {
    FieldIo<true> io{bytes};
    // Field takes a mutable reference for the reader's sake, so the writer passes a copy of the
    // const header.
    CaptionFileHeader_t copy = header;
    HeaderFields(io, copy);
}

void CaptionEntry_Read(const uint8_t bytes[kCaptionEntryBytes], CaptionDirectoryEntry_t& entry) {
    FieldIo<false> io{const_cast<uint8_t*>(bytes)};
    EntryFields(io, entry);
}

void CaptionEntry_Write(const CaptionDirectoryEntry_t& entry, uint8_t bytes[kCaptionEntryBytes]) {
    FieldIo<true> io{bytes};
    CaptionDirectoryEntry_t copy = entry;
    EntryFields(io, copy);
}

// Feeding the CRC piece by piece gives the same value as one pass: a name of 130 characters goes
// in as 64, 64 and 2. Bytes outside A-Z pass unchanged, and a null name hashes like an empty one.
uint32_t Caption_HashToken(const char* name) {
    CRC32_t crc;
    CRC32_Start(&crc);
    if (name) {
        // Lower-cased in small pieces: no copy of the whole name is needed.
        uint8_t chunk[64];
        int32_t n = 0;
        for (const char* p = name; *p; ++p) {
            char c = *p;
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
            chunk[n++] = static_cast<uint8_t>(c);
            if (n == static_cast<int32_t>(sizeof(chunk))) {
                CRC32_Update(&crc, chunk, n);
                n = 0;
            }
        }
        // Flushes the remainder; a name of exactly 64 characters leaves none.
        if (n) CRC32_Update(&crc, chunk, n);
    }
    CRC32_Finish(&crc);
    return crc;
}

void CaptionFile_t::CopyFrom(const CaptionFile_t& other) {
    // The source must be a different record, since emptying this directory would empty it too.
    directory.RemoveAll();
    for (int32_t i = 0; i < other.directory.Count(); ++i) directory.InsertNoSort(other.directory[i]);
    // Entries went in unsorted, so the order is restored once here rather than at each insertion;
    // Find relies on it.
    directory.RedoSort();
    header = other.header;
    path = other.path;
}

int32_t CaptionFile_t::FindHash(uint32_t hash) const {
    CaptionDirectoryEntry_t key;
    // CaptionEntryLess compares hashes alone, so the key's other fields can keep their defaults.
    key.hash = hash;
    return directory.Find(key);
}

bool CaptionFile_t::IsEntryUsable(int32_t index) const {
    if (!directory.IsValidIndex(index)) return false;
    const CaptionDirectoryEntry_t& e = directory[index];
    if (header.blockSize <= 0 || header.blockSize > kCaptionMaxBlockBytes) return false;
    if (e.block < 0 || e.block >= header.blockCount) return false;
    // Text may end exactly at the block's end: with a block size of 8192, offset 8000 and length
    // 192 pass, length 194 does not. The largest possible sum, 131070, cannot overflow.
    return static_cast<int32_t>(e.offset) + static_cast<int32_t>(e.length) <= header.blockSize;
}

CaptionFileStatus CaptionFile_ParseHeader(const uint8_t* bytes, int32_t size, CaptionFileHeader_t& header) {
    // Cleared first, so input too short to hold a header leaves no old values behind.
    header = CaptionFileHeader_t{};
    if (!bytes || size < kCaptionHeaderBytes) return CaptionFileStatus::BadId;
    CaptionHeader_Read(bytes, header);
    if (header.id != kCaptionFileId) return CaptionFileStatus::BadId;
    if (header.version != kCaptionFileVersion) return CaptionFileStatus::BadVersion;
    // Tested before the block size, so a file with both faults reports the one the loader treats
    // as fatal.
    if (header.directorySize < 0 || header.directorySize > kCaptionMaxDirectoryEntries)
        return CaptionFileStatus::BadDirectorySize;
    if (header.blockSize <= 0 || header.blockSize > kCaptionMaxBlockBytes)
        return CaptionFileStatus::BadBlockSize;
    return CaptionFileStatus::Ok;
}

int32_t CaptionFile_ParseDirectory(const uint8_t* bytes, int32_t size, CaptionFile_t& file) {
    int32_t count = file.header.directorySize;
    if (count < 0 || !bytes || size < 0) count = 0;
    // A truncated file gives just its whole entries: 605 bytes with a directory size of 100 keep
    // 50, and the last 5 bytes are ignored. This also bounds the offsets in the loop below.
    if (count > size / kCaptionEntryBytes) count = size / kCaptionEntryBytes;
    file.directory.RemoveAll();
    for (int32_t i = 0; i < count; ++i) {
        CaptionDirectoryEntry_t entry;
        CaptionEntry_Read(bytes + i * kCaptionEntryBytes, entry);
        file.directory.InsertNoSort(entry);
    }
    file.directory.RedoSort();
    return count;
}

bool CaptionFile_CopyText(const CaptionFile_t& file, int32_t index, const uint8_t* block, int32_t validBytes,
                          std::u16string& text) {
    if (!block || !file.IsEntryUsable(index)) return false;
    const CaptionDirectoryEntry_t& e = file.directory[index];
    const int32_t length = e.length & ~1;  // whole characters only
    // Uses the rounded length, so a dropped odd byte need not have been read. The text is resized
    // only after this last check, which keeps it untouched on failure.
    if (static_cast<int32_t>(e.offset) + length > validBytes) return false;
    const uint8_t* from = block + e.offset;
    text.resize(static_cast<size_t>(length / 2));
    for (int32_t i = 0; i < length / 2; ++i)
        text[static_cast<size_t>(i)] = static_cast<char16_t>(from[2 * i] | (from[2 * i + 1] << 8));
    return true;
}
