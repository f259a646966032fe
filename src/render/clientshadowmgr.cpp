// The shadow manager's records, queueing, settings, console commands and
// lifecycle. Projection and receivers are in shadowprojection.cpp, the atlas
// and shadow textures in shadowatlas.cpp, flashlights in flashlightshadow.cpp.
#include "render/clientshadowmgr.h"

#include <cmath>

#include "engine/engineclient.h"
#include "frame/cliententitylist.h"
#include "frame/engineinterfaces.h"
#include "frame/modelcache.h"
#include "lattice/convar.h"
#include "lattice/keyvalues_text.h"
#include "lattice/libconnect.h"
#include "math/mathlib.h"
#include "plinth/dbg.h"
#include "render/clientleafsystem.h"

// ============================================================================
// Console variables and commands
// ============================================================================

ConVar r_shadows("r_shadows", "1", 0);
// Read once in Init and compared with the current mode on each PreRender, so a change made at the
// console takes effect in the next frame and re-projects all shadows.
ConVar r_shadowrendertotexture("r_shadowrendertotexture", "1", 0);
ConVar r_shadowmaxrendered("r_shadowmaxrendered", "32", 0);
// Starts at -1 and is put back to it at each level shutdown; SuppressShadowTextures writes 0 or 1
// in between.
ConVar r_shadows_gamecontrol("r_shadows_gamecontrol", "-1", 0);
ConVar r_flashlightdrawfrustum("r_flashlightdrawfrustum", "0", 0);
ConVar r_flashlightmodels("r_flashlightmodels", "1", 0);

namespace {

constexpr int32_t kCommandFlags = 0x4000;
// Stored as a record's last angles by a forced queueing, so that the comparison with the caster's
// real angles reports a move.
constexpr float kLargestFloat = 3.4028235e38f;

CClientShadowMgr g_ClientShadowMgr;

// Arguments after the command's own name.
int32_t CommandArgCount() { return g_pEngineClient ? g_pEngineClient->Cmd_Argc() - 1 : 0; }
// Uses the engine pointer untested: the commands come here only after CommandArgCount has returned
// 1 or 3, which it cannot do without an engine.
const char* CommandArg(int32_t i) { return g_pEngineClient->Cmd_Argv(i + 1); }
float CommandFloat(int32_t i) { return static_cast<float>(kvtext::AtoF(CommandArg(i))); }

void ShadowDirCommand() {
    CClientShadowMgr* mgr = ClientShadowMgr();
    const int32_t count = CommandArgCount();
    if (count == 0) {
        // This is the direction in use, not always the one stored: with render-to-texture off it
        // prints 0.00 0.00 -1.00 whatever was set before.
        const Vector dir = mgr->GetCastDirection();
        Msg("%.2f %.2f %.2f\n", dir.x, dir.y, dir.z);
        return;
    }
    if (count != 3) return;
    mgr->SetCastDirection(Vector(CommandFloat(0), CommandFloat(1), CommandFloat(2)));
}

void ShadowAnglesCommand() {
    CClientShadowMgr* mgr = ClientShadowMgr();
    const int32_t count = CommandArgCount();
    if (count == 0) {
        QAngle angles;
        Vector_ToAngles(mgr->GetCastDirection(), angles);
        Msg("%.2f %.2f %.2f\n", angles.x, angles.y, angles.z);
        return;
    }
    if (count != 3) return;
    // Positive pitch points down: pitch 90 with yaw 0 gives (0, 0, -1), and pitch 0 with yaw 90
    // gives (0, 1, 0). The third argument has to be present for the count test but is not read,
    // since roll does not change a direction.
    const float pitch = CommandFloat(0) * MATH_DEG_TO_RAD;
    const float yaw = CommandFloat(1) * MATH_DEG_TO_RAD;
    mgr->SetCastDirection(
        Vector(std::cos(pitch) * std::cos(yaw), std::cos(pitch) * std::sin(yaw), -std::sin(pitch)));
}

void ShadowColorCommand() {
    CClientShadowMgr* mgr = ClientShadowMgr();
    const int32_t count = CommandArgCount();
    if (count == 0) {
        uint8_t rgb[3];
        mgr->GetShadowTint(rgb);
        Msg("Shadow color %d %d %d\n", rgb[0], rgb[1], rgb[2]);
        return;
    }
    // The casts below wrap instead of clamping: 256 becomes 0 and 300 becomes 44.
    if (count != 3) return;
    // Read as integers; the tint takes their low bytes.
    mgr->SetShadowTint(static_cast<uint8_t>(std::atoi(CommandArg(0))),
                       static_cast<uint8_t>(std::atoi(CommandArg(1))),
                       static_cast<uint8_t>(std::atoi(CommandArg(2))));
}

void ShadowDistCommand() {
    CClientShadowMgr* mgr = ClientShadowMgr();
    const int32_t count = CommandArgCount();
    if (count == 0) {
        Msg("Shadow distance %.2f\n", mgr->CastDistance());
        return;
    }
    if (count != 1) return;
    // Costs a full re-projection, because SetCastDistance re-projects all shadows, even when the
    // distance is the same as before.
    mgr->SetCastDistance(CommandFloat(0));
}

void ShadowBlobbyCutoffCommand() {
    CClientShadowMgr* mgr = ClientShadowMgr();
    const int32_t count = CommandArgCount();
    if (count == 0) {
        Msg("Cutoff area %.2f\n", mgr->BlobCutoffArea());
        return;
    }
    if (count != 1) return;
    mgr->SetBlobCutoffArea(CommandFloat(0));
}

}  // namespace

