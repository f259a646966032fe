// The game's player resource (its arrays of 81, team colours and busted
// bits), the corpse (its table without a base, the throw, the wait and the
// fade) and the networked breakable, through the host's network layer.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "animation/c_clientragdoll.h"
#include "entities/physics.h"
#include "entities/soundenvelope.h"
#include "frame/clientthinklist.h"
#include "game/world/player_resource.h"
#include "game/world/ragdoll.h"
#include "host/fakephysics.h"
#include "lattice/convar.h"
#include "mapworld.h"

namespace qmtest {
namespace {

using host::ServerProp;
using host::ServerPropList;

// An array of the resource as the server sends it: one element per player
// index, named "000" to "080".
ServerProp PerPlayer(const char* name, int32_t (*value)(int32_t)) {
    // The value comes from a plain function pointer, so callers can pass only lambdas that capture
    // nothing.
    std::vector<ServerProp> elements;
    for (int32_t i = 0; i < C_PlayerResource::kSlots; ++i) {
        // Twelve bytes hold the longest 32-bit number, "-2147483648", and its terminator. Real
        // names are three digits: slot 7 becomes "007".
        char element[12];
        std::snprintf(element, sizeof element, "%03d", static_cast<int>(i));
        elements.push_back(ServerProp::Int(element, value(i)));
    }
    return ServerProp::Table(name, std::move(elements));
}

class ResourceWorld : public MapWorld {
protected:
    // Each value is a formula of its slot, so an element landing in the wrong place or array shows
    // up. Slot 40, for example, gets ping 50, score 80, 5 deaths, connected, team 3, alive and
    // busted 0.
    c_player_resource* SendResource() {
        c_player_resource* resource = As<c_player_resource>(
            Create("player_resource", 70,
                   {PerPlayer("m_iPing", [](int32_t i) { return 10 + i; }),
                    PerPlayer("m_iScore", [](int32_t i) { return 2 * i; }),
                    PerPlayer("m_iDeaths", [](int32_t i) { return i % 7; }),
                    // Even slots connected, slot 80 too.
                    PerPlayer("m_bConnected", [](int32_t i) { return i % 2 == 0 ? 1 : 0; }),
                    PerPlayer("m_iTeam", [](int32_t i) { return 2 + i % 3; }),
                    PerPlayer("m_bAlive", [](int32_t i) { return i % 4 == 0 ? 1 : 0; }),
                    PerPlayer("m_busted", [](int32_t i) { return i % 8; })}));
        // EXPECT is used because ASSERT cannot return from a function with a result; callers check
        // the pointer themselves.
        EXPECT_EQ(m_net.LastStats().unmatched, 0);
        EXPECT_EQ(m_net.LastStats().mismatched, 0);
        return resource;
    }
};

TEST_F(ResourceWorld, TheTableHoldsSevenArraysOfEightyOneNamedElements) {
    const NetReceiveTable* table = m_net.FindClass("player_resource")->m_pRecvTable;
    EXPECT_STREQ(table->GetName(), "DT_qm_player_resource");
    const char* names[] = {"baseclass",    "m_iPing", "m_iScore", "m_iDeaths",
                           "m_bConnected", "m_iTeam", "m_bAlive", "m_busted"};
    // The base table plus the seven arrays.
    ASSERT_EQ(table->GetNumProps(), 8);
    EXPECT_STREQ(table->m_pProps[0].m_pDataTable->GetName(), "DT_PlayerResource");
    // Starts at 1 because property 0 is the base table, checked just above.
    for (int32_t i = 1; i < 8; ++i) {
        SCOPED_TRACE(names[i]);
        EXPECT_STREQ(table->m_pProps[i].m_pVarName, names[i]);
        const NetReceiveTable* array = table->m_pProps[i].m_pDataTable;
        ASSERT_NE(array, nullptr);
        // 81 elements run from "000" to "080", so the last valid player index is 80.
        ASSERT_EQ(array->GetNumProps(), 81);
        EXPECT_STREQ(array->m_pProps[0].m_pVarName, "000");
        EXPECT_STREQ(array->m_pProps[80].m_pVarName, "080");
    }
}

TEST_F(ResourceWorld, EveryArrayFillsToTheLastPlayerAndTheResourceAnswers) {
    c_player_resource* resource = SendResource();
    ASSERT_NE(resource, nullptr);
    EXPECT_STREQ(resource->GetClassTypeName(), "c_player_resource");
    EXPECT_STREQ(resource->GetTypeLabel(), "c_player_resource");
    // The cast matters: the interface pointer may differ in address from the object pointer, so
    // the comparison is made on the interface type.
    EXPECT_EQ(CurrentGameResources(), static_cast<IGameResources*>(resource));
    // Both ends of the arrays with their neighbours, and one slot from the middle.
    for (int32_t i : {0, 1, 40, 79, 80}) {
        SCOPED_TRACE(i);
        EXPECT_EQ(resource->m_iPing[i], 10 + i);
        EXPECT_EQ(resource->m_iScore[i], 2 * i);
        EXPECT_EQ(resource->m_iDeaths[i], i % 7);
        EXPECT_EQ(resource->PlayerIsConnected(i), i % 2 == 0);
        EXPECT_EQ(resource->m_iTeam[i], 2 + i % 3);
        EXPECT_EQ(resource->m_bAlive[i], i % 4 == 0);
        EXPECT_EQ(resource->m_busted[i], i % 8);
    }
}

TEST_F(ResourceWorld, BustedBitsAnswerOnlyForConnectedPlayersAndPlayingTeams) {
    c_player_resource* resource = SendResource();
    ASSERT_NE(resource, nullptr);
    struct Case {
        int32_t player;
        int32_t team;
        bool busted;
    };
    // A team's bit is its number less 2: team 2 has bit 0, team 3 bit 1, team 4 bit 2. Slot 6
    // holds 6, binary 110, so teams 3 and 4 have busted that player and team 2 has not. Slot 2
    // holds only team 3's bit and slot 4 only team 4's.
    const Case cases[] = {
        {6, 2, false},  {6, 3, true},   {6, 4, true},  // bits 0x6
        {7, 2, false},  {7, 3, false},                 // 0x7, but not connected
        {2, 3, true},   {4, 4, true},   {4, 2, false},    {6, 1, false},
        {6, 0, false},  {6, 5, false},  {6, -2, false},                         // not playing teams
        {-1, 3, false}, {81, 3, false}, {1000, 3, false}, {-100000, 2, false},  // outside 0..80
    };
    // Slot 0 is connected, so with all bits set only the team check can give false here.
    resource->m_busted[0] = -1;  // every bit: team 1 still busts nobody
    EXPECT_FALSE(resource->is_busted_by(0, 1));
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.player) + " by " + std::to_string(c.team));
        EXPECT_EQ(resource->is_busted_by(c.player, c.team), c.busted);
        // Both queries have to agree in every case, including indices outside the arrays.
        EXPECT_EQ(resource->is_busted(c.player, c.team), c.busted);
    }
    // get_busted gives the whole mask, under the same conditions: slot 7 stores 7 but is not
    // connected and reads 0, as do indices past either end.
    EXPECT_EQ(resource->get_busted(6), 6);
    EXPECT_EQ(resource->get_busted(7), 0);
    EXPECT_EQ(resource->get_busted(81), 0);
    EXPECT_EQ(resource->get_busted(-1), 0);
}

