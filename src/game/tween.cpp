// The easing curves and the tween that runs them. Every curve is worked in
// single precision with the single-precision constants below, so a run ends
// on the same numbers on every machine the game runs on.
#include "game/tween.h"

#include <cmath>

#include "engine/globals.h"
#include "frame/engineinterfaces.h"

namespace {

// The sine curves turn a share of the run into an angle with these. The elastic curves need the
// last two as a pair: kInvTwoPi makes an angle into a time shift, and kTwoPiSixDecimals makes time
// back into an angle.
constexpr float kHalfPi = 1.570796f;
constexpr float kPi = 3.141592f;
constexpr float kTwoPiSixDecimals = 6.283185f;
constexpr float kInvTwoPi = 0.15915495f;
// The back curves' overshoot when the owner gives none (about 10 %).
constexpr float kBackOvershoot = 1.70158f;
// The in-out back curve overshoots each half by this much more.
constexpr float kBackInOutScale = 1.525f;
// The elastic curves' period as a share of the run when none is given.
constexpr float kElasticPeriodShare = 0.3f;
constexpr float kElasticInOutPeriodShare = 0.45f;
// The bounce segments: bounds of s and the landing offsets of each bounce.
constexpr float kBounceFactor = 7.5625f;
constexpr float kBounce1 = 0.36363637f;  // 1 / 2.75
constexpr float kBounce2 = 0.72727275f;  // 2 / 2.75
constexpr float kBounce3 = 0.90909094f;  // 2.5 / 2.75
// Each centre is the middle of its segment, where that bounce is farthest from the landing value:
// (0.36363637 + 0.72727275) / 2 = 0.54545456. The last segment ends at s = 1.
constexpr float kBounceCentre2 = 0.54545456f;
constexpr float kBounceCentre3 = 0.8181818f;
constexpr float kBounceCentre4 = 0.95454544f;

// A frame at least this long is a hitch: the animation does not jump over it.
constexpr float kHitchSeconds = 0.25f;

float Abs(float x) { return std::fabs(x); }
float Sin(float x) { return std::sin(x); }
float Cos(float x) { return std::cos(x); }
float Pow2(float x) { return std::exp2(x); }

// The shift of an elastic curve's wave and its amplitude: an amplitude
// smaller than the change is raised to it.
void ElasticShape(float c, float p, float& a, float& sigma) {
    // The change keeps its sign when it becomes the amplitude, so a falling run swings the right
    // way: c = -10 with a = 0 gives a = -10 and a shift of a quarter period. Past this test a is
    // at least |c|, which keeps c / a within the range asin accepts; the caller has already dealt
    // with both being zero.
    if (Abs(c) > a) {
        a = c;
        sigma = p / 4.0f;
    } else {
        // With c = 10 and a = 20, asin(0.5) is about 0.5236, so the shift is about p / 12. It
        // places the wave so that it meets the run's end values exactly where its swing equals c.
        sigma = p * std::asin(c / a) * kInvTwoPi;
    }
}

// Four parabolas of the same steepness, each touching b + c where it meets the next. At s = 1 the
// last one has u = 0.04545, and 7.5625 * u * u + 0.984375 comes to 1, so the curve lands on its
// end value.
float BounceOut(float b, float c, float s) {
    if (s < kBounce1) return b + c * (kBounceFactor * s * s);
    if (s < kBounce2) {
        const float u = s - kBounceCentre2;
        return b + c * (kBounceFactor * u * u + 0.75f);
    }
    if (s < kBounce3) {
        const float u = s - kBounceCentre3;
        return b + c * (kBounceFactor * u * u + 0.9375f);
    }
    const float u = s - kBounceCentre4;
    return b + c * (kBounceFactor * u * u + 0.984375f);
}

}  // namespace

