// The game's player: its receive tables and class record, life cycle,
// update hooks, think, stamina, view twist and look target.
//
// Sections:
//   tables        "DT_qm_player", "DT_QMLocalPlayerExclusive", the class
//                 record, the prediction description, "cl_force90fov"
//   life cycle    construction, creation, spawn, destruction
//   per frame     simulation, physics step, animation, think, update hooks
//   game rules    stamina, view twist, look target, animation events
#include "game/player/qm_player.h"

#include <cstddef>
#include <new>

#include "engine/enginetrace.h"
#include "engine/globals.h"
#include "entities/networkedfactory.h"
#include "frame/cliententitylist.h"
#include "frame/datadesc.h"
#include "frame/engineinterfaces.h"
#include "frame/gamemovement.h"
#include "frame/movehelper.h"
#include "frame/netclasses.h"
#include "frame/prediction.h"
#include "frame/tracefilters.h"
#include "frame/viewclient.h"
#include "lattice/convar.h"
#include "render/viewvectors.h"

ConVar cl_force90fov("cl_force90fov", "1", 0x80, "Override current FOV value to 90 degree");

namespace {

// Larva seconds by caste index 0..6.
constexpr float kLarvaSeconds[qm::player::kCastesPerTeam] = {10.0f, 10.0f, 20.0f, 30.0f, 35.0f, 40.0f, 50.0f};

// The view twist unwinds at this share of itself per second.
constexpr float kTwistDecayRate = 3.0f;
constexpr float kUpsideDownRoll = 180.0f;

constexpr int32_t kEntityFlagClient = 0x80;
// A sentinel, not a time: handed to ScheduleClientThink as a float, this negative number asks for
// a think every frame.
constexpr int32_t kThinkEveryFrame = -1293;

}  // namespace

namespace qm::player {

// Maps a class id to its caste's larva seconds; the three teams share one row of castes. Class id
// 9 gives (9 - 1) % 7 = 1, the second entry, 10 seconds; class id 21 gives 20 % 7 = 6, the last,
// 50 seconds.
float larva_time(int32_t class_id) {
    // The range test also guards the table index: class id 0 would otherwise give -1 % 7 = -1, an
    // index before the first entry.
    if (class_id < kFirstClassId || class_id > kLastClassId) return 0.0f;
    return kLarvaSeconds[(class_id - kFirstClassId) % kCastesPerTeam];
}

}  // namespace qm::player

// ---------------------------------------------------------------------------
// Tables

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
#define QM_FIELD(field) static_cast<int32_t>(offsetof(c_qm_player, field))

// clang-format off
BEGIN_NET_RECV_TABLE(DT_QMLocalPlayerExclusive)
    NetProp_Float("m_warning_timeout", QM_FIELD(m_warning_timeout), 4, 0, NetProxy_CopyInt32),
    NetProp_IntDefault("m_warning_status", QM_FIELD(m_warning_status), 4),
    NetProp_IntDefault("m_carry", QM_FIELD(m_carry), 4),
    NetProp_IntDefault("m_fly", QM_FIELD(m_fly), 4),
    NetProp_IntDefault("m_damage_effect", QM_FIELD(m_damage_effect), 4),
    NetProp_Float("m_damage_effect_timeout", QM_FIELD(m_damage_effect_timeout), 4, 0, NetProxy_CopyInt32),
    NetProp_IntDefault("m_burrow_flags", QM_FIELD(m_burrow_flags), 4),
    NetProp_IntDefault("m_pheromones_bank", QM_FIELD(m_pheromones_bank), 4),
    NetProp_IntDefault("m_pheromones_in_use", QM_FIELD(m_pheromones_in_use), 4),
    NetProp_IntDefault("m_barricade_mass", QM_FIELD(m_barricade_mass), 4),
    NetProp_Float("m_status_timeout", QM_FIELD(m_status_timeout), 4, 0, NetProxy_CopyInt32),
END_NET_RECV_TABLE()

