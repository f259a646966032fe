// Image panels: the fill colour in its forms, sizing by the image or of the
// image, images named through the scheme, settings and painting.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/fakeengine.h"
#include "lattice/keyvalues.h"
#include "support/guiruntime.h"
#include "tessel/buildfactory.h"
#include "tessel/imagepanel.h"
#include "tessel/image.h"

namespace {

using tessel::ImagePanel;

// An image of a fixed natural size that records where it was painted.
class TestImage : public tessel::Image {
public:
    TestImage(int32_t wide, int32_t tall) { SetImageSize(wide, tall); }
    // Fills its current size in a colour of its own, so the tests can tell the image's rectangle
    // from the panel's fill and see a change of size.
    void Paint() override {
        ++paints;
        UseDrawColor(Color(1, 2, 3, 255));
        FillRectangle(0, 0, m_nWide, m_nTall);
    }
    int32_t paints = 0;
};

// Holds one panel at (10, 20), 50 wide and 40 tall, directly under the engine's root. The
// destructor's body deletes it before any member is destroyed, so the engine and the runtime are
// still there when it goes.
class ImagePanelTest : public ::testing::Test {
protected:
    ImagePanelTest() {
        // One colour is deliberately named "1 2": a text of two numbers is not a colour in itself
        // and has to be found here by name.
        m_scheme = m_engine.schemes.AddIdentityScheme("ImageTest", R"("Scheme" {
            "Colors" { "1 2" "7 8 9 255" "Teal" "0 128 128 255" }
            "Borders" { "Thin" { "inset" "1 1 1 1" } }
        })");
        m_panel = new ImagePanel(nullptr, "picture");
        m_panel->ReparentToHandle(m_engine.guiRoots.Get(ENGINE_PANEL_ROOT));
        m_panel->SetSchemeHandle(m_scheme);
        m_panel->SetRect(10, 20, 50, 40);
    }
    ~ImagePanelTest() override { delete m_panel; }

    // The settings are destroyed before a test looks at the panel, so any text the panel returns
    // afterwards must be its own copy.
    void Read(std::initializer_list<std::pair<const char*, const char*>> keys) {
        KeyValues* settings = new KeyValues("picture");
        for (const auto& k : keys) settings->SetString(k.first, k.second);
        m_panel->ReadSettings(settings);
        settings->Destroy();
    }
    // The filled rectangles the panel drew in one painted frame.
    std::vector<host::SurfaceOp> Fills() {
        // Only what the frame just painted is wanted, so the frame is run before the log is read.
        // The image paints as part of its panel, so its rectangle carries the panel's handle and
        // is collected too.
        m_engine.guiPump.RunFrame(16);
        std::vector<host::SurfaceOp> fills;
        for (const host::SurfaceOp& op : m_engine.surface.Log())
            if (op.kind == host::SurfaceOp::Kind::Fill && op.panel == m_panel->GetHandle()) fills.push_back(op);
        return fills;
    }
    static void ExpectColour(const host::SurfaceOp& op, int r, int g, int b, int a) {
        EXPECT_EQ(op.colour.r, r);
        EXPECT_EQ(op.colour.g, g);
        EXPECT_EQ(op.colour.b, b);
        EXPECT_EQ(op.colour.a, a);
    }
    void ExpectSize(int32_t wide, int32_t tall) {
        int32_t w, t;
        m_panel->GetDimensions(w, t);
        EXPECT_EQ(w, wide);
        EXPECT_EQ(t, tall);
    }

    host::FakeEngine m_engine;
    qmtest::GuiRuntime m_gui{m_engine};
    tessel::SchemeHandle m_scheme = 0;
    ImagePanel* m_panel = nullptr;
};

