// What the engine's material system and a shader module see of each other: the
// module object the material system takes from the module's CreateInterface,
// the shaders it lists, and the per-draw interfaces the shaders call back.
//
// The material system calls the module object and the shaders through their
// operation tables, so these classes keep their tables to exactly the slots
// listed: the destructors are protected and non-virtual, and no compiler-made
// destructor slot lands among them.
#pragma once
#include <cstdint>

#include "engine/interface.h"
#include "engine/materialsystem.h"

#define SHADER_DLL_INTERFACE_VERSION "ShaderDLL002"
#define MATERIALSYSTEM_HARDWARECONFIG_INTERFACE_VERSION "MaterialSystemHardwareConfig012"
#define MATERIALSYSTEM_CONFIG_INTERFACE_VERSION "VMaterialSystemConfig002"
#define SHADERSYSTEM_INTERFACE_VERSION "ShaderSystem002"
// The console service a shader module registers its console entries with; an
// older version than the client's, and optional.
#define SHADER_CVAR_INTERFACE_VERSION "VEngineCvar002"

// A shader parameter's kind, as ParamType answers it.
enum ShaderParamType : int32_t {
    SHADER_PARAM_TYPE_TEXTURE = 0,
    SHADER_PARAM_TYPE_INTEGER = 1,
    SHADER_PARAM_TYPE_COLOR = 2,
    SHADER_PARAM_TYPE_FLOAT = 7,
    SHADER_PARAM_TYPE_BOOL = 8,
    SHADER_PARAM_TYPE_MATRIX = 10,  // a texture-coordinate transform
    SHADER_PARAM_TYPE_STRING = 12,  // a texture or render-target name
};

// HDR drawing kinds the hardware configuration answers.
constexpr int32_t HDR_TYPE_NONE = 0;
constexpr int32_t HDR_TYPE_INTEGER = 1;
constexpr int32_t HDR_TYPE_FLOAT = 2;

// Vertex format flag: the vertex carries a position.
constexpr uint32_t VERTEX_POSITION = 0x1;

class IShader;

// ---- the module object ----

// The material system's view of a shader module.
class IShaderModule {
public:
    // Binds the material system's interfaces from its factory; false when one
    // it needs is missing.
    virtual bool Connect(CreateInterfaceFn factory) = 0;
    virtual void Disconnect() = 0;
    virtual int32_t CountShaders() const = 0;
    // Null outside 0 .. CountShaders() - 1.
    virtual IShader* ShaderAt(int32_t index) const = 0;

protected:
    ~IShaderModule() = default;
};

// The module's own view of itself: shaders list themselves through it at load.
class IShaderModuleInternal {
public:
    virtual void AddShader(IShader* shader) = 0;

protected:
    ~IShaderModuleInternal() = default;
};

// ---- interfaces handed to a shader while it works ----

// Instance set-up: turns a material's variables into loaded resources.
class IShaderInit {
public:
    // Loads the texture the variable names and stores it in the variable.
    virtual void LoadTexture(IMaterialVar* var, const char* textureGroupName) = 0;

protected:
    ~IShaderInit() = default;
};

// The pass's fixed render state, recorded once into a snapshot.
class IShaderShadow {
public:
    virtual void SetDefaultState() = 0;
    virtual void EnableDepthTest(bool on) = 0;
    virtual void EnableDepthWrites(bool on) = 0;
    virtual void DepthFunc(int32_t func) = 0;
    virtual void EnablePolyOffset(bool on) = 0;
    virtual void EnableCulling(bool on) = 0;
    virtual void PolyMode(int32_t face, int32_t mode) = 0;
    virtual void EnableVertexBlend(bool on) = 0;
    virtual void FogMode(int32_t mode) = 0;
    virtual void EnableTexture(int32_t stage, bool on) = 0;
    // flags: VERTEX_POSITION etc.; texCoordDimensions may be null (2 each).
    virtual void VertexShaderVertexFormat(uint32_t flags, int32_t texCoordCount,
                                          const int32_t* texCoordDimensions, int32_t boneWeightCount,
                                          int32_t userDataSize) = 0;
    virtual void SetVertexShader(const char* name, int32_t variant) = 0;
    virtual void SetPixelShader(const char* name, int32_t variant) = 0;
    // A switch the engine pairs with the configuration's FinishingSwitch;
    // what it selects is the engine's.
    virtual void EnableFinishingSwitch(bool on) = 0;

protected:
    ~IShaderShadow() = default;
};

