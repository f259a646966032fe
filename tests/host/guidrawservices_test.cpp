// The host's scheme, localisation and system services, and its TGA reader.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "host/guilocalize.h"
#include "host/guischeme.h"
#include "host/guisurface.h"
#include "host/guisystem.h"
#include "host/tgareader.h"
#include "lattice/keyvalues.h"

namespace {

using host::GuiLocalize;

// ---- Schemes ----------------------------------------------------------------

constexpr const char* kScheme = R"("Scheme"
{
    "Colors"       { "Gold" "250 200 20 255" }
    "BaseSettings" { "Label.FgColor" "Gold"  "Label.BgColor" "1 2 3 4"  "Bad" "Nope" }
    "Fonts"        { "Title" { "1" { "name" "DefaultSmall" "tall" "20" } } }
    "Borders"
    {
        "Frame"
        {
            "inset" "2 1 3 4"
            "backgroundtype" "9"
            "Left" { "1" { "color" "Label.FgColor" "offset" "1 2" } "2" { "color" "0 255 0 255" } }
            "Top"  { "1" { "color" "Gold" } }
        }
    }
}
)";

// Gives the surface a panel tree of one panel: handle 5 at (100, 100), 20 wide and 10 tall, with a
// clip rectangle that covers it exactly. Other handles report no placement, so a test that paints
// must make panel 5 current.
class PlacedPanel final : public host::SurfacePanels {
public:
    bool Placement(tessel::PanelHandle panel, host::PanelPlacement& out) override {
        if (panel != 5) return false;
        out.x = 100;
        out.y = 100;
        out.wide = 20;
        out.tall = 10;
        out.clip = {100, 100, 120, 110};
        return true;
    }
    // Nothing is painted or laid out from here, so the operations the tests count come from their
    // own border and image calls.
    void PaintTree(tessel::PanelHandle) override {}
    void SolveTree(tessel::PanelHandle, bool) override {}
};

class SchemeTest : public ::testing::Test {
protected:
    SchemeTest() {
        // The surface is handed a pointer to the panel, so the panel has to be there as long as
        // the surface may use it.
        surface.AttachPanels(&panel);
        // 768 is the height behind the scaled sizes below: a design height of 480 gives a factor
        // of 1.6.
        surface.SetScreenSize(1024, 768);
        surface.BeginFrame();
    }
    // The order of these members matters: schemes is built from surface, and members are destroyed
    // in reverse, so the panel outlives the surface that points to it.
    PlacedPanel panel;
    host::GuiSurface surface;
    host::GuiSchemeService schemes{surface};
};

TEST_F(SchemeTest, ProportionalValuesScaleByScreenTallAndBack) {
    // The identity scheme gets a real scheme text too, yet its values must come back unscaled at
    // every size in the table.
    const tessel::SchemeHandle identity = schemes.AddIdentityScheme("Flat", kScheme);
    const tessel::SchemeHandle def = schemes.GetDefaultScheme();
    // Scaling is value * tall / 480 and normalising is value * 480 / tall, both cut toward zero:
    // at 600, 10 gives 12.5, so 12, and 8; at 768, -5 gives -8 and -3.125, so -3. The product of
    // the last row passes 32 bits before the division, and its scaled result of 3200000000 is held
    // at the largest int32_t.
    const struct {
        int32_t wide, tall;
        int32_t value, scaled, normalised;
    } cases[] = {
        {640, 480, 10, 10, 10},
        {800, 600, 10, 12, 8},
        {1024, 768, 10, 16, 6},
        {1024, 768, -5, -8, -3},
        {1024, 768, 2000000000, 2147483647, 1250000000},  // held inside 32 bits
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tall);
        // The schemes exist before the size changes, so the factor must follow the surface's
        // present height and not the one at loading.
        surface.SetScreenSize(c.wide, c.tall);
        EXPECT_EQ(schemes.GetProportionalScaledValueEx(def, c.value), c.scaled);
        EXPECT_EQ(schemes.GetProportionalNormalizedValueEx(def, c.value), c.normalised);
        EXPECT_EQ(schemes.GetProportionalScaledValueEx(identity, c.value), c.value);
        EXPECT_EQ(schemes.GetProportionalNormalizedValueEx(identity, c.value), c.value);
    }
}

