// Interpolated variables: recording and pruning the history, the neighbours
// of a target time, the three-point curve, angles on the sphere or per
// component, extrapolation and the velocity estimate with their fades, the
// element count, copying, and the settings and hooks the entities rely on.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/globals.h"
#include "entities/interpolatedvar.h"
#include "frame/engineinterfaces.h"
#include "interpclock.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

void ExpectNear(const Vector& got, double x, double y, double z, double tolerance = 1e-3) {
    EXPECT_NEAR(got.x, x, tolerance);
    EXPECT_NEAR(got.y, y, tolerance);
    EXPECT_NEAR(got.z, z, tolerance);
}

// The engine's clock and a clean context for each test; every setting a
// test touches goes back to its default.
class InterpVarTest : public EngineClockTest {
protected:
    void TearDown() override {
        EngineClockTest::TearDown();
        InterpolatedVars_SetAmountsChangedHook(nullptr);
        InterpolatedVars_SetInterpolateAllHook(nullptr);
        cl_extrapolate_amount.ResetToDefault();
        cl_interp.ResetToDefault();
        cl_interp_npcs.ResetToDefault();
        cl_interp_all.ResetToDefault();
    }

    // Puts `value` into the live field and records it at `time`.
    template <class T>
    static bool Record(CInterpolatedVarArrayBase<T>& var, T& live, const T& value, float time) {
        live = value;
        return var.RecordChange(time);
    }
};

// ---- Holding, no-more-changes and same values ---------------------------

TEST_F(InterpVarTest, OneEntryIsHeldAtEveryTimeAndReportsNoMoreChangesOnceReached) {
    Vector live;
    CInterpolatedVar<Vector> var("origin");
    var.BindValue(&live, LATCH_SIMULATION_VAR);
    var.SetInterpAmount(0.1f);
    ASSERT_TRUE(Record(var, live, Vector(1, 2, 3), 1.0f));
    EXPECT_EQ(var.HistoryCount(), 1);

    live = Vector(9, 9, 9);
    EXPECT_TRUE(var.InterpolateAt(1.5f));  // target 1.4, past the only entry
    ExpectNear(live, 1, 2, 3, 0.0);

    // Before the entry the history has not been reached yet: the entry is
    // held, but a later time still moves on to it.
    live = Vector(9, 9, 9);
    EXPECT_FALSE(var.InterpolateAt(0.5f));
    ExpectNear(live, 1, 2, 3, 0.0);
}

TEST_F(InterpVarTest, RecordingTheSameValueReportsNoChangeAndEqualNeighboursNoMoreChanges) {
    Vector live;
    CInterpolatedVar<Vector> var;
    var.BindValue(&live, LATCH_SIMULATION_VAR);
    var.SetInterpAmount(0.1f);
    EXPECT_TRUE(Record(var, live, Vector(4, 5, 6), 1.0f));
    EXPECT_FALSE(Record(var, live, Vector(4, 5, 6), 1.1f));
    EXPECT_EQ(var.HistoryCount(), 2);
    // Between two equal entries, the newer being the newest, nothing more
    // can change.
    EXPECT_TRUE(var.InterpolateAt(1.15f));
    ExpectNear(live, 4, 5, 6, 0.0);

    EXPECT_TRUE(Record(var, live, Vector(4, 5, 7), 1.2f));
    // Between 1.1 and 1.2 the values differ: more changes will come.
    EXPECT_FALSE(var.InterpolateAt(1.25f));
}

TEST_F(InterpVarTest, ARecordAtTheSameInstantOrEarlierReplacesTheNewerEntries) {
    Vector live;
    CInterpolatedVar<Vector> var;
    var.BindValue(&live, 0);
    Record(var, live, Vector(1, 0, 0), 1.0f);
    Record(var, live, Vector(2, 0, 0), 1.1f);
    Record(var, live, Vector(3, 0, 0), 1.2f);
    Record(var, live, Vector(4, 0, 0), 1.10005f);  // within 0.0001 of 1.1
    EXPECT_EQ(HistoryTimes(var), (std::vector<float>{1.10005f, 1.0f}));
    EXPECT_EQ(var.HistoryValues(0)[0].x, 4.0f);
}

