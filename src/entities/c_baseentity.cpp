// The entity base: allocation, construction, initialisation as a networked or
// client-only entity, removal, class names, data descriptions and the small
// operations. Network updates are in c_baseentity_network.cpp, hierarchy and
// transforms in c_baseentity_transform.cpp, rendering in
// c_baseentity_render.cpp, interpolation in c_baseentity_interp.cpp,
// thinking and the physics object in c_baseentity_think.cpp.
//
// Sections:
//   allocation and construction
//   initialisation
//   removal
//   class names and data descriptions
//   teams, light effects and the small operations
//   prediction and the simulating player
#include "entities/c_baseentity.h"

#include <cstdio>
#include <cstring>
#include <typeinfo>

#if __has_include(<cxxabi.h>)
#include <cxxabi.h>
#include <cstdlib>
// Selects the demangling branch in CopyTypeName; without the header that function copies the raw
// name. It is undefined again at the end of the file.
#define QM_HAVE_CXXABI_DEMANGLE 1
#endif

#include "animation/c_baseanimating.h"
#include "engine/enginerender.h"
#include "engine/enginesound.h"
#include "engine/physics.h"
#include "entities/c_baseplayer.h"
#include "frame/c_team.h"
#include "frame/classmap.h"
#include "frame/cliententitylist.h"
#include "frame/clientthinklist.h"
#include "frame/datachangedqueue.h"
#include "frame/engineinterfaces.h"
#include "lattice/memoverride.h"
#include "plinth/dbg.h"
#include "render/beams.h"
#include "render/clientleafsystem.h"

// ---------------------------------------------------------------------------
// Allocation and construction

int32_t C_BaseEntity::QueryCapabilityBits(C_BaseEntity* entity) { return entity->GetCapabilityBits(); }

// Being noexcept, this may return null, and a new-expression then skips the constructor and yields
// null. That is why CreateNetworked can test the result of new.
void* C_BaseEntity::operator new(size_t size) noexcept {
    // A request for 0 bytes asks for 1, so a null result means failure and not an empty block.
    void* block = MemOverride_Alloc(size ? size : 1);
    // Entities start from all-zero memory, whatever their constructors leave.
    if (block) std::memset(block, 0, size);
    return block;
}

void C_BaseEntity::operator delete(void* block) {
    if (block) MemOverride_Free(block);
}

// The two watched variables are registered before ResetState, which then gives the remaining
// fields their starting values.
C_BaseEntity::C_BaseEntity() {
    Matrix3x4_SetIdentity(m_rgflCoordinateFrame);
    // The origin and angles are watched with the simulation time; bound to
    // their fields once the entity is initialised.
    TrackVar(&m_vecOrigin, &m_iv_vecOrigin, LATCH_SIMULATION_VAR, false);
    TrackVar(&m_angRotation, &m_iv_angRotation, LATCH_SIMULATION_VAR, false);
    ResetState();
}

// Gives each handle and slot its own invalid value, because the zero left by operator new may be a
// real one: index 0, for instance, is an entity that UpdateLightEffects and GetSoundSpatialInfo
// treat apart. Teardown compares against these same values to decide what there is to release, so
// a new handle needs its reset here and its test there.
void C_BaseEntity::ResetState() {
    m_bDormant = 1;
    m_OwnHandle = EHandle();
    m_ModelInstanceSlot = MODEL_INSTANCE_INVALID;
    m_ShadowSlot = CLIENTSHADOW_INVALID_HANDLE;
    m_LeafHandle = INVALID_CLIENT_RENDER_HANDLE;
    m_ClientThinkHandle = INVALID_THINK_HANDLE;
    m_AimEntsIndex = -1;
    index = -1;
    m_Collision.ResetForOwner(this);
    SetParentRelativePosition(Vector());
    SetParentRelativeRotation(QAngle());
    m_Model = nullptr;
    m_vecAbsOrigin = Vector();
    m_angAbsRotation = QAngle();
    m_vecVelocity = Vector();
    m_fFlags = 0;
    m_vecViewOffset = Vector();
    SetBaseVelocity(Vector());
    m_nModelIndex = 0;
    m_flAnimTime = 0.0f;
    m_flSimulationTime = 0.0f;
    m_Collision.SetSolidKind(SOLID_KIND_NONE);
    m_Collision.SetSolidBits(0);
    m_MoveType = MOVETYPE_NONE;
    m_MoveCollide = 0;
    m_fEffects = 0;
    RefreshVisibility();
    m_iEFlags = 0;
    m_nRenderMode = kRenderNormal;
    m_nRenderModeBefore = kRenderNormal;
    // Each byte becomes 255, the full value for every colour channel.
    std::memset(m_clrRender, 0xFF, sizeof m_clrRender);
    m_nRenderFX = 0;
    m_flFriction = 0.0f;
    m_flGravity = 0.0f;
    m_ShadowDirectionEntity = EHandle();
    // Thinking counts from the current tick, or from 0 while the engine globals are not there yet.
    m_PrevThinkTick = g_pGlobals ? g_pGlobals->tickcount : 0;
    m_PredictedCreation = nullptr;
    RefreshVisibility();
}

