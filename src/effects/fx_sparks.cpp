/*
 * Turns a hit point, a direction or normal and a size into short-lived sparks, flares and flash
 * quads. Each effect creates its own emitter, draws every particle's lifetime, velocity and size
 * at random, and stops adding as soon as the particle budget answers null. The streak effects and
 * the splash's motes share one cached spark sub-texture, which is looked up again when the
 * particle manager's material generation changes. The electric spark runs three stages in order
 * and goes on only while the stage before was complete; the metal spark queues its flash only
 * after its last streak.
 */
#include "effects/fx_sparks.h"

#include <algorithm>
#include <cstdint>

#include "effects/clientsideeffects.h"
#include "effects/dispatcheffect.h"
#include "effects/particlemgr.h"
#include "effects/simpleglowemitter.h"
#include "effects/trailparticles.h"
#include "entities/bullets.h"
#include "entities/effectdata.h"
#include "frame/clienteffectprecache.h"
#include "frame/clientutil.h"
#include "frame/enginerandomdraw.h"
#include "lattice/libconnect.h"
#include "math/fastmath.h"
#include "math/mathlib.h"
#include "plinth/profile.h"
#include "render/viewvectors.h"

namespace {

constexpr const char* kFlareMaterial = "effects/yellowflare_noz";
constexpr const char* kHazeMaterial = "particle/particle_noisesphere";
constexpr const char* kMetalFlashMaterial = "effects/yellowflare";
// What blocks a line of sight to a spark: solid, window and monster-clip
// contents.
constexpr uint32_t kOcclusionMask = 0x4081;
// The flash of an electric spark lives this long, seconds.
constexpr float kSparkFlashSeconds = 0.2f;
// The sparks a scraping blade throws at most.
constexpr int32_t kScrapeSparks = 35;

// Counts come from server magnitudes: worked out wide so that no product
// wraps, never negative, and never past what the manager could hold (the
// budget refuses long before).
int32_t BudgetCount(int64_t wanted) {
    // The range is cut while the value is still 64 bits wide, then narrowed. A magnitude of
    // 100,000,000 times 32 is 3.2 billion, which would not fit an int32_t but is clamped here to
    // the manager's limit.
    return static_cast<int32_t>(std::clamp<int64_t>(wanted, 0, kMaxTotalParticles));
}
// For counts that grow with the square of a magnitude. Both ends are tested before the cast,
// because converting a double outside the int32_t range is undefined; inside it the fraction is
// dropped, so 2.7 gives 2.
int32_t BudgetCount(double wanted) {
    if (!(wanted > 0.0)) return 0;  // NaN too
    if (wanted >= static_cast<double>(kMaxTotalParticles)) return kMaxTotalParticles;
    return static_cast<int32_t>(wanted);
}

PMaterialHandle g_SparkSubTexture = nullptr;
// The material generation the cached handle was looked up under; the handle is used again only
// while the manager still reports the same number.
uint32_t g_SparkSubTextureGeneration = 0;

// Alpha, the fourth byte, is set along with the colour, so the spark starts fully opaque.
void SetWhite(TrailParticle* p) { p->m_color[0] = p->m_color[1] = p->m_color[2] = p->m_color[3] = 255; }

// The material of a flash quad, with the reference the quad's record hands
// over; null when none was found.
IMaterial* ReferencedEffectMaterial(const char* name) {
    if (!materials) return nullptr;
    IMaterial* material = materials->FindMaterial(name, CClientEffect::kTextureGroup, true);
    if (material) material->IncrementReferenceCount();
    return material;
}

// Only the origin and the normal of the effect data are read; a magnitude or scale sent with it
// changes nothing.
void GyrrikSparksCallback(const CEffectData& data) { FX_MetalScrape(data.m_vOrigin, data.m_vNormal); }

}  // namespace

static CClientEffectRegistration g_GyrrikSparksEffect("GyrrikSparks", &GyrrikSparksCallback);