TEST_F(ResourceWorld, ThePlayingTeamsHaveTheirColoursAndTheOthersKeepTheBase) {
    c_player_resource* resource = SendResource();
    ASSERT_NE(resource, nullptr);
    struct Case {
        int32_t team;
        int r, g, b, a;
    };
    // Teams 0 and 1 share the base's grey; 2, 3 and 4 are green, red and yellow, all fully opaque.
    const Case cases[] = {{0, 204, 204, 204, 255},
                          {1, 204, 204, 204, 255},
                          {2, 0, 255, 0, 255},
                          {3, 255, 0, 0, 255},
                          {4, 255, 255, 0, 255}};
    for (const Case& c : cases) {
        const Color& colour = resource->TeamColorOf(c.team);
        EXPECT_EQ(colour.r(), c.r) << c.team;
        EXPECT_EQ(colour.g(), c.g) << c.team;
        EXPECT_EQ(colour.b(), c.b) << c.team;
        EXPECT_EQ(colour.a(), c.a) << c.team;
    }
}

// ---------------------------------------------------------------------------

class RagdollWorld : public MapWorld {
protected:
    // The fade takes speed times frame time from the alpha, so this fixes the step: 600 a second
    // gives 30 a frame.
    static constexpr float kFrame = 0.05f;

