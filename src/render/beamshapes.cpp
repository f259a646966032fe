// Sections: shared helpers and the prologue; the halo; noise; the forked
// line; the noisy line; the spline; disk and cylinder; the ring; the trail;
// the curve.
#include "render/beamshapes.h"

#include <cmath>

#include "engine/engineclient.h"
#include "engine/enginerender.h"
#include "engine/materialsystem.h"
#include "frame/engineinterfaces.h"
#include "lattice/libconnect.h"
#include "math/fastmath.h"
#include "math/mathlib.h"
#include "math/spline.h"
#include "render/beamsegdraw.h"
#include "render/meshwriter.h"
#include "render/spritematerialbinding.h"
#include "render/viewrender.h"
#include "render/viewvectors.h"

namespace {

// Turns beam parameters into geometry: lines, splines, rings, disks, trails, curves and halo
// quads. Apart from the curve and the bare halo quad, a shape first binds its sprite's material
// and gives up if that fails, then works out positions, colour and scrolling texture coordinates.
// The forked line, noisy line, spline and curve feed points to a CBeamSegDraw, while the others
// write vertices to a dynamic mesh requested without a material, so binding has to come first.
// Noise tables are read by the lines, spline and ring, and params.cap serves both as their length
// and as a limit on point counts. Facing and offsets come from the view globals, which must
// describe the view being drawn.
constexpr float kPi = 3.14159265358979323846f;

// Rings go round with more points than a strip: eight strips' worth.
constexpr int32_t kRingCapFactor = 8;
// Points of a curve: t = 0, 1/16, ..., 1.
constexpr int32_t kCurvePoints = 17;
// Forks end this far right and up of the beam's end, world units.
constexpr float kForkEndOffset = 32.0f;

// Counts derived from floats the server or a designer set: never converted
// outside [lo, hi]; NaN gives lo.
int32_t ClampedInt(float value, int32_t lo, int32_t hi) {
    // Written as a negated comparison because NaN fails every comparison; "value < lo" would let
    // it through to the cast, which is undefined for NaN.
    if (!(value >= static_cast<float>(lo))) return lo;
    // Equality returns here too: a large hi may round up when converted to float, and casting that
    // rounded value back could overflow.
    if (value >= static_cast<float>(hi)) return hi;
    return static_cast<int32_t>(value);
}

// Rounds before clamping, so the result still lies in [lo, hi]. Under the default rounding mode
// ties go to the even number: 2.5 gives 2 and 3.5 gives 4.
int32_t NearestInt(float value, int32_t lo, int32_t hi) { return ClampedInt(std::nearbyint(value), lo, hi); }

float ClampToUnit(float v) {
    if (v > 1.0f) return 1.0f;
    if (v >= 0.0f) return v;
    return 0.0f;  // and NaN
}

// The first texture coordinate along a beam.
float TextureScroll(const BeamShapeParams& p) { return std::fmod(p.a * p.b, 1.0f); }

// Reads the table with the index held to its ends, so a step that overshoots repeats the last
// entry. A missing or empty table gives 0, which leaves the beam without displacement.
float NoiseAt(const float* table, int32_t length, int64_t index) {
    if (!table || length <= 0) return 0.0f;
    if (index < 0) index = 0;
    if (index >= length) index = length - 1;
    return table[index];
}

// The prologue of every shape: the material bound and its HDR scale set;
// null when nothing is to be drawn.
CSpriteMaterialBinding* Prologue(const BeamShapeParams& p) {
    // Binding happens before the counts are checked, so a null result can still leave a new
    // material bound.
    CSpriteMaterialBinding* sprite = BeamShape_BindMaterial(p.model, p.frame, p.renderMode);
    // At least two points are required because callers divide by the capped segment count minus
    // one.
    if (!sprite || p.segments < 2 || p.cap < 2) return nullptr;
    IMaterial* material = sprite->GetMaterial();
    bool found = false;
    IMaterialVar* hdr = material->FindVar("$hdrcolorscale", &found, false);
    if (found && hdr) hdr->SetFloatValue(p.hdrScale);
    return sprite;
}

// Prologue has already refused values below 2 on either side, so after it the result is at least
// 2.
int32_t CappedSegments(const BeamShapeParams& p) { return p.segments < p.cap ? p.segments : p.cap; }

// The widths in params reach from the centre line to one edge. The strip spreads half of what it
// is given to each side, hence the doubling: a startWidth of 3 gives 6, drawn as 3 either way. f
// runs from 0 at the start of the beam to 1 at its end.
float StripWidth(const BeamShapeParams& p, float f) {
    float w = p.startWidth;
    if (p.startWidth != p.endWidth) w = p.startWidth + (p.endWidth - p.startWidth) * f;
    return 2.0f * w;
}

// Across the step between two screen points, in the current view's plane.
Vector ScreenPerpendicular(const Vector& lastScreen, const Vector& screen) {
    float dx = screen.x - lastScreen.x;
    float dy = screen.y - lastScreen.y;
    const float length = std::sqrt(dx * dx + dy * dy);
    // Two points that project to the same place leave dx and dy at zero, so the result is a zero
    // vector and the strip has no width there, instead of a division by zero.
    if (length > 0.0f) {
        dx /= length;
        dy /= length;
    }
    // The screen step turned a quarter: a step along x gives the view's up vector, a step along y
    // gives minus its right vector.
    return View_CurrentUp() * dx - View_CurrentRight() * dy;
}

}  // namespace

