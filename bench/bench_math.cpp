// The math library against straightforward scalar code doing the same job:
// normalising, concatenating transforms, building rotations from angles and
// interpolating rotations. Inputs cycle through a small table so that
// nothing folds to a constant.
#include <benchmark/benchmark.h>

#include <cmath>

#include "math/fastmath.h"
#include "math/matrix.h"

namespace {

// Library and plain benchmarks read the same table in the same order, so their times can be
// compared. The table is filled by the library's own conversions on first use inside a benchmark,
// and main runs Math_Init before that can happen. Each loop masks its counter with kInputs - 1 to
// wrap round, so kInputs must stay a power of two. DoNotOptimize keeps results that nothing else
// reads from being optimised away.
constexpr int kInputs = 64;

struct Inputs {
    Vector vectors[kInputs];
    QAngle angles[kInputs];
    Matrix3x4 matrices[kInputs];
    Quaternion quats[kInputs];
};

// The static local is built on the first call. Benchmarks call this ahead of their timed loops, so
// the filling is not measured.
const Inputs& GetInputs() {
    static const Inputs inputs = [] {
        Inputs in;
        for (int i = 0; i < kInputs; ++i) {
            const float f = static_cast<float>(i);
            // x runs from 1 to 64, so no vector has zero length.
            in.vectors[i] = Vector(1.0f + f, -2.0f + 0.5f * f, 3.0f - 0.25f * f);
            // Over the table x goes from -80 to 77.5 degrees, y from -180 to 166.5 and z from 30
            // to -33.
            in.angles[i] = QAngle(-80.0f + 2.5f * f, -180.0f + 5.5f * f, 30.0f - f);
            QAngle_ToMatrix3x4WithOrigin(in.angles[i], in.vectors[i], in.matrices[i]);
            Quaternion_FromQAngle(in.angles[i], in.quats[i]);
        }
        return in;
    }();
    return inputs;
}

// ---- Plain scalar versions ----------------------------------------------

float PlainNormalize(Vector& v) {
    const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    // A zero vector is left as it is and 0 is returned, which avoids dividing by zero.
    if (length > 0.0f) {
        v.x /= length;
        v.y /= length;
        v.z /= length;
    }
    return length;
}

// out must be neither a nor b: its elements are written while later sums still read both inputs.
void PlainConcat(const Matrix3x4& a, const Matrix3x4& b, Matrix3x4& out) {
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 4; ++j) {
            // The unstored fourth row counts as 0 0 0 1, so a's translation enters the last column
            // only.
            float sum = j == 3 ? a[i][3] : 0.0f;
            for (int k = 0; k < 3; ++k) sum += a[i][k] * b[k][j];
            out[i][j] = sum;
        }
}

// Angles are in degrees; the rotation about z by angles.z's fellow angles.y is applied last, after
// x and then y axis turns. For (0, 90, 0) the first column comes out as about (0, 1, 0).
void PlainAngleMatrix(const QAngle& angles, Matrix3x4& m) {
    const float k = 3.14159265f / 180.0f;
    const float sp = std::sin(angles.x * k), cp = std::cos(angles.x * k);
    const float sy = std::sin(angles.y * k), cy = std::cos(angles.y * k);
    const float sr = std::sin(angles.z * k), cr = std::cos(angles.z * k);
    m[0][0] = cp * cy;
    m[1][0] = cp * sy;
    m[2][0] = -sp;
    m[0][1] = sr * sp * cy - cr * sy;
    m[1][1] = sr * sp * sy + cr * cy;
    m[2][1] = sr * cp;
    m[0][2] = cr * sp * cy + sr * sy;
    m[1][2] = cr * sp * sy - sr * cy;
    m[2][2] = cr * cp;
    m[0][3] = m[1][3] = m[2][3] = 0.0f;
}

void PlainSlerp(const Quaternion& p, Quaternion q, float t, Quaternion& out) {
    float c = p.x * q.x + p.y * q.y + p.z * q.z + p.w * q.w;
    // q and -q are the same rotation, so negating q on a negative dot product takes the shorter
    // arc.
    if (c < 0.0f) {
        q = Quaternion(-q.x, -q.y, -q.z, -q.w);
        c = -c;
    }
    float sp = 1.0f - t, sq = t;
    // Close to 1 the sine nears zero and rounding could push c beyond acos's domain, so the linear
    // weights stay, 0.7 and 0.3 for t = 0.3.
    if (c < 0.9999f) {
        const float omega = std::acos(c);
        const float s = std::sin(omega);
        // With c = 0.5 omega is 60 degrees, and t = 0.3 gives weights of about 0.773 and 0.357.
        sp = std::sin((1.0f - t) * omega) / s;
        sq = std::sin(t * omega) / s;
    }
    out = Quaternion(sp * p.x + sq * q.x, sp * p.y + sq * q.y, sp * p.z + sq * q.z, sp * p.w + sq * q.w);
}

