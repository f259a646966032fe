// The close-caption display: tags, items split at delay tags, lifetimes, the
// layout's runs (colours, styles, line breaks, wrapping), the tick's clocks
// and visibility, and the growing, scrolling box it paints.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/icvar.h"
#include "frame/engineinterfaces.h"
#include "host/enginecvars.h"
#include "host/fakeengine.h"
#include "host/modulespew.h"
#include "hud/captionvars.h"
#include "hud/closecaption.h"
#include "hud/hudmanager.h"
#include "lattice/convar.h"
#include "lattice/libconnect.h"
#include "support/guiruntime.h"
#include "tessel/panelanimationvar.h"

namespace {

// The caption settings the display reads by name: the module's own when it
// has them, else one made here, registered with the test's console.
ConVar* CaptionSetting(host::FakeEngineCvar& console, const char* name) {
    // Static, so a variable made here outlives the test and is made once per name. Its value
    // carries over as well, which is why SetUp sets the settings again for each test.
    static std::map<std::string, std::unique_ptr<ConVar>> s_made;
    ConVar* var = nullptr;
    for (ConCommandBase* b = ConCommandBase::ListHead(); b && !var; b = b->GetNext())
        if (!b->IsCommandKind() && std::strcmp(b->NameText(), name) == 0) var = static_cast<ConVar*>(b);
    if (!var) {
        auto& made = s_made[name];
        if (!made) made = std::make_unique<ConVar>(name, "0", 0);
        var = made.get();
    }
    // Set comes through here on each call, so the name is looked up first to keep a variable from
    // being registered twice.
    if (!console.FindVar(name)) console.RegisterConCommandBase(var);
    return var;
}

// Each style has its own height, 16 to 19, so the four styles can be told apart by their fonts.
constexpr const char* kCaptionScheme = R"("Scheme"
{
    "Fonts"
    {
        "CloseCaption_Normal" { "1" { "name" "Default" "tall" "16" } }
        "CloseCaption_Italic" { "1" { "name" "Default" "tall" "17" } }
        "CloseCaption_Bold" { "1" { "name" "Default" "tall" "18" } }
        "CloseCaption_BoldItalic" { "1" { "name" "Default" "tall" "19" } }
    }
}
)";

// A text drawn this frame.
struct DrawnText {
    std::u16string text;
    int32_t x, y;
    host::Rgba colour;
    HFont font;
};

