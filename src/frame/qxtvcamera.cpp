/*
 * Keeps the state of a broadcast camera and turns it into a view each time one is asked for.
 * Director events arrive in FireGameEvent, which mostly just writes fields; ComputeView later
 * reads them and picks the view by mode. The fixed and chase views write their angles back, so
 * that the next smoothing step starts from what was last reached. The time of the last angle
 * change ties the paths together: choosing a new target sets it to -1, and SmoothCameraAngles then
 * jumps instead of blending. A camera man who can be found takes precedence over the camera's own
 * mode, target and view.
 */
#include "frame/qxtvcamera.h"

#include <cstring>

#include "engine/engineclient.h"
#include "engine/globals.h"
#include "entities/bullets.h"
#include "entities/c_baseentity.h"
#include "entities/c_baseplayer.h"
#include "entities/c_baseviewmodel.h"
#include "frame/cliententitylist.h"
#include "frame/clientutil.h"
#include "frame/engineinterfaces.h"
#include "frame/gamemovement.h"
#include "frame/gamerules.h"
#include "frame/kbutton.h"
#include "frame/prediction.h"
#include "frame/sharedutil.h"
#include "frame/usercmd.h"
#include "hud/baseviewport.h"
#include "hud/centerprint.h"
#include "hud/hudtextmessage.h"
#include "lattice/convar.h"
#include "math/fastmath.h"
#include "math/mathlib.h"
#include "tessel/toolkit.h"

// At 0 the chase view takes the viewer's own angles, and a chase event that asks for a player's
// eyes gets the chase camera instead.
ConVar spec_autodirector("spec_autodirector", "1", 8,
                         "Auto-director chooses best view modes while spectating");

namespace {

// The constructor only fills fields from constants, so it depends on no other global being ready.
// Registration waits for Init.
C_QXTVCamera g_TVCamera;

// The names must match the comparisons in FireGameEvent: one added here without a branch there is
// received and ignored.
const char* const kHeardEvents[] = {"game_newmap", "qxtv_cameraman", "qxtv_fixed", "qxtv_chase",
                                    "qxtv_message"};

// Reset values.
constexpr float kDefaultFOV = 90.0f;        // degrees
constexpr float kDefaultDistance = 96.0f;   // units
// The share of the way turned in a frame is elapsed time times inertia: 3 over a 0.02 s frame
// gives 0.06.
constexpr float kDefaultInertia = 3.0f;     // per second
// Multiplied by 0.1 when the event arrives, so it comes to the same 3 per second as
// kDefaultInertia.
constexpr float kDefaultEventInertia = 30;  // tenths per second, when the event has none

// The chase camera's hull and how it follows the target.
constexpr float kChaseHull = 6.0f;              // half size of the traced box, units
constexpr uint32_t kChaseMask = 0x0200400Bu;    // solid for the camera: no monsters, no grates
// At 0.02 s a frame this is 0.64 units a frame.
constexpr float kChaseBackAwaySpeed = 32.0f;    // units/s the camera may back away
constexpr float kChasePressedDistance = 48.0f;  // units: closer than this, the camera swings
constexpr float kChaseSwingYawRate = 45.0f;     // degrees/s
constexpr float kChaseSwingPitchRate = 15.0f;   // degrees/s
constexpr float kChaseSwingPitchLimit = 45.0f;  // degrees
constexpr float kChaseSwingYawLimit = 180.0f;   // degrees
constexpr float kChaseDeadPitch = 15.0f;        // degrees of pitch looking down on a dead target
constexpr float kChasePitchLimit = 60.0f;       // degrees, both ways, with two targets

// Smoothing never stops nor jumps in one frame.
constexpr float kSmoothMin = 0.01f;
// A share of 1 lands on the goal; more would carry the angles past it after a long frame.
constexpr float kSmoothMax = 1.0f;

bool WatchingBroadcast() { return g_pEngineClient && g_pEngineClient->IsSpectatorTV(); }
bool PlayingDemo() { return g_pEngineClient && g_pEngineClient->IsPlayingDemo(); }

// Indexes come from the director's events: the entity list answers null for
// any index outside it.
C_BaseEntity* EntityAt(int32_t index) {
    // Zero stands for "no target" in the camera's fields, so it is turned away before any lookup.
    return index > 0 ? ClientEntityList().BaseEntityAtIndex(index) : nullptr;
}

const Vector& ViewOffset(Vector GameRulesViewVectors::*which) {
    // The function answers a reference, so the fallback must be static. It stands in while there
    // are no game rules or no hull table.
    static const Vector s_none;
    const C_GameRules* rules = GameRules();
    const GameRulesViewVectors* vectors = rules ? rules->GetHullTable() : nullptr;
    return vectors ? vectors->*which : s_none;
}

// Where an entity looks from: dead, ducked or standing eye height above its
// render position.
Vector EyePoint(C_BaseEntity* entity) {
    // Death is tested before ducking, so an entity that died ducked gets the dead height.
    Vector GameRulesViewVectors::*offset = &GameRulesViewVectors::m_vView;
    if (!entity->IsLiving())
        offset = &GameRulesViewVectors::m_vDeadViewHeight;
    else if (entity->m_fFlags & FL_DUCKING)
        offset = &GameRulesViewVectors::m_vDuckView;
    return entity->GetRenderPosition() + ViewOffset(offset);
}

// A dead entity does not count, even out of view, so the chase camera stays on it.
bool LivingAndDormant(C_BaseEntity* entity) { return entity->IsLiving() && entity->IsOutOfView(); }

// The player of a camera-man index. The local player never is one: it asks
// the camera for its observer mode and target, which would ask it back
// without end.
C_BasePlayer* CameraManPlayer(int32_t index) {
    if (index <= 0) return nullptr;
    // Looked up anew on each call. When the player is gone, every caller falls back to the
    // camera's own state without any field having to change.
    C_BasePlayer* player = Player_FromIndex(index);
    return player && !player->IsTheLocalPlayer() ? player : nullptr;
}

}  // namespace

