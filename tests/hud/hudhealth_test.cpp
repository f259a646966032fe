// The status HUD on a 640 x 480 screen, where layout units are pixels: the
// bars and their texts, the pheromone bank, queens and team level, capture
// points, the weapon box and list, the identification line and gestation.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "diagnosticsfixture.h"
#include "entities/c_basecombatweapon.h"
#include "frame/clienteffectprecache.h"
#include "frame/cliententitylist.h"
#include "game/player/c_qm_team.h"
#include "game/player/qm_player.h"
#include "game/ui/mode.h"
#include "game/world/c_game_rules.h"
#include "game/world/capture_point.h"
#include "game/world/queen.h"
#include "hud/hudhealth.h"
#include "hud/hudmanager.h"
#include "hud/hudtexture.h"
#include "lattice/convar.h"
#include "support/testsupport.h"

namespace {

using qm::control::pheromone;
using qm::hud::health;

// One logged text with its left edge, top, right edge and alpha. x_end lets right-aligned texts be
// checked by where they end. The weapon list test reuses the type for textured boxes, leaving the
// text empty.
struct DrawnText {
    std::string text;
    int32_t x, y, x_end, alpha;
};

// A weapon whose script class and slot the test chooses.
class NamedWeapon : public C_BaseCombatWeapon {
public:
    // Entering itself in the entity list under its index lets the handle from GetOwnHandle be
    // resolved by the HUD when it walks the player's weapons.
    NamedWeapon(int32_t entity_index, const char* class_name, int32_t bucket)
        : m_name(class_name), m_bucket(bucket) {
        index = entity_index;
        ClientEntityList().AddNetworkableEntity(this, entity_index);
    }
    const char* GetScriptClassName() const override { return m_name; }
    int32_t GetBucket() const override { return m_bucket; }

    // Only the pointer is kept, so the name must outlive the weapon; the tests pass string
    // literals.
    const char* m_name;
    int32_t m_bucket;
};

// Something with health under the crosshair.
class Creature : public C_BaseEntity {
public:
    // Registered under its index, so that set_look_target with the same number leads the HUD to
    // this object. Health and maximum are chosen freely to give the percentages the tests expect.
    Creature(int32_t entity_index, int32_t team, int32_t hp, int32_t max) : m_max(max) {
        index = entity_index;
        m_iTeamNum = team;
        m_iHealth = hp;
        ClientEntityList().AddNetworkableEntity(this, entity_index);
    }
    int32_t GetHealthAmount() const override { return m_iHealth; }
    int32_t GetMaxHealthAmount() const override { return m_max; }
    bool IsAiCharacter() const override { return true; }
    int32_t m_max;
};

// Paints the whole status HUD for a local player of team 2 and checks the operations logged by the
// surface. Tests change the player, the team or global lists, call Frame or Run, and then query
// the log through Texts, Find, Ops and FillAt. Those queries see the last painted frame only, so a
// value must be read before the next Frame.
class HealthHudTest : public qmtest::DiagnosticsTest {
protected:
    void SetUp() override {
        DiagnosticsTest::SetUp();
        m_engine.surface.SetScreenSize(640, 480);
        m_engine.globals.curtime = 100.0f;
        m_engine.globals.frametime = 0.0f;
        m_engine.globals.maxClients = 8;
        // Must match the player's team: the HUD draws nothing for a player whose team has no
        // entity.
        m_team.m_iTeamNum = 2;
        m_player = std::make_unique<c_qm_player>();
        m_player->m_iTeamNum = 2;
        m_player->m_current_class = 1;  // the ants' worker
        m_player->m_status = 5;
        C_BasePlayer::SetLocalPlayer(m_player.get());
        g_HudManager.Shutdown();
        m_health = new health;
        g_HudManager.AddElement(m_health);
        m_health->ApplyScheme(m_scheme.get());
    }
    void TearDown() override {
        // The queen lists are global and hold plain pointers to queens local to a test, so they
        // are emptied before another test can paint them.
        for (auto& list : g_team_queens) list.RemoveAll();
        // The global local-player pointer is cleared before the object it points to is destroyed.
        C_BasePlayer::SetLocalPlayer(nullptr);
        m_player.reset();
        g_HudManager.Shutdown();
        g_HudManager.FreeIcons();
        // A console variable keeps its value between tests; left at 3 it would give later tests a
        // team level.
        dev_upgrade_count.SetIntValue(0);
        DiagnosticsTest::TearDown();
    }

