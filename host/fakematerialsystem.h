// An in-memory stand-in for the engine's material system: named materials
// with reference counts, one error material for names it does not know,
// render targets that remember how they were made, named textures, and a
// release of the render resources the host fires. Stub mode and buffer
// clears are only recorded.
#pragma once
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/materialsystem.h"
#include "host/fakematerialvar.h"
#include "host/fakemesh.h"
#include "host/screencalls.h"

namespace host {

class FakeMaterial final : public IMaterial {
public:
    FakeMaterial(std::string name, bool isError) : m_name(std::move(name)), m_isError(isError) {}
    void IncrementReferenceCount() override { ++m_refs; }
    void DecrementReferenceCount() override { --m_refs; }
    bool IsErrorMaterial() const override { return m_isError; }
    const char* GetName() const override { return m_name.c_str(); }
    // A name the material lacks gets a fresh undefined variable of its own
    // (kept apart, so a later lookup still misses) and, with complain, a
    // warning and an entry in Complaints().
    IMaterialVar* FindVar(const char* name, bool* found, bool complain) override;
    void ColorModulate(float r, float g, float b) override {
        m_modulation[0] = r;
        m_modulation[1] = g;
        m_modulation[2] = b;
    }

    const std::string& Name() const { return m_name; }
    // The last colour modulation, 1 1 1 until one is set.
    const float* Modulation() const { return m_modulation; }
    bool IsError() const { return m_isError; }
    int References() const { return m_refs; }
    // Names a variable in the material's definition (undefined until set).
    FakeMaterialVar* AddVar(const std::string& name);
    FakeMaterialVar* Var(const std::string& name) const;
    // Names looked up, found or not, in order.
    const std::vector<std::string>& VarLookups() const { return m_varLookups; }
    // While off, lookups are not added to VarLookups (steady-frame checks).
    void RecordLookups(bool on) { m_recordLookups = on; }
    const std::vector<std::string>& Complaints() const { return m_complaints; }

private:
    std::string m_name;
    bool m_isError;
    int m_refs = 0;
    float m_modulation[3] = {1.0f, 1.0f, 1.0f};
    std::map<std::string, std::unique_ptr<FakeMaterialVar>, std::less<>> m_vars;
    bool m_recordLookups = true;
    std::vector<std::unique_ptr<FakeMaterialVar>> m_missing;
    std::vector<std::string> m_varLookups;
    std::vector<std::string> m_complaints;
};

struct RenderTargetParams {
    std::string name;  // "" when made without a name
    int32_t width = 0, height = 0, sizeMode = 0, imageFormat = 0, depthMode = 0;
    uint32_t textureFlags = 0, renderTargetFlags = 0;
};

class FakeTexture final : public ITexture {
public:
    // Render targets start with their creator's reference; named textures
    // the system keeps start with none.
    explicit FakeTexture(RenderTargetParams params, int initialRefs = 1)
        : m_params(std::move(params)), m_refs(initialRefs) {}
    void IncrementReferenceCount() override { ++m_refs; }
    void DecrementReferenceCount() override { --m_refs; }

    int32_t GetNumAnimationFrames() override { return m_frames; }

    const RenderTargetParams& Params() const { return m_params; }
    int References() const { return m_refs; }
    // A flip-book of this many frames (any value, as a broken file could
    // give); 1 at first.
    void SetAnimationFrames(int32_t frames) { m_frames = frames; }

private:
    RenderTargetParams m_params;
    int m_refs;
    int32_t m_frames = 1;
};

class FakeMaterialSystem final : public IMaterialSystem {
public:
    FakeMaterialSystem();

    IMaterial* FindMaterial(const char* name, const char* textureGroup, bool complain,
                            const char* complainPrefix) override;
    ITexture* CreateRenderTargetTexture(const char* name, int32_t width, int32_t height, int32_t sizeMode,
                                        int32_t imageFormat, int32_t depthMode, uint32_t textureFlags,
                                        uint32_t renderTargetFlags) override;
    void CacheUsedMaterials() override;
    // Answers from the named textures (AddTexture), else the error texture.
    ITexture* FindTexture(const char* name, const char* textureGroup, bool complain) override;
    void AddReleaseFunc(MaterialBufferReleaseFunc_t func) override;
    void SetInStubMode(bool on) override;
    void ClearBuffers(bool clearColor, bool clearDepth, bool clearStencil) override;
    // Matrix, bind and quad calls go to the attached screen record in order;
    // the matrix stack's depth is kept for tests (a pop of an empty stack is
    // counted, not applied).
    void MatrixMode(MaterialMatrixMode mode) override;
    void PushMatrix() override;
    void LoadMatrix(const Matrix4x4& matrix) override;
    void PopMatrix() override;
    void Bind(IMaterial* material) override;
    void DrawQuad(const MaterialQuadVertex (&corners)[4]) override;
    // The clear colour, render target and viewport are kept as state and go
    // to the attached screen record in order, clears with them.
    void ClearColor4ub(uint8_t r, uint8_t g, uint8_t b, uint8_t a) override;
    void SetRenderTarget(ITexture* texture) override;
    ITexture* GetRenderTarget() override { return m_renderTarget; }
    void Viewport(int32_t x, int32_t y, int32_t width, int32_t height) override;
    void GetViewport(int32_t& x, int32_t& y, int32_t& width, int32_t& height) override;
    // As a pinhole camera at the sphere view's origin sees it: focal length
    // (pixels) times the diameter over the distance, the distance taken as
    // at least 1 unit.
    float ComputePixelWidthOfSphere(const Vector& origin, float radius) override;
    void AddRestoreFunc(MaterialBufferRestoreFunc_t func) override;
    void RemoveRestoreFunc(MaterialBufferRestoreFunc_t func) override;
    void ReleaseRenderTargetResources(int32_t flags) override;
    // The one dynamic mesh (fakemesh.cpp); its draws carry the material
    // given here, else the one bound last.
    IMaterialMesh* GetDynamicMesh(bool buffered, IMaterial* material) override;
    FakeMesh& Mesh() { return m_mesh; }
    int32_t DynamicMeshFetches() const { return m_dynamicMeshFetches; }
    bool LastFetchBuffered() const { return m_lastFetchBuffered; }
    // The material bound last; null until one is.
    IMaterial* BoundMaterial() const { return m_bound; }
    // While on, every Bind is kept in order (off at first, so a steady
    // frame records nothing), and the bind hook, when set, runs on every
    // Bind as the material system runs a material's proxies when it is bound.
    void RecordBinds(bool on) { m_recordBinds = on; }
    const std::vector<IMaterial*>& Binds() const { return m_binds; }
    void ClearBinds() { m_binds.clear(); }
    void SetBindHook(std::function<void(IMaterial*)> hook) { m_bindHook = std::move(hook); }

