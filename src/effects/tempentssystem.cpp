/*
 * Fires temporary effects on the client by two routes. Live calls come through g_pTempEntsSystem,
 * and nearly every operation asks CanRun first and then hands its arguments to a TE_ function;
 * GameExplosion skips that test and calls a registered receiver. Recorded effects come through
 * ReplayTempEntityRecord, which hushes sounds and stops recording, then lets ReplayByCode pick a
 * TE_ function by the record's number and fill its arguments from named keys. That second route
 * does not ask CanRun, so prediction state cannot stop a replay. The suppression state is
 * inherited from the prediction-system base; the receiver pointer is the one piece of state kept
 * here.
 */
#include "effects/tempentssystem.h"

#include "effects/fx_surfaceimpact.h"

#include "effects/dispatcheffect.h"
#include "effects/effectsclient.h"
#include "effects/recipientfilter.h"
#include "engine/clientinterfaces.h"
#include "engine/enginerender.h"
#include "engine/physics.h"
#include "entities/effectdata.h"
#include "entities/physics.h"
#include "frame/clienttools.h"
#include "frame/engineinterfaces.h"
#include "lattice/color.h"
#include "lattice/keyvalues.h"
#include "plinth/dbg.h"

namespace {

// The sole instance, hidden in the unnamed namespace so that other code can reach it only through
// the interface pointer below.
C_TempEntsSystem g_TempEntsSystem;

// Constant-initialised, so a static of another file that fires a game
// explosion before this file's initialisers ran finds no receiver rather
// than garbage.
constinit GameExplosionReceiverFn g_pGameExplosionReceiver = nullptr;

}  // namespace

// The address of a static object is a constant, so this pointer is already set when other files'
// static initialisers run, even if the object's own constructor has not run yet.
ITempEntsSystem* g_pTempEntsSystem = &g_TempEntsSystem;

// Overwrites the earlier receiver without chaining to it, so the last caller wins. Passing null
// detaches the receiver, and GameExplosion then does nothing. Only the pointer is stored, so the
// function must stay loaded for as long as it is registered.
void SetGameExplosionReceiver(GameExplosionReceiverFn receiver) { g_pGameExplosionReceiver = receiver; }
GameExplosionReceiverFn GetGameExplosionReceiver() { return g_pGameExplosionReceiver; }

// The gate shared by the filtered operations. It only reads state, so asking twice is harmless.
// With nothing pushed, no event suppression and three recipients it returns true; with one push it
// returns false however many recipients there are.
bool C_TempEntsSystem::CanRun(const C_RecipientFilter& filter) const {
    // Either form of suppression is enough on its own, and both are tested before the filter is
    // looked at. The pushed status is compared as a number, so a depth of two blocks just as a
    // depth of one does.
    if (GetStatusPushed() > 0 || GetSuppressEvents()) return false;
    // An empty filter means nobody should see the effect, so the call ends here rather than in the
    // TE_ function.
    return filter.GetRecipientCount() > 0;
}

// ===========================================================================
// The operations
// ===========================================================================

void C_TempEntsSystem::ArmorRicochet(const C_RecipientFilter& filter, float delay, const Vector* position,
                                     const Vector* direction) {
    // The pattern for the operations that follow: a refused effect is dropped without a trace, not
    // queued for later, and the caller gets no result to tell it so. Pointers are passed on
    // unchecked.
    if (CanRun(filter)) TE_ArmorRicochet(filter, delay, position, direction);
}

// Each end is described twice, by an entity index and by a point, and both are forwarded; this
// function does not choose between them.
void C_TempEntsSystem::BeamEntPoint(const C_RecipientFilter& filter, float delay, int32_t startEntity,
                                    const Vector* start, int32_t endEntity, const Vector* end,
                                    const TEBeamValues& beam) {
    if (CanRun(filter)) TE_BeamEntPoint(filter, delay, startEntity, start, endEntity, end, beam);
}

// Both ends are entity indices and no points are passed, so any lookup of positions is left to
// TE_BeamEnts.
void C_TempEntsSystem::BeamEnts(const C_RecipientFilter& filter, float delay, int32_t startEntity,
                                int32_t endEntity, const TEBeamValues& beam) {
    if (CanRun(filter)) TE_BeamEnts(filter, delay, startEntity, endEntity, beam);
}

