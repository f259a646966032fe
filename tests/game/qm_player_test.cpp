// The game's player: its receive tables and class record, spawn, the caste
// hull's rebuild, a frozen player's command, stamina, larva times, the view
// twist, the look target, the observer cameras and the draw and shadow rules.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "animation/clientsideanimation.h"
#include "engine/enginetrace.h"
#include "frame/cliententitylist.h"
#include "frame/clientthinklist.h"
#include "frame/datachangedqueue.h"
#include "frame/datadesc.h"
#include "frame/engineinterfaces.h"
#include "frame/gamemovement.h"
#include "frame/gamerules.h"
#include "frame/input.h"
#include "frame/kbutton.h"
#include "frame/netclasses.h"
#include "frame/recvprops.h"
#include "game/player/qm_player.h"
#include "host/fakeengine.h"
#include "host/netlayer.h"
#include "lattice/convar.h"
#include "render/viewvectors.h"
#include "tests/entities/enginebinding.h"
#include "tests/host/studiobuilder.h"

namespace {

using host::ServerProp;

// ---------------------------------------------------------------------------
// Tables

struct PropRow {
    const char* name;
    NetPropType type;
};

// The count check is fatal only inside this helper: on a mismatch it returns before the loop can
// index past the shorter list, and the calling test carries on with its next line. Names are
// compared as text, rows by position, so a reordered table fails even when it holds the same
// props.
void ExpectTable(const NetReceiveTable& table, const char* name, const PropRow* rows, int32_t count) {
    EXPECT_STREQ(table.GetName(), name);
    ASSERT_EQ(table.GetNumProps(), count) << name;
    for (int32_t i = 0; i < count; ++i) {
        const NetReceiveProp* prop = table.GetProp(i);
        EXPECT_STREQ(prop->m_pVarName, rows[i].name) << name << " #" << i;
        EXPECT_EQ(prop->m_RecvType, rows[i].type) << rows[i].name;
        EXPECT_EQ(prop->m_Flags, 0) << rows[i].name;
        // Floats arrive as their 32 bits.
        if (rows[i].type == DPT_Float) {
            EXPECT_EQ(prop->m_ProxyFn, &NetProxy_CopyInt32) << rows[i].name;
        }
    }
}

// Order is part of what is checked, since the lines below reach props by position: 0 and 1 are the
// nested tables and 17 is m_icon, the last row.
TEST(QmPlayerTables, NamesKindsAndOrder) {
    static const PropRow kPlayer[] = {
        {"baseclass", DPT_DataTable},     {"sdklocaldata", DPT_DataTable},
        {"m_angEyeAngles[0]", DPT_Float}, {"m_angEyeAngles[1]", DPT_Float},
        {"m_angEyeAngles[2]", DPT_Float}, {"m_iHealth", DPT_Int},
        {"m_iMaxHealth", DPT_Int},        {"m_resources", DPT_Int},
        {"m_manures", DPT_Int},           {"m_auth_image", DPT_Int},
        {"m_stamina", DPT_Float},         {"m_armor", DPT_Int},
        {"m_max_armor", DPT_Int},         {"m_status", DPT_Int},
        {"m_status2", DPT_Int},           {"m_current_class", DPT_Int},
        {"m_wall_normal", DPT_Vector},    {"m_icon", DPT_Int},
    };
    static const PropRow kLocal[] = {
        {"m_warning_timeout", DPT_Float},
        {"m_warning_status", DPT_Int},
        {"m_carry", DPT_Int},
        {"m_fly", DPT_Int},
        {"m_damage_effect", DPT_Int},
        {"m_damage_effect_timeout", DPT_Float},
        {"m_burrow_flags", DPT_Int},
        {"m_pheromones_bank", DPT_Int},
        {"m_pheromones_in_use", DPT_Int},
        {"m_barricade_mass", DPT_Int},
        {"m_status_timeout", DPT_Float},
    };
    const NetReceiveTable& player = DT_qm_player::g_RecvTable;
    // The counts are written by hand. A row added to an array needs its number raised too, and a
    // number larger than the array would let the loop read past the array's end.
    ExpectTable(player, "DT_qm_player", kPlayer, 18);
    ExpectTable(DT_QMLocalPlayerExclusive::g_RecvTable, "DT_QMLocalPlayerExclusive", kLocal, 11);
    EXPECT_EQ(player.GetProp(0)->m_pDataTable, &DT_BasePlayer::g_RecvTable);
    EXPECT_EQ(player.GetProp(1)->m_pDataTable, &DT_QMLocalPlayerExclusive::g_RecvTable);
    // m_icon has the same wire type as the plain integers, so the row check can't tell it apart.
    // What makes it a handle is this proxy.
    EXPECT_EQ(player.GetProp(17)->m_ProxyFn, &NetProxy_EntityHandle);
}

TEST(QmPlayerTables, ClassRecordPredictionAndConsoleVariable) {
    // The record is looked up by its network name, qm_player, while the prediction list further
    // down goes by the C++ name, c_qm_player. The loop doesn't stop at a match, so with duplicates
    // the last one would be kept.
    NetClassEntry* entry = nullptr;
    for (NetClassEntry* c = ClientClassList_Head(); c; c = c->m_pNext)
        if (std::strcmp(c->GetName(), "qm_player") == 0) entry = c;
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->m_pRecvTable, &DT_qm_player::g_RecvTable);

