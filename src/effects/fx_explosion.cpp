/*
 * Builds the land explosion, the water-surface explosion and the helicopter's bomb out of
 * particles, quads, lines and sounds. An effect fired by name reaches a small callback, which
 * calls Create on an effect object; Create stores the origin and flags, turns the probe's answers
 * into a unit blast direction, and then runs the sound, core, debris and misc steps, which read
 * those members. The water explosion finds the surface, depth and splash light before it hands
 * over to the base Create, since its own steps depend on them. The steps fill emitters whose
 * lifetime is reference counted, and the Ramp methods of the two emitter classes then fade, turn
 * and brake the particles as they age.
 */
#include "effects/fx_explosion.h"

#include <cmath>

#include "effects/clientsideeffects.h"
#include "effects/dispatcheffect.h"
#include "effects/fx_impact.h"
#include "effects/fx_water.h"
#include "effects/recipientfilter.h"
#include "effects/trailparticles.h"
#include "engine/engineclient.h"
#include "engine/materialsystem.h"
#include "entities/bullets.h"
#include "entities/effectdata.h"
#include "entities/entitysound.h"
#include "frame/clienteffectprecache.h"
#include "frame/engineinterfaces.h"
#include "frame/enginerandomdraw.h"
#include "lattice/libconnect.h"
#include "math/fastmath.h"
#include "math/mathlib.h"
#include "plinth/profile.h"

CLIENTEFFECT_REGISTER_BEGIN(PrecacheEffectExplosion)
CLIENTEFFECT_MATERIAL("effects/fire_cloud1")
CLIENTEFFECT_MATERIAL("effects/fire_cloud2")
CLIENTEFFECT_MATERIAL("effects/fire_embers1")
CLIENTEFFECT_MATERIAL("effects/fire_embers2")
CLIENTEFFECT_MATERIAL("effects/fire_embers3")
CLIENTEFFECT_MATERIAL("particle/particle_smokegrenade")
CLIENTEFFECT_MATERIAL("particle/particle_smokegrenade1")
CLIENTEFFECT_MATERIAL("effects/splash3")
CLIENTEFFECT_MATERIAL("effects/splashwake1")
CLIENTEFFECT_REGISTER_END()

static_assert(sizeof(SimpleParticle) <= kParticleBlockBytes, "the smoke and bubbles fit the manager's block");
static_assert(sizeof(TrailParticle) <= kParticleBlockBytes, "the debris sparks fit the manager's block");
// AddSimpleParticle is asked for sizeof(FleckParticle) bytes and the answer is cast to that type,
// so a fleck that outgrows the block has to be stopped here, at compile time.
static_assert(sizeof(FleckParticle) <= kParticleBlockBytes, "the concrete flecks fit the manager's block");