// The pass's per-draw state.
class IShaderDynamic {
public:
    virtual void GetBackBufferDimensions(int32_t& width, int32_t& height) const = 0;
    // data holds count registers of four floats each.
    virtual void SetVertexShaderConstant(int32_t reg, const float* data, int32_t count, bool force) = 0;
    virtual void SetPixelShaderConstant(int32_t reg, const float* data, int32_t count, bool force) = 0;
    virtual void SetVertexShaderIndex(int32_t variant, int32_t skinning) = 0;
    virtual void SetPixelShaderIndex(int32_t variant) = 0;

protected:
    ~IShaderDynamic() = default;
};

// ---- interfaces the module binds at Connect ----

// "ShaderSystem002"
class IShaderSystem {
public:
    virtual void BindTexture(int32_t stage, ITexture* texture) = 0;
    // Records the shadow state set so far as the pass's snapshot.
    virtual void TakeSnapshot() = 0;
    // Draws the current mesh with the dynamic state set so far.
    virtual void DrawSnapshot() = 0;

protected:
    ~IShaderSystem() = default;
};

// "MaterialSystemHardwareConfig012"
class IMaterialSystemHardwareConfig {
public:
    // Version-2.0 vertex and pixel programs.
    virtual bool SupportsVertexAndPixelShaders20() const = 0;
    virtual int32_t MaxBlendMatrices() const = 0;
    // ---- View frame (appended) ----
    // How HDR is drawn: HDR_TYPE_NONE, _INTEGER or _FLOAT.
    virtual int32_t GetHDRType() const = 0;
    // Whether the device clips user planes itself.
    virtual bool UseFastClipping() const = 0;
    // ---- Detail props (appended) ----
    // Operation 48: true while lighting is kept in high dynamic range (the
    // map's HDR lighting data is then the one to read).
    virtual bool GetHDREnabled() const = 0;
    // ---- Ropes (appended) ----
    // True on hardware that should spend as little fill rate as it can (the
    // ropes then skip their soft edges).
    virtual bool PrefersLowFillRate() const = 0;

protected:
    ~IMaterialSystemHardwareConfig() = default;
};

// "VMaterialSystemConfig002"
class IMaterialSystemConfig {
public:
    // A byte switch of the engine's configuration, read when a pass finishes.
    virtual uint8_t FinishingSwitch() const = 0;

protected:
    ~IMaterialSystemConfig() = default;
};

// ---- a shader ----

// Parameters: the material's variables, indexed by parameter index.
class IShader {
public:
    virtual const char* Name() const = 0;
    // Null when the shader needs no fallback.
    virtual const char* FallbackName(IMaterialVar** params) const = 0;
    virtual int32_t ParamCount() const = 0;
    virtual void InitParams(IMaterialVar** params, const char* materialName) = 0;
    virtual void InitInstance(IMaterialVar** params, IShaderInit* init, const char* materialName,
                              const char* textureGroupName) = 0;
    // shadow is given for the pass's snapshot, dynamic for its draw.
    virtual void Draw(IMaterialVar** params, int32_t modulationFlags, IShaderShadow* shadow,
                      IShaderDynamic* dynamic) = 0;
    virtual const char* ParamName(int32_t index) const = 0;
    virtual const char* ParamHelp(int32_t index) const = 0;
    virtual int32_t ParamType(int32_t index) const = 0;
    virtual const char* ParamDefault(int32_t index) const = 0;
    virtual int32_t Flags() const = 0;
    virtual int32_t ModulationFlags(IMaterialVar** params, bool flag) const = 0;
    // Two per-material yes/no questions the material system asks.
    virtual bool FirstMaterialQuery(IMaterialVar** params) const = 0;
    virtual bool SecondMaterialQuery(IMaterialVar** params) const = 0;

protected:
    ~IShader() = default;
};