TEST_F(SchemeTest, ColoursFontsAndHandles) {
    const tessel::SchemeHandle handle = schemes.LoadSchemeFromText("Game", kScheme);
    // Handle 0 means no scheme, which is also what looking up an unknown tag returns below.
    ASSERT_NE(handle, 0u);
    // Tags are matched without regard to case: "game" finds "Game".
    EXPECT_EQ(schemes.GetScheme("game"), handle);
    EXPECT_EQ(schemes.GetScheme("Other"), 0u);
    EXPECT_EQ(schemes.GetIScheme(999), nullptr);
    tessel::IScheme* scheme = schemes.GetIScheme(handle);
    ASSERT_NE(scheme, nullptr);

    const Color fallback(9, 9, 9, 9);
    // This takes two look-ups: the setting "Label.FgColor" holds the word "Gold", which is then
    // found under "Colors" as 250 200 20 255.
    EXPECT_EQ(scheme->GetColor("Label.FgColor", fallback), Color(250, 200, 20, 255))
        << "a setting naming a colour";
    EXPECT_EQ(scheme->GetColor("Label.BgColor", fallback), Color(1, 2, 3, 4));
    // A name from "Colors" can also be asked for directly, here in another case than the text has.
    EXPECT_EQ(scheme->GetColor("gold", fallback), Color(250, 200, 20, 255));
    // "Nope" is neither four numbers nor an entry of "Colors", so the caller's fallback comes
    // back.
    EXPECT_EQ(scheme->GetColor("Bad", fallback), fallback) << "an unreadable setting is absent";
    EXPECT_EQ(scheme->GetColor("Missing", fallback), fallback);

    // The same entry yields two fonts, one per value of the proportional flag, so both have to be
    // kept apart under the name "Title".
    const HFont fixed = scheme->GetFont("Title", false);
    const HFont scaled = scheme->GetFont("Title", true);
    EXPECT_EQ(surface.GetFontTall(fixed), 20);
    EXPECT_EQ(surface.GetFontTall(scaled), 32) << "20 design pixels at 768 of 480";
    EXPECT_EQ(scheme->GetFont("Title", true), scaled) << "asked again, the same font";
    EXPECT_EQ(scheme->GetFont("Marlett", false), surface.Fonts().Find("Marlett")) << "ready fonts by name";
    // A name found neither in the scheme nor among the surface's ready fonts gives handle 0.
    EXPECT_EQ(scheme->GetFont("Nothing", false), 0u);
    EXPECT_STREQ(scheme->GetFontName(surface.Fonts().Find("Default")), "Default");

    // Loading the tag again replaces the contents under the same handle.
    EXPECT_EQ(schemes.LoadSchemeFromText("Game", "\"Scheme\" { }"), handle);
    // The pointer was fetched before the second load. It must stay valid and show the new, empty
    // contents, since callers may hold on to it.
    EXPECT_EQ(scheme->GetColor("gold", fallback), fallback);
}

TEST_F(SchemeTest, BordersPaintTheirLinesAndGiveTheirInsets) {
    tessel::IScheme* scheme = schemes.GetIScheme(schemes.LoadSchemeFromText("Game", kScheme));
    tessel::IBorder* border = scheme->GetBorder("frame");
    ASSERT_NE(border, nullptr);
    EXPECT_EQ(scheme->GetBorder("Other"), nullptr);
    int32_t l = 0, t = 0, r = 0, b = 0;
    border->GetInset(l, t, r, b);
    // The four numbers of "inset" are read in the order left, top, right, bottom.
    EXPECT_EQ((std::vector<int32_t>{l, t, r, b}), (std::vector<int32_t>{2, 1, 3, 4}));
    EXPECT_EQ(border->GetBackgroundType(), 2) << "held to 0..2";

    // Making panel 5 current moves the drawing origin to (100, 100), so the border's local
    // coordinates land there in the log. The pop must name the same panel.
    surface.PushMakeCurrent(5, false);
    border->Paint(5);
    surface.PopMakeCurrent(5);
    // Three operations: the two lines under "Left", then the one under "Top".
    ASSERT_EQ(surface.Log().size(), 3u);
    // The line is one pixel wide, so x runs from 100 to 101. Offset 1 moves its start from 100 to
    // 101, and offset 2 pulls its end from 110 to 108. The right and bottom values lie just past
    // the last pixel.
    const host::SurfaceOp& outer = surface.Log()[0];
    EXPECT_EQ((std::vector<int32_t>{outer.x0, outer.y0, outer.x1, outer.y1}),
              (std::vector<int32_t>{100, 101, 101, 108}))
        << "left line, offsets 1 and 2 from its ends";
    EXPECT_EQ(surface.Log()[1].x0, 101) << "the second line lies inside the first";
    // Row 104 lies well inside the shortened left line, away from its open ends and from the top
    // line.
    EXPECT_EQ(surface.Image().PixelAt(100, 104).r, 250);
    EXPECT_EQ(surface.Image().PixelAt(101, 104).g, 255);
    EXPECT_EQ(surface.Image().PixelAt(110, 100).r, 250) << "top line";
}

