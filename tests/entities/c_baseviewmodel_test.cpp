// The hand view model: sequence restarts and their parity, the lag and pitch
// offset of its placement, attachment points between fields of view, the
// received sequence and weapon, its own cycle, drawing in the view-model
// pass, animation sound events, and its networked class.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <utility>

#include "animation/clientsideanimation.h"
#include "enginebinding.h"
#include "entities/c_basecombatweapon.h"
#include "entities/c_baseplayer.h"
#include "entities/c_baseviewmodel.h"
#include "frame/classmap.h"
#include "frame/cliententitylist.h"
#include "frame/engineinterfaces.h"
#include "host/fakeengine.h"
#include "host/viewmodelmodel.h"
#include "math/mathlib.h"
#include "render/viewrender.h"
#include "tests/host/studiobuilder.h"

namespace qmtest {
namespace {

// The three entities take separate slots in the client entity list. The player's index 1 lies
// within the maxClients of 4 that SetUp sets, and the sound tests compare the emitting entity with
// it.
constexpr int32_t kPlayerIndex = 1;
constexpr int32_t kViewModelIndex = 3;
constexpr int32_t kWeaponIndex = 4;

// Joins the entity list while it is being constructed, so that GetOwnHandle already names a filled
// slot when SetUp stores it as the view model's owner.
class TestPlayer : public C_BasePlayer {
public:
    TestPlayer() {
        index = kPlayerIndex;
        ClientEntityList().AddNetworkableEntity(this, kPlayerIndex);
    }
};

// Registers itself as the player does. Both must be in the list before handles to them are stored,
// since a handle is resolved through the list.
class TestViewModel : public C_BaseViewModel {
public:
    TestViewModel() {
        index = kViewModelIndex;
        ClientEntityList().AddNetworkableEntity(this, kViewModelIndex);
    }
};

// The weapon's view-model hooks, counted.
class HookWeapon : public C_BaseCombatWeapon {
public:
    HookWeapon() {
        index = kWeaponIndex;
        ClientEntityList().AddNetworkableEntity(this, kWeaponIndex);
    }
    // A count rather than a flag, so the drawing test can show that a later pass adds no second
    // notice.
    void ViewModelDrawn(C_BaseViewModel*) override { ++drawnNotices; }
    bool OnViewModelEvent(C_BaseViewModel*, const Vector&, const QAngle&, int32_t event,
                          const char*) override {
        lastEvent = event;
        return true;
    }
    int32_t drawnNotices = 0;
    // Zero stands for no event received, so the events the tests send to the weapon need non-zero
    // numbers such as 42 and 5001.
    int32_t lastEvent = 0;
};

// A view whose setup each test sets.
class SetupView : public CViewRender {
public:
    // Hands out the member itself, not a copy: what a test writes here is what code reading the
    // global view sees on its next call.
    ViewSetup& Setup() { return m_View; }
};

// Builds one local player and one view model owned by that player on a fake engine. A weapon is
// added by the tests that need one, through GiveActiveWeapon.
class ViewModelTest : public ::testing::Test {
protected:
    // The order matters. The interfaces are bound before any entity exists, the model is
    // registered before its index is given to the view model, and the player is made before its
    // handle becomes the owner.
    void SetUp() override {
        BindEngineInterfaces(m_engine);
        g_pEngineSound = &m_engine.engineSound;
        g_pSoundEmitter = &m_engine.soundEmitter;
        // A clock well away from zero lets a test tell a fresh start stamp from a cleared one: the
        // cycle test sets m_flAnimTime to 0 and expects it to come back as 10.
        m_engine.globals.curtime = 10.0f;
        m_engine.globals.frametime = 0.02f;
        m_engine.globals.interval_per_tick = 0.015f;
        m_engine.globals.maxClients = 4;
        // The global is swapped for the fixture's own view and put back in TearDown, because
        // m_view dies with the fixture and the pointer would outlive it.
        m_savedView = view;
        view = &m_view;

        m_modelIndex = host::AddViewModelModel(m_engine.modelInfo, "models/weapons/v_test.mdl");
        m_player = new TestPlayer;
        C_BasePlayer::SetLocalPlayer(m_player);
        m_viewModel = new TestViewModel;
        m_viewModel->SetModelIndex(m_modelIndex);
        m_viewModel->m_hOwner = m_player->GetOwnHandle();
    }
    // Undoes SetUp roughly backwards. The entities go while the engine interfaces are still bound,
    // and the local player pointer is cleared before the player it names is deleted. A test that
    // made no weapon leaves m_weapon null, which delete accepts.
    void TearDown() override {
        delete m_weapon;
        delete m_viewModel;
        C_BasePlayer::SetLocalPlayer(nullptr);
        delete m_player;
        view = m_savedView;
        g_pEngineSound = nullptr;
        g_pSoundEmitter = nullptr;
        UnbindEngineInterfaces();
    }

