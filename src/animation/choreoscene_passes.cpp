// The passes that run once over a scene just read: events bound to a word of
// a speech event move onto it, gestures that hand over to the next one are
// joined, speech events sharing a caption are grouped, and the mask of event
// types present is built. Only actors' channels are visited; global events
// are left alone.
#include <algorithm>
#include <cstring>

#include "animation/choreoscene.h"
#include "lattice/strtools.h"
#include "lattice/utlvector.h"

namespace {

// Orders by start time; equal starts keep their order.
void SortByStart(CUtlVector<CChoreoEvent*>& events) {
    for (int32_t i = 1; i < events.Count(); ++i) {
        CChoreoEvent* e = events[i];
        int32_t j = i;
        for (; j > 0 && events[j - 1]->GetStartTime() > e->GetStartTime(); --j) events[j] = events[j - 1];
        events[j] = e;
    }
}

// The playback-time tag with the flag, or null.
CEventAbsoluteTag* FindFlaggedTag(const CChoreoEvent* event, bool entry) {
    for (int32_t i = 0; i < event->GetNumAbsoluteTags(CChoreoEvent::PLAYBACK); ++i) {
        CEventAbsoluteTag* tag = event->GetAbsoluteTag(CChoreoEvent::PLAYBACK, i);
        if (entry ? tag->IsEntry() : tag->IsExit()) return tag;
    }
    return nullptr;
}

// Makes the playback-time tags fall strictly from the last to the first,
// at least a small gap apart, all within 0..1.
void SeparatePlaybackTags(CChoreoEvent* event) {
    const int32_t count = event->GetNumAbsoluteTags(CChoreoEvent::PLAYBACK);
    float bound = 1.0f;
    float gap = 0.01f;
    for (int32_t i = count - 1; i >= 0; --i) {
        CEventAbsoluteTag* tag = event->GetAbsoluteTag(CChoreoEvent::PLAYBACK, i);
        if (tag->GetPercentage() > bound) {
            tag->SetPercentage(bound);
            gap = std::min(0.01f, bound / static_cast<float>(i + 1));
        } else {
            bound = tag->GetPercentage();
        }
        bound = std::max(bound - gap, 0.0f);
    }
}

// The caption fields of an event that stands alone.
void MakeLoneCaption(CChoreoEvent* event) {
    event->SetUsingCombinedFile(false);
    event->SetCloseCaptionMaster(nullptr);
    event->SetNumSlaves(0);
    event->SetLastSlaveEndTime(0.0f);
}

}  // namespace

// ---- 1: relative tags --------------------------------------------------------

void CChoreoScene::ResolveRelativeTags() {
    for (CChoreoActor* actor : m_actors) {
        for (int32_t c = 0; c < actor->GetNumChannels(); ++c) {
            CChoreoChannel* channel = actor->GetChannel(c);
            for (int32_t e = 0; e < channel->GetNumEvents(); ++e) {
                CChoreoEvent* event = channel->GetEvent(e);
                if (!event->IsUsingRelativeTag()) continue;

                const CEventRelativeTag* found = nullptr;
                for (int32_t a2 = 0; a2 < m_actors.Count() && !found; ++a2) {
                    const CChoreoActor* other = m_actors[a2];
                    for (int32_t c2 = 0; c2 < other->GetNumChannels() && !found; ++c2) {
                        const CChoreoChannel* lane = other->GetChannel(c2);
                        for (int32_t e2 = 0; e2 < lane->GetNumEvents() && !found; ++e2) {
                            const CChoreoEvent* speech = lane->GetEvent(e2);
                            if (speech->GetType() != CChoreoEvent::SPEAK) continue;
                            // The sound named may be a path's tail: a substring, case kept.
                            if (!std::strstr(speech->GetParameters(), event->GetRelativeWavName())) continue;
                            found = speech->FindRelativeTag(event->GetRelativeTagName());
                        }
                    }
                }
                if (found) {
                    event->OffsetTime(found->GetStartTime() - event->GetStartTime());
                } else {
                    PrintIndented(0, "Event %s was missing tag %s for wav %s\n", event->GetName(),
                                  event->GetRelativeTagName(), event->GetRelativeWavName());
                    event->SetUsingRelativeTag(false);
                }
            }
        }
    }
}

// ---- 2: gesture synchronisation ---------------------------------------------

