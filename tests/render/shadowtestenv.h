// The smallest engine the shadow manager needs: the host's shadow manager,
// static props, material system and model table, an 8 x 8 grid of 100-unit
// leaves for the leaf system, and casters that are entities of the client
// entity list with a box, a place and a model the test sets.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "entities/c_baseentity.h"
#include "host/fakeengine.h"
#include "render/clientshadowmgr.h"

namespace qmtest {

// An entity whose renderable answers come from plain fields.
class ShadowCaster : public C_BaseEntity {
public:
    const Vector& GetRenderPosition() override {
        return ownPose ? C_BaseEntity::GetRenderPosition() : origin;
    }
    const QAngle& GetRenderRotation() override {
        return ownPose ? C_BaseEntity::GetRenderRotation() : angles;
    }
    const model_t* GetModelObject() const override { return model; }
    void GetShadowDrawBounds(Vector& outMins, Vector& outMaxs, ShadowType_t type) override;
    void GetDrawBoundsInWorld(Vector& outMins, Vector& outMaxs) override;
    bool AcceptsProjectedTextures(uint32_t) override { return acceptsShadows; }
    bool GetShadowHeading(Vector* heading, ShadowType_t type) const override;
    IClientRenderable* GetShadowOwnerPart() override { return shadowParent; }
    IClientRenderable* GetFirstShadowChildPart() override { return firstShadowChild; }
    IClientRenderable* GetNextShadowPeerPart() override { return nextShadowPeer; }
    const Matrix3x4& GetDrawTransform() override;
    void EnsureModelInstance() override { ++instanceRequests; }
    ModelInstanceHandle_t GetModelInstanceSlot() override { return instance; }

    // The pose answered, unless `ownPose` is set: then the entity's own
    // place and angles are.
    Vector origin;
    QAngle angles;
    bool ownPose = false;
    Vector mins;
    Vector maxs;
    const model_t* model = nullptr;
    bool acceptsShadows = true;
    // When set, the caster answers this direction for every type.
    bool overridesHeading = false;
    Vector heading;
    // Shadow types the bounds query was asked with, in order.
    std::vector<ShadowType_t> boundsTypes;
    IClientRenderable* shadowParent = nullptr;
    IClientRenderable* firstShadowChild = nullptr;
    IClientRenderable* nextShadowPeer = nullptr;
    ModelInstanceHandle_t instance = MODEL_INSTANCE_INVALID;
    int32_t instanceRequests = 0;

private:
    Matrix3x4 m_transform{};
};

class ShadowMgrTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A networked caster in slot `slot` with box (mins, maxs) at origin.
    ShadowCaster* MakeCaster(int32_t slot, const Vector& origin, const Vector& mins, const Vector& maxs,
                             const model_t* model);
    // A shadow for the caster made the way the entity makes it, the handle
    // also stored in the entity when `own` is set.
    ShadowHandle MakeShadow(ShadowCaster* caster, int32_t flags, bool own = true);
    host::FakeProjectedShadow* Engine(ShadowHandle handle);
    // Runs a console line; the text it printed.
    std::string Run(const std::string& line);

    std::unique_ptr<host::FakeEngine> engine;
    CClientShadowMgr* mgr = ClientShadowMgr();
    const model_t* studio = nullptr;
    const model_t* brush = nullptr;
};

}  // namespace qmtest
