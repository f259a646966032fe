/*
 * Keeps the client's capture points and lends each one's sprite to the display. The receive tables
 * write server values into the point's fields; the creation update then enters the point into
 * g_capture_points under its order index, or under a fresh key from the renumber counter if that
 * index is taken. Removal and destruction both end in leave_map, which takes the entry out once.
 * get_sprite works apart from the map and builds the sprite on demand from the networked material
 * name.
 */
#include "game/world/capture_point.h"

#include <cstddef>

#include "entities/iclientnetworkable.h"
#include "entities/networkedfactory.h"
#include "frame/datadesc.h"
#include "frame/netclasses.h"
#include "frame/recvprops.h"
#include "frame/stringtablehooks.h"
#include "plinth/dbg.h"

namespace {
bool OrderLess(const int32_t& a, const int32_t& b) { return a < b; }
}  // namespace

CapturePointMap g_capture_points(0, 0, &OrderLess);
int32_t g_capture_point_renumber = 100000;

// ============================================================================
// Receive tables, data description and classes
// ============================================================================

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
#define POINT_FIELD(field) static_cast<int32_t>(offsetof(capture_point_queen, field))

// clang-format off
BEGIN_NET_RECV_TABLE(DT_capture_point_queen)
    NetProp_DataTable("baseclass", 0, 0, &DT_BaseAnimating::g_RecvTable),
    NetProp_Int("m_iTeamNum", POINT_FIELD(m_iTeamNum), 4),
    NetProp_Int("m_capture_team", POINT_FIELD(m_capture_team), 4),
    NetProp_Int("m_order_index", POINT_FIELD(m_order_index), 4),
    NetProp_Float("m_percentage", POINT_FIELD(m_percentage)),
    NetProp_Float("m_radius", POINT_FIELD(m_radius)),
    NetProp_String("m_capture_point_material", POINT_FIELD(m_capture_point_material),
                   capture_point_queen::kMaterialNameBytes),
END_NET_RECV_TABLE()

BEGIN_NET_RECV_TABLE(DT_capture_point)
    NetProp_DataTable("baseclass", 0, 0, &DT_BaseAnimating::g_RecvTable),
END_NET_RECV_TABLE()
    // clang-format on

    datadesc_t* capture_point_queen::GetSaveFieldList() {
    static fielddesc_t s_Fields[] = {
        fielddesc_t{},
        [] {
            fielddesc_t field =
                DataDesc_Field(FIELD_INTEGER, "m_order_index", POINT_FIELD(m_order_index), 1, 0);
            field.m_pExternalName = "OrderIndex";
            return field;
        }(),
    };
    // Static because the caller gets its address; it is built on the first call and chains to the
    // base class's description.
    static datadesc_t s_Desc =
        DataDesc_Make(s_Fields, "capture_point_queen", C_BaseAnimating::GetSaveFieldList());
    return &s_Desc;
}

#undef POINT_FIELD
#pragma GCC diagnostic pop

namespace {
NetClassEntry g_CapturePointQueenClass("capture_point_queen", &capture_point_queen::CreateNetworked, nullptr,
                                       &DT_capture_point_queen::g_RecvTable);
NetClassEntry g_CapturePointClass("capture_point", &c_capture_point::CreateNetworked, nullptr,
                                  &DT_capture_point::g_RecvTable);
}  // namespace

NetClassEntry* c_capture_point::GetNetClassEntry() { return &g_CapturePointClass; }

IClientNetworkable* c_capture_point::CreateNetworked(int32_t entityIndex, int32_t serial) {
    return CreateNetworkedEntity<c_capture_point>(entityIndex, serial);
}

// ============================================================================
// Capture point
// ============================================================================

capture_point_queen::capture_point_queen() = default;

capture_point_queen::~capture_point_queen() {
    // Removal normally took the point out already; a point destroyed any
    // other way must not stay behind in the map.
    leave_map();
}

NetClassEntry* capture_point_queen::GetNetClassEntry() { return &g_CapturePointQueenClass; }

IClientNetworkable* capture_point_queen::CreateNetworked(int32_t entityIndex, int32_t serial) {
    return CreateNetworkedEntity<capture_point_queen>(entityIndex, serial);
}

void capture_point_queen::OnDataChanged(int32_t updateType) {
    C_BaseAnimating::OnDataChanged(updateType);
    // Later updates change the fields but not the place in the map, and the flag keeps a repeated
    // creation update from entering the point twice.
    if (updateType != DATA_UPDATE_CREATED || m_in_map) return;
    int32_t key = m_order_index;
    if (g_capture_points.Find(key) != CapturePointMap::InvalidIndex()) {
        // With the counter still at 100000, a second point of order index 3 gets key 100001, and
        // its m_order_index is overwritten to match, so the field and the key agree at entry.
        key = ++g_capture_point_renumber;
        m_order_index = key;
    }
    g_capture_points.Insert(key, this);
    m_map_key = key;
    m_in_map = true;
}

void capture_point_queen::CleanUpOnRemoval() {
    leave_map();
    C_BaseAnimating::CleanUpOnRemoval();
}

void capture_point_queen::leave_map() {
    if (!m_in_map) return;
    // Once this is cleared a second call returns at once, as when the destructor follows
    // CleanUpOnRemoval.
    m_in_map = false;
    // Keys may repeat (a server index can equal a renumbered one), so the
    // entry is found by the point it names, not by its key.
    for (uint16_t i = g_capture_points.LeftmostNode(); g_capture_points.IsValidIndex(i);
         i = g_capture_points.SuccessorOf(i)) {
        if (g_capture_points[i] == this) {
            // The walk must stop here: i no longer names a live node, so its successor cannot be
            // asked for.
            g_capture_points.RemoveAt(i);
            break;
        }
    }
    // The last point of a map gives the storage back, as the spot lists do.
    if (g_capture_points.Count() == 0) g_capture_points.FreeAll();
}

// Once a material is set the name is not read again, so a name that arrives later leaves the
// sprite as it is. An empty name skips the setup and gives null until one arrives.
qm::control::sprite* capture_point_queen::get_sprite() {
    if (!m_sprite.get_material() && m_capture_point_material[0] != '\0') {
        if (!StringTables_IsSafeResourceName(m_capture_point_material)) {
            if (!m_material_refused)
                Warning(
                    "Ignoring capture point material \"%.64s\" from the server: not a relative game path\n",
                    m_capture_point_material);
            // Silences only the warning: the name is checked again on every call, so an acceptable
            // one sent later can still yield a sprite.
            m_material_refused = true;
            return nullptr;
        }
        m_sprite.set_texture(m_capture_point_material, qm::control::kSpriteTextureGroup);
        m_sprite.set_alpha(kSpriteAlpha);
    }
    // Tested again so that a sprite still without a material is not handed out.
    return m_sprite.get_material() ? &m_sprite : nullptr;
}
