// A small writer of the map's detail-prop game lumps ('dprp', 'dplt',
// 'dplh'), little-endian byte for byte, for tests, benchmarks, fuzz seeds and
// the session's level. It writes what it is given, bad counts included, so
// that a test can also build a broken lump.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "math/vector.h"

namespace host {

// Game lump identifiers: four characters read as a big-endian number.
constexpr int32_t kGameLumpDetailProps = 0x64707270;        // 'dprp'
constexpr int32_t kGameLumpDetailLighting = 0x64706c74;     // 'dplt'
constexpr int32_t kGameLumpDetailLightingHDR = 0x64706c68;  // 'dplh'

struct DetailSpriteRecord {
    float upperLeft[2] = {-8.0f, 16.0f};  // sprite units: x right, y up
    float lowerRight[2] = {8.0f, 0.0f};
    float texUpperLeft[2] = {0.0f, 0.0f};
    float texLowerRight[2] = {1.0f, 1.0f};
};

struct DetailObjectRecord {
    Vector origin;
    QAngle angles;
    uint16_t dictIndex = 0;
    uint16_t leaf = 0;
    uint8_t lighting[4] = {255, 255, 255, 0};  // red, green, blue, signed exponent
    uint32_t firstLightStyle = 0;
    uint8_t lightStyleCount = 0;
    uint8_t orientation = 0;
    uint8_t kind = 1;  // 0 model, 1 sprite, 2 and 3 shapes
    float scale = 1.0f;
};

struct DetailLightStyleRecord {
    uint8_t r = 0, g = 0, b = 0;
    int8_t exponent = 0;
    uint8_t style = 0;
};

class DetailLumpWriter {
public:
    std::vector<std::string> models;
    std::vector<DetailSpriteRecord> sprites;
    std::vector<DetailObjectRecord> objects;
    // When set, these counts are written in place of the lists' sizes.
    bool overrideCounts = false;
    int32_t modelCount = 0, spriteCount = 0, objectCount = 0;

    // Version 4 writes all three parts; any other version only the model
    // dictionary, as older and newer maps carry other layouts after it.
    std::vector<uint8_t> PropsLump(int32_t version = 4) const;
    static std::vector<uint8_t> LightingLump(const std::vector<DetailLightStyleRecord>& entries);
};

}  // namespace host