// Time is not clamped here: callers keep it between start_time and end_time, since the circular
// curves take the root of a negative number outside the run. tween::update does so by ending or
// restarting a run before it asks for a value.
float Ease_Value(int32_t kind, float from, float to, float start_time, float time, float end_time, float param1,
                 float param2) {
    if (kind <= kEaseNone || kind >= kEaseKindCount) return from;
    const float b = from;
    const float c = to - from;
    const float t = time - start_time;
    const float d = end_time - start_time;
    // Every curve divides by the run's length; a run of none is over.
    if (d == 0.0f) return to;
    const float s = t / d;
    // Runs from 0 to 2 over the run, so an in-out curve changes halves at h = 1, and h - 2 counts
    // from -1 up to 0 in the second half.
    const float h = t / (d / 2.0f);
    // Zero means "use the default", so an overshoot of exactly zero cannot be asked for.
    const float k = param1 != 0.0f ? param1 : kBackOvershoot;

    switch (kind) {
        case kEaseLinear:
            return b + c * t / d;
        case kEaseQuadIn:
            return b + c * s * s;
        case kEaseQuadOut:
            // From 0 to 10 at s = 0.5 this is 0 - 10 * 0.5 * -1.5 = 7.5: three quarters of the way
            // at half time.
            return b - c * s * (s - 2.0f);
        case kEaseQuadInOut:
            if (h < 1.0f) return b + c / 2.0f * h * h;
            // At h = 1 the bracket is -1, which gives b + c / 2, the value where the first half
            // stops.
            return b - c / 2.0f * ((h - 1.0f) * (h - 3.0f) - 1.0f);
        case kEaseCubicIn:
            return b + c * s * s * s;
        case kEaseCubicOut: {
            // The out curves are the in curves run backwards: u goes from -1 to 0. An odd power
            // starts at -1 and needs + 1 to begin at b; the even power of the quartic starts at 1,
            // hence its changed signs.
            const float u = s - 1.0f;
            return b + c * (u * u * u + 1.0f);
        }
        case kEaseCubicInOut: {
            if (h < 1.0f) return b + c / 2.0f * h * h * h;
            const float u = h - 2.0f;
            return b + c / 2.0f * (u * u * u + 2.0f);
        }
        case kEaseQuartIn:
            return b + c * s * s * s * s;
        case kEaseQuartOut: {
            const float u = s - 1.0f;
            return b - c * (u * u * u * u - 1.0f);
        }
        case kEaseQuartInOut: {
            if (h < 1.0f) return b + c / 2.0f * h * h * h * h;
            const float u = h - 2.0f;
            return b - c / 2.0f * (u * u * u * u - 2.0f);
        }
        case kEaseQuintIn:
            return b + c * s * s * s * s * s;
        case kEaseQuintOut: {
            const float u = s - 1.0f;
            return b + c * (u * u * u * u * u + 1.0f);
        }
        case kEaseQuintInOut: {
            if (h < 1.0f) return b + c / 2.0f * h * h * h * h * h;
            const float u = h - 2.0f;
            return b + c / 2.0f * (u * u * u * u * u + 2.0f);
        }
        case kEaseSineIn:
            return b + c * (1.0f - Cos(s * kHalfPi));
        case kEaseSineOut:
            return b + c * Sin(s * kHalfPi);
        case kEaseSineInOut:
            return b - c / 2.0f * (Cos(s * kPi) - 1.0f);
        case kEaseExpoIn:
            // 2 to the power -10 is not zero: without this test a run with a change of 1024 would
            // start 1 away from its start value. The out curve misses its end by the same share,
            // so the exact ends are answered by tests.
            if (t == 0.0f) return b;
            return b + c * Pow2(10.0f * (s - 1.0f));
        case kEaseExpoOut:
            if (t == d) return b + c;
            return b + c * (1.0f - Pow2(-10.0f * s));
        case kEaseExpoInOut:
            if (t == 0.0f) return b;
            if (t == d) return b + c;
            if (h < 1.0f) return b + c / 2.0f * Pow2(10.0f * (h - 1.0f));
            return b + c / 2.0f * (2.0f - Pow2(-10.0f * (h - 1.0f)));
        case kEaseCircIn:
            return b - c * (std::sqrt(1.0f - s * s) - 1.0f);
        case kEaseCircOut: {
            const float u = s - 1.0f;
            return b + c * std::sqrt(1.0f - u * u);
        }
        case kEaseCircInOut: {
            if (h < 1.0f) return b - c / 2.0f * (std::sqrt(1.0f - h * h) - 1.0f);
            const float u = h - 2.0f;
            return b + c / 2.0f * (std::sqrt(1.0f - u * u) + 1.0f);
        }
        case kEaseElasticIn:
        case kEaseElasticOut:
        case kEaseElasticInOut: {
            if (t == 0.0f) return b;
            if (kind == kEaseElasticInOut ? h == 2.0f : s == 1.0f) return b + c;
            // With neither change nor amplitude the wave has no size and its
            // shift would be 0/0.
            if (c == 0.0f && param1 == 0.0f) return to;
            const float share = kind == kEaseElasticInOut ? kElasticInOutPeriodShare : kElasticPeriodShare;
            const float p = param2 != 0.0f ? param2 : d * share;
            float a = param1;
            float sigma = 0.0f;
            ElasticShape(c, p, a, sigma);
            if (kind == kEaseElasticIn) {
                // At u = 0 the sine of the shift times a equals c, so the growing wave arrives at
                // b + c.
                const float u = s - 1.0f;
                return b - a * Pow2(10.0f * u) * Sin((u * d - sigma) * kTwoPiSixDecimals / p);
            }
            if (kind == kEaseElasticOut)
                return b + c + a * Pow2(-10.0f * s) * Sin((s * d - sigma) * kTwoPiSixDecimals / p);
            // Both halves give b + c / 2 at u = 0, so the growing wave passes into the fading one
            // without a step.
            const float u = h - 1.0f;
            if (h < 1.0f)
                return b - 0.5f * a * Pow2(10.0f * u) * Sin((u * d - sigma) * kTwoPiSixDecimals / p);
            return b + c + 0.5f * a * Pow2(-10.0f * u) * Sin((u * d - sigma) * kTwoPiSixDecimals / p);
        }
        case kEaseBackIn:
            // The bracket is negative while s is below k / (k + 1), about 0.63 for the default k;
            // until then the value lies behind its start.
            return b + c * s * s * ((k + 1.0f) * s - k);
        case kEaseBackOut: {
            const float u = s - 1.0f;
            return b + c * (u * u * ((k + 1.0f) * u + k) + 1.0f);
        }
        case kEaseBackInOut: {
            const float k2 = k * kBackInOutScale;
            if (h < 1.0f) return b + c / 2.0f * h * h * ((k2 + 1.0f) * h - k2);
            const float u = h - 2.0f;
            return b + c / 2.0f * (u * u * ((k2 + 1.0f) * u + k2) + 2.0f);
        }
        case kEaseBounceIn:
            // The out curve read backwards and taken from the end. The inner run starts at 0, so
            // it yields only the change: at t = 0 it gives c, and the result is b.
            return b + c - Ease_Value(kEaseBounceOut, 0.0f, c, 0.0f, d - t, d, param1, param2);
        case kEaseBounceOut:
            return BounceOut(b, c, s);
        case kEaseBounceInOut:
            // Each half plays a whole bounce at double speed and half size: with d = 2, t = 0.5
            // reads the in curve at 1, and t = 1.5 reads the out curve at 1.
            if (t < d / 2.0f) return b + 0.5f * Ease_Value(kEaseBounceIn, 0.0f, c, 0.0f, 2.0f * t, d, param1, param2);
            return b + 0.5f * (c + Ease_Value(kEaseBounceOut, 0.0f, c, 0.0f, 2.0f * t - d, d, param1, param2));
        default:
            return b;
    }
}

