// The engine's own console variables that modules look up by name, kept for
// the whole run as an engine keeps them.
#pragma once

class ConVar;

namespace host {

class FakeEngineCvar;

// "sv_cheats": the server's cheat switch; 0 until a script turns it on.
ConVar& EngineCheats();
// "snd_musicvolume": the music's linear volume 0..1, which the module's
// music player reads and stores; 1 at first.
ConVar& EngineMusicVolume();
// "snd_soundmixer": the sound mixer's name; "Default_Mix" at first.
ConVar& EngineSoundMixer();
// "dsp_volume": the DSP's volume; 1.0 at first.
ConVar& EngineDSPVolume();
// "r_drawentities": 0 draws no renderable; 1 at first.
ConVar& EngineDrawEntities();

// Puts the engine's variables into a console.
void RegisterEngineCvars(FakeEngineCvar& console);

}  // namespace host
