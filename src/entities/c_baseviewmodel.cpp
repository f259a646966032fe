/*
 * Receives, animates, places and draws the weapon model in front of the player's eye. Networked
 * values arrive through receive proxies, and a changed sequence or weapon also restarts the
 * animation clock, m_flAnimTime. PlaceInView sets the model from the eye with bob, lag and shake,
 * while AdvanceCycle turns elapsed time into the cycle. m_nAnimationParity and m_nDrawnParity
 * together tell whether a restarted animation has been drawn yet, and DrawModel brings them level.
 * Drawing, attachments and events also go through the local player and the weapon it holds.
 */
#include "entities/c_baseviewmodel.h"

#include <cmath>
#include <cstddef>
#include <cstring>

#include "effects/recipientfilter.h"
#include "engine/engineclient.h"
#include "engine/enginerender.h"
#include "engine/globals.h"
#include "entities/c_basecombatweapon.h"
#include "entities/c_baseplayer.h"
#include "entities/entitysound.h"
#include "entities/networkedfactory.h"
#include "frame/classmap.h"
#include "frame/cliententitylist.h"
#include "frame/engineinterfaces.h"
#include "frame/netclasses.h"
#include "frame/prediction.h"
#include "frame/recvprops.h"
#include "lattice/strtools.h"
#include "math/fastmath.h"
#include "math/mathlib.h"
#include "plinth/dbg.h"
#include "render/vieweffects.h"
#include "render/viewrender.h"

namespace {

// Goes through C_BaseEntity before casting down, so the compiler can apply any offset between base
// and derived class; a direct cast from void would skip it.
C_BaseViewModel* ViewModelOf(void* object) {
    return static_cast<C_BaseViewModel*>(static_cast<C_BaseEntity*>(object));
}

// Routed to ReceiveSequence instead of being stored, because a new sequence must be checked
// against the model and must restart the clock.
void RecvProxy_Sequence(const NetReceiveProxyData* data, void* object, void*) {
    ViewModelOf(object)->ReceiveSequence(data->m_Value.m_Int);
}

// The cast to unsigned keeps the handle's bit pattern before it is decoded.
void RecvProxy_Weapon(const NetReceiveProxyData* data, void* object, void*) {
    ViewModelOf(object)->ReceiveWeapon(EHandle::FromNetwork(static_cast<uint32_t>(data->m_Value.m_Int)));
}

void RecvProxy_ViewModelEffects(const NetReceiveProxyData* data, void* object, void*) {
    ViewModelOf(object)->SetEffectBits(data->m_Value.m_Int);
}

// The received number is translated before it is stored, and narrowed to 16 bits to match the
// 2-byte size in the receive table.
void RecvProxy_ViewModelModelIndex(const NetReceiveProxyData* data, void* object, void*) {
    C_BaseEntity* entity = ViewModelOf(object);
    entity->m_nModelIndex = static_cast<int16_t>(entity->TranslateModelIndex(data->m_Value.m_Int));
}

C_BaseEntity* CreateViewModelByName() { return new C_BaseViewModel; }

}  // namespace

// ---------------------------------------------------------------------------
// Receive table, class record and prediction description

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
#define VM_FIELD(field) static_cast<int32_t>(offsetof(C_BaseViewModel, field))

