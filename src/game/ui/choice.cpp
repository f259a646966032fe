/*
 * Runs menus that are answered with the digit keys: each line has a key, and pressing it sends a
 * console command through the engine client. The list base builds the columns in ApplyScheme, then
 * calls the virtual Reset, where each menu clears the list and adds its own lines. The taunt and
 * telepathic menus make their lines from the local player's team. The map vote takes its lines
 * from a network message, which it stores before it asks the viewport to show the panel, and a
 * per-frame call closes it when time is up.
 */
#include "game/ui/choice.h"

#include <cstdio>
#include <cstring>

#include "engine/engineclient.h"
#include "engine/tesselsurface.h"
#include "entities/c_baseplayer.h"
#include "entities/gameresources.h"
#include "frame/clientutil.h"
#include "frame/engineinterfaces.h"
#include "game/ui/mode.h"
#include "lattice/bitstream.h"
#include "lattice/keyvalues.h"
#include "lattice/strtools.h"
#include "plinth/dbg.h"
#include "tessel/keycode.h"
#include "tessel/messagemap.h"
#include "tessel/sectionedlistpanel.h"
#include "tessel/toolkit.h"

namespace {

constexpr const char* kChoiceLayoutFile = "resource/dialog/choice.res";
// The list's one section.
constexpr int32_t kSection = 0;
// Before a game runs the list keeps a plain size, in pixels.
constexpr int32_t kListWide = 320;
constexpr int32_t kListTall = 240;
// Column widths in 640-wide layout units.
constexpr int32_t kKeyColumnWide = 16;
constexpr int32_t kNameColumnWide = 270;
// The sectioned list's background kind without a frame around it.
constexpr int32_t kListBackgroundType = 2;

// The format must hold exactly one %i. A command longer than the buffer is cut, and without an
// engine client nothing is sent.
void RunCommand(const char* format, int32_t number) {
    char command[qm::dialog::choice::kCommandBytes];
    std::snprintf(command, sizeof command, format, static_cast<int>(number));
    if (g_pEngineClient) g_pEngineClient->ClientCmd(command);
}

// 8-bit text to wide text in `bytes` bytes; each byte stands for itself
// when there is no localisation service.
void ToWide(const char* text, char16_t* out, int32_t bytes) {
    if (tessel::ILocalizeService* localize = tessel::GetLocalizeService()) {
        // Emptied first, so the caller has a terminated string even if the service writes nothing.
        out[0] = u'\0';
        localize->ConvertNarrowToWide(text, out, bytes);
        return;
    }
    const int32_t chars = bytes / static_cast<int32_t>(sizeof(char16_t));
    int32_t i = 0;
    // Going through unsigned char keeps bytes above 127 positive: 0xE9 becomes 0x00E9, not 0xFFE9.
    // The loop stops one short of the buffer's end to leave room for the terminator.
    for (; i < chars - 1 && text[i]; ++i) out[i] = static_cast<char16_t>(static_cast<unsigned char>(text[i]));
    out[i] = u'\0';
}

// Team 0 stands for "no player yet"; TeamName has no name for it, so the team menus stay empty.
int32_t LocalTeam() {
    C_BasePlayer* player = C_BasePlayer::LocalPlayer();
    return player ? player->GetTeamNumber() : 0;
}

// These words are parts of the localisation tokens that AddTeamLines builds, so they must match
// the token names and are not shown themselves.
const char* TeamName(int32_t team) {
    switch (team) {
        case 2:
            return "Ant";
        case 3:
            return "Termite";
        case 4:
            return "Wasp";
        default:
            return nullptr;
    }
}

}  // namespace

