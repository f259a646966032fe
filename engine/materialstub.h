// Material-system services the client's start-up binds beside the material
// system itself.
#pragma once

#define MATERIAL_SYSTEM_STUB_INTERFACE_VERSION "VMaterialSystemStub001"

// Texture group of the materials the client precaches by name.
#define TEXTURE_GROUP_PRECACHED "Precached"

// The stub material system the engine swaps in for measurements.
class IMaterialSystemStub {
protected:
    ~IMaterialSystemStub() = default;
};

// The material system's description of the graphics hardware.
class IMaterialSystemHardwareConfig {
protected:
    ~IMaterialSystemHardwareConfig() = default;
};

// The engine's colour-correction system.
class IColorCorrectionSystem {
protected:
    ~IColorCorrectionSystem() = default;
};
