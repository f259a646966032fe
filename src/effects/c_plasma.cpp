/*
 * Turns the size that the server sends into the look of the plasma. The two scale proxies note the
 * start, target and time window of a ramp, and OnDataChanged dresses the sprites once, on
 * creation. After that StepFrame drives StepEffect, which does nothing unless the active flag is
 * set. StepEffect runs StepScorch first, and that moves the ramp, the flame frames and the flames
 * before it shoots decals; the glow follows last. All of them read m_flScaleRegister, so StepScale
 * has to run before the rest within a frame.
 */
#include "effects/c_plasma.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "effects/effectsclient.h"
#include "effects/particlemgr.h"
#include "engine/enginerender.h"
#include "entities/networkedfactory.h"
#include "frame/cliententitylist.h"
#include "frame/engineinterfaces.h"
#include "frame/enginerandomdraw.h"
#include "frame/netclasses.h"
#include "frame/recvprops.h"
#include "math/mathlib.h"
#include "render/decalemitter.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
#define PLASMA_FIELD(field) static_cast<int32_t>(offsetof(C_Plasma, field))

// clang-format off
BEGIN_NET_RECV_TABLE(DT_Plasma)
    NetProp_DataTable("baseclass", 0, 0, &DT_BaseEntity::g_RecvTable),
    NetProp_Float("m_flStartScale", PLASMA_FIELD(m_flStartScale)),
    NetProp_Float("m_flScale", PLASMA_FIELD(m_flScale), 4, 0, &C_Plasma::RecvProxy_Scale),
    NetProp_Float("m_flScaleTime", PLASMA_FIELD(m_flScaleTime), 4, 0, &C_Plasma::RecvProxy_ScaleTime),
    NetProp_Int("m_nFlags", PLASMA_FIELD(m_nFlags), 4),
    NetProp_Int("m_nPlasmaModelIndex", PLASMA_FIELD(m_nPlasmaModelIndex), 4),
    NetProp_Int("m_nPlasmaModelIndex2", PLASMA_FIELD(m_nPlasmaModelIndex2), 4),
    NetProp_Int("m_nGlowModelIndex", PLASMA_FIELD(m_nGlowModelIndex), 4),
END_NET_RECV_TABLE()
// clang-format on

#undef PLASMA_FIELD
#pragma GCC diagnostic pop

namespace {

NetClassEntry g_PlasmaClass("CPlasma", &C_Plasma::CreateNetworked, nullptr, &DT_Plasma::g_RecvTable);

constexpr uint8_t kRenderGlowMode = 5;
// Gives the six flames 1, 0.83, 0.67, 0.5, 0.33 and 0.17 of the current size. The step is tied to
// kFlames: a seventh flame would get about 0.
constexpr float kFlameScaleStep = 0.16666667f;  // flame i is 1 - i x this of the size
constexpr float kMinGlowScale = 1e-7f;
constexpr float kFlameSpread = 40.0f;  // units off the axis per unit of flame scale
constexpr float kPlasmaFlameRise = 64.0f;    // units up per unit of growth
constexpr float kGlowRise = 32.0f;
constexpr float kGlowSize = 1.5f;  // glow scale per unit of size
constexpr const char* kScorchDecal = "PlasmaGlowFade";

// Gives 0 without a model or a model interface, so callers must cope with a count of 0.
int32_t FrameCount(const model_t* model) {
    return g_pModelInfo && model ? g_pModelInfo->GetModelFrameCount(model) : 0;
}

}  // namespace

// ============================================================================
// Construction and the scale proxies
// ============================================================================

C_Plasma::C_Plasma() {
    for (int32_t i = 0; i < kFlames; ++i) m_entFlameScales[i] = 1.0f - static_cast<float>(i) * kFlameScaleStep;
}

// The glow, then the flames last to first: the members' own order.
C_Plasma::~C_Plasma() = default;

IClientNetworkable* C_Plasma::CreateNetworked(int32_t entityIndex, int32_t serial) {
    return CreateNetworkedEntity<C_Plasma>(entityIndex, serial);
}

NetClassEntry* C_Plasma::GetNetClassEntry() { return &g_PlasmaClass; }

// The new ramp begins at the size shown now, not at the old target, so a change in mid-ramp does
// not jump. With 0.4 showing and a new target of 2, the ramp runs from 0.4 to 2. A repeated target
// leaves the running ramp alone.
void C_Plasma::RecvProxy_Scale(const NetReceiveProxyData* data, void* object, void*) {
    auto* plasma = static_cast<C_Plasma*>(static_cast<C_BaseEntity*>(object));
    const float scale = data->m_Value.m_Float;
    if (scale == plasma->m_flScale) return;
    plasma->m_flScaleStart = plasma->m_flScaleRegister;
    plasma->m_flScaleEnd = scale;
    plasma->m_flScale = scale;
}

