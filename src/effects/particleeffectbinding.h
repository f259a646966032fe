// The binding every particle effect carries: holds the effect's particles in
// one list per drawing material, keeps the effect's box (and the leaf
// system's copy of it), and draws the effect as a translucent renderable in
// nearly back-to-front order, in batches of kQuadsPerFlush quads.
#pragma once
#include <cstdint>

#include "effects/particlemgr.h"
#include "entities/iclientrenderable.h"
#include "entities/iclientunknown.h"
#include "lattice/utllinkedlist.h"
#include "math/matrix.h"
#include "math/matrix4x4.h"
#include "math/vector.h"
#include "render/meshwriter.h"

class IMaterialMesh;

// Binding flags.
enum : uint32_t {
    FLAGS_REMOVE = 0x001,                 // removed at the end of the next Simulate
    FLAGS_REMOVED = 0x002,                // unlisted; never again
    FLAGS_NEED_RECALC_BOUNDS = 0x004,     // rebuilt from all particles at the next Simulate
    FLAGS_AUTOUPDATEBBOX = 0x008,         // bounds follow the particles
    FLAGS_ALWAYSSIMULATE = 0x010,         // for particle entities: simulate while unseen
    FLAGS_DRAWN = 0x020,                  // drawn this frame
    FLAGS_DRAWN_PREVFRAME = 0x040,        // drawn last frame
    FLAGS_CAMERASPACE = 0x080,            // the effect draws view-space positions
    FLAGS_DRAW_THROUGH_LEAF_SYSTEM = 0x100,
    FLAGS_DRAW_MANUALLY = 0x200,          // drawn by the manager's manual pass
    FLAGS_APPLY_LOCAL_TRANSFORM = 0x400,  // the local transform joins the draw matrix
    FLAGS_FIRST_FRAME = 0x800,            // the next Simulate moves no particle
};
constexpr uint32_t kNewBindingFlags = 0xD9C;

// Particles drawn between two flushes of the mesh, and the room each batch
// reserves.
constexpr int32_t kQuadsPerFlush = 200;
constexpr int32_t kQuadsPerMesh = 800;
// Buckets of the occasional depth sort.
constexpr int32_t kSortBuckets = 32;

// The particles of one drawing material (group) in a circular list closed
// by a sentinel header.
struct ParticleMaterialList {
    CParticleTextureGroup* m_pGroup = nullptr;
    Particle m_Particles{};  // sentinel: only its links carry anything
    ParticleMaterialList* m_pHashedNext = nullptr;
};

// What a particle quad is drawn with.
struct ParticleDrawContext {
    CParticleSubTexture* m_pSubTexture = nullptr;  // the current particle's
    CMeshWriter* m_pMeshWriter = nullptr;
    IMaterial* m_pMaterial = nullptr;
    // The global frame time on the first draw after the frame code changed,
    // else 0, so per-frame animation advances once however often it draws.
    float m_flFrameTime = 0.0f;
};

// Handed to StepParticles: walks one material list and may remove the
// particle it just returned.
class CParticleSimulateIterator {
public:
    CParticleSimulateIterator(CParticleEffectBinding* binding, ParticleMaterialList* list, float dt);
    float GetTimeDelta() const { return m_flTimeDelta; }
    CParticleEffectBinding* GetBinding() const { return m_pBinding; }
    // Newest first; the next link is kept before the caller may remove the
    // particle, so removal during the walk is safe.
    Particle* GetFirst();
    Particle* GetNext();
    void RemoveParticle(Particle* particle);
    void RemoveAllParticles();

private:
    CParticleEffectBinding* m_pBinding;
    ParticleMaterialList* m_pMaterialList;
    float m_flTimeDelta;
    int32_t m_nReserved = 0;
    Particle* m_pNextParticle = nullptr;
};

