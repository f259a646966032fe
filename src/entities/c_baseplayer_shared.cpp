// What the player runs both while prediction replays its commands and in its
// frame updates: buttons, weapon selection and the weapon hooks, eyes and
// hulls, the view built from them, footsteps, the entities the player
// simulates, and the reset at spawn.
//
// Sections: console variables - buttons and weapons - vehicles and eyes -
// view - sounds - simulation list and spawn.
#include <cmath>
#include <cstring>

#include "effects/recipientfilter.h"
#include "engine/globals.h"
#include "engine/physics.h"
#include "entities/bullets.h"
#include "entities/c_baseplayer.h"
#include "entities/c_baseviewmodel.h"
#include "entities/entitysound.h"
#include "entities/iclientvehicle.h"
#include "entities/weaponscript.h"
#include "frame/cliententitylist.h"
#include "frame/engineinterfaces.h"
#include "frame/gamemovement.h"
#include "frame/gamerules.h"
#include "frame/modelcache.h"
#include "frame/movehelper.h"
#include "frame/prediction.h"
#include "frame/pushaway.h"
#include "lattice/convar.h"
#include "lattice/strtools.h"
#include "math/mathlib.h"
#include "math/matrix.h"
#include "render/vieweffects.h"
#include "render/viewrender.h"

// ---------------------------------------------------------------------------
// Console variables
//
// "sv_footsteps", "sv_rollspeed", "sv_rollangle" and "sv_stepsize" are
// registered with player movement, which reads them too.

ConVar sv_suppress_viewpunch("sv_suppress_viewpunch", "0", 0x2000);
// SmoothEyeOverSteps reads this on each call. At 0 the eye follows the body's height at once.
ConVar smoothstairs("smoothstairs", "1", 0x2000, "Smooth player eye z coordinate when traversing stairs.");
ConVar sv_debug_player_use("sv_debug_player_use", "0", 0x2000,
                           "Visualizes +use logic. Green cross=trace success, Red cross=trace too far, Green "
                           "box=radius success");

namespace {

constexpr int32_t kFootstepChannel = 4;
// Eye lag over stairs: how fast the eye catches up, units/s, and how far it
// may trail the body.
constexpr float kStairCatchUpSpeed = 150.0f;
// A body that rises 30 units at once leaves the eye no more than 18 behind, and the other 12 are
// taken in that frame.
constexpr float kStairMaxLag = 18.0f;
constexpr uint32_t kWaterContents = 0x4030;

float GameTime() { return g_pGlobals ? g_pGlobals->curtime : 0.0f; }

// False as well when there is no prediction object, so the view code then takes its ordinary
// per-frame path.
bool InPrediction() { return prediction && prediction->IsPredicting(); }
// A command prediction runs again after its first time.
bool RepeatingCommand() { return InPrediction() && !prediction->IsFirstPrediction(); }

// Every fourth wading step is silent; shared by all players like the
// splashes themselves.
int32_t g_nWadeStepCounter = 0;

}  // namespace

// ---------------------------------------------------------------------------
// Buttons and weapons

void C_BasePlayer::StoreButtonMask(int32_t buttons) {
    // The old mask must be kept before m_nButtons is overwritten, since both edge masks are worked
    // out from it. With 0b0011 held before and 0b0110 now, pressed becomes 0b0100 and released
    // 0b0001. Storing the same mask twice in a row clears both edges.
    m_afButtonLast = m_nButtons;
    m_nButtons = buttons;
    m_afButtonPressed = buttons & ~m_afButtonLast;
    m_afButtonReleased = m_afButtonLast & ~buttons;
}

void C_BasePlayer::SetAnimationSuffix(const char* text) {
    // A null text clears the suffix, and the copy is bounded by the size of the member array.
    V_CopyN(m_szAnimExtension, text ? text : "", sizeof m_szAnimExtension);
}

// Turns the player's own tick count into seconds: 200 ticks of 0.015 s give 3.0. Without the
// globals the result is 0.
float C_BasePlayer::GetTickBaseTime() const {
    return static_cast<float>(m_nTickBase) * (g_pGlobals ? g_pGlobals->interval_per_tick : 0.0f);
}

