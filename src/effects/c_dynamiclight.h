// Server-placed lights: a coloured point or spot light at the entity, and
// the lit spot at the far end of a spotlight's beam.
//
// Waiting stand-ins: the classes, their records and their receive tables
// exist so that the server's lights are created and decoded; the light
// settings, the thinks that place the engine's lights and their receive
// properties come with the dynamic lights' own code.
#pragma once
#include <cstdint>

#include "entities/c_baseentity.h"

DECLARE_NET_RECV_TABLE(DT_DynamicLight)
DECLARE_NET_RECV_TABLE(DT_SpotlightEnd)

class C_DynamicLight : public C_BaseEntity {
public:
    static IClientNetworkable* CreateNetworked(int32_t entityIndex, int32_t serial);
    NetClassEntry* GetNetClassEntry() override;

    const char* GetClassTypeName() const override { return "CDynamicLight"; }  // 13
    const char* GetTypeLabel() const override { return "C_DynamicLight"; }     // 16
};

class C_SpotlightEnd : public C_BaseEntity {
public:
    static IClientNetworkable* CreateNetworked(int32_t entityIndex, int32_t serial);
    NetClassEntry* GetNetClassEntry() override;

    const char* GetClassTypeName() const override { return "CSpotlightEnd"; }  // 13
    const char* GetTypeLabel() const override { return "C_SpotlightEnd"; }     // 16
};
