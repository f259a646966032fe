// The manager's creators: each takes what a temp-entity receiver or effect
// hands it, allocates local temp entities and sets them going; the
// per-frame step does the rest. Values arriving from the server are held
// inside the ranges the random stream and the entity fields can take.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "effects/c_localtempentity.h"
#include "effects/particlemgr.h"
#include "effects/tempents.h"
#include "engine/cliententitylist.h"
#include "engine/engineclient.h"
#include "engine/enginerender.h"
#include "engine/physics.h"
#include "entities/icliententity.h"
#include "entities/physpropclientside.h"
#include "frame/cliententitylist.h"
#include "frame/engineinterfaces.h"
#include "frame/enginerandomdraw.h"
#include "frame/gamestringpool.h"
#include "lattice/convar.h"
#include "math/fastmath.h"
#include "math/mathlib.h"
#include "math/matrix.h"
#include "plinth/dbg.h"

// Turns requests for debris, shells, bubbles, sprites and props into short-lived entities on the
// client. Most creators follow one path: find the model through the small helpers, ask
// AllocLowPriority or AllocHighPriority for an entity, then fill in its flags, velocity, render
// fields and end time. A missing model or failed allocation ends the call, and in the loops it
// keeps what was already made. The two Setup methods restyle an entity the caller already holds,
// and PhysicsProp builds a physics prop instead. Random values come from one engine stream, so
// changing the number or order of draws changes the values drawn after them.
ConVar cl_ejectbrass("cl_ejectbrass", "1", 0);
// Caps the pieces of one BreakModel call, whether the count came from the caller or was worked out
// from the size. At zero or below no pieces are made.
ConVar func_break_max_pieces("func_break_max_pieces", "15", 0x2080);

namespace {

constexpr float kDegreesToRadians = 3.14159265358979323846f / 180.0f;

// Render modes and effects the creators set.
constexpr uint8_t kRenderTransTexture = 2;
constexpr uint8_t kRenderGlow = 3;
constexpr uint8_t kRenderTransAlpha = 4;
constexpr uint8_t kRenderTransAdd = 5;
constexpr uint8_t kRenderFxNoDissipation = 14;
constexpr uint8_t kRenderFxClampMinScale = 19;
// Break flags of the server's break records.
constexpr int32_t kBreakTranslucent = 0x21;  // glass or see-through pieces
constexpr int32_t kBreakSmoke = 0x10;
constexpr int32_t kBreakSharedLight = 0x80;
// Shell types that ring as shotgun shells.
constexpr int32_t kShellShotgun = 2;
constexpr int32_t kHitSoundShell = 32;
constexpr int32_t kHitSoundShotgunShell = 128;

// Whole numbers from the server's floats: truncated towards zero, NaN as 0,
// and held within a billion either way so that a random range between two
// of them never overflows.
int32_t WholeNumber(float value) {
    // The limit leaves room for a subtraction: from minus a billion to plus a billion is a span of
    // 2,000,000,000, still under the int32_t maximum of 2,147,483,647.
    constexpr float kLimit = 1.0e9f;
    // NaN is the one value not equal to itself. It has to leave here, because clamp would pass it
    // through and converting it to an integer is undefined.
    if (!(value == value)) return 0;
    return static_cast<int32_t>(std::clamp(value, -kLimit, kLimit));
}

// A non-null result also proves that g_pModelInfo exists, which PhysicsProp relies on when it uses
// the pointer without a test of its own.
const model_t* ModelAt(int32_t modelIndex) {
    return g_pModelInfo ? g_pModelInfo->GetModel(modelIndex) : nullptr;
}

// Zero stands for no model or no model info, so callers that store frames - 1 as the last frame
// get -1 in that case.
int32_t FramesOf(const model_t* model) {
    return g_pModelInfo && model ? g_pModelInfo->GetModelFrameCount(model) : 0;
}

int32_t KindOf(const model_t* model) { return g_pModelInfo && model ? g_pModelInfo->GetModelType(model) : 0; }

// A random frame (or body) of a model; frame 0 for a model with none, so
// the stream is never asked for an empty range.
float RandomFrame(int32_t frames) {
    // Both ends of the range can be drawn, hence the minus one: a model with 8 frames gives 0 to
    // 7. With no frames nothing is drawn, so the stream does not advance.
    return frames > 0 ? static_cast<float>(EngineRandomInt(0, frames - 1)) : 0.0f;
}

QAngle RandomAngles(float low, float high) {
    // The three angles are drawn independently from the same range.
    const Vector v = EngineRandomVector(low, high);
    return QAngle(v.x, v.y, v.z);
}

// Drawn x, then y, then z, as EngineRandomVector draws.
Vector RandomWholeVector(int32_t lowX, int32_t highX, int32_t lowY, int32_t highY, int32_t lowZ,
                         int32_t highZ) {
    // Separate statements fix the order of the draws. Written as arguments of one constructor
    // call, C++ would leave the order open and the same stream could give different vectors.
    const int32_t x = EngineRandomInt(lowX, highX);
    const int32_t y = EngineRandomInt(lowY, highY);
    const int32_t z = EngineRandomInt(lowZ, highZ);
    return Vector(static_cast<float>(x), static_cast<float>(y), static_cast<float>(z));
}

void SetColour(C_LocalTempEntity* entity, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    entity->m_clrRender[0] = r;
    entity->m_clrRender[1] = g;
    entity->m_clrRender[2] = b;
    entity->m_clrRender[3] = a;
}

void SetRoll(C_LocalTempEntity* entity, float roll) {
    // Reads the whole rotation and writes it back, so pitch and yaw survive and only the roll in z
    // is replaced.
    QAngle angles = entity->GetParentRelativeRotation();
    angles.z = roll;
    entity->SetParentRelativeRotation(angles);
}

void RaiseBy(C_LocalTempEntity* entity, float height) {
    // The height is added to the present position, so calling this twice on an entity raises it
    // twice.
    Vector origin = entity->GetParentRelativePosition();
    origin.z += height;
    entity->SetParentRelativePosition(origin);
}

// Break pieces are drawn lit from the first piece of their light group, so
// a shattered object does not flicker piece by piece as its bits spread.
int32_t DrawBreakPiece(C_LocalTempEntity* entity, int32_t flags) {
    // Installed by BreakModel as m_customDraw. Zero is returned when there is no model renderer,
    // and otherwise the result of DrawModelEx.
    if (!g_pModelRender) return 0;
    ModelRenderRecord record;
    record.flags = flags;
    record.renderable = entity;
    record.instance = MODEL_INSTANCE_INVALID;
    record.entityIndex = entity->index;
    record.model = entity->GetModel();
    record.origin = entity->GetRenderPosition();
    record.angles = entity->GetRenderRotation();
    record.skin = entity->m_nSkin;
    record.body = entity->m_nBody;
    record.hitboxSet = entity->m_nHitboxSet;
    // Declared outside the if because the record stores only its address. Inside the block it
    // would be gone before DrawModelEx reads it.
    Vector lightingOrigin;
    // The group BreakModel entered the piece in decides whose position lights it. Without a
    // lighting piece the record's lightingOrigin stays as the record was constructed.
    if (C_LocalTempEntity* lighting = BreakModel_LightingPiece(entity)) {
        lightingOrigin = lighting->GetRenderPosition();
        record.lightingOrigin = &lightingOrigin;
    }
    return g_pModelRender->DrawModelEx(record);
}

}  // namespace

