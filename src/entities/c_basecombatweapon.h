// The client half of every carried weapon: owned by a combat character, shown
// as a world model or through the owner's hand view model, and predicted on
// the owner's client while it fires, reloads and idles. Constants come from
// the weapon script named by the weapon-info handle.
//
// The main table continues C_BaseAnimating's with 112 operations in a fixed
// order; the game's weapons override them by slot, so nothing may be
// inserted between them.
#pragma once
#include <cstdint>

#include "animation/c_baseanimating.h"
#include "entities/weaponscript.h"

class C_BaseCombatCharacter;
class C_BasePlayer;
class C_BaseViewModel;
class CHudIconTexture;
class CUserCmd;

// View-model activities the shared rules play.
constexpr int32_t ACT_TRANSITION = 2;
constexpr int32_t ACT_VM_DRAW = 169;
constexpr int32_t ACT_VM_HOLSTER = 170;
constexpr int32_t ACT_VM_IDLE = 171;
constexpr int32_t ACT_VM_PRIMARYATTACK = 178;
constexpr int32_t ACT_VM_SECONDARYATTACK = 179;
constexpr int32_t ACT_VM_RELOAD = 180;

// m_iState.
constexpr int32_t WEAPON_NOT_CARRIED = 0;
constexpr int32_t WEAPON_IS_CARRIED_BY_PLAYER = 1;
constexpr int32_t WEAPON_IS_ACTIVE = 2;
constexpr int32_t WEAPON_IS_ONTARGET = 64;

// Sound slots of the script's "SoundData" block the shared rules play.
constexpr int32_t WEAPON_SOUND_EMPTY = 0;
constexpr int32_t WEAPON_SOUND_SINGLE = 1;
constexpr int32_t WEAPON_SOUND_RELOAD = 6;

// Script item flags.
constexpr int32_t ITEM_FLAG_SELECTONEMPTY = 1;
constexpr int32_t ITEM_FLAG_NOAUTORELOAD = 2;
constexpr int32_t ITEM_FLAG_NOAUTOSWITCHEMPTY = 4;
constexpr int32_t ITEM_FLAG_NOAMMOPICKUPS = 0x40;

// Buttons the think reads.
constexpr int32_t WEAPON_BTN_ATTACK = 0x1;
constexpr int32_t WEAPON_BTN_ATTACK2 = 0x800;
constexpr int32_t WEAPON_BTN_RELOAD = 0x2000;

// Player animation events the weapon raises on its owner.
constexpr int32_t PLAYER_ANIM_ATTACK1 = 5;
constexpr int32_t PLAYER_ANIM_RELOAD = 7;

// One replacement of the activity map (slots 109 to 111).
struct ActivityOverride_t {
    int32_t baseAct;
    int32_t weaponAct;
    bool required;
};

// One row of the proficiency table: how a skill level scales the spread.
struct WeaponProficiencyInfo_t {
    float spreadScale;
    float bias;
};
constexpr int32_t kWeaponProficiencyLevels = 5;

DECLARE_NET_RECV_TABLE(DT_BaseCombatWeapon)
DECLARE_NET_RECV_TABLE(DT_LocalWeaponData)
DECLARE_NET_RECV_TABLE(DT_LocalActiveWeaponData)

class C_BaseCombatWeapon : public C_BaseAnimating {
public:
    C_BaseCombatWeapon();
    ~C_BaseCombatWeapon() override;

    static IClientNetworkable* CreateNetworked(int32_t entityIndex, int32_t serial);

    // ---- Inherited slots ----
    const char* GetClassTypeName() const override { return "C_BaseCombatWeapon"; }
    const char* GetTypeLabel() const override { return "C_BaseCombatWeapon"; }
    datadesc_t* GetPredictionFieldList() override;
    NetClassEntry* GetNetClassEntry() override;
    // Spawn and precache.
    void SpawnLocal() override;
    void LoadAssets() override;
    // The partition bounds: the base box widened for pickup.
    void GetWorldBounds(Vector* mins, Vector* maxs) override;

