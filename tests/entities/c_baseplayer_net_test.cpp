// The player's networked state: the field-of-view and velocity proxies, the
// zoom blend, zoom sensitivity, the local player, ammunition history and a
// model the server changes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "animation/studio.h"
#include "enginebinding.h"
#include "entities/c_baseplayer.h"
#include "entities/soundscape.h"
#include "frame/cliententitylist.h"
#include "frame/datachangedqueue.h"
#include "frame/engineinterfaces.h"
#include "frame/netclasses.h"
#include "host/fakeengine.h"
#include "host/netlayer.h"
#include "hud/hudhistoryresource.h"
#include "hud/hudmanager.h"
#include "lattice/convar.h"
#include "tests/host/facebuilder.h"

// TearDown puts both back to their defaults, because the zoom sensitivity figures rest on
// "sensitivity" 3 and a ratio of 1: a zoom to half must come out as 3 x 0.5 x 1 = 1.5.
extern ConVar sensitivity;
extern ConVar zoom_sensitivity_ratio;

namespace {

// Walks the table in order and returns the first property with exactly this name, or null. It does
// not descend into nested tables, so a test passes the table that holds the property directly,
// such as DT_Local for "m_iFOV". The result points into the table and is not a copy.
const NetReceiveProp* FindProp(const NetReceiveTable& table, const char* name) {
    for (int32_t i = 0; i < table.m_nProps; ++i)
        if (std::strcmp(table.m_pProps[i].m_pVarName, name) == 0) return &table.m_pProps[i];
    return nullptr;
}

// Runs one property's proxy by hand, without the network layer, so a test sees the proxy's effect
// alone. `object` must be the structure the table describes, because the property's offset is
// added to it: the m_Local member for DT_Local, the player itself for DT_LocalPlayerExclusive.
void ReceiveInt(const NetReceiveTable& table, const char* name, void* object, int32_t value) {
    const NetReceiveProp* prop = FindProp(table, name);
    // A failed ASSERT leaves just this helper: the test is marked failed, but its body runs on
    // after the call.
    ASSERT_NE(prop, nullptr) << name;
    NetReceiveProxyData data{};
    data.m_pRecvProp = prop;
    data.m_Value.m_Int = value;
    prop->m_ProxyFn(&data, object, static_cast<char*>(object) + prop->m_Offset);
}

// The same as ReceiveInt for a float property; the value travels in m_Float instead of m_Int, so
// the helper must match the property's type.
void ReceiveFloat(const NetReceiveTable& table, const char* name, void* object, float value) {
    const NetReceiveProp* prop = FindProp(table, name);
    ASSERT_NE(prop, nullptr) << name;
    NetReceiveProxyData data{};
    data.m_pRecvProp = prop;
    data.m_Value.m_Float = value;
    prop->m_ProxyFn(&data, object, static_cast<char*>(object) + prop->m_Offset);
}

// Gives a test a fresh fake engine bound to the client's global interfaces. Players live in the
// global entity list, and the local player, the console variables and the HUD manager's fields are
// global too, so TearDown has to put them back by hand.
class PlayerNetTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_engine = std::make_unique<host::FakeEngine>();
        m_engine->globals.interval_per_tick = 0.015f;
        m_engine->globals.maxClients = 8;
        // The blend tests count from this time: a value received now starts its blend at 10.0.
        m_engine->globals.curtime = 10.0f;
        qmtest::BindEngineInterfaces(*m_engine);
        // Reset here as well as in TearDown, because a field of view of 0 falls back to this
        // variable, and a default received for the local player overwrites it.
        default_fov.ResetToDefault();
    }
    void TearDown() override {
        // Pending notices go out while the entities still exist and the engine is still bound. The
        // entities are released next, and the engine interfaces are unbound last.
        DataChangedQueue_Deliver();
        ClientEntityList().ReleaseAllEntities();
        C_BasePlayer::SetLocalPlayer(nullptr);
        default_fov.ResetToDefault();
        sensitivity.ResetToDefault();
        zoom_sensitivity_ratio.ResetToDefault();
        // These fields sit in the global HUD manager, so an override left at 2 by the zoom cases
        // would change the results of a later test.
        g_HudManager.m_flSensitivityOverride = 0.0f;
        g_HudManager.m_flMouseSensitivity = 0.0f;
        g_HudManager.m_flFOVSensitivityScale = 1.0f;
        qmtest::UnbindEngineInterfaces();
    }
    // A networked player at `index`, as the engine creates it.
    C_BasePlayer* MakePlayer(int32_t index) {
        // The caller does not own the player: it stays in the entity list until NetworkRelease or
        // the ReleaseAllEntities in TearDown. It is not made the local player here; a test that
        // needs that calls SetLocalPlayer.
        return static_cast<C_BasePlayer*>(C_BasePlayer::CreateNetworked(index, 1));
    }
    // Outlives TearDown, so the interfaces are unbound before the engine they point to is
    // destroyed.
    std::unique_ptr<host::FakeEngine> m_engine;
};

