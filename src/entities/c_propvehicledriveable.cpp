/*
 * Turns the pose of the driver-eyes attachment into the driver's eye position, angles and field of
 * view, limits the driver's commands against that attachment, and draws the vehicle's HUD icons.
 * ComputeDriverView passes the networked animation flags and m_ViewSmoothingData to
 * SmoothDriverView, which keeps the enter and exit blend there from one frame to the next and
 * leaves the field of view in m_flViewFov. FlattenVehicleAngles levels pitch and roll on the way,
 * through FoldViewAngle and ApplyAngleHold. Network updates compare the driver before and after,
 * to start or stop the per-frame think.
 */
#include "entities/c_propvehicledriveable.h"

#include <cmath>
#include <cstddef>

#include "engine/engineclient.h"
#include "engine/globals.h"
#include "entities/c_baseplayer.h"
#include "entities/networkedfactory.h"
#include "frame/cliententitylist.h"
#include "frame/clientutil.h"
#include "frame/datadesc.h"
#include "frame/engineinterfaces.h"
#include "frame/netclasses.h"
#include "frame/recvprops.h"
#include "frame/usercmd.h"
#include "hud/hudmanager.h"
#include "hud/hudtexture.h"
#include "lattice/convar.h"
#include "math/mathlib.h"
#include "math/matrix.h"
#include "render/clientshadowmgr.h"
#include "render/viewrender.h"
#include "render/viewvectors.h"

// Gates the DampenEyePosition call, which does nothing in this class and acts only where a derived
// vehicle overrides it.
ConVar r_VehicleViewDampen("r_VehicleViewDampen", "1", 0x6100);
ConVar r_VehicleViewClamp("r_VehicleViewClamp", "1", 0x4000);
// Registered for the server's vehicles; nothing here reads them.
ConVar r_JeepViewDampenFreq("r_JeepViewDampenFreq", "7.0", 0x6100);
ConVar r_JeepViewDampenDamp("r_JeepViewDampenDamp", "1.0", 0x6100);
ConVar r_JeepViewZHeight("r_JeepViewZHeight", "10.0", 0x6100);
ConVar r_AirboatViewDampenFreq("r_AirboatViewDampenFreq", "7.0", 0x6100);
ConVar r_AirboatViewDampenDamp("r_AirboatViewDampenDamp", "1.0", 0x6100);
ConVar r_AirboatViewZHeight("r_AirboatViewZHeight", "0.0", 0x6100);

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
// Both macros give byte offsets, which the receive table and the prediction fields use to find
// members in an object. The warning is silenced around them because the class is not standard
// layout.
#define VEHICLE_FIELD(field) static_cast<int32_t>(offsetof(C_PropVehicleDriveable, field))
#define SMOOTH_FIELD(field) static_cast<int32_t>(offsetof(ViewSmoothingData_t, field))

// clang-format off
BEGIN_NET_RECV_TABLE(DT_PropVehicleDriveable)
    NetProp_DataTable("baseclass", 0, 0, &DT_BaseAnimating::g_RecvTable),
    NetProp_Int("m_hPlayer", VEHICLE_FIELD(m_hPlayer), 4, 0, NetProxy_EntityHandle),
    NetProp_Int("m_nSpeed", VEHICLE_FIELD(m_nSpeed), 4),
    NetProp_Int("m_nRPM", VEHICLE_FIELD(m_nRPM), 4),
    NetProp_FloatCopy("m_flThrottle", VEHICLE_FIELD(m_flThrottle), 4),
    NetProp_Int("m_nBoostTimeLeft", VEHICLE_FIELD(m_nBoostTimeLeft), 4),
    NetProp_Int("m_nHasBoost", VEHICLE_FIELD(m_nHasBoost), 4),
    NetProp_Int("m_nScannerDisabledWeapons", VEHICLE_FIELD(m_nScannerDisabledWeapons), 4),
    NetProp_Int("m_nScannerDisabledVehicle", VEHICLE_FIELD(m_nScannerDisabledVehicle), 4),
    NetProp_Int("m_bEnterAnimOn", VEHICLE_FIELD(m_bEnterAnimOn), 1),
    NetProp_Int("m_bExitAnimOn", VEHICLE_FIELD(m_bExitAnimOn), 1),
    NetProp_Int("m_bUnableToFire", VEHICLE_FIELD(m_bUnableToFire), 1),
    NetProp_Vector("m_vecEyeExitEndpoint", VEHICLE_FIELD(m_vecEyeExitEndpoint)),
    NetProp_Int("m_bHasGun", VEHICLE_FIELD(m_bHasGun), 1),
    NetProp_Vector("m_vecGunCrosshair", VEHICLE_FIELD(m_vecGunCrosshair)),
