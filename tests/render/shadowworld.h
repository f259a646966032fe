// The smallest world shadow pictures and flashlights need: the host engine
// with a 4 x 4 grid of 100-unit leaves, the leaf system, the shadow manager
// initialised with render-to-texture shadows on, and casters that are
// entities of the client entity list with the placement, bounds and shadow
// links a test gives them.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "entities/c_baseentity.h"
#include "host/fakeengine.h"
#include "math/matrix.h"
#include "render/clientleafsystem.h"
#include "render/clientshadowmgr.h"
#include "render/viewsetup.h"

namespace qmtest {

class AtlasCaster : public C_BaseEntity {
public:
    NetClassEntry* GetNetClassEntry() override { return nullptr; }
    const Vector& GetRenderPosition() override {
        return ownPose ? C_BaseEntity::GetRenderPosition() : origin;
    }
    const QAngle& GetRenderRotation() override {
        return ownPose ? C_BaseEntity::GetRenderRotation() : angles;
    }
    ClientShadowHandle_t GetShadowSlot() const override { return slot; }
    void GetDrawBounds(Vector& mn, Vector& mx) override {
        mn = mins;
        mx = maxs;
    }
    void GetDrawBoundsInWorld(Vector& mn, Vector& mx) override {
        mn = origin + mins;
        mx = origin + maxs;
    }
    void GetShadowDrawBounds(Vector& mn, Vector& mx, ShadowType_t) override { GetDrawBounds(mn, mx); }
    bool AcceptsProjectedTextures(uint32_t) override { return true; }
    bool GetShadowLength(float*, ShadowType_t) const override { return false; }
    bool GetShadowHeading(Vector*, ShadowType_t) const override { return false; }
    IClientRenderable* GetShadowOwnerPart() override {
        return followsMoveParent ? C_BaseEntity::GetShadowOwnerPart() : shadowParent;
    }
    IClientRenderable* GetFirstShadowChildPart() override {
        return followsMoveParent ? C_BaseEntity::GetFirstShadowChildPart() : firstShadowChild;
    }
    IClientRenderable* GetNextShadowPeerPart() override {
        return followsMoveParent ? C_BaseEntity::GetNextShadowPeerPart() : nextShadowPeer;
    }
    int32_t GetBodyIndex() override { return body; }
    int32_t GetSkinIndex() override { return skin; }
    const Matrix3x4& GetDrawTransform() override {
        QAngle_ToMatrix3x4WithOrigin(angles, origin, m_transform);
        return m_transform;
    }

    // The pose answered, unless `ownPose` is set: then the entity's own
    // world place and angles are.
    Vector origin;
    QAngle angles;
    bool ownPose = false;
    Vector mins{-8.0f, -8.0f, 0.0f};
    Vector maxs{8.0f, 8.0f, 32.0f};
    ClientShadowHandle_t slot = CLIENTSHADOW_INVALID_HANDLE;
    // The shadow links answered, unless `followsMoveParent` is set: then
    // the entity's own move parent, children and peers are.
    IClientRenderable* shadowParent = nullptr;
    IClientRenderable* firstShadowChild = nullptr;
    IClientRenderable* nextShadowPeer = nullptr;
    bool followsMoveParent = false;
    int32_t body = 0;
    int32_t skin = 0;

private:
    Matrix3x4 m_transform{};
};

class ShadowWorldTest : public ::testing::Test {
protected:
    static constexpr int32_t kGrid = 4;
    static constexpr float kLeafSize = 100.0f;

    void SetUp() override;
    void TearDown() override;

    // A caster entity in the entity list at origin with that model; with
    // flags it also gets a shadow (CreateCasterShadow), projected at once.
    AtlasCaster& MakeCaster(const Vector& origin, const model_t* model, int32_t shadowFlags = 0);
    // Files the caster in the leaf system as an opaque entity (at the next
    // leaf-system pre-render).
    void Register(AtlasCaster& caster);
    // Every leaf of the grid, as a view that sees everything hands them over.
    std::vector<uint16_t> AllLeaves() const;
    // One view's shadow pass over the given leaves (all when empty).
    void ComputeTextures(const std::vector<uint16_t>& leaves = {});
    host::FakeProjectedShadow& EngineShadow(ShadowHandle handle);

    std::unique_ptr<host::FakeEngine> engine;
    CClientLeafSystem* leaves = ClientLeafSystem();
    CClientShadowMgr* shadows = ClientShadowMgr();
    const model_t* studio = nullptr;
    const model_t* brush = nullptr;
    const model_t* sprite = nullptr;
    std::vector<std::unique_ptr<AtlasCaster>> casters;
    ViewSetup view;
    IMaterialSystem* m_savedMaterials = nullptr;
};

}  // namespace qmtest
