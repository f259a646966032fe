/*
 * Fills a list from a fixed table and then works it with queued clicks: one on a header to sort,
 * one on a cell to select. Each click needs positions from a finished layout, so frames are run
 * before the positions are asked for and again after the events are queued. Scrolling comes
 * between the two clicks, because the row to select is chosen by where it stands after the scroll.
 */
#include "host/gallery/gallerylistpanel.h"

#include <cstdint>

#include "host/fakeengine.h"
#include "host/schemeedges.h"
#include "lattice/keyvalues.h"
#include "tessel/label.h"
#include "tessel/listpanel.h"
#include "tessel/panel.h"
#include "tessel/scrollbar.h"

namespace host::gallerylistpanel {

namespace {

// The stock scheme gives headers, rows, the selection and the scroll bar
// their colours; the scene sets only its page.
const std::string kListPanelScheme = SchemeText({R"("Scheme"
{
    "BaseSettings"
    {
        // The page behind the controls.
        "Panel.FgColor"     "150 170 210 255"
        "Panel.BgColor"     "24 26 32 255"
    }
}
)"});

// One row of the list; the texts point at literals and are never freed.
struct Member {
    const char* name;
    const char* caste;
    int32_t level;
    const char* tunnel;
    int32_t food;
    // Also decides the row's state: a note starting with 'r' disables it. In this table that is
    // only "resting", for Medic_6.
    const char* note;
};

// Castes are the sort column: the shown order groups them alphabetically.
const Member kMembers[] = {
    {"Worker_7", "worker", 3, "east chamber", 42, "carrying seeds"},
    {"Soldier_2", "soldier", 5, "north tunnel", 12, "guarding"},
    {"Medic_4", "medic", 4, "north tunnel", 30, "healing"},
    {"Flyer_1", "flying soldier", 2, "surface", 8, "scouting"},
    {"Worker_3", "worker", 1, "nursery", 55, "feeding larvae"},
    {"Heavy_9", "heavy soldier", 6, "gate", 20, "holding the gate"},
    {"Telepath_5", "telepath", 4, "queen's hall", 15, "listening"},
    {"Worker_12", "worker", 2, "west store", 61, "stacking leaves"},
    {"Soldier_8", "soldier", 3, "south tunnel", 9, "patrolling"},
    {"Medic_6", "medic", 2, "nursery", 27, "resting"},
    {"Flyer_11", "flying soldier", 5, "surface", 14, "carrying a message"},
    {"Worker_15", "worker", 4, "fungus farm", 48, "tending fungus"},
    {"Soldier_14", "soldier", 1, "gate", 11, "training"},
    {"Heavy_10", "heavy soldier", 3, "north tunnel", 18, "digging"},
    {"Worker_16", "worker", 5, "east chamber", 39, "sorting seeds"},
    {"Medic_13", "medic", 3, "gate", 22, "on call"},
};

}  // namespace

tessel::Panel* Build(FakeEngine& engine) {
    const tessel::SchemeHandle scheme = engine.schemes.LoadSchemeOverStock("GalleryListPanel", kListPanelScheme.c_str());
    auto* root = new tessel::Panel(nullptr, "Root");
    root->SetSchemeHandle(scheme);
    root->SetRect(0, 0, 1024, 768);
    root->ReparentToHandle(engine.guiRoots.Get(ENGINE_PANEL_ROOT));

    auto* caption = new tessel::Label(
        root, "caption", "Colony roster: six columns (\"Note\" hidden), sorted by caste, a selected row, the scroll bar");
    caption->SetRect(40, 40, 900, 20);

    auto* list = new tessel::ListPanel(root, "Roster");
    // The shown columns ask for 120 + 130 + 60 + 130 + 60 = 500 of the 620 pixels; "Tunnel" is the
    // one allowed to resize with the list.
    list->SetRect(40, 70, 620, 260);
    list->AddColumn(0, "name", "Name", 120, 0);
    list->AddColumn(1, "caste", "Caste", 130, 0);
    list->AddColumn(2, "level", "Level", 60, 0);
    list->AddColumn(3, "tunnel", "Tunnel", 130, tessel::ListPanel::COLUMN_RESIZEWITHWINDOW);
    list->AddColumn(4, "note", "Note", 140, tessel::ListPanel::COLUMN_HIDDEN);
    list->AddColumn(5, "food", "Food", 60, 0);
    list->SetEmptyText("No colony members");
    for (const Member& m : kMembers) {
        // The keys must match the column names given to AddColumn, as that is how a value finds
        // its column; the order of the keys does not matter.
        KeyValues* data = new KeyValues("member", "name", m.name);
        data->SetString("caste", m.caste);
        data->SetInt("level", m.level);
        data->SetString("tunnel", m.tunnel);
        data->SetString("note", m.note);
        data->SetInt("food", m.food);
        const int32_t id = list->AddItem(data, 0, false, false);
        // The row data remains this function's to destroy, even after AddItem.
        data->Destroy();
        // A resting member shows greyed out.
        if (m.note[0] == 'r') list->MarkItemDisabled(id, true);
    }
    // Places the headers, whose screen position the next step needs.
    engine.guiPump.RunFrame(15);

    // A click on the second header sorts by it, smallest first.
    int32_t x = 10, y = 8;
    // Turns a point just inside the "Caste" header into screen coordinates, which the queued
    // cursor events use.
    list->ColumnHeader(1)->LocalToScreen(x, y);
    engine.guiPump.Queue({GuiEvent::Kind::CursorMove, x, y});
    engine.guiPump.Queue({GuiEvent::Kind::MousePress, tessel::MOUSE_LEFT, 0});
    engine.guiPump.Queue({GuiEvent::Kind::MouseRelease, tessel::MOUSE_LEFT, 0});
    engine.guiPump.RunFrame(15);
    engine.guiPump.RunFrame(15);

    // Scrolled a little way down, with the third shown row selected by a
    // click, which also gives the list the focus.
    list->GetVerticalScrollBar()->SetValue(2);
    // Applies the scroll before the cell's place is read; a position from before it would click a
    // different row.
    engine.guiPump.RunFrame(15);
    int32_t cx = 0, cy = 0, cw = 0, ch = 0;
    // Row 4 counts from zero over the sorted list. Scrolled by 2, the list shows rows 2, 3 and 4
    // first, so this is the third one shown. Two flying and two heavy soldiers sort ahead of it,
    // which makes it the first medic. If the cell has no bounds, no click is sent and the scene
    // comes back without a selection.
    if (list->CellBounds(4, 0, cx, cy, cw, ch)) {
        // Ten pixels in from the cell's left edge and half way down its height, so the click lands
        // well within the row.
        int32_t px = cx + 10, py = cy + ch / 2;
        list->LocalToScreen(px, py);
        engine.guiPump.Queue({GuiEvent::Kind::CursorMove, px, py});
        engine.guiPump.Queue({GuiEvent::Kind::MousePress, tessel::MOUSE_LEFT, 0});
        engine.guiPump.Queue({GuiEvent::Kind::MouseRelease, tessel::MOUSE_LEFT, 0});
    }
    engine.guiPump.RunFrame(15);
    engine.guiPump.RunFrame(15);
    return root;
}

}  // namespace host::gallerylistpanel
