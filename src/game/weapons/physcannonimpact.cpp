// The physics jaw's impact, fired by name: sparks where the jaw strikes and,
// for the local player's own jaw, a short beam from the jaw's tip.
#include "game/weapons/physcannonimpact.h"

#include "effects/dispatcheffect.h"
#include "effects/fx_sparks.h"
#include "entities/c_basecombatweapon.h"
#include "entities/c_baseplayer.h"
#include "entities/c_baseviewmodel.h"
#include "render/beams.h"

namespace {

// The tip of the jaw, on the weapon and on its view model alike.
constexpr int32_t kMuzzleAttachment = 1;
constexpr int32_t kSparkMagnitude = 1;
constexpr int32_t kSparkWidthFactor = 1;

void PhyscannonImpactCallback(const CEffectData& data) { PhyscannonImpact(data); }

CClientEffectRegistration g_PhyscannonImpactEffect("PhyscannonImpact", &PhyscannonImpactCallback);

}  // namespace

BeamDesc PhyscannonImpact_BeamDesc(C_BaseEntity* start, const Vector& end) {
    BeamDesc desc;
    desc.m_pStartEnt = start;
    desc.m_nStartAttachment = kMuzzleAttachment;
    desc.m_vecEnd = end;
    desc.m_pszModelName = "sprites/orangelight1.kmt";
    desc.m_nModelIndex = -1;
    desc.m_nHaloIndex = -1;
    desc.m_pszHaloName = nullptr;
    desc.m_flHaloScale = 0.0f;
    desc.m_flLife = 0.1f;
    desc.m_flWidth = 12.0f;
    desc.m_flEndWidth = 4.0f;
    desc.m_flFadeLength = 0.0f;
    desc.m_flAmplitude = 0.0f;
    desc.m_flBrightness = 255.0f;
    desc.m_flSpeed = 0.0f;
    desc.m_nStartFrame = 0;
    desc.m_flFrameRate = 30.0f;
    desc.m_flRed = 255.0f;
    desc.m_flGreen = 255.0f;
    desc.m_flBlue = 255.0f;
    desc.m_nSegments = 16;
    desc.m_bRenderable = true;
    desc.m_nFlags = BeamFlags::OnlyNoiseOnce;
    return desc;
}

void PhyscannonImpact(const CEffectData& data) {
    // The data comes from the server: anything but a weapon with a tip is
    // ignored rather than trusted.
    auto* weapon = dynamic_cast<C_BaseCombatWeapon*>(data.ResolveEntity());
    if (!weapon) return;
    Vector muzzle;
    QAngle muzzleAngles;
    if (!weapon->GetAttachmentTransform(kMuzzleAttachment, muzzle, muzzleAngles)) return;
    Vector direction = data.m_vOrigin - muzzle;
    const float length = Vector_Length(direction);
    if (length > 0.0f) direction = direction / length;

    C_BasePlayer* owner = weapon->ResolvePlayerOwner();
    C_BasePlayer* local = C_BasePlayer::LocalPlayer();
    if (!owner || owner != local) {
        FX_ElectricSpark(muzzle, kSparkMagnitude, kSparkWidthFactor, &direction);
        return;
    }

    // In first person the jaw the player sees is the view model.
    C_BaseEntity* start = owner->GetHandViewModel(0);
    if (!start) start = weapon;
    const Vector reversed = direction * -1.0f;
    FX_ElectricSpark(data.m_vOrigin, kSparkMagnitude, kSparkWidthFactor, &reversed);
    if (!g_pViewRenderBeams) return;
    BeamDesc desc = PhyscannonImpact_BeamDesc(start, data.m_vOrigin);
    g_pViewRenderBeams->CreateBeamEntityPoint(desc);
}
