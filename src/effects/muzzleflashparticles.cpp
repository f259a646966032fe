// Muzzle flashes of the local temp-entity manager: bursts of flat sprites at
// a weapon's muzzle. The player's own first-person flashes are built here in
// full; other weapons mostly hand over to the shared attached flash.
//
// Player flashes are drawn by hand: a view model is drawn after the scene,
// with its own depth range, so a flash the leaf system sorted into the scene
// would be hidden by the gun. The view runs the particle manager's manual
// pass after the view-model pass of each main view; the flashes rely on it.
#include <cmath>
#include <cstdio>

#include "effects/clientsideeffects.h"
#include "effects/fx_muzzleflash.h"
#include "effects/particleemitters.h"
#include "effects/simpleemitter.h"
#include "effects/tempents.h"
#include "effects/trailparticles.h"
#include "engine/enginerender.h"
#include "engine/globals.h"
#include "entities/c_baseentity.h"
#include "entities/iclientrenderable.h"
#include "frame/clienteffectprecache.h"
#include "frame/cliententitylist.h"
#include "frame/engineinterfaces.h"
#include "frame/enginerandomdraw.h"
#include "math/fastmath.h"
#include "math/mathlib.h"
#include "math/matrix.h"
#include "plinth/profile.h"

CLIENTEFFECT_REGISTER_BEGIN(PrecacheEffectMuzzleFlash)
CLIENTEFFECT_MATERIAL("effects/combinemuzzle1")
CLIENTEFFECT_MATERIAL("effects/combinemuzzle2")
CLIENTEFFECT_MATERIAL("effects/combinemuzzle1_noz")
CLIENTEFFECT_MATERIAL("effects/combinemuzzle2_noz")
CLIENTEFFECT_MATERIAL("effects/muzzleflash1")
CLIENTEFFECT_MATERIAL("effects/muzzleflash2")
CLIENTEFFECT_MATERIAL("effects/muzzleflash3")
CLIENTEFFECT_MATERIAL("effects/muzzleflash4")
CLIENTEFFECT_MATERIAL("effects/muzzleflash1_noz")
CLIENTEFFECT_MATERIAL("effects/muzzleflash2_noz")
CLIENTEFFECT_MATERIAL("effects/muzzleflash3_noz")
CLIENTEFFECT_MATERIAL("effects/muzzleflash4_noz")
CLIENTEFFECT_MATERIAL("effects/strider_muzzle")
CLIENTEFFECT_REGISTER_END()

// Enables the short dynamic light of a muzzle flash. The animation code
// reads it too.
ConVar muzzleflash_light("muzzleflash_light", "1", 0x80);

