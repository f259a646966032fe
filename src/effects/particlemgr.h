// The particle manager: owns the list of every particle effect of the
// client, the one budget all their particles come from, the particle
// materials by name, and the per-frame simulation.
#pragma once
#include <cstdint>

#include "lattice/utllinkedlist.h"
#include "lattice/utlrbtree.h"
#include "lattice/utlvector.h"
#include "math/matrix4x4.h"
#include "math/vector.h"

class IMaterial;
class IMaterialSystem;
class CParticleEffectBinding;
class CParticleSimulateIterator;
class CParticleRenderIterator;

// The particle code draws from the engine's random stream
// (frame/enginerandomdraw.h), not from the platform library's.
namespace particles {
// Pi to five decimals: the angles of these emitters were always worked out
// with it, and their particles land where that puts them.
constexpr float kPiFiveDecimals = 3.14159f;

// An emitter's velocity damping for a frame's dt, kept for the last dt
// asked: frames mostly share one dt, so the power is rarely worked out.
class DampingCache {
public:
    template <typename Power>
    float For(float dt, Power&& power) {
        if (dt != m_lastDt) {
            m_damping = power(dt);
            m_lastDt = dt;
        }
        return m_damping;
    }

private:
    float m_lastDt = -1.0f;
    float m_damping = 1.0f;
};
}  // namespace particles

// The frame time of the engine's globals record, seconds; 0 before start-up.
float GetGlobalFrameTime();

// Every particle, of any effect, is one block of this size: an effect's
// particle record (header included) must fit.
constexpr int32_t kParticleBlockBytes = 96;
// Live particles of all effects together. A constant rather than the Init
// argument, so that no caller can grow the per-draw key arrays past it.
constexpr int32_t kMaxTotalParticles = 2048;
// Effects listed at once. Temp entities and effect messages make them as
// fast as a server sends them, none goes before a frame simulates it, and
// each one is a renderable the leaf system holds among all the others:
// past this many a new effect is refused (one warning a level). Twice the
// particle budget, since no more effects than particles can show anything.
constexpr int32_t kMaxParticleEffects = 2 * kMaxTotalParticles;

// Particle materials the manager keeps by name. Model events and networked
// model indexes name them, each distinct name stays until the module ends,
// and the names sit in a tree of 16-bit indexes: past this many a new name
// is refused as an unknown one is (one warning a level). Far more than the
// effects of any level use.
constexpr int32_t kMaxParticleMaterials = 4096;

// The material that draws all particles of a group: a material page, or a
// particle material on its own.
class CParticleTextureGroup {
public:
    IMaterial* m_pPageMaterial = nullptr;  // borrowed from the material system
};

// A particle material: its rectangle (inset by half a texel) inside the
// material it is drawn with. Effects keep it as an opaque handle.
class CParticleSubTexture {
public:
    float m_tCoordMins[2] = {0.0f, 0.0f};  // u0, v0
    float m_tCoordMaxs[2] = {1.0f, 1.0f};  // u1, v1
    // The page's group, or m_DefaultGroup when the material is on its own.
    CParticleTextureGroup* m_pGroup = &m_DefaultGroup;
    CParticleTextureGroup m_DefaultGroup;
    IMaterial* m_pMaterial = nullptr;

    CParticleSubTexture() = default;
    // m_pGroup points into the object itself.
    CParticleSubTexture(const CParticleSubTexture&) = delete;
    CParticleSubTexture& operator=(const CParticleSubTexture&) = delete;
};

// Null for a null sub-texture (effects that set material variables).
IMaterial* ParticleMaterial_Get(const CParticleSubTexture* subTexture);

// The header of every particle; the effect's own fields follow it in the
// same block.
struct Particle {
    Particle* m_pPrev;  // circular list of the particle's material list
    Particle* m_pNext;
    CParticleSubTexture* m_pSubTexture;
    Vector m_Pos;
};

