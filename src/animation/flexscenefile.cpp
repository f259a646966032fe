// Expression files: the one check at load, the accessors over the checked
// bytes, the setting walks and the game system that caches the files.
#include "animation/flexscenefile.h"

#include <cstring>

#include "animation/c_baseflex.h"
#include "animation/studio.h"
#include "engine/filesystem.h"
#include "frame/engineinterfaces.h"
#include "frame/enginerandomdraw.h"
#include "lattice/strtools.h"
#include "plinth/dbg.h"
#include "trellis/trellis.h"

namespace {

// The check's view of the file: every range is tested in 64 bits, so no
// count or offset can wrap.
struct FileCheck {
    const uint8_t* data;
    int64_t size;
    int64_t lastZero;  // position of the last 0 byte; -1 when there is none

    // Reads without a check of its own, so the caller must first have shown that the four bytes
    // lie in the file.
    int32_t I32(int64_t at) const { return studio::ReadI32(data + at); }
    // A count of 0 may sit right at the end of the file. In 200 bytes, four 24-byte records at 104
    // just fit (96 <= 96), and five do not.
    bool Fits(int64_t at, int64_t count, int64_t bytes) const {
        return at >= 0 && count >= 0 && at <= size && count * bytes <= size - at;
    }
    // A name starting at `at` ends inside the file exactly when some 0 byte
    // lies at or after it.
    bool Name(int64_t at) const { return at >= 0 && at < size && at <= lastZero; }
};

}  // namespace

// ===========================================================================
// The check

bool CFlexSceneFile::Validate(const uint8_t* data, int32_t size, const char** why) {
    // Gives the reason somewhere to go when the caller passes no pointer, so the writes below need
    // no test.
    const char* unused;
    if (!why) why = &unused;
    auto fail = [why](const char* reason) {
        *why = reason;
        return false;
    };
    // Must come first: the header fields read below reach up to byte 103.
    if (!data || size < kfe::kHeaderBytes) return fail("header");
    FileCheck c{data, size, -1};
    // One backward scan finds the last 0 byte, after which each name test is a single comparison
    // instead of a scan.
    for (int64_t i = size - 1; i >= 0; --i) {
        if (data[i] == 0) {
            c.lastZero = i;
            break;
        }
    }

    const int32_t numSettings = c.I32(kfe::kNumSettings);
    const int64_t settings = c.I32(kfe::kSettingIndex);
    // The whole record range is proved before the loop reads a field from any record.
    if (!c.Fits(settings, numSettings, kfe::kSettingBytes)) return fail("setting records");
    for (int32_t s = 0; s < numSettings; ++s) {
        const int64_t base = settings + static_cast<int64_t>(s) * kfe::kSettingBytes;
        if (!c.Name(base + c.I32(base + kfe::kSettingName))) return fail("setting name");
        // Every kind other than random is measured with the larger value entries. Only ranges are
        // checked here; the setting numbers held in random entries and in the viseme index are
        // tested by ResolveSetting and SettingForCode when they are used.
        const int64_t entryBytes = c.I32(base + kfe::kSettingKind) == kfe::kKindRandom
                                       ? kfe::kRandomEntryBytes
                                       : kfe::kValueEntryBytes;
        if (!c.Fits(base + c.I32(base + kfe::kSettingEntryIndex), c.I32(base + kfe::kSettingNumEntries),
                    entryBytes))
            return fail("setting entries");
    }

    if (!c.Fits(c.I32(kfe::kIndexIndex), c.I32(kfe::kNumIndexes), 4)) return fail("viseme index");

    const int32_t numKeys = c.I32(kfe::kNumKeys);
    const int64_t keys = c.I32(kfe::kKeyNameIndex);
    // Offsets in this table count from the file start, while a setting's name and entry offsets
    // count from its own record.
    if (!c.Fits(keys, numKeys, 4)) return fail("controller name table");
    for (int32_t k = 0; k < numKeys; ++k)
        if (!c.Name(c.I32(keys + static_cast<int64_t>(k) * 4))) return fail("controller name");
    *why = nullptr;
    return true;
}

