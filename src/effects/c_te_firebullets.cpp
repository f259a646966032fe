#include "effects/c_te_firebullets.h"

#include "engine/recvtable.h"
#include "frame/recvprops.h"

// No "baseclass": the event has no fields of the base.
// clang-format off
BEGIN_NET_RECV_TABLE(DT_TEFireBullets)
    NetProp_Vector("m_vecOrigin", TE_FIELD(C_TEFireBullets, m_vecOrigin)),
    NetProp_Float("m_vecAngles[0]", TE_FIELD(C_TEFireBullets, m_vecAngles.x)),
    NetProp_Float("m_vecAngles[1]", TE_FIELD(C_TEFireBullets, m_vecAngles.y)),
    NetProp_Int("m_iWeaponID", TE_FIELD(C_TEFireBullets, m_iWeaponID)),
    NetProp_Int("m_iMode", TE_FIELD(C_TEFireBullets, m_iMode)),
    NetProp_Int("m_iSeed", TE_FIELD(C_TEFireBullets, m_iSeed)),
    NetProp_Int("m_iPlayer", TE_FIELD(C_TEFireBullets, m_iPlayer)),
    NetProp_Float("m_flSpread", TE_FIELD(C_TEFireBullets, m_flSpread)),
END_NET_RECV_TABLE()
// clang-format on

IMPLEMENT_TEMP_ENTITY_CLASS(C_TEFireBullets, "CTEFireBullets", DT_TEFireBullets)

namespace {
void EmptyFunction(int32_t, const Vector&, const QAngle&, int32_t, int32_t, int32_t, float) {}
}  // namespace

FireBulletsHookFn C_TEFireBullets::Hook() { return &EmptyFunction; }

void C_TEFireBullets::PostDataUpdate(int32_t) {
    m_vecAngles.z = 0.0f;
    // Wrapped rather than overflowed: the hook reads no player it cannot find.
    const int32_t playerEntity = static_cast<int32_t>(static_cast<uint32_t>(m_iPlayer) + 1u);
    Hook()(playerEntity, m_vecOrigin, m_vecAngles, m_iWeaponID, m_iMode, m_iSeed, m_flSpread);
}
