// A vehicle a player drives. The driver's eyes follow the model's
// "vehicle_driver_eyes" attachment: pitch and roll are flattened near level,
// sharp swings can be held, and getting in or out blends the view from or to
// the player's own over the enter or exit animation. The vehicle also draws
// its gun crosshair and its warning icons on the HUD.
#pragma once
#include <cstdint>

#include "animation/c_baseanimating.h"
#include "entities/ehandle.h"
#include "entities/iclientvehicle.h"
#include "entities/interpolatedvar.h"
#include "math/vector.h"

class C_BasePlayer;
class C_PropVehicleDriveable;
class ConVar;

DECLARE_NET_RECV_TABLE(DT_PropVehicleDriveable)

extern ConVar r_VehicleViewDampen;
extern ConVar r_VehicleViewClamp;

// A held view angle: a swing past the blend limit holds the angle for
// holdInterval seconds, then blends to where it should be over releaseBlend.
struct ViewHoldState {
    float holdInterval = 0.0f;  // 0: never holds
    bool holding = false;
    float releaseTime = 0.0f;  // game time
    float releaseBlend = 0.0f;
};

struct ViewSmoothingData_t {
    C_PropVehicleDriveable* ownerVehicle = nullptr;
    bool flattenAngles = true;
    float pitchFlatLimit = 10.0f;  // degrees
    float pitchBlendLimit = 45.0f;
    float rollFlatLimit = 20.0f;
    float rollBlendLimit = 90.0f;
    float seatFov = 0.0f;  // 0: the vehicle leaves the field of view alone
    ViewHoldState pitchHold;
    ViewHoldState rollHold;
    bool dampenEyes = true;
    bool bRunningEnterExit = false;
    bool bWasRunningAnim = false;
    float flAnimTimeElapsed = 0.0f;    // seconds
    float flEnterExitDuration = 0.0f;  // seconds
    QAngle vecAnglesSaved;
    Vector vecOriginSaved;
    QAngle vecAngleDiffSaved;
    QAngle vecAngleDiffMin;
};

// Folds an angle towards level: 0 below the flat limit (part 0), a smooth
// ramp up to the blend limit (part 1), the angle itself beyond (part 2).
float FoldViewAngle(float flatLimit, float blendLimit, float angle, int32_t& part);
// The angle to use this frame given the hold state and the fold's part.
float ApplyAngleHold(float current, float target, ViewHoldState& hold, int32_t part);
// Flattens pitch and roll of `angles` by the record's limits; yaw stays.
void FlattenVehicleAngles(ViewSmoothingData_t& data, QAngle& angles);
// The driver's eye origin and angles for this frame, and the vehicle's field
// of view when `fov` is given.
void SmoothDriverView(C_BasePlayer* driver, Vector* eyeOrigin, QAngle* eyeAngles, bool enterAnimOn,
                      bool exitAnimOn, const Vector& exitEndpoint, ViewSmoothingData_t& data, float* fov);

class C_PropVehicleDriveable : public C_BaseAnimating, public IClientVehicle {
public:
    C_PropVehicleDriveable();
    ~C_PropVehicleDriveable() override;

    static IClientNetworkable* CreateNetworked(int32_t entityIndex, int32_t serial);

    // ---- Entity overrides ----
    const char* GetClassTypeName() const override { return "C_PropVehicleDriveable"; }
    const char* GetTypeLabel() const override { return "C_PropVehicleDriveable"; }
    NetClassEntry* GetNetClassEntry() override;
    datadesc_t* GetPredictionFieldList() override;
    IClientVehicle* GetVehicleAccess() override { return this; }
    void OnBeforeDataChange(int32_t updateType) override;
    void OnDataChanged(int32_t updateType) override;
    // Redraws the vehicle's shadow texture every frame while driven.
    void RunClientThink() override;
    ShadowType_t GetShadowKind() override;

