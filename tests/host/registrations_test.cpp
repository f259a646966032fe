// What the entity model's code registers while the module loads, as the
// engine finds it: the networked classes in the class list right after the
// module is loaded, and the console variables and commands once start-up has
// handed them to the engine's console.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/clientinterfaces.h"
#include "freshclient.h"
#include "host/classlist.h"
#include "host/fakeengine.h"
#include "lattice/convar.h"
#include "plinth/commandline.h"

namespace {

using testhost::FreshClient;

// The mark the client's accessor adds to everything it registers.
constexpr int32_t kClientMark = 0x8;

// One expected row of the client's class list.
struct ClassCase {
    const char* networkName;
    const char* tableName;
    bool event;  // made by an event create function instead of an entity one
};

// The expected classes; the order of the rows does not matter, since each is looked up by name.
// Classes in the module's list but not here are not reported as errors.
const ClassCase kEntityModelClasses[] = {
    {"CBaseCombatWeapon", "DT_BaseCombatWeapon", false},
    {"CBaseGrenade", "DT_BaseGrenade", false},
    {"CBaseParticleEntity", "DT_BaseParticleEntity", false},
    {"CBaseViewModel", "DT_BaseViewModel", false},
    {"CBoneFollower", "DT_BoneFollower", false},
    {"CBaseCombatCharacter", "DT_BaseCombatCharacter", false},
    {"CBaseDoor", "DT_BaseDoor", false},
    {"CBaseEntity", "DT_BaseEntity", false},
    {"CBasePlayer", "DT_BasePlayer", false},
    {"CBreakableProp", "DT_BreakableProp", false},
    {"CDynamicLight", "DT_DynamicLight", false},
    {"CBreakableSurface", "DT_BreakableSurface", false},
    {"CFuncConveyor", "DT_FuncConveyor", false},
    {"CFunc_Dust", "DT_Func_Dust", false},
    {"CTEDust", "DT_TEDust", true},
    {"CFunc_LOD", "DT_Func_LOD", false},
    {"CFuncOccluder", "DT_FuncOccluder", false},
    {"CInfoLightingRelative", "DT_InfoLightingRelative", false},
    {"CFuncSmokeVolume", "DT_FuncSmokeVolume", false},
    {"CSmokeStack", "DT_SmokeStack", false},
    {"CMaterialModifyControl", "DT_MaterialModifyControl", false},
    {"CPhysBox", "DT_PhysBox", false},
    {"CPhysicsProp", "DT_PhysicsProp", false},
    {"CPhysMagnet", "DT_PhysMagnet", false},
    {"CPointCamera", "DT_PointCamera", false},
    {"CDynamicProp", "DT_DynamicProp", false},
    {"CBasePropDoor", "DT_BasePropDoor", false},
    {"CPhysBoxMultiplayer", "DT_PhysBoxMultiplayer", false},
    {"CPhysicsPropMultiplayer", "DT_PhysicsPropMultiplayer", false},
    {"CRagdollManager", "DT_RagdollManager", false},
    {"CRopeKeyframe", "DT_RopeKeyframe", false},
    {"CShadowControl", "DT_ShadowControl", false},
    {"CSpotlightEnd", "DT_SpotlightEnd", false},
    {"CTest_ProxyToggle_Networkable", "DT_ProxyToggle", false},
    {"CPropJeep", "DT_PropJeep", false},
    {"CTesselScreen", "DT_TesselScreen", false},
    {"CTeam", "DT_Team", false},
};

// Goes through the whole list instead of stopping at the first match, so that a duplicate is
// counted and its table and create functions are checked too.
void ExpectListedOnce(const std::vector<host::ClientClassRow>& rows, const ClassCase& c) {
    int found = 0;
    for (const host::ClientClassRow& row : rows) {
        if (row.networkName != c.networkName) continue;
        ++found;
        EXPECT_EQ(row.tableName, c.tableName) << c.networkName;
        EXPECT_EQ(row.createsEvent, c.event) << c.networkName;
        // A class must have exactly one kind of create function: CTEDust is expected with the
        // event one and without the entity one, the other rows the reverse.
        EXPECT_EQ(row.createsEntity, !c.event) << c.networkName;
    }
    // A missing class shows up only here, as 0 found, because the checks in the loop never ran for
    // it.
    EXPECT_EQ(found, 1) << c.networkName;
}

TEST(EntityModelRegistrations, EveryNetworkedClassIsListedOnceWithItsTableAfterLoad) {
    // The client is loaded but not initialised here, so the list has to be complete from loading
    // alone.
    FreshClient client;
    ASSERT_TRUE(client.Loaded()) << client.Error();
    const std::vector<host::ClientClassRow> rows = host::DescribeClientClasses(client->GetClientClassList());
    for (const ClassCase& c : kEntityModelClasses) ExpectListedOnce(rows, c);
    // No network name twice anywhere in the list: the engine matches the
    // server's classes by name and would take the first.
    for (size_t i = 0; i < rows.size(); ++i) {
        // Starting at i + 1 compares each pair once and never a row with itself: three rows make
        // the pairs 0-1, 0-2 and 1-2.
        for (size_t j = i + 1; j < rows.size(); ++j)
            EXPECT_NE(rows[i].networkName, rows[j].networkName) << "listed twice";
        // Holds for the whole list, including classes that have no row in kEntityModelClasses.
        EXPECT_FALSE(rows[i].tableName.empty()) << rows[i].networkName << " has no table";
    }
}

// One expected console variable, compared field by field with what the engine's console describes.
struct VarCase {
    const char* name;
    // Kept as text because the spelling counts: "1.0" for cl_interpolate and "1" for cl_smooth are
    // different defaults here, though equal as numbers.
    const char* defaultValue;
    // Written without kClientMark, which the test adds.
    int32_t flags;
    const char* help;
    bool hasMin;
    // Read only when hasMin is set; the 0 in other rows is a filler and not a limit. The same goes
    // for maxValue and hasMax.
    float minValue;
    bool hasMax;
    float maxValue;
};

// Only cl_interp and cl_smoothtime have limits, and those are the two that the last test drives
// past their ends.
const VarCase kEntityModelVars[] = {
    {"mp_ik", "1", 0x2000, "Use IK on in-place turns.", false, 0, false, 0},
    {"qx2_episodic", "0", 0x2000, "", false, 0, false, 0},
    {"ai_shot_bias_min", "-1.0", 0x2000, "", false, 0, false, 0},
    {"ai_shot_bias_max", "1.0", 0x2000, "", false, 0, false, 0},
    {"ai_debug_shoot_positions", "0", 0x6000, "", false, 0, false, 0},
    {"sv_alternateticks", "0", 0x40, "If set, server only simulates entities on alternate ticks.\n", false, 0,
     false, 0},
    {"sv_debug_player_use", "0", 0x2000,
     "Visualizes +use logic. Green cross=trace success, Red cross=trace too far, Green box=radius success",
     false, 0, false, 0},
    {"sv_suppress_viewpunch", "0", 0x2000, "", false, 0, false, 0},
    {"smoothstairs", "1", 0x2000, "Smooth player eye z coordinate when traversing stairs.", false, 0, false,
     0},
    {"cl_extrapolate", "1", 0x4000, "Enable/disable extrapolation if interpolation history runs out.", false,
     0, false, 0},
    {"cl_interpolate", "1.0", 0x200, "Interpolate entities on the client.", false, 0, false, 0},
    {"cl_interp", "0.1", 0x10200, "Interpolate object positions starting this many seconds in past", true,
     0.01f, true, 1.0f},
    {"cl_interp_npcs", "0.0", 0x200,
     "Interpolate NPC positions starting this many seconds in past (or cl_interp, if greater)", false, 0,
     false, 0},
    {"cl_interp_all", "0", 0, "Disable interpolation list optimizations.", false, 0, false, 0},
    {"r_drawmodeldecals", "1", 0, "", false, 0, false, 0},
    {"r_drawrenderboxes", "0", 0x4000, "", false, 0, false, 0},
    {"cl_customsounds", "0", 0, "Enable customized player sound playback", false, 0, false, 0},
    {"spec_track", "0", 0, "Tracks an entity in spec mode", false, 0, false, 0},
    {"cl_smooth", "1", 0, "Smooth view/eye origin after prediction errors", false, 0, false, 0},
    {"cl_smoothtime", "0.1", 0, "Smooth client's view after prediction error over this many seconds", true,
     0.01f, true, 2.0f},
    {"zoom_sensitivity_ratio", "1.0", 0,
     "Additional mouse sensitivity scale factor applied when FOV is zoomed in.", false, 0, false, 0},
    {"lod_TransitionDist", "800", 0, "", false, 0, false, 0},
    {"lod_Enable", "0", 0, "", false, 0, false, 0},
    {"debug_materialmodifycontrol_client", "0", 0, "", false, 0, false, 0},
    {"r_PhysPropStaticLighting", "1", 0, "", false, 0, false, 0},
    {"r_visualizeproplightcaching", "0", 0, "", false, 0, false, 0},
    {"soundscape_fadetime", "3.0", 0, "Time to crossfade sound effects between soundscapes", false, 0, false,
     0},
    {"r_JeepViewBlendTo", "1", 0x4000, "", false, 0, false, 0},
    {"r_JeepViewBlendToScale", "0.03", 0x4000, "", false, 0, false, 0},
    {"r_JeepViewBlendToTime", "1.5", 0x4000, "", false, 0, false, 0},
    {"r_JeepFOV", "90", 0x4000, "", false, 0, false, 0},
    {"think_limit", "10", 0x2000,
     "Maximum think time in milliseconds, warning is printed if this is exceeded.", false, 0, false, 0},
    {"sv_pushaway_min_player_speed", "75", 0x2000,
     "If a player is moving slower than this, don't push away physics objects (enables ducking behind "
     "things).",
     false, 0, false, 0},
    {"sv_turbophysics", "0", 0x2000, "Turns on turbo physics", false, 0, false, 0},
};

// One expected console command; the flags again leave out kClientMark.
struct CommandCase {
    const char* name;
    int32_t flags;
    const char* help;
    // Whether the command offers argument completion; of the rows below only playsoundscape does.
    bool completes;
};

const CommandCase kEntityModelCommands[] = {
    {"cl_removedecals", 0x4000, "Remove the decals from the entity under the crosshair.", false},
    {"cl_ent_bbox", 0x4000, "Displays the client's bounding box for the entity under the crosshair.", false},
    {"cl_ent_absbox", 0x4000, "Displays the client's absbox for the entity under the crosshair.", false},
    {"cl_ent_rbox", 0x4000, "Displays the client's render box for the entity under the crosshair.", false},
    {"cl_soundscape_flush", 0, "Flushes the client side soundscapes", false},
    {"playsoundscape", 0x4000, "Forces a soundscape to play", true},
    {"stopsoundscape", 0x4000, "Stops all soundscape processing and fades current looping sounds", false},
    {"Test_ProxyToggle_EnsureValue", 0x4000, "", false},
};

// Gives each test its own engine and a client already initialised against it, so values changed
// through the console in one test are not carried over in that engine to the next.
class StartedClient : public ::testing::Test {
protected:
    void SetUp() override {
        // Set before the client is loaded and initialised, so that start-up code reading the
        // command line finds it in place.
        CommandLine_Plinth()->SetCommandLine("qmhost");
        m_engine = std::make_unique<host::FakeEngine>();
        m_client = std::make_unique<FreshClient>();
        // A fatal failure here skips the test body, but TearDown still runs, which is why TearDown
        // checks the client before using it.
        ASSERT_TRUE(m_client->Loaded()) << m_client->Error();
        ASSERT_EQ(m_client->Init(*m_engine), 1);
    }
    void TearDown() override {
        // The star reaches the FreshClient, whose own arrow leads to the client interface; a plain
        // m_client-> would look for Shutdown on FreshClient itself.
        if (m_client && m_client->Loaded()) (*m_client)->Shutdown();
        // The client goes before the engine it was initialised with, so it never outlives the
        // interfaces it was given.
        m_client.reset();
        m_engine.reset();
    }

