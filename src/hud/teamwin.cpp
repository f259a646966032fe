/*
 * Shows the round's result for a limited time after the "team_win" event: a title, headings, score
 * lines and the team's icon on both sides. FireGameEvent fills the labels and stamps m_shown_at,
 * WantsToDraw compares that stamp with game time, and PaintBackground picks the icon from the
 * stored team. The labels are made once in the constructor, laid out by ApplyScheme and refilled
 * by each event.
 */
#include "hud/teamwin.h"

#include <cstring>

#include "engine/engineclient.h"
#include "engine/gameevents.h"
#include "engine/globals.h"
#include "entities/c_baseplayer.h"
#include "entities/gameresources.h"
#include "frame/engineinterfaces.h"
#include "game/ui/mode.h"
#include "game/world/c_game_rules.h"
#include "lattice/strtools.h"
#include "tessel/label.h"
#include "tessel/toolkit.h"

namespace qm::hud {

namespace {

constexpr const char* kTeamWinEventName = "team_win";
// Indexed by team number less 2, so the order must stay that of teams 2, 3 and 4.
constexpr const char* kTitles[3] = {"#win_ant", "#win_termite", "#win_wasp"};
constexpr const char* kIconAnt = "sprites/cp_ant";
constexpr const char* kIconTermite = "sprites/cp_termite";
constexpr int32_t kCaptureGameMode = 1;
// Wide characters of one label's text from the event, terminator included.
constexpr int32_t kLineChars = 128;

const Color kTitleColour(255, 255, 255, 224);
const Color kTextColour(244, 204, 164, 224);

// Text from the server shown as it is: never looked up as a "#" token.
void SetPlainText(tessel::Label* label, const char* text) {
    char16_t wide[kLineChars];
    wide[0] = u'\0';
    if (tessel::ILocalizeService* localize = tessel::GetLocalizeService()) {
        // The size is passed in bytes, not characters: 128 wide characters are 256 bytes.
        localize->ConvertNarrowToWide(text ? text : "", wide, static_cast<int32_t>(sizeof wide));
    } else {
        // Without a localize service each byte becomes one wide character. The step through
        // unsigned char stops sign extension, so byte 0xE9 becomes 0x00E9 and not 0xFFE9. The loop
        // stops at 127 characters to leave room for the terminator.
        int32_t i = 0;
        for (; text && text[i] && i < kLineChars - 1; ++i)
            wide[i] = static_cast<char16_t>(static_cast<unsigned char>(text[i]));
        wide[i] = u'\0';
    }
    // Ends the text whichever branch filled the buffer, even if it was filled to the brim.
    wide[kLineChars - 1] = u'\0';
    label->SetText(wide);
}

}  // namespace

QM_HUD_PANEL_MAPS_DEFINE(team_win, "team_win", tessel::Panel)

team_win::team_win()
    : CHudElement("team_win"), tessel::Panel(nullptr, "hud.team_win"), m_icon_ant(kIconAnt),
      m_icon_termite(kIconTermite), m_icon_other(nullptr) {
    GetMessageMap();
    GetAnimationMap();
    GetKeyBindingMap();
    HudElement_ParentToViewport(this);
    SetHiddenBits(0x40);

    m_title = new tessel::Label(this, "title", "");
    m_headings[0] = new tessel::Label(this, "heading1", "");
    m_headings[1] = new tessel::Label(this, "heading2", "");
    m_headings[2] = new tessel::Label(this, "heading3", "");
    m_users = new tessel::Label(this, "users", "");
    // Names count from 1: left1, right1, left2 and so on. These labels must exist before the loop
    // below uses line(i).
    for (int32_t i = 0; i < kLines / 2; ++i) {
        char name[16];
        V_FormatN(name, sizeof name, "left%i", i + 1);
        m_left[i] = new tessel::Label(this, name, "");
        V_FormatN(name, sizeof name, "right%i", i + 1);
        m_right[i] = new tessel::Label(this, name, "");
    }
    for (int32_t i = 0; i < kLines; ++i) {
        line(i)->SetContentAlignment(tessel::Label::a_west);
        line(i)->SetShown(true);
    }
    for (tessel::Label* label : {m_title, m_headings[0], m_headings[1], m_headings[2], m_users}) {
        label->SetContentAlignment(tessel::Label::a_center);
        label->SetShown(true);
    }
}

void team_win::Init() {
    // The flag keeps a repeated Init from registering twice, and stays false while there is no
    // manager so that a later Init can try again.
    if (g_pGameEventManager && !m_listening) {
        g_pGameEventManager->AddListener(this, kTeamWinEventName, false);
        m_listening = true;
    }
}

bool team_win::WantsToDraw() {
    const float now = engineglobals::Now();
    // The stamp must not lie in the future: if game time starts over, a stamp of 500 against a
    // time of 3 hides the panel instead of holding it back until 500. Inside the window the base
    // class still has its say.
    if (m_shown_at != kHidden && m_shown_at <= now && now <= m_shown_at + kShowSeconds)
        return CHudElement::WantsToDraw();
    // Forgetting the stamp keeps the panel hidden until the next event, even if game time later
    // runs through the old window again.
    m_shown_at = kHidden;
    return false;
}

void team_win::FireGameEvent(IGameEvent* event) {
    if (!event || !event->GetName() || std::strcmp(event->GetName(), kTeamWinEventName) != 0) return;
    // Stored for any value, since PaintBackground chooses the icon by it. The sound and the title
    // need a team from 2 to 4.
    m_team = event->GetInt("team", 0);
    if (m_team >= 2 && m_team <= 4) {
        if (C_BasePlayer* local = C_BasePlayer::LocalPlayer()) local->EmitSound(kWinningMusic);
        m_title->SetText(kTitles[m_team - 2]);
    }
    m_shown_at = engineglobals::Now();

    IGameResources* resources = CurrentGameResources();
    for (int32_t i = 0; i < kLines; ++i) {
        char key[16];
        V_FormatN(key, sizeof key, "user_id%i", i + 1);
        const int32_t user = event->GetInt(key, 0);
        // An absent key reads as 0 too. The dots replace whatever an earlier event left on the
        // line.
        if (user == 0) {
            SetPlainText(line(i), "...");
            continue;
        }
        V_FormatN(key, sizeof key, "score%i", i + 1);
        const int32_t score = event->GetInt(key, 0);
        // The event carries a user id, while names are looked up by player index. With no engine
        // client the index is 0, and with no resources the name is empty.
        const int32_t player = g_pEngineClient ? g_pEngineClient->GetPlayerForUserID(user) : 0;
        const char* name = resources ? resources->PlayerNameOf(player) : "";
        // The name is the server's: an argument, never the format.
        char text[kLineChars];
        // A score of 12 gives "12 - " followed by the name; a long name is cut to fit the buffer.
        V_FormatN(text, sizeof text, "%i - %s", score, name ? name : "");
        SetPlainText(line(i), text);
    }

    const c_game_rules* rules = Get_GameRules();
    // Missing rules count as not being capture mode. That branch sets the third heading to empty
    // text, which clears one left from a capture round.
    if (rules && rules->m_game_mode == kCaptureGameMode) {
        m_headings[0]->SetText("#win_last_capture");
        m_headings[1]->SetText("#win_area_capture");
        m_headings[2]->SetText("#win_area_defence");
    } else {
        m_headings[0]->SetText("#win_best_score");
        m_headings[1]->SetText("#win_best_scores");
        m_headings[2]->SetText("");
    }
    SetPlainText(m_users, event->GetString("users", ""));
}

// Team 2 gets the ant and team 3 the termite. Everything else, team 4 included, gets m_icon_other,
// which is built without a sprite name.
qm::control::sprite& team_win::icon_of_team() {
    return m_team == 2 ? m_icon_ant : m_team == 3 ? m_icon_termite : m_icon_other;
}

// The cast lets both accessors share one choice of icon; icon_of_team itself changes nothing.
const qm::control::sprite& team_win::icon() const { return const_cast<team_win*>(this)->icon_of_team(); }

void team_win::PaintBackground() {
    tessel::Panel::PaintBackground();
    int32_t x = 0, y = 0, w = 0, h = 0;
    GetPosition(x, y);
    GetDimensions(w, h);
    // The horizontal scale serves both sides of the icon, which keeps it square.
    const int32_t b = Scale_Horizontal(32);
    qm::control::sprite& picture = icon_of_team();
    picture.set_bounds(0, 0, b, b);
    // One sprite is painted twice, at mirrored offsets: with a width of 360 and b at 32 they are
    // 64 and 296 from the panel's left edge.
    picture.set_offset(static_cast<float>(x + 2 * b), static_cast<float>(y + b));
    picture.paint();
    picture.set_offset(static_cast<float>(x + w - 2 * b), static_cast<float>(y + b));
    picture.paint();
}

void team_win::ApplyScheme(tessel::IScheme* scheme) {
    tessel::Panel::ApplyScheme(scheme);
    SetBackgroundColor(Color(0, 0, 0, 128));
    SetPaintBackgroundType(2);
    SetBackgroundPainted(true);
    // Centres the panel in the 640 by 480 layout: 140 + 360 / 2 is 320, and 140 + 200 / 2 is 240.
    SetPosition(Scale_Horizontal(140), Scale_Vertical(140));
    SetDimensions(Scale_Horizontal(360), Scale_Vertical(200));

    // The order matters: the colour choice below treats the first four entries as title and
    // headings, and the score lines start at index 5.
    tessel::Label* labels[5 + kLines] = {m_title, m_headings[0], m_headings[1], m_headings[2], m_users};
    for (int32_t i = 0; i < kLines; ++i) labels[5 + i] = line(i);
    const HFont font = scheme ? scheme->GetFont("HudNumbersBig", IsProportional()) : 0;
    for (int32_t i = 0; i < 5 + kLines; ++i) {
        // The labels take the scheme first, so what is set here is not
        // overwritten by their own scheme pass.
        if (scheme) labels[i]->ApplyScheme(scheme);
        labels[i]->SetTextFont(font);
        labels[i]->SetForegroundColor(i < 4 ? kTitleColour : kTextColour);
    }

    tessel::ISurfaceService* surface = tessel::GetSurfaceService();
    // The font height sets the height of every label and the spacing of the lines. With no surface
    // it is 0, so the labels get no height.
    const int32_t f = surface ? surface->GetFontTall(font) : 0;
    const int32_t wide = GetWidth();
    const int32_t l = Scale_Horizontal(16);
    const int32_t half = wide / 2;
    // The horizontal scale is used for this vertical position because PaintBackground places the
    // icons at the same Scale_Horizontal(32), so the title's middle is level with them.
    m_title->SetPosition(l, Scale_Horizontal(32) - f / 2);
    m_title->SetDimensions(wide - 2 * l, f);
    m_headings[0]->SetPosition(l, Scale_Vertical(52));
    m_headings[0]->SetDimensions(half - 2 * l, f);
    m_users->SetPosition(half, Scale_Vertical(52));
    m_users->SetDimensions(half - 2 * l, f);
    m_headings[1]->SetPosition(l, Scale_Vertical(74));
    m_headings[1]->SetDimensions(half - l, f);
    m_headings[2]->SetPosition(half, Scale_Vertical(74));
    m_headings[2]->SetDimensions(half - l, f);
    // Adds half a line of space under the headings. Unscaled, with f at 12, the headings span 74
    // to 86, y starts at 80, and the first lines sit at 92 and the next at 104.
    int32_t y = Scale_Vertical(74) + f / 2;
    for (int32_t i = 0; i < kLines / 2; ++i) {
        y += f;
        m_left[i]->SetPosition(l, y);
        m_left[i]->SetDimensions(half - l, f);
        m_right[i]->SetPosition(half, y);
        m_right[i]->SetDimensions(half - l, f);
    }

    qm::control::load_scheme_sprite(m_icon_ant, kIconAnt);
    qm::control::load_scheme_sprite(m_icon_termite, kIconTermite);
    qm::control::load_scheme_sprite(m_icon_other, nullptr);
}

}  // namespace qm::hud
