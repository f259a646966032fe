/*
 * Receives the point cameras' view and fog settings and keeps the cameras in a linked list
 * threaded through the objects themselves. Construction puts a camera at the head and destruction
 * unlinks it, so the list needs no storage of its own. Walkers start at GetPointCameraList and
 * follow NextCamera.
 */
#include "entities/c_pointcamera.h"

#include <cstddef>

#include "entities/networkedfactory.h"
#include "frame/entityclasslist.h"
#include "frame/netclasses.h"
#include "frame/recvprops.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
#define CAMERA_FIELD(field) static_cast<int32_t>(offsetof(C_PointCamera, field))
// clang-format off
BEGIN_NET_RECV_TABLE(DT_PointCamera)
    NetProp_DataTable("baseclass", 0, 0, &DT_BaseEntity::g_RecvTable),
    NetProp_Float("m_FOV", CAMERA_FIELD(m_FOV)),
    NetProp_Float("m_Resolution", CAMERA_FIELD(m_Resolution)),
    NetProp_Int("m_bFogEnable", CAMERA_FIELD(m_bFogEnable), 1),
    NetProp_Int("m_FogColor", CAMERA_FIELD(m_FogColor), 4, 0, NetProxy_IntBytesLowFirst),
    NetProp_Float("m_flFogStart", CAMERA_FIELD(m_flFogStart)),
    NetProp_Float("m_flFogEnd", CAMERA_FIELD(m_flFogEnd)),
    NetProp_Int("m_bActive", CAMERA_FIELD(m_bActive), 1),
    NetProp_Int("m_bUseScreenAspectRatio", CAMERA_FIELD(m_bUseScreenAspectRatio), 1),
END_NET_RECV_TABLE()
// clang-format on
#undef CAMERA_FIELD
#pragma GCC diagnostic pop

        namespace {

    NetClassEntry g_PointCameraClass("CPointCamera", &C_PointCamera::CreateNetworked, nullptr,
                                     &DT_PointCamera::g_RecvTable);

    C_PointCamera* g_pPointCameraList = nullptr;

    // The level's cameras are all released by the level end; the head must not
    // outlive them.
    class CPointCameraClassList final : public C_BaseEntityClassList {
    public:
        // A camera destroyed while the head is null finds nothing to unlink, and its destructor
        // changes nothing.
        void LevelShutdown() override { g_pPointCameraList = nullptr; }
    };
    CPointCameraClassList g_PointCameraClassList;

}  // namespace

C_PointCamera* GetPointCameraList() { return g_pPointCameraList; }

C_PointCamera::C_PointCamera() {
    m_bActive = 0;
    m_bFogEnable = 0;
    // The old head must be saved before it is replaced, or the older cameras would be lost.
    // Creating A, B and C in turn gives the list C, B, A.
    m_pNext = g_pPointCameraList;
    g_pPointCameraList = this;
}

C_PointCamera::~C_PointCamera() {
    // The loop holds the address of the pointer that leads to each camera, so removing the head
    // needs no special case. With C, B, A, destroying B makes C's m_pNext point to A; destroying C
    // moves the head itself to B.
    for (C_PointCamera** link = &g_pPointCameraList; *link; link = &(*link)->m_pNext) {
        if (*link == this) {
            *link = m_pNext;
            break;
        }
    }
}

IClientNetworkable* C_PointCamera::CreateNetworked(int32_t entityIndex, int32_t serial) {
    return CreateNetworkedEntity<C_PointCamera>(entityIndex, serial);
}

NetClassEntry* C_PointCamera::GetNetClassEntry() { return &g_PointCameraClass; }