// ===========================================================================
// Gibs, shells and models
// ===========================================================================

void CTempEnts::BreakModel(const Vector& origin, const QAngle& angles, const Vector& size,
                           const Vector& direction, float randomization, float lifetime, int32_t count,
                           int32_t modelIndex, int32_t flags) {
    // Index 0 means no model was asked for, so it is dropped before any lookup.
    if (!modelIndex) return;
    const model_t* model = ModelAt(modelIndex);
    if (!model) return;

    int32_t pieces = count;
    // A count of zero asks for one worked out from the box: half its surface area divided by 432.
    // A cube of side 24 gives (48 * 24 + 576) / 432 = 4 pieces. A cube of side 48 gives 16, which
    // the default cap then lowers to 15.
    if (pieces == 0) pieces = WholeNumber(((size.x + size.y) * size.z + size.x * size.y) / 432.0f);
    pieces = std::min(pieces, func_break_max_pieces.GetInt());

    Matrix3x4 transform;
    // Built once for the whole batch. Each piece picks a point in the unrotated box, and this
    // matrix carries it into the world with the object's angles and origin.
    QAngle_ToMatrix3x4WithOrigin(angles, origin, transform);
    const int32_t frames = FramesOf(model);
    const int32_t kind = KindOf(model);
    const float r = randomization;
    const float now = engineglobals::Now();

    for (int32_t i = 0; i < pieces; ++i) {
        // Shares run from -0.5 to 0.5 of the size, so the pieces fill a box centred on the origin.
        // With a size of 40 along x, a share of 0.25 puts the piece 10 units from the centre.
        const Vector share = EngineRandomVector(-0.5f, 0.5f);
        const Vector local(share.x * size.x, share.y * size.y, share.z * size.z);
        Vector where;
        Matrix3x4_TransformPoint(local, transform, where);
        C_LocalTempEntity* piece = AllocLowPriority(where, model);
        // One refused allocation ends the batch, and the pieces already made stay.
        if (!piece) break;

        // The sound byte is signed: a material with its top bit set is silent.
        piece->m_hitSound = static_cast<int8_t>(flags & 0xFF);
        // The random pick lands in the field that suits the model kind: sprites vary by frame,
        // studio models by body. Other kinds keep what the allocator gave them and draw nothing
        // from the stream.
        if (kind == MODEL_TYPE_SPRITE)
            piece->m_frame = RandomFrame(frames);
        else if (kind == MODEL_TYPE_STUDIO)
            piece->m_nBody = static_cast<int32_t>(RandomFrame(frames));

        piece->m_flags |= kTentHalfGravity | kTentCollideWorld | kTentFadeOut;
        // 200 of the 256 possible values pass, so about 78 percent of the pieces tumble. The rest
        // draw no angular velocity.
        if (EngineRandomInt(0, 255) < 200) {
            piece->m_flags |= kTentRotate;
            piece->m_angularVelocity = RandomAngles(-256.0f, 255.0f);
        }
        // The flag is tested first, so the extra draw happens only for smoking breaks. About 39
        // percent of their pieces, 100 in 256, get the mark.
        if ((flags & kBreakSmoke) && EngineRandomInt(0, 255) < 100) piece->m_flags |= kTentPieceMark;

        // The mask holds two bits, and either one alone is enough to choose this branch. Alpha and
        // m_renderAmount are set to the same 128 so that both agree on half opacity.
        if (flags & kBreakTranslucent) {
            piece->m_nRenderMode = kRenderTransTexture;
            piece->m_clrRender[3] = 128;
            piece->m_renderAmount = 128;
            piece->m_bounceFactor = 0.3f;
        } else {
            piece->m_nRenderMode = 0;
            piece->m_renderAmount = 255;
        }

        // The scatter goes both ways in x and y but only upwards in z. With a randomization of
        // 100, each piece gains -100 to 100 sideways and 0 to 100 in height on top of the shared
        // direction.
        piece->m_velocity = direction + EngineRandomVector(Vector(-r, -r, 0.0f), Vector(r, r, r));
        // The extra fraction of up to one second keeps the pieces from all expiring at the same
        // moment.
        piece->m_dieTime = now + lifetime + EngineRandomFloat(0.0f, 1.0f);
        piece->m_customDraw = DrawBreakPiece;
        // Joins the piece to the group that DrawBreakPiece asks for a lighting piece. The
        // shared-light bit is handed on as a plain bool.
        BreakModel_AddToLightGroup(piece, (flags & kBreakSharedLight) != 0);
    }
}

