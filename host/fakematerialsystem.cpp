/*
 * Answers the engine's material calls from memory and keeps what a test wants to inspect
 * afterwards. Lookups turn a name into a key and return the object a test added under it, or a
 * shared error object on a miss. State calls store their value first and then report to whichever
 * optional sinks are attached: the call log, the frame log or the screen record. Matrix calls work
 * on one shared stack object that the dynamic mesh is also given. Materials and textures must be
 * added, and sinks attached, before the calls that should see them.
 */
#include "host/fakematerialsystem.h"

#include <cctype>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "host/hostformat.h"
#include "plinth/dbg.h"

namespace host {

// The error texture takes its name from kErrorTextureName because FakeTexture::IsError compares
// names. Both error objects exist from the start, so a failed lookup has something to return.
FakeMaterialSystem::FakeMaterialSystem()
    : m_error(std::make_unique<FakeMaterial>("__error", true)),
      m_errorTexture(std::make_unique<FakeTexture>(RenderTargetParams{FakeTexture::kErrorTextureName}, 0)) {
    m_mesh.AttachMatrices(&m_matrices);
}

// One allocation at most: effects look up a missing material for every
// particle they add until it is found.
std::string FakeMaterialSystem::Key(std::string_view name) {
    // Sized once up front and filled in place, which keeps the work to a single allocation even
    // for long names.
    std::string key(name.size(), '\0');
    for (size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        // The cast to unsigned char matters: tolower is undefined for negative values, which a
        // plain char above 127 can be. As an example, "Effects\Glow01" becomes "effects/glow01".
        key[i] = c == '\\' ? '/' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return key;
}

// Never answers null: a null or unknown name yields the error material, so callers must test
// IsErrorMaterial. The group is recorded before the search, so misses appear in LookupGroups too.
// No reference is added for the caller.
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

// Keep this list in step with HoldsNothing. The error material is not in m_materials, so it needs
// its own call.
void FakeMaterialSystem::Forget() {
    m_groups.clear();
    m_textureLookups.clear();
    m_binds.clear();
    m_textureCopies.clear();
    m_mesh.ClearDraws();
    for (auto& entry : m_materials) entry.second->Forget();
    m_error->Forget();
}

// Mirrors Forget item by item. A record cleared there but not tested here could grow without this
// noticing. The cheap checks come first, and the walk over the materials only runs when they pass.
bool FakeMaterialSystem::HoldsNothing() const {
    if (!m_groups.empty() || !m_textureLookups.empty() || !m_binds.empty() || !m_textureCopies.empty() ||
        m_mesh.DrawCount() != 0 || !m_error->HoldsNothing())
        return false;
    for (const auto& entry : m_materials)
        if (!entry.second->HoldsNothing()) return false;
    return true;
}

// Makes a new target on each call, even for a name used before, and does not enter it in
// m_textures, so FindTexture will not find it. The system owns it: dropping its references to zero
// frees nothing. Holding it through unique_ptr keeps the returned address valid when the vector
// grows.
ITexture* FakeMaterialSystem::CreateRenderTargetTexture(const char* name, int32_t width, int32_t height,
                                                        int32_t sizeMode, int32_t imageFormat,
                                                        int32_t depthMode, uint32_t textureFlags,
                                                        uint32_t renderTargetFlags) {
    RenderTargetParams params{name ? name : "", width,     height,       sizeMode,
                              imageFormat,      depthMode, textureFlags, renderTargetFlags};
    m_targets.push_back(std::make_unique<FakeTexture>(std::move(params)));
    return m_targets.back().get();
}

// Adding a name again, in whatever case or slash style, returns the first object, which keeps its
// first spelling in Name().
FakeMaterial* FakeMaterialSystem::AddMaterial(const std::string& name) {
    auto& slot = m_materials[Key(name)];
    if (!slot) slot = std::make_unique<FakeMaterial>(name, false);
    return slot.get();
}

// The quiet counterpart of FindMaterial: it records nothing and answers null on a miss instead of
// the error material.
FakeMaterial* FakeMaterialSystem::Material(const std::string& name) const {
    auto it = m_materials.find(Key(name));
    return it == m_materials.end() ? nullptr : it->second.get();
}

void FakeMaterialSystem::CacheUsedMaterials() {
    ++m_cacheCalls;
    if (m_log) m_log->emplace_back("CacheUsedMaterials");
}

// Works as FindMaterial does, but its record also keeps the complain flag. Complaints from both
// lookups add to the same m_complaints count.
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

// Runs the functions in the order they were added; one added twice runs twice. AddReleaseFunc
// stores null as well, so null entries are stepped over here.
void FakeMaterialSystem::FireRelease() {
    for (MaterialBufferReleaseFunc_t func : m_releaseFuncs)
        if (func) func();
}

void FakeMaterialSystem::SetInStubMode(bool on) {
    m_stubMode = on;
    if (m_log) m_log->push_back(on ? "SetInStubMode 1" : "SetInStubMode 0");
}

// Reports to the call log and the screen record, not the frame log. Clearing colour and depth only
// gives a=1, b=1, c=0 and the line "ClearBuffers 1 1 0".
void FakeMaterialSystem::ClearBuffers(bool clearColor, bool clearDepth, bool clearStencil) {
    ScreenCall call;
    call.kind = ScreenCall::Kind::ClearBuffers;
    call.a = clearColor ? 1 : 0;
    call.b = clearDepth ? 1 : 0;
    call.c = clearStencil ? 1 : 0;
    RecordScreenCall(call);
    if (m_log)
        m_log->push_back(FormatText("ClearBuffers %d %d %d", clearColor ? 1 : 0, clearDepth ? 1 : 0,
                                    clearStencil ? 1 : 0));
}

// A new entry starts at 0 x 0 with no references; SetSize gives it dimensions.
FakeTexture* FakeMaterialSystem::AddTexture(const std::string& name) {
    auto& slot = m_textures[Key(name)];
    if (!slot) slot = std::make_unique<FakeTexture>(RenderTargetParams{name}, 0);
    return slot.get();
}

}  // namespace host

namespace host {

// A refused mode draws a warning, yet the call is still logged and recorded with the value the
// caller passed.
void FakeMaterialSystem::MatrixMode(MaterialMatrixMode mode) {
    if (!m_matrices.SetMode(mode)) Warning("MatrixMode: unknown mode %d\n", static_cast<int>(mode));
    // The check comes before FormatText so that no string is built while no frame log is attached.
    // The same guard recurs wherever a line needs formatting.
    if (m_frameLog) FrameLog(FormatText("MatrixMode %d", static_cast<int>(mode)));
    ScreenCall call;
    call.kind = ScreenCall::Kind::MatrixMode;
    call.a = mode;
    RecordScreenCall(call);
}

void FakeMaterialSystem::PushMatrix() {
    m_matrices.Push();
    FrameLog("PushMatrix");
    ScreenCall call;
    call.kind = ScreenCall::Kind::PushMatrix;
    RecordScreenCall(call);
}

void FakeMaterialSystem::LoadMatrix(const Matrix4x4& matrix) {
    m_matrices.Load(matrix);
    FrameLog("LoadMatrix");
    ScreenCall call;
    call.kind = ScreenCall::Kind::LoadMatrix;
    call.matrix = matrix;
    RecordScreenCall(call);
}

void FakeMaterialSystem::PopMatrix() {
    // An underflow only raises the count; the call is still logged and recorded, so an unbalanced
    // sequence stays visible in order.
    if (!m_matrices.Pop()) ++m_matrixUnderflows;
    FrameLog("PopMatrix");
    ScreenCall call;
    call.kind = ScreenCall::Kind::PopMatrix;
    RecordScreenCall(call);
}

// Reaches the frame log only, as Ortho does; neither adds a ScreenCall.
void FakeMaterialSystem::LoadIdentity() {
    m_matrices.LoadIdentity();
    FrameLog("LoadIdentity");
}

void FakeMaterialSystem::Ortho(double left, double top, double right, double bottom, double zNear,
                               double zFar) {
    if (!m_matrices.MultiplyOrtho(left, top, right, bottom, zNear, zFar))
        Warning("Ortho: empty box ignored\n");
    if (m_frameLog) FrameLog(FormatText("Ortho %g %g %g %g %g %g", left, top, right, bottom, zNear, zFar));
}

void FakeMaterialSystem::SetMatrixOverride(bool on, const Matrix4x4* view) {
    Matrix4x4 identity;
    Matrix4x4_SetIdentity(identity);
    // SetOverride takes a matrix in either case, so identity fills in for a null view. Asking for
    // an override without a view leaves it off, while the log line still shows what was asked.
    m_matrices.SetOverride(on && view, view ? *view : identity);
    FrameLog(on ? "MatrixOverride 1" : "MatrixOverride 0");
}

void FakeMaterialSystem::SetClipTransformOverride(bool on, const Matrix4x4* worldToView) {
    // Without a matrix the override counts as off. Switching off leaves the previous matrix in
    // m_clipOverride, so ClipTransformOverrideOn has to be consulted before that matrix is used.
    m_clipOverrideOn = on && worldToView;
    if (m_clipOverrideOn) m_clipOverride = *worldToView;
    // Built only for a log: a steady frame allocates nothing here.
    if (m_frameLog) FrameLog(on ? "ClipTransformOverride 1" : "ClipTransformOverride 0");
}

void FakeMaterialSystem::BindWithProxyData(IMaterial* material, void* proxyData) {
    Bind(material);
    // Must follow Bind, which resets the proxy data to null. A bind hook therefore runs while
    // BoundProxyData() is still null.
    m_boundProxyData = proxyData;
}

// The bound material is set before the hook runs, so the hook sees the new one through
// BoundMaterial(). The screen record is written after it, so screen calls the hook makes come
// ahead of this bind in the record.
void FakeMaterialSystem::Bind(IMaterial* material) {
    m_bound = material;
    m_boundProxyData = nullptr;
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
    // The colour is kept as state and also spread over the generic slots: r goes to call.a, g to
    // call.b, b to call.c and a to call.d. Mind the shifted letters when reading a record.
    m_clearColor = ClearColour{r, g, b, a};
    ScreenCall call;
    call.kind = ScreenCall::Kind::ClearColor;
    call.a = r;
    call.b = g;
    call.c = b;
    call.d = a;
    RecordScreenCall(call);
}

// Identifies a texture by address among the render targets and the named textures. One found in
// neither is shown as "?", but its size is still asked, so the pointer must be live. A named 256
// by 128 target ends in "256x128".
std::string FakeMaterialSystem::DescribeTarget(ITexture* texture) const {
    if (!texture) return "back";
    std::string name = "?";
    for (const auto& target : m_targets)
        if (target.get() == texture) name = target->Params().name.empty() ? "-" : target->Params().name;
    for (const auto& [key, named] : m_textures)
        if (named.get() == texture) name = named->Params().name;
    return FormatText("%s %dx%d", name.c_str(), texture->GetActualWidth(), texture->GetActualHeight());
}

ITexture* FakeMaterialSystem::GetRenderTarget() {
    FrameLog("GetRenderTarget");
    return m_renderTarget;
}

// Null selects the back buffer. The pointer is kept without taking a reference, and the viewport
// is left as it was.
void FakeMaterialSystem::SetRenderTarget(ITexture* texture) {
    m_renderTarget = texture;
    ++m_targetSets;
    // Guarded because DescribeTarget walks both texture lists and builds a string.
    if (m_frameLog) FrameLog("SetRenderTarget " + DescribeTarget(texture));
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
    FrameLog("ComputePixelWidthOfSphere");
    // Comes after the log line, so questions answered with the fixed width are still seen in the
    // frame log.
    if (m_sphereWidthFixed) return m_fixedSphereWidth;
    const float dx = origin.x - m_sphereViewOrigin.x;
    const float dy = origin.y - m_sphereViewOrigin.y;
    const float dz = origin.z - m_sphereViewOrigin.z;
    float distance = std::sqrt(dx * dx + dy * dy + dz * dz);
    // Keeps the division finite when the viewpoint sits at the sphere's centre. With a focal
    // length of 512 and radius 10, a distance of 100 gives 102.4 pixels, and a distance of 0 is
    // treated as 1 and gives 10240.
    if (distance < 1.0f) distance = 1.0f;
    return m_focalPixels * 2.0f * radius / distance;
}

void FakeMaterialSystem::AddRestoreFunc(MaterialBufferRestoreFunc_t func) { m_restoreFuncs.push_back(func); }

// Removes the first match only, so a function added twice stays registered once. An unknown
// function changes nothing. Returning right after the erase avoids going on with shifted indices.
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
    // Because the loop runs over the copy, a function removed by an earlier one still runs this
    // time, and one added meanwhile waits for the next call.
    for (MaterialBufferRestoreFunc_t func : funcs)
        if (func) func();
}

// Only counted: the targets made by CreateRenderTargetTexture stay in place.
void FakeMaterialSystem::ReleaseRenderTargetResources(int32_t flags) {
    ++m_targetReleases;
    m_lastTargetReleaseFlags = flags;
}

// ---- Render state -----------------------------------------------------------------

void FakeMaterialSystem::DepthRange(float zNear, float zFar) {
    m_state.depthRange[0] = zNear;
    m_state.depthRange[1] = zFar;
    if (m_frameLog)
        FrameLog(FormatText("DepthRange %g %g", static_cast<double>(zNear), static_cast<double>(zFar)));
}

void FakeMaterialSystem::PushCustomClipPlane(const float* plane) {
    // A null plane is pushed as four zeros rather than skipped, so that the caller's matching pop
    // does not remove an older plane.
    std::array<float, 4> kept{};
    if (plane) kept = {plane[0], plane[1], plane[2], plane[3]};
    m_state.clipPlanes.push_back(kept);
    if (m_frameLog)
        FrameLog(FormatText("PushClipPlane %g %g %g %g", static_cast<double>(kept[0]),
                            static_cast<double>(kept[1]), static_cast<double>(kept[2]),
                            static_cast<double>(kept[3])));
}

void FakeMaterialSystem::PopCustomClipPlane() {
    // pop_back on an empty vector is undefined, so an extra pop is counted instead. It is logged
    // either way.
    if (m_state.clipPlanes.empty())
        ++m_state.clipPlaneUnderflows;
    else
        m_state.clipPlanes.pop_back();
    FrameLog("PopClipPlane");
}

void FakeMaterialSystem::SetHeightClipMode(int32_t mode) {
    m_state.heightClipMode = mode;
    if (m_frameLog) FrameLog(FormatText("HeightClipMode %d", mode));
}

void FakeMaterialSystem::SetHeightClipZ(float z) {
    m_state.heightClipZ = z;
    if (m_frameLog) FrameLog(FormatText("HeightClipZ %g", static_cast<double>(z)));
}

void FakeMaterialSystem::FogStart(float start) {
    m_state.fogStart = start;
    if (m_frameLog) FrameLog(FormatText("FogStart %g", static_cast<double>(start)));
}

void FakeMaterialSystem::FogEnd(float end) {
    m_state.fogEnd = end;
    if (m_frameLog) FrameLog(FormatText("FogEnd %g", static_cast<double>(end)));
}

void FakeMaterialSystem::FogColor3ub(uint8_t r, uint8_t g, uint8_t b) {
    m_state.fogColor[0] = r;
    m_state.fogColor[1] = g;
    m_state.fogColor[2] = b;
    if (m_frameLog) FrameLog(FormatText("FogColor %d %d %d", r, g, b));
}

void FakeMaterialSystem::GetFogColor(uint8_t* rgb) {
    // Copies three bytes, so the caller's buffer must hold at least three; null is ignored.
    if (rgb) std::memcpy(rgb, m_state.fogColor, sizeof m_state.fogColor);
}

void FakeMaterialSystem::SetFogZ(float z) {
    m_fogZ = z;
    if (m_frameLog) FrameLog(FormatText("FogZ %g", static_cast<double>(z)));
}

void FakeMaterialSystem::SetStencilState(const MaterialStencilState& state) {
    m_state.stencil = state;
    if (m_frameLog) FrameLog(FormatText("Stencil %d ref %d", state.enable ? 1 : 0, state.reference));
}

Vector FakeMaterialSystem::GetToneMappingScaleLinear() { return m_toneMapScale; }

OcclusionQueryHandle_t FakeMaterialSystem::CreateOcclusionQueryObject() {
    // Handles are handed out in rising order, so that in a test a stale one
    // cannot read a newer query; once the last has been handed out the count
    // starts again from 0 and skips the live ones, as a driver's would over
    // a long run.
    if (m_occlusion.size() >= kInvalidOcclusionQuery) {
        FrameLog("CreateOcclusionQuery none");
        return kInvalidOcclusionQuery;
    }
    for (;; m_nextQuery = static_cast<OcclusionQueryHandle_t>(m_nextQuery + 1)) {
        // The continue still runs the loop's increment, which steps past the reserved value.
        if (m_nextQuery == kInvalidOcclusionQuery) continue;
        const auto live = m_occlusion.find(m_nextQuery);
        // An entry can exist before its query does, since ScriptOcclusionPixels makes one. Such a
        // handle counts as free, and the counts scripted for it are kept when the query is
        // created. After a wrap with 0 and 1 live, the search settles on 2.
        if (live == m_occlusion.end() || !live->second.created) break;
    }
    const OcclusionQueryHandle_t query = m_nextQuery;
    // Moves on at once, so that creating, destroying and creating again gives 0 and then 1, not 0
    // twice.
    m_nextQuery = static_cast<OcclusionQueryHandle_t>(m_nextQuery + 1);
    m_occlusion[query].created = true;
    if (m_frameLog) FrameLog(FormatText("CreateOcclusionQuery %d", query));
    return query;
}

void FakeMaterialSystem::DestroyOcclusionQueryObject(OcclusionQueryHandle_t query) {
    // Drops the script and the last count along with the query; later reads of the handle answer
    // 0. An unknown handle is ignored.
    m_occlusion.erase(query);
    if (m_frameLog) FrameLog(FormatText("DestroyOcclusionQuery %d", query));
}

void FakeMaterialSystem::BeginOcclusionQueryDrawing(OcclusionQueryHandle_t query) {
    auto it = m_occlusion.find(query);
    if (it != m_occlusion.end() && it->second.created) it->second.drawing = true;
    if (m_frameLog) FrameLog(FormatText("BeginOcclusionQuery %d", query));
}

void FakeMaterialSystem::EndOcclusionQueryDrawing(OcclusionQueryHandle_t query) {
    auto it = m_occlusion.find(query);
    if (it != m_occlusion.end()) it->second.drawing = false;
    if (m_frameLog) FrameLog(FormatText("EndOcclusionQuery %d", query));
}

int32_t FakeMaterialSystem::OcclusionQuery_GetNumPixelsRendered(OcclusionQueryHandle_t query) {
    auto it = m_occlusion.find(query);
    int32_t pixels = 0;
    if (it != m_occlusion.end() && it->second.created) {
        OcclusionQuery& q = it->second;
        // The query's own script comes first, then the answer set for all queries, then the last
        // count. With -1 and 5 scripted and no general answer, reads give -1, 5, 5. A general
        // answer is stored as the last count too, so it goes on being repeated after it is unset.
        if (!q.scripted.empty()) {
            q.last = q.scripted.front();
            q.scripted.pop_front();
        } else if (m_occlusionAnswer) {
            q.last = *m_occlusionAnswer;
        }
        pixels = q.last;
    }
    if (m_frameLog) FrameLog(FormatText("OcclusionPixels %d %d", query, pixels));
    return pixels;
}

}  // namespace host
