/*
 * Checks two on-screen debugging panels: one lists the animation variables of a panel picked by
 * name, the other lists an entity's fields in colours that tell how a comparison came out. Both
 * are put into the global HUD manager, which owns them from then on. A test fills a panel through
 * a console command, a direct call or an entity, starts a new surface frame, paints, and reads the
 * drawn texts back from the surface's log. The HUD manager and the entity list outlive a single
 * test, so each fixture takes out what it put in.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "diagnosticsfixture.h"
#include "entities/c_baseentity.h"
#include "frame/cliententitylist.h"
#include "game/ui/rootpanel.h"
#include "host/hudplayer.h"
#include "hud/hudanimationinfo.h"
#include "hud/hudmanager.h"
#include "hud/pdumppanel.h"
#include "lattice/convar.h"
#include "support/testsupport.h"

namespace {

class DebugPanelsTest : public qmtest::DiagnosticsTest {
protected:
    void SetUp() override {
        // The base goes first, because the engine and the scheme used below come from it.
        DiagnosticsTest::SetUp();
        m_engine.engineClient.SetInGame(true);
        // Clears out elements left in the global manager. The completion test expects exactly the
        // two added here.
        g_HudManager.Shutdown();
        m_info = new CHudAnimationInfo();
        m_dump = new CPDumpPanel();
        g_HudManager.AddElement(m_info);
        g_HudManager.AddElement(m_dump);
        m_info->ApplyScheme(m_scheme.get());
        m_dump->ApplyScheme(m_scheme.get());
        // The dump's fonts are its animation variables' defaults, from the
        // started GUI's scheme.
        m_dump->ApplyAnimationVarDefaults(m_dump->GetAnimationMap());

    }
    void TearDown() override {
        // Deletes both panels while the engine and GUI of the base fixture are still up.
        g_HudManager.Shutdown();
        DiagnosticsTest::TearDown();
    }
    // Finds the command in the program-wide list by its exact name and registers just that one
    // with the fake console, so that Execute can run it. An unknown name fails the test without
    // stopping it.
    void RegisterCommand(const char* name) {
        for (ConCommandBase* b = ConCommandBase::ListHead(); b; b = b->GetNext())
            if (std::strcmp(b->NameText(), name) == 0) {
                m_engine.console.RegisterConCommandBase(b);
                return;
            }
        ADD_FAILURE() << name;
    }
    // Texts the toolkit surface drew this frame, in order.
    std::vector<std::string> SurfaceTexts() {
        std::vector<std::string> out;
        for (const host::SurfaceOp& op : m_engine.surface.Log()) {
            if (op.kind != host::SurfaceOp::Kind::Text) continue;
            // Log texts are UTF-16 and are narrowed unit by unit, which is enough for the ASCII
            // texts compared here.
            const std::u16string text = m_engine.surface.LogText(op);
            out.emplace_back(text.begin(), text.end());
        }
        return out;
    }
    // Picks the same log entries as SurfaceTexts, so an index means the same text in both lists.
    // The pointers lead into the surface's log and hold only until it changes, for instance at the
    // next BeginFrame.
    std::vector<const host::SurfaceOp*> TextOps() {
        std::vector<const host::SurfaceOp*> out;
        for (const host::SurfaceOp& op : m_engine.surface.Log())
            if (op.kind == host::SurfaceOp::Kind::Text) out.push_back(&op);
        return out;
    }

    // The HUD shows only to a local player.
    host::HudPlayer m_player;
    CHudAnimationInfo* m_info = nullptr;  // owned by the HUD manager
    CPDumpPanel* m_dump = nullptr;
};

TEST_F(DebugPanelsTest, TheCommandNamesAnElementOrAPanelUnderTheRootOrNothing) {
    RegisterCommand("cl_animationinfo");
    // The element is registered as CPDumpPanel; the lower-case spelling must find it too.
    m_engine.console.Execute("cl_animationinfo cpdumppanel");
    EXPECT_EQ(m_info->GetWatchedPanel(), static_cast<tessel::Panel*>(m_dump));
    EXPECT_TRUE(m_info->WantsToDraw());

    // No argument, or two: nothing is inspected and nothing drawn.
    m_engine.console.Execute("cl_animationinfo");
    EXPECT_EQ(m_info->GetWatchedPanel(), nullptr);
    EXPECT_FALSE(m_info->WantsToDraw());
    // Picks a panel again, so that the call with two arguments has something to clear.
    m_engine.console.Execute("cl_animationinfo CPDumpPanel");
    m_engine.console.Execute("cl_animationinfo CPDumpPanel extra");
    EXPECT_EQ(m_info->GetWatchedPanel(), nullptr);

    // A panel deep under the client root, found without regard to case.
    ASSERT_NE(Get_ClientRoot(), nullptr);
    auto* outer = new tessel::Panel(Get_ClientRoot(), "Outer");
    // Two levels below the client root, so looking at the root's direct children would not find
    // it.
    auto* inner = new tessel::Panel(outer, "InnerPanel");
    m_engine.console.Execute("cl_animationinfo innerpanel");
    EXPECT_EQ(m_info->GetWatchedPanel(), inner);

    // An unknown name is reported and the inspected panel stays.
    {
        qmtest::SpewCapture spew;
        m_engine.console.Execute("cl_animationinfo NoSuchThing");
        EXPECT_NE(spew.AllText().find("No such element NoSuchThing\n"), std::string::npos);
    }
    EXPECT_EQ(m_info->GetWatchedPanel(), inner);

    // The inspected panel going away leaves nothing to paint from.
    delete inner;
    delete outer;
    EXPECT_EQ(m_info->GetWatchedPanel(), nullptr);
    EXPECT_FALSE(m_info->WantsToDraw());
}

TEST_F(DebugPanelsTest, CompletionSuggestsElementsByPrefix) {
    char suggestions[COMPLETION_MAX_SUGGESTIONS][COMPLETION_SUGGESTION_LENGTH];
    struct Case {
        const char* partial;
        std::vector<std::string> expected;
    };
    // The prefix is matched without regard to case, and the suggestion shows the registered
    // spelling. An empty prefix lists both elements, with or without the space after the command;
    // "x" fits none and gives a count of 0.
    const Case cases[] = {
        {"cl_animationinfo cpd", {"cl_animationinfo CPDumpPanel"}},
        {"cl_animationinfo ", {"cl_animationinfo CHudAnimationInfo", "cl_animationinfo CPDumpPanel"}},
        {"cl_animationinfo", {"cl_animationinfo CHudAnimationInfo", "cl_animationinfo CPDumpPanel"}},
        {"cl_animationinfo x", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.partial);
        const int count = CHudAnimationInfo_Complete(c.partial, suggestions);
        // Only the first "count" rows are read, as the rest of the array is not initialised.
        std::vector<std::string> got(suggestions, suggestions + count);
        EXPECT_EQ(got, c.expected);
    }
}

TEST_F(DebugPanelsTest, TheInspectorListsTheMapChainThenPositionAndSize) {
    auto* watched = new tessel::Panel(Get_ClientRoot(), "Watched");
    watched->SetRect(11, 22, 33, 44);
    m_info->ChooseWatched(1, "Watched");
    m_engine.surface.BeginFrame();
    m_info->Paint();
    const std::vector<std::string> texts = SurfaceTexts();
    // The panel class's map has no base: its name, its variables (each a
    // marker and a line), then the two geometry lines.
    ASSERT_GE(texts.size(), 5u);
    EXPECT_EQ(texts[0], "Panel");
    EXPECT_EQ(texts[1], "O->");
    char alpha[128];
    // Just the padded name and type columns are compared; the value after the bracket is left
    // open.
    std::snprintf(alpha, sizeof alpha, "%-30s %-20s (", "alpha", "float");
    EXPECT_EQ(texts[2].rfind(alpha, 0), 0u) << texts[2];
    char position[128], size[128];
    std::snprintf(position, sizeof position, "%-30s %-20s (%i %i)", "Position", "pos", 11, 22);
    std::snprintf(size, sizeof size, "%-30s %-20s (%i %i)", "Size", "size", 33, 44);
    // Every line is preceded by its marker, so the last four texts are marker, position, marker,
    // size. That puts the position third from the end.
    EXPECT_EQ(texts[texts.size() - 3], position);
    EXPECT_EQ(texts.back(), size);

    // Label at (15, 50); lines indented by 10 and one item line apart; the
    // geometry lines come after the map at the same indent.
    const std::vector<const host::SurfaceOp*> ops = TextOps();
    EXPECT_EQ(ops[0]->x0, 15);
    EXPECT_EQ(ops[0]->y0, 50);
    EXPECT_EQ(ops[1]->x0, 25);
    // The label is 16 pixels tall with a gap of 1, so the first row is at 67.
    EXPECT_EQ(ops[1]->y0, 50 + 16 + 1);
    // Index 2 is the "alpha" text, so index 3 is the marker of the next row, 16 lower at 83.
    EXPECT_EQ(ops[3]->y0, 50 + 17 + 16);
    EXPECT_EQ(ops[ops.size() - 2]->x0, 25);
    // A marker without a colour is fully transparent.
    EXPECT_EQ(ops[ops.size() - 2]->colour.a, 0);
    delete watched;
}

TEST_F(DebugPanelsTest, EntriesTakeTheirColoursAndTexts) {
    const Color white(255, 255, 255, 255), checked(180, 180, 225, 255), unchecked(150, 180, 150, 255),
        tolerance(255, 255, 0, 255), localDiff(180, 180, 100, 255), netDiff(255, 0, 0, 255);
    struct Case {
        bool networked, notChecked, differs, withinTolerance;
        Color colour;
    };
    // A difference outranks the other flags. Within tolerance it gets the tolerance colour whether
    // networked or not; beyond that, the networked flag picks between netDiff and localDiff.
    // Without a difference, a field that is not networked is white, and a networked one depends on
    // whether it was checked.
    const Case cases[] = {
        {false, false, false, false, white},    {true, false, false, false, checked},
        {true, true, false, false, unchecked},  {true, false, true, true, tolerance},
        {false, false, true, true, tolerance},  {false, false, true, false, localDiff},
        {true, true, true, false, netDiff},
    };
    m_dump->Clear();
    for (const Case& c : cases)
        m_dump->AddEntry("C_Thing", "m_field", "FIELD_FLOAT", c.networked, c.notChecked, c.differs, c.withinTolerance,
                         "1.5");
    // An entry without a field name is dropped, so the count below equals the number of cases.
    m_dump->AddEntry("C_Thing", nullptr, "FIELD_FLOAT", true, false, false, false, "ignored");
    ASSERT_EQ(m_dump->GetEntries().Count(), static_cast<int32_t>(std::size(cases)));
    for (int32_t i = 0; i < m_dump->GetEntries().Count(); ++i) {
        SCOPED_TRACE(i);
        const CPDumpPanel::Entry& entry = m_dump->GetEntries()[i];
        EXPECT_EQ(CPDumpPanel::EntryColour(entry), cases[i].colour);
        EXPECT_STREQ(entry.group, "C_Thing");
        EXPECT_STREQ(entry.text, "m_field 1.5");
    }
    // Texts are cut to 127 characters.
    const std::string longValue(300, 'v');
    m_dump->AddEntry(longValue.c_str(), "m_long", nullptr, false, false, false, false, longValue.c_str());
    const CPDumpPanel::Entry& last = m_dump->GetEntries()[m_dump->GetEntries().Count() - 1];
    EXPECT_EQ(std::strlen(last.group), 127u);
    // "m_long " takes 7 of the 127 characters, which leaves room for 120 of the 300 letters.
    EXPECT_EQ(std::strlen(last.text), 127u);
    EXPECT_EQ(std::string(last.text).rfind("m_long vvv", 0), 0u);
}

// Adds a client entity in slot 7 to what the base fixture sets up, for the tests that dump one.
class DumpPaintTest : public DebugPanelsTest {
protected:
    void SetUp() override {
        DebugPanelsTest::SetUp();
        ClientEntityList().AddNetworkableEntity(static_cast<IClientUnknown*>(&m_entity), 7);
        m_entity.index = 7;
    }
    void TearDown() override {
        // The entity is a member and is destroyed after TearDown, so it has to leave the global
        // list before that.
        ClientEntityList().RemoveEntityByHandle(m_entity.GetOwnHandle());
        DebugPanelsTest::TearDown();
    }
    C_BaseEntity m_entity;
};

TEST_F(DumpPaintTest, AnEntityWithoutPredictionFramesIsComparedWithItself) {
    ASSERT_FALSE(m_entity.HasPredictionStorage());
    m_dump->DumpEntity(&m_entity, 3);
    EXPECT_EQ(m_dump->GetDumpedHandle(), m_entity.GetOwnHandle());
    ASSERT_GT(m_dump->GetEntries().Count(), 0);
    // With no stored prediction frame both sides of the comparison are the same data, so a
    // difference here would come from the comparison itself.
    for (const CPDumpPanel::Entry& entry : m_dump->GetEntries()) EXPECT_FALSE(entry.differs) << entry.text;
    EXPECT_TRUE(m_dump->WantsToDraw());
    m_dump->Clear();
    EXPECT_FALSE(m_dump->WantsToDraw());
}

TEST_F(DumpPaintTest, EntriesFillTheColumnsTheScreenHoldsAndNoMore) {
    struct Case {
        int32_t screenWide;
        int32_t drawn;
    };
    // 600 tall: rows while the row before stays under 600 - 7 - 60 = 533:
    // 66 rows from y 73 in the first column, 68 from y 60 in each further
    // one (no label there); at most five columns.
    const Case cases[] = {{400, 66}, {800, 66 + 68}, {1200, 66 + 68 + 68}, {3000, 250}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.screenWide);
        m_engine.surface.SetScreenSize(c.screenWide, 600);
        // The dump sets which entity is shown, and Clear then drops only the entries: the title
        // checked below still names entity 7. The 250 equal entries share one group, so a single
        // label is drawn.
        m_dump->DumpEntity(&m_entity, 0);
        m_dump->Clear();
        for (int32_t i = 0; i < 250; ++i)
            m_dump->AddEntry("C_BaseEntity", "m_field", nullptr, false, false, false, false, "0");
        m_engine.surface.BeginFrame();
        m_dump->Paint();
        const std::vector<std::string> texts = SurfaceTexts();
        std::vector<int32_t> rows;
        // Matching the exact text keeps the title, the group label and the legend out of the row
        // positions.
        for (const host::SurfaceOp* op : TextOps())
            if (m_engine.surface.LogText(*op) == u"m_field 0") rows.push_back(op->y0);
        // Items 10 pixels tall step by 7; the group label (12 tall) puts
        // the first row at 60 + 12 + 1.
        ASSERT_GE(rows.size(), 2u);
        EXPECT_EQ(rows[0], 73);
        EXPECT_EQ(rows[1] - rows[0], 7);
        int32_t entries = 0, legend = 0;
        for (const std::string& text : texts) {
            if (text == "m_field 0") ++entries;
            if (text.rfind("Differs", 0) == 0 || text.rfind("Not networked", 0) == 0 ||
                text.rfind("Networked", 0) == 0)
                ++legend;
        }
        EXPECT_EQ(entries, c.drawn);
        // The legend is drawn in full at each width, also when entries had to be left out.
        EXPECT_EQ(legend, 6);
        ASSERT_FALSE(texts.empty());
        EXPECT_EQ(texts[0].rfind("entity # 7: ", 0), 0u) << texts[0];
    }
}

TEST_F(DumpPaintTest, ADeletedEntityEmptiesTheDumpAtTheNextPaint) {
    m_dump->DumpEntity(&m_entity, 0);
    ASSERT_GT(m_dump->GetEntries().Count(), 0);
    // Only the list entry goes; the object itself lives on as a member. The panel must therefore
    // notice through the handle, which no longer leads to an entity.
    ClientEntityList().RemoveEntityByHandle(m_entity.GetOwnHandle());
    m_engine.surface.BeginFrame();
    m_dump->Paint();
    EXPECT_EQ(m_dump->GetEntries().Count(), 0);
    // Not even the title or the legend is drawn in the paint that finds the entity gone.
    EXPECT_TRUE(SurfaceTexts().empty());
}

}  // namespace
