/*
 * Checks the spline functions and two easing curves against end points, numeric slopes, identities
 * between splines and exact float bit patterns. Most tests walk the shared control points in
 * kSets. Functions that fit the SplineFn signature are also listed in kSplineBits, which feeds
 * both the bit check and the check that the output may overwrite an input. The bit comparisons
 * depend on the order of the float operations, so an algebraically equal rewrite of a spline can
 * pass the tolerance tests and still fail them.
 */
#include <cmath>

#include "math/mathlib.h"
#include "math/spline.h"
#include "mathtest.h"

using mathtest::Bits;

namespace {

// For the interpolating splines the curve runs from p2 to p3, while p1 and p4 only shape its
// tangents.
struct ControlPoints {
    Vector p1, p2, p3, p4;
};

// The third set puts all four points in one place, so every length and span is zero, the case
// where a division by distance would give NaN. The fourth has very uneven spacing. Tests pick sets
// by index, so the order matters.
const ControlPoints kSets[] = {
    {Vector(0, 0, 0), Vector(1, 2, -1), Vector(3, 1, 2), Vector(4, -2, 5)},
    {Vector(-10, 5, 0), Vector(0, 0, 0), Vector(10, 0, 0), Vector(20, 5, 0)},
    {Vector(1, 1, 1), Vector(1, 1, 1), Vector(1, 1, 1), Vector(1, 1, 1)},
    {Vector(0.5f, 100, -3), Vector(2, -40, 7), Vector(2.5f, 60, 7.5f), Vector(9, 0, -1)},
};

using SplineFn = void (*)(const Vector&, const Vector&, const Vector&, const Vector&, float, Vector&);

TEST(Splines, CatmullRomPassesThroughTheInnerPoints) {
    for (const ControlPoints& c : kSets) {
        Vector out;
        Spline_CatmullRom(c.p1, c.p2, c.p3, c.p4, 0.0f, out);
        // At t 0 the terms carrying t vanish and p2 must come back exactly. At t 1 several terms
        // are summed, so rounding is allowed for.
        EXPECT_EQ(out, c.p2);
        Spline_CatmullRom(c.p1, c.p2, c.p3, c.p4, 1.0f, out);
        EXPECT_VEC_NEAR(out, c.p3.x, c.p3.y, c.p3.z, 1e-5f);
        Spline_CatmullRomClamped(c.p1, c.p2, c.p3, c.p4, 0.0f, out);
        EXPECT_EQ(out, c.p2);
        Spline_CatmullRomNormalized(c.p1, c.p2, c.p3, c.p4, 1.0f, out);
        EXPECT_VEC_NEAR(out, c.p3.x, c.p3.y, c.p3.z, 1e-5f);
    }
}

TEST(Splines, TangentIsTheDerivative) {
    for (const ControlPoints& c : kSets) {
        Vector tangent;
        Spline_CatmullRomTangent(c.p1, c.p2, c.p3, c.p4, 0.0f, tangent);
        const Vector expected = (c.p3 - c.p1) * 0.5f;
        EXPECT_VEC_NEAR(tangent, expected.x, expected.y, expected.z, 1e-6f);
        for (float t = 0.1f; t < 1.0f; t += 0.2f) {
            Vector a, b;
            // A power of two keeps h and the factor 0.5 / h = 512 exact. That factor also
            // multiplies the rounding error of a and b, which is why the tolerance below is so
            // much wider than the one at t 0.
            const float h = 1.0f / 1024.0f;
            Spline_CatmullRom(c.p1, c.p2, c.p3, c.p4, t - h, a);
            Spline_CatmullRom(c.p1, c.p2, c.p3, c.p4, t + h, b);
            const Vector slope = (b - a) * (0.5f / h);
            Spline_CatmullRomTangent(c.p1, c.p2, c.p3, c.p4, t, tangent);
            EXPECT_VEC_NEAR(tangent, slope.x, slope.y, slope.z, 2e-2f);
        }
    }
}

TEST(Splines, KochanekBartelsWithoutShapingIsCatmullRom) {
    for (const ControlPoints& c : kSets)
        for (float t = 0.0f; t <= 1.0f; t += 0.125f) {
            // The step of 0.125 is exact in binary, so the loop reaches t = 1 itself and covers
            // both ends.
            Vector kb, cr;
            Spline_KochanekBartels(0, 0, 0, c.p1, c.p2, c.p3, c.p4, t, kb);
            Spline_CatmullRom(c.p1, c.p2, c.p3, c.p4, t, cr);
            EXPECT_VEC_NEAR(kb, cr.x, cr.y, cr.z, 2e-5f);
            Spline_KochanekBartelsClamped(0, 0, 0, c.p1, c.p2, c.p3, c.p4, t, kb);
            Spline_CatmullRomClamped(c.p1, c.p2, c.p3, c.p4, t, cr);
            EXPECT_VEC_NEAR(kb, cr.x, cr.y, cr.z, 2e-5f);
        }
    // Full tension flattens the tangents: the curve runs straight from p2 to p3.
    const ControlPoints& c = kSets[0];
    Vector out;
    Spline_KochanekBartels(1, 0, 0, c.p1, c.p2, c.p3, c.p4, 0.5f, out);
    // With zero tangents, halfway in t is halfway in space: (1, 2, -1) and (3, 1, 2) give (2, 1.5,
    // 0.5).
    const Vector mid = (c.p2 + c.p3) * 0.5f;
    EXPECT_VEC_NEAR(out, mid.x, mid.y, mid.z, 1e-6f);
}

TEST(Splines, ExtrapolateEnds) {
    Vector p1Out, p4Out;
    // Outer points moved along their segments to the inner x span of 2.
    Spline_ExtrapolateEnds(Vector(-4, 8, 0), Vector(0, 0, 0), Vector(2, 1, 0), Vector(3, 2, 1), p1Out, p4Out);
    // The first outer span is 4, so p1 moves to half its offset from p2. The last one is 1, so p4
    // moves to twice its offset from p3: (2, 1, 0) + 2 * (1, 1, 1).
    EXPECT_VEC_NEAR(p1Out, -2.0f, 4.0f, 0.0f, 1e-6f);
    EXPECT_VEC_NEAR(p4Out, 4.0f, 3.0f, 2.0f, 1e-6f);
    // No inner span: nothing moves.
    Spline_ExtrapolateEnds(Vector(-4, 8, 0), Vector(1, 0, 0), Vector(1, 1, 0), Vector(3, 2, 1), p1Out, p4Out);
    // The outputs still held the moved points of the previous call, so this also shows that they
    // are written when nothing moves.
    EXPECT_EQ(p1Out, Vector(-4, 8, 0));
    EXPECT_EQ(p4Out, Vector(3, 2, 1));
    // An outer point level with its inner one in x stays where it is.
    Spline_ExtrapolateEnds(Vector(0, 5, 5), Vector(0, 0, 0), Vector(2, 1, 0), Vector(2, 9, 9), p1Out, p4Out);
    // Here the outer spans are zero, and scaling by inner over outer span would divide by zero.
    EXPECT_EQ(p1Out, Vector(0, 5, 5));
    EXPECT_EQ(p4Out, Vector(2, 9, 9));
}

TEST(Splines, NormalizedMovesOuterPointsToTheInnerLength) {
    // Outer points already at the inner distance: the plain curve.
    const Vector p1(-1, 0, 0), p2(0, 0, 0), p3(1, 0, 0), p4(1, 1, 0);
    for (float t : {0.25f, 0.5f, 0.75f}) {
        Vector a, b;
        Spline_CatmullRomNormalized(p1, p2, p3, p4, t, a);
        Spline_CatmullRom(p1, p2, p3, p4, t, b);
        EXPECT_VEC_NEAR(a, b.x, b.y, b.z, 1e-6f);
        // A far outer point along the same direction changes nothing.
        Spline_CatmullRomNormalized(Vector(-50, 0, 0), p2, p3, Vector(1, 30, 0), t, a);
        // Distances of 50 and 30 are both brought back to the inner length of 1, which gives the
        // same p1 and p4 as above.
        EXPECT_VEC_NEAR(a, b.x, b.y, b.z, 1e-6f);
    }
}

// The B-spline weights are true divisions by 6; a reciprocal of 6 rounds
// differently for many t.
TEST(Splines, UniformBDividesBySix) {
    const float ts[] = {0.1f, 0.2f, 0.37f, 0.55f, 0.7f, 0.9f};
    for (const ControlPoints& c : kSets) {
        for (float t : ts) {
            Vector out;
            Spline_UniformB(c.p1, c.p2, c.p3, c.p4, t, out);
            for (int i = 0; i < 3; ++i) {
                const float cubic = -c.p1[i] + 3.0f * c.p2[i] - 3.0f * c.p3[i] + c.p4[i];
                const float square = 3.0f * c.p1[i] - 6.0f * c.p2[i] + 3.0f * c.p3[i];
                const float linear = -3.0f * c.p1[i] + 3.0f * c.p3[i];
                // The order is part of the expectation: the sum starts at zero and takes the cubic
                // term first, and each power of t is divided by 6 before it meets its coefficient.
                float expected = 0.0f;
                expected += t * t * t / 6.0f * cubic;
                expected += t * t / 6.0f * square;
                expected += t / 6.0f * linear;
                expected += (c.p1[i] + 4.0f * c.p2[i] + c.p3[i]) / 6.0f;
                EXPECT_EQ(Bits(out[i]), Bits(expected)) << "t " << t << " component " << i;
            }
        }
    }
}

// The smooth-step weight is 3 times t squared minus 2 times t cubed; taking
// 3t first and then times t rounds differently for about a third of all t.
TEST(Splines, SmoothStepWeightSquaresFirst) {
    const ControlPoints& c = kSets[3];
    for (int i = 0; i <= 100; ++i) {
        // Dividing an integer index keeps rounding from building up over the hundred steps.
        const float t = static_cast<float>(i) / 100.0f;
        const float square = t * t;
        const float weight = 3.0f * square - 2.0f * (square * t);
        Vector out;
        Spline_SmoothStep(c.p1, c.p2, c.p3, c.p4, t, out);
        for (int k = 0; k < 3; ++k) {
            // Only p2 and p3 enter the result. At t 0.5 the weight is 0.75 - 0.25 = 0.5, the
            // midpoint.
            const float expected = c.p2[k] + (c.p3[k] - c.p2[k]) * weight;
            EXPECT_EQ(Bits(out[k]), Bits(expected)) << "t " << t << " component " << k;
        }
    }
}

TEST(Splines, UniformBAndSmoothStep) {
    for (const ControlPoints& c : kSets) {
        Vector out;
        Spline_UniformB(c.p1, c.p2, c.p3, c.p4, 0.0f, out);
        // A uniform B-spline does not pass through its control points: it starts at a 1-4-1
        // average around p2 and ends at one around p3. In the first set x starts at (0 + 4 + 3) /
        // 6.
        const Vector start = (c.p1 + c.p2 * 4.0f + c.p3) * (1.0f / 6.0f);
        EXPECT_VEC_NEAR(out, start.x, start.y, start.z, 1e-5f);
        Spline_UniformB(c.p1, c.p2, c.p3, c.p4, 1.0f, out);
        const Vector end = (c.p2 + c.p3 * 4.0f + c.p4) * (1.0f / 6.0f);
        EXPECT_VEC_NEAR(out, end.x, end.y, end.z, 1e-4f);

        Vector mid, segment;
        Spline_SmoothStep(c.p1, c.p2, c.p3, c.p4, 0.5f, mid);
        // The absurd outer points must have no effect on the segment form, so its result has to
        // equal mid.
        Spline_SmoothStepSegment(Vector(1e6f, 0, 0), c.p2, c.p3, Vector(), 0.5f, segment);
        const Vector expected = (c.p2 + c.p3) * 0.5f;
        EXPECT_VEC_NEAR(mid, expected.x, expected.y, expected.z, 1e-5f);
        EXPECT_EQ(mid, segment);
        Spline_SmoothStep(c.p1, c.p2, c.p3, c.p4, 0.0f, out);
        EXPECT_EQ(out, c.p2);
        Spline_SmoothStep(c.p1, c.p2, c.p3, c.p4, 1.0f, out);
        EXPECT_VEC_NEAR(out, c.p3.x, c.p3.y, c.p3.z, 1e-5f);
    }
}

struct SplineBits {
    const char* name;
    SplineFn fn;
    uint32_t bits[3];
};

// Fixes the three shaping parameters so that the function fits SplineFn. All are nonzero, so each
// takes part in the expected bits.
void KochanekBartelsShaped(const Vector& p1, const Vector& p2, const Vector& p3, const Vector& p4, float t,
                           Vector& out) {
    Spline_KochanekBartels(0.2f, -0.3f, 0.5f, p1, p2, p3, p4, t, out);
}

// The bits belong to the first control set at t 0.37 and have to be taken again if either changes.
const SplineBits kSplineBits[] = {
    {"catmull-rom", &Spline_CatmullRom, {0x3FDAD75Bu, 0x3FF7E019u, 0xBE3C1D6Bu}},
    {"tangent", &Spline_CatmullRomTangent, {0x400CC155u, 0xBF464F76u, 0x4048DED2u}},
    {"kochanek-bartels", &KochanekBartelsShaped, {0x3FD52C16u, 0x3FFEAD9Du, 0xBE83948Au}},
    {"uniform b", &Spline_UniformB, {0x3FE2F946u, 0x3FBE79CEu, 0x3E8DAB5Du}},
    {"normalized", &Spline_CatmullRomNormalized, {0x3FE094B2u, 0x3FFF724Bu, 0xBE51050Bu}},
    {"clamped", &Spline_CatmullRomClamped, {0x3FDEB852u, 0x400D9DB2u, 0xBEC5E3B8u}},
    {"smooth step", &Spline_SmoothStep, {0x3FCF3472u, 0x3FD865C7u, 0xBD931550u}},
};

TEST(Splines, Bits) {
    const ControlPoints& c = kSets[0];
    for (const SplineBits& s : kSplineBits) {
        Vector out;
        s.fn(c.p1, c.p2, c.p3, c.p4, 0.37f, out);
        EXPECT_EQ(Bits(out.x), s.bits[0]) << s.name;
        EXPECT_EQ(Bits(out.y), s.bits[1]) << s.name;
        EXPECT_EQ(Bits(out.z), s.bits[2]) << s.name;
    }
}

TEST(Splines, OutputMayBeAControlPoint) {
    const ControlPoints& c = kSets[3];
    for (const SplineBits& s : kSplineBits) {
        Vector separate;
        s.fn(c.p1, c.p2, c.p3, c.p4, 0.6f, separate);
        // The output is the same object as the second input. A function that stored part of the
        // result and then read p2 again would mix old and new values.
        Vector p2 = c.p2;
        s.fn(c.p1, p2, c.p3, c.p4, 0.6f, p2);
        EXPECT_EQ(p2, separate) << s.name;
    }
}

TEST(Curves, BiasAndCosineEase) {
    for (float x : {0.0f, 0.25f, 0.5f, 0.9f, 1.0f}) {
        // -1.4427 is 1/ln 2 to five figures: the identity holds to about 5e-6.
        EXPECT_NEAR(Curve_Bias(x, 0.5f), x, 1e-5f);
        // The curve is pinned at 0 and 1 whatever the amount, so the strict comparisons hold only
        // between them.
        if (x > 0.0f && x < 1.0f) {
            EXPECT_GT(Curve_Bias(x, 0.8f), x);
            EXPECT_LT(Curve_Bias(x, 0.2f), x);
        }
    }
    // The exponent is ln(amount) / ln(0.5), which is 2 for an amount of 0.25, and 0.5 squared is
    // 0.25.
    EXPECT_NEAR(Curve_Bias(0.5f, 0.25f), 0.25f, 1e-4f);  // amount 0.25 squares
    EXPECT_EQ(Curve_CosineEase(0.0f), 0.0f);
    EXPECT_EQ(Curve_CosineEase(0.5f), 0.5f);
    EXPECT_EQ(Curve_CosineEase(1.0f), 1.0f);
    EXPECT_NEAR(Curve_CosineEase(0.25f), (1.0 - std::cos(M_PI / 4.0)) / 2.0, 1e-7);
}

}  // namespace
