/*
 * Runs two pop-up menus whose items fly in from the screen's edges: one orders structures and
 * pheromones, the other sends short calls to the team. Digit keys and mouse presses both end in
 * select, which sends an "impulse" console command unless the item is cancel, and then puts the
 * menu into its closing state. The constant tables are indexed by item number, so their row order,
 * the digit keys and the item constants have to agree. update_if_shown fills in titles and team
 * looks, while Update steps the items and works out again which may be chosen.
 */
#include "game/ui/structuremenus.h"

#include <cstdio>

#include "engine/engineclient.h"
#include "engine/tesselsurface.h"
#include "frame/c_team.h"
#include "frame/engineinterfaces.h"
#include "game/player/c_qm_team.h"
#include "game/player/qm_player.h"
#include "game/ui/mode.h"
#include "game/world/c_game_rules.h"
#include "tessel/keycode.h"
#include "tessel/label.h"
#include "tessel/messagemap.h"
#include "tessel/toolkit.h"

namespace {

// Items react to the mouse; the menu listens once its scheme is applied.
constexpr int32_t kItemFlags = qm::control::pheromone::kFlagMouse;

// Seconds items take to fly in and out.
constexpr float kItemOpenSeconds = 1.0f;
constexpr float kItemCloseSeconds = 0.5f;

constexpr const char* kIconSheet = "sprites/plant_icon1";

// A point of the 640 x 480 layout.
struct LayoutPoint {
    int32_t x, y;
};

float ScaledX(int32_t x) { return static_cast<float>(Scale_Horizontal(x)); }
float ScaledY(int32_t y) { return static_cast<float>(Scale_Vertical(y)); }

// ---- The structure menu's tables -------------------------------------------

struct StructureItem {
    // An item starts at home and comes to rest at place. The row number is the item's index, so
    // row 0 answers to key 1 and row 8 to key 9.
    LayoutPoint home, place;
    int32_t closedSize, size;  // layout units: horizontal, vertical
    int32_t impulse;           // 0: none
};

// Structures fly in from the team menu's corners; the three pheromone items
// from the left edge, the centre and the right edge.
constexpr StructureItem kStructureItems[qm::dialog::buy_structure::kItems] = {
    {{0, 0}, {130, 140}, 64, 256, 210},     {{320, 0}, {320, 100}, 64, 256, 211},
    {{640, 0}, {510, 140}, 64, 256, 212},   {{0, 480}, {130, 340}, 64, 256, 213},
    {{320, 480}, {320, 380}, 64, 256, 214}, {{640, 480}, {510, 340}, 64, 256, 215},
    {{0, 240}, {190, 240}, 0, 160, 222},    {{320, 240}, {320, 240}, 0, 160, 0},
    {{640, 240}, {450, 240}, 0, 160, 221},
};

// In the order delete, cancel, buy, because update_if_shown adds the index here to kDeleteItem.
// The last three rows of the item table follow the same order with impulses 222, 0 and 221.
constexpr const char* kPheromoneItemTitles[3] = {"#Buy_Structure_Delete_Pheromone", "#Buy_Structure_Cancel",
                                                 "#Buy_Structure_Buy_Pheromone"};

// Per team: the six structures' titles and help lines (a null second line
// leaves that line as it is; "" clears it).
struct TeamStructures {
    const char* titles[6];
    // Only rows 0 and 2 have a second line for some team, so the other teams give "" there to
    // clear what an earlier team left behind. The remaining rows are null for all three teams, and
    // a second line added to one of them needs "" in the others.
    const char* help[6][2];
};

// Also serves any team number other than 3 and 4.
constexpr TeamStructures kAntStructures = {
    {"#Buy_Structure_Ant_0", "#Buy_Structure_Ant_1", "#Buy_Structure_Ant_2", "#Buy_Structure_Ant_3",
     "#Buy_Structure_Ant_4", "#Buy_Structure_Ant_5"},
    {{"#Help_Ant_Structure_01", "#Help_Ant_Structure_02"},
     {"#Help_Ant_Structure_1", nullptr},
     {"#Help_Ant_Structure_2", ""},
     {"#Help_Ant_Structure_3", nullptr},
     {"#Help_Ant_Structure_4", nullptr},
     {"#Help_Ant_Structure_5", nullptr}},
};
constexpr TeamStructures kTermiteStructures = {
    {"#Buy_Structure_Termite_0", "#Buy_Structure_Termite_1", "#Buy_Structure_Termite_2",
     "#Buy_Structure_Termite_3", "#Buy_Structure_Termite_4", "#Buy_Structure_Termite_5"},
    {{"#Help_Termite_Structure_01", "#Help_Termite_Structure_02"},
     {"#Help_Termite_Structure_1", nullptr},
     {"#Help_Termite_Structure_21", "#Help_Termite_Structure_22"},
     {"#Help_Termite_Structure_3", nullptr},
     {"#Help_Termite_Structure_4", nullptr},
     {"#Help_Termite_Structure_5", nullptr}},
};
constexpr TeamStructures kWaspStructures = {
    {"#Buy_Structure_Wasp_0", "#Buy_Structure_Wasp_1", "#Buy_Structure_Wasp_2", "#Buy_Structure_Wasp_3",
     "#Buy_Structure_Wasp_4", "#Buy_Structure_Wasp_5"},
    {{"#Help_Wasp_Structure_0", ""},
     {"#Help_Wasp_Structure_1", nullptr},
     {"#Help_Wasp_Structure_2", ""},
     {"#Help_Wasp_Structure_3", nullptr},
     {"#Help_Wasp_Structure_4", nullptr},
     {"#Help_Wasp_Structure_5", nullptr}},
};

// Cells of the icon sheet: u_min, v_min, u_max, v_max.
struct IconCell {
    float u0, v0, u1, v1;
};
// The sheet is a grid of four by four cells, each 0.25 wide and high. Items 0 to 3 fill the first
// row, and items 4 and 5 start the second.
constexpr IconCell kAntStructureIcons[6] = {{0, 0, 0.25f, 0.25f}, {0.25f, 0, 0.5f, 0.25f}, {0.5f, 0, 0.75f, 0.25f},
                                   {0.75f, 0, 1, 0.25f}, {0, 0.25f, 0.25f, 0.5f}, {0.25f, 0.25f, 0.5f, 0.5f}};
// These do not run in sheet order: on the third row, item 3 takes the third cell and item 4 the
// second.
constexpr IconCell kTermiteStructureIcons[6] = {{0.5f, 0.25f, 0.75f, 0.5f}, {0.75f, 0.25f, 1, 0.5f},
                                       {0, 0.5f, 0.25f, 0.75f},    {0.5f, 0.5f, 0.75f, 0.75f},
                                       {0.25f, 0.5f, 0.5f, 0.75f}, {0.75f, 0.5f, 1, 0.75f}};

// What a structure needs: the standard game only, an upgrade level and
// resources.
struct StructureRule {
    bool normalOnly;
    int32_t level;
    int32_t resources;
};
// In the standard game, a team at level 1 and a player with 40 resources can order items 0, 1 and
// 2; item 3 is affordable but needs level 2.
constexpr StructureRule kStructureRules[6] = {{true, 0, 20},  {false, 0, 30}, {false, 1, 25},
                                              {false, 2, 35}, {false, 3, 45}, {true, 0, 75}};
// A pheromone costs this much.
constexpr int32_t kPheromoneCost = 5;
// The capture-point game has no upgrades: every level's structures are open.
constexpr int32_t kCapturePointLevel = 5;

// ---- The call menu's table ---------------------------------------------------

struct CallItem {
    const char* title;
    LayoutPoint home, place;
};
// Cancel must stay last: Update enables and disables only the rows before it, and the impulse is
// counted from the row number.
constexpr CallItem kCallItems[qm::dialog::call_menu::kItems] = {
    {"#CallMenu_Help", {0, 0}, {130, 140}},
    {"#CallMenu_Attack", {320, 0}, {320, 100}},
    {"#CallMenu_Meet", {640, 0}, {510, 140}},
    {"#CallMenu_Cancel", {320, 480}, {320, 240}},
};
// Help sends 224, attack 225 and meet 226, so reordering the rows changes what each call sends.
constexpr int32_t kFirstCallImpulse = 224;
constexpr int32_t kCallItemSize = 160;

// ---- Helpers ---------------------------------------------------------------

void RunImpulse(int32_t impulse) {
    // The longest result, "impulse -2147483648", is 19 characters and fits with its terminator.
    char command[32];
    std::snprintf(command, sizeof command, "impulse %i", static_cast<int>(impulse));
    // Without an engine client the command is dropped, yet select still closes the menu.
    if (g_pEngineClient) g_pEngineClient->ClientCmd(command);
}

// "<localised token>: <number>" in at most `chars` characters. A token the
// tables lack shows as its own text.
void FormatCount(char16_t* out, int32_t chars, const char* token, int32_t number) {
    // The buffer needs room for chars + 1, as the terminator lands at out[chars] when the text is
    // full. Characters past the limit are dropped, and since the number comes last, a long
    // translation costs digits first.
    int32_t n = 0;
    auto put = [&](char16_t c) {
        if (n < chars) out[n++] = c;
    };
    tessel::ILocalizeService* localize = tessel::GetLocalizeService();
    if (const char16_t* text = localize ? localize->Find(token) : nullptr) {
        for (; *text; ++text) put(*text);
    } else {
        // The step through unsigned char keeps bytes above 127 from being sign-extended into
        // unrelated wide characters.
        for (const char* c = token; *c; ++c) put(static_cast<char16_t>(static_cast<unsigned char>(*c)));
    }
    char digits[16];
    std::snprintf(digits, sizeof digits, ": %i", static_cast<int>(number));
    for (const char* c = digits; *c; ++c) put(static_cast<char16_t>(*c));
    out[n] = u'\0';
}

// Sets a named label's text with its alpha following the background's.
void SetCountLabel(qm::dialog::dialog& menu, const char* name, const char* token, int32_t number,
                   uint8_t alpha) {
    char16_t text[qm::dialog::buy_structure::kLabelChars + 1];
    FormatCount(text, qm::dialog::buy_structure::kLabelChars, token, number);
    if (tessel::Label* label = menu.set_label_text(name, text)) {
        Color colour = label->GetForegroundColor();
        // Only the fourth component changes, so the label keeps its scheme colour while it fades
        // along with the menu.
        colour[3] = alpha;
        label->SetForegroundColor(colour);
    }
}

// Truncated seconds of a delay the server set: a time far in the future
// must not overflow the conversion, so it stops at the largest count.
int32_t WholeSeconds(float seconds) {
    // Floats just below 2^31 are 128 apart, hence 2147483648 - 128. Below the limit the fraction
    // is cut, so 2.9 gives 2.
    constexpr float kMost = 2147483520.0f;  // the largest float below 2^31
    return seconds >= kMost ? static_cast<int32_t>(kMost) : static_cast<int32_t>(seconds);
}

}  // namespace

