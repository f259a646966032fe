// The particle code's frame time: the engine's globals record, and zero
// before start-up binds it. (Its draws are the engine stream's own,
// tests/frame/enginerandomdraw_test.cpp.)
#include <gtest/gtest.h>

#include "effects/particlemgr.h"
#include "frame/engineinterfaces.h"
#include "host/fakeengine.h"

namespace {

TEST(ParticleFrameTime, IsTheGlobalRecords) {
    host::FakeEngine engine;
    g_pGlobals = &engine.globals;
    engine.globals.frametime = 0.04f;
    EXPECT_FLOAT_EQ(GetGlobalFrameTime(), 0.04f);
    g_pGlobals = nullptr;
}

TEST(ParticleFrameTime, IsZeroBeforeStartUp) {
    ASSERT_EQ(g_pGlobals, nullptr);
    EXPECT_FLOAT_EQ(GetGlobalFrameTime(), 0.0f);
}

}  // namespace
