#include "entities/c_basecombatweapon.h"

#include "entities/c_basecombatcharacter.h"
#include "entities/c_baseplayer.h"
#include "entities/c_baseviewmodel.h"

// Interfaces only: the shared rules arrive with the weapon's own code.

C_BaseCombatWeapon::C_BaseCombatWeapon() = default;
C_BaseCombatWeapon::~C_BaseCombatWeapon() = default;
IClientNetworkable* C_BaseCombatWeapon::CreateNetworked(int32_t, int32_t) { return nullptr; }
datadesc_t* C_BaseCombatWeapon::GetPredictionFieldList() { return C_BaseAnimating::GetPredictionFieldList(); }
NetClassEntry* C_BaseCombatWeapon::GetNetClassEntry() { return C_BaseAnimating::GetNetClassEntry(); }
void C_BaseCombatWeapon::SpawnLocal() {}
void C_BaseCombatWeapon::LoadAssets() {}
void C_BaseCombatWeapon::GetWorldBounds(Vector*, Vector*) {}
void C_BaseCombatWeapon::HandTo(C_BaseCombatCharacter*) {}
int32_t C_BaseCombatWeapon::RefreshState(C_BaseCombatCharacter*) { return 1; }
bool C_BaseCombatWeapon::HasUsableAmmo() { return false; }
bool C_BaseCombatWeapon::HasPreferredAmmo() { return false; }
bool C_BaseCombatWeapon::PlayActivity(int32_t) { return false; }
void C_BaseCombatWeapon::PlayViewModelSequence(int32_t) {}
void C_BaseCombatWeapon::ApplyViewModel() {}
bool C_BaseCombatWeapon::IdleTimeReached() { return false; }
bool C_BaseCombatWeapon::HasAmmoAtAll() { return false; }
bool C_BaseCombatWeapon::HasPrimaryRounds() { return false; }
bool C_BaseCombatWeapon::HasSecondaryRounds() { return false; }
bool C_BaseCombatWeapon::DeployWith(const char*, const char*, int32_t, const char*) { return false; }
bool C_BaseCombatWeapon::TakeOut() { return false; }
bool C_BaseCombatWeapon::PutAway(C_BaseCombatWeapon*) { return true; }
void C_BaseCombatWeapon::SetShownInHand(bool) {}
bool C_BaseCombatWeapon::IsShownInHand() { return false; }
bool C_BaseCombatWeapon::ReloadOrGiveUp() { return false; }
void C_BaseCombatWeapon::KeepIdealActivity() {}
void C_BaseCombatWeapon::ThinkAfterFrame() {}
void C_BaseCombatWeapon::RunIdle() {}
void C_BaseCombatWeapon::TriggerOnEmpty() {}
void C_BaseCombatWeapon::ProgressReload() {}
void C_BaseCombatWeapon::CompleteReload() {}
void C_BaseCombatWeapon::CancelReload() {}
bool C_BaseCombatWeapon::StartReload() { return false; }
void C_BaseCombatWeapon::FirePrimary() {}
const Vector& C_BaseCombatWeapon::BaseSpread() {
    static const Vector s_Cone(0.13053f, 0.13053f, 0.13053f);
    return s_Cone;
}
int32_t C_BaseCombatWeapon::RandomBurst() { return MinBurst(); }
void C_BaseCombatWeapon::PlayScriptSound(int32_t, float) {}
void C_BaseCombatWeapon::StopScriptSound(int32_t) {}
const WeaponProficiencyInfo_t* C_BaseCombatWeapon::ProficiencyTable() { return nullptr; }
bool C_BaseCombatWeapon::PlayActivityAtRate(int32_t, float) { return false; }
const char* C_BaseCombatWeapon::GetDeathNoticeName() {
    return "GetDeathNoticeName not implemented on client yet";
}
const char* C_BaseCombatWeapon::GetViewModelName(int32_t) const { return ""; }
const char* C_BaseCombatWeapon::GetWorldModelName() const { return ""; }
const char* C_BaseCombatWeapon::GetAnimationPrefix() const { return ""; }
int32_t C_BaseCombatWeapon::ClipCapacity1() const { return -1; }
int32_t C_BaseCombatWeapon::ClipCapacity2() const { return -1; }
int32_t C_BaseCombatWeapon::StartingClip1() const { return -1; }
int32_t C_BaseCombatWeapon::StartingClip2() const { return -1; }
int32_t C_BaseCombatWeapon::SelectionWeight() const { return 0; }
bool C_BaseCombatWeapon::AutoSwitchToAllowed() const { return true; }
bool C_BaseCombatWeapon::AutoSwitchFromAllowed() const { return true; }
int32_t C_BaseCombatWeapon::GetItemFlags() const { return 0; }
int32_t C_BaseCombatWeapon::GetBucket() const { return 0; }
int32_t C_BaseCombatWeapon::GetBucketPosition() const { return 0; }
const char* C_BaseCombatWeapon::GetScriptClassName() const { return ""; }
const char* C_BaseCombatWeapon::GetDisplayLabel() const { return ""; }
const char* C_BaseCombatWeapon::GetSoundName(int32_t) const { return ""; }
int32_t C_BaseCombatWeapon::GetRumble() const { return -1; }
const unsigned char* C_BaseCombatWeapon::GetScriptKey() { return nullptr; }
const CHudTexture* C_BaseCombatWeapon::GetSpriteSelected() const { return nullptr; }
const CHudTexture* C_BaseCombatWeapon::GetSprite() const { return nullptr; }
const CHudTexture* C_BaseCombatWeapon::GetSpriteAmmo() const { return nullptr; }
const CHudTexture* C_BaseCombatWeapon::GetSpriteAmmo2() const { return nullptr; }
const CHudTexture* C_BaseCombatWeapon::GetSpriteCrosshair() const { return nullptr; }
const CHudTexture* C_BaseCombatWeapon::GetSpriteAutoaim() const { return nullptr; }
const CHudTexture* C_BaseCombatWeapon::GetSpriteZoom() const { return nullptr; }
const CHudTexture* C_BaseCombatWeapon::GetSpriteZoomAutoaim() const { return nullptr; }
int32_t C_BaseCombatWeapon::MapActivity(int32_t activity, bool*) { return activity; }
const FileWeaponInfo_t& C_BaseCombatWeapon::GetWeaponInfo() const {
    return *GetWeaponInfoByHandle(m_hWeaponFileInfo);
}
C_BaseCombatCharacter* C_BaseCombatWeapon::ResolveOwner() const { return nullptr; }
C_BasePlayer* C_BaseCombatWeapon::ResolvePlayerOwner() const { return nullptr; }
void C_BaseCombatWeapon::AssignOwner(C_BaseEntity*) {}
bool C_BaseCombatWeapon::ReloadWith(int32_t, int32_t, int32_t) { return false; }
C_BaseViewModel* C_BaseCombatWeapon::OwnerHandViewModel() const { return nullptr; }
