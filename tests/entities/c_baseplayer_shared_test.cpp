// The player's shared code: the button masks of a command, weapon
// selection, view punch, roll, stair smoothing and the view built from the
// eyes, and footsteps sounded through the host's surface table, trace world
// and sound recorder.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "entities/c_basecombatweapon.h"
#include "entities/c_baseplayer.h"
#include "entities/c_baseviewmodel.h"
#include "entities/iclientvehicle.h"
#include "entities/weaponscript.h"
#include "frame/classmap.h"
#include "frame/cliententitylist.h"
#include "frame/engineinterfaces.h"
#include "frame/gamemovement.h"
#include "frame/gamerules.h"
#include "frame/movehelper.h"
#include "frame/prediction.h"
#include "host/fakeengine.h"
#include "host/fakephysics.h"
#include "host/footstepsurfaces.h"
#include "hud/hudhistoryresource.h"
#include "hud/hudmanager.h"
#include "lattice/convar.h"
#include "plinth/memalloc.h"
#include "render/vieweffects.h"
#include "render/viewrender.h"
#include "support/filesandbox.h"

extern ConVar sv_suppress_viewpunch;
extern ConVar smoothstairs;
// SetUp points this at the fixture's fake surface table and TearDown sets it back to null.
extern IPhysicsSurfaceProps* g_pPhysicsSurfaceProps;

namespace {

// A frame is 15.625 ms, and the eye moves 150 / 64 = 2.34375 units in it. Both are exact, so the
// frame counts expected below do not hang on rounding.
constexpr float kFrameTime = 1.0f / 64.0f;  // exact in binary

// A weapon that takes part in selection and counts its per-frame hooks.
class HookWeapon : public C_BaseCombatWeapon {
public:
    // The name passed in is stored as a pointer in the description, so it must outlive the weapon;
    // the tests pass string literals.
    explicit HookWeapon(const char* className) {
        SetClassNameText(className);
        // Selection by name compares map class names, which come from the
        // prediction description's class name through the class map: each
        // test weapon gets its own description and map entry.
        m_desc.m_pClassName = className;
        // The qualified call reaches the base class's own list. Through the override below it
        // would return m_desc itself, and the description would become its own base.
        m_desc.m_pBaseMap = C_BaseCombatWeapon::GetPredictionFieldList();
        Get_ClassMap()->Add(className, className, sizeof(HookWeapon), nullptr);
    }
    datadesc_t* GetPredictionFieldList() override { return &m_desc; }
    // The answers below come from fields or are fixed, so a test controls what can refuse a
    // switch: taking out and putting away succeed, ammunition is there, and canPutAway is the one
    // thing left to change.
    bool IsClientPredicted() const override { return predicted; }
    bool TakeOut() override { return true; }
    bool PutAway(C_BaseCombatWeapon*) override { return true; }
    bool CanPutAway() override { return canPutAway; }
    bool HasAmmoAtAll() override { return true; }
    // The hooks just count their calls and do not run the base class's code, so no other weapon
    // behaviour disturbs the counts.
    void KeepIdealActivity() override { ++keepIdeal; }
    void ThinkAfterFrame() override { ++afterFrame; }
    void BusyFrame() override { ++busy; }
    void HolsteredFrame() override { ++holstered; }

    bool predicted = true;
    bool canPutAway = true;
    int32_t keepIdeal = 0;
    int32_t afterFrame = 0;
    int32_t busy = 0;
    int32_t holstered = 0;

private:
    // Belongs to the weapon, so the description that GetPredictionFieldList hands out lives as
    // long as the weapon does.
    datadesc_t m_desc;
};

// A seat whose answers the test sets.
class TestVehicle final : public C_BaseEntity, public IClientVehicle {
public:
    // The entity is its own vehicle interface; a player finds it through m_hVehicle.
    IClientVehicle* GetVehicleAccess() override { return this; }
    C_BaseEntity* RoleOccupant(int32_t) override { return nullptr; }
    // The role is reported for whatever entity is asked about, so a test moves the player to
    // another seat by changing this one field.
    int32_t OccupantRole(C_BaseEntity*) override { return role; }
    void ComputeDriverView(int32_t, Vector* eyeOrigin, QAngle* eyeAngles) override {
        *eyeOrigin = eye;
        *eyeAngles = eyeAngles_;
    }
    bool WantsItemHook() override { return false; }
    void RunItemHook(C_BasePlayer*) override {}
    void ProcessPlayerMove(C_BasePlayer*, PlayerMoveState*) override {}
    void AdjustMoveRecord(C_BasePlayer*, CUserCmd*, PlayerMoveState*) override {}
    // The values differ from the 7 and 28000 that the view test passes in, so it shows whether the
    // vehicle was asked.
    void AdjustClipPlanes(float* zNear, float* zFar) override {
        *zNear = 3.0f;
        *zFar = 4000.0f;
    }
    void GetVehicleFOV(float&) override {}
    void ClampDriverCommand(C_BasePlayer*, CUserCmd*) override {}
    void DrawVehicleHud() override {}
    bool RoleUsesWeapons(int32_t r) override { return r == weaponRole; }
    C_BaseEntity* GetVehicleEntity() override { return this; }
    float& GetVehicleOffset(float& out) override { return out; }

