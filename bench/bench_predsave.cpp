// One save of the entity's prediction description into a packed frame, and
// one compare of a frame with the received block: prediction re-saves up to
// 90 frames per update, so both must stay cheap and allocation-free.
#include <benchmark/benchmark.h>

#include "alloccount.h"
#include "entities/c_baseentity.h"
#include "frame/predictionpack.h"
#include "lattice/memoverride.h"

namespace {

// A predicted entity's storage without the entity list or the engine.
struct PredictedSetup {
    PredictedSetup() {
        entity = new C_BaseEntity;
        entity->AllocatePredictionStorage();
        entity->m_vecNetworkOrigin = Vector(10, 20, 30);
        entity->m_iTeamNum = 2;
        entity->SaveData("bench", -1, PREDICTION_COPY_ALL);
        entity->SaveData("bench", 0, PREDICTION_COPY_ALL);
    }
    ~PredictedSetup() {
        entity->FreePredictionStorage();
        delete entity;
    }
    C_BaseEntity* entity;
};

void BM_SaveData(benchmark::State& state) {
    PredictedSetup setup;
    int32_t slot = 0;
    const int64_t before = BenchAllocations();
    for (auto _ : state) {
        benchmark::DoNotOptimize(setup.entity->SaveData("bench", slot, PREDICTION_COPY_ALL));
        slot = (slot + 1) % kPredictedFrameSlots;
    }
    state.counters["allocs"] = static_cast<double>(BenchAllocations() - before);
}
BENCHMARK(BM_SaveData);

void BM_CompareFrame(benchmark::State& state) {
    PredictedSetup setup;
    C_BaseEntity* e = setup.entity;
    datadesc_t* map = e->GetPredictionFieldList();
    const int64_t before = BenchAllocations();
    for (auto _ : state) {
        benchmark::DoNotOptimize(Prediction_CompareFields(e->PredictedFrameBlock(0), e->GetReceivedBlock(),
                                                          map, PREDICTION_COPY_NETWORKED, false, "bench",
                                                          -1));
    }
    state.counters["allocs"] = static_cast<double>(BenchAllocations() - before);
}
BENCHMARK(BM_CompareFrame);

}  // namespace

BENCHMARK_MAIN();
