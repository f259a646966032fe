// Client effects by name: the registry's lookup and order, the local entry
// through the temp-entity system, the server's dispatch event named through
// the "EffectDispatch" table, and the tool record of a dispatch.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "effects/clienteffectnames.h"
#include "effects/dispatcheffect.h"
#include "effects/tempentssystem.h"
#include "entities/c_baseplayer.h"
#include "entities/physics.h"
#include "frame/cliententitylist.h"
#include "frame/clienttools.h"
#include "frame/engineinterfaces.h"
#include "frame/interface.h"
#include "frame/netclasses.h"
#include "frame/stringtablehooks.h"
#include "frame/toolframework.h"
#include "host/fakeengine.h"
#include "host/netlayer.h"
#include "host/toolreplay.h"
#include "lattice/keyvalues.h"
#include "tests/support/effectcatcher.h"
#include "tests/support/testsupport.h"

namespace {

// Drives client effects by name and checks what came out at three places: the effects an
// EffectCatcher caught, the text printed as spew, and the posts the fake engine's tools received.
// Tests enter through DispatchEffect directly, through DispatchEffectAtOrigin, or through a
// networked CTEEffectDispatch event whose number is looked up in the string table. The fixture
// points the module's globals at its own fake engine and undoes that afterwards, so tests don't
// lean on one another. Recording has to be switched on with BindTools before a dispatch can leave
// a post. ListedPlayer enters itself in the client entity list, so that handles and indices can
// refer to it.
class ListedPlayer : public C_BasePlayer {
public:
    explicit ListedPlayer(int32_t entityIndex) {
        index = entityIndex;
        ClientEntityList().AddNetworkableEntity(this, entityIndex);
    }
};

class DispatchTest : public ::testing::Test {
protected:
    // The globals must point at this fixture's engine before a dispatch runs. The developer level
    // is saved first because it outlives the fixture.
    void SetUp() override {
        m_engine.MakeCurrent();
        g_pGlobals = &m_engine.globals;
        m_engine.globals.maxClients = 4;
        m_engine.globals.curtime = 6.5f;
        g_pPhysicsSurfaceProps = &m_engine.physicsSurfaceProps;
        C_BasePlayer::SetLocalPlayer(&m_local);
        m_developer = Spew_GetDeveloperLevel();
        Spew_SetDeveloperLevel(1);
    }
    // BindTools(false) comes while the engine and its globals are still in place. The pointers are
    // then nulled because what they point at belongs to m_engine, which dies with the fixture.
    void TearDown() override {
        Spew_SetDeveloperLevel(m_developer);
        BindTools(false);
        C_BasePlayer::SetLocalPlayer(nullptr);
        g_pStringTableEffectDispatch = nullptr;
        g_pPhysicsSurfaceProps = nullptr;
        g_pGlobals = nullptr;
    }
    // Binding keeps the fake engine's factory and initialises the tool client from it. Unbinding
    // first makes the engine refuse the tools interface and keeps an empty factory pair, so Init
    // runs again with nothing to find. Recording mode follows the same flag.
    void BindTools(bool bind) {
        if (!bind) m_engine.app.Refuse(VCLIENTENGINETOOLS_INTERFACE_VERSION);
        FactoryPair kept;
        if (bind) kept.appSystemFactory = host::FakeEngine::AppSystemFactory();
        FactoryList_Keep(kept);
        GetToolFrameworkClient()->Init();
        ClientTools()->EnableRecordingMode(bind);
    }
    // Compares spelling exactly, unlike DispatchEffect, and returns the first match from the head
    // of the list, or null when the name is not registered.
    const CClientEffectRegistration* Find(const char* name) const {
        for (const CClientEffectRegistration* r = CClientEffectRegistration::s_pHead; r; r = r->m_pNext)
            if (std::string(r->m_pEffectName) == name) return r;
        return nullptr;
    }

