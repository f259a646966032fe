/*
 * Paints rectangles, lines, textured shapes and glyph masks into one RGBA byte image, m_pixels,
 * four bytes a pixel, rows top down. Resize has to give the image a size before painting can show.
 * The drawing methods cut the clip down to the image and touch only pixels inside both, because
 * Blend, which most of them end in, does no bounds check; FillRect does the same blending inline.
 * Texels are chosen from the uncut shape, so clipping hides part of a picture without moving it.
 */
#include "host/rasteriser.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace host {

namespace {

// (a * b) / 255 rounded, for bytes.
inline uint32_t MulDiv255(uint32_t a, uint32_t b) {
    // Adding 128 rounds to nearest, and adding t >> 8 before the last shift turns a division by
    // 256 into one by 255. For 255 * 255, t is 65153 and t >> 8 is 254, so 65407 >> 8 gives 255:
    // full times full stays full.
    const uint32_t t = a * b + 128;
    return (t + (t >> 8)) >> 8;
}

}  // namespace

// Rectangles that do not overlap give an inverted result: spans 0..10 and 20..30 give x0 = 20 and
// x1 = 10. Empty() reports that as empty, and a loop from x0 to x1 does not run.
PixelRect PixelRect::Intersect(const PixelRect& o) const {
    PixelRect r;
    r.x0 = std::max(x0, o.x0);
    r.y0 = std::max(y0, o.y0);
    r.x1 = std::min(x1, o.x1);
    r.y1 = std::min(y1, o.y1);
    return r;
}

void Rasteriser::Resize(int32_t wide, int32_t tall) {
    if (wide == m_wide && tall == m_tall) return;
    // A negative size is held at 0, which leaves no pixels; drawing then finds an empty area and
    // does nothing.
    m_wide = std::max(wide, 0);
    m_tall = std::max(tall, 0);
    // A new size starts as transparent black and loses the old picture; the early return above
    // keeps the picture when the size is unchanged.
    m_pixels.assign(static_cast<size_t>(m_wide) * static_cast<size_t>(m_tall) * 4, 0);
}

void Rasteriser::Clear(Rgba colour) {
    if (m_pixels.empty()) return;
    // One row by hand, the rest copied from it.
    const size_t row = static_cast<size_t>(m_wide) * 4;
    for (size_t i = 0; i < row; i += 4) {
        m_pixels[i] = colour.r;
        m_pixels[i + 1] = colour.g;
        m_pixels[i + 2] = colour.b;
        m_pixels[i + 3] = colour.a;
    }
    // Row 0 is the source, so copying starts at row 1. The colour replaces what was there, alpha
    // included, without blending.
    for (int32_t y = 1; y < m_tall; ++y)
        std::memcpy(&m_pixels[static_cast<size_t>(y) * row], m_pixels.data(), row);
}

Rgba Rasteriser::PixelAt(int32_t x, int32_t y) const {
    // Outside the image the answer is transparent black, the same as for a pixel nobody has
    // painted since Resize.
    if (x < 0 || y < 0 || x >= m_wide || y >= m_tall) return {};
    const size_t i = (static_cast<size_t>(y) * static_cast<size_t>(m_wide) + static_cast<size_t>(x)) * 4;
    return {m_pixels[i], m_pixels[i + 1], m_pixels[i + 2], m_pixels[i + 3]};
}

// Source over destination; the image's own alpha gathers coverage the same
// way so that a picture written out shows what was painted.
void Rasteriser::Blend(int32_t x, int32_t y, Rgba c) {
    if (c.a == 0) return;
    // The caller must have checked that (x, y) is inside the image.
    uint8_t* p =
        &m_pixels[(static_cast<size_t>(y) * static_cast<size_t>(m_wide) + static_cast<size_t>(x)) * 4];
    const uint32_t a = c.a, ia = 255 - c.a;
    // The two terms are at most a and 255 - a, so their sum fits the byte. Colour 255 at alpha 128
    // gives 128 over 0, and 128 + 127 = 255 over 255.
    p[0] = static_cast<uint8_t>(MulDiv255(c.r, a) + MulDiv255(p[0], ia));
    p[1] = static_cast<uint8_t>(MulDiv255(c.g, a) + MulDiv255(p[1], ia));
    p[2] = static_cast<uint8_t>(MulDiv255(c.b, a) + MulDiv255(p[2], ia));
    p[3] = static_cast<uint8_t>(a + MulDiv255(p[3], ia));
}

