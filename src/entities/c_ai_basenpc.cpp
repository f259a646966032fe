/*
 * Receives a character's death pose, corpse, movement and speed-modifier fields from the server
 * and answers questions about its body from them. The receive table writes into the members by
 * offset, after the combat character's own table. The class entry ties the networked name to that
 * table and to CreateNetworked, which builds the object. OnDataChanged then reacts to an update,
 * while the death pose and the ragdoll's importance are read only when asked for.
 */
#include "entities/c_ai_basenpc.h"

#include <cstddef>

#include "animation/deathpose.h"
#include "entities/networkedfactory.h"
#include "frame/clientthinklist.h"
#include "frame/netclasses.h"
#include "frame/recvprops.h"

namespace {

// Booleans arrive as whole bytes or ints; any value but 0 is stored as true,
// so the members always hold a valid bool.
void RecvProxy_IntToBool(const NetReceiveProxyData* data, void*, void* out) {
    *static_cast<bool*>(out) = data->m_Value.m_Int != 0;
}

}  // namespace

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
#define NPC_FIELD(field) static_cast<int32_t>(offsetof(C_AI_BaseNPC, field))

// clang-format off
BEGIN_NET_RECV_TABLE(DT_AI_BaseNPC)
    NetProp_DataTable("baseclass", 0, 0, &DT_BaseCombatCharacter::g_RecvTable),
    NetProp_Int("m_lifeState", NPC_FIELD(m_lifeState), 1),
    NetProp_Int("m_bPerformAvoidance", NPC_FIELD(m_bPerformAvoidance), 1, 0, RecvProxy_IntToBool),
    NetProp_Int("m_bIsMoving", NPC_FIELD(m_bIsMoving), 1, 0, RecvProxy_IntToBool),
    NetProp_Int("m_bFadeCorpse", NPC_FIELD(m_bFadeCorpse), 1, 0, RecvProxy_IntToBool),
    NetProp_Int("m_iDeathPose", NPC_FIELD(m_iDeathPose), 4),
    NetProp_Int("m_iDeathFrame", NPC_FIELD(m_iDeathFrame), 4),
    NetProp_Int("m_iSpeedModRadius", NPC_FIELD(m_iSpeedModRadius), 4),
    NetProp_Int("m_iSpeedModSpeed", NPC_FIELD(m_iSpeedModSpeed), 4),
    NetProp_Int("m_bSpeedModActive", NPC_FIELD(m_bSpeedModActive), 1, 0, RecvProxy_IntToBool),
    NetProp_Int("m_bImportanRagdoll", NPC_FIELD(m_bImportanRagdoll), 1, 0, RecvProxy_IntToBool),
END_NET_RECV_TABLE()
// clang-format on

#undef NPC_FIELD
#pragma GCC diagnostic pop

        namespace {
    // A namespace-scope object, so the class is registered during static initialisation. The name
    // is the networked one and differs from the C++ class name.
    NetClassEntry g_AIBaseNPCClass("CAI_BaseNPC", &C_AI_BaseNPC::CreateNetworked, nullptr,
                                   &DT_AI_BaseNPC::g_RecvTable);
}  // namespace

C_AI_BaseNPC::C_AI_BaseNPC() = default;
C_AI_BaseNPC::~C_AI_BaseNPC() = default;

NetClassEntry* C_AI_BaseNPC::GetNetClassEntry() { return &g_AIBaseNPCClass; }

IClientNetworkable* C_AI_BaseNPC::CreateNetworked(int32_t entityIndex, int32_t serial) {
    return CreateNetworkedEntity<C_AI_BaseNPC>(entityIndex, serial);
}

// The two masks differ in the single bit 0x20000, which only the living body has set.
uint32_t C_AI_BaseNPC::GetSolidMask() { return IsShowingRagdoll() ? kRagdollSolidMask : kLivingSolidMask; }

bool C_AI_BaseNPC::BonesAtTimeKeepCache(Matrix3x4* out, float time) {
    return Studio_SetupDeathPoseBones(this, out, time, m_iDeathPose, m_iDeathFrame);
}

void C_AI_BaseNPC::OnDataChanged(int32_t updateType) {
    // The base class handles the update first, so the test below runs on a character whose
    // inherited state is current.
    C_BaseCombatCharacter::OnDataChanged(updateType);
    // A speed modifier nearby is applied every frame while it lasts.
    if (m_bSpeedModActive) ScheduleClientThink(CLIENT_THINK_ALWAYS);
}

bool C_AI_BaseNPC::HasImportantRagdoll(C_BaseEntity* entity) {
    // The cast yields null for a null entity as well as for one of another class, so both answer
    // false.
    const C_AI_BaseNPC* npc = dynamic_cast<C_AI_BaseNPC*>(entity);
    return npc && npc->m_bImportanRagdoll;
}