    int32_t role = 0;
    // Weapons are allowed where the role equals this one. With the defaults, role 0 and weapon
    // role 1, the seat allows none.
    int32_t weaponRole = 1;
    Vector eye{100, 200, 300};
    QAngle eyeAngles_{5, 90, 0};
};

// Sets up a player on foot, with a world entity and fakes for tracing, sound and surfaces. The
// engine globals are set by hand to members of this fixture, so TearDown has to clear them before
// those members are destroyed.
class PlayerSharedTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_pGlobals = &m_engine.globals;
        g_pEngineTrace = &m_engine.trace;
        g_pEngineSound = &m_engine.engineSound;
        g_pSoundEmitter = &m_engine.soundEmitter;
        g_pPhysicsSurfaceProps = &m_surfaces;
        m_engine.globals.frametime = kFrameTime;
        m_engine.globals.interval_per_tick = kFrameTime;
        m_engine.globals.maxClients = 1;
        m_engine.globals.curtime = 10.0f;
        m_engine.soundEmitter.SetStrict(true);
        // Registers the step surfaces and their sounds with the two fakes and keeps the surface
        // indexes, which the footstep tests turn into records with Surface.
        m_steps = host::AddFootstepSurfaces(m_surfaces, m_engine.soundEmitter);

        // The world takes entity index 0 and the player index 1, which is the index the emitted
        // footsteps carry.
        ASSERT_TRUE(m_world.InitNetworked(0, 1));
        ASSERT_TRUE(m_player.InitNetworked(1, 1));
        C_BasePlayer::SetLocalPlayer(&m_player);
        m_player.m_MoveType = MOVETYPE_WALK;
        // The eyes are 64 above the origin: a player standing at height 30 sees from 94.
        m_player.m_vecViewOffset = Vector(0, 0, 64);
        // The tests change these variables and do not put them back, so they are reset before each
        // test.
        for (ConVar* var :
             {&sv_footsteps, &sv_rollangle, &sv_rollspeed, &sv_suppress_viewpunch, &smoothstairs})
            var->ResetToDefault();
    }
    void TearDown() override {
        // The weapons and view models go first, then the player, then the world. The global
        // interfaces are cleared after that, so they are still set while the entities are being
        // released.
        for (C_BaseEntity* e : m_entered) e->NetworkRelease();
        C_BasePlayer::SetLocalPlayer(nullptr);
        m_player.NetworkRelease();
        m_world.NetworkRelease();
        g_pPhysicsSurfaceProps = nullptr;
        g_pSoundEmitter = nullptr;
        g_pEngineSound = nullptr;
        g_pEngineTrace = nullptr;
        g_pGlobals = nullptr;
    }

    // Creates a weapon at entity index `index` and puts its handle in the player's weapon slot
    // `slot`. It is then carried but not in hand; a test calls SwitchToWeapon for that. TearDown
    // releases it.
    HookWeapon& Give(int32_t index, int32_t slot, const char* className) {
        HookWeapon* weapon = new HookWeapon(className);
        // An ASSERT cannot be used here, because it returns no value and this function must return
        // a weapon.
        EXPECT_TRUE(weapon->InitNetworked(index, 1));
        weapon->SetClassNameText(className);
        m_entered.push_back(weapon);
        m_player.m_hMyWeapons[slot] = weapon->GetOwnHandle();
        return *weapon;
    }

    const PhysSurfaceMoveRecord* Surface(int32_t index) { return m_surfaces.GetSurfaceMoveRecord(index); }

    host::FakeEngine m_engine;
    host::FakePhysicsSurfaceProps m_surfaces;
    host::FootstepSurfaces m_steps;
    CMoveHelperClient m_helper;
    C_MultiplayRules m_rules;
    // Released through the entity list, which deletes them.
    C_BaseEntity& m_world = *new C_BaseEntity;
    C_BasePlayer& m_player = *new C_BasePlayer;
    // Holds the entities that TearDown should release. The test vehicles are not put in it, so a
    // test that creates one releases it itself.
    std::vector<C_BaseEntity*> m_entered;
};

// ---------------------------------------------------------------------------
// Buttons

TEST_F(PlayerSharedTest, APressOrReleaseShowsForExactlyOneStoredMask) {
    // Pressed holds the bits that are new since the stored mask, and released the bits that have
    // gone. Going from 0x2 to 0x800 gives pressed 0x800 and released 0x2, with both changes in one
    // command.
    struct Step {
        int32_t buttons;
        int32_t pressed;
        int32_t released;
    };
    const Step steps[] = {
        {0x1, 0x1, 0x0},      // attack goes down
        {0x1, 0x0, 0x0},      // held: no longer "pressed"
        {0x3, 0x2, 0x0},      // jump joins
        {0x2, 0x0, 0x1},      // attack lets go
        {0x2, 0x0, 0x0},      // released only once
        {0x800, 0x800, 0x2},  // one up and one down in the same command
        {0x0, 0x0, 0x800},
    };
    int32_t last = 0;
    for (const Step& step : steps) {
        // The call replaces the stored mask, so it belongs once in each command: storing the same
        // buttons a second time empties both pressed and released.
        m_player.StoreButtonMask(step.buttons);
        EXPECT_EQ(m_player.m_nButtons, step.buttons);
        EXPECT_EQ(m_player.m_afButtonLast, last);
        EXPECT_EQ(m_player.m_afButtonPressed, step.pressed) << step.buttons;
        EXPECT_EQ(m_player.m_afButtonReleased, step.released) << step.buttons;
        last = step.buttons;
    }
}

// The 40-character text is cut to 31, which leaves room for the terminating zero in a buffer of
// 32.
TEST_F(PlayerSharedTest, AnAnimationSuffixKeepsAtMostThirtyOneCharacters) {
    m_player.SetAnimationSuffix("shotgun");
    EXPECT_STREQ(m_player.m_szAnimExtension, "shotgun");
    const std::string longText(40, 'x');
    m_player.SetAnimationSuffix(longText.c_str());
    EXPECT_EQ(std::string(m_player.m_szAnimExtension), std::string(31, 'x'));
}

// ---------------------------------------------------------------------------
// Weapons

