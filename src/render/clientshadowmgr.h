// Shadows of renderables and the flashlight's projection: one record per
// shadow, each owning a projected shadow in the engine and a shadow entry in
// the leaf system. A shadow is drawn as a blob, as a picture of its caster in
// the shadow atlas, or (a flashlight) as a projected texture.
//
// The manager's code is split by concern: clientshadowmgr.cpp (records,
// queueing, settings, commands, lifecycle), shadowprojection.cpp (projection
// and receivers), shadowatlas.cpp (atlas, visible shadows, shadow textures)
// and flashlightshadow.cpp (flashlights).
#pragma once
#include <cstdint>

#include "engine/enginerender.h"
#include "entities/iclientrenderable.h"
#include "frame/gamesystem.h"
#include "lattice/materialref.h"
#include "lattice/utllinkedlist.h"
#include "lattice/utlvector.h"
#include "math/matrix4x4.h"
#include "math/vector.h"
#include "render/shadowatlas.h"
#include "render/shadowhandleset.h"
#include "render/shadowproxies.h"

struct ViewSetup;
class IClientUnknown;

using ShadowHandle = ClientShadowHandle_t;
constexpr ShadowHandle SHADOW_HANDLE_INVALID = CLIENTSHADOW_INVALID_HANDLE;

// Receiver kinds the leaf system reports a shadow's receivers as.
constexpr int32_t SHADOW_RECEIVER_BRUSH_MODEL = 0;
constexpr int32_t SHADOW_RECEIVER_STATIC_PROP = 1;
constexpr int32_t SHADOW_RECEIVER_STUDIO_MODEL = 2;

// ShadowRecord::flags.
constexpr uint16_t kShadowFlashlight = 0x01;
constexpr uint16_t kShadowOrdinary = 0x02;          // every shadow made by CreateCasterShadow
constexpr uint16_t kShadowRenderToTexture = 0x04;   // asked for a picture in the atlas
constexpr uint16_t kShadowRedrawEveryFrame = 0x08;  // while visible
constexpr uint16_t kShadowDepthTexture = 0x10;      // takes a texture from the depth pool
constexpr uint16_t kShadowTextureDirty = 0x20;
constexpr uint16_t kShadowBrushModel = 0x40;   // the caster's model is a brush model
constexpr uint16_t kShadowShownAsBlob = 0x80;  // got no atlas cell this view

// Effective shadow types beside the renderables' own (iclientrenderable.h), as
// handed to the renderable's shadow queries.
constexpr int32_t kShadowTypeBlob = 1;
constexpr int32_t kShadowTypeDepthTexture = 4;

// Engine creation kinds of a projected shadow.
constexpr int32_t kEngineShadowKindShadow = 1;
constexpr int32_t kEngineShadowKindFlashlight = 2;

// Context handed to the engine for shadows drawn with the blob material.
constexpr uint16_t kBlobShadowContext = 0xFFFF;

struct ShadowRecord {
    uint32_t caster = 0xFFFFFFFFu;  // entity handle (its ToInt value); -1 for flashlights
    uint16_t engineShadow = 0xFFFF;
    uint16_t leafShadow = 0xFFFF;
    uint16_t flags = 0;
    Matrix4x4 worldToShadow;  // written by each projection
    float size[2] = {};       // width and height of the projected rectangle, units
    Vector lastOrigin{3.4028235e38f, 3.4028235e38f, 3.4028235e38f};
    QAngle lastAngles{3.4028235e38f, 3.4028235e38f, 3.4028235e38f};
    AtlasTextureHandle atlasTexture = ATLAS_TEXTURE_INVALID;
    CTextureRef depthTexture;                 // empty unless kShadowDepthTexture
    int32_t visibleFrame = -1;                // atlas frame the visible list last took it
    // What the last full texture mark found: the shadow tree's generation at
    // the time, and the root it marked along with this record (0xFFFF none).
    uint32_t markedTreeGeneration = 0;
    ShadowHandle markedRoot = 0xFFFF;
    uint32_t flashlightTarget = 0xFFFFFFFFu;  // entity handle, -1 none
    bool flashlightLightsWorld = false;
};