    // Declared before m_local, so the engine is built first and destroyed last.
    host::FakeEngine m_engine;
    ListedPlayer m_local{1};
    int m_developer = 0;
};

TEST_F(DispatchTest, LookupIgnoresLetterCaseButNothingElse) {
    EffectCatcher caught{"Tracer"};
    qmtest::SpewCapture spew;
    CEffectData data;
    for (const char* name : {"Tracer", "tracer", "TRACER"}) DispatchEffect(name, data);
    EXPECT_EQ(caught.CountOf("Tracer"), 3);
    EXPECT_EQ(spew.AllText(), "");

    // Near misses: a prefix, a trailing space, a leading space, a longer name and the empty name.
    // Each must print its message exactly as given, spaces included.
    for (const char* name : {"Trace", "Tracer ", " Tracer", "Tracers", ""}) {
        spew.Clear();
        DispatchEffect(name, data);
        EXPECT_EQ(spew.AllText(), std::string("DispatchEffect: effect '") + name + "' not found on client\n");
    }
    // Still the three calls from the first loop: no near miss reached the catcher.
    EXPECT_EQ(caught.Count(), 3);
}

// Every name is both looked up and run with default data, so a handler must also cope with an
// effect that carries nothing.
TEST_F(DispatchTest, EveryListedEffectAnswers) {
    qmtest::SpewCapture spew;
    CEffectData data;
    for (const char* name : kClientEffectNames) {
        SCOPED_TRACE(name);
        EXPECT_NE(Find(name), nullptr);
        DispatchEffect(name, data);
    }
    EXPECT_EQ(spew.AllText(), "") << "no listed effect is missing";
    // The two brass names share one function that does nothing.
    ASSERT_NE(Find("EjectBrass_9mm"), nullptr);
    // Both lookups are asserted because the comparison below dereferences their results.
    ASSERT_NE(Find("EjectBrass_12Gauge"), nullptr);
    EXPECT_EQ(Find("EjectBrass_9mm")->m_pFunction, Find("EjectBrass_12Gauge")->m_pFunction);
}

// Turns the registration list into ranks and requires that they never rise from head to tail.
TEST_F(DispatchTest, TheWalkFollowsTheListBackwardsAfterUnlistedNames) {
    EffectCatcher caught{"ZZ_TestOnly", "Impact"};
    std::vector<int32_t> ranks;
    for (const CClientEffectRegistration* r = CClientEffectRegistration::s_pHead; r; r = r->m_pNext) {
        const int32_t rank = ClientEffectNameRank(r->m_pEffectName);
        // An unlisted name has a negative rank. It is raised to the list's length, one above the
        // last valid rank, so it has to come before the listed names.
        ranks.push_back(rank < 0 ? kClientEffectNameCount : rank);
    }
    ASSERT_FALSE(ranks.empty());
    // Equal neighbours are allowed, since unlisted names share one rank and a name may be
    // registered twice. With 40 names, 40, 40, 39, 39, 38 would pass and 38, 39 would fail.
    for (size_t i = 1; i < ranks.size(); ++i) EXPECT_GE(ranks[i - 1], ranks[i]) << "at " << i;
    EXPECT_EQ(ranks.back(), 0) << "\"ShakeRopes\" is met last";
}

// A file-level counter, because the registration takes a plain function that can't carry state.
// The test resets it before use.
int g_EarlierShadowCalls = 0;
void CountEarlierShadowCall(const CEffectData&) { ++g_EarlierShadowCalls; }

TEST_F(DispatchTest, ALaterRegistrationOfATakenNameShadowsIt) {
    g_EarlierShadowCalls = 0;
    CClientEffectRegistration earlier("ZZ_Shadowed", &CountEarlierShadowCall);
    CEffectData data;
    DispatchEffect("ZZ_Shadowed", data);
    EXPECT_EQ(g_EarlierShadowCalls, 1);
    {
        // Registered in capitals and dispatched in lower case, so shadowing is shown to ignore
        // letter case as well.
        EffectCatcher caught{"ZZ_SHADOWED"};
        DispatchEffect("zz_shadowed", data);
        EXPECT_EQ(caught.Count(), 1);
        EXPECT_EQ(g_EarlierShadowCalls, 1);
    }
    // Gone with its scope: the earlier registration answers again.
    DispatchEffect("ZZ_Shadowed", data);
    EXPECT_EQ(g_EarlierShadowCalls, 2);
}

TEST_F(DispatchTest, DispatchAtOriginRunsAtOnceUnlessTheSystemHoldsItBack) {
    EffectCatcher caught{"Probe"};
    CEffectData data;
    data.m_vOrigin = Vector(1, 2, 3);
    DispatchEffectAtOrigin("Probe", data);
    ASSERT_EQ(caught.Count(), 1);
    EXPECT_EQ(caught.Last()->data.m_vOrigin, Vector(1, 2, 3));

    // Two ways to hold the effect back: suppressed events, then no local player. Each is undone
    // before the next step, and the count must stay at the 1 from the first dispatch.
    IPredictionSystem::SuppressEvents(true);
    DispatchEffectAtOrigin("Probe", data);
    IPredictionSystem::SuppressEvents(false);
    C_BasePlayer::SetLocalPlayer(nullptr);
    DispatchEffectAtOrigin("Probe", data);
    C_BasePlayer::SetLocalPlayer(&m_local);
    EXPECT_EQ(caught.Count(), 1);
}

TEST_F(DispatchTest, ADispatchIsRecordedForToolsWithEveryKey) {
    const int32_t metal = m_engine.physicsSurfaceProps.AddSurface("metal", PhysSurfaceRecord{});
    // Index 7 is what the record's "entindex" must carry, and the handle must lead back to this
    // entity on replay.
    ListedPlayer target(7);
    EffectCatcher caught{"Probe"};
    BindTools(true);
    CEffectData data;
    data.m_vOrigin = Vector(1, 2, 3);
    data.m_vAngles = QAngle(4, 5, 6);
    data.m_fFlags = 2;
    data.m_flScale = 0.5f;
    data.m_nSurfaceProp = static_cast<int16_t>(metal);
    data.m_nColor = 200;
    data.m_nHitBox = 3;
    data.m_hEntity = target.GetOwnHandle();
    DispatchEffectAtOrigin("Probe", data);
    ASSERT_EQ(caught.Count(), 1);

    ASSERT_EQ(m_engine.tools.Posts().size(), 1u);
    const host::FakeClientEngineTools::Post& post = m_engine.tools.Posts()[0];
    EXPECT_EQ(post.toolHandle, 0);
    const host::ToolMessageNode& tree = post.tree;
    EXPECT_EQ(tree.name, "TempEntity");
    // Key names are symbols that ignore case and keep the spelling the
    // module met first ("attachmentIndex" in another record, say).
    std::vector<std::string> keys;
    for (const host::ToolMessageNode& child : tree.children) {
        std::string key = child.name;
        // The cast to unsigned char is needed because tolower is undefined for negative char
        // values.
        for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        keys.push_back(key);
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"te", "name", "time", "originx", "originy", "originz", "startx",
                                              "starty", "startz", "normalx", "normaly", "normalz", "anglesx",
                                              "anglesy", "anglesz", "flags", "scale", "magnitude", "radius",
                                              "surfaceprop", "color", "damagetype", "hitbox", "effectname",
                                              "attachmentindex", "entindex"}));
    EXPECT_EQ(tree.Get("te"), "2");
    // The effect's name and the surface's name are joined into one label, so "metal" shows that
    // the surface index was resolved to text.
    EXPECT_EQ(tree.Get("name"), "TE_DispatchEffect Probe metal");
    EXPECT_EQ(tree.Get("time"), "6.5");
    EXPECT_EQ(tree.Get("originy"), "2");
    EXPECT_EQ(tree.Get("anglesz"), "6");
    EXPECT_EQ(tree.Get("scale"), "0.5");
    EXPECT_EQ(tree.Get("color"), "200");
    EXPECT_EQ(tree.Get("hitbox"), "3");
    EXPECT_EQ(tree.Get("effectname"), "Probe");
    ASSERT_NE(tree.Find("entindex"), nullptr);
    EXPECT_TRUE(tree.Find("entindex")->isPointer);
    EXPECT_EQ(tree.Find("entindex")->pointer, 7u) << "an index, never an address";

    // Handed back, the record plays the same effect without a second record.
    caught.Clear();
    // Recording is still on here, so the unchanged post count at the end shows that the replay
    // itself records nothing.
    host::ReplayToolTree(*ClientTools(), tree);
    ASSERT_EQ(caught.Count(), 1);
    const CEffectData& replayed = caught.Last()->data;
    EXPECT_EQ(replayed.m_vOrigin, data.m_vOrigin);
    EXPECT_EQ(replayed.m_vAngles, data.m_vAngles);
    EXPECT_EQ(replayed.m_nSurfaceProp, metal);
    EXPECT_EQ(replayed.m_nColor, 200);
    EXPECT_EQ(replayed.m_hEntity, target.GetOwnHandle());
    EXPECT_EQ(m_engine.tools.Posts().size(), 1u);
}

