/*
 * Turns eye angles and the outer entity's velocity into the sequences, overlay layers and pose
 * parameters a player model shows. UpdateFromEyeAngles drives each frame: it switches the layers
 * off, stops with a reset when the outer entity is not alive, then picks sequences, bends the
 * body, turns the feet and sets the movement poses. The sequence step stores the top ground speed
 * that MovementPlaybackRate divides by, so it has to come before the steps that scale by speed.
 * Feet yaw, gait yaw and the cached idle sequences carry over between frames.
 */
#include "animation/baseplayeranimstate.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <initializer_list>
#include <set>
#include <string>

#include "animation/c_baseanimatingoverlay.h"
#include "engine/globals.h"
#include "frame/engineinterfaces.h"
#include "lattice/convar.h"
#include "lattice/strtools.h"
#include "math/mathlib.h"
#include "plinth/dbg.h"

ConVar mp_feetyawrate("mp_feetyawrate", "720", 0x2000,
                      "How many degrees per second that we can turn our feet or upper body.");
// The time is counted from m_flLastTurnTime, which UpdateFeetYaw renews on each update that finds
// the feet away from their goal.
ConVar mp_facefronttime("mp_facefronttime", "3", 0x2000,
                        "After this amount of time of standing in place but aiming to one side, go ahead and "
                        "move feet to face upper body.");
// Replicated so both sides agree; the client's turns do not read it.
ConVar mp_ik("mp_ik", "1", 0x2000, "Use IK on in-place turns.");

// One set shared by all states, so the last one updated wins. The move yaw is written only for
// kLegAnimMoveYaw and otherwise keeps its older value.
AnimStateDebugValues g_AnimStateDebug;

namespace {

// Row numbers in the shared activity table; renumbering that table means changing these too.
constexpr int32_t kActIdle = 1;
constexpr int32_t kActWalk = 6;
constexpr int32_t kActRun = 10;
constexpr int32_t kActRunCrouch = 12;
constexpr int32_t kActCrouchIdle = 45;
constexpr int32_t kActRunToIdle = 478;

// Below this horizontal speed (units/s) a player counts as standing.
constexpr float kMovingSpeed = 0.5f;
// Within this many degrees of its goal a turn slows down.
constexpr float kSlowTurnDegrees = 45.0f;

constexpr float kRadiansPerDegree = 3.14159265358979f / 180.0f;
constexpr float kDegreesPerRadian = 180.0f / 3.14159265358979f;

// Ignoring case here makes two spellings of one sequence name share a single warning.
struct NoCaseLess {
    bool operator()(const std::string& a, const std::string& b) const {
        return V_CompareNoCase(a.c_str(), b.c_str()) < 0;
    }
};
// Names CalcSequenceIndex could not find, each warned about once per
// module lifetime.
std::set<std::string, NoCaseLess>& ReportedSequenceNames() {
    static std::set<std::string, NoCaseLess> names;
    return names;
}

}  // namespace

// ---------------------------------------------------------------------------
// Lifecycle

CBasePlayerAnimState::CBasePlayerAnimState() = default;

// Drops only the transition records; the outer entity is borrowed and stays untouched.
CBasePlayerAnimState::~CBasePlayerAnimState() {
    m_StandingAimList.RemoveAll();
    m_MovingAimList.RemoveAll();
}

// The outer entity must be set before the reset, because ClearLayers does nothing without one.
void CBasePlayerAnimState::Init(C_BaseAnimatingOverlay* outer, const AnimStateConfig& config) {
    m_pOuter = outer;
    m_Config = config;
    ResetState();
}

// Clearing the first-update flag makes the next UpdateFeetYaw snap the feet to the eyes instead of
// turning them there. The other angles and the cached sequences are kept.
void CBasePlayerAnimState::ResetState() {
    ClearLayers();
    m_bFirstUpdateDone = false;
    m_flLastResetTime = engineglobals::Now();
}

