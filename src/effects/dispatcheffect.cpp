/*
 * Keeps a linked list of named effect functions and runs the first one whose name matches a
 * request. Registrations insert themselves in a fixed order as they are constructed, so a lookup
 * is a plain walk from s_pHead. Client code enters through the temp-entity system, the server
 * through a received event and the tools through a stored record, and these paths meet in
 * DispatchEffect. A record is built only after the effect has run, and it holds names rather than
 * table indices for the surface and the effect, so that playback can look both up again.
 */
#include "effects/dispatcheffect.h"

#include <cstdint>
#include <cstdio>

#include "effects/clienteffectnames.h"
#include "effects/effectdatarecv.h"
#include "effects/recipientfilter.h"
#include "effects/tempentssystem.h"
#include "engine/globals.h"
#include "engine/physics.h"
#include "engine/recvtable.h"
#include "engine/stringtables.h"
#include "entities/physics.h"
#include "frame/cliententitylist.h"
#include "frame/clienttools.h"
#include "frame/engineinterfaces.h"
#include "frame/stringtablehooks.h"
#include "frame/toolframework.h"
#include "lattice/keyvalues.h"
#include "lattice/strtools.h"
#include "plinth/dbg.h"

// ===========================================================================
// The registry
// ===========================================================================

// Constant-initialised: registrations of other files link themselves in
// before this file's initialisers may have run.
constinit CClientEffectRegistration* CClientEffectRegistration::s_pHead = nullptr;

namespace {
// Names outside the list come before every listed one.
int32_t WalkOrder(const char* effectName) {
    // A rank below zero means the name is not listed. Such a name gets the list's count as its
    // order, which is above the ranks of the listed names, because the walk runs from high to low.
    const int32_t rank = ClientEffectNameRank(effectName);
    return rank < 0 ? kClientEffectNameCount : rank;
}
}  // namespace

// Inserts in descending order of m_nOrder, stepping only past strictly higher values. With orders
// 9, 4, 4 in the list, a new 4 stops at the first 4 and lands between it and the 9. DispatchEffect
// stops at the first match, so this position decides which duplicate runs.
CClientEffectRegistration::CClientEffectRegistration(const char* effectName, ClientEffectCallback callback)
    : m_pEffectName(effectName), m_pFunction(callback), m_pNext(nullptr), m_nOrder(WalkOrder(effectName)) {
    // Ahead of every registration of the same or a lower order: the newest
    // of one name is met first.
    CClientEffectRegistration** link = &s_pHead;
    while (*link && (*link)->m_nOrder > m_nOrder) link = &(*link)->m_pNext;
    // The new entry takes over the rest of the list before the link is pointed at it; the other
    // way round the tail would be lost.
    m_pNext = *link;
    *link = this;
}

// Walks the links rather than the entries, so removing the head updates s_pHead by the same
// assignment as removing any other entry. An entry that is not in the list leaves it unchanged.
CClientEffectRegistration::~CClientEffectRegistration() {
    for (CClientEffectRegistration** link = &s_pHead; *link; link = &(*link)->m_pNext)
        if (*link == this) {
            *link = m_pNext;
            return;
        }
}

void DispatchEffect(const char* effectName, const CEffectData& data) {
    // A null name is looked up as "", which keeps the comparison and the message below off a null
    // pointer.
    const char* name = effectName ? effectName : "";
    for (CClientEffectRegistration* r = CClientEffectRegistration::s_pHead; r; r = r->m_pNext) {
        if (r->m_pEffectName && V_CompareNoCase(r->m_pEffectName, name) == 0) {
            // The first match ends the search even when its function is null: nothing runs, no
            // message is printed and an older registration of the same name is not tried.
            if (r->m_pFunction) r->m_pFunction(data);
            return;
        }
    }
    DevMsg("DispatchEffect: effect '%s' not found on client\n", name);
}

void DispatchEffectAtOrigin(const char* effectName, const CEffectData& data) {
    // The origin serves twice, to choose the recipients and as the event's position, so it must be
    // filled in before the call. g_pTempEntsSystem must already exist.
    CPASFilter filter(data.m_vOrigin);
    g_pTempEntsSystem->DispatchEffect(filter, 0.0f, data.m_vOrigin, effectName, data);
}

void TE_DispatchEffect(const C_RecipientFilter&, float, const Vector&, const char* effectName,
                       const CEffectData& data) {
    DispatchEffect(effectName, data);
    // Runs whether or not the name was found, since DispatchEffect reports nothing back; an
    // unknown effect is therefore recorded too.
    DispatchEffect_RecordForTools(effectName, data);
}

// ===========================================================================
// Tool record and playback
// ===========================================================================

namespace {

// The surface's name, "" for an index the surface table does not hold: the
// index comes from a record or the network.
const char* SurfaceName(int32_t surfaceIndex) {
    if (!g_pPhysicsSurfaceProps || surfaceIndex < 0) return "";
    // GetSurfaceData acts as the range test: the name is asked for only once the table has shown
    // that it holds the index.
    if (!g_pPhysicsSurfaceProps->GetSurfaceData(surfaceIndex)) return "";
    const char* name = g_pPhysicsSurfaceProps->GetPropName(surfaceIndex);
    return name ? name : "";
}

// "entindex" is an entity index carried in a pointer-sized value. It is
// only ever a number: a slot of the entity list names an entity, anything
// else names none.
EHandle HandleFromRecordedIndex(intptr_t index) {
    if (index < 0 || index >= NUM_ENT_ENTRIES) return EHandle();
    return ClientEntityList().GetHandleAt(static_cast<int32_t>(index));
}

}  // namespace