IClientNetworkable* C_BaseEntity::CreateNetworked(int32_t entityIndex, int32_t serial) {
    // An entity that fails to initialise is deleted directly, not through NetworkRelease, so the
    // destructor has to cope with one that never entered the list.
    C_BaseEntity* entity = new C_BaseEntity;
    if (!entity) return nullptr;
    // A slot the list refuses (taken, or not a networked slot) gets no entity.
    if (!entity->InitNetworked(entityIndex, serial)) {
        delete entity;
        return nullptr;
    }
    return entity;
}

// ---------------------------------------------------------------------------
// Initialisation

bool C_BaseEntity::InitNetworked(int32_t entityIndex, int32_t serial) {
    // The index is set before the list sees the entity and taken back if the list refuses it.
    index = entityIndex;
    if (!ClientEntityList().AddNetworkableEntity(this, entityIndex, serial).IsValid()) {
        // Not in the list: the destructor must not remove another entity's slot.
        index = -1;
        return false;
    }
    // Reached only by an accepted entity, so a refused one leaves no partition entry behind.
    m_Collision.CreatePartitionEntry();
    BindTrackedVars();
    return true;
}

// Sets up an entity the server knows nothing about. A null model name is allowed and skips the
// model; a name the engine cannot resolve fails before the entity is changed. On false the caller
// still owns the entity and must release it.
bool C_BaseEntity::InitClientOnly(const char* modelName, int32_t renderGroup) {
    int32_t modelIndex = -1;
    if (modelName) {
        modelIndex = g_pModelInfo ? g_pModelInfo->GetModelIndex(modelName) : -1;
        if (modelIndex == -1) return false;
    }
    BindTrackedVars();
    // A client-only entity has no networked slot, and -1 says so.
    index = -1;
    if (modelName) SetModelIndex(modelIndex);
    // A full entity list refuses the entity; the caller releases it.
    if (!ClientEntityList().AddNonNetworkableEntity(this).IsValid()) return false;
    // The model may have filed the entity already; it is kept in the one
    // record, in the group asked for.
    AddToLeafSystemGroup(renderGroup);
    // As in InitNetworked, this waits until the list has accepted the entity; SpawnLocal then runs
    // on an entity that is fully filed.
    m_Collision.CreatePartitionEntry();
    SpawnLocal();
    return true;
}

C_BaseEntity* C_BaseEntity::CreateEntityFromName(const char* mapClassName) {
    // A null name takes the same path as an unknown one: the warning is printed with an empty name
    // and null is returned.
    C_BaseEntity* entity = mapClassName ? Get_ClassMap()->CreateByMapName(mapClassName) : nullptr;
    if (!entity) Warning("Can't find factory for entity: %s\n", mapClassName ? mapClassName : "");
    return entity;
}

// ---------------------------------------------------------------------------
// Removal

void C_BaseEntity::RemoveSelf() {
    // Health left above zero only earns a developer warning; it is cleared and the removal goes
    // on.
    if (m_iHealth > 0) {
        m_iHealth = 0;
        DevWarning(2, "SUB_Remove called on entity with health > 0\n");
    }
    Discard();
}

