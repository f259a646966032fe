// The smoke-fog screen overlay: a grey full-screen quad whose opacity the
// smoke effects build up each frame and the view renderer draws after the
// main view.
#pragma once

// Drops a held material, sets the alpha to 0 and takes a reference on
// "particle/screenspace_fog" (client start).
void SmokeFogOverlay_Init();
// Drops the material reference (client shutdown).
void SmokeFogOverlay_Shutdown();

// The overlay's opacity: reset to 0 at every render start, raised again by
// the effects that think in smoke. Drawn clamped to 0..1.
float& SmokeFogOverlay_Alpha();

// Draws the overlay over the whole view at its alpha (or the forced alpha,
// when one is set); nothing at alpha 0 or without the material. The
// matrices it replaces are restored afterwards.
void SmokeFogOverlay_Draw();
// Above 0: the alpha every draw uses instead of SmokeFogOverlay_Alpha (the
// overdraw test); 0 lets the alpha decide again.
void SmokeFogOverlay_SetForcedAlpha(float alpha);

// Other code's names for the same overlay: start and stop are the client's
// start and shutdown; the strength is the alpha.
void SmokeOverlay_Start();
void SmokeOverlay_Stop();
void SmokeOverlay_SetStrength(float strength);
float SmokeOverlay_GetStrength();
