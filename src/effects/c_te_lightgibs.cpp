/*
 * Turns three received events into work for one service each: gibs or a sprite from the
 * temp-entity pool, or a light from the engine. Each PostDataUpdate only passes its received
 * fields to the matching TE_ function, which other code can also call directly. That function does
 * the work and then writes a tool record of its arguments. The filter and the float after it are
 * ignored by all three. Without the pool, the model and sprite events still leave their record,
 * while a light that cannot be had leaves none.
 */
#include "effects/c_te_lightgibs.h"

#include "effects/c_localtempentity.h"
#include "effects/c_te_effectreceivers.h"
#include "effects/recipientfilter.h"
#include "effects/te_toolrecord.h"
#include "effects/tefunctions.h"
#include "effects/tempents.h"
#include "engine/enginerender.h"
#include "engine/globals.h"
#include "engine/recvtable.h"
#include "frame/engineinterfaces.h"
#include "math/mathlib.h"

// clang-format off
BEGIN_TEMP_ENTITY_RECV_TABLE(DT_TEBreakModel, DT_BaseTempEntity)
    NetProp_Vector("m_vecOrigin", TE_FIELD(C_TEBreakModel, m_vecOrigin)),
    NetProp_Float("m_angRotation[0]", TE_FIELD(C_TEBreakModel, m_angRotation.x)),
    NetProp_Float("m_angRotation[1]", TE_FIELD(C_TEBreakModel, m_angRotation.y)),
    NetProp_Float("m_angRotation[2]", TE_FIELD(C_TEBreakModel, m_angRotation.z)),
    NetProp_Vector("m_vecSize", TE_FIELD(C_TEBreakModel, m_vecSize)),
    NetProp_Vector("m_vecVelocity", TE_FIELD(C_TEBreakModel, m_vecVelocity)),
    NetProp_Int("m_nModelIndex", TE_FIELD(C_TEBreakModel, m_nModelIndex)),
    NetProp_Int("m_nRandomization", TE_FIELD(C_TEBreakModel, m_nRandomization)),
    NetProp_Int("m_nCount", TE_FIELD(C_TEBreakModel, m_nCount)),
    NetProp_Float("m_fTime", TE_FIELD(C_TEBreakModel, m_fTime)),
    NetProp_Int("m_nFlags", TE_FIELD(C_TEBreakModel, m_nFlags)),
END_NET_RECV_TABLE()

BEGIN_TEMP_ENTITY_RECV_TABLE(DT_TEDynamicLight, DT_BaseTempEntity)
    NetProp_Vector("m_vecOrigin", TE_FIELD(C_TEDynamicLight, m_vecOrigin)),
    NetProp_Int("r", TE_FIELD(C_TEDynamicLight, r)),
    NetProp_Int("g", TE_FIELD(C_TEDynamicLight, g)),
    NetProp_Int("b", TE_FIELD(C_TEDynamicLight, b)),
    NetProp_Int("exponent", TE_FIELD(C_TEDynamicLight, exponent)),
    NetProp_Float("m_fRadius", TE_FIELD(C_TEDynamicLight, m_fRadius)),
    NetProp_Float("m_fTime", TE_FIELD(C_TEDynamicLight, m_fTime)),
    NetProp_Float("m_fDecay", TE_FIELD(C_TEDynamicLight, m_fDecay)),
END_NET_RECV_TABLE()

BEGIN_TEMP_ENTITY_RECV_TABLE(DT_TEGlowSprite, DT_BaseTempEntity)
    NetProp_Vector("m_vecOrigin", TE_FIELD(C_TEGlowSprite, m_vecOrigin)),
    NetProp_Int("m_nModelIndex", TE_FIELD(C_TEGlowSprite, m_nModelIndex)),
    NetProp_Float("m_fScale", TE_FIELD(C_TEGlowSprite, m_fScale)),
    NetProp_Float("m_fLife", TE_FIELD(C_TEGlowSprite, m_fLife)),
    NetProp_Int("m_nBrightness", TE_FIELD(C_TEGlowSprite, m_nBrightness)),
END_NET_RECV_TABLE()
// clang-format on

IMPLEMENT_TEMP_ENTITY_CLASS(C_TEBreakModel, "CTEBreakModel", DT_TEBreakModel)
IMPLEMENT_TEMP_ENTITY_CLASS(C_TEDynamicLight, "CTEDynamicLight", DT_TEDynamicLight)
IMPLEMENT_TEMP_ENTITY_CLASS(C_TEGlowSprite, "CTEGlowSprite", DT_TEGlowSprite)

namespace {

// The glow sprite: additive, looping its frames for its life.
constexpr int32_t kGlowRenderMode = 5;
constexpr int32_t kGlowFlags = kTentAnimate | kTentAnimateLoop;
// What a glow sprite keeps of its speed at a bounce.
constexpr float kGlowBounceFactor = 0.2f;

// A received channel becomes the byte the engine's light holds through
// ClampToByte: the server's range is 0..255, and past it the light stays at
// full rather than wrapping. The exponent is held the same way.
int8_t ExponentByte(int32_t value) { return static_cast<int8_t>(value < -128 ? -128 : (value > 127 ? 127 : value)); }

// Without globals the clock reads 0, so a light's end time is then its lifetime alone.
float ClientTime() { return g_pGlobals ? g_pGlobals->curtime : 0.0f; }

}  // namespace

// ---- Immediate functions ----

