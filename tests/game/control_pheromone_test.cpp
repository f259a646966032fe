// The radial menus' pheromone item over the host's engine: its random
// spins, the team textures, moving, opening and closing, the mouse test with
// its one shared press latch, the depth-cleared square and the tiling, and
// its bounded, literally drawn texts.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/tessel.h"
#include "frame/engineinterfaces.h"
#include "game/ui/pheromone.h"
#include "host/fakeengine.h"
#include "lattice/convar.h"
#include "lattice/libconnect.h"
#include "tessel/toolkit.h"

namespace {

using qm::control::pheromone;

constexpr int32_t kMouse = pheromone::kFlagMouse;
constexpr int32_t kTexts = pheromone::kFlagTexts;
constexpr int32_t kHelpBox = pheromone::kFlagHelpBox;

class Presses : public qm::control::i_pheromone_event {
public:
    void on_pheromone_pressed(pheromone* item) override { pressed.push_back(item); }
    std::vector<pheromone*> pressed;
};

// Each test builds a fresh fake engine, yet the press latch and the cl_autohelp variable outlive
// it. The helpers therefore leave both as the next test expects them.
class PheromoneItem : public ::testing::Test {
protected:
    // The engine has to exist before anything else, because the global pointers set here point
    // into it and a pheromone's constructor already draws random numbers and looks up its texture.
    // A failed ASSERT here ends SetUp and keeps the test body from running on a half-built
    // fixture.
    void SetUp() override {
        m_engine = std::make_unique<host::FakeEngine>();
        CreateInterfaceFn factories[] = {host::FakeEngine::AppSystemFactory()};
        ASSERT_TRUE(tessel::ConnectInterfaces("CLIENT", factories, 1));
        materials = &m_engine->materialSystem;
        g_pGlobals = &m_engine->globals;
        g_pEngineRandom = &m_engine->random;
        g_pCVar = &m_engine->console;
        // An eighth of a second: a quarter or more is a hitch the tweens skip.
        m_engine->globals.frametime = 0.125f;
        m_engine->materialSystem.AttachScreenLog(&m_calls);
        // The team textures and the icon are registered up front so that a test can compare an
        // item's material with the pointer that Material() returns for the same name.
        for (const char* name : {"sprites/pheromone-blue", "sprites/pheromone-ant", "sprites/pheromone-wasp",
                                 "sprites/pheromone-termite", "sprites/icon"})
            m_engine->materialSystem.AddMaterial(name);
        ASSERT_NE(m_engine->schemes.AddIdentityScheme("ClientScheme", R"("Scheme"
{
    "Fonts"
    {
        "Pheromone" { "1" { "name" "Default" "tall" "12" } }
    }
}
)"),
                  0u);
        // Console variables link themselves into a process-wide list. Only cl_autohelp is handed
        // to this console, since it is the one these tests look up and change.
        for (ConCommandBase* b = ConCommandBase::ListHead(); b; b = b->GetNext())
            if (std::strcmp(b->NameText(), "cl_autohelp") == 0) m_engine->console.RegisterConCommandBase(b);
        ASSERT_NE(m_engine->console.FindVar("cl_autohelp"), nullptr);
    }
    // Items are locals of the test bodies, so they have given their materials back before this
    // runs. ReleaseButton comes first because it builds one more item and needs the engine, while
    // the globals are cleared before the reset that would leave them dangling.
    void TearDown() override {
        ReleaseButton();
        m_engine->materialSystem.AttachScreenLog(nullptr);
        CreateInterfaceFn none[] = {nullptr};
        tessel::ConnectInterfaces("CLIENT", none, 1);
        materials = nullptr;
        g_pGlobals = nullptr;
        g_pEngineRandom = nullptr;
        g_pCVar = nullptr;
        m_engine.reset();
    }

    // The press latch is shared by every item (and so by every test): a
    // test that ends with it set would swallow the next test's first press.
    void ReleaseButton() {
        m_engine->input.MouseReleased(tessel::MOUSE_LEFT);
        // The latch lets go when a hover test runs with the button up, so the probe must be an
        // item that reacts to the mouse. Having no listener, it can report a press to nobody.
        pheromone probe(kMouse, nullptr);
        probe.set_size(100.0f, 100.0f);
        probe.place(0.0f, 0.0f, 5000.0f, 5000.0f);
        // One think carries the probe from its home at (0, 0) to its place at (5000, 5000), where
        // the cursor is then put. The closing expectation proves that the hover test really ran on
        // a hovered item.
        probe.think();
        Cursor(5000, 5000);
        EXPECT_TRUE(probe.is_hovered());
    }

    void Cursor(int32_t x, int32_t y) {
        m_engine->cursor.x = x;
        m_engine->cursor.y = y;
    }

    // An item of `size` pixels standing at (x, y) at scale 1, fully shown.
    std::unique_ptr<pheromone> Item(int32_t flags, float x, float y, float size = 100.0f,
                                    qm::control::i_pheromone_event* listener = nullptr) {
        // Both sizes passed to set_size are equal, so the resting scale is size / size = 1, and
        // home and place coincide, so nothing moves. The single think is still needed, as a new
        // item has alpha 0 until then.
        auto item = std::make_unique<pheromone>(flags, listener);
        item->set_size(size, size);
        item->place(x, y, x, y);
        item->think();
        return item;
    }

