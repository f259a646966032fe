// Parsing speed of the key-value text reader on generated resource layouts:
// a small file (15 KB) and a large one (5 MB). Throughput should stay the
// same across sizes; a path that grows faster than the text would show as
// falling MB/s and rising ns/byte on the large file.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "lattice/keyvalues.h"
#include "plinth/dbg.h"

namespace {

// Nested panels as GUI layouts hold them: a frame of controls, some of them
// containers of further controls, with comments and bare words mixed in.
void AppendPanel(std::string& out, int id, int depth, int indent) {
    const std::string tabs(static_cast<size_t>(indent), '\t');
    char line[256];
    std::snprintf(line, sizeof line, "%s\"Panel_%d\"\n%s{\n", tabs.c_str(), id, tabs.c_str());
    out += line;
    std::snprintf(line, sizeof line,
                  "%s\t\"ControlName\"\t\t\"%s\"\n"
                  "%s\t\"fieldName\"\t\t\"Panel_%d\"\n"
                  "%s\t\"xpos\"\t\t\"%d\"\n"
                  "%s\t\"ypos\"\t\t\"%d\"\n"
                  "%s\t\"wide\"\t\t\"%d\"\n"
                  "%s\t\"tall\"\t\t\"24\"\n",
                  tabs.c_str(), depth ? "Label" : "EditablePanel", tabs.c_str(), id, tabs.c_str(),
                  (id * 37) % 640, tabs.c_str(), (id * 53) % 480, tabs.c_str(), 100 + id % 200, tabs.c_str());
    out += line;
    std::snprintf(line, sizeof line,
                  "%s\t\"labelText\"\t\t\"#GameUI_Text_%d\"\t// localised\n"
                  "%s\tfont\tDefaultLarge\n"
                  "%s\t\"scale\"\t\t\"1.250000\"\n"
                  "%s\t\"fgcolor_override\"\t\t\"255 178 0 255\"\n",
                  tabs.c_str(), id, tabs.c_str(), tabs.c_str(), tabs.c_str());
    out += line;
    if (depth < 2)
        for (int i = 0; i < 3; ++i) AppendPanel(out, id * 4 + i + 1, depth + 1, indent + 1);
    out += tabs + "}\n";
}

std::string MakeLayout(size_t bytes) {
    std::string text = "// generated layout\n\"Resource/UI/Generated.res\"\n{\n";
    // Whole nested panels while there is room for one, then single controls.
    for (int id = 0; text.size() < bytes; ++id) AppendPanel(text, id, bytes - text.size() > 4096 ? 0 : 2, 1);
    text += "}\n";
    return text;
}

void Quiet(SpewType, int, const char*) {}

void BM_ParseLayout(benchmark::State& state) {
    SpewOutput_Set(&Quiet);
    const std::string text = MakeLayout(static_cast<size_t>(state.range(0)));
    int64_t nodes = 0;
    for (auto _ : state) {
        KeyValues* kv = new KeyValues("layout");
        kv->LoadFromText("Resource/UI/Generated.res", text.c_str());
        benchmark::DoNotOptimize(kv->GetFirstChild());
        state.PauseTiming();
        nodes = 0;
        for (KeyValues* c = kv->GetFirstChild(); c; c = c->GetNextSibling()) ++nodes;
        kv->Destroy();
        state.ResumeTiming();
    }
    SpewOutput_Set(nullptr);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
    state.counters["file_bytes"] = static_cast<double>(text.size());
    state.counters["top_panels"] = static_cast<double>(nodes);
    state.counters["ns_per_byte"] =
        benchmark::Counter(static_cast<double>(text.size()) * state.iterations(),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Parse and release together, as a loader that throws the tree away does.
void BM_ParseAndDestroy(benchmark::State& state) {
    SpewOutput_Set(&Quiet);
    const std::string text = MakeLayout(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        KeyValues* kv = new KeyValues("layout");
        kv->LoadFromText("Resource/UI/Generated.res", text.c_str());
        kv->Destroy();
    }
    SpewOutput_Set(nullptr);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}

}  // namespace

BENCHMARK(BM_ParseLayout)->Arg(15 * 1024)->Arg(5 * 1024 * 1024)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ParseAndDestroy)->Arg(15 * 1024)->Arg(5 * 1024 * 1024)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
