// Every curve sums its terms into a local that starts at zero and is written
// out at the end, so the output may even be one of the control points.
#include "math/spline.h"

#include <cmath>

#include "math/fastmath.h"

// Each power of t carries the factor one half, which leaves whole coefficients in the point sums.
// At t = 0 only p2 remains; at t = 1 the p1 and p4 terms cancel and the sum is p3, so consecutive
// segments meet.
void Spline_CatmullRom(const Vector& p1, const Vector& p2, const Vector& p3, const Vector& p4, float t,
                       Vector& out) {
    const float tHalf = t * 0.5f;
    const float t2Half = t * t * 0.5f;
    const float t3Half = t * t * t * 0.5f;
    Vector r;
    r = r + p2;
    r = r + (p3 - p1) * tHalf;
    r = r + (p1 * 2.0f - p2 * 5.0f + p3 * 4.0f - p4) * t2Half;
    r = r + (p2 * 3.0f - p1 - p3 * 3.0f + p4) * t3Half;
    out = r;
}

// Term-by-term derivative of Spline_CatmullRom in t, so the two sets of coefficients must change
// together. It is not normalised: (p3 - p1) / 2 at t = 0 and (p4 - p2) / 2 at t = 1, the slope the
// neighbouring segment has at the same joint.
void Spline_CatmullRomTangent(const Vector& p1, const Vector& p2, const Vector& p3, const Vector& p4, float t,
                              Vector& out) {
    const float t2ThreeHalves = t * t * 1.5f;
    Vector r;
    r = r + (p3 - p1) * 0.5f;
    r = r + (p1 * 2.0f - p2 * 5.0f + p3 * 4.0f - p4) * t;
    r = r + (p2 * 3.0f - p1 - p3 * 3.0f + p4) * t2ThreeHalves;
    out = r;
}

void Spline_CatmullRomNormalized(const Vector& p1, const Vector& p2, const Vector& p3, const Vector& p4,
                                 float t, Vector& out) {
    const Vector inner = p3 - p2;
    const float length = g_FastMath.Sqrt(inner.x * inner.x + inner.y * inner.y + inner.z * inner.z);
    Vector toP1 = p1 - p2;
    Vector toP4 = p4 - p3;
    g_FastMath.Normalize(toP1);
    g_FastMath.Normalize(toP4);
    // Only the directions towards p1 and p4 survive. With an inner length of 2, a p1 lying 10
    // units from p2 is pulled in to 2 units, so a distant outer point cannot dominate the tangent.
    const Vector p1Moved = p2 + toP1 * length;
    const Vector p4Moved = p3 + toP4 * length;
    Spline_CatmullRom(p1Moved, p2, p3, p4Moved, t, out);
}

void Spline_ExtrapolateEnds(const Vector& p1, const Vector& p2, const Vector& p3, const Vector& p4,
                            Vector& p1Out, Vector& p4Out) {
    Vector first = p1;
    Vector last = p4;
    const float dt = p3.x - p2.x;
    // A zero inner span gives nothing to scale to, and an outer segment with zero span would
    // divide by zero; the points concerned then pass through unchanged.
    if (dt != 0.0f) {
        if (p1.x != p2.x) {
            // For x values 0, 2, 3, 7 dt is 1: p1 has span 2 and moves to x = 1, p4 has span 4 and
            // moves to x = 4. y and z shrink by the same ratio, which keeps each segment's slope.
            const float span = p2.x - p1.x;
            const Vector d = p1 - p2;
            first = p2 + Vector(d.x * dt / span, d.y * dt / span, d.z * dt / span);
        }
        if (p4.x != p3.x) {
            const float span = p4.x - p3.x;
            const Vector d = p4 - p3;
            last = p3 + Vector(d.x * dt / span, d.y * dt / span, d.z * dt / span);
        }
    }
    p1Out = first;
    p4Out = last;
}

void Spline_CatmullRomClamped(const Vector& p1, const Vector& p2, const Vector& p3, const Vector& p4, float t,
                              Vector& out) {
    Vector first, last;
    Spline_ExtrapolateEnds(p1, p2, p3, p4, first, last);
    Spline_CatmullRom(first, p2, p3, last, t, out);
}

