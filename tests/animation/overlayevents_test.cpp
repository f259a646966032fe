// Layers of an animated entity beyond their blend: the event pass over each
// layer's cycle, the render bounds the layers widen, and the storage moves
// that the receive code's reserve can cause.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "animation/c_baseanimatingoverlay.h"
#include "animation/studio.h"
#include "host/fakeengine.h"
#include "tests/entities/enginebinding.h"
#include "tests/host/studiobuilder.h"

namespace {

using namespace studiotest;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Records every event it is asked to fire and the model-cache lock depth at
// that moment.
class RecordingOverlay : public C_BaseAnimatingOverlay {
public:
    void HandleAnimEvent(const Vector&, const QAngle&, int32_t event, const char* options) override {
        fired.push_back(options);
        ids.push_back(event);
        depths.push_back(cache ? cache->Depth() : -1);
    }
    std::vector<std::string> fired;
    std::vector<int32_t> ids;
    std::vector<int> depths;
    host::FakeMDLCache* cache = nullptr;
};

C_AnimationLayer Layer(int32_t sequence, float cycle, float weight = 1.0f, int32_t order = 0) {
    C_AnimationLayer l;
    l.m_nSequence = sequence;
    l.m_flCycle = cycle;
    l.m_flWeight = weight;
    l.m_nOrder = order;
    return l;
}

class OverlayEventsTest : public ::testing::Test {
protected:
    void SetUp() override {
        Studio_ForgetModelChecks();
        qmtest::BindEngineInterfaces(engine);
        engine.globals.curtime = 3.0f;
        BuiltModel built = LayeredEventsModel().Build();
        m_model =
            engine.modelInfo.Studio().Register("layers.mdl", std::move(built.bytes), std::move(built.blocks));
        e.SetModelIndex(m_model);
        e.m_nSequence = kLayeredIdle;
        e.cache = &engine.modelCache;
        hdr = e.GetStudioHeader();
        ASSERT_NE(hdr, nullptr);
    }
    void TearDown() override {
        qmtest::UnbindEngineInterfaces();
        Studio_ForgetModelChecks();
    }

    // One frame's pass with layer i at `cycle`.
    std::vector<std::string> Pass() {
        e.fired.clear();
        e.RunAnimationEvents(hdr);
        return e.fired;
    }

