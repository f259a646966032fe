// The player: its networked and local state, the local player, its view,
// buttons, weapons, footsteps and the hooks through which the client mode
// shapes the view, the keys and the user command.
#pragma once
#include <cstdint>

#include "entities/c_basecombatcharacter.h"
#include "entities/c_basecombatweapon.h"
#include "entities/c_baseentity.h"
#include "entities/playerenvparams.h"
#include "frame/usercmd.h"
#include "lattice/utlvector.h"

struct ViewSetup;
struct PhysSurfaceMoveRecord;
class C_BaseViewModel;
class C_BaseAnimating;
class IClientVehicle;
class IRagdoll;
class CFlashlightEffect;
class CSimpleEmitter;

DECLARE_NET_RECV_TABLE(DT_BasePlayer)
DECLARE_NET_RECV_TABLE(DT_PlayerState)
DECLARE_NET_RECV_TABLE(DT_LocalPlayerExclusive)
DECLARE_NET_RECV_TABLE(DT_Local)

// The state sent only to the player's own client.
class CPlayerLocalData {
public:
    static constexpr int32_t kAreaBytes = 32;
    static constexpr int32_t kAreaPortalBytes = 24;

    CPlayerLocalData();
    CPlayerLocalData(const CPlayerLocalData&) = delete;
    CPlayerLocalData& operator=(const CPlayerLocalData&) = delete;
    virtual ~CPlayerLocalData() = default;
    virtual const char* GetClassName() const { return "CPlayerLocalData"; }
    // The server's side tracks changes here; the client has nothing to do.
    virtual void NetworkStateChanged() {}

    uint8_t m_chAreaBits[kAreaBytes] = {};              // visible areas
    uint8_t m_chAreaPortalBits[kAreaPortalBytes] = {};  // open area portals
    int32_t m_iHideHUD = 0;                             // HUD parts to hide
    int32_t m_iFOV = 0;                                 // degrees; 0 = "default_fov"
    float m_flFOVRate = 0.0f;                           // seconds a zoom blend takes
    int32_t m_iFOVStart = 0;                            // degrees at the start of a blend
    float m_flFOVTime = 0.0f;                           // game time a blend started
    int32_t m_iDefaultFOV = 0;                          // the server's default, degrees
    bool m_bDucked = false;                             // fully ducked
    bool m_bDucking = false;                            // in a duck transition
    bool m_bInDuckJump = false;
    float m_flDucktime = 0.0f;  // milliseconds counting down
    float m_flDuckJumpTime = 0.0f;
    float m_flJumpTime = 0.0f;
    int32_t m_nStepside = 0;        // 0/1: side of the next footstep
    float m_flFallVelocity = 0.0f;  // units/s, positive downwards
    int32_t m_nOldButtons = 0;
    QAngle m_vecPunchAngle;  // degrees
    CInterpolatedVar<QAngle> m_iv_vecPunchAngle{"CPlayerLocalData::m_iv_vecPunchAngle"};
    QAngle m_vecPunchAngleVel;  // degrees/s
    bool m_bDrawViewmodel = false;
    bool m_bWearingSuit = false;
    bool m_bPoisoned = false;
    float m_flStepSize = 0.0f;  // units a walker climbs without jumping
    bool m_bAllowAutoMovement = false;
    sky3dparams_t m_skybox3d;
    fogparams_t m_fog;
    audioparams_t m_audio;
};

// The view a player hands the tools each recorded frame, under the key
// "camera".
struct CameraRecordingState_t {
    Vector m_vecEyePosition;
    QAngle m_vecEyeAngles;  // degrees
    float m_flFOV = 0.0f;   // degrees
    float m_flZNear = 0.0f;
    float m_flZFar = 0.0f;
};

// The player state the server holds.
struct CPlayerState {
    bool deadflag = false;
    QAngle v_angle;  // the server's view angles
};

class C_BasePlayer : public C_BaseCombatCharacter {
public:
    static constexpr int32_t kObserverNone = 0;
    static constexpr int32_t kObserverDeathCam = 1;
    static constexpr int32_t kObserverFixed = 2;
    static constexpr int32_t kObserverInEye = 3;
    static constexpr int32_t kObserverChase = 4;
    static constexpr int32_t kObserverRoaming = 5;

