// The commentary node and display: which file plays, how and from where; a
// node without a file finishing at once; captions against the bar in each
// caption and language setting; the display hiding once for a vanished
// node, finishing once at the end, and a resumed node shown at once.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "entities/soundenvelope.h"
#include "frame/cliententitylist.h"
#include "frame/engineinterfaces.h"
#include "host/fakeengine.h"
#include "host/hudplayer.h"
#include "hud/c_pointcommentarynode.h"
#include "hud/captionvars.h"
#include "hud/closecaption.h"
#include "hud/hudcommentary.h"
#include "hud/hudframelink.h"
#include "hud/hudmanager.h"
#include "lattice/convar.h"
#include "lattice/libconnect.h"
#include "support/filesandbox.h"
#include "support/guiruntime.h"
#include "tessel/animationcontroller.h"

namespace {

constexpr const char* kScriptFile = "scripts/commentary_test.txt";
// Each event holds one Animate command, so RunningOf is expected to give 1 for a single start.
// RunningOf matches on these event names, so renaming an event here means changing the tests that
// count it.
constexpr const char* kScript = R"(event ShowCommentary
{
	Animate	HudCommentary	Alpha	"255"	Linear	0.0	0.5
}
event HideCommentary
{
	Animate	HudCommentary	Alpha	"0"	Linear	0.0	0.5
}
)";

// Gives the HUD code a viewport and an animator without a real viewport behind them. Buttons read
// as none pressed, and ApplyHudVisibility does nothing. The link holds bare pointers and owns
// neither object.
class CommentaryFrameLink final : public IHudFrameLink {
public:
    // Installs itself and keeps the link that was there, which the destructor puts back.
    // m_previous is declared last, so both pointers are already null when the link becomes
    // reachable; SetUp fills them in later.
    CommentaryFrameLink() : m_previous(Hud_SetFrameLink(this)) {}
    ~CommentaryFrameLink() { Hud_SetFrameLink(m_previous); }
    // A copy would put the previous link back a second time when destroyed, perhaps while the
    // first is still in use.
    CommentaryFrameLink(const CommentaryFrameLink&) = delete;
    CommentaryFrameLink& operator=(const CommentaryFrameLink&) = delete;
    int32_t CurrentButtonBits() override { return 0; }
    tessel::Panel* ViewportPanel() override { return viewport; }
    tessel::AnimationController* ViewportAnimator() override { return animator; }
    void ApplyHudVisibility() override {}
    tessel::Panel* viewport = nullptr;
    tessel::AnimationController* animator = nullptr;

private:
    IHudFrameLink* m_previous;
};

