/*
 * Shows four team lists that slide in from the sides, with lines about the server centred below.
 * ShowPanel drives the opening and closing states, and on_state_changed passes them on to the
 * lists. Update refreshes the player rows and totals first and then the list titles, which depend
 * on the row counts. The server texts and totals are static, so they outlast a single board:
 * FireGameEvent and refresh_counts write them, and server_lines turns them into text at every
 * paint.
 */
#include "game/ui/score_board.h"

#include <cstdio>
#include <cstring>

#include "engine/globals.h"
#include "engine/tesselsurface.h"
#include "entities/gameresources.h"
#include "frame/c_team.h"
#include "frame/clientutil.h"
#include "frame/engineinterfaces.h"
#include "game/ui/mode.h"
#include "game/ui/player_list.h"
#include "game/ui/wideformat.h"
#include "game/world/c_game_rules.h"
#include "hud/hudmanager.h"
#include "lattice/strtools.h"
#include "tessel/messagemap.h"
#include "tessel/toolkit.h"

namespace {

// The position of an entry is also the index into m_lists and into the placements in ApplyScheme,
// so the three must keep the same order. The first two entries are laid out as the small lists,
// the last two as the large ones.
struct list_setup {
    const char* name;
    int32_t team;
    const char* token_one;
    const char* token_several;
    Color background;
};

// Team 4 has its tokens and colour ready ("#Team_Wasp", "#Team_Wasps";
// 255, 255, 0, 64) but no list: the board shows the first four team numbers.
const list_setup kListSetups[qm::dialog::score_board::kLists] = {
    {"PlayerList4", 0, "#Team_Unassigned", "#Team_Unassigneds", Color(0, 0, 255, 64)},
    {"PlayerList5", 1, "#Team_Spectator", "#Team_Spectators", Color(0, 0, 255, 64)},
    {"PlayerList1", 2, "#Team_Ant", "#Team_Ants", Color(0, 255, 0, 64)},
    {"PlayerList2", 3, "#Team_Termite", "#Team_Termites", Color(255, 0, 0, 64)},
};

constexpr const char* kScoreBoardLayoutFile = "resource/dialog/score_board.res";
// The lines start this many "m" heights above the screen's bottom, each one
// 1.2 heights below the last.
constexpr int32_t kLinesAboveBottom = 7;
constexpr float kLineSpacing = 1.2f;

// The size is in bytes, not characters, as for the other wide text helpers. Sixteen characters
// hold any 32-bit value: the longest, -2147483648, takes eleven and the terminator.
void Number(char16_t* out, int32_t bytes, int32_t value) {
    char narrow[16];
    std::snprintf(narrow, sizeof narrow, "%i", value);
    qm::dialog::widen(narrow, out, bytes);
}

// "<label>: <rest>" with the label's localised text (or the token itself).
void Line(char16_t* out, int32_t bytes, const char* token, const char16_t* rest) {
    // A token without a localised text stays visible as it is, as in "#ScoreBoard_Players: 5 /
    // 16".
    char16_t label[256];
    if (const char16_t* text = qm::dialog::localised(token)) {
        qm::dialog::format_wide(label, sizeof label, text, 0, nullptr);
    } else {
        qm::dialog::widen(token, label, sizeof label);
    }
    const char16_t* args[] = {label, rest};
    qm::dialog::format_wide(out, bytes, u"%s1: %s2", 2, args);
}

}  // namespace

