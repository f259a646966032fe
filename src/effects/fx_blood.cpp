/*
 * Turns two named client effects into short-lived blood particles. A registered callback decodes
 * the record's colour byte and passes it on with the origin and normal to one of the two FX
 * functions. Those return at once under low violence, fold the light at the origin into the
 * colour, then create emitters and fill particles one by one, stopping a loop when an emitter
 * returns null. The emitters are held by smart pointers local to the call, so no burst is tracked
 * here afterwards. Gore and mist move by the CBloodSprayEmitter overrides, which share one cached
 * damping factor.
 */
#include "effects/fx_blood.h"
#include "effects/clientsideeffects.h"

#include <cmath>

#include "effects/dispatcheffect.h"
#include "effects/fx_surfaceimpact.h"
#include "effects/particlemgr.h"
#include "effects/trailparticles.h"
#include "engine/engineclient.h"
#include "entities/effectdata.h"
#include "frame/clienteffectprecache.h"
#include "frame/engineinterfaces.h"
#include "frame/enginerandomdraw.h"
#include "frame/sharedutil.h"
#include "math/mathlib.h"
#include "plinth/profile.h"

// These are the four materials the FX functions look up by name, so a new name used there needs an
// entry here to be precached as well.
CLIENTEFFECT_REGISTER_BEGIN(PrecacheEffectBloodSpray)
CLIENTEFFECT_MATERIAL("effects/blood_core")
CLIENTEFFECT_MATERIAL("effects/blood_gore")
CLIENTEFFECT_MATERIAL("effects/blood_drop")
CLIENTEFFECT_MATERIAL("effects/blood_puff")
CLIENTEFFECT_REGISTER_END()

namespace {

// Where the light at the hit tints the blood: c = colour x light / 255 per
// channel. A multiplayer burst passes white light.
Vector LitBloodColour(const Vector& light, uint8_t red, uint8_t green, uint8_t blue) {
    // The result is a fraction of full brightness, not a byte: red 72 under light 0.5 gives 72 x
    // 0.5 / 255 = 0.141. Nothing is clamped here, so light above 1 can carry a channel past 1.
    return Vector(red * light.x / 255.0f, green * light.y / 255.0f, blue * light.z / 255.0f);
}

Vector LightAt(const Vector& origin) {
    // White is the fallback when there is no engine client, and leaves the blood its unlit colour.
    Vector light(1.0f, 1.0f, 1.0f);
    if (g_pEngineClient) g_pEngineClient->GetLightForPoint(origin, true, light);
    return light;
}

// Writes three colour bytes and leaves alpha alone. A single k scales the channels alike, so it
// varies brightness rather than the balance between them.
void SetColour(uint8_t* out, const Vector& c, float k) {
    out[0] = ScaledColourByte(c.x, k);
    out[1] = ScaledColourByte(c.y, k);
    out[2] = ScaledColourByte(c.z, k);
}

// The record's flags pass through unchanged and choose the layers; with none of the three bits
// set, no particle is made.
void BloodSprayCallback(const CEffectData& data) {
    uint8_t r = 0;
    uint8_t g = 0;
    uint8_t b = 0;
    BloodColourForKey(data.m_nColor, r, g, b);
    FX_SprayBlood(data.m_vOrigin, data.m_vNormal, data.m_flScale, r, g, b, data.m_fFlags);
}

void BloodImpactCallback(const CEffectData& data) {
    uint8_t r = 0;
    uint8_t g = 0;
    uint8_t b = 0;
    BloodColourForKey(data.m_nColor, r, g, b);
    FX_BulletBloodBurst(data.m_vOrigin, data.m_vNormal, data.m_flScale, r, g, b);
}

}  // namespace

static CClientEffectRegistration g_BloodSprayEffect("bloodspray", &BloodSprayCallback);
static CClientEffectRegistration g_BloodImpactEffect("BloodImpact", &BloodImpactCallback);

// Each case writes all three outputs, the default included, so a caller never gets its own
// starting values back.
void BloodColourForKey(uint8_t key, uint8_t& red, uint8_t& green, uint8_t& blue) {
    switch (key) {
        case 247:
            red = 72, green = 0, blue = 0;
            break;
        case 195:
            red = 195, green = 195, blue = 0;
            break;
        case 20:
            red = 20, green = 20, blue = 20;
            break;
        default:
            red = 255, green = 0, blue = 255;
            break;
    }
}