END_NET_RECV_TABLE()
// clang-format on

namespace {

NetClassEntry g_PropVehicleDriveableClass("CPropVehicleDriveable", &C_PropVehicleDriveable::CreateNetworked,
                                          nullptr, &DT_PropVehicleDriveable::g_RecvTable);

// Lists the enter and exit blend state only; the limits, the hold states and the owner pointer are
// not part of it. The static arrays keep the returned pointer valid for the life of the program.
datadesc_t* ViewSmoothingFields() {
    static fielddesc_t s_Fields[] = {
        fielddesc_t{},
        DataDesc_Field(FIELD_BOOLEAN, "bRunningEnterExit", SMOOTH_FIELD(bRunningEnterExit), 1, 0),
        DataDesc_Field(FIELD_BOOLEAN, "bWasRunningAnim", SMOOTH_FIELD(bWasRunningAnim), 1, 0),
        DataDesc_Field(FIELD_FLOAT, "flAnimTimeElapsed", SMOOTH_FIELD(flAnimTimeElapsed), 1, 0),
        DataDesc_Field(FIELD_FLOAT, "flEnterExitDuration", SMOOTH_FIELD(flEnterExitDuration), 1, 0),
        DataDesc_Field(FIELD_VECTOR, "vecAnglesSaved", SMOOTH_FIELD(vecAnglesSaved), 1, 0),
        DataDesc_Field(FIELD_VECTOR, "vecOriginSaved", SMOOTH_FIELD(vecOriginSaved), 1, 0),
        DataDesc_Field(FIELD_VECTOR, "vecAngleDiffSaved", SMOOTH_FIELD(vecAngleDiffSaved), 1, 0),
        DataDesc_Field(FIELD_VECTOR, "vecAngleDiffMin", SMOOTH_FIELD(vecAngleDiffMin), 1, 0),
    };
    static datadesc_t s_Desc = DataDesc_Make(s_Fields, "ViewSmoothingData_t");
    return &s_Desc;
}

constexpr char kDriverEyes[] = "vehicle_driver_eyes";
constexpr float kThinkEveryFrame = -1293.0f;
constexpr float kThinkNever = -1.0f;

// Lets the view code loop over pitch, yaw and roll as 0, 1 and 2; any other index gives roll.
float& AngleAt(QAngle& a, int i) { return i == 0 ? a.x : (i == 1 ? a.y : a.z); }

}  // namespace

datadesc_t* C_PropVehicleDriveable::GetPredictionFieldList() {
    static fielddesc_t s_Fields[] = {
        fielddesc_t{},
        [] {
            // The embedded record needs its own field list attached by hand, hence the lambda
            // inside the initializer.
            fielddesc_t f = DataDesc_Field(FIELD_EMBEDDED, "m_ViewSmoothingData", VEHICLE_FIELD(m_ViewSmoothingData),
                                           1, 0);
            f.m_pEmbedded = ViewSmoothingFields();
            return f;
        }(),
    };
    static datadesc_t s_Desc =
        DataDesc_Make(s_Fields, "C_PropVehicleDriveable", C_BaseAnimating::GetPredictionFieldList());
    return &s_Desc;
}

#undef SMOOTH_FIELD
#undef VEHICLE_FIELD
#pragma GCC diagnostic pop

// ---- The shared driver view ------------------------------------------------

