// The physics jaw: its receive table and class records, the console
// variables the server's jaw reads, and the client's mirror of the held
// object, the jaw's opening and the hold sound.
#include "game/weapons/weapon_physcannon.h"

#include <cstddef>

#include "effects/recipientfilter.h"
#include "engine/enginerender.h"
#include "engine/globals.h"
#include "entities/c_baseplayer.h"
#include "entities/c_baseviewmodel.h"
#include "entities/networkedfactory.h"
#include "entities/physpropclientside.h"
#include "entities/soundenvelope.h"
#include "frame/classmap.h"
#include "frame/clientthinklist.h"
#include "frame/datadesc.h"
#include "frame/engineinterfaces.h"
#include "frame/netclasses.h"
#include "frame/recvprops.h"
#include "lattice/convar.h"

namespace {

constexpr int32_t kConVarFlags = 0x6000;
// The jaw opens quickly and closes slowly.
constexpr float kOpenSeconds = 0.2f;
// Closing takes 0.5 s against 0.2 s for opening. OnDataChanged passes these two values to
// m_open.retarget.
constexpr float kCloseSeconds = 0.5f;
// The physics jaw is drawn with the translucent entities.
constexpr int32_t kRenderGroupTranslucent = 2;
// A client physics object of the held entity is made from its model's
// collision data.
constexpr int32_t kSolidVPhysics = 6;
constexpr int32_t kHoldSoundChannel = 6;
constexpr float kHoldSoundAttenuation = 0.8f;
// close_jaw fades volume and pitch over this same second, so both ramps end together.
constexpr float kHoldFadeSeconds = 1.0f;
constexpr float kHoldFadedPitch = 50.0f;
constexpr int32_t kPoseThink = 0;

// The array length comes from the header's constant, and OnDataChanged walks the same count.
// Raising the constant without adding a name here leaves a null entry that would be passed to
// Init.
const char* const kEffectMaterialNames[qm::weapon::kPhysCannonEffectMaterials] = {
    "sprites/orangecore1", "sprites/orangecore2", "sprites/glow04_noz", "sprites/orangeflare1"};

}  // namespace

ConVar physcannon_minforce("physcannon_minforce", "700", kConVarFlags);
ConVar physcannon_maxforce("physcannon_maxforce", "1500", kConVarFlags);
ConVar physcannon_maxmass("physcannon_maxmass", "250", kConVarFlags);
ConVar physcannon_tracelength("physcannon_tracelength", "150", kConVarFlags);
ConVar physcannon_chargetime("physcannon_chargetime", "2", kConVarFlags);
ConVar physcannon_pullforce("physcannon_pullforce", "4000", kConVarFlags);
ConVar physcannon_cone("physcannon_cone", "0.97", kConVarFlags);
ConVar physcannon_ball_cone("physcannon_ball_cone", "0.997", kConVarFlags);
ConVar player_throwforce("player_throwforce", "1000", kConVarFlags);

// ---------------------------------------------------------------------------
// Tables and class records

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
#define PHYSJAW_FIELD(field) static_cast<int32_t>(offsetof(C_WeaponPhysCannon, field))

// clang-format off
BEGIN_NET_RECV_TABLE(DT_WeaponPhysCannon)
    NetProp_DataTable("baseclass", 0, 0, &DT_base_combat_weapon::g_RecvTable),
    NetProp_Int("m_bActive", PHYSJAW_FIELD(m_bActive), 1),
    NetProp_IntWithProxy("m_hAttachedObject", PHYSJAW_FIELD(m_hAttachedObject), 4, NetProxy_EntityHandle),
    NetProp_Vector("m_attachedPositionObjectSpace", PHYSJAW_FIELD(m_attachedPositionObjectSpace)),
    NetProp_FloatCopy("m_attachedAnglesPlayerSpace[0]", PHYSJAW_FIELD(m_attachedAnglesPlayerSpace[0]), 4),
    NetProp_FloatCopy("m_attachedAnglesPlayerSpace[1]", PHYSJAW_FIELD(m_attachedAnglesPlayerSpace[1]), 4),
    NetProp_FloatCopy("m_attachedAnglesPlayerSpace[2]", PHYSJAW_FIELD(m_attachedAnglesPlayerSpace[2]), 4),
    NetProp_Int("m_EffectState", PHYSJAW_FIELD(m_EffectState), 4),
    NetProp_Int("m_bOpen", PHYSJAW_FIELD(m_bOpen), 1),
