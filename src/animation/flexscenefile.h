// Expression files (".kfe"): named sets of flex controller values, read in
// place from the bytes the file system loaded, and the game system that
// keeps every file loaded once for the client's life.
//
// Layout (little-endian 32-bit fields, offsets in bytes):
//   header   76 setting count, 80 setting offset, 88 index count, 92 index
//            offset, 96 controller-name count, 100 controller-name offset
//   setting  24 bytes: 0 name offset (from the setting), 4 kind, 8 entry
//            count, 16 current choice, 20 entry offset (from the setting)
//   entries  random settings 8 bytes {setting, weight}; value settings 12
//            bytes {controller, value (float), unused}
//   index    one int32 per phoneme code: a setting number or -1
//   names    one int32 per controller: offset of its name from the file start
#pragma once
#include <cstdint>

#include "frame/gamesystem.h"
#include "lattice/utlvector.h"

namespace kfe {
constexpr int32_t kNumSettings = 76;
constexpr int32_t kSettingIndex = 80;
constexpr int32_t kNumIndexes = 88;
constexpr int32_t kIndexIndex = 92;
constexpr int32_t kNumKeys = 96;
constexpr int32_t kKeyNameIndex = 100;
// The smallest file that holds every header field the client reads.
constexpr int32_t kHeaderBytes = 104;

constexpr int32_t kSettingBytes = 24;
constexpr int32_t kSettingName = 0;
constexpr int32_t kSettingKind = 4;
constexpr int32_t kSettingNumEntries = 8;
constexpr int32_t kSettingChoice = 16;
constexpr int32_t kSettingEntryIndex = 20;

constexpr int32_t kRandomEntryBytes = 8;  // {setting, weight}
constexpr int32_t kValueEntryBytes = 12;  // {controller, value, unused}

// A setting of this kind picks one of its entries' settings at random.
constexpr int32_t kKindRandom = 1;
}  // namespace kfe

// One loaded expression file. The bytes belong to the manager; every count
// and offset was checked once at load, so the accessors below only check
// the numbers a caller hands in. The current-choice field of random
// settings is written in place and shared by every entity.
class CFlexSceneFile {
public:
    CFlexSceneFile() = default;
    // `data` must have passed Validate with this size.
    CFlexSceneFile(uint8_t* data, int32_t size) : m_data(data), m_size(size) {}

    // Every count and offset of the file lies inside its `size` bytes and
    // every name ends inside it. On failure `why` names the first fault.
    static bool Validate(const uint8_t* data, int32_t size, const char** why);

    const uint8_t* Data() const { return m_data; }
    int32_t Size() const { return m_size; }

    int32_t SettingCount() const;
    bool IsValidSetting(int32_t setting) const { return setting >= 0 && setting < SettingCount(); }
    // The accessors taking a setting number need one below SettingCount().
    const char* SettingName(int32_t setting) const;
    int32_t SettingKind(int32_t setting) const;
    bool IsRandomSetting(int32_t setting) const { return SettingKind(setting) == kfe::kKindRandom; }
    int32_t SettingEntryCount(int32_t setting) const;
    int32_t CurrentChoice(int32_t setting) const;
    void SetCurrentChoice(int32_t setting, int32_t entry);
    // Entries of a random setting; `entry` below SettingEntryCount.
    int32_t RandomEntrySetting(int32_t setting, int32_t entry) const;
    int32_t RandomEntryWeight(int32_t setting, int32_t entry) const;
    // Entries of a value setting; `entry` below SettingEntryCount.
    int32_t ValueEntryController(int32_t setting, int32_t entry) const;
    float ValueEntryValue(int32_t setting, int32_t entry) const;

    // First setting whose name matches without case; -1 when none does.
    int32_t FindSetting(const char* name) const;

    // Viseme index: the setting for a phoneme code, -1 for a code outside
    // the table, an entry of -1 or an entry that names no setting.
    int32_t IndexCount() const;
    int32_t SettingForCode(int32_t code) const;

    int32_t ControllerCount() const;
    // "" outside 0..ControllerCount()-1.
    const char* ControllerName(int32_t controller) const;

private:
    int32_t Header(int32_t field) const;
    int32_t SettingBase(int32_t setting) const;
    int32_t EntryBase(int32_t setting, int32_t entry, int32_t entryBytes) const;

    uint8_t* m_data = nullptr;  // not owned
    int32_t m_size = 0;
};

// The value entries a setting leads to: those of the setting itself, or of
// the setting a random chain resolves to. `count` is -1 for a broken chain.
struct FlexSettingValues {
    const CFlexSceneFile* file = nullptr;
    int32_t setting = -1;
    int32_t count = -1;
};

// Picks an entry of a random setting, entry i with probability weight /
// total (the last entry when every weight is 0), and stores it as the
// setting's current choice. Nothing for other kinds.
void ChooseRandomSetting(CFlexSceneFile* file, int32_t setting);
// Follows current choices of random settings while they lead to another
// setting; the walk takes at most as many hops as the file has settings, so
// a file whose choices form a cycle ends instead of hanging.
int32_t ResolveSetting(const CFlexSceneFile* file, int32_t setting);
FlexSettingValues SettingValues(const CFlexSceneFile* file, int32_t setting);

// Longest name the cache keeps (without folder or extension); longer names
// are refused, since a cut name would match another file.
constexpr int32_t kExpressionNameBytes = 128;

class C_BaseFlex;

// Loads every expression file once and keeps it until Shutdown.
class CFlexSceneFileManager : public CAutoGameSystem {
public:
    CFlexSceneFileManager();
    ~CFlexSceneFileManager() override;

    // Loads "phonemes", "phonemes_weak" and "phonemes_strong"; always true.
    bool Init() override;
    void Shutdown() override;

    // The cached file of that name (any letter case), else with `load` the
    // file read from "expressions/<name>.kfe". With an entity, the entity
    // gets its translation for the file. Null for a name that is refused,
    // missing or fails its check (the check warns once per load attempt).
    CFlexSceneFile* FindExpressionFile(C_BaseFlex* entity, const char* name, bool load);

    int32_t FileCount() const { return m_files.Count(); }
    // Whole-file reads made so far, for tests that check the cache.
    int32_t ReadCount() const { return m_reads; }

    // True when a name may become part of "expressions/%s.kfe": not empty,
    // short enough, no absolute path, drive ':' or ".." component.
    static bool IsAcceptableName(const char* name);

private:
    struct Entry {
        char name[kExpressionNameBytes] = {};
        void* buffer = nullptr;  // owned; handed back to the file system
        CFlexSceneFile file;
    };
    CUtlVector<Entry*> m_files;  // owned
    int32_t m_reads = 0;
};

// The module's single manager.
CFlexSceneFileManager& FlexSceneFileManager();
