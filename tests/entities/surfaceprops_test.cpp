// Surface properties loaded at start-up, and the world's static physics
// objects built from its collision text.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "engine/filesystem.h"
#include "engine/physics.h"
#include "entities/c_baseentity.h"
#include "entities/physics.h"
#include "entities/physobjectutil.h"
#include "entities/physworld.h"
#include "entities/surfaceprops.h"
#include "frame/engineinterfaces.h"
#include "host/fakefilesystem.h"
#include "host/fakephysics.h"
#include "host/modeltable.h"
#include "support/testsupport.h"

namespace {

namespace fs = std::filesystem;

// The two literals join into one warning line. The test compares it with all the warning text
// captured, so the line break at the end counts and a second warning would fail the test.
constexpr const char* kManifestBogusWarning =
    "surfaceprops::Init:  Manifest 'scripts/surfaceproperties_manifest.txt' with bogus file type 'files', "
    "expecting 'file'\n";

// A sandbox folder of files for the host's file system; removed with it.
class Sandbox {
public:
    // The random suffix keeps runs side by side apart. The death tests need that too, since their
    // child process builds its own sandbox while the parent's still exists.
    Sandbox() {
        m_root = fs::temp_directory_path() / ("qm_surfaceprops_" + std::to_string(std::random_device()()));
        fs::create_directories(m_root);
        files.SetRoot(m_root.string());
    }
    ~Sandbox() {
        // The overload that takes an error code reports failure without throwing. An exception
        // leaving a destructor would end the whole test program.
        std::error_code ignored;
        fs::remove_all(m_root, ignored);
    }
    void Write(const std::string& name, const std::string& text) {
        const fs::path path = m_root / name;
        // Names such as "scripts/first.txt" carry a folder, and opening a file stream does not
        // create folders.
        fs::create_directories(path.parent_path());
        // Binary mode keeps "\n" as one byte on every platform, which matters because the parsed
        // text is compared exactly. The temporary stream closes at the end of the statement, so
        // the text is on disk before Write returns.
        std::ofstream(path, std::ios::binary) << text;
    }

    host::FakeFileSystem files;

private:
    fs::path m_root;
};

// ---- surfaceprops::Init ----------------------------------------------------

TEST(SurfacePropsInit, LoadsEveryFileKeyInOrderAndWarnsAboutOtherKeys) {
    Sandbox sandbox;
    // "File" and "file" are both accepted, so the key is matched without regard to case. "files"
    // is a different key: its entry is skipped with a warning, and loading goes on to the entry
    // after it.
    sandbox.Write("scripts/surfaceproperties_manifest.txt",
                  "surfaceproperties_manifest\n"
                  "{\n"
                  "    \"File\"  \"scripts/first.txt\"\n"
                  "    \"files\" \"scripts/ignored.txt\"\n"
                  "    \"file\"  \"scripts/second.txt\"\n"
                  "}\n");
    sandbox.Write("scripts/first.txt", "metal { friction 0.6 gamematerial M }\n");
    // "base metal" can only be resolved once the first file has been parsed, so this surface also
    // depends on the files being loaded in manifest order.
    sandbox.Write("scripts/second.txt", "glass { base metal elasticity 0.5 }\n");
    host::FakePhysicsSurfaceProps props;

    qmtest::SpewCapture spew;
    surfaceprops::Init(&props, &sandbox.files);

    // A fatal check, because the lines below index both entries.
    ASSERT_EQ(props.ParsedFiles().size(), 2u);
    EXPECT_EQ(props.ParsedFiles()[0].first, "scripts/first.txt");
    EXPECT_EQ(props.ParsedFiles()[0].second, "metal { friction 0.6 gamematerial M }\n");
    EXPECT_EQ(props.ParsedFiles()[1].first, "scripts/second.txt");
    EXPECT_EQ(spew.Text(SpewType::Warning), kManifestBogusWarning);
    // The manifest and both listed files must be closed again by the time Init returns.
    EXPECT_EQ(sandbox.files.OpenFiles(), 0);

    // The second file's surface starts from the first's.
    const PhysSurfaceRecord* glass = props.GetSurfaceData(props.GetSurfaceIndex("glass"));
    // Friction 0.6 and game material M come from metal. Elasticity 0.5 is the one value glass sets
    // itself.
    ASSERT_NE(glass, nullptr);
    EXPECT_FLOAT_EQ(glass->friction, 0.6f);
    EXPECT_FLOAT_EQ(glass->elasticity, 0.5f);
    EXPECT_EQ(glass->gameMaterial, 'M');
}

TEST(SurfacePropsInitDeathTest, MissingManifestOrListedFileStopsTheProgram) {
    // In this style the child process starts the test program afresh and runs this test up to the
    // statement expected to die, instead of carrying on from a fork of the parent.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    {
        Sandbox empty;
        host::FakePhysicsSurfaceProps props;
        EXPECT_DEATH(surfaceprops::Init(&props, &empty.files),
                     "Unable to load manifest file 'scripts/surfaceproperties_manifest.txt'");
    }
    {
        Sandbox sandbox;
        // The root key is "m" here and a longer name in the test above, yet the listed file is
        // reached both times, so the root's name does not matter. Quotes around plain words are
        // optional too.
        sandbox.Write("scripts/surfaceproperties_manifest.txt", "m { file scripts/missing.txt }\n");
        host::FakePhysicsSurfaceProps props;
        // The expected text is a regular expression searched for in the error output, hence the
        // escaped parentheses.
        EXPECT_DEATH(surfaceprops::Init(&props, &sandbox.files),
                     "Unable to load surface prop file 'scripts/missing.txt' \\(referenced by manifest file "
                     "'scripts/surfaceproperties_manifest.txt'\\)");
    }
}

