// What the view code registers while the module loads, as the engine's
// console finds it once start-up has handed it over: the leaf system's,
// shadows', detail props' and debug overlays' variables and the shadow
// commands, each once with its default, flags and help.
#include <gtest/gtest.h>

#include <memory>

#include "freshclient.h"
#include "host/fakeengine.h"
#include "plinth/commandline.h"

namespace {

using testhost::FreshClient;

// The mark the client's accessor adds to everything it registers.
constexpr int32_t kClientMark = 0x8;

struct VarCase {
    const char* name;
    const char* defaultValue;
    int32_t flags;
    const char* help;
};

const VarCase kViewVars[] = {
    // Leaf system, shadows and detail props.
    {"cl_drawleaf", "-1", 0x4000, ""},
    {"r_PortalTestEnts", "1", 0x4000, "Clip entities against portal frustums."},
    {"r_portalsopenall", "1", 0x4000, "Open all portals"},
    {"r_flashlightdrawfrustum", "0", 0, ""},
    {"r_flashlightmodels", "1", 0, ""},
    {"r_shadowrendertotexture", "1", 0, ""},
    {"r_shadows", "1", 0, ""},
    {"r_shadowmaxrendered", "32", 0, ""},
    {"r_shadows_gamecontrol", "-1", 0, ""},
    {"cl_detaildist", "1200", 0, "Distance at which detail props are no longer visible"},
    {"cl_detailfade", "400", 0, "Distance across which detail props fade in"},
    {"mat_fullbright", "0", 0x4000, ""},
    // Debug overlays.
    {"mat_yuv", "0", 0, ""},
    {"mat_hsv", "0", 0, ""},
    {"cl_drawshadowtexture", "0", 0x4000, ""},
    {"cl_drawmaterial", "", 0x4000, "Draw a particular material over the frame"},
    {"mat_showwatertextures", "0", 0x4000, ""},
    {"mat_wateroverlaysize", "128", 0, ""},
    {"mat_showcamerarendertarget", "0", 0x4000, ""},
    {"mat_camerarendertargetoverlaysize", "128", 0x4000, ""},
    {"mat_showframebuffertexture", "0", 0x4000, ""},
    {"mat_framebuffercopyoverlaysize", "128", 0, ""},
    {"r_flashlightdrawdepth", "0", 0, ""},
    {"mat_wireframe", "0", 0x4000, ""},
};

struct CommandCase {
    const char* name;
    const char* help;
};

const CommandCase kShadowCommands[] = {
    {"r_shadowdir", "Set shadow direction"},
    {"r_shadowangles", "Set shadow angles"},
    {"r_shadowcolor", "Set shadow color"},
    {"r_shadowdist", "Set shadow distance"},
    {"r_shadowblobbycutoff", "some shadow stuff"},
};

class StartedView : public ::testing::Test {
protected:
    void SetUp() override {
        CommandLine_Plinth()->SetCommandLine("qmhost");
        m_engine = std::make_unique<host::FakeEngine>();
        m_client = std::make_unique<FreshClient>();
        ASSERT_TRUE(m_client->Loaded()) << m_client->Error();
        ASSERT_EQ(m_client->Init(*m_engine), 1);
    }
    void TearDown() override {
        if (m_client && m_client->Loaded()) (*m_client)->Shutdown();
        m_client.reset();
        m_engine.reset();
    }

    std::unique_ptr<host::FakeEngine> m_engine;
    std::unique_ptr<FreshClient> m_client;
};

TEST_F(StartedView, EachViewVariableAndShadowCommandIsRegisteredOnceAsGiven) {
    for (const VarCase& v : kViewVars) {
        SCOPED_TRACE(v.name);
        host::CvarEntry entry;
        ASSERT_TRUE(m_engine->console.Describe(v.name, entry));
        EXPECT_FALSE(entry.isCommand);
        EXPECT_EQ(entry.name, v.name);
        EXPECT_EQ(entry.defaultValue, v.defaultValue);
        EXPECT_EQ(entry.flags, v.flags | kClientMark);
        EXPECT_EQ(entry.help, v.help);
    }
    for (const CommandCase& c : kShadowCommands) {
        SCOPED_TRACE(c.name);
        host::CvarEntry entry;
        ASSERT_TRUE(m_engine->console.Describe(c.name, entry));
        EXPECT_TRUE(entry.isCommand);
        EXPECT_EQ(entry.flags, 0x4000 | kClientMark);
        EXPECT_EQ(entry.help, c.help);
    }
    // A second registration of any name would have been refused.
    EXPECT_EQ(m_engine->console.RefusedCount(), 0);
}

}  // namespace