// An entity involved in prediction is first made non-solid, marked for killing and stopped. Every
// entity then goes through NetworkRelease, which deletes it, so nothing may use the object after
// this call.
void C_BaseEntity::Discard() {
    if (IsPredictedEntity() || IsPredictionCreated()) {
        // The bitwise or widens to int, hence the cast back to 16 bits.
        m_Collision.SetSolidBits(static_cast<uint16_t>(m_Collision.GetSolidBits() | SOLIDBIT_NOT_SOLID));
        m_iEFlags |= EFL_KILLME;
        SetMovementKind(MOVETYPE_NONE, 0);
    }
    NetworkRelease();
}

// Ends in delete this, so the entity must come from operator new and the caller's pointer is dead
// afterwards. The steps before the delete run while the object is still whole, with its derived
// parts in place.
void C_BaseEntity::NetworkRelease() {
    // Unlinking may ask a parent for its bones.
    C_BaseAnimating::PushBoneAccess(true, true, "C_BaseEntity::NetworkRelease");
    UnlinkFromHierarchy();
    // Each push needs its pop, so no early return may be put between the two.
    C_BaseAnimating::PopBoneAccess("C_BaseEntity::NetworkRelease");
    if (HasPredictionStorage()) FreePredictionStorage();
    CleanUpOnRemoval();
    delete this;
}

void C_BaseEntity::CleanUpOnRemoval() {
    DravixReleaseObject();
    UnlinkFromHierarchy();
    SetGroundEntity(nullptr);
}

// Runs after NetworkRelease, but also straight after a failed CreateNetworked, so it cannot assume
// that initialisation was completed. Teardown goes first, while the entity's handle and its own
// records are still there to be looked up.
C_BaseEntity::~C_BaseEntity() {
    Teardown();
    DataChangedQueue_Remove(m_ChangeQueueSlot);
    m_ChangeQueueSlot = -1;
    m_PredictedCreation = nullptr;
    RemoveFromInterpolationList();
    RemoveFromTeleportList();
    ReleaseEmptyEntityLists();
}

// Lets go of what other systems hold for this entity. The own handle, model instance and leaf
// handle are each tested against their invalid value and reset once released, so a second call
// passes over them.
void C_BaseEntity::Teardown() {
    ReleaseAllTouches();
    ReleaseGroundList();
    DestroyAllDataObjects();
    if (IsPredictedEntity() || IsPredictionCreated()) RemoveFromPredictablesList();
    // Tells the simulating player to drop this entity from his list, which would otherwise keep a
    // pointer to freed memory.
    if (m_hSimulatingPlayer.IsValid()) UnsetPlayerSimulated();
    if (m_OwnHandle.IsValid()) {
        // Beams started on this entity go with it (a follow beam keeps its
        // fading trail); the handle is what they know it by.
        if (g_pViewRenderBeams) g_pViewRenderBeams->KillBeamsOfEntity(this);
        // The think entry is found by the entity's handle, so it has to go before that handle is
        // cleared below.
        if (m_ClientThinkHandle != INVALID_THINK_HANDLE) ClientThinkList()->RemoveByEntity(m_OwnHandle);
        ClientEntityList().RemoveEntityByHandle(m_OwnHandle);
        m_OwnHandle = EHandle();
    }
    m_Collision.DestroyPartitionEntry();
    // The slot is forgotten even when the model renderer is already gone, as there is then nobody
    // left to destroy it.
    if (m_ModelInstanceSlot != MODEL_INSTANCE_INVALID) {
        if (g_pModelRender) g_pModelRender->DestroyInstance(m_ModelInstanceSlot);
        m_ModelInstanceSlot = MODEL_INSTANCE_INVALID;
    }
    if (m_LeafHandle != INVALID_CLIENT_RENDER_HANDLE) {
        ClientLeafSystem()->UnregisterRenderable(m_LeafHandle);
        m_LeafHandle = INVALID_CLIENT_RENDER_HANDLE;
    }
    ReleaseShadow();
    RemoveFromAimEntsList();
}

// ---------------------------------------------------------------------------
// Class names and data descriptions

