/*
 * Emits and draws spore sprites for two networked particle entities that share one set of helpers.
 * On creation Start registers the effect with the particle manager; after that Update spawns,
 * StepParticles moves and ages, and DrawParticles fades and draws, with spore_state carrying the
 * emission clock, material, fade window and culled flag between them. C_secretion emits for a
 * limited time, at most one particle an update, while C_spore emits at a timed rate for as long as
 * m_emit is set and picks its look from m_type. Both reseed the engine's random stream before they
 * draw from it.
 */
#include "game/world/secretion.h"

#include <cmath>
#include <cstddef>
#include <cstring>

#include "effects/c_entityparticletrail.h"
#include "entities/c_baseplayer.h"
#include "entities/networkedfactory.h"
#include "frame/engineinterfaces.h"
#include "frame/enginerandomdraw.h"
#include "frame/recvprops.h"
#include "math/fastmath.h"
#include "math/mathlib.h"
#include "trellis/trellis.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
#define SECRETION_FIELD(field) static_cast<int32_t>(offsetof(C_secretion, field))
#define SPORE_FIELD(field) static_cast<int32_t>(offsetof(C_spore, field))

// clang-format off
BEGIN_NET_RECV_TABLE(DT_secretion)
    NetProp_DataTable("baseclass", 0, 0, &DT_BaseParticleEntity::g_RecvTable),
    NetProp_Float("m_spawn_rate", SECRETION_FIELD(m_spawn_rate)),
    NetProp_Float("m_spawn_radius", SECRETION_FIELD(m_spawn_radius)),
END_NET_RECV_TABLE()

BEGIN_NET_RECV_TABLE(DT_spore)
    NetProp_DataTable("baseclass", 0, 0, &DT_BaseParticleEntity::g_RecvTable),
    NetProp_Int("m_type", SPORE_FIELD(m_type), 4),
    NetProp_Int("m_emit", SPORE_FIELD(m_emit), 1),
    NetProp_Float("m_spawn_rate", SPORE_FIELD(m_spawn_rate)),
    NetProp_Float("m_spawn_radius", SPORE_FIELD(m_spawn_radius)),
END_NET_RECV_TABLE()
// clang-format on

