// Material-system services the client's start-up binds beside the material
// system itself.
#pragma once
#include "engine/materialsystem.h"
#include "engine/shaderapi.h"

#define MATERIAL_SYSTEM_STUB_INTERFACE_VERSION "VMaterialSystemStub001"

// Texture group of the materials the client precaches by name.
#define TEXTURE_GROUP_PRECACHED "Precached"

// The stub material system the engine swaps in for measurements: a whole
// material system that passes the work on to the real one it was handed.
class IMaterialSystemStub : public IMaterialSystem {
public:
    virtual void SetRealMaterialSystem(IMaterialSystem* real) = 0;

protected:
    ~IMaterialSystemStub() = default;
};

// The engine's colour-correction system ("COLORCORRECTION_VERSION_1"): named
// lookup tables, each with a weight; the frame's correction blends the
// lookups whose weight is above 0 over the default (identity) lookup.
using ColorCorrectionHandle_t = int32_t;
constexpr ColorCorrectionHandle_t INVALID_COLORCORRECTION_HANDLE = -1;

class IColorCorrectionSystem {
public:
    // The lookup of that name (names compare without regard to case),
    // made with weight 0 the first time it is asked for.
    virtual ColorCorrectionHandle_t AddLookup(const char* name) = 0;
    // Loading a lookup's table from a file happens between these two.
    virtual void LockLookup(ColorCorrectionHandle_t handle) = 0;
    virtual void LoadLookup(ColorCorrectionHandle_t handle, const char* fileName) = 0;
    virtual void UnlockLookup(ColorCorrectionHandle_t handle) = 0;
    virtual void SetLookupWeight(ColorCorrectionHandle_t handle, float weight) = 0;
    // A weight pass: opened once a frame before the weights are read, then
    // closed. While open, the active lookups are those with a weight above
    // 0, numbered from 0 in the order they were added; lookup -1 is the
    // default, which keeps what the others leave of 1.
    virtual void BeginWeightPass() = 0;
    virtual int32_t GetNumActiveLookups() = 0;
    virtual float GetActiveLookupWeight(int32_t index) = 0;
    virtual void EndWeightPass() = 0;

protected:
    ~IColorCorrectionSystem() = default;
};
