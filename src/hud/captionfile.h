// Compiled caption files: a header, a directory of caption tokens keyed by
// the hash of their names, and the texts packed into fixed-size data blocks
// that are read only when a caption needs them. All integers little-endian.
//
//   header     24 bytes: id "KCCD", version 1, block count, block size,
//              directory size (entries), file offset of data block 0
//   directory  12 bytes per entry: hash, block, offset (16 bits), length
//              in bytes with the terminator (16 bits)
//   blocks     block n at data offset + n * block size; texts UTF-16LE,
//              zero-terminated, each wholly inside one block
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/datacache.h"
#include "lattice/UtlSortVector.h"
#include "lattice/utlrbtree.h"
#include "lattice/utlsymbol.h"

constexpr uint32_t kCaptionFileId = 0x4443434Bu;  // "KCCD" read as a little-endian integer
constexpr int32_t kCaptionFileVersion = 1;
constexpr int32_t kCaptionHeaderBytes = 24;
constexpr int32_t kCaptionEntryBytes = 12;
// The caption compiler's limit; one more is a broken file.
constexpr int32_t kCaptionMaxDirectoryEntries = 65536;
// The data-cache section that holds blocks, and what each block costs in it
// beyond its bytes (its record). A block must fit the section on its own.
constexpr int32_t kCaptionSectionBytes = 16384;
constexpr int32_t kCaptionBlockOverhead = 24;
constexpr int32_t kCaptionMaxBlockBytes = kCaptionSectionBytes - kCaptionBlockOverhead;

struct CaptionFileHeader_t {
    uint32_t id = 0;
    int32_t version = 0;
    int32_t blockCount = 0;
    int32_t blockSize = 0;      // bytes
    int32_t directorySize = 0;  // entries
    int32_t dataOffset = 0;     // file offset of block 0
};

struct CaptionDirectoryEntry_t {
    uint32_t hash = 0;    // Caption_HashToken of the token name
    int32_t block = 0;    // data block holding the text
    uint16_t offset = 0;  // bytes into the block
    uint16_t length = 0;  // bytes, terminator included
};

// One field table for both directions, so reader and writer cannot drift.
void CaptionHeader_Read(const uint8_t bytes[kCaptionHeaderBytes], CaptionFileHeader_t& header);
void CaptionHeader_Write(const CaptionFileHeader_t& header, uint8_t bytes[kCaptionHeaderBytes]);
void CaptionEntry_Read(const uint8_t bytes[kCaptionEntryBytes], CaptionDirectoryEntry_t& entry);
void CaptionEntry_Write(const CaptionDirectoryEntry_t& entry, uint8_t bytes[kCaptionEntryBytes]);

// CRC-32 of the name with A-Z lower-cased, terminator excluded.
uint32_t Caption_HashToken(const char* name);

// A cached block of a file: which block, and its record's data-cache handle
// (stale once the section evicted the record).
struct CaptionBlockEntry_t {
    int32_t fileIndex = 0;  // position of the file in the file list
    int32_t blockNumber = 0;
    DataCacheHandle handle = kDataCacheInvalidHandle;
};

struct CaptionBlockLess {
    bool operator()(const CaptionBlockEntry_t& a, const CaptionBlockEntry_t& b) const {
        if (a.fileIndex != b.fileIndex) return a.fileIndex < b.fileIndex;
        return a.blockNumber < b.blockNumber;
    }
};

struct CaptionEntryLess {
    bool operator()(const CaptionDirectoryEntry_t& a, const CaptionDirectoryEntry_t& b) const {
        return a.hash < b.hash;
    }
};

// One loaded caption file.
struct CaptionFile_t {
    CUtlRedBlackTree<CaptionBlockEntry_t, uint16_t, CaptionBlockLess> blocks;
    CUtlSortVector<CaptionDirectoryEntry_t, CaptionEntryLess> directory;  // ascending by hash
    CaptionFileHeader_t header;
    CUtlSymbolId path;  // full path as opened; invalid for an empty record

    // Directory, header and path of another record; the block map stays as
    // it is.
    void CopyFrom(const CaptionFile_t& other);
    // Index of an entry with that hash, -1 when none.
    int32_t FindHash(uint32_t hash) const;
    // Whether an entry may be read: its block below the block count and its
    // text within one block of the file's block size.
    bool IsEntryUsable(int32_t index) const;
};

using CaptionFileList = std::vector<std::unique_ptr<CaptionFile_t>>;

// What reading a file's start found; the loader makes the first three fatal.
enum class CaptionFileStatus : int32_t {
    Ok,
    BadId,  // also a file shorter than its header
    BadVersion,
    BadDirectorySize,  // below 0 or above kCaptionMaxDirectoryEntries
    BadBlockSize,      // 0 or more than a section holds: the file gives no captions
};

// The header from the first `size` bytes.
CaptionFileStatus CaptionFile_ParseHeader(const uint8_t* bytes, int32_t size, CaptionFileHeader_t& header);
// Appends the entries that `size` bytes hold in full (at most the header's
// directory size) and sorts the directory; the number kept.
int32_t CaptionFile_ParseDirectory(const uint8_t* bytes, int32_t size, CaptionFile_t& file);
// The text of entry `index` from its block's bytes, of which `validBytes`
// were read: false, with `text` untouched, when the entry is not usable or
// lies beyond what was read. An odd length loses its last byte; the text
// keeps its terminator as stored.
bool CaptionFile_CopyText(const CaptionFile_t& file, int32_t index, const uint8_t* block, int32_t validBytes,
                          std::u16string& text);
