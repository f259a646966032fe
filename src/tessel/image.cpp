/*
 * Forwards an image's drawing to the surface service, turning image coordinates into panel
 * coordinates by adding the stored position. The surface is looked up afresh for each operation,
 * and nothing is drawn when there is none. Colours, font, texture and text cursor are state kept
 * by the surface, not by the image, so they have to be set before the shape or text that uses
 * them.
 */
#include "tessel/image.h"

#include "tessel/toolkit.h"

namespace tessel {

// A virtual call made during construction runs this class's SetImageColor, even when a derived
// image overrides it.
Image::Image() { SetImageColor(Color(255, 255, 255, 255)); }

void Image::SetImagePosition(int32_t x, int32_t y) {
    m_nX = x;
    m_nY = y;
}

// Goes through the virtual GetImageSize, so a derived image that overrides that one changes its
// natural size too.
void Image::GetNaturalSize(int32_t& wide, int32_t& tall) { GetImageSize(wide, tall); }

void Image::GetImageSize(int32_t& wide, int32_t& tall) {
    wide = m_nWide;
    tall = m_nTall;
}

void Image::SetImageSize(int32_t wide, int32_t tall) {
    m_nWide = wide;
    m_nTall = tall;
}

// The colour is stored even without a surface. It does not touch the draw colour, which shapes
// take from UseDrawColor.
void Image::SetImageColor(Color colour) {
    m_Color = colour;
    if (ISurfaceService* s = GetSurfaceService()) s->DrawSetTextColor(colour);
}

void Image::GetImagePosition(int32_t& x, int32_t& y) {
    x = m_nX;
    y = m_nY;
}

void Image::SelectDrawColor(Color colour) { UseDrawColor(colour); }

Color Image::GetImageColor() { return m_Color; }

void Image::UseDrawColor(int32_t r, int32_t g, int32_t b, int32_t a) {
    if (ISurfaceService* s = GetSurfaceService()) s->DrawSetColor(r, g, b, a);
}

void Image::UseDrawColor(Color colour) { UseDrawColor(colour.r(), colour.g(), colour.b(), colour.a()); }

void Image::FillRectangle(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    // At position (10, 20), the rectangle 0, 0, 5, 5 reaches the surface as 10, 20, 15, 25.
    if (ISurfaceService* s = GetSurfaceService())
        s->DrawFilledRect(x0 + m_nX, y0 + m_nY, x1 + m_nX, y1 + m_nY);
}

void Image::FrameRectangle(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    if (ISurfaceService* s = GetSurfaceService())
        s->DrawOutlinedRect(x0 + m_nX, y0 + m_nY, x1 + m_nX, y1 + m_nY);
}

void Image::StrokeLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    if (ISurfaceService* s = GetSurfaceService()) s->DrawLine(x0 + m_nX, y0 + m_nY, x1 + m_nX, y1 + m_nY);
}

void Image::StrokePolyline(int32_t* xs, int32_t* ys, int32_t count) {
    if (!xs || !ys || count <= 0) return;
    // The shift happens even when no surface is found. Arrays passed twice are shifted twice: at x
    // position 10, a 5 becomes 15, then 25, so callers refill them before reuse.
    for (int32_t i = 0; i < count; ++i) {
        xs[i] += m_nX;
        ys[i] += m_nY;
    }
    if (ISurfaceService* s = GetSurfaceService()) s->DrawPolyLine(xs, ys, count);
}

void Image::UseTextFont(HFont font) {
    if (ISurfaceService* s = GetSurfaceService()) s->DrawSetTextFont(font);
}

void Image::UseTextColor(int32_t r, int32_t g, int32_t b, int32_t a) {
    if (ISurfaceService* s = GetSurfaceService()) s->DrawSetTextColor(Color(r, g, b, a));
}

void Image::UseTextColor(Color colour) { UseTextColor(colour.r(), colour.g(), colour.b(), colour.a()); }

void Image::MoveTextCursor(int32_t x, int32_t y) {
    if (ISurfaceService* s = GetSurfaceService()) s->DrawSetTextPos(x + m_nX, y + m_nY);
}

void Image::PrintTextAt(int32_t x, int32_t y, const char16_t* text, int32_t length) {
    // PrintText takes no position, so the cursor has to move first; it moves even if the text then
    // turns out null or empty.
    MoveTextCursor(x, y);
    PrintText(text, length);
}

void Image::PrintText(const char16_t* text, int32_t length) {
    if (!text || length <= 0) return;
    if (ISurfaceService* s = GetSurfaceService()) s->DrawPrintText(text, length, 0);
}

void Image::PrintCharAt(int32_t x, int32_t y, char16_t character) {
    MoveTextCursor(x, y);
    PrintChar(character);
}

void Image::PrintChar(char16_t character) {
    if (ISurfaceService* s = GetSurfaceService()) s->DrawUnicodeChar(character);
}

void Image::UseTexture(int32_t textureId) {
    if (ISurfaceService* s = GetSurfaceService()) s->DrawSetTexture(textureId);
}

void Image::FillTexturedRectangle(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    if (ISurfaceService* s = GetSurfaceService()) s->DrawTexturedRect(x0, y0, x1, y1);
}

}  // namespace tessel
