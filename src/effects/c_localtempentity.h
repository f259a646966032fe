// A local temporary entity: a short-lived animated entity that only this
// client knows of (a gib, a shell casing, a bubble, a sprite). It lives in
// the temp-entity manager's pool, moves, bounces, animates and fades by its
// own per-frame step, and is drawn through the leaf system like any other
// renderable.
#pragma once
#include <cstdint>

#include "animation/c_baseanimating.h"
#include "math/vector.h"
#include "render/spriterenderer.h"

// What the flag word of a local temp entity means to its step and drawing.
enum TempEntFlagBits : int32_t {
    kTentSineWave = 0x1,            // sways around its base x, y
    kTentGravity = 0x2,             // full gravity
    kTentRotate = 0x4,              // turns by its angular velocity
    kTentHalfGravity = 0x8,         // half gravity
    kTentPieceMark = 0x10,          // marked on some break pieces; nothing here reads it
    kTentCollideWorld = 0x20,       // stops and bounces on the world
    kTentFlicker = 0x40,            // a short orange light on its flicker frame
    kTentFadeOut = 0x80,            // fades after its die time instead of vanishing
    kTentAnimate = 0x100,           // plays the sprite; dies after the last frame
    kTentSpiral = 0x400,            // wobbles as it moves
    kTentCycleFrames = 0x800,       // cycles the sprite at 10 frames a second for ever
    kTentCollideAll = 0x1000,       // stops and bounces on the world and on entities
    kTentPersist = 0x2000,          // kept even while it cannot be drawn
    kTentCollideKill = 0x4000,      // dies at its first collision
    kTentAttached = 0x8000,         // follows a player
    kTentAnimateLoop = 0x10000,     // loops the animation of kTentAnimate
    kTentGrow = 0x20000,            // grows by half a unit of scale a second
    kTentWindDrift = 0x200000,      // drifts towards the map wind
    kTentNeverDie = 0x400000,       // lives until its die time is set to 0
    kTentViewFade = 0x800000,       // fades as the view looks along its surface
    kTentRegroupOnHit = 0x1000000,  // takes the ordinary group at its first collision
    kTentSkipOwner = 0x2000000,     // the entity trace passes through the owner
};

// The render group that stands for "whatever group the entity's kind and
// blend choose".
constexpr int32_t kTempEntOwnKindGroup = 5;

class C_LocalTempEntity;
// Draws an entity in place of the ordinary studio drawing; the draw result.
using TempEntDrawFn = int32_t (*)(C_LocalTempEntity* entity, int32_t flags);

class C_LocalTempEntity : public C_BaseAnimating, public C_SpriteRenderer {
public:
    C_LocalTempEntity() = default;
    ~C_LocalTempEntity() override = default;

    const char* GetClassTypeName() const override { return "C_LocalTempEntity"; }
    int32_t DrawModel(int32_t flags) override;
    int32_t DrawStudioModel(int32_t flags) override;

    // ---- The class's own operations, in this order ----
    // Fresh state for a new life with `model`, starting at `startTime`.
    virtual void Prepare(const model_t* model, float startTime);
    // False once the entity has lived out its time (and faded, with
    // kTentFadeOut).
    virtual bool IsActive();
    // One step of `frameTime` seconds; false when the entity ended itself
    // (its sprite animation ran out).
    virtual bool Frame(float frameTime, int32_t flickerCounter);

    // ---- Fields, in this order ----
    TempEntDrawFn m_customDraw = nullptr;          // null: the ordinary drawing
    int32_t m_flags = 0;                           // TempEntFlagBits
    float m_dieTime = 0.0f;                        // client time, seconds
    float m_lastFrame = 0.0f;                      // the highest sprite frame
    float m_waveBaseX = 0.0f, m_waveBaseY = 0.0f;  // sine-wave base
    float m_fadeSpeed = 0.5f;                      // alpha lost per second past the die time, as a share
    float m_bounceFactor = 1.0f;                   // velocity kept at a bounce
    int32_t m_hitSound = 0;                        // bounce-sound type; 0 none
    int32_t m_priority = 0;                        // kTempEntPriorityLow or kTempEntPriorityHigh
    int16_t m_attachedPlayer = -1;                 // attached player; -1 none
    Vector m_attachOffset;                         // from the attached player's origin
    QAngle m_angularVelocity;                      // degrees per second
    int32_t m_renderAmount = 0;                    // 0..255, the alpha fading starts from
    Vector m_surfaceNormal;                        // surface the view-angle fading compares with
    float m_scale = 0.0f;                          // sprite scale; also the sine-wave amplitude
    int32_t m_flickerFrame = 0;                    // 0..31
    float m_frameRate = 0.0f;                      // frames per second
    float m_frame = 0.0f;                          // current sprite frame
    int32_t m_renderGroup = kTempEntOwnKindGroup;
    Vector m_velocity;    // units per second
    Vector m_prevOrigin;  // where the current step started

private:
    // Moves by the flags' motion; the attached player's place for
    // kTentAttached.
    void StepPosition(float frameTime, float now);
    // Collision against the world (and entities); true when something was
    // hit (the entity may have been told to die).
    bool StepCollision(float frameTime, float gravityStep);
};

constexpr int32_t kTempEntPriorityLow = 0;
constexpr int32_t kTempEntPriorityHigh = 1;
// The dynamic-light key of every flicker light.
constexpr int32_t kTempEntFlickerLightKey = 0x10000000;