ConCommand r_shadowdir("r_shadowdir", ShadowDirCommand, "Set shadow direction", kCommandFlags);
ConCommand r_shadowangles("r_shadowangles", ShadowAnglesCommand, "Set shadow angles", kCommandFlags);
ConCommand r_shadowcolor("r_shadowcolor", ShadowColorCommand, "Set shadow color", kCommandFlags);
ConCommand r_shadowdist("r_shadowdist", ShadowDistCommand, "Set shadow distance", kCommandFlags);
ConCommand r_shadowblobbycutoff("r_shadowblobbycutoff", ShadowBlobbyCutoffCommand, "some shadow stuff",
                                kCommandFlags);

IClientShadowMgr* g_pClientShadowMgr = &g_ClientShadowMgr;

CClientShadowMgr* ClientShadowMgr() { return &g_ClientShadowMgr; }

// ============================================================================
// Construction and game-system hooks
// ============================================================================

CClientShadowMgr::CClientShadowMgr() {
    // The vector's length is about 1.01, so the result is roughly (0.099, 0.099, -0.990): nearly
    // straight down with a slight slant. Init sets the same value again.
    m_CastDirection = Vector_NormalizedByDivision(Vector(0.1f, 0.1f, -1.0f));
}

CClientShadowMgr::~CClientShadowMgr() {
    // The manager is a module-wide object, destroyed when the module is
    // unloaded. An engine that refused start-up after the game systems'
    // Init never calls Shutdown, and its material system may be gone by
    // then: references still held are dropped without handing them back.
    m_BlobMaterial.Abandon();
    m_RenderShadowMaterial.Abandon();
    m_RenderModelShadowMaterial.Abandon();
    m_Atlas.RenderTarget().Abandon();
    // Both the pool and the records have to be walked: TakeDepthTexture takes a texture out of the
    // pool when a record gets it, so neither holds them all.
    for (int32_t i = 0; i < m_DepthPool.Count(); ++i) m_DepthPool[i].Abandon();
    for (uint16_t i = m_Shadows.Head(); i != m_Shadows.InvalidIndex(); i = m_Shadows.Next(i))
        m_Shadows[i].depthTexture.Abandon();
}

bool CClientShadowMgr::Init() {
    m_AtlasNeedsClearing = false;
    m_BlobMaterial.Init("decals/simpleshadow", "Decal textures");
    // Direction, distance and cutoff are set here too, so values changed through the console
    // commands do not carry over into a later Init.
    m_CastDirection = Vector_NormalizedByDivision(Vector(0.1f, 0.1f, -1.0f));
    m_CastDistance = 50.0f;
    m_BlobCutoffArea = 0.005f;
    if (r_shadowrendertotexture.GetInt() != 0) EnableRenderToTextureShadows(true);
    RegisterRestoreCallback();
    // The proxies get a pointer to this object, which Shutdown replaces with null.
    ShadowProxies_SetSource(this);
    return true;
}

