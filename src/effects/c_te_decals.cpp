/*
 * Places decals on entities the server names: a brush-entity decal, a general decal that can also
 * land on a static prop, and a footprint. Each event's PostDataUpdate passes its fields to a TE_
 * function, which finds the target in the client's entity list and hands over the decal. The
 * brush-entity decal and the footprint are dropped while "r_decals" is 0; the general decal is not
 * tested here, and it is the only one that makes a tool record.
 */
#include "effects/c_te_decals.h"

#include "effects/recipientfilter.h"
#include "effects/tefunctions.h"
#include "engine/enginerender.h"
#include "engine/enginetrace.h"
#include "engine/globals.h"
#include "engine/icvar.h"
#include "lattice/libconnect.h"
#include "engine/recvtable.h"
#include "entities/c_baseentity.h"
#include "frame/cliententitylist.h"
#include "frame/clienttools.h"
#include "frame/engineinterfaces.h"
#include "frame/toolframework.h"
#include "lattice/convar.h"
#include "lattice/keyvalues.h"
#include "plinth/dbg.h"

// Read by DecalsEnabledValue only when the lookup finds no "r_decals"; its default of "0" then
// turns off the decals that ask for it.
ConVar r_decals("r_decals", "0", 0);

int32_t DecalsEnabledValue() {
    const ConVar* var = g_pCVar ? g_pCVar->FindVar("r_decals") : nullptr;
    return (var ? var : &r_decals)->GetInt();
}

// clang-format off
BEGIN_TEMP_ENTITY_RECV_TABLE(DT_TEBSPDecal, DT_BaseTempEntity)
    NetProp_Vector("m_vecOrigin", TE_FIELD(C_TEBSPDecal, m_vecOrigin)),
    NetProp_Int("m_nEntity", TE_FIELD(C_TEBSPDecal, m_nEntity), 4),
    NetProp_Int("m_nIndex", TE_FIELD(C_TEBSPDecal, m_nIndex), 4),
END_NET_RECV_TABLE()

BEGIN_TEMP_ENTITY_RECV_TABLE(DT_TEDecal, DT_BaseTempEntity)
    NetProp_Vector("m_vecOrigin", TE_FIELD(C_TEDecal, m_vecOrigin)),
    NetProp_Vector("m_vecStart", TE_FIELD(C_TEDecal, m_vecStart)),
    NetProp_Int("m_nEntity", TE_FIELD(C_TEDecal, m_nEntity), 4),
    NetProp_Int("m_nHitbox", TE_FIELD(C_TEDecal, m_nHitbox), 4),
    NetProp_Int("m_nIndex", TE_FIELD(C_TEDecal, m_nIndex), 4),
END_NET_RECV_TABLE()

BEGIN_TEMP_ENTITY_RECV_TABLE(DT_TEFootprintDecal, DT_BaseTempEntity)
    NetProp_Vector("m_vecOrigin", TE_FIELD(C_TEFootprintDecal, m_vecOrigin)),
    NetProp_Vector("m_vecDirection", TE_FIELD(C_TEFootprintDecal, m_vecDirection)),
    NetProp_Int("m_nEntity", TE_FIELD(C_TEFootprintDecal, m_nEntity), 4),
    NetProp_Int("m_nIndex", TE_FIELD(C_TEFootprintDecal, m_nIndex), 4),
    NetProp_Int("m_chMaterialType", TE_FIELD(C_TEFootprintDecal, m_chMaterialType), 1),
END_NET_RECV_TABLE()
// clang-format on

IMPLEMENT_TEMP_ENTITY_CLASS(C_TEBSPDecal, "CTEBSPDecal", DT_TEBSPDecal)
IMPLEMENT_TEMP_ENTITY_CLASS(C_TEDecal, "CTEDecal", DT_TEDecal)
IMPLEMENT_TEMP_ENTITY_CLASS(C_TEFootprintDecal, "CTEFootprintDecal", DT_TEFootprintDecal)

