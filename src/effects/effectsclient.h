// The effects interface code shared with the server spawns its common
// effects through: smoke, sparks, dust, muzzle flashes, metal sparks, energy
// splashes and ricochets. Each operation first asks whether the local player
// sees the position and whether effects are held back (prediction re-runs a
// command, a pushed suppression), then hands the work to the effect function
// that draws it.
#pragma once
#include <cstdint>

#include "effects/predictionsystem.h"
#include "engine/clientinterfaces.h"
#include "math/vector.h"

// IEffects comes first: the object's address is the interface's, and its
// table is the one other modules call.
class CEffectsClient : public IEffects, public IPredictionSystem {
public:
    CEffectsClient() = default;
    ~CEffectsClient() override = default;

    void ReleaseEffectsSlot() override {}
    // The client draws its beams through the beam manager: nothing here.
    void Beam(const Vector& start, const Vector& end, int32_t modelIndex, int32_t haloIndex, uint8_t frameStart,
              uint8_t frameRate, float life, uint8_t width, uint8_t endWidth, uint8_t fadeLength, uint8_t noise,
              uint8_t red, uint8_t green, uint8_t blue, uint8_t brightness, uint8_t speed) override;
    // A grey puff (grey level 20..35) rising straight up; the model and
    // frame rate are the server's business.
    void Smoke(const Vector& origin, int32_t modelIndex, float scale, float frameRate) override;
    void Sparks(const Vector& position, int32_t magnitude, int32_t trailLength, const Vector* direction) override;
    void Dust(const Vector& position, const Vector& direction, float size, float speed) override;
    // Types 1, 2 and 4 draw; any other prints a message and draws nothing.
    void MuzzleFlash(const Vector& origin, const QAngle& angles, float scale, int32_t type) override;
    void MetalSparks(const Vector& position, const Vector& direction) override;
    void EnergySplash(const Vector& position, const Vector& direction, bool explosive) override;
    void Ricochet(const Vector& position, const Vector& direction) override;
    // The client's current time, seconds: the clock sound envelopes run on.
    float GetCurrentTime() override;
    bool RunsOnServer() override { return false; }
    void SetSoundsSuppressed(int32_t suppressed) override { m_bSoundsSuppressed = suppressed; }
    bool AreSoundsSuppressed() const { return m_bSoundsSuppressed != 0; }

private:
    // False when the local player does not see `position` or effects are
    // held back.
    bool ShouldDraw(const Vector& position) const;

    int32_t m_bSoundsSuppressed = 0;  // non-zero: the ricochet is silent
};

// The module's one effects object, also exported as IEFFECTS_INTERFACE_VERSION.
CEffectsClient* EffectsClient();
extern IEffects* g_pEffects;

// The effects object's clock, in seconds; 0 before start-up has made it.
inline float EffectsTime() { return g_pEffects ? g_pEffects->GetCurrentTime() : 0.0f; }
