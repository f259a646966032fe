/*
 * Draws a smoke plume: particles start on a ring around the stack, rise along its up axis, swell
 * and fade over a lifetime of jet length divided by speed. Start hooks the stack to the particle
 * manager and must run before Update does anything. Update then emits particles and prepares the
 * twist matrix and lighting, StepParticles ages and moves the particles with that matrix, and
 * DrawParticles turns age into size and alpha. The step also stores the view depth that drawing
 * hands back as the sort key. Emission and stepping share one visibility rule, so an emitting
 * stack out of sight pauses as a whole.
 */
#include "effects/c_smokestack.h"

#include <cmath>
#include <cstddef>
#include <cstring>

#include "effects/simpleemitter.h"
#include "engine/enginerender.h"
#include "entities/networkedfactory.h"
#include "frame/clientthinklist.h"
#include "frame/clientutil.h"
#include "frame/engineinterfaces.h"
#include "frame/enginerandomdraw.h"
#include "frame/recvprops.h"
#include "math/fastmath.h"
#include "math/mathlib.h"
#include "render/meshwriter.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
#define STACK_FIELD(field) static_cast<int32_t>(offsetof(C_SmokeStack, field))

// clang-format off
BEGIN_NET_RECV_TABLE(DT_SmokeStack)
    NetProp_DataTable("baseclass", 0, 0, &DT_BaseParticleEntity::g_RecvTable),
    NetProp_Float("m_SpreadSpeed", STACK_FIELD(m_SpreadSpeed)),
    NetProp_Float("m_Speed", STACK_FIELD(m_Speed)),
    NetProp_Float("m_StartSize", STACK_FIELD(m_StartSize)),
    NetProp_Float("m_EndSize", STACK_FIELD(m_EndSize)),
    NetProp_Float("m_Rate", STACK_FIELD(m_Rate)),
    NetProp_Float("m_JetLength", STACK_FIELD(m_JetLength)),
    NetProp_Int("m_bEmit", STACK_FIELD(m_bEmit), 4),
    NetProp_Float("m_flBaseSpread", STACK_FIELD(m_flBaseSpread)),
    NetProp_Float("m_flTwist", STACK_FIELD(m_flTwist)),
    NetProp_Float("m_flRollSpeed", STACK_FIELD(m_flRollSpeed)),
    NetProp_Int("m_iMaterialModel", STACK_FIELD(m_iMaterialModel), 4, 0, NetProxy_IntMinusOne),
    NetProp_Vector("m_AmbientLight.m_vPos", STACK_FIELD(m_AmbientLight.m_vPos)),
    NetProp_Vector("m_AmbientLight.m_vColor", STACK_FIELD(m_AmbientLight.m_vColor)),
    NetProp_Float("m_AmbientLight.m_flIntensity", STACK_FIELD(m_AmbientLight.m_flIntensity)),
    NetProp_Vector("m_DirLight.m_vPos", STACK_FIELD(m_DirLight.m_vPos)),
    NetProp_Vector("m_DirLight.m_vColor", STACK_FIELD(m_DirLight.m_vColor)),
    NetProp_Float("m_DirLight.m_flIntensity", STACK_FIELD(m_DirLight.m_flIntensity)),
    NetProp_Vector("m_vWind", STACK_FIELD(m_vWind)),
END_NET_RECV_TABLE()
// clang-format on

#undef STACK_FIELD
#pragma GCC diagnostic pop

namespace {

// Ties the network class name to the factory and to the receive table that fills the fields.
NetClassEntry g_SmokeStackClass("CSmokeStack", &C_SmokeStack::CreateNetworked, nullptr, &DT_SmokeStack::g_RecvTable);

constexpr int32_t kMaxMaterialName = 512;  // 511 characters and the terminator

// A colour or alpha byte from 0..255: rounded, NaN as 0, clamped.
// Where ".kmt" starts in the name, case-insensitively; null when absent.
char* FindModelExtension(char* name) {
    for (char* p = name; *p; ++p) {
        // The tests run left to right and stop at the first mismatch, so a name ending in "." or
        // ".k" is never read past its terminator.
        if (p[0] == '.' && (p[1] == 'k' || p[1] == 'K') && (p[2] == 'm' || p[2] == 'M') &&
            (p[3] == 't' || p[3] == 'T'))
            return p;
    }
    return nullptr;
}

}  // namespace

IClientNetworkable* C_SmokeStack::CreateNetworked(int32_t entityIndex, int32_t serial) {
    return CreateNetworkedEntity<C_SmokeStack>(entityIndex, serial);
}