// ---------------------------------------------------------------------------
// Binding and the halo

CSpriteMaterialBinding* BeamShape_BindMaterial(const model_t* model, float frame, int32_t renderMode) {
    // A null result tells the caller to draw nothing. Otherwise the sprite is returned with some
    // material bound, not necessarily its own.
    if (!model || !g_pModelInfo || !materials) return nullptr;
    auto* sprite = static_cast<CSpriteMaterialBinding*>(g_pModelInfo->GetModelSpriteData(model));
    if (!sprite || !sprite->GetMaterial()) return nullptr;
    // In wireframe the sprite's frame and render mode are left untouched. The sprite is still
    // returned, so callers carry on and build the same geometry.
    if (Beam_DrawsWireframe()) {
        materials->Bind(Beam_WireframeMaterial());
        return sprite;
    }
    // Frame and render mode are set on the sprite before its material is bound for drawing.
    sprite->SelectFrame(frame);
    sprite->ApplyRenderMode(renderMode);
    materials->Bind(sprite->GetMaterial());
    return sprite;
}

// Draws a view-facing square centred on origin. size is half an edge, so 8 gives a square 16 units
// across. The material is used only to set its HDR scale and may be null; it is not bound here, so
// the caller must have done that.
void BeamShape_HaloQuad(IMaterial* material, const Vector& origin, float size, const Vector& color,
                        float hdrScale) {
    if (!materials) return;
    if (material) {
        bool found = false;
        IMaterialVar* hdr = material->FindVar("$hdrcolorscale", &found, false);
        if (found && hdr) hdr->SetFloatValue(hdrScale);
    }
    IMaterialMesh* mesh = materials->GetDynamicMesh(true, nullptr);
    const Vector up = View_CurrentUp() * size;
    const Vector right = View_CurrentRight() * size;
    const Vector corners[4] = {origin - up - right, origin + up - right, origin + up + right,
                               origin - up + right};
    const float tex[4][2] = {{0.0f, 1.0f}, {0.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}};
    CMeshWriter writer;
    writer.Begin(mesh, MATERIAL_QUADS, 1);
    for (int32_t i = 0; i < 4; ++i) {
        writer.Color3f(color.x, color.y, color.z);
        writer.TexCoord2f(0, tex[i][0], tex[i][1]);
        writer.Position(corners[i]);
        writer.AdvanceVertex();
    }
    writer.End(false, false);
    // The writer was ended without drawing, so this call is what submits the quad.
    mesh->Draw(-1, 0);
}

void BeamShape_Halo(const model_t* model, float frame, int32_t renderMode, const Vector& origin, float size,
                    const Vector& color, float hdrScale) {
    CSpriteMaterialBinding* sprite = BeamShape_BindMaterial(model, frame, renderMode);
    if (!sprite) return;
    BeamShape_HaloQuad(sprite->GetMaterial(), origin, size, color, hdrScale);
}

// ---------------------------------------------------------------------------
// Noise

Vector BeamShape_Perpendicular(const Vector& delta) {
    // Crosses the view's forward vector with the beam's direction, giving an offset direction that
    // is square to both. Noise along it shows as sideways movement on screen rather than as depth.
    Vector direction = delta;
    Vector_NormalizeFast(direction);
    Vector perpendicular;
    Vector_Cross(View_CurrentForward(), direction, perpendicular);
    Vector_NormalizeFast(perpendicular);
    return perpendicular;
}