TEST_F(InterpVarTest, RecordStampsTheNetworkUpdateTimeAndKeepsTheLastRecordedValue) {
    Vector live;
    CInterpolatedVar<Vector> var;
    var.BindValue(&live, 0);
    SetNetworkUpdateTime(7.25f);
    Record(var, live, Vector(1, 2, 3), 1.0f);
    EXPECT_EQ(var.GetLastChangeTime(), 7.25f);
    ExpectNear(var.LastRecorded(), 1, 2, 3, 0.0);
    EXPECT_EQ(var.GetPrev(), nullptr);

    Record(var, live, Vector(4, 5, 6), 1.1f);
    ASSERT_NE(var.GetPrev(), nullptr);
    ExpectNear(*var.GetPrev(), 1, 2, 3, 0.0);

    live = Vector(0, 0, 0);
    EXPECT_EQ(var.RestoreNetworkedValue(), static_cast<int32_t>(sizeof(Vector)));
    ExpectNear(live, 4, 5, 6, 0.0);
}

TEST_F(InterpVarTest, ResetHistoryLeavesThreeCopiesAtTheCurrentTime) {
    Vector live(1, 2, 3);
    CInterpolatedVar<Vector> var;
    var.BindValue(&live, 0);
    Record(var, live, Vector(5, 5, 5), 0.5f);
    live = Vector(7, 8, 9);
    m_globals.curtime = 3.0f;
    var.ResetHistory();
    EXPECT_EQ(HistoryTimes(var), (std::vector<float>{3.0f, 3.0f, 3.0f}));
    for (int32_t age = 0; age < 3; ++age) ExpectNear(var.HistoryValues(age)[0], 7, 8, 9, 0.0);
    ExpectNear(var.LastRecorded(), 7, 8, 9, 0.0);

    // Unbound, nothing is left to copy.
    CInterpolatedVar<Vector> unbound;
    unbound.ResetHistory();
    EXPECT_EQ(unbound.HistoryCount(), 0);
    EXPECT_FALSE(unbound.RecordChange(1.0f));
    EXPECT_EQ(unbound.RestoreNetworkedValue(), 0);
}

TEST_F(InterpVarTest, AZeroTimeEntryEndsTheWalkAndTheNewerEntryIsHeld) {
    Vector live;
    CInterpolatedVar<Vector> var;
    var.BindValue(&live, 0);
    Record(var, live, Vector(0, 0, 0), 0.0f);
    Record(var, live, Vector(10, 0, 0), 1.0f);
    live = Vector(-1, -1, -1);
    EXPECT_FALSE(var.InterpolateAt(0.5f));  // halfway, but the zero entry does not count
    ExpectNear(live, 10, 0, 0, 0.0);
}

// ---- Pruning ------------------------------------------------------------