    // ---- Operations 1-112, in this order ----
    virtual bool IsClientPredicted() const { return false; }                       // 1
    virtual int32_t GetVariant() const { return m_iVariant; }                      // 2
    virtual void SetVariant(int32_t variant) { m_iVariant = variant; }             // 3
    virtual void HandTo(C_BaseCombatCharacter* owner);                             // 4
    virtual void OnDropped(const Vector& velocity) {}                              // 5
    virtual int32_t RefreshState(C_BaseCombatCharacter* owner);                    // 6
    virtual bool AllowedToOwn(C_BaseCombatCharacter* owner) { return true; }       // 7
    virtual bool IsSelectable() { return ShowsInSelection() && HasUsableAmmo(); }  // 8
    virtual bool ShowsInSelection() { return true; }                               // 9
    virtual bool HasUsableAmmo();                                                  // 10
    virtual void WeaponSpare11() {}                                                // 11
    virtual void WeaponSpare12() {}                                                // 12
    virtual bool HasPreferredAmmo();                                               // 13
    virtual void WeaponSpare14() {}                                                // 14
    virtual void SetHandViewModel(int32_t index) { m_nViewModelIndex = index; }    // 15
    virtual bool PlayActivity(int32_t activity);                                   // 16
    virtual void PlayViewModelSequence(int32_t sequence);                          // 17
    virtual void ApplyViewModel();                                                 // 18
    virtual bool IdleTimeReached();                                                // 19
    virtual void SetIdleTime(float time) { m_flTimeWeaponIdle = time; }            // 20
    virtual float GetIdleTime() const { return m_flTimeWeaponIdle; }               // 21
    virtual bool HasAmmoAtAll();                                                   // 22
    virtual bool HasPrimaryRounds();                                               // 23
    virtual bool HasSecondaryRounds();                                             // 24
    virtual bool CanPutAway() { return true; }                                     // 25
    virtual bool DeployWith(const char* viewModel, const char* worldModel, int32_t activity,
                            const char* prefix);                                                       // 26
    virtual bool CanTakeOut() { return true; }                                                         // 27
    virtual bool TakeOut();                                                                            // 28
    virtual bool PutAway(C_BaseCombatWeapon* next);                                                    // 29
    virtual C_BaseCombatWeapon* GetSwitchBackWeapon() { return this; }                                 // 30
    virtual void SetShownInHand(bool visible);                                                         // 31
    virtual bool IsShownInHand();                                                                      // 32
    virtual bool ReloadOrGiveUp();                                                                     // 33
    virtual void KeepIdealActivity();                                                                  // 34
    virtual void ThinkAfterFrame();                                                                    // 35
    virtual void BusyFrame() {}                                                                        // 36
    virtual void HolsteredFrame() {}                                                                   // 37
    virtual void RunIdle();                                                                            // 38
    virtual void TriggerOnEmpty();                                                                     // 39
    virtual void AdjustCommand(float frameTime, CUserCmd* command, QAngle& angles) {}                  // 40
    virtual bool WeaponSpare41() { return false; }                                                     // 41
    virtual void ProgressReload();                                                                     // 42
    virtual void CompleteReload();                                                                     // 43
    virtual void CancelReload();                                                                       // 44
    virtual bool StartReload();                                                                        // 45
    virtual void FirePrimary();                                                                        // 46
    virtual void FireSecondary() {}                                                                    // 47
    virtual int32_t PrimaryFireActivity() { return ACT_VM_PRIMARYATTACK; }                             // 48
    virtual int32_t SecondaryFireActivity() { return ACT_VM_SECONDARYATTACK; }                         // 49
    virtual int32_t DrawActivity() { return ACT_VM_DRAW; }                                             // 50
    virtual float DefaultAnimationSpeed() { return 1.0f; }                                             // 51
    virtual int32_t BulletKind() { return 0; }                                                         // 52
    virtual Vector SpreadForProficiency() { return BaseSpread(); }                                     // 53
    virtual const Vector& BaseSpread();                                                                // 54
    virtual float SpreadBias() { return 1.0f; }                                                        // 55
    virtual float FireInterval() { return 0.0f; }                                                      // 56
    virtual int32_t MinBurst() { return 1; }                                                           // 57
    virtual int32_t MaxBurst() { return 1; }                                                           // 58
    virtual float MinRestTime() { return 0.3f; }                                                       // 59
    virtual float MaxRestTime() { return 0.6f; }                                                       // 60
    virtual int32_t RandomBurst();                                                                     // 61
    virtual void PlayScriptSound(int32_t slot, float time = 0.0f);                                     // 62
    virtual void StopScriptSound(int32_t slot);                                                        // 63
    virtual const WeaponProficiencyInfo_t* ProficiencyTable();                                         // 64
    virtual float MaxAimDeflection() { return 0.99f; }                                                 // 65
    virtual bool WeaponSpare66() { return false; }                                                     // 66
    virtual bool WeaponSpare67() { return false; }                                                     // 67
    virtual float AimAssistScale() { return 0.0f; }                                                    // 68
    virtual bool PlayActivityAtRate(int32_t activity, float rate);                                     // 69
    virtual void AddViewKick() {}                                                                      // 70
    virtual const char* GetDeathNoticeName();                                                          // 71
    virtual void WeaponSpare72() {}                                                                    // 72
    virtual void WeaponSpare73() {}                                                                    // 73
    virtual float WeaponSpare74() { return 0.0f; }                                                     // 74
    virtual void GetControlPanelInfo(int32_t index, const char*& out) { out = nullptr; }               // 75
    virtual void GetControlPanelClassName(int32_t index, const char*& out) { out = "tessel_screen"; }  // 76
    virtual bool WeaponSpare77() { return true; }                                                      // 77
    virtual bool WeaponSpare78() { return true; }                                                      // 78
    // Script accessors; an invalid handle reads the default script.
    virtual const char* GetViewModelName(int32_t viewModelIndex = 0) const;  // 79
    virtual const char* GetWorldModelName() const;                           // 80
    virtual const char* GetAnimationPrefix() const;                          // 81
    virtual int32_t ClipCapacity1() const;                                   // 82
    virtual int32_t ClipCapacity2() const;                                   // 83
    virtual int32_t StartingClip1() const;                                   // 84
    virtual int32_t StartingClip2() const;                                   // 85
    virtual int32_t SelectionWeight() const;                                 // 86
    virtual bool AutoSwitchToAllowed() const;                                // 87
    virtual bool AutoSwitchFromAllowed() const;                              // 88
    virtual int32_t GetItemFlags() const;                                    // 89
    virtual int32_t GetBucket() const;                                       // 90
    virtual int32_t GetBucketPosition() const;                               // 91
    virtual const char* GetScriptClassName() const;                          // 92
    virtual const char* GetDisplayLabel() const;                             // 93
    // Empty text for a slot outside 0..13.
    virtual const char* GetSoundName(int32_t slot) const;                                       // 94
    virtual int32_t GetRumble() const;                                                          // 95
    virtual bool HasClip1() const { return ClipCapacity1() != -1; }                             // 96
    virtual bool HasClip2() const { return ClipCapacity2() != -1; }                             // 97
    virtual const unsigned char* GetScriptKey();                                                // 98
    virtual int32_t PrimaryAmmoIndex() const { return m_iPrimaryAmmoType; }                     // 99
    virtual int32_t SecondaryAmmoIndex() const { return m_iSecondaryAmmoType; }                 // 100
    virtual const CHudIconTexture* GetSpriteSelected() const;                                   // 101
    virtual const CHudIconTexture* GetSprite() const;                                           // 102
    virtual const CHudIconTexture* GetSpriteAmmo() const;                                       // 103
    virtual const CHudIconTexture* GetSpriteAmmo2() const;                                      // 104
    virtual const CHudIconTexture* GetSpriteCrosshair() const;                                  // 105
    virtual const CHudIconTexture* GetSpriteAutoaim() const;                                    // 106
    virtual const CHudIconTexture* GetSpriteZoom() const;                                       // 107
    virtual const CHudIconTexture* GetSpriteZoomAutoaim() const;                                // 108
    virtual int32_t MapActivity(int32_t activity, bool* required);                              // 109
    virtual const ActivityOverride_t* ActivityOverrideTable() { return nullptr; }               // 110
    virtual int32_t ActivityOverrideCount() { return 0; }                                       // 111
    virtual bool WeaponSpare112(int32_t, int32_t, int32_t, int32_t, int32_t) { return false; }  // 112

