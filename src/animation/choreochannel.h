// A named lane of one actor holding events in file order. The scene owns
// the events; the channel only lists them.
#pragma once
#include <cstdint>

#include "animation/choreoramp.h"
#include "lattice/utlvector.h"

class CChoreoActor;
class CChoreoEvent;

class CChoreoChannel {
public:
    CChoreoChannel() = default;
    CChoreoChannel(const CChoreoChannel&) = delete;
    CChoreoChannel& operator=(const CChoreoChannel&) = delete;

    // Cut to 127 characters.
    void SetName(const char* name);
    const char* GetName() const { return m_name; }

    // Null until the channel's body was read.
    void SetActor(CChoreoActor* actor) { m_actor = actor; }
    CChoreoActor* GetActor() const { return m_actor; }

    void AddEvent(CChoreoEvent* event) { m_events.Append(event); }
    // Removes every occurrence.
    void RemoveEvent(CChoreoEvent* event);
    int32_t GetNumEvents() const { return m_events.Count(); }
    // Null outside 0..count-1.
    CChoreoEvent* GetEvent(int32_t i) const;

    void SetActive(bool on) { m_active = on; }
    bool GetActive() const { return m_active; }

private:
    CChoreoActor* m_actor = nullptr;
    char m_name[kSceneNameBytes] = {};
    CUtlVector<CChoreoEvent*> m_events;  // borrowed, in file order
    bool m_active = true;
};
