// A networked test class with one field of every kind the receive tables
// know, created by the host's network layer through its class record.
#pragma once
#include <cstdint>

#include "../frame/testentities.h"
#include "engine/recvtable.h"
#include "frame/recvprops.h"
#include "lattice/utlvector.h"

namespace qmtest {

struct NetPair {
    int32_t a = 0;
    float b = 0.0f;
};

// What the receive table writes: the networked part of the test entity.
struct NetFields {
    int32_t m_iInt = 0;
    uint8_t m_iByte = 0;
    int16_t m_iShort = 0;
    float m_flFloat = 0.0f;
    float m_vecVector[3] = {0.0f, 0.0f, 0.0f};
    char m_szName[8] = {};
    uint32_t m_hOwner = 0xFFFFFFFFu;
    uint8_t m_clrRender[4] = {};
    int32_t m_iBase = 0;
    int32_t m_Fixed[5] = {};
    int16_t m_Internal[4] = {};
    NetPair m_Pairs[3];
    CUtlVector<int32_t> m_Values;
    CUtlVector<NetPair> m_PairList;
    int32_t m_iGuard = 0x5A5A5A5A;  // nothing writes here
    int32_t m_iArrayLength = -1;    // told by the fixed array's length proxy
};

class C_NetTestEntity : public TestEntity {
public:
    NetClassEntry* GetNetClassEntry() override;
    void* GetReceiveBase() override { return &m_Fields; }

    static IClientNetworkable* Create(int32_t index, int32_t serial);

    NetFields m_Fields;
};

NetReceiveTable* NetTestEntityTable();

}  // namespace qmtest
