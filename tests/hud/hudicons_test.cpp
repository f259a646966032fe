// HUD icons from the two texture tables: which definition stands at
// start-up and after a refresh, the fields a table entry gives, generated
// keys, the file names the surface may see, drawing through the host's
// surface (its log and its pixels) and the icon property converter.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host/fakeengine.h"
#include "host/hudiconfixtures.h"
#include "hud/hudmanager.h"
#include "hud/hudtexture.h"
#include "hud/hudtexturehandleproperty.h"
#include "lattice/keyvalues.h"
#include "support/filesandbox.h"
#include "support/guiruntime.h"
#include "support/testsupport.h"
#include "tessel/panel.h"
#include "tessel/panelanimationvar.h"
#include "tessel/propertyconverter.h"
#include "tessel/toolkit.h"

namespace {

// Pixels outside a drawn icon are compared with this colour, so a stray write shows up as a
// difference.
constexpr host::Rgba kBackground{0, 0, 0, 255};

// Each test gets a new engine and a new sandbox, but the icon list is a global, so it is emptied
// both before and after. SetUp writes the tables without reading them; a test calls LoadIconTables
// when it wants them.
class HudIconTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_engine.MakeCurrent();
        CreateInterfaceFn factories[] = {host::FakeEngine::AppSystemFactory()};
        // Connects the toolkit to the fake engine's interfaces, so that what the icons draw ends
        // up in m_engine.surface, where the tests can inspect it.
        ASSERT_TRUE(tessel::ConnectInterfaces("CLIENT", factories, 1));
        ASSERT_TRUE(m_engine.surface.SetScreenSize(640, 480));
        m_engine.surface.SetBackground(kBackground);
        ASSERT_TRUE(host::AddHudIconSheets(m_engine.surface));
        ASSERT_TRUE(host::LoadHudIconScheme(m_engine.schemes));
        for (const host::HudFixtureFile& table : host::kHudIconTables) m_files.Write(table.path, table.text);
        // Besides dropping icons this clears the loaded state; otherwise LoadIconTables would take
        // the tables as read by an earlier test and do nothing.
        g_HudManager.FreeIcons();
    }
    // Icons are freed while the interfaces are still connected. The toolkit is then connected to a
    // null factory, since the engine behind the old one is about to be destroyed.
    void TearDown() override {
        g_HudManager.FreeIcons();
        CreateInterfaceFn none[] = {nullptr};
        tessel::ConnectInterfaces("CLIENT", none, 1);
    }

    // Records a failure but still returns the null pointer, so a caller has to check the result
    // before it reads through it.
    CHudIconTexture* Icon(const char* name) {
        CHudIconTexture* icon = g_HudManager.GetIcon(name);
        EXPECT_NE(icon, nullptr) << name;
        return icon;
    }

    host::FakeEngine m_engine;
    qmtest::FileSandbox m_files;
};

// Edges in texels of the sheet. Right and bottom lie one past the cut-out: {8, 8, 24, 24} is 16
// wide and covers columns 8 to 23.
struct Rect {
    int32_t left, top, right, bottom;
};

void ExpectRect(const CHudIconTexture& icon, Rect r) {
    EXPECT_EQ(icon.left, r.left) << icon.name;
    EXPECT_EQ(icon.top, r.top) << icon.name;
    EXPECT_EQ(icon.right, r.right) << icon.name;
    EXPECT_EQ(icon.bottom, r.bottom) << icon.name;
}

// The half-texel inset of a cut-out from a sheet of `side` texels.
void ExpectCoordinates(const CHudIconTexture& icon, int32_t side) {
    // One side serves both directions, so the sheets have to be square. For a cut-out from 32 to
    // 64 on a sheet of 64 texels, s0 is 32.5 / 64 and s1 is 63.5 / 64, the centres of the first
    // and last texel.
    const float s = static_cast<float>(side);
    EXPECT_FLOAT_EQ(icon.s0, (static_cast<float>(icon.left) + 0.5f) / s) << icon.name;
    EXPECT_FLOAT_EQ(icon.t0, (static_cast<float>(icon.top) + 0.5f) / s) << icon.name;
    EXPECT_FLOAT_EQ(icon.s1, (static_cast<float>(icon.right) - 0.5f) / s) << icon.name;
    EXPECT_FLOAT_EQ(icon.t1, (static_cast<float>(icon.bottom) - 0.5f) / s) << icon.name;
}

