/*
 * Moves, settles and draws tumbling quads that live in world space. On each step a particle loses
 * life, spins, and is moved by the emitter's collision object; once it has stopped spinning or hit
 * something, its angles are eased toward a lying pose. Drawing then reads the same position,
 * angles and remaining life to choose a face colour, a fade and a sort key, and writes four
 * vertices per visible particle.
 */
#include "effects/spatialparticle.h"

#include <cmath>

#include "effects/simpleemitter.h"
#include "math/mathlib.h"
#include "render/viewvectors.h"

// Truncation is toward zero and negative angles wrap through the mask: -90 gives -16384 steps,
// which masks to 49152 and returns 270. Finite results therefore lie in 0 up to just under 360,
// which the half-circle test in SettleSpatialParticleAngles relies on.
float SnapAngleToGrid(float degrees) {
    double steps = static_cast<double>(degrees) * (65536.0 / 360.0);
    // This must precede the integer cast, because converting NaN or an infinity to an int is
    // undefined.
    if (!std::isfinite(steps)) return 0.0f;
    // Within +-65536 the value fits an int, and masking its two's complement
    // keeps the same low 16 bits the full integer would have.
    steps = std::trunc(std::fmod(steps, 65536.0));
    const uint32_t grid = static_cast<uint32_t>(static_cast<int32_t>(steps)) & 0xFFFFu;
    return static_cast<float>(grid) * (360.0f / 65536.0f);
}

// Each call closes half the remaining distance, so a resting particle sinks over several steps:
// pitch 0 goes to 46, 69, 80.5, 86.25 and on. A pitch already within half a degree of 90 or 270 is
// left there.
void SettleSpatialParticleAngles(Vector& angles) {
    float pitch = SnapAngleToGrid(angles.x);
    if (pitch < 180.0f) {
        // 46, not 45: a resting particle ends at 92.
        if (std::fabs(pitch - 90.0f) > 0.5f) pitch = pitch * 0.5f + 46.0f;
    } else if (std::fabs(pitch - 270.0f) > 0.5f) {
        // The fixed point is 270, since 270 / 2 + 135 = 270; from 200 the first call gives 235.
        pitch = pitch * 0.5f + 135.0f;
    }
    angles.x = pitch;
    float yaw = SnapAngleToGrid(angles.y);
    // Roll is not changed here, so once the spin is zero repeated calls settle on the same yaw
    // instead of drifting.
    if (std::fabs(yaw) > 0.5f) yaw = angles.z * 0.5f;
    angles.y = yaw;
}

void DrawParticle3D(const ParticleDrawContext& context, const Vector& position, const Vector& color, float alpha,
                    float size, const Vector& angles) {
    // Returning before the first vertex keeps the mesh in whole quads.
    if (alpha < 0.001f || !context.m_pMeshWriter) return;
    CMeshWriter& writer = *context.m_pMeshWriter;
    // Without a sub-texture the quad spans the full 0..1 texture range.
    const CParticleSubTexture* sub = context.m_pSubTexture;
    const float u0 = sub ? sub->m_tCoordMins[0] : 0.0f;
    const float v0 = sub ? sub->m_tCoordMins[1] : 0.0f;
    const float u1 = sub ? sub->m_tCoordMaxs[0] : 1.0f;
    const float v1 = sub ? sub->m_tCoordMaxs[1] : 1.0f;
    Vector forward;
    Vector right;
    Vector up;
    QAngle_ToBasis(QAngle(angles.x, angles.y, angles.z), &forward, &right, &up);
    const uint8_t r = ParticleColorByte(color.x);
    const uint8_t g = ParticleColorByte(color.y);
    const uint8_t b = ParticleColorByte(color.z);
    const uint8_t a = ParticleColorByte(alpha);
    const Vector corners[4] = {position, position + right * size, position + (right + up) * size,
                               position + up * size};
    // Paired by index with the corners: v falls along right and u grows along up. Reordering one
    // array alone would twist the image.
    const float uv[4][2] = {{u0, v1}, {u0, v0}, {u1, v0}, {u1, v1}};
    for (int32_t i = 0; i < 4; ++i) {
        writer.Position(corners[i]);
        writer.Normal(forward);
        writer.Color4ub(r, g, b, a);
        writer.TexCoord2f(0, uv[i][0], uv[i][1]);
        writer.AdvanceVertex();
    }
}