namespace {

// The force the core and the bubbles are built for, whatever the blast's
// strength: both sides of 2 become 2.
constexpr float kCoreForce = 2.0f;
constexpr float kCoreSpread = 1.0f - 0.15f * kCoreForce;  // 0.7

// Null until SetExplosionProbe is called; until then GetBlastDirection falls back to straight up
// with strength 2.
ExplosionProbeFn g_pExplosionProbe = nullptr;

// An exact test, with no tolerance: it guards normalizing and alignment against a vector that has
// no direction at all, and lets very short vectors through.
bool IsZero(const Vector& v) { return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f; }

// The world light at a point, each channel 0..1; dark without an engine or
// for an answer that is not a number.
Vector ClampedLightAt(const Vector& point) {
    Vector light(0.0f, 0.0f, 0.0f);
    if (g_pEngineClient) g_pEngineClient->GetLightForPoint(point, true, light);
    // The channels are judged one by one, so a bad one goes dark and the others keep their light.
    // Infinity gives 0 here, not the upper limit of 1.
    for (int32_t i = 0; i < 3; ++i)
        light[i] = std::isfinite(light[i]) ? ClampNaNToLow(light[i], 0.0f, 1.0f) : 0.0f;
    return light;
}

void SetGrey(SimpleParticle* p, int32_t grey) {
    const uint8_t g = ByteTruncNaNToZero(static_cast<float>(grey));
    p->m_uchColor[0] = p->m_uchColor[1] = p->m_uchColor[2] = g;
}

void PlayScriptAt(const char* script, const Vector& at) {
    // The sound is placed by the point passed in, not by an entity of the blast, so it can play at
    // the water surface as well as at the origin.
    CLocalPlayerFilter filter;
    CBaseEntity::EmitSoundToFilter(filter, 0, script, &at);
}

// Velocity of a particle flung along v (made unit length) from the blast:
// the share of the speed follows how well v lines up with the direction.
struct Fling {
    Vector direction;
    // |cos| of the angle to the blast times the scale, so 0..scale for unit vectors; 1 when either
    // vector is zero.
    float alignment;
};
// Callers multiply the speed by the alignment twice, so it drops with the square: at scale 1, a
// particle 60 degrees off the blast has alignment 0.5 and a quarter of the speed.
Fling FlingAlong(const Vector& v, const Vector& blast, float alignmentScale) {
    Fling f;
    f.direction = Vector_NormalizedPadded(v);
    f.alignment = ScaleByDirectionAlignment(f.direction, blast, alignmentScale);
    return f;
}

// The fire cloud both the land blast and the bomb make: 32 short flames
// thrown out along the blast direction.
void AddFireCloud(CExplosionParticle* emitter, PMaterialHandle material, const Vector& origin,
                  const Vector& direction, float alignmentScale) {
    for (int32_t i = 0; i < 32; ++i) {
        SimpleParticle* p = emitter->AddBasicParticle(material, origin + RandomVectorInRange(-48.0f, 48.0f));
        // A refused particle costs its own turn and the loop tries the next one.
        if (!p) continue;
        p->m_flLifetime = 0.0f;
        p->m_flDieTime = EngineRandomFloat(0.2f, 0.4f);
        // The offset is at most 0.525 per axis (0.75 * 0.7) against a unit direction. Even in the
        // worst corner the part along the blast stays positive, 1 - 0.525 * sqrt(3) or about 0.09,
        // so no flame starts backwards.
        const Fling f = FlingAlong(RandomVectorInRange(-0.75f * kCoreSpread, 0.75f * kCoreSpread) + direction,
                                   direction, alignmentScale);
        // With alignment 1 this gives 3200..6400 units/s, with 0.5 it gives 800..1600. Such speeds
        // suit a life under half a second because RampVelocity brakes hard.
        p->m_vecVelocity =
            f.direction * (EngineRandomFloat(400.0f, 800.0f) * 8.0f * f.alignment * f.alignment);
        SetGrey(p, EngineRandomInt(128, 255));
        // Flames off the axis are smaller, but not below 32: a draw of 60 at alignment 0.5 gives
        // 30 and is raised to 32.
        const float size =
            ClampNaNToLow(static_cast<float>(EngineRandomInt(32, 85)) * f.alignment, 32.0f, 85.0f);
        p->m_uchStartSize = ByteTruncNaNToZero(size);
        // Computed from the stored byte. The largest start size, 85, ends at 127, so the growth
        // stays within a byte; raise the upper limit above 170 and it would not.
        p->m_uchEndSize = ByteTruncNaNToZero(p->m_uchStartSize * 1.5f);
        p->m_uchStartAlpha = 255;
        p->m_uchEndAlpha = 0;
        p->m_flRoll = static_cast<float>(EngineRandomInt(0, 360));
        p->m_flRollDelta = EngineRandomFloat(-16.0f, 16.0f);
    }
}

// Keeps |roll speed| at least the floor, its sign kept (zero turns forward).
void FloorRollSpeed(SimpleParticle* p, float floor) {
    if (std::fabs(p->m_flRollDelta) < floor) p->m_flRollDelta = p->m_flRollDelta < 0.0f ? -floor : floor;
}

// Damping comes first and the floor second, so the floor has the last word. With a floor of 10, a
// damped speed of 4 is scaled by 2.5. A particle at rest stays at rest: it has no direction to
// scale, and the division would be by zero.
void DampAndFloorSpeed(SimpleParticle* p, float damping, float floor) {
    p->m_vecVelocity = p->m_vecVelocity * damping;
    const float speed = Vector_Length(p->m_vecVelocity);
    if (speed < floor && speed > 0.0f) p->m_vecVelocity = p->m_vecVelocity * (floor / speed);
}

// A fraction that is not a number counts as 0, a newborn particle. The clamp also keeps 1 minus
// the fraction from going negative, which the fractional powers in the ramps would turn into NaN.
float LifeFraction01(const SimpleParticle* p) {
    return ClampNaNToLow(ParticleLifeFraction(p->m_flLifetime, p->m_flDieTime), 0.0f, 1.0f);
}

// The magnitude becomes the length of the probes and the scale merely switches the core on or off;
// neither one resizes the particles.
void ExplosionCallback(const CEffectData& data) {
    GetBaseExplosionEffect().Create(data.m_vOrigin, data.m_flMagnitude, data.m_flScale, data.m_fFlags);
}

void WaterSurfaceExplosionCallback(const CEffectData& data) {
    GetWaterExplosionEffect().Create(data.m_vOrigin, data.m_flMagnitude, data.m_flScale, data.m_fFlags);
}

// Takes nothing but the origin from the data. The probes reach 1 unit, the scale of 1 lets the
// core run, and flags of 0 suppress no step. The effect object lives just for this call.
void HelicopterMegaBombCallback(const CEffectData& data) {
    C_MegaBombExplosionEffect bomb;
    bomb.Create(data.m_vOrigin, 1.0f, 1.0f, 0);
}

}  // namespace

// These objects tie the names to the callbacks during static initialization. The strings are the
// keys the effects are fired by, so senders must spell them exactly the same way.
static CClientEffectRegistration g_ExplosionEffect("Explosion", &ExplosionCallback);
static CClientEffectRegistration g_WaterSurfaceExplosionEffect("WaterSurfaceExplosion",
                                                               &WaterSurfaceExplosionCallback);
static CClientEffectRegistration g_HelicopterMegaBombEffect("HelicopterMegaBomb",
                                                            &HelicopterMegaBombCallback);

// ---- Helpers shared with the game and the splashes ------------------------------

void SetExplosionProbe(ExplosionProbeFn probe) { g_pExplosionProbe = probe; }
ExplosionProbeFn GetExplosionProbe() { return g_pExplosionProbe; }

// Sums what the probe makes of the six axis directions; answers from opposite sides cancel, so the
// sum leans towards the side that gave more. If the probe turned the downward vector to zero and
// left the other five alone, the sum would be (0, 0, 1). The strength starts at 1 and gathers the
// returned values.
void GetBlastDirection(const Vector& origin, float magnitude, Vector& direction, float& strength) {
    static const Vector kAxes[6] = {Vector(1, 0, 0),  Vector(-1, 0, 0), Vector(0, 1, 0),
                                    Vector(0, -1, 0), Vector(0, 0, 1),  Vector(0, 0, -1)};
    direction = Vector(0.0f, 0.0f, 0.0f);
    strength = 1.0f;
    // A length that is not a number would trace nowhere and fill the
    // direction with NaN: such a blast probes nothing.
    if (std::isfinite(magnitude) && g_pExplosionProbe) {
        for (const Vector& axis : kAxes) {
            // A copy, because the probe may rewrite the vector it is handed; it is this rewritten
            // vector that goes into the sum, and the table has to stay intact for the next blast.
            Vector d = axis;
            strength += g_pExplosionProbe(origin, d, magnitude);
            direction = direction + d;
        }
    }
    // Reached when nothing was probed or when the answers cancel exactly. The strength gathered so
    // far is replaced, not added to.
    if (IsZero(direction)) {
        direction = Vector(0.0f, 0.0f, 1.0f);
        strength = 2.0f;
    }
    // The later steps use the direction as a unit vector, both for offsets in units and for the
    // dot products of the alignment.
    Vector_NormalizeInline(direction);
}

