// Muzzle flashes and smoke: the flat sprite flashes at gun muzzles (in world
// space or riding an attachment), the gunship's single flash, the blue-spark
// muzzle lines, puffs and streams of smoke, the attachment queries the local
// muzzle flashes read and the ricochet's sound.
#pragma once
#include <cstdint>

#include "effects/simpleemitter.h"
#include "entities/ehandle.h"
#include "math/matrix.h"
#include "math/vector.h"

// Eight flash sprites along the angles' forward direction, largest nearest.
// `colour`: three bytes r, g, b, or null for white. The entity and the
// one-frame flag are not read: a world-space flash belongs to no one.
void FX_MuzzleEffect(const Vector& origin, const QAngle& angles, float scale, EHandle entity,
                     const uint8_t* colour, bool oneFrame);
// The same flash in the local space of an entity's attachment (1-based), so
// that it moves with the gun; `oneFrame`: gone after one frame. Recorded for
// tools while they record.
void FX_MuzzleEffectAttached(float scale, EHandle entity, int32_t attachment, const uint8_t* colour,
                             bool oneFrame);
// One large sprite at the origin; only the origin is read.
void FX_GunshipMuzzleEffect(const Vector& origin, const QAngle& angles, float scale, EHandle entity,
                            const uint8_t* colour);
// Five blue streaks along the angles' forward direction, each half as fast
// again as the last; scale, entity and colour are not read.
void FX_SparkLineMuzzleEffect(const Vector& origin, const QAngle& angles, float scale, EHandle entity,
                              const uint8_t* colour);

// Where an entity's attachment (1-based) is and how it is turned. An
// invalid handle or an index below 1 zeroes the given outputs (either may be
// null) and answers false; a handle that names no renderable answers false
// and leaves them as they were.
bool FX_ReadAttachment(EHandle entity, int32_t attachment, Vector* origin, QAngle* angles);
// The attachment as a transform; the identity and false when it cannot be
// read.
bool FX_ReadAttachmentMatrix(EHandle entity, int32_t attachment, Matrix3x4& matrix);

// "FX_RicochetSound.Ricochet" at the position, heard by the local player.
void FX_PlayRicochetSound(const Vector& position);

// Smoke that keeps puffing from a point or an entity's attachment until its
// end time. It holds the entity by handle: once the entity is gone the
// puffs come from the last place it was seen.
class CSmokeEmitter : public CSimpleEmitter {
public:
    static CSmartPtr<CSmokeEmitter> Create(EHandle entity, int32_t attachment, const char* debugName);
    const char* GetClassName() const override { return "CSmokeEmitter"; }
    // Puffs at most once a pass while particles are left to carry the
    // stream; an emptied stream stays silent.
    void StepParticles(CParticleSimulateIterator* iterator) override;
    // One or two puffs now; the next no sooner than a spawn interval later.
    void EmitPuff();

    float m_flEndTime = 0.0f;        // client time, seconds; no puffs from then on
    float m_flNextSpawnTime = 0.0f;  // client time, seconds
    float m_flSpawnInterval = 0.0f;  // seconds
    Vector m_vDirection;             // unit length
    float m_flColour[3] = {0.0f, 0.0f, 0.0f};  // 0..255 each
    float m_flAlpha = 0.0f;                    // 0..255
    EHandle m_hEntity;                         // whose attachment the smoke follows, or invalid
    int32_t m_nAttachment = 0;                 // 0: no attachment

protected:
    explicit CSmokeEmitter(const char* debugName) : CSimpleEmitter(debugName) {}
};

// A stream of smoke for `duration` seconds. `colour`: r, g, b, a, 0..255.
void FX_SmokeStream(const Vector& origin, const QAngle& angles, EHandle entity, int32_t attachment,
                    float duration, const float colour[4]);
// `count` puffs, each an emitter of its own. `colour`: three bytes, or null
// for a random grey; `alpha` -1 for a random faint one.
void FX_Smoke(const Vector& origin, const QAngle& angles, float scale, int32_t count, const uint8_t* colour,
              int32_t alpha);
// `count` alike particles of the material at the origin in one emitter,
// returned with a reference the caller releases; null when the budget
// refused one (the particles made before it still live out their time).
CSmartPtr<CSimpleEmitter> FX_SmokeParticles(const Vector& origin, const Vector& velocity, float size,
                                            int32_t count, float dieTime, const uint8_t* colour, int32_t alpha,
                                            const char* material, float roll, float rollDelta);
