// Animation script text from the fuzzer's bytes: the first bytes choose the
// clock steps, the rest is the script file. Every event the script names is
// started, then the clock runs a few steps over a small panel tree (a box,
// its child, a sibling label), once across a screen change, and all that
// runs is finished. Whatever the text, nothing crashes or trips a sanitizer.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "host/fakeengine.h"
#include "lattice/libconnect.h"
#include "plinth/dbg.h"
#include "tessel/animationcontroller.h"
#include "tessel/panel.h"
#include "tessel/toolkit.h"
#include "tests/fuzz/guifuzzworld.h"
#include "tests/fuzz/scratchfolder.h"

namespace {

void Quiet(SpewType, int, const char*) {}

struct World {
    host::FakeEngine engine;
    std::filesystem::path root;

    World() {
        SpewOutput_Set(Quiet);
        engine.MakeCurrent();
        CreateInterfaceFn factories[] = {host::FakeEngine::AppSystemFactory()};
        tessel::ConnectInterfaces("CLIENT", factories, 1);
        root = fuzzworld::ScratchFolder("animscript");
        std::filesystem::create_directories(root / "scripts");
        engine.fileSystem.SetRoot(root.string());
        engine.surface.SetScreenSize(640, 480);
        engine.surface.SetProportionalBase(640, 480);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Never destroyed: the toolkit keeps its services until the process ends.
    static World& world = *new World;
    return qmfuzz::RunInput(world.engine, "fuzz_animscript", [&] {
        if (size < 2) return 0;
        const uint8_t steps = static_cast<uint8_t>(data[0] % 8 + 1);
        const uint8_t stride = data[1];
        fuzzworld::ReplaceFile(world.root / "scripts" / "fuzz.txt", data + 2, size - 2);

        tessel::Panel root(nullptr, "root");
        auto* controller = new tessel::AnimationController(&root);
        auto* box = new tessel::Panel(&root, "Box");
        new tessel::Panel(box, "Inner");
        new tessel::Panel(&root, "Label");
        box->SetRect(10, 20, 100, 50);

        controller->AdvanceTime(0.0f);
        controller->UseScriptFile(0, "scripts/fuzz.txt", true);
        for (int32_t i = 0; i < controller->EventCount() && i < 16; ++i)
            controller->StartEvent(controller->SymbolText(controller->EventAt(i)->name));

        float time = 0.0f;
        for (uint8_t s = 0; s < steps; ++s) {
            time += static_cast<float>(stride) / 64.0f;
            if (s == steps / 2) world.engine.surface.SetScreenSize(s & 1 ? 800 : 640, s & 1 ? 600 : 480);
            controller->AdvanceTime(time);
        }
        controller->FinishAll();
        world.engine.surface.SetScreenSize(640, 480);
        world.engine.toolkit.RunDeferredDeletes();
        return 0;
    });
}
