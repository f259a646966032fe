/*
 * Describes a grenade to the engine through a receive table, a prediction field list and two class
 * registrations, and runs the client side of its detonation. DetonateNow goes to TraceAndExplode,
 * which clears the think, traces a short vertical line through the grenade's position and hands
 * the result to Explode. Explode is empty here, so an override has to supply any effect. Networked
 * creation goes through CreateNetworkedEntity with an index and serial, while creation by map name
 * returns a bare new object.
 */
#include "entities/c_basegrenade.h"

#include <cstddef>

#include "engine/enginetrace.h"
#include "entities/bullets.h"
#include "entities/networkedfactory.h"
#include "frame/classmap.h"
#include "frame/datadesc.h"
#include "frame/netclasses.h"
#include "frame/recvprops.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
#define GRENADE_FIELD(field) static_cast<int32_t>(offsetof(C_BaseGrenade, field))

// clang-format off
BEGIN_NET_RECV_TABLE(DT_BaseGrenade)
    NetProp_DataTable("baseclass", 0, 0, &DT_BaseCombatCharacter::g_RecvTable),
    NetProp_Float("m_flDamage", GRENADE_FIELD(m_flDamage)),
    NetProp_Float("m_DmgRadius", GRENADE_FIELD(m_DmgRadius)),
    NetProp_Int("m_bIsLive", GRENADE_FIELD(m_bIsLive), 1),
    NetProp_Int("m_hThrower", GRENADE_FIELD(m_hThrower), 4, 0, NetProxy_EntityHandle),
    NetProp_Vector("m_vecVelocity", 0, 12, 0, C_BaseEntity::RecvProxy_LocalVelocity),
    NetProp_Int("m_fFlags", GRENADE_FIELD(m_fFlags), 4),
END_NET_RECV_TABLE()
    // clang-format on

    datadesc_t* C_BaseGrenade::GetPredictionFieldList() {
    constexpr uint16_t kNet = FIELDDESC_INSENDTABLE;
    // The list opens with an empty entry, as the player's lists do, so real fields start at index
    // 1. Velocity and next attack are inherited members, yet their offsets are still measured from
    // C_BaseGrenade.
    static fielddesc_t s_Fields[] = {
        fielddesc_t{},
        DataDesc_Field(FIELD_EHANDLE, "m_hThrower", GRENADE_FIELD(m_hThrower), 1, kNet),
        DataDesc_Field(FIELD_BOOLEAN, "m_bIsLive", GRENADE_FIELD(m_bIsLive), 1, kNet),
        DataDesc_Field(FIELD_FLOAT, "m_DmgRadius", GRENADE_FIELD(m_DmgRadius), 1, kNet),
        DataDesc_Field(FIELD_FLOAT, "m_flDamage", GRENADE_FIELD(m_flDamage), 1, kNet),
        DataDesc_Field(FIELD_VECTOR, "m_vecVelocity", GRENADE_FIELD(m_vecVelocity), 1, kNet, 0.5f),
        DataDesc_Field(FIELD_FLOAT, "m_flNextAttack", GRENADE_FIELD(m_flNextAttack), 1, kNet, 0.001f),
    };
    // Function-local statics are built once, on the first call; later calls return the same
    // description, chained to the base character's list.
    static datadesc_t s_Desc =
        DataDesc_Make(s_Fields, "CBaseGrenade", C_BaseCombatCharacter::GetPredictionFieldList());
    return &s_Desc;
}

#undef GRENADE_FIELD
#pragma GCC diagnostic pop

namespace {
NetClassEntry g_BaseGrenadeClass("CBaseGrenade", &C_BaseGrenade::CreateNetworked, nullptr,
                                 &DT_BaseGrenade::g_RecvTable);
CClassMapRegistration g_GrenadeMapClass("grenade", "CBaseGrenade",
                                        static_cast<int32_t>(sizeof(C_BaseGrenade)),
                                        &C_BaseGrenade::CreateFromMap);
}  // namespace

C_BaseGrenade::C_BaseGrenade() {
    // A grenade moves every tick; its interpolation amounts follow that.
    m_bSimulatedEveryTick = 1;
    ReapplyInterpAmounts();
}

C_BaseGrenade::~C_BaseGrenade() = default;

NetClassEntry* C_BaseGrenade::GetNetClassEntry() { return &g_BaseGrenadeClass; }

IClientNetworkable* C_BaseGrenade::CreateNetworked(int32_t entityIndex, int32_t serial) {
    return CreateNetworkedEntity<C_BaseGrenade>(entityIndex, serial);
}

C_BaseEntity* C_BaseGrenade::CreateFromMap() { return new C_BaseGrenade; }

void C_BaseGrenade::LoadAssets() { CacheScriptSound("BaseGrenade.Explode"); }

void C_BaseGrenade::Explode(TraceResult*, int32_t) {}

// With the origin at height 100 the trace runs from 108 down to 76, 32 units in all. The think is
// cleared before Explode, so an override can schedule a new one and keep it. The trace lives on
// this stack frame, so an override must not hold on to its pointer.
void C_BaseGrenade::TraceAndExplode() {
    ScheduleContextThink(nullptr);
    const Vector& origin = GetWorldPosition();
    const Vector start(origin.x, origin.y, origin.z + kDetonationRise);
    const Vector end(origin.x, origin.y, origin.z - kDetonationDrop);
    TraceResult trace;
    Trace_Line(start, end, kDetonationMask, this, 0, &trace);
    Explode(&trace, kBlastDamageType);
    // The screen shake a detonation asks for is the server's to send; the
    // client's request does nothing.
}

void C_BaseGrenade::DetonateNow() { TraceAndExplode(); }

void C_BaseGrenade::SetBlastDamage(float damage) {
    if (m_flDamage != damage) m_flDamage = damage;
}

void C_BaseGrenade::SetBlastRadius(float radius) {
    if (m_DmgRadius != radius) m_DmgRadius = radius;
}
