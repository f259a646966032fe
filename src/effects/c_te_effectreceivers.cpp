/*
 * Turns five kinds of received effect into calls on the effects interface or the local temp
 * entities. A received event's PostDataUpdate passes its fields, with a delay of 0, to the
 * immediate function that game code can also call; the physics prop instead goes to a helper that
 * both routes share. The immediate functions ignore their filter and delay and act at once. When
 * the service pointer is null the drawing is skipped, but the tool record is still written. Smoke
 * and spray values are recorded before scaling, so that a replay scales them just once.
 */
#include "effects/c_te_effectreceivers.h"

#include "effects/effectsclient.h"
#include "effects/recipientfilter.h"
#include "effects/te_toolrecord.h"
#include "effects/tefunctions.h"
#include "effects/tempents.h"
#include "engine/recvtable.h"

// clang-format off
BEGIN_TEMP_ENTITY_RECV_TABLE(DT_TEMuzzleFlash, DT_BaseTempEntity)
    NetProp_Vector("m_vecOrigin", TE_FIELD(C_TEMuzzleFlash, m_vecOrigin)),
    NetProp_Vector("m_vecAngles", TE_FIELD(C_TEMuzzleFlash, m_vecAngles)),
    NetProp_Float("m_flScale", TE_FIELD(C_TEMuzzleFlash, m_flScale)),
    NetProp_Int("m_nType", TE_FIELD(C_TEMuzzleFlash, m_nType)),
END_NET_RECV_TABLE()

BEGIN_TEMP_ENTITY_RECV_TABLE(DT_TEPhysicsProp, DT_BaseTempEntity)
    NetProp_Vector("m_vecOrigin", TE_FIELD(C_TEPhysicsProp, m_vecOrigin)),
    NetProp_Float("m_angRotation[0]", TE_FIELD(C_TEPhysicsProp, m_angRotation.x)),
    NetProp_Float("m_angRotation[1]", TE_FIELD(C_TEPhysicsProp, m_angRotation.y)),
    NetProp_Float("m_angRotation[2]", TE_FIELD(C_TEPhysicsProp, m_angRotation.z)),
    NetProp_Vector("m_vecVelocity", TE_FIELD(C_TEPhysicsProp, m_vecVelocity)),
    NetProp_Int("m_nModelIndex", TE_FIELD(C_TEPhysicsProp, m_nModelIndex)),
    NetProp_Int("m_nFlags", TE_FIELD(C_TEPhysicsProp, m_nFlags)),
    NetProp_Int("m_nSkin", TE_FIELD(C_TEPhysicsProp, m_nSkin)),
    NetProp_Int("m_nEffects", TE_FIELD(C_TEPhysicsProp, m_nEffects)),
END_NET_RECV_TABLE()

BEGIN_TEMP_ENTITY_RECV_TABLE(DT_TESmoke, DT_BaseTempEntity)
    NetProp_Vector("m_vecOrigin", TE_FIELD(C_TESmoke, m_vecOrigin)),
    NetProp_Int("m_nModelIndex", TE_FIELD(C_TESmoke, m_nModelIndex)),
    NetProp_Float("m_fScale", TE_FIELD(C_TESmoke, m_fScale)),
    NetProp_Int("m_nFrameRate", TE_FIELD(C_TESmoke, m_nFrameRate)),
END_NET_RECV_TABLE()

BEGIN_TEMP_ENTITY_RECV_TABLE(DT_TESprite, DT_BaseTempEntity)
    NetProp_Vector("m_vecOrigin", TE_FIELD(C_TESprite, m_vecOrigin)),
    NetProp_Int("m_nModelIndex", TE_FIELD(C_TESprite, m_nModelIndex)),
    NetProp_Float("m_fScale", TE_FIELD(C_TESprite, m_fScale)),
    NetProp_Int("m_nBrightness", TE_FIELD(C_TESprite, m_nBrightness)),
END_NET_RECV_TABLE()

BEGIN_TEMP_ENTITY_RECV_TABLE(DT_TESpriteSpray, DT_BaseTempEntity)
    NetProp_Vector("m_vecOrigin", TE_FIELD(C_TESpriteSpray, m_vecOrigin)),
    NetProp_Vector("m_vecDirection", TE_FIELD(C_TESpriteSpray, m_vecDirection)),
    NetProp_Int("m_nModelIndex", TE_FIELD(C_TESpriteSpray, m_nModelIndex)),
    NetProp_Float("m_fNoise", TE_FIELD(C_TESpriteSpray, m_fNoise)),
    NetProp_Int("m_nCount", TE_FIELD(C_TESpriteSpray, m_nCount)),
    NetProp_Int("m_nSpeed", TE_FIELD(C_TESpriteSpray, m_nSpeed)),
