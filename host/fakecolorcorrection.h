// The engine's colour-correction system as the host keeps it: named lookups
// with real weights, the files loaded into them (only between a lock and an
// unlock), and the weight pass the frame reads them through.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "engine/materialstub.h"

namespace host {

class FakeColorCorrection final : public IColorCorrectionSystem {
public:
    ColorCorrectionHandle_t AddLookup(const char* name) override;
    void LockLookup(ColorCorrectionHandle_t handle) override;
    // Outside a lock, or for an unknown handle, the load is refused and
    // counted as a misuse.
    void LoadLookup(ColorCorrectionHandle_t handle, const char* fileName) override;
    void UnlockLookup(ColorCorrectionHandle_t handle) override;
    void SetLookupWeight(ColorCorrectionHandle_t handle, float weight) override;
    void BeginWeightPass() override;
    int32_t GetNumActiveLookups() override;
    // -1: the default lookup, 1 less the active weights (at least 0); an
    // index past the active ones answers 0.
    float GetActiveLookupWeight(int32_t index) override;
    void EndWeightPass() override;

    // ---- What tests read ----
    int32_t LookupCount() const { return static_cast<int32_t>(m_lookups.size()); }
    // -1 when no lookup has the name.
    ColorCorrectionHandle_t Find(const std::string& name) const;
    float Weight(ColorCorrectionHandle_t handle) const;
    // The files loaded into the lookup, in order.
    std::vector<std::string> Loads(ColorCorrectionHandle_t handle) const;
    bool Locked(ColorCorrectionHandle_t handle) const;
    bool PassOpen() const { return m_passOpen; }
    int32_t Passes() const { return m_passes; }
    // Calls out of order: a load outside its lock, an unknown handle, a
    // nested lock or pass, an end without a start.
    int32_t Misuses() const { return m_misuses; }

private:
    struct Lookup {
        std::string name;
        float weight = 0.0f;
        bool locked = false;
        std::vector<std::string> loads;
    };
    Lookup* At(ColorCorrectionHandle_t handle);

    std::vector<Lookup> m_lookups;
    std::vector<int32_t> m_active;  // lookups of the open pass
    bool m_passOpen = false;
    int32_t m_passes = 0;
    int32_t m_misuses = 0;
};

}  // namespace host
