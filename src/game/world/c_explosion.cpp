/*
 * Turns one explosion event into a burst of smoke particles. Received events enter through
 * PostDataUpdate and local ones through create_at, and both end in burst. The surroundings are
 * probed first, because the record's normal and spread steer the particles that core_puffs,
 * fast_sparks and outer_ring then add to an emitter. The record stays readable through last_record
 * until another burst overwrites it. During static initialisation create_at and probe_direction
 * are handed to the effects code, which reaches the game through them.
 */
#include "game/world/c_explosion.h"

#include <cmath>

#include "effects/fx_explosion.h"
#include "effects/particleeffectbinding.h"
#include "effects/tempentssystem.h"
#include "entities/bullets.h"
#include "frame/enginerandomdraw.h"
#include "game/world/particle_emitters.h"
#include "math/crtrand.h"
#include "math/fastmath.h"
#include "math/mathlib.h"

// clang-format off
BEGIN_TEMP_ENTITY_RECV_TABLE(DT_explosion, DT_TEParticleSystem)
    NetProp_Int("m_type", TE_FIELD(C_explosion, m_type), 1),
END_NET_RECV_TABLE()
    // clang-format on

    IMPLEMENT_TEMP_ENTITY_CLASS(C_explosion, "explosion", DT_explosion)

        namespace {
    // Solids only: the probe asks what the blast is pressed against.
    constexpr uint32_t kProbeMask = 0x1;

    constexpr const char* kSmokeEmitterName = "qm_explosion_smoke";
    constexpr const char* kSmokeMaterial = "particle/particle_noisesphere";
    constexpr float kSmokeNearFadeStart = 64.0f;  // view depth, units
    constexpr float kSmokeNearFadeEnd = 128.0f;

    // The speed scale multiplies a randomly drawn speed. The size is the exact start size for the
    // core, but only the lower end of a random range for the sparks and the ring.
    struct group {
        int32_t count;
        float speed_scale;
        float size;  // units
    };
    struct kind_row {
        uint8_t colour[3];
        group core;
        group sparks;
        group ring;
    };
    // Row 0 is kind 1, so a kind looks itself up with its number minus 1. Kind 1 asks for 4 + 6 +
    // 64 = 74 particles, kind 2 for 4 + 5 + 32 = 41. The core doubles its size into a byte, so a
    // core size above 127 would no longer fit.
    constexpr kind_row kKindRows[C_explosion::kKinds] = {
        {{113, 105, 87}, {4, 1.0f, 32.0f}, {6, 1.0f, 6.0f}, {64, 1.0f, 16.0f}},
        {{64, 238, 0}, {4, 1.0f, 32.0f}, {5, 2.0f, 6.0f}, {32, 3.0f, 16.0f}},
        {{200, 122, 0}, {4, 1.0f, 32.0f}, {8, 1.0f, 6.0f}, {64, 3.0f, 24.0f}},
        {{238, 64, 0}, {4, 1.0f, 32.0f}, {5, 1.0f, 6.0f}, {32, 2.0f, 10.0f}},
    };

    // The module's 0..32767 stream as a fraction: the same on every build,
    // whatever range the host's run-time library gives rand().
    float crt_fraction() { return static_cast<float>(CRT_Rand()) / 32767.0f; }

    // A random offset inside a cube of the given width centred on zero: with width 32, a fraction
    // of 0.25 gives 8 - 16 = -8. Each axis is drawn in its own statement because C++ leaves the
    // order of constructor arguments open, and the stream has to be used up as x, y, z everywhere.
    Vector crt_jitter(float width) {
        const float x = crt_fraction() * width - 0.5f * width;
        const float y = crt_fraction() * width - 0.5f * width;
        const float z = crt_fraction() * width - 0.5f * width;
        return Vector(x, y, z);
    }

    void set_colour(SimpleParticle * p, const uint8_t(&colour)[3]) {
        for (int32_t i = 0; i < 3; ++i) p->m_uchColor[i] = colour[i];
    }

    // A direction leaning off the surface by a random amount, and the speed
    // scaled by how well it lines up with the surface normal.
    Vector lean_off_surface(const C_explosion::record& r, float top_speed, float speed_scale, float& speed) {
        Vector direction;
        // The normal outweighs the random part, so particles leave the surface. With the normal
        // straight up and a spread of 0.7, z lies between 0.3 and 6.7 before normalising, while x
        // and y stay within 0.7 of zero.
        direction.SetRandom(-r.spread, r.spread);
        direction = direction + r.normal * EngineRandomFloat(1.0f, 6.0f);
        Vector_NormalizeInline(direction);
        speed = EngineRandomFloat(1.0f, top_speed) * speed_scale;
        ScaleByDirectionAlignment(direction, r.normal, r.spread, &speed);
        return direction;
    }

    void core_puffs(qm::particle::explosion_emitter & emitter, PMaterialHandle material, const kind_row& kind,
                    const C_explosion::record& r) {
        for (int32_t i = 0; i < kind.core.count; ++i) {
            SimpleParticle* p = emitter.AddBasicParticle(material, r.position);
            // No particle means this group stops early; burst still goes on to the next group.
            if (!p) return;
            p->m_flLifetime = 0.0f;
            p->m_flDieTime = EngineRandomFloat(2.0f, 3.0f);
            float speed = 0.0f;
            const Vector direction = lean_off_surface(r, 750.0f, kind.core.speed_scale, speed);
            p->m_vecVelocity = direction * speed;
            set_colour(p, kind.colour);
            p->m_uchStartAlpha = 255;
            p->m_uchEndAlpha = 0;
            p->m_uchStartSize = ByteTruncNaNToZero(kind.core.size);
            // Puffs grow to twice their start size while their alpha runs from 255 to 0, so 32
            // becomes 64.
            p->m_uchEndSize = ByteTruncNaNToZero(2.0f * kind.core.size);
            p->m_flRoll = static_cast<float>(EngineRandomInt(0, 360));
            p->m_flRollDelta = EngineRandomFloat(-2.0f, 2.0f);
        }
    }

    void fast_sparks(qm::particle::explosion_emitter & emitter, PMaterialHandle material,
                     const kind_row& kind, const C_explosion::record& r) {
        for (int32_t i = 0; i < kind.sparks.count; ++i) {
            // Sparks start up to 16 units from the centre on each axis, unlike the core puffs,
            // which all start exactly at it.
            const Vector at = r.position + crt_jitter(32.0f);
            SimpleParticle* p = emitter.AddBasicParticle(material, at);
            if (!p) return;
            p->m_flLifetime = 0.0f;
            p->m_flDieTime = EngineRandomFloat(0.5f, 1.0f);
            float speed = 0.0f;
            // The higher top speed sets the sparks apart from the core: kind 2 draws 1 to 2000 and
            // doubles it, before the alignment scaling.
            const Vector direction = lean_off_surface(r, 2000.0f, kind.sparks.speed_scale, speed);
            p->m_vecVelocity = direction * speed;
            set_colour(p, kind.colour);
            p->m_uchStartAlpha = ByteTruncNaNToZero(EngineRandomFloat(128.0f, 255.0f));
            p->m_uchEndAlpha = 0;
            const int32_t size = static_cast<int32_t>(kind.sparks.size);
            p->m_uchStartSize = static_cast<uint8_t>(EngineRandomInt(size, size + 4));
            // Doubles the size actually drawn, not the table's: a size of 6 draws 6 to 10, so the
            // end size is 12 to 20.
            p->m_uchEndSize = static_cast<uint8_t>(2 * p->m_uchStartSize);
            p->m_flRoll = static_cast<float>(EngineRandomInt(0, 360));
            p->m_flRollDelta = EngineRandomFloat(-8.0f, 8.0f);
        }
    }

    // Spaces the ring's particles evenly around the blast in the plane across the normal, then
    // sends them outward. Only the angle is regular; distance, jitter, size and speed are drawn
    // for each particle.
    void outer_ring(qm::particle::explosion_emitter & emitter, PMaterialHandle material, int32_t kind_number,
                    const kind_row& kind, const C_explosion::record& r) {
        Vector right;
        Vector up;
        Vector_BasisFromForward(r.normal, right, up);
        const int32_t n = kind.ring.count;
        for (int32_t i = 0; i < n; ++i) {
            // With 64 particles the step is 5.625 degrees, with 32 it is 11.25. Dividing by n
            // rather than n - 1 keeps the last particle from landing on the first one's angle.
            const float angle = MATH_TWO_PI * static_cast<float>(i) / static_cast<float>(n);
            Vector direction = up * std::cos(angle) + right * std::sin(angle);
            Vector_NormalizeInline(direction);
            const float out = EngineRandomFloat(8.0f, 16.0f);
            const Vector at = r.position + direction * out + crt_jitter(8.0f);
            SimpleParticle* p = emitter.AddBasicParticle(material, at);
            if (!p) return;
            p->m_flLifetime = 0.0f;
            set_colour(p, kind.colour);
            const int32_t size = static_cast<int32_t>(kind.ring.size);
            p->m_uchStartSize =
                static_cast<uint8_t>(EngineRandomInt(size, static_cast<int32_t>(kind.ring.size + 2.0f)));
            p->m_uchEndSize = ByteTruncNaNToZero(1.5f * p->m_uchStartSize);
            p->m_uchStartAlpha = ByteTruncNaNToZero(EngineRandomFloat(160.0f, 255.0f));
            p->m_uchEndAlpha = 0;
            p->m_flRoll = static_cast<float>(EngineRandomInt(0, 360));
            p->m_flRollDelta = EngineRandomFloat(-8.0f, 8.0f);
            // Kind 1 keeps its ring flat along the surface, without the lift the other kinds get.
            // The same direction is passed twice, so alignment is full and only the spread slows
            // it: in open space 1800 to 2000 becomes 1260 to 1400.
            if (kind_number == 1) {
                p->m_flDieTime = EngineRandomFloat(2.5f, 3.0f);
                float speed = EngineRandomFloat(1800.0f, 2000.0f) * kind.ring.speed_scale;
                ScaleByDirectionAlignment(direction, direction, r.spread, &speed);
                p->m_vecVelocity = direction * speed;
                continue;
            }
            // Kinds 2 to 4 ring outward like kind 1 but lifted off the surface:
            // the ring direction tilted along the normal by the drawn share,
            // renormalised, at the drawn speed x the kind's speed scale x the
            // spread. Kinds 2 and 3 (scale 3) therefore throw their ring about
            // twice as fast as kind 1, kind 4 (scale 2) a little slower, and the
            // explosion emitter's drag stops them all within a second.
            p->m_flDieTime = EngineRandomFloat(1.5f, 3.0f);
            // For kind 2 in open space: 1200 to 1500 times 3 is 3600 to 4500, and the spread of
            // 0.7 leaves 2520 to 3150.
            float speed = EngineRandomFloat(1200.0f, 1500.0f) * kind.ring.speed_scale;
            // A share of 0.1 to 0.2 of a unit normal tilts the path about 6 to 11 degrees off the
            // surface.
            Vector lifted = direction + r.normal * EngineRandomFloat(0.1f, 0.2f);
            Vector_NormalizeInline(lifted);
            ScaleByDirectionAlignment(lifted, lifted, r.spread, &speed);
            p->m_vecVelocity = lifted * speed;
        }
    }

    // Checks its input before touching the record, so a rejected kind or position leaves the last
    // burst's record as it was.
    void burst(C_explosion & explosion, int32_t kind_number, const Vector& position) {
        if (kind_number < 1 || kind_number > C_explosion::kKinds) return;
        // An origin that is not a place would probe and place nothing sensible.
        if (!Vector_IsFinite(position)) return;
        const kind_row& kind = kKindRows[kind_number - 1];

        C_explosion::record& r = explosion.m_record;
        r.position = position;
        r.scale = 2.0f;
        // The spread below is derived from the scale this call writes, so the order matters. Open
        // space gives scale 2 and spread 1 - 0.3 = 0.7; a scale of 3 narrows it to 0.55.
        ProbeExplosionSurface(position, C_explosion::kProbeLength, r.normal, r.scale);
        r.spread = 1.0f - 0.15f * r.scale;

        CSmartPtr<qm::particle::explosion_emitter> emitter =
            qm::particle::explosion_emitter::Create(kSmokeEmitterName);
        // Without an emitter nothing is drawn, but the record already describes this blast.
        if (!emitter) return;
        emitter->SetSortOrigin(position);
        emitter->SetNearFadeRange(kSmokeNearFadeStart, kSmokeNearFadeEnd);
        const PMaterialHandle material = emitter->FindParticleMaterial(kSmokeMaterial);
        core_puffs(*emitter, material, kind, r);
        fast_sparks(*emitter, material, kind, r);
        outer_ring(*emitter, material, kind_number, kind, r);
        // The counted pointer lets go here; the manager keeps the emitter while
        // its particles live.
    }

    // The temp-entity system's game explosion and the effects' blast probe
    // reach the game through these.
    struct ReceiverHookup {
        // Runs during static initialisation, so it only stores function pointers and creates no
        // explosion.
        ReceiverHookup() {
            SetGameExplosionReceiver(&C_explosion::create_at);
            SetExplosionProbe(&C_explosion::probe_direction);
        }
    } g_ReceiverHookup;

}  // namespace