// ---- Which definition stands ------------------------------------------------

TEST_F(HudIconTest, StartUpKeepsTheFirstDefinitionAndARefreshTheLast) {
    g_HudManager.RefreshIconTables();  // before the tables were read: nothing
    EXPECT_EQ(g_HudManager.GetIcon("objective"), nullptr);

    g_HudManager.LoadIconTables();
    ASSERT_TRUE(g_HudManager.IconsLoaded());
    CHudIconTexture* objective = Icon("objective");
    CHudIconTexture* health = Icon("health_cross");
    ASSERT_TRUE(objective && health);
    // "scripts/hud_textures" beats "scripts/mod_textures"; within a file the
    // earlier entry wins.
    EXPECT_STREQ(objective->textureFile, host::kHudIconSheet);
    ExpectRect(*objective, {32, 32, 64, 64});
    ExpectRect(*health, {0, 0, 32, 32});
    EXPECT_NE(g_HudManager.GetIcon("mod_flag"), nullptr);  // only in the mod's table
    // Kept to show later that a refresh loads the new file into the same texture and does not take
    // a new id.
    const int32_t objectiveTexture = objective->textureId;
    ASSERT_NE(objectiveTexture, -1);

    // A second start-up reads nothing again.
    m_files.Write(host::kHudIconTables[1].path,
                  R"("t" { "TextureData" { "late" { "file" "hud/icon_sheet" } } })");
    g_HudManager.LoadIconTables();
    EXPECT_EQ(g_HudManager.GetIcon("late"), nullptr);
    // The refresh below needs the mod's real table again; with the "late" one still on disk it
    // would not find the mod's "objective".
    m_files.Write(host::kHudIconTables[1].path, host::kHudIconTables[1].text);

    g_HudManager.RefreshIconTables();
    // Code that holds an icon pointer has to see the new values through it, so a refresh
    // overwrites the record and does not replace it.
    EXPECT_EQ(g_HudManager.GetIcon("objective"), objective) << "refreshed in place";
    // A refresh reads the tables in the same order as start-up but lets each entry overwrite the
    // one before it, so here the mod's definition, read last, wins.
    EXPECT_STREQ(objective->textureFile, host::kHudIconModSheet);
    ExpectRect(*objective, {0, 0, 32, 32});
    EXPECT_EQ(objective->textureId, objectiveTexture) << "the file is bound to the same texture";
    // The icon now lies on the other sheet, so its coordinates have to be divided by that sheet's
    // side.
    ExpectCoordinates(*objective, host::kHudIconModSheetSide);
    ExpectRect(*health, {32, 32, 64, 64});  // both entries applied: the later stands
    ExpectCoordinates(*health, host::kHudIconSheetSide);

    // Names a refresh no longer finds keep their values; new ones are not
    // added.
    m_files.Write(
        host::kHudIconTables[0].path,
        R"("t" { "TextureData" { "newcomer" { "file" "hud/icon_sheet" "width" "8" "height" "8" } } })");
    // With this table empty and the first holding just "newcomer", neither "objective" nor
    // "health_cross" is defined anywhere.
    m_files.Write(host::kHudIconTables[1].path, "");
    g_HudManager.RefreshIconTables();
    EXPECT_EQ(g_HudManager.GetIcon("newcomer"), nullptr);
    EXPECT_STREQ(objective->textureFile, host::kHudIconModSheet);
    ExpectRect(*health, {32, 32, 64, 64});
}

// Three ways to end up without icons: no file at all, a table lacking the "TextureData" block, and
// text that does not parse.
TEST_F(HudIconTest, MissingTablesOrTablesWithoutTextureDataAddNothing) {
    const char* const tables[] = {nullptr, R"("t" { "Other" { "a" { "file" "hud/icon_sheet" } } })", "{{{"};
    for (const char* text : tables) {
        SCOPED_TRACE(text ? text : "(no files)");
        // Takes the place of the fixture's sandbox for one pass; the full tables written in SetUp
        // would otherwise be found and fill the pool.
        qmtest::FileSandbox files;
        if (text) files.Write(host::kHudIconTables[0].path, text);
        qmtest::SpewCapture spew;
        // Without this the second and third passes would count as already loaded, and their texts
        // would never be read.
        g_HudManager.FreeIcons();
        g_HudManager.LoadIconTables();
        // Loaded means that the attempt was made, not that it found something.
        EXPECT_TRUE(g_HudManager.IconsLoaded());
        EXPECT_EQ(g_HudManager.IconPool().Count(), 0);
        // Only the pass without files has to be silent; the parser may complain about the others.
        if (!text) {
            EXPECT_EQ(spew.Lines().size(), 0u) << spew.AllText();
        }
    }
}

