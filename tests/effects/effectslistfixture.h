// The smallest world the client-side effects draw in: the host's material
// system with the tracer materials, its mesh log, a view at the origin
// looking along +x, and an empty effect list before and after each test.
#pragma once
#include <gtest/gtest.h>

#include <cmath>

#include "../entities/enginebinding.h"
#include "effects/clientsideeffects.h"
#include "effects/effectslist.h"
#include "engine/tessel.h"
#include "host/fakeengine.h"
#include "lattice/convar.h"
#include "lattice/libconnect.h"
#include "render/viewvectors.h"
#include "tessel/toolkit.h"

namespace qmtest {

// The interface pointers, views, effect list and tracer setting are process-wide, while m_engine
// belongs to one test. SetUp points the first at the second, and TearDown clears them before the
// engine object dies.
class EffectsListFixture : public ::testing::Test {
protected:
    void SetUp() override {
        BindEngineInterfaces(m_engine);
        materials = &m_engine.materialSystem;
        g_pEngineSound = &m_engine.engineSound;
        g_pSoundEmitter = &m_engine.soundEmitter;
        m_engine.random.SetSeed(11);
        // Kept so that tests can follow the material's reference count through Refs().
        m_spark = m_engine.materialSystem.AddMaterial("effects/spark");
        View_ResetRecords();
        View_SetupCurrentView(Vector(), QAngle(), 0);
        View_SetMainView(Vector(), QAngle());
        ClientSideEffects().RemoveAllEffects();
        Mesh().ClearDraws();
    }
    void TearDown() override {
        ClientSideEffects().RemoveAllEffects();
        // A console variable keeps its value between tests, so one that changes it needs no
        // clean-up of its own.
        tracer_extra.SetString(tracer_extra.GetDefault());
        // Disconnects only what ConnectScreen managed to connect.
        if (m_screenConnected) tessel::DisconnectInterfaces();
        View_ResetRecords();
        materials = nullptr;
        g_pEngineSound = nullptr;
        g_pSoundEmitter = nullptr;
        UnbindEngineInterfaces();
    }

    // The screen Get_ScreenWidth reads, through the toolkit's surface.
    void ConnectScreen(int32_t wide, int32_t tall) {
        CreateInterfaceFn factories[] = {host::FakeEngine::AppSystemFactory()};
        // A failed ASSERT leaves this helper but not the calling test. The flag then stays false,
        // so TearDown won't disconnect.
        ASSERT_TRUE(tessel::ConnectInterfaces("CLIENT", factories, 1));
        m_screenConnected = true;
        m_engine.engineTessel.SetAbsent(ENGINE_PANEL_CLIENT_MODULE, true);
        m_engine.surface.SetScreenSize(wide, tall);
    }

    host::FakeMesh& Mesh() { return m_engine.materialSystem.Mesh(); }
    CEffectsList& List() { return ClientSideEffects(); }
    // The mesh log is cleared first, so afterwards it holds the draws of this frame alone.
    void DrawFrame(double frameTime) {
        Mesh().ClearDraws();
        g_pEffectsList->DrawEffects(frameTime);
    }
    int Refs(host::FakeMaterial* material) const { return material->References(); }

    host::FakeEngine m_engine;
    host::FakeMaterial* m_spark = nullptr;
    bool m_screenConnected = false;
};

inline Vector PositionOf(const host::FakeMeshVertex& v) { return Vector(v.position[0], v.position[1], v.position[2]); }

}  // namespace qmtest

// The argument is evaluated once, into a local, and the do/while makes the macro a single
// statement after an if. As a macro it reports the caller's line and expression.
#define EXPECT_VEC_NEAR(actual, ex, ey, ez, tolerance)       \
    do {                                                    \
        const Vector qmV_ = (actual);                       \
        EXPECT_NEAR(qmV_.x, (ex), (tolerance)) << #actual;  \
        EXPECT_NEAR(qmV_.y, (ey), (tolerance)) << #actual;  \
        EXPECT_NEAR(qmV_.z, (ez), (tolerance)) << #actual;  \
    } while (0)