// ---- The 3-D emitter ----------------------------------------------------------

namespace {
// Remaining life below which a particle fades out, linearly to 0.
constexpr float kFadeOutSeconds = 2.0f;
}  // namespace

CSmartPtr<CSimple3DEmitter> CSimple3DEmitter::Create(const char* debugName) {
    CSimple3DEmitter* emitter = new CSimple3DEmitter(debugName);
    emitter->SetDeleteWhenUnreferenced(true);
    // Must be off because the collision step and DrawParticles both treat m_Pos as a world
    // position; the latter subtracts the view origin from it.
    emitter->m_ParticleEffect.SetFlag(FLAGS_CAMERASPACE, false);
    return CSmartPtr<CSimple3DEmitter>(emitter);
}

void CSimple3DEmitter::StepParticles(CParticleSimulateIterator* iterator) {
    const float dt = iterator->GetTimeDelta();
    for (Particle* it = iterator->GetFirst(); it; it = iterator->GetNext()) {
        SpatialParticle* p = static_cast<SpatialParticle*>(it);
        p->m_flLifeRemaining -= dt;
        // A life of exactly 0 survives this step, but its alpha is then 0 and DrawParticle3D skips
        // it.
        if (p->m_flLifeRemaining < 0.0f) {
            iterator->RemoveParticle(p);
            continue;
        }
        const float turn = dt * p->m_flAngSpeed;
        p->m_vAngles.x += turn;
        p->m_vAngles.y += turn;
        p->m_vAngles.z += turn;
        TraceResult trace;
        // The spin goes in by pointer, so the test below sees the value after the collision, while
        // the turn above used the one before it. A fraction other than 1 means the move was cut
        // short by a hit.
        m_ParticleCollision.StepCollidingParticle(p->m_Pos, p->m_vecVelocity, &p->m_flAngSpeed, dt, &trace);
        if (p->m_flAngSpeed == 0.0f || trace.fraction != 1.0f) SettleSpatialParticleAngles(p->m_vAngles);
    }
}

void CSimple3DEmitter::DrawParticles(CParticleRenderIterator* iterator) {
    const Vector& viewOrigin = View_CurrentOrigin();
    const Vector& viewForward = View_CurrentForward();
    for (Particle* it = iterator->GetFirst(); it;) {
        SpatialParticle* p = static_cast<SpatialParticle*>(it);
        // Negative in front of the viewer and lower with distance: 100 units straight ahead gives
        // -100. GetNext takes it as the sort key of the particle just drawn.
        const float key = DotProduct(viewOrigin - p->m_Pos, viewForward);
        Vector normal;
        QAngle_ToBasis(QAngle(p->m_vAngles.x, p->m_vAngles.y, p->m_vAngles.z), &normal, nullptr, nullptr);
        // The face turned toward the viewer shows the front colour.
        const uint8_t* rgb =
            DotProduct(normal, p->m_Pos - viewOrigin) <= 0.0f ? p->m_uchFrontColor : p->m_uchBackColor;
        const Vector color(rgb[0] / 255.0f, rgb[1] / 255.0f, rgb[2] / 255.0f);
        // With 0.5 seconds left the alpha is 0.25.
        const float alpha =
            p->m_flLifeRemaining >= kFadeOutSeconds ? 1.0f : p->m_flLifeRemaining / kFadeOutSeconds;
        DrawParticle3D(*iterator->GetParticleDraw(), p->m_Pos, color, alpha, p->m_uchSize, p->m_vAngles);
        // The loop header has no advance step, so every path through the body has to reach this
        // call.
        it = iterator->GetNext(key);
    }
}