void CTempEnts::EjectShell(const Vector& origin, const QAngle& directionAngles, const QAngle& shellAngles,
                           int32_t shellType) {
    // The console variable is a switch for the whole effect: zero returns before the model lookup
    // or any random draw.
    if (cl_ejectbrass.GetInt() == 0) return;
    const model_t* model = ShellModel(shellType);
    if (!model) return;
    C_LocalTempEntity* shell = AllocLowPriority(origin, model);
    if (!shell) return;

    // Shells fall under kTentGravity, while break pieces and sprays here use kTentHalfGravity.
    shell->m_flags |= kTentGravity | kTentRotate | kTentCollideWorld | kTentFadeOut;
    shell->m_hitSound = shellType == kShellShotgun ? kHitSoundShotgunShell : kHitSoundShell;
    shell->m_nBody = 0;
    shell->m_angularVelocity = RandomAngles(-1024.0f, 1024.0f);
    shell->SetWorldRotation(shellAngles);
    shell->m_nRenderMode = 0;
    shell->m_renderAmount = 255;

    const float speed = EngineRandomFloat(150.0f, 200.0f);
    const float pitch = directionAngles.x * kDegreesToRadians;
    const float yaw = directionAngles.y * kDegreesToRadians;
    // Turns pitch and yaw into a unit vector. The sine of the pitch is negated because a positive
    // pitch looks down: pitch 0 and yaw 90 give (0, 1, 0), and pitch 90 gives (0, 0, -1).
    const Vector throwDirection(std::cos(pitch) * std::cos(yaw), std::cos(pitch) * std::sin(yaw),
                                -std::sin(pitch));
    // The throw of 150 to 200 units a second gets a sideways scatter of up to 64 either way and a
    // lift of 0 to 64, so shells from a steady source do not trace one line.
    shell->m_velocity = throwDirection * speed + EngineRandomVector(Vector(-64.0f, -64.0f, 0.0f), Vector(64.0f, 64.0f, 64.0f));
    shell->m_dieTime = engineglobals::Now() + 1.0f + EngineRandomFloat(0.0f, 1.0f);
}