bool C_BasePlayer::SwitchToWeapon(C_BaseCombatWeapon* weapon, int32_t viewModelIndex) {
    // Read before the base class switches, because afterwards the held weapon may already be the
    // new one.
    C_BaseCombatWeapon* previous = GetHeldWeapon();
    if (!C_BaseCombatCharacter::SwitchToWeapon(weapon, viewModelIndex)) return false;
    // Reached only after a successful switch, so a refused one leaves the remembered weapon alone.
    // What is stored is the weapon that the old one names for switching back, which need not be
    // the old one itself.
    if (previous && RecordsAsPrevious(previous, weapon)) SetPreviousWeapon(previous->GetSwitchBackWeapon());
    if (C_BaseViewModel* viewModel = GetHandViewModel(viewModelIndex)) {
        // The flag has to be cleared before RefreshVisibility, which is there to act on the new
        // state.
        viewModel->m_fEffects &= ~EF_NODRAW;
        viewModel->RefreshVisibility();
    }
    m_fOnTarget = false;
    return true;
}

void C_BasePlayer::SetPreviousWeapon(C_BaseCombatWeapon* weapon) {
    // A handle is kept and not a pointer, so a weapon deleted later resolves to null in
    // GetPreviousWeapon. A null weapon stores an empty handle.
    const EHandle handle = weapon ? weapon->GetOwnHandle() : EHandle();
    if (!(m_hLastWeapon == handle)) m_hLastWeapon = handle;
}

C_BaseCombatWeapon* C_BasePlayer::GetPreviousWeapon() const {
    // Null comes back both for a handle that no longer resolves and for an entity that is not a
    // weapon.
    return dynamic_cast<C_BaseCombatWeapon*>(ClientEntityList().BaseEntityFromHandle(m_hLastWeapon));
}

void C_BasePlayer::SelectWeaponByName(const char* className, int32_t variant) {
    if (!className) return;
    C_BaseCombatWeapon* weapon = OwnsWeaponOfType(className, variant);
    // The switch is silently dropped when the player does not own such a weapon, is observing, or
    // already holds it.
    if (!weapon || CurrentObserverMode() != 0 || !MaySelectWeapon(weapon)) return;
    if (C_BaseCombatWeapon* active = GetHeldWeapon()) {
        // A held weapon can veto the change. With empty hands there is nothing to ask and the
        // switch goes ahead.
        if (!active->CanPutAway()) return;
        m_fOnTarget = false;
    }
    SwitchToWeapon(weapon, 0);
}

bool C_BasePlayer::MaySelectWeapon(C_BaseCombatWeapon* weapon) { return weapon != GetHeldWeapon(); }

void C_BasePlayer::SelectPreviousWeapon() {
    C_BaseCombatWeapon* previous = GetPreviousWeapon();
    if (!previous) return;
    C_BaseCombatWeapon* active = GetHeldWeapon();
    if (active && !active->CanPutAway()) return;
    // The remembered weapon is not switched to directly. Going through its class name and variant
    // applies the ownership, observer and already-held checks of SelectWeaponByName here too.
    SelectWeaponByName(previous->GetEntityClassName(), previous->GetVariant());
}

void C_BasePlayer::AbortActiveReload() {
    if (C_BaseCombatWeapon* active = GetHeldWeapon()) active->CancelReload();
}

void C_BasePlayer::UpdateItemsBeforeFrame() {
    // Comes before the attack delay is tested, so the use button works while the player may not
    // attack yet.
    HandleUseButtons();
    if (GameTime() < m_flNextAttack) return;
    C_BaseCombatWeapon* active = GetHeldWeapon();
    // Without a held weapon that is predicted on the client, the holstered weapons get no frame
    // either.
    if (!active || !active->IsClientPredicted()) return;
    active->KeepIdealActivity();
    for (int32_t i = 0; i < kMaxWeaponSlots; ++i) {
        C_BaseCombatWeapon* weapon = WeaponInSlot(i);
        // The held weapon is left out because it gets its own think in UpdateItemsAfterFrame, once
        // the move is done.
        if (weapon && weapon != active) weapon->HolsteredFrame();
    }
}

