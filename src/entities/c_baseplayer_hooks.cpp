// The player's per-frame and per-command hooks: think before and after
// movement, simulation, light effects, physics simulation, the user
// command's adjustments and in-world screens, vehicle roles, messages, the
// custom sound, the flashlight, underwater particles, tool recording and
// the display name.
#include <cstdint>

#include "entities/c_baseplayer.h"
#include "lattice/convar.h"

ConVar cl_customsounds("cl_customsounds", "0", 0, "Enable customized player sound playback");

void C_BasePlayer::UpdateLightEffects() { C_BaseCombatCharacter::UpdateLightEffects(); }
void C_BasePlayer::StepFrame() { C_BaseCombatCharacter::StepFrame(); }
void C_BasePlayer::PhysicsSimulate() {}
void C_BasePlayer::HandleEntityMessage(int32_t classID, CBitStreamReader& reader) {
    C_BaseCombatCharacter::HandleEntityMessage(classID, reader);
}
void C_BasePlayer::GetToolRecordingState(KeyValues* record) {
    C_BaseCombatCharacter::GetToolRecordingState(record);
}
void C_BasePlayer::AdjustUserCommand(float, CUserCmd*) {}
void C_BasePlayer::ThinkBeforeMove() {}
void C_BasePlayer::ThinkAfterMove() {}
void C_BasePlayer::SetVehicleRole(int32_t) {}
void C_BasePlayer::PlayCustomSound() {}
const char* C_BasePlayer::GetDisplayName() const { return ""; }