    // The clock moves before the paint, so the HUD sees the new time together with the step that
    // led to it. With the default step of 0 the state is repainted at the same instant, which
    // picks up changed values without advancing any tween.
    void Frame(float frametime = 0.0f) {
        m_engine.globals.frametime = frametime;
        m_engine.globals.curtime += frametime;
        m_engine.surface.BeginFrame();
        m_health->Paint();
    }
    // Tweens skip a frame longer than a hitch, so time is run in short frames.
    void Run(float seconds) {
        // Adding 0.5 rounds to the nearest frame count, so a quotient just under a whole number
        // does not lose a frame. Run(0.3f) gives 6 frames and Run(1.0f) gives 20.
        for (int32_t n = static_cast<int32_t>(seconds / 0.05f + 0.5f); n > 0; --n) Frame(0.05f);
    }
    // The texts of the last frame; kept until the next call, so that what
    // Find answers stays valid.
    const std::vector<DrawnText>& Texts() {
        // Filling a member instead of a local keeps pointers from Find(Texts(), ...) valid after
        // the full expression. The next call clears the vector, so such a pointer must be looked
        // up again after each further call.
        std::vector<DrawnText>& out = m_texts;
        out.clear();
        for (const host::SurfaceOp& op : m_engine.surface.Log()) {
            if (op.kind != host::SurfaceOp::Kind::Text) continue;
            const std::u16string t = m_engine.surface.LogText(op);
            out.push_back({std::string(t.begin(), t.end()), op.x0, op.y0, op.x1, op.colour.a});
        }
        return out;
    }
    // Matches the whole text exactly and returns the first hit, or null. The pointer leads into
    // the given vector and lives no longer than its contents.
    const DrawnText* Find(const std::vector<DrawnText>& texts, const std::string& text) {
        for (const DrawnText& t : texts)
            if (t.text == text) return &t;
        return nullptr;
    }
    // The pointers lead into the surface's log, so they are to be used before the next frame is
    // begun.
    std::vector<const host::SurfaceOp*> Ops(host::SurfaceOp::Kind kind) {
        std::vector<const host::SurfaceOp*> out;
        for (const host::SurfaceOp& op : m_engine.surface.Log())
            if (op.kind == kind) out.push_back(&op);
        return out;
    }
    // The fill that starts at (x, y), or null.
    const host::SurfaceOp* FillAt(int32_t x, int32_t y) {
        // Fills are searched in drawing order and the first with this corner wins. For a partly
        // filled bar that is the coloured part, as the dark rest starts further right.
        for (const host::SurfaceOp* op : Ops(host::SurfaceOp::Kind::Fill))
            if (op->x0 == x && op->y0 == y) return op;
        return nullptr;
    }

