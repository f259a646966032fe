// A small world for bullet impacts: one wall box per surface material the
// impact bursts know ('C' concrete, 'W' wood, 'M' metal, 'G' glass, 'A'
// grubwing, 'D' dirt, 'P' computer) side by side along y, each of its own
// surface with a bullet-impact sound script, plus a sky box (surface flags
// 0x4) and two static props in front of the concrete.
#pragma once
#include <cstdint>

#include "math/vector.h"

namespace host {

class FakeEngine;

struct ImpactWorld {
    static constexpr int32_t kMaterials = 7;
    static constexpr char kMaterialOrder[kMaterials + 1] = "CWMGADP";
    // Surface index of each material, in kMaterialOrder.
    int32_t surfaces[kMaterials] = {};
    // A point on the face of each wall (x = 100) and the shot start that
    // hits it head on.
    Vector WallPoint(int32_t material) const { return Vector(100.0f, 40.0f * static_cast<float>(material), 0.0f); }
    Vector ShotStart(int32_t material) const { return Vector(0.0f, 40.0f * static_cast<float>(material), 0.0f); }
};

// Adds the surfaces, sound scripts, boxes and props to the engine.
ImpactWorld BuildImpactWorld(FakeEngine& engine);

}  // namespace host