// Follows one zoom from 90 to 40 through its start, middle and end, with CurrentFOV read at chosen
// times.
TEST_F(PlayerNetTest, ZoomBlendsSmoothlyAndAnUnchangedValueKeepsTheBlend) {
    C_BasePlayer* p = MakePlayer(1);
    C_BasePlayer::SetLocalPlayer(p);
    EXPECT_FLOAT_EQ(p->CurrentFOV(), 90.0f);  // m_iFOV 0: "default_fov"

    // The rate is the blend's length in seconds: begun at 10.0, it is halfway at 10.25 and done at
    // 10.5.
    p->m_Local.m_flFOVRate = 0.5f;
    ReceiveInt(DT_Local::g_RecvTable, "m_iFOV", &p->m_Local, 40);
    // The start is the view the local player had at that moment, 90 from "default_fov", and not
    // the stored m_iFOV of 0.
    EXPECT_EQ(p->m_Local.m_iFOVStart, 90);
    EXPECT_FLOAT_EQ(p->m_Local.m_flFOVTime, 10.0f);

    m_engine->globals.curtime = 10.25f;
    // Half of the 0.5 seconds has passed, so the view is midway: 90 + (40 - 90) x 0.5 = 65. Had
    // the repeated value below restarted the blend, it would have started from this 65 at 10.25.
    EXPECT_FLOAT_EQ(p->CurrentFOV(), 65.0f);
    // The same value again leaves the blend's start and time alone.
    ReceiveInt(DT_Local::g_RecvTable, "m_iFOV", &p->m_Local, 40);
    EXPECT_EQ(p->m_Local.m_iFOVStart, 90);
    EXPECT_FLOAT_EQ(p->m_Local.m_flFOVTime, 10.0f);

    m_engine->globals.curtime = 10.5f;
    EXPECT_FLOAT_EQ(p->CurrentFOV(), 40.0f);
    // Reading the view has a side effect: once the blend is over, CurrentFOV moves the start to
    // the target. At 10.25 the start was still 90.
    EXPECT_EQ(p->m_Local.m_iFOVStart, 40);
}

// The player is not the local one here, so the proxy has no current view to start from and takes
// the old stored value. The first old value is 0, which stands for the default of 100; the second
// is the 50 received just before.
TEST_F(PlayerNetTest, WithoutALocalPlayerTheBlendStartsFromTheOldOrDefaultValue) {
    C_BasePlayer* p = MakePlayer(2);
    default_fov.SetIntValue(100);
    ReceiveInt(DT_Local::g_RecvTable, "m_iFOV", &p->m_Local, 50);
    EXPECT_EQ(p->m_Local.m_iFOVStart, 100);
    ReceiveInt(DT_Local::g_RecvTable, "m_iFOV", &p->m_Local, 30);
    EXPECT_EQ(p->m_Local.m_iFOVStart, 50);
}

// The two ends lie 2^32 - 1 apart, which a 32-bit int cannot hold, so the difference has to be
// taken in float.
TEST_F(PlayerNetTest, ExtremeFieldsOfViewBlendInFloatWithoutOverflow) {
    C_BasePlayer* p = MakePlayer(1);
    p->m_Local.m_iFOVStart = INT32_MIN;
    p->m_Local.m_iFOV = INT32_MAX;
    p->m_Local.m_flFOVRate = 1.0f;
    p->m_Local.m_flFOVTime = 10.0f;
    m_engine->globals.curtime = 10.5f;
    const float mid = p->CurrentFOV();
    EXPECT_TRUE(std::isfinite(mid));
    // Halfway between the two ends is about 0. The wide tolerance allows for rounding, since
    // floats near 2^31 are 128 or more apart.
    EXPECT_NEAR(mid, 0.0f, 1000.0f);
    // A local player whose view is beyond the int range truncates to its end.
    C_BasePlayer::SetLocalPlayer(p);
    // The one-second blend ended at 11.0, so the view is now INT32_MAX as a float, which rounds up
    // to 2^31. That is one more than an int can hold, so the proxy must limit it before storing it
    // as the start.
    m_engine->globals.curtime = 12.0f;
    ReceiveInt(DT_Local::g_RecvTable, "m_iFOV", &p->m_Local, 10);
    EXPECT_EQ(p->m_Local.m_iFOVStart, INT32_MAX);
}

