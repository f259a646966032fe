// The voice elements: the self icon (drawn whatever the HUD hides), the
// talker list in the order players started, the bars drawn upwards in team
// colours, the place line when all-talk is off, and the ".." fit.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "entities/c_playerresource.h"
#include "frame/cliententitylist.h"
#include "frame/engineinterfaces.h"
#include "host/fakeengine.h"
#include "host/hudplayer.h"
#include "hud/hudmanager.h"
#include "hud/hudtexture.h"
#include "hud/hudvoicestatus.h"
#include "hud/voicestatus.h"
#include "lattice/convar.h"
#include "lattice/libconnect.h"
#include "support/guiruntime.h"

namespace {

// Each test runs against a fake engine with one local player, both voice elements added to the HUD
// manager, and the two speaker icons drawn as the letter V. A test describes talkers with
// AddTalker, switches their speech on or off through m_voice, calls OnThink on m_status so that
// its list follows, and then reads the drawn bars back from the surface log with Paint.
class HudVoiceTest : public ::testing::Test {
protected:
    static constexpr int32_t kTall = 200;

    void SetUp() override {
        g_pEngineClient = &m_engine.engineClient;
        g_pGlobals = &m_engine.globals;
        // Kept so that TearDown can put the earlier console back; the fake one is a member of the
        // fixture and dies with it.
        m_previousCvar = g_pCVar;
        g_pCVar = &m_engine.console;
        m_engine.engineClient.SetInGame(true);
        m_engine.globals.maxClients = 8;
        g_HudManager.Shutdown();
        m_player = std::make_unique<host::HudPlayer>();
        m_font = m_engine.surface.Fonts().Find("Default");
        for (const char* name : {"voice_self", "voice_player"}) {
            CHudIconTexture icon;
            icon.SetName(name);
            // Drawing the icons through a font puts them in the surface log as text, which is why
            // Paint below has to tell "V" apart from a player's name.
            icon.renderWithFont = true;
            icon.font = m_font;
            icon.character = 'V';
            icon.right = 10;
            icon.bottom = 10;
            ASSERT_NE(g_HudManager.AddSearchableIcon(&icon), nullptr);
        }
        m_voice = Get_VoiceStatus();
        m_voice->Init(nullptr, 7);

        m_self = new CHudVoiceSelfStatus;
        g_HudManager.AddElement(m_self);
        m_status = new CHudVoiceStatus;
        g_HudManager.AddElement(m_status);
        m_self->InitForVideoMode();
        m_status->Init();
        m_status->InitForVideoMode();
        m_status->SetRect(0, 0, 200, kTall);
        // The layout is set by hand so that the tests can count in pixels: a bar is 100 wide and
        // 32 tall, the next one starts 32 + 2 = 34 higher, and the name begins 32 from the left,
        // just past the icon.
        m_status->m_NameFont = m_font;
        m_status->item_tall = 32.0f;
        m_status->item_wide = 100.0f;
        m_status->item_spacing = 2.0f;
        m_status->icon_wide = 32.0f;
        m_status->icon_tall = 32.0f;
        m_status->text_xpos = 32.0f;

        m_resource = std::make_unique<C_PlayerResource>();
        m_resource->m_TeamColors[2] = Color(200, 40, 40, 255);
        m_resource->m_TeamColors[3] = Color(40, 40, 200, 255);
    }
    void TearDown() override {
        // The entities leave the client's list before the players are destroyed, so the list never
        // holds a pointer to a player that is gone.
        for (auto& p : m_players) ClientEntityList().RemoveEntityByHandle(p->GetOwnHandle());
        m_players.clear();
        m_resource.reset();
        g_HudManager.Shutdown();
        g_HudManager.FreeIcons();
        VoiceStatus_Delete();
        m_player.reset();
        g_pCVar = m_previousCvar;
        g_pEngineClient = nullptr;
        g_pGlobals = nullptr;
    }

    // Fills the places the bar's content comes from: the player resource for the team, the
    // engine's player info for the name, and the entity for the place. The player is not speaking
    // yet; a test still has to call UpdateSpeakerStatus and then OnThink before the list shows the
    // slot.
    void AddTalker(int32_t slot, int32_t team, const char* name, const char* place = "") {
        m_resource->m_bConnected[slot] = 1;
        m_resource->m_iTeam[slot] = team;
        PlayerInfo info;
        std::strncpy(info.name, name, sizeof info.name - 1);
        m_engine.engineClient.SetPlayerInfo(slot, info);
        m_players.push_back(std::make_unique<C_BasePlayer>());
        C_BasePlayer& p = *m_players.back();
        p.index = slot;
        std::strncpy(p.m_szLastPlaceName, place, sizeof p.m_szLastPlaceName - 1);
        ClientEntityList().AddNetworkableEntity(static_cast<IClientUnknown*>(&p), slot);
    }

