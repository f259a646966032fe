// Bone controllers and pose parameters: encodings of rotation kinds,
// reversed and wide ranges, looping pose parameters, and controllers
// applied to a pose.
#include <gtest/gtest.h>

#include "animation/studio_controllers.h"
#include "tests/animation/studioposeenv.h"

namespace {

using namespace studiotest;

// The tests cover both directions of a controller: encoding a value into the 0..1 range, which
// also returns the value that the encoding stands for, and applying encoded values to a pose.
// ControllerModel supplies the ranges for the encoding table and for the apply test, while the
// missing-data test builds a barer model with gaps. The fields of a controller are bone, kind,
// start, end and input slot.
constexpr int32_t kRotateZ = 0x20;
constexpr int32_t kMoveX = 0x1;

// One controller per input slot 0..3 and four pose parameters, on the
// two-bone model.
BuiltModel ControllerModel() {
    StudioModelBuilder m = TwoBoneModel("controllers.mdl");
    m.AddBoneController({1, kRotateZ, -90.0f, 90.0f, 0});  // slot 0: narrow rotation
    m.AddBoneController({1, kRotateZ, 0.0f, 360.0f, 1});   // slot 1: wide rotation
    // Start above end marks the range as reversed, which the encoder handles by negating the
    // value.
    m.AddBoneController({1, kRotateZ, 90.0f, -90.0f, 2});  // slot 2: reversed rotation
    m.AddBoneController({1, kMoveX, 0.0f, 8.0f, 3});       // slot 3: translation
    // The last field is the loop length. At 360 the value wraps into -180..180 before it is
    // encoded; the two parameters below have 0 and clamp instead.
    m.AddPoseParameter({"aim_yaw", -180.0f, 180.0f, 360.0f});
    m.AddPoseParameter({"move", 0.0f, 10.0f, 0.0f});
    // Start equals end, so dividing by the range would divide by zero. The encoder has to give 0
    // and the start value.
    m.AddPoseParameter({"flat", 5.0f, 5.0f, 0.0f});
    AnimDesc a;
    a.name = "still";
    m.AddAnimation(a);
    SequenceDesc s;
    s.label = "idle";
    m.AddSequence(s);
    return m.Build();
}

TEST(StudioControllers, EncodingsTable) {
    PoseWorld world;
    CStudioHeader* hdr = world.Bind("controllers.mdl", ControllerModel());
    ASSERT_NE(hdr, nullptr);

    // "encoded" is the 0..1 output argument and "result" the returned value, which is the input
    // after wrapping and clamping, not the input itself.
    struct Case {
        const char* what;
        bool pose;
        int32_t index;
        float value;
        float encoded;
        float result;
    };
    // Narrow: 270 - 360 = -90, the start, so 0. Reversed: 45 becomes -45, (-45 - 90) / (-90 - 90)
    // = 0.75, and decoding gives -45, negated back to 45. Looping: 190 - 360 = -170, and (-170 +
    // 180) / 360 = 10 / 360.
    const Case cases[] = {
        {"narrow rotation wraps 270 next to the middle", false, 0, 270.0f, 0.0f, -90.0f},
        {"narrow rotation inside the range", false, 0, 45.0f, 0.75f, 45.0f},
        {"narrow rotation clamps past its end", false, 0, 135.0f, 1.0f, 90.0f},
        {"wide rotation takes whole turns off 725", false, 1, 725.0f, 5.0f / 360.0f, 5.0f},
        {"wide rotation brings -30 into 0..360", false, 1, -30.0f, 330.0f / 360.0f, 330.0f},
        {"reversed rotation negates and negates back", false, 2, 45.0f, 0.75f, 45.0f},
        {"translation is not wrapped", false, 3, 6.0f, 0.75f, 6.0f},
        {"translation clamps", false, 3, 20.0f, 1.0f, 8.0f},
        {"looping pose wraps 190 to -170", true, 0, 190.0f, 10.0f / 360.0f, -170.0f},
        {"looping pose wraps -540 to -180", true, 0, -540.0f, 0.0f, -180.0f},
        {"pose below its start gives the start", true, 1, -3.0f, 0.0f, 0.0f},
        {"pose above its end gives the end", true, 1, 12.0f, 1.0f, 10.0f},
        {"pose without range stays finite", true, 2, 7.0f, 0.0f, 5.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Outside 0..1, so an encoder that never sets its output fails the check.
        float encoded = -1.0f;
        const float result = c.pose ? Studio_EncodePoseParameter(hdr, c.index, c.value, encoded)
                                    : Studio_EncodeController(hdr, c.index, c.value, encoded);
        EXPECT_NEAR(encoded, c.encoded, 1e-5f);
        EXPECT_NEAR(result, c.result, 1e-4f);
    }
}

// The failure results differ. A controller without a header hands the value back, a pose parameter
// gives 0, and both leave the output argument as it was, which the 0.25 shows.
TEST(StudioControllers, MissingHeaderSlotOrParameter) {
    float encoded = 0.25f;
    EXPECT_EQ(Studio_EncodeController(nullptr, 0, 33.0f, encoded), 33.0f);
    EXPECT_EQ(encoded, 0.25f);
    EXPECT_EQ(Studio_EncodePoseParameter(nullptr, 0, 33.0f, encoded), 0.0f);
    EXPECT_EQ(encoded, 0.25f);

    PoseWorld world;
    StudioModelBuilder m = TwoBoneModel("bare.mdl");
    // The model's only controller sits at list position 0 but on slot 2, so a lookup by position
    // instead of by slot would find it for slot 0.
    m.AddBoneController({1, kMoveX, 0.0f, 8.0f, 2});
    m.AddPoseParameter({"move", 0.0f, 10.0f, 0.0f});
    AnimDesc a;
    a.name = "still";
    m.AddAnimation(a);
    m.AddSequence(SequenceDesc{});
    CStudioHeader* hdr = world.Bind("bare.mdl", m.Build());
    ASSERT_NE(hdr, nullptr);

    EXPECT_FALSE(Studio_FindBoneController(hdr, 0).IsValid());
    EXPECT_EQ(Studio_FindBoneController(hdr, 2).Bone(), 1);
    // No controller on slot 0: encoded 0, value unchanged.
    EXPECT_EQ(Studio_EncodeController(hdr, 0, 33.0f, encoded), 33.0f);
    // Unlike the null header, a missing slot does write the output.
    EXPECT_EQ(encoded, 0.0f);
    encoded = 0.25f;
    // With one parameter in the model, these are the indices just below and just past the valid
    // range.
    for (int32_t bad : {-1, 1}) {
        EXPECT_EQ(Studio_EncodePoseParameter(hdr, bad, 4.0f, encoded), 0.0f);
        EXPECT_EQ(encoded, 0.25f);
    }
}

TEST(StudioControllers, ApplyMovesAndTurnsMaskedBones) {
    PoseWorld world;
    CStudioHeader* hdr = world.Bind("controllers.mdl", ControllerModel());
    ASSERT_NE(hdr, nullptr);

    // Slot 0 at 1 turns the child +90 about z, slot 1 at 0.25 another 90,
    // slot 2 at 0.5 is 0 degrees, slot 3 at 0.5 moves it 4 along x.
    const float controllers[4] = {1.0f, 0.25f, 0.5f, 0.5f};
    Vector pos[2] = {Vector(0, 0, 0), Vector(1, 2, 3)};
    Quaternion q[2] = {Quaternion(0, 0, 0, 1), Quaternion(0, 0, 0, 1)};
    Studio_ApplyBoneControllers(hdr, pos, q, controllers, studio::bone::kUsedByAnything);
    // The move is added to the pose: 1 + 0.5 × 8 = 5.
    EXPECT_NEAR(pos[1].x, 5.0f, 1e-5f);
    EXPECT_NEAR(pos[1].y, 2.0f, 1e-5f);
    // The three rotations on the same bone add up: 90 + 90 + 0 = 180.
    EXPECT_NEAR(AngleDegrees(q[1]), 180.0f, 1e-2f);
    // For a unit quaternion, z² + w² = 1 leaves nothing for x and y.
    EXPECT_NEAR(q[1].z * q[1].z + q[1].w * q[1].w, 1.0f, 1e-5f);  // about z only
    EXPECT_EQ(pos[0].x, 0.0f);

    // Encoded values beyond 0..1 are clamped before use.
    const float wild[4] = {0.5f, 0.0f, 0.5f, 7.0f};
    Vector p2[2] = {};
    Quaternion q2[2] = {Quaternion(0, 0, 0, 1), Quaternion(0, 0, 0, 1)};
    // Slots 0 to 2 all decode to 0 degrees here: -90 + 0.5 × 180, 0, and the middle of 90..-90.
    // Only slot 3 acts; its 7 is clamped to 1 and gives the full 8, not 56.
    Studio_ApplyBoneControllers(hdr, p2, q2, wild, studio::bone::kUsedByAnything);
    EXPECT_NEAR(p2[1].x, 8.0f, 1e-5f);
    EXPECT_NEAR(AngleDegrees(q2[1]), 0.0f, 1e-2f);

    // A mask the bone does not carry leaves the pose alone.
    Vector p3[2] = {};
    Quaternion q3[2] = {Quaternion(0, 0, 0, 1), Quaternion(0, 0, 0, 1)};
    // The same inputs turned and moved the child above, so an unchanged pose can only come from
    // the mask.
    Studio_ApplyBoneControllers(hdr, p3, q3, controllers, 0x80000000);
    EXPECT_EQ(p3[1].x, 0.0f);
    EXPECT_EQ(q3[1].w, 1.0f);
}

}  // namespace