void CTempEnts::SpawnLocalModel(const model_t* model, const Vector& origin, const QAngle& angles,
                                const Vector& velocity, float lifetime, int32_t flags) {
    C_LocalTempEntity* entity = AllocLowPriority(origin, model);
    if (!entity) return;
    entity->SetWorldRotation(angles);
    // The caller's flags are added to those the allocator set, not put in their place. The model
    // pointer is likewise the caller's, handed to the allocator without a test here.
    entity->m_flags |= flags;
    entity->m_nBody = 0;
    entity->m_angularVelocity = RandomAngles(-255.0f, 255.0f);
    entity->m_nRenderMode = 0;
    entity->m_renderAmount = 255;
    entity->m_velocity = velocity;
    entity->m_dieTime = engineglobals::Now() + lifetime;
}

// ===========================================================================
// Bubbles
// ===========================================================================

void CTempEnts::Bubbles(const Vector& mins, const Vector& maxs, float height, int32_t modelIndex,
                        int32_t count, float speed) {
    const model_t* model = ModelAt(modelIndex);
    if (!model) return;
    // The server's box may arrive corner for corner the wrong way round.
    Vector low, high;
    // After this low holds the smaller value on each axis, which the random ranges below need and
    // which makes low.z the floor for the lifetime sum.
    Vector_ComponentMin(mins, maxs, low);
    Vector_ComponentMax(mins, maxs, high);
    const int32_t frames = FramesOf(model);
    const float now = engineglobals::Now();

    for (int32_t i = 0; i < count; ++i) {
        const Vector position =
            RandomWholeVector(WholeNumber(low.x), WholeNumber(high.x), WholeNumber(low.y),
                              WholeNumber(high.y), WholeNumber(low.z), WholeNumber(high.z));
        C_LocalTempEntity* bubble = AllocLowPriority(position, model);
        if (!bubble) break;
        bubble->m_flags |= kTentSineWave;
        // The wave base is the starting point in x and y, stored alongside kTentSineWave, so the
        // two must be set together.
        bubble->m_waveBaseX = position.x;
        bubble->m_waveBaseY = position.y;
        // The whole number is used directly as radians, which gives seven possible headings from
        // -3 to 3.
        const float angle = static_cast<float>(EngineRandomInt(-3, 3));
        bubble->m_velocity = Vector(std::cos(angle) * speed, std::sin(angle) * speed,
                                    static_cast<float>(EngineRandomInt(80, 140)));
        // Lifetime is the distance left to rise over the rising speed, less a tenth of a second.
        // With a height of 100, a start 20 above the floor and a speed of 80, that is 80 / 80 -
        // 0.1 = 0.9 seconds. The velocity must be set first, and its z of at least 80 rules out a
        // division by zero.
        bubble->m_dieTime = (height - (position.z - low.z)) / bubble->m_velocity.z + now - 0.1f;
        bubble->m_frame = RandomFrame(frames);
        bubble->m_scale = 1.0f / EngineRandomFloat(4.0f, 16.0f);
        bubble->m_nRenderMode = kRenderTransAlpha;
        SetColour(bubble, 255, 255, 255, 192);
    }
}

void CTempEnts::BubbleTrail(const Vector& start, const Vector& end, float waterHeight, int32_t modelIndex,
                            int32_t count, float speed) {
    const model_t* model = ModelAt(modelIndex);
    if (!model) return;
    const int32_t frames = FramesOf(model);
    const float now = engineglobals::Now();
    const Vector delta = end - start;

    for (int32_t i = 0; i < count; ++i) {
        // Each bubble takes its own random point on the line, so the spacing is uneven and the
        // order of creation says nothing about position.
        const Vector position = start + delta * EngineRandomFloat(0.0f, 1.0f);
        C_LocalTempEntity* bubble = AllocLowPriority(position, model);
        if (!bubble) break;
        bubble->m_flags |= kTentSineWave;
        bubble->m_waveBaseX = position.x;
        bubble->m_waveBaseY = position.y;
        const float angle = static_cast<float>(EngineRandomInt(-3, 3));
        bubble->m_velocity = Vector(std::cos(angle) * speed, std::sin(angle) * speed,
                                    static_cast<float>(EngineRandomInt(80, 140)));
        // Here the height is an absolute water level, not a height above a floor as in Bubbles, so
        // only the bubble's own z is subtracted.
        bubble->m_dieTime = (waterHeight - position.z) / bubble->m_velocity.z + now - 0.1f;
        bubble->m_frame = RandomFrame(frames);
        bubble->m_scale = 1.0f / EngineRandomFloat(4.0f, 8.0f);
        bubble->m_nRenderMode = kRenderTransAlpha;
        SetColour(bubble, 255, 255, 255, 192);
    }
}

