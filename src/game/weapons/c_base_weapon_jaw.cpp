// The jaws: receive tables and class records, the melee swing with its
// candidates, amounts and feedback, and the grab state machine.
#include "game/weapons/c_base_weapon_jaw.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "engine/enginetrace.h"
#include "engine/globals.h"
#include "engine/spatialpartition.h"
#include "entities/bullets.h"
#include "entities/networkedfactory.h"
#include "frame/cliententitylist.h"
#include "frame/clientutil.h"
#include "frame/datadesc.h"
#include "frame/engineinterfaces.h"
#include "frame/netclasses.h"
#include "frame/recvprops.h"
#include "frame/tracefilters.h"
#include "game/player/qm_player.h"
#include "lattice/convar.h"

// Read anew at each swing. At 0 a damaging attack passes over team mates, while a healing one,
// with a negative player amount, still reaches them.
ConVar mp_friendlyfire("mp_friendlyfire", "0", 0x2100);

namespace {

// 180 divided by pi. Angles are compared with the script's limits in degrees, while acos returns
// radians.
constexpr float kRadiansToDegrees = 57.29578f;
// The liquids a swing may enter: slime 0x10 and water 0x20.
constexpr int32_t kLiquidContents = 0x30;
// What the impact of a bite looks like to the entity it struck.
constexpr int32_t kImpactDamageType = 4;
// Pressing jump breaks off a held grab while an enemy is held.
constexpr int32_t kButtonJump = 0x2;
// The miss trace starts this far behind the eye, so a wall the eye touches
// is still struck.
constexpr float kMissTraceBackOff = 10.0f;
// A held grab or a held hold keeps its animation without idling.
constexpr float kHoldIdleDelay = 120.0f;
constexpr int32_t kPartitionListMelee = 0x80;
// Players whose team number is this or lower, so 0 or 1, are not struck.
constexpr int32_t kTeamSpectator = 1;

// Gathers the entities of a partition query, as many as a swing looks at.
class SphereCollector final : public IPartitionEnumerator {
public:
    // Null elements and handles that no longer resolve are passed over without using a slot. The
    // count is compared after it has grown, so the query stops as soon as the last slot is filled
    // and cannot write past the array.
    PartitionIteration EnumElement(IHandleEntity* element) override {
        if (!element) return PartitionIteration::Continue;
        C_BaseEntity* entity = ClientEntityList().BaseEntityFromHandle(element->GetOwnHandle());
        if (!entity) return PartitionIteration::Continue;
        entities[count++] = entity;
        return count < CEntitiesInBox::kMaxEntities ? PartitionIteration::Continue : PartitionIteration::Stop;
    }
    // The array is not initialised, so only the first count entries may be read.
    C_BaseEntity* entities[CEntitiesInBox::kMaxEntities];
    int32_t count = 0;
};

}  // namespace

// ---------------------------------------------------------------------------
// Candidates and amounts

namespace qm::weapon {

// Keeps the entries sorted by distance, nearest first. Adding 20 to 10, 30 and 40 gives 10, 20,
// 30, 40, cut off at the capacity. An equal distance goes behind the entry already there. False
// means that no entry was farther away than the new one.
bool melee_candidates::insert(float distance, C_BaseEntity* entity, float angle) {
    for (int32_t i = 0; i < kCapacity; ++i) {
        if (m_entries[i].distance <= distance) continue;
        // Copying runs from the back, so an entry is moved before its slot is overwritten. The
        // last one drops out.
        for (int32_t j = kCapacity - 1; j > i; --j) m_entries[j] = m_entries[j - 1];
        m_entries[i] = melee_candidate{distance, entity, angle};
        return true;
    }
    return false;
}

// A script value of 0 or less still allows one target, and a large one cannot index past the list.
int32_t melee_candidates::usable(int32_t max_hit) { return std::clamp(max_hit, 1, kCapacity); }

// Gives the angle at the eye between the swing's end and the point, by the law of cosines. With
// the eye at the origin, the end at (100, 0, 0) and the point at (50, 50, 0), the cosine is 10000
// / 14142, or about 0.707, which makes 45 degrees.
float cone_angle(const Vector& eye, const Vector& end, const Vector& p) {
    const float a = end.DistanceFrom(p);
    const float b = eye.DistanceFrom(p);
    const float c = eye.DistanceFrom(end);
    const float twice = 2.0f * b * c;
    // A point at the eye, or a swing of no length, has no angle. It counts as straight ahead,
    // which also avoids dividing by zero.
    if (twice == 0.0f) return 0.0f;
    // Rounding can push the quotient slightly past 1 or -1, where acos would return NaN.
    const float cosine = std::clamp((b * b + c * c - a * a) / twice, -1.0f, 1.0f);
    return std::acos(cosine) * kRadiansToDegrees;
}

// One half of the base falls with distance, the other with the angle beyond min_angle. For base
// 40, distance 50, reach 100, angle 30 and limits 10 and 50, each half starts at 20 and keeps 10,
// so the result is 20. At distance 0 and within min_angle the full 40 comes out.
float melee_amount(float base, float distance, float reach, float angle, float min_angle, float max_angle) {
    const float half = std::fabs(base) * 0.5f;
    float range = max_angle - min_angle;
    // Equal or reversed limits would divide by zero or flip the sign of the falloff, so the range
    // becomes one degree.
    if (range <= 0.0f) range = 1.0f;
    const float anglePart = angle <= min_angle ? half : half * (range - (angle - min_angle)) / range;
    // Beyond the reach the distance half would turn negative and eat into the angle half.
    distance = std::min(distance, reach);
    // A reach of 0 leaves no distance to fall off over.
    const float distancePart = reach > 0.0f ? half * distance / reach : 0.0f;
    const float amount = half - distancePart + anglePart;
    // The falloff is worked out on the magnitude and the sign put back last, so healing weakens in
    // the same way as damage.
    return base < 0.0f ? -amount : amount;
}

}  // namespace qm::weapon