namespace {

// The run-time type name, readable where the C++ runtime can demangle it.
void CopyTypeName(const std::type_info& type, char* out, size_t size) {
    // How this name looks depends on the compiler. Under the Itanium C++ ABI the entity base reads
    // 12C_BaseEntity, the length followed by the name, which the demangler turns into
    // C_BaseEntity.
    const char* raw = type.name();
#ifdef QM_HAVE_CXXABI_DEMANGLE
    int status = 0;
    // Given no buffer, the demangler allocates one with malloc, so the result is released with
    // std::free and not with delete.
    char* readable = abi::__cxa_demangle(raw, nullptr, nullptr, &status);
    if (status == 0 && readable) {
        std::snprintf(out, size, "%s", readable);
        std::free(readable);
        return;
    }
    // On failure the pointer is normally null, which std::free accepts; the raw name is then used
    // below.
    std::free(readable);
#endif
    std::snprintf(out, size, "%s", raw);
}

}  // namespace

// Looks for the map name of the entity's class and falls back to its run-time type name. The
// result lives in one static buffer shared by all entities: the next call overwrites it, so a
// caller who keeps the name or compares two of them must copy it first.
const char* C_BaseEntity::GetEntityClassName() {
    static char s_Name[kEntityClassNameBuffer];
    s_Name[0] = '\0';
    // The class name in the prediction description comes first; GetClassTypeName serves when there
    // is no description or it carries no name.
    const datadesc_t* prediction = GetPredictionFieldList();
    const char* dllName =
        prediction && prediction->m_pClassName ? prediction->m_pClassName : GetClassTypeName();
    const char* mapName = dllName ? Get_ClassMap()->Lookup(dllName) : nullptr;
    // The map name stays an argument: a class name is no format.
    if (mapName && mapName[0])
        std::snprintf(s_Name, sizeof s_Name, "%s", mapName);
    else
        CopyTypeName(typeid(*this), s_Name, sizeof s_Name);
    return s_Name;
}

// Offsets of fields from the start of the entity, computed by the compiler
// for this build. The class is polymorphic, so not standard-layout; with no
// virtual base its members still sit at fixed offsets.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
#define ENTITY_FIELD(field) static_cast<int32_t>(offsetof(C_BaseEntity, field))

datadesc_t* C_BaseEntity::GetSaveFieldList() {
    // Built on the first call and shared by all entities, so it may hold offsets but no values of
    // one entity. The first entry is blank and the real fields start at index 1. The coordinate
    // frame is saved as 12 floats, 3 rows of 4.
    static fielddesc_t s_Fields[] = {
        fielddesc_t{},
        DataDesc_Field(FIELD_STRING, "m_ModelName", ENTITY_FIELD(m_ModelName), 1, FIELDDESC_SAVE),
        DataDesc_Field(FIELD_POSITION_VECTOR, "m_vecAbsOrigin", ENTITY_FIELD(m_vecAbsOrigin), 1,
                       FIELDDESC_SAVE),
        DataDesc_Field(FIELD_VECTOR, "m_angAbsRotation", ENTITY_FIELD(m_angAbsRotation), 1, FIELDDESC_SAVE),
        DataDesc_Field(FIELD_FLOAT, "m_rgflCoordinateFrame", ENTITY_FIELD(m_rgflCoordinateFrame), 12,
                       FIELDDESC_SAVE),
        DataDesc_Field(FIELD_INTEGER, "m_fFlags", ENTITY_FIELD(m_fFlags), 1, FIELDDESC_SAVE),
    };
    static datadesc_t s_Desc = DataDesc_Make(s_Fields, "C_BaseEntity");
    return &s_Desc;
}