NetClassEntry* C_SmokeStack::GetNetClassEntry() { return &g_SmokeStackClass; }

C_SmokeStack::C_SmokeStack() {
    m_AmbientLight.m_vPos = Vector(0.0f, 0.0f, -100.0f);
    m_AmbientLight.m_vColor = Vector(40.0f, 40.0f, 40.0f);
    m_AmbientLight.m_flIntensity = 8000.0f;
    m_DirLight.m_vPos = Vector(0.0f, 0.0f, 0.0f);
    m_DirLight.m_vColor = Vector(255.0f, 128.0f, 0.0f);
    m_DirLight.m_flIntensity = 0.0f;
    // The lighting's base colour and the alpha scale come from here.
    m_clrRender[0] = m_clrRender[1] = m_clrRender[2] = 0;
    // Full alpha scale: until another value arrives, the fade curve alone decides how opaque a
    // particle is.
    m_clrRender[3] = 255;
}

C_SmokeStack::~C_SmokeStack() = default;

void C_SmokeStack::OnDataChanged(int32_t updateType) {
    C_BaseParticleEntity::OnDataChanged(updateType);
    // Only creation starts the effect; a second Start would add it to the manager again. Later
    // updates just renew the lifetime, since speed or jet length may have changed.
    if (updateType == DATA_UPDATE_CREATED) Start(ParticleMgr(), nullptr);
    SetLifetimeFromSpeed();
}

void C_SmokeStack::SetLifetimeFromSpeed() {
    // A jet length or speed of 0, a negative one or a non-finite one gives
    // no lifetime to age particles by: such a stack emits nothing.
    const float inv = m_Speed / m_JetLength;
    // The inverse lets age times m_InvLifetime run from 0 to 1. Speed 30 and jet length 180 give
    // 1/6, a life of six seconds. A NaN from 0/0 fails the first test and becomes 0.
    m_InvLifetime = (inv > 0.0f && std::isfinite(inv)) ? inv : 0.0f;
}

// Writes the default name first, so each early return leaves a usable string. The size must be at
// least 1. The result carries no extension: "smoke/a.kmt" becomes "smoke/a".
void C_SmokeStack::MaterialName(char* out, int32_t size) const {
    std::strncpy(out, "unset_material", static_cast<size_t>(size) - 1);
    out[size - 1] = '\0';
    if (m_iMaterialModel < 0 || !g_pModelInfo) return;
    const model_t* model = g_pModelInfo->GetModel(m_iMaterialModel);
    if (!model) return;
    const char* name = g_pModelInfo->GetModelName(model);
    if (!name || !name[0]) return;
    std::strncpy(out, name, static_cast<size_t>(size) - 1);
    // strncpy adds no terminator when the name fills the buffer, and the extension search below
    // relies on one.
    out[size - 1] = '\0';
    if (char* ext = FindModelExtension(out)) *ext = '\0';
}

void C_SmokeStack::Start(CParticleMgr* mgr, IPrototypeArgAccess*) {
    if (!mgr) return;
    mgr->AddEffect(&m_ParticleEffect, this);
    char name[kMaxMaterialName];
    MaterialName(name, kMaxMaterialName);
    m_hMaterial = m_ParticleEffect.GetMgr() ? m_ParticleEffect.GetMgr()->FindParticleMaterial(name) : nullptr;
    m_SpawnTimer = 0.0f;
    // A rate of 0 gives infinity and a negative rate a negative interval; Update refuses to emit
    // with either.
    m_SpawnInterval = 1.0f / m_Rate;
    m_pParticleMgr = mgr;
    SetLifetimeFromSpeed();
    if (IMaterial* material = ParticleMaterial_Get(m_hMaterial)) m_Lighting.InitLighting(mgr, material);
    RefreshLighting();
    // For the first kAlwaysSimulateTime seconds the stack runs even when unseen, so a plume
    // already exists when it comes into view. RunClientThink then clears the flag, and from there
    // on only being drawn keeps it going.
    m_ParticleEffect.SetFlag(FLAGS_ALWAYSSIMULATE, true);
    ScheduleClientThink(engineglobals::Now() + kAlwaysSimulateTime);
}

void C_SmokeStack::RunClientThink() {
    m_ParticleEffect.SetFlag(FLAGS_ALWAYSSIMULATE, false);
    ScheduleClientThink(CLIENT_THINK_NEVER);
}

