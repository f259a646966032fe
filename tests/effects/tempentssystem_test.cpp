// The temp-entity system: which calls it lets through (prediction re-runs,
// pushed suppression, an empty filter), what each operation forwards to its
// temp-entity function, the game explosion, and the replay of tool records.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "effects/c_te_explosion.h"
#include "support/effectparticles.h"
#include "effects/c_te_particlereceivers.h"
#include "effects/c_te_smallevents.h"
#include "effects/dispatcheffect.h"
#include "effects/effectsclient.h"
#include "effects/particlemgr.h"
#include "effects/recipientfilter.h"
#include "effects/tefunctions.h"
#include "effects/tempents.h"
#include "effects/tempentitytools.h"
#include "effects/tempentssystem.h"
#include "entities/c_baseplayer.h"
#include "entities/physics.h"
#include "frame/cliententitylist.h"
#include "frame/clienttools.h"
#include "frame/engineinterfaces.h"
#include "frame/interface.h"
#include "frame/toolframework.h"
#include "host/fakeengine.h"
#include "lattice/color.h"
#include "lattice/keyvalues.h"
#include "tests/effects/beamrecorder.h"
#include "tests/effects/tespies.h"
#include "tests/support/effectcatcher.h"
#include "tests/support/testsupport.h"

namespace {

// A player that enters itself in the client entity list at the index it is given, so code that
// looks entities up by number finds it. The tests place one in slot 1 as the local player, one in
// slot 5 as an effect's target and one in slot 0 as the world.
class ListedPlayer : public C_BasePlayer {
public:
    explicit ListedPlayer(int32_t entityIndex) {
        index = entityIndex;
        ClientEntityList().AddNetworkableEntity(this, entityIndex);
    }
};

// Every operation from ArmorRicochet to PhysicsProp, with the function it
// must reach.
struct Operation {
    // Does three jobs in the gate test: it labels failures, it is the effect name the probe
    // counts, and its "TE_Beam" prefix decides whether the beam recorder's count is added. It need
    // not equal the record name: the TE_ProjectedDecal row counts posts named TE_ProjectDecal.
    const char* function;
    std::function<void(ITempEntsSystem&, const C_RecipientFilter&)> call;
    // For a function that draws for real: a running count of what it left
    // in the engine (a tool record, a question it asked).
    std::function<int32_t(host::FakeEngine&)> reached = nullptr;
};

// Tool records of that name posted so far.
std::function<int32_t(host::FakeEngine&)> Posted(const char* name) {
    // The name is kept as a bare pointer, so it must outlive the returned function; the callers
    // here pass string literals.
    return [name](host::FakeEngine& engine) {
        int32_t n = 0;
        // The tools keep their posts from one operation to the next, so the total keeps growing
        // and a caller has to compare it before and after.
        for (const host::FakeClientEngineTools::Post& post : engine.tools.Posts())
            n += post.tree.Get("name") == name ? 1 : 0;
        return n;
    };
}

// The spies of the running test, when it has them: what the small temp
// entities handed to the effects interface and the local temp entities.
tetest::SpyEffects* g_pSpyEffects = nullptr;
// Both pointers refer to objects local to the gate test, which sets them and clears them again
// before it returns.
tetest::SpyTempEnts* g_pSpyTempEnts = nullptr;

// Counts calls of that name in both spies' logs, since some operations end in the effects
// interface and others in the local temp entities. A spy that is not set counts as zero, and the
// pointers are read when the counter runs, not when the table is built.
std::function<int32_t(host::FakeEngine&)> Handed(const char* name) {
    return [name](host::FakeEngine&) {
        return (g_pSpyEffects ? g_pSpyEffects->log.CountOf(name) : 0) +
               (g_pSpyTempEnts ? g_pSpyTempEnts->log.CountOf(name) : 0);
    };
}

// Builds the table that the gate test runs through once per gate. The callables copy p, d, a and
// beam, so an &p inside one is the address of its own copy and stays valid after this function has
// returned.
std::vector<Operation> GatedOperations() {
    const Vector p(1, 2, 3), d(0, 0, 1);
    const QAngle a(10, 20, 30);
    TEBeamValues beam;
    beam.modelIndex = 4;
    // Static because the callables copy only the pointer to it; an automatic variable would be
    // gone by the time DispatchEffect reads it.
    static const CEffectData s_data;
    const CEffectData* data = &s_data;
    return {
        {"TE_ArmorRicochet", [=](ITempEntsSystem& s, const C_RecipientFilter& f) { s.ArmorRicochet(f, 0, &p, &d); },
         Posted("TE_ArmorRicochet")},
        {"TE_BeamEntPoint",
         [=](ITempEntsSystem& s, const C_RecipientFilter& f) { s.BeamEntPoint(f, 0, 1, &p, 2, &d, beam); }},
        {"TE_BeamEnts", [=](ITempEntsSystem& s, const C_RecipientFilter& f) { s.BeamEnts(f, 0, 1, 2, beam); }},
        {"TE_BeamFollow",
         [=](ITempEntsSystem& s, const C_RecipientFilter& f) { s.BeamFollow(f, 0, 1, 2, 3, 1, 1, 1, 1, 1, 1, 1, 1); }},
        {"TE_BeamPoints", [=](ITempEntsSystem& s, const C_RecipientFilter& f) { s.BeamPoints(f, 0, &p, &d, beam); }},
        {"TE_BeamLaser", [=](ITempEntsSystem& s, const C_RecipientFilter& f) { s.BeamLaser(f, 0, 1, 2, beam); }},
        {"TE_BeamRing", [=](ITempEntsSystem& s, const C_RecipientFilter& f) { s.BeamRing(f, 0, 1, 2, beam); }},
        {"TE_BeamRingPoint",
         [=](ITempEntsSystem& s, const C_RecipientFilter& f) { s.BeamRingPoint(f, 0, p, 5, 9, beam); }},
        {"TE_BloodStream",
         [=](ITempEntsSystem& s, const C_RecipientFilter& f) { s.BloodStream(f, 0, &p, &d, 1, 2, 3, 4, 5); },
         Posted("TE_BloodStream")},
        {"TE_BloodSprite",
         [=](ITempEntsSystem& s, const C_RecipientFilter& f) { s.BloodSprite(f, 0, &p, &d, 1, 2, 3, 4, 5); },
         Posted("TE_BloodSprite")},
        {"TE_BreakModel",
         [=](ITempEntsSystem& s, const C_RecipientFilter& f) { s.BreakModel(f, 0, p, a, d, d, 1, 2, 3, 4, 5); },
         Posted("TE_BreakModel")},
        {"TE_ProjectedDecal",
         [=](ITempEntsSystem& s, const C_RecipientFilter& f) { s.ProjectedDecal(f, 0, &p, &a, 3, 4); },
         Posted("TE_ProjectDecal")},
        {"TE_Bubbles", [=](ITempEntsSystem& s, const C_RecipientFilter& f) { s.Bubbles(f, 0, &p, &d, 1, 2, 3, 4); },
         Handed("Bubbles")},
        {"TE_BubbleTrail",
         [=](ITempEntsSystem& s, const C_RecipientFilter& f) { s.BubbleTrail(f, 0, &p, &d, 1, 2, 3, 4); },
         Handed("BubbleTrail")},
        {"TE_DynamicLight",
         [=](ITempEntsSystem& s, const C_RecipientFilter& f) { s.DynamicLight(f, 0, &p, 1, 2, 3, 4, 5, 6, 7); },
         Posted("TE_DynamicLight")},
        {"TE_Explosion",
         // Flag 0x40: no flash left in the glow-overlay list.
         [=](ITempEntsSystem& s, const C_RecipientFilter& f) { s.Explosion(f, 0, &p, 1, 2, 3, 0x44, 5, 6, &d, 'C'); },
         Posted("TE_Explosion")},
        {"TE_ShatterSurface",
         [=](ITempEntsSystem& s, const C_RecipientFilter& f) {
             s.ShatterSurface(f, 0, &p, &a, &d, &p, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10);
         },
         Posted("TE_ShatterSurface")},
        {"TE_GlowSprite", [=](ITempEntsSystem& s, const C_RecipientFilter& f) { s.GlowSprite(f, 0, &p, 1, 2, 3, 4); },
         Posted("TE_GlowSprite")},
        {"TE_Fizz",
         [=](ITempEntsSystem& s, const C_RecipientFilter& f) { s.Fizz(f, 0, C_BasePlayer::LocalPlayer(), 1, 2, 3); },
         Handed("Fizz")},
        {"TE_KillPlayerAttachments",
         [=](ITempEntsSystem& s, const C_RecipientFilter& f) { s.KillPlayerAttachments(f, 0, 1); },
         Handed("KillAttachedTents")},
        {"TE_LargeFunnel", [=](ITempEntsSystem& s, const C_RecipientFilter& f) { s.LargeFunnel(f, 0, &p, 1, 1); },
         [p](host::FakeEngine&) { return C_TELargeFunnel::Instance()->m_vecOrigin == p ? 1 : 0; }},
        {"TE_MetalSparks", [=](ITempEntsSystem& s, const C_RecipientFilter& f) { s.MetalSparks(f, 0, &p, &d); },
         Posted("TE_MetalSparks")},
        {"TE_EnergySplash",
         [=](ITempEntsSystem& s, const C_RecipientFilter& f) { s.EnergySplash(f, 0, &p, &d, true); },
         Handed("EnergySplash")},
        {"TE_PlayerDecal", [=](ITempEntsSystem& s, const C_RecipientFilter& f) { s.PlayerDecal(f, 0, &p, 1, 1); },
         [](host::FakeEngine& engine) { return engine.engineClient.PlayerInfoQueries(); }},
        {"TE_ShowLine", [=](ITempEntsSystem& s, const C_RecipientFilter& f) { s.ShowLine(f, 0, &p, &d); },
         [d](host::FakeEngine&) { return C_TEShowLine::Instance()->m_vecEnd == d ? 1 : 0; }},
        {"TE_Smoke", [=](ITempEntsSystem& s, const C_RecipientFilter& f) { s.Smoke(f, 0, &p, 1, 2, 3); },
         Posted("TE_Smoke")},
        {"TE_Sparks", [=](ITempEntsSystem& s, const C_RecipientFilter& f) { s.Sparks(f, 0, &p, 1, 2, &d); },
         Posted("TE_Sparks")},
        {"TE_Sprite", [=](ITempEntsSystem& s, const C_RecipientFilter& f) { s.Sprite(f, 0, &p, 1, 2, 3); },
         Posted("TE_Sprite")},
        {"TE_SpriteSpray",
         [=](ITempEntsSystem& s, const C_RecipientFilter& f) { s.SpriteSpray(f, 0, &p, &d, 1, 2, 3, 4); },
         Posted("TE_SpriteSpray")},
        {"TE_WorldDecal", [=](ITempEntsSystem& s, const C_RecipientFilter& f) { s.WorldDecal(f, 0, &p, 1); },
         Posted("TE_WorldDecal")},
        {"TE_MuzzleFlash", [=](ITempEntsSystem& s, const C_RecipientFilter& f) { s.MuzzleFlash(f, 0, p, a, 1, 2); },
         Posted("TE_MuzzleFlash")},
        {"TE_Dust", [=](ITempEntsSystem& s, const C_RecipientFilter& f) { s.Dust(f, 0, p, d, 1, 2); },
         [](host::FakeEngine&) { return effecttest::CountEffectsNamed("dust"); }},
        {"GateProbe",  // the dispatch reaches the effect itself
         [=](ITempEntsSystem& s, const C_RecipientFilter& f) { s.DispatchEffect(f, 0, p, "GateProbe", *data); }},
        {"TE_PhysicsProp",
         [=](ITempEntsSystem& s, const C_RecipientFilter& f) { s.PhysicsProp(f, 0, 1, 2, p, a, d, 1, 3); },
         Posted("TE_PhysicsProp")},
    };
}

// The game explosion's receiver, swapped in for a test.
int32_t g_Explosions = 0;
// The type and origin describe the latest explosion only, and SetUp resets just the counter, so
// they mean something only after g_Explosions has been seen to rise.
int32_t g_LastExplosionType = 0;
Vector g_LastExplosionOrigin;
void CountExplosion(int32_t type, const Vector& origin) {
    ++g_Explosions;
    g_LastExplosionType = type;
    g_LastExplosionOrigin = origin;
}

// Gives each test a fresh fake engine and points the global interfaces at it. The suppression
// state, the recording mode and the explosion receiver are shared by the whole process, so
// TearDown has to put them back for the next test.
class TempEntsSystemTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_engine.MakeCurrent();
        g_pGlobals = &m_engine.globals;
        m_engine.globals.maxClients = 4;
        // A non-zero clock, so an expiry time that forgot to add the current time would show up in
        // the dynamic light check.
        m_engine.globals.curtime = 2.5f;
        g_pModelInfo = &m_engine.modelInfo;
        g_pEngineEffects = &m_engine.engineEffects;
        g_pEngineClient = &m_engine.engineClient;
        // The system holds its operations back when there is no local player, so without this line
        // nearly every test would see nothing happen.
        C_BasePlayer::SetLocalPlayer(&m_local);
        // Kept so that TearDown can hand back whatever receiver was installed before the test,
        // instead of leaving the counting one in place.
        m_savedReceiver = GetGameExplosionReceiver();
        SetGameExplosionReceiver(&CountExplosion);
        g_Explosions = 0;
    }
    void TearDown() override {
        SetGameExplosionReceiver(m_savedReceiver);
        // Lifts both kinds of suppression, even after a test that stopped at a failed assertion
        // halfway. Pushes are counted, so the loop pops until the count is back at zero.
        IPredictionSystem::SuppressEvents(false);
        while (g_pTempEntsSystem->GetStatusPushed() > 0) g_pTempEntsSystem->PopSuppression();
        C_BasePlayer::SetLocalPlayer(nullptr);
        // Unbinds while m_engine is still alive, so the tool framework does not go on to the next
        // test tied to this engine's tools.
        BindTools(false);
        g_pModelInfo = nullptr;
        g_pEngineEffects = nullptr;
        g_pEngineClient = nullptr;
        g_pGlobals = nullptr;
    }

    // Binds the tool framework to this engine's tools (or to none) and turns
    // recording on or off.
    void BindTools(bool bind) {
        // Unbinding makes the fake engine refuse the tools interface. Nothing in this helper
        // withdraws the refusal, so a test that needs both states binds first and unbinds
        // afterwards.
        if (!bind) m_engine.app.Refuse(VCLIENTENGINETOOLS_INTERFACE_VERSION);
        // Left empty when unbinding, so the list then holds no app system factory either.
        FactoryPair kept;
        if (bind) kept.appSystemFactory = host::FakeEngine::AppSystemFactory();
        FactoryList_Keep(kept);
        // Runs after the factory pair has been stored, so that the framework is set up from the
        // new pair and not from the previous one.
        GetToolFrameworkClient()->Init();
        ClientTools()->EnableRecordingMode(bind);
    }

    // Declared first, so it is built before the player, the catcher and the recorder and destroyed
    // after them.
    host::FakeEngine m_engine;
    ListedPlayer m_local{1};
    // Catches the effect sent by the DispatchEffect row. Its name equals that row's function name,
    // which is how the gate test finds its count.
    EffectCatcher m_probe{"GateProbe"};
    // The beams go straight to the beam manager.
    BeamRecorder m_beams;
    GameExplosionReceiverFn m_savedReceiver = nullptr;
};

