/*
 * Draws blood in two forms: a sprite with a burst of particles at a wound, and a stream made of a
 * jet and drips. Received messages and direct calls share the drawing code: the sprite event and
 * TE_BloodSprite both go through BloodSpriteAt, and the stream event calls TE_BloodStream. Both
 * forms also make a tool record, even when the sprite manager or the particle renderer is not
 * there.
 */
#include "effects/c_te_blood.h"

#include "effects/c_te_effectreceivers.h"
#include "effects/c_te_particlerenderer.h"
#include "effects/clientsideeffects.h"
#include "effects/fx_surfaceimpact.h"
#include "effects/particlemgr.h"
#include "effects/recipientfilter.h"
#include "effects/te_toolrecord.h"
#include "effects/tefunctions.h"
#include "effects/tempents.h"
#include "engine/recvtable.h"
#include "entities/c_world.h"
#include "frame/enginerandomdraw.h"
#include "math/fastmath.h"
#include "math/mathlib.h"
#include "plinth/profile.h"

// clang-format off
BEGIN_NET_RECV_TABLE(DT_TEBloodSprite)
    NetProp_Vector("m_vecOrigin", TE_FIELD(C_TEBloodSprite, m_vecOrigin)),
    NetProp_Vector("m_vecDirection", TE_FIELD(C_TEBloodSprite, m_vecDirection)),
    NetProp_Int("r", TE_FIELD(C_TEBloodSprite, r)),
    NetProp_Int("g", TE_FIELD(C_TEBloodSprite, g)),
    NetProp_Int("b", TE_FIELD(C_TEBloodSprite, b)),
    NetProp_Int("a", TE_FIELD(C_TEBloodSprite, a)),
    NetProp_Int("m_nSprayModel", TE_FIELD(C_TEBloodSprite, m_nSprayModel)),
    NetProp_Int("m_nDropModel", TE_FIELD(C_TEBloodSprite, m_nDropModel)),
    NetProp_Int("m_nSize", TE_FIELD(C_TEBloodSprite, m_nSize)),
END_NET_RECV_TABLE()

BEGIN_TEMP_ENTITY_RECV_TABLE(DT_TEBloodStream, DT_TEParticleSystem)
    NetProp_Vector("m_vecDirection", TE_FIELD(C_TEBloodStream, m_vecDirection)),
    NetProp_Int("r", TE_FIELD(C_TEBloodStream, r)),
    NetProp_Int("g", TE_FIELD(C_TEBloodStream, g)),
    NetProp_Int("b", TE_FIELD(C_TEBloodStream, b)),
    NetProp_Int("a", TE_FIELD(C_TEBloodStream, a)),
    NetProp_Int("m_nAmount", TE_FIELD(C_TEBloodStream, m_nAmount)),
END_NET_RECV_TABLE()
// clang-format on

IMPLEMENT_TEMP_ENTITY_CLASS(C_TEBloodSprite, "CTEBloodSprite", DT_TEBloodSprite)
IMPLEMENT_TEMP_ENTITY_CLASS(C_TEBloodStream, "CTEBloodStream", DT_TEBloodStream)

namespace {
// Particle kinds of the temp-entity renderer: 9 falls fast (the jet), 8
// half as fast (the drips).
constexpr uint8_t kJetKind = 9;
constexpr uint8_t kDripKind = 8;
constexpr float kJetLife = 2.0f;   // seconds
constexpr float kDripLife = 3.0f;  // seconds

// The channels as sent, red darkened by a random 0.7..1.0: the renderer
// draws its bytes as they are, so the received 0..255 go in directly.
void StreamColour(StandardParticle* p, int32_t r, int32_t g, int32_t b, int32_t a) {
    // Drawn afresh on every call, so particles of one stream differ in red. A red of 200 with a
    // factor of 0.75 is stored as 150.
    const float factor = EngineRandomFloat(0.7f, 1.0f);
    p->m_Color[0] = ByteTruncNaNToZero(factor * static_cast<float>(ClampToByte(r)));
    p->m_Color[1] = ClampToByte(g);
    p->m_Color[2] = ClampToByte(b);
    p->m_Alpha = ClampToByte(a);
}

void BloodSpriteAt(const Vector& origin, const Vector& direction, int32_t r, int32_t g, int32_t b, int32_t a,
                   int32_t sprayModel, int32_t dropModel, int32_t size) {
    // The server's channels, held to a byte's range before anything turns
    // them into bytes.
    r = ClampToByte(r);
    g = ClampToByte(g);
    b = ClampToByte(b);
    a = ClampToByte(a);
    // The direction is used at the length it came with. (0, 0, 1) lifts the sprite 4 units, a
    // vector twice as long lifts it 8, and a zero vector leaves it on the wound.
    const Vector pos = origin + direction * kBloodSpriteLift;
    if (g_pTempEnts)
        g_pTempEnts->BloodSprite(pos, r, g, b, a, sprayModel, dropModel, static_cast<float>(size));
    FX_Blood(pos, direction, static_cast<float>(r), static_cast<float>(g), static_cast<float>(b),
             static_cast<float>(a));
    // The wound, not the lifted sprite: a replay lifts it again.
    CTEToolRecord(8, "TE_BloodSprite")
        .Vec("origin", origin)
        .Vec("direction", direction)
        .Colour("color", r, g, b, a)
        .ModelNamed("spraymodel", sprayModel)
        .ModelNamed("dropmodel", dropModel)
        .Int("size", size);
}

}  // namespace

// ---- Immediate functions ----

