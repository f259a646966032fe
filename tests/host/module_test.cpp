// The client module as the engine sees it: loaded from its file, asked for
// interfaces by name, its memory counted under its own tag.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "engine/materialproxy.h"
#include "host/hostmodule.h"
#include "host/interfacenames.h"
#include "host/session.h"
#include "plinth/memalloc.h"

namespace {

// Loads the client module from its built file and checks what it answers when asked for interfaces
// by name. The ClientModule tests share one HostModule, loaded once for the suite, so anything a
// test leaves allocated stays for the next ones. Material proxies come back as new objects that
// the caller must Release, while the singletons are used without releasing them. The HostSession
// tests take a wider view: they run a whole default session into a memory stream and search its
// text report, once with the module found and once with a folder that does not exist.
class ClientModule : public ::testing::Test {
protected:
    // The pointer is set before Load is tried, so a failed load can still report Error() and the
    // teardown still has an object to delete.
    static void SetUpTestSuite() {
        s_client = new host::HostModule;
        ASSERT_TRUE(s_client->Load(host::DefaultBinDir(), "client")) << s_client->Error();
    }
    static void TearDownTestSuite() {
        delete s_client;
        s_client = nullptr;
    }
    static host::HostModule* s_client;
};

host::HostModule* ClientModule::s_client = nullptr;

TEST_F(ClientModule, AnswersEveryEngineNameWithCodeZero) {
    // The count is pinned, and the session report below spells out the same 55, so a change to the
    // name list has to update both places.
    ASSERT_EQ(host::kClientInterfaceNameCount, 55);
    for (int i = 0; i < host::kClientInterfaceNameCount; ++i) {
        const char* name = host::kClientInterfaceNames[i];
        // Starting from -1 shows that the call itself wrote the success code.
        int32_t code = -1;
        void* object = s_client->Get(name, &code);
        EXPECT_NE(object, nullptr) << name;
        EXPECT_EQ(code, IFACE_OK) << name;
        // Proxies are new objects and would stay allocated if not released here. Get returns a
        // void pointer, so the name is what tells that the cast to IMaterialProxy is right; other
        // interfaces must not go through it.
        if (object && std::string(name).find(IMATERIAL_PROXY_INTERFACE_VERSION) != std::string::npos)
            static_cast<IMaterialProxy*>(object)->Release();
    }
}

TEST_F(ClientModule, RejectsNamesThatAreNotExact) {
    // Each name is close to a real one: wrong case, a digit short, a digit too many, a trailing
    // space, or the proxy's name without its full version. A lookup by prefix or without regard to
    // case would let some of them through.
    const char* wrong[] = {"vclient013",
                           "VClient01",
                           "VClient0133",
                           "VClient013 ",
                           "",
                           "Clamp",
                           "Clamp_IMaterialProxy00",
                           "clamp_IMaterialProxy003"};
    for (const char* name : wrong) {
        int32_t code = -1;
        EXPECT_EQ(s_client->Get(name, &code), nullptr) << name;
        EXPECT_EQ(code, IFACE_FAILED) << name;
    }
}

TEST_F(ClientModule, NullReturnCodePointerIsAllowed) {
    EXPECT_NE(s_client->Get("VClient013", nullptr), nullptr);
    EXPECT_EQ(s_client->Get("nothing", nullptr), nullptr);
}

TEST_F(ClientModule, SingletonsRepeatButProxiesAreNewEachCall) {
    EXPECT_EQ(s_client->Get("VClient013"), s_client->Get("VClient013"));
    EXPECT_EQ(s_client->Get("VClientEntityList003"), s_client->Get("VClientEntityList003"));
    auto* a = static_cast<IMaterialProxy*>(s_client->Get("Sine_IMaterialProxy003"));
    auto* b = static_cast<IMaterialProxy*>(s_client->Get("Sine_IMaterialProxy003"));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // Both proxies must be alive for this comparison. If the first were released earlier, the
    // allocator could hand its address to the second and the pointers might match.
    EXPECT_NE(a, b);
    a->Release();
    b->Release();
}

TEST_F(ClientModule, ModuleAllocationsAreTaggedWithItsNameAndHostOnesAreNot) {
    // The module has allocated since it was loaded, so the checks work on differences from these
    // two snapshots and not on absolute numbers.
    const MemAllocStats clientBefore = g_pMemAlloc->GetTagStats("client");
    const MemAllocStats totalBefore = g_pMemAlloc->GetTotalStats();

    // The host's own allocations keep the host's allocator.
    auto hostBlock = std::make_unique<char[]>(4096);
    // A thousand characters do not fit in the string's own small buffer, so this allocates from
    // the heap like the array above.
    std::string hostText(1000, 'h');
    // An unchanged total, not just an unchanged client tag, shows that the host's blocks do not
    // pass through this allocator under another name either.
    EXPECT_EQ(g_pMemAlloc->GetTotalStats().totalAllocs, totalBefore.totalAllocs);

    // Each proxy is created with the module's operator new.
    IMaterialProxy* proxies[3];
    for (IMaterialProxy*& p : proxies)
        p = static_cast<IMaterialProxy*>(s_client->Get("Clamp_IMaterialProxy003"));
    const MemAllocStats clientDuring = g_pMemAlloc->GetTagStats("client");
    EXPECT_EQ(clientDuring.liveBlocks - clientBefore.liveBlocks, 3);
    // Together with the live count this means one allocation per proxy: a helper block made and
    // freed inside Get would raise the total above 3 while the live count stayed at 3.
    EXPECT_EQ(clientDuring.totalAllocs - clientBefore.totalAllocs, 3);
    // The allocator answers each block's own size: a third of what the three added.
    EXPECT_GT(g_pMemAlloc->GetSize(proxies[0]), 0u);
    // The three proxies are of one class and so of one size. If GetSize answered 32, for example,
    // the live bytes would have to grow by 96.
    EXPECT_EQ(3 * g_pMemAlloc->GetSize(proxies[0]),
              static_cast<size_t>(clientDuring.liveBytes - clientBefore.liveBytes));

    for (IMaterialProxy* p : proxies) p->Release();
    const MemAllocStats clientAfter = g_pMemAlloc->GetTagStats("client");
    // Live numbers must return to where they began, which shows that Release frees each block
    // under the tag it was allocated with.
    EXPECT_EQ(clientAfter.liveBlocks, clientBefore.liveBlocks);
    EXPECT_EQ(clientAfter.liveBytes, clientBefore.liveBytes);
}

TEST(HostSession, DefaultSessionReportsEveryNameAnswered) {
    char* text = nullptr;
    size_t size = 0;
    // The stream grows a heap buffer and stores its address and length in these two variables.
    // They are dependable only after a flush or close, so the report is read after fclose.
    std::FILE* out = open_memstream(&text, &size);
    ASSERT_NE(out, nullptr);
    host::SessionOptions options;
    options.commandLine = "qmhost -textmode";
    int rc = host::RunDefaultSession(options, out);
    std::fclose(out);
    // The report is copied out here because the buffer belongs to the caller and is freed on the
    // next line.
    std::string report(text, size);
    std::free(text);
    EXPECT_EQ(rc, 0) << report;
    EXPECT_NE(report.find("55 of 55 interface names answered"), std::string::npos) << report;
    // The phases of the client's life, in order.
    size_t at = 0;
    // Between start and end: the frames, with the script's messages and
    // events reaching the client and the chat printing what it heard.
    for (const char* phase :
         {"client: start-up ok", "client: level \"qm_session\" started", "\"game_newmap\" fired 1 time(s)",
          // The world's first update: its precache and the map's settings.
          "world: \"CWorld\" created at index 0; precache read 3 weapon script(s) (weapon_mandible, "
          "weapon_spitter, weapon_stinger), \"weapon_sealed.ctx\" unread without a key, asked 8 of 8 sprites "
          "in order: ok",
          "world: occlusion 0.40 0.02 and prop fade widths 12 to 200 reached the engine 1 time(s); a later "
          "update sent nothing: ok",
          "client: rules class \"game_rules\" named in \"GameRulesCreation\" and built without a "
          "warning",
          "client: team 2 \"Ants\" with 3 player(s) (entity 9), 150 resources, upgrade level 0",
          "client: team 3 \"Termites\" with 2 player(s) (entity 10), 90 resources, upgrade level 0",
          "client: rules proxy \"c_game_rules_proxy\" (entity 11) wrote 4 of 4 rules values",
          "client: avatar \"ant_player_one\" (entity 12, \"c_icon\") with 128 opaque pixel(s)",
          "client: avatar \"termite_player_one\" (entity 13, \"c_icon\") with 128 opaque pixel(s)",
          "client: player 1 \"c_qm_player\" of team 2, class 1, stamina 100, avatar \"ant_player_one\" "
          "(entity 12)",
          "client: player 1 spawned with hull class 1 and surface normal (0 0 1), hull class 1 after a think",
          "client: player 4 \"c_qm_player\" of team 3, class 9, stamina 60, avatar \"termite_player_one\" "
          "(entity 13)",
          "client: player 4 spawned with hull class 1 and surface normal (0 0 1), hull class 9 after a think",
          // One frame's drawing, in the frame's order.
          "client: frame 2 drew:", "draw: Push3DView clear 0 0 0 1024 768", "draw: scope DrawScene",
          "draw: FullScreenQuad", "draw: PopView", "draw: PaintPanels 2", "draw: FrameEnd",
          "draw: PaintPanels 1", "frame   5: user message \"Fade\" handled",
          // The chat keeps game events' texts on screen; a "SayText" also
          // reaches the console.
          "frame  20: user message \"SayText\" handled", "client: hello",
          "Bogus msg type 27 (max == 27)", "client: level ran 300 frames", "100 with a network update",
          "1 engine event firing",
          "8 user messages sent, 7 handled, 1 refused (0 not as expected); 4 game events fired; "
          "1 material-cache call(s)",
          // The level's soundscapes from the local player's audio record: a
          // switch that keeps the shared loop, then "stopsoundscape".
          "soundscape: record names 0: loops started host/wind_loop.wav, host/birds_loop.wav",
          "soundscape: playing host/birds_loop.wav 0.40, host/wind_loop.wav 0.60: ok",
          "soundscape: record names 1: loops started host/drip_loop.wav, stopped host/birds_loop.wav",
          "soundscape: playing host/drip_loop.wav 0.50, host/wind_loop.wav 0.30: ok",
          "soundscape: \"stopsoundscape\": loops stopped host/wind_loop.wav, host/drip_loop.wav",
          "playing none: ok", "soundscape: loop restarts 0: ok",
          // The movement course after the level's frames, one line per leg.
          "movement: walk", "movement: wall", "movement: step", "movement: ramp", "movement: jump",
          "movement: fall", "movement: swim", "movement: duck", "movement: duck-jump", "movement: ladder",
          "movement: noclip", "movement: spectator", "movement: toss", "movement: unstuck",
          // The game's own movement course, one line per leg.
          "game movement: walk", "game movement: crouch", "game movement: wall attached",
          "game movement: wall jump", "game movement: ceiling", "game movement: flight",
          "game movement: landing", "game movement: observer",
          // Ragdolls, still in the level.
          "ragdoll: all 5 elements asleep", "ragdoll: 4 of 4 ragdolls released themselves",
          "client: level ended", "client: shut down", "session finished: ok"}) {
        // Each search begins where the last phase was found, so a phase that appears only earlier
        // in the report counts as missing. The position is the start of the match, not its end, so
        // two entries may match at the same place.
        const size_t found = report.find(phase, at);
        EXPECT_NE(found, std::string::npos) << phase << "\n" << report;
        // After a miss the position stays put. The phases that follow are still looked for from
        // the last good place, and one lost line does not make all the later ones fail.
        if (found != std::string::npos) at = found;
    }
    // Every leg of both courses went the way the course expects.
    int legsAsExpected = 0;
    // The text "movement: " also occurs inside "game movement: ", so this one loop visits the legs
    // of both courses.
    for (size_t line = report.find("movement: "); line != std::string::npos;
         line = report.find("movement: ", line + 1)) {
        // The line runs from the match to the next newline. On a last line without one, find gives
        // npos and substr stops at the end of the report.
        const std::string text = report.substr(line, report.find('\n', line) - line);
        if (text.ends_with(": as expected")) ++legsAsExpected;
        EXPECT_EQ(text.find("FAIL"), std::string::npos) << text;
    }
    // The movement course has 14 legs and the game's own course 8, as listed among the phases
    // above. A new leg has to be added to this sum as well as to that list.
    EXPECT_EQ(legsAsExpected, 14 + 8) << report;
}

TEST(HostSession, MissingModuleIsReportedNotCrashed) {
    char* text = nullptr;
    size_t size = 0;
    std::FILE* out = open_memstream(&text, &size);
    host::SessionOptions options;
    options.binDir = "/nonexistent-folder";
    // A failed load comes back as return code 1, and the reason goes to the same stream as the
    // normal report.
    EXPECT_EQ(host::RunDefaultSession(options, out), 1);
    // Closing comes before the copy here too, since the buffer's address and size are not final
    // until then.
    std::fclose(out);
    std::string report(text, size);
    std::free(text);
    EXPECT_NE(report.find("cannot load the client module"), std::string::npos) << report;
}

}  // namespace