// ---------------------------------------------------------------------------
// Tables

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
// clang-format off
BEGIN_NET_RECV_TABLE(DT_BaseWeaponJaw)
    NetProp_DataTable("baseclass", 0, 0, &DT_base_combat_weapon::g_RecvTable),
    NetProp_IntWithProxy("m_grab_enemy", static_cast<int32_t>(offsetof(C_BaseWeaponJaw, m_grab_enemy)), 4,
                         NetProxy_EntityHandle),
END_NET_RECV_TABLE()

BEGIN_NET_RECV_TABLE(DT_BaseWeaponJawParticle)
    NetProp_DataTable("baseclass", 0, 0, &DT_BaseWeaponJaw::g_RecvTable),
END_NET_RECV_TABLE()
#pragma GCC diagnostic pop

namespace {
NetClassEntry g_BaseWeaponJawClass("CBaseWeaponJaw", &C_BaseWeaponJaw::create_networked, nullptr,
                                   &DT_BaseWeaponJaw::g_RecvTable);
// The particle jaw has a record and a table of its own, but the table holds nothing except the
// jaw's table as its base, so it receives the same fields.
NetClassEntry g_BaseWeaponJawParticleClass("CBaseWeaponJawParticle", &C_BaseWeaponJawParticle::create_networked,
                                           nullptr, &DT_BaseWeaponJawParticle::g_RecvTable);
}  // namespace
// clang-format on

NetClassEntry* C_BaseWeaponJaw::GetNetClassEntry() { return &g_BaseWeaponJawClass; }
NetClassEntry* C_BaseWeaponJawParticle::GetNetClassEntry() { return &g_BaseWeaponJawParticleClass; }

datadesc_t* C_BaseWeaponJaw::GetPredictionFieldList() {
    static fielddesc_t s_Fields[] = {fielddesc_t{}};
    static datadesc_t s_Desc =
        DataDesc_Make(s_Fields, "CBaseWeaponJaw", c_base_combat_weapon::GetPredictionFieldList());
    return &s_Desc;
}

// Chains to the jaw's list, which chains to the game's weapon base. A field added to either is
// therefore reached from here as well.
datadesc_t* C_BaseWeaponJawParticle::GetPredictionFieldList() {
    static fielddesc_t s_Fields[] = {fielddesc_t{}};
    static datadesc_t s_Desc =
        DataDesc_Make(s_Fields, "CBaseWeaponJawParticle", C_BaseWeaponJaw::GetPredictionFieldList());
    return &s_Desc;
}

// ---------------------------------------------------------------------------
// Life cycle

C_BaseWeaponJaw::C_BaseWeaponJaw() = default;

IClientNetworkable* C_BaseWeaponJaw::create_networked(int32_t entityIndex, int32_t serial) {
    return CreateNetworkedEntity<C_BaseWeaponJaw>(entityIndex, serial);
}

