/*
 * Lights the scene from a player's flashlight or a headlight. While the light is on, each
 * RefreshLight call traces the surroundings, works out where the light sits and passes it on,
 * either as a projected light held by a shadow handle or as an engine dynamic light. The
 * flashlight picks its style from r_newflashlight at every refresh and releases the other style's
 * light afterwards, so the variable can change while the light is on. The headlight uses the
 * projected style alone and shares the submit step.
 */
#include "effects/flashlighteffect.h"

#include <new>

#include "engine/engineclient.h"
#include "engine/enginetrace.h"
#include "engine/globals.h"
#include "entities/bullets.h"
#include "entities/c_baseentity.h"
#include "animation/c_baseanimating.h"
#include "frame/engineinterfaces.h"
#include "math/fastmath.h"

namespace {

constexpr int32_t kVarFlags = 0x4000;

// With no engine client to ask, the projected style counts as supported.
bool ProjectedStyleSupported() {
    return !g_pEngineClient || g_pEngineClient->GetDXSupportLevel() >= CFlashlightEffect::kProjectedSupportLevel;
}

// The projected style needs hardware the engine may not have: the variable
// is held at 0 there. Setting it from inside its own callback calls the
// callback again; the guard keeps that to one level.
void NewFlashlightChanged(ConVar* var, const char*) {
    static bool s_bInCallback = false;
    if (s_bInCallback || var->GetInt() == 0 || ProjectedStyleSupported()) return;
    s_bInCallback = true;
    var->SetIntValue(0);
    s_bInCallback = false;
}

// How many of the coming CHeadlightEffect::Create calls are to return null.
int32_t g_nFailingHeadlights = 0;

}  // namespace

ConVar r_newflashlight("r_newflashlight", "1", kVarFlags, "", NewFlashlightChanged);
ConVar r_flashlightlockposition("r_flashlightlockposition", "0", kVarFlags, "");
ConVar r_flashlightfov("r_flashlightfov", "45.0", kVarFlags, "");
ConVar r_flashlightoffsetx("r_flashlightoffsetx", "10.0", kVarFlags, "");
ConVar r_flashlightoffsety("r_flashlightoffsety", "-20.0", kVarFlags, "");
ConVar r_flashlightoffsetz("r_flashlightoffsetz", "24.0", kVarFlags, "");
ConVar r_flashlightnear("r_flashlightnear", "1.0", kVarFlags, "");
ConVar r_flashlightfar("r_flashlightfar", "750.0", kVarFlags, "");
ConVar r_flashlightconstant("r_flashlightconstant", "0.0", kVarFlags, "");
ConVar r_flashlightlinear("r_flashlightlinear", "100.0", kVarFlags, "");
ConVar r_flashlightquadratic("r_flashlightquadratic", "0.0", kVarFlags, "");
ConVar r_flashlightvisualizetrace("r_flashlightvisualizetrace", "0", kVarFlags, "");

// ============================================================================
// The trace filter
// ============================================================================

bool CTraceFilterSkipPlayerAndViewModel::ShouldHitEntity(IHandleEntity* handle, int32_t) {
    // Anything that cannot be resolved to a C_BaseEntity blocks the trace. The cast below requires
    // each handle given to this filter to be an IClientUnknown.
    if (!handle) return true;
    auto* unknown = static_cast<IClientUnknown*>(handle);
    if (!unknown->GetClientEntity()) return true;
    C_BaseEntity* entity = unknown->GetEntityBase();
    if (!entity) return true;
    // Players and view models sit around the eye where the traces start; if they blocked, the
    // light would stop on its own carrier.
    if (entity->IsPlayerEntity()) return false;
    if (C_BaseAnimating* animating = entity->AsAnimating(); animating && animating->IsViewModelEntity())
        return false;
    // Both debris groups let the beam through, so loose pieces do not make the light jump back and
    // forth.
    const int32_t group = entity->m_CollisionGroup;
    return group != kCollisionGroupDebris && group != kCollisionGroupInteractiveDebris;
}

// ============================================================================
// The flashlight
// ============================================================================

CFlashlightEffect::CFlashlightEffect(int32_t entityIndex) : m_nEntityIndex(entityIndex) {
    // The change callback handles later sets; this covers a variable that already holds 1 when the
    // light is made.
    if (!ProjectedStyleSupported()) r_newflashlight.SetIntValue(0);
}

// Releases both styles, since either may be held; each release does nothing when its light is
// absent.
CFlashlightEffect::~CFlashlightEffect() {
    ReleaseDynamic();
    ReleaseProjected();
}

void CFlashlightEffect::TurnOn() {
    m_bIsOn = true;
    // Restarts the pull-back at 1 unit, so the distance reached before the light was last used
    // does not carry over.
    m_flDistMod = 1.0f;
}

