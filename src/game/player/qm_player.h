// The game's player: every player the server sends, the local one included.
// It carries the game's state on top of the engine's player: team and caste
// as one class id, life stage, effect bits, carapace and stamina, the
// surface it walks on and what it carries; its hull follows its caste.
//
// Teams: 0 unassigned, 1 spectator, 2 ant, 3 termite, 4 wasp.
// Class id: 0 none, else 7 x (team - 2) + caste + 1, castes 0..6 (worker,
// soldier, medic, flying soldier, fifth caste, heavy soldier, queen).
#pragma once
#include <cstdint>

#include "entities/c_baseplayer.h"
#include "game/player/animation_state.h"
#include "math/vector.h"

DECLARE_NET_RECV_TABLE(DT_qm_player)
DECLARE_NET_RECV_TABLE(DT_QMLocalPlayerExclusive)

class ConVar;
extern ConVar cl_force90fov;

namespace qm::view {
class render;
}

namespace qm::player {

constexpr int32_t kTeamSpectator = 1;
constexpr int32_t kFirstPlayingTeam = 2;
constexpr int32_t kCastesPerTeam = 7;
constexpr int32_t kFirstClassId = 1;
constexpr int32_t kLastClassId = 21;

// Life stages of m_status.
constexpr int32_t kStatusLarva = 4;
constexpr int32_t kStatusBurrowed = 6;
// m_status of a player who may not move.
constexpr int32_t kStatusImmobile = 9;

// m_status2 bit of a slowed player.
constexpr int32_t kEffectSlow = 0x4;

// m_damage_effect: the view stands on its head.
constexpr int32_t kDamageEffectUpsideDown = 4;

// Seconds a caste stays a larva; 0 for a class id outside 1..21.
float larva_time(int32_t class_id);

}  // namespace qm::player

class c_qm_player;

namespace qm::player {

// Whether the player's hull, lifted 32 units, can move 250 units clear in
// `direction`: 0 ahead, 1 ahead then left, 2 ahead then right, 3 behind,
// 4 behind then left, 5 behind then right, 6 left, 7 right. Any other
// direction is none and answers false.
bool nest_direction_clear(int32_t direction, c_qm_player* player);
// Whether the player may found a nest where it stands: on something, nearly
// upright, away from its team's queens and from every spot.
bool nest_site_allowed(c_qm_player* player);

}  // namespace qm::player

// The names the queen's settling display knows the two checks by.
inline bool queen_direction_clear(int32_t direction, c_qm_player* player) {
    return qm::player::nest_direction_clear(direction, player);
}
inline bool queen_space_clear(c_qm_player* player) { return qm::player::nest_site_allowed(player); }

class c_qm_player : public C_BasePlayer, public qm::player::i_animation_state_helpers {
public:
    // Animation events that swing the local first-person camera behind the
    // player for the action.
    static constexpr int32_t kEventBurrow = 5;
    static constexpr int32_t kEventUnburrow = 6;
    // The look target's reach, units.
    static constexpr float kLookStart = 10.0f;
    static constexpr float kLookRange = 1500.0f;
    static constexpr float kLookBoxHalf = 8.0f;
    static constexpr uint32_t kLookMask = 0x200400Bu;
    static constexpr int32_t kBloodColour = 195;

    c_qm_player();
    ~c_qm_player() override;

    static IClientNetworkable* create_networked(int32_t entityIndex, int32_t serial);

    // The local player when it is one of ours; null when there is none or
    // it is of another class.
    static c_qm_player* get_local_player();

    // Spends stamina. Unforced, more than there is spends nothing and
    // answers false; otherwise it drops, held at 0, and the answer is
    // whether it sufficed.
    bool use_stamina(float amount, bool force);
    // Adds the damage twist to a view's angles (once per view).
    void apply_view_twist(QAngle& angles);
    // Turns the player's state into the frame's overlay passes; the
    // renderer calls it once a frame for the local player's full-screen
    // overlay. A null renderer still latches the larva view and brings the
    // weapon's view model back, but draws nothing.
    void draw_screen_effects(qm::view::render* renderer);
    // Entity index under the local player's crosshair; 0 for nothing.
    int32_t get_look_target() const { return m_look_target; }
    // What the trace would have found; for the host's scenes and tests.
    void set_look_target(int32_t entity_index) { m_look_target = entity_index; }
    void update_look_target();
    // Recomputes the hulls from m_current_class.
    void update_caste_hull();