// ===========================================================================
// Accessors

int32_t CFlexSceneFile::Header(int32_t field) const { return m_data ? studio::ReadI32(m_data + field) : 0; }

// A default-constructed file has no data and counts 0 settings, so IsValidSetting refuses every
// number before an accessor can touch the null pointer.
int32_t CFlexSceneFile::SettingCount() const { return Header(kfe::kNumSettings); }

int32_t CFlexSceneFile::SettingBase(int32_t setting) const {
    return Header(kfe::kSettingIndex) + setting * kfe::kSettingBytes;
}

// The stored offset is relative to the setting record. With records at 104, setting 2 starts at
// 152; an entry offset of 48 puts its entry 1 of 12 bytes at 152 + 48 + 12 = 212.
int32_t CFlexSceneFile::EntryBase(int32_t setting, int32_t entry, int32_t entryBytes) const {
    const int32_t base = SettingBase(setting);
    return base + studio::ReadI32(m_data + base + kfe::kSettingEntryIndex) + entry * entryBytes;
}

// The text is not copied: the pointer leads into the file's bytes and is good only while the
// manager keeps the buffer.
const char* CFlexSceneFile::SettingName(int32_t setting) const {
    const int32_t base = SettingBase(setting);
    return reinterpret_cast<const char*>(m_data + base + studio::ReadI32(m_data + base + kfe::kSettingName));
}

int32_t CFlexSceneFile::SettingKind(int32_t setting) const {
    return studio::ReadI32(m_data + SettingBase(setting) + kfe::kSettingKind);
}

int32_t CFlexSceneFile::SettingEntryCount(int32_t setting) const {
    return studio::ReadI32(m_data + SettingBase(setting) + kfe::kSettingNumEntries);
}

int32_t CFlexSceneFile::CurrentChoice(int32_t setting) const {
    return studio::ReadI32(m_data + SettingBase(setting) + kfe::kSettingChoice);
}

// Changes the loaded bytes, not the file on disk. The entry is stored unchecked; ResolveSetting
// tests the range when it reads the choice back.
void CFlexSceneFile::SetCurrentChoice(int32_t setting, int32_t entry) {
    studio::WriteI32(m_data + SettingBase(setting) + kfe::kSettingChoice, entry);
}

int32_t CFlexSceneFile::RandomEntrySetting(int32_t setting, int32_t entry) const {
    return studio::ReadI32(m_data + EntryBase(setting, entry, kfe::kRandomEntryBytes));
}

int32_t CFlexSceneFile::RandomEntryWeight(int32_t setting, int32_t entry) const {
    return studio::ReadI32(m_data + EntryBase(setting, entry, kfe::kRandomEntryBytes) + 4);
}

int32_t CFlexSceneFile::ValueEntryController(int32_t setting, int32_t entry) const {
    return studio::ReadI32(m_data + EntryBase(setting, entry, kfe::kValueEntryBytes));
}

float CFlexSceneFile::ValueEntryValue(int32_t setting, int32_t entry) const {
    return studio::ReadF32(m_data + EntryBase(setting, entry, kfe::kValueEntryBytes) + 4);
}

int32_t CFlexSceneFile::FindSetting(const char* name) const {
    if (!name) return -1;
    const int32_t n = SettingCount();
    for (int32_t s = 0; s < n; ++s)
        if (V_CompareNoCase(SettingName(s), name) == 0) return s;
    return -1;
}

int32_t CFlexSceneFile::IndexCount() const { return Header(kfe::kNumIndexes); }

int32_t CFlexSceneFile::SettingForCode(int32_t code) const {
    if (code < 0 || code >= IndexCount()) return -1;
    const int32_t setting = studio::ReadI32(m_data + Header(kfe::kIndexIndex) + code * 4);
    return IsValidSetting(setting) ? setting : -1;
}