// Only the order is switched off. Cycle and weight survive, which lets the idle layer continue its
// cycle from the frame before.
void CBasePlayerAnimState::ClearLayers() {
    if (!m_pOuter) return;
    m_pOuter->SetLayerCount(kLayerCount);
    for (int32_t i = 0; i < m_pOuter->GetLayerCount(); ++i)
        m_pOuter->GetLayer(i)->m_nOrder = C_AnimationLayer::kOrderOff;
}

bool CBasePlayerAnimState::IsOuterAlive() { return m_pOuter && m_pOuter->IsLiving(); }

// ---------------------------------------------------------------------------
// The frame

void CBasePlayerAnimState::UpdateFromEyeAngles(float eyeYaw, float eyePitch) {
    ClearLayers();
    // Resetting on every update of a dead player means the feet start out facing the eyes once it
    // lives again. Render angles and pose parameters keep their last values meanwhile.
    if (!IsOuterAlive()) {
        ResetState();
        return;
    }
    CStudioHeader* hdr = m_pOuter->GetStudioHeader();
    m_flEyeYaw = Angle_Normalize(eyeYaw);
    m_flEyePitch = Angle_Normalize(eyePitch);

    // Sequences come first: they settle the main activity and the top ground speed that the
    // movement poses and the rate below read.
    UpdateSequences(hdr);
    UpdateBodyPitch(hdr);
    UpdateFeetYaw();
    UpdateMovePoses(hdr);

    // The two pose-driven leg types show speed through move_x and move_y or the idle layer's
    // weight, so the main playback rate is left alone for them.
    if (m_Config.m_LegAnimType != kLegAnimMoveXY && m_Config.m_LegAnimType != kLegAnimMoveYaw) {
        bool moving = false;
        const float rate = MovementPlaybackRate(&moving);
        m_pOuter->m_flPlaybackRate = moving ? rate : 1.0f;
    }

    ShowDebugOutput();
}

void CBasePlayerAnimState::UpdateSequences(CStudioHeader*) {
    UpdateMainSequence();
    // Stored before the aim layers are filled, since the moving pair is weighted by a rate derived
    // from it.
    m_flMaxGroundSpeed = MaxGroundSpeed();
    if (m_Config.m_bUseAimSequences) UpdateAimLayers();
}

void CBasePlayerAnimState::UpdateMainSequence() {
    if (!m_pOuter) return;
    const int32_t activity = MainActivity();
    // Kept for the test at the end, as the member is overwritten even when the sequence goes on
    // playing.
    const int32_t oldActivity = m_eCurrentMainSequenceActivity;
    m_eCurrentMainSequenceActivity = activity;
    const int32_t sequence = SelectSequenceForActivity(MapActivity(activity));
    // Another sequence of the same activity keeps playing: no restart.
    if (m_pOuter->ActivityOfSequence(m_pOuter->GetSequence()) == m_pOuter->ActivityOfSequence(sequence))
        return;

    // Sequence 0 stands in when the model has none for the activity.
    m_pOuter->ChangeSequence(sequence < 0 ? 0 : sequence);
    m_pOuter->ResetSequenceTiming();
    // Starting to move: the speed the rate scales by is the new sequence's.
    if ((oldActivity == kActCrouchIdle || oldActivity == kActIdle) &&
        (activity == kActWalk || activity == kActRunCrouch))
        StoreMaxGroundSpeed();
}

bool CBasePlayerAnimState::IsMovingActivity() {
    const int32_t a = m_eCurrentMainSequenceActivity;
    return a == kActWalk || a == kActRun || a == kActRunCrouch || a == kActRunToIdle;
}

int32_t CBasePlayerAnimState::SelectSequenceForActivity(int32_t activity) {
    return m_pOuter ? m_pOuter->SelectWeightedSequence(activity) : -1;
}

void CBasePlayerAnimState::StoreMaxGroundSpeed() { m_flMaxGroundSpeed = MaxGroundSpeed(); }