    // The log of lookup groups gains an entry with each material lookup and is not cleared here,
    // so callers compare the count before and after a step.
    int32_t Lookups() const { return static_cast<int32_t>(m_engine->materialSystem.LookupGroups().size()); }

    struct Text {
        std::u16string text;
        int32_t x, y, alpha;
    };
    // The surface log keeps growing through a test. Callers note its size before painting and pass
    // it as `from`, which leaves only the texts of that one paint, in drawing order.
    std::vector<Text> Texts(size_t from = 0) {
        std::vector<Text> texts;
        const std::vector<host::SurfaceOp>& log = m_engine->surface.Log();
        for (size_t i = from; i < log.size(); ++i)
            if (log[i].kind == host::SurfaceOp::Kind::Text)
                texts.push_back({m_engine->surface.LogText(log[i]), log[i].x0, log[i].y0, log[i].colour.a});
        return texts;
    }

    // The globals, the tessel connection and the items all reach into this engine, so it is
    // released by hand at the end of TearDown rather than left to the destructor.
    std::unique_ptr<host::FakeEngine> m_engine;
    host::ScreenCallLog m_calls;
};

TEST_F(PheromoneItem, SpinsTurnInAlternatingDirectionsFromTheEngineStream) {
    // Queued draws in order: spin, its sign, spin2, spin3, angle, the two
    // ghosts' angle steps.
    m_engine->random.QueueFloat(3.0f);
    // A sign draw of 1 turns the first spin negative: the queued 3 becomes -3. The other two spins
    // are queued with their own signs.
    m_engine->random.QueueInt(1);
    m_engine->random.QueueFloat(2.0f);
    m_engine->random.QueueFloat(-1.5f);
    m_engine->random.QueueFloat(100.0f);
    m_engine->random.QueueFloat(200.0f);
    m_engine->random.QueueFloat(250.0f);
    pheromone item(kMouse, nullptr);
    // Both queues must be empty after construction. A left-over value would mean the constructor
    // drew fewer numbers than listed, and the values checked below would belong to other fields.
    EXPECT_EQ(m_engine->random.QueuedFloats(), 0);
    EXPECT_EQ(m_engine->random.QueuedInts(), 0);
    EXPECT_FLOAT_EQ(item.get_spin(), -3.0f);
    EXPECT_FLOAT_EQ(item.get_spin2(), 2.0f);
    EXPECT_FLOAT_EQ(item.get_spin3(), -1.5f);
    EXPECT_FLOAT_EQ(item.get_angle(), 100.0f);
    EXPECT_FLOAT_EQ(item.get_angle2(), -60.0f);  // 300 brought into [-180, 180]
    // Both ghost steps count from the main angle, not from each other: 100 + 250 = 350, which
    // wraps to -10. Chained from the second angle it would be 550, which wraps to -170.
    EXPECT_FLOAT_EQ(item.get_angle3(), -10.0f);
    item.think();
    // A think adds spin times frame time: 100 - 3 * 0.125 = 99.625. The ghosts follow the same
    // rule, -60 + 2 * 0.125 = -59.75 and -10 - 1.5 * 0.125 = -10.1875.
    EXPECT_FLOAT_EQ(item.get_angle(), 99.625f);
    EXPECT_FLOAT_EQ(item.get_angle2(), -59.75f);
    EXPECT_FLOAT_EQ(item.get_angle3(), -10.1875f);

    // Drawn from the stream itself, whatever the seed, the three alternate.
    m_engine->random.ClearQueue();
    for (int32_t seed = 1; seed <= 40; ++seed) {
        m_engine->random.SetSeed(seed);
        pheromone drawn(0, nullptr);
        SCOPED_TRACE(seed);
        EXPECT_GE(std::fabs(drawn.get_spin()), 1.0f);
        EXPECT_LE(std::fabs(drawn.get_spin()), 5.0f);
        // A negative product means opposite signs, and it also rules out a spin of zero. With both
        // checks passing, the first and third spins turn the same way and the second turns against
        // them.
        EXPECT_LT(drawn.get_spin() * drawn.get_spin2(), 0.0f);
        EXPECT_LT(drawn.get_spin2() * drawn.get_spin3(), 0.0f);
        EXPECT_LE(std::fabs(drawn.get_spin3()), 2.0f);
        EXPECT_GE(drawn.get_angle(), 0.0f);
        EXPECT_LE(drawn.get_angle(), 359.0f);
    }
}

TEST_F(PheromoneItem, StartsBlueFadedInAndWhiteOnlyWhenItReactsOrTalks) {
    host::FakeMaterial* blue = m_engine->materialSystem.Material("sprites/pheromone-blue");
    struct Case {
        int32_t flags;
        uint8_t grey;
    };
    // The help box flag alone does not count as talking, so that item keeps the dark grey 48 just
    // like one with no flags.
    for (const Case& c : {Case{0, 48}, Case{kMouse, 255}, Case{kTexts, 255}, Case{kHelpBox, 48}}) {
        pheromone item(c.flags, nullptr);
        EXPECT_EQ(item.get_material(), blue) << c.flags;
        EXPECT_EQ(item.get_red(), c.grey) << c.flags;
        EXPECT_EQ(item.get_blue(), c.grey) << c.flags;
        EXPECT_EQ(item.get_alpha(), 0) << c.flags;
        EXPECT_FALSE(item.get_icon().is_visible());
        // Alpha is still 0 after construction and follows the fade only in think, so an item
        // painted before its first think would be fully transparent.
        item.think();
        EXPECT_EQ(item.get_fade(), 255.0f) << c.flags;
        EXPECT_EQ(item.get_alpha(), 255) << c.flags;
    }
    EXPECT_EQ(m_engine->materialSystem.LookupGroups().back(), "TESSEL textures");
}

TEST_F(PheromoneItem, TheTeamTextureLoadsOncePerChange) {
    pheromone item(kMouse, nullptr);
    struct Step {
        int32_t team;
        const char* texture;
        int32_t loads;
    };
    // The steps run in order on one item, each starting from the team the last one left. What
    // counts is the team number, not the texture: going from 0 to 1 looks blue up again, and so
    // does 3 to 7 with termite. Numbers without a texture of their own, such as 7 and -1, show
    // termite.
    const Step steps[] = {
        {0, "sprites/pheromone-blue", 0},    {1, "sprites/pheromone-blue", 1},
        {1, "sprites/pheromone-blue", 0},    {2, "sprites/pheromone-ant", 1},
        {4, "sprites/pheromone-wasp", 1},    {3, "sprites/pheromone-termite", 1},
        {3, "sprites/pheromone-termite", 0}, {7, "sprites/pheromone-termite", 1},
        {-1, "sprites/pheromone-termite", 1}, {0, "sprites/pheromone-blue", 1},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.team);
        const int32_t before = Lookups();
        item.set_team(s.team);
        EXPECT_EQ(Lookups() - before, s.loads);
        EXPECT_EQ(item.get_team(), s.team);
        EXPECT_STREQ(item.get_texture_name(), s.texture);
        EXPECT_EQ(item.get_material(), m_engine->materialSystem.Material(s.texture));
        EXPECT_EQ(m_engine->materialSystem.LookupGroups().back(), "TESSEL textures");
    }
    // One reference held, however often it changed.
    EXPECT_EQ(m_engine->materialSystem.Material("sprites/pheromone-blue")->References(), 1);
    // The last step went back to blue, so the termite material, looked up several times on the
    // way, must have no reference left.
    EXPECT_EQ(m_engine->materialSystem.Material("sprites/pheromone-termite")->References(), 0);
}

