// Faces for tests, fuzz targets and benchmarks: a studio model with flex
// controllers, rules and the "eyes" and "mouth" attachments, and a writer of
// expression files (".kfe") laid out through the same field offsets the
// client reads with (animation/flexscenefile.h).
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tests/host/studiobuilder.h"

namespace studiotest {

// The controllers of FaceModel, in model order. One flex descriptor per
// controller; rule i sets descriptor i to controller i.
enum FaceController : int32_t {
    kFaceJaw = 0,        // "jaw_drop" 0..1
    kFaceRightSmile,     // "right_smile" 0..1
    kFaceLeftSmile,      // "left_smile" 0..1
    kFaceBlink,          // "blink" 0..1
    kFaceEyesUpdown,     // "eyes_updown" -45..45
    kFaceEyesRightleft,  // "eyes_rightleft" -45..45
    kFaceBrow,           // "brow" -1..1
    kFaceRaw,            // "raw" 0..0: stored as given
    kFaceControllers
};
// Where the eyes sit: the "head" bone is this far above the root and the
// "eyes" attachment on it looks along +x.
constexpr float kFaceEyeHeight = 60.0f;
constexpr float kFaceMouthHeight = 55.0f;

// "face.mdl": bones "root" and "head"; attachments "eyes" (optional) and
// "mouth"; the controllers above with their rules; header flags as given.
StudioModelBuilder FaceModel(bool withEyes = true, int32_t headerFlags = 0);
// "face64.mdl": 64 controllers "c0".."c63" (-1..1), among them "blink",
// "eyes_updown" and "eyes_rightleft", 64 descriptors and rules that mix
// neighbouring controllers (a few operations each), with "eyes" and "mouth".
StudioModelBuilder WideFaceModel();

// ---- Expression files ----
struct KfeSetting {
    std::string name;
    // A random setting lists (setting number, weight) choices; any other
    // lists (file controller number, value) entries.
    bool random = false;
    std::vector<std::pair<int32_t, float>> values;
    std::vector<std::pair<int32_t, int32_t>> choices;
    int32_t currentChoice = 0;
};
struct KfeDesc {
    std::vector<std::string> controllers;  // the file's controller names
    std::vector<KfeSetting> settings;
    std::vector<int32_t> visemeIndex;  // per phoneme code: setting number or -1
};
std::vector<uint8_t> BuildKfe(const KfeDesc& desc);

}  // namespace studiotest
