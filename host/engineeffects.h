// The engine's effects service ("VEngineEffects001") as far as entities
// reach it: dynamic lights, one per key, from a fixed pool. Every allocation
// is logged so tests can read which key asked and what the light became.
#pragma once
#include <array>
#include <cstdint>
#include <string>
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

    // Keys in the order lights were asked for.
    const std::vector<int32_t>& Allocations() const { return m_allocations; }
    // The light under a key; null when none was given out.
    const dlight_t* Find(int32_t key) const;
    int32_t LiveLights() const { return m_used; }
    void Clear();
    // Each allocation also goes to the engine's frame log as "AllocDlight <key>".
    void AttachFrameLog(std::vector<std::string>* log) { m_frameLog = log; }

    struct DecalShot {
        int32_t decalIndex = 0;
        int32_t entityIndex = 0;
        const model_t* model = nullptr;
        Vector origin;
        QAngle angles;
    };
    void DecalShoot(int32_t decalIndex, int32_t entityIndex, const model_t* model, const Vector& origin,
                    const QAngle& angles) override;
    // Brush-model decals in the order they were shot.
    const std::vector<DecalShot>& DecalShots() const { return m_decalShots; }

private:
    std::vector<DecalShot> m_decalShots;
    std::array<dlight_t, kMaxDlights> m_lights{};
    int32_t m_used = 0;
    std::vector<int32_t> m_allocations;
    std::vector<std::string>* m_frameLog = nullptr;
};

}  // namespace host