TEST_F(TempEntsSystemTest, TheSystemIsFirstOnThePredictionList) {
    // Its static initialiser linked it; later statics may stand before it,
    // but it is on the list the prediction code walks.
    bool found = false;
    // Looks for membership, not position: the walk goes through the whole list, and found stays
    // true once the system has been met.
    for (IPredictionSystem* s = IPredictionSystem::GetPredictionSystems(); s; s = s->GetNext())
        found = found || s == g_pTempEntsSystem;
    EXPECT_TRUE(found);
}

// Runs each operation under each gate and compares exact counts, so an operation that reaches its
// function twice fails just like one that never does.
TEST_F(TempEntsSystemTest, EveryOperationReachesItsFunctionOnlyWhenNothingHoldsItBack) {
    struct Gate {
        const char* what;
        // Closes the gate just before a call. The matching undo has to reverse it completely,
        // because the next operation starts from the open state.
        std::function<void()> apply;
        std::function<void()> undo;
        // Whether the operations are expected to get through while this gate is applied.
        bool runs;
    };
    const Gate gates[] = {
        {"open", [] {}, [] {}, true},
        {"re-run of a predicted command", [] { IPredictionSystem::SuppressEvents(true); },
         [] { IPredictionSystem::SuppressEvents(false); }, false},
        {"pushed suppression", [] { g_pTempEntsSystem->PushSuppression(); },
         [] { g_pTempEntsSystem->PopSuppression(); }, false},
        {"no local player", [] { C_BasePlayer::SetLocalPlayer(nullptr); },
         [this] { C_BasePlayer::SetLocalPlayer(&m_local); }, false},
    };
    // Many rows are counted by the tool records they post, so recording has to be on; otherwise
    // they would read zero even with the gate open.
    BindTools(true);
    tetest::SpyEffects effects;
    tetest::SpyTempEnts tempEnts;
    g_pSpyEffects = &effects;
    g_pSpyTempEnts = &tempEnts;
    for (const Gate& gate : gates) {
        for (const Operation& op : GatedOperations()) {
            SCOPED_TRACE(std::string(gate.what) + ": " + op.function);
            // The logs, the probe and the recorder start each operation empty, so calls made by an
            // earlier row are not counted for this one.
            effects.log.calls.clear();
            tempEnts.log.calls.clear();
            // This receiver's counter compares a value and can only give 0 or 1. Without the
            // reset, the origin left by the open gate would make it 1 both before and after, a
            // difference of 0, and a call that slipped through a closed gate would go unnoticed.
            // The line receiver's end point below is reset for the same reason.
            C_TELargeFunnel::Instance()->m_vecOrigin = Vector(0, 0, 0);
            m_probe.Clear();
            m_beams.Clear();
            C_TEShowLine::Instance()->m_vecEnd = Vector(0, 0, 0);
            // Taken as a baseline because posts pile up across gates. TE_Smoke goes from 0 to 1
            // with the gate open, a difference of 1; under the next gate it starts at 1 and must
            // stay there, a difference of 0.
            const int32_t before = op.reached ? op.reached(m_engine) : 0;
            gate.apply();
            // Built after the gate is applied, so that in the case without a local player the
            // filter is also made without one. Built earlier, it could already hold that player.
            CPASFilter filter(Vector(0, 0, 0));
            op.call(*g_pTempEntsSystem, filter);
            // Undone before anything is checked, so the next operation starts open whatever the
            // result.
            gate.undo();
            // A reverse search from position 0 can match only at the very start, which makes this
            // a prefix test: TE_BeamRing passes, TE_BubbleTrail does not.
            const bool beam = std::string(op.function).rfind("TE_Beam", 0) == 0;
            // Adds up the places where a call can show itself. The beam rows and GateProbe have no
            // counter of their own, so the former depend on the recorder and the latter on the
            // probe.
            const int32_t reached = m_probe.CountOf(op.function) + (beam ? m_beams.Count() : 0) +
                                    (op.reached ? op.reached(m_engine) - before : 0);
            EXPECT_EQ(reached, gate.runs ? 1 : 0);
        }
        // The game explosion runs whatever holds the others back.
        g_Explosions = 0;
        // The same gates are applied again, but here one explosion is expected under each of them,
        // including the one without a local player.
        gate.apply();
        g_pTempEntsSystem->GameExplosion(3, Vector(7, 8, 9));
        gate.undo();
        EXPECT_EQ(g_Explosions, 1) << gate.what;
        EXPECT_EQ(g_LastExplosionType, 3);
        EXPECT_EQ(g_LastExplosionOrigin, Vector(7, 8, 9));
    }
    // The spies are about to go out of scope, so the globals must not keep pointing at them.
    g_pSpyEffects = nullptr;
    g_pSpyTempEnts = nullptr;
}

