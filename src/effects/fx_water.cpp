/*
 * Builds water and slime splashes and surface rings from particles, a trace and a sound. Effect
 * records reach the callbacks registered here by name; the two splash callbacks pick water or
 * slime from the lowest flag bit, and the FX_ function they call hands its SplashKind to Splash.
 * That makes streaks, then droplets, then the optional ring and the sound, with one clamped factor
 * f driving spread and speed. The droplets live on in CSplashParticle, whose step moves, clips and
 * ages them, while its alpha ramp fades them around the same clip height.
 */
#include "effects/fx_water.h"

#include <cmath>
#include <new>

#include "effects/clientsideeffects.h"
#include "effects/dispatcheffect.h"
#include "effects/recipientfilter.h"
#include "effects/trailparticles.h"
#include "entities/bullets.h"
#include "entities/effectdata.h"
#include "entities/entitysound.h"
#include "frame/clienteffectprecache.h"
#include "frame/enginerandomdraw.h"
#include "math/fastmath.h"
#include "math/mathlib.h"
#include "plinth/profile.h"

CLIENTEFFECT_REGISTER_BEGIN(PrecacheEffectSplash)
CLIENTEFFECT_MATERIAL("effects/splash1")
CLIENTEFFECT_MATERIAL("effects/splash2")
CLIENTEFFECT_MATERIAL("effects/splash4")
CLIENTEFFECT_MATERIAL("effects/splashwake1")
CLIENTEFFECT_MATERIAL("effects/slime1")
CLIENTEFFECT_REGISTER_END()

static_assert(sizeof(SimpleParticle) <= kParticleBlockBytes, "a droplet fits the manager's block");
static_assert(sizeof(TrailParticle) <= kParticleBlockBytes, "a splash streak fits the manager's block");

