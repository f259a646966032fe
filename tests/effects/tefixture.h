// The world the blood and small temp-entity tests share: the particle
// manager started on the host's engine, the model information and globals
// bound, a local player, the host's network layer for the server's events
// and the engine's tools to catch "TempEntity" records.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "effects/tempents.h"
#include "entities/c_baseplayer.h"
#include "frame/cliententitylist.h"
#include "frame/clienttools.h"
#include "frame/engineinterfaces.h"
#include "frame/interface.h"
#include "frame/netclasses.h"
#include "frame/toolframework.h"
#include "host/fakeengine.h"
#include "host/netlayer.h"
#include "lattice/libconnect.h"
#include "tests/effects/particlefixture.h"

namespace tetest {

class ListedPlayer : public C_BasePlayer {
public:
    explicit ListedPlayer(int32_t entityIndex) {
        index = entityIndex;
        ClientEntityList().AddNetworkableEntity(this, entityIndex);
    }
};

class TempEntityWorld : public particletest::ParticleTest {
protected:
    void SetUp() override {
        ParticleTest::SetUp();
        g_pModelInfo = &m_engine.modelInfo;
        m_engine.globals.curtime = 4.0f;
        m_engine.globals.frametime = 0.1f;
        m_engine.globals.maxClients = 8;
        C_BasePlayer::SetLocalPlayer(&m_local);
        TempEnts().Clear();
    }
    void TearDown() override {
        BindTools(false);
        TempEnts().Clear();
        C_BasePlayer::SetLocalPlayer(nullptr);
        g_pModelInfo = nullptr;
        ParticleTest::TearDown();
    }
    void BindTools(bool bind) {
        if (!bind) m_engine.app.Refuse(VCLIENTENGINETOOLS_INTERFACE_VERSION);
        FactoryPair kept;
        if (bind) kept.appSystemFactory = host::FakeEngine::AppSystemFactory();
        FactoryList_Keep(kept);
        GetToolFrameworkClient()->Init();
        ClientTools()->EnableRecordingMode(bind);
    }
    // The "TempEntity" records posted so far, oldest first.
    std::vector<host::ToolMessageNode> Records() const {
        std::vector<host::ToolMessageNode> out;
        for (const host::FakeClientEngineTools::Post& post : m_engine.tools.Posts())
            if (post.tree.name == "TempEntity") out.push_back(post.tree);
        return out;
    }

    ListedPlayer m_local{1};
    host::ClientNetworkLayer m_net{ClientClassList_Head(), &ClientEntityList()};
};

}  // namespace tetest