    struct Bar {
        host::SurfaceOp fill;
        std::u16string text;
        int32_t textX = 0, textY = 0;
    };
    // Paints once and turns the new log entries into bars. A fill opens a bar, and a later text
    // belongs to the bar opened last, so this relies on the background being drawn before the
    // name. The icon's "V" is skipped, which means that a talker must not be named "V".
    std::vector<Bar> Paint() {
        // The log keeps growing over the whole test, so only entries past this size belong to this
        // call.
        const size_t before = m_engine.surface.Log().size();
        m_status->Paint();
        std::vector<Bar> bars;
        const auto& log = m_engine.surface.Log();
        for (size_t i = before; i < log.size(); ++i) {
            if (log[i].kind == host::SurfaceOp::Kind::Fill) bars.push_back({log[i], u"", 0, 0});
            if (log[i].kind == host::SurfaceOp::Kind::Text && !bars.empty() && m_engine.surface.LogText(log[i]) != u"V") {
                bars.back().text = m_engine.surface.LogText(log[i]);
                bars.back().textX = log[i].x0;
                bars.back().textY = log[i].y0;
            }
        }
        return bars;
    }

    host::FakeEngine m_engine;
    qmtest::GuiRuntime m_gui{m_engine};
    ICvar* m_previousCvar = nullptr;
    std::unique_ptr<host::HudPlayer> m_player;
    std::unique_ptr<C_PlayerResource> m_resource;
    std::vector<std::unique_ptr<C_BasePlayer>> m_players;
    HFont m_font = 0;
    CVoiceStatus* m_voice = nullptr;
    CHudVoiceSelfStatus* m_self = nullptr;  // owned by the HUD manager
    CHudVoiceStatus* m_status = nullptr;
};

TEST_F(HudVoiceTest, TheSelfIconShowsWhileTheLocalPlayerTalksWhateverTheHudHides) {
    m_self->SetRect(0, 0, 24, 24);
    EXPECT_FALSE(m_self->WantsToDraw());
    m_voice->UpdateSpeakerStatus(CVoiceStatus::kLocalPlayer, true);
    // Every hide bit is set only after the player starts talking, so the element has to ignore the
    // mask for the next check to pass.
    m_player->SetHideBits(HIDEHUD_ALL);
    EXPECT_TRUE(m_self->WantsToDraw());
    const size_t before = m_engine.surface.Log().size();
    m_self->Paint();
    // One new entry means the icon is all that the element draws, with no background behind it.
    ASSERT_EQ(m_engine.surface.Log().size(), before + 1);
    EXPECT_EQ(m_engine.surface.LogText(m_engine.surface.Log().back()), u"V");
    m_voice->UpdateSpeakerStatus(CVoiceStatus::kLocalPlayer, false);
    EXPECT_FALSE(m_self->WantsToDraw());
}

TEST_F(HudVoiceTest, LaterTalkersAreDrawnAboveEarlierOnesInTheirTeamColour) {
    AddTalker(5, 2, "Ant");
    AddTalker(3, 3, "Termite");
    m_voice->UpdateSpeakerStatus(5, true);
    // A think between the two starts lets the list take in slot 5 before slot 3 begins; with a
    // single think after both, the order of the starts could not be seen.
    m_status->OnThink();
    m_voice->UpdateSpeakerStatus(3, true);
    m_status->OnThink();
    // Slot order would put 3 first; start order keeps 5 first.
    EXPECT_EQ(m_status->Talkers().Count(), 2);
    EXPECT_EQ(m_status->Talkers()[0], 5);
    EXPECT_EQ(m_status->Talkers()[1], 3);

    const std::vector<Bar> bars = Paint();
    ASSERT_EQ(bars.size(), 2u);
    EXPECT_EQ(bars[0].text, u"Ant");
    // The first talker sits at the bottom: 200 - 32 = 168. The second is one step of 34 higher, at
    // 134.
    EXPECT_EQ(bars[0].fill.y0, kTall - 32);
    EXPECT_EQ(bars[0].fill.x1, 100);
    EXPECT_EQ(bars[0].fill.colour.r, 200);
    // The team colour is given with alpha 255, but the bar is drawn at 128, so the alpha does not
    // come from the team.
    EXPECT_EQ(bars[0].fill.colour.a, 128);
    EXPECT_EQ(bars[1].text, u"Termite");
    EXPECT_EQ(bars[1].fill.y0, kTall - 32 - 34);
    EXPECT_EQ(bars[1].fill.colour.b, 200);
    EXPECT_EQ(bars[0].textX, 32);
    const int32_t fontTall = m_engine.surface.GetFontTall(m_font);
    // The text is centred on the bar: its middle is 168 + 16 = 184, less half the font's height,
    // which is halved as an integer before the conversion.
    EXPECT_EQ(bars[0].textY, static_cast<int32_t>(16.0f + static_cast<float>(kTall - 32) - static_cast<float>(fontTall / 2)));

    // One who stops leaves the list; the other moves down to the bottom.
    m_voice->UpdateSpeakerStatus(5, false);
    m_status->OnThink();
    ASSERT_EQ(m_status->Talkers().Count(), 1);
    EXPECT_EQ(Paint()[0].fill.y0, kTall - 32);
    // Slot 3 is still speaking here, so the empty list comes from Init itself and not from a
    // talker who stopped.
    m_status->Init();
    EXPECT_EQ(m_status->Talkers().Count(), 0);
}

TEST_F(HudVoiceTest, ThePlaceShowsOnlyWithAllTalkOffAndAKnownPlace) {
    AddTalker(2, 2, "Ant", "Nest");
    m_engine.localize.AddString("Nest", u"the Nest", "");
    m_engine.localize.AddString("Voice_UseLocation", u"%s1 (%s2)", "");
    m_voice->UpdateSpeakerStatus(2, true);
    m_status->OnThink();

    // No such variable: names only.
    EXPECT_EQ(Paint()[0].text, u"Ant");
    // The variable lives on the test's stack, so it is registered by hand and has to be
    // unregistered before the test ends, or the console would keep a pointer to a dead object.
    ConVar allTalk("sv_alltalk", "1", CVFLAG_NOT_LINKED);
    m_engine.console.RegisterConCommandBase(&allTalk);
    EXPECT_EQ(Paint()[0].text, u"Ant");
    allTalk.SetIntValue(0);
    // Widens the room for text from 100 - 32 = 68 to 368 pixels, so that the longer line with the
    // place is not shortened with dots.
    m_status->item_wide = 400.0f;
    EXPECT_EQ(Paint()[0].text, u"Ant (the Nest)");
    // A place the localisation does not know falls back to the name.
    std::strcpy(m_players[0]->m_szLastPlaceName, "Nowhere");
    EXPECT_EQ(Paint()[0].text, u"Ant");
    m_engine.console.Unregister(&allTalk);
}

TEST_F(HudVoiceTest, ANameThatDoesNotFitIsCutWithDotsUnlessTheCutComesTooEarly) {
    AddTalker(1, 2, "WWWWWWWWWWWWWWWWWWWWWWWW");
    m_voice->UpdateSpeakerStatus(1, true);
    m_status->OnThink();
    const int32_t w = m_engine.surface.GetCharacterWidth(m_font, u'W');
    ASSERT_GT(w, 0);
    struct Case {
        int32_t fitting;  // characters whose widths fit in the room
        std::u16string text;
    };
    const Case cases[] = {
        {30, u"WWWWWWWWWWWWWWWWWWWWWWWW"},  // fits whole
        {10, u"WWWWWWWW.."},                 // overflows at the 11th: 8 kept, ".." added
        {4, u"WW.."},                        // overflows at the 5th: the first cut allowed
        {3, u"WWWWWWWWWWWWWWWWWWWWWWWW"},  // overflows at the 4th: left whole
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fitting);
        // Leaves room for exactly the given number of W's after the icon. With 10 the text
        // overflows at the 11th character, and two of the ten give way to the dots, so 8 remain.
        // With 3 only one letter would be left before the dots, and the name stays whole.
        m_status->item_wide = m_status->text_xpos + static_cast<float>(c.fitting * w);
        EXPECT_EQ(Paint()[0].text, c.text);
    }
}

}  // namespace