void CClientShadowMgr::Shutdown() {
    // Records die with their storage here: the engine and leaf system are
    // going away with the module, so nothing is handed back to them.
    m_Shadows.ClearAndFree();
    // The set holds handles of the records just freed, so it has to be emptied with them.
    m_DirtySet.Clear();
    m_BlobMaterial.Release();
    EnableRenderToTextureShadows(false);
    m_DepthPool.ClearAndFree();
    m_Atlas.Free();
    UnregisterRestoreCallback();
    ShadowProxies_SetSource(nullptr);
}

void CClientShadowMgr::LevelInitBeforeEntities() {
    // While this flag is set QueueShadow and QueueRenderableShadow drop their requests, so a level
    // must not begin with it left on.
    m_Updating = false;
    Vector color(0.0f, 0.0f, 0.0f);
    if (g_pEngineClient) g_pEngineClient->GetLevelColor(color);
    uint8_t tint[3];
    for (int32_t i = 0; i < 3; ++i) {
        // Even a black level colour gives a tint above black: 0 becomes 0.3 and is stored as 76. A
        // component of 0.2 becomes 0.9 and is stored as 229, and from about 0.234 upwards the
        // result is 255.
        const float c = 3.0f * color[i] + 0.3f;
        // The engine's colour is not trusted to be 0..1: below 0 (or not a
        // number) gives 0 rather than an out-of-range conversion.
        tint[i] = c > 1.0f ? 255 : (c > 0.0f ? static_cast<uint8_t>(c * 255.0f) : 0);
    }
    SetShadowTint(tint[0], tint[1], tint[2]);
    if (m_RenderToTextureEnabled) {
        m_Atlas.Init();
        m_AtlasNeedsClearing = true;
    }
}

void CClientShadowMgr::LevelShutdownAfterEntities() {
    for (uint16_t i = m_Shadows.Head(); i != m_Shadows.InvalidIndex();) {
        // Read before the record goes, because DestroyRecord releases the node that holds the
        // link.
        const uint16_t next = m_Shadows.Next(i);
        DestroyRecord(i);
        i = next;
    }
    if (m_RenderToTextureEnabled) m_Atlas.Reset();
    r_shadows_gamecontrol.SetIntValue(-1);
}

void CClientShadowMgr::PreRender() {
    // Held until the function returns, so it covers the re-projection on either path below.
    CModelCacheLock lock;
    const bool wanted = r_shadowrendertotexture.GetInt() != 0;
    // With the mode unchanged only the queued shadows need work. A switch of mode concerns every
    // record, queued or not, so the other path re-projects them all with force and leaves the
    // queue empty.
    if (wanted == m_RenderToTextureEnabled) {
        ReprojectDirtyShadows();
        return;
    }
    EnableRenderToTextureShadows(wanted);
    ReprojectAllShadows();
}

// ============================================================================
// Records
// ============================================================================

int32_t CClientShadowMgr::EffectiveShadowType(ShadowHandle handle) const {
    if (!IsShadowLive(handle)) return kShadowTypeNone;
    const uint16_t flags = m_Shadows[handle].flags;
    // The render-to-texture flag is tested first, so a record with both flags never reports a
    // depth texture. While render-to-texture is off such a record reports a blob.
    if (flags & kShadowRenderToTexture)
        return m_RenderToTextureEnabled ? kShadowTypeRenderToTexture : kShadowTypeBlob;
    return (flags & kShadowDepthTexture) ? kShadowTypeDepthTexture : kShadowTypeBlob;
}

IClientRenderable* CClientShadowMgr::CasterRenderable(const ShadowRecord& record) {
    // A null result therefore has two meanings, a flashlight or a caster that no longer exists.
    // Callers that must tell them apart test the flag first, as ReprojectShadow and
    // MayBeShadowRoot do.
    if (record.flags & kShadowFlashlight) return nullptr;
    return ClientEntityList().RenderableFromHandle(EHandle::FromInt(record.caster));
}

