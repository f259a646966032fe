// The image shown over the frame while the game is paused.
#pragma once

class ConVar;

// Run at the start of each HUD paint: the loading and paused pictures.
void PausedImagePanel_Update();

// Non-zero while the engine builds cube maps: post-processing stays off.
extern ConVar building_cubemaps;
