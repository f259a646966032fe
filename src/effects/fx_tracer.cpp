#include "effects/fx_tracer.h"

#include <cmath>
#include <new>

#include "effects/clientsideeffects.h"
#include "effects/dispatcheffect.h"
#include "effects/particlemgr.h"
#include "effects/recipientfilter.h"
#include "engine/engineclient.h"
#include "engine/enginerender.h"
#include "engine/enginesound.h"
#include "engine/materialsystem.h"
#include "entities/c_basecombatweapon.h"
#include "entities/c_baseplayer.h"
#include "entities/c_baseviewmodel.h"
#include "entities/collisionmaths.h"
#include "entities/effectdata.h"
#include "frame/clienteffectprecache.h"
#include "frame/engineinterfaces.h"
#include "frame/enginerandomdraw.h"
#include "lattice/libconnect.h"
#include "math/fastmath.h"
#include "math/mathlib.h"
#include "plinth/dbg.h"
#include "plinth/profile.h"
#include "render/viewvectors.h"

namespace {

constexpr const char* kTracerMaterial = "effects/spark";
// The near-miss sounds go out on the weapon channel.
constexpr int32_t kWhizChannel = 6;
// How far below the eye the default whiz listens: a bullet passing the
// chest sounds as near as one passing the head.
constexpr float kListenerDrop = 24.0f;
// The local player's own tracer only flashes.
constexpr float kPlayerTracerLife = 0.01f;

CBulletWhizTimer g_BulletWhizTimer;

bool IsFinite(const Vector& v) { return FX_IsFiniteVector(v); }

// The engine takes a sound level, not an attenuation: the attenuation the
// near miss wants goes back to the level that gives it. Rounded, since
// 20 / (20 / n) need not come back as exactly n in floats.
int32_t LevelForAttenuation(float attenuation) {
    if (attenuation <= 0.0f) return 0;
    return static_cast<int32_t>(std::lround(20.0f / attenuation + 50.0f));
}

}  // namespace

CBulletWhizTimer& BulletWhizTimer() { return g_BulletWhizTimer; }

// ============================================================================
// Origin
// ============================================================================

Vector GetTracerOrigin(const CEffectData& data) {
    const Vector start = data.m_vStart;
    if (!(data.m_fFlags & TRACER_FLAG_USEATTACHMENT)) return start;
    IClientRenderable* renderable = data.ResolveRenderable();
    if (!renderable) return start;

    // The local player sees their own weapon on the view model, whose muzzle
    // is where the shot appears to leave.
    const auto* weapon = dynamic_cast<C_BaseCombatWeapon*>(data.ResolveEntity());
    if (weapon && weapon->IsHeldByLocalPlayer()) {
        if (C_BaseViewModel* viewModel = C_BasePlayer::LocalPlayer()->GetHandViewModel(0))
            renderable = viewModel;
    }

    Vector origin;
    QAngle angles;
    if (renderable->GetAttachmentPose(data.m_nAttachmentIndex, origin, angles)) return origin;
    const char* modelName = nullptr;
    if (g_pModelInfo && renderable->GetModelObject())
        modelName = g_pModelInfo->GetModelName(renderable->GetModelObject());
    DevMsg("GetTracerOrigin: Couldn't find attachment %d on model %s\n", data.m_nAttachmentIndex,
           modelName ? modelName : "");
    return start;
}

// ============================================================================
// Streaks
// ============================================================================

void FX_Tracer(const Vector& start, const Vector& end, float speed, bool makeWhiz) {
    PROFILE_SCOPE("FX_Tracer", kParticleEffectBudgetGroup);
    Vector direction = end - start;
    const float distance = Vector_NormalizeReturnLength(direction);
    // A speed of 0 or less would give a streak that never arrives (or a
    // life of infinity); a non-finite end one that never ends.
    if (distance >= kMinTracerDistance && std::isfinite(distance) && std::isfinite(speed) && speed > 0.0f) {
        const float length = EngineRandomFloat(64.0f, 128.0f);
        const float width = EngineRandomFloat(0.75f, 0.9f);
        FX_QueueDiscreetLine(start, direction, speed, length, distance, width, (length + distance) / speed,
                             kTracerMaterial);
    }
    if (makeWhiz) FX_TracerWhiz(start, end, TRACER_TYPE_DEFAULT);
}

void FX_PlayerTracer(const Vector& start, const CEffectData& data) {
    PROFILE_SCOPE("FX_PlayerTracer", kParticleEffectBudgetGroup);
    if (!IsFinite(start) || !IsFinite(data.m_vOrigin)) return;
    Vector direction = data.m_vOrigin - start;
    const float distance = Vector_NormalizeReturnLength(direction);
    if (distance < kMinTracerDistance) return;
    // Drawn one at a time: the stream's order is part of the effect.
    const float offset = EngineRandomFloat(-24.0f, 64.0f) + 8.0f;
    const Vector lineStart = start + direction * offset;
    const float reach = EngineRandomFloat(0.1f, 0.6f) * distance;
    const Vector lineEnd = lineStart + direction * reach;
    const float width = EngineRandomFloat(0.5f, 0.75f);
    g_pEffectsList->AddEffect(new (std::nothrow) CFXStaticLine("Tracer", lineStart, lineEnd, width,
                                                               kPlayerTracerLife, kTracerMaterial, 0));
}

