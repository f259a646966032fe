// The light a player shines ahead, and a vehicle's headlight. Each frame
// "r_newflashlight" picks the style: a projected, shadow-casting light that
// the client shadow manager owns, or an old-style dynamic light placed where
// a trace along the view ends. Switching styles releases what the other
// style held.
#pragma once
#include <cstdint>

#include "engine/enginerender.h"
#include "frame/tracefilters.h"
#include "lattice/convar.h"
#include "math/vector.h"
#include "render/clientshadowmgr.h"

// Lets the light pass its owner's kind: players, view models, and the
// debris and interactive-debris collision groups.
class CTraceFilterSkipPlayerAndViewModel : public CTraceFilter {
public:
    static constexpr int32_t kCollisionGroupDebris = 1;
    static constexpr int32_t kCollisionGroupInteractiveDebris = 3;

    virtual ~CTraceFilterSkipPlayerAndViewModel() = default;
    // An object the client has no entity for (world geometry, a static
    // prop) blocks the light: nothing is known that would let it through.
    bool ShouldHitEntity(IHandleEntity* entity, int32_t contentsMask) override;
    const char* GetFilterClassName() const override { return "CTraceFilterSkipPlayerAndViewModel"; }
};

class CFlashlightEffect {
public:
    // Below this DirectX support level the projected style is unavailable.
    static constexpr int32_t kProjectedSupportLevel = 70;
    static constexpr float kOldStyleRadius = 80.0f;
    // Old style: full brightness up to this far, then falling off (units).
    static constexpr float kOldStyleFullDistance = 500.0f;
    static constexpr float kOldStyleLife = 0.2f;  // s; refreshed every frame
    // Projected style: the light's start is pulled back from a wall nearer
    // than this, easing by this fraction a frame.
    static constexpr float kBackOffReach = 128.0f;
    static constexpr float kBackOffRate = 0.3f;
    static constexpr float kTraceHalfSize = 4.0f;
    static constexpr uint32_t kOffsetTraceMask = 0x200400B;
    static constexpr uint32_t kLightTraceMask = 0x2004083;
    static constexpr uint32_t kOldStyleTraceMask = 0xFFFFFFFFu;

    explicit CFlashlightEffect(int32_t entityIndex = 0);
    virtual ~CFlashlightEffect();
    CFlashlightEffect(const CFlashlightEffect&) = delete;
    CFlashlightEffect& operator=(const CFlashlightEffect&) = delete;

    void TurnOn();
    // The owners' name for turning the light on.
    void SwitchOn() { TurnOn(); }
    // Places the light for this frame; does nothing while off.
    virtual void RefreshLight(const Vector& position, const Vector& forward, const Vector& right,
                              const Vector& up, float distance);

    bool IsOn() const { return m_bIsOn; }
    int32_t EntityIndex() const { return m_nEntityIndex; }
    ShadowHandle ProjectedLight() const { return m_FlashlightHandle; }
    const dlight_t* DynamicLight() const { return m_pPointLight; }
    float DistanceBackOff() const { return m_flDistMod; }

protected:
    void UpdateProjected(const Vector& position, const Vector& forward, const Vector& right, const Vector& up);
    void UpdateOld(const Vector& position, const Vector& forward, float distance);
    // Creates the projected light or updates it (unless locked), then asks
    // for its texture to be refreshed.
    void SubmitProjected(const ProjectedLightState& state, bool honourLock);
    void ReleaseProjected();
    void ReleaseDynamic();

    bool m_bIsOn = false;
    int32_t m_nEntityIndex = 0;  // key of the dynamic light
    ShadowHandle m_FlashlightHandle = SHADOW_HANDLE_INVALID;
    dlight_t* m_pPointLight = nullptr;  // engine record, not owned
    float m_flDistMod = 1.0f;           // units the projected light starts behind its start point
};

// A vehicle's headlight: always projected, wide, and placed where the
// caller's vectors reach.
class CHeadlightEffect : public CFlashlightEffect {
public:
    static constexpr float kHorizontalFov = 90.0f;  // degrees
    static constexpr float kVerticalFov = 75.0f;

    CHeadlightEffect() : CFlashlightEffect(0) {}
    ~CHeadlightEffect() override = default;

    // A new headlight, off; null when it cannot be made.
    static CHeadlightEffect* Create();
    // Tests: the next n creations fail, as an exhausted allocator would.
    static void FailNextCreations(int32_t n);

    // The distance is not used.
    void RefreshLight(const Vector& position, const Vector& forward, const Vector& right, const Vector& up,
                      float distance) override;
};

extern ConVar r_newflashlight;
extern ConVar r_flashlightlockposition;
extern ConVar r_flashlightfov;
extern ConVar r_flashlightoffsetx;
extern ConVar r_flashlightoffsety;
extern ConVar r_flashlightoffsetz;
extern ConVar r_flashlightnear;
extern ConVar r_flashlightfar;
extern ConVar r_flashlightconstant;
extern ConVar r_flashlightlinear;
extern ConVar r_flashlightquadratic;
extern ConVar r_flashlightvisualizetrace;