// Builds a fake engine, a local player at index 1, the commentary display, the caption box and one
// node at index 30. Tests drive the node through Update and read the results from the engine's
// sound, command and surface records.
class HudCommentaryTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_engine.engineClient.AttachConsole(&m_engine.console);
        g_pEngineClient = &m_engine.engineClient;
        g_pGlobals = &m_engine.globals;
        // The only interface pointer whose old value is kept and restored; TearDown sets the
        // others to null.
        m_previousCvar = g_pCVar;
        g_pCVar = &m_engine.console;
        g_pEngineSound = &m_engine.engineSound;
        g_pMaterialSystemHardwareConfig = &m_engine.hardwareConfig;
        m_engine.engineClient.SetInGame(true);
        m_engine.globals.curtime = 100.0f;
        m_engine.console.RegisterConCommandBase(&closecaption);
        m_engine.console.RegisterConCommandBase(&english);
        // Captions off with English on is the setting in which the display paints its own bar, so
        // tests that say nothing about captions start there.
        closecaption.SetIntValue(0);
        english.SetIntValue(1);
        g_HudManager.Shutdown();
        // Index 1 is what the sound test expects as both the speaking entity and the sole
        // recipient.
        m_player = std::make_unique<host::HudPlayer>();
        m_player->index = 1;
        ClientEntityList().AddNetworkableEntity(static_cast<IClientUnknown*>(m_player.get()), 1);

        // The script has to exist under the file system's root before the animator loads it. If
        // loading fails, the ASSERT leaves SetUp here, with no HUD elements or node made, yet
        // TearDown still runs.
        m_sandbox.Write(kScriptFile, kScript);
        m_engine.fileSystem.SetRoot(m_sandbox.files.Root());
        ASSERT_TRUE(m_animator.UseScriptFile(0, kScriptFile, true));
        m_link.viewport = &m_viewport;
        m_link.animator = &m_animator;

        m_hud = new CHudCommentary;
        g_HudManager.AddElement(m_hud);
        m_captions = new CHudCloseCaption;
        g_HudManager.AddElement(m_captions);
        // This leaves the display at opacity 0, so tests that check what is drawn set the opacity
        // themselves.
        m_hud->InitForVideoMode();
        m_hud->SetRect(0, 0, 300, 60);
        // The bar runs from x 10 to 210, which makes one percent of progress 2 pixels wide.
        m_hud->m_iBarX = 10;
        m_hud->m_iBarY = 20;
        m_hud->m_iBarWide = 200;
        m_hud->m_iBarTall = 10;

        // Both files last 20 seconds, so a start at 99.5 ends at 119.5 and a start at 100 is a
        // quarter through at 105.
        m_engine.engineSound.SetDuration("commentary/one.wav", 20.0f);
        m_engine.engineSound.SetDuration("commentary/one_ldr.wav", 20.0f);
        m_node = std::make_unique<C_PointCommentaryNode>();
        ClientEntityList().AddNetworkableEntity(static_cast<IClientUnknown*>(m_node.get()), 30);
        std::strcpy(m_node->m_iszCommentaryFile, "commentary/one.wav");
        std::strcpy(m_node->m_iszSpeakers, "Ann Author");
        m_node->m_iNodeNumber = 2;
        m_node->m_iNodeNumberMax = 7;
    }
    // Takes things down in the reverse of SetUp: node, HUD elements, player, then the interface
    // pointers. Entities leave the entity list before they are destroyed, so the list never holds
    // a dead one.
    void TearDown() override {
        // The node is null if SetUp stopped early or if the test removed it itself.
        if (m_node) ClientEntityList().RemoveEntityByHandle(m_node->GetOwnHandle());
        m_node.reset();
        CSoundEnvelopeController::GetController().ResetAll();
        g_HudManager.Shutdown();
        ClientEntityList().RemoveEntityByHandle(m_player->GetOwnHandle());
        m_player.reset();
        // These variables are globals that outlive the fixture, so a changed value would carry
        // over into the next test.
        closecaption.SetIntValue(0);
        english.SetIntValue(1);
        m_engine.console.Clear();
        g_pCVar = m_previousCvar;
        g_pEngineSound = nullptr;
        g_pMaterialSystemHardwareConfig = nullptr;
        g_pEngineClient = nullptr;
        g_pGlobals = nullptr;
    }

    // One server update of the node.
    void Update(bool active, float startTime) {
        // The fields change between the two calls, so OnPreDataChanged sees the old values and
        // OnDataChanged the new ones.
        m_node->OnPreDataChanged(1);
        m_node->m_bActive = active ? 1 : 0;
        m_node->m_flStartTime = startTime;
        m_node->OnDataChanged(1);
    }
    int32_t RunningOf(const char* event) const {
        int32_t n = 0;
        for (int32_t i = 0; i < m_animator.RunningCount(); ++i)
            n += std::string(m_animator.SymbolText(m_animator.RunningAt(i).event)) == event ? 1 : 0;
        return n;
    }
    // Captions shown or waiting for their text.
    int32_t Captions() const { return m_captions->ItemCount() + m_captions->PendingRequestCount(); }
    // Counts over the whole test, since nothing here clears the command record. The newline is
    // part of the command text and must match too.
    int32_t Finishes() const {
        int32_t n = 0;
        for (const std::string& c : m_engine.engineClient.ServerCommands()) n += c == "commentary_finishnode\n";
        return n;
    }
    // Returns only what this call drew: it notes the log's length first and copies the operations
    // added after it. The result is a copy, so later painting can't invalidate it.
    std::vector<host::SurfaceOp> Paint() {
        const size_t before = m_engine.surface.Log().size();
        m_hud->Paint();
        const auto& log = m_engine.surface.Log();
        return {log.begin() + static_cast<long>(before), log.end()};
    }

    // Members are destroyed in reverse order, so the engine, which the GUI runtime refers to, must
    // stay first.
    host::FakeEngine m_engine;
    qmtest::GuiRuntime m_gui{m_engine};
    qmtest::FileSandbox m_sandbox{"qm_commentary_"};
    ICvar* m_previousCvar = nullptr;
    tessel::Panel m_viewport{nullptr, "viewport"};
    tessel::AnimationController m_animator{&m_viewport};
    // Declared after the viewport and animator it points to, so it is uninstalled before they are
    // destroyed.
    CommentaryFrameLink m_link;
    std::unique_ptr<host::HudPlayer> m_player;
    CHudCommentary* m_hud = nullptr;  // owned by the HUD manager
    CHudCloseCaption* m_captions = nullptr;
    std::unique_ptr<C_PointCommentaryNode> m_node;
};

