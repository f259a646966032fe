// The ant worker's sensor: the direction toward a target from the eight
// points around the eye (code order, "at most"), who is sensed within the
// 2500 units and who never is, the half-second look with its stamina and
// "swing", and put-away.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frame/datachangedqueue.h"
#include "frame/netclasses.h"
#include "frame/recvprops.h"
#include "game/weapons/weapon_ant_worker_sensor.h"
#include "tests/game/weapons/weapontestworld.h"

namespace {

using namespace weapontest;
using host::ServerProp;
namespace wq = qm::weapon;

TEST(SensorDirection, TheLastOfTheNearestPointsInCodeOrderWins) {
    // Eye at the origin looking along +x: right is -y, up is +z.
    const Vector eye(0.0f, 0.0f, 0.0f);
    const Vector right(0.0f, -1.0f, 0.0f);
    const Vector up(0.0f, 0.0f, 1.0f);
    struct Case {
        Vector target;
        int32_t activity;
    };
    const Case cases[] = {
        {Vector(1000.0f, 0.0f, 0.0f), wq::ACT_VM_MIDDLE},
        {Vector(100.0f, -50.0f, 0.0f), wq::ACT_VM_RIGHT},
        {Vector(100.0f, 50.0f, 0.0f), wq::ACT_VM_LEFT},
        {Vector(100.0f, 0.0f, -50.0f), wq::ACT_VM_TOP},
        {Vector(100.0f, 0.0f, 50.0f), wq::ACT_VM_BOTTOM},
        {Vector(100.0f, -50.0f, -50.0f), wq::ACT_VM_TOP_RIGHT},
        {Vector(100.0f, 50.0f, -50.0f), wq::ACT_VM_TOP_LEFT},
        {Vector(100.0f, -50.0f, 50.0f), wq::ACT_VM_BOTTOM_RIGHT},
        {Vector(100.0f, 50.0f, 50.0f), wq::ACT_VM_BOTTOM_LEFT},
        // As near to eye + right as to eye + right - up: the later code wins.
        {Vector(100.0f, -50.0f, -5.0f), wq::ACT_VM_TOP_RIGHT},
        // On the eye itself every point is farther.
        {Vector(0.0f, 0.0f, 0.0f), wq::ACT_VM_MIDDLE},
    };
    for (const Case& c : cases)
        EXPECT_EQ(wq::sensor_activity(wq::sensor_direction(eye, right, up, c.target)), c.activity)
            << c.target.x << " " << c.target.y << " " << c.target.z;
    EXPECT_EQ(wq::sensor_activity(-1), wq::ACT_VM_MIDDLE);
    EXPECT_EQ(wq::sensor_activity(9), wq::ACT_VM_MIDDLE);
}

constexpr float kPerSecond = 10.0f;  // half a second's look costs 5

class Sensor : public WeaponWorld {
protected:
    void SetUp() override {
        WeaponWorld::SetUp();
        Script("weapon_ant_worker_sensor",
               "\"primary_weapon\" { \"stamina\" \"50\" \"stamina_per_second\" \"10\"\n"
               "  \"sound\" { \"swing\" \"Jaw.Swing\" } }\n");
        m_sensor = new C_WeaponAntWorkerSensor;
        EXPECT_TRUE(m_sensor->InitNetworked(kWeaponIndex, 1));
        m_sensor->LoadAssets();
        m_sensor->AssignOwner(m_local);
        m_sensor->SetModelByName(kViewModel);
        m_local->m_stamina = 100.0f;
    }
    void TearDown() override {
        m_sensor->NetworkRelease();
        for (c_qm_player* p : m_players) p->NetworkRelease();
        WeaponWorld::TearDown();
    }
    c_qm_player* Other(int32_t team, const Vector& origin) {
        c_qm_player* p =
            Player(kFirstTargetIndex + 20 + static_cast<int32_t>(m_players.size()), team, origin);
        m_players.push_back(p);
        return p;
    }
    // One look, with the next one due now.
    int32_t Look() {
        m_sensor->m_next_sense = 0.0f;
        m_local->m_nButtons = WEAPON_BTN_ATTACK;
        m_sensor->ThinkAfterFrame();
        return m_sensor->GetIdealActivity();
    }