void Rasteriser::FillRect(PixelRect rect, const PixelRect& clip, Rgba colour) {
    // After this cut every index below lies inside the image, so the loops write without further
    // checks.
    const PixelRect r = rect.Intersect(clip).Intersect({0, 0, m_wide, m_tall});
    if (r.Empty() || colour.a == 0) return;
    // The source's share is the same for every pixel of a fill; only the
    // destination's changes.
    const uint32_t a = colour.a, ia = 255 - colour.a;
    const uint32_t sr = MulDiv255(colour.r, a), sg = MulDiv255(colour.g, a), sb = MulDiv255(colour.b, a);
    for (int32_t y = r.y0; y < r.y1; ++y) {
        uint8_t* p =
            &m_pixels[(static_cast<size_t>(y) * static_cast<size_t>(m_wide) + static_cast<size_t>(r.x0)) * 4];
        for (int32_t x = r.x0; x < r.x1; ++x, p += 4) {
            // An opaque fill can overwrite: the formula below would give the same bytes, since the
            // destination's share is 0.
            if (ia == 0) {
                p[0] = colour.r;
                p[1] = colour.g;
                p[2] = colour.b;
                p[3] = 255;
                continue;
            }
            p[0] = static_cast<uint8_t>(sr + MulDiv255(p[0], ia));
            p[1] = static_cast<uint8_t>(sg + MulDiv255(p[1], ia));
            p[2] = static_cast<uint8_t>(sb + MulDiv255(p[2], ia));
            p[3] = static_cast<uint8_t>(a + MulDiv255(p[3], ia));
        }
    }
}

void Rasteriser::OutlineRect(const PixelRect& rect, const PixelRect& clip, Rgba colour) {
    if (rect.Empty()) return;
    FillRect({rect.x0, rect.y0, rect.x1, rect.y0 + 1}, clip, colour);
    // On a rectangle one row high the top and bottom are the same row, which must not blend twice.
    // An outline 4 wide and 3 high at the origin fills row 0, row 2, then x = 0 and x = 3 of row
    // 1.
    if (rect.y1 - 1 > rect.y0) FillRect({rect.x0, rect.y1 - 1, rect.x1, rect.y1}, clip, colour);
    // The sides skip the rows the top and bottom already cover, so a
    // translucent outline blends once per pixel.
    FillRect({rect.x0, rect.y0 + 1, rect.x0 + 1, rect.y1 - 1}, clip, colour);
    if (rect.x1 - 1 > rect.x0) FillRect({rect.x1 - 1, rect.y0 + 1, rect.x1, rect.y1 - 1}, clip, colour);
}

