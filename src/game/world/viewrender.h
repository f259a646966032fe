// The game's view renderer, the module's only one: the base renderer plus
// the full-screen overlay passes drawn with the "overlay/qm_" materials
// (whose shaders the screen-shader module provides), two frame snapshots
// those passes read, the player sprites, the local player's screen effects
// and the local player's view twist.
#pragma once
#include <cstdint>

#include "lattice/materialref.h"
#include "render/viewrender.h"

namespace qm::view {

// Both snapshot targets, whatever the screen size.
constexpr int32_t kSnapshotSize = 512;
constexpr int32_t kSnapshotSizeMode = 4;
constexpr int32_t kSnapshotFormat = 11;
constexpr int32_t kSnapshotDepthMode = 2;

// Sensor vision: each team upgrade level adds this much range (units).
constexpr float kSensorRangeStep = 1500.0f;
// Half-sizes of the vision's sprites (units): buildings are drawn larger.
constexpr float kSensorStructureHalfSize = 256.0f;
constexpr float kSensorCreatureHalfSize = 128.0f;

class render : public CViewRender {
public:
    render() = default;
    ~render() override;

    void Init() override;
    void Shutdown() override;
    void Render(int32_t x, int32_t y, int32_t width, int32_t height) override;
    // Draws a copy of the view: no roll in third person, and the local
    // player's twist added. The caller's record is left as it is.
    void DrawMainView(const ViewSetup& view, int32_t clearFlags, bool drawViewModel) override;
    void DrawVoiceIcons() override;
    // The local player's effects follow the base overlay, for the full
    // screen only.
    void DrawScreenOverlay(int32_t x, int32_t y, int32_t width, int32_t height) override;

    // ---- Overlay passes, each over the whole screen ----
    // A material that is missing or lacks "$USINGPIXELSHADER" draws nothing;
    // a parameter the material lacks is skipped.
    void dilate(float filter_size);
    void sobel(float filter_size);
    void blur(float filter_size);
    void sharpen(float filter_size);
    void sepia();
    // Two passes: horizontal, then vertical.
    void gaussian_blur(float filter_size);
    // Position and diameter in screen fractions.
    void lens(float x, float y, float diameter, float curve);
    void color(const float additive[3], const float multiply[3]);
    // The larva's view: a lens circling the screen centre, then a tint of
    // the team's colour that fades as progress t goes from 0 to 1.
    void larva_tint(int32_t team, float t);
    // Copies the frame into the trail.
    void snapshot();
    // Blends a still of the frame over it; capture takes a new still first.
    void flash(float alpha, bool capture);
    // Blends the trail over the frame, refreshing it from the frame at most
    // once per refresh interval (seconds).
    void speed_blur(float refresh_interval, float alpha, float refresh_alpha);
    // A flat colour over the screen through the base renderer's translucent
    // single-colour material; a is the colour's opacity.
    void fade(uint8_t r, uint8_t g, uint8_t b, uint8_t a);
    // The worker's sensor: a sprite over every living creature and building
    // within the local player's range, (team upgrade level + 1) x
    // kSensorRangeStep units, fading out toward the range's edge.
    void sensor_vision();

    CTextureRef m_trail_target;  // the speed-blur trail
    CTextureRef m_flash_target;  // the still the damage flash shows

private:
    void ensure_target(CTextureRef& target);
    // The standard pass over a material with its parameters written by
    // `write` (none for a null one).
    template <typename Write>
    void standard_pass(const char* material, Write write);
};

// The speed blur's countdown to its next trail refresh (seconds); it
// belongs to the module, not to a renderer, and persists across levels.
float speed_blur_countdown();
void set_speed_blur_countdown(float seconds);

}  // namespace qm::view
