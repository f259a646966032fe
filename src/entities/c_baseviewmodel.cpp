#include "entities/c_baseviewmodel.h"

#include "engine/globals.h"
#include "entities/c_basecombatweapon.h"
#include "frame/engineinterfaces.h"
#include "frame/prediction.h"
#include "render/vieweffects.h"

void C_BaseViewModel::ShowWeaponModel(const char* modelName, C_BaseCombatWeapon* weapon) {
    m_hWeapon = weapon ? weapon->GetOwnHandle() : EHandle();
    if (modelName && modelName[0]) SetModelByName(modelName);
}

C_BaseCombatWeapon* C_BaseViewModel::GetWeapon() const {
    return dynamic_cast<C_BaseCombatWeapon*>(m_hWeapon.Get());
}

void C_BaseViewModel::PlaySequence(int32_t sequence) {
    SetSequence(sequence);
    m_nAnimationParity = (m_nAnimationParity + 1) & 7;
    m_flAnimTime = g_pGlobals ? g_pGlobals->curtime : 0.0f;
    m_flCycle = 0.0f;
    m_bSequenceFinished = false;
}

void C_BaseViewModel::PlaceInView(C_BasePlayer*, const Vector& eyeOrigin, const QAngle& eyeAngles) {
    Vector origin = eyeOrigin;
    QAngle angles = eyeAngles;
    if (!(prediction && prediction->IsPredicting()) && vieweffects)
        vieweffects->ApplyShake(origin, angles, 0.1f);
    SetParentRelativePosition(origin);
    SetParentRelativeRotation(angles);
}
