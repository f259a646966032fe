// The host's drawing surface: what reaches the image and the log after
// offsets, clips and the alpha multiplier; text in metrics mode; textures
// from generated pictures and sandbox TGA files; popups and features.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "host/fakeengine.h"
#include "host/guiscene.h"
#include "host/guisurface.h"
#include "support/filesandbox.h"

namespace {

using host::GuiSurface;
using host::PanelPlacement;
using host::PixelRect;
using host::Rgba;
using host::SurfaceOp;

// The smallest panel tree: placements set by the test.
class PlacedPanels final : public host::SurfacePanels {
public:
    // Returns false for a handle no test has placed and leaves out untouched; this is how a test
    // plays a panel the tree does not know.
    bool Placement(tessel::PanelHandle panel, PanelPlacement& out) override {
        auto it = places.find(panel);
        if (it == places.end()) return false;
        out = it->second;
        return true;
    }
    // Painting and solving only note the handle, which shows that the surface passed the call on.
    // Nothing is drawn from here.
    void PaintTree(tessel::PanelHandle panel) override { painted.push_back(panel); }
    void SolveTree(tessel::PanelHandle panel, bool) override { solved.push_back(panel); }

    // Handles are plain keys here, so a test may pick any number without making a panel.
    std::map<tessel::PanelHandle, PanelPlacement> places;
    std::vector<tessel::PanelHandle> painted, solved;
};

// The clip is given in screen coordinates as left, top, right, bottom and is not worked out from
// the box. A test can therefore pair a box with a smaller or an empty clip.
PanelPlacement Place(int32_t x, int32_t y, int32_t wide, int32_t tall, PixelRect clip, int32_t insetLeft = 0,
                     int32_t insetTop = 0) {
    PanelPlacement p;
    p.x = x;
    p.y = y;
    p.wide = wide;
    p.tall = tall;
    p.insetLeft = insetLeft;
    p.insetTop = insetTop;
    p.clip = clip;
    return p;
}

// Drives one surface with a hand-placed panel tree. Tests look at two results: the log, which
// records each call with its coordinates and clip, and the image, which holds the pixels that were
// really drawn.
class SurfaceTest : public ::testing::Test {
protected:
    SurfaceTest() {
        surface.SetScreenSize(640, 480);
        surface.AttachPanels(&panels);
        // Starts with an empty log and a black image, which the expected log sizes and the blended
        // colours rely on.
        surface.BeginFrame();
    }
    // Looks at the red channel alone, so it only works for colours with some red in them; a green
    // or blue fill would count as not painted.
    bool Painted(int32_t x, int32_t y) const { return surface.Image().PixelAt(x, y).r != 0; }

    // Declared before surface, which is given its address, so it is built first and destroyed
    // last.
    PlacedPanels panels;
    GuiSurface surface;
};

TEST_F(SurfaceTest, FillAtHalfAlphaMultiplierBlendsInTheImage) {
    // The logged alpha is the colour's alpha times the multiplier, rounded: 255 * 0.5 = 127.5
    // gives 128, and 200 * 0.5 gives 100. A multiplier of 7 is held to 1, so alpha stays 255.
    const struct {
        int32_t colourAlpha;
        float multiplier;
        uint8_t expectAlpha;  // logged
        uint8_t expectRed;    // read back over black
    } cases[] = {
        {255, 0.5f, 128, 128}, {255, 1.0f, 255, 255}, {200, 0.5f, 100, 100},
        {255, 0.0f, 0, 0},     {255, 7.0f, 255, 255},  // held to 1
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.multiplier);
        // Clears the previous case's fill; without it each case would blend over the last one and
        // the log would hold more than one entry.
        surface.BeginFrame();
        surface.SetAlphaMultiplier(c.multiplier);
        surface.DrawSetColor(255, 255, 255, c.colourAlpha);
        surface.DrawFilledRect(10, 10, 20, 20);
        ASSERT_EQ(surface.Log().size(), 1u);
        EXPECT_EQ(surface.Log()[0].colour.a, c.expectAlpha);
        // White blended over black gives back the alpha itself as the colour value, which is why
        // expectRed equals expectAlpha.
        const Rgba inside = surface.Image().PixelAt(15, 15);
        EXPECT_EQ(inside.r, c.expectRed);
        EXPECT_EQ(inside.g, c.expectRed);
        EXPECT_EQ(surface.Image().PixelAt(20, 20).r, 0) << "the right and bottom edges are exclusive";
    }
}

