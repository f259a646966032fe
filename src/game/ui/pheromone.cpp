/*
 * Animates and draws a menu item made of a turning sprite, an icon, a title and help lines, which
 * slides, scales and fades between a home and an open place. The open and close calls only set new
 * goals for the tweens. The per-frame think advances those tweens, copies their values to the
 * sprite and the icon, and runs the hover test, which also reports presses to the listener.
 * Painting reads the same tween values, and places the texts by sizes measured when they were set.
 * One press latch is shared by all items.
 */
#include "game/ui/pheromone.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/enginerandom.h"
#include "engine/globals.h"
#include "engine/icvar.h"
#include "engine/materialsystem.h"
#include "engine/tessel.h"
#include "frame/engineinterfaces.h"
#include "frame/enginerandomdraw.h"
#include "hud/hudcursor.h"
#include "lattice/convar.h"
#include "lattice/libconnect.h"
#include "lattice/strtools.h"
#include "math/mathlib.h"
#include "tessel/toolkit.h"

namespace qm::control {

namespace {

constexpr const char* kTextureBlue = "sprites/pheromone-blue";
constexpr const char* kTextureAnt = "sprites/pheromone-ant";
constexpr const char* kTextureWasp = "sprites/pheromone-wasp";
constexpr const char* kTextureTermite = "sprites/pheromone-termite";

constexpr int32_t kEaseInOut = kEaseQuadInOut;  // every move of the item
constexpr float kBreatheSeconds = 0.75f;        // one breath, in or out
constexpr float kHoverAlpha = 180.0f;           // alpha at the bottom of a breath
constexpr float kDisabledIconFactor = 0.45f;
constexpr float kIconScale = 0.4f;              // of the item's size
constexpr float kTextRise = 0.45f;              // of the radius: texts clear the icon by this

// One left-button latch for every item: a press reaches only the first
// hovered item that tests it, and a button held while the mouse crosses
// other items reaches none of them.
bool g_press_latch = false;

// Without a console to ask, the variable's own default ("1") holds.
bool AutohelpOn() {
    const ConVar* var = g_pCVar ? g_pCVar->FindVar("cl_autohelp") : nullptr;
    return !var || var->GetInt() != 0;
}

// Both bounds are tested before the cast, because converting a float that is out of range is
// undefined. The negated test also turns a NaN into 0. Fractions are cut, so 0.9 gives 0.
uint8_t AlphaByte(float v) {
    if (!(v > 0.0f)) return 0;
    if (v >= 255.0f) return 255;
    return static_cast<uint8_t>(static_cast<int32_t>(v));
}

// Copies at most `room` - 1 characters and always terminates.
void CopyWide(char16_t* to, int32_t room, const char16_t* from) {
    // Needs a room of at least 1: the terminator is written even when no character fits.
    int32_t n = 0;
    while (n < room - 1 && from[n] != u'\0') {
        to[n] = from[n];
        ++n;
    }
    to[n] = u'\0';
}

// The width is the sum of each character's space before, body and space after, and the height is
// that of one row of the font. A line break in the text is not treated specially.
void MeasureText(tessel::ISurfaceService* surface, HFont font, const char16_t* text, float& wide, float& tall) {
    int32_t width = 0;
    for (const char16_t* c = text; *c != u'\0'; ++c) {
        int32_t a = 0, b = 0, after = 0;
        surface->GetCharABCwide(font, *c, a, b, after);
        width += a + b + after;
    }
    wide = static_cast<float>(width);
    tall = static_cast<float>(surface->GetFontTall(font));
}

// Names and localised texts are printed as they stand, never as a format.
void PrintText(tessel::ISurfaceService* surface, HFont font, int32_t alpha, int32_t x, int32_t y,
               const char16_t* text) {
    surface->DrawSetTextFont(font);
    surface->DrawSetTextColor(Color(255, 255, 255, alpha));
    surface->DrawSetTextPos(x, y);
    surface->DrawPrintText(text, V_WideLength(text), 0);
}

// Takes two corners, not a corner and a size. The outline comes second so that the fill does not
// cover it.
void Box(tessel::ISurfaceService* surface, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t alpha) {
    surface->DrawSetColor(48, 48, 48, alpha);
    surface->DrawFilledRect(x0, y0, x1, y1);
    surface->DrawSetColor(0, 0, 0, alpha);
    surface->DrawOutlinedRect(x0, y0, x1, y1);
}

}  // namespace

// ============================================================================
// Life
// ============================================================================

pheromone::pheromone(int32_t flags, i_pheromone_event* listener)
    : sprite(nullptr), m_flags(flags), m_listener(listener) {
    set_texture(kTextureBlue, kSpriteTextureGroup);

    // The item and its two ghosts turn in alternating directions.
    m_spin = EngineRandomFloat(1.0f, 5.0f);
    // The signs alternate down the chain: with m_spin at 3, m_spin2 is drawn as a negative rate
    // and m_spin3 as a positive one again.
    if (EngineRandomInt(0, 1) == 1) m_spin = -m_spin;
    m_spin2 = m_spin > 0.0f ? EngineRandomFloat(-1.0f, -5.0f) : EngineRandomFloat(1.0f, 5.0f);
    m_spin3 = m_spin2 > 0.0f ? EngineRandomFloat(-1.0f, -2.0f) : EngineRandomFloat(1.0f, 2.0f);

    // The icon stays hidden until set_icon gives it a texture. That matters beyond the drawing,
    // since paint_texts lays the texts out differently when an icon is visible.
    m_icon.set_alpha(0);
    m_icon.set_depth(0.0f);
    m_icon.set_visible(false);
    m_depth = 0.0f;
    m_alpha = 0;

    m_angle = EngineRandomFloat(0.0f, 359.0f);
    m_angle2 = Angle_Normalize(m_angle + EngineRandomFloat(120.0f, 240.0f));
    m_angle3 = Angle_Normalize(m_angle + EngineRandomFloat(60.0f, 280.0f));

    // Kind 0 answers its end value at the first update: the item starts
    // fully faded in unless its owner closes it first.
    m_alpha_tween.start(kEaseNone, static_cast<float>(m_alpha_closed), static_cast<float>(m_alpha_open), 0.0f);
    m_breathe_tween.start(kEaseNone, 1.0f, 1.0f, 0.0f);

    // An item with neither mouse nor texts starts with a dark tint. A later set_enabled call
    // replaces this tint whatever the flags are.
    if (m_flags & (kFlagMouse | kFlagTexts))
        set_color(255, 255, 255);
    else
        set_color(48, 48, 48);
}

// The sprites give their materials back themselves.
pheromone::~pheromone() = default;

// ============================================================================
// Texts
// ============================================================================

void pheromone::take_font() {
    // Without a scheme the font held so far is kept. While m_font is null, measure_texts and
    // paint_texts return early, so each text setter that stores a text tries again here.
    tessel::ISchemeService* schemes = tessel::GetSchemeService();
    tessel::IScheme* scheme = schemes ? schemes->GetIScheme(schemes->GetScheme("ClientScheme")) : nullptr;
    if (scheme) m_font = scheme->GetFont("Pheromone", true);
}

// Tries the localised text first, then the service's own conversion, then a plain widening of the
// bytes. A null or empty text does not clear the title: the old one stays and is only measured
// again.
void pheromone::set_title(const char* text) {
    if (text && text[0] != '\0') {
        tessel::ILocalizeService* localize = tessel::GetLocalizeService();
        const char16_t* found = localize ? localize->Find(text) : nullptr;
        if (found) {
            CopyWide(m_title_buffer, kTextChars, found);
        } else if (localize) {
            // The size is passed in bytes, not characters, and the last element is then terminated
            // whatever the conversion wrote.
            localize->ConvertNarrowToWide(text, m_title_buffer, static_cast<int32_t>(sizeof m_title_buffer));
            m_title_buffer[kTextChars - 1] = u'\0';
        } else {
            // The cast through unsigned char stops sign extension where char is signed: byte 0xE9
            // becomes 0x00E9 and not 0xFFE9.
            int32_t n = 0;
            for (; n < kTextChars - 1 && text[n] != '\0'; ++n)
                m_title_buffer[n] = static_cast<char16_t>(static_cast<unsigned char>(text[n]));
            m_title_buffer[n] = u'\0';
        }
        // The pointer aims into the item's own buffer and also serves as the mark that there is a
        // title: measuring and painting test it for null.
        m_title = m_title_buffer;
    }
    take_font();
    measure_texts();
}

void pheromone::set_help_line(int32_t index, const char* text) {
    // An index from a menu's table is checked here: a bad one would write
    // into the next item's memory.
    if (index < 0 || index >= kHelpLines) return;
    // Emptied before anything else, so a line that is switched off, null or too long ends up
    // empty, and an empty line is neither measured nor drawn. A localised text that is too long is
    // cut instead.
    char16_t* line = m_help_lines[index];
    line[0] = u'\0';
    // The setting is read only now. Changing cl_autohelp later does not alter a line already
    // stored until it is set again.
    if (!m_help_needs_autohelp || AutohelpOn()) {
        take_font();
        tessel::ILocalizeService* localize = tessel::GetLocalizeService();
        const char16_t* found = (text && localize) ? localize->Find(text) : nullptr;
        if (found) {
            CopyWide(line, kTextChars, found);
        } else if (text && text[0] != '\0' && ::strnlen(text, kTextChars) < static_cast<size_t>(kTextChars)) {
            // The length test above leaves at most kTextChars - 1 characters, so the loop needs no
            // bound and the terminator fits.
            int32_t n = 0;
            for (; text[n] != '\0'; ++n) line[n] = static_cast<char16_t>(static_cast<unsigned char>(text[n]));
            line[n] = u'\0';
        }
    }
    // Runs even when the line was left empty, so that the line count and the box width shrink with
    // it.
    measure_texts();
}

// A bad index gives null, while a line without text gives an empty string.
const char16_t* pheromone::get_help_line(int32_t index) const {
    return (index >= 0 && index < kHelpLines) ? m_help_lines[index] : nullptr;
}

// Refreshes all the sizes paint_texts depends on, so it must follow every change of a text or the
// font. Without a font or a surface the earlier sizes stay as they were.
void pheromone::measure_texts() {
    if (!m_font) return;
    tessel::ISurfaceService* surface = tessel::GetSurfaceService();
    if (!surface) return;
    float space_wide = 0.0f, space_tall = 0.0f;
    MeasureText(surface, m_font, u" ", space_wide, space_tall);
    m_help_line_count = 0;
    float widest = 0.0f;
    for (int32_t i = 0; i < kHelpLines; ++i) {
        m_help_width[i] = m_help_height[i] = 0.0f;
        if (m_help_lines[i][0] == u'\0') continue;
        MeasureText(surface, m_font, m_help_lines[i], m_help_width[i], m_help_height[i]);
        // Counts only lines with text, so gaps between them take no room in the layout.
        ++m_help_line_count;
        widest = std::max(widest, m_help_width[i]);
    }
    m_title_width = m_title_height = 0.0f;
    if (m_title) {
        MeasureText(surface, m_font, m_title, m_title_width, m_title_height);
        widest = std::max(widest, m_title_width);
    }
    // Leaves one space's width on either side of the widest text: 100 pixels with a space of 6
    // gives 112.
    m_text_width = static_cast<int32_t>(widest) + 2 * static_cast<int32_t>(space_wide);
    m_space_tall = space_tall;
}

// ============================================================================
// Settings
// ============================================================================

void pheromone::set_icon(const char* texture_name) { set_icon(texture_name, 0.0f, 0.0f, 1.0f, 1.0f); }

// Showing the icon also moves the texts: paint_texts then puts the title above it and the help
// lines below.
void pheromone::set_icon(const char* texture_name, float u_min, float v_min, float u_max, float v_max) {
    m_icon.set_texture(texture_name, kSpriteTextureGroup);
    m_icon.set_visible(true);
    m_icon.set_texture_rect(u_min, v_min, u_max, v_max);
}

// A repeated team returns early and keeps the current texture. Teams 0 and 1 share the blue one,
// and a number without a case of its own, such as 3, gets the termite one.
void pheromone::set_team(int32_t team) {
    if (team == m_team) return;
    m_team = team;
    const char* name = kTextureTermite;
    switch (team) {
        case 0:
        case 1:
            name = kTextureBlue;
            break;
        case 2:
            name = kTextureAnt;
            break;
        case 4:
            name = kTextureWasp;
            break;
        default:
            break;
    }
    set_texture(name, kSpriteTextureGroup);
}

// Besides the tint, this flag stops hovering, presses and new breaths, dims the icon and hides the
// help lines. A breath already under way still runs out, since think updates the tweens before it
// tests the flag.
void pheromone::set_enabled(bool enabled) {
    m_enabled = enabled;
    if (enabled)
        set_color(255, 255, 255);
    else
        set_color(72, 72, 72);
}

// A selected item breathes without the mouse over it. Presses still need kFlagMouse, which
// is_hovered tests by itself.
void pheromone::set_selected(bool selected) {
    if (selected)
        m_flags |= kFlagSelected;
    else
        m_flags &= ~kFlagSelected;
}

// Has to come before set_help_line, which reads it; lines already stored are not revisited.
void pheromone::set_help_needs_autohelp(bool needs) { m_help_needs_autohelp = needs; }

void pheromone::set_listener(i_pheromone_event* listener) { m_listener = listener; }

void pheromone::set_text_offset(float x, float y) {
    m_text_offset_x = x;
    m_text_offset_y = y;
}

// A value of 1 makes even a wide item repeat downwards, in squares of its full width. With other
// values the longer side decides.
void pheromone::set_tiling(int32_t tiling) { m_tiling = tiling; }

// ============================================================================
// Moves
// ============================================================================

void pheromone::set_home(float x, float y) {
    // Only the goal of the next close changes; the item does not move now, and a close already
    // running keeps its old goal.
    m_home_x = x;
    m_home_y = y;
}

// Sets both ends of the slide and puts sprite and icon at home at once, without waiting for think
// to copy the tween values.
void pheromone::place(float home_x, float home_y, float place_x, float place_y) {
    m_home_x = home_x;
    m_home_y = home_y;
    m_place_x = place_x;
    m_place_y = place_y;
    m_x_tween.start(kEaseInOut, home_x, place_x, 0.0f);
    m_y_tween.start(kEaseInOut, home_y, place_y, 0.0f);
    set_offset(home_x, home_y);
    m_icon.set_offset(home_x, home_y);
}

// Turns the closed size into a factor of the open one: 32 over 64 gives a closed scale of 0.5. The
// bounds keep the open size, cut to whole pixels, and the scale does the shrinking.
void pheromone::set_size(float closed_size, float size) {
    m_scale_open = 1.0f;
    // A size of 0 would make the rest scale infinite; such an item simply
    // does not shrink.
    m_scale_closed = size > 0.0f ? closed_size / size : 1.0f;
    const int32_t pixels = static_cast<int32_t>(size);
    set_bounds(0, 0, pixels, pixels);
    m_icon.set_bounds(0, 0, pixels, pixels);
    m_scale_tween.start(kEaseInOut, m_scale_closed, 1.0f, 0.0f);
}

// Each tween starts from its current value, so an item reopened halfway through a close turns back
// without a jump. It is made visible here because think hides a closed item that has faded out.
void pheromone::open(float duration) {
    m_state = kStateOpen;
    set_visible(true);
    m_x_tween.start(kEaseInOut, m_x_tween.current, m_place_x, duration);
    m_y_tween.start(kEaseInOut, m_y_tween.current, m_place_y, duration);
    m_scale_tween.start(kEaseInOut, m_scale_tween.current, m_scale_open, duration);
    m_alpha_tween.start(kEaseInOut, m_alpha_tween.current, static_cast<float>(m_alpha_open), duration);
}

// The state changes at once, so the item stops taking the mouse while it still slides home. It
// stays visible for the fade, and think hides it later.
void pheromone::close(float duration) {
    m_state = kStateClosed;
    m_x_tween.start(kEaseInOut, m_x_tween.current, m_home_x, duration);
    m_y_tween.start(kEaseInOut, m_y_tween.current, m_home_y, duration);
    m_scale_tween.start(kEaseInOut, m_scale_tween.current, m_scale_closed, duration);
    m_alpha_tween.start(kEaseInOut, m_alpha_tween.current, static_cast<float>(m_alpha_closed), duration);
}

// ============================================================================
// Mouse and frame
// ============================================================================

bool pheromone::is_hovered() {
    // More than a query: a hovered item also works the shared latch and may call the listener, so
    // calling this has effects.
    if (m_state == kStateClosed || !(m_flags & kFlagMouse) || !m_enabled) return false;
    int32_t mouse_x = 0, mouse_y = 0;
    Get_CursorPos(mouse_x, mouse_y);
    const float dx = static_cast<float>(mouse_x - static_cast<int32_t>(m_x_tween.current));
    const float dy = static_cast<float>(mouse_y - static_cast<int32_t>(m_y_tween.current));
    // The sensitive area is a circle around the item's centre with a quarter of the scaled width
    // as radius: 32 pixels for a width of 128 at scale 1.
    const float reach = m_scale_tween.current * static_cast<float>(m_bounds_width) * 0.25f;
    if (!(std::sqrt(dx * dx + dy * dy) < reach)) return false;

    tessel::IInputService* input = tessel::GetInputService();
    const bool down = input && input->IsMouseDown(tessel::MOUSE_LEFT);
    // The latch is set before the listener is called, so a hover test made from inside that call
    // cannot report the same press again. A hovered item that finds the button up releases it.
    if (!g_press_latch && down) {
        g_press_latch = true;
        if (m_listener) m_listener->on_pheromone_pressed(this);
    } else if (g_press_latch && !down) {
        g_press_latch = false;
    }
    return true;
}

// One frame step. The tweens go first, because the scale, alpha, offset and hover test below all
// use their new values.
void pheromone::think() {
    // A move that ends on this update still carries the sprite to its end.
    const bool moving = m_x_tween.kind != kEaseNone || m_y_tween.kind != kEaseNone;
    m_x_tween.update();
    m_y_tween.update();
    m_breathe_tween.update();
    m_scale_tween.update();
    m_alpha_tween.update();

    const float frame = engineglobals::FrameTime();
    // The rates are multiplied by the frame time, so the turning speed does not depend on the
    // frame rate.
    m_angle2 += m_spin2 * frame;
    m_angle3 += m_spin3 * frame;
    m_angle += m_spin * frame;

    // Breathing multiplies the opening scale instead of replacing it, so both can run together. At
    // a product of 0.5 the icon is drawn at 0.2.
    const float s = m_scale_tween.current * m_breathe_tween.current;
    set_scale(s, s);
    m_alpha = AlphaByte(m_alpha_tween.current);
    // Follows the item's own fade: a disabled item at alpha 255 gives its icon 114.
    m_icon.set_alpha(AlphaByte(static_cast<float>(m_alpha) * (m_enabled ? 1.0f : kDisabledIconFactor)));
    m_icon.set_scale(kIconScale * s, kIconScale * s);

    // Waits until the fade has reached 0; hiding the item in close would cut the animation off.
    if (m_state == kStateClosed && m_alpha == 0) set_visible(false);

    if (moving || m_x_tween.kind != kEaseNone || m_y_tween.kind != kEaseNone) {
        set_offset(m_x_tween.current, m_y_tween.current);
        m_icon.set_offset(m_x_tween.current, m_y_tween.current);
    }

    if (!m_enabled || !(m_flags & (kFlagMouse | kFlagSelected))) return;

    // Called once and kept in a variable. Written after the selected flag in the condition below,
    // it would be skipped for selected items, and they would miss presses.
    const bool hovered = is_hovered();
    if (hovered || (m_flags & kFlagSelected)) {
        if (m_breathe_tween.kind == kEaseNone) {
            // A breath begins only when the last one has ended. The exact comparison relies on a
            // finished tween holding its end value: at m_breathe_low the next breath goes to
            // m_breathe_high, and from elsewhere it goes to the low.
            const bool breathe_in = m_breathe_tween.current != m_breathe_low;
            m_breathe_tween.start(kEaseInOut, m_breathe_tween.current, breathe_in ? m_breathe_low : m_breathe_high,
                                  kBreatheSeconds);
            // While the scale still moves, open or close owns the alpha tween, and starting a
            // breath on it would break their fade.
            if (m_scale_tween.kind == kEaseNone)
                m_alpha_tween.start(kEaseInOut, m_alpha_tween.current, breathe_in ? kHoverAlpha : 255.0f,
                                    kBreatheSeconds);
        }
    } else if (m_scale_tween.kind == kEaseNone && m_breathe_tween.kind == kEaseNone &&
               m_alpha_tween.current != 255.0f) {
        // Once the pointer has left, the running breath is allowed to end before size and alpha
        // ease back to 1 and 255.
        m_breathe_tween.start(kEaseInOut, m_breathe_tween.current, 1.0f, kBreatheSeconds);
        m_alpha_tween.start(kEaseInOut, m_alpha_tween.current, 255.0f, kBreatheSeconds);
    }
}

// ============================================================================
// Painting
// ============================================================================

void pheromone::paint() {
    if (!m_visible) return;
    const int32_t cx = static_cast<int32_t>(m_x_tween.current);
    const int32_t cy = static_cast<int32_t>(m_y_tween.current);
    const int32_t width = m_bounds_width;
    const int32_t height = m_bounds_height;
    // Half the width at the current scale: a width of 64 at scale 0.5 gives 16. The depth square
    // and the texts are placed by it.
    const int32_t r = static_cast<int32_t>(m_scale_tween.current * static_cast<float>(width / 2));

    // The item is drawn over whatever 3D the menu stands on: clear depth in
    // its square so the quads are never cut by it.
    if (materials) {
        int32_t kept_x = 0, kept_y = 0, kept_wide = 0, kept_tall = 0;
        // Kept so that the renderer gets its whole viewport back after the clear.
        materials->GetViewport(kept_x, kept_y, kept_wide, kept_tall);
        const int32_t x = std::max(cx - r, 0);
        const int32_t y = std::max(cy - r, 0);
        int32_t wide = width;
        int32_t tall = width;
        // Trims the square at the right edge: x at 600 with a width of 64 in a viewport 640 wide
        // leaves 40. The next line does the same at the bottom.
        if (x + wide > kept_wide) wide = kept_wide - x;
        if (y + tall > kept_tall) tall = kept_tall - y;
        // An item wholly past the screen's edge has nothing to clear; a
        // viewport of no or negative size is not one to hand the renderer.
        if (wide > 0 && tall > 0) {
            materials->Viewport(x, y, wide, tall);
            materials->ClearBuffers(false, true, false);
            materials->Viewport(kept_x, kept_y, kept_wide, kept_tall);
        }
    }

    const bool texts = (m_flags & (kFlagMouse | kFlagTexts)) != 0;
    const float angle = m_angle;
    if (width == height) {
        sprite::paint();
        if (texts) {
            // The base sprite draws with m_angle, so the second pass lends it m_angle2. The real
            // angle must return afterwards, because think keeps adding to it.
            m_angle = m_angle2;
            sprite::paint();
            m_angle = angle;
        }
    } else {
        // A long item is a row (or column) of overlapping square copies,
        // each turned a third further than the one before.
        const bool across = width > height && m_tiling != 1;
        const int32_t side = across ? height : width;
        const int32_t length = across ? width : height;
        // A side under 4 pixels would make a step of 0 and never end.
        const int32_t step = std::max(side / 4, 1);
        set_bounds(0, 0, side, side);
        // For 256 by 64 the side is 64 and the step 16, so j runs from 0 to 14: 15 copies, the
        // last one 224 pixels from the first.
        for (int32_t j = 0; (j + 1) * step < length; ++j) {
            if (across)
                set_offset(static_cast<float>(cx + j * step), static_cast<float>(cy));
            else
                set_offset(static_cast<float>(cx), static_cast<float>(cy + j * step));
            m_angle = Angle_Normalize(m_angle2 + 120.0f * static_cast<float>(j));
            sprite::paint();
        }
        // The offset must be restored here because think writes it only during a move, and the
        // bounds because the hover test and the next paint read them.
        set_offset(static_cast<float>(cx), static_cast<float>(cy));
        set_bounds(0, 0, width, height);
        m_angle = angle;
    }

    if (texts) {
        m_icon.paint();
        paint_texts(cx, cy, r);
    }
}

void pheromone::paint_texts(int32_t cx, int32_t cy, int32_t r) {
    const float alpha = static_cast<float>(m_alpha);
    // While the item grows or shrinks its texts fade in over the last part
    // of its alpha (160..255); at rest they never fade below a quarter.
    const float f = m_scale_tween.kind != kEaseNone ? (alpha - 160.0f) * 0.010526316f : alpha / 255.0f * 0.75f + 0.25f;
    // During a move an alpha of 160 or less gives no text, and 200 gives about 0.42. At rest an
    // alpha of 180 gives about 0.78.
    if (f <= 0.0f || !m_font) return;
    tessel::ISurfaceService* surface = tessel::GetSurfaceService();
    if (!surface) return;

    int32_t text_alpha = static_cast<int32_t>(f * 255.0f);
    // The distance from the centre to the texts when there is an icon: a radius of 32 gives 14
    // pixels.
    const int32_t r45 = static_cast<int32_t>(static_cast<float>(r) * kTextRise);
    const bool help_box = (m_flags & kFlagHelpBox) != 0;
    const bool icon = m_icon.is_visible();
    const int32_t lines = m_help_line_count;
    // Counts the title as one more row: two help lines and a title with rows of 16 make 48.
    const int32_t box_tall = static_cast<int32_t>(static_cast<float>(lines + (m_title ? 1 : 0)) * m_space_tall);

    if (help_box) {
        const int32_t x0 = cx - m_text_width / 2;
        const int32_t y0 = cy - box_tall / 2;
        Box(surface, x0, y0, x0 + m_text_width, y0 + box_tall, static_cast<int32_t>(f * 128.0f));
    }

    int32_t title_y = cy;
    if (m_title && m_title[0] != u'\0') {
        const int32_t x = cx - static_cast<int32_t>(m_title_width / 2.0f);
        if (icon) {
            // With an icon, a disabled item shows neither its title nor its help lines.
            if (!m_enabled) return;
            title_y = cy - static_cast<int32_t>(m_title_height) - r45;
        } else {
            if (!m_enabled) {
                // Without an icon a disabled title is dimmed to a quarter, and it is drawn only if
                // it stands alone, with no help lines and no vertical offset.
                text_alpha = static_cast<int32_t>(f * 64.0f);
                if (lines > 0 || m_text_offset_y != 0.0f) return;
            }
            // Centres title and help lines as one block: a title 16 high with two lines is raised
            // by 24, half of three rows. Alone it is raised by 8.
            const float raise = lines > 0 ? m_title_height * static_cast<float>(lines + 1) / 2.0f : m_title_height / 2.0f;
            title_y = static_cast<int32_t>(static_cast<float>(cy) - raise) + static_cast<int32_t>(m_text_offset_y);
        }
        // The title gets its own box only when no help box lies behind it already. A title of 100
        // by 16 gets a box of 132 by 24, centred on the text.
        if (!help_box) {
            const int32_t a = static_cast<int32_t>(f * (m_enabled ? 128.0f : 64.0f));
            const float centre_y = static_cast<float>(title_y) + m_title_height / 2.0f;
            const float half_tall = m_title_height * 1.5f / 2.0f;
            const float half_wide = (m_title_width + 2.0f * m_title_height) / 2.0f;
            Box(surface, static_cast<int32_t>(static_cast<float>(cx) - half_wide),
                static_cast<int32_t>(centre_y - half_tall), static_cast<int32_t>(static_cast<float>(cx) + half_wide),
                static_cast<int32_t>(centre_y + half_tall), a);
        }
        PrintText(surface, m_font, text_alpha, x, title_y, m_title);
    }

    if (!m_enabled || lines == 0) return;
    int32_t y = 0;
    if (icon) {
        y = cy + r45;
    } else if (m_title) {
        if (m_text_offset_y != 0.0f) {
            y = static_cast<int32_t>(m_y_tween.current) - static_cast<int32_t>(m_text_offset_y);
        } else if (m_title[0] != u'\0') {
            // Without the help box the title's own box reaches a quarter of its height below the
            // text, so the lines start half a height below to clear it.
            y = title_y + static_cast<int32_t>(help_box ? m_title_height : 1.5f * m_title_height);
        } else {
            y = cy + (help_box ? box_tall : 0);
        }
    } else {
        y = cy - ((lines * (help_box ? box_tall : 0)) >> 1);
    }
    // Empty lines are skipped without moving y, so the remaining ones close up, each centred by
    // its own width.
    for (int32_t i = 0; i < kHelpLines; ++i) {
        if (m_help_lines[i][0] == u'\0') continue;
        PrintText(surface, m_font, text_alpha, cx - static_cast<int32_t>(m_help_width[i]) / 2, y, m_help_lines[i]);
        y += static_cast<int32_t>(m_help_height[i]);
    }
}

}  // namespace qm::control
