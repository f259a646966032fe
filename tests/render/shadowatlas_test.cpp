// The shadow atlas allocator: texture sizes, which cell a shadow gets for its
// screen area, when it keeps the one it has, and where the cells lie.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "render/shadowatlas.h"

namespace {

// Areas that want exactly one cell power (4^p pixels fills a 2^p cell).
constexpr float AreaForPower(int32_t power) { return static_cast<float>(1 << (2 * power)); }

class ShadowAtlasTest : public ::testing::Test {
protected:
    ShadowAtlasTest() { m_atlas.Init(); }

    int32_t HeldPower(AtlasTextureHandle handle) const {
        if (!m_atlas.HasCell(handle)) return -1;
        return CShadowAtlasAllocator::BlockPower(m_atlas.Cell(m_atlas.Texture(handle).cell).block);
    }

    // Takes every cell of `power` in the current frame for new textures.
    std::vector<AtlasTextureHandle> FillPower(int32_t power) {
        std::vector<AtlasTextureHandle> handles;
        const int32_t cells = m_atlas.ListCount(power);
        for (int32_t i = 0; i < cells; ++i) {
            const AtlasTextureHandle handle = m_atlas.CreateTexture(1 << power);
            EXPECT_TRUE(m_atlas.UseTexture(handle, false, AreaForPower(power)));
            EXPECT_EQ(HeldPower(handle), power);
            handles.push_back(handle);
        }
        return handles;
    }

