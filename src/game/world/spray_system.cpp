/*
 * Turns one received spray event into a burst of smoke puffs. The receive table fills the origin
 * and colour, then PostDataUpdate creates an emitter, sets its sort origin and near fade, and adds
 * the puffs with random place, speed, shade and size. Nothing is kept in the event afterwards; the
 * puffs live in the emitter.
 */
#include "game/world/spray_system.h"

#include <cmath>

#include "frame/enginerandomdraw.h"
#include "game/world/particle_emitters.h"
#include "math/fastmath.h"
#include "math/mathlib.h"

// clang-format off
BEGIN_TEMP_ENTITY_RECV_TABLE(DT_spray_system, DT_TEParticleSystem)
    NetProp_Vector("m_vecOrigin", TE_FIELD(c_spray_system, m_vecOrigin)),
    NetProp_Vector("m_vecAngles", TE_FIELD(c_spray_system, m_vecAngles)),
    NetProp_Vector("m_color", TE_FIELD(c_spray_system, m_color)),
    NetProp_Float("m_duration", TE_FIELD(c_spray_system, m_duration)),
END_NET_RECV_TABLE()
    // clang-format on

    IMPLEMENT_TEMP_ENTITY_CLASS(c_spray_system, "spray_system", DT_spray_system)

        namespace {
    constexpr const char* kSprayEmitterName = "spray_system";
    constexpr const char* kSprayMaterial = "particle/particle_smokegrenade";
    constexpr float kSprayNearFadeStart = 32.0f;  // view depth, units
    constexpr float kSprayNearFadeEnd = 64.0f;

    // A 0..1 channel as a byte; NaN reads as black.
    uint8_t channel(float value) {
        // The negated test catches NaN, for which every ordered comparison is false. Fractions
        // truncate, so 0.5 gives 127.
        if (!(value > 0.0f)) return 0;
        if (value >= 1.0f) return 255;
        return static_cast<uint8_t>(value * 255.0f);
    }

}  // namespace

void c_spray_system::PostDataUpdate(int32_t) {
    // A centre that is not a place draws nothing.
    if (!Vector_IsFinite(m_vecOrigin)) return;
    CSmartPtr<qm::particle::spray_emitter> emitter = qm::particle::spray_emitter::Create(kSprayEmitterName);
    if (!emitter) return;
    emitter->SetSortOrigin(m_vecOrigin);
    emitter->SetNearFadeRange(kSprayNearFadeStart, kSprayNearFadeEnd);
    const PMaterialHandle material = emitter->FindParticleMaterial(kSprayMaterial);

    for (int32_t i = 0; i < kParticles; ++i) {
        // Separate statements fix the order of the random draws; as constructor arguments their
        // order would be unspecified. The box reaches 16 down but 8 up, so it sits low around the
        // origin.
        const float x = EngineRandomFloat(-32.0f, 32.0f);
        const float y = EngineRandomFloat(-32.0f, 32.0f);
        const float z = EngineRandomFloat(-16.0f, 8.0f);
        const Vector at = m_vecOrigin + Vector(x, y, z);
        SimpleParticle* p = emitter->AddBasicParticle(material, at);
        // A failed add ends the burst, leaving the puffs already added.
        if (!p) return;
        p->m_flLifetime = 0.0f;
        p->m_flDieTime = kLifetime;
        // Outward from the centre, the farther out the faster.
        Vector direction = at - m_vecOrigin;
        // Normalizes in place and returns the former length, at most 48 at a lower corner of the
        // box, so speeds run from 64 to 208.
        const float length = Vector_NormalizeInline(direction);
        p->m_vecVelocity = direction * (EngineRandomFloat(64.0f, 160.0f) + length);
        // One factor for all three channels varies brightness and keeps the hue.
        const float w = EngineRandomFloat(0.5f, 1.0f);
        p->m_uchColor[0] = channel(w * m_color.x);
        p->m_uchColor[1] = channel(w * m_color.y);
        p->m_uchColor[2] = channel(w * m_color.z);
        p->m_uchStartAlpha = static_cast<uint8_t>(EngineRandomFloat(16.0f, 64.0f));
        p->m_uchEndAlpha = 0;
        p->m_uchStartSize = static_cast<uint8_t>(EngineRandomInt(16, 32));
        // The largest start size, 32, grows to 128 and fits the byte; a start size of 64 would
        // wrap to 0.
        p->m_uchEndSize = static_cast<uint8_t>(4 * p->m_uchStartSize);
        p->m_flRoll = static_cast<float>(EngineRandomInt(0, 360));
        p->m_flRollDelta = EngineRandomFloat(-0.2f, 0.2f);
    }
}