// The directional light lit particle materials read (seven floats).
struct ParticleLightInfo {
    Vector m_vPos;
    Vector m_vColor;
    float m_flIntensity = 0.0f;
};

// What the manager and a binding ask of an effect.
class IParticleEffect {
public:
    virtual ~IParticleEffect() = default;
    // Once per simulated frame, before the particles move.
    virtual void Update(float) {}
    // Before the material lists are drawn, with the matrix particle
    // positions go through.
    virtual void PrepareDrawPass(const Matrix4x4&) {}
    virtual bool IsSimulationWanted() = 0;
    virtual void SetSimulationWanted(bool wanted) = 0;
    virtual void StepParticles(CParticleSimulateIterator* iterator) = 0;
    virtual void DrawParticles(CParticleRenderIterator* iterator) = 0;
    // The manager has unlisted the effect.
    virtual void OnEffectRemoved() {}
    // The particle is unlinked and about to be freed.
    virtual void OnParticleFreed(Particle*) {}
    virtual const Vector& GetSortOrigin() = 0;
    virtual const Vector* GetParticlePoint(Particle* particle) { return &particle->m_Pos; }
    virtual const char* GetEffectName() { return "???"; }
};

using ParticleEffectFactory = IParticleEffect* (*)();

class CParticleMgr {
public:
    CParticleMgr();
    // Runs at module exit, when the leaf system may already be gone: effects
    // still listed are let go without a word to it. The client's shutdown
    // calls Term first, so normally nothing is left.
    virtual ~CParticleMgr();
    CParticleMgr(const CParticleMgr&) = delete;
    CParticleMgr& operator=(const CParticleMgr&) = delete;

    // Forgets everything of an earlier run, then keeps the material system;
    // always true. The particle limit is kMaxTotalParticles whatever is asked.
    bool Init(int32_t maxParticles, IMaterialSystem* materials);
    // Unlists every effect (their leaf-system entries removed) and frees the
    // material caches.
    void Term();

    // Lists the binding, ties it to the effect and registers it with the
    // leaf system. With kMaxParticleEffects listed it refuses instead: false,
    // the binding marked removed and left without a manager, so it makes no
    // particles and is never listed; the effect is not told.
    bool AddEffect(CParticleEffectBinding* binding, IParticleEffect* effect);
    // Unlists one effect, once; the effect may delete itself on the notice.
    void RemoveEffectBits(CParticleEffectBinding* binding);
    // Level end: every effect unlisted; materials stay cached. A new level
    // may warn of a full list again, of effects or of materials.
    void RemoveAllEffects();
    // The frame code's name for RemoveAllEffects.
    void DropAllEffects() { RemoveAllEffects(); }

    // Steps every effect by dt (at most 0.1 s), then removes the effects
    // flagged for removal.
    void Simulate(float dt);
    // The frame stage's name for Simulate.
    void Update(float dt) { Simulate(dt); }
    // Before each scene: bindings compare the code with their last draw's.
    void AdvanceFrameCode();
    // End of frame: drawn-this-frame becomes drawn-last-frame.
    void RollDrawnFlags();
    // The effects drawn by hand rather than by the leaf system.
    void DrawManualEffects();

    // The sub-texture for a particle material name (case-insensitive), found
    // once and kept until Term; null without a material system, when the
    // material system does not know the name, or when kMaxParticleMaterials
    // are kept already.
    CParticleSubTexture* FindParticleMaterial(const char* name);
    // Raised each time the sub-textures are freed: a caller that keeps a
    // sub-texture across frames looks it up again when this has moved.
    uint32_t MaterialGeneration() const { return m_nMaterialGeneration; }

    // For outside tools; an equal name is kept as a further entry.
    void RegisterEffectFactory(const char* className, ParticleEffectFactory factory);
    // "cl_particles_dump_effects".
    void DumpEffects();

    void GetDirectionalLight(ParticleLightInfo& out) const { out = m_DirectionalLight; }
    void SetDirectionalLight(const ParticleLightInfo& light) { m_DirectionalLight = light; }