bool C_SmokeStack::GetPropEditInfo(NetReceiveTable** table, void** object) {
    if (table) *table = &DT_SmokeStack::g_RecvTable;
    if (object) *object = this;
    return true;
}

void C_SmokeStack::RefreshLighting() {
    // Colour is scaled to 0..1, so 51 becomes 0.2, while alpha stays in 0..255 because
    // DrawParticles multiplies it by a fade factor and writes the result as a byte.
    m_Lighting.m_vBaseColor = Vector(m_clrRender[0], m_clrRender[1], m_clrRender[2]) * (1.0f / 255.0f);
    m_Lighting.m_AmbientLight = m_AmbientLight;
    m_Lighting.m_DirLight = m_DirLight;
    m_flAlphaScale = static_cast<float>(m_clrRender[3]);
}

void C_SmokeStack::Update(float dt) {
    if (!m_pParticleMgr) return;

    const bool seen = m_ParticleEffect.HasFlag(FLAGS_ALWAYSSIMULATE | FLAGS_DRAWN_PREVFRAME);
    const bool canEmit = m_SpawnInterval > 0.0f && std::isfinite(m_SpawnInterval) && m_InvLifetime > 0.0f;
    if (m_bEmit && seen && canEmit) {
        Vector forward, right, up;
        QAngle_ToBasis(GetWorldRotation(), &forward, &right, &up);
        const Vector& origin = GetWorldPosition();
        float remaining = dt;
        int32_t emitted = 0;
        // m_SpawnTimer is the time left until the next particle. With an interval of 0.05, a timer
        // of 0 and dt 0.12, three particles are emitted and 0.02 remains, so the timer ends at
        // 0.03. The cap bounds the work after a long frame.
        while (remaining >= m_SpawnTimer && emitted < kMaxEmitsPerUpdate) {
            remaining -= m_SpawnTimer;
            m_SpawnTimer = m_SpawnInterval;
            ++emitted;
            auto* p = static_cast<SmokeStackParticle*>(
                m_ParticleEffect.AddParticle(static_cast<int32_t>(sizeof(SmokeStackParticle)), m_hMaterial));
            // A failed allocation still uses up its time slot and counts towards the cap, so the
            // loop ends even when no particle can be had.
            if (!p) continue;
            const float a = UnitRandom() * MATH_TWO_PI;
            // Sine and cosine of one angle put the particle exactly on a circle of radius
            // m_flBaseSpread, not inside it.
            p->m_Pos = origin + forward * (std::sin(a) * m_flBaseSpread) + right * (std::cos(a) * m_flBaseSpread);
            const float u = -m_SpreadSpeed + UnitRandom() * (m_SpreadSpeed * 2.0f);
            const float w = -m_SpreadSpeed + UnitRandom() * (m_SpreadSpeed * 2.0f);
            p->m_Velocity = up * m_Speed + forward * u + right * w;
            // Wind is copied at birth, so a later change bends only particles emitted after it.
            p->m_vAccel = m_vWind;
            p->m_flAge = 0.0f;
            p->m_flRoll = 0.0f;
            p->m_flRollDelta = EngineRandomFloat(-m_flRollSpeed, m_flRollSpeed);
            // A provisional depth; StepParticles replaces it with the view-space one.
            p->m_flSortDepth = p->m_Pos.z;
        }
        // False only when the cap cut the loop short; the time left over is then dropped instead
        // of causing another burst next frame.
        if (remaining < m_SpawnTimer) m_SpawnTimer -= remaining;
    }

    // m_flTwist is in degrees per second: 90 over a frame of 0.02 seconds turns the plume by 1.8
    // degrees.
    const float angle = GetGlobalFrameTime() * m_flTwist * (MATH_TWO_PI / 360.0f);
    m_bTwist = angle != 0.0f && std::isfinite(angle);
    if (m_bTwist) {
        const float c = std::cos(angle);
        const float s = std::sin(angle);
        m_TwistMat[0][0] = c;
        m_TwistMat[0][1] = s;
        m_TwistMat[1][0] = -s;
        m_TwistMat[1][1] = c;
    }

    RefreshLighting();
}