// Receiving 90 over 90 leaves the rate at 0.5; receiving 75 zeroes it, so a zoom begun under the
// old default does not run on. The new default is stored as well.
TEST_F(PlayerNetTest, AChangedDefaultCancelsTheBlendAndAnUnchangedOneDoesNot) {
    C_BasePlayer* p = MakePlayer(1);
    p->m_Local.m_iDefaultFOV = 90;
    p->m_Local.m_flFOVRate = 0.5f;
    ReceiveInt(DT_Local::g_RecvTable, "m_iDefaultFOV", &p->m_Local, 90);
    EXPECT_FLOAT_EQ(p->m_Local.m_flFOVRate, 0.5f);
    ReceiveInt(DT_Local::g_RecvTable, "m_iDefaultFOV", &p->m_Local, 75);
    EXPECT_FLOAT_EQ(p->m_Local.m_flFOVRate, 0.0f);
    EXPECT_EQ(p->m_Local.m_iDefaultFOV, 75);
}

TEST_F(PlayerNetTest, AnUnchangedVelocityComponentDoesNotCallTheSetter) {
    C_BasePlayer* p = MakePlayer(1);
    p->SetParentRelativeVelocity(Vector(1, 2, 3));
    // The call above has already marked the absolute velocity stale. Clearing the flag turns it
    // into a probe: if it is set again, the proxy went through the setter.
    p->m_iEFlags &= ~EFL_DIRTY_ABSVELOCITY;
    ReceiveFloat(DT_LocalPlayerExclusive::g_RecvTable, "m_vecVelocity[1]", p, 2.0f);
    EXPECT_EQ(p->m_iEFlags & EFL_DIRTY_ABSVELOCITY, 0);  // the setter marks it stale
    // Index 1 is y. The proxy replaces that one component, so x keeps its 1 while y goes from 2 to
    // 7.
    ReceiveFloat(DT_LocalPlayerExclusive::g_RecvTable, "m_vecVelocity[1]", p, 7.0f);
    EXPECT_EQ(p->GetParentRelativeVelocity().y, 7.0f);
    EXPECT_EQ(p->GetParentRelativeVelocity().x, 1.0f);
    EXPECT_NE(p->m_iEFlags & EFL_DIRTY_ABSVELOCITY, 0);
}

// The engine names index 3 as the local player. The update of player 2 must leave the local
// pointer null, and the update of player 3 must set it, turn the engine's view and switch on
// simulation for each tick.
TEST_F(PlayerNetTest, ThePlayerAtTheEngineIndexBecomesLocalOnItsFirstUpdate) {
    m_engine->engineClient.SetLocalPlayerIndex(3);
    C_BasePlayer* other = MakePlayer(2);
    other->PostDataUpdate(DATA_UPDATE_CREATED);
    EXPECT_EQ(C_BasePlayer::LocalPlayer(), nullptr);

    C_BasePlayer* p = MakePlayer(3);
    // Both the current and the received rotation are set, so the yaw of 20 expected in the
    // engine's view does not depend on which of the two is read.
    p->SetParentRelativeRotation(QAngle(10, 20, 0));
    p->SetReceivedRotation(QAngle(10, 20, 0));
    p->PostDataUpdate(DATA_UPDATE_CREATED);
    EXPECT_EQ(C_BasePlayer::LocalPlayer(), p);
    EXPECT_EQ(m_engine->engineClient.ViewAngles().y, 20.0f);
    EXPECT_EQ(p->m_bSimulatedEveryTick, 1);
    EXPECT_EQ(other->m_bSimulatedEveryTick, 0);

    // Releasing the local player has to clear the global pointer, or LocalPlayer would go on
    // returning a released entity.
    p->NetworkRelease();
    EXPECT_EQ(C_BasePlayer::LocalPlayer(), nullptr);
}