    C_BasePlayer();
    ~C_BasePlayer() override;

    static IClientNetworkable* CreateNetworked(int32_t entityIndex, int32_t serial);

    // The module-wide local player; null when none.
    static C_BasePlayer* LocalPlayer();
    // The player makes itself the local player on its first update when
    // the engine names its index; destruction forgets it.
    static void SetLocalPlayer(C_BasePlayer* player);
    bool IsTheLocalPlayer() const { return LocalPlayer() == this; }

    // ---- Inherited slots ----
    const char* GetClassTypeName() const override { return "C_BasePlayer"; }
    const char* GetTypeLabel() const override { return "C_BasePlayer"; }
    datadesc_t* GetPredictionFieldList() override;
    NetClassEntry* GetNetClassEntry() override;
    void SpawnTracer(const Vector& start, const TraceResult& trace, int32_t tracerType) override;
    void SpawnLocal() override;
    void OnGameRestored() override;
    void UpdateLightEffects() override;
    void StepFrame() override;
    void PhysicsSimulate() override;
    bool IsPlayerEntity() const override { return true; }
    int32_t GetHealthAmount() const override { return m_iHealth; }
    uint32_t GetSolidMask() override { return 0x0201400Bu; }
    Vector GetViewPoint() override;
    const QAngle& GetViewRotation() override;
    bool NeedsInterpolation() override;
    bool WantsToDraw() override;
    int32_t DrawModel(int32_t flags) override;
    void OnBeforeDataChange(int32_t updateType) override;
    void OnDataChanged(int32_t updateType) override;
    // Only the local player is predicted: every other player is moved by
    // the server alone.
    bool WantsPrediction() override { return IsTheLocalPlayer(); }
    void PostDataUpdate(int32_t updateType) override;
    void HandleEntityMessage(int32_t classID, CBitStreamReader& reader) override;
    // The animating entity's muzzle flash: both hand view models, then the player.
    void BumpMuzzleFlashParity() override;
    void GetToolRecordingState(KeyValues* record) override;
    bool SwitchToWeapon(C_BaseCombatWeapon* weapon, int32_t viewModelIndex = 0) override;
    C_BaseCombatWeapon* GetHeldWeapon() const override;