// Runs a real caption display inside a fake engine. Tests add text, move the clock with Tick and
// read what Paint drew from the surface's log; LayOut looks at the layout of a single item without
// adding it to the display. SetUp gives settings and animation times fixed values, so the times
// and heights expected below can be worked out by hand.
class CloseCaptionTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_engine.engineClient.AttachConsole(&m_engine.console);
        g_pEngineClient = &m_engine.engineClient;
        g_pGlobals = &m_engine.globals;
        // The console pointer is swapped for the fake one before the GUI and the display are made,
        // and the old one is put back in TearDown.
        m_previousCvar = g_pCVar;
        g_pCVar = &m_engine.console;
        m_gui = std::make_unique<qmtest::GuiRuntime>(m_engine);
        m_engine.surface.SetScreenSize(1024, 768);
        g_HudManager.Shutdown();
        m_engine.console.RegisterConCommandBase(&closecaption);
        closecaption.SetIntValue(1);
        // These two values are behind most expected times: a caption added for 10 seconds lives 10
        // + 1 = 11, and its first item waits 0.25 before it shows.
        Set("cc_linger_time", 1.0f);
        Set("cc_predisplay_time", 0.25f);
        Set("cc_captiontrace", 1.0f);
        Set("cc_subtitles", 0.0f);
        Set("cc_minvisibleitems", 1.0f);
        m_engine.globals.curtime = 10.0f;

        m_caption = new CHudCloseCaption;
        g_HudManager.AddElement(m_caption);
        // The scheme handle must be set before FontOf is asked for the fonts below, since the four
        // caption fonts are defined in this scheme.
        m_caption->SetSchemeHandle(m_engine.schemes.AddIdentityScheme("CaptionScheme", kCaptionScheme));
        m_caption->LevelInit();
        m_caption->SetDimensions(424, 300);  // 400 pixels of text, 236 of height
        // Items show at once and fully unless a test says otherwise.
        SetAnimationVar("ItemHiddenTime", 0.0f);
        SetAnimationVar("ItemFadeInTime", 0.0f);
        SetAnimationVar("ItemFadeOutTime", 0.0f);
        // With no grow time the box need not be waited for; the test of the growth sets its own
        // value.
        SetAnimationVar("GrowTime", 0.0f);
        for (int32_t i = 0; i < 4; ++i) m_caption->SetCornerTexture(i, 1);

        tessel::ISurfaceService* surface = tessel::GetSurfaceService();
        m_normal = m_caption->FontOf(false, false);
        ASSERT_NE(m_normal, 0u);
        // The wrapping tests measure lines in multiples of this width, so they rely on a surface
        // that gives other characters the same width as 'a'.
        m_charWide = surface->GetCharacterWidth(m_normal, 'a');
        m_tall = surface->GetFontTall(m_normal);
        ASSERT_GT(m_charWide, 0);
    }
    // The order matters: the HUD manager deletes the display first, while the GUI, the console and
    // the engine pointers it may use still exist. The GUI goes next, and the global pointers are
    // cleared last, before m_engine itself is destroyed.
    void TearDown() override {
        g_HudManager.Shutdown();
        closecaption.SetIntValue(0);
        m_engine.console.Clear();
        m_gui.reset();
        g_pCVar = m_previousCvar;
        g_pEngineClient = nullptr;
        g_pGlobals = nullptr;
    }

    void Set(const char* name, float value) { CaptionSetting(m_engine.console, name)->SetFloatValue(value); }
    // Finds the variable by name in the panel's animation map and writes straight into the panel's
    // own field, so it must only be used for float variables. A failed assertion leaves just this
    // helper, not the calling test.
    void SetAnimationVar(const char* name, float value) {
        tessel::PanelAnimationVar* var = tessel::FindAnimationVar(m_caption->GetAnimationMap(), name);
        ASSERT_NE(var, nullptr) << name;
        *static_cast<float*>(var->locate(m_caption)) = value;
    }
    // The token is the same for each caption; it is the name that turns up in the missing-caption
    // message.
    void Add(const char16_t* text, float duration = 5.0f, bool fromPlayer = false, bool direct = false) {
        m_caption->AddCaptionText(text, duration, "token", fromPlayer, direct);
    }
    // One frame: the clock moves, the element ticks.
    void Tick(float seconds) {
        // The absolute clock and the frame's length move together, so the display sees one
        // consistent step whichever it reads.
        m_engine.globals.curtime += seconds;
        m_engine.globals.frametime = seconds;
        m_caption->OnTick();
    }
    // Starts a new frame first, so the log holds this paint alone, and gives the texts in drawing
    // order. The log stays readable afterwards, which the box and highlight checks use.
    std::vector<DrawnText> Paint() {
        m_engine.surface.BeginFrame();
        m_caption->Paint();
        std::vector<DrawnText> out;
        for (const host::SurfaceOp& op : m_engine.surface.Log())
            if (op.kind == host::SurfaceOp::Kind::Text)
                out.push_back({m_engine.surface.LogText(op), op.x0, op.y0, op.colour, op.font});
        return out;
    }
    // This is a real paint and not a mere look: painting can change the display, for example by
    // advancing the box's growth or shortening an item's life.
    std::vector<std::u16string> PaintedTexts() {
        std::vector<std::u16string> out;
        for (const DrawnText& d : Paint()) out.push_back(d.text);
        return out;
    }
    // The units of a freshly laid-out item of that text.
    const std::vector<std::unique_ptr<CaptionWorkUnit_t>>& LayOut(const char16_t* text, int32_t width,
                                                                  bool fromPlayer = false) {
        // The new item replaces the one from the previous call, so the returned reference is good
        // only until LayOut is called again. Finish all checks on one result before asking for the
        // next.
        m_item = std::make_unique<CCaptionItem>(text, 5.0f, 0.0f, 0.0f, true, fromPlayer);
        m_caption->LayoutItem(m_item.get(), width);
        return m_item->m_Units;
    }

    // Declared before m_gui so that it is destroyed after it; the GUI runtime is built on this
    // engine.
    host::FakeEngine m_engine;
    std::unique_ptr<qmtest::GuiRuntime> m_gui;
    ICvar* m_previousCvar = nullptr;
    CHudCloseCaption* m_caption = nullptr;  // owned by the HUD manager
    std::unique_ptr<CCaptionItem> m_item;
    HFont m_normal = 0;
    int32_t m_charWide = 0;
    int32_t m_tall = 0;
};

// ---- Tags ---------------------------------------------------------------------

