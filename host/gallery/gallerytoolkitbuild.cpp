/*
 * Puts one still picture together: a window of labels, text entries, buttons, a panel list and a
 * tree, caught in build mode with its editor beside it. The controls are created and get a frame
 * to settle before build mode starts. The editor is then styled and placed, one button is selected
 * through the build group, and frames run until the posted messages have drained. Everything built
 * directly here hangs below the returned root.
 */
#include "host/gallery/gallerytoolkitbuild.h"

#include <cstdint>

#include "host/fakeengine.h"
#include "host/schemeedges.h"
#include "tessel/buildgroup.h"
#include "tessel/buildmodedialog.h"
#include "tessel/button.h"
#include "tessel/frame.h"
#include "tessel/label.h"
#include "tessel/panel.h"
#include "tessel/panellistpanel.h"
#include "tessel/textentry.h"
#include "tessel/treeview.h"
#include "lattice/keyvalues.h"

namespace host::gallerytoolkitbuild {

namespace {

// Over the stock scheme: the page.
const std::string kBuildScheme = SchemeText({R"("Scheme"
{
    "BaseSettings"
    {
        // The page behind the controls.
        "Panel.FgColor"     "150 170 210 255"
        "Panel.BgColor"     "24 26 32 255"
    }
}
)"});

}  // namespace

tessel::Panel* Build(FakeEngine& engine) {
    const tessel::SchemeHandle scheme = engine.schemes.LoadSchemeOverStock("GalleryToolkitBuild", kBuildScheme.c_str());
    auto* root = new tessel::Panel(nullptr, "Root");
    root->SetSchemeHandle(scheme);
    root->SetRect(0, 0, 1024, 768);
    root->ReparentToHandle(engine.guiRoots.Get(ENGINE_PANEL_ROOT));

    // The edited window and its controls.
    auto* frame = new tessel::Frame(nullptr, "Colony");
    frame->Reparent(root);
    frame->SetSchemeHandle(scheme);
    frame->SetTitle("Colony settings", true);
    frame->SetRect(20, 20, 560, 520);
    auto* title = new tessel::Label(frame, "NestLabel", "Nest name");
    title->SetRect(30, 50, 120, 24);
    auto* name = new tessel::TextEntry(frame, "NestName");
    name->SetRect(160, 50, 200, 24);
    name->SetText("Northern mound");
    auto* ok = new tessel::Button(frame, "OkButton", "OK", frame, "Close");
    ok->SetRect(360, 460, 80, 28);
    auto* cancel = new tessel::Button(frame, "CancelButton", "Cancel", frame, "Close");
    cancel->SetRect(450, 460, 80, 28);
    auto* rows = new tessel::PanelListPanel(frame, "CasteList");
    rows->SetRect(30, 90, 330, 150);
    // Caption and entry are created without a parent and handed to the list as a pair, which makes
    // one row per caste.
    for (const char* caste : {"Workers", "Soldiers", "Scouts"}) {
        auto* entry = new tessel::TextEntry(nullptr, caste);
        entry->SetText("12");
        entry->SetHeight(22);
        rows->AddItem(new tessel::Label(nullptr, nullptr, caste), entry);
    }
    auto* tree = new tessel::TreeView(frame, "ChamberTree");
    tree->SetRect(30, 260, 330, 180);
    // The returned index is what later calls pass as the parent, so a branch must be added before
    // its children; -1 is given for the top node.
    auto addNode = [tree](const char* text, int32_t parent) {
        KeyValues* data = new KeyValues("node", "Text", text);
        const int32_t index = tree->AddItem(data, parent);
        data->Destroy();
        return index;
    };
    const int32_t mound = addNode("Mound", -1);
    const int32_t brood = addNode("Brood chambers", mound);
    addNode("Egg room", brood);
    addNode("Larva room", brood);
    const int32_t stores = addNode("Seed stores", mound);
    addNode("Granary", stores);
    tree->ExpandItem(mound, true);
    tree->ExpandItem(brood, true);
    frame->Activate();
    engine.guiPump.RunFrame(15);

    // Build mode: the editor opens beside the window; the OK button is
    // selected as a click would, and the rulers measure it.
    frame->EnableBuildMode();
    tessel::BuildGroup* group = frame->BuildGroupOf();
    // Without a dialog the scene goes on and shows the window alone. The window ends at x = 20 +
    // 560 = 580, so an editor at 600 leaves a gap of 20 and ends at 1000, inside the 1024 wide
    // root.
    if (tessel::Panel* editor = group->GetBuildDialog()) {
        editor->SetSchemeHandle(scheme);
        editor->SetPosition(600, 20);
        editor->SetDimensions(400, 560);
    }
    engine.guiPump.RunFrame(15);
    // The press and release go straight to the build group instead of through the input queue, so
    // no cursor has to be moved over the button first.
    group->MousePressed(0, ok);
    group->MouseReleased(0, ok);
    group->ToggleRulers();
    // Stops as soon as no posts are pending, and after 8 frames at the latest, so messages that
    // keep posting others cannot hold the build here. The frame after the loop runs in either
    // case.
    for (int32_t round = 0; round < 8 && engine.toolkit.PendingPosts() > 0; ++round) engine.guiPump.RunFrame(15);
    engine.guiPump.RunFrame(15);
    return root;
}

}  // namespace host::gallerytoolkitbuild
