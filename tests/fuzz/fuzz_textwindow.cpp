// The text window, the game message and the train element over random
// input: "show_info"-style records (from the server and from the user) and
// "InfoPanel" entries through set info and reset, with the window's frame
// and close keys between them; random "GameMessage" and "Train" bodies.
// After every step: the window's texts are terminated within their
// buffers; while the content is the server's, the page opened only
// "http://" and "https://" addresses or the file address of the window's own
// temporary file or of a file named relative to the sandbox; and the only
// file ever written in the sandbox is the window's fixed temporary file.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "entities/c_baseplayer.h"
#include "frame/engineinterfaces.h"
#include "frame/stringtablehooks.h"
#include "game/ui/textwindow.h"
#include "host/fakeengine.h"
#include "host/fakewebview.h"
#include "host/stringtables.h"
#include "hud/hudgamemessage.h"
#include "hud/hudmanager.h"
#include "hud/hudtexture.h"
#include "lattice/bitstream.h"
#include "lattice/keyvalues.h"
#include "lattice/strtools.h"
#include "plinth/dbg.h"
#include "tessel/keycode.h"
#include "tessel/toolkit.h"
#include "tests/fuzz/guifuzzworld.h"
#include "tests/fuzz/scratchfolder.h"
#include "tests/host/randomprops.h"

namespace {

void Quiet(SpewType, int, const char*) {}

// Aborts rather than returning an error, so that the fuzzer keeps the input as a crash; the detail
// is printed first because the abort leaves no other trace of which text broke the rule.
[[noreturn]] void Fail(const char* what, const std::string& detail) {
    std::fprintf(stderr, "fuzz_textwindow: %s: \"%s\"\n", what, detail.c_str());
    std::abort();
}

constexpr int32_t kPlayer = 1;

// One world serves the whole process, so the window, the two elements and the files in the sandbox
// carry over from one input to the next. Only the string table and the clock are set afresh in the
// entry function below.
struct World {
    host::FakeEngine engine;
    std::filesystem::path root;
    qm::dialog::text_window* window = nullptr;
    CHudGameMessage* message = nullptr;
    CHudTrain* train = nullptr;
    CHudIconTexture icon;