BEGIN_NET_RECV_TABLE(DT_qm_player)
    NetProp_DataTable("baseclass", 0, 0, &DT_BasePlayer::g_RecvTable),
    NetProp_DataTable("sdklocaldata", 0, 0, &DT_QMLocalPlayerExclusive::g_RecvTable),
    NetProp_Float("m_angEyeAngles[0]", QM_FIELD(m_angEyeAngles.x), 4, 0, NetProxy_CopyInt32),
    NetProp_Float("m_angEyeAngles[1]", QM_FIELD(m_angEyeAngles.y), 4, 0, NetProxy_CopyInt32),
    NetProp_Float("m_angEyeAngles[2]", QM_FIELD(m_angEyeAngles.z), 4, 0, NetProxy_CopyInt32),
    NetProp_IntDefault("m_iHealth", QM_FIELD(m_iHealth), 4),
    NetProp_IntDefault("m_iMaxHealth", QM_FIELD(m_iMaxHealth), 4),
    NetProp_IntDefault("m_resources", QM_FIELD(m_resources), 4),
    NetProp_IntDefault("m_manures", QM_FIELD(m_manures), 4),
    NetProp_IntDefault("m_auth_image", QM_FIELD(m_auth_image), 4),
    NetProp_Float("m_stamina", QM_FIELD(m_stamina), 4, 0, NetProxy_CopyInt32),
    NetProp_IntDefault("m_armor", QM_FIELD(m_armor), 4),
    NetProp_IntDefault("m_max_armor", QM_FIELD(m_max_armor), 4),
    NetProp_IntDefault("m_status", QM_FIELD(m_status), 4),
    NetProp_IntDefault("m_status2", QM_FIELD(m_status2), 4),
    NetProp_IntDefault("m_current_class", QM_FIELD(m_current_class), 4),
    NetProp_Vector("m_wall_normal", QM_FIELD(m_wall_normal)),
    NetProp_IntWithProxy("m_icon", QM_FIELD(m_icon), 4, NetProxy_EntityHandle),
END_NET_RECV_TABLE()

namespace {
// Ties the network class name to the factory and to the root receive table. The event factory
// stays null because a player is created as an entity, not as an event.
NetClassEntry g_QmPlayerClass("qm_player", &c_qm_player::create_networked, nullptr, &DT_qm_player::g_RecvTable);
}  // namespace
// clang-format on

NetClassEntry* c_qm_player::GetNetClassEntry() { return &g_QmPlayerClass; }

// Describes the one field this class adds to prediction; the base player's fields come in through
// the chained base description.
datadesc_t* c_qm_player::GetPredictionFieldList() {
    // Prediction-owned and networked with no tolerance: the cycle is copied
    // back whole after each packet.
    constexpr uint16_t kCycleFlags = 0x680;
    static fielddesc_t s_Fields[] = {
        fielddesc_t{},
        DataDesc_Field(FIELD_FLOAT, "m_flCycle", QM_FIELD(m_flCycle), 1, kCycleFlags),
    };
    // The base list is fetched once, when this static is first initialised. Being static, the
    // description and its field array outlive the call, so the returned pointer stays valid.
    static datadesc_t s_Desc = DataDesc_Make(s_Fields, "c_qm_player", C_BasePlayer::GetPredictionFieldList());
    return &s_Desc;
}

#undef QM_FIELD
#pragma GCC diagnostic pop

// ---------------------------------------------------------------------------
// Life cycle

c_qm_player::c_qm_player() {
    m_icon = EHandle();
    // Pairs the received eye angles with their interpolator under the field's address. The
    // destructor removes the pair by that same address, so the two calls must name the same field.
    AddVar(&m_angEyeAngles, &m_iv_angEyeAngles, LATCH_SIMULATION_VAR);
    m_animation_state = qm::player::animation_state::create(this, this);
}

c_qm_player::~c_qm_player() {
    // The player owns the animation state but gives it up through Release rather than delete. The
    // null test matches the other uses here, which also accept a player without one.
    if (m_animation_state) static_cast<IPlayerAnimState*>(m_animation_state)->Release();
    m_animation_state = nullptr;
    RemoveVar(&m_angEyeAngles);
}