    // ---- New operations, after the animated entity's ----
    virtual void DampenEyePosition(Vector& eyeOrigin, QAngle& eyeAngles) {}
    virtual void OnEnteredVehicle(C_BaseEntity* driver) {}
    // Clamps each angle with a {min, max} pair (null: left alone) to its
    // difference from the driver-eyes attachment's angles in the vehicle's
    // own frame.
    virtual void ClampToEyeAttachment(const float* yawLimits, const float* pitchLimits, const float* rollLimits,
                                      QAngle& angles);
    virtual void SetVehicleFOV(float fov) { m_flViewFov = fov; }

    // ---- IClientVehicle ----
    C_BaseEntity* RoleOccupant(int32_t role) override;
    int32_t OccupantRole(C_BaseEntity* entity) override;
    void ComputeDriverView(int32_t role, Vector* eyeOrigin, QAngle* eyeAngles) override;
    bool WantsItemHook() override { return false; }
    void RunItemHook(C_BasePlayer*) override {}
    void ProcessPlayerMove(C_BasePlayer*, PlayerMoveState*) override {}
    void AdjustMoveRecord(C_BasePlayer*, CUserCmd*, PlayerMoveState*) override {}
    void AdjustClipPlanes(float*, float*) override {}
    void GetVehicleFOV(float& fov) override { fov = m_flViewFov; }
    void ClampDriverCommand(C_BasePlayer* player, CUserCmd* command) override;
    void DrawVehicleHud() override;
    bool RoleUsesWeapons(int32_t) override { return false; }
    C_BaseEntity* GetVehicleEntity() override { return this; }
    float& GetVehicleOffset(float& out) override {
        out = 6.0f;
        return out;
    }

    // The names the player's view and command code know these by.
    void ComputeVehicleView(int32_t role, Vector* eyeOrigin, QAngle* eyeAngles) {
        ComputeDriverView(role, eyeOrigin, eyeAngles);
    }
    void ClampCommandView(C_BasePlayer* player, CUserCmd* command) { ClampDriverCommand(player, command); }

    // The driver-eyes attachment's world pose; false without it.
    bool DriverEyesPose(Vector& origin, QAngle& angles);
    // The same in the vehicle's own frame.
    bool DriverEyesLocalAngles(QAngle& angles);
    C_BasePlayer* Driver() const;

    // ---- Networked ----
    EHandle m_hPlayer;
    int32_t m_nSpeed = 0;
    int32_t m_nRPM = 0;
    float m_flThrottle = 0.0f;
    int32_t m_nBoostTimeLeft = 0;
    int32_t m_nHasBoost = 0;
    int32_t m_nScannerDisabledWeapons = 0;
    int32_t m_nScannerDisabledVehicle = 0;
    uint8_t m_bEnterAnimOn = 0;
    uint8_t m_bExitAnimOn = 0;
    uint8_t m_bUnableToFire = 0;
    Vector m_vecEyeExitEndpoint;
    uint8_t m_bHasGun = 0;
    Vector m_vecGunCrosshair;

    // ---- Client ----
    struct BlinkState {
        int32_t counter = 0;
        bool brightToDark = false;
        bool started = false;
    };
    EHandle m_hPrevPlayer;
    float m_flViewFov = 0.0f;
    CInterpolatedVar<Vector> m_iv_vecGunCrosshair{"C_PropVehicleDriveable::m_iv_vecGunCrosshair"};
    BlinkState m_WeaponsBlink;
    BlinkState m_VehicleBlink;
    ViewSmoothingData_t m_ViewSmoothingData;
};

// The blue of a pulsing warning icon this frame; moves the blink on.
int32_t VehicleHud_BlinkBlue(C_PropVehicleDriveable::BlinkState& blink);
// A projected coordinate (-1..1, or anything a bad point gives) as a screen
// integer: non-finite values give 0, the rest are held to ±(1 << 24).
int32_t VehicleHud_ScreenInt(float value);
