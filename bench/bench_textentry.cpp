// Typing into a 4,096-character multiline text entry (600 x 400, word-wrapped
// text with a new line now and then), at the end and in the middle. Each
// keystroke is followed by the entry's layout and a paint of its visible
// lines through the host's surface with the rasteriser off. An iteration is
// two keystrokes, a character and a backspace, so the text stays the same
// size and the arrays stop growing.
// Counters: "per_key_vs_width_sum" is one keystroke's time over a plain loop
// summing the surface widths of the same 4,096 characters, measured in the
// same run, both in processor time (target at most 4); "allocs_per_key" is
// expected 0.
#include <benchmark/benchmark.h>

#include <ctime>
#include <cstdint>
#include <string>

#include "alloccount.h"
#include "host/fakeengine.h"
#include "hud/clientgui.h"
#include "tessel/keycode.h"
#include "tessel/panel.h"
#include "tessel/textentry.h"
#include "tessel/toolkit.h"

namespace {

constexpr int32_t kTextLength = 4096;

// Processor time, not wall time: the machine is shared, and the two
// readings that are compared must not depend on what else runs.
double CpuNs(std::clock_t start, std::clock_t end) {
    return static_cast<double>(end - start) * 1e9 / static_cast<double>(CLOCKS_PER_SEC);
}

struct World {
    World() {
        engine.surface.SetScreenSize(1024, 768);
        engine.surface.SetRasterise(false);
        ClientGui_Startup(host::FakeEngine::AppSystemFactory());
        root = new tessel::Panel(nullptr, "root");
        root->SetRect(0, 0, 1024, 768);
        root->ReparentToHandle(engine.guiRoots.Get(ENGINE_PANEL_ROOT));
        entry = new tessel::TextEntry(root, "entry");
        entry->SetRect(10, 10, 600, 400);
        entry->SetMultiline(true);
        // Words of 1 to 9 letters, a new line after every 23rd word.
        std::u16string text;
        for (uint32_t word = 0; static_cast<int32_t>(text.size()) < kTextLength; ++word) {
            const uint32_t letters = 1 + (word * 7919u) % 9;
            for (uint32_t i = 0; i < letters; ++i) text += static_cast<char16_t>(u'a' + (word + i) % 26);
            text += word % 23 == 22 ? u'\n' : u' ';
        }
        text.resize(kTextLength);
        engine.guiPump.RunFrame(15);
        entry->SetText(text.c_str());
        entry->RequestFocus(0);
        engine.guiPump.RunFrame(15);
    }
    ~World() {
        delete root;
        ClientGui_Shutdown();
        CreateInterfaceFn none[] = {nullptr};
        tessel::ConnectInterfaces("CLIENT", none, 1);
    }

    void LayoutAndPaint() {
        entry->DoLayout();
        engine.surface.BeginFrame();
        engine.surface.PushMakeCurrent(entry->GetHandle(), false);
        entry->PaintBackground();
        engine.surface.PopMakeCurrent(entry->GetHandle());
    }

    // Nanoseconds of one plain loop over the text's surface widths.
    double WidthSumNs() {
        tessel::ISurfaceService* surface = tessel::GetSurfaceService();
        const char16_t* text = entry->TextData();
        const HFont font = entry->GetFont();
        constexpr int32_t kRounds = 2000;
        int64_t total = 0;
        const std::clock_t start = std::clock();
        for (int32_t r = 0; r < kRounds; ++r) {
            for (int32_t i = 0; i < kTextLength; ++i) {
                int32_t a = 0, b = 0, c = 0;
                surface->GetCharABCwide(font, text[i], a, b, c);
                total += a + b + c;
            }
            benchmark::DoNotOptimize(total);
        }
        return CpuNs(start, std::clock()) / kRounds;
    }

    host::FakeEngine engine;
    tessel::Panel* root = nullptr;
    tessel::TextEntry* entry = nullptr;
};

void TypeAt(benchmark::State& state, bool middle) {
    World world;
    tessel::TextEntry* entry = world.entry;
    if (entry->GetTextLength() != kTextLength || entry->LineCount() < 40) {
        state.SkipWithError("the entry did not take and wrap its text");
        return;
    }
    if (middle) {
        entry->MoveCursorToLine(entry->LineCount() / 2, 200);
    } else {
        entry->CursorTextEnd();
    }
    const double widthSum = world.WidthSumNs();
    // Warm: the arrays reach their size.
    for (int32_t i = 0; i < 4; ++i) {
        entry->HandleKeyTyped(u'x');
        world.LayoutAndPaint();
        entry->HandleKeyCodeTyped(tessel::KEY_BACKSPACE);
        world.LayoutAndPaint();
    }
    const int64_t before = BenchAllocations();
    const std::clock_t start = std::clock();
    for (auto _ : state) {
        entry->HandleKeyTyped(u'x');
        world.LayoutAndPaint();
        entry->HandleKeyCodeTyped(tessel::KEY_BACKSPACE);
        world.LayoutAndPaint();
    }
    const double ns = CpuNs(start, std::clock());
    const double keys = 2.0 * static_cast<double>(state.iterations());
    state.counters["allocs_per_key"] = static_cast<double>(BenchAllocations() - before) / keys;
    state.counters["width_sum_ns"] = widthSum;
    state.counters["per_key_vs_width_sum"] = ns / keys / widthSum;
    state.counters["length"] = entry->GetTextLength();
}

void BM_TypeAtEndOf4096(benchmark::State& state) { TypeAt(state, false); }
BENCHMARK(BM_TypeAtEndOf4096)->Unit(benchmark::kMicrosecond);

void BM_TypeInMiddleOf4096(benchmark::State& state) { TypeAt(state, true); }
BENCHMARK(BM_TypeInMiddleOf4096)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