TEST_F(TempEntsSystemTest, OperationsForwardTheirArguments) {
    CPASFilter filter(Vector(0, 0, 0));
    const Vector p(1, 2, 3), d(0, 0, 1);
    // The light should expire at the clock's 2.5 plus its 4.0 lifetime, 6.5 in all; the 0.25
    // passed as second argument plays no part in that. The three colours and the exponent all
    // differ, so swapped arguments would be seen.
    g_pTempEntsSystem->DynamicLight(filter, 0.25f, &p, 10, 20, 30, 2, 150.0f, 4.0f, 0.5f);
    // Its own light index, above any entity's.
    const dlight_t* light = m_engine.engineEffects.Find(0x10000000);
    ASSERT_NE(light, nullptr);
    EXPECT_EQ(light->origin, p);
    EXPECT_EQ((std::vector<int32_t>{light->r, light->g, light->b, light->exponent}),
              (std::vector<int32_t>{10, 20, 30, 2}));
    EXPECT_EQ(light->radius, 150.0f);
    EXPECT_EQ(light->die, 2.5f + 4.0f);
    EXPECT_EQ(light->decay, 0.5f);

    // The system's explosion pushes ragdolls: its flag stays with the
    // receiver for the explosions that follow.
    C_TEExplosion::Instance()->m_bAffectRagdolls = false;
    // The flag was cleared just above, so finding it set proves that this call did it. Radius 100
    // and magnitude 50 differ so that an exchange of the two would show.
    g_pTempEntsSystem->Explosion(filter, 0.0f, &p, 5, 2.0f, 15, 0x44, 100, 50, &d, 'M');
    const C_TEExplosion* boom = C_TEExplosion::Instance();
    EXPECT_TRUE(boom->m_bAffectRagdolls);
    EXPECT_EQ(boom->m_chMaterialType, 'M');
    EXPECT_EQ(boom->m_vecNormal, d);
    EXPECT_EQ(boom->m_nModelIndex, 5);
    EXPECT_EQ(boom->m_nRadius, 100);
    EXPECT_EQ(boom->m_nMagnitude, 50);

    // Recording starts only now, after the light and the explosion, so that the physics prop's
    // record is the only post and can be read at position 0.
    BindTools(true);
    // The 1 is the skin, the 7 the flags and the 2 the effects. The record reduces the flags to a
    // yes or no, so 7 comes out as "1".
    g_pTempEntsSystem->PhysicsProp(filter, 0.0f, 3, 1, p, QAngle(0, 90, 0), d, 7, 2);
    ASSERT_EQ(m_engine.tools.Posts().size(), 1u);
    const host::ToolMessageNode& prop = m_engine.tools.Posts()[0].tree;
    EXPECT_EQ(prop.Get("name"), "TE_PhysicsProp");
    EXPECT_EQ(prop.Get("breakmodel"), "1") << "any non-zero flags break the model";
    EXPECT_EQ(prop.Get("skin"), "1");
    EXPECT_EQ(prop.Get("effects"), "2");
}

