/*
 * Throws up a burst of dust around the received origin, tinted by the ground beneath it.
 * PostDataUpdate creates an emitter, sets its sorting, fading and bounds, traces down for the
 * surface colour and then adds the particles one by one. The emitter is reference counted, and
 * RampVelocity slows its particles afterwards.
 */
#include "effects/c_te_grubwingdust.h"

#include "effects/fx_impact.h"
#include "engine/enginetrace.h"
#include "engine/recvtable.h"
#include "entities/bullets.h"
#include "frame/enginerandomdraw.h"
#include "frame/recvprops.h"
#include "math/fastmath.h"
#include "math/mathlib.h"

// clang-format off
BEGIN_TEMP_ENTITY_RECV_TABLE(DT_TEGrubwingDust, DT_TEParticleSystem)
    NetProp_Vector("m_vecOrigin", TE_FIELD(C_TEGrubwingDust, m_vecOrigin)),
    NetProp_Vector("m_vecAngles", TE_FIELD(C_TEGrubwingDust, m_vecAngles)),
    NetProp_Int("m_bBlockedSpawner", TE_FIELD(C_TEGrubwingDust, m_bBlockedSpawner), 1),
END_NET_RECV_TABLE()
// clang-format on

IMPLEMENT_TEMP_ENTITY_CLASS(C_TEGrubwingDust, "CTEGrubwingDust", DT_TEGrubwingDust)

namespace {
// Solids, windows, monsters and grates.
constexpr uint32_t kGroundMask = 0x400B;
constexpr float kBurstExtent = 32.0f;  // the fixed box, each way on each axis
constexpr float kDieTime = 2.0f;       // seconds

}  // namespace

CSmartPtr<CGrubwingDustEmitter> CGrubwingDustEmitter::Create(const char* debugName) {
    CGrubwingDustEmitter* emitter = new CGrubwingDustEmitter(debugName);
    // Set before the first smart pointer takes hold, so that the emitter is deleted when its last
    // reference goes.
    emitter->SetDeleteWhenUnreferenced(true);
    return CSmartPtr<CGrubwingDustEmitter>(emitter);
}

void CGrubwingDustEmitter::RampVelocity(SimpleParticle* particle, float) {
    // The factor is the same at each call and the time step is ignored, so the slowing depends on
    // how often this is called.
    particle->m_vecVelocity = particle->m_vecVelocity * kVelocityKept;
}

void C_TEGrubwingDust::PostDataUpdate(int32_t) {
    CSmartPtr<CGrubwingDustEmitter> emitter = CGrubwingDustEmitter::Create("TEGrubwingDust");
    if (!emitter) return;
    const Vector origin = m_vecOrigin;
    emitter->SetSortOrigin(origin);
    emitter->SetNearFadeRange(32.0f, 64.0f);
    const Vector extent(kBurstExtent, kBurstExtent, kBurstExtent);
    emitter->GetBinding().SetFixedBounds(origin - extent, origin + extent, true);
    const PMaterialHandle material = emitter->FindParticleMaterial("particle/particle_smokegrenade");

    TraceResult trace;
    // Starts one unit up so that an origin lying exactly on the floor is still above it, and
    // reaches 32 units below.
    Trace_Line(origin + Vector(0.0f, 0.0f, 1.0f), origin - Vector(0.0f, 0.0f, 32.0f), kGroundMask, nullptr, 0,
               &trace);
    Vector ground(kBareR, kBareG, kBareB);
    if (trace.fraction < 1.0f) GetColorForSurface(trace, ground);

    // Only the exact value 1 selects the blocked count; any other value gives the open one.
    const int32_t count = m_bBlockedSpawner == 1 ? kBlockedCount : kOpenCount;
    for (int32_t i = 0; i < count; ++i) {
        // One draw per statement: the order of draws is the order of axes
        // whatever the compiler does with arguments.
        Vector at = origin;
        at.x += EngineRandomFloat(-32.0f, 32.0f);
        at.y += EngineRandomFloat(-32.0f, 32.0f);
        at.z += EngineRandomFloat(-16.0f, 8.0f);
        SimpleParticle* p = emitter->AddBasicParticle(material, at);
        if (!p) break;  // the budget is spent
        p->m_flDieTime = kDieTime;
        p->m_flLifetime = 0.0f;
        Vector outwards = at - origin;
        const float distance = Vector_NormalizeInline(outwards);
        // Dust born further out flies faster: at an offset of (24, 0, -7) the distance is 25, so
        // the speed lies between 89 and 153. The offsets above allow a distance of 48 at most,
        // which caps the speed at 176.
        p->m_vecVelocity = outwards * (EngineRandomFloat(64.0f, 128.0f) + distance);
        // One shade for all three channels darkens the ground colour without changing its hue.
        const float shade = EngineRandomFloat(0.5f, 1.0f);
        p->m_uchColor[0] = UnitToByteTruncNaNToZero(ground.x * shade);
        p->m_uchColor[1] = UnitToByteTruncNaNToZero(ground.y * shade);
        p->m_uchColor[2] = UnitToByteTruncNaNToZero(ground.z * shade);
        p->m_uchStartAlpha = static_cast<uint8_t>(EngineRandomFloat(16.0f, 64.0f));
        p->m_uchEndAlpha = 0;
        const int32_t size = EngineRandomInt(16, 32);
        p->m_uchStartSize = static_cast<uint8_t>(size);
        // Triples the size over the particle's life. The largest, 32, gives 96; a start size above
        // 85 would no longer fit the byte.
        p->m_uchEndSize = static_cast<uint8_t>(3 * size);
        p->m_flRoll = static_cast<float>(EngineRandomInt(0, 360));
        p->m_flRollDelta = EngineRandomFloat(-0.2f, 0.2f);
    }
}
