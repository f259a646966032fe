// Curve kinds: names, the text form of a curve type, and the evaluation of
// each kind through four points.
#include <gtest/gtest.h>

#include <cmath>

#include "animation/interpolationcurves.h"
#include "tests/support/testsupport.h"

namespace {

TEST(Curves, TypeFromText) {
    struct Case {
        const char* text;
        int32_t type;
    };
    const Case cases[] = {
        {"curve_easein_to_curve_hold", 0x020F},
        {"curve_linear_interp_to_curve_hold", 0x060F},
        {"CURVE_Linear_Interp_TO_CURVE_Hold", 0x060F},
        {"curve_nosuchkind_to_curve_easein", 0x0002},
        {"curve_kochanek_late_to_curve_catmullrom_tangent", 0x090D},
        {"linear_interp_to_curve_hold", 0},  // no prefix
        {"curve_easein", 0},                 // no join
        {"curve_", 0},
        {"", 0},
        {nullptr, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(CurveTypeFromText(c.text), c.type) << (c.text ? c.text : "(null)");
}

TEST(Curves, LongTextIsReadWithinItsBuffer) {
    // The join sits past the 127 characters that are read, so it is not found.
    std::string text = "curve_easein";
    text += std::string(200, 'x');
    text += "_to_curve_hold";
    EXPECT_EQ(CurveTypeFromText(text.c_str()), 0);
}

TEST(Curves, KindNamesAndSplit) {
    for (int32_t kind = 0; kind < NUM_CURVE_KINDS; ++kind)
        EXPECT_EQ(CurveKindFromName(CurveKindName(kind)), kind) << CurveKindName(kind);
    EXPECT_EQ(CurveKindFromName("HOLD"), CURVE_HOLD);
    EXPECT_EQ(CurveKindFromName("nothing"), CURVE_DEFAULT);
    EXPECT_EQ(CurveKindName(NUM_CURVE_KINDS), nullptr);
    int32_t in = -1, out = -1;
    SplitCurveType(0x060F, in, out);
    EXPECT_EQ(in, 6);
    EXPECT_EQ(out, 15);
}

TEST(Curves, EndpointsAndShapes) {
    // Points on a rising line, so every interpolating kind meets P1 at f = 0
    // and P2 at f = 1.
    const Vector p0(0, 0, 0), p1(1, 0.2f, 0), p2(2, 0.8f, 0), p3(3, 1, 0);
    const int32_t interpolating[] = {
        CURVE_DEFAULT,       CURVE_CATMULLROM_NORMALIZE_X, CURVE_EASE_IN,    CURVE_EASE_OUT,
        CURVE_EASE_IN_OUT,   CURVE_LINEAR_INTERP,          CURVE_KOCHANEK,   CURVE_KOCHANEK_EARLY,
        CURVE_KOCHANEK_LATE, CURVE_SIMPLE_CUBIC,           CURVE_CATMULLROM, CURVE_CATMULLROM_NORMALIZE};
    for (int32_t kind : interpolating) {
        EXPECT_NEAR(EvaluateCurve(kind, p0, p1, p2, p3, 0.0f).y, 0.2f, 1e-5f) << CurveKindName(kind);
        EXPECT_NEAR(EvaluateCurve(kind, p0, p1, p2, p3, 1.0f).y, 0.8f, 1e-5f) << CurveKindName(kind);
    }
    // Ease in rises fast at the start, ease out slowly; linear is in between.
    const float in = EvaluateCurve(CURVE_EASE_IN, p0, p1, p2, p3, 0.25f).y;
    const float lin = EvaluateCurve(CURVE_LINEAR_INTERP, p0, p1, p2, p3, 0.25f).y;
    const float outv = EvaluateCurve(CURVE_EASE_OUT, p0, p1, p2, p3, 0.25f).y;
    EXPECT_FLOAT_EQ(lin, 0.35f);
    EXPECT_GT(in, lin);
    EXPECT_LT(outv, lin);
    EXPECT_NEAR(in, 0.2f + 0.6f * std::sin(0.25f * 1.5707963f), 1e-6f);
    // Hold keeps P1; its x stays 0.
    const Vector hold = EvaluateCurve(CURVE_HOLD, p0, p1, p2, p3, 0.9f);
    EXPECT_EQ(hold.x, 0.0f);
    EXPECT_FLOAT_EQ(hold.y, 0.2f);
    // The B-spline approximates: at f = 0 it sits at (P0 + 4 P1 + P2) / 6.
    EXPECT_NEAR(EvaluateCurve(CURVE_BSPLINE, p0, p1, p2, p3, 0.0f).y, (0.0f + 0.8f + 0.8f) / 6.0f, 1e-6f);
    // The tangent kind gives a slope: (P2 - P0) / 2 at f = 0.
    EXPECT_NEAR(EvaluateCurve(CURVE_CATMULLROM_TANGENT, p0, p1, p2, p3, 0.0f).y, 0.4f, 1e-6f);
}

TEST(Curves, ExponentialDecay) {
    const Vector p0(0, 0, 0), p1(0, 0, 0), p2(2, 1, 0), p3(3, 1, 0);
    const Vector v = EvaluateCurve(CURVE_EXPONENTIAL_DECAY, p0, p1, p2, p3, 0.5f);
    EXPECT_NEAR(v.y, 1.0f - std::sqrt(0.001f), 1e-5f);
    EXPECT_NEAR(v.y, 0.968f, 1e-3f);
    EXPECT_EQ(v.x, 0.0f);
    // No forward span: stays at P1.
    EXPECT_FLOAT_EQ(EvaluateCurve(CURVE_EXPONENTIAL_DECAY, p0, p2, p1, p3, 0.5f).y, 1.0f);
}

TEST(Curves, UnknownKindWarnsEachTimeAndActsAsDefault) {
    const Vector p0(0, 0, 0), p1(1, 0.1f, 0), p2(2, 0.9f, 0), p3(5, 0.95f, 0);
    qmtest::SpewCapture spew;
    const Vector expected = EvaluateCurve(CURVE_CATMULLROM_NORMALIZE_X, p0, p1, p2, p3, 0.3f);
    EXPECT_EQ(spew.Count(SpewType::Warning), 0);
    for (int32_t kind : {20, -1}) {
        spew.Clear();
        const Vector v = EvaluateCurve(kind, p0, p1, p2, p3, 0.3f);
        EXPECT_EQ(v.x, expected.x);
        EXPECT_EQ(v.y, expected.y);
        ASSERT_EQ(spew.Count(SpewType::Warning), 1);
        EXPECT_EQ(spew.Text(SpewType::Warning), "Unknown interpolation type " + std::to_string(kind) + "\n");
    }
}

}  // namespace