#undef SECRETION_FIELD
#undef SPORE_FIELD
#pragma GCC diagnostic pop

        namespace qm::particle {

    namespace {

    // One counter serves both entity types, so the seed an update gets depends on how many updates
    // of either type ran before it.
    int32_t g_spore_seed = 0;

    constexpr const char* kSporeMaterial = "particle/spore";
    constexpr float kDegreesToRadians = 3.14159265358979f / 180.0f;

    // The spore kinds' far fade windows; the default kind fades out sooner.
    constexpr float kKindFarFadeStart = 1000.0f;
    constexpr float kKindFarFadeEnd = 1500.0f;
    constexpr float kDefaultFarFadeStart = 768.0f;
    constexpr float kDefaultFarFadeEnd = 1024.0f;

    // A rate at or below zero, or not a number, switches emission off: its
    // interval would be negative or undefined and the spawn loop would never end.
    void apply_rate(spore_state& state, float rate) {
        // The raw rate is kept, even a bad one, so that Update's comparison sees a change once and
        // does not restart the clock each frame. A rate that is not a number never equals itself
        // and is applied again every time, which just sets the interval to zero again.
        state.last_rate = rate;
        // A rate of 20 gives an interval of 0.05 s; zero is the mark for no emission that both
        // Update methods test.
        state.interval = (std::isfinite(rate) && rate > 0.0f) ? 1.0f / rate : 0.0f;
        // The accumulator holds the time left until the next particle, so zero makes the first one
        // due at once.
        state.accumulator = 0.0f;
    }

    float now() { return g_pGlobals ? g_pGlobals->curtime : 0.0f; }

    bool beyond_local_player(const Vector& position) {
        // With no local player nothing counts as too far away, and emission goes on.
        C_BasePlayer* local = C_BasePlayer::LocalPlayer();
        return local && local->GetWorldPosition().DistanceFrom(position) > kCullDistance;
    }

    void seed_shared_stream() {
        // The seed is taken before the null test, so the counter moves on even when there is no
        // engine random stream.
        const int32_t seed = next_spore_seed();
        if (g_pEngineRandom) g_pEngineRandom->SetSeed(seed);
    }

    // Registers the entity's effect; false when the manager refused.
    bool start_effect(C_BaseParticleEntity& entity, CParticleEffectBinding& binding, spore_state& state,
                      float spawn_rate, float spawn_radius) {
        // A refusal leaves listed false, and the destructors then do not try to remove an effect
        // that was never added.
        if (!ParticleMgr()->AddEffect(&binding, &entity)) return false;
        state.listed = true;
        state.culled = false;
        state.material = ParticleMgr()->FindParticleMaterial(kSporeMaterial);
        // Particles are born up to spawn_radius away from the origin, so the bounding box is
        // widened by that much.
        binding.SetBBoxPadding(spawn_radius);
        apply_rate(state, spawn_rate);
        return true;
    }

    // A particle with every field zero, or null when the budget refuses.
    SimpleParticle* new_particle(CParticleEffectBinding& binding, const spore_state& state,
                                 const Vector& position) {
        Particle* p = binding.AddParticle(static_cast<int32_t>(sizeof(SimpleParticle)), state.material);
        if (!p) return nullptr;
        // Clearing starts after the Particle base so that whatever AddParticle stored there
        // survives. The zeroed rest gives every new particle a lifetime of 0 and no velocity until
        // the caller sets one.
        std::memset(reinterpret_cast<uint8_t*>(p) + sizeof(Particle), 0,
                    sizeof(SimpleParticle) - sizeof(Particle));
        p->m_Pos = position;
        return static_cast<SimpleParticle*>(p);
    }

    // A point on the spawn disc around the origin, lowered by a drawn height.
    Vector disc_point(const Vector& origin, float radius, float low, float high) {
        // The radius is signed and drawn evenly, so points crowd towards the centre instead of
        // covering the disc evenly. With a radius of 100, r = -50 at angle 0 lands 50 units on the
        // negative x side. The draws are separate statements because their order decides which
        // value of the seeded stream each one gets.
        const float r = EngineRandomFloat(-radius, radius);
        const float a = EngineRandomFloat(0.0f, 359.99f) * kDegreesToRadians;
        const float z = EngineRandomFloat(low, high);
        return Vector(origin.x + r * std::cos(a), origin.y + r * std::sin(a), origin.z + z);
    }

    void set_colour(SimpleParticle* p, const uint8_t (&colour)[4]) {
        // The fourth byte of the colour is left out: opacity comes from the particle's own start
        // and end alpha.
        for (int32_t i = 0; i < 3; ++i) p->m_uchColor[i] = colour[i];
    }

    // The fraction is cut off, and the value must fit a byte; the largest size drawn by the
    // callers is 192.
    uint8_t size_byte(float value) { return static_cast<uint8_t>(value); }

    // Rising drift: a vertical speed |m| with a share of it sideways.
    Vector rising(float m, float share_x, float share_y) {
        // The sign of m picks the sideways direction while the height always grows: m = -50 with
        // shares 0.1 and 0.3 gives (-5, -15, 50).
        return Vector(share_x * m, share_y * m, std::fabs(m));
    }

    void step_drifting(CParticleSimulateIterator* iterator) {
        const float dt = iterator->GetTimeDelta();
        for (Particle* it = iterator->GetFirst(); it; it = iterator->GetNext()) {
            auto* p = static_cast<SimpleParticle*>(it);
            p->m_flRoll += p->m_flRollDelta * dt;
            p->m_Pos = p->m_Pos + p->m_vecVelocity * dt;
            p->m_flLifetime += dt;
            // Age is advanced before this test, so a particle goes in the same step in which it
            // reaches its die time.
            if (p->m_flLifetime >= p->m_flDieTime) iterator->RemoveParticle(p);
        }
    }

    void draw_spores(CParticleRenderIterator* iterator, const spore_state& state) {
        const Matrix4x4& model_view = iterator->GetModelView();
        for (Particle* it = iterator->GetFirst(); it;) {
            const auto* p = static_cast<const SimpleParticle*>(it);
            const float t = ParticleLifeFraction(p->m_flLifetime, p->m_flDieTime);
            // Both the depth fade and the sort key below need the position in view space, not in
            // the world.
            const Vector view = TransformParticlePoint(model_view, p->m_Pos);
            const float fade = ComputeDepthFade(view, kNearFadeStart, kNearFadeEnd, state.far_fade_start,
                                                state.far_fade_end);
            // Halfway through its life, a particle going from alpha 160 to 0 at full depth fade
            // has 80 / 255, about 0.31.
            const float alpha =
                fade *
                (p->m_uchStartAlpha + (static_cast<float>(p->m_uchEndAlpha) - p->m_uchStartAlpha) * t) /
                255.0f;
            if (alpha > kMinDrawnAlpha) {
                // Sizes are whole units; roll is simulated but not drawn.
                const float size = std::trunc(p->m_uchStartSize +
                                              (static_cast<float>(p->m_uchEndSize) - p->m_uchStartSize) * t);
                const Vector colour(p->m_uchColor[0] / 255.0f, p->m_uchColor[1] / 255.0f,
                                    p->m_uchColor[2] / 255.0f);
                DrawParticleQuadColorSize(*iterator->GetParticleDraw(), view, colour, alpha, size);
            }
            // The iterator takes the current particle's sort key as it moves on, so this runs for
            // skipped particles too and the loop header has no step of its own.
            it = iterator->GetNext(ParticleSortKey(view.z));
        }
    }

    NetClassEntry g_secretion_class("secretion", &C_secretion::CreateNetworked, nullptr,
                                    &DT_secretion::g_RecvTable);
    NetClassEntry g_spore_class("spore", &C_spore::CreateNetworked, nullptr, &DT_spore::g_RecvTable);

    }  // namespace

    int32_t next_spore_seed() { return g_spore_seed++; }
    // Setting the counter back makes the following updates repeat the same run of seeds.
    void reset_spore_seed(int32_t value) { g_spore_seed = value; }

}  // namespace qm::particle