// These names are matched as text with the ones used further down, such as the two splash quads
// and the yellow flares, so a renamed material has to change in both places.
CLIENTEFFECT_REGISTER_BEGIN(PrecacheEffectSparks)
CLIENTEFFECT_MATERIAL("effects/spark")
CLIENTEFFECT_MATERIAL("effects/energysplash")
CLIENTEFFECT_MATERIAL("effects/energyball")
CLIENTEFFECT_MATERIAL("sprites/rico1")
CLIENTEFFECT_MATERIAL("sprites/rico1_noz")
CLIENTEFFECT_MATERIAL("sprites/blueflare1")
CLIENTEFFECT_MATERIAL("effects/yellowflare")
CLIENTEFFECT_MATERIAL("effects/combinemuzzle1_nocull")
CLIENTEFFECT_MATERIAL("effects/combinemuzzle2_nocull")
CLIENTEFFECT_MATERIAL("effects/yellowflare_noz")
CLIENTEFFECT_REGISTER_END()

PMaterialHandle FX_SparkSubTexture(CParticleEffect& lookup) {
    // A pointer kept past the manager's Term would name a freed sub-texture.
    if (g_SparkSubTexture && g_SparkSubTextureGeneration == ParticleMgr()->MaterialGeneration())
        return g_SparkSubTexture;
    // Whichever emitter asks first does the lookup for all later callers. A null result is stored
    // but never counts as cached, so the next call tries again.
    g_SparkSubTexture = lookup.FindParticleMaterial(kSparkMaterial);
    g_SparkSubTextureGeneration = ParticleMgr()->MaterialGeneration();
    return g_SparkSubTexture;
}

// Has two ways to answer. Without a handle it traces a line at once; with one it asks the pixel
// visibility system, which keeps its state in the caller's handle between queries.
bool FX_IsPointOccluded(const Vector& point, PixelVisHandle* handle) {
    if (!handle) {
        TraceResult trace;
        Trace_Line(point, View_MainOrigin(), kOcclusionMask, nullptr, 0, &trace);
        // The trace runs from the point to the eye, so a fraction below 1 means something in the
        // mask stopped it on the way.
        return trace.fraction < 1.0f;
    }
    PixelVisQueryParams params;
    params.position = point;
    params.proxySize = 2.0f;
    params.proxyAspect = 1.0f;
    params.fadeTime = 0.0625f;
    params.setUp = 1;
    params.sizeInScreenSpace = 0;
    // Any visible part of the small proxy, however slight, counts as seen.
    return PixelVis_VisibleFraction(params, handle) <= 0.0f;
}

// ---- Electric sparks ----------------------------------------------------------