// ---- SurfaceProps_LoadFile -------------------------------------------------

// A file system with one file whose reported size and delivered bytes a test
// chooses, so that sizes no disk holds can be tried.
class ScriptedFileSystem final : public IFileSystem {
public:
    FsHandle Open(const char* fileName, const char* mode, const char* pathId) override {
        // Each open is kept as "name|mode|path id", with a null path id written as nothing, so one
        // string comparison checks all three arguments.
        opens.push_back(std::string(fileName) + "|" + mode + "|" + (pathId ? pathId : ""));
        ++openFiles;
        // The handle only has to be non-null; no method here looks behind it.
        return reinterpret_cast<FsHandle>(this);
    }
    void Close(FsHandle) override { --openFiles; }
    // Delivers the smaller of the size asked for and the bytes held. No read position is kept, so
    // every call starts again at the first byte.
    int32_t Read(void* output, int32_t size, FsHandle) override {
        readAsked = size;
        const int32_t n =
            static_cast<int32_t>(bytes.size()) < size ? static_cast<int32_t>(bytes.size()) : size;
        std::memcpy(output, bytes.data(), static_cast<size_t>(n));
        return n;
    }
    int32_t Write(const void*, int32_t, FsHandle) override { return 0; }
    uint32_t Size(FsHandle) override { return reportedSize; }
    bool FileExists(const char*, const char*) override { return true; }
    bool ReadSizeAlignment(FsHandle, uint32_t*) override { return false; }
    void* AllocReadBuffer(FsHandle, uint32_t) override { return nullptr; }
    void FreeReadBuffer(void*) override {}
    // Always fails, so a loader gets its text from this class only by way of Open, Size, Read and
    // Close.
    bool ReadWholeFile(const char*, const char*, void** buffer, int32_t* size) override {
        *buffer = nullptr;
        *size = 0;
        return false;
    }
    void PresentResourceFile(const char*, const char*) override {}
    const char* FindFirst(const char*, int32_t* findHandle, const char*) override {
        *findHandle = 0;
        return nullptr;
    }
    const char* FindNext(int32_t) override { return nullptr; }
    void FindClose(int32_t) override {}
    void Flush(FsHandle) override {}
    // No folders: every path names nothing.
    bool GetCurrentDirectory(char* buffer, int32_t bytes) override {
        if (buffer && bytes > 0) buffer[0] = '\0';
        return false;
    }
    bool IsDirectory(const char*, const char*) override { return false; }
    void CreateDirHierarchy(const char*, const char*) override {}
    void GetFileTypeForFullPath(const char*, char16_t* buffer, int32_t bytes) override {
        // The buffer's length is in bytes and one char16_t takes two, so the terminator needs at
        // least 2.
        if (buffer && bytes >= 2) buffer[0] = u'\0';
    }
    void GetLocalCopy(const char*) override {}
    const char* GetLocalPath(const char*, char* path, int32_t bytes) override {
        if (path && bytes > 0) path[0] = '\0';
        return nullptr;
    }
    int32_t GetSearchPath(const char*, bool, char* buffer, int32_t bytes) override {
        if (buffer && bytes > 0) buffer[0] = '\0';
        return 0;
    }
    bool AsyncRead(const FileAsyncRequest&, FileAsyncHandle* handle) override {
        if (handle) *handle = 0;
        return false;
    }
    void AsyncAbort(FileAsyncHandle) override {}
    void AsyncRelease(FileAsyncHandle) override {}
    void RemoveFile(const char*, const char*) override {}