C_QXTVCamera* Get_QXTVCamera() { return &g_TVCamera; }

// Reset leaves the last angle time alone, so it gets its first value here. Zero is not above zero,
// so the first smoothed change snaps.
C_QXTVCamera::C_QXTVCamera() : m_flLastAngleUpdateTime(0.0f) { Reset(); }

// ---------------------------------------------------------------------------
// Lifecycle

void C_QXTVCamera::Init() {
    // A second registration would make the manager call the camera twice
    // per event, and one Shutdown would not be enough to let it go.
    if (!m_bListening && g_pGameEventManager) {
        for (const char* name : kHeardEvents) g_pGameEventManager->AddListener(this, name, false);
        // Set only when the manager was there, so that a later Init can still register.
        m_bListening = true;
    }
    Reset();
}

void C_QXTVCamera::Shutdown() {
    if (m_bListening && g_pGameEventManager) g_pGameEventManager->RemoveListener(this);
    // Cleared even when the manager is gone, so a later Init registers afresh.
    m_bListening = false;
}

void C_QXTVCamera::Reset() {
    m_nMode = kResetMode;
    m_iCameraMan = 0;
    m_vCamOrigin = Vector();
    m_aCamAngle = QAngle();
    m_aChaseOffset = QAngle();
    m_iTarget1 = 0;
    m_iTarget2 = 0;
    m_flFOV = kDefaultFOV;
    m_flOffset = 0.0f;
    m_flDistance = kDefaultDistance;
    // Equal to the wanted distance, so the chase camera does not have to creep out from zero at
    // its back-away speed.
    m_flLastDistance = kDefaultDistance;
    m_flTheta = 0.0f;
    m_flPhi = 0.0f;
    m_flInertia = kDefaultInertia;
}

// ---------------------------------------------------------------------------
// Queries and target selection

int32_t C_QXTVCamera::CurrentMode() const {
    // GetMode differs: it answers the camera's own field even while a camera man is shown.
    if (C_BasePlayer* cameraMan = CameraManPlayer(m_iCameraMan)) return cameraMan->CurrentObserverMode();
    return m_nMode;
}