    // ---- Caste body ----
    // Where the drawn model sits off its origin so that it lies flush on
    // the surface of `normal`, for a hull of size `hull_size`: full on a
    // ceiling, none on a floor, half and pushed out on a wall. With `ease`
    // the offset moves a frame's way toward it, else it jumps there.
    static void compute_surface_offset(const Vector& normal, const Vector& hull_size, Vector& offset,
                                       bool ease);
    // m_wall_normal as the body reads it: one with a non-finite component
    // (a broken update) counts as the floor's (0, 0, 1).
    Vector surface_normal() const;
    // The frame the eye sits in on the surface: up along the surface normal,
    // forward turned by the eye's yaw.
    void wall_frame(Vector& forward, Vector& right, Vector& up);
    // The angles of that frame for a surface `normal` (unit) and a `yaw` in
    // degrees; the drawn body tilts toward it with the feet's yaw.
    static void wall_frame_angles(const Vector& normal, float yaw, QAngle& out);
    // Where the eye belongs this instant: the origin, the surface offset and
    // the view offset read in the wall frame.
    Vector eye_target();

    // ---- Inherited slots, in slot order ----
    const char* GetClassTypeName() const override { return "c_qm_player"; }
    const char* GetTypeLabel() const override { return "c_qm_player"; }
    datadesc_t* GetPredictionFieldList() override;
    NetClassEntry* GetNetClassEntry() override;
    void SpawnLocal() override;
    void StepFrame() override;
    int32_t GetHealthAmount() const override { return m_iHealth; }
    int32_t GetMaxHealthAmount() const override { return m_iMaxHealth; }
    const QAngle& GetViewRotation() override { return ComputeEyeAngles(); }
    C_BaseAnimating* TurnIntoClientRagdoll(bool) override { return nullptr; }
    void RunClientSideAnimation() override;
    void ResetOnSpawn() override;
    void ComputeView(Vector& origin, QAngle& angles, float& zNear, float& zFar, float& fov) override;
    IRagdoll* GetRagdollObject() override { return nullptr; }
    void UpdateItemsAfterFrame() override { C_BasePlayer::UpdateItemsAfterFrame(); }
    const Vector& GetHullMins() const override;
    const Vector& GetHullMaxs() const override;
    void UpdateFootsteps(const PhysSurfaceMoveRecord* surface, const Vector& origin,
                         const Vector& velocity) override;
    Vector GetViewPoint() override;
    Vector ReservedSlot126() override { return eye_target(); }
    void PlaceViewModels(const Vector& eyeOrigin, const QAngle& eyeAngles) override;
    void ComputeObserverView(Vector& origin, QAngle& angles, float& fov) override;
    void ComputeChaseView(Vector& origin, QAngle& angles, float& fov) override;
    void ComputeInEyeView(Vector& origin, QAngle& angles, float& fov) override;
    void ComputeDeathView(Vector& origin, QAngle& angles, float& fov) override;

    // ---- Renderable ----
    const Vector& GetRenderPosition() override;
    const QAngle& GetRenderRotation() override;
    bool WantsToDraw() override;
    int32_t DrawModel(int32_t flags) override { return C_BasePlayer::DrawModel(flags); }
    ShadowType_t GetShadowKind() override;

    // ---- Networkable and thinkable ----
    void OnDataChanged(int32_t updateType) override;
    void PostDataUpdate(int32_t updateType) override;
    void RunClientThink() override;

    // ---- Added after the base player's last slot ----
    virtual void do_animation_event(int32_t event);
    // The usable entity the player aims at, or one near it; null for none.
    virtual C_BaseEntity* find_use_entity();

    // ---- i_animation_state_helpers ----
    C_BaseCombatWeapon* active_weapon() override { return GetHeldWeapon(); }
    bool animates_movement() override { return true; }

