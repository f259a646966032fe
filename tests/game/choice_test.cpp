// The numbered lists in the bottom-left corner: their lines and columns,
// the digits that choose (and the ones that need more lines), the taunt and
// telepathic commands, and the map vote's message, limits, choice and
// timing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "entities/c_playerresource.h"
#include "game/ui/choice.h"
#include "gameuiworld.h"
#include "hud/hudmanager.h"
#include "lattice/bitstream.h"
#include "lattice/keyvalues.h"
#include "tessel/keycode.h"
#include "tessel/sectionedlistpanel.h"

namespace qmtest {
namespace {

using qm::dialog::choice;
using qm::dialog::votemap;

// A null text gives an empty string. Each 16-bit unit is cut to one char, so only texts of plain
// ASCII compare faithfully.
std::string Narrow(const char16_t* text) {
    std::string out;
    for (; text && *text; ++text) out += static_cast<char>(*text);
    return out;
}

// A "Votemap" body as the server writes it: bytes and zero-ended texts.
class VoteBody {
public:
    // The count is written as claimed and never checked against the calls to Map, so a test can
    // announce twelve maps, or three and carry fewer. Count and duration are cut to one byte each.
    VoteBody(int32_t count, int32_t duration, const std::string& title) {
        m_bytes.push_back(static_cast<uint8_t>(count));
        m_bytes.push_back(static_cast<uint8_t>(duration));
        Text(title);
    }
    // Returns the body itself so that entries chain in the order they are written. The number is
    // kept to one byte, so the tests stay below 256 (209 is the highest they use).
    VoteBody& Map(int32_t number, const std::string& name) {
        m_bytes.push_back(static_cast<uint8_t>(number));
        Text(name);
        return *this;
    }
    // The bytes are handed out for writing too, which lets a test append half an entry that Map
    // could not produce.
    std::vector<uint8_t>& Bytes() { return m_bytes; }

private:
    void Text(const std::string& text) {
        m_bytes.insert(m_bytes.end(), text.begin(), text.end());
        m_bytes.push_back(0);
    }
    std::vector<uint8_t> m_bytes;
};

// Each test drives the real list panels: a vote goes in as message bytes, a key as a direct call,
// and the outcome is read from the panel's rows, the hide bits and the engine's log of commands.
class ChoiceTest : public GameUiWorld {
protected:
    // A sixteenth of a second is exact in binary, so 32 frames add up to exactly 2 s and the tests
    // can stand right on a deadline.
    static constexpr float kFrame = 0.0625f;

    void SetUp() override {
        GameUiWorld::SetUp();
        // The hide bits are a global that an open list sets. They are cleared here and in TearDown
        // so that a list left open by one test cannot decide another's checks.
        g_iHudExtraHideBits = 0;
        m_engine->globals.frametime = kFrame;
        // Deadlines in the vote tests count from here: a vote of 2 s sent at once runs until 52.
        m_engine->globals.curtime = 50.0f;
        m_engine->engineClient.SetInGame(true);
        m_resource = std::make_unique<C_PlayerResource>();
        // Team 2 is the ants, so a test that sets no team of its own opens the ants' ten taunts.
        SetLocalPlayer(2, true);
        for (const char* name : {"taunt", "telepatic", "votemap"}) List(name)->ApplyScheme(nullptr);
    }
    void TearDown() override {
        // The resource goes before the base is torn down, the reverse of the order in which SetUp
        // made them.
        m_resource.reset();
        g_iHudExtraHideBits = 0;
        GameUiWorld::TearDown();
    }

    // The cast gives null for a missing panel or one of another class, and the callers use the
    // result unchecked, so a misspelt name crashes the test instead of failing it. The vote is a
    // choice as well and can be fetched by either helper.
    choice* List(const char* name) { return dynamic_cast<choice*>(Panel(name)); }
    votemap* Vote() { return dynamic_cast<votemap*>(Panel("votemap")); }