// Builds the record first, because both the leaf system's entry and the engine's shadow may be
// given its handle, then stores their handles in it. Returns SHADOW_HANDLE_INVALID, with nothing
// created, when the list is full. It neither queues nor projects the shadow; that is left to the
// caller.
ShadowHandle CClientShadowMgr::CreateRecord(uint32_t caster, uint16_t flags) {
    if (flags & kShadowOrdinary) {
        IClientRenderable* renderable = ClientEntityList().RenderableFromHandle(EHandle::FromInt(caster));
        const model_t* model = renderable ? renderable->GetModelObject() : nullptr;
        if (model && g_pModelInfo && g_pModelInfo->GetModelType(model) == MODEL_TYPE_BRUSH)
            flags |= kShadowBrushModel;
    }
    // Handles are 16-bit with 0xFFFF as none: a full list makes no record.
    if (m_Shadows.Count() >= SHADOW_HANDLE_INVALID) return SHADOW_HANDLE_INVALID;
    const ShadowHandle handle = m_Shadows.Append(ShadowRecord{});
    ShadowRecord& record = m_Shadows[handle];
    record.caster = caster;
    record.flags = flags;
    // A new possible root can change which root a caster's shadow belongs to. Advancing the
    // generation makes the next MarkShadowTextureDirty on each record look its root up again.
    if (MayBeShadowRoot(record)) ++m_ShadowTreeGeneration;
    record.leafShadow = ClientLeafSystem()->CreateShadowEntry(handle, flags);

    // The blob set-up is the default, and it is what a render-to-texture shadow without the depth
    // flag gets while that mode is off. The two branches below replace both materials and the
    // context together.
    IMaterial* material = m_BlobMaterial.Get();
    IMaterial* modelMaterial = m_BlobMaterial.Get();
    uint16_t context = kBlobShadowContext;
    if (m_RenderToTextureEnabled && (flags & kShadowRenderToTexture)) {
        AllocateShadowTexture(handle);
        material = m_RenderShadowMaterial.Get();
        modelMaterial = m_RenderModelShadowMaterial.Get();
        context = handle;
    } else if (flags & kShadowDepthTexture) {
        // May leave the record without a texture, when the pool is disabled or empty; the engine
        // shadow is created all the same.
        TakeDepthTexture(record);
        material = m_RenderShadowMaterial.Get();
        modelMaterial = m_RenderModelShadowMaterial.Get();
        context = handle;
    }
    const int32_t kind = (flags & kShadowFlashlight) ? kEngineShadowKindFlashlight : kEngineShadowKindShadow;
    if (g_pShadowMgr)
        record.engineShadow =
            g_pShadowMgr->CreateShadow(material, modelMaterial, context, kind, record.depthTexture.Get());
    return handle;
}

// Needs a live handle. Undoes CreateRecord: the queue entry, the caster's stale mark, the engine
// shadow, the leaf entry and any texture go first, and the node last, since all of those steps
// read the record.
void CClientShadowMgr::DestroyRecord(ShadowHandle handle) {
    ShadowRecord& record = m_Shadows[handle];
    // Has to come before the release, as the test reads the record's flags and caster.
    if (MayBeShadowRoot(record)) ++m_ShadowTreeGeneration;
    m_DirtySet.Remove(handle);
    // A caster left marked stale would be turned away by QueueRenderableShadow, even after it was
    // given a new shadow.
    if (IClientRenderable* caster = CasterRenderable(record)) caster->SetShadowStale(false);
    if (g_pShadowMgr) g_pShadowMgr->DestroyShadow(record.engineShadow);
    ClientLeafSystem()->DestroyShadowEntry(record.leafShadow);
    if (m_RenderToTextureEnabled && (record.flags & kShadowRenderToTexture)) FreeShadowTexture(handle);
    if (m_DepthPoolEnabled && (record.flags & kShadowDepthTexture)) ReturnDepthTexture(record);
    m_Shadows.ReleaseNode(handle);
}

// Errs on the side of yes: a caster that is gone counts as a possible root. A wrong yes costs only
// one extra walk to the root per marked record, while a wrong no would let MarkShadowTextureDirty
// rely on an outdated root.
bool CClientShadowMgr::MayBeShadowRoot(const ShadowRecord& record) {
    if (record.flags & kShadowFlashlight) return false;
    // A caster that is gone cannot be asked for its children.
    IClientRenderable* caster = CasterRenderable(record);
    return !caster || caster->GetFirstShadowChildPart() != nullptr;
}

void CClientShadowMgr::TakeDepthTexture(ShadowRecord& record) {
    if (!m_DepthPoolEnabled || m_DepthPool.Count() == 0) return;
    // The reference goes over to the record and leaves the pool, so a pooled texture serves one
    // shadow at a time until ReturnDepthTexture puts it back.
    record.depthTexture = m_DepthPool[m_DepthPool.Count() - 1];
    m_DepthPool.RemoveAt(m_DepthPool.Count() - 1);
}