C_BaseEntity* C_QXTVCamera::PrimaryTarget() const {
    // The camera man's answer stands whatever it is; m_iTarget1 is not tried after it.
    if (C_BasePlayer* cameraMan = CameraManPlayer(m_iCameraMan)) return cameraMan->CurrentObserverTarget();
    return EntityAt(m_iTarget1);
}

C_BaseEntity* C_QXTVCamera::CameraMan() const { return CameraManPlayer(m_iCameraMan); }

void C_QXTVCamera::ChoosePrimaryTarget(int32_t index) {
    // The same target again changes nothing, so repeated chase events for one player neither snap
    // the angles nor undo the swing. Callers set mode, camera man and distance beforehand, because
    // the code below reads them.
    if (index == m_iTarget1) return;
    m_iTarget1 = index;

    const int32_t mode = CurrentMode();
    if (mode == kModeRoaming) {
        // The roaming camera starts where the chase camera would be.
        Vector origin;
        QAngle angles;
        // Follows the new target, since m_iTarget1 is already changed. A successful call also
        // leaves its result in m_vCamOrigin and m_aCamAngle.
        ComputeChaseView(origin, angles);
        if (prediction) {
            prediction->WriteViewOrigin(origin);
            prediction->WriteViewAngles(angles);
        }
    } else if (mode == kModeChase) {
        if (C_BaseEntity* target = EntityAt(index))
            if (prediction) prediction->WriteViewAngles(target->GetViewRotation());
    }

    // Nothing gathered around the old target carries over: the swing is dropped, the full distance
    // is allowed at once, and -1 makes the next smoothed angles jump instead of sweeping round.
    m_aChaseOffset = QAngle();
    m_flLastDistance = m_flDistance;
    m_flLastAngleUpdateTime = -1.0f;
}

void C_QXTVCamera::StepToNextPlayer(bool backwards) {
    const int32_t slots = g_pGlobals ? g_pGlobals->maxClients : 0;
    // A target that is no player slot counts as slot 1, so the walk forwards looks at slot 2 first
    // and the walk backwards at the last slot.
    const int32_t start = m_iTarget1 >= 1 && m_iTarget1 <= slots ? m_iTarget1 : 1;
    int32_t index = start;
    // Without slots the walk would never come back to its start.
    if (slots >= 1) {
        for (;;) {
            index += backwards ? -1 : 1;
            // The slots form a ring: with 4 of them, forwards from 4 gives 5 and wraps to 1,
            // backwards from 1 gives 0 and wraps to 4.
            if (index < 1) index = slots;
            if (index > slots) index = 1;
            // Tested before the player, so the walk ends after one round at most, even when nobody
            // fits. The index is then the start again.
            if (index == start) break;
            C_BasePlayer* player = Player_FromIndex(index);
            if (player && player->CurrentObserverMode() == 0) break;
        }
    }
    ChoosePrimaryTarget(index);
}

// ---------------------------------------------------------------------------
// Angles

void C_QXTVCamera::SetCameraAngles(const QAngle& angles) {
    m_aCamAngle = angles;
    Normalize_Angles(m_aCamAngle);
    // With the time stamped, a later smoothed change blends on from these angles instead of
    // snapping.
    m_flLastAngleUpdateTime = engineglobals::RealTime();
}

void C_QXTVCamera::SmoothCameraAngles(const QAngle& goal) {
    const float now = engineglobals::RealTime();
    if (m_flLastAngleUpdateTime > 0.0f) {
        // With inertia 3 and 0.02 s gone, t is 0.06, so a goal 50 degrees away comes about 3
        // degrees nearer. The next frame takes its share of what is left, so the turn slows
        // towards the goal.
        float t = (now - m_flLastAngleUpdateTime) * m_flInertia;
        if (t < kSmoothMin) t = kSmoothMin;
        if (t > kSmoothMax) t = kSmoothMax;
        // Copied because the result is written into the very field the turn starts from.
        const QAngle from = m_aCamAngle;
        Interpolate_Angles(from, goal, t, m_aCamAngle);
    } else {
        m_aCamAngle = goal;
    }
    m_flLastAngleUpdateTime = now;
}