TEST_F(PheromoneItem, OpensFromHomeToItsPlaceAndClosesUntilHidden) {
    auto item = std::make_unique<pheromone>(kMouse, nullptr);
    // The first size is the resting one and the second the open one, so the closed scale is 50 /
    // 100 = 0.5. The icon takes its bounds from the open size, hence the 100 below.
    item->set_size(50.0f, 100.0f);  // rests at half size
    item->set_icon("sprites/icon");
    int32_t x = 0, y = 0, wide = 0, tall = 0;
    item->get_icon().get_bounds(x, y, wide, tall);
    EXPECT_EQ(wide, 100);
    item->place(10.0f, 20.0f, 300.0f, 200.0f);
    EXPECT_FLOAT_EQ(item->get_offset_x(), 10.0f);
    EXPECT_FLOAT_EQ(item->get_icon().get_offset_y(), 20.0f);
    // A close over no time still needs a think to take effect. After it the item stands at home,
    // at its resting scale and hidden, which gives the opening below a known start.
    item->close(0.0f);
    item->think();
    EXPECT_EQ(item->get_state(), pheromone::kStateClosed);
    EXPECT_FLOAT_EQ(item->get_x(), 10.0f);
    EXPECT_FLOAT_EQ(item->get_scale(), 0.5f);
    EXPECT_FALSE(item->is_visible());

    item->open(0.5f);
    EXPECT_EQ(item->get_state(), pheromone::kStateOpen);
    EXPECT_TRUE(item->is_visible());
    // Opening takes 0.5 s, four frames of 0.125 s. After two of them x is 10 + 290 / 2 = 155, the
    // scale is midway between 0.5 and 1, and the fade is half of 255.
    item->think();
    item->think();
    EXPECT_FLOAT_EQ(item->get_x(), 155.0f);  // half way, in and out alike
    EXPECT_FLOAT_EQ(item->get_scale(), 0.75f);
    EXPECT_FLOAT_EQ(item->get_fade(), 127.5f);
    item->think();
    item->think();
    EXPECT_FLOAT_EQ(item->get_x(), 300.0f);
    EXPECT_FLOAT_EQ(item->get_y(), 200.0f);
    EXPECT_FLOAT_EQ(item->get_scale(), 1.0f);
    EXPECT_FLOAT_EQ(item->get_fade(), 255.0f);
    // The sprite and the icon arrive with the item on the step that ends
    // the move.
    EXPECT_FLOAT_EQ(item->get_offset_x(), 300.0f);
    EXPECT_FLOAT_EQ(item->get_icon().get_offset_y(), 200.0f);
    EXPECT_FLOAT_EQ(item->get_scale_x(), 1.0f);
    // The icon is drawn at 0.4 of the item's scale, so it reads 0.4 when the item has grown to 1.
    EXPECT_FLOAT_EQ(item->get_icon().get_scale_x(), 0.4f);
    EXPECT_EQ(item->get_icon().get_alpha(), 255);

    // Closing for 0.5 s also takes four thinks. The item stays visible through three of them and
    // is hidden only by the one that brings its fade to 0, so the fade-out can be seen to its end.
    item->close(0.5f);
    for (int32_t i = 0; i < 3; ++i) item->think();
    EXPECT_TRUE(item->is_visible());
    item->think();
    EXPECT_EQ(item->get_fade(), 0.0f);
    EXPECT_FALSE(item->is_visible());
    EXPECT_FLOAT_EQ(item->get_offset_x(), 10.0f);

    // Disabled items are grey and their icon shows at 45 %.
    item->open(0.0f);
    item->set_enabled(false);
    item->think();
    EXPECT_EQ(item->get_red(), 72);
    // 45 % of 255 is 114.75, and the fraction is dropped.
    EXPECT_EQ(item->get_icon().get_alpha(), 114);
    item->set_enabled(true);
    EXPECT_EQ(item->get_red(), 255);
}

