// The client's object behind a sprite model: the engine allocates the block
// (its size is what the client reports) and asks the client to fill it when
// the sprite model loads. It knows the sprite's material (or movie), frame
// size and count, orientation and where the sprite's origin lies in its
// quad, and selects frames and render modes on the material.
#pragma once
#include <cstdint>

class IMaterial;

// Sprite orientations ("$spriteorientation").
constexpr int32_t SPRITE_ORIENTATION_VP_PARALLEL_UPRIGHT = 0;
constexpr int32_t SPRITE_ORIENTATION_FACING_UPRIGHT = 1;
constexpr int32_t SPRITE_ORIENTATION_VP_PARALLEL = 2;
constexpr int32_t SPRITE_ORIENTATION_ORIENTED = 3;
constexpr int32_t SPRITE_ORIENTATION_VP_PARALLEL_ORIENTED = 4;

class CSpriteMaterialBinding {
public:
    // Loads the sprite named by the server's model list: a material, or a
    // movie for an ".avi" name. Only relative names are taken (no leading
    // separator, no ':' and no ".." component); false when the name is
    // refused or nothing could be loaded.
    bool Init(const char* fileName);
    // Gives the movie or the material reference back.
    void Shutdown();
    // The frame number truncated and wrapped into the sprite's frames;
    // NaN, infinite and negative frames select frame 0, as does a sprite
    // with no frames.
    void SelectFrame(float frame);
    // Sets "$spriteRenderMode" when the material has it and it differs.
    void ApplyRenderMode(int32_t renderMode);
    // The material's "$spriteorientation" as read at load, 0 when it had none.
    int32_t ReadOrientation() const { return m_orientation; }
    // The texture coordinates of one frame, half a texel inside every edge.
    void GetTexCoordRange(float* minU, float* minV, float* maxU, float* maxV) const;
    IMaterial* GetMaterial() const { return m_material; }

    // Fields in the order the engine-sized block holds them.
    int16_t m_movie = -1;  // movie handle; -1: the sprite is a material, not a movie
    int32_t m_width = 1;   // texels of one frame; 1 until known
    int32_t m_height = 1;
    int32_t m_frameCount = 1;
    IMaterial* m_material = nullptr;  // reference held (a movie's is the movie's)
    int32_t m_orientation = 0;
    int32_t m_unused[3] = {};
    // The quad around the sprite origin, texels.
    float m_top = 0.0f;
    float m_bottom = 0.0f;
    float m_left = 0.0f;
    float m_right = 0.0f;
};
#if UINTPTR_MAX == 0xFFFFFFFFu
// The engine allocates what the client reports: 52 bytes on the real target.
static_assert(sizeof(CSpriteMaterialBinding) == 52);
#endif

// True for a name the file system may be asked for on the server's word:
// relative, no drive or stream ':', no ".." component.
bool Sprite_IsSafeFileName(const char* fileName);
