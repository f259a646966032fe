// An in-memory stand-in for the engine's material system: named materials
// with reference counts, one error material for names it does not know,
// render targets that remember how they were made, named textures, and a
// release of the render resources the host fires. Stub mode and buffer
// clears are only recorded.
#pragma once
#include <array>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/materialsystem.h"
#include "host/fakematerialvar.h"
#include "host/fakemesh.h"
#include "host/matrixstack.h"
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
    // What a test set; both false at first.
    bool NeedsFullFrameBufferTexture() override { return m_needsFullFrame; }
    bool NeedsPowerOfTwoFrameBufferTexture() override { return m_needsPowerOfTwoFrame; }
    void SetFrameBufferNeeds(bool fullFrame, bool powerOfTwo) {
        m_needsFullFrame = fullFrame;
        m_needsPowerOfTwoFrame = powerOfTwo;
    }
    // What a test set: 0 x 0, one frame and no page at first.
    int32_t GetMappingWidth() override { return m_mapping[0]; }
    int32_t GetMappingHeight() override { return m_mapping[1]; }
    int32_t GetNumAnimationFrames() override { return m_frames; }
    bool InMaterialPage() override { return m_page != nullptr; }
    IMaterial* GetMaterialPage() override { return m_page; }
    // Outside a page the rectangle is the whole material: offset 0 0,
    // scale 1 1.
    void GetMaterialOffset(float* offset) override {
        offset[0] = m_pageRect[0];
        offset[1] = m_pageRect[1];
    }
    void GetMaterialScale(float* scale) override {
        scale[0] = m_pageRect[2];
        scale[1] = m_pageRect[3];
    }
    void SetMappingSize(int32_t width, int32_t height) {
        m_mapping[0] = width;
        m_mapping[1] = height;
    }
    // Any count, as a broken file could give.
    void SetAnimationFrames(int32_t frames) { m_frames = frames; }
    // Places the material in a page (not owned); a null page takes it out
    // and restores the whole-material rectangle.
    void SetPage(IMaterial* page, float offsetX, float offsetY, float scaleX, float scaleY) {
        m_page = page;
        if (page) {
            m_pageRect[0] = offsetX;
            m_pageRect[1] = offsetY;
            m_pageRect[2] = scaleX;
            m_pageRect[3] = scaleY;
        } else {
            m_pageRect[0] = m_pageRect[1] = 0.0f;
            m_pageRect[2] = m_pageRect[3] = 1.0f;
        }
    }

    void RecomputeStateSnapshots() override { ++m_stateRebuilds; }
    // What a test set; opaque at first.
    bool IsTranslucent() override { return m_translucent; }
    void SetTranslucent(bool translucent) { m_translucent = translucent; }
    int32_t StateRebuilds() const { return m_stateRebuilds; }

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
    // Drops the lookups, the complaints and the variables made for names the
    // material lacks; only for a caller that holds none of those variables
    // any more (a fuzz target between inputs).
    void Forget() {
        m_missing.clear();
        m_varLookups.clear();
        m_complaints.clear();
    }
    // True when none of what Forget drops is held: a variable made for a
    // missing name would outlive the input that asked for it.
    bool HoldsNothing() const { return m_missing.empty() && m_varLookups.empty() && m_complaints.empty(); }
    size_t MissingVarCount() const { return m_missing.size(); }

