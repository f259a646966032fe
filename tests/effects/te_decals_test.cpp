// Decals the server asks for: their tables, where each kind of decal goes,
// what "r_decals" holds back, the tool record of the general decal and what
// the temp-entity system lets through to them.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "effects/c_te_decals.h"
#include "effects/recipientfilter.h"
#include "effects/tefunctions.h"
#include "effects/tempentssystem.h"
#include "engine/enginetrace.h"
#include "entities/c_baseplayer.h"
#include "frame/cliententitylist.h"
#include "frame/clienttools.h"
#include "frame/engineinterfaces.h"
#include "frame/interface.h"
#include "frame/netclasses.h"
#include "frame/toolframework.h"
#include "host/fakeengine.h"
#include "host/netlayer.h"
#include "lattice/keyvalues.h"
#include "tests/support/testsupport.h"

namespace {

using host::ServerProp;

// An entity in the list that keeps the decals put on it.
class DecalTarget : public C_BaseEntity {
public:
    // Both steps are needed: the temp entities find the target in the list by its index, and the
    // field makes the entity agree with its slot.
    explicit DecalTarget(int32_t entityIndex) {
        index = entityIndex;
        ClientEntityList().AddNetworkableEntity(this, entityIndex);
    }
    // Holds copies of the arguments, so a test can look at them after the call that passed them
    // has returned.
    struct Placed {
        Vector start, end, centre;
        int32_t hitbox, decal;
        bool doTrace;
        int32_t maxLod;
    };
    void PlaceDecal(const Vector& rayStart, const Vector& rayEnd, const Vector& centre, int32_t hitbox,
                    int32_t decalIndex, bool doTrace, TraceResult&, int32_t maxLodLevel) override {
        // The call is noted and nothing is placed or traced; the trace result is left untouched,
        // which is why its parameter has no name.
        placed.push_back(Placed{rayStart, rayEnd, centre, hitbox, decalIndex, doTrace, maxLodLevel});
    }
    std::vector<Placed> placed;
};

class ListedPlayer : public C_BasePlayer {
public:
    explicit ListedPlayer(int32_t entityIndex) {
        index = entityIndex;
        ClientEntityList().AddNetworkableEntity(this, entityIndex);
    }
};

class DecalTest : public ::testing::Test {
protected:
    static constexpr int32_t kTarget = 3;

    void SetUp() override {
        m_engine.MakeCurrent();
        // These globals point into m_engine, which lives as long as the fixture; TearDown nulls
        // them so that a later test doesn't reach a dead engine.
        g_pGlobals = &m_engine.globals;
        m_engine.globals.maxClients = 4;
        m_engine.globals.curtime = 4.5f;
        g_pEngineEffects = &m_engine.engineEffects;
        g_pStaticPropMgr = &m_engine.staticProps;
        // Six static props, indexes 0 to 5. The tests rely on this: hit box 5 names prop 4, and
        // hit box 7 would name prop 6, one past the last.
        m_engine.staticProps.props.resize(6);
        C_BasePlayer::SetLocalPlayer(&m_local);
        m_model = m_engine.modelInfo.AddSprite("sprites/door.vmt", Vector(-1, -1, -1), Vector(1, 1, 1));
        m_target.SetModelIndex(m_model);
        // A place and a rotation other than zero, so a decal shot can be seen to carry the
        // target's own values.
        m_target.SetWorldPosition(Vector(100, 0, 0));
        m_target.SetWorldRotation(QAngle(0, 90, 0));
        // Kept for TearDown, since the developer level outlives the test. Level 1 lets the
        // developer message about a missing entity be captured.
        m_developer = Spew_GetDeveloperLevel();
        Spew_SetDeveloperLevel(1);
        // The switch is a console variable shared by the tests, so it starts from a known value
        // here and is reset in TearDown.
        r_decals.SetIntValue(1);
    }
    void TearDown() override {
        r_decals.ResetToDefault();
        Spew_SetDeveloperLevel(m_developer);
        BindTools(false);
        C_BasePlayer::SetLocalPlayer(nullptr);
        g_pStaticPropMgr = nullptr;
        g_pEngineEffects = nullptr;
        g_pGlobals = nullptr;
    }
    // Connects or disconnects the tool framework. The factories are handed over before Init, which
    // looks for the engine's tools. To disconnect, the pair stays empty and the interface is
    // refused. Recording is switched to match.
    void BindTools(bool bind) {
        if (!bind) m_engine.app.Refuse(VCLIENTENGINETOOLS_INTERFACE_VERSION);
        FactoryPair kept;
        if (bind) kept.appSystemFactory = host::FakeEngine::AppSystemFactory();
        FactoryList_Keep(kept);
        GetToolFrameworkClient()->Init();
        ClientTools()->EnableRecordingMode(bind);
    }