// The one beam operation that does not take a TEBeamValues: its model, halo, widths, fade and
// colour travel as separate arguments. Several neighbours are floats, so a swapped pair would
// still compile; keep the order in step with TE_BeamFollow.
void C_TempEntsSystem::BeamFollow(const C_RecipientFilter& filter, float delay, int32_t entityIndex,
                                  int32_t modelIndex, int32_t haloIndex, float life, float width, float endWidth,
                                  float fadeLength, float r, float g, float b, float a) {
    if (CanRun(filter))
        TE_BeamFollow(filter, delay, entityIndex, modelIndex, haloIndex, life, width, endWidth, fadeLength, r, g, b,
                      a);
}

void C_TempEntsSystem::BeamPoints(const C_RecipientFilter& filter, float delay, const Vector* start,
                                  const Vector* end, const TEBeamValues& beam) {
    if (CanRun(filter)) TE_BeamPoints(filter, delay, start, end, beam);
}

void C_TempEntsSystem::BeamLaser(const C_RecipientFilter& filter, float delay, int32_t startEntity,
                                 int32_t endEntity, const TEBeamValues& beam) {
    if (CanRun(filter)) TE_BeamLaser(filter, delay, startEntity, endEntity, beam);
}

// The arguments have the same types and order as those of BeamEnts and BeamLaser. The compiler
// cannot catch a call forwarded to the wrong one of the three, so check the TE_ name when editing.
void C_TempEntsSystem::BeamRing(const C_RecipientFilter& filter, float delay, int32_t startEntity,
                                int32_t endEntity, const TEBeamValues& beam) {
    if (CanRun(filter)) TE_BeamRing(filter, delay, startEntity, endEntity, beam);
}

// The centre comes by reference, unlike the pointer arguments of BeamPoints, so there is no null
// case here. The two radii are passed on as given, with no ordering enforced between them.
void C_TempEntsSystem::BeamRingPoint(const C_RecipientFilter& filter, float delay, const Vector& center,
                                     float startRadius, float endRadius, const TEBeamValues& beam) {
    if (CanRun(filter)) TE_BeamRingPoint(filter, delay, center, startRadius, endRadius, beam);
}

// The delay and the point list are left unnamed because only the count is used. The gate still
// applies, so a re-run of a predicted command does not print the message again.
void C_TempEntsSystem::BeamSpline(const C_RecipientFilter& filter, float, int32_t points, const Vector*) {
    // The client has no spline beam; the message tells a developer the
    // server asked for one.
    if (CanRun(filter)) DevMsg(1, "Beam spline with %i points invoked\n", points);
}

// The four colour parts are integers and are forwarded without clamping. The last argument is an
// amount here and a size in BloodSprite; otherwise the two signatures match.
void C_TempEntsSystem::BloodStream(const C_RecipientFilter& filter, float delay, const Vector* origin,
                                   const Vector* direction, int32_t r, int32_t g, int32_t b, int32_t a,
                                   int32_t amount) {
    if (CanRun(filter)) TE_BloodStream(filter, delay, origin, direction, r, g, b, a, amount);
}

void C_TempEntsSystem::BloodSprite(const C_RecipientFilter& filter, float delay, const Vector* origin,
                                   const Vector* direction, int32_t r, int32_t g, int32_t b, int32_t a,
                                   int32_t size) {
    if (CanRun(filter)) TE_BloodSprite(filter, delay, origin, direction, r, g, b, a, size);
}

// Origin, size and velocity are all Vector references, with the angles between the first two.
// Swapping size and velocity would compile, so their order must match TE_BreakModel exactly.
void C_TempEntsSystem::BreakModel(const C_RecipientFilter& filter, float delay, const Vector& origin,
                                  const QAngle& angles, const Vector& size, const Vector& velocity,
                                  int32_t modelIndex, int32_t randomization, int32_t count, float lifetime,
                                  int32_t flags) {
    if (CanRun(filter))
        TE_BreakModel(filter, delay, origin, angles, size, velocity, modelIndex, randomization, count, lifetime,
                      flags);
}

// Takes a ready decal index, as the other decal operations do. Only the replay path starts from a
// decal name, which ReadDecal turns into an index first.
void C_TempEntsSystem::BSPDecal(const C_RecipientFilter& filter, float delay, const Vector* origin,
                                int32_t entity, int32_t decalIndex) {
    if (CanRun(filter)) TE_BSPDecal(filter, delay, origin, entity, decalIndex);
}