TEST_F(HudCommentaryTest, AnActiveNodePlaysItsFileFromItsStartOnChannelSixAtLevel140) {
    // The start lies half a second before the current time of 100, which still counts as a fresh
    // start: ShowCommentary runs, unlike for a node resumed ten seconds late.
    Update(true, 99.5f);
    const auto& emitted = m_engine.engineSound.Emitted();
    ASSERT_EQ(emitted.size(), 1u);
    EXPECT_EQ(emitted[0].sample, "commentary/one.wav");
    EXPECT_EQ(emitted[0].channel, 6);
    EXPECT_EQ(emitted[0].soundLevel, 140);
    // Only this bit is checked; other flags may be set as well.
    EXPECT_EQ(emitted[0].flags & 0x80, 0x80);
    EXPECT_EQ(emitted[0].startTime, 99.5f);
    EXPECT_EQ(emitted[0].entityIndex, 1);  // the local player speaks it
    EXPECT_EQ(emitted[0].recipients, (std::vector<int32_t>{1}));
    EXPECT_NE(m_node->GetSoundPatch(), nullptr);

    // The display: this node, its start and length, speakers and count.
    EXPECT_EQ(m_hud->GetActiveNode(), m_node.get());
    EXPECT_EQ(m_hud->GetStartTime(), 99.5f);
    EXPECT_EQ(m_hud->GetEndTime(), 119.5f);
    EXPECT_EQ(std::u16string(m_hud->GetSpeakers()), u"Ann Author");
    // The doubled backslash is an escape, so the text shown is a 2, one backslash and a 7.
    EXPECT_EQ(std::u16string(m_hud->GetCount()), u"2 \\ 7");
    EXPECT_EQ(RunningOf("ShowCommentary"), 1);

    // Switched off: the sound goes and the display forgets the node.
    Update(false, 99.5f);
    EXPECT_EQ(m_node->GetSoundPatch(), nullptr);
    EXPECT_EQ(m_hud->GetActiveNode(), nullptr);
}