// A scheme over the stock one (as a scene's file lies over the game's
// scheme): its entries replace the stock's, a colour it changes recolours
// the stock's borders, and what it does not name comes from the stock.
// Each look-up that hands back the caller's fallback is recorded once.
TEST_F(SchemeTest, ASchemeOverTheStockChangesOnlyWhatItNamesAndMissesAreRecorded) {
    tessel::IScheme* stock = schemes.GetIScheme(schemes.GetDefaultScheme());
    ASSERT_NE(stock, nullptr);
    const Color fallback(9, 9, 9, 9);
    // The stock colour is read first, as the reference for what the scene scheme must inherit.
    const Color stockMenu = stock->GetColor("Menu.BgColor", fallback);
    ASSERT_NE(stockMenu, fallback) << "the stock scheme holds the toolkit's colours";
    // The look-up above succeeded, so it must leave no record. The later checks depend on this
    // empty start.
    EXPECT_TRUE(schemes.Misses().Lines().empty());

    const tessel::SchemeHandle handle = schemes.LoadSchemeOverStock("Scene", R"("Scheme"
    {
        "BaseSettings" { "Border.Dark" "1 2 3 255"  "Menu.TextColor" "7 7 7 255"  "Menu.TextInset" "12" }
        "Fonts" { "Default" { "1" { "name" "Default" "tall" "30" } } }
    })");
    tessel::IScheme* scene = schemes.GetIScheme(handle);
    ASSERT_NE(scene, nullptr);
    EXPECT_EQ(scene->GetColor("Menu.TextColor", fallback), Color(7, 7, 7, 255)) << "the scene's own";
    EXPECT_EQ(scene->GetColor("Menu.BgColor", fallback), stockMenu) << "from the stock";
    // Resource strings come back as the text that was written, so "12" is compared as a string.
    EXPECT_STREQ(scene->GetResourceString("Menu.TextInset"), "12");
    EXPECT_STREQ(scene->GetResourceString("ScrollBar.Wide"), stock->GetResourceString("ScrollBar.Wide"));
    // The flag is false, so the 30 from the scene's text is not scaled by the screen height.
    EXPECT_EQ(surface.GetFontTall(scene->GetFont("Default", false)), 30);
    EXPECT_NE(surface.GetFontTall(stock->GetFont("Default", false)), 30) << "the stock keeps its own";

    // The stock's frame border, its right edge in the scene's dark colour.
    tessel::IBorder* border = scene->GetBorder("FrameBorder");
    // The scene's text has no "Borders" block: the shape comes from the stock, while the colour
    // names are resolved through the scene.
    ASSERT_NE(border, nullptr);
    surface.BeginFrame();
    border->PaintRect(0, 0, 10, 10);
    // The box is 10 wide, so its last column is x = 9; row 5 keeps clear of the corners. Red 1 and
    // blue 3 are from "Border.Dark", set to 1 2 3 255 by the scene.
    EXPECT_EQ(surface.Image().PixelAt(9, 5).r, 1);
    EXPECT_EQ(surface.Image().PixelAt(9, 5).b, 3);
    // Finding an entry in the stock after the scene lacks it is not a miss.
    EXPECT_TRUE(schemes.Misses().Lines().empty());

    // Misses, each kind once however often asked.
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(scene->GetColor("No.Colour", fallback), fallback);
        EXPECT_EQ(scene->GetBorder("NoBorder"), nullptr);
        EXPECT_STREQ(scene->GetResourceString("No.String"), "");
        // The returned font is not checked, as this call is here for the record it leaves.
        scene->GetFont("NoFont", false);
    }
    // The lines stand in the order in which the names were first asked for, with the name and the
    // scheme's tag spelled as given. The second pass of the loop adds nothing.
    EXPECT_EQ(schemes.Misses().Lines(), (std::vector<std::string>{
                                            "colour \"No.Colour\" in scheme \"Scene\"",
                                            "border \"NoBorder\" in scheme \"Scene\"",
                                            "resource string \"No.String\" in scheme \"Scene\"",
                                            "font \"NoFont\" in scheme \"Scene\"",
                                        }));
    EXPECT_FALSE(schemes.HoldsNothing());
    // The earlier scheme and border pointers are not used after this call; the next check loads a
    // new scheme and fetches its pointer afresh.
    schemes.Forget();
    EXPECT_TRUE(schemes.HoldsNothing());

    // A text loaded on its own stands alone.
    tessel::IScheme* alone = schemes.GetIScheme(schemes.LoadSchemeFromText("Alone", "\"Scheme\" { }"));
    // The stock has this colour, as shown above, so getting the fallback proves that
    // LoadSchemeFromText does not reach through to it.
    EXPECT_EQ(alone->GetColor("Menu.BgColor", fallback), fallback);
}