namespace {

// The sound the splash plays, on the body channel at a normal level.
constexpr int32_t kSplashChannel = 2;
constexpr int32_t kSplashSoundLevel = 75;
constexpr int32_t kSplashPitch = 100;
// The ring's colour when the caller has none.
const Vector kDefaultRippleColour(0.8f, 0.8f, 0.75f);

// One colour byte per channel: the base colour brightened by one draw,
// saturating at full.
void SetVariedColour(uint8_t* out, const Vector& base) {
    // One factor for the three channels keeps the hue until a channel saturates: with k 1.25, a
    // base of 0.4 gives 127 and a base of 0.9 is held at 255.
    const float k = EngineRandomFloat(0.75f, 1.25f);
    for (int32_t ch = 0; ch < 3; ++ch) out[ch] = ByteTruncNaNToZero(std::fmin(1.0f, k * base[ch]) * 255.0f);
}

// What differs between the water and the slime splash.
struct SplashKind {
    const char* streakMaterial;
    const char* dropletMaterial;
    int32_t streaks;
    float spread;  // streak positions, units before f
    // Largest amount added to or taken from each axis of the normal.
    float directionJitter;
    float minLength, maxLength;  // streak lengths, before f
    bool sizedStreaks;           // streak lengths and widths grow with f too
    bool slimeDroplets;          // droplets greenish from the lighting
    bool ripple;
};

// maxF caps f, which is scale / 8: a scale of 16 gives f = 2 for water (cap 4) but 1 for slime
// (cap 1).
void Splash(const SplashKind& kind, const Vector& origin, const Vector& normal, float scale, float maxF) {
    Vector c;
    float l = 0.0f;
    // The light is read a little off the surface, scale units along the normal; c tints the
    // particles and the ring, l scales their alpha.
    FX_SplashLightingAt(origin + normal * scale, &c, &l);
    // The size of everything comes from the server's scale: a value that is
    // not a number or below 0 makes the smallest splash, not a reversed one.
    const float f = ClampNaNToLow(scale * 0.125f, 0.0f, maxF);

    CSmartPtr<CTrailParticles> streaks = CTrailParticles::Create("splash");
    if (!streaks) return;
    streaks->SetSortOrigin(origin);
    streaks->m_ParticleCollision.SetGravity(800.0f);
    streaks->SetFlag(TRAIL_FLAG_VELOCITY_DAMPEN);
    streaks->SetVelocityDampen(2.0f);
    const Vector pad(32.0f, 32.0f, 32.0f);
    // The 32 units match the widest streak placement: a spread of 8 at f = 4 starts streaks up to
    // 32 units from the origin on x and y.
    streaks->GetBinding().SetFixedBounds(origin - pad, origin + pad, true);
    PMaterialHandle streakMaterial = ParticleMgr()->FindParticleMaterial(kind.streakMaterial);
    // Water streaks keep their length and width at every scale; slime streaks shrink with f, so at
    // f = 0.5 lengths of 3 to 6 become 1.5 to 3.
    const float streakScale = kind.sizedStreaks ? f : 1.0f;
    for (int32_t i = 0; i < kind.streaks; ++i) {
        const float dx = EngineRandomFloat(-kind.spread, kind.spread);
        const float dy = EngineRandomFloat(-kind.spread, kind.spread);
        const Vector at = origin + Vector(dx * f, dy * f, 0.0f);
        TrailParticle* p = streaks->AddTrailParticle(streakMaterial, at);
        // No more particles to be had: the splash goes on with the streaks it already has.
        if (!p) break;
        p->m_flLifetime = 0.0f;
        p->m_flDieTime = EngineRandomFloat(0.25f, 0.5f);
        Vector jitter;
        jitter.SetRandom(-kind.directionJitter, kind.directionJitter);
        // Left unnormalised, so the jitter varies the speed as well as the direction. For water
        // with the normal straight up, z lies between 0.2 and 1.8 before the speed is applied.
        const Vector direction = jitter + normal;
        p->m_vecVelocity = direction * EngineRandomFloat(150.0f * f, 300.0f * f);
        p->m_vecVelocity.z += EngineRandomFloat(32.0f, 64.0f) * f;
        p->m_flLength = EngineRandomFloat(kind.minLength, kind.maxLength) * streakScale;
        p->m_flWidth = EngineRandomFloat(0.025f, 0.05f) * streakScale;
        SetVariedColour(p->m_color, c);
        p->m_color[3] = ByteTruncNaNToZero(l * 255.0f);
    }

    CSmartPtr<CSplashParticle> droplets = CSplashParticle::Create("splish");
    if (!droplets) return;
    droplets->SetSortOrigin(origin);
    // Clipping starts at the splash's own height, so droplets that fall back past the origin fade
    // and are removed.
    droplets->SetClipHeight(origin.z);
    // The margin takes the server's scale as it is, unless it is no size at all.
    droplets->GetBinding().SetBBoxPadding(std::isfinite(scale) && scale > 0.0f ? 2.0f * scale : 0.0f);
    droplets->GetBinding().SetFixedBounds(origin - pad, origin + pad, true);
    PMaterialHandle dropletMaterial = ParticleMgr()->FindParticleMaterial(kind.dropletMaterial);
    Vector dropletColour = c;
    if (kind.slimeDroplets) {
        const float k = EngineRandomFloat(0.75f, 1.0f);
        // Slime droplets lose their blue and a fifth of their green: light of 0.5 on each channel
        // with k = 1 gives (0.5, 0.4, 0).
        dropletColour = Vector(k * c.x, 0.8f * k * c.y, 0.0f);
    }
    // i runs up from 0 to 7 for size and alpha while n runs down from 8 to 1 for speed.
    for (int32_t i = 0, n = 8; n > 0; ++i, --n) {
        SimpleParticle* p = droplets->AddBasicParticle(dropletMaterial, origin);
        if (!p) break;
        p->m_flLifetime = 0.0f;
        p->m_flDieTime = 2.0f;
        Vector d = RandomVectorInRange(-0.2f, 0.2f) + normal * EngineRandomFloat(4.0f, 6.0f);
        Vector_NormalizeInline(d);
        // d has unit length here, so the speed is exact: at f = 1 the first droplet leaves at 400
        // units per second and the last at 50.
        p->m_vecVelocity = d * (static_cast<float>(n) * f * 50.0f);
        SetVariedColour(p->m_uchColor, dropletColour);
        // The first droplets thrown are the fastest, smallest and faintest.
        const float u = ClampNaNToLow((7.0f - static_cast<float>(i)) / 7.0f, 0.0f, 1.0f);
        // u falls from 1 to 0 over the eight droplets, so at f = 1 the sizes grow from 12 to 24.
        const float size = (1.0f - 0.5f * u) * f * 24.0f;
        p->m_uchStartSize = ByteTruncNaNToZero(size);
        // Doubling 128 or more would pass the range of a byte, hence the fixed 255. At f = 4 the
        // largest start size is 96, which doubles to 192.
        p->m_uchEndSize = size >= 128.0f ? 255 : ByteTruncNaNToZero(2.0f * size);
        // In full light the alpha climbs from 32 for the first droplet to 255 for the last.
        p->m_uchStartAlpha = ByteTruncNaNToZero((255.0f - 223.0f * u) * l);
        // RampAlpha does not read the end alpha while clipping is on, as it is for these droplets;
        // the fade comes from their height.
        p->m_uchEndAlpha = 0;
        p->m_flRoll = static_cast<float>(EngineRandomInt(0, 360));
        p->m_flRollDelta = EngineRandomFloat(-4.0f, 4.0f);
    }

    // The ring takes the clamped f and the unmodified light colour, not the droplets' tint.
    if (kind.ripple) FX_WaterRipple(origin, f, &c, 1.5f, l);

    CLocalPlayerFilter filter;
    EmitSoundParams_t sound;
    sound.m_nChannel = kSplashChannel;
    sound.m_pSoundName = "Physics.WaterSplash";
    sound.m_flVolume = 1.0f;
    sound.m_SoundLevel = kSplashSoundLevel;
    sound.m_nPitch = kSplashPitch;
    // Points at the caller's vector, which must stay valid until the sound has been emitted.
    sound.m_pOrigin = &origin;
    CBaseEntity::EmitSoundWithParams(filter, 0, sound);
}

void WaterSplashCallback(const CEffectData& data) {
    // The record's angles give the splash direction, so this effect can be thrown sideways; the
    // gunshot one below goes straight up.
    const Vector forward = QAngle_Forward(data.m_vAngles);
    if (data.m_fFlags & 0x1)
        FX_GunshotSlimeSplash(data.m_vOrigin, forward, data.m_flScale);
    else
        FX_GunshotSplash(data.m_vOrigin, forward, data.m_flScale);
}

void GunshotSplashCallback(const CEffectData& data) {
    const Vector up(0.0f, 0.0f, 1.0f);
    if (data.m_fFlags & 0x1)
        FX_GunshotSlimeSplash(data.m_vOrigin, up, data.m_flScale);
    else
        FX_GunshotSplash(data.m_vOrigin, up, data.m_flScale);
}

void WaterRippleCallback(const CEffectData& data) {
    Vector c;
    float l = 0.0f;
    // Lit from 4 units above the origin, clear of the surface the ring lies on.
    FX_SplashLightingAt(data.m_vOrigin + Vector(0.0f, 0.0f, 4.0f), &c, &l);
    FX_WaterRipple(data.m_vOrigin, data.m_flScale * 0.125f, &c, 1.5f, l);
}

}  // namespace

