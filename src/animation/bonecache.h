// Per-entity copies of bone-to-world matrices for hit tests, traces and
// tools, kept in one module-wide store under a byte budget. An entity holds
// only a handle; when the store drops its cache to make room the handle goes
// stale and the entity simply builds a new one.
//
// A cache is a single block: a 20-byte header, then the bone-to-cache table
// (int16 per model bone), the cached-bone list (int16 per cached bone) and
// the matrices (48 bytes per cached bone). Because the two tables hold
// 2 x (bones + cached bones) bytes, the matrices are only 2-byte aligned
// when that sum is odd; they are therefore always read and written with
// memcpy, never through a Matrix3x4 pointer into the block.
#pragma once
#include <cstdint>

#include "lattice/datamanager.h"
#include "math/matrix.h"

class CStudioHeader;
class StudioHitbox;

// What a new cache is built from.
struct bonecacheparams_t {
    CStudioHeader* pStudioHdr = nullptr;
    // The entity's bone-to-world matrices, one per model bone.
    const Matrix3x4* pBoneToWorld = nullptr;
    float curtime = 0.0f;  // seconds; the time the matrices belong to
    int32_t boneMask = 0;  // bone used-by bits (0x100 hitbox, ...)
};

class CBoneCache {
public:
    // Bytes of one cached matrix in the block.
    static constexpr int32_t kMatrixBytes = 48;
    // Header bytes before the tables.
    static constexpr int32_t kHeaderBytes = 20;
    // Bytes per cached bone: its list entry and its matrix.
    static constexpr int32_t kBytesPerCachedBone = 2 + kMatrixBytes;
    // Room asked of the store before a cache is made: enough for every bone
    // of the model being cached (table entry, list entry, matrix, slack).
    static constexpr int32_t kReserveBytesPerBone = 52;
    // A cache holds at most this many bones.
    static constexpr int32_t kMaxCachedBones = 128;

    // Block size for a model of `bones` bones of which `cachedBones` are kept.
    static constexpr uint32_t BlockSize(int32_t bones, int32_t cachedBones) {
        return static_cast<uint32_t>(kHeaderBytes + 2 * bones + kBytesPerCachedBone * cachedBones);
    }

    // Lays a cache out in `block` (BlockSize bytes). `cachedList` holds the
    // kept bones in increasing order.
    void Init(const bonecacheparams_t& params, uint32_t size, const int16_t* cachedList, int32_t cachedCount,
              int32_t boneCount);

    // Copies the matrix of each cached bone from `boneToWorld` (`boneCount`
    // entries) into its slot and stamps the time. Bones past `boneCount`
    // keep their old matrix.
    void Refresh(const Matrix3x4* boneToWorld, int32_t boneCount, float curtime);
    // The bone's cached matrix copied into `out`; false (out untouched) when
    // the bone is not cached or out of range.
    bool CachedMatrix(int32_t bone, Matrix3x4& out) const;
    // Start of the bone's 48 matrix bytes in the block (possibly only 2-byte
    // aligned: read them with ReadMatrix); null when the bone is not cached.
    const uint8_t* CachedMatrixBytes(int32_t bone) const;
    // Clears the first `count` entries of `out`, then points the entry of
    // each cached bone below `count` at its matrix bytes. Returns the number
    // of cached bones.
    int32_t FillMatrixPointers(const uint8_t** out, int32_t count) const;
    // True when `curtime` is at most `tolerance` seconds after the valid time
    // (any earlier time counts as fresh).
    bool IsFresh(float curtime, float tolerance) const { return curtime - m_timeValid <= tolerance; }

    static void ReadMatrix(const uint8_t* bytes, Matrix3x4& out);

    float ValidTime() const { return m_timeValid; }
    int32_t BoneMask() const { return m_boneMask; }
    uint32_t Size() const { return m_size; }
    int32_t CachedBoneCount() const { return m_cachedBoneCount; }
    int32_t MatrixOffset() const { return m_matrixOffset; }
    int32_t CachedListOffset() const { return m_cachedListOffset; }
    // The bone's slot, or -1 when not cached or out of range.
    int32_t SlotOfBone(int32_t bone) const;
    // The bone kept in a slot; the caller keeps the slot in range.
    int32_t BoneOfSlot(int32_t slot) const;
    int32_t ModelBoneCount() const { return m_cachedListOffset / 2; }

    // The store's destroy operation: frees the block.
    void DestroyResource();

private:
    uint8_t* Tables() { return reinterpret_cast<uint8_t*>(this) + kHeaderBytes; }
    const uint8_t* Tables() const { return reinterpret_cast<const uint8_t*>(this) + kHeaderBytes; }
    uint8_t* MatrixSlot(int32_t slot) { return Tables() + m_matrixOffset + slot * kMatrixBytes; }
    const uint8_t* MatrixSlot(int32_t slot) const { return Tables() + m_matrixOffset + slot * kMatrixBytes; }

    float m_timeValid;
    int32_t m_boneMask;
    uint32_t m_size;
    uint16_t m_cachedBoneCount;
    uint16_t m_matrixOffset;      // from the start of the tables
    uint16_t m_cachedListOffset;  // from the start of the tables
    uint16_t m_reserved;
};

// The bone matrix of hit box `box` among the cached bones `bones`, false
// when the model names a bone the cache did not place.
bool HitboxBone(const StudioHitbox& box, const uint8_t* const* bones, int32_t boneCount, Matrix3x4& out);
static_assert(sizeof(CBoneCache) == CBoneCache::kHeaderBytes, "the tables follow the 20-byte header");

using BoneCacheHandle_t = DataManagerHandle_t;

// The module's store of bone caches, built at load.
using CBoneCacheStore = CDataManager<CBoneCache, bonecacheparams_t, CBoneCache*>;
constexpr uint32_t kBoneCacheStoreBytes = 16384;
CBoneCacheStore& BoneCache_Store();

// Builds a cache of bone 0 and every bone whose flags share a bit with the
// mask, evicting least recently fetched caches to make room. 0 when the
// parameters name no usable model.
BoneCacheHandle_t BoneCache_Create(const bonecacheparams_t& params);
// The cache of a handle, marked most recently used; null when stale or 0.
CBoneCache* BoneCache_Get(BoneCacheHandle_t handle);
// Frees the cache of a handle, locked or not.
void BoneCache_Destroy(BoneCacheHandle_t handle);