TEST_F(InterpVarTest, PruningKeepsTheThreeNewestAndEveryEntryLaterThanTheCut) {
    struct Case {
        const char* name;
        int32_t entries;  // recorded at 1.0, 1.1, 1.2, ...
        float now;        // current time when the last entry is recorded
        std::vector<float> kept;
    };
    // Recording prunes at now - amount (0.1) - 2.0.
    const Case cases[] = {
        {"cut before everything", 6, 2.5f, {1.5f, 1.4f, 1.3f, 1.2f, 1.1f, 1.0f}},
        {"cut in the middle", 6, 3.25f, {1.5f, 1.4f, 1.3f, 1.2f}},
        {"cut after everything", 6, 9.0f, {1.5f, 1.4f, 1.3f}},
        {"fewer than three", 2, 9.0f, {1.1f, 1.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Vector live;
        CInterpolatedVar<Vector> var;
        var.BindValue(&live, 0);
        var.SetInterpAmount(0.1f);
        m_globals.curtime = 0.0f;
        for (int32_t i = 0; i < c.entries; ++i) {
            if (i == c.entries - 1) m_globals.curtime = c.now;
            Record(var, live, Vector(static_cast<float>(i), 0, 0), 1.0f + 0.1f * static_cast<float>(i));
        }
        const std::vector<float> times = HistoryTimes(var);
        ASSERT_EQ(times.size(), c.kept.size());
        for (size_t i = 0; i < times.size(); ++i) EXPECT_NEAR(times[i], c.kept[i], 1e-5) << i;
        EXPECT_EQ(var.HistoryCount(), static_cast<int32_t>(c.kept.size()));
    }
}

TEST_F(InterpVarTest, InterpolatingPrunesFiftyMillisecondsBehindTheTarget) {
    Vector live;
    CInterpolatedVar<Vector> var;
    var.BindValue(&live, 0);
    var.SetInterpAmount(0.1f);
    m_globals.curtime = 0.0f;
    for (int32_t i = 0; i < 8; ++i) Record(var, live, Vector(static_cast<float>(i), 0, 0), 1.0f + 0.1f * i);
    ASSERT_EQ(var.HistoryCount(), 8);
    // Target 1.45, cut at 1.4: 1.7, 1.6, 1.5 stay as the newest three.
    var.InterpolateAt(1.55f);
    const std::vector<float> times = HistoryTimes(var);
    ASSERT_EQ(times.size(), 3u);
    EXPECT_NEAR(times[2], 1.5f, 1e-5);
    // A steady run of records and frames keeps the history bounded.
    for (int32_t i = 8; i < 200; ++i) {
        const float t = 1.0f + 0.1f * i;
        m_globals.curtime = t;
        Record(var, live, Vector(static_cast<float>(i), 0, 0), t);
        var.InterpolateAt(t + 0.05f);
        EXPECT_LE(var.HistoryCount(), 4);
    }
}

// ---- The three-point curve ----------------------------------------------

// The cubic Hermite curve through p1 and p2 whose tangents are the
// differences to the neighbouring samples, in double.
double Hermite(double p0, double p1, double p2, double u) {
    const double h00 = 2 * u * u * u - 3 * u * u + 1;
    const double h01 = -2 * u * u * u + 3 * u * u;
    const double h10 = u * u * u - 2 * u * u + u;
    const double h11 = u * u * u - u * u;
    return h00 * p1 + h01 * p2 + h10 * (p1 - p0) + h11 * (p2 - p1);
}

TEST_F(InterpVarTest, ThreeSamplesFollowTheHermiteCurveWithTheOldestPointMovedToEvenSpacing) {
    struct Case {
        const char* name;
        float t0, t1, t2;  // sample times, oldest first
        float target;      // interpolation target (amount 0)
        uint8_t kind;
    };
    const Case cases[] = {
        {"even spacing, a quarter", 1.0f, 1.1f, 1.2f, 1.125f, 0},
        {"even spacing, the middle", 1.0f, 1.1f, 1.2f, 1.15f, 0},
        {"oldest twice as far", 0.9f, 1.1f, 1.2f, 1.15f, 0},
        {"oldest half as far", 1.05f, 1.1f, 1.2f, 1.17f, 0},
        {"linear only", 1.0f, 1.1f, 1.2f, 1.15f, INTERPOLATE_LINEAR_ONLY},
    };
    const Vector p0(0, 10, -4), p1(2, 12, -1), p2(7, 11, 5);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Vector live;
        CInterpolatedVar<Vector> var;
        var.BindValue(&live, c.kind);
        m_globals.curtime = c.t2;
        Record(var, live, p0, c.t0);
        Record(var, live, p1, c.t1);
        Record(var, live, p2, c.t2);
        var.InterpolateAt(c.target);

        const double span = static_cast<double>(c.t2) - c.t1;
        const double u = (static_cast<double>(c.target) - c.t1) / span;
        for (int i = 0; i < 3; ++i) {
            double expected;
            if (c.kind & INTERPOLATE_LINEAR_ONLY) {
                expected = p1[i] + (p2[i] - p1[i]) * u;
            } else {
                // The oldest point taken on the line through the two older
                // samples, one newer span before the middle sample.
                const double slope = (p1[i] - p0[i]) / (static_cast<double>(c.t1) - c.t0);
                const double q0 = p1[i] - slope * span;
                expected = Hermite(q0, p1[i], p2[i], u);
            }
            EXPECT_NEAR(live[i], expected, 2e-3) << "component " << i;
        }
    }
}

TEST_F(InterpVarTest, FloatElementsFollowTheSameCurve) {
    float live = 0.0f;
    CInterpolatedVar<float> var;
    var.BindValue(&live, LATCH_ANIMATION_VAR);
    Record(var, live, 1.0f, 1.0f);
    Record(var, live, 3.0f, 1.1f);
    Record(var, live, 4.0f, 1.2f);
    var.InterpolateAt(1.13f);
    EXPECT_NEAR(live, Hermite(1.0, 3.0, 4.0, 0.3), 2e-3);
}

// ---- Angles ---------------------------------------------------------------

// Rotation of an angle triple in double: yaw about Z, then pitch about Y
// (positive looks down), then roll about the forward axis.
struct Rotation {
    double m[3][3];
};

Rotation ToRotation(const QAngle& a) {
    const double p = a.x * kPi / 180, y = a.y * kPi / 180, r = a.z * kPi / 180;
    const double cz = std::cos(y), sz = std::sin(y), cy = std::cos(p), sy = std::sin(p), cx = std::cos(r),
                 sx = std::sin(r);
    const double rz[3][3] = {{cz, -sz, 0}, {sz, cz, 0}, {0, 0, 1}};
    const double ry[3][3] = {{cy, 0, sy}, {0, 1, 0}, {-sy, 0, cy}};
    const double rx[3][3] = {{1, 0, 0}, {0, cx, -sx}, {0, sx, cx}};
    double t[3][3] = {};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k) t[i][j] += rz[i][k] * ry[k][j];
    Rotation out{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k) out.m[i][j] += t[i][k] * rx[k][j];
    return out;
}