TEST(CaptionTags, TagsAreReadUpToTheirEndingCharacter) {
    // The end column is the index of the character that closed the tag. In the first row '<' is at
    // 0, the name at 1 to 3, ':' at 4 and the value at 5 to 11, so '>' is at 12. White space ends
    // a name but is kept inside a value, as "3 " shows.
    const struct {
        const char16_t* text;
        bool complete;
        const char16_t* name;
        const char16_t* value;
        int32_t end;
    } cases[] = {
        {u"<clr:255,0,0>x", true, u"clr", u"255,0,0", 12},
        {u"<B>bold", true, u"B", u"", 2},
        {u"<delay:2.5>", true, u"delay", u"2.5", 10},
        {u"<len:3 >", true, u"len", u"3 ", 7},
        {u"<name value>", true, u"name", u"", 5},  // white space ends the name, and the tag
        {u"<name\vvalue>", true, u"name", u"", 5},
        {u"<name\fvalue>", true, u"name", u"", 5},
        {u"<cr", false, u"", u"", 0},
        {u"<clr:1,2", false, u"", u"", 0},
        {u"<>", true, u"", u"", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text)));
        CaptionTag_t tag;
        int32_t end = -1;
        ASSERT_EQ(Caption_ParseTag(c.text, 0, end, tag), c.complete);
        // An incomplete tag is checked for its result alone; the other columns of those rows are
        // fillers.
        if (!c.complete) continue;
        EXPECT_EQ(std::u16string(tag.name), c.name);
        EXPECT_EQ(std::u16string(tag.value), c.value);
        EXPECT_EQ(end, c.end);
    }

    // Names and values longer than their buffers are cut, never overrun.
    std::u16string longTag = u"<" + std::u16string(300, u'n') + u":" + std::u16string(600, u'v') + u">";
    // Cutting the name and value must not move the end: the whole tag is 1 + 300 + 1 + 600 + 1 =
    // 903 characters, so the end is still 902. The stored texts are one shorter than their
    // buffers, leaving room for the terminator.
    CaptionTag_t tag;
    int32_t end = 0;
    ASSERT_TRUE(Caption_ParseTag(longTag.c_str(), 0, end, tag));
    EXPECT_EQ(std::u16string(tag.name).size(), static_cast<size_t>(CaptionTag_t::kNameChars - 1));
    EXPECT_EQ(std::u16string(tag.value).size(), static_cast<size_t>(CaptionTag_t::kValueChars - 1));
    EXPECT_EQ(end, static_cast<int32_t>(longTag.size()) - 1);

    // The name must match as a whole and in the same case, so neither "sfxx" nor "b" counts as a
    // hit.
    EXPECT_TRUE(Caption_HasTag(u"plain <sfx> text", u"sfx"));
    EXPECT_FALSE(Caption_HasTag(u"plain <sfxx> text", u"sfx"));
    EXPECT_FALSE(Caption_HasTag(u"<b>lower case is another tag", u"B"));
}