void C_BasePlayer::UpdateItemsAfterFrame() {
    // Done ahead of every return below, so the view models follow the eyes even when the weapons
    // do not run this frame.
    PlaceViewModels(ComputeEyeOrigin(), ComputeEyeAngles());

    bool roleAllowsWeapons = true;
    if (IClientVehicle* vehicle = GetVehicleInterface()) {
        roleAllowsWeapons = CheckVehicleRole();
        if (vehicle->WantsItemHook()) vehicle->RunItemHook(this);
        // The vehicle was there when this block was entered, so HasVehicle can only fail here if
        // the item hook took the player out of it. In that case the weapons wait until the next
        // frame.
        if (!roleAllowsWeapons || !HasVehicle()) return;
    }
    // While the player is using an entity the weapons do not think, and the impulse is left
    // unspent.
    if (ClientEntityList().BaseEntityFromHandle(m_hUseEntity)) return;

    // Past the returns above the command's impulse is spent, whether or not
    // a weapon took it.
    C_BaseCombatWeapon* active = GetHeldWeapon();
    if (GameTime() >= m_flNextAttack) {
        if (active && (!HasVehicle() || roleAllowsWeapons) && active->IsClientPredicted())
            active->ThinkAfterFrame();
    } else if (active) {
        // Until m_flNextAttack is reached the held weapon gets this call in place of its normal
        // think.
        active->BusyFrame();
    }
    m_nImpulse = 0;
}

void C_BasePlayer::SpawnTracer(const Vector& start, const TraceResult& trace, int32_t tracerType) {
    // The held weapon decides how its tracer looks. The character's own tracer serves only empty
    // hands.
    if (C_BaseCombatWeapon* active = GetHeldWeapon()) {
        active->SpawnTracer(start, trace, tracerType);
        return;
    }
    C_BaseCombatCharacter::SpawnTracer(start, trace, tracerType);
}

void C_BasePlayer::PlaceViewModels(const Vector& eyeOrigin, const QAngle& eyeAngles) {
    // Both view model slots are tried, and an empty one is skipped.
    for (int32_t i = 0; i < 2; ++i) {
        if (C_BaseViewModel* viewModel = GetHandViewModel(i))
            viewModel->PlaceInView(this, eyeOrigin, eyeAngles);
    }
}

void C_BasePlayer::BumpMuzzleFlashParity() {
    for (int32_t i = 0; i < 2; ++i) {
        if (C_BaseViewModel* viewModel = GetHandViewModel(i)) viewModel->BumpMuzzleFlashParity();
    }
    // The base class is called as well, so the change is seen on the player itself and not only on
    // its view models.
    C_BaseCombatCharacter::BumpMuzzleFlashParity();
}

// ---------------------------------------------------------------------------
// Vehicles and eyes

IClientVehicle* C_BasePlayer::GetVehicleInterface() const {
    C_BaseEntity* vehicle = ClientEntityList().BaseEntityFromHandle(m_hVehicle);
    // Null has two causes: no vehicle, or an entity in m_hVehicle that offers no vehicle access.
    // HasVehicle is still true in the second case, so the two tests are not interchangeable.
    return vehicle ? vehicle->GetVehicleAccess() : nullptr;
}

bool C_BasePlayer::HasVehicle() const {
    return ClientEntityList().BaseEntityFromHandle(m_hVehicle) != nullptr;
}

Vector C_BasePlayer::ComputeEyeOrigin() {
    // The vehicle comes first: a driver's eye is where the vehicle puts it for the player's role,
    // whatever the observer mode or view offset say.
    if (IClientVehicle* vehicle = GetVehicleInterface()) {
        Vector origin;
        QAngle angles;
        vehicle->ComputeDriverView(vehicle->OccupantRole(this), &origin, &angles);
        return origin;
    }
    // In observer mode 4 the local player's eye is taken from the main view. If there is no main
    // view, the body position plus the view offset is used as for everyone else.
    if (CurrentObserverMode() != 0 && m_iObserverMode == 4 && IsTheLocalPlayer() && view) {
        if (const ViewSetup* mainView = view->GetMainView())
            return Vector(mainView->origin[0], mainView->origin[1], mainView->origin[2]);
    }
    return GetWorldPosition() + m_vecViewOffset;
}

const QAngle& C_BasePlayer::ComputeEyeAngles() {
    C_BaseEntity* parent = GetHierarchyParent();
    if (!parent) return pl.v_angle;
    // Handed out by reference like the unparented angles, so it outlives
    // the call; the engine's main thread is the only caller.
    static QAngle s_WorldAngles;
    // One static serves every parented player, so the next such call overwrites it. A caller that
    // needs the angles for longer has to copy them, as ComputeOwnView does before it adds roll and
    // punch.
    QAngle_TransformByMatrix3x4(s_WorldAngles, pl.v_angle, parent->GetWorldTransform());
    return s_WorldAngles;
}