namespace qm::dialog {

// ---------------------------------------------------------------------------
// The list base

choice::choice(IViewPort* viewport, const char* column_title)
    : dialog(viewport), m_column_title(column_title), m_list(nullptr) {
    // Inside this constructor the calls reach this class's own getters, even when a derived menu
    // is being made, so the maps exist before the dialog is set up.
    GetMessageMap();
    GetAnimationMap();
    GetKeyBindingMap();
    SetKeyboardInputAccepted(true);
    SetMouseInputAccepted(false);
    SetShown(false);
    SetSchemeByName("ClientScheme");
    // Made before the layout file is loaded, so that the file's settings have a list to apply to.
    m_list = new tessel::SectionedListPanel(this, "SectionedListPanel");
    LoadSettingsAndFocus(kChoiceLayoutFile, nullptr);
}

choice::~choice() = default;

tessel::MessageMap* choice::GetMessageMap() {
    static tessel::MessageMap* map = [this] {
        tessel::MessageMap* m = tessel::GetOrCreateMessageMap("choice");
        tessel::LinkMessageMap(m, dialog::GetMessageMap(), &ChoiceClassName);
        return m;
    }();
    return map;
}

tessel::AnimationVarMap* choice::GetAnimationMap() {
    static tessel::AnimationVarMap* map = [this] {
        tessel::AnimationVarMap* m = tessel::GetOrCreateAnimationMap("choice");
        tessel::LinkAnimationMap(m, dialog::GetAnimationMap(), &ChoiceClassName);
        return m;
    }();
    return map;
}

tessel::KeyBindingMap* choice::GetKeyBindingMap() {
    static tessel::KeyBindingMap* map = [this] {
        tessel::KeyBindingMap* m = tessel::GetOrCreateKeyBindingMap("choice");
        tessel::LinkKeyBindingMap(m, dialog::GetKeyBindingMap(), &ChoiceClassName);
        return m;
    }();
    return map;
}

void choice::ApplyScheme(tessel::IScheme* scheme) {
    dialog::ApplyScheme(scheme);
    m_list->SetPosition(0, 0);
    m_list->SetDimensions(kListWide, kListTall);
    // The columns need the game's scale; before a game runs the list stays
    // as its layout file left it.
    if (!CurrentGameResources()) return;
    m_list->SetBorder(nullptr);
    m_list->SetPaintBackgroundType(kListBackgroundType);
    // The scheme can be applied more than once; clearing first means the section and its columns
    // are built anew instead of added a second time.
    m_list->ClearSections();
    m_list->RemoveAll();
    m_list->ShowVerticalScrollBar(false);
    m_list->CreateSection(kSection, "", nullptr);
    m_list->KeepSectionVisible(kSection, true);
    // The names "key" and "name" tie the columns to the values append_line stores, so both places
    // must change together.
    m_list->AddSectionColumn(kSection, "key", u"", 0, Scale_Horizontal(kKeyColumnWide));
    m_list->AddSectionColumn(kSection, "name", m_column_title ? m_column_title : "", 0,
                             Scale_Horizontal(kNameColumnWide));
    SetBackgroundColor(Color(0, 0, 0, 0));
    // Comes last, because the derived menus' Reset adds lines and the vote's also renames a
    // column, and both need the section in place.
    Reset();
}

void choice::PaintBackground() { tessel::Frame::PaintBackground(); }

void choice::HandleKeyCodePressed(int32_t code) {
    int32_t key = -1;
    int32_t needed = 0;
    // A digit counts only if its line exists. Key 0 stands for the tenth line and so needs ten
    // lines; with four lines, key 5 needs five and is ignored here.
    if (code == tessel::KEY_0) {
        key = 0;
        needed = 10;
    } else if (code >= tessel::KEY_1 && code <= tessel::KEY_9) {
        // Relies on the toolkit's digit codes following one another from KEY_0 to KEY_9.
        key = code - tessel::KEY_0;
        needed = key;
    }
    if (key >= 0 && line_count() >= needed) {
        on_choice(key);
        ShowPanel(false);
        Close();
    }
    // The key goes on to the base class whether or not it picked a line.
    dialog::HandleKeyCodePressed(code);
}

// Removes only the lines; the section and columns stay, so menus can call this and then add lines
// at once.
void choice::Reset() { m_list->ClearItems(); }

int32_t choice::line_count() const { return m_list->GetItemCount(); }

void choice::set_column_title(const char* title) {
    char16_t wide[kColumnTitleBytes / sizeof(char16_t)];
    ToWide(title ? title : "", wide, static_cast<int32_t>(sizeof wide));
    m_list->ChangeColumn(kSection, "name", wide);
    // The title is kept by pointer for the next ApplyScheme, so the caller's text must live as
    // long as the dialog uses it.
    m_column_title = title;
}

void choice::add_line(int32_t key, const char* text) { add_lines(&key, &text, 1); }

void choice::add_lines(const int32_t* keys, const char* const* texts, int32_t count) {
    // With nothing to add, the list also keeps its present size and place.
    if (count <= 0) return;
    for (int32_t i = 0; i < count; ++i) append_line(keys[i], texts[i]);
    // Measured once after the last line, since the size depends on all of them.
    fit_lines();
}

void choice::append_line(int32_t key, const char* text) {
    char16_t line[kLineBytes / sizeof(char16_t)];
    line[0] = u'\0';
    tessel::ILocalizeService* localize = tessel::GetLocalizeService();
    // Text that is not a known token is shown as it stands, which is how plain map names pass
    // through here.
    if (const char16_t* found = localize && text ? localize->Find(text) : nullptr) {
        // The line's format is "%s1" and the token's text only its one
        // argument: the text itself, never read for format codes.
        const int32_t chars = static_cast<int32_t>(sizeof line / sizeof line[0]);
        int32_t i = 0;
        for (; i < chars - 1 && found[i]; ++i) line[i] = found[i];
        line[i] = u'\0';
    } else {
        ToWide(text ? text : "", line, static_cast<int32_t>(sizeof line));
    }

    KeyValues* data = new KeyValues("data");
    // A negative key leaves the key cell blank, but the line still counts in line_count and so
    // towards the digits that are accepted.
    if (key >= 0)
        data->SetInt("key", key);
    else
        data->SetString("key", "");
    data->SetWString("name", line);
    m_list->AddItem(kSection, data);
    data->Destroy();
}

void choice::fit_lines() {
    int32_t wide = 0, tall = 0;
    m_list->GetContentSize(wide, tall);
    // The unscaled gap serves when there is no scheme service to scale it.
    int32_t gap = kCornerGap;
    if (tessel::ISchemeService* schemes = tessel::GetSchemeService())
        gap = schemes->GetProportionalScaledValueEx(GetScheme(), kCornerGap);
    // Puts the dialog in the lower left corner: on a 1080-pixel screen, a list 200 tall with a gap
    // of 10 starts at 870.
    SetPosition(gap, Get_ScreenHeight() - tall - gap);
    SetDimensions(wide, tall);
    m_list->SetDimensions(wide, tall);
}

// ---------------------------------------------------------------------------
// Taunts and telepathic messages

namespace {

// Fills a list with the team's tokens "#<kind>_<team>_<n>"; key n + 1, the
// tenth line key 0.
void AddTeamLines(choice& list, const char* kind, int32_t lines) {
    const char* team = TeamName(LocalTeam());
    if (!team) return;
    constexpr int32_t kMostLines = 10;
    // The pointers in texts lead into this array, so it has to live until add_lines returns.
    char tokens[kMostLines][64];
    const char* texts[kMostLines];
    int32_t keys[kMostLines];
    // Ten is both the size of the arrays and the number of digit keys.
    const int32_t count = lines < kMostLines ? lines : kMostLines;
    for (int32_t n = 0; n < count; ++n) {
        // Token numbers start at 0 and keys at 1: the third taunt of team 2 is "#Taunt_Ant_2"
        // under key 3.
        std::snprintf(tokens[n], sizeof tokens[n], "#%s_%s_%i", kind, team, static_cast<int>(n));
        texts[n] = tokens[n];
        keys[n] = (n + 1) % 10;
    }
    list.add_lines(keys, texts, count);
}

}  // namespace

taunt::taunt(IViewPort* viewport) : choice(viewport, "#Choice_Taunt") {}

void taunt::Reset() {
    // The lines are made again at every reset, so a change of team shows the next time.
    choice::Reset();
    AddTeamLines(*this, "Taunt", kLines);
}

// The command carries the key and not the token number: the first line sends 1, the tenth 0.
void taunt::on_choice(int32_t key) { RunCommand("play_taunt %i", key); }

telepatic::telepatic(IViewPort* viewport) : choice(viewport, "#Choice_telepatic") {}

void telepatic::Reset() {
    choice::Reset();
    AddTeamLines(*this, "Telepatic", kLines);
}

void telepatic::on_choice(int32_t key) { RunCommand("play_telepatic %i", key); }

// ---------------------------------------------------------------------------
// The map vote

votemap::votemap(IViewPort* viewport) : choice(viewport, m_title) {
    // The viewport owns the dialog; the holder only finds it.
    set(this, false);
}

votemap::~votemap() = default;

void votemap::message(CBitStreamReader& reader) {
    // m_until first holds the end of the vote and later, once RunDragFrame has closed the panel,
    // the end of a pause. A player who has already picked is therefore not asked again before that
    // time.
    if (IsShown() || engineglobals::Now() < m_until) return;

    // Read whole before anything changes: a body cut short is refused and
    // the last vote's data stays as it was.
    const int32_t count = static_cast<int32_t>(reader.ReadByte());
    const int32_t duration = static_cast<int32_t>(reader.ReadByte());
    char title[kTitleBytes];
    reader.ReadString(title, static_cast<int32_t>(sizeof title));
    int32_t numbers[kMaxMaps] = {};
    map_name_text names[kMaxMaps] = {};
    int32_t maps = 0;
    // At most kMaxMaps entries are read, each a number followed by a name; a larger count leaves
    // the rest of the message unread.
    for (; maps < count && maps < kMaxMaps; ++maps) {
        numbers[maps] = static_cast<int32_t>(reader.ReadByte());
        char name[kReadNameBytes];
        reader.ReadString(name, static_cast<int32_t>(sizeof name));
        // Names longer than the kept bytes are cut, and always terminated.
        V_CopyN(names[maps].text, name, kNameBytes);
    }
    // Tested once, after the last read and before any member is touched.
    if (reader.overflowed) {
        Warning("Votemap: message ends before its %i maps; ignored\n", static_cast<int>(count));
        return;
    }

    // The two lists run side by side: entry i of one belongs to entry i of the other, so they are
    // cleared and filled together.
    m_map_numbers.RemoveAll();
    m_map_names.RemoveAll();
    m_until = engineglobals::Now() + static_cast<float>(duration);
    // Copied into the member in place, because the base class holds a pointer to this very array
    // as its column title.
    std::memcpy(m_title, title, sizeof m_title);
    for (int32_t i = 0; i < maps; ++i) {
        m_map_numbers.Append(numbers[i]);
        m_map_names.Append(names[i]);
    }
    // Shown only now, when title, maps and end time all belong to the new vote.
    if (IViewPort* port = viewport()) port->ShowPanelByName(viewport_name(), true);
}

void votemap::Reset() {
    choice::Reset();
    // The column may have been made with an earlier vote's title, so it is set again here.
    set_column_title(m_title);
    int32_t keys[kMaxMaps];
    const char* texts[kMaxMaps];
    const int32_t count = m_map_names.Count() < kMaxMaps ? m_map_names.Count() : kMaxMaps;
    for (int32_t i = 0; i < count; ++i) {
        // Keys count from 1 while the lists count from 0; on_choice takes the one off again.
        keys[i] = i + 1;
        texts[i] = m_map_names[i].text;
    }
    add_lines(keys, texts, count);
}

void votemap::on_choice(int32_t key) {
    // Key 0 stands for the tenth map; the key handler offers it only then.
    const int32_t index = key == 0 ? kMaxMaps - 1 : key - 1;
    if (index < 0 || index >= m_map_numbers.Count()) return;
    // Sends the number that came with the map, not its place in the list: key 2 sends
    // m_map_numbers[1].
    RunCommand("votemap %i", m_map_numbers[index]);
}

void votemap::RunDragFrame() {
    if (!IsShown()) return;
    const float now = engineglobals::Now();
    // A vote received at 100 with a duration of 20 closes on the first frame after 120. The new
    // m_until then makes message ignore further votes for kDeafSeconds.
    if (now > m_until) {
        ShowPanel(false);
        m_until = now + kDeafSeconds;
    }
}

}  // namespace qm::dialog
