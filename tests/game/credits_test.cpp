// The credits: the page walk and its skipped pages, a page rising and
// fading by height, the logo rising to its stop and fading, and the credits
// song taking over from the song before and giving it back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/tesselsurface.h"
#include "game/ui/credits.h"
#include "tessel/imagepanel.h"
#include "tessel/keycode.h"
#include "tessel/label.h"
#include "tessel/toolkit.h"
#include "zentraworld.h"

namespace qmtest {
namespace {

using qm::dialog::credits;

// Builds a world where the credits can run without real time passing: three songs of known length,
// a started viewport, a page panel of fixed size with its scheme applied, and clocks set by hand.
// The tests then move one clock at a time and call think themselves.
class CreditsTest : public ZentraWorld {
protected:
    // The expected heights and fades below are worked from this size, so changing kTall means
    // working them out again.
    static constexpr int32_t kWide = 400;
    static constexpr int32_t kTall = 368;

    void SetUp() override {
        ZentraWorld::SetUp();
        Song("sound/music/qm_credits.mp3", 120);
        Song("sound/music/mine.mp3", 2);
        Song("sound/music/other.mp3", 300);
        StartViewport();
        m_credits = credits::get();
        ASSERT_NE(m_credits, nullptr);
        m_page = m_credits->page_panel();
        m_page->SetDimensions(kWide, kTall);
        tessel::ISchemeService* schemes = tessel::GetSchemeService();
        m_page->ApplyScheme(schemes->GetIScheme(schemes->GetDefaultScheme()));
        // Page times count from realtime, the logo's hold from curtime. Different starting values
        // show up a mix-up of the two.
        m_engine->globals.realtime = 100.0f;
        m_engine->globals.curtime = 50.0f;
    }
    // Steps the tick count and pumps the host, which carries the music and its fades along. It
    // leaves realtime and curtime alone, so no page moves because of it.
    void Frames(int32_t count) {
        for (int32_t i = 0; i < count; ++i) {
            ++m_engine->globals.tickcount;
            host::PumpPlatformMessages(15);
        }
    }
    static std::string Text(tessel::Label* label) {
        char text[128];
        label->GetText(text, sizeof text);
        return text;
    }
    static int32_t Y(tessel::Panel* panel) {
        int32_t x = 0, y = 0;
        panel->GetPosition(x, y);
        return y;
    }
    // Both halves matter: a stopped player still reports the file it last had, as the test with no
    // song before shows.
    bool Playing(const char* file) {
        return Player().is_playing() && std::string(Player().get_current_file()) == file;
    }

