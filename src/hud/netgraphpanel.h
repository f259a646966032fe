// The network graph: one-pixel columns per network frame showing the bytes
// each incoming frame carried (stacked by message group), the packet state,
// transfer progress, and text lines with frame rate, ping, rates, loss and
// choke. Shown by "net_graph" or while "+graph" is held.
#pragma once
#include <cstdint>

#include "engine/tesselsurface.h"
#include "lattice/materialref.h"
#include "lattice/utlvector.h"
#include "tessel/panel.h"

class ConVar;
class INetChannelInfo;

class INetGraphPanel {
public:
    virtual void Create(tessel::PanelHandle parent) = 0;
    virtual void Destroy() = 0;

protected:
    ~INetGraphPanel() = default;
};

class CNetGraphPanel : public tessel::Panel {
public:
    // Frames kept per ring; every per-frame array is indexed modulo this.
    static constexpr int32_t kFrames = 1024;
    static constexpr int32_t kGroups = 14;     // message groups; the last is the total
    static constexpr int32_t kRampEntries = 24;

    struct Rgb {
        uint8_t r, g, b;
    };
    struct Rgba {
        uint8_t r, g, b, a;
    };
    struct PacketState {
        int32_t state;  // 9997..9999 special, else latency in pixels
        int32_t choked;
    };
    struct CommandRecord {
        float latency;  // seconds
        int32_t bytes;
        bool valid;
    };
    struct FrameRecord {
        uint16_t bytes[kGroups];
        int32_t markerY;      // screen y of the total marker
        int32_t markerValid;  // non-zero once a marker was drawn for the frame
    };
    struct Line {
        int32_t x0, y0, x1, y1;
        uint8_t r, g, b, a;
    };
    struct Rect {
        int32_t x, y, wide, tall;
    };

    explicit CNetGraphPanel(tessel::PanelHandle parent);
    ~CNetGraphPanel() override;

    bool ShouldDraw();
    void Tick() override;
    void ApplyScheme(tessel::IScheme* scheme) override;
    void Paint() override;

    void GetFrameData(INetChannelInfo* channel, int32_t& maxBytes, float& average, float& threshold);
    void GetCommandInfo(INetChannelInfo* channel);
    void GetGraphPosition(const Rect& screen, int32_t width, int32_t& x, int32_t& y);
    void DrawTimes(int32_t x, int32_t y, int32_t width, int32_t graphType, int32_t maxBytes);
    void DrawLargePacketSizes(int32_t x, int32_t width, int32_t graphType, float threshold);
    void DrawLatencyBars(const Rect& screen, const CommandRecord* commands, int32_t x, int32_t width);
    void DrawTextFields(int32_t graphType, int32_t x, int32_t y);
    void DrawHatches(int32_t x, int32_t top, int32_t maxBytes);
    void DrawStreamProgress(int32_t x, int32_t y, int32_t width);
    // False when the segment would reach above y 2: the stack ends there.
    bool DrawSegment(Rect& rect, int32_t bytes, Rgba colour);
    void DrawLine(const Rect& rect, Rgba colour);
    void DrawLines();

    // What tests read.
    int32_t GetGraphWidth() const { return m_nTextWidth; }
    const CUtlVector<Line>& GetLines() const { return m_Lines; }
    const Rgb& RampEntry(int32_t i) const { return m_Ramp[i]; }
    PacketState& PacketStateAt(int32_t frame) { return m_PacketStates[frame & (kFrames - 1)]; }
    const FrameRecord& FrameAt(int32_t frame) const { return m_Frames[frame & (kFrames - 1)]; }
    const CommandRecord& CommandAt(int32_t frame) const { return m_Commands[frame & (kFrames - 1)]; }
    int32_t IncomingSequence() const { return m_nIncomingSequence; }
    float Latency() const { return m_flLatency; }

private:
    void PacketStateColour(const PacketState& state, Rgba& colour, bool& valid) const;
    void DrawPixel(int32_t x, int32_t y, Rgb colour, uint8_t alpha);
    int32_t GraphHeight() const;
    float Scale() const;

    Rgb m_Ramp[kRampEntries];
    Rgb m_ValidColour{0, 0, 0};
    Rgb m_InvalidColour{0, 0, 0};
    Rgb m_UpdateColour{255, 255, 255};
    PacketState m_PacketStates[kFrames];
    CommandRecord m_Commands[kFrames];
    FrameRecord m_Frames[kFrames];
    float m_flSmoothedFrameTime = 0.0f;  // seconds
    float m_flLatency = 0.0f;            // seconds
    float m_flLoss = 0.0f, m_flChoke = 0.0f;
    int32_t m_nIncomingSequence = 0, m_nOutgoingSequence = 0;
    int32_t m_nUpdateWindow = 0;
    float m_flIncomingData = 0.0f, m_flOutgoingData = 0.0f;        // kilobytes/s
    float m_flIncomingPackets = 0.0f, m_flOutgoingPackets = 0.0f;  // packets/s
    int32_t m_StreamReceived[2] = {};  // outgoing, incoming
    int32_t m_StreamTotal[2] = {};
    Rgba m_StateColours[5];
    HFont m_hFont = 0;
    ConVar* m_pUpdateRate = nullptr;  // the engine's; null when it has none
    ConVar* m_pCommandRate = nullptr;
    CUtlVector<Line> m_Lines;
    CMaterialRef m_WhiteMaterial;
    int32_t m_nTextWidth = 1;
    // The last figures a channel gave, kept while there is none.
    int32_t m_nMaxBytes = 0;
    float m_flAverageBytes = 0.0f;
    float m_flThreshold = 0.0f;
    // The outgoing bytes shown last that were not 0.
    int32_t m_nLastOutBytes = 0;
};

class CNetGraphPanelInterface : public INetGraphPanel {
public:
    void Create(tessel::PanelHandle parent) override;
    void Destroy() override;
    CNetGraphPanel* GetPanel() const { return m_pPanel; }

private:
    CNetGraphPanel* m_pPanel = nullptr;
};

CNetGraphPanelInterface* Get_NetGraphPanel();

extern ConVar net_graph, net_scale, net_graphpos, net_graphsolid, net_graphheight;
