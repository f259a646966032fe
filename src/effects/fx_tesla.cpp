// Tesla arcs, gunship impacts and the command pointer, fired by name.
#include "effects/fx_tesla.h"
#include "effects/clientsideeffects.h"

#include <cmath>

#include "animation/c_baseanimating.h"
#include "effects/dispatcheffect.h"
#include "effects/effectsclient.h"
#include "effects/fx_sparks.h"
#include "effects/particlemgr.h"
#include "effects/simpleemitter.h"
#include "engine/enginerender.h"
#include "engine/globals.h"
#include "entities/bullets.h"
#include "entities/effectdata.h"
#include "frame/cliententitylist.h"
#include "frame/clientutil.h"
#include "frame/engineinterfaces.h"
#include "frame/enginerandomdraw.h"
#include "frame/tracefilters.h"
#include "math/fastmath.h"
#include "math/mathlib.h"
#include "plinth/profile.h"
#include "render/beams.h"
#include "render/viewvectors.h"
#include "trellis/trellis.h"

// EngineRandomFloat and EngineRandomInt draw from the engine's stream, both
// ends included; ::RandomFloat is the platform's own stream.

const CommandPointerColor g_CommandPointerColors[kCommandPointerColors] = {
    {0, 1, 0, 0},  // red
    {1, 0, 0, 1},  // blue
    {2, 0, 1, 0},  // green
    {3, 1, 1, 0},  // yellow
};

namespace {

constexpr const char* kArcGlowMaterial = "effects/tesla_glow_noz";
constexpr const char* kHitboxArcModel = "sprites/lgtning.kmt";
constexpr const char* kZapModel = "sprites/physbeam.kmt";
// What a burst's arc lands on: solid, window, grate, monster, debris and hitbox.
constexpr uint32_t kBurstTraceMask = 0x46004003u;
// What an arc from an entity's body lands on: solid, window, grate, monster.
constexpr uint32_t kHitboxArcTraceMask = 0x400Bu;
constexpr int32_t kBurstTries = 4;
constexpr float kHitboxArcReach = 100.0f;  // units from the entity's centre
// Entity lights are keyed apart from the entity's own dynamic light.
constexpr int32_t kHitboxArcLightKey = 0x10000000;

// Maps the platform's integer draw onto -1..1, both ends included: 0 gives -1 and 32767 gives 1.
float RandomUnitComponent() {
    return static_cast<float>(Random_Int0To32767()) * (1.0f / 32767.0f) * 2.0f - 1.0f;
}

// The record both hit-box arcs share; the surface arc changes a few fields.
BeamDesc HitboxArcDesc(C_BaseEntity* entity, int32_t startHitbox, int32_t endHitbox, const Vector& color) {
    // Each call takes two draws from the engine's stream, width and then amplitude, so every arc
    // built here moves that stream on even if its fields are changed afterwards.
    BeamDesc desc;
    desc.m_nType = BeamTesla;
    desc.m_pStartEnt = entity;
    desc.m_nStartAttachment = startHitbox;
    desc.m_pEndEnt = entity;
    desc.m_nEndAttachment = endHitbox;
    // Both ends stay at zero because they come from the entity's hit boxes; a caller that clears
    // the end entity has to fill in m_vecEnd itself.
    desc.m_vecStart = Vector(0.0f, 0.0f, 0.0f);
    desc.m_vecEnd = Vector(0.0f, 0.0f, 0.0f);
    desc.m_nModelIndex = -1;
    desc.m_pszModelName = kHitboxArcModel;
    desc.m_nHaloIndex = -1;
    desc.m_pszHaloName = nullptr;
    desc.m_flHaloScale = 8.0f;
    // At a hundredth of a second the arc is shorter than a frame at 60 fps, so it reads as a
    // flicker.
    desc.m_flLife = 0.01f;
    desc.m_flWidth = EngineRandomFloat(3.0f, 6.0f);
    desc.m_flEndWidth = 0.0f;
    desc.m_flFadeLength = 0.0f;
    desc.m_flAmplitude = static_cast<float>(EngineRandomInt(16, 32));
    desc.m_flBrightness = 255.0f;
    desc.m_flSpeed = 32.0f;
    desc.m_nStartFrame = 0;
    desc.m_flFrameRate = 30.0f;
    desc.m_flRed = color.x * 255.0f;
    desc.m_flGreen = color.y * 255.0f;
    desc.m_flBlue = color.z * 255.0f;
    desc.m_bRenderable = true;
    desc.m_nSegments = 32;
    // Makes the two attachment numbers above count as hit-box numbers, which start at 1.
    desc.m_nFlags = BeamFlags::UseHitboxes;
    return desc;
}

}  // namespace