TEST_F(PlayerSharedTest, ASwitchRecordsThePreviousWeaponAndSelectingItGoesBack) {
    HookWeapon& pistol = Give(10, 0, "weapon_pistol");
    HookWeapon& rifle = Give(11, 1, "weapon_rifle");
    ASSERT_TRUE(m_player.SwitchToWeapon(&pistol));
    EXPECT_EQ(m_player.GetPreviousWeapon(), nullptr);  // nothing was in hand

    // Set by hand so that the switch can be seen to clear it.
    m_player.m_fOnTarget = true;
    m_player.SelectWeaponByName("weapon_rifle", 0);
    EXPECT_EQ(m_player.GetHeldWeapon(), &rifle);
    EXPECT_EQ(m_player.GetPreviousWeapon(), &pistol);
    EXPECT_FALSE(m_player.m_fOnTarget);

    // Going back is itself a switch, so the two weapons trade places: the pistol is in hand and
    // the rifle becomes the previous one.
    m_player.SelectPreviousWeapon();
    EXPECT_EQ(m_player.GetHeldWeapon(), &pistol);
    EXPECT_EQ(m_player.GetPreviousWeapon(), &rifle);
}

// Tries one refusal after another against the same pair of weapons and looks for traces of a
// switch in the held weapon, the previous weapon and the target flag.
TEST_F(PlayerSharedTest, SelectionByNameRefusesWhatItMustNot) {
    HookWeapon& pistol = Give(10, 0, "weapon_pistol");
    HookWeapon& rifle = Give(11, 1, "weapon_rifle");
    ASSERT_TRUE(m_player.SwitchToWeapon(&pistol));
    // Starts from a known null, so an unwanted switch would show up here as the pistol.
    m_player.SetPreviousWeapon(nullptr);
    m_player.m_fOnTarget = true;

    // The weapon in hand, a name not owned, another variant and no name:
    // nothing changes.
    m_player.SelectWeaponByName("weapon_pistol", 0);
    m_player.SelectWeaponByName("weapon_grenade", 0);
    // The name matches a carried weapon but the variant does not, and both have to agree.
    m_player.SelectWeaponByName("weapon_rifle", 1);
    m_player.SelectWeaponByName(nullptr, 0);
    EXPECT_EQ(m_player.GetHeldWeapon(), &pistol);
    EXPECT_EQ(m_player.GetPreviousWeapon(), nullptr);
    EXPECT_TRUE(m_player.m_fOnTarget);

    // An observer does not select; nor does a weapon that will not be put away.
    m_player.m_iObserverMode = 5;
    m_player.SelectWeaponByName("weapon_rifle", 0);
    EXPECT_EQ(m_player.GetHeldWeapon(), &pistol);
    m_player.m_iObserverMode = 0;
    pistol.canPutAway = false;
    m_player.SelectWeaponByName("weapon_rifle", 0);
    EXPECT_EQ(m_player.GetHeldWeapon(), &pistol);
    pistol.canPutAway = true;
    // The same call succeeds once nothing stands in its way, which shows that the two refusals
    // above came from the observer mode and the weapon in hand.
    m_player.SelectWeaponByName("weapon_rifle", 0);
    EXPECT_EQ(m_player.GetHeldWeapon(), &rifle);
}

// The current time is 10, so a next attack at 9 means ready and one at 11 means still waiting.
// Ready runs KeepIdealActivity before the frame and ThinkAfterFrame after it; waiting runs
// BusyFrame instead.
TEST_F(PlayerSharedTest, PerFrameWeaponHooksFollowTheAttackTime) {
    HookWeapon& pistol = Give(10, 0, "weapon_pistol");
    HookWeapon& rifle = Give(11, 1, "weapon_rifle");
    ASSERT_TRUE(m_player.SwitchToWeapon(&pistol));

    m_player.m_flNextAttack = 9.0f;  // ready
    m_player.m_nImpulse = 101;
    m_player.UpdateItemsBeforeFrame();
    m_player.UpdateItemsAfterFrame();
    EXPECT_EQ(pistol.keepIdeal, 1);
    // A carried weapon that is not in hand gets the holstered hook, and the weapon in hand does
    // not.
    EXPECT_EQ(rifle.holstered, 1);
    EXPECT_EQ(pistol.holstered, 0);
    EXPECT_EQ(pistol.afterFrame, 1);
    EXPECT_EQ(pistol.busy, 0);
    // The impulse is used up by the frame, whether the weapon was ready, waiting or not predicted.
    EXPECT_EQ(m_player.m_nImpulse, 0);

    m_player.m_flNextAttack = 11.0f;  // still busy
    m_player.m_nImpulse = 101;
    m_player.UpdateItemsBeforeFrame();
    m_player.UpdateItemsAfterFrame();
    EXPECT_EQ(pistol.keepIdeal, 1);
    EXPECT_EQ(pistol.afterFrame, 1);
    EXPECT_EQ(pistol.busy, 1);
    EXPECT_EQ(m_player.m_nImpulse, 0);

    // A weapon the client does not predict is left to the server.
    m_player.m_flNextAttack = 9.0f;
    // The attack time is ready again, so the hooks that stay uncalled are held back by this flag
    // alone.
    pistol.predicted = false;
    m_player.m_nImpulse = 101;
    m_player.UpdateItemsBeforeFrame();
    m_player.UpdateItemsAfterFrame();
    EXPECT_EQ(pistol.keepIdeal, 1);
    EXPECT_EQ(pistol.afterFrame, 1);
    EXPECT_EQ(m_player.m_nImpulse, 0);
}

