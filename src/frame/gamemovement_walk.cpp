// Walking, air, water, jumping and collision; ducking, ladders, noclip,
// observer, toss and stuck handling. Placeholders: each does nothing yet.
#include "frame/gamemovement.h"

void CGameMovement::MoveInWater() {}
void CGameMovement::MoveInAir() {}
bool CGameMovement::MayAccelerate() { return false; }
void CGameMovement::ApplyAcceleration(const Vector&, float, float) {}
void CGameMovement::MoveOnGround() {}
void CGameMovement::RunWalkMode() {}
void CGameMovement::BeginGravity() {}
void CGameMovement::EndGravity() {}
void CGameMovement::ApplyFullGravity() {}
bool CGameMovement::TryJump() { return false; }
void CGameMovement::RunTossMode() {}
void CGameMovement::RunObserverMode() {}
void CGameMovement::RunLadderMode() {}
int32_t CGameMovement::SlideAlongPlanes(const Vector*, const TraceResult*) { return 0; }
bool CGameMovement::TryLadderMove() { return false; }
bool CGameMovement::IsClimbableSurface(const TraceResult&) { return false; }
bool CGameMovement::UpdateWaterLevel() { return false; }
void CGameMovement::ClassifyPosition() {}
void CGameMovement::HandleLanding() {}
void CGameMovement::UpdateDuck() {}
void CGameMovement::ApplyDuckSpeedCrop() {}
void CGameMovement::CompleteUnduck() {}
void CGameMovement::CompleteDuck() {}
bool CGameMovement::HasRoomToUnduck() { return true; }
void CGameMovement::UpdateDuckJumpEye() {}
bool CGameMovement::HasRoomToUnduckJump(TraceResult&) { return false; }
void CGameMovement::BeginUnduckJump() {}
void CGameMovement::CompleteUnduckJump(const TraceResult&) {}
void CGameMovement::SetDuckEyeBlend(float) {}
void CGameMovement::FreeCrouchStuck(bool) {}
void CGameMovement::SetStandingEntity(C_BaseEntity*) {}
void CGameMovement::ApplyAirAcceleration(const Vector&, float, float) {}
void CGameMovement::ApplyGroundFriction() {}
void CGameMovement::CheckWaterExitJump() {}
void CGameMovement::RunWaterExitJump() {}
void CGameMovement::PlayWaterSound() {}
int32_t CGameMovement::ClipAlongPlane(const Vector& in, const Vector&, Vector& out, float) {
    out = in;
    return 0;
}
void CGameMovement::TryStepMove(const Vector&, const TraceResult&) {}
void CGameMovement::SnapToGround() {}
void CGameMovement::TraceGroundQuadrants(const Vector&, const Vector&, const Vector&, const Vector&,
                                         TraceResult&) {}
void CGameMovement::ClassifyGroundSurface() {}
void CGameMovement::RunNoclipMode(float, float) {}
void CGameMovement::PushAlong(const Vector&, TraceResult&) {}
void CGameMovement::ResolveFlyCollision(const TraceResult&, const Vector&) {}
int32_t CGameMovement::ResolveStuck() { return 0; }