    // Built directly on the stack, without the fixture or a bound engine: only its class record
    // and its field list are asked for.
    c_qm_player player;
    EXPECT_EQ(player.GetNetClassEntry(), entry);
    const datadesc_t* desc = player.GetPredictionFieldList();
    EXPECT_STREQ(desc->m_pClassName, "c_qm_player");
    // The qualified call bypasses virtual dispatch and returns the base class's own list. The
    // player's list has to chain to that one, or the inherited fields would drop out of
    // prediction.
    EXPECT_EQ(desc->m_pBaseMap, player.C_BasePlayer::GetPredictionFieldList());
    ASSERT_EQ(desc->m_nFields, 1);
    EXPECT_STREQ(desc->m_pFields[0].m_pName, "m_flCycle");
    EXPECT_EQ(desc->m_pFields[0].m_Type, FIELD_FLOAT);
    EXPECT_EQ(desc->m_pFields[0].m_nCount, 1);
    EXPECT_EQ(desc->m_pFields[0].m_Flags, 0x680);

    EXPECT_STREQ(cl_force90fov.GetDefault(), "1");
    EXPECT_EQ(cl_force90fov.Flags(), 0x80);
}

// ---------------------------------------------------------------------------
// Rules and hulls

// Rules whose player hull a test can change between an update and a think.
class HullRules : public C_MultiplayRules {
public:
    // Returns the address of the member, not a copy, so a caller that asks again sees whatever a
    // test has since written to vectors.
    const GameRulesViewVectors* GetHullTable() const override { return &vectors; }
    GameRulesViewVectors vectors;
};

// Builds boxes that stand on the origin: feet at z 0, half to each side. With 16 and 72 the
// standing box is 32 by 32 by 72, the ducked one 36 high, and the eyes sit at 43.2 and 21.6.
void SetHull(GameRulesViewVectors& v, float half, float height) {
    v.m_vHullMin = Vector(-half, -half, 0.0f);
    v.m_vHullMax = Vector(half, half, height);
    v.m_vDuckHullMin = Vector(-half, -half, 0.0f);
    v.m_vDuckHullMax = Vector(half, half, height / 2.0f);
    v.m_vView = Vector(0.0f, 0.0f, height * 0.6f);
    v.m_vDuckView = Vector(0.0f, 0.0f, height * 0.3f);
}

class QmPlayerTest : public ::testing::Test {
protected:
    // The fake engine comes first because everything after it borrows from it: the bindings, the
    // trace pointer and the network layer, which keeps working from the same globals the tests
    // change.
    void SetUp() override {
        m_engine = std::make_unique<host::FakeEngine>();
        m_engine->globals.interval_per_tick = 0.015f;
        m_engine->globals.maxClients = 8;
        m_engine->globals.curtime = 10.0f;
        m_engine->globals.frametime = 0.1f;
        qmtest::BindEngineInterfaces(*m_engine);
        g_pEngineTrace = &m_engine->trace;
        m_engine->trace.AttachEntityList(&ClientEntityList());
        m_net = std::make_unique<host::ClientNetworkLayer>(ClientClassList_Head(), &ClientEntityList(),
                                                           &m_engine->globals);
        m_rules = new HullRules;
        SetHull(m_rules->vectors, 16.0f, 72.0f);
    }
    // Order matters. Pending change notices are delivered while their entities still exist, and
    // the entities are released while the rules, the trace and the engine bindings are still in
    // place. The local player is static, so it is cleared here or the next test would inherit a
    // dangling pointer.
    void TearDown() override {
        DataChangedQueue_Deliver();
        ClientEntityList().ReleaseAllEntities();
        C_BasePlayer::SetLocalPlayer(nullptr);
        delete m_rules;
        g_pEngineTrace = nullptr;
        qmtest::UnbindEngineInterfaces();
    }

