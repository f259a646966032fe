// How the server's effect records arrive: the receive table the effect
// dispatch event embeds to fill a CEffectData.
#pragma once
#include "frame/recvprops.h"

DECLARE_NET_RECV_TABLE(DT_EffectData)

// Receive proxy of "entindex": the handle of that entity-list slot, none
// for an index outside the list or an empty slot.
void NetProxy_EntIndexToHandle(const NetReceiveProxyData* data, void* object, void* out);
