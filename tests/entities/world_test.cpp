// The world entity through the host's network layer: each level's "CWorld"
// lands on the entity made at start-up, its spawn rebuilds the activity and
// event tables, reads the weapon scripts, looks the world's sprites up and
// runs every precache registration; only its creating update hands the
// map's settings on. The water LOD control hands its distances to the view.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "animation/activitylist.h"
#include "animation/eventlist.h"
#include "effects/tempents.h"
#include "entities/c_baseplayer.h"
#include "entities/c_world.h"
#include "entities/physpropclientside.h"
#include "entities/weaponscript.h"
#include "frame/cliententitylist.h"
#include "frame/datachangedqueue.h"
#include "frame/gamerules.h"
#include "frame/netclasses.h"
#include "frame/sharedutil.h"
#include "host/fakeengine.h"
#include "host/netlayer.h"
#include "host/scriptcipher.h"
#include "render/vieweffects.h"
#include "render/viewrender.h"
#include "support/filesandbox.h"
#include "support/testsupport.h"
#include "tests/effects/tespies.h"
#include "tests/entities/enginebinding.h"

namespace {

using host::ServerProp;

// What the level's precache had done when the registrations ran.
struct PrecacheSnapshot {
    int32_t runs = 0;
    // The lookups answer -1 for an unknown name, so -2 tells "not asked yet" from "asked and
    // absent". The event count starts at -1 for the same reason, since 0 is a possible count.
    int32_t actIdle = -2;
    int32_t staleActivity = -2;
    int32_t events = -1;
    bool stingerRead = false;
    std::vector<std::string> spritesAsked;
    int32_t secondRuns = 0;
};
PrecacheSnapshot g_Snapshot;
// Points at the fixture's model table while a test runs and is null otherwise, which makes the
// snapshot callback count its runs and look at nothing else.
host::ModelTable* g_pSnapshotModels = nullptr;

// Registered newest first: the second registration runs first.
void SnapshotPrecache(const char*) {
    ++g_Snapshot.runs;
    if (!g_pSnapshotModels) return;
    g_Snapshot.actIdle = ActivityList_IndexForName("act_idle");
    g_Snapshot.staleActivity = ActivityList_IndexForName("ACT_WORLDTEST_STALE");
    g_Snapshot.events = EventList_Count();
    // Asking for the handle adds a record when the name is unknown, so the handle proves nothing;
    // the parsed flag is what shows that the script was read before this callback.
    g_Snapshot.stingerRead = GetWeaponInfoByHandle(FindOrAddWeaponInfo("weapon_stinger"))->bParsedScript;
    // Other registrations may look models up too; the world's sprites come
    // first.
    const std::vector<std::string>& asked = g_pSnapshotModels->IndexQueries();
    // Copies at most the first WORLD_SPRITE_COUNT queries. The bound keeps the range valid when
    // fewer were made, and the comparison in the test then fails on the shorter list.
    g_Snapshot.spritesAsked.assign(asked.begin(),
                                   asked.begin() + std::min<size_t>(asked.size(), WORLD_SPRITE_COUNT));
}
// A second callback shows that the run goes on past the first one it calls.
void CountSecondRegistration(const char*) { ++g_Snapshot.secondRuns; }
// These objects register themselves when constructed, before the tests start, and stay registered
// for the whole run. The callbacks must therefore cope with being called while no fixture is
// active.
PrecacheRegistration g_SnapshotRegistration(&SnapshotPrecache, "worldtest_snapshot");
PrecacheRegistration g_SecondRegistration(&CountSecondRegistration, "worldtest_second");

// Stands in for the view effects and keeps a copy of each fade it is sent; the other calls do
// nothing.
class FadeRecorder final : public IViewEffects {
public:
    void Init() override {}
    void LevelInit() override {}
    void GetFadeParams(int32_t, uint8_t*, uint8_t*, uint8_t*, uint8_t*, bool*) override {}
    void Shake(const ScreenShake&) override {}
    void Fade(const ScreenFade& fade) override { fades.push_back(fade); }
    void ClearHeldFades() override {}
    void ClearFadeList() override {}
    void ComputeShake() override {}
    void ApplyShakeToView(Vector&, QAngle&, float) override {}
    void Save(CSave*) override {}
    void Restore(CRestore*, bool) override {}
    void ComputeFadeColour() override {}
    std::vector<ScreenFade> fades;
};

// A rules class holding the weapon-script key it is given.
class KeyedRules final : public C_MultiplayRules {
public:
    // Constructing the object also makes it the current game rules, which is how the world's
    // precache gets at the key. The key array is borrowed and must outlive the object.
    explicit KeyedRules(const unsigned char* key) : m_key(key) {}
    const unsigned char* GetWeaponScriptKey() override { return m_key; }

private:
    const unsigned char* m_key;
};

// In the order of the WorldSprite values, since the tests index this table with them. The laser
// dot must stay last: SetUp adds sprites up to that value and leaves it out.
const char* const kSpriteNames[WORLD_SPRITE_COUNT] = {
    "sprites/zerogxplode.kmt", "sprites/WXplo1.kmt", "sprites/steam1.kmt",    "sprites/bubble.kmt",
    "sprites/bloodspray.kmt",  "sprites/blood.kmt",  "sprites/laserbeam.kmt", "sprites/laserdot.kmt"};

class WorldEntity : public ::testing::Test {
protected:
    // The engine pointers are bound first, as the later steps run code that may use them. The
    // snapshot is reset before the world entity is made, so anything counted afterwards belongs to
    // this test.
    void SetUp() override {
        qmtest::BindEngineInterfaces(engine);
        sandbox.files.SetPathIdFolder("GAME", "game");
        sandbox.files.SetPathIdFolder("MOD", "mod");
        sandbox.Write("game/scripts/weapon_stinger.txt", "WeaponData { \"clip_size\" \"6\" }\n");
        // Every sprite but the laser dot is a model of the level.
        for (int32_t i = 0; i < WORLD_SPRITE_LASER_DOT; ++i)
            spriteIndex[i] = engine.modelInfo.AddSprite(kSpriteNames[i], Vector(-1, -1, -1), Vector(1, 1, 1));
        // The view effects and the water range are shared by the whole program, so the old values
        // are kept here and put back in TearDown.
        m_savedEffects = vieweffects;
        vieweffects = &fades;
        view->GetCheapWaterRange(m_savedWater[0], m_savedWater[1]);
        g_Snapshot = PrecacheSnapshot();
        g_pSnapshotModels = &engine.modelInfo;
        world = CreateClientWorldEntity();
    }
    // Undoes SetUp from the outside in. Networked entities go first, then the queue is drained so
    // that no notice is left for the next test, then the world entity itself is destroyed. The
    // engine pointers are cleared last, because the steps before may still call through them, and
    // before the fake engine they point at is destroyed with the fixture.
    void TearDown() override {
        // Covers slot 0 for the world and slot 5 for the water control. Most slots are empty, and
        // the result is ignored for that reason.
        for (int32_t i = 0; i < 8; ++i) net.ReleaseEntity(i);
        DataChangedQueue_Deliver();
        DestroyClientWorldEntity();
        g_pSnapshotModels = nullptr;
        view->SetCheapWaterStart(m_savedWater[0]);
        view->SetCheapWaterEnd(m_savedWater[1]);
        vieweffects = m_savedEffects;
        WeaponScripts_Clear();
        ActivityList_Free();
        EventList_Free();
        qmtest::UnbindEngineInterfaces();
    }

