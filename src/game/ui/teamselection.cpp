#include "game/ui/teamselection.h"

#include <cstdio>
#include <vector>

#include "engine/engineclient.h"
#include "engine/filesystem.h"
#include "engine/tesselsurface.h"
#include "frame/c_team.h"
#include "frame/engineinterfaces.h"
#include "game/player/c_qm_team.h"
#include "game/ui/mode.h"
#include "lattice/strtools.h"
#include "tessel/keycode.h"
#include "tessel/messagemap.h"
#include "tessel/richtext.h"
#include "tessel/toolkit.h"

namespace {

struct TeamItem {
    const char* title;
    int32_t colours;                           // the pheromone's team colours
    int32_t home_x, home_y, place_x, place_y;  // 640 x 480 layout units
    const char* command;                       // null: nothing is sent
};

const TeamItem kTeamItems[qm::dialog::team_selection::kItems] = {
    {"#TeamSelection_Ant", 2, 0, 0, 130, 140, "jointeam 2"},
    {"#TeamSelection_Termite", 3, 320, 0, 320, 100, "jointeam 3"},
    {"#TeamSelection_Wasp", 4, 640, 0, 510, 140, "jointeam 4"},
    {"#TeamSelection_Spectator", 0, 0, 480, 130, 340, "jointeam 1"},
    {"#TeamSelection_AutoAssign", 0, 320, 480, 320, 380, "autoassign"},
    {"#TeamSelection_Cancel", 0, 640, 480, 510, 340, nullptr},
};

// The item size at rest and open, in layout units.
constexpr int32_t kTeamItemClosedSize = 64;
constexpr int32_t kItemSize = 256;

// The first playing team's number; items 0..2 are teams 2..4.
constexpr int32_t kFirstTeam = 2;

constexpr const char* kTeamSelectionLayoutFile = "resource/dialog/team_selection.res";
constexpr const char* kMapTextFormat = "maps/%s.txt";
constexpr const char* kDefaultMapText = "maps/default.txt";
// Bytes of the level's base name, of the path made from it, and of the wide
// subtitle.
constexpr int32_t kMapNameBytes = 32;
constexpr int32_t kTeamPathBytes = 260;
constexpr int32_t kSubtitleBytes = 128;
// A UTF-16 text file starts with this unit, stored little-endian.
constexpr char16_t kByteOrderMark = 0xFEFF;

// The token's text, or the token itself widened when it is not known.
void Localised(const char* token, char16_t* out, int32_t bytes) {
    tessel::ILocalizeService* localize = tessel::GetLocalizeService();
    const char16_t* found = localize ? localize->Find(token) : nullptr;
    const int32_t room = bytes / static_cast<int32_t>(sizeof(char16_t));
    int32_t n = 0;
    if (found) {
        for (; n < room - 1 && found[n]; ++n) out[n] = found[n];
    } else {
        for (; n < room - 1 && token[n]; ++n)
            out[n] = static_cast<char16_t>(static_cast<unsigned char>(token[n]));
    }
    out[n] = u'\0';
}

// "%s1: %s2" with the two texts, cut to `bytes` and terminated. The texts
// are copied as they stand: a map name is never read as a format.
void SubtitleText(const char16_t* first, const char16_t* second, char16_t* out, int32_t bytes) {
    const int32_t room = bytes / static_cast<int32_t>(sizeof(char16_t));
    int32_t n = 0;
    for (const char16_t* part : {first, static_cast<const char16_t*>(u": "), second})
        for (const char16_t* c = part; *c && n < room - 1; ++c) out[n++] = *c;
    out[n] = u'\0';
}

// Whether a base name may stand in a file name of the maps folder: it must
// name something, and on the real target a ':' would name a stream of
// another file.
bool UsableMapName(const char* name) {
    if (!name[0]) return false;
    for (const char* c = name; *c; ++c)
        if (*c == ':') return false;
    return true;
}

}  // namespace

