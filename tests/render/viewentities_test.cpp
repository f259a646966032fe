// The map's view entities as the server networks them: colour-correction
// lookups and their weights, the tone-map controller's overrides and the
// detail controller that is current.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "../frame/networld.h"
#include "entities/c_baseplayer.h"
#include "frame/classmap.h"
#include "frame/clientthinklist.h"
#include "frame/datachangedqueue.h"
#include "lattice/libconnect.h"
#include "render/c_envdetailcontroller.h"
#include "render/c_envtonemapcontroller.h"
#include "render/colorcorrection.h"
#include "render/viewpostprocess.h"
#include "support/testsupport.h"

namespace {

using host::ServerProp;

// Player 1, placed by the test.
class PlacedPlayer : public C_BasePlayer {
public:
    // Registers itself by hand under slot 1, without going through m_net, so code that looks up
    // player 1 in the entity list finds an object whose position the test controls.
    PlacedPlayer() {
        index = 1;
        ClientEntityList().AddNetworkableEntity(this, 1);
    }
};

// Tests here drive entities as a server would: properties go in through m_net, the queued change
// notices are delivered, thinks are run, and the result is read from the fake engine or from a
// global.
class ViewEntitiesTest : public qmtest::NetWorld {
protected:
    void SetUp() override {
        NetWorld::SetUp();
        // Two global names lead to the one fake, and they have to change together; otherwise code
        // using one name would see a different system from code using the other.
        g_pColorCorrectionSystem = colorcorrection = &m_engine->colorCorrection;
        m_engine->globals.curtime = 5.0f;
    }
    void TearDown() override {
        // The player goes first, while the entity list it registered with is still up; the base
        // class takes the world down last.
        m_player.reset();
        g_pColorCorrectionSystem = colorcorrection = nullptr;
        // The overrides are a global, so values left by a controller would otherwise be there when
        // the next test starts.
        g_ToneMapOverrides = ToneMapOverrides{};
        NetWorld::TearDown();
    }

    // Delivers the queued change notices before returning, so the entity has already reacted to
    // its first properties when the test looks at it. The cast gives null if no entity was made or
    // if the class name led to another type, hence the ASSERT_NE after most calls.
    template <class T>
    T* Create(const char* className, int32_t index, const host::ServerPropList& props) {
        IClientNetworkable* made = m_net.CreateEntity(className, index, 1, props);
        DataChangedQueue_Deliver();
        return dynamic_cast<T*>(made);
    }
    void Update(int32_t index, const host::ServerPropList& props) {
        // A failed ASSERT leaves just this helper: the notices are then not delivered, the failure
        // is recorded, and the calling test carries on.
        ASSERT_TRUE(m_net.UpdateEntity(index, props));
        DataChangedQueue_Deliver();
    }
    void Think() { ClientThinkList()->PerformThinks(); }
    // Made on first use, so a test that does not call this runs with no player 1 at all. Resetting
    // m_player brings that state back in the middle of a test.
    PlacedPlayer& Player() {
        if (!m_player) m_player = std::make_unique<PlacedPlayer>();
        return *m_player;
    }
    host::FakeColorCorrection& CC() { return m_engine->colorCorrection; }

    // The entity sits at the world origin, so a player's distance from it is simply the length of
    // the player's position.
    static host::ServerPropList Correction(const char* file, float minFalloff, float maxFalloff, float weight,
                                           bool enabled) {
        return {
            ServerProp::Vec("m_vecOrigin", 0.0f, 0.0f, 0.0f), ServerProp::Float("m_minFalloff", minFalloff),
            ServerProp::Float("m_maxFalloff", maxFalloff),    ServerProp::Float("m_maxWeight", weight),
            ServerProp::String("m_netLookupFilename", file),  ServerProp::Int("m_bEnabled", enabled ? 1 : 0)};
    }

