/*
 * Builds muzzle flashes and smoke out of simple particles. Flashes are a row of sprites along the
 * barrel, either fixed in the world or in the space of an entity's attachment, and the attached
 * kind can also be described to the recording tools. Smoke comes as single puffs with an emitter
 * each, or as a stream whose emitter makes new puffs while its existing ones are being stepped.
 * Two callbacks at the end start a flash or a stream from a networked effect record. Particle
 * creation can be refused by the budget, so the result is tested after each request before the
 * particle is filled.
 */
#include "effects/fx_muzzleflash.h"

#include <cmath>
#include <cstdio>

#include "effects/clientsideeffects.h"
#include "effects/dispatcheffect.h"
#include "effects/particleemitters.h"
#include "effects/recipientfilter.h"
#include "effects/tempents.h"
#include "engine/globals.h"
#include "entities/c_baseentity.h"
#include "entities/effectdata.h"
#include "entities/entitysound.h"
#include "entities/iclientrenderable.h"
#include "frame/clienteffectprecache.h"
#include "frame/cliententitylist.h"
#include "frame/clienttools.h"
#include "frame/clientutil.h"
#include "frame/engineinterfaces.h"
#include "frame/enginerandomdraw.h"
#include "frame/toolframework.h"
#include "lattice/keyvalues.h"
#include "math/fastmath.h"
#include "math/mathlib.h"
#include "plinth/profile.h"
#include "trellis/trellis.h"

CLIENTEFFECT_REGISTER_BEGIN(PrecacheMuzzleFlash)
CLIENTEFFECT_MATERIAL("effects/muzzleflash1")
CLIENTEFFECT_MATERIAL("effects/muzzleflash2")
CLIENTEFFECT_MATERIAL("effects/muzzleflash3")
CLIENTEFFECT_MATERIAL("effects/muzzleflash4")
CLIENTEFFECT_MATERIAL("effects/bluemuzzle")
CLIENTEFFECT_MATERIAL("effects/gunshipmuzzle")
CLIENTEFFECT_MATERIAL("effects/gunshiptracer")
CLIENTEFFECT_MATERIAL("sprites/physcannon_bluelight2")
CLIENTEFFECT_MATERIAL("effects/combinemuzzle1")
CLIENTEFFECT_MATERIAL("effects/combinemuzzle2")
CLIENTEFFECT_MATERIAL("effects/combinemuzzle2_nocull")
CLIENTEFFECT_REGISTER_END()

// Every effect here fills plain simple particles.
static_assert(sizeof(SimpleParticle) <= kParticleBlockBytes, "a smoke or flash particle fits the manager's block");

