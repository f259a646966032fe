// Playing a scene: each step decides for every event whether it starts, runs
// on or ends, orders the decisions and reports them to the callback.
#include <algorithm>
#include <cstring>

#include "animation/choreoscene.h"

namespace {

// True when a is dispatched before b. Events that tie on every rule keep
// scene order: the merge below is stable.
bool DispatchesBefore(const CChoreoEvent* a, const CChoreoEvent* b) {
    if (a->GetStartTime() != b->GetStartTime()) return a->GetStartTime() < b->GetStartTime();
    if (a->HasEndTime() && b->HasEndTime() && a->GetEndTime() != b->GetEndTime())
        return a->GetEndTime() > b->GetEndTime();
    const CChoreoActor* actor = a->GetActor();
    if (actor && actor == b->GetActor() && a->GetChannel() && b->GetChannel() &&
        a->GetChannel() != b->GetChannel())
        return actor->FindChannelIndex(a->GetChannel()) < actor->FindChannelIndex(b->GetChannel());
    return std::strcmp(a->GetName(), b->GetName()) < 0;
}

using PendingAction = CChoreoScene::PendingAction;

// Merges the sorted runs [0, mid) and [mid, n) of `from` into `to`, the left
// run winning ties. The order is not transitive across actors (the channel
// rule binds only events of one actor, the name rule the rest), so it is
// never handed to a sort that relies on transitivity: every read here stays
// inside the runs whatever the order answers.
void MergeRuns(const PendingAction* from, int32_t mid, int32_t n, PendingAction* to) {
    int32_t i = 0, j = mid, k = 0;
    while (i < mid && j < n) to[k++] = DispatchesBefore(from[j].event, from[i].event) ? from[j++] : from[i++];
    while (i < mid) to[k++] = from[i++];
    while (j < n) to[k++] = from[j++];
}

// Bottom-up merge sort of n actions with scratch space of n; returns where
// the sorted actions ended up.
PendingAction* SortActions(PendingAction* items, PendingAction* scratch, int32_t n) {
    for (int32_t width = 1; width < n; width *= 2) {
        for (int32_t lo = 0; lo < n; lo += 2 * width) {
            const int32_t mid = std::min(lo + width, n);
            const int32_t hi = std::min(lo + 2 * width, n);
            MergeRuns(items + lo, mid - lo, hi - lo, scratch + lo);
        }
        std::swap(items, scratch);
    }
    return items;
}

bool IsListed(int32_t type, const int32_t* types, int32_t count) {
    for (int32_t i = 0; i < count; ++i)
        if (types[i] == type) return true;
    return false;
}

}  // namespace

void CChoreoScene::ResetPlayback(bool forward) {
    m_sectionEvents.RemoveAll();
    for (CChoreoEvent* event : m_events) {
        event->SetActive(false);
        if (event->GetType() == CChoreoEvent::LOOP) event->SetNumLoopsRemaining(event->GetLoopCount());
        if (event->GetType() == CChoreoEvent::SECTION) m_sectionEvents.Append(event);
    }
    m_currentTime = forward ? EarliestEventTime() : LatestEventTime();
}

int32_t CChoreoScene::DecideEventAction(CChoreoEvent* event, float oldTime, float newTime, bool forward) {
    const float lo = std::min(oldTime, newTime);
    const float hi = std::max(oldTime, newTime);
    const float s = event->GetStartTime();
    const float e = event->HasEndTime() ? event->GetEndTime() : s;

    // A line that opens a section waits until the section lets it go.
    if (event->GetType() == CChoreoEvent::SPEAK && forward && s >= lo) {
        for (const CChoreoEvent* section : m_sectionEvents)
            if (section->GetStartTime() == s) return event->IsActive() ? kSceneActionEnd : kSceneActionNone;
    }
    if (event->IsActive()) return (lo > e || lo < s) ? kSceneActionEnd : kSceneActionProcess;
    if (s <= lo && lo <= e) return event->IsResumeCondition() ? kSceneActionStartResume : kSceneActionStart;
    if (!event->HasEndTime() && lo <= s && s <= hi) return kSceneActionStart;
    return kSceneActionNone;
}

void CChoreoScene::AdvanceTime(float t) {
    const float before = m_currentTime;
    const bool forward = t - before >= 0.0f;
    const int32_t eventCount = m_events.Count();
    // Room for every event and as much scratch, kept between steps: once a
    // scene has been stepped, a step allocates nothing.
    if (m_pendingActions.Count() < 2 * eventCount) {
        m_pendingActions.RemoveAll();
        m_pendingActions.InsertRunBefore(0, 2 * eventCount);
    }
    PendingAction* items = m_pendingActions.Base();
    int32_t n = 0;
    for (int32_t i = 0; i < eventCount; ++i) {
        CChoreoEvent* event = m_events[i];
        const int32_t action = DecideEventAction(event, before, t, forward);
        if (action != kSceneActionNone) items[n++] = {event, action, i};
    }
    items = SortActions(items, m_pendingActions.Base() + eventCount, n);

    for (int32_t i = 0; i < n; ++i) {
        CChoreoEvent* event = items[i].event;
        switch (items[i].action) {
            case kSceneActionStart:
            case kSceneActionStartResume:
                event->SetActive(true);
                if (m_callback) m_callback->StartEvent(before, this, event);
                break;
            case kSceneActionProcess:
                if (m_callback) m_callback->ProcessEvent(before, this, event);
                break;
            case kSceneActionEnd:
                if (m_callback) m_callback->EndEvent(before, this, event);
                event->SetActive(false);
                break;
            default:
                break;
        }
    }
    // A callback may have moved the clock itself; then its time stands.
    if (m_currentTime == before) m_currentTime = t;
}

void CChoreoScene::KeepOnlyEventTypes(const int32_t* types, int32_t count) {
    for (CChoreoActor* actor : m_actors) {
        for (int32_t c = 0; c < actor->GetNumChannels(); ++c) {
            CChoreoChannel* channel = actor->GetChannel(c);
            for (int32_t e = channel->GetNumEvents() - 1; e >= 0; --e) {
                CChoreoEvent* event = channel->GetEvent(e);
                if (IsListed(event->GetType(), types, count)) continue;
                channel->RemoveEvent(event);
                DeleteEvent(event);
            }
        }
    }
    for (int32_t i = m_events.Count() - 1; i >= 0; --i) {
        if (i >= m_events.Count()) continue;
        CChoreoEvent* event = m_events[i];
        if (event->GetActor() || IsListed(event->GetType(), types, count)) continue;
        DeleteEvent(event);
    }
}

void CChoreoScene::DeleteEvent(CChoreoEvent* event) {
    if (!event) return;
    for (int32_t i = m_sectionEvents.Count() - 1; i >= 0; --i)
        if (m_sectionEvents[i] == event) m_sectionEvents.RemoveAt(i);
    RemoveEventFromList(event);
    // A channel must not keep a pointer to a destroyed event.
    if (CChoreoChannel* channel = event->GetChannel()) channel->RemoveEvent(event);
    delete event;
}
