// The waveform table and its playback channels come with the rumble code;
// stopping already reaches the engine's controllers.
#include "frame/rumble.h"

#include "frame/cdll_client_int.h"
#include "engine/inputsystem.h"

void RumbleEffects_StopAll() {
    if (g_pEngineInputSystem) g_pEngineInputSystem->StopRumble();
}
