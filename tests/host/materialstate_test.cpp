// The fake material system's render state and occlusion queries: what the
// view passes set is kept and logged, and query counts follow the script.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/fakematerialsystem.h"

namespace {

// Sets state on a fake material system, reads it back and compares the text lines the calls leave
// behind. The fixture gives the fake a pointer to its string vector, and logged calls append to it
// in the order they are made, so a test can pin a whole sequence or a single index. Tests prepare
// materials, textures and scripted answers on the fake itself, then mostly ask through the
// IMaterialSystem, IMaterial and ITexture interfaces as a caller would. GoogleTest builds a new
// fixture for each test, so handles, counts and the log never carry over.
class MaterialState : public ::testing::Test {
protected:
    // Both members exist before this body runs, so the address is valid although the log is
    // declared after the fake. The log is also destroyed first, so the fake must not write to it
    // while being torn down.
    MaterialState() { materials.AttachFrameLog(&log); }
    host::FakeMaterialSystem materials;
    std::vector<std::string> log;
};

TEST_F(MaterialState, StateIsKeptAndEveryChangeIsLoggedInOrder) {
    IMaterialSystem* system = &materials;
    system->DepthRange(0.0f, 0.1f);
    // The fourth number differs between the planes, 64 against -8, and the checks below use it to
    // tell which plane is on the stack.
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
    // This has to be an ASSERT, because the next line indexes entry 1 and would read past the end
    // of a shorter list.
    ASSERT_EQ(state.clipPlanes.size(), 2u);
    // The newest plane sits at the back, so index 1 is the mirror plane with -8.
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
    // The first of these two pops removes the water plane and the second finds nothing. The list
    // stays empty and the underflow count goes to 1.
    system->PopCustomClipPlane();
    system->PopCustomClipPlane();
    EXPECT_TRUE(materials.State().clipPlanes.empty());
    EXPECT_EQ(materials.State().clipPlaneUnderflows, 1);

    // The whole log is compared, so an extra or missing line fails too. The third PopClipPlane is
    // there although it removed nothing, and the calls to State() leave no line. The stencil line
    // does not show passOp, which is why that field is checked through the state above.
    EXPECT_EQ(log, (std::vector<std::string>{"DepthRange 0 0.1", "PushClipPlane 0 0 1 64", "PushClipPlane 1 0 0 -8",
                                             "HeightClipMode 1", "HeightClipZ 64", "FogStart 100", "FogEnd 5000",
                                             "FogColor 10 20 30", "Stencil 1 ref 1", "PopClipPlane", "PopClipPlane",
                                             "PopClipPlane"}));
}

TEST_F(MaterialState, ToneMapScaleReadsBackWhatWasSet) {
    // Before any set the scale is 1 on each axis, so a caller that multiplies by it changes
    // nothing.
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
    // Both answers are scripted before the query is drawn, so the reads below also show that Begin
    // and End do not discard them. The second query gets no script.
    materials.ScriptOcclusionPixels(a, -1);
    materials.ScriptOcclusionPixels(a, 500);

    system->BeginOcclusionQueryDrawing(a);
    system->EndOcclusionQueryDrawing(a);
    struct Read {
        OcclusionQueryHandle_t query;
        int32_t pixels;
    };
    // The order of the rows matters, because reading moves the query on through its script: the
    // first read takes -1, the second 500, and the third repeats 500 as the last answer left.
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
    // The answer drops to 0 although the last read before the destroy gave 500, so a stale handle
    // cannot bring back an old count.
    EXPECT_EQ(system->OcclusionQuery_GetNumPixelsRendered(a), 0);
    const OcclusionQueryHandle_t c = system->CreateOcclusionQueryObject();
    EXPECT_NE(c, a);
    EXPECT_TRUE(materials.OcclusionQueryLive(c));

    // Index 0 and 1 are the two creations, 2 and 3 the begin and end, and 4 the first read.
    // Scripting leaves no line; if it did, these indices would shift.
    EXPECT_EQ(log[0], "CreateOcclusionQuery " + std::to_string(a));
    EXPECT_EQ(log[2], "BeginOcclusionQuery " + std::to_string(a));
    EXPECT_EQ(log[4], "OcclusionPixels " + std::to_string(a) + " -1");
}

TEST_F(MaterialState, MaterialsAnswerTheSizeFramesAndPageATestGave) {
    // A page is an ordinary material with a size of its own, which the texel arithmetic further
    // down needs.
    host::FakeMaterial* page = materials.AddMaterial("particle/page");
    page->SetMappingSize(512, 256);
    host::FakeMaterial* spark = materials.AddMaterial("particle/spark");
    // The lookup returns the same object that was added, so later changes made through spark are
    // visible through found.
    IMaterial* found = materials.FindMaterial("particle/spark", "ClientEffect textures", true, nullptr);
    ASSERT_EQ(found, spark);

    // Untouched: no size, one frame, the whole material.
    float offset[2] = {-1.0f, -1.0f};
    // Both arrays start at -1, a value that is never expected, so the checks prove that the
    // getters wrote both elements.
    float scale[2] = {-1.0f, -1.0f};
    EXPECT_EQ(found->GetMappingWidth(), 0);
    EXPECT_EQ(found->GetMappingHeight(), 0);
    EXPECT_EQ(found->GetNumAnimationFrames(), 1);
    EXPECT_FALSE(found->InMaterialPage());
    EXPECT_EQ(found->GetMaterialPage(), nullptr);
    found->GetMaterialOffset(offset);
    found->GetMaterialScale(scale);
    EXPECT_EQ(offset[0], 0.0f);
    EXPECT_EQ(offset[1], 0.0f);
    EXPECT_EQ(scale[0], 1.0f);
    EXPECT_EQ(scale[1], 1.0f);

    spark->SetMappingSize(64, 32);
    spark->SetAnimationFrames(8);
    // After the page come the offset in x and y, then the scale in x and y, as fractions of the
    // page.
    spark->SetPage(page, 0.25f, 0.5f, 0.125f, 0.25f);
    EXPECT_EQ(found->GetMappingWidth(), 64);
    EXPECT_EQ(found->GetMappingHeight(), 32);
    EXPECT_EQ(found->GetNumAnimationFrames(), 8);
    ASSERT_TRUE(found->InMaterialPage());
    IMaterial* pageSeen = found->GetMaterialPage();
    ASSERT_EQ(pageSeen, page);
    found->GetMaterialOffset(offset);
    found->GetMaterialScale(scale);
    // The rectangle in page texels, as a caller works it out.
    const float w = static_cast<float>(pageSeen->GetMappingWidth());
    const float h = static_cast<float>(pageSeen->GetMappingHeight());
    // Across, 512 * 0.25 = 128 and 512 * (0.25 + 0.125) = 192; down, 256 * 0.5 = 128 and 256 *
    // (0.5 + 0.25) = 192. These fractions are exact in binary, so EXPECT_EQ is enough. The
    // rectangle is 64 texels high while the mapping height is 32: the fake keeps the two apart and
    // derives neither from the other.
    EXPECT_EQ(w * offset[0], 128.0f);
    EXPECT_EQ(w * (offset[0] + scale[0]), 192.0f);
    EXPECT_EQ(h * offset[1], 128.0f);
    EXPECT_EQ(h * (offset[1] + scale[1]), 192.0f);
    // The page itself is not in a page.
    EXPECT_FALSE(pageSeen->InMaterialPage());

    // Taken out of the page, the whole-material rectangle comes back.
    spark->SetPage(nullptr, 0.25f, 0.5f, 0.125f, 0.25f);
    // A null page wins over the four fractions passed with it, which are ignored.
    EXPECT_FALSE(found->InMaterialPage());
    found->GetMaterialOffset(offset);
    found->GetMaterialScale(scale);
    EXPECT_EQ(offset[0], 0.0f);
    EXPECT_EQ(scale[1], 1.0f);

    // A broken count is passed on as it is; callers guard against it.
    spark->SetAnimationFrames(0);
    EXPECT_EQ(found->GetNumAnimationFrames(), 0);
    // The error material stays apart from what a test set.
    IMaterial* missing = materials.FindMaterial("particle/none", "ClientEffect textures", false, nullptr);
    EXPECT_TRUE(missing->IsErrorMaterial());
    EXPECT_EQ(missing->GetMappingWidth(), 0);
    EXPECT_EQ(missing->GetNumAnimationFrames(), 1);
}

// Names are found whatever their case and either separator; a name not
// there answers the error material, complains when asked to, and every
// lookup notes its texture group.
TEST_F(MaterialState, NamesMatchWhateverTheCaseAndSeparator) {
    host::FakeMaterial* pane = materials.AddMaterial("Glass/Pane_01");
    host::FakeTexture* tile = materials.AddTexture("Decals\\Tile");
    struct Case {
        const char* name;
        bool found;
    };
    // The misses are near ones: a name one character short, a trailing space, a doubled separator
    // and an empty name. Matching therefore neither accepts prefixes nor trims nor merges
    // separators.
    const Case cases[] = {{"Glass/Pane_01", true},  {"glass/pane_01", true}, {"GLASS\\PANE_01", true},
                          {"glass/pane_0", false},  {"glass/pane_01 ", false}, {"glass//pane_01", false},
                          {"", false}};
    IMaterialSystem* system = &materials;
    // Complaints are counted from this starting value, and the expected number grows by one for
    // each miss, so a hit that complained would fail at its own row.
    int complaints = materials.Complaints();
    for (const Case& c : cases) {
        IMaterial* found = system->FindMaterial(c.name, "Model textures", true);
        if (c.found) {
            EXPECT_EQ(found, pane) << c.name;
        } else {
            EXPECT_EQ(found, materials.ErrorMaterial()) << c.name;
            ++complaints;
        }
        EXPECT_EQ(materials.Complaints(), complaints) << c.name;
    }
    EXPECT_EQ(system->FindMaterial("nothing/here", "Particle textures", false), materials.ErrorMaterial());
    EXPECT_EQ(materials.Complaints(), complaints);
    // Seven cases and the quiet lookup make eight entries, so hits and misses are both noted.
    // AddMaterial and AddTexture note nothing.
    ASSERT_EQ(materials.LookupGroups().size(), std::size(cases) + 1);
    EXPECT_EQ(materials.LookupGroups().back(), "Particle textures");
    EXPECT_EQ(system->FindTexture("decals/TILE", "Decals", false), tile);
}

TEST_F(MaterialState, RenderTargetsKeepTheirSizesAndTheCurrentOneIsLogged) {
    IMaterialSystem* system = &materials;
    ITexture* water = system->CreateRenderTargetTexture("_rt_WaterReflection", 512, 256, 0, 0, 0, 0, 0);
    ITexture* nameless = system->CreateRenderTargetTexture(nullptr, 128, 128, 0, 0, 0, 0, 0);
    // This texture is added directly and not created as a render target, so the list below holds
    // two entries, yet it can still be set as the target.
    host::FakeTexture* frame = materials.AddTexture("_rt_FullFrameFB");
    frame->SetSize(1024, 1024);
    ASSERT_EQ(materials.RenderTargets().size(), 2u);
    EXPECT_EQ(water->GetActualWidth(), 512);
    EXPECT_EQ(water->GetActualHeight(), 256);

    struct Step {
        ITexture* target;
        const char* logged;
    };
    const Step steps[] = {
        {water, "SetRenderTarget _rt_WaterReflection 512x256"},
        {nameless, "SetRenderTarget - 128x128"},
        {frame, "SetRenderTarget _rt_FullFrameFB 1024x1024"},
        {nullptr, "SetRenderTarget back"},
    };
    EXPECT_EQ(system->GetRenderTarget(), nullptr);  // the back buffer at first
    // Reading the target is logged as well, so each step adds two lines: one for the first read
    // and two for each of four steps make nine.
    std::vector<std::string> expected = {"GetRenderTarget"};
    for (const Step& step : steps) {
        system->SetRenderTarget(step.target);
        EXPECT_EQ(system->GetRenderTarget(), step.target) << step.logged;
        expected.push_back(step.logged);
        expected.push_back("GetRenderTarget");
    }
    EXPECT_EQ(materials.RenderTargetSets(), 4);
    EXPECT_EQ(log, expected);
    // The two created textures are released here, after their last use. The last step went back to
    // the back buffer, so neither is the current target by now.
    water->DecrementReferenceCount();
    nameless->DecrementReferenceCount();
}

TEST_F(MaterialState, AFixedSphereWidthReplacesTheCameraUntilCleared) {
    IMaterialSystem* system = &materials;
    // The pinhole camera: 512-pixel focal length at the origin, so a
    // 16-unit sphere 256 units away is 64 pixels wide.
    const Vector ahead(256.0f, 0.0f, 0.0f);
    const Vector aside(0.0f, 2048.0f, 0.0f);
    EXPECT_FLOAT_EQ(system->ComputePixelWidthOfSphere(ahead, 16.0f), 64.0f);
    // The width follows distance alone: 2 * 16 * 512 / 2048 = 8. The point lies on another axis
    // than the first one, and its direction makes no difference.
    EXPECT_FLOAT_EQ(system->ComputePixelWidthOfSphere(aside, 16.0f), 8.0f);

    // Zero is a fixed width like the others and does not mean "off", which is why clearing has its
    // own call.
    const float fixedWidths[] = {0.0f, 3.5f, 1000.0f};
    for (float fixed : fixedWidths) {
        materials.SetFixedSphereWidth(fixed);
        EXPECT_EQ(system->ComputePixelWidthOfSphere(ahead, 16.0f), fixed);
        EXPECT_EQ(system->ComputePixelWidthOfSphere(aside, 0.0f), fixed);
    }
    materials.ClearFixedSphereWidth();
    EXPECT_FLOAT_EQ(system->ComputePixelWidthOfSphere(ahead, 16.0f), 64.0f);
}

}  // namespace