    void SetUp() override {
        MapWorld::SetUp();
        m_engine->globals.frametime = kFrame;
        // These settings are globals that some tests change, so they are put back both before and
        // after each test.
        g_ragdoll_timeout.ResetToDefault();
        g_ragdoll_fadespeed.ResetToDefault();
    }
    void TearDown() override {
        g_ragdoll_timeout.ResetToDefault();
        g_ragdoll_fadespeed.ResetToDefault();
        MapWorld::TearDown();
        // The ragdolls hold raw pointers to these objects, so the bodies are freed only after the
        // base class has torn the world down.
        m_bodies.clear();
    }

    // The body as the server sends it; with a physics object when asked,
    // given the way the engine gives one, before the first update.
    ragdoll_client* SendBody(int32_t index, bool withPhysics) {
        host::FakePhysicsObject* body = nullptr;
        if (withPhysics) {
            // Held by unique_ptr so that the raw pointers given to entities stay good when the
            // vector grows.
            m_bodies.push_back(
                std::make_unique<host::FakePhysicsObject>(nullptr, 0, Vector(), QAngle(), nullptr, false));
            body = m_bodies.back().get();
        }
        // The hook attaches the body to the new entity before its properties are decoded, so the
        // throw finds a physics object on the first update. With no body it does nothing.
        m_net.SetCreationHook([body](IClientNetworkable* n) {
            if (body) n->GetOwnerUnknown()->GetEntityBase()->DravixSetObject(body);
        });
        // All properties are sent flat, with no "baseclass" entry, because the ragdoll's table has
        // no base.
        ragdoll_client* ragdoll = As<ragdoll_client>(
            Create("ragdoll", index,
                   {ServerProp::Vec("m_ragdoll_origin", 5.0f, 6.0f, 7.0f),
                    ServerProp::Int("m_handle", static_cast<int32_t>(host::NetworkHandle(3, 1))),
                    ServerProp::Int("m_nModelIndex", 12), ServerProp::Int("m_nForceBone", 4),
                    ServerProp::Int("m_nSkin", 2), ServerProp::Vec("m_vecForce", 0.0f, 0.0f, 90.0f),
                    ServerProp::Vec("m_ragdoll_velocity", 10.0f, -20.0f, 30.0f),
                    ServerProp::Vec("m_ragdoll_angles", 0.0f, 90.0f, 0.0f)}));
        // Cleared at once, so that entities created later are not handed this body.
        m_net.SetCreationHook(nullptr);
        EXPECT_EQ(m_net.LastStats().unmatched, 0);
        EXPECT_EQ(m_net.LastStats().mismatched, 0);
        return ragdoll;
    }

    // Only the clock moves; frametime stays at kFrame however far the time jumps. One call
    // therefore fades by one frame at most, even after a gap of several seconds.
    void Think(float now) {
        SetTime(now);
        ClientThinkList()->PerformThinks();
    }

    std::vector<std::unique_ptr<host::FakePhysicsObject>> m_bodies;
};

