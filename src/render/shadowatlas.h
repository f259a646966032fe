// The shared render target that render-to-texture shadows draw their casters'
// pictures into, cut into cells of a few sizes, and the per-view list of the
// shadows that are visible and wait for a picture.
#pragma once
#include <cstdint>

#include "engine/clientinterfaces.h"
#include "lattice/materialref.h"
#include "lattice/utllinkedlist.h"
#include "lattice/utlvector.h"
#include "math/vector.h"

using AtlasTextureHandle = uint16_t;
constexpr AtlasTextureHandle ATLAS_TEXTURE_INVALID = 0xFFFF;

// One square cell of a block.
struct AtlasCell {
    uint16_t block = 0;
    uint16_t cellIndex = 0;                            // within the block, row by row
    AtlasTextureHandle owner = ATLAS_TEXTURE_INVALID;  // 0xFFFF: free
    int32_t lastUsedFrame = -1;
};

// One render-to-texture shadow's claim on the atlas.
struct AtlasTexture {
    uint16_t cell = 0xFFFF;  // index into the cells, 0xFFFF none
    int32_t size = 16;       // texels wanted, 16..256
    int32_t maxPower = 4;    // smallest p with 2^p >= size
};

class CShadowAtlasAllocator {
public:
    static constexpr int32_t kAtlasSize = 1024;  // texels per side
    static constexpr int32_t kBlockSize = 256;
    static constexpr int32_t kBlockCount = 16;
    static constexpr int32_t kPowerCount = 9;  // cell powers 0..8; 0..3 stay empty

    void Init();
    void Reset();
    AtlasTextureHandle CreateTexture(int32_t size);
    void FreeTexture(AtlasTextureHandle handle);
    // True when a cell was newly taken and its picture must be drawn.
    bool UseTexture(AtlasTextureHandle handle, bool willRedraw, float area);
    // The texture's cell in texels; false when it holds none.
    bool GetCellRect(AtlasTextureHandle handle, int32_t& x, int32_t& y, int32_t& w, int32_t& h) const;

    void AdvanceFrame() { ++m_CurrentFrame; }
    int32_t CurrentFrame() const { return m_CurrentFrame; }
    CTextureRef& RenderTarget() { return m_RenderTarget; }
    const AtlasTexture& Texture(AtlasTextureHandle handle) const { return m_Textures[handle]; }
    bool IsValidTexture(AtlasTextureHandle handle) const { return m_Textures.IsValidIndex(handle); }

private:
    CTextureRef m_RenderTarget;
    CUtlLinkedList<AtlasTexture, uint16_t> m_Textures;
    CUtlVector<AtlasCell> m_Cells;
    // Least recently used first; one list per cell power, as links into m_Cells.
    CUtlVector<uint16_t> m_CellsOfPower[kPowerCount];
    int32_t m_BlockPower[kBlockCount] = {};
    int32_t m_CurrentFrame = 0;
};

class CClientShadowMgr;
class CViewSetup;

// Gathers the render-to-texture shadows filed in a view's leaves and orders
// them by how much of the screen they cover.
class CVisibleShadowList final : public IClientLeafShadowEnum {
public:
    struct Entry {
        uint16_t shadow = 0xFFFF;
        float screenArea = 0.0f;
        Vector sphereCentre;
        float sphereRadius = 0.0f;
    };

    CVisibleShadowList();
    int32_t FindShadows(const CViewSetup& view, int32_t leafCount, const uint16_t* leaves);
    void EnumShadow(uint16_t shadow) override;

    int32_t Count() const { return m_Entries.Count(); }
    // In drawing order: largest area first.
    const Entry& Sorted(int32_t i) const { return m_Entries[m_Order[i]]; }

private:
    void SortByArea();

    CUtlVector<Entry> m_Entries;
    CUtlVector<int32_t> m_Order;
};
