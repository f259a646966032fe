// The physics jaw: its network image and names, the mirror of the held
// object (attach, the server letting go, a failed hold), refused put-away,
// the jaw's opening, the hold sound, take-out, idling, and the impact
// effect for another player's jaw and for the local player's own.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "effects/dispatcheffect.h"
#include "effects/particlemgr.h"
#include "effects/pixelvis.h"
#include "effects/trailparticles.h"
#include "entities/c_baseviewmodel.h"
#include "entities/soundenvelope.h"
#include "frame/classmap.h"
#include "frame/netclasses.h"
#include "frame/recvprops.h"
#include "game/weapons/physcannonimpact.h"
#include "game/weapons/weapon_physcannon.h"
#include "lattice/convar.h"
#include "lattice/libconnect.h"
#include "render/beams.h"
#include "support/effectparticles.h"
#include "tests/game/weapons/grabworld.h"
#include "tests/host/studiobuilder.h"

namespace {

using namespace weapontest;
using host::ServerProp;
using host::ServerPropList;

// Other entities made by hand take the indexes just above: 22 for the tipped jaw, 23 and 24 for
// view models. A new one needs an index of its own.
constexpr int32_t kJawIndex = 21;

// A jaw whose tip (attachment 1) sits at a known point without a model.
class TippedJaw : public C_WeaponPhysCannon {
public:
    // Answers for attachment 1 alone. With hasTip off it fails for that one too, as a model
    // lacking the attachment would.
    bool GetAttachmentMatrix(int32_t index, Matrix3x4& matrix) override {
        if (index != 1 || !hasTip) return false;
        // The angles are zero, so the matrix carries no turn and its origin is exactly the tip.
        QAngle_ToMatrix3x4WithOrigin(QAngle(), tip, matrix);
        return true;
    }
    bool hasTip = true;
    Vector tip;
};

// Keeps the beams asked for instead of making them.
class BeamRecorder : public CViewRenderBeams {
public:
    // The description is copied because the caller's may be a local that is gone by the time the
    // test looks. Returning null means the effect must cope with a beam that was not made.
    Beam_t* CreateBeamEntityPoint(BeamDesc& desc) override {
        made.push_back(desc);
        return nullptr;
    }
    std::vector<BeamDesc> made;
};

// Drives a jaw the way the server does: values arrive through Update, which delivers the change
// notices, and PreFrame then runs one frame's handling. Tests keep the two apart because attaching
// and letting go wait for the frame.
class PhysJawTest : public GrabWorld {
protected:
    void SetUp() override {
        GrabWorld::SetUp();
        host::SoundScriptEntry hold;
        // Closing the jaw asks for this sound by name, so the script entry must exist before a
        // test closes one.
        hold.name = "Weapon_PhysCannon.HoldSound";
        hold.waves = {"hold.wav"};
        m_engine.soundEmitter.AddScript(hold);
    }
    void TearDown() override {
        // The sound is dropped while the world it plays in still stands. Most tests have made no
        // sound by then, so destroy_hold_sound must accept having none. Tests that use the tipped
        // jaw leave m_jaw null.
        if (m_jaw) m_jaw->destroy_hold_sound();
        GrabWorld::TearDown();
    }
    // The jaw as the server sends it, carried by the local player.
    C_WeaponPhysCannon* Jaw(ServerPropList props = {}) {
        // The owner belongs to the base class's table, so it is sent inside a nested "baseclass"
        // table, ahead of whatever the test adds.
        props.insert(props.begin(), ServerProp::Table("baseclass", {ServerProp::Int("m_hOwner", Net(m_local))}));
        m_jaw = dynamic_cast<C_WeaponPhysCannon*>(
            static_cast<C_BaseEntity*>(m_net->CreateEntity("CWeaponPhysCannon", kJawIndex, 1, props)));
        // Change notices are queued while values are being written. Delivering them here lets the
        // jaw react with all its values in place, including the owner.
        DataChangedQueue_Deliver();
        EXPECT_NE(m_jaw, nullptr);
        if (m_jaw) m_jaw->SetModelByName(kViewModel);
        return m_jaw;
    }
    void Update(const ServerPropList& props) {
        ASSERT_TRUE(m_net->UpdateEntity(kJawIndex, props));
        DataChangedQueue_Deliver();
    }
    static int32_t Net(C_BaseEntity* entity) {
        // No entity is sent as the reserved "none" handle and not as 0.
        if (!entity) return static_cast<int32_t>(host::kNoNetworkHandle);
        // The serial number 1 has to match the one the entity was created with, or the handle
        // would refer to nothing.
        return static_cast<int32_t>(host::NetworkHandle(entity->GetEntityIndex(), 1));
    }
    // The server says the prop is held, seen from the player at `position`.
    void Hold(GrabProp* prop, const Vector& position = Vector(), bool active = true) {
        // The held angles are not part of this update, so they keep whatever was sent before.
        // Active and attached are sent separately because a jaw may name an object without being
        // active.
        Update({ServerProp::Int("m_bActive", active ? 1 : 0), ServerProp::Int("m_hAttachedObject", Net(prop)),
                ServerProp::Vec("m_attachedPositionObjectSpace", position.x, position.y, position.z)});
    }
    // One user command's pre-frame handling.
    void PreFrame() {
        // The frame number moves on first, so that each call counts as a new frame.
        ++m_engine.globals.framecount;
        m_jaw->KeepIdealActivity();
    }