    World() {
        SpewOutput_Set(Quiet);
        engine.MakeCurrent();
        g_pGlobals = &engine.globals;
        g_pEngineClient = &engine.engineClient;
        g_pFileSystem = &engine.fileSystem;
        engine.engineClient.SetInGame(true);
        engine.globals.frametime = 0.0625f;
        CreateInterfaceFn factories[] = {host::FakeEngine::AppSystemFactory()};
        tessel::ConnectInterfaces("CLIENT", factories, 1);
        tessel::SetInputInternal(&engine.input);
        root = fuzzworld::ScratchFolder("textwindow");
        // Made up front for the step that writes pages there; CheckFiles excepts this folder from
        // its rule.
        std::filesystem::create_directories(root / "docs");
        engine.fileSystem.SetRoot(root.string());

        auto* player = new C_BasePlayer;
        player->InitNetworked(kPlayer, 1);
        C_BasePlayer::SetLocalPlayer(player);

        window = new qm::dialog::text_window(nullptr);
        message = new CHudGameMessage;
        train = new CHudTrain;
        g_HudManager.AddElement(message);
        g_HudManager.AddElement(train);
        icon.SetName("message_icon");
        icon.font = engine.surface.Fonts().Find("Default");
        icon.character = 'M';
        icon.right = 12;
        icon.bottom = 16;
        // The manager is given the address of a member, so the world has to stay where it is for
        // as long as the manager may look icons up.
        g_HudManager.AddSearchableIcon(&icon);
        message->InitForVideoMode();
    }
};

// Texts rich in what matters here: schemes, separators, dots and colons.
std::string RandomText(qmtest::BufferSource& src, uint32_t most) {
    // The bound is tested before a piece is added, so a text can pass it: with a bound of 64, 63
    // characters and a run of 40 make 103.
    static const char* const kPieces[] = {"http://", "https://", "HTTP://", "file://", "<", "..", "/",  "\\",
                                          ":",       ".htm",     ".html",   "docs",    "a", "C:", "%s", " "};
    std::string out;
    const uint32_t n = src.Byte() % 12;
    for (uint32_t i = 0; i < n && out.size() < most; ++i) {
        // The run's character has its lowest bit set, which keeps zero out of the text, so c_str()
        // hands over all of it. It also leaves odd codes only: '.' (0x2E) becomes '/' (0x2F), so
        // dots come from the pieces above.
        if (src.Byte() & 1)
            out += kPieces[src.Byte() % (sizeof kPieces / sizeof kPieces[0])];
        else
            out.append(src.Byte() % 40 + 1, static_cast<char>(src.Byte() | 1));
    }
    // One text in sixteen gets a tail of up to 2999 characters whatever the bound, to overrun the
    // window's buffers if a copy is not cut.
    if (src.Byte() % 16 == 0) out.append(src.U32() % 3000, 'x');
    return out;
}

// Searches no further than the buffer's size, so a missing terminator is reported instead of being
// read past.
bool Terminated(const char* text, size_t bytes) { return std::memchr(text, 0, bytes) != nullptr; }

// Finds ".." only as a whole path component, with either slash or an end of the text on both
// sides. In "docs\..\a" the dots at 5 and 6 lie between separators and count; "a..b" and "..." do
// not. Writing the bound as i + 1 < size keeps an empty path from wrapping round.
bool HasDotDot(const std::string& path) {
    for (size_t i = 0; i + 1 < path.size(); ++i) {
        const bool start = i == 0 || path[i - 1] == '\\' || path[i - 1] == '/';
        const bool end = i + 2 >= path.size() || path[i + 2] == '\\' || path[i + 2] == '/';
        if (path[i] == '.' && path[i + 1] == '.' && start && end) return true;
    }
    return false;
}

// Looks only at addresses opened since the index from, so each step is judged by the source its
// own content had. Content from the user may open anything, and then the loop ends at once.
void CheckOpened(World& world, size_t from, bool serverContent) {
    const auto* view = static_cast<host::FakeWebView*>(world.window->page()->GetWebView());
    if (!view) return;
    const std::vector<std::string>& opened = view->Opened();
    for (size_t i = from; i < opened.size() && serverContent; ++i) {
        const std::string& a = opened[i];
        if (qm::dialog::TextWindow_IsWebAddress(a.c_str())) continue;
        if (a.rfind("file://C:\\", 0) == 0 && !HasDotDot(a)) continue;
        Fail("server content opened", a);
    }
}

void CheckFiles(const World& world) {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(world.root)) {
        if (!entry.is_regular_file()) continue;
        // The generic form has forward slashes on every platform, which the comparison with
        // "docs/" relies on.
        const std::string relative = std::filesystem::relative(entry.path(), world.root).generic_string();
        if (relative != qm::dialog::text_window::kTempFile && relative.rfind("docs/", 0) != 0)
            Fail("file written", relative);
    }
}