    // Increasing numbers for recorded effects (read and increment).
    int32_t m_nCurrentParticleSystemId = 0;

    // ---- Read by bindings and effects ----
    int32_t LiveParticleCount() const { return m_nCurrentParticlesAllocated; }
    uint16_t FrameCode() const { return m_FrameCode; }
    bool IsSimulating() const { return m_bUpdatingEffects; }
    IMaterialSystem* MaterialSystem() const { return m_pMaterialSystem; }
    // Written by a binding just before its effect draws.
    Matrix4x4& ModelView() { return m_mModelView; }
    const Matrix4x4& ModelView() const { return m_mModelView; }
    CParticleSubTexture* DefaultSubTexture() { return &m_DefaultInvalidSubTexture; }
    int32_t EffectCount() const { return m_Effects.Count(); }
    // The binding listed last; null when none is.
    CParticleEffectBinding* NewestEffect() const {
        return m_Effects.Tail() == m_Effects.InvalidIndex() ? nullptr : m_Effects[m_Effects.Tail()];
    }
    // The listed bindings oldest first, for dumps and tests; null outside
    // 0..count-1. Walks the list.
    CParticleEffectBinding* EffectAt(int32_t n) const {
        for (uint16_t i = m_Effects.Head(); i != m_Effects.InvalidIndex(); i = m_Effects.Next(i))
            if (n-- == 0) return m_Effects[i];
        return nullptr;
    }
    int32_t FactoryCount() const { return m_Factories.Count(); }
    int32_t FactoryCount(const char* className) const;
    int32_t PageCount() const { return m_PageMaterials.Count(); }

private:
    friend class CParticleEffectBinding;

    // Unlists every effect and tells it; the leaf system is told only while
    // it is known to exist.
    void UnlistAllEffects(bool leafSystemAlive);
    void FreeMaterials();

    struct SubTextureEntry {
        const char* name;  // owned (heap copy); a lookup key borrows
        CParticleSubTexture* subTexture;
    };
    struct FactoryEntry {
        const char* className;
        ParticleEffectFactory factory;
    };
    static bool SubTextureLess(const SubTextureEntry& a, const SubTextureEntry& b);
    static bool FactoryLess(const FactoryEntry& a, const FactoryEntry& b);

    // The budget: a block, or null when the limit is reached or the
    // overflow test refuses.
    Particle* AllocParticleBlock(int32_t size);
    void FreeParticleBlock(Particle* particle);
    CParticleTextureGroup* FindOrAddPage(IMaterial* pageMaterial);

    int32_t m_nCurrentParticlesAllocated = 0;
    ParticleLightInfo m_DirectionalLight;
    uint16_t m_FrameCode = 1;
    bool m_bUpdatingEffects = false;
    CUtlLinkedList<CParticleEffectBinding*, uint16_t> m_Effects;
    // An effect has been refused for kMaxParticleEffects this level.
    bool m_bWarnedEffectsFull = false;
    // The same for a material name past kMaxParticleMaterials, and for a
    // binding's material lists past their bound.
    bool m_bWarnedMaterialsFull = false;
    bool m_bWarnedMaterialListsFull = false;
    IMaterialSystem* m_pMaterialSystem = nullptr;
    Matrix4x4 m_mModelView;
    CUtlVector<CParticleTextureGroup*> m_PageMaterials;  // owned
    CUtlRedBlackTree<SubTextureEntry, uint16_t> m_SubTextures;
    CParticleSubTexture m_DefaultInvalidSubTexture;
    uint32_t m_nMaterialGeneration = 0;
    CUtlRedBlackTree<FactoryEntry, uint16_t> m_Factories;
};

CParticleMgr* ParticleMgr();

// Registers a factory with the manager at load.
class CParticleEffectFactoryRegistration {
public:
    CParticleEffectFactoryRegistration(const char* className, ParticleEffectFactory factory) {
        ParticleMgr()->RegisterEffectFactory(className, factory);
    }
};
