/*
 * Runs the caste menu: seven items with turning models, a countdown and the rules on which castes
 * are open. When the menu is shown, update_if_shown fills in titles, help lines and models for the
 * player's team and starts the countdown; when hidden, it drops the models. Update moves the
 * models along with their items and sets which items are enabled. Digit keys, item presses, the
 * two index messages and the expired countdown all meet in select, which reads the enabled flags
 * Update left, sends the impulse and closes the menu.
 */
#include "game/ui/classselection.h"

#include <cstdio>

#include "engine/engineclient.h"
#include "entities/gameresources.h"
#include "frame/c_team.h"
#include "frame/engineinterfaces.h"
#include "game/player/c_qm_team.h"
#include "game/player/qm_player.h"
#include "game/ui/menulabels.h"
#include "game/ui/mode.h"
#include "game/ui/render.h"
#include "game/world/c_game_rules.h"
#include "game/world/queen.h"
#include "lattice/keyvalues.h"
#include "tessel/keycode.h"
#include "tessel/messagemap.h"
#include "tessel/toolkit.h"

namespace {

// One item's row of layout numbers. The home points lie on the screen's edge, at y 0 for items 0
// to 3 and y 480 for items 4 to 6; ApplyScheme scales both points before handing them to the item.
struct CasteItem {
    int32_t home_x, home_y, place_x, place_y;  // 640 x 480 layout units
    // Width of the model panel at item scale 1; Update derives the height from it, so none is
    // stored.
    int32_t preview_width;                     // layout units
};

// A row's index is the caste's index in the key, the impulse, the preview, the title and the model
// alike. Reordering one table alone would show one caste and send another.
const CasteItem kCasteItems[qm::dialog::class_selection::kItems] = {
    {0, 0, 106, 140, 150},   {244, 0, 244, 100, 150},   {398, 0, 398, 100, 150},   {640, 0, 534, 140, 150},
    {0, 480, 130, 340, 250}, {320, 480, 320, 380, 250}, {640, 480, 510, 340, 250},
};

// Counted from 1 while the items count from 0: item 6 has the preview "class7".
const char* const kPreviewNames[qm::dialog::class_selection::kItems] = {
    "class1", "class2", "class3", "class4", "class5", "class6", "class7"};

// Titles and models per team; the ants' serve every number but 3 and 4.
const char* const kAntTitles[] = {"#Class_Ant_0", "#Class_Ant_1", "#Class_Ant_2", "#Class_Ant_3",
                                  "#Class_Ant_4", "#Class_Ant_5", "#Class_Ant_6"};
// Same length and order as the ants', because update_if_shown reads whichever table the team
// selects with the item's index.
const char* const kTermiteTitles[] = {"#Class_Termite_0", "#Class_Termite_1", "#Class_Termite_2",
                                      "#Class_Termite_3", "#Class_Termite_4", "#Class_Termite_5",
                                      "#Class_Termite_6"};
const char* const kWaspTitles[] = {"#Class_Wasp_0", "#Class_Wasp_1", "#Class_Wasp_2", "#Class_Wasp_3",
                                   "#Class_Wasp_4", "#Class_Wasp_5", "#Class_Wasp_6"};
const char* const kAntModels[] = {
    "models/players/ant/worker.mdl",   "models/players/ant/soldier.mdl",
    "models/players/ant/medic.mdl",    "models/players/ant/flyingsoldier.mdl",
    "models/players/ant/telepath.mdl", "models/players/ant/heavy_soldier.mdl",
    "models/players/ant/queen.mdl",
};
// An empty name shows no model.
const char* const kTermiteModels[] = {
    "models/players/termite/worker.mdl",
    "models/players/termite/soldier.mdl",
    "models/players/termite/medic/termite_medic.mdl",
    "",
    "",
    "models/players/termite/heavy_soldier.mdl",
    "models/players/termite/queen.mdl",
};
const char* const kWaspModels[] = {
    "models/grubwing.mdl",          "models/players/ant/soldier.mdl",
    "models/grubwing.mdl",          "models/grubwing.mdl",
    "models/grubwing.mdl",          "models/grubwing.mdl",
    "models/players/ant/queen.mdl",
};

// Width only; the height comes from one of the two sizes that follow.
constexpr int32_t kItemClosedSize = 64;
constexpr int32_t kUpperItemSize = 256;  // items 0..3
constexpr int32_t kLowerItemSize = 320;  // items 4..6
// Item 3 is thus 256 units high and item 4 is 320.
constexpr int32_t kFirstLowerItem = 4;
// Lines of the items' texts lifted above their centre, layout units.
constexpr int32_t kTextLift = 48;
// A preview is this much as tall as wide.
constexpr float kPreviewAspect = 0.7518797f;
// The previews turn this fast about the vertical axis (degrees/s).
constexpr float kPreviewSpin = 16.0f;
// Where the previews' cameras stand; the large castes' further back.
constexpr float kCameraBack = -100.0f;
// For items kHeavySoldier to kQueen, in place of the nearer distance.
constexpr float kCameraBackLarge = -200.0f;
constexpr float kCameraUp = 25.0f;
constexpr int32_t kActivityIdle = 1;  // "ACT_IDLE"
// The game mode of the capture-point game: no queens, every level counts.
constexpr int32_t kCaptureGameMode = 1;
// Replaces the team's own level in that mode. It is above kHeavyLevel (3), so there only the
// resources decide on the heavy soldier.
constexpr int32_t kCaptureGameLevel = 5;

constexpr const char* kClassSelectionLayoutFile = "resource/dialog/class_selection.res";

// 7, 14 and 21 each end a run of seven class numbers, as the queen is the last of the seven items.
bool IsQueenClass(int32_t classId) { return classId == 7 || classId == 14 || classId == 21; }

}  // namespace