void CFlashlightEffect::RefreshLight(const Vector& position, const Vector& forward, const Vector& right,
                                     const Vector& up, float distance) {
    if (!m_bIsOn) return;
    if (r_newflashlight.GetInt() != 0)
        UpdateProjected(position, forward, right, up);
    else
        UpdateOld(position, forward, distance);
}

void CFlashlightEffect::UpdateProjected(const Vector& position, const Vector& forward, const Vector&,
                                        const Vector& up) {
    const Vector mins(-kTraceHalfSize, -kTraceHalfSize, -kTraceHalfSize);
    const Vector maxs(kTraceHalfSize, kTraceHalfSize, kTraceHalfSize);
    CTraceFilterSkipPlayerAndViewModel filter;
    TraceResult tr;

    // The light starts a little below the eye, unless that spot is blocked.
    Vector start = position + up * r_flashlightoffsety.GetFloat();
    // The offset is r_flashlightoffsety along up, so the default of -20 moves the start 20 units
    // down. Any hit on the way puts the start back at the eye, which keeps the light from starting
    // inside an obstacle.
    Trace_HullFiltered(position, start, mins, maxs, kOffsetTraceMask, &filter, &tr);
    if (tr.fraction != 1.0f) start = position;

    // Starts at the lowered point but aims at a point on the eye's own line, so the beam tilts to
    // meet the centre of the view at the far distance.
    Trace_HullFiltered(start, position + forward * r_flashlightfar.GetFloat(), mins, maxs, kLightTraceMask,
                       &filter, &tr);
    const Vector ahead = tr.endpos;
    // The result struct is reused here, which is why the end of the forward trace was copied out
    // first.
    Trace_HullFiltered(start, position - forward * kBackOffReach, mins, maxs, kLightTraceMask, &filter, &tr);
    const Vector behind = tr.endpos;

    // A wall close ahead pulls the light back so that its cone still
    // spreads, but never through whatever lies behind.
    const float toWall = Vector_Length(ahead - start);
    // The nearer the wall, the larger the pull-back: a wall at a quarter of kBackOffReach asks for
    // three quarters of it, and one beyond the reach asks for none.
    const float target = toWall <= kBackOffReach ? kBackOffReach - toWall : 0.0f;
    // Closes a fixed share of the remaining gap on each call, so the light glides rather than
    // jumps when a wall comes near. The value must persist between calls for this to work.
    m_flDistMod += (target - m_flDistMod) * kBackOffRate;
    const float room = Vector_Length(behind - start);
    // The limit is stored, not just applied, so the next call eases on from the limited distance.
    if (room < m_flDistMod) m_flDistMod = room;

    Vector direction = ahead - start;
    Vector_NormalizeReturnLength(direction);
    // If the trace ended where it began there is no direction to normalise, and the view direction
    // stands in.
    if (direction.x == 0.0f && direction.y == 0.0f && direction.z == 0.0f) direction = forward;
    const Vector origin = start - direction * m_flDistMod;

    if (r_flashlightvisualizetrace.GetInt() != 0 && g_pDebugOverlay) {
        g_pDebugOverlay->AddBoxOverlay(ahead, mins, maxs, QAngle(0.0f, 0.0f, 0.0f), 0, 0, 255, 16, 0.0f);
        g_pDebugOverlay->AddLineOverlay(origin, ahead, 255, 0, 0, false, 0.0f);
    }

    ProjectedLightState state;
    state.direction = direction;
    state.position = origin;
    state.nearDistance = r_flashlightnear.GetFloat();
    state.farDistance = r_flashlightfar.GetFloat();
    // Both angles take the same variable, unlike the headlight, which has one constant for each.
    state.horizontalFovDegrees = r_flashlightfov.GetFloat();
    state.fovDegrees = r_flashlightfov.GetFloat();
    state.quadraticAttenuation = r_flashlightquadratic.GetFloat();
    state.linearAttenuation = r_flashlightlinear.GetFloat();
    state.constantAttenuation = r_flashlightconstant.GetFloat();
    state.color[0] = state.color[1] = state.color[2] = 1.0f;
    SubmitProjected(state, true);

    // Puts out the dynamic light left from the other style, if there is one.
    ReleaseDynamic();
}

