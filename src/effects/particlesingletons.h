// The level's shared emitters: four kinds (simple, ember, fire smoke, fire
// particle), each once for the normal views and once for the 3-D sky box.
// Short-lived effects add particles to them by index instead of making an
// emitter of their own; the view renderer draws the set of the view it is
// drawing. They exist from level start to level end and are never drawn
// through the leaf system.
#pragma once
#include <cstdint>

#include "effects/simpleemitter.h"
#include "frame/gamesystem.h"

// Index of a shared emitter: 2 x kind + set.
enum ParticleSingletonIndex : int32_t {
    SINGLETON_SIMPLE = 0,
    SINGLETON_SIMPLE_SKY = 1,
    SINGLETON_EMBER = 2,
    SINGLETON_EMBER_SKY = 3,
    SINGLETON_FIRE_SMOKE = 4,
    SINGLETON_FIRE_SMOKE_SKY = 5,
    SINGLETON_FIRE = 6,
    SINGLETON_FIRE_SKY = 7,
};
constexpr int32_t kParticleSingletonKinds = 4;
constexpr int32_t kParticleSingletonCount = 8;

// The emitter's debug name, shown in effect dumps and debug boxes; null for
// an index outside 0..7.
const char* ParticleSingletonName(int32_t index);

// Makes a new emitter a shared one: out of the leaf system, its sort origin
// and fixed bounds a point at the world origin. A null emitter is fatal.
CSmartPtr<CSimpleEmitter> InitSingleton(CSimpleEmitter* emitter);

// Draws the four emitters of a set: 0 the normal views, 1 the 3-D sky box.
// Nothing outside a level or for another set.
void DrawParticleSingletons(int32_t set);

// A particle in shared emitter `index` that takes every field of the
// template except its list links and sub-texture. Null outside a level, for
// an index outside 0..7, or when the particle budget refuses.
SimpleParticle* AddSingletonParticle(const SimpleParticle& particleTemplate, PMaterialHandle material, int32_t index);

// The shared emitter of an index; null outside a level or for an index
// outside 0..7.
CSimpleEmitter* GetParticleSingleton(int32_t index);

// Creates the eight at each level start and lets them go at its end, before
// the manager drops its effects.
class CEZParticleInit : public CAutoGameSystem {
public:
    CEZParticleInit() : CAutoGameSystem("CEZParticleInit") {}
    ~CEZParticleInit() override;
    void LevelInitBeforeEntities() override;
    void LevelShutdownBeforeEntities() override;
};

CEZParticleInit& EZParticleInit();
