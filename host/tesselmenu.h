// The server's "TESSELMenu" user message, written as the server writes it
// (panel name, show byte, pair count, then key and value texts) and handed
// to the client's user-message dispatch, as the engine does.
#pragma once
#include <string>
#include <utility>
#include <vector>

class IBaseClientDLL;

namespace host {

// False when the client refused the message.
bool SendTesselMenu(IBaseClientDLL& client, const char* panel, bool show,
                    const std::vector<std::pair<std::string, std::string>>& data = {});

}  // namespace host