    // ---- Added slots, in this order ----
    virtual void ResetOnSpawn();                                                                      // 1
    virtual void ComputeView(Vector& origin, QAngle& angles, float& zNear, float& zFar, float& fov);  // 2
    virtual void PlaceViewModels(const Vector& eyeOrigin, const QAngle& eyeAngles);                   // 3
    virtual float ComputeRoll(const QAngle& angles, const Vector& velocity, float rollAngle,
                              float rollSpeed);                          // 4
    virtual Vector GetShootOrigin();                                     // 5
    virtual void PlayerUse() {}                                          // 6
    virtual Vector GetAimVector();                                       // 7
    virtual void AdjustUserCommand(float frameTime, CUserCmd* command);  // 8
    virtual void PushAwayFromPlayers(CUserCmd* command);                 // 9
    virtual void HandleUseButtons() {}                                   // 10
    virtual bool IsTeamMemberQuery() { return false; }                   // 11
    // 0 none, 1 death camera, 2 fixed, 3 in-eye, 4 chase, 5 roaming.
    virtual int32_t CurrentObserverMode() const;                                               // 12
    virtual C_BaseEntity* CurrentObserverTarget() const;                                       // 13
    virtual IRagdoll* GetRagdollObject();                                                      // 14
    virtual void PlayerSpare15() {}                                                            // 15
    virtual bool IsActiveParticipant() const { return m_iObserverMode == kObserverNone; }      // 16
    virtual C_BaseCombatWeapon* GetActiveWeaponForHud() const;                                 // 17
    virtual C_BaseAnimating* GetRenderedWeapon();                                              // 18
    virtual bool PlayerSpare19() { return false; }                                             // 19
    virtual int32_t PlayerSpare20() { return 0; }                                              // 20
    virtual float PlayerSpare21() { return 1.0f; }                                             // 21
    virtual bool IsTranslucentPlayer() { return IsSeeThrough(); }                              // 22
    virtual void ThinkBeforeMove();                                                            // 23
    virtual void ThinkAfterMove();                                                             // 24
    virtual void UpdateItemsBeforeFrame();                                                     // 25
    virtual void UpdateItemsAfterFrame();                                                      // 26
    virtual void AbortActiveReload();                                                          // 27
    virtual void SelectPreviousWeapon();                                                       // 28
    virtual void SetPreviousWeapon(C_BaseCombatWeapon* weapon);                                // 29
    virtual bool RecordsAsPrevious(C_BaseCombatWeapon*, C_BaseCombatWeapon*) { return true; }  // 30
    virtual bool MaySelectWeapon(C_BaseCombatWeapon* weapon);                                  // 31
    virtual C_BaseCombatWeapon* GetPreviousWeapon() const;                                     // 32
    virtual void SelectWeaponByName(const char* className, int32_t variant = 0);               // 33
    virtual void RefreshWeaponStates();                                                        // 34
    // Degrees; blends toward m_iFOV over m_flFOVRate seconds.
    virtual float CurrentFOV();                     // 35
    virtual bool PlayerSpare36() { return false; }  // 36
    virtual void KickView(const QAngle& offset);    // 37
    virtual void PlayerSpare38() {}                 // 38
    virtual const Vector& GetHullMins() const;      // 39
    virtual const Vector& GetHullMaxs() const;      // 40
    virtual void SetVehicleRole(int32_t role);      // 41
    virtual void PlayerSpare42() {}                 // 42
    virtual float MinimumFOV() const;               // 43
    virtual void PlayCustomSound();                 // 44
    virtual void UpdateFootsteps(const PhysSurfaceMoveRecord* surface, const Vector& origin,
                                 const Vector& velocity);  // 45
    virtual void EmitFootstep(const Vector& origin, const PhysSurfaceMoveRecord* surface, float volume,
                              bool force);                                    // 46
    virtual const PhysSurfaceMoveRecord* GetSurfaceByName(const char* name);  // 47
    virtual void PlayerSpare48() {}                                           // 48
    virtual void ComputeOwnView(Vector& origin, QAngle& angles, float& fov);  // 49
    virtual void ComputeVehicleView(IClientVehicle* vehicle, Vector& origin, QAngle& angles, float& zNear,
                                    float& zFar, float& fov);                      // 50
    virtual void ComputeObserverView(Vector& origin, QAngle& angles, float& fov);  // 51
    virtual void ComputeChaseView(Vector& origin, QAngle& angles, float& fov);     // 52
    virtual void ComputeInEyeView(Vector& origin, QAngle& angles, float& fov);     // 53
    virtual void ComputeDeathView(Vector& origin, QAngle& angles, float& fov);     // 54
    virtual void ComputeRoamingView(Vector& origin, QAngle& angles, float& fov);   // 55
    virtual void StoreViewAngles(const QAngle& angles) { pl.v_angle = angles; }    // 56
    virtual bool IsFullyDucked() const { return m_Local.m_bDucked; }               // 57
    virtual bool IsInDuck() const { return m_Local.m_bDucking; }                   // 58
    virtual float GetFallVelocity() const { return m_Local.m_flFallVelocity; }     // 59

    // ---- Slots the game's client mode and animation reach ----
    // Whether the player's own body is drawn: with a third-person camera.
    virtual bool DrawsLocalPlayerBody() const;
    // The player's own say on a key; 1 leaves the key to the engine.
    virtual int32_t HandleKeyInput(int32_t down, int32_t keyCode, const char* binding) { return 1; }
    // The name players see: the display name.
    virtual const char* GetPlayerName() const { return GetDisplayName(); }
    // Told the new team number when the local player changed team.
    virtual void TeamChanged(int32_t team) { m_iTeamNum = team; }
    virtual void AdjustViewSetup(ViewSetup& view) {}
    // Weapons ask for an event (5 attack, 7 reload); players animate from the
    // server's animation events, so the base only keeps the last one asked.
    virtual void SetAnimation(int32_t event) { m_LastAnimationEvent = event; }
    // The player may draw the hand view models itself (then their blend and
    // translucency are the player's); the base player never does.
    virtual bool DrawsViewModelItself() const { return false; }
    virtual int32_t DrawViewModelFor(C_BaseViewModel* viewModel, int32_t flags) { return 0; }

