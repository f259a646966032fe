#include "host/fakematerialstub.h"

#include "math/matrix4x4.h"

namespace host {

void FakeMaterialSystemStub::SetRealMaterialSystem(IMaterialSystem* real) {
    m_real = real;
    if (m_log) m_log->emplace_back("SetRealMaterialSystem");
}

IMaterial* FakeMaterialSystemStub::FindMaterial(const char* name, const char* textureGroup, bool complain,
                                                const char* complainPrefix) {
    return m_real ? m_real->FindMaterial(name, textureGroup, complain, complainPrefix) : nullptr;
}

ITexture* FakeMaterialSystemStub::CreateRenderTargetTexture(const char* name, int32_t width, int32_t height,
                                                            int32_t sizeMode, int32_t imageFormat,
                                                            int32_t depthMode, uint32_t textureFlags,
                                                            uint32_t renderTargetFlags) {
    return m_real ? m_real->CreateRenderTargetTexture(name, width, height, sizeMode, imageFormat, depthMode,
                                                      textureFlags, renderTargetFlags)
                  : nullptr;
}

void FakeMaterialSystemStub::CacheUsedMaterials() {
    if (m_real) m_real->CacheUsedMaterials();
}

ITexture* FakeMaterialSystemStub::FindTexture(const char* name, const char* textureGroup, bool complain) {
    return m_real ? m_real->FindTexture(name, textureGroup, complain) : nullptr;
}

void FakeMaterialSystemStub::AddReleaseFunc(MaterialBufferReleaseFunc_t func) {
    if (m_real) m_real->AddReleaseFunc(func);
}

// The stub itself never draws; its own mode and clears are no-ops.
void FakeMaterialSystemStub::SetInStubMode(bool) {}
void FakeMaterialSystemStub::ClearBuffers(bool, bool, bool) {}

void FakeMaterialSystemStub::MatrixMode(MaterialMatrixMode mode) {
    if (m_real) m_real->MatrixMode(mode);
}
void FakeMaterialSystemStub::PushMatrix() {
    if (m_real) m_real->PushMatrix();
}
void FakeMaterialSystemStub::LoadMatrix(const Matrix4x4& matrix) {
    if (m_real) m_real->LoadMatrix(matrix);
}
void FakeMaterialSystemStub::PopMatrix() {
    if (m_real) m_real->PopMatrix();
}
void FakeMaterialSystemStub::Bind(IMaterial* material) {
    if (m_real) m_real->Bind(material);
}
void FakeMaterialSystemStub::DrawQuad(const MaterialQuadVertex (&corners)[4]) {
    if (m_real) m_real->DrawQuad(corners);
}

void FakeMaterialSystemStub::ClearColor4ub(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    if (m_real) m_real->ClearColor4ub(r, g, b, a);
}
void FakeMaterialSystemStub::SetRenderTarget(ITexture* texture) {
    if (m_real) m_real->SetRenderTarget(texture);
}
ITexture* FakeMaterialSystemStub::GetRenderTarget() { return m_real ? m_real->GetRenderTarget() : nullptr; }
void FakeMaterialSystemStub::Viewport(int32_t x, int32_t y, int32_t width, int32_t height) {
    if (m_real) m_real->Viewport(x, y, width, height);
}
void FakeMaterialSystemStub::GetViewport(int32_t& x, int32_t& y, int32_t& width, int32_t& height) {
    x = y = width = height = 0;
    if (m_real) m_real->GetViewport(x, y, width, height);
}
float FakeMaterialSystemStub::ComputePixelWidthOfSphere(const Vector& origin, float radius) {
    return m_real ? m_real->ComputePixelWidthOfSphere(origin, radius) : 0.0f;
}
void FakeMaterialSystemStub::AddRestoreFunc(MaterialBufferRestoreFunc_t func) {
    if (m_real) m_real->AddRestoreFunc(func);
}
void FakeMaterialSystemStub::RemoveRestoreFunc(MaterialBufferRestoreFunc_t func) {
    if (m_real) m_real->RemoveRestoreFunc(func);
}
IMaterialMesh* FakeMaterialSystemStub::GetDynamicMesh(bool buffered, IMaterial* material) {
    return m_real ? m_real->GetDynamicMesh(buffered, material) : &m_ownMesh;
}

void FakeMaterialSystemStub::ReleaseRenderTargetResources(int32_t flags) {
    if (m_real) m_real->ReleaseRenderTargetResources(flags);
}

void FakeMaterialSystemStub::BeginFrame() {
    if (m_real) m_real->BeginFrame();
}
void FakeMaterialSystemStub::EndFrame() {
    if (m_real) m_real->EndFrame();
}
void FakeMaterialSystemStub::Flush(bool flushHardware) {
    if (m_real) m_real->Flush(flushHardware);
}
void FakeMaterialSystemStub::FogMode(int32_t mode) {
    if (m_real) m_real->FogMode(mode);
}
void FakeMaterialSystemStub::SetToneMappingScaleLinear(const Vector& scale) {
    if (m_real) m_real->SetToneMappingScaleLinear(scale);
}
void FakeMaterialSystemStub::DrawScreenSpaceRectangle(IMaterial* material, int32_t destX, int32_t destY,
                                                      int32_t width, int32_t height, float srcLeft,
                                                      float srcTop, float srcRight, float srcBottom,
                                                      int32_t textureWidth, int32_t textureHeight) {
    if (m_real)
        m_real->DrawScreenSpaceRectangle(material, destX, destY, width, height, srcLeft, srcTop, srcRight,
                                         srcBottom, textureWidth, textureHeight);
}
void FakeMaterialSystemStub::GetBackBufferDimensions(int32_t& width, int32_t& height) {
    width = height = 0;
    if (m_real) m_real->GetBackBufferDimensions(width, height);
}
void FakeMaterialSystemStub::CopyRenderTargetToTextureEx(ITexture* texture, int32_t renderTarget,
                                                         const MaterialRect* source,
                                                         const MaterialRect* dest) {
    if (m_real) m_real->CopyRenderTargetToTextureEx(texture, renderTarget, source, dest);
}
void FakeMaterialSystemStub::SetFrameBufferCopyTexture(ITexture* texture, int32_t index) {
    if (m_real) m_real->SetFrameBufferCopyTexture(texture, index);
}
void FakeMaterialSystemStub::ReadPixels(int32_t x, int32_t y, int32_t width, int32_t height, uint8_t* data) {
    if (m_real) m_real->ReadPixels(x, y, width, height, data);
}
void FakeMaterialSystemStub::LoadIdentity() {
    if (m_real) m_real->LoadIdentity();
}
void FakeMaterialSystemStub::Ortho(double left, double top, double right, double bottom, double zNear,
                                   double zFar) {
    if (m_real) m_real->Ortho(left, top, right, bottom, zNear, zFar);
}
void FakeMaterialSystemStub::GetMatrix(MaterialMatrixMode mode, Matrix4x4& out) {
    if (m_real)
        m_real->GetMatrix(mode, out);
    else
        Matrix4x4_SetIdentity(out);
}
void FakeMaterialSystemStub::SetMatrixOverride(bool on, const Matrix4x4* view) {
    if (m_real) m_real->SetMatrixOverride(on, view);
}

// Render state passes on; with no real system the stub answers as an idle
// device would.
void FakeMaterialSystemStub::DepthRange(float zNear, float zFar) {
    if (m_real) m_real->DepthRange(zNear, zFar);
}
void FakeMaterialSystemStub::PushCustomClipPlane(const float* plane) {
    if (m_real) m_real->PushCustomClipPlane(plane);
}
void FakeMaterialSystemStub::PopCustomClipPlane() {
    if (m_real) m_real->PopCustomClipPlane();
}
void FakeMaterialSystemStub::SetHeightClipMode(int32_t mode) {
    if (m_real) m_real->SetHeightClipMode(mode);
}
void FakeMaterialSystemStub::SetHeightClipZ(float z) {
    if (m_real) m_real->SetHeightClipZ(z);
}
void FakeMaterialSystemStub::FogStart(float start) {
    if (m_real) m_real->FogStart(start);
}
void FakeMaterialSystemStub::FogEnd(float end) {
    if (m_real) m_real->FogEnd(end);
}
void FakeMaterialSystemStub::FogColor3ub(uint8_t r, uint8_t g, uint8_t b) {
    if (m_real) m_real->FogColor3ub(r, g, b);
}
void FakeMaterialSystemStub::SetStencilState(const MaterialStencilState& state) {
    if (m_real) m_real->SetStencilState(state);
}
Vector FakeMaterialSystemStub::GetToneMappingScaleLinear() {
    return m_real ? m_real->GetToneMappingScaleLinear() : Vector(1.0f, 1.0f, 1.0f);
}
OcclusionQueryHandle_t FakeMaterialSystemStub::CreateOcclusionQueryObject() {
    return m_real ? m_real->CreateOcclusionQueryObject() : kInvalidOcclusionQuery;
}
void FakeMaterialSystemStub::DestroyOcclusionQueryObject(OcclusionQueryHandle_t query) {
    if (m_real) m_real->DestroyOcclusionQueryObject(query);
}
void FakeMaterialSystemStub::BeginOcclusionQueryDrawing(OcclusionQueryHandle_t query) {
    if (m_real) m_real->BeginOcclusionQueryDrawing(query);
}
void FakeMaterialSystemStub::EndOcclusionQueryDrawing(OcclusionQueryHandle_t query) {
    if (m_real) m_real->EndOcclusionQueryDrawing(query);
}
int32_t FakeMaterialSystemStub::OcclusionQuery_GetNumPixelsRendered(OcclusionQueryHandle_t query) {
    return m_real ? m_real->OcclusionQuery_GetNumPixelsRendered(query) : 0;
}

void FakeMaterialSystemStub::GetFogColor(uint8_t* rgb) {
    if (m_real) {
        m_real->GetFogColor(rgb);
    } else if (rgb) {
        rgb[0] = rgb[1] = rgb[2] = 0;
    }
}

void FakeMaterialSystemStub::SetFogZ(float z) {
    if (m_real) m_real->SetFogZ(z);
}

ITexture* FakeMaterialSystemStub::GetFrameBufferCopyTexture(int32_t index) {
    return m_real ? m_real->GetFrameBufferCopyTexture(index) : nullptr;
}

bool FakeMaterialSystemStub::GetFlashlightMode() { return m_real ? m_real->GetFlashlightMode() : false; }

void FakeMaterialSystemStub::BeginFrameBufferCopyOverlay() {
    if (m_real) m_real->BeginFrameBufferCopyOverlay();
}

void FakeMaterialSystemStub::EndFrameBufferCopyOverlay() {
    if (m_real) m_real->EndFrameBufferCopyOverlay();
}

void FakeMaterialSystemStub::BindWithProxyData(IMaterial* material, void* proxyData) {
    if (m_real) m_real->BindWithProxyData(material, proxyData);
}

void FakeMaterialSystemStub::SetClipTransformOverride(bool on, const Matrix4x4* worldToView) {
    if (m_real) m_real->SetClipTransformOverride(on, worldToView);
}

}  // namespace host
