// A debug entity the server places to check traces: it draws the trace
// along its own forward direction as a white line, a green box where the
// trace hit something and a red box at its start when that lies inside
// solid.
#pragma once
#include <cstdint>

#include "entities/c_baseentity.h"

DECLARE_NET_RECV_TABLE(DT_TestTraceline)

class IMaterial;
struct TraceResult;

class C_TestTraceline : public C_BaseEntity {
public:
    // How far the trace reaches: past any map.
    static constexpr float kTraceLength = 56755.84f;
    // Half the edge of the boxes marking the ends, units.
    static constexpr float kMarkerHalfSize = 5.0f;
    static constexpr const char* kMaterialName = "shadertest/wireframevertexcolor";

    C_TestTraceline();
    static IClientNetworkable* CreateNetworked(int32_t entityIndex, int32_t serial);
    NetClassEntry* GetNetClassEntry() override;
    const char* GetClassTypeName() const override { return "CTestTraceline"; }
    const char* GetTypeLabel() const override { return "C_TestTraceline"; }

    // The line, and the boxes the trace calls for. Always 1. The received
    // render colour is not used: the colours say what the trace found.
    int32_t DrawModel(int32_t flags) override;

private:
    IMaterial* m_pWireframe = nullptr;  // the material system's; null when it has none
};
