// The game's view model: it sits exactly at the eye where the base view
// model would bob, lag and tilt with the pitch, and its networked and map
// classes.
#include <gtest/gtest.h>

#include <cstring>

#include "entities/c_basecombatweapon.h"
#include "frame/classmap.h"
#include "frame/datachangedqueue.h"
#include "frame/netclasses.h"
#include "frame/networld.h"
#include "game/player/qm_player.h"
#include "game/world/view_model.h"

namespace {

using host::ServerProp;

// The four slots are distinct because everything shares one client entity list. Slots 1 and 5 are
// filled through the network layer, slots 6 and 7 by the constructors of the two Listed classes.
constexpr int32_t kPlayerSlot = 1;
constexpr int32_t kViewModelSlot = 5;
constexpr int32_t kBaseViewModelSlot = 6;
constexpr int32_t kWeaponSlot = 7;

// Made with new instead of through the network layer, so it enters itself in the entity list. Its
// index is set to the same slot it is entered under.
class ListedWeapon : public C_BaseCombatWeapon {
public:
    ListedWeapon() {
        index = kWeaponSlot;
        ClientEntityList().AddNetworkableEntity(this, kWeaponSlot);
    }
};

// The unmodified base view model, entered by hand like the weapon. It is the control for the pose
// test, showing that the chosen frames really do disturb a view model.
class ListedBaseViewModel : public C_BaseViewModel {
public:
    ListedBaseViewModel() {
        index = kBaseViewModelSlot;
        ClientEntityList().AddNetworkableEntity(this, kBaseViewModelSlot);
    }
};

class GameViewModel : public qmtest::NetWorld {
protected:
    void SetUp() override {
        NetWorld::SetUp();
        // The clock starts above zero, and the frame length equals the 0.05 seconds by which the
        // pose test advances the clock between its frames.
        m_engine->globals.curtime = 10.0f;
        m_engine->globals.frametime = 0.05f;
        // The static cast steps down to the entity class, then the dynamic cast checks the real
        // class. A network name bound to another class gives null and stops at the assertion.
        m_player = dynamic_cast<c_qm_player*>(
            static_cast<C_BaseEntity*>(m_net.CreateEntity("qm_player", kPlayerSlot, 1, {})));
        ASSERT_NE(m_player, nullptr);
        C_BasePlayer::SetLocalPlayer(m_player);
        m_weapon = new ListedWeapon;
        // The index property sits inside a nested "baseclass" table, the same shape the receive
        // table has. The later check for zero unmatched properties depends on that nesting.
        m_viewModel = dynamic_cast<c_base_view_model*>(static_cast<C_BaseEntity*>(
            m_net.CreateEntity("base_view_model", kViewModelSlot, 1,
                               {ServerProp::Table("baseclass", {ServerProp::Int("m_nViewModelIndex", 0)})})));
        DataChangedQueue_Deliver();
        ASSERT_NE(m_viewModel, nullptr);
        EXPECT_EQ(m_net.LastStats().unmatched, 0);
        m_base = new ListedBaseViewModel;
        // Both view models get the same owner and weapon, so a difference between their poses can
        // come only from their classes.
        for (C_BaseViewModel* vm :
             {static_cast<C_BaseViewModel*>(m_viewModel), static_cast<C_BaseViewModel*>(m_base)}) {
            vm->m_hOwner = m_player->GetOwnHandle();
            vm->m_hWeapon = m_weapon->GetOwnHandle();
        }
    }
    // The local player is a static, so it is cleared before the base fixture tears its world down.
    // Otherwise it could go on pointing at an entity of a finished test.
    void TearDown() override {
        C_BasePlayer::SetLocalPlayer(nullptr);
        DataChangedQueue_Deliver();
        NetWorld::TearDown();
    }

