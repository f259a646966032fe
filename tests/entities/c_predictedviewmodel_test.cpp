// The predicted view model: which view models want prediction, the weapon
// sway behind quick turns and the settings that shape it, the sway taking
// the place of the base lag when the model is placed, and its networked and
// map classes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "enginebinding.h"
#include "entities/c_basecombatweapon.h"
#include "entities/c_baseplayer.h"
#include "entities/c_predictedviewmodel.h"
#include "frame/cliententitylist.h"
#include "frame/netclasses.h"
#include "host/fakeengine.h"
#include "math/mathlib.h"

namespace qmtest {
namespace {

constexpr int32_t kLocalIndex = 1;
constexpr int32_t kOtherIndex = 2;
constexpr int32_t kViewModelIndex = 5;
constexpr int32_t kWeaponIndex = 6;
constexpr float kFrame = 0.01f;  // seconds per frame of the sway runs

class ListedPlayer : public C_BasePlayer {
public:
    explicit ListedPlayer(int32_t entityIndex) {
        index = entityIndex;
        ClientEntityList().AddNetworkableEntity(this, entityIndex);
    }
};

class ListedViewModel : public C_PredictedViewModel {
public:
    ListedViewModel() {
        index = kViewModelIndex;
        ClientEntityList().AddNetworkableEntity(this, kViewModelIndex);
    }
};

class ListedWeapon : public C_BaseCombatWeapon {
public:
    ListedWeapon() {
        index = kWeaponIndex;
        ClientEntityList().AddNetworkableEntity(this, kWeaponIndex);
    }
};

// Restores a console variable's text when the test ends.
class ConVarRestore {
public:
    explicit ConVarRestore(ConVar& var) : m_var(var), m_saved(var.GetString()) {}
    ~ConVarRestore() { m_var.SetString(m_saved.c_str()); }

private:
    ConVar& m_var;
    std::string m_saved;
};

class PredictedViewModelTest : public ::testing::Test {
protected:
    void SetUp() override {
        BindEngineInterfaces(m_engine);
        m_engine.globals.curtime = 10.0f;  // a zero time would read as an empty history entry
        m_engine.globals.frametime = kFrame;
        m_engine.globals.interval_per_tick = 0.015f;
        m_engine.globals.maxClients = 4;
        m_local = new ListedPlayer(kLocalIndex);
        m_other = new ListedPlayer(kOtherIndex);
        C_BasePlayer::SetLocalPlayer(m_local);
        m_viewModel = new ListedViewModel;
        m_viewModel->m_hOwner = m_local->GetOwnHandle();
    }
    void TearDown() override {
        delete m_weapon;
        delete m_viewModel;
        C_BasePlayer::SetLocalPlayer(nullptr);
        delete m_other;
        delete m_local;
        UnbindEngineInterfaces();
    }

    // One frame: advances the clock, then sways a model placed at the
    // origin; the offset it was moved by.
    Vector SwayFrame(const QAngle& angles) {
        m_engine.globals.curtime += kFrame;
        Vector origin;
        QAngle placed = angles;
        m_viewModel->ApplyViewLag(origin, placed, angles);
        return origin;
    }
    // Frames at fixed angles for `seconds`.
    void Hold(const QAngle& angles, float seconds) {
        const int32_t frames = static_cast<int32_t>(std::lround(seconds / kFrame));
        for (int32_t i = 0; i < frames; ++i) SwayFrame(angles);
    }

