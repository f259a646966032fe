// One team's block of the score board: its columns and images, the order of
// its rows, what each player's row says and in which colour, the voice
// block a click toggles, and how it follows and fades with its item.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "entities/c_playerresource.h"
#include "frame/cliententitylist.h"
#include "frame/levelstate.h"
#include "game/player/qm_player.h"
#include "game/ui/mode.h"
#include "game/ui/player_list.h"
#include "gameuiworld.h"
#include "hud/voicestatus.h"
#include "lattice/bitstream.h"
#include "lattice/keyvalues.h"
#include "lattice/libconnect.h"
#include "tessel/imageset.h"

namespace {

using qm::control::player_list;

// Keeps the low byte of each unit, which is enough for the ASCII texts compared here. A null
// pointer gives an empty string.
std::string Narrow(const char16_t* text) {
    std::string out;
    for (; text && *text; ++text) out.push_back(static_cast<char>(*text));
    return out;
}

// The tests write a player's state into the player resource and, where stage, class or icon
// matter, into a player entity in the same slot. They then call update_player and read the row
// back through Row or RowColour. Nothing refreshes a row by itself, so each change needs another
// update_player before it can be seen.
class PlayerList : public qmtest::GameUiWorld {
protected:
    void SetUp() override {
        qmtest::GameUiWorld::SetUp();
        materials = &m_engine->materialSystem;
        // The lists are never handed this object; that it exists is enough for update_player to
        // find it, and one test destroys it to check the case without a resource.
        m_resource = std::make_unique<C_PlayerResource>();
    }
    // Entities leave the global entity list while they still exist to give their handles, and only
    // then are they destroyed. The voice status, the level flag and the material pointer are
    // globals too, so they are put back before the base fixture goes down.
    void TearDown() override {
        for (auto& p : m_players) ClientEntityList().RemoveEntityByHandle(p->GetOwnHandle());
        m_players.clear();
        m_resource.reset();
        VoiceStatus_Delete();
        g_bLevelInitialized = false;
        materials = nullptr;
        qmtest::GameUiWorld::TearDown();
    }

    // The scheme is applied by hand, so that the images and columns are in place before a test
    // touches the list.
    player_list* MakeList(int32_t team) {
        auto* list = new player_list(team, m_viewport.get(), "list");
        tessel::ISchemeService* schemes = tessel::GetSchemeService();
        list->ApplyScheme(schemes->GetIScheme(schemes->GetDefaultScheme()));
        return list;
    }

    // A connected player in the resource and the engine's player table.
    void AddPlayer(int32_t slot, int32_t team, const char* name, bool alive = true, int32_t score = 0,
                   int32_t deaths = 0) {
        // The resource keeps one array per value, indexed by slot. Slot 0 is no player, so callers
        // start at 1.
        m_resource->m_bConnected[slot] = 1;
        m_resource->m_iTeam[slot] = team;
        m_resource->m_bAlive[slot] = alive ? 1 : 0;
        m_resource->m_iScore[slot] = score;
        m_resource->m_iDeaths[slot] = deaths;
        PlayerInfo info;
        std::strncpy(info.name, name, sizeof info.name - 1);
        // The slot number in the first byte gives each player an id of its own.
        info.uniqueId[0] = static_cast<uint8_t>(slot);
        m_engine->engineClient.SetPlayerInfo(slot, info);
    }
    // The game's player entity in that slot.
    c_qm_player& AddEntity(int32_t slot) {
        // The entity is held by pointer, so the returned reference survives later additions to the
        // vector.
        m_players.push_back(std::make_unique<c_qm_player>());
        c_qm_player& p = *m_players.back();
        p.index = slot;
        // Entering it under its slot ties the entity to the resource's values for the same number.
        ClientEntityList().AddNetworkableEntity(static_cast<IClientUnknown*>(&p), slot);
        return p;
    }

