/*
 * Creates sprite materials and loads sprite models whose data the client fills in. Load keeps each
 * block, and an accepted block's model points into it. ReleaseAll hands the blocks to the client
 * and clears those pointers before the memory goes.
 */
#include "host/spritemodels.h"

#include "engine/clientinterfaces.h"
#include "host/fakematerialsystem.h"
#include "host/modeltable.h"

namespace host {

FakeMaterial* AddSpriteMaterial(FakeMaterialSystem& materials, const std::string& name,
                                const SpriteMaterialDesc& desc) {
    FakeMaterial* material = materials.AddMaterial(name);
    material->SetMappingSize(desc.width, desc.height);
    material->SetAnimationFrames(desc.frames);
    if (desc.orientation >= 0) material->AddVar("$spriteorientation")->SetIntValue(desc.orientation);
    if (desc.hasOrigin) material->AddVar("$spriteorigin")->SetVecValue(desc.origin, 2);
    material->AddVar("$frame");
    material->AddVar("$spriteRenderMode");
    material->AddVar("$HDRCOLORSCALE");
    return material;
}

int32_t SpriteModels::Load(const char* name, const Vector& mins, const Vector& maxs) {
    const int32_t index = m_models.AddSprite(name, mins, maxs);
    const int32_t size = m_client.GetSpriteModelSize();
    Block block;
    block.modelIndex = index;
    // Rounds the byte size up to whole 8-byte words: 20 bytes take (20 + 7) / 8 = 3 words. A size
    // of zero or less still gets one word.
    block.memory = std::make_unique<uint64_t[]>(static_cast<size_t>(size > 0 ? (size + 7) / 8 : 1));
    block.accepted = m_client.InitSpriteModel(block.memory.get(), name);
    if (block.accepted) m_models.Edit(index)->spriteData = block.memory.get();
    // Moving the block keeps its heap memory in place, so the model's pointer stays valid as the
    // vector grows.
    m_blocks.push_back(std::move(block));
    return index;
}

bool SpriteModels::Loaded(int32_t modelIndex) const {
    for (const Block& block : m_blocks)
        if (block.modelIndex == modelIndex) return block.accepted;
    return false;
}

void SpriteModels::ReleaseAll() {
    for (Block& block : m_blocks) {
        // The engine releases what it loaded, accepted or not.
        m_client.ReleaseSpriteModel(block.memory.get());
        if (model_t* model = m_models.Edit(block.modelIndex)) model->spriteData = nullptr;
    }
    m_blocks.clear();
}

}  // namespace host