    // Borrowed from credits::get(), as the page below is borrowed from the credits; the fixture
    // deletes neither.
    credits* m_credits = nullptr;
    credits::panel* m_page = nullptr;
};

TEST_F(CreditsTest, PagesRunInOrderAndTheSkipPagesAreNeverShown) {
    std::vector<int32_t> pages;
    std::vector<int32_t> names;
    m_page->set_page(0);
    // A page number below zero marks the logo stages, which ends the walk. The cap of 40 stops a
    // page that never advances from hanging the test.
    while (m_page->page() >= 0 && pages.size() < 40) {
        pages.push_back(m_page->page());
        names.push_back(m_page->name_count());
        for (int32_t i = 0; i < m_page->name_count(); ++i)
            EXPECT_NE(Text(m_page->name_label(i)), "Quellmark Team") << "page " << m_page->page();
        // Titles are looked up by the page's own number, so the numbers of skipped pages stay in
        // the table.
        EXPECT_EQ(Text(m_page->title_label()), credits::kTitles[m_page->page()]);
        m_page->set_page(m_page->page() + 1);
    }
    // Pages 2, 6, 10 and 13 are missing: asking for page 2 lands on 3, and asking for 18 lands on
    // the rising logo.
    EXPECT_EQ(pages, (std::vector<int32_t>{0, 1, 3, 4, 5, 7, 8, 9, 11, 12, 14, 15, 16, 17}));
    EXPECT_EQ(names, (std::vector<int32_t>{2, 2, 1, 2, 1, 7, 4, 1, 5, 4, 7, 11, 2, 2}));
    EXPECT_EQ(m_page->page(), credits::panel::kLogoRising);
    ASSERT_NE(m_page->logo(), nullptr);
    EXPECT_TRUE(m_page->logo()->IsShown());
    EXPECT_EQ(m_page->logo()->GetOpacity(), 160);
    // The names of a page, in the table's order.
    m_page->set_page(16);
    EXPECT_EQ(Text(m_page->name_label(0)), "Colony Member 15");
    EXPECT_EQ(Text(m_page->name_label(1)), "Colony Member 30");
    // Going back from the logo to a page has to hide the logo again.
    EXPECT_FALSE(m_page->logo()->IsShown());
}

TEST_F(CreditsTest, TheFadeRisesAtTheBottomAndFallsAtTheTop) {
    struct Case {
        int32_t y, alpha;
    } const cases[] = {
        {-40, 0},   {0, 0},     {1, 2},    {100, 200}, {127, 254}, {128, 255},
        {211, 255}, {212, 253}, {300, 77}, {338, 1},   {400, 0},
    };
    // From the top the alpha is twice the height, capped at 255 from 128 on. Past 211 it loses 2 a
    // pixel: at 300 it is 255 - 2 * 89 = 77. Outside both ramps it is held at 0 and does not go
    // negative.
    for (const Case& c : cases) EXPECT_EQ(m_page->fade(c.y), c.alpha) << c.y;
}

TEST_F(CreditsTest, APageTitleRisesFromTheBottomWithItsNames) {
    m_page->set_page(0);
    // A page is timed at 22 seconds from the moment it is set: 100 + 22.
    EXPECT_FLOAT_EQ(m_page->page_end_time(), 122.0f);
    EXPECT_EQ(Y(m_page->title_label()), kTall);
    EXPECT_EQ(Y(m_page->name_label(0)), kTall + 30);
    EXPECT_EQ(Y(m_page->name_label(1)), kTall + 60);
    EXPECT_EQ(m_page->title_label()->GetForegroundColor()[3], 0);

    // A quarter of the page: twice the height times a quarter risen.
    m_engine->globals.realtime = 105.5f;
    m_page->think();
    // 5.5 of 22 seconds is a quarter, so the page has risen 2 * 368 / 4 = 184 from its start at
    // 368. The names keep their 30-pixel spacing below the title.
    EXPECT_EQ(Y(m_page->title_label()), 184);
    EXPECT_EQ(m_page->title_label()->GetForegroundColor(), Color(160, 160, 160, 255));
    EXPECT_EQ(Y(m_page->name_label(0)), 214);
    EXPECT_EQ(Y(m_page->name_label(1)), 244);
    // Each label fades by its own height: at 244 the alpha is 255 - 2 * 33 = 189, while the title
    // at 184 is already full.
    EXPECT_EQ(m_page->name_label(1)->GetForegroundColor(), Color(255, 255, 255, 189));

    // Still on the page while its last name shows; the next page once it
    // has passed 30 above the top.
    m_engine->globals.realtime = 113.6f;
    m_page->think();
    // After 13.6 seconds the page has risen about 455, which puts the last name, started at 428,
    // near -27. At 13.8 seconds it is near -34 and the page turns, well before its end time of
    // 122.
    EXPECT_EQ(m_page->page(), 0);
    m_engine->globals.realtime = 113.8f;
    m_page->think();
    EXPECT_EQ(m_page->page(), 1);
    // The new page is timed from the think that turned to it, 113.8 + 22, and not from the old
    // page's end.
    EXPECT_FLOAT_EQ(m_page->page_end_time(), 135.8f);
    EXPECT_EQ(Y(m_page->title_label()), kTall);
}

TEST_F(CreditsTest, OnAPanel368HighTheLogoStopsAt56AndThenFades) {
    m_page->set_page(17);
    m_engine->globals.realtime = 200.0f;  // long past the page's end
    m_page->think();
    ASSERT_EQ(m_page->page(), credits::panel::kLogoRising);
    EXPECT_EQ(Y(m_page->logo()), kTall);  // starts below the window

    m_engine->globals.frametime = 1.0f;  // 32 pixels a think
    std::vector<int32_t> ys;
    while (m_page->page() == credits::panel::kLogoRising && ys.size() < 20) {
        m_page->think();
        ys.push_back(Y(m_page->logo()));
    }
    // The tenth step would go from 80 to 48, so it is cut to the stop at 56. That same think
    // switches to the fading stage.
    EXPECT_EQ(ys, (std::vector<int32_t>{336, 304, 272, 240, 208, 176, 144, 112, 80, 56}));
    int32_t x = 0, y = 0;
    m_page->logo()->GetPosition(x, y);
    EXPECT_EQ(x, (kWide - 256) / 2);
    EXPECT_EQ(m_page->page(), credits::panel::kLogoFading);

    // Held for five seconds of game time, then 32 a second down to nothing.
    m_engine->globals.curtime = 54.0f;
    m_page->think();
    // The logo stopped while curtime was still 50, so the hold lasts until 55 and 54 is too early
    // to fade.
    EXPECT_EQ(m_page->logo()->GetOpacity(), 160);
    m_engine->globals.curtime = 56.0f;
    std::vector<int32_t> opacities;
    for (int32_t i = 0; i < 7; ++i) {
        m_page->think();
        opacities.push_back(m_page->logo()->GetOpacity());
    }
    // Once the hold is over, the step comes from frametime: 32 a think takes 160 to 0 in five
    // thinks, and the last two show that it stays there.
    EXPECT_EQ(opacities, (std::vector<int32_t>{128, 96, 64, 32, 0, 0, 0}));
    EXPECT_EQ(Y(m_page->logo()), 56);
}

TEST_F(CreditsTest, ClosingGivesThePreviousSongBackByAFadeWithLoopOn) {
    ASSERT_TRUE(Player().open("sound/music/mine.mp3"));
    Player().play(false);
    m_credits->ShowPanel(true);
    EXPECT_TRUE(Playing(credits::kCreditsSong));
    EXPECT_FLOAT_EQ(Player().get_position(), 0.0f);
    // The path is kept with backslashes although it was opened with forward ones, so compare it in
    // this form.
    EXPECT_STREQ(m_credits->previous_song(), "sound\\music\\mine.mp3");
    EXPECT_EQ(m_page->page(), 0);

    m_credits->HandleKeyCodePressed(tessel::KEY_ESCAPE);
    EXPECT_FALSE(m_credits->IsVisible());
    // Fading out first; then the song before, which loops.
    EXPECT_TRUE(Playing(credits::kCreditsSong));
    Frames(2010);
    EXPECT_TRUE(Player().is_playing());
    EXPECT_STREQ(Player().get_current_path(), "sound\\music\\mine.mp3");
    Frames(300);  // longer than the 2-second song
    EXPECT_TRUE(Player().is_playing());
    EXPECT_STREQ(Player().get_current_path(), "sound\\music\\mine.mp3");

    // Hiding credits that are hidden leaves the music alone.
    ASSERT_TRUE(Player().open("sound/music/other.mp3"));
    Player().play(false);
    m_credits->ShowPanel(false);
    // Enough frames for a whole fade: if hiding had started one, other.mp3 would no longer be
    // playing.
    Frames(2010);
    EXPECT_TRUE(Playing("sound/music/other.mp3"));
}

TEST_F(CreditsTest, ClosingWhenNothingPlayedBeforeOnlyStopsTheCreditsSong) {
    ASSERT_STREQ(Player().get_current_path(), "");
    m_credits->ShowPanel(true);
    EXPECT_TRUE(Playing(credits::kCreditsSong));
    EXPECT_STREQ(m_credits->previous_song(), "");
    m_credits->Close();
    EXPECT_FALSE(m_credits->IsVisible());
    Frames(2010);
    EXPECT_FALSE(Player().is_playing());
    EXPECT_STREQ(Player().get_current_file(), credits::kCreditsSong);
}

TEST_F(CreditsTest, ShowingThemAgainRestartsThePageAndTheSong) {
    ASSERT_TRUE(Player().open("sound/music/other.mp3"));
    Player().play(false);
    m_credits->ShowPanel(true);
    Frames(100);
    // 14 seconds into page 0 its last name is at about -40, past the turning point, so one think
    // reaches page 1.
    m_engine->globals.realtime = 114.0f;
    m_page->think();
    ASSERT_EQ(m_page->page(), 1);
    ASSERT_GT(Player().get_position(), 0.0f);

    // The credits song is the one playing now. Saving the current song on this second show would
    // lose other.mp3.
    m_credits->ShowPanel(true);
    EXPECT_EQ(m_page->page(), 0);
    EXPECT_TRUE(Playing(credits::kCreditsSong));
    EXPECT_FLOAT_EQ(Player().get_position(), 0.0f);
    // The song before is still the one to give back.
    EXPECT_STREQ(m_credits->previous_song(), "sound\\music\\other.mp3");

    // The viewport's reset starts page 0 only while shown.
    m_engine->globals.realtime = 140.0f;
    // Page 0 was restarted at 114, so by 140 its 22 seconds are over and the think leaves it.
    // Reset then has something to undo.
    m_page->think();
    m_credits->Reset();
    EXPECT_EQ(m_page->page(), 0);
}

}  // namespace
}  // namespace qmtest