namespace {

// The first burst: a few long streaks thrown up and out, bouncing. False
// when the budget refused one, which ends the whole effect.
bool ElectricStreaks(const Vector& at, int32_t magnitude, int32_t widthFactor, const Vector* direction) {
    CSmartPtr<CTrailParticles> sparks = CTrailParticles::Create("FX_ElectricSpark 1");
    const PMaterialHandle material = FX_SparkSubTexture(*sparks);
    // The 64 and 300 are the same speed limits the loop below draws its velocities from; change
    // them together.
    sparks->Setup(at, nullptr, 0.0f, 64.0f, 300.0f, 800.0f, 0.3f, TRAIL_FLAG_VELOCITY_DAMPEN);
    sparks->SetSortOrigin(at);
    const float m = static_cast<float>(magnitude);
    const float k = static_cast<float>(widthFactor);
    const double m2 = static_cast<double>(magnitude) * static_cast<double>(magnitude);
    // The count grows with the square of the magnitude: 1 gives 2 to 4 streaks, 3 gives 18 to 36.
    // The product is worked out in double and bounded by BudgetCount.
    const int32_t count = BudgetCount(static_cast<double>(EngineRandomFloat(2.0f, 4.0f)) * m2);
    for (int32_t i = 0; i < count; ++i) {
        TrailParticle* p = sparks->AddTrailParticle(material, at);
        if (!p) return false;
        p->m_flLifetime = 0.0f;
        p->m_flDieTime = EngineRandomFloat(1.0f, 2.0f) * m;
        Vector d;
        d.SetRandom(-1.0f, 1.0f);
        // Replaces the random z, which could have pointed down, so that before any direction is
        // added every streak heads upwards.
        d.z = EngineRandomFloat(0.5f, 1.0f);
        if (direction) {
            // The given direction weighs twice as much as the random part, and the sum is brought
            // back to unit length, so the speed drawn below is the true speed. Without a direction
            // the vector keeps its random length: at (1, 1, 1) a draw of 300 becomes about 520.
            d = d + *direction * 2.0f;
            Vector_NormalizeReturnLength(d);
        }
        p->m_flWidth = EngineRandomFloat(2.0f, 5.0f);
        p->m_flLength = EngineRandomFloat(0.02f, 0.05f) * k;
        p->m_vecVelocity = d * EngineRandomFloat(64.0f, 300.0f);
        SetWhite(p);
    }
    return true;
}

// The second burst: many short streaks in every direction, falling through
// everything. False unless every one was added.
bool ElectricFlecks(const Vector& at, int32_t magnitude, int32_t widthFactor, const Vector* direction) {
    CSmartPtr<CTrailParticles> sparks = CTrailParticles::Create("FX_ElectricSpark 2");
    const PMaterialHandle material = FX_SparkSubTexture(*sparks);
    sparks->SetSortOrigin(at);
    sparks->m_ParticleCollision.SetGravity(400.0f);
    sparks->SetFlag(TRAIL_FLAG_VELOCITY_DAMPEN);
    const float m = static_cast<float>(magnitude);
    const float k = static_cast<float>(widthFactor);
    // Grows in step with the magnitude, not its square: 2 gives 32 to 64 flecks. The
    // multiplication is done in 64 bits before it is bounded.
    const int32_t count = BudgetCount(static_cast<int64_t>(magnitude) * EngineRandomInt(16, 32));
    constexpr float kUnit = 1.0f / 32767.0f;
    for (int32_t i = 0; i < count; ++i) {
        TrailParticle* p = sparks->AddTrailParticle(material, at);
        if (!p) return false;
        p->m_flLifetime = 0.0f;
        Vector d;
        // Maps the integer 0 to -1 and 32767 to 1, with the middle of the range close to 0.
        d.x = static_cast<float>(Random_Int0To32767()) * kUnit * 2.0f - 1.0f;
        d.y = static_cast<float>(Random_Int0To32767()) * kUnit * 2.0f - 1.0f;
        d.z = static_cast<float>(Random_Int0To32767()) * kUnit * 2.0f - 1.0f;
        if (direction) {
            // Weighted once, where the streaks weigh it twice, so the flecks scatter more widely
            // around the direction.
            d = d + *direction;
            Vector_NormalizeReturnLength(d);
        }
        p->m_flWidth = EngineRandomFloat(2.0f, 4.0f);
        p->m_flLength = k * EngineRandomFloat(0.02f, 0.03f);
        // A tenth of the streaks' lifetime for the same magnitude: at 2, between 0.2 and 0.4
        // seconds.
        p->m_flDieTime = m * EngineRandomFloat(0.1f, 0.2f);
        p->m_vecVelocity = d * EngineRandomFloat(128.0f, 256.0f);
        SetWhite(p);
    }
    return true;
}

// Two flares and a rising haze, shown only where the point is seen.
void ElectricFlash(const Vector& at, int32_t magnitude) {
    CSmartPtr<CSimpleGlowEmitter> flash = CSimpleGlowEmitter::Create("FX_ElectricSpark 3", at, kSparkFlashSeconds);
    const PMaterialHandle flare = flash->FindParticleMaterial(kFlareMaterial);
    // Widened so that the size products below cannot wrap before they are clamped to a byte.
    const int64_t m = magnitude;

    SimpleParticle* core = flash->AddBasicParticle(flare, at);
    if (!core) return;
    core->m_flLifetime = 0.0f;
    core->m_flDieTime = kSparkFlashSeconds;
    core->m_vecVelocity = Vector(0.0f, 0.0f, 0.0f);
    core->m_uchColor[0] = core->m_uchColor[1] = core->m_uchColor[2] = 255;
    // Alpha is the same at both ends, so the core goes out by shrinking to nothing, while the glow
    // below fades as well.
    core->m_uchStartAlpha = 255;
    core->m_uchEndAlpha = 255;
    core->m_uchStartSize = ClampToByte(m * EngineRandomInt(4, 8));
    core->m_uchEndSize = 0;
    core->m_flRoll = static_cast<float>(EngineRandomInt(0, 360));
    core->m_flRollDelta = 0.0f;

    SimpleParticle* glow = flash->AddBasicParticle(flare, at);
    if (!glow) return;
    glow->m_flLifetime = 0.0f;
    glow->m_flDieTime = kSparkFlashSeconds;
    glow->m_vecVelocity = Vector(0.0f, 0.0f, 0.0f);
    // One draw serves as both colour and starting alpha, so a darker glow is also a fainter one.
    const uint8_t grey = static_cast<uint8_t>(EngineRandomInt(32, 64));
    glow->m_uchColor[0] = glow->m_uchColor[1] = glow->m_uchColor[2] = grey;
    glow->m_uchStartAlpha = grey;
    glow->m_uchEndAlpha = 0;
    // At magnitude 4 the largest draw gives 256, one more than a byte holds, hence the clamp.
    glow->m_uchStartSize = ClampToByte(m * EngineRandomInt(32, 64));
    glow->m_uchEndSize = 0;
    glow->m_flRoll = static_cast<float>(EngineRandomInt(0, 360));
    glow->m_flRollDelta = EngineRandomFloat(-1.0f, 1.0f);

    Vector hazeAt = at;
    hazeAt.x += EngineRandomFloat(-4.0f, 4.0f);
    hazeAt.y += EngineRandomFloat(-4.0f, 4.0f);
    SimpleParticle* haze = flash->AddBasicParticle(flash->FindParticleMaterial(kHazeMaterial), hazeAt);
    if (!haze) return;
    haze->m_flLifetime = 0.0f;
    // Five times the flares' 0.2 seconds, so the haze lingers after they are gone.
    haze->m_flDieTime = 1.0f;
    haze->m_vecVelocity.x = EngineRandomFloat(-16.0f, 16.0f);
    haze->m_vecVelocity.y = EngineRandomFloat(-16.0f, 16.0f);
    haze->m_vecVelocity.z = 16.0f;
    haze->m_uchColor[0] = 255;
    haze->m_uchColor[1] = 255;
    haze->m_uchColor[2] = 200;
    haze->m_uchStartAlpha = static_cast<uint8_t>(EngineRandomInt(16, 32));
    haze->m_uchEndAlpha = 0;
    haze->m_uchStartSize = static_cast<uint8_t>(EngineRandomInt(4, 8));
    // Stays within a byte because the start size is at most 8, which gives 32.
    haze->m_uchEndSize = static_cast<uint8_t>(haze->m_uchStartSize * 4);
    haze->m_flRoll = static_cast<float>(EngineRandomInt(0, 360));
    haze->m_flRollDelta = EngineRandomFloat(-2.0f, 2.0f);
}

}  // namespace