TEST_F(SurfaceTest, OverlappingTranslucentFillsCompound) {
    surface.SetAlphaMultiplier(0.5f);
    surface.DrawSetColor(255, 0, 0, 255);
    surface.DrawFilledRect(0, 0, 10, 10);
    surface.DrawFilledRect(0, 0, 10, 10);
    // 128 over black, then 128 of 255 over that: 128 + 128 * 127 / 255.
    EXPECT_EQ(surface.Image().PixelAt(5, 5).r, 192);
}

TEST_F(SurfaceTest, TranslucentOutlineBlendsEachPixelOnce) {
    surface.SetAlphaMultiplier(0.5f);
    surface.DrawSetColor(255, 255, 255, 255);
    // With exclusive far edges the outline runs over x 10..19 and y 10..14.
    surface.DrawOutlinedRect(10, 10, 20, 15);
    // The four corners matter most: two sides meet there, and a corner drawn by both would blend
    // twice and read 192 instead of 128.
    for (auto [x, y] : {std::pair{10, 10}, {19, 10}, {10, 14}, {19, 14}, {15, 10}, {10, 12}})
        EXPECT_EQ(surface.Image().PixelAt(x, y).r, 128) << x << "," << y;
    EXPECT_EQ(surface.Image().PixelAt(15, 12).r, 0) << "inside stays empty";
    EXPECT_EQ(surface.Image().PixelAt(20, 10).r, 0);
}

TEST_F(SurfaceTest, MakeCurrentOffsetsAndClipsThenPopsBack) {
    // A panel at (100, 50) with insets (2, 3), seen only through (100..110, 50..60).
    panels.places[7] = Place(100, 50, 40, 30, {100, 50, 110, 60}, 2, 3);
    surface.DrawSetColor(255, 255, 255, 255);

    // With insets the origin is 100 + 2, 50 + 3. The fill asks for 100 x 100 from there, but the
    // clip stops it at x 110 and y 60.
    surface.PushMakeCurrent(7, true);
    surface.DrawFilledRect(0, 0, 100, 100);
    surface.PopMakeCurrent(7);
    surface.PushMakeCurrent(7, false);
    // Drawn in column x 100, left of the inset origin, so it does not disturb the check of pixel
    // 101,52 further down.
    surface.DrawLine(0, 0, 0, 5);
    surface.PopMakeCurrent(7);
    surface.DrawFilledRect(0, 0, 1, 1);

    ASSERT_EQ(surface.Log().size(), 3u);
    const SurfaceOp& fill = surface.Log()[0];
    // The log holds screen coordinates after the offset, with the clip kept beside them and not
    // applied to them.
    EXPECT_EQ(fill.x0, 102);
    EXPECT_EQ(fill.y0, 53);
    EXPECT_EQ(fill.panel, 7u);
    EXPECT_EQ(fill.clip.x1, 110);
    EXPECT_EQ(surface.Log()[1].x0, 100) << "without insets the origin is the panel's corner";
    EXPECT_EQ(surface.Log()[2].panel, 0u) << "after the pop, the screen again";
    EXPECT_EQ(surface.Log()[2].clip.x1, 640);

    EXPECT_FALSE(Painted(101, 52)) << "left of and above the inset origin";
    EXPECT_TRUE(Painted(102, 53));
    EXPECT_TRUE(Painted(109, 59));
    EXPECT_FALSE(Painted(110, 59)) << "clipped";
    EXPECT_FALSE(Painted(109, 60)) << "clipped";
    EXPECT_TRUE(Painted(0, 0));
    EXPECT_EQ(surface.ContextDepth(), 0);
}