// Expects unit vectors, so that the dot product is a cosine. The sign is dropped: flying straight
// backwards counts as fully aligned. With a dot product of 0.5, a scale of 0.7 and *value at 1000,
// it returns 0.35 and leaves 350 in *value. A zero vector returns 1 and leaves *value alone.
float ScaleByDirectionAlignment(const Vector& a, const Vector& b, float scale, float* value) {
    if (IsZero(a) || IsZero(b)) return 1.0f;
    const float r = std::fabs(DotProduct(a, b)) * scale;
    if (value) *value *= r;
    return r;
}

// The tint is the colour divided by its largest channel, so hue survives and brightness goes to
// the luminosity. (0.2, 0.4, 0.1) gives the tint (0.5, 1, 0.25) and the luminosity 0.307. Either
// output may be null.
void GetColorTintAndLuminosity(const Vector& colour, Vector* tint, float* luminosity) {
    if (luminosity) *luminosity = 0.3f * colour.x + 0.59f * colour.y + 0.11f * colour.z;
    if (!tint) return;
    float largest = colour.x;
    if (colour.y > largest) largest = colour.y;
    if (colour.z > largest) largest = colour.z;
    // Black has no hue and would divide by zero; the tint becomes zero. The luminosity has already
    // been written by now.
    if (largest == 0.0f || !std::isfinite(largest)) {
        *tint = Vector(0.0f, 0.0f, 0.0f);
        return;
    }
    *tint = colour * (1.0f / largest);
}

// Light for water that has to stay visible in the dark. The luminosity is quadrupled and held in
// 0.25..1, so 0.1 becomes 0.4; the colour is three quarters white plus a quarter of the tint, so
// its channels lie in 0.75..1. Pitch dark gives 0.25 and an even 0.75.
void FX_SplashLightingAt(const Vector& position, Vector* colour, float* luminosity) {
    Vector tint;
    float lum = 0.0f;
    GetColorTintAndLuminosity(ClampedLightAt(position), &tint, &lum);
    if (luminosity) *luminosity = ClampNaNToLow(4.0f * lum, 0.25f, 1.0f);
    if (colour) *colour = Vector(0.75f + 0.25f * tint.x, 0.75f + 0.25f * tint.y, 0.75f + 0.25f * tint.z);
}

// ---- Emitters ---------------------------------------------------------------------

CSmartPtr<CExplosionParticle> CExplosionParticle::Create(const char* debugName) {
    CExplosionParticle* emitter = new CExplosionParticle(debugName);
    // Hands the emitter's lifetime to its reference count; callers let their smart pointer go out
    // of scope and must not delete the emitter themselves.
    emitter->SetDeleteWhenUnreferenced(true);
    return CSmartPtr<CExplosionParticle>(emitter);
}

float CExplosionParticle::DampingFor(float dt) {
    // Static, so that all emitters of this class share one cache and it survives between calls.
    static particles::DampingCache s_Damping;
    return s_Damping.For(dt, [](float t) { return std::pow(0.0001f, 2.0f * t); });
}

float CExplosionParticle::RampAlpha(const SimpleParticle* p) {
    return std::pow(1.0f - LifeFraction01(p), 0.25f);
}

float CExplosionParticle::RampRoll(SimpleParticle* p, float dt) {
    // The roll moves at the old speed first, then the speed decays: a step of 0.05 s keeps 0.6 of
    // it. The floor comes last so that the smoke does not stop turning.
    p->m_flRoll += p->m_flRollDelta * dt;
    p->m_flRollDelta *= 1.0f - 8.0f * dt;
    FloorRollSpeed(p, kMinRollSpeed);
    return p->m_flRoll;
}

void CExplosionParticle::RampVelocity(SimpleParticle* p, float dt) {
    DampAndFloorSpeed(p, DampingFor(dt), kMinSpeed);
}

// Dims the colour towards black along the same curve as the alpha. The result is a reference to
// one static vector, overwritten by the next call: copy it if it has to last longer.
const Vector& CExplosionParticle::RampColour(const SimpleParticle* p) {
    static Vector s_Colour;
    const float k = std::pow(1.0f - LifeFraction01(p), 0.25f);
    s_Colour =
        Vector(p->m_uchColor[0] / 255.0f * k, p->m_uchColor[1] / 255.0f * k, p->m_uchColor[2] / 255.0f * k);
    return s_Colour;
}

CSmartPtr<CWaterExplosionParticle> CWaterExplosionParticle::Create(const char* debugName) {
    CWaterExplosionParticle* emitter = new CWaterExplosionParticle(debugName);
    emitter->SetDeleteWhenUnreferenced(true);
    return CSmartPtr<CWaterExplosionParticle>(emitter);
}

float CWaterExplosionParticle::DampingFor(float dt) {
    static particles::DampingCache s_Damping;
    return s_Damping.For(dt, [](float t) { return std::pow(0.0001f, 2.0f * t); });
}

// Linear during the first quarter of the life and squared after it, so the bubbles thin out sooner
// than the smoke: 0.9 left gives 0.9, but 0.5 left gives 0.25.
float CWaterExplosionParticle::RampAlpha(const SimpleParticle* p) {
    const float x = 1.0f - LifeFraction01(p);
    return x < 0.75f ? x * x : x;
}

// Follows the same steps as the land explosion's particles: turn, decay, then the floor.
float CWaterExplosionParticle::RampRoll(SimpleParticle* p, float dt) {
    p->m_flRoll += p->m_flRollDelta * dt;
    p->m_flRollDelta *= 1.0f - 8.0f * dt;
    FloorRollSpeed(p, kMinRollSpeed);
    return p->m_flRoll;
}

void CWaterExplosionParticle::RampVelocity(SimpleParticle* p, float dt) {
    DampAndFloorSpeed(p, DampingFor(dt), kMinSpeed);
}

// ---- The land explosion -------------------------------------------------------------