// clang-format off
BEGIN_NET_RECV_TABLE(DT_BaseViewModel)
    NetProp_Int("m_nModelIndex", VM_FIELD(m_nModelIndex), 2, 0, RecvProxy_ViewModelModelIndex),
    NetProp_Int("m_nSkin", VM_FIELD(m_nSkin), 4),
    NetProp_Int("m_nBody", VM_FIELD(m_nBody), 4),
    NetProp_Int("m_nSequence", VM_FIELD(m_nSequence), 4, 0, RecvProxy_Sequence),
    NetProp_Int("m_nViewModelIndex", VM_FIELD(m_nViewModelIndex), 4),
    NetProp_Float("m_flPlaybackRate", VM_FIELD(m_flPlaybackRate)),
    NetProp_Int("m_fEffects", VM_FIELD(m_fEffects), 4, 0, RecvProxy_ViewModelEffects),
    NetProp_Int("m_nAnimationParity", VM_FIELD(m_nAnimationParity), 4),
    NetProp_Int("m_hWeapon", VM_FIELD(m_hWeapon), 4, 0, RecvProxy_Weapon),
    NetProp_Int("m_hOwner", VM_FIELD(m_hOwner), 4, 0, NetProxy_EntityHandle),
    NetProp_Int("m_nNewSequenceParity", VM_FIELD(m_nNewSequenceParity), 4),
    NetProp_Int("m_nResetEventsParity", VM_FIELD(m_nResetEventsParity), 4),
    NetProp_Int("m_nMuzzleFlashParity", VM_FIELD(m_nMuzzleFlashParity), 1),
    NetProp_Float("m_flPoseParameter[0]", VM_FIELD(m_flPoseParameter)),
    NetProp_Array(C_BaseAnimating::kPoseParameters, 4, "m_flPoseParameter"),
END_NET_RECV_TABLE()
    // clang-format on

    namespace {
    NetClassEntry g_BaseViewModelClass("CBaseViewModel", &C_BaseViewModel::CreateNetworked, nullptr,
                                       &DT_BaseViewModel::g_RecvTable);
    CClassMapRegistration g_ViewModelMapClass(
        "viewmodel", "CBaseViewModel", static_cast<int32_t>(sizeof(C_BaseViewModel)), &CreateViewModelByName);
}  // namespace

// Starts with all colour channels at 255, so nothing is tinted or faded until other values are
// set.
C_BaseViewModel::C_BaseViewModel() {
    m_RenderFlags |= 4;  // stays in the interpolation list
    for (uint8_t& channel : m_clrRender) channel = 255;
}

C_BaseViewModel::~C_BaseViewModel() = default;

IClientNetworkable* C_BaseViewModel::CreateNetworked(int32_t entityIndex, int32_t serial) {
    return CreateNetworkedEntity<C_BaseViewModel>(entityIndex, serial);
}

NetClassEntry* C_BaseViewModel::GetNetClassEntry() { return &g_BaseViewModelClass; }

// Describes the fields that prediction handles. kNet marks those that also arrive from the server,
// and the playback rate is the one entry given a tolerance.
datadesc_t* C_BaseViewModel::GetPredictionFieldList() {
    constexpr uint16_t kNet = FIELDDESC_INSENDTABLE;
    constexpr uint16_t kPredicted = 0;
    constexpr float kRateTolerance = 0.125f;
    // Built on the first call and kept for the program's life, so the returned pointer stays
    // valid.
    static fielddesc_t s_Fields[] = {
        fielddesc_t{},
        DataDesc_Field(FIELD_SHORT, "m_nModelIndex", VM_FIELD(m_nModelIndex), 1, kNet | FIELDDESC_MODELINDEX),
        DataDesc_Field(FIELD_INTEGER, "m_nSkin", VM_FIELD(m_nSkin), 1, kNet),
        DataDesc_Field(FIELD_INTEGER, "m_nBody", VM_FIELD(m_nBody), 1, kNet),
        DataDesc_Field(FIELD_INTEGER, "m_nSequence", VM_FIELD(m_nSequence), 1, kNet),
        DataDesc_Field(FIELD_INTEGER, "m_nViewModelIndex", VM_FIELD(m_nViewModelIndex), 1, kNet),
        DataDesc_Field(FIELD_FLOAT, "m_flPlaybackRate", VM_FIELD(m_flPlaybackRate), 1, kNet, kRateTolerance),
        DataDesc_Field(FIELD_INTEGER, "m_fEffects", VM_FIELD(m_fEffects), 1, kNet | FIELDDESC_OVERRIDE),
        DataDesc_Field(FIELD_INTEGER, "m_nAnimationParity", VM_FIELD(m_nAnimationParity), 1, kNet),
        DataDesc_Field(FIELD_EHANDLE, "m_hWeapon", VM_FIELD(m_hWeapon), 1, kNet),
        DataDesc_Field(FIELD_FLOAT, "m_flAnimTime", VM_FIELD(m_flAnimTime), 1, 0),
        DataDesc_Field(FIELD_EHANDLE, "m_hOwner", VM_FIELD(m_hOwner), 1, kPredicted),
        DataDesc_Field(FIELD_FLOAT, "m_flTimeWeaponIdle", VM_FIELD(m_flTimeWeaponIdle), 1, kPredicted),
        DataDesc_Field(FIELD_INTEGER, "m_Activity", VM_FIELD(m_Activity), 1, kPredicted),
        DataDesc_Field(FIELD_FLOAT, "m_flCycle", VM_FIELD(m_flCycle), 1, kPredicted),
    };
    // Linked to the C_BaseAnimating description, through which inherited fields are reached.
    static datadesc_t s_Desc =
        DataDesc_Make(s_Fields, "CBaseViewModel", C_BaseAnimating::GetPredictionFieldList());
    return &s_Desc;
}

