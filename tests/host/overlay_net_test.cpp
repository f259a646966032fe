// Entities with animation layers as the engine's network layer drives them:
// the layer vector arrives through "overlay_vars", is resized and reserved
// by the receive code, and the layers that arrive blend over the pose, fire
// their events and widen the render bounds.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "animation/c_baseanimatingoverlay.h"
#include "animation/studio_pose.h"
#include "frame/cliententitylist.h"
#include "frame/datachangedqueue.h"
#include "frame/datadesc.h"
#include "frame/netclasses.h"
#include "host/fakeengine.h"
#include "host/netlayer.h"
#include "tests/entities/enginebinding.h"
#include "tests/host/studiobuilder.h"

using host::ServerLayer;
using host::ServerProp;

namespace {

using namespace studiotest;

// The overlay class with its events recorded, networked over the same table.
class C_RecordingOverlay : public C_BaseAnimatingOverlay {
public:
    static IClientNetworkable* Create(int32_t index, int32_t serial) {
        auto* e = new C_RecordingOverlay;
        if (e->InitNetworked(index, serial)) return e;
        delete e;
        return nullptr;
    }
    NetClassEntry* GetNetClassEntry() override;
    void HandleAnimEvent(const Vector&, const QAngle&, int32_t, const char* options) override {
        fired.push_back(options);
    }
    std::vector<std::string> fired;
};

NetClassEntry g_RecordingOverlayClass("CRecordingOverlay", &C_RecordingOverlay::Create, nullptr,
                                      &DT_BaseAnimatingOverlay::g_RecvTable);
NetClassEntry* C_RecordingOverlay::GetNetClassEntry() { return &g_RecordingOverlayClass; }

ServerLayer Layer(int32_t sequence, float cycle, float weight, int32_t order) {
    ServerLayer l;
    l.sequence = sequence;
    l.cycle = cycle;
    l.prevCycle = 0.0f;
    l.weight = weight;
    l.order = order;
    return l;
}

class OverlayNetTest : public ::testing::Test {
protected:
    void SetUp() override {
        Studio_ForgetModelChecks();
        ClientEntityList().ReleaseAllEntities();
        qmtest::BindEngineInterfaces(engine);
        engine.globals.curtime = 2.0f;
        engine.globals.frametime = 0.015f;
        BuiltModel built = LayeredEventsModel().Build();
        model =
            engine.modelInfo.Studio().Register("layers.mdl", std::move(built.bytes), std::move(built.blocks));
    }
    void TearDown() override {
        DataChangedQueue_Deliver();
        ClientEntityList().ReleaseAllEntities();
        qmtest::UnbindEngineInterfaces();
        Studio_ForgetModelChecks();
    }

    host::ServerPropList Props(const std::vector<ServerLayer>& layers, int32_t length = -1) const {
        return {ServerProp::Table("baseclass",
                                  {ServerProp::Table("baseclass", {ServerProp::Int("m_nModelIndex", model)}),
                                   ServerProp::Int("m_nSequence", kLayeredIdle)}),
                host::OverlayLayersProp(layers, length)};
    }

    // The child bone's place after the layers blend over the rest pose.
    static Vector Blend(C_BaseAnimatingOverlay& e) {
        CStudioHeader* hdr = e.GetStudioHeader();
        Vector pos[2];
        Quaternion q[2];
        Studio_DefaultPose(hdr, pos, q);
        const float poses[C_BaseAnimating::kPoseParameters] = {};
        e.BlendLayers(hdr, pos, q, poses, 2.0f, BONE_USED_BY_ANYTHING);
        return pos[1];
    }