private:
    std::string m_name;
    bool m_isError;
    int m_refs = 0;
    int32_t m_stateRebuilds = 0;
    float m_modulation[3] = {1.0f, 1.0f, 1.0f};
    bool m_needsFullFrame = false;
    bool m_needsPowerOfTwoFrame = false;
    bool m_translucent = false;
    int32_t m_mapping[2] = {0, 0};
    int32_t m_frames = 1;
    IMaterial* m_page = nullptr;  // not owned
    float m_pageRect[4] = {0.0f, 0.0f, 1.0f, 1.0f};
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
    // A render target's size as made; a named texture's as set (0 x 0 at
    // first).
    int32_t GetActualWidth() override { return m_params.width; }
    int32_t GetActualHeight() override { return m_params.height; }
    void SetSize(int32_t width, int32_t height) {
        m_params.width = width;
        m_params.height = height;
    }

    const RenderTargetParams& Params() const { return m_params; }
    int References() const { return m_refs; }
    // A flip-book of this many frames (any value, as a broken file could
    // give); 1 at first.
    void SetAnimationFrames(int32_t frames) { m_frames = frames; }
    // Only the system's own stand-in for missing names.
    bool IsError() override { return m_params.name == kErrorTextureName; }
    static constexpr const char* kErrorTextureName = "__error";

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
    // Matrix calls act on real stacks (see matrixstack.h) and go to the frame
    // log; matrix, bind and quad calls also go to the attached screen record
    // in order. A pop of an empty stack is counted, not applied.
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
    // Both reach the frame log: "GetRenderTarget" and "SetRenderTarget
    // <name> <w>x<h>" ("back" for the back buffer, "-" for a nameless one).
    ITexture* GetRenderTarget() override;
    void Viewport(int32_t x, int32_t y, int32_t width, int32_t height) override;
    void GetViewport(int32_t& x, int32_t& y, int32_t& width, int32_t& height) override;
    // As a pinhole camera at the sphere view's origin sees it: focal length
    // (pixels) times the diameter over the distance, the distance taken as
    // at least 1 unit. Each question reaches the frame log.
    float ComputePixelWidthOfSphere(const Vector& origin, float radius) override;
    void AddRestoreFunc(MaterialBufferRestoreFunc_t func) override;
    void RemoveRestoreFunc(MaterialBufferRestoreFunc_t func) override;
    void ReleaseRenderTargetResources(int32_t flags) override;
    // The one dynamic mesh (fakemesh.cpp); its draws carry the material
    // given here, else the one bound last.
    IMaterialMesh* GetDynamicMesh(bool buffered, IMaterial* material) override;

    // ---- View frame (viewframe.cpp) ----
    // Each goes to the attached frame log in short form; the copies and
    // frame-buffer textures are kept as state.
    void BeginFrame() override;
    void EndFrame() override;
    void Flush(bool flushHardware) override;
    void FogMode(int32_t mode) override;
    void SetToneMappingScaleLinear(const Vector& scale) override;
    void DrawScreenSpaceRectangle(IMaterial* material, int32_t destX, int32_t destY, int32_t width,
                                  int32_t height, float srcLeft, float srcTop, float srcRight,
                                  float srcBottom, int32_t textureWidth, int32_t textureHeight) override;
    // The back buffer: kBackBufferWide x kBackBufferTall unless set.
    void GetBackBufferDimensions(int32_t& width, int32_t& height) override {
        width = m_backBuffer[0];
        height = m_backBuffer[1];
    }
    void CopyRenderTargetToTextureEx(ITexture* texture, int32_t renderTarget, const MaterialRect* source,
                                     const MaterialRect* dest) override;
    void SetFrameBufferCopyTexture(ITexture* texture, int32_t index) override;
    // Fills the rows with the read-back colour (black unless set), or
    // nothing when a test made read-back fail.
    void ReadPixels(int32_t x, int32_t y, int32_t width, int32_t height, uint8_t* data) override;
    void LoadIdentity() override;
    void Ortho(double left, double top, double right, double bottom, double zNear, double zFar) override;
    void GetMatrix(MaterialMatrixMode mode, Matrix4x4& out) override { out = m_matrices.Effective(mode); }
    void SetMatrixOverride(bool on, const Matrix4x4* view) override;
    // Render state is kept for tests and each change goes to the frame log.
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
    // Queries answer the counts a test scripted for them, in order (-1:
    // still pending), then the last scripted count; 0 when none was.
    OcclusionQueryHandle_t CreateOcclusionQueryObject() override;
    void DestroyOcclusionQueryObject(OcclusionQueryHandle_t query) override;
    void BeginOcclusionQueryDrawing(OcclusionQueryHandle_t query) override;
    void EndOcclusionQueryDrawing(OcclusionQueryHandle_t query) override;
    int32_t OcclusionQuery_GetNumPixelsRendered(OcclusionQueryHandle_t query) override;
    // The fog colour of the render state; fog z and the flashlight mode as
    // set (the latter by a test).
    void GetFogColor(uint8_t* rgb) override;
    void SetFogZ(float z) override;
    ITexture* GetFrameBufferCopyTexture(int32_t index) override { return FrameBufferCopyTexture(index); }
    bool GetFlashlightMode() override { return m_flashlightMode; }
    // Both reach the frame log by name.
    void BeginFrameBufferCopyOverlay() override { FrameLog("BeginFrameBufferCopyOverlay"); }
    void EndFrameBufferCopyOverlay() override { FrameLog("EndFrameBufferCopyOverlay"); }
    // A bind like any other; the proxy data is kept for the last bind
    // (null after a plain Bind).
    void BindWithProxyData(IMaterial* material, void* proxyData) override;
    // Kept, not applied: the fake clips nothing. Goes to the frame log.
    void SetClipTransformOverride(bool on, const Matrix4x4* worldToView) override;
    bool ClipTransformOverrideOn() const { return m_clipOverrideOn; }
    const Matrix4x4& ClipTransformOverride() const { return m_clipOverride; }
    void SetFlashlightMode(bool on) { m_flashlightMode = on; }
    float FogZ() const { return m_fogZ; }

    void AttachFrameLog(std::vector<std::string>* log) { m_frameLog = log; }
    void SetBackBufferSize(int32_t width, int32_t height) {
        m_backBuffer[0] = width;
        m_backBuffer[1] = height;
    }
    struct TextureCopy {
        ITexture* texture = nullptr;
        int32_t renderTarget = 0;
        bool hasSource = false, hasDest = false;
        MaterialRect source, dest;
    };
    const std::vector<TextureCopy>& TextureCopies() const { return m_textureCopies; }
    // The frame-buffer copy texture of an index 0..3; null when none.
    ITexture* FrameBufferCopyTexture(int32_t index) const {
        return index >= 0 && index < 4 ? m_frameBufferCopy[index] : nullptr;
    }
    const Vector& ToneMappingScale() const { return m_toneMapScale; }
    int32_t FogModeSet() const { return m_fogMode; }
    void SetReadBackColour(uint8_t r, uint8_t g, uint8_t b) {
        m_readBack[0] = r;
        m_readBack[1] = g;
        m_readBack[2] = b;
    }
    int32_t PixelReads() const { return m_pixelReads; }

    FakeMesh& Mesh() { return m_mesh; }
    // A mesh dynamic-mesh fetches answer instead of the recording one (null
    // restores it); benchmarks draw into one that only counts.
    void OverrideDynamicMesh(IMaterialMesh* mesh) { m_meshOverride = mesh; }
    int32_t DynamicMeshFetches() const { return m_dynamicMeshFetches; }
    bool LastFetchBuffered() const { return m_lastFetchBuffered; }
    // The material bound last; null until one is.
    IMaterial* BoundMaterial() const { return m_bound; }
    // The proxy data the last bind handed over; null for a plain Bind.
    void* BoundProxyData() const { return m_boundProxyData; }
    // While on, every Bind is kept in order (off at first, so a steady
    // frame records nothing), and the bind hook, when set, runs on every
    // Bind as the material system runs a material's proxies when it is bound.
    void RecordBinds(bool on) { m_recordBinds = on; }
    const std::vector<IMaterial*>& Binds() const { return m_binds; }
    void ClearBinds() { m_binds.clear(); }
    void SetBindHook(std::function<void(IMaterial*)> hook) { m_bindHook = std::move(hook); }

    // Makes ComputePixelWidthOfSphere answer this width for every sphere
    // until ClearFixedSphereWidth.
    void SetFixedSphereWidth(float pixels) {
        m_fixedSphereWidth = pixels;
        m_sphereWidthFixed = true;
    }
    void ClearFixedSphereWidth() { m_sphereWidthFixed = false; }
    // SetRenderTarget calls so far.
    int32_t RenderTargetSets() const { return m_targetSets; }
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
    // Drops what the system recorded for tests: the lookup groups, the
    // texture lookups, the binds kept, the texture copies, the mesh's draws
    // and every material's lookups (see FakeMaterial::Forget), the error
    // material's among them. Materials, textures, render targets and the
    // counts stay.
    void Forget();
    // True when none of what Forget drops is held.
    bool HoldsNothing() const;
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
    int32_t MatrixDepth() const { return m_matrices.Depth(); }
    const MatrixStack& Matrices() const { return m_matrices; }
    struct RenderState {
        float depthRange[2] = {0.0f, 1.0f};
        std::vector<std::array<float, 4>> clipPlanes;
        int32_t clipPlaneUnderflows = 0;
        int32_t heightClipMode = 0;
        float heightClipZ = 0.0f;
        float fogStart = 0.0f, fogEnd = 0.0f;
        uint8_t fogColor[3] = {};
        MaterialStencilState stencil;
    };
    const RenderState& State() const { return m_state; }
    void ScriptOcclusionPixels(OcclusionQueryHandle_t query, int32_t pixels) {
        m_occlusion[query].scripted.push_back(pixels);
    }
    // The pixel count every query answers while nothing is scripted for it
    // (its own script first): a session's way of saying "every glow point is
    // seen" or "hidden". Unset, a query repeats its last count (0 at first).
    void SetOcclusionAnswer(std::optional<int32_t> pixels) { m_occlusionAnswer = pixels; }
    bool OcclusionQueryLive(OcclusionQueryHandle_t query) const {
        auto it = m_occlusion.find(query);
        return it != m_occlusion.end() && it->second.created;
    }
    int32_t MatrixUnderflows() const { return m_matrixUnderflows; }

