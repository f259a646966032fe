// The HUD's text messages: the sixteen slots, the three user messages (and
// the bounds on what they carry), placement on the screen, the fade and
// type-out effects as characters handed to the renderer, the game title and
// the client interface's text display.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine/engineclient.h"
#include "frame/clientutil.h"
#include "frame/engineinterfaces.h"
#include "host/fakeengine.h"
#include "host/hudplayer.h"
#include "host/modulespew.h"
#include "hud/hudmanager.h"
#include "hud/hudmessage.h"
#include "hud/textmessage.h"
#include "lattice/bitstream.h"
#include "render/vieweffects.h"
#include "support/guiruntime.h"

namespace {

// Every call the element makes of the renderer, in order.
class RecordingRenderer final : public ITextMessage {
public:
    struct Char {
        int32_t r, g, b, a;
        char16_t ch;
        int32_t x, y;  // the pen set before it
    };
    void Create(uint32_t) override {}
    void Destroy() override {}
    void SetPosition(int32_t x, int32_t y) override {
        penX = x;
        penY = y;
        positions.push_back({x, y});
    }
    void AddChar(int32_t r, int32_t g, int32_t b, int32_t a, char16_t ch) override {
        chars.push_back({r, g, b, a, ch, penX, penY});
    }
    void GetTextSize(int32_t& wide, int32_t& tall, const char*) override { wide = tall = 0; }
    int32_t GetCharMetrics(int32_t (*)[4], HFont) override { return 0; }
    void SetFont(HFont font) override { fonts.push_back(font); }
    void SetDefaultFont() override { ++defaultFonts; }

    void Clear() {
        chars.clear();
        positions.clear();
        fonts.clear();
        defaultFonts = 0;
    }
    std::u16string Text() const {
        std::u16string out;
        for (const Char& c : chars) out += c.ch;
        return out;
    }

    std::vector<Char> chars;
    std::vector<std::pair<int32_t, int32_t>> positions;
    std::vector<HFont> fonts;
    int32_t defaultFonts = 0;
    int32_t penX = 0, penY = 0;
};

// A message body as the server writes it.
class Body {
public:
    Body& Byte(uint32_t v) {
        bytes.push_back(static_cast<uint8_t>(v));
        return *this;
    }
    Body& Float(float v) {
        uint8_t raw[4];
        std::memcpy(raw, &v, 4);  // the wire and the host are little-endian
        bytes.insert(bytes.end(), raw, raw + 4);
        return *this;
    }
    Body& String(const std::string& text) {
        bytes.insert(bytes.end(), text.begin(), text.end());
        bytes.push_back(0);
        return *this;
    }
    CBitStreamReader Reader() const { return CBitStreamReader(bytes.data(), static_cast<int32_t>(bytes.size())); }
    std::vector<uint8_t> bytes;
};

// A "HudMsg" body: channel, place, colours, effect, times, text.
Body HudMsgBody(uint32_t channel, float x, float y, int32_t effect, float fadein, float fadeout, float hold,
                float fxtime, const std::string& text) {
    Body body;
    body.Byte(channel).Float(x).Float(y);
    body.Byte(10).Byte(20).Byte(30).Byte(40).Byte(50).Byte(60).Byte(70).Byte(80);
    body.Byte(static_cast<uint32_t>(effect)).Float(fadein).Float(fadeout).Float(hold).Float(fxtime);
    body.String(text);
    return body;
}

class HudMessageTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_pEngineClient = &m_engine.engineClient;
        g_pGlobals = &m_engine.globals;
        m_gui = std::make_unique<qmtest::GuiRuntime>(m_engine);
        m_engine.surface.SetScreenSize(1024, 768);
        g_HudManager.Shutdown();
        m_player = std::make_unique<host::HudPlayer>();
        m_previousFont = g_hCenterPrintFont;
        g_hCenterPrintFont = m_engine.surface.Fonts().Find("Default");
        m_charWide = m_engine.surface.GetCharacterWidth(g_hCenterPrintFont, 'a');
        m_tall = m_engine.surface.GetFontTall(g_hCenterPrintFont);
        m_engine.globals.curtime = 50.0f;
        m_message = new CHudMessage;
        g_HudManager.AddElement(m_message);
        m_message->SetRenderer(&m_renderer);
        m_message->Reset();
        m_screenWide = Get_ScreenWidth();
        m_screenTall = Get_ScreenHeight();
    }
    void TearDown() override {
        g_HudManager.Shutdown();
        m_player.reset();
        g_hCenterPrintFont = m_previousFont;
        vieweffects->ClearFadeList();
        m_gui.reset();
        g_pEngineClient = nullptr;
        g_pGlobals = nullptr;
    }

    // A fading message: 1 s in, 2 s held, 1 s out.
    ClientTextMessage* AddFading(const char* name, const std::string& text, int32_t effect = 0) {
        ClientTextMessage* message = m_engine.textMessages.AddMessage(name, text);
        message->effect = effect;
        message->fadein = 1.0f;
        message->holdtime = 2.0f;
        message->fadeout = 1.0f;
        message->x = 0.25f;
        message->y = 0.5f;
        message->r1 = 200;
        message->g1 = 100;
        message->b1 = 50;
        return message;
    }
    int32_t Slots() const {
        int32_t n = 0;
        for (int32_t i = 0; i < CHudMessage::kMaxMessages; ++i) n += m_message->MessageAt(i) ? 1 : 0;
        return n;
    }
    // One paint `seconds` after the last.
    void PaintAfter(float seconds) {
        m_engine.globals.curtime += seconds;
        m_renderer.Clear();
        m_message->Paint();
    }

    host::FakeEngine m_engine;
    std::unique_ptr<qmtest::GuiRuntime> m_gui;
    RecordingRenderer m_renderer;
    std::unique_ptr<host::HudPlayer> m_player;
    CHudMessage* m_message = nullptr;  // owned by the HUD manager
    uint32_t m_previousFont = 0;
    int32_t m_charWide = 0, m_tall = 0;
    int32_t m_screenWide = 0, m_screenTall = 0;
};