TEST_F(TempEntsSystemTest, BeamSplineOnlyPrintsItsMessage) {
    qmtest::SpewCapture spew;
    const int developer = Spew_GetDeveloperLevel();
    // Raised for this one call and put back before the check, so the level does not leak into
    // other tests.
    Spew_SetDeveloperLevel(1);
    CPASFilter filter(Vector(0, 0, 0));
    const Vector points[3];
    g_pTempEntsSystem->BeamSpline(filter, 0.0f, 3, points);
    Spew_SetDeveloperLevel(developer);
    // Compares the whole captured text, so any additional output would fail the test too.
    EXPECT_EQ(spew.AllText(), "Beam spline with 3 points invoked\n");
}

TEST_F(TempEntsSystemTest, TheToolsEntryAndTheClientsSmokeForwardToTheSystem) {
    // Smoke at an origin is the system's smoke operation, suppression and all.
    BindTools(true);
    CPASFilter filter(Vector(0, 0, 0));
    const Vector p(4, 5, 6);
    TempEntity_Smoke(filter, 0.0f, &p, 9, 12.0f, 10);
    ASSERT_EQ(m_engine.tools.Posts().size(), 1u);
    EXPECT_EQ(m_engine.tools.Posts()[0].tree.Get("name"), "TE_Smoke");
    EXPECT_EQ(m_engine.tools.Posts()[0].tree.Get("framerate"), "10");
    // With events suppressed the same call must add nothing, so the number of posts stays at 1.
    IPredictionSystem::SuppressEvents(true);
    TempEntity_Smoke(filter, 0.0f, &p, 9, 12.0f, 10);
    IPredictionSystem::SuppressEvents(false);
    EXPECT_EQ(m_engine.tools.Posts().size(), 1u);
    BindTools(false);

    tetest::SpyEffects effects;
    KeyValues* record = new KeyValues("TempEntity");
    // Code 5 plays metal sparks. Only the x coordinate is recorded; the missing y and z read as
    // zero, which gives the expected (3, 0, 0).
    record->SetInt("te", 5);
    record->SetFloat("originx", 3.0f);
    TempEntity_TriggerFromKeyValues(record);
    // The entry point leaves the record to its caller, so it is released here.
    record->Destroy();
    ASSERT_EQ(effects.log.CountOf("MetalSparks"), 1);
    EXPECT_EQ(effects.log.Last("MetalSparks")->vectors[0], Vector(3, 0, 0));
}