// Generated textures answer their name without regard to case, as the
// engine's file system does: the file tree asks for "Resource/...".
TEST_F(SchemeTest, GeneratedTexturesAnswerTheirNameInAnyCase) {
    // Four bytes per pixel: 2 * 2 * 4 = 16 bytes of 255 make an opaque white square.
    ASSERT_TRUE(surface.AddGeneratedTexture("resource/icon_folder", 2, 2, std::vector<uint8_t>(2 * 2 * 4, 255)));
    tessel::IImage* folder = schemes.GetImage("Resource/icon_folder", false);
    ASSERT_NE(folder, nullptr);
    int32_t wide = 0, tall = 0;
    folder->GetContentSize(wide, tall);
    EXPECT_EQ(wide, 2);
    // Finding the generated texture must not count as a failed file look-up, even though the case
    // differs.
    EXPECT_TRUE(surface.MissingTextureFiles().empty());
    schemes.GetImage("resource/icon_none", false);
    // The missing file is recorded with ".tga" added to the name. Being the sole entry, it also
    // shows that the folder image left none.
    EXPECT_EQ(surface.MissingTextureFiles(), (std::set<std::string>{"resource/icon_none.tga"}));
}

// A scheme image is its texture file, placed, sized and tinted; the same
// name answers the same image, and a file that does not load draws nothing
// of a size.
TEST_F(SchemeTest, ImagesDrawTheirTextureWhereTheyArePlaced) {
    ASSERT_TRUE(surface.AddGeneratedTexture("gui/badge", 6, 4, std::vector<uint8_t>(6 * 4 * 4, 255)));
    tessel::IImage* badge = schemes.GetImage("gui/badge", false);
    ASSERT_NE(badge, nullptr);
    // The second argument differs from the first call and the image is still the same, so it is
    // not part of the key.
    EXPECT_EQ(schemes.GetImage("gui/badge", true), badge);
    // An empty name gives no image at all, unlike a name whose file is missing, which gives an
    // image of size 0 further down.
    EXPECT_EQ(schemes.GetImage("", false), nullptr);

    int32_t wide = 0, tall = 0;
    badge->GetContentSize(wide, tall);
    EXPECT_EQ(wide, 6);
    EXPECT_EQ(tall, 4);
    // Before SetSize is called, the drawn size is the texture's own.
    badge->GetSize(wide, tall);
    EXPECT_EQ(wide, 6);

    badge->SetPosition(3, 7);
    badge->SetSize(12, 8);
    badge->SetColor(Color(10, 20, 30, 255));
    // A new frame is begun so that the badge's quad is the only entry in the log.
    surface.BeginFrame();
    badge->Draw();
    ASSERT_EQ(surface.Log().size(), 1u);
    const host::SurfaceOp& op = surface.Log()[0];
    EXPECT_EQ(op.kind, host::SurfaceOp::Kind::Textured);
    // The far corner is position plus size: 3 + 12 = 15 and 7 + 8 = 15. The texture is stretched
    // from 6 x 4 to the size set. No panel is current, so no origin is added.
    EXPECT_EQ((std::vector<int32_t>{op.x0, op.y0, op.x1, op.y1}), (std::vector<int32_t>{3, 7, 15, 15}));
    // The tint travels with the operation as its colour.
    EXPECT_EQ(op.colour.r, 10);
    EXPECT_EQ(op.colour.b, 30);

    tessel::IImage* missing = schemes.GetImage("gui/none", false);
    // Callers get an object they can call even when the file is missing; its size of 0 by 0 is
    // what shows the failure.
    ASSERT_NE(missing, nullptr);
    missing->GetSize(wide, tall);
    EXPECT_EQ(wide, 0);
    EXPECT_EQ(tall, 0);
}

