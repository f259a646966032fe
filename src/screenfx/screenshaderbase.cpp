/*
 * Holds the shared half of the screen shaders: parameter registration and lookup, the entry points
 * InitParams, InitInstance and Draw, and the helpers that a shader's passes call. Each entry point
 * fills g_ShaderContext, calls the derived shader's hook and clears the context again, so the
 * context-based helpers work only during such a call. Draw sets the flag-driven states when it is
 * given a shadow interface, and FinishPass then takes a snapshot; without one, FinishPass draws
 * the snapshot. A parameter index below kBaseParamCount means a row of the base table, a higher
 * one a record of the shader's own list.
 */
#include "screenfx/screenshaderbase.h"

// Its members all start as null constants, so it is ready before any shader object's constructor
// runs.
ScreenShaderContext g_ShaderContext;

// ---- parameter records ----

void ShaderParamList::Register(ShaderParamRecord* record) {
    // Taken before the append, so the first record gets 0 + 12 = 12 and the second 13, matching
    // the subtraction in OwnAt.
    record->m_index = Count() + kBaseParamCount;
    // A list that cannot grow leaves the record unlisted, index -1, rather
    // than naming an index no lookup answers.
    if (!m_records.Append(record)) record->m_index = -1;
}

// Keeps the pointers without copying the text, so the strings must outlive the record. The list
// must already be constructed, because the body registers with it.
ShaderParamRecord::ShaderParamRecord(ShaderParamList& list, const char* name, const char* help, int32_t type,
                                     const char* defaultValue)
    : m_pName(name), m_pHelp(help), m_type(type), m_pDefault(defaultValue) {
    list.Register(this);
}

namespace {

struct BaseParam {
    const char* name;
    const char* help;
    int32_t type;
    const char* defaultValue;
};

// Row order must match ShaderBaseParam, since the enum value is the row number: ALPHA is 5, and
// row 5 is "$alpha".
const BaseParam kBaseParams[kBaseParamCount] = {
    {"$flags", "flags", SHADER_PARAM_TYPE_INTEGER, "0"},
    {"$flags_defined", "flags_defined", SHADER_PARAM_TYPE_INTEGER, "0"},
    {"$flags2", "flags2", SHADER_PARAM_TYPE_INTEGER, "0"},
    {"$flags_defined2", "flags2_defined", SHADER_PARAM_TYPE_INTEGER, "0"},
    {"$color", "color", SHADER_PARAM_TYPE_COLOR, "[1 1 1]"},
    {"$alpha", "alpha", SHADER_PARAM_TYPE_FLOAT, "1.0"},
    {"$basetexture", "Base Texture with lighting built in", SHADER_PARAM_TYPE_TEXTURE,
     "shadertest/BaseTexture"},
    {"$frame", "Animation Frame", SHADER_PARAM_TYPE_INTEGER, "0"},
    {"$basetexturetransform", "Base Texture Texcoord Transform", SHADER_PARAM_TYPE_MATRIX,
     "center .5 .5 scale 1 1 rotate 0 translate 0 0"},
    {"$albedo", "albedo (Base texture with no baked lighting)", SHADER_PARAM_TYPE_TEXTURE,
     "shadertest/BaseTexture"},
    {"$flashlighttexture", "flashlight spotlight shape texture", SHADER_PARAM_TYPE_TEXTURE,
     "effects/flashlight001"},
    {"$flashlighttextureframe", "Animation Frame for $flashlight", SHADER_PARAM_TYPE_INTEGER, "0"},
};

// The material system asks only below ParamCount, but an index it should
// never send must not read past the records: it answers nothing.
const BaseParam* BaseAt(int32_t index) {
    return index >= 0 && index < kBaseParamCount ? &kBaseParams[index] : nullptr;
}

// Turns a material index into a list position: 13 becomes own record 1. The lower bound keeps base
// and negative indexes away from the list.
const ShaderParamRecord* OwnAt(const ShaderParamList& own, int32_t index) {
    return index >= kBaseParamCount ? own.At(index - kBaseParamCount) : nullptr;
}

// Accepts null params and an index of -1, the value an unregistered record carries. It has no
// upper bound to check against, so the caller must stay below the shader's ParamCount.
IMaterialVar* ParamVar(IMaterialVar** params, int32_t index) {
    return params && index >= 0 ? params[index] : nullptr;
}

int32_t IntParam(IMaterialVar** params, int32_t index) {
    IMaterialVar* var = ParamVar(params, index);
    return var ? var->GetIntValue() : 0;
}

}  // namespace

