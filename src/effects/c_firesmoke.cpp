/*
 * Runs a fire built from sprites that are members of the entity, with an optional smoke emitter.
 * The receive proxies turn the server's scale and ramp time into a start, an end and two clock
 * times, and Start readies the sprites and the emitter when the entity is created. Each frame
 * StepFrame calls Update while the fire is active: the ceiling probe must come before the smoke,
 * which it can forbid or shorten, and the scale ramp before the flames are placed. Where fading by
 * view angle applies, the sprites work out their brightness only when drawn.
 */
#include "effects/c_firesmoke.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "effects/effectsclient.h"
#include "effects/particlemgr.h"
#include "engine/enginerender.h"
#include "engine/enginetrace.h"
#include "entities/networkedfactory.h"
#include "frame/cliententitylist.h"
#include "frame/clienteffectprecache.h"
#include "frame/engineinterfaces.h"
#include "frame/enginerandomdraw.h"
#include "frame/netclasses.h"
#include "frame/recvprops.h"
#include "frame/tracefilters.h"
#include "plinth/commandline.h"
#include "math/mathlib.h"
#include "render/viewvectors.h"

// ============================================================================
// Materials, receive table and registration
// ============================================================================

// clang-format off
CLIENTEFFECT_REGISTER_BEGIN(SmokeStackMaterials)
CLIENTEFFECT_MATERIAL("particle/SmokeStack")
CLIENTEFFECT_MATERIAL("particle/fire")
CLIENTEFFECT_MATERIAL("sprites/flamefromabove")
CLIENTEFFECT_MATERIAL("sprites/flamelet1")
CLIENTEFFECT_MATERIAL("sprites/flamelet2")
CLIENTEFFECT_MATERIAL("sprites/flamelet3")
CLIENTEFFECT_MATERIAL("sprites/flamelet4")
CLIENTEFFECT_MATERIAL("sprites/flamelet5")
CLIENTEFFECT_MATERIAL("sprites/fire1")
CLIENTEFFECT_REGISTER_END()
// clang-format on

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
#define FIRE_FIELD(field) static_cast<int32_t>(offsetof(C_FireSmoke, field))

// clang-format off
BEGIN_NET_RECV_TABLE(DT_FireSmoke)
    NetProp_DataTable("baseclass", 0, 0, &DT_BaseEntity::g_RecvTable),
    NetProp_Float("m_flStartScale", FIRE_FIELD(m_flStartScale)),
    NetProp_Float("m_flScale", FIRE_FIELD(m_flScale), 4, 0, &C_FireSmoke::RecvProxy_Scale),
    NetProp_Float("m_flScaleTime", FIRE_FIELD(m_flScaleTime), 4, 0, &C_FireSmoke::RecvProxy_ScaleTime),
    NetProp_Int("m_nFlags", FIRE_FIELD(m_nFlags), 4),
    NetProp_Int("m_nFlameModelIndex", FIRE_FIELD(m_nFlameModelIndex), 4),
    NetProp_Int("m_nFlameFromAboveModelIndex", FIRE_FIELD(m_nFlameFromAboveModelIndex), 4),
END_NET_RECV_TABLE()
// clang-format on

#undef FIRE_FIELD
#pragma GCC diagnostic pop

