// A drawable image: anything a control places and paints inside itself.
// The scheme service hands these out, so the interface lives with the
// engine's GUI services; the toolkit's own images derive from it.
#pragma once
#include <cstdint>

#include "lattice/color.h"

namespace tessel {

class IImage {
public:
    // The virtual operations, in slot order.
    virtual void Paint() = 0;
    virtual void SetImagePosition(int32_t x, int32_t y) = 0;  // pixels in the painting panel
    virtual void GetNaturalSize(int32_t& wide, int32_t& tall) = 0;
    virtual void GetImageSize(int32_t& wide, int32_t& tall) = 0;
    virtual void SetImageSize(int32_t wide, int32_t tall) = 0;
    virtual void SetImageColor(Color colour) = 0;
    virtual ~IImage() = default;

    // The names the panels use; each forwards to its virtual above, so an
    // image overrides the virtual only.
    void Draw() { Paint(); }
    void SetPosition(int32_t x, int32_t y) { SetImagePosition(x, y); }
    void GetContentSize(int32_t& wide, int32_t& tall) { GetNaturalSize(wide, tall); }
    void GetSize(int32_t& wide, int32_t& tall) { GetImageSize(wide, tall); }
    void SetSize(int32_t wide, int32_t tall) { SetImageSize(wide, tall); }
    void SetColor(Color colour) { SetImageColor(colour); }
};

}  // namespace tessel