void C_BasePlayer::GetEyeBasis(Vector* forward, Vector* right, Vector* up) {
    // The driver's angles come straight from the vehicle, so the parent transform in
    // ComputeEyeAngles is not applied to them.
    if (IClientVehicle* vehicle = GetVehicleInterface()) {
        Vector origin;
        QAngle angles;
        vehicle->ComputeDriverView(vehicle->OccupantRole(this), &origin, &angles);
        QAngle_ToBasis(angles, forward, right, up);
        return;
    }
    QAngle_ToBasis(ComputeEyeAngles(), forward, right, up);
}

void C_BasePlayer::GetEyeView(Vector* origin, Vector* forward, Vector* right, Vector* up) {
    if (IClientVehicle* vehicle = GetVehicleInterface()) {
        Vector eye;
        QAngle angles;
        vehicle->ComputeDriverView(vehicle->OccupantRole(this), &eye, &angles);
        if (origin) *origin = eye;
        QAngle_ToBasis(angles, forward, right, up);
        return;
    }
    // Unlike ComputeEyeOrigin this has no case for observer mode 4: outside a vehicle the origin
    // is always the body plus the view offset. The origin pointer may be null when only the
    // directions are wanted.
    if (origin) *origin = GetWorldPosition() + m_vecViewOffset;
    QAngle_ToBasis(ComputeEyeAngles(), forward, right, up);
}

const Vector& C_BasePlayer::GetHullMins() const {
    const GameRulesViewVectors* hulls = GameRules() ? GameRules()->GetHullTable() : nullptr;
    // The result is a reference, so the fallback needs storage that outlives the call. Without a
    // hull table both corners are zero and the hull is a point.
    static const Vector s_Zero;
    if (!hulls) return s_Zero;
    // Observing is tested before ducking, so an observer with the duck flag set still gets the
    // observer hull. GetHullMaxs must keep the same order, or the two corners would come from
    // different hulls.
    if (CurrentObserverMode() != 0) return hulls->m_vObsHullMin;
    return (m_fFlags & FL_DUCKING) ? hulls->m_vDuckHullMin : hulls->m_vHullMin;
}

const Vector& C_BasePlayer::GetHullMaxs() const {
    const GameRulesViewVectors* hulls = GameRules() ? GameRules()->GetHullTable() : nullptr;
    static const Vector s_Zero;
    if (!hulls) return s_Zero;
    if (CurrentObserverMode() != 0) return hulls->m_vObsHullMax;
    return (m_fFlags & FL_DUCKING) ? hulls->m_vDuckHullMax : hulls->m_vHullMax;
}

// ---------------------------------------------------------------------------
// View

void C_BasePlayer::ComputeView(Vector& origin, QAngle& angles, float& zNear, float& zFar, float& fov) {
    if (IClientVehicle* vehicle = GetVehicleInterface()) {
        // Only this branch is given the clip planes. In the other two zNear and zFar stay as the
        // caller passed them.
        ComputeVehicleView(vehicle, origin, angles, zNear, zFar, fov);
    } else if (CurrentObserverMode() != 0) {
        ComputeObserverView(origin, angles, fov);
    } else {
        ComputeOwnView(origin, angles, fov);
    }
}

void C_BasePlayer::ComputeOwnView(Vector& origin, QAngle& angles, float& fov) {
    const bool predicting = InPrediction();
    // Pitch drift, stair smoothing and shake move on with each call, so they are left out while
    // prediction replays commands. Otherwise one frame could advance them several times.
    if (!predicting) View_DriftPitch();
    origin = ComputeEyeOrigin();
    angles = ComputeEyeAngles();
    // Has to follow ComputeEyeOrigin, because it shifts the height that call produced.
    if (!predicting) SmoothEyeOverSteps(origin);
    ApplyViewRoll(angles);
    // Roll and punch go into the caller's copy, so the player's stored angles do not pile them up
    // from frame to frame.
    AddAngles(angles, m_Local.m_vecPunchAngle);
    if (!predicting && vieweffects) {
        vieweffects->ComputeShake();
        vieweffects->ApplyShakeToView(origin, angles, 1.0f);
    }
    Vector smoothing;
    PredictionSmoothingOffset(smoothing);
    // Applied during prediction too, unlike the stair smoothing and the shake.
    origin = origin + smoothing;
    m_flObserverChaseDistance = 0.0f;
    fov = CurrentFOV();
}

