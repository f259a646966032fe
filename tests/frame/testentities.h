// Client entities for tests, until the entity base class exists: every
// interface operation answers a neutral value, and TestEntity adds what the
// entity list, the data-changed queue and the network layer look at.
#pragma once
#include <cstdint>
#include <vector>

#include "entities/icliententity.h"
#include "frame/cliententitylist.h"
#include "frame/datachangedqueue.h"
#include "math/matrix.h"
#include "math/vector.h"

namespace qmtest {

// These classes give the client entity interfaces a body that runs without an engine.
// StubClientEntity supplies fixed answers, and TestEntity overrides those a test wants to steer or
// observe. A TestEntity enters its list through InitNetworked or InitClientOnly, logs the data
// hooks in m_Hooks and the finished changes in m_Changes, and leaves the queue and the list when
// it is destroyed. Its static counters are shared by the whole program and are not reset here, so
// a test has to clear them or compare differences.
class StubClientEntity : public IClientEntity {
public:
    // IHandleEntity
    void SetOwnHandle(const EHandle& handle) override { m_OwnHandle = handle; }
    const EHandle& GetOwnHandle() const override { return m_OwnHandle; }
    // IClientUnknown
    ICollideable* GetCollisionPart() override { return nullptr; }
    // One object implements all the parts, so each getter returns this and the conversion picks
    // the matching base.
    IClientNetworkable* GetNetworkPart() override { return this; }
    IClientRenderable* GetRenderPart() override { return this; }
    IClientEntity* GetClientEntity() override { return this; }
    // The stub has no C_BaseEntity behind it, so callers get null here unless a subclass says
    // otherwise.
    C_BaseEntity* GetEntityBase() override { return nullptr; }
    IClientThinkable* GetThinkPart() override { return this; }
    // IClientEntity
    IClientUnknown* GetOwnerUnknown() override { return this; }
    const Vector& GetWorldPosition() override { return m_Origin; }
    const QAngle& GetWorldRotation() override { return m_Angles; }
    CMouthInfo* GetMouthPart() override { return nullptr; }
    bool GetSoundSpatialInfo(SpatializationInfo_t&) override { return false; }
    // IClientRenderable
    const Vector& GetRenderPosition() override { return m_Origin; }
    const QAngle& GetRenderRotation() override { return m_Angles; }
    bool WantsToDraw() override { return false; }
    bool IsSeeThrough() override { return false; }
    bool NeedsFrameTexture() override { return false; }
    ClientShadowHandle_t GetShadowSlot() const override { return CLIENTSHADOW_INVALID_HANDLE; }
    // Handed out by reference, so a caller can store its handle straight into the entity.
    ClientRenderHandle_t& LeafHandleRef() override { return m_LeafHandle; }
    const model_t* GetModelObject() const override { return nullptr; }
    int32_t DrawModel(int32_t) override { return 0; }
    int32_t GetBodyIndex() override { return 0; }
    void UpdateFxBlend() override {}
    uint8_t ReadFxBlend() override { return 255; }
    // The caller must provide room for three floats.
    void GetTintFactors(float* rgb) override { rgb[0] = rgb[1] = rgb[2] = 1.0f; }
    bool PassesLodTest() override { return true; }
    // Reports success without touching the output array, so a caller that reads the matrices sees
    // whatever it had put there.
    bool SetupBones(Matrix3x4*, int32_t, int32_t, float) override { return true; }
    void PrepareFlexWeights() override {}
    void RunAnimationEvents() override {}
    IPVSNotify* GetVisibilityNotifier() override { return nullptr; }
    // Both corners get the same value, so the box has no extent.
    void GetDrawBounds(Vector& mins, Vector& maxs) override { mins = maxs = Vector(); }
    void GetDrawBoundsInWorld(Vector& mins, Vector& maxs) override { mins = maxs = Vector(); }
    void GetShadowDrawBounds(Vector& mins, Vector& maxs, ShadowType_t) override { mins = maxs = Vector(); }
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
    const Matrix3x4& GetDrawTransform() override { return m_Transform; }
    // No name is ever found, yet the two lookups by number below succeed for any number and answer
    // with the entity's own transform or position.
    int32_t FindAttachment(const char*) override { return -1; }
    bool GetAttachmentMatrix(int32_t, Matrix3x4& matrix) override {
        matrix = m_Transform;
        return true;
    }
    bool GetAttachmentPose(int32_t, Vector& origin, QAngle& angles) override {
        origin = m_Origin;
        angles = m_Angles;
        return true;
    }
    float* GetClipPlane() override { return nullptr; }
    int32_t GetSkinIndex() override { return 0; }
    // IClientNetworkable
    void NetworkRelease() override {}
    // TestEntity keeps this null as well, so code that goes through the class entry needs a
    // subclass that supplies one.
    NetClassEntry* GetNetClassEntry() override { return nullptr; }
    void OnTransmitStateChanged(int32_t) override {}
    void OnBeforeDataChange(int32_t) override {}
    void OnDataChanged(int32_t) override {}
    void BeforeDataUpdate(int32_t) override {}
    void PostDataUpdate(int32_t) override {}
    bool IsOutOfView() override { return false; }
    int32_t GetEntityIndex() const override { return m_Index; }
    void HandleEntityMessage(int32_t, CBitStreamReader&) override {}
    // The conversion to void* drops the type, so whoever casts it back has to use StubClientEntity
    // or count offsets from its start.
    void* GetReceiveBase() override { return this; }
    // IClientThinkable
    void RunClientThink() override {}
    ClientThinkHandle_t GetThinkSlot() override { return INVALID_THINK_HANDLE; }
    void SetThinkSlot(ClientThinkHandle_t) override {}
    void ReleaseThinkable() override {}

