// The local player's screen effects: each frame its networked state picks
// the overlay passes of the game's view renderer (larva view, boost sharpen,
// speed blur, burrow blur, sensor vision), and its damage effect starts and
// fades a flash, a dilation or a darkening of the screen.
#include <cmath>
#include <cstdint>

#include "engine/globals.h"
#include "frame/engineinterfaces.h"
#include "frame/gamemovement.h"
#include "game/player/qm_player.h"
#include "game/weapons/weapon_ant_worker_sensor.h"
#include "game/world/viewrender.h"
#include "math/mathlib.h"

namespace {

// Moving this fast along any one axis (units/s, falling included) blurs the
// view; a diagonal run below it on every axis does not.
constexpr float kSpeedBlurThreshold = 700.0f;
// The blur's trail takes in the frame at most this often (s), at this alpha.
constexpr float kSpeedBlurRefresh = 0.03f;
constexpr float kSpeedBlurRefreshAlpha = 0.3f;
// Seconds of boost it takes the sharpen to reach its strongest.
constexpr float kBoostSharpenMax = 2.0f;
constexpr int32_t kStatus2Boost = 0x2;

// A damage flash starts at this alpha; flashes lose this much strength a
// second while their colour climbs back by as much, so a flash lasts about
// four seconds.
constexpr float kFlashStartAlpha = 0.75f;
constexpr float kFadeRate = 0.25f;
// Flash colour factors at the pulse's mean.
constexpr float kFlashMain = 0.78f;
constexpr float kFlashBlue = 0.65f;
// Dilation of the upside-down effect at the pulse's mean.
constexpr float kDilateSize = 2.0f;
// Alpha bytes of the fades at full strength while they run.
constexpr float kDarkFadeAlpha = 224.0f;
constexpr float kRedFadeAlpha = 64.0f;

// m_damage_effect values.
constexpr int32_t kEffectNone = 0;
constexpr int32_t kEffectRedFlash = 1;    // controls inverted, red flash
constexpr int32_t kEffectGreenFlash = 2;  // controls inverted, green flash
constexpr int32_t kEffectDarkFade = 3;    // the screen darkens and blurs, then clears
constexpr int32_t kEffectRedFade = 5;     // a red veil that clears

// The ant worker's class id, the only one that carries the sensor.
constexpr int32_t kClassAntWorker = 1;
constexpr int32_t kButtonAttack = 0x1;

// The pulse the flashes and the dilation breathe with: one beat a second.
float Pulse(float now) { return 0.85f + 0.25f * std::sin(MATH_TWO_PI * now); }

}  // namespace

