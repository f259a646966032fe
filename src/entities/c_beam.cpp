/*
 * Turns the received description of a beam into end points, bounds and a draw request to the beam
 * manager. Receive tables fill the fields; OnDataChanged then sets the model, swaps held weapons
 * for the view model and recomputes the collision box, which StepFrame refreshes while slot 0 or 1
 * resolves. Points and boxes come from StartPoint, EndPoint and the attached entities' bounds, so
 * attachment slots must be written before anything is recomputed. Entities are held by handle and
 * resolved at the point of use, so a stale slot reads as null. Boxes are stored relative to the
 * beam's world position.
 */
#include "entities/c_beam.h"

#include <cstddef>

#include "engine/enginerender.h"
#include "entities/c_basecombatweapon.h"
#include "entities/c_baseplayer.h"
#include "entities/c_baseviewmodel.h"
#include "entities/networkedfactory.h"
#include "frame/classmap.h"
#include "frame/cliententitylist.h"
#include "frame/engineinterfaces.h"
#include "frame/netclasses.h"
#include "frame/recvprops.h"
#include "lattice/convar.h"
#include "math/matrix.h"
#include "plinth/dbg.h"
#include "render/beams.h"
#include "render/viewvectors.h"

// ---------------------------------------------------------------------------
// Receive tables

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
#define BEAM_FIELD(field) static_cast<int32_t>(offsetof(C_Beam, field))

// clang-format off
BEGIN_NET_RECV_TABLE(DT_BeamPredictableId)
    NetProp_PredictableId("m_PredictableID", BEAM_FIELD(m_PredictableID), 4),
    NetProp_Int("m_bIsPlayerSimulated", BEAM_FIELD(m_bIsPlayerSimulated), 1),
END_NET_RECV_TABLE()

BEGIN_NET_RECV_TABLE(DT_Beam)
    NetProp_Int("m_nBeamType", BEAM_FIELD(m_nBeamType), 4),
    NetProp_Int("m_nBeamFlags", BEAM_FIELD(m_nBeamFlags), 4),
    NetProp_Int("m_nNumBeamEnts", BEAM_FIELD(m_nNumBeamEnts), 4),
    NetProp_Int("m_hAttachEntity[0]", BEAM_FIELD(m_hAttachEntity), 4, 0, NetProxy_EntityHandle),
    NetProp_Array(kMaxBeamEnts, 4, "m_hAttachEntity"),
    NetProp_Int("m_nAttachIndex[0]", BEAM_FIELD(m_nAttachIndex), 4),
    NetProp_Array(kMaxBeamEnts, 4, "m_nAttachIndex"),
    NetProp_Int("m_nHaloIndex", BEAM_FIELD(m_nHaloIndex), 4),
    NetProp_Float("m_fHaloScale", BEAM_FIELD(m_fHaloScale)),
    NetProp_Float("m_fWidth", BEAM_FIELD(m_fWidth)),
    NetProp_Float("m_fEndWidth", BEAM_FIELD(m_fEndWidth)),
    NetProp_Float("m_fFadeLength", BEAM_FIELD(m_fFadeLength)),
    NetProp_Float("m_fAmplitude", BEAM_FIELD(m_fAmplitude)),
    NetProp_Float("m_fStartFrame", BEAM_FIELD(m_fStartFrame)),
    NetProp_Float("m_fSpeed", BEAM_FIELD(m_fSpeed), 4, 0, &C_Beam::RecvProxy_Speed),
    NetProp_Float("m_flFrameRate", BEAM_FIELD(m_flFrameRate)),
    NetProp_Float("m_flHDRColorScale", BEAM_FIELD(m_flHDRColorScale)),
    NetProp_Int("m_clrRender", BEAM_FIELD(m_clrRender), 4, 0, NetProxy_ColorBytes),
    NetProp_Int("m_nRenderFX", BEAM_FIELD(m_nRenderFX), 1),
    NetProp_Int("m_nRenderMode", BEAM_FIELD(m_nRenderMode), 1),
    NetProp_Float("m_flFrame", BEAM_FIELD(m_flFrame)),
    NetProp_Vector("m_vecEndPos", BEAM_FIELD(m_vecEndPos)),
    NetProp_Int("m_nModelIndex", BEAM_FIELD(m_nModelIndex), 2),
    NetProp_Vector("m_vecOrigin", BEAM_FIELD(m_vecNetworkOrigin)),
    NetProp_Int("moveparent", BEAM_FIELD(m_hNetworkMoveParent), 4, 0, NetProxy_EntityHandle),
    NetProp_DataTable("beampredictable_id", 0, 0, &DT_BeamPredictableId::g_RecvTable),