IClientNetworkable* c_qm_player::create_networked(int32_t entityIndex, int32_t serial) {
    return CreateNetworkedEntity<c_qm_player>(entityIndex, serial);
}

c_qm_player* c_qm_player::get_local_player() {
    // Another player class may be the local player (a map's own); the game's
    // menus must then see none rather than misread it.
    return dynamic_cast<c_qm_player*>(C_BasePlayer::LocalPlayer());
}

// Puts a new life into its starting state. The hull is computed first because ResetOnSpawn, called
// last, sets the collision box from GetHullMins and GetHullMaxs; moving the call down would risk
// sizing the box by the previous life's caste.
void c_qm_player::SpawnLocal() {
    update_caste_hull();
    m_eye_advance = false;
    m_eye = Vector();
    m_view_twist = QAngle();
    m_surface_offset = Vector();
    ClearFlagBits();
    AddFlagBits(kEntityFlagClient);
    // Keeps the no-shadow bit if it was set and drops the other effect bits left from before the
    // spawn.
    SetEffectBits(m_fEffects & EF_NOSHADOW);
    m_NetworkSpawnTime = 0.0f;
    LoadAssets();
    m_ThinkFunc = nullptr;
    // Starts on a floor: an upright normal gives a zero surface offset until an update brings
    // another surface.
    m_wall_normal = Vector(0.0f, 0.0f, 1.0f);
    m_hull_class = 1;
    m_ripple_time = 0.0f;
    m_larva_view_start = 0.0f;
    m_speed_blur = 0.0f;
    m_boost_sharpen = 0.0f;
    // Remembers the team as it was at this spawn, so a later team change does not alter the
    // answer. Teams 0 and 1, unassigned and spectator, give false.
    m_spawned_on_playing_team = GetTeamNumber() >= qm::player::kFirstPlayingTeam;
    ResetOnSpawn();
}

void c_qm_player::ResetOnSpawn() {
    C_BasePlayer::ResetOnSpawn();
    // Runs after the base reset so that the caste's box, not one the base may have set, is the
    // size that stands.
    SetBoxSize(GetHullMins(), GetHullMaxs());
    SetBloodTint(kBloodColour);
}

// ---------------------------------------------------------------------------
// Per frame

bool c_qm_player::in_third_person() const { return C_BasePlayer::InputInThirdPerson(); }

void c_qm_player::StepFrame() {
    C_BasePlayer::StepFrame();
    // Another camera sees the local body, which then animates like any
    // other player's.
    if (IsTheLocalPlayer() && in_third_person()) JoinClientSideList();
}

// Feeds the eye angles to the animation state before the base class runs its own animation step.
// The arguments go in as yaw, then pitch, the reverse of their order in QAngle.
void c_qm_player::RunClientSideAnimation() {
    if (m_animation_state) m_animation_state->UpdateFromEyeAngles(m_angEyeAngles.y, m_angEyeAngles.x);
    C_BasePlayer::RunClientSideAnimation();
}

void c_qm_player::RunClientThink() {
    // A caste change arrives with an update, but the hull is rebuilt here so
    // that movement never sees a hull change in the middle of an update.
    if (m_current_class != m_hull_class) {
        // Rebuild first, then record the class it was built for; while the two ids agree, later
        // thinks skip the work.
        update_caste_hull();
        m_hull_class = m_current_class;
    }
    update_look_target();
}

// Starts the per-frame think once, when the entity is created. That think drives both the hull
// rebuild and the look target, so neither would run without it. Visibility is refreshed on later
// updates too, after the base has handled the new data.
void c_qm_player::OnDataChanged(int32_t updateType) {
    C_BasePlayer::OnDataChanged(updateType);
    if (updateType == DATA_UPDATE_CREATED) ScheduleClientThink(static_cast<float>(kThinkEveryFrame));
    RefreshVisibility();
}

void c_qm_player::PostDataUpdate(int32_t updateType) {
    // Replaces the received rotation with the one the player already has, before the base update
    // reads it. The order matters: afterwards the base would already have worked from the packet's
    // rotation.
    SetReceivedRotation(GetParentRelativeRotation());
    C_BasePlayer::PostDataUpdate(updateType);
}

