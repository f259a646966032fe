// The toolkit's image base: keeps position, size and colour, and gives
// derived images drawing operations in the image's own coordinates (the
// position is added before the surface is called).
#pragma once
#include <cstdint>

#include "engine/tesselimage.h"
#include "engine/tesselsurface.h"

namespace tessel {

class Image : public IImage {
public:
    // At (0, 0), size 0 x 0, opaque white; the white becomes the surface's
    // text colour at once, as SetImageColor does.
    Image();
    ~Image() override = default;

    void SetImagePosition(int32_t x, int32_t y) override;
    // The base has no content of its own: its natural size is its size.
    void GetNaturalSize(int32_t& wide, int32_t& tall) override;
    void GetImageSize(int32_t& wide, int32_t& tall) override;
    void SetImageSize(int32_t wide, int32_t tall) override;
    // Stores the colour and makes it the surface's text colour.
    void SetImageColor(Color colour) override;

    // Added virtual operations, in slot order.
    virtual void GetImagePosition(int32_t& x, int32_t& y);
    virtual void SelectDrawColor(Color colour);
    virtual Color GetImageColor();
    virtual void UseDrawColor(int32_t r, int32_t g, int32_t b, int32_t a);
    virtual void UseDrawColor(Color colour);
    virtual void FillRectangle(int32_t x0, int32_t y0, int32_t x1, int32_t y1);
    virtual void FrameRectangle(int32_t x0, int32_t y0, int32_t x1, int32_t y1);
    virtual void StrokeLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1);
    // Shifts the caller's arrays by the position in place, then draws them.
    virtual void StrokePolyline(int32_t* xs, int32_t* ys, int32_t count);
    virtual void UseTextFont(HFont font);
    virtual void UseTextColor(int32_t r, int32_t g, int32_t b, int32_t a);
    virtual void UseTextColor(Color colour);
    virtual void MoveTextCursor(int32_t x, int32_t y);
    virtual void PrintTextAt(int32_t x, int32_t y, const char16_t* text, int32_t length);
    virtual void PrintText(const char16_t* text, int32_t length);
    virtual void PrintCharAt(int32_t x, int32_t y, char16_t character);
    virtual void PrintChar(char16_t character);
    virtual void UseTexture(int32_t textureId);
    // Coordinates pass unchanged: textured rectangles are placed by the caller.
    virtual void FillTexturedRectangle(int32_t x0, int32_t y0, int32_t x1, int32_t y1);

    // The panels' names for the position and colour.
    void GetPosition(int32_t& x, int32_t& y) { GetImagePosition(x, y); }
    Color GetColor() { return GetImageColor(); }

protected:
    int32_t m_nX = 0, m_nY = 0;        // pixels, relative to the panel being painted
    int32_t m_nWide = 0, m_nTall = 0;  // pixels
    Color m_Color{255, 255, 255, 255};
};

}  // namespace tessel
