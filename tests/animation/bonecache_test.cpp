// The bone cache: which bones a mask keeps and where the block puts them,
// matrices that may sit on 2-byte boundaries, freshness, and the store's
// least-recently-fetched eviction under its 16384-byte budget.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "animation/bonecache.h"
#include "tests/animation/studioposeenv.h"

namespace {

using namespace studiotest;

constexpr int32_t kBones = 10;
constexpr int32_t kLod0 = studio::bone::kUsedByVertexLod0;
constexpr int32_t kHitbox = studio::bone::kUsedByHitbox;

// Ten chained bones, all drawn at level of detail 0; bones 3 and 7 carry
// hitboxes.
StudioModelBuilder TenBoneModel() {
    StudioModelBuilder m("ten.mdl");
    for (int32_t b = 0; b < kBones; ++b) {
        BoneDesc bone = MakeBone(("bone" + std::to_string(b)).c_str(), b - 1, Vector(0, 0, 1));
        bone.flags = kLod0 | ((b == 3 || b == 7) ? kHitbox : 0);
        m.AddBone(bone);
    }
    // The model checks want at least one animation and one sequence.
    AnimDesc idle;
    idle.name = "idle";
    m.AddAnimation(idle);
    SequenceDesc seq;
    seq.label = "idle";
    m.AddSequence(seq);
    return m;
}

// Every element differs between bones, so a matrix copied into the wrong
// slot or from the wrong bone shows.
Matrix3x4 MarkedMatrix(int32_t bone) {
    Matrix3x4 m;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c) m[r][c] = static_cast<float>(bone * 100 + r * 10 + c);
    return m;
}

bool SameMatrix(const Matrix3x4& a, const Matrix3x4& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

class BoneCacheTest : public ::testing::Test {
protected:
    void SetUp() override {
        BoneCache_Store().DestroyAll();
        m_hdr = m_world.Bind("ten.mdl", TenBoneModel().Build());
        ASSERT_NE(m_hdr, nullptr);
        for (int32_t b = 0; b < kBones; ++b) m_bones[b] = MarkedMatrix(b);
    }
    void TearDown() override { BoneCache_Store().DestroyAll(); }

    BoneCacheHandle_t Create(int32_t mask, float time = 1.0f) {
        bonecacheparams_t params;
        params.pStudioHdr = m_hdr;
        params.pBoneToWorld = m_bones;
        params.curtime = time;
        params.boneMask = mask;
        return BoneCache_Create(params);
    }

    PoseWorld m_world;
    CStudioHeader* m_hdr = nullptr;
    Matrix3x4 m_bones[kBones];
};

TEST_F(BoneCacheTest, MaskSelectsBoneZeroAndSharingBonesWithTheBlockLaidOutAsCounted) {
    struct Case {
        int32_t mask;
        std::vector<int32_t> cached;
        uint32_t size;
    };
    // 10 + 3 and 10 + 1 are odd: those blocks put every matrix on a 2-byte
    // boundary, which the sanitizers check on every copy below.
    const Case cases[] = {
        {kHitbox, {0, 3, 7}, 190},
        {studio::bone::kUsedByAttachment, {0}, 90},
        {kLod0, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, 540},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mask);
        BoneCache_Store().DestroyAll();
        const BoneCacheHandle_t h = Create(c.mask, 3.5f);
        CBoneCache* cache = BoneCache_Get(h);
        ASSERT_NE(cache, nullptr);
        const int32_t n = static_cast<int32_t>(c.cached.size());
        EXPECT_EQ(cache->Size(), c.size);
        EXPECT_EQ(BoneCache_Store().MemoryUsed(), c.size);
        EXPECT_EQ(cache->CachedBoneCount(), n);
        EXPECT_EQ(cache->CachedListOffset(), 2 * kBones);
        EXPECT_EQ(cache->MatrixOffset(), 2 * kBones + 2 * n);
        EXPECT_EQ(cache->BoneMask(), c.mask);
        EXPECT_EQ(cache->ValidTime(), 3.5f);

        const uint8_t* pointers[kBones];
        EXPECT_EQ(cache->FillMatrixPointers(pointers, kBones), n);
        for (int32_t b = 0, slot = 0; b < kBones; ++b) {
            const bool kept = slot < n && c.cached[static_cast<size_t>(slot)] == b;
            Matrix3x4 got;
            EXPECT_EQ(cache->CachedMatrix(b, got), kept) << "bone " << b;
            EXPECT_EQ(cache->SlotOfBone(b), kept ? slot : -1) << "bone " << b;
            EXPECT_EQ(pointers[b] != nullptr, kept) << "bone " << b;
            if (!kept) continue;
            EXPECT_EQ(cache->BoneOfSlot(slot), b);
            EXPECT_TRUE(SameMatrix(got, MarkedMatrix(b))) << "bone " << b;
            Matrix3x4 viaPointer;
            CBoneCache::ReadMatrix(pointers[b], viaPointer);
            EXPECT_TRUE(SameMatrix(viaPointer, MarkedMatrix(b))) << "bone " << b;
            ++slot;
        }
        // Out-of-range bones are simply not cached.
        Matrix3x4 none;
        EXPECT_FALSE(cache->CachedMatrix(-1, none));
        EXPECT_FALSE(cache->CachedMatrix(kBones, none));
    }
}