TEST_F(RagdollWorld, TheTableHasNoBaseAndEveryFieldLands) {
    const NetReceiveTable* table = m_net.FindClass("ragdoll")->m_pRecvTable;
    EXPECT_STREQ(table->GetName(), "DT_qm_ragdoll");
    const char* names[] = {"m_ragdoll_origin", "m_handle",   "m_nModelIndex",      "m_nForceBone",
                           "m_nSkin",          "m_vecForce", "m_ragdoll_velocity", "m_ragdoll_angles"};
    // None of the eight is a base table, so the ragdoll's model slot and skin arrive through its
    // own properties.
    ASSERT_EQ(table->GetNumProps(), 8);
    for (int32_t i = 0; i < 8; ++i) EXPECT_STREQ(table->m_pProps[i].m_pVarName, names[i]);

    ragdoll_client* ragdoll = SendBody(30, false);
    ASSERT_NE(ragdoll, nullptr);
    EXPECT_STREQ(ragdoll->GetClassTypeName(), "ragdoll_client");
    EXPECT_STREQ(ragdoll->GetTypeLabel(), "ragdoll_client");
    EXPECT_EQ(ragdoll->m_ragdoll_origin.z, 7.0f);
    // The packed handle unpacks to the same index and serial, 3 and 1.
    EXPECT_EQ(ragdoll->m_handle, EHandle(3, 1));
    EXPECT_EQ(ragdoll->GetModelSlot(), 12);
    EXPECT_EQ(ragdoll->m_nForceBone, 4);
    EXPECT_EQ(ragdoll->m_nSkin, 2);
    EXPECT_EQ(ragdoll->m_vecForce.z, 90.0f);
    EXPECT_EQ(ragdoll->m_ragdoll_angles.y, 90.0f);
    // Nothing of the entity tables came: the team is as constructed.
    EXPECT_EQ(ragdoll->GetTeamIndex(), 0);
}

TEST_F(RagdollWorld, ABodyIsThrownKeptFifteenSecondsThenFadedAndRemoved) {
    ragdoll_client* ragdoll = SendBody(30, true);
    ASSERT_NE(ragdoll, nullptr);
    // The spin starts at ones so that the zeros below prove it was written.
    Vector velocity, spin(1.0f, 1.0f, 1.0f);
    m_bodies[0]->GetVelocity(&velocity, &spin);
    // The body gets three times the velocity sent: (10, -20, 30) becomes (30, -60, 90).
    EXPECT_FLOAT_EQ(velocity.x, 30.0f);
    EXPECT_FLOAT_EQ(velocity.y, -60.0f);
    EXPECT_FLOAT_EQ(velocity.z, 90.0f);
    EXPECT_FLOAT_EQ(spin.x, 0.0f);
    EXPECT_FLOAT_EQ(spin.z, 0.0f);
    // Creation at 100 plus the default wait of fifteen seconds.
    EXPECT_FLOAT_EQ(ragdoll->removal_time(), 115.0f);

    // At 115 exactly the body is still untouched: fading begins only once the removal time has
    // passed.
    for (float now : {100.0f, 110.0f, 115.0f}) {
        Think(now);
        // An ASSERT, because the lines after it read through the pointer and the body must still
        // exist.
        ASSERT_EQ(ClientEntityList().BaseEntityAtIndex(30), ragdoll);
        EXPECT_EQ(ragdoll->m_clrRender[3], 255);
        EXPECT_EQ(ragdoll->m_nRenderMode, 0);
    }
    // 600 a second at 0.05 s a frame: 30 less each frame.
    Think(115.05f);
    // The first fading frame also switches the render mode, so that the alpha has an effect; until
    // then it was 0.
    EXPECT_EQ(ragdoll->m_nRenderMode, ragdoll_client::kRenderTransAlpha);
    EXPECT_EQ(ragdoll->m_clrRender[3], 225);
    // Counts the frame just run. The limit of 20 keeps the loop from running forever if the body
    // is never removed.
    int32_t frames = 1;
    while (ClientEntityList().BaseEntityAtIndex(30) && frames < 20) {
        // A body still in the list must have more than 2 of alpha left, since at 2 or less it is
        // removed.
        EXPECT_GT(ragdoll->m_clrRender[3], 2);
        // The old count is used for the time and then raised: the first pass thinks at 115.10 and
        // leaves frames at 2.
        Think(115.05f + kFrame * static_cast<float>(frames++));
    }
    // 255 -> 15 after eight frames, then 0: removed at the ninth.
    EXPECT_EQ(frames, 9);
    EXPECT_EQ(ClientEntityList().BaseEntityAtIndex(30), nullptr);
}