TEST_F(SurfaceTest, HiddenUnknownAndTooDeepContextsDrawNowhereButStayBalanced) {
    panels.places[3] = Place(0, 0, 50, 50, {});  // under a hidden ancestor: empty clip
    surface.DrawSetColor(255, 255, 255, 255);
    // Two ways to draw nowhere: 3 is known but has an empty clip, 99 has no placement at all. Both
    // pushes still need their pop.
    for (tessel::PanelHandle panel : {3u, 99u}) {
        surface.PushMakeCurrent(panel, false);
        surface.DrawFilledRect(0, 0, 50, 50);
        surface.PopMakeCurrent(panel);
    }
    EXPECT_FALSE(Painted(10, 10));

    panels.places[1] = Place(0, 0, 640, 480, {0, 0, 640, 480});
    // Five pushes more than the stack can hold. They are still counted, so the same number of pops
    // leads back to the last real context.
    for (int i = 0; i < GuiSurface::kMaxContextDepth + 5; ++i) surface.PushMakeCurrent(1, false);
    surface.DrawFilledRect(0, 0, 5, 5);
    EXPECT_FALSE(Painted(2, 2)) << "past the stack's depth nothing is drawn";
    for (int i = 0; i < 5; ++i) surface.PopMakeCurrent(1);
    surface.DrawFilledRect(0, 0, 5, 5);
    EXPECT_TRUE(Painted(2, 2)) << "back within the stack, the panel's context again";
    // Three pops more than there are contexts left; the depth stops at 0 instead of going
    // negative.
    for (int i = 0; i < GuiSurface::kMaxContextDepth + 3; ++i) surface.PopMakeCurrent(1);
    EXPECT_EQ(surface.ContextDepth(), 0);
}

TEST_F(SurfaceTest, LinesReachBothEndsAndFarEndsDoNotHang) {
    surface.DrawSetColor(255, 255, 255, 255);
    surface.DrawLine(5, 5, 9, 9);
    // A line includes both of its end points, unlike a filled rectangle, whose right and bottom
    // edges are left out.
    for (int i = 5; i <= 9; ++i) EXPECT_TRUE(Painted(i, i)) << i;
    EXPECT_FALSE(Painted(6, 5));

    // The first segment is 4,000,000,000 pixels long, more than a 32-bit signed integer holds, and
    // only 640 of them are on the screen. Taking it pixel by pixel from its far end would seem to
    // hang the test. The second segment lies wholly off the screen.
    const int32_t xs[] = {-2000000000, 2000000000, 2000000000};
    const int32_t ys[] = {100, 100, -2000000000};
    surface.DrawPolyLine(xs, ys, 3);
    EXPECT_TRUE(Painted(0, 100));
    EXPECT_TRUE(Painted(639, 100));
    // One entry from the diagonal and two from the polyline, whose three points make two segments.
    // The one off the screen is logged too.
    EXPECT_EQ(surface.Log().size(), 3u) << "one log entry per segment";
}