void C_TempEntsSystem::ProjectedDecal(const C_RecipientFilter& filter, float delay, const Vector* origin,
                                      const QAngle* angles, float distance, int32_t decalIndex) {
    if (CanRun(filter)) TE_ProjectedDecal(filter, delay, origin, angles, distance, decalIndex);
}

void C_TempEntsSystem::Bubbles(const C_RecipientFilter& filter, float delay, const Vector* mins,
                               const Vector* maxs, float height, int32_t modelIndex, int32_t count, float speed) {
    if (CanRun(filter)) TE_Bubbles(filter, delay, mins, maxs, height, modelIndex, count, speed);
}

// Same argument types as Bubbles; the float after the bounds is a water height here and a plain
// height there.
void C_TempEntsSystem::BubbleTrail(const C_RecipientFilter& filter, float delay, const Vector* mins,
                                   const Vector* maxs, float waterHeight, int32_t modelIndex, int32_t count,
                                   float speed) {
    if (CanRun(filter)) TE_BubbleTrail(filter, delay, mins, maxs, waterHeight, modelIndex, count, speed);
}

// Carries two points, the origin and a start, besides the entity and hitbox. A replayed decal
// comes through the same TE_Decal but with entity 0, as its case in ReplayByCode passes that
// number.
void C_TempEntsSystem::Decal(const C_RecipientFilter& filter, float delay, const Vector* origin,
                             const Vector* start, int32_t entity, int32_t hitbox, int32_t decalIndex) {
    if (CanRun(filter)) TE_Decal(filter, delay, origin, start, entity, hitbox, decalIndex);
}

// The caller cannot choose the light index: it is added here, after the decay. Every light fired
// through this operation therefore carries the same index.
void C_TempEntsSystem::DynamicLight(const C_RecipientFilter& filter, float delay, const Vector* origin,
                                    int32_t r, int32_t g, int32_t b, int32_t exponent, float radius,
                                    float lifetime, float decay) {
    // A light index of its own, above any entity's, so that it never takes
    // over an entity's light.
    constexpr int32_t kTempEntityLightIndex = 0x10000000;
    if (CanRun(filter))
        TE_DynamicLight(filter, delay, origin, r, g, b, exponent, radius, lifetime, decay, kTempEntityLightIndex);
}

// The closing true is fixed for live explosions, while the replay of code 19 passes false. Keep
// the two apart when changing the arguments of TE_Explosion.
void C_TempEntsSystem::Explosion(const C_RecipientFilter& filter, float delay, const Vector* origin,
                                 int32_t modelIndex, float scale, int32_t frameRate, int32_t flags, int32_t radius,
                                 int32_t magnitude, const Vector* normal, uint8_t materialType) {
    if (CanRun(filter))
        TE_Explosion(filter, delay, origin, modelIndex, scale, frameRate, flags, radius, magnitude, normal,
                     materialType, true);
}

// Front and back colours are three bytes each, with no alpha. The six bytes sit side by side with
// the same type, so their order is the only thing that tells front from back.
void C_TempEntsSystem::ShatterSurface(const C_RecipientFilter& filter, float delay, const Vector* origin,
                                      const QAngle* angles, const Vector* force, const Vector* forcePosition,
                                      float width, float height, float shardSize, int32_t surfaceType,
                                      uint8_t frontR, uint8_t frontG, uint8_t frontB, uint8_t backR, uint8_t backG,
                                      uint8_t backB) {
    if (CanRun(filter))
        TE_ShatterSurface(filter, delay, origin, angles, force, forcePosition, width, height, shardSize,
                          surfaceType, frontR, frontG, frontB, backR, backG, backB);
}

void C_TempEntsSystem::GlowSprite(const C_RecipientFilter& filter, float delay, const Vector* origin,
                                  int32_t modelIndex, float lifetime, float size, float brightness) {
    if (CanRun(filter)) TE_GlowSprite(filter, delay, origin, modelIndex, lifetime, size, brightness);
}