    std::vector<DrawnText> m_texts;
    c_qm_team m_team;
    std::unique_ptr<c_qm_player> m_player;
    health* m_health = nullptr;  // owned by the HUD manager
};

TEST_F(HealthHudTest, LayoutUnitsArePixelsOnThisScreen) {
    // Fatal, because the pixel positions below mean nothing if the scale is not one to one.
    ASSERT_EQ(Scale_Horizontal(640), 640);
    ASSERT_EQ(Scale_Vertical(480), 480);
    int32_t wide = 0, tall = 0;
    m_health->GetDimensions(wide, tall);
    EXPECT_EQ(wide, 640);
    EXPECT_EQ(tall, 480);
    EXPECT_EQ(m_health->GetHiddenBits(), 24);
    EXPECT_STREQ(static_cast<CHudElement*>(m_health)->GetName(), "health");
    EXPECT_EQ(g_HudManager.FindHudElement("health"), m_health);
}

TEST_F(HealthHudTest, BarFillsToItsFractionAndWhollyAbove098) {
    struct Case {
        float fraction;
        int32_t fill_end;
    };
    // The bar runs from 100 to 200. At 0.98 it still ends at its exact share, 198; just above, at
    // 0.981, it jumps to 200. Fractions outside 0 to 1 are clamped to an empty or a whole bar.
    const Case cases[] = {{0.5f, 150}, {0.98f, 100 + 98}, {0.981f, 200},
                          {1.5f, 200}, {0.0f, 100},       {-0.5f, 100}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fraction);
        m_engine.surface.BeginFrame();
        health::draw_bar(tessel::GetSurfaceService(), 100, 50, 100, 16, c.fraction, 200, 100, 50, 255);
        const auto fills = Ops(host::SurfaceOp::Kind::Fill);
        const auto outlines = Ops(host::SurfaceOp::Kind::Outline);
        // The filled part (absent when empty), then the dark rest.
        ASSERT_FALSE(fills.empty());
        // The dark rest is drawn last and is present even for a whole bar, where it starts at the
        // right edge, 200.
        const host::SurfaceOp* rest = fills.back();
        EXPECT_EQ(rest->x0, c.fill_end);
        EXPECT_EQ(rest->colour.r, 10);
        // Alpha is scaled in integers by 224 / 256: 57120 >> 8 is 223.
        EXPECT_EQ(rest->colour.a, (255 * 224) >> 8);
        if (c.fill_end > 100) {
            ASSERT_EQ(fills.size(), 2u);
            EXPECT_EQ(fills[0]->x0, 100);
            EXPECT_EQ(fills[0]->x1, c.fill_end);
            EXPECT_EQ(fills[0]->colour.r, 200);
        }
        ASSERT_EQ(outlines.size(), 1u);
        // The bar covers 100 to 200 by 50 to 66. The outline starts one pixel outside at the top
        // left and ends two past the bar at the bottom right, at 202 and 68.
        EXPECT_EQ(outlines[0]->x0, 99);
        EXPECT_EQ(outlines[0]->y0, 49);
        EXPECT_EQ(outlines[0]->x1, 202);
        EXPECT_EQ(outlines[0]->y1, 68);
        // The shift divides by 256, not 255, so even full alpha loses one step: 65025 >> 8 is 254.
        EXPECT_EQ(outlines[0]->colour.a, (255 * 255) >> 8);
    }
}

TEST_F(HealthHudTest, BarsShowTheirTextsInTheirColumns) {
    m_player->m_current_class = 2;  // a soldier: no bank
    m_player->m_iHealth = 50;
    m_player->m_iMaxHealth = 100;
    m_player->m_armor = 7;
    // A maximum of 0 leaves no fraction to compute; the bar must come out empty although the armor
    // is 7.
    m_player->m_max_armor = 0;
    m_player->m_stamina = 100.0f;
    m_player->m_resources = 75;
    m_player->m_manures = 10;
    Frame();
    // A copy, so the entries found below do not depend on later calls of Texts.
    const auto texts = Texts();
    struct Expected {
        const char* text;
        int32_t x, y;  // x < 0: the text ends at -x
    };
    // The texts sit 4 units inside their 110-wide bars: the left column starts at 10 + 4 = 14, the
    // right one ends at 520 + 110 - 4 = 626.
    const Expected expected[] = {
        {"Health : 50 / 100", 14, 418}, {"Carapace : 7 / 0", 14, 438},   {"Stamina", 14, 458},
        {"Res : 75 / 150", -626, 438},  {"Manure : 10 / 20", -626, 458},
    };
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.text);
        const DrawnText* t = Find(texts, e.text);
        ASSERT_NE(t, nullptr);
        if (e.x >= 0)
            EXPECT_EQ(t->x, e.x);
        else
            EXPECT_EQ(t->x_end, -e.x);
        EXPECT_EQ(t->y, e.y);
    }
    // Health half full; carapace with no maximum empty; stamina 100 whole.
    ASSERT_NE(FillAt(10, 414), nullptr);
    // 50 of 100 fills half of the 110 units: 10 + 55 = 65.
    EXPECT_EQ(FillAt(10, 414)->x1, 65);
    EXPECT_EQ(FillAt(10, 434)->x1, 10) << "carapace: nothing filled";
    // Full stamina reaches the end of the bar, 10 + 110 = 120.
    EXPECT_EQ(FillAt(10, 454)->x1, 120);
    EXPECT_EQ(FillAt(520, 434)->x1, 520 + 55);  // 75 x 0.006666667 of 110
    EXPECT_EQ(FillAt(520, 454)->x1, 520 + 55);  // 10 x 0.05 of 110

    // Without a team entity nothing at all.
    m_player->m_iTeamNum = 3;
    Frame();
    EXPECT_TRUE(Texts().empty());
}

