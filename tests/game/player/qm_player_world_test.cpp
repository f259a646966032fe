// The game's player among the game's other classes: rules named through
// "GameRulesCreation" give its hull and decide which groups its sweeps meet,
// and its avatar handle resolves to the avatar entity the server sent.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "frame/datachangedqueue.h"
#include "frame/gamerules.h"
#include "frame/networld.h"
#include "frame/tracefilters.h"
#include "game/player/icon.h"
#include "game/player/qm_player.h"
#include "game/world/c_game_rules.h"
#include "host/stringtables.h"

namespace qmtest {
namespace {

using host::ServerProp;

class PlayerWorld : public NetWorld {
protected:
    void SetUp() override {
        NetWorld::SetUp();
        m_engine->globals.curtime = 10.0f;
        m_engine->globals.frametime = 0.1f;
        m_table = m_tables.CreateStringTable("GameRulesCreation");
        InstallGameRulesTableHook(&m_tables);
        ASSERT_TRUE(m_table->HasCallback());
    }
    void TearDown() override {
        DataChangedQueue_Deliver();
        NetWorld::TearDown();
        GameRules_ModuleShutdown();
    }

    void NameRules(const std::string& entry, const char* className) {
        m_table->AddString(entry, className, static_cast<int32_t>(std::strlen(className) + 1));
    }

    c_qm_player* CreatePlayer(int32_t index, const host::ServerPropList& props = {}) {
        IClientNetworkable* made = m_net.CreateEntity("qm_player", index, 1, props);
        DataChangedQueue_Deliver();
        EXPECT_EQ(m_net.LastStats().unmatched, 0);
        return dynamic_cast<c_qm_player*>(static_cast<C_BaseEntity*>(made));
    }
    void Update(int32_t index, const host::ServerPropList& props) {
        ASSERT_TRUE(m_net.UpdateEntity(index, props));
        DataChangedQueue_Deliver();
    }
    icon* CreateAvatar(int32_t index, int32_t serial, const char* account) {
        IClientNetworkable* made =
            m_net.CreateEntity("icon", index, serial, {ServerProp::String("m_tavri_id", account)});
        return dynamic_cast<icon*>(static_cast<C_BaseEntity*>(made));
    }

    host::FakeNetworkStringTableContainer m_tables;
    host::FakeNetworkStringTable* m_table = nullptr;
};

TEST_F(PlayerWorld, ASpawnedPlayerTakesItsCasteHullAndRebuildsItAtTheNextThink) {
    NameRules("gamerules", "game_rules");
    c_game_rules* rules = Get_GameRules();
    ASSERT_NE(rules, nullptr);
    const GameRulesViewVectors* vectors = rules->GetHullTable();
    ASSERT_NE(vectors, nullptr);

    // Nothing sent for the avatar: the handle is the server's "none".
    c_qm_player* p = CreatePlayer(
        2, {ServerProp::Int("m_current_class", 3), ServerProp::Vec("m_wall_normal", 0.0f, 1.0f, 0.0f)});
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->m_icon.ToInt(), 0xFFFFFFFFu);
    EXPECT_EQ(p->m_wall_normal, Vector(0.0f, 1.0f, 0.0f));

    p->SpawnLocal();
    EXPECT_EQ(p->m_icon.ToInt(), 0xFFFFFFFFu);
    EXPECT_EQ(icon::resolve(p->m_icon), nullptr);
    EXPECT_EQ(p->hull_class(), 1);
    EXPECT_EQ(p->m_wall_normal, Vector(0.0f, 0.0f, 1.0f));
    // A medic's body (120 wide, 50 high), whatever the rules' player hull.
    const float r = 0.35f * 120.0f;
    EXPECT_NE(p->hull().standing_maxs, vectors->m_vHullMax);
    EXPECT_EQ(p->hull().standing_mins, Vector(-r, -r, 0.0f));
    EXPECT_EQ(p->hull().standing_maxs, Vector(r, r, 50.0f));
    EXPECT_EQ(p->hull().crouched_maxs, Vector(r, r, 0.0f));
    EXPECT_FLOAT_EQ(p->hull().standing_view.y, 0.85f * r);
    EXPECT_FLOAT_EQ(p->hull().standing_view.z, 30.0f);
    EXPECT_FLOAT_EQ(p->hull().camera_pivot.z, 15.0f);
    // Spawn fits the collision box to the hull.
    EXPECT_EQ(p->CollisionProp()->GetBoxMaxs(), Vector(r, r, 50.0f));

