#include "game/player/player_anim_event.h"

#include "frame/cliententitylist.h"
#include "frame/recvprops.h"
#include "game/player/qm_player.h"

// The event carries no base table: the handle and the number are all there
// is.
// clang-format off
BEGIN_NET_RECV_TABLE(DT_TEPlayerAnimEvent)
    NetProp_IntWithProxy("m_hPlayer", TE_FIELD(C_TEPlayerAnimEvent, m_hPlayer), 4, NetProxy_EntityHandle),
    NetProp_Int("m_iEvent", TE_FIELD(C_TEPlayerAnimEvent, m_iEvent), 4),
END_NET_RECV_TABLE()
// clang-format on

IMPLEMENT_TEMP_ENTITY_CLASS(C_TEPlayerAnimEvent, "CTEPlayerAnimEvent", DT_TEPlayerAnimEvent)

void C_TEPlayerAnimEvent::PostDataUpdate(int32_t) {
    C_BaseEntity* entity = ClientEntityList().BaseEntityFromHandle(m_hPlayer);
    auto* player = dynamic_cast<c_qm_player*>(entity);
    if (!player || player->IsOutOfView()) return;
    player->do_animation_event(m_iEvent);
}
