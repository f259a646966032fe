// Client-side physics props: making them from the map's entity text, the
// list's limit, damage, fading, breaking into pieces and the prop data they
// read on the way.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <set>
#include <string>

#include "effects/dispatcheffect.h"
#include "enginebinding.h"
#include "entities/physics.h"
#include "entities/physpropclientside.h"
#include "entities/propdata.h"
#include "frame/cliententitylist.h"
#include "frame/clientthinklist.h"
#include "frame/engineinterfaces.h"
#include "frame/gamestringpool.h"
#include "host/fakephysics.h"
#include "host/propfixtures.h"
#include "lattice/convar.h"
#include "render/viewvectors.h"
#include "tests/support/effectcatcher.h"
#include "tests/support/testsupport.h"

namespace {

namespace fs = std::filesystem;

// A level with the host's prop models, its "scripts/propdata.txt" and a
// physics environment; every prop still alive is released at the end.
class ClientPropWorld : public ::testing::Test {
protected:
    // Order matters here. The interfaces and the global pointers are set before any system starts,
    // and the prop data file is written and made the file system's root before the level-init
    // calls below read it. TearDown undoes this in roughly the reverse order.
    void SetUp() override {
        qmtest::BindEngineInterfaces(engine);
        g_pPhysics = &engine.physicsModule;
        g_pPhysicsCollision = &engine.physicsCollision;
        g_pPhysicsSurfaceProps = &engine.physicsSurfaceProps;
        m_savedFiles = g_pFileSystem;
        g_pFileSystem = &engine.fileSystem;
        // Expected times in the tests count from this value. For example, a fade begun with 2
        // seconds to wait reads 10 + 2 + 1 = 13 as its death time.
        engine.globals.curtime = 10.0f;
        engine.globals.framecount = 100;
        engine.globals.maxClients = 1;
        m_developer = Spew_GetDeveloperLevel();
        // The limit test compares the text of a developer message, so the level is raised here and
        // the earlier one put back in TearDown.
        Spew_SetDeveloperLevel(1);

        static std::random_device s_random;
        // create_directory returns false when the directory is already there, so the loop draws
        // new numbers until this test has made a directory of its own. Runs side by side therefore
        // never share a prop data file.
        do {
            m_root = fs::temp_directory_path() / ("qm_props_" + std::to_string(s_random()));
        } while (!fs::create_directory(m_root));
        host::WritePropDataFile(m_root.string());
        engine.fileSystem.SetRoot(m_root.string());

        PhysicsSystem().LevelInitBeforeEntities();
        PhysicsSystem().LevelInitAfterEntities();
        // Builds the prop data tree from the file written above, so it has to come after SetRoot.
        // Without the tree, ReadBaseData answers kPropDataBad for a base that the file does
        // define.
        PropData().LevelInitBeforeEntities();
        m_models = std::make_unique<host::PropModels>(engine);
    }
    void TearDown() override {
        // Props go first, while the physics environment that holds their objects and the prop data
        // they were filled from are still up.
        C_PhysPropClientside::DestroyAll();
        PropData().LevelShutdownAfterEntities();
        PhysicsSystem().LevelShutdownBeforeEntities();
        PhysicsSystem().LevelShutdownAfterEntities();
        m_models.reset();
        // Console variables are global and outlive the fixture, so a limit set in one test would
        // otherwise still hold in the next.
        cl_phys_props_max.ResetToDefault();
        props_break_max_pieces.ResetToDefault();
        props_break_max_pieces_perframe.ResetToDefault();
        Spew_SetDeveloperLevel(m_developer);
        g_pFileSystem = m_savedFiles;
        g_pPhysics = nullptr;
        g_pPhysicsCollision = nullptr;
        g_pPhysicsSurfaceProps = nullptr;
        qmtest::UnbindEngineInterfaces();
        std::error_code ignored;
        // The overload with an error code doesn't throw, so a directory that can't be removed
        // doesn't fail the test.
        fs::remove_all(m_root, ignored);
    }

    // A prop of a model as the map text would make it; null when its
    // initialisation refused it (it is released then).
    C_PhysPropClientside* Make(const char* model, int32_t health = -1, int32_t spawnflags = 0) {
        // Passing true skips the check against "cl_phys_props_max", so a test with a low limit
        // still gets its prop.
        C_PhysPropClientside* prop = C_PhysPropClientside::CreateNew(true);
        prop->SetKeyValue("model", model);
        // A negative health leaves the key out, and the model's prop data decide: the vase then
        // gets 25. Zero is passed on as a real value, which is how a test asks for a prop that
        // can't be damaged.
        if (health >= 0) prop->SetKeyValue("health", std::to_string(health).c_str());
        prop->SetKeyValue("spawnflags", std::to_string(spawnflags).c_str());
        // Initialize needs the keys set above. On refusal the prop is still in the list, so it
        // must be released here or it would count as a live one.
        if (!prop->Initialize()) {
            prop->NetworkRelease();
            return nullptr;
        }
        return prop;
    }

    std::multiset<std::string> LiveModels() const {
        // A multiset compares the names without regard to list order, yet still notices when the
        // same model is there twice or is missing once.
        std::multiset<std::string> names;
        for (int32_t i = 0; i < C_PhysPropClientside::PropCount(); ++i)
            names.insert(C_PhysPropClientside::PropAt(i)->GetModelFileName());
        return names;
    }

