// The whole save round trip as the host plays the engine: the client's
// blocks written into save data, kept in the host's file, loaded into fresh
// save data and restored, with a client-only entity that keeps a physics
// object. The file it writes also seeds the save fuzz target.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "../entities/enginebinding.h"
#include "engine/clientinterfaces.h"
#include "entities/physics.h"
#include "frame/cliententitylist.h"
#include "frame/interface.h"
#include "frame/physsaverestore.h"
#include "frame/saveblocks.h"
#include "frame/saverestore.h"
#include "host/fakeengine.h"
#include "host/fakephysics.h"
#include "host/physsaveentity.h"
#include "host/savegame.h"
#include "support/sourceroot.h"

namespace {

namespace fs = std::filesystem;

int32_t CapabilityBitsOf(C_BaseEntity* entity) { return entity->GetCapabilityBits(); }

class HostSaveGame : public ::testing::Test {
protected:
    void SetUp() override {
        qmtest::BindEngineInterfaces(m_engine);
        g_pPhysics = &m_engine.physicsModule;
        g_pPhysicsCollision = &m_engine.physicsCollision;
        m_env = static_cast<host::FakePhysicsEnvironment*>(m_engine.physicsModule.CreateEnvironment());
        ClientPhysics().environment = m_env;
        PhysSaveRestoreManager()->ForgetAllModels();
        m_previousQuery = CClientEntityList::SetCapabilityQuery(&CapabilityBitsOf);
        ClientEntityList().ReleaseAllEntities();
        // The client's start-up adds these; the test drives the client
        // without starting it.
        g_pGameSaveRestoreBlockSet->AddBlockHandler(EntitySaveBlockHandler());
        g_pGameSaveRestoreBlockSet->AddBlockHandler(PhysicsSaveBlockHandler());
        m_client = static_cast<IBaseClientDLL*>(CreateInterface(CLIENT_DLL_INTERFACE_VERSION, nullptr));
        ASSERT_NE(m_client, nullptr);
        static std::random_device s_random;
        m_path = fs::temp_directory_path() / ("qm_savegame_" + std::to_string(s_random()) + ".sav");
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove(m_path, ignored);
        ClientEntityList().ReleaseAllEntities();
        g_pGameSaveRestoreBlockSet->RemoveBlockHandler(PhysicsSaveBlockHandler());
        g_pGameSaveRestoreBlockSet->RemoveBlockHandler(EntitySaveBlockHandler());
        CClientEntityList::SetCapabilityQuery(m_previousQuery);
        PhysSaveRestoreManager()->ForgetAllModels();
        ClientPhysics() = ClientPhysicsState{};
        m_engine.physicsModule.DestroyEnvironment(m_env);
        g_pPhysicsCollision = nullptr;
        g_pPhysics = nullptr;
        qmtest::UnbindEngineInterfaces();
    }

    host::FakeEngine m_engine;
    host::FakePhysicsEnvironment* m_env = nullptr;
    IBaseClientDLL* m_client = nullptr;
    BaseEntityCapabilityQuery m_previousQuery = nullptr;
    fs::path m_path;
};

struct Pose {
    Vector origin;
    QAngle angles;
};

Pose PoseOf(const IPhysicsObject* object) {
    Pose pose;
    object->GetPosition(&pose.origin, &pose.angles);
    return pose;
}

// The entity and its object go away between the save and the load, as they
// do when a level is loaded from a save: the load must make both again, the
// object from the box it was built from, where it was when saved.
TEST_F(HostSaveGame, TheHostFileBringsBackAClientOnlyEntityWithItsPhysicsObject) {
    const Vector mins(-4.0f, -4.0f, 0.0f), maxs(4.0f, 4.0f, 16.0f);
    auto* original = new host::PhysSaveEntity;
    ASSERT_TRUE(original->InitClientOnly(nullptr, 0));
    original->m_vecAbsOrigin = Vector(10.0f, 20.0f, 30.0f);
    IPhysicsObject* object = original->MakeBox(mins, maxs, Vector(10.0f, 20.0f, 30.0f));
    ASSERT_NE(object, nullptr);
    // Moved since it was made: the save keeps the pose it has now.
    object->SetPosition(Vector(12.0f, -7.5f, 40.25f), QAngle(0.0f, 90.0f, 0.0f), true);
    const Pose saved = PoseOf(object);

    host::SavedClientGame save, loaded;
    std::string error;
    ASSERT_TRUE(host::SaveClientGame(m_client, m_engine, save, &error)) << error;
    ASSERT_TRUE(host::WriteSaveFile(m_path.string(), save, &error)) << error;
    EXPECT_EQ(m_engine.engineClient.SaveAllocations(), m_engine.engineClient.SaveFrees());
    EXPECT_EQ(m_env->SavedObjects(), std::vector<void*>{object});

    original->NetworkRelease();
    ASSERT_EQ(host::PhysSaveEntity::s_Live, 0);
    ASSERT_EQ(m_env->ObjectCount(), 0);

    ASSERT_TRUE(host::ReadSaveFile(m_path.string(), loaded, &error)) << error;
    EXPECT_EQ(loaded.data, save.data);
    EXPECT_EQ(loaded.tokens, save.tokens);
    EXPECT_EQ(loaded.headerOffset, save.headerOffset);
    host::ClientRestoreCounts counts;
    ASSERT_TRUE(host::RestoreClientGame(m_client, m_engine, &ClientEntityList(), loaded, counts, &error))
        << error;
    EXPECT_EQ(counts.entityEntries, 1);
    EXPECT_EQ(counts.entitiesRestored, 1);
    EXPECT_EQ(m_engine.engineClient.SaveAllocations(), m_engine.engineClient.SaveFrees());

    ASSERT_EQ(host::PhysSaveEntity::s_Live, 1);
    host::PhysSaveEntity* back = host::PhysSaveEntity::s_pLastMade;
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->m_vecAbsOrigin, Vector(10.0f, 20.0f, 30.0f));
    ASSERT_NE(back->object, nullptr);
    ASSERT_EQ(m_env->ObjectCount(), 1);
    EXPECT_EQ(back->object, m_env->Object(0));
    const Pose restored = PoseOf(back->object);
    EXPECT_EQ(restored.origin, saved.origin);
    EXPECT_EQ(restored.angles, saved.angles);
    EXPECT_EQ(back->object->GetGameData(), back);
    const CPhysCollide* collide = back->object->GetCollide();
    ASSERT_NE(collide, nullptr);
    EXPECT_EQ(collide->mins, mins);
    EXPECT_EQ(collide->maxs, maxs);
    EXPECT_EQ(m_env->PostRestores(), 1);