TEST(CaptionTags, NumbersReadAsTheTagsAskForThem) {
    // A leading space is accepted, text that is no number reads as 0, and a number too large is
    // held at 1.0e9.
    EXPECT_FLOAT_EQ(Caption_TagNumber(u"2.5"), 2.5f);
    EXPECT_FLOAT_EQ(Caption_TagNumber(u" -3"), -3.0f);
    EXPECT_FLOAT_EQ(Caption_TagNumber(u"abc"), 0.0f);
    EXPECT_FLOAT_EQ(Caption_TagNumber(u"99999999999999999999"), 1.0e9f);

    // The separators are matched one by one between the numbers, so three numbers need two and six
    // need five. Reading stops at the first mismatch and the count so far is returned: "1;2;3"
    // gives 1 because ';' is not the expected ','. Numbers outside the 32-bit range are held at
    // its ends.
    const struct {
        const char16_t* value;
        const char* separators;
        int32_t count;
        int32_t read;
        std::vector<int32_t> numbers;
    } cases[] = {
        {u"255,128,0", ",,", 3, 3, {255, 128, 0}},
        {u"0x10,010,9", ",,", 3, 3, {16, 8, 9}},  // "%i": hexadecimal and octal too
        {u"1,2", ",,", 3, 2, {1, 2}},
        {u"1;2;3", ",,", 3, 1, {1}},
        {u"red", ",,", 3, 0, {}},
        {u"1,2,3:4,5,6", ",,:,,", 6, 6, {1, 2, 3, 4, 5, 6}},
        {u"99999999999,-99999999999,0", ",,", 3, 3, {INT32_MAX, INT32_MIN, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.separators + std::to_string(c.read));
        int32_t out[6] = {};
        ASSERT_EQ(Caption_ReadInts(c.value, c.separators, out, c.count), c.read);
        // Only the numbers that were read are compared; the rest of the array is not part of the
        // expectation.
        for (size_t i = 0; i < c.numbers.size(); ++i) EXPECT_EQ(out[i], c.numbers[i]);
    }
}

// ---- Adding text ----------------------------------------------------------------

TEST_F(CloseCaptionTest, DelayTagsSplitACaptionIntoItemsThatShowInTurnWithOneLifetime) {
    Add(u"First<delay:2>Second<delay:3>Third<delay:-4>Fourth", 10.0f);
    ASSERT_EQ(m_caption->ItemCount(), 4);
    // Each delay counts from the start of the caption and not from the item before: Second waits
    // 0.25 + 2 and Third 0.25 + 3, not 5.25.
    const float expectedWait[] = {0.25f, 2.25f, 3.25f, 0.25f};  // a negative delay counts as 0
    const char16_t* expectedText[] = {u"First", u"Second", u"Third", u"Fourth"};
    for (int32_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(std::u16string(m_caption->ItemAt(i)->m_szText), expectedText[i]);
        EXPECT_FLOAT_EQ(m_caption->ItemAt(i)->m_flPreDisplayTime, expectedWait[i]);
        EXPECT_FLOAT_EQ(m_caption->ItemAt(i)->m_flInitialLifetime, 11.0f);
        EXPECT_FLOAT_EQ(m_caption->ItemAt(i)->m_flTimeToLive, 11.0f);
    }

    // The clock stands at 0.2, 0.3, 2.3 and 3.3 seconds after the add, each just beside a wait of
    // 0.25, 2.25 or 3.25. The texts come out in the order they were added, so Fourth stays last
    // although it shows before Second.
    Tick(0.2f);
    EXPECT_TRUE(PaintedTexts().empty()) << "nothing before the pre-display time";
    Tick(0.1f);
    EXPECT_EQ(PaintedTexts(), (std::vector<std::u16string>{u"First", u"Fourth"}));
    Tick(2.0f);
    EXPECT_EQ(PaintedTexts(), (std::vector<std::u16string>{u"First", u"Second", u"Fourth"}));
    Tick(1.0f);
    EXPECT_EQ(PaintedTexts(), (std::vector<std::u16string>{u"First", u"Second", u"Third", u"Fourth"}));
}

TEST_F(CloseCaptionTest, AShorterCaptionLivesAsLongAsTheNewestItemUntilItLeads) {
    Add(u"<delay:5>Long one", 10.0f);
    // On its own this would live 2 + 1 = 3 seconds. It is raised to the 11 of the item before it,
    // and the 8 added seconds are remembered as extra time.
    Add(u"Short", 2.0f);
    ASSERT_EQ(m_caption->ItemCount(), 2);
    CCaptionItem* shorter = m_caption->ItemAt(1);
    EXPECT_FLOAT_EQ(shorter->m_flTimeToLive, 11.0f);
    EXPECT_FLOAT_EQ(shorter->m_flExtraTime, 8.0f);

    // The long one still waits, so the short one leads the box and loses
    // the borrowed time at its first paint.
    Tick(0.5f);
    // The half-second tick went to the 0.25 wait and took nothing from the lifetime, so giving
    // back the extra time leaves exactly 11 - 8 = 3.
    Paint();
    EXPECT_FLOAT_EQ(shorter->m_flTimeToLive, 3.0f);
    EXPECT_FLOAT_EQ(shorter->m_flExtraTime, 0.0f);
}

TEST_F(CloseCaptionTest, TagsShapeTheItemsMadeFromACaption) {
    Add(u"<sfx>Bang <len:7>");
    ASSERT_EQ(m_caption->ItemCount(), 1);
    EXPECT_FLOAT_EQ(m_caption->ItemAt(0)->m_flPreDisplayTime, 0.0f) << "sound effects show at once";
    // The length tag sets the time to live as it stands, with no linger time added, while the
    // initial lifetime still comes from the duration: 5 + 1 = 6.
    EXPECT_FLOAT_EQ(m_caption->ItemAt(0)->m_flTimeToLive, 7.0f);
    EXPECT_FLOAT_EQ(m_caption->ItemAt(0)->m_flInitialLifetime, 6.0f);
    EXPECT_EQ(std::u16string(m_caption->ItemAt(0)->m_szText), u"<sfx>Bang <len:7>") << "tags stay for the layout";

    m_caption->Reset();
    Set("cc_subtitles", 1.0f);
    Add(u"<sfx>Bang");
    Add(u"Spoken");
    ASSERT_EQ(m_caption->ItemCount(), 1) << "subtitles drop sound effects";
    EXPECT_EQ(std::u16string(m_caption->ItemAt(0)->m_szText), u"Spoken");

    m_caption->Reset();
    Add(u"  \t\n ");
    // The text before the unfinished tag is kept, with its trailing space.
    Add(u"Cut <B");
    ASSERT_EQ(m_caption->ItemCount(), 1) << "white space only is dropped; a cut tag ends the text";
    EXPECT_EQ(std::u16string(m_caption->ItemAt(0)->m_szText), u"Cut ");

    // Text beyond the item's buffer is dropped.
    m_caption->Reset();
    // Far longer than an item can hold, so the size check below shows where the text is cut.
    const std::u16string huge(5000, u'x');
    Add(huge.c_str());
    ASSERT_EQ(m_caption->ItemCount(), 1);
    EXPECT_EQ(std::u16string(m_caption->ItemAt(0)->m_szText).size(), static_cast<size_t>(kMaxCaptionCharacters));
}

TEST_F(CloseCaptionTest, MarkedTextsFollowTheTraceSetting) {
    host::ModuleSpewCapture spew;
    Add(u"-->missing.token");
    EXPECT_EQ(m_caption->ItemCount(), 0);
    // Stops the test here if nothing was printed, since back() on an empty list is undefined.
    ASSERT_FALSE(spew.Lines().empty());
    EXPECT_EQ(spew.Lines().back(), "Missing caption for 'token'");

    // At 0 a missing caption is dropped without a message, so the line count must not move; at 1,
    // the value from SetUp, it was dropped with one.
    Set("cc_captiontrace", 0.0f);
    const size_t lines = spew.Lines().size();
    Add(u"-->missing.token");
    EXPECT_EQ(m_caption->ItemCount(), 0);
    EXPECT_EQ(spew.Lines().size(), lines);

    // At 2 the missing caption is shown instead of dropped, but marked as not valid. Text that
    // starts with "!!!" is marked too.
    Set("cc_captiontrace", 2.0f);
    Add(u"-->shown");
    Add(u"!!!always marked");
    Add(u"fine");
    ASSERT_EQ(m_caption->ItemCount(), 3);
    EXPECT_EQ(m_caption->ItemAt(0)->m_bValid, 0);
    EXPECT_EQ(m_caption->ItemAt(1)->m_bValid, 0);
    EXPECT_EQ(m_caption->ItemAt(2)->m_bValid, 1);

    // A marked item sits on a highlight and is drawn white.
    m_caption->Reset();
    Add(u"!!!<clr:255,0,0>marked");
    // No tick runs before this paint, so the wait is taken away by hand; otherwise the item would
    // not be drawn yet.
    m_caption->ItemAt(0)->m_flPreDisplayTime = 0.0f;
    Paint();
    // The text asks for red, so white can only come from the mark. The highlight is recognised by
    // its fill colour.
    bool highlight = false, whiteText = false;
    for (const host::SurfaceOp& op : m_engine.surface.Log()) {
        if (op.kind == host::SurfaceOp::Kind::Fill && op.colour.r == 100 && op.colour.g == 100 && op.colour.b == 40)
            highlight = true;
        if (op.kind == host::SurfaceOp::Kind::Text)
            whiteText = op.colour.r == 255 && op.colour.g == 255 && op.colour.b == 255;
    }
    EXPECT_TRUE(highlight);
    EXPECT_TRUE(whiteText);
}

TEST_F(CloseCaptionTest, SwitchedOffOrLockedDisplaysDropAllButDirectCaptions) {
    Add(u"kept");
    // The item added before the switch goes as well, so the count falls to 0 instead of staying at
    // 1. A direct caption still gets through.
    closecaption.SetIntValue(0);
    Add(u"dropped");
    EXPECT_EQ(m_caption->ItemCount(), 0) << "switching off clears the display";
    Add(u"direct", 5.0f, false, true);
    EXPECT_EQ(m_caption->ItemCount(), 1);

    closecaption.SetIntValue(1);
    m_caption->LockCaptions();
    Add(u"locked out");
    Add(u"direct again", 5.0f, false, true);
    // The two direct captions are there: turning the setting back on did not clear the first, and
    // the lock did not stop the second. Reset takes away the lock together with the items.
    EXPECT_EQ(m_caption->ItemCount(), 2);
    m_caption->Reset();
    EXPECT_FALSE(m_caption->IsLocked());
    EXPECT_EQ(m_caption->ItemCount(), 0);
    Add(u"after reset");
    EXPECT_EQ(m_caption->ItemCount(), 1);
}

// ---- Layout ---------------------------------------------------------------------

TEST_F(CloseCaptionTest, ColourTagsPushAndPopButTheFirstColourStays) {
    const Color white(255, 255, 255, 255), red(255, 0, 0, 255), green(0, 255, 0, 255), blue(0, 0, 255, 255);
    // A colour tag starts a new run even when its value is bad, which is why the third row still
    // expects two units. A player colour carries two triples, the first for the local player and
    // the second for anyone else.
    const struct {
        const char* label;
        const char16_t* text;
        bool fromPlayer;
        std::vector<Color> colours;
    } cases[] = {
        {"one push cannot be popped", u"<clr:255,0,0>a<clr>b", false, {red, red}},
        {"a second push pops back", u"<clr:255,0,0>a<clr:0,255,0>b<clr>c", false, {red, green, red}},
        {"a bad value does nothing", u"a<clr:1,2>b", false, {white, white}},
        {"the local player's colour", u"<playerclr:255,0,0:0,0,255>a", true, {red}},
        {"another speaker's colour", u"<playerclr:255,0,0:0,0,255>a", false, {blue}},
        {"a player colour with three numbers does nothing", u"<playerclr:255,0,0>a", false, {white}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const auto& units = LayOut(c.text, 400, c.fromPlayer);
        ASSERT_EQ(units.size(), c.colours.size());
        for (size_t i = 0; i < units.size(); ++i) EXPECT_EQ(units[i]->colour, c.colours[i]) << i;
    }
}

TEST_F(CloseCaptionTest, StyleTagsPickTheFourFontsInSeparateRuns) {
    // Each style tag toggles its style, so the second <B> ends bold and leaves italic on. The five
    // runs are plain, bold, bold italic, italic and plain again.
    const auto& units = LayOut(u"n<B>b<I>bi<B>i<I>n", 400);
    ASSERT_EQ(units.size(), 5u);
    const HFont expected[] = {m_caption->FontOf(false, false), m_caption->FontOf(true, false),
                              m_caption->FontOf(true, true), m_caption->FontOf(false, true),
                              m_caption->FontOf(false, false)};
    // Sums the widths of the runs so far, which is where the next one must start. After the last
    // run the sum must equal the item's width.
    int32_t x = 0;
    for (size_t i = 0; i < units.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(units[i]->font, expected[i]);
        EXPECT_EQ(units[i]->x, x) << "runs follow each other on the line";
        EXPECT_EQ(units[i]->y, 0);
        x += units[i]->width;
    }
    EXPECT_EQ(units[1]->bold, 1);
    EXPECT_EQ(units[2]->italic, 1);
    EXPECT_EQ(m_item->m_nWidth, x);
}

TEST_F(CloseCaptionTest, LineBreaksCollapseAndLongLinesWrap) {
    // Two breaks in a row make one new line, not an empty one.
    const auto& lines = LayOut(u"one<cr><cr>two<cr>", 400);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1]->y, m_tall);
    EXPECT_EQ(lines[1]->x, 0);
    // The trailing break opens no line of its own, so the height is two lines and not three.
    EXPECT_EQ(m_item->m_nHeight, 2 * m_tall);

    // A word wider than the width breaks at the width.
    const auto& word = LayOut(u"abcdefghijklmno", 10 * m_charWide);
    ASSERT_EQ(word.size(), 2u);
    EXPECT_EQ(word[0]->text, u"abcdefghij");
    EXPECT_EQ(word[1]->text, u"klmno");
    EXPECT_EQ(word[1]->y, m_tall);

    // Otherwise the line breaks at its last white space and the word moves
    // down whole.
    const auto& words = LayOut(u"one two three", 10 * m_charWide);
    ASSERT_EQ(words.size(), 2u);
    EXPECT_EQ(words[0]->text, u"one two");
    EXPECT_EQ(words[1]->text, u"three");
    EXPECT_EQ(words[1]->x, 0);
    EXPECT_EQ(words[1]->y, m_tall);
    EXPECT_EQ(words[1]->width, 5 * m_charWide);

    // Unknown tags vanish; a text cut inside a tag ends there.
    const auto& unknown = LayOut(u"a<what:ever>b<cr", 400);
    ASSERT_EQ(unknown.size(), 1u);
    EXPECT_EQ(unknown[0]->text, u"ab");
}

