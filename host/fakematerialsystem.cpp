#include "host/fakematerialsystem.h"

#include <cctype>
#include <cmath>
#include <cstddef>

#include "plinth/dbg.h"

namespace host {

FakeMaterialSystem::FakeMaterialSystem()
    : m_error(std::make_unique<FakeMaterial>("__error", true)),
      m_errorTexture(std::make_unique<FakeTexture>(RenderTargetParams{"__error"}, 0)) {}

std::string FakeMaterialSystem::Key(const std::string& name) {
    std::string key;
    for (char c : name)
        key += c == '\\' ? '/' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return key;
}

IMaterial* FakeMaterialSystem::FindMaterial(const char* name, const char* textureGroup, bool complain,
                                            const char* complainPrefix) {
    m_groups.push_back(textureGroup ? textureGroup : "");
    if (name) {
        auto it = m_materials.find(Key(name));
        if (it != m_materials.end()) return it->second.get();
    }
    if (complain) {
        ++m_complaints;
        Warning("%smaterial \"%s\" not found\n", complainPrefix ? complainPrefix : "", name ? name : "");
    }
    return m_error.get();
}

ITexture* FakeMaterialSystem::CreateRenderTargetTexture(const char* name, int32_t width, int32_t height,
                                                        int32_t sizeMode, int32_t imageFormat,
                                                        int32_t depthMode, uint32_t textureFlags,
                                                        uint32_t renderTargetFlags) {
    RenderTargetParams params{name ? name : "", width,     height,       sizeMode,
                              imageFormat,      depthMode, textureFlags, renderTargetFlags};
    m_targets.push_back(std::make_unique<FakeTexture>(std::move(params)));
    return m_targets.back().get();
}

FakeMaterial* FakeMaterialSystem::AddMaterial(const std::string& name) {
    auto& slot = m_materials[Key(name)];
    if (!slot) slot = std::make_unique<FakeMaterial>(name, false);
    return slot.get();
}

FakeMaterial* FakeMaterialSystem::Material(const std::string& name) const {
    auto it = m_materials.find(Key(name));
    return it == m_materials.end() ? nullptr : it->second.get();
}

void FakeMaterialSystem::CacheUsedMaterials() {
    ++m_cacheCalls;
    if (m_log) m_log->push_back("CacheUsedMaterials");
}

ITexture* FakeMaterialSystem::FindTexture(const char* name, const char* textureGroup, bool complain) {
    m_textureLookups.push_back({name ? name : "", textureGroup ? textureGroup : "", complain});
    if (name) {
        auto it = m_textures.find(Key(name));
        if (it != m_textures.end()) return it->second.get();
    }
    if (complain) {
        ++m_complaints;
        Warning("texture \"%s\" not found\n", name ? name : "");
    }
    return m_errorTexture.get();
}

void FakeMaterialSystem::AddReleaseFunc(MaterialBufferReleaseFunc_t func) { m_releaseFuncs.push_back(func); }

void FakeMaterialSystem::FireRelease() {
    for (MaterialBufferReleaseFunc_t func : m_releaseFuncs)
        if (func) func();
}

void FakeMaterialSystem::SetInStubMode(bool on) {
    m_stubMode = on;
    if (m_log) m_log->push_back(on ? "SetInStubMode 1" : "SetInStubMode 0");
}

void FakeMaterialSystem::ClearBuffers(bool clearColor, bool clearDepth, bool clearStencil) {
    ScreenCall call;
    call.kind = ScreenCall::Kind::ClearBuffers;
    call.a = clearColor ? 1 : 0;
    call.b = clearDepth ? 1 : 0;
    call.c = clearStencil ? 1 : 0;
    RecordScreenCall(call);
    if (m_log)
        m_log->push_back(std::string("ClearBuffers ") + (clearColor ? "1 " : "0 ") +
                         (clearDepth ? "1 " : "0 ") + (clearStencil ? "1" : "0"));
}

FakeTexture* FakeMaterialSystem::AddTexture(const std::string& name) {
    auto& slot = m_textures[Key(name)];
    if (!slot) slot = std::make_unique<FakeTexture>(RenderTargetParams{name}, 0);
    return slot.get();
}

}  // namespace host