float FoldViewAngle(float flatLimit, float blendLimit, float angle, int32_t& part) {
    // Normalizing first makes 350 count as -10, so the limits apply to the distance from level.
    const float a = Angle_Normalize(angle);
    const float m = std::fabs(a);
    if (m < flatLimit) {
        part = 0;
        return 0.0f;
    }
    if (m <= blendLimit) {
        part = 1;
        // The ramp meets both neighbours without a jump: 0 at the flat limit and blendLimit at the
        // blend limit. With limits 10 and 45, an angle of 27.5 gives t = 0.5 and a result of 22.5.
        // The limits must differ, as their gap is the divisor.
        const float t = (m - flatLimit) / (blendLimit - flatLimit);
        const float value = blendLimit * (3.0f * t * t - 2.0f * t * t * t);
        return a < 0.0f ? -value : value;
    }
    part = 2;
    return a;
}

// FlattenVehicleAngles passes this frame's unflattened angle as current, so a hold suspends the
// flattening and does not freeze the view. The default holdInterval of 0 skips all of this and
// returns the target.
float ApplyAngleHold(float current, float target, ViewHoldState& hold, int32_t part) {
    const float now = engineglobals::Now();
    if (hold.holdInterval == 0.0f) return target;
    if (part == 2) {
        hold.holding = true;
        hold.releaseTime = now + hold.holdInterval;
        return current;
    }
    if (hold.holding) {
        // Within the ramp a running hold is renewed, so only time spent below the flat limit lets
        // it run out. With an interval of 2, a last renewal at time 10 holds until just after 12.
        if (part == 1) {
            hold.releaseTime = now + hold.holdInterval;
            return current;
        }
        if (now > hold.releaseTime) {
            hold.holding = false;
            // From here releaseTime changes meaning: it was the end of the hold and becomes the
            // start of the blend, with 0 meaning that no blend is under way.
            hold.releaseTime = hold.releaseBlend > 0.0f ? now : 0.0f;
        }
    }
    if (hold.holding) return current;
    if (hold.releaseTime == 0.0f) return target;
    // The blend is linear: with a releaseBlend of 0.5, a tenth of a second after release the
    // result has moved 0.2 of the way from current to target. Reaching 1 clears releaseTime, so
    // later frames return the target directly.
    const float s = RemapValueClamped(now - hold.releaseTime, 0.0f, hold.releaseBlend, 0.0f, 1.0f);
    if (s >= 1.0f) hold.releaseTime = 0.0f;
    return current + s * (target - current);
}

void FlattenVehicleAngles(ViewSmoothingData_t& data, QAngle& angles) {
    const float pitch = angles.x;
    int32_t pitchPart = 0;
    const float p = FoldViewAngle(data.pitchFlatLimit, data.pitchBlendLimit, pitch, pitchPart);
    angles.z = Angle_Normalize(angles.z);
    float k = 1.0f;
    // Steep pitch withdraws the roll flattening, fully by 80 degrees. At pitch 70, k is 0.5, so a
    // roll of 10, which folds to 0, comes out as 5. The test on the raw pitch is only a first
    // sieve: 350 passes it, but folds to about 0 and still gives k = 1.
    if (std::fabs(pitch) > 60.0f) k = RemapValueClamped(std::fabs(p), 60.0f, 80.0f, 1.0f, 0.0f);
    int32_t rollPart = 0;
    const float r = FoldViewAngle(data.rollFlatLimit, data.rollBlendLimit, angles.z, rollPart);
    const float rolled = angles.z + (r - angles.z) * k;
    angles.x = ApplyAngleHold(angles.x, p, data.pitchHold, pitchPart);
    angles.z = ApplyAngleHold(angles.z, rolled, data.rollHold, rollPart);
}

