/*
 * Draws a graph of network traffic with lines of figures beside it. Each paint copies the
 * channel's statistics into rings indexed by sequence number, places the graph, queues its
 * coloured lines, sends them as one line mesh or several batches, and then adds pixels and text.
 * The queueing pass also notes where each column's marker stands, and the packet size labels read
 * that, so they must follow it. A slower tick shows or hides the panel. Without a net channel the
 * figures of the last paint are drawn again.
 */
#include "hud/netgraphpanel.h"

#include <cmath>
#include <cstdio>

#include "engine/engineclient.h"
#include "engine/globals.h"
#include "engine/icvar.h"
#include "engine/netchannelinfo.h"
#include "engine/tessel.h"
#include "frame/engineinterfaces.h"
#include "frame/kbutton.h"
#include "lattice/convar.h"
#include "lattice/libconnect.h"
#include "render/meshwriter.h"
#include "tessel/toolkit.h"

ConVar net_graph("net_graph", "0", 0x80, "Draw the network usage graph");
ConVar net_scale("net_scale", "5", 0x80);
ConVar net_graphpos("net_graphpos", "1", 0x80);
ConVar net_graphsolid("net_graphsolid", "1", 0x80);
ConVar net_graphheight("net_graphheight", "64", 0);

namespace {

CNetGraphPanelInterface g_NetGraphPanel;

// The text whose width sets the graph's width: the widest figures line.
const char kWidthText[] = "fps:  435  ping: 533 ms       0/0";

constexpr int32_t kTextR = 229, kTextG = 229, kTextB = 178, kTextA = 255;

// The byte bars of the message groups, bottom to top.
struct GroupBar {
    // A group without an entry here gets no bar. The marker in DrawTimes is placed from the last
    // group's count, not from the sum of these bars.
    int32_t group;
    CNetGraphPanel::Rgba colour;
};
constexpr GroupBar kGroupBars[] = {
    {1, {0, 0, 255, 255}},   {2, {0, 255, 0, 255}},   {3, {255, 0, 0, 255}},   {4, {255, 255, 0, 255}},
    {5, {0, 255, 255, 255}}, {6, {128, 128, 0, 255}}, {7, {0, 128, 128, 255}}, {11, {128, 0, 0, 255}},
    {9, {0, 128, 0, 255}},   {8, {0, 0, 128, 255}},
};

// Special packet states; any other state is a latency in pixels.
constexpr int32_t kStateDropped = 9997;
constexpr int32_t kStateDelta = 9998;
constexpr int32_t kStateInvalid = 9999;
// States above this carry no byte bars.
constexpr int32_t kLastByteState = 9995;

constexpr int32_t kMaxGraphBytes = 1000;

// Masking wraps a sequence number into the ring, so kFrames must be a power of two. Frame kFrames
// + 3 lands in slot 3, and a negative frame still gives a valid slot: -1 is the last one.
int32_t FrameIndex(int32_t frame) { return frame & (CNetGraphPanel::kFrames - 1); }

// Answers 0 by 0 without a surface, so callers need no check of their own.
void ScreenSize(int32_t& wide, int32_t& tall) {
    wide = 0;
    tall = 0;
    if (tessel::ISurfaceService* surface = tessel::GetSurfaceService()) surface->GetScreenSize(wide, tall);
}

}  // namespace

