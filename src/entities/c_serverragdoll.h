// Ragdolls the server simulates: the client receives only the pose of each
// element and turns it into bone matrices, optionally with an overlay
// sequence blended over it. The attached kind hangs from a bone of its move
// parent and slides back to its own pose over kRagdollBlendSeconds when the
// parent is lost.
#pragma once
#include <cstdint>

#include "animation/c_baseanimating.h"
#include "entities/ehandle.h"
#include "entities/interpolatedvar.h"
#include "math/vector.h"

DECLARE_NET_RECV_TABLE(DT_Ragdoll)
DECLARE_NET_RECV_TABLE(DT_Ragdoll_Attached)

// Elements a networked ragdoll carries.
constexpr int32_t kServerRagdollElements = 24;

class C_ServerRagdoll : public C_BaseAnimating {
public:
    C_ServerRagdoll();
    ~C_ServerRagdoll() override;

    static IClientNetworkable* CreateNetworked(int32_t entityIndex, int32_t serial);
    NetClassEntry* GetNetClassEntry() override;

    const char* GetClassTypeName() const override { return "C_ServerRagdoll"; }  // 13
    const char* GetTypeLabel() const override { return "C_ServerRagdoll"; }      // 16
    // The element bones, once, from the model's collision text.
    void OnModelChanged() override { InitModel(); }  // 85
    void InitModel();
    void PostDataUpdate(int32_t updateType) override;  // networkable 7
    // The overlay's weight follows its target at 5 per second.
    void UpdateLightEffects() override;  // 55
    void BlendLayers(CStudioHeader* hdr, Vector* pos, Quaternion* q, const float* poseParameters,
                     float currentTime, int32_t boneMask) override;  // 149
    void BuildTransformations(CStudioHeader* hdr, Vector* pos, Quaternion* q,
                              const Matrix3x4& parentTransform, int32_t boneMask,
                              uint8_t* computedBones) override;  // 139
    void PrepareFlexWeights() override;                          // renderable 16
    void GetDrawBounds(Vector& mins, Vector& maxs) override;     // renderable 19
    int32_t DrawStudioModel(int32_t flags) override;             // 143
    void CleanUpOnRemoval() override;                            // 100

    int32_t ElementCount() const { return m_elementCount; }
    int32_t ElementBone(int32_t element) const { return m_elementBones[element]; }
    float CurrentBlendWeight() const { return m_flBlendWeightCurrent; }

    // ---- Fields, in this order ----
    Vector m_ragPos[kServerRagdollElements];     // world
    QAngle m_ragAngles[kServerRagdollElements];  // world
    CInterpolatedVarArray<Vector, kServerRagdollElements> m_iv_ragPos{"C_ServerRagdoll::m_iv_ragPos"};
    CInterpolatedVarArray<QAngle, kServerRagdollElements> m_iv_ragAngles{"C_ServerRagdoll::m_iv_ragAngles"};

protected:
    int32_t m_elementCount = 0;  // 0 until the model is bound
    int32_t m_elementBones[kServerRagdollElements] = {};

public:
    EHandle m_hUnragdoll;          // takes over the pose when this ragdoll goes
    float m_flBlendWeight = 0.0f;  // target weight of the overlay, 0..1
    float m_flBlendWeightCurrent = 0.0f;
    int32_t m_nOverlaySequence = -1;  // -1 none
};

class C_ServerRagdollAttached : public C_ServerRagdoll {
public:
    static IClientNetworkable* CreateNetworked(int32_t entityIndex, int32_t serial);
    NetClassEntry* GetNetClassEntry() override;

    const char* GetClassTypeName() const override { return "C_ServerRagdollAttached"; }  // 13
    const char* GetTypeLabel() const override { return "C_ServerRagdollAttached"; }      // 16
    void OnDataChanged(int32_t updateType) override;                                     // networkable 5
    bool SetupBones(Matrix3x4* boneToWorld, int32_t maxBones, int32_t boneMask, float currentTime) override;
    void BuildTransformations(CStudioHeader* hdr, Vector* pos, Quaternion* q,
                              const Matrix3x4& parentTransform, int32_t boneMask,
                              uint8_t* computedBones) override;  // 139

    // ---- Fields, in this order ----
    Vector m_attachmentPointBoneSpace;     // in the parent bone's frame
    Vector m_vecOffset;                    // last correction applied to the pose
    Vector m_attachmentPointRagdollSpace;  // in the attached element's frame
    int32_t m_ragdollAttachedObjectIndex = 0;
    int32_t m_boneIndexAttached = 0;  // parent's bone
    float m_flDetachTime = 0.0f;      // client seconds the parent was lost
    bool m_bHasParent = false;

private:
    // The element that hangs from the parent and the parent's bone, both
    // checked against what exists: received values are not trusted.
    bool AttachmentIndexesValid(C_BaseAnimating* parent);
};

// Zero flex weights and the eyes looking straight ahead, for the next draw
// of a ragdoll's model.
void Ragdoll_SetNeutralFace(C_BaseAnimating* entity);
