// Sprite quads in the picture: triangles of the material system's dynamic
// mesh drawn inside the 2-D view land in the surface's image with their
// material's texture (generated or a TGA file), their corners' colours and
// alpha, at any rotation; outside the 2-D view they are left alone.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>
#include <chrono>

#include "host/fakeengine.h"
#include "host/rasteriser.h"
#include "math/mathlib.h"
#include "render/meshwriter.h"
#include "render/viewsetup.h"

namespace {

using host::Rgba;

struct Corner {
    float x, y, s, t;
    Rgba colour;
};

class SpriteQuads : public ::testing::Test {
protected:
    void SetUp() override {
        m_engine = std::make_unique<host::FakeEngine>();
        ASSERT_TRUE(m_engine->surface.SetScreenSize(640, 480));
        m_engine->surface.SetBackground({0, 0, 0, 255});
        m_engine->surface.BeginFrame();
    }

    void Push2D() {
        ViewSetup flat;
        flat.width = 640;
        flat.height = 480;
        m_engine->renderView.Push2DView(flat, 0, nullptr, m_frustum);
    }
    void Push3D() {
        ViewSetup view;
        view.width = 640;
        view.height = 480;
        view.fov = 90.0f;
        view.zNear = 1.0f;
        view.zFar = 100.0f;
        m_engine->renderView.Push3DView(view, 0, false, nullptr, m_frustum);
    }
    void Pop() { m_engine->renderView.PopView(m_frustum); }

    // One quad drawn the way the game's sprites draw theirs.
    void DrawQuad(const char* material, const Corner (&corners)[4]) {
        IMaterial* m = m_engine->materialSystem.FindMaterial(material, "TESSEL textures", false, nullptr);
        IMaterialMesh* mesh = m_engine->materialSystem.GetDynamicMesh(true, m);
        CMeshWriter writer;
        writer.Begin(mesh, MATERIAL_QUADS, 1);
        for (const Corner& c : corners) {
            writer.Color4ub(c.colour.r, c.colour.g, c.colour.b, c.colour.a);
            writer.TexCoord2f(0, c.s, c.t);
            writer.Position(c.x, c.y, 0.0f);
            writer.AdvanceVertex();
        }
        writer.End();
    }
    // An axis-aligned quad from (x0, y0) to (x1, y1), the whole texture, one
    // colour.
    void DrawRect(const char* material, float x0, float y0, float x1, float y1, Rgba colour) {
        const Corner corners[4] = {{x0, y0, 0, 0, colour}, {x1, y0, 1, 0, colour}, {x1, y1, 1, 1, colour},
                                   {x0, y1, 0, 1, colour}};
        DrawQuad(material, corners);
    }
    // 2 x 2 texels: red, green / blue, white at half alpha.
    void AddQuarters(const char* material) {
        m_engine->materialSystem.AddMaterial(material);
        ASSERT_TRUE(m_engine->surface.AddGeneratedTexture(std::string("materials/") + material, 2, 2,
                                                          {255, 0, 0, 255, 0, 255, 0, 255,  //
                                                           0, 0, 255, 255, 255, 255, 255, 128}));
    }
    // One white texel.
    void AddWhite(const char* material) {
        m_engine->materialSystem.AddMaterial(material);
        ASSERT_TRUE(m_engine->surface.AddGeneratedTexture(std::string("materials/") + material, 1, 1,
                                                          {255, 255, 255, 255}));
    }
    Rgba At(int32_t x, int32_t y) const { return m_engine->surface.Image().PixelAt(x, y); }