IClientNetworkable* C_BaseWeaponJawParticle::create_networked(int32_t entityIndex, int32_t serial) {
    return CreateNetworkedEntity<C_BaseWeaponJawParticle>(entityIndex, serial);
}

void C_BaseWeaponJaw::SpawnLocal() {
    LoadAssets();
    c_base_combat_weapon::SpawnLocal();
    // Set after the base's spawn. As long as the bit stays on, the inherited WantsToDraw answers
    // false and DrawModel below returns 0.
    AddEffectBits(EF_NODRAW);
}

// The grab is let go before the base puts the weapon away, so the held state does not last until
// it is taken out again.
bool C_BaseWeaponJaw::PutAway(C_BaseCombatWeapon* next) {
    if (m_grab_mode) release_grab();
    return c_base_combat_weapon::PutAway(next);
}

int32_t C_BaseWeaponJaw::DrawModel(int32_t flags) {
    if (!WantsToDraw()) return 0;
    return c_base_combat_weapon::DrawModel(flags);
}

void C_BaseWeaponJaw::OnDataChanged(int32_t updateType) {
    c_base_combat_weapon::OnDataChanged(updateType);
    // Tested after the base has taken the update, since that may have brought a new owner.
    // Prediction is dropped once the weapon no longer belongs to the local player.
    if (m_bMayBePredicted && !WantsPrediction()) DetachPrediction();
}

// Grab mode outranks the bash setting. melee_attack and miss_trace take the swing's animation from
// here.
int32_t C_BaseWeaponJaw::attack_activity(bool secondary) const {
    if (m_grab_mode) return qm::weapon::ACT_VM_GRAB;
    return attack_of(secondary).bash ? qm::weapon::ACT_VM_BITE3 : qm::weapon::ACT_VM_BITE;
}

bool C_BaseWeaponJaw::attack_activity_check() const {
    C_BasePlayer* local = C_BasePlayer::LocalPlayer();
    // The activity is examined only for the local player's own weapon; for others the answer is
    // true whatever is playing.
    if (!local || ResolveOwner() != local) return true;
    switch (m_Activity) {
        case ACT_VM_PRIMARYATTACK:
        case ACT_VM_SECONDARYATTACK:
        case qm::weapon::ACT_VM_MISSCENTER:
        case qm::weapon::ACT_VM_MISSCENTER2:
            return true;
        default:
            return false;
    }
}

// ---------------------------------------------------------------------------
// The swing

