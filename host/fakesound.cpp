/*
 * Records what the client asks of the sound output, and answers sound-script questions from a
 * table built out of script text. On the output side, plays and stops go into lists and a text
 * log, while a set of keys for what is playing tells a restart from a first play. On the script
 * side, Parse turns text into entries that land in the table or among the overrides, Resolve picks
 * the one in force, and Fill or InternalParametersForSound hands it to the client. Table indexes
 * stay good until Clear.
 */
#include "host/fakesound.h"

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/hostformat.h"
#include "host/samename.h"
#include "host/texttokenizer.h"
#include "plinth/platform.h"

namespace host {

namespace {

std::string Lower(const char* text) {
    // Null reads as empty text. The cast to unsigned char matters because tolower is undefined for
    // negative values, which a plain char can hold.
    std::string out = text ? text : "";
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// A whole decimal number within [low, high]; false for anything else.
bool ParseInt(const std::string& text, int32_t low, int32_t high, int32_t& out) {
    // Nine digits reach at most 999999999, which fits an int32_t, so atoi cannot overflow. A sign
    // is not a digit, so "-5" is refused, and out keeps its old value on every failure.
    if (text.empty() || text.size() > 9) return false;
    for (char c : text)
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    const int32_t value = std::atoi(text.c_str());
    if (value < low || value > high) return false;
    out = value;
    return true;
}

bool ParseFloat(const std::string& text, float low, float high, float& out) {
    // Empty text has to be refused here: strtof would stop at once on the terminator, and the end
    // test below would take it as 0.
    if (text.empty() || text.size() > 16) return false;
    char* end = nullptr;
    const float value = std::strtof(text.c_str(), &end);
    // The range test is written as a negated "inside" so that NaN, which fails both comparisons,
    // is refused. Text left over after the number, as in "0.5x", is refused too.
    if (!end || *end != '\0' || !(value >= low && value <= high)) return false;
    out = value;
    return true;
}

// The script format's level names; a plain number of decibels also does.
bool ParseLevel(const std::string& text, int32_t& out) {
    static const struct {
        const char* name;
        int32_t level;
    } kNames[] = {{"SNDLVL_NONE", 0},  {"SNDLVL_IDLE", 60},    {"SNDLVL_STATIC", 66},
                  {"SNDLVL_NORM", 75}, {"SNDLVL_TALKING", 80}, {"SNDLVL_GUNFIRE", 140}};
    for (const auto& n : kNames)
        if (SameName(text, n.name)) {
            out = n.level;
            return true;
        }
    std::string digits = text;
    const std::string lower = Lower(text.c_str());
    // "SNDLVL_80dB" has 11 characters: 7 of prefix and 2 of suffix leave substr(7, 2), "80". The
    // size test makes sure at least one character stands between them. Text in another form goes
    // to ParseInt whole.
    if (lower.rfind("sndlvl_", 0) == 0 && lower.size() > 9 && lower.compare(lower.size() - 2, 2, "db") == 0)
        digits = text.substr(7, text.size() - 9);
    return ParseInt(digits, 0, 255, out);
}

}  // namespace

// ---- The engine's sound output -------------------------------------------

float FakeEngineSound::GetSoundDuration(const char* sample) {
    const auto it = m_durations.find(sample ? sample : "");
    return it == m_durations.end() ? 0.0f : it->second;
}

void FakeEngineSound::EmitSound(IRecipientFilter& filter, int32_t entityIndex, int32_t channel,
                                const char* sample, float volume, int32_t soundLevel, int32_t flags,
                                int32_t pitch, const Vector* origin, const Vector* direction,
                                const CUtlVector<Vector>* origins, bool updatePositions, float startTime,
                                int32_t speakerEntity) {
    EmittedSound sound;
    // The count comes from the client's filter; the engine would not trust it
    // past its own player slots either.
    const int32_t count = std::min(filter.GetRecipientCount(), 255);
    for (int32_t i = 0; i < count; ++i) sound.recipients.push_back(filter.GetRecipientIndex(i));
    sound.reliable = filter.IsReliable();
    sound.entityIndex = entityIndex;
    sound.channel = channel;
    sound.sample = sample ? sample : "";
    sound.volume = volume;
    sound.soundLevel = soundLevel;
    sound.flags = flags;
    sound.pitch = pitch;
    // The pointers belong to the caller, so the origin is copied out, and for the direction only
    // its presence is kept.
    sound.hasOrigin = origin != nullptr;
    if (origin) sound.origin = *origin;
    sound.hasDirection = direction != nullptr;
    sound.extraOrigins = origins ? -1 : 0;  // present; the count is the client's container's
    sound.updatePositions = updatePositions;
    sound.startTime = startTime;
    sound.speaker = speakerEntity;
    m_emitted.push_back(sound);

    std::string to;
    for (int32_t r : sound.recipients) {
        // Each index brings its own leading space, which is why the format below has none between
        // "to" and its argument.
        to += ' ';
        to += std::to_string(r);
    }
    // Entity 3 playing a.wav on channel 6 gets the key "3/6/a.wav". StopSound has to build the
    // same text, letter case included, or the sound would stay marked as playing.
    const std::string key = std::to_string(entityIndex) + "/" + std::to_string(channel) + "/" + sound.sample;
    // A change flag counts as a change only while the key is playing; otherwise the log line says
    // "play". Both tests must come before the insert below, which would make every sound look
    // already started.
    const bool change = (flags & 0x3) != 0 && m_playing.count(key) != 0;
    if ((flags & 0x3) == 0 && m_playing.count(key) != 0) {
        ++m_restarts;
        ++m_restartsOf[key];
    }
    m_playing.insert(key);
    m_volumes[key] = volume;
    m_log.push_back(FormatText("%s ent %d chan %d '%s' vol %.2f lvl %d pitch %d flags 0x%x to%s",
                               change ? "change" : "play", entityIndex, channel, sound.sample.c_str(),
                               static_cast<double>(volume), soundLevel, pitch, static_cast<unsigned>(flags),
                               to.empty() ? " nobody" : to.c_str()));
}

void FakeEngineSound::StopSound(int32_t entityIndex, int32_t channel, const char* sample) {
    // The stop is recorded and logged even when nothing was playing under that key.
    m_stopped.push_back(StoppedSound{entityIndex, channel, sample ? sample : ""});
    m_playing.erase(std::to_string(entityIndex) + "/" + std::to_string(channel) + "/" +
                    (sample ? sample : ""));
    m_log.push_back(FormatText("stop ent %d chan %d '%s'", entityIndex, channel, sample ? sample : ""));
}

void FakeEngineSound::SetPlayerSoundEffect(int32_t playerIndex, int32_t effect, bool immediate) {
    m_calls.push_back(std::to_string(playerIndex) + " " + std::to_string(effect) + " " +
                      (immediate ? "immediate" : "faded"));
}

void FakeEngineSound::EmitAmbientSound(const char* sample, float volume, int32_t pitch, int32_t flags,
                                       float /*delay*/) {
    const std::string name = sample ? sample : "";
    // The engine knows ambient sounds by name, letter case ignored.
    std::string key = "ambient/" + name;
    // Only the key is lowered; the log lines show the name as the caller spelled it.
    for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const char* what = "start";
    // The stop flag is looked at first, so it wins over a volume flag in the same call. The volume
    // is dropped with the key, and VolumeOf then answers 0.
    if (flags & 0x4) {
        m_playing.erase(key);
        m_volumes.erase(key);
        m_log.push_back(FormatText("ambient stop '%s'", name.c_str()));
        return;
    }
    // A volume change of a playing sound is no restart, so it skips the count below. It still
    // marks the sound as playing.
    if (flags & 0x1) {
        what = "volume";
    } else if (m_playing.count(key)) {
        ++m_restarts;
        ++m_restartsOf[key];
    }
    m_playing.insert(key);
    m_volumes[key] = volume;
    m_log.push_back(FormatText("ambient %s '%s' vol %.2f pitch %d", what, name.c_str(),
                               static_cast<double>(volume), pitch));
}

void FakeEngineSound::SetRoomType(IRecipientFilter& /*filter*/, int32_t roomType) {
    m_calls.push_back("room " + std::to_string(roomType));
}

void FakeEngineSound::SetPlayerDSP(IRecipientFilter& /*filter*/, int32_t dspType, bool fastReset) {
    m_calls.push_back("dsp " + std::to_string(dspType) + (fastReset ? " fast" : " faded"));
}

float FakeEngineSound::VolumeOf(const std::string& key) const {
    // Looked up with find because operator[] would add the key, which a const method cannot do.
    const auto found = m_volumes.find(key);
    return found == m_volumes.end() ? 0.0f : found->second;
}

// ---- The sound-script module ---------------------------------------------

void FakeSoundEmitter::Clear() {
    // Empties the table, so indexes and entry pointers handed out before must not be used again.
    // The attached file system and the counts of inits, shutdowns and refusals are kept.
    m_scripts.clear();
    m_overrides.clear();
    m_waveSymbols.clear();
    m_precached.clear();
    m_texts.clear();
    m_overrideFiles.clear();
    m_strict = false;
    m_failInit = false;
    m_lookups = 0;
}

bool FakeSoundEmitter::Init() {
    // Counted before the failure test, so failed attempts show in Inits() too.
    ++m_inits;
    if (m_failInit) return false;
    // Reading the texts again does not double the table, since AddScript replaces an entry of the
    // same name in place.
    for (const std::string& text : m_texts) ParseScripts(text);
    return true;
}

FakeSoundEmitter::Entry* FakeSoundEmitter::FindEntry(const char* name) {
    const int32_t index = IndexOf(name);
    return index < 0 ? nullptr : &m_scripts[static_cast<size_t>(index)];
}

int32_t FakeSoundEmitter::IndexOf(const char* name) const {
    if (!name || !*name) return -1;
    // Searched in table order, so an index found here is the position the other methods take.
    for (size_t i = 0; i < m_scripts.size(); ++i)
        if (SameName(m_scripts[i].script.name, name)) return static_cast<int32_t>(i);
    return -1;
}

void FakeSoundEmitter::AddScript(const SoundScriptEntry& entry) {
    // Replacing in place keeps the index callers may hold. Clearing overrideOnly gives the entry a
    // script of its own, which still answers after the overrides are cleared.
    if (Entry* known = FindEntry(entry.name.c_str())) {
        known->script = entry;
        known->overrideOnly = false;
        return;
    }
    Entry added;
    added.script = entry;
    m_scripts.push_back(added);
}

const SoundScriptEntry* FakeSoundEmitter::Resolve(int32_t index) {
    if (index < 0 || index >= static_cast<int32_t>(m_scripts.size())) return nullptr;
    const Entry& entry = m_scripts[static_cast<size_t>(index)];
    // An override wins over the table's entry of the same name. The pointer returned leads into
    // m_overrides or m_scripts, so one taken from an override ends with ClearSoundOverrides.
    if (!m_overrides.empty()) {
        const auto it = m_overrides.find(Lower(entry.script.name.c_str()));
        if (it != m_overrides.end()) return &it->second;
    }
    // An entry made only for an override has no script to fall back on. After the overrides are
    // cleared its index still has a name but resolves to null.
    return entry.overrideOnly ? nullptr : &entry.script;
}

int32_t FakeSoundEmitter::GetSoundIndex(const char* soundName) {
    // Counts every request, even one with an empty name or one that fails.
    ++m_lookups;
    if (!soundName || !*soundName) return -1;
    int32_t index = IndexOf(soundName);
    if (index < 0) {
        // An overridden name is known even to a strict module. It gets a table entry holding just
        // the name, because callers need an index and Resolve finds the override through that
        // name.
        const bool overridden = m_overrides.count(Lower(soundName)) != 0;
        if (m_strict && !overridden) return -1;
        Entry added;
        added.script.name = soundName;
        if (overridden) {
            added.overrideOnly = true;
        } else {
            // Lenient: the name is its own wave.
            added.script.waves.emplace_back(soundName);
        }
        m_scripts.push_back(added);
        index = static_cast<int32_t>(m_scripts.size() - 1);
    }
    // The table's spelling is noted, not the caller's, so asking for one sound in two letter cases
    // lists it once.
    const std::string& name = m_scripts[static_cast<size_t>(index)].script.name;
    if (std::find(m_precached.begin(), m_precached.end(), name) == m_precached.end())
        m_precached.push_back(name);
    return index;
}

const char* FakeSoundEmitter::GetSoundName(int32_t index) {
    if (index < 0 || index >= static_cast<int32_t>(m_scripts.size())) return nullptr;
    return m_scripts[static_cast<size_t>(index)].script.name.c_str();
}

int32_t FakeSoundEmitter::GetActorGender(const char* actorModel) {
    const std::string lower = Lower(actorModel);
    // "female" contains "male", so it has to be looked for first; the other way round every female
    // model would count as male.
    if (lower.find("female") != std::string::npos) return kGenderFemale;
    if (lower.find("male") != std::string::npos) return kGenderMale;
    return kGenderNone;
}

void FakeSoundEmitter::Fill(const SoundScriptEntry& entry, int32_t gender, SoundParams_t& params) const {
    params.channel = entry.channel;
    params.volume = entry.volume;
    params.pitchlow = entry.pitch;
    // "95,105" gives 95 and 105 and a middle of 100. A single "95" leaves pitchHigh at -1, so both
    // bounds and the middle are 95. The division drops a half: 95 and 100 give 97.
    params.pitchhigh = entry.pitchHigh < 0 ? entry.pitch : entry.pitchHigh;
    // The middle of the range, so that what plays can be worked out.
    params.pitch = (params.pitchlow + params.pitchhigh) / 2;
    params.soundlevel = entry.soundLevel;
    params.play_to_owner_only = entry.playToOwnerOnly;
    params.delay_msec = entry.delayMsec;
    const std::vector<std::string>* waves = &entry.waves;
    // A gender list replaces the common waves only when it has entries, so a script without
    // variants plays the same wave for all actors.
    if (gender == kGenderMale && !entry.maleWaves.empty()) waves = &entry.maleWaves;
    if (gender == kGenderFemale && !entry.femaleWaves.empty()) waves = &entry.femaleWaves;
    // A name too long for the field is cut and still ends in a terminator. The "%s" keeps a
    // percent sign in a wave name from being read as a format.
    std::snprintf(params.soundname, sizeof params.soundname, "%s",
                  waves->empty() ? "" : waves->front().c_str());
}

bool FakeSoundEmitter::GetParametersForSound(const char* soundName, SoundParams_t& params, int32_t gender,
                                             bool) {
    if (!soundName || !*soundName) return false;
    // Uses IndexOf and not GetSoundIndex, so asking for parameters adds no table entry, no lookup
    // and no precached name.
    const int32_t index = IndexOf(soundName);
    if (const SoundScriptEntry* entry = index >= 0 ? Resolve(index) : nullptr) {
        Fill(*entry, gender, params);
        return true;
    }
    // Reached for names that no table entry has, since Resolve already looks up the override of
    // those that do.
    if (!m_overrides.empty()) {
        const auto it = m_overrides.find(Lower(soundName));
        if (it != m_overrides.end()) {
            Fill(it->second, gender, params);
            return true;
        }
    }
    // An index at this point means an entry whose override was cleared. It is refused even by a
    // lenient module; only names missing from the table are taken as their own wave.
    if (m_strict || index >= 0) return false;
    SoundScriptEntry asGiven;
    asGiven.waves.emplace_back(soundName);
    Fill(asGiven, gender, params);
    return true;
}

bool FakeSoundEmitter::GetParametersForSoundEx(const char* soundName, int32_t& handle, SoundParams_t& params,
                                               int32_t gender, bool) {
    // The index found is written back, so a caller who keeps the handle skips the name search next
    // time. With any other handle the name is not looked at. If the search fails the handle stays
    // -1, which Resolve answers with null.
    if (handle == -1) handle = GetSoundIndex(soundName);
    const SoundScriptEntry* entry = Resolve(handle);
    if (!entry) return false;
    Fill(*entry, gender, params);
    return true;
}

uint16_t FakeSoundEmitter::Symbol(const std::string& wave) {
    // The same wave always gets the number of its first appearance, and that number is the
    // position GetWaveName reads.
    for (size_t i = 0; i < m_waveSymbols.size(); ++i)
        if (m_waveSymbols[i] == wave) return static_cast<uint16_t>(i);
    m_waveSymbols.push_back(wave);
    return static_cast<uint16_t>(m_waveSymbols.size() - 1);
}

const char* FakeSoundEmitter::GetWaveName(uint16_t wave) {
    return wave < m_waveSymbols.size() ? m_waveSymbols[wave].c_str() : nullptr;
}

CSoundParametersInternal* FakeSoundEmitter::InternalParametersForSound(int32_t index) {
    const SoundScriptEntry* script = Resolve(index);
    if (!script) return nullptr;
    Entry& entry = m_scripts[static_cast<size_t>(index)];
    // Rebuilt on each call, because an override may have come or gone since the last one. The
    // script may belong to an override, but the result is stored in the table's entry, so each
    // index has storage of its own.
    entry.symbols.clear();
    for (const std::string& wave : script->waves) entry.symbols.push_back(Symbol(wave));
    entry.internal.channel = script->channel;
    // Taken after the loop, since push_back may move the buffer. The entry owns the symbols; the
    // next call for the same index refills them, and pointers kept from this one should not be
    // used past it.
    entry.internal.waves = entry.symbols.data();
    entry.internal.waveCount = static_cast<int32_t>(entry.symbols.size());
    return &entry.internal;
}

const char* FakeSoundEmitter::GetWavFileForToken(const char* token) {
    if (!token || !*token) return nullptr;
    for (size_t i = 0; i < m_scripts.size(); ++i) {
        // Going through Resolve means an override's caption and waves are the ones compared and
        // returned. The first match in table order wins.
        const SoundScriptEntry* entry = Resolve(static_cast<int32_t>(i));
        if (!entry || entry->waves.empty()) continue;
        if (SameName(entry->name, token) || (!entry->caption.empty() && SameName(entry->caption, token)))
            return entry->waves.front().c_str();
    }
    return nullptr;
}

void FakeSoundEmitter::AddSoundOverrides(const char* scriptFile) {
    m_overrideFiles.emplace_back(scriptFile ? scriptFile : "");
    if (!m_fileSystem || !scriptFile) return;
    void* buffer = nullptr;
    int32_t size = 0;
    if (!m_fileSystem->ReadWholeFile(scriptFile, "GAME", &buffer, &size) || !buffer) return;
    // The text is copied so that the buffer can be given back before parsing. A negative size is
    // raised to 0, because as a size_t it would become huge.
    const std::string text(static_cast<const char*>(buffer), static_cast<size_t>(std::max(size, 0)));
    m_fileSystem->FreeReadBuffer(buffer);
    std::vector<SoundScriptEntry> parsed;
    Parse(text, parsed);
    // Files add up: a name in a later file replaces the same name from an earlier one, and other
    // names stay until the overrides are cleared.
    for (const SoundScriptEntry& entry : parsed) m_overrides[Lower(entry.name.c_str())] = entry;
}

void FakeSoundEmitter::ClearSoundOverrides() { m_overrides.clear(); }

int32_t FakeSoundEmitter::ParseScripts(const std::string& text) {
    std::vector<SoundScriptEntry> parsed;
    const int32_t taken = Parse(text, parsed);
    // Entries read before a broken block are still added, since Parse keeps them in its list when
    // it stops early. The count is of blocks, so two blocks with one name count as two.
    for (const SoundScriptEntry& entry : parsed) AddScript(entry);
    return taken;
}

int32_t FakeSoundEmitter::Parse(const std::string& text, std::vector<SoundScriptEntry>& out) {
    constexpr int32_t kTokenBytes = 256;
    char token[kTokenBytes];
    char value[kTokenBytes];
    const char* p = text.c_str();
    int32_t taken = 0;
    auto refuse = [this](const std::string& name, const char* why) {
        // Counts messages and not blocks: a block with two bad keys adds two.
        ++m_refusals;
        std::printf("sound scripts: \"%s\" refused: %s\n", name.c_str(), why);
    };
    while ((p = ParseTextToken(p, token, kTokenBytes)) != nullptr) {
        SoundScriptEntry entry;
        entry.name = token;
        const char* open = ParseTextToken(p, token, kTokenBytes);
        // Without an opening brace there is no telling where the next block begins, so reading
        // stops for the whole text.
        if (!open || std::strcmp(token, "{") != 0) {
            refuse(entry.name, "no block");
            return taken;
        }
        p = open;
        bool bad = false;
        bool closed = false;
        while ((p = ParseTextToken(p, token, kTokenBytes)) != nullptr) {
            if (std::strcmp(token, "}") == 0) {
                closed = true;
                break;
            }
            const char* next = ParseTextToken(p, value, kTokenBytes);
            // A key without a value means the text ran out, and the block is then reported as
            // unclosed.
            if (!next) break;
            p = next;
            const std::string key = Lower(token);
            const std::string v = value;
            bool ok = true;
            if (key == "channel") {
                ok = ParseInt(v, 0, 7, entry.channel);
            } else if (key == "volume") {
                ok = ParseFloat(v, 0.0f, 1.0f, entry.volume);
            } else if (key == "pitch") {
                const size_t comma = v.find(',');
                // For "95,105" the comma is at 2, so the parts are "95" and "105". Without a comma
                // substr takes the whole text. The low bound serves as the lower limit of the high
                // one, so "105,95" is refused.
                ok = ParseInt(v.substr(0, comma), 1, 255, entry.pitch);
                if (ok && comma != std::string::npos)
                    ok = ParseInt(v.substr(comma + 1), entry.pitch, 255, entry.pitchHigh);
            } else if (key == "soundlevel") {
                ok = ParseLevel(v, entry.soundLevel);
            } else if (key == "delay") {
                ok = ParseInt(v, 0, 60000, entry.delayMsec);
            } else if (key == "wave") {
                entry.waves.push_back(v);
            } else if (key == "wave_male") {
                entry.maleWaves.push_back(v);
            } else if (key == "wave_female") {
                entry.femaleWaves.push_back(v);
            } else if (key == "caption") {
                entry.caption = v;
            } else if (key == "owneronly") {
                // Any value but "1" means false and is not refused.
                entry.playToOwnerOnly = v == "1";
            } else {
                // The value of an unknown key was already read above, so the pairs after it stay
                // in step.
                ok = false;
            }
            if (!ok) {
                refuse(entry.name, ("bad \"" + key + "\"").c_str());
                // The block is read on to its closing brace, so that the next one starts at the
                // right place.
                bad = true;
            }
        }
        // Must return here: when the text ends inside a block p is null, and the outer loop would
        // go on reading from it.
        if (!closed) {
            refuse(entry.name, "unclosed block");
            return taken;
        }
        // Only blocks with no earlier complaint are checked, to avoid a second message. Gender
        // waves alone are not enough, because Fill falls back on the common list.
        if (!bad && entry.waves.empty()) {
            refuse(entry.name, "no wave");
            bad = true;
        }
        if (bad) continue;
        out.push_back(entry);
        ++taken;
    }
    return taken;
}

void FakeEngineSound::Forget() {
    // The set of playing sounds stays, so a loop started before this call still counts as
    // restarted when it plays again. The total in Restarts() also runs on; only the counts by
    // sound begin anew.
    m_calls.clear();
    m_emitted.clear();
    m_stopped.clear();
    m_log.clear();
    m_restartsOf.clear();
}

bool FakeEngineSound::HoldsNothing() const {
    // Has to name the same containers as Forget, or a caller checking after Forget would get a
    // wrong answer.
    return m_calls.empty() && m_emitted.empty() && m_stopped.empty() && m_log.empty() && m_restartsOf.empty();
}

}  // namespace host