void Rasteriser::Line(int32_t x0, int32_t y0, int32_t x1, int32_t y1, const PixelRect& clip, Rgba colour) {
    const PixelRect r = clip.Intersect({0, 0, m_wide, m_tall});
    if (r.Empty() || colour.a == 0) return;
    // Ends far off the screen are first brought onto a band around it so the
    // walk stays short; lines of ordinary length are walked exactly as given.
    constexpr int64_t kFar = 16384;
    // Held in 64 bits so that the difference between two distant int32 ends cannot overflow.
    int64_t ax = x0, ay = y0, bx = x1, by = y1;
    if (std::llabs(ax) > kFar || std::llabs(ay) > kFar || std::llabs(bx) > kFar || std::llabs(by) > kFar) {
        // t0 and t1 bound the part of the line, as fractions of its length, that lies within a
        // band one pixel wider than the clip. Each of the four borders can only narrow that part.
        double t0 = 0.0, t1 = 1.0;
        const double dxf = static_cast<double>(bx - ax), dyf = static_cast<double>(by - ay);
        const double p[4] = {-dxf, dxf, -dyf, dyf};
        const double q[4] = {static_cast<double>(ax - (r.x0 - 1)), static_cast<double>(r.x1 - ax),
                             static_cast<double>(ay - (r.y0 - 1)), static_cast<double>(r.y1 - ay)};
        for (int i = 0; i < 4; ++i) {
            // The line runs parallel to this border: outside it nothing can show, inside it the
            // border sets no limit.
            if (p[i] == 0.0) {
                if (q[i] < 0.0) return;
                continue;
            }
            const double t = q[i] / p[i];
            // A negative p means the line crosses this border inwards, so it raises the start; a
            // positive one lowers the end. From x = -100000 to 100 with r.x0 = 0, the left border
            // gives t = 99999 / 100100, which moves the start to about x = -1.
            if (p[i] < 0.0)
                t0 = std::max(t0, t);
            else
                t1 = std::min(t1, t);
        }
        // The line leaves the band before it enters, so it misses the clip.
        if (t0 > t1) return;
        // Both new ends are measured from the old start, so they are worked out before ax and ay
        // change.
        const int64_t cx0 = ax + static_cast<int64_t>(t0 * dxf), cy0 = ay + static_cast<int64_t>(t0 * dyf);
        const int64_t cx1 = ax + static_cast<int64_t>(t1 * dxf), cy1 = ay + static_cast<int64_t>(t1 * dyf);
        ax = cx0, ay = cy0, bx = cx1, by = cy1;
    }
    int64_t x = ax, y = ay;
    const int64_t dx = std::llabs(bx - ax), sx = ax < bx ? 1 : -1;
    const int64_t dy = -std::llabs(by - ay), sy = ay < by ? 1 : -1;
    // err weighs progress along x against progress along y, with dy kept negative. From (0, 0) to
    // (4, 2), dx is 4, dy is -2 and err starts at 2; the walk paints (0, 0), (1, 1), (2, 1), (3,
    // 2) and (4, 2).
    int64_t err = dx + dy;
    for (;;) {
        if (x >= r.x0 && x < r.x1 && y >= r.y0 && y < r.y1)
            Blend(static_cast<int32_t>(x), static_cast<int32_t>(y), colour);
        // Tested after painting, so the end point is included and a line of no length paints one
        // pixel.
        if (x == bx && y == by) break;
        // Taken once before err changes, so both tests judge the same position and one step can
        // move diagonally.
        const int64_t e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y += sy;
        }
    }
}

void Rasteriser::TexturedRect(const PixelRect& rect, const PixelRect& clip, const PixelView& texture,
                              Rgba tint) {
    const PixelRect r = rect.Intersect(clip).Intersect({0, 0, m_wide, m_tall});
    // A non-empty r means that rect is not empty either, so rw and rt are above 0 when they divide
    // below.
    if (r.Empty() || !texture.pixels || texture.wide <= 0 || texture.tall <= 0) return;
    const int64_t rw = static_cast<int64_t>(rect.x1) - rect.x0, rt = static_cast<int64_t>(rect.y1) - rect.y0;
    for (int32_t y = r.y0; y < r.y1; ++y) {
        // Whole-number division drops the remainder: a texture 2 texels tall on a rectangle 4 rows
        // high gives rows 0, 0, 1, 1. The offset stays below rt, so ty stays below the texture's
        // height.
        const int64_t ty = (static_cast<int64_t>(y - rect.y0) * texture.tall) / rt;
        for (int32_t x = r.x0; x < r.x1; ++x) {
            const int64_t tx = (static_cast<int64_t>(x - rect.x0) * texture.wide) / rw;
            const uint8_t* t = texture.pixels + (ty * texture.wide + tx) * 4;
            Blend(
                x, y,
                {static_cast<uint8_t>(MulDiv255(t[0], tint.r)), static_cast<uint8_t>(MulDiv255(t[1], tint.g)),
                 static_cast<uint8_t>(MulDiv255(t[2], tint.b)),
                 static_cast<uint8_t>(MulDiv255(t[3], tint.a))});
        }
    }
}

