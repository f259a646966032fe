/*
 * Streams short-lived particles from a networked entity, along its facing or to its left. Creation
 * data starts the jet: the effect joins the particle manager, then the material, spawn interval
 * and light ramp are set up. After that Update turns elapsed time into new particles,
 * StepParticles ages, moves and removes them, and DrawParticles tints them from the ramp and fades
 * them in and out. The three share m_Lifetime, derived from length and speed, and the
 * drawn-last-frame flag, which stops both emission and ageing in a running jet. m_Lifetime has to
 * be set before the ramp is sampled, because it spaces the sample points.
 */
#include "effects/c_steamjet.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "effects/particlemgr.h"
#include "engine/engineclient.h"
#include "entities/networkedfactory.h"
#include "frame/clienteffectprecache.h"
#include "frame/clientutil.h"
#include "frame/engineinterfaces.h"
#include "frame/enginerandomdraw.h"
#include "frame/recvprops.h"
#include "math/mathlib.h"
#include "render/meshwriter.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
#define JET_FIELD(field) static_cast<int32_t>(offsetof(C_SteamJet, field))

// clang-format off
BEGIN_NET_RECV_TABLE(DT_SteamJet)
    NetProp_DataTable("baseclass", 0, 0, &DT_BaseParticleEntity::g_RecvTable),
    NetProp_Float("m_SpreadSpeed", JET_FIELD(m_SpreadSpeed)),
    NetProp_Float("m_Speed", JET_FIELD(m_Speed)),
    NetProp_Float("m_StartSize", JET_FIELD(m_StartSize)),
    NetProp_Float("m_EndSize", JET_FIELD(m_EndSize)),
    NetProp_Float("m_Rate", JET_FIELD(m_Rate)),
    NetProp_Float("m_JetLength", JET_FIELD(m_JetLength)),
    NetProp_Int("m_bEmit", JET_FIELD(m_bEmit), 4),
    NetProp_Int("m_bFaceLeft", JET_FIELD(m_bFaceLeft), 4),
    NetProp_Int("m_nType", JET_FIELD(m_nType), 4),
    NetProp_Int("m_spawnflags", JET_FIELD(m_spawnflags), 4),
    NetProp_Float("m_flRollSpeed", JET_FIELD(m_flRollSpeed)),
END_NET_RECV_TABLE()
// clang-format on

#undef JET_FIELD
#pragma GCC diagnostic pop

// The jet's two materials, held from level start to level end.
CLIENTEFFECT_REGISTER_BEGIN(PrecacheSteamJet)
CLIENTEFFECT_MATERIAL("particle/particle_smokegrenade")
CLIENTEFFECT_MATERIAL("sprites/heatwave")
CLIENTEFFECT_REGISTER_END()

namespace {

// Ties the network name to the factory and the receive table; GetNetClassEntry hands out this same
// object.
NetClassEntry g_SteamJetClass("CSteamJet", &C_SteamJet::CreateNetworked, nullptr, &DT_SteamJet::g_RecvTable);

// A NaN on either side makes the comparison false, so such a value counts as moved.
bool Near(float a, float b, float tolerance) { return std::fabs(a - b) <= tolerance; }

}  // namespace

IClientNetworkable* C_SteamJet::CreateNetworked(int32_t entityIndex, int32_t serial) {
    return CreateNetworkedEntity<C_SteamJet>(entityIndex, serial);
}

NetClassEntry* C_SteamJet::GetNetClassEntry() { return &g_SteamJetClass; }

C_SteamJet::C_SteamJet() {
    // Only being seen lets a jet emit and move; it never simulates unseen.
    m_ParticleEffect.SetFlag(FLAGS_ALWAYSSIMULATE, false);
}

C_SteamJet::~C_SteamJet() = default;

void C_SteamJet::SetLifetimeFromSpeed() {
    // Speed 0, a negative length or a non-finite value gives no lifetime to
    // age particles by: such a jet emits nothing.
    const float lifetime = m_JetLength / m_Speed;
    // With the defaults, 80 / 120 gives about 0.667 seconds. Dividing by zero yields infinity or
    // NaN, and both end up as 0 here.
    m_Lifetime = (lifetime > 0.0f && std::isfinite(lifetime)) ? lifetime : 0.0f;
}