    // Where ComputePixelWidthOfSphere looks from; (0, 0, 0) and 512 pixels
    // (a 90-degree view 1024 pixels wide) at first.
    void SetSphereView(const Vector& origin, float focalPixels) {
        m_sphereViewOrigin = origin;
        m_focalPixels = focalPixels;
    }
    int32_t RestoreFuncCount() const { return static_cast<int32_t>(m_restoreFuncs.size()); }
    // Runs every restore function, as a device coming back would.
    void FireRestore();
    // ReleaseRenderTargetResources calls, and the flags of the last one.
    int32_t RenderTargetReleases() const { return m_targetReleases; }
    int32_t LastRenderTargetReleaseFlags() const { return m_lastTargetReleaseFlags; }
    struct ClearColour {
        uint8_t r = 0, g = 0, b = 0, a = 255;
    };
    ClearColour CurrentClearColor() const { return m_clearColor; }
    // Back-buffer size the viewport starts at and GetViewport answers
    // until it is set.
    static constexpr int32_t kBackBufferWide = 1024;
    static constexpr int32_t kBackBufferTall = 768;

    // Makes a material findable by name (case-insensitive, / and \ alike).
    FakeMaterial* AddMaterial(const std::string& name);
    FakeMaterial* Material(const std::string& name) const;
    FakeMaterial* ErrorMaterial() const { return m_error.get(); }
    const std::vector<std::unique_ptr<FakeTexture>>& RenderTargets() const { return m_targets; }
    // Texture groups of every lookup, in order.
    const std::vector<std::string>& LookupGroups() const { return m_groups; }
    // Warnings printed for names that were not found with complain set.
    int Complaints() const { return m_complaints; }
    int CacheCalls() const { return m_cacheCalls; }

    // Makes a texture findable by name (same key rules as materials).
    FakeTexture* AddTexture(const std::string& name);
    FakeTexture* ErrorTexture() const { return m_errorTexture.get(); }
    struct TextureLookup {
        std::string name, group;
        bool complain;
    };
    const std::vector<TextureLookup>& TextureLookups() const { return m_textureLookups; }
    int ReleaseFuncCount() const { return static_cast<int>(m_releaseFuncs.size()); }
    // Runs every release function, as a lost device would.
    void FireRelease();
    bool InStubMode() const { return m_stubMode; }
    // "CacheUsedMaterials", "SetInStubMode 1|0" and "ClearBuffers c d s"
    // (each 1 or 0) go to the attached log in order.
    void AttachLog(std::vector<std::string>* log) { m_log = log; }
    void AttachScreenLog(ScreenCallLog* log) { m_screenLog = log; }
    int32_t MatrixDepth() const { return m_matrixDepth; }
    int32_t MatrixUnderflows() const { return m_matrixUnderflows; }

private:
    void RecordScreenCall(const ScreenCall& call) {
        if (m_screenLog) m_screenLog->Add(call);
    }
    ScreenCallLog* m_screenLog = nullptr;
    FakeMesh m_mesh;
    IMaterial* m_bound = nullptr;  // not owned
    bool m_recordBinds = false;
    std::vector<IMaterial*> m_binds;  // not owned
    std::function<void(IMaterial*)> m_bindHook;
    int32_t m_dynamicMeshFetches = 0;
    bool m_lastFetchBuffered = false;
    ITexture* m_renderTarget = nullptr;  // not owned
    int32_t m_viewport[4] = {0, 0, kBackBufferWide, kBackBufferTall};
    ClearColour m_clearColor;
    Vector m_sphereViewOrigin;
    float m_focalPixels = 512.0f;
    std::vector<MaterialBufferRestoreFunc_t> m_restoreFuncs;
    int32_t m_targetReleases = 0;
    int32_t m_lastTargetReleaseFlags = -1;
    int32_t m_matrixDepth = 0;
    int32_t m_matrixUnderflows = 0;
    static std::string Key(const std::string& name);
    std::map<std::string, std::unique_ptr<FakeMaterial>> m_materials;
    std::unique_ptr<FakeMaterial> m_error;
    std::vector<std::unique_ptr<FakeTexture>> m_targets;
    std::vector<std::string> m_groups;
    int m_complaints = 0;
    int m_cacheCalls = 0;
    std::map<std::string, std::unique_ptr<FakeTexture>> m_textures;
    std::unique_ptr<FakeTexture> m_errorTexture;
    std::vector<TextureLookup> m_textureLookups;
    std::vector<MaterialBufferReleaseFunc_t> m_releaseFuncs;
    bool m_stubMode = false;
    std::vector<std::string>* m_log = nullptr;
};

}  // namespace host
