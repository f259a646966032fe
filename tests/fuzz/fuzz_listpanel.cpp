// Scripts from the fuzzer's bytes run on a multi-column list: items added,
// changed in place and re-indexed, shown, hidden and removed with random
// text and integer values; columns added (any position, any flags) and
// dropped; header clicks and sort-column messages with any column; presses
// with shift and control, double and right presses, keys, wheel turns,
// resize drags and fits, column toggles and random user-configuration
// records applied and stored. Steps that queue input, the script's frame
// steps and the end of the script run a frame of the host's pump.
// After every step: the shown rows are distinct live ids; the selection
// holds only live ids; every column's sort index holds each live item once;
// and after a sort the rows follow their ranks.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "host/fakeengine.h"
#include "lattice/keyvalues.h"
#include "lattice/strtools.h"
#include "tessel/keycode.h"
#include "tessel/listpanel.h"
#include "tessel/panel.h"
#include "tests/fuzz/guifuzzworld.h"
#include "tests/fuzz/toolkitfuzzworld.h"
#include "tests/host/randomprops.h"

namespace {

using Kind = host::GuiEvent::Kind;
using tessel::ListPanel;
using tessel::ListPanelItem;

// Few enough that a script never reaches the store's fatal limit.
constexpr int32_t kMaxColumns = 12;
constexpr int32_t kMaxItems = 96;

struct World : qmfuzz::ToolkitWorld {
    World() { engine.localize.AddString("Fuzz_Cell", u"a localised cell", ""); }
};

World& TheWorld() {
    static World* world = new World;
    return *world;
}

const char* const kColumnNames[] = {"name", "size", "kind", "", "NAME", "when", "icon"};

std::string RandomText(qmtest::ByteSource& src) {
    switch (src.Byte() % 6) {
        case 0:
            return "#Fuzz_Cell";
        case 1:
            return "#Unknown";
        case 2:
            return "";
        default: {
            std::string text(src.Byte() % 6, 'a');
            for (char& c : text) c = static_cast<char>("aAbBzZ 09#"[src.Byte() % 10]);
            return text;
        }
    }
}

// Values under every column name, as text or as integers (a column may see
// both kinds across its items).
void FillValues(KeyValues* data, qmtest::ByteSource& src) {
    for (const char* name : kColumnNames) {
        if (!name[0]) continue;
        switch (src.Byte() % 4) {
            case 0:
                break;  // missing
            case 1:
                data->SetInt(name, static_cast<int32_t>(src.Byte() % 5) - 2);
                break;
            default:
                data->SetString(name, RandomText(src).c_str());
                break;
        }
    }
}

int32_t RandomLiveItem(ListPanel* list, qmtest::ByteSource& src) {
    const int32_t pick = src.Byte();
    if (pick % 9 == 0) return static_cast<int32_t>(pick) - 130;  // usually invalid
    int32_t id = list->FirstItemID();
    for (int32_t i = 0; i < pick % 16 && id != -1; ++i) {
        const int32_t next = list->NextItemID(id);
        if (next == -1) break;
        id = next;
    }
    return id;
}

int32_t RandomPosition(ListPanel* list, qmtest::ByteSource& src) {
    const int32_t count = list->GetColumnCount();
    const uint8_t b = src.Byte();
    if (b % 8 == 0) return static_cast<int32_t>(b / 8) - 4;  // often outside
    return count > 0 ? b % count : 0;
}

void Press(host::GuiPump& pump, qmtest::ByteSource& src, const ListPanel* list) {
    const uint8_t held = src.Byte();
    static const int32_t kModifiers[4] = {tessel::KEY_LSHIFT, tessel::KEY_RSHIFT, tessel::KEY_LCONTROL,
                                          tessel::KEY_RCONTROL};
    for (int32_t i = 0; i < 4; ++i)
        if (held & (1 << i)) pump.Queue({Kind::KeyPress, kModifiers[i], 0});
    const int32_t x = src.Byte() * 2, y = src.Byte() * 2;
    const int32_t code = src.Byte() % 4 == 0 ? tessel::MOUSE_RIGHT : tessel::MOUSE_LEFT;
    pump.Queue({Kind::CursorMove, x, y});
    const int32_t presses = 1 + (held >> 6) % 2;
    for (int32_t i = 0; i < presses; ++i) {
        pump.Queue({Kind::MousePress, code, 0});
        pump.Queue({Kind::MouseRelease, code, 0});
    }
    for (int32_t i = 0; i < 4; ++i)
        if (held & (1 << i)) pump.Queue({Kind::KeyRelease, kModifiers[i], 0});
}

void Key(host::GuiPump& pump, qmtest::ByteSource& src) {
    static const int32_t kKeys[] = {
        tessel::KEY_HOME, tessel::KEY_END,  tessel::KEY_PAGEUP, tessel::KEY_PAGEDOWN, tessel::KEY_UP,
        tessel::KEY_DOWN, tessel::KEY_LEFT, tessel::KEY_RIGHT,  tessel::KEY_ENTER,    tessel::KEY_A};
    const uint8_t held = src.Byte();
    const int32_t code = kKeys[src.Byte() % (sizeof(kKeys) / sizeof(kKeys[0]))];
    if (held & 1) pump.Queue({Kind::KeyPress, tessel::KEY_LSHIFT, 0});
    if (held & 2) pump.Queue({Kind::KeyPress, tessel::KEY_LCONTROL, 0});
    pump.Queue({Kind::KeyPress, code, 0});
    pump.Queue({Kind::KeyRelease, code, 0});
    if (held & 2) pump.Queue({Kind::KeyRelease, tessel::KEY_LCONTROL, 0});
    if (held & 1) pump.Queue({Kind::KeyRelease, tessel::KEY_LSHIFT, 0});
}

int32_t ReverseNames(ListPanel*, const ListPanelItem& a, const ListPanelItem& b) {
    return -V_CompareNoCase(a.data->GetString("name"), b.data->GetString("name"));
}

// Answers whether the step asks for a frame: input waits for one, and the
// script's own frame step paints. A frame after every step would paint up
// to 64 times an input and leave the list code a small part of the run.
bool Step(World& w, ListPanel* list, qmtest::ByteSource& src) {
    host::GuiPump& pump = w.engine.guiPump;
    bool frame = false;
    switch (src.Byte() % 16) {
        case 0:
        case 1: {
            if (list->GetItemCount() >= kMaxItems) break;
            KeyValues* data = new KeyValues(src.Byte() & 1 ? "item" : "Other");
            FillValues(data, src);
            const uint8_t flags = src.Byte();
            list->AddItem(data, flags, flags & 1, flags & 2);
            data->Destroy();
            break;
        }
        case 2: {
            const int32_t id = RandomLiveItem(list, src);
            if (KeyValues* data = list->ItemData(id)) FillValues(data, src);
            list->ReindexItem(id);
            break;
        }
        case 3:
            list->SetItemShown(RandomLiveItem(list, src), src.Byte() & 1);
            break;
        case 4:
            list->RemoveItem(RandomLiveItem(list, src));
            break;
        case 5: {
            if (list->GetColumnCount() >= kMaxColumns) break;
            const char* name = kColumnNames[src.Byte() % (sizeof(kColumnNames) / sizeof(kColumnNames[0]))];
            const int32_t position = static_cast<int32_t>(src.Byte() % 16) - 2;
            const int32_t width = src.Byte();
            const int32_t flags = src.Byte() & 0x1F;
            if (src.Byte() & 1)
                list->AddColumn(position, name, name, width, flags);
            else
                list->AddColumnWithLimits(position, name, name, width, src.Byte() % 40, src.Byte() + 10,
                                          flags);
            break;
        }
        case 6:
            if (list->GetColumnCount() > 0 && src.Byte() % 3 == 0)
                list->DropColumn(RandomPosition(list, src));
            break;
        case 7: {
            const int32_t position = RandomPosition(list, src);
            if (src.Byte() & 1) {
                if (tessel::ColumnButton* header = list->ColumnHeader(position)) header->DoClick();
            } else {
                list->PostMessage(list, new KeyValues("SetSortColumn", "column", position));
            }
            break;
        }
        case 8:
        case 9:
            Press(pump, src, list);
            frame = true;
            break;
        case 10:
            Key(pump, src);
            frame = true;
            break;
        case 11: {
            const int32_t position = RandomPosition(list, src);
            switch (src.Byte() % 3) {
                case 0: {
                    const int32_t delta = static_cast<int32_t>(src.Byte()) - 128;
                    list->PostMessage(list,
                                      new KeyValues("ColumnResized", "column", position, "delta", delta));
                    break;
                }
                case 1:
                    list->PostMessage(list, new KeyValues("ResizeColumnToContents", "column", position));
                    break;
                default:
                    list->PostMessage(list, new KeyValues("ToggleColumnVisible", "col", position));
                    break;
            }
            break;
        }
        case 12: {
            // A user-configuration record as a file might hold it.
            KeyValues* record = new KeyValues("config");
            const int32_t keys = src.Byte() % 8;
            for (int32_t i = 0; i < keys; ++i) {
                char key[64];
                const int32_t position = static_cast<int32_t>(src.Byte() % 16) - 2;
                std::snprintf(key, sizeof(key), src.Byte() & 1 ? "%d_hidden" : "%d_width", position);
                record->SetInt(key, static_cast<int32_t>(src.U32() % 4000) - 1000);
            }
            list->ApplyUserValues(record);
            list->StoreUserValues(record);
            record->Destroy();
            break;
        }
        case 13:
            pump.Queue({Kind::Wheel, static_cast<int32_t>(src.Byte() % 7) - 3, 0});
            frame = true;
            break;
        case 14: {
            switch (src.Byte() % 6) {
                case 0:
                    list->SetColumnShown(RandomPosition(list, src), src.Byte() & 1);
                    break;
                case 1:
                    list->SetCellSelectionMode(src.Byte() & 1);
                    break;
                case 2:
                    list->SetPanelBounds(0, 0, 40 + src.Byte() * 2, 20 + src.Byte());
                    break;
                case 3:
                    list->SetColumnSortFunction(RandomPosition(list, src),
                                                src.Byte() & 1 ? &ReverseNames : nullptr);
                    break;
                case 4:
                    list->SetColumnMenuEnabled(src.Byte() & 1);
                    break;
                default:
                    list->SetPrimarySortColumn(RandomPosition(list, src));
                    break;
            }
            break;
        }
        default:
            if (src.Byte() % 8 == 0) list->ClearItems();
            frame = true;
            break;
    }
    if (frame) pump.RunFrame(16);
    for (int32_t round = 0; round < 8 && w.engine.toolkit.PendingPosts() > 0; ++round)
        w.engine.toolkit.DeliverDuePosts();
    return frame;
}

bool Live(ListPanel* list, int32_t id) { return list->ItemIDExists(id) && list->GetItemRecord(id)->id == id; }

// Marks on item ids for one check, kept across steps: a fresh 4 KiB table
// per step and column cost the sanitizer's allocator more than the list
// work it checked. Only the marked ids are cleared, and Clear proves the
// table is blank again before the next use.
class IdMarks {
public:
    static constexpr int32_t kIds = 4096;
    // False for an id outside the table or one marked already.
    bool Mark(int32_t id) {
        if (id < 0 || id >= kIds || m_marks[static_cast<size_t>(id)]) return false;
        m_marks[static_cast<size_t>(id)] = 1;
        m_marked.push_back(id);
        return true;
    }
    bool Marked(int32_t id) const { return id >= 0 && id < kIds && m_marks[static_cast<size_t>(id)]; }
    void Clear() {
        for (const int32_t id : m_marked) m_marks[static_cast<size_t>(id)] = 0;
        m_marked.clear();
        if (std::memchr(m_marks.data(), 1, m_marks.size())) __builtin_trap();
    }

private:
    std::vector<uint8_t> m_marks = std::vector<uint8_t>(kIds, 0);
    std::vector<int32_t> m_marked;
};

void Check(ListPanel* list, qmtest::ByteSource& src) {
    static IdMarks seen, indexed;
    // Shown rows: distinct, live and marked shown.
    for (int32_t row = 0; row < list->GetItemCount(); ++row) {
        const int32_t id = list->GetItemIDAtRow(row);
        if (!Live(list, id) || !seen.Mark(id)) __builtin_trap();
        if (!list->GetItemRecord(id)->shown) __builtin_trap();
    }
    // Every live item shown is among the rows.
    int32_t live = 0;
    for (int32_t id = list->FirstItemID(); id != -1; id = list->NextItemID(id)) {
        ++live;
        if (list->GetItemRecord(id)->shown != seen.Marked(id)) __builtin_trap();
    }
    seen.Clear();
    // The selection: live ids only, and the membership index agrees.
    for (int32_t i = 0; i < list->GetSelectedCount(); ++i) {
        const int32_t id = list->GetSelectedItemID(i);
        if (!Live(list, id) || !list->IsItemSelected(id)) __builtin_trap();
    }
    // Each sort index holds every live item once.
    CUtlVector<tessel::ListSortEntry> entries;
    for (int32_t position = 0; position < list->GetColumnCount(); ++position) {
        list->SortIndexEntries(position, entries);
        if (entries.Count() != live) __builtin_trap();
        for (const tessel::ListSortEntry& entry : entries) {
            const int32_t id = entry.item->id;
            if (!Live(list, id) || list->GetItemRecord(id) != entry.item || !indexed.Mark(id)) __builtin_trap();
        }
        indexed.Clear();
    }
    // After a sort the rows follow their ranks, ties by id, all in the
    // primary direction.
    if (src.Byte() & 1) {
        list->SortItems();
        const bool ascending = list->IsSortAscending();
        for (int32_t row = 1; row < list->GetItemCount(); ++row) {
            const ListPanelItem* a = list->GetItemRecord(list->GetItemIDAtRow(row - 1));
            const ListPanelItem* b = list->GetItemRecord(list->GetItemIDAtRow(row));
            const bool higherFirst = a->primaryRank != b->primaryRank ? a->primaryRank > b->primaryRank
                                     : a->secondaryRank != b->secondaryRank
                                         ? a->secondaryRank > b->secondaryRank
                                         : a->id > b->id;
            if (higherFirst != ascending) __builtin_trap();
        }
    }
}

// One input over the world; its root goes when this returns.
void Run(World& w, const uint8_t* data, size_t size) {
    qmtest::BufferSource src(data, size);
    tessel::Panel root(nullptr, "root");
    root.ReparentToHandle(w.engine.guiRoots.Get(ENGINE_PANEL_ROOT));
    root.SetPanelBounds(0, 0, 600, 400);
    auto* list = new ListPanel(&root, "list");
    list->SetPanelBounds(10, 10, 300, 200);
    list->AddActionTarget(&root);
    list->AddColumn(0, "name", "Name", 80, 0);
    list->AddColumn(1, "size", "Size", 40, ListPanel::COLUMN_RESIZEWITHWINDOW);
    w.engine.guiPump.RunFrame(16);

    bool painted = true;
    for (int32_t steps = 0; steps < 64 && !src.Exhausted(); ++steps) {
        painted = Step(w, list, src);
        Check(list, src);
    }
    // The state the script ends in paints whatever its last step was.
    if (!painted) {
        w.engine.guiPump.RunFrame(16);
        Check(list, src);
    }
    w.engine.input.SetKeyFocus(0);
    w.engine.input.SetMouseCapture(0);
    root.SetShown(false);
    // The list is the root's child; its menus and cell editors go with it.
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    World& w = TheWorld();
    return qmfuzz::RunInput(w.engine, "fuzz_listpanel", [&] {
        Run(w, data, size);
        return 0;
    });
}
