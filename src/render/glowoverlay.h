// Glow overlays: screen-facing sprite quads drawn 100 units in front of the
// eye toward a light or the sun, scaled by how much of the light is visible.
// Every active overlay sits in one global list that the scene passes draw
// once per view; overlays in the 3-D sky box are measured from the sky pass.
#pragma once
#include <cstdint>

#include "effects/pixelvis.h"
#include "frame/gamesystem.h"
#include "lattice/convar.h"
#include "lattice/utllinkedlist.h"
#include "math/vector.h"

class IMaterial;

class CGlowOverlay {
public:
    static constexpr int32_t kMaxSprites = 4;

    struct Sprite {
        Vector color;           // 0..1 per channel
        float horzSize = 1.0f;  // units of size; 70..150 world units each when drawn
        float vertSize = 1.0f;
        IMaterial* material = nullptr;  // found on first draw; the material system's
    };

    CGlowOverlay();
    virtual ~CGlowOverlay();
    CGlowOverlay(const CGlowOverlay&) = delete;
    CGlowOverlay& operator=(const CGlowOverlay&) = delete;

    // False makes the next drawing pass delete the overlay.
    virtual bool ShouldKeep() { return true; }
    // The sprite's size and colour as seen at `dot` (the cosine between the
    // view's forward and the direction to the glow).
    virtual void ComputeSpriteColorAndSize(float dot, const Sprite& sprite, float* width, float* height,
                                           Vector* color);
    // The quad's centre, 100 units along `direction`, and its half axes.
    virtual void ComputeBasis(const Vector& direction, float width, float height, Vector* centre, Vector* up,
                              Vector* right);
    // cache: measure the obstruction only once for a run of views.
    virtual void Draw(bool cache);

    // Listed (once) and drawn from now on. False when the list is full: the
    // overlay stays unlisted and inactive, and an overlay handed to the list
    // to own must then be deleted by its maker.
    bool Activate();
    // Hands a newly made overlay to the list to own and activates it; one
    // the full list cannot take is deleted. Null when it was dropped.
    static CGlowOverlay* ActivateOwned(CGlowOverlay* overlay);
    // Hidden; stays listed.
    void Deactivate();

    static void DrawOverlays(bool cache);
    static void UpdateSkyOverlays(float skyFarPlane, bool cache);

    // The direction from the eye to the glow, unit length.
    Vector DirectionToGlow() const;

    Vector m_vPos;                       // world point, when not directional
    uint8_t m_bDirectional = 0;          // a fixed direction from every eye (the sun)
    Vector m_vDirection;                 // unit length, when directional
    uint8_t m_bInSky = 0;                // belongs to the 3-D sky box
    float m_skyObstructionScale = 1.0f;  // 0..1, measured from the sky pass
    Sprite m_Sprites[kMaxSprites];
    int32_t m_nSprites = 0;      // 0..4
    float m_flProxySize = 2.0f;  // pixel-visibility proxy, world units
    float m_flHDRColorScale = 1.0f;
    float m_flGlowObstructionScale = 0.0f;  // current visibility 0..1
    uint8_t m_bCacheGlowObstruction = 0;    // measured already in this run of views
    uint8_t m_bCacheSkyObstruction = 0;
    uint8_t m_bActivated = 0;
    uint16_t m_ListIndex = 0xFFFF;  // in the global list; 0xFFFF when not listed
    PixelVisHandle m_queryHandle = 0;

protected:
    void UpdateGlowVisibility(const Vector& direction, bool cache);
    void UpdateSkyGlowVisibility(float skyFarPlane, bool cache);
    float ComputeProxyAspect() const;
    // The quad: corners centre -r +u, +r +u, +r -u, -r -u with texture
    // coordinates (0,1) (1,1) (1,0) (0,0).
    static void DrawQuad(IMaterial* material, const Vector& centre, const Vector& up, const Vector& right,
                         const Vector& color);
};

// Drawn with the refracting material "sun/overlay", only while looked at.
class CWarpOverlay : public CGlowOverlay {
public:
    void Draw(bool cache) override;
};

class CGlowOverlaySystem : public CAutoGameSystem {
public:
    CGlowOverlaySystem() : CAutoGameSystem("CGlowOverlaySystem") {}
    ~CGlowOverlaySystem() override;
    // Deletes every listed overlay: their owners are gone with the level.
    void LevelShutdownAfterEntities() override;

    // Only a draw or the level's end empties the list, and every overlay
    // drawn takes a pixel-visibility set: the list keeps to half the sets,
    // so that beams' halos and sprites still find one while it is full.
    static constexpr int32_t kMaxGlowOverlays = CPixelVisibilitySystem::kMaxSets / 2;

    CUtlLinkedList<CGlowOverlay*, uint16_t> m_GlowOverlays;  // not owned, except at level end
    bool m_bWarnedFull = false;                              // the full-list warning was given in this level
};

CGlowOverlaySystem& GlowOverlaySystem();

// cos(40 degrees): glows farther off the view axis than this are dark.
extern const float g_flOverlayRange;

extern ConVar cl_sun_decay_rate;
extern ConVar cl_ShowSunVectors;