void C_BaseWeaponJaw::melee_attack(bool secondary) {
    // A swing gathers nearby entities, keeps the nearest ones inside the cone, handles each as a
    // hit, falls back to a miss trace when none counted, and finally sets animation and refire
    // times. This first call runs even when the owner test below ends the swing.
    begin_attack(secondary);
    c_qm_player* owner = player_owner();
    if (!owner) return;
    const qm::weapon::attack& attack = attack_of(secondary);
    const int32_t ownTeam = owner->GetTeamIndex();
    const bool friendlyFire = mp_friendlyfire.GetInt() != 0;

    const Vector eye = owner->GetViewPoint();
    Vector forward;
    owner->GetEyeBasis(&forward, nullptr, nullptr);
    // The same length serves as radius of the entity search, length of the aim line and distance
    // over which the amount falls off.
    const float reach = attack.melee_radius_damage;
    const Vector end = eye + forward * reach;

    SphereCollector found;
    if (g_pSpatialPartition)
        g_pSpatialPartition->EnumerateElementsInSphere(kPartitionListMelee, eye, reach, &found);

    qm::weapon::melee_candidates candidates;
    // Counts successful insertions, including entries pushed out later, so it may exceed the
    // list's size. It is used only to tell whether there is a candidate.
    int32_t inserted = 0;
    for (int32_t i = 0; i < found.count; ++i) {
        C_BaseEntity* entity = found.entities[i];
        if (entity == owner) continue;
        if (entity->m_fEffects & EF_NODRAW) continue;
        // Entities without a solid kind, or with the not-solid bit 0x4 set, cannot be bitten.
        if (entity->GetSolidKind() == 0 || (entity->GetSolidBits() & 0x4) != 0) continue;
        const bool isPlayer = entity->IsPlayerEntity();
        if (isPlayer && entity->GetTeamIndex() <= kTeamSpectator) continue;
        // Healing reaches team mates whatever the server's setting.
        if (isPlayer && entity->GetTeamIndex() == ownTeam && !friendlyFire && attack.damage_player > 0.0f)
            continue;

        TraceResult line;
        Trace_Line(eye, entity->GetWorldPosition(), qm::weapon::kMaskMelee, owner, 0, &line);
        if (!line.DidHit()) continue;
        // Angle and distance are measured to the point where the trace ended and not to the
        // entity's origin, so a large target counts from its near side.
        const float angle = qm::weapon::cone_angle(eye, end, line.endpos);
        // The cone is tested first, so an entity outside it cannot push a nearer-to-aim one from
        // the list. An angle equal to max_angle is already outside.
        if (angle < attack.max_angle && candidates.insert(eye.DistanceFrom(line.endpos), entity, angle))
            ++inserted;
    }

    int32_t activity = attack_activity(secondary);
    bool hit = false;
    if (inserted > 0) {
        play_sound(attack.sound(qm::weapon::sound_swing), 0.0f);
        const int32_t usable = qm::weapon::melee_candidates::usable(attack.max_hit);
        for (int32_t i = 0; i < usable; ++i) {
            const qm::weapon::melee_candidate& candidate = candidates[i];
            // The list fills from the front, so the first empty entry ends it.
            if (!candidate.entity) break;
            const bool living = candidate.entity->IsPlayerEntity() || candidate.entity->IsAiCharacter();
            const float base = living ? attack.damage_player : attack.damage_structure;
            // A script amount of 0 means the attack does nothing to this kind of target. Skipping
            // it leaves hit false, so the swing can still end as a miss.
            if (base == 0.0f) continue;
            const float amount = qm::weapon::melee_amount(base, candidate.distance, reach, candidate.angle,
                                                          attack.min_angle, attack.max_angle);
            TraceResult box;
            const Vector extent(reach, reach, reach);
            // Drawn in yellow while traces are visualised.
            Trace_Hull(eye, end, extent * -1.0f, extent, qm::weapon::kMaskMelee, owner, 0, &box);
            on_melee_hit(box, activity, candidate.entity, amount, secondary);
            hit = true;
        }
    }
    // The trace starts behind the eye and ends at full reach. ACT_VM_BITE2 is left out, so a rush
    // that strikes nothing makes no miss sound or wall impact.
    if (!hit && activity != qm::weapon::ACT_VM_BITE2)
        activity = miss_trace(eye - forward * kMissTraceBackOff, end, secondary);

    const float now = engineglobals::Now();
    // In grab mode the hold animation replaces whatever activity the hit or miss chose.
    if (m_grab_mode) {
        PlayActivity(qm::weapon::ACT_VM_GRAB_HOLD);
        SetIdleTime(now + kHoldIdleDelay);
    } else if (activity == qm::weapon::ACT_VM_BITE2) {
        // A rush keeps swinging: its animation is not restarted each time.
        if (m_IdealActivity != qm::weapon::ACT_VM_BITE2) {
            PlayActivity(activity);
            SetIdleTime(now + SequenceDuration(GetSequence()));
        }
    } else {
        PlayActivity(activity);
        // The idle waits for the longer of the two: with an interval of 0.5 and a sequence of 0.8
        // seconds it starts after 0.8.
        SetIdleTime(now + std::max(FireInterval(), SequenceDuration(GetSequence())));
    }
    m_flNextPrimaryAttack = now + FireInterval();
    // Read after the animation was chosen above, so the secondary waits for the sequence now
    // playing, while the primary follows the fire interval.
    m_flNextSecondaryAttack = now + SequenceDuration(GetSequence());
}

void C_BaseWeaponJaw::on_melee_hit(const TraceResult& trace, int32_t activity, C_BaseEntity* target,
                                   float amount, bool secondary) {
    // The amount can fall to 0 for a target at full reach and near max_angle. Such a contact has
    // no impact, but the hit sound below still plays.
    if (amount != 0.0f) {
        apply_hit(target, secondary);
        if (m_impact_effects) impact_effect(trace);
    }
    if (m_impact_effects && target) target->EmitSound(attack_of(secondary).sound(qm::weapon::sound_hit));
}

