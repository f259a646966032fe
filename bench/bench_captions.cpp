// Caption look-ups and the way from "cc_emit" to a shown caption.
// - BM_CaptionHashLookup: Caption_HashToken of a token name plus the binary
//   search of a 65,536-entry directory; BM_Crc32LowerBound does a plain
//   CRC-32 of the same (already lower-case) name and std::lower_bound over
//   the same entries. Target: the first within 2x of the second in one run.
// - BM_CaptionEmitCached: "cc_emit" of a token whose block is cached, through
//   the tick's request pass into the element's display, in microseconds.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "alloccount.h"
#include "frame/engineinterfaces.h"
#include "host/fakeengine.h"
#include "hud/captionfile.h"
#include "hud/captionmanager.h"
#include "hud/captionvars.h"
#include "hud/clientgui.h"
#include "hud/closecaption.h"
#include "hud/hudmanager.h"
#include "lattice/checksum_crc.h"
#include "lattice/libconnect.h"
#include "tessel/toolkit.h"
#include "host/captionfilewriter.h"
#include "tests/support/filesandbox.h"

namespace {

// Must stay a power of two: the look-up loops wrap their index with kEntries - 1 as a mask.
constexpr int32_t kEntries = 65536;

// The names keep their order of creation while the directory is sorted by hash, so names[i] and
// directory entry i do not generally belong together.
struct Directory {
    CaptionFile_t file;
    std::vector<std::string> names;
    Directory() {
        file.header.blockCount = 1;
        file.header.blockSize = 1024;
        char name[32];
        for (int32_t i = 0; i < kEntries; ++i) {
            std::snprintf(name, sizeof(name), "npc_soldier.line%05d", i);
            names.emplace_back(name);
            CaptionDirectoryEntry_t entry;
            entry.hash = Caption_HashToken(name);
            file.directory.InsertNoSort(entry);
        }
        // One sort at the end saves keeping the order through 65,536 inserts. Both FindHash and
        // std::lower_bound rely on the sorted result.
        file.directory.RedoSort();
    }
};

// Built on the first call and then kept, so both look-up benchmarks search the same entries. They
// call it before their loops, which keeps the building out of the timing.
const Directory& SharedDirectory() {
    static const Directory s_directory;
    return s_directory;
}

void BM_CaptionHashLookup(benchmark::State& state) {
    const Directory& d = SharedDirectory();
    size_t i = 0;
    int64_t found = 0;
    for (auto _ : state) {
        const std::string& name = d.names[i];
        found += d.file.FindHash(Caption_HashToken(name.c_str())) >= 0;
        // From 0 this gives 1, 7920, 529 and so on, scattering the names so the search does not
        // keep following one path. BM_Crc32LowerBound uses the same step and so looks up the same
        // sequence.
        i = (i * 7919 + 1) & (kEntries - 1);
    }
    benchmark::DoNotOptimize(found);
    state.counters["found"] = static_cast<double>(found) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_CaptionHashLookup)->Unit(benchmark::kNanosecond);

void BM_Crc32LowerBound(benchmark::State& state) {
    const Directory& d = SharedDirectory();
    const CaptionDirectoryEntry_t* begin = d.file.directory.Base();
    const CaptionDirectoryEntry_t* end = begin + d.file.directory.Count();
    size_t i = 0;
    int64_t found = 0;
    for (auto _ : state) {
        const std::string& name = d.names[i];
        CRC32_t crc;
        CRC32_Start(&crc);
        CRC32_Update(&crc, name.data(), static_cast<int32_t>(name.size()));
        CRC32_Finish(&crc);
        const CaptionDirectoryEntry_t* at = std::lower_bound(
            begin, end, crc, [](const CaptionDirectoryEntry_t& e, uint32_t h) { return e.hash < h; });
        // lower_bound gives the first entry whose hash is not below crc, which may be the end or a
        // different hash; both must be ruled out before it counts as found.
        found += at != end && at->hash == crc;
        i = (i * 7919 + 1) & (kEntries - 1);
    }
    benchmark::DoNotOptimize(found);
    state.counters["found"] = static_cast<double>(found) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_Crc32LowerBound)->Unit(benchmark::kNanosecond);

void BM_CaptionEmitCached(benchmark::State& state) {
    host::FakeEngine engine;
    engine.MakeCurrent();
    if (!ClientGui_Startup(host::FakeEngine::AppSystemFactory())) {
        state.SkipWithError("the GUI did not start");
        return;
    }
    {
        // The inner scope destroys the sandbox before the GUI shuts down and the engine pointers
        // are cleared.
        qmtest::FileSandbox sandbox("qm_bench_captions_");
        host::CaptionFileWriter writer;
        writer.Add("bench.line", u"The <clr:255,0,0>red<clr> line is spoken.");
        sandbox.Write("resource/closecaption_english.dat", writer.Bytes());
        g_pEngineClient = &engine.engineClient;
        g_pGlobals = &engine.globals;
        g_pDataCache = &engine.dataCache;
        g_pCVar = &engine.console;
        engine.engineClient.AttachConsole(&engine.console);
        engine.console.RegisterConCommandBase(&closecaption);
        engine.console.RegisterConCommandBase(&cc_emit);
        closecaption.SetIntValue(1);
        Get_CaptionResourceManager().Init();
        auto* caption = new CHudCloseCaption;
        g_HudManager.AddElement(caption);
        // Bring the block in once.
        engine.engineClient.ClientCmd("cc_emit bench.line");
        // The first emit needs a block that is not in memory yet. Servicing the reads delivers it
        // and the pass after that handles the waiting request, so the loop meets a cached block.
        sandbox.files.ServiceAsyncReads();
        caption->ProcessPendingRequests();
        for (auto _ : state) {
            ++engine.globals.tickcount;
            engine.engineClient.ClientCmd("cc_emit bench.line");
            caption->ProcessPendingRequests();
            // Reset runs with the clock stopped, so its cost stays out of the figure.
            state.PauseTiming();
            caption->Reset();
            state.ResumeTiming();
        }
        state.counters["pending"] = caption->PendingRequestCount();
        // The managers go down while the engine pointers they worked with are still set; those are
        // cleared only after the GUI has shut down too.
        g_HudManager.Shutdown();
        Get_CaptionResourceManager().Shutdown();
        Get_CaptionResourceManager().SetFiles(CaptionFileList());
        closecaption.SetIntValue(0);
        engine.engineClient.AttachConsole(nullptr);
    }
    engine.toolkit.RunDeferredDeletes();
    ClientGui_Shutdown();
    CreateInterfaceFn none[] = {nullptr};
    tessel::ConnectInterfaces("CLIENT", none, 1);
    // These pointed into the local engine and would dangle once the function returns.
    g_pEngineClient = nullptr;
    g_pGlobals = nullptr;
    g_pDataCache = nullptr;
    g_pCVar = nullptr;
}
BENCHMARK(BM_CaptionEmitCached)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
