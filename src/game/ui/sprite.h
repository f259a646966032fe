// The game's textured-quad control as far as the capture points lend one
// to the heads-up display: a material found by name and group and held while
// the sprite has it, an alpha, and a ready flag set once it is initialised.
// Placing and painting the quad come with the display's controls.
#pragma once
#include <cstdint>

class IMaterial;

namespace qm::control {

class sprite {
public:
    sprite() = default;  // no parent: it is drawn by whoever lends it out
    ~sprite() { release(); }
    sprite(const sprite&) = delete;
    sprite& operator=(const sprite&) = delete;

    // Finds the material through the engine's material system (with a
    // warning when it is missing; the system then answers its error
    // material) and holds a reference to it, giving up any earlier one. An
    // empty name or a missing material system leaves it without one.
    void set_material(const char* name, const char* textureGroup);
    // Null until a material is set, and again after release.
    IMaterial* material() const { return m_material; }

    // 0..255; values outside are held to the range.
    void set_alpha(int32_t alpha);
    int32_t alpha() const { return m_alpha; }

    // Marks the sprite ready to draw; true when it has a material to draw.
    bool initialise();
    bool is_initialised() const { return m_initialised; }

    // Drops the material reference; the sprite is no longer ready.
    void release();

private:
    IMaterial* m_material = nullptr;  // reference held
    int32_t m_alpha = 255;
    bool m_initialised = false;
};

}  // namespace qm::control