// Checks the scale and the mouse sensitivity that a zoom gives. A resulting sensitivity of 0 means
// there is no zoom value and the normal one applies.
TEST_F(PlayerNetTest, ZoomSensitivity) {
    struct Case {
        int32_t defaultFov, fov;
        float override, wantScale, wantSensitivity;
    };
    // "sensitivity" 3; ratio 1; one player slot, so the minimum is 5.
    m_engine->globals.maxClients = 1;
    // The scale is the field of view over the default, and the sensitivity is 3 times that: 45 /
    // 90 = 0.5 gives 1.5. A view of 2 is raised to 5 first. An override of 2 leaves the scale at 1
    // and gives 3 x 2 = 6. A default of 0 or below is not used as a divisor.
    const Case cases[] = {
        {90, 0, 0.0f, 1.0f, 0.0f},                         // unzoomed: the normal sensitivity
        {90, 45, 0.0f, 0.5f, 1.5f},                        // zoomed to half
        {90, 2, 0.0f, 5.0f / 90.0f, 3.0f * 5.0f / 90.0f},  // held at the minimum
        {90, 45, 2.0f, 1.0f, 6.0f},                        // an override fixes it
        {0, 80, 0.0f, 1.0f, 0.0f},                         // no default to divide by: unzoomed
        {-5, 80, 0.0f, 1.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "default " << c.defaultFov << " fov " << c.fov);
        C_BasePlayer* p = MakePlayer(1);
        C_BasePlayer::SetLocalPlayer(p);
        default_fov.SetIntValue(c.defaultFov);
        p->m_Local.m_iFOV = c.fov;
        // With the start equal to the target there is no blend in progress, so CurrentFOV gives
        // the case's value at once.
        p->m_Local.m_iFOVStart = c.fov;
        g_HudManager.m_flSensitivityOverride = c.override;
        p->UpdateZoomSensitivity();
        EXPECT_FLOAT_EQ(g_HudManager.m_flFOVSensitivityScale, c.wantScale);
        EXPECT_FLOAT_EQ(g_HudManager.m_flMouseSensitivity, c.wantSensitivity);
        // The player is let go and released within the loop, because the next case creates a new
        // one at the same index 1.
        C_BasePlayer::SetLocalPlayer(nullptr);
        p->NetworkRelease();
    }
}

// Drives the pair of calls around an update by hand. OnBeforeDataChange records the ammunition
// counts, and OnDataChanged compares them with the new ones and adds a history entry for each type
// that grew.
TEST_F(PlayerNetTest, GrowingAmmunitionAddsOneHistoryEntryWithoutOverflow) {
    auto* history = new CHudHistoryResource;
    g_HudManager.AddElement(history);
    C_BasePlayer* p = MakePlayer(1);
    C_BasePlayer::SetLocalPlayer(p);
    Get_SoundscapeSystem()->ForgetSounds();

    p->m_iAmmo[3] = 10;
    p->m_iAmmo[4] = INT32_MIN;
    // Must run before the counts change: what it records here, 10 and INT32_MIN, is what the
    // growth is measured from.
    p->OnBeforeDataChange(DATA_UPDATE_DATATABLE_CHANGED);
    p->m_iAmmo[3] = 15;
    p->m_iAmmo[4] = INT32_MAX;  // grows by more than the int range holds
    p->m_Local.m_audio.soundscapeIndex = 7;
    p->OnDataChanged(DATA_UPDATE_DATATABLE_CHANGED);
    ASSERT_EQ(history->EntryCount(), 2);
    EXPECT_EQ(history->EntryAt(0).type, CHudHistoryResource::HISTSLOT_AMMO);
    EXPECT_EQ(history->EntryAt(0).id, 3);
    // The entry holds the growth and not the new total: 15 - 10 = 5.
    EXPECT_EQ(history->EntryAt(0).count, 5);
    // The true growth is 2^32 - 1, so the count is held at INT32_MAX instead of wrapping round to
    // a negative number.
    EXPECT_EQ(history->EntryAt(1).count, INT32_MAX);
    // The update handed the audio record on to the soundscapes.
    EXPECT_EQ(Get_SoundscapeSystem()->Params().soundscapeIndex, 7);

    history->Reset();
    p->OnBeforeDataChange(DATA_UPDATE_DATATABLE_CHANGED);
    p->m_iAmmo[3] = 2;  // a decrease
    p->OnDataChanged(DATA_UPDATE_DATATABLE_CHANGED);
    // A restore refills the previous counts: nothing appears as picked up.
    p->m_iAmmo[3] = 50;
    // Without this refill the jump to 50 would look like freshly gained ammunition and add an
    // entry.
    p->OnGameRestored();
    p->OnDataChanged(DATA_UPDATE_DATATABLE_CHANGED);
    EXPECT_EQ(history->EntryCount(), 0);
    g_HudManager.Shutdown();
}

