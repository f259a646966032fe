/*
 * Builds, refreshes and reads compact blocks of bone matrices held in a shared store.
 * BoneCache_Create picks the bones, allocates a block and has Init lay it out before the store
 * takes it over under a handle. Lookups go from a bone through the first table to a slot, while
 * copying runs the other way, from slot to bone. The offsets written by Init drive all later
 * access, so they must be set before any table or matrix is touched.
 */
#include "animation/bonecache.h"

#include <cstring>

#include "animation/studio.h"
#include "lattice/memoverride.h"

namespace {

// For scale: a model with 64 bones, all cached, needs 20 + 128 + 3200 = 3348 bytes. Four such
// blocks come to 13392 bytes, and a fifth would pass the 16384 budget.
CBoneCacheStore g_BoneCacheStore(kBoneCacheStoreBytes);

}  // namespace

CBoneCacheStore& BoneCache_Store() { return g_BoneCacheStore; }

// ============================================================================
// CBoneCache
// ============================================================================

void CBoneCache::Init(const bonecacheparams_t& params, uint32_t size, const int16_t* cachedList,
                      int32_t cachedCount, int32_t boneCount) {
    m_timeValid = params.curtime;
    m_boneMask = params.boneMask;
    m_size = size;
    m_cachedBoneCount = static_cast<uint16_t>(cachedCount);
    // Offsets count from the end of the header. With 3 model bones and 2 cached, the list starts
    // at 6 and the matrices at 10. ModelBoneCount halves this offset to recover the 3, so no
    // separate count is stored.
    m_cachedListOffset = static_cast<uint16_t>(2 * boneCount);
    m_matrixOffset = static_cast<uint16_t>(2 * boneCount + 2 * cachedCount);
    m_reserved = 0;

    uint8_t* tables = Tables();
    // Every bone starts as "not cached"; the loop below overwrites the kept ones. Keeping bones 0
    // and 2 of 3 gives the table 0, -1, 1 and the list 0, 2.
    for (int32_t b = 0; b < boneCount; ++b) studio::WriteI16(tables + 2 * b, -1);
    uint8_t* list = tables + m_cachedListOffset;
    for (int32_t slot = 0; slot < cachedCount; ++slot) {
        studio::WriteI16(list + 2 * slot, cachedList[slot]);
        studio::WriteI16(tables + 2 * cachedList[slot], static_cast<int16_t>(slot));
    }
    // Refresh can leave slots unwritten, so they are zeroed first. It also reads the list, which
    // is why it runs last.
    std::memset(MatrixSlot(0), 0, static_cast<size_t>(cachedCount) * kMatrixBytes);
    Refresh(params.pBoneToWorld, boneCount, params.curtime);
}

void CBoneCache::Refresh(const Matrix3x4* boneToWorld, int32_t boneCount, float curtime) {
    // The time is stamped even when no matrices are given, so a null source makes the old ones
    // count as current.
    m_timeValid = curtime;
    if (!boneToWorld) return;
    for (int32_t slot = 0; slot < m_cachedBoneCount; ++slot) {
        const int32_t bone = BoneOfSlot(slot);
        if (bone >= boneCount) continue;
        std::memcpy(MatrixSlot(slot), &boneToWorld[bone], kMatrixBytes);
    }
}

int32_t CBoneCache::SlotOfBone(int32_t bone) const {
    if (bone < 0 || bone >= ModelBoneCount()) return -1;
    return studio::ReadI16(Tables() + 2 * bone);
}

int32_t CBoneCache::BoneOfSlot(int32_t slot) const {
    return studio::ReadI16(Tables() + m_cachedListOffset + 2 * slot);
}

const uint8_t* CBoneCache::CachedMatrixBytes(int32_t bone) const {
    const int32_t slot = SlotOfBone(bone);
    return slot < 0 ? nullptr : MatrixSlot(slot);
}

bool CBoneCache::CachedMatrix(int32_t bone, Matrix3x4& out) const {
    const uint8_t* bytes = CachedMatrixBytes(bone);
    if (!bytes) return false;
    ReadMatrix(bytes, out);
    return true;
}

int32_t CBoneCache::FillMatrixPointers(const uint8_t** out, int32_t count) const {
    for (int32_t i = 0; i < count; ++i) out[i] = nullptr;
    for (int32_t slot = 0; slot < m_cachedBoneCount; ++slot) {
        const int32_t bone = BoneOfSlot(slot);
        if (bone < count) out[bone] = MatrixSlot(slot);
    }
    // Counts all cached bones, including those at or past `count` that got no pointer.
    return m_cachedBoneCount;
}

void CBoneCache::ReadMatrix(const uint8_t* bytes, Matrix3x4& out) { std::memcpy(&out, bytes, kMatrixBytes); }

// The block is raw memory set up by Init rather than by a constructor, so it goes back to the
// allocator it came from instead of through delete.
void CBoneCache::DestroyResource() { MemOverride_Free(this); }

// ============================================================================
// The store
// ============================================================================

BoneCacheHandle_t BoneCache_Create(const bonecacheparams_t& params) {
    CStudioHeader* hdr = params.pStudioHdr;
    if (!hdr || !hdr->IsValid() || !params.pBoneToWorld) return DATAMANAGER_INVALID_HANDLE;
    const int32_t boneCount = hdr->BoneCount();
    // The model checks refuse more bones than a pose holds; a count past
    // that would also overflow the block's 16-bit offsets.
    if (boneCount < 1 || boneCount > studio::kMaxBones) return DATAMANAGER_INVALID_HANDLE;

    CBoneCacheStore& store = BoneCache_Store();
    // Room is made before the block is allocated, and sized from all the model's bones because the
    // kept ones are not counted yet.
    store.ReserveCapacity(static_cast<uint32_t>(boneCount * CBoneCache::kReserveBytesPerBone));
    const uint16_t index = store.NewHandle();

    int16_t cachedList[CBoneCache::kMaxCachedBones];
    int32_t cachedCount = 0;
    for (int32_t b = 0; b < boneCount && cachedCount < CBoneCache::kMaxCachedBones; ++b) {
        // Bone 0 is kept whatever its flags, so a cache has at least one matrix. Walking upwards
        // gives Init the increasing order it expects.
        if (b == 0 || (hdr->Bone(b).Flags() & params.boneMask))
            cachedList[cachedCount++] = static_cast<int16_t>(b);
    }

    const uint32_t size = CBoneCache::BlockSize(boneCount, cachedCount);
    CBoneCache* cache = static_cast<CBoneCache*>(MemOverride_Alloc(size));
    cache->Init(params, size, cachedList, cachedCount, boneCount);
    // From here the store owns the block and frees it through DestroyResource.
    return store.StoreResource(index, cache, size);
}

CBoneCache* BoneCache_Get(BoneCacheHandle_t handle) { return BoneCache_Store().GetResourceAndTouch(handle); }

void BoneCache_Destroy(BoneCacheHandle_t handle) { BoneCache_Store().FreeHandle(handle); }

// Takes the pointer array in the form FillMatrixPointers leaves it, where null marks an uncached
// bone. On false, `out` is not written.
bool HitboxBone(const StudioHitbox& box, const uint8_t* const* bones, int32_t boneCount, Matrix3x4& out) {
    const int32_t bone = box.Bone();
    if (bone < 0 || bone >= boneCount || !bones[bone]) return false;
    CBoneCache::ReadMatrix(bones[bone], out);
    return true;
}
