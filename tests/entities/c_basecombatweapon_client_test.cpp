// The weapon's client side: who draws its world model and which shadow it
// casts, the pickup notice and sound for the local player and the restore
// guard, putting away on dormancy, tool recording and the crosshair.
#include <gtest/gtest.h>

#include <string>

#include "enginebinding.h"
#include "entities/c_basecombatcharacter.h"
#include "entities/c_basecombatweapon.h"
#include "entities/c_baseplayer.h"
#include "frame/cliententitylist.h"
#include "frame/engineinterfaces.h"
#include "host/fakeengine.h"
#include "hud/hudcrosshair.h"
#include "hud/hudelement.h"
#include "hud/hudhistoryresource.h"
#include "hud/hudweaponselection.h"
#include "hud/hudmanager.h"
#include "hud/hudtexture.h"
#include "lattice/keyvalues.h"

namespace qmtest {
namespace {

// Fixed entity indexes. The pickup test also expects kLocalIndex as the source of the sound.
constexpr int32_t kLocalIndex = 1;
constexpr int32_t kOtherIndex = 2;
constexpr int32_t kCharacterIndex = 3;
constexpr int32_t kWeaponIndex = 4;

// A player whose field of view and body drawing are plain fields, so a test can move between first
// person, third person and zoom without a camera.
class TestPlayer : public C_BasePlayer {
public:
    explicit TestPlayer(int32_t slot) {
        index = slot;
        // Being in the entity list is what lets a handle to this player resolve.
        ClientEntityList().AddNetworkableEntity(this, slot);
    }
    bool DrawsLocalPlayerBody() const override { return bodyDrawn; }
    float CurrentFOV() override { return fov; }
    bool bodyDrawn = false;
    float fov = 90.0f;
};

class TestCharacter : public C_BaseCombatCharacter {
public:
    TestCharacter() {
        index = kCharacterIndex;
        ClientEntityList().AddNetworkableEntity(this, kCharacterIndex);
    }
};

// The script's sprites as a test sets them; put-aways counted.
class TestWeapon : public C_BaseCombatWeapon {
public:
    TestWeapon() {
        index = kWeaponIndex;
        ClientEntityList().AddNetworkableEntity(this, kWeaponIndex);
    }
    const CHudIconTexture* GetSpriteCrosshair() const override { return crosshair; }
    const CHudIconTexture* GetSpriteAutoaim() const override { return autoaim; }
    const CHudIconTexture* GetSpriteZoom() const override { return zoom; }
    const CHudIconTexture* GetSpriteZoomAutoaim() const override { return zoomAutoaim; }
    // Only counts. The base behaviour doesn't run, so a put-away leaves the weapon's state as the
    // test set it.
    bool PutAway(C_BaseCombatWeapon* next) override {
        ++putAways;
        return true;
    }
    // Null stands for a script without that sprite, which is the state a new TestWeapon starts in.
    const CHudIconTexture* crosshair = nullptr;
    const CHudIconTexture* autoaim = nullptr;
    const CHudIconTexture* zoom = nullptr;
    const CHudIconTexture* zoomAutoaim = nullptr;
    int32_t putAways = 0;
};

CHudIconTexture NamedIcon(const char* name) {
    CHudIconTexture icon;
    icon.SetName(name);
    return icon;
}

// The crosshair checks compare icons by address, so these live at file scope where each has one
// fixed address for the whole run.
const CHudIconTexture kCrosshair = NamedIcon("crosshair");
const CHudIconTexture kAutoaim = NamedIcon("autoaim");
const CHudIconTexture kZoom = NamedIcon("zoom");
const CHudIconTexture kZoomAutoaim = NamedIcon("zoom_autoaim");

class WeaponClientTest : public ::testing::Test {
protected:
    // The engine interfaces are bound before any entity or HUD element is made, then the HUD is
    // filled, and the players and the weapon come last. TearDown undoes this in roughly the
    // opposite order.
    void SetUp() override {
        BindEngineInterfaces(m_engine);
        g_pEngineSound = &m_engine.engineSound;
        g_pSoundEmitter = &m_engine.soundEmitter;
        m_engine.globals.curtime = 5.0f;
        m_engine.globals.maxClients = 4;
        // Two separate models, so a test can tell from the index alone whether the weapon
        // currently wears its world model or its hand model.
        m_worldModel =
            m_engine.modelInfo.AddStudio("models/weapons/w_test.mdl", Vector(-4, -4, -4), Vector(4, 4, 4));
        m_handModel =
            m_engine.modelInfo.AddStudio("models/weapons/v_test.mdl", Vector(-4, -4, -4), Vector(4, 4, 4));

        // The HUD manager is global; shutting it down first drops elements an earlier user may
        // have left, so that only the ones added below take part.
        g_HudManager.Shutdown();
        m_crosshair = new CHudCrosshair;
        m_selection = new CHudWeaponSelection;
        g_HudManager.AddElement(m_crosshair);
        g_HudManager.AddElement(m_selection);
        m_history = new CHudHistoryResource;
        g_HudManager.AddElement(m_history);
        // The pointer over in-world screens comes from the HUD's icons.
        const CHudIconTexture arrow = NamedIcon("arrow");
        // The local icon ends with SetUp, so the pointer kept for later comparison is the one the
        // manager returns, not the address passed in.
        m_arrow = g_HudManager.AddSearchableIcon(&arrow);

        m_local = new TestPlayer(kLocalIndex);
        C_BasePlayer::SetLocalPlayer(m_local);
        m_other = new TestPlayer(kOtherIndex);
        m_character = new TestCharacter;
        m_weapon = new TestWeapon;
        m_weapon->m_iWorldModelIndex = m_worldModel;
    }
    // The weapon goes first, while the owner it may refer to still exists. The local player
    // pointer is cleared before that player is deleted, and the engine interfaces are unbound only
    // after the destructors have run.
    void TearDown() override {
        delete m_weapon;
        delete m_character;
        delete m_other;
        C_BasePlayer::SetLocalPlayer(nullptr);
        delete m_local;
        g_HudManager.Shutdown();
        g_HudManager.FreeIcons();
        g_pEngineSound = nullptr;
        g_pSoundEmitter = nullptr;
        UnbindEngineInterfaces();
    }