namespace {

NetClassEntry g_FireSmokeClass("CFireSmoke", &C_FireSmoke::CreateNetworked, nullptr, &DT_FireSmoke::g_RecvTable);

constexpr int32_t kSpriteEffects = EF_NOSHADOW | EF_NORECEIVESHADOW;  // 0x50
// Below this a flame sprite is left dark: it would not show anyway.
constexpr float kVisibleSpriteScale = 0.001f;
// At sprite scale 0.5 a flame's centre sits 64 units above the origin and a from-above sprite's
// 16.
constexpr float kFlameRise = 128.0f;          // units per unit of sprite scale
constexpr float kFromAboveRise = 32.0f;

// A 0..255 brightness from a float that may lie a hair outside.
int32_t ClampBrightness(float value) {
    // Written as a negated test so that a value that is not a number also gives 0; converting it
    // to an integer would be undefined. Fractions are cut off: 127.5 gives 127.
    if (!(value > 0.0f)) return 0;
    if (value >= 255.0f) return 255;
    return static_cast<int32_t>(value);
}

// The z of the unit vector from the view to the point; 0 when they meet.
float ViewElevation(const Vector& point) {
    // Near 1 the point is straight above the viewer, near -1 straight below, and around 0 level
    // with the eye. The length test avoids dividing by 0.
    const Vector toPoint = point - View_CurrentOrigin();
    const float length = Vector_Length(toPoint);
    return length > 0.0f ? toPoint.z / length : 0.0f;
}

// A random frame of the model: with no frames (or one) that is frame 0.
float RandomFrame(const model_t* model) {
    const int32_t frames = g_pModelInfo && model ? g_pModelInfo->GetModelFrameCount(model) : 0;
    return static_cast<float>(EngineRandomInt(0, std::max(frames - 1, 0)));
}

// A sprite owned by a fire leaves the entity list; the fire destroys it.
void ReleaseOwnedSprite(C_BaseEntity* sprite) {
    // The sprite is a member of its fire, so a release must not free it. Clearing the handle lets
    // Start list the sprite again later.
    const EHandle handle = sprite->GetOwnHandle();
    if (handle.IsValid()) ClientEntityList().RemoveEntityByHandle(handle);
    sprite->SetOwnHandle(EHandle());
}

}  // namespace

// ============================================================================
// Fire sprites
// ============================================================================

int32_t FireSpriteBrightness(float d) {
    // Full brightness for level views, falling to 0 over a band of 0.1 towards steep ones. At d =
    // -0.70 the ramp gives 0.05 * 2550 = 127.5, cut to 127, so the result is 255 - 127 = 128.
    if (d < -0.75f) return 0;
    if (d < -0.65f) return 255 - ClampBrightness((d + 0.65f) * -2550.0f);
    if (d <= 0.75f) return 255;
    if (d <= 0.85f) return 255 - ClampBrightness((d - 0.75f) * 2550.0f);
    return 0;
}

// Roughly the reverse of FireSpriteBrightness: dark for level views and full for steep ones, with
// bands 0.2 wide. At d = -0.75 the result is 0.1 * 1275 = 127.5, cut to 127. The bands overlap
// those of the upright flame, so one sprite fades in while the other fades out.
int32_t FireFromAboveBrightness(float d) {
    if (d < -0.85f) return 255;
    if (d < -0.65f) return ClampBrightness((d + 0.65f) * -1275.0f);
    if (d <= 0.55f) return 0;
    if (d <= 0.75f) return ClampBrightness((d - 0.55f) * 1275.0f);
    return 255;
}

// The sprite is blended additively, so a darker tint fades it out and black adds nothing; the
// alpha is passed on unchanged. The tint depends on the current view and is therefore set at draw
// time.
int32_t C_FireSprite::DrawModel(int32_t flags) {
    if (m_bFadeFromAbove) {
        const auto b = static_cast<uint8_t>(FireSpriteBrightness(ViewElevation(GetWorldPosition())));
        SetRenderTint(b, b, b, m_clrRender[3]);
    }
    return C_Sprite::DrawModel(flags);
}

void C_FireSprite::NetworkRelease() { ReleaseOwnedSprite(this); }

void C_FireFromAboveSprite::NetworkRelease() { ReleaseOwnedSprite(this); }

int32_t C_FireFromAboveSprite::DrawModel(int32_t flags) {
    const auto b = static_cast<uint8_t>(FireFromAboveBrightness(ViewElevation(GetWorldPosition())));
    SetRenderTint(b, b, b, m_clrRender[3]);
    return C_Sprite::DrawModel(flags);
}

// ============================================================================
// Construction and the scale proxies
// ============================================================================

C_FireSmoke::C_FireSmoke() = default;

