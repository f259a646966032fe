/*
 * Turns networked dust volumes into drifting motes and passes one-shot puffs on to FX_Dust. An
 * update sets the spawn interval and, at creation, finds the material and starts a per-frame
 * think. The think spends frame time on new motes and refits the drawing bounds; the effect's step
 * then ages, moves and removes motes, and its draw fades them by age and distance. The volume
 * writes the effect's timer, interval and material, while the effect reads the volume's flags and
 * fade distance through a back pointer. A frozen volume is filled at creation, then skipped by
 * think and step but still drawn.
 */
#include "effects/c_func_dust.h"

#include <cmath>
#include <cstddef>

#include "effects/fx_dust.h"
#include "effects/recipientfilter.h"
#include "effects/tefunctions.h"
#include "effects/wind.h"
#include "engine/collideable.h"
#include "engine/enginetrace.h"
#include "entities/networkedfactory.h"
#include "frame/clienteffectprecache.h"
#include "frame/clientthinklist.h"
#include "frame/clientutil.h"
#include "frame/engineinterfaces.h"
#include "frame/enginerandomdraw.h"
#include "frame/recvprops.h"
#include "render/meshwriter.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
#define DUST_FIELD(field) static_cast<int32_t>(offsetof(C_Func_Dust, field))

// The volume's table has no base-class property: the volume needs nothing of
// the entity's networked state beyond its model and collision box.
// clang-format off
BEGIN_NET_RECV_TABLE(DT_Func_Dust)
    NetProp_Int("m_Color", DUST_FIELD(m_Color), 4, 0, NetProxy_IntBytesLowFirst),
    NetProp_Int("m_SpawnRate", DUST_FIELD(m_SpawnRate), 4),
    NetProp_Float("m_flSizeMin", DUST_FIELD(m_flSizeMin)),
    NetProp_Float("m_flSizeMax", DUST_FIELD(m_flSizeMax)),
    NetProp_Int("m_LifetimeMin", DUST_FIELD(m_LifetimeMin), 4),
    NetProp_Int("m_LifetimeMax", DUST_FIELD(m_LifetimeMax), 4),
    NetProp_Int("m_DustFlags", DUST_FIELD(m_DustFlags), 4),
    NetProp_Int("m_SpeedMax", DUST_FIELD(m_SpeedMax), 4),
    NetProp_Int("m_DistMax", DUST_FIELD(m_DistMax), 4),
    NetProp_Int("m_nModelIndex", DUST_FIELD(m_nModelIndex), 2),
    NetProp_Float("m_FallSpeed", DUST_FIELD(m_FallSpeed)),
    NetProp_DataTable("m_Collision", DUST_FIELD(m_Collision), 0, &DT_CollisionProperty::g_RecvTable),
END_NET_RECV_TABLE()

BEGIN_TEMP_ENTITY_RECV_TABLE(DT_TEDust, DT_TEParticleSystem)
    NetProp_Float("m_flSize", TE_FIELD(C_TEDust, m_flSize)),
    NetProp_Float("m_flSpeed", TE_FIELD(C_TEDust, m_flSpeed)),
    NetProp_Vector("m_vecDirection", TE_FIELD(C_TEDust, m_vecDirection)),
END_NET_RECV_TABLE()
// clang-format on

#undef DUST_FIELD
#pragma GCC diagnostic pop

IMPLEMENT_TEMP_ENTITY_CLASS(C_TEDust, "CTEDust", DT_TEDust)

// The mote material is held from level start to level end.
CLIENTEFFECT_REGISTER_BEGIN(PrecacheFuncDust)
CLIENTEFFECT_MATERIAL("particle/sparkles")
CLIENTEFFECT_REGISTER_END()

namespace {

NetClassEntry g_FuncDustClass("CFunc_Dust", &C_Func_Dust::CreateNetworked, nullptr, &DT_Func_Dust::g_RecvTable);

// Must stay the same string as the precache entry above, or the material looked up at creation is
// not the one held for the level.
constexpr const char* kMoteMaterial = "particle/sparkles";
// How fast a mote's horizontal velocity turns toward the map wind.
constexpr float kWindApproach = 50.0f;  // units/s per second of frame time

// A colour component for a packed vertex colour: rounded, NaN as 0, clamped.
}  // namespace

