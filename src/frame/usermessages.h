// User messages: the server's messages to client code, by registration
// number, and the handlers hooked to them.
#pragma once
#include <cstdint>

class CBitStreamReader;

class CUserMessages {
public:
    // Hands the payload to the handler hooked for the message type; false
    // when there is none.
    bool DispatchUserMessage(int32_t messageType, CBitStreamReader& reader);
};

extern CUserMessages* usermessages;

// Hooks every static hook record, in list order; the list is empty in this
// build.
void UserMessageHooks_InstallAll();