    // Creates the world in slot 0 and delivers the queued data changes at once, so callers see the
    // effects of the creating update. A test that needs the moment between the two calls the
    // network layer itself.
    IClientNetworkable* CreateWorld(int32_t serial, const host::ServerPropList& props = {}) {
        IClientNetworkable* made = net.CreateEntity("CWorld", 0, serial, props);
        DataChangedQueue_Deliver();
        return made;
    }

    // A full set of the level's settings; startDark is the one value the cases vary. The two
    // screen widths are sent with the maximum first, so swapping them on the way to the model info
    // would show.
    static host::ServerPropList MapSettings(int32_t startDark) {
        return {ServerProp::Vec("m_WorldMins", -4096, -4096, -512),
                ServerProp::Vec("m_WorldMaxs", 4096, 4096, 512),
                ServerProp::Int("m_bStartDark", startDark),
                ServerProp::Float("m_flMaxOccludeeArea", 0.4f),
                ServerProp::Float("m_flMinOccluderArea", 0.02f),
                ServerProp::Float("m_flMaxPropScreenSpaceWidth", 200.0f),
                ServerProp::Float("m_flMinPropScreenSpaceWidth", 12.0f),
                ServerProp::String("m_iszDetailSpriteMaterial", "detail/insectgrass"),
                ServerProp::Int("m_bColdWorld", 1)};
    }

