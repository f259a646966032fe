// The hand view model, as far as the weapon drives it: which weapon it
// shows, with which model, and the sequence it plays. Stand-in: placement,
// lag and drawing come with the view-model code.
#pragma once
#include <cstdint>

#include "animation/c_baseanimating.h"

class C_BaseCombatWeapon;
class C_BasePlayer;

class C_BaseViewModel : public C_BaseAnimating {
public:
    const char* GetClassTypeName() const override { return "C_BaseViewModel"; }
    const char* GetTypeLabel() const override { return "C_BaseViewModel"; }

    // Shows `weapon` with the model of that name; a null name keeps the model.
    void ShowWeaponModel(const char* modelName, C_BaseCombatWeapon* weapon);
    // Null when the weapon handle does not resolve.
    C_BaseCombatWeapon* GetWeapon() const;
    // Restarts the animation on the sequence.
    void PlaySequence(int32_t sequence);
    // Puts the model at the owner's eyes, shaken a tenth as much as the
    // view outside prediction. The weapon's bob and the model's lag come
    // with the view-model code.
    void PlaceInView(C_BasePlayer* owner, const Vector& eyeOrigin, const QAngle& eyeAngles);

    EHandle m_hWeapon;
    int32_t m_nAnimationParity = 0;  // 3 bits; advanced by each PlaySequence
};
