// Scene events on the flex entity. These bodies only keep the class linkable
// until the scene-event code replaces this file: nothing is accepted,
// applied or kept yet.
#include "animation/c_baseflex.h"

bool C_BaseFlex::BeginSceneEvent(CSceneEventInfo*, CChoreoScene*, CChoreoEvent*, CChoreoActor*,
                                 C_BaseEntity*) {
    return false;
}

void C_BaseFlex::ApplySceneEvents(bool) {}

bool C_BaseFlex::ApplySceneEvent(bool, CSceneEventInfo*, CChoreoScene*, CChoreoEvent*) { return false; }

bool C_BaseFlex::EndSceneEvent(CSceneEventInfo*, bool, bool) { return true; }

bool C_BaseFlex::IsSceneEventDone(CSceneEventInfo*) { return true; }

void C_BaseFlex::AddSceneEvent(CChoreoScene*, CChoreoEvent*, C_BaseEntity*) {}

void C_BaseFlex::RemoveSceneEvent(CChoreoScene*, CChoreoEvent*, bool) {}

void C_BaseFlex::RemoveSceneEventsOf(CChoreoScene*, bool) {}
