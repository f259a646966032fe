/*
 * Places three kinds of decal sent by the server. Each event's PostDataUpdate hands its fields to
 * the matching TE_ function, which can also be called directly. A player's logo has to pass a
 * chain of checks, from the player's info to a loaded texture, before it is shot at an entity; the
 * projected decal traces a line and marks what it meets; the world decal goes on entity 0. The
 * last two also make a tool record, whether or not a decal was placed.
 */
#include "effects/c_te_decalreceivers.h"

#include <cstdio>

#include "effects/recipientfilter.h"
#include "effects/te_toolrecord.h"
#include "effects/tefunctions.h"
#include "engine/engineclient.h"
#include "engine/enginerender.h"
#include "engine/enginetrace.h"
#include "engine/filesystem.h"
#include "engine/icvar.h"
#include "engine/materialsystem.h"
#include "engine/recvtable.h"
#include "entities/bullets.h"
#include "entities/c_baseentity.h"
#include "frame/cliententitylist.h"
#include "frame/clienteffectprecache.h"
#include "frame/engineinterfaces.h"
#include "frame/tracefilters.h"
#include "lattice/convar.h"
#include "lattice/libconnect.h"
#include "math/mathlib.h"

// clang-format off
BEGIN_TEMP_ENTITY_RECV_TABLE(DT_TEPlayerDecal, DT_BaseTempEntity)
    NetProp_Vector("m_vecOrigin", TE_FIELD(C_TEPlayerDecal, m_vecOrigin)),
    NetProp_Int("m_nEntity", TE_FIELD(C_TEPlayerDecal, m_nEntity)),
    NetProp_Int("m_nPlayer", TE_FIELD(C_TEPlayerDecal, m_nPlayer)),
END_NET_RECV_TABLE()

BEGIN_TEMP_ENTITY_RECV_TABLE(DT_TEProjectedDecal, DT_BaseTempEntity)
    NetProp_Vector("m_vecOrigin", TE_FIELD(C_TEProjectedDecal, m_vecOrigin)),
    NetProp_Vector("m_angRotation", TE_FIELD(C_TEProjectedDecal, m_angRotation)),
    NetProp_Float("m_flDistance", TE_FIELD(C_TEProjectedDecal, m_flDistance)),
    NetProp_Int("m_nIndex", TE_FIELD(C_TEProjectedDecal, m_nIndex)),
END_NET_RECV_TABLE()

BEGIN_TEMP_ENTITY_RECV_TABLE(DT_TEWorldDecal, DT_BaseTempEntity)
    NetProp_Vector("m_vecOrigin", TE_FIELD(C_TEWorldDecal, m_vecOrigin)),
    NetProp_Int("m_nIndex", TE_FIELD(C_TEWorldDecal, m_nIndex)),
END_NET_RECV_TABLE()
// clang-format on

IMPLEMENT_TEMP_ENTITY_CLASS(C_TEPlayerDecal, "CTEPlayerDecal", DT_TEPlayerDecal)
IMPLEMENT_TEMP_ENTITY_CLASS(C_TEProjectedDecal, "CTEProjectedDecal", DT_TEProjectedDecal)
IMPLEMENT_TEMP_ENTITY_CLASS(C_TEWorldDecal, "CTEWorldDecal", DT_TEWorldDecal)

