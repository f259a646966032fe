// The base every screen shader derives from, and the parameter model: twelve
// base parameters shared by all shaders, then each shader's own from index 12.
//
// A shader is defined in its own namespace, in this order, so that its static
// objects come to life in it (parameter list, records, then the shader):
//
//     namespace qm_example {
//     ShaderParamList s_params;
//     ShaderParamRecord s_FILTERSIZE(s_params, "$FILTERSIZE", "", SHADER_PARAM_TYPE_FLOAT, "0.0");
//     class Shader final : public ScreenShaderBase {
//     public:
//         SCREEN_SHADER_PARAM_LOOKUPS(s_params)
//         const char* Name() const override { return "qm_example"; }
//         ...PrepareInstance / DrawPasses...
//     };
//     Shader s_shader;  // lists itself in the module
//     }  // namespace qm_example
//
// A record's Index() is its parameter index in the material's variables.
#pragma once
#include <cstdint>

#include "engine/shaderapi.h"
#include "screenfx/shadermodule.h"

// Parameter indexes of the base parameters.
enum ShaderBaseParam : int32_t {
    FLAGS = 0,
    FLAGS_DEFINED = 1,
    FLAGS2 = 2,
    FLAGS_DEFINED2 = 3,
    COLOR = 4,
    ALPHA = 5,
    BASETEXTURE = 6,
    FRAME = 7,
    BASETEXTURETRANSFORM = 8,
    ALBEDO = 9,
    FLASHLIGHTTEXTURE = 10,
    FLASHLIGHTTEXTUREFRAME = 11,
    kBaseParamCount = 12,
};

// Bits of "$flags" the base reads.
enum ShaderMaterialFlags : int32_t {
    MATERIAL_FLAG_KEEP_DEPTH_WRITES = 0x2,  // FinishPass leaves depth writes alone
    MATERIAL_FLAG_FOG_MODE_2 = 0x80,
    MATERIAL_FLAG_DEPTH_FUNC_1 = 0x400,
    MATERIAL_FLAG_VERTEX_BLEND = 0x800,
    MATERIAL_FLAG_NO_CULL = 0x2000,
    MATERIAL_FLAG_NO_FOG = 0x4000,
    MATERIAL_FLAG_NO_DEPTH = 0x8000,
    MATERIAL_FLAG_POLY_OFFSET = 0x10000,
    MATERIAL_FLAG_FULL_ALPHA = 0x40000,
    MATERIAL_FLAG_POLY_MODE = 0x10000000,
};

// Fog modes the base selects.
constexpr int32_t kFogModeNone = 0;
constexpr int32_t kFogModeFlagged = 2;
constexpr int32_t kFogModeDefault = 4;

// The fallback every shader answers without version-2.0 program support.
constexpr const char* kScreenShaderFallback = "UnlitGeneric_dx6";

// A shader's own parameter records, in registration order.
class ShaderParamRecord;
class ShaderParamList {
public:
    int32_t Count() const { return m_records.Count(); }
    // Null outside 0 .. Count() - 1.
    const ShaderParamRecord* At(int32_t i) const {
        return static_cast<const ShaderParamRecord*>(m_records.At(i));
    }
    // Appends the record and gives it index Count() + 12 (before the append).
    void Register(ShaderParamRecord* record);

private:
    SfxPtrList m_records;
};

class ShaderParamRecord {
public:
    ShaderParamRecord(ShaderParamList& list, const char* name, const char* help, int32_t type,
                      const char* defaultValue);

    int32_t Index() const { return m_index; }

    const char* m_pName;
    const char* m_pHelp;
    int32_t m_type;
    const char* m_pDefault;
    int32_t m_index = -1;  // -1 until registered
};

// The module-wide draw context: set only inside InitParams, InitInstance and
// Draw, cleared after. The material system calls one shader at a time.
struct ScreenShaderContext {
    IMaterialVar** params = nullptr;
    IShaderInit* init = nullptr;
    const char* textureGroupName = nullptr;
    IShaderShadow* shadow = nullptr;
};
extern ScreenShaderContext g_ShaderContext;