    std::string bytes;
    uint32_t reportedSize = 0;
    std::vector<std::string> opens;
    int32_t openFiles = 0;
    // Stays -1 until Read is called. Zero would not do as the mark, because the empty file is read
    // with a size of 0.
    int32_t readAsked = -1;
};

TEST(SurfacePropsLoadFile, HandsOnTheWholeTextTerminatedAndRefusesSizesThatCannotBeHeld) {
    // With a terminator the text needs one byte more than the file: UINT32_MAX + 1 wraps to 0 in
    // 32 bits, so no buffer could be sized from it. 0x80000000 is one more than the largest
    // int32_t, the type in which Read takes its size. In the short read 10 bytes are reported and
    // 4 arrive, so the text must end after "wood" and not at the reported size.
    struct Case {
        const char* name;
        uint32_t reportedSize;
        const char* bytes;
        bool parsed;
        const char* text;  // as handed on
    } cases[] = {
        {"whole file", 5, "wood!", true, "wood!"},
        {"short read hands on what arrived", 10, "wood", true, "wood"},
        {"empty file", 0, "", true, ""},
        {"size plus one wraps", UINT32_MAX, "x", false, nullptr},
        {"size beyond a single read", 0x80000000u, "x", false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedFileSystem files;
        files.bytes = c.bytes;
        files.reportedSize = c.reportedSize;
        host::FakePhysicsSurfaceProps props;
        qmtest::SpewCapture spew;
        SurfaceProps_LoadFile("scripts/wood.txt", &props, &files);

        ASSERT_EQ(files.opens.size(), 1u);
        EXPECT_EQ(files.opens[0], "scripts/wood.txt|rb|GAME");
        // Holds for the refused sizes as well: the file is opened before its size is known, so
        // that path has to close it too.
        EXPECT_EQ(files.openFiles, 0);
        if (c.parsed) {
            ASSERT_EQ(props.ParsedFiles().size(), 1u);
            EXPECT_EQ(props.ParsedFiles()[0].first, "scripts/wood.txt");
            EXPECT_EQ(props.ParsedFiles()[0].second, c.text);
            // The full reported size is asked for, 10 in the short read, even though fewer bytes
            // come back.
            EXPECT_EQ(files.readAsked, static_cast<int32_t>(c.reportedSize));
            EXPECT_EQ(spew.Count(SpewType::Warning), 0);
        } else {
            EXPECT_TRUE(props.ParsedFiles().empty());
            // A refused size is turned down before any read is tried. The warning's wording is
            // left open, but it must name the file.
            EXPECT_EQ(files.readAsked, -1);
            EXPECT_NE(spew.Text(SpewType::Warning).find("scripts/wood.txt"), std::string::npos);
        }
    }
}

// ---- CSolidSetDefaults -----------------------------------------------------

TEST(SolidSetDefaults, DefaultsTheParametersAndReadsContentsSaturating) {
    CSolidSetDefaults handler;
    PhysSolid solid{};
    // Mass and mask start at values that differ from the defaults, so the checks below pass only
    // if SetDefaults really writes them.
    solid.params.mass = 7.0f;
    handler.m_contentsMask = 0;
    handler.SetDefaults(&solid);
    EXPECT_EQ(handler.m_contentsMask, 1u);
    EXPECT_EQ(solid.params.mass, 1.0f);
    EXPECT_STREQ(solid.params.name, "DEFAULT");
    EXPECT_TRUE(solid.params.enableCollisions);

    // The value is read as a signed 32-bit number and then kept as unsigned bits. 99999999999
    // stops at the largest int32_t, 0x7FFFFFFF, its negative stops at 0x80000000, and -1 becomes
    // all ones. Text without a number gives 0, and the key's case is ignored.
    struct Case {
        const char* key;
        const char* value;
        uint32_t contents;
    } cases[] = {
        {"contents", "8", 8u},
        {"CONTENTS", "33", 33u},
        {"contents", "99999999999", 0x7FFFFFFFu},
        {"contents", "-99999999999", 0x80000000u},
        {"contents", "-1", 0xFFFFFFFFu},
        {"contents", "junk", 0u},
        {"mass", "12", 1u},  // not the handler's key: the mask stays
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " " + c.value);
        // Puts the mask back to 1 so that no case sees the one before it. The "mass" row relies on
        // this, as it expects the mask untouched.
        handler.SetDefaults(&solid);
        handler.ReadKey(&solid, c.key, c.value);
        EXPECT_EQ(handler.m_contentsMask, c.contents);
    }
}

