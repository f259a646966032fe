// Pheromone markers and their beams through the host's decoder: the tables,
// the first check two seconds after spawning, who sees a marker, the beam
// following it, and a marker left alone while there is no local player.
#include <gtest/gtest.h>

#include <vector>

#include "../../frame/networld.h"
#include "entities/c_baseplayer.h"
#include "frame/clientthinklist.h"
#include "frame/datachangedqueue.h"
#include "frame/engineinterfaces.h"
#include "game/player/qm_player.h"
#include "game/world/pheromone.h"
#include "game/world/spots.h"

namespace qmtest {
namespace {

using host::ServerProp;

// Three distinct indices let the player, the beam and the marker live side by side. The beam is
// always created with serial 1, so a handle packed from index 30 and serial 1 names it.
constexpr int32_t kPlayerIndex = 1;
constexpr int32_t kBeamIndex = 30;
constexpr int32_t kMarkerIndex = 31;

class PheromoneWorld : public NetWorld {
protected:
    void SetUp() override {
        NetWorld::SetUp();
        // The expected think times are absolute, so they all count from this 50: first check at
        // 52, next at 54.
        m_engine->globals.curtime = 50.0f;
    }
    void TearDown() override {
        // The local player is set through a static call, so it is cleared here, before the base
        // class takes the world down.
        C_BasePlayer::SetLocalPlayer(nullptr);
        DataChangedQueue_Deliver();
        NetWorld::TearDown();
    }

    // Creates the player entity, sets its team directly instead of sending it, and makes it the
    // local player. If the entity is not a c_qm_player the result is null and no local player is
    // set, so callers assert on it.
    c_qm_player* LocalPlayer(int32_t team) {
        auto* p = dynamic_cast<c_qm_player*>(
            static_cast<C_BaseEntity*>(m_net.CreateEntity("qm_player", kPlayerIndex, 1, {})));
        DataChangedQueue_Deliver();
        if (!p) return nullptr;
        p->SetTeamIndex(team);
        C_BasePlayer::SetLocalPlayer(p);
        return p;
    }

    c_pheromone_beam* Beam() {
        auto* beam = dynamic_cast<c_pheromone_beam*>(
            static_cast<C_BaseEntity*>(m_net.CreateEntity("pheromone_beam", kBeamIndex, 1, {})));
        DataChangedQueue_Deliver();
        return beam;
    }

    // A marker of `team`; `beamHandle` its network form of the beam handle.
    pheromone_client* Marker(int32_t team, uint32_t beamHandle) {
        // The team number sits two tables down: the marker's own base is the sprite table, and the
        // sprite's base in turn carries m_iTeamNum. The nesting sent here has to mirror that, or
        // the value would count as unmatched.
        auto* marker = dynamic_cast<pheromone_client*>(static_cast<C_BaseEntity*>(m_net.CreateEntity(
            "pheromone", kMarkerIndex, 1,
            {ServerProp::Table("baseclass",
                               {ServerProp::Table("baseclass", {ServerProp::Int("m_iTeamNum", team)})}),
             ServerProp::Int("m_beam", static_cast<int32_t>(beamHandle))})));
        DataChangedQueue_Deliver();
        return marker;
    }