END_NET_RECV_TABLE()

#undef PHYSJAW_FIELD
#pragma GCC diagnostic pop

namespace {
// Takes the address of the receive table, which is defined above in this same file and is
// therefore constructed first. Keep this record below the table.
NetClassEntry g_PhysCannonClass("CWeaponPhysCannon", &C_WeaponPhysCannon::create_networked, nullptr,
                                &DT_WeaponPhysCannon::g_RecvTable);
// The class map gets the instance size and a factory that only constructs. Entities that arrive
// over the network go through create_networked in the record above instead.
CClassMapRegistration g_PhysCannonMapClass("weapon_physcannon", "CWeaponPhysCannon",
                                           static_cast<int32_t>(sizeof(C_WeaponPhysCannon)),
                                           &C_WeaponPhysCannon::create_by_name);
PrecacheRegistration g_PhysCannonPrecache(&UTIL_PrecacheOtherCallback, "weapon_physcannon");
}  // namespace
// clang-format on

NetClassEntry* C_WeaponPhysCannon::GetNetClassEntry() { return &g_PhysCannonClass; }

// The single empty entry means the jaw adds no predicted fields of its own; the description only
// chains to the base's. Both statics are built on the first call and live until exit, so the
// returned pointer stays valid.
datadesc_t* C_WeaponPhysCannon::GetPredictionFieldList() {
    static fielddesc_t s_Fields[] = {fielddesc_t{}};
    static datadesc_t s_Desc =
        DataDesc_Make(s_Fields, "CWeaponPhysCannon", c_base_combat_weapon::GetPredictionFieldList());
    return &s_Desc;
}

// ---------------------------------------------------------------------------
// Life cycle

C_WeaponPhysCannon::C_WeaponPhysCannon() { m_open.init(0.0f); }

// The controller is made to let go while the weapon's members still exist. The materials released
// here are the ones OnDataChanged initialised at creation.
C_WeaponPhysCannon::~C_WeaponPhysCannon() {
    m_grabController.detach_object(false);
    for (CMaterialRef& material : m_effectMaterials) material.Release();
}

IClientNetworkable* C_WeaponPhysCannon::create_networked(int32_t entityIndex, int32_t serial) {
    return CreateNetworkedEntity<C_WeaponPhysCannon>(entityIndex, serial);
}

C_BaseEntity* C_WeaponPhysCannon::create_by_name() { return new C_WeaponPhysCannon; }

// The returned model indices are dropped, since the calls are made only for their effect on the
// model cache. They are skipped when the model interface is absent, while the sound and the base
// assets are loaded regardless.
void C_WeaponPhysCannon::LoadAssets() {
    if (g_pModelInfo) {
        g_pModelInfo->GetModelIndex("sprites/orangelight1.kmt");
        g_pModelInfo->GetModelIndex("sprites/orangelight1_noz.kmt");
    }
    // Must stay the same name that hold_sound passes when it creates the patch.
    CacheScriptSound("Weapon_PhysCannon.HoldSound");
    c_base_combat_weapon::LoadAssets();
}

void C_WeaponPhysCannon::OnGameRestored() {
    c_base_combat_weapon::OnGameRestored();
    m_grabController.rehook_event_handler();
}

int32_t C_WeaponPhysCannon::ChooseRenderGroup() { return kRenderGroupTranslucent; }

// close_jaw does nothing without a player owner, so the fade starts only if the weapon still has
// one at this point. let_go does not depend on the owner.
void C_WeaponPhysCannon::OnDropped(const Vector&) {
    close_jaw();
    let_go();
}

bool C_WeaponPhysCannon::TakeOut() {
    close_jaw();
    const bool result = c_base_combat_weapon::TakeOut();
    // Set after the base has taken the weapon out, so these times replace whatever it left there.
    // Weapon and owner can both attack at once, without waiting for the draw to finish.
    const float now = engineglobals::Now();
    m_flNextPrimaryAttack = now;
    m_flNextSecondaryAttack = now;
    if (C_BaseCombatCharacter* owner = ResolveOwner()) owner->m_flNextAttack = now;
    return result;
}