// Places point i on the straight line at the given fraction, then displaces it. Plain noise moves
// it along perpendicular by the table entry for i; sine noise winds it around the line instead.
// With zero amplitude the point stays on the line.
void BeamShape_NoisePoint(Vector& out, int32_t i, int32_t tableLength, const float* table,
                          const Vector& start, const Vector& delta, const Vector& perpendicular,
                          int32_t segments, float a, float amplitude, float fraction, int32_t flags) {
    int64_t index = 0;
    // Sine noise keeps index 0, so the table's first entry scales the whole wave. The other two
    // tests prevent a division by zero and pointless stepping through a one-entry table.
    if (!(flags & FBEAM_SINENOISE) && segments > 1 && tableLength > 1) {
        // 16.16 fixed point: the table stretched over the beam.
        const int64_t step =
            static_cast<int64_t>(std::floor(65536.0 * (tableLength - 1) / static_cast<double>(segments - 1)));
        // With 128 entries and 5 points the step is 31.75 in fixed point, so points 0 to 4 read
        // entries 0, 31, 63, 95 and 127. The 64-bit product keeps long beams from overflowing. As
        // the step is rounded down, the last point may read one entry short of the end.
        index = (static_cast<int64_t>(i) * step) >> 16;
    }
    out = start + delta * fraction;
    if (amplitude == 0.0f) return;
    const float u = amplitude * NoiseAt(table, tableLength, index);
    if (flags & FBEAM_SINENOISE) {
        // The number of turns grows with the point count: 20 segments make 2 pi, one full turn
        // over the beam. The sine goes to up and the cosine to right, so the point circles the
        // line at distance u, and a shifts the phase.
        const float angle = (static_cast<float>(segments) * 0.1f) * fraction * kPi + a;
        out = out + View_MainUp() * (std::sin(angle) * u);
        out = out + View_MainRight() * (std::cos(angle) * u);
    } else {
        out = out + perpendicular * u;
    }
}

// Gives the colour factor at fraction f of the beam. With a fadeFraction of 0.25, fading in gives
// 0.4 at f = 0.1 and full brightness from 0.25 on; fading out gives 0.6 at 0.1 and 0 from 0.25 on.
// fadeFraction must not be zero, which FadeFraction ensures.
float BeamShape_Brightness(float f, float fadeFraction, int32_t flags) {
    float brightness = 1.0f;
    const bool in = (flags & FBEAM_FADEIN) != 0;
    const bool out = (flags & FBEAM_FADEOUT) != 0;
    if (in && out)
        brightness = f < 0.5f ? 2.0f * f / fadeFraction : 2.0f * (1.0f - f / fadeFraction);
    else if (in)
        brightness = f / fadeFraction;
    else if (out)
        brightness = 1.0f - f / fadeFraction;
    // The ramps run past 0 and 1 outside the faded stretch; the clamp turns those parts into plain
    // dark or full brightness.
    return ClampToUnit(brightness);
}

// ---------------------------------------------------------------------------
// The forked line

namespace {

// Converts a fade length in world units into a fraction of the beam, kept in [0.000001, 1] so that
// BeamShape_Brightness can divide by it. The negated test also catches the NaN of a zero fade
// length over a zero beam length.
float FadeFraction(float fadeLength, float length) {
    float fade = fadeLength / length;
    if (!(fade >= 0.000001f)) fade = 0.000001f;
    if (fade > 1.0f) fade = 1.0f;
    return fade;
}

}  // namespace

// Draws one noisy strip, remembers its middle point if the strip is wide enough there, and then
// calls itself to draw a branch from that point. The branch copies params, so it uses the same
// noise table, colour and flags.
void BeamShape_ForkedLine(const BeamShapeParams& params, const Vector& start, const Vector& delta,
                          int32_t depth) {
    CSpriteMaterialBinding* sprite = Prologue(params);
    if (!sprite) return;
    const int32_t segments = CappedSegments(params);
    const float div = 1.0f / static_cast<float>(segments - 1);
    const float length = Vector_Length(delta);
    // The texture repeats once per 100 world units whatever the point count: a beam of 500 units
    // with 11 points advances 0.5 per point, 5 repeats in all.
    const float textureStep = length * 0.01f * div;
    float texture = TextureScroll(params);
    const float fadeFraction = FadeFraction(params.fadeLength, length);
    const Vector perpendicular = BeamShape_Perpendicular(delta);

    CBeamSegDraw strip;
    // The announced count must match the number of NextSeg calls below, because the strip writes
    // its final vertex pair only when the last announced point arrives.
    strip.Start(segments, sprite->GetMaterial());
    bool forks = false;
    Vector forkStart;
    float forkWidth = 0.0f;
    for (int32_t i = 0; i < segments; ++i) {
        const float f = static_cast<float>(i) * div;
        const float brightness = BeamShape_Brightness(f, fadeFraction, params.flags);
        BeamSegment seg{};
        seg.m_vColor = params.color * brightness;
        seg.m_flAlpha = 1.0f;
        BeamShape_NoisePoint(seg.m_vPos, i, params.cap, params.noise, start, delta, perpendicular, segments,
                             params.a, params.amplitude, f, params.flags);
        seg.m_flWidth = StripWidth(params, f);
        seg.m_flTexCoord = texture;
        strip.NextSeg(seg);
        texture += textureStep;
        // A fork needs an even point count and a drawn width above 4 at point segments / 2. With 8
        // segments that is point 4, slightly past the middle.
        if ((segments & 1) == 0 && i == segments / 2 && seg.m_flWidth / 4.0f > 1.0f) {
            forks = true;
            forkStart = seg.m_vPos;
            forkWidth = seg.m_flWidth / 4.0f;
        }
    }
    strip.End();

    // The end width is not reduced for a branch, so a branch can itself be wide enough to fork
    // again; the depth limit is what ends the recursion. It is tested after End, so this strip is
    // finished before the next one starts.
    if (!forks || depth >= kBeamMaxForkDepth) return;
    const Vector forkEnd = start + delta + View_MainRight() * kForkEndOffset + View_MainUp() * kForkEndOffset;
    BeamShapeParams fork = params;
    // forkWidth is a quarter of the drawn width, and StripWidth doubles it again, so the branch
    // starts half as wide as its parent: 8 wide at the fork gives 2 here and a branch 4 wide.
    fork.startWidth = forkWidth;
    fork.endWidth = params.endWidth;
    BeamShape_ForkedLine(fork, forkStart, forkEnd - forkStart, depth + 1);
}