    // The time is absolute, on the same clock as curtime, not a delay.
    float NextThink(C_BaseEntity* entity) {
        return ClientThinkList()->GetNextThinkTime(entity->GetThinkSlot());
    }
    // Reads only the no-draw flag, the thing TurnOn, TurnOff and the marker's check change.
    static bool Drawn(const C_BaseEntity* entity) { return (entity->m_fEffects & EF_NODRAW) == 0; }
};

TEST_F(PheromoneWorld, TheTablesAndNamesAreTheGames) {
    NetClassEntry* marker = m_net.FindClass("pheromone");
    ASSERT_NE(marker, nullptr);
    EXPECT_STREQ(marker->m_pRecvTable->GetName(), "DT_pheromone");
    ASSERT_EQ(marker->m_pRecvTable->GetNumProps(), 2);
    EXPECT_STREQ(marker->m_pRecvTable->m_pProps[0].m_pVarName, "baseclass");
    EXPECT_STREQ(marker->m_pRecvTable->m_pProps[0].m_pDataTable->GetName(), "DT_Sprite");
    EXPECT_STREQ(marker->m_pRecvTable->m_pProps[1].m_pVarName, "m_beam");
    // The handle travels as a packed integer, which is why Marker() sends it with ServerProp::Int.
    EXPECT_EQ(marker->m_pRecvTable->m_pProps[1].m_RecvType, DPT_Int);

    NetClassEntry* beam = m_net.FindClass("pheromone_beam");
    ASSERT_NE(beam, nullptr);
    EXPECT_STREQ(beam->m_pRecvTable->GetName(), "DT_pheromone_beam");
    ASSERT_EQ(beam->m_pRecvTable->GetNumProps(), 1);
    EXPECT_STREQ(beam->m_pRecvTable->m_pProps[0].m_pDataTable->GetName(), "DT_Beam");

    c_pheromone_beam* b = Beam();
    ASSERT_NE(b, nullptr);
    EXPECT_STREQ(b->GetClassTypeName(), "c_pheromone_beam");
    EXPECT_STREQ(b->GetTypeLabel(), "c_pheromone_beam");
    // A beam shows from the start, before any marker has decided for it.
    EXPECT_TRUE(b->m_show);

    pheromone_client* m = Marker(2, host::NetworkHandle(kBeamIndex, 1));
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m_net.LastStats().unmatched, 0);
    EXPECT_STREQ(m->GetClassTypeName(), "pheromone_client");
    EXPECT_STREQ(m->GetTypeLabel(), "pheromone_client");
    EXPECT_EQ(m->GetTeamIndex(), 2);
    // The handle resolves by index and serial to the very beam created above.
    EXPECT_EQ(m->beam(), b);
    // Before any update the handle names nothing.
    pheromone_client fresh;
    EXPECT_FALSE(fresh.m_beam.IsValid());
}

TEST_F(PheromoneWorld, TheFirstCheckComesTwoSecondsAfterSpawningAndEveryTwoAfter) {
    // Viewer team 3 against marker team 2 makes the first check hide the marker, so it is visible
    // in the flag whether the check has run.
    ASSERT_NE(LocalPlayer(3), nullptr);
    pheromone_client* m = Marker(2, host::kNoNetworkHandle);
    ASSERT_NE(m, nullptr);
    EXPECT_FLOAT_EQ(NextThink(m), 52.0f);
    // Until then the marker stays as the server sent it, whatever updates
    // arrive meanwhile.
    m_engine->globals.curtime = 51.0f;
    // An update at 51 must not restart the wait: the check stays due at 52 and does not move to
    // 53.
    ASSERT_TRUE(m_net.UpdateEntity(
        kMarkerIndex, {ServerProp::Int("m_beam", static_cast<int32_t>(host::kNoNetworkHandle))}));
    DataChangedQueue_Deliver();
    EXPECT_FLOAT_EQ(NextThink(m), 52.0f);
    // Nothing is due at 51, so this call must leave the marker drawn.
    ClientThinkList()->PerformThinks();
    EXPECT_TRUE(Drawn(m));
    m_engine->globals.curtime = 52.0f;
    ClientThinkList()->PerformThinks();
    EXPECT_FALSE(Drawn(m));
    EXPECT_FLOAT_EQ(NextThink(m), 54.0f);
}

TEST_F(PheromoneWorld, OnlyTheMarkersTeamAndSpectatorsSeeItAndTheBeamFollows) {
    struct Case {
        int32_t marker, viewer;
        bool drawnBefore, drawnAfter;
    };
    // Equal teams see the marker, and viewer team 1 sees any team's, as in {4, 1}. Viewer team 0
    // is no spectator: {2, 0} ends hidden, while {0, 0} is shown only because the teams match.
    const Case cases[] = {
        {2, 2, true, true}, {2, 3, true, false}, {3, 2, false, false}, {4, 1, false, true},
        {3, 1, true, true}, {4, 4, false, true}, {2, 0, true, false},  {0, 0, false, true},
    };
    // The second pass sends a handle that names nothing, so the check must also work with no beam
    // to update.
    for (const bool withBeam : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "marker " << c.marker << " viewer " << c.viewer << " drawn "
                                            << c.drawnBefore << (withBeam ? " with beam" : " alone"));
            ASSERT_NE(LocalPlayer(c.viewer), nullptr);
            c_pheromone_beam* beam = withBeam ? Beam() : nullptr;
            pheromone_client* m =
                Marker(c.marker, withBeam ? host::NetworkHandle(kBeamIndex, 1) : host::kNoNetworkHandle);
            ASSERT_NE(m, nullptr);
            if (c.drawnBefore)
                m->TurnOn();
            else
                m->TurnOff();
            // The beam starts opposite to the expected result, so the check has to write m_show
            // for the test to pass.
            if (beam) beam->m_show = !c.drawnAfter;
            // Called directly, with curtime still at 50, hence the next check at 52 below.
            m->RunClientThink();
            EXPECT_EQ(Drawn(m), c.drawnAfter);
            EXPECT_FLOAT_EQ(NextThink(m), 52.0f);
            if (beam) {
                EXPECT_EQ(beam->m_show, c.drawnAfter);
                if (!c.drawnAfter) {
                    EXPECT_FALSE(beam->WantsToDraw());
                }
            }
            // The next case reuses the same indices, so everything is released here, with the
            // local player cleared before its entity goes. The beam is absent in half the cases,
            // so each index is looked up first.
            C_BasePlayer::SetLocalPlayer(nullptr);
            for (int32_t index : {kMarkerIndex, kBeamIndex, kPlayerIndex})
                if (ClientEntityList().GetClientNetworkable(index)) m_net.ReleaseEntity(index);
        }
    }
}