    // -1 means no network index. InitNetworked replaces it, and TestEntity's IsOutOfView tests for
    // it.
    int32_t m_Index = -1;

protected:
    // Written through SetOwnHandle. TestEntity's destructor takes a valid handle as the sign that
    // the entity is still in a list.
    EHandle m_OwnHandle;
    Vector m_Origin;
    QAngle m_Angles;
    Matrix3x4 m_Transform;
    ClientRenderHandle_t m_LeafHandle = INVALID_CLIENT_RENDER_HANDLE;
};

// Records the data hooks and behaves as the entity base does towards the
// entity list and the data-changed queue. Its base-entity part is itself.
class TestEntity : public StubClientEntity {
public:
    TestEntity() = default;
    ~TestEntity() override {
        // The queue was given a pointer to this object, so its entry must go before the memory
        // does. An entity that was never queued passes -1 here.
        DataChangedQueue_Remove(m_ChangeQueueSlot);
        // Removal goes through m_pList, so that list must outlive the entity and must be the one
        // it was added to.
        if (m_OwnHandle.IsValid()) m_pList->RemoveEntityByHandle(m_OwnHandle);
        ++s_Destroyed;
    }

    // The three flags let a test withhold a part, to see how a caller deals with an entity that
    // lacks it.
    C_BaseEntity* GetEntityBase() override { return m_bHasBase ? AsBase(this) : nullptr; }
    IClientRenderable* GetRenderPart() override { return m_bHasRenderable ? this : nullptr; }
    IClientNetworkable* GetNetworkPart() override { return m_bHasNetworkable ? this : nullptr; }
    IPVSNotify* GetVisibilityNotifier() override { return m_pNotify; }
    // Dormancy counts only with a network index: a client-only entity, whose index stays -1, is in
    // view even with m_bDormant set.
    bool IsOutOfView() override { return m_Index != -1 && m_bDormant; }

    void NetworkRelease() override {
        // The object deletes itself, so it must come from new and must not be touched after the
        // call. One release raises s_Released here and s_Destroyed in the destructor.
        ++s_Released;
        delete this;
    }
    void ReleaseThinkable() override {
        // Counted apart from NetworkRelease, so a test can tell which of the two paths ended the
        // entity.
        ++s_ThinkReleased;
        delete this;
    }
    void BeforeDataUpdate(int32_t updateType) override {
        // The letters keep the order of calls. When the queue answers true the log reads B, b and
        // then P after the update; when it answers false the b is absent, giving B, P.
        m_Hooks.push_back('B');
        if (DataChangedQueue_Add(this, updateType, &m_ChangeQueueSlot)) OnBeforeDataChange(updateType);
    }
    void OnBeforeDataChange(int32_t) override { m_Hooks.push_back('b'); }
    void PostDataUpdate(int32_t) override { m_Hooks.push_back('P'); }
    // Logged separately with its update type, because this hook belongs to the queue's delivery
    // and not to the update itself.
    void OnDataChanged(int32_t updateType) override { m_Changes.push_back(updateType); }

    // The network index and serial: the entity enters the list.
    bool InitNetworked(int32_t index, int32_t serial) {
        // The index is stored before the list is asked, and it stays set even when the returned
        // handle is invalid and the result is false.
        m_Index = index;
        return m_pList->AddNetworkableEntity(this, index, serial).IsValid();
    }
    // Leaves m_Index at -1, since a client-only entity has no network slot.
    void InitClientOnly() { m_pList->AddNonNetworkableEntity(this); }

    // The result is a token, not a real C_BaseEntity: it may be compared and passed around, but
    // only FromBase can make it usable again.
    static C_BaseEntity* AsBase(TestEntity* e) { return reinterpret_cast<C_BaseEntity*>(e); }
    static TestEntity* FromBase(C_BaseEntity* e) { return reinterpret_cast<TestEntity*>(e); }
    // Works only for pointers that came from AsBase, since it reads m_Caps through that token.
    static int32_t CapabilityBits(C_BaseEntity* e) { return FromBase(e)->m_Caps; }

    // The list the entity enters and leaves.
    CClientEntityList* m_pList = &ClientEntityList();
    bool m_bHasBase = true;
    bool m_bHasRenderable = true;
    bool m_bHasNetworkable = true;
    bool m_bDormant = false;
    int32_t m_Caps = 0;
    IPVSNotify* m_pNotify = nullptr;
    // Filled in by DataChangedQueue_Add through its address and given back to
    // DataChangedQueue_Remove; -1 while there is no entry.
    int32_t m_ChangeQueueSlot = -1;
    std::vector<char> m_Hooks;
    std::vector<int32_t> m_Changes;

    static inline int32_t s_Released = 0;
    static inline int32_t s_ThinkReleased = 0;
    static inline int32_t s_Destroyed = 0;
};

}  // namespace qmtest
