// The stub material system ("VMaterialSystemStub001"): hands every request
// to the real system it was given and records how the client switches it
// in and out. Nothing is drawn either way, so only the calls matter.
#pragma once
#include <string>
#include <vector>

#include "engine/materialstub.h"
#include "host/fakemesh.h"

namespace host {

class FakeMaterialSystemStub final : public IMaterialSystemStub {
public:
    // "SetRealMaterialSystem" goes to the attached log.
    void SetRealMaterialSystem(IMaterialSystem* real) override;

    // Forwarded to the real system; without one the lookups answer null.
    IMaterial* FindMaterial(const char* name, const char* textureGroup, bool complain,
                            const char* complainPrefix) override;
    ITexture* CreateRenderTargetTexture(const char* name, int32_t width, int32_t height, int32_t sizeMode,
                                        int32_t imageFormat, int32_t depthMode, uint32_t textureFlags,
                                        uint32_t renderTargetFlags) override;
    void CacheUsedMaterials() override;
    ITexture* FindTexture(const char* name, const char* textureGroup, bool complain) override;
    void AddReleaseFunc(MaterialBufferReleaseFunc_t func) override;
    void SetInStubMode(bool on) override;
    void ClearBuffers(bool clearColor, bool clearDepth, bool clearStencil) override;
    void MatrixMode(MaterialMatrixMode mode) override;
    void PushMatrix() override;
    void LoadMatrix(const Matrix4x4& matrix) override;
    void PopMatrix() override;
    void Bind(IMaterial* material) override;
    void DrawQuad(const MaterialQuadVertex (&corners)[4]) override;
    void ClearColor4ub(uint8_t r, uint8_t g, uint8_t b, uint8_t a) override;
    void SetRenderTarget(ITexture* texture) override;
    // Null without a real system.
    ITexture* GetRenderTarget() override;
    void Viewport(int32_t x, int32_t y, int32_t width, int32_t height) override;
    // Zeros without a real system.
    void GetViewport(int32_t& x, int32_t& y, int32_t& width, int32_t& height) override;
    // 0 without a real system.
    float ComputePixelWidthOfSphere(const Vector& origin, float radius) override;
    void AddRestoreFunc(MaterialBufferRestoreFunc_t func) override;
    void RemoveRestoreFunc(MaterialBufferRestoreFunc_t func) override;
    void ReleaseRenderTargetResources(int32_t flags) override;
    // The real system's mesh; without one a mesh of the stub's own that is
    // written and never shown.
    IMaterialMesh* GetDynamicMesh(bool buffered, IMaterial* material) override;
    // ---- View frame: forwarded; without a real system nothing happens
    // and the back buffer is 0 x 0 ----
    void BeginFrame() override;
    void EndFrame() override;
    void Flush(bool flushHardware) override;
    void FogMode(int32_t mode) override;
    void SetToneMappingScaleLinear(const Vector& scale) override;
    void DrawScreenSpaceRectangle(IMaterial* material, int32_t destX, int32_t destY, int32_t width,
                                  int32_t height, float srcLeft, float srcTop, float srcRight,
                                  float srcBottom, int32_t textureWidth, int32_t textureHeight) override;
    void GetBackBufferDimensions(int32_t& width, int32_t& height) override;
    void CopyRenderTargetToTextureEx(ITexture* texture, int32_t renderTarget, const MaterialRect* source,
                                     const MaterialRect* dest) override;
    void SetFrameBufferCopyTexture(ITexture* texture, int32_t index) override;
    void ReadPixels(int32_t x, int32_t y, int32_t width, int32_t height, uint8_t* data) override;
    void LoadIdentity() override;
    void Ortho(double left, double top, double right, double bottom, double zNear, double zFar) override;
    void GetMatrix(MaterialMatrixMode mode, Matrix4x4& out) override;
    void SetMatrixOverride(bool on, const Matrix4x4* view) override;
    void DepthRange(float zNear, float zFar) override;
    void PushCustomClipPlane(const float* plane) override;
    void PopCustomClipPlane() override;
    void SetHeightClipMode(int32_t mode) override;
    void SetHeightClipZ(float z) override;
    void FogStart(float start) override;
    void FogEnd(float end) override;
    void FogColor3ub(uint8_t r, uint8_t g, uint8_t b) override;
    void SetStencilState(const MaterialStencilState& state) override;
    Vector GetToneMappingScaleLinear() override;
    OcclusionQueryHandle_t CreateOcclusionQueryObject() override;
    void DestroyOcclusionQueryObject(OcclusionQueryHandle_t query) override;
    void BeginOcclusionQueryDrawing(OcclusionQueryHandle_t query) override;
    void EndOcclusionQueryDrawing(OcclusionQueryHandle_t query) override;
    int32_t OcclusionQuery_GetNumPixelsRendered(OcclusionQueryHandle_t query) override;
    void GetFogColor(uint8_t* rgb) override;
    void SetFogZ(float z) override;
    ITexture* GetFrameBufferCopyTexture(int32_t index) override;
    bool GetFlashlightMode() override;
    void BeginFrameBufferCopyOverlay() override;
    void EndFrameBufferCopyOverlay() override;
    void BindWithProxyData(IMaterial* material, void* proxyData) override;
    void SetClipTransformOverride(bool on, const Matrix4x4* worldToView) override;

    IMaterialSystem* Real() const { return m_real; }
    void AttachLog(std::vector<std::string>* log) { m_log = log; }

private:
    IMaterialSystem* m_real = nullptr;
    std::vector<std::string>* m_log = nullptr;
    FakeMesh m_ownMesh;
};

}  // namespace host