// ---- Tick -----------------------------------------------------------------------

TEST_F(CloseCaptionTest, TheTickRunsTheClocksAndKeepsExpiredItemsBehindLiveOnes) {
    Add(u"first", 1.0f);   // lives 2 s
    Add(u"second", 0.5f);  // lives as long as the first
    ASSERT_EQ(m_caption->ItemCount(), 2);
    // Eighths of a second are exact in binary, so two of these ticks bring the 0.25 wait to
    // exactly 0 with no rounding left over.
    Tick(0.125f);
    EXPECT_FLOAT_EQ(m_caption->ItemAt(0)->m_flPreDisplayTime, 0.125f);
    EXPECT_FLOAT_EQ(m_caption->ItemAt(0)->m_flTimeToLive, 2.0f) << "no time passes while waiting";
    Tick(0.125f);
    Tick(0.5f);
    // Only the half-second tick counts against the lifetime: 2 - 0.5 = 1.5. The tick that finished
    // the wait took nothing.
    EXPECT_FLOAT_EQ(m_caption->ItemAt(0)->m_flTimeToLive, 1.5f);

    // An ended item stays while a live one is in front of it; once nothing
    // live is in front, every ended item goes.
    m_caption->ItemAt(1)->m_flTimeToLive = 0.1f;
    Tick(0.2f);
    ASSERT_EQ(m_caption->ItemCount(), 2) << "an ended item behind a live one stays";
    // Ending the front item removes the last live one, so this single tick clears both, including
    // the one that ended earlier.
    m_caption->ItemAt(0)->m_flTimeToLive = 0.05f;
    Tick(0.1f);
    EXPECT_EQ(m_caption->ItemCount(), 0);
}