std::vector<uint8_t> RandomBytes(qmtest::BufferSource& src, uint32_t most) {
    // The remainder is taken of most + 1, so both an empty body and one of exactly most bytes
    // occur.
    std::vector<uint8_t> bytes(src.U32() % (most + 1));
    for (uint8_t& b : bytes) b = src.Byte();
    return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Never destroyed: the module's lists still reach the elements at exit.
    static World& world = *new World;
    return qmfuzz::RunInput(world.engine, "fuzz_textwindow", [&] {
        qmtest::BufferSource src(data, size);
        host::FakeNetworkStringTableContainer tables;
        host::FakeNetworkStringTable* table = tables.CreateStringTable("InfoPanel");
        g_pStringTableInfoPanel = table;
        // The clock only moves forward within an input, by up to 12.75 seconds a step; without
        // this it would run on from the previous input and the same bytes could behave
        // differently.
        world.engine.globals.curtime = 0.0f;

        for (int32_t step = 0; step < 48 && !src.Exhausted(); ++step) {
            const auto* view = static_cast<host::FakeWebView*>(world.window->page()->GetWebView());
            // Counted before the step, as the list keeps growing. If the view appears only during
            // the step, the count is 0 and all its addresses are checked.
            const size_t openedBefore = view ? view->Opened().size() : 0;
            switch (src.Byte() % 8) {
                case 0:
                case 1: {  // a record from the server, or typed by the user
                    KeyValues* record = new KeyValues("data");
                    // Gives -1 to 4, so a negative type is tried too.
                    record->SetInt("type", static_cast<int32_t>(src.Byte() % 6) - 1);
                    record->SetString("title", RandomText(src, 400).c_str());
                    record->SetString("message", RandomText(src, 400).c_str());
                    if (src.Byte() & 1) record->SetString("command", RandomText(src, 400).c_str());
                    if (src.Byte() % 4 == 0)
                        world.window->set_user_data(record);
                    else
                        world.window->SetData(record);
                    // Destroyed before Reset on purpose of order: the window must have taken its
                    // own copy of the texts by now, since Reset works without the record.
                    record->Destroy();
                    world.window->Reset();
                    break;
                }
                case 2: {  // an "InfoPanel" entry, raw bytes or shaped text
                    const std::string name = RandomText(src, 64);
                    std::vector<uint8_t> bytes;
                    if (src.Byte() & 1) {
                        bytes = RandomBytes(src, 3000);
                    } else {
                        // No terminator is copied, so the length passed to AddString is the only
                        // mark of the entry's end, as with the raw bytes.
                        const std::string text = RandomText(src, 3000);
                        bytes.assign(text.begin(), text.end());
                    }
                    table->AddString(name, bytes.empty() ? nullptr : bytes.data(),
                                     static_cast<int32_t>(bytes.size()));
                    world.window->set_info(1, "t", name.c_str(), nullptr);
                    world.window->Reset();
                    break;
                }
                case 3: {  // a file the server may name
                    // Eight names in all, so files are soon overwritten and a random text can hit
                    // one: "docs", "/", a run of a single '1' and ".html" spell "docs/1.html".
                    const std::string name =
                        "docs/" + std::to_string(src.Byte() % 4) + ((src.Byte() & 1) ? ".html" : ".txt");
                    const std::vector<uint8_t> bytes = RandomBytes(src, 4000);
                    FsHandle file = world.engine.fileSystem.Open(name.c_str(), "wb", "GAME");
                    if (file) {
                        world.engine.fileSystem.Write(bytes.data(), static_cast<int32_t>(bytes.size()), file);
                        world.engine.fileSystem.Close(file);
                    }
                    break;
                }
                case 4: {  // the frame and the close keys
                    world.window->Update();
                    const int32_t keys[] = {tessel::KEY_ENTER, tessel::KEY_0, tessel::KEY_ESCAPE,
                                            tessel::KEY_A};
                    // The key and the close item are drawn independently, so a step may send
                    // neither, one, or both, the key first.
                    if (src.Byte() & 1) world.window->HandleKeyCodePressed(keys[src.Byte() % 4]);
                    if (src.Byte() & 1) world.window->on_pheromone_pressed(&world.window->close_item());
                    break;
                }
                case 5: {  // "GameMessage"
                    // The reader is built on the body's memory, so the body is declared first and
                    // outlives it.
                    const std::vector<uint8_t> body = RandomBytes(src, 600);
                    CBitStreamReader reader(body.data(), static_cast<int32_t>(body.size()));
                    world.message->OnGameMessage(reader);
                    break;
                }
                case 6: {  // "Train"
                    // At most two bytes, so the empty message comes up about one time in three.
                    const std::vector<uint8_t> body = RandomBytes(src, 2);
                    CBitStreamReader reader(body.data(), static_cast<int32_t>(body.size()));
                    world.train->OnTrainMessage(reader);
                    world.train->WantsToDraw();
                    break;
                }
                default:
                    world.engine.globals.curtime += static_cast<float>(src.Byte()) * 0.05f;
                    // Checked at the new time and before painting, so a bad fade value is reported
                    // by itself.
                    if (world.message->CurrentAlpha() < 0 || world.message->CurrentAlpha() > 255)
                        Fail("alpha", std::to_string(world.message->CurrentAlpha()));
                    world.message->Paint();
                    break;
            }
            using W = qm::dialog::text_window;
            // Has to come before the length checks below, whose strlen calls need a terminator
            // within the buffer.
            if (!Terminated(world.window->title(), W::kTitleBytes) ||
                !Terminated(world.window->message(), W::kMessageBytes) ||
                !Terminated(world.window->command(), W::kCommandBytes))
                Fail("unterminated", "");
            if (std::strlen(world.window->title()) > 254 || std::strlen(world.window->message()) > 254 ||
                std::strlen(world.window->command()) > 254)
                Fail("texts past 254 characters", world.window->message());
            // The source is read after the step, because the step itself may have replaced the
            // content.
            CheckOpened(world, openedBefore, world.window->content_source() == W::source::server);
            // The count stops at the buffer's size; reaching it means that no terminator was
            // found.
            int32_t length = 0;
            while (length < CHudGameMessage::kTextChars && world.message->GetText()[length]) ++length;
            if (length >= CHudGameMessage::kTextChars) Fail("game message unterminated", "");
        }
        CheckFiles(world);
        // The table came from a container local to this lambda, while the global outlives it; left
        // set, it would dangle until the next input.
        g_pStringTableInfoPanel = nullptr;
        return 0;
    });
}
