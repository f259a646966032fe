// The game's chat: players' lines with their kind, icon and colour, the
// "SayText" and "TextMsg" messages (where each destination goes, the
// server's text never taken as a format, player indexes checked), and the
// slide and fade of a line's last second.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/tessel.h"
#include "entities/c_playerresource.h"
#include "entities/sonnet.h"
#include "frame/engineinterfaces.h"
#include "frame/usermessages.h"
#include "game/ui/hudchat.h"
#include "host/fakeengine.h"
#include "host/hudplayer.h"
#include "hud/centerprint.h"
#include "hud/hudmanager.h"
#include "lattice/bitstream.h"
#include "lattice/convar.h"
#include "support/centreprint.h"
#include "support/filesandbox.h"
#include "support/guiruntime.h"
#include "support/testsupport.h"
#include "tessel/toolkit.h"

// Both variables outlive a test, so TearDown puts back the values 12 and 1 that the other tests
// count on.
extern ConVar hud_saytext_time;
extern ConVar cl_showtextmsg;

namespace {

// Builds a user message's body byte by byte, in the order in which the handler reads it. Each call
// returns the body itself, so that fields can be chained.
struct Body {
    std::vector<uint8_t> bytes;
    Body& Byte(int32_t value) {
        // Keeps the low eight bits, so a value from 0 to 255 arrives unchanged.
        bytes.push_back(static_cast<uint8_t>(value));
        return *this;
    }
    Body& String(const std::string& text) {
        bytes.insert(bytes.end(), text.begin(), text.end());
        // The reader finds the end of a string by this zero. An empty string is therefore one
        // byte, not none.
        bytes.push_back(0);
        return *this;
    }
};

class HudChatTest : public ::testing::Test {
protected:
    // The globals and engine pointers are set before the GUI and the chat are made. The clock
    // stands at 50, so with the default lifetime of 12 seconds a line said at once expires at 62.
    void SetUp() override {
        m_engine.globals.maxClients = 16;
        m_engine.globals.curtime = 50.0f;
        m_engine.globals.frametime = 0.1f;
        m_engine.engineClient.SetInGame(true);
        g_pGlobals = &m_engine.globals;
        g_pEngineClient = &m_engine.engineClient;
        g_pEngineSound = &m_engine.engineSound;
        g_pSoundEmitter = &m_engine.soundEmitter;
        // The manager is global, so it is shut down before this test's chat is added.
        g_HudManager.Shutdown();
        m_gui = std::make_unique<qmtest::GuiRuntime>(m_engine);
        m_resource = std::make_unique<C_PlayerResource>();
        m_player = std::make_unique<host::HudPlayer>();
        // The manager owns the chat once it is added. TearDown must not delete it, and m_chat is
        // not to be used after the manager's Shutdown.
        m_chat = new CHudChat;
        g_HudManager.AddElement(m_chat);
        m_chat->Init();
        tessel::ISchemeService* schemes = tessel::GetSchemeService();
        m_chat->SetDimensions(400, 200);
        m_chat->ApplyScheme(schemes->GetIScheme(schemes->GetDefaultScheme()));
        m_chat->Tick();
        Get_CenterPrint()->Create(0);
        // Team 3 gives the termite kind and team 2 the ant kind. Team 9 is none of the three
        // insect teams, so Carl's lines stay plain messages.
        AddPlayer(3, "Alice", 3);
        AddPlayer(5, "Bob", 2);
        AddPlayer(6, "Carl", 9);
    }
    void TearDown() override {
        // Goes first, so that the chat is destroyed while the GUI, the player resource and the
        // engine pointers it was made with still exist.
        g_HudManager.Shutdown();
        m_player.reset();
        m_resource.reset();
        m_gui.reset();
        hud_saytext_time.SetString("12");
        cl_showtextmsg.SetString("1");
        Get_CenterPrint()->Destroy();
        g_pGlobals = nullptr;
        g_pEngineClient = nullptr;
        g_pEngineSound = nullptr;
        g_pSoundEmitter = nullptr;
    }