    // Both fields of view are full angles in degrees. The attachment tests take the tangent of
    // half of each, so 90 and 54 become 45 and 27.
    void SetView(float fov, float fovViewModel, const Vector& origin, const QAngle& angles) {
        ViewSetup& setup = m_view.Setup();
        setup.fov = fov;
        setup.fovViewmodel = fovViewModel;
        for (int32_t i = 0; i < 3; ++i) {
            setup.origin[i] = origin[i];
            setup.angles[i] = angles[i];
        }
    }

    // The view model as the animation code holds it: every call through
    // this reaches the view model's overrides by their slots.
    C_BaseAnimating* Animating() { return m_viewModel; }

    // Links the weapon from both sides: the weapon gets its owner, and the player gets it in
    // weapon slot 0 and as the active weapon. Call it at most once in a test, because a second
    // call would overwrite m_weapon, which TearDown deletes, and reuse the same entity index.
    HookWeapon* GiveActiveWeapon() {
        m_weapon = new HookWeapon;
        m_weapon->AssignOwner(m_player);
        m_player->m_hMyWeapons[0] = m_weapon->GetOwnHandle();
        m_player->m_hActiveWeapon = m_weapon->GetOwnHandle();
        return m_weapon;
    }

    host::FakeEngine m_engine;
    SetupView m_view;
    IViewRender* m_savedView = nullptr;
    int32_t m_modelIndex = 0;
    TestPlayer* m_player = nullptr;
    TestViewModel* m_viewModel = nullptr;
    HookWeapon* m_weapon = nullptr;
};

// The tolerance is absolute and applies to each component on its own. Tests that scale by a ratio
// of tangents pass 1e-3, since rounding grows with the factor.
void ExpectNear(const Vector& actual, const Vector& expected, float tolerance = 1e-4f) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// ---------------------------------------------------------------------------
// Sequence restarts

TEST_F(ViewModelTest, EightSequenceRestartsBringTheParityBackAndEachRestartsTheCycle) {
    // Starting at 5 makes the counter pass its wrap inside the loop: 6, 7, 0, 1, 2, 3, 4, 5.
    m_viewModel->m_nAnimationParity = 5;
    for (int32_t i = 1; i <= 8; ++i) {
        // The cycle is moved off zero and the clock forward on each turn, so that a restart that
        // failed to reset either one would show.
        m_viewModel->m_flCycle = 0.6f;
        m_engine.globals.curtime += 0.1f;
        // The remainder keeps the number inside the model's sequences, since this test is about
        // the parity and not about numbers out of range.
        m_viewModel->PlaySequence(i % host::kViewModelSequenceCount);
        EXPECT_EQ(m_viewModel->m_nAnimationParity, (5 + i) & 7);
        EXPECT_EQ(m_viewModel->GetDrawnParity(), m_viewModel->m_nAnimationParity);
        EXPECT_EQ(m_viewModel->GetSequence(), i % host::kViewModelSequenceCount);
        EXPECT_FLOAT_EQ(m_viewModel->m_flCycle, 0.0f);
        EXPECT_FLOAT_EQ(m_viewModel->m_flAnimTime, m_engine.globals.curtime);
    }
    // Three bits hold the parity, so a reader that compares two values for equality cannot tell
    // eight restarts from none.
    EXPECT_EQ(m_viewModel->m_nAnimationParity, 5);
}

TEST_F(ViewModelTest, ReceivedSequenceRestartsOnlyWhenItChangesAndOnlyWithinTheModel) {
    m_viewModel->PlaySequence(host::kViewModelSeqIdle);
    m_viewModel->m_flCycle = 0.4f;
    // Taken before the clock moves from 10 to 11, so an unwanted restart would show as a start
    // time one second later.
    const float started = m_viewModel->m_flAnimTime;
    m_engine.globals.curtime += 1.0f;

    m_viewModel->ReceiveSequence(host::kViewModelSeqIdle);
    EXPECT_FLOAT_EQ(m_viewModel->m_flCycle, 0.4f) << "the same sequence keeps playing";
    EXPECT_FLOAT_EQ(m_viewModel->m_flAnimTime, started);

    m_viewModel->ReceiveSequence(host::kViewModelSeqFire);
    EXPECT_EQ(m_viewModel->GetSequence(), host::kViewModelSeqFire);
    EXPECT_FLOAT_EQ(m_viewModel->m_flCycle, 0.0f);
    EXPECT_FLOAT_EQ(m_viewModel->m_flAnimTime, m_engine.globals.curtime);

    // The count itself is the first number past the end; the others lie far beyond it and below
    // zero.
    for (int32_t outside : {host::kViewModelSequenceCount, 1000, -7}) {
        SCOPED_TRACE(outside);
        // Each case begins from a valid sequence. Without this the -1 left by the case before
        // would satisfy the check even if the call did nothing.
        m_viewModel->ReceiveSequence(host::kViewModelSeqFire);
        m_viewModel->ReceiveSequence(outside);
        EXPECT_EQ(m_viewModel->GetSequence(), -1) << "a sequence the model lacks plays none";
    }
}

TEST_F(ViewModelTest, ReceivedWeaponRestartsTheCycleOnlyWhenTheWeaponChanges) {
    HookWeapon* weapon = GiveActiveWeapon();
    // The view model holds no weapon yet, so the first handle counts as a change and stamps the
    // start time.
    m_viewModel->ReceiveWeapon(weapon->GetOwnHandle());
    EXPECT_EQ(m_viewModel->GetWeapon(), weapon);
    EXPECT_FLOAT_EQ(m_viewModel->m_flAnimTime, m_engine.globals.curtime);

    m_viewModel->m_flCycle = 0.5f;
    m_engine.globals.curtime += 1.0f;
    // The same handle again, one second later: the cycle must stay at 0.5, because an update that
    // repeats a value is not a new weapon.
    m_viewModel->ReceiveWeapon(weapon->GetOwnHandle());
    EXPECT_FLOAT_EQ(m_viewModel->m_flCycle, 0.5f);

    // An empty handle is a change as well. The cycle drops from 0.5 to 0 and the start time moves
    // from 10 to 11.
    m_viewModel->ReceiveWeapon(EHandle());
    EXPECT_EQ(m_viewModel->GetWeapon(), nullptr);
    EXPECT_FLOAT_EQ(m_viewModel->m_flCycle, 0.0f);
    EXPECT_FLOAT_EQ(m_viewModel->m_flAnimTime, m_engine.globals.curtime);
}

// The receive table's proxies are what the engine calls: the sequence and
// weapon go through the rules above, not a plain copy.
TEST_F(ViewModelTest, ReceiveTableNamesItsPropertiesAndRoutesSequenceThroughItsProxy) {
    const NetReceiveTable& table = DT_BaseViewModel::g_RecvTable;
    // The loop below compares by position, so the order of the table counts as well as its names.
    // A new property needs its entry at the matching place here.
    const char* const expected[] = {
        "m_nModelIndex",
        "m_nSkin",
        "m_nBody",
        "m_nSequence",
        "m_nViewModelIndex",
        "m_flPlaybackRate",
        "m_fEffects",
        "m_nAnimationParity",
        "m_hWeapon",
        "m_hOwner",
        "m_nNewSequenceParity",
        "m_nResetEventsParity",
        "m_nMuzzleFlashParity",
        "m_flPoseParameter[0]",
        "m_flPoseParameter",
    };
    // This must stop the test on a mismatch, because the loop below asks the table for as many
    // properties as the list has names.
    ASSERT_EQ(table.GetNumProps(), static_cast<int32_t>(std::size(expected)));
    const NetReceiveProp* sequenceProp = nullptr;
    for (int32_t i = 0; i < static_cast<int32_t>(std::size(expected)); ++i) {
        const NetReceiveProp* prop = table.GetProp(i);
        EXPECT_STREQ(prop->m_pVarName, expected[i]);
        if (std::strcmp(prop->m_pVarName, "m_nSequence") == 0) sequenceProp = prop;
    }
    ASSERT_NE(sequenceProp, nullptr);

    m_viewModel->PlaySequence(host::kViewModelSeqIdle);
    m_viewModel->m_flCycle = 0.3f;
    NetReceiveProxyData data{};
    data.m_pRecvProp = sequenceProp;
    data.m_Value.m_Int = host::kViewModelSeqIdle;
    // Called the way the network layer would call it, but with a null destination: the proxy has
    // to find the entity through the receive base in the second argument and must not write
    // through the third.
    sequenceProp->m_ProxyFn(&data, m_viewModel->GetReceiveBase(), nullptr);
    EXPECT_FLOAT_EQ(m_viewModel->m_flCycle, 0.3f);
    // 99 is outside the model. A plain copy would leave 99 in the entity, while the rule for
    // received sequences leaves -1, which shows that the proxy goes through that rule.
    data.m_Value.m_Int = 99;
    sequenceProp->m_ProxyFn(&data, m_viewModel->GetReceiveBase(), nullptr);
    EXPECT_EQ(m_viewModel->GetSequence(), -1);

    // The class is made by its map name, and the dynamic cast shows which type the factory built.
    // The entity belongs to the test, which deletes it.
    C_BaseEntity* created = C_BaseEntity::CreateEntityFromName("viewmodel");
    ASSERT_NE(created, nullptr);
    EXPECT_NE(dynamic_cast<C_BaseViewModel*>(created), nullptr);
    delete created;
}

// Slot 0 is filled first to show that the lookup works, so the nulls that follow come from the
// index check. The value 1 << 30 would land far outside the player if it were used unchecked.
TEST_F(ViewModelTest, HandViewModelIndexesOutsideZeroAndOneGiveNone) {
    m_player->m_hViewModel[0] = m_viewModel->GetOwnHandle();
    EXPECT_EQ(m_player->GetHandViewModel(0), m_viewModel);
    for (int32_t outside : {-1, 2, 1 << 30})
        EXPECT_EQ(m_player->GetHandViewModel(outside), nullptr) << outside;
}

// ---------------------------------------------------------------------------
// Lag and pitch offset

TEST_F(ViewModelTest, PitchOffsetFollowsTheUnlaggedPitch) {
    struct Case {
        float pitch;  // degrees, as the eye angles hold it
        float p;      // brought into -180..180
    } cases[] = {{60.0f, 60.0f}, {-30.0f, -30.0f}, {300.0f, -60.0f}, {0.0f, 0.0f}};
    // Each case starts from a fresh origin and with the remembered facing equal to the current
    // one, which makes the turn zero and leaves the pitch term alone in the result.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pitch);
        const QAngle angles(c.pitch, 30.0f, 0.0f);
        Vector forward, right, up;
        QAngle_ToBasis(angles, &forward, &right, &up);
        m_viewModel->SetLastFacing(forward);  // no turn: only the pitch moves the model
        Vector origin(100.0f, 200.0f, 50.0f);
        QAngle placed = angles;
        m_viewModel->ApplyLag(origin, placed, angles);
        // The offset runs against the sign of the pitch. A pitch of 300 counts as -60, so the
        // model moves 2.1 forward, 1.8 right and 1.2 up, the mirror of looking 60 degrees down.
        // Using 300 unchanged would push it 10.5 units back.
        const Vector expected = Vector(100.0f, 200.0f, 50.0f) - forward * (c.p * 0.035f) -
                                right * (c.p * 0.03f) - up * (c.p * 0.02f);
        ExpectNear(origin, expected);
    }
    // Looking 60 degrees down: 2.1, 1.8 and 1.2 units back along each axis.
    const QAngle down(60.0f, 0.0f, 0.0f);
    Vector forward, right, up;
    QAngle_ToBasis(down, &forward, &right, &up);
    m_viewModel->SetLastFacing(forward);
    Vector origin;
    QAngle placed = down;
    m_viewModel->ApplyLag(origin, placed, down);
    // The origin started at zero and the basis vectors are perpendicular unit vectors, so each dot
    // product reads one axis of the offset: 60 * 0.035 = 2.1, 60 * 0.03 = 1.8 and 60 * 0.02 = 1.2.
    EXPECT_NEAR(DotProduct(origin, forward), -2.1f, 1e-4f);
    EXPECT_NEAR(DotProduct(origin, right), -1.8f, 1e-4f);
    EXPECT_NEAR(DotProduct(origin, up), -1.2f, 1e-4f);
}

TEST_F(ViewModelTest, LagBlendsSmallTurnsAndSnapsLargeJumps) {
    const QAngle level(0.0f, 0.0f, 0.0f);  // facing +X, no pitch offset

    // A small turn: the facing moves part of the way and the model trails.
    m_viewModel->SetLastFacing(Vector(0.9950f, 0.0998f, 0.0f));
    Vector origin;
    QAngle angles = level;
    m_viewModel->ApplyLag(origin, angles, level);
    // The remembered facing is a unit vector about 0.1 radian towards +Y. The difference is
    // (0.005, -0.0998, 0), and times -5 it gives about (-0.025, 0.499, 0): the model is pushed
    // back towards where the view was looking. The difference is the one from before the facing is
    // blended.
    const Vector difference = Vector(1.0f, 0.0f, 0.0f) - Vector(0.9950f, 0.0998f, 0.0f);
    ExpectNear(origin, difference * -5.0f);
    const Vector facing = m_viewModel->GetLastFacing();
    EXPECT_GT(facing.y, 0.0f) << "still trailing the turn";
    EXPECT_LT(facing.y, 0.0998f);
    // A blend of two unit vectors comes out slightly short, so the stored facing has to be
    // normalised again to pass this.
    EXPECT_NEAR(Vector_Length(facing), 1.0f, 1e-4f);

    // A jump of more than 1.5 in one component (facing reversed) snaps.
    m_viewModel->SetLastFacing(Vector(-1.0f, 0.0f, 0.0f));
    origin = Vector();
    m_viewModel->ApplyLag(origin, angles, level);
    // The x components differ by 2, above the limit of 1.5, so the new facing is stored whole. A
    // blend would have left x below 1 after a single frame.
    ExpectNear(m_viewModel->GetLastFacing(), Vector(1.0f, 0.0f, 0.0f));

    // Exactly 1.5 is still a turn to follow.
    m_viewModel->SetLastFacing(Vector(-0.5f, 0.0f, 0.0f));
    m_viewModel->ApplyLag(origin, angles, level);
    // From -0.5 to 1 is exactly 1.5, and these values are exact in floating point. The limit must
    // be exceeded to snap, so x has moved part of the way and is still negative; a snap would have
    // made it 1.
    EXPECT_LT(m_viewModel->GetLastFacing().x, 0.0f);

    // No frame time: no lag at all.
    m_engine.globals.frametime = 0.0f;
    m_viewModel->SetLastFacing(Vector(0.0f, 1.0f, 0.0f));
    origin = Vector();
    m_viewModel->ApplyLag(origin, angles, level);
    ExpectNear(origin, Vector());
    // A quarter turn is pending, yet neither the origin nor the remembered facing moves. The turn
    // is still there to follow once frames take time again.
    ExpectNear(m_viewModel->GetLastFacing(), Vector(0.0f, 1.0f, 0.0f));
}

// ---------------------------------------------------------------------------
// Attachments between fields of view

TEST_F(ViewModelTest, AttachmentPointsScaleAcrossTheViewAndComeBackWithTheInverse) {
    const Vector eye(10.0f, 20.0f, 30.0f);
    const QAngle look(0.0f, 90.0f, 0.0f);  // facing +Y: right is +X
    // In view terms the point lies 4 to the right, 50 ahead and 3 below the eye, so each world
    // axis carries exactly one view component.
    const Vector point = eye + Vector(4.0f, 50.0f, -3.0f);

    // Equal fields of view give a factor of 1, so both directions must return the point they were
    // given.
    SetView(75.0f, 75.0f, eye, look);
    Vector same = point;
    m_viewModel->AdjustPointForViewModelFOV(same, false);
    ExpectNear(same, point);
    m_viewModel->AdjustPointForViewModelFOV(same, true);
    ExpectNear(same, point);

    SetView(90.0f, 54.0f, eye, look);
    // tan 45 is 1 and tan 27 about 0.51, so the factor is about 1.96. The sideways 4 becomes about
    // 7.85 and the -3 below becomes about -5.89, while the depth of 50 stays.
    const float factor = std::tan(45.0f * 3.14159265f / 180.0f) / std::tan(27.0f * 3.14159265f / 180.0f);
    Vector moved = point;
    m_viewModel->AdjustPointForViewModelFOV(moved, false);
    EXPECT_NEAR(moved.y, point.y, 1e-3f) << "the forward component is unchanged";
    EXPECT_NEAR(moved.x - eye.x, 4.0f * factor, 1e-3f);
    EXPECT_NEAR(moved.z - eye.z, -3.0f * factor, 1e-3f);
    // Applies the inverse factor to the moved point, so 7.85 returns to 4. The two directions have
    // to use the same view setup, or the point would not come back.
    m_viewModel->UncorrectViewModelAttachment(moved);
    ExpectNear(moved, point, 1e-3f);

    // The attachment hook converts what bone setup computes.
    Vector origin = point;
    QAngle angles;
    // Changes the origin in place with the forward factor, the same result as the direct call
    // above.
    m_viewModel->AdjustAttachment(1, origin, angles);
    EXPECT_NEAR(origin.x - eye.x, 4.0f * factor, 1e-3f);
    EXPECT_NEAR(origin.y, point.y, 1e-3f);
}

TEST_F(ViewModelTest, FieldsOfViewWithoutAUsableTangentLeavePointsUnchanged) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* label;
        float fov;
        float fovViewModel;
    } cases[] = {
        {"view-model field of view 0", 90.0f, 0.0f},
        {"view-model NaN", 90.0f, nan},
        {"view-model infinite", 90.0f, inf},
        {"world NaN", nan, 54.0f},
        {"world infinite", inf, 54.0f},
    };
    const Vector eye(1.0f, 2.0f, 3.0f);
    const Vector point(40.0f, -7.0f, 12.0f);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        SetView(c.fov, c.fovViewModel, eye, QAngle(10.0f, 20.0f, 0.0f));
        for (bool inverse : {false, true}) {
            Vector p = point;
            m_viewModel->AdjustPointForViewModelFOV(p, inverse);
            // An exact comparison on purpose: the point has to be left alone, not taken apart into
            // view components and put back with rounding.
            EXPECT_EQ(p, point) << (inverse ? "inverse" : "forward");
        }
    }
}

