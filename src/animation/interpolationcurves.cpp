// Curve kinds and their evaluation. The splines themselves are the math
// library's; this file only picks one per kind and feeds it.
#include "animation/interpolationcurves.h"

#include <cmath>
#include <cstring>

#include "lattice/strtools.h"
#include "math/mathlib.h"
#include "math/spline.h"
#include "plinth/dbg.h"

namespace {

struct CurveKindRow {
    int32_t kind;
    const char* name;
    const char* displayName;  // for editors; the client never shows it
};

// Rows must stand in enum order, because CurveKindName indexes the table by kind while
// CurveKindFromName searches it by name. A new kind needs its row at its own index.
const CurveKindRow kCurveKinds[NUM_CURVE_KINDS] = {
    {CURVE_DEFAULT, "default", "Default"},
    {CURVE_CATMULLROM_NORMALIZE_X, "catmullrom_normalize_x", "Catmull-Rom (Norm X)"},
    {CURVE_EASE_IN, "easein", "Ease In"},
    {CURVE_EASE_OUT, "easeout", "Ease Out"},
    {CURVE_EASE_IN_OUT, "easeinout", "Ease In/Out"},
    {CURVE_BSPLINE, "bspline", "B-Spline"},
    {CURVE_LINEAR_INTERP, "linear_interp", "Linear Interp."},
    {CURVE_KOCHANEK, "kochanek", "Kochanek-Bartels"},
    {CURVE_KOCHANEK_EARLY, "kochanek_early", "Kochanek-Bartels Early"},
    {CURVE_KOCHANEK_LATE, "kochanek_late", "Kochanek-Bartels Late"},
    {CURVE_SIMPLE_CUBIC, "simple_cubic", "Simple Cubic"},
    {CURVE_CATMULLROM, "catmullrom", "Catmull-Rom"},
    {CURVE_CATMULLROM_NORMALIZE, "catmullrom_normalize", "Catmull-Rom (Norm)"},
    {CURVE_CATMULLROM_TANGENT, "catmullrom_tangent", "Catmull-Rom (Tangent)"},
    {CURVE_EXPONENTIAL_DECAY, "exponential_decay", "Exponential Decay"},
    {CURVE_HOLD, "hold", "Hold"},
};

// Kochanek-Bartels settings shared by the three kochanek kinds; only the
// bias differs between them.
constexpr float kKochanekTension = 0.77f;
constexpr float kKochanekContinuity = 0.77f;

constexpr char kCurvePrefix[] = "curve_";
constexpr int32_t kCurvePrefixChars = 6;
constexpr char kCurveJoin[] = "_to_curve_";
// Both prefix lengths leave out the terminating zero and must change together with their strings.
constexpr int32_t kCurveJoinChars = 10;
constexpr int32_t kCurveTextBytes = 128;

// Not clamped: a t outside 0..1 runs past a or b. All components are blended, so x carries the
// time along with the value.
Vector Blend(const Vector& a, const Vector& b, float t) { return a + (b - a) * t; }

}  // namespace

int32_t CurveKindFromName(const char* name) {
    if (!name) return CURVE_DEFAULT;
    for (const CurveKindRow& row : kCurveKinds)
        if (V_CompareNoCase(row.name, name) == 0) return row.kind;
    return CURVE_DEFAULT;
}

const char* CurveKindName(int32_t kind) {
    if (kind < 0 || kind >= NUM_CURVE_KINDS) return nullptr;
    return kCurveKinds[kind].name;
}

// Works on a local copy, because the join is overwritten with a zero to split the text into two
// names. For example, "curve_easein_to_curve_hold" yields kinds 2 and 15, so 2 * 256 + 15 = 527. A
// misspelled name turns only its own half into CURVE_DEFAULT.
int32_t CurveTypeFromText(const char* text) {
    if (!text) return 0;
    char buffer[kCurveTextBytes];
    V_CopyN(buffer, text, sizeof(buffer));
    if (V_CompareNoCaseN(buffer, kCurvePrefix, kCurvePrefixChars) != 0) return 0;
    char* in = buffer + kCurvePrefixChars;
    char* join = V_FindNoCase(in, kCurveJoin);
    // Without the join the text names no pair; treat it as the default.
    if (!join) return 0;
    *join = 0;
    const int32_t inKind = CurveKindFromName(in);
    const int32_t outKind = CurveKindFromName(join + kCurveJoinChars);
    return inKind * 256 + outKind;
}

// Undoes the packing: 527 gives 527 / 256 = 2 for the in kind and 527 % 256 = 15 for the out kind.
// Neither half is checked against NUM_CURVE_KINDS here; EvaluateCurve handles kinds out of range.
void SplitCurveType(int32_t type, int32_t& inKind, int32_t& outKind) {
    inKind = (type / 256) % 256;
    outKind = type % 256;
}

