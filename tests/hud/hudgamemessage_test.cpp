// The game message (its text, icon and five-second fade curve, a second
// message restarting it) and the train element (active exactly while a
// position other than 0 is held).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "frame/engineinterfaces.h"
#include "frame/usermessages.h"
#include "host/fakeengine.h"
#include "host/hudplayer.h"
#include "hud/hudgamemessage.h"
#include "hud/hudmanager.h"
#include "hud/hudtexture.h"
#include "lattice/bitstream.h"
#include "support/guiruntime.h"

namespace {

// Drives the game message and train elements through their message handlers with hand-built byte
// bodies, then reads back their state and what they drew on the fake surface. Nothing moves the
// clock by itself: a test sets curtime directly, so elapsed times are exact.
class HudGameMessageTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_pEngineClient = &m_engine.engineClient;
        g_pGlobals = &m_engine.globals;
        m_engine.engineClient.SetInGame(true);
        m_engine.globals.curtime = 10.0f;
        g_HudManager.Shutdown();
        m_player = std::make_unique<host::HudPlayer>();
        m_font = m_engine.surface.Fonts().Find("Default");
        m_icon.SetName("message_icon");
        m_icon.renderWithFont = true;
        m_icon.font = m_font;
        m_icon.character = 'M';
        m_icon.right = 20;
        m_icon.bottom = 16;
        // Registered before the elements are initialised, because the message looks its icon up by
        // name during initialisation and keeps the pointer. A failure here ends SetUp and the test
        // body is not run.
        ASSERT_NE(g_HudManager.AddSearchableIcon(&m_icon), nullptr);

        m_message = new CHudGameMessage;
        g_HudManager.AddElement(m_message);
        m_train = new CHudTrain;
        g_HudManager.AddElement(m_train);
        m_message->Init();
        m_message->InitForVideoMode();
        m_train->Init();
    }
    void TearDown() override {
        // The manager owns both elements, so m_message and m_train must not be used after this. It
        // goes first, while the engine pointers and the player still exist.
        g_HudManager.Shutdown();
        g_HudManager.FreeIcons();
        m_player.reset();
        g_pEngineClient = nullptr;
        g_pGlobals = nullptr;
    }

    // The terminator is appended to the string itself, so body.size() counts it and the reader can
    // reach it.
    void Send(const std::string& text) {
        const std::string body = text + '\0';
        CBitStreamReader reader(body.data(), static_cast<int32_t>(body.size()));
        m_message->OnGameMessage(reader);
    }
    // The body goes in raw, without a terminator, so a case can pass a zero byte or no bytes at
    // all.
    void Train(const std::string& body) {
        CBitStreamReader reader(body.data(), static_cast<int32_t>(body.size()));
        m_train->OnTrainMessage(reader);
    }
    // Narrows each UTF-16 unit to a char, which is exact only for the ASCII texts used here.
    std::string Text() const {
        std::string out;
        for (const char16_t* c = m_message->GetText(); *c; ++c) out += static_cast<char>(*c);
        return out;
    }
    // Icon glyph and text drawn by one paint, in order.
    std::vector<host::SurfaceOp> Paint() {
        // The log keeps growing across paints, so its size beforehand marks where this paint's
        // operations begin.
        const size_t before = m_engine.surface.Log().size();
        m_message->Paint();
        const auto& log = m_engine.surface.Log();
        return {log.begin() + static_cast<long>(before), log.end()};
    }

    host::FakeEngine m_engine;
    // Built from m_engine, so it has to be declared after it.
    qmtest::GuiRuntime m_gui{m_engine};
    std::unique_ptr<host::HudPlayer> m_player;
    HFont m_font = 0;
    CHudIconTexture m_icon;
    CHudGameMessage* m_message = nullptr;  // owned by the HUD manager
    CHudTrain* m_train = nullptr;
};

