// A tooltip with a 400-character text, shown over a panel: its placement runs
// every frame while it shows. The first frame fits the popup to the text,
// widening it one pixel at a time and fitting the wrapped height at each
// step; later frames with the same text, font and screen reuse that fit.
// Counters: "steady_vs_size_to_text" is one steady frame's time over one
// SizeToText of the same text on one line, measured in the same run, both
// in processor time (target at most 2); "first_frame_us" is a frame that
// fits the popup anew; "allocs_per_frame" is expected 0; "fit_matches" is 1
// when the reused size equals the size a fresh fit gives.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <ctime>
#include <string>

#include "alloccount.h"
#include "host/fakeengine.h"
#include "hud/clientgui.h"
#include "tessel/panel.h"
#include "tessel/textentry.h"
#include "tessel/toolkit.h"
#include "tessel/tooltip.h"

namespace {

constexpr int32_t kTextLength = 400;

// Processor time, not wall time: the machine is shared, and the two
// readings that are compared must not depend on what else runs.
double CpuNs(std::clock_t start, std::clock_t end) {
    return static_cast<double>(end - start) * 1e9 / static_cast<double>(CLOCKS_PER_SEC);
}

// Words of 2 to 10 letters; `seed` varies the text.
std::string MakeText(uint32_t seed) {
    std::string text;
    for (uint32_t word = 0; static_cast<int32_t>(text.size()) < kTextLength; ++word) {
        const uint32_t letters = 2 + (word * 7919u + seed) % 9;
        for (uint32_t i = 0; i < letters; ++i) text += static_cast<char>('a' + (word + i + seed) % 26);
        text += ' ';
    }
    text.resize(kTextLength);
    return text;
}

struct World {
    World() {
        engine.surface.SetScreenSize(1024, 768);
        engine.surface.SetRasterise(false);
        ClientGui_Startup(host::FakeEngine::AppSystemFactory());
        owner = new tessel::Panel(nullptr, "owner");
        owner->SetRect(0, 0, 1024, 768);
        owner->ReparentToHandle(engine.guiRoots.Get(ENGINE_PANEL_ROOT));
        tip = owner->GetTooltip();
        tip->SetTooltipDelay(0);
        engine.guiPump.RunFrame(15);
    }
    ~World() {
        delete owner;
        ClientGui_Shutdown();
        CreateInterfaceFn none[] = {nullptr};
        tessel::ConnectInterfaces("CLIENT", none, 1);
    }

    // Nanoseconds of one SizeToText of the text on one line, in an entry
    // with the popup's font.
    double SizeToTextNs(const std::string& text) {
        tessel::TextEntry probe(nullptr, "probe");
        probe.SetFont(tessel::Tooltip::GetSharedPopup()->GetFont());
        probe.SetText(text.c_str());
        constexpr int32_t kRounds = 20000;
        const std::clock_t start = std::clock();
        for (int32_t r = 0; r < kRounds; ++r) {
            probe.SizeToText();
            benchmark::DoNotOptimize(probe.GetWidth());
        }
        return CpuNs(start, std::clock()) / kRounds;
    }

    host::FakeEngine engine;
    tessel::Panel* owner = nullptr;
    tessel::Tooltip* tip = nullptr;
};

void BM_TooltipFrameWith400Characters(benchmark::State& state) {
    World world;
    tessel::Tooltip* tip = world.tip;
    const std::string text = MakeText(0), other = MakeText(5);
    tip->SetText(text.c_str());
    tip->ResetDelay();
    tip->ShowTooltip(world.owner);
    tessel::TextEntry* popup = tessel::Tooltip::GetSharedPopup();
    if (!popup || !popup->IsShown() || popup->LineCount() < 3) {
        state.SkipWithError("the tooltip did not show its text wrapped");
        return;
    }

    // Frames that fit anew: the text changes between them.
    constexpr int32_t kFits = 40;
    const std::clock_t fitStart = std::clock();
    for (int32_t i = 0; i < kFits; ++i) {
        tip->SetText(i % 2 ? text.c_str() : other.c_str());
        tip->PerformLayout();
    }
    const double firstFrameNs = CpuNs(fitStart, std::clock()) / kFits;
    tip->SetText(text.c_str());
    tip->PerformLayout();
    int32_t freshWide = 0, freshTall = 0;
    popup->GetDimensions(freshWide, freshTall);

    const double sizeToText = world.SizeToTextNs(text);
    for (int32_t i = 0; i < 4; ++i) tip->PerformLayout();
    const int64_t before = BenchAllocations();
    const std::clock_t start = std::clock();
    for (auto _ : state) tip->PerformLayout();
    const double ns = CpuNs(start, std::clock());
    const double frames = static_cast<double>(state.iterations());
    state.counters["allocs_per_frame"] = static_cast<double>(BenchAllocations() - before) / frames;
    state.counters["size_to_text_ns"] = sizeToText;
    state.counters["steady_vs_size_to_text"] = ns / frames / sizeToText;
    state.counters["first_frame_us"] = firstFrameNs / 1000.0;
    state.counters["fit_matches"] = popup->GetWidth() == freshWide && popup->GetHeight() == freshTall ? 1 : 0;
    state.counters["wide"] = popup->GetWidth();
    state.counters["tall"] = popup->GetHeight();
}
BENCHMARK(BM_TooltipFrameWith400Characters)->Unit(benchmark::kNanosecond);

}  // namespace

BENCHMARK_MAIN();
