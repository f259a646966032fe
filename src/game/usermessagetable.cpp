/*
 * Registers the game's user messages by name and size, in table order, while static objects are
 * being constructed. The table is constexpr and so is ready before any constructor runs, and the
 * registry is fetched through a function call rather than read from a global here.
 */
#include "game/usermessagetable.h"

#include "frame/usermessages.h"

namespace {

struct UserMessageDecl {
    const char* name;
    // Passed to Register unchanged; USERMSG_VARIABLE_SIZE marks a message without one fixed size,
    // while 0 is used for entries such as "GameTitle".
    int32_t size;
};

// The server registers the same table: a change of order or size here breaks
// every message after it.
constexpr UserMessageDecl kGameUserMessages[] = {
    {"Geiger", 1},
    {"Train", 1},
    {"HudText", USERMSG_VARIABLE_SIZE},
    {"SayText", USERMSG_VARIABLE_SIZE},
    {"TextMsg", USERMSG_VARIABLE_SIZE},
    {"HudMsg", USERMSG_VARIABLE_SIZE},
    {"ResetHUD", 1},
    {"GameTitle", 0},
    {"ItemPickup", USERMSG_VARIABLE_SIZE},
    {"ShowMenu", USERMSG_VARIABLE_SIZE},
    {"Shake", 13},
    {"Fade", 10},
    {"TESSELMenu", USERMSG_VARIABLE_SIZE},
    {"CloseCaption", 7},
    {"SendAudio", USERMSG_VARIABLE_SIZE},
    {"VoiceMask", 25},
    {"RequestState", 0},
    {"BarTime", USERMSG_VARIABLE_SIZE},
    {"Damage", USERMSG_VARIABLE_SIZE},
    {"RadioText", USERMSG_VARIABLE_SIZE},
    {"HintText", USERMSG_VARIABLE_SIZE},
    {"ReloadEffect", 2},
    {"PlayerAnimEvent", USERMSG_VARIABLE_SIZE},
    {"AmmoDenied", 2},
    {"UpdateRadar", USERMSG_VARIABLE_SIZE},
    {"GameMessage", USERMSG_VARIABLE_SIZE},
    {"Votemap", USERMSG_VARIABLE_SIZE},
};

struct UserMessageTableRegistration {
    UserMessageTableRegistration() { DeclareUserMessages(); }
};
UserMessageTableRegistration g_UserMessageTableRegistration;

}  // namespace

// Each call registers the whole table again, and the static object above already makes one.
void DeclareUserMessages() {
    CUserMessages* registry = Get_UserMessages();
    for (const UserMessageDecl& decl : kGameUserMessages) registry->Register(decl.name, decl.size);
}
