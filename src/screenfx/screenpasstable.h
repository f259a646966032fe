// What each screen shader draws: its programs, the sampler stages it turns
// on, the textures it binds and the program constants it sets, one row per
// shader (screenshaders.cpp). The twenty shaders differ only in these values,
// so one class, PassTableShader, walks its row instead of twenty copies of
// the same steps.
//
// Parameters are named by their records; the index a record received at
// registration is looked up when drawing, so a row cannot name the wrong slot.
#pragma once
#include <cstdint>

#include "screenfx/screenshaderbase.h"

namespace screenfx {

// Where one float of a program constant comes from, optionally divided by
// the back-buffer width or height (the programs sample in texture space, so
// pixel offsets become fractions of the screen).
struct ConstantTerm {
    enum Source : uint8_t {
        kLiteral,  // the number in literal
        kFloat,    // the parameter read as a float
        kVector,   // one component of the parameter read as a vector of width components
    };
    enum Divisor : uint8_t { kNone, kWidth, kHeight };

    Source source = kLiteral;
    const ShaderParamRecord* param = nullptr;  // for kFloat and kVector
    int8_t component = 0;                      // for kVector
    int8_t width = 0;                          // components read, for kVector
    Divisor divisor = kNone;
    float literal = 0.0f;  // for kLiteral, before any division

    constexpr bool UsesBackBuffer() const { return divisor != kNone; }
};

constexpr ConstantTerm::Divisor kOverW = ConstantTerm::kWidth;
constexpr ConstantTerm::Divisor kOverH = ConstantTerm::kHeight;

constexpr ConstantTerm Lit(float value, ConstantTerm::Divisor divisor = ConstantTerm::kNone) {
    return {ConstantTerm::kLiteral, nullptr, 0, 0, divisor, value};
}
constexpr ConstantTerm Flt(const ShaderParamRecord& param,
                           ConstantTerm::Divisor divisor = ConstantTerm::kNone) {
    return {ConstantTerm::kFloat, &param, 0, 0, divisor, 0.0f};
}
// Component c of a parameter read as a two-component vector (a filter size
// given per axis).
constexpr ConstantTerm Pair(const ShaderParamRecord& param, int8_t c, ConstantTerm::Divisor divisor) {
    return {ConstantTerm::kVector, &param, c, 2, divisor, 0.0f};
}
// Component c of a colour parameter.
constexpr ConstantTerm Rgb(const ShaderParamRecord& param, int8_t c) {
    return {ConstantTerm::kVector, &param, c, 3, ConstantTerm::kNone, 0.0f};
}

// One program-constant call: four floats for the first register; count
// registers are passed, the ones after the first zero-filled.
struct ConstantSpec {
    enum Program : uint8_t { kVertex, kPixel };
    Program program = kVertex;
    int8_t reg = 0;
    int8_t count = 0;
    ConstantTerm value[4] = {};

    constexpr bool UsesBackBuffer() const {
        for (const ConstantTerm& t : value)
            if (t.UsesBackBuffer()) return true;
        return false;
    }
};

constexpr ConstantSpec V(int8_t reg, int8_t count, ConstantTerm x, ConstantTerm y = {}, ConstantTerm z = {},
                         ConstantTerm w = {}) {
    return {ConstantSpec::kVertex, reg, count, {x, y, z, w}};
}
constexpr ConstantSpec P(int8_t reg, int8_t count, ConstantTerm x, ConstantTerm y = {}, ConstantTerm z = {},
                         ConstantTerm w = {}) {
    return {ConstantSpec::kPixel, reg, count, {x, y, z, w}};
}
// The same float in all four components.
constexpr ConstantSpec PSplat(int8_t reg, ConstantTerm t) { return P(reg, 1, t, t, t, t); }

// A texture parameter bound to a sampler stage when drawing; the same
// parameters, in the same order, are loaded at instance set-up.
struct TextureSlot {
    int8_t stage = 0;
    const ShaderParamRecord* param = nullptr;
};

constexpr int32_t kMaxPassTextures = 2;
constexpr int32_t kMaxPassConstants = 3;

struct PassSpec {
    const char* vertexProgram;
    const char* pixelProgram;
    int8_t lastStage;  // stages 0 to lastStage are turned on
    int8_t textureCount;
    TextureSlot textures[kMaxPassTextures];
    int8_t constantCount;
    ConstantSpec constants[kMaxPassConstants];

    constexpr bool UsesBackBuffer() const {
        for (int32_t i = 0; i < constantCount; ++i)
            if (constants[i].UsesBackBuffer()) return true;
        return false;
    }
};

// A screen shader drawn from its row: one full-screen pass with a pair of
// version-2.0 programs. Its own parameters are the records of `params`.
class PassTableShader : public ScreenShaderBase {
public:
    // usingPixelShader: the shader's "$USINGPIXELSHADER", which instance
    // set-up turns on; null for a shader without one, whose set-up does
    // nothing. help is kept with the shader; the material system never asks.
    PassTableShader(const char* name, const char* help, const ShaderParamList& params,
                    const ShaderParamRecord* usingPixelShader, const PassSpec& pass);

    SCREEN_SHADER_PARAM_LOOKUPS(m_params)
    const char* Name() const override { return m_pName; }
    const char* Help() const { return m_pHelp; }

    void PrepareInstance(IMaterialVar** params, IShaderInit* init, const char* materialName) override;
    void DrawPasses(IMaterialVar** params, IShaderShadow* shadow, IShaderDynamic* dynamic) override;

private:
    void ShadowPass(IShaderShadow* shadow) const;
    void DynamicPass(IMaterialVar** params, IShaderDynamic* dynamic) const;

    const char* m_pName;
    const char* m_pHelp;
    const ShaderParamList& m_params;
    const ShaderParamRecord* m_pUsingPixelShader;
    const PassSpec& m_pass;
};

}  // namespace screenfx
