// Particle effects: the counted base every emitter derives from, and the
// simple emitter whose particles fly, spin, fade, grow and die by a few
// overridable ramps.
#pragma once
#include <cstdint>

#include "effects/particleeffectbinding.h"
#include "effects/particlemgr.h"
#include "math/vector.h"

// Particle materials as emitters keep them: null when none was found.
using PMaterialHandle = CParticleSubTexture*;

// A counted pointer: taking an object adds a reference, dropping or
// replacing it releases one.
template <class T>
class CSmartPtr {
public:
    CSmartPtr() = default;
    CSmartPtr(T* object) : m_pObject(object) {  // NOLINT: implicit, as a raw pointer would be
        if (m_pObject) m_pObject->AddRef();
    }
    CSmartPtr(const CSmartPtr& other) : CSmartPtr(other.m_pObject) {}
    CSmartPtr(CSmartPtr&& other) noexcept : m_pObject(other.m_pObject) { other.m_pObject = nullptr; }
    ~CSmartPtr() {
        if (m_pObject) m_pObject->Release();
    }
    CSmartPtr& operator=(T* object) {
        if (object) object->AddRef();
        T* old = m_pObject;
        m_pObject = object;
        if (old) old->Release();
        return *this;
    }
    CSmartPtr& operator=(const CSmartPtr& other) { return *this = other.m_pObject; }
    CSmartPtr& operator=(CSmartPtr&& other) noexcept {
        if (this != &other) {
            T* old = m_pObject;
            m_pObject = other.m_pObject;
            other.m_pObject = nullptr;
            if (old) old->Release();
        }
        return *this;
    }
    template <class U>
    operator CSmartPtr<U>() const {  // NOLINT: a pointer to a derived class converts
        return CSmartPtr<U>(m_pObject);
    }

    T* operator->() const { return m_pObject; }
    T& operator*() const { return *m_pObject; }
    explicit operator bool() const { return m_pObject != nullptr; }
    T* Get() const { return m_pObject; }
    // Hands the held reference to the caller, who releases it later.
    T* Detach() {
        T* object = m_pObject;
        m_pObject = nullptr;
        return object;
    }

private:
    T* m_pObject = nullptr;
};

// Effect flags.
enum : uint32_t {
    PARTICLE_EFFECT_FLAG_DELETE_WHEN_UNREFERENCED = 0x2,
    PARTICLE_EFFECT_FLAG_KEEP_WHEN_EMPTY = 0x4,
};

// Effects are listed with the manager from construction on. One flagged
// delete-when-unreferenced is deleted once its last reference and its last
// particle are gone, or when the manager removes it; a holder of a counted
// pointer keeps it alive past such a removal until it lets go. One the
// manager refuses (its list full) makes no particles and, flagged so, is
// deleted by its last Release.
class CParticleEffect : public IParticleEffect {
public:
    // ---- IParticleEffect ----
    bool IsSimulationWanted() override { return m_bSimulate; }
    void SetSimulationWanted(bool wanted) override { m_bSimulate = wanted; }
    void OnEffectRemoved() override;
    void OnParticleFreed(Particle* particle) override;
    const Vector& GetSortOrigin() override { return m_vSortOrigin; }
    const char* GetEffectName() override { return m_pDebugName; }

    virtual const char* GetClassName() const { return "CParticleEffect"; }
    virtual void SetBBoxPadding(float padding) { m_ParticleEffect.SetBBoxPadding(padding); }

    void AddRef() { ++m_RefCount; }
    void Release();
    int32_t GetRefCount() const { return m_RefCount; }

    void SetDeleteWhenUnreferenced(bool on);
    void SetKeepWhenEmpty(bool on);
    uint32_t EffectFlags() const { return m_Flags; }
    // With automatic bounds the point grows the box and becomes the sort
    // origin only when the box moved.
    void SetSortOrigin(const Vector& point);
    void SetDepthSortPoint(const Vector& point) { SetSortOrigin(point); }
    // Null while the binding has no manager.
    PMaterialHandle FindParticleMaterial(const char* name);
    void SetDrawnManually(bool on) { m_ParticleEffect.SetDrawnManually(on); }

    CParticleEffectBinding& GetBinding() { return m_ParticleEffect; }
    const CParticleEffectBinding& GetBinding() const { return m_ParticleEffect; }
    const char* DebugName() const { return m_pDebugName; }

    // -1 while the effect is not recorded for tools.
    int32_t m_nToolParticleEffectId = -1;

    // Effects alive now, across the module.
    static int32_t LiveCount();

protected:
    explicit CParticleEffect(const char* debugName);
    ~CParticleEffect() override;
    CParticleEffect(const CParticleEffect&) = delete;
    CParticleEffect& operator=(const CParticleEffect&) = delete;

    const char* m_pDebugName;  // not owned: a literal
    CParticleEffectBinding m_ParticleEffect;
    Vector m_vSortOrigin;
    uint32_t m_Flags = PARTICLE_EFFECT_FLAG_DELETE_WHEN_UNREFERENCED;
    bool m_bSimulate = true;

private:
    int32_t m_RefCount = 0;
    // The manager let the effect go while counted pointers held it: the last
    // Release deletes it.
    bool m_bRemovedWhileReferenced = false;
};

