/*
 * Brings ladders and their dismount points into the client by two routes: from the server through
 * the network factories and receive tables, or from the map by class name through CreateFromMap
 * and, for the ladder, a field list that names its map keys. Both routes fill the ladder's members
 * directly, without checking which mount position is higher. OnNetworkSpawn then takes the ladder
 * out of drawing and collision and hands the two positions to SetMountPositions, which puts them
 * in order, so it has to run after the fields are filled.
 */
#include "entities/c_funcladder.h"

#include <cstddef>

#include "entities/networkedfactory.h"
#include "frame/classmap.h"
#include "frame/netclasses.h"
#include "frame/recvprops.h"

// ============================================================================
// Receive tables and registration
// ============================================================================

namespace {

// The server sends the flag as a byte; any value but 0 is stored as true, so
// the member always holds a valid bool.
void RecvProxy_ByteToBool(const NetReceiveProxyData* data, void*, void* out) {
    *static_cast<bool*>(out) = data->m_Value.m_Int != 0;
}

}  // namespace

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
// The byte offset of a member within C_FuncLadder. The class has virtual functions, where offsetof
// is only conditionally supported and GCC warns, so the warning stays off until after the save
// field list, the macro's last user.
#define LADDER_FIELD(field) static_cast<int32_t>(offsetof(C_FuncLadder, field))

// clang-format off
BEGIN_NET_RECV_TABLE(DT_FuncLadder)
    NetProp_DataTable("baseclass", 0, 0, &DT_BaseEntity::g_RecvTable),
    NetProp_Vector("m_vecPlayerMountPositionTop", LADDER_FIELD(m_vecPlayerMountPositionTop)),
    NetProp_Vector("m_vecPlayerMountPositionBottom", LADDER_FIELD(m_vecPlayerMountPositionBottom)),
    NetProp_Vector("m_vecLadderDir", LADDER_FIELD(m_vecLadderDir)),
    NetProp_Int("m_bFakeLadder", LADDER_FIELD(m_bFakeLadder), 1, 0, RecvProxy_ByteToBool),
END_NET_RECV_TABLE()

BEGIN_NET_RECV_TABLE(DT_InfoLadderDismount)
    NetProp_DataTable("baseclass", 0, 0, &DT_BaseEntity::g_RecvTable),
END_NET_RECV_TABLE()
    // clang-format on

    namespace {
    NetClassEntry g_FuncLadderClass("CFuncLadder", &C_FuncLadder::CreateNetworked, nullptr,
                                    &DT_FuncLadder::g_RecvTable);
    NetClassEntry g_InfoLadderDismountClass("CInfoLadderDismount", &C_InfoLadderDismount::CreateNetworked,
                                            nullptr, &DT_InfoLadderDismount::g_RecvTable);

    // Map names differ from network names: "func_useableladder" in a map builds the same
    // C_FuncLadder that the server knows as "CFuncLadder". The size passed along must be that of
    // the class the factory allocates.
    CClassMapRegistration g_FuncLadderMapClass("func_useableladder", "C_FuncLadder",
                                               static_cast<int32_t>(sizeof(C_FuncLadder)),
                                               &C_FuncLadder::CreateFromMap);
    CClassMapRegistration g_InfoLadderDismountMapClass("info_ladder_dismount", "C_InfoLadderDismount",
                                                       static_cast<int32_t>(sizeof(C_InfoLadderDismount)),
                                                       &C_InfoLadderDismount::CreateFromMap);

}  // namespace

// ============================================================================
// C_FuncLadder
// ============================================================================

C_FuncLadder::C_FuncLadder() { m_Dismounts.RemoveAll(); }

// The list holds handles, so emptying it leaves the dismount entities themselves alone.
C_FuncLadder::~C_FuncLadder() { m_Dismounts.ClearAndFree(); }

NetClassEntry* C_FuncLadder::GetNetClassEntry() { return &g_FuncLadderClass; }

IClientNetworkable* C_FuncLadder::CreateNetworked(int32_t entityIndex, int32_t serial) {
    return CreateNetworkedEntity<C_FuncLadder>(entityIndex, serial);
}

C_BaseEntity* C_FuncLadder::CreateFromMap() { return new C_FuncLadder; }