END_NET_RECV_TABLE()
// clang-format on

datadesc_t* C_Beam::GetPredictionFieldList() {
    // Marks a predicted field that also arrives through DT_Beam; every entry below carries it.
    constexpr uint16_t kNet = FIELDDESC_INSENDTABLE;
    // Built once, on the first call, and shared by all beams. The last entry predicts m_vecOrigin,
    // while the receive table writes the same-named value into m_vecNetworkOrigin, so the two
    // tables deliberately differ in offset there.
    static fielddesc_t s_Fields[] = {
        fielddesc_t{},
        DataDesc_Field(FIELD_INTEGER, "m_nBeamType", BEAM_FIELD(m_nBeamType), 1, kNet),
        DataDesc_Field(FIELD_INTEGER, "m_nNumBeamEnts", BEAM_FIELD(m_nNumBeamEnts), 1, kNet),
        DataDesc_Field(FIELD_EHANDLE, "m_hAttachEntity", BEAM_FIELD(m_hAttachEntity), kMaxBeamEnts, kNet),
        DataDesc_Field(FIELD_INTEGER, "m_nAttachIndex", BEAM_FIELD(m_nAttachIndex), kMaxBeamEnts, kNet),
        DataDesc_Field(FIELD_INTEGER, "m_nHaloIndex", BEAM_FIELD(m_nHaloIndex), 1, kNet | FIELDDESC_MODELINDEX),
        DataDesc_Field(FIELD_FLOAT, "m_fHaloScale", BEAM_FIELD(m_fHaloScale), 1, kNet),
        DataDesc_Field(FIELD_FLOAT, "m_fWidth", BEAM_FIELD(m_fWidth), 1, kNet),
        DataDesc_Field(FIELD_FLOAT, "m_fEndWidth", BEAM_FIELD(m_fEndWidth), 1, kNet),
        DataDesc_Field(FIELD_FLOAT, "m_fFadeLength", BEAM_FIELD(m_fFadeLength), 1, kNet),
        DataDesc_Field(FIELD_FLOAT, "m_fAmplitude", BEAM_FIELD(m_fAmplitude), 1, kNet),
        DataDesc_Field(FIELD_FLOAT, "m_fStartFrame", BEAM_FIELD(m_fStartFrame), 1, kNet),
        DataDesc_Field(FIELD_FLOAT, "m_fSpeed", BEAM_FIELD(m_fSpeed), 1, kNet),
        DataDesc_Field(FIELD_CHARACTER, "m_nRenderFX", BEAM_FIELD(m_nRenderFX), 1, kNet),
        DataDesc_Field(FIELD_CHARACTER, "m_nRenderMode", BEAM_FIELD(m_nRenderMode), 1, kNet),
        DataDesc_Field(FIELD_FLOAT, "m_flFrameRate", BEAM_FIELD(m_flFrameRate), 1, kNet),
        DataDesc_Field(FIELD_FLOAT, "m_flFrame", BEAM_FIELD(m_flFrame), 1, kNet),
        DataDesc_Field(FIELD_COLOR32, "m_clrRender", BEAM_FIELD(m_clrRender), 1, kNet),
        DataDesc_Field(FIELD_VECTOR, "m_vecEndPos", BEAM_FIELD(m_vecEndPos), 1, kNet),
        DataDesc_Field(FIELD_SHORT, "m_nModelIndex", BEAM_FIELD(m_nModelIndex), 1, kNet | FIELDDESC_MODELINDEX),
        DataDesc_Field(FIELD_VECTOR, "m_vecOrigin", BEAM_FIELD(m_vecOrigin), 1, kNet),
    };
    // The qualified call fetches the base entity's own list, not this override, and chains it
    // behind the beam's fields.
    static datadesc_t s_Desc = DataDesc_Make(s_Fields, "CBeam", C_BaseEntity::GetPredictionFieldList());
    return &s_Desc;
}