CNetGraphPanel::CNetGraphPanel(tessel::PanelHandle parent) : tessel::Panel(nullptr, "CNetGraphPanel") {
    ReparentToHandle(parent);
    int32_t wide = 0, tall = 0;
    ScreenSize(wide, tall);
    SetRect(0, 0, wide, tall);
    SetShown(false);
    SetBackgroundPainted(false);
    SetForegroundColor(Color(0, 0, 0, 255));
    // The variables may not be found, so the code that reads these pointers tests them and uses 0
    // instead.
    if (g_pCVar) {
        m_pUpdateRate = g_pCVar->FindVar("cl_updaterate");
        m_pCommandRate = g_pCVar->FindVar("cl_cmdrate");
    }
    // The first eight entries run from dark violet towards bright blue. Fractions are cut: entry 4
    // has f = 0.5 and becomes 31, 31, 177.
    for (int32_t i = 0; i < 8; ++i) {
        const float f = static_cast<float>(i) * 0.125f;
        m_Ramp[i] = {static_cast<uint8_t>(static_cast<int32_t>(63.0f + f * -63.0f)),
                     static_cast<uint8_t>(static_cast<int32_t>(0.0f + f * 63.0f)),
                     static_cast<uint8_t>(static_cast<int32_t>(100.0f + f * 155.0f))};
    }
    // From entry 8 on the ramp goes from orange to red in sixteenths: entry 8 is 255, 127, 0 and
    // entry 16 is 252, 63, 0. DrawLatencyBars reads up to entry 23.
    for (int32_t i = 8; i < kRampEntries; ++i) {
        const float f = static_cast<float>(i - 8) * 0.0625f;
        m_Ramp[i] = {static_cast<uint8_t>(static_cast<int32_t>(255.0f + f * -5.0f)),
                     static_cast<uint8_t>(static_cast<int32_t>(127.0f + f * -127.0f)), 0};
    }
    // The order is fixed by PacketStateColour: 0 invalid, 1 delta, 2 dropped, 3 choked, 4 any
    // other packet.
    m_StateColours[0] = {255, 0, 0, 255};
    m_StateColours[1] = {0, 0, 255, 255};
    m_StateColours[2] = {240, 127, 63, 255};
    m_StateColours[3] = {255, 255, 0, 255};
    m_StateColours[4] = {63, 255, 63, 150};
    for (PacketState& state : m_PacketStates) state = {};
    for (CommandRecord& record : m_Commands) record = {};
    for (FrameRecord& record : m_Frames) record = {};
    if (tessel::IToolkitService* toolkit = tessel::GetToolkitService()) toolkit->AddTickSignal(GetHandle(), 500);
    m_WhiteMaterial.Init("tessel/white", "Other textures");
}

CNetGraphPanel::~CNetGraphPanel() = default;

// Paint repeats this test on its own, since the panel can stay visible until the next tick after
// the graph is switched off.
bool CNetGraphPanel::ShouldDraw() { return net_graph.GetInt() != 0 || (in_graph.state & 1) != 0; }

void CNetGraphPanel::Tick() { SetShown(ShouldDraw()); }

// Measures the sample line in the scheme's font; Paint uses that width for the graph, one column
// of pixels per frame. Without the material surface the width is 0 and the column loops draw
// nothing.
void CNetGraphPanel::ApplyScheme(tessel::IScheme* scheme) {
    tessel::Panel::ApplyScheme(scheme);
    if (scheme) m_hFont = scheme->GetFont("DefaultFixedOutline", true);
    int32_t width = 0;
    if (g_pMatSystemSurface)
        for (const char* c = kWidthText; *c; ++c)
            width += g_pMatSystemSurface->GetCharacterWidth(m_hFont, static_cast<char16_t>(*c));
    m_nTextWidth = width;
    int32_t wide = 0, tall = 0;
    ScreenSize(wide, tall);
    SetRect(0, 0, wide, tall);
}

int32_t CNetGraphPanel::GraphHeight() const { return net_graphheight.GetInt(); }

// Bytes per pixel: at 5, a packet of 500 bytes is 100 pixels tall. Paint raises a value of 0 or
// less to 0.1 before anything divides by it.
float CNetGraphPanel::Scale() const { return net_scale.GetFloat(); }

// Sets valid to false for the special states, whose number is a code and not a height. DrawTimes
// must not use state.state as pixels then.
void CNetGraphPanel::PacketStateColour(const PacketState& state, Rgba& colour, bool& valid) const {
    valid = false;
    switch (state.state) {
        case kStateDropped:
            colour = m_StateColours[2];
            return;
        case kStateDelta:
            colour = m_StateColours[1];
            return;
        case kStateInvalid:
            colour = m_StateColours[0];
            return;
        default:
            valid = true;
            colour = state.choked ? m_StateColours[3] : m_StateColours[4];
            return;
    }
}