// Lists the fields prediction works with. Fields tagged kNet are also in the send table, those
// tagged kSaved are not marked so. A field that changes type or size must change its entry here
// too, as the field type is written out by hand and only the offset follows the compiler.
datadesc_t* C_BaseEntity::GetPredictionFieldList() {
    constexpr uint16_t kNet = FIELDDESC_INSENDTABLE;
    constexpr uint16_t kSaved = FIELDDESC_SAVE;
    static fielddesc_t s_Fields[] = {
        fielddesc_t{},
        [this] {
            // An embedded field needs a pointer to the description of its own fields, set after
            // the entry is made; the lambda does both inside the initialiser. As the array is
            // static, this runs once, and the pointer the first entity supplies serves all later
            // ones.
            fielddesc_t f =
                DataDesc_Field(FIELD_EMBEDDED, "m_Collision", ENTITY_FIELD(m_Collision), 1, kSaved);
            f.m_pEmbedded = m_Collision.GetPredictionFields();
            return f;
        }(),
        DataDesc_Field(FIELD_CHARACTER, "m_MoveType", ENTITY_FIELD(m_MoveType), 1, kNet),
        DataDesc_Field(FIELD_CHARACTER, "m_MoveCollide", ENTITY_FIELD(m_MoveCollide), 1, kNet),
        DataDesc_Field(FIELD_VECTOR, "m_vecAbsVelocity", ENTITY_FIELD(m_vecAbsVelocity), 1, kSaved),
        DataDesc_Field(FIELD_VECTOR, "m_vecVelocity", ENTITY_FIELD(m_vecVelocity), 1, kNet, 0.5f),
        DataDesc_Field(FIELD_CHARACTER, "m_nRenderMode", ENTITY_FIELD(m_nRenderMode), 1, kNet),
        DataDesc_Field(FIELD_CHARACTER, "m_nRenderFX", ENTITY_FIELD(m_nRenderFX), 1, kNet),
        DataDesc_Field(FIELD_INTEGER, "m_fFlags", ENTITY_FIELD(m_fFlags), 1, kNet),
        DataDesc_Field(FIELD_VECTOR, "m_vecViewOffset", ENTITY_FIELD(m_vecViewOffset), 1, kNet, 0.25f),
        DataDesc_Field(FIELD_SHORT, "m_nModelIndex", ENTITY_FIELD(m_nModelIndex), 1,
                       kNet | FIELDDESC_MODELINDEX),
        DataDesc_Field(FIELD_FLOAT, "m_flFriction", ENTITY_FIELD(m_flFriction), 1, kNet),
        DataDesc_Field(FIELD_INTEGER, "m_iTeamNum", ENTITY_FIELD(m_iTeamNum), 1, kNet),
        DataDesc_Field(FIELD_EHANDLE, "m_hOwnerEntity", ENTITY_FIELD(m_hOwnerEntity), 1, kNet),
        DataDesc_Field(FIELD_EHANDLE, "m_hNetworkMoveParent", ENTITY_FIELD(m_hNetworkMoveParent), 1, kNet),
        DataDesc_Field(FIELD_VECTOR, "m_vecNetworkOrigin", ENTITY_FIELD(m_vecNetworkOrigin), 1, kNet, 0.125f),
        DataDesc_Field(FIELD_VECTOR, "m_angNetworkAngles", ENTITY_FIELD(m_angNetworkAngles), 1,
                       kNet | FIELDDESC_NOERRORCHECK),
        DataDesc_Field(FIELD_VECTOR, "m_vecAbsOrigin", ENTITY_FIELD(m_vecAbsOrigin), 1, kSaved),
        DataDesc_Field(FIELD_VECTOR, "m_angAbsRotation", ENTITY_FIELD(m_angAbsRotation), 1, kSaved),
        DataDesc_Field(FIELD_VECTOR, "m_vecOrigin", ENTITY_FIELD(m_vecOrigin), 1, kSaved),
        DataDesc_Field(FIELD_VECTOR, "m_angRotation", ENTITY_FIELD(m_angRotation), 1, kSaved),
        DataDesc_Field(FIELD_CHARACTER, "m_nWaterLevel", ENTITY_FIELD(m_nWaterLevel), 1, kSaved),
        DataDesc_Field(FIELD_CHARACTER, "m_nWaterType", ENTITY_FIELD(m_nWaterType), 1, kSaved),
        DataDesc_Field(FIELD_VECTOR, "m_vecAngVelocity", ENTITY_FIELD(m_vecAngVelocity), 1, kSaved),
        DataDesc_Field(FIELD_BOOLEAN, "m_bDormant", ENTITY_FIELD(m_bDormant), 1, kSaved),
        DataDesc_Field(FIELD_VECTOR, "m_vecBaseVelocity", ENTITY_FIELD(m_vecBaseVelocity), 1, kSaved),
        DataDesc_Field(FIELD_INTEGER, "m_iEFlags", ENTITY_FIELD(m_iEFlags), 1, kSaved),
        DataDesc_Field(FIELD_FLOAT, "m_flGravity", ENTITY_FIELD(m_flGravity), 1, kSaved),
        DataDesc_Field(FIELD_FLOAT, "m_flProxyRandomValue", ENTITY_FIELD(m_flProxyRandomValue), 1, kSaved),
    };
    static datadesc_t s_Desc = DataDesc_Make(s_Fields, "C_BaseEntity");
    return &s_Desc;
}