// Start runs only on the creation update, so the effect is added to the manager once from here.
// Lifetime and padding are derived again on later updates too, since length, speed and sizes may
// have changed.
void C_SteamJet::OnDataChanged(int32_t updateType) {
    C_BaseParticleEntity::OnDataChanged(updateType);
    if (updateType == DATA_UPDATE_CREATED) Start(ParticleMgr(), nullptr);
    SetLifetimeFromSpeed();
    // The bounds set in Update cover only the jet's centre line; the larger of the two sizes
    // widens them for the quads around it.
    m_ParticleEffect.SetBBoxPadding(std::max(m_StartSize, m_EndSize));
}

// Without a manager nothing is set up, m_pParticleMgr stays null and Update returns at once.
void C_SteamJet::Start(CParticleMgr* mgr, IPrototypeArgAccess*) {
    if (!mgr) return;
    mgr->AddEffect(&m_ParticleEffect, this);
    const char* material = m_nType == kTypeHeatWave ? "sprites/heatwave" : "particle/particle_smokegrenade";
    m_MaterialHandle = mgr->FindParticleMaterial(material);
    // A rate of 0 gives infinity here, which Update filters out. The default 26 gives about 0.0385
    // seconds.
    m_SpawnInterval = 1.0f / m_Rate;
    // A zero timer makes the first particle due on the first update.
    m_SpawnTimer = 0.0f;
    m_pParticleMgr = mgr;
    SetLifetimeFromSpeed();
    ResampleLightingRamp();
}

// Either output may be null. The table's offsets count from the start of C_SteamJet, so the object
// handed out must be this very pointer.
bool C_SteamJet::GetPropEditInfo(NetReceiveTable** table, void** object) {
    if (table) *table = &DT_SteamJet::g_RecvTable;
    if (object) *object = this;
    return true;
}

void C_SteamJet::JetBasis(Vector* forward, Vector* right, Vector* up) const {
    Vector f, r, u;
    QAngle_ToBasis(const_cast<C_SteamJet*>(this)->GetWorldRotation(), &f, &r, &u);
    if (m_bFaceLeft) {
        // The old forward is copied first because the next line overwrites it. Axes F, R, U become
        // -R, F, U: a quarter turn about up that keeps their handedness.
        const Vector oldForward = f;
        f = r * -1.0f;
        r = oldForward;
    }
    if (forward) *forward = f;
    if (right) *right = r;
    if (up) *up = u;
}

void C_SteamJet::ResampleLightingRamp() {
    const Vector& origin = GetWorldPosition();
    const QAngle& angles = GetWorldRotation();
    bool same = true;
    for (int32_t i = 0; i < 3; ++i) {
        same = same && Near(origin[i], m_vLastRampUpdatePos[i], kResampleTolerance) &&
               Near(angles[i], m_vLastRampUpdateAngles[i], kResampleTolerance);
    }
    // Skipping here saves five light queries for a jet that stands still.
    if (same) return;
    m_vLastRampUpdatePos = origin;
    m_vLastRampUpdateAngles = angles;

    Vector forward;
    JetBasis(&forward, nullptr, nullptr);
    const Vector render(m_clrRender[0] / 255.0f, m_clrRender[1] / 255.0f, m_clrRender[2] / 255.0f);
    const bool additive = (m_spawnflags & kSpawnFlagAdditive) != 0;
    for (int32_t i = 0; i < kLightingRampSize; ++i) {
        // Lifetime times speed is the distance a particle travels. For 80 units the samples lie at
        // 0, 20, 40, 60 and 80; with a lifetime of 0 all five fall on the origin.
        const Vector point = origin + forward * (m_Lifetime * m_Speed * static_cast<float>(i) /
                                                 static_cast<float>(kLightingRampSize - 1));
        Vector light;
        if (g_pEngineClient) g_pEngineClient->GetLightForPoint(point, false, light);
        Vector& ramp = m_Ramps[i];
        for (int32_t c = 0; c < 3; ++c)
            ramp[c] = additive ? std::clamp(light[c] + render[c], 0.0f, 1.0f) : light[c] * render[c];
        const float largest = std::max(ramp.x, std::max(ramp.y, ramp.z));
        // Multiplied light can pass 1. Dividing by the largest channel keeps the hue: (2, 1, 0.5)
        // becomes (1, 0.5, 0.25).
        if (largest > 1.0f) ramp = ramp / largest;
    }
}