// ---------------------------------------------------------------------------
// Views

void C_QXTVCamera::ComputeView(Vector& origin, QAngle& angles, float& fov) {
    if (C_BasePlayer* cameraMan = CameraManPlayer(m_iCameraMan)) {
        // The camera man's view also yields clip distances. This camera has nowhere to pass them
        // on, so they are dropped.
        float zNear = 0.0f;
        float zFar = 0.0f;
        cameraMan->ComputeView(origin, angles, zNear, zFar, fov);
        cameraMan->PlaceViewModels(origin, angles);
        return;
    }
    // Outputs a view has no value for keep what the caller put in, as they do for an unlisted
    // mode, so all three must be filled before the call. The chase view never writes fov.
    switch (m_nMode) {
        case kModeFixed:
            ComputeFixedView(origin, angles, fov);
            break;
        case kModeInEye:
            ComputeInEyeView(origin, angles, fov);
            break;
        case kModeChase:
            ComputeChaseView(origin, angles);
            break;
        case kModeRoaming:
            ComputeRoamingView(origin, angles, fov);
            break;
        default:
            break;
    }
}

void C_QXTVCamera::ComputeRoamingView(Vector& origin, QAngle& angles, float& fov) {
    C_BasePlayer* player = C_BasePlayer::LocalPlayer();
    if (!player) return;
    origin = player->GetViewPoint();
    angles = player->GetViewRotation();
    fov = player->CurrentFOV();
    // Kept in the fields too, so that the getters report what is shown and a later smoothed view
    // starts from it.
    m_vCamOrigin = origin;
    m_aCamAngle = angles;
    m_flFOV = fov;
}

void C_QXTVCamera::ComputeFixedView(Vector& origin, QAngle& angles, float& fov) {
    // Written before the target is looked up, so a fixed camera without a target still shows the
    // place and angles it was given.
    origin = m_vCamOrigin;
    angles = m_aCamAngle;
    fov = m_flFOV;
    C_BaseEntity* target = EntityAt(m_iTarget1);
    if (!target) return;
    // Turns towards the target; the new angles show in the next frame.
    QAngle goal;
    // Aims at standing eye height even when the target ducks or is dead, unlike EyePoint, so the
    // view does not dip with it.
    Vector_ToAngles(target->GetWorldPosition() + ViewOffset(&GameRulesViewVectors::m_vView) - m_vCamOrigin,
                    goal);
    SmoothCameraAngles(goal);
}

void C_QXTVCamera::ComputeInEyeView(Vector& origin, QAngle& angles, float& fov) {
    C_BasePlayer* player = Player_FromIndex(m_iTarget1);
    if (!player) return;
    // A dead player has no eyes to look through, so the chase camera takes over while m_nMode
    // stays in-eye. The field of view is then left to the caller.
    if (!player->IsLiving()) {
        ComputeChaseView(origin, angles);
        return;
    }
    const QAngle eyeAngles = player->GetViewRotation();
    const Vector eyeOrigin = player->GetWorldPosition() + ViewOffset((player->m_fFlags & FL_DUCKING)
                                                                         ? &GameRulesViewVectors::m_vDuckView
                                                                         : &GameRulesViewVectors::m_vView);
    origin = eyeOrigin;
    angles = eyeAngles;
    fov = player->CurrentFOV();
    // The view models are placed for the same eye as the view, or they would not line up with it.
    player->PlaceViewModels(eyeOrigin, eyeAngles);
    if (C_BaseViewModel* viewModel = player->GetHandViewModel(0)) viewModel->RefreshVisibility();
}

