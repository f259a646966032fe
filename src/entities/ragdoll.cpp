// The low-violence switch and its map list come with the ragdoll code.
#include "entities/ragdoll.h"

void RagdollLowViolence_LevelInit(const char*) {}