TEST_F(SurfaceTest, MetricsModeTextAdvancesByTheTableWidths) {
    host::GuiFonts& fonts = surface.Fonts();
    ASSERT_TRUE(fonts.MetricsMode());
    const HFont normal = fonts.Find("Default"), small = fonts.Find("defaultsmall");
    ASSERT_NE(normal, 0u);
    ASSERT_NE(small, 0u);
    // The numbers are the height, then the blank before the ink, the ink width and the blank after
    // it: 1 + 6 + 2 = 9 per character.
    fonts.SetMetrics(normal, {16, 1, 6, 2});  // advance 9

    surface.DrawSetTextColor(Color(255, 255, 255, 255));
    surface.DrawSetTextFont(normal);
    surface.DrawSetTextPos(10, 20);
    // The pen starts at 10 and moves by 4 * 9 to 46, then by 9 for the single character to 55. The
    // small font goes on from there at 6 per character.
    surface.DrawPrintText(u"ab c", 4, 0);
    surface.DrawUnicodeChar(u'd');
    surface.DrawSetTextFont(small);
    surface.DrawPrintText(u"xy", 2, 0);

    ASSERT_EQ(surface.Log().size(), 3u);
    const SurfaceOp& first = surface.Log()[0];
    EXPECT_EQ(first.kind, SurfaceOp::Kind::Text);
    EXPECT_EQ(first.x0, 10);
    EXPECT_EQ(first.x1, 10 + 4 * 9);
    EXPECT_EQ(first.y1 - first.y0, 16);
    EXPECT_EQ(surface.LogText(first), u"ab c");
    EXPECT_EQ(surface.Log()[1].x0, 46) << "the pen carries on";
    EXPECT_EQ(surface.Log()[2].x0, 55);
    EXPECT_EQ(surface.Log()[2].x1, 55 + 2 * 6);
    EXPECT_EQ(surface.GetCharacterWidth(normal, u'W'), 9);
    EXPECT_EQ(surface.GetFontTall(small), 12);

    // Ink: a block b wide after a; the space leaves its cell empty.
    EXPECT_FALSE(Painted(10, 28)) << "lead-in";
    // In the first cell, which starts at 10, one column is blank, 11..16 are ink and 17..18 are
    // blank again. Row 28 is the middle of the 16-pixel line that starts at 20.
    EXPECT_TRUE(Painted(11, 28));
    EXPECT_TRUE(Painted(16, 28));
    EXPECT_FALSE(Painted(17, 28)) << "lead-out";
    // The space has the third cell, from x 28; three pixels in would be ink for a drawn character.
    EXPECT_FALSE(Painted(10 + 2 * 9 + 3, 28)) << "the space";
    EXPECT_TRUE(Painted(10 + 3 * 9 + 3, 28));
}

TEST_F(SurfaceTest, ColoredTextLandsAtScreenPixelsWhateverPanelIsCurrent) {
    host::GuiFonts& fonts = surface.Fonts();
    const HFont normal = fonts.Find("Default");
    ASSERT_NE(normal, 0u);
    fonts.SetMetrics(normal, {16, 1, 6, 2});
    panels.places[7] = Place(100, 100, 50, 50, {100, 100, 150, 150});
    // Font 0 and position 3,4 are marks: if the coloured text used the surface's own text state,
    // the last check would find a different position.
    surface.DrawSetTextFont(0);
    surface.DrawSetTextPos(3, 4);
    surface.PushMakeCurrent(7, false);

    // The type in the cast has to match the interface name asked for, since the name is all that
    // decides which object comes back.
    auto* drawing = static_cast<IMatSystemSurface*>(surface.QueryInterface(MAT_SYSTEM_SURFACE_INTERFACE_VERSION));
    ASSERT_NE(drawing, nullptr);
    // Takes printf-style arguments, so "%%" comes out as one percent sign and the text is "7%".
    drawing->DrawColoredText(normal, 10, 20, 255, 0, 0, 255, "%d%%", 7);
    surface.PopMakeCurrent(7);

    ASSERT_EQ(surface.DrawingSurface().Texts().size(), 1u);
    EXPECT_EQ(surface.DrawingSurface().Texts()[0].text, "7%");
    const SurfaceOp& op = surface.Log().back();
    EXPECT_EQ(op.kind, SurfaceOp::Kind::Text);
    EXPECT_EQ(op.x0, 10) << "not offset by the current panel";
    EXPECT_EQ(op.y0, 20);
    EXPECT_EQ(surface.LogText(op), u"7%");
    // The current panel clips to 100..150, so ink at 11,28 shows that this text is clipped to the
    // screen instead.
    EXPECT_TRUE(Painted(11, 28)) << "outside the current panel's clip";
    // The panel's own text state is untouched.
    surface.DrawSetTextColor(Color(0, 255, 0, 255));
    surface.DrawPrintText(u"a", 1, 0);
    EXPECT_EQ(surface.Log().back().x0, 3);
}