    std::unique_ptr<PlacedPlayer> m_player;
};

// ============================================================================
// Colour correction
// ============================================================================

TEST_F(ViewEntitiesTest, ALookupIsLoadedOnceAtCreationBetweenLockAndUnlock) {
    auto* cc = Create<C_ColorCorrection>("CColorCorrection", 2,
                                         Correction("materials/correction/cave.raw", 100, 300, 0.8f, true));
    ASSERT_NE(cc, nullptr);
    const ColorCorrectionHandle_t handle = CC().Find("materials/correction/cave.raw");
    ASSERT_NE(handle, INVALID_COLORCORRECTION_HANDLE);
    EXPECT_EQ(cc->LookupHandle(), handle);
    // Comparing the whole list catches a second load of the same file as well as a wrong name.
    EXPECT_EQ(CC().Loads(handle), (std::vector<std::string>{"materials/correction/cave.raw"}));
    // An unlocked handle after creation shows that the lock taken for the load was given back.
    EXPECT_FALSE(CC().Locked(handle));
    EXPECT_EQ(CC().Misuses(), 0);
    EXPECT_FALSE(cc->WantsToDraw());

    // Later updates load nothing more, even with another name.
    Update(2, {ServerProp::String("m_netLookupFilename", "materials/correction/other.raw")});
    EXPECT_EQ(CC().LookupCount(), 1);
    EXPECT_EQ(CC().Loads(handle).size(), 1u);

    // A volume names its lookup the same way.
    auto* volume = Create<C_ColorCorrectionVolume>(
        "CColorCorrectionVolume", 3,
        {ServerProp::Float("m_Weight", 0.6f),
         ServerProp::String("m_lookupFilename", "materials/correction/v.raw")});
    ASSERT_NE(volume, nullptr);
    const ColorCorrectionHandle_t vh = CC().Find("materials/correction/v.raw");
    EXPECT_EQ(CC().Loads(vh), (std::vector<std::string>{"materials/correction/v.raw"}));
    // The volume's weight reaches the engine in a think, and it needs no player: none exists in
    // this test, yet the networked 0.6 arrives unchanged.
    Think();
    EXPECT_FLOAT_EQ(CC().Weight(vh), 0.6f);
    Update(3, {ServerProp::Float("m_Weight", 0.1f)});
    Think();
    EXPECT_FLOAT_EQ(CC().Weight(vh), 0.1f);
}

TEST_F(ViewEntitiesTest, TheWeightFallsOffWithPlayerOnesDistance) {
    auto* cc = Create<C_ColorCorrection>("CColorCorrection", 2,
                                         Correction("materials/correction/cave.raw", 100, 300, 0.8f, true));
    ASSERT_NE(cc, nullptr);
    const ColorCorrectionHandle_t handle = cc->LookupHandle();
    // Between the falloffs the weight drops in a straight line from the maximum to 0. At 200 it is
    // 0.8 x (300 - 200) / (300 - 100) = 0.4, at 250 it is 0.8 x 50 / 200 = 0.2. Up to 100 it stays
    // at 0.8, and from 300 on it is 0.
    const struct {
        float distance, weight;
    } cases[] = {{200.0f, 0.4f}, {50.0f, 0.8f},  {100.0f, 0.8f},
                 {300.0f, 0.0f}, {400.0f, 0.0f}, {250.0f, 0.2f}};
    for (const auto& c : cases) {
        Player().SetWorldPosition(Vector(0.0f, c.distance, 0.0f));
        Think();
        EXPECT_NEAR(CC().Weight(handle), c.weight, 1e-6f) << c.distance;
    }

    // Disabled: weight 0, whatever the distance.
    Update(2, {ServerProp::Int("m_bEnabled", 0)});
    // Ten units is well inside the near falloff of 100, where an enabled entity would give the
    // full 0.8, so the 0 below must come from the switch.
    Player().SetWorldPosition(Vector(0.0f, 10.0f, 0.0f));
    Think();
    EXPECT_EQ(CC().Weight(handle), 0.0f);

    // No player 1: the weight stays as it was.
    Update(2, {ServerProp::Int("m_bEnabled", 1)});
    Think();
    EXPECT_FLOAT_EQ(CC().Weight(handle), 0.8f);
    m_player.reset();
    // A marker written straight into the engine. It is neither 0 nor 0.8, so a think that wrote a
    // weight without a player would show.
    CC().SetLookupWeight(handle, 0.33f);
    Think();
    EXPECT_FLOAT_EQ(CC().Weight(handle), 0.33f);
}

// With both falloffs at 200 the span to divide by is 0, so the straight-line formula cannot be
// used. The edge itself still counts as inside: 200 gives the full 0.5 and 200.01 gives 0.
TEST_F(ViewEntitiesTest, EqualFalloffsMakeASharpEdge) {
    const struct {
        float distance, weight;
    } cases[] = {{0.0f, 0.5f}, {200.0f, 0.5f}, {200.01f, 0.0f}, {1000.0f, 0.0f}};
    for (const auto& c : cases)
        EXPECT_EQ(C_ColorCorrection::WeightAtDistance(c.distance, 200.0f, 200.0f, 0.5f), c.weight)
            << c.distance;
    EXPECT_FLOAT_EQ(C_ColorCorrection::WeightAtDistance(200.0f, 100.0f, 300.0f, 0.8f), 0.4f);
}

TEST_F(ViewEntitiesTest, LookupNamesFromTheServerAreCheckedFirst) {
    // Among the refused forms are a climb to the parent folder, a rooted path, a drive letter and
    // a climb hidden behind an ordinary folder name. Checking just the start of a name would miss
    // the last of these.
    const char* const refused[] = {"../cfg/config.cfg", "/etc/passwd", "c:/windows/x.raw",
                                   "materials/../../x.raw", ""};
    // The entities are not released between cases, so each one needs an index of its own.
    int32_t index = 2;
    for (const char* name : refused) {
        SCOPED_TRACE(name);
        // A fresh capture for each name lets the comparison below demand exactly one warning, with
        // nothing else beside it.
        qmtest::SpewCapture spew;
        auto* cc = Create<C_ColorCorrection>("CColorCorrection", index++, Correction(name, 0, 1, 1, true));
        // A refused name costs the entity its lookup but not its existence: it is still created,
        // with an invalid handle.
        ASSERT_NE(cc, nullptr);
        EXPECT_EQ(cc->LookupHandle(), INVALID_COLORCORRECTION_HANDLE);
        EXPECT_EQ(spew.Text(SpewType::Warning), "Color correction lookup name refused\n");
    }
    EXPECT_EQ(CC().LookupCount(), 0);
    // An unterminated field never reaches the engine either.
    char unterminated[kColorCorrectionFileNameBytes];
    // Fills every byte, leaving no terminator. The loader has to stop at
    // kColorCorrectionFileNameBytes by itself; a plain string read would run past the array.
    std::memset(unterminated, 'a', sizeof unterminated);
    qmtest::SpewCapture spew;
    EXPECT_EQ(ColorCorrection_LoadLookup(unterminated), INVALID_COLORCORRECTION_HANDLE);
    EXPECT_EQ(CC().LookupCount(), 0);
}

TEST_F(ViewEntitiesTest, WithoutTheSystemNothingIsLoadedOrWeighted) {
    // The pointers are cleared before the entities are made, because the lookup is loaded at
    // creation. CC() goes through m_engine instead, so the fake can still be asked whether
    // anything arrived.
    g_pColorCorrectionSystem = colorcorrection = nullptr;
    auto* cc = Create<C_ColorCorrection>("CColorCorrection", 2,
                                         Correction("materials/correction/cave.raw", 100, 300, 0.8f, true));
    auto* volume = Create<C_ColorCorrectionVolume>(
        "CColorCorrectionVolume", 3, {ServerProp::String("m_lookupFilename", "materials/correction/v.raw")});
    ASSERT_NE(cc, nullptr);
    ASSERT_NE(volume, nullptr);
    // Without player 1 the correction's think leaves the weight alone anyway. Having one here
    // takes that reason away, so the think has to cope with the absent system.
    Player();
    Think();
    EXPECT_EQ(cc->LookupHandle(), INVALID_COLORCORRECTION_HANDLE);
    EXPECT_EQ(volume->LookupHandle(), INVALID_COLORCORRECTION_HANDLE);
    EXPECT_EQ(CC().LookupCount(), 0);
}

TEST_F(ViewEntitiesTest, TheVolumeSavesItsWeightOnly) {
    auto* volume = Create<C_ColorCorrectionVolume>("CColorCorrectionVolume", 2, {});
    ASSERT_NE(volume, nullptr);
    datadesc_t* desc = volume->GetSaveFieldList();
    ASSERT_NE(desc, nullptr);
    // Counts the fields of this class's own map; whatever the base class saves hangs off
    // m_pBaseMap. The lookup name and handle are therefore not part of the volume's own saved
    // fields.
    ASSERT_EQ(desc->m_nFields, 1);
    EXPECT_STREQ(desc->m_pFields[0].m_pName, "m_Weight");
    EXPECT_STREQ(desc->m_pClassName, "C_ColorCorrectionVolume");
    ASSERT_NE(desc->m_pBaseMap, nullptr);
    EXPECT_STREQ(desc->m_pBaseMap->m_pClassName, "C_BaseEntity");
}

// ============================================================================
// Tone-map controller
// ============================================================================

TEST_F(ViewEntitiesTest, TheToneMapControllerFillsTheOverridesAndClearsItsFlags) {
    auto* controller = Create<C_EnvTonemapController>(
        "CEnvTonemapController", 2,
        {ServerProp::Int("m_bUseCustomAutoExposureMin", 1), ServerProp::Int("m_bUseCustomAutoExposureMax", 1),
         ServerProp::Int("m_bUseCustomBloomScale", 1), ServerProp::Float("m_flCustomAutoExposureMin", 0.5f),
         ServerProp::Float("m_flCustomAutoExposureMax", 2.5f),
         ServerProp::Float("m_flCustomBloomScale", 0.75f),
         ServerProp::Float("m_flCustomBloomScaleMinimum", 0.125f)});
    ASSERT_NE(controller, nullptr);
    // Delivering the first update is enough to fill the global; no think is run. The numbers
    // chosen are exact in binary, so plain equality works for the floats.
    EXPECT_EQ(g_ToneMapOverrides.m_bUseCustomAutoExposureMin, 1);
    EXPECT_EQ(g_ToneMapOverrides.m_bUseCustomAutoExposureMax, 1);
    EXPECT_EQ(g_ToneMapOverrides.m_bUseCustomBloomScale, 1);
    EXPECT_EQ(g_ToneMapOverrides.m_flCustomAutoExposureMin, 0.5f);
    EXPECT_EQ(g_ToneMapOverrides.m_flCustomAutoExposureMax, 2.5f);
    EXPECT_EQ(g_ToneMapOverrides.m_flCustomBloomScale, 0.75f);
    EXPECT_EQ(g_ToneMapOverrides.m_flCustomBloomScaleMinimum, 0.125f);

    // Sends two properties out of seven. The controller copies its state to the global again on
    // each such change.
    Update(2, {ServerProp::Int("m_bUseCustomAutoExposureMax", 0),
               ServerProp::Float("m_flCustomBloomScale", 1.5f)});
    EXPECT_EQ(g_ToneMapOverrides.m_bUseCustomAutoExposureMax, 0);
    EXPECT_EQ(g_ToneMapOverrides.m_flCustomBloomScale, 1.5f);

    // Releasing the entity must switch the overrides off, or the map would keep the exposure and
    // bloom of a controller that no longer exists.
    ASSERT_TRUE(m_net.ReleaseEntity(2));
    EXPECT_EQ(g_ToneMapOverrides.m_bUseCustomAutoExposureMin, 0);
    EXPECT_EQ(g_ToneMapOverrides.m_bUseCustomAutoExposureMax, 0);
    EXPECT_EQ(g_ToneMapOverrides.m_bUseCustomBloomScale, 0);
    // The values stay; without their flags nothing reads them.
    EXPECT_EQ(g_ToneMapOverrides.m_flCustomAutoExposureMin, 0.5f);
}

// ============================================================================
// Detail controller
// ============================================================================

TEST_F(ViewEntitiesTest, TheLatestDetailControllerIsCurrent) {
    EXPECT_EQ(GetDetailController(), nullptr);
    auto* first = Create<C_EnvDetailController>(
        "CEnvDetailController", 2,
        {ServerProp::Float("m_flFadeStartDist", 300.0f), ServerProp::Float("m_flFadeEndDist", 900.0f)});
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(GetDetailController(), first);
    EXPECT_EQ(first->m_flFadeStartDist, 300.0f);
    EXPECT_EQ(first->m_flFadeEndDist, 900.0f);

    // From the map: a factory without an index.
    C_BaseEntity* fromMap = Get_ClassMap()->CreateByMapName("env_detail_controller");
    ASSERT_NE(fromMap, nullptr);
    // Being constructed is enough to become current: this one has had no network update, and it
    // displaces the first although that one is still alive.
    EXPECT_EQ(GetDetailController(), fromMap);
    EXPECT_EQ(fromMap->GetEntityIndex(), -1);
    EXPECT_EQ(Get_ClassMap()->GetObjectSize("env_detail_controller"),
              static_cast<int32_t>(sizeof(C_EnvDetailController)));
    EXPECT_STREQ(Get_ClassMap()->Lookup("CEnvDetailController"), "env_detail_controller");

    // Destroying an older one leaves the current one alone.
    ASSERT_TRUE(m_net.ReleaseEntity(2));
    EXPECT_EQ(GetDetailController(), fromMap);
    // The class map's factory hands over a bare object that m_net does not know, so the test
    // deletes it. As it is the current controller, its destructor leaves null behind.
    delete fromMap;
    EXPECT_EQ(GetDetailController(), nullptr);
}

TEST_F(ViewEntitiesTest, TheDetailTableHasItsTwoDistancesOnly) {
    const NetReceiveTable* table = m_net.FindClass("CEnvDetailController")->m_pRecvTable;
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->m_nProps, 2);
    // The order is part of the check: the start distance is property 0 and the end distance
    // property 1.
    EXPECT_STREQ(table->m_pProps[0].m_pVarName, "m_flFadeStartDist");
    EXPECT_STREQ(table->m_pProps[1].m_pVarName, "m_flFadeEndDist");
    // The table name has no "Env" in it, unlike the class name, so one cannot be derived from the
    // other.
    EXPECT_STREQ(table->m_pNetTableName, "DT_DetailController");
}

}  // namespace
