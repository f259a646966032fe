// Scene events on the flex entity: the list of events a scene entity hands
// over, and their two ways onto the face. Flex animations drive the
// entity's own controller values before they become global weights;
// expressions add expression-file settings into the global weights after.
#include <cstdio>

#include "animation/c_baseflex.h"
#include "animation/choreoscene.h"
#include "animation/flexscenefile.h"
#include "lattice/convar.h"
#include "plinth/dbg.h"

ConVar scene_clientflex("scene_clientflex", "1", 0x2000, "Do client side flex animation.");

namespace {

// Each computation keeps this share of every controller value, so values a
// flex animation no longer drives fade out over a few frames.
constexpr float kControllerDecay = 0.95f;
// A flex animation's weight climbs by this much per computation up to 1,
// so it blends in over ten computations.
constexpr float kFlexAnimationFadeIn = 0.1f;
// Buffer for "right_" or "left_" plus a track's name.
constexpr int32_t kComboNameBytes = 512;

int32_t ControllerCount(CStudioHeader* hdr) {
    if (!hdr) return 0;
    const int32_t n = hdr->Header().NumFlexControllers();
    if (n < 0) return 0;
    return n > kMaxFlexControllers ? kMaxFlexControllers : n;
}

// The flex-animation path: the event's tracks blend into the entity's own
// controller values, by the event's intensity times the record's weight.
void ApplyFlexAnimation(C_BaseFlex* flex, CSceneEventInfo* info, CChoreoScene* scene, CChoreoEvent* event) {
    if (!info || !scene || !event) return;

    // Controller numbers by name, once per event: a combo track drives a
    // right and a left controller of the same name.
    if (!event->GetTrackLookupSet()) {
        char name[kComboNameBytes];
        for (int32_t i = 0; i < event->GetNumTracks(); ++i) {
            CFlexAnimationTrack* track = event->GetTrack(i);
            if (!track) continue;
            if (track->IsComboType()) {
                std::snprintf(name, sizeof name, "right_%s", track->GetFlexControllerName());
                track->SetControllerNumber(flex->FlexControllerByName(name), 0);
                std::snprintf(name, sizeof name, "left_%s", track->GetFlexControllerName());
                track->SetControllerNumber(flex->FlexControllerByName(name), 1);
            } else {
                track->SetControllerNumber(flex->FlexControllerByName(track->GetFlexControllerName()), 0);
            }
        }
        event->SetTrackLookupSet(true);
    }

    if (!scene_clientflex.GetBool()) return;

    const float t = scene->GetTime();
    const float intensity = event->Intensity(t);
    info->m_flWeight += kFlexAnimationFadeIn;
    if (info->m_flWeight > 1.0f) info->m_flWeight = 1.0f;
    const float scale = intensity * info->m_flWeight;

    for (int32_t i = 0; i < event->GetNumTracks(); ++i) {
        const CFlexAnimationTrack* track = event->GetTrack(i);
        if (!track || !track->IsTrackActive()) continue;
        const int32_t sides = track->IsComboType() ? 2 : 1;
        for (int32_t side = 0; side < sides; ++side) {
            const float value = track->SideIntensity(t, side);
            const int32_t controller = track->ControllerNumber(side);
            if (controller >= 0)
                flex->StoreFlexValue(controller,
                                     flex->FlexValue(controller) * (1.0f - scale) + value * scale);
        }
    }
    info->m_bStarted = true;
}

}  // namespace

// ===========================================================================
// The list

void C_BaseFlex::AddSceneEvent(CChoreoScene* scene, CChoreoEvent* event, C_BaseEntity* target) {
    if (!scene || !event) {
        Msg("C_BaseFlex::AddSceneEvent:  scene or event was NULL!!!\n");
        return;
    }
    CChoreoActor* actor = event->GetActor();
    if (!actor) {
        Msg("C_BaseFlex::AddSceneEvent:  event->GetActor() was NULL!!!\n");
        return;
    }
    CSceneEventInfo info;
    info.m_pEvent = event;
    info.m_pScene = scene;
    info.m_hTarget = target ? target->GetOwnHandle() : EHandle();
    info.m_bStarted = false;
    if (BeginSceneEvent(&info, scene, event, actor, target)) {
        m_SceneEvents.Append(info);
        return;
    }
    scene->Print("C_BaseFlex::AddSceneEvent:  event failed\n");
}

void C_BaseFlex::RemoveSceneEvent(CChoreoScene* scene, CChoreoEvent* event, bool fast) {
    for (int32_t i = 0; i < m_SceneEvents.Count(); ++i) {
        CSceneEventInfo& info = m_SceneEvents[i];
        if (info.m_pScene != scene || info.m_pEvent != event) continue;
        EndSceneEvent(&info, fast, false);
        m_SceneEvents.RemoveAt(i);
        return;
    }
}

void C_BaseFlex::RemoveSceneEventsOf(CChoreoScene* scene, bool cancelled) {
    if (!scene) {
        m_SceneEvents.RemoveAll();
        return;
    }
    for (int32_t i = m_SceneEvents.Count() - 1; i >= 0; --i) {
        if (m_SceneEvents[i].m_pScene != scene) continue;
        EndSceneEvent(&m_SceneEvents[i], false, cancelled);
        m_SceneEvents.RemoveAt(i);
    }
}

// ===========================================================================
// Slots 171-175

bool C_BaseFlex::BeginSceneEvent(CSceneEventInfo* info, CChoreoScene*, CChoreoEvent* event, CChoreoActor*,
                                 C_BaseEntity*) {
    switch (event->GetType()) {
        case CChoreoEvent::EXPRESSION:
            return true;
        case CChoreoEvent::FLEXANIMATION:
            info->m_flWeight = 1.0f;
            return true;
        default:
            return false;
    }
}

void C_BaseFlex::ApplySceneEvents(bool flexAnimations) {
    CStudioHeader* hdr = GetStudioHeader();
    if (!hdr) return;
    if (flexAnimations) {
        const int32_t n = ControllerCount(hdr);
        for (int32_t i = 0; i < n; ++i) StoreFlexValue(i, FlexValue(i) * kControllerDecay);
    }
    for (int32_t i = 0; i < m_SceneEvents.Count(); ++i) {
        CSceneEventInfo& info = m_SceneEvents[i];
        if (ApplySceneEvent(flexAnimations, &info, info.m_pScene, info.m_pEvent)) info.m_bStarted = true;
    }
}

bool C_BaseFlex::ApplySceneEvent(bool flexAnimations, CSceneEventInfo* info, CChoreoScene* scene,
                                 CChoreoEvent* event) {
    if (!event) return false;
    switch (event->GetType()) {
        case CChoreoEvent::EXPRESSION:
            if (flexAnimations || !event->HasEndTime()) return true;
            {
                CFlexSceneFile* file =
                    FlexSceneFileManager().FindExpressionFile(this, event->GetParameters(), true);
                if (file && scene) {
                    const float intensity = event->Intensity(scene->GetTime());
                    ApplyExpressionSetting(event->GetParameters2(), intensity, file, !info->m_bStarted);
                }
            }
            return true;
        case CChoreoEvent::FLEXANIMATION:
            if (flexAnimations && event->HasEndTime()) ApplyFlexAnimation(this, info, scene, event);
            return true;
        default:
            return false;
    }
}

bool C_BaseFlex::EndSceneEvent(CSceneEventInfo*, bool, bool) { return true; }

bool C_BaseFlex::IsSceneEventDone(CSceneEventInfo*) { return true; }
