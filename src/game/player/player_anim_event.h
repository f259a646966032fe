// The server's word that a player did something visible (fired, jumped,
// burrowed, dug, repaired, screamed, excreted): every client plays the
// matching animation on its copy of that player.
#pragma once
#include <cstdint>

#include "effects/c_basetempentity.h"
#include "entities/ehandle.h"

DECLARE_NET_RECV_TABLE(DT_TEPlayerAnimEvent)

class C_TEPlayerAnimEvent : public C_BaseTempEntity {
public:
    DECLARE_TEMP_ENTITY_CLASS(C_TEPlayerAnimEvent)

    C_TEPlayerAnimEvent() = default;

    // Hands the event to the named player's animation. An event for a
    // player this client does not see (dormant), for another kind of
    // entity or for no entity at all is dropped.
    void PostDataUpdate(int32_t updateType) override;

    EHandle m_hPlayer;     // the player that acts; invalid until an event arrives
    int32_t m_iEvent = 0;  // animation event number
};