// Refreshes the averages and the ring of incoming frames, and works out the figures for the
// hatches and the size labels. The channel must not be null; Paint checks it.
void CNetGraphPanel::GetFrameData(INetChannelInfo* channel, int32_t& maxBytes, float& average, float& threshold) {
    maxBytes = 0;
    average = 0.0f;
    threshold = 0.0f;
    m_nIncomingSequence = channel->GetSequenceNr(FLOW_INCOMING);
    m_nOutgoingSequence = channel->GetSequenceNr(FLOW_OUTGOING);
    m_nUpdateWindow = channel->GetUpdateWindowSize();
    m_flLoss = channel->GetAvgLoss(FLOW_INCOMING);
    m_flChoke = channel->GetAvgChoke(FLOW_INCOMING);
    m_flLatency = channel->GetAvgLatency(FLOW_OUTGOING);
    m_flIncomingData = channel->GetAvgData(FLOW_INCOMING) / 1024.0f;
    m_flOutgoingData = channel->GetAvgData(FLOW_OUTGOING) / 1024.0f;
    m_flIncomingPackets = channel->GetAvgPackets(FLOW_INCOMING);
    m_flOutgoingPackets = channel->GetAvgPackets(FLOW_OUTGOING);
    // Index 0 is the outgoing transfer and 1 the incoming one; DrawStreamProgress relies on this
    // order.
    channel->GetStreamProgress(FLOW_OUTGOING, &m_StreamReceived[0], &m_StreamTotal[0]);
    channel->GetStreamProgress(FLOW_INCOMING, &m_StreamReceived[1], &m_StreamTotal[1]);

    const float updateRate = m_pUpdateRate ? m_pUpdateRate->GetFloat() : 0.0f;
    // Takes half an update interval off the latency: at 20 updates a second that is 0.025 s, so
    // 0.100 becomes 0.075. The test keeps a rate of 0 from dividing, and a result below 0 is held
    // at 0.
    if (updateRate > 0.001f) {
        m_flLatency -= 0.5f / updateRate;
        if (m_flLatency < 0.0f) m_flLatency = 0.0f;
    }

    // The rings hold kFrames frames: a larger window would read frames the
    // same paint overwrote.
    int32_t window = m_nUpdateWindow;
    if (window > kFrames) window = kFrames;
    double sum = 0.0, sumSquares = 0.0;
    int32_t n = 0;
    // Covers the newest frame and those before it: sequence 100 with a window of 4 reads 97 to
    // 100. A window of 0 reads nothing and leaves the average and threshold at 0.
    for (int32_t frame = m_nIncomingSequence - window + 1; frame <= m_nIncomingSequence; ++frame) {
        FrameRecord& record = m_Frames[FrameIndex(frame)];
        for (int32_t g = 0; g < kGroups; ++g) {
            const int32_t bytes = channel->GetPacketBytes(FLOW_INCOMING, frame, g);
            // The ring stores 16 bits, so the count is held to 0 .. 65535 instead of wrapping
            // round.
            record.bytes[g] = static_cast<uint16_t>(bytes < 0 ? 0 : bytes > 0xFFFF ? 0xFFFF : bytes);
        }
        // The last group is taken as the packet's total.
        const int32_t total = record.bytes[kGroups - 1];
        if (total > maxBytes) maxBytes = total;
        sum += total;
        sumSquares += static_cast<double>(total) * total;
        ++n;
    }
    // Limits only how far up the hatches go; the average and threshold come from the full totals.
    if (maxBytes > kMaxGraphBytes) maxBytes = kMaxGraphBytes;
    if (n > 0) average = static_cast<float>(sum / n);
    // The spread divides by n - 1: one frame (or none) has none, and then no
    // frame stands out enough to be labelled.
    if (n > 1) threshold = average + 2.0f * static_cast<float>(std::sqrt(sumSquares / (n - 1)));
}

void CNetGraphPanel::GetCommandInfo(INetChannelInfo* channel) {
    int32_t window = m_nUpdateWindow;
    // The same limit as in GetFrameData, so that no slot is written twice in one pass.
    if (window > kFrames) window = kFrames;
    for (int32_t frame = m_nOutgoingSequence - window + 1; frame <= m_nOutgoingSequence; ++frame) {
        CommandRecord& record = m_Commands[FrameIndex(frame)];
        record.latency = 0.0f;
        record.valid = channel->IsValidPacket(FLOW_OUTGOING, frame);
        record.bytes = channel->GetPacketBytes(FLOW_OUTGOING, frame, kGroups - 1);
    }
}

// On a screen 1280 wide with a graph of 200, position 0 gives x = 5, 1 gives 1075 and 2 gives 535.
// Other values are read as a place on a screen 640 wide: 320 gives 640, held between the left and
// right margins.
void CNetGraphPanel::GetGraphPosition(const Rect& screen, int32_t width, int32_t& x, int32_t& y) {
    const int32_t right = screen.wide - width - 5;
    switch (net_graphpos.GetInt()) {
        case 0:
            x = 5;
            break;
        case 1:
            x = right;
            break;
        case 2:
            x = (screen.wide - width - 10) / 2;
            break;
        default:
            x = static_cast<int32_t>(static_cast<float>(screen.wide) / 640.0f * net_graphpos.GetFloat());
            if (x < 5) x = 5;
            if (x > right) x = right;
            break;
    }
    // The space below y is for the latency bars, whose highest pixel lies 27 above the bottom of
    // the screen.
    y = screen.tall - 29;
}