// ---------------------------------------------------------------------------
// The noisy line

void BeamShape_NoisyLine(const BeamShapeParams& params, const Vector& start, const Vector& delta) {
    CSpriteMaterialBinding* sprite = Prologue(params);
    if (!sprite) return;
    const float length = Vector_Length(delta);
    int32_t segments = params.segments;
    const float w = params.startWidth > params.endWidth ? params.startWidth : params.endWidth;
    // Segments shorter than the beam is wide add nothing but cost.
    if (length / static_cast<float>(segments - 1) < w * 0.5f * 1.414f) {
        // Picks segments about 0.707 w long. For length 100, w = 10 and 50 requested points, the
        // spacing of 2.04 is under 7.07, so the count becomes 14 + 1 = 15. A zero-length beam
        // comes out as 1 and is raised to 2.
        segments = NearestInt(length / (w * 0.707f), 0, params.cap) + 1;
        if (segments < 2) segments = 2;
    }
    float amplitude = params.amplitude;
    const bool sine = (params.flags & FBEAM_SINENOISE) != 0;
    if (sine) {
        // The wave needs enough points to look round. This comes after the reduction above, which
        // could otherwise leave a short, wide beam with two.
        if (segments < 16) segments = 16;
        amplitude *= 100.0f;
    } else {
        // Displacement grows with the beam: at 200 units the amplitude doubles, at 50 it halves.
        amplitude *= length * 0.01f;
    }
    // The cap is applied last so that it also overrides the sine minimum of 16. It can bring the
    // count below 2, hence the second check before dividing by segments - 1.
    if (segments > params.cap) segments = params.cap;
    if (segments < 2) return;

    const float div = 1.0f / static_cast<float>(segments - 1);
    // With FBEAM_TEXTURE_ONCE the coordinate advances by exactly 1 over the beam; otherwise it
    // repeats every 100 units.
    const float textureStep = (params.flags & FBEAM_TEXTURE_ONCE) ? div : div * length * 0.01f;
    float texture = TextureScroll(params);
    const float fadeFraction = FadeFraction(params.fadeLength, length);
    const Vector perpendicular = BeamShape_Perpendicular(delta);
    // A 16.16 step that stretches the table over the final point count, so it has to be computed
    // after every adjustment of segments. Rounding may carry the last index slightly off, which
    // NoiseAt tolerates.
    const int64_t noiseStep =
        static_cast<int64_t>(std::nearbyint(static_cast<double>(params.cap - 1) * div * 65536.0));
    int64_t noiseIndex = 0;

    CBeamSegDraw strip;
    strip.Start(segments, sprite->GetMaterial());
    // Handed to the strip a run at a time.
    constexpr int32_t kRun = 32;
    BeamSegment run[kRun];
    int32_t held = 0;
    for (int32_t i = 0; i < segments; ++i) {
        const float f = static_cast<float>(i) * div;
        BeamSegment& seg = run[held];
        // Slots are reused from one run to the next, so each is reset before it is filled.
        seg = BeamSegment{};
        seg.m_vPos = start + delta * f;
        if (amplitude != 0.0f) {
            const float u = amplitude * NoiseAt(params.noise, params.cap, noiseIndex >> 16);
            if (sine) {
                const float angle = f * (static_cast<float>(segments) * 0.1f) * kPi + params.a;
                seg.m_vPos = seg.m_vPos + View_CurrentUp() * (std::sin(angle) * u) +
                             View_CurrentRight() * (std::cos(angle) * u);
            } else {
                seg.m_vPos = seg.m_vPos + perpendicular * u;
            }
        }
        noiseIndex += noiseStep;
        seg.m_vColor = params.color * BeamShape_Brightness(f, fadeFraction, params.flags);
        seg.m_flAlpha = 1.0f;
        seg.m_flWidth = StripWidth(params, f);
        seg.m_flTexCoord = texture;
        texture += textureStep;
        if (++held == kRun) {
            // NextSegs keeps its own copy of the last point, which is why the buffer can be
            // overwritten straight away.
            strip.NextSegs(run, held);
            held = 0;
        }
    }
    // Hands over the remainder. When segments is a multiple of 32 nothing is held, and a count of
    // 0 does nothing.
    strip.NextSegs(run, held);
    strip.End();
}