    // Creates the entity through the network layer, by class name, and delivers the queued change
    // notices so that the player is settled on return. The dynamic cast gives null if another
    // class was made, which is why callers check the result before using it.
    c_qm_player* Create(int32_t index, const host::ServerPropList& props = {}) {
        auto* p = static_cast<C_BaseEntity*>(m_net->CreateEntity("qm_player", index, 1, props));
        DataChangedQueue_Deliver();
        return dynamic_cast<c_qm_player*>(p);
    }
    // If the update is refused, the assertion leaves only this helper, before the delivery; the
    // test itself goes on.
    void Update(int32_t index, const host::ServerPropList& props) {
        ASSERT_TRUE(m_net->UpdateEntity(index, props));
        DataChangedQueue_Deliver();
    }

    // Members are destroyed in reverse order, so the network layer goes before the engine whose
    // globals it was given. The rules are a raw pointer that TearDown deletes.
    std::unique_ptr<host::FakeEngine> m_engine;
    std::unique_ptr<host::ClientNetworkLayer> m_net;
    HullRules* m_rules = nullptr;
};

TEST_F(QmPlayerTest, HostCreatesTheGamePlayerWithBothTables) {
    c_qm_player* p =
        Create(3, {ServerProp::Float("m_stamina", 42.5f), ServerProp::Int("m_current_class", 9),
                   ServerProp::Int("m_iMaxHealth", 150), ServerProp::Vec("m_wall_normal", 1.0f, 0.0f, 0.0f),
                   ServerProp::Float("m_angEyeAngles[1]", 90.0f),
                   ServerProp::Table("sdklocaldata",
                                     {ServerProp::Int("m_carry", 2), ServerProp::Int("m_damage_effect", 4),
                                      ServerProp::Float("m_status_timeout", 7.25f)}),
                   ServerProp::Table("baseclass", {ServerProp::Int("m_iHealth", 80)})});
    ASSERT_NE(p, nullptr);
    // Zero unmatched means that every name sent above, including those in the two nested tables,
    // found a receiving prop.
    EXPECT_EQ(m_net->LastStats().unmatched, 0);
    EXPECT_STREQ(p->GetClassTypeName(), "c_qm_player");
    EXPECT_STREQ(p->GetTypeLabel(), "c_qm_player");
    EXPECT_STREQ(p->GetNetClassEntry()->GetName(), "qm_player");
    EXPECT_FLOAT_EQ(p->m_stamina, 42.5f);
    EXPECT_EQ(p->m_current_class, 9);
    EXPECT_EQ(p->GetMaxHealthAmount(), 150);
    // The 80 was sent inside baseclass, although the player's own table has an m_iHealth row as
    // well. The base route alone has to be enough to set it.
    EXPECT_EQ(p->GetHealthAmount(), 80);
    EXPECT_FLOAT_EQ(p->eye_angles().y, 90.0f);
    EXPECT_EQ(p->m_carry, 2);
    EXPECT_EQ(p->m_damage_effect, 4);
    EXPECT_FLOAT_EQ(p->m_status_timeout, 7.25f);
    // Nothing sent for the icon: none.
    EXPECT_FALSE(p->m_icon.IsValid());
    // Its creation scheduled the client think for every frame.
    ASSERT_NE(p->GetThinkSlot(), INVALID_THINK_HANDLE);
    EXPECT_EQ(ClientThinkList()->GetNextThinkTime(p->GetThinkSlot()), -1293.0f);

    // A handle travels as a single integer. The proxy checked in the table test turns it back, so
    // entry 7 can be read out, and the special no-handle value yields an invalid handle rather
    // than some entry number.
    Update(3, {ServerProp::Int("m_icon", static_cast<int32_t>(host::NetworkHandle(7, 2)))});
    EXPECT_EQ(p->m_icon.GetEntryIndex(), 7);
    Update(3, {ServerProp::Int("m_icon", static_cast<int32_t>(host::kNoNetworkHandle))});
    EXPECT_FALSE(p->m_icon.IsValid());

    // A sideways normal is set first so that the reset by the spawn, to straight up, can be seen.
    p->m_wall_normal = Vector(1.0f, 0.0f, 0.0f);
    p->SpawnLocal();
    EXPECT_FALSE(p->m_icon.IsValid());
    // Class 9 was sent at creation, yet the hull is that of class 1: a spawn starts from hull
    // class 1 and leaves the caste's own hull to the think.
    EXPECT_EQ(p->hull_class(), 1);
    EXPECT_EQ(p->m_wall_normal, Vector(0.0f, 0.0f, 1.0f));
    EXPECT_EQ(p->m_fFlags, 0x80);
    EXPECT_EQ(p->GetBleedColor(), 195);
}

