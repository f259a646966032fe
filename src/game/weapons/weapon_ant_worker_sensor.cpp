// The ant worker's sensor: table and registration, the half-second look for
// the nearest enemy and the direction the antennae point in.
#include "game/weapons/weapon_ant_worker_sensor.h"

#include <cstddef>

#include "engine/globals.h"
#include "engine/spatialpartition.h"
#include "entities/networkedfactory.h"
#include "frame/cliententitylist.h"
#include "frame/datadesc.h"
#include "frame/engineinterfaces.h"
#include "frame/netclasses.h"
#include "frame/recvprops.h"
#include "game/player/qm_player.h"
#include "game/weapons/weapon_registration.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
// clang-format off
BEGIN_NET_RECV_TABLE(DT_WeaponAntWorkerSensor)
    NetProp_DataTable("baseclass", 0, 0, &DT_base_combat_weapon::g_RecvTable),
    NetProp_Int("m_active", static_cast<int32_t>(offsetof(C_WeaponAntWorkerSensor, m_active)), 4),
END_NET_RECV_TABLE()
// clang-format on
#pragma GCC diagnostic pop

        namespace {

    // Built at load time from the map class name, the networked class name and the receive table;
    // GetNetClassEntry later hands out the entry this object holds.
    qm::weapon::family_registration<C_WeaponAntWorkerSensor> g_SensorRegistration(
        "weapon_ant_worker_sensor", "CWeaponAntWorkerSensor", "CWeaponAntWorkerSensor",
        &DT_WeaponAntWorkerSensor::g_RecvTable);

    constexpr int32_t kPartitionListSensor = 0x80;
    // How far off the eye the eight test points lie, units.
    constexpr float kProbeOffset = 10.0f;

    // Keeps the nearest sensed entity as the partition hands them over, so a
    // look needs no list however many entities are in range.
    class NearestEnemy final : public IPartitionEnumerator {
    public:
        NearestEnemy(const Vector& eye, int32_t team) : m_eye(eye), m_team(team) {}

        // Filters one candidate and keeps it if it beats the best so far. Returning Continue on
        // every path matters, because the partition's order is not taken to be by distance and a
        // nearer enemy may still follow.
        PartitionIteration EnumElement(IHandleEntity* element) override {
            if (!element) return PartitionIteration::Continue;
            C_BaseEntity* entity = ClientEntityList().BaseEntityFromHandle(element->GetOwnHandle());
            if (!entity) return PartitionIteration::Continue;
            const int32_t team = entity->GetTeamIndex();
            // Drops the owner's own team and every team number up to the spectators', so only
            // entities on another playing team remain.
            if (team == m_team || team <= qm::player::kTeamSpectator) return PartitionIteration::Continue;
            if (!entity->IsLiving()) return PartitionIteration::Continue;
            if (!entity->IsPlayerEntity() && !entity->IsAiCharacter()) return PartitionIteration::Continue;
            const float distance = m_eye.DistanceFrom(entity->GetWorldPosition());
            // Strictly nearer: the first of equals stays.
            if (distance < best) {
                best = distance;
                nearest = entity;
            }
            return PartitionIteration::Continue;
        }

        C_BaseEntity* nearest = nullptr;
        // Starting at the range itself doubles as the range limit: with the strict comparison, an
        // entity whose position is exactly 2500 units away is not kept, even if the sphere query
        // hands it over.
        float best = C_WeaponAntWorkerSensor::kRange;

    private:
        Vector m_eye;
        int32_t m_team;
    };

}  // namespace

// ---------------------------------------------------------------------------
// Directions

