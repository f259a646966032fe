// The two angle helpers: easing an angle toward a target, and the angles of
// an orientation standing on a direction.
#include <gtest/gtest.h>

#include "game/angle_curves.h"
#include "math/mathlib.h"

namespace {

TEST(AngleCurves, ApproachEasesWithinFortyFiveDegreesAndCrossesTheSeam) {
    struct Case {
        const char* what;
        float start, target, speed, frameTime;
        float end, result;
    };
    const Case cases[] = {
        {"full speed beyond 45 degrees", 0.0f, 90.0f, 90.0f, 0.1f, 9.0f, 9.0f},
        {"a fifth of it at 9 degrees", 0.0f, 9.0f, 90.0f, 0.1f, 1.8f, 1.8f},
        {"downward", 0.0f, -90.0f, 90.0f, 0.1f, -9.0f, -9.0f},
        {"across the seam: up from 178", 178.0f, -170.0f, 150.0f, 0.1f, -178.0f, 4.0f},
        {"a tiny difference snaps", 10.0f, 10.001f, 90.0f, 0.1f, 10.001f, 0.001f},
        {"no difference snaps to the target", 30.0f, 30.0f, 90.0f, 0.1f, 30.0f, 0.0f},
        {"no time leaves it", 30.0f, 60.0f, 90.0f, 0.0f, 30.0f, 0.0f},
    };
    for (const Case& c : cases) {
        float angle = c.start;
        const float moved = Approach_AngleEased(c.target, c.speed, 360.0f, c.frameTime, &angle);
        EXPECT_NEAR(angle, c.end, 1e-3f) << c.what;
        EXPECT_NEAR(moved, c.result, 1e-3f) << c.what;
    }
    // From 170 toward -170 the angle only ever grows, never turning down
    // through 0.
    float angle = 170.0f;
    for (int i = 0; i < 100 && angle != -170.0f; ++i) {
        const float before = angle;
        Approach_AngleEased(-170.0f, 90.0f, 360.0f, 0.05f, &angle);
        EXPECT_TRUE(angle > 169.0f || angle <= -170.0f) << "from " << before << " to " << angle;
    }
    EXPECT_EQ(angle, -170.0f);
}

TEST(AngleCurves, AnglesWithRollStandOnTheDirection) {
    struct Case {
        Vector direction;
        float turn;
        QAngle angles;
    };
    const Case cases[] = {
        {Vector(0.0f, 0.0f, 1.0f), 0.0f, QAngle(0.0f, 180.0f, 0.0f)},
        {Vector(0.0f, 0.0f, 1.0f), 90.0f, QAngle(0.0f, -90.0f, 0.0f)},
        // Straight along the direction the yaw comes from the left axis, (0, -1, 0).
        {Vector(1.0f, 0.0f, 0.0f), 0.0f, QAngle(-90.0f, 180.0f, 0.0f)},
    };
    for (const Case& c : cases) {
        QAngle out(7.0f, 7.0f, 7.0f);
        QAngle& same = Build_AnglesWithRoll(out, c.direction, c.turn);
        EXPECT_EQ(&same, &out);
        EXPECT_NEAR(out.x, c.angles.x, 1e-3f);
        EXPECT_NEAR(Angle_Normalize(out.y - c.angles.y), 0.0f, 1e-3f) << out.y;
        EXPECT_NEAR(out.z, c.angles.z, 1e-3f);
        // Whatever the turn, the frame's up axis is the direction.
        Vector up;
        QAngle_ToBasis(out, nullptr, nullptr, &up);
        EXPECT_NEAR(up.x, c.direction.x, 1e-4f);
        EXPECT_NEAR(up.y, c.direction.y, 1e-4f);
        EXPECT_NEAR(up.z, c.direction.z, 1e-4f);
    }
}

}  // namespace