void CChoreoScene::SyncGestures() {
    CUtlVector<CChoreoEvent*> gestures;
    for (CChoreoChannel* channel : m_channels) {
        if (!channel->GetActor()) continue;
        gestures.RemoveAll();
        for (int32_t i = 0; i < channel->GetNumEvents(); ++i)
            if (channel->GetEvent(i)->GetType() == CChoreoEvent::GESTURE)
                gestures.Append(channel->GetEvent(i));
        SortByStart(gestures);

        for (int32_t i = 0; i + 1 < gestures.Count(); ++i) {
            CChoreoEvent* first = gestures[i];
            CChoreoEvent* next = gestures[i + 1];
            if (!first->IsSyncToFollowingGesture()) continue;
            CEventAbsoluteTag* entry = FindFlaggedTag(next, true);
            CEventAbsoluteTag* exit = FindFlaggedTag(first, false);
            if (!entry || !exit) continue;

            const float handover = entry->GetAbsoluteTime();
            const float oldStart = first->GetStartTime();
            const float oldDuration = first->GetDuration();
            const float newEnd = (1.0f - exit->GetPercentage()) * oldDuration + handover;
            const float newDuration = newEnd - oldStart;
            // Tags keep their absolute times across the new end. A gesture
            // that would shrink to nothing has no span to place them in: the
            // fractions stay as they were rather than becoming NaN.
            if (newDuration > 0.0f) {
                for (int32_t t = 0; t < first->GetNumAbsoluteTags(CChoreoEvent::PLAYBACK); ++t) {
                    CEventAbsoluteTag* tag = first->GetAbsoluteTag(CChoreoEvent::PLAYBACK, t);
                    const float at = oldStart + tag->GetPercentage() * oldDuration;
                    tag->SetPercentage(std::clamp((at - oldStart) / newDuration, 0.0f, 1.0f));
                }
            }
            first->SetEndTime(newEnd);
            if (first->GetDuration() > 0.0f) exit->SetAbsoluteTime(handover);
            SeparatePlaybackTags(first);
            SeparatePlaybackTags(next);
        }
    }
}

// ---- 3: caption groups -------------------------------------------------------

void CChoreoScene::GroupCaptions() {
    CUtlVector<CChoreoEvent*> pending;
    CUtlVector<CChoreoEvent*> group;
    for (CChoreoChannel* channel : m_channels) {
        if (!channel->GetActor()) continue;
        pending.RemoveAll();
        for (int32_t i = 0; i < channel->GetNumEvents(); ++i) {
            CChoreoEvent* event = channel->GetEvent(i);
            if (event->GetType() != CChoreoEvent::SPEAK) continue;
            if (event->GetCloseCaptionType() == CChoreoEvent::CC_DISABLED) {
                MakeLoneCaption(event);
            } else if (event->GetCloseCaptionToken()[0] == '\0') {
                if (event->GetCloseCaptionType() == CChoreoEvent::CC_SLAVE) {
                    event->SetCloseCaptionType(CChoreoEvent::CC_MASTER);
                    MakeLoneCaption(event);
                }
            } else {
                pending.Append(event);
            }
        }

        // Group by token, each group in start order; the first speaks for all.
        while (pending.Count() > 0) {
            group.RemoveAll();
            const char* token = pending[0]->GetCloseCaptionToken();
            int32_t rest = 0;
            for (int32_t i = 0; i < pending.Count(); ++i) {
                if (V_CompareNoCase(pending[i]->GetCloseCaptionToken(), token) == 0)
                    group.Append(pending[i]);
                else
                    pending[rest++] = pending[i];
            }
            pending.RemoveRunAt(rest, pending.Count() - rest);
            SortByStart(group);

            CChoreoEvent* master = group[0];
            master->SetCloseCaptionType(CChoreoEvent::CC_MASTER);
            if (group.Count() == 1) {
                MakeLoneCaption(master);
                continue;
            }
            master->SetCloseCaptionMaster(nullptr);
            master->SetNumSlaves(group.Count() - 1);
            master->SetLastSlaveEndTime(master->GetEndTime());
            for (int32_t i = 1; i < group.Count(); ++i) {
                CChoreoEvent* slave = group[i];
                slave->SetCloseCaptionType(CChoreoEvent::CC_SLAVE);
                slave->SetCloseCaptionMaster(nullptr);
                slave->SetLastSlaveEndTime(0.0f);
                slave->SetUsingCombinedFile(master->IsUsingCombinedFile());
                master->SetLastSlaveEndTime(slave->GetEndTime());
            }
        }
    }
}

// ---- 4: event-type mask ------------------------------------------------------

void CChoreoScene::BuildEventTypeMask() {
    uint32_t mask = 0;
    for (CChoreoActor* actor : m_actors)
        for (int32_t c = 0; c < actor->GetNumChannels(); ++c) {
            CChoreoChannel* channel = actor->GetChannel(c);
            for (int32_t e = 0; e < channel->GetNumEvents(); ++e) {
                const int32_t type = channel->GetEvent(e)->GetType();
                if (type >= 0 && type < 32) mask |= 1u << type;
            }
        }
    SetEventTypeMask(mask);
}