void C_QXTVCamera::ComputeChaseView(Vector& origin, QAngle& angles) {
    // The viewer's own angles and choices win while the director is off.
    const bool manual = spec_autodirector.GetInt() == 0;
    if (m_iTarget1 == 0) return;
    C_BaseEntity* target = PrimaryTarget();
    // On this return origin and angles stay as the caller set them.
    if (!target || LivingAndDormant(target)) return;

    Vector eye = EyePoint(target);

    // The base direction has three sources. With the director off it is the viewer's angles; with
    // a usable second target it runs from the first eye to the second, so the camera behind the
    // first has the second ahead; otherwise it is the target's yaw, held level.
    QAngle base;
    C_BaseEntity* second = nullptr;
    bool haveBase = false;
    if (m_iTarget2 > 0 && m_iTarget2 != m_iTarget1) {
        if (manual) {
            if (g_pEngineClient) g_pEngineClient->GetViewAngles(base);
            haveBase = true;
        } else if (C_BaseEntity* candidate = EntityAt(m_iTarget2);
                   candidate && !LivingAndDormant(candidate)) {
            Vector_ToAngles(EyePoint(candidate) - eye, base);
            base.z = 0.0f;
            second = candidate;
            haveBase = true;
        }
    }
    if (!haveBase) {
        if (manual) {
            if (g_pEngineClient) g_pEngineClient->GetViewAngles(base);
        } else {
            base = QAngle(0.0f, target->GetViewRotation().y, 0.0f);
        }
    }

    if (!manual) {
        // A dead target gets a fixed downward pitch in place of the director's. The yaw is added
        // either way: a target facing 90 with a theta of 30 gives 120.
        base.x += target->IsLiving() ? m_flPhi : kChaseDeadPitch;
        base.y += m_flTheta;
    }

    // The swing moves only where the camera stands; the camera angles below are made from base,
    // without it.
    const QAngle directionAngles(base.x + m_aChaseOffset.x, base.y + m_aChaseOffset.y,
                                 base.z + m_aChaseOffset.z);
    Vector direction;
    QAngle_ToForward(directionAngles, direction);
    g_FastMath.Normalize(direction);
    Vector camera;
    // Steps backwards from the eye: eye (0, 0, 64), direction (1, 0, 0) and distance 96 give (-96,
    // 0, 64).
    Vector_AddScaled(eye, -m_flDistance, direction, camera);

    // Raised only after the wanted position was taken, so the offset lifts the start of the trace
    // and the point distances are measured from, not the wanted position itself.
    eye.z += m_flOffset;

    TraceResult trace;
    // A box instead of a line, so that the camera's centre stops about 6 units short of a wall
    // behind it.
    const Vector hullMins(-kChaseHull, -kChaseHull, -kChaseHull);
    const Vector hullMaxs(kChaseHull, kChaseHull, kChaseHull);
    // Must be paired with the pop below; a return between the two would leave the setting pushed.
    C_BaseEntity::PushAbsRecomputeEnabled(false);
    Trace_Hull(eye, camera, hullMins, hullMaxs, kChaseMask, target, 0, &trace);
    C_BaseEntity::PopAbsRecomputeEnabled();
    const Vector reached = trace.endpos - eye;
    const float distance = g_FastMath.Sqrt(DotProduct(reached, reached));

    // The camera moves in at once but backs away slowly. If it was at 40 units and the wall behind
    // it vanishes, a 0.02 s frame allows 40.64, even when the trace reached 96.
    const float allowed = m_flLastDistance + engineglobals::FrameTime() * kChaseBackAwaySpeed;
    m_flLastDistance = allowed;
    if (distance > allowed) {
        Vector_AddScaled(eye, -allowed, direction, camera);
    } else {
        if (!manual && distance < kChasePressedDistance) {
            // Pressed against something: swing round and up to find room.
            const float frameTime = engineglobals::FrameTime();
            // A 0.02 s frame adds 0.9 degrees of yaw and 0.3 of pitch, so the pitch reaches its
            // limit after 3 seconds. The swing stays when room returns, until a new target or a
            // reset clears it.
            if (m_flPhi > 0.0f && m_aChaseOffset.y > -kChaseSwingYawLimit)
                m_aChaseOffset.y -= frameTime * kChaseSwingYawRate;
            else if (m_aChaseOffset.y < kChaseSwingYawLimit)
                m_aChaseOffset.y += frameTime * kChaseSwingYawRate;
            if (m_aChaseOffset.x < kChaseSwingPitchLimit)
                m_aChaseOffset.x += frameTime * kChaseSwingPitchRate;
        }
        m_flLastDistance = distance;
        camera = trace.endpos;
    }

    // The index alone is enough: if the second entity cannot be used this frame, the view still
    // turns smoothly instead of snapping.
    if (m_iTarget2 > 0 && !manual) {
        if (second) {
            // Both targets in view: look at the point between them.
            const Vector between = (eye + EyePoint(second)) / 2.0f;
            QAngle towards;
            Vector_ToAngles(between - camera, towards);
            // Only the yaw is taken; the pitch stays the one chosen above.
            base.y = towards.y;
        }
        // Must come before the limits: a pitch of 350 means -10, yet unnormalized it would be cut
        // to 60.
        Normalize_Angles(base);
        if (base.x < -kChasePitchLimit) base.x = -kChasePitchLimit;
        if (base.x > kChasePitchLimit) base.x = kChasePitchLimit;
        SmoothCameraAngles(base);
    } else {
        SetCameraAngles(base);
    }

    m_vCamOrigin = camera;
    origin = camera;
    // Read back from the field, because smoothing may have stopped short of base.
    angles = m_aCamAngle;
}

