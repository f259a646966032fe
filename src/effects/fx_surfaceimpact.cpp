// Index:
//   Conversions
//   Dust emitter
//   Debris flecks
//   Glass
//   Dust impact
//   Grubwing shell and insect blood
//   Plain blood
//   Gauss burst and its temp entity
#include "effects/fx_surfaceimpact.h"
#include "effects/clientsideeffects.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "effects/c_te_particlesystem.h"
#include "effects/dispatcheffect.h"
#include "effects/fx_impact.h"
#include "effects/fx_sparks.h"
#include "effects/particlesingletons.h"
#include "effects/recipientfilter.h"
#include "effects/spatialparticle.h"
#include "effects/trailparticles.h"
#include "engine/engineclient.h"
#include "engine/recvtable.h"
#include "entities/effectdata.h"
#include "entities/entitysound.h"
#include "frame/engineinterfaces.h"
#include "frame/enginerandomdraw.h"
#include "frame/tracefilters.h"
#include "math/fastmath.h"
#include "math/mathlib.h"
#include "plinth/profile.h"

namespace {

// Spawns the short-lived particles of hits on surfaces, glass, insect shell and flesh, and of a
// gauss burst. The effect functions either fill an emitter of their own, held by a smart pointer
// while they work, or pass particles built on the stack to the shared simple emitter. With an own
// emitter the path is to create it, give up if that fails, set the sort origin, look up materials
// and then fill in the particles it hands out; a refused particle ends its loop and, in some
// effects, the whole burst. Glass is also reachable as a dispatched effect, and the gauss burst
// through a temp entity that fires it once its network data has arrived.
constexpr const char* kSmoke = "particle/particle_smokegrenade";
// The shared simple emitter of the normal views.
constexpr int32_t kSharedSimpleEmitter = 0;

// One factor scales all three channels, so the hue holds until a channel saturates. For (0.9, 0.6,
// 0.3) and k = 1.25 the bytes are 255, 191 and 96: red was cut off at 1. It writes exactly three
// bytes and leaves any alpha to the caller.
void ScaledColour(uint8_t* out, const Vector& c, float k) {
    out[0] = ScaledColourByte(c.x, k);
    out[1] = ScaledColourByte(c.y, k);
    out[2] = ScaledColourByte(c.z, k);
}

// The normal with a little of each axis thrown in.
Vector Spread(const Vector& normal, float amount) {
    // The sum is not normalised, so callers that multiply it by a speed also get a varying speed.
    // With a normal of (0, 0, 1) and an amount of 0.8, z lies between 0.2 and 1.8. An amount above
    // 1 can turn the result against the normal.
    return normal + EngineRandomVector(-amount, amount);
}

// For particles bound for the shared emitter, which have no emitter of their own at hand to ask
// for the material.
PMaterialHandle Material(const char* name) { return ParticleMgr()->FindParticleMaterial(name); }

void GlassImpactCallback(const CEffectData& data) { FX_GlassImpact(data.m_vOrigin, data.m_vNormal); }

}  // namespace

// A static object, so the name is tied to the callback when the program loads. The string is what
// a dispatcher has to use; it must change on both sides or not at all.
static CClientEffectRegistration g_GlassImpactEffect("GlassImpact", &GlassImpactCallback);

// ---- Conversions --------------------------------------------------------------

uint8_t ScaledColourByte(float value, float factor) {
    // The test below is written as a negation so that NaN, which fails every comparison, ends as 0
    // along with zero and negative values. Anything from 1 up, infinity included, returns 255
    // before the rounding, so the cast only sees values that fit a byte. A value of 0.5 with
    // factor 1 gives 127.5 and rounds to 128.
    const float v = value * factor;
    if (!(v > 0.0f)) return 0;
    if (v >= 1.0f) return 255;
    // Nearest, so a colour divided by 255 and multiplied back is itself.
    return static_cast<uint8_t>(std::lround(v * 255.0f));
}

// ---- Dust emitter -------------------------------------------------------------

CSmartPtr<CDustParticle> CDustParticle::Create(const char* debugName) {
    CDustParticle* emitter = new CDustParticle(debugName);
    // The flag leaves the heap object's lifetime to its reference count, so no caller deletes the
    // emitter by hand.
    emitter->SetDeleteWhenUnreferenced(true);
    return CSmartPtr<CDustParticle>(emitter);
}

// Here x is the share of life left, running from 1 down to 0. The first quarter of the life fades
// linearly; after that the square makes the dust thin out faster. At a tenth of its life the
// result is 0.9, at half of it 0.25.
float CDustParticle::RampAlpha(const SimpleParticle* p) {
    const float x = 1.0f - ParticleLifeFraction(p->m_flLifetime, p->m_flDieTime);
    return x < 0.75f ? x * x : x;
}

// The angle advances with the current rate before that rate is damped. The damping is a linear
// step: with dt = 0.01 the factor is 0.92, so a rate of 8 becomes 7.36. The floor of 0.5 keeps the
// sign of the rate, and a rate of exactly 0 becomes +0.5.
float CDustParticle::RampRoll(SimpleParticle* p, float dt) {
    p->m_flRoll += p->m_flRollDelta * dt;
    p->m_flRollDelta *= 1.0f - 8.0f * dt;
    // It keeps turning, slowly, to the end.
    if (std::fabs(p->m_flRollDelta) < 0.5f) p->m_flRollDelta = p->m_flRollDelta < 0.0f ? -0.5f : 0.5f;
    return p->m_flRoll;
}