// ---- Slots and user messages ------------------------------------------------------

TEST_F(HudMessageTest, SixteenMessagesShowAtOnceAndTheSeventeenthIsDropped) {
    AddFading("Hello", "hello");
    AddFading("Other", "other");
    for (int32_t i = 0; i < CHudMessage::kMaxMessages; ++i) m_message->MessageAdd(i % 2 ? "#Hello" : "Hello");
    EXPECT_EQ(Slots(), CHudMessage::kMaxMessages);
    m_message->MessageAdd("Other");
    EXPECT_EQ(Slots(), CHudMessage::kMaxMessages);
    for (int32_t i = 0; i < CHudMessage::kMaxMessages; ++i) {
        EXPECT_STREQ(m_message->MessageAt(i)->text, "hello");
        EXPECT_FLOAT_EQ(m_message->StartTimeAt(i), 50.0f);
    }

    // An unknown name takes no slot, though the element wants to draw.
    m_message->Reset();
    EXPECT_FALSE(m_message->HasMessage());
    m_message->MessageAdd("NoSuchMessage");
    EXPECT_EQ(Slots(), 0);
    EXPECT_TRUE(m_message->HasMessage());
    EXPECT_TRUE(m_message->WantsToDraw());
    m_player->SetHideBits(0x4);
    EXPECT_FALSE(m_message->WantsToDraw()) << "the HUD's hide bits still apply";
    m_player->SetHideBits(0);

    // The client interface's text display adds, and null resets.
    Show_HudText("Hello");
    EXPECT_EQ(Slots(), 1);
    Show_HudText(nullptr);
    EXPECT_EQ(Slots(), 0);
    EXPECT_FALSE(m_message->HasMessage());
}

TEST_F(HudMessageTest, HudTextNamesAMessageAndStaysWithinItsBuffer) {
    AddFading("Hello", "hello");
    Body body;
    body.String("#Hello");
    CBitStreamReader reader = body.Reader();
    m_message->MsgFunc_HudText(reader);
    ASSERT_EQ(Slots(), 1);
    EXPECT_STREQ(m_message->MessageAt(0)->text, "hello");

    // A name longer than 2048 bytes is cut to 2047 before the look-up.
    const std::string kept(CHudMessage::kNameBytes - 1, 'n');
    AddFading(kept.c_str(), "long name");
    Body longBody;
    longBody.String(kept + std::string(3000, 'n'));
    CBitStreamReader longReader = longBody.Reader();
    m_message->MsgFunc_HudText(longReader);
    ASSERT_EQ(Slots(), 2);
    EXPECT_STREQ(m_message->MessageAt(1)->text, "long name");
}