void C_explosion::PostDataUpdate(int32_t) { burst(*this, m_type, m_vecOrigin); }

// Overwrites the kind and origin of the same object that received events use, so nothing of the
// previous event should be expected to survive the call.
void C_explosion::create_at(int32_t kind, const Vector& position) {
    C_explosion* e = Instance();
    e->m_type = static_cast<uint8_t>(kind);
    e->m_vecOrigin = position;
    // Kinds outside the byte would wrap into the table: they draw nothing.
    burst(*e, kind, position);
}

// Refers to the live record, not a snapshot: copy it if it must outlast the next burst. Before the
// first burst it holds the defaults.
const C_explosion::record& C_explosion::last_record() { return Instance()->m_record; }

// The smoke lives in the emitter that burst creates, not in the explosion's own list. A null
// iterator is ignored.
void C_explosion::StepParticles(CParticleSimulateIterator* iterator) {
    if (iterator) iterator->RemoveAllParticles();
}

// The direction is both input and output, so it must be a fresh unit vector for each call. A wall
// at a quarter of the length gives h = 0.75 and a direction turned round at 0.75 of its size; a
// clear path gives h = 0 and a zero vector.
float C_explosion::probe_direction(const Vector& position, Vector& direction, float length) {
    TraceResult trace;
    Trace_Line(position, position + direction * length, kProbeMask, nullptr, kNoCollisionGroup, &trace);
    const float h = 1.0f - trace.fraction;
    direction = direction * -h;
    return h;
}

void ProbeExplosionSurface(const Vector& position, float length, Vector& normal, float& recordScale) {
    GetBlastDirection(position, length, normal, recordScale);
}
