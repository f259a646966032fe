// The game's event HUD fed the server's events: "player_death", both
// capture events, "qm_message" and "team_win", each with random keys (the
// events' own and others), numbers in and far outside their ranges and
// texts of any length ("%", "#", bytes above 127), on a clock that may run
// backwards; every few events a frame is painted. The kill feed keeps its
// ring, every row's texts stay within their 32 characters and every icon it
// holds is one of the HUD's.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "entities/c_playerresource.h"
#include "entities/sonnet.h"
#include "frame/c_team.h"
#include "frame/engineinterfaces.h"
#include "game/player/qm_player.h"
#include "host/fakeengine.h"
#include "host/fakematerialsystem.h"
#include "host/gamehudfixtures.h"
#include "host/hudiconfixtures.h"
#include "hud/huddeath.h"
#include "hud/hudmanager.h"
#include "hud/hudtexture.h"
#include "hud/qmmessage.h"
#include "hud/queencompass.h"
#include "hud/teamwin.h"
#include "lattice/libconnect.h"
#include "plinth/dbg.h"
#include "tessel/toolkit.h"
#include "tests/fuzz/guifuzzworld.h"
#include "tests/fuzz/scratchfolder.h"
#include "tests/host/randomprops.h"

namespace {

void Quiet(SpewType, int, const char*) {}

void Check(bool ok) {
    if (!ok) __builtin_trap();
}

struct World {
    host::FakeEngine engine;
    host::FakeMaterialSystem materialSystem;
    qm::hud::death* feed = nullptr;
    qm::hud::message* message = nullptr;
    qm::hud::queen* compass = nullptr;
    qm::hud::team_win* win = nullptr;
    // Kept here so that they stay reachable after the module's lists go at
    // exit.
    c_qm_player* player = nullptr;
    C_PlayerResource* resource = nullptr;
    C_Team* team = nullptr;

    World() {
        SpewOutput_Set(Quiet);
        engine.MakeCurrent();
        g_pGlobals = &engine.globals;
        g_pEngineClient = &engine.engineClient;
        g_pEngineSound = &engine.engineSound;
        g_pSoundEmitter = &engine.soundEmitter;
        g_pGameEventManager = &engine.gameEvents;
        g_pEngineTrace = &engine.trace;
        g_pFileSystem = &engine.fileSystem;
        materials = &materialSystem;
        engine.engineClient.SetInGame(true);
        engine.globals.maxClients = 16;
        const std::filesystem::path root = fuzzworld::ScratchFolder("gamehud");
        std::filesystem::create_directories(root / "scripts");
        std::ofstream(root / host::kGameHudIconTablePath) << host::kGameHudIconTable;
        engine.fileSystem.SetRoot(root.string());
        CreateInterfaceFn factories[] = {host::FakeEngine::AppSystemFactory()};
        tessel::ConnectInterfaces("CLIENT", factories, 1);
        engine.surface.SetRasterise(false);
        host::AddHudIconSheets(engine.surface);
        const tessel::SchemeHandle scheme = host::LoadGameHudScheme(engine.schemes);
        for (const char* name : {"sprites/queen_ant", "sprites/queen_termite", "sprites/queen_side",
                                 "sprites/cp_ant", "sprites/cp_termite"})
            materialSystem.AddMaterial(name);
        g_HudManager.LoadIconTables();

        player = new c_qm_player;
        player->InitNetworked(1, 1);
        player->m_iTeamNum = 2;
        player->m_current_class = 1;
        player->update_caste_hull();
        C_BasePlayer::SetLocalPlayer(player);
        resource = new C_PlayerResource;
        for (int32_t team = 0; team < C_PlayerResource::kColoredTeams; ++team)
            resource->m_TeamColors[team] = Color(static_cast<uint8_t>(40 * team), 200, 100, 7);
        for (int32_t i = 1; i <= 8; ++i) {
            PlayerInfo info;
            std::snprintf(info.name, sizeof info.name, "%%s Player #%d", static_cast<int>(i));
            engine.engineClient.SetPlayerInfo(i, info);
            engine.engineClient.SetUserIdPlayer(10 + i, i);
            resource->m_bConnected[i] = true;
            resource->m_iTeam[i] = i % 5;
        }
        team = new C_Team;
        team->m_iTeamNum = 2;
        team->m_aPlayers.Append(1);

        feed = Make<qm::hud::death>(scheme);
        feed->SetDimensions(640, 6 * qm::hud::death::kRowTall);
        message = Make<qm::hud::message>(scheme);
        compass = Make<qm::hud::queen>(scheme);
        win = Make<qm::hud::team_win>(scheme);
    }

