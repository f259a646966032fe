#include "tessel/image.h"

#include "tessel/toolkit.h"

namespace tessel {

namespace {
// Images may be made before the toolkit is connected (tests, static
// tables); drawing then goes nowhere.
ISurfaceService* Surface() { return GetSurfaceService(); }
}  // namespace

Image::Image() { SetImageColor(Color(255, 255, 255, 255)); }

void Image::SetImagePosition(int32_t x, int32_t y) {
    m_nX = x;
    m_nY = y;
}

void Image::GetNaturalSize(int32_t& wide, int32_t& tall) { GetImageSize(wide, tall); }

void Image::GetImageSize(int32_t& wide, int32_t& tall) {
    wide = m_nWide;
    tall = m_nTall;
}

void Image::SetImageSize(int32_t wide, int32_t tall) {
    m_nWide = wide;
    m_nTall = tall;
}

void Image::SetImageColor(Color colour) {
    m_Color = colour;
    if (ISurfaceService* s = Surface()) s->DrawSetTextColor(colour);
}

void Image::GetImagePosition(int32_t& x, int32_t& y) {
    x = m_nX;
    y = m_nY;
}

void Image::SelectDrawColor(Color colour) { UseDrawColor(colour); }

Color Image::GetImageColor() { return m_Color; }

void Image::UseDrawColor(int32_t r, int32_t g, int32_t b, int32_t a) {
    if (ISurfaceService* s = Surface()) s->DrawSetColor(r, g, b, a);
}

void Image::UseDrawColor(Color colour) { UseDrawColor(colour.r(), colour.g(), colour.b(), colour.a()); }

void Image::FillRectangle(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    if (ISurfaceService* s = Surface()) s->DrawFilledRect(x0 + m_nX, y0 + m_nY, x1 + m_nX, y1 + m_nY);
}

void Image::FrameRectangle(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    if (ISurfaceService* s = Surface()) s->DrawOutlinedRect(x0 + m_nX, y0 + m_nY, x1 + m_nX, y1 + m_nY);
}

void Image::StrokeLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    if (ISurfaceService* s = Surface()) s->DrawLine(x0 + m_nX, y0 + m_nY, x1 + m_nX, y1 + m_nY);
}

void Image::StrokePolyline(int32_t* xs, int32_t* ys, int32_t count) {
    if (!xs || !ys || count <= 0) return;
    for (int32_t i = 0; i < count; ++i) {
        xs[i] += m_nX;
        ys[i] += m_nY;
    }
    if (ISurfaceService* s = Surface()) s->DrawPolyLine(xs, ys, count);
}

void Image::UseTextFont(HFont font) {
    if (ISurfaceService* s = Surface()) s->DrawSetTextFont(font);
}

void Image::UseTextColor(int32_t r, int32_t g, int32_t b, int32_t a) {
    if (ISurfaceService* s = Surface()) s->DrawSetTextColor(Color(r, g, b, a));
}

void Image::UseTextColor(Color colour) { UseTextColor(colour.r(), colour.g(), colour.b(), colour.a()); }

void Image::MoveTextCursor(int32_t x, int32_t y) {
    if (ISurfaceService* s = Surface()) s->DrawSetTextPos(x + m_nX, y + m_nY);
}

void Image::PrintTextAt(int32_t x, int32_t y, const char16_t* text, int32_t length) {
    MoveTextCursor(x, y);
    PrintText(text, length);
}

void Image::PrintText(const char16_t* text, int32_t length) {
    if (!text || length <= 0) return;
    if (ISurfaceService* s = Surface()) s->DrawPrintText(text, length, 0);
}

void Image::PrintCharAt(int32_t x, int32_t y, char16_t character) {
    MoveTextCursor(x, y);
    PrintChar(character);
}

void Image::PrintChar(char16_t character) {
    if (ISurfaceService* s = Surface()) s->DrawUnicodeChar(character);
}

void Image::UseTexture(int32_t textureId) {
    if (ISurfaceService* s = Surface()) s->DrawSetTexture(textureId);
}

void Image::FillTexturedRectangle(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    if (ISurfaceService* s = Surface()) s->DrawTexturedRect(x0, y0, x1, y1);
}

}  // namespace tessel