// ---- What an entry gives ------------------------------------------------------

TEST_F(HudIconTest, EntriesBecomeFontOrTextureIcons) {
    g_HudManager.LoadIconTables();
    HFont labelFont = 0;
    {
        tessel::IScheme* scheme = m_engine.schemes.GetIScheme(m_engine.schemes.GetScheme("ClientScheme"));
        ASSERT_NE(scheme, nullptr);
        labelFont = scheme->GetFont("HudIcons", true);
        ASSERT_NE(labelFont, 0u);
    }
    // A font icon takes its width from the glyph and its height from the font. The character may
    // also be zero, as in "glyph_empty", so that width is measured too.
    const int32_t glyphWide = m_engine.surface.GetCharacterWidth(labelFont, u'a');
    const int32_t emptyWide = m_engine.surface.GetCharacterWidth(labelFont, u'\0');
    struct Case {
        const char* name;
        bool font;
        char character;
        // For a font icon the textureFile field holds the font's name in the scheme, here
        // "HudIcons", and not a path.
        const char* file;
        Rect rect;
    } cases[] = {
        {"glyph_a", true, 'a', "HudIcons", {0, 0, glyphWide, host::kHudIconFontTall}},
        {"glyph_empty", true, '\0', "HudIcons", {0, 0, emptyWide, host::kHudIconFontTall}},
        {"ammo_round", false, '\0', host::kHudIconSheet, {32, 0, 64, 32}},
        {"health_small", false, '\0', host::kHudIconSheet, {8, 8, 24, 24}},
        {"mod_flag", false, '\0', host::kHudIconModSheet, {8, 8, 24, 24}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CHudIconTexture* icon = Icon(c.name);
        ASSERT_NE(icon, nullptr);
        EXPECT_EQ(icon->renderWithFont, c.font);
        EXPECT_EQ(icon->character, c.character);
        EXPECT_STREQ(icon->textureFile, c.file);
        ExpectRect(*icon, c.rect);
        if (c.font) {
            EXPECT_EQ(icon->font, labelFont);
            // Font icons must not claim a texture; -1 marks that none is bound.
            EXPECT_EQ(icon->textureId, -1);
        } else {
            EXPECT_NE(icon->textureId, -1);
            // The two sheets have sides of their own, so the divisor follows from the file the
            // icon names.
            ExpectCoordinates(*icon, !std::strcmp(c.file, host::kHudIconSheet) ? host::kHudIconSheetSide
                                                                               : host::kHudIconModSheetSide);
        }
    }
}

TEST_F(HudIconTest, LookupsIgnoreCaseAndKeepSixtyThreeCharacters) {
    g_HudManager.LoadIconTables();
    CHudIconTexture* crosshair = Icon("crosshair_default");
    for (const char* spelling : {"CROSSHAIR_DEFAULT", "Crosshair_Default", "crosshair_default"})
        EXPECT_EQ(g_HudManager.GetIcon(spelling), crosshair) << spelling;

    const std::string full = "an_icon_name_well_past_the_sixty_three_characters_a_table_entry_may_keep";
    ASSERT_GT(full.size(), 63u);
    // A stored name is cut to 63 characters, but the name asked for is not. The cut name therefore
    // finds the icon and the full one does not.
    const std::string kept = full.substr(0, 63);
    CHudIconTexture* longName = g_HudManager.GetIcon(kept.c_str());
    ASSERT_NE(longName, nullptr);
    EXPECT_EQ(std::string(longName->name), kept);
    EXPECT_EQ(g_HudManager.GetIcon(full.c_str()), nullptr);

    // Capturing starts after the tables are loaded, so it holds just what the lookups print.
    // Failed lookups must stay silent, as asking for an icon that may not exist is normal use.
    qmtest::SpewCapture spew;
    EXPECT_EQ(g_HudManager.GetIcon(nullptr), nullptr);
    EXPECT_EQ(g_HudManager.GetIcon("no_such_icon"), nullptr);
    EXPECT_EQ(g_HudManager.GetIcon(""), nullptr);
    EXPECT_TRUE(spew.Lines().empty()) << spew.AllText();
}

// Two different failures: a refused file name leaves the icon without a texture id, while an
// accepted name whose file is missing gets an id but a texture without size.
TEST_F(HudIconTest, UnsafeOrMissingTextureFilesDrawNothing) {
    g_HudManager.LoadIconTables();
    for (const char* name : {"unsafe_absolute", "unsafe_parent", "unsafe_drive"}) {
        SCOPED_TRACE(name);
        CHudIconTexture* icon = Icon(name);
        ASSERT_NE(icon, nullptr);
        EXPECT_EQ(icon->textureId, -1);
        // Asking the surface itself shows that the name was stopped before it got there, which the
        // icon's own -1 would not prove.
        EXPECT_EQ(m_engine.surface.DrawGetTextureId(icon->textureFile), -1) << "never given to the surface";
        // Starts a new log, so that an empty one below speaks for the two draw calls of this icon
        // alone.
        m_engine.surface.BeginFrame();
        icon->DrawAt(10, 10, Color(255, 255, 255, 255));
        icon->Draw(10, 10, 64, 64, Color(255, 255, 255, 255));
        EXPECT_TRUE(m_engine.surface.Log().empty());
    }
    // A texture the surface could not load reads 0 x 0: the coordinates
    // stay 0 instead of dividing by zero.
    CHudIconTexture* missing = Icon("missing_sheet");
    ASSERT_NE(missing, nullptr);
    // The id is valid here, so code that takes an id other than -1 as proof of a loaded texture
    // would be wrong.
    EXPECT_NE(missing->textureId, -1);
    EXPECT_EQ(missing->s0, 0.0f);
    EXPECT_EQ(missing->t0, 0.0f);
    EXPECT_EQ(missing->s1, 0.0f);
    EXPECT_EQ(missing->t1, 0.0f);

    // Both slashes are accepted as separators. An empty name, a leading slash, a colon anywhere
    // and a ".." part are refused; a single leading dot in a file name is fine.
    struct Case {
        const char* file;
        bool relative;
    } cases[] = {
        {"hud/icon_sheet", true}, {"hud\\icon_sheet", true}, {"", false},         {"/hud/a", false},
        {"\\hud\\a", false},      {"c:/hud/a", false},       {"hud/../a", false}, {"..", false},
        {"hud/a:b", false},       {"hud/.hidden", true},
    };
    for (const Case& c : cases) EXPECT_EQ(HudIcon_IsRelativeFile(c.file), c.relative) << c.file;
    EXPECT_FALSE(HudIcon_IsRelativeFile(nullptr));
}

TEST_F(HudIconTest, AZeroWidthCutOutStillGetsTheHalfTexelInset) {
    CHudIconTexture flat;
    flat.SetName("flat");
    flat.SetTextureFile(host::kHudIconSheet);
    flat.renderWithFont = false;
    // With both edges at 16 the inset gives s0 = 16.5 / side and s1 = 15.5 / side, so the
    // coordinates cross over. The formula is applied as it stands, with no special case for an
    // empty width.
    flat.left = flat.right = 16;
    flat.top = 0;
    flat.bottom = 8;
    CHudIconTexture* stored = g_HudManager.AddSearchableIcon(&flat);
    ASSERT_NE(stored, nullptr);
    EXPECT_LT(stored->s1, stored->s0);
    ExpectCoordinates(*stored, host::kHudIconSheetSide);
}

// ---- Registration ---------------------------------------------------------------

CHudIconTexture TextureIcon(const char* name, const char* file, Rect r) {
    CHudIconTexture icon;
    icon.SetName(name);
    icon.SetTextureFile(file);
    // Has to be set, as a new icon is a font icon by default and the file would then be taken for
    // a font name.
    icon.renderWithFont = false;
    icon.left = r.left;
    icon.top = r.top;
    icon.right = r.right;
    icon.bottom = r.bottom;
    return icon;
}

// Leaves renderWithFont at its default, which is what gives these icons keys of the "_c" form.
CHudIconTexture FontIcon(const char* name, const char* font, char character) {
    CHudIconTexture icon;
    icon.SetName(name);
    icon.SetTextureFile(font);
    icon.character = character;
    return icon;
}

// The key is made from what is drawn: file and edges for a texture icon, font and character for a
// glyph. The name takes no part in it, so the twin under another name yields the record already
// stored.
TEST_F(HudIconTest, AddIconToListStoresWhatDrawsTheSameOnce) {
    const CHudIconTexture sprite = TextureIcon("weapon_a", host::kHudIconSheet, {0, 0, 32, 32});
    const CHudIconTexture twin = TextureIcon("weapon_b", host::kHudIconSheet, {0, 0, 32, 32});
    // A bottom edge of 31 instead of 32 is enough for a key, and so a record, of its own.
    const CHudIconTexture shifted = TextureIcon("weapon_c", host::kHudIconSheet, {0, 0, 32, 31});
    CHudIconTexture* first = g_HudManager.AddIconToList(&sprite);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(g_HudManager.AddIconToList(&twin), first);
    EXPECT_NE(g_HudManager.AddIconToList(&shifted), first);
    EXPECT_STREQ(first->name, "weapon_a") << "the stored icon keeps the given name";
    EXPECT_EQ(g_HudManager.GetIcon("hud/icon_sheet_0_0_32_32"), first);
    EXPECT_EQ(g_HudManager.GetIcon("weapon_a"), nullptr) << "registered under the generated key only";

    const CHudIconTexture glyph = FontIcon("ammo_a", "HudIcons", 'a');
    const CHudIconTexture sameGlyph = FontIcon("ammo_b", "HudIcons", 'a');
    // As a signed byte 0xE9 is 233 - 256 = -23, where 'a' gives 97.
    const CHudIconTexture high = FontIcon("ammo_high", "HudIcons", static_cast<char>(0xE9));
    CHudIconTexture* storedGlyph = g_HudManager.AddIconToList(&glyph);
    ASSERT_NE(storedGlyph, nullptr);
    EXPECT_EQ(g_HudManager.AddIconToList(&sameGlyph), storedGlyph);
    EXPECT_EQ(g_HudManager.GetIcon("HudIcons_c97"), storedGlyph);
    // The glyph byte counts as signed in the key.
    EXPECT_EQ(g_HudManager.GetIcon("HudIcons_c-23"), g_HudManager.AddIconToList(&high));
    EXPECT_EQ(g_HudManager.AddIconToList(nullptr), nullptr);
    EXPECT_EQ(g_HudManager.AddSearchableIcon(nullptr), nullptr);
}

// Here the name is the key, compared without regard to case. The first icon under a name stays,
// and a later one with other edges is ignored.
TEST_F(HudIconTest, AddSearchableIconKeepsTheKnownIconAndPoolsNewOnes) {
    const CHudIconTexture a = TextureIcon("pooled", host::kHudIconSheet, {0, 0, 8, 8});
    const CHudIconTexture b = TextureIcon("POOLED", host::kHudIconSheet, {8, 8, 16, 16});
    CHudIconTexture* stored = g_HudManager.AddSearchableIcon(&a);
    ASSERT_NE(stored, nullptr);
    EXPECT_NE(stored, &a) << "a copy";
    EXPECT_NE(stored->textureId, -1) << "precached";
    EXPECT_EQ(g_HudManager.AddSearchableIcon(&b), stored);
    ExpectRect(*stored, {0, 0, 8, 8});

    // 128 records in the first blob, twice that in the next.
    for (int32_t i = 1; i < 128; ++i) {
        // The moving right edge gives each icon a key of its own, though all share one name. These
        // 127 and "pooled" make 128, which just fills the first blob.
        const CHudIconTexture more = TextureIcon("more", host::kHudIconSheet, {0, 0, i, 1});
        ASSERT_NE(g_HudManager.AddIconToList(&more), nullptr);
    }
    EXPECT_EQ(g_HudManager.IconPool().Count(), 128);
    EXPECT_EQ(g_HudManager.IconPool().BlobCount(), 1);
    // The 129th record, and so the first to need a second blob.
    const CHudIconTexture extra = TextureIcon("extra", host::kHudIconSheet, {1, 1, 2, 2});
    ASSERT_NE(g_HudManager.AddSearchableIcon(&extra), nullptr);
    EXPECT_EQ(g_HudManager.IconPool().BlobCount(), 2);
    // Frees the records and the lookup together; a name left behind would lead to freed memory.
    g_HudManager.FreeIcons();
    EXPECT_EQ(g_HudManager.IconPool().Count(), 0);
    EXPECT_EQ(g_HudManager.GetIcon("pooled"), nullptr);
}

// The listed icon is in no table and is known by its generated key alone, so a refresh that went
// through the table entries would miss it. Font icons have to be measured again whichever way they
// were added.
TEST_F(HudIconTest, ARefreshRefetchesFontsOfGeneratedKeysToo) {
    g_HudManager.LoadIconTables();
    const CHudIconTexture glyph = FontIcon("listed", "HudIcons", 'b');
    CHudIconTexture* listed = g_HudManager.AddIconToList(&glyph);
    CHudIconTexture* named = Icon("glyph_a");
    ASSERT_TRUE(listed && named);
    // The scheme's font grows; only a refresh picks the new size up.
    ASSERT_NE(m_engine.schemes.AddIdentityScheme("ClientScheme", R"("Scheme" { "Fonts" {
        "HudIcons" { "1" { "name" "Default" "tall" "40" } } } })"),
              0u);
    // The size is stored in the icon and not asked of the font at each draw, so a changed scheme
    // has no effect yet.
    EXPECT_EQ(listed->bottom, host::kHudIconFontTall);
    g_HudManager.RefreshIconTables();
    EXPECT_EQ(listed->bottom, 40);
    EXPECT_EQ(named->bottom, 40);
    // The width has to come from the new font as well, or the glyph's box would be tall but too
    // narrow.
    EXPECT_EQ(listed->right, m_engine.surface.GetCharacterWidth(listed->font, u'b'));
    EXPECT_EQ(listed->left, 0);
    EXPECT_EQ(listed->top, 0);
}