// ---------------------------------------------------------------------------
// The spline

void BeamShape_Spline(const BeamShapeParams& params, const Vector* points, int32_t count,
                      const model_t* haloModel, float haloSize) {
    // A span needs two control points. Checking before Prologue means a refused spline changes no
    // material state.
    if (!points || count < 2) return;
    CSpriteMaterialBinding* sprite = Prologue(params);
    if (!sprite) return;
    const bool sine = (params.flags & FBEAM_SINENOISE) != 0;
    int32_t steps = CappedSegments(params);
    if (sine && steps < 16) steps = 16;
    // Each span contributes steps - 1 points, leaving its end to the next span's start. Three
    // control points with 5 steps give 2 * 4 = 8. The loops below must produce exactly this many
    // for the strip to finish.
    const int32_t total = (steps - 1) * (count - 1);
    // One colour holds for the whole spline and for its halo; there is no fade from point to
    // point.
    const Vector color = (params.flags & FBEAM_FADEIN) ? Vector() : params.color;
    const float stepDiv = 1.0f / static_cast<float>(steps - 1);

    CBeamSegDraw strip;
    strip.Start(total, sprite->GetMaterial());
    float texture = TextureScroll(params);
    int32_t drawn = 0;
    for (int32_t k = 0; k + 1 < count; ++k) {
        // The curve runs between p2 and p3, with p1 and p4 shaping its tangents. The first and
        // last spans have no outer neighbour, so the end point is repeated.
        const Vector& p1 = points[k > 0 ? k - 1 : 0];
        const Vector& p2 = points[k];
        const Vector& p3 = points[k + 1];
        const Vector& p4 = points[k + 2 < count ? k + 2 : count - 1];
        float scale = Vector_Length(p3 - p2) * 0.01f;
        // Spans shorter than 50 units count as 50, so short ones keep some noise and texture
        // movement: 30 units gives 0.5, 200 gives 2.
        if (!(scale >= 0.5f)) scale = 0.5f;
        const float amplitude = params.amplitude * (sine ? 100.0f : scale);
        const float textureStep = scale * stepDiv;
        for (int32_t j = 0; j + 1 < steps; ++j) {
            const float t = static_cast<float>(j) * stepDiv;
            BeamSegment seg{};
            Spline_CatmullRomNormalized(p1, p2, p3, p4, t, seg.m_vPos);
            if (amplitude != 0.0f) {
                // The table is stretched over each span separately, so the noise starts again at
                // entry 0 at every control point.
                const int32_t index =
                    static_cast<int32_t>(static_cast<float>(j) * (params.cap - 1) * stepDiv);
                const float u = amplitude * NoiseAt(params.noise, params.cap, index);
                if (sine) {
                    const float angle = params.a + t * (static_cast<float>(steps) * 0.1f) * kPi;
                    seg.m_vPos = seg.m_vPos + View_CurrentUp() * (std::sin(angle) * u) +
                                 View_CurrentRight() * (std::cos(angle) * u);
                } else {
                    seg.m_vPos = seg.m_vPos + View_CurrentUp() * u +
                                 View_CurrentRight() * (std::cos(params.a + 3.0f * kPi * t) * u);
                }
            }
            // Width tapers over the whole spline, not per span. A single-point strip has no length
            // to divide by and takes the start width.
            const float along = total > 1 ? static_cast<float>(drawn) / static_cast<float>(total - 1) : 0.0f;
            seg.m_flWidth = 2.0f * (params.startWidth + (params.endWidth - params.startWidth) * along);
            seg.m_vColor = color;
            seg.m_flAlpha = 1.0f;
            seg.m_flTexCoord = texture;
            texture += textureStep;
            strip.NextSeg(seg);
            ++drawn;
        }
    }
    strip.End();

    if (haloModel) {
        auto* halo = g_pModelInfo
                         ? static_cast<CSpriteMaterialBinding*>(g_pModelInfo->GetModelSpriteData(haloModel))
                         : nullptr;
        // BeamShape_Halo sets the mode as well, but not in wireframe, where binding returns before
        // it gets that far.
        if (halo) halo->ApplyRenderMode(3);
        BeamShape_Halo(haloModel, params.frame, 3, points[count - 1], haloSize, color, params.hdrScale);
    }
}

