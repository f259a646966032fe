// Bodies follow; these keep the interface linkable for the client ragdoll.
#include "entities/ragdollretirement.h"

#include "entities/ragdoll.h"
#include "lattice/convar.h"

ConVar g_ragdoll_maxcount("g_ragdoll_maxcount", "8", 0x2000);
ConVar g_ragdoll_important_maxcount("g_ragdoll_important_maxcount", "2", 0x2000);
ConVar g_debug_ragdoll_removal("g_debug_ragdoll_removal", "0", 0x6000);

CRagdollLRURetirement s_RagdollLRU("CRagdollLRURetirement");

CRagdollLRURetirement::~CRagdollLRURetirement() = default;
void CRagdollLRURetirement::LevelInitBeforeEntities() {}
void CRagdollLRURetirement::Shutdown() {}
void CRagdollLRURetirement::Update(float) {}
void CRagdollLRURetirement::AddRagdoll(C_BaseEntity*, bool) {}
bool Ragdoll_IsRetirementCandidate(C_BaseEntity*) { return false; }

void RagdollLowViolence_LevelInit(const char*) {}
void RagdollLowViolence_CheckMap(const char* mapName) { RagdollLowViolence_LevelInit(mapName); }
bool RagdollLowViolence_IsActive() { return false; }
