/*
 * Keeps eight emitters in one array, filled at level start and emptied at level end, and lets
 * other code add particles to them or draw them by slot. A slot is 2 x kind + set, and the name
 * table, the creation switch and the drawing loop all rely on that layout. An added particle is
 * first linked in by the emitter and then overwritten with the caller's template. InitSingleton
 * takes the emitters out of leaf-system drawing, so DrawParticleSingletons draws their bindings
 * itself.
 */
#include "effects/particlesingletons.h"

#include "effects/particleemitters.h"
#include "plinth/dbg.h"
#include "plinth/profile.h"

namespace {

constexpr const char* kSingletonNames[kParticleSingletonCount] = {
    "Simple Particle Singleton",     "Simple Particle Singleton [sky]",
    "Ember Particle Singleton",      "Ember Particle Singleton [sky]",
    "Fire Smoke Particle Singleton", "Fire Smoke Particle Singleton [sky]",
    "Fire Particle Singleton",       "Fire Particle Singleton [sky]",
};

// Null outside a level.
CSmartPtr<CSimpleEmitter> g_Singletons[kParticleSingletonCount];

CEZParticleInit g_EZParticleInit;

// Halving the index drops the set: 4 and 5 both give 2, a fire smoke emitter, and 6 and 7 reach
// the default. The index must already be in 0..7, because the name is read unchecked.
CSmartPtr<CSimpleEmitter> CreateSingletonEmitter(int32_t index) {
    const char* name = kSingletonNames[index];
    switch (index / 2) {
        case 0:
            return CSimpleEmitter::Create(name);
        case 1:
            return CEmberEffect::Create(name);
        case 2:
            return CFireSmokeEffect::Create(name);
        default:
            return CFireParticle::Create(name);
    }
}

bool ValidIndex(int32_t index) { return index >= 0 && index < kParticleSingletonCount; }

}  // namespace

const char* ParticleSingletonName(int32_t index) { return ValidIndex(index) ? kSingletonNames[index] : nullptr; }

CSmartPtr<CSimpleEmitter> InitSingleton(CSimpleEmitter* emitter) {
    if (!emitter) Error("InitSingleton: pEmitter is NULL");
    CParticleEffectBinding& binding = emitter->GetBinding();
    binding.SetDrawnByLeafSystem(false);
    emitter->SetSortOrigin(Vector(0.0f, 0.0f, 0.0f));
    binding.SetFixedBounds(Vector(0.0f, 0.0f, 0.0f), Vector(0.0f, 0.0f, 0.0f), true);
    return CSmartPtr<CSimpleEmitter>(emitter);
}

void DrawParticleSingletons(int32_t set) {
    PROFILE_SCOPE("DrawParticleSingletons", "Particle/Effect Rendering");
    if (set != 0 && set != 1) return;
    for (int32_t kind = 0; kind < kParticleSingletonKinds; ++kind) {
        // Set 1 takes slots 1, 3, 5 and 7. Outside a level the slots are null and skipped.
        CSimpleEmitter* emitter = g_Singletons[2 * kind + set].Get();
        if (emitter) emitter->GetBinding().DrawModel(1);
    }
}

SimpleParticle* AddSingletonParticle(const SimpleParticle& particleTemplate, PMaterialHandle material,
                                     int32_t index) {
    if (!ValidIndex(index)) return nullptr;
    CSimpleEmitter* emitter = g_Singletons[index].Get();
    if (!emitter) return nullptr;
    // Whatever this call writes into the particle, the template copy below replaces, links and
    // sub-texture excepted.
    SimpleParticle* p = emitter->AddDefaultParticle(material, particleTemplate.m_Pos, 3.0f, 10);
    if (!p) return nullptr;
    // The links and the sub-texture belong to the list the particle now
    // sits in; everything else is the caller's.
    Particle* const prev = p->m_pPrev;
    Particle* const next = p->m_pNext;
    CParticleSubTexture* const subTexture = p->m_pSubTexture;
    *p = particleTemplate;
    // The neighbours in the list still point at this particle, so leaving the template's links
    // here would break the list.
    p->m_pPrev = prev;
    p->m_pNext = next;
    p->m_pSubTexture = subTexture;
    return p;
}

CSimpleEmitter* GetParticleSingleton(int32_t index) { return ValidIndex(index) ? g_Singletons[index].Get() : nullptr; }

// The array is declared before g_EZParticleInit, so it is destroyed after it and can still be used
// here.
CEZParticleInit::~CEZParticleInit() {
    for (CSmartPtr<CSimpleEmitter>& singleton : g_Singletons) singleton = nullptr;
}

void CEZParticleInit::LevelInitBeforeEntities() {
    for (int32_t i = 0; i < kParticleSingletonCount; ++i) {
        CSmartPtr<CSimpleEmitter> created = CreateSingletonEmitter(i);
        // The assignment also lets go of an emitter still in the slot.
        g_Singletons[i] = InitSingleton(created.Get());
    }
}

void CEZParticleInit::LevelShutdownBeforeEntities() {
    // The sky emitter of each kind first.
    static constexpr int32_t kReleaseOrder[kParticleSingletonCount] = {1, 0, 3, 2, 5, 4, 7, 6};
    for (int32_t index : kReleaseOrder) g_Singletons[index] = nullptr;
}

CEZParticleInit& EZParticleInit() { return g_EZParticleInit; }