END_NET_RECV_TABLE()
// clang-format on

IMPLEMENT_TEMP_ENTITY_CLASS(C_TEMuzzleFlash, "CTEMuzzleFlash", DT_TEMuzzleFlash)
IMPLEMENT_TEMP_ENTITY_CLASS(C_TEPhysicsProp, "CTEPhysicsProp", DT_TEPhysicsProp)
IMPLEMENT_TEMP_ENTITY_CLASS(C_TESmoke, "CTESmoke", DT_TESmoke)
IMPLEMENT_TEMP_ENTITY_CLASS(C_TESprite, "CTESprite", DT_TESprite)
IMPLEMENT_TEMP_ENTITY_CLASS(C_TESpriteSpray, "CTESpriteSpray", DT_TESpriteSpray)

namespace {

// Render mode of a received sprite: additive.
constexpr int32_t kSpriteRenderMode = 5;
// The sprite plays its frames once and goes.
constexpr int32_t kSpriteFlags = 0x100;

// The prop as flags: what both the received event and the immediate call
// come down to.
void PhysicsPropWithFlags(int32_t modelIndex, int32_t skin, const Vector& origin, const QAngle& angles,
                          const Vector& velocity, int32_t flags, int32_t effects) {
    if (g_pTempEnts) g_pTempEnts->PhysicsProp(modelIndex, skin, origin, angles, velocity, flags, effects);
    // The record keeps just whether any flag was set: flags 1 and 3 both give breakmodel 1, and
    // flags 0 gives 0.
    CTEToolRecord(11, "TE_PhysicsProp")
        .Vec("origin", origin)
        .Angles(angles)
        .Vec("vel", velocity)
        .Model(modelIndex)
        .Int("breakmodel", flags != 0 ? 1 : 0)
        .Int("skin", skin)
        .Int("effects", effects);
}

}  // namespace

// The cast at the end drops the fraction towards zero and does not round: 12 * 0.2 is 2.4 and
// gives 2, and -12 gives -2.
int32_t TE_ScaledToInt(float value, float factor) {
    const float scaled = value * factor;
    // NaN is the one value that differs from itself. It has to be caught before the range tests,
    // because both of them are false for NaN and it would reach the cast.
    if (!(scaled == scaled)) return 0;
    // Floats just below 2^31 are 128 apart, so the next one above this limit is 2^31 itself, which
    // an int32_t cannot hold.
    if (scaled >= 2147483520.0f) return 2147483520;  // the largest float below 2^31
    // -2^31 is exact both as a float and as an int32_t, so nothing is lost at this end. It is
    // written as a subtraction because 2147483648 alone does not fit a 32-bit int.
    if (scaled <= -2147483648.0f) return static_cast<int32_t>(-2147483647 - 1);
    return static_cast<int32_t>(scaled);
}

// ---- Immediate functions ----

void TE_MuzzleFlash(const C_RecipientFilter&, float, const Vector& origin, const QAngle& angles, float scale,
                    int32_t type) {
    if (g_pEffects) g_pEffects->MuzzleFlash(origin, angles, scale, type);
    CTEToolRecord(3, "TE_MuzzleFlash").Vec("origin", origin).Angles(angles).Float("scale", scale).Int("type", type);
}

void TE_PhysicsProp(const C_RecipientFilter&, float, int32_t modelIndex, int32_t skin, const Vector& origin,
                    const QAngle& angles, const Vector& velocity, bool breakModel, int32_t effects) {
    // The bool becomes bit 0 of the flags, the bit that breaks the prop at once; a caller of this
    // function cannot set the other bits.
    PhysicsPropWithFlags(modelIndex, skin, origin, angles, velocity, breakModel ? 1 : 0, effects);
}