namespace {

// Recorded under this code; the replay reads the same keys back.
constexpr int32_t kDecalToolRecordCode = 17;
// A shot that must land even where the decal would be clipped.
constexpr int32_t kDecalShotForce = 1;

void RecordDecalForTools(const Vector& origin, const Vector& start, int32_t hitbox, int32_t decalIndex) {
    // Leaves before anything is allocated, so a decal costs only this test while no tool is
    // recording.
    if (!ClientTools()->IsInRecordingMode()) return;
    const char* name = g_pEngineEffects ? g_pEngineEffects->Draw_DecalNameFromIndex(decalIndex) : nullptr;
    // Owned by this function and released by Destroy at the end. A return added in between would
    // leak it.
    KeyValues* record = new KeyValues("TempEntity");
    record->SetInt("te", kDecalToolRecordCode);
    record->SetString("name", "TE_Decal");
    record->SetFloat("time", g_pGlobals ? g_pGlobals->curtime : 0.0f);
    record->SetFloat("originx", origin.x);
    record->SetFloat("originy", origin.y);
    record->SetFloat("originz", origin.z);
    record->SetFloat("startx", start.x);
    record->SetFloat("starty", start.y);
    record->SetFloat("startz", start.z);
    record->SetInt("hitbox", hitbox);
    record->SetString("decalname", name ? name : "");
    ToolFramework_PostMessage(0, record);
    // Comes after the post, because the message is handed over by pointer.
    record->Destroy();
}

}  // namespace

// ---- The brush-entity decal ----

void TE_BSPDecal(const C_RecipientFilter&, float, const Vector* origin, int32_t entity, int32_t decalIndex) {
    C_BaseEntity* target = ClientEntityList().BaseEntityAtIndex(entity);
    if (!target) {
        // Reported whatever "r_decals" says: a server naming entities the
        // client lacks is worth knowing about.
        DevMsg(1, "Decal: entity = %i", entity);
        return;
    }
    // A null origin drops the decal here, whereas TE_WorldDecal takes it as the zero vector.
    if (DecalsEnabledValue() == 0 || !origin || !g_pEngineEffects) return;
    g_pEngineEffects->DecalShootAt(decalIndex, entity, target->GetModel(), target->GetWorldPosition(),
                                   target->GetWorldRotation(), *origin, nullptr, kDecalShotForce);
}

void C_TEBSPDecal::PostDataUpdate(int32_t) {
    CBroadcastRecipientFilter filter;
    TE_BSPDecal(filter, 0.0f, &m_vecOrigin, m_nEntity, m_nIndex);
}

// ---- The general decal ----

void TE_Decal(const C_RecipientFilter&, float, const Vector* origin, const Vector* start, int32_t entity,
              int32_t hitbox, int32_t decalIndex) {
    // Both points are needed, as they are dereferenced for the record and for either kind of
    // placement.
    if (!origin || !start) return;
    // Runs before the target is looked up, so a decal for an entity the client lacks is still
    // recorded.
    RecordDecalForTools(*origin, *start, hitbox, decalIndex);

    // No trace is run in this function; the result is passed on as constructed because both
    // placement calls take one.
    TraceResult trace;
    if (entity == 0 && hitbox != 0) {
        // The hit box carries a static prop's index + 1; props are the
        // engine's, which ignores an index past its list.
        if (hitbox < 1 || !g_pStaticPropMgr) return;
        // A hitbox of 7 means prop 6. The test above has turned away negative values, so the index
        // cannot fall below 0.
        const int32_t prop = hitbox - 1;
        g_pStaticPropMgr->AddDecalToStaticProp(*start, *origin, prop, decalIndex, false, trace);
        // Without this return a prop hit would go on to the lookup below, where entity 0 would put
        // the decal on the world as well.
        return;
    }
    if (C_BaseEntity* target = ClientEntityList().BaseEntityAtIndex(entity))
        target->PlaceDecal(*start, *origin, *origin, hitbox, decalIndex, false, trace, -1);
}

void C_TEDecal::PostDataUpdate(int32_t) {
    CBroadcastRecipientFilter filter;
    TE_Decal(filter, 0.0f, &m_vecOrigin, &m_vecStart, m_nEntity, m_nHitbox, m_nIndex);
}

// ---- Footprints ----

void TE_FootprintDecal(const C_RecipientFilter&, float, const Vector* origin, const Vector* right, int32_t entity,
                       int32_t decalIndex, uint8_t) {
    // Tested before the lookup, so with decals off a missing entity costs nothing and is not
    // reported, unlike in TE_BSPDecal.
    if (DecalsEnabledValue() == 0 || !origin) return;
    C_BaseEntity* target = ClientEntityList().BaseEntityAtIndex(entity);
    if (!target || !g_pEngineEffects) return;
    // The direction goes where TE_BSPDecal passes null, so a null one is handed on untested. The
    // last argument is 0, so a footprint is not forced where it would be clipped.
    g_pEngineEffects->DecalShootAt(decalIndex, entity, target->GetModel(), target->GetWorldPosition(),
                                   target->GetWorldRotation(), *origin, right, 0);
}

void C_TEFootprintDecal::PostDataUpdate(int32_t) {
    CBroadcastRecipientFilter filter;
    TE_FootprintDecal(filter, 0.0f, &m_vecOrigin, &m_vecDirection, m_nEntity, m_nIndex, m_chMaterialType);
}