// ============================================================================
// The cloud
// ============================================================================

IClientNetworkable* C_Func_Dust::CreateNetworked(int32_t entityIndex, int32_t serial) {
    return CreateNetworkedEntity<C_Func_Dust>(entityIndex, serial);
}

NetClassEntry* C_Func_Dust::GetNetClassEntry() { return &g_FuncDustClass; }

// The back pointer lets the effect read the volume's live flags and fade distance. Deletion is
// turned off because the effect's memory is part of this object, not a heap block of its own.
C_Func_Dust::C_Func_Dust() : m_Effect("C_Func_Dust") {
    m_Effect.m_pDust = this;
    m_Effect.SetDeleteWhenUnreferenced(false);
}

C_Func_Dust::~C_Func_Dust() = default;

void C_Func_Dust::OnDataChanged(int32_t updateType) {
    C_BaseEntity::OnDataChanged(updateType);
    if (updateType == DATA_UPDATE_CREATED) {
        // Comes before the frozen fill below, because every spawned mote is added with this
        // handle.
        m_Effect.m_hMaterial = m_Effect.FindParticleMaterial(kMoteMaterial);
        m_Effect.SetSortOrigin(GetWorldCenter());
        ScheduleClientThink(CLIENT_THINK_ALWAYS);
        if (IsFrozen()) {
            // For a frozen cloud the rate is a number of attempts, not a guaranteed count: an
            // attempt that finds no solid point adds nothing and is not repeated. A negative rate
            // runs no attempts.
            const int32_t count = m_SpawnRate < kMaxSpawnsPerUpdate ? m_SpawnRate : kMaxSpawnsPerUpdate;
            for (int32_t i = 0; i < count; ++i)
                if (!AttemptSpawnNewMote()) break;
        }
    }
    // Every update makes the next mote due at once, whatever was left on the timer.
    m_Effect.m_SpawnTimer = 0.0f;
    // A rate of 0 or less never comes due: the interval stays infinite rather
    // than zero or negative, which would spawn on every pass of the loop.
    m_Effect.m_SpawnInterval = m_SpawnRate > 0 ? 1.0f / static_cast<float>(m_SpawnRate) : INFINITY;
}

void C_Func_Dust::ClientThink() {
    if (IsFrozen()) return;
    if (m_DustFlags & DUSTFLAGS_ON) {
        float dt = engineglobals::FrameTime();
        if (dt > kMaxEmitStep) dt = kMaxEmitStep;
        const float interval = m_Effect.m_SpawnInterval;
        // The timer is 0 after an update, so without this test a rate of 0 would still release one
        // mote before the infinite interval took hold.
        if (interval > 0.0f && std::isfinite(interval)) {
            int32_t spawned = 0;
            // Pays for motes out of the frame's time. With an interval of 0.1, a timer of 0.03 and
            // dt 0.05, one mote spawns, dt drops to 0.02 and the timer restarts at 0.1; the line
            // after the loop then leaves 0.08 for later frames.
            while (dt >= m_Effect.m_SpawnTimer) {
                dt -= m_Effect.m_SpawnTimer;
                m_Effect.m_SpawnTimer = interval;
                if (spawned++ >= kMaxSpawnsPerUpdate || !AttemptSpawnNewMote()) break;
            }
            // After an early break dt can still exceed the timer. Subtracting then would make the
            // timer negative, and the next pass would gain time from it, so the leftover time is
            // dropped instead.
            if (dt < m_Effect.m_SpawnTimer) m_Effect.m_SpawnTimer -= dt;
        }
    }
    // Refitted even while emission is off, since motes spawned earlier may still be alive and
    // drawn.
    Vector mins, maxs;
    CollisionProp()->CollisionBoxToWorldBox(CollisionProp()->GetBoxMins(), CollisionProp()->GetBoxMaxs(), &mins,
                                            &maxs);
    const Vector pad(m_flSizeMax, m_flSizeMax, m_flSizeMax);
    m_Effect.GetBinding().SetFixedBounds(mins - pad, maxs + pad, true);
}