// ---- Replay ----

class ReplayTest : public TempEntsSystemTest {
protected:
    // Plays a record and then destroys it. The pointer is dead afterwards, which is why the tests
    // assign a new record to it before each further replay.
    void Replay(KeyValues* record) {
        g_pTempEntsSystem->ReplayTempEntityRecord(record);
        record->Destroy();
    }
};

TEST_F(ReplayTest, RecordedKeysBecomeTheEnginesNumbers) {
    // The record carries the model's name, and the replay has to find this same index again from
    // it.
    const int32_t model = m_engine.modelInfo.AddSprite("sprites/glow.vmt", Vector(-1, -1, -1), Vector(1, 1, 1));
    const int32_t decal = m_engine.engineEffects.AddDecal("scorch");
    // Every code draws for real: each replay is checked by its receiver's
    // own tests; here, the keys that become the engine's numbers.
    // Keys turned into the engine's numbers.
    KeyValues* r = new KeyValues("TempEntity");
    r->SetInt("te", 19);
    r->SetString("model", "sprites/glow.vmt");
    r->SetFloat("scale", 2.0f);
    r->SetInt("flags", 0x40);
    Replay(r);
    EXPECT_EQ(C_TEExplosion::Instance()->m_nModelIndex, model);
    EXPECT_EQ(C_TEExplosion::Instance()->m_fScale, 2.0f);

    // A recorded decal replays on entity 0: its hit box names a static prop.
    m_engine.staticProps.props.resize(4);
    // Set only for the decal replay and cleared before the assertion, so a failure there cannot
    // leave the global pointing into this test's engine.
    g_pStaticPropMgr = &m_engine.staticProps;
    r = new KeyValues("TempEntity");
    r->SetInt("te", 17);
    r->SetString("decalname", "scorch");
    // Hit boxes count static props from one, so 4 names prop 3, the last of the four made above.
    r->SetInt("hitbox", 4);
    Replay(r);
    g_pStaticPropMgr = nullptr;
    ASSERT_EQ(m_engine.staticProps.decals.size(), 1u);
    EXPECT_EQ(m_engine.staticProps.decals[0].prop, 3);
    EXPECT_EQ(m_engine.staticProps.decals[0].decalIndex, decal);

    // An unknown or empty model is no model.
    for (const char* name : {"", "models/none.mdl"}) {
        // A value no replay would produce, so reading 0 afterwards proves that the model was
        // written and not merely left alone.
        C_TEExplosion::Instance()->m_nModelIndex = -5;
        r = new KeyValues("TempEntity");
        r->SetInt("te", 19);
        r->SetString("model", name);
        r->SetInt("flags", 0x40);
        Replay(r);
        EXPECT_EQ(C_TEExplosion::Instance()->m_nModelIndex, 0) << name;
    }

    // A recorded explosion pushes no ragdoll.
    r = new KeyValues("TempEntity");
    // Only the z part of the direction is given; x and y default to zero, so the normal comes out
    // as (0, 0, 1).
    r->SetInt("te", 19);
    r->SetFloat("directionz", 1.0f);
    r->SetInt("flags", 0x40);
    Replay(r);
    EXPECT_FALSE(C_TEExplosion::Instance()->m_bAffectRagdolls);
    EXPECT_EQ(C_TEExplosion::Instance()->m_vecNormal, Vector(0, 0, 1));

    // The dynamic light's colour and index.
    r = new KeyValues("TempEntity");
    // No code is set, so this record plays as a dynamic light. Its light index of 77 replaces the
    // default one, and the check looks the light up under 77.
    r->SetColor("color", Color(10, 20, 30, 40));
    r->SetInt("lightindex", 77);
    Replay(r);
    const dlight_t* light = m_engine.engineEffects.Find(77);
    ASSERT_NE(light, nullptr);
    EXPECT_EQ((std::vector<int32_t>{light->r, light->g, light->b}), (std::vector<int32_t>{10, 20, 30}));
}

