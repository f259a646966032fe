// Material images in the GUI: where and how the image draws (stretched,
// part of the texture, turned), the bitmap panel's colour and image
// ownership, and the button's image for each state.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/fakeengine.h"
#include "hud/bitmapcontrols.h"
#include "lattice/keyvalues.h"
#include "support/guiruntime.h"
#include "support/testsupport.h"

namespace {

// None of the textures made in SetUp is black, so a pixel still equal to this was not painted.
constexpr host::Rgba kBackground{0, 0, 0, 255};

// One section of settings, parsed from text.
KeyValues* Settings(const char* text) {
    // The caller owns the returned tree and must call Destroy() on it. A text that fails to parse
    // marks the test failed but still returns the tree, so the caller's clean-up stays the same.
    auto* tree = new KeyValues("settings");
    EXPECT_TRUE(tree->LoadFromText("settings.res", text));
    return tree;
}

class BitmapControlsTest : public ::testing::Test {
protected:
    // A fatal failure here, including one inside AddTexture, makes gtest skip the test body, so
    // the tests can rely on the screen size and the textures being there.
    void SetUp() override {
        ASSERT_TRUE(m_gui.Started());
        ASSERT_TRUE(m_engine.surface.SetScreenSize(640, 480));
        m_engine.surface.SetBackground(kBackground);
        // A 2 x 1 texture, red on the left and blue on the right, and a
        // plain texture per button state.
        AddTexture("ui/halves", 2, 1, {255, 0, 0, 255, 0, 0, 255, 255});
        for (const char* name : {"ui/enabled", "ui/over", "ui/pressed", "ui/disabled"})
            AddTexture(name, 1, 1, {0, 255, 0, 255});
        // Starting a frame empties the drawing log that Textured() reads, so every test begins
        // with no operations recorded.
        m_engine.surface.BeginFrame();
    }
    // Returns void because ASSERT_TRUE needs that. A failure leaves only this helper at once, and
    // gtest then skips the body once SetUp is done.
    void AddTexture(const char* name, int32_t wide, int32_t tall, std::vector<uint8_t> rgba) {
        ASSERT_TRUE(m_engine.surface.AddGeneratedTexture(name, wide, tall, rgba));
    }
    // Copies the image draws out of the log in the order they were made, so ops[0] is the first
    // paint of the frame. Text operations are left out, which lets the button test count images
    // alone.
    std::vector<host::SurfaceOp> Textured() const {
        std::vector<host::SurfaceOp> ops;
        for (const host::SurfaceOp& op : m_engine.surface.Log())
            if (op.kind == host::SurfaceOp::Kind::Textured) ops.push_back(op);
        return ops;
    }
    host::Rgba Pixel(int32_t x, int32_t y) const { return m_engine.surface.Image().PixelAt(x, y); }