Vector EvaluateCurve(int32_t kind, const Vector& p0, const Vector& p1, const Vector& p2, const Vector& p3,
                     float f) {
    // Starts at zero because the last two kinds write only y; their x is no usable time.
    Vector out(0.0f, 0.0f, 0.0f);
    if (kind < 0 || kind >= NUM_CURVE_KINDS) {
        Warning("Unknown interpolation type %d\n", kind);
        kind = CURVE_CATMULLROM_NORMALIZE_X;
    }
    switch (kind) {
        case CURVE_DEFAULT:
        case CURVE_CATMULLROM_NORMALIZE_X:
            Spline_CatmullRomClamped(p0, p1, p2, p3, f, out);
            break;
        case CURVE_EASE_IN:
            // Fast at first, then settling: halfway through, sin(pi/4) has already covered about
            // 0.71 of the way.
            out = Blend(p1, p2, std::sin(f * MATH_HALF_PI));
            break;
        case CURVE_EASE_OUT:
            // The mirror image of the case above: the sine falls from 1 to 0 as f goes from 0 to
            // 1, so halfway through only about 0.29 is covered.
            out = Blend(p1, p2, 1.0f - std::sin((f + 1.0f) * MATH_HALF_PI));
            break;
        case CURVE_EASE_IN_OUT:
            // The cubic has zero slope at both ends and passes through 0.5 at f = 0.5.
            out = Blend(p1, p2, 3.0f * f * f - 2.0f * f * f * f);
            break;
        case CURVE_BSPLINE:
            Spline_UniformB(p0, p1, p2, p3, f, out);
            break;
        case CURVE_LINEAR_INTERP:
            out = Blend(p1, p2, f);
            break;
        case CURVE_KOCHANEK:
            // The second argument is the bias, the one value that differs among the three kochanek
            // cases.
            Spline_KochanekBartelsClamped(kKochanekTension, 0.0f, kKochanekContinuity, p0, p1, p2, p3, f,
                                          out);
            break;
        case CURVE_KOCHANEK_EARLY:
            Spline_KochanekBartelsClamped(kKochanekTension, -1.0f, kKochanekContinuity, p0, p1, p2, p3, f,
                                          out);
            break;
        case CURVE_KOCHANEK_LATE:
            Spline_KochanekBartelsClamped(kKochanekTension, 1.0f, kKochanekContinuity, p0, p1, p2, p3, f,
                                          out);
            break;
        case CURVE_SIMPLE_CUBIC:
            Spline_SmoothStep(p0, p1, p2, p3, f, out);
            break;
        case CURVE_CATMULLROM:
            Spline_CatmullRom(p0, p1, p2, p3, f, out);
            break;
        case CURVE_CATMULLROM_NORMALIZE:
            Spline_CatmullRomNormalized(p0, p1, p2, p3, f, out);
            break;
        case CURVE_CATMULLROM_TANGENT:
            Spline_CatmullRomTangent(p0, p1, p2, p3, f, out);
            break;
        case CURVE_EXPONENTIAL_DECAY:
            // Needs p2 later than p1, otherwise the value stays at p1. The remaining distance is
            // 0.001 to the power f: about 0.032 at f = 0.5 and still 0.001 at f = 1, so the curve
            // ends just short of p2.
            if (p2.x - p1.x > 0.0f)
                out.y = p1.y + (1.0f - std::pow(0.001f, f)) * (p2.y - p1.y);
            else
                out.y = p1.y;
            break;
        case CURVE_HOLD:
            out.y = p1.y;
            break;
    }
    return out;
}

float EvaluateCurveSegment(int32_t typeA, int32_t typeB, const Vector& p0, const Vector& p1, const Vector& p2,
                           const Vector& p3, float f) {
    int32_t unused = 0, leftKind = 0, rightKind = 0;
    // Only the halves facing this segment count: the low byte of typeA and the high byte of typeB.
    SplitCurveType(typeA, unused, leftKind);
    SplitCurveType(typeB, rightKind, unused);
    // Holds are settled before any blending, so they give a flat segment. The left one wins if
    // both sides hold; a hold on the right alone gives p2's value from the very start of the
    // segment.
    if (leftKind == CURVE_HOLD) return p1.y;
    if (rightKind == CURVE_HOLD) return p2.y;
    if (leftKind == rightKind) return EvaluateCurve(leftKind, p0, p1, p2, p3, f).y;
    const Vector l = EvaluateCurve(leftKind, p0, p1, p2, p3, f);
    const Vector r = EvaluateCurve(rightKind, p0, p1, p2, p3, f);
    // Weighting by f hands over from the leaving kind to the arriving one. With values 0 and 1,
    // linear on the left and ease-in on the right, f = 0.5 gives 0.5 + (0.707 - 0.5) * 0.5, about
    // 0.60.
    return l.y + (r.y - l.y) * f;
}