#undef VM_FIELD
#pragma GCC diagnostic pop

// ---------------------------------------------------------------------------
// Received values

void C_BaseViewModel::ReceiveSequence(int32_t sequence) {
    // A repeated number leaves clock and cycle alone, or each update would restart the animation.
    // Replaying the same sequence is signalled by the parity, which AdvanceCycle checks.
    if (sequence == m_nSequence) return;
    // A number the model does not have plays nothing rather than indexing
    // past its sequences.
    CStudioHeader* hdr = GetStudioHeader();
    // Without a studio header there is nothing to check against, so the number passes unchanged.
    ChangeSequence(hdr && !IsValidSequence(hdr, sequence) ? -1 : sequence);
    // Clock and cycle restart together: AdvanceCycle measures from this time, so an old stamp
    // would make the new sequence start partway through.
    m_flAnimTime = engineglobals::Now();
    ChangeCycle(0.0f);
}

void C_BaseViewModel::ReceiveWeapon(const EHandle& weapon) {
    // Compares the resolved entities, not the handles: two different handles that both resolve to
    // nothing count as no change. The old pointer is only compared, never dereferenced.
    const IHandleEntity* before = m_hWeapon.Get();
    m_hWeapon = weapon;
    if (m_hWeapon.Get() == before) return;
    m_flCycle = 0.0f;
    m_flAnimTime = engineglobals::Now();
}

void C_BaseViewModel::OnDataChanged(int32_t updateType) {
    // Set before the base class handles the update, so its code already sees the flag.
    m_bMayBePredicted = 1;
    C_BaseAnimating::OnDataChanged(updateType);
}

void C_BaseViewModel::PostDataUpdate(int32_t updateType) {
    C_BaseAnimating::PostDataUpdate(updateType);
    // Latched after the base update, so interpolation records the values that update leaves
    // behind.
    LatchInterpolation(1);
}

// ---------------------------------------------------------------------------
// Spawn and the added operations

void C_BaseViewModel::SpawnLocal() {
    LoadAssets();
    // A box of 16 by 8 by 4 units, centred on the model's origin.
    SetBoxSize(Vector(-8.0f, -4.0f, -2.0f), Vector(8.0f, 4.0f, 2.0f));
    m_Collision.SetSolidKind(0);
}

void C_BaseViewModel::UpdateLightEffects() {
    // Drops the interpolation history while the flag is set, so the model is not blended from
    // where it was before.
    if (m_fEffects & EF_NOINTERP) ResetInterpolation();
}