#undef ENTITY_FIELD
#pragma GCC diagnostic pop

// ---------------------------------------------------------------------------
// Teams, light effects and the small operations

C_Team* C_BaseEntity::GetTeamRecord() { return Team_FindByNumber(m_iTeamNum); }

// Compares team records, not numbers, so two entities whose lookups both come back null count as
// the same team. A null other is on no team.
bool C_BaseEntity::IsSameTeamAs(C_BaseEntity* other) {
    if (!other) return false;
    return GetTeamRecord() == other->GetTeamRecord();
}

bool C_BaseEntity::IsOnLocalTeam() {
    C_BasePlayer* local = C_BasePlayer::LocalPlayer();
    return local && GetTeamRecord() == local->GetTeamRecord();
}

bool C_BaseEntity::AcceptsCollision(int32_t, int32_t contentsMask) {
    // Debris is hit only by a mask that includes bit 26 (0x4000000); for every other group the
    // mask does not matter.
    if (m_CollisionGroup == COLLISION_GROUP_DEBRIS) return (contentsMask & (1 << 26)) != 0;
    return true;
}

void C_BaseEntity::UpdateLightEffects() {
    // Index 0 gets no light effects, whereas client-only entities, whose index is -1, do.
    if (index != 0) SpawnLightEffects();
}

Vector C_BaseEntity::GetViewPoint() { return GetWorldPosition() + m_vecViewOffset; }

// Grows the box on all sides by the full distance travelled, whatever the direction. A move from
// (0,0,0) to (3,4,0) has length 5, so mins of -16 become -21 and maxs of 16 become 21 on each
// axis. The result can be larger than needed but covers both ends of the move.
void C_BaseEntity::ExpandBoundsByMotion(Vector& mins, Vector& maxs, const Vector& start, const Vector& end) {
    const float length = end.DistanceFrom(start);
    mins = mins - Vector(length, length, length);
    maxs = maxs + Vector(length, length, length);
}

C_BaseEntity* C_BaseEntity::GetShadowDirectionEntity() const {
    return ClientEntityList().BaseEntityFromHandle(m_ShadowDirectionEntity);
}

void C_BaseEntity::SetShadowDirectionEntity(C_BaseEntity* entity) { m_ShadowDirectionEntity = entity; }

// The argument is reversed from a usual setter: true clears the bit and false sets it.
// SetEntityBit26Clear works the same way.
void C_BaseEntity::SetEntityBit25Clear(bool clear) {
    if (clear)
        m_iEFlags &= ~EFL_BIT25;
    else
        m_iEFlags |= EFL_BIT25;
}

void C_BaseEntity::SetEntityBit26Clear(bool clear) {
    if (clear)
        m_iEFlags &= ~EFL_BIT26;
    else
        m_iEFlags |= EFL_BIT26;
}

void C_BaseEntity::SetOwningEntity(C_BaseEntity* owner) { m_hOwnerEntity = owner; }

C_BaseEntity* C_BaseEntity::GetOwningEntity() const {
    return ClientEntityList().BaseEntityFromHandle(m_hOwnerEntity);
}

void C_BaseEntity::SetAttachedEffect(C_BaseEntity* effect) {
    // The pointer is turned into a handle first, so that like is compared with like and an
    // unchanged effect is not written again.
    EHandle wanted;
    wanted = effect;
    if (wanted == m_hEffectEntity) return;
    m_hEffectEntity = wanted;
}

