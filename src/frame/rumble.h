// Controller rumble.
#pragma once

// Stops the three playback channels and every rumble on the controllers.
void RumbleEffects_StopAll();