// ---- PhysCreateWorld -------------------------------------------------------

class PhysWorldTest : public ::testing::Test {
protected:
    // Saves the four globals before replacing any of them with the fixture's fakes. Calling it
    // twice without TearDown between would save the fakes as if they were the originals.
    void SetUp() override {
        m_savedState = ClientPhysics();
        m_savedCollision = g_pPhysicsCollision;
        m_savedProps = g_pPhysicsSurfaceProps;
        m_savedModels = g_pModelInfo;
        m_environment = static_cast<host::FakePhysicsEnvironment*>(m_physics.CreateEnvironment());
        ClientPhysics().environment = m_environment;
        g_pPhysicsCollision = &m_collision;
        g_pPhysicsSurfaceProps = &m_props;
        g_pModelInfo = &m_models;
        m_water = m_props.AddSurface("water", PhysSurfaceRecord{});
        for (int i = 0; i < 4; ++i) {
            m_boxes[i].index = i;
            // Each box gets a width of its own, 1 to 4, and slot i points at box i, so "index 2"
            // in the text means m_boxes[2].
            m_boxes[i].maxs = Vector(1.0f + i, 1, 1);
            m_solids[i] = &m_boxes[i];
        }
    }
    void TearDown() override {
        ClientPhysics() = m_savedState;
        g_pPhysicsCollision = m_savedCollision;
        g_pPhysicsSurfaceProps = m_savedProps;
        g_pModelInfo = m_savedModels;
    }

    // The world's collision data: `count` boxes and the text.
    PhysCollisionData Data(uint16_t count, const char* text) {
        // There are four slots in m_solids, so count must not exceed 4. A test that wants a gap
        // clears a slot before calling PhysCreateWorld.
        return PhysCollisionData{count, 0, m_solids, text};
    }
    host::FakePhysicsObject* Object(int i) const { return m_environment->Object(i); }