#undef BEAM_FIELD
#pragma GCC diagnostic pop

        namespace {

    NetClassEntry g_BeamClass("CBeam", &C_Beam::CreateNetworked, nullptr, &DT_Beam::g_RecvTable);
    // Ties the map class name "beam" to the same C++ class the network entry creates, but through
    // a factory that takes no entity index or serial.
    CClassMapRegistration g_BeamMapClass("beam", "CBeam", static_cast<int32_t>(sizeof(C_Beam)),
                                         &C_Beam::CreateFromMap);

    // Bounds that any real point shrinks.
    constexpr float kEmptyBoundsExtent = 99999.0f;

    // Widens the box in place by one point. Starting from the inverted box, a first point with x =
    // 5 gives min(99999, 5) = 5 and max(-99999, 5) = 5, so both corners land on it.
    void GrowBounds(const Vector& point, Vector& mins, Vector& maxs) {
        Vector_ComponentMin(mins, point, mins);
        Vector_ComponentMax(maxs, point, maxs);
    }

}  // namespace

// Read by DrawModel: at 0, beams attached to a view model disappear together with it.
extern ConVar r_drawviewmodel;

// ---------------------------------------------------------------------------
// Construction and networking

C_Beam::C_Beam() = default;

NetClassEntry* C_Beam::GetNetClassEntry() { return &g_BeamClass; }

C_BaseEntity* C_Beam::CreateFromMap() { return new C_Beam; }

IClientNetworkable* C_Beam::CreateNetworked(int32_t entityIndex, int32_t serial) {
    return CreateNetworkedEntity<C_Beam>(entityIndex, serial);
}

// The untyped pointer is read as a C_BaseEntity first and only then cast down, so the caller must
// pass the entity's base address. The third argument is ignored; the proxy writes m_fSpeed itself.
void C_Beam::RecvProxy_Speed(const NetReceiveProxyData* data, void* object, void*) {
    C_Beam* beam = static_cast<C_Beam*>(static_cast<C_BaseEntity*>(object));
    // A received 25 becomes a speed of 2.5.
    const float speed = data->m_Value.m_Float * 0.1f;
    if (beam->m_fSpeed != speed) beam->m_fSpeed = speed;
}

// A received 0 reads as 1 and 14 reads as 10, so NumBeamEnts() - 1 always lies in 0..9 and can
// index the slot arrays directly.
int32_t C_Beam::NumBeamEnts() const {
    if (m_nNumBeamEnts < 1) return 1;
    if (m_nNumBeamEnts > kMaxBeamEnts) return kMaxBeamEnts;
    return m_nNumBeamEnts;
}

C_BaseEntity* C_Beam::AttachedEntity(int32_t slot) const {
    if (slot < 0 || slot >= kMaxBeamEnts) return nullptr;
    return ClientEntityList().BaseEntityFromHandle(m_hAttachEntity[slot]);
}

// ---------------------------------------------------------------------------
// The two ends

const Vector& C_Beam::StartPoint() {
    // One vector shared by all beams: the next call on any beam overwrites it, so callers that
    // keep the result copy it. EndPoint has its own, so one call to each does not clash.
    static Vector s_Start;
    if (m_nBeamType != BEAM_POINTS && m_nBeamType != BEAM_HOSE) {
        if (Beam_AttachmentOrigin(AttachedEntity(0), m_nAttachIndex[0], false, s_Start)) return s_Start;
    }
    // Reached by the two coordinate types, and by the other types when no attachment origin could
    // be found for slot 0.
    s_Start = GetWorldPosition();
    return s_Start;
}

const Vector& C_Beam::EndPoint() {
    static Vector s_End;
    if (m_nBeamType != BEAM_POINTS && m_nBeamType != BEAM_HOSE) {
        // A chain of three entities ends at slot 2; a beam with one slot uses slot 0 for both
        // ends.
        const int32_t last = NumBeamEnts() - 1;
        if (Beam_AttachmentOrigin(AttachedEntity(last), m_nAttachIndex[last], false, s_End)) return s_End;
    }
    if (GetHierarchyParent()) {
        // The matrix must be current before it is applied, or the end would trail a parent that
        // has moved. With an unrotated beam at (100, 0, 0), a stored end of (10, 0, 0) becomes
        // (110, 0, 0).
        RecomputeWorldTransform();
        Matrix3x4_TransformPoint(m_vecEndPos, GetWorldTransform(), s_End);
        return s_End;
    }
    s_End = m_vecEndPos;
    return s_End;
}

// A null entity stores an empty handle and a null owner. The slot is written before RelinkBeam
// because StartPoint reads it there.
void C_Beam::AttachStartEntity(C_BaseEntity* entity) {
    const EHandle handle = entity ? entity->GetOwnHandle() : EHandle();
    if (m_hAttachEntity[0] != handle) m_hAttachEntity[0] = handle;
    SetOwningEntity(entity);
    RelinkBeam();
    if (entity) entity->SetEntityFlagWord(entity->GetEntityFlagWord() | EFL_BEAM_ATTACHED);
}