// Handed to DrawParticles: walks one material list, sets the draw context's
// sub-texture per particle, keeps the list nearly sorted by the keys the
// effect passes and flushes the mesh every kQuadsPerFlush particles.
class CParticleRenderIterator {
public:
    CParticleRenderIterator(CParticleEffectBinding* binding, ParticleMaterialList* list,
                            ParticleDrawContext* context, CMeshWriter* writer, IMaterialMesh* mesh, bool bucketSort);
    const ParticleDrawContext* GetParticleDraw() const { return m_pDraw; }
    ParticleDrawContext* GetParticleDraw() { return m_pDraw; }
    const Matrix4x4& GetModelView() const;
    Particle* GetFirst();
    // sortKey: the current particle's view-space depth, larger nearer.
    // Inline for the particles that neither end a batch nor move back in
    // the list, which is nearly all of them once a list has settled.
    Particle* GetNext(float sortKey) {
        Particle* const sentinel = &m_pMaterialList->m_Particles;
        if (!m_pCur || m_nParticlesInCurrentBatch + 1 >= kQuadsPerFlush) return GetNextSlow(sortKey);
        if (m_bBucketSort) {
            if (m_nZCoords >= kMaxTotalParticles) return GetNextSlow(sortKey);
            if (sortKey < m_MinZ) m_MinZ = sortKey;
            if (sortKey > m_MaxZ) m_MaxZ = sortKey;
            m_zCoords[m_nZCoords++] = sortKey;
        } else {
            if (m_pCur != sentinel->m_pNext && m_flPrevZ > sortKey) return GetNextSlow(sortKey);
            m_flPrevZ = sortKey;
        }
        ++m_nParticlesInCurrentBatch;
        Particle* const next = m_pCur->m_pNext;
        if (next == sentinel) {
            m_pCur = nullptr;
            return nullptr;
        }
        m_pCur = next;
        m_pDraw->m_pSubTexture = next->m_pSubTexture;
        return next;
    }
    // True when the next GetNext draws the mesh and starts it again: an
    // effect writing through its own run of the writer hands its vertices
    // over first.
    bool NextDrawsMesh() const { return m_nParticlesInCurrentBatch + 1 >= kQuadsPerFlush; }

    // After the effect drew: the bucket sort over the recorded keys.
    void FinishBucketSort();
    int32_t KeyCount() const { return m_nZCoords; }

private:
    // Every case, the batch's end and the bubble step included.
    Particle* GetNextSlow(float sortKey);

    CParticleEffectBinding* m_pBinding;
    ParticleMaterialList* m_pMaterialList;
    ParticleDrawContext* m_pDraw;
    CMeshWriter* m_pMeshWriter;
    IMaterialMesh* m_pMesh;
    bool m_bBucketSort;
    float m_MinZ = 1e24f;
    float m_MaxZ = -1e24f;
    float m_zCoords[kMaxTotalParticles];
    int32_t m_nZCoords = 0;
    Particle* m_pCur = nullptr;
    bool m_bGotFirst = false;
    float m_flPrevZ = 0.0f;
    int32_t m_nParticlesInCurrentBatch = 0;
};

// A depth key from a view-space z: truncated toward zero, NaN as 0. Kept as
// a float so no conversion of outside positions can overflow.
float ParticleSortKey(float z);
// The bucket 0..31 for a key, given the smallest and largest key of the
// draw; NaN and out-of-range keys land in the end buckets.
int32_t ParticleSortBucket(float key, float minKey, float maxKey);
// The 32-bucket sort of a list by the keys recorded in walk order: smallest
// keys first, particles past the count left behind them.
void BucketSortParticles(Particle* sentinel, const float* keys, int32_t count, float minKey, float maxKey);

class CParticleEffectBinding : public IClientUnknown, public IClientRenderable {
public:
    CParticleEffectBinding();
    ~CParticleEffectBinding() override;
    CParticleEffectBinding(const CParticleEffectBinding&) = delete;
    CParticleEffectBinding& operator=(const CParticleEffectBinding&) = delete;

    // ---- Particles (the manager's budget) ----
    // Null when size exceeds the block or the budget refuses.
    Particle* AddParticle(int32_t size, CParticleSubTexture* material);
    void RemoveParticle(Particle* particle);
    uint16_t GetLiveParticleCount() const { return m_nActiveParticles; }
    // Up to max particles, list by list, each list newest first.
    int32_t GetParticles(int32_t max, Particle** out) const;