TEST_F(DispatchTest, UnrecordedFlagsAndUnknownSurfaces) {
    EffectCatcher caught{"Probe"};
    BindTools(true);
    CEffectData data;
    data.m_fFlags = kDispatchFlagNoToolRecord;
    DispatchEffectAtOrigin("Probe", data);
    EXPECT_EQ(caught.Count(), 1) << "the effect still runs";
    EXPECT_TRUE(m_engine.tools.Posts().empty());

    // A surface index the table does not hold records an empty name.
    for (int16_t surface : {int16_t(-1), int16_t(5), int16_t(32767)}) {
        // Cleared on each pass so that the size of 1 and the element at 0 belong to this surface.
        // The values cover a negative index, a small one this test never added, and the largest
        // int16_t.
        m_engine.tools.ClearPosts();
        data.m_fFlags = 0;
        data.m_nSurfaceProp = surface;
        DispatchEffectAtOrigin("Probe", data);
        ASSERT_EQ(m_engine.tools.Posts().size(), 1u);
        // The space before the missing surface name stays in the label.
        EXPECT_EQ(m_engine.tools.Posts()[0].tree.Get("name"), "TE_DispatchEffect Probe ");
        EXPECT_EQ(m_engine.tools.Posts()[0].tree.Get("surfaceprop"), "");
    }

    // Not recording: nothing is posted.
    ClientTools()->EnableRecordingMode(false);
    // Drops the loop's last post, which would otherwise make the check below fail.
    m_engine.tools.ClearPosts();
    DispatchEffectAtOrigin("Probe", data);
    EXPECT_TRUE(m_engine.tools.Posts().empty());
}