void DispatchEffect_RecordForTools(const char* effectName, const CEffectData& data) {
    // Both tests come before any string or record is built, so a dispatch outside recording costs
    // little.
    if (!ClientTools()->IsInRecordingMode()) return;
    if (data.m_fFlags & kDispatchFlagNoToolRecord) return;
    const char* name = effectName ? effectName : "";
    const char* surface = SurfaceName(data.m_nSurfaceProp);

    char title[1024];
    // A long name is cut to fit the buffer, terminator included. Playback does not depend on this
    // title, because the effect's name is stored whole under "effectname".
    std::snprintf(title, sizeof title, "TE_DispatchEffect %s %s", name, surface);

    // The record belongs to this function and is destroyed right after the post, so a pointer to
    // it must not be kept beyond that. The keys written here are the ones
    // DispatchEffect_PlaybackRecord reads; change the two together.
    KeyValues* record = new KeyValues("TempEntity");
    record->SetInt("te", 2);
    record->SetString("name", title);
    record->SetFloat("time", g_pGlobals ? g_pGlobals->curtime : 0.0f);
    record->SetFloat("originx", data.m_vOrigin.x);
    record->SetFloat("originy", data.m_vOrigin.y);
    record->SetFloat("originz", data.m_vOrigin.z);
    record->SetFloat("startx", data.m_vStart.x);
    record->SetFloat("starty", data.m_vStart.y);
    record->SetFloat("startz", data.m_vStart.z);
    record->SetFloat("normalx", data.m_vNormal.x);
    record->SetFloat("normaly", data.m_vNormal.y);
    record->SetFloat("normalz", data.m_vNormal.z);
    record->SetFloat("anglesx", data.m_vAngles.x);
    record->SetFloat("anglesy", data.m_vAngles.y);
    record->SetFloat("anglesz", data.m_vAngles.z);
    record->SetInt("flags", data.m_fFlags);
    record->SetFloat("scale", data.m_flScale);
    record->SetFloat("magnitude", data.m_flMagnitude);
    record->SetFloat("radius", data.m_flRadius);
    record->SetString("surfaceprop", surface);
    record->SetInt("color", data.m_nColor);
    record->SetInt("damagetype", data.m_nDamageType);
    record->SetInt("hitbox", data.m_nHitBox);
    record->SetString("effectname", name);
    record->SetInt("attachmentindex", data.m_nAttachmentIndex);
    // Stores the entity's index as a number in pointer form, not an address.
    // HandleFromRecordedIndex turns it back into a handle.
    record->SetPtr("entindex", reinterpret_cast<void*>(static_cast<intptr_t>(data.ResolveEntityIndex())));
    ToolFramework_PostMessage(0, record);
    record->Destroy();
}

void DispatchEffect_PlaybackRecord(KeyValues* record) {
    if (!record) return;
    CEffectData data;
    data.m_vOrigin = Vector(record->GetFloat("originx"), record->GetFloat("originy"), record->GetFloat("originz"));
    data.m_vStart = Vector(record->GetFloat("startx"), record->GetFloat("starty"), record->GetFloat("startz"));
    data.m_vNormal = Vector(record->GetFloat("normalx"), record->GetFloat("normaly"), record->GetFloat("normalz"));
    data.m_vAngles = QAngle(record->GetFloat("anglesx"), record->GetFloat("anglesy"), record->GetFloat("anglesz"));
    data.m_fFlags = record->GetInt("flags");
    data.m_flScale = record->GetFloat("scale");
    data.m_flMagnitude = record->GetFloat("magnitude");
    data.m_flRadius = record->GetFloat("radius");
    const char* surface = record->GetString("surfaceprop", "");
    // The surface was recorded by name, so its index is looked up afresh in the current table.
    // Without a table it becomes -1.
    data.m_nSurfaceProp = static_cast<int16_t>(
        g_pPhysicsSurfaceProps ? g_pPhysicsSurfaceProps->GetSurfaceIndex(surface ? surface : "") : -1);
    data.m_nDamageType = record->GetInt("damagetype");
    data.m_nHitBox = record->GetInt("hitbox");
    data.m_nColor = static_cast<uint8_t>(record->GetInt("color"));
    data.m_nAttachmentIndex = record->GetInt("attachmentindex");
    // Without the key the world's slot answers; the pointer default below
    // never leaves this function as an address.
    if (record->FindKey("entindex"))
        data.m_hEntity = HandleFromRecordedIndex(reinterpret_cast<intptr_t>(record->GetPtr("entindex", nullptr)));
    else
        data.m_hEntity = HandleFromRecordedIndex(0);
    const char* effectName = record->GetString("effectname", "");
    DispatchEffect(effectName, data);
    // A replayed dispatch is recorded again if the tools are recording at that moment.
    DispatchEffect_RecordForTools(effectName, data);
}

// ===========================================================================
// The server's dispatch event
// ===========================================================================

// clang-format off
BEGIN_TEMP_ENTITY_RECV_TABLE(DT_TEEffectDispatch, DT_BaseTempEntity)
    NetProp_DataTable("m_EffectData", TE_FIELD(C_TEEffectDispatch, m_EffectData), 0, &DT_EffectData::g_RecvTable),
END_NET_RECV_TABLE()
// clang-format on

IMPLEMENT_TEMP_ENTITY_CLASS(C_TEEffectDispatch, "CTEEffectDispatch", DT_TEEffectDispatch)

void C_TEEffectDispatch::PostDataUpdate(int32_t) {
    // The event carries only an index for the name, so without the string table, or without a
    // string at that index, the event is dropped before anything runs or is recorded.
    if (!g_pStringTableEffectDispatch) return;
    const char* effectName = g_pStringTableEffectDispatch->GetString(m_EffectData.m_iEffectName);
    if (!effectName) return;
    DispatchEffect(effectName, m_EffectData);
    DispatchEffect_RecordForTools(effectName, m_EffectData);
}