// There are two hand slots, 0 and 1, so -1 and 2 are the nearest indexes outside. The int limits
// check that the range test itself does not overflow.
TEST_F(PlayerNetTest, HandViewModelIndexesOutsideTheRangeGiveNull) {
    C_BasePlayer* p = MakePlayer(1);
    for (int32_t index : {-1, 2, INT32_MIN, INT32_MAX}) EXPECT_EQ(p->GetHandViewModel(index), nullptr);
}

TEST_F(PlayerNetTest, RoamingHasNoObserverTarget) {
    C_BasePlayer* p = MakePlayer(1);
    C_BasePlayer* q = MakePlayer(2);
    p->ChangeObserverTarget(q->GetOwnHandle());
    p->m_iObserverMode = C_BasePlayer::kObserverChase;
    EXPECT_EQ(p->CurrentObserverTarget(), q);
    // The target handle is left as it was; the mode alone makes the answer null.
    p->m_iObserverMode = C_BasePlayer::kObserverRoaming;
    EXPECT_EQ(p->CurrentObserverTarget(), nullptr);
}

}  // namespace

// ---------------------------------------------------------------------------
// Through the host's network layer

namespace {

using host::ServerProp;

// Properties of the entity base reach it through five "baseclass" tables
// (combat character, flex, overlay, animating, entity).
ServerProp EntityBase(std::vector<ServerProp> props) {
    // This innermost table holds the properties, and the loop wraps it four more times, which
    // makes the five levels.
    ServerProp nested = ServerProp::Table("baseclass", std::move(props));
    for (int32_t depth = 0; depth < 4; ++depth) nested = ServerProp::Table("baseclass", {nested});
    return nested;
}

// Builds the whole ammunition array with one slot filled and zeros elsewhere. The elements share
// one name, so the position in the array decides which slot a count reaches.
ServerProp AmmoCounts(int32_t index, int32_t count) {
    std::vector<ServerProp> counts;
    for (int32_t i = 0; i < C_BaseCombatCharacter::kMaxAmmoSlots; ++i)
        counts.push_back(ServerProp::Int("m_iAmmo[0]", i == index ? count : 0));
    return ServerProp::Array("m_iAmmo", counts);
}

// Sends the same player code through the host's network layer, so decoding, the proxies and the
// queued notices run together. The constants are plain entity indexes: kLocal is the local player
// just in those tests that give it to the engine.
class NetworkedPlayerTest : public PlayerNetTest {
protected:
    void SetUp() override {
        PlayerNetTest::SetUp();
        m_engine->globals.tickcount = 1000;
        m_net = std::make_unique<host::ClientNetworkLayer>(ClientClassList_Head(), &ClientEntityList(),
                                                           &m_engine->globals);
        m_history = new CHudHistoryResource;
        g_HudManager.AddElement(m_history);
    }
    void TearDown() override {
        // The result is ignored, because a test may have created just one of the two or released
        // one already. The entities go before the HUD is shut down and before the base fixture
        // unbinds the engine.
        for (int32_t index : {kLocal, kOther}) m_net->ReleaseEntity(index);
        g_HudManager.Shutdown();
        PlayerNetTest::TearDown();
    }
    // Delivers an update the way a frame does: decoded, then the queued
    // data-changed notices.
    void Update(int32_t index, const host::ServerPropList& props) {
        // If decoding fails, the helper returns here and the notices are not delivered.
        ASSERT_TRUE(m_net->UpdateEntity(index, props));
        DataChangedQueue_Deliver();
    }
    static constexpr int32_t kLocal = 1;
    static constexpr int32_t kOther = 2;
    std::unique_ptr<host::ClientNetworkLayer> m_net;
    // Created in SetUp and handed to the HUD manager; the fixture keeps a plain pointer for
    // reading entries and does not delete it.
    CHudHistoryResource* m_history = nullptr;
};

}  // namespace