// The base table is asked first, then the shader's own list; an index that neither answers gives
// null. The three lookups below follow the same path.
const char* ScreenShaderBase::ParamNameIn(const ShaderParamList& own, int32_t index) {
    if (const BaseParam* base = BaseAt(index)) return base->name;
    const ShaderParamRecord* record = OwnAt(own, index);
    return record ? record->m_pName : nullptr;
}

const char* ScreenShaderBase::ParamHelpIn(const ShaderParamList& own, int32_t index) {
    if (const BaseParam* base = BaseAt(index)) return base->help;
    const ShaderParamRecord* record = OwnAt(own, index);
    return record ? record->m_pHelp : nullptr;
}

int32_t ScreenShaderBase::ParamTypeIn(const ShaderParamList& own, int32_t index) {
    if (const BaseParam* base = BaseAt(index)) return base->type;
    const ShaderParamRecord* record = OwnAt(own, index);
    return record ? record->m_type : -1;
}

const char* ScreenShaderBase::ParamDefaultIn(const ShaderParamList& own, int32_t index) {
    if (const BaseParam* base = BaseAt(index)) return base->defaultValue;
    const ShaderParamRecord* record = OwnAt(own, index);
    return record ? record->m_pDefault : nullptr;
}

// ---- the shader ----

ScreenShaderBase::ScreenShaderBase(IShaderModuleInternal* module) {
    // The derived shader is not yet constructed here, so AddShader cannot reach its Name or
    // parameter lookups through this pointer.
    if (module) module->AddShader(this);
}

// Null means the hardware can run the shader itself and no fallback is needed.
const char* ScreenShaderBase::FallbackName(IMaterialVar** params) const {
    return g_pHardwareConfig->SupportsVertexAndPixelShaders20() ? nullptr : kScreenShaderFallback;
}

// The context's init stays unset here, so a LoadTextureParam call from PrepareParams does nothing;
// textures load from PrepareInstance.
void ScreenShaderBase::InitParams(IMaterialVar** params, const char* materialName) {
    g_ShaderContext.params = params;
    PrepareParams(params, materialName);
    g_ShaderContext.params = nullptr;
}

void ScreenShaderBase::InitInstance(IMaterialVar** params, IShaderInit* init, const char* materialName,
                                    const char* textureGroupName) {
    g_ShaderContext.params = params;
    g_ShaderContext.init = init;
    g_ShaderContext.textureGroupName = textureGroupName;
    PrepareInstance(params, init, materialName);
    g_ShaderContext.params = nullptr;
    g_ShaderContext.init = nullptr;
    g_ShaderContext.textureGroupName = nullptr;
}

void ScreenShaderBase::Draw(IMaterialVar** params, int32_t modulationFlags, IShaderShadow* shadow,
                            IShaderDynamic* dynamic) {
    g_ShaderContext.params = params;
    g_ShaderContext.shadow = shadow;
    // Must come before DrawPasses, so that a shader's own states are laid over the flag-driven
    // ones, and after the context is set, because the flags are read from it.
    if (shadow) ApplyFlagStates(shadow);
    DrawPasses(params, shadow, dynamic);
    g_ShaderContext.params = nullptr;
    g_ShaderContext.shadow = nullptr;
}

int32_t ScreenShaderBase::ContextFlags() { return IntParam(g_ShaderContext.params, FLAGS); }

void ScreenShaderBase::ApplyFlagStates(IShaderShadow* shadow) const {
    // Comes first because the flag branches below only change single states and rely on the
    // defaults for the rest.
    shadow->SetDefaultState();
    const int32_t flags = ContextFlags();
    if (flags & MATERIAL_FLAG_NO_DEPTH) {
        shadow->EnableDepthTest(false);
        shadow->EnableDepthWrites(false);
    }
    if (flags & MATERIAL_FLAG_POLY_OFFSET) {
        shadow->EnablePolyOffset(true);
        shadow->EnableDepthWrites(false);
    }
    if ((flags & MATERIAL_FLAG_VERTEX_BLEND) && g_pHardwareConfig->MaxBlendMatrices() > 1)
        shadow->EnableVertexBlend(true);
    if (flags & MATERIAL_FLAG_NO_CULL) shadow->EnableCulling(false);
    if (flags & MATERIAL_FLAG_DEPTH_FUNC_1) shadow->DepthFunc(1);
    if (flags & MATERIAL_FLAG_POLY_MODE) shadow->PolyMode(2, 1);
}

void ScreenShaderBase::ApplyFogMode(IShaderShadow* shadow) const {
    const int32_t flags = ContextFlags();
    int32_t mode = (flags & MATERIAL_FLAG_FOG_MODE_2) ? kFogModeFlagged : kFogModeDefault;
    // Tested last so that no-fog wins: flags 0x4080 carry both bits and give kFogModeNone.
    if (flags & MATERIAL_FLAG_NO_FOG) mode = kFogModeNone;
    shadow->FogMode(mode);
}

