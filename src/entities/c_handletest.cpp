/*
 * Registers a test entity with both the network and the map class list, receives a handle and a
 * flag from the server, and prints them when data changes. The handle travels as an integer and
 * passes through NetProxy_EntityHandle on its way into m_Handle, whereas the flag is stored as a
 * plain byte.
 */
#include "entities/c_handletest.h"

#include <cstddef>

#include "entities/networkedfactory.h"
#include "frame/classmap.h"
#include "frame/netclasses.h"
#include "frame/recvprops.h"
#include "plinth/dbg.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
#define HANDLETEST_FIELD(field) static_cast<int32_t>(offsetof(C_HandleTest, field))

// clang-format off
BEGIN_NET_RECV_TABLE(DT_HandleTest)
    NetProp_DataTable("baseclass", 0, 0, &DT_BaseEntity::g_RecvTable),
    NetProp_Int("m_Handle", HANDLETEST_FIELD(m_Handle), 4, 0, NetProxy_EntityHandle),
    NetProp_Int("m_bSendHandle", HANDLETEST_FIELD(m_bSendHandle), 1),
END_NET_RECV_TABLE()
// clang-format on

#undef HANDLETEST_FIELD
#pragma GCC diagnostic pop

        namespace {
    NetClassEntry g_HandleTestClass("CHandleTest", &C_HandleTest::CreateNetworked, nullptr,
                                    &DT_HandleTest::g_RecvTable);

    C_BaseEntity* CreateHandleTestFromMap() { return new C_HandleTest; }

    // Both names are the C++ class name here, so by-name creation has to ask for "C_HandleTest".
    CClassMapRegistration g_HandleTestMapClass(
        "C_HandleTest", "C_HandleTest", static_cast<int32_t>(sizeof(C_HandleTest)), &CreateHandleTestFromMap);
}  // namespace

C_HandleTest::C_HandleTest() : m_Handle(EHandle()) {}

NetClassEntry* C_HandleTest::GetNetClassEntry() { return &g_HandleTestClass; }

IClientNetworkable* C_HandleTest::CreateNetworked(int32_t entityIndex, int32_t serial) {
    return CreateNetworkedEntity<C_HandleTest>(entityIndex, serial);
}

void C_HandleTest::OnDataChanged(int32_t) {
    // The handle is resolved at the moment of printing, so one whose entity does not exist on the
    // client shows a null pointer.
    Msg("m_bSendHandle: %d, m_Handle.Get: 0x%p\n", static_cast<int32_t>(m_bSendHandle),
        static_cast<void*>(m_Handle.Get()));
}