    template <class Element>
    Element* Make(tessel::SchemeHandle scheme) {
        auto* element = new Element;
        g_HudManager.AddElement(element);
        element->Init();
        element->SetSchemeHandle(scheme);
        element->ApplyScheme(tessel::GetSchemeService()->GetIScheme(scheme));
        return element;
    }
};

// A text biased towards what breaks printing and lookups.
std::string RandomText(qmtest::BufferSource& src, uint32_t most) {
    static const char kPieces[] = {'%', 's', 'n', '#', ' ', '\n', '\xE9', '\x80', 'd', '_', 'w', '0', '-'};
    std::string text(src.U32() % (most + 1), 'x');
    for (char& c : text) {
        const uint8_t b = src.Byte();
        c = b < 160 ? kPieces[b % sizeof kPieces] : static_cast<char>(b);
    }
    return text;
}

// A number as the server writes it: a user id near the known ones, a team
// or message kind near its range, or anything.
std::string RandomNumber(qmtest::BufferSource& src) {
    switch (src.Byte() % 4) {
        case 0:
            return std::to_string(10 + static_cast<int32_t>(src.Byte() % 12));
        case 1:
            return std::to_string(static_cast<int32_t>(src.Byte() % 12) - 2);
        case 2:
            return std::to_string(static_cast<int32_t>(src.U32()));
        default:
            return RandomText(src, 12);
    }
}

constexpr const char* kEvents[] = {"player_death", "player_capture_point_succeed",
                                   "player_capture_point_aborted", "qm_message", "team_win"};
constexpr const char* kKeys[] = {"userid",        "attacker", "weapon",    "team",     "users",
                                 "location_name", "message",  "param1",    "user_id1", "score1",
                                 "user_id5",      "score6",   "user_id10", "score10",  "unknown"};
// Keys whose values are texts.
bool IsText(const char* key) {
    return std::strcmp(key, "weapon") == 0 || std::strcmp(key, "users") == 0 ||
           std::strcmp(key, "location_name") == 0;
}

void CheckFeed(const World& world) {
    Check(world.feed->current() >= 0 && world.feed->current() < qm::hud::death::kRows);
    for (int32_t i = 0; i < qm::hud::death::kRows; ++i) {
        const qm::hud::death::row& row = world.feed->row_at(i);
        Check(row.killer_length >= 0 && row.killer_length < qm::hud::death::kTextChars);
        Check(row.victim_length >= 0 && row.victim_length < qm::hud::death::kTextChars);
        Check(row.killer[row.killer_length] == u'\0' && row.victim[row.victim_length] == u'\0');
        if (row.icon) {
            Check(g_HudManager.GetIcon(row.icon->name) != nullptr);
            Check(row.icon->Height() > 0);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Never destroyed: the module's lists still reach the elements at exit.
    static World& world = *new World;
    return qmfuzz::RunInput(world.engine, "fuzz_gamehud", [&] {
        qmtest::BufferSource src(data, size);
        world.engine.globals.curtime = 100.0f;
        world.engine.globals.frametime = 0.1f;
        world.feed->Init();

        for (int32_t step = 0; step < 40 && !src.Exhausted(); ++step) {
            const uint8_t choice = src.Byte();
            if (choice % 6 == 5) {
                // A frame on a clock that mostly runs on, sometimes back.
                const float dt = static_cast<float>(static_cast<int8_t>(src.Byte())) * 0.05f;
                world.engine.globals.curtime += dt;
                world.engine.globals.frametime = dt < 0.0f ? 0.0f : dt;
                world.feed->Paint();
                world.compass->PaintBackground();
                world.win->WantsToDraw();
                world.win->PaintBackground();
                world.feed->WantsToDraw();
                CheckFeed(world);
                continue;
            }
            std::vector<std::pair<std::string, std::string>> values;
            const int32_t count = src.Byte() % 8;
            for (int32_t i = 0; i < count; ++i) {
                const char* key = kKeys[src.Byte() % (sizeof kKeys / sizeof kKeys[0])];
                values.emplace_back(
                    key, IsText(key) || src.Byte() % 8 == 0 ? RandomText(src, 3000) : RandomNumber(src));
            }
            world.engine.gameEvents.FireFromServer(kEvents[choice % 5], values);
            CheckFeed(world);
            world.engine.engineSound.ClearEmitted();
        }
        // The HUD's own material system is apart from the engine's, whose
        // records RunInput forgets; its draws would grow run after run.
        fuzzworld::Forget(world.materialSystem);
        return 0;
    });
}
