/*
 * Runs the life of a pooled client-side entity: reset, per-frame step, expiry and drawing. Prepare
 * clears the flag word, and the bits set afterwards choose the behaviour. Frame saves the starting
 * position, moves the entity, advances its animation, then handles collision, light, gravity and
 * wind; collision depends on that saved position. IsActive decides expiry from m_dieTime, which
 * other steps also write to end the entity. DrawModel draws sprites itself and passes studio
 * models to DrawStudioModel.
 */
#include "effects/c_localtempentity.h"

#include <algorithm>
#include <cmath>

#include "effects/tempents.h"
#include "effects/wind.h"
#include "engine/enginerender.h"
#include "engine/enginetrace.h"
#include "frame/cliententitylist.h"
#include "frame/engineinterfaces.h"
#include "frame/gamemovement.h"
#include "frame/modelcache.h"
#include "frame/tracefilters.h"
#include "math/fastmath.h"
#include "math/mathlib.h"
#include "plinth/profile.h"
#include "render/viewvectors.h"

namespace {

// The world alone: entities are never offered.
class CWorldOnlyFilter final : public ITraceFilter {
public:
    bool ShouldHitEntity(IHandleEntity*, int32_t) override { return false; }
    TraceType_t GetTraceType() const override { return TRACE_WORLD_ONLY; }
};

// What the step traces against: solid, moveable, window, grate and the
// monster-clip contents.
constexpr uint32_t kTempEntTraceMask = 0x0200400Bu;
// Gravity, rotation, half gravity, the piece mark and world collision: what
// a piece lying still no longer needs.
constexpr int32_t kTentRestClears =
    kTentGravity | kTentRotate | kTentHalfGravity | kTentPieceMark | kTentCollideWorld;

// Moves `value` towards `target` by at most `step`, never past it.
float Approach(float target, float value, float step) {
    // Approaching 30 in steps of 50, a value of 0 becomes 30 and a value of 100 becomes 50. The
    // step must not be negative, or the value would move away from the target.
    if (value < target) return std::min(value + step, target);
    return std::max(value - step, target);
}

}  // namespace

void C_LocalTempEntity::Prepare(const model_t* model, float startTime) {
    ResetInterpolation();
    ResetState();
    index = -1;
    // A default life of 0.75 seconds, so a start at 10.0 expires after 10.75 unless m_dieTime is
    // set again after this call.
    m_dieTime = startTime + 0.75f;
    m_flags = 0;
    SetModelObject(model);
    m_nRenderMode = kRenderNormal;
    m_nRenderFX = 0;
    m_nSkin = 0;
    m_nBody = 0;
    m_hitSound = 0;
    m_flickerFrame = 0;
    m_fadeSpeed = 0.5f;
    m_attachedPlayer = -1;
    m_bounceFactor = 1.0f;
}

// More than a query: past the die time it also writes the fading alpha and may change the render
// mode.
bool C_LocalTempEntity::IsActive() {
    bool active = true;
    const float remaining = m_dieTime - engineglobals::Now();
    if (remaining < 0.0f) {
        if (m_flags & kTentFadeOut) {
            if (m_nRenderMode == kRenderNormal) m_nRenderMode = 2;
            // The remaining time is negative here. With a render amount of 200 and a fade speed of
            // 0.5, one second past the die time gives (-0.5 + 1) * 200 = 100, and two seconds past
            // gives 0, which ends the entity.
            const float alpha = (remaining * m_fadeSpeed + 1.0f) * static_cast<float>(m_renderAmount);
            // NaN and anything at or below 0 end the fade.
            if (!(alpha > 0.0f)) {
                m_clrRender[3] = 0;
                active = false;
            } else {
                m_clrRender[3] = static_cast<uint8_t>(std::min(alpha, 255.0f));
            }
        } else {
            active = false;
        }
    }
    // Overrides the result above, so a passed die time does not end such an entity. A die time of
    // exactly 0 does, and that is what a finished animation sets in Frame.
    if (m_flags & kTentNeverDie) active = m_dieTime != 0.0f;
    return active;
}

void C_LocalTempEntity::StepPosition(float frameTime, float now) {
    if (m_flags & kTentAttached) {
        C_BaseEntity* player =
            m_attachedPlayer >= 0 ? ClientEntityList().BaseEntityAtIndex(m_attachedPlayer) : nullptr;
        // If the player cannot be found, the entity stays where it was. The return below skips all
        // velocity motion.
        if (player) SetParentRelativePosition(player->GetWorldPosition() + m_attachOffset);
        return;
    }
    Vector origin = GetParentRelativePosition();
    if (m_flags & kTentSineWave) {
        // The base travels with the velocity while the sway is computed afresh around it, so the
        // sway does not build up. At scale 0.5 it reaches 5 units in x and 4 in y. The z velocity
        // serves both as climb speed and as a phase that sets entities apart.
        m_waveBaseX += frameTime * m_velocity.x;
        m_waveBaseY += frameTime * m_velocity.y;
        origin.x = m_waveBaseX + 10.0f * m_scale * std::sin(now + m_velocity.z);
        origin.y = m_waveBaseY + 8.0f * m_scale * std::sin(5.5f * now + m_velocity.z + 0.7f);
        origin.z += frameTime * m_velocity.z;
    } else if (m_flags & kTentSpiral) {
        origin.x += frameTime * m_velocity.x + 8.0f * std::sin(20.0f * now);
        origin.y += frameTime * m_velocity.y + 4.0f * std::sin(30.0f * now);
        origin.z += frameTime * m_velocity.z;
    } else {
        origin = origin + m_velocity * frameTime;
    }
    SetParentRelativePosition(origin);
}