// ---- The gore emitter ---------------------------------------------------------

CSmartPtr<CBloodSprayEmitter> CBloodSprayEmitter::Create(const char* debugName) {
    // The constructor is protected, so outside code comes through here. The emitter is marked to
    // delete itself before the first smart pointer takes it, so a caller just lets its pointer go
    // out of scope.
    CBloodSprayEmitter* emitter = new CBloodSprayEmitter(debugName);
    emitter->SetDeleteWhenUnreferenced(true);
    return CSmartPtr<CBloodSprayEmitter>(emitter);
}

// The exponent is proportional to dt, so the slowing does not depend on frame rate: one step of
// 0.1 s keeps 0.1^0.25 = 0.562, the same as two steps of 0.05 s. The cache can be shared by all
// emitters because dt is the factor's one input.
float CBloodSprayEmitter::DampingFor(float dt) {
    static particles::DampingCache s_Damping;
    return s_Damping.For(dt, [](float t) { return std::pow(0.1f, 2.5f * t); });
}

// The roll advances by the current rate first, then the rate shrinks by 4 dt, so a 0.05 s frame
// keeps 0.8 of it. The bursts in this file start the rate at zero, so their particles hold the
// angle they were given.
float CBloodSprayEmitter::RampRoll(SimpleParticle* p, float dt) {
    p->m_flRoll += p->m_flRollDelta * dt;
    p->m_flRollDelta *= 1.0f - 4.0f * dt;
    return p->m_flRoll;
}

void CBloodSprayEmitter::RampVelocity(SimpleParticle* p, float dt) {
    if (p->m_iFlags & kNoDampingFlag) return;
    // Damping comes before gravity, so the speed gained by falling this frame is not damped until
    // the next. With gravity 200 and a 0.05 s frame, z loses 10 units/s after the damping.
    const float d = DampingFor(dt);
    p->m_vecVelocity = p->m_vecVelocity * d;
    p->m_vecVelocity.z -= dt * m_flGravity;
}

// ---- The spray ----------------------------------------------------------------