// The manager's operations, after the game-system ones, in table order.
class IClientShadowMgr : public IGameSystemPerFrame {
public:
    virtual ShadowHandle CreateCasterShadow(uint32_t casterHandle, int32_t flags) = 0;
    virtual void DestroyShadowRecord(ShadowHandle handle) = 0;
    virtual ShadowHandle CreateFlashlightShadow(const FlashlightState_t& state) = 0;
    virtual void SetFlashlightState(ShadowHandle handle, const FlashlightState_t& state) = 0;
    virtual void DestroyFlashlightShadow(ShadowHandle handle) = 0;
    virtual void RefreshShadow(ShadowHandle handle, bool force) = 0;
    virtual void QueueRenderableShadow(IClientRenderable* renderable, bool force) = 0;
    virtual void QueueShadow(ShadowHandle handle, bool force) = 0;
    virtual void AttachShadowToReceiver(ShadowHandle handle, IClientRenderable* receiver,
                                        int32_t receiverKind) = 0;
    virtual void DetachAllShadowsFromReceiver(IClientRenderable* receiver, int32_t receiverKind) = 0;
    virtual void ComputeShadowTextures(const ViewSetup& view, int32_t leafCount, const uint16_t* leaves) = 0;
    virtual void DrawShadowAtlas(int32_t width, int32_t height) = 0;
    virtual void SetCastDirection(const Vector& direction) = 0;
    virtual Vector GetCastDirection() const = 0;
    virtual void SetShadowTint(uint8_t r, uint8_t g, uint8_t b) = 0;
    virtual void SetCastDistance(float distance) = 0;
    virtual void SetBlobCutoffArea(float area) = 0;
    virtual void SetShadowFalloff(ShadowHandle handle, uint8_t bias) = 0;
    virtual void MarkShadowTextureDirty(ShadowHandle handle) = 0;
    virtual void AdvanceAtlasFrame() = 0;
    virtual void AssignFlashlightTarget(ShadowHandle handle, uint32_t entityHandle) = 0;
    virtual void SetFlashlightWorldLit(ShadowHandle handle, bool lightsWorld) = 0;
    virtual void SuppressShadowTextures(bool suppress) = 0;
    // What an entity's fade and the map's shadow control need.
    // 0 shows the shadow fully, 255 fades it out with its caster.
    virtual void SetShadowFade(ShadowHandle handle, uint8_t fade) = 0;
    // The map's switch: while set, no ordinary shadow is shown.
    virtual void SetShadowsDisabled(bool disabled) = 0;

protected:
    ~IClientShadowMgr() override = default;
};

class CClientShadowMgr final : public CGameSystemDefaults<IClientShadowMgr>, public IShadowProxySource {
public:
    CClientShadowMgr();
    ~CClientShadowMgr() override;

    // ---- Game system ----
    const char* Name() override { return "CCLientShadowMgr"; }
    bool Init() override;
    void Shutdown() override;
    void LevelInitBeforeEntities() override;
    void LevelShutdownAfterEntities() override;
    bool RunsPerFrame() override { return true; }
    void PreRender() override;
    void Update(float) override {}
    void FinishRender() override {}

    // ---- IClientShadowMgr ----
    ShadowHandle CreateCasterShadow(uint32_t casterHandle, int32_t flags) override;
    void DestroyShadowRecord(ShadowHandle handle) override;
    ShadowHandle CreateFlashlightShadow(const FlashlightState_t& state) override;  // flashlightshadow.cpp
    void SetFlashlightState(ShadowHandle handle,
                            const FlashlightState_t& state) override;  // flashlightshadow.cpp
    void DestroyFlashlightShadow(ShadowHandle handle) override;
    void RefreshShadow(ShadowHandle handle, bool force) override;
    void QueueRenderableShadow(IClientRenderable* renderable, bool force) override;
    void QueueShadow(ShadowHandle handle, bool force) override;
    void AttachShadowToReceiver(ShadowHandle handle, IClientRenderable* receiver,
                                int32_t receiverKind) override;  // shadowprojection.cpp
    void DetachAllShadowsFromReceiver(IClientRenderable* receiver,
                                      int32_t receiverKind) override;  // shadowprojection.cpp
    void ComputeShadowTextures(const ViewSetup& view, int32_t leafCount,
                               const uint16_t* leaves) override;   // shadowatlas.cpp
    void DrawShadowAtlas(int32_t width, int32_t height) override;  // shadowatlas.cpp
    void SetCastDirection(const Vector& direction) override;
    Vector GetCastDirection() const override;
    void SetShadowTint(uint8_t r, uint8_t g, uint8_t b) override;
    void SetCastDistance(float distance) override;
    void SetBlobCutoffArea(float area) override;
    void SetShadowFalloff(ShadowHandle handle, uint8_t bias) override;
    void MarkShadowTextureDirty(ShadowHandle handle) override;
    void AdvanceAtlasFrame() override;
    void AssignFlashlightTarget(ShadowHandle handle, uint32_t entityHandle) override;
    void SetFlashlightWorldLit(ShadowHandle handle, bool lightsWorld) override;
    void SuppressShadowTextures(bool suppress) override;
    void SetShadowFade(ShadowHandle handle, uint8_t fade) override;
    void SetShadowsDisabled(bool disabled) override;