TEST_F(PheromoneWorld, WithoutALocalPlayerNothingChangesAndTheChecksGoOn) {
    c_pheromone_beam* beam = Beam();
    ASSERT_NE(beam, nullptr);
    // New beams have m_show true, so false here would expose a check that wrote to the beam
    // without a viewer.
    beam->m_show = false;
    pheromone_client* m = Marker(3, host::NetworkHandle(kBeamIndex, 1));
    ASSERT_NE(m, nullptr);
    for (const bool drawn : {true, false}) {
        if (drawn)
            m->TurnOn();
        else
            m->TurnOff();
        // Each pass moves the clock exactly to the due time: 52, then 54, with the following
        // checks at 54 and 56.
        m_engine->globals.curtime += 2.0f;
        ClientThinkList()->PerformThinks();
        EXPECT_EQ(Drawn(m), drawn);
        EXPECT_FALSE(beam->m_show);
        EXPECT_FLOAT_EQ(NextThink(m), m_engine->globals.curtime + 2.0f);
    }
}

TEST_F(PheromoneWorld, AHandleNamingAnotherClassIsNoBeam) {
    ASSERT_NE(LocalPlayer(3), nullptr);
    // The spot takes the beam's index and serial, so the handle finds a live entity and only its
    // class is wrong. beam() must then give null, and the marker must still be hidden from team 3.
    auto* spot = static_cast<C_BaseEntity*>(m_net.CreateEntity("resource_spot", kBeamIndex, 1, {}));
    ASSERT_NE(spot, nullptr);
    pheromone_client* m = Marker(2, host::NetworkHandle(kBeamIndex, 1));
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->beam(), nullptr);
    m->RunClientThink();
    EXPECT_FALSE(Drawn(m));
}

}  // namespace
}  // namespace qmtest
