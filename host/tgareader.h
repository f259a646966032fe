// Reads TGA pictures for the host surface's textures: uncompressed and
// run-length true-colour (24 or 32 bits) and grey (8 bits) images, either
// row order. Every size is checked against the bytes there before use; a bad
// file is refused with a reason.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace host {

struct TgaImage {
    int32_t wide = 0;
    int32_t tall = 0;
    std::vector<uint8_t> rgba;  // rows top down
};

// Largest side taken; textures of the GUI are far smaller.
constexpr int32_t kMaxTgaSide = 4096;
// Largest picture in pixels (64 MB of RGBA).
constexpr int64_t kMaxTgaPixels = 16 * 1024 * 1024;

bool ReadTga(const uint8_t* data, size_t size, TgaImage& image, std::string& error);

}  // namespace host