bool C_LocalTempEntity::StepCollision(float frameTime, float gravityStep) {
    if (!g_pEngineTrace) return false;
    const Vector origin = GetParentRelativePosition();
    RaySweep ray;
    ray.Init(m_prevOrigin, origin);
    TraceResult trace;
    if (m_flags & kTentCollideAll) {
        // Without the skip-owner flag no entity is exempted, and the owner can be hit like any
        // other.
        IHandleEntity* pass = (m_flags & kTentSkipOwner) ? GetOwningEntity() : nullptr;
        CTraceFilterSimple filter(pass, 0);
        g_pEngineTrace->TraceRay(ray, kTempEntTraceMask, &filter, &trace);
        // The player it follows is no obstacle.
        if (trace.fraction != 1.0f && trace.entity && m_attachedPlayer >= 0 &&
            trace.entity == ClientEntityList().BaseEntityAtIndex(m_attachedPlayer))
            trace.fraction = 1.0f;
    } else {
        CWorldOnlyFilter filter;
        g_pEngineTrace->TraceRay(ray, kTempEntTraceMask, &filter, &trace);
    }
    if (trace.fraction == 1.0f) return false;

    // Goes back to the start of the step and advances by the part of it that was free. At 300
    // units a second, a 0.1 second step and a fraction of 0.5, that is 15 units.
    SetParentRelativePosition(m_prevOrigin + m_velocity * (trace.fraction * frameTime));
    float damping = m_bounceFactor;
    if (m_flags & (kTentGravity | kTentHalfGravity)) {
        damping *= 0.5f;
        // Tests for a nearly level floor and a fall no faster than three steps of gravity. With
        // gravity 800 and a 0.01 second step, the limit is 24 units a second.
        if (trace.planeNormal.z > 0.9f && m_velocity.z <= 0.0f && m_velocity.z >= -3.0f * gravityStep) {
            m_flags &= ~kTentRestClears;
            damping = 0.0f;
            QAngle angles = GetParentRelativeRotation();
            angles.x = 0.0f;
            angles.z = 0.0f;
            SetParentRelativeRotation(angles);
        }
    }
    if (m_flags & kTentRegroupOnHit) {
        m_renderGroup = kTempEntOwnKindGroup;
        m_flags &= ~kTentRegroupOnHit;
    }
    // Comes before the kill test, so a piece that dies on impact still makes its sound.
    if (m_hitSound && g_pTempEnts) g_pTempEnts->PlayBounceSound(this, damping);

    if (m_flags & kTentCollideKill) {
        // Without this the entity would start a fade after impact instead of vanishing.
        m_flags &= ~kTentFadeOut;
        m_dieTime = engineglobals::Now();
        return true;
    }
    if (damping != 0.0f) {
        const Vector& normal = trace.planeNormal;
        // Mirrors the velocity about the surface. On a floor with normal (0, 0, 1), (10, 0, -40)
        // becomes (10, 0, 40), and a damping of 0.5 then leaves (5, 0, 20).
        m_velocity = m_velocity + normal * (-2.0f * DotProduct(m_velocity, normal));
        QAngle angles = GetParentRelativeRotation();
        angles.y = -angles.y;
        if (damping != 1.0f) {
            m_velocity = m_velocity * damping;
            angles = QAngle(angles.x * 0.9f, angles.y * 0.9f, angles.z * 0.9f);
        }
        SetParentRelativeRotation(angles);
    }
    return true;
}