TEST_F(SurfaceTest, TexturesFromGeneratedPicturesAndSandboxFiles) {
    qmtest::FileSandbox sandbox("qm_surface_");
    surface.AttachFileSystem(&sandbox.files);
    // A 2 x 1 TGA, 24 bits, rows bottom up: blue then red (stored BGR).
    std::string tga(18, '\0');
    // Fields of the 18-byte TGA header: byte 2 is the type (uncompressed true colour), bytes 12
    // and 14 the low bytes of width and height, and byte 16 the bits per pixel.
    tga[2] = 2;
    tga[12] = 2;
    tga[14] = 1;
    tga[16] = 24;
    // The length is given because the pixel data contains zero bytes, at the first of which a
    // plain C string would end.
    tga += std::string("\xFF\x00\x00\x00\x00\xFF", 6);
    sandbox.Write("gui/pair.tga", tga);
    ASSERT_TRUE(surface.AddGeneratedTexture("gen/white", 1, 1, {255, 255, 255, 255}));

    const int32_t file = surface.CreateNewTextureID(false);
    const int32_t generated = surface.CreateNewTextureID(false);
    // The name is given without ".tga"; the surface finds the file the sandbox holds as
    // gui/pair.tga.
    surface.DrawSetTextureFile(file, "gui/pair", 0, true);
    surface.DrawSetTextureFile(generated, "gen/white", 0, true);
    int32_t wide = 0, tall = 0;
    surface.DrawGetTextureSize(file, wide, tall);
    EXPECT_EQ(wide, 2);
    EXPECT_EQ(tall, 1);
    EXPECT_EQ(surface.DrawGetTextureId("gui/pair"), file);
    EXPECT_EQ(surface.DrawGetTextureId("gui/none"), -1);
    char name[8];
    // The name has eight characters and the buffer eight bytes, so one character gives way to the
    // terminator.
    ASSERT_TRUE(surface.DrawGetTextureFile(file, name, sizeof(name)));
    EXPECT_STREQ(name, "gui/pai") << "cut to the buffer";

    surface.DrawSetColor(255, 255, 255, 255);
    surface.DrawSetTexture(file);
    surface.DrawTexturedRect(0, 0, 4, 2);  // stretched: two pixels per texel
    EXPECT_EQ(surface.Image().PixelAt(1, 1).b, 255);
    EXPECT_EQ(surface.Image().PixelAt(1, 1).r, 0);
    EXPECT_EQ(surface.Image().PixelAt(2, 0).r, 255);

    surface.DrawSetColor(0, 255, 0, 255);  // tints the white texture green
    surface.DrawSetTexture(generated);
    // The draw colour is multiplied with the texture, so a white texel takes on exactly the colour
    // that was set.
    surface.DrawTexturedRect(10, 10, 12, 12);
    const Rgba tinted = surface.Image().PixelAt(11, 11);
    EXPECT_EQ(tinted.r, 0);
    EXPECT_EQ(tinted.g, 255);

    // A missing file leaves the texture empty and draws nothing.
    const int32_t missing = surface.CreateNewTextureID(false);
    surface.DrawSetTextureFile(missing, "gui/absent", 0, true);
    surface.DrawSetTexture(missing);
    surface.DrawTexturedRect(20, 20, 30, 30);
    // The draw colour is still green, so a texture wrongly drawn as solid would show up in this
    // channel.
    EXPECT_EQ(surface.Image().PixelAt(25, 25).g, 0);
    // The call is logged even though no pixel changed, so the log shows what was asked for and not
    // only what became visible.
    EXPECT_EQ(surface.Log().back().kind, SurfaceOp::Kind::Textured);
}

