// The smoke-fog screen overlay.
#pragma once

// Drops a held material, sets the overlay's alpha to 0 and takes a reference
// on "particle/screenspace_fog" (client start).
void SmokeFogOverlay_Init();
// Drops the material reference (client shutdown).
void SmokeFogOverlay_Shutdown();

// The overlay's strength: reset to 0 at every render start, raised again by
// the entities that think in smoke.
void SmokeOverlay_SetStrength(float strength);
float SmokeOverlay_GetStrength();

// Draws the overlay over the current view at its strength (or the forced
// alpha, when one is set).
void SmokeFogOverlay_Draw();
// Above 0: the alpha every draw uses instead of the strength (the overdraw
// test); 0 lets the strength decide again.
void SmokeFogOverlay_SetForcedAlpha(float alpha);
