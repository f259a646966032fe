// The client's GUI started against a fake engine for one test, and cut off
// from it again afterwards so that no panel reaches a dead engine.
#pragma once
#include <gtest/gtest.h>

#include "host/fakeengine.h"
#include "hud/clientgui.h"
#include "tessel/toolkit.h"

namespace qmtest {

class GuiRuntime {
public:
    explicit GuiRuntime(host::FakeEngine& engine) : m_engine(engine) {
        m_started = ClientGui_Startup(host::FakeEngine::AppSystemFactory());
        EXPECT_TRUE(m_started);
    }
    ~GuiRuntime() {
        // Panels the toolkit still holds for deletion go while the engine lives.
        m_engine.toolkit.RunDeferredDeletes();
        ClientGui_Shutdown();
        CreateInterfaceFn none[] = {nullptr};
        tessel::ConnectInterfaces("CLIENT", none, 1);
        tessel::SetInputInternal(nullptr);
    }
    GuiRuntime(const GuiRuntime&) = delete;
    GuiRuntime& operator=(const GuiRuntime&) = delete;

    bool Started() const { return m_started; }

private:
    host::FakeEngine& m_engine;
    bool m_started = false;
};

}  // namespace qmtest