static CClientEffectRegistration g_WaterSplashEffect("watersplash", &WaterSplashCallback);
static CClientEffectRegistration g_GunshotSplashEffect("gunshotsplash", &GunshotSplashCallback);
static CClientEffectRegistration g_WaterRippleEffect("waterripple", &WaterRippleCallback);

ConVar cl_show_splashes("cl_show_splashes", "1", 0);

// ---- Droplets ----------------------------------------------------------------------

CSmartPtr<CSplashParticle> CSplashParticle::Create(const char* debugName) {
    CSplashParticle* emitter = new CSplashParticle(debugName);
    // Hands the emitter's lifetime to its references: nothing here deletes it by hand.
    emitter->SetDeleteWhenUnreferenced(true);
    return CSmartPtr<CSplashParticle>(emitter);
}

// A power of dt makes the damping independent of the frame rate: two half steps multiply to the
// same factor as one whole step. A step of 0.1 s keeps about 74% of the velocity.
float CSplashParticle::DampingFor(float dt) {
    static particles::DampingCache s_Damping;
    return s_Damping.For(dt, [](float t) { return std::pow(0.0001f, t / 3.0f); });
}

// The order matters: velocity is updated before the move, and the clip test sees the new position.
// A particle is not touched again once it has been removed.
void CSplashParticle::StepParticles(CParticleSimulateIterator* iterator) {
    const float dt = iterator->GetTimeDelta();
    for (Particle* it = iterator->GetFirst(); it; it = iterator->GetNext()) {
        SimpleParticle* p = static_cast<SimpleParticle*>(it);
        RampVelocity(p, dt);
        p->m_Pos = p->m_Pos + p->m_vecVelocity * dt;
        // Sunk below the surface: gone at once, whatever life is left.
        if (m_bClip && RampScale(p) + p->m_Pos.z < m_flClipHeight) {
            iterator->RemoveParticle(p);
            // Skips ageing and rolling, which would use a removed particle.
            continue;
        }
        p->m_flLifetime += dt;
        RampRoll(p, dt);
        if (p->m_flLifetime >= p->m_flDieTime) iterator->RemoveParticle(p);
    }
}

float CSplashParticle::RampAlpha(const SimpleParticle* p) {
    const float start = p->m_uchStartAlpha / 255.0f;
    if (m_bClip) {
        const float size = RampScale(p);
        // Full alpha at the clip height, none from half a size below it: with size 10 and height
        // 0, z = -2.5 gives half the start alpha and z = -5 gives 0. StepParticles removes the
        // droplet only below -10, so it is already invisible by then.
        return RemapValueClamped(p->m_Pos.z, m_flClipHeight, m_flClipHeight - size * 0.5f, 1.0f, 0.0f) *
               start;
    }
    const float t = ParticleLifeFraction(p->m_flLifetime, p->m_flDieTime);
    // Without clipping, a straight blend from start to end alpha over the life.
    return start + t * (p->m_uchEndAlpha / 255.0f - start);
}