void c_qm_player::draw_screen_effects(qm::view::render* renderer) {
    const float now = g_pGlobals ? g_pGlobals->curtime : 0.0f;
    const float dt = g_pGlobals ? g_pGlobals->frametime : 0.0f;

    // The larva view starts only when a playing larva is free to move, and
    // then holds whatever happens to its team or flags until the status moves on.
    if (!m_larva_view) {
        if (m_status == qm::player::kStatusLarva && GetTeamNumber() >= qm::player::kFirstPlayingTeam &&
            (m_fFlags & FL_FROZEN) == 0) {
            m_larva_view = true;
            m_larva_view_start = now;
        }
    } else if (m_status != qm::player::kStatusLarva) {
        m_larva_view = false;
    }

    const bool third_person = in_third_person();
    C_BaseCombatWeapon* weapon = GetHeldWeapon();
    // A camera that came back from third person left the hands hidden.
    if (IsLiving() && !third_person && weapon && !weapon->IsShownInHand()) weapon->TakeOut();

    if (!renderer) return;

    C_WeaponAntWorkerSensor* sensor = nullptr;
    if (m_current_class == kClassAntWorker && (m_nButtons & kButtonAttack) != 0)
        sensor = dynamic_cast<C_WeaponAntWorkerSensor*>(weapon);

    // A larva sees through its own tint only: boost and speed stand still
    // until it hatches, and resume from where they were.
    if (!m_larva_view) {
        if (m_status2 & kStatus2Boost) {
            m_boost_sharpen = std::fmin(m_boost_sharpen + dt, kBoostSharpenMax);
        } else if (m_boost_sharpen != 0.0f) {
            m_boost_sharpen = std::fmax(m_boost_sharpen - dt, 0.0f);
        }

        RecomputeWorldVelocity();
        const Vector& velocity = GetWorldVelocity();
        const bool fast = std::fabs(velocity.x) >= kSpeedBlurThreshold ||
                          std::fabs(velocity.y) >= kSpeedBlurThreshold ||
                          std::fabs(velocity.z) >= kSpeedBlurThreshold;
        if (GetTeamNumber() >= qm::player::kFirstPlayingTeam && !sensor && m_boost_sharpen == 0.0f && fast) {
            if (m_speed_blur != 1.0f) {
                // The trail starts from this very frame.
                if (m_speed_blur == 0.0f) renderer->snapshot();
                m_speed_blur = std::fmin(m_speed_blur + dt, 1.0f);
            }
        } else if (m_speed_blur > 0.0f) {
            m_speed_blur = std::fmax(m_speed_blur - dt, 0.0f);
        }

        if (m_speed_blur > 0.0f)
            renderer->speed_blur(kSpeedBlurRefresh, m_speed_blur, kSpeedBlurRefreshAlpha);
        if (m_boost_sharpen != 0.0f) renderer->sharpen(m_boost_sharpen);
    }

    if (m_status == qm::player::kStatusBurrowed) {
        renderer->gaussian_blur(4.0f);
        renderer->sepia();
    }

    if (!third_person && m_larva_view) {
        const float larva = qm::player::larva_time(m_current_class);
        const float elapsed = now - m_larva_view_start;
        if (larva > 0.0f && elapsed > 0.0f) renderer->larva_tint(GetTeamNumber(), elapsed / larva);
    }

    if (sensor && sensor->m_active != 0) {
        renderer->sobel(1.0f);
        renderer->sensor_vision();
    }

    const int32_t want = m_damage_effect;
    const float additive[3] = {0.0f, 0.0f, 0.0f};
    if (m_effect_shown != want) {
        // A new effect starts.
        switch (want) {
            case qm::player::kDamageEffectUpsideDown:
                renderer->dilate(kDilateSize * Pulse(now));
                m_effect_shown = want;
                break;
            case kEffectRedFlash:
            case kEffectGreenFlash: {
                m_effect_intensity = kFlashStartAlpha;
                renderer->flash(kFlashStartAlpha, true);
                const float pulse = Pulse(now);
                if (want == kEffectGreenFlash) {
                    m_effect_color[0] = 0.0f;
                    m_effect_color[1] = kFlashMain * pulse;
                    m_effect_color[2] = 0.0f;
                } else {
                    m_effect_color[0] = kFlashMain * pulse;
                    m_effect_color[1] = 0.0f;
                    m_effect_color[2] = kFlashBlue * pulse;
                }
                renderer->color(additive, m_effect_color);
                m_effect_shown = want;
                m_effect_intensity -= kFadeRate * dt;
                break;
            }
            case kEffectDarkFade:
            case kEffectRedFade:
                m_effect_intensity = 1.0f;
                // An end time that is no time at all gives a fade with
                // nothing left to show after this frame.
                m_effect_fade_time =
                    std::isfinite(m_damage_effect_timeout) ? m_damage_effect_timeout - now : 0.0f;
                if (want == kEffectDarkFade)
                    renderer->fade(0, 0, 0, 192);
                else
                    renderer->fade(192, 0, 0, 64);
                m_effect_shown = want;
                break;
            default:
                // No effect (0) or one this client does not know: nothing
                // starts and whatever was shown keeps its place.
                break;
        }
        return;
    }

    switch (m_effect_shown) {
        case kEffectRedFlash:
        case kEffectGreenFlash: {
            for (float& component : m_effect_color) component += kFadeRate * dt;
            m_effect_intensity -= kFadeRate * dt;
            if (m_effect_intensity > 0.0f) renderer->flash(m_effect_intensity, false);
            for (float& component : m_effect_color) component = std::fmin(component, 1.0f);
            renderer->color(additive, m_effect_color);
            if (m_effect_color[0] == 1.0f && m_effect_color[1] == 1.0f && m_effect_color[2] == 1.0f)
                m_effect_shown = kEffectNone;
            break;
        }
        case qm::player::kDamageEffectUpsideDown:
            renderer->dilate(kDilateSize * Pulse(now));
            break;
        case kEffectDarkFade:
        case kEffectRedFade: {
            // A fade whose end had passed when it began has nothing to show;
            // it stays the shown effect until the server changes it.
            if (!(m_effect_fade_time > 0.0f)) break;
            if (now < m_damage_effect_timeout) {
                m_effect_intensity = (m_damage_effect_timeout - now) / m_effect_fade_time;
                if (m_effect_shown == kEffectDarkFade) {
                    renderer->fade(0, 0, 0, ByteTruncNaNToZero(kDarkFadeAlpha * m_effect_intensity));
                    renderer->blur(2.0f * m_effect_intensity);
                } else {
                    renderer->fade(192, 0, 0, ByteTruncNaNToZero(kRedFadeAlpha * m_effect_intensity));
                }
            } else {
                m_effect_shown = kEffectNone;
            }
            break;
        }
        default:
            break;
    }
}