void Rasteriser::TexturedSubRect(const PixelRect& rect, const PixelRect& clip, const PixelView& texture,
                                 float s0, float t0, float s1, float t1, Rgba tint) {
    const PixelRect r = rect.Intersect(clip).Intersect({0, 0, m_wide, m_tall});
    if (r.Empty() || !texture.pixels || texture.wide <= 0 || texture.tall <= 0) return;
    const double rw = static_cast<double>(rect.x1) - rect.x0, rt = static_cast<double>(rect.y1) - rect.y0;
    // Turns a coordinate into a texel index within 0..side - 1: with side 4, 0.6 gives 2 and 1.0
    // gives 3. The range is tested on the double, because converting one that does not fit an int
    // is undefined.
    const auto texel = [](double coordinate, int32_t side) {
        const double t = std::floor(coordinate * side);
        if (!(t >= 0.0)) return 0;  // also NaN
        return t >= side ? side - 1 : static_cast<int32_t>(t);
    };
    for (int32_t y = r.y0; y < r.y1; ++y) {
        // The half moves the sample to the pixel's centre. Swapped coordinates mirror the picture:
        // with t0 = 1, t1 = 0 and 4 rows over 4 texels, the first row samples 0.875 and takes
        // texel 3.
        const int32_t ty = texel(t0 + (t1 - t0) * ((y - rect.y0 + 0.5) / rt), texture.tall);
        for (int32_t x = r.x0; x < r.x1; ++x) {
            const int32_t tx = texel(s0 + (s1 - s0) * ((x - rect.x0 + 0.5) / rw), texture.wide);
            const uint8_t* t = texture.pixels + (static_cast<int64_t>(ty) * texture.wide + tx) * 4;
            Blend(
                x, y,
                {static_cast<uint8_t>(MulDiv255(t[0], tint.r)), static_cast<uint8_t>(MulDiv255(t[1], tint.g)),
                 static_cast<uint8_t>(MulDiv255(t[2], tint.b)),
                 static_cast<uint8_t>(MulDiv255(t[3], tint.a))});
        }
    }
}