void C_SteamJet::Update(float dt) {
    if (!m_pParticleMgr || !m_bEmit) return;
    // A rate of 0 or less (or NaN) has no interval to wait for: an infinite
    // or negative interval would emit at once, or for ever.
    if (!(m_SpawnInterval > 0.0f) || !std::isfinite(m_SpawnInterval)) return;

    int32_t due = 0;
    // With an interval of 0.0385, a timer of 0 and dt 0.1, particles fall due after 0, 0.0385 and
    // 0.0769 seconds. That makes three, and the 0.0231 left over shortens the next wait to about
    // 0.0154.
    while (dt >= m_SpawnTimer && due < kMaxEmitsPerUpdate) {
        dt -= m_SpawnTimer;
        m_SpawnTimer = m_SpawnInterval;
        ++due;
    }
    // When the cap ended the loop, dt may still exceed the timer. The surplus time is then dropped
    // and the timer keeps a full interval, so it never goes negative.
    if (dt < m_SpawnTimer) m_SpawnTimer -= dt;
    if (due == 0) return;

    Vector forward, right, up;
    JetBasis(&forward, &right, &up);
    const Vector origin = GetWorldPosition();
    const Vector end = origin + forward * m_JetLength;
    Vector mins, maxs;
    for (int32_t i = 0; i < 3; ++i) {
        mins[i] = std::min(origin[i], end[i]);
        maxs[i] = std::max(origin[i], end[i]);
    }
    // Set ahead of the drawn check, so an unseen jet still has bounds that match its position.
    m_ParticleEffect.SetFixedBounds(mins, maxs, true);

    if (m_ParticleEffect.HasFlag(FLAGS_DRAWN_PREVFRAME) && m_Lifetime > 0.0f) {
        const uint8_t startSize = ByteTruncNaNToZero(m_StartSize);
        const uint8_t endSize = ByteTruncNaNToZero(m_EndSize);
        for (int32_t i = 0; i < due; ++i) {
            auto* p = static_cast<SteamJetParticle*>(
                m_ParticleEffect.AddParticle(static_cast<int32_t>(sizeof(SteamJetParticle)), m_MaterialHandle));
            if (!p) break;  // the budget is spent
            p->m_Pos = origin;
            // Maps the random number onto the range either side of zero: with a spread of 15, a
            // draw of 0.75 gives -15 + 0.75 * 30 = 7.5 units per second.
            const float a = -m_SpreadSpeed + UnitRandom() * (m_SpreadSpeed * 2.0f);
            const float b = -m_SpreadSpeed + UnitRandom() * (m_SpreadSpeed * 2.0f);
            p->m_Velocity = forward * m_Speed + up * a + right * b;
            p->m_Age = 0.0f;
            p->m_Lifetime = m_Lifetime;
            p->m_uchStartSize = startSize;
            p->m_uchEndSize = endSize;
            p->m_flRoll = EngineRandomFloat(0.0f, 360.0f);
            p->m_flRollSpeed = EngineRandomFloat(-m_flRollSpeed, m_flRollSpeed);
        }
    }
    ResampleLightingRamp();
}

void C_SteamJet::StepParticles(CParticleSimulateIterator* iterator) {
    // A running jet nobody saw last frame freezes; one switched off lets
    // its particles finish.
    if (m_bEmit && !m_ParticleEffect.HasFlag(FLAGS_DRAWN_PREVFRAME)) return;
    const float dt = iterator->GetTimeDelta();
    for (Particle* it = iterator->GetFirst(); it; it = iterator->GetNext()) {
        auto* p = static_cast<SteamJetParticle*>(it);
        p->m_Age += dt;
        // Written as a negation so that a NaN age also removes the particle. An age equal to the
        // lifetime survives this step.
        if (!(p->m_Age <= p->m_Lifetime)) {
            iterator->RemoveParticle(p);
            continue;
        }
        p->m_flRoll += p->m_flRollSpeed * dt;
        p->m_Pos = p->m_Pos + p->m_Velocity * dt;
    }
}