    // ---- Buttons and weapons ----
    void StoreButtonMask(int32_t buttons);
    // At most 31 characters are kept.
    void SetAnimationSuffix(const char* text);
    float GetTickBaseTime() const;

    // ---- Vehicles, eyes and hulls ----
    IClientVehicle* GetVehicleInterface() const;
    bool HasVehicle() const;
    Vector ComputeEyeOrigin();
    const QAngle& ComputeEyeAngles();
    void GetEyeBasis(Vector* forward, Vector* right, Vector* up);
    void GetEyeView(Vector* origin, Vector* forward, Vector* right, Vector* up);
    // Current field of view over the default one: below 1 while zoomed.
    float GetFOVZoomRatio();
    // The default field of view: m_iDefaultFOV, else the rules' default.
    int32_t GetDefaultFOV() const;
    // The HUD's turning sensitivity for the current zoom.
    void UpdateZoomSensitivity();

    // ---- View ----
    void SmoothEyeOverSteps(Vector& eyeOrigin);
    void ApplyViewRoll(QAngle& angles);
    void PredictionSmoothingOffset(Vector& out);
    void RecordPredictionError(const Vector& delta);

    // ---- Observer ----
    // Degrees; what the rest of the client asks for the current field of view.
    float GetFieldOfView() { return CurrentFOV(); }
    // Whether the input holds the camera in third person. The input belongs
    // to the frame driver, which hands over its query at start-up; without
    // one the camera counts as first person.
    using ThirdPersonQuery = bool (*)();
    static void SetInputThirdPersonQuery(ThirdPersonQuery query);
    static bool InputInThirdPerson();
    void ChangeObserverTarget(const EHandle& target);
    void ResetObserver();
    bool IsDead() const { return pl.deadflag; }
    // The hand view model 0 or 1; null for another index or when its handle
    // does not resolve.
    C_BaseViewModel* GetHandViewModel(int32_t index) const;
    const char* GetDisplayName() const;

    // ---- Entities this player simulates (what it carries and throws) ----
    // Each is listed once.
    void AddToSimulationList(C_BaseEntity* entity);
    void RemoveFromSimulationList(C_BaseEntity* entity);
    void RunSimulatedEntities();
    int32_t SimulatedCount() const { return m_SimulatedByThisPlayer.Count(); }

    // ---- Commands ----
    // The command prediction is running for this player; null otherwise.
    CUserCmd* GetCurrentCommand() const { return m_pCurrentCommand; }
    void SetCurrentCommand(CUserCmd* command) { m_pCurrentCommand = command; }

    int32_t GetTeamNumber() const { return m_iTeamNum; }

    // Where the player looks, degrees; set by the player's movement code
    // (tests set it directly).
    const QAngle& EyeAngles() const { return m_angEyeAngles; }
    void SetEyeAngles(const QAngle& angles) { m_angEyeAngles = angles; }
    // Any of the outputs may be null.
    void EyeVectors(Vector* forward, Vector* right = nullptr, Vector* up = nullptr) const;

    // The ammunition counts before the last network update, for tests.
    int32_t PreviousAmmoCount(int32_t ammoIndex) const {
        return ammoIndex >= 0 && ammoIndex < kMaxAmmoSlots ? m_iOldAmmo[ammoIndex] : 0;
    }
    float GetObserverChaseDistance() const { return m_flObserverChaseDistance; }
    float GetStairSmoothingHeight() const { return m_flOldPlayerZ; }

