/*
 * Paints the queen picture and eight direction arrows, tinted by whether the space in question is
 * clear. ApplyScheme places the panel and loads the sprites; PaintBackground then asks for the
 * clearances again on every paint, so no result is kept between frames. The arrows share one
 * sprite, which is moved, turned and tinted anew for each direction.
 */
#include "hud/queencompass.h"

#include "entities/c_baseplayer.h"
#include "frame/clienteffectprecache.h"
#include "game/player/qm_player.h"
#include "game/ui/mode.h"

// These names must match the sprite constants below, so that what is registered here is what the
// panel loads.
CLIENTEFFECT_REGISTER_BEGIN(precache_queen)
CLIENTEFFECT_MATERIAL("sprites/queen_ant")
CLIENTEFFECT_MATERIAL("sprites/queen_termite")
CLIENTEFFECT_MATERIAL("sprites/queen_side")
CLIENTEFFECT_REGISTER_END()

namespace qm::hud {

namespace {

constexpr const char* kQueenAnt = "sprites/queen_ant";
constexpr const char* kQueenTermite = "sprites/queen_termite";
constexpr const char* kSide = "sprites/queen_side";

struct Tint {
    uint8_t r, g, b, a;
};
constexpr Tint kClear{255, 255, 255, 224};
constexpr Tint kBlocked{255, 0, 0, 64};

// The colour is set before every paint because the shared arrow sprite still carries the previous
// direction's tint.
void PaintTinted(qm::control::sprite& sprite, Tint tint) {
    sprite.set_rgba(tint.r, tint.g, tint.b, tint.a);
    sprite.paint();
}

// Where each direction's arrow sits, as multiples of the panel's half
// size (0 the left or top edge plus the margin, 1 the middle, 2 the right
// or bottom edge less the margin), and which way it points. The order is
// the directions' own: ahead, ahead-left, ahead-right, behind,
// behind-left, behind-right, left, right.
struct Arrow {
    int32_t column, row;
    float angle;
};
// Angles go in steps of 45 degrees: 0 is behind, 90 left, 180 ahead and 270 right, with the
// diagonals halfway between. The index is also the direction handed to queen_direction_clear, so
// reordering the rows would tint the wrong arrows.
constexpr Arrow kArrowPlaces[queen::kArrows] = {
    {1, 0, 180.0f}, {0, 0, 135.0f}, {2, 0, 225.0f}, {1, 2, 0.0f},
    {0, 2, 45.0f},  {2, 2, 315.0f}, {0, 1, 90.0f},  {2, 1, 270.0f},
};

// With start 100, size 200 and margin 30 the places 0, 1 and 2 give 130, 200 and 270. The margin
// does not shift the middle.
int32_t Along(int32_t place, int32_t start, int32_t size, int32_t margin) {
    switch (place) {
        case 0: return start + margin;
        case 1: return start + size / 2;
        default: return start + size - margin;
    }
}

}  // namespace

QM_HUD_PANEL_MAPS_DEFINE(queen, "queen", tessel::Panel)

queen::queen()
    : CHudElement("queen"), tessel::Panel(nullptr, "hud.queen"), m_queen_ant(kQueenAnt),
      m_queen_termite(kQueenTermite), m_side(kSide) {
    GetMessageMap();
    GetAnimationMap();
    GetKeyBindingMap();
    HudElement_ParentToViewport(this);
    SetHiddenBits(0x818);
}

void queen::ApplyScheme(tessel::IScheme* scheme) {
    tessel::Panel::ApplyScheme(scheme);
    SetBackgroundColor(Color(0, 0, 0, 128));
    SetPaintBackgroundType(2);
    SetBackgroundPainted(true);
    // Centres the panel in the 640 by 480 layout: 192 + 256 / 2 is 320, and 112 + 256 / 2 is 240.
    SetPosition(Scale_Horizontal(192), Scale_Vertical(112));
    SetDimensions(Scale_Horizontal(256), Scale_Vertical(256));
    qm::control::load_scheme_sprite(m_queen_ant, kQueenAnt);
    qm::control::load_scheme_sprite(m_queen_termite, kQueenTermite);
    qm::control::load_scheme_sprite(m_side, kSide);
}

void queen::PaintBackground() {
    tessel::Panel::PaintBackground();
    // The cast gives null for no local player as well as for another player class; the ant picture
    // is used then.
    auto* player = dynamic_cast<c_qm_player*>(C_BasePlayer::LocalPlayer());
    int32_t x = 0, y = 0, w = 0, h = 0;
    GetPosition(x, y);
    GetDimensions(w, h);

    qm::control::sprite& picture = player && player->GetTeamNumber() == 3 ? m_queen_termite : m_queen_ant;
    // The picture is 80 scaled units shorter than the panel, which leaves room for the arrows: 256
    // high gives 176.
    const int32_t side = h - Scale_Vertical(80);
    picture.set_bounds(0, 0, side, side);
    picture.set_offset(static_cast<float>(x + w / 2), static_cast<float>(y + h / 2));
    PaintTinted(picture, queen_space_clear(player) ? kClear : kBlocked);

    const int32_t arrow = Scale_Vertical(48);
    // Arrow size and margin use the vertical scale on both axes, so the arrows stay square and
    // equally far from all edges.
    const int32_t margin = Scale_Vertical(32);
    m_side.set_bounds(0, 0, arrow, arrow);
    for (int32_t i = 0; i < kArrows; ++i) {
        const Arrow& place = kArrowPlaces[i];
        // The offsets include the panel's own position, so the arrows follow the panel when it is
        // moved.
        m_side.set_offset(static_cast<float>(Along(place.column, x, w, margin)),
                          static_cast<float>(Along(place.row, y, h, margin)));
        m_side.set_angle(place.angle);
        PaintTinted(m_side, queen_direction_clear(i, player) ? kClear : kBlocked);
    }
}

}  // namespace qm::hud