int32_t C_BaseWeaponJaw::miss_trace(const Vector& start, const Vector& end, bool secondary) {
    const qm::weapon::attack& attack = attack_of(secondary);
    // Without impact effects there is no trace at all: the swing sound plays and the usual attack
    // animation is returned.
    if (!m_impact_effects) {
        play_sound(attack.sound(qm::weapon::sound_swing), 0.0f);
        return attack_activity(secondary);
    }
    TraceResult trace;
    Trace_Line(start, end, qm::weapon::kMaskMelee, ResolveOwner(), 0, &trace);
    // The trace reports a handle entity, which has to be resolved through the client's entity
    // list. A miss or an unresolved handle leaves null.
    C_BaseEntity* struck =
        trace.entity ? ClientEntityList().BaseEntityFromHandle(trace.entity->GetOwnHandle()) : nullptr;
    // Entity index 0 is the world. Striking a wall or the ground gives an impact and the hit
    // sound, while striking another entity here is treated as a miss.
    if (struck && struck->GetEntityIndex() == 0) {
        impact_effect(trace);
        play_sound(attack.sound(qm::weapon::sound_swing), 0.0f);
        play_sound(attack.sound(qm::weapon::sound_hit), 0.0f);
    } else {
        enters_water(start, end);
        play_sound(attack.sound(qm::weapon::sound_miss), 0.0f);
    }
    return attack_activity(secondary);
}

void C_BaseWeaponJaw::impact_effect(const TraceResult& trace) {
    // A swing that goes from air into liquid leaves no impact mark on what lies beyond the
    // surface.
    if (!enters_water(trace.startpos, trace.endpos)) Trace_ImpactEffect(trace, kImpactDamageType, nullptr);
}

bool C_BaseWeaponJaw::enters_water(const Vector& start, const Vector& end) {
    if (!g_pEngineTrace) return false;
    // Only a crossing from outside to inside counts. A swing that starts in the liquid returns
    // false, so impacts under water still show.
    if (g_pEngineTrace->GetPointContents(start, nullptr) & kLiquidContents) return false;
    if (!(g_pEngineTrace->GetPointContents(end, nullptr) & kLiquidContents)) return false;
    TraceResult surface;
    Trace_Line(start, end, kLiquidContents, ResolveOwner(), 0, &surface);
    return true;
}

// ---------------------------------------------------------------------------
// Grab

void C_BaseWeaponJaw::release_grab() {
    // Ends the hold and makes the idle due at once. The enemy handle is left alone, as its value
    // arrives through the receive table.
    m_grab_held = false;
    PlayActivity(ACT_VM_IDLE);
    SetIdleTime(engineglobals::Now());
}

void C_BaseWeaponJaw::ThinkAfterFrame() {
    c_qm_player* owner = player_owner();
    if (!owner) return;
    // The base does its own bone access push and pop, so this path returns before the push below.
    if (!m_grab_mode) {
        c_base_combat_weapon::ThinkAfterFrame();
        return;
    }
    C_BaseAnimating::PushBoneAccess(true, false, "C_BaseWeaponJaw::ThinkAfterFrame");
    const float now = engineglobals::Now();
    const qm::weapon::attack& attack = script().primary;
    // A grab has three states: button up lets go and idles, button down without a hold tries to
    // start one, and a running hold is paid for and checked at each call.
    if (!(owner->m_nButtons & WEAPON_BTN_ATTACK)) {
        release_grab();
        RunIdle();
    } else if (!m_grab_held) {
        if (m_flNextPrimaryAttack <= now) {
            // Set before the payment, so the next call takes the hold branch even when the
            // starting cost was refused.
            m_grab_held = true;
            if (owner->use_stamina(attack.stamina, false)) FirePrimary();
        }
    } else if (!owner->use_stamina(attack.stamina_per_second * engineglobals::FrameTime(), false)) {
        // The hold costs the script's rate times the frame time: 10 per second over a 0.02 second
        // frame is 0.2. The grab ends when that cannot be paid.
        release_grab();
    } else {
        // An empty or stale handle gives null, and the cast passes null through. Without an enemy
        // neither jump nor distance ends the hold.
        auto* enemy = dynamic_cast<C_BaseEntity*>(m_grab_enemy.Get());
        if (enemy && ((owner->m_nButtons & kButtonJump) ||
                      owner->GetWorldPosition().DistanceFrom(enemy->GetWorldPosition()) >= hold_distance())) {
            release_grab();
        } else {
            // Moving the idle time on at each call keeps the hold animation from being replaced by
            // an idle one.
            PlayActivity(qm::weapon::ACT_VM_GRAB_HOLD);
            SetIdleTime(now + kHoldIdleDelay);
        }
    }
    // The branches after the push all arrive here, which keeps push and pop paired.
    C_BaseAnimating::PopBoneAccess("C_BaseWeaponJaw::ThinkAfterFrame");
}