void C_BasePlayer::ComputeVehicleView(IClientVehicle* vehicle, Vector& origin, QAngle& angles, float& zNear,
                                      float& zFar, float& fov) {
    // The vehicle supplies the finished eye position, so neither stair smoothing nor the
    // prediction offset is added here.
    vehicle->ComputeDriverView(vehicle->OccupantRole(this), &origin, &angles);
    fov = CurrentFOV();
    vehicle->AdjustClipPlanes(&zNear, &zFar);
    ApplyViewRoll(angles);
    AddAngles(angles, m_Local.m_vecPunchAngle);
    if (!InPrediction() && vieweffects) {
        vieweffects->ComputeShake();
        vieweffects->ApplyShakeToView(origin, angles, 1.0f);
    }
}

void C_BasePlayer::KickView(const QAngle& offset) {
    // A kick does nothing in a vehicle or while sv_suppress_viewpunch is set.
    if (sv_suppress_viewpunch.GetInt() != 0 || HasVehicle()) return;
    QAngle& velocity = m_Local.m_vecPunchAngleVel;
    // The kick feeds the speed of the punch angle and not the angle itself, so the view swings
    // instead of jumping. An offset of 2 degrees adds 40 to that axis, on top of whatever speed is
    // left from earlier kicks.
    velocity =
        QAngle(velocity.x + offset.x * 20.0f, velocity.y + offset.y * 20.0f, velocity.z + offset.z * 20.0f);
}

void C_BasePlayer::SmoothEyeOverSteps(Vector& eyeOrigin) {
    const float z = GetParentRelativePosition().z;
    C_BaseEntity* ground = ClientEntityList().BaseEntityFromHandle(m_hGroundEntity);
    // Smoothing is only for a change of height on ground that does not move by itself. In the air,
    // on moving ground, or when the view offset changes as in ducking, the remembered height snaps
    // to the body and the eye is not shifted.
    if (!ground || ground->m_MoveType != MOVETYPE_NONE || z == m_flOldPlayerZ || smoothstairs.GetInt() == 0 ||
        m_flOldPlayerViewOffsetZ != m_vecViewOffset.z) {
        m_flOldPlayerZ = z;
        m_flOldPlayerViewOffsetZ = m_vecViewOffset.z;
        return;
    }
    const float direction = z > m_flOldPlayerZ ? 1.0f : -1.0f;
    // m_flOldPlayerZ is the height the eye has reached so far. After an 18 unit step up, a frame
    // of 0.01 s moves it by 1.5 and the eye is drawn 16.5 below its place; it catches up after 12
    // such frames. A negative frame time counts as 0.
    m_flOldPlayerZ += std::fmax(engineglobals::FrameTime(), 0.0f) * direction * kStairCatchUpSpeed;
    if (direction > 0.0f) {
        // First stop the eye from passing the body, then limit how far it trails. For a 30 unit
        // rise the remembered height goes to 1.5, is then pulled up to 12, and the eye sits 18
        // low.
        if (m_flOldPlayerZ > z) m_flOldPlayerZ = z;
        if (z - m_flOldPlayerZ > kStairMaxLag) m_flOldPlayerZ = z - kStairMaxLag;
    } else {
        // The same two limits mirrored for going down, where the eye trails above the body.
        if (m_flOldPlayerZ < z) m_flOldPlayerZ = z;
        if (z - m_flOldPlayerZ < -kStairMaxLag) m_flOldPlayerZ = z + kStairMaxLag;
    }
    eyeOrigin.z += m_flOldPlayerZ - z;
}

void C_BasePlayer::ApplyViewRoll(QAngle& angles) {
    // A player in noclip gets no roll from its movement.
    if (m_MoveType == MOVETYPE_NOCLIP) return;
    const Vector velocity = GetWorldVelocity();
    // Added to the roll already in the angles. It is worked out from the body's rotation and
    // velocity, not from the view angles being built.
    angles.z += ComputeRoll(GetWorldRotation(), velocity, sv_rollangle.GetFloat(), sv_rollspeed.GetFloat());
}

