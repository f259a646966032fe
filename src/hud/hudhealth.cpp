/*
 * Draws the local player's HUD layer anew each frame from the player, the rules, the team's queens
 * and the capture points. ApplyScheme lays out the long-lived icon items and loads the font. Paint
 * then stops early without a local player, team or surface, and otherwise runs the painters one
 * after another on the same surface. What they keep between frames (bank count, queen healths,
 * last weapon, last target and the timers) is there to notice a change and start or continue an
 * animation. Each helper leaves its own text colour behind, so a painter sets the colour it needs
 * before printing.
 */
#include "hud/hudhealth.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>

#include "engine/globals.h"
#include "engine/tessel.h"
#include "entities/c_basecombatweapon.h"
#include "entities/gameresources.h"
#include "frame/c_team.h"
#include "frame/clienteffectprecache.h"
#include "frame/cliententitylist.h"
#include "frame/engineinterfaces.h"
#include "game/player/c_qm_team.h"
#include "game/player/qm_player.h"
#include "game/ui/mode.h"
#include "game/world/c_game_rules.h"
#include "game/world/capture_point.h"
#include "game/world/queen.h"
#include "game/world/structure.h"
#include "hud/hudmanager.h"
#include "hud/hudtexture.h"
#include "math/mathlib.h"
#include "tessel/toolkit.h"

// Apart from the three pheromone sprites, these names repeat the strings given to the sprite
// constructors and to set_icon below, so an icon that is renamed there has to be renamed here too.
CLIENTEFFECT_REGISTER_BEGIN(precache_health)
CLIENTEFFECT_MATERIAL("sprites/cp_ant")
CLIENTEFFECT_MATERIAL("sprites/cp_termite")
CLIENTEFFECT_MATERIAL("sprites/cp_empty")
CLIENTEFFECT_MATERIAL("tessel/hud/gradiant_line_v_bt")
CLIENTEFFECT_MATERIAL("sprites/queen_ant")
CLIENTEFFECT_MATERIAL("sprites/queen_termite")
CLIENTEFFECT_MATERIAL("sprites/plant_icon1")
CLIENTEFFECT_MATERIAL("sprites/pheromone-ant")
CLIENTEFFECT_MATERIAL("sprites/pheromone-termite")
CLIENTEFFECT_MATERIAL("sprites/pheromone-wasp")
CLIENTEFFECT_REGISTER_END()