// UpdateItemsAfterFrame has two reasons to stop early, a seat without weapons and an entity in
// use. In both cases it leaves the impulse of 7 alone, unlike a frame that runs through.
TEST_F(PlayerSharedTest, ASeatDecidesWhetherWeaponsRunAndUsingSomethingStopsThem) {
    HookWeapon& pistol = Give(10, 0, "weapon_pistol");
    ASSERT_TRUE(m_player.SwitchToWeapon(&pistol));
    // An attack time in the past rules out waiting as the reason when the hook is not called.
    m_player.m_flNextAttack = 0.0f;
    TestVehicle& vehicle = *new TestVehicle;
    ASSERT_TRUE(vehicle.InitNetworked(20, 1));
    m_player.m_hVehicle = vehicle.GetOwnHandle();

    vehicle.role = 0;  // the driver's seat, no weapons
    EXPECT_FALSE(m_player.CheckVehicleRole());
    m_player.m_nImpulse = 7;
    m_player.UpdateItemsAfterFrame();
    EXPECT_EQ(pistol.afterFrame, 0);
    EXPECT_EQ(m_player.m_nImpulse, 7);

    vehicle.role = 1;  // a seat with weapons
    EXPECT_TRUE(m_player.CheckVehicleRole());
    m_player.UpdateItemsAfterFrame();
    EXPECT_EQ(pistol.afterFrame, 1);

    // An empty handle means on foot, where weapons are allowed.
    m_player.m_hVehicle = EHandle();
    EXPECT_TRUE(m_player.CheckVehicleRole());
    // The handle just has to refer to a live entity; the world will do.
    m_player.m_hUseEntity = m_world.GetOwnHandle();
    m_player.m_nImpulse = 7;
    m_player.UpdateItemsAfterFrame();
    EXPECT_EQ(pistol.afterFrame, 1);
    EXPECT_EQ(m_player.m_nImpulse, 7);
    vehicle.NetworkRelease();
}

TEST_F(PlayerSharedTest, TheScriptForAnAmmoTypeIsThatOfTheFirstCarriedWeaponUsingIt) {
    HookWeapon& pistol = Give(10, 0, "weapon_pistol");
    HookWeapon& rifle = Give(11, 1, "weapon_rifle");
    // Unread records are enough: only the handles are compared.
    pistol.m_hWeaponFileInfo = FindOrAddWeaponInfo("weapon_pistol");
    rifle.m_hWeaponFileInfo = FindOrAddWeaponInfo("weapon_rifle");
    pistol.m_iPrimaryAmmoType = 3;
    rifle.m_iPrimaryAmmoType = 4;
    // The rifle uses type 3 as well, as its secondary, but the pistol sits in an earlier slot and
    // so wins the search for 3.
    rifle.m_iSecondaryAmmoType = 3;
    const FileWeaponInfo_t* pistolInfo = GetWeaponInfoByHandle(pistol.m_hWeaponFileInfo);
    const FileWeaponInfo_t* rifleInfo = GetWeaponInfoByHandle(rifle.m_hWeaponFileInfo);
    ASSERT_NE(pistolInfo, rifleInfo);
    EXPECT_EQ(Get_WeaponInfoForAmmoType(3), pistolInfo);
    EXPECT_EQ(Get_WeaponInfoForAmmoType(4), rifleInfo);
    EXPECT_EQ(Get_WeaponInfoForAmmoType(5), nullptr);
    // Both carry "no secondary ammunition" (-1) somewhere; that is no type.
    pistol.m_iSecondaryAmmoType = -1;
    EXPECT_EQ(Get_WeaponInfoForAmmoType(-1), nullptr);
    // The search goes through the local player's weapons, so without one the answer is null even
    // for a type found a moment ago.
    C_BasePlayer::SetLocalPlayer(nullptr);
    EXPECT_EQ(Get_WeaponInfoForAmmoType(3), nullptr);
    C_BasePlayer::SetLocalPlayer(&m_player);
    // The records added by name are kept outside the fixture, so they are cleared here and do not
    // reach the next test.
    WeaponScripts_Clear();
}

// Three ammunition types grow, and the history gets two entries: type 3 belongs to the launcher,
// whose script turns the notices off.
TEST_F(PlayerSharedTest, AmmunitionOfAWeaponWithItsOwnPickupNoticeStaysOutOfTheHistory) {
    auto* history = new CHudHistoryResource;
    g_HudManager.AddElement(history);
    HookWeapon& launcher = Give(10, 0, "weapon_launcher");
    HookWeapon& rifle = Give(11, 1, "weapon_rifle");
    qmtest::FileSandbox sandbox("qm_pickupscripts_");
    sandbox.Write("scripts/weapon_launcher.txt", "WeaponData { \"ITEM_FLAG_NOAMMOPICKUPS\" \"1\" }\n");
    sandbox.Write("scripts/weapon_rifle.txt", "WeaponData { }\n");
    ASSERT_TRUE(
        LoadWeaponScriptForHandle(&sandbox.files, "weapon_launcher", &launcher.m_hWeaponFileInfo, nullptr));
    ASSERT_TRUE(LoadWeaponScriptForHandle(&sandbox.files, "weapon_rifle", &rifle.m_hWeaponFileInfo, nullptr));
    // The launcher's script sets just the pickup flag, so the other flag in this sum is one the
    // loader sets by default.
    ASSERT_EQ(GetWeaponInfoByHandle(launcher.m_hWeaponFileInfo)->iFlags,
              kWeaponItemFlagLimitInWorld | kWeaponItemFlagNoAmmoPickupHistory);
    launcher.m_iPrimaryAmmoType = 3;
    rifle.m_iPrimaryAmmoType = 4;

    // Records the counts before the change, so it must come ahead of the three assignments below.
    m_player.OnBeforeDataChange(DATA_UPDATE_DATATABLE_CHANGED);
    m_player.m_iAmmo[3] = 2;
    m_player.m_iAmmo[4] = 30;
    m_player.m_iAmmo[5] = 7;  // no carried weapon uses it: still shown
    m_player.OnDataChanged(DATA_UPDATE_DATATABLE_CHANGED);
    ASSERT_EQ(history->EntryCount(), 2);
    EXPECT_EQ(history->EntryAt(0).id, 4);
    EXPECT_EQ(history->EntryAt(0).count, 30);
    EXPECT_EQ(history->EntryAt(1).id, 5);
    g_HudManager.Shutdown();
    WeaponScripts_Clear();
}

