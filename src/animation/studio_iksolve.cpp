// The two-bone limb solver. Lengths and directions are checked before they
// divide or normalise anything: a degenerate limb returns false instead of
// writing NaN into the pose.
#include "animation/studio_iksolve.h"

#include <cmath>

#include "animation/studio.h"

namespace {

// Lengths below this give no direction to solve along.
constexpr float kMinLength = 1e-4f;
// A leg stretched past this share of its length counts as straight; targets
// are pulled in to it so the knee keeps a little bend.
constexpr float kMaxReach = 0.9998f;
// Targets nearer the hip than this multiple of |a - b| are pushed out, so
// the knee never folds flat onto the thigh.
constexpr float kMinReach = 1.05f;
// The knee hint is pushed this many limb lengths along the knee direction,
// far enough that the hint's own position barely matters.
constexpr float kKneeHintScale = 100.0f;

// `v` scaled to unit length; false (v untouched) when it is too short or not
// finite. The negated test also refuses NaN.
bool Normalize(Vector& v) {
    const float len = Studio_IKLength(v);
    if (!(len >= kMinLength) || !std::isfinite(len)) return false;
    v = v / len;
    return true;
}

}  // namespace

bool Studio_TwoJointSolve(float a, float b, const Vector& P, const Vector& D, Vector& knee) {
    const float h = Studio_IKLength(P);
    if (!(h >= kMinLength) || !std::isfinite(h)) return false;
    const Vector x = P / h;
    Vector y = D - x * DotProduct(D, x);
    if (!Normalize(y)) return false;

    // r is worked out wide and kept as a float: the reach tests below
    // compare it with float lengths.
    const double hd = h;
    const float r =
        static_cast<float>((hd + (static_cast<double>(a) * a - static_cast<double>(b) * b) / hd) * 0.5);
    // A target beyond a + b puts r past a; the knee then lies on the line.
    float radicand = a * a - r * r;
    if (radicand < 0.0f) radicand = 0.0f;
    const float q = std::sqrt(radicand);
    knee = x * r + y * q;
    return h - b < r && r < a;
}

bool Studio_AlignBoneX(Matrix3x4& bone, const Vector& direction) {
    Vector x = direction;
    if (!Normalize(x)) return false;
    Vector oldZ;
    Matrix3x4_GetColumn(bone, 2, oldZ);
    Vector y = CrossProduct(oldZ, x);
    if (!Normalize(y)) return false;
    const Vector z = CrossProduct(x, y);
    Matrix3x4_SetColumn(x, 0, bone);
    Matrix3x4_SetColumn(y, 1, bone);
    Matrix3x4_SetColumn(z, 2, bone);
    return true;
}

bool Studio_SolveLimbWithKnee(int32_t hip, int32_t knee, int32_t foot, const Vector& targetFoot,
                              const Vector& targetKnee, const Vector& kneeDir, Matrix3x4* boneToWorld) {
    const Vector H = Matrix3x4_GetOrigin(boneToWorld[hip]);
    const Vector K = Matrix3x4_GetOrigin(boneToWorld[knee]);
    const Vector F = Matrix3x4_GetOrigin(boneToWorld[foot]);
    const float a = Studio_IKLength(K - H);
    const float b = Studio_IKLength(F - K);
    const float m = a < b ? a : b;
    const float spread = Studio_IKLength(F - H) - m;
    const float reach = a + b > spread ? a + b : spread;

    Vector P = targetFoot - H;
    const Vector D = (targetKnee - H) + kneeDir * (reach * kKneeHintScale);

    const float length = Studio_IKLength(P);
    float wanted = length;
    if (length > (a + b) * kMaxReach) wanted = (a + b) * kMaxReach;
    if (length < std::fabs(a - b) * kMinReach) wanted = std::fabs(a - b) * kMinReach;
    if (wanted != length) {
        // A target on the hip has no direction to scale along.
        if (!(length >= kMinLength)) return false;
        P = P * (wanted / length);
    }

    Vector N;
    if (!Studio_TwoJointSolve(a, b, P, D, N)) return false;

    Matrix3x4 hipM = boneToWorld[hip];
    Matrix3x4 kneeM = boneToWorld[knee];
    if (!Studio_AlignBoneX(hipM, N) || !Studio_AlignBoneX(kneeM, P - N)) return false;
    Matrix3x4_SetColumn(H + N, 3, kneeM);
    boneToWorld[hip] = hipM;
    boneToWorld[knee] = kneeM;
    Matrix3x4_SetColumn(H + P, 3, boneToWorld[foot]);
    return true;
}

