/*
 * Turns received events into effects in two steps: a receive table fills the event object's
 * fields, then PostDataUpdate passes them to a TE_ function that can equally be called directly.
 * Those functions take vectors by pointer, read null as zero, and call the effects or temp entity
 * service only when its global pointer is set. The funnel goes the other way round: CreateFunnel
 * reads its input from members, so TE_LargeFunnel must fill an instance before calling it.
 */
#include "effects/c_te_smallevents.h"

#include "effects/clientsideeffects.h"
#include "effects/effectsclient.h"
#include "effects/particlemgr.h"
#include "effects/recipientfilter.h"
#include "effects/simpleemitter.h"
#include "effects/te_toolrecord.h"
#include "effects/tefunctions.h"
#include "effects/tempents.h"
#include "engine/recvtable.h"
#include "frame/cliententitylist.h"
#include "frame/enginerandomdraw.h"
#include "plinth/profile.h"

// clang-format off
BEGIN_NET_RECV_TABLE(DT_TEMetalSparks)
    NetProp_Vector("m_vecPos", TE_FIELD(C_TEMetalSparks, m_vecPos)),
    NetProp_Vector("m_vecDir", TE_FIELD(C_TEMetalSparks, m_vecDir)),
END_NET_RECV_TABLE()

BEGIN_TEMP_ENTITY_RECV_TABLE(DT_TEArmorRicochet, DT_TEMetalSparks)
END_NET_RECV_TABLE()

BEGIN_NET_RECV_TABLE(DT_TEEnergySplash)
    NetProp_Vector("m_vecPos", TE_FIELD(C_TEEnergySplash, m_vecPos)),
    NetProp_Vector("m_vecDir", TE_FIELD(C_TEEnergySplash, m_vecDir)),
    NetProp_Int("m_bExplosive", TE_FIELD(C_TEEnergySplash, m_bExplosive), 1),
END_NET_RECV_TABLE()

BEGIN_TEMP_ENTITY_RECV_TABLE(DT_TEBubbles, DT_BaseTempEntity)
    NetProp_Vector("m_vecMins", TE_FIELD(C_TEBubbles, m_vecMins)),
    NetProp_Vector("m_vecMaxs", TE_FIELD(C_TEBubbles, m_vecMaxs)),
    NetProp_Int("m_nModelIndex", TE_FIELD(C_TEBubbles, m_nModelIndex)),
    NetProp_Float("m_fHeight", TE_FIELD(C_TEBubbles, m_fHeight)),
    NetProp_Int("m_nCount", TE_FIELD(C_TEBubbles, m_nCount)),
    NetProp_Float("m_fSpeed", TE_FIELD(C_TEBubbles, m_fSpeed)),
END_NET_RECV_TABLE()

BEGIN_TEMP_ENTITY_RECV_TABLE(DT_TEBubbleTrail, DT_BaseTempEntity)
    NetProp_Vector("m_vecMins", TE_FIELD(C_TEBubbleTrail, m_vecMins)),
    NetProp_Vector("m_vecMaxs", TE_FIELD(C_TEBubbleTrail, m_vecMaxs)),
    NetProp_Int("m_nModelIndex", TE_FIELD(C_TEBubbleTrail, m_nModelIndex)),
    NetProp_Float("m_flWaterZ", TE_FIELD(C_TEBubbleTrail, m_flWaterZ)),
    NetProp_Int("m_nCount", TE_FIELD(C_TEBubbleTrail, m_nCount)),
    NetProp_Float("m_fSpeed", TE_FIELD(C_TEBubbleTrail, m_fSpeed)),
END_NET_RECV_TABLE()

BEGIN_TEMP_ENTITY_RECV_TABLE(DT_TEFizz, DT_BaseTempEntity)
    NetProp_Int("m_nEntity", TE_FIELD(C_TEFizz, m_nEntity)),
    NetProp_Int("m_nModelIndex", TE_FIELD(C_TEFizz, m_nModelIndex)),
    NetProp_Int("m_nDensity", TE_FIELD(C_TEFizz, m_nDensity)),
    NetProp_Int("m_nCurrent", TE_FIELD(C_TEFizz, m_nCurrent)),
END_NET_RECV_TABLE()

