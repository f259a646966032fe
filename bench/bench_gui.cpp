// The host's GUI frame at 1024 x 768: 200 host panels in a tree under the
// engine's root (20 groups of a parent and nine children), each filling,
// printing a line and outlining itself. A frame is the host's whole frame
// pump: posts, scheme and frame walks, input, then the paint walk down the
// panel service. With the rasteriser on, the time of a painted frame (target
// under 8 ms) and the allocations per frame after the first (expected 0).
// With it off, the pump's frame against the same draw calls issued straight
// to the surface (target: the pump within 1.5 times the direct calls).
// Every frame must draw the 600 operations, or the figures measure nothing.
// The same tree as 200 of the module's labels (a background and the text
// each), pumped in the same run as the host tree:
// allocations per frame after the first (expected 0) and the time against
// the host tree's (target: within 2 times).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "alloccount.h"
#include "benchtiming.h"
#include "host/fakeengine.h"
#include "host/guiscene.h"
#include "hud/clientgui.h"
#include "tessel/label.h"
#include "tessel/toolkit.h"

namespace {

constexpr int32_t kGroups = 20;
constexpr int32_t kChildren = 9;
constexpr int32_t kPanels = kGroups * (kChildren + 1);
// A fill, a line of text and an outline each.
constexpr size_t kOpsPerFrame = static_cast<size_t>(kPanels) * 3;
// The engine's frame.
constexpr uint32_t kFrameMilliseconds = 15;

struct Box {
    tessel::PanelHandle panel;
    Color fill, outline;
    std::u16string text;
};

struct Tree {
    Tree() {
        engine.surface.SetScreenSize(1024, 768);
        // Real glyphs where the host has them; the first frame fills the
        // glyph cache.
        engine.surface.Fonts().SetMetricsMode(false);
        font = engine.surface.Fonts().Find("DefaultSmall");
        // An invisible holder: it draws nothing itself.
        const tessel::PanelHandle root = scene.AddBox("Root", engine.guiRoots.Get(ENGINE_PANEL_ROOT), 0, 0, 1024,
                                                      768, Color(0, 0, 0, 0), Color(0, 0, 0, 0), u"", 0);
        for (int32_t g = 0; g < kGroups; ++g) {
            const int32_t gx = (g % 5) * 204, gy = (g / 5) * 192;
            const Color fill(40 + g * 8, 60, 90, 255), outline(220, 220, 220, 255);
            const std::u16string title = u"Group " + std::u16string(1, static_cast<char16_t>(u'A' + g));
            const tessel::PanelHandle parent =
                scene.AddBox("Group", root, gx, gy, 200, 188, fill, outline, title, font);
            boxes.push_back({parent, fill, outline, title});
            for (int32_t c = 0; c < kChildren; ++c) {
                const Color childFill(90, 40 + c * 20, 60, 200);
                const std::u16string line = u"Panel " + std::u16string(1, static_cast<char16_t>(u'1' + c));
                const tessel::PanelHandle child =
                    scene.AddBox("Child", parent, 4 + (c % 3) * 64, 24 + (c / 3) * 54, 62, 52, childFill,
                                 outline, line, font);
                boxes.push_back({child, childFill, outline, line});
            }
        }
    }

    // True when the frame drew every panel's operations.
    bool Pump() {
        engine.guiPump.RunFrame(kFrameMilliseconds);
        return engine.surface.Log().size() == kOpsPerFrame;
    }

    // The draw calls the walk makes, without the walk.
    bool Direct() {
        tessel::ISurfaceService& s = engine.surface;
        engine.surface.BeginFrame();
        for (const Box& b : boxes) {
            int32_t wide = 0, tall = 0;
            engine.panels.GetSize(b.panel, wide, tall);
            s.PushMakeCurrent(b.panel, false);
            s.DrawSetColor(b.fill);
            s.DrawFilledRect(0, 0, wide, tall);
            s.DrawSetTextFont(font);
            s.DrawSetTextColor(Color(255, 255, 255, 255));
            s.DrawSetTextPos(4, 4);
            s.DrawPrintText(b.text.c_str(), static_cast<int32_t>(b.text.size()), 0);
            s.DrawSetColor(b.outline);
            s.DrawOutlinedRect(0, 0, wide, tall);
            s.PopMakeCurrent(b.panel);
        }
        return engine.surface.Log().size() == kOpsPerFrame;
    }

