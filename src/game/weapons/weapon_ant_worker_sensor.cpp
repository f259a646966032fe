// The ant worker's sensor: its receive table and class record.
#include "game/weapons/weapon_ant_worker_sensor.h"

#include <cstddef>

#include "entities/networkedfactory.h"
#include "frame/netclasses.h"
#include "frame/recvprops.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
// clang-format off
BEGIN_NET_RECV_TABLE(DT_WeaponAntWorkerSensor)
    NetProp_DataTable("baseclass", 0, 0, &DT_base_combat_weapon::g_RecvTable),
    NetProp_Int("m_active", static_cast<int32_t>(offsetof(C_WeaponAntWorkerSensor, m_active)), 4),
END_NET_RECV_TABLE()
#pragma GCC diagnostic pop

namespace {
NetClassEntry g_WorkerSensorClass("WeaponAntWorkerSensor", &C_WeaponAntWorkerSensor::create_networked, nullptr,
                                  &DT_WeaponAntWorkerSensor::g_RecvTable);
}  // namespace
// clang-format on

// Sensing pays its stamina by the second, not per attack.
C_WeaponAntWorkerSensor::C_WeaponAntWorkerSensor() { m_costs_stamina = false; }

IClientNetworkable* C_WeaponAntWorkerSensor::create_networked(int32_t entityIndex, int32_t serial) {
    return CreateNetworkedEntity<C_WeaponAntWorkerSensor>(entityIndex, serial);
}

NetClassEntry* C_WeaponAntWorkerSensor::GetNetClassEntry() { return &g_WorkerSensorClass; }