int32_t CFlexSceneFile::ControllerCount() const { return Header(kfe::kNumKeys); }

const char* CFlexSceneFile::ControllerName(int32_t controller) const {
    if (controller < 0 || controller >= ControllerCount()) return "";
    return reinterpret_cast<const char*>(
        m_data + studio::ReadI32(m_data + Header(kfe::kKeyNameIndex) + controller * 4));
}

// ===========================================================================
// Setting walks

void ChooseRandomSetting(CFlexSceneFile* file, int32_t setting) {
    if (!file || !file->IsValidSetting(setting) || !file->IsRandomSetting(setting)) return;
    const int32_t n = file->SettingEntryCount(setting);
    // Reservoir choice: entry i replaces the choice so far with probability
    // weight(i) / sum(0..i), which leaves entry i chosen with weight / total.
    // Weights are file data: negative ones count as 0 and the running sum
    // saturates, so the draw's range stays a valid one.
    int32_t sum = 0;
    int32_t choice = file->CurrentChoice(setting);
    for (int32_t i = 0; i < n; ++i) {
        int32_t weight = file->RandomEntryWeight(setting, i);
        if (weight < 0) weight = 0;
        // The comparison is arranged so that it cannot overflow itself. Weights 1 and 3 give sums
        // 1 and 4: entry 0 is taken first, then entry 1 replaces it on draws 0 to 2 out of 0 to 3.
        sum = weight > INT32_MAX - sum ? INT32_MAX : sum + weight;
        // While the sum is 0 there is no valid range to draw from. The choice just follows along
        // until the first positive weight, whose draw is always below it and so replaces the
        // choice.
        if (sum == 0) {
            choice = i;
            continue;
        }
        const int32_t draw = EngineRandomInt(0, sum - 1);
        if (draw < weight) choice = i;
    }
    // A setting without entries keeps the choice it has.
    if (n > 0) file->SetCurrentChoice(setting, choice);
}

int32_t ResolveSetting(const CFlexSceneFile* file, int32_t setting) {
    if (!file || !file->IsValidSetting(setting)) return -1;
    const int32_t hops = file->SettingCount();
    for (int32_t i = 0; i < hops && file->IsRandomSetting(setting); ++i) {
        const int32_t choice = file->CurrentChoice(setting);
        // Stopping here returns the random setting itself, which is how SettingValues recognises a
        // chain that leads nowhere. A cycle ends the same way, once the hops are used up.
        if (choice < 0 || choice >= file->SettingEntryCount(setting)) break;
        const int32_t next = file->RandomEntrySetting(setting, choice);
        if (!file->IsValidSetting(next)) break;
        setting = next;
    }
    return setting;
}

FlexSettingValues SettingValues(const CFlexSceneFile* file, int32_t setting) {
    FlexSettingValues out;
    const int32_t resolved = ResolveSetting(file, setting);
    // A null file resolves to -1, so the first test keeps the second from dereferencing it. The
    // count of -1 stays distinct from 0, which is a value setting without entries.
    if (resolved < 0 || file->IsRandomSetting(resolved)) return out;
    out.file = file;
    out.setting = resolved;
    out.count = file->SettingEntryCount(resolved);
    return out;
}

// ===========================================================================
// The manager

namespace {
CFlexSceneFileManager g_FlexSceneFileManager;
}

CFlexSceneFileManager& FlexSceneFileManager() { return g_FlexSceneFileManager; }

CFlexSceneFileManager::CFlexSceneFileManager() : CAutoGameSystem("CFlexSceneFileManager") {}

// Harmless after an explicit Shutdown, which leaves the list empty.
CFlexSceneFileManager::~CFlexSceneFileManager() { Shutdown(); }

// The results are ignored, so a missing phoneme file does not stop start-up.
bool CFlexSceneFileManager::Init() {
    FindExpressionFile(nullptr, "phonemes", true);
    FindExpressionFile(nullptr, "phonemes_weak", true);
    FindExpressionFile(nullptr, "phonemes_strong", true);
    return true;
}

