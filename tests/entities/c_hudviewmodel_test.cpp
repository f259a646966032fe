// The HUD view model: its networked and map classes, and the owner rule
// that keeps it from living spectators and unassigned players.
#include <gtest/gtest.h>

#include <cstring>

#include "enginebinding.h"
#include "entities/c_baseplayer.h"
#include "entities/c_hudviewmodel.h"
#include "frame/cliententitylist.h"
#include "frame/netclasses.h"
#include "host/fakeengine.h"

namespace qmtest {
namespace {

constexpr int32_t kOwnerIndex = 1;
constexpr int32_t kViewModelIndex = 5;

// Adding itself to the entity list is what makes the handle from GetOwnHandle resolve, so the view
// model can find its owner through m_hOwner as it would in play.
class ListedPlayer : public C_BasePlayer {
public:
    explicit ListedPlayer(int32_t entityIndex) {
        index = entityIndex;
        ClientEntityList().AddNetworkableEntity(this, entityIndex);
    }
};

// Stands in for any model: the draw test only asks whether there is one.
const char kAnyModel = 0;

class ListedHudViewModel : public C_HudViewModel {
public:
    ListedHudViewModel() {
        index = kViewModelIndex;
        ClientEntityList().AddNetworkableEntity(this, kViewModelIndex);
        m_Model = reinterpret_cast<const model_t*>(&kAnyModel);
    }
};

// The owner has to exist before the view model's handle can be taken from it. TearDown deletes
// both entities while the engine interfaces are still bound, and unbinds last.
class HudViewModelTest : public ::testing::Test {
protected:
    void SetUp() override {
        BindEngineInterfaces(m_engine);
        m_owner = new ListedPlayer(kOwnerIndex);
        m_viewModel = new ListedHudViewModel;
        m_viewModel->m_hOwner = m_owner->GetOwnHandle();
    }
    void TearDown() override {
        delete m_viewModel;
        delete m_owner;
        UnbindEngineInterfaces();
    }

    host::FakeEngine m_engine;
    ListedPlayer* m_owner = nullptr;
    ListedHudViewModel* m_viewModel = nullptr;
};

TEST_F(HudViewModelTest, ConstructionClearsNoDraw) {
    EXPECT_EQ(m_viewModel->m_fEffects & EF_NODRAW, 0);
    // Team 2 takes the owner rule out of the result, so only the cleared flag and the present
    // model decide it.
    m_owner->m_iTeamNum = 2;
    EXPECT_TRUE(m_viewModel->WantsToDraw());
}

// The owner hides the model only when both conditions hold: alive, and on team 0 or 1. A dead
// player on team 1 therefore still gets it, as does a living one on team 2.
TEST_F(HudViewModelTest, HiddenOnlyForALivingOwnerOffThePlayingTeams) {
    struct Case {
        const char* label;
        int32_t team;
        bool alive;
        bool expected;
    };
    const Case cases[] = {
        {"living spectator", 1, true, false},
        {"living unassigned", 0, true, false},
        {"joins team 2", 2, true, true},
        {"team 3", 3, true, true},
        {"team 4", 4, true, true},
        {"dead spectator", 1, false, true},
        {"dead unassigned", 0, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        m_owner->m_iTeamNum = c.team;
        // Life state 0 stands for a living owner here and 2 for a dead one.
        m_owner->m_lifeState = c.alive ? 0 : 2;
        EXPECT_EQ(m_viewModel->WantsToDraw(), c.expected);
    }

    // Without an owner only the usual test counts; it still applies.
    m_viewModel->m_hOwner = EHandle();
    EXPECT_TRUE(m_viewModel->WantsToDraw());
    m_viewModel->m_fEffects |= EF_NODRAW;
    EXPECT_FALSE(m_viewModel->WantsToDraw());
    // The flag is cleared again so that the render mode alone accounts for the last refusal.
    m_viewModel->m_fEffects &= ~EF_NODRAW;
    m_viewModel->m_nRenderMode = kRenderNone;
    EXPECT_FALSE(m_viewModel->WantsToDraw());
}

TEST_F(HudViewModelTest, NetworkedAndMapClassesMakeAHudViewModel) {
    NetClassEntry* entry = nullptr;
    // The walk does not stop at a match, so with duplicate names the last entry in the list would
    // be the one compared.
    for (NetClassEntry* e = ClientClassList_Head(); e; e = e->m_pNext)
        if (std::strcmp(e->GetName(), "CHudViewModel") == 0) entry = e;
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(m_viewModel->GetNetClassEntry(), entry);

    const NetReceiveTable* table = entry->m_pRecvTable;
    ASSERT_NE(table, nullptr);
    EXPECT_STREQ(table->GetName(), "DT_HudViewModel");
    // The single property is the link to the base table, so the class receives no fields of its
    // own beyond the predicted view model's.
    ASSERT_EQ(table->GetNumProps(), 1);
    EXPECT_STREQ(table->GetProp(0)->m_pVarName, "baseclass");
    EXPECT_EQ(table->GetProp(0)->m_pDataTable, &DT_PredictedViewModel::g_RecvTable);

    IClientNetworkable* networked = entry->m_pCreateFn(7, 3);
    ASSERT_NE(networked, nullptr);
    auto* created = dynamic_cast<C_HudViewModel*>(networked);
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(created->GetEntityIndex(), 7);
    EXPECT_STREQ(created->GetClassTypeName(), "C_HudViewModel");
    EXPECT_STREQ(created->GetTypeLabel(), "CHudViewModel");
    // An entity made by the network class's create function is given up through its networkable
    // interface, while the one made by map name below is deleted directly.
    networked->NetworkRelease();

    C_BaseEntity* byName = C_BaseEntity::CreateEntityFromName("hud_viewmodel");
    ASSERT_NE(byName, nullptr);
    EXPECT_NE(dynamic_cast<C_HudViewModel*>(byName), nullptr);
    delete byName;
}

}  // namespace
}  // namespace qmtest
