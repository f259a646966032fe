#include "collisionentity.h"

#include <cstddef>

#include "frame/cliententitylist.h"
#include "frame/recvprops.h"

namespace qmtest {

// The entity base is polymorphic, hence not standard-layout; its members
// still sit at fixed offsets, which is all the table needs.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
BEGIN_NET_RECV_TABLE(DT_CollisionTest)
NetProp_DataTable("m_Collision", offsetof(C_BaseEntity, m_Collision), 0, &DT_CollisionProperty::g_RecvTable),
    END_NET_RECV_TABLE()
#pragma GCC diagnostic pop

        namespace {
    NetClassEntry g_CollisionNetClass(kCollisionNetClassName, &C_CollisionNetEntity::Create, nullptr,
                                      &DT_CollisionTest::g_RecvTable);
}

NetClassEntry* C_CollisionNetEntity::GetNetClassEntry() { return &g_CollisionNetClass; }

IClientNetworkable* C_CollisionNetEntity::Create(int32_t index, int32_t serial) {
    auto* e = new C_CollisionNetEntity;
    if (!e->InitNetworked(index, serial)) {
        delete e;
        return nullptr;
    }
    return e;
}

NetReceiveTable* CollisionNetEntityTable() { return &DT_CollisionTest::g_RecvTable; }

}  // namespace qmtest
