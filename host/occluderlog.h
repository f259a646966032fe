// The engine's occluder switches as the client sends them: every request is
// kept in order, so a test sees repeats as well as changes.
#pragma once
#include <cstdint>
#include <vector>

namespace host {

class OccluderLog {
public:
    struct Switch {
        int32_t occluderIndex = 0;
        bool active = false;
    };

    void Add(int32_t occluderIndex, bool active) { m_switches.push_back(Switch{occluderIndex, active}); }
    const std::vector<Switch>& Switches() const { return m_switches; }
    void Forget() { m_switches.clear(); }
    bool HoldsNothing() const { return m_switches.empty(); }

private:
    std::vector<Switch> m_switches;
};

}  // namespace host
