// The immediate functions of the networked temp-entity classes: what the
// temp-entity system calls to draw an effect at once on this client, with
// the arguments the server sends. Each is defined beside its receiver class.
#pragma once
#include <cstdint>

#include "math/vector.h"

class C_RecipientFilter;
class C_BaseEntity;

// The values every two-ended beam takes after its ends. The beams are drawn
// at once (c_te_beams.cpp); the rings read `endWidth` as their spread and
// ignore `fadeLength`.
struct TEBeamValues {
    int32_t modelIndex = 0;
    int32_t haloIndex = 0;
    int32_t startFrame = 0;
    int32_t frameRate = 0;
    float life = 0.0f;
    float width = 0.0f;
    float endWidth = 0.0f;
    int32_t fadeLength = 0;
    float amplitude = 0.0f;
    int32_t r = 0, g = 0, b = 0, a = 0;
    int32_t speed = 0;
    int32_t flags = 0;  // BeamFlags; the rings only
};

void TE_ArmorRicochet(const C_RecipientFilter& filter, float delay, const Vector* position, const Vector* direction);
void TE_BeamEntPoint(const C_RecipientFilter& filter, float delay, int32_t startEntity, const Vector* start,
                     int32_t endEntity, const Vector* end, const TEBeamValues& beam);
void TE_BeamEnts(const C_RecipientFilter& filter, float delay, int32_t startEntity, int32_t endEntity,
                 const TEBeamValues& beam);
void TE_BeamFollow(const C_RecipientFilter& filter, float delay, int32_t entityIndex, int32_t modelIndex,
                   int32_t haloIndex, float life, float width, float endWidth, float fadeLength, float r, float g,
                   float b, float a);
void TE_BeamPoints(const C_RecipientFilter& filter, float delay, const Vector* start, const Vector* end,
                   const TEBeamValues& beam);
void TE_BeamLaser(const C_RecipientFilter& filter, float delay, int32_t startEntity, int32_t endEntity,
                  const TEBeamValues& beam);
void TE_BeamRing(const C_RecipientFilter& filter, float delay, int32_t startEntity, int32_t endEntity,
                 const TEBeamValues& beam);
void TE_BeamRingPoint(const C_RecipientFilter& filter, float delay, const Vector& center, float startRadius,
                      float endRadius, const TEBeamValues& beam);
void TE_BloodStream(const C_RecipientFilter& filter, float delay, const Vector* origin, const Vector* direction,
                    int32_t r, int32_t g, int32_t b, int32_t a, int32_t amount);
void TE_BloodSprite(const C_RecipientFilter& filter, float delay, const Vector* origin, const Vector* direction,
                    int32_t r, int32_t g, int32_t b, int32_t a, int32_t size);
void TE_BreakModel(const C_RecipientFilter& filter, float delay, const Vector& origin, const QAngle& angles,
                   const Vector& size, const Vector& velocity, int32_t modelIndex, int32_t randomization,
                   int32_t count, float lifetime, int32_t flags);
void TE_BSPDecal(const C_RecipientFilter& filter, float delay, const Vector* origin, int32_t entity,
                 int32_t decalIndex);
void TE_ProjectedDecal(const C_RecipientFilter& filter, float delay, const Vector* origin, const QAngle* angles,
                       float distance, int32_t decalIndex);
void TE_Bubbles(const C_RecipientFilter& filter, float delay, const Vector* mins, const Vector* maxs, float height,
                int32_t modelIndex, int32_t count, float speed);
void TE_BubbleTrail(const C_RecipientFilter& filter, float delay, const Vector* mins, const Vector* maxs,
                    float waterHeight, int32_t modelIndex, int32_t count, float speed);
void TE_Decal(const C_RecipientFilter& filter, float delay, const Vector* origin, const Vector* start,
              int32_t entity, int32_t hitbox, int32_t decalIndex);
void TE_DynamicLight(const C_RecipientFilter& filter, float delay, const Vector* origin, int32_t r, int32_t g,
                     int32_t b, int32_t exponent, float radius, float lifetime, float decay, int32_t lightIndex);
// `affectRagdolls`: the blast also pushes ragdolls within its radius.
void TE_Explosion(const C_RecipientFilter& filter, float delay, const Vector* origin, int32_t modelIndex,
                  float scale, int32_t frameRate, int32_t flags, int32_t radius, int32_t magnitude,
                  const Vector* normal, uint8_t materialType, bool affectRagdolls);
void TE_ShatterSurface(const C_RecipientFilter& filter, float delay, const Vector* origin, const QAngle* angles,
                       const Vector* force, const Vector* forcePosition, float width, float height,
                       float shardSize, int32_t surfaceType, uint8_t frontR, uint8_t frontG, uint8_t frontB,
                       uint8_t backR, uint8_t backG, uint8_t backB);
void TE_GlowSprite(const C_RecipientFilter& filter, float delay, const Vector* origin, int32_t modelIndex,
                   float lifetime, float size, float brightness);
void TE_FootprintDecal(const C_RecipientFilter& filter, float delay, const Vector* origin, const Vector* right,
                       int32_t entity, int32_t decalIndex, uint8_t materialType);
void TE_Fizz(const C_RecipientFilter& filter, float delay, const C_BaseEntity* entity, int32_t modelIndex,
             int32_t density, int32_t current);
void TE_KillPlayerAttachments(const C_RecipientFilter& filter, float delay, int32_t player);
void TE_LargeFunnel(const C_RecipientFilter& filter, float delay, const Vector* origin, int32_t modelIndex,
                    int32_t reversed);
void TE_MetalSparks(const C_RecipientFilter& filter, float delay, const Vector* position, const Vector* direction);
void TE_EnergySplash(const C_RecipientFilter& filter, float delay, const Vector* position, const Vector* direction,
                     bool explosive);
void TE_PlayerDecal(const C_RecipientFilter& filter, float delay, const Vector* origin, int32_t player,
                    int32_t entity);
void TE_ShowLine(const C_RecipientFilter& filter, float delay, const Vector* start, const Vector* end);
void TE_Smoke(const C_RecipientFilter& filter, float delay, const Vector* origin, int32_t modelIndex, float scale,
              int32_t frameRate);
void TE_Sparks(const C_RecipientFilter& filter, float delay, const Vector* position, int32_t magnitude,
               int32_t trailLength, const Vector* direction);
void TE_Sprite(const C_RecipientFilter& filter, float delay, const Vector* origin, int32_t modelIndex, float size,
               int32_t brightness);
void TE_SpriteSpray(const C_RecipientFilter& filter, float delay, const Vector* origin, const Vector* direction,
                    int32_t modelIndex, int32_t speed, float noise, int32_t count);
void TE_WorldDecal(const C_RecipientFilter& filter, float delay, const Vector* origin, int32_t decalIndex);
void TE_MuzzleFlash(const C_RecipientFilter& filter, float delay, const Vector& origin, const QAngle& angles,
                    float scale, int32_t type);
void TE_Dust(const C_RecipientFilter& filter, float delay, const Vector& origin, const Vector& direction, float size,
             float speed);
void TE_PhysicsProp(const C_RecipientFilter& filter, float delay, int32_t modelIndex, int32_t skin,
                    const Vector& origin, const QAngle& angles, const Vector& velocity, bool breakModel,
                    int32_t effects);