void C_BaseViewModel::PlaySequence(int32_t sequence) {
    // Unlike ReceiveSequence, this neither skips a repeated number nor checks it against the
    // model, so playing the current sequence again restarts it.
    ChangeSequence(sequence);
    // A three-bit counter: 7 + 1 is 8, which masks back to 0. Only a difference matters, not the
    // size of the number.
    m_nAnimationParity = (m_nAnimationParity + 1) & 7;
    // Counts the new animation as already drawn, otherwise AdvanceCycle would hold it at the start
    // until the next view model draw.
    m_nDrawnParity = m_nAnimationParity;
    m_flAnimTime = engineglobals::Now();
    ChangeCycle(0.0f);
    ResetSequenceTiming();
}

void C_BaseViewModel::ShowWeaponModel(const char* modelName, C_BaseCombatWeapon* weapon) {
    // A null weapon clears the handle, while a null or empty model name below keeps the current
    // model.
    m_hWeapon = weapon ? weapon->GetOwnHandle() : EHandle();
    if (modelName && modelName[0]) SetModelByName(modelName);
}

C_BaseEntity* C_BaseViewModel::ResolveOwner() const {
    return ClientEntityList().BaseEntityFromHandle(m_hOwner);
}

C_BaseCombatWeapon* C_BaseViewModel::GetWeapon() const {
    // Gives null both when the handle resolves to nothing and when the entity is not a weapon.
    return dynamic_cast<C_BaseCombatWeapon*>(m_hWeapon.Get());
}

void C_BaseViewModel::PlaceInView(C_BasePlayer* owner, const Vector& eyeOrigin, const QAngle& eyeAngles) {
    Vector origin = eyeOrigin;
    QAngle angles = eyeAngles;
    // Prediction can run the same command several times, so bob, lag and shake are left out then;
    // ApplyLag in particular carries m_vecLastFacing from one call to the next.
    const bool predicting = prediction && prediction->IsPredicting();
    if (C_BaseCombatWeapon* weapon = GetWeapon(); weapon && !predicting) {
        weapon->AddViewModelBob(this, origin, angles);
        // Receives the angles with bob for the trailing, and the plain eye angles for the pitch
        // offset.
        ApplyLag(origin, angles, eyeAngles);
    }
    if (!predicting && vieweffects) vieweffects->ApplyShakeToView(origin, angles, 0.1f);
    SetParentRelativePosition(origin);
    SetParentRelativeRotation(angles);
}

void C_BaseViewModel::ApplyLag(Vector& origin, QAngle& angles, const QAngle& unlaggedAngles) {
    // How far the model trails the turn, and how fast it catches up.
    constexpr float kLagScale = 5.0f;
    // A facing jump this large (a respawn, a teleport) is no turn to follow.
    constexpr float kSnapComponent = 1.5f;

    // Two offsets are added: one trails the turn using the remembered facing, the other depends
    // only on the current pitch and needs no history.
    Vector forward;
    QAngle_ToForward(angles, forward);
    const float frameTime = g_pGlobals ? g_pGlobals->frametime : 0.0f;
    // When no time passes, as in a pause, the remembered facing stays and no trailing offset is
    // added.
    if (frameTime != 0.0f) {
        Vector difference = forward - m_vecLastFacing;
        if (std::fabs(difference.x) > kSnapComponent || std::fabs(difference.y) > kSnapComponent ||
            std::fabs(difference.z) > kSnapComponent)
            m_vecLastFacing = forward;
        m_vecLastFacing = m_vecLastFacing + difference * (frameTime * kLagScale);
        g_FastMath.Normalize(m_vecLastFacing);
        // Pushes the model against the turn: a facing difference of 0.1 on one axis moves it 0.5
        // units the other way.
        origin = origin - difference * kLagScale;
    }

    Vector unlaggedForward, right, up;
    QAngle_ToBasis(unlaggedAngles, &unlaggedForward, &right, &up);
    // Pitch may come as 0 to 360, so 350 becomes -10; unwrapped, a slight tilt would throw the
    // model far off. A pitch of 30 moves it 1.05 units back, 0.9 left and 0.6 down.
    float pitch = unlaggedAngles.x;
    if (pitch > 180.0f)
        pitch -= 360.0f;
    else if (pitch < -180.0f)
        pitch += 360.0f;
    origin = origin - unlaggedForward * (pitch * 0.035f) - right * (pitch * 0.03f) - up * (pitch * 0.02f);
}

