#include "render/shadowatlas.h"

#include <cmath>

namespace {

// Cell power of each block: one block of 16-texel cells for the many small
// shadows far away, down to six blocks that are a single 256-texel cell.
constexpr uint8_t kBlockPowers[kAtlasBlockCount] = {4, 5, 6, 6, 7, 7, 7, 7, 7, 7, 8, 8, 8, 8, 8, 8};

constexpr int32_t CellsPerBlock(int32_t power) {
    const int32_t perRow = kAtlasBlockSize >> power;
    return perRow * perRow;
}

constexpr int32_t TotalCells() {
    int32_t total = 0;
    for (uint8_t power : kBlockPowers) total += CellsPerBlock(power);
    return total;
}
constexpr int32_t kTotalCells = TotalCells();
// Room for this many shadows before the texture list grows.
constexpr int32_t kReservedTextures = 256;

// Smallest power p with 2^p >= size, for size 16..256.
int32_t PowerForSize(int32_t size) {
    int32_t power = 0;
    while ((1 << power) < size) ++power;
    return power;
}

}  // namespace

CShadowAtlasAllocator::CShadowAtlasAllocator() {
    for (uint16_t& list : m_PowerList) list = INVALID_ATLAS_CELL;
    for (int32_t b = 0; b < kAtlasBlockCount; ++b) m_BlockPower[b] = kBlockPowers[b];
}

int32_t CShadowAtlasAllocator::BlockPower(int32_t block) {
    return block >= 0 && block < kAtlasBlockCount ? kBlockPowers[block] : 0;
}

void CShadowAtlasAllocator::Reset() {
    m_Textures.ClearAllNodes();
    m_Cells.ClearLists();
}

void CShadowAtlasAllocator::Free() {
    Reset();
    m_Textures.ClearAndFree();
    m_Cells.Purge();
    m_bListsMade = false;
}

void CShadowAtlasAllocator::Init() {
    Reset();
    m_Textures.ReserveCapacity(kReservedTextures);
    // The cells are made here rather than at load: the allocator is a
    // module-wide object, and its storage lives from Init to Free.
    m_Cells.EnsureCapacity(kTotalCells);
    for (int32_t b = 0; b < kAtlasBlockCount; ++b) m_BlockPower[b] = kBlockPowers[b];
    if (!m_bListsMade) {
        for (uint16_t& list : m_PowerList) list = m_Cells.CreateList();
        m_bListsMade = true;
    }
    // Each block's cells go to the front from the last down, so within a
    // block the lowest index is taken first, and later blocks before earlier
    // ones of the same size.
    for (int32_t b = 0; b < kAtlasBlockCount; ++b) {
        const int32_t power = m_BlockPower[b];
        for (int32_t i = CellsPerBlock(power) - 1; i >= 0; --i) {
            const uint16_t cell = m_Cells.TakeElement();
            AtlasCell& record = m_Cells[cell];
            record.block = static_cast<uint16_t>(b);
            record.cellIndex = static_cast<uint16_t>(i);
            record.owner = ATLAS_TEXTURE_INVALID;
            record.lastUsedFrame = -1;
            m_Cells.LinkToHead(m_PowerList[power], cell);
        }
    }
    m_nFrame = 0;
}

AtlasTextureHandle CShadowAtlasAllocator::CreateTexture(int32_t size) {
    if (size < kAtlasMinTextureSize) size = kAtlasMinTextureSize;
    if (size > kAtlasMaxTextureSize) size = kAtlasMaxTextureSize;
    AtlasTexture texture;
    texture.cell = INVALID_ATLAS_CELL;
    texture.size = size;
    texture.maxPower = PowerForSize(size);
    return m_Textures.Append(texture);
}

void CShadowAtlasAllocator::FreeTexture(AtlasTextureHandle handle) {
    if (!IsValidTexture(handle)) return;
    const uint16_t cell = m_Textures[handle].cell;
    if (cell != INVALID_ATLAS_CELL && m_Cells.IsValidIndex(cell)) {
        AtlasCell& record = m_Cells[cell];
        record.owner = ATLAS_TEXTURE_INVALID;
        record.lastUsedFrame = -1;
        m_Cells.LinkToHead(m_PowerList[CellPower(cell)], cell);
    }
    m_Textures.ReleaseNode(handle);
}

bool CShadowAtlasAllocator::HasCell(AtlasTextureHandle handle) const {
    return IsValidTexture(handle) && m_Textures[handle].cell != INVALID_ATLAS_CELL;
}

void CShadowAtlasAllocator::MarkUsed(uint16_t cell) {
    m_Cells.LinkToTail(m_PowerList[CellPower(cell)], cell);
    m_Cells[cell].lastUsedFrame = m_nFrame;
}

