// Uncompressed TGA images written into a data buffer.
#pragma once
#include <cstdint>

class CUtlDataBuffer;

// The engine's image format numbers the writer knows.
enum : int32_t {
    IMAGEWRITER_FORMAT_RGBA8888 = 0,
    IMAGEWRITER_FORMAT_RGB888 = 2,
    IMAGEWRITER_FORMAT_I8 = 5,
};

// Writes the 18-byte header and the rows bottom-up, colour bytes in the
// file's blue-green-red order. False for an unknown format, for differing
// pixel and file formats, for sizes the header cannot hold, or when the
// buffer could not take the whole image.
bool TGA_WriteImage(const unsigned char* pixels, CUtlDataBuffer& buffer, int32_t width, int32_t height,
                    int32_t pixelFormat, int32_t fileFormat);