void C_TempEntsSystem::FootprintDecal(const C_RecipientFilter& filter, float delay, const Vector* origin,
                                      const Vector* right, int32_t entity, int32_t decalIndex,
                                      uint8_t materialType) {
    if (CanRun(filter)) TE_FootprintDecal(filter, delay, origin, right, entity, decalIndex, materialType);
}

// Hands over the entity pointer itself rather than an index, and does not test it for null.
void C_TempEntsSystem::Fizz(const C_RecipientFilter& filter, float delay, const C_BaseEntity* entity,
                            int32_t modelIndex, int32_t density, int32_t current) {
    if (CanRun(filter)) TE_Fizz(filter, delay, entity, modelIndex, density, current);
}

// Needs no position, as the player index alone says whose attachments are meant. The gate applies
// to this removal too, so under suppression the call removes nothing.
void C_TempEntsSystem::KillPlayerAttachments(const C_RecipientFilter& filter, float delay, int32_t player) {
    if (CanRun(filter)) TE_KillPlayerAttachments(filter, delay, player);
}

void C_TempEntsSystem::LargeFunnel(const C_RecipientFilter& filter, float delay, const Vector* origin,
                                   int32_t modelIndex, int32_t reversed) {
    if (CanRun(filter)) TE_LargeFunnel(filter, delay, origin, modelIndex, reversed);
}

void C_TempEntsSystem::MetalSparks(const C_RecipientFilter& filter, float delay, const Vector* position,
                                   const Vector* direction) {
    if (CanRun(filter)) TE_MetalSparks(filter, delay, position, direction);
}

void C_TempEntsSystem::EnergySplash(const C_RecipientFilter& filter, float delay, const Vector* position,
                                    const Vector* direction, bool explosive) {
    if (CanRun(filter)) TE_EnergySplash(filter, delay, position, direction, explosive);
}

// Player and entity are both plain integers, player first. Reversing them would compile and name
// the wrong objects.
void C_TempEntsSystem::PlayerDecal(const C_RecipientFilter& filter, float delay, const Vector* origin,
                                   int32_t player, int32_t entity) {
    if (CanRun(filter)) TE_PlayerDecal(filter, delay, origin, player, entity);
}

void C_TempEntsSystem::ShowLine(const C_RecipientFilter& filter, float delay, const Vector* start,
                                const Vector* end) {
    if (CanRun(filter)) TE_ShowLine(filter, delay, start, end);
}

void C_TempEntsSystem::Smoke(const C_RecipientFilter& filter, float delay, const Vector* origin,
                             int32_t modelIndex, float scale, int32_t frameRate) {
    if (CanRun(filter)) TE_Smoke(filter, delay, origin, modelIndex, scale, frameRate);
}

// The direction comes last, after the two integers, while MetalSparks takes it straight after the
// position.
void C_TempEntsSystem::Sparks(const C_RecipientFilter& filter, float delay, const Vector* position,
                              int32_t magnitude, int32_t trailLength, const Vector* direction) {
    if (CanRun(filter)) TE_Sparks(filter, delay, position, magnitude, trailLength, direction);
}

// Size is a float and brightness an integer. GlowSprite differs: it adds a lifetime and takes its
// brightness as a float.
void C_TempEntsSystem::Sprite(const C_RecipientFilter& filter, float delay, const Vector* origin,
                              int32_t modelIndex, float size, int32_t brightness) {
    if (CanRun(filter)) TE_Sprite(filter, delay, origin, modelIndex, size, brightness);
}

void C_TempEntsSystem::SpriteSpray(const C_RecipientFilter& filter, float delay, const Vector* origin,
                                   const Vector* direction, int32_t modelIndex, int32_t speed, float noise,
                                   int32_t count) {
    if (CanRun(filter)) TE_SpriteSpray(filter, delay, origin, direction, modelIndex, speed, noise, count);
}

void C_TempEntsSystem::WorldDecal(const C_RecipientFilter& filter, float delay, const Vector* origin,
                                  int32_t decalIndex) {
    if (CanRun(filter)) TE_WorldDecal(filter, delay, origin, decalIndex);
}

void C_TempEntsSystem::MuzzleFlash(const C_RecipientFilter& filter, float delay, const Vector& origin,
                                   const QAngle& angles, float scale, int32_t type) {
    if (CanRun(filter)) TE_MuzzleFlash(filter, delay, origin, angles, scale, type);
}

