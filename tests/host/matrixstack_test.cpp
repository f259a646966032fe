// The fake material system's matrices: stacks per mode, orthographic
// projections with exact entries, the view override, and the calls through
// the material system that reach them and the frame log.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/fakematerialsystem.h"
#include "host/matrixstack.h"
#include "math/matrix4x4.h"

namespace {

using host::MatrixStack;

// Tests matrix stacks first on MatrixStack alone and then through the fake material system that
// forwards to them. The current mode picks the stack that loads, pushes, pops and ortho multiplies
// act on, while reads name their mode and leave the current one alone. Translations serve as
// easily recognised values: the numbers in the last column tell which load is on top. An override
// sits beside the view stack and changes what draws see without touching the stack. The last tests
// follow the same state into the frame log and into the record kept for each mesh draw.
Matrix4x4 Identity() {
    Matrix4x4 m;
    Matrix4x4_SetIdentity(m);
    return m;
}

Matrix4x4 Translation(float x, float y, float z) {
    Matrix4x4 m;
    Matrix4x4_BuildTranslation(m, Vector(x, y, z));
    return m;
}

// Entries are compared to within a few units in the last place, so rounding passes, and 0 equals
// -0. The checks do not stop at the first mismatch, so a failure lists every wrong entry with its
// row and column.
void ExpectMatrix(const Matrix4x4& actual, const Matrix4x4& expected) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_FLOAT_EQ(actual[r][c], expected[r][c]) << "row " << r << " col " << c;
}

// Matrices here multiply a column vector, with the translation in column 3. Their last row is 0 0
// 0 1, so w stays 1 and a divide by it changes nothing.
Vector Transform(const Matrix4x4& m, const Vector& p) {
    Vector out;
    Matrix4x4_TransformPointProjective(m, p, out);
    return out;
}

TEST(MatrixStack, EachModeKeepsItsOwnStackAndPopRestoresThePushedMatrix) {
    MatrixStack stack;
    const int32_t modes[] = {MatrixStack::kView, MatrixStack::kProjection, MatrixStack::kModel};
    // Reading by mode needs no SetMode first, and an unused stack already holds one identity
    // entry.
    for (int32_t mode : modes) ExpectMatrix(stack.Top(mode), Identity());

    ASSERT_TRUE(stack.SetMode(MatrixStack::kProjection));
    stack.Load(Translation(1, 2, 3));
    // Push keeps the current matrix and leaves a copy on top, so the next Load replaces the copy
    // and (1, 2, 3) waits underneath for the pop.
    stack.Push();
    stack.Load(Translation(4, 5, 6));
    ASSERT_TRUE(stack.SetMode(MatrixStack::kModel));
    stack.Push();
    stack.Load(Translation(7, 8, 9));
    // Depth adds up the pushes of all modes, here one on projection and one on model. The base
    // entries are not counted.
    EXPECT_EQ(stack.Depth(), 2);

    // The model stack's change leaves the projection stack alone.
    ExpectMatrix(stack.Top(MatrixStack::kProjection), Translation(4, 5, 6));
    ExpectMatrix(stack.Top(MatrixStack::kView), Identity());

    EXPECT_TRUE(stack.Pop());
    ExpectMatrix(stack.Top(MatrixStack::kModel), Identity());
    ASSERT_TRUE(stack.SetMode(MatrixStack::kProjection));
    EXPECT_TRUE(stack.Pop());
    ExpectMatrix(stack.Top(MatrixStack::kProjection), Translation(1, 2, 3));
    EXPECT_EQ(stack.Depth(), 0);

    // The base entry stays: a further pop is refused and changes nothing.
    EXPECT_FALSE(stack.Pop());
    ExpectMatrix(stack.Top(MatrixStack::kProjection), Translation(1, 2, 3));
}

TEST(MatrixStack, UnknownModeIsRefusedAndTheCurrentOneStays) {
    MatrixStack stack;
    ASSERT_TRUE(stack.SetMode(MatrixStack::kModel));
    // The values lie around the valid ones: -1 is below zero, and 11 is just past the 10 that
    // MATERIAL_MODEL logs as in the last tests.
    for (int32_t bad : {2, 3, -1, 11}) {
        EXPECT_FALSE(stack.SetMode(bad)) << bad;
        EXPECT_EQ(stack.Mode(), MatrixStack::kModel);
    }
    stack.Load(Translation(1, 0, 0));
    ExpectMatrix(stack.Top(MatrixStack::kModel), Translation(1, 0, 0));
    // Reading an unknown mode gives identity and not some other stack's matrix.
    ExpectMatrix(stack.Top(2), Identity());
}

