// Scene playback: deciding, ordering and reporting each event per step.
#include "animation/choreoscene.h"

void CChoreoScene::ResetPlayback(bool forward) {}
void CChoreoScene::AdvanceTime(float t) { m_currentTime = t; }
int32_t CChoreoScene::DecideEventAction(CChoreoEvent* event, float oldTime, float newTime, bool forward) {
    return kSceneActionNone;
}
void CChoreoScene::KeepOnlyEventTypes(const int32_t* types, int32_t count) {}
void CChoreoScene::DeleteEvent(CChoreoEvent* event) {}
