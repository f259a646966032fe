// The centre print: the engine's slot order and interface name, how long a
// print shows and what hides it, its colours, its band on the screen, and
// the label's life between create and destroy.
#include <gtest/gtest.h>

#include <string>
#include <type_traits>

#include "../host/slotof.h"
#include "diagnosticsfixture.h"
#include "frame/interface.h"
#include "hud/centerprint.h"
#include "lattice/convar.h"

namespace {

// The engine calls these operations by position in the virtual table, so reordering, inserting or
// removing one in ICenterPrint would send its calls to the wrong function. Print and ColorPrint
// are overloaded, and the casts choose which overload is looked up.
TEST(CenterPrintSlots, TheEngineFindsTheEightOperationsInTheirSlotsUnderItsName) {
    using hosttest::SlotOf;
    using Wide = void (ICenterPrint::*)(const char16_t*);
    using Narrow = void (ICenterPrint::*)(const char*);
    using WideColour = void (ICenterPrint::*)(int32_t, int32_t, int32_t, int32_t, const char16_t*);
    using NarrowColour = void (ICenterPrint::*)(int32_t, int32_t, int32_t, int32_t, const char*);
    EXPECT_EQ(SlotOf(&ICenterPrint::SetTextColor), 0);
    EXPECT_EQ(SlotOf(static_cast<Wide>(&ICenterPrint::Print)), 1);
    EXPECT_EQ(SlotOf(static_cast<Narrow>(&ICenterPrint::Print)), 2);
    EXPECT_EQ(SlotOf(static_cast<WideColour>(&ICenterPrint::ColorPrint)), 3);
    EXPECT_EQ(SlotOf(static_cast<NarrowColour>(&ICenterPrint::ColorPrint)), 4);
    EXPECT_EQ(SlotOf(&ICenterPrint::Clear), 5);
    EXPECT_EQ(SlotOf(&ICenterPrint::Create), 6);
    EXPECT_EQ(SlotOf(&ICenterPrint::Destroy), 7);
    // No destructor in the table: the engine's slots start at the first
    // operation.
    EXPECT_FALSE(std::has_virtual_destructor_v<ICenterPrint>);

    // Starts at -1 so that the 0 checked below must have been written by the call.
    int32_t code = -1;
    // The lookup returns a void pointer, which carries no type to adjust by. It therefore has to
    // be the address of the ICenterPrint part itself.
    EXPECT_EQ(CreateInterface("VCENTERPRINT002", &code), static_cast<void*>(Get_CenterPrintInterface()));
    EXPECT_EQ(code, 0);
    EXPECT_EQ(Get_CenterPrintInterface(), static_cast<ICenterPrint*>(Get_CenterPrint()));
}

class CenterPrintTest : public qmtest::DiagnosticsTest {
protected:
    // The base class comes first because the clock and the parent panel used here belong to its
    // engine. The clock starts at 50, so a print with the default time of 2 seconds ends at 52.
    void SetUp() override {
        DiagnosticsTest::SetUp();
        CenterPrint_ResetLoadingMark();
        scr_centertime.ResetToDefault();
        m_engine.globals.curtime = 50.0f;
        Get_CenterPrint()->Create(m_engine.guiRoots.Get(ENGINE_PANEL_GLOBALS));
        ASSERT_NE(Label(), nullptr);
    }
    // The label goes before the base class takes the engine down. The centre time and the loading
    // mark live outside the fixture, so they are reset or they would leak into the next test.
    void TearDown() override {
        Get_CenterPrint()->Destroy();
        scr_centertime.ResetToDefault();
        m_engine.engineClient.drawingLoadingImage = false;
        CenterPrint_ResetLoadingMark();
        DiagnosticsTest::TearDown();
    }
    static CCenterStringLabel* Label() { return Get_CenterPrint()->GetLabel(); }
    static std::u16string Text() {
        char16_t text[256];
        // GetText takes the buffer's size in bytes, hence sizeof and not the count of 256
        // characters.
        Label()->GetText(text, static_cast<int32_t>(sizeof text));
        return text;
    }
    // The tick at that game time: whether the label then shows.
    bool ShownAt(float time) {
        // Moves the shared clock and leaves it there, so a print made after this call starts from
        // that time. The label is shown or hidden in Tick, which is why it runs before the
        // question is asked.
        m_engine.globals.curtime = time;
        Label()->Tick();
        return Label()->IsShown();
    }
};

TEST_F(CenterPrintTest, APrintShowsForTheCentreTimeAndASecondOneRestartsIt) {
    EXPECT_FALSE(Label()->IsShown()) << "hidden until printed";
    EXPECT_EQ(Text(), u" ");
    Get_CenterPrint()->Print(u"Queen under attack");
    EXPECT_EQ(Text(), u"Queen under attack");
    EXPECT_FLOAT_EQ(Label()->GetExpiryTime(), 52.0f);
    EXPECT_TRUE(ShownAt(51.9f));
    // A second print within the time replaces the text and restarts it.
    Get_CenterPrint()->Print("Round over");
    // The second print was made at 51.9, so it lasts until 53.9. At 53.5 the first print's 52 has
    // passed and the label still shows; at 53.9 itself it is already hidden.
    EXPECT_EQ(Text(), u"Round over");
    EXPECT_TRUE(ShownAt(53.5f));
    EXPECT_FALSE(ShownAt(53.9f));

    // The time follows "scr_centertime".
    scr_centertime.SetString("0.5");
    Get_CenterPrint()->Print(u"short");
    // Half a second from 53.9 ends at 54.4, so 54.3 still shows and 54.4 does not.
    EXPECT_TRUE(ShownAt(54.3f));
    EXPECT_FALSE(ShownAt(54.4f));

    // Clear ends the print at once; the text stays behind, unshown.
    Get_CenterPrint()->Print(u"cleared");
    Get_CenterPrint()->Clear();
    EXPECT_FALSE(ShownAt(54.4f));
    // Clear works by setting the expiry to zero, a time the clock has long passed, so the next
    // tick hides the label.
    EXPECT_FLOAT_EQ(Label()->GetExpiryTime(), 0.0f);
}

// The loading picture hides the label without stopping its time. The print still ends at 52, so it
// is back at 50.6 once the flag is cleared.
TEST_F(CenterPrintTest, NothingShowsWhileTheEngineDrawsItsLoadingPicture) {
    Get_CenterPrint()->Print(u"during loading");
    m_engine.engineClient.drawingLoadingImage = true;
    EXPECT_FALSE(ShownAt(50.5f));
    EXPECT_FALSE(Label()->ShouldDraw());
    m_engine.engineClient.drawingLoadingImage = false;
    EXPECT_TRUE(ShownAt(50.6f)) << "still within its time once the picture goes";
}

TEST_F(CenterPrintTest, PrintsAreWhiteUnlessColouredAndTheColourOutlivesTheScheme) {
    Get_CenterPrint()->ColorPrint(255, 0, 0, 200, u"red");
    EXPECT_EQ(Label()->GetForegroundColor(), Color(255, 0, 0, 200));
    // The scheme's label colours do not replace the printed colour.
    Label()->ApplyScheme(m_scheme.get());
    EXPECT_EQ(Label()->GetForegroundColor(), Color(255, 0, 0, 200));
    // The scheme is not ignored altogether: it supplies the font while the printed colour stays.
    EXPECT_EQ(Label()->GetTextFont(), m_font);

    Get_CenterPrint()->Print("plain");
    // A plain print sets white itself, so the red of the earlier print does not carry over.
    EXPECT_EQ(Label()->GetForegroundColor(), Color(255, 255, 255, 255));
    Get_CenterPrint()->ColorPrint(0, 255, 0, 255, "green");
    EXPECT_EQ(Label()->GetForegroundColor(), Color(0, 255, 0, 255));
    EXPECT_EQ(Text(), u"green");
    Get_CenterPrint()->SetTextColor(1, 2, 3, 4);
    EXPECT_EQ(Label()->GetForegroundColor(), Color(1, 2, 3, 4));
    EXPECT_EQ(Text(), u"green") << "a colour alone prints nothing";
}

TEST_F(CenterPrintTest, TheLabelIsACentredBandThatTakesNoInput) {
    int32_t x = -1, y = -1, wide = 0, tall = 0;
    Label()->GetPosition(x, y);
    Label()->GetDimensions(wide, tall);
    // 768 * 0.3 = 230.4 -> 230; 768 * 0.35 - 115 = 153.8 -> 153.
    EXPECT_EQ(wide, 1024);
    EXPECT_EQ(tall, 230);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 153);
    EXPECT_EQ(Label()->GetTextAlignment(), 4);
    EXPECT_FALSE(Label()->IsKeyboardInputAccepted());
    EXPECT_FALSE(Label()->IsMouseInputAccepted());
    EXPECT_EQ(Label()->GetCursorShape(), 0);
    EXPECT_EQ(Label()->GetParentHandle(), m_engine.guiRoots.Get(ENGINE_PANEL_GLOBALS));