    // The texts of a list's lines in order, each "key:name".
    std::vector<std::string> Lines(choice* list) {
        std::vector<std::string> lines;
        tessel::SectionedListPanel* panel = list->list();
        // Goes by row and asks for the item in it, because the order on screen is what the tests
        // compare. A row without data is skipped and so does not count in the size.
        for (int32_t row = 0; row < panel->GetItemCount(); ++row) {
            KeyValues* data = panel->ItemData(panel->ItemAtRow(row));
            if (!data) continue;
            lines.push_back(std::string(data->GetString("key")) + ":" + Narrow(data->GetWString("name")));
        }
        return lines;
    }

    // The reader is made anew for each call and starts at the first byte, so one body can be sent
    // several times. It reads from the body's own bytes, which must outlive the call.
    void Send(VoteBody& body) {
        CBitStreamReader reader(body.Bytes().data(), static_cast<int32_t>(body.Bytes().size()));
        Vote()->message(reader);
    }

    // Frames of the toolkit's per-frame think, the game clock advancing.
    void Frames(int32_t frames) {
        for (int32_t i = 0; i < frames; ++i) {
            // The clock moves before the think, so the last of n frames sees the start plus n
            // sixteenths: 33 frames from 50 think at 52.0625.
            m_engine->globals.curtime += kFrame;
            Vote()->RunFrame();
        }
    }

    // The log grows until ClearCommands, and tests compare all of it, so a second choice in one
    // test needs a clear first.
    std::vector<std::string> Commands() const { return m_engine->engineClient.Commands(); }

    std::unique_ptr<C_PlayerResource> m_resource;
};

// ---- Lines and layout -------------------------------------------------------------

TEST_F(ChoiceTest, TauntsListTheTeamsTenTokensWithTheTenthOnKeyZero) {
    // This is the one taunt token given a translation. The others are expected to appear as the
    // bare token, which shows which token each line asked for.
    m_engine->localize.AddString("Taunt_Termite_3", u"Chew %s1 wood %n", "");
    struct Case {
        int32_t team;
        const char* first;
        const char* fourth;
        const char* last;
    };
    const Case cases[] = {
        {2, "1:#Taunt_Ant_0", "4:#Taunt_Ant_3", "0:#Taunt_Ant_9"},
        // A translation is the line's one argument, shown with its codes.
        {3, "1:#Taunt_Termite_0", "4:Chew %s1 wood %n", "0:#Taunt_Termite_9"},
        {4, "1:#Taunt_Wasp_0", "4:#Taunt_Wasp_3", "0:#Taunt_Wasp_9"},
    };
    choice* taunts = List("taunt");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.team);
        // The team is set while the list is closed, and each case closes it again, so every
        // showing has to build its lines for the new team.
        SetLocalPlayer(c.team, true);
        taunts->ShowPanel(true);
        const std::vector<std::string> lines = Lines(taunts);
        ASSERT_EQ(lines.size(), 10u);
        EXPECT_EQ(lines[0], c.first);
        EXPECT_EQ(lines[3], c.fourth);
        EXPECT_EQ(lines[9], c.last);
        taunts->ShowPanel(false);
    }
    // Spectators and the unassigned have no taunts.
    SetLocalPlayer(1, true);
    // The last case showed ten wasp lines, so an empty list here also proves that none of them
    // stay behind.
    taunts->ShowPanel(true);
    EXPECT_TRUE(Lines(taunts).empty());
}

TEST_F(ChoiceTest, TheListHasAKeyAndANameColumnAndSitsInTheBottomLeftCornerFittingItsLines) {
    m_engine->localize.AddString("Choice_telepatic", u"Tell the colony", "");
    choice* telepathy = List("telepatic");
    // SetUp applied the scheme before the title had a translation. Applying it again lets the
    // column header pick up the new text.
    telepathy->ApplyScheme(nullptr);
    tessel::SectionedListPanel* list = telepathy->list();
    ASSERT_EQ(list->SectionColumnCount(0), 2);
    EXPECT_STREQ(list->SectionColumnName(0, 0), "key");
    EXPECT_STREQ(list->SectionColumnName(0, 1), "name");
    EXPECT_EQ(Narrow(list->SectionColumnText(0, 1)), "Tell the colony");
    EXPECT_EQ(telepathy->GetBackgroundColor(), Color(0, 0, 0, 0));

    SetLocalPlayer(4, true);
    telepathy->ShowPanel(true);
    EXPECT_EQ(Lines(telepathy),
              (std::vector<std::string>{"1:#Telepatic_Wasp_0", "2:#Telepatic_Wasp_1", "3:#Telepatic_Wasp_2",
                                        "4:#Telepatic_Wasp_3", "5:#Telepatic_Wasp_4"}));
    int32_t wide = 0, tall = 0, x = 0, y = 0;
    list->GetContentSize(wide, tall);
    telepathy->GetPosition(x, y);
    EXPECT_GT(tall, 0);
    EXPECT_EQ(telepathy->GetWidth(), wide);
    EXPECT_EQ(telepathy->GetHeight(), tall);
    EXPECT_EQ(list->GetWidth(), wide);
    EXPECT_GT(x, 0);
    EXPECT_EQ(y + tall + x, 768);  // the same gap below as on the left
    EXPECT_TRUE((g_iHudExtraHideBits & HIDEHUD_ALL) != 0);

    // A negative key leaves the number empty.
    telepathy->add_line(-1, "plain");
    EXPECT_EQ(Lines(telepathy).back(), ":plain");
}

