/*
 * Draws short-lived textured quads and strips, and queues three of the four kinds on
 * g_pEffectsList. A queue call checks its numbers, builds the effect and hands it to the list.
 * Each Draw first advances the effect's own clock by the frame time, works out the shape for that
 * moment and writes one or two quads through a CMeshWriter. The strips turn towards the current
 * view, so the view vectors must be set before drawing. An effect owns one material reference,
 * found by name or handed over in a record, and a refused record has its reference released here.
 */
#include "effects/clientsideeffects.h"

#include <cmath>
#include <new>

#include "engine/materialsystem.h"
#include "frame/clientutil.h"
#include "lattice/convar.h"
#include "lattice/libconnect.h"
#include "math/fastmath.h"
#include "math/mathlib.h"
#include "math/spline.h"
#include "plinth/profile.h"
#include "render/meshwriter.h"
#include "render/viewvectors.h"

namespace {

constexpr uint32_t kOpaqueWhite = 0xFFFFFFFFu;
// A streak of no length still divides its texture by something.
constexpr float kMinTextureLength = 0.01f;
// Thinner than this many pixels a streak flickers in and out of the
// rasteriser's coverage; it is widened to it and dimmed instead.
constexpr float kMinStreakPixels = 0.5f;

// The longest life an effect may have, seconds. Effects age in float
// steps of a frame time; past about 8192 s a millisecond no longer moves a
// float clock, so a longer life (a tracer slowed to a crawl by its record's
// speed, say) would never run out and would hold its place for good.
constexpr float kMaxEffectLife = 4096.0f;

// Zero must fail because the quad and the line divide their elapsed time by the life; NaN fails
// the finite test, and exactly 4096 passes.
bool IsUsableLife(float seconds) { return std::isfinite(seconds) && seconds > 0.0f && seconds <= kMaxEffectLife; }

// A non-null result carries a reference that the caller must give back through ReleaseMaterial.
// Null means no material system, no name or nothing found.
IMaterial* FindReferencedMaterial(const char* name) {
    if (!materials || !name) return nullptr;
    IMaterial* material = materials->FindMaterial(name, kClientEffectTextureGroup, true);
    if (material) material->IncrementReferenceCount();
    return material;
}

// Clearing the caller's pointer makes a second call do nothing, which lets Destroy and the
// destructor both release the same member.
void ReleaseMaterial(IMaterial*& material) {
    if (material) material->DecrementReferenceCount();
    material = nullptr;
}

// One dynamic mesh of `quads` quads for the material; false (nothing begun)
// without a material system to draw through.
bool BeginQuads(IMaterial* material, int32_t quads, CMeshWriter& writer) {
    if (!materials) return false;
    IMaterialMesh* mesh = materials->GetDynamicMesh(true, material);
    if (!mesh) return false;
    writer.Begin(mesh, MATERIAL_QUADS, quads);
    return true;
}

// One quad's four corners in a single run of the writer: the effects
// draw every view, so the per-vertex bookkeeping is paid once per quad.
struct QuadCorner {
    Vector position;
    float s, t;
};
// The corners must run round the outline of the quad, not across it; all four share one normal and
// one colour.
void WriteQuad(CMeshWriter& writer, const QuadCorner (&corners)[4], const Vector& normal, uint32_t color) {
    const auto fill = [&](const CMeshVertexRun& run) {
        for (int32_t k = 0; k < 4; ++k) {
            run.Position(k, corners[k].position);
            run.Normal(k, normal);
            run.Color(k, color);
            run.TexCoord2f(k, 0, corners[k].s, corners[k].t);
        }
    };
    if (writer.WriteVertices(4, fill)) return;
    // No room left for a whole quad: vertex by vertex, so the writer
    // refuses the ones past its locked count.
    for (const QuadCorner& corner : corners) {
        writer.Position(corner.position);
        writer.Normal(normal);
        // The packed colour holds alpha in its top byte, then red, green and blue downwards, hence
        // the shifts by 16, 8, 0 and 24.
        writer.Color4ub(static_cast<uint8_t>(color >> 16), static_cast<uint8_t>(color >> 8),
                        static_cast<uint8_t>(color), static_cast<uint8_t>(color >> 24));
        writer.TexCoord2f(0, corner.s, corner.t);
        writer.AdvanceVertex();
    }
}

// The side of a camera-facing strip from a to b, seen from the current view.
Vector StripSide(const Vector& along, const Vector& b) {
    // The cross product is at right angles both to the strip and to the line from the eye to b, so
    // the strip shows its flat face to the viewer. Reversing `along` reverses the result and so
    // swaps the strip's left and right.
    Vector side = CrossProduct(along, b - View_CurrentOrigin());
    Vector_NormalizeReturnLength(side);
    return side;
}

// A yaw kept as the 16-bit angle the network and the renderer share: whole
// turns drop out and the fraction below 1/65536 of a turn is cut off.
float YawThrough16Bits(float degrees) {
    // 182.04445 is 65536 / 360. For example, 370 degrees gives about 67356.4 units, fmod leaves
    // 1820.4, the cast cuts that to 1820, and the way back gives about 9.998 degrees.
    float units = degrees * 182.04445f;
    if (!std::isfinite(units)) return 0.0f;
    // fmod is exact and keeps the sign, so truncating after it cuts the
    // same fraction as truncating before; it keeps the cast in range.
    units = std::fmod(units, 65536.0f);
    // Going through the signed integer and then masking wraps negative angles into 0 to 65535: -90
    // degrees is -16384 units, which becomes 49152, or 270 degrees.
    const uint32_t angle = static_cast<uint32_t>(static_cast<int32_t>(units)) & 0xFFFFu;
    return static_cast<float>(angle) * 0.0054931640625f;
}

uint8_t NearestByte(float v) {
    // Written as a negated comparison so that NaN also ends up as 0 and never reaches the cast.
    if (!(v > 0.0f)) return 0;
    if (v >= 255.0f) return 255;
    return static_cast<uint8_t>(std::nearbyint(v));
}

}  // namespace