TEST_F(PheromoneItem, IsHoveredWithinAQuarterOfItsScaledWidth) {
    auto item = Item(kMouse, 500.0f, 400.0f);
    struct Case {
        int32_t x, y;
        bool hovered;
    };
    // The reach is 100 / 4 = 25 pixels and the edge itself is outside: 24 away hovers, 25 does
    // not. It is a circle, not a square: (16, 17) off centre is about 23.3 away and inside, while
    // (18, 18) is about 25.5 away and outside, although each axis alone is under 25.
    const Case cases[] = {{500, 400, true},  {524, 400, true}, {525, 400, false}, {476, 400, true},
                          {475, 400, false}, {500, 424, true}, {500, 375, false}, {516, 417, true},
                          {518, 418, false}};
    for (const Case& c : cases) {
        Cursor(c.x, c.y);
        EXPECT_EQ(item->is_hovered(), c.hovered) << c.x << "," << c.y;
    }

    Cursor(500, 400);
    auto reacts = [&](const char* what, bool expected) { EXPECT_EQ(item->is_hovered(), expected) << what; };
    item->set_enabled(false);
    reacts("disabled", false);
    item->set_enabled(true);
    // The state counts at once, without a think in between: an item stops reacting as soon as it
    // starts to close and reacts again as soon as it starts to open.
    item->close(1.0f);
    reacts("closing", false);
    item->open(1.0f);
    reacts("opening", true);
    auto deaf = Item(kTexts, 500.0f, 400.0f);
    EXPECT_FALSE(deaf->is_hovered());

    // At half size the reach halves too.
    auto small = Item(kMouse, 500.0f, 400.0f);
    small->set_size(50.0f, 100.0f);
    small->close(0.0f);
    small->think();
    small->open(1.0f);  // opening from half size: still at 0.5 until it thinks
    // At scale 0.5 the reach is 100 * 0.5 / 4 = 12.5 pixels, so 12 away is inside and 13 outside.
    Cursor(512, 400);
    EXPECT_TRUE(small->is_hovered());
    Cursor(513, 400);
    EXPECT_FALSE(small->is_hovered());
}

TEST_F(PheromoneItem, OnePressReachesOnlyTheFirstHoveredItem) {
    Presses presses;
    // `a` and `overlap` share one spot, so a single cursor position hovers both. Which of them
    // gets the press depends only on which is asked first.
    auto a = Item(kMouse, 100.0f, 100.0f, 100.0f, &presses);
    auto b = Item(kMouse, 300.0f, 100.0f, 100.0f, &presses);
    auto overlap = Item(kMouse, 100.0f, 100.0f, 100.0f, &presses);

    Cursor(100, 100);
    a->is_hovered();
    EXPECT_TRUE(presses.pressed.empty());  // hovering alone presses nothing
    m_engine->input.MousePressed(tessel::MOUSE_LEFT, 1000);
    EXPECT_TRUE(a->is_hovered());
    EXPECT_TRUE(overlap->is_hovered());  // hovered, but the press is taken
    EXPECT_TRUE(a->is_hovered());        // and not pressed again while held
    ASSERT_EQ(presses.pressed.size(), 1u);
    EXPECT_EQ(presses.pressed[0], a.get());

    // Held while moving over another item: nothing.
    Cursor(300, 100);
    EXPECT_TRUE(b->is_hovered());
    EXPECT_EQ(presses.pressed.size(), 1u);
    // Released, then pressed again over it.
    m_engine->input.MouseReleased(tessel::MOUSE_LEFT);
    // This call has to happen while the button is up, because the hover test is what notices the
    // release. Without it the shared latch would still be set and the second press would be lost.
    EXPECT_TRUE(b->is_hovered());
    EXPECT_EQ(presses.pressed.size(), 1u);
    m_engine->input.MousePressed(tessel::MOUSE_LEFT, 3000);
    b->think();  // the frame's think runs the same test
    ASSERT_EQ(presses.pressed.size(), 2u);
    EXPECT_EQ(presses.pressed[1], b.get());
}

