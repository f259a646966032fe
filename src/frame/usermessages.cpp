// The message table and its handlers come with the user-message code; until
// then no type has a handler.
#include "frame/usermessages.h"

bool CUserMessages::DispatchUserMessage(int32_t, CBitStreamReader&) { return false; }

namespace {
CUserMessages g_UserMessages;
}

CUserMessages* usermessages = &g_UserMessages;

void UserMessageHooks_InstallAll() {}