TEST_F(QmPlayerTest, SpawnClearsTheEffectsStateAndKeepsOnlyTheShadowBit) {
    c_qm_player* p = Create(3);
    ASSERT_NE(p, nullptr);
    // Each value set from here on differs from what the spawn should leave, so the checks below
    // can't pass on untouched defaults. Team 3 counts as a playing team for the last one.
    p->m_iTeamNum = 3;
    p->m_speed_blur = 0.5f;
    p->m_boost_sharpen = 0.25f;
    p->m_larva_view_start = 4.0f;
    p->m_fFlags = 0x2 | 0x20;
    p->SetEffectBits(EF_NOSHADOW | EF_NODRAW | EF_NOINTERP);
    p->m_status = 5;
    p->m_damage_effect = 4;
    QAngle view;
    p->apply_view_twist(view);
    // Status 5 with damage effect 4 rolls the view by 180 degrees in a single call. This is
    // asserted before the spawn because a twist that never started would make the later zero check
    // meaningless.
    ASSERT_FLOAT_EQ(p->view_twist().z, 180.0f);

    p->SpawnLocal();
    EXPECT_EQ(p->m_speed_blur, 0.0f);
    EXPECT_EQ(p->m_boost_sharpen, 0.0f);
    EXPECT_EQ(p->m_larva_view_start, 0.0f);
    EXPECT_EQ(p->view_twist().z, 0.0f);
    // Three bits went in and the comparison is exact: the no-draw and no-interpolation bits must
    // be gone and the shadow bit must survive.
    EXPECT_EQ(p->m_fEffects, EF_NOSHADOW);
    EXPECT_TRUE(p->spawned_on_playing_team());
}

TEST_F(QmPlayerTest, ACasteChangeRebuildsTheHullAtTheNextThinkNotOnTheUpdate) {
    c_qm_player* p = Create(4, {ServerProp::Int("m_current_class", 1)});
    ASSERT_NE(p, nullptr);
    // The hull's half width is 0.35 of the body width, so a width of 80 gives 28 to each side.
    p->SpawnLocal();
    // A worker: 80 wide, 32 high.
    ASSERT_EQ(p->hull().standing_maxs, Vector(28.0f, 28.0f, 32.0f));
    p->RunClientThink();  // class 1 = hull class 1: nothing to rebuild
    EXPECT_EQ(p->hull_class(), 1);

    // The update only stores the new class. The think compares it with the class the hull was
    // built for, so until that runs the hull must stay exactly as it was.
    Update(4, {ServerProp::Int("m_current_class", 12)});
    EXPECT_EQ(p->hull_class(), 1);
    EXPECT_EQ(p->hull().standing_maxs, Vector(28.0f, 28.0f, 32.0f));

    // A berserker: 127 wide, 56 high.
    p->RunClientThink();
    EXPECT_EQ(p->hull_class(), 12);
    // 0.35 times 127 is 44.45 to each side. The camera pivot follows the height instead: 0.3 times
    // 56 is 16.8.
    const float r = 0.35f * 127.0f;
    EXPECT_EQ(p->hull().standing_maxs, Vector(r, r, 56.0f));
    EXPECT_NEAR(p->hull().camera_pivot.z, 0.3f * 56.0f, 1e-4f);

    // The hull queries: standing, crouched (flat), then the observer box.
    EXPECT_EQ(p->GetHullMaxs(), Vector(r, r, 56.0f));
    p->m_fFlags |= FL_DUCKING;
    EXPECT_EQ(p->GetHullMaxs(), Vector(r, r, 0.0f));
    // The ducking flag is still set here, so this also shows that observing takes precedence: the
    // box becomes a 20 unit cube centred on the origin, whatever the caste.
    p->m_iObserverMode = C_BasePlayer::kObserverRoaming;
    EXPECT_EQ(p->GetHullMins(), Vector(-10.0f, -10.0f, -10.0f));
    EXPECT_EQ(p->GetHullMaxs(), Vector(10.0f, 10.0f, 10.0f));
}

