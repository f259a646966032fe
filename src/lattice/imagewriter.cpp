/*
 * Turns a block of pixels into an uncompressed TGA image in a data buffer. TGA_WriteImage() checks
 * formats, sizes and the pixel pointer before its first Put(), so a call refused there leaves the
 * buffer untouched. It then writes the header, sends the rows through a fixed stack buffer and
 * reads the buffer's error state once at the end.
 */
#include "lattice/imagewriter.h"

#include "lattice/utldatabuffer.h"

namespace {

int32_t BytesPerPixel(int32_t format) {
    switch (format) {
        case IMAGEWRITER_FORMAT_RGBA8888:
            return 4;
        case IMAGEWRITER_FORMAT_RGB888:
            return 3;
        case IMAGEWRITER_FORMAT_I8:
            return 1;
        default:
            return 0;
    }
}

}  // namespace

bool TGA_WriteImage(const unsigned char* pixels, CUtlDataBuffer& buffer, int32_t width, int32_t height,
                    int32_t pixelFormat, int32_t fileFormat) {
    const int32_t bpp = BytesPerPixel(fileFormat);
    if (bpp == 0 || pixelFormat != fileFormat) return false;
    // The header keeps sizes in 16 bits; anything else would describe
    // different rows than the ones written.
    if (width < 0 || width > 0xFFFF || height < 0 || height > 0xFFFF) return false;
    // Null pixels pass only for an empty image, where the loops below read nothing.
    if (!pixels && width > 0 && height > 0) return false;

    unsigned char header[18] = {};
    header[2] = fileFormat == IMAGEWRITER_FORMAT_I8 ? 1 : 2;
    header[12] = static_cast<unsigned char>(width & 0xFF);
    header[13] = static_cast<unsigned char>(width >> 8);
    header[14] = static_cast<unsigned char>(height & 0xFF);
    header[15] = static_cast<unsigned char>(height >> 8);
    header[16] = static_cast<unsigned char>(bpp * 8);
    buffer.Put(header, sizeof header);

    // Rows go out in chunks through a small buffer, swizzled on the way.
    unsigned char chunk[1020];
    // 1020 divides evenly by 4, 3 and 1, giving 255, 340 or 1020 whole pixels, so no pixel is
    // split between chunks.
    const int32_t pixelsPerChunk = static_cast<int32_t>(sizeof chunk) / bpp;
    const size_t rowBytes = static_cast<size_t>(width) * static_cast<size_t>(bpp);
    // The last source row goes first because header byte 17 stays 0, which in TGA places the
    // origin at the bottom left.
    for (int32_t y = height - 1; y >= 0; --y) {
        const unsigned char* row = pixels + static_cast<size_t>(y) * rowBytes;
        for (int32_t x = 0; x < width; x += pixelsPerChunk) {
            // The last chunk of a row may be shorter: 600 RGB pixels go out as 340 and 260.
            const int32_t n = width - x < pixelsPerChunk ? width - x : pixelsPerChunk;
            const unsigned char* src = row + static_cast<size_t>(x) * bpp;
            unsigned char* dst = chunk;
            for (int32_t i = 0; i < n; ++i, src += bpp, dst += bpp) {
                if (bpp == 1) {
                    dst[0] = src[0];
                } else {
                    dst[0] = src[2];
                    dst[1] = src[1];
                    dst[2] = src[0];
                    if (bpp == 4) dst[3] = src[3];
                }
            }
            buffer.Put(chunk, n * bpp);
        }
    }
    // A buffer that could not take every byte holds no usable image.
    return (buffer.ErrorState() & 0x1) == 0;
}
