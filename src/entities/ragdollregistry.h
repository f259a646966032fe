// Entities that became ragdolls during the current tick. Impact and
// explosion effects ask it so that a hit on the entity that has just
// turned into a ragdoll pushes the ragdoll instead.
#pragma once

class C_BaseEntity;

void NoteEntityBecameRagdoll(C_BaseEntity* entity);
bool EntityBecameRagdollThisTick(C_BaseEntity* entity);
// Forgets every record; the level ends.
void BecameRagdollRegistry_Clear();