    // ---- Bounds ----
    void SetFixedBounds(const Vector& mins, const Vector& maxs, bool disableAutomatic);
    // With no particles the box becomes the point; else grows, answering
    // whether a side moved.
    bool GrowBoundsToPoint(const Vector& point);
    void SetBBoxPadding(float padding);
    const Vector& BoundsMin() const { return m_Min; }
    const Vector& BoundsMax() const { return m_Max; }
    const Vector& LeafBoxMin() const { return m_LastMin; }
    const Vector& LeafBoxMax() const { return m_LastMax; }

    void SetLocalTransform(const Matrix3x4& transform);
    const Matrix4x4& GetLocalTransform() const { return m_LocalSpaceTransform; }
    bool LocalIsIdentity() const { return m_bLocalSpaceTransformIdentity; }

    void SetDrawnByLeafSystem(bool on) { SetFlag(FLAGS_DRAW_THROUGH_LEAF_SYSTEM, on); }
    // True also takes the effect out of the leaf system for good: only the
    // manager's manual pass draws it.
    void SetDrawnManually(bool on);

    uint32_t Flags() const { return m_Flags; }
    bool HasFlag(uint32_t flag) const { return (m_Flags & flag) != 0; }
    void SetFlag(uint32_t flag, bool on) {
        if (on)
            m_Flags |= flag;
        else
            m_Flags &= ~flag;
    }
    void SetRemoveFlag() { m_Flags |= FLAGS_REMOVE; }
    void SetAutoUpdateBBox(bool on) { SetFlag(FLAGS_AUTOUPDATEBBOX, on); }

    IParticleEffect* GetEffect() const { return m_pSim; }
    CParticleMgr* GetMgr() const { return m_pParticleMgr; }
    uint16_t ListHandle() const { return m_ListIndex; }
    uint16_t LastDrawnFrameCode() const { return m_LastDrawnFrameCode; }
    int32_t MaterialListCount() const { return m_Materials.Count(); }
    uint16_t BoundsCounter() const { return m_UpdateBBoxCounter; }

    // ---- What the manager runs ----
    // One simulation step (the effect's StepParticles per list, bounds
    // upkeep).
    void SimulateParticles(float dt);
    // Bounds from every particle; false, with the box collapsed to the sort
    // origin, when there are none.
    bool RecalculateBoundingBox();
    // Tells the leaf system when the box left its slack box or the slack box
    // grew too loose.
    void DetectChanges();
    // The group's list, made on its first particle; null when the binding
    // holds kMaxMaterialLists already.
    ParticleMaterialList* GetMaterialList(CParticleTextureGroup* group);

    // Lists are kept until the binding goes, each is a draw of its own
    // every frame, and a model's events can name a new material for every
    // particle: past this many a particle of a new group is refused (one
    // warning a level), far below the list's 16-bit indexes.
    static constexpr int32_t kMaxMaterialLists = 1024;

    // ---- IClientUnknown ----
    void SetOwnHandle(const EHandle&) override {}
    const EHandle& GetOwnHandle() const override;
    ICollideable* GetCollisionPart() override { return nullptr; }
    IClientNetworkable* GetNetworkPart() override { return nullptr; }
    IClientRenderable* GetRenderPart() override { return this; }
    IClientEntity* GetClientEntity() override { return nullptr; }
    C_BaseEntity* GetEntityBase() override { return nullptr; }
    IClientThinkable* GetThinkPart() override { return nullptr; }