void SmoothDriverView(C_BasePlayer* driver, Vector* eyeOrigin, QAngle* eyeAngles, bool enterAnimOn,
                      bool exitAnimOn, const Vector& exitEndpoint, ViewSmoothingData_t& data, float* fov) {
    // The constructor sets the owner; a record without one leaves the caller's outputs untouched.
    C_PropVehicleDriveable* vehicle = data.ownerVehicle;
    if (!vehicle || !eyeOrigin || !eyeAngles) return;
    Vector origin;
    QAngle attachmentAngles;
    vehicle->DriverEyesPose(origin, attachmentAngles);
    Matrix3x4 attachmentRotation;
    // Taken before damping and flattening change attachmentAngles, because the driver's angles are
    // measured against the unaltered attachment further down.
    QAngle_ToMatrix3x4(attachmentAngles, attachmentRotation);

    if (driver) *eyeAngles = driver->EyeAngles();

    if (r_VehicleViewDampen.GetInt() != 0 && data.dampenEyes) vehicle->DampenEyePosition(origin, attachmentAngles);

    const bool running = enterAnimOn || exitAnimOn;
    // True only on the first frame of an animation. It records the view the player had and how far
    // the attachment is from it on each axis, which the blend below then works off.
    if (running && !data.bWasRunningAnim) {
        data.bRunningEnterExit = true;
        data.flAnimTimeElapsed = 0.01f;
        data.flEnterExitDuration = vehicle->SequenceDuration(vehicle->m_nSequence);
        const ViewSetup* mainView = view ? view->GetMainView() : nullptr;
        if (mainView) {
            data.vecAnglesSaved = QAngle(mainView->angles[0], mainView->angles[1], mainView->angles[2]);
            data.vecOriginSaved = Vector(mainView->origin[0], mainView->origin[1], mainView->origin[2]);
        }
        for (int i = 0; i < 3; ++i)
            AngleAt(data.vecAngleDiffSaved, i) =
                Angle_Difference(AngleAt(attachmentAngles, i), AngleAt(data.vecAnglesSaved, i));
        data.vecAngleDiffMin = data.vecAngleDiffSaved;
    }
    data.bWasRunningAnim = running;

    float t = 0.0f;
    float tf = 0.0f;
    // The blend plays to its end even if the networked flags clear early. Meanwhile the
    // attachment's angles replace the driver's own.
    if (running || data.bRunningEnterExit) {
        *eyeAngles = attachmentAngles;
        const float duration = data.flEnterExitDuration;
        t = duration > 0.0f ? Clamp01(data.flAnimTimeElapsed / duration) : 1.0f;
        // The field of view finishes ahead of the movement: with a duration of 2 seconds, tf
        // reaches 1 at 1.7 seconds while t is 0.85. A zero duration completes both at once.
        tf = duration > 0.0f ? Clamp01(data.flAnimTimeElapsed / (0.85f * duration)) : 1.0f;
        if (t == 1.0f) {
            data.bRunningEnterExit = false;
            QAngle local;
            // After entering, the engine's view angles are set to the eyes in the vehicle's own
            // frame, so the driver's control starts from where the animation ended. This repeats
            // each frame while the enter flag stays set.
            if (!exitAnimOn && g_pEngineClient && vehicle->DriverEyesLocalAngles(local))
                g_pEngineClient->SetViewAngles(local);
        }
        // Advanced after use, so the first frame blends with the starting 0.01.
        data.flAnimTimeElapsed += engineglobals::FrameTime();
    }

    // The eye angles relative to the attachment survive the flattening.
    Matrix3x4 inverseRotation;
    Matrix3x4_InvertOrthonormal(attachmentRotation, inverseRotation);
    Matrix3x4 eyeRotation;
    QAngle_ToMatrix3x4(*eyeAngles, eyeRotation);
    Matrix3x4 relative;
    Matrix3x4_Concat(inverseRotation, eyeRotation, relative);

    // Changes attachmentAngles in place; both the rebuilt eye matrix and the blend loop below read
    // the flattened values.
    if (data.flattenAngles) FlattenVehicleAngles(data, attachmentAngles);

    Matrix3x4 flattened;
    QAngle_ToMatrix3x4WithOrigin(attachmentAngles, origin, flattened);
    Matrix3x4 eye;
    Matrix3x4_Concat(flattened, relative, eye);
    Matrix3x4_ToAngles(eye, *eyeAngles);
    *eyeOrigin = Matrix3x4_GetOrigin(eye);

    if (!running && !data.bRunningEnterExit) {
        if (fov) *fov = data.seatFov;
        return;
    }

    // Eases in and out: t = 0.25 gives about 0.156 and t = 0.5 gives 0.5. The clamp catches
    // rounding just outside the range.
    const float s = Clamp01(3.0f * t * t - 2.0f * t * t * t);
    for (int i = 0; i < 3; ++i) {
        // The offset m still separating the view from the attachment takes the smallest in size of
        // its old value, the gap c to last frame's angles and the shrinking share d of the
        // starting gap. So it cannot grow during an animation, and it is 0 once s is 1. With a
        // starting gap of 90, s = 0.5, m = 60 and c = 50, m becomes 50, then 45.
        const float d = (1.0f - s) * AngleAt(data.vecAngleDiffSaved, i);
        const float c = Angle_Difference(AngleAt(attachmentAngles, i), AngleAt(data.vecAnglesSaved, i));
        float& m = AngleAt(data.vecAngleDiffMin, i);
        if (std::fabs(m) > std::fabs(c)) m = c;
        if (std::fabs(m) > std::fabs(d)) m = d;
        AngleAt(*eyeAngles, i) -= m;
    }
    // Must follow the loop, which still needs last frame's angles for c.
    data.vecAnglesSaved = *eyeAngles;

    const float defaultFov = default_fov.GetFloat();
    // Leaving moves the eye from the seat to the exit endpoint; otherwise it moves from the saved
    // view origin to the seat, also when neither flag is set and the blend is only finishing. With
    // a seat value of 90 and a default of 75, tf = 0.5 gives 82.5 both ways.
    if (exitAnimOn) {
        *eyeOrigin = *eyeOrigin + (exitEndpoint - *eyeOrigin) * s;
        if (data.seatFov != 0.0f && fov) *fov = data.seatFov + (defaultFov - data.seatFov) * tf;
    } else {
        *eyeOrigin = data.vecOriginSaved + (*eyeOrigin - data.vecOriginSaved) * s;
        if (data.seatFov != 0.0f && fov) *fov = defaultFov + (data.seatFov - defaultFov) * tf;
    }
}

