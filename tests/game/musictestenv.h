// The smallest engine the music player needs: globals with a tick count (the
// fade clock), a sandbox file system, the engine client (game directory),
// the console with "snd_musicvolume", and the platform stand-ins rendering
// the sandbox's files. The player itself is made on first use and deleted
// at the end as the client's shutdown does.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frame/engineinterfaces.h"
#include "game/ui/music.h"
#include "host/enginecvars.h"
#include "host/fakecvar.h"
#include "host/fakeengine.h"
#include "host/hostmedia.h"
#include "lattice/convar.h"
#include "lattice/libconnect.h"
#include "plinth/osstandins.h"
#include "support/filesandbox.h"
#include "support/testsupport.h"

namespace qmtest {

using Lines = std::vector<std::string>;
using Music = qm::common::singleton<qm::media::music>;

// The media keys' virtual keys, in the order the player registers them.
constexpr uint32_t kPlayPauseKey = 0xB3;
constexpr uint32_t kStopKey = 0xB2;
constexpr uint32_t kNextKey = 0xB0;
constexpr uint32_t kPreviousKey = 0xB1;
constexpr uint32_t kVolumeUpKey = 0xAF;
constexpr uint32_t kVolumeDownKey = 0xAE;
constexpr uint32_t kMuteKey = 0xAD;

class MusicTest : public ::testing::Test {
protected:
    void SetUp() override {
        os::standin::Reset();
        m_media = std::make_unique<host::HostMediaFiles>(m_sandbox.files);
        m_saved = {g_pGlobals, g_pEngineClient, g_pCVar};
        m_globals.tickcount = kStartTick;
        m_globals.interval_per_tick = 0.015f;
        g_pGlobals = &m_globals;
        m_client.AttachFileSystem(&m_sandbox.files);
        g_pEngineClient = &m_client;
        host::RegisterEngineCvars(m_console);
        g_pCVar = &m_console;
        music_enable.SetString("1");
    }
    void TearDown() override {
        if (qm::media::music* player = Music::get()) {
            Music::clear();
            delete player;
        }
        music_enable.SetString("1");
        g_pGlobals = m_saved.globals;
        g_pEngineClient = m_saved.client;
        g_pCVar = m_saved.console;
        m_media.reset();
        os::standin::Reset();
    }

    qm::media::music& Player() { return Music::instance(); }
    // A song file in the sandbox; its name as the game gives it.
    const char* Song(const char* name) {
        m_sandbox.Write(name, "song");
        return name;
    }
    // The graph the player holds now and what the stand-in knows of it.
    static os::standin::GraphInfo Graph() {
        os::standin::GraphInfo info;
        os::standin::DescribeGraph(os::standin::NewestGraph(), &info);
        return info;
    }
    static float StoredVolume() { return host::EngineMusicVolume().GetFloat(); }
    // Frames of the engine: the tick count moves one a frame; between frames
    // the message loop turns once.
    void Frames(int32_t count) {
        for (int32_t i = 0; i < count; ++i) {
            ++m_globals.tickcount;
            host::PumpPlatformMessages(15);
        }
    }
    // Presses a media key and delivers the message.
    static bool Press(uint32_t key) {
        const bool held = os::standin::PressHotKey(0, key);
        os::standin::DeliverPostedMessages();
        return held;
    }
    // Log lines from `first` on that begin with one of the prefixes.
    static Lines Calls(int32_t first, std::initializer_list<const char*> prefixes) {
        Lines picked;
        for (const std::string& line : os::standin::LogLines(first))
            for (const char* prefix : prefixes)
                if (line.rfind(prefix, 0) == 0) {
                    picked.push_back(line);
                    break;
                }
        return picked;
    }

    static constexpr int32_t kStartTick = 100;

    FileSandbox m_sandbox{"qm_music_"};
    EngineGlobals m_globals{};
    host::FakeEngineClient m_client;
    host::FakeEngineCvar m_console;
    std::unique_ptr<host::HostMediaFiles> m_media;
    struct {
        EngineGlobals* globals;
        IVEngineClient* client;
        ICvar* console;
    } m_saved{};
};

}  // namespace qmtest
