// The client side of a physics solid the server keeps on a bone of a model.
// The client never simulates it; it is drawn only as a collision wireframe
// while "vcollide_wireframe" is set, to debug the server's physics.
#pragma once
#include <cstdint>

#include "entities/c_baseentity.h"

DECLARE_NET_RECV_TABLE(DT_BoneFollower)

class C_BoneFollower : public C_BaseEntity {
public:
    // Drawing colour of the wireframe (r, g, b, a).
    static constexpr uint8_t kWireframeColour[4] = {0, 255, 255, 0};

    NetClassEntry* GetNetClassEntry() override;
    const char* GetClassTypeName() const override { return "C_BoneFollower"; }  // 13
    const char* GetTypeLabel() const override { return "C_BoneFollower"; }      // 16

    bool WantsToDraw() override;                // renderable 3
    int32_t DrawModel(int32_t flags) override;  // renderable 9; always 1

    static IClientNetworkable* CreateNetworked(int32_t entityIndex, int32_t serial);

    // ---- Fields, from the server ----
    int32_t m_modelIndex = 0;  // model whose collision data holds the solid; any value may arrive
    int32_t m_solidIndex = 0;  // solid within that data; any value may arrive
};