void C_TempEntsSystem::Dust(const C_RecipientFilter& filter, float delay, const Vector& origin,
                            const Vector& direction, float size, float speed) {
    if (CanRun(filter)) TE_Dust(filter, delay, origin, direction, size, speed);
}

// Calls the drawing function directly instead of a TE_ function. FX_GaussBurst takes neither
// filter nor delay, so the filter matters only to CanRun and the burst starts at once whatever
// delay was given.
void C_TempEntsSystem::GaussExplosion(const C_RecipientFilter& filter, float delay, const Vector& position,
                                      const Vector& direction, int32_t type) {
    (void)delay;
    if (CanRun(filter)) FX_GaussBurst(position, direction, type);
}

void C_TempEntsSystem::DispatchEffect(const C_RecipientFilter& filter, float delay, const Vector& position,
                                      const char* effectName, const CEffectData& data) {
    if (CanRun(filter)) TE_DispatchEffect(filter, delay, position, effectName, data);
}

// TE_PhysicsProp wants a yes or no where this operation has integer flags, so every non-zero value
// becomes true: 0 gives false, while 1 and 4 both give true. The effects value passes through
// whole.
void C_TempEntsSystem::PhysicsProp(const C_RecipientFilter& filter, float delay, int32_t modelIndex,
                                   int32_t skin, const Vector& origin, const QAngle& angles,
                                   const Vector& velocity, int32_t flags, int32_t effects) {
    if (CanRun(filter))
        TE_PhysicsProp(filter, delay, modelIndex, skin, origin, angles, velocity, flags != 0, effects);
}

void C_TempEntsSystem::GameExplosion(int32_t type, const Vector& origin) {
    // The filter is the server's habit; the game's explosion runs whatever
    // the prediction state, as nothing predicts it twice.
    CPASFilter filter(origin);
    (void)filter;
    // The receiver is optional. With none registered the explosion is dropped, not kept until one
    // arrives.
    if (g_pGameExplosionReceiver) g_pGameExplosionReceiver(type, origin);
}

// ===========================================================================
// Replay of tool records
// ===========================================================================

