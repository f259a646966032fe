// Reading a level's entity text: 1 MB of generated blocks, each read the way
// the level start reads it (its "classname" first, then every pair, then on
// past its "}"). The walk should take well under 20 ms and allocate nothing:
// the token buffers live on the stack and point into the caller's text.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "alloccount.h"
#include "frame/mapentities.h"
#include "plinth/dbg.h"

namespace {

constexpr size_t kTextBytes = 1024 * 1024;

// Blocks as map compilers write them: quoted pairs one to a line, the odd
// comment, padded keys and nested brush blocks skipped as a whole.
std::string MakeEntityText(size_t bytes) {
    static const char* const kClasses[] = {"prop_physics_multiplayer", "light", "info_player_start",
                                           "func_detail", "env_sprite"};
    std::string text;
    char block[1024];
    for (int32_t id = 0; text.size() < bytes; ++id) {
        std::snprintf(block, sizeof block,
                      "{\n\"origin\" \"%d %d %d\"\n\"classname\" \"%s\"\n\"angles\" \"0 %d 0\"\n"
                      "\"model\" \"models/props/crate_%03d.mdl\"\n\"rendercolor\" \"255 %d 0\"\n"
                      "\"targetname\" \"entity_%d\"\n// placed by hand\n\"origin#1   \" \"0 0 0\"\n"
                      "\"spawnflags\" \"%d\"\n%s}\n",
                      (id * 37) % 4096 - 2048, (id * 53) % 4096 - 2048, id % 512, kClasses[id % 5], id % 360,
                      id % 1000, id % 256, id, id & 0xFF, id % 7 == 0 ? "{ \"brush\" \"( 0 0 0 )\" }\n" : "");
        text += block;
    }
    return text;
}

struct WalkCounts {
    int64_t blocks = 0;
    int64_t pairs = 0;
    bool reachedEnd = false;  // every block was read, none cut the walk short
};

WalkCounts WalkEntities(const char* text) {
    WalkCounts counts;
    MapToken token;
    MapToken key;
    MapToken value;
    const char* p = text;
    for (;;) {
        p = MapEntity_NextToken(p, token);
        if (!p) {
            counts.reachedEnd = true;
            break;
        }
        if (std::strcmp(token, "{") != 0) break;
        CEntityMapData block(p);
        if (!block.ValueOfKey("classname", value)) break;
        ++counts.blocks;
        if (block.RewindAndGetKey(key, value)) {
            do {
                ++counts.pairs;
                benchmark::DoNotOptimize(value[0]);
            } while (block.GetNextKey(key, value));
        }
        p = MapEntity_SkipToEndOfEntity(block.CurrentPosition(), token);
        if (!p) break;
    }
    return counts;
}

void Quiet(SpewType, int, const char*) {}

void BM_WalkEntityText1MB(benchmark::State& state) {
    SpewOutput_Set(&Quiet);
    const std::string text = MakeEntityText(kTextBytes);
    WalkCounts counts;
    const int64_t before = BenchAllocations();
    for (auto _ : state) {
        counts = WalkEntities(text.c_str());
        benchmark::DoNotOptimize(counts);
    }
    const int64_t allocations = BenchAllocations() - before;
    state.counters["allocs_per_walk"] =
        benchmark::Counter(static_cast<double>(allocations) / static_cast<double>(state.iterations()));
    state.counters["blocks"] = static_cast<double>(counts.blocks);
    state.counters["pairs"] = static_cast<double>(counts.pairs);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
    if (allocations != 0) state.SkipWithError("the walk allocated");
    if (!counts.reachedEnd) state.SkipWithError("the walk stopped before the end of the text");
}
BENCHMARK(BM_WalkEntityText1MB)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