// The player and the hand view model each count on from their own value: 3 + 1 wraps to 0 in two
// bits, and 1 becomes 2. The hand sits in slot 1 with slot 0 empty, so an empty slot must not end
// the walk.
TEST_F(PlayerSharedTest, AMuzzleFlashAdvancesTheHandViewModelsAndThePlayer) {
    C_BaseViewModel& hand = *new C_BaseViewModel;
    ASSERT_TRUE(hand.InitNetworked(30, 1));
    m_entered.push_back(&hand);
    m_player.m_hViewModel[1] = hand.GetOwnHandle();
    m_player.m_nMuzzleFlashParity = 3;
    hand.m_nMuzzleFlashParity = 1;
    m_player.BumpMuzzleFlashParity();
    EXPECT_EQ(m_player.m_nMuzzleFlashParity, 0);  // two bits: wraps
    EXPECT_EQ(hand.m_nMuzzleFlashParity, 2);
}

// ---------------------------------------------------------------------------
// View

TEST_F(PlayerSharedTest, APunchRaisesThePunchVelocityUnlessSeatedOrSuppressed) {
    TestVehicle& vehicle = *new TestVehicle;
    ASSERT_TRUE(vehicle.InitNetworked(20, 1));
    struct Case {
        bool seated;
        const char* suppress;
        QAngle expected;
    };
    const Case cases[] = {
        {false, "0", QAngle(20, 0, 0)},
        {true, "0", QAngle(0, 0, 0)},
        {false, "1", QAngle(0, 0, 0)},
    };
    for (const Case& c : cases) {
        // A kick adds to the velocity already there, so each case starts from zero.
        m_player.m_Local.m_vecPunchAngleVel = QAngle();
        m_player.m_hVehicle = c.seated ? vehicle.GetOwnHandle() : EHandle();
        sv_suppress_viewpunch.SetString(c.suppress);
        m_player.KickView(QAngle(1, 0, 0));
        EXPECT_EQ(m_player.m_Local.m_vecPunchAngleVel, c.expected) << c.seated << " " << c.suppress;
    }
    m_player.m_hVehicle = EHandle();
    vehicle.NetworkRelease();
}

TEST_F(PlayerSharedTest, TheOwnViewIsTheEyesWithPunchRollShakeAndDrift) {
    m_player.SetParentRelativePosition(Vector(10, 20, 30));
    m_player.pl.v_angle = QAngle(10, 45, 0);
    m_player.m_Local.m_vecPunchAngle = QAngle(1, 2, 3);
    m_player.SetWorldVelocity(Vector(0, -300, 0));  // sideways

    // Clears any running shake, so the first view consists of the eyes and the punch alone.
    vieweffects->LevelInit();
    Vector origin;
    QAngle angles;
    float zNear = 7.0f, zFar = 28000.0f, fov = 0.0f;
    m_player.ComputeView(origin, angles, zNear, zFar, fov);
    EXPECT_EQ(origin, Vector(10, 20, 94));
    // Default "sv_rollangle" 0: no roll, only the punch.
    EXPECT_EQ(angles, QAngle(11, 47, 3));
    EXPECT_EQ(fov, m_player.CurrentFOV());

    // A running shake moves the eye and rolls the view by its offsets
    // times fraction^2 x sin(time x rate), the whole shake at scale 1.
    g_pEngineRandom = &m_engine.random;
    // The queued values are used in this order as the x, y and z offsets of the eye and the roll,
    // as the four checks below show. The random source must be set before Shake asks for them.
    for (float value : {2.0f, -1.0f, 3.0f, 0.8f}) m_engine.random.QueueFloat(value);
    // The shake has rate 10 and starts at the current time, so none of its one second has passed
    // and the fraction is 1. What remains is the sine of time 10 x rate 10.
    vieweffects->Shake(ScreenShake{SHAKE_START, 4.0f, 10.0f, 1.0f});
    m_player.ComputeView(origin, angles, zNear, zFar, fov);
    const float f = std::sin(10.0f * 10.0f);
    EXPECT_NEAR(origin.x, 10.0f + 2.0f * f, 1e-4f);
    EXPECT_NEAR(origin.y, 20.0f - 1.0f * f, 1e-4f);
    EXPECT_NEAR(origin.z, 94.0f + 3.0f * f, 1e-4f);
    EXPECT_NEAR(angles.z, 3.0f + 0.8f * f, 1e-4f);
    // Ends the shake, so that the next view differs from the first by the roll alone.
    vieweffects->LevelInit();
    g_pEngineRandom = nullptr;

    // With a roll angle the sideways speed above "sv_rollspeed" rolls fully.
    sv_rollangle.SetString("2");
    m_player.ComputeView(origin, angles, zNear, zFar, fov);
    // Taking off the punch's own 3 degrees leaves the roll. The size alone is compared, so the
    // test does not fix to which side the view leans.
    EXPECT_FLOAT_EQ(std::fabs(angles.z - 3.0f), 2.0f);
    // The player's own roll query gives the same shared roll.
    EXPECT_FLOAT_EQ(std::fabs(m_player.ComputeRoll(m_player.GetWorldRotation(), m_player.GetWorldVelocity(),
                                                   2.0f, sv_rollspeed.GetFloat())),
                    2.0f);
}