void FX_SprayBlood(const Vector& origin, const Vector& normal, float scale, uint8_t red, uint8_t green,
                   uint8_t blue, int32_t flags) {
    CProfileScope profile("FX_SprayBlood", kParticleEffectBudgetGroup);
    if (Is_LowViolence()) return;
    const Vector c = LitBloodColour(LightAt(origin), red, green, blue);

    // Across the normal. Straight up has no cross product with up: the
    // spread then runs along the world's up axis alone.
    const Vector worldUp(0.0f, 0.0f, 1.0f);
    // Neither vector is normalised. A normal of (1, 0, 0) gives right (0, -1, 0) and up (0, 0, 1),
    // but (0.6, 0, 0.8) gives a right of length 0.6, so the spread narrows as the normal tilts
    // towards the vertical.
    Vector right;
    Vector up;
    if (normal.x != 0.0f || normal.y != 0.0f || normal.z != 1.0f) {
        right = CrossProduct(normal, worldUp);
        up = CrossProduct(right, normal);
    } else {
        right = worldUp;
        // Both operands point straight up here, so this comes out as zero and the "along" draws
        // have no effect.
        up = CrossProduct(right, normal);
    }

    if (flags & FX_BLOODSPRAY_DROPS) {
        CSmartPtr<CTrailParticles> drops = CTrailParticles::Create("blooddrops");
        // Leaving here ends the whole spray, so the gore and cloud layers are skipped too.
        if (!drops) return;
        drops->SetSortOrigin(origin);
        drops->m_ParticleCollision.SetGravity(600.0f);
        // The box is 64 units a side around the origin and does not grow with the scale.
        const Vector pad(32.0f, 32.0f, 32.0f);
        drops->GetBinding().SetFixedBounds(origin - pad, origin + pad, true);
        drops->SetFlag(TRAIL_FLAG_VELOCITY_DAMPEN);
        drops->SetVelocityDampen(0.2f);
        PMaterialHandle material = drops->FindParticleMaterial("effects/blood_drop");

        // The two draws go into named locals because C++ does not fix the order of calls inside
        // one expression; this way "across" takes its random number first on any compiler. At
        // scale 4 a drop starts up to 2 units off along each unit-length axis.
        auto spreadPosition = [&]() {
            const float across = EngineRandomFloat(-0.5f, 0.5f);
            const float along = EngineRandomFloat(-0.5f, 0.5f);
            return origin + right * (across * scale) + up * (along * scale);
        };
        // Called last for each drop, so its lifetime draw follows those for velocity and size.
        // Drops take the lit colour as it is, without the random brightness that gore and mist
        // get.
        auto finish = [&](TrailParticle* p) {
            p->m_flDieTime = EngineRandomFloat(0.5f, 1.0f);
            p->m_color[0] = ScaledColourByte(c.x);
            p->m_color[1] = ScaledColourByte(c.y);
            p->m_color[2] = ScaledColourByte(c.z);
            p->m_color[3] = 255;
        };
        // Shared by both loops: once the emitter refuses a particle in the first, the second does
        // not try again.
        bool refused = false;
        for (int32_t i = 0; i < 14 && !refused; ++i) {
            TrailParticle* p = drops->AddTrailParticle(material, spreadPosition());
            if (!p) {
                refused = true;
                break;
            }
            // The small jitter keeps these 14 thicker drops in a cone around the normal. At scale
            // 4 the direction is multiplied by 16 to 160 units/s, and z then gains a further 16 to
            // 64.
            Vector jitter;
            jitter.SetRandom(-0.3f, 0.3f);
            const Vector direction = normal + jitter;
            p->m_vecVelocity = direction * EngineRandomFloat(4.0f * scale, 40.0f * scale);
            p->m_vecVelocity.z += EngineRandomFloat(4.0f, 16.0f) * scale;
            p->m_flLength = EngineRandomFloat(0.125f, 0.275f) * scale;
            p->m_flWidth = EngineRandomFloat(0.02f, 0.03f) * scale;
            finish(p);
        }
        for (int32_t i = 0; i < 24 && !refused; ++i) {
            TrailParticle* p = drops->AddTrailParticle(material, spreadPosition());
            if (!p) break;
            // Jitter as large as the normal itself can turn a drop sideways or back, so these 24
            // scatter widely. They are slower, longer and much thinner than the first group: at
            // scale 4, 1 to 1.5 long but at most 0.02 wide.
            Vector jitter;
            jitter.SetRandom(-1.0f, 1.0f);
            Vector direction = normal + jitter;
            direction.z += EngineRandomFloat(0.0f, 1.0f);
            p->m_vecVelocity = direction * EngineRandomFloat(2.0f * scale, 25.0f * scale);
            p->m_vecVelocity.z += EngineRandomFloat(4.0f, 16.0f) * scale;
            p->m_flLength = EngineRandomFloat(0.25f, 0.375f) * scale;
            p->m_flWidth = EngineRandomFloat(0.0025f, 0.005f) * scale;
            finish(p);
        }
    }

    // Gore and cloud share one emitter, made when either is asked for. Its gravity is zero, so
    // both drift along the normal and slow down without falling.
    if (!(flags & (FX_BLOODSPRAY_GORE | FX_BLOODSPRAY_CLOUD))) return;
    CSmartPtr<CBloodSprayEmitter> gore = CBloodSprayEmitter::Create("bloodgore");
    if (!gore) return;
    gore->SetSortOrigin(origin);
    gore->SetGravity(0.0f);

    if (flags & FX_BLOODSPRAY_GORE) {
        PMaterialHandle material = gore->FindParticleMaterial("effects/blood_gore");
        for (int32_t i = 0; i < 6; ++i) {
            const float across = EngineRandomFloat(-0.5f, 0.5f);
            const float along = EngineRandomFloat(-0.5f, 0.5f);
            const Vector at = origin + normal * (scale * 0.5f) + right * (across * scale) + up * (along * scale);
            SimpleParticle* p = gore->AddBasicParticle(material, at);
            if (!p) break;
            p->m_flLifetime = 0.0f;
            p->m_flDieTime = 0.3f;
            Vector jitter;
            jitter.SetRandom(-0.2f, 0.2f);
            // The jitter is added after the normal is scaled, so at most 0.2 units/s per axis
            // stands against 10 to 100 along the normal, and the path is almost straight.
            p->m_vecVelocity = jitter + normal * static_cast<float>(EngineRandomInt(10, 100));
            SetColour(p->m_uchColor, c, EngineRandomFloat(0.75f, 1.25f));
            // The size is truncated before it is doubled: a draw of 10.9 is stored as 10 and grows
            // to 20.
            const uint8_t size = ByteTruncNaNToZero(EngineRandomFloat(0.25f * scale, scale));
            p->m_uchStartSize = size;
            p->m_uchEndSize = ByteTruncNaNToZero(2.0f * size);
            p->m_uchStartAlpha = static_cast<uint8_t>(EngineRandomInt(200, 255));
            p->m_uchEndAlpha = 0;
            p->m_flRoll = static_cast<float>(EngineRandomInt(0, 360));
            p->m_flRollDelta = 0.0f;
        }
    }

    if (flags & FX_BLOODSPRAY_CLOUD) {
        PMaterialHandle material = gore->FindParticleMaterial("effects/blood_puff");
        for (int32_t i = 0; i < 6; ++i) {
            const float across = EngineRandomFloat(-1.0f, 1.0f);
            const float along = EngineRandomFloat(-1.0f, 1.0f);
            // Mist starts a full scale out from the hit, twice as far as the gore, and spreads
            // twice as wide.
            const Vector at = origin + normal * scale + right * (across * scale) + up * (along * scale);
            SimpleParticle* p = gore->AddBasicParticle(material, at);
            if (!p) break;
            p->m_flLifetime = 0.0f;
            p->m_flDieTime = EngineRandomFloat(0.5f, 0.8f);
            Vector drift;
            drift.SetRandom(-0.5f, 0.5f);
            p->m_vecVelocity = drift + normal * static_cast<float>(EngineRandomInt(100, 200));
            SetColour(p->m_uchColor, c, EngineRandomFloat(0.75f, 1.25f));
            // Kept as a float, unlike the gore's size, so the end size comes from the untruncated
            // draw: 10.9 starts at 10 and grows to 43.
            const float size = EngineRandomFloat(1.5f * scale, 2.0f * scale);
            p->m_uchStartSize = ByteTruncNaNToZero(size);
            p->m_uchEndSize = ByteTruncNaNToZero(4.0f * size);
            p->m_uchStartAlpha = static_cast<uint8_t>(EngineRandomInt(80, 128));
            p->m_uchEndAlpha = 0;
            p->m_flRoll = static_cast<float>(EngineRandomInt(0, 360));
            p->m_flRollDelta = 0.0f;
        }
    }
}

