// Cost of one network update that moves every networked entity: for each of
// 2,048 "CBaseEntity" entities the pre-update hook, the receive proxies of
// "m_vecOrigin", "m_angRotation" and "m_flSimulationTime" and the
// post-update hook, then the delivery of the queued data-changed
// notifications. The proxies come from a list prepared once, so no name is
// matched in the loop. Reports the allocations made per update (expected 0).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "alloccount.h"
#include "entities/c_baseentity.h"
#include "frame/cliententitylist.h"
#include "frame/datachangedqueue.h"
#include "frame/engineinterfaces.h"
#include "host/fakepartition.h"
#include "host/modeltable.h"
#include "plinth/memalloc.h"

namespace {

int64_t Allocations() { return BenchAllocations(); }

constexpr int32_t kEntities = MAX_NETWORKED_ENTITIES;

const NetReceiveProp* FindProp(const char* name) {
    const NetReceiveTable& table = DT_BaseEntity::g_RecvTable;
    for (int32_t i = 0; i < table.GetNumProps(); ++i)
        if (std::strcmp(table.GetProp(i)->m_pVarName, name) == 0) return table.GetProp(i);
    std::abort();
}

// One received value bound to its proxy and field offset.
struct PreparedProp {
    const NetReceiveProp* prop;
    NetReceiveProxyData data;
};

struct EntityWorld {
    EntityWorld() {
        globals.interval_per_tick = 0.015f;
        globals.tickcount = 1000;
        g_pGlobals = &globals;
        g_pSpatialPartition = &partition;
        g_pModelInfo = &models;
        models.SetWorld("qm_bench", Vector(-4096, -4096, -4096), Vector(4096, 4096, 4096));
        const int32_t studio = models.AddStudio("models/ant_worker.mdl", Vector(-8, -8, 0), Vector(8, 8, 16));
        DirtySpatialPartitionEntityList().Init();
        for (int32_t i = 0; i < kEntities; ++i) {
            IClientNetworkable* n = C_BaseEntity::CreateNetworked(i, 1);
            if (!n) std::abort();
            C_BaseEntity* e = n->GetOwnerUnknown()->GetEntityBase();
            e->BeforeDataUpdate(DATA_UPDATE_CREATED);
            e->m_nModelIndex = static_cast<int16_t>(studio);
            e->CollisionProp()->SetSolidKind(SOLID_KIND_AXIS_BOX);
            e->CollisionProp()->SetCollisionBox(Vector(-8, -8, 0), Vector(8, 8, 16));
            e->PostDataUpdate(DATA_UPDATE_CREATED);
            e->OnTransmitStateChanged(SHOULDTRANSMIT_START);
            entities.push_back(e);
        }
        DataChangedQueue_Deliver();
        origin = FindProp("m_vecOrigin");
        angles = FindProp("m_angRotation");
        simulationTime = FindProp("m_flSimulationTime");
    }
    ~EntityWorld() {
        for (C_BaseEntity* e : entities) e->NetworkRelease();
        DataChangedQueue_Deliver();
        DirtySpatialPartitionEntityList().Shutdown();
        DirtySpatialPartitionEntityList().LevelShutdownAfterEntities();
        g_pGlobals = nullptr;
        g_pSpatialPartition = nullptr;
        g_pModelInfo = nullptr;
    }

    static void Apply(const NetReceiveProp* prop, NetReceiveProxyData& data, C_BaseEntity* e) {
        data.m_pRecvProp = prop;
        char* base = static_cast<char*>(e->GetReceiveBase());
        prop->m_ProxyFn(&data, base, base + prop->m_Offset);
    }

    // One snapshot in which every entity moved, turned and was simulated.
    void Update(int32_t frame) {
        globals.tickcount = 1000 + frame;
        // The engine's clock moves with its ticks, so the histories prune as
        // they would in a game.
        globals.curtime = static_cast<float>(globals.tickcount) * globals.interval_per_tick;
        for (int32_t i = 0; i < kEntities; ++i) {
            C_BaseEntity* e = entities[static_cast<size_t>(i)];
            e->BeforeDataUpdate(DATA_UPDATE_DATATABLE_CHANGED);
            NetReceiveProxyData data{};
            data.m_ObjectID = i;
            data.m_Value.m_Type = DPT_Vector;
            data.m_Value.m_Vector[0] = static_cast<float>(i);
            data.m_Value.m_Vector[1] = static_cast<float>(frame);
            data.m_Value.m_Vector[2] = 0.0f;
            Apply(origin, data, e);
            data.m_Value.m_Vector[0] = 0.0f;
            data.m_Value.m_Vector[1] = static_cast<float>(frame % 360);
            Apply(angles, data, e);
            data.m_Value.m_Type = DPT_Int;
            data.m_Value.m_Int = (1000 + frame) % 256;
            Apply(simulationTime, data, e);
            e->PostDataUpdate(DATA_UPDATE_DATATABLE_CHANGED);
        }
        DataChangedQueue_Deliver();
    }

    EngineGlobals globals{};
    host::FakeSpatialPartition partition;
    host::ModelTable models;
    std::vector<C_BaseEntity*> entities;
    const NetReceiveProp* origin = nullptr;
    const NetReceiveProp* angles = nullptr;
    const NetReceiveProp* simulationTime = nullptr;
};

void BM_ChangedUpdateOf2048Entities(benchmark::State& state) {
    EntityWorld world;
    int32_t frame = 1;
    // The first updates let the queue, the lists and the interpolation
    // histories (two seconds of samples) reach their size.
    for (; frame < 400; ++frame) world.Update(frame);
    const int64_t before = Allocations();
    for (auto _ : state) world.Update(frame++);
    state.counters["allocs_per_update"] = benchmark::Counter(static_cast<double>(Allocations() - before) /
                                                             static_cast<double>(state.iterations()));
    state.counters["entities"] = kEntities;
}
BENCHMARK(BM_ChangedUpdateOf2048Entities)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