bool C_LocalTempEntity::Frame(float frameTime, int32_t flickerCounter) {
    const float now = engineglobals::Now();
    const float gravityStep = frameTime * sv_gravity.GetFloat();

    // Must be taken before StepPosition, since StepCollision traces from here to the new place.
    m_prevOrigin = GetParentRelativePosition();
    StepPosition(frameTime, now);

    if (m_flags & kTentAnimate) {
        m_frame += frameTime * m_frameRate;
        if (m_frame >= m_lastFrame) {
            // Keeps only the fraction, so 12.3 wraps to 0.3 and a loop loses no time. Without the
            // loop flag, the zero die time and the false result end the entity, and the rest of
            // the step is skipped.
            m_frame -= std::floor(m_frame);
            if (!(m_flags & kTentAnimateLoop)) {
                m_dieTime = 0.0f;
                return false;
            }
        }
    } else if (m_flags & kTentCycleFrames) {
        m_frame += frameTime * 10.0f;
        if (m_frame >= m_lastFrame) m_frame -= std::floor(m_frame);
    }

    if (m_flags & kTentGrow) m_scale += frameTime * 0.5f;
    if (m_flags & kTentRotate) {
        const QAngle& angles = GetParentRelativeRotation();
        SetParentRelativeRotation(QAngle(angles.x + m_angularVelocity.x * frameTime,
                                         angles.y + m_angularVelocity.y * frameTime,
                                         angles.z + m_angularVelocity.z * frameTime));
    }

    bool hit = false;
    if (m_flags & (kTentCollideAll | kTentCollideWorld)) hit = StepCollision(frameTime, gravityStep);

    if ((m_flags & kTentFlicker) && flickerCounter == m_flickerFrame && g_pEngineEffects) {
        if (dlight_t* light = g_pEngineEffects->CL_AllocDlight(kTempEntFlickerLightKey)) {
            light->origin = GetParentRelativePosition();
            light->radius = 60.0f;
            light->r = 255;
            light->g = 120;
            light->b = 0;
            light->die = now + 0.01f;
        }
    }

    // Gravity is left out on a step that hit something, so the velocity after a bounce is not
    // reduced at once. If both gravity flags are set, full gravity wins.
    if (!hit) {
        if (m_flags & kTentGravity)
            m_velocity.z -= gravityStep;
        else if (m_flags & kTentHalfGravity)
            m_velocity.z -= gravityStep * 0.5f;
    }

    if (m_flags & kTentWindDrift) {
        Vector wind;
        GetEnvWind(now, wind);
        // Changes by at most 50 units a second for each second, so a 0.02 second step moves it by
        // 1. The vertical speed is left to gravity.
        m_velocity.x = Approach(wind.x, m_velocity.x, 50.0f * frameTime);
        m_velocity.y = Approach(wind.y, m_velocity.y, 50.0f * frameTime);
    }
    return true;
}

int32_t C_LocalTempEntity::DrawModel(int32_t flags) {
    const model_t* model = GetModel();
    if (!model || !g_pModelInfo) return 0;

    if (m_flags & kTentViewFade) {
        Vector direction = GetWorldPosition() - View_MainOrigin();
        Vector_NormalizeInline(direction);
        const float d = DotProduct(direction, m_surfaceNormal);
        if (d > 0.0f) {
            const float amount = static_cast<float>(m_renderAmount);
            // Falls from the full amount at d = 0 to nothing at 0.3. With an amount of 200, d =
            // 0.15 gives 100. The clamp below keeps the alpha at 1 or more.
            const float alpha = amount - std::min(d, 0.3f) * 3.3333333f * amount;
            m_clrRender[3] = static_cast<uint8_t>(std::clamp(alpha, 1.0f, 255.0f));
        }
    }

    switch (g_pModelInfo->GetModelType(model)) {
        case MODEL_TYPE_SPRITE: {
            // For a sprite, m_nBody is the index of the entity it is attached to, and values below
            // 1 mean none. For a studio model it is passed on as the body.
            C_BaseEntity* attachedTo = m_nBody >= 1 ? C_BaseEntity::GetEntityAtIndex(m_nBody) : nullptr;
            return DrawSprite(this, model, GetWorldPosition(), GetWorldRotation(), m_frame, attachedTo,
                              m_nSkin, m_nRenderMode, m_nRenderFX, m_clrRender[3], m_clrRender[0],
                              m_clrRender[1], m_clrRender[2], m_scale, 1.0f);
        }
        case MODEL_TYPE_STUDIO:
            return DrawStudioModel(flags);
        default:
            return 0;
    }
}

int32_t C_LocalTempEntity::DrawStudioModel(int32_t flags) {
    PROFILE_SCOPE("C_LocalTempEntity::DrawStudioModel", "Other Model Rendering");
    const model_t* model = GetModel();
    if (!model || !g_pModelInfo || g_pModelInfo->GetModelType(model) != MODEL_TYPE_STUDIO) return 0;
    // Taken before the studio header is fetched and held until return, so it covers both ways of
    // drawing.
    CModelCacheLock lock;
    if (!GetStudioHeader()) return 0;
    // Stands ahead of the renderer check, so a custom draw works without g_pModelRender. Sprites
    // do not come this way and ignore m_customDraw.
    if (m_customDraw) return m_customDraw(this, flags);
    if (!g_pModelRender) return 0;
    return g_pModelRender->DrawModel(flags, this, MODEL_INSTANCE_INVALID, index, model, GetWorldPosition(),
                                     GetWorldRotation(), m_nSkin, m_nBody, m_nHitboxSet);
}
