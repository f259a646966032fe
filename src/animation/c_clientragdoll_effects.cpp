// A burning or dissolving entity goes on burning or dissolving as the
// client ragdoll that replaces it.
#include "animation/c_clientragdoll.h"
#include "effects/c_entitydissolve.h"
#include "effects/c_entityflame.h"
#include "effects/c_firesmoke.h"
#include "effects/recipientfilter.h"
#include "engine/clientinterfaces.h"
#include "engine/globals.h"
#include "entities/entitysound.h"
#include "frame/cliententitylist.h"
#include "frame/clientthinklist.h"
#include "frame/engineinterfaces.h"

namespace {

// A missing hitbox flame of the donor burns with these.
constexpr float kDefaultScaleEnd = 0.2f;
constexpr float kDefaultScaleTimeStart = 1.0f;
constexpr float kDefaultScaleTimeEnd = 2.0f;
// Seconds before a ragdoll's flame runs its first think.
constexpr float kFlameFirstThink = 7.0f;
// Sound level of the burning sound; the client's filter ignores it.
constexpr int32_t kBurningSoundLevel = 75;
// The dissolve's timings on a ragdoll, and those of the core kind, seconds:
// fade-out start, model fade-out start and length, fade-in length.
struct DissolveTimings {
    float fadeOutStart, modelFadeOutStart, modelFadeOutLength, fadeInLength;
};
constexpr DissolveTimings kDissolveTimings = {2.0f, 1.9f, 0.1f, 1.0f};
constexpr DissolveTimings kCoreDissolveTimings = {0.2f, 0.1f, 0.05f, 0.1f};

void SetTimings(C_EntityDissolve* dissolve, const DissolveTimings& t) {
    dissolve->m_flFadeOutStart = t.fadeOutStart;
    dissolve->m_flFadeOutModelStart = t.modelFadeOutStart;
    dissolve->m_flFadeOutModelLength = t.modelFadeOutLength;
    dissolve->m_flFadeInLength = t.fadeInLength;
}

C_BaseEntity* EffectOf(C_BaseEntity* entity) {
    return entity ? ClientEntityList().BaseEntityFromHandle(entity->m_hEffectEntity) : nullptr;
}

// Follows the ragdoll, starting at its origin.
void HangOn(C_BaseEntity* effect, C_ClientRagdoll* ragdoll) {
    effect->SetNetworkMoveParent(ragdoll);
    effect->SetWorldPosition(ragdoll->GetWorldPosition());
}

}  // namespace

void C_ClientRagdoll::TransferFlameFrom(C_BaseEntity* donor) {
    auto* flame = dynamic_cast<C_EntityFlame*>(EffectOf(donor));
    if (!flame) return;
    float scaleEnd[kHitboxFlames];
    float scaleTimeStart[kHitboxFlames];
    float scaleTimeEnd[kHitboxFlames];
    for (int32_t i = 0; i < kHitboxFlames; ++i) {
        const C_FireSmoke* fire = flame->Fire(i);
        scaleEnd[i] = fire ? fire->m_flScaleEnd : kDefaultScaleEnd;
        scaleTimeStart[i] = fire ? fire->m_flScaleTimeStart : kDefaultScaleTimeStart;
        scaleTimeEnd[i] = fire ? fire->m_flScaleTimeEnd : kDefaultScaleTimeEnd;
    }
    if (C_EntityFlame* mine = CreateRagdollFlame(this, flame, scaleEnd, scaleTimeStart, scaleTimeEnd))
        SetEffectEntity(mine);
}

void C_ClientRagdoll::TransferDissolveFrom(C_BaseEntity* donor) {
    auto* dissolve = dynamic_cast<C_EntityDissolve*>(EffectOf(donor));
    if (!dissolve) return;
    m_flEffectTime = dissolve->m_flStartTime;
    C_EntityDissolve* mine = CreateRagdollDissolve(this, m_flEffectTime);
    if (!mine) return;
    mine->m_nRenderMode = dissolve->m_nRenderMode;
    mine->m_nRenderFX = dissolve->m_nRenderFX;
    mine->m_vDissolverOrigin = dissolve->m_vDissolverOrigin;
    mine->m_nMagnitude = dissolve->m_nMagnitude;
    mine->m_flNextArcTime = dissolve->m_flNextArcTime;
    mine->m_nDissolveType = dissolve->m_nDissolveType;
    for (uint8_t& c : mine->m_clrRender) c = 255;
    dissolve->m_nRenderMode = kRenderNormal;
    if (mine->m_nDissolveType == C_EntityDissolve::kDissolveCore) {
        // A core burst already under way goes on bursting on the ragdoll.
        mine->m_bCoreExplode = dissolve->m_bCoreExplode;
        SetTimings(mine, kCoreDissolveTimings);
    }
}

C_EntityFlame* CreateRagdollFlame(C_ClientRagdoll* ragdoll, C_EntityFlame* donor, const float* scaleEnd,
                                  const float* scaleTimeStart, const float* scaleTimeEnd) {
    (void)donor;  // the new flame takes nothing more of it
    auto* flame = new C_EntityFlame;
    if (!flame) return nullptr;
    if (!flame->InitClientOnly(nullptr, RENDER_GROUP_TRANSLUCENT_ENTITY)) {
        flame->NetworkRelease();
        return nullptr;
    }
    ragdoll->AddFlagBits(kFlagRagdollBurning);
    HangOn(flame, ragdoll);
    flame->m_hEntAttached = ragdoll->GetOwnHandle();
    flame->m_bUseHitboxes = true;
    flame->m_bCreatedClientside = true;

    CPASAttenuationFilter filter(ragdoll->GetWorldPosition(), kBurningSoundLevel);
    CBaseEntity::EmitSoundToFilter(filter, ragdoll->GetEntityIndex(), "General.BurningFlesh");

    // The fires carry on from where the donor's were in their ramps.
    flame->AttachToHitBoxes();
    for (int32_t i = 0; i < C_EntityFlame::kHitboxFlames; ++i) {
        C_FireSmoke* fire = flame->Fire(i);
        if (!fire) continue;
        fire->m_flScaleEnd = scaleEnd[i];
        fire->m_flScaleTimeStart = scaleTimeStart[i];
        fire->m_flScaleTimeEnd = scaleTimeEnd[i];
    }
    flame->ScheduleClientThink(engineglobals::Now() + kFlameFirstThink);
    return flame;
}

C_EntityDissolve* CreateRagdollDissolve(C_ClientRagdoll* ragdoll, float startTime) {
    auto* dissolve = new C_EntityDissolve;
    if (!dissolve) return nullptr;
    if (!dissolve->InitClientOnly("sprites/blueglow1.kmt", RENDER_GROUP_TRANSLUCENT_ENTITY)) {
        dissolve->NetworkRelease();
        return nullptr;
    }
    ragdoll->AddFlagBits(kFlagRagdollDissolving);
    HangOn(dissolve, ragdoll);
    dissolve->m_flStartTime = startTime;
    SetTimings(dissolve, kDissolveTimings);
    dissolve->m_flFadeOutLength = 0.0f;
    dissolve->m_flFadeInStart = 0.0f;
    dissolve->m_nDissolveType = C_EntityDissolve::kDissolveRagdollFloat;
    dissolve->m_flNextArcTime = 0.0f;
    // No server entity will delete it: it ends itself and the ragdoll.
    dissolve->m_bLinkedToServerEnt = false;
    // No network update will come to start its think.
    dissolve->ScheduleClientThink(CLIENT_THINK_ALWAYS);
    ragdoll->SetEffectEntity(dissolve);
    return dissolve;
}
