// The toolkit's panel animation controller: scripted changes of panel
// properties over time, started by event name.
#pragma once

namespace tessel {

// The scripts ("scripts/HudAnimations.txt") and the animated properties
// come with the toolkit's panel code; until then the controller keeps its
// clock and the events asked of it.
class AnimationController {
public:
    // Moves the controller's clock to `time` (seconds).
    void AdvanceTime(float time) { m_flCurrentTime = time; }
    float CurrentTime() const { return m_flCurrentTime; }
    // Starts the sequences of the event; false when none is known.
    bool StartEvent(const char* name);
    int EventsStarted() const { return m_nEventsStarted; }
    // The last event started; empty before the first.
    const char* LastEvent() const { return m_szLastEvent; }

private:
    float m_flCurrentTime = 0.0f;
    int m_nEventsStarted = 0;
    char m_szLastEvent[64] = {};
};

// The controller every client panel shares.
AnimationController* GetSharedAnimationController();

}  // namespace tessel
