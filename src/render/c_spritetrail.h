// The networked sprite trail ("env_spritetrail", "CSpriteTrail"): a sprite
// that leaves a fading ribbon behind itself. Each frame it drops a point
// into a fixed ring when it has moved, and it draws the ring's points plus
// its current position as one beam strip textured with its sprite. A trail
// in the 3-D sky box keeps its points in place when the sky box's origin or
// scale changes.
#pragma once
#include <cstdint>

#include "math/vector.h"
#include "render/c_sprite.h"

DECLARE_NET_RECV_TABLE(DT_SpriteTrail)

struct TrailPoint_t {
    Vector m_vecScreenPos;          // world position
    float m_flDieTime = 0.0f;       // client time the point expires
    float m_flTexCoord = 0.0f;      // texture coordinate along the trail
    float m_flWidthVariance = 0.0f;  // world units added to this point's width

    static datadesc_t* DataDescription();
};

class C_SpriteTrail : public C_Sprite {
public:
    // Points the ring holds; a new point past this replaces the oldest.
    static constexpr int32_t kMaxPoints = 64;
    // A point is added only after a move of more than this (squared units):
    // a still trail holds one point.
    static constexpr float kMinStepDistSqr = 4.0f;

    C_SpriteTrail();

    NetClassEntry* GetNetClassEntry() override;
    const char* GetClassTypeName() const override { return "CSpriteTrail"; }  // 13
    const char* GetTypeLabel() const override { return "C_SpriteTrail"; }     // 16
    datadesc_t* GetSaveFieldList() override;

    void LoadAssets() override;
    void BeforeDataUpdate(int32_t updateType) override;
    void OnDataChanged(int32_t updateType) override;
    void RunClientThink() override;
    void GetDrawBounds(Vector& mins, Vector& maxs) override;
    int32_t DrawModel(int32_t flags) override;

    static IClientNetworkable* CreateNetworked(int32_t entityIndex, int32_t serial);
    static C_BaseEntity* CreateFromMap();

    // Point i, 0 the oldest; i must be below the count.
    TrailPoint_t& PointAt(int32_t i) { return m_vecSteps[(m_nFirstStep + i) % kMaxPoints]; }
    const TrailPoint_t& PointAt(int32_t i) const { return m_vecSteps[(m_nFirstStep + i) % kMaxPoints]; }
    // Drops a point at the render origin when the time has come and the
    // trail moved, then grows the bounds around the points.
    void UpdateTrail();
    void UpdateBoundingBox();

    // ---- Networked ----
    float m_flLifeTime = 0.0f;             // seconds a point lives
    float m_flStartWidth = 0.0f;           // width of a new point
    float m_flEndWidth = -1.0f;            // width of an expiring point; negative: the start width throughout
    float m_flStartWidthVariance = 0.0f;   // a new point's width varies by up to this either way
    float m_flTextureRes = 0.0f;           // texture coordinate per unit of trail length
    float m_flMinFadeLength = 0.0f;        // units over which the tail end fades in
    Vector m_vecSkyboxOrigin;              // sky-box origin
    float m_flSkyboxScale = 1.0f;          // sky-box scale

    // ---- Map and saved state ----
    const char* m_iszSpriteName = nullptr;  // not owned; cached at precache when set
    bool m_bAnimate = false;

    TrailPoint_t m_vecSteps[kMaxPoints];
    int32_t m_nFirstStep = 0;  // ring index of the oldest point, taken modulo kMaxPoints
    int32_t m_nStepCount = 0;  // live points, 0..kMaxPoints
    float m_flUpdateTime = 0.0f;  // earliest client time of the next point
    Vector m_vecPrevSkyboxOrigin;  // before the last network update
    float m_flPrevSkyboxScale = 1.0f;
    Vector m_vecRenderMins;  // relative to the render origin
    Vector m_vecRenderMaxs;

private:
    // Moves every point into the sky box's new frame.
    void ConvertSkybox();
    void KeepRingInRange();
};