TEST_F(PheromoneItem, AHoveredItemBreathesAndSettlesWhenLeft) {
    auto item = Item(kMouse, 200.0f, 200.0f);
    Cursor(200, 200);
    item->think();  // starts breathing in: 0.75 s is six frames
    // The think above only starts the breath, so six more are needed to reach its low point of
    // 0.975 in scale and 180 in fade. The breath shows in the sprite's scale, which is what
    // get_scale_x reads.
    for (int32_t i = 0; i < 6; ++i) item->think();
    EXPECT_FLOAT_EQ(item->get_scale_x(), 0.975f);
    EXPECT_FLOAT_EQ(item->get_fade(), 180.0f);
    for (int32_t i = 0; i < 3; ++i) item->think();  // and out again
    EXPECT_GT(item->get_scale_x(), 0.975f);
    EXPECT_GT(item->get_fade(), 180.0f);
    for (int32_t i = 0; i < 3; ++i) item->think();
    EXPECT_FLOAT_EQ(item->get_scale_x(), 1.025f);
    EXPECT_FLOAT_EQ(item->get_fade(), 255.0f);

    // Left, it finishes the breath it began, then settles at rest.
    Cursor(0, 0);
    // Six thinks after the cursor has gone the scale is back at 0.975, so the next breath in had
    // already begun when the last one out ended. Only after that does the item return to scale 1
    // and full fade.
    for (int32_t i = 0; i < 6; ++i) item->think();
    EXPECT_FLOAT_EQ(item->get_scale_x(), 0.975f);
    for (int32_t i = 0; i < 6; ++i) item->think();
    EXPECT_FLOAT_EQ(item->get_scale_x(), 1.0f);
    EXPECT_FLOAT_EQ(item->get_fade(), 255.0f);

    // Selected breathes without the mouse; disabled never does.
    item->set_selected(true);
    EXPECT_TRUE(item->is_selected());
    // Two thinks are needed here: the first starts the breath and the second is the first to move
    // the scale below 1.
    item->think();
    item->think();
    EXPECT_LT(item->get_scale_x(), 1.0f);
    auto off = Item(kMouse, 200.0f, 200.0f);
    off->set_enabled(false);
    off->set_selected(true);
    for (int32_t i = 0; i < 3; ++i) off->think();
    EXPECT_FLOAT_EQ(off->get_scale_x(), 1.0f);
}

// ---- Painting ------------------------------------------------------------