TEST_F(HudMessageTest, HudMsgRewritesItsChannelAndShowsIt) {
    // Channel byte 7 is channel 2 (7 mod 6, plus one).
    const Body body = HudMsgBody(7, 0.1f, 0.2f, 2, 0.05f, 1.5f, 3.0f, 0.25f, "typed text");
    CBitStreamReader reader = body.Reader();
    m_message->MsgFunc_HudMsg(reader);
    const ClientTextMessage* channel = m_engine.textMessages.Find("__NETMESSAGE__2");
    ASSERT_NE(channel, nullptr);
    ASSERT_EQ(Slots(), 1);
    EXPECT_EQ(m_message->MessageAt(0), channel);
    EXPECT_STREQ(channel->title, "__NETMESSAGE__2");
    EXPECT_STREQ(channel->text, "typed text");
    EXPECT_FLOAT_EQ(channel->x, 0.1f);
    EXPECT_FLOAT_EQ(channel->y, 0.2f);
    EXPECT_EQ(channel->effect, 2);
    EXPECT_EQ(channel->r1, 10);
    EXPECT_EQ(channel->a1, 40);
    EXPECT_EQ(channel->r2, 50);
    EXPECT_EQ(channel->a2, 80);
    EXPECT_FLOAT_EQ(channel->fadein, 0.05f);
    EXPECT_FLOAT_EQ(channel->fadeout, 1.5f);
    EXPECT_FLOAT_EQ(channel->holdtime, 3.0f);
    EXPECT_FLOAT_EQ(channel->fxtime, 0.25f);

    // A text longer than the channel's 512 bytes is cut inside the buffer.
    // Channel byte 1 is the same channel: one record, shown by both slots.
    const Body longBody = HudMsgBody(1, 0.0f, 0.0f, 0, 1.0f, 1.0f, 1.0f, 0.0f, std::string(2000, 'z'));
    CBitStreamReader longReader = longBody.Reader();
    m_message->MsgFunc_HudMsg(longReader);
    EXPECT_EQ(Slots(), 2);
    EXPECT_EQ(std::string(channel->text), std::string(ClientTextMessage::kNetMessageTextBytes - 1, 'z'));

    // A body cut short leaves the channel as it was and adds nothing.
    Body cut = HudMsgBody(1, 0.9f, 0.9f, 1, 9.0f, 9.0f, 9.0f, 9.0f, "other");
    cut.bytes.resize(20);
    CBitStreamReader cutReader = cut.Reader();
    m_message->MsgFunc_HudMsg(cutReader);
    EXPECT_FLOAT_EQ(channel->x, 0.0f);
    EXPECT_EQ(Slots(), 2) << "the two whole messages only";
    EXPECT_EQ(m_message->MessageAt(1), channel);
}

TEST_F(HudMessageTest, GameTitleFadesTheScreenWithOrWithoutItsMessage) {
    host::ModuleSpewCapture spew;
    m_engine.globals.framecount = 77;
    Body empty;
    CBitStreamReader reader = empty.Reader();
    m_message->MsgFunc_GameTitle(reader);
    EXPECT_FLOAT_EQ(m_message->GameTitleTime(), 0.0f);
    EXPECT_FALSE(m_message->HasMessage());
    auto* effects = static_cast<CViewEffects*>(vieweffects);
    ASSERT_EQ(effects->FadeCount(), 1);
    EXPECT_EQ(effects->FadeAt(0).alpha, 255);
    EXPECT_EQ(effects->FadeAt(0).Flags, FFADE_IN | FFADE_PURGE);
    ASSERT_FALSE(spew.Lines().empty());
    EXPECT_EQ(spew.Lines().back(), "77 gametitle fade");

    ClientTextMessage* title = AddFading("GAMETITLE", "");
    title->x = -1.0f;
    title->y = -1.0f;
    CBitStreamReader again = empty.Reader();
    m_message->MsgFunc_GameTitle(again);
    EXPECT_FLOAT_EQ(m_message->GameTitleTime(), 50.0f);
    EXPECT_TRUE(m_message->HasMessage());
    EXPECT_EQ(effects->FadeCount(), 1) << "each title fade purges the one before";

    // The title counts as drawn until its times run out.
    PaintAfter(3.5f);
    EXPECT_TRUE(m_message->HasMessage());
    PaintAfter(1.0f);
    EXPECT_FLOAT_EQ(m_message->GameTitleTime(), 0.0f);
    EXPECT_FALSE(m_message->HasMessage());
}

// ---- Placement -------------------------------------------------------------------