void C_SmokeStack::StepParticles(CParticleSimulateIterator* iterator) {
    // An emitting stack nobody saw last frame holds still; one that stopped
    // emitting lets its remaining particles age and die.
    if (m_bEmit && !m_ParticleEffect.HasFlag(FLAGS_ALWAYSSIMULATE | FLAGS_DRAWN_PREVFRAME)) return;
    const float dt = iterator->GetTimeDelta();
    const Vector& origin = GetWorldPosition();
    const Matrix4x4& mv = m_pParticleMgr ? m_pParticleMgr->ModelView() : ParticleMgr()->ModelView();
    for (Particle* it = iterator->GetFirst(); it; it = iterator->GetNext()) {
        auto* p = static_cast<SmokeStackParticle*>(it);
        p->m_flAge += dt;
        // Without a usable lifetime a particle has no age to draw by: it goes.
        if (!(p->m_flAge * m_InvLifetime < 1.0f) || !(m_InvLifetime > 0.0f)) {
            iterator->RemoveParticle(p);
            continue;
        }
        if (m_bTwist) {
            const float dx = p->m_Pos.x - origin.x;
            const float dy = p->m_Pos.y - origin.y;
            // Turns the position about the vertical line through the stack. Both offsets are taken
            // beforehand, because y needs the old x. Height and velocity are not turned.
            p->m_Pos.x = origin.x + m_TwistMat[0][0] * dx + m_TwistMat[0][1] * dy;
            p->m_Pos.y = origin.y + m_TwistMat[1][0] * dx + m_TwistMat[1][1] * dy;
        }
        // Position moves before velocity changes: the half term already covers this step's
        // acceleration, and using the new velocity would count it twice.
        p->m_Pos = p->m_Pos + p->m_Velocity * dt + p->m_vAccel * (0.5f * dt * dt);
        p->m_Velocity = p->m_Velocity + p->m_vAccel * dt;
        p->m_flRoll += p->m_flRollDelta * dt;
        // The third row of the model-view matrix gives the depth along the view axis.
        p->m_flSortDepth = mv.m[2][0] * p->m_Pos.x + mv.m[2][1] * p->m_Pos.y + mv.m[2][2] * p->m_Pos.z + mv.m[2][3];
    }
}

void C_SmokeStack::DrawParticles(CParticleRenderIterator* iterator) {
    const Matrix4x4& modelView = iterator->GetModelView();
    ParticleDrawContext* draw = iterator->GetParticleDraw();
    const bool drawable = m_InvLifetime > 0.0f;
    // The loop header has no advance step because GetNext needs the current particle's sort key;
    // skipped particles must reach that call too.
    for (Particle* it = iterator->GetFirst(); it;) {
        const auto* p = static_cast<const SmokeStackParticle*>(it);
        const float t = p->m_flAge * m_InvLifetime;
        // The table index needs a finite t in 0..1; the step removes the rest.
        if (drawable && t >= 0.0f && t < 1.0f) {
            const Vector view = TransformParticlePoint(modelView, p->m_Pos);
            // Maps a table value from -1..1 to 0..1; t of 0.25 reads entry 64. Squaring in the
            // second half of life thins the smoke sooner, 0.5 becoming 0.25.
            float s = (g_SineTable[static_cast<int32_t>(t * 256.0f) & 255] + 1.0f) * 0.5f;
            if (t > 0.5f) s *= s;
            const float alpha = s * m_flAlphaScale;
            const float size = m_StartSize + t * (m_EndSize - m_StartSize);
            const Vector colour = m_Lighting.LitColour(Vector(), p->m_Pos);
            DrawSmokeQuadRollNormal(draw->m_pMeshWriter, draw->m_pSubTexture, view, colour, alpha, size,
                                    p->m_flRoll * MATH_DEG_TO_RAD);
        }
        it = iterator->GetNext(ParticleSortKey(p->m_flSortDepth));
    }
}

void DrawSmokeQuadRollNormal(CMeshWriter* writer, const CParticleSubTexture* sub, const Vector& c,
                             const Vector& color, float alpha, float h, float roll) {
    // Also skips a NaN alpha.
    if (!(alpha >= 0.5f) || !writer) return;
    const float s = std::sin(roll);
    const float k = std::cos(roll);
    // The corners of a square turned by roll in the view plane. At roll 0 they are (-h,-h),
    // (-h,h), (h,h) and (h,-h) from the centre, so h is half the side.
    const float corners[4][2] = {
        {c.x + h * (s - k), c.y + h * (-s - k)},
        {c.x + h * (-s - k), c.y + h * (k - s)},
        {c.x + h * (k - s), c.y + h * (s + k)},
        {c.x + h * (s + k), c.y + h * (s - k)},
    };
    const Vector zero;
    WriteParticleQuad(*writer, sub, corners, c.z, ParticleRoundedByte(color.x), ParticleRoundedByte(color.y),
                      ParticleRoundedByte(color.z), ParticleRoundedByte(alpha), &zero);
}