// ============================================================================
// Secretion
// ============================================================================

IClientNetworkable* C_secretion::CreateNetworked(int32_t entityIndex, int32_t serial) {
    return CreateNetworkedEntity<C_secretion>(entityIndex, serial);
}

NetClassEntry* C_secretion::GetNetClassEntry() { return &qm::particle::g_secretion_class; }

C_secretion::~C_secretion() {
    if (m_state.listed) ParticleMgr()->RemoveEffectBits(&m_ParticleEffect);
}

void C_secretion::OnDataChanged(int32_t updateType) {
    C_BaseParticleEntity::OnDataChanged(updateType);
    // The networked rate and radius are used by Start, so it waits until the creation update has
    // delivered them.
    if (updateType == DATA_UPDATE_CREATED) Start();
}

void C_secretion::Start() {
    if (m_state.listed) return;
    if (!qm::particle::start_effect(*this, m_ParticleEffect, m_state, m_spawn_rate, m_spawn_radius)) return;
    m_state.far_fade_start = qm::particle::kDefaultFarFadeStart;
    m_state.far_fade_end = qm::particle::kDefaultFarFadeEnd;
    // The emission window is measured from creation and is not extended by later updates.
    m_emit_end_time = qm::particle::now() + kEmitSeconds;
}

void C_secretion::Update(float) {
    // Past the window nothing spawns, but StepParticles still ages the living particles; the
    // culled flag keeps its last value.
    if (qm::particle::now() > m_emit_end_time) return;
    if (qm::particle::beyond_local_player(GetWorldPosition())) {
        // Culling does two things: it stops spawning here and makes DrawParticles skip the
        // particles that already live.
        m_state.culled = true;
        return;
    }
    m_state.culled = false;
    qm::particle::seed_shared_stream();
    if (m_spawn_rate != m_state.last_rate) qm::particle::apply_rate(m_state, m_spawn_rate);
    // One particle per update whatever the rate, as long as it is a rate.
    if (m_state.interval > 0.0f) SpawnParticle();
}

void C_secretion::SpawnParticle() {
    // Birth is 48 to 64 units below the entity. From there the particle rises, grows from nothing
    // to a size of 64 to 128 and fades out on the way.
    const Vector position = qm::particle::disc_point(GetWorldPosition(), m_spawn_radius, -64.0f, -48.0f);
    SimpleParticle* p = qm::particle::new_particle(m_ParticleEffect, m_state, position);
    if (!p) return;
    p->m_flDieTime = EngineRandomFloat(1.5f, 2.5f);
    p->m_flRoll = EngineRandomFloat(0.0f, 360.0f);
    p->m_flRollDelta = EngineRandomFloat(-0.5f, 0.5f);
    qm::particle::set_colour(p, m_clrRender);
    p->m_uchStartAlpha = static_cast<uint8_t>(EngineRandomInt(128, 160));
    p->m_uchEndAlpha = 0;
    p->m_uchStartSize = 0;
    p->m_uchEndSize = qm::particle::size_byte(EngineRandomFloat(64.0f, 128.0f));
    p->m_vecVelocity = qm::particle::rising(EngineRandomFloat(-75.0f, 75.0f), 0.3f, 0.3f);
}