TEST_F(HudCommentaryTest, WithoutHdrTheLowRangeFilePlaysAndWithoutAFileTheNodeFinishesAtOnce) {
    std::strcpy(m_node->m_iszCommentaryFileNoHDR, "commentary/one_ldr.wav");
    m_engine.hardwareConfig.SetHDRType(0);
    Update(true, 100.0f);
    ASSERT_EQ(m_engine.engineSound.Emitted().size(), 1u);
    EXPECT_EQ(m_engine.engineSound.Emitted()[0].sample, "commentary/one_ldr.wav");
    // Switching off first makes the next Update a new activation, not a repeat of the current one.
    Update(false, 100.0f);

    m_engine.engineSound.ClearEmitted();
    // Both names are emptied because HDR is still off, and the low range file would otherwise
    // play.
    m_node->m_iszCommentaryFile[0] = 0;
    m_node->m_iszCommentaryFileNoHDR[0] = 0;
    Update(true, 100.0f);
    EXPECT_EQ(Finishes(), 1);
    // The last command sent is the finish command, and it must go out as a reliable one.
    EXPECT_TRUE(m_engine.engineClient.ServerCommandReliability().back());
    EXPECT_TRUE(m_engine.engineSound.Emitted().empty());
    EXPECT_EQ(m_hud->GetActiveNode(), nullptr);
}

TEST_F(HudCommentaryTest, CaptionsAndTheBarFollowTheCaptionSwitchAndTheLanguage) {
    struct Case {
        int32_t captions;
        int32_t english;
        bool caption;  // the caption box shows the commentary
    };
    // Only captions off with English on leaves the text to the display. With another language the
    // caption box shows it even when captions are off, as in the 0/0 case.
    const Case cases[] = {{1, 1, true}, {0, 1, false}, {0, 0, true}, {1, 0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.captions) + "/" + std::to_string(c.english));
        closecaption.SetIntValue(c.captions);
        english.SetIntValue(c.english);
        // Drops captions left from the previous case, which would otherwise be counted in this
        // one.
        m_captions->Reset();
        Update(true, 100.0f);
        EXPECT_EQ(m_captions->IsLocked(), c.caption);
        EXPECT_EQ(Captions() > 0, c.caption);
        EXPECT_EQ(m_hud->ShouldPaint(), !c.caption);
        m_hud->SetOpacity(255);
        const std::vector<host::SurfaceOp> ops = Paint();
        int32_t outlines = 0, texts = 0;
        for (const host::SurfaceOp& op : ops) {
            outlines += op.kind == host::SurfaceOp::Kind::Outline;
            texts += op.kind == host::SurfaceOp::Kind::Text;
        }
        EXPECT_EQ(outlines, c.caption ? 0 : 1);
        EXPECT_EQ(texts, c.caption ? 0 : 2);  // speakers and count
        // Ends the case with the node inactive, so the next pass activates it afresh under the new
        // settings.
        Update(false, 100.0f);
    }
}

TEST_F(HudCommentaryTest, TheBarGrowsWithProgressAndTheEndFinishesTheNodeOnce) {
    Update(true, 100.0f);
    m_hud->SetOpacity(255);
    m_engine.globals.curtime = 105.0f;  // a quarter of 20 s
    const std::vector<host::SurfaceOp> ops = Paint();
    ASSERT_GE(ops.size(), 2u);
    EXPECT_EQ(ops[0].kind, host::SurfaceOp::Kind::Outline);
    EXPECT_EQ(ops[1].kind, host::SurfaceOp::Kind::Fill);
    EXPECT_EQ(ops[1].x0, 12);
    // Progress is (105 - 100) / 20 = 0.25, and a quarter of the 200 wide bar is 50. The filled
    // part ends at 10 + 50 = 60, and an inset of 2 on each side gives 12 to 58.
    EXPECT_EQ(ops[1].x1, 10 + 50 - 2);
    EXPECT_EQ(ops[0].colour.r, 255);
    EXPECT_EQ(ops[0].colour.g, 170);
    EXPECT_EQ(ops[0].colour.b, 0);
    EXPECT_EQ(Finishes(), 0);

    // One second past the end at 120. The first Paint finishes the node and forgets it, so the
    // second has nothing left to finish.
    m_engine.globals.curtime = 121.0f;
    Paint();
    Paint();
    EXPECT_EQ(Finishes(), 1);
    EXPECT_EQ(RunningOf("HideCommentary"), 1);
    EXPECT_EQ(m_hud->GetActiveNode(), nullptr);
}

