// The part of an entity the renderer, the leaf system and the shadow manager
// talk to. `this` is the renderable part, not the entity.
#pragma once
#include <cstdint>

struct Vector;
struct QAngle;
struct Matrix3x4;
struct model_t;
class IClientUnknown;

// 16-bit handles the leaf system, the shadow manager and the model renderer
// hand out; 0xFFFF is none.
using ClientRenderHandle_t = uint16_t;
using ClientShadowHandle_t = uint16_t;
using ModelInstanceHandle_t = uint16_t;
constexpr uint16_t INVALID_CLIENT_RENDER_HANDLE = 0xFFFF;
constexpr uint16_t CLIENTSHADOW_INVALID_HANDLE = 0xFFFF;
constexpr uint16_t MODEL_INSTANCE_INVALID = 0xFFFF;

using ShadowType_t = int32_t;
// What a renderable's GetShadowKind answers (the shadow manager's
// effective types are these, and the blob and depth kinds it turns them into).
constexpr ShadowType_t kShadowTypeNone = 0;
constexpr ShadowType_t kShadowTypeRenderToTexture = 2;         // shape fixed by the bounds
constexpr ShadowType_t kShadowTypeRenderToTextureDynamic = 3;  // re-rendered as the pose moves

// The DrawModel flag that marks the translucent pass.
constexpr uint32_t kDrawTranslucent = 0x80000000u;

// Told when a renderable enters or leaves the potentially visible set.
class IPVSNotify {
public:
    virtual void OnPVSStatusChanged(bool inPVS) = 0;

protected:
    ~IPVSNotify() = default;
};

class IClientRenderable {
public:
    virtual IClientUnknown* GetOwnerUnknown() = 0;
    virtual const Vector& GetRenderPosition() = 0;
    virtual const QAngle& GetRenderRotation() = 0;
    virtual bool WantsToDraw() = 0;
    virtual bool IsSeeThrough() = 0;
    virtual bool NeedsFrameTexture() = 0;
    virtual ClientShadowHandle_t GetShadowSlot() const = 0;
    virtual ClientRenderHandle_t& LeafHandleRef() = 0;
    virtual const model_t* GetModelObject() const = 0;
    virtual int32_t DrawModel(int32_t flags) = 0;
    virtual int32_t GetBodyIndex() = 0;
    virtual void UpdateFxBlend() = 0;
    virtual uint8_t ReadFxBlend() = 0;
    virtual void GetTintFactors(float* rgb) = 0;
    virtual bool PassesLodTest() = 0;
    virtual bool SetupBones(Matrix3x4* boneToWorld, int32_t maxBones, int32_t boneMask,
                            float currentTime) = 0;
    virtual void PrepareFlexWeights() = 0;
    virtual void RunAnimationEvents() = 0;
    virtual IPVSNotify* GetVisibilityNotifier() = 0;
    virtual void GetDrawBounds(Vector& mins, Vector& maxs) = 0;
    virtual void GetDrawBoundsInWorld(Vector& mins, Vector& maxs) = 0;
    virtual void GetShadowDrawBounds(Vector& mins, Vector& maxs, ShadowType_t shadowType) = 0;
    virtual bool AcceptsProjectedTextures(uint32_t flags) = 0;
    virtual bool GetShadowLength(float* length, ShadowType_t shadowType) const = 0;
    virtual bool GetShadowHeading(Vector* heading, ShadowType_t shadowType) const = 0;
    virtual bool IsShadowStale() = 0;
    virtual void SetShadowStale(bool stale) = 0;
    virtual IClientRenderable* GetShadowOwnerPart() = 0;
    virtual IClientRenderable* GetFirstShadowChildPart() = 0;
    virtual IClientRenderable* GetNextShadowPeerPart() = 0;
    virtual ShadowType_t GetShadowKind() = 0;
    virtual void EnsureModelInstance() = 0;
    virtual ModelInstanceHandle_t GetModelInstanceSlot() = 0;
    virtual const Matrix3x4& GetDrawTransform() = 0;
    virtual int32_t FindAttachment(const char* name) = 0;
    virtual bool GetAttachmentMatrix(int32_t index, Matrix3x4& matrix) = 0;
    virtual bool GetAttachmentPose(int32_t index, Vector& origin, QAngle& angles) = 0;
    virtual float* GetClipPlane() = 0;
    virtual int32_t GetSkinIndex() = 0;

protected:
    ~IClientRenderable() = default;
};