// ---- Benchmarks ------------------------------------------------------------

void BM_Normalize_Library(benchmark::State& state) {
    const Inputs& in = GetInputs();
    int i = 0;
    for (auto _ : state) {
        // Normalising works in place, so each pass needs a fresh copy.
        Vector v = in.vectors[i++ & (kInputs - 1)];
        benchmark::DoNotOptimize(g_FastMath.Normalize(v));
        benchmark::DoNotOptimize(v);
    }
}
BENCHMARK(BM_Normalize_Library);

void BM_NormalizeFast_Library(benchmark::State& state) {
    const Inputs& in = GetInputs();
    int i = 0;
    for (auto _ : state) {
        Vector v = in.vectors[i++ & (kInputs - 1)];
        g_FastMath.NormalizeFast(v);
        benchmark::DoNotOptimize(v);
    }
}
BENCHMARK(BM_NormalizeFast_Library);

void BM_Normalize_Plain(benchmark::State& state) {
    const Inputs& in = GetInputs();
    int i = 0;
    for (auto _ : state) {
        Vector v = in.vectors[i++ & (kInputs - 1)];
        benchmark::DoNotOptimize(PlainNormalize(v));
        benchmark::DoNotOptimize(v);
    }
}
BENCHMARK(BM_Normalize_Plain);

void BM_MatrixConcat_Library(benchmark::State& state) {
    const Inputs& in = GetInputs();
    int i = 0;
    Matrix3x4 out;
    for (auto _ : state) {
        // The second index wraps separately: at i = 60 it is 67 & 63 = 3.
        Matrix3x4_Concat(in.matrices[i & (kInputs - 1)], in.matrices[(i + 7) & (kInputs - 1)], out);
        ++i;
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_MatrixConcat_Library);

void BM_MatrixConcat_Plain(benchmark::State& state) {
    const Inputs& in = GetInputs();
    int i = 0;
    Matrix3x4 out;
    for (auto _ : state) {
        PlainConcat(in.matrices[i & (kInputs - 1)], in.matrices[(i + 7) & (kInputs - 1)], out);
        ++i;
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_MatrixConcat_Plain);

void BM_AngleToMatrix_Library(benchmark::State& state) {
    const Inputs& in = GetInputs();
    int i = 0;
    Matrix3x4 out;
    for (auto _ : state) {
        QAngle_ToMatrix3x4(in.angles[i++ & (kInputs - 1)], out);
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_AngleToMatrix_Library);

void BM_AngleToMatrix_Plain(benchmark::State& state) {
    const Inputs& in = GetInputs();
    int i = 0;
    Matrix3x4 out;
    for (auto _ : state) {
        // The time includes clearing the translation column.
        PlainAngleMatrix(in.angles[i++ & (kInputs - 1)], out);
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_AngleToMatrix_Plain);

void BM_QuaternionSlerp_Library(benchmark::State& state) {
    const Inputs& in = GetInputs();
    int i = 0;
    Quaternion out;
    for (auto _ : state) {
        Quaternion_Slerp(in.quats[i & (kInputs - 1)], in.quats[(i + 5) & (kInputs - 1)], 0.3f, out);
        ++i;
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_QuaternionSlerp_Library);

void BM_QuaternionSlerp_Plain(benchmark::State& state) {
    const Inputs& in = GetInputs();
    int i = 0;
    Quaternion out;
    for (auto _ : state) {
        // Pairs lie five entries apart, so the two rotations differ.
        PlainSlerp(in.quats[i & (kInputs - 1)], in.quats[(i + 5) & (kInputs - 1)], 0.3f, out);
        ++i;
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_QuaternionSlerp_Plain);

}  // namespace

int main(int argc, char** argv) {
    // The routines the client chooses at start-up on this processor.
    Math_Init(2.2f, 2.2f, 0.0f, 2, true, true, true, true);
    // Initialize removes the flags it knows from argc and argv, so the next check sees only what
    // is left.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