TEST_F(ImagePanelTest, FillColourReadsThreeOrFourNumbersElseASchemeName) {
    struct Case {
        const char* text;
        int r, g, b, a;
    } const cases[] = {
        {"10 20 30", 10, 20, 30, 255},
        {"10 20 30 40", 10, 20, 30, 40},
        {"1 2", 7, 8, 9, 255},  // two numbers: a colour name
        {"Teal", 0, 128, 128, 255},
        {"99999999999999999999999 -5 300", 255, 0, 255, 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Each number is held to 0 to 255, so "99999999999999999999999 -5 300" becomes 255, 0,
        // 255, and a missing fourth number means an alpha of 255. The text itself is kept as
        // written.
        Read({{"fillcolor", c.text}});
        EXPECT_STREQ(m_panel->FillColorText(), c.text);
        const std::vector<host::SurfaceOp> fills = Fills();
        ASSERT_EQ(fills.size(), 1u);
        ExpectColour(fills[0], c.r, c.g, c.b, c.a);
        EXPECT_EQ(fills[0].x0, 10);
        EXPECT_EQ(fills[0].y0, 20);
        EXPECT_EQ(fills[0].x1, 60);
        EXPECT_EQ(fills[0].y1, 60);
    }
    // A name the scheme lacks is clear: nothing is painted, and the panel's
    // own background colour never is.
    m_panel->SetBackgroundColor(Color(255, 0, 0, 255));
    Read({{"fillcolor", "Nowhere"}});
    EXPECT_TRUE(Fills().empty());
}

TEST_F(ImagePanelTest, ImageIsPaintedOverTheFillAtTheOrigin) {
    TestImage image(20, 10);
    Read({{"fillcolor", "10 20 30"}});
    // Scaling is off, so the panel shrinks to the image's 20 by 10. The image is painted after the
    // fill, from (10, 20) down to 20 + 10 = 30.
    m_panel->SetImage(&image);
    const std::vector<host::SurfaceOp> fills = Fills();
    ASSERT_EQ(fills.size(), 2u);
    ExpectColour(fills[0], 10, 20, 30, 255);
    ExpectColour(fills[1], 1, 2, 3, 255);
    EXPECT_EQ(fills[1].x0, 10);
    EXPECT_EQ(fills[1].y1, 30);
    EXPECT_EQ(image.paints, 1);
}

TEST_F(ImagePanelTest, WithoutScalingThePanelTakesTheImageSizeWithItTheImageFollows) {
    TestImage image(20, 10);
    m_panel->SetImage(&image);
    ExpectSize(20, 10);

    TestImage stretched(20, 10);
    // The flag decides which side gives way when an image is set, so it is switched on before the
    // second image arrives. That image is then stretched to 70 by 35, and follows again when the
    // panel grows to 90 by 45.
    m_panel->SetScaleImageFlag(true);
    m_panel->SetDimensions(70, 35);
    m_panel->SetImage(&stretched);
    ExpectSize(70, 35);
    int32_t wide, tall;
    stretched.GetSize(wide, tall);
    EXPECT_EQ(wide, 70);
    EXPECT_EQ(tall, 35);
    m_panel->SetDimensions(90, 45);
    stretched.GetSize(wide, tall);
    EXPECT_EQ(wide, 90);
    EXPECT_EQ(tall, 45);
    // The cast states that an image pointer is meant. It also lets go of the local image, which
    // ends with this test while the panel lives until the fixture's destructor.
    m_panel->SetImage(static_cast<tessel::IImage*>(nullptr));
    EXPECT_EQ(m_panel->GetImage(), nullptr);
}

TEST_F(ImagePanelTest, NamedImageComesFromTheSchemeOnlyInsideItsFolder) {
    // Four bytes for each pixel of an 8 by 4 texture, 128 in all. With scaling off the panel must
    // end up at the texture's size.
    std::vector<uint8_t> rgba(8 * 4 * 4, 200);
    ASSERT_TRUE(m_engine.surface.AddGeneratedTexture("test/picture", 8, 4, rgba));
    Read({{"image", "test/picture"}, {"scaleImage", "0"}});
    EXPECT_STREQ(m_panel->ImageName(), "test/picture");
    // Applied by hand so that the named image can be checked without running a frame.
    m_panel->ApplyPendingScheme();
    ASSERT_NE(m_panel->GetImage(), nullptr);
    ExpectSize(8, 4);

    // Four ways out of the folder: a parent step at the start, an absolute path, a path that
    // climbs out halfway ("test/.." cancels itself and the next ".." leaves), and a drive letter.
    // Each must also drop the image set before, not keep showing it.
    for (const char* name : {"../outside", "/etc/passwd", "test/../../up", "c:\\windows"}) {
        Read({{"image", name}});
        m_panel->ApplyPendingScheme();
        EXPECT_EQ(m_panel->GetImage(), nullptr) << name;
    }
}

TEST_F(ImagePanelTest, SettingsWriteBackWhatWasReadAndDescribeTheKeys) {
    Read({{"image", "test/picture"}, {"fillcolor", "1 2"}, {"border", "Thin"}, {"scaleImage", "1"}});
    EXPECT_TRUE(m_panel->GetScaleImageFlag());
    ASSERT_NE(m_panel->GetBorder(), nullptr);
    KeyValues* written = new KeyValues("written");
    m_panel->WriteSettings(written);
    EXPECT_STREQ(written->GetString("image"), "test/picture");
    EXPECT_STREQ(written->GetString("fillcolor"), "1 2");
    EXPECT_STREQ(written->GetString("border"), "Thin");
    EXPECT_EQ(written->GetInt("scaleImage", -1), 1);
    written->Destroy();

    // A new reading forgets the texts it does not repeat.
    Read({{"xpos", "3"}});
    EXPECT_EQ(m_panel->ImageName(), nullptr);
    EXPECT_EQ(m_panel->FillColorText(), nullptr);
    EXPECT_FALSE(m_panel->GetScaleImageFlag());

    const std::string description = m_panel->DescribeSettings();
    const std::string tail = ", string image, string border, string fillcolor, bool scaleImage";
    // Without this check a shorter description would make the unsigned subtraction below wrap
    // round, and substr would throw instead of the test failing with a message.
    ASSERT_GT(description.size(), tail.size());
    EXPECT_EQ(description.substr(description.size() - tail.size()), tail);
}

TEST_F(ImagePanelTest, FactoryMakesAnUnnamedImagePanel) {
    // The control is made without a parent, so the test owns it and deletes it at the end.
    tessel::Panel* made = CBuildFactoryHelper::CreateControl("imagepanel");
    ASSERT_NE(made, nullptr);
    EXPECT_NE(dynamic_cast<ImagePanel*>(made), nullptr);
    EXPECT_STREQ(made->GetClassName(), "ImagePanel");
    delete made;
}

}  // namespace