bool C_Func_Dust::AttemptSpawnNewMote() {
    const Vector& mins = CollisionProp()->GetBoxMins();
    const Vector& maxs = CollisionProp()->GetBoxMaxs();
    Vector point;
    bool inside = false;
    // Rejection sampling: pick a point in the bounding box and keep it if it lies in solid
    // contents. For a brush filling half its box, all ten tries miss about once in 1024 calls.
    // With no trace interface, every try misses.
    for (int32_t attempt = 0; attempt < kSpawnTries && !inside; ++attempt) {
        point.x = mins.x + UnitRandom() * (maxs.x - mins.x);
        point.y = mins.y + UnitRandom() * (maxs.y - mins.y);
        point.z = mins.z + UnitRandom() * (maxs.z - mins.z);
        inside = g_pEngineTrace &&
                 (g_pEngineTrace->GetPointContents_Collideable(CollisionProp(), point) & kContentsSolid) != 0;
    }
    // A miss reports success so that the callers' loops go on to the next mote; false would end
    // them.
    if (!inside) return true;

    DustMote* mote = static_cast<DustMote*>(
        m_Effect.GetBinding().AddParticle(static_cast<int32_t>(sizeof(DustMote)), m_Effect.m_hMaterial));
    if (!mote) return false;
    mote->m_Pos = point;
    const float speed = static_cast<float>(m_SpeedMax);
    mote->m_vVelocity.x = EngineRandomFloat(-speed, speed);
    mote->m_vVelocity.y = EngineRandomFloat(-speed, speed);
    mote->m_vVelocity.z = EngineRandomFloat(-speed, speed);
    // The fall speed is applied once, here, and not accumulated by the step. With a maximum speed
    // of 10 and a fall speed of 5, z starts between -15 and 5.
    mote->m_vVelocity.z -= m_FallSpeed;
    mote->m_flAge = 0.0f;
    // The subtraction is done in 64 bits because the difference of two extreme 32-bit values could
    // overflow. A minimum of 2 and a maximum of 6 with a draw of 0.5 give 4 seconds.
    mote->m_flLifetime = static_cast<float>(m_LifetimeMin) +
                         UnitRandom() * static_cast<float>(m_LifetimeMax - static_cast<int64_t>(m_LifetimeMin));
    float sizeMin = m_flSizeMin;
    float sizeMax = m_flSizeMax;
    // Scaled sizes are multiplied by view depth when drawn, so they are made small here: a sent
    // size of 20 becomes 0.002, which is a half-width of 1 at depth 500.
    if (m_DustFlags & DUSTFLAGS_SCALEMOTES) {
        sizeMin *= 0.0001f;
        sizeMax *= 0.0001f;
    }
    mote->m_flSize = sizeMin + UnitRandom() * (sizeMax - sizeMin);
    // Copied per mote, so a later colour change on the volume affects only motes spawned after it.
    for (int32_t i = 0; i < 4; ++i) mote->m_Color[i] = m_Color[i];
    return true;
}

// ============================================================================
// The cloud's simulation and drawing
// ============================================================================

void CDustEffect::StepParticles(CParticleSimulateIterator* iterator) {
    if (m_pDust && m_pDust->IsFrozen()) return;
    const float dt = iterator->GetTimeDelta();
    Vector wind;
    GetEnvWind(g_pGlobals ? g_pGlobals->curtime : 0.0f, wind);
    // The approach follows the frame's own time, not the step's.
    const float step = kWindApproach * GetGlobalFrameTime();
    for (Particle* it = iterator->GetFirst(); it; it = iterator->GetNext()) {
        DustMote* mote = static_cast<DustMote*>(it);
        mote->m_flAge += dt;
        // A lifetime of zero or less ends at the first step. The continue keeps the removed mote
        // from being touched again.
        if (mote->m_flAge >= mote->m_flLifetime) {
            iterator->RemoveParticle(mote);
            continue;
        }
        // The velocity is turned first, so this step's movement already uses the new value.
        RampHorizontalVelocityToward(mote->m_vVelocity, wind, step);
        mote->m_Pos = mote->m_Pos + mote->m_vVelocity * dt;
    }
}