// ---- The entity ------------------------------------------------------------

C_PropVehicleDriveable::C_PropVehicleDriveable() {
    // SmoothDriverView does nothing without this back pointer.
    m_ViewSmoothingData.ownerVehicle = this;
    // The history is registered under the address of the value, and the destructor removes it by
    // that same address.
    AddVar(&m_vecGunCrosshair, &m_iv_vecGunCrosshair, LATCH_SIMULATION_VAR);
}

C_PropVehicleDriveable::~C_PropVehicleDriveable() { RemoveVar(&m_vecGunCrosshair); }

IClientNetworkable* C_PropVehicleDriveable::CreateNetworked(int32_t entityIndex, int32_t serial) {
    return CreateNetworkedEntity<C_PropVehicleDriveable>(entityIndex, serial);
}

NetClassEntry* C_PropVehicleDriveable::GetNetClassEntry() { return &g_PropVehicleDriveableClass; }

// Null when the handle finds no entity, and also when the entity it finds is not a player.
C_BasePlayer* C_PropVehicleDriveable::Driver() const {
    return dynamic_cast<C_BasePlayer*>(ClientEntityList().BaseEntityFromHandle(m_hPlayer));
}

void C_PropVehicleDriveable::OnBeforeDataChange(int32_t updateType) {
    C_BaseAnimating::OnBeforeDataChange(updateType);
    // Saved before the update is applied, so that OnDataChanged can tell a change of driver from a
    // plain update.
    m_hPrevPlayer = m_hPlayer;
}

void C_PropVehicleDriveable::OnDataChanged(int32_t updateType) {
    C_BaseAnimating::OnDataChanged(updateType);
    C_BaseEntity* driver = ClientEntityList().BaseEntityFromHandle(m_hPlayer);
    C_BaseEntity* previous = ClientEntityList().BaseEntityFromHandle(m_hPrevPlayer);
    // Only a seat going from empty to taken, or back, counts; one driver directly replacing
    // another triggers neither branch. A handle that finds no entity counts as empty.
    if (driver && !previous) {
        OnEnteredVehicle(driver);
        ScheduleClientThink(kThinkEveryFrame);
    } else if (!driver && previous) {
        // Lets the next enter animation be seen as a fresh start even if no view was computed in
        // between.
        m_ViewSmoothingData.bWasRunningAnim = false;
        ScheduleClientThink(kThinkNever);
    }
}