float CSplashParticle::RampRoll(SimpleParticle* p, float dt) {
    p->m_flRoll += p->m_flRollDelta * dt;
    // The spin slows by a share of itself: 4 becomes 2.4 after a step of 0.1 s.
    p->m_flRollDelta *= 1.0f - 4.0f * dt;
    // The spin never settles to a stop: below the minimum it is put back to it with its sign kept,
    // and a spin of exactly 0 becomes positive.
    if (std::fabs(p->m_flRollDelta) < kMinRollSpeed)
        p->m_flRollDelta = p->m_flRollDelta < 0.0f ? -kMinRollSpeed : kMinRollSpeed;
    return p->m_flRoll;
}

void CSplashParticle::RampVelocity(SimpleParticle* p, float dt) {
    // Damping comes before gravity, so this step's fall is not damped: rising at 400 with dt 0.1
    // leaves about 294, then 214 after gravity.
    p->m_vecVelocity = p->m_vecVelocity * DampingFor(dt);
    p->m_vecVelocity.z -= kGravity * dt;
}

// ---- Floating debris ----------------------------------------------------------------

CSmartPtr<WaterDebrisEffect> WaterDebrisEffect::Create(const char* debugName) {
    WaterDebrisEffect* emitter = new (std::nothrow) WaterDebrisEffect(debugName);
    // The non-throwing new gives null when memory runs out, and the caller then gets an empty
    // pointer.
    if (!emitter) return CSmartPtr<WaterDebrisEffect>();
    emitter->SetDeleteWhenUnreferenced(true);
    return CSmartPtr<WaterDebrisEffect>(emitter);
}

float WaterDebrisEffect::RampAlpha(const SimpleParticle* p) {
    // The clamp keeps the sine from going negative past the end of life. Alpha is 0 at birth, the
    // full start alpha at half life and 0 again at the end; the end alpha is not used.
    const float t = ClampNaNToLow(ParticleLifeFraction(p->m_flLifetime, p->m_flDieTime), 0.0f, 1.0f);
    return std::sin(MATH_PI * t) * (p->m_uchStartAlpha / 255.0f);
}

// ---- The effects ------------------------------------------------------------------------

void FX_WaterRipple(const Vector& origin, float scale, const Vector* colour, float life, float alpha) {
    CProfileScope profile("FX_WaterRipple", kParticleEffectBudgetGroup);
    const Vector& c = colour ? *colour : kDefaultRippleColour;
    TraceResult trace;
    Trace_Line(origin + Vector(0.0f, 0.0f, 8.0f), origin - Vector(0.0f, 0.0f, 64.0f), kLiquidMask, nullptr,
               kNoCollisionGroup, &trace);
    // Written as a negated test so that a fraction that is not a number also counts as no hit.
    if (!(trace.fraction < 1.0f)) return;
    // One statement per draw: the compiler picks the order of a call's arguments.
    const float yaw = EngineRandomFloat(0.0f, 360.0f);
    const float yawSpeed = EngineRandomFloat(-16.0f, 16.0f);
    // Lifted half a unit along the surface normal so that the quad does not lie in the liquid's
    // own plane. At scale 1 its two sizes are 16 and 128.
    FX_QueueQuad(trace.endpos + trace.planeNormal * 0.5f, trace.planeNormal, 16.0f * scale, 128.0f * scale,
                 0.7f, alpha, 0.0f, 0.25f, yaw, yawSpeed, c, life, "effects/splashwake1", 3);
}

void FX_GunshotSplash(const Vector& origin, const Vector& normal, float scale) {
    CProfileScope profile("FX_GunshotSplash", kParticleEffectBudgetGroup);
    // Returns before Splash, so the ring and the sound of this splash are skipped as well.
    if (cl_show_splashes.GetInt() == 0) return;
    // The values are positional and must follow the field order of SplashKind.
    static const SplashKind kWater = {
        "effects/splash2", "effects/splash2", 16, 8.0f, 0.8f, 1.0f, 3.0f, false, false, true};
    Splash(kWater, origin, normal, scale, 4.0f);
}

void FX_GunshotSlimeSplash(const Vector& origin, const Vector& normal, float scale) {
    CProfileScope profile("FX_GunshotSlimeSplash", kParticleEffectBudgetGroup);
    if (cl_show_splashes.GetInt() == 0) return;
    static const SplashKind kSlime = {
        "effects/slime1", "effects/splash4", 24, 16.0f, 0.6f, 3.0f, 6.0f, true, true, false};
    // The cap of 1 means a scale above 8 makes the slime splash no bigger.
    Splash(kSlime, origin, normal, scale, 1.0f);
}