// ---------------------------------------------------------------------------
// Sounds

const PhysSurfaceMoveRecord* C_BasePlayer::GetSurfaceByName(const char* name) {
    IPhysicsSurfaceProps* surfaces = g_pMoveHelper ? g_pMoveHelper->GetSurfaceTable() : nullptr;
    // Without a surface table or a name there is no record, and EmitFootstep turns a null record
    // into silence.
    if (!surfaces || !name) return nullptr;
    return surfaces->GetSurfaceMoveRecord(surfaces->GetSurfaceIndex(name));
}

void C_BasePlayer::UpdateFootsteps(const PhysSurfaceMoveRecord* surface, const Vector& origin,
                                   const Vector& velocity) {
    if (m_flStepSoundTime > 0.0f) {
        // The delay is kept in milliseconds and the frame time is in seconds. A delay of 400 is
        // down to 385 after a frame of 0.015 s. The code below runs only once it has reached 0.
        m_flStepSoundTime -= engineglobals::FrameTime() * 1000.0f;
        if (m_flStepSoundTime < 0.0f) m_flStepSoundTime = 0.0f;
        if (m_flStepSoundTime > 0.0f) return;
    }
    if ((m_fFlags & (FL_FROZEN | FL_ATCONTROLS)) != 0) return;
    if (m_MoveType == MOVETYPE_NOCLIP || m_MoveType == MOVETYPE_OBSERVER) return;
    if (sv_footsteps.GetFloat() == 0.0f) return;

    const float speed = Vector_Length(velocity);
    const float groundSpeed = Vector_Length2D(velocity);
    const bool onLadder = m_MoveType == MOVETYPE_LADDER;
    const bool ducking = (m_fFlags & FL_DUCKING) != 0;

    // Below walkLimit the steps are silent, and from runLimit on they count as running. Ducking
    // and climbing lower both limits and lengthen the delay between steps by 100 ms.
    float walkLimit = 90.0f;
    float runLimit = 220.0f;
    float duckPenalty = 0.0f;
    if (ducking || onLadder) {
        walkLimit = 60.0f;
        runLimit = 80.0f;
        duckPenalty = 100.0f;
    }
    const bool onGround = (m_fFlags & FL_ONGROUND) != 0;
    // On a ladder the whole speed counts, so straight climbing is heard. Off a ladder the player
    // must be on the ground and moving sideways, so a purely vertical velocity makes no step.
    if (speed < walkLimit || !(onLadder || (onGround && groundSpeed > 0.0f))) return;
    const bool walking = speed < runLimit;

    const Vector feet = origin;
    Vector knee = origin;
    // One fifth of the current hull height above the feet: 14.4 units for a hull 72 high. Water at
    // this point counts as wading, water only at the feet as a shallow splash.
    knee.z += 0.2f * (GetHullMaxs().z - GetHullMins().z);

    float volume;
    if (onLadder) {
        surface = GetSurfaceByName("ladder");
        volume = 0.5f;
        // With the penalty added below, a ladder step comes every 450 ms.
        m_flStepSoundTime = 350.0f;
    } else if (g_pEngineTrace && (g_pEngineTrace->GetPointContents(knee, nullptr) & kWaterContents) != 0) {
        // The counter runs 0, 1, 2, 3 and back to 0. Only the step taken at 0 is silent, and it
        // returns without setting a delay, so the next call can already sound.
        if (g_nWadeStepCounter == 0) {
            g_nWadeStepCounter = 1;
            return;
        }
        if (++g_nWadeStepCounter > 3) g_nWadeStepCounter = 0;
        surface = GetSurfaceByName("wade");
        volume = 0.65f;
        m_flStepSoundTime = 600.0f;
    } else if (g_pEngineTrace && (g_pEngineTrace->GetPointContents(feet, nullptr) & kWaterContents) != 0) {
        // Here and on the other special surfaces the record passed by the caller is replaced. Only
        // plain ground uses it.
        surface = GetSurfaceByName("water");
        volume = walking ? 0.2f : 0.5f;
        m_flStepSoundTime = walking ? 400.0f : 300.0f;
    } else {
        // Returns before the delay is set, so the first frame with a known surface can sound at
        // once.
        if (!surface) return;
        // Standing at speed 150 is walking: 400 ms and, on a default material, volume 0.2. At 250
        // it is running, with 300 ms and 0.5.
        m_flStepSoundTime = walking ? 400.0f : 300.0f;
        switch (surface->gameMaterial) {
            case 'D':
                volume = walking ? 0.25f : 0.55f;
                break;
            case 'V':
                volume = walking ? 0.4f : 0.7f;
                break;
            default:
                volume = walking ? 0.2f : 0.5f;
                break;
        }
    }

    m_flStepSoundTime += duckPenalty;
    // Ducked at speed 70 on a default material, the step has volume 0.2 * 0.65 = 0.13 and the next
    // follows after 500 ms.
    if (ducking) volume *= 0.65f;
    EmitFootstep(feet, surface, volume, false);
}