namespace qm::dialog {

char16_t score_board::s_address[kServerTextChars] = {};
char16_t score_board::s_map[kServerTextChars] = {};
char16_t score_board::s_host[kServerTextChars] = {};
int32_t score_board::s_ping_sum = 0;
int32_t score_board::s_player_count = 0;

score_board::score_board(IViewPort* viewport) : pheromone(viewport) {
    // The first board builds the class's shared maps here, before the layout file is loaded.
    GetMessageMap();
    GetAnimationMap();
    GetKeyBindingMap();
    set_worker_only(false);
    SetProportionalMode(true);
    SetKeyboardInputAccepted(false);
    SetMouseInputAccepted(false);
    SetResizable(false);
    SetTitleBarShown(false);
    SetShown(false);
    SetSchemeByName("ClientScheme");
    // The lists are made before the layout file is loaded, so they already exist under their names
    // by then. They are handed this board as their parent.
    for (int32_t i = 0; i < kLists; ++i)
        m_lists[i] = new control::player_list(kListSetups[i].team, this, kListSetups[i].name);
    LoadLayoutFile(kScoreBoardLayoutFile);
    if (g_pGameEventManager) {
        g_pGameEventManager->AddListener(this, "qxtv_status", false);
        g_pGameEventManager->AddListener(this, "server_spawn", false);
    }
    // The texts are cleared only if no players have been counted yet. A board made again later
    // keeps what the last server_spawn told the earlier one.
    if (s_player_count == 0 && s_ping_sum == 0) {
        s_address[0] = u'\0';
        s_map[0] = u'\0';
        s_host[0] = u'\0';
    }
}

score_board::~score_board() {
    // The lists are children: the panel tree deletes them with the board,
    // and may have done so before this body runs.
    if (g_pGameEventManager) g_pGameEventManager->RemoveListener(this);
}

tessel::MessageMap* score_board::GetMessageMap() {
    // Built once by the first board and linked to the base class's map; the two getters below do
    // the same for their maps.
    static tessel::MessageMap* map = [this] {
        tessel::MessageMap* m = tessel::GetOrCreateMessageMap("score_board");
        tessel::LinkMessageMap(m, pheromone::GetMessageMap(), &ScoreBoardClassName);
        return m;
    }();
    return map;
}

tessel::AnimationVarMap* score_board::GetAnimationMap() {
    static tessel::AnimationVarMap* map = [this] {
        tessel::AnimationVarMap* m = tessel::GetOrCreateAnimationMap("score_board");
        tessel::LinkAnimationMap(m, pheromone::GetAnimationMap(), &ScoreBoardClassName);
        return m;
    }();
    return map;
}

tessel::KeyBindingMap* score_board::GetKeyBindingMap() {
    static tessel::KeyBindingMap* map = [this] {
        tessel::KeyBindingMap* m = tessel::GetOrCreateKeyBindingMap("score_board");
        tessel::LinkKeyBindingMap(m, pheromone::GetKeyBindingMap(), &ScoreBoardClassName);
        return m;
    }();
    return map;
}

void score_board::ApplyScheme(tessel::IScheme* scheme) {
    pheromone::ApplyScheme(scheme);
    // The font drives the line heights in Paint; without a scheme it is 0.
    m_small_font = scheme ? scheme->GetFont("ScoreSmall", IsProportional()) : 0;

    const int32_t b = Scale_Horizontal(310);
    const int32_t c = Scale_Vertical(480);
    const int32_t px10 = Scale_Horizontal(10);
    const int32_t px330 = Scale_Horizontal(330);
    const int32_t px640 = Scale_Horizontal(640);
    // Half and a quarter of a column's width. With unscaled values, b is 310, so these are 155 and
    // 77.
    const int32_t b2 = b >> 1;
    const int32_t b4 = b >> 2;
    const auto t = [](double v) { return static_cast<int32_t>(v); };
    // Start point, end point, bounds and panel size of one list. With unscaled values the left
    // lists start at x -155 and the right ones at 795, that is 155 beyond either edge of a 640
    // wide screen. The large lists end at 145 and 475 without changing height, so they slide in
    // purely sideways.
    struct placement {
        int32_t sx, sy, ex, ey, cw, ch, w, h;
    } const places[kLists] = {
        {-b2, b4, b2 - px10, t(0.75 * c), t(0.75 * b), t(0.25 * c), b - t(0.12 * b), t(0.25 * c)},
        {px640 + b2, b4, b2 - px10 + px330 + t(0.12 * b), t(0.75 * c), t(0.75 * b), t(0.25 * c),
         b - t(0.12 * b), t(0.25 * c)},
        {-b2, b4, b2 - px10, b4, b, t(0.75 * c), b, t(0.75 * c)},
        {px640 + b2, b4, b2 - px10 + px330, b4, b, t(0.75 * c), b, t(0.75 * c)},
    };
    for (int32_t i = 0; i < kLists; ++i) {
        control::player_list* list = m_lists[i];
        const placement& p = places[i];
        // The two small lists get square items a quarter of the scaled height, 120 when unscaled.
        // The large lists use the full column width.
        if (i < 2)
            list->set_size(static_cast<float>(t(0.25 * c)), static_cast<float>(t(0.25 * c)));
        else
            list->set_size(static_cast<float>(b), static_cast<float>(b));
        list->set_tiling(1);
        list->place(static_cast<float>(p.sx), static_cast<float>(p.sy), static_cast<float>(p.ex),
                    static_cast<float>(p.ey));
        list->set_bounds(0, 0, p.cw, p.ch);
        // The negative of the left column's end point in the top row. Unscaled it is (-145, -77),
        // which added to the large lists' end points gives x 0 and 330: two columns of 310 with 20
        // between them.
        list->set_list_offset(-(b2 - px10), -b4);
        list->SetDimensions(p.w, p.h);
        list->set_team(kListSetups[i].team);
        // Hidden until the opening state, where on_state_changed makes the lists visible and
        // starts the slide.
        list->set_visible(false);
    }
    for (int32_t i = 0; i < kLists; ++i) m_lists[i]->SetBackgroundColor(kListSetups[i].background);
}

void score_board::Reset() {
    for (control::player_list* list : m_lists) list->ClearItems();
    // The rows come back at the next update rather than half a second on.
    m_next_refresh = -1.0f;
}

void score_board::ShowPanel(bool state) {
    if (state) {
        // Showing a board that is already open changes nothing, so repeated calls do not empty the
        // lists or restart the slide.
        if (IsShown() && get_state() != kStateClosing) return;
        // Shown again while sliding out: open again first, or the fade
        // ending in the update below would hide the board just shown (with
        // no local player nothing else would restart the opening).
        if (get_state() == kStateClosing) set_state(kStateOpening);
        // The rows are cleared and filled before the panel is activated, so it appears with
        // current data.
        Reset();
        Update();
        Activate();
        MoveToFront();
        SetMouseInputAccepted(true);
        g_iHudExtraHideBits |= kHideHudBit;
        update_if_shown();
        return;
    }
    // The HUD comes back as soon as hiding is asked for, without waiting for the slide, and also
    // when the board was not shown at all.
    g_iHudExtraHideBits &= ~kHideHudBit;
    // The first call to hide starts the slide. A call that comes while the board is closing or
    // already hidden goes straight to the base class below.
    if (get_state() != kStateClosing && IsShown()) {
        // The lists slide out first; the fade's end hides the panel.
        set_state(kStateClosing);
        return;
    }
    pheromone::ShowPanel(false);
}

void score_board::on_state_changed(int32_t state) {
    if (state == kStateOpening) {
        for (control::player_list* list : m_lists) {
            // The lists were hidden by ApplyScheme, so they are enabled and made visible before
            // the slide starts.
            list->set_enabled(true);
            list->set_visible(true);
            list->open(kSlideSeconds);
        }
    } else if (state == kStateClosing) {
        for (control::player_list* list : m_lists) list->close(kSlideSeconds);
    }
}

void score_board::FireGameEvent(IGameEvent* event) {
    if (!event) return;
    // The texts are read from this event alone; a qxtv_status event just leads to the update at
    // the end.
    if (std::strcmp(event->GetName(), "server_spawn") == 0) {
        char address[kSafeNameBytes];
        std::snprintf(address, sizeof address, "%s:%i", event->GetString("address", ""),
                      static_cast<int>(event->GetInt("port", 0)));
        widen(address, s_address, sizeof s_address);
        char safe[kSafeNameBytes];
        Text_MakeDisplaySafe(event->GetString("mapname", ""), safe, kSafeNameBytes);
        widen(safe, s_map, sizeof s_map);
        Text_MakeDisplaySafe(event->GetString("hostname", ""), safe, kSafeNameBytes);
        widen(safe, s_host, sizeof s_host);
    }
    // A hidden board needs no update, since the texts are kept in the statics until it is shown.
    if (IsShown()) Update();
}

void score_board::Update() {
    pheromone::Update();
    for (control::player_list* list : m_lists) list->think();
    // Rows and titles are refreshed at intervals, while the lists above think at every update.
    // Reset sets the time to -1, which lies before any game time and so makes the refresh due at
    // once.
    if (m_next_refresh < engineglobals::Now()) {
        refresh_counts();
        refresh_titles();
        m_next_refresh = engineglobals::Now() + kRefreshSeconds;
    }
}

void score_board::refresh_counts() {
    IGameResources* resources = CurrentGameResources();
    // Without the resources, the rows and the previous totals stay as they are.
    if (!resources) return;
    s_ping_sum = 0;
    s_player_count = 0;
    const int32_t last = engineglobals::MaxClients();
    // Player indices start at 1 and include MaxClients itself.
    for (int32_t index = 1; index <= last; ++index) {
        // Every list takes, keeps or drops the player's row, so a player who
        // changed team or left moves or goes.
        for (control::player_list* list : m_lists) list->update_player(index);
        // This test comes after the lists have seen the index. Placed before them, it would leave
        // the row of a player who disconnected in its list.
        if (!resources->PlayerIsConnected(index)) continue;
        s_ping_sum += resources->PlayerPingOf(index);
        ++s_player_count;
    }
}

// Builds each list's heading from the row count, the team text and the score. With the text
// "Ants", three rows and a score of 2 it reads "3 Ants (2)"; with a score of 0 it reads "3 Ants".
void score_board::refresh_titles() {
    for (int32_t i = 0; i < kLists; ++i) {
        control::player_list* list = m_lists[i];
        const int32_t count = list->GetItemCount();
        const C_Team* team = Team_FindByNumber(kListSetups[i].team);
        const int32_t score = team ? team->GetTeamScore() : 0;

        // If the token has no localised text, the team's own name is used, or an empty text when
        // there is no such team.
        char16_t team_text[64];
        if (const char16_t* text =
                localised(count > 1 ? kListSetups[i].token_several : kListSetups[i].token_one))
            format_wide(team_text, sizeof team_text, text, 0, nullptr);
        else
            widen(team ? team->GetTeamNameText() : "", team_text, sizeof team_text);

        char16_t count_text[16];
        char16_t score_text[16];
        Number(count_text, sizeof count_text, count);
        Number(score_text, sizeof score_text, score);
        char16_t title[128];
        // For one row or none the number is left out and the text for one is used. A score below 1
        // leaves out the brackets; the format then simply does not refer to the last argument.
        if (count <= 1) {
            const char16_t* args[] = {team_text, score_text};
            format_wide(title, sizeof title, score < 1 ? u"%s1" : u"%s1 (%s2)", 2, args);
        } else {
            const char16_t* args[] = {count_text, team_text, score_text};
            format_wide(title, sizeof title, score < 1 ? u"%s1 %s2" : u"%s1 %s2 (%s3)", 3, args);
        }
        // The title is shown as the caption of the list's "name" column.
        list->ChangeColumn(0, "name", title);
    }
}

// Fills the lines from the top and returns how many are in use: six during a round with a known
// time, otherwise five. Each line has room for kServerTextChars characters.
int32_t score_board::server_lines(char16_t lines[6][kServerTextChars]) {
    constexpr int32_t bytes = kServerTextChars * static_cast<int32_t>(sizeof(char16_t));
    format_wide(lines[0], bytes, s_host, 0, nullptr);

    // At least 1, because the average ping below is divided by it. With no players counted, the
    // line therefore shows 1.
    const int32_t players = s_player_count > 0 ? s_player_count : 1;
    char narrow[64];
    char16_t rest[kServerTextChars];
    std::snprintf(narrow, sizeof narrow, "%i / %i", static_cast<int>(players),
                  static_cast<int>(engineglobals::MaxClients()));
    widen(narrow, rest, sizeof rest);
    Line(lines[1], bytes, "#ScoreBoard_Players", rest);
    Line(lines[2], bytes, "#ScoreBoard_Address", s_address);
    Line(lines[3], bytes, "#ScoreBoard_MapName", s_map);
    // A whole-number division: a sum of 250 over 4 players gives 62.
    Number(rest, sizeof rest, s_ping_sum / players);
    Line(lines[4], bytes, "#ScoreBoard_AveragePing", rest);

    // Emptied first, because the caller's buffer lives on between paints and would otherwise still
    // hold the last round's time.
    lines[5][0] = u'\0';
    const c_game_rules* rules = Get_GameRules();
    const int32_t elapsed = rules ? rules->round_elapsed() : -1;
    // Both missing rules and an elapsed time of -1 mean that there is no time to show.
    if (elapsed == -1) return 5;
    // Minutes are not carried into hours: 125 seconds become "02:05" and 3661 become "61:01".
    std::snprintf(narrow, sizeof narrow, "%02i:%02i", static_cast<int>(elapsed / 60),
                  static_cast<int>(elapsed % 60));
    widen(narrow, rest, sizeof rest);
    Line(lines[5], bytes, "#ScoreBoard_RoundTime", rest);
    return 6;
}

void score_board::Paint() {
    pheromone::Paint();
    for (control::player_list* list : m_lists) list->paint();
    tessel::ISurfaceService* surface = tessel::GetSurfaceService();
    if (!surface) return;
    // One static buffer for all boards, filled anew at each paint, so nothing may keep a pointer
    // to its lines.
    static char16_t lines[6][kServerTextChars];
    const int32_t count = server_lines(lines);
    const int32_t m_height = surface->GetFontTall(m_small_font);
    // With a font 10 pixels high the step is 12. On a 480 high screen the first line is at 410 and
    // the sixth at 470, which just reaches the bottom edge.
    const int32_t step = static_cast<int32_t>(kLineSpacing * static_cast<float>(m_height));
    const int32_t centre = Get_ScreenWidth() / 2;
    // The lines fade together with the panel. The value is narrowed to a byte, so it has to lie
    // between 0 and 255.
    const int32_t alpha = static_cast<int32_t>(fade().current);
    int32_t y = Get_ScreenHeight() - kLinesAboveBottom * m_height;
    surface->DrawSetTextFont(m_small_font);
    surface->DrawSetTextColor(Color(255, 255, 255, static_cast<uint8_t>(alpha)));
    for (int32_t i = 0; i < count; ++i, y += step) {
        // Half of the text's own width is taken off the screen's centre, so each line is centred
        // by itself.
        surface->DrawSetTextPos(centre - Text_PixelWidth(m_small_font, lines[i]) / 2, y);
        surface->DrawPrintText(lines[i], V_WideLength(lines[i]), 0);
    }
}

}  // namespace qm::dialog