void TE_BloodSprite(const C_RecipientFilter&, float, const Vector* origin, const Vector* direction, int32_t r,
                    int32_t g, int32_t b, int32_t a, int32_t size) {
    const Vector at = origin ? *origin : Vector(0.0f, 0.0f, 0.0f);
    const Vector heading = direction ? *direction : Vector(0.0f, 0.0f, 0.0f);
    // A direct caller names no models, so the world's own blood sprites are used; a received event
    // brings its model indices with it.
    BloodSpriteAt(at, heading, r, g, b, a, WorldSpriteModelIndex(WORLD_SPRITE_BLOOD_SPRAY),
                  WorldSpriteModelIndex(WORLD_SPRITE_BLOOD_DROP), size);
}

void TE_BloodStream(const C_RecipientFilter&, float, const Vector* origin, const Vector* direction, int32_t r,
                    int32_t g, int32_t b, int32_t a, int32_t amount) {
    CProfileScope profile("TE_BloodStream", kParticleEffectBudgetGroup);
    const Vector at = origin ? *origin : Vector(0.0f, 0.0f, 0.0f);
    const Vector heading = direction ? *direction : Vector(0.0f, 0.0f, 0.0f);
    // Recorded before the renderer is created, so a failure there does not lose the record. The
    // heading goes in as given, before it is normalised.
    CTEToolRecord(15, "TE_BloodStream")
        .Vec("origin", at)
        .Vec("direction", heading)
        .Colour("color", r, g, b, a)
        .Int("amount", amount);

    CSmartPtr<CTEParticleRenderer> renderer = CTEParticleRenderer::Create("TEBloodStream", at);
    if (!renderer) return;
    // Normalised on a copy so that the amount, not the length of the direction, sets the speed.
    Vector dir = heading;
    Vector_NormalizeReturnLength(dir);

    // The jet: each particle a little slower and falling a little further
    // below the direction than the one before.
    float arc = 0.05f;
    // With an amount of 50 the jet's speeds run 50, 49 and so on down to 1, and the remaining
    // particles get 0. The count stops at 0 so that late particles do not fly backwards.
    int32_t speed = amount;
    for (int32_t i = 0; i < kBloodStreamJetParticles; ++i) {
        StandardParticle* p = renderer->AddParticle();
        // A particle that could not be added also skips the arc and speed steps, so the next one
        // takes its place in the sequence.
        if (!p) continue;
        p->m_Lifetime = kJetLife;
        p->m_EffectType = kJetKind;
        p->m_Pos = at;
        StreamColour(p, r, g, b, a);
        const float s = static_cast<float>(speed);
        // The arc shrinks by 0.005 a particle and is subtracted from z, so the aim climbs: the
        // first particle is 0.05 below the direction, the eleventh about on it and the hundredth
        // about 0.445 above.
        p->m_Velocity = Vector(dir.x * s, dir.y * s, (dir.z - arc) * s);
        arc -= 0.005f;
        if (speed > 0) --speed;
    }

    // The drips: a drop and two beside it per round. The server picks the
    // amount; the rounds stop at the particle budget, which three a round
    // could never get past, so any amount returns at once.
    arc = 0.075f;
    // An amount of 52 gives 10 rounds, so at most 30 drips. Amounts below 5, negative ones
    // included, give none.
    const int32_t rounds = amount / 5 < kMaxTotalParticles ? amount / 5 : kMaxTotalParticles;
    for (int32_t i = 0; i < rounds; ++i) {
        StandardParticle* p = renderer->AddParticle();
        if (!p) continue;
        p->m_Lifetime = kDripLife;
        StreamColour(p, r, g, b, a);
        p->m_Pos = at;
        p->m_EffectType = kDripKind;
        // Uses the arc before this round's step; the two side drips below use it after the step,
        // so they aim 0.005 higher.
        const Vector t(dir.x, dir.y, dir.z - arc);
        arc -= 0.005f;
        // One draw feeds both the factor s and the whole number n, so a low draw slows the drip
        // through both. The side drips reuse s and n and keep pace with their drop.
        const float u = EngineRandomFloat(0.0f, 1.0f);
        const int32_t n = TE_ScaledToInt(static_cast<float>(amount), u);
        const float s = u * 1.7f;
        p->m_Velocity = t * s * static_cast<float>(n);
        const uint8_t green = p->m_Color[1], blue = p->m_Color[2], alpha = p->m_Alpha;

        for (int32_t j = 0; j < 2; ++j) {
            StandardParticle* side = renderer->AddParticle();
            if (!side) continue;
            side->m_Lifetime = kDripLife;
            // Red here does not depend on the red that was sent: the range works out at 179..255
            // after truncation.
            side->m_Color[0] = ByteTruncNaNToZero(EngineRandomFloat(0.7f, 1.0f) * 255.9f);
            side->m_Color[1] = green;
            side->m_Color[2] = blue;
            side->m_Alpha = alpha;
            // Drawn in separate statements because C++ does not fix the order in which call
            // arguments are evaluated; this way z, y and x take their random numbers in a set
            // order.
            const float dz = EngineRandomFloat(-1.0f, 1.0f);
            const float dy = EngineRandomFloat(-1.0f, 1.0f);
            const float dx = EngineRandomFloat(-1.0f, 1.0f);
            side->m_Pos = at + Vector(dx, dy, dz);
            side->m_EffectType = kDripKind;
            side->m_Velocity = Vector(dir.x, dir.y, dir.z - arc) * s * static_cast<float>(n);
        }
    }
}

// ---- Received events ----

void C_TEBloodSprite::PostDataUpdate(int32_t) {
    BloodSpriteAt(m_vecOrigin, m_vecDirection, r, g, b, a, m_nSprayModel, m_nDropModel, m_nSize);
}

void C_TEBloodStream::PostDataUpdate(int32_t) {
    CBroadcastRecipientFilter filter;
    TE_BloodStream(filter, 0.0f, &m_vecOrigin, &m_vecDirection, r, g, b, a, m_nAmount);
}