// ============================================================================
// Tesla bursts
// ============================================================================

void FX_TeslaArcLanding(const Vector& hitPoint) {
    // The pull toward the eye runs along the view's forward axis, not along the line from the eye
    // to the point, so each landing in a frame shifts by the same vector.
    Vector forward;
    QAngle_ToForward(View_MainAngles(), forward);
    const Vector at = hitPoint - forward * 8.0f;
    if (g_pEffects) g_pEffects->EnergySplash(at, forward * -1.0f, false);

    CSmartPtr<CSimpleEmitter> glow = CSimpleEmitter::Create("dust");
    if (!glow) return;
    glow->SetSortOrigin(at);
    SimpleParticle* p = glow->AddBasicParticle(glow->FindParticleMaterial(kArcGlowMaterial), at);
    if (!p) return;
    p->m_flLifetime = 0.0f;
    p->m_flDieTime = ::RandomFloat(0.5f, 1.0f);
    p->m_vecVelocity = Vector(0.0f, 0.0f, 0.0f);
    // Capped at 1 before the cast, so the product cannot pass 255 and overflow the byte. Draws
    // from 1.0 to 1.25 all end as full white, while the lowest, 0.75, gives 191.
    const auto shade = static_cast<uint8_t>(std::fmin(::RandomFloat(0.75f, 1.25f), 1.0f) * 255.0f);
    p->m_uchColor[0] = p->m_uchColor[1] = p->m_uchColor[2] = shade;
    p->m_uchStartSize = static_cast<uint8_t>(::RandomFloat(6.0f, 13.0f));
    // The start size is at least 6, so taking 2 off cannot wrap the unsigned byte: 6 shrinks to 4.
    p->m_uchEndSize = static_cast<uint8_t>(p->m_uchStartSize - 2);
    p->m_uchStartAlpha = 255;
    p->m_uchEndAlpha = 10;
    p->m_flRoll = ::RandomFloat(0.0f, 360.0f);
    p->m_flRollDelta = 0.0f;
}

Beam_t* FX_TeslaBeam(C_BaseEntity*, const Vector& start, const Vector& end, const char* modelName,
                     float width, const Vector& color, int32_t flags, float life) {
    if (!g_pViewRenderBeams) return nullptr;
    BeamDesc desc;
    desc.m_nType = BeamTesla;
    desc.m_vecStart = start;
    desc.m_vecEnd = end;
    desc.m_nModelIndex = -1;
    desc.m_pszModelName = modelName;
    desc.m_nHaloIndex = -1;
    desc.m_pszHaloName = nullptr;
    desc.m_flHaloScale = 0.0f;
    desc.m_flLife = life;
    desc.m_flWidth = width;
    desc.m_flEndWidth = 1.0f;
    desc.m_flFadeLength = 0.3f;
    desc.m_flAmplitude = 16.0f;
    desc.m_flBrightness = 200.0f;
    desc.m_flSpeed = 0.0f;
    desc.m_nStartFrame = 0;
    desc.m_flFrameRate = 1.0f;
    // The colour comes in as 0..1 per channel, while the beam record takes 0..255.
    desc.m_flRed = color.x * 255.0f;
    desc.m_flGreen = color.y * 255.0f;
    desc.m_flBlue = color.z * 255.0f;
    desc.m_bRenderable = true;
    desc.m_nSegments = 20;
    desc.m_nFlags = flags;
    return g_pViewRenderBeams->CreateBeamBetweenPoints(desc);
}

