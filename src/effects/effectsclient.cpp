/*
 * Turns calls on the shared effects interface into client drawing functions. One static object
 * serves the exported interface, EffectsClient() and g_pEffects, so a sound suppression set
 * through one of them holds for the others. The drawing operations pass through ShouldDraw first
 * and do nothing when it refuses.
 */
#include "effects/effectsclient.h"

#include "effects/fx_dust.h"
#include "effects/fx_muzzleflash.h"
#include "effects/fx_sparks.h"
#include "effects/particlemgr.h"
#include "effects/recipientfilter.h"
#include "engine/globals.h"
#include "entities/entitysound.h"
#include "frame/engineinterfaces.h"
#include "frame/enginerandomdraw.h"
#include "frame/interfacereg.h"
#include "math/mathlib.h"
#include "plinth/dbg.h"

namespace {
CEffectsClient g_EffectsClient;
}

EXPOSE_SINGLE_INTERFACE_GLOBALVAR(CEffectsClient, IEffects, IEFFECTS_INTERFACE_VERSION, g_EffectsClient);

CEffectsClient* EffectsClient() { return &g_EffectsClient; }
IEffects* g_pEffects = &g_EffectsClient;

bool CEffectsClient::ShouldDraw(const Vector& position) const {
    // On the client the filter holds the local player or nobody.
    CPVSFilter filter(position);
    // Suppression overrides visibility: a position in view still draws nothing while effects are
    // held back.
    return !IsSuppressed() && filter.GetRecipientCount() > 0;
}

void CEffectsClient::Beam(const Vector&, const Vector&, int32_t, int32_t, uint8_t, uint8_t, float, uint8_t,
                          uint8_t, uint8_t, uint8_t, uint8_t, uint8_t, uint8_t, uint8_t, uint8_t) {}

void CEffectsClient::Smoke(const Vector& origin, int32_t, float scale, float) {
    if (!ShouldDraw(origin)) return;
    // One random level fills all four bytes of the colour, so the fourth varies along with the
    // grey.
    const uint8_t grey = static_cast<uint8_t>(EngineRandomInt(20, 35));
    const uint8_t colour[4] = {grey, grey, grey, grey};
    QAngle up;
    Vector_ToAngles(Vector(0.0f, 0.0f, 1.0f), up);
    // The caller's scale is reduced to a tenth: a scale of 50 reaches FX_Smoke as 5.
    FX_Smoke(origin, up, scale * 0.1f, 4, colour, 255);
}

void CEffectsClient::Sparks(const Vector& position, int32_t magnitude, int32_t trailLength,
                            const Vector* direction) {
    if (!ShouldDraw(position)) return;
    FX_ElectricSpark(position, magnitude, trailLength, direction);
}

void CEffectsClient::Dust(const Vector& position, const Vector& direction, float size, float speed) {
    if (!ShouldDraw(position)) return;
    FX_Dust(position, direction, size, speed);
}

void CEffectsClient::MuzzleFlash(const Vector& origin, const QAngle& angles, float scale, int32_t type) {
    if (!ShouldDraw(origin)) return;
    // The empty handle and null pointer passed below mean that a flash is placed by origin and
    // angles alone. An unknown type prints its message only when ShouldDraw has let the call
    // through.
    switch (type) {
        case 1:
            FX_MuzzleEffect(origin, angles, scale, EHandle(), nullptr, false);
            break;
        case 2:
            FX_GunshipMuzzleEffect(origin, angles, scale, EHandle(), nullptr);
            break;
        case 4:
            FX_SparkLineMuzzleEffect(origin, angles, scale, EHandle(), nullptr);
            break;
        default:
            Msg("No case for Muzzleflash type: %d\n", type);
            break;
    }
}

void CEffectsClient::MetalSparks(const Vector& position, const Vector& direction) {
    if (!ShouldDraw(position)) return;
    // The one direction is passed for both direction arguments.
    FX_MetalSpark(position, direction, direction, 1);
}

void CEffectsClient::EnergySplash(const Vector& position, const Vector& direction, bool explosive) {
    if (!ShouldDraw(position)) return;
    FX_EnergySplash(position, direction, explosive);
}

void CEffectsClient::Ricochet(const Vector& position, const Vector& direction) {
    if (!ShouldDraw(position)) return;
    // Ricochet repeats the call made by MetalSparks and then adds the sound, which the suppression
    // flag silences without touching the sparks.
    FX_MetalSpark(position, direction, direction, 1);
    // Read after the sparks: playback switches sounds off around a replay.
    if (m_bSoundsSuppressed) return;
    FX_PlayRicochetSound(position);
}

// Reads 0 until the engine's globals are available.
float CEffectsClient::GetCurrentTime() { return g_pGlobals ? g_pGlobals->curtime : 0.0f; }