// The speed shrinks by 0.0001 to the power 2t, which is a factor of about 0.16 after a tenth of a
// second. Being exponential, two steps of 0.05 give the same result as one of 0.1, so the motion
// does not hang on the frame rate. The static cache is shared by all dust particles, so the lambda
// must depend on its time alone.
void CDustParticle::RampVelocity(SimpleParticle* p, float dt) {
    static particles::DampingCache s_Decay;
    p->m_vecVelocity = p->m_vecVelocity * s_Decay.For(dt, [](float t) { return std::pow(0.0001f, 2.0f * t); });
    const float speed = std::sqrt(DotProduct(p->m_vecVelocity, p->m_vecVelocity));
    // Slow dust is lifted back to the minimum speed so that it keeps drifting. A speed of zero is
    // left out because it has no direction to scale and would divide by zero; the first puff and
    // the first speck of FX_DustImpact start at zero and so hang where they are.
    if (speed > 0.0f && speed < kMinSpeed) p->m_vecVelocity = p->m_vecVelocity * (kMinSpeed / speed);
}

// ---- Debris flecks ------------------------------------------------------------

namespace {

// Throws the solid chips of a hit, starting one unit off the surface. The scale raises their
// number and top speed and narrows their cone, and c is the surface colour that each chip varies
// in brightness.
void FleckBurst(const TraceResult& trace, char gameMaterial, int32_t scale, const Vector& c) {
    const Vector& normal = trace.planeNormal;
    const Vector q = trace.endpos + normal;
    CSmartPtr<CFleckParticles> flecks = CFleckParticles::Create("FX_DebrisFlecks", q);
    if (!flecks) return;
    flecks->SetSortOrigin(q);
    // A larger hit throws a tighter cone: scale 1 gives 0.4, scale 2 gives 0.2, and the lower
    // limit holds it there for anything larger.
    const float spread = std::max(0.2f, 0.6f - 0.2f * static_cast<float>(scale));
    // The 64 and the 128 * scale are the same limits the loop below draws its speeds from, so
    // change them together.
    flecks->Setup(q, &normal, 0.0f, 64.0f, 128.0f * static_cast<float>(scale), 800.0f, 0.3f);
    PMaterialHandle materials[2];
    // Only 'W' selects the wood pictures; every other material letter falls back to cement.
    if (gameMaterial == 'W') {
        materials[0] = flecks->FindParticleMaterial("effects/fleck_wood1");
        materials[1] = flecks->FindParticleMaterial("effects/fleck_wood2");
    } else {
        materials[0] = flecks->FindParticleMaterial("effects/fleck_cement1");
        materials[1] = flecks->FindParticleMaterial("effects/fleck_cement2");
    }
    // Worked out wide: a scale from an explosion's record must not wrap the
    // count; the budget refuses long before the cap anyway.
    const int64_t wanted = static_cast<int64_t>(EngineRandomInt(4, 16)) * scale;
    // The product is taken in 64 bits because 16 times a scale of 200 million is 3.2 billion, more
    // than an int32_t holds. After the cap the cast is harmless for such a scale, and a scale of 0
    // yields no flecks.
    const int32_t count = static_cast<int32_t>(std::min<int64_t>(wanted, kMaxTotalParticles));
    for (int32_t i = 0; i < count; ++i) {
        const PMaterialHandle material = materials[EngineRandomInt(0, 1)];
        // The emitter reserves as many bytes as it is told, so the size passed and the type of the
        // cast must name the same struct. A smaller size would let the writes below run past the
        // particle.
        FleckParticle* p = reinterpret_cast<FleckParticle*>(
            flecks->AddSimpleParticle(static_cast<int32_t>(sizeof(FleckParticle)), material, q));
        if (!p) break;
        p->m_flLifetime = 0.0f;
        p->m_flDieTime = 3.0f;
        const Vector direction = Spread(normal, spread);
        const int32_t size = EngineRandomInt(1, 2);
        p->m_uchSize = static_cast<uint8_t>(size);
        // The last factor makes small chips twice as fast: size 1 is multiplied by 2, size 2 by 1.
        // At scale 1 that is 128 to 256 against 64 to 128, before the uneven length of the
        // direction comes in.
        p->m_vecVelocity = direction * EngineRandomFloat(64.0f, 128.0f * static_cast<float>(scale)) *
                           static_cast<float>(3 - size);
        p->m_flRoll = EngineRandomFloat(0.0f, 360.0f);
        p->m_flRollDelta = EngineRandomFloat(0.0f, 360.0f);
        ScaledColour(p->m_uchColor, c, EngineRandomFloat(0.75f, 1.25f));
    }
}

// The braces matter: fields a caller does not set, such as the lifetime, would otherwise hold
// whatever was on the stack.
SimpleParticle SharedTemplate(const Vector& position) {
    SimpleParticle p{};
    p.m_Pos = position;
    return p;
}

}  // namespace

