/*
 * Answers net channel queries from figures and frames that its user sets. Each of the two flows
 * numbers its pushed frames from 1 and stores them in a ring; the packet queries look a frame up
 * there by number, while the other figures are handed back as set.
 */
#include "host/scriptednetchannel.h"

namespace host {

// A window below 1 becomes 1, since the ring's slot is a remainder by it.
ScriptedNetChannel::ScriptedNetChannel(int32_t window) : m_window(window < 1 ? 1 : window) {
    for (Ring& ring : m_flows) ring.frames.assign(static_cast<size_t>(m_window), Frame{});
}

ScriptedNetChannel::Frame ScriptedNetChannel::FrameOf(std::initializer_list<std::pair<int32_t, int32_t>> groupBytes,
                                                      bool valid) {
    Frame frame;
    frame.valid = valid;
    int32_t total = 0;
    for (const auto& [group, bytes] : groupBytes) {
        // Groups outside the range add nothing to the total either.
        if (group < 0 || group >= kNetGroupTotal) continue;
        frame.groupBytes[static_cast<size_t>(group)] = bytes;
        total += bytes;
    }
    frame.groupBytes[kNetGroupTotal] = total;
    return frame;
}

void ScriptedNetChannel::PushFrame(int32_t flow, const Frame& frame) {
    Ring& ring = m_flows[flow == FLOW_INCOMING ? 1 : 0];
    const int32_t sequence = ++ring.figures.sequence;
    ring.frames[static_cast<size_t>(sequence % m_window)] = frame;
}

int32_t ScriptedNetChannel::GetSequenceNr(int32_t flow) { return FlowOf(flow).sequence; }

const ScriptedNetChannel::Frame* ScriptedNetChannel::Kept(int32_t flow, int32_t frame) {
    Ring& ring = m_flows[flow == FLOW_INCOMING ? 1 : 0];
    const int32_t newest = ring.figures.sequence;
    // With a window of 4 and newest frame 5, frames 2 to 5 are kept; frame 5 has taken frame 1's
    // slot.
    if (frame <= 0 || frame > newest || frame <= newest - m_window) return nullptr;
    return &ring.frames[static_cast<size_t>(frame % m_window)];
}

bool ScriptedNetChannel::IsValidPacket(int32_t flow, int32_t frame) {
    const Frame* kept = Kept(flow, frame);
    return kept && kept->valid;
}

int32_t ScriptedNetChannel::GetPacketBytes(int32_t flow, int32_t frame, int32_t group) {
    const Frame* kept = Kept(flow, frame);
    if (!kept || group < 0 || group >= kNetMessageGroups) return 0;
    return kept->groupBytes[static_cast<size_t>(group)];
}

// Either pointer may be null.
bool ScriptedNetChannel::GetStreamProgress(int32_t flow, int32_t* received, int32_t* total) {
    const Flow& figures = FlowOf(flow);
    if (received) *received = figures.streamReceived;
    if (total) *total = figures.streamTotal;
    return figures.streamTotal > 0;
}

}  // namespace host