void C_Beam::AttachEndEntity(C_BaseEntity* entity) {
    const EHandle handle = entity ? entity->GetOwnHandle() : EHandle();
    // A full chain has no slot after its last; the end is only remembered.
    const int32_t slot = NumBeamEnts();
    if (slot < kMaxBeamEnts && m_hAttachEntity[slot] != handle) m_hAttachEntity[slot] = handle;
    // LoadAssets reads this handle to attach the end again later, so it is kept even when no slot
    // was free.
    m_hEndEntity = handle;
    RelinkBeam();
    if (entity) entity->SetEntityFlagWord(entity->GetEntityFlagWord() | EFL_BEAM_ATTACHED);
}

void C_Beam::RelinkBeam() {
    // Copies, since both calls return references to shared statics.
    const Vector start = StartPoint();
    const Vector end = EndPoint();
    Vector mins;
    Vector maxs;
    // The ends come in no fixed order, so each axis is sorted on its own. Ends (10, 0, 0) and (30,
    // -5, 0) with the beam at the first give a box from (0, -5, 0) to (20, 0, 0).
    Vector_ComponentMin(start, end, mins);
    Vector_ComponentMax(start, end, maxs);
    const Vector origin = GetWorldPosition();
    CollisionProp()->SetCollisionBox(mins - origin, maxs - origin);
}

void C_Beam::ComputeRenderBounds(Vector& mins, Vector& maxs) {
    // These types can hang from entities, so the box is gathered slot by slot. The remaining types
    // need only their two end points.
    if (m_nBeamType == BEAM_ENTPOINT || m_nBeamType == BEAM_ENTS || m_nBeamType == BEAM_SPLINE ||
        m_nBeamType == BEAM_LASER) {
        mins = Vector(kEmptyBoundsExtent, kEmptyBoundsExtent, kEmptyBoundsExtent);
        maxs = Vector(-kEmptyBoundsExtent, -kEmptyBoundsExtent, -kEmptyBoundsExtent);
        Vector lastEnd;  // the last end point taken for slot 0 or 1
        const int32_t count = NumBeamEnts();
        for (int32_t i = 0; i < count; ++i) {
            C_BaseEntity* entity = AttachedEntity(i);
            if (!entity) {
                if (i == 0)
                    lastEnd = StartPoint();
                else if (i == 1)
                    lastEnd = EndPoint();
                GrowBounds(lastEnd, mins, maxs);
            } else if (entity == this) {
                mins = GetWorldPosition();
                maxs = mins;
            } else {
                Vector entityMins;
                Vector entityMaxs;
                // The entity's whole world box counts, not just its attachment point, so the
                // bounds cover wherever on that box the beam is attached.
                entity->GetRenderPart()->GetDrawBoundsInWorld(entityMins, entityMaxs);
                GrowBounds(entityMins, mins, maxs);
                GrowBounds(entityMaxs, mins, maxs);
            }
        }
    } else {
        const Vector start = StartPoint();
        const Vector end = EndPoint();
        Vector_ComponentMin(start, end, mins);
        Vector_ComponentMax(start, end, maxs);
    }
    // Both branches work in world space; the subtraction makes the result relative, as
    // SetCollisionBox and GetDrawBounds expect.
    const Vector origin = GetWorldPosition();
    mins = mins - origin;
    maxs = maxs - origin;
}

void C_Beam::GetDrawBounds(Vector& mins, Vector& maxs) { ComputeRenderBounds(mins, maxs); }

void C_Beam::RefreshCollisionFromRenderBounds() {
    Vector mins;
    Vector maxs;
    ComputeRenderBounds(mins, maxs);
    CollisionProp()->SetCollisionBox(mins, maxs);
}

// ---------------------------------------------------------------------------
// Entity operations

void C_Beam::SpawnLocal() {
    SetMovementKind(MOVETYPE_NONE);
    CollisionProp()->SetSolidKind(0);
    SetRenderStyle(2);
    AddEffectBits(EF_NOSHADOW | EF_NORECEIVESHADOW);
    LoadAssets();
}

// Each handle that still resolves is attached again, and each attachment relinks the box. One that
// no longer resolves leaves its slot as it was.
void C_Beam::LoadAssets() {
    if (C_BaseEntity* owner = ClientEntityList().BaseEntityFromHandle(m_hOwnerEntity))
        AttachStartEntity(owner);
    if (C_BaseEntity* end = ClientEntityList().BaseEntityFromHandle(m_hEndEntity)) AttachEndEntity(end);
}

