// The temp-entity system: the one object through which client code fires a
// temporary effect locally, with the operations and arguments the server
// uses to send temp entities. Shared weapon and entity code calls it during
// prediction, so each operation first asks whether the effect may run at all
// (a re-run of an already predicted command, a pushed suppression, an empty
// recipient filter) and then forwards to the immediate function of the
// matching temp-entity class. The tools' replay of recorded temp entities
// comes in through the last operation.
#pragma once
#include <cstdint>

#include "effects/predictionsystem.h"
#include "effects/tefunctions.h"
#include "math/vector.h"

// Declarations are enough here, because these types appear only behind references and pointers.
// Code that builds a filter or an effect's data must include the full headers itself.
class C_RecipientFilter;
class C_BaseEntity;
class CEffectData;
class KeyValues;

// The slot order is the engine's and the game code's: keep it.
class ITempEntsSystem : public IPredictionSystem {
public:
    ~ITempEntsSystem() override = default;  // 0
    // Every operation but the last two starts with a filter and a delay. Where a place or
    // direction is a pointer, the implementation forwards it unchecked, so the caller must know
    // what the matching TE_ function accepts; where it is a reference, it must name a real object.
    virtual void ArmorRicochet(const C_RecipientFilter& filter, float delay, const Vector* position,
                               const Vector* direction) = 0;  // 1
    // Gives each end as an entity index followed by its point, start before end. The look of the
    // beam is bundled in the TEBeamValues, as for the other beams that share it.
    virtual void BeamEntPoint(const C_RecipientFilter& filter, float delay, int32_t startEntity,
                              const Vector* start, int32_t endEntity, const Vector* end,
                              const TEBeamValues& beam) = 0;  // 2
    // BeamEnts, BeamLaser and BeamRing have identical parameter lists. Calling or overriding the
    // wrong one compiles without complaint, so only the name and the slot tell them apart.
    virtual void BeamEnts(const C_RecipientFilter& filter, float delay, int32_t startEntity, int32_t endEntity,
                          const TEBeamValues& beam) = 0;  // 3
    // Follows a single entity, so there is no end entity. Colour parts are floats here, while the
    // blood operations take theirs as integers.
    virtual void BeamFollow(const C_RecipientFilter& filter, float delay, int32_t entityIndex, int32_t modelIndex,
                            int32_t haloIndex, float life, float width, float endWidth, float fadeLength, float r,
                            float g, float b, float a) = 0;  // 4
    // The beam for two fixed places: no entity index is involved.
    virtual void BeamPoints(const C_RecipientFilter& filter, float delay, const Vector* start, const Vector* end,
                            const TEBeamValues& beam) = 0;  // 5
    virtual void BeamLaser(const C_RecipientFilter& filter, float delay, int32_t startEntity, int32_t endEntity,
                           const TEBeamValues& beam) = 0;  // 6
    virtual void BeamRing(const C_RecipientFilter& filter, float delay, int32_t startEntity, int32_t endEntity,
                          const TEBeamValues& beam) = 0;  // 7
    // A ring about a point rather than between entities. The start and end radius are separate, so
    // the ring can grow, as from 10 to 200, or shrink when the two are given the other way round.
    virtual void BeamRingPoint(const C_RecipientFilter& filter, float delay, const Vector& center,
                               float startRadius, float endRadius, const TEBeamValues& beam) = 0;  // 8
    // The implementation reports the number of points and draws nothing, so the list is never
    // read.
    virtual void BeamSpline(const C_RecipientFilter& filter, float delay, int32_t points,
                            const Vector* pointList) = 0;  // 9
    // Colour is red, green, blue and alpha as four integers, followed by the amount. BloodSprite
    // has the same types throughout with a size at the end, so mixing up the two calls gives no
    // compile error.
    virtual void BloodStream(const C_RecipientFilter& filter, float delay, const Vector* origin,
                             const Vector* direction, int32_t r, int32_t g, int32_t b, int32_t a,
                             int32_t amount) = 0;  // 10
    virtual void BloodSprite(const C_RecipientFilter& filter, float delay, const Vector* origin,
                             const Vector* direction, int32_t r, int32_t g, int32_t b, int32_t a,
                             int32_t size) = 0;  // 11
    // The lifetime is a float and the flags an integer, and the three integers before them are
    // model, randomization and count in that order. A tool record holds the same set under its own
    // key names.
    virtual void BreakModel(const C_RecipientFilter& filter, float delay, const Vector& origin, const QAngle& angles,
                            const Vector& size, const Vector& velocity, int32_t modelIndex, int32_t randomization,
                            int32_t count, float lifetime, int32_t flags) = 0;  // 12
    // Places a decal from an origin and an entity. Like every decal index in this interface, the
    // number must already be resolved; names are not accepted here.
    virtual void BSPDecal(const C_RecipientFilter& filter, float delay, const Vector* origin, int32_t entity,
                          int32_t decalIndex) = 0;  // 13
    // Works from angles and a distance and names no entity, so what the decal lands on is not the
    // caller's to state.
    virtual void ProjectedDecal(const C_RecipientFilter& filter, float delay, const Vector* origin,
                                const QAngle* angles, float distance, int32_t decalIndex) = 0;  // 14
    // The volume is given as two corners, lowest first. BubbleTrail has the same types in the same
    // order, so its different float after the corners is easy to miss.
    virtual void Bubbles(const C_RecipientFilter& filter, float delay, const Vector* mins, const Vector* maxs,
                         float height, int32_t modelIndex, int32_t count, float speed) = 0;  // 15
    virtual void BubbleTrail(const C_RecipientFilter& filter, float delay, const Vector* mins, const Vector* maxs,
                             float waterHeight, int32_t modelIndex, int32_t count, float speed) = 0;  // 16
    // The start point comes after the origin, although both are Vector pointers and could be
    // swapped silently. The entity and hitbox narrow down what is marked.
    virtual void Decal(const C_RecipientFilter& filter, float delay, const Vector* origin, const Vector* start,
                       int32_t entity, int32_t hitbox, int32_t decalIndex) = 0;  // 17
    // There is no light index among the arguments, because the implementation supplies a fixed
    // one. There is no alpha either: brightness goes through the exponent, which follows the three
    // colour parts.
    virtual void DynamicLight(const C_RecipientFilter& filter, float delay, const Vector* origin, int32_t r,
                              int32_t g, int32_t b, int32_t exponent, float radius, float lifetime,
                              float decay) = 0;  // 18
    // Scale is a float, but frame rate, flags, radius and magnitude are four integers in a row, so
    // count them carefully at a call. The material is a single byte, and larger numbers lose their
    // upper bits on the way in.
    virtual void Explosion(const C_RecipientFilter& filter, float delay, const Vector* origin, int32_t modelIndex,
                           float scale, int32_t frameRate, int32_t flags, int32_t radius, int32_t magnitude,
                           const Vector* normal, uint8_t materialType) = 0;  // 19
    // The force and the point where it applies are separate pointers, in that order. The colour
    // bytes run red, green, blue for the front and then again for the back.
    virtual void ShatterSurface(const C_RecipientFilter& filter, float delay, const Vector* origin,
                                const QAngle* angles, const Vector* force, const Vector* forcePosition,
                                float width, float height, float shardSize, int32_t surfaceType, uint8_t frontR,
                                uint8_t frontG, uint8_t frontB, uint8_t backR, uint8_t backG,
                                uint8_t backB) = 0;  // 20
    // Lifetime, size and brightness are three floats in a row, so the order is the only guard
    // against mixing them up.
    virtual void GlowSprite(const C_RecipientFilter& filter, float delay, const Vector* origin, int32_t modelIndex,
                            float lifetime, float size, float brightness) = 0;  // 21
    // Takes a right vector instead of angles to turn the print, and a material byte besides the
    // decal index.
    virtual void FootprintDecal(const C_RecipientFilter& filter, float delay, const Vector* origin,
                                const Vector* right, int32_t entity, int32_t decalIndex,
                                uint8_t materialType) = 0;  // 22
    // The only operation given an entity as a pointer; the others that concern entities take an
    // index.
    virtual void Fizz(const C_RecipientFilter& filter, float delay, const C_BaseEntity* entity, int32_t modelIndex,
                      int32_t density, int32_t current) = 0;  // 23
    virtual void KillPlayerAttachments(const C_RecipientFilter& filter, float delay, int32_t player) = 0;  // 24
    // The reversed argument is an integer rather than a bool and is forwarded as given, not
    // reduced to 0 or 1.
    virtual void LargeFunnel(const C_RecipientFilter& filter, float delay, const Vector* origin, int32_t modelIndex,
                             int32_t reversed) = 0;  // 25
    // Has the same parameter list as ArmorRicochet. In tool records the two are also neighbours,
    // as codes 5 and 4, and read the same keys.
    virtual void MetalSparks(const C_RecipientFilter& filter, float delay, const Vector* position,
                             const Vector* direction) = 0;  // 26
    // Differs from MetalSparks only by the explosive flag. No record code leads to this effect, so
    // it is fired by live calls alone.
    virtual void EnergySplash(const C_RecipientFilter& filter, float delay, const Vector* position,
                              const Vector* direction, bool explosive) = 0;  // 27
    // The player index says whose decal it is, and the entity index that follows says what it is
    // put on.
    virtual void PlayerDecal(const C_RecipientFilter& filter, float delay, const Vector* origin, int32_t player,
                             int32_t entity) = 0;  // 28
    virtual void ShowLine(const C_RecipientFilter& filter, float delay, const Vector* start,
                          const Vector* end) = 0;  // 29
    // The scale may be fractional, while the frame rate is a whole number. Replayed smoke sets the
    // model to 0, but a live caller chooses it here.
    virtual void Smoke(const C_RecipientFilter& filter, float delay, const Vector* origin, int32_t modelIndex,
                       float scale, int32_t frameRate) = 0;  // 30
    // Magnitude comes before trail length, both as integers, and the direction closes the list
    // instead of standing next to the position.
    virtual void Sparks(const C_RecipientFilter& filter, float delay, const Vector* position, int32_t magnitude,
                        int32_t trailLength, const Vector* direction) = 0;  // 31
    virtual void Sprite(const C_RecipientFilter& filter, float delay, const Vector* origin, int32_t modelIndex,
                        float size, int32_t brightness) = 0;  // 32
    // Speed is an integer and noise a float, so a fractional speed loses its fraction on the way
    // in: 2.5 arrives as 2.
    virtual void SpriteSpray(const C_RecipientFilter& filter, float delay, const Vector* origin,
                             const Vector* direction, int32_t modelIndex, int32_t speed, float noise,
                             int32_t count) = 0;  // 33
    // The shortest decal form, with no entity and no direction, only a place and an index.
    virtual void WorldDecal(const C_RecipientFilter& filter, float delay, const Vector* origin,
                            int32_t decalIndex) = 0;  // 34
    // From here to PhysicsProp places and directions are references, so a caller can pass a
    // temporary straight in, as the replay does for muzzle flashes and props.
    virtual void MuzzleFlash(const C_RecipientFilter& filter, float delay, const Vector& origin,
                             const QAngle& angles, float scale, int32_t type) = 0;  // 35
    virtual void Dust(const C_RecipientFilter& filter, float delay, const Vector& origin, const Vector& direction,
                      float size, float speed) = 0;  // 36
    // The delay is kept so that the signature matches the others, but the implementation ignores
    // it: a burst asked for with a delay of 0.5 still starts at once.
    virtual void GaussExplosion(const C_RecipientFilter& filter, float delay, const Vector& position,
                                const Vector& direction, int32_t type) = 0;  // 37
    // The position is not used: the data carries its own origin.
    virtual void DispatchEffect(const C_RecipientFilter& filter, float delay, const Vector& position,
                                const char* effectName, const CEffectData& data) = 0;  // 38
    // The implementation reduces the flags to zero or not zero, so separate bits cannot be told
    // apart further on. The effects value is a different argument and keeps all its bits.
    virtual void PhysicsProp(const C_RecipientFilter& filter, float delay, int32_t modelIndex, int32_t skin,
                             const Vector& origin, const QAngle& angles, const Vector& velocity, int32_t flags,
                             int32_t effects) = 0;  // 39
    // The game's explosion of a kind; never suppressed.
    virtual void GameExplosion(int32_t type, const Vector& origin) = 0;  // 40
    // Fires the temp entity a tools "TempEntity" record describes. The
    // record stays the caller's.
    virtual void ReplayTempEntityRecord(KeyValues* record) = 0;  // 41
};