// Ends the life of every CFlexSceneFile pointer and name pointer handed out. Entries of damaged
// files have no buffer to give back.
void CFlexSceneFileManager::Shutdown() {
    for (int32_t i = 0; i < m_files.Count(); ++i) {
        Entry* e = m_files[i];
        if (e->buffer && g_pFileSystem) g_pFileSystem->FreeReadBuffer(e->buffer);
        delete e;
    }
    m_files.ClearAndFree();
}

bool CFlexSceneFileManager::IsAcceptableName(const char* name) {
    if (!name || !*name) return false;
    // The length must leave room for the terminator, so the copy into Entry::name is never cut and
    // later lookups match.
    if (static_cast<int32_t>(std::strlen(name)) >= kExpressionNameBytes) return false;
    if (name[0] == '/' || name[0] == '\\' || std::strchr(name, ':')) return false;
    // ".." as a whole component climbs out of the folder; inside a name it
    // is harmless.
    for (const char* p = name; *p;) {
        // Each pass takes one component up to the next slash of either kind: "a/../b" is refused,
        // "a..b" is accepted.
        const char* end = p;
        while (*end && *end != '/' && *end != '\\') ++end;
        if (end - p == 2 && p[0] == '.' && p[1] == '.') return false;
        p = *end ? end + 1 : end;
    }
    return true;
}

CFlexSceneFile* CFlexSceneFileManager::FindExpressionFile(C_BaseFlex* entity, const char* name, bool load) {
    if (!name) return nullptr;
    for (int32_t i = 0; i < m_files.Count(); ++i) {
        Entry* e = m_files[i];
        if (V_CompareNoCase(e->name, name) != 0) continue;
        // A file that failed its check stays known, so it warns only once.
        if (!e->buffer) return nullptr;
        // A cached file may be new to this entity, so its translation is built on first use and
        // skipped afterwards.
        if (entity && !entity->HasFlexTranslation(&e->file)) entity->BuildFlexTranslation(&e->file);
        return &e->file;
    }
    if (!load) return nullptr;
    if (!IsAcceptableName(name)) {
        DevWarning(1, "Expression file name \"%s\" refused\n", name);
        return nullptr;
    }
    if (!g_pFileSystem) return nullptr;

    // Large enough for any accepted name: 12 characters of folder, up to 127 of name, 4 of
    // extension and the terminator make 144 of 160 bytes.
    char path[kExpressionNameBytes + 32];
    V_FormatN(path, sizeof path, "expressions/%s.kfe", name);
    void* buffer = nullptr;
    int32_t size = 0;
    ++m_reads;
    // A failed read leaves no entry, so the next call with load set tries the disk again. The
    // counter above has already included this attempt.
    if (!g_pFileSystem->ReadWholeFile(path, "GAME", &buffer, &size) || !buffer) return nullptr;

    // Entries are allocated one by one and the list holds pointers, so the returned file address
    // stays put as the list grows.
    Entry* e = new Entry;
    if (!e) {
        g_pFileSystem->FreeReadBuffer(buffer);
        return nullptr;
    }
    V_CopyN(e->name, name, sizeof e->name);
    const char* why = nullptr;
    if (!CFlexSceneFile::Validate(static_cast<const uint8_t*>(buffer), size, &why)) {
        Warning("Expression file \"%s\" is damaged (%s) and is not used\n", path, why);
        g_pFileSystem->FreeReadBuffer(buffer);
        // Kept without its buffer, so later lookups find the name and return null without reading
        // the file again.
        m_files.Append(e);
        return nullptr;
    }
    e->buffer = buffer;
    e->file = CFlexSceneFile(static_cast<uint8_t*>(buffer), size);
    m_files.Append(e);
    if (entity) entity->BuildFlexTranslation(&e->file);
    return &e->file;
}
