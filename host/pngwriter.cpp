/*
 * Saves the rasteriser's pixels as an 8-bit RGBA file through libpng, or reports that the host was
 * built without it. WritePng checks the input, opens the file and builds row pointers, and
 * WriteRows does the encoding.
 */
#include "host/pngwriter.h"

#include <cstdio>
#include <vector>

#include "host/rasteriser.h"

#ifdef QM_HOST_PNG
#include <png.h>
#endif

namespace host {

bool PngBuilt() {
#ifdef QM_HOST_PNG
    return true;
#else
    return false;
#endif
}

#ifdef QM_HOST_PNG
namespace {

// libpng reports errors by long jump; the writer stays within this one
// function's frame so nothing with a destructor is skipped.
bool WriteRows(FILE* file, png_bytep* rows, int32_t wide, int32_t tall) {
    // With no handlers given, libpng uses its own, which print the error and jump back to the
    // setjmp below.
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    // The first pass through setjmp gives 0; an error in a later libpng call returns here with a
    // non-zero value.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, info ? &info : nullptr);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(wide), static_cast<png_uint_32>(tall), 8,
                 PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_write_image(png, rows);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace
#endif

bool WritePng(const char* path, const Rasteriser& image, std::string& error) {
#ifdef QM_HOST_PNG
    // Refused before the file is opened, so an existing file is not truncated for an empty image.
    if (!path || image.Wide() <= 0 || image.Tall() <= 0) {
        error = "nothing to write";
        return false;
    }
    FILE* file = std::fopen(path, "wb");
    if (!file) {
        error = std::string("cannot open ") + path;
        return false;
    }
    // The rows point into the image itself, four bytes a pixel: at 640 wide, row 2 starts at byte
    // 5120.
    std::vector<png_bytep> rows(static_cast<size_t>(image.Tall()));
    const uint8_t* base = image.Pixels().data();
    for (int32_t y = 0; y < image.Tall(); ++y)
        rows[static_cast<size_t>(y)] =
            const_cast<png_bytep>(base + static_cast<size_t>(y) * static_cast<size_t>(image.Wide()) * 4);
    const bool ok = WriteRows(file, rows.data(), image.Wide(), image.Tall());
    // The close comes first in the test so that it happens even after a failed write; it can also
    // fail itself when buffered data is flushed.
    if (std::fclose(file) != 0 || !ok) {
        error = std::string("writing ") + path + " failed";
        return false;
    }
    return true;
#else
    (void)path;
    (void)image;
    error = "this host writes no PNG files";
    return false;
#endif
}

}  // namespace host