    host::FakeEngine engine;
    host::GuiScene scene{engine};
    std::vector<Box> boxes;
    HFont font = 0;
};

void BM_GuiFrame200Panels(benchmark::State& state) {
    Tree tree;
    if (!tree.Pump()) state.SkipWithError("the first frame did not draw every panel");
    const int64_t before = BenchAllocations();
    bool drawn = true;
    for (auto _ : state) drawn = tree.Pump() && drawn;
    if (!drawn) state.SkipWithError("a frame did not draw every panel");
    state.counters["allocs_per_frame"] =
        static_cast<double>(BenchAllocations() - before) / static_cast<double>(state.iterations());
    state.counters["ops_per_frame"] = static_cast<double>(tree.engine.surface.Log().size());
}
BENCHMARK(BM_GuiFrame200Panels)->Unit(benchmark::kMillisecond);

// Both without the rasteriser, interleaved in one run so the ratio shares
// the machine's state.
void BM_GuiPumpVsDirectNoRaster(benchmark::State& state) {
    constexpr int32_t kCalls = 200;
    Tree tree;
    tree.engine.surface.SetRasterise(false);
    bool drawn = tree.Pump() && tree.Direct();
    double pump = 0.0, direct = 0.0;
    int64_t pumpAllocs = 0, directAllocs = 0;
    for (auto _ : state) {
        int64_t before = BenchAllocations();
        pump = NanosPerCall([&] { drawn = tree.Pump() && drawn; }, kCalls);
        pumpAllocs += BenchAllocations() - before;
        before = BenchAllocations();
        direct = NanosPerCall([&] { drawn = tree.Direct() && drawn; }, kCalls);
        directAllocs += BenchAllocations() - before;
    }
    if (!drawn) state.SkipWithError("a frame did not draw every panel");
    state.counters["pump_us"] = pump / 1000.0;
    state.counters["direct_us"] = direct / 1000.0;
    state.counters["pump_vs_direct"] = pump / direct;
    state.counters["pump_allocs"] = static_cast<double>(pumpAllocs);
    state.counters["direct_allocs"] = static_cast<double>(directAllocs);
}
BENCHMARK(BM_GuiPumpVsDirectNoRaster)->Iterations(5)->Unit(benchmark::kMillisecond);

// A label of fixed colours: the stock scheme leaves labels clear.
class BenchLabel : public tessel::Label {
public:
    BenchLabel(tessel::Panel* parent, const char16_t* text, Color fill) : Label(parent, "label", text), m_fill(fill) {}
    void ApplyScheme(tessel::IScheme* scheme) override {
        Label::ApplyScheme(scheme);
        SetBackgroundColor(m_fill);
        SetForegroundColor(Color(255, 255, 255, 255));
        SetTextAlignment(a_northwest);
        SetTextOffset(4, 4);
    }

private:
    Color m_fill;
};

// The host tree and the label tree in one engine; one is shown at a time.
struct LabelTrees : Tree {
    LabelTrees() {
        ClientGui_Startup(host::FakeEngine::AppSystemFactory());
        root = new tessel::Panel(nullptr, "labels");
        root->SetRect(0, 0, 1024, 768);
        root->SetBackgroundPainted(false);
        root->ReparentToHandle(engine.guiRoots.Get(ENGINE_PANEL_ROOT));
        size_t b = 0;
        for (int32_t g = 0; g < kGroups; ++g) {
            auto* group = new BenchLabel(root, boxes[b++].text.c_str(), Color(40 + g * 8, 60, 90, 255));
            group->SetRect((g % 5) * 204, (g / 5) * 192, 200, 188);
            for (int32_t c = 0; c < kChildren; ++c) {
                auto* child = new BenchLabel(group, boxes[b++].text.c_str(), Color(90, 40 + c * 20, 60, 200));
                child->SetRect(4 + (c % 3) * 64, 24 + (c / 3) * 54, 62, 52);
            }
        }
        hostRoot = engine.panels.GetParent(boxes[0].panel);
    }
    ~LabelTrees() {
        delete root;
        ClientGui_Shutdown();
        CreateInterfaceFn none[] = {nullptr};
        tessel::ConnectInterfaces("CLIENT", none, 1);
    }
    void ShowLabels(bool labels) {
        root->SetShown(labels);
        engine.panels.SetVisible(hostRoot, !labels);
    }
    // A background and the text (one run: no hotkey marks) for each label.
    bool PumpLabels() {
        engine.guiPump.RunFrame(kFrameMilliseconds);
        return engine.surface.Log().size() == static_cast<size_t>(kPanels) * 2;
    }

    tessel::Panel* root = nullptr;
    tessel::PanelHandle hostRoot = 0;
};

// Each iteration times both trees back to back; the ratio is of the best
// time of each, as a stall of the shared machine only ever adds time.
void BM_GuiFrame200LabelsVsHostPanels(benchmark::State& state) {
    constexpr int32_t kCalls = 50;
    LabelTrees trees;
    trees.engine.surface.SetRasterise(false);
    trees.ShowLabels(true);
    bool drawn = trees.PumpLabels();
    trees.ShowLabels(false);
    drawn = trees.Pump() && drawn;
    double labels = 0.0, hostPanels = 0.0;
    int64_t labelAllocs = 0;
    for (auto _ : state) {
        trees.ShowLabels(true);
        trees.PumpLabels();  // the switch's own frame is not counted
        const int64_t before = BenchAllocations();
        const double l = NanosPerCall([&] { drawn = trees.PumpLabels() && drawn; }, kCalls);
        labelAllocs += BenchAllocations() - before;
        trees.ShowLabels(false);
        trees.Pump();
        const double h = NanosPerCall([&] { drawn = trees.Pump() && drawn; }, kCalls);
        if (labels == 0.0 || l < labels) labels = l;
        if (hostPanels == 0.0 || h < hostPanels) hostPanels = h;
    }
    if (!drawn) state.SkipWithError("a frame did not draw every panel");
    state.counters["labels_us"] = labels / 1000.0;
    state.counters["host_panels_us"] = hostPanels / 1000.0;
    state.counters["labels_vs_host"] = labels / hostPanels;
    state.counters["label_allocs_per_frame"] =
        static_cast<double>(labelAllocs) / static_cast<double>(state.iterations() * kCalls);
}
BENCHMARK(BM_GuiFrame200LabelsVsHostPanels)->Iterations(10)->Unit(benchmark::kMillisecond);

}  // namespace
BENCHMARK_MAIN();