void FX_DebrisFlecks(const Vector& origin, const TraceResult& trace, char gameMaterial, int32_t scale,
                     bool noFlecks) {
    (void)origin;
    // The colour is read from the surface once and shared by the flecks and the dust, each
    // particle then varying its brightness. noFlecks drops only the solid chips; the two smoke
    // puffs, four specks and last slow puff still go to the shared emitter. Positions come from
    // the trace, not from the origin argument.
    CProfileScope profile("FX_DebrisFlecks", kParticleEffectBudgetGroup);
    Vector c;
    GetColorForSurface(trace, c);
    if (!noFlecks) FleckBurst(trace, gameMaterial, scale, c);

    const Vector& normal = trace.planeNormal;
    // Two units along the normal, so the sprites start in front of the surface rather than in it.
    const Vector at = trace.endpos + normal * 2.0f;
    const PMaterialHandle smoke = Material(kSmoke);
    const float fscale = static_cast<float>(scale);
    // Counting from 1 makes i a multiplier: the second puff gets twice the outward speed and twice
    // the downward pull of the first.
    for (int32_t i = 1; i <= 2; ++i) {
        SimpleParticle p = SharedTemplate(at);
        p.m_flDieTime = 1.0f;
        const Vector d = Spread(normal, 0.8f);
        const float size = static_cast<float>(EngineRandomInt(2, 4)) * fscale;
        p.m_uchStartSize = ByteTruncNaNToZero(size);
        // The scale enters the end size twice, because size already contains it. A draw of 4 grows
        // from 4 to 32 at scale 1, but from 8 to 128 at scale 2.
        p.m_uchEndSize = ByteTruncNaNToZero(size * fscale * 8.0f);
        p.m_vecVelocity = d * EngineRandomFloat(2.0f, 24.0f) * static_cast<float>(i);
        p.m_vecVelocity.z -= EngineRandomFloat(8.0f, 32.0f) * static_cast<float>(i);
        p.m_uchStartAlpha = static_cast<uint8_t>(EngineRandomInt(100, 200));
        p.m_flRoll = EngineRandomFloat(0.0f, 360.0f);
        p.m_flRollDelta = EngineRandomFloat(-1.0f, 1.0f);
        ScaledColour(p.m_uchColor, c, EngineRandomFloat(0.5f, 1.25f));
        // A refusal ends only this loop; the specks and the last puff are still tried.
        if (!AddSingletonParticle(p, smoke, kSharedSimpleEmitter)) break;
    }

    const PMaterialHandle bits = Material("effects/blood");
    for (int32_t i = 0; i < 4; ++i) {
        SimpleParticle p = SharedTemplate(at);
        p.m_flDieTime = EngineRandomFloat(0.25f, 0.5f);
        const Vector d = Spread(normal, 0.8f);
        const int32_t size = EngineRandomInt(1, 4);
        p.m_uchStartSize = static_cast<uint8_t>(size);
        p.m_uchEndSize = static_cast<uint8_t>(size * 4);
        p.m_vecVelocity = d * EngineRandomFloat(8.0f, 32.0f);
        p.m_vecVelocity.z -= EngineRandomFloat(8.0f, 64.0f);
        p.m_uchStartAlpha = 255;
        p.m_flRoll = EngineRandomFloat(0.0f, 360.0f);
        p.m_flRollDelta = EngineRandomFloat(-2.0f, 2.0f);
        ScaledColour(p.m_uchColor, c, EngineRandomFloat(0.5f, 1.25f));
        if (!AddSingletonParticle(p, bits, kSharedSimpleEmitter)) break;
    }

    SimpleParticle p = SharedTemplate(at);
    p.m_flDieTime = EngineRandomFloat(1.0f, 1.5f);
    const Vector d = Spread(normal, 0.8f);
    const int32_t size = EngineRandomInt(4, 8);
    p.m_uchStartSize = static_cast<uint8_t>(size);
    p.m_uchEndSize = static_cast<uint8_t>(size * 4);
    p.m_vecVelocity = d * EngineRandomFloat(2.0f, 24.0f);
    // Assigned, not added to: the vertical part of the direction is thrown away, so this
    // longer-lived puff hangs nearly level whatever way the surface faces.
    p.m_vecVelocity.z = EngineRandomFloat(-2.0f, 2.0f);
    p.m_uchStartAlpha = static_cast<uint8_t>(EngineRandomInt(100, 200));
    p.m_flRoll = EngineRandomFloat(0.0f, 360.0f);
    p.m_flRollDelta = EngineRandomFloat(-2.0f, 2.0f);
    ScaledColour(p.m_uchColor, c, EngineRandomFloat(0.5f, 1.25f));
    AddSingletonParticle(p, smoke, kSharedSimpleEmitter);
}

// ---- Glass --------------------------------------------------------------------