void TE_BreakModel(const C_RecipientFilter&, float, const Vector& origin, const QAngle& angles, const Vector& size,
                   const Vector& velocity, int32_t modelIndex, int32_t randomization, int32_t count, float lifetime,
                   int32_t flags) {
    // Only the spawn depends on the pool; the record below is written either way.
    if (g_pTempEnts) {
        // The pool takes the spread as a float and only the low byte of the flags: 0x104 arrives
        // as 0x04.
        g_pTempEnts->BreakModel(origin, angles, size, velocity, static_cast<float>(randomization), lifetime, count,
                                modelIndex, flags & 0xFF);
    }
    // The flags go into the record unmasked, so 0x104 is recorded as 260 although the pool was
    // given 4.
    CTEToolRecord(9, "TE_BreakModel")
        .Vec("origin", origin)
        .Angles(angles)
        .Vec("size", size)
        .Vec("vel", velocity)
        .Model(modelIndex)
        .Int("randomization", randomization)
        .Int("count", count)
        .Float("duration", lifetime)
        .Int("flags", flags);
}

// Asks the engine for a light under the key lightIndex and overwrites its fields in place. A null
// origin puts the light at the world origin.
void TE_DynamicLight(const C_RecipientFilter&, float, const Vector* origin, int32_t r, int32_t g, int32_t b,
                     int32_t exponent, float radius, float lifetime, float decay, int32_t lightIndex) {
    dlight_t* light = g_pEngineEffects ? g_pEngineEffects->CL_AllocDlight(lightIndex) : nullptr;
    // Returning here also skips the record, so a recorded light is one that was really set up.
    if (!light) return;
    const Vector at = origin ? *origin : Vector(0.0f, 0.0f, 0.0f);
    light->origin = at;
    light->r = ClampToByte(r);
    light->g = ClampToByte(g);
    light->b = ClampToByte(b);
    // The exponent is signed, unlike the colour channels: 200 is held at 127 and -200 at -128.
    light->exponent = ExponentByte(exponent);
    light->radius = radius;
    // The light holds an absolute end time, not a duration: at client time 12.5 a lifetime of 0.5
    // gives 13.0.
    light->die = ClientTime() + lifetime;
    light->decay = decay;
    // The record gets the channels and exponent as passed in, before clamping, so a red of 300 is
    // handed on as 300 while the light holds 255.
    CTEToolRecord(0, "TE_DynamicLight")
        .Float("duration", lifetime)
        .Vec("origin", at)
        .Float("radius", radius)
        .Float("decay", decay)
        .Colour("color", r, g, b, 255)
        .Int("exponent", exponent)
        .Int("lightindex", lightIndex);
}

// Brightness is on a 0..255 scale here. Lifetime comes before size, and both are floats, so a
// swapped call would still compile.
void TE_GlowSprite(const C_RecipientFilter&, float, const Vector* origin, int32_t modelIndex, float lifetime,
                   float size, float brightness) {
    const Vector at = origin ? *origin : Vector(0.0f, 0.0f, 0.0f);
    if (g_pTempEnts) {
        const Vector still(0.0f, 0.0f, 0.0f);
        // The sprite takes brightness as a fraction: 255 becomes 1.0 and 51 becomes 0.2. The zero
        // vector serves for both vector arguments after the position, so the sprite is given no
        // motion of its own.
        C_LocalTempEntity* sprite = g_pTempEnts->SpawnSprite(at, still, size, modelIndex, kGlowRenderMode, 0,
                                                             brightness * (1.0f / 255.0f), lifetime, kGlowFlags,
                                                             still);
        // The spawn can yield no sprite, so the bounce factor is set only on one that exists.
        if (sprite) sprite->m_bounceFactor = kGlowBounceFactor;
    }
    // Brightness is recorded from the 0..255 argument, not from the fraction given to the sprite.
    CTEToolRecord(10, "TE_GlowSprite")
        .Vec("origin", at)
        .Model(modelIndex)
        .Float("duration", lifetime)
        .Float("size", size)
        .Int("brightness", TE_ScaledToInt(brightness, 1.0f));
}

// ---- Received events ----

void C_TEBreakModel::PostDataUpdate(int32_t) {
    const C_RecipientFilter filter;
    // Model index, randomization and count are neighbouring integers, so the compiler would not
    // notice a change in their order.
    TE_BreakModel(filter, 0.0f, m_vecOrigin, m_angRotation, m_vecSize, m_vecVelocity, m_nModelIndex,
                  m_nRandomization, m_nCount, m_fTime, m_nFlags);
}

// The received light has one fixed key, where a direct caller of TE_DynamicLight chooses its own.
// All received dynamic lights therefore ask the engine under the same key.
void C_TEDynamicLight::PostDataUpdate(int32_t) {
    CBroadcastRecipientFilter filter;
    TE_DynamicLight(filter, 0.0f, &m_vecOrigin, r, g, b, exponent, m_fRadius, m_fTime, m_fDecay,
                    kTempEntityDynamicLightKey);
}

void C_TEGlowSprite::PostDataUpdate(int32_t) {
    const C_RecipientFilter filter;
    // Life is passed before scale, the reverse of their order in the class and the receive table,
    // to match the parameters of TE_GlowSprite.
    TE_GlowSprite(filter, 0.0f, &m_vecOrigin, m_nModelIndex, m_fLife, m_fScale,
                  static_cast<float>(m_nBrightness));
}
