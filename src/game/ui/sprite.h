// The game's free-standing textured quads. None of them is a panel: the
// owner (a dialog, a HUD element, a list, a capture point) places them in its
// own coordinates and calls paint from its own paint.
//
// - sprite: one material drawn as a coloured, scaled, rotated, offset quad.
// - sprite_fx: a sprite whose angle, brightness, alpha, scale, position and
//   offset can each be driven by an oscillator fed the frame time.
#pragma once
#include <cstdint>

#include "game/oscillator.h"

class IMaterial;

namespace qm::control {

// The texture group every game sprite loads its material from.
inline constexpr const char* kSpriteTextureGroup = "TESSEL textures";

class sprite {
public:
    // The name is kept, not copied: the caller's string must outlive the
    // sprite. Null leaves it without a texture. The material is loaded by
    // reload or set_texture, not here.
    explicit sprite(const char* texture_name = nullptr);
    sprite(const sprite&) = delete;
    sprite& operator=(const sprite&) = delete;

    // Loads the stored texture again (owners call it when a scheme is
    // applied); nothing without a name.
    virtual void reload();
    // Draws the quad through the material system's dynamic mesh; nothing
    // while hidden or without a material.
    virtual void paint();
    // Gives the material back.
    virtual ~sprite();

    // Gives up the current material, then keeps the name (not copied) and
    // loads it from the group; a null or empty name leaves no material.
    void set_texture(const char* name, const char* texture_group);
    const char* get_texture_name() const { return m_texture_name; }

    void set_color(uint8_t red, uint8_t green, uint8_t blue);  // alpha kept
    void set_rgba(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha);
    void set_alpha(uint8_t alpha);
    uint8_t get_red() const { return m_red; }
    uint8_t get_green() const { return m_green; }
    uint8_t get_blue() const { return m_blue; }
    uint8_t get_alpha() const { return m_alpha; }

    void set_scale(float x, float y);
    float get_scale_x() const { return m_scale_x; }
    float get_scale_y() const { return m_scale_y; }
    void set_position(float x, float y);
    float get_position_x() const { return m_position_x; }
    float get_position_y() const { return m_position_y; }
    void set_offset(float x, float y);
    float get_offset_x() const { return m_offset_x; }
    float get_offset_y() const { return m_offset_y; }
    void set_angle(float degrees);
    float get_angle() const { return m_angle; }
    void set_depth(float depth);
    float get_depth() const { return m_depth; }

    // Only width and height reach the drawing.
    void set_bounds(int32_t x, int32_t y, int32_t width, int32_t height);
    void get_bounds(int32_t& x, int32_t& y, int32_t& width, int32_t& height) const;
    void set_texture_rect(float u_min, float v_min, float u_max, float v_max);

    void set_visible(bool visible);
    bool is_visible() const { return m_visible; }
    void set_animated(bool animated);
    bool is_animated() const { return m_animated; }
    // The loaded material (a reference held), or null.
    IMaterial* get_material() const { return m_material; }

protected:
    // Drops the held material reference.
    void release_material();

    bool m_visible = true;
    bool m_animated = true;  // sprite_fx animates only while set
    float m_angle = 0.0f;    // degrees, about the origin
    float m_depth = 0.0f;    // z of the four vertices
    uint8_t m_red = 255;
    uint8_t m_green = 255;
    uint8_t m_blue = 255;
    uint8_t m_alpha = 255;
    float m_scale_x = 1.0f;  // about the origin, not the centre
    float m_scale_y = 1.0f;
    float m_position_x = 0.0f;  // centre before scaling and rotation
    float m_position_y = 0.0f;
    float m_offset_x = 0.0f;  // added after scaling and rotation
    float m_offset_y = 0.0f;
    float m_u_min = 0.0f;
    float m_v_min = 0.0f;
    float m_u_max = 1.0f;
    float m_v_max = 1.0f;
    const char* m_texture_name = nullptr;  // borrowed
    // Kept in the order x, width, y, height.
    int32_t m_bounds_x = 0;
    int32_t m_bounds_width = 0;
    int32_t m_bounds_y = 0;
    int32_t m_bounds_height = 0;
    IMaterial* m_material = nullptr;  // reference held
};

class sprite_fx : public sprite {
public:
    // Every wave keeps its own clock: paint feeds them the frame step.
    explicit sprite_fx(const char* texture_name = nullptr);

    // Advances the active waves by one frame, then draws when visible.
    void paint() override;
    // 1, 3, 4: stop animating; 2: stop animating and hide; others: nothing.
    virtual void on_animation_end(int32_t action);

    // Set directly by owners, as are the waves (started with
    // oscillator::start on the member).
    int32_t alpha_end_action = 0;   // run when the alpha wave ends
    int32_t offset_end_action = 0;  // run when both offset waves have ended
    bool paused = false;            // the waves are fed a step of 0 while set
    float speed = 1.0f;             // factor on the frame time
    float end_alpha = 0.0f;         // 0..1, taken when the alpha wave ends
    float end_offset_x = 0.0f;      // taken by an axis whose offset wave ends
    float end_offset_y = 0.0f;

    oscillator angle_wave;
    oscillator brightness_wave;
    oscillator alpha_wave;
    oscillator scale_x_wave;
    oscillator scale_y_wave;
    oscillator position_x_wave;
    oscillator position_y_wave;
    oscillator offset_x_wave;
    oscillator offset_y_wave;
};

// Readies a HUD panel's sprite when its scheme is applied: the texture from
// the toolkit's texture group, unit scale, depth -1, loaded now.
void load_scheme_sprite(sprite& target, const char* texture);

}  // namespace qm::control