void FX_GlassImpact(const Vector& origin, const Vector& normal) {
    CProfileScope profile("FX_GlassImpact", kParticleEffectBudgetGroup);
    CSmartPtr<CSimple3DEmitter> shards = CSimple3DEmitter::Create("FX_GlassImpact");
    // Without the shard emitter the specks and smoke further down are skipped too, although they
    // use the shared emitter.
    if (!shards) return;
    shards->SetSortOrigin(origin);
    Vector light(1.0f, 1.0f, 1.0f);
    // Without an engine client the light stays at the full white set above, so the shards are
    // drawn bright rather than black.
    if (g_pEngineClient) g_pEngineClient->GetLightForPoint(origin, true, light);
    // Glass catches more light than the point gets.
    for (int i = 0; i < 3; ++i) light[i] += (1.0f - light[i]) * 0.3f;
    // The blue factor is a little higher, which gives the glass a cold tint. A light of 0.5 has
    // become 0.65 by now and gives 130, 130 and 136; full light gives 200, 200 and 210.
    const uint8_t tint[3] = {ByteTruncNaNToZero(light.x * 200.0f), ByteTruncNaNToZero(light.y * 200.0f),
                             ByteTruncNaNToZero(light.z * 210.0f)};

    const PMaterialHandle glass[2] = {shards->FindParticleMaterial("effects/fleck_glass1"),
                                      shards->FindParticleMaterial("effects/fleck_glass2")};
    // Drawn once for the whole burst, so the shards of one hit are of a kind. Each then varies by
    // up to half of it: a base of 4 gives sizes from 2 to 6.
    const float base = EngineRandomFloat(2.0f, 6.0f);
    const int32_t count = EngineRandomInt(2, 4);
    for (int32_t i = 0; i < count; ++i) {
        const PMaterialHandle material = glass[EngineRandomInt(0, 1)];
        SpatialParticle* p = reinterpret_cast<SpatialParticle*>(
            shards->AddSimpleParticle(static_cast<int32_t>(sizeof(SpatialParticle)), material, origin));
        if (!p) break;
        // These particles carry the time they have left, not an age and a time of death as the
        // simple ones do.
        p->m_flLifeRemaining = EngineRandomFloat(2.5f, 5.0f);
        for (int axis = 0; axis < 3; ++axis) {
            // Each axis draws its own speed, so the shards scatter unevenly instead of filling a
            // regular cone. For a normal of (0, 0, 1) the z factor lies between 0.2 and 1.8 and
            // the sideways ones between -0.8 and 0.8.
            const float speed = EngineRandomFloat(1.0f, 300.0f);
            p->m_vecVelocity[axis] = speed * (normal[axis] + EngineRandomFloat(-0.8f, 0.8f));
        }
        p->m_uchSize = ByteTruncNaNToZero(base + EngineRandomFloat(-base / 2.0f, base / 2.0f));
        p->m_vAngles.SetRandom(0.0f, 360.0f);
        p->m_flAngSpeed = EngineRandomFloat(-800.0f, 800.0f);
        for (int k = 0; k < 3; ++k) p->m_uchFrontColor[k] = p->m_uchBackColor[k] = tint[k];
    }
    shards->Collision().Setup(origin, &normal, 1.0f, 300.0f, 800.0f, 0.3f);

    const Vector at = origin + normal * 2.0f;
    const PMaterialHandle bits = Material("effects/blood");
    // Declared outside the loop because the smoke puff after it reuses the last direction drawn,
    // and so follows the last speck.
    Vector d = normal;
    for (int32_t i = 1; i <= 4; ++i) {
        SimpleParticle p = SharedTemplate(at);
        p.m_flDieTime = EngineRandomFloat(0.1f, 0.25f);
        d = Spread(normal, 0.8f);
        const int32_t size = EngineRandomInt(1, 4);
        p.m_uchStartSize = static_cast<uint8_t>(size);
        p.m_uchEndSize = static_cast<uint8_t>(size * 8);
        // Later specks fly faster and are pulled down harder in the same proportion: the fourth
        // draws 32 to 64 outward where the first draws 8 to 16.
        p.m_vecVelocity = d * EngineRandomFloat(8.0f, 16.0f) * static_cast<float>(i);
        p.m_vecVelocity.z -= EngineRandomFloat(16.0f, 32.0f) * static_cast<float>(i);
        p.m_uchStartAlpha = static_cast<uint8_t>(EngineRandomInt(128, 255));
        p.m_flRoll = EngineRandomFloat(0.0f, 360.0f);
        p.m_flRollDelta = EngineRandomFloat(-1.0f, 1.0f);
        p.m_uchColor[0] = p.m_uchColor[1] = p.m_uchColor[2] = 255;
        if (!AddSingletonParticle(p, bits, kSharedSimpleEmitter)) break;
    }
    SimpleParticle p = SharedTemplate(at);
    p.m_flDieTime = EngineRandomFloat(1.0f, 1.5f);
    const int32_t size = EngineRandomInt(4, 8);
    p.m_uchStartSize = static_cast<uint8_t>(size);
    p.m_uchEndSize = static_cast<uint8_t>(size * 4);
    p.m_vecVelocity = d * EngineRandomFloat(2.0f, 8.0f);
    p.m_vecVelocity.z = EngineRandomFloat(-2.0f, 2.0f);
    p.m_uchStartAlpha = static_cast<uint8_t>(EngineRandomInt(32, 64));
    p.m_flRoll = EngineRandomFloat(0.0f, 360.0f);
    p.m_flRollDelta = EngineRandomFloat(-2.0f, 2.0f);
    p.m_uchColor[0] = p.m_uchColor[1] = p.m_uchColor[2] = 255;
    AddSingletonParticle(p, Material(kSmoke), kSharedSimpleEmitter);
}