BEGIN_TEMP_ENTITY_RECV_TABLE(DT_TELargeFunnel, DT_TEParticleSystem)
    NetProp_Int("m_nModelIndex", TE_FIELD(C_TELargeFunnel, m_nModelIndex)),
    NetProp_Int("m_nReversed", TE_FIELD(C_TELargeFunnel, m_nReversed)),
END_NET_RECV_TABLE()

BEGIN_TEMP_ENTITY_RECV_TABLE(DT_TEKillPlayerAttachments, DT_BaseTempEntity)
    NetProp_Int("m_nPlayer", TE_FIELD(C_TEKillPlayerAttachments, m_nPlayer)),
END_NET_RECV_TABLE()

BEGIN_TEMP_ENTITY_RECV_TABLE(DT_TEImpact, DT_BaseTempEntity)
    NetProp_Vector("m_vecOrigin", TE_FIELD(C_TEImpact, m_vecOrigin)),
    NetProp_Vector("m_vecNormal", TE_FIELD(C_TEImpact, m_vecNormal)),
    NetProp_Int("m_iType", TE_FIELD(C_TEImpact, m_iType)),
    NetProp_Int("m_ucFlags", TE_FIELD(C_TEImpact, m_ucFlags), 1),
END_NET_RECV_TABLE()
// clang-format on

IMPLEMENT_TEMP_ENTITY_CLASS(C_TEMetalSparks, "CTEMetalSparks", DT_TEMetalSparks)
IMPLEMENT_TEMP_ENTITY_CLASS(C_TEArmorRicochet, "CTEArmorRicochet", DT_TEArmorRicochet)
IMPLEMENT_TEMP_ENTITY_CLASS(C_TEEnergySplash, "CTEEnergySplash", DT_TEEnergySplash)
IMPLEMENT_TEMP_ENTITY_CLASS(C_TEBubbles, "CTEBubbles", DT_TEBubbles)
IMPLEMENT_TEMP_ENTITY_CLASS(C_TEBubbleTrail, "CTEBubbleTrail", DT_TEBubbleTrail)
IMPLEMENT_TEMP_ENTITY_CLASS(C_TEFizz, "CTEFizz", DT_TEFizz)
IMPLEMENT_TEMP_ENTITY_CLASS(C_TELargeFunnel, "CTELargeFunnel", DT_TELargeFunnel)
IMPLEMENT_TEMP_ENTITY_CLASS(C_TEKillPlayerAttachments, "CTEKillPlayerAttachments", DT_TEKillPlayerAttachments)
IMPLEMENT_TEMP_ENTITY_CLASS(C_TEImpact, "CTEImpact", DT_TEImpact)

namespace {
constexpr const char* kFunnelMaterial = "sprites/flare6";
constexpr float kFunnelDieTime = 4.0f;  // seconds
// Each particle covers a quarter of its way to (or from) the origin a second.
constexpr float kFunnelSpeedFactor = 0.25f;

// Lets a caller leave out a vector by passing null. The zero is static, so the returned reference
// stays valid after the call; a reference to the caller's own vector lives only as long as that
// vector.
const Vector& OrZero(const Vector* v) {
    static const Vector s_zero(0.0f, 0.0f, 0.0f);
    return v ? *v : s_zero;
}

void SparksRecord(int32_t code, const char* name, const Vector& position, const Vector& direction) {
    CTEToolRecord(code, name).Vec("origin", position).Vec("direction", direction);
}

}  // namespace

// ---- The funnel ----