void FX_TeslaBurst(const TeslaRecord& tesla) {
    // Serves only to keep the traces from hitting the entity that emits the burst; FX_TeslaBeam
    // ignores the entity it is given.
    C_BaseEntity* owner = ClientEntityList().BaseEntityAtIndex(tesla.m_nEntIndex);
    const int32_t beams = tesla.m_nBeams;
    // The first third of the arcs fan out round the yaw; the rest go anywhere.
    const int32_t aimed = beams / 3;
    // Drawn before the count is tested, so an empty burst still takes one value from the
    // platform's stream. One offset serves the whole burst, which keeps the aimed arcs evenly
    // spaced.
    const float yaw0 = ::RandomFloat(0.0f, 360.0f);
    if (beams < 1) return;
    // The count is known to be at least 1 here, so the division is defined. Whole degrees: 12
    // beams give a spacing of 30 and 4 aimed arcs, at 0, 30, 60 and 90 degrees past the random
    // offset; with fewer than 3 beams none is aimed.
    const int32_t spacing = 360 / beams;

    CTraceFilterSimple filter(owner, 0);
    for (int32_t i = 0; i < beams; ++i) {
        TraceResult trace;
        // Each arc gets up to four directions and stops at the first that hits something, so a
        // burst costs at most four traces per beam. If all miss, the last trace stands.
        for (int32_t attempt = 0; attempt < kBurstTries; ++attempt) {
            Vector direction;
            if (i < aimed) {
                QAngle aim = tesla.m_vAngles;
                // Only the fan's own angle is wrapped; the record's yaw is added after it. A retry
                // keeps this yaw and redraws just the vertical part below.
                aim.y = AngleMod16(static_cast<float>(i * spacing) + yaw0) + tesla.m_vAngles.y;
                QAngle_ToForward(aim, direction);
                // Replaces the pitch from the record's angles. With level angles the horizontal
                // part has length 1, so after normalising the arc tilts at most 45 degrees up or
                // down.
                direction.z = ::RandomFloat(-1.0f, 1.0f);
            } else {
                direction.x = RandomUnitComponent();
                direction.y = RandomUnitComponent();
                direction.z = RandomUnitComponent();
            }
            Vector_NormalizeInline(direction);
            const Vector end = tesla.m_vPos + direction * tesla.m_flRadius;
            Trace_LineFiltered(tesla.m_vPos, end, kBurstTraceMask, &filter, &trace);
            if (trace.fraction < 1.0f) break;
        }
        // The splash needs both a hit and a clear view of the point. The beam below is drawn
        // regardless, and after four misses it ends in the open at the full radius.
        if (trace.fraction < 1.0f && !FX_IsPointOccluded(trace.endpos, nullptr))
            FX_TeslaArcLanding(trace.endpos);
        FX_TeslaBeam(owner, tesla.m_vPos, trace.endpos, tesla.m_pszSpriteName, tesla.m_flBeamWidth,
                     tesla.m_vColor, BeamFlags::OnlyNoiseOnce, tesla.m_flTimeVisible);
    }
}

// ============================================================================
// Arcs over an entity's body
// ============================================================================

