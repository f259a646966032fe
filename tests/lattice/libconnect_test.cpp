/*
 * Connects global interface pointers through fake factories and checks what each pointer receives,
 * then checks the memory override functions. The factories return addresses inside one static
 * array and log each request, so a pointer shows which factory answered and the log shows who was
 * asked. The connected pointers are globals, so the fixture clears the log before each of its
 * tests and disconnects both library groups after it. The allocator tests need no connection and
 * run without the fixture.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "lattice/libconnect.h"
#include "lattice/memoverride.h"
#include "plinth/memalloc.h"

namespace {

// Distinct fake objects, one per version string and factory.
char g_objects[2][16];
// Keys are the factory number, a colon and the interface name, so the same name asked of both
// factories is counted separately.
std::map<std::string, int> g_asked;

// Answers for the cvar interface alone and refuses everything else, which forces the connect code
// to move on to the next factory for the rest.
void* FirstFactory(const char* name, int32_t* code) {
    ++g_asked[std::string("1:") + name];
    EXPECT_EQ(code, nullptr);
    return std::string(name) == CVAR_INTERFACE_VERSION ? &g_objects[0][0] : nullptr;
}

void* SecondFactory(const char* name, int32_t*) {
    ++g_asked[std::string("2:") + name];
    // The order matters: entry i is answered with the address of byte i in row 1, and the tests
    // compare against those numbers. The file system is entry 3, so it must arrive as
    // &g_objects[1][3].
    static const char* const answered[] = {
        CVAR_INTERFACE_VERSION, VDATAMODEL_INTERFACE_VERSION, VDMELEMENTFRAMEWORK_VERSION,
        FILESYSTEM_INTERFACE_VERSION, MATERIAL_SYSTEM_INTERFACE_VERSION, INPUTSYSTEM_INTERFACE_VERSION,
        NETWORKSYSTEM_INTERFACE_VERSION, MATERIALSYSTEM_HARDWARECONFIG_INTERFACE_VERSION,
        DEBUG_TEXTURE_INFO_VERSION, COLORCORRECTION_INTERFACE_VERSION};
    // The bound has to match the table above and stay within the 16 bytes of a row.
    for (int i = 0; i < 10; ++i)
        if (std::string(name) == answered[i]) return &g_objects[1][i];
    return nullptr;
}

class LibConnect : public ::testing::Test {
protected:
    void SetUp() override { g_asked.clear(); }
    // Runs even after a test that has disconnected by itself, so both calls must cope with
    // pointers that are already null.
    void TearDown() override {
        DisconnectUtilityLibraries();
        DisconnectPlatformLibraries();
    }
};

TEST_F(LibConnect, FirstNonNullAnswerWinsPerInterface) {
    CreateInterfaceFn factories[] = {&FirstFactory, &SecondFactory};
    ConnectUtilityLibraries(factories, 2);
    EXPECT_EQ(static_cast<void*>(g_pCVar), &g_objects[0][0]);
    // Two globals name the same interface and have to be set together.
    EXPECT_EQ(cvar, g_pCVar);
    EXPECT_EQ(static_cast<void*>(g_pDataModel), &g_objects[1][1]);
    EXPECT_EQ(static_cast<void*>(g_pDmElementFramework), &g_objects[1][2]);
    // The second factory is never asked for what the first already gave.
    EXPECT_EQ(g_asked.count(std::string("2:") + CVAR_INTERFACE_VERSION), 0u);
}

// Row 1 offsets 3 to 9 are expected here, following the factory's table after its three utility
// entries.
TEST_F(LibConnect, PlatformConnectFillsAllSevenAndTwins) {
    CreateInterfaceFn factories[] = {&SecondFactory};
    ConnectPlatformLibraries(factories, 1);
    EXPECT_EQ(static_cast<void*>(g_pFullFileSystem), &g_objects[1][3]);
    EXPECT_EQ(static_cast<void*>(g_pMaterialSystem), &g_objects[1][4]);
    EXPECT_EQ(materials, g_pMaterialSystem);
    EXPECT_EQ(static_cast<void*>(g_pInputSystem), &g_objects[1][5]);
    EXPECT_EQ(static_cast<void*>(g_pNetworkSystem), &g_objects[1][6]);
    EXPECT_EQ(static_cast<void*>(g_pMaterialSystemHardwareConfig), &g_objects[1][7]);
    EXPECT_EQ(static_cast<void*>(g_pMaterialSystemDebugTextureInfo), &g_objects[1][8]);
    EXPECT_EQ(static_cast<void*>(g_pColorCorrectionSystem), &g_objects[1][9]);
    EXPECT_EQ(colorcorrection, g_pColorCorrectionSystem);
    // The utility interfaces are not this function's business.
    EXPECT_EQ(g_pCVar, nullptr);

    DisconnectPlatformLibraries();
    EXPECT_EQ(g_pFullFileSystem, nullptr);
    EXPECT_EQ(materials, nullptr);
    EXPECT_EQ(colorcorrection, nullptr);
}

TEST_F(LibConnect, ReconnectOnlyFillsWhatIsStillNull) {
    CreateInterfaceFn first[] = {&FirstFactory};
    ConnectUtilityLibraries(first, 1);
    // The first factory has no answer for this one, which leaves a gap for the second connect to
    // fill.
    EXPECT_EQ(g_pDataModel, nullptr);
    // Without this the final count would also include requests made during the first connect.
    g_asked.clear();
    CreateInterfaceFn second[] = {&SecondFactory};
    ConnectUtilityLibraries(second, 1);
    // Still the row 0 address: had the second connect overwritten it, it would be
    // &g_objects[1][0].
    EXPECT_EQ(static_cast<void*>(g_pCVar), &g_objects[0][0]);
    EXPECT_EQ(static_cast<void*>(g_pDataModel), &g_objects[1][1]);
    EXPECT_EQ(g_asked.count(std::string("2:") + CVAR_INTERFACE_VERSION), 0u);

    DisconnectUtilityLibraries();
    EXPECT_EQ(g_pCVar, nullptr);
    EXPECT_EQ(cvar, nullptr);
    EXPECT_EQ(g_pDataModel, nullptr);
}

// The tag is the text between the last separator and the last dot. The cases pin down what happens
// when either is absent or when the dot comes before the separator.
TEST(MemOverride, TagRuleForFileNames) {
    struct Case {
        const char* file;
        const char* tag;
    } cases[] = {
        {"C:\\game\\bin\\client.dll", "client"},
        {"/opt/game/bin/client.so", "client"},
        {"C:\\game\\bin\\client", "C:\\game\\bin\\client"},  // no dot: the whole path
        {"client.dll", "client.dll"},                        // dot, no folder: the whole text
        {"C:\\a.b\\client", "client"},                       // a dot in a folder is not an extension
        {"", ""},
        {"C:\\x\\my.client.dll", "my.client"},
    };
    for (const Case& c : cases) {
        char out[260];
        MemOverride_TagFromFileName(c.file, out, sizeof out);
        EXPECT_STREQ(out, c.tag) << c.file;
    }
    // Four bytes leave room for three characters and the terminator, so "client" is cut to "cli".
    char small[4];
    MemOverride_TagFromFileName("C:\\bin\\client.dll", small, sizeof small);
    EXPECT_STREQ(small, "cli");
}

TEST(MemOverride, RoutesThroughThePlatformAllocatorUnderTheModuleTag) {
    const char* tag = MemOverride_GetModuleTag();
    ASSERT_NE(tag, nullptr);
    // Other code may already hold memory under this tag, so the test compares differences rather
    // than absolute totals.
    const MemAllocStats before = g_pMemAlloc->GetTagStats(tag);
    void* p = MemOverride_Calloc(4, 8);
    ASSERT_NE(p, nullptr);
    for (int i = 0; i < 32; ++i) EXPECT_EQ(static_cast<unsigned char*>(p)[i], 0);
    EXPECT_EQ(MemOverride_Size(p), 32u);
    p = MemOverride_Realloc(p, 64);
    // Growing from 32 to 64 bytes must count as 64 and not 96, which shows that the old block left
    // the statistics.
    EXPECT_EQ(g_pMemAlloc->GetTagStats(tag).liveBytes - before.liveBytes, 64);
    MemOverride_Free(p);
    EXPECT_EQ(g_pMemAlloc->GetTagStats(tag).liveBlocks, before.liveBlocks);
    EXPECT_TRUE(MemOverride_IsPresent());
}

TEST(MemOverride, StdAllocatorGivesNullForZeroBytes) {
    EXPECT_EQ(g_StdAllocator.Alloc(0), nullptr);
    void* p = g_StdAllocator.Alloc(10);
    ASSERT_NE(p, nullptr);
    g_StdAllocator.Free(p);
}

}  // namespace