void C_SteamJet::DrawParticles(CParticleRenderIterator* iterator) {
    const Matrix4x4& modelView = iterator->GetModelView();
    ParticleDrawContext* draw = iterator->GetParticleDraw();
    const float renderAlpha = m_clrRender[3] / 255.0f;
    for (Particle* it = iterator->GetFirst(); it;) {
        const auto* p = static_cast<const SteamJetParticle*>(it);
        const Vector view = TransformParticlePoint(modelView, p->m_Pos);
        if (p->m_Lifetime > 0.0f) {
            // The ramp index and fraction stay inside the five entries
            // whatever the age says (a particle at the end of its life, or
            // one whose numbers are not finite).
            const float k = p->m_Age / (p->m_Lifetime + 0.001f) * static_cast<float>(kLightingRampSize - 1);
            int32_t i = 0;
            float f = 0.0f;
            if (k > 0.0f && std::isfinite(k)) {
                // At lifetime 0.667 and age 0.25, k is about 1.5, halfway between entries 1 and 2.
                // The cap at 3 keeps i + 1 inside the array.
                i = std::min(static_cast<int32_t>(k), kLightingRampSize - 2);
                f = std::min(k - static_cast<float>(i), 1.0f);
            }
            Vector colour = m_Ramps[i] + (m_Ramps[i + 1] - m_Ramps[i]) * f;
            for (int32_t c = 0; c < 3; ++c) colour[c] = std::min(colour[c], 1.0f);
            // Half a sine wave over the particle's life: invisible at birth and at the end,
            // strongest at the midpoint.
            const float alpha = renderAlpha * std::sin(p->m_Age / p->m_Lifetime * particles::kPiFiveDecimals);
            if (m_nType == kTypeHeatWave) {
                // Age is in seconds, not a fraction of life: from 10 to 25, a particle that dies
                // at 0.667 seconds reaches 20. This branch reads the entity's current sizes, while
                // steam uses the bytes stored at birth.
                const float size = m_StartSize + (m_EndSize - m_StartSize) * p->m_Age;
                DrawHeatWaveQuad(*draw, view, colour, alpha, size);
            } else {
                const float start = p->m_uchStartSize;
                const float size = start + (static_cast<float>(p->m_uchEndSize) - start) * p->m_Age;
                DrawParticleQuadColorSizeRoll(*draw, view, colour, alpha, size, p->m_flRoll);
            }
        }
        // The view depth is handed over as the sort key while advancing, so the loop header leaves
        // its step empty.
        it = iterator->GetNext(ParticleSortKey(view.z));
    }
}

void DrawHeatWaveQuad(const ParticleDrawContext& context, const Vector& c, const Vector& color, float alpha,
                      float s) {
    // The negated test also rejects a NaN alpha.
    if (!(alpha >= 0.001f) || !context.m_pMeshWriter) return;
    Vector normal;
    // Drawn anew on each call, so a particle's refraction direction changes from one draw to the
    // next.
    normal.SetRandom(-1.0f, 1.0f);
    // The corner order must match the texture corners below. Centre (10, 20) with s = 5 gives (5,
    // 15), (5, 25), (15, 25), (15, 15), all at depth c.z.
    const float corners[4][2] = {
        {c.x - s, c.y - s},
        {c.x - s, c.y + s},
        {c.x + s, c.y + s},
        {c.x + s, c.y - s},
    };
    // No sub-texture: the whole texture, (0, 1), (0, 0), (1, 0), (1, 1).
    WriteParticleQuad(*context.m_pMeshWriter, nullptr, corners, c.z, ParticleColorByte(color.x),
                      ParticleColorByte(color.y), ParticleColorByte(color.z), ParticleColorByte(alpha), &normal);
}
