// A renderable the engine (or a test acting for it) owns: a box at a place,
// with a model, a blend and a transparency that the owner sets. Its world
// bounds are its local bounds moved to its origin (angles are not applied).
// It records how often the client refreshed its blend.
#pragma once
#include <cstdint>

#include "entities/iclientrenderable.h"
#include "math/matrix.h"
#include "math/vector.h"

namespace host {

// The owner's setters only store values, and the overrides hand them back or give a fixed neutral
// answer, so drawing, bones, shadows and attachments do nothing here. No setter notifies anyone:
// code that kept earlier bounds or an earlier blend sees a change only when it asks again.
class HostRenderable : public IClientRenderable {
public:
    HostRenderable() = default;
    // Owned through unique_ptr by tests that derive from it.
    virtual ~HostRenderable() = default;
    HostRenderable(const Vector& origin, const Vector& mins, const Vector& maxs,
                   const model_t* model = nullptr)
        : m_origin(origin), m_mins(mins), m_maxs(maxs), m_model(model) {}

    // What the owner sets.
    void SetOrigin(const Vector& origin) { m_origin = origin; }
    // Reported by GetRenderRotation only; neither the bounds nor m_transform take the angles into
    // account.
    void SetAngles(const QAngle& angles) { m_angles = angles; }
    // Stored as given: nothing orders the corners, so each component of mins has to be no greater
    // than that of maxs for the box to make sense.
    void SetLocalBounds(const Vector& mins, const Vector& maxs) {
        m_mins = mins;
        m_maxs = maxs;
    }
    // Keeps the pointer without owning the model, so the model has to outlive its use here; null
    // means no model.
    void SetModel(const model_t* model) { m_model = model; }
    void SetTransparent(bool transparent) { m_transparent = transparent; }
    void SetBlend(uint8_t blend) { m_blend = blend; }
    // Accepts projected textures of any flags, or of none.
    void SetAcceptsShadows(bool accepts) { m_acceptsShadows = accepts; }
    // The owner is borrowed as well and is never deleted here.
    void SetOwner(IClientUnknown* owner) { m_owner = owner; }

    const Vector& Origin() const { return m_origin; }
    // Reads the value last written through LeafHandleRef; until then it is
    // INVALID_CLIENT_RENDER_HANDLE.
    ClientRenderHandle_t Handle() const { return m_handle; }
    int32_t BlendUpdates() const { return m_blendUpdates; }
    void ClearBlendUpdates() { m_blendUpdates = 0; }

    IClientUnknown* GetOwnerUnknown() override { return m_owner; }
    // Returns a reference to the live member, so a caller that keeps it sees later SetOrigin
    // calls; copy the value to remember an old position.
    const Vector& GetRenderPosition() override { return m_origin; }
    const QAngle& GetRenderRotation() override { return m_angles; }
    bool WantsToDraw() override { return true; }
    bool IsSeeThrough() override { return m_transparent; }
    bool NeedsFrameTexture() override { return false; }
    ClientShadowHandle_t GetShadowSlot() const override { return CLIENTSHADOW_INVALID_HANDLE; }
    // A mutable reference, because the code that registers the renderable writes its handle
    // straight into m_handle.
    ClientRenderHandle_t& LeafHandleRef() override { return m_handle; }
    const model_t* GetModelObject() const override { return m_model; }
    int32_t DrawModel(int32_t) override { return 1; }
    int32_t GetBodyIndex() override { return 0; }
    // Only counts the call. The blend itself stays what SetBlend stored, so ReadFxBlend gives the
    // same value before and after.
    void UpdateFxBlend() override { ++m_blendUpdates; }
    uint8_t ReadFxBlend() override { return m_blend; }
    // Writes three floats, so rgb needs room for three; 1.0 in each leaves the colour untinted.
    void GetTintFactors(float* rgb) override { rgb[0] = rgb[1] = rgb[2] = 1.0f; }
    bool PassesLodTest() override { return true; }
    // Returns false without touching the matrix array, so a caller must not read bones from it
    // afterwards.
    bool SetupBones(Matrix3x4*, int32_t, int32_t, float) override { return false; }
    void PrepareFlexWeights() override {}
    void RunAnimationEvents() override {}
    IPVSNotify* GetVisibilityNotifier() override { return nullptr; }
    void GetDrawBounds(Vector& mins, Vector& maxs) override {
        mins = m_mins;
        maxs = m_maxs;
    }
    // Adds the origin to both corners: with origin x 100 and local x from -16 to 16, the world box
    // runs from 84 to 116.
    void GetDrawBoundsInWorld(Vector& mins, Vector& maxs) override {
        mins = m_mins + m_origin;
        maxs = m_maxs + m_origin;
    }
    // Ignores the shadow type and gives the local box, not the one moved to the origin.
    void GetShadowDrawBounds(Vector& mins, Vector& maxs, ShadowType_t) override { GetDrawBounds(mins, maxs); }
    bool AcceptsProjectedTextures(uint32_t) override { return m_acceptsShadows; }
    // False here and in GetShadowHeading means no override; the output is left unwritten.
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
    // SetOrigin and SetAngles do not update this matrix, so the placement has to be read from
    // GetRenderPosition and GetRenderRotation.
    const Matrix3x4& GetDrawTransform() override { return m_transform; }
    int32_t FindAttachment(const char*) override { return -1; }
    bool GetAttachmentMatrix(int32_t, Matrix3x4&) override { return false; }
    bool GetAttachmentPose(int32_t, Vector&, QAngle&) override { return false; }
    float* GetClipPlane() override { return nullptr; }
    int32_t GetSkinIndex() override { return 0; }

private:
    Vector m_origin;
    QAngle m_angles;
    Vector m_mins;
    Vector m_maxs;
    const model_t* m_model = nullptr;
    bool m_transparent = false;
    uint8_t m_blend = 255;
    bool m_acceptsShadows = true;
    IClientUnknown* m_owner = nullptr;
    ClientRenderHandle_t m_handle = INVALID_CLIENT_RENDER_HANDLE;
    int32_t m_blendUpdates = 0;
    Matrix3x4 m_transform{};
};

}  // namespace host
