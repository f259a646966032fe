// The show-team-player key button and the commands that press and release
// it. Key bindings run them at any time; outside a game there are no
// team-mates to mark, so they leave the button alone.
#include "engine/engineclient.h"
#include "frame/engineinterfaces.h"
#include "game/ui/mode.h"
#include "lattice/convar.h"

namespace {

KeyButtonState g_ShowTeamPlayer{};

bool InGame() { return g_pEngineClient && g_pEngineClient->IsInGame(); }

void ShowTeamPlayerDown() {
    if (InGame()) KeyButton_Down(&g_ShowTeamPlayer, false);
}

void ShowTeamPlayerUp() {
    if (InGame()) KeyButton_Up(&g_ShowTeamPlayer, false);
}

ConCommand g_ShowTeamPlayerDownCommand("+show_team_player", ShowTeamPlayerDown);
ConCommand g_ShowTeamPlayerUpCommand("-show_team_player", ShowTeamPlayerUp);

}  // namespace

namespace qm::client {

KeyButtonState& show_team_player_button() { return g_ShowTeamPlayer; }

}  // namespace qm::client
