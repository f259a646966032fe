// The main menu's free-standing dialogs over the host's engine: the game's
// viewport made on demand (so a test first lays out "playlist.txt", the
// registry and the folders the play list starts from), the music player on
// the platform's stand-ins rendering the sandbox's files, an in-memory
// registry and an in-memory folder tree.
#pragma once
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "engine/tessel.h"
#include "frame/engineinterfaces.h"
#include "game/ui/music.h"
#include "game/ui/viewport.h"
#include "host/enginecvars.h"
#include "host/fakeengine.h"
#include "host/hostmedia.h"
#include "lattice/convar.h"
#include "os/memorydirectories.h"
#include "os/registry.h"
#include "plinth/osstandins.h"
#include "support/filesandbox.h"
#include "tessel/toolkit.h"
#include "tessel/tooltip.h"

namespace qmtest {

class ZentraWorld : public ::testing::Test {
protected:
    using Music = qm::common::singleton<qm::media::music>;
    static constexpr const char* kRegistryKey = "Software\\Kestrine\\Tavri";
    static constexpr const char* kRegistryValue = "ZentraModInstallPath";

    void SetUp() override {
        os::standin::Reset();
        // The in-memory layers go in before anything else is built, so code that reaches the
        // registry or folders through them does not see the machine's own.
        os::UseRegistryLayer(&m_registry);
        os::UseDirectoryLayer(&m_folders);
        m_engine = std::make_unique<host::FakeEngine>();
        m_engine->engineClient.AttachConsole(&m_engine->console);
        m_engine->engineClient.AttachFileSystem(&m_sandbox.files);
        m_engine->engineClient.SetGameDirectory("qmgame");
        m_engine->globals.tickcount = 100;
        m_engine->globals.interval_per_tick = 0.015f;
        g_pEngineClient = &m_engine->engineClient;
        g_pGameEventManager = &m_engine->gameEvents;
        g_pGlobals = &m_engine->globals;
        g_pGameUIFuncs = &m_engine->gameUIFuncs;
        g_pEngineTessel = &m_engine->engineTessel;
        host::RegisterEngineCvars(m_engine->console);
        // The old console pointer is kept and put back in TearDown, unlike the other globals,
        // which are simply set to null.
        m_savedCvar = g_pCVar;
        g_pCVar = &m_engine->console;
        music_enable.SetString("1");
        host::EngineMusicVolume().SetFloatValue(1.0f);
        m_media = std::make_unique<host::HostMediaFiles>(m_sandbox.files);
        CreateInterfaceFn factories[] = {host::FakeEngine::AppSystemFactory()};
        ASSERT_TRUE(tessel::ConnectInterfaces("CLIENT", factories, 1));
        ASSERT_TRUE(m_engine->surface.SetScreenSize(1024, 768));
    }
    void TearDown() override {
        // The viewport goes first, while the toolkit and the globals its panels use still work.
        // Only then are the deferred deletes run, so deletions queued by the panels are carried
        // out too.
        m_viewport.reset();
        tessel::Tooltip::ReleaseSharedPopup();
        m_engine->toolkit.RunDeferredDeletes();
        // The player may never have been made, so it is asked for with get and tested. The pointer
        // is taken before clear empties the singleton, because it is still needed for the delete.
        if (qm::media::music* player = Music::get()) {
            Music::clear();
            delete player;
        }
        // The interfaces are connected again with a null factory before the engine that supplied
        // them is destroyed.
        CreateInterfaceFn none[] = {nullptr};
        tessel::ConnectInterfaces("CLIENT", none, 1);
        g_pEngineClient = nullptr;
        g_pGameEventManager = nullptr;
        g_pGlobals = nullptr;
        g_pGameUIFuncs = nullptr;
        g_pEngineTessel = nullptr;
        g_pCVar = m_savedCvar;
        m_media.reset();
        m_engine.reset();
        // Both layers are uninstalled here because they are members of the fixture and end with
        // it.
        os::UseDirectoryLayer(nullptr);
        os::UseRegistryLayer(nullptr);
        os::standin::Reset();
    }

    // The viewport with its sixteen panels; the play list loads now.
    void StartViewport() {
        m_viewport = std::make_unique<qm::dialog::viewport>();
        m_viewport->Start(nullptr, &m_engine->gameEvents);
    }
    // Valid only after StartViewport, since it goes through m_viewport without a check.
    IViewPortPanel* Panel(const char* name) { return m_viewport->FindPanelByName(name); }

    // A song in the game's folder, `seconds` long.
    void Song(const char* name, int32_t seconds) {
        // The content is a mere placeholder. The length comes from the duration registered under
        // the same name on the next line, where the seconds are widened to 64 bits before
        // multiplying so that a long song cannot overflow.
        m_sandbox.Write(name, "song");
        os::standin::SetDuration(name, static_cast<int64_t>(seconds) * os::kMediaUnitsPerSecond);
    }
    // Call this before StartViewport, which is when the play list is loaded.
    void WriteList(const std::string& text) { m_sandbox.Write("playlist.txt", text); }
    bool ListExists() const { return std::ifstream(m_sandbox.Root() / "playlist.txt").good(); }
    std::string ReadList() const {
        // Opened in binary so that line endings reach the comparison exactly as they were written.
        std::ifstream in(m_sandbox.Root() / "playlist.txt", std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    qm::media::music& Player() { return Music::instance(); }

    // Declared first and so destroyed last, because the engine client and the media files are both
    // given its file system.
    FileSandbox m_sandbox{"qm_zentra_"};
    os::MemoryRegistryLayer m_registry;
    os::MemoryDirectoryLayer m_folders;
    std::unique_ptr<host::FakeEngine> m_engine;
    std::unique_ptr<host::HostMediaFiles> m_media;
    std::unique_ptr<qm::dialog::viewport> m_viewport;
    ICvar* m_savedCvar = nullptr;
};

}  // namespace qmtest
