#include "host/clientscreenshot.h"

#include "host/clientscenes.h"

#include "engine/clientinterfaces.h"
#include "engine/enginetessel.h"
#include "host/fakeengine.h"
#include "host/fakesurfaceprops.h"
#include "host/guiscene.h"
#include "host/hostmedia.h"
#include "host/hostmodule.h"
#include "host/pngwriter.h"
#include "host/screenshot.h"
#include "host/stockscheme.h"
#include "lattice/convar.h"
#include "math/mathlib.h"
#include "render/viewsetup.h"

namespace host {

namespace {

// One GUI frame at 60 frames a second.
constexpr uint32_t kScreenshotFrameMilliseconds = 16;
// Planes a view push fills: near, far and four sides.
constexpr int kScreenFrustumPlanes = 6;

}  // namespace

int RunClientScreenshot(const ScreenshotOptions& options, const std::string& binDir, std::FILE* out) {
    if (!PngBuilt()) {
        std::fprintf(out, "screenshot: this host writes no PNG files\n");
        return 1;
    }
    if (options.frames < 1 || options.frames > kMaxScreenshotFrames) {
        std::fprintf(out, "screenshot: frames must be 1 to %d\n", kMaxScreenshotFrames);
        return 2;
    }
    const ClientScene* scene = nullptr;
    if (!options.show.empty() && !(scene = FindClientScene(options.show))) {
        std::fprintf(out, "screenshot: no client scene \"%s\"\n", options.show.c_str());
        return 2;
    }
    UseMediaStandIns();
    HostModule client;
    if (!client.Load(binDir, "client")) {
        std::fprintf(out, "screenshot: cannot load the client module: %s\n", client.Error().c_str());
        return 1;
    }
    auto* clientDll = static_cast<IBaseClientDLL*>(client.Get(CLIENT_DLL_INTERFACE_VERSION));
    if (!clientDll) {
        std::fprintf(out, "screenshot: the client module has no \"%s\"\n", CLIENT_DLL_INTERFACE_VERSION);
        return 1;
    }
    int result = 0;
    {
        FakeEngine engine;
        engine.surface.SetScreenSize(options.wide, options.tall);
        engine.guiRoots.SetScreenSize(options.wide, options.tall);
        if (!engine.surface.Fonts().SetMetricsMode(false))
            std::fprintf(out, "screenshot: no FreeType fonts; text drawn as blocks\n");
        // The surfaces' manifest, which start-up must find.
        SurfaceSandbox surfaces(engine.fileSystem);
        // The game's stock images; its stock client scheme is the scheme
        // service's default and the base of any "resource/ClientScheme.res"
        // a scene writes.
        if (!AddStockImages(engine.surface)) std::fprintf(out, "screenshot: the surface refused a stock image\n");
        // A scene that changes the scheme writes its own file over this one.
        WriteSceneFile(engine, "resource/ClientScheme.res", R"("Scheme" { })");
        if (scene && scene->prepare) scene->prepare(engine);
        if (clientDll->Init(FakeEngine::AppSystemFactory(), FakeEngine::PhysicsFactory(), &engine.globals) != 1) {
            std::fprintf(out, "screenshot: the client refused to start\n");
            return 1;
        }
        // As the engine does once its video mode is set.
        clientDll->InitHudForVideoMode();
        // Variables are set before the scene is built, so it sees them;
        // commands (a mode switch, say) run once it stands, so nothing the
        // scene does on its way up undoes them.
        std::vector<std::string> commands;
        for (const auto& [name, value] : options.settings) {
            if (ConVar* variable = engine.console.FindVar(name.c_str()))
                variable->SetString(value.c_str());
            else if (engine.console.FindCommand(name.c_str()))
                commands.push_back(name + " " + value);
            else
                std::fprintf(out, "screenshot: no console variable or command \"%s\"\n", name.c_str());
        }
        ClientSceneContext context{engine, *clientDll, out,
                                   static_cast<IClientEntityList*>(client.Get(VCLIENTENTITYLIST_INTERFACE_VERSION))};
        if (scene && !scene->build(context)) {
            std::fprintf(out, "screenshot: the client scene \"%s\" could not be set up\n", scene->name);
            result = 1;
        } else {
            for (const std::string& command : commands) engine.console.Execute(command.c_str());
            // The panels paint inside the view renderer's full-screen 2-D
            // view, so sprite quads the menus draw through the material
            // system land in the picture beside the surface's drawing.
            ViewSetup flat;
            flat.width = options.wide;
            flat.height = options.tall;
            Plane frustum[kScreenFrustumPlanes];
            engine.renderView.Push2DView(flat, 0, nullptr, frustum);
            for (int frame = 0; frame < options.frames; ++frame) {
                // Without a scene, each frame is the engine's plain one: a tick
                // and the HUD's update, which hides the elements with nothing
                // to show, before the panels paint.
                if (!scene)
                    HudSceneFrame(context, frame);
                else if (scene->frame)
                    scene->frame(context, frame);
                engine.guiPump.RunFrame(kScreenshotFrameMilliseconds);
            }
            engine.renderView.PopView(frustum);
            std::string error;
            if (WritePng(options.file.c_str(), engine.surface.Image(), error)) {
                PrintLookupMisses(engine, out);
                std::fprintf(out, "screenshot: %s, %d x %d after %d frame(s) of the client%s%s\n",
                             options.file.c_str(), engine.surface.Image().Wide(), engine.surface.Image().Tall(),
                             options.frames, scene ? ", scene " : "", scene ? scene->name : "");
            } else {
                std::fprintf(out, "screenshot: %s\n", error.c_str());
                result = 1;
            }
        }
        if (scene && scene->teardown) scene->teardown(context);
        clientDll->Shutdown();
    }
    client.Unload();
    return result;
}

// The host's own scenes, beside the client's so that the message for an
// unknown name lists both; programs with scenes of their own (the gallery)
// link without the client's.
int RunScreenshot(const ScreenshotOptions& options, std::FILE* out) {
    SceneSource hostScenes;
    hostScenes.build = [](FakeEngine&, GuiScene& scene, const std::string& name) {
        return scene.Build(name);
    };
    hostScenes.known = std::string(kHostPanelsScene) + ", " + ClientSceneNames();
    return RunScreenshot(options, out, hostScenes);
}

}  // namespace host