void C_PropVehicleDriveable::RunClientThink() {
    if (g_pClientShadowMgr) g_pClientShadowMgr->MarkShadowTextureDirty(GetShadowSlot());
}

ShadowType_t C_PropVehicleDriveable::GetShadowKind() {
    if (!GetStudioHeader() || (m_fEffects & (EF_NOSHADOW | EF_NODRAW))) return 0;
    return 2;
}

bool C_PropVehicleDriveable::DriverEyesPose(Vector& origin, QAngle& angles) {
    const int32_t attachment = FindAttachment(kDriverEyes);
    if (attachment <= 0) return false;
    return GetAttachmentPose(attachment, origin, angles);
}

bool C_PropVehicleDriveable::DriverEyesLocalAngles(QAngle& angles) {
    Vector origin;
    QAngle world;
    if (!DriverEyesPose(origin, world)) return false;
    Matrix3x4 entityToWorld;
    // Multiplying by the inverse of the vehicle's transform removes its own rotation: on level
    // ground, a vehicle at yaw 90 with the attachment at yaw 100 gives a local yaw of 10.
    QAngle_ToMatrix3x4WithOrigin(GetWorldRotation(), GetWorldPosition(), entityToWorld);
    Matrix3x4 worldToEntity;
    Matrix3x4_InvertOrthonormal(entityToWorld, worldToEntity);
    Matrix3x4 attachmentToWorld;
    QAngle_ToMatrix3x4WithOrigin(world, origin, attachmentToWorld);
    Matrix3x4 local;
    Matrix3x4_Concat(worldToEntity, attachmentToWorld, local);
    Matrix3x4_ToAngles(local, angles);
    return true;
}

void C_PropVehicleDriveable::ClampToEyeAttachment(const float* yawLimits, const float* pitchLimits,
                                                  const float* rollLimits, QAngle& angles) {
    QAngle eyes;
    if (!DriverEyesLocalAngles(eyes)) return;
    auto clamp = [](float& angle, float reference, const float* limits) {
        if (!limits) return;
        // The shortest difference is clamped, which keeps the limits right across the 180 degree
        // seam. The result is not normalized again: 170 against a reference of -175 has a
        // difference of -15 and is written back as -190, the same direction.
        float d = Angle_Difference(angle, reference);
        if (d > limits[1])
            d = limits[1];
        else if (d < limits[0])
            d = limits[0];
        angle = reference + d;
    };
    clamp(angles.y, eyes.y, yawLimits);
    clamp(angles.x, eyes.x, pitchLimits);
    clamp(angles.z, eyes.z, rollLimits);
}

C_BaseEntity* C_PropVehicleDriveable::RoleOccupant(int32_t role) {
    return role == 0 ? ClientEntityList().BaseEntityFromHandle(m_hPlayer) : nullptr;
}

int32_t C_PropVehicleDriveable::OccupantRole(C_BaseEntity* entity) {
    // A null entity asks about an empty seat: it gets role 0 when nobody drives and -1 when
    // somebody does.
    if (C_BaseEntity* driver = ClientEntityList().BaseEntityFromHandle(m_hPlayer))
        return entity == driver ? 0 : -1;
    return entity ? -1 : 0;
}

// GetVehicleFOV returns what this call stored in m_flViewFov, so the view has to be computed
// before the field of view is read for the frame.
void C_PropVehicleDriveable::ComputeDriverView(int32_t, Vector* eyeOrigin, QAngle* eyeAngles) {
    SmoothDriverView(Driver(), eyeOrigin, eyeAngles, m_bEnterAnimOn != 0, m_bExitAnimOn != 0, m_vecEyeExitEndpoint,
                     m_ViewSmoothingData, &m_flViewFov);
}