// The sprites are members: each leaves the entity list, the partition and the
// leaf system with its own destructor.
C_FireSmoke::~C_FireSmoke() = default;

IClientNetworkable* C_FireSmoke::CreateNetworked(int32_t entityIndex, int32_t serial) {
    return CreateNetworkedEntity<C_FireSmoke>(entityIndex, serial);
}

NetClassEntry* C_FireSmoke::GetNetClassEntry() { return &g_FireSmokeClass; }

void C_FireSmoke::RecvProxy_Scale(const NetReceiveProxyData* data, void* object, void*) {
    // The untyped pointer is read as a C_BaseEntity first and then cast down, so the compiler can
    // apply any offset between base and derived class.
    auto* fire = static_cast<C_FireSmoke*>(static_cast<C_BaseEntity*>(object));
    const float scale = data->m_Value.m_Float;
    // A repeated value leaves a running ramp alone. A new target starts from the scale reached so
    // far, not the old target, so a change halfway through does not make the fire jump.
    if (scale != fire->m_flScale && scale != fire->m_flScaleEnd) {
        fire->m_flScaleStart = fire->m_flScaleRegister;
        fire->m_flScaleEnd = scale;
    }
    fire->m_flScale = scale;
}

void C_FireSmoke::RecvProxy_ScaleTime(const NetReceiveProxyData* data, void* object, void*) {
    auto* fire = static_cast<C_FireSmoke*>(static_cast<C_BaseEntity*>(object));
    const float seconds = data->m_Value.m_Float;
    const float now = EffectsTime();
    fire->m_flScaleTime = seconds;
    // With the clock at 100 both times become 99, and RampScale sees the end as already passed.
    // Any other value starts the ramp now: 4 seconds gives 100 to 104.
    if (seconds == -1.0f) {
        // Both times in the past: the next update lands on the target.
        fire->m_flScaleTimeStart = fire->m_flScaleTimeEnd = now - 1.0f;
    } else {
        fire->m_flScaleTimeStart = now;
        fire->m_flScaleTimeEnd = now + seconds;
    }
}

// ============================================================================
// Start
// ============================================================================

void C_FireSmoke::OnDataChanged(int32_t updateType) {
    C_BaseEntity::OnDataChanged(updateType);
    if (updateType == DATA_UPDATE_CREATED) Start();
    // The emitter is missing when the fire has no smoke flag at start or could not create one.
    if (m_pSmokeEmitter) m_pSmokeEmitter->SetSortOrigin(GetWorldPosition());
}