// ---- Localisation -------------------------------------------------------------

TEST(GuiLocalize, WideToNarrowCutsOnACharacterBoundary) {
    // 'a' (1 byte), e-acute (2), euro (3), a face outside the basic plane (4).
    const char16_t text[] = u"a\u00e9\u20ac\U0001F600";
    // The size includes the terminator, the result does not. 'a' and e-acute take 3 bytes, so a
    // buffer of 3 holds only 'a' and one of 4 holds both. The full text is 1 + 2 + 3 + 4 = 10
    // bytes and needs 11; with 10, the last character is dropped whole.
    const struct {
        int32_t bytes;
        int32_t written;
    } cases[] = {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 3}, {6, 3}, {7, 6}, {10, 6}, {11, 10}, {64, 10}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        // The four extra bytes are a guard: the first of them must still be 'Z' after the call.
        std::vector<char> out(static_cast<size_t>(c.bytes) + 4, 'Z');
        EXPECT_EQ(GuiLocalize::WideToUtf8(text, out.data(), c.bytes), c.written);
        // A buffer of 0 bytes has no room even for the terminator, so there is none to look for.
        if (c.bytes > 0) {
            EXPECT_EQ(out[static_cast<size_t>(c.written)], '\0');
        }
        EXPECT_EQ(out[static_cast<size_t>(c.bytes)], 'Z') << "nothing past the buffer";
    }
    char full[16];
    GuiLocalize::WideToUtf8(text, full, sizeof(full));
    EXPECT_STREQ(full, "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
}

TEST(GuiLocalize, NarrowToWideKeepsPairsWholeAndReplacesBadBytes) {
    const char* text = "a\xF0\x9F\x98\x80z";
    // Sizes are in bytes, two to a code unit, with one unit kept for the terminator. Six bytes
    // hold three units: 'a', the terminator and one spare, too little for the pair, so it is left
    // out. Eight bytes hold 'a' and the whole pair.
    const struct {
        int32_t wideBytes;
        std::u16string out;
    } cases[] = {
        {0, u""}, {1, u""}, {2, u""}, {4, u"a"}, {6, u"a"}, {8, u"a\U0001F600"}, {64, u"a\U0001F600z"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.wideBytes);
        std::vector<char16_t> out(static_cast<size_t>(c.wideBytes) / 2 + 2, u'Z');
        const int32_t n = GuiLocalize::Utf8ToWide(text, out.data(), c.wideBytes);
        // The result counts code units without the terminator, so a pair counts as two.
        EXPECT_EQ(n, static_cast<int32_t>(c.out.size()));
        // With 0 or 1 bytes not one unit fits and nothing is terminated; building a string from
        // the buffer would then read past it.
        if (c.wideBytes >= 2) {
            EXPECT_EQ(std::u16string(out.data()), c.out);
        }
        EXPECT_EQ(out[static_cast<size_t>(c.wideBytes) / 2], u'Z') << "nothing past the buffer";
    }
    char16_t wide[16];
    // A lone continuation byte, a truncated sequence, an overlong slash and
    // an encoded surrogate each read as the replacement character.
    GuiLocalize::Utf8ToWide("\x80x\xE2\x82y\xC0\xAF\xED\xA0\x80", wide, sizeof(wide));
    // Each bad byte gives its own replacement character: one for the lone byte, two for the cut
    // sequence, then 2 + 3 = 5 for the overlong slash and the surrogate. The letters x and y are
    // no hex digits, so they end the escapes before them.
    EXPECT_EQ(std::u16string(wide), u"\uFFFDx\uFFFD\uFFFDy\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD");
}