namespace {

// Flash kinds, as the animation code's word table numbers them.
enum MuzzleFlashKind : int32_t {
    kFlashShotgun = 1,
    kFlashSmg1 = 2,
    kFlashPistolAlias = 3,  // only through MuzzleFlashAt, where it is the pistol
    kFlashPistol = 4,
    kFlashCombine = 5,
    // This kind and the next are handled by MuzzleFlashFromAttachment alone; MuzzleFlashAt ignores
    // both.
    kFlash357 = 6,
    kFlashRpg = 7,
};

// Half the side of the box a world-space flash draws in, units.
constexpr float kWorldFlashBoxHalf = 4.0f;
// The strider's light, keyed apart from the entity's other lights.
constexpr int32_t kStriderLightKeyBase = 0x40000000;
// Tied to the decay factor in StriderFlash, which shrinks the light to nothing in this same time.
constexpr float kStriderLightLife = 0.05f;  // seconds

// The format must contain exactly one %d: "effects/muzzleflash%d_noz" with 3 gives
// "effects/muzzleflash3_noz". Names longer than 63 characters would be cut to fit the buffer.
PMaterialHandle NumberedMaterial(CParticleEffect& effect, const char* format, int32_t number) {
    char name[64];
    std::snprintf(name, sizeof name, format, number);
    return effect.FindParticleMaterial(name);
}

// The particle with the defaults every flash particle starts from: still,
// just born, rolled at random, one size throughout, opaque.
SimpleParticle* AddFlashParticle(CSimpleEmitter& emitter, PMaterialHandle material, const Vector& position,
                                 float dieTime) {
    // Colour, size and roll are not written here, so each caller sets them after the null check. A
    // null result means the emitter gave no particle.
    SimpleParticle* p = emitter.AddBasicParticle(material, position);
    if (!p) return nullptr;
    p->m_flLifetime = 0.0f;
    p->m_flDieTime = dieTime;
    p->m_vecVelocity = Vector();
    p->m_flRollDelta = 0.0f;
    p->m_uchStartAlpha = 255;
    p->m_uchEndAlpha = 255;
    return p;
}

void SetFlashColour(SimpleParticle* p) {
    p->m_uchColor[0] = 255;
    p->m_uchColor[1] = 255;
    // Blue falls between 200 and 255 while red and green stay full, so sprites range from white to
    // a pale yellow.
    p->m_uchColor[2] = ClampToByte(EngineRandomInt(0, 55) + 200);
}

void SetSize(SimpleParticle* p, float size) { p->m_uchStartSize = p->m_uchEndSize = ByteTruncNaNToZero(size); }

// Where the entity's attachment is and the way it points; false when the
// handle names no renderable. A renderable without that attachment answers
// with its own placement.
bool ReadMuzzle(EHandle entity, int32_t attachment, Vector& origin, Vector& forward) {
    IClientRenderable* renderable = ClientEntityList().RenderableFromHandle(entity);
    if (!renderable) return false;
    // The entity's own placement goes in first because the attachment query's result is not
    // checked: whatever it leaves alone stays as the fallback. When the function returns false,
    // neither output has been touched.
    origin = renderable->GetRenderPosition();
    QAngle angles = renderable->GetRenderRotation();
    renderable->GetAttachmentPose(attachment, origin, angles);
    QAngle_ToForward(angles, forward);
    return true;
}

// ---- Player flashes in the attachment's space ----

struct LocalFlashLook {
    const char* scope;
    const char* materialFormat;  // numbered 1..materialCount
    int32_t materialCount;
    float minScale, maxScale;
    float sizeDivisor;  // size = s x EngineRandomFloat(6, 8) x n / divisor
    int32_t firstN;     // n of the first particle, one less for each next
};

// The multiplier n runs from 11 down to 7, so the burst tapers gently. With scale 2 and a size
// draw of 6, the first sprite gets 2 x 6 x 11 / 12 = 11 and the fifth gets 7.
constexpr LocalFlashLook kCombinePlayer = {"MuzzleFlash_Combine_Player", "effects/combinemuzzle%d_noz", 2,
                                           2.0f, 2.25f, 12.0f, 11};
// Here n runs from 7 down to 3, a sharper taper. With scale 1.25 and a draw of 6 the sizes go from
// 8.75 to 3.75 before they are cut to bytes.
constexpr LocalFlashLook kSmg1Player = {"MuzzleFlash_SMG1_Player", "effects/muzzleflash%d_noz", 4,
                                        1.25f, 1.5f, 6.0f, 7};
// About one and a half frames at 60 frames per second.
constexpr float kLocalFlashDieTime = 0.025f;

void LocalPlayerFlash(const LocalFlashLook& look, EHandle entity, int32_t attachment, bool glow) {
    PROFILE_SCOPE(look.scope, kParticleEffectBudgetGroup);
    // Positions given to this emitter are relative to the attachment, so the flash moves with the
    // gun, and x is the direction the muzzle points.
    CSmartPtr<CLocalSpaceEmitter> emitter = CLocalSpaceEmitter::Create("MuzzleFlash", entity, attachment,
                                                                       FLE_VIEWMODEL);
    emitter->SetDrawnManually(true);
    // Drawn once per burst, so that spacing and size grow together and a large flash is also a
    // long one.
    const float scale = EngineRandomFloat(look.minScale, look.maxScale);
    for (int32_t i = 1; i <= 5; ++i) {
        // With a scale of 2 the sprites sit 16, 32, 48, 64 and 80 units along the muzzle axis.
        const Vector offset(static_cast<float>(i) * scale * 8.0f, 0.0f, 0.0f);
        // Picked anew for each sprite, so one burst mixes several images.
        PMaterialHandle material =
            NumberedMaterial(*emitter, look.materialFormat, EngineRandomInt(1, look.materialCount));
        SimpleParticle* p = AddFlashParticle(*emitter, material, offset, kLocalFlashDieTime);
        // A refused particle ends the whole flash, glow included, instead of asking again for the
        // rest.
        if (!p) return;
        SetFlashColour(p);
        const float n = static_cast<float>(look.firstN - (i - 1));
        SetSize(p, scale * EngineRandomFloat(6.0f, 8.0f) * n / look.sizeDivisor);
        p->m_flRoll = static_cast<float>(EngineRandomInt(0, 360));
    }
    if (!glow) return;
    PMaterialHandle material =
        NumberedMaterial(*emitter, look.materialFormat, EngineRandomInt(1, look.materialCount));
    // The glow sits on the muzzle itself, at the attachment's origin. It starts at a quarter to
    // half opacity and fades to 32, which keeps it softer than the opaque sprites of the burst.
    SimpleParticle* p = AddFlashParticle(*emitter, material, Vector(), kLocalFlashDieTime);
    if (!p) return;
    p->m_uchColor[0] = p->m_uchColor[1] = p->m_uchColor[2] = 255;
    p->m_uchStartAlpha = ClampToByte(EngineRandomInt(64, 128));
    p->m_uchEndAlpha = 32;
    SetSize(p, EngineRandomFloat(10.0f, 16.0f));
    p->m_flRoll = static_cast<float>(EngineRandomInt(0, 360));
}

// ---- Player flashes in world space ----

struct WorldFlashLook {
    const char* name;  // scope and emitter
    float minScale, maxScale;
    float spacing;  // units between particles, times the scale
    float dieTime;
};

// The die time of 0.0001 s is far below any ordinary frame time, so a single step of ageing takes
// these sprites past it.
constexpr WorldFlashLook kShotgunPlayer = {"MuzzleFlash_Shotgun_Player", 1.25f, 1.5f, 8.0f, 0.0001f};
constexpr WorldFlashLook k357Player = {"MuzzleFlash_357_Player", 1.25f, 1.5f, 8.0f, 0.01f};
// Half the spacing of the other two keeps the pistol flash short: at most 5 x 1.25 x 4 = 25 units,
// against 5 x 1.5 x 8 = 60.
constexpr WorldFlashLook kPistolPlayer = {"MuzzleFlash_Pistol_Player", 1.0f, 1.25f, 4.0f, 0.01f};

// The puff after a revolver or pistol shot.
struct SmokeLook {
    float minDie, maxDie;
    float minSpeed, maxSpeed;
    // Multiplies the drawn start size of 2 to 4, so the revolver's puff grows to between 16 and 32
    // and the pistol's to between 8 and 16.
    float endSizeFactor;
    float rollDelta;  // drawn within ±
};
constexpr SmokeLook k357Smoke = {0.5f, 1.0f, 8.0f, 64.0f, 8.0f, 0.5f};
constexpr SmokeLook kPistolSmoke = {0.25f, 0.5f, 48.0f, 64.0f, 4.0f, 0.1f};

// Adds a single puff, 8 units ahead of the muzzle and drifting on along its axis. False means
// there was no particle to be had, and the caller then gives up the flash as well.
bool AddSmoke(CSimpleEmitter& emitter, const SmokeLook& look, const Vector& origin, const Vector& forward) {
    PMaterialHandle material = emitter.FindParticleMaterial("particle/particle_smokegrenade");
    SimpleParticle* p = AddFlashParticle(emitter, material, origin + forward * 8.0f,
                                         EngineRandomFloat(look.minDie, look.maxDie));
    if (!p) return false;
    p->m_vecVelocity = forward * EngineRandomFloat(look.minSpeed, look.maxSpeed);
    const uint8_t grey = ClampToByte(EngineRandomInt(200, 255));
    p->m_uchColor[0] = p->m_uchColor[1] = p->m_uchColor[2] = grey;
    p->m_uchStartAlpha = ClampToByte(EngineRandomInt(64, 128));
    p->m_uchEndAlpha = 0;
    p->m_uchStartSize = ClampToByte(EngineRandomInt(2, 4));
    // Derived from the stored start size, so the growth ratio holds whichever start size was
    // drawn.
    p->m_uchEndSize = ByteTruncNaNToZero(static_cast<float>(p->m_uchStartSize) * look.endSizeFactor);
    p->m_flRoll = static_cast<float>(EngineRandomInt(0, 360));
    p->m_flRollDelta = EngineRandomFloat(-look.rollDelta, look.rollDelta);
    return true;
}

enum class WorldSmoke { kNone, k357, kPistol };

// Unlike LocalPlayerFlash, this reads the muzzle once and places everything in world space, so the
// flash stays where the shot was fired even if the gun moves on.
void WorldPlayerFlash(const WorldFlashLook& look, WorldSmoke smoke, EHandle entity, int32_t attachment) {
    PROFILE_SCOPE(look.name, kParticleEffectBudgetGroup);
    Vector origin, forward;
    // An entity that is gone leaves nowhere to put the flash.
    if (!ReadMuzzle(entity, attachment, origin, forward)) return;
    CSmartPtr<CSimpleEmitter> emitter = CSimpleEmitter::Create(look.name);
    const Vector box(kWorldFlashBoxHalf, kWorldFlashBoxHalf, kWorldFlashBoxHalf);
    emitter->GetBinding().SetFixedBounds(origin - box, origin + box, false);
    emitter->SetDrawnManually(true);

    // Smoke is requested before the sprites, so when particles run out the flash is dropped too.
    if (smoke == WorldSmoke::k357 && !AddSmoke(*emitter, k357Smoke, origin, forward)) return;
    // The draw gives 0 to 3 and only 0 skips the smoke, so three pistol shots in four leave a
    // puff. The order of the tests matters: AddSmoke must not run until the draw has allowed it.
    if (smoke == WorldSmoke::kPistol && EngineRandomInt(0, 3) != 0 &&
        !AddSmoke(*emitter, kPistolSmoke, origin, forward))
        return;

    const float scale = EngineRandomFloat(look.minScale, look.maxScale);
    for (int32_t i = 1; i <= 5; ++i) {
        const Vector position = origin + forward * (static_cast<float>(i) * scale * look.spacing);
        PMaterialHandle material =
            NumberedMaterial(*emitter, "effects/muzzleflash%d_noz", EngineRandomInt(1, 4));
        SimpleParticle* p = AddFlashParticle(*emitter, material, position, look.dieTime);
        if (!p) return;
        SetFlashColour(p);
        // The factor 8 - i runs from 7 to 3, the same taper as the first-person SMG flash.
        SetSize(p, scale * EngineRandomFloat(6.0f, 8.0f) * static_cast<float>(8 - i) / 6.0f);
        p->m_flRoll = static_cast<float>(EngineRandomInt(0, 360));
    }
}

// ---- Other weapons ----

void StriderFlash(EHandle entity, int32_t attachment) {
    // The third-person flash of kFlashCombine: a jet along the muzzle axis, three jets to the
    // sides, a glow and finally a dynamic light. The light comes last, so any particle refused on
    // the way also means no light.
    PROFILE_SCOPE("MuzzleFlash_Strider", kParticleEffectBudgetGroup);
    CSmartPtr<CLocalSpaceEmitter> emitter = CLocalSpaceEmitter::Create("MuzzleFlash_Strider", entity, attachment, 0);

    // Shared by the four jets. It overrides the opaque end alpha so that the sprites fade out;
    // size and roll are left to the loops.
    const auto add = [&](const Vector& position, const Vector& velocity, float dieTime) -> SimpleParticle* {
        PMaterialHandle material =
            NumberedMaterial(*emitter, "effects/combinemuzzle%d", EngineRandomInt(1, 2));
        SimpleParticle* p = AddFlashParticle(*emitter, material, position, dieTime);
        if (!p) return nullptr;
        p->m_vecVelocity = velocity;
        p->m_uchColor[0] = p->m_uchColor[1] = p->m_uchColor[2] = 255;
        p->m_uchEndAlpha = 0;
        return p;
    };

    const float scale = EngineRandomFloat(1.0f, 1.5f);
    // One speed for the whole jet keeps its five sprites at their starting distances while they
    // fly.
    float speed = EngineRandomFloat(50.0f, 150.0f);
    for (int32_t i = 1; i <= 5; ++i) {
        const float fi = static_cast<float>(i);
        SimpleParticle* p = add(Vector(2.0f * fi * scale, 0.0f, 0.0f), Vector(speed, 0.0f, 0.0f), 0.1f);
        if (!p) return;
        // The factor 7.5 - fi falls from 6.5 to 2.5: with a draw of 6 and scale 1, the sizes are
        // 6.5 for the nearest sprite and 2.5, stored as 2, for the farthest.
        SetSize(p, EngineRandomFloat(6.0f, 8.0f) * (7.5f - fi) / 6.0f * scale);
        p->m_flRoll = static_cast<float>(EngineRandomInt(0, 360));
    }
    // Three directions square to the muzzle axis: two slanting down to either side and one
    // straight up. They are not normalised, so the slanting jets start about 1.4 times farther out
    // and move that much faster for the same speed draw.
    const Vector sides[] = {Vector(0.0f, 1.0f, -1.0f), Vector(0.0f, -1.0f, -1.0f), Vector(0.0f, 0.0f, 1.0f)};
    for (const Vector& side : sides) {
        speed = EngineRandomFloat(50.0f, 150.0f);
        for (int32_t i = 1; i <= 5; ++i) {
            const float fi = static_cast<float>(i);
            // Side jets get a quarter of the drawn speed, 12.5 to 37.5 units/s before the length
            // of the side vector counts, but live twice as long as the forward jet.
            SimpleParticle* p = add(side * (fi * scale), side * (0.25f * speed), 0.2f);
            if (!p) return;
            SetSize(p, EngineRandomFloat(2.0f, 4.0f) * (6.0f - fi) / 3.0f * scale);
            p->m_flRoll = static_cast<float>(EngineRandomInt(0, 360));
        }
    }
    // The glow outlives the jets, which last 0.1 and 0.2 seconds, and shrinks to nothing while it
    // fades.
    SimpleParticle* glow = AddFlashParticle(*emitter, emitter->FindParticleMaterial("effects/strider_muzzle"),
                                            Vector(), EngineRandomFloat(0.3f, 0.4f));
    if (!glow) return;
    glow->m_uchColor[0] = glow->m_uchColor[1] = glow->m_uchColor[2] = 255;
    glow->m_uchEndAlpha = 0;
    glow->m_uchStartSize = ByteTruncNaNToZero(EngineRandomFloat(12.0f, 16.0f) * scale);
    glow->m_uchEndSize = 0;
    glow->m_flRoll = static_cast<float>(EngineRandomInt(0, 360));

    // Attachments count from 1, so a smaller number names no place for the light.
    if (attachment < 1 || !muzzleflash_light.GetBool() || !g_pEngineEffects) return;
    IClientRenderable* renderable = ClientEntityList().RenderableFromHandle(entity);
    C_BaseEntity* owner = ClientEntityList().BaseEntityFromHandle(entity);
    Matrix3x4 transform;
    // ReadMuzzle would fall back to the entity's own placement; here a missing attachment means no
    // light at all, rather than one at the entity's origin.
    if (!renderable || !owner || !renderable->GetAttachmentMatrix(attachment, transform)) return;
    dlight_t* light = g_pEngineEffects->CL_AllocDlight(owner->index + kStriderLightKeyBase);
    if (!light) return;
    // The fourth column of the matrix holds the attachment's position.
    light->origin = Vector(transform.m[0][3], transform.m[1][3], transform.m[2][3]);
    light->r = 64;
    light->g = 128;
    light->b = 255;
    light->exponent = 5;
    light->radius = static_cast<float>(EngineRandomInt(32, 128));
    // Decay is radius lost per second, so a factor of 20 uses up the radius in 1/20 s, which is
    // kStriderLightLife. A radius of 100 decays at 2000 per second and reaches 0 after 0.05 s.
    // Change the two together.
    light->decay = light->radius * 20.0f;
    light->die = (g_pGlobals ? g_pGlobals->curtime : 0.0f) + kStriderLightLife;
}

// A direction near the muzzle axis, normalised.
Vector Scatter(const Vector& forward) {
    // Expects a unit vector. The three offsets can push it sideways by at most about 0.087,
    // roughly 5 degrees, and normalising afterwards lets callers multiply by a speed and get
    // exactly that speed.
    Vector direction = forward;
    direction.x += EngineRandomFloat(-0.05f, 0.05f);
    direction.y += EngineRandomFloat(-0.05f, 0.05f);
    direction.z += EngineRandomFloat(-0.05f, 0.05f);
    Vector_NormalizeInline(direction);
    return direction;
}

void NpcShotgunFlash(EHandle entity, int32_t attachment) {
    PROFILE_SCOPE("MuzzleFlash_Shotgun_NPC", kParticleEffectBudgetGroup);
    // The shared flash follows the entity by itself, so it is started before the muzzle is read;
    // the embers and streaks need a fixed origin and are left out when the entity is gone.
    FX_MuzzleEffectAttached(0.75f, entity, attachment, nullptr, false);

    Vector origin, forward;
    if (!ReadMuzzle(entity, attachment, origin, forward)) return;

    // One shot in three reaches the ember code, and the count drawn inside can still be 0.
    if (EngineRandomInt(0, 2) == 0) {
        CSmartPtr<CSimpleEmitter> embers = CSimpleEmitter::Create("muzzle_embers");
        embers->SetSortOrigin(origin);
        PMaterialHandle material = embers->FindParticleMaterial("effects/muzzleflash1");
        const int32_t count = EngineRandomInt(0, 4);
        for (int32_t i = 0; i < count; ++i) {
            // This bypasses AddFlashParticle, so the lifetime, roll and roll speed it would have
            // cared for are set below.
            SimpleParticle* p = embers->AddBasicParticle(material, origin);
            // No room for embers leaves none for the streaks either.
            if (!p) return;
            p->m_flLifetime = 0.0f;
            p->m_flDieTime = EngineRandomFloat(0.2f, 0.4f);
            p->m_vecVelocity = Scatter(forward) * EngineRandomFloat(64.0f, 256.0f);
            p->m_uchColor[0] = 255;
            p->m_uchColor[1] = 128;
            p->m_uchColor[2] = 64;
            p->m_uchStartAlpha = 255;
            p->m_uchEndAlpha = 0;
            p->m_uchStartSize = 1;
            p->m_uchEndSize = 0;
            p->m_flRoll = 0.0f;
            p->m_flRollDelta = 0.0f;
        }
    }

    CSmartPtr<CTrailParticles> streaks = CTrailParticles::Create("MuzzleFlash_Shotgun_NPC");
    streaks->SetSortOrigin(origin);
    streaks->SetFlag(TRAIL_FLAG_FADE_OUT);
    // Straight streaks: nothing pulls them down.
    streaks->m_ParticleCollision.SetGravity(0.0f);
    PMaterialHandle material = streaks->FindParticleMaterial("effects/muzzleflash1");
    const int32_t count = EngineRandomInt(4, 8);
    for (int32_t i = 0; i < count; ++i) {
        TrailParticle* p = streaks->AddTrailParticle(material, origin);
        if (!p) return;
        p->m_flLifetime = 0.0f;
        p->m_flDieTime = EngineRandomFloat(0.1f, 0.2f);
        const Vector direction = Scatter(forward);
        // Streaks that stray from the axis fly slower.
        const float straying = 1.0f - std::fabs(DotProduct(forward, direction));
        // Straying is 1 minus the cosine of the angle off the axis. At Scatter's limit of about 5
        // degrees it is 0.0037, which leaves about 93% of the drawn speed. The factor reaches 0 at
        // a straying of 0.05, about 18 degrees, and turns negative beyond, so a wider Scatter
        // needs a smaller multiplier here.
        p->m_vecVelocity = direction * (EngineRandomFloat(256.0f, 1024.0f) * (1.0f - 20.0f * straying));
        p->m_color[0] = 255;
        p->m_color[1] = 242;
        p->m_color[2] = 191;
        p->m_color[3] = 255;
        p->m_flWidth = 0.05f;
        p->m_flLength = EngineRandomFloat(0.25f, 0.5f);
    }
}

}  // namespace