TEST_F(HealthHudTest, TheBankDropsNewItemsInAndASoldierNeverSeesIt) {
    std::strcpy(m_player->m_szLastPlaceName, "Nest");
    m_engine.localize.AddString("HUD_Location", u"Location", "");
    m_player->m_pheromones_bank = 7;
    m_player->m_pheromones_in_use = 3;
    Frame();
    // The first paint takes the count in use over at once; only later increases are animated.
    EXPECT_EQ(m_health->get_bank_shown(), 3);
    auto texts = Texts();
    ASSERT_NE(Find(texts, "Location: Nest"), nullptr);
    EXPECT_EQ(Find(texts, "Location: Nest")->y, 16) << "below the bank";
    ASSERT_NE(Find(texts, "X 7"), nullptr);
    EXPECT_EQ(Find(texts, "X 7")->x, 6);
    EXPECT_EQ(Find(texts, "X 7")->y, 16);

    // 3 -> 5: items 4 and 5 drop in from above to their places.
    m_player->m_pheromones_in_use = 5;
    // A frame of zero length lets the HUD notice the new count and start the drop; the frames of
    // Run then carry the items to their places.
    Frame();
    Run(1.0f);
    for (int32_t i = 0; i < health::kBankItems; ++i) {
        SCOPED_TRACE(i);
        // Items with an index below the count are open, the others remain at rest. Item 0 settles
        // at x 36 and item 4 at x 132, all at y 12.
        const pheromone& item = m_health->get_bank_item(i);
        EXPECT_EQ(item.get_state(), i < 5 ? pheromone::kStateOpen : pheromone::kStateRest);
        if (i < 5) {
            // No gap on this screen: a step of 24 from 12.
            EXPECT_FLOAT_EQ(item.get_x(), static_cast<float>((i + 1) * 24 + 12));
            EXPECT_FLOAT_EQ(item.get_y(), 12.0f);
        }
    }
    // Fewer in use leaves them where they are.
    m_player->m_pheromones_in_use = 2;
    Run(1.0f);
    // The count only ever adds items here: after falling from 5 to 2, the fifth item is still
    // open.
    EXPECT_EQ(m_health->get_bank_item(4).get_state(), pheromone::kStateOpen);

    // A soldier: no bank, and the place name back at the top.
    m_player->m_current_class = 2;
    Frame();
    // Hiding the bank replaces the count with a marker value, so the hidden state differs from a
    // bank with no items in use.
    EXPECT_EQ(m_health->get_bank_shown(), health::kBankHidden);
    texts = Texts();
    EXPECT_EQ(Find(texts, "X 7"), nullptr);
    ASSERT_NE(Find(texts, "Location: Nest"), nullptr);
    // With the bank gone the place name moves up from 16 to 4.
    EXPECT_EQ(Find(texts, "Location: Nest")->y, 4);
}

TEST_F(HealthHudTest, ReachingTwentyFiveSendsEveryItemOffStaggered) {
    // One below the threshold, so that the next single step triggers the departure.
    m_player->m_pheromones_in_use = 24;
    Frame();
    Run(1.0f);
    ASSERT_EQ(m_health->get_bank_shown(), 24);
    m_player->m_pheromones_in_use = 25;
    Frame();
    EXPECT_EQ(m_health->get_bank_shown(), 25);
    // The state turns to closed as soon as the departure starts, while the items are still moving.
    // It says where an item is heading, so the positions have to be checked separately below.
    for (int32_t i = 0; i < health::kBankItems; ++i)
        EXPECT_EQ(m_health->get_bank_item(i).get_state(), pheromone::kStateClosed) << i;
    // After 0.3 s the first is off the top; later ones are still on their way.
    Run(0.3f);
    EXPECT_FLOAT_EQ(m_health->get_bank_item(0).get_y(), -12.0f);
    // Each check compares the last item with one that started earlier: item 23 must be lower on
    // the screen than item 1, which proves that the starts are staggered by index.
    EXPECT_GT(m_health->get_bank_item(23).get_y(), -12.0f);
    EXPECT_GT(m_health->get_bank_item(23).get_y(), m_health->get_bank_item(1).get_y());
    Run(1.0f);
    EXPECT_FLOAT_EQ(m_health->get_bank_item(23).get_y(), -12.0f);
}