void FX_TeslaHitboxArc(C_BaseEntity* entity, int32_t startHitbox, int32_t endHitbox, const Vector& color) {
    if (!entity) return;
    if (g_pViewRenderBeams) {
        BeamDesc between = HitboxArcDesc(entity, startHitbox, endHitbox, color);
        g_pViewRenderBeams->CreateBeamEntityPoint(between);
    }

    Vector reach;
    // Picks a point in a cube and normalises it, so directions toward the cube's corners come up
    // somewhat more often than those along its axes.
    reach.SetRandom(-1.0f, 1.0f);
    Vector_NormalizeInline(reach);
    reach = reach * kHitboxArcReach;
    const Vector centre = entity->GetWorldCenter();
    TraceResult trace;
    // The ray starts at the entity's centre, so the entity itself is ignored; otherwise the arc
    // could end on its own body.
    Trace_Line(centre, centre + reach, kHitboxArcTraceMask, entity, 0, &trace);
    if (trace.fraction < 1.0f && g_pViewRenderBeams) {
        BeamDesc out = HitboxArcDesc(entity, startHitbox, 0, color);
        // With no end entity the arc runs from the start hit box to the fixed point the trace
        // found.
        out.m_pEndEnt = nullptr;
        out.m_vecEnd = trace.endpos;
        out.m_flLife = 0.05f;
        // Width and amplitude are drawn again over the values HitboxArcDesc has just drawn. This
        // arc therefore uses four draws, and removing either pair shifts every later value from
        // the engine's stream.
        out.m_flWidth = EngineRandomFloat(2.0f, 6.0f);
        out.m_flAmplitude = static_cast<float>(EngineRandomInt(16, 32));
        g_pViewRenderBeams->CreateBeamEntityPoint(out);
    }

    if (!g_pEngineEffects) return;
    // All arcs on one entity ask with the same key: entity 5 uses 0x10000005 for each of them.
    dlight_t* light = g_pEngineEffects->CL_AllocElight(entity->GetEntityIndex() + kHitboxArcLightKey);
    if (!light) return;
    Vector jitter;
    jitter.SetRandom(-32.0f, 32.0f);
    light->origin = centre + jitter;
    light->r = 235;
    light->g = 235;
    light->b = 255;
    light->exponent = 4;
    light->radius = static_cast<float>(EngineRandomInt(32, 128));
    // Decay is in units per second, so the radius reaches zero just as the light dies: 64 units
    // shrinking at 640 per second last 0.1 s.
    light->decay = light->radius * 10.0f;
    light->die = engineglobals::Now() + 0.1f;
}

int32_t TeslaHitboxArcCount(float magnitude) {
    // The magnitude is the server's: held in floating point before it
    // becomes a count, so no value (nor NaN) converts out of range.
    const float rounded = magnitude + 0.5f;
    // Written as a negated test so that NaN, which fails every comparison, also returns 0. A
    // magnitude of 0.4 becomes 0.9 and gives none; 0.5 becomes 1.0 and gives one.
    if (!(rounded >= 1.0f)) return 0;
    // Must come before the cast: infinity and huge values stop here, so what is left fits an
    // int32_t. 2.5 becomes 3.0 and gives 3 arcs.
    if (rounded >= static_cast<float>(kBeamPoolSize)) return kBeamPoolSize;
    return static_cast<int32_t>(rounded);
}

// ============================================================================
// Impact flashes
// ============================================================================

bool CImpactOverlay::ShouldKeep() {
    // Without globals no time passes, so the flash neither ages nor grows.
    const float dt = g_pGlobals ? g_pGlobals->frametime : 0.0f;
    m_flLifetime += dt;
    // Tested before the fade is worked out, which keeps the factor above 0 and the colours from
    // turning negative.
    if (m_flLifetime >= kLifetime) return false;
    const float fade = 1.0f - m_flLifetime / kLifetime;
    for (int32_t i = 0; i < m_nSprites && i < kMaxSprites; ++i) {
        // Scaled from the stored base colour, not from the current one, or the fade would compound
        // from frame to frame. At 0.025 s the factor is 0.75.
        m_Sprites[i].color = m_vBaseColors[i] * fade;
        // Growth is one unit per second, so a sprite that starts at 0.01 stays below about 0.11 in
        // its short life.
        m_Sprites[i].horzSize += dt;
        m_Sprites[i].vertSize += dt;
    }
    return true;
}

void FX_GunshipImpact(const Vector& origin, const Vector& normal, float r, float g, float b) {
    PROFILE_SCOPE("FX_GunshipImpact", kParticleEffectBudgetGroup);
    auto* overlay = new CImpactOverlay;
    overlay->m_flLifetime = 0.0f;
    overlay->m_vPos = origin + normal * 1.0f;
    overlay->m_nSprites = 1;
    // Only the base colour is set; the sprite's own colour is written by ShouldKeep, which has to
    // run before the flash shows it.
    overlay->m_vBaseColors[0] = Vector(r, g, b);
    overlay->m_Sprites[0].horzSize = 0.01f;
    overlay->m_Sprites[0].vertSize = 0.01f;
    // The glow list owns it from here and deletes it once it is spent.
    CGlowOverlay::ActivateOwned(overlay);
}

// ============================================================================
// Client effects
// ============================================================================

