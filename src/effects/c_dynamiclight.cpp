/*
 * Keeps engine dynamic lights in step with two kinds of networked entity. The receive tables map
 * server values onto fields, creation schedules the first think, and later thinks copy the current
 * fields into lights borrowed from the engine. The first class drives up to two lights, one at the
 * entity and one where its beam lands; the second drives one light just above itself. Held light
 * pointers are checked against their key before each reuse, since the slot may have gone to
 * another owner.
 */
#include "effects/c_dynamiclight.h"

#include <cmath>
#include <cstddef>

#include "engine/globals.h"
#include "entities/bullets.h"
#include "entities/iclientnetworkable.h"
#include "entities/networkedfactory.h"
#include "frame/clientthinklist.h"
#include "frame/engineinterfaces.h"
#include "frame/netclasses.h"
#include "frame/recvprops.h"
#include "math/mathlib.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
#define LIGHT_FIELD(field) static_cast<int32_t>(offsetof(C_DynamicLight, field))
#define END_FIELD(field) static_cast<int32_t>(offsetof(C_SpotlightEnd, field))

// clang-format off
BEGIN_NET_RECV_TABLE(DT_DynamicLight)
    NetProp_DataTable("baseclass", 0, 0, &DT_BaseEntity::g_RecvTable),
    NetProp_Int("m_Flags", LIGHT_FIELD(m_Flags), 1),
    NetProp_Int("m_LightStyle", LIGHT_FIELD(m_LightStyle), 1),
    NetProp_Float("m_Radius", LIGHT_FIELD(m_Radius)),
    NetProp_Int("m_Exponent", LIGHT_FIELD(m_Exponent), 4),
    NetProp_Float("m_InnerAngle", LIGHT_FIELD(m_InnerAngle)),
    NetProp_Float("m_OuterAngle", LIGHT_FIELD(m_OuterAngle)),
    NetProp_Float("m_SpotRadius", LIGHT_FIELD(m_SpotRadius)),
END_NET_RECV_TABLE()

BEGIN_NET_RECV_TABLE(DT_SpotlightEnd)
    NetProp_DataTable("baseclass", 0, 0, &DT_BaseEntity::g_RecvTable),
    NetProp_Float("m_flLightScale", END_FIELD(m_flLightScale)),
    NetProp_Float("m_Radius", END_FIELD(m_Radius)),
END_NET_RECV_TABLE()
// clang-format on

#undef END_FIELD
#undef LIGHT_FIELD
#pragma GCC diagnostic pop

namespace {

// The null argument is the event create function: these classes are created as entities, unlike
// the temp entities, which pass only an event function.
NetClassEntry g_DynamicLightClass("CDynamicLight", &C_DynamicLight::CreateNetworked, nullptr,
                                  &DT_DynamicLight::g_RecvTable);
NetClassEntry g_SpotlightEndClass("CSpotlightEnd", &C_SpotlightEnd::CreateNetworked, nullptr,
                                  &DT_SpotlightEnd::g_RecvTable);

// A colour channel scaled by a factor, truncated into a byte. The factor
// comes from a trace and the channel from the server: out-of-range or NaN
// products are held inside the byte before the conversion.
uint8_t ScaledChannel(uint8_t channel, float scale) {
    const float v = static_cast<float>(channel) * scale;
    // Written as a negated comparison so that NaN, which fails every comparison, also returns 0.
    if (!(v > 0.0f)) return 0;
    if (v >= 255.0f) return 255;
    return static_cast<uint8_t>(v);
}

// The held light when it still carries the key, else a fresh one (null
// when the engine has none left).
dlight_t* KeepOrAlloc(dlight_t* held, int32_t key) {
    // A matching key is the only proof that the slot is still ours; writing through a pointer with
    // another key would change someone else's light.
    if (held && held->key == key) return held;
    return g_pEngineEffects ? g_pEngineEffects->CL_AllocDlight(key) : nullptr;
}

// Lets a held light go out now and forgets it.
void Extinguish(dlight_t*& light, float now) {
    // Does nothing on null, so callers may repeat it every think. Clearing the caller's pointer
    // makes the next KeepOrAlloc request a light afresh.
    if (!light) return;
    light->die = now;
    light = nullptr;
}

}  // namespace

// ============================================================================
// The dynamic light
// ============================================================================

IClientNetworkable* C_DynamicLight::CreateNetworked(int32_t entityIndex, int32_t serial) {
    return CreateNetworkedEntity<C_DynamicLight>(entityIndex, serial);
}

NetClassEntry* C_DynamicLight::GetNetClassEntry() { return &g_DynamicLightClass; }

void C_DynamicLight::OnDataChanged(int32_t updateType) {
    // Only creation starts the think chain, which then renews itself; later updates just change
    // fields that the next think reads.
    if (updateType == DATA_UPDATE_CREATED) ScheduleClientThink(engineglobals::Now() + kFirstThinkDelay);
    C_BaseEntity::OnDataChanged(updateType);
}

void C_DynamicLight::ClientThink() {
    Vector forward;
    QAngle_ToForward(GetWorldRotation(), forward);
    const float now = engineglobals::Now();
    UpdateMainLight(forward, now);
    UpdateSpotEndLight(forward, now);
    // Rescheduled whatever the two updates did, so a failed allocation or a cleared flag is picked
    // up at the next think.
    ScheduleClientThink(now + kThinkInterval);
}