    host::FakePhysics m_physics;
    host::FakePhysicsCollision m_collision;
    host::FakePhysicsSurfaceProps m_props;
    host::ModelTable m_models;
    host::FakePhysicsEnvironment* m_environment = nullptr;
    C_BaseEntity m_world;
    CPhysCollide m_boxes[4];
    CPhysCollide* m_solids[4] = {};
    int32_t m_water = -1;

private:
    ClientPhysicsState m_savedState;
    IPhysicsCollision* m_savedCollision = nullptr;
    IPhysicsSurfaceProps* m_savedProps = nullptr;
    IVModelInfoClient* m_savedModels = nullptr;
};

TEST_F(PhysWorldTest, BuildsSolidsFluidsAndTheMaterialTableAndKeepsTheFirstWorldObject) {
    const PhysCollisionData data = Data(4,
                                        "solid { index 0 contents 1 }\n"
                                        "solid { index 1 contents 8 }\n"
                                        "fluid { index 2 surfaceprop water normal \"0 0 1\" distance 64 }\n"
                                        "fluid { index 0 surfaceprop water }\n"
                                        "materialtable { 3 1  200 9 }\n"
                                        "editparams { note \"skipped\" }\n");
    PhysObjectParams defaults = g_PhysDefaultObjectParams;
    // Both values are chosen to show where each object's parameters come from. The mass of 3 must
    // reach all four objects, while collisions stay off only for the object made directly from the
    // first model; those made from text blocks have them on. The change is made to a copy, so the
    // global defaults stay as they were.
    defaults.mass = 3.0f;
    defaults.enableCollisions = false;

    IPhysicsObject* world = PhysCreateWorld(&m_world, &data, defaults);

    // The data's first model, then one per solid, then the fluid.
    ASSERT_EQ(m_environment->ObjectCount(), 4);
    EXPECT_EQ(world, Object(0));
    // Box 0 appears twice: once as the world object and once for the "solid" block with index 0.
    // Box 3 is in the data but no block names it, so it gets no object.
    struct Expect {
        const CPhysCollide* collide;
        const char* name;
        bool collisions;
        uint32_t contents;
        int32_t surface;
    } expect[] = {
        {&m_boxes[0], "world", false, 1u, 0},
        {&m_boxes[0], "world", true, 1u, 0},
        {&m_boxes[1], "world", true, 8u, 0},
        {&m_boxes[2], "fluid", true, 1u, m_water},
    };
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        host::FakePhysicsObject* object = Object(i);
        EXPECT_TRUE(object->IsStatic());
        EXPECT_EQ(object->GetCollide(), expect[i].collide);
        EXPECT_EQ(object->Name(), expect[i].name);
        EXPECT_EQ(object->Params().enableCollisions, expect[i].collisions);
        EXPECT_EQ(object->Params().mass, 3.0f);
        EXPECT_EQ(object->GetGameData(), static_cast<void*>(&m_world));
        // Masking first means only the world-object bits are required; other callback flags may be
        // set as well.
        EXPECT_EQ(object->GetCallbackFlags() & kPhysCallbackWorldObject, kPhysCallbackWorldObject);
        EXPECT_EQ(object->GetContents(), expect[i].contents);
        EXPECT_EQ(object->GetMaterialIndex(), expect[i].surface);
    }

    // The fluid with index 0 made no object and no controller.
    ASSERT_EQ(m_environment->FluidCount(), 1);
    EXPECT_EQ(m_environment->Fluid(0)->fluidObject, Object(3));
    EXPECT_EQ(m_environment->Fluid(0)->params.surfaceDistance, 64.0f);
    EXPECT_EQ(m_environment->Fluid(0)->params.surfaceNormal.z, 1.0f);

    // The block is read as pairs: "3 1" puts 1 in entry 3, while 200 lies beyond the 128 entries
    // and its pair has no place in the table. Entries that are not named, such as 0, stay 0.
    ASSERT_EQ(m_props.WorldMaterialTable().size(), 128u);
    EXPECT_EQ(m_props.WorldMaterialTable()[3], 1);
    EXPECT_EQ(m_props.WorldMaterialTable()[0], 0);
    // Every parser opened on the collision text has been released by the time the world is
    // returned.
    EXPECT_EQ(m_collision.LiveParsers(), 0);
    EXPECT_EQ(m_models.VirtualTerrainQueries(), 0);
}

