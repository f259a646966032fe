// The world the game's team, caste and queen menus are tested in: the game's
// client mode with its viewport (so "TESSELMenu" reaches the menus as the
// server sends it), the engine in a game, a local game player whose team,
// status, class and resources a test sets, team entities, queens and a
// clock that steps in binary fractions of a second.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "frame/cliententitylist.h"
#include "game/player/c_qm_team.h"
#include "game/ui/mode.h"
#include "game/ui/pheromonemenu.h"
#include "game/world/queen.h"
#include "gameuiworld.h"
#include "hud/hudmanager.h"
#include "lattice/bitstream.h"
#include "lattice/convar.h"
#include "support/filesandbox.h"

namespace qmtest {

class MenuWorld : public GameUiWorld {
protected:
    // Seconds per frame: eight frames are 0.5 s exactly.
    static constexpr float kFrame = 0.0625f;

    void SetUp() override {
        GameUiWorld::SetUp();
        m_viewport.reset();
        g_iHudExtraHideBits = 0;
        // The menus' layout files and the maps' texts: one folder for the
        // toolkit and for the module's file system.
        m_files = std::make_unique<FileSandbox>("qm_menus_");
        m_engine->fileSystem.SetRoot(m_files->Root().string());
        PrepareFiles();
        m_mode = std::make_unique<qm::client::mode>();
        m_mode->CreateViewport();
        m_engine->globals.frametime = kFrame;
        m_engine->globals.curtime = 100.0f;
        m_engine->engineClient.SetInGame(true);
    }
    void TearDown() override {
        for (auto& list : g_team_queens) list.RemoveAll();
        for (EHandle handle : m_listed) ClientEntityList().RemoveEntityByHandle(handle);
        m_players.clear();
        m_queens.clear();
        m_teams.clear();
        dev_upgrade_count.ResetToDefault();
        m_mode->ShutdownViewport();
        m_mode.reset();
        m_files.reset();
        g_iHudExtraHideBits = 0;
        GameUiWorld::TearDown();
    }

    // Before the menus are made: files they read when they are built.
    virtual void PrepareFiles() {}

    CBaseViewport* Viewport() { return m_mode->ViewportPanel(); }
    template <class T>
    T* Menu(const char* name) {
        return dynamic_cast<T*>(Viewport()->FindPanelByName(name));
    }

    // A "TESSELMenu" as the server writes it: name, show, count, pairs.
    void SendMenu(const char* name, bool show,
                  const std::vector<std::pair<std::string, std::string>>& data = {}) {
        std::vector<uint8_t> buffer(1024);
        CBitStreamWriter writer(buffer.data(), static_cast<int32_t>(buffer.size()));
        auto text = [&](const std::string& s) {
            for (char c : s) writer.WriteUnsigned(static_cast<uint8_t>(c), 8);
            writer.WriteUnsigned(0, 8);
        };
        text(name);
        writer.WriteUnsigned(show ? 1 : 0, 8);
        writer.WriteUnsigned(static_cast<uint32_t>(data.size()), 8);
        for (const auto& [key, value] : data) {
            text(key);
            text(value);
        }
        CBitStreamReader reader(buffer.data(), writer.BytesUsed());
        m_mode->ReadTesselMenu(reader);
    }

    // Frames of the viewport's think, the clock moving on before each.
    void Frames(int32_t count) {
        for (int32_t i = 0; i < count; ++i) {
            m_engine->globals.curtime += kFrame;
            Viewport()->RunFrame();
        }
    }
    void Seconds(float seconds) { Frames(static_cast<int32_t>(seconds / kFrame + 0.5f)); }

    // The commands the menus handed to the engine, in order.
    const std::vector<std::string>& Commands() { return m_engine->engineClient.Commands(); }
    void ClearCommands() { m_engine->engineClient.ClearCommands(); }

    c_qm_player& LocalPlayer(int32_t team, int32_t status, int32_t classId = 0, int32_t resources = 0) {
        SetLocalPlayer(team, true);
        m_player->m_status = status;
        m_player->m_current_class = classId;
        m_player->m_resources = resources;
        return *m_player;
    }

    c_qm_team& AddTeam(int32_t number, int32_t inUse) {
        m_teams.push_back(std::make_unique<c_qm_team>());
        c_qm_team& team = *m_teams.back();
        team.m_iTeamNum = number;
        team.m_in_use = inUse;
        return team;
    }
    // The team counts this upgrade level (through the developer override).
    void SetUpgradeLevel(c_qm_team& team, int32_t level) {
        dev_upgrade_count.SetIntValue(level);
        team.RunClientThink();
    }
    // Another player of the team, in the entity list at `slot`.
    c_qm_player& AddMember(c_qm_team& team, int32_t slot, int32_t classId) {
        m_players.push_back(std::make_unique<c_qm_player>());
        c_qm_player& member = *m_players.back();
        member.m_iTeamNum = team.m_iTeamNum;
        member.m_current_class = classId;
        m_listed.push_back(ClientEntityList().AddNetworkableEntity(&member, slot));
        team.m_aPlayers.Append(slot);
        return member;
    }
    c_queen& AddQueen(int32_t team, int32_t orderIndex, const char* place, const Vector& origin = Vector(),
                      const Vector& resources = Vector(100.0f, 0.0f, 0.0f)) {
        m_queens.push_back(std::make_unique<c_queen>());
        c_queen& queen = *m_queens.back();
        queen.m_order_index = orderIndex;
        std::snprintf(queen.m_location_name2, sizeof queen.m_location_name2, "%s", place);
        queen.m_res_origin = resources;
        queen.SetWorldPosition(origin);
        g_team_queens[team].Append(&queen);
        return queen;
    }

    bool HudHidden() const { return (g_iHudExtraHideBits & HIDEHUD_ALL) != 0; }

    std::unique_ptr<FileSandbox> m_files;
    std::unique_ptr<qm::client::mode> m_mode;
    std::vector<std::unique_ptr<c_qm_team>> m_teams;
    std::vector<std::unique_ptr<c_qm_player>> m_players;
    std::vector<std::unique_ptr<c_queen>> m_queens;
    std::vector<EHandle> m_listed;
};

}  // namespace qmtest