void C_DynamicLight::UpdateMainLight(const Vector& forward, float now) {
    if (m_Flags & kFlagNoModelLight) {
        Extinguish(m_pDynamicLight, now);
        return;
    }
    m_pDynamicLight = KeepOrAlloc(m_pDynamicLight, index);
    if (!m_pDynamicLight) return;
    dlight_t& light = *m_pDynamicLight;
    light.style = m_LightStyle;
    light.radius = m_Radius;
    light.flags = m_Flags;
    // With a cone set, world surfaces are left to the light at the beam's end. The bit goes into
    // the light's copy, never into m_Flags.
    if (m_OuterAngle > 0.0f) light.flags |= DLIGHT_NO_WORLD_ILLUMINATION;
    light.r = m_clrRender[0];
    light.g = m_clrRender[1];
    light.b = m_clrRender[2];
    // Keeps the low eight bits and reads them as signed: 3 stays 3, 255 becomes -1.
    light.exponent = static_cast<int8_t>(static_cast<uint8_t>(m_Exponent & 0xFF));
    light.origin = GetWorldPosition();
    light.innerAngle = m_InnerAngle;
    light.outerAngle = m_OuterAngle;
    light.die = now + kShineForever;
    light.direction = forward;
}

void C_DynamicLight::UpdateSpotEndLight(const Vector& forward, float now) {
    // The negated test also treats a NaN angle as no cone.
    if (!(m_OuterAngle > 0.0f) || (m_Flags & kFlagNoWorldLight)) {
        Extinguish(m_pSpotlightEnd, now);
        return;
    }
    // The negated index keeps this key apart from the main light's: entity 40 holds keys 40 and
    // -40.
    m_pSpotlightEnd = KeepOrAlloc(m_pSpotlightEnd, -index);
    if (!m_pSpotlightEnd) return;

    const Vector start = GetWorldPosition();
    const Vector end = start + forward * m_Radius;
    TraceResult tr;
    // The trace must not move entities whose transforms are stale mid-think.
    C_BaseEntity::PushAbsRecomputeEnabled(false);
    Trace_Line(start, end, kSpotTraceMask, nullptr, 0, &tr);
    C_BaseEntity::PopAbsRecomputeEnabled();

    dlight_t& light = *m_pSpotlightEnd;
    light.origin = tr.endpos;
    // A fraction of exactly 1 means the beam hit nothing within m_Radius, so there is no surface
    // to light. A later hit allocates again.
    if (tr.fraction == 1.0f) {
        Extinguish(m_pSpotlightEnd, now);
        return;
    }
    light.style = m_LightStyle;
    light.flags = (m_Flags & kSpotEndKeptFlags) | DLIGHT_NO_MODEL_ILLUMINATION;
    light.radius = m_SpotRadius;
    light.die = now + kShineForever;
    // Dimmer the farther along the beam the surface lies.
    const float remaining = 1.0f - tr.fraction;
    // Squared falloff: a hit at fraction 0.25 leaves 0.75, giving 0.5625, so a channel of 200
    // becomes 112.
    const float falloff = remaining * remaining;
    light.r = ScaledChannel(m_clrRender[0], falloff);
    light.g = ScaledChannel(m_clrRender[1], falloff);
    light.b = ScaledChannel(m_clrRender[2], falloff);
    light.exponent = static_cast<int8_t>(static_cast<uint8_t>(m_Exponent & 0xFF));
    light.direction = forward;
    // Comes after every field is written, and is skipped while there is no render view.
    if (g_pRenderView) g_pRenderView->TouchLight(&light);
}

// ============================================================================
// The spotlight end
// ============================================================================

IClientNetworkable* C_SpotlightEnd::CreateNetworked(int32_t entityIndex, int32_t serial) {
    return CreateNetworkedEntity<C_SpotlightEnd>(entityIndex, serial);
}

NetClassEntry* C_SpotlightEnd::GetNetClassEntry() { return &g_SpotlightEndClass; }

void C_SpotlightEnd::OnDataChanged(int32_t updateType) {
    // Only the think: the entity has nothing of the base's to refresh.
    if (updateType == DATA_UPDATE_CREATED) ScheduleClientThink(CLIENT_THINK_ALWAYS);
}

void C_SpotlightEnd::ClientThink() {
    // A zero, negative or NaN scale stops the renewal, so the light runs out kLinger after its
    // last refresh instead of being cut off. The pointer is kept for reuse if its key still
    // matches.
    if (!(m_flLightScale > 0.0f)) return;
    m_pDynamicLight = KeepOrAlloc(m_pDynamicLight, index);
    if (!m_pDynamicLight) return;
    dlight_t& light = *m_pDynamicLight;
    const float now = engineglobals::Now();
    light.radius = m_flLightScale * kRadiusPerScale;
    light.origin = GetWorldPosition() + Vector(0.0f, 0.0f, kLift);
    light.die = now + kLinger;
    light.exponent = 0;
    // The render colour weighted by its alpha, each channel truncated back
    // into a byte: channel x alpha / 255.
    const uint8_t alpha = m_clrRender[3];
    // Multiplying before dividing keeps the precision, and the product is formed in int, so it
    // cannot overflow a byte: 200 at alpha 128 gives 25600 / 255 = 100.
    light.r = static_cast<uint8_t>(m_clrRender[0] * alpha / 255);
    light.g = static_cast<uint8_t>(m_clrRender[1] * alpha / 255);
    light.b = static_cast<uint8_t>(m_clrRender[2] * alpha / 255);
}