// Sets the window in which StepScale interpolates: 2 seconds received at time 10 gives 10 to 12.
// An unchanged duration leaves the window as it is.
void C_Plasma::RecvProxy_ScaleTime(const NetReceiveProxyData* data, void* object, void*) {
    auto* plasma = static_cast<C_Plasma*>(static_cast<C_BaseEntity*>(object));
    const float seconds = data->m_Value.m_Float;
    if (seconds == plasma->m_flScaleTime) return;
    const float now = EffectsTime();
    // Both ends lie a second in the past, so the next StepScale finds the window over and takes
    // the target at once.
    if (seconds == -1.0f) {
        plasma->m_flScaleTimeStart = plasma->m_flScaleTimeEnd = now - 1.0f;
    } else {
        plasma->m_flScaleTimeStart = now;
        plasma->m_flScaleTimeEnd = now + seconds;
    }
    plasma->m_flScaleTime = seconds;
}

// ============================================================================
// Start
// ============================================================================

void C_Plasma::OnDataChanged(int32_t updateType) {
    C_BaseEntity::OnDataChanged(updateType);
    if (updateType == DATA_UPDATE_CREATED) Start();
}

void C_Plasma::Start() {
    m_flDecalInterval = kDecalInterval;
    m_flDecalTimer = 0.0f;

    for (int32_t i = 0; i < kFlames; ++i) {
        C_PlasmaSprite& flame = m_entFlames[i];
        // A random heading in radians; its cosine and sine give a horizontal direction of length
        // 1, which StepFlames multiplies by a distance.
        const float yaw = EngineRandomFloat(0.0f, 360.0f) * MATH_DEG_TO_RAD;
        flame.m_vecMoveDir = Vector(std::cos(yaw), std::sin(yaw), 0.0f);
        // The model must be set before the frame is picked below, since the frame count is read
        // from it.
        flame.SetModelIndex((i & 1) ? m_nPlasmaModelIndex : m_nPlasmaModelIndex2);
        flame.SetParentRelativePosition(GetParentRelativePosition());
        // The last frame is count - 1; a model with no frames shows frame 0.
        flame.m_flFrame = static_cast<float>(EngineRandomInt(0, std::max(FrameCount(flame.GetModel()) - 1, 0)));
        flame.m_flSpriteFramerate = static_cast<float>(EngineRandomInt(15, 20));
        flame.ChangeScale(m_flStartScale, 0.0f);
        flame.m_nRenderMode = kRenderTransAddMode;
        flame.m_nRenderFX = 0;
        flame.SetRenderTint(255, 255, 255, 255);
        flame.ChangeBrightness(255, 0.0f);
        flame.index = -1;
        m_entFlameScales[i] = 1.0f - static_cast<float>(i) * kFlameScaleStep;
    }

    m_entGlow.SetModelIndex(m_nGlowModelIndex);
    m_entGlow.SetParentRelativePosition(GetParentRelativePosition());
    m_entGlow.ChangeScale(m_flStartScale, 0.0f);
    m_entGlow.m_nRenderMode = kRenderGlowMode;
    m_entGlow.m_nRenderFX = 0;
    m_entGlow.SetRenderTint(255, 255, 255, 255);
    m_entGlow.ChangeBrightness(255, 0.0f);
    // StepEffect measures the glow's first growth from this value.
    m_flGlowScale = m_flStartScale;
    m_entGlow.index = -1;
    m_entGlow.AddToLeafSystemGroup(RENDER_GROUP_TRANSLUCENT_ENTITY);

    for (C_PlasmaSprite& flame : m_entFlames) flame.AddToLeafSystemGroup(RENDER_GROUP_TRANSLUCENT_ENTITY);
}

// ============================================================================
// Every frame
// ============================================================================

void C_Plasma::StepFrame() {
    C_BaseEntity::StepFrame();
    StepEffect();
}

void C_Plasma::StepEffect() {
    // While inactive the ramp is not stepped, but it is tied to clock time: once active again, the
    // size lands where the clock says it should be.
    if (!(m_nFlags & kFlagActive)) return;
    StepScorch();

    for (C_PlasmaSprite& flame : m_entFlames) {
        if (flame.m_flSpriteScale > 0.0f) {
            flame.SetRenderTint(255, 255, 255, flame.m_clrRender[3]);
            flame.ChangeBrightness(255, 0.0f);
        }
        flame.InsertIntoLeafSystem();
    }

    // The glow rises by the change in size, not by the size: going from 0.5 to 0.6 lifts it 3.2
    // units, and shrinking lowers it again. The old value must be read before it is overwritten.
    const float grown = m_flScaleRegister - m_flGlowScale;
    m_flGlowScale = m_flScaleRegister;
    const float t = EffectsTime();
    // The three waves add up to at most 2 either way, so the flicker stays within 0.2 of the
    // steady glow scale.
    const float flicker = (std::sin(2000.0f * t) * 0.5f + std::sin(10000.0f * t) - std::cos(8000.0f * t) * 0.5f) * 0.1f;
    float glowScale = m_flScaleRegister * kGlowSize + flicker;
    // Near size 0 the flicker can pull the sum below zero; the floor keeps the sprite's scale
    // positive.
    if (glowScale < kMinGlowScale) glowScale = kMinGlowScale;
    m_entGlow.ChangeScale(glowScale, 0.0f);
    Vector glowAt = m_entGlow.GetParentRelativePosition();
    glowAt.z += grown * kGlowRise;
    m_entGlow.SetParentRelativePosition(glowAt);
}