// ---------------------------------------------------------------------------
// Cycle

TEST_F(ViewModelTest, CycleFollowsTheAnimationTimeAndWrapsOnlyLoopingSequences) {
    struct Case {
        const char* label;
        int32_t sequence;
        float elapsed;  // seconds since the sequence started
        float cycle;
    } cases[] = {
        {"idle loops (2 s)", host::kViewModelSeqIdle, 2.5f, 0.25f},
        {"draw holds at the end (0.5 s)", host::kViewModelSeqDraw, 0.75f, 0.999f},
        {"fire half way (0.25 s)", host::kViewModelSeqFire, 0.125f, 0.5f},
        {"time before the start", host::kViewModelSeqReload, -1.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The restart also brings the drawn parity level with the counter, so the advance below
        // does not take the case for a restart that was not drawn yet.
        m_viewModel->PlaySequence(c.sequence);
        const float start = m_viewModel->m_flAnimTime;
        Animating()->AdvanceCycle(c.elapsed);
        EXPECT_FLOAT_EQ(m_viewModel->m_flAnimTime, start) << "the view model keeps its own start";
        EXPECT_NEAR(m_viewModel->m_flCycle, c.cycle, 1e-4f);
    }

    // A restart the server counted that this client has not drawn yet
    // starts the cycle again from now.
    m_viewModel->PlaySequence(host::kViewModelSeqIdle);
    m_viewModel->m_nAnimationParity = (m_viewModel->m_nAnimationParity + 1) & 7;
    // Clearing the start time shows that the advance stamps it again with the current clock. The
    // passed half second still counts, giving 0.5 / 2 = 0.25.
    m_viewModel->m_flAnimTime = 0.0f;
    Animating()->AdvanceCycle(0.5f);
    EXPECT_FLOAT_EQ(m_viewModel->m_flAnimTime, m_engine.globals.curtime);
    EXPECT_NEAR(m_viewModel->m_flCycle, 0.25f, 1e-4f);
}

// The frame's client-side animation update reaches the view model's own
// advance: the cycle follows the local player's predicted clock, and a
// sequence that does not loop holds just short of its end.
TEST_F(ViewModelTest, TheFramesClientSideUpdateRunsTheViewModelsAdvance) {
    m_viewModel->UseClientSideAnimation();
    m_viewModel->PlaySequence(host::kViewModelSeqDraw);  // 0.5 s, once
    // Tick 1000 at 0.015 s is a clock of 15 s, while curtime stays at 10. An advance that read
    // curtime would give a different cycle.
    m_player->m_nFinalPredictedTick = 1000;
    const float clock = 1000.0f * m_engine.globals.interval_per_tick;
    const float lag = m_viewModel->GetInterpolationAmount(LATCH_ANIMATION_VAR);

    // The interpolation amount is added because the advance counts it in. What remains is an
    // elapsed 0.25 s of a 0.5 s sequence, which is half a cycle.
    m_viewModel->m_flAnimTime = clock + lag - 0.25f;
    UpdateClientSideAnimations();
    EXPECT_NEAR(m_viewModel->m_flCycle, 0.5f, 1e-3f);

    // Now 1.25 s have passed, two and a half times the length, so the cycle is held instead of
    // wrapping.
    m_viewModel->m_flAnimTime -= 1.0f;
    UpdateClientSideAnimations();
    EXPECT_NEAR(m_viewModel->m_flCycle, 0.999f, 1e-5f);
    // Leaves the list of animated entities before TearDown deletes the view model, so that the
    // list keeps no pointer to it.
    m_viewModel->LeaveClientSideList();
}

// ---------------------------------------------------------------------------
// Drawing

TEST_F(ViewModelTest, ViewModelPassSetsTheBlendAndTellsTheActiveWeapon) {
    // ReceiveWeapon is not called here, so the notice has to reach the weapon through the player's
    // active weapon and not through the view model's own weapon handle.
    HookWeapon* weapon = GiveActiveWeapon();
    constexpr int32_t kViewModelPass = 0x1;
    m_viewModel->m_nAnimationParity = 6;

    m_viewModel->m_FxBlend = 0;
    EXPECT_EQ(m_viewModel->DrawModel(kViewModelPass), 0);
    EXPECT_EQ(m_engine.renderView.BlendCalls(), 0) << "an invisible model is not drawn";
    EXPECT_EQ(weapon->drawnNotices, 0);
    // The drawn parity must not catch up while nothing was drawn, or a restart that nobody saw
    // would count as shown.
    EXPECT_NE(m_viewModel->GetDrawnParity(), 6);

    m_viewModel->m_FxBlend = 51;
    m_viewModel->DrawModel(kViewModelPass);
    EXPECT_EQ(m_engine.renderView.BlendCalls(), 1);
    // The blend is the byte value as a fraction of 255: 51 / 255 = 0.2.
    EXPECT_FLOAT_EQ(m_engine.renderView.Blend(), 0.2f);
    EXPECT_EQ(m_viewModel->GetDrawnParity(), 6);
    EXPECT_EQ(weapon->drawnNotices, 1);

    // Outside the view-model pass neither the blend nor the parity moves.
    m_viewModel->m_nAnimationParity = 7;
    m_viewModel->DrawModel(0);
    EXPECT_EQ(m_engine.renderView.BlendCalls(), 1);
    // The counter stands at 7 but the drawn value stays at 6, so the restart still counts as not
    // drawn for the next view-model pass.
    EXPECT_EQ(m_viewModel->GetDrawnParity(), 6);
    EXPECT_EQ(weapon->drawnNotices, 1);
}

// ---------------------------------------------------------------------------
// Animation events

TEST_F(ViewModelTest, SoundEventsPlayOnlyRelativeNamesFromTheOwner) {
    // Relative paths and bare sound names play. Names that climb with two dots, begin with a slash
    // or backslash, or carry a drive letter are refused, and so is the empty name. The second
    // refused case shows that the dots count in the middle of a path too.
    struct Case {
        const char* text;
        bool plays;
    } cases[] = {
        {"weapons/pistol/fire.wav", true}, {"Weapon_Pistol.Single", true},
        {"../../../secret.wav", false},    {"weapons/../../secret.wav", false},
        {"/etc/secret.wav", false},        {"\\\\server\\share\\x.wav", false},
        {"C:\\windows\\x.wav", false},     {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const size_t before = m_engine.engineSound.Emitted().size();
        Animating()->HandleAnimEvent(Vector(), QAngle(), AE_CL_PLAYSOUND, c.text);
        // Stops the test on a mismatch, because the check below reads the last emitted sound and
        // needs one to be there.
        ASSERT_EQ(m_engine.engineSound.Emitted().size(), before + (c.plays ? 1u : 0u));
        if (c.plays) {
            EXPECT_EQ(m_engine.engineSound.Emitted().back().entityIndex, kPlayerIndex);
        }
    }

    // Without an owner a sound event plays nothing; other events go to the
    // active weapon.
    HookWeapon* weapon = GiveActiveWeapon();
    m_viewModel->m_hOwner = EHandle();
    const size_t before = m_engine.engineSound.Emitted().size();
    Animating()->HandleAnimEvent(Vector(), QAngle(), AE_VIEWMODEL_SOUND, "weapons/x.wav");
    EXPECT_EQ(m_engine.engineSound.Emitted().size(), before);
    // The owner handle is empty by now, yet the event arrives, so the weapon is not looked up
    // through the view model's owner.
    Animating()->HandleAnimEvent(Vector(), QAngle(), 42, "");
    EXPECT_EQ(weapon->lastEvent, 42);
}

// The event pass of the entity's frame step fires the model's events
// through the view model's rules, although a view model is not filed in
// the leaf system: the sound from the owner, the other event to the weapon.
TEST_F(ViewModelTest, TheFrameStepsEventPassPlaysTheViewModelsEvents) {
    studiotest::StudioModelBuilder m("v_events.mdl");
    m.AddBone(studiotest::MakeBone("root", -1, Vector()));
    studiotest::AnimDesc anim;
    anim.name = "fire_anim";
    anim.frames = 2;
    anim.fps = 1.0f;
    studiotest::SequenceDesc fire;
    fire.label = "fire";
    fire.grid = {static_cast<int16_t>(m.AddAnimation(anim))};
    // The two events lie at a quarter and at half of the cycle, far enough apart for one step to
    // pass the first and not the second.
    fire.events = {{0.25f, AE_CL_PLAYSOUND, 0, "weapons/v_test/fire.wav", ""}, {0.5f, 5001, 0, "", ""}};
    m.AddSequence(fire);
    studiotest::BuiltModel built = m.Build();
    // Replaces the fixture's model, so sequence 0 below is the one built here.
    m_viewModel->SetModelIndex(
        m_engine.modelInfo.Studio().Register("models/weapons/v_events.mdl", std::move(built.bytes)));
    HookWeapon* weapon = GiveActiveWeapon();
    // The premise of the test: with no render handle, the view model is not among the leaf
    // system's entities, and the event pass must reach it anyway.
    ASSERT_EQ(m_viewModel->LeafHandleRef(), INVALID_CLIENT_RENDER_HANDLE);

    m_viewModel->PlaySequence(0);
    C_BaseEntity* entity = m_viewModel;
    entity->StepFrame();  // the pass starts at the sequence's beginning
    const size_t before = m_engine.engineSound.Emitted().size();

    // Moves from 0 to 0.3, past the event at 0.25 but short of the one at 0.5. The sound plays and
    // the weapon has heard nothing.
    m_viewModel->ChangeCycle(0.3f);
    entity->StepFrame();
    ASSERT_EQ(m_engine.engineSound.Emitted().size(), before + 1);
    EXPECT_EQ(m_engine.engineSound.Emitted().back().sample, "weapons/v_test/fire.wav");
    EXPECT_EQ(m_engine.engineSound.Emitted().back().entityIndex, kPlayerIndex);
    EXPECT_EQ(weapon->lastEvent, 0);

    // From 0.3 to 0.6 the step crosses 0.5 alone. The sound count stays the same because an event
    // already passed does not fire again.
    m_viewModel->ChangeCycle(0.6f);
    entity->StepFrame();
    EXPECT_EQ(m_engine.engineSound.Emitted().size(), before + 1);
    EXPECT_EQ(weapon->lastEvent, 5001);
}

}  // namespace
}  // namespace qmtest