TEST_F(HudMessageTest, PlacesAreScreenFractionsKeptOnTheScreen) {
    const int32_t W = m_screenWide, H = m_screenTall;
    const struct {
        float place;
        int32_t size, widest;
        int32_t x;
    } xs[] = {
        {-1.0f, 100, 300, (W - 100) / 2},                             // centred on its own width
        {0.25f, 100, 0, static_cast<int32_t>(0.25f * W)},              // a fraction of the screen
        {-0.1f, 10, 0, static_cast<int32_t>(0.9f * W)},                // counted from the right edge
        {-0.1f, 200, 0, W - 200},                                      // pushed back onto the screen
        {-0.5f, 40, 100, static_cast<int32_t>(0.5f * W) - 100},        // less the widest line
        {0.99f, 100, 0, W - 100},
        {-3.0f, 100, 0, 0},
    };
    for (const auto& c : xs) {
        SCOPED_TRACE(std::to_string(c.place) + " " + std::to_string(c.size));
        EXPECT_EQ(CHudMessage::XPosition(c.place, c.size, c.widest), c.x);
    }
    const struct {
        float place;
        int32_t height;
        int32_t y;
    } ys[] = {
        {-1.0f, 100, static_cast<int32_t>((H - 100) * 0.5f)},
        {0.5f, 20, static_cast<int32_t>(0.5f * H)},
        {-0.25f, 20, static_cast<int32_t>(0.75f * H) - 20},
        {0.98f, 100, H - 100},
        {-2.0f, 10, 0},
    };
    for (const auto& c : ys) {
        SCOPED_TRACE(c.place);
        EXPECT_EQ(CHudMessage::YPosition(c.place, c.height), c.y);
    }
    // Places that are no number land on the screen, not in undefined casts.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(CHudMessage::XPosition(nan, 10, 10), 0);
    EXPECT_EQ(CHudMessage::YPosition(1.0e30f, 10), H - 10);
}

TEST(HudMessageFade, FadeBlendRisesHoldsAndFalls) {
    const struct {
        float in, out, hold, t, blend;
    } cases[] = {
        {1, 1, 2, -0.5f, 0}, {1, 1, 2, 0.5f, 0.5f}, {1, 1, 2, 2, 1}, {1, 1, 2, 3.5f, 0.5f}, {1, 0, 2, 3.5f, 0},
        {0, 1, 2, 0, 1},
    };
    for (const auto& c : cases) EXPECT_FLOAT_EQ(CHudMessage::FadeBlend(c.in, c.out, c.hold, c.t), c.blend) << c.t;
}

// ---- Drawing ---------------------------------------------------------------------

TEST_F(HudMessageTest, CentredLinesCentreEachOnItsOwnWidthAndTheBlockAsAWhole) {
    ClientTextMessage* message = AddFading("Centred", "ab\ncdef ");
    message->x = -1.0f;
    message->y = -1.0f;
    m_message->MessageDrawScan(message, 2.0f);
    const int32_t top = static_cast<int32_t>((m_screenTall - 2 * m_tall) * 0.5f);
    ASSERT_EQ(m_renderer.positions.size(), 2u);
    EXPECT_EQ(m_renderer.positions[0], std::make_pair((m_screenWide - 2 * m_charWide) / 2, top));
    // The trailing space only stays out of the token look-up: the text
    // drawn is the message's own.
    EXPECT_EQ(m_renderer.positions[1], std::make_pair((m_screenWide - 5 * m_charWide) / 2, top + m_tall));
    EXPECT_EQ(m_renderer.Text(), u"abcdef ");
    for (const auto& c : m_renderer.chars) {
        EXPECT_EQ(c.r, (255 * 200) >> 8);
        EXPECT_EQ(c.a, 255);
    }
    EXPECT_EQ(m_renderer.defaultFonts, 1);

    // Server texts are drawn as they are, never used as a format.
    m_renderer.Clear();
    ClientTextMessage* format = AddFading("Format", "%s%n%d%%");
    m_message->MessageDrawScan(format, 2.0f);
    EXPECT_EQ(m_renderer.Text(), u"%s%n%d%%");

    // A text that names a localisation token shows the token's text; a
    // named font goes to the renderer.
    m_renderer.Clear();
    m_engine.localize.AddString("Hud_Welcome", u"Welcome", "");
    ClientTextMessage* token = m_engine.textMessages.AddMessage("Token", "Hud_Welcome", "DefaultSmall");
    token->holdtime = 5.0f;
    m_message->MessageDrawScan(token, 1.0f);
    EXPECT_EQ(m_renderer.Text(), u"Welcome");
    EXPECT_EQ(m_renderer.fonts.size(), 1u);

    // A line gives the renderer at most 511 characters.
    m_renderer.Clear();
    ClientTextMessage* wide = AddFading("Wide", std::string(1500, 'w'));
    m_message->MessageDrawScan(wide, 2.0f);
    EXPECT_EQ(m_renderer.chars.size(), static_cast<size_t>(CHudMessage::kMaxLineCharacters));
}