// A refusal in an early stage drops the later ones, so a tight budget costs the flash first. A
// magnitude of 0 adds no streaks or flecks, yet both stages count as complete and the flash still
// runs, its flares at size 0 and its haze unchanged. A null direction leaves the sparks unbiased.
void FX_ElectricSpark(const Vector& position, int32_t magnitude, int32_t widthFactor, const Vector* direction) {
    CProfileScope profile("FX_ElectricSpark", kParticleEffectBudgetGroup);
    if (!ElectricStreaks(position, magnitude, widthFactor, direction)) return;
    if (!ElectricFlecks(position, magnitude, widthFactor, direction)) return;
    ElectricFlash(position, magnitude);
}

// ---- Metal sparks -------------------------------------------------------------

void FX_MetalSpark(const Vector& position, const Vector& direction, const Vector& surfaceNormal, int32_t scale) {
    CProfileScope profile("FX_MetalSpark", kParticleEffectBudgetGroup);
    // Moves the start off the surface by the length of the normal; the sparks and the flash quad
    // share this point.
    const Vector at = position + surfaceNormal;
    CSmartPtr<CTrailParticles> sparks = CTrailParticles::Create("FX_MetalSpark 1");
    const PMaterialHandle material = FX_SparkSubTexture(*sparks);
    sparks->SetSortOrigin(at);
    sparks->SetFlag(TRAIL_FLAG_VELOCITY_DAMPEN);
    sparks->SetVelocityDampen(8.0f);
    sparks->m_ParticleCollision.SetGravity(400.0f);
    sparks->m_ParticleCollision.SetRestitution(0.25f);
    const Vector reach(32.0f, 32.0f, 32.0f);
    sparks->GetBinding().SetFixedBounds(at - reach, at + reach, true);

    // Scale 2 gives 16 to 32 sparks. A scale of 0 or less gives none, and the flash quad is still
    // queued.
    const int32_t count = BudgetCount(static_cast<int64_t>(scale) * EngineRandomInt(4, 8) * 2);
    for (int32_t i = 0; i < count; ++i) {
        TrailParticle* p = sparks->AddTrailParticle(material, at);
        // Leaves the whole function, so a refused spark also means no flash quad.
        if (!p) return;
        p->m_flLifetime = 0.0f;
        // With a larger hit every third spark lingers.
        p->m_flDieTime = (scale >= 2 && i % 3 == 0) ? EngineRandomFloat(0.15f, 0.25f)
                                                    : EngineRandomFloat(0.05f, 0.1f);
        // One draw sets both scatter and speed. A spread of 0.5 shifts each axis by up to 0.25 and
        // allows speeds of 192 to 768; a spread of 2 shifts by up to 1 and leaves no speed at all.
        const float spread = EngineRandomFloat(0.0f, 2.0f);
        Vector d = direction;
        d.x += EngineRandomFloat(-spread * 0.5f, spread * 0.5f);
        d.y += EngineRandomFloat(-spread * 0.5f, spread * 0.5f);
        d.z += EngineRandomFloat(-spread * 0.5f, spread * 0.5f);
        // Unit length again after the scatter, so that the speed depends on the draw below and not
        // on how far the direction was shifted.
        Vector_NormalizeReturnLength(d);
        p->m_flWidth = EngineRandomFloat(1.0f, 4.0f);
        p->m_flLength = EngineRandomFloat(0.025f, 0.1f);
        // The wider the spread, the slower.
        p->m_vecVelocity = d * EngineRandomFloat((2.0f - spread) * 128.0f, (2.0f - spread) * 512.0f);
        SetWhite(p);
    }

    FXQuadData flash;
    // No bias flags, so scale and alpha run linearly to zero, unlike the quads of the energy
    // splash.
    flash.m_uiFlags = 0;
    flash.m_pMaterial = ReferencedEffectMaterial(kMetalFlashMaterial);
    flash.m_vecOrigin = at;
    flash.m_vecNormal = surfaceNormal;
    flash.m_flYaw = static_cast<float>(EngineRandomInt(0, 360));
    flash.m_flStartScale = static_cast<float>(EngineRandomInt(24, 28));
    flash.m_flEndScale = 0.0f;
    flash.m_flLifeTime = 0.1f;
    flash.m_flElapsed = 0.0f;
    flash.m_flStartAlpha = 1.0f;
    flash.m_flEndAlpha = 0.0f;
    flash.m_Color = Vector(1.0f, 1.0f, 1.0f);
    flash.m_flYawSpeed = 0.0f;
    FX_QueueQuad(flash);
}