bool C_WeaponPhysCannon::PutAway(C_BaseCombatWeapon* next) {
    // The server still holds something: the jaw cannot go until it lets go.
    if (m_bActive) return false;
    // m_bActive is already 0 here, but the client's mirror may still be attached, because it is
    // only brought up to date in KeepIdealActivity. let_go ends that hold before the base puts the
    // weapon away.
    close_jaw();
    let_go();
    return c_base_combat_weapon::PutAway(next);
}

// A flag word with its top bit set is negative as int32_t. Such a call reports 1 without reaching
// the base's drawing.
int32_t C_WeaponPhysCannon::DrawModel(int32_t flags) {
    if (flags < 0) return 1;
    return c_base_combat_weapon::DrawModel(flags);
}

// ---------------------------------------------------------------------------
// Data and thinking

void C_WeaponPhysCannon::OnDataChanged(int32_t updateType) {
    c_base_combat_weapon::OnDataChanged(updateType);
    // Done once per entity: the permanent think drives RunClientThink, and each material
    // initialised here is matched by one Release in the destructor.
    if (updateType == DATA_UPDATE_CREATED) {
        ScheduleClientThink(CLIENT_THINK_ALWAYS);
        for (int32_t i = 0; i < qm::weapon::kPhysCannonEffectMaterials; ++i)
            m_effectMaterials[i].Init(kEffectMaterialNames[i], "ClientEffect textures");
    }
    if (!ResolveOwner()) {
        // A jaw that nobody carries holds nothing on this client either. The
        // controller lets go first: a motion controller must not be left
        // driving an object that is destroyed under it.
        C_BaseEntity* controlled = m_grabController.attached_entity();
        // The controller is detached only when it drives one of the two entities released below.
        // If it holds something else, it is left alone.
        if (controlled && (m_hAttachedObject.RefersTo(controlled) || m_hOldAttachedObject.RefersTo(controlled)))
            m_grabController.detach_object(false);
        if (C_BaseEntity* held = dynamic_cast<C_BaseEntity*>(m_hAttachedObject.Get())) held->DravixReleaseObject();
        if (C_BaseEntity* old = dynamic_cast<C_BaseEntity*>(m_hOldAttachedObject.Get())) old->DravixReleaseObject();
    }
    // Only a change of the flag starts a new movement. Without the comparison, each data update
    // would restart the interpolation from where it stands and stretch it out. close_jaw also
    // clears m_bOpen locally, and the closing movement then starts here at the next update.
    if (m_bOpen != m_bOldOpen) {
        m_bOldOpen = m_bOpen;
        if (m_bOpen)
            m_open.retarget(1.0f, kOpenSeconds, interpolated_value::kSpline);
        else
            m_open.retarget(0.0f, kCloseSeconds, interpolated_value::kSpline);
    }
}

// The opening is shown on one model only. When the local player carries the jaw, the value goes to
// the view model in hand; for any other owner, or none, it goes to the weapon's own model. The
// value is read from the clock on each think, so the pose moves between data updates too.
void C_WeaponPhysCannon::RunClientThink() {
    const float value = m_open.value_at(engineglobals::Now());
    C_BasePlayer* local = C_BasePlayer::LocalPlayer();
    C_BaseCombatCharacter* owner = ResolveOwner();
    if (local && owner == local) {
        if (C_BaseViewModel* viewModel = local->GetHandViewModel(0)) viewModel->SetPoseParameter("active", value);
        return;
    }
    SetPoseParameter("active", value);
}

// The sync comes first so that update_hold works on the object the server currently names. When
// update_hold reports failure, the client drops its mirror only; m_bActive and the received handle
// stay as the server sent them.
void C_WeaponPhysCannon::KeepIdealActivity() {
    c_base_combat_weapon::KeepIdealActivity();
    sync_attached_object();
    if (m_bActive && !m_grabController.update_hold(ResolvePlayerOwner(), qm::weapon::kPhysCannonMaxHoldError))
        let_go();
}

// While the attack button is down, idling is held back. FirePrimary leads to the empty
// FireSecondary, so holding the button changes nothing else here.
void C_WeaponPhysCannon::ThinkAfterFrame() {
    C_BasePlayer* owner = ResolvePlayerOwner();
    if (!owner) return;
    if (!(owner->m_nButtons & WEAPON_BTN_ATTACK))
        RunIdle();
    else
        FirePrimary();
}