// The angle in degrees of the rotation taking one orientation to the other.
double AngleBetween(const QAngle& a, const QAngle& b) {
    const Rotation ra = ToRotation(a), rb = ToRotation(b);
    double trace = 0;
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 3; ++k) trace += ra.m[k][i] * rb.m[k][i];
    double c = (trace - 1) / 2;
    c = c > 1 ? 1 : (c < -1 ? -1 : c);
    return std::acos(c) * 180 / kPi;
}

TEST_F(InterpVarTest, AnglesJoinOnTheSphereOrPerComponentWhenLooping) {
    struct Case {
        const char* name;
        QAngle a, b;
        float u;
        bool looping;
        bool threeSamples;  // an older third sample; angles still use two points
    };
    const Case cases[] = {
        {"yaw across the seam, on the sphere", QAngle(0, 170, 0), QAngle(0, -170, 0), 0.5f, false, false},
        {"yaw across the seam, looping", QAngle(0, 170, 0), QAngle(0, -170, 0), 0.5f, true, false},
        {"pitch and roll, looping", QAngle(10, 20, 30), QAngle(50, 80, -30), 0.25f, true, false},
        {"general, on the sphere", QAngle(10, 20, 30), QAngle(50, 80, -30), 0.25f, false, false},
        {"general, on the sphere, three samples", QAngle(-30, 100, 5), QAngle(20, 140, 40), 0.6f, false,
         true},
        {"equal angles are copied", QAngle(12, 34, 56), QAngle(12, 34, 56), 0.5f, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QAngle live;
        CInterpolatedVar<QAngle> var;
        var.BindValue(&live, LATCH_SIMULATION_VAR);
        var.SetLooping(c.looping);
        if (c.threeSamples) Record(var, live, QAngle(80, -60, 0), 0.8f);
        Record(var, live, c.a, 1.0f);
        Record(var, live, c.b, 1.1f);
        var.InterpolateAt(1.0f + 0.1f * c.u);

        if (c.looping) {
            for (int i = 0; i < 3; ++i) EXPECT_NEAR(live[i], c.a[i] + (c.b[i] - c.a[i]) * c.u, 1e-3) << i;
        } else if (c.a == c.b) {
            EXPECT_EQ(live, c.a);
        } else {
            // On the shortest arc: the way from a to the result is the
            // fraction of the whole turn and the rest lies beyond it.
            const double whole = AngleBetween(c.a, c.b);
            EXPECT_NEAR(AngleBetween(c.a, live), whole * c.u, 0.05);
            EXPECT_NEAR(AngleBetween(live, c.b), whole * (1 - c.u), 0.05);
        }
    }
}

TEST_F(InterpVarTest, YawAcrossTheSeamTakesTheShortWayOnTheSphere) {
    QAngle live;
    CInterpolatedVar<QAngle> var;
    var.BindValue(&live, 0);
    Record(var, live, QAngle(0, 170, 0), 1.0f);
    Record(var, live, QAngle(0, -170, 0), 1.1f);
    var.InterpolateAt(1.05f);
    EXPECT_NEAR(std::fabs(live.y), 180.0, 0.05);
    EXPECT_NEAR(live.x, 0.0, 0.05);
}

// ---- Extrapolation and the velocity estimate ----------------------------

// Samples moving at (100, -50, 20) units/s, the newest at 1.1; the context
// allows extrapolation and the newest snapshot touched the variable.
class ExtrapolationTest : public InterpVarTest {
protected:
    void SetUp() override {
        InterpVarTest::SetUp();
        m_var.BindValue(&m_live, LATCH_SIMULATION_VAR | INTERPOLATE_LINEAR_ONLY);
        m_var.SetInterpAmount(0.1f);
        // The newest snapshot came at 1.1 and carried the newest entry.
        SetNetworkUpdateTime(1.1f);
        m_globals.curtime = 1.1f;
        Record(m_var, m_live, Vector(0, 0, 0), 1.0f);
        Record(m_var, m_live, Vector(10, -5, 2), 1.1f);
        m_context.SetAllowExtrapolation(true);
        m_context.SetLastSnapshotTime(1.1f);
    }

    Vector m_live;
    CInterpolatedVar<Vector> m_var{"origin"};
    CInterpolationContextScope m_context;
};

TEST_F(ExtrapolationTest, PositionGrowsForTheExtrapolationAmountThenStops) {
    struct Case {
        float target;  // interpolation target; the newest entry is at 1.1
        double ahead;  // seconds carried past the newest entry
    };
    // cl_extrapolate_amount is 0.25 by default.
    const Case cases[] = {{1.1f, 0.0}, {1.15f, 0.05}, {1.3f, 0.2}, {1.35f, 0.25}, {1.6f, 0.25}, {4.0f, 0.25}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        m_var.InterpolateAt(c.target + 0.1f);
        ExpectNear(m_live, 10 + 100 * c.ahead, -5 - 50 * c.ahead, 2 + 20 * c.ahead, 2e-3);
    }

    cl_extrapolate_amount.SetFloatValue(0.1f);
    m_var.InterpolateAt(1.6f + 0.1f);
    ExpectNear(m_live, 20, -10, 4, 2e-3);
}

TEST_F(ExtrapolationTest, NothingIsCarriedOnWhenTheContextOrTheVariableForbidsIt) {
    struct Case {
        const char* name;
        bool allow;
        float lastSnapshot;  // later than the variable's change time (1.1) forbids
        float amount;
    };
    const Case cases[] = {
        {"context forbids", false, 1.1f, 0.1f},
        {"variable missed the newest snapshot", true, 1.2f, 0.1f},
        {"no interpolation amount", true, 1.1f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CInterpolationContextScope inner;
        inner.SetAllowExtrapolation(c.allow);
        inner.SetLastSnapshotTime(c.lastSnapshot);
        m_var.SetInterpAmount(c.amount);
        m_var.InterpolateAt(1.3f + c.amount);
        ExpectNear(m_live, 10, -5, 2, 0.0);
        Vector velocity(1, 1, 1);
        m_var.GetDerivative(&velocity, 1.3f + c.amount);
        ExpectNear(velocity, 0, 0, 0, 0.0);
    }
}

TEST_F(ExtrapolationTest, VelocityFadesToZeroBetweenOneAndTwoExtrapolationSpans) {
    struct Case {
        float target;
        double scale;
    };
    // One span is 0.25 s past the newest entry at 1.1.
    const Case cases[] = {{1.1f, 1.0},   {1.25f, 1.0}, {1.35f, 1.0}, {1.4f, 0.8},
                          {1.475f, 0.5}, {1.55f, 0.2}, {1.6f, 0.0},  {3.0f, 0.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        Vector velocity;
        m_var.GetDerivative(&velocity, c.target + 0.1f);
        ExpectNear(velocity, 100 * c.scale, -50 * c.scale, 20 * c.scale, 0.05);
    }
    // A target before the context's last snapshot is not carried on.
    CInterpolationContextScope later;
    later.SetLastSnapshotTime(1.5f);
    SetNetworkUpdateTime(1.5f);
    Record(m_var, m_live, Vector(20, -10, 4), 1.2f);
    Vector velocity(1, 1, 1);
    m_var.GetDerivative(&velocity, 1.4f + 0.1f);
    ExpectNear(velocity, 0, 0, 0, 0.0);
}

TEST_F(ExtrapolationTest, AnglesAreCarriedOnTheSphere) {
    QAngle live;
    CInterpolatedVar<QAngle> var;
    var.BindValue(&live, LATCH_SIMULATION_VAR);
    var.SetInterpAmount(0.1f);
    Record(var, live, QAngle(0, 10, 0), 1.0f);
    Record(var, live, QAngle(0, 20, 0), 1.1f);
    var.InterpolateAt(1.15f + 0.1f);
    EXPECT_NEAR(live.y, 25.0, 0.05);
    EXPECT_NEAR(live.x, 0.0, 0.05);
    EXPECT_NEAR(live.z, 0.0, 0.05);
}

TEST_F(InterpVarTest, VelocityBetweenTwoSamplesAndAlongTheCurve) {
    Vector live;
    CInterpolatedVar<Vector> var;
    var.BindValue(&live, 0);
    Record(var, live, Vector(0, 0, 0), 1.0f);
    Record(var, live, Vector(3, 0, -1), 1.1f);
    Vector velocity;
    var.GetDerivative(&velocity, 1.03f);
    ExpectNear(velocity, 30, 0, -10, 0.02);

    // On the curve the velocity is the slope of the positions it writes.
    Record(var, live, Vector(4, 2, -3), 1.2f);
    auto positionAt = [&](float t) {
        var.InterpolateAt(t);
        return live;
    };
    const float h = 0.002f;
    const Vector before = positionAt(1.15f - h), after = positionAt(1.15f + h);
    var.GetDerivative(&velocity, 1.15f);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(velocity[i], (after[i] - before[i]) / (2 * h), 0.1) << i;
}

TEST_F(InterpVarTest, VelocityOfSamplesAtOneInstantIsZero) {
    CInterpolationContextScope context;
    context.SetAllowExtrapolation(true);
    Vector live(1, 2, 3);
    CInterpolatedVar<Vector> var;
    var.BindValue(&live, 0);
    var.SetInterpAmount(0.1f);
    // Three copies at one instant: held, and carried on from a sample at the
    // same time.
    m_globals.curtime = 2.0f;
    var.ResetHistory();
    for (float time : {2.5f, 2.05f, 1.0f}) {
        SCOPED_TRACE(time);
        Vector velocity(9, 9, 9);
        var.GetDerivative(&velocity, time);
        ExpectNear(velocity, 0, 0, 0, 0.0);
        live = Vector(0, 0, 0);
        var.InterpolateAt(time);
        ExpectNear(live, 1, 2, 3, 0.0);
    }

    // A single entry held without extrapolation: prev and next are one.
    CInterpolatedVar<Vector> single;
    single.BindValue(&live, 0);
    Record(single, live, Vector(4, 4, 4), 1.0f);
    CInterpolationContextScope forbid;
    forbid.SetAllowExtrapolation(false);
    Vector velocity(9, 9, 9);
    single.GetDerivative(&velocity, 3.0f);
    ExpectNear(velocity, 0, 0, 0, 0.0);
}

// ---- Element count and copying ------------------------------------------

TEST_F(InterpVarTest, ChangingTheElementCountClearsValuesFlagsAndHistory) {
    Vector live[3] = {Vector(1, 1, 1), Vector(2, 2, 2), Vector(3, 3, 3)};
    CInterpolatedVarArray<Vector, 2> var("pair");
    EXPECT_EQ(var.GetElementCount(), 2);
    var.BindValue(live, 0);
    var.SetLooping(true, 1);
    Record(var, live[0], Vector(5, 5, 5), 1.0f);
    Record(var, live[0], Vector(6, 6, 6), 1.1f);

    var.SetElementCount(2);  // unchanged: nothing happens
    EXPECT_EQ(var.HistoryCount(), 2);
    EXPECT_TRUE(var.IsLooping(1));

    var.SetElementCount(300);  // refused
    EXPECT_EQ(var.GetElementCount(), 2);
    EXPECT_EQ(var.HistoryCount(), 2);

    // Unbound, the reset leaves the cleared buffers as they are.
    var.BindValue(nullptr, 0);
    var.SetElementCount(3);
    EXPECT_EQ(var.GetElementCount(), 3);
    EXPECT_EQ(var.HistoryCount(), 0);
    for (int i = 0; i < 3; ++i) {
        ExpectNear(var.LastRecorded(i), 0, 0, 0, 0.0);
        EXPECT_FALSE(var.IsLooping(i));
    }

    // Bound again, records carry all three elements.
    var.BindValue(live, 0);
    live[2] = Vector(7, 8, 9);
    var.RecordChange(1.2f);
    ExpectNear(var.HistoryValues(0)[2], 7, 8, 9, 0.0);
    live[2] = Vector();
    EXPECT_EQ(var.RestoreNetworkedValue(), static_cast<int32_t>(3 * sizeof(Vector)));
    ExpectNear(live[2], 7, 8, 9, 0.0);
}

TEST_F(InterpVarTest, CopyFromTakesHistoryAndStateOfTheSameKindOnly) {
    Vector srcLive, dstLive(-1, -1, -1);
    CInterpolatedVarArray<Vector, 1> src("source");
    src.BindValue(&srcLive, 0);
    src.SetInterpAmount(0.2f);
    src.SetLooping(true);
    SetNetworkUpdateTime(3.0f);
    Record(src, srcLive, Vector(1, 0, 0), 1.0f);
    Record(src, srcLive, Vector(2, 0, 0), 1.1f);

    CInterpolatedVar<Vector> dst("destination");
    dst.BindValue(&dstLive, LATCH_ANIMATION_VAR);
    SetNetworkUpdateTime(0.5f);
    Record(dst, dstLive, Vector(9, 9, 9), 0.5f);
    dst.CopyFrom(src);
    EXPECT_EQ(HistoryTimes(dst), HistoryTimes(src));
    ExpectNear(dst.HistoryValues(0)[0], 2, 0, 0, 0.0);
    ExpectNear(dst.HistoryValues(1)[0], 1, 0, 0, 0.0);
    ExpectNear(dst.LastRecorded(), 2, 0, 0, 0.0);
    EXPECT_EQ(dst.GetInterpAmount(), 0.2f);
    EXPECT_EQ(dst.GetLastChangeTime(), 3.0f);
    EXPECT_TRUE(dst.IsLooping());
    // The binding and the label stay the destination's own.
    EXPECT_EQ(dst.GetKindFlags(), LATCH_ANIMATION_VAR);
    EXPECT_STREQ(dst.GetLabel(), "destination");
    dst.RestoreNetworkedValue();
    ExpectNear(dstLive, 2, 0, 0, 0.0);
    ExpectNear(srcLive, 2, 0, 0, 0.0);

    // Another element count or element kind is not copied.
    CInterpolatedVarArray<Vector, 2> pair;
    pair.CopyFrom(src);
    EXPECT_EQ(pair.HistoryCount(), 0);
    CInterpolatedVar<QAngle> angles;
    angles.CopyFrom(src);
    EXPECT_EQ(angles.HistoryCount(), 0);
    dst.CopyFrom(dst);
    EXPECT_EQ(dst.HistoryCount(), 2);
}

// ---- Context, settings and hooks ----------------------------------------

TEST_F(InterpVarTest, ContextsNestAndAScopeStartsFromTheEnclosingSettings) {
    EXPECT_EQ(InterpolationContext_Current(), nullptr);
    {
        CInterpolationContextScope outer;
        outer.SetAllowExtrapolation(true);
        outer.SetLastSnapshotTime(4.5f);
        const InterpolationContext* o = InterpolationContext_Current();
        ASSERT_NE(o, nullptr);
        {
            CInterpolationContextScope inner;
            const InterpolationContext* i = InterpolationContext_Current();
            EXPECT_NE(i, o);
            EXPECT_EQ(i->pPrevious, o);
            EXPECT_EQ(i->allowExtrapolation, 1);
            EXPECT_EQ(i->lastSnapshotTime, 4.5f);
            inner.SetAllowExtrapolation(false);
            EXPECT_EQ(o->allowExtrapolation, 1);
        }
        EXPECT_EQ(InterpolationContext_Current(), o);
        // A pop of a context that is not innermost changes nothing.
        InterpolationContext stray;
        InterpolationContext_Pop(&stray);
        EXPECT_EQ(InterpolationContext_Current(), o);
    }
    EXPECT_EQ(InterpolationContext_Current(), nullptr);
}

TEST_F(InterpVarTest, ConsoleVariablesHaveTheirNamesDefaultsFlagsRangesAndHelp) {
    struct Case {
        const ConVar* var;
        const char* name;
        const char* def;
        int32_t flags;
        const char* help;
    };
    const Case cases[] = {
        {&cl_interp, "cl_interp", "0.1", 0x10200,
         "Interpolate object positions starting this many seconds in past"},
        {&cl_interp_npcs, "cl_interp_npcs", "0.0", 0x200,
         "Interpolate NPC positions starting this many seconds in past (or cl_interp, if greater)"},
        {&cl_interpolate, "cl_interpolate", "1.0", 0x200, "Interpolate entities on the client."},
        {&cl_extrapolate, "cl_extrapolate", "1", 0x4000,
         "Enable/disable extrapolation if interpolation history runs out."},
        {&cl_extrapolate_amount, "cl_extrapolate_amount", "0.25", 0x4000,
         "Set how many seconds the client will extrapolate entities for."},
        {&cl_interp_all, "cl_interp_all", "0", 0, "Disable interpolation list optimizations."},
        {&sv_alternateticks, "sv_alternateticks", "0", 0x40,
         "If set, server only simulates entities on alternate ticks.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_STREQ(c.var->NameText(), c.name);
        EXPECT_STREQ(c.var->GetDefault(), c.def);
        // The module marks what it registers; the rest are the variable's own.
        EXPECT_EQ(c.var->Flags() & ~CVFLAG_CLIENT_MODULE, c.flags);
        EXPECT_STREQ(c.var->HelpString(), c.help);
        float bound = 0.0f;
        EXPECT_EQ(c.var->GetMin(bound), c.var == &cl_interp);
        if (c.var == &cl_interp) {
            EXPECT_FLOAT_EQ(bound, 0.01f);
        }
        EXPECT_EQ(c.var->GetMax(bound), c.var == &cl_interp);
        if (c.var == &cl_interp) {
            EXPECT_FLOAT_EQ(bound, 1.0f);
        }
    }
    cl_interp.SetFloatValue(5.0f);
    EXPECT_FLOAT_EQ(cl_interp.GetFloat(), 1.0f);
    cl_interp.SetFloatValue(0.0f);
    EXPECT_FLOAT_EQ(cl_interp.GetFloat(), 0.01f);
}

int g_amountCalls = 0;
int g_allCalls = 0;

TEST_F(InterpVarTest, ChangesReachTheEntitiesThroughTheInstalledHooks) {
    g_amountCalls = g_allCalls = 0;
    cl_interp.SetFloatValue(0.2f);  // no hook yet: nothing to call
    InterpolatedVars_SetAmountsChangedHook([] { ++g_amountCalls; });
    InterpolatedVars_SetInterpolateAllHook([] { ++g_allCalls; });
    cl_interp.SetFloatValue(0.3f);
    cl_interp_npcs.SetFloatValue(0.5f);
    EXPECT_EQ(g_amountCalls, 2);
    EXPECT_EQ(g_allCalls, 0);

    cl_interp_all.SetIntValue(1);
    EXPECT_EQ(g_allCalls, 1);
    cl_interp_all.SetIntValue(0);  // only turning it on fills the list
    EXPECT_EQ(g_allCalls, 1);
    EXPECT_EQ(g_amountCalls, 2);
}

TEST_F(InterpVarTest, CurrentTimeIsZeroWithoutTheEngineGlobals) {
    EXPECT_EQ(InterpolatedVars_CurrentTime(), 1.0f);
    g_pGlobals = nullptr;
    EXPECT_EQ(InterpolatedVars_CurrentTime(), 0.0f);
    Vector live(1, 1, 1);
    CInterpolatedVar<Vector> var;
    var.BindValue(&live, 0);
    var.ResetHistory();
    EXPECT_EQ(HistoryTimes(var), (std::vector<float>{0.0f, 0.0f, 0.0f}));
}

}  // namespace
