// The host's net channel: figures a test or scene sets, answered as the
// engine's channel would answer them. Frames are kept in a ring as large as
// the window; a frame older than the window reads as empty.
#pragma once
#include <array>
#include <cstddef>
#include <initializer_list>
#include <utility>
#include <cstdint>
#include <vector>

#include "engine/netchannelinfo.h"

namespace host {

class ScriptedNetChannel final : public INetChannelInfo {
public:
    struct Frame {
        std::array<int32_t, kNetMessageGroups> groupBytes{};  // group 13 is the total
        bool valid = true;
    };
    struct Flow {
        int32_t sequence = 0;
        float loss = 0.0f, choke = 0.0f, latency = 0.0f;  // fractions, seconds
        float dataRate = 0.0f, packetRate = 0.0f;         // bytes/s, packets/s
        int32_t streamReceived = 0, streamTotal = 0;      // total 0: no transfer
    };

    // The window must be at least 1.
    explicit ScriptedNetChannel(int32_t window = 64);

    // Stores a frame of the flow and makes it the newest.
    void PushFrame(int32_t flow, const Frame& frame);
    // A frame whose groups carry the given bytes and whose total is their sum.
    static Frame FrameOf(std::initializer_list<std::pair<int32_t, int32_t>> groupBytes, bool valid = true);
    Flow& FlowOf(int32_t flow) { return m_flows[flow == FLOW_INCOMING ? 1 : 0].figures; }

    int32_t GetSequenceNr(int32_t flow) override;
    int32_t GetUpdateWindowSize() override { return m_window; }
    bool IsValidPacket(int32_t flow, int32_t frame) override;
    int32_t GetPacketBytes(int32_t flow, int32_t frame, int32_t group) override;
    float GetAvgLoss(int32_t flow) override { return FlowOf(flow).loss; }
    float GetAvgChoke(int32_t flow) override { return FlowOf(flow).choke; }
    float GetAvgLatency(int32_t flow) override { return FlowOf(flow).latency; }
    float GetAvgData(int32_t flow) override { return FlowOf(flow).dataRate; }
    float GetAvgPackets(int32_t flow) override { return FlowOf(flow).packetRate; }
    bool GetStreamProgress(int32_t flow, int32_t* received, int32_t* total) override;

private:
    struct Ring {
        Flow figures;
        std::vector<Frame> frames;
    };
    const Frame* Kept(int32_t flow, int32_t frame);

    int32_t m_window;
    Ring m_flows[2];
};

}  // namespace host
