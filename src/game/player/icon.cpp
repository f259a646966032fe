/*
 * Receives a small networked image as an identifier string and four separate colour channels, and
 * finds such an entity from a handle. The receive table writes straight into the object's fields
 * by byte offset, so the field types in the class must match the sizes given here.
 */
#include "game/player/icon.h"

#include <cstddef>

#include "entities/iclientunknown.h"
#include "entities/networkedfactory.h"
#include "frame/netclasses.h"
#include "frame/recvprops.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
// Gives a field's byte offset within the class, which the receive table needs to place incoming
// values.
#define ICON_FIELD(field) static_cast<int32_t>(offsetof(icon, field))

// clang-format off
BEGIN_NET_RECV_TABLE(DT_icon)
    NetProp_DataTable("baseclass", 0, 0, &DT_BaseEntity::g_RecvTable),
    NetProp_String("m_tavri_id", ICON_FIELD(m_tavri_id), icon::kTavriIdBuffer),
    NetProp_InternalArray("m_r_channel", ICON_FIELD(m_r_channel), 1, icon::kPixels,
                          NetProp_Int("m_r_channel[ 0 ]", 0, 1)),
    NetProp_InternalArray("m_g_channel", ICON_FIELD(m_g_channel), 1, icon::kPixels,
                          NetProp_Int("m_g_channel[ 0 ]", 0, 1)),
    NetProp_InternalArray("m_b_channel", ICON_FIELD(m_b_channel), 1, icon::kPixels,
                          NetProp_Int("m_b_channel[ 0 ]", 0, 1)),
    NetProp_InternalArray("m_a_channel", ICON_FIELD(m_a_channel), 1, icon::kPixels,
                          NetProp_Int("m_a_channel[ 0 ]", 0, 1)),
END_NET_RECV_TABLE()
// clang-format on

#undef ICON_FIELD
#pragma GCC diagnostic pop

namespace {
NetClassEntry g_IconClass("icon", &icon::CreateNetworked, nullptr, &DT_icon::g_RecvTable);
}  // namespace

NetClassEntry* icon::GetNetClassEntry() { return &g_IconClass; }

IClientNetworkable* icon::CreateNetworked(int32_t entityIndex, int32_t serial) {
    return CreateNetworkedEntity<icon>(entityIndex, serial);
}

// Returns null both for a handle that leads to no entity and for an entity of another class, so
// callers need only one check. The result is borrowed; look it up again through the handle rather
// than keep it.
icon* icon::resolve(const EHandle& handle) {
    IHandleEntity* named = handle.Get();
    if (!named) return nullptr;
    // Handles name any entity; only the avatar class answers.
    return dynamic_cast<icon*>(named);
}