namespace {

// Tool records hold a vector as three separate float keys. A missing key reads as 0, so a record
// with x = 10 and z = 5 but no y gives (10, 0, 5).
Vector ReadVector(KeyValues* record, const char* x, const char* y, const char* z) {
    return Vector(record->GetFloat(x, 0.0f), record->GetFloat(y, 0.0f), record->GetFloat(z, 0.0f));
}
Vector ReadOrigin(KeyValues* r) { return ReadVector(r, "originx", "originy", "originz"); }
// Also supplies the surface normal of a replayed explosion, which is stored under the same
// direction keys.
Vector ReadDirection(KeyValues* r) { return ReadVector(r, "directionx", "directiony", "directionz"); }
// Reads through ReadVector and copies the three numbers across in the same order, because the
// reader returns a Vector and the TE_ functions want a QAngle.
QAngle ReadAngles(KeyValues* r) {
    const Vector a = ReadVector(r, "anglesx", "anglesy", "anglesz");
    return QAngle(a.x, a.y, a.z);
}

// No model for an empty or unknown name: a receiver never sees -1.
int32_t ReadModel(KeyValues* record) {
    const char* name = record->GetString("model", "");
    // The name is tested before its first character, so a null string is never dereferenced.
    // Without the model interface there is nothing to look the name up in, and 0 is the answer as
    // well.
    if (!name || !name[0] || !g_pModelInfo) return 0;
    // Records store names, not indices, so the index is looked up afresh at replay time.
    const int32_t index = g_pModelInfo->GetModelIndex(name);
    // A lookup that returns -1 becomes 0, while 12 stays 12.
    return index < 0 ? 0 : index;
}

// Turns a recorded decal name into an index through the engine. Without the engine interface it
// returns 0, and a null name is replaced by an empty string so that the engine is never handed
// null.
int32_t ReadDecal(KeyValues* record) {
    const char* name = record->GetString("decalname", "");
    if (!g_pEngineEffects) return 0;
    return g_pEngineEffects->Draw_DecalIndexFromName(name ? name : "");
}

// Maps a record's number to one TE_ function. The numbers are part of the record format, so
// renumbering a case would replay old records as the wrong effect. Delays are passed as zero.
// Vectors are first put in locals where the TE_ function takes a pointer, because the address of a
// returned temporary cannot be taken; functions taking references get the reader's result
// directly.
void ReplayByCode(int32_t code, KeyValues* r, const C_RecipientFilter& filter) {
    switch (code) {
        // Only three of the colour's parts are used, since a light takes no alpha. A record
        // without its own light index falls back to 0x10000000, the same number the live
        // DynamicLight passes.
        case 0: {
            const Vector origin = ReadOrigin(r);
            const Color c = r->GetColor("color");
            TE_DynamicLight(filter, 0.0f, &origin, c[0], c[1], c[2], r->GetInt("exponent", 0),
                            r->GetFloat("radius", 0.0f), r->GetFloat("duration", 0.0f), r->GetFloat("decay", 0.0f),
                            r->GetInt("lightindex", 0x10000000));
            break;
        }
        case 1: {
            const Vector origin = ReadOrigin(r);
            TE_WorldDecal(filter, 0.0f, &origin, ReadDecal(r));
            break;
        }
        // The whole record goes to the effect dispatcher, which does its own reading; the filter
        // is not used for this code.
        case 2:
            DispatchEffect_PlaybackRecord(r);
            break;
        case 3:
            TE_MuzzleFlash(filter, 0.0f, ReadOrigin(r), ReadAngles(r), r->GetFloat("scale", 0.0f),
                           r->GetInt("type", 0));
            break;
        case 4:
        // Codes 4 and 5 store the same keys, position and direction, so they share the reading and
        // part only at the call.
        case 5: {
            const Vector position = ReadOrigin(r);
            const Vector direction = ReadDirection(r);
            if (code == 4)
                TE_ArmorRicochet(filter, 0.0f, &position, &direction);
            else
                TE_MetalSparks(filter, 0.0f, &position, &direction);
            break;
        }
        // The model argument is a fixed 0: no model name is read for smoke.
        case 6: {
            const Vector origin = ReadOrigin(r);
            TE_Smoke(filter, 0.0f, &origin, 0, r->GetFloat("scale", 0.0f), r->GetInt("framerate", 0));
            break;
        }
        case 7: {
            const Vector origin = ReadOrigin(r);
            const Vector direction = ReadDirection(r);
            TE_Sparks(filter, 0.0f, &origin, r->GetInt("magnitude", 0), r->GetInt("traillength", 0), &direction);
            break;
        }
        // All four colour parts are passed here, alpha included, unlike the light of code 0.
        case 8: {
            const Vector origin = ReadOrigin(r);
            const Vector direction = ReadDirection(r);
            const Color c = r->GetColor("color");
            TE_BloodSprite(filter, 0.0f, &origin, &direction, c[0], c[1], c[2], c[3], r->GetInt("size", 0));
            break;
        }
        // The record's key for the pieces' lifetime is called duration, as it is for the light and
        // the glow sprite.
        case 9: {
            (void)r->GetColor("color");  // recorded, drawn by the model's own colours
            TE_BreakModel(filter, 0.0f, ReadOrigin(r), ReadAngles(r), ReadVector(r, "sizex", "sizey", "sizez"),
                          ReadVector(r, "velx", "vely", "velz"), ReadModel(r), r->GetInt("randomization", 0),
                          r->GetInt("count", 0), r->GetFloat("duration", 0.0f), r->GetInt("flags", 0));
            break;
        }
        case 10: {
            const Vector origin = ReadOrigin(r);
            TE_GlowSprite(filter, 0.0f, &origin, ReadModel(r), r->GetFloat("duration", 0.0f),
                          r->GetFloat("size", 0.0f), r->GetFloat("brightness", 0.0f));
            break;
        }
        // The prop's yes-or-no argument comes from the breakmodel key, with any non-zero number
        // counting as true. This matches the live PhysicsProp, which narrows its flags in the same
        // way.
        case 11: {
            const int32_t skin = r->GetInt("skin", 0);
            TE_PhysicsProp(filter, 0.0f, ReadModel(r), skin, ReadOrigin(r), ReadAngles(r),
                           ReadVector(r, "velx", "vely", "velz"), r->GetInt("breakmodel", 0) != 0,
                           r->GetInt("effects", 0));
            break;
        }
        // The key is scale although the live operation calls this argument size. The key name must
        // follow the record, not the parameter.
        case 12: {
            const Vector origin = ReadOrigin(r);
            TE_Sprite(filter, 0.0f, &origin, ReadModel(r), r->GetFloat("scale", 0.0f), r->GetInt("brightness", 0));
            break;
        }
        case 13: {
            const Vector origin = ReadOrigin(r);
            const Vector direction = ReadDirection(r);
            TE_SpriteSpray(filter, 0.0f, &origin, &direction, ReadModel(r), r->GetInt("speed", 0),
                           r->GetFloat("noise", 0.0f), r->GetInt("count", 0));
            break;
        }
        case 15: {
            const Vector origin = ReadOrigin(r);
            const Vector direction = ReadDirection(r);
            const Color c = r->GetColor("color");
            TE_BloodStream(filter, 0.0f, &origin, &direction, c[0], c[1], c[2], c[3], r->GetInt("amount", 0));
            break;
        }
        // The size key fills the shard size, while width and height describe the whole pane. Alpha
        // is dropped from both colours, since TE_ShatterSurface takes three parts for each side.
        case 16: {
            const Vector origin = ReadOrigin(r);
            const QAngle angles = ReadAngles(r);
            const Vector force = ReadVector(r, "forcex", "forcey", "forcez");
            const Vector forcePosition = ReadVector(r, "forceposx", "forceposy", "forceposz");
            const Color front = r->GetColor("frontcolor");
            const Color back = r->GetColor("backcolor");
            TE_ShatterSurface(filter, 0.0f, &origin, &angles, &force, &forcePosition, r->GetFloat("width", 0.0f),
                              r->GetFloat("height", 0.0f), r->GetFloat("size", 0.0f), r->GetInt("surfacetype", 0),
                              front[0], front[1], front[2], back[0], back[1], back[2]);
            break;
        }
        // The entity is a fixed 0, so the decal is not tied to an entity index taken from the
        // record; only the hitbox and the decal name are read.
        case 17: {
            const Vector origin = ReadOrigin(r);
            const Vector start = ReadVector(r, "startx", "starty", "startz");
            TE_Decal(filter, 0.0f, &origin, &start, 0, r->GetInt("hitbox", 0), ReadDecal(r));
            break;
        }
        case 18: {
            const Vector origin = ReadOrigin(r);
            const QAngle angles = ReadAngles(r);
            TE_ProjectedDecal(filter, 0.0f, &origin, &angles, r->GetFloat("distance", 0.0f), ReadDecal(r));
            break;
        }
        // The cast keeps the low eight bits of the material number, so 67 stays 67 but 300 would
        // become 44. The last argument is false here and true for a live explosion.
        case 19: {
            const Vector origin = ReadOrigin(r);
            const Vector normal = ReadDirection(r);
            TE_Explosion(filter, 0.0f, &origin, ReadModel(r), r->GetFloat("scale", 0.0f), r->GetInt("framerate", 0),
                         r->GetInt("flags", 0), r->GetInt("radius", 0), r->GetInt("magnitude", 0), &normal,
                         static_cast<uint8_t>(r->GetInt("materialtype", 0)), false);
            break;
        }
        default:  // 14 and anything outside the table: nothing
            break;
    }
}

}  // namespace

// Wraps one replay in temporary global state: sounds off and recording off before it, both dealt
// with again after it. Code added between the two halves must not return early, or the rest of the
// client would be left silent and unrecorded.
void C_TempEntsSystem::ReplayTempEntityRecord(KeyValues* record) {
    // A null record leaves before any state is touched, so there is nothing to undo.
    if (!record) return;
    if (g_pEffects) g_pEffects->SetSoundsSuppressed(1);
    // The replayed effect must not be recorded a second time.
    const bool wasRecording = ClientTools()->IsInRecordingMode();
    ClientTools()->EnableRecordingMode(false);
    {
        // The inner block ends the filter's life before sounds and recording are switched back, so
        // the filter exists only during the replay itself.
        CBroadcastRecipientFilter filter;
        // A record with no te key reads as 0 and is replayed as a dynamic light, since 0 is a real
        // code and not a marker for a missing one.
        ReplayByCode(record->GetInt("te", 0), record, filter);
    }
    if (g_pEffects) g_pEffects->SetSoundsSuppressed(0);
    ClientTools()->EnableRecordingMode(wasRecording);
}