TEST(GuiLocalize, TokensIndexesFilesAndConstruction) {
    GuiLocalize localize;
    // The euro sign stands in an ordinary literal between two raw ones, because a raw literal
    // would keep the backslashes as text. The result counts the entries under "Tokens", so
    // "Language" is not among the 3.
    EXPECT_EQ(localize.AddText("resource/game_english.txt", R"("lang"
{
    "Language" "English"
    "Tokens"
    {
        "Game_Score"  "%player% has %count% points"
        "Game_Euro"   "5 )"
                                                            "\xE2\x82\xAC"
                                                            R"("
        "Game_Plain"  "100% sure, 50%% off"
    }
})"),
              3);
    const int32_t score = localize.FindIndex("game_score");
    ASSERT_GE(score, 0);
    EXPECT_EQ(localize.FindIndex("#Game_Score"), -1) << "indexes are asked without '#'";
    // Find accepts the leading '#', where FindIndex does not.
    EXPECT_EQ(std::u16string(localize.Find("#Game_Euro")), u"5 \u20ac");
    EXPECT_EQ(localize.Find("Nothing"), nullptr);
    EXPECT_EQ(localize.GetValueByIndex(12345), nullptr);

    // The keys are the names between the percent signs in the token. One value is narrow and one
    // wide, and both must be put in. The object is made with new and given back through Destroy
    // below.
    KeyValues* vars = new KeyValues("vars");
    vars->SetString("player", "Ant");
    vars->SetWString("count", u"12");
    char16_t out[64];
    localize.ConstructString(out, sizeof(out), score, vars);
    EXPECT_EQ(std::u16string(out), u"Ant has 12 points");
    // The size is in bytes: ten units leave nine for text, and "Ant has 1" is exactly nine.
    localize.ConstructString(out, 10 * sizeof(char16_t), score, vars);
    EXPECT_EQ(std::u16string(out), u"Ant has 1") << "cut to the buffer, terminated";
    localize.ConstructString(out, sizeof(out), localize.FindIndex("Game_Plain"), vars);
    // The stretch between the first two percent signs, " sure, 50", must not be taken for a
    // variable name.
    EXPECT_EQ(std::u16string(out), u"100% sure, 50%% off") << "'%' without a name is text";
    localize.ConstructString(out, sizeof(out), -1, vars);
    // An unknown index must empty the buffer, which still holds the text of the call before.
    EXPECT_EQ(out[0], 0);
    vars->Destroy();

    localize.AddString("Game_Score", u"changed", "");
    EXPECT_EQ(localize.FindIndex("Game_Score"), score) << "a replaced string keeps its index";
    EXPECT_EQ(std::u16string(localize.GetValueByIndex(score)), u"changed");
    const int32_t tokens = localize.TokenCount();
    // A text without a "Tokens" block adds nothing and leaves the table as it was.
    EXPECT_EQ(localize.AddText("empty.txt", "\"lang\" { \"Language\" \"English\" }"), 0);
    EXPECT_EQ(localize.TokenCount(), tokens);
}

// Names answer by index; a full table drops a new string instead of writing
// its file name into an entry that does not exist.
TEST(GuiLocalize, NamesByIndexAndAFullTableDropsNewStrings) {
    GuiLocalize localize;
    localize.AddString("#Menu_Open", u"Open", "menus.txt");
    const int32_t open = localize.FindIndex("Menu_Open");
    ASSERT_GE(open, 0);
    // The name is stored without the '#' it was added with.
    EXPECT_STREQ(localize.GetNameByIndex(open), "Menu_Open");
    EXPECT_EQ(localize.GetNameByIndex(-1), nullptr);
    // Indexes run from 0, so the count itself is the first one past the end.
    EXPECT_EQ(localize.GetNameByIndex(localize.TokenCount()), nullptr);

    // The loop starts at the present count, so it adds as many names as there are free places. The
    // number in each name keeps it distinct; a repeated name would replace an entry and leave the
    // table short of full.
    for (int32_t i = localize.TokenCount(); i < GuiLocalize::kMaxTokens; ++i)
        localize.AddToken("filler" + std::to_string(i), u"x");
    ASSERT_EQ(localize.TokenCount(), GuiLocalize::kMaxTokens);
    localize.AddString("One_Too_Many", u"lost", "late.txt");
    EXPECT_EQ(localize.FindIndex("One_Too_Many"), -1);
    EXPECT_EQ(localize.TokenCount(), GuiLocalize::kMaxTokens);
    // A known token is still replaced in a full table.
    localize.AddString("Menu_Open", u"Open...", "menus.txt");
    EXPECT_EQ(std::u16string(localize.GetValueByIndex(open)), u"Open...");
}

