/*
 * Draws dotted lines and passes sparks on to the effects service. A show line is built in its
 * PostDataUpdate, and TE_ShowLine fills the class's Instance object and runs that same method.
 * Sparks go the other way: the received event calls TE_Sparks, which does the work and writes the
 * tool record.
 */
#include "effects/c_te_particlereceivers.h"

#include <cmath>

#include "effects/c_te_particlerenderer.h"
#include "effects/effectsclient.h"
#include "effects/recipientfilter.h"
#include "effects/particlemgr.h"
#include "effects/te_toolrecord.h"
#include "effects/tefunctions.h"
#include "engine/recvtable.h"

// clang-format off
BEGIN_TEMP_ENTITY_RECV_TABLE(DT_TEShowLine, DT_TEParticleSystem)
    NetProp_Vector("m_vecEnd", TE_FIELD(C_TEShowLine, m_vecEnd)),
END_NET_RECV_TABLE()

BEGIN_TEMP_ENTITY_RECV_TABLE(DT_TESparks, DT_TEParticleSystem)
    NetProp_Int("m_nMagnitude", TE_FIELD(C_TESparks, m_nMagnitude)),
    NetProp_Int("m_nTrailLength", TE_FIELD(C_TESparks, m_nTrailLength)),
    NetProp_Vector("m_vecDir", TE_FIELD(C_TESparks, m_vecDir)),
END_NET_RECV_TABLE()
// clang-format on

IMPLEMENT_TEMP_ENTITY_CLASS(C_TEShowLine, "CTEShowLine", DT_TEShowLine)
IMPLEMENT_TEMP_ENTITY_CLASS(C_TESparks, "CTESparks", DT_TESparks)

void C_TEShowLine::PostDataUpdate(int32_t) {
    Vector step = m_vecEnd - m_vecOrigin;
    // In double: the squares of a far but finite line would overflow a float.
    const double dx = step.x, dy = step.y, dz = step.z;
    const double fullLength = std::sqrt(dx * dx + dy * dy + dz * dz);
    // The ends come from the server: a far end must not make a loop longer
    // than there are particles, and one at infinity draws nothing at all.
    if (!std::isfinite(fullLength)) return;
    if (fullLength > 0.0) {
        const double scale = kShowLineSpacing / fullLength;
        step = Vector(static_cast<float>(dx * scale), static_cast<float>(dy * scale), static_cast<float>(dz * scale));
    }
    double length = fullLength;

    CSmartPtr<CTEParticleRenderer> renderer = CTEParticleRenderer::Create("TEShowLine", m_vecOrigin);
    Vector point = m_vecOrigin;
    for (int32_t added = 0; length > 0.0 && added < kMaxTotalParticles; ++added) {
        length -= kShowLineSpacing;
        StandardParticle* p = renderer->AddParticle();
        // A refused particle means the budget is spent, so the rest of the line is dropped.
        if (!p) break;
        p->m_Pos = point;
        p->m_Velocity = Vector(0.0f, 0.0f, 0.0f);
        p->m_Lifetime = kShowLineLife;
        p->m_Color[0] = 0;
        p->m_Color[1] = 255;
        p->m_Color[2] = 255;
        p->m_Alpha = 255;
        // Behaviour 0 with zero velocity keeps the point still until its lifetime runs out.
        p->m_EffectType = 0;
        point = point + step;
    }
}

void C_TESparks::PostDataUpdate(int32_t) {
    TE_Sparks(C_RecipientFilter(), 0.0f, &m_vecOrigin, m_nMagnitude, m_nTrailLength, &m_vecDir);
}

// The ends stay in the Instance object after the call. A null end stands for the world origin.
void TE_ShowLine(const C_RecipientFilter&, float, const Vector* start, const Vector* end) {
    C_TEShowLine* line = C_TEShowLine::Instance();
    line->m_vecOrigin = start ? *start : Vector(0.0f, 0.0f, 0.0f);
    line->m_vecEnd = end ? *end : Vector(0.0f, 0.0f, 0.0f);
    line->PostDataUpdate(0);
}

void TE_Sparks(const C_RecipientFilter&, float, const Vector* position, int32_t magnitude, int32_t trailLength,
               const Vector* direction) {
    const Vector at = position ? *position : Vector(0.0f, 0.0f, 0.0f);
    const Vector heading = direction ? *direction : Vector(0.0f, 0.0f, 0.0f);
    // The service gets the direction pointer itself, so it can tell a missing direction from a
    // zero one; the record shows zero for both.
    if (g_pEffects) g_pEffects->Sparks(at, magnitude, trailLength, direction);
    CTEToolRecord(7, "TE_Sparks")
        .Vec("origin", at)
        .Vec("direction", heading)
        .Int("magnitude", magnitude)
        .Int("traillength", trailLength);
}