// The particle of the simple emitters.
struct SimpleParticle : public Particle {
    Vector m_vecVelocity;       // units/s
    float m_flRoll;             // radians
    float m_flDieTime;          // seconds of life
    float m_flLifetime;         // seconds lived so far
    uint8_t m_uchColor[3];      // 0..255
    uint8_t m_uchStartAlpha;    // 0..255
    uint8_t m_uchEndAlpha;
    uint8_t m_uchStartSize;     // half-widths, world units
    uint8_t m_uchEndSize;
    uint8_t m_iFlags;           // SIMPLE_PARTICLE_FLAG_*
    float m_flRollDelta;        // radians/s
};
static_assert(sizeof(SimpleParticle) <= kParticleBlockBytes, "a simple particle fits the manager's block");
static_assert(sizeof(void*) != 4 || sizeof(SimpleParticle) == 60, "the 32-bit layout other code sizes against");
enum : uint8_t { SIMPLE_PARTICLE_FLAG_WINDBLOWN = 0x1 };

// The older names the entity code uses.
using BasicParticle = SimpleParticle;

// Life fraction 0..1 of a particle: a die time of 0 or less (or NaN) counts
// as fully lived rather than dividing by it.
inline float ParticleLifeFraction(float lifetime, float dieTime) {
    if (!(dieTime > 0.0f)) return 1.0f;
    return lifetime / dieTime;
}
// A 0..1 colour or alpha as a byte, round(value x 254.9); NaN gives 0 and
// values outside 0..1 clamp.
uint8_t ParticleColorByte(float value);

// A 0..255 colour or alpha as a byte, rounded to nearest; NaN and values at
// or below 0 give 0, values at or above 255 give 255.
uint8_t ParticleRoundedByte(float value);
// One view-space particle quad at depth z: corner k at (corners[k][0],
// corners[k][1]) takes the sub-texture's (u0, v1), (u0, v0), (u1, v0), (u1, v1)
// in turn (the whole texture without one), every vertex the one colour and,
// when given, the normal.
void WriteParticleQuad(CMeshWriter& writer, const CParticleSubTexture* sub, const float (&corners)[4][2], float z,
                       uint8_t r, uint8_t g, uint8_t b, uint8_t a, const Vector* normal = nullptr);

// The view-space fade of a point between a near and a far window, 0..1.
float ComputeDepthFade(const Vector& viewPoint, float nearStart, float nearEnd, float farStart, float farEnd);
// A view-facing quad of half-size h rolled by roll radians, around the
// view-space centre; colour components and alpha 0..1.
void DrawParticleQuadColorSizeRoll(const ParticleDrawContext& context, const Vector& center, const Vector& color,
                                   float alpha, float halfSize, float roll);
// The first three rows of the draw matrix applied to a point.
Vector TransformParticlePoint(const Matrix4x4& m, const Vector& p);

class CSimpleEmitter : public CParticleEffect {
public:
    // The game's emitter (simple_emitter) with one reference.
    static CSmartPtr<CSimpleEmitter> Create(const char* debugName);

    const char* GetClassName() const override { return "CSimpleEmitter"; }
    void SetNearFadeRange(float start, float end) {
        m_flNearFadeStart = start;
        m_flNearFadeEnd = end;
    }
    float NearFadeStart() const { return m_flNearFadeStart; }
    float NearFadeEnd() const { return m_flNearFadeEnd; }

    // A particle of size bytes (at most the manager's block) at the
    // position; its own fields start zero for the caller to fill. Null when
    // the budget refuses.
    SimpleParticle* AddSimpleParticle(int32_t size, PMaterialHandle material, const Vector& position);
    SimpleParticle* AddBasicParticle(PMaterialHandle material, const Vector& position) {
        return AddSimpleParticle(static_cast<int32_t>(sizeof(SimpleParticle)), material, position);
    }
    // Still, black, opaque, of one size, living dieTime seconds.
    SimpleParticle* AddDefaultParticle(PMaterialHandle material, const Vector& position, float dieTime,
                                       uint8_t size);

    void StepParticles(CParticleSimulateIterator* iterator) override;
    void DrawParticles(CParticleRenderIterator* iterator) override;

    // ---- Ramps ----
    virtual float RampAlpha(const SimpleParticle* particle);
    virtual float RampScale(const SimpleParticle* particle);
    virtual float RampRoll(SimpleParticle* particle, float dt);
    // Wind drift for particles flagged windblown.
    virtual void RampVelocity(SimpleParticle* particle, float dt);
    virtual const Vector& RampColour(const SimpleParticle* particle);

protected:
    explicit CSimpleEmitter(const char* debugName);

    float m_flNearFadeStart = 16.0f;  // view depth, units
    float m_flNearFadeEnd = 64.0f;
};

// The game's emitter: fades over the far window (12000 to 16000 units of
// view depth) as well as the near one. Every simple emitter the client makes
// through CSimpleEmitter::Create or the "CSimpleEmitter" and "simple_emitter"
// factories is one. It lives beside its base rather than with the game's
// other emitters because the effects' local-space emitter derives from it.
class simple_emitter : public CSimpleEmitter {
public:
    explicit simple_emitter(const char* debugName);
    const char* GetClassName() const override { return "simple_emitter"; }
    void DrawParticles(CParticleRenderIterator* iterator) override;

    float m_flFarFadeStart = 12000.0f;
    float m_flFarFadeEnd = 16000.0f;
};

// Moves the horizontal velocity toward the wind's by `step`, never past it:
// how wind-blown particles pick up the map wind.
void RampHorizontalVelocityToward(Vector& velocity, const Vector& wind, float step);
