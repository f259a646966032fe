/*
 * Throws a stream of sparks from a networked entity. The first update makes the emitter, looks up
 * the material, resets the timer and schedules a constant think; with no emitter, no think is
 * scheduled. Each think turns the frame's time into the sparks that are due, gated by the server's
 * emit flag.
 */
#include "effects/c_sparkler.h"

#include <cstddef>

#include "effects/fx_boltsparkle.h"
#include "entities/networkedfactory.h"
#include "frame/clientthinklist.h"
#include "frame/engineinterfaces.h"
#include "frame/recvprops.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
#define SPARKLER_FIELD(field) static_cast<int32_t>(offsetof(C_Sparkler, field))

// clang-format off
BEGIN_NET_RECV_TABLE(DT_Sparkler)
    NetProp_DataTable("baseclass", 0, 0, &DT_BaseEntity::g_RecvTable),
    NetProp_Int("m_bEmit", SPARKLER_FIELD(m_bEmit), 4),
    NetProp_Float("m_flScale", SPARKLER_FIELD(m_flScale)),
END_NET_RECV_TABLE()
// clang-format on

#undef SPARKLER_FIELD
#pragma GCC diagnostic pop

namespace {

NetClassEntry g_SparklerClass("CSparkler", &C_Sparkler::CreateNetworked, nullptr, &DT_Sparkler::g_RecvTable);

constexpr const char* kSparklerMaterial = "effects/yellowflare";
constexpr float kSparkDieTime = 3.0f;  // replaced per spark
constexpr uint8_t kSparkSize = 10;     // replaced per spark

}  // namespace

IClientNetworkable* C_Sparkler::CreateNetworked(int32_t entityIndex, int32_t serial) {
    return CreateNetworkedEntity<C_Sparkler>(entityIndex, serial);
}

NetClassEntry* C_Sparkler::GetNetClassEntry() { return &g_SparklerClass; }

C_Sparkler::C_Sparkler() = default;

C_Sparkler::~C_Sparkler() = default;

void C_Sparkler::OnDataChanged(int32_t updateType) {
    C_BaseEntity::OnDataChanged(updateType);
    if (updateType != DATA_UPDATE_CREATED) return;
    m_hEmitter = CSimpleEmitter::Create("env_sparkler");
    if (!m_hEmitter) return;
    m_hMaterial = m_hEmitter->FindParticleMaterial(kSparklerMaterial);
    m_flSpawnInterval = kSparkInterval;
    m_flSpawnTimer = 0.0f;
    ScheduleClientThink(CLIENT_THINK_ALWAYS);
}

void C_Sparkler::RunClientThink() {
    // The interval is -1 until the first update, and one of zero or less would keep the loop below
    // running up to its cap.
    if (!m_hEmitter || !m_bEmit || !(m_flSpawnInterval > 0.0f)) return;
    float dt = g_pGlobals ? g_pGlobals->frametime : 0.0f;
    const Vector& origin = GetWorldPosition();
    int32_t thrown = 0;
    // Each pass spends the wait for one spark. A frame of 1/64 s with the timer at 0 throws three,
    // at 0, 1/128 and 2/128 s; later frames of that length throw two.
    while (dt >= m_flSpawnTimer && thrown < kMaxSparksPerThink) {
        dt -= m_flSpawnTimer;
        m_flSpawnTimer = m_flSpawnInterval;
        ++thrown;
        SimpleParticle* p = m_hEmitter->AddDefaultParticle(m_hMaterial, origin, kSparkDieTime, kSparkSize);
        if (!p) break;  // the budget is spent
        FillSparklerParticle(p, m_flScale);
    }
    // After a refusal or at the cap, dt may still hold a whole interval or more. That time is
    // dropped, so owed sparks do not pile up.
    if (dt < m_flSpawnTimer) m_flSpawnTimer -= dt;
}
