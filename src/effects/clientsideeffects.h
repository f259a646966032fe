// The four kinds of client-side effect and the calls that queue them:
// a spinning, fading quad; a fixed strip with a countdown; a strip that
// races along a direction (the tracer streak); and a strip whose ends move
// while its width and alpha change over its life. Each holds one reference
// on its material from creation until it is destroyed.
#pragma once
#include <cstdint>

#include "effects/effectslist.h"
#include "math/vector.h"

class IMaterial;

// Quad flags: bend the scale or the alpha ramp by its bias.
constexpr uint32_t FXQUAD_BIAS_SCALE = 0x1;
constexpr uint32_t FXQUAD_BIAS_ALPHA = 0x2;

// Static-line flags: two other texture layouts of the strip.
constexpr uint32_t FXSTATICLINE_FLIP_HORIZONTAL = 0x1;
constexpr uint32_t FXSTATICLINE_FLIP_VERTICAL = 0x2;

// The texture group client effects find their materials in.
constexpr const char* kClientEffectTextureGroup = "ClientEffect textures";
// The profiler's budget group particle and client effects are timed under.
constexpr const char* kParticleEffectBudgetGroup = "Particle/Effect Rendering";

struct FXQuadData {
    uint32_t m_uiFlags = 0;
    IMaterial* m_pMaterial = nullptr;  // one reference, handed to the effect
    Vector m_vecOrigin;
    Vector m_vecNormal;  // the way the quad faces
    float m_flStartScale = 0.0f;
    float m_flEndScale = 0.0f;
    float m_flLifeTime = 0.0f;  // seconds
    float m_flElapsed = 0.0f;   // seconds, 0 at creation
    float m_flStartAlpha = 0.0f;  // 0..1
    float m_flEndAlpha = 0.0f;    // 0..1
    Vector m_Color;               // r, g, b 0..1
    float m_flYaw = 0.0f;         // degrees
    float m_flYawSpeed = 0.0f;    // degrees per second
    float m_flScaleBias = 0.0f;
    float m_flAlphaBias = 0.0f;
};

struct FXLineData {
    Vector m_vecStart;
    Vector m_vecEnd;
    Vector m_vecStartVelocity;  // units per second
    Vector m_vecEndVelocity;
    float m_flStartAlpha = 0.0f;  // 0..1
    float m_flEndAlpha = 0.0f;
    float m_flStartWidth = 0.0f;
    float m_flEndWidth = 0.0f;
    float m_flLifeTime = 0.0f;  // seconds
    float m_flElapsed = 0.0f;   // the effect starts it at 0
    IMaterial* m_pMaterial = nullptr;  // one reference, handed to the effect
};

class CFXQuad final : public CClientSideEffect {
public:
    explicit CFXQuad(const FXQuadData& data);
    ~CFXQuad() override;

    void Draw(double frameTime) override;
    const char* GetName() override { return m_pszName; }
    bool IsActive() override { return m_FXData.m_flElapsed < m_FXData.m_flLifeTime; }
    void Destroy() override;
    virtual void Update(double frameTime);

    const FXQuadData& Data() const { return m_FXData; }

private:
    FXQuadData m_FXData;
};

class CFXStaticLine final : public CClientSideEffect {
public:
    // Finds the material in the client-effect group and holds a reference.
    CFXStaticLine(const char* name, const Vector& start, const Vector& end, float width, float lifeTime,
                  const char* materialName, uint32_t flags);
    ~CFXStaticLine() override;

    void Draw(double frameTime) override;
    const char* GetName() override { return m_pszName; }
    bool IsActive() override { return m_flRemaining > 0.0f; }
    void Destroy() override;
    virtual void Update(double frameTime);

    IMaterial* Material() const { return m_pMaterial; }
    float Remaining() const { return m_flRemaining; }

private:
    IMaterial* m_pMaterial = nullptr;
    Vector m_vecStart;
    Vector m_vecEnd;
    uint32_t m_uiFlags = 0;
    float m_flRemaining = 0.0f;  // seconds
    float m_flHalfWidth = 0.0f;
};

class CFXDiscreetLine final : public CClientSideEffect {
public:
    // Finds the material in the client-effect group and holds a reference.
    // A clip length of 0 lets the streak run on without end.
    CFXDiscreetLine(const char* name, const Vector& start, const Vector& direction, float speed, float length,
                    float clipLength, float width, float lifeTime, const char* materialName);
    ~CFXDiscreetLine() override;

    void Draw(double frameTime) override;
    const char* GetName() override { return m_pszName; }
    bool IsActive() override { return m_flRemaining > 0.0f; }
    void Destroy() override;
    virtual void Update(double frameTime);

    IMaterial* Material() const { return m_pMaterial; }
    float Remaining() const { return m_flRemaining; }
    float Speed() const { return m_flSpeed; }
    float Length() const { return m_flLength; }
    float ClipLength() const { return m_flClipLength; }
    float Width() const { return m_flWidth; }
    const Vector& Start() const { return m_vecStart; }
    const Vector& Direction() const { return m_vecDirection; }

private:
    IMaterial* m_pMaterial = nullptr;
    float m_flRemaining = 0.0f;  // seconds
    Vector m_vecStart;
    Vector m_vecDirection;    // unit length expected
    float m_flSpeed = 0.0f;   // units per second
    float m_flElapsed = 0.0f;  // seconds
    float m_flClipLength = 0.0f;
    float m_flWidth = 0.0f;
    float m_flLength = 0.0f;
};

class CFXLine final : public CClientSideEffect {
public:
    CFXLine(const char* name, const FXLineData& data);
    ~CFXLine() override;

    void Draw(double frameTime) override;
    const char* GetName() override { return m_pszName; }
    bool IsActive() override { return m_FXData.m_flElapsed < m_FXData.m_flLifeTime; }
    void Destroy() override;
    virtual void Update(double frameTime);

    const FXLineData& Data() const { return m_FXData; }

private:
    FXLineData m_FXData;
};

// The queue calls refuse (queue nothing, and let go of a material reference
// the record hands over) a life that is not a positive number of seconds up
// to 4096 and a position, direction, speed or scale that is not finite:
// such an effect would divide by zero or never expire.
void FX_QueueQuad(const FXQuadData& data);
void FX_QueueQuad(const Vector& origin, const Vector& normal, float startScale, float endScale, float scaleBias,
                  float startAlpha, float endAlpha, float alphaBias, float yaw, float yawSpeed,
                  const Vector& color, float lifeTime, const char* materialName, uint32_t flags);
void FX_QueueLine(const FXLineData& data);
void FX_QueueDiscreetLine(const Vector& start, const Vector& direction, float speed, float length,
                          float clipLength, float width, float lifeTime, const char* materialName);

// True when every component is a finite number.
bool FX_IsFiniteVector(const Vector& v);
