/*
 * Drops small fading particles at random points inside the parent entity, which stay where they
 * were made while the parent moves on. Start registers the effect and finds the material; Update
 * then turns frame time into spawns, using the parent's hit boxes when their bones are at hand and
 * its collision box otherwise. AddTrailParticle places one particle, or skips it when the point
 * lies outside the constraint entity. StepParticles ages and removes particles, and DrawParticles
 * blends size and alpha over each one's life.
 */
#include "effects/c_entityparticletrail.h"

#include <cmath>
#include <cstddef>
#include <cstring>

#include "animation/bonecache.h"
#include "animation/c_baseanimating.h"
#include "animation/studio.h"
#include "effects/clientsideeffects.h"
#include "effects/particlemgr.h"
#include "engine/enginetrace.h"
#include "entities/collisionproperty.h"
#include "entities/networkedfactory.h"
#include "frame/cliententitylist.h"
#include "frame/engineinterfaces.h"
#include "frame/enginerandomdraw.h"
#include "frame/recvprops.h"
#include "frame/stringtablehooks.h"
#include "math/mathlib.h"
#include "plinth/profile.h"
#include "render/meshwriter.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
#define INFO_FIELD(field) static_cast<int32_t>(offsetof(EntityParticleTrailInfo_t, field))
#define TRAIL_FIELD(field) static_cast<int32_t>(offsetof(C_EntityParticleTrail, field))

// clang-format off
BEGIN_NET_RECV_TABLE(DT_EntityParticleTrailInfo)
    NetProp_Float("m_flLifetime", INFO_FIELD(m_flLifetime)),
    NetProp_Float("m_flStartSize", INFO_FIELD(m_flStartSize)),
    NetProp_Float("m_flEndSize", INFO_FIELD(m_flEndSize)),
END_NET_RECV_TABLE()

BEGIN_NET_RECV_TABLE(DT_EntityParticleTrail)
    NetProp_DataTable("baseclass", 0, 0, &DT_BaseParticleEntity::g_RecvTable),
    NetProp_Int("m_iMaterialName", TRAIL_FIELD(m_iMaterialName), 4),
    NetProp_DataTable("m_Info", TRAIL_FIELD(m_Info), 0, &DT_EntityParticleTrailInfo::g_RecvTable),
    NetProp_Int("m_hConstraintEntity", TRAIL_FIELD(m_hConstraintEntity), 4, 0, NetProxy_EntityHandle),
END_NET_RECV_TABLE()
// clang-format on

#undef INFO_FIELD
#undef TRAIL_FIELD
#pragma GCC diagnostic pop

namespace {

NetClassEntry g_EntityParticleTrailClass("CEntityParticleTrail", &C_EntityParticleTrail::CreateNetworked, nullptr,
                                         &DT_EntityParticleTrail::g_RecvTable);

constexpr uint32_t kEveryContent = 0xFFFFFFFFu;

}  // namespace

// ============================================================================
// Drawing
// ============================================================================

void DrawParticleQuadColorSize(const ParticleDrawContext& context, const Vector& c, const Vector& color,
                               float alpha, float s) {
    // Also skips a NaN alpha.
    CMeshWriter* writer = context.m_pMeshWriter;
    if (!(alpha >= 0.001f) || !writer) return;
    // The centre is already in view space, so a flat square around it faces the viewer. s is half
    // the side: a centre at x = 10 with s = 2 spans 8 to 12.
    const float corners[4][2] = {{c.x - s, c.y - s}, {c.x - s, c.y + s}, {c.x + s, c.y + s}, {c.x + s, c.y - s}};
    WriteParticleQuad(*writer, context.m_pSubTexture, corners, c.z, ParticleColorByte(color.x),
                      ParticleColorByte(color.y), ParticleColorByte(color.z), ParticleColorByte(alpha));
}

// ============================================================================
// The trail
// ============================================================================

IClientNetworkable* C_EntityParticleTrail::CreateNetworked(int32_t entityIndex, int32_t serial) {
    return CreateNetworkedEntity<C_EntityParticleTrail>(entityIndex, serial);
}

NetClassEntry* C_EntityParticleTrail::GetNetClassEntry() { return &g_EntityParticleTrailClass; }

C_EntityParticleTrail::C_EntityParticleTrail() = default;

C_EntityParticleTrail::~C_EntityParticleTrail() {
    // Start stores the manager only after AddEffect succeeded, so an effect that was never
    // registered is not removed.
    if (m_pParticleMgr) m_pParticleMgr->RemoveEffectBits(&m_ParticleEffect);
}

