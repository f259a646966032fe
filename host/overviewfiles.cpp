/*
 * Paints a map's overview pictures and icons in memory, registers them with the engine's surface
 * as textures, and writes the settings text that names one of the pictures. Each picture is
 * computed pixel by pixel into a four-byte RGBA buffer, with no image files read. The map is drawn
 * in fractions of its size, so one painter serves both the square and the oblong picture, while
 * the compass mark and frame keep fixed pixel sizes.
 */
#include "host/overviewfiles.h"

#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <string>
#include <vector>

#include "host/clientscenes.h"
#include "host/fakeengine.h"

namespace host {

namespace {

constexpr int32_t kPictureSide = 256;
constexpr int32_t kIconSide = 32;

struct OverviewRgb {
    uint8_t r, g, b;
};

// `side` is the length of a row, not the height, so the 256 x 128 picture also passes 256. With
// that side, x 2 and y 1 land at byte (256 + 2) * 4 = 1032. Nothing is range-checked here: the
// caller keeps x and y inside the buffer.
void Put(std::vector<uint8_t>& rgba, int32_t side, int32_t x, int32_t y, OverviewRgb c, uint8_t a) {
    uint8_t* p = &rgba[static_cast<size_t>((y * side + x) * 4)];
    p[0] = c.r;
    p[1] = c.g;
    p[2] = c.b;
    p[3] = a;
}

// None leaves the map's own colour in place; the other two replace it.
enum class NorthMarkPart { None, Plate, Sign };

// A compass sign in the picture's top-left corner, as a map is printed: an
// arrow pointing north over an "N" on a dark plate, so north can be told on
// a turned map. Picture pixels; the mark spans 21 x 44 of them.
NorthMarkPart NorthMarkAt(int32_t x, int32_t y) {
    constexpr int32_t kMid = 20, kArrowTop = 10, kArrowBase = 22, kShaftEnd = 30, kLetterTop = 34, kLetterSide = 13;
    if (x < 10 || x >= 31 || y < 6 || y >= 50) return NorthMarkPart::None;
    // The head widens downwards from one pixel at y 10 to eleven at y 21, where 2 * 5 <= 11 still
    // holds. The shaft below it is three pixels wide.
    const bool head = y >= kArrowTop && y < kArrowBase && 2 * std::abs(x - kMid) <= y - kArrowTop;
    const bool shaft = y >= kArrowBase && y < kShaftEnd && std::abs(x - kMid) <= 1;
    const int32_t lx = x - (kMid - kLetterSide / 2), ly = y - kLetterTop;
    // Two stems three pixels wide, joined by a diagonal that runs from the top left to the bottom
    // right. The bounds on lx and ly cut the diagonal off at the letter's box.
    const bool letter = lx >= 0 && lx < kLetterSide && ly >= 0 && ly < kLetterSide &&
                        (lx < 3 || lx >= kLetterSide - 3 || (lx - ly >= 0 && lx - ly < 3));
    return head || shaft || letter ? NorthMarkPart::Sign : NorthMarkPart::Plate;
}

// Soil with two crossing paths and three clearings, so that the picture's
// placement and turn can be read off a screenshot.
std::vector<uint8_t> MapPicture(int32_t wide, int32_t tall) {
    std::vector<uint8_t> rgba(static_cast<size_t>(wide) * static_cast<size_t>(tall) * 4);
    // Centres as fractions of width and height. The squared radius 0.006 used below is about
    // 0.077, so a clearing reaches some 20 pixels each way in the square picture, but only about
    // 10 vertically in the oblong one.
    const float clearings[3][2] = {{0.25f, 0.3f}, {0.7f, 0.65f}, {0.5f, 0.85f}};
    for (int32_t y = 0; y < tall; ++y)
        for (int32_t x = 0; x < wide; ++x) {
            const float u = static_cast<float>(x) / wide, v = static_cast<float>(y) / tall;
            // The remainder is 0 to 10, so the grain is -5 to 5 and the soil's channels stay well
            // inside a byte. At x 1, y 1 it is 20 % 11 - 5 = 4, giving 100, 124, 64.
            const int32_t grain = ((x * 7 + y * 13) % 11) - 5;
            OverviewRgb c{static_cast<uint8_t>(96 + grain), static_cast<uint8_t>(120 + grain), static_cast<uint8_t>(60 + grain)};
            // From here on the last match wins: clearings cover paths, the frame covers both, and
            // the compass mark covers everything. The order of these tests is therefore the
            // drawing order.
            if (std::fabs(v - (0.2f + 0.6f * u)) < 0.025f || std::fabs(u - 0.5f) < 0.02f) c = {170, 140, 90};
            for (const auto& clearing : clearings)
                if ((u - clearing[0]) * (u - clearing[0]) + (v - clearing[1]) * (v - clearing[1]) < 0.006f)
                    c = {150, 170, 100};
            // A dark frame marks the picture's edge.
            if (x < 3 || x >= wide - 3 || y < 3 || y >= tall - 3) c = {40, 40, 30};
            const NorthMarkPart mark = NorthMarkAt(x, y);
            if (mark == NorthMarkPart::Plate) c = {40, 40, 30};
            if (mark == NorthMarkPart::Sign) c = {240, 235, 215};
            Put(rgba, wide, x, y, c, 255);
        }
    return rgba;
}

enum class Shape { Disc, Diamond, Square, Arrow };

// A filled shape on transparency with a dark rim; arrows point to -y, the
// way a mark's yaw turns it.
std::vector<uint8_t> Icon(Shape shape, OverviewRgb c) {
    // Starts fully transparent; pixels outside the shape are never written and stay so.
    std::vector<uint8_t> rgba(static_cast<size_t>(kIconSide * kIconSide * 4), 0);
    // The centre is 15.5, between two pixels, so dx and dy run evenly from -1 at pixel 0 to 1 at
    // pixel 31.
    const float h = (kIconSide - 1) / 2.0f;
    for (int32_t y = 0; y < kIconSide; ++y)
        for (int32_t x = 0; x < kIconSide; ++x) {
            const float dx = (x - h) / h, dy = (y - h) / h;
            float d = 2.0f;  // inside below 1
            switch (shape) {
                case Shape::Disc: d = std::sqrt(dx * dx + dy * dy); break;
                case Shape::Diamond: d = std::fabs(dx) + std::fabs(dy); break;
                // The factor shrinks the square to leave a clear margin: pixel 2 gives about 0.96
                // and is inside, pixel 1 about 1.03 and is not.
                case Shape::Square: d = std::fmax(std::fabs(dx), std::fabs(dy)) * 1.1f; break;
                case Shape::Arrow: d = std::fabs(dx) * 2.0f + (dy + 1.0f) * 0.5f > 1.0f ? 2.0f : std::fmax(std::fabs(dx), std::fabs(dy)); break;
            }
            if (d >= 1.0f) continue;
            // The outer fifth of the distance is the rim, about three pixels on a disc.
            const bool rim = d > 0.8f;
            Put(rgba, kIconSide, x, y, rim ? OverviewRgb{20, 20, 20} : c, 255);
        }
    return rgba;
}

struct IconFile {
    const char* name;
    Shape shape;
    OverviewRgb colour;
};

// The names go to the surface exactly as written, with no prefix added, and each row becomes one
// texture.
const IconFile kIcons[] = {
    {"minimaps/icon_upgrade_locked", Shape::Square, {255, 255, 255}},
    {"minimaps/icon_upgrade_unlocked", Shape::Square, {255, 255, 255}},
    {"minimaps/icon_upgrade_captured", Shape::Square, {255, 255, 255}},
    {"minimaps/icon_resource_locked", Shape::Diamond, {255, 255, 255}},
    {"minimaps/icon_resource_unlocked", Shape::Diamond, {255, 230, 80}},
    {"minimaps/icon_resource_captured", Shape::Diamond, {255, 255, 255}},
    {"sprites/cp_ant", Shape::Disc, {230, 70, 50}},
    {"sprites/cp_termite", Shape::Disc, {60, 120, 240}},
    {"sprites/cp_empty", Shape::Disc, {200, 200, 200}},
    {"minimaps/larva_ant", Shape::Disc, {240, 160, 140}},
    {"minimaps/worker_ant", Shape::Arrow, {230, 70, 50}},
    {"minimaps/soldier_ant", Shape::Arrow, {180, 30, 20}},
    {"minimaps/medic_ant", Shape::Arrow, {250, 130, 130}},
    {"minimaps/flyer_ant", Shape::Arrow, {250, 170, 60}},
    {"minimaps/telepath_ant", Shape::Arrow, {200, 90, 160}},
    {"minimaps/heavysoldier_ant", Shape::Arrow, {120, 20, 10}},
    {"sprites/queen_ant", Shape::Diamond, {230, 70, 50}},
    {"minimaps/larva_termite", Shape::Disc, {150, 180, 240}},
    {"minimaps/worker_termite", Shape::Arrow, {60, 120, 240}},
    {"minimaps/soldier_termite", Shape::Arrow, {30, 70, 200}},
    {"minimaps/medic_termite", Shape::Arrow, {140, 170, 250}},
    {"minimaps/heavysoldier_termite", Shape::Arrow, {20, 40, 130}},
    {"sprites/queen_termite", Shape::Diamond, {60, 120, 240}},
};

}  // namespace

// A null or empty map name returns false before anything is registered or written. Both pictures
// are made whatever `wide` says; it only picks the one the settings name. The result speaks for
// the textures alone.
bool WriteOverviewFiles(FakeEngine& engine, const char* mapName, const OverviewPlacement& placement, bool wide) {
    if (!mapName || !*mapName) return false;
    const std::string square = std::string("overviews/") + mapName;
    const std::string oblong = square + "_wide";
    bool ok = engine.surface.AddGeneratedTexture(square, kPictureSide, kPictureSide,
                                                 MapPicture(kPictureSide, kPictureSide));
    // The call stands before `&& ok` so that it still runs after an earlier failure; the icons
    // below do the same.
    ok = engine.surface.AddGeneratedTexture(oblong, kPictureSide, kPictureSide / 2,
                                            MapPicture(kPictureSide, kPictureSide / 2)) &&
         ok;
    for (const IconFile& icon : kIcons)
        ok = engine.surface.AddGeneratedTexture(icon.name, kIconSide, kIconSide, Icon(icon.shape, icon.colour)) && ok;

    char settings[512];
    // The casts make the arguments fit %d and %g, which a variadic call would not do itself. For a
    // map "hill" with `wide` set, the material line names "overviews/hill_wide".
    std::snprintf(settings, sizeof settings,
                  "\"%s\"\n{\n\t\"material\"\t\"%s\"\n\t\"pos_x\"\t\"%d\"\n\t\"pos_y\"\t\"%d\"\n"
                  "\t\"scale\"\t\"%g\"\n\t\"rotate\"\t\"%d\"\n\t\"zoom\"\t\"%g\"\n}\n",
                  mapName, (wide ? oblong : square).c_str(), static_cast<int>(placement.posX),
                  static_cast<int>(placement.posY), static_cast<double>(placement.scale),
                  static_cast<int>(placement.rotate), static_cast<double>(placement.zoom));
    WriteSceneFile(engine, (std::string("resource/overviews/") + mapName + ".txt").c_str(), settings);
    return ok;
}

}  // namespace host
