/*
 * Sends the round times, game over flag and game mode as one nested table, first as an update to
 * the entity at the index, and creates the proxy there if that fails.
 */
#include "host/rulesproxy.h"

#include "host/netlayer.h"

namespace host {

bool SendRulesState(ClientNetworkLayer& net, int32_t index, const RulesState& state) {
    const ServerPropList props = {ServerProp::Table(
        "qm_game_rules_proxy_data",
        {ServerProp::Float("m_round_start", state.roundStart), ServerProp::Float("m_pre_round_start", state.preRoundStart),
         ServerProp::Int("m_game_over", state.gameOver), ServerProp::Int("m_game_mode", state.gameMode)})};
    if (net.UpdateEntity(index, props)) return true;
    return net.CreateEntity("game_rules_proxy", index, 1, props) != nullptr;
}

}  // namespace host