void C_secretion::StepParticles(CParticleSimulateIterator* iterator) {
    qm::particle::step_drifting(iterator);
}

void C_secretion::DrawParticles(CParticleRenderIterator* iterator) {
    if (m_state.culled) return;
    qm::particle::draw_spores(iterator, m_state);
}

// ============================================================================
// Spore source
// ============================================================================

IClientNetworkable* C_spore::CreateNetworked(int32_t entityIndex, int32_t serial) {
    return CreateNetworkedEntity<C_spore>(entityIndex, serial);
}

NetClassEntry* C_spore::GetNetClassEntry() { return &qm::particle::g_spore_class; }

C_spore::~C_spore() {
    if (m_state.listed) ParticleMgr()->RemoveEffectBits(&m_ParticleEffect);
}

// Types 2, 3 and 4 have rows of their own in SpawnParticle, 0, 1 and 5 share the default look as
// kind 0, and anything else gives -1, which neither spawns nor draws.
int32_t C_spore::Kind() const {
    if (m_type >= 2 && m_type <= 4) return m_type;
    if (m_type >= 0 && m_type <= 5) return 0;
    return -1;
}

void C_spore::OnDataChanged(int32_t updateType) {
    C_BaseParticleEntity::OnDataChanged(updateType);
    if (updateType == DATA_UPDATE_CREATED) Start();
}

void C_spore::Start() {
    if (m_state.listed) return;
    if (!qm::particle::start_effect(*this, m_ParticleEffect, m_state, m_spawn_rate, m_spawn_radius)) return;
    // The window is chosen once, here; a later change of m_type alters how particles spawn and
    // move but not where they fade. Kind -1 takes the default window.
    const bool own_kind = Kind() > 0;
    m_state.far_fade_start = own_kind ? qm::particle::kKindFarFadeStart : qm::particle::kDefaultFarFadeStart;
    m_state.far_fade_end = own_kind ? qm::particle::kKindFarFadeEnd : qm::particle::kDefaultFarFadeEnd;
}

void C_spore::Update(float dt) {
    // A source switched off is treated like a distant one: its living particles are hidden at
    // once, not merely left without successors.
    if (!m_emit || qm::particle::beyond_local_player(GetWorldPosition())) {
        m_state.culled = true;
        return;
    }
    m_state.culled = false;
    qm::particle::seed_shared_stream();
    if (m_spawn_rate != m_state.last_rate) qm::particle::apply_rate(m_state, m_spawn_rate);
    // The loop below ends only because each pass takes a positive interval off dt, so a zero
    // interval must not reach it.
    if (!(m_state.interval > 0.0f)) return;

    // Fixed-rate emission: the accumulator carries what is left of the
    // interval from one frame to the next.
    const int32_t kind = Kind();
    // Counts the particles that fell due, including those that the kind or the particle budget
    // refused, so the limit on passes holds in every case.
    int32_t spawned = 0;
    // With an interval of 0.1, 0.03 left and a dt of 0.25, particles fall due three times, leaving
    // dt at 0.22, 0.12 and 0.02; the line after the loop then leaves 0.08 until the next.
    while (dt >= m_state.accumulator) {
        // A rate far beyond what the budget holds would spin here for long
        // frames: past the budget the backlog is dropped.
        if (spawned == kMaxTotalParticles) {
            m_state.accumulator = m_state.interval;
            return;
        }
        const float d = m_state.accumulator;
        m_state.accumulator = m_state.interval;
        // An unknown kind still uses up its turn, so the clock runs on and no backlog builds up.
        if (kind >= 0) SpawnParticle(kind);
        ++spawned;
        dt -= d;
    }
    m_state.accumulator -= dt;
}