// ---------------------------------------------------------------------------
// Disk and cylinder

namespace {

// Texture advance per point around a circle, totalling one repeat per 100 units of size's length
// and at least half a repeat: 300 units gives 3 over the full turn.
float CircleTextureStep(const Vector& size, int32_t segments) {
    float scale = Vector_Length(size) * 0.01f;
    if (!(scale >= 0.5f)) scale = 0.5f;
    return scale / static_cast<float>(segments - 1);
}

}  // namespace

// A flat fan at the centre's height, written as a strip that alternates centre and rim. Every
// second triangle has the centre twice and covers nothing. The radius is the fraction params.a of
// size.z: 0.5 of 100 gives 50.
void BeamShape_Disk(const BeamShapeParams& params, const Vector& center, const Vector& size) {
    if (!Prologue(params) || !materials) return;
    const int32_t segments = CappedSegments(params);
    const float radius = params.a * size.z;
    const float step = CircleTextureStep(size, segments);
    float v = TextureScroll(params);
    CMeshWriter writer;
    writer.Begin(materials->GetDynamicMesh(true, nullptr), MATERIAL_TRIANGLE_STRIP, 2 * segments - 2);
    for (int32_t i = 0; i < segments; ++i) {
        // Dividing by segments - 1 puts the last point at a full turn, on top of the first, which
        // closes the shape: 5 points stand at 0, 90, 180, 270 and 360 degrees.
        const float angle = 2.0f * kPi * static_cast<float>(i) / static_cast<float>(segments - 1);
        writer.Position(center);
        writer.Color3fv(params.color);
        writer.TexCoord2f(0, 1.0f, v);
        writer.AdvanceVertex();
        writer.Position(center.x + std::sin(angle) * radius, center.y + std::cos(angle) * radius, center.z);
        writer.Color3fv(params.color);
        writer.TexCoord2f(0, 0.0f, v);
        writer.AdvanceVertex();
        v += step;
    }
    writer.End(false, true);
}

// A band around the centre that flares downwards, black along its upper edge and coloured along
// its lower one. With params.a 0.5, size.z 100 and width 8, the upper radius is 50 at 8 above the
// centre and the lower is 54 at 8 below.
void BeamShape_Cylinder(const BeamShapeParams& params, const Vector& center, const Vector& size) {
    if (!Prologue(params) || !materials) return;
    const int32_t segments = CappedSegments(params);
    const float width = params.startWidth;
    const float inner = params.a * size.z;
    const float outer = params.a * (size.z + width);
    const float step = CircleTextureStep(size, segments);
    float v = TextureScroll(params);
    CMeshWriter writer;
    writer.Begin(materials->GetDynamicMesh(true, nullptr), MATERIAL_TRIANGLE_STRIP, 2 * segments - 2);
    for (int32_t i = 0; i < segments; ++i) {
        const float angle = 2.0f * kPi * static_cast<float>(i) / static_cast<float>(segments - 1);
        const float s = std::sin(angle);
        const float c = std::cos(angle);
        writer.Position(center.x + s * inner, center.y + c * inner, center.z + width);
        writer.Color4ub(0, 0, 0, 255);
        writer.TexCoord2f(0, 1.0f, v);
        writer.AdvanceVertex();
        writer.Position(center.x + s * outer, center.y + c * outer, center.z - width);
        writer.Color3fv(params.color);
        writer.TexCoord2f(0, 0.0f, v);
        writer.AdvanceVertex();
        v += step;
    }
    writer.End(false, true);
}

// ---------------------------------------------------------------------------
// The ring

int32_t BeamShape_RingSegments(int32_t segments, int32_t cap) {
    // Scales the count by pi, as a circle is that much longer than its diameter: 10 becomes 31.
    // The limit is eight times the cap, so 20 with a cap of 4 would be 63 but stops at 32.
    const int32_t limit = kRingCapFactor * (cap > 0 ? cap : 1);
    return NearestInt(static_cast<float>(segments) * kPi, 0, limit);
}