TEST_F(BoneCacheTest, RefreshCopiesNewMatricesAndRestampsWithoutTouchingOtherBytes) {
    const BoneCacheHandle_t h = Create(kHitbox, 1.0f);
    CBoneCache* cache = BoneCache_Get(h);
    ASSERT_NE(cache, nullptr);
    Matrix3x4 moved[kBones];
    for (int32_t b = 0; b < kBones; ++b) moved[b] = MarkedMatrix(b + 50);
    cache->Refresh(moved, kBones, 2.0f);
    EXPECT_EQ(cache->ValidTime(), 2.0f);
    for (int32_t b : {0, 3, 7}) {
        Matrix3x4 got;
        ASSERT_TRUE(cache->CachedMatrix(b, got));
        EXPECT_TRUE(SameMatrix(got, MarkedMatrix(b + 50))) << "bone " << b;
    }
    // A shorter array leaves the bones past it as they were.
    cache->Refresh(m_bones, 5, 3.0f);
    Matrix3x4 got;
    ASSERT_TRUE(cache->CachedMatrix(3, got));
    EXPECT_TRUE(SameMatrix(got, MarkedMatrix(3)));
    ASSERT_TRUE(cache->CachedMatrix(7, got));
    EXPECT_TRUE(SameMatrix(got, MarkedMatrix(57)));
    EXPECT_EQ(cache->Size(), 190u);
    EXPECT_EQ(cache->CachedBoneCount(), 3);
}

TEST_F(BoneCacheTest, FreshExactlyWhenAtMostTheToleranceAfterTheValidTime) {
    struct Case {
        float valid;
        float t;
        bool fresh;
    };
    const float justOver = std::nextafter(0.1f, 1.0f);
    const Case cases[] = {
        {0.0f, 0.0f, true},  {0.0f, 0.1f, true},        {0.0f, justOver, false},
        {0.0f, -3.0f, true}, {4.0f, 4.05f, true},       {4.0f, 4.5f, false},
        {4.0f, 1.0f, true},  {4.0f, 4.1015625f, false}, {4.0f, -100.0f, true},
    };
    for (const Case& c : cases) {
        BoneCache_Store().DestroyAll();
        CBoneCache* cache = BoneCache_Get(Create(kHitbox, c.valid));
        ASSERT_NE(cache, nullptr);
        EXPECT_EQ(cache->IsFresh(c.t, 0.1f), c.fresh) << "valid " << c.valid << " t " << c.t;
    }
}