TEST_F(CloseCaptionTest, TheTickDecidesVisibilityAndTheHudManagerKeepsIt) {
    // With captions switched on the display is shown even though it holds no items.
    Tick(0.1f);
    EXPECT_TRUE(m_caption->IsShown());
    EXPECT_TRUE(m_caption->WantsToDraw());
    // The manager thinks after the tick, as it could overrule the visibility the tick has just
    // decided; the state must be the same afterwards.
    g_HudManager.Think();
    EXPECT_TRUE(m_caption->IsShown());

    closecaption.SetIntValue(0);
    Tick(0.1f);
    g_HudManager.Think();
    EXPECT_FALSE(m_caption->IsShown());

    // A direct caption forces the display on until no item is left.
    m_caption->ForceVisible();
    Add(u"commentary", 0.0f, false, true);  // lives the linger time, 1 s
    for (int32_t i = 0; i < 5; ++i) {
        Tick(0.1f);
        g_HudManager.Think();
        EXPECT_TRUE(m_caption->IsShown()) << i;
    }
    // Two more seconds bring the total to 2.5, well past the 0.25 wait and the 1 second of life.
    for (int32_t i = 0; i < 20; ++i) Tick(0.1f);
    EXPECT_EQ(m_caption->ItemCount(), 0);
    // One tick that starts with no items left, by which the forced display must have ended.
    // Captions are still switched off, so the display hides.
    Tick(0.1f);
    EXPECT_FALSE(m_caption->IsForcedVisible());
    EXPECT_FALSE(m_caption->IsShown());
}