// ---------------------------------------------------------------------------
// Fields of view and attachments

void C_BaseViewModel::AdjustPointForViewModelFOV(Vector& point, bool inverse) {
    const ViewSetup* setup = view ? view->GetMainView() : nullptr;
    // Without a main view the point is left as it came.
    if (!setup) return;
    // Halves the angle and converts it to radians in one step: 90 degrees becomes pi/4, whose
    // tangent is 1.
    constexpr float kHalfDegreesToRadians = 3.14159265358979f / 360.0f;
    const float worldTan = std::tan(setup->fov * kHalfDegreesToRadians);
    const float viewModelTan = std::tan(setup->fovViewmodel * kHalfDegreesToRadians);
    // A field of view of 0 or a broken value would turn the ratio infinite
    // and throw the point out of the world.
    if (!std::isfinite(worldTan) || !std::isfinite(viewModelTan) || viewModelTan == 0.0f) return;
    // With a world view of 90 degrees and a view model view of 54, this is 1 / 0.51, about 1.96,
    // so a point 10 units to the right moves to about 19.6.
    const float factor = worldTan / viewModelTan;
    if (!std::isfinite(factor)) return;

    const Vector origin(setup->origin[0], setup->origin[1], setup->origin[2]);
    const QAngle angles(setup->angles[0], setup->angles[1], setup->angles[2]);
    Vector forward, right, up;
    QAngle_ToBasis(angles, &forward, &right, &up);

    const Vector d = point - origin;
    // Depth along the view stays as it is; only the sideways and upward parts are scaled, which
    // changes where the point appears on screen.
    const float alongForward = DotProduct(d, forward);
    float alongRight = DotProduct(d, right);
    float alongUp = DotProduct(d, up);
    if (inverse) {
        // A world field of view of 0 gives a factor of 0. Dividing by it would give infinity or
        // NaN, so the point falls onto the view axis instead.
        if (factor == 0.0f) {
            alongRight = 0.0f;
            alongUp = 0.0f;
        } else {
            alongRight /= factor;
            alongUp /= factor;
        }
    } else {
        alongRight *= factor;
        alongUp *= factor;
    }
    point = origin + forward * alongForward + right * alongRight + up * alongUp;
}

void C_BaseViewModel::FormatViewModelAttachment(int32_t, Vector& origin) {
    AdjustPointForViewModelFOV(origin, false);
}

void C_BaseViewModel::AdjustAttachment(int32_t index, Vector& origin, QAngle& angles) {
    // The field-of-view correction comes first, so the weapon adjusts a point that is already
    // corrected.
    FormatViewModelAttachment(index, origin);
    // For a local player watching through another's eyes, GetHeldWeapon gives the watched player's
    // weapon.
    C_BasePlayer* local = C_BasePlayer::LocalPlayer();
    if (C_BaseCombatWeapon* weapon = local ? local->GetHeldWeapon() : nullptr)
        weapon->AdjustViewModelAttachment(this, index, origin, angles);
}

// ---------------------------------------------------------------------------
// Cycle