namespace {

constexpr const char* kSmokeMaterial = "particle/particle_smokegrenade";

// A flash has eight sprites, shrinking from 11/9 to 4/9 of the base size.
constexpr int32_t kFlashSprites = 8;
// One ninth: the sprites' size steps are 11/9 down to 4/9, which AddFlashSprites gets as n times
// this.
constexpr float kNinth = 0.11111111f;
// The flash's size factor stays within these whatever scale is asked for.
constexpr float kFlashFactorMin = 0.5f;
// With these limits a sprite's size stays between about 1 (6 x 4/9 x 0.5) and 88 (9 x 11/9 x 8),
// inside the byte that stores it and never truncated to nothing.
constexpr float kFlashFactorMax = 8.0f;
constexpr float kFlashDieTime = 0.1f;           // seconds
constexpr float kOneFrameDieTime = 0.0001f;     // gone by the next frame
// What the tools are told a one-frame flash lives: one frame at 24 fps.
constexpr float kOneFrameToolLifetime = 0.041666668f;
// The smoke stream puffs at most this often, seconds.
constexpr float kSmokeStreamInterval = 0.03f;

// Outside values become integers through this (and bytes through the math
// library's clamps): NaN and values below the range give the low end, values
// above it (infinity too) the high end; in-range values truncate.
int32_t ClampedInt(float value, int32_t low, int32_t high) {
    // Written as a negated comparison so that NaN, which fails every comparison, takes this exit.
    // Both limits are handled before the cast because converting an out-of-range float to an
    // integer is undefined. For 0..255, 63.9 gives 63 and 300 gives 255.
    if (!(value > static_cast<float>(low))) return low;
    if (value >= static_cast<float>(high)) return high;
    return static_cast<int32_t>(value);
}

// The size factor of a flash of the scale.
float FlashFactor(float scale) {
    // A scale of 1 draws from 0.75 to 1.25. A scale of 0.5 draws from 0.25 to 0.75, and the lower
    // half of that is lifted to 0.5.
    const float f = EngineRandomFloat(scale - 0.25f, scale + 0.25f);
    if (!(f >= kFlashFactorMin)) return kFlashFactorMin;  // NaN too
    return f > kFlashFactorMax ? kFlashFactorMax : f;
}

// The eight flash sprites at positions base + step x i x scale x 2; false
// when the budget refused one (the rest are not made).
bool AddFlashSprites(CSimpleEmitter& emitter, const Vector& base, const Vector& step, float scale, float factor,
                     const uint8_t* colour, float dieTime) {
    for (int32_t i = 1; i <= kFlashSprites; ++i) {
        // Runs from 11 at the muzzle to 4 at the tip, so the sprites shrink as they move out.
        const int32_t n = 12 - i;
        // Spacing is 2 units times the scale along the step: with scale 1 and a unit step the
        // sprites sit at 2, 4 and so on up to 16. The raw scale is used here, while only the size
        // uses the limited factor.
        const Vector position = base + step * (static_cast<float>(i) * scale * 2.0f);
        char material[32];
        // The longest name is 20 characters and a terminator, well within the buffer.
        std::snprintf(material, sizeof material, "effects/muzzleflash%d", EngineRandomInt(1, 4));
        SimpleParticle* p = emitter.AddSimpleParticle(static_cast<int32_t>(sizeof(SimpleParticle)),
                                                      emitter.FindParticleMaterial(material), position);
        // Sprites already added stay in the emitter; the false answer only tells the caller that
        // the flash is incomplete.
        if (!p) return false;
        p->m_flLifetime = 0.0f;
        p->m_flDieTime = dieTime;
        p->m_vecVelocity = Vector(0.0f, 0.0f, 0.0f);
        for (int32_t c = 0; c < 3; ++c) p->m_uchColor[c] = colour ? colour[c] : 255;
        p->m_uchStartAlpha = 255;
        p->m_uchEndAlpha = 128;
        // Start and end size are equal, so a sprite fades without growing. With factor 1 and a
        // draw of 7.5, the first sprite gets 7.5 x 11/9 = 9.17, stored as 9, and the last 7.5 x
        // 4/9 = 3.33, stored as 3.
        p->m_uchStartSize = p->m_uchEndSize =
            ByteTruncNaNToZero(EngineRandomFloat(6.0f, 9.0f) * static_cast<float>(n) * kNinth * factor);
        p->m_flRoll = static_cast<float>(EngineRandomInt(0, 360));
        p->m_flRollDelta = 0.0f;
    }
    return true;
}

// The attached flash as the tools rebuild it: an emitter of sprites at
// linear offsets along the attachment.
void RecordAttachedFlashForTools(CParticleEffect& emitter, float scale, float factor, EHandle entity,
                                 int32_t attachment, const uint8_t* colour, bool oneFrame) {
    C_BaseEntity* owner = ClientEntityList().BaseEntityFromHandle(entity);
    // The owner's state is recorded before the message that refers to it by index.
    if (owner) owner->RecordToolState();
    // The id comes from the particle manager's running counter and is kept on the emitter, so the
    // emitter and the message below carry the same number.
    emitter.m_nToolParticleEffectId = ParticleMgr()->m_nCurrentParticleSystemId++;

    KeyValues* message = new KeyValues("ParticleSystem_Create");
    message->SetString("name", "FX_MuzzleEffectAttached");
    message->SetInt("id", emitter.m_nToolParticleEffectId);
    message->SetFloat("time", engineglobals::Now());

    // Passing true creates the key when absent. All the keys made this way hang from the message
    // and go with it when it is destroyed.
    KeyValues* sprites = message->FindKey("DmeSpriteEmitter", true);
    sprites->SetInt("count", kFlashSprites + 1);
    sprites->SetFloat("duration", 0.0f);
    sprites->SetString("material", "effects/muzzleflash2");
    sprites->SetInt("active", 1);

    KeyValues* initializers = sprites->FindKey("initializers", true);
    KeyValues* position = initializers->FindKey("DmeLinearAttachedPositionInitializer", true);
    // An index, never the entity's address; -1 once the handle names no one.
    const intptr_t entityIndex = owner ? owner->GetEntityIndex() : -1;
    position->SetPtr("entindex", reinterpret_cast<void*>(entityIndex));
    position->SetInt("attachmentIndex", attachment);
    // The same spacing as the live sprites: 2 units times the scale per step along the
    // attachment's x axis.
    position->SetFloat("linearOffsetX", scale * 2.0f);

    KeyValues* lifetime = initializers->FindKey("DmeRandomLifetimeInitializer", true);
    // A one-frame flash is reported with a full frame's life, since its real 0.0001 seconds would
    // fall between two recorded frames.
    const float life = oneFrame ? kOneFrameToolLifetime : kFlashDieTime;
    lifetime->SetFloat("minLifetime", life);
    lifetime->SetFloat("maxLifetime", life);

    KeyValues* velocity = initializers->FindKey("DmeConstantVelocityInitializer", true);
    velocity->SetFloat("velocityX", 0.0f);
    velocity->SetFloat("velocityY", 0.0f);
    velocity->SetFloat("velocityZ", 0.0f);

    KeyValues* roll = initializers->FindKey("DmeRandomRollInitializer", true);
    roll->SetFloat("minRoll", 0.0f);
    roll->SetFloat("maxRoll", 360.0f);

    KeyValues* rollSpeed = initializers->FindKey("DmeRandomRollSpeedInitializer", true);
    rollSpeed->SetFloat("minRollSpeed", 0.0f);
    rollSpeed->SetFloat("maxRollSpeed", 0.0f);

    KeyValues* colours = initializers->FindKey("DmeRandomInterpolatedColorInitializer", true);
    const Color tint = colour ? Color(colour[0], colour[1], colour[2], 255) : Color(255, 255, 255, 255);
    // Both ends of the interpolation get the same colour, so the tools' random blend always yields
    // the tint itself.
    colours->SetColor("color1", tint);
    colours->SetColor("color2", tint);

    KeyValues* alpha = initializers->FindKey("DmeRandomAlphaInitializer", true);
    alpha->SetInt("minStartAlpha", 255);
    alpha->SetInt("maxStartAlpha", 255);
    alpha->SetInt("minEndAlpha", 128);
    alpha->SetInt("maxEndAlpha", 128);

    KeyValues* size = initializers->FindKey("DmeMuzzleFlashSizeInitializer", true);
    // The size rule of AddFlashSprites in the tools' terms: 4/9 of the factor as the base, 1/9
    // more per index, and the 6 to 9 draw as a separate random factor.
    size->SetFloat("indexedBase", factor * kNinth * 4.0f);
    size->SetFloat("indexedDelta", factor * kNinth);
    size->SetFloat("minRandomFactor", 6.0f);
    size->SetFloat("maxRandomFactor", 9.0f);

    ToolFramework_PostMessage(0, message);
    // The message belongs to this function and is gone after this line, so it has to be posted
    // first.
    message->Destroy();
}

}  // namespace