// Holds no data of its own: what it remembers about suppression lives in the prediction-system
// base, and the receiver is a pointer in the source file. Being final, it ends the chain of
// overrides, so a new operation must be added to the interface first and then here.
class C_TempEntsSystem final : public ITempEntsSystem {
public:
    // The overrides from here to PhysicsProp pass through CanRun before they do anything. A new
    // filtered operation must ask it too, or predicted commands would fire the effect again on
    // each re-run.
    void ArmorRicochet(const C_RecipientFilter& filter, float delay, const Vector* position,
                       const Vector* direction) override;
    void BeamEntPoint(const C_RecipientFilter& filter, float delay, int32_t startEntity, const Vector* start,
                      int32_t endEntity, const Vector* end, const TEBeamValues& beam) override;
    void BeamEnts(const C_RecipientFilter& filter, float delay, int32_t startEntity, int32_t endEntity,
                  const TEBeamValues& beam) override;
    void BeamFollow(const C_RecipientFilter& filter, float delay, int32_t entityIndex, int32_t modelIndex,
                    int32_t haloIndex, float life, float width, float endWidth, float fadeLength, float r, float g,
                    float b, float a) override;
    void BeamPoints(const C_RecipientFilter& filter, float delay, const Vector* start, const Vector* end,
                    const TEBeamValues& beam) override;
    void BeamLaser(const C_RecipientFilter& filter, float delay, int32_t startEntity, int32_t endEntity,
                   const TEBeamValues& beam) override;
    void BeamRing(const C_RecipientFilter& filter, float delay, int32_t startEntity, int32_t endEntity,
                  const TEBeamValues& beam) override;
    void BeamRingPoint(const C_RecipientFilter& filter, float delay, const Vector& center, float startRadius,
                       float endRadius, const TEBeamValues& beam) override;
    void BeamSpline(const C_RecipientFilter& filter, float delay, int32_t points, const Vector* pointList) override;
    void BloodStream(const C_RecipientFilter& filter, float delay, const Vector* origin, const Vector* direction,
                     int32_t r, int32_t g, int32_t b, int32_t a, int32_t amount) override;
    void BloodSprite(const C_RecipientFilter& filter, float delay, const Vector* origin, const Vector* direction,
                     int32_t r, int32_t g, int32_t b, int32_t a, int32_t size) override;
    void BreakModel(const C_RecipientFilter& filter, float delay, const Vector& origin, const QAngle& angles,
                    const Vector& size, const Vector& velocity, int32_t modelIndex, int32_t randomization,
                    int32_t count, float lifetime, int32_t flags) override;
    void BSPDecal(const C_RecipientFilter& filter, float delay, const Vector* origin, int32_t entity,
                  int32_t decalIndex) override;
    void ProjectedDecal(const C_RecipientFilter& filter, float delay, const Vector* origin, const QAngle* angles,
                        float distance, int32_t decalIndex) override;
    void Bubbles(const C_RecipientFilter& filter, float delay, const Vector* mins, const Vector* maxs, float height,
                 int32_t modelIndex, int32_t count, float speed) override;
    void BubbleTrail(const C_RecipientFilter& filter, float delay, const Vector* mins, const Vector* maxs,
                     float waterHeight, int32_t modelIndex, int32_t count, float speed) override;
    void Decal(const C_RecipientFilter& filter, float delay, const Vector* origin, const Vector* start,
               int32_t entity, int32_t hitbox, int32_t decalIndex) override;
    // Adds one argument on the way down, the fixed light index, so this list is shorter than that
    // of TE_DynamicLight.
    void DynamicLight(const C_RecipientFilter& filter, float delay, const Vector* origin, int32_t r, int32_t g,
                      int32_t b, int32_t exponent, float radius, float lifetime, float decay) override;
    void Explosion(const C_RecipientFilter& filter, float delay, const Vector* origin, int32_t modelIndex,
                   float scale, int32_t frameRate, int32_t flags, int32_t radius, int32_t magnitude,
                   const Vector* normal, uint8_t materialType) override;
    void ShatterSurface(const C_RecipientFilter& filter, float delay, const Vector* origin, const QAngle* angles,
                        const Vector* force, const Vector* forcePosition, float width, float height,
                        float shardSize, int32_t surfaceType, uint8_t frontR, uint8_t frontG, uint8_t frontB,
                        uint8_t backR, uint8_t backG, uint8_t backB) override;
    void GlowSprite(const C_RecipientFilter& filter, float delay, const Vector* origin, int32_t modelIndex,
                    float lifetime, float size, float brightness) override;
    void FootprintDecal(const C_RecipientFilter& filter, float delay, const Vector* origin, const Vector* right,
                        int32_t entity, int32_t decalIndex, uint8_t materialType) override;
    void Fizz(const C_RecipientFilter& filter, float delay, const C_BaseEntity* entity, int32_t modelIndex,
              int32_t density, int32_t current) override;
    void KillPlayerAttachments(const C_RecipientFilter& filter, float delay, int32_t player) override;
    void LargeFunnel(const C_RecipientFilter& filter, float delay, const Vector* origin, int32_t modelIndex,
                     int32_t reversed) override;
    void MetalSparks(const C_RecipientFilter& filter, float delay, const Vector* position,
                     const Vector* direction) override;
    void EnergySplash(const C_RecipientFilter& filter, float delay, const Vector* position, const Vector* direction,
                      bool explosive) override;
    void PlayerDecal(const C_RecipientFilter& filter, float delay, const Vector* origin, int32_t player,
                     int32_t entity) override;
    void ShowLine(const C_RecipientFilter& filter, float delay, const Vector* start, const Vector* end) override;
    void Smoke(const C_RecipientFilter& filter, float delay, const Vector* origin, int32_t modelIndex, float scale,
               int32_t frameRate) override;
    void Sparks(const C_RecipientFilter& filter, float delay, const Vector* position, int32_t magnitude,
                int32_t trailLength, const Vector* direction) override;
    void Sprite(const C_RecipientFilter& filter, float delay, const Vector* origin, int32_t modelIndex, float size,
                int32_t brightness) override;
    void SpriteSpray(const C_RecipientFilter& filter, float delay, const Vector* origin, const Vector* direction,
                     int32_t modelIndex, int32_t speed, float noise, int32_t count) override;
    void WorldDecal(const C_RecipientFilter& filter, float delay, const Vector* origin, int32_t decalIndex) override;
    void MuzzleFlash(const C_RecipientFilter& filter, float delay, const Vector& origin, const QAngle& angles,
                     float scale, int32_t type) override;
    void Dust(const C_RecipientFilter& filter, float delay, const Vector& origin, const Vector& direction,
              float size, float speed) override;
    void GaussExplosion(const C_RecipientFilter& filter, float delay, const Vector& position,
                        const Vector& direction, int32_t type) override;
    void DispatchEffect(const C_RecipientFilter& filter, float delay, const Vector& position, const char* effectName,
                        const CEffectData& data) override;
    void PhysicsProp(const C_RecipientFilter& filter, float delay, int32_t modelIndex, int32_t skin,
                     const Vector& origin, const QAngle& angles, const Vector& velocity, int32_t flags,
                     int32_t effects) override;
    // Stands outside the gate: it takes no filter from the caller and depends only on whether a
    // receiver has been registered.
    void GameExplosion(int32_t type, const Vector& origin) override;
    // Switches client-wide sound and recording state while it runs, so other effects should not be
    // fired from inside it in the hope of being heard or recorded.
    void ReplayTempEntityRecord(KeyValues* record) override;

private:
    // False when the effect must not run: a pushed suppression, a re-run of
    // an already predicted command, or no one to receive it.
    bool CanRun(const C_RecipientFilter& filter) const;
};

// The module's one temp-entity system, first on the prediction-system list
// from load on.
extern ITempEntsSystem* g_pTempEntsSystem;

// The game's explosion receiver: stores the kind and origin in its one
// object and draws the explosion. The game code hands it over at load; until
// then the game explosion does nothing.
using GameExplosionReceiverFn = void (*)(int32_t type, const Vector& origin);
// Keeps one receiver at a time, and a second call replaces the first. The explosion code must be
// registered before the first GameExplosion that should be seen, because earlier ones are not
// repeated.
void SetGameExplosionReceiver(GameExplosionReceiverFn receiver);
// Returns null while no receiver is registered, so test the result before calling through it.
GameExplosionReceiverFn GetGameExplosionReceiver();
