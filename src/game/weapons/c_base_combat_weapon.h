// The game's weapon base: every weapon of the game derives from it. It takes
// a small network image of its own (no entity or animation fields: a weapon
// follows its owner once equipped), reads the game's script record, runs the
// two attacks from the owner's buttons at the script's refire times, makes
// attacks cost the owner's stamina and plays and stops the script's sounds.
// The client predicts timing, animation and sound only; it never applies
// damage.
#pragma once
#include <cstdint>

#include "entities/c_basecombatweapon.h"
#include "game/weapons/weapon_info.h"

DECLARE_NET_RECV_TABLE(DT_base_combat_weapon)
DECLARE_NET_RECV_TABLE(DT_local_weapon_data)
DECLARE_NET_RECV_TABLE(DT_local_active_weapon_data)

class c_qm_player;

namespace qm::weapon {

// The game's view-model activities, fixed in the shared activity list.
constexpr int32_t ACT_VM_MISSCENTER = 192;
constexpr int32_t ACT_VM_MISSCENTER2 = 193;
constexpr int32_t ACT_VM_BITE = 1110;

}  // namespace qm::weapon

class c_base_combat_weapon : public C_BaseCombatWeapon {
public:
    c_base_combat_weapon();
    ~c_base_combat_weapon() override;

    static IClientNetworkable* create_networked(int32_t entityIndex, int32_t serial);

    // ---- Inherited slots, in slot order ----
    const char* GetClassTypeName() const override { return "base_combat_weapon"; }
    const char* GetTypeLabel() const override { return "c_base_combat_weapon"; }
    datadesc_t* GetPredictionFieldList() override;
    void SpawnLocal() override;
    // Reads the script named by the map class name; the sounds are cached
    // even when it cannot be read.
    void LoadAssets() override;
    bool IsClientPredicted() const override { return true; }
    void HandTo(C_BaseCombatCharacter* owner) override;
    // One user command's attack or idle, run while the weapon is active.
    void ThinkAfterFrame() override;
    // The primary attack's "cycle_time".
    float FireInterval() override;

    // ---- Added after the base's last slot ----
    virtual int32_t weapon_id() const { return 0; }
    // start_time is handed to the emission unchanged (0 = now).
    virtual void play_sound(const char* name, float start_time);
    virtual void stop_sound(const char* name);
    virtual bool reserved_query() const { return false; }
    virtual int32_t attack_activity(bool secondary) const { return qm::weapon::ACT_VM_BITE; }
    virtual int32_t miss_activity(bool secondary) const {
        return secondary ? qm::weapon::ACT_VM_MISSCENTER2 : qm::weapon::ACT_VM_MISSCENTER;
    }

    // ---- Renderable and networkable ----
    bool WantsToDraw() override;
    NetClassEntry* GetNetClassEntry() override;
    void OnDataChanged(int32_t updateType) override;
    // Predicted on the owner's client only.
    bool WantsPrediction() override;

    // The script record; its defaults while no script was read.
    const qm::weapon::info& script() const { return qm::weapon::info_of(GetWeaponInfoHandle()); }
    // The owner when it is the game's player; null otherwise.
    c_qm_player* player_owner() const;

    // True: an attack first takes its "stamina" from the owner. The weapons
    // that cost nothing clear it in their constructors.
    bool m_costs_stamina = true;
};