    void FireBSP(int32_t entity, int32_t decal) {
        m_net.FireTempEntity("CTEBSPDecal", {ServerProp::Table("baseclass", {}), ServerProp::Vec("m_vecOrigin", 1, 2, 3),
                                             ServerProp::Int("m_nEntity", entity), ServerProp::Int("m_nIndex", decal)});
    }
    // The decal lands at (1, 2, 3) and its ray starts at (4, 5, 6); the two differ so that a
    // mix-up of start and end would show.
    void FireDecal(int32_t entity, int32_t hitbox, int32_t decal) {
        m_net.FireTempEntity("CTEDecal", {ServerProp::Table("baseclass", {}), ServerProp::Vec("m_vecOrigin", 1, 2, 3),
                                          ServerProp::Vec("m_vecStart", 4, 5, 6), ServerProp::Int("m_nEntity", entity),
                                          ServerProp::Int("m_nHitbox", hitbox), ServerProp::Int("m_nIndex", decal)});
    }
    void FireFootprint(int32_t entity, int32_t decal) {
        m_net.FireTempEntity("CTEFootprintDecal",
                             {ServerProp::Table("baseclass", {}), ServerProp::Vec("m_vecOrigin", 1, 2, 3),
                              ServerProp::Vec("m_vecDirection", 0, 1, 0), ServerProp::Int("m_nEntity", entity),
                              ServerProp::Int("m_nIndex", decal), ServerProp::Int("m_chMaterialType", 'D')});
    }
    // Brush decals and footprints arrive here; the general decal goes to a static prop or to
    // PlaceDecal instead.
    const std::vector<host::FakeEngineEffects::DecalShot>& Shots() { return m_engine.engineEffects.DecalShots(); }