// Only queues the line; DrawLines sends it. The rectangle must be one pixel wide or one tall, and
// any other shape is dropped. {10, 50, 1, 8} becomes a line from 10, 50 to 10, 58.
void CNetGraphPanel::DrawLine(const Rect& rect, Rgba colour) {
    Line line;
    if (rect.wide == 1) {
        line = {rect.x, rect.y, rect.x, rect.y + rect.tall, colour.r, colour.g, colour.b, colour.a};
    } else if (rect.tall == 1) {
        line = {rect.x, rect.y, rect.x + rect.wide, rect.y, colour.r, colour.g, colour.b, colour.a};
    } else {
        return;
    }
    m_Lines.Append(line);
}

// Moves rect up by the bar's height, so the next call stacks on top of this one. At a scale of 5,
// 200 bytes raise it by 40 pixels. False means the bar would pass the top of the screen; it is not
// queued, and the caller stops the stack.
bool CNetGraphPanel::DrawSegment(Rect& rect, int32_t bytes, Rgba colour) {
    const int32_t h = static_cast<int32_t>(static_cast<float>(bytes) / Scale());
    rect.y -= h;
    rect.tall = h;
    if (rect.y < 2) return false;
    DrawLine(rect, colour);
    return true;
}

// Works from the newest frame at the right edge towards older ones on the left. Type 1 gets the
// latency trace and the base line; type 2 adds the byte bars above them, with hatches and transfer
// progress.
void CNetGraphPanel::DrawTimes(int32_t x, int32_t y, int32_t width, int32_t graphType, int32_t maxBytes) {
    m_Lines.RemoveAll();
    const int32_t height = GraphHeight();
    const float scale = Scale();
    const int32_t top = static_cast<int32_t>(static_cast<float>(y - height - 1));
    // Special states have no height of their own, so they borrow that of the nearest newer column
    // with a real latency, or 0 if there is none yet.
    int32_t lastValid = 0;
    for (int32_t i = 0; i < width; ++i) {
        const int32_t column = x + width - 1 - i;
        const int32_t frame = m_nIncomingSequence - i;
        const PacketState& state = m_PacketStates[FrameIndex(frame)];
        Rgba colour;
        bool valid = false;
        PacketStateColour(state, colour, valid);
        if (valid) lastValid = state.state;
        int32_t value = lastValid;
        // Keeps the trace below the byte bars: with a height of 64 it stops at 38 pixels.
        if (value > height - 24 - 2) value = height - 24 - 2;
        if (valid)
            DrawLine({column, y - value, 1, 1}, colour);
        else
            DrawLine({column, y - value, 1, value}, colour);
        DrawLine({column, y, 1, 1}, {0, 255, 0, 160});
        if (graphType < 2) continue;

        DrawLine({column, top, 1, 1}, {255, 255, 255, 255});
        FrameRecord& record = m_Frames[FrameIndex(frame)];
        if (state.state > kLastByteState) continue;
        Rect stack{column, top - 1, 1, 0};
        bool allFit = true;
        for (const GroupBar& bar : kGroupBars) {
            if (!DrawSegment(stack, record.bytes[bar.group], bar.colour)) {
                allFit = false;
                break;
            }
        }
        // Cleared before the test below, so that a column whose stack ran off the screen gets no
        // label from an earlier paint.
        record.markerValid = 0;
        if (!allFit) continue;
        // Taken from the total, since each bar of the stack is rounded down by itself. With y =
        // 739, a height of 64, a scale of 5 and 500 bytes, the marker is at 739 - 64 - 1 - 100 =
        // 574.
        const int32_t totalHeight = static_cast<int32_t>(static_cast<float>(record.bytes[kGroups - 1]) / scale);
        const int32_t marker = static_cast<int32_t>(static_cast<float>(y - height - 1 - totalHeight));
        if (marker >= 2) {
            DrawLine({column, marker, 1, 1}, {240, 240, 240, 128});
            record.markerY = marker;
            record.markerValid = 1;
        }
    }
    if (graphType >= 2) {
        DrawHatches(x, top, maxBytes);
        DrawStreamProgress(x, y, width);
    }
    DrawLines();
}

