// How a caste weapon class makes itself known when the module loads. Its
// receive table is a static of its own file, defined before the record
// below so that it is built first; the record then files the class under
// its map class name (with the description name as the class map's key and
// a factory that only constructs), asks the world's precache to precache it
// by that name, and links its networked class record at the head of the
// module's class list. The bases that the engine creates only through their
// networked class keep their own records and take none of this.
#pragma once
#include <cstdint>

#include "engine/recvtable.h"
#include "entities/physpropclientside.h"
#include "frame/classmap.h"

class C_BaseEntity;
class IClientNetworkable;

namespace qm::weapon {

// The class map's factory of T: a new weapon, not yet initialised.
template <class T>
C_BaseEntity* create_by_name() {
    return new T;
}

// Everything but the networked class record: for a class the engine can
// create only by map class name.
template <class T>
class map_registration {
public:
    map_registration(const char* map_name, const char* description_name)
        : m_class_map(map_name, description_name, static_cast<int32_t>(sizeof(T)), &create_by_name<T>),
          m_precache(&UTIL_PrecacheOtherCallback, map_name) {}

private:
    CClassMapRegistration m_class_map;
    PrecacheRegistration m_precache;
};

// The class map entry, the precache and the networked class record.
template <class T>
class family_registration : public map_registration<T> {
public:
    family_registration(const char* map_name, const char* description_name, const char* server_name,
                        NetReceiveTable* table)
        : map_registration<T>(map_name, description_name),
          m_net_class(server_name, &T::create_networked, nullptr, table) {}

    NetClassEntry* net_class() { return &m_net_class; }

private:
    NetClassEntry m_net_class;
};

}  // namespace qm::weapon

// One member of the family: its table holds only "baseclass" (built before
// the registration that names it), its networked create function and an
// empty prediction description under `desc_name` chained to its base's.
// clang-format off
#define QM_DEFINE_WEAPON_CLASS(Name, Base, BaseTable, map_name, desc_name)                                   \
    BEGIN_NET_RECV_TABLE(DT_##Name)                                                                          \
        NetProp_DataTable("baseclass", 0, 0, &BaseTable::g_RecvTable),                                       \
    END_NET_RECV_TABLE()                                                                                     \
                                                                                                             \
    namespace {                                                                                              \
        qm::weapon::family_registration<C_##Name> g_##Name##Registration(map_name, desc_name, "C" #Name,     \
            &DT_##Name::g_RecvTable);                                                                        \
    }                                                                                                        \
                                                                                                             \
    IClientNetworkable* C_##Name::create_networked(int32_t entityIndex, int32_t serial) {                    \
        return CreateNetworkedEntity<C_##Name>(entityIndex, serial);                                         \
    }                                                                                                        \
    NetClassEntry* C_##Name::GetNetClassEntry() { return g_##Name##Registration.net_class(); }               \
    datadesc_t* C_##Name::GetPredictionFieldList() {                                                         \
        static fielddesc_t s_Fields[] = {fielddesc_t{}};                                                     \
        static datadesc_t s_Desc = DataDesc_Make(s_Fields, desc_name, Base::GetPredictionFieldList());       \
        return &s_Desc;                                                                                      \
    }
// clang-format on