void C_EntityParticleTrail::OnDataChanged(int32_t updateType) {
    C_BaseParticleEntity::OnDataChanged(updateType);
    // Creation only: another Start on a later update would register the same effect again.
    if (updateType == DATA_UPDATE_CREATED) Start(ParticleMgr());
}

void C_EntityParticleTrail::Start(CParticleMgr* particleMgr) {
    if (!particleMgr || !particleMgr->AddEffect(&m_ParticleEffect, this)) return;
    // Stored before the name is checked, so the destructor unregisters the effect even when the
    // material is refused.
    m_pParticleMgr = particleMgr;
    const char* name = Material_NameFromIndex(m_iMaterialName);
    // The table holds what the server sent: only a relative game path names
    // a material.
    if (!name || !StringTables_IsSafeResourceName(name)) return;
    m_hMaterial = particleMgr->FindParticleMaterial(name);
    m_flSpawnInterval = kSpawnInterval;
    // 0 makes the first particle due on the next Update instead of one interval later.
    m_flNextParticle = 0.0f;
}

void C_EntityParticleTrail::Update(float dt) {
    if (!(m_flSpawnInterval > 0.0f)) return;
    C_BaseEntity* parent = GetHierarchyParent();
    if (!parent) return;
    PROFILE_SCOPE("C_EntityParticleTrail::Update", kParticleEffectBudgetGroup);
    // A hitch must not hold the frame in the loop, whatever dt is.
    const float age = dt;
    // m_flNextParticle is the wait until the next spawn, and remaining is the frame time still to
    // spend on it. With an interval of 0.03, a wait of 0.01 and a frame of 0.05, particles fall
    // due after 0.01 and 0.04, and the 0.01 left over shortens the next wait to 0.02.
    float remaining = dt > 0.0f && std::isfinite(dt) ? dt : 0.0f;
    int32_t made = 0;

    C_BaseAnimating* animating = parent->AsAnimating();
    CStudioHeader* hdr = animating ? animating->GetStudioHeader() : nullptr;
    const StudioHitboxSet set = animating ? animating->HitboxSetInUse() : StudioHitboxSet();
    // A set without hit boxes would ask for a hit box in 0..-1: such a
    // parent takes the collision-box path.
    const int32_t hitboxes = set.IsValid() ? set.NumHitboxes() : 0;
    const int32_t bones = hdr && hdr->IsValid() ? hdr->BoneCount() : 0;
    if (hitboxes > 0 && bones > 0) {
        const uint8_t* boneMatrices[MAXSTUDIOBONES];
        // More bones than the array holds, or matrices that cannot be had, fall through to the
        // collision box below.
        if (bones <= MAXSTUDIOBONES && animating->GetHitboxBoneMatrices(boneMatrices)) {
            while (remaining >= m_flNextParticle && made < kMaxSpawnsPerUpdate) {
                remaining -= m_flNextParticle;
                m_flNextParticle = m_flSpawnInterval;
                ++made;
                const StudioHitbox box = set.Hitbox(EngineRandomInt(0, hitboxes - 1));
                const int32_t bone = box.Bone();
                // A hit box naming a bone the cache lacks has nowhere to be.
                if (bone < 0 || bone >= bones || !boneMatrices[bone]) continue;
                Matrix3x4 matrix;
                CBoneCache::ReadMatrix(boneMatrices[bone], matrix);
                if (!AddTrailParticle(age, box.Min(), box.Max(), matrix)) break;
            }
            // When the spawn limit stopped the loop, remaining may still cover a whole wait; that
            // backlog is dropped, not carried into the next frame.
            if (remaining < m_flNextParticle) m_flNextParticle -= remaining;
            return;
        }
    }

    // The transform is brought up to date before its reference is taken, as the parent may have
    // moved since it was last worked out.
    parent->RecomputeWorldTransform();
    const Matrix3x4& transform = parent->GetWorldTransform();
    const Vector& mins = parent->CollisionProp()->GetBoxMins();
    const Vector& maxs = parent->CollisionProp()->GetBoxMaxs();
    while (remaining >= m_flNextParticle && made < kMaxSpawnsPerUpdate) {
        remaining -= m_flNextParticle;
        m_flNextParticle = m_flSpawnInterval;
        ++made;
        if (!AddTrailParticle(age, mins, maxs, transform)) break;
    }
    if (remaining < m_flNextParticle) m_flNextParticle -= remaining;
}