// The logo materials a player decal draws through, held for each level.
// "decals/playerlogo40" to "decals/playerlogo49" stand in the list twice;
// holding them twice changes nothing.
// clang-format off
CLIENTEFFECT_REGISTER_BEGIN(PrecachePlayerDecal)
    CLIENTEFFECT_MATERIAL("decals/playerlogo01") CLIENTEFFECT_MATERIAL("decals/playerlogo02")
    CLIENTEFFECT_MATERIAL("decals/playerlogo03") CLIENTEFFECT_MATERIAL("decals/playerlogo04")
    CLIENTEFFECT_MATERIAL("decals/playerlogo05") CLIENTEFFECT_MATERIAL("decals/playerlogo06")
    CLIENTEFFECT_MATERIAL("decals/playerlogo07") CLIENTEFFECT_MATERIAL("decals/playerlogo08")
    CLIENTEFFECT_MATERIAL("decals/playerlogo09") CLIENTEFFECT_MATERIAL("decals/playerlogo10")
    CLIENTEFFECT_MATERIAL("decals/playerlogo11") CLIENTEFFECT_MATERIAL("decals/playerlogo12")
    CLIENTEFFECT_MATERIAL("decals/playerlogo13") CLIENTEFFECT_MATERIAL("decals/playerlogo14")
    CLIENTEFFECT_MATERIAL("decals/playerlogo15") CLIENTEFFECT_MATERIAL("decals/playerlogo16")
    CLIENTEFFECT_MATERIAL("decals/playerlogo17") CLIENTEFFECT_MATERIAL("decals/playerlogo18")
    CLIENTEFFECT_MATERIAL("decals/playerlogo19") CLIENTEFFECT_MATERIAL("decals/playerlogo20")
    CLIENTEFFECT_MATERIAL("decals/playerlogo21") CLIENTEFFECT_MATERIAL("decals/playerlogo22")
    CLIENTEFFECT_MATERIAL("decals/playerlogo23") CLIENTEFFECT_MATERIAL("decals/playerlogo24")
    CLIENTEFFECT_MATERIAL("decals/playerlogo25") CLIENTEFFECT_MATERIAL("decals/playerlogo26")
    CLIENTEFFECT_MATERIAL("decals/playerlogo27") CLIENTEFFECT_MATERIAL("decals/playerlogo28")
    CLIENTEFFECT_MATERIAL("decals/playerlogo29") CLIENTEFFECT_MATERIAL("decals/playerlogo30")
    CLIENTEFFECT_MATERIAL("decals/playerlogo31") CLIENTEFFECT_MATERIAL("decals/playerlogo32")
    CLIENTEFFECT_MATERIAL("decals/playerlogo33") CLIENTEFFECT_MATERIAL("decals/playerlogo34")
    CLIENTEFFECT_MATERIAL("decals/playerlogo35") CLIENTEFFECT_MATERIAL("decals/playerlogo36")
    CLIENTEFFECT_MATERIAL("decals/playerlogo37") CLIENTEFFECT_MATERIAL("decals/playerlogo38")
    CLIENTEFFECT_MATERIAL("decals/playerlogo39") CLIENTEFFECT_MATERIAL("decals/playerlogo40")
    CLIENTEFFECT_MATERIAL("decals/playerlogo41") CLIENTEFFECT_MATERIAL("decals/playerlogo42")
    CLIENTEFFECT_MATERIAL("decals/playerlogo43") CLIENTEFFECT_MATERIAL("decals/playerlogo44")
    CLIENTEFFECT_MATERIAL("decals/playerlogo45") CLIENTEFFECT_MATERIAL("decals/playerlogo46")
    CLIENTEFFECT_MATERIAL("decals/playerlogo47") CLIENTEFFECT_MATERIAL("decals/playerlogo48")
    CLIENTEFFECT_MATERIAL("decals/playerlogo49") CLIENTEFFECT_MATERIAL("decals/playerlogo40")
    CLIENTEFFECT_MATERIAL("decals/playerlogo41") CLIENTEFFECT_MATERIAL("decals/playerlogo42")
    CLIENTEFFECT_MATERIAL("decals/playerlogo43") CLIENTEFFECT_MATERIAL("decals/playerlogo44")
    CLIENTEFFECT_MATERIAL("decals/playerlogo45") CLIENTEFFECT_MATERIAL("decals/playerlogo46")
    CLIENTEFFECT_MATERIAL("decals/playerlogo47") CLIENTEFFECT_MATERIAL("decals/playerlogo48")
    CLIENTEFFECT_MATERIAL("decals/playerlogo49") CLIENTEFFECT_MATERIAL("decals/playerlogo50")
    CLIENTEFFECT_MATERIAL("decals/playerlogo51") CLIENTEFFECT_MATERIAL("decals/playerlogo52")
    CLIENTEFFECT_MATERIAL("decals/playerlogo53") CLIENTEFFECT_MATERIAL("decals/playerlogo54")
    CLIENTEFFECT_MATERIAL("decals/playerlogo55") CLIENTEFFECT_MATERIAL("decals/playerlogo56")
    CLIENTEFFECT_MATERIAL("decals/playerlogo57") CLIENTEFFECT_MATERIAL("decals/playerlogo58")
    CLIENTEFFECT_MATERIAL("decals/playerlogo59") CLIENTEFFECT_MATERIAL("decals/playerlogo60")
    CLIENTEFFECT_MATERIAL("decals/playerlogo61") CLIENTEFFECT_MATERIAL("decals/playerlogo62")
    CLIENTEFFECT_MATERIAL("decals/playerlogo63") CLIENTEFFECT_MATERIAL("decals/playerlogo64")
CLIENTEFFECT_REGISTER_END()
// clang-format on

