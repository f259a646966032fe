/*
 * Keeps a stack of notices for deaths, captures and aborted captures and draws them against the
 * panel's right edge. A game event reaches FireGameEvent, which takes a row from choose_row and
 * passes it to the handler for that event. The handler fills in colours, texts and icon, prints a
 * console line and calls finish_row for the layout and the hold time. Paint then walks the rows,
 * and paint_row holds, fades and finally drops each one. A row is in use while its icon is set, so
 * clearing the icon is what frees it.
 */
#include "hud/huddeath.h"

#include <algorithm>
#include <cstring>

#include "engine/engineclient.h"
#include "engine/gameevents.h"
#include "engine/globals.h"
#include "engine/tesselimage.h"
#include "entities/gameresources.h"
#include "frame/clienteffectprecache.h"
#include "frame/engineinterfaces.h"
#include "hud/hudmanager.h"
#include "hud/hudtexture.h"
#include "lattice/strtools.h"
#include "plinth/dbg.h"
#include "tessel/toolkit.h"

CLIENTEFFECT_REGISTER_BEGIN(precache_death)
CLIENTEFFECT_MATERIAL("sprites/cp_ant")
CLIENTEFFECT_MATERIAL("sprites/cp_termite")
CLIENTEFFECT_MATERIAL("sprites/cp_empty")
CLIENTEFFECT_REGISTER_END()