// ---------------------------------------------------------------------------
// Game rules

bool c_qm_player::use_stamina(float amount, bool force) {
    // With 8 left, an unforced request for 10 stops here and leaves 8. A request for exactly what
    // is left passes, empties the store and answers true.
    if (!force && amount > m_stamina) return false;
    m_stamina -= amount;
    // Reached by a forced spend that asks for too much: 10 out of 8 gives -2, which becomes 0, and
    // the answer is false although the stamina is gone.
    if (m_stamina < 0.0f) {
        m_stamina = 0.0f;
        return false;
    }
    return true;
}

// Advances the twist and then adds it to the angles, so a second call in the same frame would
// unwind it twice.
void c_qm_player::apply_view_twist(QAngle& angles) {
    // Before the larva stage the twist neither builds nor unwinds, but what there is of it is
    // still added below.
    if (m_status >= qm::player::kStatusLarva) {
        // The roll jumps to 180 at once and is held there while the effect lasts; the unwinding
        // starts when the effect ends.
        if (m_damage_effect == qm::player::kDamageEffectUpsideDown) {
            m_view_twist.z = kUpsideDownRoll;
        } else {
            // At a frame time of 0.02 s the shrink is 0.06, so a roll of 180 drops to 169.2, then
            // by 6 percent of what remains.
            const float shrink = kTwistDecayRate * engineglobals::FrameTime();
            for (float* c : {&m_view_twist.x, &m_view_twist.y, &m_view_twist.z}) {
                if (!(*c > 0.0f)) continue;
                *c -= *c * shrink;
                // A frame longer than a third of a second makes the shrink exceed 1: at 0.5 s, 180
                // would become -90. It is held at 0, which keeps the twist from going negative.
                if (!(*c >= 0.0f)) *c = 0.0f;
            }
        }
    }
    angles = QAngle(angles.x + m_view_twist.x, angles.y + m_view_twist.y, angles.z + m_view_twist.z);
}

void c_qm_player::update_look_target() {
    if (!IsTheLocalPlayer()) return;
    // Cleared before the tests below, so that each early return means nothing is under the
    // crosshair rather than keeping the last target.
    m_look_target = 0;
    const int32_t mode = CurrentObserverMode();
    // In these modes the view is not the player's own aim, so no target is reported.
    if (mode == kObserverDeathCam || mode == kObserverChase) return;
    if (!g_pEngineTrace) return;
    // Traces from the main view rather than from the stored eye, so the result agrees with the
    // crosshair on screen.
    const Vector& origin = View_MainOrigin();
    const Vector& forward = View_MainForward();
    RaySweep ray;
    // Sweeps a box 16 units wide instead of a thin ray, so a slightly missed aim still finds its
    // target. It starts 10 units ahead of the view and ends 1500 units from it.
    ray.InitBox(origin + forward * kLookStart, origin + forward * kLookRange,
                Vector(-kLookBoxHalf, -kLookBoxHalf, -kLookBoxHalf),
                Vector(kLookBoxHalf, kLookBoxHalf, kLookBoxHalf));
    CTraceFilterSimple filter(this, 0);
    TraceResult trace;
    g_pEngineTrace->TraceRay(ray, kLookMask, &filter, &trace);
    // A box that starts inside something has no useful first contact and counts as no target.
    if (trace.startsolid || !trace.DidHit()) return;
    C_BaseEntity* hit = Trace_EntityOf(trace.entity);
    // Entity index 0 is the world, and 0 also stands for no target, so walls and ground never
    // become one.
    if (!hit || hit->GetEntityIndex() == 0 || hit == this) return;
    m_look_target = hit->GetEntityIndex();
}

void c_qm_player::do_animation_event(int32_t event) {
    // The camera moves just for the local player, and not when it is already in third person. The
    // event itself goes on to the animation state in either case.
    if ((event == kEventBurrow || event == kEventUnburrow) && IsTheLocalPlayer() && !in_third_person())
        ViewClient().CameraToThirdPerson();
    if (m_animation_state) m_animation_state->animation_event(event);
}
