// Command menus from random definitions: the input's first part is a
// command-menu file read by the menu (from the game's folder), the rest
// becomes messages sent through the menu, each with random "toggle",
// "command", "custom" and "typedata" keys. Every item of the loaded menu is
// then chosen once, and the menu is shown and hidden.
// After every step: no chain of submenus is deeper than the nesting limit
// allows, every recorded item is an item of the menu that holds it, and
// every console command the menu ran is the "command" text of one of its
// items' entries or of a message sent to it.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include "frame/engineinterfaces.h"
#include "hud/commandmenu.h"
#include "lattice/convar.h"
#include "lattice/keyvalues.h"
#include "lattice/libconnect.h"
#include "tessel/menuitem.h"
#include "tests/fuzz/guifuzzworld.h"
#include "tests/fuzz/scratchfolder.h"
#include "tests/fuzz/toolkitfuzzworld.h"

namespace {

ConVar fuzz_cm_toggle("fuzz_cm_toggle", "0", 0);

[[noreturn]] void Fail(const char* what, const std::string& detail) {
    std::fprintf(stderr, "fuzz_commandmenu: %s: \"%s\"\n", what, detail.c_str());
    std::abort();
}

struct World : qmfuzz::ToolkitWorld {
    std::filesystem::path root;
    World() {
        root = fuzzworld::ScratchFolder("commandmenu");
        std::filesystem::create_directories(root / "game" / "resource" / "menu");
        engine.fileSystem.SetRoot(root.string());
        engine.fileSystem.SetPathIdFolder("GAME", "game");
        engine.engineClient.levelName = "maps/qm_anthill.bsp";
        g_pEngineClient = &engine.engineClient;
        g_pCVar = &engine.console;
        engine.console.RegisterConCommandBase(&fuzz_cm_toggle);
    }
};

World& TheWorld() {
    static World* world = new World;
    return *world;
}

int32_t Depth(tessel::Menu* menu, int32_t depth) {
    int32_t deepest = depth;
    for (int32_t id = 0; id < menu->GetItemCount(); ++id)
        if (tessel::MenuItem* item = menu->GetItem(id); item && item->HasCascadeMenu())
            if (const int32_t d = Depth(item->GetCascadeMenu(), depth + 1); d > deepest) deepest = d;
    return deepest;
}

void Check(CommandMenu* menu, const std::set<std::string>& allowed, World& world) {
    if (Depth(menu, 0) > CommandMenu::kMaxDepth + 1) Fail("submenus nested past the limit", "");
    for (int32_t i = 0; i < menu->ItemRecordCount(); ++i) {
        const CommandMenu::Item& item = menu->ItemRecord(i);
        if (item.id != 0 && !item.menu->IsValidItemId(item.id))
            Fail("recorded item missing", std::to_string(item.id));
    }
    for (const std::string& command : world.engine.engineClient.Commands())
        if (!allowed.count(command)) Fail("ran a command nobody gave", command);
}

std::string Take(const uint8_t*& data, size_t& size, size_t most) {
    const size_t n = size < most ? size : most;
    std::string out(reinterpret_cast<const char*>(data), n);
    data += n;
    size -= n;
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    World& world = TheWorld();
    return qmfuzz::RunInput(world.engine, "fuzz_commandmenu", [&] {
        world.engine.engineClient.ClearCommands();
        if (size < 2) return 0;
        const size_t fileBytes = (static_cast<size_t>(data[0]) << 8 | data[1]) % (size - 1);
        data += 2;
        size -= 2;
        const std::string text = Take(data, size, fileBytes);
        fuzzworld::ReplaceFile(world.root / "game" / "resource" / "menu" / "fuzz.res", text.data(),
                               text.size());

        std::set<std::string> allowed;
        tessel::Panel* parent = new tessel::Panel(nullptr, "parent");
        auto* menu = new CommandMenu(parent, "fuzzmenu", reinterpret_cast<IViewPort*>(parent));
        menu->LoadFromFile("resource/menu/fuzz.res");
        // What the definition gave: the "command" of every item's entry.
        for (int32_t i = 0; i < menu->ItemRecordCount(); ++i) {
            const CommandMenu::Item& item = menu->ItemRecord(i);
            if (tessel::MenuItem* entry = item.menu->GetItem(item.id))
                if (KeyValues* keys = entry->GetUserData()) allowed.insert(keys->GetString("command"));
        }
        Check(menu, allowed, world);

        // Random messages: a selector byte picks the keys, texts follow.
        while (size > 0) {
            const uint8_t keys = data[0];
            ++data;
            --size;
            KeyValues* message = new KeyValues("Fuzz");
            if (keys & 1)
                message->SetString("toggle", (keys & 16) ? "fuzz_cm_toggle" : Take(data, size, 12).c_str());
            if (keys & 2) {
                // The message keeps the text up to its first zero byte.
                const std::string command = Take(data, size, 16).c_str();
                message->SetString("command", command.c_str());
                allowed.insert(command);
            }
            if (keys & 4) message->SetString("custom", Take(data, size, 4).c_str());
            if (keys & 8) message->SetString("typedata", Take(data, size, 24).c_str());
            menu->OnMessage(message, 0);
            message->Destroy();
            world.engine.toolkit.DeliverDuePosts();
            Check(menu, allowed, world);
        }

        // Every item chosen once, as a click would.
        for (int32_t i = 0; i < menu->ItemRecordCount(); ++i) {
            const CommandMenu::Item item = menu->ItemRecord(i);
            if (tessel::MenuItem* entry = item.menu->GetItem(item.id)) entry->SendCommand();
            world.engine.toolkit.DeliverDuePosts();
            world.engine.toolkit.DeliverDuePosts();
        }
        Check(menu, allowed, world);
        menu->SetShown(true);
        menu->SetShown(false);

        delete parent;
        world.engine.toolkit.DeliverDuePosts();
        world.engine.toolkit.RunDeferredDeletes();
        return 0;
    });
}