// A step stands for about 10 bytes and every 50 bytes gets a green mark. At a scale of 5 the step
// is 2 pixels, so a green mark comes every 10; the dim marks between need a step of 6 or more. The
// marks stop 50 bytes above maxBytes.
void CNetGraphPanel::DrawHatches(int32_t x, int32_t top, int32_t maxBytes) {
    const float scale = Scale();
    int32_t step = static_cast<int32_t>(10.0f / scale);
    // At scales above 10 the division gives 0, and a step of 0 would keep the loop below from
    // ending.
    if (step < 2) step = 1;
    for (int32_t y = top; y > 0 && static_cast<float>(top - y) * scale < static_cast<float>(maxBytes + 50);
         y -= step) {
        const int32_t bytes = static_cast<int32_t>(static_cast<float>(top - y) * scale);
        if (bytes % 50 == 0)
            DrawLine({x, y, 4, 1}, {0, 200, 0, 255});
        else if (step >= 6)
            DrawLine({x, y, 4, 1}, {63, 63, 0, 200});
    }
}

void CNetGraphPanel::DrawStreamProgress(int32_t x, int32_t y, int32_t width) {
    const Rgba colour{0, 200, 0, 255};
    const int32_t height = GraphHeight();
    // Incoming transfer above the outgoing one.
    const int32_t rows[2] = {y - height + 44, y - height + 29};
    for (int32_t flow = 1; flow >= 0; --flow) {
        // Skips a flow with no transfer and avoids a division by 0.
        if (m_StreamTotal[flow] <= 0) continue;
        // Multiplied in 64 bits, as width times a large byte count can overflow 32. With 256 of
        // 1024 bytes done, a graph 200 wide gets a line of 50.
        const int64_t done = static_cast<int64_t>(width) * m_StreamReceived[flow] / m_StreamTotal[flow];
        DrawLine({x, rows[flow], static_cast<int32_t>(done), 1}, colour);
    }
}

void CNetGraphPanel::DrawLines() {
    const int32_t count = m_Lines.Count();
    if (count == 0 || !g_pMaterialSystem) return;
    IMaterialMesh* mesh = g_pMaterialSystem->GetDynamicMesh(true, m_WhiteMaterial.Get());
    if (!mesh) return;
    // A mesh holds a bounded batch; a paint with more lines than that goes
    // in several draws of the same mesh.
    int32_t perBatch = mesh->MaxVertices() / 2;
    if (mesh->MaxIndexes() / 2 < perBatch) perBatch = mesh->MaxIndexes() / 2;
    // A batch of 0 would never advance the loop below.
    if (perBatch < 1) return;
    CMeshWriter writer;
    for (int32_t first = 0; first < count; first += perBatch) {
        const int32_t n = count - first < perBatch ? count - first : perBatch;
        writer.Begin(mesh, MATERIAL_LINES, n);
        for (int32_t i = first; i < first + n; ++i) {
            const Line& line = m_Lines[i];
            writer.Color4ub(line.r, line.g, line.b, line.a);
            writer.Position(static_cast<float>(line.x0), static_cast<float>(line.y0), 0.0f);
            writer.AdvanceVertex();
            writer.Color4ub(line.r, line.g, line.b, line.a);
            writer.Position(static_cast<float>(line.x1), static_cast<float>(line.y1), 0.0f);
            writer.AdvanceVertex();
        }
        writer.End();
    }
}

// Labels a packet only when it is over 300 bytes and reaches the threshold; a threshold of 0 means
// there were too few frames to compare or no traffic.
void CNetGraphPanel::DrawLargePacketSizes(int32_t x, int32_t width, int32_t graphType, float threshold) {
    if (graphType < 2 || threshold == 0.0f || !g_pMatSystemSurface) return;
    for (int32_t i = 0; i < width; ++i) {
        const FrameRecord& record = m_Frames[FrameIndex(m_nIncomingSequence - i)];
        const int32_t total = record.bytes[kGroups - 1];
        if (total <= 300 || threshold > static_cast<float>(total)) continue;
        // The text goes 11 pixels above the marker, so a marker at 11 or less leaves no room for
        // it on the screen.
        if (!record.markerValid || record.markerY <= 11) continue;
        char text[16];
        const int32_t length = std::snprintf(text, sizeof text, "%i", total);
        int32_t textWidth = 0;
        for (int32_t c = 0; c < length; ++c)
            textWidth += g_pMatSystemSurface->GetCharacterWidth(m_hFont, static_cast<char16_t>(text[c]));
        const int32_t column = x + width - 1 - i;
        g_pMatSystemSurface->DrawColoredText(m_hFont, column - textWidth / 2, record.markerY - 11, 255, 255, 255,
                                             255, "%s", text);
    }
}

