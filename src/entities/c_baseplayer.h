// The player base, as far as the client mode reaches it: the local player,
// its observer mode, name and team, and the hooks through which it shapes
// the view, the keys and the user command.
#pragma once
#include <cstdint>

#include "entities/c_basecombatcharacter.h"
#include "entities/c_basecombatweapon.h"
#include "entities/c_baseentity.h"
#include "lattice/utlvector.h"

struct ViewSetup;
class CUserCmd;
struct PhysSurfaceMoveRecord;
class C_BaseViewModel;

// The state sent only to the player's own client, as far as movement
// reads and writes it; the rest comes with the player's network code.
class CPlayerLocalData {
public:
    virtual ~CPlayerLocalData() = default;
    virtual const char* GetClassName() const { return "CPlayerLocalData"; }
    // The server's side tracks changes here; the client has nothing to do.
    virtual void NetworkStateChanged() {}

    bool m_bDucked = false;   // fully ducked
    bool m_bDucking = false;  // in a duck transition
    bool m_bInDuckJump = false;
    float m_flDucktime = 0.0f;  // milliseconds counting down
    float m_flDuckJumpTime = 0.0f;
    float m_flJumpTime = 0.0f;
    int32_t m_nStepside = 0;
    float m_flFallVelocity = 0.0f;  // units/s, positive downwards
    int32_t m_nOldButtons = 0;
    QAngle m_vecPunchAngle;     // degrees
    QAngle m_vecPunchAngleVel;  // degrees/s
    float m_flStepSize = 0.0f;  // units a walker climbs without jumping
    bool m_bAllowAutoMovement = false;
};

// The player state the server holds.
struct CPlayerState {
    bool deadflag = false;
    QAngle v_angle;  // the server's view angles
};

// Movement, view, weapons and networking come with the player code; until
// then a player keeps the state the client mode reads.
class C_BasePlayer : public C_BaseCombatCharacter {
public:
    C_BasePlayer();
    ~C_BasePlayer() override;

    NetClassEntry* GetNetClassEntry() override;
    static IClientNetworkable* CreateNetworked(int32_t entityIndex, int32_t serial);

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
    // Current field of view over the default one: below 1 while zoomed.
    // The player's view code sets the zoom; until then the view is unzoomed.
    float GetFOVZoomRatio() const { return 1.0f; }

    // Footsteps from the surface under the player; the player's sound
    // code fills these in.
    virtual void UpdateFootsteps(const PhysSurfaceMoveRecord* surface, const Vector& origin,
                                 const Vector& velocity) {}
    virtual void EmitFootstep(const Vector& origin, const PhysSurfaceMoveRecord* surface, float volume,
                              bool force) {}

    // The command prediction is running for this player; null otherwise.
    CUserCmd* GetCurrentCommand() const { return m_pCurrentCommand; }
    void SetCurrentCommand(CUserCmd* command) { m_pCurrentCommand = command; }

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
    // The vehicle the player sits in; set by the player's network code
    // once it exists.
    EHandle m_hVehicle;

    // ---- What movement reads and writes ----
    CPlayerLocalData m_Local;
    CPlayerState pl;
    EHandle m_hConstraintEntity;
    Vector m_vecConstraintCenter;
    float m_flConstraintRadius = 0.0f;  // 0: no constraint
    float m_flConstraintWidth = 0.0f;
    float m_flConstraintSpeedFactor = 0.0f;
    float m_flStepSoundTime = 0.0f;  // milliseconds until the next step sound
    float m_flMaxspeed = 0.0f;       // units/s; 0: no cap of its own
    float m_flWaterJumpTime = 0.0f;  // milliseconds; 0 when not leaving water
    int32_t m_nImpulse = 0;
    float m_flSwimSoundTime = 0.0f;  // milliseconds
    Vector m_vecLadderNormal;
    float m_flLaggedMovementValue = 1.0f;                   // scales the frame time of this player's moves
    Vector m_vecWaterJumpVel;                               // horizontal push while leaving water
    int32_t m_StuckLast = 0;                                // next entry of the stuck offset table
    int32_t m_surfaceProps = 0;                             // surface index under the player
    const PhysSurfaceMoveRecord* m_pSurfaceData = nullptr;  // not owned; null: none known
    float m_surfaceFriction = 1.0f;                         // 1 normal
    uint8_t m_chTextureType = 0;                            // the ground's game material

    // ---- What the combat weapon reads and writes ----
    // The hand view model 0 or 1; null for another index or when its handle
    // does not resolve.
    C_BaseViewModel* GetHandViewModel(int32_t index) const;
    // At most 31 characters are kept.
    void SetAnimationSuffix(const char* text);
    // The player's animation for an event (5 attack, 7 reload); the player's
    // animation code plays it, until then the last event is kept.
    virtual void SetAnimation(int32_t event) { m_LastAnimationEvent = event; }
    // Where shots start and where they go.
    virtual Vector GetShootOrigin();
    virtual Vector GetAimVector();
    EHandle m_hViewModel[2];
    int32_t m_nButtons = 0;          // held this command
    int32_t m_afButtonPressed = 0;   // went down this command
    int32_t m_afButtonReleased = 0;  // went up this command
    int32_t m_afButtonLast = 0;
    bool m_fOnTarget = false;
    char m_szAnimExtension[32] = {};
    int32_t m_LastAnimationEvent = -1;

private:
    QAngle m_angEyeAngles;
    CUserCmd* m_pCurrentCommand = nullptr;  // not owned
    char m_szName[32] = {};
    CUtlVector<EHandle> m_SimulatedByThisPlayer;
};