    host::FakeEngine m_engine;
    ListedPlayer* m_local = nullptr;
    ListedPlayer* m_other = nullptr;
    ListedViewModel* m_viewModel = nullptr;
    ListedWeapon* m_weapon = nullptr;
};

float Along(const Vector& offset, const Vector& axis) { return DotProduct(offset, axis); }

// ---------------------------------------------------------------------------
// Prediction

TEST_F(PredictedViewModelTest, OnlyTheLocalPlayersOwnViewModelIsPredicted) {
    struct Case {
        const char* what;
        bool ownedByLocal;
        bool ownedByOther;
        bool localPlayerExists;
        bool predicted;
    } cases[] = {
        {"the local player's", true, false, true, true},
        {"another player's", false, true, true, false},
        {"nobody's", false, false, true, false},
        {"an owner while no player is local", true, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_viewModel->m_hOwner = c.ownedByLocal   ? m_local->GetOwnHandle()
                                : c.ownedByOther ? m_other->GetOwnHandle()
                                                 : EHandle();
        C_BasePlayer::SetLocalPlayer(c.localPlayerExists ? m_local : nullptr);
        EXPECT_EQ(m_viewModel->WantsPrediction(), c.predicted);
    }
    // An owner that has gone away is no owner, even while a local player
    // exists.
    C_BasePlayer::SetLocalPlayer(m_local);
    auto* gone = new ListedPlayer(3);
    m_viewModel->m_hOwner = gone->GetOwnHandle();
    delete gone;
    EXPECT_FALSE(m_viewModel->WantsPrediction());
}

// ---------------------------------------------------------------------------
// Sway

TEST_F(PredictedViewModelTest, AStillViewMovesTheModelNowhere) {
    // Pitch and roll included: nothing of the view's own angles leaks into
    // the offset while it holds still.
    const QAngle view(25.0f, 140.0f, 5.0f);
    for (int32_t frame = 0; frame < 30; ++frame) {
        const Vector offset = SwayFrame(view);
        EXPECT_NEAR(Vector_Length(offset), 0.0f, 1e-5f) << "frame " << frame;
    }
    EXPECT_NEAR(m_viewModel->GetLagAngles().x, view.x, 1e-3f);
    EXPECT_NEAR(m_viewModel->GetLagAngles().y, view.y, 1e-3f);
}

TEST_F(PredictedViewModelTest, AfterAQuickYawTurnTheModelTrailsToTheSideItCameFromAndComesBack) {
    struct Case {
        const char* what;
        float turn;  // degrees of yaw over the turn
        float side;  // sign of the trailing offset along the view's right
    } cases[] = {
        // Yaw grows to the left: turning left the view came from the right.
        {"turning left", 30.0f, 1.0f},
        {"turning right", -30.0f, -1.0f},
    };
    constexpr int32_t kTurnFrames = 5;  // 0.05 s: a quick flick of the view
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const float startYaw = 10.0f;
        Hold(QAngle(0.0f, startYaw, 0.0f), 0.3f);

        float peak = 0.0f;
        QAngle view;
        for (int32_t i = 1; i <= kTurnFrames; ++i) {
            view = QAngle(0.0f, startYaw + c.turn * static_cast<float>(i) / kTurnFrames, 0.0f);
            Vector right;
            QAngle_ToBasis(view, nullptr, &right, nullptr);
            const float along = Along(SwayFrame(view), right) * c.side;
            EXPECT_GE(along, 0.0f) << "turn frame " << i;
            if (along > peak) peak = along;
        }
        Vector forward, right, up;
        QAngle_ToBasis(view, &forward, &right, &up);

        // Held at the new yaw, the model keeps trailing for about the lag
        // time, on the same side and never past the whole turn's sine.
        const float turnSine = std::sin(std::fabs(c.turn) * static_cast<float>(M_PI) / 180.0f);
        for (int32_t i = 1; i <= 8; ++i) {
            const float along = Along(SwayFrame(view), right) * c.side;
            EXPECT_GT(along, 0.0f) << "held frame " << i;
            EXPECT_LE(along, turnSine + 1e-4f);
            if (along > peak) peak = along;
        }
        EXPECT_GT(peak, 0.5f * turnSine) << "the whole turn shows before it eases off";

        // 0.1 s after the turn ended the lag angles have caught up.
        Hold(view, 0.02f);
        const Vector settled = SwayFrame(view);
        EXPECT_NEAR(Vector_Length(settled), 0.0f, 1e-3f);
        EXPECT_NEAR(m_viewModel->GetLagAngles().y, view.y, 1e-2f);
    }
}

TEST_F(PredictedViewModelTest, AnInstantTurnPinsTheOffsetToTheLaggedDirection) {
    // Lag angles still at yaw 0 while the view is at yaw 30: the lagged
    // direction is 30 degrees back round, so the model goes sin 30 to the
    // right and 1 - cos 30 forward, with no vertical part.
    Hold(QAngle(0.0f, 0.0f, 0.0f), 0.3f);
    const QAngle view(0.0f, 30.0f, 0.0f);
    const Vector offset = SwayFrame(view);
    Vector forward, right, up;
    QAngle_ToBasis(view, &forward, &right, &up);
    EXPECT_NEAR(Along(offset, right), 0.5f, 1e-4f);
    EXPECT_NEAR(Along(offset, forward), 1.0f - std::sqrt(3.0f) / 2.0f, 1e-4f);
    EXPECT_NEAR(Along(offset, up), 0.0f, 1e-5f);
}

TEST_F(PredictedViewModelTest, TheScaleSetsTheSwayStrengthAndZeroTurnsItOff) {
    ConVarRestore restoreScale(cl_wpn_sway_scale);
    struct Case {
        const char* scale;
        float rightOffset;  // after an instant 30 degree turn to the left
    } cases[] = {{"0", 0.0f}, {"1.0", 0.5f}, {"2.5", 1.25f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scale);
        cl_wpn_sway_scale.SetString(c.scale);
        Hold(QAngle(0.0f, 0.0f, 0.0f), 0.3f);
        const QAngle view(0.0f, 30.0f, 0.0f);
        const Vector offset = SwayFrame(view);
        Vector right;
        QAngle_ToBasis(view, nullptr, &right, nullptr);
        EXPECT_NEAR(Along(offset, right), c.rightOffset, 1e-4f);
        if (c.rightOffset == 0.0f) {
            EXPECT_EQ(offset, Vector());
        }
        Hold(view, 0.3f);
    }
}

TEST_F(PredictedViewModelTest, TheLagTimeSetsHowLongTheModelTrails) {
    ConVarRestore restoreInterp(cl_wpn_sway_interp);
    cl_wpn_sway_interp.SetString("0.25");
    Hold(QAngle(0.0f, 0.0f, 0.0f), 0.5f);
    const QAngle view(0.0f, 30.0f, 0.0f);
    SwayFrame(view);
    // Past the default 0.1 s the model still trails...
    Hold(view, 0.15f);
    EXPECT_GT(Vector_Length(SwayFrame(view)), 0.1f);
    // ...and is back once the longer lag has passed.
    Hold(view, 0.1f);
    EXPECT_NEAR(Vector_Length(SwayFrame(view)), 0.0f, 1e-3f);
}

TEST_F(PredictedViewModelTest, PlacingTheModelSwaysInsteadOfTheBaseLagAndPitchOffset) {
    m_weapon = new ListedWeapon;
    m_weapon->AssignOwner(m_local);
    m_viewModel->m_hWeapon = m_weapon->GetOwnHandle();

    // Looking 60 degrees down and holding still: the base lag would pull the
    // model back along each axis; the sway leaves it at the eye.
    const Vector eye(100.0f, 50.0f, 64.0f);
    const QAngle down(60.0f, 45.0f, 0.0f);
    for (int32_t frame = 0; frame < 10; ++frame) {
        m_engine.globals.curtime += kFrame;
        m_viewModel->PlaceInView(m_local, eye, down);
    }
    EXPECT_NEAR(Vector_Length(m_viewModel->GetParentRelativePosition() - eye), 0.0f, 1e-4f);

    // A quick turn while placed does move it.
    m_engine.globals.curtime += kFrame;
    m_viewModel->PlaceInView(m_local, eye, QAngle(60.0f, 75.0f, 0.0f));
    EXPECT_GT(Vector_Length(m_viewModel->GetParentRelativePosition() - eye), 0.1f);
}

// ---------------------------------------------------------------------------
// Classes

TEST_F(PredictedViewModelTest, NetworkedAndMapClassesMakeAPredictedViewModel) {
    NetClassEntry* entry = nullptr;
    for (NetClassEntry* e = ClientClassList_Head(); e; e = e->m_pNext)
        if (std::strcmp(e->GetName(), "CPredictedViewModel") == 0) entry = e;
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(m_viewModel->GetNetClassEntry(), entry);

    // The table adds nothing to the view model's.
    const NetReceiveTable* table = entry->m_pRecvTable;
    ASSERT_NE(table, nullptr);
    EXPECT_STREQ(table->GetName(), "DT_PredictedViewModel");
    ASSERT_EQ(table->GetNumProps(), 1);
    EXPECT_STREQ(table->GetProp(0)->m_pVarName, "baseclass");
    EXPECT_EQ(table->GetProp(0)->m_pDataTable, &DT_BaseViewModel::g_RecvTable);

    IClientNetworkable* networked = entry->m_pCreateFn(7, 3);
    ASSERT_NE(networked, nullptr);
    auto* created = dynamic_cast<C_PredictedViewModel*>(networked);
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(created->GetEntityIndex(), 7);
    EXPECT_STREQ(created->GetClassTypeName(), "C_PredictedViewModel");
    EXPECT_STREQ(created->GetTypeLabel(), "CPredictedViewModel");
    networked->NetworkRelease();

    C_BaseEntity* byName = C_BaseEntity::CreateEntityFromName("predicted_viewmodel");
    ASSERT_NE(byName, nullptr);
    EXPECT_NE(dynamic_cast<C_PredictedViewModel*>(byName), nullptr);
    delete byName;
}

}  // namespace
}  // namespace qmtest