    // ---- IShadowProxySource ----
    ITexture* GetShadowAtlasTexture() override;
    bool GetShadowInfo(ClientShadowHandle_t handle, ShadowInfo_t& info) override;

    // ---- Queries shared by the manager's files and tests ----
    bool IsShadowLive(ShadowHandle handle) const { return m_Shadows.IsValidIndex(handle); }
    int32_t LiveShadowCount() const { return m_Shadows.Count(); }
    // The handle must be live.
    const ShadowRecord& Record(ShadowHandle handle) const { return m_Shadows[handle]; }
    ShadowRecord& Record(ShadowHandle handle) { return m_Shadows[handle]; }
    // kShadowType*: 0 for 0xFFFF or a handle that is not live.
    int32_t EffectiveShadowType(ShadowHandle handle) const;
    bool IsRenderToTextureEnabled() const { return m_RenderToTextureEnabled; }
    bool AreShadowsDisabled() const { return m_ShadowsDisabled; }
    float CastDistance() const { return m_CastDistance; }
    float BlobCutoffArea() const { return m_BlobCutoffArea; }
    void GetShadowTint(uint8_t rgb[3]) const;
    int32_t DirtyCount() const { return m_DirtySet.Count(); }
    bool IsDirty(ShadowHandle handle) const;
    CShadowAtlasAllocator& Atlas() { return m_Atlas; }

    // The caster's renderable, through the client entity list; null when
    // the handle no longer resolves (and for flashlights).
    static IClientRenderable* CasterRenderable(const ShadowRecord& record);
    // The renderable's shadow hierarchy (shadowprojection.cpp).
    bool HasBlobShadowedAncestor(IClientRenderable* renderable) const;
    bool HasTexturedAncestor(IClientRenderable* renderable) const;
    // Either of the two: some ancestor has a live shadow.
    bool HasShadowedAncestor(IClientRenderable* renderable) const;
    // The nearest ancestor with a shadow when the caster has a textured
    // ancestor, else null.
    IClientRenderable* ShadowRoot(IClientRenderable* renderable) const;
    // The cast direction the caster answers for its type. The answer lives
    // in a ring of kCastDirectionSlots slots: copy it at once, it is
    // overwritten after that many further answers.
    const Vector& CasterCastDirection(IClientRenderable* caster, int32_t shadowType);
    // The manager's cast distance adjusted by the caster for its type, held
    // within the world's diagonal either way (0 for not a number).
    float CasterCastDistance(IClientRenderable* caster, int32_t shadowType) const;
    // Bounding sphere of the caster's shadow bounds for its type, in world space.
    void CasterSphere(IClientRenderable* caster, int32_t shadowType, Vector& centre, float& radius) const;
    // The caster's shadow bounds for the type, grown by its shadow children's.
    void HierarchyBounds(IClientRenderable* caster, int32_t shadowType, Vector& mins, Vector& maxs) const;
    // Projects an ordinary shadow from its caster's current placement.
    void ProjectShadow(ShadowHandle handle, IClientRenderable* caster);

    // ---- Recorded entry calls ----
    // Other subsystems' tests read which calls arrived; a fixed ring, so
    // recording never allocates in a frame.
    enum class Op : uint8_t {
        MarkTextureDirty,
        QueueRenderable,
        Attach,
        DetachAll,
        Create,
        Destroy,
        Fade,
        Disable,
        QueueShadow
    };
    struct RecordedCall {
        Op op;
        ClientShadowHandle_t handle;    // 0xFFFF where the operation takes none
        IClientRenderable* renderable;  // null where the operation takes none
        int32_t value;                  // receiver kind, force or disabled as 0/1, flags, fade
        uint32_t caster;                // the caster's entity handle for Create
    };
    static constexpr int32_t kRecordedCalls = 256;
    int32_t RecordedCallCount() const;
    const RecordedCall& RecordedCallAt(int32_t i) const;
    int32_t TotalCalls(Op op) const { return m_Totals[static_cast<int32_t>(op)]; }
    void ClearRecordedCalls();

    // Console commands reach the manager through these.
    void ReprojectAllShadows();

    // Told by the entity base whenever a move parent is linked or unlinked:
    // a shadow's root may have changed, so the next texture mark of every
    // shadow finds its root again.
    void NoteShadowTreeChanged() { ++m_ShadowTreeGeneration; }