// Ratio of actual to top ground speed, held within 0.01 to 10: 100 units/s against a top speed of
// 250 gives 0.4. A standing player, or a state that does not scale, gets 1 with isMoving false, so
// callers must check the flag to tell this from full speed. isMoving may be null.
float CBasePlayerAnimState::MovementPlaybackRate(bool* isMoving) {
    const float speed = OuterHorizontalSpeed();
    bool moving = false;
    float rate = 1.0f;
    if (speed > kMovingSpeed && ScalesPlaybackRate()) {
        moving = true;
        // A sequence that claims no ground speed would give an endless rate.
        rate = m_flMaxGroundSpeed < 0.001f ? 0.01f : ClampNaNPasses(speed / m_flMaxGroundSpeed, 0.01f, 10.0f);
    }
    if (isMoving) *isMoving = moving;
    return rate;
}

// ---------------------------------------------------------------------------
// Feet and body

int32_t CBasePlayerAnimState::ApproachYaw(float goal, float rate, float tolerance, float dt, float& yaw) {
    // Normalising the difference picks the shorter way round: from 170 to -170 is +20, not -340.
    const float d = Angle_Normalize(goal - yaw);
    const float distance = std::fabs(d);
    // Slows the turn in proportion to what is left, but never below 1% so that it still arrives.
    // At 720 degrees/s and a frame of 0.01 s the step is 7.2 degrees when 45 are left and 3.6 when
    // 22.5 are left.
    const float scale =
        distance <= kSlowTurnDegrees ? ClampNaNPasses(distance / kSlowTurnDegrees, 0.01f, 1.0f) : 1.0f;
    float step = scale * rate * dt;
    // The body may never twist further than the tolerance from the feet:
    // what lies beyond it is made up at once.
    if (distance > tolerance) step = distance - tolerance;

    int32_t result;
    // Snapping to the goal when the step would pass it prevents swinging back and forth around it.
    if (distance < step) {
        yaw = goal;
        result = 0;
    } else if (d > 0.0f) {
        yaw += step;
        result = 1;
    } else {
        yaw -= step;
        result = 2;
    }
    yaw = Angle_Normalize(yaw);
    return result;
}

void CBasePlayerAnimState::UpdateFeetYaw() {
    Vector velocity;
    EstimateOuterVelocity(velocity);
    const bool moving = Vector_Length2D(velocity) > kMovingSpeed;
    const float maxBodyYaw = m_Config.m_flMaxBodyYawDegrees;
    const float now = engineglobals::Now();

    if (!m_bFirstUpdateDone) {
        // Goal and current yaw start equal, so the first frame shows no turn.
        m_flCurrentFeetYaw = m_flGoalFeetYaw = m_flEyeYaw;
        m_flLastTurnTime = 0.0f;
        m_bFirstUpdateDone = true;
    } else if (moving) {
        // These leg types express the direction of travel through pose parameters, so the feet
        // simply face where the eyes look.
        if (m_Config.m_LegAnimType == kLegAnimMoveXY || m_Config.m_LegAnimType == kLegAnimMoveYaw) {
            m_flGoalFeetYaw = m_flEyeYaw;
        } else {
            // With the eyes at 0 and movement towards 135, the cosine is about -0.71, so the goal
            // becomes 315, normalised to -45. The small negative threshold keeps a plain sideways
            // move at 90 degrees from flipping.
            m_flGoalFeetYaw = std::atan2(velocity.y, velocity.x) * kDegreesPerRadian;
            // Moving backwards relative to the eyes: the legs run backwards
            // rather than the body spinning round.
            if (std::cos((m_flEyeYaw - m_flGoalFeetYaw) * kRadiansPerDegree) < -0.01f)
                m_flGoalFeetYaw += 180.0f;
        }
    } else if (now - m_flLastTurnTime > mp_facefronttime.GetFloat()) {
        // After standing long enough without a turn, the feet line up with the eyes even if the
        // twist is within its limit.
        m_flGoalFeetYaw = m_flEyeYaw;
    } else {
        // While the twist is within its limit the feet stay planted. Beyond it the goal moves one
        // full limit towards the eyes: with a limit of 45, eyes at 0 and the goal at 60, the new
        // goal is 15.
        const float d = Angle_Normalize(m_flGoalFeetYaw - m_flEyeYaw);
        if (std::fabs(d) > maxBodyYaw)
            m_flGoalFeetYaw = d > 0.0f ? m_flGoalFeetYaw - maxBodyYaw : m_flGoalFeetYaw + maxBodyYaw;
    }

    m_flGoalFeetYaw = Angle_Normalize(m_flGoalFeetYaw);
    if (m_flGoalFeetYaw != m_flCurrentFeetYaw) {
        // The twist limit doubles as the tolerance, so feet lagging further than that behind their
        // goal catch up at once.
        ApproachYaw(m_flGoalFeetYaw, mp_feetyawrate.GetFloat(), maxBodyYaw, engineglobals::FrameTime(),
                    m_flCurrentFeetYaw);
        m_flLastTurnTime = now;
    }

    // The upper body makes up what the feet lack: feet at 30 and eyes at 50 give a twist of 20.
    // Pitch stays out of the render angles because body_pitch carries it.
    const float bodyYaw = Angle_Normalize(m_flEyeYaw - m_flCurrentFeetYaw);
    m_angRender = QAngle(0.0f, m_flCurrentFeetYaw, 0.0f);
    SetBodyYawPose(bodyYaw);
    g_AnimStateDebug.bodyYaw = bodyYaw;
}