TEST_F(PheromoneItem, ClearsDepthOnlyInsideItsSquareWithinTheViewport) {
    struct Case {
        const char* what;
        float x, y;
        int32_t clear[4];
    };
    // The square is the item's size around its centre, so 500 - 32 = 468 and 300 - 32 = 268.
    // Against the 1024 by 768 screen it is cut short: 1024 - 984 leaves 40 columns, and 768 - 708
    // leaves 60 rows.
    const Case cases[] = {
        {"inside", 500, 300, {468, 268, 64, 64}},
        {"40 short of the right edge", 1016, 300, {984, 268, 40, 64}},
        {"near the left and bottom edges", 10, 740, {0, 708, 64, 60}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto item = Item(0, c.x, c.y, 64.0f);
        // Building the item may have logged calls of its own, so the log is emptied just before
        // the paint under test.
        m_calls.Forget();
        item->paint();
        std::vector<host::ScreenCall> calls;
        for (const host::ScreenCall& call : m_calls.Calls())
            if (call.kind == host::ScreenCall::Kind::Viewport || call.kind == host::ScreenCall::Kind::ClearBuffers)
                calls.push_back(call);
        ASSERT_EQ(calls.size(), 3u);
        EXPECT_EQ(calls[0].kind, host::ScreenCall::Kind::Viewport);
        EXPECT_EQ((std::vector<int32_t>{calls[0].a, calls[0].b, calls[0].c, calls[0].d}),
                  (std::vector<int32_t>{c.clear[0], c.clear[1], c.clear[2], c.clear[3]}));
        EXPECT_EQ(calls[1].kind, host::ScreenCall::Kind::ClearBuffers);
        // The clear applies to the current viewport, so the order matters: narrow the viewport,
        // clear depth but not colour or stencil, then put the full screen back. Left narrow, the
        // viewport would squeeze whatever is drawn next.
        EXPECT_EQ((std::vector<int32_t>{calls[1].a, calls[1].b, calls[1].c}), (std::vector<int32_t>{0, 1, 0}));
        EXPECT_EQ((std::vector<int32_t>{calls[2].a, calls[2].b, calls[2].c, calls[2].d}),
                  (std::vector<int32_t>{0, 0, 1024, 768}));
    }

    // Wholly past the edge: no viewport of no size is handed over.
    auto gone = Item(0, 1200.0f, 300.0f, 64.0f);
    m_calls.Forget();
    gone->paint();
    EXPECT_EQ(m_calls.Count(host::ScreenCall::Kind::ClearBuffers), 0);
    EXPECT_EQ(m_calls.Count(host::ScreenCall::Kind::Viewport), 0);
}

TEST_F(PheromoneItem, ASquareItemDrawsItsGhostOnlyWhenItShowsTexts) {
    host::FakeMesh& mesh = m_engine->materialSystem.Mesh();
    for (int32_t flags : {0, kMouse, kTexts}) {
        auto item = Item(flags, 200.0f, 100.0f, 22.0f);
        const float angle = item->get_angle();
        mesh.ClearDraws();
        item->paint();
        // Either flag, mouse or texts, adds the second copy. An item without flags is drawn once.
        ASSERT_EQ(mesh.DrawCount(), flags ? 2 : 1) << flags;
        // Painting the ghost needs another angle, so the item's own must be put back afterwards,
        // or each paint would disturb the spin that think keeps.
        EXPECT_EQ(item->get_angle(), angle);
        // Every copy is centred on the item.
        for (int32_t d = 0; d < mesh.DrawCount(); ++d) {
            const host::FakeMeshDraw& draw = mesh.DrawAt(d);
            float cx = 0.0f, cy = 0.0f;
            for (const host::FakeMeshVertex& v : draw.vertices) {
                cx += v.position[0] / 4.0f;
                cy += v.position[1] / 4.0f;
            }
            EXPECT_NEAR(cx, 200.0f, 1e-3f);
            EXPECT_NEAR(cy, 100.0f, 1e-3f);
        }
    }
}

TEST_F(PheromoneItem, ALongItemIsARowOfTurnedSquaresAndIsRestoredAfterwards) {
    host::FakeMesh& mesh = m_engine->materialSystem.Mesh();
    struct Case {
        const char* what;
        int32_t wide, tall, tiling;
        int32_t copies, side, dx, dy;
    };
    // The step is a quarter of the square's side, at least 1, and the number of copies is the
    // length divided by the step, less one: 64 / 4 - 1 = 15. Tiling 1 runs down even though the
    // item is wider than tall, with squares of the full width: 32 / 16 - 1 = 1. For the thin item
    // 2 / 4 gives 0, raised to 1, so 10 / 1 - 1 = 9.
    const Case cases[] = {
        {"across", 64, 16, 0, 15, 16, 4, 0},
        {"down", 16, 64, 0, 15, 16, 0, 4},
        {"down by choice", 64, 32, 1, 1, 64, 0, 16},
        // A side under four pixels still steps one pixel at a time.
        {"thin", 10, 2, 0, 9, 2, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto item = Item(kMouse, 200.0f, 100.0f, 100.0f);
        item->set_bounds(0, 0, c.wide, c.tall);
        item->set_tiling(c.tiling);
        const float angle = item->get_angle();
        mesh.ClearDraws();
        item->paint();
        ASSERT_EQ(mesh.DrawCount(), c.copies);
        for (int32_t j = 0; j < c.copies; ++j) {
            const host::FakeMeshDraw& draw = mesh.DrawAt(j);
            float cx = 0.0f, cy = 0.0f;
            for (const host::FakeMeshVertex& v : draw.vertices) {
                cx += v.position[0] / 4.0f;
                cy += v.position[1] / 4.0f;
            }
            // The row starts at the item's own position, not centred on it, and runs right or down
            // from there.
            EXPECT_NEAR(cx, 200.0f + static_cast<float>(j * c.dx), 1e-3f) << j;
            EXPECT_NEAR(cy, 100.0f + static_cast<float>(j * c.dy), 1e-3f) << j;
            // Each square has the short side; the next is a third further round.
            if (c.side <= 2) continue;  // a square of no size has no direction
            // The edge from the first to the second vertex is the low side of the quad, so its
            // direction is the angle the square was turned by. Its length is two less than the
            // side, because a quad is drawn one pixel in from each edge.
            const float ex = draw.vertices[1].position[0] - draw.vertices[0].position[0];
            const float ey = draw.vertices[1].position[1] - draw.vertices[0].position[1];
            EXPECT_NEAR(std::sqrt(ex * ex + ey * ey), static_cast<float>(c.side - 2), 1e-3f) << j;
            const float turned = std::atan2(ey, ex) * 180.0f / 3.14159265f;
            // The turning counts from the second angle, not the main one. atan2 gives an angle
            // within half a turn while 120 * j grows without limit, so the difference is taken
            // modulo 360 before it is compared with 0.
            EXPECT_NEAR(std::remainder(turned - (item->get_angle2() + 120.0f * static_cast<float>(j)), 360.0f),
                        0.0f, 1e-2f)
                << j;
        }
        // To draw the row, paint changes the item's bounds, angle and offset for each square. All
        // must read as before afterwards, or the next paint would take the last square for the
        // item's shape.
        int32_t x = 0, y = 0, wide = 0, tall = 0;
        item->get_bounds(x, y, wide, tall);
        EXPECT_EQ(wide, c.wide);
        EXPECT_EQ(tall, c.tall);
        EXPECT_EQ(item->get_angle(), angle);
        EXPECT_FLOAT_EQ(item->get_offset_x(), 200.0f);
        EXPECT_FLOAT_EQ(item->get_offset_y(), 100.0f);
    }
}

// ---- Texts ---------------------------------------------------------------

TEST_F(PheromoneItem, TitleAndHelpLinesStayInsideTheirOwnBuffers) {
    const std::u16string long_wide(300, u'W');
    m_engine->localize.AddToken("long_title", long_wide);
    m_engine->localize.AddToken("long_help", long_wide);
    m_engine->localize.AddToken("short_help", u"Gathers food");
    const std::string long_plain(300, 'p');
    // With 255 characters this is the longest text that still leaves room for the terminator in a
    // buffer of 256.
    const std::string just_fits(255, 'q');

    pheromone item(kTexts, nullptr);
    item.set_help_line(0, "#short_help");
    EXPECT_EQ(std::u16string(item.get_help_line(0)), u"Gathers food");

    // Titles, localised or not, are cut to 255 characters; the first help
    // line just after the title is left alone.
    for (const char* title : {"#long_title", long_plain.c_str()}) {
        item.set_title(title);
        ASSERT_NE(item.get_title(), nullptr);
        EXPECT_EQ(std::char_traits<char16_t>::length(item.get_title()), 255u);
        EXPECT_EQ(std::u16string(item.get_help_line(0)), u"Gathers food");
    }
    item.set_title(nullptr);  // keeps the title
    item.set_title("");
    EXPECT_EQ(std::char_traits<char16_t>::length(item.get_title()), 255u);

    struct Case {
        const char* what;
        const char* text;
        size_t length;
    };
    // Help lines differ from titles here: a localised text that is too long is cut to 255
    // characters, but a plain one is refused whole and leaves the line empty. Null and empty texts
    // clear the line, whereas they leave a title as it was.
    const Case cases[] = {
        {"long token", "#long_help", 255},
        {"long plain text", long_plain.c_str(), 0},
        {"plain text that fits", just_fits.c_str(), 255},
        {"empty", "", 0},
        {"none", nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every line is filled again for each case, so that an overrun from line i would show up
        // as damage to line i + 1, which still holds the short text when it is checked.
        for (int32_t i = 0; i < pheromone::kHelpLines; ++i) item.set_help_line(i, "#short_help");
        for (int32_t i = 0; i < pheromone::kHelpLines; ++i) {
            item.set_help_line(i, c.text);
            EXPECT_EQ(std::char_traits<char16_t>::length(item.get_help_line(i)), c.length) << i;
            if (i + 1 < pheromone::kHelpLines) {
                EXPECT_EQ(std::u16string(item.get_help_line(i + 1)), u"Gathers food") << i;
            }
        }
        EXPECT_EQ(std::char_traits<char16_t>::length(item.get_title()), 255u);
    }

    // An index outside the six is ignored.
    item.set_help_line(0, "#short_help");
    item.set_help_line(-1, "#long_help");
    item.set_help_line(6, "#long_help");
    EXPECT_EQ(std::u16string(item.get_help_line(0)), u"Gathers food");
    EXPECT_EQ(item.get_help_line(6), nullptr);
}

TEST_F(PheromoneItem, HelpLinesWaitForAutohelpUnlessTheItemSaysOtherwise) {
    ConVar* autohelp = m_engine->console.FindVar("cl_autohelp");
    autohelp->SetIntValue(0);
    pheromone item(kTexts, nullptr);
    // The variable is consulted when the line is set. With cl_autohelp at 0 the text is not stored
    // at all, so the same line must be set again once the item no longer depends on it.
    item.set_help_line(2, "Carry it home");
    EXPECT_EQ(item.get_help_line(2)[0], u'\0');
    EXPECT_EQ(item.get_help_line_count(), 0);
    item.set_help_needs_autohelp(false);
    item.set_help_line(2, "Carry it home");
    EXPECT_EQ(std::u16string(item.get_help_line(2)), u"Carry it home");
    EXPECT_EQ(item.get_help_line_count(), 1);
    // The variable belongs to the process-wide list and not to the fake engine. Left at 0 it would
    // keep the help lines of later tests empty.
    autohelp->SetIntValue(1);
}

TEST_F(PheromoneItem, TextsAreMeasuredWithTheSchemeFont) {
    pheromone item(kTexts, nullptr);
    item.set_help_line(0, "ab");
    item.set_help_line(3, "abcd");
    item.set_title("abc");
    ASSERT_EQ(item.get_help_line_count(), 2);
    // The widest text and a space on each side.
    tessel::IScheme* scheme = m_engine->schemes.GetIScheme(m_engine->schemes.GetScheme("ClientScheme"));
    const HFont font = scheme->GetFont("Pheromone", true);
    // Adds up the three parts of each character's advance, independently of the item's own
    // measuring, so that the two can be compared.
    auto wide = [&](const char16_t* text) {
        int32_t total = 0;
        for (; *text; ++text) {
            int32_t a = 0, b = 0, c = 0;
            m_engine->surface.GetCharABCwide(font, *text, a, b, c);
            total += a + b + c;
        }
        return total;
    };
    // Guards the comparison below, which would hold trivially as 0 == 0 if the font had no widths.
    EXPECT_GT(wide(u"abcd"), 0);
    EXPECT_EQ(item.get_text_width(), wide(u"abcd") + 2 * wide(u" "));
}

TEST_F(PheromoneItem, TextsAreDrawnLiterallyAndOnlyWhereTheyBelong) {
    m_engine->localize.AddToken("help", u"%s%n%d");
    const int32_t tall = m_engine->surface.GetFontTall(
        m_engine->schemes.GetIScheme(m_engine->schemes.GetScheme("ClientScheme"))->GetFont("Pheromone", true));

    // Help lines alone, without a box, start at the centre.
    auto lines = Item(kTexts, 400.0f, 300.0f);
    lines->set_help_line(0, "#help");
    lines->set_help_line(2, "%x%p");
    size_t from = m_engine->surface.Log().size();
    lines->paint();
    std::vector<Text> texts = Texts(from);
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0].text, u"%s%n%d");
    EXPECT_EQ(texts[0].y, 300);
    EXPECT_EQ(texts[1].text, u"%x%p");
    EXPECT_EQ(texts[1].y, 300 + tall);
    EXPECT_EQ(texts[0].alpha, 255);

    // With an icon the title goes above it and the lines below.
    auto icon = Item(kTexts, 400.0f, 300.0f);
    icon->set_icon("sprites/icon");
    icon->set_title("Queen %s");
    icon->set_help_line(1, "Lays eggs");
    from = m_engine->surface.Log().size();
    icon->paint();
    texts = Texts(from);
    ASSERT_EQ(texts.size(), 2u);
    // The title and the lines keep 45 % of the half size clear on either side of the centre: 50 *
    // 0.45 = 22.5, truncated to 22. The title is raised by its own height as well, so that its
    // lower edge meets that gap.
    const int32_t r45 = static_cast<int32_t>(50 * 0.45f);
    EXPECT_EQ(texts[0].text, u"Queen %s");
    EXPECT_EQ(texts[0].y, 300 - tall - r45);
    EXPECT_EQ(texts[1].text, u"Lays eggs");
    EXPECT_EQ(texts[1].y, 300 + r45);

    // Disabled with an icon: neither title nor help lines.
    icon->set_enabled(false);
    from = m_engine->surface.Log().size();
    icon->paint();
    EXPECT_TRUE(Texts(from).empty());

    // Disabled without an icon: a lone title, dimmed; with lines nothing.
    auto plain = Item(kTexts, 400.0f, 300.0f);
    plain->set_title("Ant");
    plain->set_enabled(false);
    from = m_engine->surface.Log().size();
    plain->paint();
    texts = Texts(from);
    ASSERT_EQ(texts.size(), 1u);
    // Alone, the title is centred on the item by moving it up half its height. The sum is done in
    // floating point and truncated, which matters when the font height is odd.
    EXPECT_EQ(texts[0].y, static_cast<int32_t>(300.0f - static_cast<float>(tall) / 2.0f));
    EXPECT_EQ(texts[0].alpha, 64);
    plain->set_help_line(0, "Digs");
    from = m_engine->surface.Log().size();
    plain->paint();
    EXPECT_TRUE(Texts(from).empty());

    // Items that neither react nor talk draw no texts at all.
    auto mute = Item(0, 400.0f, 300.0f);
    mute->set_title("Ant");
    from = m_engine->surface.Log().size();
    mute->paint();
    EXPECT_TRUE(Texts(from).empty());
}

TEST_F(PheromoneItem, TheBoxGoesBehindTheHelpBlockOrTheTitleAndTextsWaitForTheGrowth) {
    const int32_t tall = m_engine->surface.GetFontTall(
        m_engine->schemes.GetIScheme(m_engine->schemes.GetScheme("ClientScheme"))->GetFont("Pheromone", true));
    auto fills = [&](size_t from) {
        std::vector<host::SurfaceOp> ops;
        const std::vector<host::SurfaceOp>& log = m_engine->surface.Log();
        for (size_t i = from; i < log.size(); ++i)
            if (log[i].kind == host::SurfaceOp::Kind::Fill) ops.push_back(log[i]);
        return ops;
    };
    // The same title and line are painted with and without the box flag. One box is filled either
    // way, but what it surrounds and where the line starts differ.
    for (int32_t flags : {kTexts | kHelpBox, kTexts}) {
        SCOPED_TRACE(flags);
        auto item = Item(flags, 400.0f, 300.0f);
        item->set_title("Ant");
        item->set_help_line(0, "Digs");
        const size_t from = m_engine->surface.Log().size();
        item->paint();
        const std::vector<Text> texts = Texts(from);
        ASSERT_EQ(texts.size(), 2u);
        // Title and one line make a block two lines high centred on 300, so its top is one line
        // height above the centre.
        const int32_t title_y = 300 - tall;  // a title over one line
        EXPECT_EQ(texts[0].y, title_y);
        const std::vector<host::SurfaceOp> boxes = fills(from);
        ASSERT_EQ(boxes.size(), 1u);
        if (flags & kHelpBox) {
            // Around title and line together, as wide as the widest text
            // and a space each side; the line follows the title directly.
            EXPECT_EQ(texts[1].y, title_y + tall);
            EXPECT_EQ(boxes[0].x1 - boxes[0].x0, item->get_text_width());
            EXPECT_EQ(boxes[0].y1 - boxes[0].y0, 2 * tall);
        } else {
            // Around the title alone, half a line taller than it.
            EXPECT_EQ(texts[1].y, title_y + static_cast<int32_t>(1.5f * static_cast<float>(tall)));
            EXPECT_LT(boxes[0].y0, title_y);
            EXPECT_GT(boxes[0].y1, title_y + tall);
        }
        EXPECT_EQ(boxes[0].colour.a, 128);
    }

    // While it grows, an item's texts wait until its alpha passes 160.
    auto growing = Item(kTexts, 400.0f, 300.0f);
    growing->set_title("Ant");
    // Closing at once and thinking hides the item first, so that the opening fades in from 0. A
    // new item would already be at full alpha and would show its title straight away.
    growing->close(0.0f);
    growing->think();
    growing->open(1.0f);
    // The value stays -1 until a paint draws a text, so an item that never shows its title within
    // the eight frames of the opening also fails the check below. Otherwise it holds the alpha of
    // the first frame with a text.
    int32_t shown_at = -1;
    for (int32_t frame = 0; frame < 8 && shown_at < 0; ++frame) {
        growing->think();
        const size_t from = m_engine->surface.Log().size();
        growing->paint();
        if (!Texts(from).empty()) shown_at = growing->get_alpha();
    }
    EXPECT_GT(shown_at, 160);
}

}  // namespace
