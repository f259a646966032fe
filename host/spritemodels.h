// Sprite models as the engine loads them: a sprite material in the host's
// material system (frame size, frame count, "$spriteorientation",
// "$spriteorigin" and the variables sprite drawing sets), and a model whose
// block of the client's reported size the client fills through its
// sprite-model hook, released through the other hook.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "math/vector.h"

class IBaseClientDLL;

namespace host {

class FakeMaterial;
class FakeMaterialSystem;
class ModelTable;

struct SpriteMaterialDesc {
    int32_t width = 64;  // texels of one frame
    int32_t height = 64;
    int32_t frames = 1;
    int32_t orientation = -1;  // "$spriteorientation"; -1: the material has none
    bool hasOrigin = false;    // "$spriteorigin" as a two-vector
    float origin[2] = {0.5f, 0.5f};
};

// The material a sprite file names, with the variables sprite drawing
// reads and writes ("$frame", "$spriteRenderMode", "$HDRCOLORSCALE").
FakeMaterial* AddSpriteMaterial(FakeMaterialSystem& materials, const std::string& name,
                                const SpriteMaterialDesc& desc);

class SpriteModels {
public:
    SpriteModels(ModelTable& models, IBaseClientDLL& client) : m_models(models), m_client(client) {}
    ~SpriteModels() { ReleaseAll(); }
    SpriteModels(const SpriteModels&) = delete;
    SpriteModels& operator=(const SpriteModels&) = delete;

    // The new model's index. When the client refuses the file the model
    // still exists, without sprite data, as the engine keeps it.
    int32_t Load(const char* name, const Vector& mins = Vector(-8, -8, -8), const Vector& maxs = Vector(8, 8, 8));
    // Whether the client accepted the model's block.
    bool Loaded(int32_t modelIndex) const;
    // Hands every accepted block back to the client.
    void ReleaseAll();

private:
    struct Block {
        int32_t modelIndex = 0;
        bool accepted = false;
        std::unique_ptr<uint64_t[]> memory;  // 8-byte aligned for the client's pointers
    };
    ModelTable& m_models;
    IBaseClientDLL& m_client;
    std::vector<Block> m_blocks;
};

}  // namespace host
