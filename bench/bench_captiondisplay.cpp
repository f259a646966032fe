// The caption display's steady frame: three captions already laid out (one
// coloured, one with a bold word, one wrapped over two lines), each frame a
// tick and a paint. Target: no allocation per frame; the time is reported.
#include <benchmark/benchmark.h>

#include "alloccount.h"
#include "engine/icvar.h"
#include "frame/engineinterfaces.h"
#include "host/enginecvars.h"
#include "host/fakeengine.h"
#include "hud/clientgui.h"
#include "hud/captionvars.h"
#include "hud/closecaption.h"
#include "lattice/convar.h"
#include "lattice/libconnect.h"
#include "tessel/toolkit.h"

namespace {

constexpr const char* kScheme = R"("Scheme"
{
    "Fonts"
    {
        "CloseCaption_Normal" { "1" { "name" "Default" "tall" "16" } }
        "CloseCaption_Italic" { "1" { "name" "Default" "tall" "16" } }
        "CloseCaption_Bold" { "1" { "name" "Default" "tall" "18" } }
        "CloseCaption_BoldItalic" { "1" { "name" "Default" "tall" "18" } }
    }
}
)";

// Builds a whole GUI on a local fake engine, lets the captions settle, then times frames in which
// only the clock moves on. The function runs again for each repetition, so it must not leave
// process-wide pointers or connections to this engine behind.
void BM_CaptionTickAndPaint(benchmark::State& state) {
    host::FakeEngine engine;
    engine.MakeCurrent();
    if (!ClientGui_Startup(host::FakeEngine::AppSystemFactory())) {
        state.SkipWithError("the GUI did not start");
        return;
    }
    g_pGlobals = &engine.globals;
    // The engine lives on the stack, so the old pointer is kept and put back at the end; otherwise
    // g_pCVar would point at a dead console.
    ICvar* previousCvar = g_pCVar;
    g_pCVar = &engine.console;
    engine.console.RegisterConCommandBase(&closecaption);
    closecaption.SetIntValue(1);
    engine.surface.SetRasterise(false);
    {
        auto* caption = new CHudCloseCaption;
        caption->SetSchemeHandle(engine.schemes.AddIdentityScheme("CaptionScheme", kScheme));
        caption->LevelInit();
        caption->SetDimensions(640, 300);
        for (int32_t i = 0; i < 4; ++i) caption->SetCornerTexture(i, 1);
        // Lifetimes far beyond the run, so the same items stay laid out.
        caption->AddCaptionText(u"<clr:255,170,0>Termites<clr:255,255,255> at the east tunnel!", 1.0e6f, "a",
                                false, false);
        caption->AddCaptionText(u"Hold the nest. <B>Nobody<B> leaves.", 1.0e6f, "b", false, false);
        caption->AddCaptionText(u"A longer caption that wraps over the width of the box, once the words run out "
                                u"of room on its first line of text.",
                                1.0e6f, "c", false, false);
        // The clock moves before the tick, so the tick and the paint of one frame see the same
        // time.
        const auto frame = [&] {
            engine.globals.curtime += 0.015f;
            engine.globals.frametime = 0.015f;
            caption->OnTick();
            engine.surface.BeginFrame();
            caption->Paint();
        };
        for (int32_t i = 0; i < 60; ++i) frame();  // shown, laid out, the box grown
        // There is no return here because the teardown below still has to run; after SkipWithError
        // the timed loop does no iterations.
        if (caption->ItemCount() != 3 || !caption->ItemAt(2)->m_bLaidOut)
            state.SkipWithError("the captions are not laid out");

        // Read only after the 60 warm-up frames (0.9 seconds of game time), so layout and
        // first-time growth are not counted.
        const int64_t before = BenchAllocations();
        for (auto _ : state) {
            frame();
            benchmark::DoNotOptimize(caption->CurrentHeight());
        }
        const double perFrame =
            static_cast<double>(BenchAllocations() - before) / static_cast<double>(state.iterations());
        state.counters["allocs_per_frame"] = perFrame;
        state.counters["surface_ops"] = static_cast<double>(engine.surface.Log().size());
        // One allocation in 10,000 frames gives 0.0001, so comparing with exactly 0 catches even a
        // rare one.
        if (perFrame != 0.0) state.SkipWithError("a steady caption frame allocated");
        delete caption;
    }
    // Deletes the toolkit has put off must run before the GUI shuts down, and all of this before
    // the engine goes out of scope.
    engine.toolkit.RunDeferredDeletes();
    ClientGui_Shutdown();
    CreateInterfaceFn none[] = {nullptr};
    tessel::ConnectInterfaces("CLIENT", none, 1);
    g_pCVar = previousCvar;
    g_pGlobals = nullptr;
}
BENCHMARK(BM_CaptionTickAndPaint)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
