// The effects interface shared code uses to spawn common effects.
// Stand-in: the sparks, dust and metal sparks themselves come with the
// effects code; today each call is recorded so callers can be checked.
#pragma once
#include <cstdint>

#include "engine/clientinterfaces.h"
#include "lattice/utlvector.h"
#include "math/vector.h"

struct SparksRecord {
    Vector position;
    int32_t magnitude = 0;
    int32_t trailLength = 0;
    bool hasDirection = false;
    Vector direction;
};

// One dust or metal-sparks call.
struct SurfaceEffectRecord {
    Vector origin;
    Vector direction;
    float size = 0.0f;   // dust only
    float speed = 0.0f;  // dust only
};

class CEffectsClient : public IEffects {
public:
    // The client's current time, seconds: the clock sound envelopes run on.
    float GetCurrentTime() const;
    // Dust at a point blown along a direction.
    void Dust(const Vector& origin, const Vector& direction, float size, float speed);
    // Sparks of metal scraping at a point along a direction.
    void MetalSparks(const Vector& origin, const Vector& direction);
    const CUtlVector<SurfaceEffectRecord>& DustRecords() const { return m_Dust; }
    const CUtlVector<SurfaceEffectRecord>& MetalSparksRecords() const { return m_MetalSparks; }

    // direction may be null.
    void Sparks(const Vector& position, int32_t magnitude, int32_t trailLength, const Vector* direction);

    int32_t SparksCount() const { return m_nSparks; }
    const SparksRecord& LastSparks() const { return m_LastSparks; }
    void ClearRecords() {
        m_nSparks = 0;
        m_LastSparks = SparksRecord();
        m_Dust.RemoveAll();
        m_MetalSparks.RemoveAll();
    }

private:
    CUtlVector<SurfaceEffectRecord> m_Dust;
    CUtlVector<SurfaceEffectRecord> m_MetalSparks;
    int32_t m_nSparks = 0;
    SparksRecord m_LastSparks;
};

// The module's one effects object (exported as IEFFECTS_INTERFACE_VERSION).
CEffectsClient* EffectsClient();