TEST_F(DispatchTest, TheServersEventNamesItsEffectThroughTheTable) {
    host::FakeNetworkStringTable* table = m_engine.stringTables.CreateStringTable("EffectDispatch");
    g_pStringTableEffectDispatch = table;
    table->AddString("Probe");
    // The index is kept because the event sends this number, not the name.
    const int32_t index = table->AddString("Other");
    EffectCatcher caught{"Probe", "Other"};
    host::ClientNetworkLayer net{ClientClassList_Head(), &ClientEntityList()};

    IClientNetworkable* event = net.FireTempEntity(
        "CTEEffectDispatch", {host::ServerProp::Table("m_EffectData", {host::ServerProp::Int("m_iEffectName", index),
                                                                       host::ServerProp::Float("m_flScale", 4.0f)})});
    ASSERT_NE(event, nullptr);
    // The event handed back is the network part of the one shared instance, not a new object.
    EXPECT_EQ(event, C_TEEffectDispatch::Instance()->GetNetworkPart());
    EXPECT_STREQ(C_TEEffectDispatch::Instance()->GetClassTypeName(), "C_TEEffectDispatch");
    ASSERT_EQ(caught.Count(), 1);
    EXPECT_EQ(caught.Last()->name, "Other");
    EXPECT_EQ(caught.Last()->data.m_flScale, 4.0f);

    // An index the table holds no string for does nothing, not even a message.
    qmtest::SpewCapture spew;
    // Recording starts only after the first event, so that event leaves no post and the later
    // counts begin at zero.
    BindTools(true);
    net.FireTempEntity("CTEEffectDispatch",
                       {host::ServerProp::Table("m_EffectData", {host::ServerProp::Int("m_iEffectName", 40)})});
    EXPECT_EQ(caught.Count(), 1);
    EXPECT_EQ(spew.AllText(), "");
    EXPECT_TRUE(m_engine.tools.Posts().empty());

    // A known index while recording: run and recorded.
    net.FireTempEntity("CTEEffectDispatch",
                       {host::ServerProp::Table("m_EffectData", {host::ServerProp::Int("m_iEffectName", 0)})});
    EXPECT_EQ(caught.CountOf("Probe"), 1);
    // One post in total: the event with index 40 added none, and this one belongs to "Probe" at
    // index 0.
    EXPECT_EQ(m_engine.tools.Posts().size(), 1u);
}

}  // namespace