void CDustEffect::DrawParticles(CParticleRenderIterator* iterator) {
    const bool frozen = m_pDust && m_pDust->IsFrozen();
    const bool scaled = m_pDust && (m_pDust->m_DustFlags & DUSTFLAGS_SCALEMOTES);
    // The fade distance divides the alpha: none, or a negative one, draws
    // nothing rather than dividing by it.
    const float distMax = m_pDust ? static_cast<float>(m_pDust->m_DistMax) : 0.0f;
    const Matrix4x4& modelView = iterator->GetModelView();
    ParticleDrawContext* draw = iterator->GetParticleDraw();
    for (Particle* it = iterator->GetFirst(); it;) {
        const DustMote* mote = static_cast<const DustMote*>(it);
        float fade = 1.0f;
        // One smooth pulse over the life: 0 at birth, 0.5 at a quarter, 1 halfway and back to 0 at
        // the end. Frozen motes keep age 0, which would make them invisible, so they use a
        // constant 1.
        if (!frozen) fade = (std::sin(mote->m_flAge / mote->m_flLifetime * MATH_TWO_PI - MATH_HALF_PI) + 1.0f) * 0.5f;
        const Vector p = TransformParticlePoint(modelView, mote->m_Pos);
        // Needed for motes that are not drawn too, since the iterator takes a key for each one it
        // moves past.
        const float key = ParticleSortKey(p.z);
        if (distMax > 0.0f && -p.z <= distMax) {
            // View-space z is negative in front of the viewer, so this falls linearly with depth.
            // With a fade distance of 1000 and z at -250 the factor is 0.75; a mote alpha of 200
            // at full fade gives 150.
            const float alpha = (p.z / distMax + 1.0f) * fade * static_cast<float>(mote->m_Color[3]);
            // Multiplying by depth cancels perspective, so a scaled mote keeps the same size on
            // screen at any distance.
            const float size = scaled ? mote->m_flSize * -p.z : mote->m_flSize;
            const Vector color(mote->m_Color[0], mote->m_Color[1], mote->m_Color[2]);
            DrawParticleQuadColorAlphaSize(draw->m_pMeshWriter, draw->m_pSubTexture, p, color, alpha, size);
        }
        it = iterator->GetNext(key);
    }
}

void DrawParticleQuadColorAlphaSize(CMeshWriter* writer, const CParticleSubTexture* sub, const Vector& c,
                                    const Vector& color, float alpha, float s) {
    // Also skips a NaN alpha.
    if (!(alpha >= 0.5f) || !writer) return;
    // Offsets are taken along view-space x and y with one shared z, which is what makes the quad
    // face the viewer. The corners run around the edge, not across it.
    const float corners[4][2] = {{c.x - s, c.y - s}, {c.x - s, c.y + s}, {c.x + s, c.y + s}, {c.x + s, c.y - s}};
    WriteParticleQuad(*writer, sub, corners, c.z, ParticleRoundedByte(color.x), ParticleRoundedByte(color.y),
                      ParticleRoundedByte(color.z), ParticleRoundedByte(alpha));
}

// ============================================================================
// The puff from the server
// ============================================================================

void C_TEDust::PostDataUpdate(int32_t) { FX_Dust(m_vecOrigin, m_vecDirection, m_flSize, m_flSpeed); }

// The filter and delay were the server's; a puff drawn here is drawn now.
void TE_Dust(const C_RecipientFilter&, float, const Vector& origin, const Vector& direction, float size,
             float speed) {
    // Ends in the same call as a received puff, so both kinds are drawn by one effect.
    FX_Dust(origin, direction, size, speed);
}
