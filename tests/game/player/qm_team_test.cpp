// The game's teams through the host's decoder: their table and names, and
// the upgrade level they count from their upgrade buildings after each
// update and then twice a second, or take from "dev_upgrade_count".
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "frame/clientthinklist.h"
#include "frame/networld.h"
#include "game/player/c_qm_team.h"
#include "game/world/structure.h"
#include "lattice/convar.h"

namespace qmtest {
namespace {

using host::ServerProp;
using host::ServerPropList;

// The fixture owns the buildings and leaves the counting to the code under test. A test appends
// buildings to the global lists, sends teams through the decoder and moves the clock with ThinkAt,
// since a team's level changes only when it thinks.
class QmTeamWorld : public NetWorld {
protected:
    // The console variable and the per-team lists are globals that outlive the fixture. They are
    // reset here, before m_upgrades is destroyed with the fixture, so that neither a forced level
    // nor a pointer to a dead building reaches the next test.
    void TearDown() override {
        dev_upgrade_count.ResetToDefault();
        for (auto& list : g_team_upgrades) list.RemoveAll();
        NetWorld::TearDown();
    }

    // The team number and name travel in the nested "baseclass" table, the rest beside it. The
    // fixed 120 and 900 are read back by the first test.
    c_qm_team* SendTeam(int32_t index, int32_t number, int32_t inUse = 1) {
        IClientNetworkable* n = m_net.CreateEntity(
            "qm_team", index, 1,
            {ServerProp::Table("baseclass", {ServerProp::Int("m_iTeamNum", number),
                                             ServerProp::String("m_szTeamname", "Ants")}),
             ServerProp::Int("m_in_use", inUse), ServerProp::Int("m_resources_current", 120),
             ServerProp::Int("m_resources_total", 900)});
        EXPECT_EQ(m_net.LastStats().unmatched, 0);
        EXPECT_EQ(m_net.LastStats().mismatched, 0);
        return static_cast<c_qm_team*>(n);
    }

    // An upgrade building of the team, finished or still growing.
    c_upgrade* AddUpgrade(int32_t team, bool built) {
        // Each building has its own allocation, so its address stays valid in the team list when
        // this vector grows.
        m_upgrades.push_back(std::make_unique<c_upgrade>());
        c_upgrade* upgrade = m_upgrades.back().get();
        if (!built) {
            // A long grow, started the way bone setup starts it.
            upgrade->m_nRenderFX = c_animating::kEffectGrow;
            upgrade->m_effect_start = m_engine->globals.curtime;
            // The tests move the clock by a few seconds at most, so a grow of 1000 seconds cannot
            // end by itself; FinishGrowing has to end it.
            upgrade->m_effect_duration = 1000.0f;
            RunBoneEffects(upgrade);
        }
        // The team number is used directly as the index, so it must be one that has a list.
        g_team_upgrades[team].Append(upgrade);
        return upgrade;
    }

    // A grow with no duration left ends at the next bone setup.
    static void FinishGrowing(c_upgrade* upgrade) {
        upgrade->m_effect_duration = 0.0f;
        RunBoneEffects(upgrade);
    }

    // The matrix is a throwaway: only the effect state that the call leaves in the upgrade matters
    // here.
    static void RunBoneEffects(c_upgrade* upgrade) {
        Matrix3x4 root = {};
        upgrade->ApplyRootBoneEffects(root);
    }

    // The clock moves first, because the pass decides which thinks are due from the current time.
    void ThinkAt(float now) {
        m_engine->globals.curtime = now;
        ClientThinkList()->PerformThinks();
    }

