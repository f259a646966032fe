// The physics jaw: every caste picks physics objects up with it, carries
// them in front of itself and lets them go. The server decides what is held;
// the client mirrors the held object with its own physics through the
// embedded grab controller so that carrying looks smooth, animates the jaw
// opening and closing, and fades the hold sound.
#pragma once
#include <cstdint>

#include "entities/ehandle.h"
#include "game/interpolated_value.h"
#include "game/weapons/c_base_weapon_jaw.h"
#include "game/weapons/grab_controller.h"
#include "lattice/materialref.h"

DECLARE_NET_RECV_TABLE(DT_WeaponPhysCannon)

class CSoundPatch;
class ConVar;

// Registered with the weapon so the server's values can be inspected; the
// client reads none of them.
extern ConVar physcannon_minforce;
extern ConVar physcannon_maxforce;
extern ConVar physcannon_maxmass;
extern ConVar physcannon_tracelength;
extern ConVar physcannon_chargetime;
extern ConVar physcannon_pullforce;
extern ConVar physcannon_cone;
extern ConVar physcannon_ball_cone;
extern ConVar player_throwforce;

namespace qm::weapon {

constexpr int32_t kPhysCannonEffectMaterials = 4;
// How far a held object may stray from its target before it is let go.
constexpr float kPhysCannonMaxHoldError = 12.0f;

}  // namespace qm::weapon

class C_WeaponPhysCannon : public c_base_combat_weapon {
public:
    C_WeaponPhysCannon();
    ~C_WeaponPhysCannon() override;

    static IClientNetworkable* create_networked(int32_t entityIndex, int32_t serial);
    static C_BaseEntity* create_by_name();

    // ---- Overrides, in slot order ----
    const char* GetClassTypeName() const override { return "CWeaponPhysCannon"; }
    const char* GetTypeLabel() const override { return "C_WeaponPhysCannon"; }
    datadesc_t* GetPredictionFieldList() override;
    void LoadAssets() override;
    void OnGameRestored() override;
    int32_t ChooseRenderGroup() override;
    void OnDropped(const Vector& velocity) override;
    bool HasAmmoAtAll() override { return true; }
    bool CanPutAway() override { return !m_bActive; }
    bool TakeOut() override;
    bool PutAway(C_BaseCombatWeapon* next) override;
    void KeepIdealActivity() override;
    void ThinkAfterFrame() override;
    void RunIdle() override;
    void FirePrimary() override { FireSecondary(); }
    // The server throws; the client has nothing to do.
    void FireSecondary() override {}
    virtual void destroy_hold_sound();

    // ---- Renderable, networkable, thinkable ----
    bool IsSeeThrough() override { return true; }
    int32_t DrawModel(int32_t flags) override;
    NetClassEntry* GetNetClassEntry() override;
    void OnDataChanged(int32_t updateType) override;
    // Poses the jaw's "active" parameter from the opening interpolation.
    void RunClientThink() override;

    // ---- Non-virtual ----
    CSoundPatch* hold_sound();
    void close_jaw();
    void sync_attached_object();
    void let_go();

    // ---- State, in this order ----
    float m_attachedAnglesPlayerSpace[3] = {0.0f, 0.0f, 0.0f};  // received
    Vector m_attachedPositionObjectSpace;                       // received
    EHandle m_hAttachedObject;                                  // received: what the server says is held
    EHandle m_hOldAttachedObject;                               // what was held at the last sync
    interpolated_value m_open;                                  // 0 closed .. 1 open
    CMaterialRef m_effectMaterials[qm::weapon::kPhysCannonEffectMaterials];
    // The two received flags are bytes: the wire copies them in as 8-bit
    // integers, and a bool holding another value would be undefined.
    uint8_t m_bOldOpen = 0;  // m_bOpen at the last data change
    uint8_t m_bActive = 0;   // received: not 0 while holding something
    int32_t m_EffectState = 0;  // received; not used by the client
    uint8_t m_bOpen = 0;        // received
    CSoundPatch* m_sndHold = nullptr;  // created on first use; owned by the envelope controller
    CGrabController m_grabController;
};
