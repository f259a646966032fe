// The compiled caption file's fields, the token hash, the bounded header and
// directory reader and the checked copy of a text out of its block.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "hud/captionfile.h"
#include "host/captionfilewriter.h"

namespace {

// Copies by length, so zero bytes inside the file are kept, and gives the unsigned bytes that the
// parser takes.
std::vector<uint8_t> AsBytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// The expected bytes are spelled out so that the layout does not depend on the machine's byte
// order or on struct padding. The header is six 32-bit fields; an entry is a 32-bit hash, a 32-bit
// block, then a 16-bit offset and length. For example, 0x10203 is stored as 03 02 01 00, and -2 as
// FE FF FF FF.
TEST(CaptionFileFormat, HeaderAndEntryFieldsAreLittleEndianAtFixedOffsets) {
    CaptionFileHeader_t header;
    header.id = kCaptionFileId;
    header.version = 1;
    header.blockCount = 2;
    header.blockSize = 0x1000;
    header.directorySize = 0x10203;
    header.dataOffset = -2;
    uint8_t bytes[kCaptionHeaderBytes];
    CaptionHeader_Write(header, bytes);
    const uint8_t expected[kCaptionHeaderBytes] = {'K',  'C',  'C',  'D', 1,    0,    0,    0,
                                                   2,    0,    0,    0,   0,    0x10, 0,    0,
                                                   0x03, 0x02, 0x01, 0,   0xFE, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(0, std::memcmp(bytes, expected, sizeof(bytes)));
    CaptionFileHeader_t back;
    CaptionHeader_Read(bytes, back);
    // The lowest byte comes first in the file, so 4B 43 43 44 reads as the letters K C C D.
    EXPECT_EQ(back.id, 0x4443434Bu);
    EXPECT_EQ(back.directorySize, 0x10203);
    EXPECT_EQ(back.dataOffset, -2) << "signed fields come back negative";

    CaptionDirectoryEntry_t entry;
    entry.hash = 0xA1B2C3D4u;
    entry.block = 7;
    // Has its top bit set on purpose: read as a signed 16-bit number it would come back as -18.
    entry.offset = 0xFFEE;
    entry.length = 0x0102;
    uint8_t e[kCaptionEntryBytes];
    CaptionEntry_Write(entry, e);
    const uint8_t expectedEntry[kCaptionEntryBytes] = {0xD4, 0xC3, 0xB2, 0xA1, 7,    0,
                                                       0,    0,    0xEE, 0xFF, 0x02, 0x01};
    EXPECT_EQ(0, std::memcmp(e, expectedEntry, sizeof(e)));
    CaptionDirectoryEntry_t entryBack;
    CaptionEntry_Read(e, entryBack);
    EXPECT_EQ(entryBack.offset, 0xFFEE) << "offsets are unsigned";
    EXPECT_EQ(entryBack.length, 0x0102);
}

TEST(CaptionFileFormat, HashIsCrc32OfTheNameWithOnlyAToZLowered) {
    // CRC-32 of "hello" is 0x3610A686.
    EXPECT_EQ(Caption_HashToken("hello"), 0x3610A686u);
    EXPECT_EQ(Caption_HashToken("HeLLo"), 0x3610A686u);
    EXPECT_EQ(Caption_HashToken(""), 0u);
    // Names longer than the hashing chunk hash as a whole.
    const std::string longName(200, 'Q');
    EXPECT_EQ(Caption_HashToken(longName.c_str()), Caption_HashToken(std::string(200, 'q').c_str()));
    // Only A-Z fold: other bytes are hashed as they are.
    EXPECT_NE(Caption_HashToken("\xC4"), Caption_HashToken("\xE4"));
}

// Each case starts from a good file and spoils one thing, so the status can only come from that
// field. The limits are tried on both sides: a directory of 65536 passes and 65537 does not, and a
// block may be as large as kCaptionMaxBlockBytes but not one byte larger.
TEST(CaptionFileFormat, HeaderChecksGiveOneResultEach) {
    struct Case {
        const char* what;
        size_t offset;  // field patched; SIZE_MAX truncates the file instead
        uint32_t value;
        CaptionFileStatus status;
    };
    // SIZE_MAX - 1 as the offset leaves the file as written. The truncated case keeps 23 bytes,
    // one fewer than a header has, and the wrong id differs from the right one in a single byte.
    const Case cases[] = {
        {"whole", SIZE_MAX - 1, 0, CaptionFileStatus::Ok},
        {"shorter than a header", SIZE_MAX, 23, CaptionFileStatus::BadId},
        {"wrong id", 0, 0x44434B4Bu, CaptionFileStatus::BadId},
        {"version 2", 4, 2, CaptionFileStatus::BadVersion},
        {"directory -1", 16, 0xFFFFFFFFu, CaptionFileStatus::BadDirectorySize},
        {"directory 65537", 16, 65537, CaptionFileStatus::BadDirectorySize},
        {"directory 65536", 16, 65536, CaptionFileStatus::Ok},
        {"directory 0", 16, 0, CaptionFileStatus::Ok},
        {"block size 0", 12, 0, CaptionFileStatus::BadBlockSize},
        {"block size above the section", 12, kCaptionMaxBlockBytes + 1, CaptionFileStatus::BadBlockSize},
        {"block size the section holds", 12, kCaptionMaxBlockBytes, CaptionFileStatus::Ok},
    };
    host::CaptionFileWriter writer;
    writer.Add("a", u"x");
    for (const Case& c : cases) {
        // Fresh bytes for every case, so no patch carries over into the next.
        std::string bytes = writer.Bytes();
        // Here value is the new length of the file and not something to patch in.
        if (c.offset == SIZE_MAX)
            bytes.resize(c.value);
        else if (c.offset != SIZE_MAX - 1)
            host::CaptionFileWriter::Patch32(bytes, c.offset, c.value);
        CaptionFileHeader_t header;
        const std::vector<uint8_t> raw = AsBytes(bytes);
        EXPECT_EQ(CaptionFile_ParseHeader(raw.data(), static_cast<int32_t>(raw.size()), header), c.status)
            << c.what;
    }
}

// The number of entries kept is bounded by both the header's count and the bytes supplied. 3 * 12
// + 6 = 42 bytes hold three whole entries, so the half entry is dropped rather than read.
TEST(CaptionFileFormat, DirectoryKeepsWholeEntriesOnlyAndSortsByUnsignedHash) {
    host::CaptionFileWriter writer;
    for (const char* token : {"one", "two", "three", "four"}) writer.Add(token, u"t");
    const std::vector<uint8_t> raw = AsBytes(writer.Bytes());
    CaptionFile_t file;
    ASSERT_EQ(CaptionFile_ParseHeader(raw.data(), static_cast<int32_t>(raw.size()), file.header),
              CaptionFileStatus::Ok);
    // Three whole entries and half of the fourth.
    const int32_t kept =
        CaptionFile_ParseDirectory(raw.data() + kCaptionHeaderBytes, 3 * kCaptionEntryBytes + 6, file);
    EXPECT_EQ(kept, 3);
    ASSERT_EQ(file.directory.Count(), 3);
    // Strictly ascending order by unsigned hash, so a hash with its top bit set belongs after the
    // smaller ones.
    for (int32_t i = 1; i < 3; ++i) EXPECT_LT(file.directory[i - 1].hash, file.directory[i].hash);
    EXPECT_GE(file.FindHash(Caption_HashToken("three")), 0);
    // The last token added is the one cut off, and a hash that is not in the directory gives -1.
    EXPECT_EQ(file.FindHash(Caption_HashToken("four")), -1);
    // A claimed size beyond the bytes never reads past them.
    file.header.directorySize = 65536;
    // 24 bytes hold two entries, so two is the answer although the header claims 65536. The result
    // counts this call only, not the three entries from before.
    EXPECT_EQ(CaptionFile_ParseDirectory(raw.data() + kCaptionHeaderBytes, 2 * kCaptionEntryBytes, file), 2);
}

TEST(CaptionFileFormat, TextCopyChecksTheEntryAgainstItsBlockAndWhatWasRead) {
    CaptionFile_t file;
    file.header.blockCount = 2;
    file.header.blockSize = 16;
    std::vector<uint8_t> block(16, 0);
    const char16_t text[] = u"hey";
    // Writes the four UTF-16 units, terminator included, low byte first. They fill bytes 4 to 11
    // of the block, and the terminator sits at byte 10.
    for (int32_t i = 0; i < 4; ++i) {
        block[static_cast<size_t>(4 + 2 * i)] = static_cast<uint8_t>(text[i] & 0xFF);
        block[static_cast<size_t>(5 + 2 * i)] = static_cast<uint8_t>(text[i] >> 8);
    }
    struct Case {
        const char* what;
        int32_t blockIndex;
        uint16_t offset;
        uint16_t length;
        int32_t validBytes;
        bool copied;
        size_t characters;
    };
    // An entry must end within both the block and the bytes read. 10 + 8 = 18 is past the block's
    // 16, and 4 + 8 = 12 is past a short read of 11. Lengths are in bytes, so 7 gives three whole
    // characters. Block 2 fails because the count is 2 and blocks are numbered from 0.
    const Case cases[] = {
        {"whole text with terminator", 0, 4, 8, 16, true, 4},
        {"odd length loses its last byte", 0, 4, 7, 16, true, 3},
        {"length 2 is only the terminator", 1, 10, 2, 16, true, 1},
        {"block not below the block count", 2, 4, 8, 16, false, 0},
        {"negative block", -1, 4, 8, 16, false, 0},
        {"offset plus length past the block", 0, 10, 8, 16, false, 0},
        {"past what a short read delivered", 0, 4, 8, 11, false, 0},
    };
    for (const Case& c : cases) {
        // Emptied first, so index 0 passed to CaptionFile_CopyText is the entry of this case.
        file.directory.RemoveAll();
        CaptionDirectoryEntry_t entry;
        entry.hash = 1;
        entry.block = c.blockIndex;
        entry.offset = c.offset;
        entry.length = c.length;
        file.directory.Insert(entry);
        // A refused copy must leave the caller's string as it was, which this marker makes
        // visible.
        std::u16string out = u"untouched";
        EXPECT_EQ(CaptionFile_CopyText(file, 0, block.data(), c.validBytes, out), c.copied) << c.what;
        if (c.copied)
            EXPECT_EQ(out.size(), c.characters) << c.what;
        else
            EXPECT_EQ(out, u"untouched") << c.what;
    }
    file.directory.RemoveAll();
    CaptionDirectoryEntry_t entry;
    entry.offset = 4;
    entry.length = 8;
    file.directory.Insert(entry);
    std::u16string out;
    ASSERT_TRUE(CaptionFile_CopyText(file, 0, block.data(), 16, out));
    // The explicit length of 4 keeps the terminator in the comparison, because the copied text
    // includes it.
    EXPECT_EQ(out, std::u16string(u"hey\0", 4));
    // A file whose block size no section holds gives nothing.
    file.header.blockSize = kCaptionMaxBlockBytes + 1;
    // The same entry was copied just before, so only the block size can be the reason for
    // refusing.
    EXPECT_FALSE(CaptionFile_CopyText(file, 0, block.data(), 16, out));
}

}  // namespace
