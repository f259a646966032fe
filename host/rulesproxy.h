// The server's game-rules proxy as the host sends it: the round's times and
// the game-over flag a scene or test chooses, written into the client's
// current rules through the proxy's networked table.
#pragma once
#include <cstdint>

namespace host {

class ClientNetworkLayer;

struct RulesState {
    float roundStart = -1.0f;     // server time (s) the round started; -1 none
    float preRoundStart = -1.0f;  // server time (s) the countdown started; -1 none
    int32_t gameOver = 0;         // above 0 once the game is over
    int32_t gameMode = 0;         // 0 the standard game, 1 the capture-point game
};

// Creates the proxy entity at `index` with the state, or updates it when it
// exists. False when the layer refused the entity or the update.
bool SendRulesState(ClientNetworkLayer& net, int32_t index, const RulesState& state);

}  // namespace host