TEST_F(ReplayTest, ARecordWithoutACodeIsADynamicLight) {
    KeyValues* r = new KeyValues("TempEntity");
    r->SetFloat("radius", 64.0f);
    Replay(r);
    // With no light index in the record, the light takes the same default index as one made
    // directly through the system.
    const dlight_t* light = m_engine.engineEffects.Find(0x10000000);
    ASSERT_NE(light, nullptr);
    EXPECT_EQ(light->radius, 64.0f);
}

TEST_F(ReplayTest, CodesOutsideTheTableChangeNothingButStillRestoreTheState) {
    BindTools(true);
    // Two codes that sit among or next to ones that do play, one below zero and one far too large.
    for (int32_t te : {14, 20, -1, 1000}) {
        SCOPED_TRACE(te);
        const int32_t effects = ParticleMgr()->EffectCount();
        // Both starting states are tried, because a replay that simply switched recording on, or
        // off, at its end would pass with only one of them.
        for (bool recording : {true, false}) {
            ClientTools()->EnableRecordingMode(recording);
            KeyValues* r = new KeyValues("TempEntity");
            r->SetInt("te", te);
            Replay(r);
            EXPECT_EQ(ClientTools()->IsInRecordingMode(), recording);
            EXPECT_FALSE(EffectsClient()->AreSoundsSuppressed());
        }
        EXPECT_EQ(ParticleMgr()->EffectCount(), effects);
    }
    EXPECT_TRUE(m_engine.tools.Posts().empty());
}