// Prepares both sprite sets and the smoke. It may run more than once on the same fire, so it
// writes the whole sprite state again instead of relying on defaults.
void C_FireSmoke::Start() {
    const bool fromAbove = (m_nFlags & kFlagFromAbove) != 0;
    const bool tools = CommandLine_Plinth() && CommandLine_Plinth()->CheckParm("-tools");
    for (int32_t i = 0; i < kFlames; ++i) {
        // Tools record what is in the entity list; nothing else needs them there.
        // A fire set up again (a burning entity's new model) is listed once.
        if (tools && !m_entFlames[i].GetOwnHandle().IsValid())
            ClientEntityList().AddNonNetworkableEntity(&m_entFlames[i]);
        m_entFlames[i].AddToLeafSystemGroup(RENDER_GROUP_TRANSLUCENT_ENTITY);
        if (fromAbove) {
            if (tools && !m_entFlamesFromAbove[i].GetOwnHandle().IsValid())
                ClientEntityList().AddNonNetworkableEntity(&m_entFlamesFromAbove[i]);
            m_entFlamesFromAbove[i].AddToLeafSystemGroup(RENDER_GROUP_TRANSLUCENT_ENTITY);
        }
    }

    m_flSmokeSpawnInterval = kSmokeInterval;
    // No wait before the first puff: the first call to EmitSmoke finds 0 seconds left and spawns
    // at once.
    m_flTimeToNextSmoke = 0.0f;

    // Shared by both kinds of sprite. The random first frame and frame rate keep neighbouring
    // flames from moving in step, and index -1 marks a sprite without a server entity slot.
    const auto setUp = [this](C_Sprite& sprite, int32_t modelIndex) {
        sprite.SetModelIndex(modelIndex);
        sprite.SetParentRelativePosition(GetParentRelativePosition());
        sprite.m_flFrame = RandomFrame(sprite.GetModel());
        sprite.m_flSpriteFramerate = static_cast<float>(EngineRandomInt(15, 30));
        sprite.ChangeScale(m_flStartScale, 0.0f);
        sprite.m_nRenderMode = kRenderTransAddMode;
        sprite.m_nRenderFX = 0;
        sprite.SetRenderTint(255, 255, 255, 255);
        sprite.ChangeBrightness(255, 0.0f);
        sprite.AddEffectBits(kSpriteEffects);
        sprite.index = -1;
    };
    for (int32_t i = 0; i < kFlames; ++i) {
        C_FireSprite& flame = m_entFlames[i];
        const float yaw = EngineRandomFloat(0.0f, 360.0f) * MATH_DEG_TO_RAD;
        // A flat unit vector; PlaceFlames pushes the flame along it, by a distance that grows with
        // its scale.
        flame.m_vecMoveDir = Vector(std::cos(yaw), std::sin(yaw), 0.0f);
        flame.m_bFadeFromAbove = fromAbove;
        setUp(flame, m_nFlameModelIndex);
        // Flame 0 is the full-size centre flame; the others get a random half to full share of the
        // fire's scale.
        m_entFlameScales[i] = i == 0 ? 1.0f : EngineRandomFloat(0.5f, 1.0f);
    }
    if (fromAbove) {
        for (int32_t i = 0; i < kFlames; ++i) {
            setUp(m_entFlamesFromAbove[i], m_nFlameFromAboveModelIndex);
            // This draw replaces the one above. Flame i and its from-above partner read the same
            // entry, so the two stay equal in size.
            m_entFlameScales[i] = i == 0 ? 1.0f : EngineRandomFloat(0.5f, 1.0f);
        }
    }

    if (m_nFlags & kFlagSmoke) {
        m_pSmokeEmitter = CLitSmokeEmitter::Create("C_FireSmoke::m_pSmokeEmitter");
        if (m_pSmokeEmitter) m_pSmokeEmitter->Init("particle/SmokeStack", GetWorldPosition());
    }
}

// ============================================================================
// Every frame
// ============================================================================

bool C_FireSmoke::WantsToDraw() {
    // A fire without an owner is drawn; one whose owner is fully transparent is hidden with it.
    const C_BaseEntity* owner = ClientEntityList().BaseEntityFromHandle(m_hOwnerEntity);
    return !(owner && owner->m_clrRender[3] == 0);
}

void C_FireSmoke::StepFrame() {
    C_BaseEntity::StepFrame();
    if (!WantsToDraw()) {
        for (int32_t j = 0; j < SpriteCount(); ++j) {
            C_Sprite& sprite = SpriteAt(j);
            sprite.SetRenderTint(0, 0, 0, 0);
            sprite.ChangeBrightness(0, 0.0f);
        }
        // This clears the local copy of the flag, so smoke stays off even after the owner shows
        // again, until something sets the flag anew.
        m_nFlags &= ~kFlagSmoke;
    }
    if (!(m_nFlags & kFlagActive)) return;

    Update();
    for (int32_t j = 0; j < SpriteCount(); ++j) {
        C_Sprite& sprite = SpriteAt(j);
        // The negated test also skips a scale that is not a number.
        if (!(sprite.m_flSpriteScale > kVisibleSpriteScale)) continue;
        // Puts back the white that an angle-dependent DrawModel may have darkened in the last
        // frame, and keeps the alpha.
        sprite.SetRenderTint(255, 255, 255, sprite.m_clrRender[3]);
        sprite.ChangeBrightness(255, 0.0f);
        sprite.InsertIntoLeafSystem();
    }
}