    // A new class waits for the think: the update alone leaves the hull
    // class where spawn put it.
    Update(2, {ServerProp::Int("m_current_class", 17)});
    EXPECT_EQ(p->hull_class(), 1);
    p->RunClientThink();
    EXPECT_EQ(p->hull_class(), 17);
}

TEST_F(PlayerWorld, TheAvatarHandleResolvesOnlyToTheLiveAvatarItNames) {
    icon* avatar = CreateAvatar(12, 1, "a_very_long_account_identifier");
    ASSERT_NE(avatar, nullptr);
    c_qm_player* p =
        CreatePlayer(1, {ServerProp::Int("m_auth_image", 5),
                         ServerProp::Int("m_icon", static_cast<int32_t>(host::NetworkHandle(12, 1)))});
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(icon::resolve(p->m_icon), avatar);
    EXPECT_STREQ(icon::resolve(p->m_icon)->m_tavri_id, "a_very_long_account");

    // A handle naming a player is no avatar.
    c_qm_player* other = CreatePlayer(3);
    ASSERT_NE(other, nullptr);
    Update(1, {ServerProp::Int("m_icon", static_cast<int32_t>(host::NetworkHandle(3, 1)))});
    EXPECT_EQ(p->m_icon.GetEntryIndex(), 3);
    EXPECT_EQ(icon::resolve(p->m_icon), nullptr);

    // The avatar leaves and another takes its slot with a new serial: the
    // player's old handle names neither.
    Update(1, {ServerProp::Int("m_icon", static_cast<int32_t>(host::NetworkHandle(12, 1)))});
    m_net.ReleaseEntity(12);
    EXPECT_EQ(icon::resolve(p->m_icon), nullptr);
    icon* next = CreateAvatar(12, 2, "next");
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(icon::resolve(p->m_icon), nullptr);
    Update(1, {ServerProp::Int("m_icon", static_cast<int32_t>(host::NetworkHandle(12, 2)))});
    EXPECT_EQ(icon::resolve(p->m_icon), next);
}

TEST_F(PlayerWorld, TheGameRulesDecideWhichGroupsAPlayersSweepsMeet) {
    c_qm_player* mover = CreatePlayer(1);
    c_qm_player* other = CreatePlayer(2);
    ASSERT_NE(mover, nullptr);
    ASSERT_NE(other, nullptr);
    constexpr int32_t kMask = kTraceMaskMonsterBit;

    struct Case {
        int32_t sweepGroup;
        int32_t otherGroup;
        bool gameRulesHit;
        bool baseRulesHit;
    };
    // The two pairs the game changes, and one it leaves to the base rule.
    const Case cases[] = {
        {8, 11, false, true}, {11, 8, false, true}, {13, 13, true, false}, {8, 8, true, true}};

    NameRules("gamerules", "game_rules");
    ASSERT_NE(Get_GameRules(), nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.sweepGroup << " against " << c.otherGroup);
        other->m_CollisionGroup = c.otherGroup;
        CTraceFilterSimple filter(mover, c.sweepGroup);
        EXPECT_EQ(filter.ShouldHitEntity(other, kMask), c.gameRulesHit);
    }

    // Rules of another class put the base rule back.
    NameRules("other", "CMultiplayRules");
    ASSERT_EQ(Get_GameRules(), nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.sweepGroup << " against " << c.otherGroup << ", base rules");
        other->m_CollisionGroup = c.otherGroup;
        CTraceFilterSimple filter(mover, c.sweepGroup);
        EXPECT_EQ(filter.ShouldHitEntity(other, kMask), c.baseRulesHit);
    }
}

}  // namespace
}  // namespace qmtest
