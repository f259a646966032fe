// A chat log in a rich text (600 x 680, forty visible lines): 65,536
// characters appended in 80-character lines, one line a frame, each followed
// by the per-frame step that wraps it; then a resize that wraps everything
// again; then one paint of the forty visible lines through the host's
// surface with the rasteriser off.
// Counters:
// - "append_64k_vs_32k": the time to append 64k over the time to append 32k,
//   the quickest of 20 runs each (target at most 2.5: appending is linear);
// - "allocs_per_line": allocations per appended line once the vectors have
//   grown (target 0), and "allocs_per_replace" per replacement of the whole
//   text by one that fits them, wrapped (target 0);
// - "paint_vs_width_sum": one paint over a plain loop summing the surface
//   widths of the visible characters, both in processor time (target at
//   most 3).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <ctime>
#include <string>

#include "alloccount.h"
#include "host/fakeengine.h"
#include "hud/clientgui.h"
#include "tessel/panel.h"
#include "tessel/richtext.h"
#include "tessel/scrollbar.h"
#include "tessel/toolkit.h"

namespace {

constexpr int32_t kTotalChars = 65536;
constexpr int32_t kLineChars = 80;  // the line feed included
constexpr int32_t kVisibleLines = 40;

// Processor time, not wall time: the machine is shared, and the readings
// that are compared must not depend on what else runs.
double CpuNs(std::clock_t start, std::clock_t end) {
    return static_cast<double>(end - start) * 1e9 / static_cast<double>(CLOCKS_PER_SEC);
}

// Line `n` of the log: words of 1 to 9 letters, 79 characters and a line feed.
std::u16string LogLine(uint32_t n) {
    std::u16string line;
    for (uint32_t word = n; static_cast<int32_t>(line.size()) < kLineChars - 1; ++word) {
        const uint32_t letters = 1 + (word * 7919u) % 9;
        for (uint32_t i = 0; i < letters; ++i) line += static_cast<char16_t>(u'a' + (word + i) % 26);
        line += u' ';
    }
    line.resize(kLineChars - 1);
    line += u'\n';
    return line;
}

struct World {
    World() {
        engine.surface.SetScreenSize(1024, 768);
        engine.surface.SetRasterise(false);
        ClientGui_Startup(host::FakeEngine::AppSystemFactory());
        root = new tessel::Panel(nullptr, "root");
        root->SetRect(0, 0, 1024, 768);
        root->ReparentToHandle(engine.guiRoots.Get(ENGINE_PANEL_ROOT));
        text = new tessel::RichText(root, "log");
        engine.guiPump.RunFrame(15);
        const int32_t lineTall = engine.surface.GetFontTall(text->GetFont()) + text->TopOffset();
        text->SetRect(10, 10, 600, kVisibleLines * lineTall);
        engine.guiPump.RunFrame(15);
        for (uint32_t n = 0; n < 64; ++n) lines[n] = LogLine(n);
    }
    ~World() {
        delete root;
        ClientGui_Shutdown();
        CreateInterfaceFn none[] = {nullptr};
        tessel::ConnectInterfaces("CLIENT", none, 1);
    }

    // Appends `chars` characters a line a frame; processor nanoseconds.
    double Append(int32_t chars) {
        text->ReplaceText(u"");
        text->RunDragFrame();
        const std::clock_t start = std::clock();
        for (int32_t done = 0, n = 0; done < chars; done += kLineChars, ++n) {
            text->AppendText(Line(n, chars - done));
            Step();
        }
        return CpuNs(start, std::clock());
    }

    // The frame's step: the rich text's own, then the messages the frame
    // posted (the scroll bar's as it follows the bottom).
    void Step() {
        text->RunDragFrame();
        engine.toolkit.DeliverDuePosts();
    }

    // Line `n`, cut to `most` characters so the log ends at its exact size.
    const char16_t* Line(int32_t n, int32_t most) {
        if (most >= kLineChars) return lines[n % 64].c_str();
        for (int32_t i = 0; i < most; ++i) partial[i] = lines[n % 64][static_cast<size_t>(i)];
        partial[most] = u'\0';
        return partial;
    }

    void Paint() {
        engine.surface.BeginFrame();
        engine.surface.PushMakeCurrent(text->GetHandle(), false);
        text->Paint();
        engine.surface.PopMakeCurrent(text->GetHandle());
    }