    // Released with its entity, the rebuilt object leaves the environment.
    back->NetworkRelease();
    EXPECT_EQ(m_env->ObjectCount(), 0);
    EXPECT_EQ(m_env->RejectedDestroys(), 0);

    // The file seeds the save fuzz target: QM_UPDATE_SEEDS=1 rewrites it;
    // otherwise the seed must still be a save this build reads.
    const std::string dir = qmtest::SourceRoot();
    const std::string seedPath = dir + "/tests/fuzz/corpus/saverestore/host_save_with_physics";
    if (std::getenv("QM_UPDATE_SEEDS")) fs::copy_file(m_path, seedPath, fs::copy_options::overwrite_existing);
    host::SavedClientGame seed;
    EXPECT_TRUE(host::ReadSaveFile(seedPath, seed, &error)) << error;
    EXPECT_EQ(seed.data, save.data);
}

// A file cut short or changed where it counts is refused with a reason and
// leaves nothing half-read behind for a restore.
TEST_F(HostSaveGame, ADamagedFileIsRefused) {
    host::SavedClientGame save;
    save.headerOffset = 4;
    save.data = {1, 2, 3, 4, 5, 6, 7, 8};
    save.tokens = {"", "m_pPhysicsObject", ""};
    std::string error;
    ASSERT_TRUE(host::WriteSaveFile(m_path.string(), save, &error)) << error;
    std::vector<uint8_t> bytes(fs::file_size(m_path));
    {
        std::FILE* f = std::fopen(m_path.string().c_str(), "rb");
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(std::fread(bytes.data(), 1, bytes.size(), f), bytes.size());
        std::fclose(f);
    }
    host::SavedClientGame good;
    ASSERT_TRUE(host::ReadSaveBytes(bytes, good, &error)) << error;
    EXPECT_EQ(good.tokens, save.tokens);

    auto put = [](std::vector<uint8_t> b, size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
        return b;
    };
    // Layout: magic 0, version 4, header offset 8, byte count 12, data 16,
    // token slots 24, stored 28, then slot 32, length 36, text 40.
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* reason;
    };
    const Case cases[] = {
        {"not a save", put(bytes, 0, 0x21212121), "is no host save"},
        {"another version", put(bytes, 4, 2), "is no host save"},
        {"headers past the data", put(bytes, 8, 9), "data past the end"},
        {"data past the file", put(bytes, 12, 0xFFFFFFF0u), "data past the end"},
        {"more stored than slots", put(bytes, 28, 4), "token table"},
        {"a slot outside the table", put(bytes, 32, 3), "bad token record"},
        {"an empty token", put(bytes, 36, 0), "bad token record"},
        {"a token past the end", put(bytes, 36, 17), "bad token record"},
        {"cut short", std::vector<uint8_t>(bytes.begin(), bytes.end() - 1), "bad token record"},
        {"a terminator inside",
         [&] {
             std::vector<uint8_t> b = bytes;
             b[44] = 0;
             return b;
         }(),
         "terminator inside"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        host::SavedClientGame out;
        error.clear();
        EXPECT_FALSE(host::ReadSaveBytes(c.bytes, out, &error));
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
}

}  // namespace