    c_qm_player* m_player = nullptr;
    ListedWeapon* m_weapon = nullptr;
    c_base_view_model* m_viewModel = nullptr;
    ListedBaseViewModel* m_base = nullptr;
};

TEST_F(GameViewModel, ItsParentRelativePoseIsTheEyesExactlyWhateverTheOwnerDoes) {
    struct Frame {
        Vector eye;
        QAngle angles;
        Vector velocity;
    };
    // Turning, looking up and down, running and falling: each would move
    // the base view model off the eye.
    const Frame frames[] = {
        {Vector(0.0f, 0.0f, 64.0f), QAngle(0.0f, 0.0f, 0.0f), Vector()},
        {Vector(12.5f, -3.0f, 64.0f), QAngle(45.0f, 90.0f, 0.0f), Vector(250.0f, 0.0f, 0.0f)},
        {Vector(30.25f, -9.5f, 40.0f), QAngle(-70.0f, 200.0f, 15.0f), Vector(0.0f, 300.0f, -600.0f)},
        {Vector(-1000.0f, 2048.0f, 7.75f), QAngle(300.0f, -179.0f, -5.0f), Vector(-320.0f, 10.0f, 0.0f)},
    };
    // Gathered over all frames, because a single one, such as the first with no velocity and level
    // angles, need not move the base view model.
    bool baseMoved = false;
    for (const Frame& f : frames) {
        m_engine->globals.curtime += 0.05f;
        m_player->m_vecVelocity = f.velocity;
        // The player's origin stays 64 units below the eye. In the third frame an eye height of 40
        // puts the origin at -24.
        m_player->SetWorldPosition(f.eye - Vector(0.0f, 0.0f, 64.0f));
        m_viewModel->PlaceInView(m_player, f.eye, f.angles);
        // The comparison is exact on purpose. An offset added and taken away again could leave a
        // rounding error, and normalising the last frame's pitch of 300 to -60 would fail too.
        EXPECT_EQ(m_viewModel->GetParentRelativePosition(), f.eye);
        EXPECT_EQ(m_viewModel->GetParentRelativeRotation().x, f.angles.x);
        EXPECT_EQ(m_viewModel->GetParentRelativeRotation().y, f.angles.y);
        EXPECT_EQ(m_viewModel->GetParentRelativeRotation().z, f.angles.z);

        m_base->PlaceInView(m_player, f.eye, f.angles);
        baseMoved = baseMoved || !(m_base->GetParentRelativePosition() == f.eye);
    }
    EXPECT_TRUE(baseMoved) << "the frames are ones the base view model's lag answers";
}

TEST_F(GameViewModel, ThePlayerPlacesItAtTheEyeAndNeverWithTheCamera) {
    // The player reaches its view models through these handles, so the fixture's view model has to
    // be put in one before PlaceViewModels can find it.
    m_player->m_hViewModel[0] = m_viewModel->GetOwnHandle();
    EXPECT_FALSE(m_viewModel->follows_camera());
    const Vector eye(5.0f, 6.0f, 70.0f);
    const QAngle angles(-30.0f, 120.0f, 0.0f);
    m_player->PlaceViewModels(eye, angles);
    EXPECT_EQ(m_viewModel->GetParentRelativePosition(), eye);
    EXPECT_EQ(m_viewModel->GetParentRelativeRotation().x, angles.x);
    EXPECT_EQ(m_viewModel->GetParentRelativeRotation().y, angles.y);
}

TEST_F(GameViewModel, NetworkedAndMapClassesMakeTheGamesViewModel) {
    NetClassEntry* entry = m_viewModel->GetNetClassEntry();
    ASSERT_NE(entry, nullptr);
    EXPECT_STREQ(entry->GetName(), "base_view_model");
    const NetReceiveTable* table = entry->m_pRecvTable;
    ASSERT_NE(table, nullptr);
    EXPECT_STREQ(table->GetName(), "DT_base_view_model");
    // The single property is the nested base table, so the class networks no fields of its own.
    // Adding one to the class changes this count.
    ASSERT_EQ(table->GetNumProps(), 1);
    EXPECT_STREQ(table->GetProp(0)->m_pVarName, "baseclass");
    EXPECT_EQ(table->GetProp(0)->m_pDataTable, &DT_BaseViewModel::g_RecvTable);
    EXPECT_STREQ(m_viewModel->GetClassTypeName(), "base_view_model");
    EXPECT_STREQ(m_viewModel->GetTypeLabel(), "c_base_view_model");

    // The lookup goes from class name to map name, while the size and the creation below go from
    // map name to class.
    EXPECT_STREQ(Get_ClassMap()->Lookup("base_view_model"), "qm_viewmodel");
    EXPECT_EQ(Get_ClassMap()->GetObjectSize("qm_viewmodel"), static_cast<int32_t>(sizeof(c_base_view_model)));
    // The test owns this object, since its index of -1 shows it was never entered in the entity
    // list.
    std::unique_ptr<C_BaseEntity> made(Get_ClassMap()->CreateByMapName("qm_viewmodel"));
    ASSERT_NE(dynamic_cast<c_base_view_model*>(made.get()), nullptr);
    EXPECT_EQ(made->index, -1) << "made, not entered anywhere";
}

}  // namespace