TEST_F(NetworkedPlayerTest, ThePlayerAtTheLocalIndexTakesTheViewAnglesAndReleasingItClearsThePointer) {
    m_engine->engineClient.SetLocalPlayerIndex(kLocal);
    // Zeroed so that the 5 and 30 expected later can have come from nowhere but the player's first
    // update.
    m_engine->engineClient.SetViewAngles(QAngle(0, 0, 0));
    auto* other = dynamic_cast<C_BasePlayer*>(m_net->CreateEntity(
        "CBasePlayer", kOther, 1, {EntityBase({ServerProp::Vec("m_angRotation", 0, 45, 0)})}));
    ASSERT_NE(other, nullptr);
    DataChangedQueue_Deliver();
    // The other player's creation with a yaw of 45 must neither make it local nor count as the
    // first local update.
    EXPECT_EQ(C_BasePlayer::LocalPlayer(), nullptr);

    auto* local = dynamic_cast<C_BasePlayer*>(m_net->CreateEntity(
        "CBasePlayer", kLocal, 1,
        {EntityBase({ServerProp::Vec("m_angRotation", 5, 30, 0)}),
         ServerProp::Table("localdata",
                           {ServerProp::Table("m_Local", {ServerProp::Int("m_iDefaultFOV", 75)})})}));
    ASSERT_NE(local, nullptr);
    DataChangedQueue_Deliver();
    EXPECT_EQ(C_BasePlayer::LocalPlayer(), local);
    EXPECT_TRUE(local->IsTheLocalPlayer());
    EXPECT_FALSE(other->IsTheLocalPlayer());
    EXPECT_FLOAT_EQ(m_engine->engineClient.ViewAngles().x, 5.0f);
    EXPECT_FLOAT_EQ(m_engine->engineClient.ViewAngles().y, 30.0f);
    // The default field of view received for the local player is also written to the "default_fov"
    // variable.
    EXPECT_EQ(default_fov.GetInt(), 75);

    // Later updates no longer move the engine's view.
    Update(kLocal, {EntityBase({ServerProp::Vec("m_angRotation", 0, 90, 0)})});
    EXPECT_FLOAT_EQ(m_engine->engineClient.ViewAngles().y, 30.0f);

    ASSERT_TRUE(m_net->ReleaseEntity(kLocal));
    EXPECT_EQ(C_BasePlayer::LocalPlayer(), nullptr);
}

// The simulation time is sent in ticks: 10 x 0.015 s = 0.15 s, and 30 units in 0.15 s is 200 units
// a second. The last update moves the player by 60 more units with no time passed, which would
// mean dividing by zero, so the estimate must stay.
TEST_F(NetworkedPlayerTest, AnotherPlayersVelocityIsEstimatedFromItsOrigins) {
    m_engine->engineClient.SetLocalPlayerIndex(kLocal);
    auto* other = dynamic_cast<C_BasePlayer*>(m_net->CreateEntity(
        "CBasePlayer", kOther, 1,
        {EntityBase({ServerProp::Int("m_flSimulationTime", 0), ServerProp::Vec("m_vecOrigin", 0, 0, 0)})}));
    ASSERT_NE(other, nullptr);
    DataChangedQueue_Deliver();
    // Ten ticks of 15 ms later the player is 30 units further along x.
    Update(
        kOther,
        {EntityBase({ServerProp::Int("m_flSimulationTime", 10), ServerProp::Vec("m_vecOrigin", 30, 0, 0)})});
    const Vector velocity = other->GetWorldVelocity();
    EXPECT_NEAR(velocity.x, 200.0f, 0.01f);
    EXPECT_NEAR(velocity.y, 0.0f, 1e-4f);

    // An update that does not advance the simulation time keeps the estimate.
    Update(kOther, {EntityBase({ServerProp::Vec("m_vecOrigin", 90, 0, 0)})});
    EXPECT_NEAR(other->GetWorldVelocity().x, 200.0f, 0.01f);
}

TEST_F(NetworkedPlayerTest, OnlyGrowingAmmunitionReachesTheHistory) {
    m_engine->engineClient.SetLocalPlayerIndex(kLocal);
    ASSERT_NE(
        m_net->CreateEntity("CBasePlayer", kLocal, 1, {ServerProp::Table("localdata", {AmmoCounts(3, 10)})}),
        nullptr);
    DataChangedQueue_Deliver();
    // Drops whatever the creation itself put in the history, so the count below covers the next
    // update alone.
    m_history->Reset();

    Update(kLocal, {ServerProp::Table("localdata", {AmmoCounts(3, 15)})});
    ASSERT_EQ(m_history->EntryCount(), 1);
    EXPECT_EQ(m_history->EntryAt(0).type, CHudHistoryResource::HISTSLOT_AMMO);
    EXPECT_EQ(m_history->EntryAt(0).id, 3);
    EXPECT_EQ(m_history->EntryAt(0).count, 5);

    m_history->Reset();
    // Going from 15 down to 4 is a loss and adds nothing.
    Update(kLocal, {ServerProp::Table("localdata", {AmmoCounts(3, 4)})});
    EXPECT_EQ(m_history->EntryCount(), 0);
}

