/*
 * Checks the vector, angle, box, plane, line and scalar helpers in two ways: by known answers and
 * identities, mostly within a tolerance, and by exact float bit patterns. Most tests walk a table
 * that keeps inputs and expected results side by side, while others sweep angles or compare with a
 * slower calculation. Angles are in degrees, with a QAngle holding pitch, yaw and roll in that
 * order, but Math_SinCosExact takes radians. The bit tests fail on any change of rounding, even
 * one far below the tolerances used elsewhere.
 */
#include <cmath>
#include <vector>

#include "math/mathlib.h"
#include "mathtest.h"

using mathtest::Bits;

namespace {

// Comparing bits catches a difference in the last place and tells 0 from -0, which a float
// comparison treats as equal. The label is needed because a failure is reported at these lines,
// not at the caller.
void ExpectBits(const Vector& v, uint32_t x, uint32_t y, uint32_t z, const char* what) {
    EXPECT_EQ(Bits(v.x), x) << what;
    EXPECT_EQ(Bits(v.y), y) << what;
    EXPECT_EQ(Bits(v.z), z) << what;
}

// Takes its argument by value because Normalize works in place. The length that Normalize returns
// is dropped.
Vector Normalized(Vector v) {
    g_FastMath.Normalize(v);
    return v;
}

TEST(VectorMath, CrossAndAddScaled) {
    Vector c;
    Vector_Cross(Vector(1, 0, 0), Vector(0, 1, 0), c);
    EXPECT_EQ(c, Vector(0, 0, 1));
    Vector_Cross(Vector(1, 2, 3), Vector(4, 5, 6), c);
    // 2 * 6 - 3 * 5, 3 * 4 - 1 * 6 and 1 * 5 - 2 * 4.
    EXPECT_EQ(c, Vector(-3, 6, -3));
    Vector a(1, 2, 3);
    Vector_Cross(a, Vector(4, 5, 6), a);  // harmless even where not promised
    EXPECT_EQ(a, Vector(-3, 6, -3));
    Vector_AddScaled(Vector(1, 2, 3), 2.0f, Vector(1, -1, 0.5f), c);
    EXPECT_EQ(c, Vector(3, 0, 4));
}

TEST(VectorMath, NormaliseThroughTheTable) {
    Vector zero(0, 0, 0);
    // A zero vector has no direction: the length comes back as 0 and the vector stays zero instead
    // of turning into NaN.
    EXPECT_EQ(g_FastMath.Normalize(zero), 0.0f);
    EXPECT_EQ(zero, Vector(0, 0, 0));
    Vector v(3, 4, 0);
    // The return value is the length before scaling.
    EXPECT_EQ(g_FastMath.Normalize(v), 5.0f);
    EXPECT_NEAR(v.x, 0.6f, 1e-7f);
    EXPECT_NEAR(v.y, 0.8f, 1e-7f);
    EXPECT_EQ(v.z, 0.0f);
    // The squared length is raised to at least 1 before inverting, so 0.01 gives 1 rather than
    // 100, while 4 gives 0.25.
    EXPECT_EQ(Vector_InvLengthSquaredClamped(Vector(0.1f, 0, 0)), 1.0f);
    EXPECT_EQ(Vector_InvLengthSquaredClamped(Vector(0, 2, 0)), 0.25f);
}

// ---- Angles and directions ------------------------------------------------

struct BasisCase {
    QAngle angles;
    Vector forward, right, up;
};

// These cases fix the sign conventions. With zero angles forward is +x, right is -y and up is +z;
// positive pitch tips forward down, and positive yaw turns it from +x towards +y.
const BasisCase kBasisCases[] = {
    {QAngle(0, 0, 0), Vector(1, 0, 0), Vector(0, -1, 0), Vector(0, 0, 1)},
    {QAngle(90, 0, 0), Vector(0, 0, -1), Vector(0, -1, 0), Vector(1, 0, 0)},
    {QAngle(-90, 0, 0), Vector(0, 0, 1), Vector(0, -1, 0), Vector(-1, 0, 0)},
    {QAngle(0, 90, 0), Vector(0, 1, 0), Vector(1, 0, 0), Vector(0, 0, 1)},
    {QAngle(0, 180, 0), Vector(-1, 0, 0), Vector(0, 1, 0), Vector(0, 0, 1)},
    {QAngle(0, 0, 90), Vector(1, 0, 0), Vector(0, 0, -1), Vector(0, -1, 0)},
    {QAngle(45, 0, 0), Vector(0.70710678f, 0, -0.70710678f), Vector(0, -1, 0),
     Vector(0.70710678f, 0, 0.70710678f)},
};

TEST(AngleMath, BasisOfKnownAngles) {
    for (const BasisCase& c : kBasisCases) {
        Vector f, r, u, f2;
        QAngle_ToBasis(c.angles, &f, &r, &u);
        QAngle_ToForward(c.angles, f2);
        EXPECT_VEC_NEAR(f, c.forward.x, c.forward.y, c.forward.z, 1e-7f);
        EXPECT_VEC_NEAR(r, c.right.x, c.right.y, c.right.z, 1e-7f);
        EXPECT_VEC_NEAR(u, c.up.x, c.up.y, c.up.z, 1e-7f);
        // Both functions must give the same forward vector exactly, not just within the tolerance.
        EXPECT_EQ(f, f2);
    }
}

TEST(AngleMath, BasisIsRightHandedAndOrthonormal) {
    for (float pitch = -90.0f; pitch <= 90.0f; pitch += 22.5f)
        for (float yaw = -180.0f; yaw < 360.0f; yaw += 37.0f)
            for (float roll = -180.0f; roll <= 180.0f; roll += 60.0f) {
                Vector f, r, u, left, fxl;
                QAngle_ToBasis(QAngle(pitch, yaw, roll), &f, &r, &u);
                EXPECT_NEAR(DotProduct(f, f), 1.0f, 1e-6f);
                EXPECT_NEAR(DotProduct(r, r), 1.0f, 1e-6f);
                EXPECT_NEAR(DotProduct(f, r), 0.0f, 1e-6f);
                EXPECT_NEAR(DotProduct(f, u), 0.0f, 1e-6f);
                // The right-handed frame is forward, left, up, so right is negated before the
                // cross product. At zero angles (1, 0, 0) x (0, 1, 0) gives (0, 0, 1).
                left = r * -1.0f;
                Vector_Cross(f, left, fxl);
                // Matching the cross product also settles up's length and its right angle to
                // right, which are not tested separately.
                EXPECT_VEC_NEAR(fxl, u.x, u.y, u.z, 1e-6f);
            }
}

TEST(AngleMath, BasisSkipsNullOutputs) {
    Vector r;
    QAngle_ToBasis(QAngle(10, 20, 30), nullptr, &r, nullptr);
    Vector r2;
    // All three outputs may be null at once, and the next call must still give the same right
    // vector.
    QAngle_ToBasis(QAngle(10, 20, 30), nullptr, nullptr, nullptr);
    QAngle_ToBasis(QAngle(10, 20, 30), nullptr, &r2, nullptr);
    EXPECT_EQ(r, r2);
}

// Exact results: sines and cosines rounded once, products in float.
struct BasisBits {
    QAngle angles;
    uint32_t f[3], r[3], u[3];
};

// The angles mix signs, include a yaw beyond 180 and come close to the vertical, where small
// horizontal components make rounding visible.
const BasisBits kBasisBits[] = {
    {QAngle(30, 45, 60),
     {0x3F1CC470u, 0x3F1CC470u, 0xBF000000u},
     {0x3D420408u, 0xBF28E4B2u, 0xBF400000u},
     {0x3F4A05AEu, 0xBEDF0669u, 0x3EDDB3D6u}},
    {QAngle(-12.5f, 200, 33),
     {0xBF6ADBEAu, 0xBEAAF6A2u, 0x3E5DA259u},
     {0xBECB9423u, 0x3F3F6E2Au, 0xBF081F63u},
     {0xBC80A3C8u, 0x3F12E9A0u, 0x3F519C45u}},
    {QAngle(89.9f, -170, -45),
     {0xBAE148CEu, 0xB99EE51Eu, 0xBF7FFFE6u},
     {0xBF51B3E2u, 0x3F12D5E9u, 0x3AA1C1F1u},
     {0xBF12D5D4u, 0xBF51B3F1u, 0x3AA1C1F1u}},
};

TEST(AngleMath, BasisBits) {
    for (const BasisBits& c : kBasisBits) {
        Vector f, r, u;
        QAngle_ToBasis(c.angles, &f, &r, &u);
        ExpectBits(f, c.f[0], c.f[1], c.f[2], "forward");
        ExpectBits(r, c.r[0], c.r[1], c.r[2], "right");
        ExpectBits(u, c.u[0], c.u[1], c.u[2], "up");
    }
}

// The library's double-precision answer, rounded to float: what every angle
// conversion is built on.
void LibrarySinCos(float radians, float& s, float& c) {
    // Widening first selects the double version, so rounding to float happens once. The float
    // version could differ in the last bit.
    s = static_cast<float>(std::sin(static_cast<double>(radians)));
    c = static_cast<float>(std::cos(static_cast<double>(radians)));
}

// 0 and -0 compare equal as floats but have different sines. An answer remembered by float
// equality would return the wrong sign here, so each zero is also asked for straight after the
// other.
TEST(AngleMath, SinCosOfZeroKeepsTheSign) {
    struct Case {
        float radians;
        uint32_t sine, cosine;
    };
    const Case cases[] = {{0.0f, 0x00000000u, 0x3F800000u}, {-0.0f, 0x80000000u, 0x3F800000u}};
    for (const Case& c : cases) {
        // Asked twice, and again after another angle, the answer is the same.
        for (float between : {0.0f, 1.0f, -0.0f}) {
            // Neither expected result is 2, so an output left unwritten is noticed.
            float s = 2.0f, co = 2.0f;
            Math_SinCosExact(between, s, co);
            Math_SinCosExact(c.radians, s, co);
            EXPECT_EQ(Bits(s), c.sine) << c.radians << " after " << between;
            EXPECT_EQ(Bits(co), c.cosine) << c.radians << " after " << between;
        }
    }
}

TEST(AngleMath, SinCosAreTheLibrarysBitsInAnyOrder) {
    // Yaws as the game sends them, tiny and huge values, the smallest
    // subnormals, infinities' neighbours and each one repeated and
    // interleaved, so that an answer kept from one call can never leak into
    // the next.
    std::vector<float> inputs = {1e-45f,     -1e-45f, 1e-30f, 3.1415927f,    -3.1415927f,   1.5707964f,
                                 6.2831855f, 1e6f,    -1e6f,  3.4028235e38f, -3.4028235e38f};
    for (int32_t i = -720; i <= 720; i += 7) inputs.push_back(static_cast<float>(i) * 0.017453292f);
    // Sixty-four consecutive floats starting at 0.5. Neighbours differ only in the last bit, so a
    // remembered answer matched loosely would be caught.
    for (uint32_t bits = 0x3F000000u; bits < 0x3F000000u + 64u; ++bits)
        inputs.push_back(mathtest::FromBits(bits));
    std::vector<float> order;
    for (size_t i = 0; i < inputs.size(); ++i) {
        // Each input a goes in as a, a, b, a, where b is picked from elsewhere in the list. That
        // covers an immediate repeat, a change and a return.
        order.push_back(inputs[i]);
        order.push_back(inputs[i]);
        order.push_back(inputs[(i * 7 + 3) % inputs.size()]);
        order.push_back(inputs[i]);
    }
    for (float radians : order) {
        float s, c, expectS, expectC;
        Math_SinCosExact(radians, s, c);
        LibrarySinCos(radians, expectS, expectC);
        // Stops at the first mismatch instead of reporting up to a thousand related ones.
        ASSERT_EQ(Bits(s), Bits(expectS)) << radians;
        ASSERT_EQ(Bits(c), Bits(expectC)) << radians;
    }
    // Not a number in, not a number out, and the next angle is unaffected.
    float s, c;
    Math_SinCosExact(std::nanf(""), s, c);
    EXPECT_TRUE(std::isnan(s));
    EXPECT_TRUE(std::isnan(c));
    // NaN does not even compare equal to itself, so a remembered NaN needs its own check with an
    // ordinary angle after it.
    Math_SinCosExact(0.5f, s, c);
    EXPECT_EQ(Bits(s), 0x3EF57744u);
    EXPECT_EQ(Bits(c), 0x3F60A940u);
}

struct ToAnglesCase {
    Vector direction;
    QAngle expected;
};

// Results lie between 0 and 360, so looking straight up is pitch 270 rather than -90. Vertical
// directions get yaw 0, and the zero vector is answered like straight down.
const ToAnglesCase kToAnglesCases[] = {
    {Vector(0, 0, 1), QAngle(270, 0, 0)},  {Vector(0, 0, -1), QAngle(90, 0, 0)},
    {Vector(0, 0, 0), QAngle(90, 0, 0)},   {Vector(-1, 0, 0), QAngle(0, 180, 0)},
    {Vector(0, -1, 0), QAngle(0, 270, 0)}, {Vector(1, 1, 0), QAngle(0, 45, 0)},
    {Vector(1, 0, -1), QAngle(45, 0, 0)},  {Vector(1, 0, 1), QAngle(315, 0, 0)},
    {Vector(2, -2, 0), QAngle(0, 315, 0)},
};

TEST(AngleMath, DirectionToAngles) {
    for (const ToAnglesCase& c : kToAnglesCases) {
        // The nonzero start values show that the function writes all three angles, including the
        // roll of 0.
        QAngle a(1, 2, 3);
        Vector_ToAngles(c.direction, a);
        EXPECT_NEAR(a.x, c.expected.x, 1e-4f)
            << c.direction.x << " " << c.direction.y << " " << c.direction.z;
        EXPECT_NEAR(a.y, c.expected.y, 1e-4f)
            << c.direction.x << " " << c.direction.y << " " << c.direction.z;
        EXPECT_EQ(a.z, 0.0f);
    }
}

TEST(AngleMath, DirectionToAnglesRoundTrip) {
    // The sweep stops short of 90 because a vertical direction no longer holds its yaw.
    for (float pitch = -85.0f; pitch <= 85.0f; pitch += 17.0f)
        for (float yaw = 0.0f; yaw < 360.0f; yaw += 29.0f) {
            Vector f;
            QAngle_ToForward(QAngle(pitch, yaw, 0), f);
            QAngle a;
            Vector_ToAngles(f, a);
            // A pitch of -85 comes back as 275. The raw difference is 360, which normalises to 0.
            EXPECT_NEAR(Angle_Normalize(a.x - pitch), 0.0f, 1e-3f) << pitch << " " << yaw;
            EXPECT_NEAR(Angle_Normalize(a.y - yaw), 0.0f, 1e-3f) << pitch << " " << yaw;
            EXPECT_GE(a.x, 0.0f);
            EXPECT_GE(a.y, 0.0f);
        }
}

// Expected bits for four results from one direction: its angles, the right and up vectors built
// from it, and the direction turned by a fixed yaw.
struct DirectionBits {
    Vector direction;
    uint32_t angles[3], right[3], up[3], yawed[3];
};

// The last direction is level, and its pitch is expected as -0, which only a bit comparison can
// tell from 0.
const DirectionBits kDirectionBits[] = {
    {Vector(1, 2, 3),
     {0x43995980u, 0x427DBD63u, 0x00000000u},
     {0x3F64F92Bu, 0xBEE4F92Bu, 0x00000000u},
     {0xBEB7964Cu, 0xBF37964Cu, 0x3F18FD3Fu},
     {0xBECF5B6Eu, 0x400CBDD4u, 0x40400000u}},
    {Vector(-4, 0.5f, -2),
     {0x41D31A37u, 0x432CDFFFu, 0x00000000u},
     {0x3DFE05E9u, 0x3F7E05E9u, 0x00000000u},
     {0xBEE1CC5Fu, 0x3D61CC5Fu, 0x3F655390u},
     {0xC05FB572u, 0xC0008220u, 0xC0000000u}},
    {Vector(0.1f, -0.2f, 0),
     {0x80000000u, 0x43944854u, 0x00000000u},
     {0xBF64F92Eu, 0xBEE4F92Eu, 0x00000000u},
     {0x00000000u, 0x00000000u, 0x3F7FFFFFu},
     {0x3E4D0830u, 0xBDCBDE92u, 0x00000000u}},
};

TEST(AngleMath, DirectionBits) {
    for (const DirectionBits& c : kDirectionBits) {
        QAngle a;
        Vector_ToAngles(c.direction, a);
        EXPECT_EQ(Bits(a.x), c.angles[0]);
        EXPECT_EQ(Bits(a.y), c.angles[1]);
        EXPECT_EQ(Bits(a.z), c.angles[2]);
        Vector r, u, y;
        // The basis is built from the unit vector, while the angles and the yaw rotation take the
        // direction at its original length.
        Vector_BasisFromForward(Normalized(c.direction), r, u);
        ExpectBits(r, c.right[0], c.right[1], c.right[2], "right");
        ExpectBits(u, c.up[0], c.up[1], c.up[2], "up");
        Vector_RotateYaw(c.direction, 37.0f, y);
        ExpectBits(y, c.yawed[0], c.yawed[1], c.yawed[2], "yaw");
    }
}

TEST(AngleMath, BasisFromForward) {
    Vector r, u;
    // A vertical forward has no horizontal part to derive right from, so right is fixed at (0, -1,
    // 0). The results match kBasisCases at pitch -90 and 90.
    Vector_BasisFromForward(Vector(0, 0, 1), r, u);
    EXPECT_EQ(r, Vector(0, -1, 0));
    EXPECT_EQ(u, Vector(-1, 0, 0));
    Vector_BasisFromForward(Vector(0, 0, -1), r, u);
    EXPECT_EQ(r, Vector(0, -1, 0));
    EXPECT_EQ(u, Vector(1, 0, 0));
    // Away from the vertical it agrees with the basis of the rollless angles.
    for (float pitch = -80.0f; pitch <= 80.0f; pitch += 20.0f)
        for (float yaw = -170.0f; yaw <= 180.0f; yaw += 50.0f) {
            Vector f, rA, uA;
            QAngle_ToBasis(QAngle(pitch, yaw, 0), &f, &rA, &uA);
            Vector_BasisFromForward(f, r, u);
            EXPECT_VEC_NEAR(r, rA.x, rA.y, rA.z, 2e-6f);
            EXPECT_VEC_NEAR(u, uA.x, uA.y, uA.z, 2e-6f);
        }
}

TEST(AngleMath, RotateYawMayWorkInPlace) {
    Vector out;
    // A quarter turn takes +x to +y, and z passes through unchanged.
    Vector_RotateYaw(Vector(1, 0, 5), 90.0f, out);
    EXPECT_VEC_NEAR(out, 0.0f, 1.0f, 5.0f, 1e-7f);
    for (float degrees : {-135.0f, 0.0f, 12.5f, 90.0f, 400.0f}) {
        const Vector in(3, -2, 7);
        Vector separate, same = in;
        Vector_RotateYaw(in, degrees, separate);
        // Both new components need the old x and y, so storing x before y is computed would spoil
        // the in-place result.
        Vector_RotateYaw(same, degrees, same);
        EXPECT_EQ(Bits(same.x), Bits(separate.x));
        EXPECT_EQ(Bits(same.y), Bits(separate.y));
        EXPECT_EQ(same.z, 7.0f);
    }
}

// ---- Boxes and planes -----------------------------------------------------

TEST(BoxMath, ClampIsTheClosestPointOfTheBox) {
    // Each axis is limited on its own: (-5, 5, 0.5) becomes (-1, 2, 0.5), and a point already on a
    // corner is unchanged.
    const Vector mins(-1, -2, -3), maxs(1, 2, 3);
    const struct {
        Vector point, expected;
    } cases[] = {
        {Vector(0, 0, 0), Vector(0, 0, 0)},
        {Vector(-5, 5, 0.5f), Vector(-1, 2, 0.5f)},
        {Vector(1, -2, 3), Vector(1, -2, 3)},
        {Vector(9, -9, -9), Vector(1, -2, -3)},
    };
    for (const auto& c : cases) {
        Vector out;
        Vector_Clamp(mins, maxs, c.point, out);
        EXPECT_EQ(out, c.expected);
    }
}

TEST(BoxMath, BoundsAccumulate) {
    Vector mins, maxs;
    Bounds_Clear(mins, maxs);
    // The cleared box is inside out, so the first point added becomes both corners. No separate
    // flag for an empty box is needed.
    EXPECT_EQ(mins, Vector(99999, 99999, 99999));
    EXPECT_EQ(maxs, Vector(-99999, -99999, -99999));
    Bounds_AddPoint(Vector(1, -2, 3), mins, maxs);
    EXPECT_EQ(mins, Vector(1, -2, 3));
    EXPECT_EQ(maxs, Vector(1, -2, 3));
    Bounds_AddPoint(Vector(-4, 5, 3), mins, maxs);
    Bounds_AddPoint(Vector(0, 0, 10), mins, maxs);
    // Each axis grows independently, so a corner of the box need not be one of the points: the
    // smallest x and the smallest y came from different ones.
    EXPECT_EQ(mins, Vector(-4, -2, 3));
    EXPECT_EQ(maxs, Vector(1, 5, 10));
}

// Builds the derived fields along with the plane, as Box_PlaneSide depends on them. Only the
// positive unit axes get an axial type; a normal such as (-1, 0, 0) goes in as PLANE_ANYX and is
// handled through its sign bits.
Plane MakePlane(const Vector& normal, float dist) {
    Plane p;
    p.normal = normal;
    p.dist = dist;
    p.type = PLANE_ANYX;
    if (normal.x == 1.0f && normal.y == 0.0f && normal.z == 0.0f) p.type = PLANE_X;
    if (normal.x == 0.0f && normal.y == 1.0f && normal.z == 0.0f) p.type = PLANE_Y;
    if (normal.x == 0.0f && normal.y == 0.0f && normal.z == 1.0f) p.type = PLANE_Z;
    // One bit per negative component: 1 for x, 2 for y, 4 for z, so valid values run from 0 to 7.
    // A normal pointing along (-1, 2, 0.5) gives 1.
    p.signbits =
        static_cast<uint8_t>((normal.x < 0 ? 1 : 0) | (normal.y < 0 ? 2 : 0) | (normal.z < 0 ? 4 : 0));
    return p;
}

TEST(BoxMath, PlaneSideOfAxialPlanes) {
    // For an axial plane only the box's range on that axis matters: y runs from 2 to 4, so a
    // distance of 3 crosses and 4.5 leaves the box behind.
    const Vector mins(-1, 2, 10), maxs(1, 4, 20);
    const struct {
        Vector normal;
        float dist;
        int expected;
    } cases[] = {
        {Vector(1, 0, 0), -1.0f, BOX_FRONT},  // distance equals mins: in front
        {Vector(1, 0, 0), -5.0f, BOX_FRONT},   {Vector(1, 0, 0), 1.0f, BOX_BACK},  // equals maxs: behind
        {Vector(1, 0, 0), 0.0f, BOX_CROSSING}, {Vector(0, 1, 0), 3.0f, BOX_CROSSING},
        {Vector(0, 1, 0), 4.5f, BOX_BACK},     {Vector(0, 0, 1), 10.0f, BOX_FRONT},
        {Vector(0, 0, 1), 20.0f, BOX_BACK},
    };
    for (const auto& c : cases) EXPECT_EQ(Box_PlaneSide(mins, maxs, MakePlane(c.normal, c.dist)), c.expected);
}

// The sign-bit corners give the same answer as testing all eight corners.
TEST(BoxMath, PlaneSideMatchesBruteForce) {
    const Vector mins(-3, -1, 2), maxs(5, 4, 6);
    const Vector normals[] = {Normalized(Vector(1, 1, 1)),      Normalized(Vector(-1, 2, 0.5f)),
                              Normalized(Vector(0.3f, -1, -2)), Normalized(Vector(-1, -1, -1)),
                              Normalized(Vector(-2, 0.1f, 1)),  Normalized(Vector(0.5f, 0.5f, -1))};
    for (const Vector& n : normals)
        for (float dist = -12.0f; dist <= 12.0f; dist += 0.75f) {
            float lo = 1e30f, hi = -1e30f;
            for (int corner = 0; corner < 8; ++corner) {
                // The three bits of corner choose mins or maxs on each axis, which visits all
                // eight corners.
                const Vector p((corner & 1) ? maxs.x : mins.x, (corner & 2) ? maxs.y : mins.y,
                               (corner & 4) ? maxs.z : mins.z);
                const float d = DotProduct(n, p);
                lo = d < lo ? d : lo;
                hi = d > hi ? d : hi;
            }
            // Front if the farthest corner reaches the plane, back if the nearest falls short, and
            // both when the plane cuts the box. A farthest corner exactly on the plane still
            // counts as front here, unlike an axial plane at maxs, which gives back only.
            const int expected = (hi >= dist ? BOX_FRONT : 0) | (lo < dist ? BOX_BACK : 0);
            EXPECT_EQ(Box_PlaneSide(mins, maxs, MakePlane(n, dist)), expected) << dist;
        }
}

TEST(BoxMath, PlaneSideWithInvalidSignBitsUsesZeroDistances) {
    Plane p = MakePlane(Normalized(Vector(1, 1, 1)), 1.0f);
    // Valid sign bits end at 7. With 8 no corners are chosen and both distances stay 0, so the
    // result depends only on dist: 0 < 1 is behind and 0 >= -1 is in front, wherever the box lies.
    p.signbits = 8;
    EXPECT_EQ(Box_PlaneSide(Vector(100, 100, 100), Vector(200, 200, 200), p), BOX_BACK);
    p.dist = -1.0f;
    EXPECT_EQ(Box_PlaneSide(Vector(100, 100, 100), Vector(200, 200, 200), p), BOX_FRONT);
}

TEST(BoxMath, FrustumCull) {
    // The box [-10, 10]^3 seen from inside: six inward planes.
    Plane planes[6] = {MakePlane(Vector(1, 0, 0), -10), MakePlane(Vector(-1, 0, 0), -10),
                       MakePlane(Vector(0, 1, 0), -10), MakePlane(Vector(0, -1, 0), -10),
                       MakePlane(Vector(0, 0, 1), -10), MakePlane(Vector(0, 0, -1), -10)};
    const struct {
        // A box is culled once it lies wholly behind one plane; one that merely crosses is kept.
        // The second plane keeps x up to 10, so the box starting at x 11 goes.
        Vector mins, maxs;
        bool culled;
    } cases[] = {
        {Vector(-1, -1, -1), Vector(1, 1, 1), false},
        {Vector(5, 5, 5), Vector(15, 15, 15), false},  // crossing
        {Vector(11, 0, 0), Vector(12, 1, 1), true},    // beyond -x plane's opposite
        {Vector(0, 0, -30), Vector(1, 1, -20), true},  // behind the sixth plane only
    };
    for (const auto& c : cases) EXPECT_EQ(Frustum_CullBox(c.mins, c.maxs, planes), c.culled);
}

// ---- Lines and segments ---------------------------------------------------

TEST(LineMath, ProjectionAndClosestPoints) {
    const Vector a(1, 1, 0), b(5, 1, 0);
    Vector dir;
    // The parameter is dot(p - a, b - a) over the squared length of b - a: 2 * 4 / 16 = 0.5. It is
    // a fraction of the segment, not a distance.
    EXPECT_EQ(Line_ProjectParameter(Vector(3, 7, 0), a, b, dir), 0.5f);
    EXPECT_EQ(dir, Vector(4, 0, 0));
    EXPECT_EQ(Line_ProjectParameter(Vector(3, 7, 0), a, a, dir), 0.0f);  // degenerate line
    // A squared length of about 1e-6 already counts as degenerate. Dividing by it would give a
    // parameter near 2000.
    EXPECT_EQ(Line_ProjectParameter(Vector(3, 7, 0), a, a + Vector(0.001f, 0, 0), dir), 0.0f);

    const struct {
        Vector point;
        float lineT, segmentT;
        Vector lineClosest, segmentClosest;
        float distance;
    } cases[] = {
        {Vector(3, 4, 0), 0.5f, 0.5f, Vector(3, 1, 0), Vector(3, 1, 0), 3.0f},
        {Vector(9, 4, 0), 2.0f, 1.0f, Vector(9, 1, 0), Vector(5, 1, 0), 5.0f},
        {Vector(-3, 1, 3), -1.0f, 0.0f, Vector(-3, 1, 0), Vector(1, 1, 0), 5.0f},
    };
    for (const auto& c : cases) {
        Vector closest;
        // No case expects -99, so a parameter left unwritten is noticed.
        float t = -99.0f;
        Line_ClosestPoint(c.point, a, b, closest, &t);
        EXPECT_EQ(t, c.lineT);
        EXPECT_EQ(closest, c.lineClosest);
        Segment_ClosestPoint(c.point, a, b, closest, &t);
        EXPECT_EQ(t, c.segmentT);
        EXPECT_EQ(closest, c.segmentClosest);
        EXPECT_EQ(Segment_Distance(c.point, a, b, &t), c.distance);
        EXPECT_EQ(t, c.segmentT);
        EXPECT_EQ(Segment_DistanceSquared(c.point, a, b), c.distance * c.distance);
    }
    Vector closest;
    Line_ClosestPoint(Vector(3, 4, 0), a, b, closest);  // no t wanted
    EXPECT_EQ(closest, Vector(3, 1, 0));
}

// ---- Scalars and angles ------------------------------------------------------

TEST(ScalarMath, Approach) {
    const struct {
        float target, value, speed, expected;
    } cases[] = {{10, 0, 3, 3}, {-10, 0, 3, -3}, {2, 0, 3, 2}, {0, 5, 5, 0}, {1, 1, 0, 1}};
    for (const auto& c : cases) EXPECT_EQ(Value_Approach(c.target, c.value, c.speed), c.expected);
}

TEST(ScalarMath, AngleDifferences) {
    // Both functions take a minus b the short way round, but Angle_WrapDelta corrects by a single
    // turn, so 720 leaves 360 where Angle_Difference gives 0. At exactly half a turn they choose
    // opposite signs, and callers that need a particular one cannot swap them.
    const struct {
        float a, b, difference, wrapDelta;
    } cases[] = {
        {10, 350, 20, 20}, {350, 10, -20, -20},  {180, 0, -180, 180}, {0, 180, 180, -180},
        {720, 0, 0, 360},  {-90, 90, 180, -180}, {45, 30, 15, 15},    {-400, 0, -40, -40},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Angle_Difference(c.a, c.b), c.difference) << c.a << " " << c.b;
        EXPECT_EQ(Angle_WrapDelta(c.a, c.b), c.wrapDelta) << c.a << " " << c.b;
    }
}