void CClientShadowMgr::ReturnDepthTexture(ShadowRecord& record) {
    // A record without a texture is left alone, so ReprojectShadow can call this for every
    // flashlight without asking first.
    if (!record.depthTexture.IsValid()) return;
    m_DepthPool.Append(record.depthTexture);
    record.depthTexture.Release();
}

// ============================================================================
// Re-projection
// ============================================================================

namespace {

// Re-projecting shadows runs nothing that changes what a renderable accepts:
// the leaf system may remember the answers for the whole pass. An inner pass
// (all shadows re-projected from within a dirty pass) joins the outer one.
class ShadowFilingPass {
public:
    // The owner flag is set from s_open before the body changes it, so only the outermost object
    // becomes owner. The leaf system's passes do not nest, so an inner object must not begin one.
    ShadowFilingPass() : m_owner(!s_open) {
        if (m_owner) ClientLeafSystem()->BeginShadowFilingPass();
        s_open = true;
    }
    ~ShadowFilingPass() {
        // An inner object leaves the pass open: ending it here would discard the remembered
        // answers while the outer loop is still filing shadows.
        if (!m_owner) return;
        ClientLeafSystem()->EndShadowFilingPass();
        s_open = false;
    }
    ShadowFilingPass(const ShadowFilingPass&) = delete;
    ShadowFilingPass& operator=(const ShadowFilingPass&) = delete;

private:
    static inline bool s_open = false;
    bool m_owner;
};

}  // namespace

void CClientShadowMgr::UpdateOrdinaryShadow(ShadowHandle handle, bool force) {
    ShadowRecord& record = m_Shadows[handle];
    IClientRenderable* caster = CasterRenderable(record);
    // This is where the record of a vanished caster is cleaned up. The reference to the record is
    // dead after DestroyRecord, hence the immediate return.
    if (!caster) {
        DestroyRecord(handle);
        return;
    }
    const model_t* model = caster->GetModelObject();
    if (model) {
        // A shadow switched off here keeps its old last origin and angles, so a move made in the
        // meantime is still noticed by the first update that switches it on again.
        if (m_ShadowsDisabled || HasShadowedAncestor(caster)) {
            if (g_pShadowMgr) g_pShadowMgr->EnableShadow(record.engineShadow, false);
        } else {
            if (g_pShadowMgr) g_pShadowMgr->EnableShadow(record.engineShadow, true);
            const Vector& origin = caster->GetRenderPosition();
            const QAngle& angles = caster->GetRenderRotation();
            // An exact comparison, with no tolerance: the smallest change in any of the six
            // components re-projects. It is also how a forced queueing gets through, since
            // ReprojectDirtyShadows passes force as false and relies on the impossible angles
            // stored by QueueShadow.
            const bool moved = origin.x != record.lastOrigin.x || origin.y != record.lastOrigin.y ||
                               origin.z != record.lastOrigin.z || angles.x != record.lastAngles.x ||
                               angles.y != record.lastAngles.y || angles.z != record.lastAngles.z;
            if (force || moved) {
                record.lastOrigin = origin;
                record.lastAngles = angles;
                const int32_t type = g_pModelInfo ? g_pModelInfo->GetModelType(model) : 0;
                if (type == MODEL_TYPE_BRUSH || type == MODEL_TYPE_STUDIO) ProjectShadow(handle, caster);
            }
        }
    }
    // Reached with or without a model, a move or a projection. If the mark stayed,
    // QueueRenderableShadow would ignore this caster from then on.
    caster->SetShadowStale(false);
}

void CClientShadowMgr::ReprojectShadow(ShadowHandle handle, bool force) {
    ShadowRecord& record = m_Shadows[handle];
    if (record.flags & kShadowFlashlight) {
        if (g_pShadowMgr) g_pShadowMgr->EnableShadow(record.engineShadow, true);
        // The texture from the last projection goes back to the pool before the flashlight is
        // projected again. Force plays no part for flashlights: they are projected on every call.
        ReturnDepthTexture(record);
        ProjectFlashlight(handle);
        return;
    }
    UpdateOrdinaryShadow(handle, force);
}

