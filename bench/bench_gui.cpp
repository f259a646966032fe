// The host's GUI frame at 1024 x 768: 200 host panels in a tree (20 groups
// of a parent and nine children), each filling, printing a line and
// outlining itself, painted by the walk down the panel service. With the
// rasteriser on, the time of a whole painted frame (target under 8 ms) and the
// allocations per frame after the first (expected 0). With it off, the walk
// against the same draw calls issued straight to the surface (target: the
// walk within 1.5 times the direct calls).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "alloccount.h"
#include "host/fakeengine.h"
#include "host/guiscene.h"

namespace {

constexpr int32_t kGroups = 20;
constexpr int32_t kChildren = 9;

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
        const HFont font = engine.surface.Fonts().Find("DefaultSmall");
        const tessel::PanelHandle root =
            scene.AddBox("Root", 0, 0, 0, 1024, 768, Color(0, 0, 0, 0), Color(0, 0, 0, 0), u"", 0);
        scene.SetRoot(root);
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
        this->font = font;
    }

    // The draw calls the walk makes, without the walk.
    void Direct() {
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
    }

    host::FakeEngine engine;
    host::GuiScene scene{engine};
    std::vector<Box> boxes;
    HFont font = 0;
};

void Report(benchmark::State& state, int64_t before, const Tree& tree) {
    state.counters["allocs_per_frame"] =
        static_cast<double>(BenchAllocations() - before) / static_cast<double>(state.iterations());
    state.counters["ops"] = static_cast<double>(tree.engine.surface.Log().size());
}

void BM_GuiFrame200Panels(benchmark::State& state) {
    Tree tree;
    tree.scene.PaintFrame();
    const int64_t before = BenchAllocations();
    for (auto _ : state) tree.scene.PaintFrame();
    Report(state, before, tree);
}
BENCHMARK(BM_GuiFrame200Panels)->Unit(benchmark::kMillisecond);

void BM_GuiWalkNoRaster(benchmark::State& state) {
    Tree tree;
    tree.engine.surface.SetRasterise(false);
    tree.scene.PaintFrame();
    const int64_t before = BenchAllocations();
    for (auto _ : state) tree.scene.PaintFrame();
    Report(state, before, tree);
}
BENCHMARK(BM_GuiWalkNoRaster)->Unit(benchmark::kMicrosecond);

void BM_GuiDirectNoRaster(benchmark::State& state) {
    Tree tree;
    tree.engine.surface.SetRasterise(false);
    tree.Direct();
    const int64_t before = BenchAllocations();
    for (auto _ : state) tree.Direct();
    Report(state, before, tree);
}
BENCHMARK(BM_GuiDirectNoRaster)->Unit(benchmark::kMicrosecond);

}  // namespace
BENCHMARK_MAIN();
