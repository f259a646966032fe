// The fog of the views: the local player's fog and 3-D sky fog as the
// server sends them, or the fog_* console overrides, and the material
// system's fog state for a pass.
#include <cstdio>

#include "engine/globals.h"
#include "engine/materialsystem.h"
#include "entities/c_baseplayer.h"
#include "frame/engineinterfaces.h"
#include "frame/viewclient.h"
#include "lattice/convar.h"
#include "lattice/libconnect.h"
#include "math/mathlib.h"
#include "render/viewrender.h"

// The other fog_ variables count only while this one is non-zero.
ConVar fog_override("fog_override", "0", 0x4000);
// For the four distances -1 means not overridden, and the player's value is used. The colour
// strings have no such marker and are parsed as they stand.
ConVar fog_start("fog_start", "-1", 0);
ConVar fog_end("fog_end", "-1", 0);
ConVar fog_color("fog_color", "-1 -1 -1", 0);
ConVar fog_enable("fog_enable", "1", 0);
ConVar fog_startskybox("fog_startskybox", "-1", 0);
ConVar fog_endskybox("fog_endskybox", "-1", 0);
ConVar fog_colorskybox("fog_colorskybox", "-1 -1 -1", 0);
ConVar fog_enableskybox("fog_enableskybox", "1", 0);

namespace {

// Linear fog of the material system.
constexpr int32_t kFogNone = 0;
constexpr int32_t kFogLinear = 1;

// How far a lerp ending at `lerpTime` and lasting `duration` has come. The
// duration comes from the server: none (0 or less) reaches the target at
// once instead of dividing by it.
float LerpFraction(const fogparams_t& fog) {
    if (fog.duration <= 0.0f) return 1.0f;
    // lerptime is the end of the lerp: with 1 second left of 4 the fraction is 1 - 1/4 = 0.75.
    return 1.0f - (fog.lerptime - engineglobals::Now()) / fog.duration;
}

// The exact end still counts as running, which does no harm because the fraction is 1 there.
bool LerpRunning(const fogparams_t& fog) { return fog.lerptime >= engineglobals::Now(); }

// Three numbers of a console string; missing ones stay 0.
void ParseColour(const char* text, float* rgb) {
    // Zeroed first because sscanf leaves unmatched outputs untouched: "255 128" gives 255, 128, 0.
    rgb[0] = rgb[1] = rgb[2] = 0.0f;
    if (text) std::sscanf(text, "%f%f%f", &rgb[0], &rgb[1], &rgb[2]);
}

void Lerp(const color32& from, const color32& to, float t, float* out) {
    out[0] = from.r + (static_cast<float>(to.r) - from.r) * t;
    out[1] = from.g + (static_cast<float>(to.g) - from.g) * t;
    out[2] = from.b + (static_cast<float>(to.b) - from.b) * t;
}

void Copy(const color32& from, float* out) {
    out[0] = from.r;
    out[1] = from.g;
    out[2] = from.b;
}

// The fog record's colour, 0..255: lerped when asked, and blended between
// the two colours by how far the player looks along the primary direction.
void FogRecordColour(C_BasePlayer* player, fogparams_t& fog, bool lerp, float* rgb) {
    float primary[3], secondary[3];
    // Colours are not written back to the record. Once the lerp is over the plain colours are
    // used, not the LerpTo ones.
    if (lerp && LerpRunning(fog)) {
        const float t = LerpFraction(fog);
        Lerp(fog.colorPrimary, fog.colorPrimaryLerpTo, t, primary);
        Lerp(fog.colorSecondary, fog.colorSecondaryLerpTo, t, secondary);
    } else {
        Copy(fog.colorPrimary, primary);
        Copy(fog.colorSecondary, secondary);
    }
    if (fog.blend) {
        Vector forward;
        QAngle_ToBasis(player->GetWorldRotation(), &forward, nullptr, nullptr);
        Vector& dir = fog.dirPrimary;
        // dir refers to the player's own record, so the normalised direction is stored there.
        dir = Vector_NormalizedByReciprocal(dir);
        // The dot product, -1 to 1, is mapped to 0 to 1: looking along the direction gives the
        // primary colour, looking away the secondary, and sideways an even mix.
        const float weight = (forward.x * dir.x + forward.y * dir.y + forward.z * dir.z + 1.0f) * 0.5f;
        for (int32_t i = 0; i < 3; ++i) rgb[i] = secondary[i] + (primary[i] - secondary[i]) * weight;
    } else {
        for (int32_t i = 0; i < 3; ++i) rgb[i] = primary[i];
    }
}

// A fog distance moving toward its target; a finished lerp leaves the
// record at the target.
float LerpedDistance(fogparams_t& fog, float& value, float target) {
    // The result is returned but not stored, as value has to stay the starting point while the
    // lerp runs. From 100 to 500 at fraction 0.75 it gives 400.
    if (fog.lerptime > engineglobals::Now()) return value + LerpFraction(fog) * (target - value);
    value = target;
    return value;
}

}  // namespace

