// Random texts through the caption display and random bodies through the
// HUD's text messages. The first byte picks the path:
//   0 mod 3: the rest is UTF-16 (little-endian pairs) handed to the caption
//            display as up to eight captions split at zero units, then
//            ticked, laid out and painted in a box whose width and height
//            come from the next two bytes;
//   1 mod 3: a "HudText" body; 2 mod 3: a "HudMsg" body; each then painted.
// Both displays are cleared after each input.
// Every unit must hold text inside its item's bounds; the network channels
// must stay terminated within their 512 bytes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/engineclient.h"
#include "engine/icvar.h"
#include "frame/engineinterfaces.h"
#include "host/enginecvars.h"
#include "host/fakeengine.h"
#include "hud/captionvars.h"
#include "hud/closecaption.h"
#include "hud/hudmanager.h"
#include "hud/hudmessage.h"
#include "hud/textmessage.h"
#include "lattice/bitstream.h"
#include "lattice/convar.h"
#include "lattice/libconnect.h"
#include "plinth/dbg.h"
#include "tessel/toolkit.h"
#include "tests/fuzz/guifuzzworld.h"

namespace {

void Quiet(SpewType, int, const char*) {}

// Enough captions at once to fill a tall box and scroll the oldest out.
constexpr int32_t kMaxCaptionsPerInput = 8;

void Check(bool condition) {
    if (!condition) std::abort();
}

// Counts what it is handed and checks the alpha it gets.
class CountingRenderer final : public ITextMessage {
public:
    void Create(uint32_t) override {}
    void Destroy() override {}
    void SetPosition(int32_t, int32_t) override {}
    void AddChar(int32_t r, int32_t g, int32_t b, int32_t a, char16_t) override {
        Check(r >= 0 && r <= 255 && g >= 0 && g <= 255 && b >= 0 && b <= 255 && a >= 0 && a <= 255);
        ++chars;
    }
    void GetTextSize(int32_t& wide, int32_t& tall, const char*) override { wide = tall = 0; }
    int32_t GetCharMetrics(int32_t (*)[4], HFont) override { return 0; }
    void SetFont(HFont) override {}
    void SetDefaultFont() override {}
    int64_t chars = 0;
};

constexpr const char* kScheme = R"("Scheme"
{
    "Fonts"
    {
        "CloseCaption_Normal" { "1" { "name" "Default" "tall" "16" } }
        "CloseCaption_Italic" { "1" { "name" "Default" "tall" "17" } }
        "CloseCaption_Bold" { "1" { "name" "Default" "tall" "18" } }
        "CloseCaption_BoldItalic" { "1" { "name" "Default" "tall" "19" } }
    }
}
)";

struct World {
    host::FakeEngine* engine = nullptr;
    CHudCloseCaption* caption = nullptr;
    CHudMessage* message = nullptr;
    CountingRenderer renderer;
};

World& Get() {
    static World* s_world = [] {
        SpewOutput_Set(&Quiet);
        auto* world = new World;
        world->engine = new host::FakeEngine;
        host::FakeEngine& engine = *world->engine;
        engine.MakeCurrent();
        CreateInterfaceFn factories[] = {host::FakeEngine::AppSystemFactory()};
        tessel::ConnectInterfaces("CLIENT", factories, 1);
        g_pEngineClient = &engine.engineClient;
        g_pGlobals = &engine.globals;
        g_pCVar = &engine.console;
        engine.console.RegisterConCommandBase(&closecaption);
        closecaption.SetIntValue(1);
        engine.surface.SetRasterise(false);
        engine.textMessages.AddMessage("Known", "known text");
        world->caption = new CHudCloseCaption;
        world->caption->SetSchemeHandle(engine.schemes.AddIdentityScheme("CaptionScheme", kScheme));
        world->caption->LevelInit();
        for (int32_t i = 0; i < 4; ++i) world->caption->SetCornerTexture(i, 1);
        world->message = new CHudMessage;
        world->message->SetRenderer(&world->renderer);
        g_hCenterPrintFont = engine.surface.Fonts().Find("Default");
        return world;
    }();
    return *s_world;
}

void CheckItems(CHudCloseCaption& caption) {
    for (int32_t i = 0; i < caption.ItemCount(); ++i) {
        const CCaptionItem& item = *caption.ItemAt(i);
        Check(std::char_traits<char16_t>::length(item.m_szText) <=
              static_cast<size_t>(kMaxCaptionCharacters));
        for (const auto& unit : item.m_Units) {
            Check(!unit->text.empty());
            Check(unit->x >= 0 && unit->y >= 0);
            Check(unit->x + unit->width <= item.m_nWidth);
            Check(unit->y + unit->height <= item.m_nHeight);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    World& world = Get();
    host::FakeEngine& engine = *world.engine;
    return qmfuzz::RunInput(engine, "fuzz_captiontext", [&] {
        if (size < 3) return 0;
        const int32_t mode = data[0] % 3;
        // Each input starts on the same clock with nothing shown, so that
        // what it does never depends on the inputs before it.
        engine.globals.curtime = 10.0f;
        engine.globals.frametime = 0.1f;

        if (mode == 0) {
            // Boxes from 24 to 535 wide and 64 to 575 tall: some too narrow for a
            // single character, some too short for one line.
            world.caption->SetDimensions(24 + data[1] * 2, 64 + data[2] * 2);
            // Zero units end one caption and start the next, so that one
            // input shows several at once.
            std::u16string text;
            for (size_t i = 3; i + 1 < size; i += 2)
                text += static_cast<char16_t>(data[i] | (data[i + 1] << 8));
            size_t start = 0;
            for (int32_t added = 0; added < kMaxCaptionsPerInput && start <= text.size(); ++added) {
                const size_t end = std::min(text.find(u'\0', start), text.size());
                const std::u16string caption = text.substr(start, end - start);
                world.caption->AddCaptionText(caption.c_str(), static_cast<float>((data[1] + added) % 8),
                                              "fuzz", (data[2] & 1) != 0, (data[2] & 2) != 0);
                start = end + 1;
            }
            for (int32_t frame = 0; frame < 4; ++frame) {
                world.caption->OnTick();
                engine.surface.BeginFrame();
                world.caption->Paint();
                engine.globals.curtime += 0.2f;
            }
            CheckItems(*world.caption);
            world.caption->Reset();
            Check(world.caption->ItemCount() == 0);
            return 0;
        }

        const std::vector<uint8_t> body(data + 1, data + size);
        CBitStreamReader reader(body.data(), static_cast<int32_t>(body.size()));
        if (mode == 1)
            world.message->MsgFunc_HudText(reader);
        else
            world.message->MsgFunc_HudMsg(reader);
        world.message->Paint();
        for (int32_t channel = 1; channel <= ClientTextMessage::kNetMessageChannels; ++channel) {
            const std::string name = "__NETMESSAGE__" + std::to_string(channel);
            const ClientTextMessage* record = engine.textMessages.Find(name.c_str());
            Check(record && record->text);
            Check(std::memchr(record->text, '\0', ClientTextMessage::kNetMessageTextBytes) != nullptr);
        }
        world.message->Reset();
        for (int32_t slot = 0; slot < CHudMessage::kMaxMessages; ++slot)
            Check(world.message->MessageAt(slot) == nullptr);
        return 0;
    });
}