// ---- Energy splash ------------------------------------------------------------

void FX_EnergySplash(const Vector& position, const Vector& normal, bool) {
    CProfileScope profile("FX_EnergySplash", kParticleEffectBudgetGroup);
    const Vector white(1.0f, 1.0f, 1.0f);
    // Both biases: scale and alpha ease rather than run linearly.
    constexpr uint32_t kBiased = 3;
    const float yaw1 = static_cast<float>(EngineRandomInt(0, 360));
    // This quad shrinks from 64 to nothing in 0.25 seconds, while the second grows from 16 to 32
    // and lasts 0.5; both fade out completely.
    FX_QueueQuad(position, normal, 64.0f, 0.0f, 0.75f, 1.0f, 0.0f, 0.4f, yaw1, 0.0f, white, 0.25f,
                 "effects/combinemuzzle1_nocull", kBiased);
    const float yaw2 = static_cast<float>(EngineRandomInt(0, 360));
    FX_QueueQuad(position, normal, 16.0f, 32.0f, 0.75f, 1.0f, 0.0f, 0.4f, yaw2, 0.0f, white, 0.5f,
                 "effects/combinemuzzle2_nocull", kBiased);

    CSmartPtr<CSimpleEmitter> motes = CSimpleEmitter::Create("C_EntityDissolve");
    motes->SetSortOrigin(position);
    const PMaterialHandle material = FX_SparkSubTexture(*motes);
    for (int32_t i = 0; i < 8; ++i) {
        Vector at = position;
        at.x += EngineRandomFloat(-8.0f, 8.0f);
        at.y += EngineRandomFloat(-8.0f, 8.0f);
        // The motes start at or above the point and rise along world z, whichever way the surface
        // normal faces.
        at.z += EngineRandomFloat(0.0f, 4.0f);
        SimpleParticle* p = motes->AddBasicParticle(material, at);
        // Both quads are already queued here, so a refusal costs only the remaining motes.
        if (!p) return;
        p->m_vecVelocity.z = EngineRandomFloat(16.0f, 64.0f);
        p->m_vecVelocity.y = EngineRandomFloat(-4.0f, 4.0f);
        p->m_vecVelocity.x = EngineRandomFloat(-4.0f, 4.0f);
        // The cast drops the fraction, so nearly every mote starts at size 2 or 3.
        p->m_uchStartSize = static_cast<uint8_t>(EngineRandomFloat(2.0f, 4.0f));
        p->m_flDieTime = EngineRandomFloat(0.4f, 0.6f);
        p->m_flLifetime = 0.0f;
        p->m_flRoll = static_cast<float>(EngineRandomInt(0, 360));
        p->m_flRollDelta = EngineRandomFloat(-4.0f, 4.0f);
        p->m_uchColor[0] = p->m_uchColor[1] = p->m_uchColor[2] = 255;
        p->m_uchStartAlpha = 255;
        p->m_uchEndAlpha = 0;
        p->m_uchEndSize = 0;
    }
}