void C_Plasma::StepScorch() {
    StepScale();
    StepAnimation();
    StepFlames();

    // Written as a negated test so that a NaN size also stops here. The decal timer is left as it
    // stands.
    if (!(m_flScaleRegister > kMinScorchScale)) return;
    float dt = GetGlobalFrameTime();
    int32_t shot = 0;
    // Spends the frame time in timer-sized pieces. With 0.05 on the timer, a 0.12 s frame shoots
    // at 0.05 and 0.10, and the 0.02 left over brings the timer to 0.03. Start sets the timer to
    // 0, so the first decal comes at once.
    while (dt >= m_flDecalTimer) {
        if (shot == kMaxDecalsPerFrame) {
            // The frame owes more decals than are worth shooting: the rest
            // are dropped and the timer starts afresh.
            m_flDecalTimer = m_flDecalInterval;
            return;
        }
        ++shot;
        dt -= m_flDecalTimer;
        m_flDecalTimer = m_flDecalInterval;
        C_BaseEntity* world = C_BaseEntity::GetEntityAtIndex(0);
        const int32_t decal = decalsystem() ? decalsystem()->ChooseDecalIndex(kScorchDecal) : -1;
        // The timer has already been charged, so a missing world, decal or interface costs this
        // shot without stalling the loop.
        if (!world || decal < 0 || !g_pEngineEffects) continue;
        g_pEngineEffects->DecalShootAt(decal, 0, world->GetModel(), world->GetWorldPosition(),
                                       world->GetWorldRotation(), GetWorldPosition(), nullptr, 0);
    }
    m_flDecalTimer -= dt;
}

// Linear ramp: from 0.4 to 2 over times 10 to 12, time 11 gives d = 0.5 and a size of 1.2. Once
// past the window the target is copied exactly, which lets the equality test end the work.
void C_Plasma::StepScale() {
    if (m_flScaleRegister == m_flScaleEnd) return;
    const float now = EffectsTime();
    float value;
    // A ramp that ends before it starts, or at the same moment, would divide
    // by 0 or run away: it lands on the target.
    if (now > m_flScaleTimeEnd || !(m_flScaleTimeEnd > m_flScaleTimeStart)) {
        value = m_flScaleEnd;
    } else {
        const float d = 1.0f - (m_flScaleTimeEnd - now) / (m_flScaleTimeEnd - m_flScaleTimeStart);
        value = m_flScaleStart + d * (m_flScaleEnd - m_flScaleStart);
    }
    m_flScaleRegister = m_flStartScale = value;
}

void C_Plasma::StepAnimation() {
    const float frameTime = GetGlobalFrameTime();
    for (C_PlasmaSprite& flame : m_entFlames) {
        flame.m_flFrame += frameTime * flame.m_flSpriteFramerate;
        // Wraps by keeping the fraction: with 8 frames, 8.3 becomes 0.3. With a count of 0 the
        // frame stays a fraction below 1.
        if (flame.m_flFrame >= static_cast<float>(FrameCount(flame.GetModel()))) {
            float whole = 0.0f;
            flame.m_flFrame = std::modf(flame.m_flFrame, &whole);
        }
    }
}

void C_Plasma::StepFlames() {
    const Vector& origin = GetWorldPosition();
    for (int32_t i = 0; i < kFlames; ++i) {
        C_PlasmaSprite& flame = m_entFlames[i];
        const float s = m_entFlameScales[i] * m_flScaleRegister;
        // Must be taken before ChangeScale replaces the sprite's scale, or the growth would be
        // lost.
        const float grown = s - flame.m_flSpriteScale;
        const Vector p(origin.x, origin.y, flame.GetWorldPosition().z);
        flame.ChangeScale(std::max(s, kMinFlameScale), 0.0f);
        // Flame 0 stays on the axis. The others are placed afresh from the origin, so the drift
        // does not add up: at scale 0.5 a flame sits 20 units out.
        if (i > 0) flame.SetParentRelativePosition(p + flame.m_vecMoveDir * (flame.m_flSpriteScale * kFlameSpread));
        Vector at = flame.GetParentRelativePosition();
        // Height does add up, as p keeps the flame's own z: growing by 0.1 lifts it 6.4 units and
        // shrinking by 0.1 takes them back.
        at.z += grown * kPlasmaFlameRise;
        flame.SetParentRelativePosition(at);
    }
}