// ---- Muzzle flashes -----------------------------------------------------------

void FX_MuzzleEffect(const Vector& origin, const QAngle& angles, float scale, EHandle, const uint8_t* colour,
                     bool) {
    PROFILE_SCOPE("FX_MuzzleEffect", kParticleEffectBudgetGroup);
    CSmartPtr<CSimpleEmitter> emitter = CSimpleEmitter::Create("MuzzleFlash");
    emitter->SetSortOrigin(origin);
    Vector forward;
    QAngle_ToForward(angles, forward);
    // Drawn once for the flash, so the sprites share one factor and keep their taper; only the 6
    // to 9 draw differs between them.
    const float factor = FlashFactor(scale);
    AddFlashSprites(*emitter, origin, forward, scale, factor, colour, kFlashDieTime);
}

void FX_MuzzleEffectAttached(float scale, EHandle entity, int32_t attachment, const uint8_t* colour,
                             bool oneFrame) {
    PROFILE_SCOPE("FX_MuzzleEffect", kParticleEffectBudgetGroup);
    // Positions are relative to the attachment, which is why the sprites below start from zero and
    // step along x instead of using a world origin and a forward vector.
    CSmartPtr<CLocalSpaceEmitter> emitter = CLocalSpaceEmitter::Create("MuzzleFlash", entity, attachment, 0);
    const float factor = FlashFactor(scale);
    // The attachment's x axis is the barrel.
    const bool whole = AddFlashSprites(*emitter, Vector(0.0f, 0.0f, 0.0f), Vector(1.0f, 0.0f, 0.0f), scale, factor,
                                       colour, oneFrame ? kOneFrameDieTime : kFlashDieTime);
    // The message describes a complete row of sprites, so a flash cut short by the budget is not
    // reported.
    if (whole && ClientTools()->IsInRecordingMode())
        RecordAttachedFlashForTools(*emitter, scale, factor, entity, attachment, colour, oneFrame);
}