void BeamShape_Ring(const BeamShapeParams& params, float* noise, BeamNoiseFn refill, const Vector& start,
                    const Vector& delta) {
    CSpriteMaterialBinding* sprite = BeamShape_BindMaterial(params.model, params.frame, params.renderMode);
    if (!sprite || params.segments < 2 || !materials) return;
    {
        bool found = false;
        IMaterialVar* hdr = sprite->GetMaterial()->FindVar("$hdrcolorscale", &found, false);
        if (found && hdr) hdr->SetFloatValue(params.hdrScale);
    }
    const int32_t segments = BeamShape_RingSegments(params.segments, params.cap);
    if (segments < 2) return;
    const float length = Vector_Length(delta);
    const float radius = length * 0.5f;
    const Vector center = start + delta * 0.5f;
    float scale = length * kPi / 100.0f;
    if (!(scale >= 0.5f)) scale = 0.5f;
    const float div = 1.0f / static_cast<float>(segments - 1);
    const float textureStep = div * scale * 0.125f;
    const float amplitude = params.amplitude * scale * 0.125f;

    const Vector boxMins = center - Vector(radius, radius, amplitude);
    const Vector boxMaxs = center + Vector(radius, radius, amplitude);
    if (!g_pEngineClient || !g_pEngineClient->IsBoxVisible(boxMins, boxMaxs) ||
        g_pEngineClient->CullBox(boxMins, boxMaxs))
        return;

    // The ring lies in the plane of the delta and the level direction across it.
    Vector xAxis = delta;
    Vector_NormalizeFast(xAxis);
    Vector yAxis(-xAxis.y, xAxis.x, 0.0f);
    Vector_NormalizeFast(yAxis);

    // Eight times the usual step, so the noise table is run through about eight times on the way
    // round.
    const int64_t noiseStep =
        8 * static_cast<int64_t>(std::nearbyint(static_cast<double>(params.cap - 1) * div * 65536.0));
    int64_t noiseCounter = 0;
    // An eighth of the ring, about one pass through the table, after which refill overwrites the
    // caller's noise with new values. Rings of fewer than 8 points give 0 and skip refilling; the
    // test below also keeps that 0 out of the modulo.
    const int32_t refillEvery = segments / 8;
    float v = TextureScroll(params);
    Vector lastScreen;
    CMeshWriter writer;
    writer.Begin(materials->GetDynamicMesh(true, nullptr), MATERIAL_TRIANGLE_STRIP, 2 * segments - 2);
    // One point more than segments: the first only supplies a screen position to measure from, so
    // vertex pairs start at point 1. Point segments - 1 lies a full turn round, and the extra
    // point covers the stretch from there back to point 1. That makes the 2 * segments vertices
    // the strip needs.
    for (int32_t i = 0; i <= segments; ++i) {
        const float angle = 2.0f * kPi * static_cast<float>(i) * div;
        Vector point = center + xAxis * (std::cos(angle) * radius) + yAxis * (std::sin(angle) * radius);
        const float t = static_cast<float>(i) * div;
        // The mask wraps the counter into 0 to 127 so that noise repeats around the ring; NoiseAt
        // holds the index to the end of a shorter table.
        const int32_t index = static_cast<int32_t>((noiseCounter >> 16) & 0x7F);
        const float u = NoiseAt(noise, params.cap, index) * amplitude;
        point =
            point + View_CurrentUp() * u + View_CurrentRight() * (std::cos(params.a + t * 24.0f * kPi) * u);
        noiseCounter += noiseStep;
        if (refillEvery > 0 && amplitude != 0.0f && refill && noise && (i + 1) % refillEvery == 0)
            refill(noise, params.cap, 1.0f);

        Vector screen;
        View_ProjectToScreen(point, screen);
        if (i > 0) {
            // The ring keeps startWidth to either side all the way round and does not use
            // endWidth.
            const Vector across = ScreenPerpendicular(lastScreen, screen) * params.startWidth;
            writer.Position(point - across);
            writer.Color3fv(params.color);
            writer.TexCoord2f(0, 1.0f, v);
            writer.AdvanceVertex();
            writer.Position(point + across);
            writer.Color3fv(params.color);
            writer.TexCoord2f(0, 0.0f, v);
            writer.AdvanceVertex();
        }
        lastScreen = screen;
        v += textureStep;
    }
    writer.End(false, true);
}

// ---------------------------------------------------------------------------
// The trail