// ---------------------------------------------------------------------------
// Roaming from the viewer's commands

void C_QXTVCamera::OnUserCommand(CUserCmd* command) {
    if (!command || !PlayingDemo() || !WatchingBroadcast() || !prediction) return;

    Vector origin;
    prediction->ReadViewOrigin(origin);

    float factor = sv_specspeed.GetFloat();
    // Taken before the speed button halves the factor, so the button slows the movement without
    // lowering the limit.
    const float topSpeed = factor * sv_maxspeed.GetFloat();

    Vector forward, right, up;
    QAngle_ToBasis(command->view_angles, &forward, &right, &up);
    if (command->buttons & BTN_SPEED) factor *= 0.5f;
    g_FastMath.Normalize(forward);
    g_FastMath.Normalize(right);

    Vector velocity = forward * (factor * command->forward_move) + right * (factor * command->side_move);
    // Upward movement follows the world's vertical, however the view is pitched.
    velocity.z += factor * command->up_move;

    const float speed = g_FastMath.Sqrt(DotProduct(velocity, velocity));
    // Scales the whole vector, so the direction survives: with a limit of 960, a speed of 1200 is
    // multiplied by 0.8.
    if (speed > topSpeed) velocity = velocity * (topSpeed / speed);

    const float tick = g_pGlobals ? g_pGlobals->interval_per_tick : 0.0f;
    // One command moves the camera by one tick: 960 units/s at 0.015 s is 14.4 units. Nothing is
    // traced, so walls do not stop it.
    Vector_AddScaled(origin, tick, velocity, origin);
    prediction->WriteViewOrigin(origin);
}

// ---------------------------------------------------------------------------
// The director's events