void CNetGraphPanel::DrawPixel(int32_t x, int32_t y, Rgb colour, uint8_t alpha) {
    tessel::ISurfaceService* surface = tessel::GetSurfaceService();
    if (!surface) return;
    surface->DrawSetColor(colour.r, colour.g, colour.b, alpha);
    surface->DrawFilledRect(x, y, x + 1, y + 1);
}

void CNetGraphPanel::DrawLatencyBars(const Rect& screen, const CommandRecord* commands, int32_t x, int32_t width) {
    const int32_t bottom = screen.y + screen.tall;
    const bool solid = net_graphsolid.GetInt() != 0;
    for (int32_t i = 0; i < width; ++i) {
        const int32_t column = x + width - 1 - i;
        const CommandRecord& record = commands[FrameIndex(m_nOutgoingSequence - i)];
        float scaled = record.latency / 3.0f * 24.0f;
        if (scaled > 24.0f) scaled = 24.0f;
        const int32_t h = static_cast<int32_t>(scaled);
        if (h >= 0 && h < 8) {
            if (solid) {
                // Fills from height h up to just under the middle line: h = 5 draws three pixels,
                // with ramp entries 5 to 7.
                for (int32_t j = 0; j < 8 - h; ++j) DrawPixel(column, bottom - 4 - h - j, m_Ramp[h + j], 255);
            } else {
                DrawPixel(column, bottom - 4 - h, m_Ramp[h], 255);
            }
        } else if (h >= 8) {
            if (solid) {
                // Fills upwards from the middle line: h = 11 draws three pixels, with ramp entries
                // 8 to 10.
                for (int32_t j = 0; j < h - 8; ++j) DrawPixel(column, bottom - 12 - j, m_Ramp[8 + j], 255);
            } else {
                DrawPixel(column, bottom - 3 - h, m_Ramp[h - 1], 255);
            }
        }
        // Drawn after the bar, so the middle line stays visible across it.
        DrawPixel(column, bottom - 12, m_UpdateColour, 255);
        if (record.valid)
            DrawPixel(column, bottom - 3, m_ValidColour, 255);
        else
            DrawPixel(column, bottom - 3, m_InvalidColour, 200);
    }
    if (g_pMatSystemSurface) {
        const int32_t textX = x + width - 26 > 1 ? x + width - 26 : 1;
        const int32_t textY = bottom - 27 > 1 ? bottom - 27 : 1;
        g_pMatSystemSurface->DrawColoredText(m_hFont, textX, textY, kTextR, kTextG, kTextB, kTextA, "%i/s",
                                             m_pCommandRate ? m_pCommandRate->GetInt() : 0);
    }
}