    // ---- Client operations 113-126, in this order ----
    // The crosshair, when the client mode draws crosshairs.
    virtual void UpdateCrosshairIfShown();                                // 113
    virtual void WeaponSpare114() {}                                      // 114
    virtual void UpdateCrosshair();                                       // 115
    virtual bool IsHeldByLocalPlayer() const;                             // 116
    virtual bool IsActiveForLocalPlayer() const;                          // 117
    virtual bool MayPlayPickupSound() const { return !m_bJustRestored; }  // 118
    virtual void WeaponSpare119() {}                                      // 119
    // Weapons that steer the mouse (zoom, recoil) change the deltas here;
    // the base leaves them.
    virtual void AdjustMouseDeltas(int32_t& x, int32_t& y) {}                   // 120
    virtual int32_t WeaponSpare121() { return 1; }                              // 121
    virtual bool WeaponSpare122() { return true; }                              // 122
    virtual void WeaponSpare123(int32_t, int32_t) {}                            // 123
    virtual int32_t GetWorldModelNumber() const { return m_iWorldModelIndex; }  // 124
    virtual void WeaponSpare125() {}                                            // 125
    virtual void WeaponSpare126() {}                                            // 126

    // The HUD's per-frame pass calls this on the local player's active
    // weapon; no weapon of this client uses it.
    virtual void HudFrame() {}

    // ---- Hooks the hand view model calls; empty in the base weapon ----
    // Adds the weapon's bob to where the view model is placed.
    virtual void AddViewModelBob(C_BaseViewModel* viewModel, Vector& origin, QAngle& angles) {}
    // The view model was drawn in the view-model pass.
    virtual void ViewModelDrawn(C_BaseViewModel* viewModel) {}
    // True when the weapon handled the view model's animation event.
    virtual bool OnViewModelEvent(C_BaseViewModel* viewModel, const Vector& origin, const QAngle& angles,
                                  int32_t event, const char* options) {
        return false;
    }
    // May move a view-model attachment after the field-of-view conversion.
    virtual void AdjustViewModelAttachment(C_BaseViewModel* viewModel, int32_t index, Vector& origin,
                                           QAngle& angles) {}