void C_TELargeFunnel::CreateFunnel() {
    // Creates up to one particle per grid cell in a single call; nothing here moves them
    // afterwards, so start, velocity and lifetime must already describe the whole flight.
    CProfileScope profile("C_TELargeFunnel::CreateFunnel", kParticleEffectBudgetGroup);
    CSmartPtr<CSimpleEmitter> emitter = CSimpleEmitter::Create("TELargeFunnel");
    if (!emitter) return;
    emitter->SetSortOrigin(m_vecOrigin);
    const PMaterialHandle material = emitter->FindParticleMaterial(kFunnelMaterial);
    const bool reversed = m_nReversed != 0;

    // The last step lands on 248, not 256, so the grid's middle lies 4 units to the negative side
    // of the origin on both axes. kFunnelParticles is written out separately in the header and has
    // to be changed along with the width or step.
    for (int32_t x = -kFunnelHalfWidth; x <= kFunnelHalfWidth; x += kFunnelStep) {
        for (int32_t y = -kFunnelHalfWidth; y <= kFunnelHalfWidth; y += kFunnelStep) {
            SimpleParticle* p = emitter->AddSimpleParticle(static_cast<int32_t>(sizeof(SimpleParticle)),
                                                           material, m_vecOrigin);
            // A particle that can't be had costs only its own cell; the loop still tries the rest.
            if (!p) continue;
            // The height is drawn anew for each cell and is at least 100, so the wide end is a
            // ragged layer on the positive z side of the origin, never level with it.
            const Vector offset(static_cast<float>(x), static_cast<float>(y),
                                EngineRandomFloat(100.0f, 800.0f));
            Vector direction;
            if (reversed) {
                p->m_Pos = m_vecOrigin;
                direction = offset;
                // Opaque at the origin and transparent at the far end; the inward branch swaps the
                // two values because it flies the other way.
                p->m_uchStartAlpha = 255;
                p->m_uchEndAlpha = 0;
            } else {
                // Replaces the origin given at creation, so that the particle starts out on the
                // grid and heads back.
                p->m_Pos = m_vecOrigin + offset;
                direction = m_vecOrigin - p->m_Pos;
                p->m_uchStartAlpha = 0;
                p->m_uchEndAlpha = 255;
            }
            // The direction is the full path, not a unit vector, so far particles fly faster and
            // all arrive together. Speed factor times lifetime is 0.25 x 4 = 1: an inward particle
            // at offset (-256, 8, 400) gets velocity (64, -2, -100) and has covered (256, -8,
            // -400) when it dies. Changing one constant without the other makes particles stop
            // short or overshoot.
            p->m_vecVelocity = direction * kFunnelSpeedFactor;
            p->m_flDieTime = kFunnelDieTime;
            p->m_flLifetime = 0.0f;
            // The grid column serves as the roll, so particles with the same x share an angle, and
            // the zero delta below keeps it fixed.
            p->m_flRoll = static_cast<float>(x);
            p->m_flRollDelta = 0.0f;
            p->m_iFlags = 0;
            // Five of the eleven draws: small and green; the rest large and white.
            if (EngineRandomInt(0, 10) < 5) {
                // On average 220 particles of a full grid come here: 484 x 5 / 11.
                p->m_uchColor[0] = 0;
                p->m_uchColor[1] = 255;
                p->m_uchColor[2] = 0;
                p->m_uchStartSize = p->m_uchEndSize = 4;
            } else {
                p->m_uchColor[0] = p->m_uchColor[1] = p->m_uchColor[2] = 255;
                p->m_uchStartSize = p->m_uchEndSize = 15;
            }
        }
    }
}

// ---- Immediate functions ----

void TE_MetalSparks(const C_RecipientFilter&, float, const Vector* position, const Vector* direction) {
    // Null is resolved once, so the effect and the tool record get the same values.
    const Vector& at = OrZero(position);
    const Vector& heading = OrZero(direction);
    if (g_pEffects) g_pEffects->MetalSparks(at, heading);
    // Outside the test above: the record is made even when there is no effects service to draw the
    // sparks.
    SparksRecord(5, "TE_MetalSparks", at, heading);
}

// Follows the same path as TE_MetalSparks; only the effect called and the record's code and name
// differ.
void TE_ArmorRicochet(const C_RecipientFilter&, float, const Vector* position, const Vector* direction) {
    const Vector& at = OrZero(position);
    const Vector& heading = OrZero(direction);
    if (g_pEffects) g_pEffects->Ricochet(at, heading);
    SparksRecord(4, "TE_ArmorRicochet", at, heading);
}

void TE_EnergySplash(const C_RecipientFilter&, float, const Vector* position, const Vector* direction,
                     bool explosive) {
    // Makes no tool record, unlike the sparks and the ricochet.
    if (g_pEffects) g_pEffects->EnergySplash(OrZero(position), OrZero(direction), explosive);
}