C_BaseExplosionEffect& GetBaseExplosionEffect() {
    // One object serves all land explosions. Create overwrites its origin, flags and direction, so
    // they describe the latest blast and should not be read as lasting state.
    static C_BaseExplosionEffect s_Effect;
    return s_Effect;
}

// The order matters: the origin is needed for the probes, and the steps below read the origin,
// flags and direction. The scale is compared with exactly 0, and any other value makes the full
// core.
void C_BaseExplosionEffect::Create(const Vector& position, float magnitude, float scale, int32_t flags) {
    m_vecOrigin = position;
    m_fFlags = flags;
    GetBlastDirection(m_vecOrigin, magnitude, m_vecDirection, m_flForce);
    PlaySound();
    if (scale != 0.0f) CreateCore();
    CreateDebris();
    CreateMisc();
}

void C_BaseExplosionEffect::PlaySound() {
    if (m_fFlags & kExplosionFlagNoSound) return;
    PlayScriptAt("BaseExplosionEffect.Sound", m_vecOrigin);
}

// One emitter carries the smoke, the embers and the flames, so they share its bounds, sort origin
// and ramps.
void C_BaseExplosionEffect::CreateCore() {
    if (m_fFlags & kExplosionFlagNoCore) return;
    CProfileScope profile("C_BaseExplosionEffect::CreateCore", kParticleEffectBudgetGroup);
    const float f = kCoreForce;
    const float s = kCoreSpread;

    CSmartPtr<CExplosionParticle> emitter = CExplosionParticle::Create("exp_smoke");
    if (!emitter) return;
    const Vector pad(128.0f, 128.0f, 128.0f);
    // A fixed cube of 128 units to each side of the blast, whatever distance the particles cover.
    emitter->GetBinding().SetFixedBounds(m_vecOrigin - pad, m_vecOrigin + pad, true);
    emitter->SetSortOrigin(m_vecOrigin);
    emitter->SetNearFadeRange(64.0f, 128.0f);

    // The smoke takes the light just off the blast, towards open space.
    const Vector light = ClampedLightAt(m_vecOrigin + m_vecDirection * 32.0f);
    Vector tint(0.0f, 0.0f, 0.0f);
    float luminosity = 0.0f;
    if (!IsZero(light)) GetColorTintAndLuminosity(light, &tint, &luminosity);
    const Vector lit(0.75f + 0.25f * tint.x, 0.75f + 0.25f * tint.y, 0.75f + 0.25f * tint.z);
    // The luminosity in byte range, the brightest grey the smoke may take.
    const float L = ClampNaNToLow(luminosity * 255.0f, 0.0f, 255.0f);
    // Draws a grey between half of L and L and tints it lightly: at L = 200 a draw of 150 with a
    // red factor of 0.8 stores 120. Without light L is 0 and the smoke is black.
    auto smokeColour = [&](SimpleParticle* p) {
        const float g =
            static_cast<float>(EngineRandomInt(static_cast<int32_t>(L / 2.0f), static_cast<int32_t>(L)));
        p->m_uchColor[0] = ByteTruncNaNToZero(g * lit.x);
        p->m_uchColor[1] = ByteTruncNaNToZero(g * lit.y);
        p->m_uchColor[2] = ByteTruncNaNToZero(g * lit.z);
    };
    // The blast direction is weighted 1..6 against an offset of at most 0.7 per axis, so the smoke
    // forms plumes of varying tightness.
    auto flungSmoke = [&](SimpleParticle* p, float maxSpeed) {
        Vector v = RandomVectorInRange(-s, s) + m_vecDirection * EngineRandomFloat(1.0f, 6.0f);
        Vector_NormalizeInline(v);
        float speed = EngineRandomFloat(1.0f, maxSpeed) * f;
        // Works through the pointer, the return value is not needed. A draw of 500 straight along
        // the blast ends at 500 * 2 * 0.7 = 700 units/s.
        ScaleByDirectionAlignment(v, m_vecDirection, s, &speed);
        p->m_vecVelocity = v * speed;
    };

    // The flag drops all three groups of smoke; the embers and flames below are still made.
    if (!(m_fFlags & kExplosionFlagNoSmokeBalls)) {
        PMaterialHandle sphere = emitter->FindParticleMaterial("particle/particle_noisesphere");
        // Four big, slow puffs that start at the very centre and outlast the rest of the smoke.
        for (int32_t i = 0; i < 4; ++i) {
            SimpleParticle* p = emitter->AddBasicParticle(sphere, m_vecOrigin);
            if (!p) continue;
            p->m_flLifetime = 0.0f;
            p->m_flDieTime = EngineRandomFloat(2.0f, 3.0f);
            flungSmoke(p, 750.0f);
            smokeColour(p);
            p->m_uchStartSize = 72;
            p->m_uchEndSize = 144;
            p->m_uchStartAlpha = 255;
            p->m_uchEndAlpha = 0;
            p->m_flRoll = static_cast<float>(EngineRandomInt(0, 360));
            p->m_flRollDelta = EngineRandomFloat(-2.0f, 2.0f);
        }
        // Eight smaller puffs, up to 2800 units/s and gone within a second, give the blast its
        // first burst.
        for (int32_t i = 0; i < 8; ++i) {
            SimpleParticle* p =
                emitter->AddBasicParticle(sphere, m_vecOrigin + RandomVectorInRange(-16.0f, 16.0f));
            if (!p) continue;
            p->m_flLifetime = 0.0f;
            p->m_flDieTime = EngineRandomFloat(0.5f, 1.0f);
            flungSmoke(p, 2000.0f);
            smokeColour(p);
            p->m_uchStartSize = ByteTruncNaNToZero(static_cast<float>(EngineRandomInt(32, 64)));
            p->m_uchEndSize = ByteTruncNaNToZero(p->m_uchStartSize * 2.0f);
            p->m_uchStartAlpha = ByteTruncNaNToZero(EngineRandomFloat(128.0f, 255.0f));
            p->m_uchEndAlpha = 0;
            p->m_flRoll = static_cast<float>(EngineRandomInt(0, 360));
            p->m_flRollDelta = EngineRandomFloat(-8.0f, 8.0f);
        }
        // A flat ring of smoke rolling out along the ground.
        float angle = 0.0f;
        for (int32_t i = 0; i < 32; ++i) {
            // A step of 11.25 degrees, so 32 steps close the circle. The angle advances before a
            // particle can be refused, so a refusal leaves a gap and does not shift the others.
            angle += MATH_PI / 16.0f;
            const Vector ring(std::cos(angle), std::sin(angle), 0.0f);
            const Vector at =
                m_vecOrigin + RandomVectorInRange(-4.0f, 4.0f) + ring * EngineRandomFloat(8.0f, 16.0f);
            SimpleParticle* p = emitter->AddBasicParticle(sphere, at);
            if (!p) continue;
            p->m_flLifetime = 0.0f;
            p->m_flDieTime = EngineRandomFloat(0.5f, 1.5f);
            // The ring has no z part, so the smoke spreads level even when the blast points
            // sideways. The speed comes to 700..2800 units/s.
            p->m_vecVelocity = ring * (EngineRandomFloat(500.0f, 2000.0f) * f * 0.7f);
            smokeColour(p);
            p->m_uchStartSize = ByteTruncNaNToZero(static_cast<float>(EngineRandomInt(16, 32)));
            // Fourfold growth from 16..32 ends at 64..128, within a byte; together with the low
            // alpha it reads as a thin haze.
            p->m_uchEndSize = ByteTruncNaNToZero(p->m_uchStartSize * 4.0f);
            p->m_uchStartAlpha = ByteTruncNaNToZero(EngineRandomFloat(16.0f, 32.0f));
            p->m_uchEndAlpha = 0;
            p->m_flRoll = static_cast<float>(EngineRandomInt(0, 360));
            p->m_flRollDelta = EngineRandomFloat(-8.0f, 8.0f);
        }
    }

    PMaterialHandle embers[2] = {emitter->FindParticleMaterial("effects/fire_embers1"),
                                 emitter->FindParticleMaterial("effects/fire_embers2")};
    for (int32_t i = 0; i < 16; ++i) {
        SimpleParticle* p = emitter->AddBasicParticle(embers[EngineRandomInt(0, 1)],
                                                      m_vecOrigin + RandomVectorInRange(-32.0f, 32.0f));
        if (!p) continue;
        p->m_flLifetime = 0.0f;
        p->m_flDieTime = EngineRandomFloat(2.0f, 3.0f);
        // The offset reaches 1.4 per axis, more than the unit direction it is added to, so some
        // embers fly backwards. The alignment ignores the sign, and those keep their speed as
        // well.
        const Fling fl =
            FlingAlong(RandomVectorInRange(-2.0f * s, 2.0f * s) + m_vecDirection, m_vecDirection, 1.0f);
        p->m_vecVelocity =
            fl.direction * (EngineRandomFloat(1.0f, 400.0f) * 8.0f * fl.alignment * fl.alignment);
        SetGrey(p, EngineRandomInt(192, 255));
        // Embers far off the axis shrink, down to 4 at the least. They keep one size for life,
        // since start and end are set together.
        const float size =
            ClampNaNToLow(static_cast<float>(EngineRandomInt(8, 16)) * fl.alignment, 4.0f, 32.0f);
        p->m_uchStartSize = p->m_uchEndSize = ByteTruncNaNToZero(size);
        p->m_uchStartAlpha = 255;
        p->m_uchEndAlpha = 0;
        p->m_flRoll = static_cast<float>(EngineRandomInt(0, 360));
        p->m_flRollDelta = EngineRandomFloat(-8.0f, 8.0f);
    }

    // Alignment scale 1 gives the flames their full speed; the bomb passes 0.7, which squared
    // leaves them 0.49 of it.
    AddFireCloud(emitter.Get(), emitter->FindParticleMaterial("effects/fire_cloud2"), m_vecOrigin,
                 m_vecDirection, 1.0f);
}

