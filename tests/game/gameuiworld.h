// The smallest GUI the game's client mode and viewport live in: the host's
// engine and toolkit services, the game's viewport started on them, a
// console that knows the commands a test names, and a local player whose
// team and life the test sets.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "engine/tessel.h"
#include "entities/c_baseplayer.h"
#include "frame/engineinterfaces.h"
#include "game/player/qm_player.h"
#include "game/ui/viewport.h"
#include "host/fakeengine.h"
#include "lattice/convar.h"
#include "tessel/toolkit.h"
#include "tessel/tooltip.h"

namespace qmtest {

class GameUiWorld : public ::testing::Test {
protected:
    void SetUp() override {
        m_engine = std::make_unique<host::FakeEngine>();
        m_engine->engineClient.AttachConsole(&m_engine->console);
        g_pEngineClient = &m_engine->engineClient;
        g_pGameEventManager = &m_engine->gameEvents;
        g_pGlobals = &m_engine->globals;
        g_pGameUIFuncs = &m_engine->gameUIFuncs;
        CreateInterfaceFn factories[] = {host::FakeEngine::AppSystemFactory()};
        ASSERT_TRUE(tessel::ConnectInterfaces("CLIENT", factories, 1));
        SetScreen(1024, 768);
        m_viewport = std::make_unique<qm::dialog::viewport>();
        m_viewport->Start(nullptr, &m_engine->gameEvents);
    }
    void TearDown() override {
        C_BasePlayer::SetLocalPlayer(nullptr);
        m_player.reset();
        m_viewport.reset();
        // The play list's file window made the shared tooltip.
        tessel::Tooltip::ReleaseSharedPopup();
        m_engine->toolkit.RunDeferredDeletes();
        // Panels made by later tests must not reach this test's engine.
        CreateInterfaceFn none[] = {nullptr};
        tessel::ConnectInterfaces("CLIENT", none, 1);
        g_pEngineClient = nullptr;
        g_pGameEventManager = nullptr;
        g_pGlobals = nullptr;
        g_pGameUIFuncs = nullptr;
        m_engine.reset();
    }

    void SetScreen(int32_t wide, int32_t tall) { ASSERT_TRUE(m_engine->surface.SetScreenSize(wide, tall)); }

    // Hands the module's command or variable of that name to the console.
    ConCommandBase* Register(const char* name) {
        for (ConCommandBase* b = ConCommandBase::ListHead(); b; b = b->GetNext()) {
            if (std::strcmp(b->NameText(), name) != 0) continue;
            m_engine->console.RegisterConCommandBase(b);
            return b;
        }
        ADD_FAILURE() << "no console entry " << name;
        return nullptr;
    }

    void Run(const char* line) { m_engine->console.Execute(line); }

    IViewPortPanel* Panel(const char* name) { return m_viewport->FindPanelByName(name); }

    // A local player of `team`, living or dead: the team's worker, playing
    // (no caste outside the three insect teams).
    void SetLocalPlayer(int32_t team, bool alive) {
        if (!m_player) m_player = std::make_unique<c_qm_player>();
        m_player->m_iTeamNum = team;
        m_player->m_lifeState = alive ? 0 : 2;
        m_player->m_current_class = team >= 2 && team <= 4 ? 7 * (team - 2) + 1 : 0;
        m_player->m_status = 5;
        C_BasePlayer::SetLocalPlayer(m_player.get());
    }

    std::unique_ptr<host::FakeEngine> m_engine;
    std::unique_ptr<qm::dialog::viewport> m_viewport;
    std::unique_ptr<c_qm_player> m_player;
};

}  // namespace qmtest