// The order matters: ClipProbe may clear the smoke flag tested on the last line, and PlaceFlames
// and EmitSmoke read the scale that RampScale has just stored.
void C_FireSmoke::Update() {
    if ((m_nFlags & kFlagSmoke) && !m_bClipTested) ClipProbe();
    if (m_pSmokeEmitter) m_pSmokeEmitter->SetSortOrigin(GetWorldPosition());
    RampScale();
    AnimateSprites();
    PlaceFlames();
    if (m_nFlags & kFlagSmoke) EmitSmoke();
}

// Looks straight up for a ceiling, once per fire, as the flag is set before the trace. Without a
// trace interface the smoke counts as unobstructed.
void C_FireSmoke::ClipProbe() {
    m_bClipTested = true;
    m_flClipPerc = 1.0f;
    if (!g_pEngineTrace) return;
    const Vector& origin = GetWorldPosition();
    RaySweep ray;
    ray.Init(origin, origin + Vector(0.0f, 0.0f, kClipProbeHeight));
    CTraceFilterSimple filter(this, 0);
    TraceResult trace;
    g_pEngineTrace->TraceRay(ray, kClipProbeMask, &filter, &trace);
    if (trace.fraction < 0.5f) {
        // Too low a ceiling for a column of smoke.
        m_nFlags &= ~kFlagSmoke;
    } else if (trace.fraction < 1.0f) {
        m_vecClipPlaneNormal = trace.planeNormal;
        m_flClipPlaneDist = trace.planeDist;
        // Shortens the life of each puff: a ceiling at 0.8 of the probe height gives 0.4, and
        // SpawnSmokeParticle then picks 0.6 to 0.8 seconds instead of 1.5 to 2.
        m_flClipPerc = trace.fraction * 0.5f;
        m_nFlags |= kFlagSmokeClipped;
    }
}

void C_FireSmoke::RampScale() {
    if (m_flScaleRegister != m_flScaleEnd) {
        const float now = EffectsTime();
        // A ramp of no length (or a backwards one) would divide by 0 or run
        // away from its target: it lands at once.
        if (now > m_flScaleTimeEnd || !(m_flScaleTimeEnd > m_flScaleTimeStart)) {
            m_flScaleRegister = m_flScaleEnd;
        } else {
            // The fraction of the ramp that has passed: from 10 to 14 at time 11 it is 1 - 3 / 4 =
            // 0.25, so a ramp from 0 to 2 stands at 0.5.
            const float d = 1.0f - (m_flScaleTimeEnd - now) / (m_flScaleTimeEnd - m_flScaleTimeStart);
            m_flScaleRegister = m_flScaleStart + d * (m_flScaleEnd - m_flScaleStart);
        }
    }
    // Keeps the start scale at the present size, which is what Start gives the sprites if it runs
    // again.
    m_flStartScale = m_flScaleRegister;
}

void C_FireSmoke::AnimateSprites() {
    const float frameTime = GetGlobalFrameTime();
    for (int32_t j = 0; j < SpriteCount(); ++j) {
        C_Sprite& sprite = SpriteAt(j);
        const model_t* model = sprite.GetModel();
        const int32_t frames = g_pModelInfo && model ? g_pModelInfo->GetModelFrameCount(model) : 0;
        sprite.m_flFrame += frameTime * sprite.m_flSpriteFramerate;
        if (sprite.m_flFrame >= static_cast<float>(frames)) {
            float whole = 0.0f;
            // Wraps to frame 0 and keeps the fraction, so the animation does not lose time: with
            // 10 frames, 10.3 becomes 0.3. A model without frames stays below 1.
            sprite.m_flFrame = std::modf(sprite.m_flFrame, &whole);
        }
    }
}