void C_WeaponPhysCannon::RunIdle() {
    if (!IdleTimeReached()) return;
    PlayActivity(m_bActive ? qm::weapon::ACT_VM_GRAB_HOLD : ACT_VM_IDLE);
}

// ---------------------------------------------------------------------------
// The held object

void C_WeaponPhysCannon::sync_attached_object() {
    // Three cases follow. With no entity behind the received handle, the mirror of the previous
    // one is taken down; with an entity the controller is not holding, it is attached; with the
    // one already held, nothing is touched.
    C_BaseEntity* attached = dynamic_cast<C_BaseEntity*>(m_hAttachedObject.Get());
    if (!attached) {
        C_BaseEntity* old = dynamic_cast<C_BaseEntity*>(m_hOldAttachedObject.Get());
        if (old && old->GetPhysicsObject()) {
            m_grabController.detach_object(false);
            old->DravixReleaseObject();
        }
    } else if (attached != m_grabController.attached_entity()) {
        // An entity without a physics object gets one made on the client. If that fails too,
        // nothing is attached, and since the controller still does not hold the entity, the next
        // sync tries again.
        IPhysicsObject* object = attached->GetPhysicsObject();
        if (!object) object = attached->DravixInitNormal(kSolidVPhysics, 0, false);
        if (object) {
            m_grabController.m_bIgnoreRelativePitch = false;
            m_grabController.m_angleAlignment = 0.0f;
            m_grabController.attach_object(ResolvePlayerOwner(), attached, object, attached->GetWorldPosition(),
                                           QAngle());
            // Written after attach_object, which was given only the entity's position and zero
            // angles, so the grab point and angles sent by the server are the ones that remain.
            // The angles arrive as three separate floats and are put together here.
            m_grabController.m_attachedPositionObjectSpace = m_attachedPositionObjectSpace;
            m_grabController.m_attachedAnglesPlayerSpace = QAngle(
                m_attachedAnglesPlayerSpace[0], m_attachedAnglesPlayerSpace[1], m_attachedAnglesPlayerSpace[2]);
        }
    }
    // Runs in every case. Once the handle has gone empty, the next sync finds no old entity
    // either, so the release above is not repeated.
    m_hOldAttachedObject = m_hAttachedObject;
}

// Detaches before releasing the physics object, which the controller may still be driving.
// m_hAttachedObject is not cleared, so the next sync compares it with the controller again.
void C_WeaponPhysCannon::let_go() {
    m_grabController.detach_object(false);
    if (C_BaseEntity* attached = dynamic_cast<C_BaseEntity*>(m_hAttachedObject.Get()))
        attached->DravixReleaseObject();
}

// ---------------------------------------------------------------------------
// Sound

CSoundPatch* C_WeaponPhysCannon::hold_sound() {
    // Created on first use and then kept, so close_jaw can call this twice and reach the same
    // patch. After destroy_hold_sound the next call builds a new one.
    if (!m_sndHold) {
        CPASAttenuationFilter filter(this, 0);
        m_sndHold = CSoundEnvelopeController::GetController().CreatePatchWithAttenuation(
            filter, GetEntityIndex(), kHoldSoundChannel, "Weapon_PhysCannon.HoldSound", kHoldSoundAttenuation);
    }
    return m_sndHold;
}

void C_WeaponPhysCannon::close_jaw() {
    // A jaw that is already closed returns here, so repeated calls from dropping, taking out or
    // putting away do not restart the fade.
    if (!m_bOpen || !ResolvePlayerOwner()) return;
    m_bOpen = false;
    CSoundEnvelopeController& controller = CSoundEnvelopeController::GetController();
    controller.ChangeVolume(hold_sound(), 0.0f, kHoldFadeSeconds);
    controller.ChangePitch(hold_sound(), kHoldFadedPitch, kHoldFadeSeconds);
}

void C_WeaponPhysCannon::destroy_hold_sound() {
    if (!m_sndHold) return;
    CSoundEnvelopeController::GetController().DestroyPatch(m_sndHold);
    // Cleared because hold_sound tests this pointer; a stale value would be handed out as a live
    // patch.
    m_sndHold = nullptr;
}
