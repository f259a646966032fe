#include "effects/wind.h"

#include <cmath>
#include <cstddef>
#include <limits>

#include "engine/globals.h"
#include "entities/networkedfactory.h"
#include "frame/engineinterfaces.h"
#include "frame/netclasses.h"
#include "frame/recvprops.h"
#include "math/mathlib.h"

Vector g_EnvWindVector(0.0f, 0.0f, 0.0f);

void ResetEnvWind() { g_EnvWindVector = Vector(0.0f, 0.0f, 0.0f); }

void EnvWindShared_ResetAll() { ResetEnvWind(); }

void GetEnvWind(float, Vector& out) { out = g_EnvWindVector; }

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
#define SHARED_FIELD(field) static_cast<int32_t>(offsetof(CEnvWindShared, field))

// clang-format off
BEGIN_NET_RECV_TABLE(DT_EnvWindShared)
    NetProp_Int("m_iMinWind", SHARED_FIELD(m_iMinWind)),
    NetProp_Int("m_iMaxWind", SHARED_FIELD(m_iMaxWind)),
    NetProp_Int("m_iMinGust", SHARED_FIELD(m_iMinGust)),
    NetProp_Int("m_iMaxGust", SHARED_FIELD(m_iMaxGust)),
    NetProp_Float("m_flMinGustDelay", SHARED_FIELD(m_flMinGustDelay)),
    NetProp_Float("m_flMaxGustDelay", SHARED_FIELD(m_flMaxGustDelay)),
    NetProp_Int("m_iGustDirChange", SHARED_FIELD(m_iGustDirChange)),
    NetProp_Int("m_iWindSeed", SHARED_FIELD(m_iWindSeed)),
    NetProp_Int("m_iInitialWindDir", SHARED_FIELD(m_iInitialWindDir)),
    NetProp_Float("m_flInitialWindSpeed", SHARED_FIELD(m_flInitialWindSpeed)),
    NetProp_Float("m_flStartTime", SHARED_FIELD(m_flStartTime)),
    NetProp_Float("m_flGustDuration", SHARED_FIELD(m_flGustDuration)),
END_NET_RECV_TABLE()

BEGIN_NET_RECV_TABLE(DT_EnvWind)
    NetProp_DataTable("baseclass", 0, 0, &DT_BaseEntity::g_RecvTable),
    NetProp_DataTable("m_EnvWindShared", static_cast<int32_t>(offsetof(C_EnvWind, m_EnvWindShared)), 0,
                      &DT_EnvWindShared::g_RecvTable),
END_NET_RECV_TABLE()
// clang-format on

#undef SHARED_FIELD
#pragma GCC diagnostic pop

namespace {

NetClassEntry g_EnvWindClass("CEnvWind", &C_EnvWind::CreateNetworked, nullptr, &DT_EnvWind::g_RecvTable);

// The low 16 bits of trunc(value), defined for every float: NaN gives 0 and
// values past the integer range keep the low bits of their exact integer
// part, as a wide enough integer would.
int32_t TruncatedLow16(float value) {
    if (!std::isfinite(value)) return 0;
    const double whole = std::trunc(static_cast<double>(value));
    if (std::fabs(whole) < 2147483648.0) return static_cast<int32_t>(whole) & 0xFFFF;
    double low = std::fmod(whole, 65536.0);
    if (low < 0.0) low += 65536.0;
    return static_cast<int32_t>(low) & 0xFFFF;
}

}  // namespace

int32_t EnvWind_WrapDirection(int32_t direction, int32_t turn) {
    // The sum is formed wide: both come from the server and may be anything.
    const float degrees = static_cast<float>(static_cast<int64_t>(direction) + turn);
    const int32_t angle16 = TruncatedLow16(degrees * 182.04445f);
    return static_cast<int32_t>(static_cast<float>(angle16) * 0.0054931640625f);
}

// ============================================================================
// The shared simulation
// ============================================================================

void CEnvWindShared::Init(int32_t entityIndex, int32_t seed, float startTime, int32_t initialDirection,
                          float initialSpeed) {
    m_iEntIndex = entityIndex;
    m_flWindAngleVariation = 1.0f;
    m_flWindSpeedVariation = 1.0f;
    m_flVariationTime = m_flSimTime = m_flSwitchTime = startTime;
    m_Stream.SetSeed(seed);
    m_WindVariationStream.SetSeed(seed);
    m_iWindDir = initialDirection;
    m_flWindSpeed = m_flAveWindSpeed = initialSpeed;
    // The first switch ends a gust.
    m_bGusting = true;
    m_bSwitchesStalled = false;
}