void tween::start(int32_t ease_kind, float from, float to, float run_duration, float p1, float p2) {
    kind = ease_kind;
    start_value = from;
    current = from;
    end_value = to;
    duration = run_duration;
    param1 = p1;
    param2 = p2;
    elapsed = 0.0f;
}

float tween::update() {
    if (kind == kEaseNone) {
        // An idle tween keeps following end_value, so a start with kEaseNone jumps to the end at
        // the next update.
        current = end_value;
        return current;
    }
    float dt = g_pGlobals ? g_pGlobals->frametime : 0.0f;
    // A 0.3 second frame adds nothing, while a 0.2 second frame counts in full.
    if (dt >= kHitchSeconds) dt = 0.0f;
    elapsed += dt;
    if (elapsed >= duration) {
        if (!loop) {
            kind = kEaseNone;
            // The end value itself is stored, not the curve's result, so rounding cannot leave the
            // tween a little off its goal.
            current = end_value;
            return current;
        }
        // Time past the end is dropped: 0.95 + 0.1 in a one-second run restarts at 0, not 0.05.
        // The two values then change places, so the next run travels back along the same kind of
        // curve.
        elapsed = 0.0f;
        const float old_start = start_value;
        start_value = end_value;
        end_value = old_start;
        current = start_value;
    }
    current = Ease_Value(kind, start_value, end_value, 0.0f, elapsed, duration, param1, param2);
    return current;
}
