// A lighting landmark: an animated entity whose relative-lighting handle
// names this entity is lit as if it stood, relative to the landmark's target,
// where it stands relative to this entity.
#pragma once

#include "entities/c_baseentity.h"

DECLARE_NET_RECV_TABLE(DT_InfoLightingRelative)

struct Matrix3x4;

class C_InfoLightingRelative : public C_BaseEntity {
public:
    C_InfoLightingRelative();

    NetClassEntry* GetNetClassEntry() override;
    const char* GetClassTypeName() const override { return "C_InfoLightingRelative"; }  // 13
    const char* GetTypeLabel() const override { return "C_InfoLightingRelative"; }      // 16

    // The transform that carries the model's lighting from here to the
    // target: this world transform times the inverse of the target's, or the
    // identity (lit where it stands) while the target does not resolve.
    void GetLightingOffset(Matrix3x4& offset);

    static IClientNetworkable* CreateNetworked(int32_t entityIndex, int32_t serial);

    // ---- Fields, from the server ----
    EHandle m_hLightingLandmark;  // the target; none at construction
};
