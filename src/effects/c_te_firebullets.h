// The fire-bullets temp entity: the server's word that a player fired. The
// shots are the game's to draw, and this game draws none of them here: the
// event reaches a hook that does nothing.
#pragma once
#include <cstdint>

#include "effects/c_basetempentity.h"
#include "math/vector.h"

DECLARE_NET_RECV_TABLE(DT_TEFireBullets)

// What the event hands on: the player's entity index (1-based), where and
// which way the shots left, and what the weapon needs to repeat them.
using FireBulletsHookFn = void (*)(int32_t playerEntity, const Vector& origin, const QAngle& angles,
                                   int32_t weaponId, int32_t mode, int32_t seed, float spread);

class C_TEFireBullets : public C_BaseTempEntity {
public:
    DECLARE_TEMP_ENTITY_CLASS(C_TEFireBullets)
    // Clears the roll and calls the hook.
    void PostDataUpdate(int32_t updateType) override;

    // The hook every event reaches.
    static FireBulletsHookFn Hook();

    Vector m_vecOrigin;
    QAngle m_vecAngles;  // pitch and yaw received; roll always 0
    int32_t m_iWeaponID = 0;
    int32_t m_iMode = 0;
    int32_t m_iSeed = 0;
    int32_t m_iPlayer = 0;  // 0-based player number
    float m_flSpread = 0.0f;
};