void Rasteriser::TexturedPolygon(const tessel::SurfaceVertex* corners, int32_t count, const PixelRect& clip,
                                 const PixelView& texture, Rgba tint) {
    if (count < 3 || !corners || !texture.pixels || texture.wide <= 0 || texture.tall <= 0) return;
    const auto texel = [](double coordinate, int32_t side) {
        const double t = std::floor(coordinate * side);
        if (!(t >= 0.0)) return 0;  // also NaN
        return t >= side ? side - 1 : static_cast<int32_t>(t);
    };
    const PixelRect bounds = clip.Intersect({0, 0, m_wide, m_tall});
    // Corner 0 is joined to each neighbouring pair of later corners: four corners give the
    // triangles 0-1-2 and 0-2-3.
    for (int32_t i = 1; i + 1 < count; ++i) {
        const tessel::SurfaceVertex& a = corners[0];
        const tessel::SurfaceVertex& b = corners[i];
        const tessel::SurfaceVertex& c = corners[i + 1];
        // The sign follows the winding. The weights below are divided by this same signed value,
        // so they come out positive inside whichever way the corners run. Zero means the corners
        // lie on one line.
        const double area = (static_cast<double>(b.x) - a.x) * (static_cast<double>(c.y) - a.y) -
                            (static_cast<double>(c.x) - a.x) * (static_cast<double>(b.y) - a.y);
        if (area == 0.0) continue;
        PixelRect box{static_cast<int32_t>(std::floor(std::min({a.x, b.x, c.x}))),
                      static_cast<int32_t>(std::floor(std::min({a.y, b.y, c.y}))),
                      static_cast<int32_t>(std::ceil(std::max({a.x, b.x, c.x}))) + 1,
                      static_cast<int32_t>(std::ceil(std::max({a.y, b.y, c.y}))) + 1};
        box = box.Intersect(bounds);
        for (int32_t y = box.y0; y < box.y1; ++y) {
            for (int32_t x = box.x0; x < box.x1; ++x) {
                const double px = x + 0.5, py = y + 0.5;
                // Barycentric weights of b and c; the pixel is inside when
                // all three are within 0..1 (a shared edge goes to the first
                // triangle only).
                const double wb = ((px - a.x) * (static_cast<double>(c.y) - a.y) -
                                   (static_cast<double>(c.x) - a.x) * (py - a.y)) / area;
                const double wc = ((static_cast<double>(b.x) - a.x) * (py - a.y) -
                                   (px - a.x) * (static_cast<double>(b.y) - a.y)) / area;
                const double wa = 1.0 - wb - wc;
                if (wa < 0.0 || wb < 0.0 || wc < 0.0) continue;
                if (i > 1 && wb == 0.0) continue;
                const double s = wa * a.s + wb * b.s + wc * c.s;
                const double t = wa * a.t + wb * b.t + wc * c.t;
                const uint8_t* p = texture.pixels +
                                   (static_cast<int64_t>(texel(t, texture.tall)) * texture.wide +
                                    texel(s, texture.wide)) * 4;
                Blend(x, y,
                      {static_cast<uint8_t>(MulDiv255(p[0], tint.r)), static_cast<uint8_t>(MulDiv255(p[1], tint.g)),
                       static_cast<uint8_t>(MulDiv255(p[2], tint.b)),
                       static_cast<uint8_t>(MulDiv255(p[3], tint.a))});
            }
        }
    }
}