// The moves prediction hands the game's movement, recorded instead of run.
class MoveLog final : public IGameMovement {
public:
    // The values are copied during the call, so the checks don't depend on the caller's move state
    // outliving it.
    void MovePlayer(C_BasePlayer*, PlayerMoveState* move) override {
        impulses.push_back(move->impulse);
        buttons.push_back(move->buttons);
        forward.push_back(move->forwardMove);
    }
    // These return references, so they need an object that outlives the call; a member serves
    // where a temporary would dangle.
    const Vector& GetHullMins(bool) override { return m_zero; }
    const Vector& GetHullMaxs(bool) override { return m_zero; }
    const Vector& GetEyeOffset(bool) override { return m_zero; }
    std::vector<int32_t> impulses;
    std::vector<int32_t> buttons;
    std::vector<float> forward;

private:
    Vector m_zero{0.0f, 0.0f, 0.0f};
};

TEST_F(QmPlayerTest, AFrozenLocalPlayersPendingCommandRunsWithoutItsImpulse) {
    c_qm_player* p = Create(1);
    ASSERT_NE(p, nullptr);
    C_BasePlayer::SetLocalPlayer(p);
    MoveLog log;
    // The movement interface is a global and the log a local, so the old pointer has to be put
    // back before the test returns. No fatal assertion may come between the swap and the restore.
    IGameMovement* const saved = g_pGameMovement;
    g_pGameMovement = &log;
    m_engine->globals.tickcount = 100;
    p->m_fFlags |= FL_FROZEN;
    p->m_bCommandPending = true;
    p->m_PendingCommand.impulse = 101;
    p->m_PendingCommand.buttons = BTN_ATTACK;
    p->m_PendingCommand.forward_move = 200.0f;
    p->PhysicsSimulate();
    g_pGameMovement = saved;
    // Exactly one entry, and it is zero: the pending command did run, once, but with its impulse
    // 101, its attack button and its forward speed of 200 all cleared. A dropped command would
    // leave the lists empty.
    EXPECT_EQ(log.impulses, std::vector<int32_t>{0});
    EXPECT_EQ(log.buttons, std::vector<int32_t>{0});
    EXPECT_EQ(log.forward, std::vector<float>{0.0f});
}

// ---------------------------------------------------------------------------
// Observer cameras

class QmObserverTest : public QmPlayerTest {
protected:
    // The target stands 100 along x, facing yaw 90, which is along y. Position and facing thus lie
    // on different axes, and a test can tell from the result which of them moved a camera.
    void SetUp() override {
        QmPlayerTest::SetUp();
        m_watcher = Create(1);
        m_target = Create(6, {ServerProp::Table("baseclass", {ServerProp::Int("m_iHealth", 100)}),
                              ServerProp::Float("m_angEyeAngles[0]", 10.0f),
                              ServerProp::Float("m_angEyeAngles[1]", 90.0f)});
        ASSERT_NE(m_watcher, nullptr);
        ASSERT_NE(m_target, nullptr);
        m_watcher->SpawnLocal();
        // Well out of the cameras' way: only the walls a test places count.
        m_watcher->SetWorldPosition(Vector(0.0f, 500.0f, 0.0f));
        m_target->SetWorldPosition(Vector(100.0f, 0.0f, 0.0f));
        m_watcher->m_hObserverTarget = m_target->GetOwnHandle();
    }
    c_qm_player* m_watcher = nullptr;
    c_qm_player* m_target = nullptr;
};

TEST_F(QmObserverTest, ChaseBacksAwayAndAWallPullsItIn) {
    m_watcher->m_iObserverMode = C_BasePlayer::kObserverChase;
    Vector origin;
    QAngle angles;
    float fov = 0.0f;
    // The target's x of 100 less 16 gives 84. The camera backs off along x although the target
    // faces along y, so the target's own facing doesn't set the direction.
    m_watcher->ComputeChaseView(origin, angles, fov);
    // Grows from nothing to its least distance, behind the target's eyes.
    EXPECT_FLOAT_EQ(m_watcher->GetObserverChaseDistance(), 16.0f);
    // Class 0 has the default body, 130 wide and 50 high.
    EXPECT_NEAR(origin.x, 84.0f, 1e-3f);
    EXPECT_NEAR(origin.z, 50.0f * 0.6f, 1e-3f);

    // The distance is set by hand to skip the gradual growth. Unblocked, 200 would put the camera
    // at x -100, beyond the wall, whose near face is at x 0; it has to stop on the target's side.
    m_watcher->m_flObserverChaseDistance = 200.0f;
    m_engine->trace.AddWorldBox(Vector(-20.0f, -100.0f, -100.0f), Vector(0.0f, 100.0f, 200.0f), 1);
    m_watcher->ComputeChaseView(origin, angles, fov);
    EXPECT_GT(origin.x, 0.0f);
    EXPECT_LT(m_watcher->GetObserverChaseDistance(), 100.0f);
    // The stored distance must be cut to where the camera really ended up, not left at the 200
    // that was wished for.
    EXPECT_NEAR(m_watcher->GetObserverChaseDistance(), 100.0f - origin.x, 1e-3f);
}

