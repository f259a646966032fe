/*
 * Registers two networked props, a dynamic prop and a door, and supplies the behaviour they add to
 * the animated entity. The dynamic prop can take its draw bounds from its hitboxes, cached by
 * frame number, and asks for client updates while its sequence advances. The door gets a physics
 * shadow when it is created and moves it on later updates. Traces against the door are tested on
 * that physics object's collision shape, so they depend on the shadow having been set up.
 */
#include "entities/c_dynamicprop.h"

#include <cstddef>

#include "animation/studio.h"
#include "engine/enginetrace.h"
#include "engine/globals.h"
#include "engine/physics.h"
#include "entities/networkedfactory.h"
#include "entities/physics.h"
#include "frame/engineinterfaces.h"
#include "frame/netclasses.h"
#include "frame/recvprops.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
// clang-format off
BEGIN_NET_RECV_TABLE(DT_DynamicProp)
    NetProp_DataTable("baseclass", 0, 0, &DT_BreakableProp::g_RecvTable),
    NetProp_Int("m_bUseHitboxesForRenderBox",
                static_cast<int32_t>(offsetof(C_DynamicProp, m_bUseHitboxesForRenderBox)), 1),
END_NET_RECV_TABLE()

BEGIN_NET_RECV_TABLE(DT_BasePropDoor)
    NetProp_DataTable("baseclass", 0, 0, &DT_DynamicProp::g_RecvTable),
END_NET_RECV_TABLE()
// clang-format on
#pragma GCC diagnostic pop

        namespace {
    NetClassEntry g_DynamicPropClass("CDynamicProp", &C_DynamicProp::CreateNetworked, nullptr,
                                     &DT_DynamicProp::g_RecvTable);
    NetClassEntry g_BasePropDoorClass("CBasePropDoor", &C_BasePropDoor::CreateNetworked, nullptr,
                                      &DT_BasePropDoor::g_RecvTable);
}  // namespace

// ---------------------------------------------------------------------------
// C_DynamicProp

IClientNetworkable* C_DynamicProp::CreateNetworked(int32_t entityIndex, int32_t serial) {
    return CreateNetworkedEntity<C_DynamicProp>(entityIndex, serial);
}

NetClassEntry* C_DynamicProp::GetNetClassEntry() { return &g_DynamicPropClass; }

void C_DynamicProp::GetDrawBounds(Vector& mins, Vector& maxs) {
    if (!m_bUseHitboxesForRenderBox || !GetModelObject()) {
        C_BaseAnimating::GetDrawBounds(mins, maxs);
        return;
    }
    CStudioHeader* hdr = GetStudioHeader();
    // Without a valid studio header or a sequence there is no pose to place hitboxes in, so the
    // box collapses to a point at zero.
    if (!hdr || !hdr->IsValid() || m_nSequence == -1) {
        mins = Vector(0.0f, 0.0f, 0.0f);
        maxs = Vector(0.0f, 0.0f, 0.0f);
        return;
    }
    const int32_t frame = g_pGlobals ? g_pGlobals->framecount : 0;
    // The frame number is stored before the boxes are placed, so a failed attempt is not repeated
    // until the frame count changes. Further calls in the same frame reuse the cached box.
    if (frame != m_iCachedFrameCount) {
        m_iCachedFrameCount = frame;
        // A model whose hitboxes cannot be placed keeps the last box.
        HitboxEntityBox(m_vecCachedRenderMins, m_vecCachedRenderMaxs);
    }
    mins = m_vecCachedRenderMins;
    maxs = m_vecCachedRenderMaxs;
}

// A sequence with a cycle rate of zero holds its pose, so it needs no updates. The -1 test comes
// first so that the rate is not looked up for a missing sequence.
bool C_DynamicProp::WantsClientSideUpdate() {
    return m_nSequence != -1 && SequenceCycleRate(m_nSequence) != 0.0f;
}

// ---------------------------------------------------------------------------
// C_BasePropDoor

IClientNetworkable* C_BasePropDoor::CreateNetworked(int32_t entityIndex, int32_t serial) {
    return CreateNetworkedEntity<C_BasePropDoor>(entityIndex, serial);
}

NetClassEntry* C_BasePropDoor::GetNetClassEntry() { return &g_BasePropDoorClass; }

void C_BasePropDoor::OnDataChanged(int32_t updateType) {
    C_BaseAnimating::OnDataChanged(updateType);
    if (updateType == DATA_UPDATE_CREATED) {
        m_Collision.SetSolidKind(SOLID_KIND_PHYSICS);
        DravixInitShadow(false, false);
        // Creation ends here, and moving the shadow is left to later updates.
        return;
    }
    if (IPhysicsObject* object = GetPhysicsObject()) {
        const float tick = g_pGlobals ? g_pGlobals->interval_per_tick : 0.0f;
        // Passes the entity's current position and rotation with one tick as the time step, or 0
        // without globals.
        object->MoveShadow(GetWorldPosition(), GetWorldRotation(), false, tick);
    }
}

// Returns true only on a hit. The unnamed mask is ignored, so callers get the same result for any
// contents they ask for.
bool C_BasePropDoor::TraceAgainstShape(const RaySweep& ray, uint32_t, TraceResult& trace) {
    IPhysicsObject* object = GetPhysicsObject();
    CStudioHeader* hdr = GetStudioHeader();
    if (!object || !hdr || !hdr->IsValid()) return false;
    PhysicsCollision_TraceBox(ray, object->GetCollide(), GetWorldPosition(), GetWorldRotation(), &trace);
    if (!trace.HitSomething()) return false;
    // Overwrites the surface from the trace with the physics object's own material, narrowed to
    // the 16 bits of the field.
    trace.surfaceProps = static_cast<int16_t>(object->GetMaterialIndex());
    return true;
}