const Vector& C_Beam::GetWorldCenter() {
    const Vector start = StartPoint();
    const Vector end = EndPoint();
    // A small ring, so a centre stays valid while callers compare a few.
    static Vector s_Centers[8];
    static int32_t s_Next = 0;
    Vector& center = s_Centers[s_Next];
    // The mask wraps 7 back to 0, which works because the ring size is a power of two. The ninth
    // call reuses the first vector.
    s_Next = (s_Next + 1) & 7;
    center = (start + end) * 0.5f;
    return center;
}

void C_Beam::StepFrame() {
    // Attached entities move between network updates, so the box must follow them each frame. A
    // beam with neither slot filled keeps the box from its last update or relink.
    if (WantsToDraw() && (AttachedEntity(0) || AttachedEntity(1))) RefreshCollisionFromRenderBounds();
    MoveToLastReceivedPosition(false);
}

// Runs over all ten slots by reference and rewrites the handles in place. Empty slots fail the
// cast and are skipped. A replaced slot holds a view model, not a weapon, so running again leaves
// it alone until an update writes the weapon back.
void C_Beam::ReplaceWeaponSlotsWithViewModel() {
    for (EHandle& slot : m_hAttachEntity) {
        auto* weapon = dynamic_cast<C_BaseCombatWeapon*>(ClientEntityList().BaseEntityFromHandle(slot));
        if (!weapon || !weapon->IsHeldByLocalPlayer()) continue;
        C_BaseCombatCharacter* owner = weapon->GetOwner();
        if (!owner || !owner->IsPlayerEntity()) continue;
        // The static cast relies on the IsPlayerEntity test just above. Index 0 is the first of
        // the player's two view models; without one the slot keeps the weapon.
        C_BaseViewModel* viewModel = static_cast<C_BasePlayer*>(owner)->GetHandViewModel(0);
        if (viewModel) slot = viewModel->GetOwnHandle();
    }
}

void C_Beam::OnDataChanged(int32_t updateType) {
    C_BaseEntity::OnDataChanged(updateType);
    StampUpdateArrival();
    SetModelObject(g_pModelInfo ? g_pModelInfo->GetModel(m_nModelIndex) : nullptr);
    // Must precede the bounds refresh, which measures whatever entities the slots name at that
    // moment.
    ReplaceWeaponSlotsWithViewModel();
    RefreshCollisionFromRenderBounds();
}

int32_t C_Beam::DrawModel(int32_t) {
    // A beam marked for removal stops drawing at once, even while the object still exists.
    if (!m_bDrawReady || (m_iEFlags & EFL_KILLME)) return 0;
    if (View_IsTakingScreenshot() || r_drawviewmodel.GetInt() == 0) {
        // A beam on a view model belongs to the first-person view, which
        // these frames leave out.
        for (int32_t i = 0; i < kMaxBeamEnts; ++i)
            if (dynamic_cast<C_BaseViewModel*>(AttachedEntity(i))) return 0;
    }
    if (g_pViewRenderBeams) g_pViewRenderBeams->DrawBeamEntity(this);
    return 0;
}

// The base result is discarded. If the predicted twin is a beam already marked for removal, this
// one is marked too and the answer is false; a missing, unmarked or different kind of twin gives
// true.
bool C_Beam::OnPredictedEntityRemove(bool beingRemoved, C_BaseEntity* predictedTwin) {
    C_BaseEntity::OnPredictedEntityRemove(beingRemoved, predictedTwin);
    auto* twin = dynamic_cast<C_Beam*>(predictedTwin);
    if (!twin || !(twin->m_iEFlags & EFL_KILLME)) return true;
    m_iEFlags |= EFL_KILLME;
    return false;
}

bool C_Beam::SetModelName(const char* name) {
    // Without model info or a name the index stays -1, so the model is null and the warning
    // prints. The null test below comes first and keeps GetModelType from being asked about a
    // missing model.
    const int32_t index = g_pModelInfo && name ? g_pModelInfo->GetModelIndex(name) : -1;
    const model_t* model = index == -1 ? nullptr : g_pModelInfo->GetModel(index);
    if (!model || !g_pModelInfo || g_pModelInfo->GetModelType(model) != MODEL_TYPE_SPRITE)
        Msg("Setting CBeam to non-sprite model %s\n", name ? name : "");
    return SetModelByName(name);
}