void BeamShape_Trail(const BeamShapeParams& params, const BeamTrailPoint* head, float fadeTime, float now) {
    // A quad joins two trail points, so a single point draws nothing.
    if (!head || !head->next || !materials) return;
    CSpriteMaterialBinding* sprite = BeamShape_BindMaterial(params.model, params.frame, params.renderMode);
    if (!sprite) return;
    int32_t points = 0;
    // Counts the list only up to the limit. The drawing loop stops at the same number, so the
    // quads written match the points - 1 announced to the writer.
    for (const BeamTrailPoint* p = head; p && points < kRingCapFactor * params.cap; p = p->next) ++points;

    auto colorOf = [&](const BeamTrailPoint* p, uint8_t rgb[3]) {
        // Brightness is the share of the fade time left: 0.5 seconds of 2 gives 0.25, or 63 of 255
        // for a full colour channel. A fade time of zero or less means no fading.
        float brightness = fadeTime > 0.0f ? (p->dieTime - now) / fadeTime : 1.0f;
        if (!p->next) brightness = 0.0f;  // the last point is black
        for (int32_t c = 0; c < 3; ++c) {
            // Range is checked before the conversion, because casting a float that does not fit
            // the integer type is undefined. Expired points give negative values and become 0, and
            // so does NaN.
            const float value = brightness * params.color[c] * 255.0f;
            rgb[c] = static_cast<uint8_t>(value >= 255.0f ? 255
                                                          : (value > 0.0f ? static_cast<int32_t>(value) : 0));
        }
    };

    CMeshWriter writer;
    writer.Begin(materials->GetDynamicMesh(true, nullptr), MATERIAL_QUADS, points - 1);
    const BeamTrailPoint* last = head;
    Vector lastScreen;
    View_ProjectToScreen(last->position, lastScreen);
    Vector lastAcross;
    bool haveAcross = false;
    int32_t written = 1;
    for (const BeamTrailPoint* p = head->next; p && written < points; p = p->next, ++written) {
        Vector screen;
        View_ProjectToScreen(p->position, screen);
        const Vector across = ScreenPerpendicular(lastScreen, screen) * params.startWidth;
        // The head has no step before it, so the first quad uses the same offset at both ends.
        // Later quads start with the offset the previous one ended with, which leaves no gaps at
        // the joints.
        if (!haveAcross) lastAcross = across;
        uint8_t lastRgb[3];
        uint8_t rgb[3];
        colorOf(last, lastRgb);
        colorOf(p, rgb);
        const struct {
            Vector position;
            const uint8_t* rgb;
            float u, v;
        } corners[4] = {{last->position + lastAcross, lastRgb, 0.0f, 0.0f},
                        {last->position - lastAcross, lastRgb, 1.0f, 0.0f},
                        {p->position - across, rgb, 1.0f, 1.0f},
                        {p->position + across, rgb, 0.0f, 1.0f}};
        for (const auto& corner : corners) {
            writer.Position(corner.position);
            writer.Color4ub(corner.rgb[0], corner.rgb[1], corner.rgb[2], 255);
            writer.TexCoord2f(0, corner.u, corner.v);
            writer.AdvanceVertex();
        }
        last = p;
        lastScreen = screen;
        lastAcross = across;
        haveAcross = true;
    }
    writer.End(false, true);
}

// ---------------------------------------------------------------------------
// The curve

void BeamShape_Curve(const BeamShapeParams& params, const Vector& p0, const Vector& p1, const Vector& p2) {
    // fmod keeps the sign of its input: 2.25 scrolls to 0.25 and -2.25 to -0.25.
    const float scroll = TextureScroll(params);
    CBeamSegDraw strip;
    // No sprite is bound and no HDR scale is set here, so the caller has to set up the material
    // beforehand. In wireframe the strip still switches to the debug material.
    strip.Start(kCurvePoints, nullptr);
    for (int32_t i = 0; i < kCurvePoints; ++i) {
        const float t = static_cast<float>(i) / static_cast<float>(kCurvePoints - 1);
        const float s = 1.0f - t;
        BeamSegment seg{};
        // A quadratic Bezier: the weights always add up to 1, and at t = 0.5 they are 0.25, 0.5
        // and 0.25. The curve touches p0 and p2 but is only pulled towards p1.
        seg.m_vPos = p0 * (s * s) + p1 * (2.0f * t * s) + p2 * (t * t);
        seg.m_flWidth = params.startWidth;
        seg.m_flAlpha = 1.0f;
        // The coordinate falls by exactly 1 from start to end, so the texture spans the curve once
        // however long it is.
        seg.m_flTexCoord = scroll - t;
        seg.m_vColor = (i == 0 || i == kCurvePoints - 1) ? Vector() : params.color;
        strip.NextSeg(seg);
    }
    strip.End();
}

// Wraps plain arguments for BeamShape_Curve. With b at 1 the texture offset is just the fractional
// part of scroll. The other params are left at their defaults, as the curve does not read them.
void Beam_DrawQuadratic(const Vector& start, const Vector& control, const Vector& end, float width,
                        const Vector& color, float scroll) {
    BeamShapeParams params;
    params.startWidth = width;
    params.endWidth = width;
    params.color = color;
    params.a = scroll;
    params.b = 1.0f;
    BeamShape_Curve(params, start, control, end);
}