    // Nanoseconds of one plain loop over the surface widths of the visible
    // characters.
    double WidthSumNs() {
        tessel::ISurfaceService* surface = tessel::GetSurfaceService();
        const int32_t first = text->VerticalScrollBar()->GetValue();
        const int32_t from = first > 0 ? text->LineBreakAt(first - 1) : 0;
        int32_t to = text->GetTextLength();
        if (first + kVisibleLines < text->GetNumLines() - 1) to = text->LineBreakAt(first + kVisibleLines - 1);
        const char16_t* chars = text->TextData();
        const HFont font = text->GetFont();
        constexpr int32_t kRounds = 2000;
        int64_t total = 0;
        const std::clock_t start = std::clock();
        for (int32_t r = 0; r < kRounds; ++r) {
            for (int32_t i = from; i < to; ++i) {
                int32_t a = 0, b = 0, c = 0;
                surface->GetCharABCwide(font, chars[i], a, b, c);
                total += a + b + c;
            }
            benchmark::DoNotOptimize(total);
        }
        return CpuNs(start, std::clock()) / kRounds;
    }

    host::FakeEngine engine;
    tessel::Panel* root = nullptr;
    tessel::RichText* text = nullptr;
    std::u16string lines[64];
    char16_t partial[kLineChars + 1] = {};
};

void BM_AppendLog(benchmark::State& state) {
    World world;
    // Warm: the vectors reach their size.
    world.Append(kTotalChars);
    // The quickest of each: a busy machine only ever adds time.
    double half = 1e300, full = 1e300;
    for (auto _ : state) {
        const double h = world.Append(kTotalChars / 2);
        const double f = world.Append(kTotalChars);
        half = h < half ? h : half;
        full = f < full ? f : full;
    }
    if (world.text->GetTextLength() != kTotalChars || world.text->GetNumLines() < kTotalChars / kLineChars) {
        state.SkipWithError("the log did not take and wrap its text");
        return;
    }
    // Once grown, appending a line allocates nothing.
    world.text->ReplaceText(u"");
    world.text->RunDragFrame();
    const int64_t before = BenchAllocations();
    int32_t appended = 0;
    for (int32_t done = 0; done < kTotalChars; done += kLineChars, ++appended) {
        world.text->AppendText(world.Line(appended, kTotalChars - done));
        world.Step();
    }
    state.counters["allocs_per_line"] = static_cast<double>(BenchAllocations() - before) / appended;
    // Nor does replacing the whole text with one that fits, and wrapping it.
    std::u16string whole;
    for (int32_t n = 0; static_cast<int32_t>(whole.size()) + kLineChars <= kTotalChars; ++n) whole += world.lines[n % 64];
    world.text->ReplaceText(whole.c_str());
    world.Step();
    const int64_t beforeReplace = BenchAllocations();
    constexpr int32_t kReplaces = 4;
    for (int32_t i = 0; i < kReplaces; ++i) {
        world.text->ReplaceText(whole.c_str());
        world.Step();
    }
    state.counters["allocs_per_replace"] = static_cast<double>(BenchAllocations() - beforeReplace) / kReplaces;
    state.counters["append_64k_vs_32k"] = full / half;
    state.counters["append_64k_ms"] = full / 1e6;
}
BENCHMARK(BM_AppendLog)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_RewrapAfterResize(benchmark::State& state) {
    World world;
    world.Append(kTotalChars);
    int32_t wide = 600;
    for (auto _ : state) {
        wide = wide == 600 ? 500 : 600;
        world.text->SetDimensions(wide, world.text->GetHeight());
        world.text->RunDragFrame();
    }
    state.counters["lines"] = world.text->GetNumLines();
}
BENCHMARK(BM_RewrapAfterResize)->Unit(benchmark::kMillisecond);

void BM_PaintVisibleLines(benchmark::State& state) {
    World world;
    world.Append(kTotalChars);
    world.Paint();
    const double widthSum = world.WidthSumNs();
    world.Paint();
    const int64_t before = BenchAllocations();
    const std::clock_t start = std::clock();
    for (auto _ : state) world.Paint();
    const double ns = CpuNs(start, std::clock()) / static_cast<double>(state.iterations());
    state.counters["allocs_per_paint"] =
        static_cast<double>(BenchAllocations() - before) / static_cast<double>(state.iterations());
    state.counters["width_sum_ns"] = widthSum;
    state.counters["paint_vs_width_sum"] = ns / widthSum;
}
BENCHMARK(BM_PaintVisibleLines)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
