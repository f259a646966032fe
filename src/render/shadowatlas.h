// The shadow atlas: one 1024 x 1024 render target cut into square cells, the
// allocator that hands cells to render-to-texture shadows, and the per-view
// list of the shadows that are visible and wait for a picture.
//
// The atlas is 16 blocks of 256 x 256 texels, four blocks per row; every block
// is cut into cells of one size. Each cell size (a power of two) keeps its
// cells in a list ordered from least to most recently used: a freed cell goes
// to the front, a used one to the back, so the front is the cell to take next
// and a front used in the current frame means every cell of that size was.
#pragma once
#include <cstdint>

#include "engine/clientinterfaces.h"
#include "lattice/materialref.h"
#include "lattice/utllinkedlist.h"
#include "lattice/utlmultilist.h"
#include "lattice/utlvector.h"
#include "math/vector.h"

// Index of a texture record in the allocator's pooled list.
using AtlasTextureHandle = uint16_t;
constexpr AtlasTextureHandle ATLAS_TEXTURE_INVALID = 0xFFFF;
// Index of a cell in the allocator's pool.
constexpr uint16_t INVALID_ATLAS_CELL = 0xFFFF;

constexpr int32_t kAtlasSize = 1024;  // texels along each side
constexpr int32_t kAtlasBlockSize = 256;
constexpr int32_t kAtlasBlocksPerRow = kAtlasSize / kAtlasBlockSize;
constexpr int32_t kAtlasBlockCount = kAtlasBlocksPerRow * kAtlasBlocksPerRow;
// Cell powers 0 to 8 each get a list; blocks use only 4 (16 texels) to 8.
constexpr int32_t kAtlasPowerLists = 9;
constexpr int32_t kAtlasMinPower = 4;
constexpr int32_t kAtlasMaxPower = 8;
// Requested texture sizes are clamped to the smallest and largest cell.
constexpr int32_t kAtlasMinTextureSize = 1 << kAtlasMinPower;
constexpr int32_t kAtlasMaxTextureSize = 1 << kAtlasMaxPower;

struct AtlasCell {
    uint16_t block = 0;
    uint16_t cellIndex = 0;                            // within its block, row by row
    AtlasTextureHandle owner = ATLAS_TEXTURE_INVALID;  // free when invalid
    int32_t lastUsedFrame = -1;                        // atlas frame of the last use
};

struct AtlasTexture {
    uint16_t cell = INVALID_ATLAS_CELL;
    int32_t size = kAtlasMinTextureSize;  // requested size, 16 to 256 texels
    int32_t maxPower = kAtlasMinPower;    // largest cell power worth giving it
};

// A cell's place in the atlas, in texels.
struct AtlasRect {
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
};

class CShadowAtlasAllocator {
public:
    static constexpr int32_t kAtlasSize = ::kAtlasSize;
    static constexpr int32_t kBlockSize = kAtlasBlockSize;
    static constexpr int32_t kBlockCount = kAtlasBlockCount;
    static constexpr int32_t kPowerCount = kAtlasPowerLists;

    CShadowAtlasAllocator();
    CShadowAtlasAllocator(const CShadowAtlasAllocator&) = delete;
    CShadowAtlasAllocator& operator=(const CShadowAtlasAllocator&) = delete;

    // Every cell free and unused, every texture record gone, frame 0. The
    // render target is kept: it is made and released by whoever switches
    // render-to-texture shadows on and off.
    void Init();
    // Drops every cell and texture record; nothing can be allocated until
    // the next Init.
    void Reset();
    // Reset, and every cell, list and record's storage given back; the
    // next Init makes them again.
    void Free();

    // A record for a shadow asking for `size` texels (clamped to 16..256).
    // It holds no cell until UseTexture gives it one.
    AtlasTextureHandle CreateTexture(int32_t size);
    void FreeTexture(AtlasTextureHandle handle);
    // Finds the texture a cell for this frame, sized for `area` pixels on
    // screen. True when the cell is newly taken and its picture must be
    // drawn; false when the texture keeps the cell it had (or gets none).
    // `willRedraw` says the picture is redrawn anyway, so a cell of the
    // wrong size is not worth keeping.
    bool UseTexture(AtlasTextureHandle handle, bool willRedraw, float area);
    void AdvanceFrame() { ++m_nFrame; }

    bool IsValidTexture(AtlasTextureHandle handle) const { return m_Textures.IsValidIndex(handle); }
    bool HasCell(AtlasTextureHandle handle) const;
    const AtlasTexture& Texture(AtlasTextureHandle handle) const { return m_Textures[handle]; }
    // The held cell in texels; a zero rectangle when there is none.
    AtlasRect CellRect(AtlasTextureHandle handle) const;
    // The same in four values; false when the texture holds no cell.
    bool GetCellRect(AtlasTextureHandle handle, int32_t& x, int32_t& y, int32_t& w, int32_t& h) const;
    // The held cell as the engine takes it: (x, y, width, height) over the
    // atlas size, inset half a texel so filtering stays inside the cell.
    void CellRectInAtlas(AtlasTextureHandle handle, float rect[4]) const;

    int32_t CurrentFrame() const { return m_nFrame; }
    // Cell power of each block (the layout table).
    static int32_t BlockPower(int32_t block);
    const AtlasCell& Cell(uint16_t cell) const { return m_Cells[cell]; }
    // Front (least recently used) and size of the list of one cell power.
    uint16_t ListFront(int32_t power) const;
    int32_t ListCount(int32_t power) const;
    int32_t TextureCount() const { return m_Textures.Count(); }

    CTextureRef& RenderTarget() { return m_RenderTarget; }
    const CTextureRef& RenderTarget() const { return m_RenderTarget; }

private:
    int32_t CellPower(uint16_t cell) const { return m_BlockPower[m_Cells[cell].block]; }
    void MarkUsed(uint16_t cell);

    CTextureRef m_RenderTarget;
    CUtlLinkedList<AtlasTexture, AtlasTextureHandle> m_Textures;
    CUtlMultiLinkedList<AtlasCell> m_Cells;
    uint16_t m_PowerList[kAtlasPowerLists];  // list handle of each cell power
    bool m_bListsMade = false;
    uint8_t m_BlockPower[kAtlasBlockCount];
    int32_t m_nFrame = 0;
};

// The texture size asked for a caster with these shadow bounds: twice its
// largest box side, as an integer raised to the next power of two (1 for
// values below 1).
int32_t ShadowAtlas_TextureSizeForBounds(const Vector& mins, const Vector& maxs);

struct ViewSetup;

// Gathers the render-to-texture shadows filed in a view's leaves and orders
// them by how much of the screen they cover. One instance serves the shadow
// manager; it reads the manager's records while the leaf system visits.
class CVisibleShadowList final : public IClientLeafShadowEnum {
public:
    struct Entry {
        uint16_t shadow = 0xFFFF;
        float screenArea = 0.0f;  // square pixels
        Vector sphereCentre;
        float sphereRadius = 0.0f;
    };

    CVisibleShadowList();
    // The visible shadows of those leaves, at most once each per atlas frame.
    int32_t FindShadows(const ViewSetup& view, int32_t leafCount, const uint16_t* leaves);
    void EnumShadow(uint16_t shadow) override;

    int32_t Count() const { return m_Entries.Count(); }
    // In drawing order: largest area first, equal areas in visiting order.
    const Entry& Sorted(int32_t i) const { return m_Entries[m_Order[i]]; }

private:
    void SortByArea();

    CUtlVector<Entry> m_Entries;
    CUtlVector<int32_t> m_Order;
};
