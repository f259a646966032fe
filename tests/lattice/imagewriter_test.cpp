/*
 * Checks the TGA writer byte by byte: the 18-byte header, the blue-green-red order, the bottom-up
 * rows and the cases it turns down. TGA_WriteImage fills a CUtlDataBuffer, and Written copies out
 * the bytes up to the write position for comparison. Small images are compared with files from the
 * test data folder, and a wide one with a computed layout.
 */
#include "lattice/imagewriter.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "lattice/utldatabuffer.h"

namespace {

// QM_TEST_DATA replaces the default folder, which is relative to the working directory. A file
// that cannot be opened gives an empty vector, so callers must test for that.
std::vector<unsigned char> ReadDataFile(const std::string& name) {
    const char* root = std::getenv("QM_TEST_DATA");
    std::ifstream in(std::string(root ? root : "tests/data") + "/lattice/" + name, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<unsigned char> Written(CUtlDataBuffer& buffer) {
    const unsigned char* base = reinterpret_cast<const unsigned char*>(buffer.Base());
    return std::vector<unsigned char>(base, base + buffer.WritePos());
}

}  // namespace

TEST(ImageWriter, SinglePixelHeaderAndSwizzle) {
    CUtlDataBuffer buffer;
    const unsigned char pixel[4] = {10, 20, 30, 40};
    ASSERT_TRUE(TGA_WriteImage(pixel, buffer, 1, 1, 0, 0));
    // Type 2 is uncompressed true colour, then come width 1, height 1 and 32 bits per pixel. The
    // pixel 10, 20, 30, 40 leaves as 30, 20, 10, 40, making 22 bytes.
    const std::vector<unsigned char> expected = {0, 0, 2, 0, 0, 0,  0, 0,  0,  0,  0,
                                                 0, 1, 0, 1, 0, 32, 0, 30, 20, 10, 40};
    EXPECT_EQ(Written(buffer), expected);
}

TEST(ImageWriter, SmallImagesMatchExpectedFiles) {
    struct Case {
        const char* file;
        int32_t width, height, format;
        std::vector<unsigned char> pixels;
    };
    // The writer gets a bare pointer, so the arrays must match the size: format 0 takes 4 bytes a
    // pixel (24 for 3x2), format 2 takes 3 and format 5 takes 1.
    const Case cases[] = {
        {"rgba_3x2.tga", 3, 2, 0, {10,  20,  30,  40,  50,  60,  70,  80,  90,  100, 110, 120,
                                   130, 140, 150, 160, 170, 180, 190, 200, 210, 220, 230, 240}},
        {"rgb_2x2.tga", 2, 2, 2, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
        {"i8_3x2.tga", 3, 2, 5, {0x11, 0x22, 0x33, 0x44, 0x55, 0x66}},
    };
    for (const Case& c : cases) {
        const std::vector<unsigned char> expected = ReadDataFile(c.file);
        ASSERT_FALSE(expected.empty()) << c.file;
        CUtlDataBuffer buffer;
        ASSERT_TRUE(TGA_WriteImage(c.pixels.data(), buffer, c.width, c.height, c.format, c.format));
        EXPECT_EQ(Written(buffer), expected) << c.file;
    }
}

TEST(ImageWriter, WideRowsCrossTheChunkBuffer) {
    // 700 RGBA pixels per row: more than one pass of the row chunking.
    const int32_t w = 700, h = 3;
    std::vector<unsigned char> pixels(static_cast<size_t>(w) * h * 4);
    // Rows are 2800 bytes apart, which shifts the repeating pattern, so swapped rows would show.
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<unsigned char>(i * 7);
    CUtlDataBuffer buffer;
    ASSERT_TRUE(TGA_WriteImage(pixels.data(), buffer, w, h, 0, 0));
    const std::vector<unsigned char> out = Written(buffer);
    ASSERT_EQ(out.size(), 18 + pixels.size());
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            const unsigned char* src = &pixels[(static_cast<size_t>(y) * w + x) * 4];
            // Row 0 of the image is the last in the file: with h 3 it starts at 18 + 2 * 2800 =
            // 5618.
            const unsigned char* dst = &out[18 + (static_cast<size_t>(h - 1 - y) * w + x) * 4];
            ASSERT_EQ(dst[0], src[2]);
            ASSERT_EQ(dst[1], src[1]);
            ASSERT_EQ(dst[2], src[0]);
            ASSERT_EQ(dst[3], src[3]);
        }
}

TEST(ImageWriter, RefusesWhatItCannotWrite) {
    const unsigned char pixel[4] = {};
    struct Case {
        int32_t width, height, pixelFormat, fileFormat;
        const unsigned char* pixels;
    };
    // Besides formats, the rows try a width beyond the header's 16 bits, a negative height and
    // null pixels.
    const Case cases[] = {
        {1, 1, 1, 1, pixel},     {1, 1, 3, 3, pixel},  {1, 1, 0, 2, pixel},   {1, 1, 5, 0, pixel},
        {70000, 1, 5, 5, pixel}, {1, -1, 5, 5, pixel}, {2, 2, 0, 0, nullptr},
    };
    for (const Case& c : cases) {
        CUtlDataBuffer buffer;
        EXPECT_FALSE(TGA_WriteImage(c.pixels, buffer, c.width, c.height, c.pixelFormat, c.fileFormat));
        EXPECT_EQ(buffer.WritePos(), 0);
    }
    // Caller memory too small for the image: not reported as written.
    unsigned char room[20];
    // 20 bytes hold the header but not the 4-byte pixel after it.
    CUtlDataBuffer small(room, sizeof room, 0);
    EXPECT_FALSE(TGA_WriteImage(pixel, small, 1, 1, 0, 0));
}