class ScreenShaderBase : public IShader {
public:
    // Lists the shader in the module.
    ScreenShaderBase() : ScreenShaderBase(GetShaderModuleInternal()) {}

    // Name, FallbackName, ParamCount and the four lookups are the shader's
    // own; FallbackName and the lookups have common answers here.
    const char* FallbackName(IMaterialVar** params) const override;
    void InitParams(IMaterialVar** params, const char* materialName) override;
    void InitInstance(IMaterialVar** params, IShaderInit* init, const char* materialName,
                      const char* textureGroupName) override;
    void Draw(IMaterialVar** params, int32_t modulationFlags, IShaderShadow* shadow,
              IShaderDynamic* dynamic) override;
    int32_t Flags() const override { return m_flags; }
    int32_t ModulationFlags(IMaterialVar** params, bool flag) const override;
    bool FirstMaterialQuery(IMaterialVar** params) const override { return false; }
    bool SecondMaterialQuery(IMaterialVar** params) const override { return true; }

    virtual void PrepareParams(IMaterialVar** params, const char* materialName) {}
    virtual void PrepareInstance(IMaterialVar** params, IShaderInit* init, const char* materialName) = 0;
    virtual void DrawPasses(IMaterialVar** params, IShaderShadow* shadow, IShaderDynamic* dynamic) = 0;

    // "$alpha" clamped to 0..1; 1 without parameters (the context's are used
    // when none are given) or with "$flags" 0x40000.
    float AlphaModulation(IMaterialVar** params = nullptr) const;

    // Lookups over the base table and a shader's own list; null (or -1 for
    // the type) for an index outside 0 .. 12 + own count - 1.
    static const char* ParamNameIn(const ShaderParamList& own, int32_t index);
    static const char* ParamHelpIn(const ShaderParamList& own, int32_t index);
    static int32_t ParamTypeIn(const ShaderParamList& own, int32_t index);
    static const char* ParamDefaultIn(const ShaderParamList& own, int32_t index);

protected:
    // Routines the shaders' passes share; they work on the draw context.
    void LoadTextureParam(int32_t paramIndex) const;
    void BindTextureParam(int32_t stage, int32_t textureParam, int32_t frameParam = -1) const;
    void ApplyFogMode(IShaderShadow* shadow) const;
    void FinishPass(IShaderShadow* shadow, IShaderDynamic* dynamic) const;
    // The flag-driven states at the start of a shadow pass.
    void ApplyFlagStates(IShaderShadow* shadow) const;

    // Program constants: the four values go into the first register; the
    // count's further registers get zeros. count is 1 .. kMaxConstantCount.
    static constexpr int32_t kMaxConstantCount = 4;
    static void SetVertexConstant(IShaderDynamic* dynamic, int32_t reg, float x, float y, float z, float w,
                                  int32_t count);
    static void SetPixelConstant(IShaderDynamic* dynamic, int32_t reg, float x, float y, float z, float w,
                                 int32_t count);

    // Helpers for reading the context's parameters: "$flags" and friends.
    static int32_t ContextFlags();

    // Lists the shader in `module`, or nowhere when null: a shader made only
    // to exercise the base must not join the module's twenty.
    explicit ScreenShaderBase(IShaderModuleInternal* module);
    ~ScreenShaderBase() = default;

private:
    int32_t m_flags = 0;
};

// The four parameter lookups and the count of a shader whose own records are
// in `list`.
#define SCREEN_SHADER_PARAM_LOOKUPS(list)                                                      \
    int32_t ParamCount() const override { return kBaseParamCount + (list).Count(); }           \
    const char* ParamName(int32_t index) const override { return ParamNameIn((list), index); } \
    const char* ParamHelp(int32_t index) const override { return ParamHelpIn((list), index); } \
    int32_t ParamType(int32_t index) const override { return ParamTypeIn((list), index); }     \
    const char* ParamDefault(int32_t index) const override { return ParamDefaultIn((list), index); }