void ScreenShaderBase::FinishPass(IShaderShadow* shadow, IShaderDynamic* dynamic) const {
    if (shadow) {
        // This runs after ApplyFlagStates, so unless the keep flag is set, depth writes turned off
        // there are turned on again.
        if (g_pConfig->FinishingSwitch() && !(ContextFlags() & MATERIAL_FLAG_KEEP_DEPTH_WRITES)) {
            shadow->EnableDepthWrites(true);
            shadow->EnableFinishingSwitch(false);
        }
        g_pShaderSystem->TakeSnapshot();
    } else {
        g_pShaderSystem->DrawSnapshot();
    }
}

void ScreenShaderBase::LoadTextureParam(int32_t paramIndex) const {
    if (paramIndex == -1 || !g_ShaderContext.init) return;
    IMaterialVar* var = ParamVar(g_ShaderContext.params, paramIndex);
    if (var && var->IsDefined()) g_ShaderContext.init->LoadTexture(var, g_ShaderContext.textureGroupName);
}

// Without a texture variable the stage gets no bind call. A frameParam of -1 selects frame 0.
void ScreenShaderBase::BindTextureParam(int32_t stage, int32_t textureParam, int32_t frameParam) const {
    IMaterialVar* texture = ParamVar(g_ShaderContext.params, textureParam);
    if (!texture) return;
    const int32_t frame = frameParam != -1 ? IntParam(g_ShaderContext.params, frameParam) : 0;
    g_pShaderSystem->BindTexture(stage, texture->GetTextureFrameValue(frame));
}

float ScreenShaderBase::AlphaModulation(IMaterialVar** params) const {
    if (!params) params = g_ShaderContext.params;
    if (!params || (IntParam(params, FLAGS) & MATERIAL_FLAG_FULL_ALPHA)) return 1.0f;
    IMaterialVar* alpha = ParamVar(params, ALPHA);
    const float value = alpha ? alpha->GetFloatValue() : 1.0f;
    // Written so that NaN comes out as 0, not as itself.
    return value >= 1.0f ? 1.0f : (value > 0.0f ? value : 0.0f);
}

// Combines independent bits: alpha 0.5 with a white colour and flag true gives 2 | 4 = 6.
int32_t ScreenShaderBase::ModulationFlags(IMaterialVar** params, bool flag) const {
    int32_t bits = 0;
    if (AlphaModulation(params) < 1.0f) bits |= 2;
    if (IMaterialVar* color = ParamVar(params, COLOR)) {
        // Starts at white, so a component that GetVecValue leaves unwritten does not count as
        // tinted.
        float rgb[3] = {1.0f, 1.0f, 1.0f};
        color->GetVecValue(rgb, 3);
        if (rgb[0] < 1.0f || rgb[1] < 1.0f || rgb[2] < 1.0f) bits |= 1;
    }
    if (flag) bits |= 4;
    // Both bits of the mask are required; 0x200 or 0x800 alone adds nothing.
    if ((IntParam(params, FLAGS2) & 0xA00) == 0xA00) bits |= 8;
    return bits;
}

namespace {

// Takes exactly sixteen floats by reference, so changing kMaxConstantCount from 4 stops the
// callers compiling until this size follows.
void FillConstant(float (&buffer)[4 * 4], float x, float y, float z, float w) {
    for (float& v : buffer) v = 0.0f;
    buffer[0] = x;
    buffer[1] = y;
    buffer[2] = z;
    buffer[3] = w;
}

}  // namespace

void ScreenShaderBase::SetVertexConstant(IShaderDynamic* dynamic, int32_t reg, float x, float y, float z,
                                         float w, int32_t count) {
    // The engine reads count registers from the buffer; the registers after
    // the first are zeros, never whatever followed four floats on the stack.
    float buffer[kMaxConstantCount * 4];
    FillConstant(buffer, x, y, z, w);
    // The clamp keeps the engine's read inside the buffer: 0 becomes 1, and 9 becomes 4. With
    // count 2 and reg 38, register 38 gets x, y, z, w and register 39 gets zeros.
    if (count < 1) count = 1;
    if (count > kMaxConstantCount) count = kMaxConstantCount;
    dynamic->SetVertexShaderConstant(reg, buffer, count, false);
}

void ScreenShaderBase::SetPixelConstant(IShaderDynamic* dynamic, int32_t reg, float x, float y, float z,
                                        float w, int32_t count) {
    float buffer[kMaxConstantCount * 4];
    FillConstant(buffer, x, y, z, w);
    if (count < 1) count = 1;
    if (count > kMaxConstantCount) count = kMaxConstantCount;
    dynamic->SetPixelShaderConstant(reg, buffer, count, false);
}
