/*
 * Draws a material pass from a PassSpec table instead of code written for each effect.
 * PrepareInstance loads the textures the table names; DrawPasses then sets fixed state through the
 * shadow interface and per-draw textures and constants through the dynamic one. Each constant is
 * four terms, which TermValue resolves from literals or material variables.
 */
#include "screenfx/screenpasstable.h"

namespace screenfx {

namespace {

// The material's variable for a registered record; null for a record that
// could not be listed (index -1) or parameters the caller did not give.
IMaterialVar* VarOf(IMaterialVar** params, const ShaderParamRecord* record) {
    if (!params || !record || record->Index() < 0) return nullptr;
    return params[record->Index()];
}

float TermValue(IMaterialVar** params, const ConstantTerm& term, int32_t width, int32_t height) {
    float value = term.literal;
    if (term.source != ConstantTerm::kLiteral) {
        IMaterialVar* var = VarOf(params, term.param);
        // A missing variable yields 0, not the term's literal.
        value = 0.0f;
        if (var && term.source == ConstantTerm::kFloat) {
            value = var->GetFloatValue();
        } else if (var) {
            // Zeroed so that components the variable does not fill read as 0. The term's width may
            // not exceed 4, nor its component 3.
            float vec[4] = {};
            var->GetVecValue(vec, term.width);
            value = vec[term.component];
        }
    }
    // Turns pixels into a fraction of the screen: a literal 1 over a width of 1280 gives
    // 0.00078125, one texel step.
    if (term.divisor == ConstantTerm::kWidth) value /= static_cast<float>(width);
    if (term.divisor == ConstantTerm::kHeight) value /= static_cast<float>(height);
    return value;
}

}  // namespace

PassTableShader::PassTableShader(const char* name, const char* help, const ShaderParamList& params,
                                 const ShaderParamRecord* usingPixelShader, const PassSpec& pass)
    : m_pName(name), m_pHelp(help), m_params(params), m_pUsingPixelShader(usingPixelShader), m_pass(pass) {}

void PassTableShader::PrepareInstance(IMaterialVar** params, IShaderInit* init, const char* materialName) {
    // Without a switch parameter the textures are not loaded here either.
    if (!m_pUsingPixelShader) return;
    if (IMaterialVar* var = VarOf(params, m_pUsingPixelShader)) var->SetIntValue(1);
    // The textures the pass binds are the ones worth loading, in stage order.
    for (int32_t i = 0; i < m_pass.textureCount; ++i) {
        const ShaderParamRecord* record = m_pass.textures[i].param;
        LoadTextureParam(record ? record->Index() : -1);
    }
}

void PassTableShader::DrawPasses(IMaterialVar** params, IShaderShadow* shadow, IShaderDynamic* dynamic) {
    // Either interface may be null, and its half is then skipped; FinishPass runs regardless.
    if (shadow) ShadowPass(shadow);
    if (dynamic) DynamicPass(params, dynamic);
    FinishPass(shadow, dynamic);
}

void PassTableShader::ShadowPass(IShaderShadow* shadow) const {
    // The bound is inclusive: a lastStage of 3 enables stages 0 to 3, even those without a texture
    // slot.
    for (int32_t stage = 0; stage <= m_pass.lastStage; ++stage) shadow->EnableTexture(stage, true);
    shadow->EnableDepthWrites(false);
    shadow->VertexShaderVertexFormat(VERTEX_POSITION, 1, nullptr, 0, 0);
    shadow->SetVertexShader(m_pass.vertexProgram, 0);
    shadow->SetPixelShader(m_pass.pixelProgram, 0);
    ApplyFogMode(shadow);
}

void PassTableShader::DynamicPass(IMaterialVar** params, IShaderDynamic* dynamic) const {
    for (int32_t i = 0; i < m_pass.textureCount; ++i) {
        const TextureSlot& slot = m_pass.textures[i];
        if (slot.param && slot.param->Index() >= 0) BindTextureParam(slot.stage, slot.param->Index());
    }
    int32_t width = 0, height = 0;
    // The size stays 0 by 0 unless UsesBackBuffer answers true, so it must do so for any table
    // with a width or height divisor.
    if (m_pass.UsesBackBuffer()) dynamic->GetBackBufferDimensions(width, height);
    for (int32_t i = 0; i < m_pass.constantCount; ++i) {
        const ConstantSpec& c = m_pass.constants[i];
        float v[4];
        for (int32_t k = 0; k < 4; ++k) v[k] = TermValue(params, c.value[k], width, height);
        if (c.program == ConstantSpec::kVertex)
            SetVertexConstant(dynamic, c.reg, v[0], v[1], v[2], v[3], c.count);
        else
            SetPixelConstant(dynamic, c.reg, v[0], v[1], v[2], v[3], c.count);
    }
    dynamic->SetVertexShaderIndex(0, 0);
    dynamic->SetPixelShaderIndex(0);
}

}  // namespace screenfx