    // A player is known in two places: the engine holds the name, the player resource the
    // connection and team. The chat needs both to match a line to its writer.
    void AddPlayer(int32_t index, const char* name, int32_t team) {
        PlayerInfo info;
        std::strncpy(info.name, name, sizeof info.name - 1);
        m_engine.engineClient.SetPlayerInfo(index, info);
        m_resource->m_bConnected[index] = true;
        m_resource->m_iTeam[index] = team;
    }
    // The body is the writer's index, the text and the chat flag. It goes straight to the handler,
    // past the message dispatch, which has a test of its own.
    void SayText(int32_t index, const std::string& text, int32_t chat) {
        Body body;
        body.Byte(index).String(text).Byte(chat);
        CBitStreamReader reader(body.bytes.data(), static_cast<int32_t>(body.bytes.size()));
        m_chat->MsgFunc_SayText(reader);
    }
    void TextMsg(int32_t destination, const std::vector<std::string>& strings) {
        Body body;
        body.Byte(destination);
        for (const std::string& s : strings) body.String(s);
        // The message has a fixed shape of a format and four strings. Missing ones are sent empty:
        // a format with one string is followed by three empty strings.
        for (size_t i = strings.size(); i < 5; ++i) body.String("");
        CBitStreamReader reader(body.bytes.data(), static_cast<int32_t>(body.bytes.size()));
        m_chat->MsgFunc_TextMsg(reader);
    }

    static std::string TextOf(CBaseHudChatLine* line) {
        std::string out;
        // The cast drops the upper part of a wide character, so the result is right for the plain
        // ASCII texts used here.
        for (int32_t i = 0; i < line->GetTextLength(); ++i) out += static_cast<char>(line->TextData()[i]);
        return out;
    }
    // The newest shown line.
    CHudChat::CHudChatLine* Newest() const {
        CHudChat::CHudChatLine* newest = nullptr;
        for (int32_t i = 0; i < CBaseHudChat::kLineCount; ++i) {
            CHudChat::CHudChatLine* line = m_chat->GetChatLine(i);
            // The sequence number decides, not the place in the array. With no line shown the
            // result stays null, so a caller that is not sure of a line must check.
            if (line->IsShown() && (!newest || line->GetSequence() > newest->GetSequence())) newest = line;
        }
        return newest;
    }
    int32_t ShownCount() const {
        int32_t n = 0;
        for (int32_t i = 0; i < CBaseHudChat::kLineCount; ++i) n += m_chat->GetLine(i)->IsShown() ? 1 : 0;
        return n;
    }
    static std::string Rgba(Color c) {
        return std::to_string(c.r()) + " " + std::to_string(c.g()) + " " + std::to_string(c.b()) + " " +
               std::to_string(c.a());
    }

