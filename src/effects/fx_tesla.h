// Electric arcs and two short glow flashes: the tesla burst, arcs between
// an animated entity's hit boxes, the gunship's impact flash and the
// command pointer's coloured marker.
#pragma once
#include <cstdint>

#include "math/vector.h"
#include "render/glowoverlay.h"

class C_BaseEntity;
class Beam_t;

// One burst of a tesla entity.
struct TeslaRecord {
    Vector m_vPos;                          // where the arcs start
    QAngle m_vAngles;                       // the yaw the aimed arcs turn from
    int32_t m_nEntIndex = 0;                // the traces ignore this entity
    const char* m_pszSpriteName = nullptr;  // the beam's sprite; not owned
    float m_flBeamWidth = 0.0f;
    int32_t m_nBeams = 0;
    Vector m_vColor;               // 0..1 per channel
    float m_flTimeVisible = 0.0f;  // seconds each arc lives
    float m_flRadius = 0.0f;       // units an arc reaches at most
};

// The burst: m_nBeams arcs out to nearby surfaces, a third of them spread
// round the yaw, the rest anywhere, with a splash and glow where one lands.
void FX_TeslaBurst(const TeslaRecord& tesla);
// A tesla beam from start to end; null when refused. `entity` is not used.
Beam_t* FX_TeslaBeam(C_BaseEntity* entity, const Vector& start, const Vector& end, const char* modelName,
                     float width, const Vector& color, int32_t flags, float life);
// One arc between hit boxes `startHitbox` and `endHitbox` (numbered from 1),
// one out to a surface near the entity, and a flicker of light.
void FX_TeslaHitboxArc(C_BaseEntity* entity, int32_t startHitbox, int32_t endHitbox, const Vector& color);
// The refracting flash at an impact point, colour channels 0..1.
void FX_GunshipImpact(const Vector& origin, const Vector& normal, float r, float g, float b);
// Where an arc lands in view: an energy splash facing the viewer and a
// short glow, pulled 8 units toward the eye.
void FX_TeslaArcLanding(const Vector& hitPoint);

// A flash that fades linearly to black over kLifetime while its sprites grow.
class CImpactOverlay : public CWarpOverlay {
public:
    static constexpr float kLifetime = 0.1f;  // seconds

    bool ShouldKeep() override;

    float m_flLifetime = 0.0f;  // seconds since creation
    Vector m_vBaseColors[kMaxSprites];
};

// The command pointer's marker colours, by the record's colour byte.
struct CommandPointerColor {
    uint8_t key;
    uint8_t r, g, b;  // 0 or 1
};
constexpr int32_t kCommandPointerColors = 4;
extern const CommandPointerColor g_CommandPointerColors[kCommandPointerColors];

// The arcs "TeslaHitboxes" draws for a record's magnitude: the magnitude
// rounded, none below 1, never more than the beam manager keeps pooled.
int32_t TeslaHitboxArcCount(float magnitude);