void TE_Smoke(const C_RecipientFilter&, float, const Vector* origin, int32_t modelIndex, float scale,
              int32_t frameRate) {
    // A null origin means the world origin. Taking the copy first gives the effect and the record
    // the same point.
    const Vector at = origin ? *origin : Vector(0.0f, 0.0f, 0.0f);
    // The service takes ten times the scale: 1.5 is passed on as 15 but recorded as 1.5. Recording
    // 15 would make a replay draw at 150.
    if (g_pEffects) g_pEffects->Smoke(at, modelIndex, scale * 10.0f, static_cast<float>(frameRate));
    // The scale as received: a replay goes through this function and its
    // factor again.
    CTEToolRecord(6, "TE_Smoke").Vec("origin", at).Float("scale", scale).Int("framerate", frameRate);
}

void TE_Sprite(const C_RecipientFilter&, float, const Vector* origin, int32_t modelIndex, float size,
               int32_t brightness) {
    const Vector at = origin ? *origin : Vector(0.0f, 0.0f, 0.0f);
    if (g_pTempEnts) {
        // Brightness is converted to float before the division, since an integer division would
        // give 0 for everything from 0 to 254. 255 becomes 1.0 and 51 becomes 0.2; values outside
        // 0..255 are not clamped.
        g_pTempEnts->SpawnSprite(at, Vector(0.0f, 0.0f, 0.0f), size, modelIndex, kSpriteRenderMode, 0,
                                 static_cast<float>(brightness) / 255.0f, 0.0f, kSpriteFlags,
                                 Vector(0.0f, 0.0f, 0.0f));
    }
    CTEToolRecord(12, "TE_Sprite")
        .Vec("origin", at)
        .Model(modelIndex)
        .Float("scale", size)
        .Int("brightness", brightness);
}

void TE_SpriteSpray(const C_RecipientFilter&, float, const Vector* origin, const Vector* direction,
                    int32_t modelIndex, int32_t speed, float noise, int32_t count) {
    const Vector at = origin ? *origin : Vector(0.0f, 0.0f, 0.0f);
    // A null direction becomes a zero vector, not a default heading.
    const Vector heading = direction ? *direction : Vector(0.0f, 0.0f, 0.0f);
    if (g_pTempEnts) {
        // Speed arrives multiplied by five, so 250 is passed on as 50, while a noise of 0.5
        // becomes 50. Both go through the clamping conversion because the service takes integers.
        // Note that count comes before speed here but last in this function's own parameters;
        // swapping the two would still compile.
        g_pTempEnts->SpriteSpray(at, heading, modelIndex, count, TE_ScaledToInt(static_cast<float>(speed), 0.2f),
                                 TE_ScaledToInt(noise, 100.0f));
    }
    // Speed and noise go in unscaled, for the same reason as the smoke's scale.
    CTEToolRecord(13, "TE_SpriteSpray")
        .Vec("origin", at)
        .Vec("direction", heading)
        .Model(modelIndex)
        .Int("speed", speed)
        .Float("noise", noise)
        .Int("count", count);
}

// ---- Received events ----

void C_TEMuzzleFlash::PostDataUpdate(int32_t) {
    TE_MuzzleFlash(ReceivedEventFilter(), 0.0f, m_vecOrigin, m_vecAngles, m_flScale, m_nType);
}

// Skips TE_PhysicsProp on purpose: its bool would reduce received flags of 3 to 1, while the
// helper passes all the bits on.
void C_TEPhysicsProp::PostDataUpdate(int32_t) {
    PhysicsPropWithFlags(m_nModelIndex, m_nSkin, m_vecOrigin, m_angRotation, m_vecVelocity, m_nFlags, m_nEffects);
}

void C_TESmoke::PostDataUpdate(int32_t) {
    // The addresses of the event's own fields are never null, so the fallback to the world origin
    // serves direct callers only.
    TE_Smoke(ReceivedEventFilter(), 0.0f, &m_vecOrigin, m_nModelIndex, m_fScale, m_nFrameRate);
}

void C_TESprite::PostDataUpdate(int32_t) {
    TE_Sprite(ReceivedEventFilter(), 0.0f, &m_vecOrigin, m_nModelIndex, m_fScale, m_nBrightness);
}

void C_TESpriteSpray::PostDataUpdate(int32_t) {
    // The arguments follow the function's order of speed, noise, count, not the order of the
    // fields in the class or the receive table.
    TE_SpriteSpray(ReceivedEventFilter(), 0.0f, &m_vecOrigin, &m_vecDirection, m_nModelIndex, m_nSpeed,
                   m_fNoise, m_nCount);
}
