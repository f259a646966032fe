// Hands the server's "Votemap" message to the map vote. The game's message
// HUD element will own this hook; until it does, this record installs it
// with the other static hooks at start-up.
#include "frame/usermessages.h"
#include "game/ui/choice.h"

namespace {

void Votemap_OnMessage(CBitStreamReader& reader) {
    // No vote dialog (no viewport yet, or it is gone): the message is dropped.
    if (qm::dialog::votemap* vote = qm::common::singleton<qm::dialog::votemap>::get()) vote->message(reader);
}

CUserMessageHookRecord s_votemapHook("Votemap", &Votemap_OnMessage);

}  // namespace