void C_BaseExplosionEffect::CreateDebris() {
    if (m_fFlags & kExplosionFlagNoDebris) return;
    CProfileScope profile("C_BaseExplosionEffect::CreateDebris", kParticleEffectBudgetGroup);
    const Vector pad(128.0f, 128.0f, 128.0f);

    CSmartPtr<CTrailParticles> sparks = CTrailParticles::Create("CreateDebris 1");
    // Sparks and flecks are independent: if this emitter cannot be had, the flecks are still made.
    if (sparks) {
        PMaterialHandle material = sparks->FindParticleMaterial("effects/fire_cloud2");
        sparks->SetSortOrigin(m_vecOrigin);
        sparks->m_ParticleCollision.SetGravity(200.0f);
        sparks->SetFlag(TRAIL_FLAG_VELOCITY_DAMPEN);
        sparks->SetVelocityDampen(8.0f);
        sparks->GetBinding().SetFixedBounds(m_vecOrigin - pad, m_vecOrigin + pad, true);
        const int32_t count = EngineRandomInt(8, 16);
        for (int32_t i = 0; i < count; ++i) {
            TrailParticle* p = sparks->AddTrailParticle(material, m_vecOrigin);
            // Gives up on the rest of the sparks at the first refusal, unlike the smoke loops,
            // which keep trying.
            if (!p) break;
            p->m_flLifetime = 0.0f;
            p->m_flDieTime = EngineRandomFloat(0.1f, 0.15f);
            const Vector d = Vector_NormalizedPadded(RandomVectorInRange(-1.0f, 1.0f) + m_vecDirection);
            p->m_flLength = EngineRandomFloat(2.0f, 16.0f);
            p->m_flWidth = EngineRandomFloat(0.05f, 0.1f);
            p->m_vecVelocity = d * EngineRandomFloat(1500.0f, 2500.0f);
            p->m_color[0] = p->m_color[1] = p->m_color[2] = p->m_color[3] = 255;
        }
    }

    CSmartPtr<CFleckParticles> flecks = CFleckParticles::Create("CreateDebris 2", m_vecOrigin);
    if (!flecks) return;
    flecks->Setup(m_vecOrigin, &m_vecDirection, 0.0f, 512.0f, 1024.0f, 800.0f, 0.5f);
    flecks->GetBinding().SetFixedBounds(m_vecOrigin - pad, m_vecOrigin + pad, true);
    PMaterialHandle cement[2] = {flecks->FindParticleMaterial("effects/fleck_cement1"),
                                 flecks->FindParticleMaterial("effects/fleck_cement2")};
    const int32_t count = EngineRandomInt(16, 32);
    for (int32_t i = 0; i < count; ++i) {
        const Vector jitter = EngineRandomVector(-8.0f, 8.0f);
        // Starts 16 units out along the blast. The jitter can take back at most 8 * sqrt(3), about
        // 13.9, so the flecks begin on the open side of the impact.
        const Vector at = m_vecOrigin + m_vecDirection * 16.0f + jitter;
        // The emitter hands out a raw block of the requested size; the size passed and the type
        // cast to must stay the same.
        FleckParticle* p = reinterpret_cast<FleckParticle*>(flecks->AddSimpleParticle(
            static_cast<int32_t>(sizeof(FleckParticle)), cement[EngineRandomInt(0, 1)], at));
        if (!p) break;
        p->m_flDieTime = 3.0f;
        p->m_flLifetime = 0.0f;
        Vector d = EngineRandomVector(-1.0f, 1.0f) + m_vecDirection;
        const int32_t size = EngineRandomInt(1, 3);
        p->m_uchSize = static_cast<uint8_t>(size);
        Vector_NormalizeInline(d);
        const float a = ScaleByDirectionAlignment(d, m_vecDirection, 0.8f);
        // Small flecks fly faster: size 1 gets a factor of 3, size 3 a factor of 1. A draw of 100
        // at size 1 straight along the blast gives 100 * 3 * 8 * 0.8 * 0.8 = 1536 units/s.
        p->m_vecVelocity =
            d * (EngineRandomFloat(64.0f, 256.0f) * static_cast<float>(4 - size) * 8.0f * a * a);
        p->m_flRoll = EngineRandomFloat(0.0f, 360.0f);
        p->m_flRollDelta = EngineRandomFloat(0.0f, 360.0f);
        // Gives 0.125..0.375, a dark grey of 31..95 once stored.
        float grey = EngineRandomFloat(0.5f, 1.5f) * 0.25f;
        if (grey > 1.0f) grey = 1.0f;
        p->m_uchColor[0] = p->m_uchColor[1] = p->m_uchColor[2] = ByteTruncNaNToZero(grey * 255.0f);
    }
}

