// The effects interface shared code uses to spawn common effects.
// Stand-in: the sparks themselves come with the effects code; today each
// call is recorded so callers can be checked.
#pragma once
#include <cstdint>

#include "engine/clientinterfaces.h"
#include "math/vector.h"

struct SparksRecord {
    Vector position;
    int32_t magnitude = 0;
    int32_t trailLength = 0;
    bool hasDirection = false;
    Vector direction;
};

class CEffectsClient : public IEffects {
public:
    // direction may be null.
    void Sparks(const Vector& position, int32_t magnitude, int32_t trailLength, const Vector* direction);

    int32_t SparksCount() const { return m_nSparks; }
    const SparksRecord& LastSparks() const { return m_LastSparks; }
    void ClearRecords() {
        m_nSparks = 0;
        m_LastSparks = SparksRecord();
    }

private:
    int32_t m_nSparks = 0;
    SparksRecord m_LastSparks;
};

// The module's one effects object (exported as IEFFECTS_INTERFACE_VERSION).
CEffectsClient* EffectsClient();