TEST_F(SurfaceTest, PopupsKeepTheirOrderAndLeaveWithTheirPanel) {
    for (tessel::PanelHandle p : {1u, 2u, 3u}) surface.CreatePopup(p, false, true, false, true, true);
    // Popups start as 1, 2, 3. Moving 3 to the back gives 3, 1, 2, and moving 1 to the front gives
    // 3, 2, 1.
    surface.MovePopupToBack(3);
    surface.MovePopupToFront(1);
    std::vector<tessel::PanelHandle> order;
    for (int32_t i = 0; i < surface.GetPopupCount(); ++i) order.push_back(surface.GetPopup(i));
    EXPECT_EQ(order, (std::vector<tessel::PanelHandle>{3, 2, 1}));
    // The argument is an index, not a panel: with three popups, 3 is one past the end and gives 0.
    EXPECT_EQ(surface.GetPopup(3), 0u);
    // A popup is painted as a root of its own, never again inside the panel
    // a client parented it to.
    EXPECT_FALSE(surface.PaintChildNow(2));
    EXPECT_TRUE(surface.PaintChildNow(9));
    EXPECT_EQ(surface.GetPopup(-1), 0u);

    surface.SetTitle(2, u"Title");
    surface.SetMinimized(2, true);
    EXPECT_EQ(surface.Title(2), u"Title");
    EXPECT_TRUE(surface.IsMinimized(2));
    // Forgetting a panel drops its popup entry and its minimised state together, so a later panel
    // with the same handle does not inherit them.
    surface.ForgetPanel(2);
    EXPECT_EQ(surface.GetPopupCount(), 2);
    EXPECT_FALSE(surface.IsMinimized(2));

    surface.PaintTraverse(1);
    surface.SolveTree(3, true);
    EXPECT_EQ(panels.painted, std::vector<tessel::PanelHandle>{1});
    EXPECT_EQ(panels.solved, std::vector<tessel::PanelHandle>{3});
}

TEST_F(SurfaceTest, OnlyTheThreeFeaturesAreSettable) {
    for (int32_t f = 0; f < 10; ++f) surface.SetFeature(f, true);
    // Starts at -1, below the numbers tried above, so an index out of range has to answer false as
    // well.
    for (int32_t f = -1; f < 10; ++f) EXPECT_EQ(surface.SupportsFeature(f), f == 3 || f == 5 || f == 7) << f;
}

TEST_F(SurfaceTest, ScreenSizesOutOfRangeAreRefused) {
    EXPECT_TRUE(surface.SetScreenSize(800, 600));
    EXPECT_FALSE(surface.SetScreenSize(0, 600));
    EXPECT_FALSE(surface.SetScreenSize(100000, 600));
    int32_t wide = 0, tall = 0;
    // The refused sizes changed nothing: screen and image both keep the last accepted 800 x 600.
    surface.GetScreenSize(wide, tall);
    EXPECT_EQ(wide, 800);
    EXPECT_EQ(surface.Image().Wide(), 800);
    EXPECT_EQ(surface.Image().Tall(), 600);
}

// Targets that only read the log switch screens per input: with the
// rasteriser off a new screen makes no image of its size, and turning the
// rasteriser on again draws on an image of the screen then current.
TEST_F(SurfaceTest, ScreenChangesWithTheRasteriserOffWaitForItToComeBackOn) {
    surface.SetRasterise(false);
    for (const auto& side : {std::pair{1920, 1080}, std::pair{320, 200}, std::pair{1024, 768}}) {
        ASSERT_TRUE(surface.SetScreenSize(side.first, side.second));
        // The image still has the fixture's 640 x 480 at four bytes per pixel, whatever screen was
        // accepted in between.
        EXPECT_EQ(surface.Image().Pixels().size(), 640u * 480u * 4u);
    }
    surface.BeginFrame();
    surface.DrawSetColor(255, 255, 255, 255);
    // Lies outside the old 640 x 480 image but inside the 1024 x 768 screen, so after switching
    // back on it can only show if the image was made anew.
    surface.DrawFilledRect(900, 700, 910, 710);
    EXPECT_EQ(surface.Log().size(), 1u) << "the log is kept with the rasteriser off";

    surface.SetRasterise(true);
    EXPECT_EQ(surface.Image().Wide(), 1024);
    EXPECT_EQ(surface.Image().Tall(), 768);
    surface.BeginFrame();
    surface.DrawSetColor(255, 255, 255, 255);
    surface.DrawFilledRect(900, 700, 910, 710);
    EXPECT_TRUE(Painted(905, 705));
    EXPECT_FALSE(Painted(915, 705));
}

}  // namespace