void C_BasePlayer::EmitFootstep(const Vector& origin, const PhysSurfaceMoveRecord* surface, float volume,
                                bool force) {
    if (g_pGlobals && g_pGlobals->maxClients > 1 && sv_footsteps.GetFloat() == 0.0f) return;
    // A command that is run again would play its step a second time. Returning here also keeps the
    // foot from changing twice for one step.
    if (RepeatingCommand()) return;
    if (!surface) return;

    const uint16_t stringIndex = m_Local.m_nStepside == 0 ? surface->stepRight : surface->stepLeft;
    // The foot changes before the sound is looked up, so a surface without a step sound still
    // keeps left and right alternating.
    m_Local.m_nStepside = m_Local.m_nStepside == 0 ? 1 : 0;
    IPhysicsSurfaceProps* surfaces = g_pMoveHelper ? g_pMoveHelper->GetSurfaceTable() : nullptr;
    const char* soundName = surfaces ? surfaces->GetString(stringIndex) : nullptr;
    if (!soundName || !soundName[0]) return;

    SoundParams_t params;
    // The surface only names a sound entry. Its file, level and pitch come from that entry, while
    // the volume is the one the caller worked out.
    if (!C_BaseEntity::FillSoundParams(soundName, params, nullptr)) return;

    CPASFilter filter(origin);
    EmitSoundParams_t emit;
    emit.m_nChannel = kFootstepChannel;
    emit.m_pSoundName = params.soundname;
    emit.m_flVolume = volume;
    emit.m_SoundLevel = params.soundlevel;
    emit.m_nFlags = 0;
    emit.m_nPitch = params.pitch;
    // Points at the caller's vector, which is valid for the length of this call.
    emit.m_pOrigin = &origin;
    CBaseEntity::EmitSoundWithParams(filter, GetEntityIndex(), emit);
    (void)force;
}

// ---------------------------------------------------------------------------
// Simulation list and spawn

void C_BasePlayer::AddToSimulationList(C_BaseEntity* entity) {
    if (!entity) return;
    // An entity is listed at most once, or RunSimulatedEntities would simulate it twice in a
    // frame.
    for (int32_t i = 0; i < m_SimulatedByThisPlayer.Count(); ++i) {
        if (m_SimulatedByThisPlayer[i].RefersTo(entity)) return;
    }
    m_SimulatedByThisPlayer.Append(entity->GetOwnHandle());
}

void C_BasePlayer::RemoveFromSimulationList(C_BaseEntity* entity) {
    if (!entity) return;
    for (int32_t i = 0; i < m_SimulatedByThisPlayer.Count(); ++i) {
        if (m_SimulatedByThisPlayer[i].RefersTo(entity)) {
            // Stopping at the first match is enough because AddToSimulationList refuses
            // duplicates.
            m_SimulatedByThisPlayer.RemoveAt(i);
            // An empty list gives its storage back.
            if (m_SimulatedByThisPlayer.Count() == 0) m_SimulatedByThisPlayer.ClearAndFree();
            return;
        }
    }
}