namespace {

constexpr const char* kDecalTextureGroup = "Decal textures";
// All bits set, so no kind of contents is left out of the trace.
constexpr uint32_t kTraceMaskEverything = 0xFFFFFFFFu;

// Accepts every entity the trace offers it, so the projected decal lands on the first thing in its
// way, whatever that is.
class CTraceFilterHitEverything final : public CTraceFilter {
public:
    bool ShouldHitEntity(IHandleEntity*, int32_t) override { return true; }
};

// A logo counts only when the player info flags a custom file and at least one checksum byte is
// not zero. The checksum becomes the file name, so it has to be present before any path is built.
bool HasLogo(const PlayerInfo& info) {
    if (!info.hasCustomFile) return false;
    for (uint8_t byte : info.customFileChecksum)
        if (byte != 0) return true;
    return false;
}

// The download a player's logo arrived as, when there is one of a sane
// size; the copy then puts it where the material system reads it.
bool CopyDownloadedLogo(const char* logoName, const char* materialPath) {
    // Returns true only when the engine reports that the copy was made; a missing interface, a
    // missing file, a failed open or an oversized file all give false.
    if (!g_pFileSystem || !g_pEngineClient) return false;
    char download[64];
    std::snprintf(download, sizeof download, "downloads/%s.dat", logoName);
    if (!g_pFileSystem->FileExists(download)) return false;
    FsHandle file = g_pFileSystem->Open(download, "rb");
    if (!file) return false;
    // The file is opened only to learn its size and is closed before the test, so no return below
    // leaves the handle open. A file of exactly 524288 bytes still passes; one byte more is
    // refused.
    const uint32_t size = g_pFileSystem->Size(file);
    g_pFileSystem->Close(file);
    if (size > static_cast<uint32_t>(kMaxPlayerLogoBytes)) return false;
    return g_pEngineClient->CopyLocalFile(download, materialPath);
}

}  // namespace

bool TE_DecalsEnabled() {
    // Looked up on every call, so a change to the variable takes effect with the next decal.
    ConVar* decals = g_pCVar ? g_pCVar->FindVar("r_decals") : nullptr;
    return decals && decals->GetInt() != 0;
}

void TE_PlayerLogoName(const uint8_t (&checksum)[4], char (&name)[9]) {
    // Two digits a byte with leading zeros keep the name at eight characters: the bytes 0a, ff,
    // 00, 12 give "0aff0012". The ninth char holds the terminator.
    std::snprintf(name, sizeof name, "%02x%02x%02x%02x", checksum[0], checksum[1], checksum[2], checksum[3]);
}

// ---- Player decal ----

void TE_PlayerDecal(const C_RecipientFilter&, float, const Vector* origin, int32_t player, int32_t entity) {
    // Any step that fails from here on ends the call without a decal. "r_decals" is not looked at
    // here but in the received event, so a direct caller has to test it for itself.
    C_BaseEntity* target = ClientEntityList().BaseEntityAtIndex(entity);
    if (!target || !g_pEngineClient) return;

    PlayerInfo info;
    if (!g_pEngineClient->GetPlayerInfo(player, &info) || !HasLogo(info)) return;
    if (!materials || !g_pEngineEffects) return;

    char materialName[48];
    // The precision pads to two digits, which the registered names need: player 7 gives
    // "decals/playerlogo07".
    std::snprintf(materialName, sizeof materialName, "decals/playerlogo%2.2d", player);
    IMaterial* material = materials->FindMaterial(materialName, kDecalTextureGroup, true);
    // A failed lookup can show itself as a null pointer or as the error material, so both are
    // tested.
    if (!material || material->IsErrorMaterial()) return;

    char logo[9];
    TE_PlayerLogoName(info.customFileChecksum, logo);
    char materialPath[64];
    std::snprintf(materialPath, sizeof materialPath, "materials/temp/%s.ktf", logo);
    if (!g_pFileSystem) return;
    // The copy is tried only when the logo is not yet in the material folder, so a logo that is
    // already there is not copied again.
    if (!g_pFileSystem->FileExists(materialPath) && !CopyDownloadedLogo(logo, materialPath)) return;

    char textureName[32];
    // Names the same file as materialPath, but without the "materials/" root and the extension:
    // "materials/temp/0aff0012.ktf" is looked up as "temp/0aff0012".
    std::snprintf(textureName, sizeof textureName, "temp/%s", logo);
    // Must come after the copy, which may have only just put the file there. The texture is not
    // passed on to the shot; this lookup only makes sure that the logo loads before a decal is
    // made with it.
    ITexture* texture = materials->FindTexture(textureName, kDecalTextureGroup, true);
    if (!texture || texture->IsError()) return;

    const Vector at = origin ? *origin : Vector(0.0f, 0.0f, 0.0f);
    // The target's model, position and rotation are read at the moment of the shot. The four 255s
    // leave the logo's colour and opacity unchanged.
    g_pEngineEffects->PlayerDecalShoot(material, player, entity, target->GetModel(), target->GetWorldPosition(),
                                       target->GetWorldRotation(), at, nullptr, 0, 255, 255, 255, 255);
}