// The seat replaces the player's own eyes, view angles and clip planes, but the punch is still
// added: pitch 5 + 1 = 6. ComputeEyeOrigin must agree with the view and give the seat's eye as
// well.
TEST_F(PlayerSharedTest, ASeatedPlayerSeesFromTheSeat) {
    TestVehicle& vehicle = *new TestVehicle;
    ASSERT_TRUE(vehicle.InitNetworked(20, 1));
    m_player.m_hVehicle = vehicle.GetOwnHandle();
    m_player.m_Local.m_vecPunchAngle = QAngle(1, 0, 0);
    Vector origin;
    QAngle angles;
    float zNear = 7.0f, zFar = 28000.0f, fov = 0.0f;
    m_player.ComputeView(origin, angles, zNear, zFar, fov);
    EXPECT_EQ(origin, Vector(100, 200, 300));
    EXPECT_EQ(angles, QAngle(6, 90, 0));
    EXPECT_FLOAT_EQ(zNear, 3.0f);
    EXPECT_FLOAT_EQ(zFar, 4000.0f);
    EXPECT_EQ(m_player.ComputeEyeOrigin(), Vector(100, 200, 300));
    // The handle is cleared before the vehicle goes, so the player no longer refers to it during
    // TearDown.
    m_player.m_hVehicle = EHandle();
    vehicle.NetworkRelease();
}

// The eye trails a step up by at most 18 units and closes the gap at 150
// units a second; a step down mirrors it.
TEST_F(PlayerSharedTest, OnStairsTheEyeLagsAndCatchesUp) {
    // The smoothing works just on the ground, so the player is stood on the world first.
    m_player.m_hGroundEntity = m_world.GetOwnHandle();
    // Each call plays one frame with the body at height z and returns how far the eye is from its
    // proper place: negative when it trails below, positive when it is above. The eye's last
    // height is kept in the player, so the order of the calls matters.
    auto eyeLag = [&](float z) {
        m_player.SetParentRelativePosition(Vector(0, 0, z));
        Vector eye(0, 0, z + 64.0f);
        m_player.SmoothEyeOverSteps(eye);
        return eye.z - (z + 64.0f);
    };
    EXPECT_FLOAT_EQ(eyeLag(0.0f), 0.0f);  // first frame: takes the height
    const float perFrame = 150.0f * kFrameTime;
    // The eye climbs one frame's worth out of the 16, so it is 16 - 2.34375 = 13.65625 behind.
    EXPECT_FLOAT_EQ(eyeLag(16.0f), -(16.0f - perFrame));
    // A big rise: never more than 18 behind.
    EXPECT_FLOAT_EQ(eyeLag(60.0f), -18.0f);
    float lag = -18.0f;
    int32_t frames = 0;
    // The limit of 100 frames ends the loop even if the eye does not catch up, and the checks
    // after it then fail.
    while (lag < 0.0f && frames < 100) {
        const float next = eyeLag(60.0f);
        // Full steps, and a shorter last one that lands on the body.
        EXPECT_GT(next - lag, 0.0f);
        EXPECT_LE(next - lag, perFrame + 1e-4f);
        lag = next;
        ++frames;
    }
    EXPECT_EQ(lag, 0.0f);
    // Seven full steps cover 16.40625, and the eighth covers the 1.59375 that is left.
    EXPECT_EQ(frames, 8);  // 18 units at 2.34375 a frame
    // Down by 40: the eye stays at most 18 above.
    EXPECT_FLOAT_EQ(eyeLag(20.0f), 18.0f);

    // Off the ground, or with "smoothstairs" 0, the eye is where the body is.
    smoothstairs.SetString("0");
    EXPECT_FLOAT_EQ(eyeLag(0.0f), 0.0f);
    smoothstairs.SetString("1");
    m_player.m_hGroundEntity = EHandle();
    EXPECT_FLOAT_EQ(eyeLag(30.0f), 0.0f);
}

// ---------------------------------------------------------------------------
// Footsteps

class FootstepTest : public PlayerSharedTest {
protected:
    void SetUp() override {
        PlayerSharedTest::SetUp();
        m_engine.trace.AttachEntityList(&ClientEntityList());
        // The top of the box is at height 0, which is where the tests place the feet.
        m_engine.trace.AddWorldBox(Vector(-1024, -1024, -64), Vector(1024, 1024, 0), 0x1);
        m_player.m_fFlags = FL_ONGROUND;
    }
    void TearDown() override {
        // Detached before the base fixture releases the entities, so the trace does not keep a
        // list that is being emptied.
        m_engine.trace.AttachEntityList(nullptr);
        PlayerSharedTest::TearDown();
    }
    // One step attempt at `speed` along x from the origin.
    void Step(const PhysSurfaceMoveRecord* surface, float speed) {
        // Clearing the record means that what a test finds afterwards came from this attempt, and
        // the zeroed wait keeps an earlier step from silencing it.
        m_engine.engineSound.ClearEmitted();
        m_player.m_flStepSoundTime = 0.0f;
        m_player.UpdateFootsteps(surface, Vector(0, 0, 0), Vector(speed, 0, 0));
    }
};

