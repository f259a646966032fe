// Settings blocks read from the fuzzer's bytes go to a window frame and to
// an image panel inside it ("title", "settitlebarvisible", "visible",
// "image", "fillcolor", "border", "scaleImage"),
// and each block is also applied as the frame's user configuration record
// ("xpos", "ypos", "wide", "tall" of any size). The frame is then laid out
// and painted. The first byte picks the screen, the workspace, proportional
// mode and the small caption. Nothing may crash or trip a sanitizer, the
// configured frame must lie inside the workspace, and once closed and
// deleted the frame leaves no panel, popup or queued post behind.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "host/fakeengine.h"
#include "lattice/keyvalues.h"
#include "lattice/libconnect.h"
#include "lattice/utldatabuffer.h"
#include "plinth/dbg.h"
#include "tessel/frame.h"
#include "tessel/imagepanel.h"
#include "tessel/toolkit.h"
#include "tests/fuzz/guifuzzworld.h"

namespace {

void Quiet(SpewType, int, const char*) {}

struct World {
    host::FakeEngine engine;
    World() {
        SpewOutput_Set(Quiet);
        CreateInterfaceFn factories[] = {host::FakeEngine::AppSystemFactory()};
        tessel::ConnectInterfaces("CLIENT", factories, 1);
        // Drawing is measured and logged; no pixels are checked here.
        engine.surface.SetRasterise(false);
        engine.schemes.LoadSchemeFromText("Fuzz", R"("Scheme" {
            "Colors" { "White" "255 255 255 255" "1 2" "1 2 3 4" }
            "BaseSettings" { "Frame.AutoSnapRange" "12" "FrameTitleBar.Font" "Title" }
            "Fonts" { "Title" { "1" { "name" "Default" "tall" "14" } } }
            "Borders" { "FrameBorder" { "inset" "1 1 1 1" } "Thin" { "inset" "2 2 2 2" } }
        })");
        std::vector<uint8_t> rgba(16 * 16 * 4, 128);
        engine.surface.AddGeneratedTexture("fuzz/image", 16, 16, rgba);
    }
};

// A record with a place must leave the frame inside the workspace whenever
// the workspace can hold the frame at all. (Without "xpos" the frame is
// centred on the workspace's size, which ignores the workspace's origin.)
void CheckInsideWorkspace(tessel::Frame& frame, int32_t wx, int32_t wy, int32_t ww, int32_t wh) {
    int32_t x, y, wide, tall;
    frame.GetRect(x, y, wide, tall);
    if (wide < tessel::Frame::kMinWide || tall < tessel::Frame::kMinTall) std::abort();
    if (x < wx || y < wy) std::abort();
    if (wide <= ww && static_cast<int64_t>(x) + wide > static_cast<int64_t>(wx) + ww) std::abort();
    if (tall <= wh && static_cast<int64_t>(y) + tall > static_cast<int64_t>(wy) + wh) std::abort();
}

// The keys of the frame and the image panel, taken from a block as text.
// The panel's own geometry keys are the panel-settings target's to fuzz:
// here the place and size come from the user configuration record.
KeyValues* OwnKeys(KeyValues* block) {
    static const char* const kKeys[] = {"title",  "settitlebarvisible", "visible", "image", "fillcolor",
                                        "border", "scaleImage"};
    KeyValues* settings = new KeyValues(block->GetName());
    for (KeyValues* key = block->GetFirstChild(); key; key = key->GetNextSibling())
        for (const char* name : kKeys)
            if (key->GetName() && std::strcmp(key->GetName(), name) == 0)
                settings->SetString(name, key->GetString(nullptr, ""));
    return settings;
}

// One input: the frame and its picture are made, configured, laid out,
// painted and closed; the baseline check proves them gone.
void RunFrameInput(World& world, const uint8_t* data, size_t size) {
    const uint8_t mode = data[0];
    const int32_t sides[4][2] = {{640, 480}, {1024, 768}, {320, 200}, {1920, 1080}};
    const int32_t sw = sides[mode & 3][0], st = sides[mode & 3][1];
    world.engine.surface.SetScreenSize(sw, st);
    world.engine.surface.SetProportionalBase(640, 480);
    const int32_t wx = (mode & 4) ? 40 : 0, wy = (mode & 4) ? 30 : 0;
    world.engine.surface.SetWorkspace(wx, wy, sw - wx, st - wy);

    auto* frame = new tessel::Frame(nullptr, "frame");
    frame->ReparentToHandle(world.engine.guiRoots.Get(ENGINE_PANEL_ROOT));
    frame->SetSchemeByName("Fuzz");
    frame->SetProportionalMode((mode & 8) != 0);
    frame->UseSmallCaption((mode & 16) != 0);
    auto* picture = new tessel::ImagePanel(frame, "picture");
    frame->Activate();

    CUtlDataBuffer text(data + 1, static_cast<int>(size - 1),
                        CUtlDataBuffer::READ_ONLY | CUtlDataBuffer::TEXT_MODE);
    KeyValues* blocks = new KeyValues("layout");
    blocks->LoadFromBuffer("fuzz.res", text);
    for (KeyValues* block = blocks; block; block = block->GetNextSibling()) {
        KeyValues* settings = OwnKeys(block);
        frame->ReadSettings(settings);
        picture->ReadSettings(settings);
        settings->Destroy();
        KeyValues* written = new KeyValues("written");
        frame->WriteSettings(written);
        picture->WriteSettings(written);
        written->Destroy();
        frame->ApplyUserValues(block);
        if (block->FindKey("xpos")) CheckInsideWorkspace(*frame, wx, wy, sw - wx, st - wy);
        frame->ApplyPendingScheme();
        picture->ApplyPendingScheme();
        frame->DoLayout();
        int32_t x, y, wide, tall;
        frame->ClientRectangle(x, y, wide, tall);
        world.engine.guiPump.RunFrame(16);
    }
    blocks->Destroy();
    frame->Close();
    world.engine.toolkit.DeliverDuePosts();
    delete frame;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static World world;
    if (size == 0 || size > (1u << 16)) return 0;
    return qmfuzz::RunInput(world.engine, "fuzz_frame", [&] {
        RunFrameInput(world, data, size);
        return 0;
    });
}