// ---- The water explosion -----------------------------------------------------------

C_WaterExplosionEffect& GetWaterExplosionEffect() {
    static C_WaterExplosionEffect s_Effect;
    return s_Effect;
}

// Finds the surface, depth and light first and calls the base Create last, because that call runs
// the steps that read them. The origin is set here too, since the traces start from it.
void C_WaterExplosionEffect::Create(const Vector& position, float magnitude, float scale, int32_t flags) {
    m_vecOrigin = position;
    const Vector up(0.0f, 0.0f, kSurfaceSearch);
    TraceResult trace;
    Trace_Line(m_vecOrigin, m_vecOrigin + up, kLiquidMask, nullptr, kNoCollisionGroup, &trace);
    if (trace.startsolid) {
        // Under water: the surface is where the upward trace left it.
        if (trace.fractionleftsolid == 0.0f) {
            // The upward trace did not get out of the liquid within the search distance. The blast
            // point stands in for the surface, and the depth counts as the whole distance, so this
            // is treated as deep.
            m_vecWaterSurface = m_vecOrigin;
            m_flDepth = kSurfaceSearch;
        } else {
            // The fraction is the part of the trace spent in the liquid: 0.25 puts the surface a
            // quarter of the search distance above the blast, and the depth is that same length.
            m_vecWaterSurface = m_vecOrigin + up * trace.fractionleftsolid;
            m_flDepth = kSurfaceSearch * trace.fractionleftsolid;
        }
    } else {
        // Above the water: looks for a surface below and takes the blast point if there is none.
        // The depth of 0 is for a blast outside the liquid, which makes no bubbles.
        TraceResult down;
        Trace_Line(m_vecOrigin, m_vecOrigin - up, kLiquidMask, nullptr, kNoCollisionGroup, &down);
        m_vecWaterSurface = down.fraction < 1.0f ? down.endpos : m_vecOrigin;
        m_flDepth = 0.0f;
    }
    FX_SplashLightingAt(m_vecOrigin + Vector(0.0f, 0.0f, 32.0f), &m_vecColor, &m_flLuminosity);
    C_BaseExplosionEffect::Create(position, magnitude, scale, flags);
}

void C_WaterExplosionEffect::PlaySound() {
    if (m_fFlags & kExplosionFlagNoSound) return;
    // Two sounds at two places: the splash at the surface and the blast at the origin, muffled or
    // not according to the depth.
    PlayScriptAt("Physics.WaterSplash", m_vecWaterSurface);
    PlayScriptAt(m_flDepth > kBubbleDepth ? "WaterExplosionEffect.Sound" : "BaseExplosionEffect.Sound",
                 m_vecOrigin);
}