// ---- Metal scrape -------------------------------------------------------------

void FX_MetalScrape(const Vector& position, const Vector& normal) {
    const Vector at = position + normal;
    CSmartPtr<CTrailParticles> sparks = CTrailParticles::Create("FX_MetalScrape 1");
    sparks->SetSortOrigin(at);
    sparks->Setup(at, &normal, 0.3f, 128.0f, 512.0f, 800.0f, 0.4f, TRAIL_FLAG_VELOCITY_DAMPEN);
    const PMaterialHandle material = FX_SparkSubTexture(*sparks);
    // The number is fixed, since neither the caller nor the effect data gives a magnitude; only
    // the budget can make it smaller.
    for (int32_t i = 0; i < kScrapeSparks; ++i) {
        TrailParticle* p = sparks->AddTrailParticle(material, at);
        if (!p) return;
        p->m_flLifetime = 0.0f;
        const float spread = EngineRandomFloat(0.0f, 2.0f);
        Vector d = normal;
        // Scatter of up to 0.6 on each axis at the widest spread. The result is not brought back
        // to unit length, so the final speed also depends on the length of the shifted normal.
        d.x += EngineRandomFloat(-0.3f * spread, 0.3f * spread);
        d.y += EngineRandomFloat(-0.3f * spread, 0.3f * spread);
        d.z += EngineRandomFloat(-0.3f * spread, 0.3f * spread);
        p->m_flWidth = EngineRandomFloat(2.0f, 5.0f);
        p->m_flLength = EngineRandomFloat(0.015f, 0.06f);
        // Both limits are equal, so every scrape spark lives two seconds.
        p->m_flDieTime = EngineRandomFloat(2.0f, 2.0f);
        // As with the metal sparks, a wide spread means a slow spark: 1 gives a factor of 128 to
        // 512, and 2 gives 0.
        p->m_vecVelocity = d * EngineRandomFloat((2.0f - spread) * 128.0f, (2.0f - spread) * 512.0f);
        SetWhite(p);
    }
}