namespace qm::weapon {

// Measures from the eye first, then lets each probe that is no farther take over. With a target
// 100 units to the right, probe 1 is 90 away and wins, and the diagonals at about 90.6 lose. With
// one 100 units straight ahead, every probe is about 100.5 away, so the code stays 0.
int32_t sensor_direction(const Vector& eye, const Vector& right, const Vector& up, const Vector& target) {
    const Vector r = right * kProbeOffset;
    const Vector u = up * kProbeOffset;
    // Codes 1..8 in test order.
    const Vector probes[8] = {eye + r,     eye - r,     eye - u,     eye + u,
                              eye + r - u, eye - r - u, eye + r + u, eye - r + u};
    int32_t code = 0;
    float best = eye.DistanceFrom(target);
    for (int32_t i = 0; i < 8; ++i) {
        const float distance = probes[i].DistanceFrom(target);
        // Equal distances go to the later probe, so reordering the probes changes the result on
        // ties.
        if (distance <= best) {
            best = distance;
            code = i + 1;
        }
    }
    return code;
}

int32_t sensor_activity(int32_t direction) {
    // Indexed by the code from sensor_direction, so this order and the probe order there must
    // change together; code 1, for example, gives ACT_VM_RIGHT.
    static constexpr int32_t kActivities[9] = {ACT_VM_MIDDLE,   ACT_VM_RIGHT,        ACT_VM_LEFT,
                                               ACT_VM_TOP,      ACT_VM_BOTTOM,       ACT_VM_TOP_RIGHT,
                                               ACT_VM_TOP_LEFT, ACT_VM_BOTTOM_RIGHT, ACT_VM_BOTTOM_LEFT};
    return direction >= 0 && direction < 9 ? kActivities[direction] : ACT_VM_MIDDLE;
}

}  // namespace qm::weapon

// ---------------------------------------------------------------------------
// The weapon

IClientNetworkable* C_WeaponAntWorkerSensor::create_networked(int32_t entityIndex, int32_t serial) {
    return CreateNetworkedEntity<C_WeaponAntWorkerSensor>(entityIndex, serial);
}

NetClassEntry* C_WeaponAntWorkerSensor::GetNetClassEntry() { return g_SensorRegistration.net_class(); }

datadesc_t* C_WeaponAntWorkerSensor::GetPredictionFieldList() {
    // The class adds no predicted fields, but an array cannot be empty, so it holds one blank
    // entry. The description is built on the first call and chained to the base's.
    static fielddesc_t s_Fields[] = {fielddesc_t{}};
    static datadesc_t s_Desc =
        DataDesc_Make(s_Fields, "CWeaponAntWorkerSensor", c_base_combat_weapon::GetPredictionFieldList());
    return &s_Desc;
}

// Zeroing the look time lets the first attack after the weapon is drawn again sense at once,
// without waiting out an old interval.
bool C_WeaponAntWorkerSensor::PutAway(C_BaseCombatWeapon* next) {
    m_active = 0;
    m_next_sense = 0.0f;
    return c_base_combat_weapon::PutAway(next);
}

void C_WeaponAntWorkerSensor::ThinkAfterFrame() {
    c_qm_player* owner = player_owner();
    if (!owner) {
        RunIdle();
        return;
    }
    if (!(owner->m_nButtons & WEAPON_BTN_ATTACK)) {
        PlayActivity(ACT_VM_IDLE);
        return;
    }
    // Between looks the last direction keeps playing.
    if (engineglobals::Now() < m_next_sense) return;
    sense(owner);
}

void C_WeaponAntWorkerSensor::sense(c_qm_player* owner) {
    const qm::weapon::attack& primary = script().primary;
    // Half a second is paid up front, so a drain of 10 per second costs 5 a look. If it cannot be
    // paid, the timer stays untouched and the next frame with attack held tries again.
    if (!owner->use_stamina(primary.stamina_per_second * kSenseInterval, false)) {
        PlayActivity(ACT_VM_IDLE);
        return;
    }
    // Counted from now, not from when the look was due, so a late frame never causes two looks in
    // quick succession.
    m_next_sense = engineglobals::Now() + kSenseInterval;
    play_sound(primary.sound(qm::weapon::sound_swing), 0.0f);

    const Vector eye = owner->GetViewPoint();
    NearestEnemy found(eye, owner->GetTeamIndex());
    if (g_pSpatialPartition)
        g_pSpatialPartition->EnumerateElementsInSphere(kPartitionListSensor, eye, kRange, &found);
    // Also reached when there is no spatial partition to ask. The stamina is spent and the
    // interval runs even though nothing was found.
    if (!found.nearest) {
        PlayActivity(ACT_VM_IDLE);
        return;
    }
    Vector right, up;
    owner->GetEyeBasis(nullptr, &right, &up);
    PlayActivity(qm::weapon::sensor_activity(
        qm::weapon::sensor_direction(eye, right, up, found.nearest->GetWorldPosition())));
}