namespace qm::hud {

namespace {

constexpr int32_t kItemFlags = qm::control::pheromone::kFlagMouse;

// The index pack only sets how many elements are built: the comma expression discards each index,
// and every element gets the same two constructor arguments.
template <size_t... I>
std::array<qm::control::pheromone, sizeof...(I)> make_items(std::index_sequence<I...>) {
    return {{((void)I, qm::control::pheromone(kItemFlags, nullptr))...}};
}

// Literals passed to H and V are coordinates in a 640 by 480 layout, the size ApplyScheme gives to
// the full-screen panel.
int32_t H(int32_t value) { return Scale_Horizontal(value); }
int32_t V(int32_t value) { return Scale_Vertical(value); }

bool is_worker(int32_t class_id) { return class_id == 1 || class_id == 8 || class_id == 15; }

// Sums the width of each character, so the result is right for print only when the surface's
// current font is the one passed here.
int32_t text_width(tessel::ISurfaceService* surface, HFont font, const char16_t* text) {
    int32_t wide = 0;
    for (const char16_t* c = text; *c; ++c) wide += surface->GetCharacterWidth(font, *c);
    return wide;
}

int32_t wide_length(const char16_t* text) {
    int32_t n = 0;
    while (text[n]) ++n;
    return n;
}

// Takes neither font nor colour: the text appears in whatever was last set on the surface.
void print(tessel::ISurfaceService* surface, int32_t x, int32_t y, const char16_t* text) {
    surface->DrawSetTextPos(x, y);
    surface->DrawPrintText(text, wide_length(text), 0);
}

// 8-bit text (ASCII from our own formats, or a name from the server) into a
// wide buffer of `chars` characters, cut and terminated.
void to_wide(const char* text, char16_t* out, int32_t chars) {
    if (tessel::ILocalizeService* localize = tessel::GetLocalizeService()) {
        // Terminated before the call, so the buffer holds an empty string should the conversion
        // write nothing.
        out[0] = 0;
        // The size goes over in bytes, not characters: a buffer of 64 characters is passed as 128.
        localize->ConvertNarrowToWide(text, out, chars * static_cast<int32_t>(sizeof(char16_t)));
        return;
    }
    int32_t i = 0;
    // The cast keeps bytes above 127 from being sign-extended into unrelated wide characters.
    // Stopping at chars - 1 leaves room for the terminator.
    for (; text[i] && i < chars - 1; ++i) out[i] = static_cast<unsigned char>(text[i]);
    out[i] = 0;
}

// `at` is the write position and moves on with each call, so several calls build one string. It
// must start at or below chars - 1. A null text adds nothing but still terminates, and text that
// does not fit is cut.
void append(char16_t* out, int32_t chars, int32_t& at, const char16_t* text) {
    for (; text && *text && at < chars - 1; ++text) out[at++] = *text;
    out[at] = 0;
}

// A localised format with positional arguments "%s1", "%s2": the
// arguments are copied in as text, never read as a format.
void construct(char16_t* out, int32_t chars, const char16_t* format, const char16_t* const* args,
               int32_t count) {
    int32_t at = 0;
    out[0] = 0;
    // With no format the result is the empty string set just above; paint_target relies on that to
    // draw nothing.
    if (!format) return;
    for (const char16_t* c = format; *c && at < chars - 1;) {
        // The tests run left to right and stop at the terminator, so a format ending in "%" or
        // "%s" is not read past its end.
        if (c[0] == u'%' && c[1] == u's' && c[2] >= u'1' && c[2] <= u'9') {
            // "%s1" is args[0]. With the arguments "Ant" and "75%", the format "%s1: %s2" becomes
            // "Ant: 75%". A number beyond `count` is skipped and leaves no text.
            const int32_t n = c[2] - u'1';
            if (n < count) append(out, chars, at, args[n]);
            c += 3;
            continue;
        }
        out[at++] = *c++;
        out[at] = 0;
    }
}

// The result can be null, so callers either put an empty string in its place or hand it to
// construct, which accepts null.
const char16_t* localised(const char* token) {
    tessel::ILocalizeService* localize = tessel::GetLocalizeService();
    return localize ? localize->Find(token) : nullptr;
}

}  // namespace

QM_HUD_PANEL_MAPS_DEFINE(health, "health", tessel::EditablePanel)

health::health()
    : CHudElement("health"),
      tessel::EditablePanel(nullptr, "HudHealth"),
      gradient("tessel/hud/gradiant_line_v_bt"),
      cp_empty("sprites/cp_empty"),
      cp_ant("sprites/cp_ant"),
      cp_termite("sprites/cp_termite"),
      bank_icon(kItemFlags, nullptr),
      bank(make_items(std::make_index_sequence<kBankItems>())),
      team_level(make_items(std::make_index_sequence<kTeamLevelItems>())),
      queens(make_items(std::make_index_sequence<kQueenItems>())) {
    GetMessageMap();
    GetAnimationMap();
    GetKeyBindingMap();
    HudElement_ParentToViewport(this);
    SetHiddenBits(kHiddenBits);
}

health::~health() = default;

// ---- Bar ----------------------------------------------------------------------

void health::draw_bar(tessel::ISurfaceService* surface, int32_t x, int32_t y, int32_t width, int32_t height,
                      float fraction, int32_t r, int32_t g, int32_t b, int32_t a) {
    // Scales the caller's alpha by 224/256 for the fill: 128 gives 112. The outline below uses
    // 255/256 and gets 127, so it stands out slightly.
    const int32_t fill_alpha = (a * 224) >> 8;
    // Above 0.98 the bar snaps to full width, which also takes care of amounts over the maximum.
    // With a width of 100, 0.985 would otherwise stop at 98. The fraction must be a real number,
    // so callers rule out a zero divisor first.
    int32_t fill_end =
        fraction > 0.98f ? x + width : x + static_cast<int32_t>(fraction * static_cast<float>(width));
    // A negative amount (health below 0) fills nothing rather than drawing
    // leftwards out of the box.
    if (fill_end < x) fill_end = x;
    if (fill_end > x + width) fill_end = x + width;
    surface->DrawSetColor(r, g, b, fill_alpha);
    surface->DrawFilledRect(x, y, fill_end, y + height);
    surface->DrawSetColor(10, 10, 10, fill_alpha);
    // The dark part starts where the fill ends, so a fraction of 0 gives a plain dark box; the
    // weapon boxes use it that way.
    surface->DrawFilledRect(fill_end, y, x + width, y + height);
    surface->DrawSetColor(255, 255, 255, (a * 255) >> 8);
    surface->DrawOutlinedRect(x - 1, y - 1, x + width + 2, y + height + 2);
}

// ---- Layout -------------------------------------------------------------------

void health::ApplyScheme(tessel::IScheme* scheme) {
    // The base class goes first so that the settings below have the last word.
    tessel::EditablePanel::ApplyScheme(scheme);
    font = scheme ? scheme->GetFont("Default", false) : 0;
    // A full-screen layer over the world: only what it draws may show.
    SetBackgroundPainted(false);
    SetDimensions(H(640), V(480));

    bank_icon.place(static_cast<float>(H(12)), static_cast<float>(V(12)), static_cast<float>(H(12)),
                    static_cast<float>(V(12)));
    bank_icon.set_size(static_cast<float>(H(24)), static_cast<float>(V(24)));
    // Bank items wait above the top edge of the screen until paint_bank gives them a place in the
    // row.
    for (qm::control::pheromone& item : bank) {
        item.place(0.0f, static_cast<float>(-V(24)), 0.0f, static_cast<float>(-V(24)));
        item.set_size(static_cast<float>(H(24)), static_cast<float>(V(24)));
    }

    for (int32_t i = 0; i < kQueenItems; ++i) {
        const float x = static_cast<float>(H(24));
        // Rows are V(48) apart: at scale 1 the five queens sit at 52, 100, 148, 196 and 244.
        const float y = static_cast<float>(V(52) + i * V(48));
        queens[i].place(x, y, x, y);
        queens[i].set_size(static_cast<float>(H(72)), static_cast<float>(V(72)));
        // Starting closed lets paint_queens open an item once its slot really has a queen.
        queens[i].close(0.0f);
        queens[i].set_icon("sprites/queen_ant");
    }
    // Must agree with the ant icon just set on every queen item. Paint compares it with the
    // player's team and swaps the icons on a difference, so a stale value here would leave the
    // wrong queen showing.
    queen_team = 2;

    for (qm::control::pheromone& item : team_level) {
        const float x = static_cast<float>(H(24));
        // One row below the fifth queen, as a starting place only: paint_queens moves the item
        // under the last queen drawn.
        const float y = static_cast<float>(V(52) + 5 * V(48));
        item.place(x, y, x, y);
        item.set_size(static_cast<float>(H(72)), static_cast<float>(V(72)));
        item.open(0.5f);
    }
    // The slot is the team number minus 2, as in paint_queens: slot 0 belongs to team 2 and slot 1
    // to team 3.
    team_level[0].set_icon("sprites/plant_icon1", 0.25f, 0.25f, 0.5f, 0.5f);
    team_level[1].set_icon("sprites/plant_icon1", 0.75f, 0.5f, 1.0f, 0.75f);

    for (qm::control::sprite* cp : {&cp_empty, &cp_ant, &cp_termite}) {
        cp->set_texture(cp->get_texture_name(), qm::control::kSpriteTextureGroup);
        cp->set_alpha(224);
    }
    int32_t wide = 0, tall = 0;
    if (tessel::ISurfaceService* surface = tessel::GetSurfaceService()) surface->GetScreenSize(wide, tall);
    gradient.reload();
    // The strip is two pixels larger than the area it covers and is positioned by its centre. For
    // a screen 640 wide and V(24) equal to 24 it is 642 by 26, centred on 320, 12, so it overhangs
    // the edges by a pixel.
    gradient.set_bounds(0, 0, wide + 2, V(24) + 2);
    gradient.set_offset(static_cast<float>(((wide + 2) >> 1) - 1),
                        static_cast<float>(((V(24) + 2) >> 1) - 1));
}

// ---- Paint --------------------------------------------------------------------

void health::Paint() {
    c_qm_player* player = c_qm_player::get_local_player();
    if (!player) return;
    const int32_t team = player->GetTeamIndex();
    if (!Team_FindByNumber(team)) return;
    tessel::ISurfaceService* surface = tessel::GetSurfaceService();
    if (!surface) return;
    int32_t wide = 0, tall = 0;
    surface->GetScreenSize(wide, tall);

    // 1. The queen items carry the team's queen.
    if (team != queen_team) {
        const char* icon = team == 2 ? "sprites/queen_ant" : (team == 3 ? "sprites/queen_termite" : nullptr);
        if (icon)
            for (qm::control::pheromone& item : queens) item.set_icon(icon);
        // Stored even for a team without an icon of its own, which keeps the previous one; the
        // comparison above then fails until the team changes again.
        queen_team = team;
    }

    // 2.
    surface->DrawSetTextFont(font);
    surface->DrawSetTextColor(Color(255, 255, 255, 255));
    int32_t y_top = V(4);

    // 3. The pheromone bank of a worker.
    c_game_rules* rules = Get_GameRules();
    // Without rules the mode counts as 0, which selects the bank and the queens rather than the
    // capture points.
    const int32_t mode = rules ? rules->m_game_mode : 0;
    // bank_shown doubles as a flag. paint_bank leaves the number of pheromones in use there and
    // any other class sets 50, so the test below it moves the place name down only for a worker.
    // That is why the bank has to be painted before the name.
    if (mode == 0) {
        if (is_worker(player->m_current_class))
            paint_bank(surface, player, wide);
        else
            bank_shown = kBankHidden;
        if (bank_shown < kBankHidden) y_top = V(16);
    }

    // 4. Place name.
    if (player->m_szLastPlaceName[0]) {
        char16_t place[65];
        char narrow[65];
        // The precision limits the read to the size of the field, so a name that fills it without
        // a terminator is still copied correctly.
        std::snprintf(narrow, sizeof narrow, "%.*s", static_cast<int>(sizeof player->m_szLastPlaceName),
                      player->m_szLastPlaceName);
        to_wide(narrow, place, 65);
        const char16_t* heading = localised("#HUD_Location");
        char16_t line[48];
        int32_t at = 0;
        line[0] = 0;
        // Heading, separator and name share one 48-character line; a long place name is cut at its
        // end.
        append(line, 48, at, heading ? heading : u"");
        append(line, 48, at, u": ");
        append(line, 48, at, place);
        print(surface, wide / 2 - text_width(surface, font, line) / 2, y_top, line);
    }

    // 6. / 7. Capture points, or the queens and the team's level.
    if (mode != 0)
        paint_capture_points(surface, player, y_top, wide, tall);
    else
        paint_queens(surface, team);

    // 8.
    paint_weapons(surface, player, wide, tall);

    // 9. Left column.
    char text[64];
    char16_t wtext[64];
    // At scale 1 on a screen 480 high, the left bars start at 414, 434 and 454 and the last ends
    // at 470. The right column starts at 434, so its two bars line up with the lower two on the
    // left.
    const int32_t bar_w = H(110), bar_h = V(16), gap = bar_h / 4, inset = V(4);
    int32_t x = H(10);
    int32_t y = tall - V(66);
    // A maximum of zero would make the division meaningless, so the bar is drawn empty in that
    // case.
    const float hp_max = static_cast<float>(player->m_iMaxHealth);
    std::snprintf(text, sizeof text, "Health : %i / %i", player->m_iHealth, player->m_iMaxHealth);
    draw_bar(surface, x, y, bar_w, bar_h,
             hp_max != 0.0f ? static_cast<float>(player->m_iHealth) / hp_max : 0.0f, 128, 128, 128, 128);
    to_wide(text, wtext, 64);
    // Set again because the queen and weapon painters may have left a faded colour on the surface.
    surface->DrawSetTextColor(Color(255, 255, 255, 255));
    print(surface, x + inset, y + inset, wtext);

    y += bar_h + gap;
    std::snprintf(text, sizeof text, "Carapace : %i / %i", player->m_armor, player->m_max_armor);
    draw_bar(surface, x, y, bar_w, bar_h,
             player->m_max_armor < 1
                 ? 0.0f
                 : static_cast<float>(player->m_armor) / static_cast<float>(player->m_max_armor),
             128, 128, 128, 128);
    to_wide(text, wtext, 64);
    print(surface, x + inset, y + inset, wtext);

    y += bar_h + gap;
    // Stamina is taken as running from 0 to 100, so 50 fills half the bar.
    draw_bar(surface, x, y, bar_w, bar_h, player->m_stamina * 0.01f, 128, 128, 128, 128);
    print(surface, x + inset, y + inset, u"Stamina");

    // 10. Right column: the texts end just inside the bar.
    x = wide - H(120);
    y = tall - V(46);
    std::snprintf(text, sizeof text, "Res : %i / 150", player->m_resources);
    // The factor is 1/150, matching the limit in the text: 75 resources fill half. The manure bar
    // below does the same with 1/20. A changed limit has to change in both text and factor.
    draw_bar(surface, x, y, bar_w, bar_h, static_cast<float>(player->m_resources) * 0.006666667f, 128, 128,
             128, 128);
    to_wide(text, wtext, 64);
    print(surface, x + bar_w - inset - text_width(surface, font, wtext), y + inset, wtext);

    y += bar_h + gap;
    std::snprintf(text, sizeof text, "Manure : %i / 20", player->m_manures);
    draw_bar(surface, x, y, bar_w, bar_h, static_cast<float>(player->m_manures) * 0.05f, 128, 128, 128, 128);
    to_wide(text, wtext, 64);
    print(surface, x + bar_w - inset - text_width(surface, font, wtext), y + inset, wtext);

    // 11.
    paint_target(surface, player, wide);
    paint_gestation(surface, player, wide);
}

// ---- Pheromone bank -------------------------------------------------------------

void health::paint_bank(tessel::ISurfaceService* surface, c_qm_player* player, int32_t wide) {
    const int32_t team = player->GetTeamIndex();
    // The factor is 1/26, applied twice. On a screen 1920 wide with H(12) equal to 36, 1848 / 676
    // is 2.73, cut to a gap of 2; with H(24) equal to 72 the step is 74.
    const int32_t gap =
        static_cast<int32_t>(static_cast<float>(wide - 2 * H(12)) * 0.03846154f * 0.03846154f);
    const int32_t step = gap + H(24);

    // Painted first so that the icon and the items lie on top of it.
    gradient.paint();
    bank_icon.set_team(team);
    bank_icon.think();
    bank_icon.paint();
    // Items advance and are painted before the count is compared below, so a change made there
    // shows from the next frame on.
    for (qm::control::pheromone& item : bank) {
        item.think();
        item.paint();
    }

    // Both counts are copied because the placing loop raises bank_shown while it runs. The row
    // follows the pheromones in use; the number printed at the end is the separate bank total.
    const int32_t n = player->m_pheromones_in_use;
    const int32_t s = bank_shown;
    const float half = static_cast<float>(V(24)) / 2.0f;
    if (n != s) {
        if (n >= kBankItems) {
            // Staggered so the row peels off one item after another.
            float duration = 0.25f;
            // With 10 shown before, each item takes 0.025 s longer than the one before it, from
            // 0.25 s up to 0.85 s for the last. The test avoids dividing by zero when nothing was
            // shown.
            const float stagger = s > 0 ? 0.25f / static_cast<float>(s) : 0.0f;
            for (qm::control::pheromone& item : bank) {
                // Each item keeps its column and heads for a point above the top edge.
                item.set_home(item.get_x(), -half);
                item.close(duration);
                duration += stagger;
            }
        } else if (n > 0 && s < n) {
            // Only the newly added items are placed: going from 2 to 4 touches items 2 and 3. The
            // bank icon stands at H(12), so item i goes i + 1 steps to its right, starting above
            // the edge and ending half an item below it.
            for (int32_t i = s < 0 ? 0 : s; i < kBankItems && i < n; ++i) {
                const float x = static_cast<float>((i + 1) * step + H(12));
                bank[i].place(x, -half, x, half);
                bank[i].open(0.5f);
                bank[i].set_team(team);
                ++bank_shown;
            }
        }
    }

    char text[32];
    char16_t wtext[32];
    std::snprintf(text, sizeof text, "X %i", player->m_pheromones_bank);
    to_wide(text, wtext, 32);
    surface->DrawSetTextColor(Color(255, 255, 255, 255));
    print(surface, H(12) / 2, V(4) + V(12), wtext);
    // Records the count as handled, so the next frame with the same number starts no animation
    // again.
    bank_shown = n;
}

// ---- Queens and team level ---------------------------------------------------------

void health::paint_queens(tessel::ISurfaceService* surface, int32_t team) {
    // The team number indexes g_team_queens, so one out of range gets a count of 0, and the `i <
    // count` test below then keeps the list from being touched.
    const bool listed = team >= 0 && team < kTeamQueenLists;
    const int32_t count = listed ? g_team_queens[team].Count() : 0;
    int32_t last_drawn = -1;
    for (int32_t i = 0; i < kQueenItems; ++i) {
        qm::control::pheromone& item = queens[i];
        item.think();
        const bool has_queen = i < count && g_team_queens[team][i];
        // An item is painted only when it is open and its slot has a queen. The other two cases
        // just start closing or opening it.
        if (item.get_state() == qm::control::pheromone::kStateOpen && has_queen) {
            const int32_t hp = g_team_queens[team][i]->GetHealthAmount();
            char text[32];
            char16_t label[32];
            std::snprintf(text, sizeof text, "Queen %i", i + 1);
            to_wide(text, label, 32);
            const int32_t label_wide = text_width(surface, font, label);
            // Compared before queen_health is overwritten below, so the item is selected only in
            // the frame of a loss: from 1200 to 1150 it is, and in the next frame, still at 1150,
            // it is not.
            item.set_selected(hp < queen_health[i]);
            item.set_team(team);
            item.paint();
            const int32_t x = static_cast<int32_t>(item.get_x());
            const int32_t y = static_cast<int32_t>(item.get_y());
            // The label takes the item's fade as its alpha so that the two appear together.
            surface->DrawSetTextColor(Color(255, 255, 255, ClampToByte(static_cast<int32_t>(item.get_fade()))));
            print(surface, x - label_wide / 2, y + V(14), label);
            // The factor is 1/3000, the same scale as kQueenFullHealth, so 1500 health fills half.
            // The bar is 2 * V(20) wide and centred on the item.
            draw_bar(surface, x - V(20), y - V(6) - V(14), 2 * V(20), V(6),
                     static_cast<float>(hp) * 0.00033333333f, 128, 128, 128, 128);
            queen_health[i] = hp;
            last_drawn = i;
        } else if (item.get_state() == qm::control::pheromone::kStateOpen) {
            item.close(0.5f);
            queen_health[i] = 0;
        } else if (has_queen) {
            // Runs in every frame until the item counts as open, so the first painted frame
            // compares against recent health.
            queen_health[i] = g_team_queens[team][i]->GetHealthAmount();
            item.open(0.5f);
        }
    }

    // Teams 2 to 4 map to items 0 to 2; any other team has no level item.
    if (team < 2 || team > 4) return;
    qm::control::pheromone& level_item = team_level[team - 2];
    level_item.think();
    auto* team_entity = dynamic_cast<c_qm_team*>(Team_FindByNumber(team));
    // A team entity of another type fails the cast and counts as level 0, which hides the item.
    const int32_t level = team_entity ? team_entity->get_upgrade_level() : 0;
    if (level < 1) {
        // Closed only if it isn't already, and still painted afterwards so that the closing can be
        // seen.
        if (level_item.get_state() != qm::control::pheromone::kStateClosed) level_item.close(0.5f);
        level_item.paint();
        return;
    }
    if (level_item.get_state() != qm::control::pheromone::kStateOpen) level_item.open(0.5f);
    // The level sits one row below the last queen drawn. With none drawn, queens[0] stands in,
    // since it keeps its place while closed, and the level lands on the second row.
    const qm::control::pheromone& above = queens[last_drawn >= 0 ? last_drawn : 0];
    const float x = level_item.get_x();
    const float y = above.get_y() + static_cast<float>(V(48));
    level_item.place(x, y, x, y);
    level_item.set_team(team);
    level_item.paint();
    char text[16];
    char16_t wtext[16];
    std::snprintf(text, sizeof text, "%i", level);
    to_wide(text, wtext, 16);
    surface->DrawSetTextColor(Color(255, 255, 255, ClampToByte(static_cast<int32_t>(level_item.get_fade()))));
    print(surface, static_cast<int32_t>(x) - text_width(surface, font, wtext) / 2,
          static_cast<int32_t>(level_item.get_y()) + V(14), wtext);
}

// ---- Capture points ------------------------------------------------------------------

void health::paint_capture_points(tessel::ISurfaceService*, c_qm_player* player, int32_t y_top, int32_t wide,
                                  int32_t tall) {
    const int32_t size = H(32);
    int32_t x = H(10);
    const Vector& here = player->GetWorldPosition();
    // Walks the container in its sorted order, so the icons keep a steady order from left to
    // right.
    for (uint16_t i = g_capture_points.LeftmostNode(); g_capture_points.IsValidIndex(i);
         i = g_capture_points.SuccessorOf(i)) {
        capture_point_queen* point = g_capture_points[i];
        // A null entry takes no place in the row, because x moves on only after an icon is drawn.
        if (!point) continue;
        const Vector& at = point->GetWorldPosition();
        const float dx = here.x - at.x, dy = here.y - at.y, dz = here.z - at.z;
        const bool inside = std::sqrt(dx * dx + dy * dy + dz * dz) <= point->m_radius;
        const float f = point->m_percentage;
        // A second icon, three times the size, appears mid-screen only while the player is within
        // the radius and the capture is partly done; exactly 0 or 1 shows just the row.
        if (inside && f > 0.0f && f < 1.0f) {
            const int32_t large = 3 * size;
            paint_capture_icon(point, (wide - large) / 2, (tall - large) / 2, large, 1.0f);
        }
        paint_capture_icon(point, x, y_top, size, inside ? 1.15f : 1.0f);
        x += H(38);
    }
}

void health::paint_capture_icon(capture_point_queen* point, int32_t x, int32_t y, int32_t size, float scale) {
    const float f = point->m_percentage;
    const float centre_x = static_cast<float>(x + size / 2);
    const float centre_y = static_cast<float>(y + size / 2);
    // The same few sprites serve every point and both sizes, so position, bounds, scale and alpha
    // are all set again before each paint; a value left out would carry over from the previous
    // icon.
    auto draw = [&](qm::control::sprite* sprite, float alpha) {
        sprite->set_offset(centre_x, centre_y);
        sprite->set_bounds(0, 0, size, size);
        sprite->set_scale(scale, scale);
        sprite->set_alpha(ClampToByte(static_cast<int32_t>(alpha * 224.0f)));
        sprite->paint();
    };
    // Owner and capturer are cross-faded by progress: at 0.25 the owner gets alpha 168 and the
    // capturer 56. A share of zero is not drawn.
    if (1.0f - f != 0.0f) {
        const int32_t owner = point->GetTeamIndex();
        qm::control::sprite* own = owner == 2 ? &cp_ant : (owner == 3 ? &cp_termite : nullptr);
        // A point held by neither team 2 nor 3 shows its own sprite, or the empty one if it has
        // none, so `own` is not null when drawn.
        if (!own) own = point->get_sprite();
        if (!own) own = &cp_empty;
        draw(own, 1.0f - f);
    }
    if (f != 0.0f) {
        qm::control::sprite* capturer =
            point->m_capture_team == 2 ? &cp_ant : (point->m_capture_team == 3 ? &cp_termite : nullptr);
        if (capturer) draw(capturer, f);
    }
    // The percentage is cut, not rounded: 0.005 gives 0 and no progress bar, while 0.995 gives 99
    // and still shows one.
    const int32_t percent = static_cast<int32_t>(f * 100.0f);
    if (percent < 1 || percent > 99) return;
    tessel::ISurfaceService* surface = tessel::GetSurfaceService();
    if (!surface) return;
    const int32_t y0 = y + size + 10;
    // The thickness follows the icon: 2 pixels for a size of 32, 6 for 96.
    const int32_t bar_h = size / 14;
    surface->DrawSetColor(0, 255, 0, 224);
    surface->DrawOutlinedRect(x - 1, y0 - 1, x + size + 2, y0 + bar_h + 2);
    surface->DrawSetColor(0, 0, 0, 128);
    surface->DrawFilledRect(x, y0, x + size, y0 + bar_h);
    surface->DrawSetColor(0, 255, 0, 224);
    // The fill covers the outline from its left edge and ends 2 pixels past the progress: at 0.5
    // with a size of 32 it ends at x + 18.
    surface->DrawFilledRect(x - 1, y0 - 1,
                            static_cast<int32_t>(static_cast<float>(x) + f * static_cast<float>(size) + 2.0f),
                            y0 + bar_h + 2);
}

// ---- Weapons -------------------------------------------------------------------------

namespace {

// The HUD texture named like the weapon's class, else the generic ones.
const CHudIconTexture* weapon_texture(const char* class_name) {
    // The result can still be null when none of the names has a texture; paint_weapon_box then
    // draws nothing.
    const CHudIconTexture* icon = class_name && class_name[0] ? g_HudManager.GetIcon(class_name) : nullptr;
    if (!icon) icon = g_HudManager.GetIcon("weapon_none");
    if (!icon) icon = g_HudManager.GetIcon("d_skull");
    return icon;
}

}  // namespace

void health::paint_weapons(tessel::ISurfaceService* surface, c_qm_player* player, int32_t wide,
                           int32_t tall) {
    C_BaseCombatWeapon* active = player ? player->GetHeldWeapon() : nullptr;
    if (!active) {
        // Hides the list but keeps the remembered name and icon, so taking up the same weapon
        // again does not bring the list back.
        weapon_list_time = 0.0f;
        return;
    }
    const char* name = active->GetScriptClassName();
    if (!name) name = "";
    // A new class name, or a missing icon, reloads the icons and restarts the list's timer. The
    // slot icons stay as they were read here until the next switch.
    if (!weapon_icon || std::strcmp(name, weapon_name) != 0) {
        weapon_icon = weapon_texture(name);
        weapon_list_time = kWeaponListSeconds;
        std::snprintf(weapon_name, sizeof weapon_name, "%s", name);
        selected_slot = 0;
        for (int32_t i = 0; i < kWeaponSlots; ++i) {
            C_BaseCombatWeapon* weapon = player->GetWeapon(i);
            slot_icons[i] = weapon ? weapon_texture(weapon->GetScriptClassName()) : nullptr;
            const char* slot_name = weapon ? weapon->GetScriptClassName() : nullptr;
            // If several slots hold the same class, the last one is marked as selected.
            if (slot_name && std::strcmp(slot_name, name) == 0) selected_slot = i;
        }
    }

    // Drawn whether or not the list is showing. The box ends V(80) above the bottom, clear of the
    // left column, which starts at V(66). Bucket numbers start at 0, the printed ones at 1.
    paint_weapon_box(surface, weapon_icon, H(10), tall - V(144), active->GetBucket() + 1, true, 1.0f);

    if (weapon_list_time == 0.0f) return;
    // Full strength until one second is left, then a straight fade: at 0.5 s the selected box has
    // 0.5 and the others 0.125.
    const float alpha = weapon_list_time < 1.0f ? weapon_list_time : 1.0f;
    int32_t y = V(64);
    // The list ends at the first slot without an icon.
    for (int32_t i = 0; i < kWeaponSlots && slot_icons[i]; ++i) {
        C_BaseCombatWeapon* weapon = player->GetWeapon(i);
        const int32_t number = weapon ? weapon->GetBucket() + 1 : i + 1;
        paint_weapon_box(surface, slot_icons[i], wide - V(72), y, number, false,
                         i == selected_slot ? alpha : alpha * 0.25f);
        y += V(72);
    }
    weapon_list_time -= g_pGlobals ? g_pGlobals->frametime : 0.0f;
    // Clamped to exactly 0, which is the value the test for a hidden list compares against.
    if (weapon_list_time < 0.0f) weapon_list_time = 0.0f;
}

void health::paint_weapon_box(tessel::ISurfaceService* surface, const CHudIconTexture* icon, int32_t x,
                              int32_t y, int32_t number, bool number_right, float alpha) {
    // The height test protects the division below, which uses the active weapon's icon and not the
    // one being drawn.
    if (!icon || !weapon_icon || weapon_icon->Height() < 1) return;
    const int32_t box_h = V(64);
    // Every box is as wide as the active weapon's icon makes it.
    const int32_t box_w = box_h * (weapon_icon->Width() / weapon_icon->Height());
    draw_bar(surface, x, y, box_w, box_h, 0.0f, 128, 128, 128, static_cast<int32_t>(alpha * 128.0f));
    icon->Draw(x, y, box_w, box_h, Color(255, 255, 255, ClampToByte(static_cast<int32_t>(alpha * 224.0f))));

    const int32_t num_w = H(16), num_h = V(16);
    // The number sits H(8) outside the box: on the right for the active weapon, on the left for
    // the list at the screen's right edge.
    const int32_t nx = number_right ? x + box_w + H(8) : x - H(16) - H(8);
    const int32_t ny = y + box_h - num_h;
    draw_bar(surface, nx, ny, num_w, num_h, 0.0f, 128, 128, 128, static_cast<int32_t>(alpha * 128.0f));
    char text[16];
    char16_t wtext[16];
    std::snprintf(text, sizeof text, "%i", number);
    to_wide(text, wtext, 16);
    const int32_t tall = surface->GetFontTall(font);
    surface->DrawSetTextFont(font);
    surface->DrawSetTextColor(Color(255, 255, 255, ClampToByte(static_cast<int32_t>(alpha * 255.0f))));
    print(surface, nx + (num_w - text_width(surface, font, wtext)) / 2, ny + (num_h - tall) / 2, wtext);
}

// ---- Identification line ---------------------------------------------------------------

namespace {

// Requiring a maximum above 1 also gives paint_target a divisor that is never zero.
bool identifiable(C_BaseEntity* entity) {
    return entity && entity->IsLiving() && entity->GetMaxHealthAmount() > 1;
}

}  // namespace

// Remembers the last identifiable entity by index and keeps describing it while the line fades,
// reading its health and team afresh each frame.
void health::paint_target(tessel::ISurfaceService* surface, c_qm_player* player, int32_t wide) {
    const float now = g_pGlobals ? g_pGlobals->curtime : 0.0f;
    const int32_t under = player->get_look_target();
    C_BaseEntity* seen = under > 0 ? ClientEntityList().BaseEntityAtIndex(under) : nullptr;
    if (identifiable(seen)) {
        target_fading = false;
        target = under;
    } else if (!target_fading) {
        // The end time is set only when the sight is first lost; setting it every frame would keep
        // pushing the fade back.
        target_fading = true;
        target_fade_end = now + kTargetFadeSeconds;
    }

    int32_t alpha = 224;
    if (target_fading) {
        if (now >= target_fade_end) return;
        // 112 per second takes 224 down to nothing over the two seconds: with one second left
        // alpha is 112.
        alpha = static_cast<int32_t>((target_fade_end - now) * 112.0f);
        if (alpha == 0) return;
        if (alpha > 255) alpha = 255;
    }

    // Looked up again by index because the entity may have gone or died during the fade.
    C_BaseEntity* entity = target > 0 ? ClientEntityList().BaseEntityAtIndex(target) : nullptr;
    if (!identifiable(entity)) return;

    char16_t name[64];
    name[0] = 0;
    bool has_name = false;
    const int32_t max_players = g_pGlobals ? g_pGlobals->maxClients : 0;
    // Indices from 1 to maxClients belong to players, whose names come from the player resource.
    // Anything else gets a word for its kind, and only if its team number is above 1.
    if (target >= 1 && target <= max_players) {
        if (IGameResources* resources = CurrentGameResources()) {
            to_wide(resources->PlayerNameOf(target), name, 64);
            has_name = true;
        }
    } else {
        const char* token = "#HUD_Entity";
        if (dynamic_cast<structure*>(entity))
            token = "#HUD_Structure";
        else if (entity->IsPlayerEntity())
            token = "#HUD_Player";
        else if (entity->IsAiCharacter())
            token = "#HUD_NPC";
        if (entity->GetTeamIndex() > 1) {
            const char16_t* text = localised(token);
            int32_t at = 0;
            append(name, 64, at, text ? text : u"");
            has_name = true;
        }
    }

    const float ratio =
        static_cast<float>(entity->GetHealthAmount()) / static_cast<float>(entity->GetMaxHealthAmount());
    char text[16];
    std::snprintf(text, sizeof text, "%.0f%%", static_cast<double>(ratio * 100.0f));
    char16_t health_text[10];
    to_wide(text, health_text, 10);
    // The bar uses the whole percent, cut, while the text is rounded: a ratio of 0.756 prints
    // "76%" and fills 0.75.
    const float fraction = std::trunc(ratio * 100.0f) * 0.01f;

    const char16_t* format = localised(
        entity->GetTeamIndex() == player->GetTeamIndex() ? "#Playerid_sameteam" : "#Playerid_diffteam");
    char16_t line[128];
    // With a name, "%s1" is the name and "%s2" the health. Without one, health becomes "%s1" and a
    // "%s2" in the format is dropped.
    const char16_t* with_name[] = {name, health_text};
    const char16_t* without_name[] = {health_text};
    if (has_name)
        construct(line, 128, format, with_name, 2);
    else
        construct(line, 128, format, without_name, 1);
    // An empty line also leaves out the bar, for instance when the format could not be found.
    if (!line[0]) return;

    Color colour(0, 0, 0, 255);
    if (IGameResources* resources = CurrentGameResources())
        colour = resources->TeamColorOf(entity->GetTeamIndex());
    // Reduces each channel of the team colour to 0 or 128: 255, 160, 0 becomes 128, 128, 0.
    auto half = [](int32_t c) { return c <= 128 ? 0 : 128; };
    // The width is scaled vertically as well, so the bar keeps its proportions on a wider screen.
    const int32_t bar_w = V(170), bar_h = V(16);
    const int32_t bx = wide / 2 - bar_w / 2, by = V(452) - bar_h / 2;
    draw_bar(surface, bx, by, bar_w, bar_h, fraction, half(colour.r()), half(colour.g()), half(colour.b()),
             alpha);
    const int32_t tall = surface->GetFontTall(font);
    surface->DrawSetTextFont(font);
    surface->DrawSetTextColor(Color(255, 255, 255, ClampToByte(alpha)));
    print(surface, wide / 2 - text_width(surface, font, line) / 2, by + (bar_h - tall) / 2, line);
}

// ---- Gestation ------------------------------------------------------------------------

void health::paint_gestation(tessel::ISurfaceService* surface, c_qm_player* player, int32_t wide) {
    if (player->m_status != qm::player::kStatusLarva) return;
    const float start = player->m_larva_view_start;
    const float end = player->m_status_timeout;
    // An empty span would divide by zero below.
    if (end == start) return;
    const float now = g_pGlobals ? g_pGlobals->curtime : 0.0f;
    // The share of the stage that has passed fills the bar while it fades it: halfway, the bar is
    // half full and alpha is 112.
    const float f = (now - start) / (end - start);
    // Past its end the stage is over: the bar stays faded out rather than
    // wrapping round to nearly opaque.
    int32_t alpha = static_cast<int32_t>(std::trunc((1.0f - f) * 224.0f));
    if (alpha < 0) alpha = 0;
    // A clock still before the start gives a negative share, which would push alpha over its full
    // value; draw_bar shows that share as empty.
    if (alpha > 224) alpha = 224;

    char16_t text[64];
    text[0] = 0;
    int32_t at = 0;
    const char16_t* heading = localised("#HUD_Gestation");
    append(text, 64, at, heading ? heading : u"");

    const int32_t bar_w = V(170), bar_h = V(16);
    // Centred V(28) above the identification bar; both are V(16) tall, so they do not overlap when
    // shown together.
    const int32_t bx = wide / 2 - bar_w / 2, by = V(424) - bar_h / 2;
    draw_bar(surface, bx, by, bar_w, bar_h, f, 128, 128, 128, alpha);
    const int32_t tall = surface->GetFontTall(font);
    surface->DrawSetTextFont(font);
    surface->DrawSetTextColor(Color(255, 255, 255, ClampToByte(alpha)));
    print(surface, wide / 2 - text_width(surface, font, text) / 2, by + (bar_h - tall) / 2, text);
}

}  // namespace qm::hud