TEST_F(QmObserverTest, InEyeLooksThroughTheTargetsEyes) {
    m_watcher->m_iObserverMode = C_BasePlayer::kObserverInEye;
    m_watcher->m_Local.m_vecPunchAngle = QAngle(1.0f, 2.0f, 0.0f);
    m_watcher->m_vecViewOffset = Vector(0.0f, 0.0f, 64.0f);
    Vector origin;
    QAngle angles;
    float fov = 0.0f;
    m_watcher->ComputeInEyeView(origin, angles, fov);
    // The target's pitch 10 and yaw 90 plus the watcher's own punch of 1 and 2 give 11 and 92. The
    // origin mixes the two players likewise: the target's position, raised by the watcher's view
    // offset of 64.
    EXPECT_FLOAT_EQ(angles.x, 11.0f);
    EXPECT_FLOAT_EQ(angles.y, 92.0f);
    EXPECT_EQ(origin, Vector(100.0f, 0.0f, 64.0f));
    // The combined angles are also handed to the engine as its view angles, not just returned.
    EXPECT_EQ(m_engine->engineClient.ViewAngles(), angles);
    EXPECT_EQ(m_watcher->GetObserverChaseDistance(), 0.0f);

    // On a spectator-TV client the watcher's own caste eye height counts.
    m_engine->engineClient.SetSpectatorTV(true);
    m_watcher->ComputeInEyeView(origin, angles, fov);
    // The eye moves forward by 0.85 of the half width, 0.85 times 45.5 or about 38.7, along the
    // target's yaw of 90. That is purely y: x stays at 100, so the 2 degrees of punch turn the
    // view but not this offset.
    const float forward = 0.85f * (0.35f * 130.0f);
    EXPECT_FLOAT_EQ(origin.x, 100.0f);
    EXPECT_FLOAT_EQ(origin.y, forward);
    EXPECT_FLOAT_EQ(origin.z, 50.0f * 0.6f);
    // The watcher's crouch, not the target's, lowers the eye from 30 to 15; the forward offset
    // stays the same.
    m_watcher->m_fFlags |= FL_DUCKING;
    m_watcher->ComputeInEyeView(origin, angles, fov);
    EXPECT_FLOAT_EQ(origin.y, forward);
    EXPECT_FLOAT_EQ(origin.z, 50.0f * 0.3f);
}

TEST_F(QmObserverTest, InEyeOnADeadTargetFallsBackToTheChase) {
    m_watcher->m_iObserverMode = C_BasePlayer::kObserverInEye;
    // With no living target the results are those of the first chase step, 16 and 84. A true
    // in-eye view would have left the distance at 0 and x at 100.
    m_target->m_iHealth = 0;
    Vector origin;
    QAngle angles;
    float fov = 0.0f;
    m_watcher->ComputeInEyeView(origin, angles, fov);
    EXPECT_FLOAT_EQ(m_watcher->GetObserverChaseDistance(), 16.0f);
    EXPECT_NEAR(origin.x, 84.0f, 1e-3f);
}

TEST_F(QmObserverTest, DeathCamBacksAwayOverThreeSeconds) {
    m_watcher->m_iObserverMode = C_BasePlayer::kObserverDeathCam;
    // Without a target the camera backs away from the watcher's own view point.
    m_watcher->m_hObserverTarget = EHandle();
    struct Case {
        float since;
        float distance;
    };
    // Half of the three seconds gives half of 600. At the moment of death the 16 unit minimum
    // applies instead of 0, and after three seconds the distance stays at 600.
    for (const Case c : {Case{0.0f, 16.0f}, Case{1.5f, 300.0f}, Case{3.0f, 600.0f}, Case{30.0f, 600.0f}}) {
        // The clock stands still at 10 and the death is moved back instead, so the last case uses
        // a death time of -20.
        m_watcher->m_flDeathTime = m_engine->globals.curtime - c.since;
        Vector origin;
        QAngle angles;
        float fov = 0.0f;
        m_watcher->ComputeDeathView(origin, angles, fov);
        EXPECT_NEAR(m_watcher->GetObserverChaseDistance(), c.distance, 1e-3f) << c.since;
        EXPECT_NEAR(Vector_Length(origin - m_watcher->GetViewPoint()), c.distance, 1e-2f) << c.since;
    }
}