TEST_F(PhysWorldTest, VirtualTerrainIsBuiltWhenTheMapAsksAndTheModuleSupportsIt) {
    CPhysCollide first, last;
    // Filling only the first and last slots shows that the whole range is walked, both ends
    // included, and that the empty slots between make no objects.
    m_models.SetVirtualTerrainCollide(0, &first);
    m_models.SetVirtualTerrainCollide(kMaxVirtualTerrainPieces - 1, &last);
    // Three objects are the world object plus the two filled terrain slots. Index 9 is outside the
    // single model in the data, and such a solid counts as a request for terrain. With an ordinary
    // solid the count is 2: the world object and that solid.
    struct Case {
        const char* name;
        const char* text;
        bool supported;
        int objects;  // world object included
    } cases[] = {
        {"solid without a model", "solid { index 9 }", true, 3},
        {"terrain block", "virtualterrain { }", true, 3},
        {"module without terrain", "virtualterrain { }", false, 1},
        {"no request", "solid { index 0 }", true, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Gives each case a new environment, so object counts start from zero. TearDown has to
        // come first: otherwise SetUp would save the fixture's own pointers, and the last TearDown
        // would leave the globals pointing at a destroyed fixture.
        TearDown();
        SetUp();
        m_collision.SetSupportsVirtualTerrain(c.supported);
        const PhysCollisionData data = Data(1, c.text);
        // SetUp does not replace m_models, so its query count runs on from case to case and only
        // the difference belongs to this one.
        const int32_t queriesBefore = m_models.VirtualTerrainQueries();
        IPhysicsObject* world = PhysCreateWorld(&m_world, &data, g_PhysDefaultObjectParams);
        ASSERT_EQ(m_environment->ObjectCount(), c.objects);
        EXPECT_EQ(world, Object(0));
        if (c.objects == 3) {
            // One query for each slot, empty ones included.
            EXPECT_EQ(m_models.VirtualTerrainQueries() - queriesBefore, kMaxVirtualTerrainPieces);
            EXPECT_EQ(Object(1)->GetCollide(), &first);
            EXPECT_EQ(Object(2)->GetCollide(), &last);
            EXPECT_EQ(Object(2)->Name(), "world");
            EXPECT_EQ(Object(2)->GetCallbackFlags() & kPhysCallbackWorldObject, kPhysCallbackWorldObject);
        }
    }
}

TEST_F(PhysWorldTest, MissingModelsMakeNoObject) {
    // No models at all, and a solid whose model slot is empty in the data.
    const PhysCollisionData none = Data(0, "solid { index 0 }");
    EXPECT_EQ(PhysCreateWorld(&m_world, &none, g_PhysDefaultObjectParams), nullptr);
    // Null data is accepted and gives the same result as data without models: no objects and a
    // null world.
    EXPECT_EQ(PhysCreateWorld(&m_world, nullptr, g_PhysDefaultObjectParams), nullptr);
    EXPECT_EQ(m_environment->ObjectCount(), 0);

    // Without the first model the first solid made becomes the world object.
    m_solids[0] = nullptr;
    const PhysCollisionData gap = Data(2, "solid { index 0 } solid { index 1 } solid { index 1 }");
    IPhysicsObject* world = PhysCreateWorld(&m_world, &gap, g_PhysDefaultObjectParams);
    // Of the three solids, the one with the empty slot is skipped. The two with index 1 each make
    // an object from the same model, and the earlier is returned as the world.
    ASSERT_EQ(m_environment->ObjectCount(), 2);
    EXPECT_EQ(world, Object(0));
    EXPECT_EQ(Object(0)->GetCollide(), &m_boxes[1]);
}

}  // namespace