    // Use it only after update_player returned true for the slot, because find_row gives -1 when
    // there is no row.
    static KeyValues* Row(player_list* list, int32_t slot) { return list->ItemData(list->find_row(slot)); }
    // Row buttons are children of the list and carry the item id as their own id, so the colour is
    // found by searching the children. A missing row fails the test and yields a default colour.
    static Color RowColour(player_list* list, int32_t item) {
        for (int32_t i = 0; i < list->GetChildCount(); ++i)
            if (auto* row = dynamic_cast<tessel::CItemButton*>(list->GetChild(i)); row && row->GetID() == item)
                return row->GetForegroundColor();
        ADD_FAILURE() << "no row " << item;
        return Color();
    }

    std::unique_ptr<C_PlayerResource> m_resource;
    std::vector<std::unique_ptr<c_qm_player>> m_players;
};

TEST_F(PlayerList, ATeamListHasSevenColumnsAndTheSpectatorsFour) {
    player_list* team = MakeList(2);
    player_list* spectators = MakeList(1);
    // Flattens each column to "name:flags:width", so that one comparison covers order, flags and
    // widths and a failure prints readably.
    const auto columns = [](player_list* list) {
        std::vector<std::string> out;
        for (int32_t i = 0; i < list->SectionColumnCount(0); ++i)
            out.push_back(std::string(list->SectionColumnName(0, i)) + ":" +
                          std::to_string(list->SectionColumnFlags(0, i)) + ":" +
                          std::to_string(list->SectionColumnWidth(0, i)));
        return out;
    };
    // Widths are given in layout units and scaled as the list scales them. The team's columns add
    // up to 300 units, the spectators' to 247.
    const auto col = [](const char* name, int32_t flags, int32_t units) {
        return std::string(name) + ":" + std::to_string(flags) + ":" + std::to_string(Scale_Horizontal(units));
    };
    EXPECT_EQ(columns(team), (std::vector<std::string>{col("icon", 10, 16), col("name", 0, 123), col("class", 16, 70),
                                                       col("score", 17, 25), col("deaths", 17, 25),
                                                       col("ping", 16, 25), col("voice", 10, 16)}));
    EXPECT_EQ(columns(spectators), (std::vector<std::string>{col("icon", 10, 16), col("name", 0, 180),
                                                             col("ping", 16, 35), col("voice", 10, 16)}));
    // If scaling changed nothing, the widths above would also match a list that forgot to scale.
    EXPECT_NE(Scale_Horizontal(123), 123) << "the screen is not the layout's 640 wide";
    EXPECT_EQ(Narrow(team->SectionColumnText(0, 2)), "#ScoreBoard_Class");

    // Seven images in their order, each 9 layout units square; the header
    // shows the skull over deaths and the trophy over score.
    EXPECT_EQ(team->images()->Count(), 8);
    EXPECT_EQ(team->voice_speaking_image(), 1);
    EXPECT_EQ(team->voice_none_image(), 4);
    EXPECT_EQ(team->skull_image(), 5);
    EXPECT_EQ(team->trophy_image(), 6);
    EXPECT_EQ(team->icon_image(0), 0);
    EXPECT_EQ(team->icon_image(1), 7);
    EXPECT_EQ(team->icon_image(2), 0);
    EXPECT_EQ(team->icon_image(-1), 0);
    EXPECT_EQ(team->icon_image(256), 0);
    int32_t wide = 0, tall = 0;
    // Image 5, the skull, stands in for the others in the size check.
    team->images()->GetImage(5)->GetSize(wide, tall);
    EXPECT_EQ(wide, Scale_Horizontal(9));
    EXPECT_EQ(tall, Scale_Vertical(9));
    KeyValues* header = team->SectionHeader(0)->GetHeaderData();
    ASSERT_NE(header, nullptr);
    // The header cells hold image indices, not scores: 5 is skull_image() and 6 is trophy_image().
    EXPECT_EQ(header->GetInt("deaths"), 5);
    EXPECT_EQ(header->GetInt("score"), 6);

    // A second scheme starts the images afresh rather than adding to them.
    tessel::ISchemeService* schemes = tessel::GetSchemeService();
    team->ApplyScheme(schemes->GetIScheme(schemes->GetDefaultScheme()));
    // Adding the seven images again would make the count 15. The list must also still draw from
    // the same set that images() returns.
    EXPECT_EQ(team->images()->Count(), 8);
    EXPECT_EQ(team->GetImageSet(), team->images());
}

// Ids follow the order of adding, from 0. Score puts 2 first and 5 last, whose 9 frags do not help
// it. Among the four with score 5, frags put 3 ahead, then one death puts 1 and 4 before 0 with
// three, and the lower id settles 1 against 4.
TEST_F(PlayerList, RowsGoByScoreThenFragsThenFewerDeathsThenRowId) {
    player_list* list = MakeList(2);
    struct Entry {
        int32_t score, frags, deaths;
    } entries[] = {
        {5, 0, 3},  // id 0
        {5, 0, 1},  // id 1: fewer deaths than 0
        {7, 0, 9},  // id 2: best score
        {5, 2, 9},  // id 3: more frags than 0 and 1
        {5, 0, 1},  // id 4: ties 1, later id
        {-1, 9, 0}, // id 5: lowest score
    };
    for (const Entry& e : entries) {
        KeyValues* data = new KeyValues("data");
        data->SetInt("score", e.score);
        data->SetInt("frags", e.frags);
        data->SetInt("deaths", e.deaths);
        list->AddItem(0, data);
        // The caller destroys its data straight after adding it, yet the later sort still reads
        // the values, so the list must hold its own copy.
        data->Destroy();
    }
    // The order is read only after a layout, which puts the rows in their sorted places.
    list->DoLayout();
    std::vector<int32_t> order;
    for (int32_t row = 0; row < list->GetItemCount(); ++row) order.push_back(list->ItemAtRow(row));
    EXPECT_EQ(order, (std::vector<int32_t>{2, 3, 1, 4, 0, 5}));
}

TEST_F(PlayerList, APlayersRowCarriesTheResourcesValuesAndTheNameAsWritten) {
    SetLocalPlayer(2, true);
    player_list* list = MakeList(2);
    // The name is full of printf specifiers. It must reach the row unchanged, which fails if it is
    // ever used as a format string.
    AddPlayer(3, 2, "%s%n%x%d", true, 12, 4);
    m_resource->m_iPing[3] = 55;
    ASSERT_TRUE(list->update_player(3));
    KeyValues* row = Row(list, 3);
    ASSERT_NE(row, nullptr);
    EXPECT_STREQ(row->GetName(), "data");
    EXPECT_STREQ(row->GetString("name"), "%s%n%x%d");
    EXPECT_EQ(row->GetInt("score"), 12);
    EXPECT_EQ(row->GetInt("deaths"), 4);
    EXPECT_EQ(row->GetInt("ping"), 55);
    EXPECT_EQ(row->GetInt("playerIndex"), 3);
    EXPECT_EQ(row->GetInt("voice"), list->voice_none_image());
    // The slot has no player entity here, so there is no icon number to look up and the cell holds
    // image 0.
    EXPECT_EQ(row->GetInt("icon"), 0);

    // Refreshing changes the one row; leaving the team removes it.
    m_resource->m_iScore[3] = 20;
    // The id is kept to show that a refresh edits the existing row; removing and adding it again
    // could change the id and lose the selection.
    const int32_t id = list->find_row(3);
    ASSERT_TRUE(list->update_player(3));
    EXPECT_EQ(list->find_row(3), id);
    EXPECT_EQ(list->GetItemCount(), 1);
    EXPECT_EQ(Row(list, 3)->GetInt("score"), 20);
    m_resource->m_iTeam[3] = 3;
    // The return value says whether the player belongs in this list. On false a row left from
    // before is removed as well.
    EXPECT_FALSE(list->update_player(3));
    EXPECT_EQ(list->find_row(3), -1);

    // No index 0, no disconnected player, no resource: nothing to show.
    EXPECT_FALSE(list->update_player(0));
    EXPECT_FALSE(list->update_player(9));
    m_resource.reset();
    EXPECT_FALSE(list->update_player(3));
}

TEST_F(PlayerList, StatusTextsShowToTeamMatesAndSpectatorsOnly) {
    AddPlayer(3, 2, "worker", true);
    AddPlayer(4, 2, "fallen", false);
    struct Case {
        int32_t viewer_team;
        const char* living;  // no entity yet: still spawning
        const char* dead;
    } cases[] = {
        {2, "#Status_Spawning", "#Status_Dead"},  // team mate
        {1, "#Status_Spawning", "#Status_Dead"},  // spectator
        {0, "#Status_Spawning", "#Status_Dead"},  // unassigned
        {3, "", ""},                              // enemy
    };
    // Each viewer gets a fresh list, so no text can linger from the case before. An enemy still
    // gets a row, and update_player still returns true; only the status text is empty.
    for (const Case& c : cases) {
        SetLocalPlayer(c.viewer_team, true);
        player_list* list = MakeList(2);
        ASSERT_TRUE(list->update_player(3));
        ASSERT_TRUE(list->update_player(4));
        EXPECT_EQ(Narrow(Row(list, 3)->GetWString("class")), c.living) << c.viewer_team;
        EXPECT_EQ(Narrow(Row(list, 4)->GetWString("class")), c.dead) << c.viewer_team;
        list->DeletePanel();
    }
}

// Status 3 and 4 have texts of their own whatever the class; 5 and 6 go by class. Class ids do not
// run in step with the text numbers: 9 gives "#Class_1" but 17 gives "#Class_2". Ids can also
// share a text, as 1 and 8 do, or 14 and 21. Ids 0 and 22 have none.
TEST_F(PlayerList, ALivingPlayersStatusFollowsItsStageAndClass) {
    SetLocalPlayer(2, true);
    AddPlayer(3, 2, "worker", true);
    c_qm_player& player = AddEntity(3);
    player_list* list = MakeList(2);
    struct Case {
        int32_t status, class_id;
        const char* text;
    } cases[] = {
        {3, 1, "#Status_Spawning"}, {4, 1, "#Status_Larva"}, {5, 1, "#Class_0"},  {5, 8, "#Class_0"},
        {5, 9, "#Class_1"},         {5, 17, "#Class_2"},     {5, 11, "#Class_3"}, {5, 5, "#Class_4"},
        {5, 20, "#Class_5"},        {5, 21, "#Class_6"},     {5, 12, "#Class_7"}, {5, 18, "#Class_8"},
        {5, 19, "#Class_9"},        {5, 0, ""},              {5, 22, ""},         {6, 14, "#Class_6"},
    };
    // All cases refresh the same row, so an empty text must overwrite the one before: class 0
    // follows class 19 and may not keep "#Class_9".
    for (const Case& c : cases) {
        player.m_status = c.status;
        player.m_current_class = c.class_id;
        ASSERT_TRUE(list->update_player(3));
        EXPECT_EQ(Narrow(Row(list, 3)->GetWString("class")), c.text) << c.status << " " << c.class_id;
    }

    // The icon: the player's number's image; number 5 only while the
    // player has no avatar entity; numbers out of range none.
    struct Icon {
        int32_t number;
        bool avatar;
        int32_t image;
    } icons[] = {{1, false, list->icon_image(1)}, {0, false, 0}, {5, false, 0}, {5, true, -1}, {300, false, 0},
                 {-4, false, 0}};
    // The order matters for number 5: without an avatar the cell is written as 0, and with one the
    // refresh must take that key away again. An image of -1 in the table means the key must be
    // absent.
    for (const Icon& i : icons) {
        player.m_auth_image = i.number;
        // Setting the handle is enough for this case; the test creates no entity for it to name.
        player.m_icon = i.avatar ? EHandle(7, 1) : EHandle();
        ASSERT_TRUE(list->update_player(3));
        // FindKey tells a missing key from a stored 0, which GetInt on the row would both report
        // as 0.
        KeyValues* icon = Row(list, 3)->FindKey("icon");
        if (i.image < 0)
            EXPECT_EQ(icon, nullptr) << i.number;
        else
            EXPECT_EQ(icon ? icon->GetInt() : -99, i.image) << i.number;
    }
}

// Player 6 is marked dead as well, so the white spectator row shows that death is coloured only in
// a team's list. Both colours share the alpha of 224.
TEST_F(PlayerList, ADeadTeamMateIsRedInTheTeamsListAndSpectatorsAreWhite) {
    SetLocalPlayer(2, true);
    AddPlayer(3, 2, "fallen", false);
    AddPlayer(5, 2, "standing", true);
    AddPlayer(6, 1, "watcher", false);
    player_list* team = MakeList(2);
    player_list* spectators = MakeList(1);
    ASSERT_TRUE(team->update_player(3));
    ASSERT_TRUE(team->update_player(5));
    ASSERT_TRUE(spectators->update_player(6));
    // The rows' buttons are laid out before their colours are read.
    team->DoLayout();
    spectators->DoLayout();
    const Color red = RowColour(team, team->find_row(3));
    const Color white = RowColour(team, team->find_row(5));
    const Color spectator = RowColour(spectators, spectators->find_row(6));
    EXPECT_EQ((std::vector<int>{red.r(), red.g(), red.b(), red.a()}), (std::vector<int>{224, 0, 0, 224}));
    EXPECT_EQ((std::vector<int>{white.r(), white.g(), white.b(), white.a()}),
              (std::vector<int>{255, 255, 255, 224}));
    EXPECT_EQ((std::vector<int>{spectator.r(), spectator.g(), spectator.b(), spectator.a()}),
              (std::vector<int>{255, 255, 255, 224}));

    // The enemy's dead are not marked: their status is not shown.
    SetLocalPlayer(3, true);
    ASSERT_TRUE(team->update_player(3));
    const Color hidden = RowColour(team, team->find_row(3));
    EXPECT_EQ(hidden.r(), 255);
}

TEST_F(PlayerList, TheLocalPlayersOwnRowIsSelected) {
    SetLocalPlayer(2, true);
    // The local player is recognised by entity index, so it is given the slot whose row should be
    // selected.
    m_player->index = 5;
    AddPlayer(3, 2, "other", true);
    AddPlayer(5, 2, "me", true);
    player_list* list = MakeList(2);
    ASSERT_TRUE(list->update_player(3));
    // Updating someone else's row leaves the selection at -1, which means none.
    EXPECT_EQ(list->GetSelectedItem(), -1);
    ASSERT_TRUE(list->update_player(5));
    EXPECT_EQ(list->GetSelectedItem(), list->find_row(5));
}

// The server's "VoiceMask" message: which players can be heard.
void SendVoiceMask(CVoiceStatus* voice, uint32_t audible) {
    // The message is three pairs of 32-bit words and one closing byte, 3 * 8 + 1 = 25 bytes, which
    // is the length given to the reader. Only the first word carries the mask, where bit n - 1
    // stands for player n; the other words stay zero.
    uint8_t buffer[32] = {};
    CBitStreamWriter writer(buffer, sizeof(buffer));
    for (int i = 0; i < 3; ++i) {
        writer.WriteUnsigned(i == 0 ? audible : 0, 32);
        writer.WriteUnsigned(0, 32);
    }
    writer.WriteUnsigned(1, 8);
    CBitStreamReader reader(buffer, 25);
    voice->HandleVoiceMaskMsg(reader);
}

TEST_F(PlayerList, ClickingARowTogglesThatPlayersVoiceBlock) {
    // The flag is set before the voice status is asked for, and TearDown clears it again.
    g_bLevelInitialized = true;
    CVoiceStatus* voice = Get_VoiceStatus();
    ASSERT_NE(voice, nullptr);
    voice->Init(nullptr, 7);
    SendVoiceMask(voice, 1u << 2);  // player 3 (bit 2) audible
    SetLocalPlayer(2, true);
    AddPlayer(3, 2, "talker", true);
    player_list* list = MakeList(2);
    ASSERT_TRUE(list->update_player(3));
    // Audible but silent is a state of its own, apart from the "none" image of a player who cannot
    // be heard.
    EXPECT_EQ(Row(list, 3)->GetInt("voice"), list->voice_not_speaking_image());

    // Sends the list the message a row click would send, with the item id and not the player's
    // slot; the list has to get from the row to the player by itself.
    const auto click = [list](int32_t item) {
        KeyValues* message = new KeyValues("ItemLeftClick", "itemID", item);
        list->OnMessage(message, list->GetHandle());
        message->Destroy();
    };
    click(list->find_row(3));
    EXPECT_TRUE(voice->GetPlayerBlockedState(3));
    // The click changes the voice state, and the row's image is checked after a refresh.
    ASSERT_TRUE(list->update_player(3));
    EXPECT_EQ(Row(list, 3)->GetInt("voice"), list->voice_blocked_image());
    click(list->find_row(3));
    EXPECT_FALSE(voice->GetPlayerBlockedState(3));

    // A row without a player index, or no row at all, does nothing.
    KeyValues* bare = new KeyValues("data");
    const int32_t bare_row = list->AddItem(0, bare);
    bare->Destroy();
    // This row has no "playerIndex", which reads as 0, and 0 is no player. The 99 below names no
    // row at all, so there is no data to read.
    click(bare_row);
    click(99);
    EXPECT_FALSE(voice->GetPlayerBlockedState(3));
}

// The fade runs from 160 to 255 and is stretched over the full opacity range, cut to a whole
// number: 161 gives 1 / 95 * 255 = 2.68, so 2, and 207.5 gives 127.5, so 127. At exactly 160 the
// list is still hidden.
TEST_F(PlayerList, TheListFollowsItsItemAndFadesWithIt) {
    player_list* list = MakeList(2);
    list->set_list_offset(-20, 35);
    struct Case {
        float alpha;
        bool shown;
        int32_t opacity;
    } cases[] = {
        {0.0f, false, 0}, {160.0f, false, 0}, {161.0f, true, 2}, {207.5f, true, 127}, {255.0f, true, 255},
    };
    for (const Case& c : cases) {
        list->follow(300.7f, 200.2f, c.alpha);
        EXPECT_EQ(list->IsShown(), c.shown) << c.alpha;
        EXPECT_EQ(list->GetOpacity(), c.opacity) << c.alpha;
        int32_t x = 0, y = 0;
        list->GetPosition(x, y);
        // The offset is added and the fraction dropped: 300.7 - 20 = 280.7 gives 280, and 200.2 +
        // 35 = 235.2 gives 235. The position holds in every case, so a hidden list moves too.
        EXPECT_EQ(x, 280);
        EXPECT_EQ(y, 235);
    }
    // Its think is the item's think, then the same following.
    list->think();
    int32_t x = 0, y = 0;
    list->GetPosition(x, y);
    EXPECT_EQ(x, static_cast<int32_t>(list->get_x() - 20.0f));
    EXPECT_EQ(y, static_cast<int32_t>(list->get_y() + 35.0f));
    EXPECT_EQ(list->IsShown(), list->get_fade() > 160.0f);
}

}  // namespace