// Each surface has a walking and a running volume, and running shortens the wait from 400 to 300
// ms. Ducking multiplies the volume by 0.65 and adds 100 ms, and it lowers the speed that counts
// as running: 100 is a walk upright but a run when ducked.
TEST_F(FootstepTest, VolumeAndWaitFollowSpeedSurfaceAndStance) {
    struct Case {
        const char* what;
        int32_t surface;  // -1: none under the feet
        float speed;
        int32_t flags;
        uint8_t moveType;
        float volume;
        float wait;  // ms
        const char* wave;
    };
    const Case cases[] = {
        {"concrete walk", m_steps.concrete, 100, FL_ONGROUND, MOVETYPE_WALK, 0.2f, 400, "concrete"},
        {"concrete run", m_steps.concrete, 250, FL_ONGROUND, MOVETYPE_WALK, 0.5f, 300, "concrete"},
        {"ducked walk", m_steps.concrete, 70, FL_ONGROUND | FL_DUCKING, MOVETYPE_WALK, 0.2f * 0.65f, 500,
         "concrete"},
        {"ducked run", m_steps.concrete, 100, FL_ONGROUND | FL_DUCKING, MOVETYPE_WALK, 0.5f * 0.65f, 400,
         "concrete"},
        {"dirt walk", m_steps.dirt, 100, FL_ONGROUND, MOVETYPE_WALK, 0.25f, 400, "dirt"},
        {"dirt run", m_steps.dirt, 250, FL_ONGROUND, MOVETYPE_WALK, 0.55f, 300, "dirt"},
        {"vent walk", m_steps.vent, 100, FL_ONGROUND, MOVETYPE_WALK, 0.4f, 400, "metalvent"},
        {"vent run", m_steps.vent, 250, FL_ONGROUND, MOVETYPE_WALK, 0.7f, 300, "metalvent"},
        // A ladder sounds as a ladder whatever the ground, and climbing
        // costs the duck penalty.
        {"ladder", -1, 70, 0, MOVETYPE_LADDER, 0.5f, 450, "ladder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_player.m_fFlags = c.flags;
        m_player.m_MoveType = c.moveType;
        // A step flips the side, so it is set back to 0 here; otherwise the cases would alternate
        // between the two sounds.
        m_player.m_Local.m_nStepside = 0;
        Step(c.surface >= 0 ? Surface(c.surface) : nullptr, c.speed);
        const auto& emitted = m_engine.engineSound.Emitted();
        ASSERT_EQ(emitted.size(), 1u);
        EXPECT_EQ(emitted[0].channel, 4);
        EXPECT_FLOAT_EQ(emitted[0].volume, c.volume);
        EXPECT_EQ(emitted[0].entityIndex, 1);
        // The player hears the step as the only recipient.
        EXPECT_EQ(emitted[0].recipients, std::vector<int32_t>{1});
        EXPECT_TRUE(emitted[0].hasOrigin);
        EXPECT_EQ(emitted[0].origin, Vector(0, 0, 0));
        // Step side 0 takes the second name.
        EXPECT_EQ(emitted[0].sample, std::string("player/footsteps/") + c.wave + "2.wav");
        EXPECT_FLOAT_EQ(m_player.m_flStepSoundTime, c.wait);
    }
}

// Calls UpdateFootsteps directly and not through Step, which would zero the wait that is being
// measured here.
TEST_F(FootstepTest, FeetAlternateAndTheWaitCountsDownFirst) {
    m_player.UpdateFootsteps(Surface(m_steps.concrete), Vector(), Vector(100, 0, 0));
    ASSERT_EQ(m_engine.engineSound.Emitted().size(), 1u);
    EXPECT_EQ(m_player.m_Local.m_nStepside, 1);
    // 400 ms at 15.625 ms a frame: 25 frames of silence, the 26th steps.
    for (int32_t frame = 1; frame < 26; ++frame)
        m_player.UpdateFootsteps(Surface(m_steps.concrete), Vector(), Vector(100, 0, 0));
    EXPECT_EQ(m_engine.engineSound.Emitted().size(), 1u);
    // After 25 frames 400 - 390.625 = 9.375 ms are left, less than one frame, so this call
    // finishes the wait and sounds the step.
    m_player.UpdateFootsteps(Surface(m_steps.concrete), Vector(), Vector(100, 0, 0));
    ASSERT_EQ(m_engine.engineSound.Emitted().size(), 2u);
    EXPECT_EQ(m_engine.engineSound.Emitted()[1].sample, "player/footsteps/concrete1.wav");
    EXPECT_EQ(m_player.m_Local.m_nStepside, 0);
}

// Each case is an audible walk on concrete at speed 100 with one condition changed, so the silence
// can be put down to that condition.
TEST_F(FootstepTest, NoStepIsHeardWhenTheRulesSaySilence) {
    struct Case {
        const char* what;
        float speed;
        int32_t flags;
        uint8_t moveType;
        const char* footsteps;
        bool surface;
    };
    const Case cases[] = {
        {"below walking speed", 89, FL_ONGROUND, MOVETYPE_WALK, "1", true},
        {"in the air", 100, 0, MOVETYPE_WALK, "1", true},
        {"frozen", 100, FL_ONGROUND | FL_FROZEN, MOVETYPE_WALK, "1", true},
        {"at the controls", 100, FL_ONGROUND | FL_ATCONTROLS, MOVETYPE_WALK, "1", true},
        {"flying through walls", 100, FL_ONGROUND, MOVETYPE_NOCLIP, "1", true},
        {"observing", 100, FL_ONGROUND, MOVETYPE_OBSERVER, "1", true},
        {"footsteps off", 100, FL_ONGROUND, MOVETYPE_WALK, "0", true},
        {"no surface", 100, FL_ONGROUND, MOVETYPE_WALK, "1", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_player.m_fFlags = c.flags;
        m_player.m_MoveType = c.moveType;
        sv_footsteps.SetString(c.footsteps);
        Step(c.surface ? Surface(m_steps.concrete) : nullptr, c.speed);
        EXPECT_TRUE(m_engine.engineSound.Emitted().empty());
    }
}

TEST_F(FootstepTest, WaterAtTheFeetSplashesAndWadingSkipsOneStepInFour) {
    // Ankle-deep: the feet are wet, the knee (14.4 up) is not.
    m_engine.trace.AddVolume(Vector(-1024, -1024, -64), Vector(1024, 1024, 5), 0x20);
    // Wet feet replace the concrete sound with water, while the volume of 0.2 and the wait of 400
    // ms are those of a walk.
    Step(Surface(m_steps.concrete), 100);
    ASSERT_EQ(m_engine.engineSound.Emitted().size(), 1u);
    EXPECT_EQ(m_engine.engineSound.Emitted()[0].sample, "player/footsteps/water2.wav");
    EXPECT_FLOAT_EQ(m_engine.engineSound.Emitted()[0].volume, 0.2f);
    EXPECT_FLOAT_EQ(m_player.m_flStepSoundTime, 400.0f);

    // Knee-deep: wading, 0.65 and 600 ms, and of every four steps the first
    // after the counter wraps is silent.
    m_engine.trace.AddVolume(Vector(-1024, -1024, -64), Vector(1024, 1024, 30), 0x20);
    std::vector<bool> heard;
    for (int32_t i = 0; i < 9; ++i) {
        // Step zeroes the wait before each attempt, so a silent one comes from the wading counter
        // and not from the 600 ms.
        Step(Surface(m_steps.concrete), 100);
        heard.push_back(!m_engine.engineSound.Emitted().empty());
        if (heard.back()) {
            // Searching backwards from position 0 can match just at the start, so this checks the
            // prefix and leaves the foot's number open.
            EXPECT_EQ(m_engine.engineSound.Emitted()[0].sample.rfind("player/footsteps/wade", 0), 0u);
            EXPECT_FLOAT_EQ(m_engine.engineSound.Emitted()[0].volume, 0.65f);
            EXPECT_FLOAT_EQ(m_player.m_flStepSoundTime, 600.0f);
        }
    }
    // The test does not assume where the counter stands. It finds the first silent step, which
    // must be among the first four, and then expects silence at every fourth step from there: if
    // step 2 is silent, so is 6, and the others are heard.
    int32_t firstSilent = -1;
    for (int32_t i = 0; i < 9 && firstSilent < 0; ++i) {
        if (!heard[i]) firstSilent = i;
    }
    ASSERT_GE(firstSilent, 0);
    ASSERT_LE(firstSilent, 3);
    for (int32_t i = firstSilent; i < 9; ++i) EXPECT_EQ(heard[i], (i - firstSilent) % 4 != 0) << i;
}

TEST_F(FootstepTest, ARepeatedPredictionIsSilent) {
    ASSERT_NE(prediction, nullptr);
    // The first flag says that prediction is running and the second that this command runs for the
    // first time. A replayed command must stay silent, or a single step would be heard again with
    // each replay.
    prediction->SetPredictionFlagsForTest(true, false);
    Step(Surface(m_steps.concrete), 100);
    EXPECT_TRUE(m_engine.engineSound.Emitted().empty());
    prediction->SetPredictionFlagsForTest(true, true);
    Step(Surface(m_steps.concrete), 100);
    EXPECT_EQ(m_engine.engineSound.Emitted().size(), 1u);
    // The prediction object is global, so its flags are put back for the tests that follow.
    prediction->SetPredictionFlagsForTest(false, false);
}

// The search ignores case, and an unknown name or a null one gives null.
TEST_F(FootstepTest, SurfacesAreFoundByName) {
    EXPECT_EQ(m_player.GetSurfaceByName("concrete"), Surface(m_steps.concrete));
    EXPECT_EQ(m_player.GetSurfaceByName("WADE"), Surface(m_steps.wade));
    EXPECT_EQ(m_player.GetSurfaceByName("no such surface"), nullptr);
    EXPECT_EQ(m_player.GetSurfaceByName(nullptr), nullptr);
}

// Prediction may replay 89 commands in one update; their hooks must not
// touch the module's allocator once the first round has run.
TEST_F(FootstepTest, EightyNineCommandsWithAWeaponInHandAllocateNothing) {
    HookWeapon& pistol = Give(10, 0, "weapon_pistol");
    ASSERT_TRUE(m_player.SwitchToWeapon(&pistol));
    // One update of 89 commands, each calling the hooks in a fixed order: buttons, items before
    // the frame, footsteps, simulated entities, items after the frame. The attack button
    // alternates, so presses and releases are both covered.
    auto runUpdate = [&] {
        for (int32_t i = 0; i < 89; ++i) {
            m_player.StoreButtonMask((i & 1) ? 0x1 : 0x0);
            m_player.UpdateItemsBeforeFrame();
            m_player.UpdateFootsteps(Surface(m_steps.concrete), Vector(), Vector(250, 0, 0));
            m_player.RunSimulatedEntities();
            m_player.UpdateItemsAfterFrame();
        }
    };
    // This first round may allocate, for instance for storage that is then kept, so the allocation
    // count is taken after it.
    runUpdate();
    const size_t stepsBefore = m_engine.engineSound.Emitted().size();
    const int64_t before = g_pMemAlloc->GetTotalStats().totalAllocs;
    runUpdate();
    EXPECT_EQ(g_pMemAlloc->GetTotalStats().totalAllocs, before);
    // The weapon's hook ran for each command in both rounds, 178 times, so the unchanged
    // allocation count does not come from work that was skipped.
    EXPECT_EQ(pistol.afterFrame, 2 * 89);
    // Running waits 300 ms, which is used up on the 20th frame of 15.625 ms, so a round of 89
    // commands holds several steps.
    EXPECT_GT(m_engine.engineSound.Emitted().size(), stepsBefore);  // the steps really sounded
}

}  // namespace
