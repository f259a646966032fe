// The game chat's tick with eight visible lines of 120 characters: sorting,
// recolouring every line's text, stacking and the last second's slide.
// Once each line has been shown, a tick allocates nothing.
#include <benchmark/benchmark.h>

#include <string>

#include "alloccount.h"
#include "engine/tessel.h"
#include "entities/sonnet.h"
#include "frame/engineinterfaces.h"
#include "game/ui/hudchat.h"
#include "host/fakeengine.h"
#include "host/hudplayer.h"
#include "hud/clientgui.h"
#include "hud/hudmanager.h"
#include "tessel/toolkit.h"

namespace {

void BM_ChatTick(benchmark::State& state) {
    host::FakeEngine engine;
    engine.MakeCurrent();
    if (!ClientGui_Startup(host::FakeEngine::AppSystemFactory())) {
        state.SkipWithError("the GUI did not start");
        return;
    }
    engine.globals.maxClients = 16;
    engine.globals.curtime = 10.0f;
    engine.globals.frametime = 0.015f;
    g_pGlobals = &engine.globals;
    g_pEngineClient = &engine.engineClient;
    g_pEngineSound = &engine.engineSound;
    g_pSoundEmitter = &engine.soundEmitter;
    engine.engineClient.SetInGame(true);
    {
        host::HudPlayer player;
        auto* chat = new CHudChat;
        g_HudManager.AddElement(chat);
        chat->Init();
        tessel::ISchemeService* schemes = tessel::GetSchemeService();
        // Wide enough that a 120-character line stays one line.
        chat->SetDimensions(2000, 400);
        chat->ApplyScheme(schemes->GetIScheme(schemes->GetDefaultScheme()));
        chat->Tick();
        for (int32_t i = 0; i < CBaseHudChat::kLineCount; ++i) {
            std::string text(120, static_cast<char>('a' + i));
            text[10] = ' ';
            chat->Printf("%s", text.c_str());
        }
        // Each line's first tick settles its storage.
        chat->Tick();
        chat->Tick();
        const int64_t before = BenchAllocations();
        int32_t ticks = 0;
        for (auto _ : state) {
            // Within the lines' twelve seconds, the last one's slide and
            // fade included.
            engine.globals.curtime = 10.0f + static_cast<float>(ticks % 1190) * 0.01f;
            chat->Tick();
            ++ticks;
        }
        state.counters["allocs_per_tick"] =
            static_cast<double>(BenchAllocations() - before) / static_cast<double>(state.iterations());
        int32_t shown = 0;
        for (int32_t i = 0; i < CBaseHudChat::kLineCount; ++i) shown += chat->GetLine(i)->IsShown() ? 1 : 0;
        state.counters["shown_lines"] = shown;
        g_HudManager.Shutdown();
    }
    engine.toolkit.RunDeferredDeletes();
    ClientGui_Shutdown();
    CreateInterfaceFn none[] = {nullptr};
    tessel::ConnectInterfaces("CLIENT", none, 1);
    g_pGlobals = nullptr;
    g_pEngineClient = nullptr;
    g_pEngineSound = nullptr;
    g_pSoundEmitter = nullptr;
}
BENCHMARK(BM_ChatTick)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
