// The track train: a brush entity the server moves along a path. The client
// places the train's sound at the point of its long axis nearest to each
// listener, so a long train sounds from the part closest to the player.
#pragma once
#include <cstdint>

#include "entities/c_baseentity.h"

DECLARE_NET_RECV_TABLE(DT_FuncTrackTrain)

class C_FuncTrackTrain : public C_BaseEntity {
public:
    static IClientNetworkable* CreateNetworked(int32_t entityIndex, int32_t serial);
    NetClassEntry* GetNetClassEntry() override;

    const char* GetClassTypeName() const override { return "C_FuncTrackTrain"; }  // 13
    const char* GetTypeLabel() const override { return "C_FuncTrackTrain"; }      // 16

    // On creation the axis, radius and length come from the collision box.
    void OnDataChanged(int32_t updateType) override;
    // False while dormant. The origin is the axis point nearest the
    // listener, held to the axis's two ends.
    bool GetSoundSpatialInfo(SpatializationInfo_t& info) override;

    // ---- Fields, in this order ----
    int32_t m_nLongAxis = 0;      // 0 x, 1 y, 2 z
    float m_flRadius = 0.0f;      // units: half the diagonal across the other two sizes
    float m_flLineLength = 0.0f;  // units along the long axis
};