void C_PropVehicleDriveable::ClampDriverCommand(C_BasePlayer*, CUserCmd* command) {
    if (!command || r_VehicleViewClamp.GetInt() == 0) return;
    // Only pitch is limited, relative to the attachment: with the eyes at pitch 10, a command of
    // 50 is cut to 35.
    static const float kPitchLimits[2] = {-85.0f, 25.0f};
    ClampToEyeAttachment(nullptr, kPitchLimits, nullptr, command->view_angles);
}

// ---- HUD ---------------------------------------------------------------------

int32_t VehicleHud_BlinkBlue(C_PropVehicleDriveable::BlinkState& blink) {
    if (!blink.started) {
        blink.started = true;
        blink.counter = 0;
        blink.brightToDark = true;
        return 255;
    }
    // The pulse counts calls, not time. It falls from 255 to 65 in steps of 10 over 20 calls, then
    // climbs from 55 to 245 over the next 20, so the direction flips without a visible jump.
    const int32_t blue = blink.brightToDark ? 255 - 10 * blink.counter : 10 * blink.counter + 55;
    blink.counter = (blink.counter + 1) % 20;
    if (blink.counter == 0) blink.brightToDark = !blink.brightToDark;
    return blue;
}

int32_t VehicleHud_ScreenInt(float value) {
    // A point behind the eye or at infinity projects to nonsense; it must
    // still become a pixel, not undefined behaviour.
    if (!std::isfinite(value)) return 0;
    // Casting a float outside the int range is undefined, and this bound also leaves room for the
    // screen and icon offsets added afterwards.
    constexpr float kLimit = 16777216.0f;
    if (value > kLimit) return 16777216;
    if (value < -kLimit) return -16777216;
    return static_cast<int32_t>(value);
}

void C_PropVehicleDriveable::DrawVehicleHud() {
    const int32_t width = Get_ScreenWidth();
    const int32_t height = Get_ScreenHeight();
    if (m_bHasGun) {
        if (const CHudIconTexture* icon = g_HudManager.GetIcon("gunhair")) {
            Vector screen;
            View_ProjectToScreen(m_vecGunCrosshair, screen);
            // Projected coordinates are centred on 0, so half the screen is added: at width 1280,
            // 0.5 gives 640 + 320 = 960 before centring the icon. The vertical offset is
            // subtracted because pixel rows grow downwards.
            const int32_t x = width / 2 + VehicleHud_ScreenInt((static_cast<float>(width) * screen.x + 1.0f) * 0.5f) -
                              icon->Width() / 2;
            const int32_t y = height / 2 - VehicleHud_ScreenInt((static_cast<float>(height) * screen.y + 1.0f) * 0.5f) -
                              icon->Height() / 2;
            icon->DrawAt(x, y, m_bUnableToFire ? g_HudManager.m_clrCaution : g_HudManager.m_clrNormal);
        }
        // Drawn only for a vehicle with a gun, unlike the vehicle warning below. Each warning has
        // its own blink state, which moves on only in frames where its icon is drawn.
        if (m_nScannerDisabledWeapons != 0) {
            if (const CHudIconTexture* icon = g_HudManager.GetIcon("dmg_bio")) {
                const int32_t blue = VehicleHud_BlinkBlue(m_WeaponsBlink);
                // Positions are laid out on a 640 by 480 screen and scaled, multiplying before
                // dividing to keep integer precision: at 1280 wide, 385 becomes 770, and the other
                // icon's 410 becomes 820.
                icon->DrawAt(width * 385 / 640, (467 - icon->Height() / 2) * height / 480, Color(0, 0, blue, 255));
            }
        }
    }
    if (m_nScannerDisabledVehicle != 0) {
        if (const CHudIconTexture* icon = g_HudManager.GetIcon("dmg_bio")) {
            const int32_t blue = VehicleHud_BlinkBlue(m_VehicleBlink);
            icon->DrawAt(width * 410 / 640, (467 - icon->Height() / 2) * height / 480, Color(0, 0, blue, 255));
        }
    }
}
