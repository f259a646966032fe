// Push-away for one user command with 64 light props within reach of the
// player, found through the host's spatial partition. Reports the time per
// prop and the allocations per command, which must be none.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "alloccount.h"
#include "entities/c_baseplayer.h"
#include "frame/cliententitylist.h"
#include "frame/engineinterfaces.h"
#include "frame/pushaway.h"
#include "frame/usercmd.h"
#include "host/fakeengine.h"
#include "tests/frame/pushprop.h"

namespace {

constexpr int32_t kProps = 64;

class BenchPlayer : public C_BasePlayer {
public:
    BenchPlayer() {
        index = 1;
        ClientEntityList().AddNetworkableEntity(this, 1);
        m_Collision.SetSolidKind(SOLID_KIND_AXIS_BOX);
        SetBoxSize(Vector(-16, -16, 0), Vector(16, 16, 72));
    }
};

void BM_ApplyPropPushaway(benchmark::State& state) {
    host::FakeEngine engine;
    g_pSpatialPartition = &engine.partition;

    BenchPlayer player;
    // A ring of small props around the player, each within five units of
    // its box, at heights along its side.
    std::vector<std::unique_ptr<qmtest::PushProp>> props;
    for (int32_t i = 0; i < kProps; ++i) {
        const int32_t side = i % 4;
        const float along = -12.0f + 3.0f * static_cast<float>((i / 4) % 8);
        const float height = static_cast<float>(i / 32) * 40.0f;
        const float off = 16.0f + 4.0f + 1.0f + static_cast<float>(i % 3);  // 1 to 3 units off the box
        const Vector origins[4] = {Vector(off, along, height), Vector(-off, along, height),
                                   Vector(along, off, height), Vector(along, -off, height)};
        props.push_back(std::make_unique<qmtest::PushProp>(
            10 + i, origins[side], Vector(-4, -4, 0), Vector(4, 4, 8), 5.0f + static_cast<float>(i % 40)));
        props.back()->EnterPartition(engine.partition);
    }
    C_BaseEntity* found[kMaxPushawayEntities];
    if (CollectPushawayEntities(&player, found, kMaxPushawayEntities, 0.0f, PARTITION_CLIENT_SOLID) != kProps)
        state.SkipWithError("not every prop is within reach");

    CUserCmd command;
    command.view_angles = QAngle(0, 30, 0);
    // Warm up: the partition's scratch lists grow to what a query needs.
    for (int32_t i = 0; i < 8; ++i) ApplyPropPushaway(&player, &command);

    const int64_t allocsBefore = BenchAllocations();
    int64_t commands = 0;
    for (auto _ : state) {
        command.forward_move = 0.0f;
        command.side_move = 0.0f;
        ApplyPropPushaway(&player, &command);
        benchmark::DoNotOptimize(command.forward_move);
        ++commands;
    }
    state.counters["allocs_per_cmd"] =
        static_cast<double>(BenchAllocations() - allocsBefore) / static_cast<double>(commands);
    // Items are props: the reported rate gives the time per prop.
    state.SetItemsProcessed(commands * kProps);
    state.counters["per_prop"] = benchmark::Counter(
        static_cast<double>(commands * kProps), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    props.clear();
    g_pSpatialPartition = nullptr;
}
BENCHMARK(BM_ApplyPropPushaway);

}  // namespace

BENCHMARK_MAIN();