TEST_F(HealthHudTest, AQueenBreathesOnlyWhileItsHealthFalls) {
    c_queen first, second;
    first.m_iHealth = 3500;
    second.m_iHealth = 2000;
    // Queens are shown in list order, so the position in this list decides which item and which
    // number, Queen 1 or Queen 2, each one gets.
    g_team_queens[2].Append(&first);
    g_team_queens[2].Append(&second);
    Frame();  // closed items with a queen open
    EXPECT_EQ(m_health->get_queen_item(0).get_state(), pheromone::kStateOpen);
    EXPECT_EQ(m_health->get_queen_item(2).get_state(), pheromone::kStateClosed);
    Run(1.0f);
    auto texts = Texts();
    ASSERT_NE(Find(texts, "Queen 1"), nullptr);
    ASSERT_NE(Find(texts, "Queen 2"), nullptr);
    EXPECT_EQ(Find(texts, "Queen 3"), nullptr);
    // The name is written 14 below the item's centre at y 52.
    EXPECT_EQ(Find(texts, "Queen 1")->y, 52 + 14);
    EXPECT_FALSE(m_health->get_queen_item(0).is_selected());
    // A queen at 3000 or more has a full bar above her item.
    const host::SurfaceOp* bar = FillAt(24 - 20, 52 - 6 - 14);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->x1, 24 + 20);

    // The HUD compares with the health it stored in the frame before. The drop from 3500 to 3000
    // selects the item for this frame; the next frame finds 3000 again and releases it. The second
    // queen stays at 2000 and is never selected.
    first.m_iHealth = 3000;
    Frame(0.1f);
    EXPECT_TRUE(m_health->get_queen_item(0).is_selected());
    EXPECT_FALSE(m_health->get_queen_item(1).is_selected());
    Frame(0.1f);
    EXPECT_FALSE(m_health->get_queen_item(0).is_selected()) << "steady again";
    EXPECT_EQ(m_health->get_queen_health(0), 3000);

    // A queen gone: her item closes and forgets her health.
    g_team_queens[2].RemoveAt(1);
    Frame(0.1f);
    EXPECT_EQ(m_health->get_queen_item(1).get_state(), pheromone::kStateClosed);
    // Clearing the stored value means that a queen appearing in this place later is not compared
    // with the health of the one that left.
    EXPECT_EQ(m_health->get_queen_health(1), 0);
}

TEST_F(HealthHudTest, TheTeamLevelShowsBelowTheLastQueen) {
    c_queen only;
    only.m_iHealth = 100;
    g_team_queens[2].Append(&only);
    Frame();
    Run(1.0f);
    // Level 0 is not written at all, and its item stays closed.
    EXPECT_EQ(Find(Texts(), "0"), nullptr);
    EXPECT_EQ(m_health->get_team_level_item(0).get_state(), pheromone::kStateClosed);

    dev_upgrade_count.SetIntValue(3);
    // The team picks up the console variable in its think, so this has to run before the frame
    // that should show the new level.
    m_team.RunClientThink();
    Frame();
    Run(1.0f);
    EXPECT_EQ(m_health->get_team_level_item(0).get_state(), pheromone::kStateOpen);
    // The items are stacked 48 apart. With one queen at y 52 the level takes the next place, 100,
    // and its number goes 14 below, at 114.
    EXPECT_FLOAT_EQ(m_health->get_team_level_item(0).get_y(), 52.0f + 48.0f);
    const DrawnText* level = Find(Texts(), "3");
    ASSERT_NE(level, nullptr);
    EXPECT_EQ(level->y, 52 + 48 + 14);
}