namespace {

// Both callbacks below use this in place of a surface normal, so their flash is lifted one unit
// straight up whatever the surface's slope.
const Vector kUp(0.0f, 0.0f, 1.0f);

void GunshipImpactCallback(const CEffectData& data) {
    FX_GunshipImpact(data.m_vOrigin, kUp, 100.0f, 0.0f, 200.0f);
}

void CommandPointerCallback(const CEffectData& data) {
    // A colour byte that matches no key draws nothing.
    for (const CommandPointerColor& entry : g_CommandPointerColors) {
        if (entry.key != data.m_nColor) continue;
        FX_GunshipImpact(data.m_vOrigin, kUp, entry.r, entry.g, entry.b);
        return;
    }
}

void TeslaHitboxesCallback(const CEffectData& data) {
    C_BaseEntity* entity = ClientEntityList().BaseEntityAtIndex(data.ResolveEntityIndex());
    C_BaseAnimating* animating = entity ? entity->AsAnimating() : nullptr;
    if (!animating || !animating->GetModelObject()) return;
    CStudioHeader* hdr = animating->GetStudioHeader();
    if (!hdr || !hdr->IsValid()) return;
    const StudioHitboxSet set = animating->HitboxSetInUse();
    if (!set.IsValid()) return;
    const uint8_t* bones[MAXSTUDIOBONES];
    // Only success matters here: the pointers are not read afterwards, and an entity whose bones
    // cannot be had gets no arcs.
    if (!animating->GetHitboxBoneMatrices(bones)) return;

    const Vector white(1.0f, 1.0f, 1.0f);
    const int32_t arcs = TeslaHitboxArcCount(data.m_flMagnitude);
    const int32_t hitboxes = set.NumHitboxes();
    for (int32_t i = 0; i < arcs; ++i) {
        // Numbered from 1 with both ends included, so the last hit box can be picked, and start
        // and end may be the same one. Two separate statements fix the order of the draws, which
        // function arguments would leave open.
        const int32_t start = EngineRandomInt(1, hitboxes);
        const int32_t end = EngineRandomInt(1, hitboxes);
        FX_TeslaHitboxArc(entity, start, end, white);
    }
}

void TeslaZapCallback(const CEffectData& data) {
    C_BaseEntity* entity = data.ResolveEntity();
    if (!entity || !g_pViewRenderBeams) return;
    BeamDesc desc;
    desc.m_nType = BeamTesla;
    desc.m_pStartEnt = entity;
    // The arc leaves from the record's attachment on the entity and ends at the record's origin,
    // which is the far end here.
    desc.m_nStartAttachment = data.m_nAttachmentIndex;
    desc.m_pEndEnt = nullptr;
    desc.m_vecEnd = data.m_vOrigin;
    desc.m_nModelIndex = -1;
    desc.m_pszModelName = kZapModel;
    desc.m_nHaloIndex = -1;
    desc.m_pszHaloName = nullptr;
    desc.m_flHaloScale = 0.0f;
    desc.m_flLife = 0.3f;
    // The record's scale is used directly as the beam's width at the entity; the far end is always
    // 1 wide.
    desc.m_flWidth = data.m_flScale;
    desc.m_flEndWidth = 1.0f;
    desc.m_flFadeLength = 0.3f;
    desc.m_flAmplitude = 16.0f;
    desc.m_flBrightness = 200.0f;
    desc.m_flSpeed = 0.0f;
    desc.m_nStartFrame = 0;
    desc.m_flFrameRate = 1.0f;
    desc.m_flRed = desc.m_flGreen = desc.m_flBlue = 255.0f;
    desc.m_bRenderable = true;
    desc.m_nSegments = 20;
    desc.m_nFlags = 0;
    g_pViewRenderBeams->CreateBeamEntityPoint(desc);
}

}  // namespace

// These objects tie each effect name to its callback during static initialisation; a name has to
// match the dispatched one exactly for the effect to be found.
static CClientEffectRegistration g_GunshipImpactEffect("GunshipImpact", &GunshipImpactCallback);
static CClientEffectRegistration g_CommandPointerEffect("CommandPointer", &CommandPointerCallback);
static CClientEffectRegistration g_TeslaHitboxesEffect("TeslaHitboxes", &TeslaHitboxesCallback);
static CClientEffectRegistration g_TeslaZapEffect("TeslaZap", &TeslaZapCallback);
