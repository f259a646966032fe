#include "entities/c_baseplayer.h"

#include "math/mathlib.h"

#include "lattice/strtools.h"

namespace {
C_BasePlayer* g_pLocalPlayer = nullptr;
}

C_BasePlayer::C_BasePlayer() = default;

C_BasePlayer::~C_BasePlayer() {
    if (g_pLocalPlayer == this) g_pLocalPlayer = nullptr;
}

C_BasePlayer* C_BasePlayer::LocalPlayer() { return g_pLocalPlayer; }
void C_BasePlayer::SetLocalPlayer(C_BasePlayer* player) { g_pLocalPlayer = player; }

void C_BasePlayer::SetPlayerName(const char* name) { V_CopyN(m_szName, name ? name : "", sizeof m_szName); }

void C_BasePlayer::AddToSimulationList(C_BaseEntity* entity) {
    if (!entity) return;
    const EHandle handle = entity->GetOwnHandle();
    if (m_SimulatedByThisPlayer.FindIndexOf(handle) == -1) m_SimulatedByThisPlayer.Append(handle);
}

void C_BasePlayer::RemoveFromSimulationList(C_BaseEntity* entity) {
    if (!entity) return;
    const int32_t i = m_SimulatedByThisPlayer.FindIndexOf(entity->GetOwnHandle());
    if (i != -1) m_SimulatedByThisPlayer.RemoveAt(i);
    if (m_SimulatedByThisPlayer.Count() == 0) m_SimulatedByThisPlayer.ClearAndFree();
}

void C_BasePlayer::EyeVectors(Vector* forward, Vector* right, Vector* up) const {
    QAngle_ToBasis(m_angEyeAngles, forward, right, up);
}