bool FX_IsFiniteVector(const Vector& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// ============================================================================
// CFXQuad
// ============================================================================

CFXQuad::CFXQuad(const FXQuadData& data) : CClientSideEffect("Quad"), m_FXData(data) {}

// Covers an effect deleted without Destroy; after Destroy the pointer is already null and nothing
// is released twice.
CFXQuad::~CFXQuad() { ReleaseMaterial(m_FXData.m_pMaterial); }

// Only the material is let go here; the object itself stays allocated until it is deleted.
void CFXQuad::Destroy() { ReleaseMaterial(m_FXData.m_pMaterial); }

// Draw calls this itself, so a caller that also updated the effect would age it twice in a frame.
void CFXQuad::Update(double frameTime) { m_FXData.m_flElapsed += static_cast<float>(frameTime); }

void CFXQuad::Draw(double frameTime) {
    PROFILE_SCOPE("FX_Quad::Draw", kParticleEffectBudgetGroup);
    Update(frameTime);
    FXQuadData& d = m_FXData;
    const float t = d.m_flElapsed / d.m_flLifeTime;

    // Without the flag the ramp is linear: a scale from 2 to 10 at t = 0.25 gives 4. With it,
    // Curve_Bias bends t first, and scale and alpha each have their own bias.
    const float scaleRamp = (d.m_uiFlags & FXQUAD_BIAS_SCALE) ? Curve_Bias(t, d.m_flScaleBias) : t;
    const float scale = d.m_flStartScale + scaleRamp * (d.m_flEndScale - d.m_flStartScale);
    const float alphaRamp = (d.m_uiFlags & FXQUAD_BIAS_ALPHA) ? Curve_Bias(t, d.m_flAlphaBias) : t;
    // The clamp matters on the last draw, when the elapsed time may have passed the life: fading
    // from 1 to 0 at t = 1.04 would give -0.04.
    const float alpha = Clamp01(d.m_flStartAlpha + alphaRamp * (d.m_flEndAlpha - d.m_flStartAlpha));

    // The cut angle is stored back, so the next frame turns on from the 16-bit value, and the yaw
    // stays within 0 to 360 however long the quad spins.
    d.m_flYaw = YawThrough16Bits(d.m_flYaw + d.m_flYawSpeed * static_cast<float>(frameTime));

    Vector right, up;
    Vector_BasisFromForward(d.m_vecNormal, right, up);
    const float theta = d.m_flYaw * (3.14159265358979f / 180.0f);
    const float quarter = 3.14159265358979f * 0.5f;
    const float half = scale * 0.5f;
    // a and b are half-edges at right angles in the quad's plane. At yaw 0, a points along right
    // and b along minus up, so the corners o ± a ± b form a square whose edge is `scale`: a scale
    // of 10 reaches 5 units each way.
    const Vector a = (right * std::cos(theta) - up * std::sin(theta)) * half;
    const Vector b = (right * std::cos(theta + quarter) - up * std::sin(theta + quarter)) * half;

    CMeshWriter writer;
    // The clock and yaw have already moved on by now, so an effect with no mesh to draw into still
    // runs out on time.
    if (!BeginQuads(d.m_pMaterial, 1, writer)) return;
    const uint32_t color = MeshPackColor(MeshColorByte(d.m_Color.x), MeshColorByte(d.m_Color.y),
                                         MeshColorByte(d.m_Color.z), MeshColorByte(alpha));
    const Vector& o = d.m_vecOrigin;
    const Vector& n = d.m_vecNormal;
    WriteQuad(writer, {{o + a - b, 1.0f, 1.0f}, {o - a - b, 0.0f, 1.0f}, {o - a + b, 0.0f, 0.0f}, {o + a + b, 1.0f, 0.0f}},
              n, color);
    writer.End(false, true);
}

// ============================================================================
// CFXStaticLine
// ============================================================================

CFXStaticLine::CFXStaticLine(const char* name, const Vector& start, const Vector& end, float width,
                             float lifeTime, const char* materialName, uint32_t flags)
    : CClientSideEffect(name),
      m_pMaterial(FindReferencedMaterial(materialName)),
      m_vecStart(start),
      m_vecEnd(end),
      m_uiFlags(flags),
      m_flRemaining(lifeTime),
      m_flHalfWidth(width * 0.5f) {}

CFXStaticLine::~CFXStaticLine() { ReleaseMaterial(m_pMaterial); }

void CFXStaticLine::Destroy() { ReleaseMaterial(m_pMaterial); }

// Counts down rather than up; IsActive turns false once the value reaches zero or below.
void CFXStaticLine::Update(double frameTime) { m_flRemaining -= static_cast<float>(frameTime); }

void CFXStaticLine::Draw(double frameTime) {
    Update(frameTime);
    // This unit vector serves twice: scaled it gives the strip's edges, and unscaled it is the
    // normal written to the vertices.
    const Vector normal = StripSide(m_vecEnd - m_vecStart, m_vecEnd);
    const Vector side = normal * m_flHalfWidth;
    // Texture corners of start-left, start-right, end-right, end-left.
    static const float kLayouts[3][4][2] = {
        {{1, 1}, {0, 1}, {0, 0}, {1, 0}},  // neither flag
        {{0, 1}, {1, 1}, {1, 0}, {0, 0}},  // horizontal flip
        {{0, 0}, {1, 0}, {1, 1}, {0, 1}},  // vertical flip
    };
    // The horizontal flag wins when both are set; the layouts are not combined.
    const int32_t layout = (m_uiFlags & FXSTATICLINE_FLIP_HORIZONTAL) ? 1
                           : (m_uiFlags & FXSTATICLINE_FLIP_VERTICAL) ? 2
                                                                      : 0;
    const float(&tex)[4][2] = kLayouts[layout];

    CMeshWriter writer;
    if (!BeginQuads(m_pMaterial, 1, writer)) return;
    WriteQuad(writer,
              {{m_vecStart - side, tex[0][0], tex[0][1]},
               {m_vecStart + side, tex[1][0], tex[1][1]},
               {m_vecEnd + side, tex[2][0], tex[2][1]},
               {m_vecEnd - side, tex[3][0], tex[3][1]}},
              normal, kOpaqueWhite);
    writer.End(false, true);
}

// ============================================================================
// CFXDiscreetLine
// ============================================================================

CFXDiscreetLine::CFXDiscreetLine(const char* name, const Vector& start, const Vector& direction, float speed,
                                 float length, float clipLength, float width, float lifeTime,
                                 const char* materialName)
    : CClientSideEffect(name),
      m_pMaterial(FindReferencedMaterial(materialName)),
      m_flRemaining(lifeTime),
      m_vecStart(start),
      m_vecDirection(direction),
      m_flSpeed(speed),
      m_flClipLength(clipLength),
      m_flWidth(width),
      m_flLength(length) {}

CFXDiscreetLine::~CFXDiscreetLine() { ReleaseMaterial(m_pMaterial); }

void CFXDiscreetLine::Destroy() { ReleaseMaterial(m_pMaterial); }

void CFXDiscreetLine::Update(double frameTime) {
    // The two clocks do different jobs: the elapsed time places the streak along its path, and the
    // remaining time alone decides when it expires.
    m_flElapsed += static_cast<float>(frameTime);
    m_flRemaining -= static_cast<float>(frameTime);
}

void CFXDiscreetLine::Draw(double frameTime) {
    Update(frameTime);
    // Head and tail are distances from the start, the tail one streak length behind. At speed 1000
    // and length 128, after 0.05 s the head is at 50 and the tail, at -78, is held at 0; after 0.2
    // s they are at 200 and 72.
    float head = m_flElapsed * m_flSpeed;
    float tail = head - m_flLength;
    if (head < 0.0f) head = 0.0f;
    if (tail < 0.0f) tail = 0.0f;
    // Not yet left the muzzle.
    if (head == 0.0f && tail == 0.0f) return;
    // Both ends stop at the clip distance, so the streak shortens into that point. With a clip
    // length of 150, the head at 200 is held at 150 while the tail at 72 keeps moving.
    if (m_flClipLength != 0.0f) {
        if (head > m_flClipLength) head = m_flClipLength;
        if (tail > m_flClipLength) tail = m_flClipLength;
    }
    const float length = m_flLength == 0.0f ? kMinTextureLength : m_flLength;
    // The texture is cut to the visible part instead of squeezed into it: a head at 150 and a tail
    // at 72 on a length of 128 show 78 / 128, about 0.61 of it.
    const float fraction = std::fabs(head - tail) / length;

    const Vector headPoint = m_vecStart + m_vecDirection * head;
    const Vector tailPoint = m_vecStart + m_vecDirection * tail;
    const Vector side = StripSide(headPoint - tailPoint, headPoint);

    const bool extra = tracer_extra.GetInt() != 0;
    float width = m_flWidth;
    float alpha = 1.0f;
    if (extra) {
        const float halfScreen = static_cast<float>(Get_ScreenWidth()) * 0.5f;
        // Depth is measured along the view direction and at the tail, not as the straight distance
        // to the eye; the one value sets the width of the whole streak.
        const float depth = DotProduct(tailPoint - View_CurrentOrigin(), View_CurrentForward());
        // Without a screen there is no pixel to keep.
        if (halfScreen > 0.0f) {
            const float pixels = m_flWidth / depth * halfScreen;
            if (pixels < kMinStreakPixels) {
                // Width 0.5 at depth 2000 on a 1920 pixel wide screen covers 0.24 pixels. That
                // gives alpha 0.296 and a new width of 2000 / 960 * 0.5, about 1.04, which covers
                // half a pixel again.
                alpha = (pixels - 0.25f) * 0.4f + 0.3f;
                alpha = alpha < 0.25f ? 0.25f : (alpha > 1.0f ? 1.0f : alpha);
                width = depth / halfScreen * 0.5f;
            }
        }
    }

    CMeshWriter writer;
    if (!BeginQuads(m_pMaterial, extra ? 2 : 1, writer)) return;
    const auto strip = [&](float w, uint32_t color) {
        // The offset is the full w on each side, so the strip is 2 * w across, unlike the static
        // line, which halves its width first.
        const Vector offset = side * w;
        WriteQuad(writer,
                  {{tailPoint - offset, 1.0f, 0.0f},
                   {tailPoint + offset, 0.0f, 0.0f},
                   {headPoint + offset, 0.0f, fraction},
                   {headPoint - offset, 1.0f, fraction}},
                  side, color);
    };
    if (!extra) {
        strip(width, kOpaqueWhite);
    } else {
        // The dimming goes into the colour channels while vertex alpha stays 255. Alpha 0.296
        // gives a core of 75 and a glow of 19; undimmed they are 255 and 64.
        const uint8_t core = NearestByte(alpha * 255.0f);
        const uint8_t glow = NearestByte(alpha * 64.0f);
        strip(width, MeshPackColor(core, core, core, 255));
        // The second quad reserved in BeginQuads: a fainter strip twice as wide over the same
        // length.
        strip(width * 2.0f, MeshPackColor(glow, glow, glow, 255));
    }
    writer.End(false, true);
}

// ============================================================================
// CFXLine
// ============================================================================

CFXLine::CFXLine(const char* name, const FXLineData& data) : CClientSideEffect(name), m_FXData(data) {
    // Whatever age the record carries is dropped, whereas CFXQuad keeps the one it is given. The
    // record's material reference is taken over without adding another.
    m_FXData.m_flElapsed = 0.0f;
}

CFXLine::~CFXLine() { ReleaseMaterial(m_FXData.m_pMaterial); }

void CFXLine::Destroy() { ReleaseMaterial(m_FXData.m_pMaterial); }

// Each end moves at its own constant velocity, so the strip can stretch, shrink or turn during its
// life.
void CFXLine::Update(double frameTime) {
    const float dt = static_cast<float>(frameTime);
    m_FXData.m_flElapsed += dt;
    m_FXData.m_vecStart = m_FXData.m_vecStart + m_FXData.m_vecStartVelocity * dt;
    m_FXData.m_vecEnd = m_FXData.m_vecEnd + m_FXData.m_vecEndVelocity * dt;
}

void CFXLine::Draw(double frameTime) {
    Update(frameTime);
    const FXLineData& d = m_FXData;
    const float t = d.m_flElapsed / d.m_flLifeTime;
    const float width = d.m_flStartWidth + t * (d.m_flEndWidth - d.m_flStartWidth);
    const float alpha = Clamp01(d.m_flStartAlpha + t * (d.m_flEndAlpha - d.m_flStartAlpha));
    const Vector side = StripSide(d.m_vecStart - d.m_vecEnd, d.m_vecEnd);
    // As with the streak, the width is applied to each side in full, so the strip is twice that
    // across.
    const Vector offset = side * width;
    // The cast cuts the fraction instead of rounding as NearestByte does: alpha 0.5 gives 127.
    const uint32_t color = MeshPackColor(255, 255, 255, static_cast<uint8_t>(alpha * 255.0f));

    CMeshWriter writer;
    if (!BeginQuads(d.m_pMaterial, 1, writer)) return;
    WriteQuad(writer,
              {{d.m_vecStart - offset, 1.0f, 1.0f},
               {d.m_vecStart + offset, 0.0f, 1.0f},
               {d.m_vecEnd + offset, 0.0f, 0.0f},
               {d.m_vecEnd - offset, 1.0f, 0.0f}},
              side, color);
    writer.End(false, true);
}

// ============================================================================
// Queueing
// ============================================================================

void FX_QueueQuad(const FXQuadData& data) {
    // Yaw needs no test here, since YawThrough16Bits turns a value that is not finite into 0.
    if (!IsUsableLife(data.m_flLifeTime) || !FX_IsFiniteVector(data.m_vecOrigin) ||
        !std::isfinite(data.m_flStartScale) || !std::isfinite(data.m_flEndScale)) {
        // The record is const and ReleaseMaterial clears the pointer it is given, so a copy is
        // passed. The caller gave up its reference with the call and must not release it again.
        IMaterial* material = data.m_pMaterial;
        ReleaseMaterial(material);
        return;
    }
    // A failed allocation hands the list null, which it ignores; the
    // record's reference then goes with it.
    CFXQuad* quad = new (std::nothrow) CFXQuad(data);
    if (!quad) {
        IMaterial* material = data.m_pMaterial;
        ReleaseMaterial(material);
    }
    g_pEffectsList->AddEffect(quad);
}

void FX_QueueQuad(const Vector& origin, const Vector& normal, float startScale, float endScale, float scaleBias,
                  float startAlpha, float endAlpha, float alphaBias, float yaw, float yawSpeed,
                  const Vector& color, float lifeTime, const char* materialName, uint32_t flags) {
    // Tested before the material is looked up, so a refused call never takes a reference.
    if (!IsUsableLife(lifeTime) || !FX_IsFiniteVector(origin) || !std::isfinite(startScale) ||
        !std::isfinite(endScale))
        return;
    FXQuadData data;
    data.m_uiFlags = flags;
    data.m_vecOrigin = origin;
    data.m_vecNormal = normal;
    data.m_flStartScale = startScale;
    data.m_flEndScale = endScale;
    data.m_flLifeTime = lifeTime;
    data.m_flElapsed = 0.0f;
    data.m_flStartAlpha = startAlpha;
    data.m_flEndAlpha = endAlpha;
    data.m_Color = color;
    data.m_flYaw = yaw;
    data.m_flYawSpeed = yawSpeed;
    data.m_flScaleBias = scaleBias;
    data.m_flAlphaBias = alphaBias;
    data.m_pMaterial = FindReferencedMaterial(materialName);
    // The reference found just above passes to the record overload, which either gives it to the
    // effect or releases it; nothing is left to release here.
    FX_QueueQuad(data);
}

void FX_QueueLine(const FXLineData& data) {
    // The velocities are tested along with the ends because Update adds them to the positions on
    // each draw, and one bad component would spoil the strip from then on.
    if (!IsUsableLife(data.m_flLifeTime) || !FX_IsFiniteVector(data.m_vecStart) ||
        !FX_IsFiniteVector(data.m_vecEnd) || !FX_IsFiniteVector(data.m_vecStartVelocity) ||
        !FX_IsFiniteVector(data.m_vecEndVelocity)) {
        IMaterial* material = data.m_pMaterial;
        ReleaseMaterial(material);
        return;
    }
    CFXLine* line = new (std::nothrow) CFXLine("Line", data);
    // Without an effect nothing else owns the record's reference, so it is released before the
    // null goes to the list.
    if (!line) {
        IMaterial* material = data.m_pMaterial;
        ReleaseMaterial(material);
    }
    g_pEffectsList->AddEffect(line);
}

void FX_QueueDiscreetLine(const Vector& start, const Vector& direction, float speed, float length,
                          float clipLength, float width, float lifeTime, const char* materialName) {
    // The life is taken as given, not worked out from the path. For the tail to reach the clip
    // point it must last (clipLength + length) / speed: 150 and 128 units at speed 1000 need 0.278
    // s.
    if (!IsUsableLife(lifeTime) || !FX_IsFiniteVector(start) || !FX_IsFiniteVector(direction) ||
        !std::isfinite(speed) || !std::isfinite(length) || !std::isfinite(clipLength))
        return;
    // The constructor looks up the material, and it does not run when the allocation fails, so
    // unlike the record calls there is no reference to give back.
    g_pEffectsList->AddEffect(new (std::nothrow) CFXDiscreetLine(
        "Line", start, direction, speed, length, clipLength, width, lifeTime, materialName));
}