namespace {

// The host-panels scene through the host's panel service and pump: hidden
// panels draw nothing, a child is clipped by its parent, popups paint last,
// and each frame's log holds the same operations.
TEST(HostPanelsScene, PaintsThroughThePanelTreeWithClipsAndPopupsLast) {
    host::FakeEngine engine;
    host::GuiScene scene(engine);
    ASSERT_TRUE(scene.Build("host-panels"));
    EXPECT_FALSE(scene.Build("no-such-scene"));
    scene.RunFrame();
    // A copy, because the next frame starts the surface's log afresh.
    const std::vector<SurfaceOp> first = engine.surface.Log();
    scene.RunFrame();
    const std::vector<SurfaceOp>& log = engine.surface.Log();
    ASSERT_EQ(log.size(), first.size());
    ASSERT_FALSE(log.empty());

    const tessel::PanelHandle hidden = scene.Find("Hidden"), underHidden = scene.Find("UnderHidden");
    const tessel::PanelHandle inner = scene.Find("Inner"), clipped = scene.Find("Clipped");
    const tessel::PanelHandle popup = scene.Find("Popup"), front = scene.Find("FrontPopup");
    ASSERT_NE(hidden, 0u);
    ASSERT_NE(clipped, 0u);
    int32_t ix0 = 0, iy0 = 0, ix1 = 0, iy1 = 0;
    engine.panels.GetClipRect(inner, ix0, iy0, ix1, iy1);
    // The log's size serves as "no popup operation seen yet", which no real index can equal.
    size_t firstPopupOp = log.size(), clippedOps = 0;
    for (size_t i = 0; i < log.size(); ++i) {
        const SurfaceOp& op = log[i];
        EXPECT_NE(op.panel, hidden);
        EXPECT_NE(op.panel, underHidden);
        if (op.panel == clipped) {
            ++clippedOps;
            EXPECT_LE(op.clip.x1, ix1);
            EXPECT_LE(op.clip.y1, iy1);
            EXPECT_GT(op.x1, op.clip.x1) << "the panel reaches past its parent and is cut";
        }
        if ((op.panel == popup || op.panel == front) && firstPopupOp == log.size()) firstPopupOp = i;
        // From the first popup operation on, each later one must belong to a popup too; a tree
        // panel painting afterwards would cover it.
        if (firstPopupOp < log.size()) {
            EXPECT_TRUE(op.panel == popup || op.panel == front) << i;
        }
    }
    EXPECT_GT(clippedOps, 0u);
    ASSERT_LT(firstPopupOp, log.size());
    EXPECT_EQ(log[firstPopupOp].panel, popup) << "the back popup first";
    EXPECT_EQ(log.back().panel, front);
    // Each popup paints once a frame: its fill, its line and its outline.
    EXPECT_EQ(log.size() - firstPopupOp, 6u);
}

}  // namespace