    host::FakeEngine engine;
    int32_t model = 0;
    host::ClientNetworkLayer net{ClientClassList_Head(), &ClientEntityList()};
};

TEST_F(OverlayNetTest, TheClassDecodesItsLayerVector) {
    auto* e = static_cast<C_BaseAnimatingOverlay*>(
        net.CreateEntity("CBaseAnimatingOverlay", 40, 1,
                         Props({Layer(kLayeredRaise, 0.25f, 0.75f, 4), Layer(kLayeredSide, 0.5f, 1.0f, 2)})));
    ASSERT_NE(e, nullptr);
    EXPECT_STREQ(e->GetClassTypeName(), "C_BaseAnimatingOverlay");
    EXPECT_STREQ(e->GetTypeLabel(), "C_BaseAnimatingOverlay");
    EXPECT_EQ(net.LastStats().unmatched, 0);
    EXPECT_EQ(net.LastStats().mismatched, 0);
    EXPECT_EQ(e->GetModelSlot(), model);
    ASSERT_EQ(e->GetLayerCount(), 2);
    const C_AnimationLayer& first = *e->GetLayer(0);
    EXPECT_EQ(first.m_nSequence, kLayeredRaise);
    EXPECT_EQ(first.m_flCycle, 0.25f);
    EXPECT_EQ(first.m_flWeight, 0.75f);
    EXPECT_EQ(first.m_nOrder, 4);
    EXPECT_EQ(e->GetLayer(1)->m_nOrder, 2);
    EXPECT_STREQ(e->LayerInterpolator(1)->GetLabel(), "C_BaseAnimatingOverlay::m_iv_AnimOverlay01");

    // Its prediction description adds nothing and chains to the animated
    // entity's.
    datadesc_t* desc = e->GetPredictionFieldList();
    EXPECT_STREQ(desc->m_pClassName, "C_BaseAnimatingOverlay");
    EXPECT_EQ(desc->m_nFields, 0);
    EXPECT_EQ(desc->m_pBaseMap, e->C_BaseAnimating::GetPredictionFieldList());

    // Lengths past the bound or below zero are held to 0..15.
    std::vector<ServerLayer> many(20, Layer(kLayeredSide, 0.1f, 1.0f, 15));
    net.UpdateEntity(40, Props(many, 1000));
    EXPECT_EQ(e->GetLayerCount(), C_BaseAnimatingOverlay::kMaxOverlays);
    EXPECT_EQ(e->GetLayer(14)->m_nSequence, kLayeredSide);
    net.UpdateEntity(40, Props({}, -3));
    EXPECT_EQ(e->GetLayerCount(), 0);
    EXPECT_EQ(e->m_iv_AnimOverlay.Count(), 0);
}

TEST_F(OverlayNetTest, ThreeLayersThenOneBlendFireAndBound) {
    // Raise at full weight, side over it at half, and a layer whose
    // sequence the model lacks.
    auto* e = static_cast<C_RecordingOverlay*>(
        net.CreateEntity("CRecordingOverlay", 41, 1,
                         Props({Layer(kLayeredRaise, 0.55f, 1.0f, 0), Layer(kLayeredSide, 0.3f, 0.5f, 1),
                                Layer(9, 0.5f, 1.0f, 2)})));
    ASSERT_NE(e, nullptr);
    DataChangedQueue_Deliver();
    ASSERT_EQ(e->GetLayerCount(), 3);
    CStudioHeader* hdr = e->GetStudioHeader();
    ASSERT_NE(hdr, nullptr);

    // Raise lifts the child from 10 to 30; side pulls half way to (8, 0, 10).
    Vector child = Blend(*e);
    EXPECT_NEAR(child.x, 4.0f, 1e-3f);
    EXPECT_NEAR(child.z, 20.0f, 1e-3f);

    e->RunAnimationEvents(hdr);
    EXPECT_EQ(e->fired, (std::vector<std::string>{"raise 0.2", "side 0.1"}));

    Vector mins, maxs;
    e->GetRenderBounds(mins, maxs);
    EXPECT_EQ(mins, Vector(-40, -8, 0));
    EXPECT_EQ(maxs, Vector(8, 8, 30));

    // The server drops to one layer that moved on.
    e->fired.clear();
    ASSERT_TRUE(net.UpdateEntity(41, Props({Layer(kLayeredRaise, 0.95f, 1.0f, 0)})));
    DataChangedQueue_Deliver();
    ASSERT_EQ(e->GetLayerCount(), 1);
    EXPECT_EQ(e->m_iv_AnimOverlay.Count(), 1);
    child = Blend(*e);
    EXPECT_NEAR(child.x, 0.0f, 1e-3f);
    EXPECT_NEAR(child.z, 30.0f, 1e-3f);

    e->RunAnimationEvents(hdr);
    EXPECT_EQ(e->fired, (std::vector<std::string>{"raise 0.6", "raise 0.9"}));

    e->GetRenderBounds(mins, maxs);
    EXPECT_EQ(mins, Vector(-8, -8, 0));
    EXPECT_EQ(maxs, Vector(8, 8, 30));
    // The model cache lock of each pass was given back.
    EXPECT_EQ(engine.modelCache.Depth(), 0);
    EXPECT_EQ(engine.modelCache.Unbalanced(), 0);
}

}  // namespace
