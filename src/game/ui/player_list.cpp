/*
 * Keeps one team's score rows in step with the game resources and moves them with a pheromone
 * item. ApplyScheme builds the images, the section and the columns and empties the list;
 * update_player then fills it one player at a time, finding existing rows by the "playerIndex"
 * value stored in each. The same stored values feed row_order and the click handler. Each think
 * lets the item advance first and then copies its position and alpha to the list through follow.
 * Image numbers are indices into m_images, with 0 standing for a blank.
 */
#include "game/ui/player_list.h"

#include <iterator>

#include "engine/tesselimage.h"
#include "engine/tesselsurface.h"
#include "entities/c_baseplayer.h"
#include "entities/gameresources.h"
#include "frame/cliententitylist.h"
#include "game/player/qm_player.h"
#include "game/ui/mode.h"
#include "hud/voicestatus.h"
#include "lattice/keyvalues.h"
#include "tessel/imageset.h"
#include "tessel/messagemap.h"
#include "tessel/panelanimationvar.h"
#include "tessel/toolkit.h"
#include "trellis/keyvaluessystem.h"

namespace qm::control {

namespace {

const char* PlayerListMapName() { return "player_list"; }

constexpr int32_t kSection = 0;
// Side of every image of the list, in 640 x 480 layout units.
constexpr int32_t kImageSide = 9;
// The icon number whose picture is the player's own avatar entity: the list
// shows its dev-style image only while the player has no avatar.
constexpr int32_t kAvatarIcon = 5;
constexpr int32_t kDevMemberIcon = 1;

// Column flags of the sectioned list.
constexpr int32_t kColumnImage = tessel::ColumnImage | tessel::ColumnHalfIndent;           // 10
constexpr int32_t kColumnRight = tessel::ColumnRightAligned;                               // 16
constexpr int32_t kColumnRightHeaderImage = tessel::ColumnRightAligned | tessel::ColumnHeaderImage;  // 17

// One column of the list with its width, in layout units, for each of the two kinds of list. The
// name is also the key under which update_player stores the cell's value, so the two must match.
struct ListColumn {
    const char* name;
    const char* header;
    int32_t flags;
    int32_t spectator_width;  // 0: not in the spectators' list
    int32_t team_width;
};

// The widths add up to 300 units for a playing team and 247 for spectators, whose list drops
// class, score and deaths and gives the room to the name.
constexpr ListColumn kColumns[] = {
    {"icon", "", kColumnImage, 16, 16},
    {"name", "", 0, 180, 123},
    {"class", "#ScoreBoard_Class", kColumnRight, 0, 70},
    {"score", "", kColumnRightHeaderImage, 0, 25},
    {"deaths", "", kColumnRightHeaderImage, 0, 25},
    {"ping", "#ScoreBoard_PlayerPing", kColumnRight, 35, 25},
    {"voice", "", kColumnImage, 16, 16},
};

// Fade of the list from its item's alpha: nothing up to 160, full at 255.
constexpr float kFadeFloor = 160.0f;
constexpr float kFadeScale = 0.010526316f;  // 1 / 95

// The status or class token of a listed player.
const char* StatusToken(bool alive, const c_qm_player* player) {
    // The order of the tests matters: death wins over everything, and a player without an entity
    // on this client counts as spawning, which also guards the reads of player below.
    if (!alive) return "#Status_Dead";
    if (!player || player->m_status <= 3) return "#Status_Spawning";
    if (player->m_status == qm::player::kStatusLarva) return "#Status_Larva";
    // Ids come in three runs of seven: 1 to 7, 8 to 14 and 15 to 21. The same place in each run
    // mostly shares a token, as 2, 9 and 16 do; 5, 12, 18 and 19 have tokens of their own.
    switch (player->m_current_class) {
        case 1: case 8: case 15: return "#Class_0";
        case 2: case 9: case 16: return "#Class_1";
        case 3: case 10: case 17: return "#Class_2";
        case 4: case 11: return "#Class_3";
        case 5: return "#Class_4";
        case 6: case 13: case 20: return "#Class_5";
        case 7: case 14: case 21: return "#Class_6";
        case 12: return "#Class_7";
        case 18: return "#Class_8";
        case 19: return "#Class_9";
        default: return nullptr;
    }
}

// Null when the slot is empty or holds an entity of another type, so callers must test the result.
c_qm_player* PlayerAt(int32_t index) {
    return dynamic_cast<c_qm_player*>(ClientEntityList().BaseEntityAtIndex(index));
}

}  // namespace

// The item gets no mouse flag and no listener: clicks are handled by the list itself. The image
// set starts without the list's pictures, which ApplyScheme adds.
player_list::player_list(int32_t team, tessel::Panel* parent, const char* name)
    : tessel::SectionedListPanel(parent, name),
      pheromone(kFlagTexts, nullptr),
      m_team(team),
      m_player_index_key(KeyValuesSystem()->SymbolForName("playerIndex", true)),
      m_images(std::make_unique<tessel::ImageSet>(false)) {
    GetMessageMap();
}

player_list::~player_list() {
    // The list only borrows the set; it must not reach it once it is gone.
    SetImageSet(nullptr, false);
}

tessel::MessageMap* player_list::GetMessageMap() {
    static tessel::MessageMap* map = [this] {
        tessel::MessageMap* m = tessel::GetOrCreateMessageMap(PlayerListMapName());
        tessel::LinkMessageMap(m, tessel::SectionedListPanel::GetMessageMap(), &PlayerListMapName);
        // Works together with AddActionTarget(this) in ApplyScheme, which makes the list a target
        // of its own click messages.
        tessel::AddMessageBinding<&player_list::on_item_left_click>(m, "ItemLeftClick",
                                                                    tessel::MessageParamType::KeyValues);
        return m;
    }();
    return map;
}

tessel::AnimationVarMap* player_list::GetAnimationMap() {
    static tessel::AnimationVarMap* map = [this] {
        tessel::AnimationVarMap* m = tessel::GetOrCreateAnimationMap(PlayerListMapName());
        tessel::LinkAnimationMap(m, tessel::SectionedListPanel::GetAnimationMap(), &PlayerListMapName);
        return m;
    }();
    return map;
}

tessel::KeyBindingMap* player_list::GetKeyBindingMap() {
    static tessel::KeyBindingMap* map = [this] {
        tessel::KeyBindingMap* m = tessel::GetOrCreateKeyBindingMap(PlayerListMapName());
        tessel::LinkKeyBindingMap(m, tessel::SectionedListPanel::GetKeyBindingMap(), &PlayerListMapName);
        return m;
    }();
    return map;
}

int32_t player_list::add_image(const char* name) {
    tessel::ISchemeService* schemes = tessel::GetSchemeService();
    tessel::IImage* image = schemes ? schemes->GetImage(name, false) : nullptr;
    // A missing image keeps its number blank rather than shifting the rest.
    return image ? m_images->AddImage(image) : 0;
}

// Numbers outside 0 to 255 give the blank image, as do slots that were never filled: 300 and 7
// both return 0.
int32_t player_list::icon_image(int32_t icon_number) const {
    return icon_number >= 0 && icon_number < kIconSlots ? m_icon_images[icon_number] : 0;
}

void player_list::ApplyScheme(tessel::IScheme* scheme) {
    tessel::SectionedListPanel::ApplyScheme(scheme);
    // Applying a scheme again would otherwise append a second copy of each image to the set.
    if (m_images->Count() > 1) {
        // The list must not hold the old set while it goes.
        SetImageSet(nullptr, false);
        m_images = std::make_unique<tessel::ImageSet>(false);
    }
    m_voice_speaking = add_image("icons/voice_speaking");
    m_voice_not_speaking = add_image("icons/voice_not_speaking");
    m_voice_blocked = add_image("icons/voice_blocked");
    m_voice_none = add_image("icons/voice_none");
    m_skull = add_image("icons/skull");
    m_trophy = add_image("icons/trophy");
    m_icon_images[0] = 0;
    m_icon_images[kDevMemberIcon] = add_image("icons/dev_member");
    const int32_t side_x = Scale_Horizontal(kImageSide), side_y = Scale_Vertical(kImageSide);
    // Starts at 1 because 0 is the blank entry.
    for (int32_t i = 1; i < m_images->Count(); ++i)
        if (tessel::IImage* image = m_images->GetImage(i)) image->SetSize(side_x, side_y);

    // Rows refer to images by number, so the old ones go with the old set; they come back through
    // later update_player calls.
    RemoveAll();
    SetBorder(nullptr);
    SetPaintBackgroundType(PAINT_CORNERED);
    ShowVerticalScrollBar(false);
    SetImageSet(m_images.get(), false);
    SetBackgroundColor(Color(0, 0, 0, 0));
    SetBackgroundPainted(false);
    CreateSection(kSection, "", &player_list::row_order);
    KeepSectionVisible(kSection, true);

    const bool spectators = m_team < kFirstPlayingTeam;
    for (const ListColumn& column : kColumns) {
        const int32_t width = spectators ? column.spectator_width : column.team_width;
        if (width == 0) continue;
        AddSectionColumn(kSection, column.name, column.header, column.flags, Scale_Horizontal(width));
    }
    // The keys name the columns and the values are image numbers, matching the header-image flag
    // of score and deaths. The spectators' list has neither column.
    if (!spectators) {
        KeyValues* header = new KeyValues("data");
        header->SetInt("deaths", m_skull);
        header->SetInt("score", m_trophy);
        SetSectionHeaderData(kSection, header);
        header->Destroy();
    }

    AddActionTarget(this);
    ShowVerticalScrollBar(true);
    SetMouseInputAccepted(true);
}

// Returns true when the first row belongs above the second. With equal score and frags, 2 deaths
// go above 4. The final comparison of ids leaves no ties, so equal players keep a steady order
// between refreshes.
bool player_list::row_order(tessel::SectionedListPanel* list, int32_t first, int32_t second) {
    KeyValues* a = list->ItemData(first);
    KeyValues* b = list->ItemData(second);
    // A row with data goes above one without; if both lack data neither goes first, which keeps
    // the ordering consistent.
    if (!a || !b) return a != nullptr;
    const int32_t score_a = a->GetInt("score"), score_b = b->GetInt("score");
    if (score_a != score_b) return score_a > score_b;
    const int32_t frags_a = a->GetInt("frags"), frags_b = b->GetInt("frags");
    if (frags_a != frags_b) return frags_a > frags_b;
    const int32_t deaths_a = a->GetInt("deaths"), deaths_b = b->GetInt("deaths");
    if (deaths_a != deaths_b) return deaths_a < deaths_b;
    return first < second;
}

// Walks the rows in display order but returns the item id, which stays usable with ItemData,
// ChangeItem and RemoveItem when sorting moves the row.
int32_t player_list::find_row(int32_t player_index) {
    for (int32_t row = 0, rows = GetItemCount(); row < rows; ++row) {
        const int32_t id = ItemAtRow(row);
        KeyValues* data = ItemData(id);
        if (!data) continue;
        KeyValues* index = data->FindKeyBySymbol(m_player_index_key);
        if (index && index->GetInt() == player_index) return id;
    }
    return -1;
}

// The result may point into m_fallback, which the next call can overwrite, so use it before asking
// for another player's text.
const char16_t* player_list::status_text(int32_t player_index, bool alive) {
    const char* token = StatusToken(alive, PlayerAt(player_index));
    if (!token) return u"";
    tessel::ILocalizeService* localize = tessel::GetLocalizeService();
    if (const char16_t* text = localize ? localize->Find(token) : nullptr) return text;
    // Without the localisation the token shows as it is.
    int32_t i = 0;
    for (; token[i] && i + 1 < static_cast<int32_t>(std::size(m_fallback)); ++i)
        m_fallback[i] = static_cast<char16_t>(static_cast<unsigned char>(token[i]));
    // The loop stops at 31 characters at the latest, leaving room for this terminator. The longest
    // token above, "#Status_Spawning", has 16.
    m_fallback[i] = 0;
    return m_fallback;
}

bool player_list::update_player(int32_t player_index) {
    IGameResources* resources = CurrentGameResources();
    if (!resources || player_index <= 0) return false;
    const int32_t row = find_row(player_index);
    // A player who changed team loses the row here and gains one when the new team's list is
    // updated.
    if (!resources->PlayerIsConnected(player_index) || resources->PlayerTeamOf(player_index) != m_team) {
        if (row != -1) RemoveItem(row);
        return false;
    }

    KeyValues* data = new KeyValues("data");
    data->SetInt("deaths", resources->PlayerDeathsOf(player_index));
    data->SetInt("score", resources->PlayerScoreOf(player_index));
    data->SetInt("ping", resources->PlayerPingOf(player_index));
    // Frags have no column; they are stored for row_order to break ties in score.
    data->SetInt("frags", resources->PlayerFragsOf(player_index));
    // Names are players' own text: stored and drawn as they are, never
    // read as a format.
    data->SetString("name", resources->PlayerNameOf(player_index));
    data->SetInt("playerIndex", player_index);

    C_BasePlayer* viewer = C_BasePlayer::LocalPlayer();
    const int32_t viewer_team = viewer ? viewer->GetTeamIndex() : 0;
    // A player on team 2 sees classes and deaths in list 2 but not in lists 3 and 4. Spectators
    // see them everywhere, and so does a client without a local player, since its team counts as
    // 0.
    const bool status_shown = viewer_team < kFirstPlayingTeam || viewer_team == m_team;
    const bool alive = resources->PlayerIsAlive(player_index);
    data->SetWString("class", status_shown ? status_text(player_index, alive) : u"");

    // A block takes precedence over speech. Without a voice status, or for a player who is neither
    // blocked nor audible, the "none" picture stays.
    int32_t voice = m_voice_none;
    if (CVoiceStatus* status = Get_VoiceStatus()) {
        if (status->GetPlayerBlockedState(player_index))
            voice = m_voice_blocked;
        else if (status->IsPlayerAudible(player_index))
            voice = status->IsPlayerTalking(player_index) ? m_voice_speaking : m_voice_not_speaking;
    }
    data->SetInt("voice", voice);

    if (c_qm_player* player = PlayerAt(player_index)) {
        // For icon number 5 with a valid avatar entity the cell is left unset, so the list's
        // picture does not cover the avatar.
        if (player->m_auth_image != kAvatarIcon || !player->m_icon.IsValid())
            data->SetInt("icon", icon_image(player->m_auth_image));
    } else {
        data->SetInt("icon", m_icon_images[0]);
    }

    int32_t id = row;
    if (id == -1)
        id = AddItem(kSection, data);
    else
        ChangeItem(id, kSection, data);
    data->Destroy();

    // The red depends on status_shown too; otherwise the colour would give away an opponent's
    // death that the class column keeps blank.
    if (!alive && status_shown && m_team >= kFirstPlayingTeam) {
        SetItemTextColour(id, Color(kDeadRed, 0, 0, kRowAlpha));
    } else {
        SetItemTextColour(id, Color(255, 255, 255, kRowAlpha));
        // Marks the local player's own row, compared by entity index, which is the same number as
        // the player index.
        if (viewer && viewer->GetEntityIndex() == player_index) SetSelectedItem(id);
    }
    return true;
}

void player_list::set_list_offset(int32_t x, int32_t y) {
    m_list_offset_x = static_cast<float>(x);
    m_list_offset_y = static_cast<float>(y);
}

void player_list::on_item_left_click(KeyValues* data) {
    if (!data) return;
    // A message without an item id asks for item -1, and a row without data ends the handler.
    KeyValues* row = ItemData(data->GetInt("itemID", -1));
    if (!row) return;
    const int32_t player_index = row->GetInt("playerIndex", -1);
    if (player_index == -1) return;
    // Flips the block; the row's voice picture follows at the next update_player.
    if (CVoiceStatus* status = Get_VoiceStatus())
        status->SetPlayerBlockedState(player_index, !status->GetPlayerBlockedState(player_index));
}

void player_list::think() {
    // Must run before follow, which would otherwise place the list with the previous frame's
    // values.
    pheromone::think();
    follow(get_x(), get_y(), get_fade());
}

void player_list::follow(float item_x, float item_y, float item_alpha) {
    SetPosition(static_cast<int32_t>(item_x + m_list_offset_x), static_cast<int32_t>(item_y + m_list_offset_y));
    // Maps alpha 160 to 0 and 255 to 1. An alpha of 200 gives 40 / 95, about 0.42, and so an
    // opacity of 107. Lower alphas turn negative, which the next lines treat as hidden.
    const float fade = (item_alpha - kFadeFloor) * kFadeScale;
    SetOpacity(fade > 0.0f ? static_cast<int32_t>(fade * 255.0f) : 0);
    SetShown(fade > 0.0f);
}

}  // namespace qm::control
