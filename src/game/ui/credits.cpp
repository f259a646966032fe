/*
 * Scrolls the credits up a panel page by page, ends with a logo that rises, waits and fades, and
 * changes the music while the dialog is shown. The panel's state is m_page: 0 and above is the
 * page on screen, while kLogoRising and kLogoFading take over after the last page. set_page fills
 * the labels and starts the page's clock; think derives positions from that clock and asks
 * set_page for the next page. The dialog restarts the run with set_page(0) and remembers the
 * interrupted song so that hiding can bring it back.
 */
#include "game/ui/credits.h"

#include <cstring>

#include "engine/globals.h"
#include "engine/tesselsurface.h"
#include "frame/engineinterfaces.h"
#include "game/ui/music.h"
#include "lattice/strtools.h"
#include "tessel/imagepanel.h"
#include "tessel/label.h"
#include "tessel/messagemap.h"

namespace {

constexpr const char* kCreditsLayoutFile = "resource/dialog/credits.res";
constexpr const char* kLogoImage = "icons/qm_256";
// Where the logo waits, hidden, until the last page has passed.
constexpr int32_t kLogoRestX = 114;
constexpr int32_t kLogoRestY = 102;
// The alpha is only a starting value; think replaces it with the result of fade.
const Color kTitleColour(160, 160, 160, 255);
// Fully transparent, so a freshly filled label stays unseen until think has placed and faded it.
const Color kClearWhite(255, 255, 255, 0);
const Color kPageBackground(0, 0, 0, 128);

// One credited name on one page, in page order; the last entry ends the
// table.
struct PageEntry {
    // Also the index of the page's title in kTitles. Entries of one page must stay together and
    // pages must rise, because set_page makes a single pass and stops after the group it matched.
    int32_t page;
    // Index into kNames; a name may appear on several pages, as 27 does.
    int32_t name;
};
// One line a page.
// clang-format off
constexpr PageEntry kPages[] = {
    {0, 0}, {0, 27},
    {1, 25}, {1, 24},
    {2, 29},
    {3, 0},
    {4, 0}, {4, 27},
    {5, 27},
    {6, 29},
    {7, 19}, {7, 27}, {7, 5}, {7, 18}, {7, 21}, {7, 8}, {7, 14},
    {8, 2}, {8, 6}, {8, 4}, {8, 1},
    {9, 28},
    {10, 29},
    {11, 19}, {11, 16}, {11, 25}, {11, 18}, {11, 27},
    {12, 19}, {12, 22}, {12, 18}, {12, 27},
    {13, 29},
    {14, 34}, {14, 36}, {14, 37}, {14, 35}, {14, 33}, {14, 39}, {14, 38},
    {15, 11}, {15, 7}, {15, 20}, {15, 17}, {15, 9}, {15, 26}, {15, 12}, {15, 10}, {15, 3}, {15, 16}, {15, 42},
    {16, 15}, {16, 30},
    {17, 40}, {17, 41},
    {-1, -1},
};
// clang-format on

// The credits song, by the name it was opened with or by its resolved path
// (which has the system's separators).
bool PlaysCreditsSong(qm::media::music& player) {
    const char* path = player.get_current_path();
    return std::strstr(path, qm::dialog::credits::kCreditsSong) != nullptr ||
           std::strstr(path, "sound\\music\\qm_credits.mp3") != nullptr;
}

}  // namespace