// The server changes a player's model: the player takes the new model's
// attachments, flex controllers and mouth, and drops the old model's.
TEST_F(NetworkedPlayerTest, AChangedModelIndexGivesThePlayerTheNewModelsAttachmentsAndFlexControllers) {
    Studio_ForgetModelChecks();
    // Builds a model, moves its data into the fake engine's model store and returns the index that
    // the server would send as "m_nModelIndex".
    auto registerModel = [&](const studiotest::StudioModelBuilder& builder, const char* name) {
        studiotest::BuiltModel built = builder.Build();
        return m_engine->modelInfo.Studio().Register(name, std::move(built.bytes), std::move(built.blocks));
    };
    const int32_t bones = registerModel(studiotest::BonesTenModel(), "bones10.mdl");
    const int32_t face = registerModel(studiotest::FaceModel(), "face.mdl");
    auto modelIndex = [](int32_t index) { return EntityBase({ServerProp::Int("m_nModelIndex", index)}); };
    // This setting is static and so shared by all animating entities; the test switches it off
    // again at the end.
    C_BaseAnimating::SetBoneAccess(true, false);

    auto* player =
        dynamic_cast<C_BasePlayer*>(m_net->CreateEntity("CBasePlayer", kOther, 1, {modelIndex(bones)}));
    ASSERT_NE(player, nullptr);
    DataChangedQueue_Deliver();
    // Attachments are numbered from 1, and 0 means that the model has no attachment of that name.
    EXPECT_EQ(player->FindAttachment("eyes"), 1);
    EXPECT_EQ(player->FindAttachment("mouth"), 0);

    Update(kOther, {modelIndex(face)});
    ASSERT_EQ(player->GetModel(), m_engine->modelInfo.GetModel(face));
    const int32_t mouth = player->FindAttachment("mouth");
    EXPECT_EQ(mouth, 2) << "\"eyes\" then \"mouth\"";
    // The player keeps the mouth's attachment number, so it has to be looked up again when the
    // model changes.
    EXPECT_EQ(player->m_iMouthAttachment, mouth);
    C_BaseAnimating::BumpBoneSetupCounter();
    Vector origin;
    QAngle angles;
    EXPECT_TRUE(player->GetAttachmentTransform(mouth, origin, angles)) << "attachments sized for the face";
    EXPECT_NEAR(origin.z, studiotest::kFaceMouthHeight, 0.01f);
    EXPECT_EQ(player->FlexControllerByName("blink"), studiotest::kFaceBlink);
    EXPECT_EQ(player->FlexControllerByName("brow"), studiotest::kFaceBrow);
    // The smoothed weights and the interpolated flex weights must both be resized to the new
    // model's controller count; a size kept from the old model would not match its controllers.
    EXPECT_EQ(player->m_nSmoothedWeights, studiotest::kFaceControllers);
    EXPECT_EQ(player->m_iv_flexWeight.GetElementCount(), studiotest::kFaceControllers);

    // Back to the model without a face: nothing of the face is kept.
    Update(kOther, {modelIndex(bones)});
    EXPECT_EQ(player->FindAttachment("mouth"), 0);
    EXPECT_EQ(player->m_iMouthAttachment, 0);
    EXPECT_EQ(player->FlexControllerByName("brow"), 0);
    EXPECT_EQ(player->m_nSmoothedWeights, 0);
    C_BaseAnimating::BumpBoneSetupCounter();
    // Attachment 2 was the face's mouth and must be gone, while attachment 1, the eyes, exists in
    // this model and still resolves.
    EXPECT_FALSE(player->GetAttachmentTransform(2, origin, angles));
    EXPECT_TRUE(player->GetAttachmentTransform(1, origin, angles));

    C_BaseAnimating::SetBoneAccess(false, false);
    Studio_ForgetModelChecks();
}