void CClientShadowMgr::ReprojectDirtyShadows() {
    ShadowFilingPass pass;
    // Blocks new queueing during the loop, so the set can only shrink and the loop ends.
    m_Updating = true;
    // Taken one at a time from the front: re-projecting may destroy a record,
    // which takes its handle out of the set.
    while (m_DirtySet.Count() > 0) {
        const ShadowHandle handle = m_DirtySet.TakeSmallest();
        if (IsShadowLive(handle)) ReprojectShadow(handle, false);
    }
    m_Updating = false;
}

void CClientShadowMgr::ReprojectAllShadows() {
    ShadowFilingPass pass;
    m_Updating = true;
    for (uint16_t i = m_Shadows.Head(); i != m_Shadows.InvalidIndex();) {
        // ReprojectShadow destroys a record whose caster is gone, so the link has to be read
        // beforehand.
        const uint16_t next = m_Shadows.Next(i);
        ReprojectShadow(i, true);
        i = next;
    }
    // Every record has just been re-projected, so whatever was queued is already done.
    m_DirtySet.Clear();
    m_Updating = false;
}

// ============================================================================
// IClientShadowMgr
// ============================================================================

ShadowHandle CClientShadowMgr::CreateCasterShadow(uint32_t casterHandle, int32_t flags) {
    // A caller cannot make a flashlight this way: that bit is removed whatever was passed. The
    // texture starts dirty because nothing has been drawn into it yet.
    const uint16_t recordFlags =
        static_cast<uint16_t>((flags & ~kShadowFlashlight) | kShadowOrdinary | kShadowTextureDirty);
    const ShadowHandle handle = CreateRecord(casterHandle, recordFlags);
    LogCall(Op::Create, handle, nullptr, flags, casterHandle);
    if (handle == SHADOW_HANDLE_INVALID) return handle;
    if (IClientRenderable* caster = CasterRenderable(m_Shadows[handle])) caster->SetShadowStale(true);
    // Queued by handle and not through the caster, as the new handle reaches the caller only on
    // return. Force makes the first update project even if the caster stands exactly at the
    // record's initial origin and angles.
    QueueShadow(handle, true);
    return handle;
}

void CClientShadowMgr::DestroyShadowRecord(ShadowHandle handle) {
    // Logged before the test, so calls with a dead handle show up in the record too.
    LogCall(Op::Destroy, handle, nullptr, 0);
    if (IsShadowLive(handle)) DestroyRecord(handle);
}

void CClientShadowMgr::DestroyFlashlightShadow(ShadowHandle handle) { DestroyShadowRecord(handle); }

void CClientShadowMgr::RefreshShadow(ShadowHandle handle, bool force) {
    if (!IsShadowLive(handle)) return;
    ReprojectShadow(handle, force);
    // The update just made covers any queued one. Removal goes by handle, so it also works when
    // the update destroyed the record.
    m_DirtySet.Remove(handle);
}

void CClientShadowMgr::QueueRenderableShadow(IClientRenderable* renderable, bool force) {
    LogCall(Op::QueueRenderable, SHADOW_HANDLE_INVALID, renderable, force ? 1 : 0);
    if (m_Updating || !renderable || renderable->IsShadowStale()) return;
    // A handle that names no live record (one the renderable kept after its
    // shadow went) is not queued, and the renderable is not marked stale:
    // nothing would ever update it and clear the mark.
    const ShadowHandle handle = renderable->GetShadowSlot();
    if (!IsShadowLive(handle)) return;
    // Must be set before QueueShadow, which calls back here for the root caster. Should the root
    // be this same renderable, the stale test above ends the recursion.
    renderable->SetShadowStale(true);
    QueueShadow(handle, force);
}

void CClientShadowMgr::QueueShadow(ShadowHandle handle, bool force) {
    if (m_Updating || !IsShadowLive(handle)) return;
    m_DirtySet.Insert(handle);
    ShadowRecord& record = m_Shadows[handle];
    // No real caster has these angles, so the next update sees a move. A caster standing still at
    // angles (0, 90, 0) is then projected again although nothing about it changed.
    if (force) record.lastAngles = QAngle(kLargestFloat, kLargestFloat, kLargestFloat);
    IClientRenderable* caster = CasterRenderable(record);
    if (caster) {
        // A child's change shows in the shadow of its whole tree, so the root is queued as well.
        // That goes through QueueRenderableShadow, which skips a root already marked stale.
        if (IClientRenderable* root = ShadowRoot(caster)) QueueRenderableShadow(root, force);
    }
}

