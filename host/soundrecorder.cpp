/*
 * Resolves sound names to channel, volume, pitch and waves from a list of script entries. Two
 * lists work together: m_names gives out indexes by position, m_scripts holds the entries by name.
 * An index leads to its name and from there to the entry anew at each query, so a script added or
 * replaced later also counts for indexes already given out.
 */
#include "host/soundrecorder.h"

#include <cstdio>

namespace host {

void FakeSoundEmitter::AddScript(const SoundScriptEntry& entry) {
    for (SoundScriptEntry& known : m_scripts) {
        if (known.name == entry.name) {
            known = entry;
            return;
        }
    }
    m_scripts.push_back(entry);
}

// Empties the names as well, so indexes and handles obtained earlier no longer hold and numbering
// starts again at 0.
void FakeSoundEmitter::Clear() {
    m_names.clear();
    m_scripts.clear();
    m_strict = false;
    m_lookups = 0;
}

const SoundScriptEntry* FakeSoundEmitter::EntryForName(const char* name) const {
    if (!name || !*name) return nullptr;
    for (const SoundScriptEntry& entry : m_scripts)
        if (entry.name == name) return &entry;
    return nullptr;
}

// A name without an entry is built in m_asGiven, so the returned pointer, and a wave name taken
// from it, holds only until the next call that does the same.
const SoundScriptEntry* FakeSoundEmitter::EntryForIndex(int32_t index) {
    if (index < 0 || index >= static_cast<int32_t>(m_names.size())) return nullptr;
    const std::string& name = m_names[static_cast<size_t>(index)];
    if (const SoundScriptEntry* entry = EntryForName(name.c_str())) return entry;
    if (m_strict) return nullptr;
    m_asGiven = SoundScriptEntry{};
    m_asGiven.name = name;
    m_asGiven.waves.push_back(name);
    return &m_asGiven;
}

void FakeSoundEmitter::Fill(const SoundScriptEntry& entry, SoundParams_t& params) {
    params.channel = entry.channel;
    params.volume = entry.volume;
    params.pitch = params.pitchlow = params.pitchhigh = entry.pitch;
    params.soundlevel = entry.soundLevel;
    params.play_to_owner_only = entry.playToOwnerOnly;
    params.delay_msec = entry.delayMsec;
    // A wave name longer than the buffer is cut to fit and still terminated.
    std::snprintf(params.soundname, sizeof params.soundname, "%s",
                  entry.waves.empty() ? "" : entry.waves.front().c_str());
}

// The position is the index, so names are only appended: asking for "a", "b", "a" on an empty list
// gives 0, 1, 0. Empty names count as lookups too.
int32_t FakeSoundEmitter::GetSoundIndex(const char* soundName) {
    ++m_lookups;
    if (!soundName || !*soundName) return -1;
    for (size_t i = 0; i < m_names.size(); ++i) {
        if (m_names[i] == soundName) return static_cast<int32_t>(i);
    }
    if (m_strict && !EntryForName(soundName)) return -1;
    m_names.emplace_back(soundName);
    return static_cast<int32_t>(m_names.size() - 1);
}

int32_t FakeSoundEmitter::GetActorGender(const char*) { return 0; }

bool FakeSoundEmitter::GetParametersForSound(const char* soundName, SoundParams_t& params, int32_t, bool) {
    if (!soundName || !*soundName) return false;
    if (const SoundScriptEntry* entry = EntryForName(soundName)) {
        Fill(*entry, params);
        return true;
    }
    if (m_strict) return false;
    SoundScriptEntry asGiven;
    asGiven.waves.emplace_back(soundName);
    Fill(asGiven, params);
    return true;
}

bool FakeSoundEmitter::GetParametersForSoundByHandle(const char* soundName, int32_t& handle,
                                                     SoundParams_t& params, int32_t, bool) {
    // -1 means not looked up yet. The index is written back, so later calls with this handle skip
    // the name search; a strict miss leaves -1, which then resolves to no entry.
    if (handle == -1) handle = GetSoundIndex(soundName);
    const SoundScriptEntry* entry = EntryForIndex(handle);
    if (!entry) return false;
    Fill(*entry, params);
    return true;
}

int32_t FakeSoundEmitter::GetEntryChannel(int32_t index) {
    const SoundScriptEntry* entry = EntryForIndex(index);
    return entry ? entry->channel : -1;
}

int32_t FakeSoundEmitter::GetEntryWaveCount(int32_t index) {
    const SoundScriptEntry* entry = EntryForIndex(index);
    return entry ? static_cast<int32_t>(entry->waves.size()) : 0;
}

const char* FakeSoundEmitter::GetEntryWaveName(int32_t index, int32_t wave) {
    const SoundScriptEntry* entry = EntryForIndex(index);
    if (!entry || wave < 0 || wave >= static_cast<int32_t>(entry->waves.size())) return nullptr;
    return entry->waves[static_cast<size_t>(wave)].c_str();
}

}  // namespace host