namespace qm::dialog {

// ---------------------------------------------------------------------------
// The structure menu

buy_structure::buy_structure(IViewPort* viewport)
    : pheromone(viewport), m_items{{kItemFlags, nullptr}, {kItemFlags, nullptr}, {kItemFlags, nullptr},
                                   {kItemFlags, nullptr}, {kItemFlags, nullptr}, {kItemFlags, nullptr},
                                   {kItemFlags, nullptr}, {kItemFlags, nullptr}, {kItemFlags, nullptr}} {
    // Called for their effect: the first call of each builds and links the class's map, so all
    // three exist before the settings are loaded.
    GetMessageMap();
    GetAnimationMap();
    GetKeyBindingMap();
    LoadSettingsAndFocus("resource/dialog/buy_structure.res", nullptr);
    ScheduleLayout(false, false);
    set_title("#Buy_Structure_Title", nullptr);
    set_label_text("#Buy_Structure_Resource", "");
}

// The map is built once, on the first call, and shared by later ones. The base getter is called
// with its class name because a plain virtual call would come back into this function while its
// static is still being initialised. The other map getters here follow the same pattern.
tessel::MessageMap* buy_structure::GetMessageMap() {
    static tessel::MessageMap* map = [this] {
        tessel::MessageMap* m = tessel::GetOrCreateMessageMap("buy_structure");
        tessel::LinkMessageMap(m, pheromone::GetMessageMap(), &ClassName);
        return m;
    }();
    return map;
}

tessel::AnimationVarMap* buy_structure::GetAnimationMap() {
    static tessel::AnimationVarMap* map = [this] {
        tessel::AnimationVarMap* m = tessel::GetOrCreateAnimationMap("buy_structure");
        tessel::LinkAnimationMap(m, pheromone::GetAnimationMap(), &ClassName);
        return m;
    }();
    return map;
}

tessel::KeyBindingMap* buy_structure::GetKeyBindingMap() {
    static tessel::KeyBindingMap* map = [this] {
        tessel::KeyBindingMap* m = tessel::GetOrCreateKeyBindingMap("buy_structure");
        tessel::LinkKeyBindingMap(m, pheromone::GetKeyBindingMap(), &ClassName);
        return m;
    }();
    return map;
}

// Positions and sizes are computed again from the layout tables each time a scheme is applied, so
// they pick up the scale in force at that moment.
void buy_structure::ApplyScheme(tessel::IScheme* scheme) {
    pheromone::ApplyScheme(scheme);
    for (int32_t i = 0; i < kItems; ++i) {
        const StructureItem& entry = kStructureItems[i];
        m_items[i].place(ScaledX(entry.home.x), ScaledY(entry.home.y), ScaledX(entry.place.x),
                         ScaledY(entry.place.y));
        // The closed size goes through the horizontal scale and the full size through the vertical
        // one.
        m_items[i].set_size(ScaledX(entry.closedSize), ScaledY(entry.size));
        m_items[i].set_listener(this);
    }
}

void buy_structure::PaintBackground() {
    pheromone::PaintBackground();
    // The items are painted by hand after the base background, so they lie on top of it, and a
    // later item covers an earlier one where they overlap.
    for (control::pheromone& item : m_items) item.paint();
}

void buy_structure::HandleKeyCodePressed(int32_t code) {
    // Relies on the digit key codes being consecutive: KEY_1 gives index 0 and KEY_9 index 8. A
    // digit is used up here even when select refuses it, and does not reach the base class.
    if (code >= tessel::KEY_1 && code <= tessel::KEY_9) {
        select(code - tessel::KEY_1);
        return;
    }
    pheromone::HandleKeyCodePressed(code);
}

bool buy_structure::select(int32_t index) {
    // The range is tested first because the array is read in the same condition. False means that
    // nothing was sent and the menu stays as it was.
    if (index < 0 || index >= kItems || !m_items[index].is_visible()) return false;
    if (index != kCancelItem) RunImpulse(kStructureItems[index].impulse);
    set_state(kStateClosing);
    return true;
}

// Turns the pressed item's address back into its index; a pointer that is not one of this menu's
// items does nothing.
void buy_structure::on_pheromone_pressed(control::pheromone* item) {
    for (int32_t i = 0; i < kItems; ++i)
        if (&m_items[i] == item) select(i);
}

// Only these two states start a flight; any other leaves the items as they are.
void buy_structure::on_state_changed(int32_t state) {
    if (state == kStateOpening)
        for (control::pheromone& item : m_items) item.open(kItemOpenSeconds);
    else if (state == kStateClosing)
        for (control::pheromone& item : m_items) item.close(kItemCloseSeconds);
}

// With the menu hidden or no local player, the items keep the titles, team and icons they were
// last given.
void buy_structure::update_if_shown() {
    pheromone::update_if_shown();
    if (!IsShown()) return;
    C_BasePlayer* player = C_BasePlayer::LocalPlayer();
    if (!player) return;
    const int32_t team = player->GetTeamNumber();
    for (control::pheromone& item : m_items) item.set_team(team);
    for (int32_t i = 0; i < 3; ++i) m_items[kDeleteItem + i].set_title(kPheromoneItemTitles[i]);

    const TeamStructures& texts = team == 3   ? kTermiteStructures
                                  : team == 4 ? kWaspStructures
                                              : kAntStructures;
    // Wasps have no cells on the sheet: their items keep whatever icon they
    // were last given.
    const IconCell* icons = team == 3 ? kTermiteStructureIcons : team == 4 ? nullptr : kAntStructureIcons;
    // Only the first six items are structures; the last three had their titles set above and get
    // no help or icon here.
    for (int32_t i = 0; i < 6; ++i) {
        control::pheromone& item = m_items[i];
        item.set_title(texts.titles[i]);
        item.set_help_line(0, texts.help[i][0]);
        if (texts.help[i][1]) item.set_help_line(1, texts.help[i][1]);
        if (icons) item.set_icon(kIconSheet, icons[i].u0, icons[i].v0, icons[i].u1, icons[i].v1);
    }
}

void buy_structure::Update() {
    pheromone::Update();
    for (control::pheromone& item : m_items) item.think();
    // Done on every update and not just on opening, since resources and the upgrade level can
    // change while the menu is up.
    ApplyEnabling();
}

void buy_structure::ApplyEnabling() {
    const c_qm_player* player = c_qm_player::get_local_player();
    C_Team* teamEntity = player ? Team_FindByNumber(player->GetTeamNumber()) : nullptr;
    // Without a player or team entity there is nothing to check prices against, so structures and
    // buying go off. The delete and cancel items and both counts keep what they last had.
    if (!teamEntity) {
        for (int32_t i = 0; i < 6; ++i) m_items[i].set_enabled(false);
        m_items[kBuyPheromoneItem].set_enabled(false);
        return;
    }
    const c_game_rules* rules = Get_GameRules();
    // Missing rules count as mode 0, the standard game.
    const int32_t mode = rules ? rules->m_game_mode : 0;
    const bool normal = mode == 0;
    const auto* team = dynamic_cast<const c_qm_team*>(teamEntity);
    // Level 5 is above the highest level in the rule table, 3, so in mode 1 only the price and the
    // standard-game flag can close a structure. A team entity of another class counts as level 0.
    const int32_t level = mode == 1 ? kCapturePointLevel : team ? team->get_upgrade_level() : 0;
    const int32_t resources = player->m_resources;

    const uint8_t alpha = GetBackgroundColor()[3];
    SetCountLabel(*this, "res_label", "#Buy_Structure_Resource", resources, alpha);
    SetCountLabel(*this, "pheromone_label", "#Buy_Structure_Pheromone", player->m_pheromones_bank, alpha);

    m_items[kDeleteItem].set_enabled(normal && player->m_pheromones_in_use < kMaxPheromonesInUse);
    // In mode 1 with 40 resources, items 1, 2 and 3 are enabled (30, 25 and 35), item 4 is too
    // dear at 45, and items 0 and 5 are for the standard game only.
    for (int32_t i = 0; i < 6; ++i) {
        const StructureRule& rule = kStructureRules[i];
        m_items[i].set_enabled((normal || !rule.normalOnly) && level >= rule.level &&
                               resources >= rule.resources);
    }
    m_items[kBuyPheromoneItem].set_enabled(normal && resources >= kPheromoneCost);
    m_items[kCancelItem].set_enabled(true);
}

// ---------------------------------------------------------------------------
// The call menu

call_menu::call_menu(IViewPort* viewport)
    : pheromone(viewport),
      m_items{{kItemFlags, nullptr}, {kItemFlags, nullptr}, {kItemFlags, nullptr}, {kItemFlags, nullptr}} {
    GetMessageMap();
    GetAnimationMap();
    GetKeyBindingMap();
    set_worker_only(false);
    LoadSettingsAndFocus("resource/dialog/call_menu.res", nullptr);
    ScheduleLayout(false, false);
    set_title("#CallMenu_Title", nullptr);
    // Placed once: the call menu's layout does not follow later scheme
    // changes.
    for (int32_t i = 0; i < kItems; ++i) {
        const CallItem& entry = kCallItems[i];
        m_items[i].place(ScaledX(entry.home.x), ScaledY(entry.home.y), ScaledX(entry.place.x),
                         ScaledY(entry.place.y));
        // The closed size is 0 here, where the structures use 64.
        m_items[i].set_size(ScaledX(0), ScaledY(kCallItemSize));
        m_items[i].set_listener(this);
    }
}

tessel::MessageMap* call_menu::GetMessageMap() {
    static tessel::MessageMap* map = [this] {
        tessel::MessageMap* m = tessel::GetOrCreateMessageMap("call_menu");
        tessel::LinkMessageMap(m, pheromone::GetMessageMap(), &ClassName);
        return m;
    }();
    return map;
}

tessel::AnimationVarMap* call_menu::GetAnimationMap() {
    static tessel::AnimationVarMap* map = [this] {
        tessel::AnimationVarMap* m = tessel::GetOrCreateAnimationMap("call_menu");
        tessel::LinkAnimationMap(m, pheromone::GetAnimationMap(), &ClassName);
        return m;
    }();
    return map;
}

tessel::KeyBindingMap* call_menu::GetKeyBindingMap() {
    static tessel::KeyBindingMap* map = [this] {
        tessel::KeyBindingMap* m = tessel::GetOrCreateKeyBindingMap("call_menu");
        tessel::LinkKeyBindingMap(m, pheromone::GetKeyBindingMap(), &ClassName);
        return m;
    }();
    return map;
}

void call_menu::PaintBackground() {
    pheromone::PaintBackground();
    for (control::pheromone& item : m_items) item.paint();
}

void call_menu::HandleKeyCodePressed(int32_t code) {
    // Four keys for four items; 5 and above go on to the base class.
    if (code >= tessel::KEY_1 && code <= tessel::KEY_4) {
        select(code - tessel::KEY_1);
        return;
    }
    pheromone::HandleKeyCodePressed(code);
}

bool call_menu::select(int32_t index) {
    // Testing the enabled flag makes the digit keys obey the block that Update puts on the three
    // calls.
    if (index < 0 || index >= kItems || !m_items[index].is_enabled()) return false;
    if (index != kCancelItem) RunImpulse(kFirstCallImpulse + index);
    set_state(kStateClosing);
    return true;
}

void call_menu::on_pheromone_pressed(control::pheromone* item) {
    for (int32_t i = 0; i < kItems; ++i)
        if (&m_items[i] == item) select(i);
}

void call_menu::ShowPanel(bool state) {
    if (state) {
        const c_qm_player* player = c_qm_player::get_local_player();
        // Only showing can be refused. Returning before the base call leaves the panel as it was,
        // while hiding goes through whatever the player's status.
        if (!player || player->m_status < kMinStatus) return;
    }
    pheromone::ShowPanel(state);
}

void call_menu::on_state_changed(int32_t state) {
    if (state == kStateOpening)
        for (control::pheromone& item : m_items) item.open(kItemOpenSeconds);
    else if (state == kStateClosing)
        for (control::pheromone& item : m_items) item.close(kItemCloseSeconds);
}

void call_menu::update_if_shown() {
    pheromone::update_if_shown();
    if (!IsShown()) return;
    // Titles do not depend on the team, so they are set even when there is no local player.
    for (int32_t i = 0; i < kItems; ++i) m_items[i].set_title(kCallItems[i].title);
    if (C_BasePlayer* player = C_BasePlayer::LocalPlayer())
        for (control::pheromone& item : m_items) item.set_team(player->GetTeamNumber());
}

void call_menu::Update() {
    pheromone::Update();
    // Stepped before the early return below, so the items go on thinking while the menu closes.
    for (control::pheromone& item : m_items) item.think();
    const c_qm_player* player = c_qm_player::get_local_player();
    // While closing, the items keep the enabled state they had, so they do not change on their way
    // out.
    if (!player || get_state() == kStateClosing) return;

    const float now = engineglobals::Now();
    // The delay counts down in whole seconds: 2.9 left shows 2, and the last second shows 0 before
    // the label is cleared.
    if (now < player->m_warning_timeout) {
        char16_t text[kLabelChars + 1];
        FormatCount(text, kLabelChars, "#CallMenu_Delay", WholeSeconds(player->m_warning_timeout - now));
        set_label_text("delay_label", text);
    } else {
        set_label_text("delay_label", u"");
    }
    // The status alone decides whether calls can be made; the timeout above only feeds the label.
    // Cancel is left out of the loop so that it stays usable during a delay.
    const bool free = player->m_warning_status == 0;
    for (int32_t i = 0; i < kCancelItem; ++i) m_items[i].set_enabled(free);
}

}  // namespace qm::dialog