namespace {

// The pump alone paints the whole tree, then the popups over it: a popup
// that lies behind its sibling in the tree still covers it, and paints once.
// Each frame starts afresh, so a popup that moves leaves nothing behind.
TEST(HostPanelsScene, ThePumpPaintsPopupsOverTheTreeOncePerFrame) {
    host::FakeEngine engine;
    host::GuiScene scene(engine);
    const tessel::PanelHandle root = engine.guiRoots.Get(ENGINE_PANEL_ROOT);
    // A fully transparent line colour, empty text and font 0 leave a box with its fill alone, so
    // each panel adds exactly one log entry.
    const Color red(200, 0, 0, 255), blue(0, 0, 200, 255), none(0, 0, 0, 0);
    // Covers 10..50 and the box 30..70, so 35,35 lies in both, 15,15 only in the popup and 60,60
    // only in the box.
    const tessel::PanelHandle popup = scene.AddBox("Popup", root, 10, 10, 40, 40, red, none, u"", 0);
    const tessel::PanelHandle box = scene.AddBox("Box", root, 30, 30, 40, 40, blue, none, u"", 0);
    ASSERT_NE(popup, 0u);
    ASSERT_NE(box, 0u);
    // The root may already have children of its own, so the two new panels are looked up from the
    // end of the list.
    const int32_t children = engine.panels.GetChildCount(root);
    ASSERT_GE(children, 2);
    ASSERT_EQ(engine.panels.GetChild(root, children - 2), popup) << "the tree alone would paint the box over it";
    ASSERT_EQ(engine.panels.GetChild(root, children - 1), box);
    engine.surface.CreatePopup(popup, false, true, false, true, true);

    engine.guiPump.RunFrame(15);
    const std::vector<SurfaceOp>& log = engine.surface.Log();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].panel, box);
    EXPECT_EQ(log[1].panel, popup);
    EXPECT_EQ(engine.surface.Image().PixelAt(35, 35).r, 200) << "the popup covers the box";
    EXPECT_EQ(engine.surface.Image().PixelAt(60, 60).b, 200);

    // Moves the popup to 100..140, clear of the box: its old corner must turn black again and the
    // shared pixel must show the box's blue.
    engine.panels.SetPos(popup, 100, 100);
    engine.guiPump.RunFrame(15);
    ASSERT_EQ(engine.surface.Log().size(), 2u);
    EXPECT_EQ(engine.surface.Image().PixelAt(15, 15).r, 0) << "last frame's popup is gone";
    EXPECT_EQ(engine.surface.Image().PixelAt(35, 35).b, 200);
    EXPECT_EQ(engine.surface.Image().PixelAt(105, 105).r, 200);

    // Hidden, it paints nothing; the box still does.
    engine.panels.SetVisible(popup, false);
    engine.guiPump.RunFrame(15);
    ASSERT_EQ(engine.surface.Log().size(), 1u);
    EXPECT_EQ(engine.surface.Log()[0].panel, box);
}

// A box panel under the engine's root paints its fill, line and outline in
// every frame the pump runs.
TEST(HostPanelsScene, BoxesUnderTheEngineRootPaintEachFrame) {
    host::FakeEngine engine;
    host::GuiScene scene(engine);
    const tessel::PanelHandle box =
        scene.AddBox("Box", engine.guiRoots.Get(ENGINE_PANEL_ROOT), 10, 20, 30, 40, Color(200, 0, 0, 255),
                     Color(0, 200, 0, 255), u"hi", engine.surface.Fonts().Find("Default"));
    ASSERT_NE(box, 0u);
    // Two frames, because a log that was not restarted would hold six entries the second time.
    for (int frame = 0; frame < 2; ++frame) {
        scene.RunFrame();
        ASSERT_EQ(engine.surface.Log().size(), 3u) << frame;
        EXPECT_EQ(engine.surface.Log()[0].kind, SurfaceOp::Kind::Fill);
        EXPECT_EQ(engine.surface.Log()[0].x0, 10);
        // The box starts at y 20 and is 40 tall, so its exclusive bottom edge is 60.
        EXPECT_EQ(engine.surface.Log()[0].y1, 60);
        EXPECT_EQ(engine.surface.LogText(engine.surface.Log()[1]), u"hi");
        EXPECT_EQ(engine.surface.Log()[2].kind, SurfaceOp::Kind::Outline);
    }
    // A point low in the box, inside its outline, where only the fill's red is expected.
    EXPECT_EQ(engine.surface.Image().PixelAt(15, 55).r, 200);
}

}  // namespace
