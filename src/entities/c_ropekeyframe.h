// The rope entity, as far as models make ropes from their "Cables" key
// values and the server sends ropes. Stand-in: it records what it was made
// with and how often it was released; the server's ropes are created and
// their (still empty) table decoded; simulation, drawing and the networked
// properties come with the rope code.
#pragma once
#include <cstdint>

#include "entities/c_baseentity.h"

DECLARE_NET_RECV_TABLE(DT_RopeKeyframe)

// The values of one "Cables" child.
struct RopeKeyframeParams {
    int32_t numSegments = 0;
    char material[128] = {};  // truncated to fit, always terminated
    float width = 0.5f;
    int32_t startAttachment = 0;
    int32_t endAttachment = 0;
    float gravity = 1.0f;
    float length = 0.0f;
    float textureScale = 0.0f;
};

class C_RopeKeyframe : public C_BaseEntity {
public:
    static IClientNetworkable* CreateNetworked(int32_t entityIndex, int32_t serial);
    NetClassEntry* GetNetClassEntry() override;

    const char* GetClassTypeName() const override { return "C_RopeKeyframe"; }
    const char* GetTypeLabel() const override { return "C_RopeKeyframe"; }

    // A rope attached to `attachedTo`; null when none can be made.
    static C_RopeKeyframe* CreateFromKeyValues(C_BaseEntity* attachedTo, const RopeKeyframeParams& params);
    // Destroys the rope.
    void ReleaseRope();

    // Ropes made and not yet released (tests).
    static int32_t LiveCount();

    EHandle m_hAttachedTo;
    RopeKeyframeParams m_Params;
};