void C_FireSmoke::PlaceFlames() {
    const Vector& origin = GetWorldPosition();
    const bool fromAbove = (m_nFlags & kFlagFromAbove) != 0;
    for (int32_t i = 0; i < kFlames; ++i) {
        float scale = m_entFlameScales[i] * m_flScaleRegister;
        if (!m_bFadingOut) scale = std::max(scale, kMinFlameScale);  // only a fading flame reaches 0
        C_FireSprite& flame = m_entFlames[i];
        flame.ChangeScale(scale, 0.0f);
        // Height and spread use the scale read back from the sprite, so the flame's base keeps its
        // place as the size changes.
        const float s = flame.m_flSpriteScale;
        Vector at = origin + Vector(0.0f, 0.0f, kFlameRise * s);
        if (i > 0) at = at + flame.m_vecMoveDir * (m_flChildFlameSpread * s);
        flame.SetParentRelativePosition(at);

        if (!fromAbove) continue;
        C_FireFromAboveSprite& above = m_entFlamesFromAbove[i];
        above.ChangeScale(scale, 0.0f);
        const float a = above.m_flSpriteScale;
        Vector aboveAt = origin + Vector(0.0f, 0.0f, kFromAboveRise * a);
        // Uses the upright flame's direction, since Start sets none on the from-above sprite; the
        // pair moves out to the same side.
        if (i > 0) aboveAt = aboveAt + flame.m_vecMoveDir * (m_flChildFlameSpread * a);
        above.SetParentRelativePosition(aboveAt);
    }
}

// Spawns at a fixed rate whatever the frame time. With a wait of 0.03, an interval of 0.05 and a
// frame of 0.12 seconds, puffs come after 0.03 and 0.08; the 0.04 left over cuts the next wait to
// 0.01.
void C_FireSmoke::EmitSmoke() {
    float remaining = GetGlobalFrameTime();
    // A frame time that is not a number or not finite would never settle.
    if (!std::isfinite(remaining) || !std::isfinite(m_flTimeToNextSmoke)) return;
    while (remaining >= m_flTimeToNextSmoke) {
        const float waited = m_flTimeToNextSmoke;
        // Reset before the spawn, so a refused particle still leaves a full interval to wait in
        // the next frame.
        m_flTimeToNextSmoke = m_flSmokeSpawnInterval;
        remaining -= waited;
        if (!SpawnSmokeParticle()) return;  // the budget is spent: no more this frame
    }
    m_flTimeToNextSmoke -= remaining;
}

// Returns false when there is no emitter or no particle to be had, which ends the frame's smoke in
// EmitSmoke.
bool C_FireSmoke::SpawnSmokeParticle() {
    if (!m_pSmokeEmitter) return false;
    const float s = m_flScaleRegister;
    const Vector& origin = GetWorldPosition();
    Vector offset = EngineRandomVector(Vector(-32.0f * s, -32.0f * s, -8.0f * s), Vector(32.0f * s, 32.0f * s, 8.0f * s));
    // Lifts the smoke above the flames: at scale 1 puffs start 124 to 140 units over the origin,
    // at scale 0 exactly 100.
    offset.z = offset.z + 32.0f * s + 100.0f;
    m_pSmokeEmitter->SetDirLight(origin, Vector(1.0f, 0.5f, 0.2f), 2500.0f);
    LitSmokeParticle* p = m_pSmokeEmitter->AddLitSmokeParticle(origin + offset);
    if (!p) return false;
    p->m_flLifetime = 0.0f;
    p->m_flDieTime = EngineRandomFloat(1.5f * m_flClipPerc, 2.0f * m_flClipPerc);
    p->m_vVelocity = EngineRandomVector(Vector(-16.0f, -16.0f, 2.0f), Vector(16.0f, 16.0f, 92.0f));
    const auto grey = static_cast<uint8_t>(EngineRandomInt(8, 64));
    p->m_uchColor[0] = p->m_uchColor[1] = p->m_uchColor[2] = grey;
    p->m_uchAlpha = static_cast<uint8_t>(EngineRandomInt(128, 255));
    p->m_uchStartSize = static_cast<uint8_t>(EngineRandomFloat(32.0f, 48.0f));
    // A start size of at most 48 gives 144, which still fits the byte; a start above 85 would wrap
    // round.
    p->m_uchEndSize = static_cast<uint8_t>(p->m_uchStartSize * 3);
    return true;
}