bool CShadowAtlasAllocator::UseTexture(AtlasTextureHandle handle, bool willRedraw, float area) {
    // A handle from before the last reset, or cells not laid out yet, gets
    // no cell.
    if (!IsValidTexture(handle) || !m_bListsMade) return false;
    AtlasTexture& texture = m_Textures[handle];

    // The smallest cell whose area covers the shadow's on-screen area, up
    // to the largest the texture can use.
    int32_t wanted = kAtlasMinPower;
    if (area > 256.0f) {
        const int32_t maxPower = texture.maxPower;
        if (maxPower <= kAtlasMinPower) {
            wanted = maxPower;
        } else {
            wanted = maxPower;
            for (int32_t p = 5; p <= maxPower; ++p) {
                if (std::ldexp(1.0f, 2 * p) >= area) {
                    wanted = p;
                    break;
                }
            }
        }
    }

    const uint16_t held = texture.cell;
    const int32_t heldPower = held != INVALID_ATLAS_CELL ? CellPower(held) : -1;
    // A picture that is not redrawn stays in a cell one size too small (or
    // any size too large) rather than being drawn again elsewhere.
    if (held != INVALID_ATLAS_CELL &&
        (wanted == heldPower || (!willRedraw && wanted <= 7 && wanted - heldPower <= 1))) {
        MarkUsed(held);
        return false;
    }

    // Least recently used cell of the wanted size or smaller that no shadow
    // has taken this frame.
    int32_t foundPower = -1;
    uint16_t found = INVALID_ATLAS_CELL;
    for (int32_t p = wanted; p >= 0; --p) {
        const uint16_t front = m_Cells.Head(m_PowerList[p]);
        if (front == INVALID_ATLAS_CELL || m_Cells[front].lastUsedFrame == m_nFrame) continue;
        foundPower = p;
        found = front;
        break;
    }

    if (held != INVALID_ATLAS_CELL) {
        if (found == INVALID_ATLAS_CELL || heldPower >= foundPower) {
            MarkUsed(held);
            return false;
        }
        m_Cells[held].owner = ATLAS_TEXTURE_INVALID;
        texture.cell = INVALID_ATLAS_CELL;
    }

    if (found == INVALID_ATLAS_CELL) return false;
    AtlasCell& cell = m_Cells[found];
    if (cell.owner != ATLAS_TEXTURE_INVALID && IsValidTexture(cell.owner))
        m_Textures[cell.owner].cell = INVALID_ATLAS_CELL;
    cell.owner = handle;
    texture.cell = found;
    MarkUsed(found);
    return true;
}

AtlasRect CShadowAtlasAllocator::CellRect(AtlasTextureHandle handle) const {
    AtlasRect rect;
    if (!HasCell(handle)) return rect;
    const AtlasCell& cell = m_Cells[m_Textures[handle].cell];
    const int32_t size = 1 << m_BlockPower[cell.block];
    const int32_t perRow = kAtlasBlockSize / size;
    rect.x = size * (cell.cellIndex % perRow) + kAtlasBlockSize * (cell.block % kAtlasBlocksPerRow);
    rect.y = size * (cell.cellIndex / perRow) + kAtlasBlockSize * (cell.block / kAtlasBlocksPerRow);
    rect.width = size;
    rect.height = size;
    return rect;
}

bool CShadowAtlasAllocator::GetCellRect(AtlasTextureHandle handle, int32_t& x, int32_t& y, int32_t& w,
                                        int32_t& h) const {
    const AtlasRect rect = CellRect(handle);
    x = rect.x;
    y = rect.y;
    w = rect.width;
    h = rect.height;
    return HasCell(handle);
}

void CShadowAtlasAllocator::CellRectInAtlas(AtlasTextureHandle handle, float rect[4]) const {
    const AtlasRect texels = CellRect(handle);
    const float scale = 1.0f / static_cast<float>(kAtlasSize);
    rect[0] = (static_cast<float>(texels.x) + 0.5f) * scale;
    rect[1] = (static_cast<float>(texels.y) + 0.5f) * scale;
    rect[2] = static_cast<float>(texels.width - 1) * scale;
    rect[3] = static_cast<float>(texels.height - 1) * scale;
}

uint16_t CShadowAtlasAllocator::ListFront(int32_t power) const {
    if (!m_bListsMade || power < 0 || power >= kAtlasPowerLists) return INVALID_ATLAS_CELL;
    return m_Cells.Head(m_PowerList[power]);
}

int32_t CShadowAtlasAllocator::ListCount(int32_t power) const {
    if (!m_bListsMade || power < 0 || power >= kAtlasPowerLists) return 0;
    return m_Cells.Count(m_PowerList[power]);
}

int32_t ShadowAtlas_TextureSizeForBounds(const Vector& mins, const Vector& maxs) {
    float largest = maxs.x - mins.x;
    if (maxs.y - mins.y > largest) largest = maxs.y - mins.y;
    if (maxs.z - mins.z > largest) largest = maxs.z - mins.z;
    const float doubled = 2.0f * largest;
    // Past the largest cell the size is clamped anyway; capping here keeps
    // the integer conversion defined for huge or non-finite bounds.
    if (!(doubled >= 1.0f)) return 1;
    if (doubled >= 65536.0f) return 65536;
    const int32_t value = static_cast<int32_t>(doubled);
    int32_t size = 1;
    while (size < value) size <<= 1;
    return size;
}