void CEnvWindShared::UpdateWindVariation(float time) {
    for (int32_t n = 0; n < kMaxVariationsPerStep && time >= m_flVariationTime; ++n) {
        m_flWindAngleVariation = m_WindVariationStream.RandomFloat(-10.0f, 10.0f);
        m_flWindSpeedVariation = 1.0f + m_WindVariationStream.RandomFloat(-0.2f, 0.2f);
        const float next = m_flVariationTime + kVariationInterval;
        // Far from zero a tenth of a second is below the float's step: the
        // time would stand still and the loop never end.
        // The jitter then holds until the next representable time.
        if (!(next > m_flVariationTime)) {
            m_flVariationTime = std::nextafter(time, std::numeric_limits<float>::infinity());
            break;
        }
        m_flVariationTime = next;
    }
}

float CEnvWindShared::StepWind(float time) {
    UpdateWindVariation(time);
    // Still behind: publish nothing until the jitter has caught up.
    const bool variationBehind = time >= m_flVariationTime;

    for (int32_t switches = 0;;) {
        const float elapsed = time - m_flSimTime;
        const float interval = m_flSwitchTime - m_flSimTime;
        const bool switchDue = !m_bSwitchesStalled && elapsed > interval;
        // Out of work for this step: stop before the speed moves, so that
        // the next step redoes this one in full.
        if (switchDue && switches >= kMaxSwitchesPerStep) return time + 0.01f - engineglobals::Now();
        const float step = switchDue ? interval : elapsed;

        if (m_flAveWindSpeed > m_flWindSpeed) {
            m_flWindSpeed += step * kRiseRate;
            if (m_flWindSpeed > m_flAveWindSpeed) m_flWindSpeed = m_flAveWindSpeed;
        } else if (m_flAveWindSpeed < m_flWindSpeed) {
            m_flWindSpeed -= step * kFallRate;
            if (m_flWindSpeed < m_flAveWindSpeed) m_flWindSpeed = m_flAveWindSpeed;
        }

        if (!switchDue) break;
        ++switches;

        m_flSimTime = m_flSwitchTime;
        const float before = m_flSwitchTime;
        if (m_bGusting) {
            m_flAveWindSpeed = static_cast<float>(m_Stream.RandomInt(m_iMinWind, m_iMaxWind));
            m_bGusting = false;
            m_flSwitchTime += m_flMinGustDelay + m_Stream.RandomFloat(0.0f, m_flMaxGustDelay);
        } else {
            m_flAveWindSpeed = static_cast<float>(m_Stream.RandomInt(m_iMinGust, m_iMaxGust));
            const int32_t turn = m_Stream.RandomInt(-m_iGustDirChange, m_iGustDirChange);
            m_bGusting = true;
            m_iWindDir = EnvWind_WrapDirection(m_iWindDir, turn);
            m_flSwitchTime += m_flGustDuration;
        }
        // A switch that does not move the switch time on would repeat
        // forever; the wind then keeps this switch's target.
        if (!(m_flSwitchTime > before)) m_bSwitchesStalled = true;
    }

    m_flSimTime = time;
    if (!variationBehind) {
        const float yaw = (static_cast<float>(m_iWindDir) + m_flWindAngleVariation) * (MATH_PI / 180.0f);
        const float speed = m_flWindSpeedVariation * m_flWindSpeed;
        g_EnvWindVector = Vector(std::cos(yaw) * speed, std::sin(yaw) * speed, 0.0f);
    }
    return time + 0.01f - engineglobals::Now();
}

// ============================================================================
// The wind entity
// ============================================================================

IClientNetworkable* C_EnvWind::CreateNetworked(int32_t entityIndex, int32_t serial) {
    return CreateNetworkedEntity<C_EnvWind>(entityIndex, serial);
}

NetClassEntry* C_EnvWind::GetNetClassEntry() { return &g_EnvWindClass; }

void C_EnvWind::OnDataChanged(int32_t updateType) {
    CEnvWindShared& w = m_EnvWindShared;
    w.Init(index, w.m_iWindSeed, w.m_flStartTime, w.m_iInitialWindDir, w.m_flInitialWindSpeed);
    ScheduleClientThink(0.0f);
    C_BaseEntity::OnDataChanged(updateType);
}

void C_EnvWind::ClientThink() { ScheduleClientThink(m_EnvWindShared.StepWind(engineglobals::Now())); }
