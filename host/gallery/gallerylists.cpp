#include "host/gallery/gallerylists.h"

#include <cstdint>
#include <fstream>

#include "host/fakeengine.h"
#include "host/schemeedges.h"
#include "host/gallery/sectionedlistdemo.h"
#include "lattice/keyvalues.h"
#include "tessel/label.h"
#include "tessel/panel.h"
#include "tessel/richtext.h"

namespace host::gallerylists {

namespace {

// The stock scheme gives the log, its selection and its scroll bar their
// colours; the scene sets only its page.
const std::string kListsScheme = SchemeText({R"("Scheme"
{
    "BaseSettings"
    {
        // The page behind the controls.
        "Panel.FgColor"     "150 170 210 255"
        "Panel.BgColor"     "24 26 32 255"
    }
}
)"});

constexpr const char* kMotdFile = "resource/gallery_motd.txt";
constexpr const char* kMotdText =
    "Welcome to the colony server. Dig deep, guard the queen and keep the pheromone trail fresh.\n";

// The chat: who speaks, in which colour, and what.
struct ChatLine {
    Color colour;
    const char16_t* text;
};

}  // namespace

tessel::Panel* Build(FakeEngine& engine, const std::filesystem::path& files) {
    {
        std::error_code ec;
        std::filesystem::create_directories((files / kMotdFile).parent_path(), ec);
        std::ofstream file(files / kMotdFile, std::ios::binary);
        file << kMotdText;
        if (!file) return nullptr;
    }
    engine.fileSystem.SetRoot(files.string());
    const tessel::SchemeHandle scheme = engine.schemes.LoadSchemeOverStock("GalleryLists", kListsScheme.c_str());
    auto* root = new tessel::Panel(nullptr, "Root");
    root->SetSchemeHandle(scheme);
    root->SetRect(0, 0, 1024, 768);
    root->ReparentToHandle(engine.guiRoots.Get(ENGINE_PANEL_ROOT));

    // The right half first: the list selects its row before the chat log
    // takes the focus its selection shows with.
    auto* listCaption = new tessel::Label(root, "listcaption", "Score board: two sections, a selected row");
    listCaption->SetRect(532, 20, 452, 20);
    BuildSectionedListDemo(root, 532, 44, 452, 300);
    engine.guiPump.RunFrame(15);

    auto* caption = new tessel::Label(root, "caption", "Chat log: three colours, a selection, the scroll bar");
    caption->SetRect(20, 20, 470, 20);

    auto* log = new tessel::RichText(root, "ChatLog");
    KeyValues* settings = new KeyValues("ChatLog", "xpos", 20, "ypos", 44);
    settings->SetInt("wide", 470);
    settings->SetInt("tall", 300);
    settings->SetString("textfile", kMotdFile);
    log->ReadSettings(settings);
    settings->Destroy();
    // The scheme's colours come with the first frame.
    engine.guiPump.RunFrame(15);

    const ChatLine chat[] = {
        {Color(120, 200, 255, 255), u"Worker_7: seeds stored in the east chamber\n"},
        {Color(255, 140, 90, 255), u"Soldier_2: termites at the north tunnel, send help\n"},
        {Color(150, 230, 120, 255), u"Medic_4: on my way, hold the line\n"},
    };
    for (int32_t round = 0; round < 6; ++round)
        for (const ChatLine& line : chat) {
            log->BeginColorRun(line.colour);
            log->AppendText(line.text);
        }
    engine.guiPump.RunFrame(15);

    // A selection dragged across the second visible line.
    const int32_t lineTall = engine.surface.GetFontTall(log->GetFont()) + log->TopOffset();
    int32_t x0 = log->LeftOffset(), y0 = log->TopOffset() + lineTall + lineTall / 2, x1 = 300, y1 = y0;
    log->LocalToScreen(x0, y0);
    log->LocalToScreen(x1, y1);
    engine.guiPump.Queue({GuiEvent::Kind::CursorMove, x0 + 40, y0});
    engine.guiPump.Queue({GuiEvent::Kind::MousePress, tessel::MOUSE_LEFT, 0});
    engine.guiPump.Queue({GuiEvent::Kind::CursorMove, x1, y1});
    engine.guiPump.Queue({GuiEvent::Kind::MouseRelease, tessel::MOUSE_LEFT, 0});
    engine.guiPump.RunFrame(15);

    return root;
}

}  // namespace host::gallerylists