// Covers the two ways of filling a list with a numbered token, an unnumbered long text that sets
// the width, and an empty text on key 0.
TEST_F(ChoiceTest, LinesAddedTogetherListAndSitAsTheSameLinesAddedOneByOne) {
    choice* telepathy = List("telepatic");
    const int32_t keys[] = {3, -1, 0};
    const char* const texts[] = {"#Telepatic_Wasp_0", "a much longer plain line than the token", ""};
    struct Layout {
        std::vector<std::string> lines;
        int32_t x = 0, y = 0, wide = 0, tall = 0, listWide = 0, listTall = 0;
    };
    // Reads the panel as it stands at the call, so it has to run before the next Reset.
    auto layout = [&] {
        Layout out;
        out.lines = Lines(telepathy);
        telepathy->GetPosition(out.x, out.y);
        telepathy->GetDimensions(out.wide, out.tall);
        telepathy->list()->GetDimensions(out.listWide, out.listTall);
        return out;
    };

    // The qualified name runs the base list's own Reset even where the panel's class overrides it,
    // so the list holds just the three lines added here.
    telepathy->choice::Reset();
    for (int32_t i = 0; i < 3; ++i) telepathy->add_line(keys[i], texts[i]);
    const Layout oneByOne = layout();
    telepathy->choice::Reset();
    telepathy->add_lines(keys, texts, 3);
    const Layout together = layout();

    EXPECT_EQ(together.lines, (std::vector<std::string>{"3:#Telepatic_Wasp_0",
                                                        ":a much longer plain line than the token", "0:"}));
    EXPECT_EQ(together.lines, oneByOne.lines);
    // Without this, two layouts that were both left at zero would pass as equal.
    EXPECT_GT(together.tall, 0);
    EXPECT_EQ(together.x, oneByOne.x);
    EXPECT_EQ(together.y, oneByOne.y);
    EXPECT_EQ(together.wide, oneByOne.wide);
    EXPECT_EQ(together.tall, oneByOne.tall);
    EXPECT_EQ(together.listWide, oneByOne.listWide);
    EXPECT_EQ(together.listTall, oneByOne.listTall);
}

// ---- Choosing ----------------------------------------------------------------

TEST_F(ChoiceTest, ADigitChoosesOnlyWithEnoughLinesAndTheTenthTauntSendsZero) {
    choice* taunts = List("taunt");
    taunts->ShowPanel(true);
    // Key 0 stands for the tenth line and so needs all ten. The command carries the digit 0, not
    // 10.
    taunts->HandleKeyCodePressed(tessel::KEY_0);
    EXPECT_EQ(Commands(), std::vector<std::string>{"play_taunt 0"});
    EXPECT_FALSE(taunts->IsShown());
    EXPECT_FALSE((g_iHudExtraHideBits & HIDEHUD_ALL) != 0);

    m_engine->engineClient.ClearCommands();
    taunts->ShowPanel(true);
    taunts->HandleKeyCodePressed(tessel::KEY_7);
    EXPECT_EQ(Commands(), std::vector<std::string>{"play_taunt 7"});

    // Five telepathic lines: 5 chooses, 6 and 0 do not; Escape still closes.
    m_engine->engineClient.ClearCommands();
    choice* telepathy = List("telepatic");
    telepathy->ShowPanel(true);
    // These digits need six, nine and ten lines, and the list has five. A refused digit must
    // neither send a command nor close the list.
    for (int32_t code : {tessel::KEY_6, tessel::KEY_9, tessel::KEY_0}) telepathy->HandleKeyCodePressed(code);
    EXPECT_TRUE(Commands().empty());
    EXPECT_TRUE(telepathy->IsShown());
    telepathy->HandleKeyCodePressed(tessel::KEY_5);
    EXPECT_EQ(Commands(), std::vector<std::string>{"play_telepatic 5"});
    EXPECT_FALSE(telepathy->IsShown());
    telepathy->ShowPanel(true);
    telepathy->HandleKeyCodePressed(tessel::KEY_ESCAPE);
    EXPECT_FALSE(telepathy->IsShown());
    // The one command is still the 5 from before: Escape closes without sending anything.
    EXPECT_EQ(Commands().size(), 1u);
}

