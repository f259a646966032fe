// A brush volume filled with a churning grid of large smoke particles.
//
// Waiting stand-in: the class, its record and its receive table (the
// particle entity's table as its base) exist so that the server's smoke
// volumes are created and decoded; the grid, its settings and its drawing
// come with the smoke volume's own code.
#pragma once
#include <cstdint>

#include "effects/c_baseparticleentity.h"

DECLARE_NET_RECV_TABLE(DT_FuncSmokeVolume)

class C_FuncSmokeVolume : public C_BaseParticleEntity {
public:
    static IClientNetworkable* CreateNetworked(int32_t entityIndex, int32_t serial);
    NetClassEntry* GetNetClassEntry() override;

    const char* GetClassTypeName() const override { return "CFuncSmokeVolume"; }  // 13
    const char* GetTypeLabel() const override { return "C_FuncSmokeVolume"; }     // 16
};