// ---- Dust impact --------------------------------------------------------------

void FX_DustImpact(const Vector& origin, const TraceResult& trace, int32_t scale) {
    // One dust emitter holds three layers: fast puffs along the normal, fast specks among them,
    // and slow faint puffs spreading around the point. A refused particle ends its own layer only,
    // and the next one is still tried.
    CProfileScope profile("FX_DustImpact", kParticleEffectBudgetGroup);
    CSmartPtr<CDustParticle> dust = CDustParticle::Create("dust");
    if (!dust) return;
    dust->SetSortOrigin(origin);
    Vector c;
    GetColorForSurface(trace, c);
    const Vector& normal = trace.planeNormal;
    const PMaterialHandle smoke = dust->FindParticleMaterial(kSmoke);
    const float fscale = static_cast<float>(scale);

    for (int32_t i = 0; i < 4; ++i) {
        SimpleParticle* p = dust->AddBasicParticle(smoke, origin);
        if (!p) break;
        p->m_flDieTime = EngineRandomFloat(0.5f, 1.0f);
        Vector v;
        v.SetRandom(-0.2f, 0.2f);
        // The normal is weighted 1 to 6 against a jitter of 0.2 per axis, so normalising leaves a
        // narrow jet. For a normal along an axis the widest case, weight 1, strays about 19
        // degrees; at weight 6 the puff goes almost straight out.
        v = v + normal * EngineRandomFloat(1.0f, 6.0f);
        Vector_NormalizeReturnLength(v);
        // The loop index spreads the puffs along the jet. The first gets a speed of 0 and stays at
        // the hit, while the fourth draws 750 to 1500 at scale 1.
        p->m_vecVelocity = v * EngineRandomFloat(250.0f, 500.0f) * static_cast<float>(i) * fscale;
        ScaledColour(p->m_uchColor, c, EngineRandomFloat(0.75f, 1.25f));
        // Puffs that travel farther are also larger: at scale 1 the first starts at 3 to 4 and the
        // fourth at 12 to 16, each growing fourfold.
        const float size =
            static_cast<float>(EngineRandomInt(3, 4)) * fscale * static_cast<float>(i + 1);
        p->m_uchStartSize = ByteTruncNaNToZero(size);
        p->m_uchEndSize = ByteTruncNaNToZero(size * fscale * 4.0f);
        p->m_uchStartAlpha = static_cast<uint8_t>(EngineRandomInt(32, 255));
        p->m_flRoll = static_cast<float>(EngineRandomInt(0, 360));
        p->m_flRollDelta = EngineRandomFloat(-8.0f, 8.0f);
    }

    const PMaterialHandle bits = dust->FindParticleMaterial("effects/blood");
    for (int32_t i = 0; i < 4; ++i) {
        SimpleParticle* p = dust->AddBasicParticle(bits, origin);
        if (!p) break;
        p->m_flDieTime = EngineRandomFloat(0.25f, 0.75f);
        Vector v;
        v.SetRandom(-0.2f, 0.2f);
        v = v + normal * EngineRandomFloat(1.0f, 6.0f);
        Vector_NormalizeReturnLength(v);
        // The specks ignore the scale; only the large puffs above grow and speed up with it. Here
        // too the first one stands still.
        p->m_vecVelocity = v * EngineRandomFloat(250.0f, 500.0f) * static_cast<float>(i);
        ScaledColour(p->m_uchColor, c, EngineRandomFloat(0.75f, 1.25f));
        const int32_t size = EngineRandomInt(2, 4) * (i + 1);
        p->m_uchStartSize = static_cast<uint8_t>(size);
        p->m_uchEndSize = static_cast<uint8_t>(size * 2);
        p->m_uchStartAlpha = 255;
        p->m_flRoll = static_cast<float>(EngineRandomInt(0, 360));
        p->m_flRollDelta = EngineRandomFloat(-2.0f, 2.0f);
    }

    for (int32_t i = 0; i < 4; ++i) {
        SimpleParticle* p = dust->AddBasicParticle(smoke, origin);
        if (!p) break;
        p->m_flDieTime = EngineRandomFloat(0.5f, 1.0f);
        Vector v;
        v.SetRandom(-1.0f, 1.0f);
        // With a jitter as large as the normal itself, these puffs can leave almost along the
        // surface, filling the space around the narrow jet.
        v = v + normal;
        Vector_NormalizeReturnLength(v);
        p->m_vecVelocity = v * EngineRandomFloat(0.0f, 50.0f);
        ScaledColour(p->m_uchColor, c, EngineRandomFloat(0.75f, 1.25f));
        const int32_t size = EngineRandomInt(1, 4);
        p->m_uchStartSize = static_cast<uint8_t>(size);
        p->m_uchEndSize = static_cast<uint8_t>(size * 4);
        p->m_uchStartAlpha = static_cast<uint8_t>(EngineRandomInt(32, 64));
        p->m_flRoll = static_cast<float>(EngineRandomInt(0, 360));
        p->m_flRollDelta = EngineRandomFloat(-16.0f, 16.0f);
    }
}

