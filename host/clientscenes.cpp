#include "host/clientscenes.h"

#include <filesystem>
#include <fstream>

#include "engine/clientinterfaces.h"
#include "host/chatscene.h"
#include "host/classscene.h"
#include "host/fakeengine.h"
#include "host/sessiontick.h"
#include "host/captionsscene.h"
#include "host/showmenuscene.h"
#include "host/teamscene.h"
#include "host/weaponsscene.h"
#include "host/diagnosticsscene.h"
#include "host/overviewscene.h"
#include "host/zentrascenes.h"
#include "host/scoresscene.h"
#include "host/infoscene.h"
#include "host/smallhudscene.h"
#include "host/hudscene.h"

namespace host {

void HudSceneFrame(ClientSceneContext& context, int) {
    StepOneTick(context.engine);
    context.client.ProcessHudInput(true);
    context.client.UpdateHud(true);
}

namespace {

// One line per scene; each scene's code lives in its own file.
const ClientScene kScenes[] = {
    WeaponsScene(),
    ShowMenuScene(),
    {"diagnostics", &DiagnosticsScene_Build, &DiagnosticsScene_Frame, &DiagnosticsScene_Teardown,
     &DiagnosticsScene_Prepare},
    ChatScene(),
    TeamScene(),
    CaptionsScene(),
    OverviewScene(),
    ClassScene(),
    MusicPlayerScene(),
    CreditsScene(),
    ScoresScene(),
    InfoScene(),
    SmallHudScene(),
    HudScene(),
    {nullptr, {}, {}, {}},
};

}  // namespace

const ClientScene* FindClientScene(const std::string& name) {
    for (const ClientScene& scene : kScenes)
        if (scene.name && name == scene.name) return &scene;
    return nullptr;
}

void WriteSceneFile(FakeEngine& engine, const char* name, const std::string& bytes) {
    const std::filesystem::path path = std::filesystem::path(engine.fileSystem.Root()) / name;
    std::error_code ignored;
    std::filesystem::create_directories(path.parent_path(), ignored);
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string ClientSceneNames() {
    std::string names;
    for (const ClientScene& scene : kScenes) {
        if (!scene.name) continue;
        if (!names.empty()) names += ", ";
        names += scene.name;
    }
    return names;
}

}  // namespace host