// ---------------------------------------------------------------------------
// Drawing and shadows

TEST_F(QmPlayerTest, DeadPlayersAndSpectatorsAreNotDrawnAndCastNoShadow) {
    c_qm_player* p = Create(3);
    ASSERT_NE(p, nullptr);
    p->m_status = 5;
    p->m_lifeState = 1;
    EXPECT_FALSE(p->WantsToDraw());
    EXPECT_EQ(p->GetShadowKind(), 0);
    // Alive again, so that team 1 alone is now the reason for not drawing.
    p->m_lifeState = 0;
    p->m_iTeamNum = 1;
    EXPECT_FALSE(p->WantsToDraw());
    EXPECT_EQ(p->GetShadowKind(), 0);
}

TEST_F(QmPlayerTest, ShadowRulesWithoutAModel) {
    // Each of the first five rows breaks one rule and keeps the others satisfied, with status 5
    // and zeros as the passing values. Team 2 below keeps the spectator rule out of it.
    struct Case {
        int32_t status;
        int32_t burrow;
        int32_t effects;
    };
    // Every row casts nothing: spawning, burrowed, hidden by the burrow flag
    // or the effect bits; and with every rule passed, no model.
    const Case cases[] = {{3, 0, 0}, {6, 0, 0}, {5, 1, 0}, {5, 0, EF_NOSHADOW}, {5, 0, EF_NODRAW}, {5, 0, 0}};
    c_qm_player* p = Create(3);
    ASSERT_NE(p, nullptr);
    p->m_iTeamNum = 2;
    for (const Case& c : cases) {
        p->m_status = c.status;
        p->m_burrow_flags = c.burrow;
        // Assigned, not added to, so one row's effect bits don't carry over into the next.
        p->m_fEffects = c.effects;
        EXPECT_EQ(p->GetShadowKind(), 0) << c.status << " " << c.burrow << " " << c.effects;
    }
}

TEST_F(QmPlayerTest, RenderAnglesComeFromTheAnimationState) {
    c_qm_player* p = Create(3);
    ASSERT_NE(p, nullptr);
    ASSERT_NE(p->animation(), nullptr);
    EXPECT_STREQ(p->animation()->StateName(), "animation_state");
    // Addresses are compared: the player returns a reference to the animation state's own angles,
    // not a copy that could fall behind.
    EXPECT_EQ(&p->GetRenderRotation(), &p->animation()->RenderAngles());
    // The cast matters because the interface may sit at an offset inside the player, so its
    // address need not equal the player's.
    EXPECT_EQ(p->animation()->helpers(), static_cast<qm::player::i_animation_state_helpers*>(p));
    // Only the rotation is taken from the animation state; the render position still follows the
    // entity.
    p->SetWorldPosition(Vector(5.0f, 6.0f, 7.0f));
    EXPECT_EQ(p->GetRenderPosition(), Vector(5.0f, 6.0f, 7.0f));
}

}  // namespace

// ---------------------------------------------------------------------------
// The input's camera

class QmCameraTest : public QmPlayerTest {
protected:
    void SetUp() override {
        QmPlayerTest::SetUp();
        // The base player learns the camera mode through this static hook. The lambda captures
        // nothing and reads the global input on each call, so it follows later camera switches.
        C_BasePlayer::SetInputThirdPersonQuery([] { return input->InThirdPerson(); });
        input->EnterFirstPerson();
        m_self = Create(1);
        m_other = Create(2);
        ASSERT_NE(m_self, nullptr);
        ASSERT_NE(m_other, nullptr);
        C_BasePlayer::SetLocalPlayer(m_self);
    }
    // The input and the hook are shared by all tests, so both are put back here, before the base
    // fixture releases the players.
    void TearDown() override {
        input->EnterFirstPerson();
        C_BasePlayer::SetInputThirdPersonQuery(nullptr);
        QmPlayerTest::TearDown();
    }
    c_qm_player* m_self = nullptr;
    c_qm_player* m_other = nullptr;
};