    // ---- IClientRenderable ----
    IClientUnknown* GetOwnerUnknown() override { return this; }
    const Vector& GetRenderPosition() override;
    const QAngle& GetRenderRotation() override;
    bool WantsToDraw() override { return HasFlag(FLAGS_DRAW_THROUGH_LEAF_SYSTEM); }
    bool IsSeeThrough() override { return true; }
    bool NeedsFrameTexture() override { return false; }
    ClientShadowHandle_t GetShadowSlot() const override { return CLIENTSHADOW_INVALID_HANDLE; }
    ClientRenderHandle_t& LeafHandleRef() override { return m_hRender; }
    const model_t* GetModelObject() const override { return nullptr; }
    int32_t DrawModel(int32_t flags) override;
    int32_t GetBodyIndex() override { return 0; }
    void UpdateFxBlend() override {}
    uint8_t ReadFxBlend() override { return 255; }
    void GetTintFactors(float* rgb) override;
    bool PassesLodTest() override { return true; }
    bool SetupBones(Matrix3x4*, int32_t, int32_t, float) override { return true; }
    void PrepareFlexWeights() override {}
    void RunAnimationEvents() override {}
    IPVSNotify* GetVisibilityNotifier() override { return nullptr; }
    void GetDrawBounds(Vector& mins, Vector& maxs) override;
    void GetDrawBoundsInWorld(Vector& mins, Vector& maxs) override;
    void GetShadowDrawBounds(Vector& mins, Vector& maxs, ShadowType_t) override { GetDrawBounds(mins, maxs); }
    bool AcceptsProjectedTextures(uint32_t) override { return false; }
    bool GetShadowLength(float*, ShadowType_t) const override { return false; }
    bool GetShadowHeading(Vector*, ShadowType_t) const override { return false; }
    bool IsShadowStale() override { return false; }
    void SetShadowStale(bool) override {}
    IClientRenderable* GetShadowOwnerPart() override { return nullptr; }
    IClientRenderable* GetFirstShadowChildPart() override { return nullptr; }
    IClientRenderable* GetNextShadowPeerPart() override { return nullptr; }
    ShadowType_t GetShadowKind() override { return 0; }
    void EnsureModelInstance() override {}
    ModelInstanceHandle_t GetModelInstanceSlot() override { return MODEL_INSTANCE_INVALID; }
    const Matrix3x4& GetDrawTransform() override;
    int32_t FindAttachment(const char*) override { return -1; }
    bool GetAttachmentMatrix(int32_t, Matrix3x4&) override { return false; }
    bool GetAttachmentPose(int32_t, Vector&, QAngle&) override { return false; }
    float* GetClipPlane() override { return nullptr; }
    int32_t GetSkinIndex() override { return 0; }

private:
    friend class CParticleMgr;
    friend class CParticleSimulateIterator;
    friend class CParticleRenderIterator;

    static constexpr int32_t kMaterialHashBuckets = 8;
    static int32_t HashOf(const CParticleTextureGroup* group) {
        return static_cast<int32_t>((reinterpret_cast<uintptr_t>(group) >> 6) & 7u);
    }

    void UnlinkParticle(Particle* particle);
    void DrawMaterialParticles(bool bucketSort, ParticleMaterialList* list, float frameTime, bool wireframe);
    void StartDrawMaterialParticles(CMeshWriter& writer, IMaterialMesh*& mesh, ParticleMaterialList* list,
                                    bool wireframe);
    void GrowBox(Vector& mins, Vector& maxs, const ParticleMaterialList* list, bool& sawParticle) const;

    ClientRenderHandle_t m_hRender = INVALID_CLIENT_RENDER_HANDLE;
    Matrix4x4 m_LocalSpaceTransform;  // last row always (0, 0, 0, 1)
    bool m_bLocalSpaceTransformIdentity = true;
    Vector m_Min{-50.0f, -50.0f, -50.0f};  // world space
    Vector m_Max{50.0f, 50.0f, 50.0f};
    Vector m_LastMin{-50.0f, -50.0f, -50.0f};  // what the leaf system was told, with slack
    Vector m_LastMax{50.0f, 50.0f, 50.0f};
    float m_flBBoxPadding = 0.0f;  // units on every side of the render bounds
    uint16_t m_nActiveParticles = 0;
    uint16_t m_LastDrawnFrameCode = 0;
    uint16_t m_ListIndex = 0xFFFF;
    IParticleEffect* m_pSim = nullptr;         // borrowed
    CParticleMgr* m_pParticleMgr = nullptr;    // borrowed
    uint32_t m_Flags = kNewBindingFlags;
    ParticleMaterialList* m_MaterialHash[kMaterialHashBuckets] = {};
    CUtlLinkedList<ParticleMaterialList*, uint16_t> m_Materials;  // owned, creation order
    uint16_t m_UpdateBBoxCounter = 0;  // frames since the last rebuild
};