    // Created through m_net and merely borrowed here.
    C_WeaponPhysCannon* m_jaw = nullptr;
};

// ---------------------------------------------------------------------------
// Network image and names

TEST_F(PhysJawTest, TheServersValuesArriveAndTheJawAnswersToItsNames) {
    const NetReceiveTable& table = DT_WeaponPhysCannon::g_RecvTable;
    EXPECT_STREQ(table.GetName(), "DT_WeaponPhysCannon");
    const char* names[] = {"baseclass",
                           "m_bActive",
                           "m_hAttachedObject",
                           "m_attachedPositionObjectSpace",
                           "m_attachedAnglesPlayerSpace[0]",
                           "m_attachedAnglesPlayerSpace[1]",
                           "m_attachedAnglesPlayerSpace[2]",
                           "m_EffectState",
                           "m_bOpen"};
    // The count is asserted first because the loop below indexes the table by position.
    ASSERT_EQ(table.GetNumProps(), 9);
    for (int32_t i = 0; i < 9; ++i) EXPECT_STREQ(table.GetProp(i)->m_pVarName, names[i]);
    EXPECT_EQ(table.GetProp(0)->m_pDataTable, &DT_base_combat_weapon::g_RecvTable);
    // The server sends a packed number for the held object, and this proxy turns it into a client
    // entity handle while the value is being received.
    EXPECT_EQ(table.GetProp(2)->m_ProxyFn, &NetProxy_EntityHandle);

    GrabProp* prop = Prop(Eye() + Vector(40, 0, 0));
    Jaw({ServerProp::Int("m_bActive", 1), ServerProp::Int("m_hAttachedObject", Net(prop)),
         ServerProp::Vec("m_attachedPositionObjectSpace", 1, 2, 3), ServerProp::Float("m_attachedAnglesPlayerSpace[0]", 10),
         ServerProp::Float("m_attachedAnglesPlayerSpace[1]", 20), ServerProp::Float("m_attachedAnglesPlayerSpace[2]", 30),
         ServerProp::Int("m_EffectState", 7), ServerProp::Int("m_bOpen", 1)});
    ASSERT_NE(m_jaw, nullptr);
    EXPECT_TRUE(m_jaw->m_bActive);
    EXPECT_TRUE(m_jaw->m_hAttachedObject.RefersTo(prop));
    EXPECT_EQ(m_jaw->m_attachedPositionObjectSpace, Vector(1, 2, 3));
    // The angles travel as three separate float properties, so each one could go astray alone. The
    // values 10, 20 and 30 differ to show a mix-up.
    EXPECT_EQ(m_jaw->m_attachedAnglesPlayerSpace[0], 10.0f);
    EXPECT_EQ(m_jaw->m_attachedAnglesPlayerSpace[2], 30.0f);
    EXPECT_EQ(m_jaw->m_EffectState, 7);
    EXPECT_TRUE(m_jaw->m_bOpen);
    EXPECT_EQ(m_jaw->ResolveOwner(), m_local);

    EXPECT_STREQ(m_jaw->GetClassTypeName(), "CWeaponPhysCannon");
    EXPECT_STREQ(m_jaw->GetTypeLabel(), "C_WeaponPhysCannon");
    EXPECT_STREQ(m_jaw->GetNetClassEntry()->m_pNetworkName, "CWeaponPhysCannon");
    EXPECT_STREQ(m_jaw->GetPredictionFieldList()->m_pClassName, "CWeaponPhysCannon");
    EXPECT_EQ(m_jaw->ChooseRenderGroup(), 2);
    EXPECT_TRUE(m_jaw->IsSeeThrough());
    EXPECT_TRUE(m_jaw->HasAmmoAtAll());
    EXPECT_EQ(m_jaw->DrawModel(-1), 1) << "negative flags: success, nothing drawn";

    // Creation by map name gives a bare entity that was never put on the network, which is why the
    // test deletes it directly.
    C_BaseEntity* byName = Get_ClassMap()->CreateByMapName("weapon_physcannon");
    EXPECT_NE(dynamic_cast<C_WeaponPhysCannon*>(byName), nullptr);
    EXPECT_STREQ(Get_ClassMap()->Lookup("CWeaponPhysCannon"), "weapon_physcannon");
    delete byName;
}

TEST_F(PhysJawTest, TheServersSettingsAreRegisteredWithTheirDefaults) {
    struct Case {
        ConVar* var;
        const char* name;
        const char* value;
    } cases[] = {{&physcannon_minforce, "physcannon_minforce", "700"},
                 {&physcannon_maxforce, "physcannon_maxforce", "1500"},
                 {&physcannon_maxmass, "physcannon_maxmass", "250"},
                 {&physcannon_tracelength, "physcannon_tracelength", "150"},
                 {&physcannon_chargetime, "physcannon_chargetime", "2"},
                 {&physcannon_pullforce, "physcannon_pullforce", "4000"},
                 {&physcannon_cone, "physcannon_cone", "0.97"},
                 {&physcannon_ball_cone, "physcannon_ball_cone", "0.997"},
                 {&player_throwforce, "player_throwforce", "1000"}};
    for (const Case& c : cases) {
        EXPECT_STREQ(c.var->NameText(), c.name);
        // Defaults are compared as text, so "2" and "2.0" would count as different even though the
        // number is the same.
        EXPECT_STREQ(c.var->GetDefault(), c.value);
        EXPECT_EQ(c.var->Flags(), 0x6000) << c.name;
    }
}

// ---------------------------------------------------------------------------
// The held object

TEST_F(PhysJawTest, ANewlyNamedObjectIsAttachedWithTheServersPlacement) {
    GrabProp* prop = Prop(Eye() + Vector(60, 10, 0), 8, 2.0f);
    Jaw();
    // Both controller settings are given wrong values on purpose. Attaching has to reset them,
    // which the checks after PreFrame confirm.
    m_jaw->m_grabController.m_bIgnoreRelativePitch = true;
    m_jaw->m_grabController.m_angleAlignment = 0.5f;
    // Only the middle angle is sent, so the expected angles are (0, 45, 0).
    Update({ServerProp::Int("m_bActive", 1), ServerProp::Int("m_hAttachedObject", Net(prop)),
            ServerProp::Vec("m_attachedPositionObjectSpace", 1, 0, 0), ServerProp::Float("m_attachedAnglesPlayerSpace[1]", 45)});
    PreFrame();
    CGrabController& grab = m_jaw->m_grabController;
    ASSERT_EQ(grab.attached_entity(), prop);
    EXPECT_FALSE(grab.m_bIgnoreRelativePitch);
    EXPECT_EQ(grab.m_angleAlignment, 0.0f);
    EXPECT_EQ(grab.m_attachedPositionObjectSpace, Vector(1, 0, 0));
    EXPECT_EQ(grab.m_attachedAnglesPlayerSpace, QAngle(0, 45, 0));
    // The jaw remembers what it attached in a second handle, beside the one the server writes.
    EXPECT_TRUE(m_jaw->m_hOldAttachedObject.RefersTo(prop));
    EXPECT_NEAR(prop->parts[1]->GetMass(), 1.0f / 1.0666667f, 1e-6f);
    // The held object's target is in front of the eyes, less the object's
    // own point turned by the held angles.
    const float radius = std::sqrt(2.0f) * kPlayerHalf + kPropHalf;
    // 57.29578 is the number of degrees in a radian. The object's own point (1, 0, 0) turned by 45
    // degrees becomes about (0.707, 0.707, 0). It is subtracted because the target is for the
    // object's origin, while it is that point which must end up in front of the eyes.
    const Vector turned(std::cos(45.0f / 57.29578f), std::sin(45.0f / 57.29578f), 0.0f);
    // The radius is half the diagonal of the player's square footprint plus half the prop, so the
    // two cannot touch at any turn. Another 24 units of clearance are added to it.
    EXPECT_NEAR(grab.m_shadow.targetPosition.DistanceFrom(Eye() + Vector(24.0f + radius, 0, 0) - turned), 0.0f,
                1e-3f);
    EXPECT_NEAR(grab.m_shadow.targetRotation.y, 45.0f, 1e-3f);

    // Held: the physics steps carry it there, turning it as the server had
    // it turned.
    for (int i = 0; i < 60; ++i) {
        // Sixty steps of 0.015 are 0.9 seconds of physics, enough to arrive. PreFrame follows each
        // step, as the hold is renewed every frame.
        m_env.Simulate(0.015f);
        PreFrame();
    }
    Vector at;
    prop->GetPhysicsObject()->GetPosition(&at, nullptr);
    QAngle angles;
    prop->GetPhysicsObject()->GetPosition(&at, &angles);
    EXPECT_NEAR(at.DistanceFrom(grab.m_shadow.targetPosition), 0.0f, 1e-3f);
    EXPECT_NEAR(angles.y, 45.0f, 1e-3f);
}

TEST_F(PhysJawTest, WhenTheServerLetsGoTheObjectsClientPhysicsGoesOnTheNextFrame) {
    GrabProp* prop = Prop(Eye() + Vector(40, 0, 0), 2);
    Jaw();
    Hold(prop);
    PreFrame();
    ASSERT_EQ(m_jaw->m_grabController.attached_entity(), prop);
    // The hold works through one motion controller in the physics environment, and the count falls
    // back to 0 after the release.
    ASSERT_EQ(m_env.MotionControllerCount(), 1);

    // The server both stops the hold and names no object. The network update alone changes nothing
    // about the physics; the next PreFrame compares and lets go.
    Update({ServerProp::Int("m_bActive", 0), ServerProp::Int("m_hAttachedObject", Net(nullptr))});
    EXPECT_NE(prop->GetPhysicsObject(), nullptr) << "not before the frame";
    PreFrame();
    EXPECT_EQ(prop->GetPhysicsObject(), nullptr);
    EXPECT_EQ(m_jaw->m_grabController.attached_entity(), nullptr);
    EXPECT_EQ(m_env.MotionControllerCount(), 0);
    // The environment ends up empty, so no physics part of the prop may stay behind.
    EXPECT_EQ(m_env.ObjectCount(), 0);
    EXPECT_FALSE(m_jaw->m_hOldAttachedObject.IsValid());
}

TEST_F(PhysJawTest, AHoldThatFailsWhileActiveIsLetGo) {
    GrabProp* prop = Prop(Eye() + Vector(40, 0, 0));
    Jaw();
    Hold(prop);
    PreFrame();
    ASSERT_EQ(m_jaw->m_grabController.attached_entity(), prop);
    // The player now stands on the prop, which makes the hold fail. The server still says active
    // and still names the prop, so the jaw has to let go by its own decision.
    m_local->SetGroundEntity(prop);
    PreFrame();
    EXPECT_EQ(m_jaw->m_grabController.attached_entity(), nullptr);
    EXPECT_EQ(prop->GetPhysicsObject(), nullptr);

    // Not active, the same object stays attached whatever the hold says.
    m_local->SetGroundEntity(nullptr);
    // A second prop is needed because the first lost its client physics when it was let go.
    GrabProp* other = Prop(Eye() + Vector(40, 20, 0));
    // Attached but not active: the object is taken as before, yet the result of the hold is not
    // acted upon, so standing on it no longer ends it.
    Hold(other, Vector(), false);
    PreFrame();
    m_local->SetGroundEntity(other);
    PreFrame();
    EXPECT_EQ(m_jaw->m_grabController.attached_entity(), other);
}

TEST_F(PhysJawTest, AJawWithoutAnOwnerDropsTheClientPhysicsOfWhatItHeld) {
    GrabProp* held = Prop(Eye() + Vector(40, 0, 0));
    GrabProp* earlier = Prop(Eye() + Vector(40, 30, 0));
    Jaw();
    Hold(held);
    PreFrame();
    ASSERT_EQ(m_jaw->m_grabController.attached_entity(), held);
    // The remembered handle is pointed at another prop by hand. The jaw then refers to two objects
    // at once, and losing the owner must clean up both.
    m_jaw->m_hOldAttachedObject = earlier->GetOwnHandle();
    // Here the release comes from the change notice itself; no PreFrame is run.
    Update({ServerProp::Table("baseclass", {ServerProp::Int("m_hOwner", Net(nullptr))})});
    EXPECT_EQ(held->GetPhysicsObject(), nullptr);
    EXPECT_EQ(earlier->GetPhysicsObject(), nullptr);
    // The controller let go before the object went.
    EXPECT_EQ(m_jaw->m_grabController.attached_entity(), nullptr);
    EXPECT_EQ(m_env.MotionControllerCount(), 0);
}

// ---------------------------------------------------------------------------
// Put-away, take-out, idling

TEST_F(PhysJawTest, PutAwayAndSwitchingAwayAreRefusedWhileActive) {
    GrabProp* prop = Prop(Eye() + Vector(40, 0, 0));
    // The jaw starts open, so whether PutAway closed it can be seen afterwards.
    Jaw({ServerProp::Int("m_bOpen", 1)});
    Hold(prop);
    PreFrame();
    // A refusal must have no side effects: the object stays attached and the jaw stays open.
    EXPECT_FALSE(m_jaw->CanPutAway());
    EXPECT_FALSE(m_jaw->PutAway(nullptr));
    EXPECT_EQ(m_jaw->m_grabController.attached_entity(), prop) << "still held";
    EXPECT_TRUE(m_jaw->m_bOpen);

    // Only the active flag changes, and the server still names the prop. PutAway therefore has to
    // release it itself instead of waiting for a frame.
    Update({ServerProp::Int("m_bActive", 0)});
    EXPECT_TRUE(m_jaw->CanPutAway());
    EXPECT_TRUE(m_jaw->PutAway(nullptr));
    EXPECT_EQ(m_jaw->m_grabController.attached_entity(), nullptr);
    EXPECT_EQ(prop->GetPhysicsObject(), nullptr);
    EXPECT_FALSE(m_jaw->m_bOpen) << "closed";
}

TEST_F(PhysJawTest, TakeOutClosesTheJawAndClearsEveryAttackDelay) {
    Jaw({ServerProp::Int("m_bOpen", 1)});
    // Three separate delays can block an attack: two on the weapon and one on the player. Clearing
    // just the weapon's would leave the player waiting five seconds.
    m_jaw->m_flNextPrimaryAttack = Now() + 5.0f;
    m_jaw->m_flNextSecondaryAttack = Now() + 5.0f;
    m_local->m_flNextAttack = Now() + 5.0f;
    m_jaw->TakeOut();
    EXPECT_EQ(m_jaw->m_flNextPrimaryAttack, Now());
    EXPECT_EQ(m_jaw->m_flNextSecondaryAttack, Now());
    EXPECT_EQ(m_local->m_flNextAttack, Now());
    EXPECT_FALSE(m_jaw->m_bOpen);
}

TEST_F(PhysJawTest, DroppingClosesTheJawAndLetsGo) {
    GrabProp* prop = Prop(Eye() + Vector(40, 0, 0));
    Jaw({ServerProp::Int("m_bOpen", 1)});
    Hold(prop);
    PreFrame();
    // The jaw is still active here. Unlike putting away, dropping is not refused and lets go at
    // once.
    m_jaw->OnDropped(Vector());
    EXPECT_FALSE(m_jaw->m_bOpen);
    EXPECT_EQ(m_jaw->m_grabController.attached_entity(), nullptr);
    EXPECT_EQ(prop->GetPhysicsObject(), nullptr);
}

TEST_F(PhysJawTest, IdlingHoldsWhileActiveAndOnlyWithoutTheAttackButton) {
    Jaw();
    // Activity 0 is what each case sets beforehand, so an expected 0 means that nothing was
    // played. Bit 1 of the buttons is attack, and it stops idling whether the jaw is active or
    // not.
    struct Case {
        bool active;
        int32_t buttons;
        int32_t activity;
    } cases[] = {{true, 0, 1121}, {false, 0, 171}, {true, 1, 0}, {false, 1, 0}};
    for (const Case& c : cases) {
        m_jaw->m_bActive = c.active;
        m_local->m_nButtons = c.buttons;
        m_jaw->m_IdealActivity = 0;
        m_jaw->m_Activity = 0;
        // An idle time one second in the past makes the idle due, leaving the flag and the button
        // to decide.
        m_jaw->SetIdleTime(Now() - 1.0f);
        m_jaw->ThinkAfterFrame();
        EXPECT_EQ(m_jaw->GetActivity(), c.activity) << c.active << " " << c.buttons;
    }
    // Before the idle time nothing is played.
    m_local->m_nButtons = 0;
    // The last case above left the attack button down. It has just been released, so the idle time
    // is the one thing that can hold the activity back.
    m_jaw->m_Activity = 0;
    m_jaw->SetIdleTime(Now() + 1.0f);
    m_jaw->ThinkAfterFrame();
    EXPECT_EQ(m_jaw->GetActivity(), 0);
}

// ---------------------------------------------------------------------------
// Opening and sound

TEST_F(PhysJawTest, TheJawOpensInAFifthOfASecondAndClosesInHalfASecond) {
    Jaw();
    EXPECT_EQ(m_jaw->m_open.value_at(Now()), 0.0f);
    Update({ServerProp::Int("m_bOpen", 1)});
    EXPECT_EQ(m_jaw->m_open.kind, 1);
    // 0.1 of the 0.2 seconds have passed, so the jaw is half open.
    EXPECT_NEAR(m_jaw->m_open.value_at(Now() + 0.1f), 0.5f, 1e-4f);
    EXPECT_EQ(m_jaw->m_open.value_at(Now() + 0.2f), 1.0f);
    Advance(0.1f);
    Update({ServerProp::Int("m_bOpen", 0)});
    // Closing starts from where the opening had got to.
    EXPECT_NEAR(m_jaw->m_open.value_at(Now()), 0.5f, 1e-4f);
    // Closing takes its full half second even from a half-open jaw: 0.25 seconds in, half of the
    // remaining 0.5 is left, which is 0.25.
    EXPECT_NEAR(m_jaw->m_open.value_at(Now() + 0.25f), 0.25f, 1e-4f);
    EXPECT_EQ(m_jaw->m_open.value_at(Now() + 0.5f), 0.0f);
    // A repeat of the same state starts nothing.
    const interpolated_value before = m_jaw->m_open;
    // The effect state is changed as well, so the update carries something new and a notice goes
    // out. The open flag repeats its value, and the start time must not move.
    Update({ServerProp::Int("m_bOpen", 0), ServerProp::Int("m_EffectState", 3)});
    EXPECT_EQ(m_jaw->m_open.start_time, before.start_time);
}

TEST_F(PhysJawTest, TheActivePoseFollowsTheOpeningOnTheLocalViewModelOrElseOnTheJaw) {
    // A model with the "active" pose parameter (0..1), for the jaw and for
    // the view model alike.
    studiotest::StudioModelBuilder builder = studiotest::ChainModel();
    const int32_t active = builder.AddPoseParameter({"active", 0.0f, 1.0f, 0.0f});
    studiotest::BuiltModel built = builder.Build();
    const int32_t model =
        m_engine.modelInfo.Studio().Register("physjaw_pose.mdl", std::move(built.bytes), std::move(built.blocks));
    Jaw({ServerProp::Int("m_bOpen", 1)});
    m_jaw->SetModelIndex(model);
    // The pose array is read by index below, so the name must first resolve to the index the
    // builder gave out.
    ASSERT_EQ(m_jaw->FindPoseParameter("active"), active);
    auto* viewModel = dynamic_cast<C_BaseViewModel*>(Get_ClassMap()->CreateByMapName("predicted_viewmodel"));
    ASSERT_NE(viewModel, nullptr);
    // This view model is set up by hand, so the test has to release it itself at the end.
    ASSERT_TRUE(viewModel->InitNetworked(kJawIndex + 3, 1));
    viewModel->SetModelIndex(model);

    // Half way through the opening, carried by the local player with a view
    // model: the view model opens, the jaw itself is left.
    m_local->m_hViewModel[0] = viewModel->GetOwnHandle();
    // The jaw arrived open, so its opening began at creation. 0.1 seconds into a 0.2-second
    // opening the pose is 0.5.
    Advance(0.1f);
    m_jaw->RunClientThink();
    EXPECT_NEAR(viewModel->m_flPoseParameter[active], 0.5f, 1e-3f);
    EXPECT_EQ(m_jaw->m_flPoseParameter[active], 0.0f);

    // Without a view model nothing is posed.
    m_local->m_hViewModel[0] = EHandle();
    // The opening is complete now and would pose 1.0. The view model staying at 0.5 shows that
    // nobody wrote to it, and the jaw is not used as a fallback for the local player.
    Advance(0.1f);
    m_jaw->RunClientThink();
    EXPECT_NEAR(viewModel->m_flPoseParameter[active], 0.5f, 1e-3f);
    EXPECT_EQ(m_jaw->m_flPoseParameter[active], 0.0f);

    // Another player's jaw opens on itself.
    m_jaw->AssignOwner(Player(2, 2, Vector(300, 0, 0)));
    m_jaw->RunClientThink();
    // The full 0.2 seconds have passed, so the first pose the jaw gets is 1.0.
    EXPECT_NEAR(m_jaw->m_flPoseParameter[active], 1.0f, 1e-3f);
    viewModel->NetworkRelease();
}

TEST_F(PhysJawTest, ClosingFadesTheHoldSoundWhichIsMadeOnce) {
    Jaw({ServerProp::Int("m_bOpen", 1)});
    // No sound existed until now: closing creates the patch and starts its fade in the same call.
    m_jaw->close_jaw();
    EXPECT_FALSE(m_jaw->m_bOpen);
    CSoundPatch* patch = m_jaw->m_sndHold;
    ASSERT_NE(patch, nullptr);
    EXPECT_STREQ(patch->m_iszSoundScriptName, "Weapon_PhysCannon.HoldSound");
    EXPECT_EQ(patch->m_entityChannel, 6);
    EXPECT_EQ(patch->EntityIndex(), kJawIndex);
    EXPECT_EQ(patch->m_soundlevel, 75) << "attenuation 0.8";
    EXPECT_EQ(patch->m_volume.m_target, 0.0f);
    EXPECT_EQ(patch->m_pitch.m_target, 50.0f);
    // The rate equals the whole distance from the present pitch to 50, so the change is spread
    // over one unit of time whatever pitch it starts from.
    EXPECT_FLOAT_EQ(patch->m_pitch.m_rate, std::fabs(50.0f - patch->m_pitch.m_current));

    // Closed already, or without a player owner: nothing changes.
    patch->m_pitch.m_target = 80.0f;
    // The target of 80 is a marker, since a close that took effect would set it back to 50. This
    // call finds the jaw shut already; the second finds it open but without an owner, and must
    // leave it open.
    m_jaw->close_jaw();
    m_jaw->m_bOpen = true;
    m_jaw->AssignOwner(nullptr);
    m_jaw->close_jaw();
    EXPECT_TRUE(m_jaw->m_bOpen);
    EXPECT_EQ(patch->m_pitch.m_target, 80.0f);

    // Asking for the sound again returns the existing patch, so a jaw has one hold sound at a
    // time.
    EXPECT_EQ(m_jaw->hold_sound(), patch);
    m_jaw->destroy_hold_sound();
    EXPECT_EQ(m_jaw->m_sndHold, nullptr);
}

// ---------------------------------------------------------------------------
// The impact effect

class PhysJawImpactTest : public PhysJawTest {
protected:
    void SetUp() override {
        PhysJawTest::SetUp();
        // The beam renderer and both material system pointers are globals shared with other tests.
        // They are saved here and put back in TearDown.
        m_savedBeams = g_pViewRenderBeams;
        g_pViewRenderBeams = &m_beams;
        m_savedMaterials = g_pMaterialSystem;
        m_savedLibMaterials = materials;
        materials = g_pMaterialSystem = &m_engine.materialSystem;
        // The materials are registered before the particle manager starts and before an effect
        // fires, so lookups by name succeed.
        for (const char* name : {"effects/spark", "effects/yellowflare_noz", "particle/particle_noisesphere",
                                 "effects/yellowflare", "engine/occlusionproxy", "engine/occlusionproxy_countdraw"})
            m_engine.materialSystem.AddMaterial(name);
        ParticleMgr()->Init(kMaxTotalParticles, &m_engine.materialSystem);
        PixelVisibilitySystem().LevelInitBeforeEntities();
    }
    void TearDown() override {
        PixelVisibilitySystem().LevelShutdownAfterEntities();
        ParticleMgr()->Term();
        // The fake material system stays in place until the particle manager has shut down, and
        // only then do the old pointers return.
        g_pMaterialSystem = m_savedMaterials;
        materials = m_savedLibMaterials;
        g_pViewRenderBeams = m_savedBeams;
        // This jaw was made with new but then registered as a networked entity, so it leaves
        // through NetworkRelease, before the base world is torn down.
        if (m_tipped) m_tipped->NetworkRelease();
        PhysJawTest::TearDown();
    }
    TippedJaw* Tipped(C_BaseEntity* owner) {
        m_tipped = new TippedJaw;
        EXPECT_TRUE(m_tipped->InitNetworked(kJawIndex + 1, 1));
        // The owner decides which of the two effects the jaw shows: the local player's or another
        // player's.
        m_tipped->AssignOwner(owner);
        m_tipped->tip = Vector(10, 0, 50);
        return m_tipped;
    }
    void Fire(C_BaseEntity* entity, const Vector& origin) {
        CEffectData data;
        data.m_vOrigin = origin;
        // Without an entity the data keeps its default handle, which is the case of an effect
        // naming no weapon.
        if (entity) data.m_hEntity = entity->GetOwnHandle();
        // Dispatched by name, so the test also covers the effect's registration under that name.
        DispatchEffect("PhyscannonImpact", data);
    }