void C_BaseEntity::SetMovementKind(uint8_t moveType, uint8_t moveCollide) {
    m_MoveType = moveType;
    m_MoveCollide = moveCollide;
}

// Translates the two stored water bits into contents flags: 1 gives 0x20, 2 gives 0x10, and 3
// gives 0x30. SetWaterContents is the inverse, and the two must be changed together.
int32_t C_BaseEntity::GetWaterContents() const {
    int32_t contents = 0;
    if (m_nWaterType & 1) contents |= 0x20;
    if (m_nWaterType & 2) contents |= 0x10;
    return contents;
}

void C_BaseEntity::SetWaterContents(int32_t contents) {
    // Starting from zero drops earlier bits, and contents flags other than these two are ignored:
    // 0x31 is stored as 2 | 1 = 3 only if 0x20 is present too, otherwise as 2.
    m_nWaterType = 0;
    if (contents & 0x20) m_nWaterType |= 1;
    if (contents & 0x10) m_nWaterType |= 2;
}

float C_BaseEntity::GetHealthFraction() const {
    const int32_t maximum = GetMaxHealthAmount();
    // A maximum of zero would divide by zero, so such an entity counts as fully healthy. Otherwise
    // the result is held between 0 and 1: 25 of 100 gives 0.25, 150 of 100 gives 1, and -20 of 100
    // gives 0.
    if (maximum == 0) return 1.0f;
    const float fraction = static_cast<float>(GetHealthAmount()) / static_cast<float>(maximum);
    return fraction < 0.0f ? 0.0f : (fraction > 1.0f ? 1.0f : fraction);
}

C_BaseEntity* C_BaseEntity::GetEntityAtIndex(int32_t entityIndex) {
    return ClientEntityList().BaseEntityAtIndex(entityIndex);
}

bool C_BaseEntity::GetSoundSpatialInfo(SpatializationInfo_t& info) {
    // Entity 0 reports success without writing to info, so the caller's values stand. An entity
    // out of view returns false, also with nothing written.
    if (index == 0) return true;
    if (IsOutOfView()) return false;
    const model_t* model = GetModelObject();
    // Each output pointer is optional and filled only when given. Without a model the radius is 0.
    if (info.pRadius) *info.pRadius = model && g_pModelInfo ? g_pModelInfo->GetModelRadius(model) : 0.0f;
    if (info.pOrigin) {
        *info.pOrigin = GetWorldPosition();
        // A brush model's geometry may lie far from its origin, so the sound is moved to the
        // middle of its bounds: bounds from (0,0,0) to (64,32,128) add (32,16,64).
        if (model && g_pModelInfo && g_pModelInfo->GetModelType(model) == MODEL_TYPE_BRUSH) {
            Vector mins, maxs;
            g_pModelInfo->GetModelBounds(model, mins, maxs);
            *info.pOrigin = *info.pOrigin + (mins + maxs) * 0.5f;
        }
    }
    if (info.pAngles) *info.pAngles = GetWorldRotation();
    return true;
}

// ---------------------------------------------------------------------------
// Prediction and the simulating player

void C_BaseEntity::SetPredictedState(bool predicted) {
    m_bPredicted = predicted ? 1 : 0;
    // Called after the flag is stored, so the amounts are worked out with the new state in place.
    ReapplyInterpAmounts();
}

void C_BaseEntity::SetPlayerSimulated(C_BaseEntity* player) {
    // The cast is unchecked and the result is used at once, so the caller must pass a C_BasePlayer
    // and never null.
    auto* simulating = static_cast<C_BasePlayer*>(player);
    m_hSimulatingPlayer = player;
    simulating->AddToSimulationList(this);
}

void C_BaseEntity::UnsetPlayerSimulated() {
    // If the player is already gone, or the handle now leads to something that is not a player,
    // there is no list to leave; the handle is cleared in either case.
    if (C_BaseEntity* player = ClientEntityList().BaseEntityFromHandle(m_hSimulatingPlayer))
        if (player->IsPlayerEntity()) static_cast<C_BasePlayer*>(player)->RemoveFromSimulationList(this);
    m_hSimulatingPlayer = EHandle();
}

#undef QM_HAVE_CXXABI_DEMANGLE
