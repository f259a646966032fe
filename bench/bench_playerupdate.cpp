// Cost of one full update of the local player: every property of its own four
// tables ("DT_BasePlayer" without its base classes, "DT_PlayerState",
// "DT_LocalPlayerExclusive", "DT_Local") decoded through the host's network
// layer with the update hooks around it, then the queued data-changed
// notice. The baseline decodes the same number of plain properties of the
// same kinds into a flat test class through the same decoder, in the same
// run. Two update lists alternate so that every value changes each time and
// the proxies that act on changes (field of view, velocity) run. Reports the
// ratio of the two (target: at most 1.5) and the allocations of each side
// per update; the player's one is the data-changed queue, whose storage is
// freed after each delivery.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "alloccount.h"
#include "entities/c_baseplayer.h"
#include "frame/cliententitylist.h"
#include "frame/datachangedqueue.h"
#include "frame/engineinterfaces.h"
#include "frame/netclasses.h"
#include "frame/recvprops.h"
#include "host/fakeengine.h"
#include "host/netlayer.h"

namespace {


constexpr int32_t kPlayerIndex = 1;

// A plain property's value for update `variant` (0 or 1), distinct per leaf.
int32_t IntValue(int32_t leaf, int32_t variant) { return (leaf * 7 + variant * 3) % 120 + 1; }
float FloatValue(int32_t leaf, int32_t variant) { return static_cast<float>(IntValue(leaf, variant)) * 0.5f; }

// The kinds of the leaves met, in order, so the flat class gets the same.
struct Leaves {
    std::vector<NetPropType> kinds;
};

host::ServerProp Leaf(const char* name, NetPropType type, int32_t n, int32_t variant) {
    switch (type) {
        case DPT_Float:
            return host::ServerProp::Float(name, FloatValue(n, variant));
        case DPT_Vector:
            return host::ServerProp::Vec(name, FloatValue(n, variant), FloatValue(n + 1, variant), 0.0f);
        case DPT_String:
            return host::ServerProp::String(name, variant ? "nest" : "tunnel");
        default:
            return host::ServerProp::Int(name, IntValue(n, variant));
    }
}

host::ServerProp AddLeaf(const char* name, NetPropType type, int32_t variant, Leaves& leaves) {
    const int32_t n = static_cast<int32_t>(leaves.kinds.size());
    leaves.kinds.push_back(type);
    return Leaf(name, type, n, variant);
}

// Every property of `table` with a value, nested tables and array elements
// included; the base classes are not part of the player's own update.
host::ServerPropList AllProps(const NetReceiveTable& table, int32_t variant, Leaves& leaves) {
    host::ServerPropList out;
    for (int32_t i = 0; i < table.m_nProps; ++i) {
        const NetReceiveProp& prop = table.m_pProps[i];
        if (prop.m_bInsideArray || !prop.m_pVarName || std::strcmp(prop.m_pVarName, "baseclass") == 0)
            continue;
        if (prop.m_RecvType == DPT_DataTable) {
            out.push_back(
                host::ServerProp::Table(prop.m_pVarName, AllProps(*prop.m_pDataTable, variant, leaves)));
        } else if (prop.m_RecvType == DPT_Array) {
            std::vector<host::ServerProp> elements;
            for (int32_t e = 0; e < prop.m_nElements; ++e)
                elements.push_back(
                    AddLeaf(prop.m_pArrayProp->m_pVarName, prop.m_pArrayProp->m_RecvType, variant, leaves));
            out.push_back(host::ServerProp::Array(prop.m_pVarName, elements));
        } else {
            out.push_back(AddLeaf(prop.m_pVarName, prop.m_RecvType, variant, leaves));
        }
    }
    return out;
}

// The flat test class: one field of 32 bytes per property, whatever its kind.
struct FlatField {
    char bytes[32];
};

struct FlatClass {
    explicit FlatClass(const std::vector<NetPropType>& kinds) : fields(kinds.size()) {
        for (size_t i = 0; i < kinds.size(); ++i) {
            names.push_back("m_flat" + std::to_string(i));
            const int32_t offset = static_cast<int32_t>(i * sizeof(FlatField));
            const char* name = names.back().c_str();
            switch (kinds[i]) {
                case DPT_Float:
                    props.push_back(NetProp_Float(name, offset));
                    break;
                case DPT_Vector:
                    props.push_back(NetProp_Vector(name, offset));
                    break;
                case DPT_String:
                    props.push_back(NetProp_String(name, offset, sizeof(FlatField)));
                    break;
                default:
                    props.push_back(NetProp_Int(name, offset, 4));
                    break;
            }
        }
        table.Construct(props.data(), static_cast<int32_t>(props.size()), "DT_FlatTest");
        for (int32_t variant = 0; variant < 2; ++variant)
            for (size_t i = 0; i < kinds.size(); ++i)
                updates[variant].push_back(
                    Leaf(names[i].c_str(), kinds[i], static_cast<int32_t>(i), variant));
    }
    void Decode(int32_t variant) {
        host::DecodeStats stats;
        host::DecodeProps(&table, fields.data(), 0, updates[variant], stats);
        if (stats.written != static_cast<int32_t>(props.size())) std::abort();
    }
    std::deque<std::string> names;  // stable addresses for the property names
    std::vector<NetReceiveProp> props;
    NetReceiveTable table;
    std::vector<FlatField> fields;
    host::ServerPropList updates[2];
};

struct PlayerWorld {
    PlayerWorld() {
        engine.globals.interval_per_tick = 0.015f;
        engine.globals.maxClients = 8;
        engine.globals.tickcount = 1000;
        engine.globals.curtime = 15.0f;
        g_pGlobals = &engine.globals;
        g_pEngineClient = &engine.engineClient;
        g_pRenderView = &engine.renderView;
        g_pModelInfo = &engine.modelInfo;
        g_pSpatialPartition = &engine.partition;
        g_pEngineRandom = &engine.random;
        engine.engineClient.SetLocalPlayerIndex(kPlayerIndex);
        const NetReceiveTable& table = *net.FindClass("CBasePlayer")->m_pRecvTable;
        for (int32_t variant = 0; variant < 2; ++variant) {
            Leaves leaves;
            updates[variant] = AllProps(table, variant, leaves);
            kinds = leaves.kinds;
        }
        player = dynamic_cast<C_BasePlayer*>(net.CreateEntity("CBasePlayer", kPlayerIndex, 1, updates[0]));
        DataChangedQueue_Deliver();
        if (!player || C_BasePlayer::LocalPlayer() != player) std::abort();
    }
    ~PlayerWorld() {
        net.ReleaseEntity(kPlayerIndex);
        DataChangedQueue_Deliver();
        g_pGlobals = nullptr;
        g_pEngineClient = nullptr;
        g_pRenderView = nullptr;
        g_pModelInfo = nullptr;
        g_pSpatialPartition = nullptr;
        g_pEngineRandom = nullptr;
    }
    void Update(int32_t variant) {
        ++engine.globals.tickcount;
        engine.globals.curtime += engine.globals.interval_per_tick;
        if (!net.UpdateEntity(kPlayerIndex, updates[variant])) std::abort();
        DataChangedQueue_Deliver();
    }
    int32_t Written() const { return net.LastStats().written; }