// ---- Paint ----------------------------------------------------------------------

TEST(CaptionItemAlpha, ItemsFadeInAfterHidingAndFadeOutAtTheEnd) {
    // The time shown so far is lifetime minus left. In the second row that is 0.25: 0.2 hidden,
    // then 0.05 of a 0.1 fade, which gives 0.5. The fade-out looks at the time left instead: 0.15
    // of 0.3 is again 0.5.
    const struct {
        float lifetime, left;
        float hidden, fadeIn, fadeOut;
        float alpha;
    } cases[] = {
        {5.0f, 5.0f, 0.2f, 0.15f, 0.3f, 0.0f},    // hidden at first
        {5.0f, 4.75f, 0.2f, 0.1f, 0.3f, 0.5f},    // half way in
        {5.0f, 4.5f, 0.2f, 0.15f, 0.3f, 1.0f},    // fully shown
        {5.0f, 0.15f, 0.2f, 0.15f, 0.3f, 0.5f},   // half way out
        {5.0f, 4.85f, 0.2f, 0.0f, 0.3f, 0.0f},    // no fade-in: hidden for the hidden time...
        {5.0f, 4.75f, 0.2f, 0.0f, 0.3f, 1.0f},    // ...then on at once
        {5.0f, 0.1f, 0.0f, 0.0f, 0.0f, 1.0f},     // no fades at all
        {5.0f, 0.0f, 0.2f, 0.15f, 0.3f, 0.0f},
    };
    for (const auto& c : cases) {
        CCaptionItem item(u"x", c.lifetime, 0.0f, 0.0f, true, false);
        item.m_flTimeToLive = c.left;
        // Differences such as 5 - 4.85 are not exact in floats, hence the small tolerance.
        EXPECT_NEAR(item.GetAlpha(c.hidden, c.fadeIn, c.fadeOut), c.alpha, 1e-5f) << c.left;
    }
}

TEST_F(CloseCaptionTest, NothingIsDrawnWithoutItemsAndTheBoxGrowsOverItsGrowTime) {
    Tick(0.1f);
    Paint();  // the box settles at one line, invisible
    EXPECT_EQ(m_caption->CurrentHeight(), m_tall);
    EXPECT_FLOAT_EQ(m_caption->CurrentAlpha(), 0.0f);
    Tick(0.1f);
    EXPECT_TRUE(PaintedTexts().empty());
    EXPECT_TRUE(m_engine.surface.Log().empty()) << "no box while it is closed";

    // A whole second of growth makes the halfway point easy to check. The box goes from one line
    // to three, so after 0.5 seconds it has gained one of the two lines.
    SetAnimationVar("GrowTime", 1.0f);
    Add(u"one<cr>two<cr>three");
    Tick(0.3f);
    Paint();
    EXPECT_EQ(m_caption->GoalHeight(), 3 * m_tall);
    EXPECT_EQ(m_caption->CurrentHeight(), m_tall) << "the growth starts now";
    Tick(0.5f);
    Paint();
    EXPECT_EQ(m_caption->CurrentHeight(), 2 * m_tall) << "half way through the grow time";
    // This brings the growth to 1.1 seconds, past its end, and the height must stop at the goal.
    Tick(0.6f);
    const auto drawn = Paint();
    EXPECT_EQ(m_caption->CurrentHeight(), 3 * m_tall);
    ASSERT_EQ(drawn.size(), 3u);
    // Text sits 12 pixels in from the left (3 more for the run) and the
    // stack ends 12 above the bottom.
    EXPECT_EQ(drawn[0].x, 12 + 3);
    // With 16-pixel lines the first text is at 300 - 48 - 12 = 240. The box looked for below
    // starts 12 higher, at 228, as it has 12 pixels of border above the text and 12 beneath it.
    EXPECT_EQ(drawn[0].y, 300 - 3 * m_tall - 12);
    EXPECT_EQ(drawn[2].y, 300 - m_tall - 12);
    bool box = false;
    for (const host::SurfaceOp& op : m_engine.surface.Log())
        box = box || (op.kind == host::SurfaceOp::Kind::Fill && op.y0 == 300 - 3 * m_tall - 24);
    EXPECT_TRUE(box);
}