    // ---- Fields, in this order ----
    CPlayerLocalData m_Local;
    CPlayerState pl;
    bool m_fOnTarget = false;  // weapons report state 64 while set
    char m_szAnimExtension[32] = {};
    int32_t m_afButtonLast = 0;
    int32_t m_afButtonPressed = 0;          // went down this command
    int32_t m_afButtonReleased = 0;         // went up this command
    int32_t m_nButtons = 0;                 // held this command
    CUserCmd* m_pCurrentCommand = nullptr;  // not owned; set by prediction while it runs
    EHandle m_hConstraintEntity;
    Vector m_vecConstraintCenter;
    float m_flConstraintRadius = 0.0f;  // 0: no constraint
    float m_flConstraintWidth = 0.0f;
    float m_flConstraintSpeedFactor = 0.0f;
    int32_t m_iObserverMode = 0;
    EHandle m_hObserverTarget;
    float m_flObserverChaseDistance = 0.0f;  // units, 16 to 300
    float m_flDeathTime = 0.0f;              // game time of death
    float m_flStepSoundTime = 0.0f;          // milliseconds until the next step sound
    EHandle m_hVehicle;
    EHandle m_hOldVehicle;
    EHandle m_hUseEntity;
    float m_flMaxspeed = 0.0f;  // units/s; 0: no cap of its own
    CInterpolatedVar<Vector> m_iv_vecViewOffset{"C_BasePlayer::m_iv_vecViewOffset"};
    float m_flWaterJumpTime = 0.0f;  // milliseconds; 0 when not leaving water
    int32_t m_nImpulse = 0;
    float m_flSwimSoundTime = 0.0f;  // milliseconds
    Vector m_vecLadderNormal;
    QAngle m_vecSavedViewAngles;        // angles of the previous command, restored while frozen
    bool m_bFrozenAnglesSaved = false;  // set on the second frozen command
    int32_t m_flPhysics = 0;            // physics flags of the movement
    int32_t m_nTickBase = 0;
    int32_t m_nFinalPredictedTick = 0;
    // Seconds: the time the last predicted command ran to (its tick's start).
    float GetFinalPredictedTime() const;
    EHandle m_hInWorldScreen;                    // -1: none
    CFlashlightEffect* m_pFlashlight = nullptr;  // owned
    EHandle m_hLastWeapon;
    CUtlVector<EHandle> m_SimulatedByThisPlayer;
    EHandle m_hViewModel[2];
    float m_flOldPlayerZ = 0.0f;            // stair smoothing: the last smoothed eye height
    float m_flOldPlayerViewOffsetZ = 0.0f;  // and the view-offset height it was computed for
    int32_t m_iOldAmmo[kMaxAmmoSlots] = {};
    bool m_bCommandPending = false;
    CUserCmd m_PendingCommand;  // the command prediction runs for the local player
    float m_flWaterSurfaceZ = 0.0f;
    bool m_bResampleWaterSurface = true;
    float m_flUnderwaterInterval = -1.0f;  // seconds between underwater particles
    float m_flUnderwaterAccumulator = 0.0f;
    CSimpleEmitter* m_pUnderwaterEmitter = nullptr;  // one reference held; released with the player
    float m_flLaggedMovementValue = 1.0f;            // scales the frame time of this player's moves
    Vector m_vecPredictionError;
    float m_flPredictionErrorTime = 0.0f;
    char m_szLastPlaceName[24] = {};

    // ---- What movement keeps of its own ----
    Vector m_vecWaterJumpVel;                               // horizontal push while leaving water
    int32_t m_StuckLast = 0;                                // next entry of the stuck offset table
    int32_t m_surfaceProps = 0;                             // surface index under the player
    const PhysSurfaceMoveRecord* m_pSurfaceData = nullptr;  // not owned; null: none known
    float m_surfaceFriction = 1.0f;                         // 1 normal
    uint8_t m_chTextureType = 0;                            // the ground's game material
    int32_t m_LastAnimationEvent = -1;

    // ---- Frame and command hooks ----
    // What the custom-sound playback accepts from a download: a short wave.
    static constexpr uint32_t kMaxCustomSoundBytes = 512u * 1024u;
    static constexpr float kUnderwaterParticlesPerSecond = 32.0f;
    static constexpr float kFlashlightDistance = 1000.0f;  // units

private:
    void UpdateFlashlight();
    void UpdateUnderwaterParticles();
    void EmitUnderwaterParticle();
    void UpdateInWorldScreen(CUserCmd* command);
    // The current screen loses focus (so its held button is let go) and the
    // player holds none.
    void ReleaseInWorldScreen();

    QAngle m_angEyeAngles;
};

// The entity as a player; null when it is none.
inline C_BasePlayer* AsPlayer(C_BaseEntity* entity) {
    return entity && entity->IsPlayerEntity() ? dynamic_cast<C_BasePlayer*>(entity) : nullptr;
}
