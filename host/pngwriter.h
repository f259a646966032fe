// Writes the host surface's image as a PNG file (where the host is built
// with libpng).
#pragma once
#include <cstdint>
#include <string>

namespace host {

class Rasteriser;

// False with a reason when the file cannot be written or the host has no
// PNG support.
bool WritePng(const char* path, const Rasteriser& image, std::string& error);
bool PngBuilt();

}  // namespace host