TEST(MatrixStack, OrthoFromIdentityGivesTheExactProjection) {
    struct Case {
        const char* name;
        double left, top, right, bottom, zNear, zFar;
        Matrix4x4 expected;
    };
    // The ten entries not assigned here are compared too, so this helper relies on a new Matrix4x4
    // being all zero.
    auto make = [](float sx, float tx, float sy, float ty, float sz, float tz) {
        Matrix4x4 m;
        m[0][0] = sx;
        m[0][3] = tx;
        m[1][1] = sy;
        m[1][3] = ty;
        m[2][2] = sz;
        m[2][3] = tz;
        m[3][3] = 1.0f;
        return m;
    };
    // The x entries are 2 / (right - left) and -(right + left) / (right - left); y uses top -
    // bottom in the same way. Depth is -1 / (zFar - zNear) and -zNear / (zFar - zNear). For the
    // pixels row, y gives 2 / (0 - 480) = -1/240 and -(0 + 480) / (0 - 480) = 1; for the centred
    // row, depth gives -1/10 twice.
    const Case cases[] = {
        // The unit square with y growing downwards, as screen overlays use.
        {"unit", 0, 0, 1, 1, -99999, 99999, make(2.0f, -1.0f, -2.0f, 1.0f, -1.0f / 199998.0f, 0.5f)},
        // A centred box with y up and a positive depth range.
        {"centred", -320, 240, 320, -240, 1, 11, make(1.0f / 320.0f, 0.0f, 1.0f / 240.0f, 0.0f, -0.1f, -0.1f)},
        // Pixels of a 640 x 480 screen.
        {"pixels", 0, 0, 640, 480, 0, 1, make(1.0f / 320.0f, -1.0f, -1.0f / 240.0f, 1.0f, -1.0f, 0.0f)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs a new stack, because MultiplyOrtho multiplies onto the top and a reused
        // one would compound the projections.
        MatrixStack stack;
        ASSERT_TRUE(stack.SetMode(MatrixStack::kProjection));
        ASSERT_TRUE(stack.MultiplyOrtho(c.left, c.top, c.right, c.bottom, c.zNear, c.zFar));
        ExpectMatrix(stack.Top(MatrixStack::kProjection), c.expected);
        // Corners of the box land on the corners of the clip square, the
        // near plane at depth 0 and the far plane at 1.
        const Matrix4x4& m = stack.Top(MatrixStack::kProjection);
        // The view looks along -z, so the near plane lies at z = -zNear. In the centred case z =
        // -1 gives -0.1 * -1 - 0.1 = 0, and the far plane at z = -11 gives 1.1 - 0.1 = 1.
        Vector topLeft = Transform(m, Vector(float(c.left), float(c.top), float(-c.zNear)));
        Vector bottomRight = Transform(m, Vector(float(c.right), float(c.bottom), float(-c.zFar)));
        EXPECT_NEAR(topLeft.x, -1.0f, 1e-5f);
        EXPECT_NEAR(topLeft.y, 1.0f, 1e-5f);
        EXPECT_NEAR(topLeft.z, 0.0f, 1e-5f);
        EXPECT_NEAR(bottomRight.x, 1.0f, 1e-5f);
        EXPECT_NEAR(bottomRight.y, -1.0f, 1e-5f);
        EXPECT_NEAR(bottomRight.z, 1.0f, 1e-5f);
    }
}

TEST(MatrixStack, OrthoMultipliesTheCurrentMatrixOnTheRight) {
    MatrixStack stack;
    ASSERT_TRUE(stack.SetMode(MatrixStack::kProjection));
    stack.Load(Translation(10, 20, 30));
    ASSERT_TRUE(stack.MultiplyOrtho(0, 0, 1, 1, -1, 1));
    // T x O: the ortho maps (1, 1, 0) to (1, -1, 0.5), then the translation.
    Vector p = Transform(stack.Top(MatrixStack::kProjection), Vector(1, 1, 0));
    // The numbers tell the order apart. Multiplied the other way, (1, 1, 0) would first move to
    // (11, 21, 30) and end at (21, -41, -14.5).
    EXPECT_FLOAT_EQ(p.x, 11.0f);
    EXPECT_FLOAT_EQ(p.y, 19.0f);
    EXPECT_FLOAT_EQ(p.z, 30.5f);

    // An empty box is refused and leaves the top as it was.
    const Matrix4x4 before = stack.Top(MatrixStack::kProjection);
    // The three boxes have no width, no height and no depth in turn; each would put a zero under
    // one of the divisions.
    EXPECT_FALSE(stack.MultiplyOrtho(0, 0, 0, 1, -1, 1));
    EXPECT_FALSE(stack.MultiplyOrtho(0, 1, 1, 1, -1, 1));
    EXPECT_FALSE(stack.MultiplyOrtho(0, 0, 1, 1, 2, 2));
    ExpectMatrix(stack.Top(MatrixStack::kProjection), before);
}

TEST(MatrixStack, OverrideReplacesTheViewMatrixDrawsSeeUntilSwitchedOff) {
    MatrixStack stack;
    stack.Load(Translation(1, 1, 1));  // view is the first mode
    stack.SetOverride(true, Translation(5, 0, 0));
    ExpectMatrix(stack.Effective(MatrixStack::kView), Translation(5, 0, 0));
    // The stack itself is untouched and other modes ignore the override.
    ExpectMatrix(stack.Top(MatrixStack::kView), Translation(1, 1, 1));
    ExpectMatrix(stack.Effective(MatrixStack::kProjection), Identity());
    // Loads under the override go to the stack, not to what draws see.
    stack.Load(Translation(2, 2, 2));
    ExpectMatrix(stack.Effective(MatrixStack::kView), Translation(5, 0, 0));

    // The matrix passed while switching off is not used: the view goes back to the stack's top,
    // including the load made under the override.
    stack.SetOverride(false, Identity());
    EXPECT_FALSE(stack.OverrideOn());
    ExpectMatrix(stack.Effective(MatrixStack::kView), Translation(2, 2, 2));
}

TEST(FakeMaterialSystemMatrices, CallsActOnTheStacksAndReachTheFrameLog) {
    host::FakeMaterialSystem materials;
    std::vector<std::string> log;
    materials.AttachFrameLog(&log);

    materials.MatrixMode(MATERIAL_MODEL);
    materials.PushMatrix();
    materials.LoadMatrix(Translation(3, 0, 0));
    materials.MatrixMode(MATERIAL_PROJECTION);
    // Ortho multiplies the top, so the identity has to be loaded first for the entries checked
    // below to be the plain projection.
    materials.LoadIdentity();
    materials.Ortho(0, 0, 1, 1, -99999, 99999);
    Matrix4x4 view = Translation(0, 7, 0);
    materials.SetMatrixOverride(true, &view);

    Matrix4x4 out;
    materials.GetMatrix(MATERIAL_MODEL, out);
    ExpectMatrix(out, Translation(3, 0, 0));
    materials.GetMatrix(MATERIAL_PROJECTION, out);
    EXPECT_FLOAT_EQ(out[1][1], -2.0f);
    EXPECT_FLOAT_EQ(out[2][3], 0.5f);
    // For the view, GetMatrix answers the override, as a draw would see it; the view stack itself
    // is still identity here.
    materials.GetMatrix(MATERIAL_VIEW, out);
    ExpectMatrix(out, view);
    EXPECT_EQ(materials.MatrixDepth(), 1);

    // A null matrix is accepted when the override is switched off.
    materials.SetMatrixOverride(false, nullptr);
    materials.MatrixMode(MATERIAL_MODEL);
    materials.PopMatrix();
    materials.PopMatrix();  // the base is never popped
    EXPECT_EQ(materials.MatrixDepth(), 0);
    EXPECT_EQ(materials.MatrixUnderflows(), 1);
    materials.GetMatrix(MATERIAL_MODEL, out);
    ExpectMatrix(out, Identity());
    materials.GetMatrix(MATERIAL_VIEW, out);
    ExpectMatrix(out, Identity());

    // The second PopMatrix is logged although it was refused, LoadMatrix is noted without its
    // values, and GetMatrix leaves no line.
    EXPECT_EQ(log, (std::vector<std::string>{"MatrixMode 10", "PushMatrix", "LoadMatrix", "MatrixMode 1",
                                             "LoadIdentity", "Ortho 0 0 1 1 -99999 99999", "MatrixOverride 1",
                                             "MatrixOverride 0", "MatrixMode 10", "PopMatrix", "PopMatrix"}));
}

TEST(FakeMaterialSystemMatrices, EachMeshDrawNotesItsMaterialAndTheMatricesInForce) {
    host::FakeMaterialSystem materials;
    IMaterial* glow = materials.FindMaterial("sprites/glow", "Other", false, nullptr);
    materials.MatrixMode(MATERIAL_MODEL);
    materials.LoadMatrix(Translation(0, 0, 9));
    Matrix4x4 view = Translation(4, 0, 0);
    materials.SetMatrixOverride(true, &view);
    materials.GetDynamicMesh(false, glow)->Draw(-1, 0);

    materials.SetMatrixOverride(false, nullptr);
    // The mode is still model, so this resets the model matrix alone.
    materials.LoadIdentity();
    materials.GetDynamicMesh(false, nullptr)->Draw(-1, 0);

    const host::FakeMesh& mesh = materials.Mesh();
    ASSERT_EQ(mesh.DrawCount(), 2);
    EXPECT_EQ(mesh.DrawAt(0).material, glow);
    // The first record still holds the old matrices after the stack and the override have changed,
    // so each draw must keep copies and not look the matrices up later.
    ExpectMatrix(mesh.DrawAt(0).model, Translation(0, 0, 9));
    ExpectMatrix(mesh.DrawAt(0).view, view);
    ExpectMatrix(mesh.DrawAt(0).projection, Identity());
    ExpectMatrix(mesh.DrawAt(1).model, Identity());
    ExpectMatrix(mesh.DrawAt(1).view, Identity());
}

}  // namespace