TEST_F(ChoiceTest, WithNineLinesTheDigitZeroChoosesNothing) {
    VoteBody body(9, 30, "Next map");
    // Numbers run from 40 to 48, so key 9 picks index 8 and must answer 48, which neither the key
    // nor the index could be mistaken for.
    for (int32_t i = 0; i < 9; ++i) body.Map(40 + i, "map" + std::to_string(i));
    Send(body);
    ASSERT_TRUE(Vote()->IsShown());
    Vote()->HandleKeyCodePressed(tessel::KEY_0);
    EXPECT_TRUE(Commands().empty());
    EXPECT_TRUE(Vote()->IsShown());
    Vote()->HandleKeyCodePressed(tessel::KEY_9);
    EXPECT_EQ(Commands(), std::vector<std::string>{"votemap 48"});
}

// ---- The map vote ------------------------------------------------------------

TEST_F(ChoiceTest, AVoteShowsItsTitleAndAtMostTenMapsAndAnswersWithTheMapsNumber) {
    // Twelve maps are announced and carried, two more than a list keeps. The title and the third
    // name hold format codes that must come through unchanged.
    VoteBody body(12, 30, "Vote %s%n now");
    for (int32_t i = 0; i < 12; ++i)
        body.Map(i == 2 ? 17 : 100 + i, i == 2 ? "%s%s%n" : "map" + std::to_string(i));
    Send(body);
    votemap* vote = Vote();
    ASSERT_TRUE(vote->IsShown());
    EXPECT_EQ(vote, qm::common::singleton<votemap>::get());
    EXPECT_FALSE(qm::common::singleton<votemap>::delete_at_exit());
    EXPECT_EQ(vote->map_count(), 10);
    const std::vector<std::string> lines = Lines(vote);
    ASSERT_EQ(lines.size(), 10u);
    EXPECT_EQ(lines[0], "1:map0");
    EXPECT_EQ(lines[2], "3:%s%s%n");  // a name is text, never a format
    // Row ten is labelled 10 here, whereas the tenth taunt is labelled 0. The key that picks it is
    // 0 in both lists.
    EXPECT_EQ(lines[9], "10:map9");
    EXPECT_EQ(Narrow(vote->list()->SectionColumnText(0, 1)), "Vote %s%n now");
    EXPECT_STREQ(vote->title(), "Vote %s%n now");

    vote->HandleKeyCodePressed(tessel::KEY_3);
    // The third map was given number 17, out of line with its neighbours, so the answer shows that
    // the map's number is sent and not the key 3 or the index 2.
    EXPECT_EQ(Commands(), std::vector<std::string>{"votemap 17"});
    EXPECT_FALSE(vote->IsShown());
}

TEST_F(ChoiceTest, TheTenthMapIsKeyZeroAndNamesAreKeptToThirtyOneBytes) {
    VoteBody body(10, 30, "t");
    const std::string longName(300, 'x');  // past even the 256 bytes read
    for (int32_t i = 0; i < 10; ++i) body.Map(200 + i, i == 4 ? longName : "m");
    Send(body);
    votemap* vote = Vote();
    ASSERT_EQ(vote->map_count(), 10);
    EXPECT_EQ(std::string(vote->map_name(4)), std::string(31, 'x'));
    EXPECT_STREQ(vote->map_name(5), "m");  // the long name did not eat the next entry
    EXPECT_EQ(vote->map_number(5), 205);
    vote->HandleKeyCodePressed(tessel::KEY_0);
    // Key 0 picks index 9, whose number is 200 + 9.
    EXPECT_EQ(Commands(), std::vector<std::string>{"votemap 209"});
}

