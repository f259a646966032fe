// "DT_CollisionProperty" updates made from the fuzzer's bytes, decoded into
// a networked entity that carries a collision property and a partition
// entry, with the entity's pose, the postpone flag and the held-back
// absolute positions also driven by the bytes, and partition queries (which
// flush the dirty list) in between. Whatever the server sends, the stored
// kinds stay in range, nothing is left queued that should have moved, and
// the entry leaves the partition with the entity.
//
// Fuzz builds make no host library, so the host-side files the decoding
// needs are compiled in here.
#include "host/fakepartition.cpp"
#include "host/netlayer.cpp"
#include "tests/entities/collisionentity.cpp"

#include "entities/collisionproperty.h"
#include "frame/cliententitylist.h"
#include "frame/engineinterfaces.h"
#include "frame/netclasses.h"
#include "plinth/dbg.h"
#include "tests/host/randomprops.h"

namespace {

void Quiet(SpewType, int, const char*) {}

class Everything final : public IPartitionEnumerator {
public:
    PartitionIteration EnumElement(IHandleEntity*) override { return PartitionIteration::Continue; }
};

float SmallFloat(qmtest::BufferSource& src) {
    const int16_t v = static_cast<int16_t>((src.Byte() << 8) | src.Byte());
    return static_cast<float>(v) * 0.25f;
}

void Query(host::FakeSpatialPartition& partition) {
    Everything all;
    partition.EnumerateElementsInBox(PARTITION_CLIENT_LISTS, Vector(-1e9f, -1e9f, -1e9f),
                                     Vector(1e9f, 1e9f, 1e9f), &all);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static host::FakeSpatialPartition partition;
    static const bool s_Ready = [] {
        SpewOutput_Set(Quiet);
        g_pSpatialPartition = &partition;
        DirtySpatialPartitionEntityList().Init();
        return true;
    }();
    (void)s_Ready;
    static host::ClientNetworkLayer net(ClientClassList_Head(), &ClientEntityList());

    qmtest::BufferSource src(data, size);
    const int32_t index = src.Byte() % 8;
    const int32_t serial = static_cast<int32_t>(src.U32() % 1024);
    auto* e = static_cast<qmtest::C_CollisionNetEntity*>(
        net.CreateEntity(qmtest::kCollisionNetClassName, index, serial,
                         qmtest::RandomProps(src, qmtest::CollisionNetEntityTable(), 0)));
    if (!e) __builtin_trap();
    CCollisionProperty& collision = e->Collision();
    partition.Insert(PARTITION_CLIENT_LISTS, collision.GetPartitionHandle());

    for (int u = 0; u < 8 && !src.Exhausted(); ++u) {
        const uint8_t control = src.Byte();
        if (control & 0x1) {
            const Vector origin(SmallFloat(src), SmallFloat(src), SmallFloat(src));
            const QAngle angles(SmallFloat(src), SmallFloat(src), SmallFloat(src));
            e->SetPose(origin, angles);
            collision.QueuePartitionUpdate();
        }
        if (control & 0x2) e->m_iEFlags ^= EFL_POSTPONE_PARTITION_UPDATE;
        C_BaseEntity::SetAbsRecomputeEnabled(!(control & 0x4));
        net.UpdateEntity(index, qmtest::RandomProps(src, qmtest::CollisionNetEntityTable(), 0));
        if (control & 0x8) Query(partition);

        if (collision.GetSolidKind() > SOLID_KIND_PHYSICS ||
            collision.GetSurroundingBoxKind() >= SURROUND_KIND_COUNT)
            __builtin_trap();
        Vector mins, maxs, point;
        collision.GetWorldSurroundingBox(&mins, &maxs);
        collision.GetWorldTriggerBox(&mins, &maxs);
        collision.NearestPointOnBox(Vector(SmallFloat(src), 0.0f, 0.0f), &point);
        (void)collision.DistanceToPoint(point);
        (void)collision.PhysicsMovesSurroundingBox();
    }

    // With positions final and nothing postponed, one query moves everything.
    C_BaseEntity::SetAbsRecomputeEnabled(true);
    e->m_iEFlags &= ~EFL_POSTPONE_PARTITION_UPDATE;
    Query(partition);
    if ((e->m_iEFlags & EFL_DIRTY_PARTITION_ENTRY) || DirtySpatialPartitionEntityList().Count() != 0)
        __builtin_trap();

    if (!net.ReleaseEntity(index) || partition.LiveElements() != 0 || partition.StaleHandleCalls() != 0)
        __builtin_trap();
    return 0;
}