// A single large sprite at the origin; the angles, scale, entity and colour are accepted but
// ignored. Alpha is 255 at both ends, so it does not fade but disappears after 0.15 seconds.
void FX_GunshipMuzzleEffect(const Vector& origin, const QAngle&, float, EHandle, const uint8_t*) {
    PROFILE_SCOPE("FX_GunshipMuzzleEffect", kParticleEffectBudgetGroup);
    CSmartPtr<CSimpleEmitter> emitter = CSimpleEmitter::Create("MuzzleFlash");
    emitter->SetSortOrigin(origin);
    SimpleParticle* p = emitter->AddSimpleParticle(static_cast<int32_t>(sizeof(SimpleParticle)),
                                                   emitter->FindParticleMaterial("effects/gunshipmuzzle"), origin);
    if (!p) return;
    p->m_flLifetime = 0.0f;
    p->m_flDieTime = 0.15f;
    p->m_vecVelocity = Vector(0.0f, 0.0f, 0.0f);
    p->m_uchStartSize = p->m_uchEndSize = ByteTruncNaNToZero(EngineRandomFloat(40.0f, 50.0f));
    p->m_flRoll = static_cast<float>(EngineRandomInt(0, 360));
    p->m_flRollDelta = 0.15f;
    p->m_uchColor[0] = p->m_uchColor[1] = p->m_uchColor[2] = 255;
    p->m_uchStartAlpha = 255;
    p->m_uchEndAlpha = 255;
}

void FX_SparkLineMuzzleEffect(const Vector& origin, const QAngle& angles, float, EHandle, const uint8_t*) {
    Vector forward;
    QAngle_ToForward(angles, forward);
    float speed = 100.0f;
    // Each line is half as fast again as the one before: 100, 150, 225, 337.5 and 506.25. The
    // argument derived from the speed grows along with it, from 30 to about 152, so the lines
    // spread out into a streak.
    for (int32_t i = 0; i < 5; ++i) {
        FX_QueueDiscreetLine(origin, forward, speed, 32.0f, speed * 0.3f, 5.0f, 0.3f, "effects/bluespark");
        speed *= 1.5f;
    }
}

// ---- Attachments and the ricochet ---------------------------------------------

bool FX_ReadAttachment(EHandle entity, int32_t attachment, Vector* origin, QAngle* angles) {
    // Attachments count from 1, so 0 means none. This failure zeroes the outputs, while the
    // missing renderable below leaves them as the caller had them; after a false answer they
    // should not be relied on.
    if (!entity.IsValid() || attachment < 1) {
        if (origin) *origin = Vector(0.0f, 0.0f, 0.0f);
        if (angles) *angles = QAngle(0.0f, 0.0f, 0.0f);
        return false;
    }
    IClientRenderable* renderable = ClientEntityList().RenderableFromHandle(entity);
    if (!renderable) return false;
    // Read into locals because either output may be null while the renderable needs both.
    Vector at(0.0f, 0.0f, 0.0f);
    QAngle turned(0.0f, 0.0f, 0.0f);
    // A model without that attachment answers from its own placement; the
    // read counts as made either way.
    renderable->GetAttachmentPose(attachment, at, turned);
    if (origin) *origin = at;
    if (angles) *angles = turned;
    return true;
}

