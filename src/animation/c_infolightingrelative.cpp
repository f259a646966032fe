/*
 * Networks a landmark entity that points at another entity, its target, and computes the lighting
 * transform between the two. The receive table fills the handle, and GetLightingOffset resolves it
 * afresh on each call, so a target that appears or goes away later is noticed.
 */
#include "animation/c_infolightingrelative.h"

#include <cstddef>

#include "entities/networkedfactory.h"
#include "frame/cliententitylist.h"
#include "frame/netclasses.h"
#include "frame/recvprops.h"
#include "math/matrix.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"

// clang-format off
BEGIN_NET_RECV_TABLE(DT_InfoLightingRelative)
    NetProp_DataTable("baseclass", 0, 0, &DT_BaseEntity::g_RecvTable),
    NetProp_Int("m_hLightingLandmark",
                static_cast<int32_t>(offsetof(C_InfoLightingRelative, m_hLightingLandmark)), 4, 0,
                NetProxy_EntityHandle),
END_NET_RECV_TABLE()
// clang-format on

#pragma GCC diagnostic pop

        namespace {
    NetClassEntry g_InfoLightingRelativeClass("CInfoLightingRelative",
                                              &C_InfoLightingRelative::CreateNetworked, nullptr,
                                              &DT_InfoLightingRelative::g_RecvTable);
}  // namespace

C_InfoLightingRelative::C_InfoLightingRelative() : m_hLightingLandmark(EHandle()) {}

NetClassEntry* C_InfoLightingRelative::GetNetClassEntry() { return &g_InfoLightingRelativeClass; }

IClientNetworkable* C_InfoLightingRelative::CreateNetworked(int32_t entityIndex, int32_t serial) {
    return CreateNetworkedEntity<C_InfoLightingRelative>(entityIndex, serial);
}

void C_InfoLightingRelative::GetLightingOffset(Matrix3x4& offset) {
    C_BaseEntity* target = ClientEntityList().BaseEntityFromHandle(m_hLightingLandmark);
    if (!target) {
        Matrix3x4_SetIdentity(offset);
        return;
    }
    // Both transforms are brought up to date before either is read; a stale one would skew the
    // offset by that entity's latest movement.
    RecomputeWorldTransform();
    target->RecomputeWorldTransform();
    Matrix3x4 worldToTarget;
    // With no rotation, this entity at x = 10 and the target at x = 100 give 10 - 100 = -90 on x.
    Matrix3x4_InvertOrthonormal(target->GetWorldTransform(), worldToTarget);
    Matrix3x4_Concat(GetWorldTransform(), worldToTarget, offset);
}
