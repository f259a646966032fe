// A brush door: the entity base plus the height of the wave the door's
// water surface shows.
#pragma once
#include <cstdint>

#include "entities/c_baseentity.h"

DECLARE_NET_RECV_TABLE(DT_BaseDoor)

class C_BaseDoor : public C_BaseEntity {
public:
    NetClassEntry* GetNetClassEntry() override;
    const char* GetClassTypeName() const override { return "C_BaseDoor"; }  // 13
    const char* GetTypeLabel() const override { return "C_BaseDoor"; }      // 16

    static IClientNetworkable* CreateNetworked(int32_t entityIndex, int32_t serial);

    float m_flWaveHeight = 0.0f;  // units
};