// The counts come from the server as they are: the manager stops at its
// pool's limit, so a huge count ends as soon as the pool is full.
void TE_Bubbles(const C_RecipientFilter&, float, const Vector* mins, const Vector* maxs, float height,
                int32_t modelIndex, int32_t count, float speed) {
    if (g_pTempEnts) g_pTempEnts->Bubbles(OrZero(mins), OrZero(maxs), height, modelIndex, count, speed);
}

void TE_BubbleTrail(const C_RecipientFilter&, float, const Vector* mins, const Vector* maxs,
                    float waterHeight, int32_t modelIndex, int32_t count, float speed) {
    // The water height is a level to rise to, while TE_Bubbles passes a distance to rise in the
    // same argument position; the two are not interchangeable.
    if (g_pTempEnts)
        g_pTempEnts->BubbleTrail(OrZero(mins), OrZero(maxs), waterHeight, modelIndex, count, speed);
}

void TE_Fizz(const C_RecipientFilter&, float, const C_BaseEntity* entity, int32_t modelIndex, int32_t density,
             int32_t current) {
    if (!entity || !g_pTempEnts) return;
    // The manager only reads the entity's model, bounds and angles.
    g_pTempEnts->Fizz(const_cast<C_BaseEntity*>(entity), modelIndex, density, current);
}

void TE_LargeFunnel(const C_RecipientFilter&, float, const Vector* origin, int32_t modelIndex,
                    int32_t reversed) {
    C_TELargeFunnel* funnel = C_TELargeFunnel::Instance();
    // CreateFunnel takes no arguments, so the values go in through the instance, and they stay
    // there after the call.
    funnel->m_vecOrigin = OrZero(origin);
    funnel->m_nModelIndex = modelIndex;
    funnel->m_nReversed = reversed;
    funnel->CreateFunnel();
}

void TE_KillPlayerAttachments(const C_RecipientFilter&, float, int32_t player) {
    if (g_pTempEnts) g_pTempEnts->KillAttachedTents(player);
}

// ---- Received events ----

void C_TEMetalSparks::PostDataUpdate(int32_t) {
    // Member addresses are never null, so the zero fallback plays no part for received events. The
    // filter and the delay are unnamed parameters in the TE_ functions, so neither changes what
    // happens.
    TE_MetalSparks(ReceivedEventFilter(), 0.0f, &m_vecPos, &m_vecDir);
}

// Position and direction are inherited from the metal sparks, as is the receive table; this
// override is what selects the other effect.
void C_TEArmorRicochet::PostDataUpdate(int32_t) {
    TE_ArmorRicochet(ReceivedEventFilter(), 0.0f, &m_vecPos, &m_vecDir);
}

void C_TEEnergySplash::PostDataUpdate(int32_t) {
    // The comparison makes a proper bool of the byte: 0 is false, while 1 and 200 are both true.
    TE_EnergySplash(ReceivedEventFilter(), 0.0f, &m_vecPos, &m_vecDir, m_bExplosive != 0);
}

void C_TEBubbles::PostDataUpdate(int32_t) {
    // The argument order differs from the receive table's: height comes before the model index.
    // Integers and floats convert silently, so a swap would still compile.
    TE_Bubbles(ReceivedEventFilter(), 0.0f, &m_vecMins, &m_vecMaxs, m_fHeight, m_nModelIndex, m_nCount, m_fSpeed);
}

void C_TEBubbleTrail::PostDataUpdate(int32_t) {
    TE_BubbleTrail(ReceivedEventFilter(), 0.0f, &m_vecMins, &m_vecMaxs, m_flWaterZ, m_nModelIndex, m_nCount,
                   m_fSpeed);
}

void C_TEFizz::PostDataUpdate(int32_t) {
    // The index is looked up when the event arrives and the pointer is used only within this call,
    // so no entity pointer is kept.
    C_BaseEntity* entity = ClientEntityList().BaseEntityAtIndex(m_nEntity);
    if (entity) TE_Fizz(ReceivedEventFilter(), 0.0f, entity, m_nModelIndex, m_nDensity, m_nCurrent);
}

// The fields are already on this object, so it draws directly instead of copying them through
// TE_LargeFunnel.
void C_TELargeFunnel::PostDataUpdate(int32_t) { CreateFunnel(); }

void C_TEKillPlayerAttachments::PostDataUpdate(int32_t) {
    TE_KillPlayerAttachments(ReceivedEventFilter(), 0.0f, m_nPlayer);
}
