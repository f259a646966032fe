// The fake material system's render state and occlusion queries: what the
// view passes set is kept and logged, and query counts follow the script.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/fakematerialsystem.h"

namespace {

class MaterialState : public ::testing::Test {
protected:
    MaterialState() { materials.AttachFrameLog(&log); }
    host::FakeMaterialSystem materials;
    std::vector<std::string> log;
};

TEST_F(MaterialState, StateIsKeptAndEveryChangeIsLoggedInOrder) {
    IMaterialSystem* system = &materials;
    system->DepthRange(0.0f, 0.1f);
    const float water[4] = {0.0f, 0.0f, 1.0f, 64.0f};
    const float mirror[4] = {1.0f, 0.0f, 0.0f, -8.0f};
    system->PushCustomClipPlane(water);
    system->PushCustomClipPlane(mirror);
    system->SetHeightClipMode(1);
    system->SetHeightClipZ(64.0f);
    system->FogStart(100.0f);
    system->FogEnd(5000.0f);
    system->FogColor3ub(10, 20, 30);
    MaterialStencilState stencil;
    stencil.enable = true;
    stencil.reference = 1;
    stencil.passOp = 3;
    system->SetStencilState(stencil);

    const auto& state = materials.State();
    EXPECT_EQ(state.depthRange[1], 0.1f);
    ASSERT_EQ(state.clipPlanes.size(), 2u);
    EXPECT_EQ(state.clipPlanes[1][3], -8.0f);
    EXPECT_EQ(state.heightClipMode, 1);
    EXPECT_EQ(state.heightClipZ, 64.0f);
    EXPECT_EQ(state.fogEnd, 5000.0f);
    EXPECT_EQ(state.fogColor[2], 30);
    EXPECT_TRUE(state.stencil.enable);
    EXPECT_EQ(state.stencil.passOp, 3);

    // Clip planes stack: a pop uncovers the one below; an extra pop is counted.
    system->PopCustomClipPlane();
    ASSERT_EQ(materials.State().clipPlanes.size(), 1u);
    EXPECT_EQ(materials.State().clipPlanes[0][3], 64.0f);
    system->PopCustomClipPlane();
    system->PopCustomClipPlane();
    EXPECT_TRUE(materials.State().clipPlanes.empty());
    EXPECT_EQ(materials.State().clipPlaneUnderflows, 1);

    EXPECT_EQ(log, (std::vector<std::string>{"DepthRange 0 0.1", "PushClipPlane 0 0 1 64", "PushClipPlane 1 0 0 -8",
                                             "HeightClipMode 1", "HeightClipZ 64", "FogStart 100", "FogEnd 5000",
                                             "FogColor 10 20 30", "Stencil 1 ref 1", "PopClipPlane", "PopClipPlane",
                                             "PopClipPlane"}));
}

TEST_F(MaterialState, ToneMapScaleReadsBackWhatWasSet) {
    EXPECT_EQ(materials.GetToneMappingScaleLinear(), Vector(1, 1, 1));
    materials.SetToneMappingScaleLinear(Vector(2.5f, 2.5f, 2.5f));
    EXPECT_EQ(materials.GetToneMappingScaleLinear(), Vector(2.5f, 2.5f, 2.5f));
}

TEST_F(MaterialState, OcclusionQueriesAnswerTheScriptedCountsPendingFirst) {
    IMaterialSystem* system = &materials;
    const OcclusionQueryHandle_t a = system->CreateOcclusionQueryObject();
    const OcclusionQueryHandle_t b = system->CreateOcclusionQueryObject();
    ASSERT_NE(a, kInvalidOcclusionQuery);
    ASSERT_NE(a, b);
    materials.ScriptOcclusionPixels(a, -1);
    materials.ScriptOcclusionPixels(a, 500);

    system->BeginOcclusionQueryDrawing(a);
    system->EndOcclusionQueryDrawing(a);
    struct Read {
        OcclusionQueryHandle_t query;
        int32_t pixels;
    };
    const Read reads[] = {
        {a, -1},   // the device has not answered yet
        {a, 500},  // then the count
        {a, 500},  // and it stays
        {b, 0},    // nothing scripted: nothing drawn
    };
    for (const Read& r : reads) EXPECT_EQ(system->OcclusionQuery_GetNumPixelsRendered(r.query), r.pixels);

    // A destroyed query answers nothing, and its handle is not handed out again.
    system->DestroyOcclusionQueryObject(a);
    EXPECT_FALSE(materials.OcclusionQueryLive(a));
    EXPECT_EQ(system->OcclusionQuery_GetNumPixelsRendered(a), 0);
    const OcclusionQueryHandle_t c = system->CreateOcclusionQueryObject();
    EXPECT_NE(c, a);
    EXPECT_TRUE(materials.OcclusionQueryLive(c));

    EXPECT_EQ(log[0], "CreateOcclusionQuery " + std::to_string(a));
    EXPECT_EQ(log[2], "BeginOcclusionQuery " + std::to_string(a));
    EXPECT_EQ(log[4], "OcclusionPixels " + std::to_string(a) + " -1");
}

}  // namespace
