// Input through the engine's side of the client: key commands typed at the
// engine's console by name, user commands fetched and read back by the host,
// named buttons and the input variables as the console lists them. Each test
// loads its own copy of the module, so the key buttons start released.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/clientinterfaces.h"
#include "host/fakeengine.h"
#include "host/fakesurfaceprops.h"
#include "host/hostmodule.h"
#include "host/inputscript.h"
#include "host/usercmdwire.h"
#include "lattice/bitstream.h"
#include "plinth/commandline.h"

namespace {

namespace fs = std::filesystem;

// ASSERT inside SetUp leaves only SetUp. GoogleTest then skips the test body but still runs
// TearDown, so TearDown has to cope with a session that was only partly built.
class InputSession : public ::testing::Test {
protected:
    void SetUp() override {
        CommandLine_Plinth()->SetCommandLine("qmhost");
        static std::random_device s_random;
        // create_directory returns false when the directory already exists, so a name that is
        // taken draws another number. Test processes running side by side therefore never share a
        // directory.
        do {
            m_dir = fs::temp_directory_path() / ("qm_input_copy_" + std::to_string(s_random()));
        } while (!fs::create_directory(m_dir));
        const std::string file = std::string("client") + os::SharedLibrarySuffix();
        // A loader asked for a library file it already holds may hand back the same image, statics
        // included. A copy at a fresh path avoids that.
        fs::copy_file(fs::path(host::DefaultBinDir()) / file, m_dir / file);
        ASSERT_TRUE(m_module.Load(m_dir.string(), "client")) << m_module.Error();
        client = static_cast<IBaseClientDLL*>(m_module.Get(CLIENT_DLL_INTERFACE_VERSION));
        ASSERT_NE(client, nullptr);
        // The order matters: the sandbox is built on the engine's file system, and the factories
        // are asked of the class rather than of this object, so MakeCurrent runs before Init. Init
        // also receives the address of the engine's globals, so the engine has to outlive the
        // client.
        engine = std::make_unique<host::FakeEngine>();
        surfaces = std::make_unique<host::SurfaceSandbox>(engine->fileSystem);
        engine->MakeCurrent();
        ASSERT_EQ(client->Init(host::FakeEngine::AppSystemFactory(), host::FakeEngine::PhysicsFactory(),
                               &engine->globals),
                  1);
    }
    void TearDown() override {
        // client is still null if loading failed. Shutdown runs code inside the module, so it must
        // come before Unload, and the engine goes only after both. The directory is removed last
        // because some platforms refuse to delete a library that is still loaded; the error code
        // keeps a failed removal from throwing.
        if (client) client->Shutdown();
        m_module.Unload();
        engine.reset();
        std::error_code ignored;
        fs::remove_all(m_dir, ignored);
    }

    // A failed ASSERT returns from this helper only, so the test is marked as failed but its
    // remaining lines still run.
    void Type(const char* line) { ASSERT_TRUE(engine->console.Execute(line)) << line; }

    // Builds command n and reads it back the way the server does, against
    // an empty command.
    host::WireUserCmd BuildAndFetch(int32_t n) {
        // The tick is set to the command number before the command is built, so command 3 is made
        // at tick 3.
        engine->globals.tickcount = n;
        client->CreateUserCommand(n, 1.0f / 64.0f, true);
        std::vector<unsigned char> bytes(64, 0);
        CBitStreamWriter w;
        w.data = bytes.data();
        // The writer counts its room in bits as well as bytes: 64 bytes give 512 bits.
        w.dataBytes = static_cast<int32_t>(bytes.size());
        w.dataBits = w.dataBytes * 8;
        client->EncodeUserCommand(&w, n);
        host::WireUserCmd out;
        int32_t at = 0;
        // The reader is given currentBit, the bits actually written, as its limit rather than the
        // whole buffer, so the zero padding is not taken for data.
        EXPECT_TRUE(host::ReadWireUserCmd(bytes, w.currentBit, &at, host::WireUserCmd(), out));
        return out;
    }

