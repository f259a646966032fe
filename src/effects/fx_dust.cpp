#include "effects/fx_dust.h"
#include "effects/clientsideeffects.h"

#include "effects/simpleemitter.h"
#include "engine/engineclient.h"
#include "frame/clientutil.h"
#include "frame/engineinterfaces.h"
#include "math/mathlib.h"
#include "frame/enginerandomdraw.h"
#include "plinth/profile.h"

namespace {

// Puff speeds above this many tenths of a unit per second are held here.
constexpr float kMaxSpeedScale = 48.0f;

// The puff's particle count for a size: half the size, truncated, 1..32.
// NaN counts as the smallest puff; huge sizes as the largest.
int32_t PuffCount(float size) {
    const float half = size * 0.5f;
    if (!(half >= 1.0f)) return 1;
    if (half >= static_cast<float>(kDustPuffMaxParticles)) return kDustPuffMaxParticles;
    return static_cast<int32_t>(half);
}

}  // namespace

void FX_Dust(const Vector& origin, const Vector& direction, float size, float speed) {
    CProfileScope profile("FX_Dust", kParticleEffectBudgetGroup);
    CSmartPtr<CSimpleEmitter> emitter = CSimpleEmitter::Create("dust");
    if (!emitter) return;
    emitter->SetSortOrigin(origin);
    emitter->SetNearFadeRange(32.0f, 64.0f);

    const int32_t count = PuffCount(size);
    float speedScale = speed * 0.1f;
    if (!(speedScale >= 0.0f)) speedScale = 1.0f;
    if (speedScale > kMaxSpeedScale) speedScale = kMaxSpeedScale;

    const Vector centre = origin + direction * size;
    Vector light(0.0f, 0.0f, 0.0f);
    if (g_pEngineClient) g_pEngineClient->GetLightForPoint(centre, true, light);

    const PMaterialHandle materials[2] = {emitter->FindParticleMaterial("particle/particle_smokegrenade"),
                                          emitter->FindParticleMaterial("particle/particle_noisesphere")};
    const float spread = size * 0.25f;
    for (int32_t i = 0; i < count; ++i) {
        // One draw per statement: the draws keep their order whatever the
        // compiler does with arguments.
        Vector at = centre;
        at.x += UnitRandom() * spread * 2.0f - spread;
        at.y += UnitRandom() * spread * 2.0f - spread;
        at.z += UnitRandom() * spread * 2.0f - spread;
        const PMaterialHandle material = materials[EngineRandomInt(0, 1)];
        SimpleParticle* p = emitter->AddBasicParticle(material, at);
        if (!p) break;  // the budget is spent
        p->m_flLifetime = 0.0f;
        p->m_flDieTime = EngineRandomFloat(0.4f, 1.5f);
        const float k = EngineRandomFloat(speedScale * 0.5f, speedScale);
        // The first particle stands still; later ones move faster.
        p->m_vecVelocity = direction * (k * static_cast<float>(i));
        p->m_vecVelocity.z = 0.0f;
        const float s = static_cast<float>(EngineRandomInt(48, 64));
        p->m_uchColor[0] = ByteTruncNaNToZero(light.x * s + s + 16.0f);
        p->m_uchColor[1] = ByteTruncNaNToZero(light.y * s + s + 8.0f);
        p->m_uchColor[2] = ByteTruncNaNToZero(light.z * s + s);
        p->m_uchStartAlpha = static_cast<uint8_t>(EngineRandomInt(32, 128));
        p->m_uchEndAlpha = 0;
        p->m_uchStartSize = static_cast<uint8_t>(EngineRandomInt(2, 8));
        p->m_uchEndSize = static_cast<uint8_t>(EngineRandomInt(24, 48));
        p->m_flRoll = static_cast<float>(EngineRandomInt(0, 360));
        p->m_flRollDelta = EngineRandomFloat(-1.0f, 1.0f);
    }
}
