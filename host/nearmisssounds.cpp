/*
 * Turns each row of the near-miss table into a one-wave script entry and adds it to the given
 * sound emitter.
 */
#include "host/nearmisssounds.h"

#include "host/fakesound.h"

namespace host {

void AddNearMissSounds(FakeSoundEmitter& emitter) {
    for (const NearMissScript& script : kNearMissScripts) {
        SoundScriptEntry entry;
        entry.name = script.name;
        entry.waves.push_back(script.wave);
        entry.soundLevel = script.soundLevel;
        emitter.AddScript(entry);
    }
}

}  // namespace host
