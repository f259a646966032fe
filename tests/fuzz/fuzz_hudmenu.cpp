// The numbered menu and the pickup history fed the server's messages in
// random order: "ShowMenu" bodies with random slots, times, more-to-come
// flags and text pieces (terminated or cut), "ItemPickup" names and
// "AmmoDenied" bodies of any length, number keys, ammunition pickups, resets
// and paints on a moving clock. The menu's text must stay within its
// buffers, its lines within the text, and the history's next slot within
// its entries.
#include <cstring>
#include <vector>

#include "entities/c_baseplayer.h"
#include "frame/engineinterfaces.h"
#include "host/fakeengine.h"
#include "host/hudanimationscript.h"
#include "hud/hudframelink.h"
#include "hud/hudhistoryresource.h"
#include "hud/hudmanager.h"
#include "hud/hudmenu.h"
#include "hud/hudtexture.h"
#include "lattice/bitstream.h"
#include "plinth/dbg.h"
#include "tessel/animationcontroller.h"
#include "tessel/panel.h"
#include "tessel/toolkit.h"
#include "tests/fuzz/fuzzreset.h"
#include "tests/fuzz/scratchfolder.h"
#include "tests/host/randomprops.h"

#include <filesystem>
#include <fstream>

namespace {

// Drives one menu and one pickup history through up to 64 steps per input, each step chosen by a
// byte of that input. The first call builds the World, which points the engine globals at fakes
// and adds both elements to g_HudManager; later calls reuse it. Message bodies go through a
// CBitStreamReader into the handlers, while other steps call the elements directly or advance the
// clock and paint. CheckInvariants runs after each step and traps on the first broken rule.
void Quiet(SpewType, int, const char*) {}

constexpr int32_t kPlayer = 1;

// Both pointers start null and are filled by World before it hands the link to Hud_SetFrameLink,
// so the getters then return the panels World created.
class Link final : public IHudFrameLink {
public:
    int32_t CurrentButtonBits() override { return 0; }
    tessel::Panel* ViewportPanel() override { return viewport; }
    tessel::AnimationController* ViewportAnimator() override { return animator; }
    void ApplyHudVisibility() override {}
    tessel::Panel* viewport = nullptr;
    tessel::AnimationController* animator = nullptr;
};

struct World {
    host::FakeEngine engine;
    Link link;
    tessel::Panel* viewport = nullptr;
    tessel::AnimationController* animator = nullptr;
    CHudMenu* menu = nullptr;
    CHudHistoryResource* history = nullptr;
    CHudIconTexture icon;