TEST_F(HealthHudTest, CapturePointsShowAProgressBarOnlyBetweenTheEnds) {
    c_game_rules rules;
    rules.m_game_mode = 1;
    struct Case {
        float percentage;
        bool bar;
    };
    // The limits are not symmetrical: 0.005 shows no bar and 0.01 does, while at the upper end
    // 0.995 still shows one and only the full 1.0 hides it.
    const Case cases[] = {{0.0f, false},   {1.0f, false},  {0.5f, true},
                          {0.005f, false}, {0.995f, true}, {0.01f, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.percentage);
        capture_point_queen point;
        point.m_percentage = c.percentage;
        point.m_capture_team = 3;
        point.m_radius = 10.0f;
        point.SetWorldPosition(Vector(5000, 0, 0));  // far away
        // The map is global and stores the address of a point local to this pass, so the point is
        // taken out right after the frame, before it goes out of scope.
        g_capture_points.Insert(1, &point);
        Frame();
        g_capture_points.Remove(1);
        // The progress bar is recognised by its pure green outline, which separates it from the
        // outlines of the other bars in the same frame.
        int32_t green = 0;
        for (const host::SurfaceOp* op : Ops(host::SurfaceOp::Kind::Outline))
            if (op->colour.g == 255 && op->colour.r == 0) {
                ++green;
                // The outline lies one pixel outside the bar, which itself starts at (10, 46).
                EXPECT_EQ(op->x0, 10 - 1);
                EXPECT_EQ(op->y0, 4 + 32 + 10 - 1);
            }
        EXPECT_EQ(green, c.bar ? 1 : 0);
    }
    // No bank in the capture-point game.
    m_player->m_pheromones_bank = 4;
    Frame();
    EXPECT_EQ(Find(Texts(), "X 4"), nullptr);
}

TEST_F(HealthHudTest, TheIdentificationLineFadesForTwoSecondsAfterTheTargetLeaves) {
    // The first place takes the name and the second the health, and the two formats differ in
    // their first word to show which one was chosen.
    m_engine.localize.AddString("Playerid_diffteam", u"Enemy %s1 %s2", "");
    m_engine.localize.AddString("Playerid_sameteam", u"Friend %s1 %s2", "");
    m_engine.localize.AddString("HUD_NPC", u"Beast", "");
    // 50 of 200 gives the 25% expected in the line.
    Creature beast(20, 3, 50, 200);
    Creature friendly(21, 2, 10, 10);
    Creature unowned(22, 0, 10, 20);
    Creature flimsy(23, 3, 1, 1);
    m_player->set_look_target(20);
    Frame();
    const DrawnText* line = Find(Texts(), "Enemy Beast 25%");
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->alpha, 224);
    // The bar: 170 x 16 centred on (320, 452), a quarter full.
    const host::SurfaceOp* bar = FillAt(320 - 85, 452 - 8);
    ASSERT_NE(bar, nullptr);
    // A quarter of 170 is 42.5, cut to 42.
    EXPECT_EQ(bar->x1, 320 - 85 + 42);

    struct Case {
        float after;    // seconds since the crosshair left
        int32_t alpha;  // -1: no line
    };
    m_player->set_look_target(0);
    // The last moment the target was in view. Each case sets the clock to this plus its own
    // offset, so the offsets do not add up from case to case.
    const float left = m_engine.globals.curtime;
    // Alpha falls in a straight line from 224 over two seconds: after 0.5 s it is 224 x 0.75 =
    // 168, after 1.99 s 224 x 0.005 = 1.12, cut to 1. At 2.0 s the line is no longer drawn.
    const Case cases[] = {{0.0f, 224}, {0.5f, 168}, {1.0f, 112}, {1.99f, 1}, {2.0f, -1}, {3.0f, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.after);
        m_engine.globals.curtime = left + c.after;
        Frame();
        line = Find(Texts(), "Enemy Beast 25%");
        if (c.alpha < 0) {
            EXPECT_EQ(line, nullptr);
        } else {
            ASSERT_NE(line, nullptr);
            EXPECT_EQ(line->alpha, c.alpha);
        }
    }
    // The flag stays set after the fade has run out; it says that the target has left, not that a
    // line is visible.
    EXPECT_TRUE(m_health->is_target_fading());

    // A team mate; an entity without a team has no name; 1 health or less is
    // not identified and the last target stays.
    m_player->set_look_target(21);
    Frame();
    EXPECT_NE(Find(Texts(), "Friend Beast 100%"), nullptr);
    m_player->set_look_target(22);
    Frame();
    // With only the health given, %s1 becomes 50% and %s2 becomes empty, which leaves the trailing
    // space in the expected text. Team 0 differs from the player's, so the enemy format is used.
    EXPECT_NE(Find(Texts(), "Enemy 50% "), nullptr) << "one argument: the health takes the first place";
    m_player->set_look_target(23);
    Frame();
    // The entity with 1 health does not replace the target, so the one from the frame before is
    // still held.
    EXPECT_EQ(m_health->get_target(), 22);
}

