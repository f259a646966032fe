// The client's object behind a sprite model: the engine allocates the block
// (its size is what the client reports) and the client fills it when the
// sprite model loads.
#pragma once
#include <cstdint>

class IMaterial;

// Sprite orientations ("$spriteorientation").
constexpr int32_t SPRITE_ORIENTATION_VP_PARALLEL_UPRIGHT = 0;
constexpr int32_t SPRITE_ORIENTATION_FACING_UPRIGHT = 1;
constexpr int32_t SPRITE_ORIENTATION_VP_PARALLEL = 2;
constexpr int32_t SPRITE_ORIENTATION_ORIENTED = 3;
constexpr int32_t SPRITE_ORIENTATION_VP_PARALLEL_ORIENTED = 4;

// Stand-in: loading (the material, its size and frames) comes with the
// sprite renderer; until then the block holds what its owner wrote in it.
class CSpriteMaterialBinding {
public:
    // The material's "$spriteorientation" as read at load, 0 when it had none.
    int32_t ReadOrientation() const { return m_orientation; }
    // Selects the animation frame ("$frame"): the frame number truncated,
    // wrapped into the sprite's frames (NaN and negative frames give 0).
    void SetFrame(float frame);
    // The render mode the material draws with ("$spriteRenderMode").
    void SetRenderMode(int32_t renderMode);
    IMaterial* GetMaterial() const { return m_material; }

    int16_t m_movie = -1;  // -1: the sprite is a material, not a movie
    int32_t m_width = 1;   // texels of one frame
    int32_t m_height = 1;
    int32_t m_frameCount = 1;
    IMaterial* m_material = nullptr;  // reference held
    int32_t m_orientation = 0;
    int32_t m_unused[3] = {};
    // The quad around the sprite origin, texels.
    float m_top = 0.0f;
    float m_bottom = 0.0f;
    float m_left = 0.0f;
    float m_right = 0.0f;
};
#if UINTPTR_MAX == 0xFFFFFFFFu
// The client reports 52 bytes for the engine to allocate.
static_assert(sizeof(CSpriteMaterialBinding) == 52);
#endif