void C_BasePlayer::RunSimulatedEntities() {
    const bool repeating = RepeatingCommand();
    // Walking from the end means that removing the current entry does not make the loop skip one.
    // Entities appended during a simulation are not reached until the next run.
    for (int32_t i = m_SimulatedByThisPlayer.Count() - 1; i >= 0; --i) {
        C_BaseEntity* entity = ClientEntityList().BaseEntityFromHandle(m_SimulatedByThisPlayer[i]);
        // An entry goes when its entity is gone or is no longer marked as simulated by a player.
        // Clearing that mark is therefore enough to leave the list.
        if (!entity || !entity->m_bIsPlayerSimulated) {
            m_SimulatedByThisPlayer.RemoveAt(i);
            continue;
        }
        // A predicted entity is skipped when the command is run again, but it stays listed.
        // Entities that are not predicted are still simulated.
        if (entity->IsPredictedEntity() && repeating) continue;
        entity->PhysicsSimulate();
    }
    // The second pass drops what the first pass's simulations released.
    for (int32_t i = m_SimulatedByThisPlayer.Count() - 1; i >= 0; --i) {
        C_BaseEntity* entity = ClientEntityList().BaseEntityFromHandle(m_SimulatedByThisPlayer[i]);
        if (!entity || !entity->m_bIsPlayerSimulated) m_SimulatedByThisPlayer.RemoveAt(i);
    }
}

void C_BasePlayer::PushAwayFromPlayers(CUserCmd* command) {
    // Players that stand fixed, fly through walls or observe are not pushed, and neither are the
    // dead. Their command is left untouched.
    if (m_MoveType == MOVETYPE_NONE || m_MoveType == MOVETYPE_NOCLIP || m_MoveType == MOVETYPE_OBSERVER)
        return;
    if (CurrentObserverMode() != 0 || !IsLiving()) return;
    ApplyPropPushaway(this, command);
}

void C_BasePlayer::ResetOnSpawn() {
    SetMovementKind(MOVETYPE_WALK, 0);
    m_Collision.SetSolidKind(2);
    // The new bit is added to those already set, so the other solid flags survive the reset.
    m_Collision.SetSolidBits(static_cast<uint16_t>(m_Collision.GetSolidBits() | 0x10));
    m_flFriction = 1.0f;
    pl.deadflag = false;
    m_lifeState = 0;
    m_iHealth = 100;
    m_nDamageMode = 2;
    m_Local.m_bDrawViewmodel = true;
    m_Local.m_flStepSize = sv_stepsize.GetFloat();
    m_Local.m_bAllowAutoMovement = true;
    m_nRenderFX = 0;
    // Set to the present time, the attack delay is already over, and the weapons may think in the
    // same frame.
    m_flNextAttack = GameTime();
    m_flMaxspeed = 0.0f;
    {
        // The lock is held for just this block, which covers the sequence choice and the resets
        // that depend on it.
        CModelCacheLock lock;
        ChangeSequence(SelectWeightedSequence(1));
        ChangeCycle(0.0f);
        ResetSequenceTiming();
    }
    const GameRulesViewVectors* hulls = GameRules() ? GameRules()->GetHullTable() : nullptr;
    if (hulls) {
        // The duck flag is not cleared by the reset, so the box has to match it. Without a hull
        // table the box keeps its former size.
        if (m_fFlags & FL_DUCKING)
            SetBoxSize(hulls->m_vDuckHullMin, hulls->m_vDuckHullMax);
        else
            SetBoxSize(hulls->m_vHullMin, hulls->m_vHullMax);
    }
    m_Local.m_flFallVelocity = 0.0f;
    SetBloodTint(247);
}

// ---------------------------------------------------------------------------
// The combat character's seat check, which needs the player's vehicle.

bool C_BaseCombatCharacter::CheckVehicleRole() const {
    // Weapons are only ever refused to a player in a vehicle whose role forbids them; everyone
    // else passes. This test also makes the cast below valid.
    if (!IsPlayerEntity()) return true;
    const C_BasePlayer* player = static_cast<const C_BasePlayer*>(this);
    IClientVehicle* vehicle = player->GetVehicleInterface();
    if (!vehicle) return true;
    // OccupantRole takes a player that is not const, which is the only reason for the cast.
    const int32_t role = vehicle->OccupantRole(const_cast<C_BasePlayer*>(player));
    return vehicle->RoleUsesWeapons(role);
}

float C_BasePlayer::GetFOVZoomRatio() {
    const float current = CurrentFOV();
    const float standard = static_cast<float>(GetDefaultFOV());
    // A default at or near 0 would divide by nothing: the view counts as
    // unzoomed.
    if (current == standard || standard < 0.001f) return 1.0f;
    // Below 1 means zoomed in: a current field of view of 45 against a default of 90 gives 0.5. A
    // wider view than the default gives more than 1.
    return current / standard;
}
