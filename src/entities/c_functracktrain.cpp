/*
 * Gives the train's sound a position along its body. OnDataChanged reduces the collision box to a
 * long axis, a length and a radius when the entity is created, and GetSoundSpatialInfo later turns
 * that axis into a world-space segment and picks its point nearest the listener.
 */
#include "entities/c_functracktrain.h"

#include <cmath>

#include "engine/enginesound.h"
#include "entities/networkedfactory.h"
#include "frame/netclasses.h"
#include "frame/recvprops.h"
#include "math/mathlib.h"
#include "math/matrix.h"

// clang-format off
BEGIN_NET_RECV_TABLE(DT_FuncTrackTrain)
    NetProp_DataTable("baseclass", 0, 0, &DT_BaseEntity::g_RecvTable),
END_NET_RECV_TABLE()
    // clang-format on

    namespace {
    NetClassEntry g_FuncTrackTrainClass("CFuncTrackTrain", &C_FuncTrackTrain::CreateNetworked, nullptr,
                                        &DT_FuncTrackTrain::g_RecvTable);
}  // namespace

IClientNetworkable* C_FuncTrackTrain::CreateNetworked(int32_t entityIndex, int32_t serial) {
    return CreateNetworkedEntity<C_FuncTrackTrain>(entityIndex, serial);
}

NetClassEntry* C_FuncTrackTrain::GetNetClassEntry() { return &g_FuncTrackTrainClass; }

void C_FuncTrackTrain::OnDataChanged(int32_t updateType) {
    C_BaseEntity::OnDataChanged(updateType);
    if (updateType != DATA_UPDATE_CREATED) return;

    // Copied at once: the size lives in a ring of temporaries.
    const Vector size = CollisionProp()->GetBoxSize();
    int32_t other0 = 1, other1 = 2;
    // The x axis must be strictly the longest to win. A tie between x and y above z goes to y, and
    // a cube ends up on z.
    if (size.x > size.y && size.x > size.z) {
        m_nLongAxis = 0;
    } else if (size.y > size.z) {
        m_nLongAxis = 1;
        other0 = 0;
    } else {
        m_nLongAxis = 2;
        other0 = 0;
        other1 = 1;
    }
    // A box of 400 by 80 by 60 has x as its long axis, a radius of 0.5 * sqrt(80 * 80 + 60 * 60) =
    // 50 and a line length of 400.
    m_flRadius = 0.5f * std::sqrt(size[other0] * size[other0] + size[other1] * size[other1]);
    m_flLineLength = size[m_nLongAxis];
}

bool C_FuncTrackTrain::GetSoundSpatialInfo(SpatializationInfo_t& info) {
    if (IsOutOfView()) return false;
    if (info.pRadius) *info.pRadius = m_flRadius;
    if (info.pOrigin) {
        Vector axis(0.0f, 0.0f, 0.0f);
        axis[m_nLongAxis] = 1.0f;
        // Brought up to date before the rotation is read, so the axis follows the train's present
        // heading.
        RecomputeWorldTransform();
        Vector direction;
        Matrix3x4_RotateVector(axis, GetWorldTransform(), direction);
        const Vector start = GetWorldCenter() - direction * (0.5f * m_flLineLength);
        const Vector end = start + direction * m_flLineLength;
        float t = 0.0f;
        // The closest point is found on the endless line, with t running from 0 at start to 1 at
        // end; values outside that range are pulled back to the nearer end.
        Line_ClosestPoint(info.listenerOrigin, start, end, *info.pOrigin, &t);
        if (t < 0.0f)
            *info.pOrigin = start;
        else if (t > 1.0f)
            *info.pOrigin = end;
    }
    if (info.pAngles) *info.pAngles = CollisionProp()->GetBoxAngles();
    return true;
}