// ---- System -------------------------------------------------------------------

TEST(GuiSystem, ClipboardRegistryDrivesAndRecords) {
    host::GuiSystem system;
    system.SetTime(1000);
    system.Advance(250);
    // The clock is driven by hand: 1000 set plus 250 advanced.
    EXPECT_EQ(system.GetTimeMillis(), 1250);

    system.SetClipboardText(u"ab\U0001F600", 10);  // the text ends before the length
    // The count is in code units without the terminator: 'a', 'b' and two for the pair.
    EXPECT_EQ(system.GetClipboardTextCount(), 4);
    char16_t out[8];
    // Four units hold three of text and the terminator. After "ab" one unit is left, which cannot
    // take the pair.
    EXPECT_EQ(system.GetClipboardText(out, 4 * sizeof(char16_t)), 2) << "half a pair is left out";
    EXPECT_EQ(std::u16string(out), u"ab");

    int32_t value = -1;
    system.SetRegistryInteger("HKEY_CURRENT_USER\\Software\\Game\\Volume", 7);
    // The key is found with slashes for backslashes and in another case, so both are evened out
    // before comparing.
    EXPECT_TRUE(system.GetRegistryInteger("hkey_current_user/software/game/volume", value));
    EXPECT_EQ(value, 7);
    EXPECT_FALSE(system.GetRegistryInteger("HKEY_CURRENT_USER\\Other", value));

    char drives[8];
    // The list needs 4 bytes, "C:\" and its terminator; with 3 nothing is reported, not a cut
    // list.
    EXPECT_EQ(system.GetAvailableDrives(drives, 3), 0);
    ASSERT_EQ(system.GetAvailableDrives(drives, sizeof(drives)), 4);
    EXPECT_STREQ(drives, "C:\\");

    system.ShellOpen("open", "http://example.invalid/");
    ASSERT_EQ(system.ShellOpens().size(), 1u);
    EXPECT_EQ(system.ShellOpens()[0].second, "http://example.invalid/");

    KeyValues* record = system.GetUserConfigFileData("Frame", 3);
    ASSERT_NE(record, nullptr);
    // A record is known by its name, in any case, together with its number. Asking again returns
    // the same object, and an empty name gets none.
    EXPECT_EQ(system.GetUserConfigFileData("frame", 3), record);
    EXPECT_NE(system.GetUserConfigFileData("Frame", 4), record);
    EXPECT_EQ(system.GetUserConfigFileData("", 3), nullptr);
    // The system owns the records, so the test does not destroy them. The record pointer must not
    // be used after this.
    system.ReleaseConfigRecords();
    EXPECT_EQ(system.ConfigRecords(), 0u);
}

// ---- TGA reader -----------------------------------------------------------------

std::string TgaHeader(uint8_t type, int32_t wide, int32_t tall, uint8_t bits, uint8_t descriptor = 0) {
    // The 18 header bytes start as zero, which means no id field and no colour map, so the pixels
    // follow at once.
    std::string h(18, '\0');
    h[2] = static_cast<char>(type);
    // Width and height are stored low byte first: 5000 becomes 0x88, then 0x13.
    h[12] = static_cast<char>(wide & 0xFF);
    h[13] = static_cast<char>(wide >> 8);
    h[14] = static_cast<char>(tall & 0xFF);
    h[15] = static_cast<char>(tall >> 8);
    h[16] = static_cast<char>(bits);
    h[17] = static_cast<char>(descriptor);
    return h;
}