void CClientShadowMgr::SetCastDirection(const Vector& direction) {
    m_CastDirection = Vector_NormalizedByDivision(direction);
    // With render-to-texture off GetCastDirection returns straight down regardless, so nothing
    // needs re-projecting. The stored direction comes into use when PreRender switches the mode on
    // and re-projects everything.
    if (m_RenderToTextureEnabled) ReprojectAllShadows();
}

Vector CClientShadowMgr::GetCastDirection() const {
    return m_RenderToTextureEnabled ? m_CastDirection : Vector(0.0f, 0.0f, -1.0f);
}

void CClientShadowMgr::SetShadowTint(uint8_t r, uint8_t g, uint8_t b) {
    // Maps 0..255 to 0..1, for example 51 to 0.2. The bytes themselves are kept below, so
    // GetShadowTint returns exactly what was set.
    const float fr = r / 255.0f;
    const float fg = g / 255.0f;
    const float fb = b / 255.0f;
    if (m_BlobMaterial.IsValid()) m_BlobMaterial->ColorModulate(fr, fg, fb);
    if (m_RenderToTextureEnabled) {
        if (m_RenderShadowMaterial.IsValid()) m_RenderShadowMaterial->ColorModulate(fr, fg, fb);
        if (m_RenderModelShadowMaterial.IsValid()) m_RenderModelShadowMaterial->ColorModulate(fr, fg, fb);
    }
    m_ShadowTint[0] = r;
    m_ShadowTint[1] = g;
    m_ShadowTint[2] = b;
}

void CClientShadowMgr::GetShadowTint(uint8_t rgb[3]) const {
    rgb[0] = m_ShadowTint[0];
    rgb[1] = m_ShadowTint[1];
    rgb[2] = m_ShadowTint[2];
}

void CClientShadowMgr::SetCastDistance(float distance) {
    m_CastDistance = distance;
    // Done in both modes, unlike a change of direction.
    ReprojectAllShadows();
}

// Only stores the value: no shadow is queued or re-projected.
void CClientShadowMgr::SetBlobCutoffArea(float area) { m_BlobCutoffArea = area; }

void CClientShadowMgr::SetShadowFalloff(ShadowHandle handle, uint8_t bias) {
    if (!IsShadowLive(handle) || !g_pShadowMgr) return;
    g_pShadowMgr->SetFalloffBias(m_Shadows[handle].engineShadow, bias);
}

void CClientShadowMgr::MarkShadowTextureDirty(ShadowHandle handle) {
    LogCall(Op::MarkTextureDirty, handle, nullptr, 0);
    if (!IsShadowLive(handle)) return;
    ShadowRecord& record = m_Shadows[handle];
    // A moving entity is marked several times between two drawings (its
    // update, its new angles, its interpolation). While the tree is the one
    // the last mark saw, the root is the same, and while both flags are
    // still set that mark's work stands: the caster lookup and the walk up
    // its parents are skipped. A drawing clears a flag, so the next mark
    // after it takes the full path.
    if (record.markedTreeGeneration == m_ShadowTreeGeneration && (record.flags & kShadowTextureDirty) &&
        (record.markedRoot == SHADOW_HANDLE_INVALID ||
         (IsShadowLive(record.markedRoot) && (m_Shadows[record.markedRoot].flags & kShadowTextureDirty))))
        return;
    // The full path. Say record 7 belongs to root 3: both get the flag, and 7 remembers root 3 and
    // the current generation. Further marks on 7 return early until a drawing clears either flag,
    // record 3 is gone or the generation advances.
    record.flags |= kShadowTextureDirty;
    IClientRenderable* caster = CasterRenderable(record);
    IClientRenderable* root = caster ? ShadowRoot(caster) : nullptr;
    const ShadowHandle rootHandle = root ? root->GetShadowSlot() : SHADOW_HANDLE_INVALID;
    // The root caster may keep a handle whose record is gone, so the handle is checked before it
    // is used as an index.
    const bool rootLive = IsShadowLive(rootHandle);
    if (rootLive) m_Shadows[rootHandle].flags |= kShadowTextureDirty;
    record.markedTreeGeneration = m_ShadowTreeGeneration;
    // An invalid handle here means there was no root record to mark; the early return then needs
    // only this record's own flag to be set.
    record.markedRoot = rootLive ? rootHandle : SHADOW_HANDLE_INVALID;
}