    IBaseClientDLL* client = nullptr;
    std::unique_ptr<host::FakeEngine> engine;
    std::unique_ptr<host::SurfaceSandbox> surfaces;

private:
    fs::path m_dir;
    host::HostModule m_module;
};

TEST_F(InputSession, EveryInputCommandIsRegisteredUnderItsName) {
    const char* const pairs[] = {"attack",
                                 "attack2",
                                 "jump",
                                 "duck",
                                 "use",
                                 "reload",
                                 "alt1",
                                 "alt2",
                                 "zoom",
                                 "grenade1",
                                 "grenade2",
                                 "walk",
                                 "speed",
                                 "forward",
                                 "back",
                                 "moveleft",
                                 "moveright",
                                 "left",
                                 "right",
                                 "moveup",
                                 "movedown",
                                 "lookup",
                                 "lookdown",
                                 "strafe",
                                 "klook",
                                 "jlook",
                                 "score",
                                 "showscores",
                                 "graph",
                                 "break",
                                 "commandermousemove",
                                 "stick",
                                 "show_scores"};
    // These three have no press and release forms, so they are listed whole. The loop below adds a
    // "+" and a "-" name for each pair.
    std::vector<std::string> names = {"impulse", "force_centerview", "joyadvancedupdate"};
    for (const char* p : pairs) {
        names.push_back(std::string("+") + p);
        names.push_back(std::string("-") + p);
    }
    for (const std::string& name : names) {
        host::CvarEntry entry;
        ASSERT_TRUE(engine->console.Describe(name.c_str(), entry)) << name;
        EXPECT_TRUE(entry.isCommand) << name;
        EXPECT_EQ(entry.flags, 0x8) << name << ": no flags but the client's mark";
        EXPECT_EQ(entry.help, "") << name;
    }
}

TEST_F(InputSession, InputVariablesCarryTheirDefaultsFlagsAndHelp) {
    // The flags here leave out the 0x8 mark, which is added in the comparison: cl_pitchdown's
    // 0x4000 is expected as 0x4008.
    const struct {
        const char* name;
        const char* value;
        int32_t flags;
        const char* help;
    } vars[] = {
        {"cl_anglespeedkey", "0.67", 0, ""},
        {"cl_yawspeed", "210", 0, ""},
        {"cl_pitchspeed", "225", 0, ""},
        {"cl_pitchdown", "89", 0x4000, ""},
        {"cl_pitchup", "89", 0x4000, ""},
        {"cl_sidespeed", "200", 0, ""},
        {"cl_upspeed", "320", 0x80, ""},
        {"cl_forwardspeed", "500", 0x80, ""},
        {"cl_backspeed", "400", 0x80, ""},
        {"sv_noclipduringpause", "0", 0x6000,
         "If cheats are enabled, then you can noclip with the game paused (for doing screenshots, etc.)."},
        {"cl_lagcomp_errorcheck", "0", 0, "Player index of other player to check for position errors."},
        {"cl_mouselook", "1", 0x400080,
         "Set to 1 to use mouse for look, 0 for keyboard look. Cannot be set while connected to a server."},
        {"joystick", "0", 0x80, ""},
        {"cl_followsurface", "0", 0x80, "Player view follow the surface angle"},
    };
    for (const auto& v : vars) {
        host::CvarEntry entry;
        ASSERT_TRUE(engine->console.Describe(v.name, entry)) << v.name;
        EXPECT_FALSE(entry.isCommand) << v.name;
        EXPECT_EQ(entry.defaultValue, v.value) << v.name;
        EXPECT_EQ(entry.flags, v.flags | 0x8) << v.name;
        EXPECT_EQ(entry.help, v.help) << v.name;
    }
}

TEST_F(InputSession, TheDefaultScriptComesBackAsTyped) {
    std::FILE* out = std::tmpfile();
    ASSERT_NE(out, nullptr);
    EXPECT_TRUE(host::RunInputScript(client, *engine, out));
    // C requires a reposition between writing to a stream and reading from it, and the reading
    // must start at the beginning.
    std::rewind(out);
    std::string text;
    // ch is an int so that EOF stays distinct from a byte of value 255.
    for (int ch; (ch = std::fgetc(out)) != EOF;) text += static_cast<char>(ch);
    std::fclose(out);
    EXPECT_EQ(text.find("MISMATCH"), std::string::npos) << text;
    EXPECT_NE(text.find("input: cmd 17 tick 17"), std::string::npos) << text;
    EXPECT_NE(text.find("all as typed"), std::string::npos) << text;
    // Each model cache lock the script's run begins must also be ended.
    EXPECT_EQ(engine->modelCache.Begins(), engine->modelCache.Ends());
}

TEST_F(InputSession, TypedCommandsReachTheCommandsByName) {
    Type("impulse 101");
    // The later impulse replaces 101, and only its low eight bits survive: 300 - 256 = 44.
    Type("impulse 300");
    Type("+attack 1");
    // Duck goes down and up before any command is built, yet the first command must still carry
    // its bit, 0x4. The second carries only attack, 0x1, which is still held, and its impulse is
    // back to 0 because the first command used it up.
    Type("+duck 2");
    Type("-duck 2");
    host::WireUserCmd first = BuildAndFetch(1);
    EXPECT_EQ(first.impulse, 44);
    EXPECT_EQ(first.buttons, 0x1 | 0x4);
    host::WireUserCmd second = BuildAndFetch(2);
    EXPECT_EQ(second.impulse, 0);
    EXPECT_EQ(second.buttons, 0x1);
    // Text that is not a number counts as impulse 0.
    Type("impulse not-a-number");
    Type("-attack");
    EXPECT_EQ(BuildAndFetch(3).impulse, 0);
}

TEST_F(InputSession, NamedButtonsAreAnsweredForTheEngine) {
    // Starting from -1 shows that the call really writes the state, since a released button reads
    // 0.
    int32_t state = -1;
    EXPECT_TRUE(client->IsNamedButtonDown("in_graph", &state));
    EXPECT_EQ(state, 0);
    Type("+graph 71");
    // The name is matched without regard to case.
    EXPECT_TRUE(client->IsNamedButtonDown("IN_GRAPH", &state));
    EXPECT_EQ(state, 1);
    Type("-graph 71");
    EXPECT_TRUE(client->IsNamedButtonDown("in_graph", &state));
    EXPECT_EQ(state, 0);
    Type("+jlook 3");
    EXPECT_TRUE(client->IsNamedButtonDown("in_jlook", &state));
    EXPECT_EQ(state, 1);
    // The return value says whether the name is answered at all, not whether the button is down;
    // in_attack is not among the answered names.
    EXPECT_FALSE(client->IsNamedButtonDown("in_attack", &state));
}

TEST_F(InputSession, CentringTheViewWaitsForKeyboardLook) {
    engine->engineClient.SetViewAngles(QAngle(30.0f, 45.0f, 5.0f));
    Type("force_centerview");
    EXPECT_EQ(engine->engineClient.ViewAngles(), QAngle(30.0f, 45.0f, 5.0f)) << "mouse look is on";
    Type("cl_mouselook 0");
    Type("force_centerview");
    // Only the pitch is centred, from 30 to 0; yaw 45 and roll 5 stay as they were.
    EXPECT_EQ(engine->engineClient.ViewAngles(), QAngle(0.0f, 45.0f, 5.0f));
}

}  // namespace