float CBasePlayerAnimState::SetBodyYawPose(float value) {
    if (!m_pOuter) return 0.0f;
    const int32_t index = m_pOuter->FindPoseParameter("body_yaw");
    if (index < 0) return 0.0f;
    SetOuterPoseParameter(index, value);
    return value;
}

void CBasePlayerAnimState::UpdateBodyPitch(CStudioHeader*) {
    float pitch = m_flEyePitch;
    if (pitch > 180.0f) pitch -= 360.0f;
    pitch = ClampNaNPasses(pitch, -90.0f, 90.0f);
    if (!m_pOuter) return;
    const int32_t index = m_pOuter->FindPoseParameter("body_pitch");
    if (index < 0) return;
    SetOuterPoseParameter(index, pitch);
    g_AnimStateDebug.bodyPitch = pitch;
}

// ---------------------------------------------------------------------------
// Movement poses

void CBasePlayerAnimState::UpdateGaitYaw() {
    // Standing still keeps the last direction; the angle of a zero velocity would jump to 0.
    Vector velocity;
    EstimateOuterVelocity(velocity);
    if (Vector_Length2D(velocity) > kMovingSpeed)
        m_flGaitYaw = Angle_Normalize(std::atan2(velocity.y, velocity.x) * kDegreesPerRadian);
}