void C_TEPlayerDecal::PostDataUpdate(int32_t) {
    if (!TE_DecalsEnabled()) return;
    // TE_PlayerDecal does not read the filter; it is there to fill the parameter. The same holds
    // for the other events below.
    CLocalPlayerFilter filter;
    TE_PlayerDecal(filter, 0.0f, &m_vecOrigin, m_nPlayer, m_nEntity);
}

// ---- Projected decal ----

void TE_ProjectedDecal(const C_RecipientFilter&, float, const Vector* origin, const QAngle* angles, float distance,
                       int32_t decalIndex) {
    const Vector start = origin ? *origin : Vector(0.0f, 0.0f, 0.0f);
    const QAngle facing = angles ? *angles : QAngle(0.0f, 0.0f, 0.0f);
    {
        // Recorded before the trace, so a projection that meets nothing is still in the recording.
        // The decal is stored by name, and by an empty string when the engine has no name for the
        // index.
        const char* decalName =
            g_pEngineEffects ? g_pEngineEffects->Draw_DecalNameFromIndex(decalIndex) : nullptr;
        CTEToolRecord(18, "TE_ProjectDecal")
            .Vec("origin", start)
            .Angles(facing)
            .Float("distance", distance)
            .String("decalname", decalName ? decalName : "");
    }

    Vector forward;
    // The third angle is set to 0 for the trace alone; the record above keeps it as received.
    QAngle_ToForward(QAngle(facing.x, facing.y, 0.0f), forward);
    // From (10, 0, 0) with a forward of (1, 0, 0) and a distance of 100 the trace ends at (110, 0,
    // 0).
    const Vector end = start + forward * distance;
    TraceResult trace;
    CTraceFilterHitEverything filter;
    Trace_LineFiltered(start, end, kTraceMaskEverything, &filter, &trace);
    // A fraction of 1 means the line ran its full length without a hit, so there is nothing to
    // mark.
    if (trace.fraction == 1.0f) return;

    if (trace.hitbox != 0) {
        // A static prop: the engine numbers them from 0, the trace from 1.
        if (g_pStaticPropMgr)
            g_pStaticPropMgr->AddDecalToStaticProp(start, end, trace.hitbox - 1, decalIndex, false, trace);
        // Returns even when there is no prop manager, so that a hit on a prop is not handled as an
        // entity hit below.
        return;
    }
    C_BaseEntity* hit = Trace_EntityOf(trace.entity);
    // The hitbox is known to be 0 by now, so a plain 0 goes where TE_Decal passes its hitbox. The
    // trace is handed over filled in.
    if (hit) hit->PlaceDecal(start, end, end, 0, decalIndex, false, trace, -1);
}

void C_TEProjectedDecal::PostDataUpdate(int32_t) {
    CBroadcastRecipientFilter filter;
    TE_ProjectedDecal(filter, 0.0f, &m_vecOrigin, &m_angRotation, m_flDistance, m_nIndex);
}

// ---- World decal ----

void TE_WorldDecal(const C_RecipientFilter&, float, const Vector* origin, int32_t decalIndex) {
    const Vector at = origin ? *origin : Vector(0.0f, 0.0f, 0.0f);
    if (TE_DecalsEnabled() && g_pEngineEffects) {
        // Entity 0 is the world. It can be absent from the list, and then only the record is made.
        C_BaseEntity* world = ClientEntityList().BaseEntityAtIndex(0);
        if (world) {
            g_pEngineEffects->DecalShootAt(decalIndex, 0, world->GetModel(), world->GetWorldPosition(),
                                           world->GetWorldRotation(), at, nullptr, 0);
        }
    }
    // Outside the test above on purpose of order: with "r_decals" at 0 nothing is drawn, yet the
    // event is still recorded.
    const char* decalName = g_pEngineEffects ? g_pEngineEffects->Draw_DecalNameFromIndex(decalIndex) : nullptr;
    CTEToolRecord(1, "TE_WorldDecal").Vec("origin", at).String("decalname", decalName ? decalName : "");
}

void C_TEWorldDecal::PostDataUpdate(int32_t) {
    // An empty filter is enough, since only the origin and the index are read.
    TE_WorldDecal(C_RecipientFilter(), 0.0f, &m_vecOrigin, m_nIndex);
}