private:
    void RecordScreenCall(const ScreenCall& call) {
        if (m_screenLog) m_screenLog->Add(call);
    }
    ScreenCallLog* m_screenLog = nullptr;
    FakeMesh m_mesh;
    IMaterialMesh* m_meshOverride = nullptr;  // not owned
    IMaterial* m_bound = nullptr;             // not owned
    void* m_boundProxyData = nullptr;         // not owned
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
    bool m_sphereWidthFixed = false;
    float m_fixedSphereWidth = 0.0f;
    int32_t m_targetSets = 0;
    std::string DescribeTarget(ITexture* texture) const;
    std::vector<MaterialBufferRestoreFunc_t> m_restoreFuncs;
    int32_t m_targetReleases = 0;
    int32_t m_lastTargetReleaseFlags = -1;
    MatrixStack m_matrices;
    RenderState m_state;
    struct OcclusionQuery {
        std::deque<int32_t> scripted;
        int32_t last = 0;
        bool drawing = false;
        bool created = false;
    };
    std::map<OcclusionQueryHandle_t, OcclusionQuery> m_occlusion;
    OcclusionQueryHandle_t m_nextQuery = 0;
    std::optional<int32_t> m_occlusionAnswer;
    int32_t m_matrixUnderflows = 0;
    static std::string Key(std::string_view name);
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
    std::vector<std::string>* m_frameLog = nullptr;
    int32_t m_backBuffer[2] = {kBackBufferWide, kBackBufferTall};
    std::vector<TextureCopy> m_textureCopies;
    ITexture* m_frameBufferCopy[4] = {};
    Vector m_toneMapScale{1.0f, 1.0f, 1.0f};
    int32_t m_fogMode = -1;
    float m_fogZ = 0.0f;
    bool m_flashlightMode = false;
    uint8_t m_readBack[3] = {};
    int32_t m_pixelReads = 0;
    void FrameLog(const std::string& line) {
        if (m_frameLog) m_frameLog->push_back(line);
    }
    // Builds no text while no log is attached.
    void FrameLog(const char* line) {
        if (m_frameLog) m_frameLog->emplace_back(line);
    }
    bool m_clipOverrideOn = false;
    Matrix4x4 m_clipOverride;
};

}  // namespace host