void CBasePlayerAnimState::UpdateMovePoses(CStudioHeader*) {
    const int32_t legs = m_Config.m_LegAnimType;
    if (!m_pOuter || (legs != kLegAnimMoveXY && legs != kLegAnimMoveYaw)) return;

    UpdateGaitYaw();
    float eyeYaw = m_flEyeYaw;
    if (eyeYaw > 180.0f)
        eyeYaw -= 360.0f;
    else if (eyeYaw < -180.0f)
        eyeYaw += 360.0f;
    float moveYaw = m_flGaitYaw - eyeYaw;
    // Takes off whole turns, then folds the rest into -180..180: a gait yaw of 170 with eyes at
    // -170 gives 340, which becomes -20.
    moveYaw -= std::trunc(moveYaw / 360.0f) * 360.0f;
    if (moveYaw > 180.0f)
        moveYaw -= 360.0f;
    else if (moveYaw < -180.0f)
        moveYaw += 360.0f;

    if (legs == kLegAnimMoveXY) {
        const int32_t ix = m_pOuter->FindPoseParameter("move_x");
        const int32_t iy = m_pOuter->FindPoseParameter("move_y");
        // Both parameters are needed, since one alone would show a wrong direction.
        if (ix < 0 || iy < 0) return;
        bool moving = false;
        const float rate = MovementPlaybackRate(&moving);
        float x = 0.0f, y = 0.0f;
        if (moving) {
            // The direction is scaled by the rate, so half speed straight ahead gives (0.5, 0).
            // The sine is negated: a move yaw of +90 sets move_y to minus the rate.
            x = std::cos(moveYaw * kRadiansPerDegree) * rate;
            y = -std::sin(moveYaw * kRadiansPerDegree) * rate;
        }
        SetOuterPoseParameter(ix, x);
        SetOuterPoseParameter(iy, y);
        m_flLastMoveX = x;
        m_flLastMoveY = y;
        return;
    }

    const int32_t index = m_pOuter->FindPoseParameter("move_yaw");
    if (index < 0) return;
    SetOuterPoseParameter(index, moveYaw);
    g_AnimStateDebug.moveYaw = moveYaw;

    if (m_pOuter->GetLayerCount() <= kIdleLayer) return;
    C_AnimationLayer* idle = m_pOuter->GetLayer(kIdleLayer);
    bool moving = false;
    const float rate = MovementPlaybackRate(&moving);
    // The idle shows through as far as the player falls short of top speed: a rate of 0.4 leaves
    // it 0.6, and standing gives it full weight.
    idle->m_flWeight = moving ? 1.0f - rate : 1.0f;
    if (!WantsIdleLayer()) return;
    // A new idle is picked while the layer is practically invisible, so the change does not show;
    // -1 means none has been found yet.
    if (idle->m_flWeight < 0.02f || m_iCachedIdleSequence == -1) {
        m_iCachedIdleSequence = m_pOuter->SelectWeightedSequence(kActIdle);
        m_iCachedCrouchIdleSequence = m_pOuter->SelectWeightedSequence(kActCrouchIdle);
    }
    const int32_t act = m_eCurrentMainSequenceActivity;
    idle->m_nSequence =
        act == kActCrouchIdle || act == kActRunCrouch ? m_iCachedCrouchIdleSequence : m_iCachedIdleSequence;
    idle->m_flPlaybackRate = 1.0f;
    // Advances by cycles per second times frame time and wraps: 0.95 plus 0.1 becomes 0.05.
    idle->m_flCycle = std::fmod(
        idle->m_flCycle + m_pOuter->SequenceCycleRate(idle->m_nSequence) * engineglobals::FrameTime(), 1.0f);
    // ClearLayers left the layer off, so this is what makes it show, ordered below the aim layers.
    idle->m_nOrder = 0;
}

// ---------------------------------------------------------------------------
// Aim layers

void CBasePlayerAnimState::UpdateAimLayers() {
    if (!m_pOuter) return;
    const float cycle = m_pOuter->GetCycle();
    // The standing pair is filled at full weight even while moving; normalising then cuts its
    // first layer to what the moving pair leaves.
    BlendLayerSequence(cycle, kFirstStandingAimLayer, true, m_StandingAimList, 1.0f);
    if (IsMovingActivity()) {
        bool moving = false;
        const float rate = MovementPlaybackRate(&moving);
        if (moving) BlendLayerSequence(cycle, kFirstMovingAimLayer, false, m_MovingAimList, rate);
    }
    NormalizeLayerWeights(kFirstStandingAimLayer, 4);
}

void CBasePlayerAnimState::BlendLayerSequence(float cycle, int32_t firstLayer, bool standing,
                                              SequenceTransitionList& list, float weightScale) {
    // The pair needs two layers, so the second must exist as well.
    if (!m_pOuter || firstLayer < 0 || firstLayer + 1 >= m_pOuter->GetLayerCount()) return;
    float aimWeight = 1.0f;
    // The subclass may replace the cycle, and both layers then use the replaced value.
    int32_t sequence = AimLayerSequence(&cycle, &aimWeight, standing);
    if (sequence < 0) sequence = 0;

    CStudioHeader* hdr = m_pOuter->GetStudioHeader();
    list.NoteSequenceChange(hdr, sequence, false, true);
    list.Advance(hdr, sequence, cycle, m_pOuter->m_flPlaybackRate, engineglobals::Now());

    C_AnimationLayer* a = m_pOuter->GetLayer(firstLayer);
    C_AnimationLayer* b = m_pOuter->GetLayer(firstLayer + 1);
    // Only the two oldest records show: the one fading out and the one
    // fading in under it.
    if (list.Count() == 1) {
        *a = list[0];
        // A lone record shows fully. The second layer gets no order here and so stays as
        // ClearLayers left it.
        a->m_flWeight = 1.0f;
        b->m_flWeight = 0.0f;
        a->m_nOrder = firstLayer;
    } else if (list.Count() >= 2) {
        *a = list[0];
        *b = list[1];
        b->m_flWeight = 1.0f - a->m_flWeight;
        // Orders are set after the copies, which overwrite every field of the layers.
        a->m_nOrder = firstLayer;
        b->m_nOrder = firstLayer + 1;
    }
    for (C_AnimationLayer* layer : {a, b}) {
        // For example, a fade weight of 0.3 at a rate of 0.5 and an aim weight of 1 gives 0.15 and
        // 0.35.
        layer->m_flWeight = ClampNaNPasses(aimWeight * weightScale * layer->m_flWeight, 0.0f, 1.0f);
        layer->m_flCycle = cycle;
    }
}