void C_spore::SpawnParticle(int32_t kind) {
    struct KindRow {
        float lifetime_low, lifetime_high;
        int32_t alpha_low, alpha_high;
        float start_size_low, start_size_high;
        float end_size_low, end_size_high;
        float speed;             // m is drawn in (-speed, speed)
        float share_x, share_y;  // of |m|, sideways
    };
    // Rows stand for kinds 2, 3 and 4 in that order and are indexed by kind - 2, so kind 0 must
    // return before the lookup and -1 must never be passed in.
    static const KindRow kRows[3] = {
        {4.5f, 6.0f, 160, 192, 16.0f, 24.0f, 24.0f, 48.0f, 50.0f, 0.1f, 0.3f},
        {4.5f, 6.0f, 160, 192, 0.0f, 0.0f, 92.0f, 160.0f, 50.0f, 0.1f, 0.3f},
        {1.5f, 3.0f, 128, 160, 0.0f, 0.0f, 128.0f, 192.0f, 150.0f, 0.3f, 0.3f},
    };
    const Vector origin = GetWorldPosition();
    const Vector position = kind == 0 ? qm::particle::disc_point(origin, m_spawn_radius, -24.0f, 0.0f)
                                      : qm::particle::disc_point(origin, m_spawn_radius, -64.0f, -48.0f);
    SimpleParticle* p = qm::particle::new_particle(m_ParticleEffect, m_state, position);
    if (!p) return;
    qm::particle::set_colour(p, m_clrRender);
    p->m_uchEndAlpha = 0;
    // The default kind is a jet: small grains leave along the entity's forward direction at 100 to
    // 200 units/s and shrink to nothing, where the other kinds rise and grow.
    if (kind == 0) {
        p->m_flDieTime = EngineRandomFloat(1.5f, 2.0f);
        p->m_flRoll = EngineRandomFloat(0.0f, 360.0f);
        p->m_flRollDelta = EngineRandomFloat(-0.5f, 0.5f);
        p->m_uchStartAlpha = static_cast<uint8_t>(EngineRandomInt(160, 224));
        p->m_uchStartSize = qm::particle::size_byte(EngineRandomFloat(1.0f, 4.0f));
        p->m_uchEndSize = 0;
        Vector forward;
        QAngle_ToBasis(GetWorldRotation(), &forward, nullptr, nullptr);
        p->m_vecVelocity = forward * EngineRandomFloat(100.0f, 200.0f);
        return;
    }
    const KindRow& row = kRows[kind - 2];
    p->m_flDieTime = EngineRandomFloat(row.lifetime_low, row.lifetime_high);
    p->m_flRoll = EngineRandomFloat(0.0f, 360.0f);
    p->m_flRollDelta = EngineRandomFloat(-0.5f, 0.5f);
    p->m_uchStartAlpha = static_cast<uint8_t>(EngineRandomInt(row.alpha_low, row.alpha_high));
    // A row whose upper start size is 0 begins at nothing and skips the draw, so it also takes one
    // value less from the random stream.
    p->m_uchStartSize =
        row.start_size_high > 0.0f
            ? qm::particle::size_byte(EngineRandomFloat(row.start_size_low, row.start_size_high))
            : 0;
    p->m_uchEndSize = qm::particle::size_byte(EngineRandomFloat(row.end_size_low, row.end_size_high));
    p->m_vecVelocity =
        qm::particle::rising(EngineRandomFloat(-row.speed, row.speed), row.share_x, row.share_y);
}

void C_spore::StepParticles(CParticleSimulateIterator* iterator) {
    // The kind is read anew on each step, so a change of m_type also changes how particles already
    // in flight move.
    const int32_t kind = Kind();
    if (kind > 0) {
        qm::particle::step_drifting(iterator);
        return;
    }
    const float dt = iterator->GetTimeDelta();
    for (Particle* it = iterator->GetFirst(); it; it = iterator->GetNext()) {
        auto* p = static_cast<SimpleParticle*>(it);
        // The default kind wanders, slowing by 64 units/s each second. A kind
        // switched off while particles live lets them age out in place.
        if (kind == 0) {
            Vector direction = p->m_vecVelocity;
            // Speed is measured before the swirl is added, so the swirl turns the heading without
            // adding speed. At 150 units/s and a dt of 0.01 the new speed is 149.36.
            const float speed = std::sqrt(DotProduct(direction, direction)) - 64.0f * dt;
            Vector swirl;
            // The swirl is added to the full velocity, not to a unit vector, so fast particles
            // hardly turn and slow ones wander more.
            swirl.SetRandom(-0.5f, 0.5f);
            direction = direction + swirl;
            Vector_NormalizeInline(direction);
            p->m_vecVelocity = direction * speed;
            p->m_Pos = p->m_Pos + p->m_vecVelocity * dt;
        }
        p->m_flLifetime += dt;
        if (p->m_flLifetime >= p->m_flDieTime) iterator->RemoveParticle(p);
    }
}

void C_spore::DrawParticles(CParticleRenderIterator* iterator) {
    // A kind of -1 is not drawn, so particles of a source switched to an unknown type age out
    // unseen.
    if (m_state.culled || Kind() < 0) return;
    qm::particle::draw_spores(iterator, m_state);
}