TEST_F(ChoiceTest, AVoteRunsItsDurationThenTheDialogIsDeafForFiveSeconds) {
    votemap* vote = Vote();
    VoteBody first(2, 2, "first");
    first.Map(1, "a").Map(2, "b");
    Send(first);
    ASSERT_TRUE(vote->IsShown());
    EXPECT_FLOAT_EQ(vote->until(), 52.0f);

    // A second vote while one runs is dropped.
    VoteBody second(1, 30, "second");
    second.Map(9, "z");
    // A dropped vote must leave both the title and the maps of the running one alone.
    Send(second);
    EXPECT_STREQ(vote->title(), "first");
    EXPECT_EQ(vote->map_count(), 2);

    // The clock now reads 50 + 32 * 0.0625 = 52, equal to the deadline, and a vote closes only
    // once the clock is past it.
    Frames(32);  // exactly 2 s: not yet past its end
    EXPECT_TRUE(vote->IsShown());
    Frames(1);
    EXPECT_FALSE(vote->IsShown());
    EXPECT_FALSE((g_iHudExtraHideBits & HIDEHUD_ALL) != 0);
    // After closing, the same value holds the end of the deaf time. It counts from the frame that
    // closed the vote, 52.0625, and not from the deadline of 52.
    const float deafUntil = vote->until();
    EXPECT_FLOAT_EQ(deafUntil, 52.0625f + 5.0f);

    // Within the 5 s after it, a new vote is dropped too.
    m_engine->globals.curtime = deafUntil - 0.01f;
    Send(second);
    EXPECT_FALSE(vote->IsShown());
    EXPECT_STREQ(vote->title(), "first");
    m_engine->globals.curtime = deafUntil;
    // At the very end of the deaf time a vote is accepted again, so this bound belongs to the open
    // side.
    Send(second);
    EXPECT_TRUE(vote->IsShown());
    EXPECT_EQ(Lines(vote), std::vector<std::string>{"1:z"});
}

TEST_F(ChoiceTest, AVoteOfDurationZeroOpensAndClosesOnTheNextFrame) {
    // The deadline equals the time of sending, 50. The vote still opens, because only a frame can
    // close it, and the first one thinks at 50.0625.
    VoteBody body(1, 0, "quick");
    body.Map(3, "only");
    Send(body);
    EXPECT_TRUE(Vote()->IsShown());
    Frames(1);
    EXPECT_FALSE(Vote()->IsShown());
}

TEST_F(ChoiceTest, AVoteCutShortIsRefusedAndKeepsTheLastVote) {
    VoteBody good(1, 1, "good");
    good.Map(5, "kept");
    Send(good);
    // The vote runs until 51 and closes at 51.0625, well within these 2.5 s. The 10 s added next
    // carry the clock to 62.5, past the deaf time, so the cut body is refused for its content and
    // not for its timing.
    Frames(40);
    m_engine->globals.curtime += 10.0f;
    ASSERT_FALSE(Vote()->IsShown());

    // Claims three maps, carries one and a half.
    VoteBody cut(3, 30, "cut");
    cut.Map(1, "one");
    cut.Bytes().push_back(2);
    cut.Bytes().push_back('t');
    Send(cut);
    EXPECT_FALSE(Vote()->IsShown());
    // The cut body's own title was complete, yet the old one stands: nothing of a message is kept
    // unless all of it could be read.
    EXPECT_STREQ(Vote()->title(), "good");
    ASSERT_EQ(Vote()->map_count(), 1);
    EXPECT_STREQ(Vote()->map_name(0), "kept");

    // An empty body likewise.
    std::vector<uint8_t> none;
    CBitStreamReader reader(none.data(), 0);
    // Here even the count is missing, and the dialog must stay closed.
    Vote()->message(reader);
    EXPECT_FALSE(Vote()->IsShown());
}

}  // namespace
}  // namespace qmtest