    static constexpr int32_t kCastDirectionSlots = 128;

private:
    // ---- Records (clientshadowmgr.cpp) ----
    ShadowHandle CreateRecord(uint32_t caster, uint16_t flags);
    void DestroyRecord(ShadowHandle handle);
    // Whether making or destroying the record can give another shadow a new
    // root: only a caster with shadow children (or one that is gone) can.
    static bool MayBeShadowRoot(const ShadowRecord& record);
    void UpdateOrdinaryShadow(ShadowHandle handle, bool force);
    void ReprojectShadow(ShadowHandle handle, bool force);
    void ReprojectDirtyShadows();
    void TakeDepthTexture(ShadowRecord& record);
    void ReturnDepthTexture(ShadowRecord& record);
    void LogCall(Op op, ClientShadowHandle_t handle, IClientRenderable* renderable, int32_t value,
                 uint32_t caster = 0);

    // ---- Atlas and shadow textures (shadowatlas.cpp) ----
    friend class CVisibleShadowList;
    // Gives the record an atlas texture sized from its caster's bounds.
    void AllocateShadowTexture(ShadowHandle handle);
    void FreeShadowTexture(ShadowHandle handle);
    // Switches render-to-texture shadows on or off (nothing when already so).
    void EnableRenderToTextureShadows(bool enable);
    bool DrawShadowTexture(ShadowHandle handle, float area);
    void SetShadowToBlob(ShadowHandle handle);
    bool DrawShadowHierarchy(IClientRenderable* renderable, const ShadowRecord& record, bool isChild);
    void RegisterRestoreCallback();
    void UnregisterRestoreCallback();
    static void RestoreRenderTargets();

    // ---- Flashlights (flashlightshadow.cpp) ----
    void ProjectFlashlight(ShadowHandle handle);

    // ---- Projection (shadowprojection.cpp) ----
    bool IsReceiverCulled(ShadowHandle handle, const ShadowRecord& record, IClientRenderable* receiver);

    Vector m_CastDirection;  // unit length
    uint8_t m_ShadowTint[3] = {0, 0, 0};
    CMaterialRef m_BlobMaterial;               // "decals/simpleshadow"
    CMaterialRef m_RenderShadowMaterial;       // "decals/rendershadow", while render to texture is on
    CMaterialRef m_RenderModelShadowMaterial;  // "decals/rendermodelshadow"
    CUtlLinkedList<ShadowRecord, uint16_t> m_Shadows;
    CShadowAtlasAllocator m_Atlas;
    bool m_RenderToTextureEnabled = false;
    bool m_AtlasNeedsClearing = false;
    bool m_Updating = false;          // re-projecting: queue requests are ignored
    float m_CastDistance = 50.0f;     // units
    float m_BlobCutoffArea = 0.005f;  // kept for its command only
    CShadowHandleSet m_DirtySet;      // queued for re-projection, taken in ascending order
    bool m_DepthPoolEnabled = false;  // never set by this client
    CUtlVector<CTextureRef> m_DepthPool;

    CVisibleShadowList m_VisibleShadows;
    // Counts changes that can give a shadow another root: records of
    // casters with shadow children made or destroyed, render-to-texture
    // switched, move parents linked or unlinked. A record's texture mark
    // remembers it (never 0, which no record holds before its first mark).
    uint32_t m_ShadowTreeGeneration = 1;
    bool m_ShadowsDisabled = false;  // the map's shadow control
    Vector m_CastDirectionRing[kCastDirectionSlots];
    int32_t m_CastDirectionNext = 0;

    RecordedCall m_Calls[kRecordedCalls] = {};
    int32_t m_Next = 0;
    int32_t m_Count = 0;
    int32_t m_Totals[9] = {};
};

CClientShadowMgr* ClientShadowMgr();
// The module-wide pointer the rest of the client reaches the manager by.
extern IClientShadowMgr* g_pClientShadowMgr;

// The manager's settings; registered once, here.
class ConVar;
extern ConVar r_shadows;
extern ConVar r_shadowrendertotexture;
extern ConVar r_shadowmaxrendered;
extern ConVar r_shadows_gamecontrol;
extern ConVar r_flashlightdrawfrustum;
extern ConVar r_flashlightmodels;
class ConCommand;
extern ConCommand r_shadowdir;
extern ConCommand r_shadowangles;
extern ConCommand r_shadowcolor;
extern ConCommand r_shadowdist;
extern ConCommand r_shadowblobbycutoff;
