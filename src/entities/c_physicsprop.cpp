/*
 * Receives the prop's awake flag and draws the prop, using that flag to decide when its lighting
 * can be cached. Each draw compares the flag with the one noted by the last completed draw:
 * falling asleep triggers one relighting, and later draws ask for the cached result until the prop
 * wakes. Models that are not studio models go to the base class and skip all of this.
 */
#include "entities/c_physicsprop.h"

#include <cstddef>

#include "animation/c_baseanimating.h"
#include "engine/engineclient.h"
#include "engine/enginerender.h"
#include "engine/globals.h"
#include "engine/physics.h"
#include "entities/networkedfactory.h"
#include "entities/ragdoll.h"
#include "frame/engineinterfaces.h"
#include "frame/netclasses.h"
#include "frame/recvprops.h"
#include "lattice/convar.h"
#include "math/matrix.h"

// Zero turns off both the relighting step and the static lighting draw flag.
ConVar r_PhysPropStaticLighting("r_PhysPropStaticLighting", "1", 0);
// Non-zero tints the prop on the draw that sees a change: green once relit for sleep, red on
// waking. It has no effect while static lighting is off.
ConVar r_visualizeproplightcaching("r_visualizeproplightcaching", "0", 0);
// Defined with the animated entities' drawing.
extern ConVar vcollide_wireframe;

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
// clang-format off
BEGIN_NET_RECV_TABLE(DT_PhysicsProp)
    NetProp_DataTable("baseclass", 0, 0, &DT_BreakableProp::g_RecvTable),
    NetProp_Int("m_bAwake", static_cast<int32_t>(offsetof(C_PhysicsProp, m_bAwake)), 1),
END_NET_RECV_TABLE()
// clang-format on
#pragma GCC diagnostic pop

        namespace {
    NetClassEntry g_PhysicsPropClass("CPhysicsProp", &C_PhysicsProp::CreateNetworked, nullptr,
                                     &DT_PhysicsProp::g_RecvTable);

    // Draw flags of the model renderer.
    constexpr int32_t kDrawFlagStaticLighting = 0x10;
    constexpr int32_t kDrawFlagItemBlink = 0x40;
    // Items that pulse to catch the eye.
    constexpr int32_t EF_ITEM_BLINK = 0x100;
}  // namespace

IClientNetworkable* C_PhysicsProp::CreateNetworked(int32_t entityIndex, int32_t serial) {
    return CreateNetworkedEntity<C_PhysicsProp>(entityIndex, serial);
}

NetClassEntry* C_PhysicsProp::GetNetClassEntry() { return &g_PhysicsPropClass; }

int32_t C_PhysicsProp::DrawStudioModel(int32_t flags) {
    const model_t* model = GetModelObject();
    if (!model) return 0;
    if (m_fEffects & EF_ITEM_BLINK) flags |= kDrawFlagItemBlink;
    // Past this test g_pModelInfo is known to be set, which the wireframe code below relies on.
    // The blink flag is added earlier so that the base class's draw gets it too.
    if (!g_pModelInfo || g_pModelInfo->GetModelType(model) != MODEL_TYPE_STUDIO)
        return C_BaseAnimating::DrawStudioModel(flags);
    const float now = g_pGlobals ? g_pGlobals->curtime : 0.0f;
    if (!SetupBones(nullptr, -1, BONE_USED_BY_ANYTHING, now)) return 0;
    // The instance has to exist before its slot is passed to the relighting and to the draw call
    // below.
    EnsureModelInstance();

    const bool staticLighting = r_PhysPropStaticLighting.GetInt() != 0;
    // The noted state starts at 1, so a prop that is already asleep when first drawn (1 against 0)
    // counts as just fallen asleep and gets its lighting computed.
    if (staticLighting && m_bAwakeLastTime != m_bAwake) {
        if (m_bAwakeLastTime && !m_bAwake) {
            if (!g_pModelRender || !g_pModelRender->RecomputeStaticLighting(GetModelInstanceSlot())) return 0;
            if (r_visualizeproplightcaching.GetInt() != 0 && g_pRenderView) {
                const float green[3] = {0.0f, 1.0f, 0.0f};
                g_pRenderView->SetColorModulation(green);
            }
        } else if (r_visualizeproplightcaching.GetInt() != 0 && g_pRenderView) {
            const float red[3] = {1.0f, 0.0f, 0.0f};
            g_pRenderView->SetColorModulation(red);
        }
    }
    // Depends on the current state, not on the change, so each draw of a sleeping prop carries the
    // flag and not just the first.
    if (!m_bAwake && staticLighting) flags |= kDrawFlagStaticLighting;

    const int32_t drawn = g_pModelRender
                              ? g_pModelRender->DrawModel(flags, this, GetModelInstanceSlot(), index, model,
                                                          GetRenderPosition(), GetRenderRotation(), m_nSkin,
                                                          m_nBody, m_nHitboxSet)
                              : 0;

    if (vcollide_wireframe.GetInt() != 0) {
        if (IsShowingRagdoll()) {
            m_pRagdoll->DrawDebugWireframe();
        } else if (g_pEngineClient) {
            const PhysCollisionData* collision = g_pModelInfo->GetCollisionData(GetModelSlot());
            // Only the low 15 bits are taken as the count, so 0x8001 still reads as one solid.
            // Models with several solids get no wireframe here.
            if (collision && (collision->solidCount & 0x7FFF) == 1 && collision->solids &&
                collision->solids[0]) {
                Matrix3x4 transform;
                QAngle_ToMatrix3x4WithOrigin(GetRenderRotation(), GetRenderPosition(), transform);
                g_pEngineClient->DebugDrawPhysCollide(collision->solids[0], nullptr, transform, 0, 255, 255,
                                                      0);
            }
        }
    }
    // Has to follow the comparison above; noted any earlier, the two states would always match and
    // no relighting would happen.
    m_bAwakeLastTime = m_bAwake;
    return drawn;
}