    // ---- Client side: drawing, notices, restore and recording ----
    bool WantsToDraw() override;
    int32_t DrawModel(int32_t flags) override;
    ShadowType_t GetShadowKind() override;
    void OnDataChanged(int32_t updateType) override;
    void OnGameRestored() override;
    void SetDormantState(bool dormant) override;
    void GetToolRecordingState(KeyValues* record) override;

    // ---- Shared operations ----
    const FileWeaponInfo_t& GetWeaponInfo() const;
    // The owner when it resolves and is a combat character; null otherwise.
    C_BaseCombatCharacter* ResolveOwner() const;
    // The owner as a player; null when it is none.
    C_BasePlayer* ResolvePlayerOwner() const;
    void AssignOwner(C_BaseEntity* owner);
    // The names other code reaches these by.
    C_BaseCombatCharacter* GetOwner() const { return ResolveOwner(); }
    void SetOwner(C_BaseEntity* owner) { AssignOwner(owner); }
    bool PlayViewActivity(int32_t activity) { return PlayActivity(activity); }
    bool ReloadWith(int32_t clipSize1, int32_t clipSize2, int32_t activity);
    // The owner's hand view model of m_nViewModelIndex; null without a
    // player owner or for an index outside 0..1.
    C_BaseViewModel* OwnerHandViewModel() const;
    int32_t GetActivity() const { return m_Activity; }
    int32_t GetIdealActivity() const { return m_IdealActivity; }
    int32_t GetIdealSequence() const { return m_nIdealSequence; }
    WeaponInfoHandle_t GetWeaponInfoHandle() const { return m_hWeaponFileInfo; }

    // The most shots one FirePrimary fires. No clip comes near it; it only
    // bounds the catch-up loop when a received attack time lies far back.
    static constexpr int32_t kMaxShotsPerFire = 1024;

    // ---- Fields ----
    EHandle m_hOwner;
    int32_t m_nViewModelIndex = 0;         // 0 or 1: which hand view model of the owner
    float m_flNextPrimaryAttack = 0.0f;    // game time
    float m_flNextSecondaryAttack = 0.0f;  // game time
    float m_flTimeWeaponIdle = 0.0f;       // game time of the next idle animation
    bool m_bInReload = false;
    bool m_bFireOnEmpty = false;          // attack held with no ammunition
    int32_t m_iViewModelIndex = 0;        // model index of the view model
    int32_t m_iWorldModelIndex = 0;       // model index of the world model
    float m_flNextEmptySoundTime = 0.0f;  // game time
    int32_t m_Activity = 0;               // current view-model activity; 2 transition
    int32_t m_nIdealSequence = 0;
    int32_t m_IdealActivity = 0;
    bool m_bRemoveable = false;       // predicted only
    int32_t m_iPrimaryAmmoCount = 0;  // kept in the weapon when it uses no clip
    int32_t m_iSecondaryAmmoCount = 0;
    int32_t m_iState = WEAPON_NOT_CARRIED;
    int32_t m_iszName = 0;            // predicted only
    int32_t m_iPrimaryAmmoType = -1;  // ammunition table index; -1 none
    int32_t m_iSecondaryAmmoType = -1;
    int32_t m_iClip1 = -1;  // -1: no clip
    int32_t m_iClip2 = -1;
    bool m_bFiresUnderwater = false;
    bool m_bAltFiresUnderwater = false;
    float m_fMinRange1 = 65.0f;  // units
    float m_fMinRange2 = 65.0f;
    float m_fMaxRange1 = 1024.0f;
    float m_fMaxRange2 = 1024.0f;
    bool m_bReloadsSingly = false;  // one unit per reload step
    float m_fFireDuration = 0.0f;   // seconds the primary button has been held
    int32_t m_iVariant = 0;
    WeaponInfoHandle_t m_hWeaponFileInfo = 0;
    int32_t m_nTakeOutCount = 0;  // cleared at spawn
    bool m_bTakenOutBefore = false;
    float m_flTakeOutTimer = 0.0f;             // game time
    bool m_bJustRestored = false;              // pickup-sound guard
    int32_t m_iOldState = WEAPON_NOT_CARRIED;  // m_iState after the last data change
};

// The map's weapon manager: it has no behaviour on the client.
class CGameWeaponManager : public C_BaseEntity {
public:
    const char* GetClassTypeName() const override { return "CGameWeaponManager"; }
    const char* GetTypeLabel() const override { return "CGameWeaponManager"; }
    float m_flAmmoMod = 1.0f;
};
