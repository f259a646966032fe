// The host surface's software rasteriser: draws into an RGBA image of the
// screen. Every operation takes screen pixels and a clip rectangle; colours
// arrive with their effective alpha and blend over what is there.
#pragma once
#include <cstdint>
#include <vector>

#include "engine/tesselsurface.h"

namespace host {

// x0 <= x < x1, y0 <= y < y1; empty when either span is.
struct PixelRect {
    int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool Empty() const { return x1 <= x0 || y1 <= y0; }
    PixelRect Intersect(const PixelRect& o) const;
};

struct Rgba {
    uint8_t r = 0, g = 0, b = 0, a = 0;
};

// A corner of a shaded triangle: screen pixels, texture coordinates 0..1
// and the corner's own colour, which the triangle blends across its face.
struct ShadedVertex {
    float x = 0.0f, y = 0.0f;
    float s = 0.0f, t = 0.0f;
    Rgba colour;
};

// Pixels of a texture or a glyph: rows top down, tightly packed.
struct PixelView {
    const uint8_t* pixels = nullptr;  // RGBA for textures, one coverage byte for glyphs
    int32_t wide = 0;
    int32_t tall = 0;
};

class Rasteriser {
public:
    // Screen sizes are bounded by the surface; the image is reallocated only
    // when the size changes.
    void Resize(int32_t wide, int32_t tall);
    void Clear(Rgba colour);

    int32_t Wide() const { return m_wide; }
    int32_t Tall() const { return m_tall; }
    const std::vector<uint8_t>& Pixels() const { return m_pixels; }
    Rgba PixelAt(int32_t x, int32_t y) const;

    void FillRect(PixelRect rect, const PixelRect& clip, Rgba colour);
    // One pixel wide, inside the rectangle.
    void OutlineRect(const PixelRect& rect, const PixelRect& clip, Rgba colour);
    // Both end points are drawn.
    void Line(int32_t x0, int32_t y0, int32_t x1, int32_t y1, const PixelRect& clip, Rgba colour);
    // The texture stretched over the rectangle (nearest texel), each texel
    // tinted by the colour.
    void TexturedRect(const PixelRect& rect, const PixelRect& clip, const PixelView& texture, Rgba tint);
    // The part (s0, t0)..(s1, t1) of the texture (coordinates 0 to 1)
    // stretched over the rectangle: each pixel takes the texel under its
    // centre, clamped to the texture.
    void TexturedSubRect(const PixelRect& rect, const PixelRect& clip, const PixelView& texture, float s0,
                         float t0, float s1, float t1, Rgba tint);
    // A convex polygon (screen pixels, texture coordinates 0..1 per corner),
    // drawn as a fan of triangles from the first corner; each pixel whose
    // centre lies inside takes the texel under it, clamped to the texture.
    void TexturedPolygon(const tessel::SurfaceVertex* corners, int32_t count, const PixelRect& clip,
                         const PixelView& texture, Rgba tint);
    // One triangle: each pixel whose centre lies inside takes the texel
    // under it (clamped to the texture; plain white without pixels) times
    // the corners' colours blended by where the pixel lies, alpha included.
    // Either winding draws.
    void ShadedTriangle(const ShadedVertex& a, const ShadedVertex& b, const ShadedVertex& c, const PixelRect& clip,
                        const PixelView& texture);
    // A coverage mask with its top-left corner at (x, y), in the colour.
    void Mask(int32_t x, int32_t y, const PixelView& mask, const PixelRect& clip, Rgba colour);

private:
    void Blend(int32_t x, int32_t y, Rgba colour);

    int32_t m_wide = 0;
    int32_t m_tall = 0;
    std::vector<uint8_t> m_pixels;
};

}  // namespace host