TEST_F(HudMessageTest, EffectOneLooksExactlyLikeEffectZero) {
    ClientTextMessage* zero = AddFading("Zero", "fade me", 0);
    ClientTextMessage* one = AddFading("One", "fade me", 1);
    for (float t : {-0.5f, 0.0f, 0.25f, 1.0f, 2.5f, 3.25f, 3.9f, 4.5f}) {
        SCOPED_TRACE(t);
        m_renderer.Clear();
        m_message->MessageDrawScan(zero, t);
        const auto zeroChars = m_renderer.chars;
        m_renderer.Clear();
        m_message->MessageDrawScan(one, t);
        ASSERT_EQ(m_renderer.chars.size(), zeroChars.size());
        for (size_t i = 0; i < zeroChars.size(); ++i) {
            EXPECT_EQ(m_renderer.chars[i].a, zeroChars[i].a);
            EXPECT_EQ(m_renderer.chars[i].r, zeroChars[i].r);
            EXPECT_EQ(m_renderer.chars[i].g, zeroChars[i].g);
        }
    }
    // Half way in, and half way out.
    m_renderer.Clear();
    m_message->MessageDrawScan(zero, 0.5f);
    EXPECT_EQ(m_renderer.chars[0].a, 255 - 127);
    m_renderer.Clear();
    m_message->MessageDrawScan(zero, 3.5f);
    EXPECT_EQ(m_renderer.chars[0].a, 255 - 127);
}

TEST_F(HudMessageTest, EffectTwoTypesOutAndWithoutFadeOutNeverFades) {
    ClientTextMessage* typed = AddFading("Typed", "abcd", 2);
    typed->fadein = 0.5f;  // a character every half second
    typed->fadeout = 0.0f;
    typed->holdtime = 1.0f;
    typed->fxtime = 0.25f;
    typed->r2 = 0;
    typed->g2 = 255;
    typed->b2 = 0;

    m_message->MessageDrawScan(typed, 1.0f);
    ASSERT_EQ(m_renderer.chars.size(), 4u);
    // 'a' settled, 'b' just reached (in the highlight), 'c' and 'd' not yet.
    EXPECT_EQ(m_renderer.chars[0].r, (255 * 200) >> 8);
    // Blend 254 (255 less the half rounding) of the highlight's green.
    EXPECT_EQ(m_renderer.chars[1].g, ((255 - 254) * 100 + 254 * 255) >> 8);
    EXPECT_EQ(m_renderer.chars[1].r, 0);
    EXPECT_EQ(m_renderer.chars[2].r, 0);
    EXPECT_EQ(m_renderer.chars[3].g, 0);
    for (const auto& c : m_renderer.chars) EXPECT_EQ(c.a, 255);

    // Complete, held, and past its fade time: still fully shown.
    m_renderer.Clear();
    m_message->MessageDrawScan(typed, 3.4f);
    for (const auto& c : m_renderer.chars) {
        EXPECT_EQ(c.a, 255);
        EXPECT_EQ(c.r, (255 * 200) >> 8);
    }

    // The slot ends at start + 0.5 x 4 + 0 + 1.
    m_message->MessageAdd("Typed");
    PaintAfter(2.9f);
    EXPECT_EQ(Slots(), 1);
    EXPECT_FALSE(m_renderer.chars.empty());
    PaintAfter(0.2f);
    EXPECT_EQ(Slots(), 0);
    EXPECT_TRUE(m_renderer.chars.empty());
    EXPECT_FALSE(m_message->HasMessage());
}

TEST_F(HudMessageTest, AStartAfterNowContinuesInsteadOfWaiting) {
    AddFading("Hello", "hello");
    m_message->MessageAdd("Hello");
    PaintAfter(1.5f);  // 1.5 s into the message at 51.5
    // A level change sets the clock back.
    m_engine.globals.curtime = 2.0f;
    m_renderer.Clear();
    m_message->Paint();
    // The start moves by the clock's jump from the last paint, so the
    // message is drawn again at once rather than waiting for the old time.
    EXPECT_FLOAT_EQ(m_message->StartTimeAt(0), 51.5f + (2.0f - 50.0f) + 0.2f);
    EXPECT_FALSE(m_renderer.chars.empty()) << "the message is still drawn";
    EXPECT_EQ(Slots(), 1);

    // Any other effect ends at once.
    ClientTextMessage* odd = AddFading("Odd", "odd", 5);
    (void)odd;
    m_message->MessageAdd("Odd");
    PaintAfter(0.1f);
    EXPECT_EQ(Slots(), 1);
}

}  // namespace