    // Runs a console line as if typed and reads the variable back. It uses EXPECT because gtest's
    // ASSERT macros need a function that returns void.
    float ValueAfter(const char* line, const char* name) {
        EXPECT_TRUE(m_engine->console.Execute(line)) << line;
        ConVar* var = m_engine->console.FindVar(name);
        // NAN equals nothing, so a missing variable fails the caller's comparison instead of being
        // dereferenced.
        return var ? var->GetFloat() : NAN;
    }

    // Declared before m_client so that default destruction, which runs in reverse, would also drop
    // the client first.
    std::unique_ptr<host::FakeEngine> m_engine;
    std::unique_ptr<FreshClient> m_client;
};

TEST_F(StartedClient, EveryVariableIsRegisteredOnceWithItsDefaultFlagsHelpAndLimits) {
    for (const VarCase& v : kEntityModelVars) {
        SCOPED_TRACE(v.name);
        host::CvarEntry entry;
        // Stops the whole test at the first missing variable, as entry would hold nothing to
        // compare; the trace above names the row.
        ASSERT_TRUE(m_engine->console.Describe(v.name, entry));
        EXPECT_FALSE(entry.isCommand);
        EXPECT_EQ(entry.name, v.name);
        EXPECT_EQ(entry.defaultValue, v.defaultValue);
        // The module's mark is added to the row's own flags: 0x2000 is expected as 0x2008, and 0
        // as 0x8.
        EXPECT_EQ(entry.flags, v.flags | kClientMark);
        EXPECT_EQ(entry.help, v.help);
        EXPECT_EQ(entry.hasMin, v.hasMin);
        EXPECT_EQ(entry.hasMax, v.hasMax);
        // The flag itself is compared above; the value means something only where a limit is
        // expected.
        if (v.hasMin) {
            EXPECT_FLOAT_EQ(entry.minValue, v.minValue);
        }
        if (v.hasMax) {
            EXPECT_FLOAT_EQ(entry.maxValue, v.maxValue);
        }
    }
    // A second registration of any name would have been refused.
    EXPECT_EQ(m_engine->console.RefusedCount(), 0);
}

TEST_F(StartedClient, EveryCommandIsRegisteredOnceWithItsFlagsAndHelp) {
    for (const CommandCase& c : kEntityModelCommands) {
        SCOPED_TRACE(c.name);
        host::CvarEntry entry;
        ASSERT_TRUE(m_engine->console.Describe(c.name, entry));
        EXPECT_TRUE(entry.isCommand);
        EXPECT_EQ(entry.flags, c.flags | kClientMark);
        EXPECT_EQ(entry.help, c.help);
        // The completion check needs the command object itself, so it is looked up by name besides
        // being described.
        ConCommand* command = m_engine->console.FindCommand(c.name);
        ASSERT_NE(command, nullptr);
        EXPECT_EQ(command->HasCompletion(), c.completes);
    }
    // Counts refusals in the whole console, so a clashing variable or a command without a row here
    // fails this too.
    EXPECT_EQ(m_engine->console.RefusedCount(), 0);
}

// Out-of-range values must be clamped and not refused: cl_interp starts at 0.1, so refusing 5
// would leave 0.1, while clamping gives 1.0. Values inside the range, and 2.0 exactly on the upper
// limit, must pass unchanged.
TEST_F(StartedClient, InterpolationAndSmoothingTimesAreHeldToTheirLimits) {
    struct Case {
        const char* line;
        const char* name;
        float expected;
    };
    const Case cases[] = {
        {"cl_interp 5", "cl_interp", 1.0f},           {"cl_interp 0", "cl_interp", 0.01f},
        {"cl_interp 0.25", "cl_interp", 0.25f},       {"cl_smoothtime 2.0", "cl_smoothtime", 2.0f},
        {"cl_smoothtime 3.0", "cl_smoothtime", 2.0f}, {"cl_smoothtime 0", "cl_smoothtime", 0.01f},
    };
    // All lines run on the same client in order, but each sets its variable outright, so no case
    // builds on the one before.
    for (const Case& c : cases) EXPECT_FLOAT_EQ(ValueAfter(c.line, c.name), c.expected) << c.line;
}

}  // namespace
