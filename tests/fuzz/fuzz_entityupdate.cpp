// "DT_BaseEntity" updates made from the fuzzer's bytes, decoded into a few
// "CBaseEntity" entities, with transmit-state changes, entity messages,
// removals and re-creations in between. Move parents name each other at
// random. Whatever arrives, the hooks keep the entities' lists consistent:
// dormancy follows the transmit state, a dormant entity is drawn by nobody,
// and once everything is released nothing of it is left in the partition,
// the model renderer or the entity list.
//
// Fuzz builds make no host library, so the host-side files the entities
// reach are compiled in here.
#include "host/fakemodelrender.cpp"
#include "host/fakepartition.cpp"
#include "host/modelstore.cpp"
#include "host/modeltable.cpp"
#include "host/netlayer.cpp"
#include "host/samename.cpp"

#include "entities/c_baseentity.h"
#include "frame/cliententitylist.h"
#include "frame/datachangedqueue.h"
#include "frame/engineinterfaces.h"
#include "frame/netclasses.h"
#include "lattice/bitstream.h"
#include "plinth/dbg.h"
#include "tests/fuzz/fuzzreset.h"
#include "tests/host/randomprops.h"

namespace {

void Quiet(SpewType, int, const char*) {}

constexpr int32_t kEntities = 6;
constexpr int32_t kFirstIndex = 1;

C_BaseEntity* EntityAt(int32_t index) { return ClientEntityList().BaseEntityAtIndex(index); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static host::FakeSpatialPartition partition;
    static host::FakeModelRender modelRender;
    static host::ModelTable models;
    static EngineGlobals globals{};
    static const bool s_Ready = [] {
        SpewOutput_Set(Quiet);
        globals.interval_per_tick = 0.015f;
        g_pGlobals = &globals;
        g_pSpatialPartition = &partition;
        g_pModelRender = &modelRender;
        g_pModelInfo = &models;
        models.SetWorld("qm_fuzz", Vector(-64, -64, -64), Vector(64, 64, 64));
        models.AddBrushSubmodel(Vector(-4, -4, -4), Vector(4, 4, 4));
        models.AddStudio("models/fuzz.mdl", Vector(-8, -8, 0), Vector(8, 8, 16));
        models.AddSprite("sprites/fuzz.vmt", Vector(-1, -1, -1), Vector(1, 1, 1));
        DirtySpatialPartitionEntityList().Init();
        return true;
    }();
    (void)s_Ready;
    static host::ClientNetworkLayer net(ClientClassList_Head(), &ClientEntityList());
    const NetReceiveTable* table = &DT_BaseEntity::g_RecvTable;

    qmtest::BufferSource src(data, size);
    globals.tickcount = static_cast<int32_t>(src.U32());
    bool sent[kFirstIndex + kEntities] = {};

    for (int32_t step = 0; step < 64 && !src.Exhausted(); ++step) {
        const uint8_t control = src.Byte();
        const int32_t index = kFirstIndex + control % kEntities;
        C_BaseEntity* e = EntityAt(index);
        switch ((control >> 3) % 6) {
            case 0:
            case 1:
                if (e)
                    net.UpdateEntity(index, qmtest::RandomProps(src, table, 0));
                else if (net.CreateEntity("CBaseEntity", index, src.Byte() % 4,
                                          qmtest::RandomProps(src, table, 0)))
                    sent[index] = true;  // the engine tells a new entity it is sent
                break;
            case 2:
                if (e) {
                    const int32_t state = src.Byte() % 3;
                    e->OnTransmitStateChanged(state);
                    if (state < 2) sent[index] = state == SHOULDTRANSMIT_START;
                }
                break;
            case 3:
                if (e) {
                    uint8_t message[4];
                    const int32_t length = src.Byte() % 5;
                    for (int32_t i = 0; i < length; ++i) message[i] = src.Byte();
                    CBitStreamReader reader(message, length);
                    e->HandleEntityMessage(0, reader);
                }
                break;
            case 4:
                if (e) net.ReleaseEntity(index);
                break;
            default:
                C_BaseEntity::InterpolateServerEntities();
                DataChangedQueue_Deliver();
                DirtySpatialPartitionEntityList().OnPreQuery();
                break;
        }
        // The tick count wraps as the engine's does.
        globals.tickcount = static_cast<int32_t>(static_cast<uint32_t>(globals.tickcount) + src.Byte());

        for (int32_t i = kFirstIndex; i < kFirstIndex + kEntities; ++i) {
            C_BaseEntity* entity = EntityAt(i);
            if (!entity) continue;
            if (entity->IsOutOfView() == sent[i]) __builtin_trap();
            // Out of view is out of the leaf system.
            if (entity->IsOutOfView() && entity->m_LeafHandle != INVALID_CLIENT_RENDER_HANDLE)
                __builtin_trap();
            const host::FakeSpatialPartition::Element* element =
                partition.Find(entity->CollisionProp()->GetPartitionHandle());
            if (!element) __builtin_trap();
            // Leaving the view took the entry out of the response lists.
            if (entity->IsOutOfView() && entity->m_bDormant && (element->listMask & PARTITION_CLIENT_SOLID) &&
                entity->GetCollisionResponse() != COLLISION_RESPONSE_SOLID)
                __builtin_trap();
            (void)entity->GetWorldPosition();
            (void)entity->GetEntityClassName();
        }
    }

    for (int32_t i = kFirstIndex; i < kFirstIndex + kEntities; ++i)
        if (EntityAt(i)) net.ReleaseEntity(i);
    DataChangedQueue_Deliver();
    DirtySpatialPartitionEntityList().OnPreQuery();
    if (partition.LiveElements() != 0 || partition.StaleHandleCalls() != 0) __builtin_trap();
    if (modelRender.LiveInstances() != 0 || modelRender.StaleCalls() != 0) __builtin_trap();
    if (ClientEntityList().NumberOfEntities(true) != 0) __builtin_trap();
    fuzzworld::Forget(modelRender);
    fuzzworld::Forget(models);
    return 0;
}