namespace qm::dialog {

team_selection::team_selection(IViewPort* viewport) : pheromone(viewport) {
    GetMessageMap();
    GetAnimationMap();
    GetKeyBindingMap();
    m_chosen = kCancel;
    set_paint_background(true);
    set_worker_only(false);
    m_map_info = new tessel::RichText(this, "map_info");
    LoadSettingsAndFocus(kTeamSelectionLayoutFile, nullptr);
    ScheduleLayout();
}

tessel::MessageMap* team_selection::GetMessageMap() {
    static tessel::MessageMap* map = [this] {
        tessel::MessageMap* m = tessel::GetOrCreateMessageMap(TeamSelectionClassName());
        tessel::LinkMessageMap(m, pheromone::GetMessageMap(), &TeamSelectionClassName);
        tessel::AddMessageBinding<&team_selection::on_team_button>(m, "TeamButton",
                                                                   tessel::MessageParamType::Int, "team");
        return m;
    }();
    return map;
}

tessel::AnimationVarMap* team_selection::GetAnimationMap() {
    static tessel::AnimationVarMap* map = [this] {
        tessel::AnimationVarMap* m = tessel::GetOrCreateAnimationMap(TeamSelectionClassName());
        tessel::LinkAnimationMap(m, pheromone::GetAnimationMap(), &TeamSelectionClassName);
        return m;
    }();
    return map;
}

tessel::KeyBindingMap* team_selection::GetKeyBindingMap() {
    static tessel::KeyBindingMap* map = [this] {
        tessel::KeyBindingMap* m = tessel::GetOrCreateKeyBindingMap(TeamSelectionClassName());
        tessel::LinkKeyBindingMap(m, pheromone::GetKeyBindingMap(), &TeamSelectionClassName);
        return m;
    }();
    return map;
}

void team_selection::ApplyScheme(tessel::IScheme* scheme) {
    pheromone::ApplyScheme(scheme);
    for (int32_t i = 0; i < kItems; ++i) {
        const TeamItem& t = kTeamItems[i];
        m_items[i].place(
            static_cast<float>(Scale_Horizontal(t.home_x)), static_cast<float>(Scale_Vertical(t.home_y)),
            static_cast<float>(Scale_Horizontal(t.place_x)), static_cast<float>(Scale_Vertical(t.place_y)));
    }
    for (control::pheromone& item : m_items) {
        item.set_size(static_cast<float>(Scale_Horizontal(kTeamItemClosedSize)),
                      static_cast<float>(Scale_Vertical(kItemSize)));
        item.set_listener(this);
        item.close(0.0f);
    }
    for (int32_t i = 0; i < kItems; ++i) m_items[i].set_team(kTeamItems[i].colours);
}

void team_selection::PaintBackground() {
    pheromone::PaintBackground();
    for (control::pheromone& item : m_items) item.paint();
}

void team_selection::HandleKeyCodePressed(int32_t code) {
    switch (code) {
        case tessel::KEY_1:
        case tessel::KEY_2:
        case tessel::KEY_3:
            select(code - tessel::KEY_1);
            return;
        case tessel::KEY_4:
            select(4);
            return;
        case tessel::KEY_5:
            select(3);
            return;
        case tessel::KEY_0:
        case tessel::KEY_ESCAPE:
            select(kCancel);
            return;
        default:
            pheromone::HandleKeyCodePressed(code);
    }
}

void team_selection::Update() {
    pheromone::Update();
    for (control::pheromone& item : m_items) item.think();
    m_map_info->SetOpacity(static_cast<int32_t>(m_items[0].get_fade()));
}

void team_selection::update_if_shown() {
    pheromone::update_if_shown();
    if (IsShown()) {
        load_map_info();
        for (int32_t i = 0; i < 3; ++i) {
            // Items of teams without an entity keep what they had.
            auto* team = dynamic_cast<c_qm_team*>(Team_FindByNumber(kFirstTeam + i));
            if (team) m_items[i].set_enabled(team->m_in_use != 0);
        }
        for (int32_t i = 0; i < kItems; ++i) m_items[i].set_title(kTeamItems[i].title);
        return;
    }
    // Whatever hid the menu, the last choice goes out; it is not reset, so
    // a later hiding sends it again.
    const char* command = kTeamItems[m_chosen].command;
    if (command && g_pEngineClient) g_pEngineClient->ClientCmd(command);
}

void team_selection::on_state_changed(int32_t state) {
    if (state == kStateOpening)
        for (control::pheromone& item : m_items) item.open(1.0f);
    else if (state == kStateClosing)
        for (control::pheromone& item : m_items) item.close(0.5f);
}

void team_selection::on_pheromone_pressed(control::pheromone* pressed) {
    for (int32_t i = 0; i < kItems; ++i)
        if (&m_items[i] == pressed) {
            select(i);
            return;
        }
}

int32_t team_selection::select(int32_t index) {
    // "TeamButton" carries whatever number a layout file gives it.
    if (index < 0 || index >= kItems) return 0;
    if (!m_items[index].is_enabled()) return 0;
    m_chosen = index;
    set_state(kStateClosing);
    return 0;
}

void team_selection::on_team_button(int32_t team) { select(team); }

void team_selection::load_map_info() {
    // The level name reaches the path only as a base name: no folder, no
    // extension, so it can never climb out of the maps folder.
    char map[kMapNameBytes] = {};
    V_BaseNameNoExtension(g_pEngineClient ? g_pEngineClient->GetLevelName() : "", map, kMapNameBytes);
    char path[kTeamPathBytes] = {};
    if (UsableMapName(map)) std::snprintf(path, sizeof path, kMapTextFormat, map);

    char16_t wideMap[kSubtitleBytes / 2] = {};
    if (tessel::ILocalizeService* localize = tessel::GetLocalizeService())
        localize->ConvertNarrowToWide(map, wideMap, static_cast<int32_t>(sizeof wideMap));
    char16_t label[kSubtitleBytes / 2] = {};
    Localised("#TeamSelection_Map", label, static_cast<int32_t>(sizeof label));
    char16_t subtitle[kSubtitleBytes / 2] = {};
    SubtitleText(label, wideMap, subtitle, static_cast<int32_t>(sizeof subtitle));
    set_title(u"#TeamSelection_Title", subtitle);

    m_map_info->SetShown(false);
    if (!g_pFileSystem) return;
    const char* name = path;
    if (!path[0] || !g_pFileSystem->FileExists(path)) {
        name = kDefaultMapText;
        if (!g_pFileSystem->FileExists(name)) return;
    }
    // Binary: a UTF-16 text must reach us byte for byte.
    FsHandle file = g_pFileSystem->Open(name, "rb");
    if (!file) return;
    const uint32_t size = g_pFileSystem->Size(file);
    const int32_t wanted =
        size > static_cast<uint32_t>(kMaxMapTextBytes) ? kMaxMapTextBytes : static_cast<int32_t>(size);
    // Two zero bytes past the text end it in either encoding.
    std::vector<uint8_t> bytes(static_cast<size_t>(wanted) + 2, 0);
    int32_t got = g_pFileSystem->Read(bytes.data(), wanted, file);
    g_pFileSystem->Close(file);
    if (got < 0) got = 0;
    if (got > wanted) got = wanted;
    // The zero-filled tail ends the text in either encoding.
    const char16_t first = static_cast<char16_t>(bytes[0] | (bytes[1] << 8));
    if (got >= 2 && first == kByteOrderMark) {
        // UTF-16 ends at the largest even offset not above the end: an odd
        // file loses its last byte, never reads half a unit. (8-bit text
        // keeps every byte: cut there too, it would lose its last letter.)
        const int32_t end = got & ~1;
        // Little-endian units whatever the machine's order.
        std::vector<char16_t> wide(static_cast<size_t>(end / 2), u'\0');
        for (int32_t i = 2; i + 1 < end; i += 2)
            wide[static_cast<size_t>(i / 2 - 1)] = static_cast<char16_t>(
                bytes[static_cast<size_t>(i)] | (bytes[static_cast<size_t>(i) + 1] << 8));
        m_map_info->SetText(wide.data());
    } else {
        bytes[static_cast<size_t>(got)] = 0;
        m_map_info->ReplaceTextAnsi(reinterpret_cast<const char*>(bytes.data()));
    }
    m_map_info->CursorTextStart();
    m_map_info->SetShown(true);
}

}  // namespace qm::dialog