TEST_F(BoneCacheTest, FullStoreEvictsTheLeastRecentlyFetchedCache) {
    CBoneCacheStore& store = BoneCache_Store();
    ASSERT_EQ(store.MemoryLimit(), 16384u);
    const uint32_t reserve = kBones * CBoneCache::kReserveBytesPerBone;
    std::vector<BoneCacheHandle_t> handles;
    // Fill until one more would need room made for it.
    while (store.MemoryUsed() + reserve <= store.MemoryLimit()) {
        handles.push_back(Create(kHitbox));
        ASSERT_NE(handles.back(), DATAMANAGER_INVALID_HANDLE);
    }
    ASSERT_EQ(handles.size(), 84u);  // 84 × 190 bytes; 85 would not leave 520
    // Fetching the oldest makes the second oldest the least recently used.
    ASSERT_NE(BoneCache_Get(handles[0]), nullptr);

    const BoneCacheHandle_t extra = Create(kHitbox);
    EXPECT_NE(BoneCache_Get(extra), nullptr);
    EXPECT_EQ(BoneCache_Get(handles[1]), nullptr);
    EXPECT_NE(BoneCache_Get(handles[0]), nullptr);
    for (size_t i = 2; i < handles.size(); ++i) EXPECT_NE(BoneCache_Get(handles[i]), nullptr) << i;
    EXPECT_EQ(store.MemoryUsed(), 84u * 190u);
}

TEST_F(BoneCacheTest, DestroyedAndZeroHandlesResolveToNothingEvenWhenTheSlotIsReused) {
    EXPECT_EQ(BoneCache_Get(DATAMANAGER_INVALID_HANDLE), nullptr);
    const BoneCacheHandle_t first = Create(kHitbox);
    BoneCache_Destroy(first);
    EXPECT_EQ(BoneCache_Get(first), nullptr);
    EXPECT_EQ(BoneCache_Store().MemoryUsed(), 0u);
    // Cycle through free entries until the first one's slot is handed out
    // again: under a new serial.
    BoneCacheHandle_t second = Create(kHitbox);
    for (int i = 0; i < 4096 && (second & 0xFFFFu) != (first & 0xFFFFu); ++i) {
        BoneCache_Destroy(second);
        second = Create(kHitbox);
    }
    ASSERT_EQ(second & 0xFFFFu, first & 0xFFFFu);
    EXPECT_NE(second, first);
    EXPECT_EQ(BoneCache_Get(first), nullptr);
    EXPECT_NE(BoneCache_Get(second), nullptr);
    // Destroying a stale handle leaves the live cache alone.
    BoneCache_Destroy(first);
    EXPECT_NE(BoneCache_Get(second), nullptr);
    // A locked cache is freed too.
    ASSERT_NE(BoneCache_Store().LockResource(second), nullptr);
    BoneCache_Destroy(second);
    EXPECT_EQ(BoneCache_Get(second), nullptr);
    EXPECT_EQ(BoneCache_Store().MemoryUsed(), 0u);
}

TEST_F(BoneCacheTest, UnusableParametersMakeNoCache) {
    bonecacheparams_t noHeader;
    noHeader.pBoneToWorld = m_bones;
    noHeader.boneMask = kHitbox;
    EXPECT_EQ(BoneCache_Create(noHeader), DATAMANAGER_INVALID_HANDLE);
    bonecacheparams_t noMatrices;
    noMatrices.pStudioHdr = m_hdr;
    noMatrices.boneMask = kHitbox;
    EXPECT_EQ(BoneCache_Create(noMatrices), DATAMANAGER_INVALID_HANDLE);
    CStudioHeader unbound(&m_world.engine.modelCache);
    bonecacheparams_t unboundHeader = noMatrices;
    unboundHeader.pStudioHdr = &unbound;
    unboundHeader.pBoneToWorld = m_bones;
    EXPECT_EQ(BoneCache_Create(unboundHeader), DATAMANAGER_INVALID_HANDLE);
    EXPECT_EQ(BoneCache_Store().MemoryUsed(), 0u);
    EXPECT_EQ(BoneCache_Store().LruCount(), 0);
}

}  // namespace