namespace qm::dialog {

// Indexed by page number, so a new title needs entries with the same number in kPages.
const char* const credits::kTitles[kTitleCount] = {
    "#Credits_Leader",         "#Credits_Animator",         "#Credits_Artist",
    "#Credits_Coder",          "#Credits_Game_Designer",    "#Credits_Mapper",
    "#Credits_Marketing",      "#Credits_Modeler",          "#Credits_Musician",
    "#Credits_Sound_Designer", "#Credits_Technical_Writer", "#Credits_Texture_Artist",
    "#Credits_UV_Mapper",      "#Credits_Voice_Actor",      "#Credits_BetaTester",
    "#Credits_Contributor",    "#Credits_HostedBy",         "#Credits_DedicatedServer",
};

// Indexed by PageEntry::name. Inserting a name anywhere but at the end shifts the numbers kPages
// uses, including the one that marks a skipped page.
const char16_t* const credits::kNames[kNameCount] = {
    u"Colony Member 00", u"Colony Member 01", u"Colony Member 02", u"Colony Member 03", u"Colony Member 04",
    u"Colony Member 05", u"Colony Member 06", u"Colony Member 07", u"Colony Member 08", u"Colony Member 09",
    u"Colony Member 10", u"Colony Member 11", u"Colony Member 12", u"Colony Member 13", u"Colony Member 14",
    u"Colony Member 15", u"Colony Member 16", u"Colony Member 17", u"Colony Member 18", u"Colony Member 19",
    u"Colony Member 20", u"Colony Member 21", u"Colony Member 22", u"Colony Member 23", u"Colony Member 24",
    u"Colony Member 25", u"Colony Member 26", u"Colony Member 27", u"Colony Member 28",
    u"Quellmark Team",  // the team: marks a page to skip
    u"Colony Member 30", u"Colony Member 31", u"Colony Member 32", u"Colony Member 33", u"Colony Member 34",
    u"Colony Member 35", u"Colony Member 36", u"Colony Member 37", u"Colony Member 38", u"Colony Member 39",
    u"Colony Member 40", u"Colony Member 41", u"Colony Member 42",
};

// ============================================================================
// The scrolling page
// ============================================================================

credits::panel::panel(tessel::Panel* parent) : tessel::Panel(parent, "panel") {
    // The labels start empty and are reused from page to page.
    m_title_label = new tessel::Label(this, "title", "");
    for (tessel::Label*& label : m_name_labels) label = new tessel::Label(this, nullptr, "");
}

// Can run again: sizes and fonts are then set anew, but the logo is created only once. Until the
// first run m_logo is null, hence the tests for it in set_page and think.
void credits::panel::ApplyScheme(tessel::IScheme* scheme) {
    tessel::Panel::ApplyScheme(scheme);
    SetBorderPainted(true);
    SetSelfPainted(true);
    SetBorder(scheme ? scheme->GetBorder("DepressedBorder") : nullptr);
    // The labels take the panel's full width so that their centred text sits in its middle.
    const int32_t wide = GetWidth();
    m_title_label->SetDimensions(wide, kRowHeight);
    m_title_label->SetContentAlignment(tessel::Label::a_center);
    m_title_label->SetTextFont(scheme ? scheme->GetFont("CreditTitle", false) : 0);
    if (!m_logo) {
        m_logo = new tessel::ImagePanel(this, "hud_logo");
        m_logo->SetImage(kLogoImage);
        m_logo->SetPosition(kLogoRestX, kLogoRestY);
        m_logo->SetDimensions(kLogoSize, kLogoSize);
        m_logo->SetShown(false);
        m_logo->SetScaleImageFlag(true);
    }
    const HFont nameFont = scheme ? scheme->GetFont("CreditName", false) : 0;
    for (tessel::Label* label : m_name_labels) {
        label->SetDimensions(wide, kRowHeight);
        label->SetContentAlignment(tessel::Label::a_center);
        label->SetTextFont(nameFont);
    }
}

void credits::panel::RunFrame() {
    tessel::Panel::RunFrame();
    // A hidden panel does not advance its pages or its logo.
    if (IsShown()) think();
}

// Starts the given page, or the next one with names if that page is marked as skipped. The title
// is put at the panel's bottom edge and the names in rows below it, all out of sight.
void credits::panel::set_page(int32_t page) {
    if (m_logo) m_logo->SetShown(false);
    const int32_t tall = GetHeight();
    m_title_label->SetPosition(0, tall);
    m_name_count = 0;
    int32_t y = tall;
    bool matched = false;
    for (const PageEntry& entry : kPages) {
        if (entry.page < 0) break;
        if (entry.page != page) {
            if (matched) break;
            continue;
        }
        matched = true;
        if (entry.name == kSkipName) {
            // Moving the number on lets the following group match in the same pass. Asked for page
            // 2, the loop meets the mark, looks for page 3 and takes name 0; the title and m_page
            // then follow the new number.
            ++page;
            continue;
        }
        // Names beyond the number of labels are left out.
        if (m_name_count >= kNameLabels) continue;
        tessel::Label* label = m_name_labels[m_name_count++];
        label->SetText(kNames[entry.name]);
        label->SetForegroundColor(kClearWhite);
        y += kRowHeight;
        label->SetPosition(0, y);
    }
    // The last page is 17, so asking for 18 finds no entry and ends here.
    if (m_name_count == 0 || page >= kTitleCount) {
        // No page left: the logo.
        m_page = kLogoRising;
        m_logo_rise = 0.0f;
        m_logo_alpha = 0.0f;
        if (m_logo) {
            m_logo->SetOpacity(kLogoStartOpacity);
            m_logo->SetShown(true);
        }
        return;
    }
    m_page = page;
    m_title_label->SetText(kTitles[page]);
    m_title_label->SetForegroundColor(kClearWhite);
    // think measures the page's progress back from this end time.
    m_page_end_time = engineglobals::RealTime() + kPageSeconds;
}

// Alpha for a row whose top is at y: 0 at the panel's top edge, rising by 2 a pixel, so y 64 gives
// 128. Near the bottom the row's lower edge counts: in a panel 480 high, bottom is 353, and a
// lower edge at 400 gives 2 * (353 - 400) + 255 = 161. Results stay within 0 to 255, as the cast
// to a byte needs.
int32_t credits::panel::fade(int32_t y) {
    const int32_t tall = GetHeight();
    if (y < 1) return 0;
    if (y < 128) return 2 * y;
    const int32_t bottom = tall - 127;
    if (y + kRowHeight > bottom) {
        const int32_t alpha = 2 * (bottom - (y + kRowHeight)) + 255;
        return alpha < 0 ? 0 : alpha > 255 ? 255 : alpha;
    }
    return 255;
}

void credits::panel::think() {
    const int32_t wide = GetWidth();
    const int32_t tall = GetHeight();
    if (m_page >= 0) {
        // Goes from 0 to 1 during the page, while the title travels two panel heights, from tall
        // to -tall. In a panel 480 high it is at 240 after a quarter of the time and at 0 halfway.
        const float progress = 1.0f - (m_page_end_time - engineglobals::RealTime()) / kPageSeconds;
        float offset = 2.0f * static_cast<float>(tall) * progress;
        if (offset < 0.0f) offset = 0.0f;
        if (offset > 2.0f * static_cast<float>(tall)) offset = 2.0f * static_cast<float>(tall);
        int32_t y = static_cast<int32_t>(static_cast<float>(tall) - offset);
        m_title_label->SetPosition(0, y);
        Color title = kTitleColour;
        title[3] = static_cast<uint8_t>(fade(y));
        m_title_label->SetForegroundColor(title);
        for (int32_t i = 0; i < m_name_count; ++i) {
            // y runs on from the title, so after the loop it is the top of the last row.
            y += kRowHeight;
            m_name_labels[i]->SetPosition(0, y);
            m_name_labels[i]->SetForegroundColor(Color(255, 255, 255, static_cast<uint8_t>(fade(y))));
        }
        // The page is over once its last row is entirely above the panel. As the title stops at
        // -tall, this needs the names plus one more row to take less than the panel's height.
        if (y < -kRowHeight) {
            set_page(m_page + 1);
            // set_page may just have run out of pages and shown the logo at its resting place; it
            // is moved to the bottom edge at once so that it rises from there.
            if (m_page == kLogoRising && m_logo) {
                int32_t x = 0, unused = 0;
                m_logo->GetPosition(x, unused);
                m_logo->SetPosition(x, tall);
            }
        }
        return;
    }
    if (!m_logo) return;
    // Both logo states must be negative, or the test for a running page above would take them for
    // page numbers.
    if (m_page == kLogoRising) {
        // While rising, this holds the pixels covered so far.
        m_logo_rise += engineglobals::FrameTime() * kLogoSpeed;
        const int32_t y = static_cast<int32_t>(static_cast<float>(tall) - m_logo_rise);
        const int32_t x = (wide - kLogoSize) / 2;
        const int32_t target = (tall - kLogoSize) / 2;
        if (y > target) {
            m_logo->SetPosition(x, y);
            return;
        }
        m_logo->SetPosition(x, y == target ? y : kLogoStopY);
        m_page = kLogoFading;
        m_logo_alpha = static_cast<float>(m_logo->GetOpacity());
        // From here on the same field holds a game time: the end of the hold, before which the
        // fade does not begin.
        m_logo_rise = engineglobals::Now() + kLogoHoldSeconds;
        return;
    }
    // Fading: after the hold, down to nothing, where it stays.
    if (m_logo_alpha == 0.0f || engineglobals::Now() <= m_logo_rise) return;
    // Kept as a float because the loss in one frame can be less than a whole step of opacity.
    m_logo_alpha -= engineglobals::FrameTime() * kLogoSpeed;
    if (m_logo_alpha <= 0.0f) {
        // Exactly 0 marks the fade as finished, so later frames return early.
        m_logo_alpha = 0.0f;
        m_logo->SetOpacity(0);
        return;
    }
    m_logo->SetOpacity(static_cast<int32_t>(m_logo_alpha));
}

// ============================================================================
// The dialog
// ============================================================================

credits::credits() : zentra("credits") {
    GetMessageMap();
    GetAnimationMap();
    GetKeyBindingMap();
    set(this, false);
    m_page_panel = new panel(this);
    LoadSettingsAndFocus(kCreditsLayoutFile, nullptr);
    ScheduleLayout(false, false);
    // For a dialog that is already shown at this point; otherwise the first page is set when it is
    // shown.
    if (IsShown()) m_page_panel->set_page(0);
}

// The page panel was created as a child of this dialog, so it is left to the panel tree.
credits::~credits() = default;

tessel::MessageMap* credits::GetMessageMap() {
    // The initialiser runs once, on the first call; later instances get the same map.
    static tessel::MessageMap* map = [this] {
        tessel::MessageMap* m = tessel::GetOrCreateMessageMap(CreditsClassName());
        tessel::LinkMessageMap(m, zentra::GetMessageMap(), &CreditsClassName);
        return m;
    }();
    return map;
}

// No variables of its own, only the link to the base's map.
tessel::AnimationVarMap* credits::GetAnimationMap() {
    static tessel::AnimationVarMap* map = [this] {
        tessel::AnimationVarMap* m = tessel::GetOrCreateAnimationMap(CreditsClassName());
        tessel::LinkAnimationMap(m, zentra::GetAnimationMap(), &CreditsClassName);
        return m;
    }();
    return map;
}

// No key bindings of its own either.
tessel::KeyBindingMap* credits::GetKeyBindingMap() {
    static tessel::KeyBindingMap* map = [this] {
        tessel::KeyBindingMap* m = tessel::GetOrCreateKeyBindingMap(CreditsClassName());
        tessel::LinkKeyBindingMap(m, zentra::GetKeyBindingMap(), &CreditsClassName);
        return m;
    }();
    return map;
}

void credits::ApplyScheme(tessel::IScheme* scheme) {
    zentra::ApplyScheme(scheme);
    // Black at alpha 128, so about half of what lies behind the page shows through.
    m_page_panel->SetBackgroundColor(kPageBackground);
}

// Goes back to the first page; a dialog that is not visible is left alone.
void credits::Reset() {
    if (IsVisible()) m_page_panel->set_page(0);
}

// If the base's closing has already reported the change, the second call does nothing, because
// m_song_started is cleared by then.
void credits::Close() {
    zentra::Close();
    on_visibility_changed();
}

// Showing starts the credits song and the first page; hiding returns to the earlier song.
// m_song_started pairs the two, so hiding acts once for each showing.
void credits::on_visibility_changed() {
    media::music& player = media::music::instance();
    if (IsShown()) {
        if (PlaysCreditsSong(player)) {
            // The second stop comes during the first's fade: at once.
            player.stop();
            player.stop();
        } else {
            // Copied before open replaces the current path. The branch above must not do this: the
            // path is the credits song's own there and would overwrite the song to return to.
            V_CopyN(m_previous_song, player.get_current_path(), kSongBytes);
            player.open(kCreditsSong);
        }
        player.play(false);
        m_song_started = true;
        Reset();
        return;
    }
    // Hidden without having started the song, so the music is left alone.
    if (!m_song_started) return;
    m_song_started = false;
    // With no song remembered, the player is stopped only if it still has the credits song; one
    // opened in the meantime plays on.
    if (m_previous_song[0])
        player.fade_to(m_previous_song, true);
    else if (PlaysCreditsSong(player))
        player.stop();
}

}  // namespace qm::dialog
