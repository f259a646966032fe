// The player's shared code: buttons, weapon selection and the per-frame
// weapon hooks, eyes and hulls, the view built from them, view punch,
// footsteps, the simulation list and the reset at spawn.
#include "entities/c_baseplayer.h"

#include "entities/c_baseviewmodel.h"
#include "lattice/strtools.h"
#include "math/mathlib.h"

// ---- Buttons and weapons ----

void C_BasePlayer::StoreButtonMask(int32_t buttons) {
    m_afButtonLast = m_nButtons;
    m_nButtons = buttons;
    m_afButtonPressed = buttons & ~m_afButtonLast;
    m_afButtonReleased = m_afButtonLast & ~buttons;
}

void C_BasePlayer::SetAnimationSuffix(const char* text) {
    V_CopyN(m_szAnimExtension, text ? text : "", sizeof m_szAnimExtension);
}

float C_BasePlayer::GetTickBaseTime() const { return 0.0f; }

bool C_BasePlayer::SwitchToWeapon(C_BaseCombatWeapon* weapon, int32_t viewModelIndex) {
    return C_BaseCombatCharacter::SwitchToWeapon(weapon, viewModelIndex);
}

void C_BasePlayer::SetPreviousWeapon(C_BaseCombatWeapon* weapon) {}
C_BaseCombatWeapon* C_BasePlayer::GetPreviousWeapon() const { return nullptr; }
void C_BasePlayer::SelectWeaponByName(const char*, int32_t) {}
bool C_BasePlayer::MaySelectWeapon(C_BaseCombatWeapon* weapon) { return weapon != GetHeldWeapon(); }
void C_BasePlayer::SelectPreviousWeapon() {}
void C_BasePlayer::AbortActiveReload() {}
void C_BasePlayer::UpdateItemsBeforeFrame() {}
void C_BasePlayer::UpdateItemsAfterFrame() {}
void C_BasePlayer::SpawnTracer(const Vector& start, const TraceResult& trace, int32_t tracerType) {
    C_BaseCombatCharacter::SpawnTracer(start, trace, tracerType);
}
void C_BasePlayer::PlaceViewModels(const Vector&, const QAngle&) {}
void C_BasePlayer::FlashMuzzles() { C_BaseCombatCharacter::FlashMuzzles(); }

// ---- Vehicles, eyes and hulls ----

IClientVehicle* C_BasePlayer::GetVehicleInterface() const { return nullptr; }
bool C_BasePlayer::HasVehicle() const { return m_hVehicle.Get() != nullptr; }
Vector C_BasePlayer::ComputeEyeOrigin() { return GetWorldPosition() + m_vecViewOffset; }
const QAngle& C_BasePlayer::ComputeEyeAngles() { return pl.v_angle; }
void C_BasePlayer::GetEyeBasis(Vector* forward, Vector* right, Vector* up) {
    QAngle_ToBasis(ComputeEyeAngles(), forward, right, up);
}
void C_BasePlayer::GetEyeView(Vector* origin, Vector* forward, Vector* right, Vector* up) {
    if (origin) *origin = ComputeEyeOrigin();
    GetEyeBasis(forward, right, up);
}
const Vector& C_BasePlayer::GetHullMins() const { return GetBoundsMins(); }
const Vector& C_BasePlayer::GetHullMaxs() const { return GetBoundsMaxs(); }

// ---- View ----

void C_BasePlayer::ComputeView(Vector& origin, QAngle& angles, float&, float&, float& fov) {
    ComputeOwnView(origin, angles, fov);
}
void C_BasePlayer::ComputeOwnView(Vector& origin, QAngle& angles, float& fov) {
    origin = ComputeEyeOrigin();
    angles = ComputeEyeAngles();
    fov = CurrentFOV();
}
void C_BasePlayer::ComputeVehicleView(IClientVehicle*, Vector& origin, QAngle& angles, float&, float&,
                                      float& fov) {
    ComputeOwnView(origin, angles, fov);
}
void C_BasePlayer::KickView(const QAngle&) {}
void C_BasePlayer::SmoothEyeOverSteps(Vector&) {}
void C_BasePlayer::ApplyViewRoll(QAngle&) {}

// ---- Sounds ----

const PhysSurfaceMoveRecord* C_BasePlayer::GetSurfaceByName(const char*) { return nullptr; }
void C_BasePlayer::UpdateFootsteps(const PhysSurfaceMoveRecord*, const Vector&, const Vector&) {}
void C_BasePlayer::EmitFootstep(const Vector&, const PhysSurfaceMoveRecord*, float, bool) {}

// ---- Other ----

void C_BasePlayer::ResetOnSpawn() {}
void C_BasePlayer::PushAwayFromPlayers(CUserCmd*) {}

void C_BasePlayer::AddToSimulationList(C_BaseEntity* entity) {
    if (!entity) return;
    const EHandle handle = entity->GetOwnHandle();
    if (m_SimulatedByThisPlayer.FindIndexOf(handle) == -1) m_SimulatedByThisPlayer.Append(handle);
}

void C_BasePlayer::RemoveFromSimulationList(C_BaseEntity* entity) {
    if (!entity) return;
    const int32_t i = m_SimulatedByThisPlayer.FindIndexOf(entity->GetOwnHandle());
    if (i != -1) m_SimulatedByThisPlayer.RemoveAt(i);
    if (m_SimulatedByThisPlayer.Count() == 0) m_SimulatedByThisPlayer.ClearAndFree();
}

void C_BasePlayer::RunSimulatedEntities() {}

float C_BasePlayer::GetFOVZoomRatio() { return 1.0f; }