    // The engine must be declared before the runtime, which takes a reference to it when
    // constructed. Members are destroyed in reverse order, so the runtime also goes first.
    host::FakeEngine m_engine;
    qmtest::GuiRuntime m_gui{m_engine};
};

bool Same(host::Rgba a, host::Rgba b) { return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a; }

// The logged corners are position and position plus size: 10 + 40 = 50 across and 20 + 10 = 30
// down. The odd alpha is there to tell cutting from rounding up, since 201 * 0.5 = 100.5 would
// otherwise become 101.
TEST_F(BitmapControlsTest, AnImageStretchesItsTextureAndScalesTheTintsAlpha) {
    BitmapImage image;
    ASSERT_TRUE(image.Init(0, "ui/halves"));
    int32_t wide = 0, tall = 0;
    // The size reported is the texture's own 2 x 1, whatever size it is later painted at.
    image.GetSize(wide, tall);
    EXPECT_EQ(wide, 2);
    EXPECT_EQ(tall, 1);
    image.SetColor(Color(255, 255, 255, 201));
    image.DoPaint(10, 20, 40, 10, 0.0f, 0.5f);

    const auto ops = Textured();
    ASSERT_EQ(ops.size(), 1u);
    EXPECT_EQ(ops[0].x0, 10);
    EXPECT_EQ(ops[0].y0, 20);
    EXPECT_EQ(ops[0].x1, 50);
    EXPECT_EQ(ops[0].y1, 30);
    EXPECT_EQ(ops[0].texture, image.TextureId());
    EXPECT_EQ(ops[0].colour.a, 100);  // integer part of 201 * 0.5
}

TEST_F(BitmapControlsTest, ASubRectangleDrawsOnlyThatPartOfTheTexture) {
    BitmapImage image;
    ASSERT_TRUE(image.Init(0, "ui/halves"));
    // The rectangle is given in fractions of the texture, so 0.5 to 1.0 across selects the blue
    // texel alone.
    image.SetSubRectangle(0.5f, 0.0f, 1.0f, 1.0f);
    image.DoPaint(0, 0, 20, 10, 0.0f, 1.0f);
    // This is the telling pixel: with the whole texture stretched over 20 pixels, x = 1 would be
    // red. The one at x = 18 would be blue either way.
    EXPECT_TRUE(Same(Pixel(1, 5), {0, 0, 255, 255}));
    EXPECT_TRUE(Same(Pixel(18, 5), {0, 0, 255, 255}));
}

TEST_F(BitmapControlsTest, ATurnedImageIsTheRectangleRotatedAboutItsCentre) {
    BitmapImage image;
    ASSERT_TRUE(image.Init(0, "ui/halves"));
    // 40 x 10 around (100, 100), turned a quarter: 10 wide and 40 tall.
    image.DoPaint(80, 95, 40, 10, 90.0f, 1.0f);
    const auto ops = Textured();
    ASSERT_EQ(ops.size(), 1u);
    // The centre is (80 + 20, 95 + 5) = (100, 100). After a quarter turn the half sizes swap,
    // giving 100 - 5 to 100 + 5 across and 100 - 20 to 100 + 20 down.
    EXPECT_EQ(ops[0].x0, 95);
    EXPECT_EQ(ops[0].x1, 105);
    EXPECT_EQ(ops[0].y0, 80);
    EXPECT_EQ(ops[0].y1, 120);
    EXPECT_FALSE(Same(Pixel(100, 85), kBackground));
    EXPECT_FALSE(Same(Pixel(100, 115), kBackground));
    // This point and the next lie inside the unturned rectangle, which spans x 80 to 120, but
    // outside the turned one. Background here shows that the image was turned and not merely
    // logged with new bounds.
    EXPECT_TRUE(Same(Pixel(85, 100), kBackground));
    EXPECT_TRUE(Same(Pixel(115, 100), kBackground));
    // The texture's two halves end up at the two ends of the turned image.
    EXPECT_FALSE(Same(Pixel(100, 85), Pixel(100, 115)));
}

// A missing or empty material fails and leaves the image's colour alone. With a material the
// colour is always set: to the four numbers if they can be read, otherwise to white. A colour that
// is present but incomplete also warns, yet the load still succeeds.
TEST_F(BitmapControlsTest, ImageSettingsNeedAMaterialAndReadTheirColour) {
    struct Case {
        const char* what;
        const char* settings;
        bool result;
        Color colour;
        int warnings;
    };
    const Case cases[] = {
        {"no material", R"("s" { "color" "1 2 3 4" })", false, Color(9, 9, 9, 9), 0},
        {"empty material", R"("s" { "material" "" })", false, Color(9, 9, 9, 9), 0},
        {"colour", R"("s" { "material" "ui/halves" "color" "1 2 3 4" })", true, Color(1, 2, 3, 4), 0},
        {"no colour", R"("s" { "material" "ui/halves" })", true, Color(255, 255, 255, 255), 0},
        {"three numbers", R"("s" { "material" "ui/halves" "color" "1 2 3" })", true, Color(255, 255, 255, 255), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BitmapImage image;
        // A colour that no case asks for, so the table can tell "left alone" (9 9 9 9) from "reset
        // to white".
        image.SetColor(Color(9, 9, 9, 9));
        KeyValues* settings = Settings(c.settings);
        // Created after the text is parsed, so only warnings from InitFromSettings are counted.
        qmtest::SpewCapture spew;
        EXPECT_EQ(image.InitFromSettings(0, settings), c.result);
        EXPECT_EQ(image.GetColor(), c.colour);
        EXPECT_EQ(spew.Count(SpewType::Warning), c.warnings);
        // -1 is the id of an image without a texture, so a failed load must leave it there and a
        // successful one must replace it.
        EXPECT_EQ(image.TextureId() != -1, c.result);
        // The checks above are EXPECT and not ASSERT, so a failing case still gets here and frees
        // its tree.
        settings->Destroy();
    }
}

TEST_F(BitmapControlsTest, APanelWithAThreeNumberColourWarnsOnceAndPaintsWhiteOverItsSize) {
    CBitmapPanel panel(nullptr, "BitmapPanel");
    KeyValues* settings = Settings(R"("s" { "material" "ui/halves" "color" "10 20 30" "wide" "32" "tall" "16" })");
    qmtest::SpewCapture spew;
    panel.ReadSettings(settings);
    // The tree goes before the first paint, so the panel has to paint from what it took over while
    // reading.
    settings->Destroy();
    ASSERT_EQ(spew.Count(SpewType::Warning), 1);
    EXPECT_EQ(spew.Text(SpewType::Warning), "Couldn't scan four color values from 10 20 30\n");
    ASSERT_NE(panel.GetImage(), nullptr);
    EXPECT_EQ(panel.GetPanelColor(), Color(255, 255, 255, 255));

    panel.Paint();
    // Resized after loading: the next paint stretches over the new size.
    panel.SetDimensions(64, 8);
    panel.Paint();
    // Both paints happen in the same frame, so the log holds them in order: 32 x 16 from the
    // settings, then 64 x 8 after the resize.
    const auto ops = Textured();
    ASSERT_EQ(ops.size(), 2u);
    EXPECT_TRUE(Same(ops[0].colour, {255, 255, 255, 255}));
    EXPECT_EQ(ops[0].x1 - ops[0].x0, 32);
    EXPECT_EQ(ops[0].y1 - ops[0].y0, 16);
    EXPECT_EQ(ops[1].x1 - ops[1].x0, 64);
    EXPECT_EQ(ops[1].y1 - ops[1].y0, 8);
}

TEST_F(BitmapControlsTest, APanelTintsItsImageWithItsColourAndWithoutMaterialPaintsNothing) {
    CBitmapPanel panel(nullptr, "BitmapPanel");
    KeyValues* plain = Settings(R"("s" { "color" "1 2 3 4" })");
    panel.ReadSettings(plain);
    plain->Destroy();
    // Without a material the panel makes no image at all, and Paint has to cope with the null
    // pointer.
    EXPECT_EQ(panel.GetImage(), nullptr);
    panel.Paint();
    EXPECT_TRUE(Textured().empty());

    // The same panel is read a second time and now gets an image. Each number may be written in
    // hex or decimal on its own: 0x10 becomes 16 beside a plain 20.
    KeyValues* tinted = Settings(R"("s" { "material" "ui/halves" "color" "0x10 20 30 40" })");
    panel.ReadSettings(tinted);
    tinted->Destroy();
    panel.Paint();
    const auto ops = Textured();
    ASSERT_EQ(ops.size(), 1u);
    EXPECT_TRUE(Same(ops[0].colour, {16, 20, 30, 40}));
    // The tint reaches the drawing through the image: the panel's colour ends up as the image's
    // own colour.
    EXPECT_EQ(panel.GetImage()->GetColor(), Color(16, 20, 30, 40));
}

TEST_F(BitmapControlsTest, AGivenImageStaysTheCallersAndTheSettingsLeaveIt) {
    // Declared outside the inner block so that it outlives the panel, which keeps only a pointer
    // to it.
    BitmapImage mine;
    ASSERT_TRUE(mine.Init(0, "ui/halves"));
    mine.SetColor(Color(5, 6, 7, 8));
    {
        CBitmapPanel panel(nullptr, "BitmapPanel");
        panel.SetImage(&mine);
        EXPECT_FALSE(panel.OwnsImage());
        // Handing over an image also hands over its colour: the panel now reports the image's 5 6
        // 7 8.
        EXPECT_EQ(panel.GetPanelColor(), Color(5, 6, 7, 8));
        // Settings neither delete nor replace an image the panel does not own.
        KeyValues* settings = Settings(R"("s" { "material" "ui/enabled" "color" "1 1 1 1" })");
        panel.ReadSettings(settings);
        settings->Destroy();
        EXPECT_EQ(panel.GetImage(), &mine);
        // Setting null puts the panel back in its owning state with no image, and must not delete
        // the caller's.
        panel.SetImage(nullptr);
        EXPECT_TRUE(panel.OwnsImage());
        EXPECT_EQ(panel.GetImage(), nullptr);
    }
    // Still alive after the panel went.
    EXPECT_EQ(mine.GetColor(), Color(5, 6, 7, 8));
}

TEST_F(BitmapControlsTest, TheButtonPaintsItsStatesImageAndOnlyTextWhenThatStateHasNone) {
    CBitmapButton button(nullptr, "BitmapButton", "Go");
    // There is deliberately no "pressedImage" block, so the pressed state is the one that has to
    // paint text alone.
    KeyValues* settings = Settings(R"("s" {
        "wide" "40" "tall" "20"
        "enabledImage"   { "material" "ui/enabled" }
        "mouseOverImage" { "material" "ui/over" }
        "disabledImage"  { "material" "ui/disabled" }
    })");
    button.ReadSettings(settings);
    settings->Destroy();
    const HFont font = m_engine.surface.Fonts().Add("BitmapButtonText", "Default", 12);
    ASSERT_NE(font, 0u);
    button.SetTextFont(font);
    EXPECT_TRUE(button.HasImage(CBitmapButton::kEnabled));
    EXPECT_TRUE(button.HasImage(CBitmapButton::kMouseOver));
    EXPECT_FALSE(button.HasImage(CBitmapButton::kPressed));
    EXPECT_TRUE(button.HasImage(CBitmapButton::kDisabled));

    struct Case {
        const char* what;
        bool armed, depressed, enabled;
        CBitmapButton::ImageState state;
    };
    const Case cases[] = {
        {"idle", false, false, true, CBitmapButton::kEnabled},
        {"under the mouse", true, false, true, CBitmapButton::kMouseOver},
        {"pressed", true, true, true, CBitmapButton::kPressed},
        {"disabled", false, false, false, CBitmapButton::kDisabled},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // All cases share one button, so each sets all three flags and inherits nothing from the
        // case before.
        button.SetEnabled(c.enabled);
        button.ForceDepressed(c.depressed);
        button.SetArmed(c.armed);
        ASSERT_EQ(button.PaintState(), c.state);
        // Clears the previous case's operations, without which the count of one image would fail
        // from the second case on.
        m_engine.surface.BeginFrame();
        button.Paint();
        const auto ops = Textured();
        if (!button.HasImage(c.state)) {
            EXPECT_TRUE(ops.empty());
        } else {
            ASSERT_EQ(ops.size(), 1u);
            EXPECT_EQ(ops[0].texture, button.Image(c.state).TextureId());
            EXPECT_EQ(ops[0].x1 - ops[0].x0, 40);
        }
        // The text goes over whatever image there is.
        bool text = false;
        for (const host::SurfaceOp& op : m_engine.surface.Log()) text |= op.kind == host::SurfaceOp::Kind::Text;
        EXPECT_TRUE(text);
    }
}

TEST_F(BitmapControlsTest, AButtonImageNeedsItsBlock) {
    CBitmapButton button(nullptr, "BitmapButton", "");
    KeyValues* settings = Settings(R"("s" { "enabledImage" { "material" "ui/enabled" } "pressedImage" { } })");
    BitmapImage image;
    // One image serves all three calls. The first two fail for different reasons, a block that is
    // absent and a block without a material, and neither keeps the third from succeeding.
    EXPECT_FALSE(Init_BitmapButtonImage(settings, "mouseOverImage", &button, image));
    EXPECT_FALSE(Init_BitmapButtonImage(settings, "pressedImage", &button, image));
    EXPECT_TRUE(Init_BitmapButtonImage(settings, "enabledImage", &button, image));
    // A successful load also ties the image to the button by storing the button's panel handle as
    // its owner.
    EXPECT_EQ(image.Owner(), button.GetHandle());
    settings->Destroy();
}

}  // namespace