TEST_F(HudGameMessageTest, AMessageIsOpaqueOnArrivalAndFadesOutByHalfItsDuration) {
    EXPECT_EQ(m_message->GetIcon(), g_HudManager.GetIcon("message_icon"));
    Send("Queen under attack");
    EXPECT_EQ(Text(), "Queen under attack");
    EXPECT_EQ(m_message->GetDuration(), 5.0f);
    EXPECT_EQ(m_message->GetArrivalTime(), 10.0f);

    // alpha = 255 - (3a^2 - 2a^3) * 255 with a = -elapsed / 5, clamped.
    const struct {
        float elapsed;
        int32_t alpha;
    } cases[] = {{0.0f, 255}, {1.25f, 199}, {2.0f, 99}, {2.5f, 0}, {3.0f, 0}, {60.0f, 0}};
    // Worked for 1.25 s: a = -0.25, 3a^2 - 2a^3 = 0.1875 + 0.03125 = 0.21875, and 255 - 55.8
    // truncates to 199. The negative a makes the curve reach 1 at a = -0.5, which is 2.5 s; from
    // there the clamp holds alpha at 0.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.elapsed);
        m_engine.globals.curtime = 10.0f + c.elapsed;
        EXPECT_EQ(m_message->CurrentAlpha(), c.alpha);
        const std::vector<host::SurfaceOp> ops = Paint();
        // Both operations are still issued at alpha 0: a faded message is drawn invisibly, not
        // skipped.
        ASSERT_EQ(ops.size(), 2u);
        EXPECT_EQ(ops[0].kind, host::SurfaceOp::Kind::Text);  // the font icon's glyph
        EXPECT_EQ(m_engine.surface.LogText(ops[0]), u"M");
        EXPECT_EQ(m_engine.surface.LogText(ops[1]), u"Queen under attack");
        EXPECT_EQ(ops[1].x0, CHudGameMessage::kTextX);
        EXPECT_EQ(ops[1].y0, CHudGameMessage::kTextY);
        EXPECT_EQ(ops[0].colour.a, c.alpha);
        EXPECT_EQ(ops[1].colour.a, c.alpha);
    }

    // A second message replaces the text and restarts the fade.
    m_engine.globals.curtime = 12.0f;
    Send("Second");
    EXPECT_EQ(Text(), "Second");
    // The first message would stand at 99 here, two seconds after its arrival, so 255 shows that
    // the new arrival time counts.
    EXPECT_EQ(m_message->CurrentAlpha(), 255);
    // 2.5 s after the second arrival, the point where the curve reaches 0.
    m_engine.globals.curtime = 14.5f;
    EXPECT_EQ(m_message->CurrentAlpha(), 0);
}

TEST_F(HudGameMessageTest, NothingIsPaintedWithoutTheIconAndTheVideoModeEmptiesTheText) {
    Send("kept");
    m_message->InitForVideoMode();
    EXPECT_EQ(Text(), "");
    g_HudManager.FreeIcons();
    // The icon is looked up again on each video mode change, so with the icons freed the stored
    // pointer becomes null.
    m_message->InitForVideoMode();
    EXPECT_EQ(m_message->GetIcon(), nullptr);
    EXPECT_TRUE(Paint().empty());
    // A body cut before its terminator is dropped.
    const std::string cut = "no end";
    CBitStreamReader reader(cut.data(), static_cast<int32_t>(cut.size()));
    m_message->OnGameMessage(reader);
    EXPECT_EQ(Text(), "");
}

TEST_F(HudGameMessageTest, TheTrainIsActiveExactlyWhileItsPositionIsNotZero) {
    EXPECT_EQ(m_train->GetHiddenBits(), 0x40);
    EXPECT_FALSE(m_train->WantsToDraw());
    const struct {
        std::string body;
        int32_t position;
        bool draws;
    } cases[] = {{std::string(1, '\x03'), 3, true}, {std::string(1, '\0'), 0, false},
                 {std::string(1, '\xff'), 255, true}, {std::string(), 255, true}};
    // The position is one unsigned byte: 0xff reads as 255, not -1. An empty body also yields 255,
    // so it makes the train active and does not clear it.
    for (const auto& c : cases) {
        Train(c.body);
        EXPECT_EQ(m_train->GetTrainPosition(), c.position);
        EXPECT_EQ(m_train->WantsToDraw(), c.draws);
    }
    // The HUD's hide bit for it wins over a held position.
    g_iHudExtraHideBits |= 0x40;
    EXPECT_FALSE(m_train->WantsToDraw());
    // The hide bits are a global that outlives this fixture, so the bit is cleared again for
    // whatever runs next.
    g_iHudExtraHideBits &= ~0x40;
    m_train->Init();
    EXPECT_EQ(m_train->GetTrainPosition(), 0);
}

}  // namespace