    // The sparks' first burst: every streak starts at `at` and flies along
    // `direction`. Answers how many there are.
    static size_t SparksFrom(const Vector& at, const Vector& direction) {
        size_t count = 0;
        for (CParticleEffectBinding* b : effecttest::EffectsNamed("FX_ElectricSpark 1"))
            for (Particle* p : effecttest::ParticlesOf(b)) {
                const auto* streak = static_cast<TrailParticle*>(p);
                EXPECT_EQ(streak->m_Pos, at);
                // The streaks spread at random, so exact directions cannot be checked. A positive
                // dot product means less than 90 degrees off the expected one.
                EXPECT_GT(DotProduct(streak->m_vecVelocity, direction), 0.0f);
                ++count;
            }
        return count;
    }

    BeamRecorder m_beams;
    IViewRenderBeams* m_savedBeams = nullptr;
    IMaterialSystem* m_savedMaterials = nullptr;
    IMaterialSystem* m_savedLibMaterials = nullptr;
    TippedJaw* m_tipped = nullptr;
};

TEST_F(PhysJawImpactTest, AnotherPlayersJawMakesSparksAtItsTipOnly) {
    c_qm_player* other = Player(2, 2, Vector(300, 0, 0));
    TippedJaw* jaw = Tipped(other);
    // The tip is at (10, 0, 50) and the struck point 100 units further along x, so sparks from the
    // tip toward it fly along (1, 0, 0).
    Fire(jaw, Vector(110, 0, 50));
    EXPECT_TRUE(m_beams.made.empty());
    EXPECT_EQ(effecttest::CountEffectsNamed("FX_ElectricSpark 1"), 1);
    EXPECT_GE(SparksFrom(Vector(10, 0, 50), Vector(1, 0, 0)), 2u);
}

TEST_F(PhysJawImpactTest, TheLocalPlayersJawSparksWhereItStruckAndDrawsTheBeamFromItsViewModel) {
    TippedJaw* jaw = Tipped(m_local);
    auto* viewModel = dynamic_cast<C_BaseViewModel*>(Get_ClassMap()->CreateByMapName("predicted_viewmodel"));
    ASSERT_NE(viewModel, nullptr);
    ASSERT_TRUE(viewModel->InitNetworked(kJawIndex + 2, 1));
    m_local->m_hViewModel[0] = viewModel->GetOwnHandle();

    // The struck point is 100 units straight above the tip. Sparks start there, and the way back
    // to the jaw is (0, 0, -1).
    Fire(jaw, Vector(10, 0, 150));
    EXPECT_EQ(effecttest::CountEffectsNamed("FX_ElectricSpark 1"), 1);
    EXPECT_GE(SparksFrom(Vector(10, 0, 150), Vector(0, 0, -1)), 2u) << "back toward the jaw";
    ASSERT_EQ(m_beams.made.size(), 1u);
    const BeamDesc& beam = m_beams.made[0];
    // The beam starts at the view model's first attachment, which is what the local player sees,
    // and not at the jaw entity. Its far end is a fixed point, so no end entity is given.
    EXPECT_EQ(beam.m_pStartEnt, viewModel);
    EXPECT_EQ(beam.m_nStartAttachment, 1);
    EXPECT_EQ(beam.m_pEndEnt, nullptr);
    EXPECT_EQ(beam.m_vecEnd, Vector(10, 0, 150));
    EXPECT_STREQ(beam.m_pszModelName, "sprites/orangelight1.kmt");
    EXPECT_EQ(beam.m_nHaloIndex, -1);
    EXPECT_EQ(beam.m_pszHaloName, nullptr);
    EXPECT_EQ(beam.m_flHaloScale, 0.0f);
    EXPECT_FLOAT_EQ(beam.m_flLife, 0.1f);
    EXPECT_EQ(beam.m_flWidth, 12.0f);
    // The beam narrows from 12 at the jaw to 4 at the struck point.
    EXPECT_EQ(beam.m_flEndWidth, 4.0f);
    EXPECT_EQ(beam.m_flFadeLength, 0.0f);
    EXPECT_EQ(beam.m_flAmplitude, 0.0f);
    EXPECT_EQ(beam.m_flSpeed, 0.0f);
    EXPECT_EQ(beam.m_nStartFrame, 0);
    EXPECT_EQ(beam.m_flBrightness, 255.0f);
    EXPECT_EQ(beam.m_flFrameRate, 30.0f);
    EXPECT_EQ(beam.m_flRed, 255.0f);
    EXPECT_EQ(beam.m_flGreen, 255.0f);
    EXPECT_EQ(beam.m_flBlue, 255.0f);
    EXPECT_EQ(beam.m_nSegments, 16);
    EXPECT_TRUE(beam.m_bRenderable);
    EXPECT_EQ(beam.m_nFlags, 256);
    // The player's handle is cleared before the view model goes, so that teardown does not find
    // the player still naming it.
    m_local->m_hViewModel[0] = EHandle();
    viewModel->NetworkRelease();
}

TEST_F(PhysJawImpactTest, DataThatNamesNoWeaponWithATipDoesNothing) {
    GrabProp* prop = Prop(Vector(50, 0, 0));
    TippedJaw* jaw = Tipped(m_local);
    // Four ways to have no usable tip: no entity, a prop, a player, and a jaw whose attachment
    // lookup fails. The last would spark and draw a beam if the failed lookup were ignored, since
    // its owner is the local player.
    jaw->hasTip = false;
    Fire(nullptr, Vector(1, 2, 3));
    Fire(prop, Vector(1, 2, 3));
    Fire(m_local, Vector(1, 2, 3));
    Fire(jaw, Vector(1, 2, 3));
    EXPECT_EQ(ParticleMgr()->LiveParticleCount(), 0);
    EXPECT_TRUE(m_beams.made.empty());
}

}  // namespace