TEST_F(ReplayTest, SoundsAreSuppressedWhileTheRecordPlays) {
    bool suppressedDuring = false;
    static bool* s_out = nullptr;
    // Assigned apart from the declaration because a static is initialised only once; if the test
    // ran again, the pointer would still refer to the previous run's variable. It is static so
    // that the effect's callback can reach it without capturing anything.
    s_out = &suppressedDuring;
    CClientEffectRegistration probe("SoundProbe", [](const CEffectData&) {
        *s_out = EffectsClient()->AreSoundsSuppressed();
    });
    KeyValues* r = new KeyValues("TempEntity");
    // Code 2 dispatches a named effect, so the probe runs in the middle of the replay and can see
    // the sound state at that moment.
    r->SetInt("te", 2);
    r->SetString("effectname", "SoundProbe");
    Replay(r);
    EXPECT_TRUE(suppressedDuring);
    EXPECT_FALSE(EffectsClient()->AreSoundsSuppressed());
}

TEST_F(ReplayTest, AReplayedDispatchRunsTheEffectWithEveryKeyAndIsNotRecordedAgain) {
    const int32_t metal = m_engine.physicsSurfaceProps.AddSurface("metal", PhysSurfaceRecord{});
    g_pPhysicsSurfaceProps = &m_engine.physicsSurfaceProps;
    // Fills slot 5, the entity index written into the record, so the replay has a live entity to
    // turn into a handle.
    ListedPlayer target(5);
    BindTools(true);
    // Registered as "Spark" while the record says "spark", so the single catch below also shows
    // that the name is matched without regard to case.
    EffectCatcher caught{"Spark"};

    KeyValues* r = new KeyValues("TempEntity");
    r->SetInt("te", 2);
    const char* floats[] = {"originx", "originy", "originz", "startx",  "starty",  "startz",
                            "normalx", "normaly", "normalz", "anglesx", "anglesy", "anglesz"};
    // Each key gets its position plus one, so every component is different: origin (1, 2, 3),
    // start (4, 5, 6), normal (7, 8, 9) and angles (10, 11, 12). A mixed-up key would be visible
    // at once.
    for (int32_t i = 0; i < 12; ++i) r->SetFloat(floats[i], static_cast<float>(i + 1));
    r->SetInt("flags", 6);
    r->SetFloat("scale", 2.5f);
    r->SetFloat("magnitude", 3.5f);
    r->SetFloat("radius", 4.5f);
    r->SetString("surfaceprop", "metal");
    r->SetInt("damagetype", 8);
    r->SetInt("hitbox", 9);
    r->SetInt("color", 300);  // a byte: 44
    r->SetInt("attachmentindex", 2);
    // The index travels as a pointer value: the number 5 itself is stored, not the address of
    // anything.
    r->SetPtr("entindex", reinterpret_cast<void*>(static_cast<intptr_t>(5)));
    r->SetString("effectname", "spark");
    Replay(r);

    ASSERT_EQ(caught.Count(), 1);
    const CEffectData& data = caught.Last()->data;
    EXPECT_EQ(data.m_vOrigin, Vector(1, 2, 3));
    EXPECT_EQ(data.m_vStart, Vector(4, 5, 6));
    EXPECT_EQ(data.m_vNormal, Vector(7, 8, 9));
    EXPECT_EQ(data.m_vAngles, QAngle(10, 11, 12));
    EXPECT_EQ(data.m_fFlags, 6);
    EXPECT_EQ(data.m_flScale, 2.5f);
    EXPECT_EQ(data.m_flMagnitude, 3.5f);
    EXPECT_EQ(data.m_flRadius, 4.5f);
    EXPECT_EQ(data.m_nSurfaceProp, metal);
    EXPECT_EQ(data.m_nDamageType, 8);
    EXPECT_EQ(data.m_nHitBox, 9);
    EXPECT_EQ(data.m_nColor, 44);
    EXPECT_EQ(data.m_nAttachmentIndex, 2);
    EXPECT_EQ(data.m_hEntity, target.GetOwnHandle());

    // Recording was off during the replay, and is on again after it.
    EXPECT_TRUE(m_engine.tools.Posts().empty());
    EXPECT_TRUE(ClientTools()->IsInRecordingMode());
    g_pPhysicsSurfaceProps = nullptr;
}