    host::FakeEngine engine;
    int32_t m_model = 0;
    RecordingOverlay e;
    CStudioHeader* hdr = nullptr;
};

using Fired = std::vector<std::string>;

TEST_F(OverlayEventsTest, FiresClientEventsThatTheLayerCyclePassed) {
    e.SetLayerCount(1);
    e.m_flOverlayPrevEventCycle[0] = -0.01f;
    *e.GetLayer(0) = Layer(kLayeredRaise, 0.55f);
    // The server event at 0.5 is not the client's.
    EXPECT_EQ(Pass(), (Fired{"raise 0.2"}));
    EXPECT_EQ(e.ids, std::vector<int32_t>{5001});
    EXPECT_EQ(e.depths, std::vector<int>{1}) << "fired inside the model-cache lock";
    EXPECT_EQ(e.m_flOverlayPrevEventCycle[0], 0.55f);

    // Nothing moved: nothing fires.
    EXPECT_EQ(Pass(), Fired{});

    // Of the two named events only the one marked for the client fires;
    // an event exactly at the cycle fires now, not again next frame.
    e.GetLayer(0)->m_flCycle = 0.95f;
    EXPECT_EQ(Pass(), (Fired{"raise 0.6", "raise 0.9"}));
    EXPECT_EQ(engine.modelCache.Depth(), 0);
    EXPECT_EQ(engine.modelCache.Unbalanced(), 0);
}

TEST_F(OverlayEventsTest, AWrappedCycleFiresTheEndThenTheStart) {
    e.SetLayerCount(1);
    *e.GetLayer(0) = Layer(kLayeredSide, 0.2f);
    e.m_flOverlayPrevEventCycle[0] = 0.75f;
    EXPECT_EQ(Pass(), (Fired{"side 0.8", "side 0.1"}));
    EXPECT_EQ(e.m_flOverlayPrevEventCycle[0], 0.2f);

    // Exactly half a turn back is still a correction, not a wrap.
    e.m_flOverlayPrevEventCycle[0] = 0.7f;
    EXPECT_EQ(Pass(), Fired{});
    EXPECT_EQ(e.m_flOverlayPrevEventCycle[0], 0.7f);
}

TEST_F(OverlayEventsTest, ACycleThatMovedBackEndsThePassForTheFrame) {
    e.SetLayerCount(2);
    *e.GetLayer(0) = Layer(kLayeredSide, 0.5f);
    e.m_flOverlayPrevEventCycle[0] = 0.8f;  // back by 0.3: a correction, not a wrap
    *e.GetLayer(1) = Layer(kLayeredRaise, 0.7f);
    e.m_flOverlayPrevEventCycle[1] = 0.0f;
    EXPECT_EQ(Pass(), Fired{});
    EXPECT_EQ(e.m_flOverlayPrevEventCycle[0], 0.8f);
    EXPECT_EQ(e.m_flOverlayPrevEventCycle[1], 0.0f) << "the later layer was not looked at";
    EXPECT_EQ(engine.modelCache.Depth(), 0) << "the early end still unlocks";

    // Once the first layer is past its last event cycle the second one runs.
    e.GetLayer(0)->m_flCycle = 0.85f;
    EXPECT_EQ(Pass(), (Fired{"raise 0.2", "raise 0.6"}));
}

TEST_F(OverlayEventsTest, LayersOutsideTheModelAreSkippedAndNaNCyclesReadAsZero) {
    const struct {
        int32_t sequence;
        float cycle;
        float last;
        Fired fired;
        float lastAfter;
    } cases[] = {
        {-1, 0.9f, -0.01f, {}, -0.01f},
        {-7, 0.9f, -0.01f, {}, -0.01f},
        {kLayeredSequenceCount, 0.9f, -0.01f, {}, -0.01f},
        {kLayeredIdle, 0.9f, -0.01f, {}, -0.01f},  // no events
        {kLayeredSide, kNaN, -0.01f, {}, 0.0f},    // NaN is 0: just past the start
        {kLayeredSide, kNaN, 0.9f, {}, 0.0f},      // 0.9 to 0 wrapped, nothing after 0.9
        {kLayeredSide, kNaN, 0.05f, {}, 0.05f},    // back by 0.05: the pass ends
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.sequence << " " << c.cycle << " from " << c.last);
        e.SetLayerCount(1);
        *e.GetLayer(0) = Layer(c.sequence, c.cycle);
        e.m_flOverlayPrevEventCycle[0] = c.last;
        EXPECT_EQ(Pass(), c.fired);
        EXPECT_EQ(e.m_flOverlayPrevEventCycle[0], c.lastAfter);
    }
}

TEST_F(OverlayEventsTest, LayersBeyondTheTrackedCyclesAreNotExamined) {
    // Client code may hold more layers than event cycles are kept for.
    e.SetLayerCount(20);
    for (int32_t i = 0; i < 20; ++i) *e.GetLayer(i) = Layer(kLayeredSide, 0.0f);
    e.m_flOverlayPrevEventCycle[15] = -0.01f;
    *e.GetLayer(15) = Layer(kLayeredSide, 0.5f);
    *e.GetLayer(19) = Layer(kLayeredRaise, 0.5f);
    EXPECT_EQ(Pass(), (Fired{"side 0.1"}));
}

TEST_F(OverlayEventsTest, NoHeaderNoPassNoLock) {
    e.SetLayerCount(1);
    *e.GetLayer(0) = Layer(kLayeredRaise, 0.9f);
    e.m_flOverlayPrevEventCycle[0] = -0.01f;
    e.RunAnimationEvents(nullptr);
    EXPECT_TRUE(e.fired.empty());
    EXPECT_EQ(engine.modelCache.Begins(), 0);
}