TEST(ScalarMath, AngleNormalize) {
    // Whole turns are removed until the angle lies between -180 and 180. Both ends are kept as
    // they are, so 540 gives 180 and -540 gives -180, while 190 wraps to -170.
    const struct {
        float in, out;
    } cases[] = {{540, 180}, {-540, -180}, {190, -170}, {180, 180},  {-180, -180},
                 {0, 0},     {359, -1},    {720, 0},    {-181, 179}, {90.5f, 90.5f}};
    for (const auto& c : cases) EXPECT_EQ(Angle_Normalize(c.in), c.out) << c.in;
}

}  // namespace

// Inside the range, bounds included, the distance is 0; outside it is the gap to the nearer bound,
// so 14 against 0 and 10 gives 4. Swapped bounds mean the same range, and equal bounds leave a
// single point.
TEST(ScalarMath, DistanceOutsideRangeTakesEitherBoundOrder) {
    struct Case {
        float value, a, b, expected;
    };
    const Case cases[] = {
        {5, 0, 10, 0},  {5, 10, 0, 0},  {0, 0, 10, 0},  {10, 10, 0, 0}, {-3, 0, 10, 3},
        {-3, 10, 0, 3}, {14, 0, 10, 4}, {14, 10, 0, 4}, {2, 2, 2, 0},   {-1, 2, 2, 3},
    };
    for (const Case& c : cases) EXPECT_EQ(DistanceOutsideRange(c.value, c.a, c.b), c.expected) << c.value;
}

TEST(VectorMath, LengthsFullAndHorizontal) {
    // sqrt(9 + 16 + 144) is 13. The 2D form leaves z out, so sqrt(9 + 16) gives 5.
    EXPECT_FLOAT_EQ(Vector_Length(Vector(3, 4, 12)), 13.0f);
    EXPECT_FLOAT_EQ(Vector_Length2D(Vector(3, 4, 12)), 5.0f);
    EXPECT_EQ(Vector_Length(Vector()), 0.0f);
}
