// The flex entity: controller conversions, the weights handed to the model
// renderer (controllers through the rules, the blink, smoothing) and the eye
// target, spatialization from the mouth and the networked class.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "animation/c_baseflex.h"
#include "engine/enginesound.h"
#include "frame/cliententitylist.h"
#include "frame/datachangedqueue.h"
#include "frame/netclasses.h"
#include "host/netlayer.h"
#include "tests/animation/faceenv.h"

namespace {

using namespace studiotest;
using facetest::FaceWorld;
using facetest::Slot;

// These tests set up a face entity from the FaceWorld fixture, feed it controller weights, a blink
// toggle or an eye target, and read the result from the renderer fake, which records flex
// hand-offs and view targets. Most of that data passes through ComputeFlexWeights, which takes the
// clock, the frame time and the convars from shared state, so those must be set before the call.
// Each such call is one draw and changes the entity: stored weights decay and a blink may begin,
// so repeated calls are not independent. The last test builds the entity from server properties
// instead and delivers the queued data changes before it checks the fields.
void ExpectNear(const Vector& a, const Vector& b, float tolerance = 1e-3f) {
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

class FlexTest : public FaceWorld {
protected:
    // Descriptor weights of the newest hand-off.
    std::vector<float> LastWeights() {
        const auto& h = engine.modelRender.FlexHandOffs();
        // The weights are returned as a copy, so a later draw cannot change what a test holds.
        // With no hand-off yet the result is empty, and the at() in BlinkAt then throws instead of
        // reading past the end.
        return h.empty() ? std::vector<float>{} : h.back().weights;
    }
    // Runs a whole draw at the given time, so the call has effects beyond its result: a toggle
    // change is noticed here, and the blink is timed from this moment. Calls therefore have to be
    // made in time order.
    float BlinkAt(C_BaseFlex* face, float time) {
        engine.globals.curtime = time;
        face->ComputeFlexWeights();
        return LastWeights().at(kFaceBlink);
    }
};

// ---------------------------------------------------------------------------
// Controllers

TEST_F(FlexTest, StoreFlexValueNormalisesIntoTheRangeAndFlexValueConvertsBack) {
    C_BaseFlex* face = MakeFace();
    const struct {
        int32_t controller;
        float value;
        float stored;    // normalised weight kept
        float readBack;  // FlexValue afterwards
    } cases[] = {
        {kFaceBrow, 1.5f, 1.0f, 1.0f},  // -1..1: 1.25 clamped to 1
        {kFaceBrow, -0.5f, 0.25f, -0.5f},    {kFaceBrow, -3.0f, 0.0f, -1.0f},
        {kFaceEyesUpdown, 0.0f, 0.5f, 0.0f}, {kFaceRaw, 7.5f, 7.5f, 7.5f},  // 0..0 keeps what it is given
        {kFaceRaw, -2.0f, -2.0f, -2.0f},
    };
    // Storing maps the controller's range onto 0..1 and FlexValue maps it back. For the brow, -0.5
    // gives (-0.5 + 1) / 2 = 0.25, and 0.25 * 2 - 1 returns -0.5. A value of -3 gives -1, is
    // clamped to 0 and so reads back as the lower bound, -1.
    for (const auto& c : cases) {
        face->StoreFlexValue(c.controller, c.value);
        EXPECT_FLOAT_EQ(face->m_flexWeight[c.controller], c.stored) << c.controller << " " << c.value;
        EXPECT_FLOAT_EQ(face->FlexValue(c.controller), c.readBack) << c.controller << " " << c.value;
    }
    // Outside the model's controllers nothing is stored and 0 is read.
    face->m_flexWeight[kFaceControllers] = 0.25f;
    // The first index past the model's controllers is still a real element of m_flexWeight, here
    // holding 0.25. A check against the array's size alone would let 0.75 overwrite it, which the
    // comparison after the loop would catch.
    for (int32_t outside : {-1, static_cast<int32_t>(kFaceControllers), 64, 100000}) {
        face->StoreFlexValue(outside, 0.75f);
        EXPECT_EQ(face->FlexValue(outside), 0.0f) << outside;
    }
    EXPECT_EQ(face->m_flexWeight[kFaceControllers], 0.25f);

    // Without a model there is no controller range to convert with, so the value is dropped and
    // the element stays at the zero it was constructed with.
    C_BaseFlex modelless;
    modelless.StoreFlexValue(0, 0.75f);
    EXPECT_EQ(modelless.m_flexWeight[0], 0.0f);
    EXPECT_EQ(modelless.FlexValue(0), 0.0f);
}

TEST_F(FlexTest, ControllersAreFoundByNameInAnyCaseAndAMissingNameGivesZero) {
    C_BaseFlex* face = MakeFace();
    EXPECT_EQ(face->FlexControllerByName("LEFT_Smile"), kFaceLeftSmile);
    EXPECT_EQ(face->FlexControllerByName("raw"), kFaceRaw);
    // Zero is also a usable controller index, so the result alone does not tell a caller whether
    // the name was found.
    EXPECT_EQ(face->FlexControllerByName("no_such_controller"), 0);
    EXPECT_EQ(face->FlexControllerByName(nullptr), 0);
}

// ---------------------------------------------------------------------------
// The weights of one draw

TEST_F(FlexTest, ControllersReachTheRendererThroughTheRulesAtTheirGlobalSlots) {
    // With smoothing on, the hand-off would also carry weights blended by frame time. Turning it
    // off leaves just the direct output of the rules to compare.
    flex_smooth.SetIntValue(0);
    C_BaseFlex* face = MakeFace();
    face->m_flexWeight[kFaceJaw] = 0.5f;
    face->m_flexWeight[kFaceEyesUpdown] = 0.0f;  // -45
    face->m_flexWeight[kFaceBrow] = 1.0f;
    face->ComputeFlexWeights();

    // One computation makes one hand-off. This has to be an ASSERT, because back() on an empty
    // list is undefined.
    ASSERT_EQ(engine.modelRender.FlexHandOffs().size(), 1u);
    const auto& handOff = engine.modelRender.FlexHandOffs().back();
    EXPECT_FALSE(handOff.smoothed);
    // The comparisons below call FlexValue after the draw, so they hold only because the decay is
    // written back to the stored weights. The eye controller's 0 has become 0.025, since -45 +
    // 0.025 * 90 = -42.75.
    ASSERT_EQ(handOff.weights.size(), static_cast<size_t>(kFaceControllers));
    // Each rule copies its controller's value in controller units, read from
    // the controller's global slot.
    for (int32_t c : {kFaceJaw, kFaceEyesUpdown, kFaceBrow})
        EXPECT_FLOAT_EQ(handOff.weights[c], face->FlexValue(c)) << c;
    // The scene step decays every stored value by 5 % first, even with no
    // event listed: -45 arrives as -42.75.
    EXPECT_FLOAT_EQ(handOff.weights[kFaceEyesUpdown], -45.0f * 0.95f);
    EXPECT_FLOAT_EQ(GlobalFlexWeights()[Slot("eyes_updown")], -45.0f * 0.95f);
    // The model data now carries the global indexes.
    EXPECT_EQ(face->GetStudioHeader()->Header().FlexController(kFaceBrow).LocalToGlobal(), Slot("brow"));
}

TEST_F(FlexTest, WithoutFlexRulesEveryDescriptorIsZero) {
    flex_smooth.SetIntValue(0);
    flex_rules.SetIntValue(0);
    C_BaseFlex* face = MakeFace();
    // Both controllers are set away from a value of zero, -45 for the eyes and 1 for the brow, so
    // an all-zero result can come only from the rules being off.
    face->m_flexWeight[kFaceEyesUpdown] = 0.0f;
    face->m_flexWeight[kFaceBrow] = 1.0f;
    face->m_blinktoggle = 1;
    face->ComputeFlexWeights();
    const std::vector<float> weights = LastWeights();
    // The list keeps its full length and is filled with zeros. Without this check the loop below
    // would also pass on an empty list.
    ASSERT_EQ(weights.size(), static_cast<size_t>(kFaceControllers));
    for (float w : weights) EXPECT_EQ(w, 0.0f);
}

TEST_F(FlexTest, ABlinkRisesToOneAndIsOverAfterTheBlinkDuration) {
    flex_smooth.SetIntValue(0);
    C_BaseFlex* face = MakeFace();
    const float start = 10.0f;
    EXPECT_EQ(BlinkAt(face, start), 0.0f) << "no toggle change, no blink";

    face->m_blinktoggle = 1;
    // The end time is kept in float seconds, so the start sits a rounding
    // step off a quarter turn, where the square root is steep.
    EXPECT_NEAR(BlinkAt(face, start), 0.0f, 0.01f) << "the blink starts at 0";
    // Full at cos a = 0.25: a = acos(0.25), a quarter turn being the duration.
    const float full = start + 0.2f - std::acos(0.25f) / 1.5707963f * 0.2f;
    // acos(0.25) is about 1.318, or 0.839 of a quarter turn, so the peak lies 0.2 - 0.168 = 0.032
    // seconds after the start. The lid closes quickly and opens slowly, and the sample at 0.1
    // seconds is already on the falling side.
    EXPECT_NEAR(BlinkAt(face, full), 1.0f, 1e-3f);
    const float half = BlinkAt(face, start + 0.1f);
    EXPECT_GT(half, 0.1f);
    EXPECT_LT(half, 0.9f);
    EXPECT_EQ(BlinkAt(face, start + 0.2f), 0.0f);
    EXPECT_EQ(BlinkAt(face, start + 0.5f), 0.0f);

    // The same toggle value starts nothing; the next change starts again.
    EXPECT_EQ(BlinkAt(face, start + 1.0f), 0.0f);
    face->m_blinktoggle = 0;
    // The result is ignored because the call is made for its effect: it is the draw that sees the
    // new toggle and starts the blink. Without it, the next line would start the blink itself and
    // read about 0 instead of the peak.
    BlinkAt(face, start + 2.0f);
    EXPECT_NEAR(BlinkAt(face, start + 2.0f + (full - start)), 1.0f, 1e-3f);
}

TEST_F(FlexTest, SmoothingBlendsTowardsTheNewWeightsByFrameTime) {
    C_BaseFlex* face = MakeFace();
    face->m_flexWeight[kFaceEyesUpdown] = 1.0f;  // 45

    // The share kept from the previous output is 0.8 to a power proportional to frame time. At 0
    // that share is 1, so the output stays at its initial zero whatever the new weights are.
    engine.globals.frametime = 0.0f;
    face->ComputeFlexWeights();
    ASSERT_TRUE(engine.modelRender.FlexHandOffs().back().smoothed);
    EXPECT_EQ(engine.modelRender.FlexHandOffs().back().smoothedWeights.at(kFaceEyesUpdown), 0.0f)
        << "a frame time of 0 keeps the previous output";

    engine.globals.frametime = 0.1f;
    face->ComputeFlexWeights();
    const auto& h = engine.modelRender.FlexHandOffs().back();
    const float keep = std::pow(0.8f, 30.30303f * 0.1f);
    // The target is taken from the hand-off and not written as 45, because the decay has already
    // lowered the stored value. With 0.1 seconds, keep is about 0.509, so starting from 0 the
    // output covers about 49 % of the way.
    const float target = h.weights.at(kFaceEyesUpdown);
    EXPECT_NEAR(h.smoothedWeights.at(kFaceEyesUpdown), (1.0f - keep) * target, 1e-4f);
    EXPECT_EQ(h.smoothedWeights.size(), static_cast<size_t>(kFaceControllers));
}

TEST_F(FlexTest, AModelWithoutControllersHandsNothingOn) {
    C_BaseFlex* face = MakeFace(BonesTenModel(), "bones10.mdl");
    // Shows that the model did load, so the empty results below come from its lack of controllers
    // and not from a missing header.
    ASSERT_NE(face->GetStudioHeader(), nullptr);
    face->ComputeFlexWeights();
    EXPECT_TRUE(engine.modelRender.FlexHandOffs().empty());
    EXPECT_TRUE(engine.modelRender.ViewTargets().empty());
    EXPECT_EQ(face->m_pSmoothedWeights, nullptr);
}

// ---------------------------------------------------------------------------
// Eye target

TEST_F(FlexTest, EyeTargetsAreKeptInFrontOfTheEyesAndWithinTheirCone) {
    C_BaseFlex* face = MakeFace();
    // Eye controllers at 0 degrees: the gaze is not turned.
    face->m_flexWeight[kFaceEyesUpdown] = 0.5f;
    // A weight of 0.5 is the middle of the range, 0 degrees, and the decay leaves 0 at 0. The gaze
    // therefore stays unturned through all three rounds without being set again.
    face->m_flexWeight[kFaceEyesRightleft] = 0.5f;
    const Vector eyes(0.0f, 0.0f, kFaceEyeHeight);

    const struct {
        Vector target;
        Vector expected;
    } cases[] = {
        // Straight ahead: unchanged.
        {Vector(100.0f, 0.0f, kFaceEyeHeight), Vector(100.0f, 0.0f, kFaceEyeHeight)},
        // Behind the head: first moved to 6 units in front.
        {Vector(-100.0f, 0.0f, kFaceEyeHeight), eyes + Vector(6.0f, 0.0f, 0.0f)},
        // Far aside: pulled onto the 30-degree cone at the same distance.
        {Vector(10.0f, 100.0f, kFaceEyeHeight),
         eyes + Vector(0.866f, 0.5f, 0.0f) * std::sqrt(10.0f * 10.0f + 100.0f * 100.0f)},
    };
    // In the last case the target lies at (10, 100) from the eyes, about 84 degrees aside and
    // 100.5 units away. Kept at that distance but turned back to 30 degrees, it becomes about
    // (87.0, 50.2).
    for (const auto& c : cases) {
        face->m_viewtarget = c.target;
        // Drops the records of the previous round, so that exactly one view target is expected
        // each time.
        engine.modelRender.ClearFlex();
        face->ComputeFlexWeights();
        ASSERT_EQ(engine.modelRender.ViewTargets().size(), 1u);
        ExpectNear(engine.modelRender.ViewTargets().back(), c.expected, 0.05f);
    }
}

TEST_F(FlexTest, WithoutAnEyesAttachmentTheViewTargetGoesOnUnchanged) {
    C_BaseFlex* face = MakeFace(FaceModel(false), "face_noeyes.mdl");
    // The point is behind the head, where a model with eyes would have it moved to the front.
    // Coming through exactly as set shows that no limit was applied.
    face->m_viewtarget = Vector(-100.0f, 20.0f, 3.0f);
    face->ComputeFlexWeights();
    ASSERT_EQ(engine.modelRender.ViewTargets().size(), 1u);
    ExpectNear(engine.modelRender.ViewTargets().back(), face->m_viewtarget, 0.0f);
}

TEST_F(FlexTest, EyesWhoseTransformIsUnavailableAimNowhereAndHandNothingOn) {
    C_BaseFlex* face = MakeFace();
    face->m_viewtarget = Vector(100.0f, 0.0f, 0.0f);
    // An eye attachment number the model has no attachment for.
    face->m_iEyeAttachment = 9;
    // Unlike a model without eyes, this entity has an attachment number, but looking up its
    // transform fails. The result is then the zero vector and not the unchanged view target.
    const Vector target = face->ComputeEyeTarget(face->GetStudioHeader());
    ExpectNear(target, Vector(0.0f, 0.0f, 0.0f), 0.0f);
    EXPECT_TRUE(engine.modelRender.ViewTargets().empty());
}

// ---------------------------------------------------------------------------
// Model changes, sounds, networking

TEST_F(FlexTest, ANewModelSizesTheSmoothingAndFindsTheMouth) {
    C_BaseFlex* face = MakeFace();
    EXPECT_EQ(face->m_nSmoothedWeights, kFaceControllers);
    EXPECT_GT(face->m_iMouthAttachment, 0);
    EXPECT_EQ(face->m_iv_flexWeight.GetElementCount(), kFaceControllers);

    C_BaseFlex* wide = MakeFace(WideFaceModel(), "face64.mdl");
    // The sizes follow the controller count of each entity's own model, so a change of model has
    // to resize both the smoothing buffer and the interpolated weights.
    EXPECT_EQ(wide->m_nSmoothedWeights, 64);
    EXPECT_EQ(wide->m_iv_flexWeight.GetElementCount(), 64);
}

TEST_F(FlexTest, SpeechIsPlacedAtTheMouthAndOtherSoundsAtTheEntity) {
    C_BaseFlex* face = MakeFace();
    for (int32_t channel : {0, 2}) {
        // Starts at a position that neither case expects, so a call that reports success without
        // writing the origin fails the comparison.
        Vector origin(-1.0f, -1.0f, -1.0f);
        QAngle angles;
        SpatializationInfo_t info{0, &origin, &angles, nullptr};
        info.soundChannel = channel;
        ASSERT_TRUE(face->GetSoundSpatialInfo(info));
        if (channel == 2)
            ExpectNear(origin, Vector(3.0f, 0.0f, kFaceMouthHeight));
        else
            ExpectNear(origin, face->GetWorldPosition());
    }
}

TEST_F(FlexTest, TheNetworkedClassReceivesWeightsToggleAndViewTarget) {
    using host::ServerProp;
    host::ClientNetworkLayer net{ClientClassList_Head(), &ClientEntityList()};
    studiotest::BuiltModel built = FaceModel().Build();
    const int32_t model = engine.modelInfo.Studio().Register("face_net.mdl", std::move(built.bytes));
    std::vector<ServerProp> weights;
    // Every element carries the name of element 0. Its place in the list decides the slot it lands
    // in, which is why 0.75 is expected at index 2.
    for (float w : {0.25f, 0.5f, 0.75f}) weights.push_back(ServerProp::Float("m_flexWeight[0]", w));
    auto* face = dynamic_cast<C_BaseFlex*>(net.CreateEntity(
        "CBaseFlex", 5, 1,
        {ServerProp::Table(
             "baseclass",
             {ServerProp::Table(
                 "baseclass", {ServerProp::Table("baseclass", {ServerProp::Int("m_nModelIndex", model)})})}),
         ServerProp::Array("m_flexWeight", weights), ServerProp::Int("m_blinktoggle", 1),
         ServerProp::Vec("m_viewtarget", 1.0f, 2.0f, 3.0f)}));
    DataChangedQueue_Deliver();
    ASSERT_NE(face, nullptr);
    // Properties are matched by name through the nested base class tables, and the model index
    // sits three levels up. Zero in both counters means that each property sent found a field of a
    // fitting type.
    EXPECT_EQ(net.LastStats().unmatched, 0);
    EXPECT_EQ(net.LastStats().mismatched, 0);
    EXPECT_STREQ(face->GetPredictionFieldList()->m_pClassName, "C_BaseFlex");
    EXPECT_FLOAT_EQ(face->m_flexWeight[0], 0.25f);
    EXPECT_FLOAT_EQ(face->m_flexWeight[2], 0.75f);
    EXPECT_EQ(face->m_blinktoggle, 1);
    ExpectNear(face->m_viewtarget, Vector(1.0f, 2.0f, 3.0f), 0.0f);
    EXPECT_EQ(face->m_nSmoothedWeights, kFaceControllers);
    net.ReleaseEntity(5);
    // The queue is shared by the whole program, so it is emptied here to leave nothing pending for
    // the next test.
    DataChangedQueue_Deliver();
}

}  // namespace