namespace host {

void FakeMaterialSystem::MatrixMode(MaterialMatrixMode mode) {
    ScreenCall call;
    call.kind = ScreenCall::Kind::MatrixMode;
    call.a = mode;
    RecordScreenCall(call);
}

void FakeMaterialSystem::PushMatrix() {
    ++m_matrixDepth;
    ScreenCall call;
    call.kind = ScreenCall::Kind::PushMatrix;
    RecordScreenCall(call);
}

void FakeMaterialSystem::LoadMatrix(const Matrix4x4& matrix) {
    ScreenCall call;
    call.kind = ScreenCall::Kind::LoadMatrix;
    call.matrix = matrix;
    RecordScreenCall(call);
}

void FakeMaterialSystem::PopMatrix() {
    if (m_matrixDepth == 0)
        ++m_matrixUnderflows;
    else
        --m_matrixDepth;
    ScreenCall call;
    call.kind = ScreenCall::Kind::PopMatrix;
    RecordScreenCall(call);
}

void FakeMaterialSystem::Bind(IMaterial* material) {
    m_bound = material;
    if (m_recordBinds) m_binds.push_back(material);
    if (m_bindHook) m_bindHook(material);
    ScreenCall call;
    call.kind = ScreenCall::Kind::Bind;
    call.material = material;
    RecordScreenCall(call);
}

void FakeMaterialSystem::DrawQuad(const MaterialQuadVertex (&corners)[4]) {
    ScreenCall call;
    call.kind = ScreenCall::Kind::Quad;
    for (int i = 0; i < 4; ++i) call.corners[i] = corners[i];
    RecordScreenCall(call);
}

}  // namespace host

namespace host {

void FakeMaterialSystem::ClearColor4ub(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    m_clearColor = ClearColour{r, g, b, a};
    ScreenCall call;
    call.kind = ScreenCall::Kind::ClearColor;
    call.a = r;
    call.b = g;
    call.c = b;
    call.d = a;
    RecordScreenCall(call);
}

void FakeMaterialSystem::SetRenderTarget(ITexture* texture) {
    m_renderTarget = texture;
    ScreenCall call;
    call.kind = ScreenCall::Kind::RenderTarget;
    call.texture = texture;
    RecordScreenCall(call);
}

void FakeMaterialSystem::Viewport(int32_t x, int32_t y, int32_t width, int32_t height) {
    m_viewport[0] = x;
    m_viewport[1] = y;
    m_viewport[2] = width;
    m_viewport[3] = height;
    ScreenCall call;
    call.kind = ScreenCall::Kind::Viewport;
    call.a = x;
    call.b = y;
    call.c = width;
    call.d = height;
    RecordScreenCall(call);
}

void FakeMaterialSystem::GetViewport(int32_t& x, int32_t& y, int32_t& width, int32_t& height) {
    x = m_viewport[0];
    y = m_viewport[1];
    width = m_viewport[2];
    height = m_viewport[3];
}

float FakeMaterialSystem::ComputePixelWidthOfSphere(const Vector& origin, float radius) {
    const float dx = origin.x - m_sphereViewOrigin.x;
    const float dy = origin.y - m_sphereViewOrigin.y;
    const float dz = origin.z - m_sphereViewOrigin.z;
    float distance = std::sqrt(dx * dx + dy * dy + dz * dz);
    if (distance < 1.0f) distance = 1.0f;
    return m_focalPixels * 2.0f * radius / distance;
}

void FakeMaterialSystem::AddRestoreFunc(MaterialBufferRestoreFunc_t func) { m_restoreFuncs.push_back(func); }

void FakeMaterialSystem::RemoveRestoreFunc(MaterialBufferRestoreFunc_t func) {
    for (size_t i = 0; i < m_restoreFuncs.size(); ++i) {
        if (m_restoreFuncs[i] == func) {
            m_restoreFuncs.erase(m_restoreFuncs.begin() + static_cast<std::ptrdiff_t>(i));
            return;
        }
    }
}

void FakeMaterialSystem::FireRestore() {
    // A copy: a restore function may remove itself.
    const std::vector<MaterialBufferRestoreFunc_t> funcs = m_restoreFuncs;
    for (MaterialBufferRestoreFunc_t func : funcs)
        if (func) func();
}

void FakeMaterialSystem::ReleaseRenderTargetResources(int32_t flags) {
    ++m_targetReleases;
    m_lastTargetReleaseFlags = flags;
}

}  // namespace host
