#include "host/enginecvars.h"

#include "host/fakecvar.h"
#include "lattice/convar.h"

namespace host {

namespace {

// The engine's variable, not the module's: it stays off the module's
// registration list and outlives every load of the module, since a module
// keeps the pointer once it has found it.
ConVar s_svCheats("sv_cheats", "0", CVFLAG_NOT_LINKED);
// The sound system's music volume: the module keeps it here, not in a
// variable of its own.
ConVar s_sndMusicVolume("snd_musicvolume", "1", CVFLAG_NOT_LINKED);
// The sound system's mixer and the DSP's volume, which soundscapes set.
ConVar s_sndSoundMixer("snd_soundmixer", "Default_Mix", CVFLAG_NOT_LINKED);
ConVar s_dspVolume("dsp_volume", "1.0", CVFLAG_NOT_LINKED);
// The engine's entity switch: 0 draws no renderable at all.
ConVar s_drawEntities("r_drawentities", "1", CVFLAG_NOT_LINKED);

}  // namespace

ConVar& EngineCheats() { return s_svCheats; }
ConVar& EngineMusicVolume() { return s_sndMusicVolume; }
ConVar& EngineSoundMixer() { return s_sndSoundMixer; }
ConVar& EngineDSPVolume() { return s_dspVolume; }
ConVar& EngineDrawEntities() { return s_drawEntities; }

void RegisterEngineCvars(FakeEngineCvar& console) {
    s_svCheats.ResetToDefault();
    console.RegisterConCommandBase(&s_svCheats);
    s_sndMusicVolume.ResetToDefault();
    console.RegisterConCommandBase(&s_sndMusicVolume);
    s_sndSoundMixer.ResetToDefault();
    console.RegisterConCommandBase(&s_sndSoundMixer);
    s_dspVolume.ResetToDefault();
    console.RegisterConCommandBase(&s_dspVolume);
    s_drawEntities.ResetToDefault();
    console.RegisterConCommandBase(&s_drawEntities);
}

}  // namespace host