TEST_F(QmCameraTest, BurrowEventsSwingTheLocalFirstPersonCameraBehind) {
    struct Case {
        int32_t event;
        bool local;
        bool thirdPerson;
    };
    // Only events 5 and 6 move the camera, and only when the local player performs them. Events 4
    // and 7 pin down both ends of that range, and the last two rows send the same events to
    // another player.
    const Case cases[] = {{5, true, true},  {6, true, true},   {0, true, false}, {7, true, false},
                          {4, true, false}, {5, false, false}, {6, false, false}};
    for (const Case& c : cases) {
        // The camera stays behind once it has swung there, so each row has to start again from
        // first person.
        input->EnterFirstPerson();
        (c.local ? m_self : m_other)->do_animation_event(c.event);
        EXPECT_EQ(input->InThirdPerson(), c.thirdPerson) << c.event << (c.local ? " local" : " other");
    }
}

TEST_F(QmCameraTest, ObserverViewsAlwaysStartFromFirstPerson) {
    // Starting in third person makes the forced return visible; from first person the check would
    // pass even if nothing happened.
    input->EnterThirdPerson();
    ASSERT_TRUE(input->InThirdPerson());
    m_self->m_iObserverMode = C_BasePlayer::kObserverRoaming;
    Vector origin;
    QAngle angles;
    float fov = 0.0f;
    m_self->ComputeObserverView(origin, angles, fov);
    EXPECT_FALSE(input->InThirdPerson());
}

TEST_F(QmCameraTest, TheLocalBodyAnimatesOnTheClientOnlyInThirdPerson) {
    // Looks the entity up by pointer in the shared list of bodies that animate on the client.
    auto listed = [](C_BaseAnimating* entity) {
        const CUtlVector<ClientSideAnimationEntry>& list = ClientSideAnimationList();
        for (int32_t i = 0; i < list.Count(); ++i)
            if (list[i].entity == entity) return true;
        return false;
    };
    m_self->StepFrame();
    EXPECT_FALSE(listed(m_self));
    input->EnterThirdPerson();
    // The third person camera alone isn't enough: another player's body stays off the list even
    // then.
    m_other->StepFrame();
    EXPECT_FALSE(listed(m_other));
    m_self->StepFrame();
    EXPECT_TRUE(listed(m_self));
    // The list is global and holds the entity's pointer, so the player is taken off it before the
    // test ends.
    m_self->LeaveClientSideList();
}

// ---------------------------------------------------------------------------
// Shadows of players with a model

class QmShadowTest : public QmCameraTest {
protected:
    // Moves the built bytes and blocks into the registry, since the local copy dies on return. The
    // result is the index that SetModelIndex expects.
    int32_t Register(const studiotest::StudioModelBuilder& model, const char* name) {
        studiotest::BuiltModel built = model.Build();
        return m_engine->modelInfo.Studio().Register(name, std::move(built.bytes), std::move(built.blocks));
    }
    // Satisfies the team and status rules, so that only the model and the camera are left to
    // decide the shadow.
    void Ready(c_qm_player* p, int32_t model) {
        p->SetModelIndex(model);
        p->m_iTeamNum = 2;
        p->m_status = 5;
    }
};

TEST_F(QmShadowTest, KindsByModelAndCamera) {
    const int32_t animated = Register(studiotest::BonesTenModel(), "bones10.mdl");
    studiotest::StudioModelBuilder still("still.mdl");
    still.AddBone(studiotest::MakeBone("root", -1, Vector(0.0f, 0.0f, 0.0f)));
    const int32_t stillModel = Register(still, "still.mdl");

    // The camera is in first person here, but that matters only for the local body; this player
    // gets kind 3 from the animated model alone, while the single-bone model below gets 2.
    Ready(m_other, animated);
    EXPECT_EQ(m_other->GetShadowKind(), 3);
    m_other->m_status = 4;  // larvae cast shadows too
    EXPECT_EQ(m_other->GetShadowKind(), 3);
    c_qm_player* still_player = Create(3);
    ASSERT_NE(still_player, nullptr);
    Ready(still_player, stillModel);
    EXPECT_EQ(still_player->GetShadowKind(), 2);

    // The local body casts one only while the camera shows it.
    Ready(m_self, animated);
    // Asking for the shadow kind can also change these flags. In first person both bits stay; once
    // the body is shown, the query clears 0x20 and must leave the unrelated 0x1 alone.
    m_self->m_RenderFlags = 0x20 | 0x1;
    EXPECT_EQ(m_self->GetShadowKind(), 0);
    EXPECT_EQ(m_self->m_RenderFlags, 0x21);
    input->EnterThirdPerson();
    EXPECT_EQ(m_self->GetShadowKind(), 3);
    EXPECT_EQ(m_self->m_RenderFlags, 0x1);
}