    // A new screen size lays the band out again.
    m_engine.surface.SetScreenSize(800, 600);
    m_engine.guiRoots.SetScreenSize(800, 600);
    // The arguments are the old size. The label has to take the new one from the screen, which is
    // why both sizes are set before this call: 600 * 0.3 = 180 and 600 * 0.35 - 90 = 120.
    Label()->OnScreenSizeChanged(1024, 768);
    Label()->GetPosition(x, y);
    Label()->GetDimensions(wide, tall);
    EXPECT_EQ(wide, 800);
    EXPECT_EQ(tall, 180);
    EXPECT_EQ(y, 120);
}

TEST_F(CenterPrintTest, CallsOutsideCreateAndDestroyDoNothingAndCreateReplacesTheLabel) {
    // Counted while the label from SetUp is alive. A Create that replaces it leaves the total
    // unchanged, and Destroy then lowers it by one.
    const int32_t livePanels = m_engine.panels.LiveCount();
    Get_CenterPrint()->Create(0);
    EXPECT_EQ(m_engine.panels.LiveCount(), livePanels) << "the old label went";
    Get_CenterPrint()->Destroy();
    EXPECT_EQ(Get_CenterPrint()->GetLabel(), nullptr);
    EXPECT_EQ(m_engine.panels.LiveCount(), livePanels - 1);
    // With no label every operation has to return quietly, a second Destroy included, and none of
    // them may create a label as a side effect.
    ICenterPrint* engineSide = Get_CenterPrintInterface();
    engineSide->Print(u"nobody");
    engineSide->Print("nobody");
    engineSide->ColorPrint(1, 2, 3, 4, u"nobody");
    engineSide->ColorPrint(1, 2, 3, 4, "nobody");
    engineSide->SetTextColor(1, 2, 3, 4);
    engineSide->Clear();
    engineSide->Destroy();
    EXPECT_EQ(Get_CenterPrint()->GetLabel(), nullptr);
    // Create works again after Destroy and gives a fresh label holding a single space, with
    // nothing left of the ignored prints.
    Get_CenterPrint()->Create(0);
    EXPECT_EQ(Text(), u" ");
}

}  // namespace