void CClientShadowMgr::AdvanceAtlasFrame() { m_Atlas.AdvanceFrame(); }

void CClientShadowMgr::AssignFlashlightTarget(ShadowHandle handle, uint32_t entityHandle) {
    if (!IsShadowLive(handle)) return;
    ShadowRecord& record = m_Shadows[handle];
    // Silently ignored for a caster's shadow. The target is only stored, without queueing the
    // flashlight.
    if (record.flags & kShadowFlashlight) record.flashlightTarget = entityHandle;
}

void CClientShadowMgr::SetFlashlightWorldLit(ShadowHandle handle, bool lightsWorld) {
    if (!IsShadowLive(handle)) return;
    ShadowRecord& record = m_Shadows[handle];
    if (record.flags & kShadowFlashlight) record.flashlightLightsWorld = lightsWorld;
}

void CClientShadowMgr::SuppressShadowTextures(bool suppress) {
    // Writes 0 to suppress and 1 otherwise, never the initial -1, which comes back only at level
    // shutdown.
    r_shadows_gamecontrol.SetIntValue(suppress ? 0 : 1);
}

void CClientShadowMgr::SetShadowFade(ShadowHandle handle, uint8_t fade) {
    LogCall(Op::Fade, handle, nullptr, fade);
    if (!IsShadowLive(handle) || !g_pShadowMgr) return;
    g_pShadowMgr->SetShadowFade(m_Shadows[handle].engineShadow, fade);
}

void CClientShadowMgr::SetShadowsDisabled(bool disabled) {
    LogCall(Op::Disable, SHADOW_HANDLE_INVALID, nullptr, disabled ? 1 : 0);
    // Repeating the current state would otherwise cost a re-projection of every shadow.
    if (disabled == m_ShadowsDisabled) return;
    m_ShadowsDisabled = disabled;
    // This is what applies the change: UpdateOrdinaryShadow switches each engine shadow off or on
    // by the flag just set. Flashlights are not affected, since ReprojectShadow enables them in
    // either state.
    ReprojectAllShadows();
}

bool CClientShadowMgr::IsDirty(ShadowHandle handle) const { return m_DirtySet.Contains(handle); }

// ============================================================================
// Shadow proxies' source
// ============================================================================

ITexture* CClientShadowMgr::GetShadowAtlasTexture() {
    return m_RenderToTextureEnabled ? m_Atlas.RenderTarget().Get() : nullptr;
}

bool CClientShadowMgr::GetShadowInfo(ClientShadowHandle_t handle, ShadowInfo_t& info) {
    // On false the caller's info is left untouched.
    if (!IsShadowLive(handle) || !g_pShadowMgr) return false;
    info = g_pShadowMgr->GetInfo(m_Shadows[handle].engineShadow);
    return true;
}

// ============================================================================
// Recorded entry calls
// ============================================================================

void CClientShadowMgr::LogCall(Op op, ClientShadowHandle_t handle, IClientRenderable* renderable,
                               int32_t value, uint32_t caster) {
    // A ring: once full, each new call overwrites the oldest. The totals are counted separately
    // for each kind of call and go on growing past the ring's size.
    m_Calls[m_Next] = RecordedCall{op, handle, renderable, value, caster};
    m_Next = (m_Next + 1) % kRecordedCalls;
    if (m_Count < kRecordedCalls) ++m_Count;
    ++m_Totals[static_cast<int32_t>(op)];
}

int32_t CClientShadowMgr::RecordedCallCount() const { return m_Count; }

const CClientShadowMgr::RecordedCall& CClientShadowMgr::RecordedCallAt(int32_t i) const {
    // Index 0 is the oldest call kept. With a ring of 4 after 6 calls, next is 2 and count 4, so
    // the first is (2 - 4 + 4) % 4 = 2, the slot due to be overwritten next. Adding the size keeps
    // the left side from going negative, where % would give a negative index. Valid arguments run
    // from 0 to RecordedCallCount() - 1.
    const int32_t first = (m_Next - m_Count + kRecordedCalls) % kRecordedCalls;
    return m_Calls[(first + i) % kRecordedCalls];
}

void CClientShadowMgr::ClearRecordedCalls() {
    // The old entries stay in the array, but a count of zero puts them out of range for readers.
    m_Next = m_Count = 0;
    for (int32_t& total : m_Totals) total = 0;
}