TEST_F(HealthHudTest, GestationFadesAndStaysFadedPastItsEnd) {
    m_engine.localize.AddString("HUD_Gestation", u"Gestation", "");
    m_player->m_status = qm::player::kStatusLarva;
    // The view start and the status timeout span 10 s, and both alpha and fill follow the elapsed
    // share of that span.
    m_player->m_larva_view_start = 100.0f;
    m_player->m_status_timeout = 110.0f;
    struct Case {
        float now;
        int32_t alpha;
        int32_t fill_end;  // of the 170-wide bar from 235
    };
    // Halfway, at 105, alpha is 224 x 0.5 = 112 and the bar is filled to 235 + 85 = 320. The share
    // is clamped at 1, so 130 gives the same as 110.
    const Case cases[] = {{100.0f, 224, 235}, {105.0f, 112, 235 + 85}, {110.0f, 0, 405}, {130.0f, 0, 405}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.now);
        m_engine.globals.curtime = c.now;
        Frame();
        const DrawnText* text = Find(Texts(), "Gestation");
        // The text is expected even at alpha 0: a finished gestation is still drawn, only
        // invisibly.
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(text->alpha, c.alpha);
        const host::SurfaceOp* rest = nullptr;
        // The dark rest is told from other fills by its row, y 416, and its red value of 10. Its
        // left edge is where the filled part ends, so it can be checked even when nothing is
        // filled.
        for (const host::SurfaceOp* op : Ops(host::SurfaceOp::Kind::Fill))
            if (op->y0 == 424 - 8 && op->colour.r == 10) rest = op;
        ASSERT_NE(rest, nullptr);
        EXPECT_EQ(rest->x0, c.fill_end);
    }
    // Start and end the same: nothing.
    m_player->m_status_timeout = 100.0f;
    Frame();
    EXPECT_EQ(Find(Texts(), "Gestation"), nullptr);
}