TEST_F(CloseCaptionTest, OlderItemsLeaveWhenTheBoxIsFull) {
    // 236 pixels of room: twelve lines of 16 fit, the rest push the oldest out.
    std::u16string tall;
    for (int32_t i = 0; i < 6; ++i) tall += u"line<cr>";
    Add(tall.c_str(), 20.0f);
    Add(tall.c_str(), 20.0f);
    Add(tall.c_str(), 20.0f);
    Tick(0.3f);
    // The paint pushes items out by setting their time to live to 0. They remain in the list until
    // a later tick removes them, which is why all three can still be looked at by index.
    Paint();
    const int32_t room = 300 - 40 - 24;
    const int32_t perItem = 6 * m_tall;
    // With 16-pixel lines an item is 6 * 16 = 96 high and 236 / 96 gives 2. So 3 - 2 = 1 item, the
    // oldest, must have ended, and the two newer ones must still live.
    const int32_t fit = room / perItem;
    for (int32_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        if (i < 3 - fit)
            EXPECT_FLOAT_EQ(m_caption->ItemAt(i)->m_flTimeToLive, 0.0f);
        else
            EXPECT_GT(m_caption->ItemAt(i)->m_flTimeToLive, 0.0f);
    }
}

TEST_F(CloseCaptionTest, AnOverTallItemScrollsUnitByUnitAndIsNeverPushedOut) {
    // Twenty lines of 16 pixels in 236 of room: 84 over, six lines' worth.
    std::u16string text;
    // Each line ends in its own letter, so the first text drawn tells how far the window has
    // scrolled.
    for (int32_t i = 0; i < 20; ++i) text += u"line" + std::u16string(1, static_cast<char16_t>('A' + i)) + u"<cr>";
    Add(text.c_str(), 6.0f);  // lives 7 s
    Tick(0.3f);
    auto drawn = Paint();
    ASSERT_FALSE(drawn.empty());
    EXPECT_EQ(drawn[0].text, u"lineA");
    EXPECT_EQ(drawn[0].y, 2) << "the first step shows the top";
    const int32_t room = 300 - 40 - 24;
    const int32_t overflow = 20 * m_tall - room;
    // Rounds up, so that a partly hidden line gets a step too: (84 + 15) / 16 = 6 steps with
    // 16-pixel lines, each lasting 7 / 6, about 1.17 seconds.
    const int32_t steps = (overflow + m_tall - 1) / m_tall;
    const float perStep = 7.0f / static_cast<float>(steps);

    // Late in the lifetime the window has moved down by whole lines.
    for (int32_t i = 0; i < 100; ++i) Tick(0.05f);
    drawn = Paint();
    // Taken from the item's own clock and not from the sum of the ticks, so the rounding of a
    // hundred small steps affects the display and the expectation alike.
    const float elapsed = 7.0f - m_caption->ItemAt(0)->m_flTimeToLive;
    const int32_t k = static_cast<int32_t>(elapsed / perStep);
    // Makes sure the window has really scrolled before its position is checked. Here about 5
    // seconds have passed, so k is 4, t is about 0.33 and the line fading out is 'A' + 3, "lineD".
    ASSERT_GT(k, 1);
    ASSERT_FALSE(drawn.empty());
    const float t = elapsed - static_cast<float>(k) * perStep;
    const int32_t expectedTop = t >= 1.0f ? k : k - 1;  // the line now at the top of the window
    if (t < 0.5f) {
        // The line leaving the top fades out while the rest hold still.
        EXPECT_EQ(drawn[0].text, u"line" + std::u16string(1, static_cast<char16_t>('A' + k - 1)));
    } else {
        EXPECT_EQ(drawn[0].text, u"line" + std::u16string(1, static_cast<char16_t>('A' + expectedTop)));
    }
    EXPECT_GT(m_caption->ItemAt(0)->m_flTimeToLive, 0.0f) << "an item alone is never pushed out";
    // A line leaving the top may rise by one line height at the most; anything higher should no
    // longer be drawn.
    for (const DrawnText& d : drawn) EXPECT_GE(d.y, 2 - m_tall);
}

TEST_F(CloseCaptionTest, ShowBlocksToggles) {
    for (ConCommandBase* b = ConCommandBase::ListHead(); b; b = b->GetNext())
        if (std::strcmp(b->NameText(), "cc_showblocks") == 0) m_engine.console.RegisterConCommandBase(b);
    EXPECT_FALSE(m_caption->IsBlockDisplayOn());
    // Execute must report success, otherwise an unregistered command would look like a toggle that
    // does nothing.
    ASSERT_TRUE(m_engine.console.Execute("cc_showblocks"));
    EXPECT_TRUE(m_caption->IsBlockDisplayOn());
    ASSERT_TRUE(m_engine.console.Execute("cc_showblocks"));
    EXPECT_FALSE(m_caption->IsBlockDisplayOn());
    // What the squares show is tested with caption files in
    // closecaptionrequests_test.cpp.
}

}  // namespace
