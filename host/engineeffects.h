// The engine's effects service ("VEngineEffects001") as far as entities
// reach it: dynamic lights, one per key, from a fixed pool, brush-model
// decal shots and the level's decal numbering. Every allocation and decal
// lookup is logged so tests can read who asked and what they got.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/enginerender.h"

namespace host {

class FakeEngineEffects final : public IVEngineEffects {
public:
    // The engine's pool size; a key past the pool's fill gets none.
    static constexpr int32_t kMaxDlights = 32;

    // The light already under the key, or the first unused one, cleared and
    // given the key; null when the pool is full.
    dlight_t* CL_AllocDlight(int32_t key) override;

    // The entity-light pool: keyed like the one above, apart from it, and
    // the same size. Allocations go to the frame log as "AllocElight <key>".
    dlight_t* CL_AllocElight(int32_t key) override;
    const dlight_t* FindElight(int32_t key) const;
    int32_t LiveElights() const { return m_elights.used; }
    // Keys asked of the entity-light pool, in order.
    const std::vector<int32_t>& ElightAllocations() const { return m_elightAllocations; }
    // The engine's frame start: every light of either pool whose die time
    // lies before `now` is dropped and its slot freed for a new key.
    void DropExpired(float now);

    // Keys in the order lights were asked for.
    const std::vector<int32_t>& Allocations() const { return m_allocations; }
    // The light under a key; null when none was given out.
    const dlight_t* Find(int32_t key) const;
    int32_t LiveLights() const { return m_dlights.used; }
    // All the effects hold is per level and read only by tests: both light
    // pools, the allocation logs, the decal shots and the decal numbering.
    // Only for a caller whose entities hold none of those lights any more.
    void Forget();
    // True when none of what Forget drops is held.
    bool HoldsNothing() const;
    // Each allocation also goes to the engine's frame log as "AllocDlight <key>".
    void AttachFrameLog(std::vector<std::string>* log) { m_frameLog = log; }

    struct DecalShot {
        int32_t decalIndex = 0;
        int32_t entityIndex = 0;
        const model_t* model = nullptr;
        Vector origin;
        QAngle angles;
        // Shots at a point only.
        bool atPoint = false;
        Vector position;
        bool hasSAxis = false;
        Vector sAxis;
        int32_t flags = 0;
        // The name the level gave the index; "" for an index it never gave.
        std::string name;
    };
    void DecalShoot(int32_t decalIndex, int32_t entityIndex, const model_t* model, const Vector& origin,
                    const QAngle& angles) override;
    void DecalShootAt(int32_t decalIndex, int32_t entityIndex, const model_t* model, const Vector& origin,
                      const QAngle& angles, const Vector& position, const Vector* sAxis, int32_t flags) override;
    // Decals shot, both kinds, in the order they were shot.
    const std::vector<DecalShot>& DecalShots() const { return m_decalShots; }

    // The level's decal numbering: a name the level has not seen yet is
    // added, as the engine precaches it, and gets the next index; names
    // compare without regard to case.
    int32_t Draw_DecalIndexFromName(const char* name) override;
    // Every name asked for, in order (null asks as "").
    const std::vector<std::string>& DecalLookups() const { return m_decalLookups; }
    // The index a name has, or -1 when it was never asked for or added.
    int32_t DecalIndexOf(const char* name) const;
    // The name a decal index was given, as first asked for; null for none.
    const char* Draw_DecalNameFromIndex(int32_t index) override;
    // Adds a name ahead of any lookup, giving it the next index.
    int32_t AddDecal(const char* name);
    int32_t DecalCount() const { return static_cast<int32_t>(m_decalIndexes.size()); }
    // A new level starts a new numbering.
    void ClearDecals();

    // Shots at a point alone, in the order they were shot.
    std::vector<DecalShot> PointDecalShots() const;
    // Players' logos, in the order they were shot.
    struct PlayerDecalShot {
        IMaterial* material = nullptr;
        int32_t player = 0;
        int32_t entityIndex = 0;
        const model_t* model = nullptr;
        Vector modelOrigin;
        QAngle modelAngles;
        Vector position;
        int32_t flags = 0;
        uint8_t rgba[4] = {0, 0, 0, 0};
    };
    void PlayerDecalShoot(IMaterial* material, int32_t userData, int32_t entityIndex, const model_t* model,
                          const Vector& modelOrigin, const QAngle& modelAngles, const Vector& position,
                          const Vector* textureAxis, int32_t flags, uint8_t r, uint8_t g, uint8_t b,
                          uint8_t a) override;
    const std::vector<PlayerDecalShot>& PlayerDecalShots() const { return m_playerDecalShots; }

    // The dynamic-light pool's live records, in pool order (the entity
    // lights are not among them). Each call is counted.
    int32_t CL_GetActiveDLights(dlight_t* out[kMaxActiveDynamicLights]) override;
    int32_t ActiveLightQueries() const { return m_activeLightQueries; }


private:
    std::vector<PlayerDecalShot> m_playerDecalShots;
    std::vector<DecalShot> m_decalShots;
    std::unordered_map<std::string, int32_t> m_decalIndexes;  // lower-case name -> index
    std::vector<std::string> m_decalLookups;
    std::vector<std::string> m_decalNames;  // by index, as first asked for
    // A fixed pool of keyed records, the used ones first.
    struct Pool {
        std::array<dlight_t, kMaxDlights> lights{};
        int32_t used = 0;
        dlight_t* Alloc(int32_t key);
        const dlight_t* Find(int32_t key) const;
        void DropExpired(float now);
    };
    Pool m_dlights;
    Pool m_elights;
    std::vector<int32_t> m_elightAllocations;
    std::vector<int32_t> m_allocations;
    std::vector<std::string>* m_frameLog = nullptr;
    int32_t m_activeLightQueries = 0;
};

}  // namespace host