// ---- Grubwing shell and insect blood ------------------------------------------

void FX_GrubwingImpact(const Vector& origin, const TraceResult& trace) {
    (void)origin;
    CProfileScope profile("FX_GrubwingImpact", kParticleEffectBudgetGroup);
    CSmartPtr<CSimple3DEmitter> shell = CSimple3DEmitter::Create("FX_DebrisFlecks");
    if (!shell) return;
    // The pieces fly back along the shot towards its start, not along the surface normal, which
    // this effect does not use.
    Vector d = trace.startpos - trace.endpos;
    Vector_NormalizeReturnLength(d);
    const Vector at = trace.endpos + d * 2.0f;
    // A hit that recorded no entity shows nothing at all: this return comes before the first
    // particle, the blood and the sound.
    if (!trace.entity) return;

    const Vector pad(32.0f, 32.0f, 32.0f);
    shell->SetSortOrigin(at);
    // The bounds are a cube reaching 32 units each way from the start point, set by hand here and
    // again for the puffs.
    shell->GetBinding().SetFixedBounds(at - pad, at + pad, false);
    shell->Collision().Setup(at, &d, 8.0f, 256.0f, 800.0f, 0.3f);
    const PMaterialHandle pieces[2] = {shell->FindParticleMaterial("effects/fleck_grubwing1"),
                                       shell->FindParticleMaterial("effects/fleck_grubwing2")};
    const int32_t count = EngineRandomInt(8, 16);
    for (int32_t i = 0; i < count; ++i) {
        const PMaterialHandle material = pieces[EngineRandomInt(0, 1)];
        SpatialParticle* p = reinterpret_cast<SpatialParticle*>(
            shell->AddSimpleParticle(static_cast<int32_t>(sizeof(SpatialParticle)), material, at));
        if (!p) break;
        p->m_flLifeRemaining = 3.0f;
        p->m_vecVelocity = Spread(d, 1.0f) * EngineRandomFloat(64.0f, 256.0f);
        p->m_uchSize = static_cast<uint8_t>(EngineRandomInt(1, 6));
        p->m_vAngles.SetRandom(0.0f, 360.0f);
        p->m_flAngSpeed = EngineRandomFloat(-800.0f, 800.0f);
        // The back is half as bright as the front, so a piece flickers as it tumbles.
        for (int k = 0; k < 3; ++k) {
            p->m_uchFrontColor[k] = 255;
            p->m_uchBackColor[k] = 128;
        }
    }

    CSmartPtr<CSimpleEmitter> puffs = CSimpleEmitter::Create("FX_DebrisFlecks");
    // The puffs are optional: if their emitter cannot be made, the blood and the sound still
    // follow.
    if (puffs) {
        const Vector puffAt = trace.endpos + d * 4.0f;
        puffs->SetSortOrigin(puffAt);
        puffs->GetBinding().SetFixedBounds(puffAt - pad, puffAt + pad, false);
        const PMaterialHandle smoke = puffs->FindParticleMaterial(kSmoke);
        for (int32_t i = 0; i < 4; ++i) {
            SimpleParticle* p = puffs->AddBasicParticle(smoke, puffAt);
            if (!p) break;
            p->m_flDieTime = 1.0f;
            const Vector v = Spread(d, 0.8f);
            const int32_t size = EngineRandomInt(8, 16);
            p->m_uchStartSize = static_cast<uint8_t>(size);
            p->m_uchEndSize = static_cast<uint8_t>(size * 4);
            p->m_vecVelocity = v * EngineRandomFloat(4.0f, 64.0f);
            p->m_uchStartAlpha = static_cast<uint8_t>(EngineRandomInt(32, 64));
            p->m_flRoll = EngineRandomFloat(0.0f, 6.2831855f);
            p->m_flRollDelta = EngineRandomFloat(-0.5f, 0.5f);
            // One brightness drives all channels in the fixed ratio 1 : 0.9 : 0.75, a warm grey.
            // At k = 0.8 the bytes are 204, 184 and 153, and as k stays within 1 no channel
            // saturates and shifts the hue.
            const float k = EngineRandomFloat(0.5f, 1.0f);
            p->m_uchColor[0] = ScaledColourByte(k);
            p->m_uchColor[1] = ScaledColourByte(0.9f * k);
            p->m_uchColor[2] = ScaledColourByte(0.75f * k);
        }
    }

    // FX_BugBlood ignores its last two arguments, so empty vectors do.
    FX_BugBlood(at, d, Vector(), Vector());
    // The sound goes to the local player alone and is placed at the point hit, not at the shifted
    // start of the pieces.
    CLocalPlayerFilter filter;
    CBaseEntity::EmitSoundToFilter(filter, 0, "FX_GrubwingImpact.ShellImpact", &trace.endpos);
}