// Puts a spreading ring and two columns of water on the surface, in place of smoke, embers and
// flames.
void C_WaterExplosionEffect::CreateCore() {
    if (m_fFlags & kExplosionFlagNoCore) return;
    CProfileScope profile("C_WaterExplosionEffect::CreateCore", kParticleEffectBudgetGroup);
    Vector c;
    float l = 0.0f;
    // Lit from just above the surface, not with the stored colour, which was sampled near the
    // blast and may come from deep water.
    FX_SplashLightingAt(m_vecWaterSurface + Vector(0.0f, 0.0f, 8.0f), &c, &l);
    // Drawn once and shared, so both columns last equally long, 0.4..0.5 s.
    const float k = EngineRandomFloat(0.8f, 1.0f);

    // One statement per draw: the compiler picks the order of a call's arguments.
    const float wakeYaw = static_cast<float>(EngineRandomInt(0, 360));
    const float wakeYawSpeed = EngineRandomFloat(-4.0f, 4.0f);
    // Raised 2 units so that the quad does not lie in the same plane as the water.
    FX_QueueQuad(m_vecWaterSurface + Vector(0.0f, 0.0f, 2.0f), Vector(0.0f, 0.0f, 1.0f), 64.0f, 256.0f, 0.85f,
                 l, 0.0f, 0.25f, wakeYaw, wakeYawSpeed, c, 2.0f, "effects/splashwake1", 3);

    // Two columns of water shooting up from the surface.
    auto column = [&](const Vector& end, const Vector& endVelocity, float startWidth, float endWidth) {
        FXLineData line;
        line.m_vecStart = m_vecWaterSurface;
        line.m_vecEnd = end;
        // The foot stands still while the top moves, so the line stretches into a rising column as
        // it fades.
        line.m_vecStartVelocity = Vector(0.0f, 0.0f, 0.0f);
        line.m_vecEndVelocity = endVelocity;
        line.m_flStartAlpha = l;
        line.m_flEndAlpha = 0.0f;
        line.m_flStartWidth = startWidth;
        line.m_flEndWidth = endWidth;
        line.m_flLifeTime = k * 0.5f;
        line.m_flElapsed = 0.0f;
        line.m_pMaterial = materials ? materials->FindMaterial("effects/splash3", nullptr, false) : nullptr;
        // The queued line keeps the material pointer after this function returns, so it takes a
        // reference of its own; a null material has none to take.
        if (line.m_pMaterial) line.m_pMaterial->IncrementReferenceCount();
        FX_QueueLine(line);
    };
    // The tall column starts at 50..75 units and climbs another 260..375 in its life; the wide one
    // below gains about 26..64.
    const float tallHeight = EngineRandomFloat(50.0f, 75.0f);
    const float tallSpeed = EngineRandomFloat(650.0f, 750.0f);
    column(m_vecWaterSurface + Vector(0.0f, 0.0f, tallHeight), Vector(0.0f, 0.0f, tallSpeed), 25.0f, 100.0f);
    const float wideHeight = EngineRandomFloat(32.0f, 64.0f);
    const float wideSpeed = EngineRandomFloat(64.0f, 128.0f);
    column(m_vecWaterSurface + Vector(0.0f, 0.0f, wideHeight), Vector(0.0f, 0.0f, wideSpeed), 50.0f, 100.0f);
}

void C_WaterExplosionEffect::CreateDebris() {
    // A shallow or dry blast makes no bubbles. The depth has to exceed the limit, being equal is
    // not enough.
    if ((m_fFlags & kExplosionFlagNoDebris) || m_flDepth <= kBubbleDepth) return;
    CProfileScope profile("C_WaterExplosionEffect::CreateDebris", kParticleEffectBudgetGroup);
    const float f = kCoreForce;
    const float s = kCoreSpread;

    CSmartPtr<CWaterExplosionParticle> emitter = CWaterExplosionParticle::Create("waterexp_bubbles");
    if (!emitter) return;
    emitter->SetSortOrigin(m_vecOrigin);
    emitter->SetNearFadeRange(64.0f, 128.0f);
    Vector c;
    FX_SplashLightingAt(m_vecOrigin + m_vecDirection * 64.0f, &c, nullptr);
    PMaterialHandle splash[2] = {emitter->FindParticleMaterial("effects/splash1"),
                                 emitter->FindParticleMaterial("effects/splash2")};
    for (int32_t i = 0; i < 16; ++i) {
        SimpleParticle* p = emitter->AddBasicParticle(splash[EngineRandomInt(0, 1)],
                                                      m_vecOrigin + RandomVectorInRange(-32.0f, 32.0f));
        if (!p) continue;
        p->m_flLifetime = 0.0f;
        p->m_flDieTime = EngineRandomFloat(2.0f, 3.0f);
        const Vector v = Vector_NormalizedPadded(RandomVectorInRange(-s, s) +
                                                 m_vecDirection * EngineRandomFloat(1.0f, 6.0f));
        // There is no random speed here; the variety comes from the alignment alone. Straight
        // along the blast it is 1500 * 2 * 0.7 = 2100 units/s.
        p->m_vecVelocity = v * (1500.0f * f * ScaleByDirectionAlignment(v, m_vecDirection, s));
        // The splash colour lies in 0.75..1, so the channels come out as 191..255.
        p->m_uchColor[0] = ByteTruncNaNToZero(c.x * 255.0f);
        p->m_uchColor[1] = ByteTruncNaNToZero(c.y * 255.0f);
        p->m_uchColor[2] = ByteTruncNaNToZero(c.z * 255.0f);
        p->m_uchStartSize = ByteTruncNaNToZero(static_cast<float>(EngineRandomInt(32, 64)));
        p->m_uchEndSize = ByteTruncNaNToZero(p->m_uchStartSize * 2.0f);
        // The luminosity itself (0..1), cut to a whole byte: the bubbles are
        // all but clear.
        p->m_uchStartAlpha = ByteTruncNaNToZero(m_flLuminosity);
        p->m_uchEndAlpha = 0;
        p->m_flRoll = static_cast<float>(EngineRandomInt(0, 360));
        p->m_flRollDelta = EngineRandomFloat(-8.0f, 8.0f);
    }
}