void Rasteriser::ShadedTriangle(const ShadedVertex& a, const ShadedVertex& first, const ShadedVertex& second,
                                const PixelRect& clip, const PixelView& texture) {
    // Twice the signed area: positive once the corners run one way round.
    const auto edge = [](const ShadedVertex& u, const ShadedVertex& v, double px, double py) {
        return (static_cast<double>(v.x) - u.x) * (py - u.y) - (static_cast<double>(v.y) - u.y) * (px - u.x);
    };
    double area = edge(a, first, second.x, second.y);
    // Degenerate, or a corner at infinity or NaN: nothing to cover.
    if (!(std::fabs(area) > 0.0) || !std::isfinite(area)) return;
    // Swapping two corners of a negative triangle makes all three edge values positive inside, so
    // one sign test serves both windings. Whole vertices are swapped, so colours and texture
    // coordinates stay with their corners.
    const bool flip = area < 0.0;
    const ShadedVertex& b = flip ? second : first;
    const ShadedVertex& c = flip ? first : second;
    area = std::fabs(area);
    // A pixel centre exactly on an edge belongs to one side only: the two
    // triangles of a quad run their shared edge in opposite directions, so
    // exactly one of them owns it and a translucent quad shows no seam.
    const auto owns = [](const ShadedVertex& u, const ShadedVertex& v) {
        return v.y > u.y || (v.y == u.y && v.x < u.x);
    };
    // Ownership depends on the direction of each edge, so it is worked out after the swap.
    const bool ownsBC = owns(b, c), ownsCA = owns(c, a), ownsAB = owns(a, b);
    const bool textured = texture.pixels && texture.wide > 0 && texture.tall > 0;
    const auto texel = [](double coordinate, int32_t side) {
        const double t = std::floor(coordinate * side);
        if (!(t >= 0.0)) return 0;  // also NaN
        return t >= side ? side - 1 : static_cast<int32_t>(t);
    };
    // Held to the image before converting, so a far corner cannot overflow
    // the integer.
    const auto span = [](double lo, double hi, int32_t limitLo, int32_t limitHi, int32_t& from, int32_t& to) {
        from = static_cast<int32_t>(std::max(std::floor(lo), static_cast<double>(limitLo)));
        to = static_cast<int32_t>(std::min(std::ceil(hi) + 1.0, static_cast<double>(limitHi)));
    };
    const PixelRect bounds = clip.Intersect({0, 0, m_wide, m_tall});
    PixelRect box;
    span(std::min({a.x, b.x, c.x}), std::max({a.x, b.x, c.x}), bounds.x0, bounds.x1, box.x0, box.x1);
    span(std::min({a.y, b.y, c.y}), std::max({a.y, b.y, c.y}), bounds.y0, bounds.y1, box.y0, box.y1);
    // A weighted average, rounded by the added 0.5: half of 255 and half of 0 give 128. It is held
    // to 0..255 because rounding in the weights may carry it slightly past.
    const auto mix = [](double wa, double wb, double wc, uint8_t va, uint8_t vb, uint8_t vc) {
        const double v = wa * va + wb * vb + wc * vc + 0.5;
        return static_cast<uint32_t>(v < 0.0 ? 0.0 : v > 255.0 ? 255.0 : v);
    };
    for (int32_t y = box.y0; y < box.y1; ++y) {
        for (int32_t x = box.x0; x < box.x1; ++x) {
            const double px = x + 0.5, py = y + 0.5;
            const double ea = edge(b, c, px, py), eb = edge(c, a, px, py), ec = edge(a, b, px, py);
            if (ea < 0.0 || eb < 0.0 || ec < 0.0) continue;
            if ((ea == 0.0 && !ownsBC) || (eb == 0.0 && !ownsCA) || (ec == 0.0 && !ownsAB)) continue;
            // Each edge value over the area is the weight of the corner opposite that edge: at
            // corner a, ea equals the area and wa is 1.
            const double wa = ea / area, wb = eb / area, wc = ec / area;
            uint32_t r = mix(wa, wb, wc, a.colour.r, b.colour.r, c.colour.r);
            uint32_t g = mix(wa, wb, wc, a.colour.g, b.colour.g, c.colour.g);
            uint32_t bl = mix(wa, wb, wc, a.colour.b, b.colour.b, c.colour.b);
            uint32_t al = mix(wa, wb, wc, a.colour.a, b.colour.a, c.colour.a);
            if (textured) {
                const double s = wa * a.s + wb * b.s + wc * c.s;
                const double t = wa * a.t + wb * b.t + wc * c.t;
                const uint8_t* p = texture.pixels + (static_cast<int64_t>(texel(t, texture.tall)) * texture.wide +
                                                     texel(s, texture.wide)) * 4;
                r = MulDiv255(p[0], r);
                g = MulDiv255(p[1], g);
                bl = MulDiv255(p[2], bl);
                al = MulDiv255(p[3], al);
            }
            Blend(x, y, {static_cast<uint8_t>(r), static_cast<uint8_t>(g), static_cast<uint8_t>(bl),
                         static_cast<uint8_t>(al)});
        }
    }
}

void Rasteriser::Mask(int32_t x, int32_t y, const PixelView& mask, const PixelRect& clip, Rgba colour) {
    const PixelRect box{x, y, x + mask.wide, y + mask.tall};
    const PixelRect r = box.Intersect(clip).Intersect({0, 0, m_wide, m_tall});
    if (r.Empty() || !mask.pixels) return;
    for (int32_t py = r.y0; py < r.y1; ++py) {
        // A mask has one byte a pixel, so a row is mask.wide bytes, with no factor of 4.
        const uint8_t* row = mask.pixels + static_cast<size_t>(py - y) * static_cast<size_t>(mask.wide);
        for (int32_t px = r.x0; px < r.x1; ++px) {
            const uint8_t coverage = row[px - x];
            if (coverage == 0) continue;
            Rgba c = colour;
            // Coverage scales only the alpha, and Blend then applies it to the colour: alpha 128
            // at coverage 128 becomes 64.
            c.a = static_cast<uint8_t>(MulDiv255(colour.a, coverage));
            Blend(px, py, c);
        }
    }
}

}  // namespace host
