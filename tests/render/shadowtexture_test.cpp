// Shadow pictures: which visible shadows a view draws into the atlas and in
// what order, the blob fallback past "r_shadowmaxrendered", what the material
// system is asked to do around the pass, shadow hierarchies, switching
// render-to-texture shadows off and on, the restore callback and the atlas's
// debug drawing.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "lattice/convar.h"
#include "shadowworld.h"

namespace qmtest {
namespace {

using host::ScreenCall;

// Sets a variable for one test and puts the default back.
class ConVarOverride {
public:
    ConVarOverride(ConVar& var, int32_t value) : m_var(var) { m_var.SetIntValue(value); }
    // Goes back to the variable's default, not to the value it had before, so nested overrides of
    // one variable would not restore the outer one.
    ~ConVarOverride() { m_var.SetString(m_var.GetDefault()); }

private:
    ConVar& m_var;
};

// Records the order in which the leaf system reports shadows.
class ShadowOrder final : public IClientLeafShadowEnum {
public:
    void EnumShadow(uint16_t shadow) override { order.push_back(shadow); }
    // Keeps duplicates and arrival order, so comparing it with an expected list also shows whether
    // a shadow was reported twice.
    std::vector<uint16_t> order;
};

constexpr int32_t kTextureShadow = 0x06;   // ordinary, render to texture
// Adds bit 0x08 to kTextureShadow. Tests use it where a picture has to be drawn in each pass, so
// that a missing draw cannot be explained by a picture that is still valid.
constexpr int32_t kRedrawnShadow = 0x0E;   // ... redrawn every frame
constexpr int32_t kBlobOnlyShadow = 0x02;  // ordinary blob

class ShadowTextureTest : public ShadowWorldTest {
protected:
    host::FakeMaterial* Material(const char* name) { return engine->materialSystem.Material(name); }
    // True when the engine's shadow is in the complete blob state: the blob material for world and
    // models, no context, the full 0..1 texture rectangle and no clip planes. A shadow sent back
    // from a picture must lose all of its picture state to pass.
    bool ShowsBlob(ShadowHandle handle) {
        host::FakeProjectedShadow& shadow = EngineShadow(handle);
        host::FakeMaterial* blob = Material("decals/simpleshadow");
        return shadow.material == blob && shadow.modelMaterial == blob && shadow.context == 0xFFFF &&
               shadow.texOrigin[0] == 0.0f && shadow.texOrigin[1] == 0.0f && shadow.texSize[0] == 1.0f &&
               shadow.texSize[1] == 1.0f && shadow.clipPlanes.empty();
    }
    // Looks only at materials and context. The context must be the shadow's own handle, because
    // the model shadow proxy finds the record by it. The texture rectangle is left to the tests
    // that know the cell.
    bool ShowsPicture(ShadowHandle handle) {
        host::FakeProjectedShadow& shadow = EngineShadow(handle);
        return shadow.material == Material("decals/rendershadow") &&
               shadow.modelMaterial == Material("decals/rendermodelshadow") && shadow.context == handle;
    }
    // Studio models only, in drawing order and since the last ClearShadowDraws. Brush pictures go
    // through the render view and are counted there.
    std::vector<IClientRenderable*> DrawnModels() const {
        std::vector<IClientRenderable*> drawn;
        for (const auto& draw : engine->modelRender.ShadowDraws()) drawn.push_back(draw.renderable);
        return drawn;
    }
    uint16_t Flags(ShadowHandle handle) const { return shadows->Record(handle).flags; }
};

TEST_F(ShadowTextureTest, MaxRenderedZeroSendsEveryVisibleShadowToTheBlob) {
    std::vector<ShadowHandle> handles;
    for (float x : {50.0f, 150.0f, 250.0f})
        handles.push_back(MakeCaster({x, 50.0f, 0.0f}, studio, kTextureShadow).slot);
    {
        // The inner scope ends the override, so the second pass below runs under the default
        // limit.
        ConVarOverride limit(r_shadowmaxrendered, 0);
        ComputeTextures();
        EXPECT_EQ(engine->modelRender.ShadowDrawCount(), 0);
        for (ShadowHandle handle : handles) {
            EXPECT_TRUE(ShowsBlob(handle)) << handle;
            EXPECT_TRUE(Flags(handle) & kShadowShownAsBlob) << handle;
        }
    }
    // Back under the default limit the pictures are drawn and shown again,
    // each in its own cell.
    ComputeTextures();
    // The count is a running total. It is exactly 3 because the pass with limit 0 added nothing.
    EXPECT_EQ(engine->modelRender.ShadowDrawCount(), 3);
    std::vector<float> origins;
    for (ShadowHandle handle : handles) {
        EXPECT_TRUE(ShowsPicture(handle)) << handle;
        EXPECT_FALSE(Flags(handle) & (kShadowShownAsBlob | kShadowTextureDirty)) << handle;
        host::FakeProjectedShadow& shadow = EngineShadow(handle);
        // The cell is 64 texels wide, and the picture's rectangle is one texel less, 63, as it
        // leaves half a texel free at either edge.
        EXPECT_FLOAT_EQ(shadow.texSize[0], 63.0f / 1024.0f);
        // Folds an origin into one number, texel x plus 1024 times texel y, so that sorting brings
        // equal cells together. An origin of (64.5, 0.5) texels gives 64.5 + 512 = 576.5, while
        // (0.5, 64.5) gives 66048.5.
        origins.push_back(shadow.texOrigin[0] * 1024.0f + shadow.texOrigin[1] * 1024.0f * 1024.0f);
    }
    std::sort(origins.begin(), origins.end());
    EXPECT_TRUE(std::adjacent_find(origins.begin(), origins.end()) == origins.end());
}

TEST_F(ShadowTextureTest, LimitCountsStudioPicturesAndTheRestFallBackLargestFirst) {
    // The view sits near the world's origin, so the distance to a caster decides its screen area:
    // about 86 units to the studio model at 60, 60 and about 495 to the one at 350, 350.
    engine->materialSystem.SetSphereView(Vector(0.0f, 0.0f, 16.0f), 512.0f);
    AtlasCaster& nearBrush = MakeCaster({30.0f, 30.0f, 0.0f}, brush, kTextureShadow);
    AtlasCaster& nearStudio = MakeCaster({60.0f, 60.0f, 0.0f}, studio, kTextureShadow);
    AtlasCaster& farStudio = MakeCaster({350.0f, 350.0f, 0.0f}, studio, kTextureShadow);
    // Room for a single studio picture. If the brush counted as well, the nearer studio model
    // would already be over the limit.
    ConVarOverride limit(r_shadowmaxrendered, 1);
    ComputeTextures();
    // The brush picture is drawn but does not count; the nearer studio
    // model uses up the limit; the far one becomes a blob.
    ASSERT_EQ(engine->renderView.BrushShadowDrawCount(), 1);
    EXPECT_EQ(engine->renderView.BrushShadowDraws()[0], &nearBrush);
    EXPECT_EQ(DrawnModels(), std::vector<IClientRenderable*>{&nearStudio});
    EXPECT_TRUE(ShowsPicture(nearBrush.slot));
    EXPECT_TRUE(ShowsPicture(nearStudio.slot));
    EXPECT_TRUE(ShowsBlob(farStudio.slot));
    // The picture was never drawn, so the shadow stays dirty and can get its picture once the
    // limit leaves room.
    EXPECT_TRUE(Flags(farStudio.slot) & kShadowTextureDirty);
}

TEST_F(ShadowTextureTest, EqualAreasAreDrawnInTheLeafSystemsOrder) {
    // Two equal casters at equal distance from the view: equal areas.
    engine->materialSystem.SetSphereView(Vector(200.0f, 200.0f, 16.0f), 512.0f);
    // Redrawn shadows, because the second round of the loop would otherwise find valid pictures
    // and draw nothing.
    AtlasCaster& west = MakeCaster({50.0f, 50.0f, 0.0f}, studio, kRedrawnShadow);
    AtlasCaster& east = MakeCaster({350.0f, 350.0f, 0.0f}, studio, kRedrawnShadow);
    for (bool reversed : {true, false}) {
        std::vector<uint16_t> visible = AllLeaves();
        if (reversed) std::reverse(visible.begin(), visible.end());
        // Reversed leaves report the later (higher-handle) shadow first.
        ShadowOrder reported;
        leaves->VisitShadowsInLeaves(static_cast<int32_t>(visible.size()), visible.data(), &reported);
        const std::vector<uint16_t> order = reversed ? std::vector<uint16_t>{east.slot, west.slot}
                                                     : std::vector<uint16_t>{west.slot, east.slot};
        // First makes sure that the leaf system really reports in the order the round is about.
        // Without that, a wrong drawing order below could not be blamed on the sorting of equal
        // areas.
        ASSERT_EQ(reported.order, order);
        const std::vector<IClientRenderable*> expected = reversed
                                                             ? std::vector<IClientRenderable*>{&east, &west}
                                                             : std::vector<IClientRenderable*>{&west, &east};
        // Drops the draws of the round before, so the comparison sees one pass.
        engine->modelRender.ClearShadowDraws();
        ComputeTextures(visible);
        EXPECT_EQ(DrawnModels(), expected) << (reversed ? "reversed" : "forward");
    }
}

TEST_F(ShadowTextureTest, PassSetsUpTheAtlasAndPutsEverythingBack) {
    AtlasCaster& caster = MakeCaster({150.0f, 150.0f, 0.0f}, studio, kTextureShadow);
    caster.body = 3;
    caster.skin = 2;
    host::ScreenCallLog log;
    // Attached after the caster was made, so the log holds the calls of the pass alone.
    engine->materialSystem.AttachScreenLog(&log);
    ComputeTextures();

    const std::vector<ScreenCall>& calls = log.Calls();
    std::vector<ScreenCall::Kind> kinds;
    for (const ScreenCall& call : calls) kinds.push_back(call.kind);
    using K = ScreenCall::Kind;
    // The checks below use positions in this list: 0 to 8 set up and clear the whole atlas, 9 to
    // 12 prepare the cell, and 13 to 19 restore the state. Adding or moving a call in the pass
    // means renumbering them.
    const std::vector<K> expected = {
        K::ClearColor, K::RenderTarget, K::MatrixMode, K::PushMatrix,   K::LoadMatrix,
        K::MatrixMode, K::PushMatrix,   K::Viewport,   K::ClearBuffers,  // the whole atlas, once
        K::Viewport,   K::ClearBuffers, K::MatrixMode, K::LoadMatrix,    // the cell
        K::MatrixMode, K::PopMatrix,    K::MatrixMode, K::PopMatrix,    K::RenderTarget,
        K::Viewport,   K::ClearColor};
    // Fatal, because the fixed indexes below are only valid when the sequence matches.
    ASSERT_EQ(kinds, expected);

    EXPECT_EQ(calls[0].a, 255);
    EXPECT_EQ(calls[0].d, 0);
    EXPECT_EQ(calls[1].texture, shadows->Atlas().RenderTarget().Get());
    EXPECT_EQ(calls[2].a, MATERIAL_PROJECTION);
    // The projection takes the picture's 0..1 square to -1..1 and depth
    // -9999..0 to 0..1.
    Vector corner;
    // Two opposite corners are enough to pin scale and offset on each axis: x becomes 2x - 1, and
    // z becomes 1 + z / 9999, so -9999 gives 0 and 0 gives 1.
    Matrix4x4_TransformPointProjective(calls[4].matrix, Vector(0.0f, 0.0f, -9999.0f), corner);
    EXPECT_NEAR(corner.x, -1.0f, 1e-5f);
    EXPECT_NEAR(corner.y, -1.0f, 1e-5f);
    EXPECT_NEAR(corner.z, 0.0f, 1e-5f);
    Matrix4x4_TransformPointProjective(calls[4].matrix, Vector(1.0f, 1.0f, 0.0f), corner);
    EXPECT_NEAR(corner.x, 1.0f, 1e-5f);
    EXPECT_NEAR(corner.y, 1.0f, 1e-5f);
    EXPECT_NEAR(corner.z, 1.0f, 1e-5f);
    EXPECT_EQ(calls[7].c, 1024);
    EXPECT_EQ(calls[8].a, 1);
    EXPECT_EQ(calls[8].b, 0);

    // The cell: viewport, its rectangle handed to the engine, the shadow's
    // world-to-texture matrix as view.
    const AtlasRect cell = shadows->Atlas().CellRect(shadows->Record(caster.slot).atlasTexture);
    EXPECT_EQ(calls[9].a, cell.x);
    EXPECT_EQ(calls[9].b, cell.y);
    EXPECT_EQ(calls[9].c, cell.width);
    EXPECT_EQ(calls[9].d, cell.height);
    EXPECT_EQ(calls[11].a, MATERIAL_VIEW);
    const host::FakeProjectedShadow& shadow = EngineShadow(caster.slot);
    // Compared exactly and not within a tolerance: the view matrix has to be the engine shadow's
    // own matrix, unchanged, or the picture would not line up with where it is projected.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_EQ(calls[12].matrix[r][c], shadow.worldToTexture[r][c]) << r << c;
    // Half a texel is left out on each side, so filtering does not reach into a neighbouring cell.
    // A 64-texel cell at x = 128 spans 128.5 to 191.5 texels, from the centre of its first texel
    // to the centre of its last.
    EXPECT_FLOAT_EQ(shadow.texOrigin[0], (cell.x + 0.5f) / 1024.0f);
    EXPECT_FLOAT_EQ(shadow.texOrigin[1], (cell.y + 0.5f) / 1024.0f);
    EXPECT_FLOAT_EQ(shadow.texSize[0], (cell.width - 1) / 1024.0f);
    EXPECT_FLOAT_EQ(shadow.texSize[1], (cell.height - 1) / 1024.0f);
    ASSERT_EQ(engine->modelRender.ShadowDraws().size(), 1u);
    EXPECT_EQ(engine->modelRender.ShadowDraws()[0].body, 3);
    EXPECT_EQ(engine->modelRender.ShadowDraws()[0].skin, 2);

    // Restored: no render target, the back buffer's viewport, black.
    EXPECT_EQ(calls[17].texture, nullptr);
    EXPECT_EQ(calls[18].c, host::FakeMaterialSystem::kBackBufferWide);
    EXPECT_EQ(calls[18].d, host::FakeMaterialSystem::kBackBufferTall);
    EXPECT_EQ(calls[19].a + calls[19].b + calls[19].c, 0);
    // Every matrix pushed for the pass has been popped again.
    EXPECT_EQ(engine->materialSystem.MatrixDepth(), 0);
    EXPECT_EQ(engine->materialSystem.GetRenderTarget(), nullptr);

    // The next frame finds the picture valid: nothing is cleared or drawn.
    log.Forget();
    ComputeTextures();
    EXPECT_EQ(log.Count(ScreenCall::Kind::ClearBuffers), 0);
    // Still the one draw of the first frame, as the list was not cleared in between.
    EXPECT_EQ(engine->modelRender.ShadowDrawCount(), 1);
    // The log is a local while the material system belongs to the fixture, so it has to be
    // detached before the test ends.
    engine->materialSystem.AttachScreenLog(nullptr);
}

TEST_F(ShadowTextureTest, PicturesAreRedrawnOnlyWhenDirtyOrAskedEveryFrame) {
    AtlasCaster& still = MakeCaster({50.0f, 50.0f, 0.0f}, studio, kTextureShadow);
    AtlasCaster& busy = MakeCaster({250.0f, 250.0f, 0.0f}, studio, kRedrawnShadow);
    ComputeTextures();
    ComputeTextures();
    // The first pass draws both pictures and the second only the busy one, which gives three
    // entries.
    EXPECT_EQ(DrawnModels(), (std::vector<IClientRenderable*>{&still, &busy, &busy}));
    // Drawing does not clear the flag of a shadow that is redrawn every frame; that is what brings
    // it back in the next pass.
    EXPECT_TRUE(Flags(busy.slot) & kShadowTextureDirty);

    engine->modelRender.ClearShadowDraws();
    // One mark pays for one redraw: the first pass below uses it up and the second skips the still
    // caster.
    shadows->MarkShadowTextureDirty(still.slot);
    ComputeTextures();
    ComputeTextures();
    EXPECT_EQ(engine->modelRender.ShadowDrawCount(), 3);  // still once, busy twice
}

TEST_F(ShadowTextureTest, OnlyVisibleTextureShadowsOncePerFrameAreTaken) {
    // A shadow redrawn every frame, so each missing draw further down comes from the rule being
    // tested and not from a picture that is still valid.
    AtlasCaster& picture = MakeCaster({50.0f, 50.0f, 0.0f}, studio, kRedrawnShadow);
    MakeCaster({150.0f, 50.0f, 0.0f}, studio, kBlobOnlyShadow);
    ComputeTextures();
    EXPECT_EQ(DrawnModels(), std::vector<IClientRenderable*>{&picture});

    // A second view in the same atlas frame finds it already taken.
    engine->modelRender.ClearShadowDraws();
    const std::vector<uint16_t> all = AllLeaves();
    // Goes to the manager directly instead of through the ComputeTextures helper, so both calls
    // belong to one atlas frame.
    shadows->ComputeShadowTextures(view, static_cast<int32_t>(all.size()), all.data());
    EXPECT_EQ(engine->modelRender.ShadowDrawCount(), 0);

    // Leaves it is not filed in, and a view box it does not reach, see none.
    ComputeTextures({static_cast<uint16_t>(engine->leafWorld.LeafIndex(3, 3, 0))});
    engine->leafWorld.SetViewBox(Vector(300.0f, 300.0f, 0.0f), Vector(400.0f, 400.0f, 100.0f));
    ComputeTextures();
    // One check for the two passes above, since nothing cleared the draws in between.
    EXPECT_EQ(engine->modelRender.ShadowDrawCount(), 0);
    engine->leafWorld.ClearViewBox();
    ComputeTextures();
    // With the box gone the same caster is drawn again, so it was the leaves and the box that kept
    // it out.
    EXPECT_EQ(engine->modelRender.ShadowDrawCount(), 1);
}

TEST_F(ShadowTextureTest, ShadowsSwitchedOffOrSuppressedDrawNothing) {
    MakeCaster({50.0f, 50.0f, 0.0f}, studio, kRedrawnShadow);
    {
        ConVarOverride off(r_shadows, 0);
        ComputeTextures();
    }
    shadows->SuppressShadowTextures(true);
    ComputeTextures();
    // Covers both the pass with shadows switched off and the suppressed one.
    EXPECT_EQ(engine->modelRender.ShadowDrawCount(), 0);
    shadows->SuppressShadowTextures(false);
    ComputeTextures();
    EXPECT_EQ(engine->modelRender.ShadowDrawCount(), 1);
}

TEST_F(ShadowTextureTest, HierarchyDrawsTexturedDescendantsIntoTheRootsPicture) {
    AtlasCaster& root = MakeCaster({200.0f, 200.0f, 0.0f}, studio, kTextureShadow);
    AtlasCaster& studioChild = MakeCaster({200.0f, 210.0f, 0.0f}, studio);
    AtlasCaster& brushChild = MakeCaster({200.0f, 220.0f, 0.0f}, brush);
    AtlasCaster& blobChild = MakeCaster({200.0f, 230.0f, 0.0f}, studio);
    AtlasCaster& plainChild = MakeCaster({200.0f, 240.0f, 0.0f}, sprite);
    AtlasCaster& underBlob = MakeCaster({200.0f, 250.0f, 0.0f}, studio);
    AtlasCaster& underPlain = MakeCaster({200.0f, 260.0f, 0.0f}, studio);
    // root -> studioChild, brushChild, blobChild -> underBlob, plainChild -> underPlain
    root.firstShadowChild = &studioChild;
    studioChild.nextShadowPeer = &brushChild;
    brushChild.nextShadowPeer = &blobChild;
    blobChild.nextShadowPeer = &plainChild;
    blobChild.firstShadowChild = &underBlob;
    plainChild.firstShadowChild = &underPlain;
    for (AtlasCaster* child : {&studioChild, &brushChild, &blobChild, &plainChild})
        child->shadowParent = &root;
    underBlob.shadowParent = &blobChild;
    underPlain.shadowParent = &plainChild;
    // Shadows made once the links exist, as entities make them.
    auto giveShadow = [&](AtlasCaster& caster, int32_t flags) {
        // Writes the new handle back into the caster, since the checks below find the records by
        // it. plainChild is deliberately never given a shadow.
        caster.slot = shadows->CreateCasterShadow(caster.GetOwnHandle().ToInt(), flags);
    };
    giveShadow(studioChild, kTextureShadow);
    giveShadow(brushChild, kTextureShadow);
    giveShadow(blobChild, kBlobOnlyShadow);
    // This shadow could have a picture of its own kind, yet it is not drawn: the walk stops at
    // blobChild and does not go below it.
    giveShadow(underBlob, kTextureShadow);
    giveShadow(underPlain, kTextureShadow);
    shadows->PreRender();

    ComputeTextures();
    // One picture, the root's: the textured children are drawn into it, the
    // blob-shadowed branch is not, a child without a shadow is skipped but
    // its children are not.
    EXPECT_EQ(DrawnModels(), (std::vector<IClientRenderable*>{&root, &studioChild, &underPlain}));
    EXPECT_EQ(engine->renderView.BrushShadowDraws(), std::vector<IClientRenderable*>{&brushChild});
    // These three are drawn into the root's cell, so giving them cells as well would waste atlas
    // space on pictures that are already part of another.
    for (AtlasCaster* child : {&studioChild, &brushChild, &underPlain})
        EXPECT_FALSE(shadows->Atlas().HasCell(shadows->Record(child->slot).atlasTexture));
    EXPECT_TRUE(shadows->Atlas().HasCell(shadows->Record(root.slot).atlasTexture));
}

TEST_F(ShadowTextureTest, ShadowWithoutACellKeepsWhatTheEngineShows) {
    // 257 small far shadows: the 256 cells of 16 texels go round all but one.
    engine->materialSystem.SetSphereView(Vector(200.0f, 200.0f, 5000.0f), 1.0f);
    // Well above 257, so the blob fallback cannot step in and the number of cells is the only
    // limit.
    ConVarOverride limit(r_shadowmaxrendered, 1000);
    std::vector<ShadowHandle> handles;
    for (int32_t i = 0; i < 257; ++i) {
        AtlasCaster& caster =
            MakeCaster({20.0f + (i % 16) * 22.0f, 20.0f + (i / 16) * 22.0f, 0.0f}, studio, 0);
        caster.mins = Vector(-2.0f, -2.0f, 0.0f);
        caster.maxs = Vector(2.0f, 2.0f, 4.0f);
        // Made by hand once the small box is set, so that the shadow is created with the size the
        // test needs.
        caster.slot = shadows->CreateCasterShadow(caster.GetOwnHandle().ToInt(), kTextureShadow);
        handles.push_back(caster.slot);
    }
    shadows->PreRender();
    ComputeTextures();
    EXPECT_EQ(engine->modelRender.ShadowDrawCount(), 256);
    int32_t withoutCell = 0;
    for (ShadowHandle handle : handles) {
        if (shadows->Atlas().HasCell(shadows->Record(handle).atlasTexture)) continue;
        ++withoutCell;
        // Neither a picture of nothing nor a rectangle of no cell.
        const host::FakeProjectedShadow& shadow = EngineShadow(handle);
        // Still the full rectangle. A value below 1 would mean that a rectangle had been computed
        // for a shadow without a cell.
        EXPECT_EQ(shadow.texSize[0], 1.0f);
        EXPECT_EQ(shadow.texSize[1], 1.0f);
        // Staying dirty lets a later pass try again to find it a cell.
        EXPECT_TRUE(Flags(handle) & kShadowTextureDirty);
    }
    EXPECT_EQ(withoutCell, 1);
}

TEST_F(ShadowTextureTest, SwitchingRenderToTextureOffAndOn) {
    AtlasCaster& caster = MakeCaster({150.0f, 150.0f, 0.0f}, studio, kTextureShadow);
    AtlasCaster& blobCaster = MakeCaster({250.0f, 150.0f, 0.0f}, studio, kBlobOnlyShadow);
    ComputeTextures();
    host::FakeMaterialSystem& materials = engine->materialSystem;
    ASSERT_EQ(materials.RenderTargets().size(), 1u);
    // Kept as a reference so that its count can be read after the manager has let go of the
    // target.
    const host::FakeTexture& first = *materials.RenderTargets()[0];
    EXPECT_EQ(first.Params().width, 1024);
    EXPECT_EQ(first.Params().height, 1024);
    EXPECT_EQ(first.Params().sizeMode, 0);
    EXPECT_EQ(first.Params().imageFormat, 11);
    EXPECT_EQ(first.Params().depthMode, 2);
    // Taken while the manager still holds the material, so the check after switching off can
    // expect exactly one reference less.
    const int32_t pictureRefs = Material("decals/rendershadow")->References();

    {
        ConVarOverride off(r_shadowrendertotexture, 0);
        // The changed variable takes effect here: PreRender compares it with the current mode,
        // frees the atlas and moves the shadows to blobs.
        shadows->PreRender();
        EXPECT_FALSE(shadows->IsRenderToTextureEnabled());
        EXPECT_EQ(shadows->Record(caster.slot).atlasTexture, ATLAS_TEXTURE_INVALID);
        EXPECT_TRUE(ShowsBlob(caster.slot));
        EXPECT_TRUE(ShowsBlob(blobCaster.slot));
        EXPECT_EQ(first.References(), 0);
        EXPECT_EQ(Material("decals/rendershadow")->References(), pictureRefs - 1);
        EXPECT_EQ(materials.RenderTargetReleases(), 1);
        EXPECT_EQ(materials.LastRenderTargetReleaseFlags(), 0);
        // Cleared here so that the last check of the test sees only what is drawn after switching
        // back on.
        engine->modelRender.ClearShadowDraws();
        ComputeTextures();
        EXPECT_EQ(engine->modelRender.ShadowDrawCount(), 0);
    }

    // The override has ended and the variable is back at its default, so this call sets the
    // pictures up again.
    shadows->PreRender();
    EXPECT_TRUE(shadows->IsRenderToTextureEnabled());
    // A second target is created instead of the first being taken up again; the fake's list still
    // contains the old one.
    ASSERT_EQ(materials.RenderTargets().size(), 2u);
    EXPECT_EQ(materials.RenderTargets()[1]->References(), 1);
    EXPECT_TRUE(shadows->Atlas().IsValidTexture(shadows->Record(caster.slot).atlasTexture));
    // The new atlas is empty, so the picture has to be drawn before it is of use, even though the
    // material is already the picture's.
    EXPECT_TRUE(Flags(caster.slot) & kShadowTextureDirty);
    EXPECT_TRUE(ShowsPicture(caster.slot));
    EXPECT_EQ(EngineShadow(blobCaster.slot).material, Material("decals/simpleshadow"));
    ComputeTextures();
    EXPECT_EQ(DrawnModels(), std::vector<IClientRenderable*>{&caster});
}

TEST_F(ShadowTextureTest, RestoreCallbackRedrawsEveryPictureOnAClearedAtlas) {
    host::FakeMaterialSystem& materials = engine->materialSystem;
    // One callback, registered by the manager's Init; Shutdown has to take it away again, as
    // checked at the end.
    EXPECT_EQ(materials.RestoreFuncCount(), 1);
    AtlasCaster& caster = MakeCaster({150.0f, 150.0f, 0.0f}, studio, kTextureShadow);
    ComputeTextures();
    // The expected modulation is the tint divided by 255: 51 gives 0.2 and 102 gives 0.4.
    shadows->SetShadowTint(51, 102, 255);
    // Overwrites the tint with white, so the values found after the restore must have been written
    // by the callback.
    Material("decals/rendershadow")->ColorModulate(1.0f, 1.0f, 1.0f);

    // Stands for the device coming back with its textures' contents lost: pictures that were valid
    // a moment ago no longer are.
    materials.FireRestore();
    EXPECT_TRUE(Flags(caster.slot) & kShadowTextureDirty);
    EXPECT_FLOAT_EQ(Material("decals/rendershadow")->Modulation()[0], 0.2f);
    EXPECT_FLOAT_EQ(Material("decals/rendershadow")->Modulation()[1], 0.4f);

    host::ScreenCallLog log;
    materials.AttachScreenLog(&log);
    engine->modelRender.ClearShadowDraws();
    ComputeTextures();
    materials.AttachScreenLog(nullptr);
    // The whole atlas is cleared, then the cell, and the picture drawn.
    EXPECT_EQ(log.Count(ScreenCall::Kind::ClearBuffers), 2);
    EXPECT_EQ(engine->modelRender.ShadowDrawCount(), 1);

    shadows->Shutdown();
    EXPECT_EQ(materials.RestoreFuncCount(), 0);
    // Started again because the fixture's teardown still expects an initialised manager.
    ASSERT_TRUE(shadows->Init());
}

TEST_F(ShadowTextureTest, AtlasDebugDrawingIsOneQuadOverTheWholeAtlas) {
    host::ScreenCallLog log;
    engine->materialSystem.AttachScreenLog(&log);
    shadows->DrawShadowAtlas(320, 200);
    // One bind and one quad. The check is fatal since both entries are read by index.
    ASSERT_EQ(log.Calls().size(), 2u);
    EXPECT_EQ(log.Calls()[0].kind, ScreenCall::Kind::Bind);
    EXPECT_EQ(log.Calls()[0].material, Material("decals/rendershadow"));
    const ScreenCall& quad = log.Calls()[1];
    ASSERT_EQ(quad.kind, ScreenCall::Kind::Quad);
    // Each row is x, y, s, t, going round from the top left corner. Texture coordinates run over
    // the full 0..1, so the whole atlas is shown whatever the size on screen.
    const float expected[4][4] = {{0, 0, 0, 0}, {320, 0, 1, 0}, {320, 200, 1, 1}, {0, 200, 0, 1}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(quad.corners[i].position.x, expected[i][0]) << i;
        EXPECT_EQ(quad.corners[i].position.y, expected[i][1]) << i;
        EXPECT_EQ(quad.corners[i].s, expected[i][2]) << i;
        EXPECT_EQ(quad.corners[i].t, expected[i][3]) << i;
    }

    ConVarOverride off(r_shadowrendertotexture, 0);
    shadows->PreRender();
    // Forgotten only after PreRender, so calls made while switching off do not count against the
    // drawing.
    log.Forget();
    shadows->DrawShadowAtlas(320, 200);
    // Without an atlas there is nothing to show, so not even the material is bound.
    EXPECT_TRUE(log.Calls().empty());
    engine->materialSystem.AttachScreenLog(nullptr);
}

}  // namespace
}  // namespace qmtest
