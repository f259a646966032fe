#include "host/gallery/gallerylayouts.h"

#include <cstdint>
#include <fstream>

#include "host/fakeengine.h"
#include "host/schemeedges.h"
#include "tessel/editablepanel.h"
#include "tessel/label.h"
#include "tessel/panel.h"

namespace host::gallerylayouts {

namespace {

// Over the stock scheme: the page, labels on a colour of their own, and the
// heading's font.
const std::string kLayoutsScheme = SchemeText({R"("Scheme"
{
    "BaseSettings"
    {
        // The page behind the controls.
        "Panel.FgColor"     "150 170 210 255"
        "Panel.BgColor"     "24 26 32 255"
        // Labels on a panel of their own, so a cut text shows its box.
        "Label.BgColor"     "52 56 66 255"
    }
    "Fonts" { "Big" { "1" { "name" "Default" "tall" "20" } } }
}
)"});

// The layout: the dialog's own section places it; the cut label was made
// by the program, the other controls by their class names. The heading
// shows the one key the dialog itself reads back.
constexpr const char* kLayoutFile = R"("resource/gallery_layout.res"
{
    "LayoutDialog" { "xpos" "c-300" "ypos" "40" "wide" "600" "tall" "380" }
    "Heading"  { "ControlName" "Label" "xpos" "20" "ypos" "16" "wide" "560" "tall" "28"
                 "font" "Big" "labelText" "A dialog read from a layout file" }
    "Cut"      { "xpos" "20" "ypos" "64" "wide" "200" "tall" "24"
                 "labelText" "This label is far too narrow for its whole text" }
    "Wrapped"  { "ControlName" "Label" "xpos" "20" "ypos" "104" "wide" "260" "tall" "120" "wrap" "1"
                 "textAlignment" "north-west"
                 "labelText" "A wrapped label moves each word that does not fit onto the next line, so a long sentence fills the box from the top." }
    "Go"       { "ControlName" "Button" "xpos" "460" "ypos" "330" "wide" "120" "tall" "28"
                 "labelText" "Go" "command" "go" }
    "Entry"    { "ControlName" "TextEntry" "xpos" "300" "ypos" "104" "wide" "260" "tall" "24" }
    "Unknown"  { "ControlName" "Frame" "xpos" "0" }
})";

}  // namespace

tessel::Panel* Build(FakeEngine& engine, const std::filesystem::path& files) {
    std::error_code ec;
    std::filesystem::create_directories(files / "resource", ec);
    {
        std::ofstream out(files / "resource/gallery_layout.res", std::ios::binary);
        out << kLayoutFile;
        if (!out) return nullptr;
    }
    engine.fileSystem.SetRoot(files.string());

    const tessel::SchemeHandle scheme = engine.schemes.LoadSchemeOverStock("GalleryLayouts", kLayoutsScheme.c_str());
    auto* root = new tessel::Panel(nullptr, "Root");
    root->SetSchemeHandle(scheme);
    root->SetRect(0, 0, 1024, 768);
    root->ReparentToHandle(engine.guiRoots.Get(ENGINE_PANEL_ROOT));

    auto* dialog = new tessel::EditablePanel(root, "LayoutDialog");
    dialog->SetSchemeHandle(scheme);
    new tessel::Label(dialog, "Cut", "");
    dialog->LoadSettingsFile("resource/gallery_layout.res");
    dialog->SetChildText("Entry", "Worker ant");
    engine.guiPump.RunFrame(15);
    // The scheme's fonts arrive in the first frame: the labels lay their
    // text out again against them.
    for (int32_t i = 0; i < dialog->GetChildCount(); ++i)
        if (tessel::Panel* child = dialog->GetChild(i)) child->ScheduleLayout();
    engine.guiPump.RunFrame(15);
    return root;
}

}  // namespace host::gallerylayouts