TEST_F(HealthHudTest, TheWeaponListShowsForTwoSecondsAfterEachChange) {
    // Icons 128 x 64: every box is 64 x 128.
    auto icon = [this](const char* name, int32_t w, int32_t h) {
        CHudIconTexture t;
        t.SetName(name);
        t.renderWithFont = false;
        t.SetTextureFile("hud/weapons");
        t.right = w;
        t.bottom = h;
        return g_HudManager.AddSearchableIcon(&t);
    };
    const CHudIconTexture* jaw = icon("weapon_jaw", 128, 64);
    const CHudIconTexture* none = icon("weapon_none", 64, 64);
    NamedWeapon jaws(30, "weapon_jaw", 0);
    NamedWeapon acid(31, "weapon_acid", 1);
    m_player->m_hMyWeapons[0] = jaws.GetOwnHandle();
    m_player->m_hMyWeapons[1] = acid.GetOwnHandle();
    // The acid weapon has no icon registered under its class name, so the HUD falls back to
    // weapon_none for the active box.
    m_player->m_hActiveWeapon = acid.GetOwnHandle();

    Frame(0.0f);
    EXPECT_EQ(m_health->get_weapon_icon(), none) << "no icon of its own";
    EXPECT_EQ(m_health->get_slot_icon(0), jaw);
    EXPECT_EQ(m_health->get_selected_slot(), 1);
    EXPECT_FLOAT_EQ(m_health->get_weapon_list_time(), 2.0f);
    // Active box at (10, 336) with its number 2 on the right; the list at
    // x 568 from y 64, 72 apart, its numbers on the left. Every box is as
    // wide as the active icon makes it: 64 x (64 / 64).
    auto glyphs = [this] {
        // Collects the textured operations of the last frame; x, y and x_end describe the box and
        // the text stays empty.
        std::vector<DrawnText> out;
        for (const host::SurfaceOp* op : Ops(host::SurfaceOp::Kind::Textured))
            out.push_back({"", op->x0, op->y0, op->x1, op->colour.a});
        return out;
    };
    auto at = [](const std::vector<DrawnText>& list, int32_t x, int32_t y) -> const DrawnText* {
        for (const DrawnText& t : list)
            if (t.x == x && t.y == y) return &t;
        return nullptr;
    };
    auto drawn = glyphs();
    ASSERT_NE(at(drawn, 10, 336), nullptr);
    EXPECT_EQ(at(drawn, 10, 336)->x_end, 10 + 64);
    ASSERT_NE(at(drawn, 568, 64), nullptr);
    EXPECT_EQ(at(drawn, 568, 64)->alpha, 224 / 4) << "not selected: a quarter";
    ASSERT_NE(at(drawn, 568, 136), nullptr);
    // Slot 1 lies 72 below slot 0, at 64 + 72 = 136, and has full alpha because it is the selected
    // one.
    EXPECT_EQ(at(drawn, 568, 136)->alpha, 224);
    // Slots count from 0 and are shown counting from 1, so slot 1 is labelled 2.
    ASSERT_NE(Find(Texts(), "2"), nullptr);
    EXPECT_EQ(FillAt(10 + 64 + 8, 336 + 64 - 16) != nullptr, true) << "number box right of a 64-wide box";

    Frame(1.5f);
    EXPECT_FLOAT_EQ(m_health->get_weapon_list_time(), 0.5f);
    // The list is painted with the time left before this frame's step is taken off: 0.5 s gives
    // 224 x 0.5 = 112, and only then does the timer reach 0. A fade spread evenly over all two
    // seconds would give 56 here.
    Frame(0.5f);
    drawn = glyphs();
    EXPECT_EQ(at(drawn, 568, 136)->alpha, 112) << "half a second left";
    EXPECT_FLOAT_EQ(m_health->get_weapon_list_time(), 0.0f);
    Frame(0.1f);
    EXPECT_EQ(at(glyphs(), 568, 136), nullptr);

    // A change of class brings the list back.
    m_player->m_hActiveWeapon = jaws.GetOwnHandle();
    Frame(0.0f);
    EXPECT_EQ(m_health->get_weapon_icon(), jaw);
    EXPECT_EQ(m_health->get_selected_slot(), 0);
    // The timer is set back to its full two seconds, although it had already run out.
    EXPECT_FLOAT_EQ(m_health->get_weapon_list_time(), 2.0f);

    // An icon 0 high draws no box at all.
    m_player->m_hActiveWeapon = acid.GetOwnHandle();
    // Changes the registered icon itself, so the fallback used by the acid weapon now has no
    // height. TearDown frees the icons, so the change does not reach other tests.
    const_cast<CHudIconTexture*>(none)->bottom = 0;
    Frame(0.0f);
    EXPECT_EQ(at(glyphs(), 10, 336), nullptr);

    // Without an active weapon the list is gone.
    m_player->m_hActiveWeapon = EHandle();
    Frame(0.0f);
    // The timer had just been refreshed by the change to the acid weapon; losing the active weapon
    // cuts it to 0 at once, without a fade.
    EXPECT_FLOAT_EQ(m_health->get_weapon_list_time(), 0.0f);
}

TEST_F(HealthHudTest, ItsTexturesAreHeldFromLevelStartToLevelEnd) {
    const char* const names[] = {"sprites/cp_ant",        "sprites/cp_termite",     "sprites/cp_empty",
                                 "tessel/hud/gradiant_line_v_bt", "sprites/queen_ant", "sprites/queen_termite",
                                 "sprites/plant_icon1",   "sprites/pheromone-ant", "sprites/pheromone-termite",
                                 "sprites/pheromone-wasp"};
    std::vector<host::FakeMaterial*> held;
    // The materials must exist before the level starts, since that is when they are looked up.
    // held and names share their order, so an index names the material that failed.
    for (const char* name : names) held.push_back(m_engine.materialSystem.AddMaterial(name));
    ::materials = &m_engine.materialSystem;
    qmtest::SpewCapture quiet;  // the other registrations' missing materials
    Get_ClientEffectPrecacheSystem()->LevelInitBeforeEntities();
    // At least one reference is enough, as a material may be held by more than one registration;
    // after the level ends the count has to be exactly 0.
    for (size_t i = 0; i < held.size(); ++i) EXPECT_GE(held[i]->References(), 1) << names[i];
    Get_ClientEffectPrecacheSystem()->LevelShutdownAfterEntities();
    for (size_t i = 0; i < held.size(); ++i) EXPECT_EQ(held[i]->References(), 0) << names[i];
    ::materials = nullptr;
}

}  // namespace