bool Read(const std::string& file, host::TgaImage& image, std::string& error) {
    return host::ReadTga(reinterpret_cast<const uint8_t*>(file.data()), file.size(), image, error);
}

TEST(TgaReader, ReadsRowOrdersAndRuns) {
    // The same image is used for three reads, so each read must replace the pixels of the one
    // before.
    host::TgaImage image;
    std::string error;
    // 1 x 2, 32 bits, bottom up: the first pixel stored is the bottom one.
    ASSERT_TRUE(
        Read(TgaHeader(2, 1, 2, 32) + std::string("\x01\x02\x03\x04\x05\x06\x07\x08", 8), image, error))
        << error;
    // Pixels are stored blue, green, red, alpha: 1 2 3 4 becomes 3 2 1 4. It was stored first, so
    // it ends up as the lower row.
    EXPECT_EQ(image.rgba, (std::vector<uint8_t>{7, 6, 5, 8, 3, 2, 1, 4}));
    // Top down.
    ASSERT_TRUE(Read(TgaHeader(2, 1, 2, 32, 0x20) + std::string("\x01\x02\x03\x04\x05\x06\x07\x08", 8), image,
                     error));
    // Descriptor bit 0x20 marks the top row as first, so the same bytes come out in stored order.
    EXPECT_EQ(image.rgba, (std::vector<uint8_t>{3, 2, 1, 4, 7, 6, 5, 8}));
    // Run-length grey, 3 x 1: a run of two 9s, then a raw 5.
    ASSERT_TRUE(Read(TgaHeader(11, 3, 1, 8, 0x20) + std::string("\x81\x09\x00\x05", 4), image, error))
        << error;
    // 0x81 has the high bit set, so it repeats the next value 1 + 1 = 2 times; 0x00 announces one
    // raw pixel. Grey is copied to red, green and blue with alpha 255. The explicit length of 4 is
    // needed, as the string would otherwise end at the zero byte.
    EXPECT_EQ(image.rgba, (std::vector<uint8_t>{9, 9, 9, 255, 9, 9, 9, 255, 5, 5, 5, 255}));
}

TEST(TgaReader, RefusesWhatDoesNotFit) {
    // 64 bytes are just enough for 4 x 4 pixels of 32 bits, so the case with 63 is short by a
    // single byte.
    const std::string pixels(64, '\x7f');
    // The last three rows break the run lengths of a picture two pixels wide: 0x82 repeats a pixel
    // three times, 0x01 promises two raw pixels (6 bytes) where 4 follow, and 0x80 gives one pixel
    // and then the data stops.
    const struct {
        const char* what;
        std::string file;
    } cases[] = {
        {"empty", ""},
        {"short header", TgaHeader(2, 1, 1, 24).substr(0, 17)},
        {"colour mapped", TgaHeader(1, 1, 1, 8) + pixels},
        {"bits", TgaHeader(2, 1, 1, 16) + pixels},
        {"zero size", TgaHeader(2, 0, 1, 24) + pixels},
        {"too wide", TgaHeader(2, 5000, 1, 24) + pixels},
        {"pixels short", TgaHeader(2, 4, 4, 32) + pixels.substr(0, 63)},
        {"id past end",
         [] {
             std::string h = TgaHeader(2, 1, 1, 24);
             // The first header byte is the length of the id field: 255 bytes are announced and 3
             // follow.
             h[0] = '\xff';
             return h + "abc";
         }()},
        {"run past picture", TgaHeader(10, 2, 1, 24) + std::string("\x82\x01\x02\x03", 4)},
        {"raw run short", TgaHeader(10, 2, 1, 24) + std::string("\x01\x01\x02\x03\x04", 5)},
        {"runs end early", TgaHeader(10, 2, 1, 24) + std::string("\x80\x01\x02\x03", 4)},
    };
    for (const auto& c : cases) {
        // Both are made anew for every case, so an error text left by an earlier one cannot pass
        // for this one's.
        host::TgaImage image;
        std::string error;
        EXPECT_FALSE(Read(c.file, image, error)) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
        // A refusal must leave no pixels behind, even where some were decoded before the fault was
        // met.
        EXPECT_TRUE(image.rgba.empty()) << c.what;
    }
}

}  // namespace