TEST_F(HudCommentaryTest, AVanishedNodeHidesTheDisplayOnceAndClearsTheCaptions) {
    // Captions must be on, or there would be none for the vanished node to leave behind.
    closecaption.SetIntValue(1);
    Update(true, 100.0f);
    ASSERT_GT(Captions(), 0);
    // The node goes without being switched off, so the display has to notice the loss by itself at
    // the next Paint.
    ClientEntityList().RemoveEntityByHandle(m_node->GetOwnHandle());
    m_node->CleanUpOnRemoval();
    m_node.reset();
    Paint();
    Paint();
    EXPECT_EQ(RunningOf("HideCommentary"), 1);
    EXPECT_EQ(Captions(), 0);
    // The finish command belongs to a track that reached its end; a node that vanished sends none.
    EXPECT_EQ(Finishes(), 0);
}

TEST_F(HudCommentaryTest, ANodeResumedLaterShowsAtFullAlphaWithoutTheShowAnimation) {
    // Starting from 0 shows that the display sets the 255 itself, since no animation runs to raise
    // it.
    m_hud->SetOpacity(0);
    Update(true, 90.0f);  // started ten seconds ago
    EXPECT_EQ(RunningOf("ShowCommentary"), 0);
    EXPECT_EQ(m_hud->GetOpacity(), 255);

    // A restore stops the track and starts it again at the next update.
    m_node->OnRestore();
    EXPECT_EQ(m_node->GetSoundPatch(), nullptr);
    EXPECT_TRUE(m_node->RestartPending());
    m_engine.engineSound.ClearEmitted();
    // The node was already active with this same start time, so the one new sound comes from the
    // pending restart, not from a change in the data.
    Update(true, 90.0f);
    EXPECT_EQ(m_engine.engineSound.Emitted().size(), 1u);
    EXPECT_FALSE(m_node->RestartPending());
}

TEST_F(HudCommentaryTest, TheVideoModeHidesTheDisplayAndForgetsTheNode) {
    Update(true, 100.0f);
    // WantsToDraw must be true beforehand, or the later false would prove nothing about
    // InitForVideoMode.
    m_hud->SetOpacity(200);
    EXPECT_TRUE(m_hud->WantsToDraw());
    m_hud->InitForVideoMode();
    EXPECT_EQ(m_hud->GetOpacity(), 0);
    EXPECT_EQ(m_hud->GetActiveNode(), nullptr);
    EXPECT_FALSE(m_hud->WantsToDraw());
    EXPECT_EQ(m_hud->GetHiddenBits(), 0x10);
}

TEST_F(HudCommentaryTest, TheNodeNetworksUnderItsNamesSavesItsStateAndIsNeverHitByTraces) {
    NetClassEntry* entry = m_node->GetNetClassEntry();
    ASSERT_NE(entry, nullptr);
    EXPECT_STREQ(entry->GetName(), "CPointCommentaryNode");
    EXPECT_STREQ(entry->m_pRecvTable->GetName(), "DT_PointCommentaryNode");
    EXPECT_STREQ(m_node->GetClassTypeName(), "C_PointCommentaryNode");
    datadesc_t* saved = m_node->GetSaveFieldList();
    std::vector<std::string> names;
    // Entries without a name are skipped. The comparison is exact, so adding, dropping or
    // reordering a saved field fails the test.
    for (int32_t i = 0; i < saved->m_nFields; ++i)
        if (saved->m_pFields[i].m_pName) names.push_back(saved->m_pFields[i].m_pName);
    EXPECT_EQ(names, (std::vector<std::string>{"m_bWasActive", "m_sndCommentary"}));
    RaySweep ray{};
    TraceResult trace{};
    // The mask has all 32 bits set, so the miss can't be put down to a content bit being left out.
    EXPECT_FALSE(m_node->TraceAgainstShape(ray, 0xFFFFFFFFu, trace));
}

}  // namespace