void Spline_KochanekBartels(float tension, float bias, float continuity, const Vector& p1, const Vector& p2,
                            const Vector& p3, const Vector& p4, float t, Vector& out) {
    // ffa and ffb weigh p2 - p1 and p3 - p2 in the tangent at p2; ffc and ffd weigh p3 - p2 and p4
    // - p3 in the one at p3. With all three parameters 0 each weight is 1 and the curve equals
    // Spline_CatmullRom; tension 1 zeroes both tangents.
    const float ffa = (1.0f - tension) * (1.0f + continuity) * (1.0f + bias);
    const float ffb = (1.0f - tension) * (1.0f - continuity) * (1.0f - bias);
    const float ffc = (1.0f - tension) * (1.0f - continuity) * (1.0f + bias);
    const float ffd = (1.0f - tension) * (1.0f + continuity) * (1.0f - bias);

    const float t3Half = t * t * t * 0.5f;
    const float t2Half = t * t * 0.5f;
    const float tHalf = t * 0.5f;

    Vector r;
    r = r + p1 * (-ffa) * t3Half;
    r = r + p2 * (4.0f + ffa - ffb - ffc) * t3Half;
    r = r + p3 * (-4.0f + ffb + ffc - ffd) * t3Half;
    r = r + p4 * ffd * t3Half;

    r = r + p1 * (2.0f * ffa) * t2Half;
    r = r + p2 * (-6.0f - 2.0f * ffa + 2.0f * ffb + ffc) * t2Half;
    r = r + p3 * (6.0f - 2.0f * ffb - ffc + ffd) * t2Half;
    r = r + p4 * (-ffd) * t2Half;

    r = r + p1 * (-ffa) * tHalf;
    r = r + p2 * (ffa - ffb) * tHalf;
    r = r + p3 * ffb * tHalf;

    r = r + p2;
    out = r;
}

void Spline_KochanekBartelsClamped(float tension, float bias, float continuity, const Vector& p1,
                                   const Vector& p2, const Vector& p3, const Vector& p4, float t,
                                   Vector& out) {
    Vector first, last;
    Spline_ExtrapolateEnds(p1, p2, p3, p4, first, last);
    Spline_KochanekBartels(tension, bias, continuity, first, p2, p3, last, t, out);
}

void Spline_SmoothStep(const Vector& p1, const Vector& p2, const Vector& p3, const Vector& p4, float t,
                       Vector& out) {
    (void)p1;
    (void)p4;
    // 3 times t squared, not 3t times t: the two round differently.
    const float t2 = t * t;
    // The slope is zero at both ends. t = 0.25 gives 0.1875 - 0.03125 = 0.15625 of the way to p3.
    const float s = 3.0f * t2 - 2.0f * (t2 * t);
    Vector r;
    r = r + p2;
    r = r + (p3 - p2) * s;
    out = r;
}

void Spline_SmoothStepSegment(const Vector& p1, const Vector& p2, const Vector& p3, const Vector& p4, float t,
                              Vector& out) {
    Spline_SmoothStep(p1, p2, p3, p4, t, out);
}

// Does not pass through p2 or p3: it starts at (p1 + 4 p2 + p3) / 6 and ends at (p2 + 4 p3 + p4) /
// 6.
void Spline_UniformB(const Vector& p1, const Vector& p2, const Vector& p3, const Vector& p4, float t,
                     Vector& out) {
    // True divisions by 6, not a rounded reciprocal: the curve has to match
    // the other side's bit for bit.
    const float t3 = t * t * t / 6.0f;
    const float t2 = t * t / 6.0f;
    const float t1 = t / 6.0f;
    const Vector base = p1 + p2 * 4.0f + p3;
    Vector r;
    r = r + (p2 * 3.0f - p1 - p3 * 3.0f + p4) * t3;
    r = r + (p1 * 3.0f - p2 * 6.0f + p3 * 3.0f) * t2;
    r = r + (p3 * 3.0f - p1 * 3.0f) * t1;
    // Divided per component because Vector's operator/ multiplies by a reciprocal.
    r = r + Vector(base.x / 6.0f, base.y / 6.0f, base.z / 6.0f);
    out = r;
}

float Curve_Bias(float x, float amount) {
    // The factor approximates 1 / ln(0.5), so x = 0.5 maps to about amount: amount 0.25 gives
    // exponent 2, and 0.5 squared is 0.25. amount must be positive for the logarithm to be finite.
    const float exponent = std::log(amount) * -1.4427f;
    return std::pow(x, exponent);
}

// Maps 0, 0.5 and 1 to themselves and flattens at both ends; 0.25 gives about 0.146. Worked in
// double and narrowed once at the end.
float Curve_CosineEase(float x) {
    return static_cast<float>((1.0 - std::cos(3.141592653589793 * static_cast<double>(x))) * 0.5);
}