    // Declared before the models, which are built on it: members are destroyed in reverse order,
    // so the engine outlives them even if TearDown hasn't dropped them.
    host::FakeEngine engine;
    // Held by pointer because the models can be made only once SetUp has bound the engine, and
    // must go before TearDown unbinds it.
    std::unique_ptr<host::PropModels> m_models;
    qmtest::SpewCapture spew;

private:
    fs::path m_root;
    IFileSystem* m_savedFiles = nullptr;
    int m_developer = 0;
};

// ---- Map text ---------------------------------------------------------------

TEST_F(ClientPropWorld, MapTextMakesOnlyTheClientsOwnProps) {
    MapEntity_ParseAllEntities(host::PropMapText());
    // The crate (6 x 6 x 6, 10 kg) is the server's (mode 1) and went; the
    // 0x2000 pebble never existed; the light is no prop.
    EXPECT_EQ(LiveModels(),
              (std::multiset<std::string>{host::kPebbleModel, host::kVaseModel, host::kPlankModel}));
    for (int32_t i = 0; i < C_PhysPropClientside::PropCount(); ++i) {
        C_PhysPropClientside* prop = C_PhysPropClientside::PropAt(i);
        EXPECT_EQ(prop->GetPhysicsMode(), kPhysicsModeClientOnly);
        EXPECT_NE(prop->GetPhysicsObject(), nullptr);
        EXPECT_EQ(prop->m_CollisionGroup, 17);
    }
    // Objects of refused props were destroyed with them.
    auto* env = static_cast<host::FakePhysicsEnvironment*>(ClientPhysics().environment);
    // One object for each live prop. An object left behind by a refused prop would make this count
    // higher than the list's.
    EXPECT_EQ(env->ObjectCount(), 3);

    // A second pass starts over instead of adding to the first.
    engine.engineClient.mapEntities = host::PropMapText();
    C_PhysPropClientside::RecreateAll();
    EXPECT_EQ(C_PhysPropClientside::PropCount(), 3);
    // With the props switched off, recreating still clears the three old ones but makes no new
    // ones, hence the count of 0.
    cl_phys_props_enable.SetIntValue(0);
    ClientSideProps_Recreate();
    EXPECT_EQ(C_PhysPropClientside::PropCount(), 0);
    cl_phys_props_enable.ResetToDefault();
}

// The size test works on the volume, not on the sides: 124 x 1 x 1 is 124, below 125, so it gets
// mode 3 in spite of its long side. From 125 up the mass decides: 6 x 6 x 6 is 216 and gets mode 1
// at 10 kg but mode 2 at 7.9.
TEST_F(ClientPropWorld, ModeFollowsSizeThenMass) {
    struct Case {
        Vector size;
        float mass;
        int32_t mode;
    } cases[] = {
        {Vector(4, 4, 4), 100.0f, 3},  // below 5 cubed whatever the mass
        {Vector(6, 6, 6), 10.0f, 1},   {Vector(6, 6, 6), 7.9f, 2},
        {Vector(5, 5, 5), 1.0f, 2},  // 125 is not below 125
        {Vector(124, 1, 1), 50.0f, 3},
    };
    for (const Case& c : cases) EXPECT_EQ(PropPhysicsModeForSize(c.size, c.mass), c.mode) << c.size.x;
}

TEST_F(ClientPropWorld, MapKeysAndFadeDefaults) {
    C_PhysPropClientside* prop = C_PhysPropClientside::CreateNew(true);
    // The keys are matched in any letter case, and the return value tells whether the prop or its
    // base entity knew the key.
    EXPECT_TRUE(prop->SetKeyValue("MODEL", host::kPebbleModel));
    EXPECT_TRUE(prop->SetKeyValue("spawnflags", "0x9"));
    EXPECT_TRUE(prop->SetKeyValue("physdamagescale", "2.5"));
    // A minimum of -1 asks for the console's fade distances. Initialize fills them in, so they are
    // checked only after it has run.
    EXPECT_TRUE(prop->SetKeyValue("fademindist", "-1"));
    // A character in single quotes is read as its character code, so the skin becomes 65.
    EXPECT_TRUE(prop->SetKeyValue("skin", "'A'"));
    EXPECT_TRUE(prop->SetKeyValue("origin", "1 2 3"));  // the base entity's key
    EXPECT_FALSE(prop->SetKeyValue("no_such_key", "1"));
    EXPECT_EQ(prop->m_spawnflags, 0x9);
    EXPECT_EQ(prop->m_impactEnergyScale, 2.5f);
    EXPECT_EQ(prop->m_nSkin, 'A');
    ASSERT_TRUE(prop->Initialize());
    // No fade given: the console's distance, starting at three quarters.
    EXPECT_EQ(prop->FadeMaxDistance(), 1200.0f);
    EXPECT_EQ(prop->FadeMinDistance(), 900.0f);
    // The flags 0x9 are 8 + 1, so the bit 8 is set along with another one. This shows that the
    // flag is tested as a bit and not as the whole value.
    EXPECT_FALSE(static_cast<host::FakePhysicsObject*>(prop->GetPhysicsObject())->MotionEnabled())
        << "spawn flag 8 holds the object still";
}

// The map's fade distances, and the console's when the map asks for them,
// are the ones drawing fades the prop by.
TEST_F(ClientPropWorld, MapFadeDistancesFadeTheDrawnProp) {
    // Both props stand at (300, 0, 0) and the eye moves only along y, so the eye's y is also its
    // distance from each prop. The pebble brings its own range of 100 to 200, while the vase asks
    // for the console's.
    MapEntity_ParseAllEntities(
        "{\n\"classname\" \"worldspawn\"\n}\n"
        "{\n\"classname\" \"prop_physics_multiplayer\"\n\"model\" \"models/props/pebble.mdl\"\n"
        "\"origin\" \"300 0 0\"\n\"fademindist\" \"100\"\n\"fademaxdist\" \"200\"\n}\n"
        "{\n\"classname\" \"prop_physics_multiplayer\"\n\"model\" \"models/props/vase.mdl\"\n"
        "\"origin\" \"300 0 0\"\n\"fademindist\" \"-1\"\n}\n");
    // An ASSERT and not an EXPECT, since PropAt(0) and PropAt(1) below need both props to be
    // there.
    ASSERT_EQ(C_PhysPropClientside::PropCount(), 2);
    C_PhysPropClientside* pebble = C_PhysPropClientside::PropAt(0);
    C_PhysPropClientside* vase = C_PhysPropClientside::PropAt(1);
    ASSERT_STREQ(pebble->GetModelFileName(), host::kPebbleModel);
    ASSERT_STREQ(vase->GetModelFileName(), host::kVaseModel);
    EXPECT_EQ(vase->m_fadeMinDist, 900.0f);
    EXPECT_EQ(vase->m_fadeMaxDist, 1200.0f);

    // The distances are picked to fall inside one range at a time. 150 is halfway through the
    // pebble's 100 to 200, so it is drawn but not at full strength, while the vase, whole up to
    // 900, isn't affected. 1050 is halfway through the vase's 900 to 1200, and the pebble is long
    // gone.
    struct Case {
        const char* where;
        float eyeY;  // the eye at (300, y, 0)
        bool pebbleSeen, pebbleWhole, vaseSeen, vaseWhole;
    } cases[] = {
        {"beside both", 0.0f, true, true, true, true},
        {"within the pebble's fade", 150.0f, true, false, true, true},
        {"past the pebble, within the vase's fade", 1050.0f, false, false, true, false},
        {"past both", 2000.0f, false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        // The view has to be set before UpdateFxBlend, which works out the blend from the current
        // eye position. ReadFxBlend then only returns the stored result.
        View_SetupCurrentView(Vector(300.0f, c.eyeY, 0.0f), QAngle(), 0);
        for (C_PhysPropClientside* prop : {pebble, vase}) {
            prop->UpdateFxBlend();
            const bool seen = prop->ReadFxBlend() > 0;
            // 255 is full strength, and values between 0 and 255 mean the prop is partly faded.
            const bool whole = prop->ReadFxBlend() == 255;
            EXPECT_EQ(seen, prop == pebble ? c.pebbleSeen : c.vaseSeen) << prop->GetModelFileName();
            EXPECT_EQ(whole, prop == pebble ? c.pebbleWhole : c.vaseWhole) << prop->GetModelFileName();
        }
    }
    // The current view is global, so it is put back at the origin for the tests that follow.
    View_SetupCurrentView(Vector(), QAngle(), 0);
}

TEST_F(ClientPropWorld, TheEngineCanRefuseClientProps) {
    engine.engineClient.refuseClientProps = true;
    EXPECT_EQ(Make(host::kPebbleModel), nullptr);
    // Make released the refused prop, so it must have left the list as well.
    EXPECT_EQ(C_PhysPropClientside::PropCount(), 0);
}

using PropMapTextDeathTest = ClientPropWorld;

// The fixture has a second name ending in DeathTest because googletest runs suites named that way
// before the others. Each statement runs in a child process, so stopping the program there doesn't
// end this one.
TEST_F(PropMapTextDeathTest, MalformedTextStopsTheProgram) {
    // The expected text is a regular expression, so the brace is escaped. The input has no opening
    // brace, and the parser meets the key where a block should start.
    EXPECT_DEATH(MapEntity_ParseAllEntities("\"classname\" \"light\""),
                 "MapEntity_ParseAllEntities: found classname when expecting \\{");
    // Here the braces are right but the block has no classname, so the parser can't tell which
    // kind of entity to make.
    EXPECT_DEATH(MapEntity_ParseAllEntities("{ \"model\" \"models/props/pebble.mdl\" }"),
                 "classname missing from entity!");
}

// ---- The list's limit ----------------------------------------------------------

TEST_F(ClientPropWorld, NewPropsStopAtTheLimitButMapPropsDoNot) {
    // The limit is set below the three props of the map text, so a parser that obeyed it would
    // stop at two.
    cl_phys_props_max.SetIntValue(2);
    MapEntity_ParseAllEntities(host::PropMapText());
    EXPECT_EQ(C_PhysPropClientside::PropCount(), 3) << "map props are not counted";

    // The message is compared as a whole, so whatever was captured while the map loaded has to go
    // first.
    spew.Clear();
    EXPECT_EQ(C_PhysPropClientside::CreateNew(), nullptr);
    EXPECT_EQ(spew.Text(SpewType::DevMessage), "Warning! Client physic props overflow *max 2).\n");
    EXPECT_EQ(C_PhysPropClientside::PropCount(), 3);
    C_PhysPropClientside* forced = C_PhysPropClientside::CreateNew(true);
    ASSERT_NE(forced, nullptr);
    // Releasing the forced prop brings the count back to 3, one below the next limit of 4. The
    // CreateNew that follows is therefore the last one that fits.
    forced->NetworkRelease();

    cl_phys_props_max.SetIntValue(4);
    C_PhysPropClientside* prop = C_PhysPropClientside::CreateNew();
    ASSERT_NE(prop, nullptr);
    EXPECT_EQ(C_PhysPropClientside::PropCount(), 4);
    prop->NetworkRelease();
}

// ---- What the map text can fill -------------------------------------------------

std::string PebbleEntity() {
    // Gives no health and no origin, so that an entity costs as little text as possible in the
    // tests that add a great many.
    return "{\n\"classname\" \"prop_physics_multiplayer\"\n\"model\" \"" + std::string(host::kPebbleModel) +
           "\"\n}\n";
}

// Map props are not held to the props' limit, but each takes a client-only
// entity slot: past the last slot a prop is refused with one warning, the
// rest of the map loads, and the next level has every slot again.
TEST_F(ClientPropWorld, MapPropsPastTheLastEntitySlotAreRefusedWithOneWarning) {
    constexpr int32_t kClientOnlySlots = 2047;
    std::string text = "{\n\"classname\" \"worldspawn\"\n}\n";
    // 2047 + 53 = 2100 pebbles, so 53 of them find no slot. The light after them shows that the
    // parser goes on to the end of the text after a refusal.
    for (int32_t i = 0; i < kClientOnlySlots + 53; ++i) text += PebbleEntity();
    text += "{\n\"classname\" \"light\"\n}\n";
    MapEntity_ParseAllEntities(text.c_str());
    EXPECT_EQ(C_PhysPropClientside::PropCount(), kClientOnlySlots);
    // The whole captured text is compared, so a warning from a second refused prop would fail the
    // test.
    EXPECT_EQ(spew.Text(SpewType::Warning),
              "CBaseEntityList::AddNonNetworkableEntity: no free slots, 2047 client-only entities already; "
              "further ones are dropped until the level ends\n");
    auto* env = static_cast<host::FakePhysicsEnvironment*>(ClientPhysics().environment);
    // Refused props must not leave objects in the environment, so the count matches the slots and
    // not the 2100 entities.
    EXPECT_EQ(env->ObjectCount(), kClientOnlySlots);

    C_PhysPropClientside::DestroyAll();
    // Stands in for the end of the level. After it the slots are free again, and the three map
    // props below load without a warning.
    ClientEntityList().ReleaseAllEntities();
    spew.Clear();
    MapEntity_ParseAllEntities(host::PropMapText());
    EXPECT_EQ(C_PhysPropClientside::PropCount(), 3);
    EXPECT_EQ(spew.Count(SpewType::Warning), 0);
}

// Every distinct value of an entity's model key is pooled. One entity that
// repeats the key with new values fills the pool: further new texts are
// refused with one warning, texts pooled already still come back, and the
// pool takes new texts again once the level has emptied it.
TEST_F(ClientPropWorld, RepeatedKeysOfOneMapEntityFillTheStringPoolWithOneWarning) {
    // The first pebble comes before the flood so that its model name is already pooled when the
    // pool fills up. That is why the same name can still be looked up afterwards.
    std::string text = PebbleEntity() + "{\n\"classname\" \"prop_physics_multiplayer\"\n";
    for (int32_t i = 0; i < CStringPool::kMaxStrings + 100; ++i)
        text += "\"model\" \"models/flood/" + std::to_string(i) + ".mdl\"\n";
    // The last value of a repeated key wins. The flooded entity ends on the pooled pebble name and
    // so becomes a valid pebble, and one more pebble follows it, which makes three in all.
    text += "\"model\" \"" + std::string(host::kPebbleModel) + "\"\n}\n" + PebbleEntity();
    MapEntity_ParseAllEntities(text.c_str());
    EXPECT_EQ(GetGameStringPool()->Count(), CStringPool::kMaxStrings);
    EXPECT_EQ(LiveModels(), (std::multiset<std::string>{host::kPebbleModel, host::kPebbleModel, host::kPebbleModel}));
    EXPECT_EQ(spew.Text(SpewType::Warning),
              "String pool: 65535 strings already; further new strings are dropped until it is emptied\n");

    // The level ends (everything holding pooled texts first) and the next
    // begins.
    C_PhysPropClientside::DestroyAll();
    PropData().LevelShutdownAfterEntities();
    GetGameStringPool()->LevelShutdownAfterEntities();
    // The prop data were dropped with the level, so they are read again before the map's props ask
    // for them. Their texts go into the emptied pool.
    PropData().LevelInitBeforeEntities();
    spew.Clear();
    MapEntity_ParseAllEntities(host::PropMapText());
    EXPECT_EQ(C_PhysPropClientside::PropCount(), 3);
    EXPECT_EQ(spew.Count(SpewType::Warning), 0);
}

// ---- Damage and fading ---------------------------------------------------------

TraceResult Shot(const Vector& start, const Vector& end) {
    TraceResult trace;
    trace.startpos = start;
    trace.endpos = end;
    // The shot hits halfway along its line. A trace from (0, 0, 0) to (0, 20, 0) hits at (0, 10,
    // 0), which is where the damage test expects the push.
    trace.fraction = 0.5f;
    return trace;
}

TEST_F(ClientPropWorld, ABulletBreaksAProp) {
    C_PhysPropClientside* pebble = Make(host::kPebbleModel, 25);
    ASSERT_NE(pebble, nullptr);
    EXPECT_EQ(pebble->m_nDamageMode, 2);
    auto* object = static_cast<host::FakePhysicsObject*>(pebble->GetPhysicsObject());
    EffectCatcher effects{"Impact"};
    // The prop is released inside this call, so the pointer must not be used afterwards. The
    // checks below go through the list and the effect catcher instead.
    pebble->ShowImpactAtTrace(Shot(Vector(0, 0, 0), Vector(100, 0, 0)), 2, nullptr);
    // 30 damage against 25 health: gone, with an impact effect at the end
    // of the shot.
    EXPECT_EQ(C_PhysPropClientside::PropCount(), 0);
    ASSERT_EQ(effects.Count(), 1);
    EXPECT_EQ(effects.Last()->name, "Impact");
    EXPECT_EQ(effects.Last()->data.m_vOrigin, Vector(100, 0, 0));
    (void)object;
}

TEST_F(ClientPropWorld, DamageDependsOnTheKindOfBlow) {
    // A health of 100 outlasts both blows: 100 - 40 - 50 leaves 10, so the same prop and its
    // physics object can be looked at after each one.
    C_PhysPropClientside* pebble = Make(host::kPebbleModel, 100);
    ASSERT_NE(pebble, nullptr);
    auto* object = static_cast<host::FakePhysicsObject*>(pebble->GetPhysicsObject());

    // A crushing blow: the trace's length in damage and a push at the centre.
    pebble->ShowImpactAtTrace(Shot(Vector(0, 0, 0), Vector(0, 0, 40.9f)), 64, "Ignored");
    EXPECT_EQ(pebble->m_iHealth, 60);
    ASSERT_EQ(object->AppliedForces().size(), 1u);
    EXPECT_EQ(object->AppliedForces()[0].force, Vector(0, 0, 40.9f * 500.0f));
    EXPECT_FALSE(object->AppliedForces()[0].atPosition);

    // Any other kind: 50 damage and a push of 4000 where the shot hit.
    EffectCatcher effects{"Splash"};
    // The push follows the direction of the shot and not its length: 20 units along y still give
    // 4000 along y. The name passed in is the effect that gets shown.
    pebble->ShowImpactAtTrace(Shot(Vector(0, 0, 0), Vector(0, 20, 0)), 4, "Splash");
    EXPECT_EQ(pebble->m_iHealth, 10);
    ASSERT_EQ(object->AppliedForces().size(), 2u);
    EXPECT_EQ(object->AppliedForces()[1].force, Vector(0, 4000, 0));
    EXPECT_EQ(object->AppliedForces()[1].position, Vector(0, 10, 0));
    ASSERT_EQ(effects.Count(), 1);
    EXPECT_EQ(effects.Last()->name, "Splash");
    EXPECT_EQ(effects.Last()->data.m_nDamageType, 4);
}

TEST_F(ClientPropWorld, AnUndamageablePropNeverBreaks) {
    // Health 0 given in the map text sets damage mode 0. Three bullets of 30 damage each then
    // change neither the health nor the list.
    C_PhysPropClientside* pebble = Make(host::kPebbleModel, 0);
    ASSERT_NE(pebble, nullptr);
    EXPECT_EQ(pebble->m_nDamageMode, 0);
    for (int i = 0; i < 3; ++i) pebble->ShowImpactAtTrace(Shot(Vector(), Vector(1, 0, 0)), 2, nullptr);
    EXPECT_EQ(C_PhysPropClientside::PropCount(), 1);
    EXPECT_EQ(pebble->m_iHealth, 0);
}

TEST_F(ClientPropWorld, AFadingPropFadesInItsLastSecondThenGoes) {
    C_PhysPropClientside* pebble = Make(host::kPebbleModel);
    ASSERT_NE(pebble, nullptr);
    // A prop that isn't fading has no think scheduled at all. BeginFadeOut is what puts it on the
    // think list.
    EXPECT_EQ(ClientThinkList()->GetNextThinkTime(pebble->GetThinkSlot()), CLIENT_THINK_NEVER);
    pebble->BeginFadeOut(2.0f);
    // The wait of 2 seconds is followed by one second of fading: 10 + 2 + 1 = 13.
    EXPECT_EQ(pebble->m_fDeathTime, 13.0f);
    EXPECT_EQ(ClientThinkList()->GetNextThinkTime(pebble->GetThinkSlot()), 12.0f) << "fading starts 2 s on";

    // The test moves the clock by hand and calls the think itself, because no frame loop runs
    // here.
    engine.globals.curtime = 12.0f;  // the first think: fading starts
    pebble->RunClientThink();
    EXPECT_EQ(pebble->m_nRenderMode, 2);
    EXPECT_EQ(pebble->m_clrRender[3], 0) << "a full second left reads 256, whose low byte is 0";
    engine.globals.curtime = 12.5f;
    pebble->RunClientThink();
    // The alpha is the time left times 256: (13 - 12.5) x 256 = 128, and a quarter of a second
    // later 64.
    EXPECT_EQ(pebble->m_clrRender[3], 128);
    engine.globals.curtime = 12.75f;
    pebble->RunClientThink();
    EXPECT_EQ(pebble->m_clrRender[3], 64);
    // Once fading has started the prop thinks every frame, so that its alpha follows the clock.
    EXPECT_EQ(ClientThinkList()->GetNextThinkTime(pebble->GetThinkSlot()), CLIENT_THINK_ALWAYS);
    EXPECT_EQ(C_PhysPropClientside::PropCount(), 1);
    engine.globals.curtime = 13.0f;
    // At the death time the think releases the prop, so the pointer is dead after this call.
    pebble->RunClientThink();
    EXPECT_EQ(C_PhysPropClientside::PropCount(), 0);
}

TEST_F(ClientPropWorld, ACopyTakesItsOriginalsSettingsWithoutMotionDisabled) {
    C_PhysPropClientside* pebble = Make(host::kPebbleModel, 7, kPropSpawnMotionDisabled);
    ASSERT_NE(pebble, nullptr);
    // Set to a value that the model's prop data don't give, so that the check below can tell a
    // kept modifier from one that was reset.
    pebble->m_flDmgModClub = 3.0f;
    C_PhysPropClientside* copy = pebble->SpawnCopy(Vector(100, 0, 0));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->m_spawnflags, 0);
    EXPECT_EQ(copy->m_iHealth, 7);
    // Spawning resets the modifiers it took: the model's prop data decide.
    EXPECT_EQ(copy->m_flDmgModClub, 1.0f);
    EXPECT_TRUE(static_cast<host::FakePhysicsObject*>(copy->GetPhysicsObject())->MotionEnabled());
    EXPECT_EQ(copy->GetOwningEntity(), pebble);
    Vector velocity;
    copy->GetPhysicsObject()->GetVelocity(&velocity, nullptr);
    // The velocity asked for was 100 along x. The copy's may differ from it by up to 2.5, and the
    // 0.001 on top leaves room for rounding at the edge.
    EXPECT_NEAR(velocity.x, 100.0f, 2.5f + 1e-3f);

    // The original and its copy already fill a limit of 2. Copies are held to the limit, unlike
    // map props, so the next one is refused with null.
    cl_phys_props_max.SetIntValue(2);
    EXPECT_EQ(pebble->SpawnCopy(Vector()), nullptr);
}

// ---- Breaking -------------------------------------------------------------------

TEST_F(ClientPropWorld, BreakingMakesTheFirstPiecesWithinTheLimit) {
    C_PhysPropClientside* vase = Make(host::kVaseModel, 25);
    ASSERT_NE(vase, nullptr);
    EXPECT_EQ(vase->m_iNumBreakableChunks, 5);
    // Set before the break, because the pieces take the break data over while the vase breaks.
    vase->m_iBreakData = 0x5A17;
    // Damage equal to the health is enough: 25 - 25 leaves 0, and the vase breaks and goes, so
    // only its pieces are left in the list.
    vase->ApplyDamage(25);
    // "props_break_max_pieces" 3 of five blocks: the first three, each
    // fading out in its block's five seconds, within its block's fade range
    // and with the break data of the vase.
    EXPECT_EQ(LiveModels(), (std::multiset<std::string>{"models/props/shard1.mdl", "models/props/shard2.mdl",
                                                        "models/props/shard3.mdl"}));
    for (int32_t i = 0; i < C_PhysPropClientside::PropCount(); ++i) {
        C_PhysPropClientside* piece = C_PhysPropClientside::PropAt(i);
        // "models/props/shard" is 18 characters long, so index 18 holds the digit of the piece.
        const int32_t n = piece->GetModelFileName()[18] - '0';  // "models/props/shard<n>.mdl"
        // The block's five seconds and the second of fading, counted from the start time: 10 + 5 +
        // 1 = 16.
        EXPECT_EQ(piece->m_fDeathTime, 16.0f);
        EXPECT_EQ(piece->FadeMinDistance(), 100.0f * static_cast<float>(n));
        EXPECT_EQ(piece->FadeMaxDistance(), 400.0f);
        EXPECT_EQ(piece->BreakData(), 0x5A17);
    }

    // The first three pieces have to go, or they would be counted among the five expected below.
    C_PhysPropClientside::DestroyAll();
    props_break_max_pieces.SetIntValue(-1);
    vase = Make(host::kVaseModel, 1);
    vase->BreakApart();
    ASSERT_EQ(C_PhysPropClientside::PropCount(), 5) << "-1: the model's own count";
    for (int32_t i = 0; i < 5; ++i) {
        C_PhysPropClientside* piece = C_PhysPropClientside::PropAt(i);
        // Only the fifth piece is looked at, since it is the one whose block gives a minimum of
        // 500 above its maximum of 400.
        if (piece->GetModelFileName()[18] != '5') continue;
        // 500 to 400 is no range: the piece keeps the vase's (none).
        EXPECT_EQ(piece->FadeMinDistance(), 0.0f);
        EXPECT_EQ(piece->FadeMaxDistance(), 0.0f);
    }
}

TEST_F(ClientPropWorld, ThePerFrameLimitSpansProps) {
    // The first vase uses up both pieces of this frame and the second, broken in the same frame,
    // gets none. The count stays at 2 because the vases themselves go when they break.
    props_break_max_pieces_perframe.SetIntValue(2);
    Make(host::kVaseModel)->BreakApart();
    Make(host::kVaseModel)->BreakApart();
    EXPECT_EQ(C_PhysPropClientside::PropCount(), 2);
    // A new frame number starts the count afresh, so the third vase adds two more pieces to the
    // two still alive.
    engine.globals.framecount++;
    Make(host::kVaseModel)->BreakApart();
    EXPECT_EQ(C_PhysPropClientside::PropCount(), 4);
}

TEST_F(ClientPropWorld, AModelWithoutBreakBlocksBreaksIntoGenericChunks) {
    C_PhysPropClientside* plank = Make(host::kPlankModel);
    ASSERT_NE(plank, nullptr);
    // 64 x 16 x 32: the thin side counts 1, 64 x 32 / 1024 = 2.
    EXPECT_EQ(plank->GetMaxBreakableSize(), 2);
    EXPECT_EQ(plank->m_iNumBreakableChunks, 3);
    plank->BreakApart();
    // Checked with ASSERT because the loop below asks for pieces 0 to 2.
    ASSERT_EQ(C_PhysPropClientside::PropCount(), 3);
    for (int32_t i = 0; i < 3; ++i) {
        const std::string name = C_PhysPropClientside::PropAt(i)->GetModelFileName();
        // The chunk is picked at random from the list, so either name is a correct result.
        EXPECT_TRUE(name == "models/gibs/wood_chunk1.mdl" || name == "models/gibs/wood_chunk2.mdl") << name;
    }
}

// ---- Prop data --------------------------------------------------------------------

TEST_F(ClientPropWorld, PropDataComesThroughTheBase) {
    // No health is given, so the 25 checked below can only have come from the prop data.
    C_PhysPropClientside* vase = Make(host::kVaseModel);
    ASSERT_NE(vase, nullptr);
    EXPECT_EQ(vase->m_iHealth, 25);
    EXPECT_EQ(vase->GetDmgModClub(), 2.0f);
    EXPECT_EQ(vase->GetMultiplayerBreakMode(), 0) << "the client prop keeps no break mode";
    EXPECT_STREQ(vase->GetBasePropData(), "Pottery");
    EXPECT_EQ(vase->m_nDamageMode, 2);
    // Interaction rows match their value in any letter case; an empty value
    // matches nothing.
    for (int32_t i = 0; i < kPropInteractionCount; ++i) EXPECT_EQ(vase->HasInteraction(i), i == 6) << i;
}

TEST_F(ClientPropWorld, BasesThatAreMissingOrLoopGiveBadData) {
    // One pebble serves all the cases, so the reads pile up on it. Its health is checked after the
    // loop: the failed reads that follow "Stone" leave the 80 in place.
    C_PhysPropClientside* pebble = Make(host::kPebbleModel);
    ASSERT_NE(pebble, nullptr);
    struct Case {
        const char* base;
        int32_t result;
        const char* warning;
    } cases[] = {
        {"Pottery", kPropDataRead, ""},
        {"Stone", kPropDataReadMayBeStatic, ""},
        {"Nothing", kPropDataBad,
         "C_PhysPropClientside 'models/props/pebble.mdl' has a base specified as 'Nothing', but there is no "
         "matching entry in propdata.txt.\n"},
        {"Self", kPropDataBad, "deeper than 8"},
        {"Loop", kPropDataBad, "deeper than 8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.base);
        spew.Clear();
        EXPECT_EQ(PropData().ReadBaseData(pebble, c.base), c.result);
        const std::string warnings = spew.Text(SpewType::Warning);
        // An empty text means that the read must stay silent. Otherwise only a part of the warning
        // is looked for, so a row needn't spell out the whole message.
        if (c.warning[0]) {
            EXPECT_NE(warnings.find(c.warning), std::string::npos) << warnings;
        } else {
            EXPECT_EQ(warnings, "");
        }
    }
    EXPECT_EQ(pebble->m_iHealth, 80) << "Stone's own health over its base's";

    // TearDown calls this a second time, so shutting down with the tree already gone has to work.
    PropData().LevelShutdownAfterEntities();
    EXPECT_EQ(PropData().ReadBaseData(pebble, "Pottery"), kPropDataBad) << "no tree after level end";
}

// The name asked for may be shorter than the list's, but not longer: "Wood" finds "WoodChunks" and
// "WoodChunksX" doesn't. An empty name is the beginning of every name, so it finds a list too.
TEST_F(ClientPropWorld, ChunksAreFoundByALeadingPartOfTheirName) {
    struct Case {
        const char* name;
        int32_t largest;
        bool found;
    } cases[] = {
        {"WoodChunks", -1, true},   {"Wood", -1, true},   {"W", 0, true},
        {"wood", -1, false},  // letter case counts
        {"WoodChunksX", -1, false}, {"Empty", -1, false}, {"", -1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const char* model = PropData().GetRandomChunkModel(c.name, c.largest);
        EXPECT_EQ(model != nullptr, c.found);
        // With a largest size of 0 just one model can be picked, so it can be compared exactly. In
        // the other rows the pick may vary, and only whether one was found is checked.
        if (c.largest == 0 && model) {
            EXPECT_STREQ(model, "models/gibs/wood_chunk1.mdl");
        }
    }
}

// The keys of a block are read one by one, so their order might change the outcome. The rows show
// that it doesn't for "debris 0": it gives group 4 both before and after a fade time, which by
// itself gives 1.
TEST(BreakParser, DebrisAndFadeTimeDecideTheGroup) {
    struct Case {
        const char* name;
        // A vector of pairs and not a map, because the keys have to be read in the order written.
        std::vector<std::pair<const char*, const char*>> keys;
        int32_t group;
    } cases[] = {
        {"defaults", {}, 7},
        {"debris 0", {{"debris", "0"}}, 4},
        {"debris -3", {{"DEBRIS", "-3"}}, 4},
        {"fadetime alone", {{"fadetime", "3"}}, 1},
        {"debris 0 then fadetime", {{"debris", "0"}, {"fadetime", "3"}}, 4},
        {"fadetime then debris 1", {{"fadetime", "3"}, {"debris", "1"}}, 1},
        {"fadetime then debris 0", {{"fadetime", "3"}, {"debris", "0"}}, 4},
    };
    CBreakParser parser(50.0f, 7);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BreakModel model;
        // Puts the model into its starting state from the two values given to the parser: a burst
        // scale of 50 and group 7. A block without keys keeps both.
        parser.SetDefaults(&model);
        for (const auto& [key, value] : c.keys) parser.ReadKey(&model, key, value);
        EXPECT_EQ(model.collisionGroup, c.group);
        EXPECT_EQ(model.burstScale, 50.0f);
    }
}

TEST(BreakParser, ReadsEveryKeyOfABlock) {
    CBreakParser parser(0.0f, 0);
    BreakModel model;
    parser.SetDefaults(&model);
    // The defaults are checked before any key is read, because the keys below overwrite some of
    // them.
    EXPECT_EQ(model.fadeTime, 20.0f);
    EXPECT_EQ(model.health, 1.0f);
    // This key does two things: it sets the model name, completed to "models/gibs/leg.mdl", and
    // marks the piece as a ragdoll.
    parser.ReadKey(&model, "ragdoll", "gibs/leg");
    parser.ReadKey(&model, "offset", "1 -2 3.5");
    parser.ReadKey(&model, "health", "12.5");
    parser.ReadKey(&model, "fademindist", "100");
    parser.ReadKey(&model, "fademaxdist", "400");
    // Replaces the burst scale of 0 that the parser was built with.
    parser.ReadKey(&model, "burst", "9");
    parser.ReadKey(&model, "placementattachment", "hand");
    parser.ReadKey(&model, "motiondisabled", "0");
    parser.ReadKey(&model, "multiplayer_break", "client");
    // Read after a known word on purpose: the value set by "client" has to survive the unknown
    // one.
    parser.ReadKey(&model, "multiplayer_break", "elsewhere");
    EXPECT_STREQ(model.modelName, "models/gibs/leg.mdl");
    EXPECT_TRUE(model.isRagdoll);
    EXPECT_EQ(model.offset, Vector(1, -2, 3.5f));
    EXPECT_EQ(model.health, 12.5f);
    EXPECT_EQ(model.fadeMinDist, 100.0f);
    EXPECT_EQ(model.fadeMaxDist, 400.0f);
    EXPECT_EQ(model.burstScale, 9.0f);
    EXPECT_STREQ(model.placementName, "hand");
    EXPECT_FALSE(model.placementIsBone);
    EXPECT_TRUE(model.motionDisabled) << "any value";
    EXPECT_EQ(model.multiplayerBreak, 2) << "an unknown word leaves it";
}

TEST(ResolveModelPath, AddsWhatIsMissingAndRefusesWhatIsNoModelPath) {
    struct Case {
        const char* text;
        int32_t size;
        bool ok;
        const char* out;
    } cases[] = {
        {"props/cup", 64, true, "models/props/cup.mdl"},
        {"props/cup.mdl", 64, true, "models/props/cup.mdl"},
        {"models/props/cup", 64, true, "models/props/cup.mdl"},
        {"MODELS/Props/Cup.MDL", 64, true, "MODELS/Props/Cup.MDL"},
        {"models/a.mdl", 64, true, "models/a.mdl"},
        {"mdl", 64, true, "models/mdl.mdl"},
        {"x", 64, true, "models/x.mdl"},
        {"props/..cup", 64, true, "models/props/..cup.mdl"},  // a name, not a component
        {"", 64, false, ""},
        {"/etc/passwd", 64, false, ""},
        {"\\server\\share", 64, false, ""},
        {"c:/models/cup", 64, false, ""},
        {"props/../../cfg/autoexec", 64, false, ""},
        {"..", 64, false, ""},
        {"props\\..\\cup", 64, false, ""},
        {"props/cup", 20, false, ""},  // "models/props/cup.mdl" needs 21 bytes
        {"props/cup", 21, true, "models/props/cup.mdl"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The buffer starts out filled so that a refusal has to empty it. The refused rows expect
        // "" and would fail if the old text were left in place.
        char out[64] = "unchanged";
        EXPECT_EQ(ResolveModelPath(out, c.size, c.text), c.ok);
        EXPECT_STREQ(out, c.out);
    }
    // The buffer of 2048 bytes would hold the finished path of 1111 characters, so the refusal
    // comes from the limit on the name and not from the size passed in.
    const std::string longName(1100, 'a');
    char out[2048];
    EXPECT_FALSE(ResolveModelPath(out, sizeof out, longName.c_str()))
        << "past 1023 characters it would be cut";
}

TEST(BreakParser, ANameThatIsNoModelPathLeavesTheModelEmpty) {
    qmtest::SpewCapture spew;
    CBreakParser parser(0.0f, 0);
    BreakModel model;
    parser.SetDefaults(&model);
    parser.ReadKey(&model, "model", "../../secret");
    EXPECT_STREQ(model.modelName, "");
    // Counted before the second name is read, so the one warning belongs to the path that climbs
    // out of the models directory.
    EXPECT_EQ(spew.Count(SpewType::Warning), 1);
    const std::string tooLong(600, 'b');
    parser.ReadKey(&model, "model", tooLong.c_str());
    EXPECT_STREQ(model.modelName, "") << "512 bytes hold no 600-character name";
}

// ---- Precache registrations ----------------------------------------------------------

std::vector<std::string>& PrecacheCalls() {
    // Made on first use, so the list exists whenever a registration calls RecordPrecache, whatever
    // the order in which global objects are built.
    static std::vector<std::string> calls;
    return calls;
}
// Registrations take a plain function and a name, with no place for a test's own state, so the
// calls are collected in the shared list above.
void RecordPrecache(const char* name) { PrecacheCalls().push_back(name); }

TEST(PrecacheRegistrations, RunNewestFirstAndLeaveTheListWhenGone) {
    // The list lives as long as the program, so calls from an earlier run of this test have to be
    // cleared.
    PrecacheCalls().clear();
    PrecacheRegistration first(RecordPrecache, "first");
    {
        // The inner block ends this registration's life before the second run. The first run calls
        // "second" and then "first", the other only "first", which gives the three names expected
        // below.
        PrecacheRegistration second(RecordPrecache, "second");
        PrecacheRegistration_RunAll();
    }
    PrecacheRegistration_RunAll();
    // Registrations of the module itself may run too; ours keep their order.
    std::vector<std::string> ours;
    for (const std::string& call : PrecacheCalls())
        if (call == "first" || call == "second") ours.push_back(call);
    EXPECT_EQ(ours, (std::vector<std::string>{"second", "first", "first"}));
}

}  // namespace
