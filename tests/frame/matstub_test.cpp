// The material-stub switch. The stub, the stub mode and the buffer clear
// are engine work the host only records, so these tests check the calls
// and their order across the material system, the stub and the engine
// client, and which material system the module reads meanwhile.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "frame/engineinterfaces.h"
#include "frame/matstubscope.h"
#include "frame/rendertargets.h"
#include "host/fakeengine.h"
#include "lattice/convar.h"
#include "lattice/libconnect.h"
#include "render/viewrender.h"

namespace {

class MatStubTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_engine = std::make_unique<host::FakeEngine>();
        materials = g_pMaterialSystem = &m_engine->materialSystem;
        g_pMaterialSystemStub = &m_engine->materialStub;
        g_pEngineClient = &m_engine->engineClient;
    }
    void TearDown() override {
        // The frames held shared targets of this engine's material system.
        RenderTargets_Release();
        mat_stub.SetIntValue(0);
        materials = g_pMaterialSystem = nullptr;
        g_pMaterialSystemStub = nullptr;
        g_pEngineClient = nullptr;
    }

    const std::vector<std::string>& Log() const { return m_engine->materialLog; }
    IMaterialSystem* Real() { return &m_engine->materialSystem; }
    IMaterialSystem* Stub() { return &m_engine->materialStub; }

    std::unique_ptr<host::FakeEngine> m_engine;
};

const std::vector<std::string> kSwitchInAndOut = {
    "SetRealMaterialSystem", "SetInStubMode 1",   "UseMaterialSystem",   // in
    "SetInStubMode 0",       "UseMaterialSystem", "ClearBuffers 1 1 0",  // out
};

TEST_F(MatStubTest, TheVariableIsOffByDefault) {
    EXPECT_STREQ(mat_stub.NameText(), "mat_stub");
    EXPECT_STREQ(mat_stub.GetDefault(), "0");
    // Registration through the client adds its module bit.
    EXPECT_EQ(mat_stub.Flags() & ~CVFLAG_CLIENT_MODULE, 0x4000);
}

TEST_F(MatStubTest, OnTheScopeRendersThroughTheStubAndSwitchesBack) {
    mat_stub.SetIntValue(1);
    {
        CMatStubScope scope;
        EXPECT_EQ(materials, Stub());
        EXPECT_EQ(g_pMaterialSystem, Stub());
        EXPECT_EQ(m_engine->materialStub.Real(), Real());
        EXPECT_TRUE(m_engine->materialSystem.InStubMode());
    }
    EXPECT_EQ(Log(), kSwitchInAndOut);
    EXPECT_EQ(materials, Real());
    EXPECT_EQ(g_pMaterialSystem, Real());
    EXPECT_FALSE(m_engine->materialSystem.InStubMode());
    EXPECT_EQ(m_engine->engineClient.MaterialSystemsUsed(), (std::vector<IMaterialSystem*>{Stub(), Real()}));
}

TEST_F(MatStubTest, OffOrWithoutAStubTheScopeDoesNothing) {
    {
        CMatStubScope scope;
        EXPECT_EQ(materials, Real());
    }
    mat_stub.SetIntValue(1);
    g_pMaterialSystemStub = nullptr;
    {
        CMatStubScope scope;
        EXPECT_EQ(materials, Real());
    }
    EXPECT_TRUE(Log().empty());
    EXPECT_TRUE(m_engine->engineClient.MaterialSystemsUsed().empty());
}

TEST_F(MatStubTest, EachRenderedFrameIsWrappedInTheScope) {
    CViewRender renderer;
    renderer.Render(0, 0, 640, 480);
    // Without the stub only the scene's pass clears depth on the real system.
    EXPECT_EQ(Log(), std::vector<std::string>{"ClearBuffers 0 1 0"});
    m_engine->materialLog.clear();

    mat_stub.SetIntValue(1);
    renderer.Render(0, 0, 640, 480);
    renderer.Render(0, 0, 640, 480);
    std::vector<std::string> twice = kSwitchInAndOut;
    twice.insert(twice.end(), kSwitchInAndOut.begin(), kSwitchInAndOut.end());
    EXPECT_EQ(Log(), twice);
    EXPECT_EQ(materials, Real());
}

}  // namespace