void CTempEnts::Fizz(C_BaseEntity* entity, int32_t modelIndex, int32_t density, int32_t current) {
    if (!entity || !entity->GetModel() || !g_pModelInfo) return;
    const model_t* bubbleModel = ModelAt(modelIndex);
    if (!bubbleModel) return;

    Vector mins, maxs;
    g_pModelInfo->GetModelBounds(entity->GetModel(), mins, maxs);
    // Width and depth are cut to whole units because they serve as random ranges below. A side
    // shorter than one unit becomes 0 and stops the effect.
    const int32_t width = WholeNumber(maxs.x - mins.x);
    const int32_t depth = WholeNumber(maxs.y - mins.y);
    const float height = maxs.z - mins.z;
    // A flat box has no floor to rise from.
    if (width <= 0 || depth <= 0) return;

    const float yaw = entity->GetWorldRotation().y * kDegreesToRadians;
    // The current acts along the entity's yaw: at yaw 90 a current of 50 pushes the bubbles along
    // positive y, and a negative current reverses that.
    const float driftX = std::cos(yaw) * static_cast<float>(current);
    const float driftY = std::sin(yaw) * static_cast<float>(current);
    const int32_t frames = FramesOf(bubbleModel);
    const float now = engineglobals::Now();

    // The bound is inclusive, so a density of 0 still makes one bubble and a density of 10 makes
    // eleven. The 64-bit counter lets the loop end even at the largest int32_t density, where a
    // 32-bit counter would overflow.
    for (int64_t i = 0; i <= static_cast<int64_t>(density); ++i) {
        const float x = mins.x + static_cast<float>(EngineRandomInt(0, width - 1));
        const float y = mins.y + static_cast<float>(EngineRandomInt(0, depth - 1));
        const Vector position(x, y, mins.z);
        C_LocalTempEntity* bubble = AllocLowPriority(position, bubbleModel);
        if (!bubble) break;
        bubble->m_flags |= kTentSineWave;
        bubble->m_waveBaseX = position.x;
        bubble->m_waveBaseY = position.y;
        bubble->m_velocity = Vector(driftX, driftY, static_cast<float>(EngineRandomInt(80, 140)));
        // Every bubble starts at the bottom of the box and has its full height to climb. At a
        // height of 80 and a speed of 80 it lives 0.9 seconds.
        bubble->m_dieTime = height / bubble->m_velocity.z + now - 0.1f;
        bubble->m_frame = RandomFrame(frames);
        bubble->m_scale = 1.0f / EngineRandomFloat(2.0f, 5.0f);
        bubble->m_nRenderMode = kRenderTransAlpha;
        bubble->m_clrRender[3] = 255;
    }
}

// ===========================================================================
// Sprites
// ===========================================================================

C_LocalTempEntity* CTempEnts::SpawnSprite(const Vector& origin, const Vector& velocity, float scale,
                                          int32_t modelIndex, int32_t renderMode, int32_t renderFx,
                                          float alpha, float lifetime, int32_t flags, const Vector& normal) {
    // Index 0 is a quiet way to ask for nothing, while any other index without a model prints a
    // warning. Both return null, as does a failed allocation, so callers must test the result.
    if (modelIndex == 0) return nullptr;
    const model_t* model = ModelAt(modelIndex);
    if (!model) {
        Warning("No model %d!\n", modelIndex);
        return nullptr;
    }
    C_LocalTempEntity* sprite = AllocLowPriority(origin, model);
    if (!sprite) return nullptr;
    const int32_t frames = FramesOf(model);
    // Alpha comes in as a fraction and is truncated to a byte: 0.5 becomes 127. The same byte goes
    // to m_renderAmount and the colour's alpha.
    const uint8_t amount = ByteTruncNaNToZero(alpha * 255.0f);
    sprite->m_lastFrame = static_cast<float>(frames - 1);
    sprite->m_frameRate = 10.0f;
    sprite->m_nRenderMode = static_cast<uint8_t>(renderMode);
    sprite->m_nRenderFX = static_cast<uint8_t>(renderFx);
    sprite->m_scale = scale;
    sprite->m_renderAmount = amount;
    sprite->m_surfaceNormal = normal;
    SetColour(sprite, 255, 255, 255, amount);
    sprite->m_flags |= flags;
    sprite->m_velocity = velocity;
    sprite->SetWorldPosition(origin);
    // A lifetime of exactly 0 asks for one derived from the animation: a tenth of a second per
    // frame, matching the frame rate of 10 set above, plus one second. Twelve frames give 2.2
    // seconds.
    sprite->m_dieTime = lifetime != 0.0f ? engineglobals::Now() + lifetime
                                         : engineglobals::Now() + static_cast<float>(frames) * 0.1f + 1.0f;
    sprite->m_frame = 0.0f;
    return sprite;
}

