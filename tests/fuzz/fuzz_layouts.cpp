// Layout files from the fuzzer's bytes, read by the key-value text reader,
// applied to an editable panel that already has children of its own (one of
// them an editable panel, so sections nest), saved through the file system
// and loaded back from the saved file, twice. The first byte picks the
// screen size and whether the panel is proportional. Whatever the text
// holds (class names, prefixes, huge offsets, sections many levels deep),
// nothing crashes or trips a sanitizer.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>


#include "lattice/keyvalues.h"
#include "lattice/utldatabuffer.h"
#include "tessel/button.h"
#include "tessel/editablepanel.h"
#include "tessel/label.h"
#include "tessel/messagebox.h"
#include "tests/fuzz/guifuzzworld.h"
#include "tests/fuzz/scratchfolder.h"
#include "toolkitfuzzworld.h"

namespace {

struct World : qmfuzz::ToolkitWorld {
    std::filesystem::path root;
    World() {
        root = fuzzworld::ScratchFolder("layouts");
        engine.fileSystem.SetRoot(root.string());
    }
    // Each save writes a new file: the file system writes back at once a
    // file truncated and written again, which cost more than the input.
    bool Save(tessel::EditablePanel& panel) {
        std::string file;
        if (engine.fileSystem.Resolve("fuzz.res", file)) std::filesystem::remove(file);
        return panel.BuildGroupOf()->SaveSettingsFile();
    }
};

// Message boxes a failed save shows, and controls posting to each other,
// go before the next input.
void Settle(World& world) {
    // A box has no parent to go with: it goes here.
    while (tessel::MessageBox* box = tessel::MessageBox::LastShown()) {
        box->DeletePanel();
        tessel::MessageBox::ResetShownRecord();
    }
    for (int32_t round = 0; round < 8 && world.engine.toolkit.PendingPosts() > 0; ++round)
        world.engine.toolkit.DeliverDuePosts();
    world.engine.toolkit.RunDeferredDeletes();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static World world;
    return qmfuzz::RunInput(world.engine, "fuzz_layouts", [&] {
        if (size == 0 || size > (1u << 16)) return 0;
        const uint8_t mode = data[0];
        const int32_t sides[4][2] = {{640, 480}, {1024, 768}, {320, 200}, {1920, 1080}};
        world.engine.surface.SetScreenSize(sides[(mode >> 1) & 3][0], sides[(mode >> 1) & 3][1]);
        world.engine.surface.SetProportionalBase(640, 480);

        CUtlDataBuffer text(data + 1, static_cast<int>(size - 1),
                            CUtlDataBuffer::READ_ONLY | CUtlDataBuffer::TEXT_MODE);
        KeyValues* tree = new KeyValues("layout");
        tree->LoadFromBuffer("fuzz.res", text);
        {
            tessel::EditablePanel panel(nullptr, "dialog");
            panel.SetProportionalMode((mode & 1) != 0);
            new tessel::Label(&panel, "label", "#tessel_ok");
            new tessel::Button(&panel, "button", "&Go", &panel, "go");
            auto* inner = new tessel::EditablePanel(&panel, "inner");
            new tessel::Label(inner, "deep", "deep");

            panel.LoadSettingsFile("fuzz.res", nullptr, tree);
            if (world.Save(panel)) {
                panel.LoadSettingsFile("fuzz.res", "GAME");
                panel.LoadSettingsFile("fuzz.res", "GAME");
                world.Save(panel);
            }
            panel.SetDimensions(300 + (mode >> 3), 200);
            Settle(world);
        }
        tree->Destroy();
        Settle(world);
        return 0;
    });
}
