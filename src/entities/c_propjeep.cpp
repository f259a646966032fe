/*
 * Switches a headlight with the networked flag, eases the driver's view towards the driver-eyes
 * attachment, and spawns the dust puff of the WheelDust effect. StepSimulation brings the light
 * into line with m_bHeadlightIsOn, then runs the animated base's step. ClampDriverCommand edits
 * the user command: it times how long the mouse has been still under throttle, blends the view
 * angles once that is long enough, and hands the command to the base, which clamps the blended
 * result. The dust effect shares no state with the entity and is reached through its registered
 * name.
 */
#include "entities/c_propjeep.h"

#include <cmath>
#include <cstddef>

#include "effects/dispatcheffect.h"
#include "effects/flashlighteffect.h"
#include "effects/simpleemitter.h"
#include "engine/engineclient.h"
#include "engine/enginerandom.h"
#include "engine/globals.h"
#include "entities/effectdata.h"
#include "entities/networkedfactory.h"
#include "frame/clientutil.h"
#include "frame/engineinterfaces.h"
#include "frame/enginerandomdraw.h"
#include "frame/netclasses.h"
#include "frame/recvprops.h"
#include "frame/usercmd.h"
#include "lattice/convar.h"
#include "math/fastmath.h"
#include "math/mathlib.h"

ConVar r_JeepViewBlendTo("r_JeepViewBlendTo", "1", 0x4000);
ConVar r_JeepViewBlendToScale("r_JeepViewBlendToScale", "0.03", 0x4000);
ConVar r_JeepViewBlendToTime("r_JeepViewBlendToTime", "1.5", 0x4000);
ConVar r_JeepFOV("r_JeepFOV", "90", 0x4000);

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
// clang-format off
BEGIN_NET_RECV_TABLE(DT_PropJeep)
    NetProp_DataTable("baseclass", 0, 0, &DT_PropVehicleDriveable::g_RecvTable),
    NetProp_Int("m_bHeadlightIsOn", static_cast<int32_t>(offsetof(C_PropJeep, m_bHeadlightIsOn)), 1),
END_NET_RECV_TABLE()
// clang-format on
#pragma GCC diagnostic pop

namespace {

NetClassEntry g_PropJeepClass("CPropJeep", &C_PropJeep::CreateNetworked, nullptr, &DT_PropJeep::g_RecvTable);
CClientEffectRegistration g_WheelDustRegistration("WheelDust", WheelDustEffect);

constexpr float kHeadlightDistance = 1000.0f;

}  // namespace

// The value is copied here, so a later change of r_JeepFOV reaches only jeeps created after it.
// SmoothDriverView reads the copy as the seated field of view.
C_PropJeep::C_PropJeep() { m_ViewSmoothingData.seatFov = r_JeepFOV.GetFloat(); }

C_PropJeep::~C_PropJeep() {
    delete m_pHeadlight;
    m_pHeadlight = nullptr;
}

IClientNetworkable* C_PropJeep::CreateNetworked(int32_t entityIndex, int32_t serial) {
    return CreateNetworkedEntity<C_PropJeep>(entityIndex, serial);
}

NetClassEntry* C_PropJeep::GetNetClassEntry() { return &g_PropJeepClass; }

void C_PropJeep::StepSimulation() {
    if (m_bHeadlightIsOn) {
        if (!m_pHeadlight) {
            m_pHeadlight = CHeadlightEffect::Create();
            // Tried again next frame; this frame's animation step waits.
            if (!m_pHeadlight) return;
            // Runs once per light, right after creation; later frames only refresh its pose.
            m_pHeadlight->SwitchOn();
        }
        const int32_t attachment = FindAttachment("headlight");
        Vector origin;
        QAngle angles;
        // Attachment numbers start at 1. Without a pose the light is not refreshed this frame but
        // stays alive.
        if (attachment > 0 && GetAttachmentPose(attachment, origin, angles)) {
            Vector forward, right, up;
            QAngle_ToBasis(angles, &forward, &right, &up);
            m_pHeadlight->RefreshLight(origin, forward, right, up, kHeadlightDistance);
        }
    } else if (m_pHeadlight) {
        delete m_pHeadlight;
        m_pHeadlight = nullptr;
    }
    C_BaseAnimating::StepSimulation();
}