    std::vector<std::unique_ptr<c_upgrade>> m_upgrades;
};

TEST_F(QmTeamWorld, TheTeamArrivesWithItsTableAndNames) {
    NetClassEntry* entry = m_net.FindClass("qm_team");
    ASSERT_NE(entry, nullptr);
    const NetReceiveTable* table = entry->m_pRecvTable;
    EXPECT_STREQ(table->GetName(), "DT_qm_team");
    const char* names[] = {"baseclass", "m_in_use", "m_resources_current", "m_resources_total"};
    const NetPropType types[] = {DPT_DataTable, DPT_Int, DPT_Int, DPT_Int};
    // This has to stop the test on a mismatch, as the loop below indexes four properties.
    ASSERT_EQ(table->GetNumProps(), 4);
    for (int32_t i = 0; i < 4; ++i) {
        EXPECT_STREQ(table->m_pProps[i].m_pVarName, names[i]);
        EXPECT_EQ(table->m_pProps[i].m_RecvType, types[i]);
    }
    EXPECT_STREQ(table->m_pProps[0].m_pDataTable->GetName(), "DT_Team");

    c_qm_team* team = SendTeam(40, 3);
    ASSERT_NE(team, nullptr);
    EXPECT_STREQ(team->GetClassTypeName(), "c_qm_team");
    EXPECT_STREQ(team->GetTypeLabel(), "c_qm_team");
    EXPECT_EQ(team->GetNetClassEntry(), entry);
    EXPECT_EQ(team->GetTeamNumber(), 3);
    EXPECT_STREQ(team->GetTeamNameText(), "Ants");
    EXPECT_EQ(team->m_resources_current, 120);
    EXPECT_EQ(team->m_resources_total, 900);
    EXPECT_TRUE(team->is_in_use());
    EXPECT_EQ(Team_FindByNumber(3), team);

    ASSERT_TRUE(m_net.UpdateEntity(40, {ServerProp::Int("m_in_use", 0)}));
    EXPECT_FALSE(team->is_in_use());
    // Any value other than zero means in use, negative ones included.
    ASSERT_TRUE(m_net.UpdateEntity(40, {ServerProp::Int("m_in_use", -7)}));
    EXPECT_TRUE(team->is_in_use());

    EXPECT_STREQ(dev_upgrade_count.GetDefault(), "0");
    // Both bits of the mask must be set; other flags may be present.
    EXPECT_EQ(dev_upgrade_count.Flags() & 0x2100, 0x2100);
}

TEST_F(QmTeamWorld, OnlyTheTeamsFinishedUpgradesCount) {
    AddUpgrade(2, true);
    AddUpgrade(2, false);  // still growing
    AddUpgrade(3, true);   // another team's
    // An empty entry must be skipped, neither counted nor followed. List 2 then holds one
    // finished, one growing and one null entry, which makes a level of 1.
    g_team_upgrades[2].Append(nullptr);
    c_qm_team* ants = SendTeam(40, 2);
    c_qm_team* termites = SendTeam(41, 3);
    c_qm_team* wasps = SendTeam(42, 4);
    c_qm_team* odd = SendTeam(43, 9);  // a number without a list
    ASSERT_TRUE(ants && termites && wasps && odd);
    ThinkAt(1.0f);
    EXPECT_EQ(ants->get_upgrade_level(), 1);
    EXPECT_EQ(termites->get_upgrade_level(), 1);
    EXPECT_EQ(wasps->get_upgrade_level(), 0);
    EXPECT_EQ(odd->get_upgrade_level(), 0);
}

// The clock starts at 10.0. The think at 10.0 sets the next one for 10.5, so 10.4 still shows the
// old level and 10.5 the new one.
TEST_F(QmTeamWorld, TheTeamThinksAfterEachUpdateThenEveryHalfSecond) {
    m_engine->globals.curtime = 10.0f;
    c_qm_team* team = SendTeam(40, 2);
    ASSERT_NE(team, nullptr);
    AddUpgrade(2, true);
    // Not counted on the update itself, but at the next think pass.
    EXPECT_EQ(team->get_upgrade_level(), 0);
    ThinkAt(10.0f);
    EXPECT_EQ(team->get_upgrade_level(), 1);

    // The next count waits half a second.
    c_upgrade* growing = AddUpgrade(2, false);
    // The building is finished before the pass at 10.4, so only the schedule can explain why it is
    // not counted there.
    FinishGrowing(growing);
    ThinkAt(10.4f);
    EXPECT_EQ(team->get_upgrade_level(), 1);
    ThinkAt(10.5f);
    EXPECT_EQ(team->get_upgrade_level(), 2);

    // An update brings the count forward.
    AddUpgrade(2, true);
    // The changed field has nothing to do with upgrades: the update itself makes the think due at
    // 10.6, ahead of the regular 11.0.
    ASSERT_TRUE(m_net.UpdateEntity(40, {ServerProp::Int("m_resources_current", 5)}));
    ThinkAt(10.6f);
    EXPECT_EQ(team->get_upgrade_level(), 3);
    ThinkAt(10.7f);
    EXPECT_EQ(team->get_upgrade_level(), 3);
}

// The passes lie half a second apart, so the team's regular think is due at each of them.
TEST_F(QmTeamWorld, TheDeveloperCountReplacesTheLevelUntilItIsZeroAgain) {
    AddUpgrade(2, true);
    AddUpgrade(2, true);
    c_qm_team* team = SendTeam(40, 2);
    ASSERT_NE(team, nullptr);
    ThinkAt(1.0f);
    EXPECT_EQ(team->get_upgrade_level(), 2);

    dev_upgrade_count.SetIntValue(3);
    ThinkAt(1.5f);
    EXPECT_EQ(team->get_upgrade_level(), 3);
    // With the list empty a real count would give 0, so a level that stays at 3 comes from the
    // variable.
    g_team_upgrades[2].RemoveAll();
    ThinkAt(2.0f);
    EXPECT_EQ(team->get_upgrade_level(), 3);

    // Back to the count, but only at the next think.
    dev_upgrade_count.SetIntValue(0);
    // One building makes the real count 1, which differs from both the forced 3 and the earlier 2.
    AddUpgrade(2, true);
    EXPECT_EQ(team->get_upgrade_level(), 3);
    ThinkAt(2.5f);
    EXPECT_EQ(team->get_upgrade_level(), 1);

    // Only zero means "count the buildings"; a negative value is taken as it is, without clamping.
    dev_upgrade_count.SetIntValue(-2);
    ThinkAt(3.0f);
    EXPECT_EQ(team->get_upgrade_level(), -2);
}

}  // namespace
}  // namespace qmtest