void C_WaterExplosionEffect::CreateMisc() {
    CProfileScope profile("C_WaterExplosionEffect::CreateMisc", kParticleEffectBudgetGroup);
    // Taken from the manager, not from an emitter, because the streaks and the droplets both use
    // it.
    PMaterialHandle material = ParticleMgr()->FindParticleMaterial("effects/splash2");

    CSmartPtr<CTrailParticles> streaks = CTrailParticles::Create("splash");
    if (streaks) {
        streaks->SetSortOrigin(m_vecWaterSurface);
        streaks->m_ParticleCollision.SetGravity(800.0f);
        streaks->SetFlag(TRAIL_FLAG_VELOCITY_DAMPEN);
        streaks->SetVelocityDampen(2.0f);
        // narrow: the few tall streaks straight up the middle.
        auto streak = [&](bool narrow) -> bool {
            // Drawn into locals to fix the order of the draws; doubled below, they scatter the
            // streaks up to 32 units from the middle.
            const float dx = EngineRandomFloat(-16.0f, 16.0f);
            const float dy = EngineRandomFloat(-16.0f, 16.0f);
            const Vector at = m_vecWaterSurface + Vector(2.0f * dx, 2.0f * dy, 0.0f);
            TrailParticle* p = streaks->AddTrailParticle(material, at);
            if (!p) return false;
            p->m_flLifetime = 0.0f;
            p->m_flDieTime = EngineRandomFloat(0.5f, 1.0f);
            Vector d = narrow ? RandomVectorInRange(-0.2f, 0.2f) : RandomVectorInRange(-1.0f, 1.0f);
            // Lifts z from -1..1 to 0..2, or for narrow streaks from -0.2..0.2 to 0.8..1.2, so
            // none sets off downwards. The vector is not normalized, so its length varies the
            // speed too.
            d.z += 1.0f;
            p->m_vecVelocity = d * (narrow ? EngineRandomFloat(300.0f, 600.0f)
                                           : EngineRandomFloat(200.0f, 400.0f));
            p->m_vecVelocity.z += 2.0f * EngineRandomFloat(32.0f, 128.0f);
            // Capped at 4: narrow streaks double a draw of 2..3 and so all get 4, while the others
            // vary from 2 to 4.
            p->m_flLength = std::fmin(4.0f, 2.0f * (narrow ? EngineRandomFloat(2.0f, 3.0f)
                                                           : EngineRandomFloat(1.0f, 3.0f)));
            p->m_flWidth = EngineRandomFloat(0.025f, 0.1f);
            // The stored colour is at least 0.75 per channel, so even 1.5 times it is 1.125; the
            // cut to 1 keeps the product in a byte and leaves the streaks white.
            const float bright = EngineRandomFloat(1.5f, 2.0f);
            for (int32_t ch = 0; ch < 3; ++ch)
                p->m_color[ch] = ByteTruncNaNToZero(std::fmin(1.0f, bright * m_vecColor[ch]) * 255.0f);
            p->m_color[3] = ByteTruncNaNToZero(m_flLuminosity * 255.0f);
            return true;
        };
        // One refusal ends both loops, since the second tests the flag before its first streak.
        bool refused = false;
        for (int32_t i = 0; i < 32 && !refused; ++i) refused = !streak(false);
        for (int32_t i = 0; i < 4 && !refused; ++i) refused = !streak(true);
    }

    CSmartPtr<CSplashParticle> droplets = CSplashParticle::Create("splish");
    if (!droplets) return;
    droplets->SetSortOrigin(m_vecWaterSurface);
    // Must be the same height the droplets start from: the surface found by Create.
    droplets->SetClipHeight(m_vecWaterSurface.z);
    const Vector pad(64.0f, 64.0f, 64.0f);
    droplets->GetBinding().SetFixedBounds(m_vecWaterSurface - pad, m_vecWaterSurface + pad, true);
    for (int32_t i = 0; i < 16; ++i) {
        // Runs from 8 down to -7 and sets the speed in steps of 100: the first droplet goes up at
        // 800 units/s, the ninth stands still and the last goes down at 700.
        const int32_t n = 8 - i;
        SimpleParticle* p = droplets->AddBasicParticle(material, m_vecWaterSurface);
        if (!p) break;
        p->m_flLifetime = 0.0f;
        p->m_flDieTime = 2.0f;
        Vector d = RandomVectorInRange(-0.2f, 0.2f);
        d.z += EngineRandomFloat(4.0f, 6.0f);
        Vector_NormalizeInline(d);
        p->m_vecVelocity = d * (100.0f * static_cast<float>(n));
        const float bright = EngineRandomFloat(0.75f, 1.25f);
        for (int32_t ch = 0; ch < 3; ++ch)
            p->m_uchColor[ch] = ByteTruncNaNToZero(std::fmin(1.0f, bright * m_vecColor[ch]) * 255.0f);
        // 1 for the first droplet, falling to 0 at the eighth and held there. The fastest droplets
        // are thus the smallest and faintest, with size 24 and alpha 32 against 48 and 255, before
        // the luminosity scales the alpha.
        const float u = ClampNaNToLow((7.0f - static_cast<float>(i)) / 7.0f, 0.0f, 1.0f);
        const float size = (1.0f - 0.5f * u) * 48.0f;
        p->m_uchStartSize = ByteTruncNaNToZero(size);
        p->m_uchEndSize = ByteTruncNaNToZero(2.0f * p->m_uchStartSize);
        p->m_uchStartAlpha = ByteTruncNaNToZero((255.0f - 223.0f * u) * m_flLuminosity);
        p->m_uchEndAlpha = 0;
        p->m_flRoll = static_cast<float>(EngineRandomInt(0, 360));
        p->m_flRollDelta = EngineRandomFloat(-4.0f, 4.0f);
    }
}

// ---- The helicopter's bomb ------------------------------------------------------------

void C_MegaBombExplosionEffect::CreateCore() {
    if (m_fFlags & kExplosionFlagNoCore) return;
    CProfileScope profile("C_MegaBombExplosionEffect::CreateCore", kParticleEffectBudgetGroup);
    CSmartPtr<CExplosionParticle> emitter = CExplosionParticle::Create("exp_smoke");
    if (!emitter) return;
    emitter->SetSortOrigin(m_vecOrigin);
    emitter->SetNearFadeRange(32.0f, 64.0f);
    AddFireCloud(emitter.Get(), emitter->FindParticleMaterial("effects/fire_cloud2"), m_vecOrigin,
                 m_vecDirection, kCoreSpread);
}