// The matrix is written in both outcomes: the attachment's pose on success, identity on failure,
// so a caller that ignores the answer still has a usable transform.
bool FX_ReadAttachmentMatrix(EHandle entity, int32_t attachment, Matrix3x4& matrix) {
    Vector origin;
    QAngle angles;
    if (FX_ReadAttachment(entity, attachment, &origin, &angles)) {
        QAngle_ToMatrix3x4WithOrigin(angles, origin, matrix);
        return true;
    }
    Matrix3x4_SetIdentity(matrix);
    return false;
}

void FX_PlayRicochetSound(const Vector& position) {
    CLocalPlayerFilter filter;
    CBaseEntity::EmitSoundToFilter(filter, 0, "FX_RicochetSound.Ricochet", &position, 0.0f, nullptr);
}

// ---- Smoke ----------------------------------------------------------------------

CSmartPtr<CSmokeEmitter> CSmokeEmitter::Create(EHandle entity, int32_t attachment, const char* debugName) {
    CSmokeEmitter* emitter = new CSmokeEmitter(debugName);
    emitter->SetDeleteWhenUnreferenced(true);
    emitter->m_hEntity = entity;
    emitter->m_nAttachment = attachment;
    // An end time of 0 keeps the stream idle. The caller has to fill in the end time, direction,
    // colour, alpha and interval before the first EmitPuff.
    emitter->m_flEndTime = 0.0f;
    emitter->m_flNextSpawnTime = 0.0f;
    return CSmartPtr<CSmokeEmitter>(emitter);
}

void CSmokeEmitter::StepParticles(CParticleSimulateIterator* iterator) {
    // New puffs join the front of the list, behind the walk, so they do not
    // set off more puffs this pass; the base step below moves them too.
    for (Particle* p = iterator->GetFirst(); p; p = iterator->GetNext()) {
        // The test sits inside the walk over live particles, so a stream with none left makes no
        // more puffs even if its end time is still ahead. Puffs live at least half a second and
        // are due every 0.03 seconds, which normally keeps the chain going. EmitPuff moves the
        // next spawn time forward, so one pass emits at most once.
        const float now = engineglobals::Now();
        if (m_flEndTime > now && now >= m_flNextSpawnTime) EmitPuff();
    }
    // Ageing and moving come after the spawning walk, using the same iterator from the start
    // again.
    CSimpleEmitter::StepParticles(iterator);
}

void CSmokeEmitter::EmitPuff() {
    PMaterialHandle material = FindParticleMaterial(kSmokeMaterial);
    // The last known origin is the fallback: if the entity is gone, or no attachment was named,
    // puffs keep coming from there.
    Vector at = m_vSortOrigin;
    IClientRenderable* renderable = ClientEntityList().RenderableFromHandle(m_hEntity);
    if (renderable && m_nAttachment != 0) {
        QAngle unused;
        renderable->GetAttachmentPose(m_nAttachment, at, unused);
        // Stored back so that the sort origin follows the attachment and a later puff can fall
        // back on it.
        SetSortOrigin(at);
    }
    // The colour ranges, 64 either side of the stream's colour.
    int32_t low[3], high[3];
    for (int32_t c = 0; c < 3; ++c) {
        // Limited to a byte's range before 64 is added or taken away. A channel of 50 then gives 0
        // to 114, and 200 gives 136 to 255.
        const int32_t channel = ClampedInt(m_flColour[c], 0, 255);
        low[c] = channel - 64 < 0 ? 0 : channel - 64;
        high[c] = channel + 64 > 255 ? 255 : channel + 64;
    }
    // The stream's own draws come from the platform library's stream.
    const int32_t puffs = ::RandomInt(1, 2);
    for (int32_t i = 0; i < puffs; ++i) {
        SimpleParticle* p = AddSimpleParticle(static_cast<int32_t>(sizeof(SimpleParticle)), material, at);
        // Leaving the loop still reaches the spawn time update below, so a refused stream waits a
        // full interval before it asks again.
        if (!p) break;
        p->m_flLifetime = 0.0f;
        p->m_flDieTime = ::RandomFloat(0.5f, 1.0f);
        Vector v;
        v.SetRandom(-0.1f, 0.1f);
        v = v + m_vDirection;
        // The small random offset bends the direction and changes its length; normalising makes
        // the speed drawn next the true speed in units per second.
        Vector_NormalizeReturnLength(v);
        p->m_vecVelocity = v * ::RandomFloat(160.0f, 640.0f);
        // Each channel is drawn on its own, so puffs differ in hue as well as in brightness.
        for (int32_t c = 0; c < 3; ++c) p->m_uchColor[c] = ClampToByte(int64_t{EngineRandomInt(low[c], high[c])});
        p->m_uchStartAlpha = ByteTruncNaNToZero(m_flAlpha);
        p->m_uchEndAlpha = 0;
        const int32_t size = ::RandomInt(50, 60);
        p->m_uchStartSize = ClampToByte(int64_t{size});
        // Puffs swell to three times their size, 150 to 180, which still fits a byte.
        p->m_uchEndSize = ClampToByte(int64_t{size} * 3);
        p->m_flRoll = ::RandomFloat(0.0f, 360.0f);
        p->m_flRollDelta = ::RandomFloat(-4.0f, 4.0f);
    }
    m_flNextSpawnTime = engineglobals::Now() + m_flSpawnInterval;
}