TEST_F(RagdollWorld, WithoutAPhysicsObjectABodyIsNotThrownButStillFades) {
    // Set before the body is sent, giving a removal time of 102: 101 is too early to fade and
    // 102.5 is late enough.
    g_ragdoll_timeout.SetIntValue(2);
    ragdoll_client* ragdoll = SendBody(30, false);
    ASSERT_NE(ragdoll, nullptr);
    EXPECT_EQ(ragdoll->GetPhysicsObject(), nullptr);
    Think(101.0f);
    EXPECT_EQ(ragdoll->m_clrRender[3], 255);
    // 248 a frame: 7 left, kept; then nothing left, removed.
    g_ragdoll_fadespeed.SetIntValue(4960);
    Think(102.5f);
    ASSERT_EQ(ClientEntityList().BaseEntityAtIndex(30), ragdoll);
    EXPECT_EQ(ragdoll->m_clrRender[3], 7);
    // 7 less 248 falls below zero; it must end in removal and not wrap round to a high alpha.
    Think(102.55f);
    EXPECT_EQ(ClientEntityList().BaseEntityAtIndex(30), nullptr);

    // Alpha 3 stays, alpha 2 goes.
    ragdoll = SendBody(31, false);
    ASSERT_NE(ragdoll, nullptr);
    g_ragdoll_fadespeed.SetIntValue(20);  // 1 a frame
    // Starting from 4 with steps of 1, the two frames land on 3 and 2, the two sides of the
    // removal limit.
    ragdoll->SetRenderTint(255, 255, 255, 4);
    // Well past this second body's own two-second wait, so the fade begins on this call.
    Think(110.0f);
    EXPECT_EQ(ragdoll->m_clrRender[3], 3);
    Think(110.05f);
    EXPECT_EQ(ClientEntityList().BaseEntityAtIndex(31), nullptr);
}

TEST_F(RagdollWorld, ARemovedBodyStopsItsScrape) {
    host::FakeSoundEmitter emitter;
    // Both globals are needed for the scrape to play. The emitter is local to this test, so they
    // are set back to null before it goes out of scope.
    g_pSoundEmitter = &emitter;
    g_pEngineSound = &m_engine->engineSound;
    ragdoll_client* ragdoll = SendBody(30, true);
    ASSERT_NE(ragdoll, nullptr);
    // Gives the ragdoll a friction slot, which its removal has to free.
    PhysicsCollisionEvents().UpdateFrictionSound(ragdoll, m_bodies[0].get(), "Body.Scrape", nullptr, 1.0f);
    // Compares addresses only and never reads through the pointer, so it can still be asked about
    // the ragdoll after its release.
    auto scraping = [&](const C_BaseEntity* entity) {
        for (int32_t slot = 0; slot < CCollisionEvent::kFrictionSlots; ++slot)
            if (PhysicsCollisionEvents().FrictionEntity(slot) == entity) return true;
        return false;
    };
    ASSERT_TRUE(scraping(ragdoll));
    ASSERT_TRUE(m_net.ReleaseEntity(30));
    EXPECT_FALSE(scraping(ragdoll));
    // Runs while the emitter and the engine sound are still set, before the globals are cleared.
    CSoundEnvelopeController::GetController().ResetAll();
    g_pSoundEmitter = nullptr;
    g_pEngineSound = nullptr;
}

TEST_F(RagdollWorld, TheBreakableCarriesOnlyEntityState) {
    const NetReceiveTable* table = m_net.FindClass("CBreakableNetwork")->m_pRecvTable;
    EXPECT_STREQ(table->GetName(), "DT_Breakable");
    // The single property is the base table; the breakable adds none of its own.
    ASSERT_EQ(table->GetNumProps(), 1);
    EXPECT_STREQ(table->m_pProps[0].m_pDataTable->GetName(), "DT_BaseEntity");
    // Here the team is one table down, directly in the base entity's table.
    C_BaseEntity* breakable = As<CBreakableNetwork>(Create(
        "CBreakableNetwork", 31, {ServerProp::Table("baseclass", {ServerProp::Int("m_iTeamNum", 3)})}));
    ASSERT_NE(breakable, nullptr);
    EXPECT_EQ(m_net.LastStats().unmatched, 0);
    // The two names differ for this class, unlike the resource and the ragdoll, where both calls
    // give the same string.
    EXPECT_STREQ(breakable->GetClassTypeName(), "c_breakable");
    EXPECT_STREQ(breakable->GetTypeLabel(), "CBreakableNetwork");
    EXPECT_EQ(breakable->GetTeamIndex(), 3);
}

}  // namespace
}  // namespace qmtest
