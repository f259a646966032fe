#include "render/beams.h"

#include <cmath>

#include "animation/c_baseanimating.h"
#include "engine/enginerender.h"
#include "entities/c_beam.h"
#include "frame/engineinterfaces.h"
#include "lattice/convar.h"
#include "render/beamshapes.h"

ConVar r_DrawBeams("r_DrawBeams", "1", 0);
ConVar r_drawviewmodel("r_drawviewmodel", "1", 0);

namespace {
CViewRenderBeams g_ViewRenderBeams;

// Segments of the stand-in's lines and rings, within the cap.
constexpr int32_t kStandInSegments = 16;
}  // namespace

IViewRenderBeams* g_pViewRenderBeams = &g_ViewRenderBeams;

CViewRenderBeams::CViewRenderBeams() { FillNoise(m_Noise, kBeamSegmentCap, 1.0f); }

void CViewRenderBeams::FillNoise(float* table, int32_t length, float scale) {
    // A fixed wave, not random: the same beam looks the same every frame and
    // every run, and tests can predict it.
    for (int32_t i = 0; i < length; ++i)
        table[i] =
            0.5f * scale * std::sin(static_cast<float>(i) * 0.7f) * std::cos(static_cast<float>(i) * 0.13f);
}

void CViewRenderBeams::DrawBeamEntity(C_Beam* beam) {
    if (!beam || r_DrawBeams.GetInt() == 0) return;
    const Vector start = beam->StartPoint();
    const Vector end = beam->EndPoint();
    BeamShapeParams params;
    params.cap = kBeamSegmentCap;
    params.noise = m_Noise;
    params.model = beam->GetModel();
    params.frame = beam->m_flFrame;
    params.renderMode = beam->m_nRenderMode;
    params.startWidth = beam->m_fWidth;
    params.endWidth = beam->m_fEndWidth;
    params.amplitude = beam->m_fAmplitude;
    params.a = g_pGlobals ? g_pGlobals->curtime : 0.0f;
    params.b = beam->m_fSpeed;
    params.segments = kStandInSegments;
    params.flags = beam->BeamFlags();
    const float alpha = beam->m_clrRender[3] / 255.0f;
    params.color =
        Vector(beam->m_clrRender[0] / 255.0f, beam->m_clrRender[1] / 255.0f, beam->m_clrRender[2] / 255.0f) *
        alpha;
    params.fadeLength = beam->m_fFadeLength;
    params.hdrScale = beam->m_flHDRColorScale;

    if (beam->BeamType() == BEAM_SPLINE) {
        // Through every attached entity's point, from the start to the end.
        Vector points[kMaxBeamEnts];
        const int32_t count = beam->NumBeamEnts();
        points[0] = start;
        for (int32_t i = 1; i + 1 < count; ++i) {
            points[i] = start;
            Beam_AttachmentOrigin(beam->AttachedEntity(i), beam->m_nAttachIndex[i], false, points[i]);
        }
        points[count - 1 > 0 ? count - 1 : 1] = end;
        BeamShape_Spline(params, points, count > 1 ? count : 2, nullptr, 0.0f);
        return;
    }
    BeamShape_NoisyLine(params, start, end - start);
    if (beam->m_nHaloIndex > 0 && g_pModelInfo) {
        const model_t* halo = g_pModelInfo->GetModel(beam->m_nHaloIndex);
        if (halo)
            BeamShape_Halo(halo, 0.0f, beam->m_nRenderMode, end, beam->m_fHaloScale, params.color,
                           params.hdrScale);
    }
}

bool Beam_AttachmentOrigin(C_BaseEntity* entity, int32_t attachment, bool, Vector& out) {
    C_BaseAnimating* animating = entity ? entity->AsAnimating() : nullptr;
    if (!animating) return false;
    Vector origin;
    QAngle angles;
    if (!animating->GetAttachmentTransform(attachment, origin, angles)) return false;
    out = origin;
    return true;
}