// ---- Drawing through the host's surface --------------------------------------

TEST_F(HudIconTest, AFontIconDrawsItsGlyph) {
    g_HudManager.LoadIconTables();
    CHudIconTexture* glyph = Icon("glyph_a");
    ASSERT_NE(glyph, nullptr);
    m_engine.surface.BeginFrame();
    glyph->Draw(100, 120, 500, 500, Color(40, 200, 90, 255));  // w and h play no part
    const std::vector<host::SurfaceOp>& log = m_engine.surface.Log();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].kind, host::SurfaceOp::Kind::Text);
    EXPECT_EQ(m_engine.surface.LogText(log[0]), u"a");
    EXPECT_EQ(log[0].font, glyph->font);
    EXPECT_EQ(log[0].x0, 100);
    EXPECT_EQ(log[0].y0, 120);
    // The three channels differ on purpose; green would not match if channels were swapped on the
    // way.
    EXPECT_EQ(log[0].colour.g, 200);
    // Some of the glyph's ink lies in its box, in the colour; nothing
    // outside the box's rows.
    int32_t inked = 0;
    const host::Rasteriser& image = m_engine.surface.Image();
    for (int32_t y = 120; y < 120 + glyph->bottom; ++y)
        for (int32_t x = 100; x < 100 + glyph->right; ++x) {
            const host::Rgba p = image.PixelAt(x, y);
            // An exact match counts pixels fully covered by ink; partly covered edges blend with
            // the background and are left out. One such pixel is enough.
            if (p.r == 40 && p.g == 200 && p.b == 90) ++inked;
        }
    EXPECT_GT(inked, 0);
    // The row just above the box, begun ten pixels to the left of it, must still be background.
    for (int32_t x = 90; x < 140; ++x) EXPECT_EQ(image.PixelAt(x, 119).g, kBackground.g) << x;
}