// Three layers along one line: falling drops, faint mist, then a faster opaque spray. A layer runs
// only if the one before was filled: a refused drop ends the function, and a mist cut short skips
// the spray.
void FX_BugBlood(const Vector& origin, const Vector& direction, const Vector&, const Vector&) {
    CProfileScope profile("FX_BugBlood", kParticleEffectBudgetGroup);
    CSmartPtr<CSimpleEmitter> blood = CSimpleEmitter::Create("FX_BugBlood");
    if (!blood) return;
    blood->SetSortOrigin(origin);
    const Vector pad(32.0f, 32.0f, 32.0f);
    blood->GetBinding().SetFixedBounds(origin - pad, origin + pad, false);
    // Drawn once, so the whole splash shares one line. The jitter of 2 per axis can outweigh the
    // given direction, which makes that line point nearly anywhere.
    Vector d = Spread(direction, 2.0f);
    Vector_NormalizeReturnLength(d);
    auto yellow = [](SimpleParticle* p) {
        p->m_uchColor[0] = 255;
        p->m_uchColor[1] = 200;
        p->m_uchColor[2] = 32;
    };

    const PMaterialHandle drops = blood->FindParticleMaterial("effects/blood");
    for (int32_t i = 0; i < 32; ++i) {
        SimpleParticle* p = blood->AddBasicParticle(drops, origin);
        if (!p) return;
        p->m_flDieTime = 0.25f;
        // The minus sends the drops against d, and the two later layers do the same. The steady
        // downward part is added after it and does not depend on the direction.
        p->m_vecVelocity = d * -EngineRandomFloat(32.0f, 150.0f);
        p->m_vecVelocity.z -= 32.0f;
        p->m_uchStartAlpha = 255;
        const int32_t size = EngineRandomInt(1, 2);
        p->m_uchStartSize = static_cast<uint8_t>(size);
        p->m_uchEndSize = static_cast<uint8_t>(EngineRandomInt(1, 4) * size);
        p->m_flRoll = static_cast<float>(EngineRandomInt(0, 360));
        p->m_flRollDelta = EngineRandomFloat(-2.0f, 2.0f);
        yellow(p);
    }

    const PMaterialHandle mist = blood->FindParticleMaterial("effects/blood2");
    int32_t made = 0;
    for (; made < 16; ++made) {
        SimpleParticle* p = blood->AddBasicParticle(mist, origin);
        if (!p) break;
        p->m_flDieTime = EngineRandomFloat(0.25f, 0.5f);
        p->m_vecVelocity = d * -EngineRandomFloat(8.0f, 255.0f);
        p->m_vecVelocity.z -= 16.0f;
        p->m_uchStartAlpha = static_cast<uint8_t>(EngineRandomInt(16, 32));
        const int32_t size = EngineRandomInt(1, 3);
        p->m_uchStartSize = static_cast<uint8_t>(size);
        p->m_uchEndSize = static_cast<uint8_t>(EngineRandomInt(1, 4) * size);
        p->m_flRoll = static_cast<float>(EngineRandomInt(0, 360));
        p->m_flRollDelta = EngineRandomFloat(-2.0f, 2.0f);
        yellow(p);
    }
    // Fewer than 16 means the emitter refused a particle, so asking for 16 more is pointless.
    if (made < 16) return;

    for (int32_t k = 0; k < 16; ++k) {
        Vector offset;
        offset.SetRandom(-2.0f, 2.0f);
        SimpleParticle* p = blood->AddBasicParticle(mist, origin + offset);
        if (!p) break;
        p->m_flDieTime = EngineRandomFloat(0.25f, 0.5f);
        // Rises from 1 to 1.9375 over the loop and scales speed and fall together: the first
        // particle gets 75 against d and 64 down, the last about 145 and 124. This draws the spray
        // out into a streak.
        const float m = 1.0f + static_cast<float>(k) / 16.0f;
        Vector v;
        v.SetRandom(-16.0f, 16.0f);
        p->m_vecVelocity = v - d * (75.0f * m);
        p->m_vecVelocity.z -= 64.0f * m;
        p->m_uchStartAlpha = 255;
        const int32_t size = EngineRandomInt(1, 2);
        p->m_uchStartSize = static_cast<uint8_t>(size);
        p->m_uchEndSize = static_cast<uint8_t>(size * 4);
        p->m_flRoll = static_cast<float>(EngineRandomInt(0, 360));
        p->m_flRollDelta = EngineRandomFloat(-2.0f, 2.0f);
        yellow(p);
    }
}

// ---- Plain blood --------------------------------------------------------------