void CTempEnts::SpriteSpray(const Vector& origin, const Vector& direction, int32_t modelIndex, int32_t count,
                            int32_t speed, int32_t noise) {
    const model_t* model = ModelAt(modelIndex);
    if (!model) {
        Warning("No model %d!\n", modelIndex);
        return;
    }
    // Noise is in hundredths. A noise of 50 gives a sideways spread of 0.5 and an upward one of
    // 0.75; at 80 the upward value would be 1.2 and is held at 1.
    const float spread = static_cast<float>(noise) * 0.01f;
    const float up = std::min(spread * 1.5f, 1.0f);
    const int32_t frames = FramesOf(model);
    const float now = engineglobals::Now();
    const float baseSpeed = static_cast<float>(speed);

    for (int32_t i = 0; i < count; ++i) {
        C_LocalTempEntity* sprite = AllocLowPriority(origin, model);
        if (!sprite) break;
        sprite->m_nRenderMode = kRenderTransAlpha;
        SetColour(sprite, 255, 255, 255, 255);
        sprite->m_flags |= kTentHalfGravity | kTentFadeOut;
        sprite->m_renderAmount = 255;
        sprite->m_nRenderFX = kRenderFxNoDissipation;
        sprite->m_scale = 0.5f;
        sprite->m_fadeSpeed = 2.0f;
        const Vector heading = direction + EngineRandomVector(Vector(-spread, -spread, 0.0f), Vector(spread, spread, up));
        // Speed varies by a fifth either way, so 100 becomes 80 to 120. The heading is not
        // normalized, so the scatter changes the speed as well as the direction.
        sprite->m_velocity = heading * EngineRandomFloat(0.8f * baseSpeed, 1.2f * baseSpeed);
        sprite->SetWorldPosition(origin);
        sprite->m_dieTime = now + 0.35f;
        sprite->m_frame = RandomFrame(frames);
    }
}

void CTempEnts::SpriteTrail(const Vector& start, const Vector& end, int32_t modelIndex, int32_t count,
                            float lifetime, float scale, float amplitude, int32_t renderAmount, float speed) {
    const model_t* model = ModelAt(modelIndex);
    if (!model) {
        Warning("No model %d!\n", modelIndex);
        return;
    }
    const Vector delta = end - start;
    Vector direction = delta;
    Vector_NormalizeInline(direction);
    // The random whole numbers below run from -127 to 128, so dividing by 256 makes amplitude
    // roughly the full width of the wobble: 128 gives -63.5 to 64 on each axis.
    const float wobble = amplitude / 256.0f;
    const int32_t frames = FramesOf(model);
    const float now = engineglobals::Now();

    for (int32_t i = 0; i < count; ++i) {
        // A trail of one sprite has no length to share out: it starts at the start.
        const float along = count > 1 ? static_cast<float>(i) / static_cast<float>(count - 1) : 0.0f;
        const Vector position = start + delta * along;
        C_LocalTempEntity* sprite = AllocLowPriority(position, model);
        if (!sprite) break;
        sprite->m_flags |= kTentHalfGravity | kTentCollideWorld | kTentFadeOut | kTentCycleFrames;
        sprite->m_velocity = direction * speed + RandomWholeVector(-127, 128, -127, 128, -127, 128) * wobble;
        sprite->SetParentRelativePosition(position);
        sprite->m_scale = scale;
        sprite->m_nRenderMode = kRenderGlow;
        sprite->m_nRenderFX = kRenderFxNoDissipation;
        sprite->m_renderAmount = renderAmount;
        // Only the tint becomes white; the alpha is read back and kept. The caller's renderAmount
        // goes to m_renderAmount alone.
        SetColour(sprite, 255, 255, 255, sprite->m_clrRender[3]);
        sprite->m_frame = RandomFrame(frames);
        sprite->m_lastFrame = static_cast<float>(frames - 1);
        sprite->m_dieTime = now + lifetime + EngineRandomFloat(0.0f, 4.0f);
    }
}

C_LocalTempEntity* CTempEnts::AnimatedSprite(const Vector& origin, int32_t modelIndex, float frameRate) {
    // A frame time of zero means no time is passing, so no sprite is made and the caller gets null
    // without a message.
    if (!g_pGlobals || g_pGlobals->frametime == 0.0f) return nullptr;
    const model_t* model = ModelAt(modelIndex);
    if (!model || KindOf(model) != MODEL_TYPE_SPRITE) {
        DevWarning(1, "No Sprite %d!\n", modelIndex);
        return nullptr;
    }
    C_LocalTempEntity* sprite = AllocLowPriority(origin, model);
    if (!sprite) return nullptr;
    const int32_t frames = FramesOf(model);
    sprite->m_flags |= kTentAnimate;
    sprite->m_scale = 1.0f;
    sprite->m_lastFrame = static_cast<float>(frames - 1);
    // A rate of 0 falls back to 10, which also keeps the division for the end time below from
    // dividing by zero.
    sprite->m_frameRate = frameRate == 0.0f ? 10.0f : frameRate;
    sprite->m_frame = 0.0f;
    // Lives just long enough to play once: 15 frames at a rate of 10 last 1.5 seconds.
    sprite->m_dieTime = engineglobals::Now() + static_cast<float>(frames) / sprite->m_frameRate;
    sprite->SetWorldPosition(origin);
    return sprite;
}