    std::unique_ptr<host::FakeEngine> m_engine;
    Plane m_frustum[6];
};

void ExpectRgb(Rgba got, int r, int g, int b, const char* where, int tolerance = 0) {
    EXPECT_NEAR(got.r, r, tolerance) << where;
    EXPECT_NEAR(got.g, g, tolerance) << where;
    EXPECT_NEAR(got.b, b, tolerance) << where;
}

TEST_F(SpriteQuads, TexelsTintedByTheVertexColourAndBlendedByAlpha) {
    AddQuarters("sprites/quarters");
    Push2D();
    DrawRect("sprites/quarters", 100, 100, 140, 140, {255, 255, 255, 255});
    // Half-strength green tint at alpha 128 over the black background.
    DrawRect("sprites/quarters", 200, 100, 240, 140, {255, 128, 255, 128});
    Pop();

    ExpectRgb(At(110, 110), 255, 0, 0, "top left texel");
    ExpectRgb(At(130, 110), 0, 255, 0, "top right texel");
    ExpectRgb(At(110, 130), 0, 0, 255, "bottom left texel");
    ExpectRgb(At(130, 130), 128, 128, 128, "white texel at half alpha", 1);
    ExpectRgb(At(99, 110), 0, 0, 0, "left of the quad");
    ExpectRgb(At(140, 110), 0, 0, 0, "right of the quad");

    ExpectRgb(At(230, 110), 0, 64, 0, "green tinted to 128 at alpha 128", 1);
    ExpectRgb(At(210, 110), 128, 0, 0, "red at alpha 128", 1);
    EXPECT_EQ(m_engine->surface.MeshTrianglesPainted(), 4);
}

TEST_F(SpriteQuads, CornerColoursBlendAcrossTheFace) {
    AddWhite("sprites/plain");
    Push2D();
    const Rgba red{255, 0, 0, 255}, blue{0, 0, 255, 255};
    const Corner corners[4] = {{0, 0, 0, 0, red}, {100, 0, 1, 0, blue}, {100, 10, 1, 1, blue}, {0, 10, 0, 1, red}};
    DrawQuad("sprites/plain", corners);
    Pop();
    ExpectRgb(At(0, 5), 254, 0, 1, "red edge", 2);
    ExpectRgb(At(49, 5), 128, 0, 127, "middle", 2);
    ExpectRgb(At(99, 5), 1, 0, 254, "blue edge", 2);
}

TEST_F(SpriteQuads, ARotatedQuadCoversItsOwnShapeNotItsBox) {
    AddWhite("sprites/white");
    // A 60-pixel square about (300, 200) turned by 45 degrees: a diamond
    // reaching 42.4 pixels from its centre along the axes.
    const float half = 30.0f, c = std::cos(MATH_PI / 4.0f), s = std::sin(MATH_PI / 4.0f);
    const float local[4][2] = {{-half, -half}, {half, -half}, {half, half}, {-half, half}};
    Corner corners[4];
    for (int i = 0; i < 4; ++i) {
        corners[i].x = 300.0f + local[i][0] * c - local[i][1] * s;
        corners[i].y = 200.0f + local[i][1] * c + local[i][0] * s;
        corners[i].s = local[i][0] > 0 ? 1.0f : 0.0f;
        corners[i].t = local[i][1] > 0 ? 1.0f : 0.0f;
        corners[i].colour = {255, 255, 255, 255};
    }
    Push2D();
    DrawQuad("sprites/white", corners);
    Pop();
    ExpectRgb(At(300, 200), 255, 255, 255, "centre");
    ExpectRgb(At(300, 160), 255, 255, 255, "top tip");
    ExpectRgb(At(338, 200), 255, 255, 255, "right tip");
    ExpectRgb(At(275, 175), 0, 0, 0, "where the unturned square's corner was");
    ExpectRgb(At(300, 155), 0, 0, 0, "past the top tip");
}

TEST_F(SpriteQuads, ATranslucentQuadShowsNoSeamAlongItsDiagonal) {
    AddWhite("sprites/glass");
    Push2D();
    DrawRect("sprites/glass", 10, 10, 50, 50, {255, 255, 255, 128});
    Pop();
    const Rgba expected = At(40, 20);
    for (int i = 10; i < 50; ++i) {
        const Rgba on = At(i, i);  // pixel centres on the shared edge
        EXPECT_EQ(on.r, expected.r) << i;
    }
    EXPECT_NEAR(expected.r, 128, 1);
}

TEST_F(SpriteQuads, DrawnOnlyFromInsideTheTwoDimensionalView) {
    AddQuarters("sprites/flat");
    // No view at all, and a 3-D view over the 2-D one: nothing lands.
    DrawRect("sprites/flat", 0, 0, 20, 20, {255, 255, 255, 255});
    Push2D();
    Push3D();
    DrawRect("sprites/flat", 0, 0, 20, 20, {255, 255, 255, 255});
    Pop();
    ExpectRgb(At(5, 5), 0, 0, 0, "before the 2-D view is innermost again");
    EXPECT_EQ(m_engine->surface.MeshTrianglesPainted(), 0);
    // Back in the 2-D view it draws.
    DrawRect("sprites/flat", 0, 0, 20, 20, {255, 255, 255, 255});
    Pop();
    ExpectRgb(At(5, 5), 255, 0, 0, "inside the 2-D view");
}

TEST_F(SpriteQuads, QuadsClipToTheViewAndTheScreen) {
    AddQuarters("sprites/edge");
    ViewSetup part;
    part.x = 0;
    part.y = 0;
    part.width = 100;
    part.height = 100;
    m_engine->renderView.Push2DView(part, 0, nullptr, m_frustum);
    DrawRect("sprites/edge", 80, 80, 120, 120, {255, 255, 255, 255});
    // Far off the screen, and huge: clipped without trouble.
    DrawRect("sprites/edge", -1.0e9f, -1.0e9f, 1.0e9f, -5.0e8f, {255, 255, 255, 255});
    Pop();
    ExpectRgb(At(90, 90), 255, 0, 0, "inside the view");
    ExpectRgb(At(105, 90), 0, 0, 0, "outside the view");
}

TEST_F(SpriteQuads, TextureComesFromATgaFileNamedAfterTheMaterial) {
    namespace fs = std::filesystem;
    const fs::path root = fs::temp_directory_path() / ("qm_spritequads_" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    fs::create_directories(root / "materials" / "sprites");
    // 2 x 1 texels, 32-bit, rows top down: yellow, then cyan; BGRA on disk.
    const uint8_t tga[] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 1, 0, 32, 0x28,
                           0, 255, 255, 255, 255, 255, 0, 255};
    {
        std::FILE* f = std::fopen((root / "materials" / "sprites" / "file.tga").string().c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(tga, 1, sizeof tga, f);
        std::fclose(f);
    }
    m_engine->fileSystem.SetRoot(root.string());
    m_engine->materialSystem.AddMaterial("sprites/file");
    // Not a material the system knows: the missing-texture checkerboard.
    Push2D();
    DrawRect("sprites/file", 0, 0, 40, 20, {255, 255, 255, 255});
    DrawRect("sprites/nowhere", 100, 0, 116, 16, {255, 255, 255, 255});
    Pop();
    ExpectRgb(At(5, 10), 255, 255, 0, "left texel");
    ExpectRgb(At(35, 10), 0, 255, 255, "right texel");
    ExpectRgb(At(101, 1), 255, 0, 255, "checkerboard's first square");
    ExpectRgb(At(109, 1), 0, 0, 0, "checkerboard's second square");
    m_engine->fileSystem.SetRoot("");
    fs::remove_all(root);
}

TEST_F(SpriteQuads, ViewportAndDepthOnlyClearAreLoggedInOrder) {
    // The clear a menu item makes before painting: a smaller viewport, depth
    // alone cleared, the viewport restored.
    m_engine->screenCalls.Forget();
    m_engine->materialSystem.Viewport(10, 20, 64, 64);
    m_engine->materialSystem.ClearBuffers(false, true, false);
    m_engine->materialSystem.Viewport(0, 0, 640, 480);
    const auto& calls = m_engine->screenCalls.Calls();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].kind, host::ScreenCall::Kind::Viewport);
    EXPECT_EQ((std::vector<int32_t>{calls[0].a, calls[0].b, calls[0].c, calls[0].d}),
              (std::vector<int32_t>{10, 20, 64, 64}));
    EXPECT_EQ(calls[1].kind, host::ScreenCall::Kind::ClearBuffers);
    EXPECT_EQ((std::vector<int32_t>{calls[1].a, calls[1].b, calls[1].c}), (std::vector<int32_t>{0, 1, 0}));
    EXPECT_EQ(calls[2].kind, host::ScreenCall::Kind::Viewport);
}

}  // namespace
