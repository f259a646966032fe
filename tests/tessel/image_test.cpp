// The toolkit's image base: drawing in the image's own coordinates.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "host/fakeengine.h"
#include "support/guiruntime.h"
#include "tessel/image.h"

namespace {

// The base leaves Paint to derived images; this one draws a fixed picture
// with every coordinate-taking operation.
class SampleImage final : public tessel::Image {
public:
    void Paint() override {}
};

using Rect = std::vector<int32_t>;
Rect RectOf(const host::SurfaceOp& op) { return {op.x0, op.y0, op.x1, op.y1}; }

class ImageDrawing : public ::testing::Test {
protected:
    ImageDrawing() {
        m_engine.surface.SetRasterise(false);
        m_engine.surface.BeginFrame();
    }
    const std::vector<host::SurfaceOp>& Log() { return m_engine.surface.Log(); }

    host::FakeEngine m_engine;
    qmtest::GuiRuntime m_gui{m_engine};
};

// A new image is opaque white, and that white is the surface's text colour
// at once; a later colour replaces both.
TEST_F(ImageDrawing, NewImageIsOpaqueWhiteAndSetsTheTextColour) {
    m_engine.surface.DrawSetTextColor(Color(1, 2, 3, 4));
    SampleImage image;
    EXPECT_EQ(image.GetColor(), Color(255, 255, 255, 255));
    int32_t x = -1, y = -1, wide = -1, tall = -1;
    image.GetPosition(x, y);
    image.GetSize(wide, tall);
    EXPECT_EQ((Rect{x, y, wide, tall}), (Rect{0, 0, 0, 0}));

    image.PrintText(u"A", 1);
    ASSERT_EQ(Log().size(), 1u);
    EXPECT_EQ(Log()[0].colour.r, 255);
    EXPECT_EQ(Log()[0].colour.a, 255);

    image.SetColor(Color(9, 8, 7, 255));
    EXPECT_EQ(image.GetColor(), Color(9, 8, 7, 255));
    image.PrintText(u"B", 1);
    EXPECT_EQ(Log().back().colour.r, 9);
}

// Each kind of shape lands shifted by the position; textured rectangles are
// placed by the caller and pass unchanged.
TEST_F(ImageDrawing, ShapesAreShiftedByThePosition) {
    SampleImage image;
    image.SetPosition(10, 20);
    image.UseDrawColor(Color(40, 50, 60, 255));
    image.FillRectangle(0, 0, 5, 5);
    image.FrameRectangle(1, 2, 3, 4);
    image.StrokeLine(0, 0, 7, 1);
    image.FillTexturedRectangle(1, 1, 2, 2);

    ASSERT_EQ(Log().size(), 4u);
    EXPECT_EQ(Log()[0].kind, host::SurfaceOp::Kind::Fill);
    EXPECT_EQ(RectOf(Log()[0]), (Rect{10, 20, 15, 25}));
    EXPECT_EQ(Log()[0].colour.g, 50);
    EXPECT_EQ(Log()[1].kind, host::SurfaceOp::Kind::Outline);
    EXPECT_EQ(RectOf(Log()[1]), (Rect{11, 22, 13, 24}));
    EXPECT_EQ(Log()[2].kind, host::SurfaceOp::Kind::Line);
    EXPECT_EQ(RectOf(Log()[2]), (Rect{10, 20, 17, 21}));
    EXPECT_EQ(Log()[3].kind, host::SurfaceOp::Kind::Textured);
    EXPECT_EQ(RectOf(Log()[3]), (Rect{1, 1, 2, 2}));
}

// The poly-line is drawn from the caller's arrays after shifting them in
// place: the caller sees its points moved.
TEST_F(ImageDrawing, PolylineShiftsTheCallersArrays) {
    SampleImage image;
    image.SetPosition(3, -2);
    int32_t xs[3] = {0, 4, 4};
    int32_t ys[3] = {0, 0, 6};
    image.StrokePolyline(xs, ys, 3);
    EXPECT_EQ((Rect{xs[0], xs[1], xs[2]}), (Rect{3, 7, 7}));
    EXPECT_EQ((Rect{ys[0], ys[1], ys[2]}), (Rect{-2, -2, 4}));
    ASSERT_EQ(Log().size(), 2u);
    EXPECT_EQ(RectOf(Log()[0]), (Rect{3, -2, 7, -2}));
    EXPECT_EQ(RectOf(Log()[1]), (Rect{7, -2, 7, 4}));
}

// Text positions are shifted too; printing at a place moves the pen there
// first, and a character follows the text it is printed after.
TEST_F(ImageDrawing, TextIsPlacedInTheImagesCoordinates) {
    SampleImage image;
    image.SetPosition(100, 50);
    image.PrintTextAt(2, 3, u"Hi", 2);
    ASSERT_EQ(Log().size(), 1u);
    EXPECT_EQ(Log()[0].kind, host::SurfaceOp::Kind::Text);
    EXPECT_EQ(Log()[0].x0, 102);
    EXPECT_EQ(Log()[0].y0, 53);
    EXPECT_EQ(m_engine.surface.LogText(Log()[0]), u"Hi");

    image.PrintCharAt(-100, -50, u'Z');
    ASSERT_EQ(Log().size(), 2u);
    EXPECT_EQ(Log()[1].x0, 0);
    EXPECT_EQ(Log()[1].y0, 0);
    EXPECT_EQ(m_engine.surface.LogText(Log()[1]), u"Z");
}

// The size operations: the base's natural size is its size.
TEST_F(ImageDrawing, ContentSizeIsTheSize) {
    SampleImage image;
    image.SetSize(33, 12);
    int32_t wide = 0, tall = 0;
    image.GetContentSize(wide, tall);
    EXPECT_EQ(wide, 33);
    EXPECT_EQ(tall, 12);
}

}  // namespace