// First-person flashes are built in this code, while the others go mostly to the shared attached
// flash, whose first argument grows with the weapon: 0.5 for the pistol, 0.75 for the shotgun, 1
// for the SMG and 1.5 for the RPG.
void CTempEnts::MuzzleFlashFromAttachment(int32_t kind, EHandle entity, int32_t attachment, bool firstPerson) {
    switch (kind) {
        case kFlashShotgun:
            if (firstPerson)
                WorldPlayerFlash(kShotgunPlayer, WorldSmoke::kNone, entity, attachment);
            else
                NpcShotgunFlash(entity, attachment);
            return;
        case kFlashSmg1:
            if (firstPerson)
                LocalPlayerFlash(kSmg1Player, entity, attachment, false);
            else
                FX_MuzzleEffectAttached(1.0f, entity, attachment, nullptr, true);
            return;
        case kFlashPistol:
            if (firstPerson)
                WorldPlayerFlash(kPistolPlayer, WorldSmoke::kPistol, entity, attachment);
            else
                FX_MuzzleEffectAttached(0.5f, entity, attachment, nullptr, true);
            return;
        case kFlashCombine:
            if (firstPerson)
                LocalPlayerFlash(kCombinePlayer, entity, attachment, true);
            else
                StriderFlash(entity, attachment);
            return;
        case kFlash357:
            // Seen from outside, this kind shows nothing.
            if (firstPerson) WorldPlayerFlash(k357Player, WorldSmoke::k357, entity, attachment);
            return;
        case kFlashRpg:
            // The reverse of the case above: the player's own view gets no flash from here.
            if (!firstPerson) FX_MuzzleEffectAttached(1.5f, entity, attachment, nullptr, false);
            return;
        // kFlashPistolAlias also ends here, since only MuzzleFlashAt translates it.
        default:
            return;
    }
}

void CTempEnts::MuzzleFlashAt(const Vector&, const QAngle&, int32_t kind, EHandle entity, bool firstPerson) {
    // The flash follows the entity's first attachment, wherever the caller
    // says the muzzle is.
    constexpr int32_t kFirstAttachment = 1;
    switch (kind) {
        case kFlashShotgun:
        case kFlashSmg1:
        case kFlashCombine:
            MuzzleFlashFromAttachment(kind, entity, kFirstAttachment, firstPerson);
            return;
        case kFlashPistolAlias:
        case kFlashPistol:
            // Passes kFlashPistol instead of kind, because the alias value would fall through to
            // the default case there and draw nothing.
            MuzzleFlashFromAttachment(kFlashPistol, entity, kFirstAttachment, firstPerson);
            return;
        default:
            return;
    }
}
