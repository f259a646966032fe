// A networked test class with one field of every kind the receive tables
// know, created by the host's network layer through its class record.
#pragma once
#include <cstdint>
#include <vector>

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

// An entity message as the entity read it.
struct NetMessageSeen {
    int32_t classID = -1;
    int32_t bitsGiven = 0;  // the reader's size when the entity got it
    std::vector<uint8_t> bytes;
    bool overflowed = false;  // reading one byte more ran past the end
};

// The engine's clock as the pre-update hook found it.
struct NetClockSeen {
    int32_t tickCount = 0;
    float lastTimeStamp = 0.0f;
};

class C_NetTestEntity : public TestEntity {
public:
    NetClassEntry* GetNetClassEntry() override;
    void* GetReceiveBase() override { return &m_Fields; }
    void BeforeDataUpdate(int32_t updateType) override;
    // Also marks the hook list: 'E' the server stopped sending, 'S' started.
    void OnTransmitStateChanged(int32_t state) override;
    // Reads the whole payload byte by byte.
    void HandleEntityMessage(int32_t classID, CBitStreamReader& reader) override;

    static IClientNetworkable* Create(int32_t index, int32_t serial);

    NetFields m_Fields;
    std::vector<int32_t> m_TransmitStates;
    std::vector<NetMessageSeen> m_Messages;
    // One per update, while the engine's globals and client are bound.
    std::vector<NetClockSeen> m_Clocks;
};

NetReceiveTable* NetTestEntityTable();

}  // namespace qmtest
