// The host level's client-side props: "scripts/propdata.txt", prop models
// with their collision text ("solid" and "break" blocks), "prop_data" key
// values, skin families and "placementOrigin" attachments, and entity text
// that places them. Tests and the default session share them.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace studiotest {
class RagdollCollision;
}

namespace host {

class FakeEngine;
class FakePhysicsEnvironment;

// The file's text: bases "Pottery" (health 25, explosive resistance of
// fire), "Stone" (base "Pottery", may be static), "Loop" and "Loop2" (bases
// of each other), "Self" (its own base) and the generic piece lists
// "BreakableModels" { "WoodChunks" (two models), "Empty" (none) }.
const char* PropDataFileText();
// Writes it as "scripts/propdata.txt" under a folder the file system reads.
void WritePropDataFile(const std::string& root);

// Model names of the set below.
constexpr const char* kPebbleModel = "models/props/pebble.mdl";
constexpr const char* kCrateModel = "models/props/crate.mdl";
constexpr const char* kVaseModel = "models/props/vase.mdl";
constexpr const char* kPlankModel = "models/props/plank.mdl";
constexpr const char* kShardModelFormat = "models/props/shard%d.mdl";          // 1..5
constexpr const char* kWoodChunkModelFormat = "models/gibs/wood_chunk%d.mdl";  // 1..2

// Registers the prop models with the engine's model table and keeps their
// collision data alive:
// - pebble: 4 x 4 x 4, mass 1, no prop data;
// - crate: 6 x 6 x 6, mass 10;
// - vase: 4 x 4 x 4, two skin families, a "placementOrigin" attachment at
//   (0, 0, 1), prop data { base "Pottery" }, the physics-gun interaction
//   "onbreak" "EXPLODE_FIRE" (and an empty "onlaunch"), five "break" blocks naming
//   shard1..shard5 (offsets 1..5 along x, fade time 5 s, fade distances
//   100 x i to 400, so shard5's range is refused);
// - plank: 64 x 16 x 32, prop data { breakable_model "WoodChunks"
//   breakable_count 3 health 1 physicsmode 3 }, no break blocks;
// - shard1..5: 2 x 2 x 2 pieces, one skin family; wood_chunk1..2 alike.
class PropModels {
public:
    explicit PropModels(FakeEngine& engine);
    ~PropModels();
    PropModels(const PropModels&) = delete;
    PropModels& operator=(const PropModels&) = delete;

    // Physics objects of the environment made from one of these models, and
    // the models' short names ("pebble", "vase", ...) in object order.
    int32_t CountObjects(const FakePhysicsEnvironment* environment, std::string* names) const;

    int32_t pebble = 0;
    int32_t crate = 0;
    int32_t vase = 0;
    int32_t plank = 0;
    int32_t shards[5] = {};
    int32_t chunks[2] = {};

private:
    int32_t Add(FakeEngine& engine, const std::string& name, float half, int32_t skins, bool placement,
                const std::string& collisionText, const std::string& keyValues);

    std::vector<std::unique_ptr<studiotest::RagdollCollision>> m_collisions;
    std::vector<std::string> m_shortNames;  // by m_collisions entry
};

// Entity text that places one pebble, one crate, one vase, one plank, a
// pebble with spawn flag 0x2000 and a light, in that order; the props stand
// from x = 300 eastwards, outside the session view's leaves, so the view's
// render lists stay the scene's own.
const char* PropMapText();

}  // namespace host
