// What the engine tells the client about its network channel to the
// server: sequence numbers, the frames it keeps, averaged rates and the
// bytes each kept frame carried per message group.
#pragma once
#include <cstdint>

// The two directions of the channel.
enum NetFlow : int32_t {
    FLOW_OUTGOING = 0,
    FLOW_INCOMING = 1,
};

// Message groups the engine sorts a frame's bytes into; the last one is the
// frame's total.
constexpr int32_t kNetMessageGroups = 14;
constexpr int32_t kNetGroupTotal = 13;

class INetChannelInfo {
public:
    // The latest frame number of the flow.
    virtual int32_t GetSequenceNr(int32_t flow) = 0;
    // Frames the channel keeps figures for (the newest `window` of each flow).
    virtual int32_t GetUpdateWindowSize() = 0;
    // Whether a kept frame of the flow arrived (or went out) whole.
    virtual bool IsValidPacket(int32_t flow, int32_t frame) = 0;
    // Bytes of one message group (0..13) of a kept frame; 0 for a frame no
    // longer kept or a group outside the range.
    virtual int32_t GetPacketBytes(int32_t flow, int32_t frame, int32_t group) = 0;
    // Averages over the channel's recent past.
    virtual float GetAvgLoss(int32_t flow) = 0;     // fraction 0..1
    virtual float GetAvgChoke(int32_t flow) = 0;    // fraction 0..1
    virtual float GetAvgLatency(int32_t flow) = 0;  // seconds
    virtual float GetAvgData(int32_t flow) = 0;     // bytes per second
    virtual float GetAvgPackets(int32_t flow) = 0;  // packets per second
    // Progress of a large transfer on the flow; false when none runs.
    virtual bool GetStreamProgress(int32_t flow, int32_t* received, int32_t* total) = 0;

protected:
    ~INetChannelInfo() = default;
};