    host::FakeEngine engine;
    host::ClientNetworkLayer net{ClientClassList_Head(), &ClientEntityList(), &engine.globals};
    host::ServerPropList updates[2];
    std::vector<NetPropType> kinds;
    C_BasePlayer* player = nullptr;
};

template <typename Step>
double NanosPerRound(int32_t rounds, Step step) {
    const auto start = std::chrono::steady_clock::now();
    for (int32_t i = 0; i < rounds; ++i) step(i & 1);
    const auto end = std::chrono::steady_clock::now();
    return std::chrono::duration<double, std::nano>(end - start).count() / rounds;
}

// Both sides timed in alternating slices, so that a slow moment of the
// machine falls on both; the ratio compares the best slice of each.
void BM_LocalPlayerUpdateAgainstFlatClass(benchmark::State& state) {
    PlayerWorld world;
    FlatClass flat(world.kinds);
    for (int32_t i = 0; i < 200; ++i) {
        world.Update(i & 1);
        flat.Decode(i & 1);
    }
    int64_t playerAllocations = 0;
    int64_t flatAllocations = 0;
    int64_t updates = 0;
    double bestPlayer = 1e300;
    double bestFlat = 1e300;
    for (auto _ : state) {
        int64_t before = BenchAllocations();
        bestPlayer = std::min(bestPlayer, NanosPerRound(64, [&](int32_t v) { world.Update(v); }));
        playerAllocations += BenchAllocations() - before;
        before = BenchAllocations();
        bestFlat = std::min(bestFlat, NanosPerRound(64, [&](int32_t v) { flat.Decode(v); }));
        flatAllocations += BenchAllocations() - before;
        updates += 64;
    }
    state.counters["player_ns"] = bestPlayer;
    state.counters["flat_ns"] = bestFlat;
    state.counters["ratio"] = bestPlayer / bestFlat;
    state.counters["properties"] = static_cast<double>(world.kinds.size());
    state.counters["decoded_per_update"] = world.Written();
    state.counters["allocs_per_update"] =
        benchmark::Counter(static_cast<double>(playerAllocations) / static_cast<double>(updates));
    state.counters["allocs_per_flat_decode"] =
        benchmark::Counter(static_cast<double>(flatAllocations) / static_cast<double>(updates));
}
BENCHMARK(BM_LocalPlayerUpdateAgainstFlatClass)->Unit(benchmark::kMicrosecond)->Iterations(200);

}  // namespace

BENCHMARK_MAIN();
