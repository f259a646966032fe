// The smallest world networked entities of the frame live in: the host's
// engine bound, the dirty partition list ready, and the host's network layer
// creating entities through the module's classes. Every entity still in the
// list is released at the end of each test.
#pragma once
#include <gtest/gtest.h>

#include <memory>

#include "../entities/enginebinding.h"
#include "entities/collisionproperty.h"
#include "frame/cliententitylist.h"
#include "frame/netclasses.h"
#include "host/fakeengine.h"
#include "host/netlayer.h"

namespace qmtest {

class NetWorld : public ::testing::Test {
protected:
    void SetUp() override {
        m_engine = std::make_unique<host::FakeEngine>();
        BindEngineInterfaces(*m_engine);
        DirtySpatialPartitionEntityList().Init();
    }
    void TearDown() override {
        for (int32_t i = 0; i < MAX_NETWORKED_ENTITIES; ++i)
            if (ClientEntityList().GetClientNetworkable(i)) m_net.ReleaseEntity(i);
        DirtySpatialPartitionEntityList().Shutdown();
        DirtySpatialPartitionEntityList().LevelShutdownAfterEntities();
        UnbindEngineInterfaces();
    }

    std::unique_ptr<host::FakeEngine> m_engine;
    host::ClientNetworkLayer m_net{ClientClassList_Head(), &ClientEntityList()};
};

}  // namespace qmtest
