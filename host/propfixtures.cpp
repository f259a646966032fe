/*
 * Supplies prop test data as text and as models registered with the fake engine. The PropModels
 * constructor passes each model through Add, which builds a one-bone model, registers it, and
 * appends its collision object and short name to two parallel lists. CountObjects later walks an
 * environment's physics objects and finds their models again by comparing collision pointers with
 * the first of those lists.
 */
#include "host/propfixtures.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <utility>

#include "host/fakeengine.h"
#include "host/fakephysics.h"
#include "tests/host/studiobuilder.h"

namespace host {

// The adjacent literals join into one string with static storage, so the pointer stays valid and
// the caller frees nothing.
const char* PropDataFileText() {
    return "\"PropData\"\n"
           "{\n"
           "  \"Pottery\" { \"health\" \"25\" \"dmg.club\" \"2\" \"multiplayer_break\" \"both\" }\n"
           "  \"Stone\" { \"base\" \"Pottery\" \"allowstatic\" \"1\" \"health\" \"80\" }\n"
           "  \"Loop\" { \"base\" \"Loop2\" }\n"
           "  \"Loop2\" { \"base\" \"Loop\" }\n"
           "  \"Self\" { \"base\" \"Self\" }\n"
           "  \"BreakableModels\"\n"
           "  {\n"
           "    \"WoodChunks\" { \"models/gibs/wood_chunk1.mdl\" \"1\" \"models/gibs/wood_chunk2.mdl\" \"1\" "
           "}\n"
           "    \"Empty\" { }\n"
           "  }\n"
           "}\n";
}

void WritePropDataFile(const std::string& root) {
    namespace fs = std::filesystem;
    const fs::path path = fs::path(root) / "scripts" / "propdata.txt";
    // An ofstream creates no folders, so "scripts" must exist before the file is opened.
    fs::create_directories(path.parent_path());
    // Binary mode keeps each "\n" a single byte on every platform. The temporary stream is flushed
    // and closed at the end of this statement, so the file can be read on return.
    std::ofstream(path, std::ios::binary) << PropDataFileText();
}

namespace {

// The format must take exactly one int. Text past 63 characters is cut off;
// "models/gibs/wood_chunk1.mdl" needs 27.
std::string Format(const char* format, int32_t n) {
    char text[64];
    std::snprintf(text, sizeof text, format, n);
    return text;
}

// The cast drops any fraction, so 2.0f is written as "2" rather than "2.000000".
std::string SolidText(float mass) {
    return "solid { index 0 name body surfaceprop default mass " +
           std::to_string(static_cast<int32_t>(mass)) + " }\n";
}

}  // namespace

PropModels::PropModels(FakeEngine& engine) {
    pebble = Add(engine, kPebbleModel, 2.0f, 1, false, SolidText(1), "");
    crate = Add(engine, kCrateModel, 3.0f, 1, false, SolidText(10), "");
    std::string breaks = SolidText(2);
    // The blocks follow the solid in the same text. For i = 3 the offset is "3 0 0" and the fade
    // runs from 300 to 400; for i = 5 the minimum, 500, lies past the maximum.
    for (int32_t i = 1; i <= 5; ++i)
        breaks += "break { model \"props/shard" + std::to_string(i) + "\" offset \"" + std::to_string(i) +
                  " 0 0\" fadetime 5 fademindist " + std::to_string(100 * i) + " fademaxdist 400 }\n";
    vase = Add(engine, kVaseModel, 2.0f, 2, true, breaks,
               "\"mdlkeyvalue\" { \"prop_data\" { \"base\" \"Pottery\" } "
               "\"physgun_interactions\" { \"onbreak\" \"EXPLODE_FIRE\" \"onlaunch\" \"\" } }");
    plank =
        Add(engine, kPlankModel, 0.0f, 1, false, SolidText(2),
            "\"mdlkeyvalue\" { \"prop_data\" { \"breakable_model\" \"WoodChunks\" \"breakable_count\" \"3\" "
            "\"health\" \"1\" \"physicsmode\" \"3\" } }");
    // Add only makes cubes, so the plank passes a half size of 0 and gets its real box here, after
    // Add has written its own.
    if (model_t* m = engine.modelInfo.Edit(plank)) {
        m->mins = Vector(-32, -8, -16);
        m->maxs = Vector(32, 8, 16);
    }
    // Array slots count from 0 but model names from 1: shards[0] is shard1.
    for (int32_t i = 0; i < 5; ++i)
        shards[i] = Add(engine, Format(kShardModelFormat, i + 1), 1.0f, 1, false, SolidText(1), "");
    for (int32_t i = 0; i < 2; ++i)
        chunks[i] = Add(engine, Format(kWoodChunkModelFormat, i + 1), 1.0f, 1, false, SolidText(1), "");
}

// Defined here because the header only forward-declares RagdollCollision, and unique_ptr needs the
// complete type to delete it.
PropModels::~PropModels() = default;

int32_t PropModels::Add(FakeEngine& engine, const std::string& name, float half, int32_t skins,
                        bool placement, const std::string& collisionText, const std::string& keyValues) {
    studiotest::StudioModelBuilder builder = studiotest::RagdollModel(1);
    builder.SetSkinFamilies(skins);
    if (placement) {
        studiotest::AttachmentDesc origin;
        origin.name = "placementOrigin";
        // Row 2, column 3 of the matrix is the z translation.
        origin.local[2][3] = 1.0f;
        builder.AddAttachment(origin);
    }
    studiotest::BuiltModel built = builder.Build();
    const int32_t index =
        engine.modelInfo.Studio().Register(name.c_str(), std::move(built.bytes), std::move(built.blocks));
    // Held by pointer so that the collision object stays put when the vector grows. The name is
    // pushed right after it, which keeps both lists on the same index.
    m_collisions.push_back(std::make_unique<studiotest::RagdollCollision>(1, collisionText));
    const size_t slash = name.rfind('/');
    // Takes what lies between the last slash and a four-character extension:
    // "models/props/vase.mdl" has 21 characters and its slash at 12, so 4 characters from 13 give
    // "vase".
    m_shortNames.push_back(name.substr(slash + 1, name.size() - slash - 1 - 4));
    if (model_t* model = engine.modelInfo.Edit(index)) {
        // The model keeps a raw pointer, so this set must outlive any use of the model's collision
        // data.
        model->collisionData = m_collisions.back()->Data();
        model->mins = Vector(-half, -half, -half);
        model->maxs = Vector(half, half, half);
        model->keyValueText = keyValues;
    }
    return index;
}

int32_t PropModels::CountObjects(const FakePhysicsEnvironment* environment, std::string* names) const {
    // Cleared before the null check, so a missing environment yields 0 and an empty list rather
    // than old names.
    if (names) names->clear();
    if (!environment) return 0;
    int32_t count = 0;
    for (int i = 0; i < environment->ObjectCount(); ++i) {
        const CPhysCollide* collide = environment->Object(i)->GetCollide();
        for (size_t m = 0; m < m_collisions.size(); ++m) {
            // Matches by address, not by content, since several models share the same collision
            // text.
            if (!collide || m_collisions[m]->Data()->solids[0] != collide) continue;
            ++count;
            if (names) *names += (names->empty() ? "" : ", ") + m_shortNames[m];
        }
    }
    return count;
}

// The vase's skin "1" is the second of its two families, and spawnflags are written in decimal:
// 8192 is 0x2000.
const char* PropMapText() {
    return "{\n\"classname\" \"worldspawn\"\n}\n"
           "{\n\"classname\" \"prop_physics_multiplayer\"\n\"model\" \"models/props/pebble.mdl\"\n"
           "\"origin\" \"300 0 0\"\n}\n"
           "{\n\"classname\" \"prop_physics_multiplayer\"\n\"model\" \"models/props/crate.mdl\"\n"
           "\"origin\" \"330 0 0\"\n}\n"
           "{\n\"classname\" \"prop_physics_multiplayer\"\n\"model\" \"models/props/vase.mdl\"\n"
           "\"origin\" \"360 0 0\"\n\"skin\" \"1\"\n}\n"
           "{\n\"classname\" \"prop_physics_multiplayer\"\n\"model\" \"models/props/plank.mdl\"\n"
           "\"origin\" \"420 0 0\"\n}\n"
           "{\n\"classname\" \"prop_physics_multiplayer\"\n\"model\" \"models/props/pebble.mdl\"\n"
           "\"spawnflags\" \"8192\"\n}\n"
           "{\n\"classname\" \"light\"\n\"origin\" \"0 0 64\"\n}\n";
}

}  // namespace host