void FX_Blood(const Vector& origin, const Vector& direction, float red, float green, float blue, float alpha) {
    CProfileScope profile("FX_Blood", kParticleEffectBudgetGroup);
    CSmartPtr<CSimpleEmitter> blood = CSimpleEmitter::Create("FX_Blood");
    if (!blood) return;
    blood->SetSortOrigin(origin);
    Vector d = Spread(direction, 1.0f);
    Vector_NormalizeReturnLength(d);
    // These colours are already on the 0 to 255 scale, unlike the 0 to 1 values that
    // ScaledColourByte takes. The alpha of the drops is treated the same way.
    const uint8_t rgb[3] = {ByteTruncNaNToZero(red), ByteTruncNaNToZero(green), ByteTruncNaNToZero(blue)};
    // Sets what drops and mist have in common. Life, velocity, alpha and roll rate differ between
    // them and must be set by each loop.
    auto common = [&](SimpleParticle* p) {
        p->m_uchColor[0] = rgb[0];
        p->m_uchColor[1] = rgb[1];
        p->m_uchColor[2] = rgb[2];
        p->m_uchStartSize = 2;
        p->m_uchEndSize = 8;
        p->m_flRoll = static_cast<float>(EngineRandomInt(0, 360));
    };

    const PMaterialHandle drops = blood->FindParticleMaterial("effects/blood");
    for (int32_t i = 0; i < 2; ++i) {
        SimpleParticle* p = blood->AddBasicParticle(drops, origin);
        if (!p) break;
        p->m_flDieTime = EngineRandomFloat(0.25f, 0.5f);
        // The index cancels the push of the first drop, which therefore only falls; the second
        // also moves along d.
        p->m_vecVelocity = d * EngineRandomFloat(2.0f, 8.0f) * static_cast<float>(i);
        p->m_vecVelocity.z += EngineRandomFloat(-32.0f, -16.0f);
        p->m_uchStartAlpha = ByteTruncNaNToZero(alpha);
        common(p);
        p->m_flRollDelta = EngineRandomFloat(-2.0f, 2.0f);
    }
    const PMaterialHandle mist = blood->FindParticleMaterial("effects/blood2");
    for (int32_t j = 0; j < 2; ++j) {
        SimpleParticle* p = blood->AddBasicParticle(mist, origin);
        if (!p) break;
        p->m_flDieTime = 0.5f;
        // The first mist particle has no velocity at all and stays at the wound, and the second
        // drifts along d.
        p->m_vecVelocity = d * EngineRandomFloat(4.0f, 16.0f) * static_cast<float>(j);
        p->m_uchStartAlpha = 128;
        common(p);
        p->m_flRollDelta = EngineRandomFloat(-4.0f, 4.0f);
    }
}

// ---- Gauss burst and its temp entity ------------------------------------------

void FX_GaussBurst(const Vector& origin, const Vector& normal, int32_t) {
    // This one jittered direction serves the collision setup and the closing electric spark. The
    // trails below do not follow it; they each jitter the plain normal anew.
    Vector d = Spread(normal, 1.0f);
    Vector_NormalizeReturnLength(d);
    CSmartPtr<CTrailParticles> sparks = CTrailParticles::Create("FX_ElectricSpark");
    if (!sparks) return;
    const PMaterialHandle spark = sparks->FindParticleMaterial("effects/spark");
    sparks->SetSortOrigin(origin);
    sparks->m_ParticleCollision.SetGravity(800.0f);
    sparks->SetFlag(TRAIL_FLAG_VELOCITY_DAMPEN | TRAIL_FLAG_COLLIDE);
    sparks->m_ParticleCollision.Setup(origin, &d, 128.0f, 512.0f, 800.0f, 0.3f);

    const int32_t count = EngineRandomInt(16, 32);
    for (int32_t i = 0; i < count; ++i) {
        TrailParticle* p = sparks->AddTrailParticle(spark, origin);
        // This leaves the function, not just the loop: once a trail is refused, the electric spark
        // at the end is skipped as well.
        if (!p) return;
        p->m_flLifetime = 0.0f;
        Vector direction;
        // Normalised after the normal is added, so the jitter bends the direction but does not
        // alter the speed drawn for it below.
        direction.SetRandom(-0.6f, 0.6f);
        direction = direction + normal;
        Vector_NormalizeReturnLength(direction);
        p->m_flLength = EngineRandomFloat(1.0f, 4.0f);
        p->m_flWidth = EngineRandomFloat(0.01f, 0.1f);
        p->m_flDieTime = EngineRandomFloat(0.25f, 1.0f);
        p->m_vecVelocity = direction * EngineRandomFloat(128.0f, 512.0f);
        p->m_color[0] = p->m_color[1] = p->m_color[2] = p->m_color[3] = 255;
    }
    FX_ElectricSpark(origin, 1, 1, &d);
}

DECLARE_NET_RECV_TABLE(DT_TEGaussExplosion)

// The server's gauss burst: a spark burst along a direction.
class C_TEGaussExplosion : public C_TEParticleSystem {
public:
    DECLARE_TEMP_ENTITY_CLASS(C_TEGaussExplosion)
    C_TEGaussExplosion() = default;
    // Runs after the received values have been stored, so origin and direction are ready to use.
    // The type is handed on, but FX_GaussBurst ignores that argument.
    void PostDataUpdate(int32_t) override { FX_GaussBurst(m_vecOrigin, m_vecDirection, m_nType); }

    // Filled in by the receive table below, as is the direction; a member renamed here must be
    // renamed in its TE_FIELD entry too.
    int32_t m_nType = 0;
    Vector m_vecDirection;
};

// clang-format off
BEGIN_TEMP_ENTITY_RECV_TABLE(DT_TEGaussExplosion, DT_TEParticleSystem)
    NetProp_Int("m_nType", TE_FIELD(C_TEGaussExplosion, m_nType), 4),
    NetProp_Vector("m_vecDirection", TE_FIELD(C_TEGaussExplosion, m_vecDirection)),
END_NET_RECV_TABLE()
// clang-format on

IMPLEMENT_TEMP_ENTITY_CLASS(C_TEGaussExplosion, "CTEGaussExplosion", DT_TEGaussExplosion)
