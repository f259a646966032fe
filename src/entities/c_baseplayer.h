// The player base, as far as the client mode reaches it: the local player,
// its observer mode, name and team, and the hooks through which it shapes
// the view, the keys and the user command.
#pragma once
#include <cstdint>

#include "entities/c_baseentity.h"
#include "lattice/utlvector.h"

struct ViewSetup;
class CUserCmd;

// The weapon base, as far as the client mode reaches it.
class C_BaseCombatWeapon : public C_BaseEntity {
public:
    // Weapons that steer the mouse (zoom, recoil) change the deltas here;
    // the base leaves them.
    virtual void AdjustMouseDeltas(int32_t& x, int32_t& y) {}
};

// Movement, view, weapons and networking come with the player code; until
// then a player keeps the state the client mode reads.
class C_BasePlayer : public C_BaseEntity {
public:
    C_BasePlayer();
    ~C_BasePlayer() override;

    bool IsPlayerEntity() const override { return true; }

    // The module-wide local player; null when none.
    static C_BasePlayer* LocalPlayer();
    // The player's network code makes itself the local player when the
    // engine names its index; destruction forgets it.
    static void SetLocalPlayer(C_BasePlayer* player);
    bool IsTheLocalPlayer() const { return LocalPlayer() == this; }

    // 0 none, 1 death camera, 2 fixed, 3 in-eye, 4 chase, 5 roaming.
    virtual int32_t CurrentObserverMode() const { return m_iObserverMode; }
    // Whether the player's own body is drawn: with the third-person camera,
    // which comes with the camera code.
    virtual bool DrawsLocalPlayerBody() const { return false; }
    // The player's own say on a key; 1 leaves the key to the engine.
    virtual int32_t HandleKeyInput(int32_t down, int32_t keyCode, const char* binding) { return 1; }
    // The name players see.
    virtual const char* GetPlayerName() const { return m_szName; }
    // Told the new team number when the local player changed team.
    virtual void TeamChanged(int32_t team) { m_iTeamNum = team; }
    virtual void AdjustViewSetup(ViewSetup& view) {}
    virtual void AdjustUserCommand(float frameTime, CUserCmd* command) {}
    virtual C_BaseCombatWeapon* GetHeldWeapon() const { return m_pHeldWeapon; }
    // Current field of view over the default one: below 1 while zoomed.
    // The player's view code sets the zoom; until then the view is unzoomed.
    float GetFOVZoomRatio() const { return 1.0f; }

    void SetPlayerName(const char* name);
    int32_t GetTeamNumber() const { return m_iTeamNum; }

    // The entities this player simulates itself (what it carries and
    // throws); each is listed once.
    void AddToSimulationList(C_BaseEntity* entity);
    void RemoveFromSimulationList(C_BaseEntity* entity);
    int32_t SimulatedCount() const { return m_SimulatedByThisPlayer.Count(); }

    // Where the player looks, degrees; set by the player's network and
    // movement code (tests set it directly).
    const QAngle& EyeAngles() const { return m_angEyeAngles; }
    void SetEyeAngles(const QAngle& angles) { m_angEyeAngles = angles; }
    // Any of the outputs may be null.
    void EyeVectors(Vector* forward, Vector* right = nullptr, Vector* up = nullptr) const;

    int32_t m_iObserverMode = 0;
    // What the player watches while observing; none otherwise. Set by the
    // player's network code once it exists.
    EHandle m_hObserverTarget;
    // Seconds; the time the player's last predicted command ran to. Kept
    // here until prediction sets it.
    float m_flFinalPredictedTime = 0.0f;
    C_BaseCombatWeapon* m_pHeldWeapon = nullptr;

private:
    QAngle m_angEyeAngles;
    char m_szName[32] = {};
    CUtlVector<EHandle> m_SimulatedByThisPlayer;
};
