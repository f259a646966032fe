// The host's mouse and joystick: the GUI cursor the client reads and
// recentres, the key events the client sends back to the engine, and a
// joystick whose presence and axis readings the host scripts.
#pragma once
#include <cstdint>
#include <vector>

#include "engine/tessel.h"

namespace host {

// The GUI cursor. Visible: the GUI draws it (mouse look stops); locked: the
// game holds it, so its offset from the centre is mouse motion.
struct FakeCursor {
    int32_t x = 0;
    int32_t y = 0;
    bool visible = false;
    bool locked = false;
    int32_t moves = 0;  // times the client moved it
};

// Key events the client handed to the engine, in order.
class KeyEventLog {
public:
    struct Event {
        int32_t keyCode;
        int32_t down;
        bool operator==(const Event&) const = default;
    };
    void Record(int32_t keyCode, int32_t down) { m_events.push_back({keyCode, down}); }
    const std::vector<Event>& Events() const { return m_events; }
    void Forget() { m_events.clear(); }
    bool HoldsNothing() const { return m_events.empty(); }

private:
    std::vector<Event> m_events;
};

// A joystick with six axes, X to V, read by the input system's codes 3 to 8.
class FakeJoystick {
public:
    static constexpr int32_t kFirstAxisCode = 3;
    static constexpr int32_t kAxisCount = 6;

    bool present = false;
    int32_t readings[kAxisCount] = {0, 0, 0, 0, 0, 0};

    // Codes outside the joystick's axes read 0, as a centred axis does.
    int32_t Reading(int32_t axisCode) const;
    void Centre();
};

}  // namespace host
