// Curve kinds of sampled ramps and flex tracks, the curve type that pairs an
// arriving and a leaving kind, and the evaluation of a kind through four
// points.
#pragma once
#include <cstdint>

#include "math/vector.h"

enum CurveKind : int32_t {
    CURVE_DEFAULT = 0,
    CURVE_CATMULLROM_NORMALIZE_X,
    CURVE_EASE_IN,
    CURVE_EASE_OUT,
    CURVE_EASE_IN_OUT,
    CURVE_BSPLINE,
    CURVE_LINEAR_INTERP,
    CURVE_KOCHANEK,
    CURVE_KOCHANEK_EARLY,
    CURVE_KOCHANEK_LATE,
    CURVE_SIMPLE_CUBIC,
    CURVE_CATMULLROM,
    CURVE_CATMULLROM_NORMALIZE,
    CURVE_CATMULLROM_TANGENT,
    CURVE_EXPONENTIAL_DECAY,
    CURVE_HOLD,
    NUM_CURVE_KINDS
};

// A curve type: in kind (arriving at the sample) in the high byte, out kind
// (leaving it) in the low byte. 0 means the owner's default, this one.
constexpr int32_t kDefaultCurveType = CURVE_CATMULLROM_NORMALIZE_X * 256 + CURVE_CATMULLROM_NORMALIZE_X;

// Case-insensitive; an unknown name (or null) gives CURVE_DEFAULT.
int32_t CurveKindFromName(const char* name);
// The kind's name, or null outside 0..NUM_CURVE_KINDS-1.
const char* CurveKindName(int32_t kind);
// "curve_<in>_to_curve_<out>" → in × 256 + out; any other text gives 0,
// including a "curve_" text without "_to_curve_". Reads at most 127
// characters of the text.
int32_t CurveTypeFromText(const char* text);
void SplitCurveType(int32_t type, int32_t& inKind, int32_t& outKind);

// p0..p3 are (time, value, 0); f runs from p1 to p2. Kinds 14 and 15 set
// only y. An unknown kind warns "Unknown interpolation type %d\n" and is
// evaluated as CURVE_CATMULLROM_NORMALIZE_X.
Vector EvaluateCurve(int32_t kind, const Vector& p0, const Vector& p1, const Vector& p2, const Vector& p3,
                     float f);

// The value between two samples p1 and p2 (with their neighbours p0 and
// p3) of the curve types typeA and typeB: the kind leaving the first and
// the kind entering the second decide. A hold keeps that sample's value;
// two different kinds blend by the fraction f. Not clamped.
float EvaluateCurveSegment(int32_t typeA, int32_t typeB, const Vector& p0, const Vector& p1, const Vector& p2,
                           const Vector& p3, float f);