// ---- Render bounds ----------------------------------------------------------

TEST_F(OverlayEventsTest, WeightedLayersWidenTheRenderBoundsBySequenceBox) {
    Vector mins, maxs;
    e.GetRenderBounds(mins, maxs);
    // The view box, widened by nothing the idle box adds.
    EXPECT_EQ(mins, Vector(-8, -8, 0));
    EXPECT_EQ(maxs, Vector(8, 8, 16));

    const struct {
        C_AnimationLayer layer;
        Vector mins, maxs;
    } cases[] = {
        {Layer(kLayeredRaise, 0.0f, 0.5f), Vector(-8, -8, 0), Vector(8, 8, 30)},
        {Layer(kLayeredSide, 0.0f, 0.01f), Vector(-40, -8, 0), Vector(8, 8, 16)},
        {Layer(kLayeredSide, 0.0f, 0.0f), Vector(-8, -8, 0), Vector(8, 8, 16)},  // no weight
        {Layer(kLayeredSide, 0.0f, -1.0f), Vector(-8, -8, 0), Vector(8, 8, 16)},
        {Layer(kLayeredSide, 0.0f, kNaN), Vector(-8, -8, 0), Vector(8, 8, 16)},
        {Layer(-1, 0.0f, 1.0f), Vector(-8, -8, 0), Vector(8, 8, 16)},  // outside the model
        {Layer(kLayeredSequenceCount, 0.0f, 1.0f), Vector(-8, -8, 0), Vector(8, 8, 16)},
        {Layer(kLayeredRaise, 0.0f, 1.0f, C_AnimationLayer::kOrderOff), Vector(-8, -8, 0), Vector(8, 8, 30)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.layer.m_nSequence << " weight " << c.layer.m_flWeight);
        e.SetLayerCount(1);
        *e.GetLayer(0) = c.layer;
        e.GetRenderBounds(mins, maxs);
        EXPECT_EQ(mins, c.mins);
        EXPECT_EQ(maxs, c.maxs);
    }

    // Both layers together, through the renderable's own query.
    e.SetLayerCount(2);
    *e.GetLayer(0) = Layer(kLayeredRaise, 0.0f, 0.5f);
    *e.GetLayer(1) = Layer(kLayeredSide, 0.0f, 0.5f);
    e.GetDrawBounds(mins, maxs);
    EXPECT_EQ(mins, Vector(-40, -8, 0));
    EXPECT_EQ(maxs, Vector(8, 8, 30));
}

// ---- Storage moves ------------------------------------------------------------

TEST(OverlayStorage, InterpolatorsFollowLayersThatTheReserveMoved) {
    C_BaseAnimatingOverlay e;
    e.ResizeLayers(1);
    const C_AnimationLayer* before = e.m_AnimOverlay.Base();
    e.ReserveLayers(C_BaseAnimatingOverlay::kMaxOverlays);
    ASSERT_NE(e.m_AnimOverlay.Base(), before) << "the reserve must move the storage for this test";
    // What the receive code does next: the same count changes nothing.
    e.ResizeLayers(1);

    CInterpolatedVar<C_AnimationLayer>* iv = e.LayerInterpolator(0);
    iv->SetInterpAmount(0.0f);
    *e.GetLayer(0) = Layer(2, 0.5f);
    iv->RecordChange(1.0f);
    e.GetLayer(0)->m_flCycle = 0.9f;
    iv->InterpolateAt(1.0f);
    EXPECT_EQ(e.GetLayer(0)->m_flCycle, 0.5f) << "the interpolator writes the layer where it is now";
    int32_t tracked = 0;
    for (int32_t i = 0; i < e.TrackedVarCount(); ++i)
        if (e.TrackedVarAt(i).data == before) ++tracked;
    EXPECT_EQ(tracked, 0) << "nothing is left pointing into the freed storage";
}

}  // namespace
