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

// The engine's colour-correction system.
class IColorCorrectionSystem {
protected:
    ~IColorCorrectionSystem() = default;
};