    CShadowAtlasAllocator m_atlas;
};

TEST_F(ShadowAtlasTest, InitLaysOutEveryBlockInItsPowerList) {
    // 1 block of 256 cells, 1 of 64, 2 of 16, 6 of 4 and 6 single cells.
    const int32_t expected[kAtlasPowerLists] = {0, 0, 0, 0, 256, 64, 32, 24, 6};
    for (int32_t p = 0; p < kAtlasPowerLists; ++p) EXPECT_EQ(m_atlas.ListCount(p), expected[p]) << p;
    EXPECT_EQ(m_atlas.CurrentFrame(), 0);
    // Init again (a level start) rebuilds the same layout without growing.
    m_atlas.AdvanceFrame();
    m_atlas.Init();
    for (int32_t p = 0; p < kAtlasPowerLists; ++p) EXPECT_EQ(m_atlas.ListCount(p), expected[p]) << p;
    EXPECT_EQ(m_atlas.CurrentFrame(), 0);
}

TEST_F(ShadowAtlasTest, CreateTextureClampsSizeAndDerivesMaximumPower) {
    struct Case {
        int32_t asked, size, maxPower;
    } const cases[] = {{300, 256, 8}, {10, 16, 4}, {0, 16, 4},  {-5, 16, 4},  {16, 16, 4},
                       {17, 17, 5},   {64, 64, 6}, {65, 65, 7}, {256, 256, 8}};
    for (const Case& c : cases) {
        const AtlasTextureHandle handle = m_atlas.CreateTexture(c.asked);
        ASSERT_TRUE(m_atlas.IsValidTexture(handle));
        EXPECT_EQ(m_atlas.Texture(handle).size, c.size) << c.asked;
        EXPECT_EQ(m_atlas.Texture(handle).maxPower, c.maxPower) << c.asked;
        EXPECT_FALSE(m_atlas.HasCell(handle)) << c.asked;
    }
}

TEST_F(ShadowAtlasTest, WantedPowerFollowsAreaUpToTheTexturesMaximum) {
    struct Case {
        int32_t size;
        float area;
        int32_t power;
    } const cases[] = {
        {256, 1.0f, 4},    {256, 256.0f, 4},   {256, 256.5f, 5},   {256, 1024.0f, 5},
        {256, 1025.0f, 6}, {256, 16384.0f, 7}, {256, 16385.0f, 8}, {256, 1.0e9f, 8},
        {16, 1.0e6f, 4},   {64, 1.0e6f, 6},    {128, 4096.0f, 6},  {32, 300.0f, 5},
    };
    for (const Case& c : cases) {
        m_atlas.Init();
        const AtlasTextureHandle handle = m_atlas.CreateTexture(c.size);
        EXPECT_TRUE(m_atlas.UseTexture(handle, false, c.area));
        EXPECT_EQ(HeldPower(handle), c.power) << c.size << " " << c.area;
        EXPECT_EQ(m_atlas.CellRect(handle).width, 1 << c.power);
    }
}

TEST_F(ShadowAtlasTest, HeldCellOneSizeTooSmallIsKeptUnlessRedrawn) {
    const AtlasTextureHandle handle = m_atlas.CreateTexture(256);
    ASSERT_TRUE(m_atlas.UseTexture(handle, false, AreaForPower(6)));
    const uint16_t power6Cell = m_atlas.Texture(handle).cell;

    // Wanting 7 while not redrawn: kept, nothing to draw.
    m_atlas.AdvanceFrame();
    EXPECT_FALSE(m_atlas.UseTexture(handle, false, AreaForPower(7)));
    EXPECT_EQ(m_atlas.Texture(handle).cell, power6Cell);
    EXPECT_EQ(m_atlas.Cell(power6Cell).lastUsedFrame, 1);

    // Wanting 8: a new cell, and the old one is left without an owner.
    m_atlas.AdvanceFrame();
    EXPECT_TRUE(m_atlas.UseTexture(handle, false, AreaForPower(8)));
    EXPECT_EQ(HeldPower(handle), 8);
    EXPECT_EQ(m_atlas.Cell(power6Cell).owner, ATLAS_TEXTURE_INVALID);
}

TEST_F(ShadowAtlasTest, RedrawnTextureMovesToTheWantedSize) {
    const AtlasTextureHandle handle = m_atlas.CreateTexture(256);
    ASSERT_TRUE(m_atlas.UseTexture(handle, true, AreaForPower(6)));
    m_atlas.AdvanceFrame();
    EXPECT_TRUE(m_atlas.UseTexture(handle, true, AreaForPower(7)));
    EXPECT_EQ(HeldPower(handle), 7);
    // Same size again: kept and stamped, not redrawn.
    m_atlas.AdvanceFrame();
    EXPECT_FALSE(m_atlas.UseTexture(handle, true, AreaForPower(7)));
    EXPECT_EQ(HeldPower(handle), 7);
    // Shrinking keeps the larger cell: nothing smaller beats it.
    m_atlas.AdvanceFrame();
    EXPECT_FALSE(m_atlas.UseTexture(handle, true, 10.0f));
    EXPECT_EQ(HeldPower(handle), 7);
}

TEST_F(ShadowAtlasTest, CellsUsedThisFrameAreNeverTakenAndNothingLargerIsGiven) {
    FillPower(4);
    // Every 16-texel cell was used this frame: a power-4 request gets none.
    const AtlasTextureHandle small = m_atlas.CreateTexture(256);
    EXPECT_FALSE(m_atlas.UseTexture(small, false, 100.0f));
    EXPECT_FALSE(m_atlas.HasCell(small));

    // A power-5 request gets a 32 x 32 cell ...
    const AtlasTextureHandle medium = m_atlas.CreateTexture(256);
    EXPECT_TRUE(m_atlas.UseTexture(medium, false, AreaForPower(5)));
    EXPECT_EQ(m_atlas.CellRect(medium).width, 32);
    EXPECT_EQ(m_atlas.CellRect(medium).height, 32);
}

TEST_F(ShadowAtlasTest, Power5RequestNeverFallsUpToALargerCell) {
    // Once the 32-texel cells are gone too, none, though larger cells are free.
    FillPower(4);
    FillPower(5);
    const AtlasTextureHandle handle = m_atlas.CreateTexture(256);
    EXPECT_FALSE(m_atlas.UseTexture(handle, false, AreaForPower(5)));
    EXPECT_FALSE(m_atlas.HasCell(handle));
    EXPECT_EQ(m_atlas.ListCount(6), 32);
    // Next frame the least recently used 32-texel cell is taken from its owner.
    m_atlas.AdvanceFrame();
    EXPECT_TRUE(m_atlas.UseTexture(handle, false, AreaForPower(5)));
    EXPECT_EQ(HeldPower(handle), 5);
}

TEST_F(ShadowAtlasTest, LeastRecentlyUsedCellIsTakenFromItsOwner) {
    const std::vector<AtlasTextureHandle> owners = FillPower(4);
    m_atlas.AdvanceFrame();
    // Keep the first owner's cell fresh; the second becomes the oldest.
    EXPECT_FALSE(m_atlas.UseTexture(owners[0], false, 100.0f));
    const uint16_t secondCell = m_atlas.Texture(owners[1]).cell;

    const AtlasTextureHandle late = m_atlas.CreateTexture(16);
    EXPECT_TRUE(m_atlas.UseTexture(late, false, 100.0f));
    EXPECT_EQ(m_atlas.Texture(late).cell, secondCell);
    EXPECT_EQ(m_atlas.Cell(secondCell).owner, late);
    EXPECT_FALSE(m_atlas.HasCell(owners[1]));
    EXPECT_TRUE(m_atlas.HasCell(owners[0]));
}

TEST_F(ShadowAtlasTest, FreedTextureReturnsItsCellToTheFront) {
    const std::vector<AtlasTextureHandle> owners = FillPower(4);
    const uint16_t cell = m_atlas.Texture(owners[100]).cell;
    m_atlas.FreeTexture(owners[100]);
    EXPECT_FALSE(m_atlas.IsValidTexture(owners[100]));
    EXPECT_EQ(m_atlas.ListFront(4), cell);
    EXPECT_EQ(m_atlas.Cell(cell).owner, ATLAS_TEXTURE_INVALID);
    EXPECT_EQ(m_atlas.Cell(cell).lastUsedFrame, -1);
    // So it is free for this same frame.
    const AtlasTextureHandle next = m_atlas.CreateTexture(16);
    EXPECT_TRUE(m_atlas.UseTexture(next, false, 1.0f));
    EXPECT_EQ(m_atlas.Texture(next).cell, cell);
    // Freeing a handle never made changes nothing.
    m_atlas.FreeTexture(ATLAS_TEXTURE_INVALID);
    m_atlas.FreeTexture(5000);
    EXPECT_EQ(m_atlas.Cell(cell).owner, next);
}

TEST_F(ShadowAtlasTest, CellRectanglesFollowTheBlockLayout) {
    // The first cell each power hands out, in texels and in atlas units.
    struct Case {
        int32_t power;
        AtlasRect rect;
    } const cases[] = {
        {4, {0, 0, 16, 16}},        // block 0, cell 0
        {5, {256, 0, 32, 32}},      // block 1
        {6, {768, 0, 64, 64}},      // block 3 was put in front of block 2
        {7, {256, 512, 128, 128}},  // block 9
        {8, {768, 768, 256, 256}},  // block 15
    };
    for (const Case& c : cases) {
        const AtlasTextureHandle handle = m_atlas.CreateTexture(256);
        ASSERT_TRUE(m_atlas.UseTexture(handle, false, AreaForPower(c.power)));
        const AtlasRect rect = m_atlas.CellRect(handle);
        EXPECT_EQ(rect.x, c.rect.x) << c.power;
        EXPECT_EQ(rect.y, c.rect.y) << c.power;
        EXPECT_EQ(rect.width, c.rect.width) << c.power;
        EXPECT_EQ(rect.height, c.rect.height) << c.power;
        float units[4];
        m_atlas.CellRectInAtlas(handle, units);
        EXPECT_FLOAT_EQ(units[0], (c.rect.x + 0.5f) / 1024.0f);
        EXPECT_FLOAT_EQ(units[1], (c.rect.y + 0.5f) / 1024.0f);
        EXPECT_FLOAT_EQ(units[2], (c.rect.width - 1) / 1024.0f);
        EXPECT_FLOAT_EQ(units[3], (c.rect.height - 1) / 1024.0f);
    }
    // Within block 0 the cells go row by row: the 17th is the second row.
    std::vector<AtlasTextureHandle> handles;
    for (int32_t i = 1; i < 17; ++i) {
        handles.push_back(m_atlas.CreateTexture(16));
        ASSERT_TRUE(m_atlas.UseTexture(handles.back(), false, 1.0f));
    }
    const AtlasRect seventeenth = m_atlas.CellRect(handles.back());
    EXPECT_EQ(seventeenth.x, 0);
    EXPECT_EQ(seventeenth.y, 16);
}

TEST_F(ShadowAtlasTest, ResetLeavesNothingToAllocateUntilInit) {
    const AtlasTextureHandle handle = m_atlas.CreateTexture(64);
    ASSERT_TRUE(m_atlas.UseTexture(handle, false, 4096.0f));
    m_atlas.Reset();
    EXPECT_EQ(m_atlas.TextureCount(), 0);
    for (int32_t p = 0; p < kAtlasPowerLists; ++p) EXPECT_EQ(m_atlas.ListCount(p), 0);
    const AtlasTextureHandle after = m_atlas.CreateTexture(64);
    EXPECT_FALSE(m_atlas.UseTexture(after, false, 4096.0f));
    EXPECT_FALSE(m_atlas.HasCell(after));
}

TEST(ShadowAtlasSize, TextureSizeIsTwiceTheLargestSideAsAPowerOfTwo) {
    struct Case {
        Vector mins, maxs;
        int32_t size;
    } const cases[] = {
        {{0, 0, 0}, {0, 0, 0}, 1},          // degenerate
        {{0, 0, 0}, {0.2f, 0.1f, 0}, 1},    // 0.4 is below 1
        {{-8, -8, 0}, {8, 8, 72}, 256},     // 144 -> 256
        {{-16, -16, 0}, {16, 16, 16}, 64},  // 64 stays
        {{-1, -1, -1}, {1.25f, 1, 1}, 4},   // 4.5 -> 4: the integer part is raised
        {{0, 0, 0}, {2.6f, 0, 0}, 8},       // 5.2 -> 5 -> 8
    };
    for (const Case& c : cases) EXPECT_EQ(ShadowAtlas_TextureSizeForBounds(c.mins, c.maxs), c.size);
}

}  // namespace