void C_PropJeep::ClampDriverCommand(C_BasePlayer* player, CUserCmd* command) {
    if (command && r_JeepViewBlendTo.GetInt() != 0) {
        // Any mouse movement, or a throttle within 0.01 of zero in either direction, starts the
        // wait over, so the blend needs an unbroken stretch of hands-off driving.
        if (command->mouse_dx != 0 || command->mouse_dy != 0 || std::fabs(m_flThrottle) < 0.01f)
            m_flViewBlendTimer = 0.0f;
        else
            m_flViewBlendTimer += g_pGlobals ? g_pGlobals->frametime : 0.0f;
        // With the default 1.5 and frames of 0.02 seconds, the blend begins after roughly 75 still
        // commands and then runs on each command until the timer is reset.
        if (m_flViewBlendTimer > r_JeepViewBlendToTime.GetFloat()) {
            const int32_t attachment = FindAttachment("vehicle_driver_eyes");
            Vector origin;
            QAngle eyes;
            if (attachment > 0 && GetAttachmentPose(attachment, origin, eyes)) {
                // Copied because view_angles is also the output. Each command closes a fixed share
                // of the gap: at 0.03, a gap of 40 degrees shrinks to about 38.8, so the turn
                // slows as it nears the target.
                const QAngle from = command->view_angles;
                Interpolate_Angles(from, eyes, r_JeepViewBlendToScale.GetFloat(), command->view_angles);
            }
        }
    }
    C_PropVehicleDriveable::ClampDriverCommand(player, command);
}

void WheelDustEffect(const CEffectData& data) {
    const float scale = data.m_flScale;
    // The scale comes from the server: without a finite one there is no puff.
    if (!std::isfinite(scale)) return;
    const Vector point = data.m_vOrigin + data.m_vNormal * scale;
    // A finite scale is not enough, since the origin and normal come from the effect data too and
    // the sum can still be infinite or NaN.
    for (float c : {point.x, point.y, point.z})
        if (!std::isfinite(c)) return;

    CSmartPtr<CSimpleEmitter> emitter = CSimpleEmitter::Create("dust");
    if (!emitter) return;
    emitter->SetDepthSortPoint(data.m_vOrigin);
    emitter->SetNearFadeRange(32.0f, 64.0f);

    // Full white stands in when there is no engine client to sample the light.
    Vector light(1.0f, 1.0f, 1.0f);
    if (g_pEngineClient) g_pEngineClient->GetLightForPoint(point, true, light);
    PMaterialHandle material = emitter->FindParticleMaterial("particle/particle_smokegrenade");

    Vector offset;
    offset.SetRandom(-16.0f * scale, 16.0f * scale);
    if (BasicParticle* p = emitter->AddBasicParticle(material, point + offset)) {
        p->m_flLifetime = 0.0f;
        p->m_flDieTime = EngineRandomFloat(0.25f, 0.5f);

        Vector direction;
        direction.SetRandom(-1.0f, 1.0f);
        // Only the sideways scatter is normalized; the lift is added afterwards, so it dominates.
        // At scale 0.5 the added rise is 16 to 32 units per second.
        Vector_NormalizeReturnLength(direction);
        direction.z += EngineRandomFloat(16.0f, 32.0f) * (scale * 2.0f);
        p->m_vecVelocity = direction;

        // One random brightness is shared by the three channels, and the fixed offsets warm the
        // tint. Under light of 1.0, k = 100 gives 116, 108, 100.
        const float k = static_cast<float>(EngineRandomInt(100, 150));
        p->m_uchColor[0] = ByteTruncNaNToZero(k * light.x + 16.0f);
        p->m_uchColor[1] = ByteTruncNaNToZero(k * light.y + 8.0f);
        p->m_uchColor[2] = ByteTruncNaNToZero(k * light.z);

        // At scale 0.5 the starting alpha is drawn from 32 to 64, and it fades to 0 over the
        // particle's life.
        const int32_t alphaLow = static_cast<int32_t>(ByteTruncNaNToZero(64.0f * scale));
        const int32_t alphaHigh = static_cast<int32_t>(ByteTruncNaNToZero(128.0f * scale));
        p->m_uchStartAlpha = static_cast<uint8_t>(EngineRandomInt(alphaLow, alphaHigh));
        p->m_uchEndAlpha = 0;
        // The end range is twice the start range, so the puff spreads as it fades: at scale 0.5 it
        // goes from 8..12 to 16..24.
        p->m_uchStartSize = ByteTruncNaNToZero(static_cast<float>(EngineRandomInt(16, 24)) * scale);
        p->m_uchEndSize = ByteTruncNaNToZero(static_cast<float>(EngineRandomInt(32, 48)) * scale);
        p->m_flRoll = static_cast<float>(EngineRandomInt(0, 360));
        p->m_flRollDelta = EngineRandomFloat(-2.0f, 2.0f);
    }
}
