/*
 * Describes how each networked field of an effect event lands in a CEffectData. The table pairs
 * the names the server sends with byte offsets and sizes in that struct, and two fields pass
 * through proxies that convert the value on arrival.
 */
#include "effects/effectdatarecv.h"

#include <cstddef>

#include "entities/effectdata.h"
#include "frame/cliententitylist.h"

// Writes the handle whatever the index, so a bad index overwrites an earlier event's entity with
// an empty handle. The out pointer must address an EHandle, as the "entindex" row arranges.
void NetProxy_EntIndexToHandle(const NetReceiveProxyData* data, void*, void* out) {
    const int32_t index = data->m_Value.m_Int;
    // The server's word is trusted for nothing: only a slot of the list
    // names an entity.
    const EHandle handle =
        (index < 0 || index >= NUM_ENT_ENTRIES) ? EHandle() : ClientEntityList().GetHandleAt(index);
    *static_cast<EHandle*>(out) = handle;
}

// Offsets are taken from CEffectData itself, so reordering its members needs no change here, but
// changing a member's width means changing the byte size in its row.
#define EFFECT_FIELD(field) static_cast<int32_t>(offsetof(CEffectData, field))
// Steps from one component to the next: with four-byte floats, m_vOrigin[2] lands 8 bytes past
// m_vOrigin.
constexpr int32_t kFloatBytes = static_cast<int32_t>(sizeof(float));

// clang-format off
BEGIN_NET_RECV_TABLE(DT_EffectData)
    NetProp_Float("m_vOrigin[0]", EFFECT_FIELD(m_vOrigin)),
    NetProp_Float("m_vOrigin[1]", EFFECT_FIELD(m_vOrigin) + kFloatBytes),
    NetProp_Float("m_vOrigin[2]", EFFECT_FIELD(m_vOrigin) + 2 * kFloatBytes),
    NetProp_Float("m_vStart[0]", EFFECT_FIELD(m_vStart)),
    NetProp_Float("m_vStart[1]", EFFECT_FIELD(m_vStart) + kFloatBytes),
    NetProp_Float("m_vStart[2]", EFFECT_FIELD(m_vStart) + 2 * kFloatBytes),
    NetProp_Vector("m_vAngles", EFFECT_FIELD(m_vAngles)),
    NetProp_Vector("m_vNormal", EFFECT_FIELD(m_vNormal)),
    NetProp_Int("m_fFlags", EFFECT_FIELD(m_fFlags), 4),
    NetProp_Float("m_flMagnitude", EFFECT_FIELD(m_flMagnitude)),
    NetProp_Float("m_flScale", EFFECT_FIELD(m_flScale)),
    NetProp_Int("m_nAttachmentIndex", EFFECT_FIELD(m_nAttachmentIndex), 4),
    // The server sends the surface property one up, so that "none" (-1)
    // travels as 0 in an unsigned field.
    NetProp_Int("m_nSurfaceProp", EFFECT_FIELD(m_nSurfaceProp), 2, 0, NetProxy_ShortMinusOne),
    NetProp_Int("m_iEffectName", EFFECT_FIELD(m_iEffectName), 4),
    NetProp_Int("m_nMaterial", EFFECT_FIELD(m_nMaterial), 4),
    NetProp_Int("m_nDamageType", EFFECT_FIELD(m_nDamageType), 4),
    NetProp_Int("m_nHitBox", EFFECT_FIELD(m_nHitBox), 4),
    NetProp_Int("entindex", EFFECT_FIELD(m_hEntity), 4, 0, NetProxy_EntIndexToHandle),
    NetProp_Int("m_nColor", EFFECT_FIELD(m_nColor), 1),
    NetProp_Float("m_flRadius", EFFECT_FIELD(m_flRadius)),
END_NET_RECV_TABLE()
// clang-format on

#undef EFFECT_FIELD