    host::FakeEngine m_engine;
    ListedPlayer m_local{1};
    // Listed under kTarget as soon as the fixture is built, before SetUp gives it a model and a
    // place.
    DecalTarget m_target{kTarget};
    int32_t m_model = 0;
    int m_developer = 0;
    host::ClientNetworkLayer m_net{ClientClassList_Head(), &ClientEntityList()};
};

TEST_F(DecalTest, EachClassReceivesItsFieldsInOrder) {
    struct Case {
        const char* server;
        const char* table;
        const char* client;
        std::vector<std::string> props;
    };
    const Case cases[] = {
        {"CTEBSPDecal", "DT_TEBSPDecal", "C_TEBSPDecal", {"baseclass", "m_vecOrigin", "m_nEntity", "m_nIndex"}},
        {"CTEDecal",
         "DT_TEDecal",
         "C_TEDecal",
         {"baseclass", "m_vecOrigin", "m_vecStart", "m_nEntity", "m_nHitbox", "m_nIndex"}},
        {"CTEFootprintDecal",
         "DT_TEFootprintDecal",
         "C_TEFootprintDecal",
         {"baseclass", "m_vecOrigin", "m_vecDirection", "m_nEntity", "m_nIndex", "m_chMaterialType"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.server);
        NetClassEntry* entry = m_net.FindClass(c.server);
        // This check and the next are fatal because the entry and its create function are used
        // below.
        ASSERT_NE(entry, nullptr);
        ASSERT_NE(entry->m_pCreateEventFn, nullptr);
        const NetReceiveTable* table = entry->m_pRecvTable;
        EXPECT_STREQ(table->GetName(), c.table);
        // The sizes must match before the loop runs, as it goes by the table's count to index the
        // expected names.
        ASSERT_EQ(table->GetNumProps(), static_cast<int32_t>(c.props.size()));
        // With a std::string on one side this compares text, not pointers.
        for (int32_t i = 0; i < table->GetNumProps(); ++i) EXPECT_EQ(table->GetProp(i)->m_pVarName, c.props[i]);
        EXPECT_EQ(table->GetProp(0)->m_pDataTable, &DT_BaseTempEntity::g_RecvTable);
        EXPECT_EQ(table->GetProp(1)->m_RecvType, DPT_Vector);
        // Runs the entry's create function and asks the owner of what it returns for its class
        // name, which ties the server's class to the client's.
        auto* te = static_cast<C_BaseTempEntity*>(entry->m_pCreateEventFn()->GetOwnerUnknown());
        EXPECT_STREQ(te->GetClassTypeName(), c.client);
    }
    // With decals off the footprint is still decoded into the shared instance; it just isn't
    // placed, so its fields can be read back.
    r_decals.SetIntValue(0);
    FireFootprint(kTarget, 9);
    EXPECT_EQ(C_TEFootprintDecal::Instance()->m_chMaterialType, 'D');
    EXPECT_EQ(C_TEFootprintDecal::Instance()->m_vecDirection, Vector(0, 1, 0));
}

TEST_F(DecalTest, ABrushDecalGoesOnTheEntityAtItsPlaceAndReportsAMissingOneWhateverTheSwitch) {
    FireBSP(kTarget, 9);
    ASSERT_EQ(Shots().size(), 1u);
    const host::FakeEngineEffects::DecalShot& shot = Shots()[0];
    EXPECT_TRUE(shot.atPoint);
    EXPECT_EQ(shot.decalIndex, 9);
    EXPECT_EQ(shot.entityIndex, kTarget);
    EXPECT_EQ(shot.model, m_target.GetModel());
    // The entity's own place and rotation go along with the sent point, which is passed on as it
    // was received.
    EXPECT_EQ(shot.origin, Vector(100, 0, 0));
    EXPECT_EQ(shot.angles, QAngle(0, 90, 0));
    EXPECT_EQ(shot.position, Vector(1, 2, 3));
    EXPECT_FALSE(shot.hasSAxis);
    EXPECT_EQ(shot.flags, 1);

    // Index 7 has no entity. The message must come in both rounds, so the missing entity is
    // reported before the switch can end the call. The last round leaves the switch at 0, and the
    // check after the loop depends on that.
    for (int32_t on : {1, 0}) {
        SCOPED_TRACE(on);
        r_decals.SetIntValue(on);
        // A new capture for each round, so the text compared is one message and not two.
        qmtest::SpewCapture spew;
        FireBSP(7, 9);
        EXPECT_EQ(spew.Text(SpewType::DevMessage), "Decal: entity = 7");
    }
    // Switched off, a present entity gets nothing and nothing is said.
    qmtest::SpewCapture spew;
    FireBSP(kTarget, 9);
    // Still the one shot from the start of the test.
    EXPECT_EQ(Shots().size(), 1u);
    EXPECT_TRUE(spew.Lines().empty());
}

TEST_F(DecalTest, AGeneralDecalGoesOnAStaticPropAnEntityOrTheWorldWhateverTheSwitch) {
    // The fixture lists no entity 0; this test adds one so that decals on the world have somewhere
    // to land.
    DecalTarget world{0};
    for (int32_t on : {1, 0}) {
        SCOPED_TRACE(on);
        r_decals.SetIntValue(on);
        m_engine.staticProps.decals.clear();
        m_target.placed.clear();
        world.placed.clear();

        // With entity 0 a positive hit box names a static prop counted from 1, so the prop is hit
        // box - 1. That leaves 0 free to mean the world itself.
        FireDecal(0, 5, 11);  // hit box 5: static prop 4
        ASSERT_EQ(m_engine.staticProps.decals.size(), 1u);
        EXPECT_EQ(m_engine.staticProps.decals[0].prop, 4);
        EXPECT_EQ(m_engine.staticProps.decals[0].decalIndex, 11);
        EXPECT_EQ(m_engine.staticProps.decals[0].start, Vector(4, 5, 6));
        EXPECT_EQ(m_engine.staticProps.decals[0].end, Vector(1, 2, 3));
        // A decal for a prop must not also land on the world, although both are sent as entity 0.
        EXPECT_TRUE(world.placed.empty());

        // For entity 3 the hit box is passed on as it was sent, without taking 1 from it.
        FireDecal(kTarget, 2, 12);
        ASSERT_EQ(m_target.placed.size(), 1u);
        const DecalTarget::Placed& p = m_target.placed[0];
        EXPECT_EQ(p.start, Vector(4, 5, 6));
        EXPECT_EQ(p.end, Vector(1, 2, 3));
        EXPECT_EQ(p.centre, Vector(1, 2, 3));
        EXPECT_EQ(p.hitbox, 2);
        EXPECT_EQ(p.decal, 12);
        EXPECT_FALSE(p.doTrace);
        EXPECT_EQ(p.maxLod, -1);

        FireDecal(0, 0, 13);  // the world entity
        ASSERT_EQ(world.placed.size(), 1u);
        EXPECT_EQ(world.placed[0].decal, 13);
    }
    // Nothing for an index without an entity, a prop past the level's or a
    // hit box that names no prop at all; and nothing said.
    qmtest::SpewCapture spew;
    // The loop's last round left one decal on a prop and one on the world.
    m_engine.staticProps.decals.clear();
    world.placed.clear();
    FireDecal(9, 1, 14);
    FireDecal(0, 7, 14);
    FireDecal(0, -3, 14);
    // INT32_MIN - 1 doesn't fit in an int32_t, and signed overflow is undefined, so the hit box
    // has to be tested before 1 is taken from it.
    FireDecal(0, INT32_MIN, 14);
    EXPECT_TRUE(m_engine.staticProps.decals.empty());
    EXPECT_TRUE(world.placed.empty());
    EXPECT_TRUE(spew.Lines().empty());
}

// A footprint differs from a brush decal in three ways checked here: it carries the sent direction
// as an S axis, its flags are 0 instead of 1, and a missing entity is passed over in silence.
TEST_F(DecalTest, AFootprintGoesOnlyWhileDecalsAreOnAndOnlyOnAnEntity) {
    FireFootprint(kTarget, 8);
    ASSERT_EQ(Shots().size(), 1u);
    EXPECT_EQ(Shots()[0].entityIndex, kTarget);
    EXPECT_EQ(Shots()[0].position, Vector(1, 2, 3));
    EXPECT_EQ(Shots()[0].origin, Vector(100, 0, 0));
    EXPECT_TRUE(Shots()[0].hasSAxis);
    EXPECT_EQ(Shots()[0].sAxis, Vector(0, 1, 0));
    EXPECT_EQ(Shots()[0].flags, 0);

    qmtest::SpewCapture spew;
    // Decals are still on here, so the missing entity alone stops this one; the next has an entity
    // and is stopped by the switch.
    FireFootprint(9, 8);  // no entity
    r_decals.SetIntValue(0);
    FireFootprint(kTarget, 8);
    EXPECT_EQ(Shots().size(), 1u);
    EXPECT_TRUE(spew.Lines().empty());
}

TEST_F(DecalTest, TheGeneralDecalIsRecordedForToolsBeforeItIsPlacedAndReplaysOnAProp) {
    // The decal needs a name in the fake engine: the record stores the name, and the replay turns
    // it back into this index.
    const int32_t scorch = m_engine.engineEffects.AddDecal("decals/scorch");
    BindTools(true);
    // Drops whatever was posted so far, so that the count of 1 below is the decal's.
    m_engine.tools.ClearPosts();
    FireDecal(kTarget, 5, scorch);
    ASSERT_EQ(m_engine.tools.Posts().size(), 1u);
    // Refers into the stored posts, so it must not be used after the ClearPosts further down.
    const host::ToolMessageNode& tree = m_engine.tools.Posts()[0].tree;
    EXPECT_EQ(tree.name, "TempEntity");
    std::vector<std::string> keys;
    for (const host::ToolMessageNode& child : tree.children) keys.push_back(child.name);
    // The comparison covers order as well as names, and an entity key would make it fail.
    EXPECT_EQ(keys, (std::vector<std::string>{"te", "name", "time", "originx", "originy", "originz", "startx",
                                              "starty", "startz", "hitbox", "decalname"}));
    EXPECT_EQ(tree.Get("te"), "17");
    EXPECT_EQ(tree.Get("name"), "TE_Decal");
    EXPECT_EQ(tree.Get("time"), "4.5");
    EXPECT_EQ(tree.Get("originz"), "3");
    EXPECT_EQ(tree.Get("startx"), "4");
    EXPECT_EQ(tree.Get("hitbox"), "5");
    EXPECT_EQ(tree.Get("decalname"), "decals/scorch");

    // The entity is not recorded: the replay puts the decal on the prop the
    // hit box names.
    KeyValues* record = new KeyValues("TempEntity");
    record->SetInt("te", 17);
    record->SetFloat("originx", 1.0f);
    record->SetInt("hitbox", 5);
    record->SetString("decalname", "decals/scorch");
    m_engine.staticProps.decals.clear();
    m_engine.tools.ClearPosts();
    g_pTempEntsSystem->ReplayTempEntityRecord(record);
    // Freed here, after the replay: the record stays the caller's.
    record->Destroy();
    ASSERT_EQ(m_engine.staticProps.decals.size(), 1u);
    EXPECT_EQ(m_engine.staticProps.decals[0].prop, 4);
    EXPECT_EQ(m_engine.staticProps.decals[0].decalIndex, scorch);
    EXPECT_TRUE(m_engine.tools.Posts().empty()) << "a replay is not recorded again";

    BindTools(false);
    // The same call as the recorded one, now with no tools bound and recording off.
    FireDecal(kTarget, 5, scorch);
    EXPECT_TRUE(m_engine.tools.Posts().empty());
}

TEST_F(DecalTest, TheSystemsDecalOperationsReachTheDecalsOnlyWhenLetThrough) {
    CPASFilter filter(Vector(0, 0, 0));
    const Vector at(1, 2, 3), right(0, 1, 0);
    g_pTempEntsSystem->BSPDecal(filter, 0.0f, &at, kTarget, 1);
    g_pTempEntsSystem->FootprintDecal(filter, 0.0f, &at, &right, kTarget, 2, 'C');
    // Entity 0 with hit box 2 lands on a static prop, so this one is counted in the prop decals
    // and not in Shots().
    g_pTempEntsSystem->Decal(filter, 0.0f, &at, &right, 0, 2, 3);
    ASSERT_EQ(Shots().size(), 2u);
    EXPECT_EQ(Shots()[0].decalIndex, 1);
    EXPECT_EQ(Shots()[1].decalIndex, 2);
    EXPECT_EQ(m_engine.staticProps.decals.size(), 1u);

    // While suppression is pushed, the same three calls must change neither count.
    g_pTempEntsSystem->PushSuppression();
    g_pTempEntsSystem->BSPDecal(filter, 0.0f, &at, kTarget, 1);
    g_pTempEntsSystem->FootprintDecal(filter, 0.0f, &at, &right, kTarget, 2, 'C');
    g_pTempEntsSystem->Decal(filter, 0.0f, &at, &right, 0, 2, 3);
    // The push needs its pop: the system is reached through a global, and suppression left on
    // would carry over into tests that run later.
    g_pTempEntsSystem->PopSuppression();
    EXPECT_EQ(Shots().size(), 2u);
    EXPECT_EQ(m_engine.staticProps.decals.size(), 1u);
}

}  // namespace
