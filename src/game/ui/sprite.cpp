/*
 * Draws single textured quads through the material system and, in the derived class, moves and
 * fades them with oscillators first. The setters only store values; the corners are worked out
 * afresh on each paint, so the order in which an owner calls them does not matter. Only
 * set_texture takes a material reference, and release_material gives it back. The animated paint
 * writes wave results into the same fields the setters use and then calls the base paint, so while
 * animation is on, a running wave overrides what an owner sets for that property.
 */
#include "game/ui/sprite.h"

#include <cmath>
#include <initializer_list>

#include "engine/materialsystem.h"
#include "engine/globals.h"
#include "frame/engineinterfaces.h"
#include "lattice/libconnect.h"
#include "math/mathlib.h"
#include "render/meshwriter.h"

namespace qm::control {

// ============================================================================
// Sprite
// ============================================================================

sprite::sprite(const char* texture_name) : m_texture_name(texture_name) {}

sprite::~sprite() { release_material(); }

// Clearing the pointer makes a second call do nothing, so set_texture and the destructor can both
// call this without giving the reference back twice.
void sprite::release_material() {
    if (m_material) m_material->DecrementReferenceCount();
    m_material = nullptr;
}

// Uses the game's own texture group even if set_texture was last called with a different one.
void sprite::reload() {
    if (!m_texture_name) return;
    set_texture(m_texture_name, kSpriteTextureGroup);
}

// A null or empty name returns before the stored name is replaced, so a later reload brings the
// previous texture back.
void sprite::set_texture(const char* name, const char* texture_group) {
    release_material();
    // An empty name would only fetch the error material.
    if (!name || !name[0]) return;
    // Stored before the check for the material system, so a sprite named too early can still be
    // loaded by a later reload.
    m_texture_name = name;
    if (!materials) return;
    IMaterial* found = materials->FindMaterial(name, texture_group, true);
    if (!found) return;
    // This is the reference release_material drops; without it the sprite would hold a pointer it
    // does not own.
    found->IncrementReferenceCount();
    m_material = found;
}

void sprite::set_color(uint8_t red, uint8_t green, uint8_t blue) {
    m_red = red;
    m_green = green;
    m_blue = blue;
}

void sprite::set_rgba(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha) {
    set_color(red, green, blue);
    m_alpha = alpha;
}

void sprite::set_alpha(uint8_t alpha) { m_alpha = alpha; }

void sprite::set_scale(float x, float y) {
    m_scale_x = x;
    m_scale_y = y;
}

void sprite::set_position(float x, float y) {
    m_position_x = x;
    m_position_y = y;
}

void sprite::set_offset(float x, float y) {
    m_offset_x = x;
    m_offset_y = y;
}

void sprite::set_angle(float degrees) { m_angle = degrees; }

void sprite::set_depth(float depth) { m_depth = depth; }

void sprite::set_bounds(int32_t x, int32_t y, int32_t width, int32_t height) {
    m_bounds_x = x;
    m_bounds_y = y;
    m_bounds_width = width;
    m_bounds_height = height;
}

void sprite::get_bounds(int32_t& x, int32_t& y, int32_t& width, int32_t& height) const {
    x = m_bounds_x;
    y = m_bounds_y;
    width = m_bounds_width;
    height = m_bounds_height;
}

void sprite::set_texture_rect(float u_min, float v_min, float u_max, float v_max) {
    m_u_min = u_min;
    m_v_min = v_min;
    m_u_max = u_max;
    m_v_max = v_max;
}

void sprite::set_visible(bool visible) { m_visible = visible; }

void sprite::set_animated(bool animated) { m_animated = animated; }

void sprite::paint() {
    if (!m_visible || !m_material || !materials) return;

    // One pixel in from each edge, so neighbouring quads do not overlap.
    const float hw = static_cast<float>(m_bounds_width) * 0.5f - 1.0f;
    // Bounds of 64 by 32 give half sizes 31 and 15, a quad of 62 by 30. A size of 2 leaves nothing
    // to draw on that axis.
    const float hh = static_cast<float>(m_bounds_height) * 0.5f - 1.0f;
    const float px = m_position_x;
    const float py = m_position_y;
    // Drawn in this order: low x low y, high x low y, high x high y,
    // low x high y, so v_min lands on the low-y edge.
    float xs[4] = {px - hw, px + hw, px + hw, px - hw};
    float ys[4] = {py - hh, py - hh, py + hh, py + hh};

    // Scaling and rotation are about the origin: owners that want a sprite
    // turning about its own centre keep the position at 0 and move it with
    // the offset.
    if (m_scale_x != 1.0f)
        for (float& x : xs) x *= m_scale_x;
    if (m_scale_y != 1.0f)
        for (float& y : ys) y *= m_scale_y;
    if (m_angle != 0.0f) {
        // The first factor is 1/180, so 90 degrees becomes about 1.5708 and the corner (10, 0)
        // turns to (0, 10), which is clockwise where y grows downward.
        const float a = m_angle * 0.0055555557f * 3.14159265f;
        const float c = std::cos(a);
        const float s = std::sin(a);
        for (int32_t i = 0; i < 4; ++i) {
            // Both old coordinates are copied first because ys[i] still needs the x that the next
            // assignment overwrites.
            const float x = xs[i];
            const float y = ys[i];
            xs[i] = x * c - y * s;
            ys[i] = y * c + x * s;
        }
    }
    // Added last so it is neither scaled nor turned: at scale 2 a position of 100 puts the centre
    // at 200, while an offset of 100 stays 100.
    if (m_offset_x != 0.0f)
        for (float& x : xs) x += m_offset_x;
    if (m_offset_y != 0.0f)
        for (float& y : ys) y += m_offset_y;

    const float us[4] = {m_u_min, m_u_max, m_u_max, m_u_min};
    const float vs[4] = {m_v_min, m_v_min, m_v_max, m_v_max};
    materials->Bind(m_material);
    CMeshWriter writer;
    // One quad is reserved, which is the four vertices the loop below writes; changing one count
    // means changing the other.
    writer.Begin(materials->GetDynamicMesh(true, m_material), MATERIAL_QUADS, 1);
    if (!writer.IsWriting()) return;
    for (int32_t i = 0; i < 4; ++i) {
        writer.Color4ub(m_red, m_green, m_blue, m_alpha);
        writer.TexCoord2f(0, us[i], vs[i]);
        writer.Position(xs[i], ys[i], m_depth);
        writer.AdvanceVertex();
    }
    writer.End();
}

// ============================================================================
// Sprite with waves
// ============================================================================

sprite_fx::sprite_fx(const char* texture_name) : sprite(texture_name) {
    // The list must name every wave paint reads, because paint passes a time step and not a time
    // of day; a new wave has to be added here too.
    for (oscillator* wave : {&angle_wave, &brightness_wave, &alpha_wave, &scale_x_wave, &scale_y_wave,
                             &position_x_wave, &position_y_wave, &offset_x_wave, &offset_y_wave})
        wave->set_own_clock(true);
}

// Clearing m_animated freezes all the waves, not just the one that ended, until
// set_animated(true). Action 2 also hides the sprite in the same frame, since the base paint tests
// m_visible afterwards.
void sprite_fx::on_animation_end(int32_t action) {
    switch (action) {
        case 1:
        case 3:
        case 4:
            m_animated = false;
            break;
        case 2:
            m_animated = false;
            m_visible = false;
            break;
        default:
            break;
    }
}

void sprite_fx::paint() {
    const float frame = g_pGlobals ? g_pGlobals->frametime : 0.0f;
    // Pausing feeds a step of 0 but still evaluates the waves.
    const float t = paused ? 0.0f : frame * speed;

    if (m_animated) {
        if (brightness_wave.waveform != kWaveNone) {
            const float v = brightness_wave.value(t);
            // Held to a byte: a wave above 1 would otherwise wrap a bright
            // sprite round to black.
            m_red = ByteTruncNaNToZero(v * static_cast<float>(m_red));
            m_green = ByteTruncNaNToZero(v * static_cast<float>(m_green));
            m_blue = ByteTruncNaNToZero(v * static_cast<float>(m_blue));
        }
        if (alpha_wave.waveform != kWaveNone) {
            float v = alpha_wave.value(t);
            // A wave stops itself on the call that uses up its duration, and
            // that call answers 0, not the wave's last value.
            if (alpha_wave.waveform == kWaveNone) {
                v = end_alpha;
                // Copied and cleared before the call, so an action runs once and an override may
                // set a new one for the next wave.
                const int32_t action = alpha_end_action;
                alpha_end_action = 0;
                on_animation_end(action);
            }
            // An alpha of 0.5 is stored as 127. This comes after the callback, so an alpha set
            // inside on_animation_end is overwritten.
            m_alpha = ByteTruncNaNToZero(v * 255.0f);
        }
        // Angle, position and scale have no end value of their own and keep what the wave's last
        // call returned.
        if (angle_wave.waveform != kWaveNone) m_angle = angle_wave.value(t);

        const bool position_x = position_x_wave.waveform != kWaveNone;
        const bool position_y = position_y_wave.waveform != kWaveNone;
        if (position_x || position_y) {
            // Positions move in whole pixels.
            float x = static_cast<float>(static_cast<int32_t>(m_position_x));
            // Truncation goes toward zero, 10.7 to 10 and -0.5 to 0, and an axis without a wave is
            // truncated too once the other one moves.
            float y = static_cast<float>(static_cast<int32_t>(m_position_y));
            if (position_x) x = static_cast<float>(static_cast<int32_t>(position_x_wave.value(t)));
            if (position_y) y = static_cast<float>(static_cast<int32_t>(position_y_wave.value(t)));
            m_position_x = x;
            m_position_y = y;
        }

        const bool scale_x = scale_x_wave.waveform != kWaveNone;
        const bool scale_y = scale_y_wave.waveform != kWaveNone;
        if (scale_x || scale_y) {
            if (scale_x) m_scale_x = scale_x_wave.value(t);
            if (scale_y) m_scale_y = scale_y_wave.value(t);
        }

        // Noted before the waves are stepped, because value can clear the waveform and the end
        // value must be taken on that very call.
        const bool offset_x = offset_x_wave.waveform != kWaveNone;
        const bool offset_y = offset_y_wave.waveform != kWaveNone;
        if (offset_x || offset_y) {
            float x = m_offset_x;
            float y = m_offset_y;
            if (offset_x) {
                x = offset_x_wave.value(t);
                if (offset_x_wave.waveform == kWaveNone) x = end_offset_x;
            }
            if (offset_y) {
                y = offset_y_wave.value(t);
                if (offset_y_wave.waveform == kWaveNone) y = end_offset_y;
            }
            // With x lasting 1 second and y 2, x rests at end_offset_x through the second one and
            // the action runs only when y ends. Later frames do not get here, as neither wave is
            // running.
            if (offset_x_wave.waveform == kWaveNone && offset_y_wave.waveform == kWaveNone) {
                const int32_t action = offset_end_action;
                offset_end_action = 0;
                on_animation_end(action);
            }
            m_offset_x = x;
            m_offset_y = y;
        }
    }
    sprite::paint();
}

void load_scheme_sprite(sprite& target, const char* texture) {
    target.set_texture(texture, kSpriteTextureGroup);
    target.set_scale(1.0f, 1.0f);
    target.set_depth(-1.0f);
    // set_texture has already loaded the material; this virtual call also lets a derived reload
    // run. Still only one reference is held, since the earlier one is released first.
    target.reload();
}

}  // namespace qm::control