// Guards the rule that the stored pointer is read as a number and looked up in the entity list.
// Even the address of a live entity must give no handle.
TEST_F(ReplayTest, AReplayedEntityIndexIsANumberNeverAnAddress) {
    ListedPlayer world(0);
    EffectCatcher caught{"Probe"};
    struct Case {
        bool present;
        // Wide enough for an address, so the last case can pass a real one through the same field
        // as the small indices.
        intptr_t value;
        bool namesEntity;
    };
    const Case cases[] = {
        {false, 0, true},  // missing: the world's slot
        {true, 0, true},
        {true, 1, true},  // the local player's slot (index 1) also lives
        {true, -1, false},
        {true, 4096, false},
        {true, 9, false},  // an empty slot
        {true, reinterpret_cast<intptr_t>(&world), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        caught.Clear();
        KeyValues* r = new KeyValues("TempEntity");
        r->SetInt("te", 2);
        r->SetString("effectname", "Probe");
        // Left out for the first case, which must give the same result as an index of 0.
        if (c.present) r->SetPtr("entindex", reinterpret_cast<void*>(c.value));
        Replay(r);
        // The effect runs in each case; a bad index costs it only its entity handle.
        ASSERT_EQ(caught.Count(), 1);
        EXPECT_EQ(caught.Last()->data.m_hEntity.IsValid(), c.namesEntity);
    }
}

TEST_F(ReplayTest, AnUnknownSurfaceReplaysAsNone) {
    // The surface table is present but has no entry called "nothing", so this tests a failed
    // lookup and not a missing interface.
    g_pPhysicsSurfaceProps = &m_engine.physicsSurfaceProps;
    EffectCatcher caught{"Probe"};
    KeyValues* r = new KeyValues("TempEntity");
    r->SetInt("te", 2);
    r->SetString("effectname", "Probe");
    r->SetString("surfaceprop", "nothing");
    Replay(r);
    ASSERT_EQ(caught.Count(), 1);
    // The effect still plays, with -1 standing for no surface.
    EXPECT_EQ(caught.Last()->data.m_nSurfaceProp, -1);
    g_pPhysicsSurfaceProps = nullptr;
}

}  // namespace