float C_BaseViewModel::AdvanceCycle(float interval) {
    C_BasePlayer* local = C_BasePlayer::LocalPlayer();
    const bool predicted = IsPredictedEntity();
    // The restart below is stamped with the clock that a predicted model is later measured by;
    // mixing the two clocks would skew the elapsed time.
    const float predictedNow = predicted && local ? local->GetFinalPredictedTime() : engineglobals::Now();
    // The animation has restarted but has not been drawn, so it is held at its start on each call
    // until DrawModel levels the parities. Its first frames are then not lost while the model goes
    // undrawn.
    if (m_nAnimationParity != m_nDrawnParity && !m_bClientSideAnimation) {
        m_flCycle = 0.0f;
        m_flAnimTime = predictedNow;
    }

    // The animated entity's own advance is not run first: it would stamp
    // the animation time with now, and the elapsed time below would always
    // be nothing.
    float elapsed;
    if (m_bClientSideAnimation || predicted) {
        const float clock = local ? local->GetFinalPredictedTime() : engineglobals::Now();
        // The interpolation amount moves the clock to the moment being rendered, between ticks.
        elapsed = GetInterpolationAmount(LATCH_ANIMATION_VAR) + clock - m_flAnimTime;
    } else {
        elapsed = interval != 0.0f ? interval : engineglobals::Now() - m_flAnimTime;
    }
    // Written as a negated test so that NaN also becomes 0, as does a start time still in the
    // future.
    if (!(elapsed > 0.0f)) elapsed = 0.0f;
    float cycle = SequenceCycleRate(m_nSequence) * elapsed;
    if (!std::isfinite(cycle)) cycle = 0.0f;
    // At 0.5 cycles per second, 3 seconds give 1.5: a looping sequence wraps to 0.5, any other
    // stays at 0.999, just short of the end, so it does not jump back to the start.
    if (cycle >= 1.0f) cycle = IsSequenceLooping(m_nSequence) ? std::fmod(cycle, 1.0f) : 0.999f;
    ChangeCycle(cycle);
    return elapsed;
}

// ---------------------------------------------------------------------------
// Drawing

bool C_BaseViewModel::WantsToDraw() {
    if (!(g_pEngineClient && g_pEngineClient->IsSpectatorTV())) return C_BaseAnimating::WantsToDraw();
    // A relay draws only the in-eye view of the player it watches.
    C_BasePlayer* local = C_BasePlayer::LocalPlayer();
    // Mode 3 is the in-eye mode.
    if (!local || local->CurrentObserverMode() != 3) return false;
    C_BaseEntity* target = local->CurrentObserverTarget();
    // The owner must be the watched player, or other players' view models would be drawn too.
    return target && target == ResolveOwner() && C_BaseAnimating::WantsToDraw();
}

namespace {

// The local player draws the view model itself in this case (a player
// query; the base player never does).
C_BasePlayer* TakeOverPlayer() {
    // Transparency, blend and drawing all ask this same question, so they agree on who is in
    // charge. Null means the model handles itself.
    C_BasePlayer* local = C_BasePlayer::LocalPlayer();
    return local && local->DrawsViewModelItself() ? local : nullptr;
}

}  // namespace

bool C_BaseViewModel::IsSeeThrough() {
    if (C_BasePlayer* player = TakeOverPlayer()) return player->IsSeeThrough();
    return C_BaseAnimating::IsSeeThrough();
}

uint8_t C_BaseViewModel::ReadFxBlend() {
    if (C_BasePlayer* player = TakeOverPlayer()) return player->ReadFxBlend();
    return C_BaseAnimating::ReadFxBlend();
}

