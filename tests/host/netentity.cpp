/*
 * Describes NetFields to the network layer through receive tables and records what the layer does
 * to an entity. The class record ties the name "CNetTest" to Create and to the main table, whose
 * offsets count from the m_Fields that GetReceiveBase returns. Decoded values land there, while
 * the hooks append clocks, transmit states and messages to the entity's own vectors for the tests
 * to read.
 */
#include "netentity.h"

#include <cstddef>
#include <utility>

#include "engine/engineclient.h"
#include "frame/engineinterfaces.h"
#include "lattice/bitstream.h"

namespace qmtest {

namespace {

// The cast holds because the main table's receive base is a NetFields. The field starts at -1, so
// a length of 0 can be told from no call.
void RecordArrayLength(void* object, int32_t, int32_t length) {
    static_cast<NetFields*>(object)->m_iArrayLength = length;
}

}  // namespace

// The offset is taken in NetFields itself, and the "baseclass" entry nests this table at offset 0,
// so both tables write into one object.
DECLARE_NET_RECV_TABLE(DT_NetTestBase)
BEGIN_NET_RECV_TABLE(DT_NetTestBase)
    NetProp_Int("m_iBase", offsetof(NetFields, m_iBase)),
END_NET_RECV_TABLE()

DECLARE_NET_RECV_TABLE(DT_NetPair)
BEGIN_NET_RECV_TABLE(DT_NetPair)
    NetProp_Int("a", offsetof(NetPair, a)),
    NetProp_Float("b", offsetof(NetPair, b)),
END_NET_RECV_TABLE()

BEGIN_NET_RECV_TABLE(DT_NetTest)
    NetProp_DataTable("baseclass", 0, 0, &DT_NetTestBase::g_RecvTable),
    NetProp_Int("m_iInt", offsetof(NetFields, m_iInt)),
    NetProp_Int("m_iByte", offsetof(NetFields, m_iByte), 1),
    NetProp_Int("m_iShort", offsetof(NetFields, m_iShort), 2),
    NetProp_Float("m_flFloat", offsetof(NetFields, m_flFloat)),
    NetProp_Vector("m_vecVector", offsetof(NetFields, m_vecVector)),
    NetProp_String("m_szName", offsetof(NetFields, m_szName), sizeof(NetFields::m_szName)),
    NetProp_Int("m_hOwner", offsetof(NetFields, m_hOwner), 4, 0, NetProxy_EntityHandle),
    NetProp_Int("m_clrRender", offsetof(NetFields, m_clrRender), 4, 0, NetProxy_ColorBytes),
    NetProp_Int("m_Fixed", offsetof(NetFields, m_Fixed), 4),
    NetProp_Array(5, sizeof(int32_t), "m_Fixed", RecordArrayLength),
    NetProp_InternalArray("m_Internal", offsetof(NetFields, m_Internal), sizeof(int16_t), 4,
                          NetProp_Int("internal", 0, 2)),
    NetProp_InternalArray("m_Pairs", offsetof(NetFields, m_Pairs), sizeof(NetPair), 3,
                          NetProp_DataTable("pair", 0, 0, &DT_NetPair::g_RecvTable)),
    NetProp_UtlVector("m_Values", offsetof(NetFields, m_Values), sizeof(int32_t), NetUtlVector_SetLength<int32_t>,
                      NetUtlVector_EnsureCapacity<int32_t>, 16, NetProp_Int("value", 0, 4)),
    NetProp_UtlVector("m_PairList", offsetof(NetFields, m_PairList), sizeof(NetPair),
                      NetUtlVector_SetLength<NetPair>, NetUtlVector_EnsureCapacity<NetPair>, 4,
                      NetProp_DataTable("pair", 0, 0, &DT_NetPair::g_RecvTable)),
END_NET_RECV_TABLE()

namespace {
NetClassEntry g_NetTestClass("CNetTest", &C_NetTestEntity::Create, nullptr, &DT_NetTest::g_RecvTable);
}

NetClassEntry* C_NetTestEntity::GetNetClassEntry() { return &g_NetTestClass; }

// Until InitNetworked succeeds the entity belongs to this function, so a failure deletes it here
// and null leaves the caller nothing to free.
IClientNetworkable* C_NetTestEntity::Create(int32_t index, int32_t serial) {
    auto* e = new C_NetTestEntity;
    if (!e->InitNetworked(index, serial)) {
        delete e;
        return nullptr;
    }
    return e;
}

// The clock is noted before the base hook runs. With either pointer unbound nothing is added, so
// m_Clocks can hold fewer entries than there were updates.
void C_NetTestEntity::BeforeDataUpdate(int32_t updateType) {
    if (g_pGlobals && g_pEngineClient)
        m_Clocks.push_back({g_pGlobals->tickcount, g_pEngineClient->GetLastTimeStamp()});
    TestEntity::BeforeDataUpdate(updateType);
}

void C_NetTestEntity::OnTransmitStateChanged(int32_t state) {
    m_TransmitStates.push_back(state);
    m_Hooks.push_back(state == SHOULDTRANSMIT_END ? 'E' : state == SHOULDTRANSMIT_START ? 'S' : '?');
}

void C_NetTestEntity::HandleEntityMessage(int32_t classID, CBitStreamReader& reader) {
    NetMessageSeen seen;
    seen.classID = classID;
    // Taken before the first read, because reading lowers BitsLeft: a five-byte payload gives 40
    // here and 0 after the loop.
    seen.bitsGiven = reader.BitsLeft();
    while (reader.BitsLeft() >= 8) seen.bytes.push_back(static_cast<uint8_t>(reader.ReadByte()));
    // Fewer than eight bits are left, so this read is meant to run past the end; the flag then
    // shows that the reader stops where the payload does, even for an empty one.
    reader.ReadByte();
    seen.overflowed = reader.overflowed;
    m_Messages.push_back(std::move(seen));
}

NetReceiveTable* NetTestEntityTable() { return &DT_NetTest::g_RecvTable; }

}  // namespace qmtest