bool View_FogEnabled() {
    C_BasePlayer* player = C_BasePlayer::LocalPlayer();
    if (!player || cl_leveloverview.GetFloat() > 0.0f) return false;
    if (!ViewClient().DrawsFog()) return false;
    // The override comes after the tests above, so fog_enable can't bring fog into a level
    // overview or a view whose client draws none.
    if (fog_override.GetInt()) return fog_enable.GetInt() != 0;
    return player->m_Local.m_fog.enable != 0;
}

void View_FogColor(float* rgb) {
    C_BasePlayer* player = C_BasePlayer::LocalPlayer();
    // Tested before the player, so an overridden colour works without one, unlike the overridden
    // distances. rgb must have room for three floats.
    if (fog_override.GetInt() && fog_color.GetString()) {
        ParseColour(fog_color.GetString(), rgb);
    } else if (player) {
        FogRecordColour(player, player->m_Local.m_fog, true, rgb);
    } else {
        rgb[0] = rgb[1] = rgb[2] = 0.0f;
    }
    // Both sources use 0..255; callers get 0..1.
    for (int32_t i = 0; i < 3; ++i) rgb[i] /= 255.0f;
}

float View_FogStart() {
    C_BasePlayer* player = C_BasePlayer::LocalPlayer();
    if (!player) return 0.0f;
    if (fog_override.GetInt() && fog_start.GetFloat() != -1.0f) return fog_start.GetFloat();
    // A reference, not a copy, because LerpedDistance stores the target in the record once the
    // lerp is over.
    fogparams_t& fog = player->m_Local.m_fog;
    return LerpedDistance(fog, fog.start, fog.startLerpTo);
}

float View_FogEnd() {
    C_BasePlayer* player = C_BasePlayer::LocalPlayer();
    if (!player) return 0.0f;
    if (fog_override.GetInt() && fog_end.GetFloat() != -1.0f) return fog_end.GetFloat();
    fogparams_t& fog = player->m_Local.m_fog;
    return LerpedDistance(fog, fog.end, fog.endLerpTo);
}

float View_SkyFogStart() {
    C_BasePlayer* player = C_BasePlayer::LocalPlayer();
    if (!player) return 0.0f;
    if (fog_override.GetInt() && fog_startskybox.GetFloat() != -1.0f) return fog_startskybox.GetFloat();
    // Sky distances are used as stored, without a lerp.
    return player->m_Local.m_skybox3d.fog.start;
}

float View_SkyFogEnd() {
    C_BasePlayer* player = C_BasePlayer::LocalPlayer();
    if (!player) return 0.0f;
    if (fog_override.GetInt() && fog_endskybox.GetFloat() != -1.0f) return fog_endskybox.GetFloat();
    return player->m_Local.m_skybox3d.fog.end;
}

void View_SkyFogColor(float* rgb) {
    C_BasePlayer* player = C_BasePlayer::LocalPlayer();
    if (fog_override.GetInt() && fog_colorskybox.GetString()) {
        ParseColour(fog_colorskybox.GetString(), rgb);
    } else if (player) {
        // The false turns lerping off for the sky colour as well; the blend by view direction
        // still applies.
        FogRecordColour(player, player->m_Local.m_skybox3d.fog, false, rgb);
    } else {
        rgb[0] = rgb[1] = rgb[2] = 0.0f;
    }
    for (int32_t i = 0; i < 3; ++i) rgb[i] /= 255.0f;
}

void CViewRender::SetupFog() {
    if (!materials) return;
    if (!View_FogEnabled()) {
        // Fog is switched off explicitly, so that a mode set for an earlier pass does not carry
        // over.
        materials->FogMode(kFogNone);
        return;
    }
    float rgb[3];
    View_FogColor(rgb);
    materials->FogMode(kFogLinear);
    materials->FogColor3ub(UnitToByteRoundedNaNToZero(rgb[0]), UnitToByteRoundedNaNToZero(rgb[1]), UnitToByteRoundedNaNToZero(rgb[2]));
    materials->FogStart(View_FogStart());
    materials->FogEnd(View_FogEnd());
}

void CViewRender::SetupSkyboxFog() {
    if (!materials) return;
    C_BasePlayer* player = C_BasePlayer::LocalPlayer();
    // Unlike SetupFog this does not ask View_FogEnabled, so the level overview and the view client
    // have no say. enabled implies a player, which the code below relies on.
    const bool enabled =
        player && (fog_override.GetInt() ? fog_enableskybox.GetInt() != 0 : player->m_Local.m_skybox3d.fog.enable != 0);
    if (!enabled) {
        materials->FogMode(kFogNone);
        return;
    }
    const int32_t skyScale = player->m_Local.m_skybox3d.scale;
    // Fog distances shrink with the sky's scale: at 16 an end of 8000 becomes 500. A scale of 0 or
    // less leaves them unchanged instead of dividing by it.
    const float scale = skyScale > 0 ? 1.0f / static_cast<float>(skyScale) : 1.0f;
    float rgb[3];
    View_SkyFogColor(rgb);
    materials->FogMode(kFogLinear);
    materials->FogColor3ub(UnitToByteRoundedNaNToZero(rgb[0]), UnitToByteRoundedNaNToZero(rgb[1]), UnitToByteRoundedNaNToZero(rgb[2]));
    // Overridden distances pass through the same scaling as the player's.
    materials->FogStart(View_SkyFogStart() * scale);
    materials->FogEnd(View_SkyFogEnd() * scale);
}