    // Declared ahead of the other members, so it is destroyed after them and outlives the network
    // layer.
    host::FakeEngine engine;
    qmtest::FileSandbox sandbox{"qm_world_"};
    host::ClientNetworkLayer net{ClientClassList_Head(), &ClientEntityList()};
    FadeRecorder fades;
    int32_t spriteIndex[WORLD_SPRITE_COUNT] = {};
    C_World* world = nullptr;

private:
    IViewEffects* m_savedEffects = nullptr;
    float m_savedWater[2] = {};
};

// Smoke the shared code puffs is drawn with the smoke sprite the level's
// world precached.
TEST_F(WorldEntity, SmokeIsSentWithTheWorldsPrecachedSmokeSprite) {
    C_BasePlayer local;
    local.index = 1;
    // The global now points at a local object, hence the reset at the end of the test.
    C_BasePlayer::SetLocalPlayer(&local);
    tetest::SpyEffects effects;
    ASSERT_NE(CreateWorld(1), nullptr);
    // Zero is what the index array starts with, so without this check two unset indices could
    // compare equal and pass.
    ASSERT_GT(spriteIndex[WORLD_SPRITE_SMOKE], 0);
    EXPECT_EQ(WorldSmokeSpriteIndex(), spriteIndex[WORLD_SPRITE_SMOKE]);

    Util_Smoke(Vector(1, 2, 3), 4.0f, 5.0f);
    const tetest::SpyCall* smoke = effects.log.Last("Smoke");
    ASSERT_NE(smoke, nullptr);
    EXPECT_EQ(smoke->vectors[0], Vector(1, 2, 3));
    ASSERT_EQ(smoke->numbers.size(), 3u);
    // The spy logs numbers as floats, hence the cast.
    EXPECT_EQ(smoke->numbers[0], static_cast<float>(spriteIndex[WORLD_SPRITE_SMOKE]));
    C_BasePlayer::SetLocalPlayer(nullptr);
}

TEST_F(WorldEntity, EachLevelInitialisesTheStartUpEntityAndRebuildsItsTables) {
    ASSERT_NE(world, nullptr);
    // Two rounds are needed: the second shows that the entity can be initialised again after a
    // release, with its tables rebuilt from the freed state.
    for (int32_t level = 0; level < 2; ++level) {
        SCOPED_TRACE(level);
        // Left over from the level before: a table entry, a private event
        // number far up, and a wave height.
        ASSERT_TRUE(ActivityList_RegisterSharedActivity("ACT_WORLDTEST_STALE", 5000));
        // Starts from the shared events alone and then hands out 30 private numbers, which pushes
        // the highest index well above what a fresh table reaches.
        EventList_Free();
        EventList_RegisterShared();
        for (int32_t i = 0; i < 30; ++i)
            EventList_RegisterPrivateEvent(("WORLDTEST_EVENT_" + std::to_string(i)).c_str());
        const int32_t highestBefore = EventList_HighestIndex();
        world->m_flWaveHeight = 7.0f;
        // Taken after the stale activity is registered, so the two checks further down count just
        // the rebuild and the release.
        const int32_t activityVersion = ActivityList_Version();
        const int32_t serial = 3 + level;

        IClientNetworkable* networkable = CreateWorld(serial);
        // The same address comes back: the network layer is given the start-up entity and does not
        // construct a new one.
        ASSERT_EQ(networkable, static_cast<IClientNetworkable*>(world));
        EXPECT_EQ(GetClientWorldEntity(), world);
        EXPECT_EQ(world->index, 0);
        EXPECT_EQ(ClientEntityList().GetClientNetworkable(0), networkable);
        EXPECT_EQ(world->GetOwnHandle().GetSerialNumber(), serial);
        EXPECT_STREQ(networkable->GetNetClassEntry()->GetName(), "CWorld");
        EXPECT_STREQ(world->GetClassTypeName(), "C_World");
        // The 7 set above is gone, so spawning resets the field and does not rely on the
        // constructor, which ran once for both levels.
        EXPECT_EQ(world->m_flWaveHeight, 0.0f);

        EXPECT_EQ(ActivityList_IndexForName("act_idle"), 1);
        EXPECT_EQ(ActivityList_IndexForName("ACT_WORLDTEST_STALE"), -1);
        // One step for the rebuild during spawn; the release below adds the second. Code that
        // caches activity numbers can compare versions to notice either.
        EXPECT_EQ(ActivityList_Version(), activityVersion + 1);
        EXPECT_EQ(EventList_Count(), kSharedEventCount);
        // The highest event number started again at initialisation: the
        // private numbers handed out before are free again.
        EXPECT_LT(EventList_HighestIndex(), highestBefore);

        // Releasing detaches the entity from slot 0 and empties the activity table but does not
        // destroy the object, which is why the pointer still matches and the index becomes -1.
        ASSERT_TRUE(net.ReleaseEntity(0));
        EXPECT_EQ(GetClientWorldEntity(), world);
        EXPECT_EQ(world->index, -1);
        EXPECT_EQ(ClientEntityList().GetClientNetworkable(0), nullptr);
        EXPECT_EQ(ActivityList_Count(), 0);
        EXPECT_EQ(ActivityList_Version(), activityVersion + 2);
    }
    EXPECT_EQ(g_Snapshot.runs, 2);
}

TEST_F(WorldEntity, ThePrecacheRunsItsFourStepsInOrder) {
    ASSERT_TRUE(ActivityList_RegisterSharedActivity("ACT_WORLDTEST_STALE", 5000));
    // Drops the queries made before the world exists; the snapshot takes the first ones it finds
    // and would otherwise pick up the wrong names.
    engine.modelInfo.ClearIndexQueries();
    ASSERT_NE(CreateWorld(1), nullptr);

    // When the registrations ran, the tables were rebuilt from empty, the
    // scripts read and the eight sprites asked for, in their order.
    EXPECT_EQ(g_Snapshot.runs, 1);
    EXPECT_EQ(g_Snapshot.secondRuns, 1);
    EXPECT_EQ(g_Snapshot.actIdle, 1);
    EXPECT_EQ(g_Snapshot.staleActivity, -1);
    EXPECT_EQ(g_Snapshot.events, kSharedEventCount);
    EXPECT_TRUE(g_Snapshot.stingerRead);
    EXPECT_EQ(g_Snapshot.spritesAsked,
              std::vector<std::string>(kSpriteNames, kSpriteNames + WORLD_SPRITE_COUNT));

    for (int32_t i = 0; i < WORLD_SPRITE_COUNT; ++i) {
        const auto sprite = static_cast<WorldSprite>(i);
        EXPECT_STREQ(WorldSpriteName(sprite), kSpriteNames[i]);
        // The laser dot is no model of this level: the engine's -1 in 16 bits.
        const uint16_t expected =
            i == WORLD_SPRITE_LASER_DOT ? 0xFFFF : static_cast<uint16_t>(spriteIndex[i]);
        // Indices are held as unsigned 16-bit numbers, so a missing model reads as 65535 and not
        // as a negative number; a test for "less than zero" would miss it.
        EXPECT_EQ(WorldSpriteModelIndex(sprite), expected) << kSpriteNames[i];
    }

    // The next level asks again but reads no script twice.
    ASSERT_TRUE(net.ReleaseEntity(0));
    // The query list keeps growing otherwise, and the snapshot would see the first level's names
    // again.
    engine.modelInfo.ClearIndexQueries();
    ASSERT_NE(CreateWorld(2), nullptr);
    EXPECT_EQ(g_Snapshot.runs, 2);
    EXPECT_EQ(g_Snapshot.spritesAsked,
              std::vector<std::string>(kSpriteNames, kSpriteNames + WORLD_SPRITE_COUNT));
    // The record and its HUD sprites, from the first precache only.
    EXPECT_EQ(sandbox.files.ReadsOf("game/scripts/weapon_stinger.txt"), 2);
}

TEST_F(WorldEntity, ThePrecacheReadsScriptsWithTheRulesKey) {
    const unsigned char key[8] = {'l', 'e', 'v', 'e', 'l', 'k', 'e', 'y'};
    // The plain script is the one the "GAME" path lists; with a key the
    // scripts are read from "MOD", where only the enciphered form is.
    sandbox.Write("game/scripts/weapon_sealed.txt", "WeaponData { \"clip_size\" \"1\" }\n");
    sandbox.Write("mod/scripts/weapon_sealed.ctx",
                  host::EncipherScript("WeaponData\n{\n\"clip_size\" \"12\"\n}\n", key));
    KeyedRules rules(key);
    // Checks the premise: if these rules were not the current ones, the precache would run without
    // the key.
    ASSERT_EQ(GameRules(), &rules);
    ASSERT_NE(CreateWorld(1), nullptr);
    const FileWeaponInfo_t* sealed = GetWeaponInfoByHandle(FindOrAddWeaponInfo("weapon_sealed"));
    EXPECT_TRUE(sealed->bParsedScript);
    // The two files differ in value on purpose: 12 can come from the enciphered one alone, 1 from
    // the plain one.
    EXPECT_EQ(sealed->iMaxClip1, 12);
    EXPECT_EQ(sandbox.files.ReadsOf("game/scripts/weapon_sealed.txt"), 0);
}

TEST_F(WorldEntity, OnlyTheCreatingUpdateHandsTheMapSettingsOn) {
    struct Case {
        int32_t startDark;
        size_t fades;
    } cases[] = {{1, 1}, {0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.startDark);
        fades.fades.clear();
        engine.engineClient.occlusionParameters.clear();
        // This list is measured by its growth, while the other two are emptied for each case.
        const size_t fadeRangesBefore = engine.modelInfo.LevelFadeRanges().size();

        ASSERT_NE(CreateWorld(1, MapSettings(c.startDark)), nullptr);
        // A misspelt property name in MapSettings would otherwise go unnoticed and leave a default
        // in the field.
        EXPECT_EQ(net.LastStats().unmatched, 0);
        EXPECT_EQ(net.LastStats().mismatched, 0);
        EXPECT_EQ(world->m_WorldMaxs, Vector(4096, 4096, 512));
        EXPECT_EQ(world->m_bColdWorld, 1);
        EXPECT_STREQ(world->m_iszDetailSpriteMaterial, "detail/insectgrass");

        // Must be fatal, as the block below reads element 0.
        ASSERT_EQ(fades.fades.size(), c.fades);
        if (c.fades) {
            const ScreenFade& fade = fades.fades[0];
            EXPECT_EQ(fade.duration, 0x0A00);
            EXPECT_EQ(fade.holdTime, 0x0200);
            EXPECT_EQ(fade.flags, 0x0011);
            EXPECT_EQ(fade.r, 0);
            EXPECT_EQ(fade.g, 0);
            EXPECT_EQ(fade.b, 0);
            EXPECT_EQ(fade.a, 255);
        }
        ASSERT_EQ(engine.engineClient.occlusionParameters.size(), 1u);
        EXPECT_FLOAT_EQ(engine.engineClient.occlusionParameters[0].maxOccludeeArea, 0.4f);
        EXPECT_FLOAT_EQ(engine.engineClient.occlusionParameters[0].minOccluderArea, 0.02f);
        ASSERT_EQ(engine.modelInfo.LevelFadeRanges().size(), fadeRangesBefore + 1);
        // The prop widths arrive as minimum 12 and maximum 200, although they were sent in the
        // opposite order.
        EXPECT_FLOAT_EQ(engine.modelInfo.LevelFadeRanges().back().minSize, 12.0f);
        EXPECT_FLOAT_EQ(engine.modelInfo.LevelFadeRanges().back().maxSize, 200.0f);

        // A later delta, however dark, changes nothing of it.
        ASSERT_TRUE(net.UpdateEntity(
            0, {ServerProp::Int("m_bStartDark", 1), ServerProp::Float("m_flMaxOccludeeArea", 0.9f),
                ServerProp::Float("m_flMinPropScreenSpaceWidth", 40.0f)}));
        DataChangedQueue_Deliver();
        EXPECT_EQ(fades.fades.size(), c.fades);
        EXPECT_EQ(engine.engineClient.occlusionParameters.size(), 1u);
        EXPECT_EQ(engine.modelInfo.LevelFadeRanges().size(), fadeRangesBefore + 1);
        // The entity does take the new value; it is the hand-over to the engine that is skipped,
        // so the engine keeps 0.4.
        EXPECT_FLOAT_EQ(world->m_flMaxOccludeeArea, 0.9f);

        // Frees slot 0 so that the next case gets a creating update of its own and not a delta.
        ASSERT_TRUE(net.ReleaseEntity(0));
    }
}

TEST_F(WorldEntity, AWorldReleasedBeforeItsDataChangeArrivesHearsNothing) {
    // Bypasses the fixture's helper because that would deliver the change before the release.
    ASSERT_NE(net.CreateEntity("CWorld", 0, 1, MapSettings(1)), nullptr);
    ASSERT_TRUE(net.ReleaseEntity(0));
    // The notice queued by the creation must have been withdrawn by the release: the entity object
    // still exists, so a leftover notice would reach it and pass on settings of a level that is
    // gone.
    DataChangedQueue_Deliver();
    EXPECT_TRUE(fades.fades.empty());
    EXPECT_TRUE(engine.engineClient.occlusionParameters.empty());
    EXPECT_TRUE(engine.modelInfo.LevelFadeRanges().empty());
    EXPECT_EQ(world->m_LeafHandle, INVALID_CLIENT_RENDER_HANDLE);

    // The next level's world hears its own creation as usual.
    ASSERT_NE(CreateWorld(2, MapSettings(0)), nullptr);
    EXPECT_EQ(engine.engineClient.occlusionParameters.size(), 1u);
}

TEST_F(WorldEntity, TheWaterLodControlHandsBothDistancesToTheView) {
    // The cast gives null both for a failed creation and for the wrong class, and the assertion
    // below catches either.
    auto* control = dynamic_cast<C_WaterLODControl*>(
        net.CreateEntity("CWaterLODControl", 5, 1,
                         {ServerProp::Float("m_flCheapWaterStartDistance", 300.0f),
                          ServerProp::Float("m_flCheapWaterEndDistance", 900.0f)}));
    ASSERT_NE(control, nullptr);
    DataChangedQueue_Deliver();
    EXPECT_EQ(net.LastStats().unmatched, 0);
    EXPECT_STREQ(control->GetClassTypeName(), "C_WaterLODControl");
    float start = -1.0f;
    float end = -1.0f;
    view->GetCheapWaterRange(start, end);
    EXPECT_EQ(start, 300.0f);
    EXPECT_EQ(end, 900.0f);

    // Unlike the world's settings, every update passes them on.
    ASSERT_TRUE(net.UpdateEntity(5, {ServerProp::Float("m_flCheapWaterEndDistance", 1200.0f)}));
    DataChangedQueue_Deliver();
    view->GetCheapWaterRange(start, end);
    EXPECT_EQ(start, 300.0f);
    EXPECT_EQ(end, 1200.0f);
}

TEST_F(WorldEntity, WithoutTheStartUpEntityCWorldWarnsAndGivesNothing) {
    // The member is cleared as well, since it would otherwise point at a destroyed object.
    // TearDown calls the destroy function again, so that has to accept there being no entity.
    DestroyClientWorldEntity();
    world = nullptr;
    qmtest::SpewCapture spew;
    EXPECT_EQ(CreateWorld(3), nullptr);
    // Exactly one warning, and it has to name the class so the log shows what could not be made.
    EXPECT_EQ(spew.Count(SpewType::Warning), 1);
    EXPECT_NE(spew.Text(SpewType::Warning).find("CWorld"), std::string::npos);
    EXPECT_EQ(GetClientWorldEntity(), nullptr);
    EXPECT_EQ(ClientEntityList().GetClientNetworkable(0), nullptr);
    // With no entity there is no spawn, and so no precache.
    EXPECT_EQ(g_Snapshot.runs, 0);
}

TEST_F(WorldEntity, ASlotTheListRefusesLeavesTheWorldOut) {
    C_BaseEntity squatter;
    // Takes slot 0 with an unrelated entity before the world asks for it.
    ASSERT_TRUE(squatter.InitNetworked(0, 1));
    EXPECT_EQ(CreateWorld(2), nullptr);
    // The refusal leaves the earlier occupant in place, and the zero run count shows that the
    // world did not get as far as its precache.
    EXPECT_EQ(ClientEntityList().GetClientNetworkable(0), static_cast<IClientNetworkable*>(&squatter));
    EXPECT_EQ(g_Snapshot.runs, 0);
}

}  // namespace