    // The caste hull, as update_caste_hull leaves it.
    struct caste_hull {
        Vector standing_mins;
        Vector standing_maxs;
        Vector crouched_mins;
        Vector crouched_maxs;
        Vector standing_view;
        Vector crouched_view;
        Vector observer_mins{-10.0f, -10.0f, -10.0f};
        Vector observer_maxs{10.0f, 10.0f, 10.0f};
        Vector camera_pivot;
    };
    const caste_hull& hull() const { return m_hull; }
    int32_t hull_class() const { return m_hull_class; }
    const QAngle& view_twist() const { return m_view_twist; }
    const Vector& surface_offset() const { return m_surface_offset; }
    const Vector& stored_eye() const { return m_eye; }
    bool eye_advance_pending() const { return m_eye_advance; }
    float ripple_time() const { return m_ripple_time; }
    qm::player::animation_state* animation() const { return m_animation_state; }
    const QAngle& eye_angles() const { return m_angEyeAngles; }
    bool spawned_on_playing_team() const { return m_spawned_on_playing_team; }

    // ---- Networked, "DT_qm_player" ----
    QAngle m_angEyeAngles;  // degrees
    CInterpolatedVar<QAngle> m_iv_angEyeAngles{"C_SDKPlayer::m_iv_angEyeAngles"};
    int32_t m_iMaxHealth = 0;
    int32_t m_resources = 0;   // display only
    int32_t m_manures = 0;     // display only
    int32_t m_auth_image = 0;  // score-board icon; 5 = the avatar of m_icon
    float m_stamina = 0.0f;    // a wall jump spends 10
    int32_t m_armor = 0;       // carapace, display only
    int32_t m_max_armor = 0;
    int32_t m_status = 0;                    // life stage: 0..3 spawning, 4 larva, 5 playing, 6 burrowed, ...
    int32_t m_status2 = 0;                   // effect bits: 0x1 speed x1.5, 0x2 x2, 0x4 x0.1
    int32_t m_current_class = 0;             // class id; outside 1..21 counts as none
    Vector m_wall_normal{0.0f, 0.0f, 1.0f};  // unit normal of the surface walked on
    EHandle m_icon;                          // the avatar entity; only ever resolved as a handle

    // ---- Networked, "DT_QMLocalPlayerExclusive" ----
    float m_warning_timeout = 0.0f;  // game time, display only
    int32_t m_warning_status = 0;
    int32_t m_carry = 0;  // 0 nothing, 1 an object, 2 a barricade
    int32_t m_fly = 0;
    int32_t m_damage_effect = 0;  // 1, 2 controls inverted; 4 upside down
    float m_damage_effect_timeout = 0.0f;
    int32_t m_burrow_flags = 0;  // 1 hides the shadow
    int32_t m_pheromones_bank = 0;
    int32_t m_pheromones_in_use = 0;
    int32_t m_barricade_mass = 0;  // 0 or 2 heavy, 1 light
    float m_status_timeout = 0.0f;

    // ---- Screen effects' state (draw_screen_effects) ----
    // Spawn clears the larva start and the two amounts; the rest runs on
    // across lives.
    bool m_larva_view = false;        // the larva view is running
    float m_larva_view_start = 0.0f;  // game time the larva view began
    float m_boost_sharpen = 0.0f;     // 0..2, grows while effect bit 0x2 is set
    float m_speed_blur = 0.0f;        // 0..1
    int32_t m_effect_shown = 0;       // damage effect on screen; 0 none
    float m_effect_intensity = 0.0f;  // fading strength of the shown effect
    float m_effect_fade_time = 0.0f;  // seconds the shown fade (effect 3 or 5) lasts
    float m_effect_color[3] = {};     // colour multiply of the flash (effects 1, 2)

private:
    bool in_third_person() const;
    // The chase camera's pivot over a target: where it looks from.
    Vector chase_pivot(C_BaseEntity* target) const;

    int32_t m_look_target = 0;
    int32_t m_hull_class = 0;
    caste_hull m_hull;
    bool m_eye_advance = false;
    Vector m_eye;
    Vector m_surface_offset;
    Vector m_render_origin;      // what GetRenderPosition hands out
    QAngle m_view_twist;         // pitch, yaw, roll; never negative
    float m_ripple_time = 0.0f;  // game time of the next water ripple
    bool m_spawned_on_playing_team = false;
    qm::player::animation_state* m_animation_state = nullptr;  // owned; released through its interface
};