void CFlashlightEffect::UpdateOld(const Vector& position, const Vector& forward, float distance) {
    // The engine can hand a dynamic light record to another owner. A key that is no longer this
    // entity's index means the record is lost, so a new one is requested instead of writing over
    // the other owner's light.
    if (!m_pPointLight || m_pPointLight->key != m_nEntityIndex) {
        m_pPointLight = g_pEngineEffects ? g_pEngineEffects->CL_AllocDlight(m_nEntityIndex) : nullptr;
        if (m_pPointLight) {
            m_pPointLight->flags = 0;
            m_pPointLight->radius = kOldStyleRadius;
        }
    }
    if (m_pPointLight) {
        dlight_t& light = *m_pPointLight;
        light.direction = forward;
        CTraceFilterSkipPlayerAndViewModel filter;
        TraceResult tr;
        Trace_LineFiltered(position, position + forward * distance, kOldStyleTraceMask, &filter, &tr);
        // The light sits where the beam lands, not at the eye.
        light.origin = tr.endpos;

        // Dimmer past the full-brightness reach, by the square of the ratio.
        const float reached = distance * tr.fraction;
        // At twice the full-brightness distance k is 0.5, level is 63.75 and the stored byte is
        // 63. A reach of 0 takes the first branch, so there is no division by zero.
        const float k = reached < kOldStyleFullDistance ? 1.0f : kOldStyleFullDistance / reached;
        const float level = k * k * 255.0f;
        // Held inside the byte: a NaN or negative distance from the caller
        // must not reach the conversion.
        const uint8_t byte = !(level > 0.0f) ? 0 : level >= 255.0f ? 255 : static_cast<uint8_t>(level);
        light.radius = kOldStyleRadius;
        light.r = light.g = light.b = byte;
        light.exponent = 0;
        // Each refresh extends the life a little, so the light goes out by itself soon after the
        // refreshes stop.
        light.die = engineglobals::Now() + kOldStyleLife;
        if (g_pRenderView) g_pRenderView->TouchLight(&light);
    }
    ReleaseProjected();
}

// Creates the projected light on first use and updates it afterwards. The position lock holds back
// only the updates: the first state still goes in, and the shadow is refreshed either way.
void CFlashlightEffect::SubmitProjected(const ProjectedLightState& state, bool honourLock) {
    if (!g_pClientShadowMgr) return;
    if (m_FlashlightHandle == SHADOW_HANDLE_INVALID) {
        m_FlashlightHandle = g_pClientShadowMgr->CreateFlashlightShadow(state);
    } else if (!honourLock || r_flashlightlockposition.GetInt() == 0) {
        g_pClientShadowMgr->SetFlashlightState(m_FlashlightHandle, state);
    }
    // A manager with no room hands out no handle; there is nothing to refresh.
    if (m_FlashlightHandle != SHADOW_HANDLE_INVALID) g_pClientShadowMgr->RefreshShadow(m_FlashlightHandle, true);
}

void CFlashlightEffect::ReleaseProjected() {
    if (m_FlashlightHandle == SHADOW_HANDLE_INVALID) return;
    if (g_pClientShadowMgr) g_pClientShadowMgr->DestroyFlashlightShadow(m_FlashlightHandle);
    // The handle is forgotten even if the manager is gone, so a later submit creates a new light
    // instead of using a dead handle.
    m_FlashlightHandle = SHADOW_HANDLE_INVALID;
}

void CFlashlightEffect::ReleaseDynamic() {
    // Another owner may have taken the record over since: only ours is put out.
    if (m_pPointLight && m_pPointLight->key == m_nEntityIndex) m_pPointLight->die = engineglobals::Now();
    // Dropping the pointer makes the next UpdateOld request a record again.
    m_pPointLight = nullptr;
}

// ============================================================================
// The headlight
// ============================================================================

CHeadlightEffect* CHeadlightEffect::Create() {
    // Uses up one forced failure per call. Callers must handle null in any case, because the
    // allocation below also returns null when memory runs out.
    if (g_nFailingHeadlights > 0) {
        --g_nFailingHeadlights;
        return nullptr;
    }
    return new (std::nothrow) CHeadlightEffect;
}

// Replaces the remaining count rather than adding to it; 0 or less stops the forced failures.
void CHeadlightEffect::FailNextCreations(int32_t n) { g_nFailingHeadlights = n; }

void CHeadlightEffect::RefreshLight(const Vector& position, const Vector& forward, const Vector& right,
                                    const Vector& up, float) {
    if (!m_bIsOn) return;
    CTraceFilterSkipPlayerAndViewModel filter;
    TraceResult tr;
    // The three vectors are added at the length given, so the caller's scaling sets how far the
    // lamp sits from the position. The trace stops the lamp at the first obstacle on that path.
    Trace_LineFiltered(position, position + right + up + forward, kOldStyleTraceMask, &filter, &tr);

    ProjectedLightState state;
    state.direction = forward;
    // Only the copy is normalised, because the offset above needed the original length.
    Vector_NormalizeReturnLength(state.direction);
    state.position = tr.endpos;
    state.nearDistance = r_flashlightnear.GetFloat();
    state.farDistance = r_flashlightfar.GetFloat();
    state.horizontalFovDegrees = kHorizontalFov;
    state.fovDegrees = kVerticalFov;
    // Attenuation is fixed here, so of the flashlight's variables only the near and far distances
    // affect a headlight.
    state.quadraticAttenuation = 0.0f;
    state.linearAttenuation = 0.0f;
    state.constantAttenuation = 1.0f;
    state.color[0] = state.color[1] = state.color[2] = 1.0f;
    // Passing false makes the headlight keep following its vehicle's position even while
    // r_flashlightlockposition is set.
    SubmitProjected(state, false);
}