    C_WeaponAntWorkerSensor* m_sensor = nullptr;
    std::vector<c_qm_player*> m_players;
};

TEST_F(Sensor, TableNamesAndTheReceivedVision) {
    const NetReceiveTable& table = DT_WeaponAntWorkerSensor::g_RecvTable;
    ASSERT_EQ(table.GetNumProps(), 2);
    EXPECT_EQ(table.GetProp(0)->m_pDataTable, &DT_base_combat_weapon::g_RecvTable);
    EXPECT_STREQ(table.GetProp(1)->m_pVarName, "m_active");
    auto* received = dynamic_cast<C_WeaponAntWorkerSensor*>(static_cast<C_BaseEntity*>(
        m_net->CreateEntity("CWeaponAntWorkerSensor", 40, 1, {ServerProp::Int("m_active", 1)})));
    DataChangedQueue_Deliver();
    ASSERT_NE(received, nullptr);
    EXPECT_EQ(received->m_active, 1);
    EXPECT_FALSE(received->m_costs_stamina);
    EXPECT_EQ(received->weapon_id(), 4);
}

TEST_F(Sensor, TheNearestEnemyStrictlyWithinRangeIsSensed) {
    const Vector eye = Eye();
    // Exactly at the range: not sensed.
    c_qm_player* far = Other(3, eye + Vector(2500.0f, 0.0f, 0.0f));
    EXPECT_EQ(Look(), ACT_VM_IDLE);
    // Just inside, straight ahead.
    far->SetParentRelativePosition(eye + Vector(2499.0f, 0.0f, 0.0f));
    EXPECT_EQ(Look(), wq::ACT_VM_MIDDLE);
    // A nearer enemy off to the right takes over from the one ahead.
    Other(3, eye + Vector(300.0f, -200.0f, 0.0f));
    EXPECT_EQ(Look(), wq::ACT_VM_RIGHT);
}

TEST_F(Sensor, MatesSpectatorsTheDeadAndPropsAreNeverSensed) {
    const Vector eye = Eye();
    struct Case {
        const char* what;
        bool sensed;
    };
    // Each stands alone to the left of the aim.
    const Vector left = eye + Vector(300.0f, 200.0f, 0.0f);
    auto place = [&](int which) -> C_BaseEntity* {
        switch (which) {
            case 0:
                return Other(2, left);
            case 1:
                return Other(1, left);
            case 2: {
                c_qm_player* dead = Other(3, left);
                dead->m_lifeState = 1;
                return dead;
            }
            case 3: {
                Target* prop = MakeTarget(left, 4.0f);
                prop->SetTeamIndex(3);
                return prop;
            }
            case 4: {
                Target* creature = MakeTarget(left, 4.0f);
                creature->SetTeamIndex(3);
                creature->character = true;
                return creature;
            }
            default:
                return Other(4, left);
        }
    };
    const Case cases[] = {{"team mate", false},  {"spectator", false},      {"dead enemy", false},
                          {"enemy prop", false}, {"enemy character", true}, {"wasp", true}};
    for (int i = 0; i < static_cast<int>(std::size(cases)); ++i) {
        SCOPED_TRACE(cases[i].what);
        C_BaseEntity* entity = place(i);
        EXPECT_EQ(Look(), cases[i].sensed ? wq::ACT_VM_LEFT : ACT_VM_IDLE);
        // Sent far away before the next case.
        entity->SetParentRelativePosition(eye + Vector(0.0f, 0.0f, -10000.0f));
        m_engine.partition.ElementMoved(entity->CollisionProp()->GetPartitionHandle(),
                                        Vector(-1.0f, -1.0f, -10001.0f), Vector(1.0f, 1.0f, -9999.0f));
    }
}

TEST_F(Sensor, TooLittleStaminaLooksAtNothingAndPaysNothing) {
    Other(3, Eye() + Vector(500.0f, 0.0f, 0.0f));
    m_local->m_stamina = 4.5f;
    const size_t mark = SoundMark();
    EXPECT_EQ(Look(), ACT_VM_IDLE);
    EXPECT_FLOAT_EQ(m_local->m_stamina, 4.5f);
    EXPECT_TRUE(Waves(mark).empty());
    m_local->m_stamina = 5.0f;
    EXPECT_EQ(Look(), wq::ACT_VM_MIDDLE);
    EXPECT_FLOAT_EQ(m_local->m_stamina, 0.0f);
}

TEST_F(Sensor, HoldingLooksTwiceASecondAndLettingGoIdles) {
    Other(3, Eye() + Vector(500.0f, 0.0f, 0.0f));
    const size_t mark = SoundMark();
    m_local->m_nButtons = WEAPON_BTN_ATTACK;
    // Eight frames of an eighth of a second: looks at 0 and 0.5 s.
    for (int i = 0; i < 8; ++i) {
        m_sensor->ThinkAfterFrame();
        Advance(0.125f);
    }
    EXPECT_EQ(Waves(mark), (std::vector<std::string>{"Jaw.Swing.wav", "Jaw.Swing.wav"}));
    EXPECT_FLOAT_EQ(m_local->m_stamina, 100.0f - 2.0f * 0.5f * kPerSecond);
    EXPECT_EQ(m_sensor->GetIdealActivity(), wq::ACT_VM_MIDDLE);

    m_local->m_nButtons = 0;
    m_sensor->ThinkAfterFrame();
    EXPECT_EQ(m_sensor->GetIdealActivity(), ACT_VM_IDLE);
    EXPECT_FLOAT_EQ(m_local->m_stamina, 90.0f);
}

TEST_F(Sensor, PuttingAwayClearsTheVisionAndTheNextLook) {
    m_sensor->m_active = 1;
    m_sensor->m_next_sense = Now() + 0.4f;
    m_sensor->PutAway(nullptr);
    EXPECT_EQ(m_sensor->m_active, 0);
    EXPECT_EQ(m_sensor->m_next_sense, 0.0f);
}

}  // namespace