void FX_SmokeStream(const Vector& origin, const QAngle& angles, EHandle entity, int32_t attachment,
                    float duration, const float colour[4]) {
    CSmartPtr<CSmokeEmitter> emitter = CSmokeEmitter::Create(entity, attachment, "FX_Smoke");
    emitter->SetSortOrigin(origin);
    emitter->m_flEndTime = engineglobals::Now() + duration;
    QAngle_ToForward(angles, emitter->m_vDirection);
    for (int32_t c = 0; c < 3; ++c) emitter->m_flColour[c] = colour[c];
    emitter->m_flAlpha = colour[3];
    emitter->m_flSpawnInterval = kSmokeStreamInterval;
    // The first puff is emitted by hand because StepParticles only spawns while it has a particle
    // to walk over. It must come last, since it reads the fields set above.
    emitter->EmitPuff();
}

void FX_Smoke(const Vector& origin, const QAngle& angles, float scale, int32_t count, const uint8_t* colour,
              int32_t alpha) {
    PROFILE_SCOPE("FX_Smoke", kParticleEffectBudgetGroup);
    // Every puff takes a particle: more than the budget cannot be drawn.
    const int32_t puffs = count < kMaxTotalParticles ? count : kMaxTotalParticles;
    for (int32_t i = 0; i < puffs; ++i) {
        Vector forward;
        QAngle_ToForward(angles, forward);
        // Scales the draw to 0..1; taking away 0.5 below gives an offset of up to half a unit on
        // each axis around the forward direction.
        const float a = static_cast<float>(Random_Int0To32767()) * (1.0f / 32767.0f);
        const float b = static_cast<float>(Random_Int0To32767()) * (1.0f / 32767.0f);
        const float c = static_cast<float>(Random_Int0To32767()) * (1.0f / 32767.0f);
        Vector v = forward + Vector(a - 0.5f, b - 0.5f, c - 0.5f);
        Vector_NormalizeReturnLength(v);
        v = v * EngineRandomFloat(16.0f, 32.0f);
        // Added after the speed is applied, so the upward drift of 4 to 16 units per second does
        // not depend on where the muzzle points.
        v.z += EngineRandomFloat(4.0f, 16.0f);

        uint8_t grey[3];
        const uint8_t* tint = colour;
        if (!tint) {
            // One draw fills the three channels, so smoke without a given colour is always a
            // neutral grey.
            grey[0] = grey[1] = grey[2] = ClampToByte(int64_t{EngineRandomInt(64, 164)});
            tint = grey;
        }
        // An alpha of -1 asks for a faint random one between 10 and 25; other values are passed on
        // and limited to a byte in FX_SmokeParticles.
        const int32_t puffAlpha = alpha == -1 ? EngineRandomInt(10, 25) : alpha;
        // Cut to a whole number before the call: a draw of 5 at scale 1.5 gives 7, and the puff
        // then ends at 14.
        const float size = std::trunc(static_cast<float>(EngineRandomInt(4, 8)) * scale);
        const float roll = static_cast<float>(EngineRandomInt(0, 360));
        const float rollDelta = EngineRandomFloat(-4.0f, 4.0f);
        const float dieTime = EngineRandomFloat(0.5f, 1.0f);
        CSmartPtr<CSimpleEmitter> puff =
            FX_SmokeParticles(origin, v, size, 1, dieTime, tint, puffAlpha, kSmokeMaterial, roll, rollDelta);
        // A refused puff means the budget is spent: the rest would be too.
        if (!puff) break;
    }
}