bool Studio_SolveLimb(int32_t hip, int32_t knee, int32_t foot, const Vector& targetFoot,
                      Matrix3x4* boneToWorld) {
    const Vector H = Matrix3x4_GetOrigin(boneToWorld[hip]);
    const Vector K = Matrix3x4_GetOrigin(boneToWorld[knee]);
    const Vector F = Matrix3x4_GetOrigin(boneToWorld[foot]);
    const float a = Studio_IKLength(K - H);
    const float b = Studio_IKLength(F - K);
    const float c = Studio_IKLength(F - H);
    // A foot on the hip leaves the bend undefined as surely as a straight leg.
    if (!(c >= kMinLength) || c > (a + b) * kMaxReach) return false;

    Vector kneeDir = (K - H) - (F - H) * (a / c);
    if (!Normalize(kneeDir)) return false;
    return Studio_SolveLimbWithKnee(hip, knee, foot, targetFoot, K, kneeDir, boneToWorld);
}

bool Studio_SolveLimbChain(const StudioIKChain& chain, const Vector& targetFoot, Matrix3x4* boneToWorld) {
    return Studio_SolveLimbBending(chain.Link(0).Bone(), chain.Link(1).Bone(), chain.Link(2).Bone(),
                                   chain.Link(0).IdealBendingDirection(), targetFoot, boneToWorld);
}

bool Studio_SolveLimbBending(int32_t hip, int32_t knee, int32_t foot, const Vector& bend,
                             const Vector& targetFoot, Matrix3x4* boneToWorld) {
    if (bend.x == 0.0f && bend.y == 0.0f && bend.z == 0.0f)
        return Studio_SolveLimb(hip, knee, foot, targetFoot, boneToWorld);

    Vector kneeDir;
    Matrix3x4_RotateVector(bend, boneToWorld[hip], kneeDir);
    return Studio_SolveLimbWithKnee(hip, knee, foot, targetFoot, Matrix3x4_GetOrigin(boneToWorld[knee]),
                                    kneeDir, boneToWorld);
}

void Studio_LocalFromWorld(CStudioHeader* hdr, int32_t bone, const Matrix3x4* boneToWorld, Vector* pos,
                           Quaternion* q) {
    if (!hdr || bone < 0 || bone >= hdr->BoneCount()) return;
    const int32_t parent = hdr->Bone(bone).Parent();
    if (parent < 0) {
        Matrix3x4_ToQuaternionAndOrigin(boneToWorld[bone], q[bone], pos[bone]);
        return;
    }
    // The parent's inverse applied without building it: its rotation
    // transposed, and the origin taken relative to the parent's first.
    const Matrix3x4& p = boneToWorld[parent];
    const Matrix3x4& w = boneToWorld[bone];
    Matrix3x4 local;
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) local[r][c] = p[0][r] * w[0][c] + p[1][r] * w[1][c] + p[2][r] * w[2][c];
        local[r][3] =
            p[0][r] * (w[0][3] - p[0][3]) + p[1][r] * (w[1][3] - p[1][3]) + p[2][r] * (w[2][3] - p[2][3]);
    }
    Matrix3x4_ToQuaternionAndOrigin(local, q[bone], pos[bone]);
}
