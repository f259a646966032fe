// The host's stand-in for the engine's studio model cache: studio bytes
// registered by name (each gets a model-table index), the cache serial that
// moves when a test drops model data, virtual models of models with includes
// and animation blocks that stay away until a test loads them.
//
// Includes are merged by name, case-insensitively: the model's own bones are
// the master bones and an included bone maps to the master bone of the same
// name; sequences, animations, pose parameters, attachments and nodes of the
// model come first, then each include's in include order, an included item
// whose name is already present mapping onto that entry instead of adding
// one. Includes of includes are merged the same way, each model at most once.
// IK locks are appended as they are. Model bytes are hostile: the store reads
// them through bounded reads and builds no virtual model from bytes it
// cannot read.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/studiocache.h"

struct model_t;

namespace host {

class ModelTable;

class ModelStore {
public:
    explicit ModelStore(ModelTable& table);
    ~ModelStore();

    // Registers studio bytes under a name: a new studio model in the table,
    // or new bytes for the model of that name. Block b (from 1) is
    // blocks[b - 1]. Returns the model's index.
    int32_t Register(const char* name, std::vector<uint8_t> bytes,
                     std::vector<std::vector<uint8_t>> blocks = {});
    // Makes a registered animation block available; false when unknown.
    bool LoadAnimBlock(const char* name, int32_t block);
    // The cache drops and reloads every model: the serial moves, model bytes
    // move to new memory (so a stale pointer is caught by the sanitizer),
    // virtual models are rebuilt on demand and blocks are unloaded.
    void DropData();
    // While withheld, virtual models are answered null (not yet built).
    void WithholdVirtualModels(bool withhold) { m_withheld = withhold; }
    // Virtual models built since start.
    int32_t VirtualModelBuilds() const { return m_builds; }
    void Clear();

    uint32_t Serial() const { return m_serial; }
    const uint32_t* SerialAddress() const { return &m_serial; }

    // The calls behind "VModelInfoClient003".
    const model_t* FindModelByName(const char* name);
    uint8_t* GetStudioModel(const model_t* model);
    const StudioVirtualModel* GetVirtualModel(const uint8_t* header);
    uint8_t* GetGroupHeader(MDLHandle_t handle);
    const uint8_t* GetAnimBlock(const uint8_t* header, int32_t block, int32_t* bytes);
    int32_t GetAutoplayList(const uint8_t* header, const uint16_t** list);

private:
    struct Entry;
    struct Virtual;
    Entry* FindByHeader(const uint8_t* header);
    Entry* FindByIndex(int32_t index);
    std::unique_ptr<Virtual> Build(int32_t modelIndex);

    ModelTable& m_table;
    uint32_t m_serial = 1;
    bool m_withheld = false;
    int32_t m_builds = 0;
    std::map<int32_t, std::unique_ptr<Entry>> m_entries;  // by model index
};

}  // namespace host