void CTempEnts::SpawnRocketFlare(const Vector& origin) {
    const model_t* model =
        g_pEngineClient ? g_pEngineClient->LoadModel("sprites/animglow01.kmt", false) : nullptr;
    if (!model) return;
    C_LocalTempEntity* flare = AllocLowPriority(origin, model);
    if (!flare) return;
    const int32_t frames = FramesOf(model);
    flare->m_lastFrame = static_cast<float>(frames - 1);
    flare->m_nRenderMode = kRenderGlow;
    flare->m_nRenderFX = kRenderFxNoDissipation;
    flare->m_renderAmount = 255;
    flare->m_frameRate = 1.0f;
    flare->m_scale = 1.0f;
    flare->m_frame = RandomFrame(frames);
    flare->SetWorldPosition(origin);
    // Lives one frame: the rocket makes a new one every frame.
    flare->m_dieTime = engineglobals::Now() + 0.01f;
}

void CTempEnts::SmokeSprite(const Vector& origin, const model_t* model, float, float scale) {
    C_LocalTempEntity* puff = AllocLowPriority(origin, model);
    if (!puff) return;
    puff->m_nRenderMode = kRenderGlow;
    puff->m_nRenderFX = kRenderFxNoDissipation;
    puff->m_clrRender[3] = 200;
    puff->m_renderAmount = 200;
    puff->m_scale = scale;
    // Assigned, not added, so flags the allocator set are dropped and kTentFadeOut is the only one
    // left.
    puff->m_flags = kTentFadeOut;
    puff->m_velocity = Vector();
    puff->m_fadeSpeed = 8.0f;
    // Nothing is added to the present time, so this method grants no lifetime beyond the moment of
    // creation.
    puff->m_dieTime = engineglobals::Now();
    puff->m_frame = 0.0f;
    // Eight possible rolls, from 0 to 315 degrees in steps of 45, keep puffs of the same sprite
    // from looking alike.
    SetRoll(puff, static_cast<float>(EngineRandomInt(0, 7) * 45));
}

void CTempEnts::SetupSmokeSprite(C_LocalTempEntity* entity, float scale, int32_t flags) {
    if (!entity) return;
    uint8_t alpha;
    // Bit 0x1 wins over the others for the render mode and makes the sprite fully opaque. Without
    // it, 0x10 chooses alpha blending over additive, both at an alpha of 180.
    if (flags & 0x1) {
        entity->m_nRenderMode = 0;
        alpha = 255;
    } else {
        entity->m_nRenderMode = (flags & 0x10) ? kRenderTransAlpha : kRenderTransAdd;
        alpha = 180;
    }
    entity->m_clrRender[3] = alpha;
    if (flags & 0x20) SetRoll(entity, static_cast<float>(EngineRandomInt(0, 360)));
    entity->m_nRenderFX = 0;
    entity->m_velocity = Vector(0.0f, 0.0f, 8.0f);
    // Sets white while passing the alpha chosen above back in, so this must come after that alpha
    // is stored.
    SetColour(entity, 255, 255, 255, entity->m_clrRender[3]);
    RaiseBy(entity, 10.0f);
    entity->m_scale = scale;
}

void CTempEnts::SetupExplodeSprite(C_LocalTempEntity* entity, float scale) {
    if (!entity) return;
    entity->m_nRenderMode = kRenderTransAlpha;
    entity->m_nRenderFX = 0;
    entity->m_velocity = Vector(0.0f, 0.0f, 30.0f);
    // One draw feeds all three channels, which keeps the smoke a neutral dark grey. Three draws
    // would tint it.
    const uint8_t grey = static_cast<uint8_t>(EngineRandomInt(20, 35));
    SetColour(entity, grey, grey, grey, 255);
    RaiseBy(entity, 20.0f);
    entity->m_scale = scale;
    // Replaces every flag the entity had, including kTentAnimate from AnimatedSprite. A caller
    // that wants other flags must add them after this call.
    entity->m_flags = kTentWindDrift;
}