CSmartPtr<CSimpleEmitter> FX_SmokeParticles(const Vector& origin, const Vector& velocity, float size,
                                            int32_t count, float dieTime, const uint8_t* colour, int32_t alpha,
                                            const char* material, float roll, float rollDelta) {
    PROFILE_SCOPE("FX_Smoke", kParticleEffectBudgetGroup);
    CSmartPtr<CSimpleEmitter> emitter = CSimpleEmitter::Create("FX_Smoke");
    emitter->SetSortOrigin(origin);
    PMaterialHandle handle = emitter->FindParticleMaterial(material);
    // The end size is derived from this stored byte and not from the float, so 7.9 grows from 7 to
    // 14. A start of 200 would reach 400 and is held at 255.
    const uint8_t startSize = ByteTruncNaNToZero(size);
    // Twice the start size, held at the byte's top rather than wrapped.
    const uint8_t endSize = ClampToByte(int64_t{startSize} * 2);
    for (int32_t i = 0; i < count; ++i) {
        SimpleParticle* p = emitter->AddSimpleParticle(static_cast<int32_t>(sizeof(SimpleParticle)), handle, origin);
        // The empty pointer reports a refusal even when earlier particles were made; FX_Smoke uses
        // it to stop asking.
        if (!p) return CSmartPtr<CSimpleEmitter>();
        p->m_flDieTime = dieTime;
        p->m_flLifetime = 0.0f;
        // The particles of one call share origin, velocity, size and roll, so variety has to come
        // from separate calls, as FX_Smoke makes them.
        p->m_vecVelocity = velocity;
        for (int32_t c = 0; c < 3; ++c) p->m_uchColor[c] = colour ? colour[c] : 255;
        p->m_uchStartAlpha = ClampToByte(int64_t{alpha});
        p->m_uchEndAlpha = 0;
        p->m_uchStartSize = startSize;
        p->m_uchEndSize = endSize;
        p->m_flRoll = roll;
        p->m_flRollDelta = rollDelta;
    }
    return emitter;
}

// ---- Effects by name -----------------------------------------------------------

namespace {

// A networked muzzle flash, handed to the local muzzle flashes at the
// entity's attachment (or its placement) when the record names one.
void MuzzleFlashCallback(const CEffectData& data) {
    Vector origin = data.m_vOrigin;
    QAngle angles = data.m_vAngles;
    // Index 0, the world, and negative indexes keep the position and angles the record carried.
    if (data.ResolveEntityIndex() > 0) {
        IClientRenderable* renderable = data.ResolveRenderable();
        // An entity that was named but cannot be drawn on this client gets no flash, instead of
        // one at the record's own position.
        if (!renderable) return;
        if (data.m_nAttachmentIndex != 0) {
            renderable->GetAttachmentPose(data.m_nAttachmentIndex, origin, angles);
        } else {
            origin = renderable->GetRenderPosition();
            angles = renderable->GetRenderRotation();
        }
    }
    constexpr int32_t kFirstPersonFlag = 0x100;
    if (g_pTempEnts)
        g_pTempEnts->MuzzleFlashAt(origin, angles, data.m_fFlags & ~kFirstPersonFlag, data.m_hEntity,
                                   (data.m_fFlags & kFirstPersonFlag) != 0);
}

void SmokeCallback(const CEffectData& data) {
    // Three colour channels, then the starting alpha. EmitPuff spreads the 50 to a range of 0 to
    // 114 per channel.
    const float grey[4] = {50.0f, 50.0f, 50.0f, 255.0f};
    // The stream is set to last 100 seconds, provided it always has a live puff to keep it going.
    FX_SmokeStream(data.m_vOrigin, data.m_vAngles, data.m_hEntity, data.m_nAttachmentIndex, 100.0f, grey);
}

}  // namespace

static CClientEffectRegistration g_MuzzleFlashEffect("MuzzleFlash", &MuzzleFlashCallback);
static CClientEffectRegistration g_SmokeEffect("Smoke", &SmokeCallback);