namespace qm::dialog {

// The three map calls are made for their effect of building and linking the class's maps; the
// results are not needed here.
class_selection::class_selection(IViewPort* viewport) : pheromone(viewport) {
    GetMessageMap();
    GetAnimationMap();
    GetKeyBindingMap();
    set_paint_background(true);
    set_worker_only(false);
    for (int32_t i = 0; i < kItems; ++i) m_previews[i] = new control::render(this, kPreviewNames[i]);
    LoadSettingsAndFocus(kClassSelectionLayoutFile, nullptr);
    ScheduleLayout();
    set_title(u"#Class_Title", nullptr);
    set_label_text("#Class_Resource", "");
}

// Built on the first call and shared by later instances, so nothing that belongs to one dialog may
// go into it. Both messages carry an integer "index" and end in the same handler.
tessel::MessageMap* class_selection::GetMessageMap() {
    static tessel::MessageMap* map = [this] {
        tessel::MessageMap* m = tessel::GetOrCreateMessageMap(ClassSelectionClassName());
        tessel::LinkMessageMap(m, pheromone::GetMessageMap(), &ClassSelectionClassName);
        tessel::AddMessageBinding<&class_selection::on_index_message>(m, "Button",
                                                                      tessel::MessageParamType::Int, "index");
        tessel::AddMessageBinding<&class_selection::on_index_message>(m, "Click",
                                                                      tessel::MessageParamType::Int, "index");
        return m;
    }();
    return map;
}

// Adds no variables; it only links this class's name to the base's map, once.
tessel::AnimationVarMap* class_selection::GetAnimationMap() {
    static tessel::AnimationVarMap* map = [this] {
        tessel::AnimationVarMap* m = tessel::GetOrCreateAnimationMap(ClassSelectionClassName());
        tessel::LinkAnimationMap(m, pheromone::GetAnimationMap(), &ClassSelectionClassName);
        return m;
    }();
    return map;
}

// Adds no bindings: the digits are handled in HandleKeyCodePressed instead.
tessel::KeyBindingMap* class_selection::GetKeyBindingMap() {
    static tessel::KeyBindingMap* map = [this] {
        tessel::KeyBindingMap* m = tessel::GetOrCreateKeyBindingMap(ClassSelectionClassName());
        tessel::LinkKeyBindingMap(m, pheromone::GetKeyBindingMap(), &ClassSelectionClassName);
        return m;
    }();
    return map;
}

// Turns the layout units into screen units, so the item positions are worked out anew whenever a
// scheme is applied.
void class_selection::ApplyScheme(tessel::IScheme* scheme) {
    pheromone::ApplyScheme(scheme);
    for (int32_t i = 0; i < kItems; ++i) {
        const CasteItem& c = kCasteItems[i];
        control::pheromone& item = m_items[i];
        item.place(
            static_cast<float>(Scale_Horizontal(c.home_x)), static_cast<float>(Scale_Vertical(c.home_y)),
            static_cast<float>(Scale_Horizontal(c.place_x)), static_cast<float>(Scale_Vertical(c.place_y)));
        const int32_t size = i < kFirstLowerItem ? kUpperItemSize : kLowerItemSize;
        item.set_size(static_cast<float>(Scale_Horizontal(kItemClosedSize)),
                      static_cast<float>(Scale_Vertical(size)));
        // Presses come back to the dialog through on_pheromone_pressed.
        item.set_listener(this);
        item.set_help_needs_autohelp(true);
    }
    // The items are set up either way; without game resources the previews get no click command
    // here.
    if (!CurrentGameResources()) return;
    for (int32_t i = 0; i < kItems; ++i) {
        // One message per preview, since each carries its own index: a click on the third model
        // arrives as on_index_message(2).
        KeyValues* click = new KeyValues("Click");
        click->SetInt("index", i);
        m_previews[i]->SetCommand(click);
        m_previews[i]->set_spin(0.0f, kPreviewSpin, 0.0f);
    }
}

// The items are drawn after the base's background so that it does not cover them.
void class_selection::PaintBackground() {
    pheromone::PaintBackground();
    for (control::pheromone& item : m_items) item.paint();
}

// Relies on seven consecutive key codes from KEY_1: KEY_3 gives index 2. A digit in that range is
// used up even when select refuses the caste; other keys go to the base.
void class_selection::HandleKeyCodePressed(int32_t code) {
    if (code >= tessel::KEY_1 && code < tessel::KEY_1 + kItems) {
        select(code - tessel::KEY_1);
        return;
    }
    pheromone::HandleKeyCodePressed(code);
}

void class_selection::ShowPanel(bool state) { show_for_status(*this, state, kShowStatus); }

// While shown, a call sets the end of the countdown afresh, so calling it halfway gives the player
// the full ten seconds again. Without a local player the countdown still starts, but titles and
// models are left as they were.
void class_selection::update_if_shown() {
    if (IsShown()) {
        m_timeout = menu_now() + kTimeoutSeconds;
        if (const c_qm_player* player = c_qm_player::get_local_player()) {
            const int32_t team = player->GetTeamNumber();
            const char* const* titles = team == 3 ? kTermiteTitles : team == 4 ? kWaspTitles : kAntTitles;
            const char* const* models = team == 3 ? kTermiteModels : team == 4 ? kWaspModels : kAntModels;
            for (control::pheromone& item : m_items) item.set_team(team);
            m_items[0].set_help_line(0, "#Worker_Description_0");
            m_items[0].set_help_line(1, "#Worker_Description_1");
            m_items[1].set_help_line(0, "#Soldier_Description_0");
            m_items[1].set_help_line(1, "#Soldier_Description_1");
            for (int32_t i = 0; i < kItems; ++i) {
                // The empty name becomes null, the same value the hidden branch passes to drop a
                // model.
                m_previews[i]->set_model(models[i][0] ? models[i] : nullptr);
                m_items[i].set_title(titles[i]);
            }
            for (control::pheromone& item : m_items) {
                item.set_help_needs_autohelp(true);
                // Negative because y grows downwards on the screen.
                item.set_text_offset(0.0f, -static_cast<float>(Scale_Vertical(kTextLift)));
            }
            for (control::render* preview : m_previews) {
                preview->set_camera(kCameraBack, 0.0f, kCameraUp);
                preview->set_activity(kActivityIdle);
                preview->set_spin(0.0f, kPreviewSpin, 0.0f);
            }
            // Must follow the loop above, which has just put these two cameras at the nearer
            // distance and would otherwise overwrite this one.
            for (int32_t i = kHeavySoldier; i <= kQueen; ++i)
                m_previews[i]->set_camera(kCameraBackLarge, 0.0f, kCameraUp);
        }
    } else {
        for (control::render* preview : m_previews) preview->set_model(nullptr);
    }
    pheromone::update_if_shown();
}

// Passes only these two changes on to the items; other states leave them as they are.
void class_selection::on_state_changed(int32_t state) {
    if (state == kStateOpening)
        for (control::pheromone& item : m_items) item.open(1.0f);
    else if (state == kStateClosing)
        for (control::pheromone& item : m_items) item.close(0.5f);
}

// The item is recognised by its address in m_items; a pointer to anything else is ignored.
void class_selection::on_pheromone_pressed(control::pheromone* pressed) {
    for (int32_t i = 0; i < kItems; ++i)
        if (&m_items[i] == pressed) {
            select(i);
            return;
        }
}

void class_selection::on_index_message(int32_t index) { select(index); }

// Index 5, for example, sends "impulse 235". A refused index returns false and leaves the menu
// open. Without an engine client nothing is sent, yet the menu closes and the result is true.
bool class_selection::select(int32_t index) {
    // "Button" and "Click" carry whatever number a layout file gives them.
    if (index < 0 || index >= kItems || !m_items[index].is_enabled()) return false;
    char command[128];
    std::snprintf(command, sizeof command, "impulse %i", static_cast<int>(kFirstImpulse + index));
    if (g_pEngineClient) g_pEngineClient->ClientCmd(command);
    set_state(kStateClosing);
    return true;
}

// The previews are placed before the returns further down, so they keep following their items on
// the frame the time runs out and while the player has no team.
void class_selection::Update() {
    if (!g_pEngineClient || !g_pEngineClient->IsInGame()) return;
    pheromone::Update();

    for (int32_t i = 0; i < kItems; ++i) {
        control::pheromone& item = m_items[i];
        item.think();
        // The preview takes its item's scale and is centred on it. A scaled width of 150 at scale
        // 1 gives 150 by 112, placed 75 left of and 56 above the item's point; at scale 0.5 it is
        // 75 by 56.
        const int32_t w = static_cast<int32_t>(
            static_cast<float>(Scale_Horizontal(kCasteItems[i].preview_width)) * item.get_scale());
        const int32_t h = static_cast<int32_t>(static_cast<float>(w) * kPreviewAspect);
        // The preview's own turn is its panel think, which the toolkit runs.
        m_previews[i]->SetPosition(
            static_cast<int32_t>(item.get_x() - static_cast<float>(static_cast<int32_t>(w * 0.5f))),
            static_cast<int32_t>(item.get_y() - static_cast<float>(static_cast<int32_t>(h * 0.5f))));
        m_previews[i]->SetDimensions(w, h);
    }

    const float now = menu_now();
    // The value -1 marks a countdown that has fired. Without that test the soldier would be
    // selected again on each later frame, until update_if_shown sets a new end.
    if (now > m_timeout && m_timeout != -1.0f) {
        select(kSoldier);
        m_timeout = -1.0f;
        return;
    }

    const c_qm_player* player = c_qm_player::get_local_player();
    const int32_t teamNumber = player ? player->GetTeamNumber() : -1;
    C_Team* team = player ? Team_FindByNumber(teamNumber) : nullptr;
    if (!team) {
        // Items 0 and 1 are not touched, so the countdown's soldier is not switched off by a
        // missing team.
        for (int32_t i = 2; i < kItems; ++i) m_items[i].set_enabled(false);
        return;
    }

    const auto* gameTeam = dynamic_cast<const c_qm_team*>(team);
    // A team that is not a c_qm_team counts as level 0, below what the heavy soldier and the queen
    // need.
    int32_t level = gameTeam ? gameTeam->get_upgrade_level() : 0;
    // The player cannot be null here: team is looked up only for an existing player, and a null
    // team has already returned.
    const int32_t resources = player->m_resources;
    bool queensAllowed = true;
    if (const c_game_rules* rules = Get_GameRules(); rules && rules->m_game_mode == kCaptureGameMode) {
        level = kCaptureGameLevel;
        queensAllowed = false;
    }

    set_count_label(*this, "res_label", "#Class_Resource", resources);
    // The added 1 keeps the display from reaching 0 early: 9.3 seconds left show as 10, and 0.4 as
    // 1.
    set_count_label(*this, "timer_label", "#Class_Timeout", static_cast<int32_t>(m_timeout - now) + 1);

    // The range test protects the array access; a team number outside it takes no queens from the
    // lists.
    int32_t queens = teamNumber >= 0 && teamNumber < kTeamQueenLists ? g_team_queens[teamNumber].Count() : 0;
    // The members are gone through only while their number can still change the outcome, not once
    // the limit is reached or queens are barred.
    if (queens < kMaxQueens && queensAllowed) {
        for (int32_t i = 0; i < team->GetPlayerCount(); ++i) {
            const auto* member = dynamic_cast<const c_qm_player*>(team->GetPlayerByIndex(i));
            if (member && IsQueenClass(member->m_current_class)) ++queens;
        }
    }

    // Items 2 to 4 stay closed whatever the level and resources.
    for (int32_t i = 2; i <= 4; ++i) m_items[i].set_enabled(false);
    // Both limits are inclusive: level 3 with 80 resources opens the heavy soldier. The queen
    // needs level 4, 100 resources and a count of at most 2.
    m_items[kHeavySoldier].set_enabled(level >= kHeavyLevel && resources >= kHeavyResources);
    m_items[kQueen].set_enabled(queensAllowed && level >= kQueenLevel && resources >= kQueenResources &&
                                queens < kMaxQueens);
}

}  // namespace qm::dialog
