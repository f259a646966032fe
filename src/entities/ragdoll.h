// Ragdoll settings that depend on the map.
#pragma once

// Called once per level with the map name.
void RagdollLowViolence_LevelInit(const char* mapName);
