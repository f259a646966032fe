#include "effects/c_waterbullet.h"

#include <cmath>

#include "entities/networkedfactory.h"
#include "frame/enginerandomdraw.h"
#include "frame/netclasses.h"
#include "frame/recvprops.h"
#include "math/fastmath.h"
#include "math/mathlib.h"

// clang-format off
BEGIN_NET_RECV_TABLE(DT_WaterBullet)
    NetProp_DataTable("baseclass", 0, 0, &DT_BaseAnimating::g_RecvTable),
END_NET_RECV_TABLE()
// clang-format on

namespace {

NetClassEntry g_WaterBulletClass("CWaterBullet", &C_WaterBullet::CreateNetworked, nullptr,
                                 &DT_WaterBullet::g_RecvTable);

constexpr float kTrailJitter = 2.5f;     // units each way on each axis
constexpr float kTrailSpeed = 64.0f;     // units/s along the bullet's way
constexpr float kTrailRise = 32.0f;      // units/s upwards
constexpr float kSplashDieTime = 0.2f;   // seconds
constexpr uint8_t kSplashStartAlpha = 128;
constexpr uint8_t kSplashStartSize = 2;
constexpr uint8_t kSplashEndSize = 8;

}  // namespace

IClientNetworkable* C_WaterBullet::CreateNetworked(int32_t entityIndex, int32_t serial) {
    return CreateNetworkedEntity<C_WaterBullet>(entityIndex, serial);
}

NetClassEntry* C_WaterBullet::GetNetClassEntry() { return &g_WaterBulletClass; }

void C_WaterBullet::OnDataChanged(int32_t updateType) {
    C_BaseAnimating::OnDataChanged(updateType);
    if (updateType != DATA_UPDATE_CREATED) return;
    m_pEmitter = CSimpleEmitter::Create("FX_Bubble");
    const Vector& origin = GetWorldPosition();
    if (m_pEmitter) m_pEmitter->SetSortOrigin(origin);
    m_vecLastOrigin = origin;
}

void C_WaterBullet::PostDataUpdate(int32_t updateType) {
    // The bullet has no parent: the received origin is where it now is, a
    // step before the base makes it the entity's own.
    EmitTrail(GetReceivedPosition());
    C_BaseAnimating::PostDataUpdate(updateType);
}

int32_t C_WaterBullet::TrailSteps(float length) {
    if (!std::isfinite(length)) return 0;
    const float steps = kBubblesPerUnit * length;
    // Compared as a float: a teleport's length would overflow the integer.
    if (steps >= static_cast<float>(kMaxTrailSteps)) return kMaxTrailSteps;
    const int32_t n = static_cast<int32_t>(steps);
    return n < 1 ? 1 : n;
}

void C_WaterBullet::EmitTrail(const Vector& current) {
    // The first update comes before the emitter exists; it starts the trail.
    if (!m_pEmitter) return;
    Vector direction = current - m_vecLastOrigin;
    const float length = Vector_NormalizeInline(direction);
    const int32_t steps = TrailSteps(length);
    if (steps == 0) {
        // A jump too far to measure draws nothing, and the next trail starts
        // from here rather than measuring it again.
        m_vecLastOrigin = current;
        return;
    }
    const float step = length / static_cast<float>(steps);

    const PMaterialHandle bubble = m_pEmitter->FindParticleMaterial("effects/bubble");
    const PMaterialHandle splash = m_pEmitter->FindParticleMaterial("effects/splash2");
    const Vector velocity = direction * kTrailSpeed + Vector(0.0f, 0.0f, kTrailRise);
    for (int32_t i = 0; i < steps; ++i) {
        // One draw per statement, so the axes draw in order on every compiler.
        Vector at = m_vecLastOrigin + direction * (static_cast<float>(i) * step);
        at.x += EngineRandomFloat(-kTrailJitter, kTrailJitter);
        at.y += EngineRandomFloat(-kTrailJitter, kTrailJitter);
        at.z += EngineRandomFloat(-kTrailJitter, kTrailJitter);

        SimpleParticle* p = m_pEmitter->AddBasicParticle(bubble, at);
        if (!p) break;  // the budget is spent: the rest of the trail with it
        p->m_flLifetime = 0.0f;
        p->m_flDieTime = EngineRandomFloat(0.75f, 1.25f);
        p->m_flRoll = 0.0f;
        p->m_flRollDelta = 0.0f;
        const uint8_t grey = ClampToByte(EngineRandomInt(128, 255));
        p->m_uchColor[0] = p->m_uchColor[1] = p->m_uchColor[2] = grey;
        p->m_uchStartAlpha = 255;
        p->m_uchEndAlpha = 0;
        p->m_uchStartSize = p->m_uchEndSize = ClampToByte(EngineRandomInt(1, 2));
        p->m_vecVelocity = velocity;

        p = m_pEmitter->AddBasicParticle(splash, at);
        if (!p) break;
        p->m_flLifetime = 0.0f;
        p->m_flDieTime = kSplashDieTime;
        p->m_flRoll = static_cast<float>(EngineRandomInt(0, 360));
        p->m_flRollDelta = static_cast<float>(EngineRandomInt(-4, 4));
        const uint8_t light = ClampToByte(EngineRandomInt(200, 255));
        p->m_uchColor[0] = p->m_uchColor[1] = p->m_uchColor[2] = light;
        p->m_uchStartAlpha = kSplashStartAlpha;
        p->m_uchEndAlpha = 0;
        p->m_uchStartSize = kSplashStartSize;
        p->m_uchEndSize = kSplashEndSize;
        p->m_vecVelocity = velocity;
    }
    m_vecLastOrigin = current;
}