    // Sets up both sides of ownership: the weapon's owner and state, and the owner's slot 0 and
    // active handle. With no owner only the weapon's side is written. A previous owner's handles
    // are not cleared, so a test that changes owners between rows must do that itself if it
    // matters.
    void Carry(C_BaseCombatCharacter* owner, int32_t state) {
        m_weapon->AssignOwner(owner);
        m_weapon->m_iState = state;
        if (owner) {
            owner->m_hMyWeapons[0] = m_weapon->GetOwnHandle();
            // Only the active state fills the handle; a weapon in the on-target state is carried
            // but not in the owner's active handle.
            owner->m_hActiveWeapon = state == WEAPON_IS_ACTIVE ? m_weapon->GetOwnHandle() : EHandle();
        }
    }
    // Counts since the start of the test, so expectations later in a test are running totals, not
    // the sounds of the last step.
    int32_t PickupSounds() const {
        int32_t n = 0;
        for (const host::EmittedSound& sound : m_engine.engineSound.Emitted())
            if (sound.sample == "Player.PickupWeapon") ++n;
        return n;
    }

    // Bound by address in SetUp, so it has to live as long as the fixture.
    host::FakeEngine m_engine;
    int32_t m_worldModel = 0;
    int32_t m_handModel = 0;
    CHudCrosshair* m_crosshair = nullptr;        // owned by the HUD manager
    CHudIconTexture* m_arrow = nullptr;          // owned by the HUD manager
    CHudWeaponSelection* m_selection = nullptr;  // owned by the HUD manager
    CHudHistoryResource* m_history = nullptr;    // owned by the HUD manager
    TestPlayer* m_local = nullptr;
    TestPlayer* m_other = nullptr;
    TestCharacter* m_character = nullptr;
    TestWeapon* m_weapon = nullptr;
};

// ---------------------------------------------------------------------------
// Drawing and shadows

TEST_F(WeaponClientTest, WhoDrawsTheWorldModelAndWhichShadowItCasts) {
    // Used as an index into the owners array in the loop, so the two must keep the same order.
    enum Owner { kNone, kLocal, kOther, kCharacter };
    // The shadow is decided apart from drawing. A weapon hidden by EF_NODRAW still expects 2,
    // while a character's holstered weapon is drawn and expects 0. The rows for the local player
    // and the holstered ones expect 0, the others 2.
    struct Case {
        const char* label;
        Owner owner;
        int32_t state;
        bool worldModel;
        int32_t effects;
        bool bodyDrawn;  // the local player's own body is drawn (third person)
        bool draws;
        ShadowType_t shadow;
    } cases[] = {
        {"lying in the world", kNone, WEAPON_NOT_CARRIED, true, 0, false, true, 2},
        {"lying in the world, not drawn bit", kNone, WEAPON_NOT_CARRIED, true, EF_NODRAW, false, false, 2},
        {"lying in the world, no world model", kNone, WEAPON_NOT_CARRIED, false, 0, false, false, 2},
        {"another player's holstered", kOther, WEAPON_IS_CARRIED_BY_PLAYER, true, 0, false, false, 0},
        {"another player's active", kOther, WEAPON_IS_ACTIVE, true, 0, false, true, 2},
        {"another player's on target", kOther, WEAPON_IS_ONTARGET, true, 0, false, false, 2},
        {"a character's holstered", kCharacter, WEAPON_IS_CARRIED_BY_PLAYER, true, 0, false, true, 0},
        {"local active, first person", kLocal, WEAPON_IS_ACTIVE, true, 0, false, false, 0},
        {"local active, body drawn", kLocal, WEAPON_IS_ACTIVE, true, 0, true, true, 0},
        {"local holstered, body drawn", kLocal, WEAPON_IS_CARRIED_BY_PLAYER, true, 0, true, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        C_BaseCombatCharacter* owners[] = {nullptr, m_local, m_other, m_character};
        Carry(owners[c.owner], c.state);
        // Index 0 means there is no world model, and such a weapon is not drawn even when it lies
        // in the open.
        m_weapon->m_iWorldModelIndex = c.worldModel ? m_worldModel : 0;
        m_weapon->m_fEffects = c.effects;
        m_local->bodyDrawn = c.bodyDrawn;
        EXPECT_EQ(m_weapon->WantsToDraw(), c.draws);
        EXPECT_EQ(m_weapon->GetShadowKind(), c.shadow);
        // Carry writes only to the new owner. Without this, the owner of an earlier row would
        // still list the weapon in slot 0 and as active.
        if (C_BaseCombatCharacter* owner = owners[c.owner]) {
            owner->m_hMyWeapons[0] = EHandle();
            owner->m_hActiveWeapon = EHandle();
        }
    }
}

// ---------------------------------------------------------------------------
// Pickup notice and the restore guard

TEST_F(WeaponClientTest, NewWeaponForTheLocalPlayerIsAnnouncedOnceAndARestoredOneNotAtAll) {
    // The weapon belongs to the local player but is not yet in a carried state. Its arrival must
    // stay silent, and it gives the next update a state to compare with.
    Carry(m_local, WEAPON_NOT_CARRIED);
    m_weapon->OnDataChanged(DATA_UPDATE_CREATED);
    EXPECT_EQ(PickupSounds(), 0);

    // The step from not carried to carried is what counts as a pickup: one sound and one history
    // entry.
    m_weapon->m_iState = WEAPON_IS_CARRIED_BY_PLAYER;
    m_weapon->OnDataChanged(DATA_UPDATE_DATATABLE_CHANGED);
    EXPECT_EQ(PickupSounds(), 1);
    ASSERT_EQ(m_history->EntryCount(), 1);
    EXPECT_EQ(m_history->EntryAt(0).type, CHudHistoryResource::HISTSLOT_WEAP);
    EXPECT_EQ(m_history->EntryAt(0).id, m_weapon->GetEntityIndex());
    EXPECT_TRUE(m_history->EntryAt(0).weapon.RefersTo(m_weapon));
    // Emptied, so that a second announcement would show as a new entry.
    m_history->Reset();
    // Guards the call to back() below, which is undefined on an empty list.
    ASSERT_FALSE(m_engine.engineSound.Emitted().empty());
    // The sound comes from the player who picked the weapon up, not from the weapon.
    EXPECT_EQ(m_engine.engineSound.Emitted().back().entityIndex, kLocalIndex);

    // Switching it active is no new pickup.
    m_weapon->m_iState = WEAPON_IS_ACTIVE;
    m_weapon->OnDataChanged(DATA_UPDATE_DATATABLE_CHANGED);
    EXPECT_EQ(PickupSounds(), 1);
    EXPECT_EQ(m_history->EntryCount(), 0);

    // After a restore the weapon arrives again from state 0: silently, and
    // only that once.
    m_weapon->m_iState = WEAPON_NOT_CARRIED;
    // This update makes the weapon remember the state of not being carried. Without it the next
    // step would go from active to active, and silence would prove nothing about the restore.
    m_weapon->OnDataChanged(DATA_UPDATE_DATATABLE_CHANGED);
    m_weapon->OnGameRestored();
    m_weapon->m_iState = WEAPON_IS_ACTIVE;
    m_weapon->OnDataChanged(DATA_UPDATE_DATATABLE_CHANGED);
    EXPECT_EQ(PickupSounds(), 1);
    EXPECT_EQ(m_history->EntryCount(), 0);
    // The same two steps again without a restore. This time the pickup is announced and the total
    // goes from 1 to 2.
    m_weapon->m_iState = WEAPON_NOT_CARRIED;
    m_weapon->OnDataChanged(DATA_UPDATE_DATATABLE_CHANGED);
    m_weapon->m_iState = WEAPON_IS_ACTIVE;
    m_weapon->OnDataChanged(DATA_UPDATE_DATATABLE_CHANGED);
    EXPECT_EQ(PickupSounds(), 2) << "the guard lasts one update";
}

TEST_F(WeaponClientTest, TheHistoryListsAWeaponOnceAndAnExhaustibleOneNotAtAll) {
    m_history->AddWeaponToHistory(m_weapon);
    m_history->AddWeaponToHistory(m_weapon);
    EXPECT_EQ(m_history->EntryCount(), 1);

    m_history->Reset();
    // The weapon's record is the shared default one: put its flags back.
    auto& info = const_cast<FileWeaponInfo_t&>(m_weapon->GetWeaponInfo());
    const int32_t flags = info.iFlags;
    // The list was just emptied, so the weapon would be entered again if this flag did not keep it
    // out. The other flags are kept by the OR.
    info.iFlags |= 0x10;
    m_history->AddWeaponToHistory(m_weapon);
    info.iFlags = flags;
    EXPECT_EQ(m_history->EntryCount(), 0);
}

// A weapon that the local player doesn't see in first person has to switch from the hand model to
// the world model when data arrives.
TEST_F(WeaponClientTest, WeaponsNotShownInTheLocalHandTakeTheWorldModel) {
    struct Case {
        const char* label;
        bool localOwner;
        bool bodyDrawn;
        // 0 expects the world model, 1 expects the hand model to stay.
        int32_t model;  // after the update
    } cases[] = {
        {"another player's", false, false, 0},
        {"local, body drawn", true, true, 0},
        {"local, first person", true, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Carry(c.localOwner ? static_cast<C_BaseCombatCharacter*>(m_local) : m_other, WEAPON_IS_ACTIVE);
        m_local->bodyDrawn = c.bodyDrawn;
        // Each row starts from the hand model, so a world model found afterwards can only have
        // been set by OnDataChanged.
        m_weapon->SetModelIndex(m_handModel);
        m_weapon->OnDataChanged(DATA_UPDATE_DATATABLE_CHANGED);
        EXPECT_EQ(m_weapon->GetModelSlot(), c.model == 0 ? m_worldModel : m_handModel);
    }
    // The total also covers the third row, where the weapon is local and in first person. It was
    // already active in the earlier updates, so a change of owner alone is no pickup.
    EXPECT_EQ(PickupSounds(), 0) << "another owner's weapon or a drawn body announces nothing";
}

// A put-away needs both a step from awake to dormant and an owner other than the local player;
// each of the last three rows breaks one of these conditions.
TEST_F(WeaponClientTest, GoingDormantPutsAwayOnlyWeaponsOfOthers) {
    struct Case {
        const char* label;
        bool localOwner;
        bool alreadyDormant;
        bool dormant;
        int32_t putAways;
    } cases[] = {
        {"another player's goes dormant", false, false, true, 1},
        {"local player's goes dormant", true, false, true, 0},
        {"already dormant", false, true, true, 0},
        {"wakes up", false, false, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Carry(c.localOwner ? static_cast<C_BaseCombatCharacter*>(m_local) : m_other, WEAPON_IS_ACTIVE);
        // The starting state is written straight to the field, so preparing a row can't trigger a
        // put-away of its own.
        m_weapon->m_bDormant = c.alreadyDormant ? 1 : 0;
        m_weapon->putAways = 0;
        m_weapon->SetDormantState(c.dormant);
        EXPECT_EQ(m_weapon->putAways, c.putAways);
        // The new state is stored in every row, whether or not the weapon was put away.
        EXPECT_EQ(m_weapon->m_bDormant, c.dormant ? 1 : 0);
    }
}

// ---------------------------------------------------------------------------
// Tool recording

TEST_F(WeaponClientTest, ToolsRecordTheWorldModelAndTheCarriedState) {
    // The recorded visibility and owner follow the carried state. The active row has EF_NODRAW set
    // and is still recorded as visible; the other has no effects and is recorded as not visible,
    // with owner 0 although an owner is set.
    struct Case {
        int32_t state;
        bool visible;
        int32_t owner;
    } cases[] = {
        {WEAPON_IS_ACTIVE, true, kOtherIndex},
        {WEAPON_NOT_CARRIED, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        Carry(m_other, c.state);
        m_weapon->SetOwningEntity(m_other);
        // The weapon wears the hand model when recording starts, so the world model's name in the
        // record shows that the models were exchanged for the recording.
        m_weapon->SetModelIndex(m_handModel);
        m_weapon->m_fEffects = c.state == WEAPON_IS_ACTIVE ? EF_NODRAW : 0;
        KeyValues* tree = new KeyValues("entity_state");
        m_weapon->GetToolRecordingState(tree);
        // The tree holds only a pointer to the record, so the record is read before
        // FinishToolRecord is called.
        const auto* record = static_cast<const BaseEntityRecordingState_t*>(tree->GetPtr("baseentity"));
        ASSERT_NE(record, nullptr);
        EXPECT_STREQ(record->m_pModelName, "models/weapons/w_test.mdl");
        EXPECT_EQ(record->m_bVisible, c.visible);
        EXPECT_EQ(record->m_nOwner, c.owner);
        EXPECT_EQ(m_weapon->GetModelSlot(), m_handModel) << "the hand model comes back after recording";
        // Takes the tree as its argument, so it has to run before the tree is destroyed.
        m_weapon->FinishToolRecord(tree);
        tree->Destroy();
    }
}

// ---------------------------------------------------------------------------
// Crosshair

TEST_F(WeaponClientTest, CrosshairFollowsZoomTargetAndScreens) {
    // Any field of view below 90 counts as zoomed, which the rows at 90 and 89 pin down. Being on
    // target picks the autoaim sprite of either pair, and an in-world screen overrides them all
    // with the arrow.
    struct Case {
        const char* label;
        float fov;
        int32_t state;
        bool sprites;   // the script has its four crosshair sprites
        bool onScreen;  // the local player uses an in-world screen
        const CHudIconTexture* shown;
    } cases[] = {
        {"at 90 the normal crosshair", 90.0f, WEAPON_IS_ACTIVE, true, false, &kCrosshair},
        {"at 89 the zoomed one", 89.0f, WEAPON_IS_ACTIVE, true, false, &kZoom},
        {"on target", 90.0f, WEAPON_IS_ONTARGET, true, false, &kAutoaim},
        {"zoomed on target", 60.0f, WEAPON_IS_ONTARGET, true, false, &kZoomAutoaim},
        {"no sprites: cleared", 90.0f, WEAPON_IS_ACTIVE, false, false, nullptr},
        {"zoomed, no sprites: cleared", 60.0f, WEAPON_IS_ACTIVE, false, false, nullptr},
        {"in-world screen: the arrow", 90.0f, WEAPON_IS_ACTIVE, true, true, m_arrow},
    };
    C_BaseEntity* screen = m_character;  // any entity stands for the screen
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Carry(m_local, c.state);
        m_local->fov = c.fov;
        // Set in every row, so a screen from one row can't carry over into the next.
        m_local->m_hInWorldScreen = c.onScreen ? screen->GetOwnHandle() : EHandle();
        m_weapon->crosshair = c.sprites ? &kCrosshair : nullptr;
        m_weapon->autoaim = c.sprites ? &kAutoaim : nullptr;
        m_weapon->zoom = c.sprites ? &kZoom : nullptr;
        m_weapon->zoomAutoaim = c.sprites ? &kZoomAutoaim : nullptr;
        // Starts from a known icon and an unusual colour. In the first row the expected icon is
        // this same one, so only the change of colour to white shows that the update ran.
        m_crosshair->SetCrosshair(&kCrosshair, Color(1, 2, 3, 4));
        m_weapon->UpdateCrosshair();
        // A reset falls back to the default icon, none before a scheme.
        EXPECT_EQ(m_crosshair->GetCrosshairTexture(), c.shown);
        // The colour becomes opaque white even in the rows where the icon is cleared.
        EXPECT_EQ(m_crosshair->GetCrosshairColour(), Color(255, 255, 255, 255));
    }
    m_local->m_hInWorldScreen = EHandle();
    // A null arrow would make the in-world screen row look just like a cleared crosshair, so its
    // existence is checked as well.
    ASSERT_NE(m_arrow, nullptr);
    // The icon was added as "arrow"; finding it as "ARROW" shows that the look-up ignores case.
    EXPECT_EQ(g_HudManager.GetIcon("ARROW"), m_arrow);

    // Without a local player nothing changes.
    C_BasePlayer::SetLocalPlayer(nullptr);
    // The unusual colour again, so that an update which touched either the icon or the colour
    // would be noticed.
    m_crosshair->SetCrosshair(&kCrosshair, Color(1, 2, 3, 4));
    m_weapon->UpdateCrosshair();
    EXPECT_EQ(m_crosshair->GetCrosshairTexture(), &kCrosshair);
    EXPECT_EQ(m_crosshair->GetCrosshairColour(), Color(1, 2, 3, 4));
    C_BasePlayer::SetLocalPlayer(m_local);
}

}  // namespace
}  // namespace qmtest