    // The engine pointers are set before the first panel, player or HUD element is constructed, so
    // a constructor that reaches through them finds the fakes.
    World() {
        SpewOutput_Set(Quiet);
        engine.MakeCurrent();
        g_pGlobals = &engine.globals;
        g_pEngineClient = &engine.engineClient;
        g_pFileSystem = &engine.fileSystem;
        g_pSpatialPartition = &engine.partition;
        engine.engineClient.SetInGame(true);
        // Nothing here reads pixels: paints are measured, not rasterised.
        engine.surface.SetRasterise(false);
        CreateInterfaceFn factories[] = {host::FakeEngine::AppSystemFactory()};
        tessel::ConnectInterfaces("CLIENT", factories, 1);
        tessel::SetInputInternal(&engine.input);

        const std::filesystem::path root = fuzzworld::ScratchFolder("hudmenu");
        std::filesystem::create_directories(root / "scripts");
        // The temporary stream closes at the end of this statement, so the script is complete on
        // disk before UseScriptFile asks for it below. The file system's root must also be set by
        // then.
        std::ofstream(root / host::kHudAnimationScriptFile) << host::HudAnimationScriptText();
        engine.fileSystem.SetRoot(root.string());

        viewport = new tessel::Panel(nullptr, "viewport");
        animator = new tessel::AnimationController(viewport);
        animator->UseScriptFile(0, host::kHudAnimationScriptFile, true);
        link.viewport = viewport;
        link.animator = animator;
        Hud_SetFrameLink(&link);

        auto* player = new C_BasePlayer;
        player->InitNetworked(kPlayer, 1);
        C_BasePlayer::SetLocalPlayer(player);

        menu = new CHudMenu;
        history = new CHudHistoryResource;
        g_HudManager.AddElement(menu);
        g_HudManager.AddElement(history);
        const HFont font = engine.surface.Fonts().Find("Default");
        menu->m_hTextFont = menu->m_hItemFont = menu->m_hItemFontPulsing = font;
        menu->m_flOpenCloseTime = 1.0f;
        menu->m_flTextScan = 1.0f;
        menu->m_flBlur = 2.5f;
        history->m_hNumberFont = history->m_hTextFont = font;
        history->m_flHistoryGap = 42.0f;
        history->SetRect(0, 0, 300, 200);

        // Must match the name the "ItemPickup" step sends, or that step would no longer name this
        // icon.
        icon.SetName("fuzz_item");
        icon.font = font;
        icon.character = 'I';
        icon.right = 12;
        icon.bottom = 16;
        g_HudManager.AddSearchableIcon(&icon);
    }
};

// Draws the length first, then that many bytes. The length runs from 0 to most inclusive: with
// most = 3 the remainder is taken by 4, giving 0 to 3. The largest uint32_t must not be passed, as
// most + 1 would wrap to a zero divisor.
std::vector<uint8_t> RandomBytes(qmtest::BufferSource& src, uint32_t most) {
    std::vector<uint8_t> bytes(src.U32() % (most + 1));
    for (uint8_t& b : bytes) b = src.Byte();
    return bytes;
}

// Traps instead of using assert, so the checks still work when NDEBUG is defined.
void Check(bool ok) {
    if (!ok) __builtin_trap();
}

void CheckInvariants(const World& world) {
    Check(std::memchr(CHudMenu::RawText(), 0, CHudMenu::kRawTextBytes) != nullptr);
    const char16_t* shown = CHudMenu::DisplayedText();
    int32_t length = 0;
    while (length < CHudMenu::kDisplayChars && shown[length]) ++length;
    // The scan stops at kDisplayChars when it meets no terminator, so equality here means the text
    // is unterminated.
    Check(length < CHudMenu::kDisplayChars);
    for (int32_t i = 0; i < world.menu->LineCount(); ++i) {
        const CHudMenuLine_t& line = world.menu->LineAt(i);
        // A line may end exactly at the text's end but not past it: in a text of 10, start 7 with
        // length 3 passes and length 4 traps. Empty lines trap too.
        Check(line.startchar >= 0 && line.length > 0 && line.startchar + line.length <= length);
    }
    // Equality is allowed: the next slot may be one past the last entry.
    Check(world.history->CurrentSlot() >= 0 && world.history->CurrentSlot() <= world.history->EntryCount());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Never destroyed: the module's lists still reach the elements at exit.
    static World& world = *new World;
    qmtest::BufferSource src(data, size);
    // The World outlives each input, so clocks and elements are put back first; otherwise a result
    // could depend on the inputs run before it.
    world.engine.globals.realtime = 0.0f;
    world.engine.globals.curtime = 0.0f;
    world.menu->Reset();
    world.history->Reset();

    for (int32_t step = 0; step < 64 && !src.Exhausted(); ++step) {
        switch (src.Byte() % 7) {
            case 0: {  // "ShowMenu": slots, time, more to come, then a piece
                const uint32_t slots = src.U32() & 0xFFFF;
                // Slots go low byte first: 0x0203 is sent as 0x03, 0x02. Braced initialisers are
                // evaluated left to right, so the time byte is always drawn before the flag byte.
                std::vector<uint8_t> body = {static_cast<uint8_t>(slots), static_cast<uint8_t>(slots >> 8),
                                             src.Byte(), static_cast<uint8_t>(src.Byte() & 1)};
                // With no slots the body is the four header bytes alone.
                if (slots != 0) {
                    const std::vector<uint8_t> text = RandomBytes(src, 2600);
                    body.insert(body.end(), text.begin(), text.end());
                    if (src.Byte() & 1) body.push_back(0);
                }
                CBitStreamReader reader(body.data(), static_cast<int32_t>(body.size()));
                world.menu->OnShowMenuMessage(reader);
                break;
            }
            case 1: {  // "ItemPickup"
                std::vector<uint8_t> body = RandomBytes(src, 1500);
                // Random bytes would hardly ever spell a registered name, so half the bodies are
                // replaced by the icon's, terminator included (10 bytes).
                if (src.Byte() & 1) {
                    const char* name = "fuzz_item";
                    body.assign(name, name + std::strlen(name) + 1);
                }
                CBitStreamReader reader(body.data(), static_cast<int32_t>(body.size()));
                world.history->OnItemPickupMessage(reader);
                break;
            }
            case 2: {  // "AmmoDenied", of any length
                const std::vector<uint8_t> body = RandomBytes(src, 3);
                CBitStreamReader reader(body.data(), static_cast<int32_t>(body.size()));
                world.history->OnAmmoDeniedMessage(reader);
                break;
            }
            case 3:
                // Gives -8 to 247, so negative and very large items are tried as well.
                world.menu->SelectMenuItem(static_cast<int32_t>(src.Byte()) - 8);
                break;
            case 4:
                world.history->AddAmmoToHistory(CHudHistoryResource::HISTSLOT_AMMO,
                                                static_cast<int8_t>(src.Byte()),
                                                static_cast<int32_t>(src.U32()));
                break;
            case 5: {
                // A step of 0 to 12.75 seconds; zero paints again with no time passed.
                const float dt = static_cast<float>(src.Byte()) * 0.05f;
                world.engine.globals.realtime += dt;
                world.engine.globals.curtime += dt;
                world.animator->AdvanceTime(world.engine.globals.curtime);
                // The answers are dropped on purpose: both elements paint even when they would not
                // ask to.
                world.menu->WantsToDraw();
                world.history->WantsToDraw();
                world.menu->Paint();
                world.history->Paint();
                break;
            }
            default:
                // Only one element is reset, so the other carries its state into the next step.
                if (src.Byte() & 1)
                    world.menu->Reset();
                else
                    world.history->Reset();
                break;
        }
        CheckInvariants(world);
    }
    // The kept surface logs every glyph the paints draw: forgotten, and
    // checked to be, or a run grows out of memory.
    world.engine.surface.BeginFrame();
    fuzzworld::Forget(world.engine);
    Check(world.engine.surface.Log().empty());
    return 0;
}
