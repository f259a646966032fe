// Runs arbitrary bytes through the host surface's TGA reader: a refused file
// leaves no picture, an accepted one has exactly its size in pixels within
// the bounds, and stretching it over a small screen stays inside the image.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "host/rasteriser.h"
#include "host/tgareader.h"

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    host::TgaImage image;
    std::string error;
    if (!host::ReadTga(data, size, image, error)) {
        Check(!error.empty());
        Check(image.rgba.empty() && image.wide == 0 && image.tall == 0);
        return 0;
    }
    Check(image.wide > 0 && image.tall > 0 && image.wide <= host::kMaxTgaSide &&
          image.tall <= host::kMaxTgaSide);
    Check(image.rgba.size() == static_cast<size_t>(image.wide) * static_cast<size_t>(image.tall) * 4);
    static host::Rasteriser screen;
    screen.Resize(32, 24);
    const host::PixelRect all{0, 0, 32, 24};
    screen.TexturedRect({-3, -2, 35, 27}, all, {image.rgba.data(), image.wide, image.tall},
                        {255, 255, 255, 255});
    return 0;
}