    host::FakeEngine m_engine;
    std::unique_ptr<qmtest::GuiRuntime> m_gui;
    std::unique_ptr<C_PlayerResource> m_resource;
    std::unique_ptr<host::HudPlayer> m_player;
    CHudChat* m_chat = nullptr;  // the HUD manager's
};

TEST_F(HudChatTest, PlayersLinesTakeTheirWritersKindIconAndColour) {
    const struct Case {
        int32_t index;
        const char* text;
        int32_t kind;
        const char* shown;
        const char* colour;
        const char* name;  // the line panel's name
    } cases[] = {
        {3, "Alice: hello", CHudChat::kKindTermite, "Alice: hello", "255 0 0 255", "Alice"},
        {5, "Bob: hi", CHudChat::kKindAnt, "Bob: hi", "0 255 0 255", "Bob"},
        // The prefix before a name at offset 4 picks a kind; the line starts at the name.
        {3, "*d* Alice: I died", CHudChat::kKindDead, "Alice: I died", "200 200 200 255", "Alice"},
        {3, "(a) Alice: admin", CHudChat::kKindAdmin, "Alice: admin", "255 255 255 255", "Alice"},
        {5, "(t) Bob: team", CHudChat::kKindTeam, "Bob: team", "255 255 255 255", "Bob"},
        // Only at offset 4, and only for the three insect teams.
        {3, "(d)  Alice: two blanks", CHudChat::kKindTermite, "Alice: two blanks", "255 0 0 255", "Alice"},
        {6, "(d) Carl: odd team", CHudChat::kKindMessage, "Carl: odd team", "255 255 255 255", "Carl"},
        {0, "Console: restart", CHudChat::kKindMessage, "Console: restart", "255 255 255 255", "Console"},
        // Outside the player slots: neither name nor team is looked up.
        {17, "Alice: spoofed", CHudChat::kKindMessage, "Alice: spoofed", "255 255 255 255", ""},
        {255, "x", CHudChat::kKindMessage, "x", "255 255 255 255", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Leaves this case's line as the only one shown, so Newest cannot return an earlier
        // case's.
        m_chat->Clear();
        SayText(c.index, c.text, 1);
        CHudChat::CHudChatLine* line = Newest();
        ASSERT_NE(line, nullptr);
        EXPECT_EQ(line->GetKind(), c.kind);
        EXPECT_EQ(TextOf(line), c.shown);
        EXPECT_STREQ(line->GetName(), c.name);
        // The tick recolours every frame from the kind's colour.
        m_engine.globals.curtime = 56.0f;
        // At 56 the line still has 6 of its 12 seconds, well before its last second.
        m_chat->Tick();
        ASSERT_EQ(line->GetRunCount(), 1);
        EXPECT_EQ(Rgba(line->GetRun(0).colour), c.colour);
        // The next case's line must again be said at 50, or its expiry would move.
        m_engine.globals.curtime = 50.0f;
    }
    // Player 17 exists for the engine, but the message's index is no slot.
    AddPlayer(17, "Alice", 3);
    m_chat->Clear();
    // In the table slot 17 was empty. Now it has the name and team that made Alice a termite in
    // slot 3, so the plain kind shows that the index is checked against the 16 player slots before
    // any lookup.
    SayText(17, "Alice: spoofed", 1);
    EXPECT_EQ(Newest()->GetKind(), CHudChat::kKindMessage);
}

TEST_F(HudChatTest, SayTextWithoutTheChatFlagIsAPlainMessageAndAlwaysReachesTheConsole) {
    qmtest::SpewCapture spew;
    SayText(3, "Alice: %s%n hello\n", 0);
    ASSERT_EQ(ShownCount(), 1);
    EXPECT_EQ(Newest()->GetKind(), CHudChat::kKindMessage);
    // The percent signs come through untouched. The chat line loses the closing newline, while the
    // console text below keeps it.
    EXPECT_EQ(TextOf(Newest()), "Alice: %s%n hello");
    EXPECT_EQ(spew.Text(SpewType::Message), "Alice: %s%n hello\n");

    // An empty text prints no line, but the console still gets it.
    m_chat->Clear();
    spew.Clear();
    // The text has two bytes, but both are control characters that the chat takes out, which
    // leaves nothing to show.
    SayText(3, "\x01\x02", 1);
    EXPECT_EQ(ShownCount(), 0);
    EXPECT_EQ(spew.Text(SpewType::Message), "\x01\x02");

    // A body cut short is dropped.
    m_chat->Clear();
    // Neither the text's closing zero nor the flag byte is there, so the reader runs out after
    // three bytes.
    const uint8_t cut[] = {3, 'h', 'i'};
    CBitStreamReader reader(cut, sizeof cut);
    m_chat->MsgFunc_SayText(reader);
    EXPECT_EQ(ShownCount(), 0);
}

TEST_F(HudChatTest, TheUserMessagesReachTheChatThroughTheirHooks) {
    Body body;
    body.Byte(5).String("Bob: hooked").Byte(1);
    CBitStreamReader reader(body.bytes.data(), static_cast<int32_t>(body.bytes.size()));
    // The name is looked up for its message number and dispatched by that, so the line appears
    // only if the chat's handler is hooked to "SayText".
    ASSERT_TRUE(Get_UserMessages()->DispatchUserMessage(Get_UserMessages()->Lookup("SayText"), reader));
    ASSERT_EQ(ShownCount(), 1);
    EXPECT_EQ(TextOf(Newest()), "Bob: hooked");

    Body text;
    text.Byte(CHudChat::kDestTalk).String("via %s").String("hook").String("").String("").String("");
    CBitStreamReader textReader(text.bytes.data(), static_cast<int32_t>(text.bytes.size()));
    ASSERT_TRUE(Get_UserMessages()->DispatchUserMessage(Get_UserMessages()->Lookup("TextMsg"), textReader));
    EXPECT_EQ(TextOf(Newest()), "via hook");
}

TEST_F(HudChatTest, TextMessagesGoToTheirDestination) {
    // Each case sends the format "%s wins\r" with "Bob\n". The string loses its newline and the
    // format's \r becomes one, giving "Bob wins\n". Notify puts a byte 1 before it on the console,
    // talk drops the newline, and 0 and 9 are no destinations, so nothing is shown.
    const struct Case {
        int32_t destination;
        const char* console;  // what the console got
        const char* chat;     // the chat's new line, or null
        const char16_t* centre;
    } cases[] = {
        {CHudChat::kDestNotify, "\x01" "Bob wins\n", nullptr, u""},
        {CHudChat::kDestConsole, "Bob wins\n", nullptr, u""},
        {CHudChat::kDestTalk, "", "Bob wins", u""},
        {CHudChat::kDestCenter, "", nullptr, u"Bob wins\n"},
        {0, "", nullptr, u""},
        {9, "", nullptr, u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.destination);
        m_chat->Clear();
        // The centre text would otherwise last into the next case and be taken for its output.
        Get_CenterPrint()->Clear();
        qmtest::SpewCapture spew;
        TextMsg(c.destination, {"%s wins\r", "Bob\n"});
        EXPECT_EQ(spew.Text(SpewType::Message), c.console);
        EXPECT_EQ(ShownCount(), c.chat ? 1 : 0);
        // Without a shown line Newest is null, so the text is read only where a line is expected.
        if (c.chat) {
            EXPECT_EQ(TextOf(Newest()), c.chat);
        }
        EXPECT_EQ(qmtest::CentrePrintShown(m_engine.globals.curtime), c.centre);
    }

    cl_showtextmsg.SetString("0");
    // Covers the four real destinations. The last case above left chat and centre empty, so the
    // two checks after the loop see only what these messages might add.
    for (int32_t destination = 1; destination <= 4; ++destination) {
        qmtest::SpewCapture spew;
        TextMsg(destination, {"silenced"});
        EXPECT_EQ(spew.Text(SpewType::Message), "");
    }
    EXPECT_EQ(ShownCount(), 0);
    EXPECT_EQ(qmtest::CentrePrintShown(m_engine.globals.curtime), u"");
}

TEST_F(HudChatTest, TheServersTextIsNeverAFormat) {
    const char* const four[4] = {"A", "B", "C", "D"};
    // Only the pair %s is replaced, by the next of the four strings. In "%%s" the first percent
    // sign is copied and the following %s becomes A, giving "%A". A fifth %s finds no string left
    // and stays as it is, as does a lone % at the end.
    const struct Case {
        const char* format;
        const char* message;
    } cases[] = {
        {"%s %s", "A B"},
        {"%d %n %x %%s %", "%d %n %x %A %"},
        {"%s%s%s%s%s", "ABCD%s"},
        {"100%", "100%"},
        {"%", "%"},
        {"a\rb", "a\nb"},
    };
    for (const Case& c : cases) {
        char out[CHudChat::kTextMsgBytes];
        CHudChat::ComposeTextMessage(out, sizeof out, c.format, four);
        EXPECT_STREQ(out, c.message) << c.format;
    }
    // Long strings stop at the buffer.
    const std::string longer(127, 'y');
    const char* const wide[4] = {longer.c_str(), longer.c_str(), longer.c_str(), longer.c_str()};
    char out[CHudChat::kTextMsgBytes];
    // The first string's 127 characters and the closing zero fill the buffer, so the other three
    // add nothing. The returned length does not count the zero.
    EXPECT_EQ(CHudChat::ComposeTextMessage(out, sizeof out, "%s%s%s%s", wide), 127);
    EXPECT_EQ(std::string(out), longer);

    qmtest::SpewCapture spew;
    // The string put in for %s is itself "%n". It is neither scanned again nor read as a format
    // when the console prints it.
    TextMsg(CHudChat::kDestConsole, {"%n%n%s%x", "%n"});
    EXPECT_EQ(spew.Text(SpewType::Message), "%n%n%n%x");
}

TEST_F(HudChatTest, LinesSlideAndFadeInTheirLastSecond) {
    SayText(5, "Bob: going", 1);
    CHudChat::CHudChatLine* line = Newest();
    m_engine.globals.curtime = 55.0f;
    // Seven seconds are left at 55, so the line must be at rest and at full alpha.
    m_chat->Tick();
    int32_t x = 0, y = 0, w = 0, h = 0;
    line->GetRect(x, y, w, h);
    EXPECT_EQ(x, h) << "room for the icon on the left";
    EXPECT_EQ(line->GetAlpha(), CHudChat::kFullAlpha);

    // Half a second before expiry at 62: alpha halves and the line slides
    // by a sine of 100 pixels.
    m_engine.globals.curtime = 61.5f;
    // The alpha falls in step with the time left: 224 times the remaining 0.5 seconds is 112.
    m_chat->Tick();
    EXPECT_EQ(line->GetAlpha(), 112);
    line->GetRect(x, y, w, h);
    EXPECT_NE(x, h);
    EXPECT_NE(line->Slide().waveform, kWaveNone);

    m_engine.globals.curtime = 62.0f;
    // The expiry time itself already counts as expired. The line's alpha and kind go back to their
    // starting values, so its next text does not inherit the fade or Bob's kind.
    m_chat->Tick();
    EXPECT_FALSE(line->IsShown());
    EXPECT_EQ(line->GetAlpha(), CHudChat::kFullAlpha);
    EXPECT_EQ(line->GetKind(), CHudChat::kKindMessage);

    // A lifetime of one second or less never slides.
    hud_saytext_time.SetString("1");
    m_engine.globals.curtime = 70.0f;
    // Said at 70 with one second to live, it expires at 71. The tick at 70.5 would be halfway
    // through a fade if short lifetimes had one.
    SayText(5, "Bob: quick", 1);
    line = Newest();
    m_engine.globals.curtime = 70.5f;
    m_chat->Tick();
    line->GetRect(x, y, w, h);
    EXPECT_EQ(x, h);
    EXPECT_EQ(line->GetAlpha(), CHudChat::kFullAlpha);
}

TEST_F(HudChatTest, TheSchemeSuppliesTheElevenImagesAndAnInvisibleHistoryBox) {
    // The images were fetched when SetUp applied the scheme, so the requests can be read here
    // without another call.
    for (int32_t i = 0; i < CHudChat::kImageCount; ++i) EXPECT_NE(m_chat->GetImage(i), nullptr) << i;
    const std::vector<std::string>& asked = m_engine.schemes.ImageRequests();
    for (const char* name : {"icons/chat_termite", "hud/gradiant_line_bt", "icons/chat_input"})
        EXPECT_NE(std::find(asked.begin(), asked.end(), name), asked.end()) << name;
    // Alpha 0 is what hides the box; its other channels do not matter.
    EXPECT_EQ(m_chat->GetBackgroundColor().a(), 0);
    EXPECT_EQ(m_chat->KindColor(CHudChat::kKindWasp).b(), 0);
    EXPECT_EQ(m_chat->KindColor(CHudChat::kKindWasp).g(), 255);
}

}  // namespace

namespace {

// Each shown line paints its strip and its kind's icon in a square of its
// height to the left of its text; the open input line does the same with
// the input icon.
TEST_F(HudChatTest, LinesPaintTheirStripAndKindIconLeftOfTheText) {
    // A scheme with the chat's font, so that lines have a height.
    qmtest::FileSandbox sandbox("qm_chatpaint_");
    sandbox.Write("resource/ChatTest.res",
                  "\"Scheme\" { \"Fonts\" { \"ChatFont\" { \"1\" { \"name\" \"Default\" \"tall\" \"16\" } } } }");
    // The file has to be written and the root set before the scheme is loaded by its relative
    // path.
    m_engine.fileSystem.SetRoot(sandbox.Root().string());
    tessel::ISchemeService* schemes = tessel::GetSchemeService();
    // Replaces the default scheme that SetUp applied; the tick after it lets the chat take up the
    // new font before a line is said.
    m_chat->ApplyScheme(schemes->GetIScheme(schemes->LoadSchemeFromFileEx(0, "resource/ChatTest.res", "ChatTest")));
    m_chat->Tick();
    SayText(3, "Alice: hello", 1);
    // The input line is painted only while open, and the last two expected rectangles are its own.
    m_chat->OpenInput(1);
    m_chat->Tick();
    CHudChat::CHudChatLine* line = Newest();
    int32_t x = 0, y = 0, w = 0, h = 0;
    line->GetRect(x, y, w, h);
    // With a height of 0 the icon squares would be empty and the comparison below would prove
    // little.
    ASSERT_GT(h, 0);
    int32_t ix = 0, iy = 0, iw = 0, ih = 0;
    m_chat->GetInputLine()->GetRect(ix, iy, iw, ih);
    EXPECT_EQ(ix, ih);

    m_engine.surface.BeginFrame();
    m_chat->Paint();
    struct Drawn {
        int32_t texture, x0, y0, x1, y1, alpha;
        // Lets whole vectors be compared, so an extra, missing or reordered rectangle fails the
        // test.
        bool operator==(const Drawn&) const = default;
    };
    std::vector<Drawn> drawn;
    // Other drawing, such as the text itself, is left out; only textured rectangles are compared,
    // in the order they were drawn.
    for (const host::SurfaceOp& op : m_engine.surface.Log())
        if (op.kind == host::SurfaceOp::Kind::Textured)
            drawn.push_back({op.texture, op.x0, op.y0, op.x1, op.y1, op.colour.a});
    const int32_t strip = m_engine.surface.DrawGetTextureId("hud/gradiant_line_bt");
    const int32_t termite = m_engine.surface.DrawGetTextureId("icons/chat_termite");
    const int32_t input = m_engine.surface.DrawGetTextureId("icons/chat_input");
    ASSERT_GE(strip, 0);
    // A line's x is where its text starts, with the icon's square before it. With x and h 16 and w
    // 300, the strip runs from 0 to 300 and the icon from 0 to 16. The strip comes first so that
    // the icon lies over it, and 224 is the full alpha of a line that is not fading.
    EXPECT_EQ(drawn, (std::vector<Drawn>{{strip, x - h, y, x - h + w, y + h, 224},
                                         {termite, x - h, y, x, y + h, 224},
                                         {strip, ix - ih, iy, ix - ih + iw, iy + ih, 224},
                                         {input, ix - ih, iy, ix, iy + ih, 224}}));
}

}  // namespace
