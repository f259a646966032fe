/*
 * Packs a panel name, a show flag and key and value texts into one byte buffer and dispatches it
 * to the client.
 */
#include "host/tesselmenu.h"

#include <cstdint>

#include "engine/clientinterfaces.h"
#include "host/session.h"
#include "lattice/bitstream.h"

namespace host {

bool SendTesselMenu(IBaseClientDLL& client, const char* panel, bool show,
                    const std::vector<std::pair<std::string, std::string>>& data) {
    std::vector<uint8_t> body;
    auto text = [&](const std::string& s) {
        body.insert(body.end(), s.begin(), s.end());
        body.push_back(0);
    };
    // Panel "p" with the single pair "a", "b" makes 2 + 1 + 1 + 2 + 2 = 8 bytes, so 64 bits.
    text(panel);
    body.push_back(show ? 1 : 0);
    body.push_back(static_cast<uint8_t>(data.size()));
    for (const auto& [key, value] : data) {
        text(key);
        text(value);
    }
    // The engine fills the reader's record itself, as for every user message.
    CBitStreamReader reader;
    // The reader points into body, which must stay unchanged until the dispatch returns.
    reader.data = body.data();
    reader.dataBytes = static_cast<int32_t>(body.size());
    reader.dataBits = reader.dataBytes * 8;
    return client.DispatchUserMessage(ServerUserMessageType("TESSELMenu"), reader);
}

}  // namespace host