namespace qm::hud {

namespace {

constexpr const char* kEventDeath = "player_death";
constexpr const char* kEventCaptured = "player_capture_point_succeed";
constexpr const char* kEventAborted = "player_capture_point_aborted";
constexpr const char* kSkullIcon = "d_skull";
constexpr const char* kWorldIcon = "d_world";
constexpr const char* kTeammateIcon = "d_teammate";

// The sway of a fading row: pixels and cycles per second.
constexpr float kSwayAmplitude = 50.0f;
constexpr float kSwayFrequency = 0.75f;

// A console line is cut here; the names in it come from the server.
constexpr int32_t kConsoleBytes = 512;

// Icons by team, for the captures and the aborted captures; teams 2 to 4.
constexpr const char* kCapturedIcons[3] = {"d_cp_ant", "d_cp_termite", "d_cp_wasp"};
constexpr const char* kAbortedIcons[3] = {"d_cp_ant_protect", "d_cp_termite_protect", "d_cp_wasp_protect"};

// Team 2 takes entry 0 and team 4 entry 2. Other numbers give null, which finish_row replaces with
// the skull.
const char* IconByTeam(const char* const (&icons)[3], int32_t team) {
    return team >= 2 && team <= 4 ? icons[team - 2] : nullptr;
}

// 8-bit text into a row's text, cut to fit; answers the length.
int32_t ToRowText(const char* text, char16_t (&out)[death::kTextChars]) {
    out[0] = u'\0';
    if (text && text[0]) {
        if (tessel::ILocalizeService* localize = tessel::GetLocalizeService()) {
            // The size is in bytes, not characters.
            localize->ConvertNarrowToWide(text, out, static_cast<int32_t>(sizeof out));
        } else {
            // Without the service each byte is widened through unsigned char, so 0xE9 becomes
            // 0x00E9 and not 0xFFE9.
            int32_t i = 0;
            for (; i < death::kTextChars - 1 && text[i]; ++i)
                out[i] = static_cast<char16_t>(static_cast<unsigned char>(text[i]));
            out[i] = u'\0';
        }
    }
    // Ends the text whatever the conversion left behind, so a length never counts past the array.
    out[death::kTextChars - 1] = u'\0';
    int32_t length = 0;
    while (length < death::kTextChars && out[length]) ++length;
    return length;
}

// Sums the widths of the single characters; without a surface the width is 0.
int32_t TextWide(HFont font, const char16_t* text, int32_t length) {
    tessel::ISurfaceService* surface = tessel::GetSurfaceService();
    if (!surface) return 0;
    int32_t wide = 0;
    for (int32_t i = 0; i < length; ++i) wide += surface->GetCharacterWidth(font, text[i]);
    return wide;
}

// The player index behind a user id, as the engine maps them.
int32_t PlayerForUser(IGameEvent* event, const char* key) {
    return g_pEngineClient ? g_pEngineClient->GetPlayerForUserID(event->GetInt(key, 0)) : 0;
}

// A name of the game resources; empty for the world and for slots the
// resources do not hold.
const char* NameOf(IGameResources* resources, int32_t index) {
    if (index <= 0) return "";
    const char* name = resources->PlayerNameOf(index);
    return name ? name : "";
}

// The alpha stored in a row is not used for drawing: paint_row puts in its own as the row fades.
Color Opaque(Color colour) { return Color(colour.r(), colour.g(), colour.b(), 255); }

}  // namespace

QM_HUD_PANEL_MAPS_DEFINE(death, "death", tessel::Panel)

death::death() : CHudElement("death"), tessel::Panel(nullptr, "HudDeathNotice") {
    GetMessageMap();
    GetAnimationMap();
    GetKeyBindingMap();
    HudElement_ParentToViewport(this);
    SetHiddenBits(0x40);
}

void death::Init() {
    for (row& r : m_rows) r = row();
    m_current = 0;
    // The rows are cleared at each Init, but the listeners are added once, the first time the
    // event manager is there.
    if (g_pGameEventManager && !m_listening) {
        g_pGameEventManager->AddListener(this, kEventDeath, false);
        g_pGameEventManager->AddListener(this, kEventCaptured, false);
        g_pGameEventManager->AddListener(this, kEventAborted, false);
        m_listening = true;
    }
}

bool death::WantsToDraw() { return CHudElement::WantsToDraw() && m_rows[m_current].icon != nullptr; }

void death::ApplyScheme(tessel::IScheme* scheme) {
    tessel::Panel::ApplyScheme(scheme);
    if (scheme) {
        m_death_font = scheme->GetFont("DeathNotice", IsProportional());
        m_notice_font = scheme->GetFont("CPNotice", IsProportional());
    }
    SetBackgroundPainted(false);
    tessel::ISchemeService* schemes = tessel::GetSchemeService();
    m_row_background = schemes ? schemes->GetImage("hud/gradiant_line_tb", true) : nullptr;
}

// Called by choose_row for each notice, so a row gets the font handles of the scheme in force at
// that moment. Without a scheme the earlier handles stay.
void death::refresh_fonts() {
    tessel::ISchemeService* schemes = tessel::GetSchemeService();
    tessel::IScheme* scheme = schemes ? schemes->GetIScheme(GetScheme()) : nullptr;
    if (!scheme) return;
    m_death_font = scheme->GetFont("DeathNotice", IsProportional());
    m_notice_font = scheme->GetFont("CPNotice", IsProportional());
}

// Looks for a free row after the current one, then from the start up to it: with four rows and row
// 1 current, it tries 2, 3, 0. If those are all in use, the row after the current one is
// overwritten, going round from the last to 0. The choice becomes the current row, from which
// Paint takes its order.
death::row& death::choose_row() {
    int32_t chosen = -1;
    for (int32_t i = m_current + 1; i < kRows && chosen < 0; ++i)
        if (!m_rows[i].icon) chosen = i;
    for (int32_t i = 0; i < m_current && chosen < 0; ++i)
        if (!m_rows[i].icon) chosen = i;
    if (chosen < 0) chosen = m_current + 1 < kRows ? m_current + 1 : 0;
    m_current = chosen;
    refresh_fonts();
    return m_rows[chosen];
}

void death::FireGameEvent(IGameEvent* event) {
    // The handlers use the game resources without a null test of their own, so this check has to
    // come before them.
    if (!event || !CurrentGameResources()) return;
    row& r = choose_row();
    const char* name = event->GetName();
    if (!name) return;
    if (std::strcmp(name, kEventDeath) == 0)
        on_player_death(event, r);
    else if (std::strcmp(name, kEventCaptured) == 0)
        on_capture_succeeded(event, r);
    else if (std::strcmp(name, kEventAborted) == 0)
        on_capture_aborted(event, r);
}

void death::on_player_death(IGameEvent* event, row& r) {
    IGameResources* resources = CurrentGameResources();
    const int32_t killer = PlayerForUser(event, "attacker");
    const int32_t victim = PlayerForUser(event, "userid");
    const char* weaponText = event->GetString("weapon", "");
    const char* weapon = weaponText ? weaponText : "";

    // Emptied before the early return below, so a victim on a team under 2 gives no notice and
    // leaves the row free.
    r.icon = nullptr;
    r.font = m_death_font;
    // A killer of 0 is no player, so the death is laid out like a suicide, without a killer's
    // name.
    r.self_kill = killer == 0 || killer == victim;
    if (resources->PlayerTeamOf(victim) < 2) return;

    // Without a player on a side, that side keeps the colour its row had.
    if (victim > 0) r.victim_color = resources->TeamColorOf(resources->PlayerTeamOf(victim));
    if (killer > 0) r.killer_color = resources->TeamColorOf(resources->PlayerTeamOf(killer));
    r.victim_color = Opaque(r.victim_color);
    r.killer_color = Opaque(r.killer_color);

    const char* victimName = NameOf(resources, victim);
    const char* killerName = NameOf(resources, killer);
    r.victim_length = ToRowText(victimName, r.victim);
    r.killer_length = ToRowText(killerName, r.killer);

    char iconName[kIconNameBytes];
    // The weapon text picks the icon and also the wording: "teammate" becomes d_teammate, which
    // turns the icon red and changes the console line, and "world" becomes d_world, which reads as
    // "died" when there is no other killer.
    V_FormatN(iconName, sizeof iconName, "d_%s", weapon);
    r.icon = g_HudManager.GetIcon(iconName);
    r.teammate = std::strcmp(iconName, kTeammateIcon) == 0;
    const bool byWorld = std::strcmp(iconName, kWorldIcon) == 0;

    // The names and the weapon are the server's: they only ever fill the
    // arguments of a fixed format.
    char line[kConsoleBytes];
    if (r.self_kill) {
        V_FormatN(line, sizeof line, "%s%s", victimName, byWorld ? " died" : " killed self");
    } else {
        V_FormatN(line, sizeof line, "%s%s%s", killerName, r.teammate ? " killed his teammate " : " killed ",
                  victimName);
    }
    // Continues at the terminator with only the room that is left. After a full line of 511
    // characters that is one byte, enough for the terminator alone.
    if (weapon[0] && !byWorld && !r.teammate) {
        const size_t used = std::strlen(line);
        V_FormatN(line + used, static_cast<int32_t>(sizeof line - used), " with %s", weapon);
    }
    Msg("%s\n", line);
    finish_row(r);
}

// Reuses the layout of a kill: the capturing players stand on the killer's side and the place on
// the victim's, both in the team's colour.
void death::on_capture_succeeded(IGameEvent* event, row& r) {
    IGameResources* resources = CurrentGameResources();
    const int32_t team = event->GetInt("team", 0);
    const char* usersText = event->GetString("users", "");
    const char* locationText = event->GetString("location_name", "");
    const char* users = usersText ? usersText : "";
    const char* location = locationText ? locationText : "";

    r.font = m_notice_font;
    r.killer_color = r.victim_color = Opaque(resources->TeamColorOf(team));
    r.self_kill = false;
    r.teammate = false;
    const char* iconName = IconByTeam(kCapturedIcons, team);
    r.icon = iconName ? g_HudManager.GetIcon(iconName) : nullptr;
    r.victim_length = ToRowText(location, r.victim);
    r.killer_length = ToRowText(users, r.killer);
    Msg("%s captured the %s area\n", users, location);
    finish_row(r);
}

// Laid out like a capture, with the one player who stopped it on the killer's side.
void death::on_capture_aborted(IGameEvent* event, row& r) {
    IGameResources* resources = CurrentGameResources();
    const int32_t player = PlayerForUser(event, "userid");
    if (resources->PlayerTeamOf(player) < 2) return;
    const int32_t team = event->GetInt("team", 0);
    const char* locationText = event->GetString("location_name", "");
    const char* location = locationText ? locationText : "";
    const char* name = NameOf(resources, player);

    r.font = m_notice_font;
    if (player > 0) r.killer_color = r.victim_color = resources->TeamColorOf(team);
    r.killer_color = Opaque(r.killer_color);
    r.victim_color = Opaque(r.victim_color);
    r.self_kill = false;
    r.teammate = false;
    const char* iconName = IconByTeam(kAbortedIcons, team);
    r.icon = iconName ? g_HudManager.GetIcon(iconName) : nullptr;
    r.victim_length = ToRowText(location, r.victim);
    r.killer_length = ToRowText(name, r.killer);
    Msg("%s aborted the %s area\n", name, location);
    finish_row(r);
}

// Expects the font, the texts and their lengths to be set, since the positions are measured from
// them.
void death::finish_row(row& r) {
    // A weapon without an icon of its own and a team outside the tables both end up with the
    // skull. If that is missing too, the row stays free.
    if (!r.icon) r.icon = g_HudManager.GetIcon(kSkullIcon);
    if (!r.icon) return;
    // A table entry may leave out its height: such an icon has no shape to
    // scale by, and the row goes without it rather than divide by zero.
    const int32_t iconTall = r.icon->Height();
    if (iconTall <= 0) {
        r.icon = nullptr;
        return;
    }
    // Any ratio beyond the screen's width is as good as that width.
    r.icon_ratio = std::clamp(r.icon->Width() / iconTall, 0, 1 << 16);
    // The ratio is a whole number: an icon of 96 by 32 gives 3, and one of 80 by 32 is cut to 2.
    const int32_t iconWide = kIconSide * r.icon_ratio;

    // The x values are distances back from the right edge to where each part starts, with gaps of
    // 5 pixels. For a victim's name 60 wide, an icon 32 wide and a killer's name 40 wide they are
    // 65, 102 and 147, so the killer's name ends 5 pixels before the icon.
    const int32_t victimWide = TextWide(r.font, r.victim, r.victim_length);
    r.victim_x = victimWide + 5;
    r.icon_x = victimWide + 10 + iconWide;
    r.icon_y = 3;
    tessel::ISurfaceService* surface = tessel::GetSurfaceService();
    const int32_t fontTall = surface ? surface->GetFontTall(r.font) : 0;
    // Centres the text in the row's height: a row of 20 and a font of 12 would give 4.
    r.victim_y = r.killer_y = kRowTall / 2 - fontTall / 2;
    if (!r.self_kill && r.killer_length > 0) r.killer_x = TextWide(r.font, r.killer, r.killer_length) + r.icon_x + 5;

    // A reused row may still carry the wave of its last fade; paint_row starts a new one when the
    // hold ends.
    r.wave.stop();
    r.wave.set_own_clock(true);
    // This time also tells the row's state: above 0 the row is held, and 0 means it is fading.
    r.hold_until = engineglobals::Now() + kHoldSeconds;
}

void death::Paint() {
    int32_t wide = 0, tall = 0;
    GetDimensions(wide, tall);
    int32_t top = 0;
    // Oldest first: the rows after the newest, then those up to it.
    for (int32_t n = 1; n <= kRows; ++n) {
        // The remainder wraps the index: with four rows and row 2 current the order is 3, 0, 1, 2,
        // which puts the newest at the bottom.
        row& r = m_rows[(m_current + n) % kRows];
        if (!r.icon) continue;
        paint_row(r, wide, top);
        // Only rows in use add height, so the stack closes up when one above is dropped.
        top += kRowTall;
    }
}

void death::paint_row(row& r, int32_t right, int32_t top) {
    tessel::ISurfaceService* surface = tessel::GetSurfaceService();
    if (!surface) return;
    const float now = engineglobals::Now();
    surface->DrawSetTextFont(r.font);

    // Entered once for each notice, at the first paint after its hold time: zeroing hold_until
    // closes this test and marks the row as fading.
    if (r.hold_until > 0.0f && now > r.hold_until) {
        r.fade_start = now;
        r.hold_until = 0.0f;
        r.wave.start(kWaveSine, 0.0f, kSwayAmplitude, kSwayFrequency, 0.0f, kFadeSeconds);
    }
    int32_t alpha = 255;
    int32_t sway = 0;
    const bool fading = r.hold_until == 0.0f;
    if (fading) {
        sway = static_cast<int32_t>(r.wave.value(engineglobals::FrameTime()));
        // Opacity runs out one second after the fade starts: 0.4 seconds in, 255 - 102 leaves 153.
        // Values outside 0 to 255 draw as fully transparent, so a late frame cannot wrap round to
        // a visible alpha.
        const float faded = 255.0f - (now - r.fade_start) * 255.0f;
        alpha = faded >= 0.0f && faded <= 255.0f ? static_cast<int32_t>(faded) : 0;
    }

    if (m_row_background) {
        m_row_background->SetPosition(right / 2, top);
        m_row_background->SetSize(right / 2, kRowTall);
        m_row_background->SetColor(Color(255, 255, 255, alpha));
        m_row_background->Paint();
    }
    // Names and icon are all placed from this edge, so they sway together while the background
    // stays still.
    const int32_t edge = right - sway;
    if (!r.self_kill) {
        surface->DrawSetTextColor(Color(r.killer_color.r(), r.killer_color.g(), r.killer_color.b(), alpha));
        surface->DrawSetTextPos(edge - r.killer_x, top + r.killer_y);
        surface->DrawPrintText(r.killer, r.killer_length, 0);
    }
    const Color tint = r.teammate ? Color(255, 0, 0, alpha) : Color(255, 255, 255, alpha);
    r.icon->Draw(edge - r.icon_x, top + r.icon_y, kIconSide * r.icon_ratio, kIconSide, tint);
    surface->DrawSetTextColor(Color(r.victim_color.r(), r.victim_color.g(), r.victim_color.b(), alpha));
    surface->DrawSetTextPos(edge - r.victim_x, top + r.victim_y);
    surface->DrawPrintText(r.victim, r.victim_length, 0);

    // Frees the row once the fade's wave has stopped. The second test catches a clock that went
    // back: a row held until about 500 would otherwise stay for minutes after the time restarts
    // near 0.
    if ((fading && r.wave.waveform == kWaveNone) || r.hold_until > now + kHoldSeconds) r.icon = nullptr;
}

}  // namespace qm::hud