void CTempEnts::BloodSprite(const Vector& origin, int32_t r, int32_t g, int32_t b, int32_t a,
                            int32_t modelIndex, int32_t, float size) {
    const model_t* model = ModelAt(modelIndex);
    if (!model) return;
    C_LocalTempEntity* blood = AllocHighPriority(origin, model);
    if (!blood) return;
    const int32_t frames = FramesOf(model);
    blood->m_nRenderMode = kRenderTransTexture;
    blood->m_nRenderFX = kRenderFxClampMinScale;
    blood->m_scale = EngineRandomFloat(size / 25.0f, size / 35.0f);
    // Replaces the allocator's flags, so the sprite animates with no gravity or collision flag
    // from here.
    blood->m_flags = kTentAnimate;
    SetColour(blood, ClampToByte(r), ClampToByte(g), ClampToByte(b), ClampToByte(a));
    blood->m_renderAmount = ClampToByte(a);
    blood->m_velocity = Vector();
    // The whole animation plays in a quarter of a second.
    blood->m_frameRate = 4.0f * static_cast<float>(frames);
    blood->m_frame = 0.0f;
    blood->m_bounceFactor = 0.0f;
    blood->m_dieTime = engineglobals::Now() + 0.25f;
    blood->m_lastFrame = static_cast<float>(frames - 1);
    SetRoll(blood, static_cast<float>(EngineRandomInt(0, 360)));
}

// ===========================================================================
// Sprites on players
// ===========================================================================

void CTempEnts::AttachTentToPlayer(int32_t player, int32_t modelIndex, float heightOffset, float lifetime) {
    // Without globals the limit is 0, so only index 0 gets past the range test below.
    const int32_t maxClients = g_pGlobals ? g_pGlobals->maxClients : 0;
    if (player < 0 || player > maxClients) {
        Warning("Bad client in AttachTentToPlayer()!\n");
        return;
    }
    IClientEntity* client = ClientEntityList().GetClientEntity(player);
    if (!client) {
        Warning("Couldn't get IClientEntity for %i\n", player);
        return;
    }
    const model_t* model = ModelAt(modelIndex);
    if (!model) {
        Warning("No model %d!\n", modelIndex);
        return;
    }
    Vector position = client->GetWorldPosition();
    // The starting point uses the same height that goes into m_attachOffset, so the sprite begins
    // where its attachment places it.
    position.z += heightOffset;
    C_LocalTempEntity* tent = AllocHighPriority(position, model);
    if (!tent) {
        Warning("No temp ent.\n");
        return;
    }
    tent->m_nRenderMode = kRenderNormal;
    tent->m_clrRender[3] = 255;
    tent->m_renderAmount = 255;
    tent->m_nRenderFX = kRenderFxNoDissipation;
    tent->m_attachedPlayer = static_cast<int16_t>(player);
    tent->m_attachOffset = Vector(0.0f, 0.0f, heightOffset);
    tent->m_flags |= kTentPersist | kTentAttached;
    tent->m_dieTime = engineglobals::Now() + lifetime;
    tent->m_frame = 0.0f;
    if (KindOf(model) == MODEL_TYPE_SPRITE) {
        // Added only for sprites. The animation loops because the lifetime comes from the caller
        // and may outlast one pass through the frames; other models hold frame 0.
        tent->m_flags |= kTentAnimate | kTentAnimateLoop;
        tent->m_lastFrame = static_cast<float>(FramesOf(model) - 1);
        tent->m_frameRate = 10.0f;
    } else {
        tent->m_lastFrame = 0.0f;
    }
}

// ===========================================================================
// Client-side physics props
// ===========================================================================

void CTempEnts::PhysicsProp(int32_t modelIndex, int32_t skin, const Vector& origin, const QAngle& angles,
                            const Vector& velocity, int32_t flags, int32_t effects) {
    // The prop exists before the model is checked, so every early return after this point must
    // call NetworkRelease or the prop would be left behind half set up.
    C_PhysPropClientside* prop = C_PhysPropClientside::CreateNew();
    if (!prop) return;
    const model_t* model = ModelAt(modelIndex);
    if (!model) {
        DevMsg("CTempEnts::PhysicsProp: model index %i not found\n", modelIndex);
        prop->NetworkRelease();
        return;
    }
    prop->m_ModelName = GameStrings_Intern(g_pModelInfo->GetModelName(model));
    prop->SetModelIndex(modelIndex);
    prop->m_nSkin = skin;
    prop->SetWorldPosition(origin);
    prop->SetWorldRotation(angles);
    prop->SetRenderStyle(kRenderGlow);
    prop->SetEffectBits(effects);
    // Model, skin, position and rotation are all in place before this call, and the physics object
    // is asked for only once it has succeeded.
    if (!prop->Initialize()) {
        prop->NetworkRelease();
        return;
    }
    IPhysicsObject* object = prop->GetPhysicsObject();
    if (!object) {
        prop->NetworkRelease();
        return;
    }
    // Velocity goes to the physics object, not the prop, which is why a prop without one is
    // released above.
    object->SetVelocity(&velocity, nullptr);
    // Bit 0x1 asks for a prop that breaks at once. Its velocity is already set by then, so it is
    // moving when BreakApart runs.
    if (flags & 0x1) {
        prop->m_iHealth = 0;
        prop->BreakApart();
    }
}