datadesc_t* C_FuncLadder::GetSaveFieldList() {
    // The map key a field is read from travels as its external name.
    auto keyed = [](fielddesc_t field, const char* key) {
        // Works on the by-value copy of the description, so fields that skip this helper, such as
        // m_vecLadderDir, keep the external name DataDesc_Field gave them.
        field.m_pExternalName = key;
        return field;
    };
    // Static, like s_Desc below, because the caller receives a pointer that must outlive the call;
    // both are built once, on the first call.
    static fielddesc_t s_Fields[] = {
        fielddesc_t{},
        keyed(DataDesc_Field(FIELD_VECTOR, "m_vecPlayerMountPositionTop",
                             LADDER_FIELD(m_vecPlayerMountPositionTop), 1, FIELDDESC_SAVE),
              "point0"),
        keyed(DataDesc_Field(FIELD_VECTOR, "m_vecPlayerMountPositionBottom",
                             LADDER_FIELD(m_vecPlayerMountPositionBottom), 1, FIELDDESC_SAVE),
              "point1"),
        DataDesc_Field(FIELD_VECTOR, "m_vecLadderDir", LADDER_FIELD(m_vecLadderDir), 1, FIELDDESC_SAVE),
        DataDesc_Field(FIELD_BOOLEAN, "m_bFakeLadder", LADDER_FIELD(m_bFakeLadder), 1, FIELDDESC_SAVE),
        keyed(DataDesc_Field(FIELD_BOOLEAN, "m_bDisabled", LADDER_FIELD(m_bDisabled), 1, FIELDDESC_SAVE),
              "StartDisabled"),
    };
    // The base class is named explicitly: an unqualified call would re-enter this function while
    // s_Desc is still being initialised.
    static datadesc_t s_Desc = DataDesc_Make(s_Fields, "C_FuncLadder", C_BaseEntity::GetSaveFieldList());
    return &s_Desc;
}

#undef LADDER_FIELD
#pragma GCC diagnostic pop

namespace {
// The extra-flag bit a ladder's spawn sets; nothing on the client tests it.
constexpr int32_t kLadderSpawnEFlag = 0x80;
}  // namespace

void C_FuncLadder::OnNetworkSpawn() {
    m_Collision.SetSolidKind(SOLID_KIND_NONE);
    SetMovementKind(MOVETYPE_NONE);
    SetCollisionClass(0);
    m_ModelName = nullptr;
    AddEffectBits(EF_NODRAW);
    // OR-ed in, so extra flags that were set earlier survive the spawn.
    m_iEFlags |= kLadderSpawnEFlag;
    // Copies: the setter compares against and writes these very members.
    const Vector top = m_vecPlayerMountPositionTop;
    const Vector bottom = m_vecPlayerMountPositionBottom;
    SetMountPositions(top, bottom);
}

// The arguments are references and the top is stored first, so passing this ladder's own two
// members crossed over would overwrite one position before it is read.
void C_FuncLadder::SetMountPositions(const Vector& top, const Vector& bottom) {
    if (m_vecPlayerMountPositionTop != top) m_vecPlayerMountPositionTop = top;
    if (m_vecPlayerMountPositionBottom != bottom) m_vecPlayerMountPositionBottom = bottom;
    // Height alone decides. A top at z 0 and a bottom at z 128 change places as whole vectors, x
    // and y included; equal heights stay as given.
    if (m_vecPlayerMountPositionBottom.z > m_vecPlayerMountPositionTop.z) {
        const Vector higher = m_vecPlayerMountPositionBottom;
        m_vecPlayerMountPositionBottom = m_vecPlayerMountPositionTop;
        m_vecPlayerMountPositionTop = higher;
    }
}

// ============================================================================
// C_InfoLadderDismount
// ============================================================================

NetClassEntry* C_InfoLadderDismount::GetNetClassEntry() { return &g_InfoLadderDismountClass; }

IClientNetworkable* C_InfoLadderDismount::CreateNetworked(int32_t entityIndex, int32_t serial) {
    return CreateNetworkedEntity<C_InfoLadderDismount>(entityIndex, serial);
}

C_BaseEntity* C_InfoLadderDismount::CreateFromMap() { return new C_InfoLadderDismount; }