void CBasePlayerAnimState::NormalizeLayerWeights(int32_t first, int32_t count) {
    if (!m_pOuter || first < 0 || count <= 0) return;
    const int32_t end =
        first + count <= m_pOuter->GetLayerCount() ? first + count : m_pOuter->GetLayerCount();
    if (first >= end) return;
    auto weighted = [](const C_AnimationLayer* l, float above) {
        return l->IsActive() && l->m_flWeight > above;
    };

    float sum = 0.0f;
    for (int32_t i = first + 1; i < end; ++i)
        if (weighted(m_pOuter->GetLayer(i), 0.0f)) sum += m_pOuter->GetLayer(i)->m_flWeight;
    C_AnimationLayer* head = m_pOuter->GetLayer(first);
    // With one moving aim layer at 0.7, the first standing layer gets 0.3; a sum above 1 leaves it
    // 0.
    if (weighted(head, 0.0f)) head->m_flWeight = 1.0f - sum > 0.0f ? 1.0f - sum : 0.0f;

    // A layer that covers everything hides the layers under it.
    int32_t full = -1;
    // The last near-full layer wins. If none is found the index stays -1 and nothing is switched
    // off.
    for (int32_t i = first; i < end; ++i)
        if (weighted(m_pOuter->GetLayer(i), 0.99f)) full = i;
    for (int32_t i = first; i < full; ++i) m_pOuter->GetLayer(i)->m_nOrder = C_AnimationLayer::kOrderOff;
}

// ---------------------------------------------------------------------------
// Sequences by name

int32_t CBasePlayerAnimState::CalcSequenceIndex(const char* format, ...) {
    char name[512];
    // A null format leaves the name empty instead of uninitialised.
    name[0] = '\0';
    va_list args;
    va_start(args, format);
    if (format) std::vsnprintf(name, sizeof name, format, args);
    va_end(args);

    const int32_t sequence = m_pOuter ? m_pOuter->FindSequence(name) : -1;
    if (sequence >= 0) return sequence;
    // The insert succeeds only for a name not seen before, so a lookup repeated each frame warns
    // once. The caller still gets the valid-looking index 0.
    if (ReportedSequenceNames().insert(name).second) Warning("CalcSequenceIndex: can't find '%s'.\n", name);
    return 0;
}

// ---------------------------------------------------------------------------
// The outer entity

void CBasePlayerAnimState::EstimateOuterVelocity(Vector& out) const {
    // Zeroed first, so without an outer entity the player counts as standing.
    out = Vector(0.0f, 0.0f, 0.0f);
    if (m_pOuter) m_pOuter->EstimateWorldVelocity(out);
}

float CBasePlayerAnimState::OuterHorizontalSpeed() const {
    Vector velocity;
    EstimateOuterVelocity(velocity);
    return Vector_Length2D(velocity);
}

void CBasePlayerAnimState::SetOuterPoseParameter(int32_t index, float value) {
    if (m_pOuter) m_pOuter->SetPoseParameter(index, value);
}

// Starts the current sequence again without choosing another, which UpdateMainSequence would not
// do while the activity stays the same.
void CBasePlayerAnimState::RestartMainCycle() {
    if (!m_pOuter) return;
    m_pOuter->m_flAnimTime = engineglobals::Now();
    m_pOuter->ChangeCycle(0.0f);
}
