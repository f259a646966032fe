// A text image over the host's surface (rasteriser off).
// Counters:
// - "wrap_vs_width_sum": measuring a wrapped 2,048-character text of words
//   (the line breaks found again, then the size) over a plain loop summing
//   the surface widths of the same characters, both in processor time in
//   the same run, taken in turns (target at most 3). Measuring asks the
//   surface about each character twice, its width to wrap and its spacing
//   to measure, afresh every time (nothing is kept from one measuring to the
//   next); "wrap_vs_same_queries" is over a plain loop making those two
//   queries a character, the cost of the text image's own work;
// - "allocs_per_measure_and_draw": allocations per measuring and drawing of
//   a wrapped text once the break list has grown, and
//   "allocs_per_fitting_text": per setting of a text that fits the buffer,
//   measured and drawn with an ellipsis (target 0 for both).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <ctime>
#include <string>

#include "alloccount.h"
#include "host/fakeengine.h"
#include "lattice/libconnect.h"
#include "tessel/textimage.h"
#include "tessel/toolkit.h"

namespace {

constexpr int32_t kChars = 2048;
constexpr int32_t kDrawWidth = 300;  // pixels: about fifty characters a line

// Processor time, not wall time: the machine is shared, and the readings
// that are compared must not depend on what else runs.
double CpuNs(std::clock_t start, std::clock_t end) {
    return static_cast<double>(end - start) * 1e9 / static_cast<double>(CLOCKS_PER_SEC);
}

// Words of 1 to 9 letters with a hotkey mark now and then.
std::u16string Words(int32_t length) {
    std::u16string text;
    for (uint32_t word = 0; static_cast<int32_t>(text.size()) < length; ++word) {
        const uint32_t letters = 1 + (word * 7919u) % 9;
        if (word % 17 == 0) text += u'&';
        for (uint32_t i = 0; i < letters; ++i) text += static_cast<char16_t>(u'a' + (word + i) % 26);
        text += u' ';
    }
    text.resize(static_cast<size_t>(length));
    return text;
}

struct World {
    World() {
        CreateInterfaceFn factories[] = {host::FakeEngine::AppSystemFactory()};
        tessel::ConnectInterfaces("CLIENT", factories, 1);
        engine.surface.SetRasterise(false);
        font = engine.surface.Fonts().Find("Default");
        text = Words(kChars);
    }
    ~World() {
        CreateInterfaceFn none[] = {nullptr};
        tessel::ConnectInterfaces("CLIENT", none, 1);
    }

    // One plain pass over the surface widths of the text.
    void WidthSum() {
        tessel::ISurfaceService* surface = tessel::GetSurfaceService();
        int64_t total = 0;
        for (char16_t c : text) {
            int32_t a = 0, b = 0, w = 0;
            surface->GetCharABCwide(font, c, a, b, w);
            total += a + b + w;
        }
        benchmark::DoNotOptimize(total);
    }

    // A plain pass making the surface queries measuring a wrapped text
    // makes: a character's width to wrap it, its spacing to measure it.
    void SameQueries() {
        tessel::ISurfaceService* surface = tessel::GetSurfaceService();
        int64_t total = 0;
        for (char16_t c : text) {
            int32_t a = 0, b = 0, w = 0;
            total += surface->GetCharacterWidth(font, c);
            surface->GetCharABCwide(font, c, a, b, w);
            total += a + b + w;
        }
        benchmark::DoNotOptimize(total);
    }

    void Draw(tessel::TextImage& image) {
        engine.surface.BeginFrame();
        image.Draw();
    }

    host::FakeEngine engine;
    HFont font = 0;
    std::u16string text;
};

// Processor nanoseconds per call of `f`: the quickest of several batches,
// since a busy machine only ever adds time.
template <typename F>
double QuickestNs(F&& f, int32_t batches) {
    constexpr int32_t kCalls = 200;
    double best = 1e300;
    for (int32_t i = 0; i < batches; ++i) {
        const std::clock_t start = std::clock();
        for (int32_t n = 0; n < kCalls; ++n) f();
        const double ns = CpuNs(start, std::clock()) / kCalls;
        best = ns < best ? ns : best;
    }
    return best;
}

void BM_MeasureWrapped(benchmark::State& state) {
    World world;
    tessel::TextImage image(world.text.c_str());
    image.SetTextFont(world.font);
    image.SetWrap(true);
    image.SetSize(kDrawWidth, 100);
    int32_t wide = 0, tall = 0;
    for (auto _ : state) {
        image.GetTextSize(wide, tall);
        benchmark::DoNotOptimize(tall);
    }
    if (image.LineBreakCount() < kChars * 6 / kDrawWidth / 2 || wide > kDrawWidth + 64) {
        state.SkipWithError("the text did not wrap");
        return;
    }
    // The two loops in turns, so both see the same machine.
    double measure = 1e300, widthSum = 1e300, sameQueries = 1e300;
    for (int32_t round = 0; round < 10; ++round) {
        const double m = QuickestNs([&] { image.GetTextSize(wide, tall); }, 2);
        const double w = QuickestNs([&] { world.WidthSum(); }, 2);
        const double q = QuickestNs([&] { world.SameQueries(); }, 2);
        measure = m < measure ? m : measure;
        widthSum = w < widthSum ? w : widthSum;
        sameQueries = q < sameQueries ? q : sameQueries;
    }
    state.counters["lines"] = image.LineBreakCount() + 1;
    state.counters["measure_us"] = measure / 1e3;
    state.counters["width_sum_us"] = widthSum / 1e3;
    state.counters["wrap_vs_width_sum"] = measure / widthSum;
    state.counters["wrap_vs_same_queries"] = measure / sameQueries;
}
BENCHMARK(BM_MeasureWrapped)->Unit(benchmark::kMicrosecond);

void BM_DrawWrapped(benchmark::State& state) {
    World world;
    tessel::TextImage image(world.text.c_str());
    image.SetTextFont(world.font);
    image.SetWrap(true);
    image.SetSize(kDrawWidth, 100);
    int32_t wide = 0, tall = 0;
    image.GetTextSize(wide, tall);
    world.Draw(image);
    const std::clock_t start = std::clock();
    for (auto _ : state) world.Draw(image);
    state.counters["draw_us"] = CpuNs(start, std::clock()) / static_cast<double>(state.iterations()) / 1e3;

    // Once the break list and the surface's log have grown, measuring and
    // drawing allocate nothing.
    constexpr int32_t kRounds = 16;
    const int64_t before = BenchAllocations();
    for (int32_t i = 0; i < kRounds; ++i) {
        image.GetTextSize(wide, tall);
        world.Draw(image);
    }
    state.counters["allocs_per_measure_and_draw"] = static_cast<double>(BenchAllocations() - before) / kRounds;

    // Nor does a text that fits the buffer, one line cut with "...".
    image.SetWrap(false);
    const std::u16string shorter = world.text.substr(0, 400);
    const int64_t beforeFitting = BenchAllocations();
    for (int32_t i = 0; i < kRounds; ++i) {
        image.SetText(shorter.c_str());
        image.GetTextSize(wide, tall);
        world.Draw(image);
    }
    state.counters["allocs_per_fitting_text"] = static_cast<double>(BenchAllocations() - beforeFitting) / kRounds;
    if (image.EllipsisOffset() < 1) state.SkipWithError("the line was not cut");
}
BENCHMARK(BM_DrawWrapped)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