int32_t C_BaseViewModel::DrawModel(int32_t flags) {
    // Returns before the parity is levelled, so a pending restart stays pending.
    if (!m_bDrawReady) return 0;
    constexpr int32_t kDrawViewModelPass = 0x1;
    if (flags & kDrawViewModelPass) {
        // Maps 0 to 255 onto 0 to 1, so 128 gives about 0.5. A blend of 0 leaves before the parity
        // update and the weapon's notice below.
        const float blend = static_cast<float>(ReadFxBlend()) * (1.0f / 255.0f);
        if (blend <= 0.0f) return 0;
        if (g_pRenderView) {
            // Blend and colour are state of the render view, so they must be set before the draw
            // call that uses them.
            g_pRenderView->SetBlend(blend);
            float colour[3];
            GetTintFactors(colour);
            g_pRenderView->SetColorModulation(colour);
        }
    }
    int32_t drawn = 0;
    if (C_BasePlayer* player = TakeOverPlayer())
        drawn = player->DrawViewModelFor(this, flags);
    else
        drawn = C_BaseAnimating::DrawModel(flags);
    if (flags & kDrawViewModelPass) {
        // Only the view model pass counts as showing the animation; from here on AdvanceCycle lets
        // it run.
        m_nDrawnParity = m_nAnimationParity;
        C_BasePlayer* local = C_BasePlayer::LocalPlayer();
        if (C_BaseCombatWeapon* weapon = local ? local->GetHeldWeapon() : nullptr)
            weapon->ViewModelDrawn(this);
    }
    return drawn;
}

// ---------------------------------------------------------------------------
// Animation events

namespace {

// A wave name from model text must stay inside the game's sound folder: no
// absolute path and no climbing out with "..".
bool IsSafeRelativeSoundName(const char* name) {
    if (!name || !name[0]) return false;
    const char* path = name;
    // Sound-character prefixes ("*", "#", "@", ...) come before the path.
    while (*path && std::strchr("*#@><^)}$!?", *path)) ++path;
    if (!path[0] || V_PathIsAbsolute(path) || path[0] == '/' || path[0] == '\\') return false;
    for (const char* p = path; *p; ++p) {
        // Only a whole ".." segment is refused: "a/../b" fails, while "a..b/c" passes. The tests
        // stop at the first mismatch, so nothing is read past the terminator.
        const bool segmentStart = p == path || p[-1] == '/' || p[-1] == '\\';
        if (segmentStart && p[0] == '.' && p[1] == '.' && (p[2] == '\0' || p[2] == '/' || p[2] == '\\'))
            return false;
        // A colon is refused anywhere, which also covers drive letters.
        if (*p == ':') return false;
    }
    return true;
}

}  // namespace

void C_BaseViewModel::HandleAnimEvent(const Vector& origin, const QAngle& angles, int32_t event,
                                      const char* options) {
    C_BaseEntity* owner = ResolveOwner();
    // Without an owner there is no entity to play the sound from, so the event goes on to the
    // weapon below. A refused name ends the event here.
    if ((event == AE_VIEWMODEL_SOUND || event == AE_CL_PLAYSOUND) && owner) {
        if (!IsSafeRelativeSoundName(options)) {
            Warning("View model event sound \"%s\" rejected: not a relative name\n", options ? options : "");
            return;
        }
        C_RecipientFilter filter;
        // Only the local player hears it; with no local player the filter stays empty.
        if (C_BasePlayer* local = C_BasePlayer::LocalPlayer()) filter.AddRecipient(local);
        EmitSoundParams_t params;
        params.m_pSoundName = options;
        // The parameters hold a pointer, so the position is a named local that outlives the call.
        const Vector position = GetWorldPosition();
        params.m_pOrigin = &position;
        // The sound belongs to the owner's entity but is placed at the model's position.
        CBaseEntity::EmitSoundWithParams(filter, owner->index, params);
        return;
    }
    C_BasePlayer* local = C_BasePlayer::LocalPlayer();
    C_BaseCombatWeapon* weapon = local ? local->GetHeldWeapon() : nullptr;
    // Without a held weapon the event is dropped, and the base handler does not see it either.
    if (!weapon) return;
    // The weapon has first say; the base handler runs only when it returns false.
    if (weapon->OnViewModelEvent(this, origin, angles, event, options)) return;
    C_BaseAnimating::HandleAnimEvent(origin, angles, event, options);
}
