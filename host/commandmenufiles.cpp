/*
 * Holds the texts of two menu files as literals and writes both under a given root folder,
 * replacing files already there.
 */
#include "host/commandmenufiles.h"

#include <filesystem>
#include <fstream>

namespace host {

const char* SpectatorModesText() {
    return R"("spectatormodes"
{
    "inEye"   { "label" "#Spec_Mode_InEye"   "command" "spec_mode 3" }
    "chase"   { "label" "#Spec_Mode_Chase"   "command" "spec_mode 4" }
    "roaming" { "label" "#Spec_Mode_Roaming" "command" "spec_mode 5" }
}
)";
}

const char* SpectatorOptionsText() {
    return R"("spectatormenu"
{
    "overview" { "label" "#Spec_Options_Overview" "toggle" "overview_mode" "typedata" "overview_mode" }
    "netgraph" { "label" "#Spec_Options_NetGraph" "toggle" "net_graph" "typedata" "net_graph" }
    "step"
    {
        "label" "#Spec_Options_Step"
        "name"  "stepmenu"
        "next"  { "label" "#Spec_Next_Player" "command" "spec_next" }
        "prev"  { "label" "#Spec_Prev_Player" "command" "spec_prev" }
    }
    "antsOnly" { "label" "#Spec_Options_Ants" "command" "say_team watching" "rule" "team" "ruledata" "2" }
}
)";
}

void WriteCommandMenuFiles(const std::string& root) {
    const std::pair<const char*, const char*> files[] = {{kSpectatorModesFile, SpectatorModesText()},
                                                         {kSpectatorOptionsFile, SpectatorOptionsText()}};
    for (const auto& [name, text] : files) {
        // The names carry their own folders: root "game" gives
        // "game/resource/menu/spectator_modes.res", so the parent created below is
        // "game/resource/menu".
        const std::filesystem::path path = std::filesystem::path(root) / name;
        // Taking an error code keeps create_directories from throwing for file system errors. If
        // the folder cannot be made, the stream below does not open and the text goes nowhere.
        std::error_code ignored;
        std::filesystem::create_directories(path.parent_path(), ignored);
        // Binary mode keeps line ends as they are in the literal; the temporary stream is flushed
        // and closed when this statement ends.
        std::ofstream(path, std::ios::binary) << text;
    }
}

}  // namespace host