void C_QXTVCamera::FireGameEvent(IGameEvent* event) {
    if (!event || !WatchingBroadcast()) return;
    const char* name = event->GetName();
    if (!name) return;

    if (std::strcmp(name, "game_newmap") == 0) {
        // Comes first, because it would put the fixed mode back over the roaming mode set below.
        Reset();
        if (CBaseViewport* viewport = Get_Viewport()) {
            if (PlayingDemo()) {
                viewport->SetPanelShown("specmenu", true);
                m_nMode = kModeRoaming;
            } else {
                viewport->SetPanelShown("specgui", true);
            }
        }
    } else if (std::strcmp(name, "qxtv_message") == 0) {
        ShowMessage(event->GetString("text", ""));
    } else if (std::strcmp(name, "qxtv_cameraman") == 0) {
        Reset();
        // Shown only while the index finds no usable player; otherwise the camera man's own mode
        // answers.
        m_nMode = kModeRoaming;
        m_iCameraMan = event->GetInt("index", 0);
    } else if (std::strcmp(name, "qxtv_fixed") == 0) {
        // The field of view is read on entering the mode; further fixed events move the camera and
        // keep it.
        if (m_nMode != kModeFixed) {
            m_nMode = kModeFixed;
            m_flFOV = event->GetFloat("fov", 0.0f);
        }
        // Cleared before the target is chosen, since ChoosePrimaryTarget asks CurrentMode, which
        // would answer with the camera man's mode.
        m_iCameraMan = 0;
        m_vCamOrigin =
            Vector(static_cast<float>(event->GetInt("posx", 0)), static_cast<float>(event->GetInt("posy", 0)),
                   static_cast<float>(event->GetInt("posz", 0)));
        // Here theta is the pitch and phi the yaw, the other way round from the chase event.
        const QAngle goal(static_cast<float>(event->GetInt("theta", 0)),
                          static_cast<float>(event->GetInt("phi", 0)), 0.0f);
        ChoosePrimaryTarget(event->GetInt("target", 0));
        // Set here as well, because ChoosePrimaryTarget returns early when the target is
        // unchanged.
        if (m_iTarget1 > 0)
            m_flLastAngleUpdateTime = -1.0f;  // the first frame snaps to the target
        else
            SetCameraAngles(goal);
    } else if (std::strcmp(name, "qxtv_chase") == 0) {
        const bool inEye = spec_autodirector.GetInt() != 0 && event->GetInt("ineye", 0) != 0;
        m_nMode = inEye ? kModeInEye : kModeChase;
        m_iCameraMan = 0;
        m_iTarget2 = event->GetInt("target2", 0);
        // Values the event lacks keep their present setting. The distance must be in place before
        // ChoosePrimaryTarget copies it to the last distance.
        m_flDistance = event->GetFloat("distance", m_flDistance);
        m_flOffset = event->GetFloat("offset", m_flOffset);
        m_flTheta = event->GetFloat("theta", m_flTheta);
        m_flPhi = event->GetFloat("phi", m_flPhi);
        m_flFOV = kDefaultFOV;
        m_flInertia = event->GetFloat("inertia", kDefaultEventInertia) * 0.1f;
        // Written as a negation so that a NaN is replaced too, along with zero and negative rates.
        if (!(m_flInertia > 0.0f)) m_flInertia = kDefaultInertia;
        ChoosePrimaryTarget(event->GetInt("target1", 0));
    }
}

void C_QXTVCamera::ShowMessage(const char* text) {
    // The text is shown as it is: it never becomes a format.
    char16_t wide[kMessageChars];
    // Leaves an empty message should the conversion below write nothing.
    wide[0] = u'\0';
    const char* looked = hudtextmessage ? hudtextmessage->LookupString(text) : text;
    if (!looked) looked = "";
    tessel::ILocalizeService* localize = tessel::GetLocalizeService();
    const char16_t* token = localize ? localize->Find(looked) : nullptr;
    int32_t n = 0;
    if (token) {
        for (; n < kMessageChars - 1 && token[n] != u'\0'; ++n) wide[n] = token[n];
        wide[n] = u'\0';
    } else if (localize) {
        // The size is in bytes, not characters: 1024 two-byte characters are 2048.
        n = localize->ConvertNarrowToWide(looked, wide, static_cast<int32_t>(sizeof wide));
    } else {
        // Each byte passes through unsigned char, so 0xE9 widens to 0x00E9 and not, where char is
        // signed, to 0xFFE9.
        for (; n < kMessageChars - 1 && looked[n] != '\0'; ++n)
            wide[n] = static_cast<char16_t>(static_cast<unsigned char>(looked[n]));
        wide[n] = u'\0';
    }
    for (int32_t i = 0; i < kMessageChars && wide[i] != u'\0'; ++i)
        if (wide[i] == u'\r') wide[i] = u'\n';
    Get_CenterPrint()->Print(wide);
}