// ---- The bullet burst ---------------------------------------------------------

void FX_BulletBloodBurst(const Vector& origin, const Vector& normal, float, uint8_t red, uint8_t green,
                         uint8_t blue) {
    // The scale parameter is unnamed because sizes and speeds here come from fixed ranges.
    CProfileScope profile("FX_BulletBloodBurst", kParticleEffectBudgetGroup);
    if (Is_LowViolence()) return;
    Vector light = LightAt(origin);
    if (g_pGlobals && g_pGlobals->maxClients > 1) {
        // Every player sees the same dark red whatever the server sent.
        light = Vector(1.0f, 1.0f, 1.0f);
        red = 96;
        green = 0;
        blue = 10;
    }
    // In multiplayer this works out as (0.376, 0, 0.039), from 96 / 255 and 10 / 255.
    const Vector c = LitBloodColour(light, red, green, blue);

    CSmartPtr<CBloodSprayEmitter> gore = CBloodSprayEmitter::Create("bloodgore");
    if (!gore) return;
    gore->SetSortOrigin(origin);
    gore->SetGravity(200.0f);
    const Vector pad(16.0f, 16.0f, 16.0f);
    gore->GetBinding().SetFixedBounds(origin - pad, origin + pad, true);

    // Drawn once and shared by the core and the four gore particles, so they trail along related
    // paths instead of scattering. Multiplying by the normal per axis drops the axes it lacks: for
    // (1, 0, 0) just x survives, between -0.5 and 0.5, so it may point either way along the
    // normal.
    Vector spread;
    spread.SetRandom(-0.5f, 0.5f);
    spread = Vector(spread.x * normal.x, spread.y * normal.y, spread.z * normal.z);
    const Vector spawn = origin + normal * 2.0f;

    // Looked up per burst: a handle kept across calls would dangle once the
    // manager lets its materials go (its shutdown, a restart).
    const PMaterialHandle core = gore->FindParticleMaterial("effects/blood_core");
    const PMaterialHandle goreMaterial = gore->FindParticleMaterial("effects/blood_gore");
    const PMaterialHandle dropMaterial = gore->FindParticleMaterial("effects/blood_drop");

    if (SimpleParticle* p = gore->AddBasicParticle(core, spawn)) {
        p->m_flLifetime = 0.0f;
        p->m_flDieTime = EngineRandomFloat(0.25f, 0.5f);
        p->m_vecVelocity = spread * EngineRandomFloat(16.0f, 32.0f);
        p->m_vecVelocity.z -= EngineRandomFloat(8.0f, 16.0f);
        SetColour(p->m_uchColor, c, EngineRandomFloat(0.75f, 2.0f));
        // The end size is eight times the start, at most 4 x 8 = 32, which fits the byte.
        const int32_t size = EngineRandomInt(2, 4);
        p->m_uchStartSize = static_cast<uint8_t>(size);
        p->m_uchEndSize = static_cast<uint8_t>(size * 8);
        p->m_uchStartAlpha = 255;
        p->m_uchEndAlpha = 0;
        p->m_flRoll = static_cast<float>(EngineRandomInt(0, 360));
        p->m_flRollDelta = 0.0f;
    }

    // The index also multiplies the speed, so it starts at 1: the fourth particle gets four times
    // the sideways push and a downward pull of 128 to 256, which strings the gore out into a
    // streak.
    for (int32_t i = 1; i <= 4; ++i) {
        SimpleParticle* p = gore->AddBasicParticle(goreMaterial, spawn);
        if (!p) break;
        p->m_flLifetime = 0.0f;
        p->m_flDieTime = EngineRandomFloat(0.5f, 0.75f);
        p->m_vecVelocity = spread * EngineRandomFloat(16.0f, 32.0f) * static_cast<float>(i);
        p->m_vecVelocity.z -= EngineRandomFloat(32.0f, 64.0f) * static_cast<float>(i);
        SetColour(p->m_uchColor, c, EngineRandomFloat(0.75f, 2.0f));
        const int32_t size = EngineRandomInt(2, 4);
        p->m_uchStartSize = static_cast<uint8_t>(size);
        p->m_uchEndSize = static_cast<uint8_t>(size * 4);
        p->m_uchStartAlpha = 255;
        p->m_uchEndAlpha = 0;
        p->m_flRoll = static_cast<float>(EngineRandomInt(0, 360));
        p->m_flRollDelta = 0.0f;
    }

    // Made last and optional: if this emitter fails, the core and gore stay as they are.
    CSmartPtr<CTrailParticles> drops = CTrailParticles::Create("blooddrops");
    if (drops) {
        drops->SetSortOrigin(origin);
        drops->m_ParticleCollision.SetGravity(400.0f);
        drops->Setup(origin, &normal, 0.0f, 10.0f, 100.0f, 400.0f, 0.2f, 0, false);
        for (int32_t i = 0; i < 8; ++i) {
            TrailParticle* p = drops->AddTrailParticle(dropMaterial, origin);
            if (!p) break;
            p->m_flLifetime = 0.0f;
            // These drops ignore the normal and fly off in any direction. The vector is not
            // normalised, so a corner draw can reach about 1.73 x 128 = 221 units/s.
            Vector direction;
            direction.SetRandom(-1.0f, 1.0f);
            p->m_vecVelocity = direction * EngineRandomFloat(64.0f, 128.0f);
            p->m_flLength = EngineRandomFloat(0.5f, 2.0f);
            p->m_flWidth = EngineRandomFloat(0.05f, 0.15f);
            p->m_flDieTime = EngineRandomFloat(0.25f, 0.5f);
            p->m_color[0] = ScaledColourByte(c.x);
            p->m_color[1] = ScaledColourByte(c.y);
            p->m_color[2] = ScaledColourByte(c.z);
            p->m_color[3] = 255;
        }
    }
}