// Compares the screen with the sheet pixel by pixel, which catches a cut-out shifted by one texel
// that the log's rectangle would not show.
TEST_F(HudIconTest, ATextureIconFillsExactlyItsRectangleWithTheCutOut) {
    g_HudManager.LoadIconTables();
    const std::vector<uint8_t> sheet = host::HudIconSheetPixels();
    struct Case {
        const char* name;
        // White leaves the texels as they are; the last case tints them, with blue removed
        // altogether.
        Color colour;
    } cases[] = {
        {"health_small", Color(255, 255, 255, 255)},
        {"objective", Color(255, 255, 255, 255)},
        {"ammo_round", Color(255, 128, 0, 255)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CHudIconTexture* icon = Icon(c.name);
        ASSERT_NE(icon, nullptr);
        constexpr int32_t kX = 200, kY = 150;
        // Clears the log and the picture of the case before; op and the pixels read below belong
        // to this icon alone.
        m_engine.surface.BeginFrame();
        icon->DrawAt(kX, kY, c.colour);
        ASSERT_EQ(m_engine.surface.Log().size(), 1u);
        const host::SurfaceOp& op = m_engine.surface.Log()[0];
        EXPECT_EQ(op.kind, host::SurfaceOp::Kind::Textured);
        EXPECT_EQ(op.texture, icon->textureId);
        EXPECT_EQ(op.x0, kX);
        EXPECT_EQ(op.y0, kY);
        EXPECT_EQ(op.x1, kX + icon->Width());
        EXPECT_EQ(op.y1, kY + icon->Height());

        const host::Rasteriser& image = m_engine.surface.Image();
        int32_t wrong = 0;
        // Goes one pixel beyond the rectangle on each side. For the 16 by 16 "health_small" that
        // is 18 * 18 = 324 pixels, 256 of them inside, and the rim must be background.
        for (int32_t y = kY - 1; y <= kY + icon->Height(); ++y)
            for (int32_t x = kX - 1; x <= kX + icon->Width(); ++x) {
                const host::Rgba p = image.PixelAt(x, y);
                const bool inside = x >= kX && y >= kY && x < kX + icon->Width() && y < kY + icon->Height();
                host::Rgba want = kBackground;
                if (inside) {
                    // Finds the texel under the pixel, at four bytes each in rows. For
                    // "health_small" at 8,8 the pixel 203,152 is 3 right and 2 down, so texel
                    // 11,10 at (10 * side + 11) * 4.
                    const size_t t = static_cast<size_t>(
                        ((icon->top + y - kY) * host::kHudIconSheetSide + icon->left + x - kX) * 4);
                    // Each channel is scaled by the colour: a texel of 200 under 128 gives 200 *
                    // 128 / 255 = 100 in whole numbers.
                    want = {static_cast<uint8_t>(sheet[t] * c.colour.r() / 255),
                            static_cast<uint8_t>(sheet[t + 1] * c.colour.g() / 255),
                            static_cast<uint8_t>(sheet[t + 2] * c.colour.b() / 255), 255};
                }
                // Rounding of the tint may differ by one.
                if (std::abs(p.r - want.r) > 1 || std::abs(p.g - want.g) > 1 || std::abs(p.b - want.b) > 1) {
                    // Reports the first five pixels and just counts the rest, so that a wholly
                    // wrong picture does not flood the output.
                    if (++wrong <= 5)
                        ADD_FAILURE() << "pixel " << x << "," << y << (inside ? " inside" : " outside")
                                      << ": " << int(p.r) << " " << int(p.g) << " " << int(p.b) << ", want "
                                      << int(want.r) << " " << int(want.g) << " " << int(want.b);
                }
            }
        EXPECT_EQ(wrong, 0);
    }
}

// The start-up definition of "objective" is 32 by 32, so 64 by 96 doubles its width and triples
// its height.
TEST_F(HudIconTest, DrawStretchesTheCutOutOverTheRectangleGiven) {
    g_HudManager.LoadIconTables();
    CHudIconTexture* icon = Icon("objective");  // a diamond on a dark cell
    ASSERT_NE(icon, nullptr);
    m_engine.surface.BeginFrame();
    icon->Draw(300, 200, 64, 96, Color(255, 255, 255, 255));
    ASSERT_EQ(m_engine.surface.Log().size(), 1u);
    const host::SurfaceOp& op = m_engine.surface.Log()[0];
    EXPECT_EQ(op.x1 - op.x0, 64);
    EXPECT_EQ(op.y1 - op.y0, 96);
    const std::vector<uint8_t> sheet = host::HudIconSheetPixels();
    const host::Rasteriser& image = m_engine.surface.Image();
    // Corners of the drawn rectangle show the cut-out's corner texels.
    const int32_t corners[4][4] = {
        {300, 200, 32, 32}, {363, 200, 63, 32}, {300, 295, 32, 63}, {363, 295, 63, 63}};
    // A row holds a screen position and the texel expected there. 363 is 300 + 64 - 1 and 295 is
    // 200 + 96 - 1, the last column and row drawn; they show texel 63, not the neighbouring cell's
    // 64.
    for (const auto& c : corners) {
        const size_t t = static_cast<size_t>((c[3] * host::kHudIconSheetSide + c[2]) * 4);
        const host::Rgba p = image.PixelAt(c[0], c[1]);
        EXPECT_EQ(p.r, sheet[t]) << c[0] << "," << c[1];
        EXPECT_EQ(p.b, sheet[t + 2]) << c[0] << "," << c[1];
    }
    // One pixel past the right edge and one past the bottom edge, where the stretched icon must
    // already have ended.
    EXPECT_EQ(image.PixelAt(364, 200).b, kBackground.b);
    EXPECT_EQ(image.PixelAt(300, 296).b, kBackground.b);
}

// ---- The property converter ----------------------------------------------------

class IconPanel : public tessel::Panel {
public:
    IconPanel() : Panel(nullptr, "IconPanel") {}
    CHudIconTexture* icon = nullptr;
};

// Returns the address of the panel's pointer, not the icon, so that the converter can both read
// and replace it. The cast is unchecked: the panel given must be an IconPanel.
void* LocateIcon(tessel::Panel* panel) { return &static_cast<IconPanel*>(panel)->icon; }

TEST_F(HudIconTest, TheTextureHandleConverterNamesIconsBothWays) {
    g_HudManager.LoadIconTables();
    {
        // This first runtime ends with the block, before the second begins. The converter it
        // registered stays, and the second start has to notice that.
        qmtest::GuiRuntime first(m_engine);
        ASSERT_TRUE(first.Started());
    }
    // Start-up registers the converter once: a later start-up says nothing.
    qmtest::SpewCapture spew;
    qmtest::GuiRuntime gui(m_engine);
    ASSERT_TRUE(gui.Started());
    EXPECT_EQ(spew.AllText().find("Already have converter"), std::string::npos) << spew.AllText();
    tessel::IPanelAnimationPropertyConverter* converter = tessel::FindPropertyConverter("CHudTextureHandle");
    ASSERT_NE(converter, nullptr);
    // Converter names are found without regard to case, like icon names.
    EXPECT_EQ(tessel::FindPropertyConverter("chudtexturehandle"), converter);

    IconPanel panel;
    tessel::PanelAnimationVar variable;
    variable.scriptName = "icon_name";
    variable.typeName = "CHudTextureHandle";
    variable.locate = &LocateIcon;

    KeyValues* values = new KeyValues("settings");
    // Written in capitals so that the round trip shows something: storing gives back the icon's
    // own name, "ammo_round", and not the text that was loaded.
    values->SetString("icon_name", "AMMO_ROUND");
    converter->LoadValue(&panel, values, &variable);
    EXPECT_EQ(panel.icon, g_HudManager.GetIcon("ammo_round"));
    ASSERT_NE(panel.icon, nullptr);

    converter->StoreValue(&panel, values, &variable);
    EXPECT_STREQ(values->GetString("icon_name"), "ammo_round");

    for (const char* text : {"", "no_such_icon"}) {
        // Set to a real icon first, so that null afterwards proves that the converter cleared the
        // pointer and did not leave it alone.
        panel.icon = g_HudManager.GetIcon("objective");
        values->SetString("icon_name", text);
        converter->LoadValue(&panel, values, &variable);
        EXPECT_EQ(panel.icon, nullptr) << text;
    }
    converter->StoreValue(&panel, values, &variable);
    // The icon is null by now and is stored as an empty text. The "unset" fallback tells a key
    // holding that from a missing one, and the earlier "no_such_icon" must be gone.
    EXPECT_STREQ(values->GetString("icon_name", "unset"), "");
    // Made with new but released through Destroy, the way KeyValues are freed.
    values->Destroy();

    // The default comes from the variable and not from the settings. A known name selects its
    // icon; an empty text, a null pointer and an unknown name each end in a null icon.
    struct Case {
        const char* defaultText;
        const char* icon;
    } defaults[] = {
        {"crosshair_default", "crosshair_default"}, {"", nullptr}, {nullptr, nullptr}, {"nothing", nullptr}};
    for (const Case& c : defaults) {
        panel.icon = g_HudManager.GetIcon("objective");
        variable.defaultText = c.defaultText;
        converter->LoadDefault(&panel, &variable);
        EXPECT_EQ(panel.icon, c.icon ? g_HudManager.GetIcon(c.icon) : nullptr)
            << (c.defaultText ? c.defaultText : "null");
    }
}

}  // namespace