// False means AddParticle gave no particle, and it ends the caller's loop. A point rejected by the
// constraint returns true, since the next random point may pass; its share of the frame time is
// spent all the same.
bool C_EntityParticleTrail::AddTrailParticle(float age, const Vector& mins, const Vector& maxs,
                                             const Matrix3x4& matrix) {
    Vector local;
    local.x = mins.x + EngineRandomFloat(0.0f, 1.0f) * (maxs.x - mins.x);
    local.y = mins.y + EngineRandomFloat(0.0f, 1.0f) * (maxs.y - mins.y);
    local.z = mins.z + EngineRandomFloat(0.0f, 1.0f) * (maxs.z - mins.z);
    Vector world;
    Matrix3x4_TransformPoint(local, matrix, world);

    if (C_BaseEntity* constraint = ClientEntityList().BaseEntityFromHandle(m_hConstraintEntity)) {
        if (!g_pEngineTrace) return true;
        RaySweep ray;
        // A ray with the same start and end tests a single point: startsolid then says whether it
        // lies inside the constraint entity.
        ray.Init(world, world);
        TraceResult trace;
        g_pEngineTrace->ClipRayToEntity(ray, kEveryContent, constraint, &trace);
        if (!trace.startsolid) return true;
    }

    auto* p = static_cast<SimpleParticle*>(
        m_ParticleEffect.AddParticle(static_cast<int32_t>(sizeof(SimpleParticle)), m_hMaterial));
    if (!p) return false;
    // Clears the fields SimpleParticle adds and leaves the Particle base as AddParticle returned
    // it; it must come before the assignments below.
    std::memset(reinterpret_cast<uint8_t*>(p) + sizeof(Particle), 0, sizeof(SimpleParticle) - sizeof(Particle));
    p->m_Pos = world;
    p->m_flRoll = static_cast<float>(EngineRandomInt(0, 360));
    p->m_flRollDelta = EngineRandomFloat(-2.0f, 2.0f);
    // Begins one frame old, whichever part of the frame it fell due in.
    p->m_flLifetime = age;
    p->m_flDieTime = m_Info.m_flLifetime;
    p->m_uchColor[0] = 64;
    p->m_uchColor[1] = 140;
    p->m_uchColor[2] = 225;
    p->m_uchStartAlpha = static_cast<uint8_t>(EngineRandomInt(64, 64));
    p->m_uchEndAlpha = 0;
    p->m_uchStartSize = ByteTruncNaNToZero(m_Info.m_flStartSize);
    p->m_uchEndSize = ByteTruncNaNToZero(m_Info.m_flEndSize);
    p->m_vecVelocity = Vector(0.0f, 0.0f, 0.0f);
    return true;
}

void C_EntityParticleTrail::StepParticles(CParticleSimulateIterator* iterator) {
    const float dt = iterator->GetTimeDelta();
    for (Particle* it = iterator->GetFirst(); it; it = iterator->GetNext()) {
        auto* p = static_cast<SimpleParticle*>(it);
        p->m_Pos = p->m_Pos + p->m_vecVelocity * dt;
        p->m_flLifetime += dt;
        if (p->m_flLifetime >= p->m_flDieTime) iterator->RemoveParticle(p);
    }
}

void C_EntityParticleTrail::DrawParticles(CParticleRenderIterator* iterator) {
    const Matrix4x4& modelView = iterator->GetModelView();
    // The loop header has no step because GetNext takes the depth key of the particle just drawn,
    // known only after the transform.
    for (Particle* it = iterator->GetFirst(); it;) {
        const auto* p = static_cast<const SimpleParticle*>(it);
        const Vector view = TransformParticlePoint(modelView, p->m_Pos);
        const float t = ParticleLifeFraction(p->m_flLifetime, p->m_flDieTime);
        const Vector colour(p->m_uchColor[0] / 255.0f, p->m_uchColor[1] / 255.0f, p->m_uchColor[2] / 255.0f);
        // The size changes in whole units: start 2 and end 5 give 3.5 halfway through the life,
        // cut to 3.
        const float size = std::trunc(static_cast<float>(p->m_uchStartSize) +
                                      (static_cast<float>(p->m_uchEndSize) - p->m_uchStartSize) * t);
        const float startAlpha = p->m_uchStartAlpha / 255.0f;
        // A start alpha of 64 / 255 = 0.251 with an end alpha of 0 has fallen to about 0.125
        // halfway through the life.
        const float alpha = startAlpha + t * (p->m_uchEndAlpha / 255.0f - startAlpha);
        DrawParticleQuadColorSize(*iterator->GetParticleDraw(), view, colour, alpha, size);
        it = iterator->GetNext(ParticleSortKey(view.z));
    }
}
