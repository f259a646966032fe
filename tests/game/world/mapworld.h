// The smallest world the game's map entities live in: the networked world
// of the frame, a clock the test sets, standard-game rules, and a map
// overview that starts empty in every test.
#pragma once
#include <gtest/gtest.h>

#include <memory>

#include "frame/datachangedqueue.h"
#include "frame/networld.h"
#include "game/ui/mapoverview.h"
#include "game/world/c_game_rules.h"
#include "math/matrix.h"
#include "tessel/toolkit.h"

namespace qmtest {

class MapWorld : public NetWorld {
protected:
    void SetUp() override {
        NetWorld::SetUp();
        m_rules = std::make_unique<c_game_rules>();
        // The overview names its icons through the surface's textures.
        CreateInterfaceFn factories[] = {host::FakeEngine::AppSystemFactory()};
        ASSERT_TRUE(tessel::ConnectInterfaces("CLIENT", factories, 1));
        m_overview = std::make_unique<CMapOverview>(nullptr);
        SetTime(100.0f);
    }
    void TearDown() override {
        NetWorld::TearDown();
        m_rules.reset();
        m_overview.reset();
        m_engine->toolkit.RunDeferredDeletes();
        CreateInterfaceFn none[] = {nullptr};
        tessel::ConnectInterfaces("CLIENT", none, 1);
    }

    void SetTime(float now) { m_engine->globals.curtime = now; }

    // An entity's creation or update as a frame delivers it: decoded, then
    // the data-changed notifications the frame queues.
    IClientNetworkable* Create(const char* className, int32_t index, const host::ServerPropList& props) {
        IClientNetworkable* n = m_net.CreateEntity(className, index, 1, props);
        DataChangedQueue_Deliver();
        return n;
    }
    bool Update(int32_t index, const host::ServerPropList& props) {
        const bool ok = m_net.UpdateEntity(index, props);
        DataChangedQueue_Deliver();
        return ok;
    }

    template <class T>
    T* As(IClientNetworkable* networkable) {
        if (!networkable) return nullptr;
        return dynamic_cast<T*>(networkable->GetOwnerUnknown()->GetEntityBase());
    }

    // A matrix with distinct rotation and translation entries, so a scale
    // that touches the wrong ones shows.
    static Matrix3x4 Sample() {
        Matrix3x4 m;
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 4; ++c) m[r][c] = static_cast<float>(1 + r * 4 + c);
        return m;
    }

    // The icon texture an object of the overview was given; null for none.
    const char* IconOf(const CMapOverview::MapObject& object) const { return m_overview->TextureName(object.icon); }

    std::unique_ptr<c_game_rules> m_rules;
    std::unique_ptr<CMapOverview> m_overview;
};

}  // namespace qmtest