void CNetGraphPanel::DrawTextFields(int32_t graphType, int32_t x, int32_t y) {
    const float frameTime = g_pGlobals ? g_pGlobals->absoluteframetime : 0.0f;
    // Each paint counts for a tenth: an old value of 0.010 s and a new one of 0.020 s give 0.011,
    // shown as 90 fps.
    m_flSmoothedFrameTime = frameTime * 0.1f + m_flSmoothedFrameTime * 0.9f;
    // Written as a negated test so that it catches NaN as well as 0; either would spoil the
    // division below and every later average.
    if (!(m_flSmoothedFrameTime > 0.0f)) m_flSmoothedFrameTime = 1.0f;
    float latency = m_flLatency;
    if (g_pEngineClient && g_pEngineClient->IsPlayingDemo()) latency = 0.0f;
    if (!g_pMatSystemSurface) return;
    tessel::ISurfaceService* surface = tessel::GetSurfaceService();
    const int32_t lineHeight = surface ? surface->GetFontTall(m_hFont) : 0;

    int32_t row = y - GraphHeight();
    g_pMatSystemSurface->DrawColoredText(m_hFont, x, row, kTextR, kTextG, kTextB, kTextA, "fps: %3i   ping: %i ms",
                                         static_cast<int32_t>(1.0f / m_flSmoothedFrameTime),
                                         static_cast<int32_t>(latency * 1000.0f));
    row += lineHeight;
    g_pMatSystemSurface->DrawColoredText(m_hFont, x, row, kTextR, kTextG, kTextB, kTextA,
                                         "in :%4i   %2.2f k/s  %3.1f/s",
                                         static_cast<int32_t>(m_Frames[FrameIndex(m_nIncomingSequence)].bytes[kGroups - 1]),
                                         static_cast<double>(m_flIncomingData), static_cast<double>(m_flIncomingPackets));
    row += lineHeight;
    int32_t outBytes = m_Commands[FrameIndex(m_nOutgoingSequence - 1)].bytes;
    // A command with no bytes shows the last size that was not 0, so the figure does not drop to 0
    // between sends.
    if (outBytes == 0)
        outBytes = m_nLastOutBytes;
    else
        m_nLastOutBytes = outBytes;
    g_pMatSystemSurface->DrawColoredText(m_hFont, x, row, kTextR, kTextG, kTextB, kTextA,
                                         "out:%4i   %2.2f k/s  %3.1f/s", outBytes,
                                         static_cast<double>(m_flOutgoingData), static_cast<double>(m_flOutgoingPackets));
    if (graphType >= 3) {
        row += lineHeight;
        g_pMatSystemSurface->DrawColoredText(m_hFont, x, row, kTextR, kTextG, kTextB, kTextA, "loss:%3i   choke: %i",
                                             static_cast<int32_t>(m_flLoss * 100.0f),
                                             static_cast<int32_t>(m_flChoke * 100.0f));
    }
}

// With net_graph at 0 the held key gives type 2. Types 1 and 2 draw the graph with the text, and
// from 3 on there is only the text, with a line for loss and choke.
void CNetGraphPanel::Paint() {
    int32_t graphType = net_graph.GetInt();
    if (graphType == 0) {
        if (!(in_graph.state & 1)) return;
        graphType = 2;
    }
    if (net_scale.GetFloat() <= 0.0f) net_scale.SetFloatValue(0.1f);

    Rect screen{0, 0, 0, 0};
    ScreenSize(screen.wide, screen.tall);
    int32_t width = m_nTextWidth;
    // A graph wider than the ring would show the same frames twice. The second limit leaves 5
    // pixels on either side of the screen.
    if (width > kFrames) width = kFrames;
    if (width > screen.wide - 10) width = screen.wide - 10;

    if (INetChannelInfo* channel = g_pEngineClient ? g_pEngineClient->GetNetChannelInfo() : nullptr) {
        GetFrameData(channel, m_nMaxBytes, m_flAverageBytes, m_flThreshold);
        GetCommandInfo(channel);
    }

    int32_t x = 0, y = 0;
    GetGraphPosition(screen, width, x, y);
    if (graphType < 3) {
        DrawTimes(x, y, width, graphType, m_nMaxBytes);
        DrawLargePacketSizes(x, width, graphType, m_flThreshold);
        DrawLatencyBars(screen, m_Commands, x, width);
        if (g_pMatSystemSurface) {
            // The labels are kept at pixel 1 or beyond, so a small screen or a tall graph cannot
            // push them off its left or top edge.
            const int32_t textX = x + width - 25 > 1 ? x + width - 25 : 1;
            const float rowY = static_cast<float>(y - GraphHeight() - 1);
            g_pMatSystemSurface->DrawColoredText(m_hFont, textX, static_cast<int32_t>(rowY > 1.0f ? rowY : 1.0f),
                                                 kTextR, kTextG, kTextB, kTextA, "%i/s",
                                                 m_pUpdateRate ? m_pUpdateRate->GetInt() : 0);
        }
    }
    DrawTextFields(graphType, x, y);
}

// ---- Interface object -------------------------------------------------------

void CNetGraphPanelInterface::Create(tessel::PanelHandle parent) { m_pPanel = new CNetGraphPanel(parent); }

// Leaves the parent before the delete and clears the pointer, so a second call does nothing.
void CNetGraphPanelInterface::Destroy() {
    if (!m_pPanel) return;
    m_pPanel->ReparentToHandle(0);
    delete m_pPanel;
    m_pPanel = nullptr;
}

CNetGraphPanelInterface* Get_NetGraphPanel() { return &g_NetGraphPanel; }
