// The shot-down rocket's sound and flash, fired by name.
#include "effects/c_te_explosion.h"
#include "effects/dispatcheffect.h"
#include "effects/recipientfilter.h"
#include "entities/effectdata.h"
#include "entities/entitysound.h"

namespace {

// A small warm flash: a fifth of the explosion flash's size.
const Vector kShotDownFlashColor(1.0f, 0.9f, 0.7f);
constexpr float kShotDownFlashHorzSize = 0.01f;
constexpr float kShotDownFlashVertSize = 0.005f;

void RPGShotDownCallback(const CEffectData& data) {
    CLocalPlayerFilter filter;
    CBaseEntity::EmitSoundToFilter(filter, 0, "Missile.ShotDown", &data.m_vOrigin);

    // The glow-overlay list owns the flash from here and deletes it once
    // its short life is over, or at level end.
    CExplosionOverlay* flash = new CExplosionOverlay;
    flash->m_flTime = 0.0f;
    flash->m_vPos = data.m_vOrigin;
    flash->m_vecBaseColor = kShotDownFlashColor;
    flash->m_nSprites = 1;
    flash->m_Sprites[0].color = kShotDownFlashColor;
    flash->m_Sprites[0].horzSize = kShotDownFlashHorzSize;
    flash->m_Sprites[0].vertSize = kShotDownFlashVertSize;
    CGlowOverlay::ActivateOwned(flash);
}

}  // namespace

static CClientEffectRegistration g_RPGShotDownEffect("RPGShotDown", &RPGShotDownCallback);