// ============================================================================
// Near misses
// ============================================================================

void FX_TracerWhiz(const Vector& start, const Vector& end, int32_t type) {
    Vector listener = View_MainOrigin();
    float whizDistance = 72.0f;
    float pauseLeast = 0.1f;
    float pauseMost = 0.1f;
    const char* script = nullptr;
    switch (type) {
        case TRACER_TYPE_DEFAULT:
            script = "Bullets.DefaultNearmiss";
            break;
        case TRACER_TYPE_GUNSHIP:
            script = "Bullets.GunshipNearmiss";
            break;
        case TRACER_TYPE_STRIDER:
            script = "Bullets.StriderNearmiss";
            break;
        case TRACER_TYPE_WATERBULLET:
            script = "Underwater.BulletImpact";
            whizDistance = 48.0f;
            pauseLeast = 0.3f;
            pauseMost = 0.6f;
            break;
        default:
            return;
    }
    // A path that is not a number is near nothing; its distance would
    // compare as neither near nor far.
    if (!IsFinite(start) || !IsFinite(end) || !IsFinite(listener)) return;

    if (type == TRACER_TYPE_DEFAULT) {
        float alongBullet = 0.0f;
        float below = 0.0f;
        ClosestApproachOfLines(start, end - start, listener, Vector(0.0f, 0.0f, -1.0f), alongBullet, below);
        listener.z -= below > 1.0f ? kListenerDrop : kListenerDrop * (below > 0.0f ? below : 0.0f);
        whizDistance = 24.0f;
    }

    const float now = g_pGlobals ? g_pGlobals->curtime : 0.0f;
    CBulletWhizTimer& timer = BulletWhizTimer();
    if (timer.NextWhizTime() - now > 0.0f) return;
    if (Segment_DistanceSquared(listener, start, end) >= whizDistance * whizDistance) return;

    SoundParams_t params;
    if (C_BaseEntity::GetParametersForSound(script, params, nullptr) && g_pEngineSound) {
        Vector direction = end - start;
        Vector_NormalizeReturnLength(direction);
        const float attenuation = params.soundlevel < 51 ? 4.0f : 20.0f / static_cast<float>(params.soundlevel - 50);
        CLocalPlayerFilter filter;
        g_pEngineSound->EmitSound(filter, 0, kWhizChannel, params.soundname, params.volume,
                                  LevelForAttenuation(attenuation), 0, params.pitch, &start, &direction, nullptr,
                                  true, 0.0f, -1);
    }
    timer.SetNextWhizTime(now + EngineRandomFloat(pauseLeast, pauseMost));
}

// ============================================================================
// Registrations
// ============================================================================

namespace {

void TracerCallback(const CEffectData& data) {
    C_BasePlayer* local = C_BasePlayer::LocalPlayer();
    if (!local) return;
    const Vector start = GetTracerOrigin(data);

    const int32_t entityIndex = data.ResolveEntityIndex();
    if (entityIndex != 0 && entityIndex == local->GetEntityIndex()) {
        // Drawn from beside the eye rather than the muzzle, so the player
        // sees their own shot leave the screen's edge.
        QAngle angles;
        if (g_pEngineClient) g_pEngineClient->GetViewAngles(angles);
        Vector right;
        QAngle_ToBasis(angles, nullptr, &right, nullptr);
        Vector point = data.m_vStart + right * 4.0f;
        point.z -= 0.5f;
        FX_PlayerTracer(point, data);
        return;
    }
    const float speed = data.m_flScale == 0.0f ? kDefaultTracerSpeed : data.m_flScale;
    FX_Tracer(start, data.m_vOrigin, speed, (data.m_fFlags & TRACER_FLAG_WHIZ) != 0);
}

void TracerSoundCallback(const CEffectData& data) {
    const Vector start = GetTracerOrigin(data);
    FX_TracerWhiz(start, data.m_vOrigin, data.m_fFlags);
}

CClientEffectRegistration g_TracerRegistration("Tracer", TracerCallback);
CClientEffectRegistration g_TracerSoundRegistration("TracerSound", TracerSoundCallback);

// Holds the tracer materials for the level, so that the first shot does
// not load them mid-fight.
CLIENTEFFECT_REGISTER_BEGIN(PrecacheEffectsTest)
CLIENTEFFECT_MATERIAL("effects/spark")
CLIENTEFFECT_MATERIAL("effects/gunshiptracer")
CLIENTEFFECT_MATERIAL("effects/bluespark")
CLIENTEFFECT_REGISTER_END()

}  // namespace
