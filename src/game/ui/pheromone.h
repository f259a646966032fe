// The animated item of the game's radial ("pheromone") menus: a spinning,
// team-coloured pheromone sprite with two ghost copies that flies from its
// home point to its place in the menu, grows, fades in, breathes while the
// mouse is over it, reports a press to its owner and writes a title and up
// to six help lines beside itself. Not a panel: the owning menu places it
// and calls think and paint once a frame.
#pragma once
#include <cstdint>

#include "engine/tesselsurface.h"
#include "game/tween.h"
#include "game/ui/sprite.h"

namespace qm::control {

class pheromone;

// Told when an item is pressed; implemented by the radial menus.
class i_pheromone_event {
public:
    virtual void on_pheromone_pressed(pheromone* item) = 0;

protected:
    ~i_pheromone_event() = default;
};

class pheromone : public sprite {
public:
    // Flag bits given to the constructor.
    static constexpr int32_t kFlagMouse = 2;     // reacts to the mouse
    static constexpr int32_t kFlagTexts = 4;     // shows its texts
    static constexpr int32_t kFlagHelpBox = 8;   // the help block gets the box, not the title
    static constexpr int32_t kFlagSelected = 16;

    // Characters of the title and of each help line, terminator included.
    static constexpr int32_t kTextChars = 256;
    static constexpr int32_t kHelpLines = 6;

    // State values of get_state.
    static constexpr int32_t kStateRest = 0;
    static constexpr int32_t kStateOpen = 1;     // opening or open
    static constexpr int32_t kStateClosed = 2;   // closing or closed

    // Draws its spins and angles from the engine's random stream. The
    // listener is borrowed and may be null.
    pheromone(int32_t flags, i_pheromone_event* listener);
    ~pheromone() override;

    // Once a frame: tweens, spins, breathing and the mouse.
    virtual void think();
    // The depth-cleared square, the sprite (tiled when not square), the
    // icon and the texts.
    void paint() override;

    // A localisation token or plain text; null or empty keeps the title.
    // Never writes past the title's 256 characters.
    void set_title(const char* text);
    // Index 0..5 (others are ignored); the line is emptied first. Only
    // filled while help needs no autohelp or "cl_autohelp" is on; a text of
    // 256 characters or more leaves it empty.
    void set_help_line(int32_t index, const char* text);
    // Shows the icon with the whole texture, or with the given rectangle.
    void set_icon(const char* texture_name);
    void set_icon(const char* texture_name, float u_min, float v_min, float u_max, float v_max);
    // Loads the team's pheromone texture when the team changes.
    void set_team(int32_t team);
    int32_t get_team() const { return m_team; }
    void set_enabled(bool enabled);
    bool is_enabled() const { return m_enabled; }
    void set_selected(bool selected);
    bool is_selected() const { return (m_flags & kFlagSelected) != 0; }
    void set_help_needs_autohelp(bool needs);
    void set_listener(i_pheromone_event* listener);
    void set_text_offset(float x, float y);
    // 1 tiles a non-square item vertically whatever its shape.
    void set_tiling(int32_t tiling);

    void set_home(float x, float y);
    // Keeps both points; the item reaches the place at its next think.
    void place(float home_x, float home_y, float place_x, float place_y);
    // The item's size in pixels open, and its size at rest.
    void set_size(float closed_size, float size);
    void open(float duration);
    void close(float duration);

    // Current values of the x, y, scale and alpha tweens.
    float get_x() const { return m_x_tween.current; }
    float get_y() const { return m_y_tween.current; }
    float get_scale() const { return m_scale_tween.current; }
    float get_fade() const { return m_alpha_tween.current; }
    int32_t get_state() const { return m_state; }
    int32_t get_flags() const { return m_flags; }

    // The mouse test; also reports a press to the listener (see the .cpp).
    bool is_hovered();

    // The texts as held: null until a title is set; lines 0..5 (others null).
    const char16_t* get_title() const { return m_title; }
    const char16_t* get_help_line(int32_t index) const;
    int32_t get_help_line_count() const { return m_help_line_count; }
    int32_t get_text_width() const { return m_text_width; }
    const sprite& get_icon() const { return m_icon; }
    // Turning speeds (degrees per second) of the item and its two ghosts,
    // and the ghosts' angles.
    float get_spin() const { return m_spin; }
    float get_spin2() const { return m_spin2; }
    float get_spin3() const { return m_spin3; }
    float get_angle2() const { return m_angle2; }
    float get_angle3() const { return m_angle3; }

private:
    void take_font();
    void measure_texts();
    void paint_texts(int32_t cx, int32_t cy, int32_t r);

    bool m_help_needs_autohelp = true;
    bool m_enabled = true;
    int32_t m_flags = 0;
    int32_t m_help_line_count = 0;
    int32_t m_text_width = 0;  // widest text plus two space widths
    char16_t* m_title = nullptr;  // null, or m_title_buffer
    char16_t m_title_buffer[kTextChars] = {};
    char16_t m_help_lines[kHelpLines][kTextChars] = {};
    int32_t m_team = 0;
    int32_t m_alpha_closed = 0;
    int32_t m_alpha_open = 255;
    float m_scale_closed = 1.0f;
    float m_scale_open = 1.0f;
    float m_breathe_high = 1.025f;
    float m_breathe_low = 0.975f;
    float m_spin = 0.0f;  // degrees per second
    float m_spin2 = 0.0f;
    float m_spin3 = 0.0f;
    float m_angle2 = 0.0f;  // the ghost copies' angles
    float m_angle3 = 0.0f;
    HFont m_font = 0;
    tween m_x_tween;  // centre on screen
    tween m_y_tween;
    tween m_breathe_tween;
    tween m_scale_tween;
    tween m_alpha_tween;  // 0..255
    int32_t m_state = kStateRest;
    float m_home_x = 0.0f;
    float m_home_y = 0.0f;
    float m_place_x = 0.0f;
    float m_place_y = 0.0f;
    float m_text_offset_x = 0.0f;  // not used for drawing
    float m_text_offset_y = 0.0f;
    float m_title_width = 0.0f;
    float m_title_height = 0.0f;
    float m_help_width[kHelpLines] = {};
    float m_help_height[kHelpLines] = {};
    float m_space_tall = 0.0f;  // one line of the help box
    i_pheromone_event* m_listener = nullptr;  // borrowed
    sprite m_icon;
    int32_t m_tiling = 0;
};

}  // namespace qm::control
