// The map overview: its settings file and picture, the centre and the two
// transforms, the console commands, the objects and player records and the
// events that change them, and what a paint draws for whom.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "frame/cliententitylist.h"
#include "game/player/qm_player.h"
#include "game/ui/mapoverview.h"
#include "game/ui/mode.h"
#include "game/world/c_game_rules.h"
#include "game/world/capture_point.h"
#include "game/world/player_resource.h"
#include "game/world/spots.h"
#include "game/world/structure.h"
#include "gameuiworld.h"
#include "lattice/keyvalues.h"
#include "support/filesandbox.h"
#include "support/testsupport.h"

namespace qmtest {
namespace {

// World (x, y) lands on map (x, 1024 - y): the picture's corner sits at
// world (0, 1024), one world unit per map unit.
constexpr const char* kPlainSettings =
    "\"hive\"\n{\n\"material\" \"overviews/hive\"\n\"pos_x\" \"0\"\n\"pos_y\" \"1024\"\n\"scale\" \"1\"\n}\n";

// Fixture that drives the shared overview panel through settings files in a sandbox, fired events,
// console commands and direct calls, and reads the outcome from its accessors or from the
// surface's draw log. Players, player resource and game rules belong to the fixture and are built
// only by the tests that need them; the panel itself is fetched, not owned.
class MapOverviewTest : public GameUiWorld {
protected:
    void SetUp() override {
        GameUiWorld::SetUp();
        m_sandbox = std::make_unique<FileSandbox>();
        // One square and one oblong picture, since the overview accepts only square ones. They are
        // registered before a settings file names them.
        AddTexture("overviews/hive", 64, 64);
        AddTexture("overviews/wide", 64, 32);
        m_overview = Get_MapOverview();
        ASSERT_NE(m_overview, nullptr);
        for (const char* name : {"overview_mode", "overview_zoom", "overview_alpha", "overview_locked",
                                 "mp_forcecamera"})
            Register(name);
        // Object lifetimes count from this instant: one added with 5 seconds to live ends at 105.
        m_engine->globals.curtime = 100.0f;
        m_engine->globals.maxClients = 16;
    }
    // Console variables are set back so that a value from one test does not reach the next. The
    // local player is cleared and the entities leave the list before m_players is emptied, because
    // both refer to objects that the vector owns.
    void TearDown() override {
        Run("overview_alpha 1.0");
        Run("overview_locked 1");
        Run("mp_forcecamera 0");
        C_BasePlayer::SetLocalPlayer(nullptr);
        for (auto& p : m_players) ClientEntityList().RemoveEntityByHandle(p->GetOwnHandle());
        m_players.clear();
        m_resource.reset();
        m_rules.reset();
        m_sandbox.reset();
        GameUiWorld::TearDown();
    }

    void AddTexture(const char* name, int32_t wide, int32_t tall) {
        // Four bytes per pixel, all of the same value: the 64 by 32 picture takes 8192 bytes. The
        // tests look at a texture's size and identity, not at its content.
        std::vector<uint8_t> rgba(static_cast<size_t>(wide) * static_cast<size_t>(tall) * 4, 200);
        ASSERT_TRUE(m_engine->surface.AddGeneratedTexture(name, wide, tall, rgba));
    }

    // Settings for `map`, loaded as the event would.
    void LoadMap(const char* map, const std::string& settings) {
        m_sandbox->Write(std::string("resource/overviews/") + map + ".txt", settings);
        m_overview->SetMap(map, true);
    }

    // Sets the zoom at once through the panel's data message, without the animation that
    // overview_zoom starts. The KeyValues stay with this helper, which releases them with Destroy
    // after the call.
    void SetZoom(float zoom) {
        KeyValues* data = new KeyValues("data", "zoom", 0);
        data->SetFloat("zoom", zoom);
        m_overview->SetData(data);
        data->Destroy();
    }

    // Values travel as text, as in {"index", "3"}. A failed assertion here leaves only this
    // helper, so the calling test goes on.
    void Fire(const char* name, const std::vector<std::pair<std::string, std::string>>& values) {
        ASSERT_TRUE(m_engine->gameEvents.FireFromServer(name, values));
    }

    // A game player entity in `slot` at world (x, y), seen by the resource
    // as connected and alive in `team`.
    c_qm_player& AddPlayer(int32_t slot, int32_t team, int32_t playerClass, float x, float y, int32_t health = 100) {
        // The resource appears with the first player, so a test that adds none runs without one.
        if (!m_resource) m_resource = std::make_unique<c_player_resource>();
        // Each player has its own allocation, so the returned reference stays good when a later
        // call makes the vector grow. The vector is in order of adding, not of slot.
        m_players.push_back(std::make_unique<c_qm_player>());
        c_qm_player& p = *m_players.back();
        p.index = slot;
        ClientEntityList().AddNetworkableEntity(static_cast<IClientUnknown*>(&p), slot);
        p.m_iTeamNum = team;
        p.m_current_class = playerClass;
        p.m_status = 5;
        p.m_iHealth = health;
        p.m_iMaxHealth = 100;
        p.SetWorldPosition(Vector(x, y, 0.0f));
        p.SetDormantState(false);
        // These arrays are indexed by entity slot. A test that wants a dead or spotted player
        // changes the slot's entry after this call.
        m_resource->m_bConnected[slot] = 1;
        m_resource->m_bAlive[slot] = 1;
        m_resource->m_iTeam[slot] = team;
        return p;
    }

    // The large map over a 1024 x 768 screen at zoom 1, centred, so map
    // point (x, y) is drawn at (512 + (x - 512) * 0.75, 384 + (y - 512) * 0.75).
    void LargeMap() {
        LoadMap("hive", kPlainSettings);
        m_overview->SetMode(CMapOverview::kModeLarge);
        // The zoom comes last, so it holds whatever the mode change did to it.
        SetZoom(1.0f);
    }

    // Starting a new frame first leaves only this paint's operations in the result, which lets a
    // test paint several times and count each paint on its own. The result is a copy in drawing
    // order, so a later entry lies over an earlier one.
    std::vector<host::SurfaceOp> PaintOps() {
        m_engine->surface.BeginFrame();
        m_overview->Paint();
        return m_engine->surface.Log();
    }

    // Picks the textured quads drawn with one texture. Icons differ by class and state, so the
    // number of hits tells how often that kind of mark was drawn.
    static std::vector<host::SurfaceOp> WithTexture(const std::vector<host::SurfaceOp>& ops, int32_t texture) {
        std::vector<host::SurfaceOp> out;
        for (const host::SurfaceOp& op : ops)
            if (op.kind == host::SurfaceOp::Kind::Textured && op.texture == texture) out.push_back(op);
        return out;
    }
    // Matches red, green and blue and leaves alpha out, so a bar is found however transparent it
    // is drawn.
    static std::vector<host::SurfaceOp> Fills(const std::vector<host::SurfaceOp>& ops, uint8_t r, uint8_t g,
                                              uint8_t b) {
        std::vector<host::SurfaceOp> out;
        for (const host::SurfaceOp& op : ops)
            if (op.kind == host::SurfaceOp::Kind::Fill && op.colour.r == r && op.colour.g == g && op.colour.b == b)
                out.push_back(op);
        return out;
    }

    std::unique_ptr<FileSandbox> m_sandbox;
    // Borrowed from Get_MapOverview; TearDown leaves it alone.
    CMapOverview* m_overview = nullptr;
    std::unique_ptr<c_player_resource> m_resource;
    // Set only by the capture-point test, where Get_GameRules must return this object.
    std::unique_ptr<c_game_rules> m_rules;
    std::vector<std::unique_ptr<c_qm_player>> m_players;
};

// ---- Settings and picture ---------------------------------------------------

TEST_F(MapOverviewTest, TheSettingsFilePlacesASquarePicture) {
    LoadMap("hive",
            "\"hive\"\n{\n\"material\" \"overviews/hive\"\n\"pos_x\" \"-300\"\n\"pos_y\" \"500\"\n"
            "\"scale\" \"2.5\"\n\"rotate\" \"1\"\n\"zoom\" \"1.5\"\n}\n");
    EXPECT_STREQ(m_overview->MapName(), "hive");
    EXPECT_NE(m_overview->MapTexture(), -1);
    EXPECT_EQ(m_overview->OriginX(), -300.0f);
    EXPECT_EQ(m_overview->OriginY(), 500.0f);
    EXPECT_EQ(m_overview->Scale(), 2.5f);
    EXPECT_TRUE(m_overview->IsRotated());
    // The zoom in the settings becomes the full zoom, the one at which the whole picture fits the
    // panel and from which the centre limits are worked out.
    EXPECT_EQ(m_overview->FullZoom(), 1.5f);

    // The event loads only a map the settings do not already hold.
    const int32_t texture = m_overview->MapTexture();
    Fire("game_newmap", {{"mapname", "hive"}});
    EXPECT_EQ(m_overview->MapTexture(), texture);
}

TEST_F(MapOverviewTest, ANonSquareOrMissingPictureLeavesNoMapTexture) {
    SpewCapture spew;
    // The picture is 64 by 32. The material exists, so it is the shape that makes the load end
    // without a texture.
    LoadMap("wide", "\"wide\"\n{\n\"material\" \"overviews/wide\"\n}\n");
    EXPECT_EQ(m_overview->MapTexture(), -1);
    EXPECT_NE(spew.AllText().find("Error! CMapOverview::SetMap: map image must be a square.\n"), std::string::npos);

    // Cleared so that the search below sees only what the second load prints.
    spew.Clear();
    // No file was written for this name, so the event reaches the missing-file branch and names
    // the path it tried.
    Fire("game_newmap", {{"mapname", "nowhere"}});
    EXPECT_EQ(m_overview->MapTexture(), -1);
    EXPECT_NE(spew.AllText().find("Error! CMapOverview::SetMap: couldn't load file resource/overviews/nowhere.txt.\n"),
              std::string::npos);
}

// A map name reaches a path: names that would leave the overview folder load
// nothing, even where a file lies at the place they point to.
TEST_F(MapOverviewTest, MapNamesThatLeaveTheOverviewFolderLoadNothing) {
    // A readable settings file sits where "../secret" would lead, so an empty result comes from
    // refusing the name and not from a missing file. The second file lies in a subfolder and is
    // meant to load.
    m_sandbox->Write("resource/secret.txt", kPlainSettings);
    m_sandbox->Write("resource/overviews/sub/hive.txt", kPlainSettings);
    const char* refused[] = {"../secret", "sub/../../secret", "..\\secret", "c:secret", "/secret", "\\secret", ".."};
    for (const char* name : refused) {
        SCOPED_TRACE(name);
        // A good map goes in before each refused name. The empty name and the −1 afterwards are
        // then the work of this event and not left over from the previous round.
        LoadMap("hive", kPlainSettings);
        ASSERT_NE(m_overview->MapTexture(), -1);
        Fire("game_newmap", {{"mapname", name}});
        EXPECT_STREQ(m_overview->MapName(), "");
        EXPECT_EQ(m_overview->MapTexture(), -1);
    }
    // A slash alone is no reason to refuse: a subfolder below the overview folder is still inside
    // it.
    Fire("game_newmap", {{"mapname", "sub/hive"}});
    EXPECT_STREQ(m_overview->MapName(), "sub/hive");
    EXPECT_NE(m_overview->MapTexture(), -1);
}

// ---- Centre, transforms, size --------------------------------------------------

TEST_F(MapOverviewTest, TheCentreStaysWhereThePictureFillsThePanel) {
    LoadMap("hive", kPlainSettings);  // full zoom 1
    struct Case {
        float zoom, x, y, cx, cy;
    };
    // The centre keeps half the visible span away from each edge. With full zoom 1 and zoom 3 that
    // half is 1024 / 6 = 170.67, cut to 170, so both coordinates stay within 170 and 854; at zoom
    // 2 the limits are 256 and 768. At zoom 1 or less the whole picture is visible and the centre
    // is held at 512.
    const Case cases[] = {
        {3.0f, 0.0f, 0.0f, 170.0f, 170.0f},       {3.0f, 1000.0f, 900.0f, 854.0f, 854.0f},
        {3.0f, 500.0f, 300.0f, 500.0f, 300.0f},   {3.0f, 170.0f, 854.0f, 170.0f, 854.0f},
        {1.0f, 10.0f, 1000.0f, 512.0f, 512.0f},   {0.5f, 900.0f, 100.0f, 512.0f, 512.0f},
        {2.0f, 0.0f, 1024.0f, 256.0f, 768.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.zoom) + " " + std::to_string(c.x) + "," + std::to_string(c.y));
        SetZoom(c.zoom);
        m_overview->SetCenter(c.x, c.y);
        EXPECT_EQ(m_overview->CenterX(), c.cx);
        EXPECT_EQ(m_overview->CenterY(), c.cy);
    }
    // With no zoom at all nothing is clamped.
    SetZoom(0.0f);
    // Both values lie outside the picture's 0 to 1024 and are kept as given.
    m_overview->SetCenter(-50.0f, 2000.0f);
    EXPECT_EQ(m_overview->CenterX(), -50.0f);
    EXPECT_EQ(m_overview->CenterY(), 2000.0f);
}

TEST_F(MapOverviewTest, WorldToMapFollowsOriginAndScale) {
    LoadMap("hive", "\"hive\"\n{\n\"material\" \"overviews/hive\"\n\"pos_x\" \"1000\"\n\"pos_y\" \"2000\"\n"
                    "\"scale\" \"4\"\n}\n");
    // x is (1400 − 1000) / 4 = 100. y is (1600 − 2000) / −4 = 100: a point below the corner in the
    // world gets a positive map y.
    const Vector map = m_overview->WorldToMap(Vector(1400.0f, 1600.0f, 77.0f));
    EXPECT_FLOAT_EQ(map.x, 100.0f);
    EXPECT_FLOAT_EQ(map.y, 100.0f);  // world y grows up the picture

    // A scale of 0 keeps the differences as they are.
    LoadMap("flat", "\"flat\"\n{\n\"material\" \"overviews/hive\"\n\"pos_x\" \"1000\"\n\"pos_y\" \"2000\"\n"
                    "\"scale\" \"0\"\n}\n");
    // Without a scale the y difference also keeps its sign: 1600 − 2000 = −400, where the scaled
    // case above turned it over.
    const Vector flat = m_overview->WorldToMap(Vector(1400.0f, 1600.0f, 0.0f));
    EXPECT_FLOAT_EQ(flat.x, 400.0f);
    EXPECT_FLOAT_EQ(flat.y, -400.0f);
}

TEST_F(MapOverviewTest, MapToPanelTurnsWithTheMapOrTheFollowedView) {
    const std::string rotated =
        "\"turned\"\n{\n\"material\" \"overviews/hive\"\n\"rotate\" \"1\"\n}\n";
    struct Case {
        const char* name;
        bool rotated;
        bool followAngle;
        float viewAngle;
        float px, py;  // where map (612, 512) is drawn
    };
    // 100 map units east of the centre are 75 pixels at zoom 1 on a 768-pixel
    // panel height.
    const Case cases[] = {
        {"plain", false, false, 0.0f, 587.0f, 384.0f},
        {"rotated", true, false, 0.0f, 512.0f, 459.0f},
        {"following view 90 on a rotated map", true, true, 90.0f, 587.0f, 384.0f},
        {"following view 180", false, true, 180.0f, 512.0f, 459.0f},
    };
    // On a locked map the turn is 90 degrees if the settings say rotate, otherwise none. When the
    // map follows the view, the turn is the view angle less 90 and the rotate setting drops out:
    // 90 gives no turn even on the rotated map, and 180 gives a quarter turn. A quarter turn
    // carries the point from 75 pixels right of the middle to 75 pixels below it, (512, 459).
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.rotated)
            LoadMap("turned", rotated);
        else
            LoadMap("hive", kPlainSettings);
        m_overview->SetMode(CMapOverview::kModeLarge);
        SetZoom(1.0f);
        Run(c.followAngle ? "overview_locked 0" : "overview_locked 1");
        // Centre and view angle are set after the update, so the values given here are the ones
        // the transform uses.
        m_overview->Update();
        m_overview->SetCenter(512.0f, 512.0f);
        m_overview->SetViewAngle(c.viewAngle);
        const Vector p = m_overview->MapToPanel(Vector(612.0f, 512.0f, 0.0f));
        EXPECT_NEAR(p.x, c.px, 1e-3f);
        EXPECT_NEAR(p.y, c.py, 1e-3f);
        // The map's centre is the pivot, so it stays in the middle of the panel for each turn.
        const Vector middle = m_overview->MapToPanel(Vector(512.0f, 512.0f, 0.0f));
        EXPECT_NEAR(middle.x, 512.0f, 1e-3f);
        EXPECT_NEAR(middle.y, 384.0f, 1e-3f);
    }
    // The panel is still large, 1024 by 768, from the last case. Zero counts as inside and the
    // width itself as outside, so a point at x = 1024 is already off the panel.
    EXPECT_TRUE(m_overview->IsInPanel(Vector(0.0f, 0.0f, 0.0f)));
    EXPECT_FALSE(m_overview->IsInPanel(Vector(1024.0f, 10.0f, 0.0f)));
    EXPECT_FALSE(m_overview->IsInPanel(Vector(10.0f, -0.5f, 0.0f)));
}

TEST_F(MapOverviewTest, TheModesPlaceThePanelAndShowIt) {
    float x, y, w, h;
    // Bounds are kept as fractions and GetRect cuts them to whole pixels. Two rows of 480 on a
    // 768-pixel screen are 3.2, so x is 764.8, reported as 764, and a height of 192.048 is
    // reported as 192.
    m_overview->SetMode(CMapOverview::kModeSmall);
    EXPECT_TRUE(m_overview->IsVisible());
    m_overview->GetPanelBounds(x, y, w, h);
    // A quarter of the width; the margin is 2 rows of 480 from top and right.
    EXPECT_FLOAT_EQ(w, 256.0f);
    EXPECT_FLOAT_EQ(h, 256.0f * 0.7501875f);
    EXPECT_FLOAT_EQ(x, 1024.0f - 256.0f - 3.2f);
    EXPECT_FLOAT_EQ(y, 3.2f);
    int32_t px, py, pw, ph;
    m_overview->GetRect(px, py, pw, ph);
    EXPECT_EQ(px, 764);
    EXPECT_EQ(py, 3);
    EXPECT_EQ(pw, 256);
    EXPECT_EQ(ph, 192);

    // The large mode covers the whole screen and, with no local player here, follows entity 0,
    // which means nobody.
    m_overview->SetMode(CMapOverview::kModeLarge);
    m_overview->GetRect(px, py, pw, ph);
    EXPECT_EQ(px, 0);
    EXPECT_EQ(pw, 1024);
    EXPECT_EQ(ph, 768);
    EXPECT_EQ(m_overview->GetFollowEntity(), 0);

    // An unknown mode is stored but neither shows nor hides, nor moves.
    m_overview->SetMode(7);
    EXPECT_EQ(m_overview->GetMode(), 7);
    EXPECT_TRUE(m_overview->IsVisible());
    // The width is still that of the large mode set before, so the unknown mode left the bounds
    // alone.
    m_overview->GetRect(px, py, pw, ph);
    EXPECT_EQ(pw, 1024);

    m_overview->SetMode(CMapOverview::kModeOff);
    EXPECT_FALSE(m_overview->IsVisible());
}

// ---- Commands ------------------------------------------------------------------

TEST_F(MapOverviewTest, OverviewModeCyclesWithoutAnArgumentAndSetsWithOne) {
    // The cycle below counts from off, so the first bare command must lead to the small map.
    ASSERT_EQ(m_overview->GetMode(), CMapOverview::kModeOff);
    // Each bare command steps on by one and wraps after the large mode: off, small, large, off
    // again.
    const int32_t expected[] = {1, 2, 0, 1};
    for (int32_t mode : expected) {
        Run("overview_mode");
        EXPECT_EQ(m_overview->GetMode(), mode);
        EXPECT_EQ(m_overview->IsVisible(), mode != 0);
    }
    Run("overview_mode 2");
    EXPECT_EQ(m_overview->GetMode(), 2);
    Run("overview_mode 0");
    EXPECT_EQ(m_overview->GetMode(), 0);
    EXPECT_FALSE(m_overview->IsVisible());
}

TEST_F(MapOverviewTest, OverviewZoomAnimatesTheZoomAbsolutelyOrRelatively) {
    tessel::AnimationController* animator = m_viewport->GetAnimationController();
    ASSERT_NE(animator, nullptr);
    ASSERT_EQ(m_overview->GetZoom(), 3.0f);
    // Time goes to the animator as absolute instants. Stepping it to 10 before the command fixes
    // where the animation starts.
    animator->AdvanceTime(10.0f);
    // "rel" multiplies the current zoom, so the target is 3 × 2 = 6, reached in one second.
    // Halfway, at 10.5, the value is 3 + 3 × 0.5 = 4.5.
    Run("overview_zoom 2 1 rel");
    animator->AdvanceTime(10.5f);
    EXPECT_NEAR(m_overview->GetZoom(), 4.5f, 1e-3f);
    animator->AdvanceTime(11.0f);
    EXPECT_FLOAT_EQ(m_overview->GetZoom(), 6.0f);

    // Without a time it is there at the next step; without "rel" the value
    // is taken as it is.
    Run("overview_zoom 1.5");
    animator->AdvanceTime(11.01f);
    EXPECT_FLOAT_EQ(m_overview->GetZoom(), 1.5f);
    Run("overview_zoom");  // no argument: nothing
    animator->AdvanceTime(12.0f);
    EXPECT_FLOAT_EQ(m_overview->GetZoom(), 1.5f);
}

// ---- Objects and events --------------------------------------------------------

TEST_F(MapOverviewTest, ObjectOperationsActOnTheirIdOnly) {
    // The player must be in place before the object that names slot 5, because the object takes
    // its team from that entity.
    AddPlayer(5, 3, 8, 0.0f, 0.0f);
    const int32_t loose = m_overview->AddObject("sprites/flag", 0, -1.0f);
    const int32_t owned = m_overview->AddObject("sprites/flag", 5, 0.0f);
    EXPECT_EQ(loose, 0);
    EXPECT_EQ(owned, 1);
    // Both pointers look straight into the overview's records, so the later checks see each change
    // without another lookup. After the removal below the test searches by id again and no longer
    // uses them.
    const CMapOverview::MapObject* a = m_overview->FindObject(loose);
    const CMapOverview::MapObject* b = m_overview->FindObject(owned);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->team, 0);
    EXPECT_EQ(a->size, 420.0f);
    EXPECT_EQ(b->team, 3);
    EXPECT_EQ(b->size, 315.0f);
    EXPECT_EQ(a->icon, b->icon);  // one texture per name
    EXPECT_STREQ(m_overview->TextureName(a->icon), "sprites/flag");
    EXPECT_EQ(a->status, -1.0f);
    // A negative time to live is stored as an end time of −1, which marks an object that does not
    // expire.
    EXPECT_EQ(a->endTime, -1.0f);

    m_overview->SetObjectText(loose, "a text far longer than thirty-one bytes", Color(1, 2, 3, 4));
    // The text buffer holds 31 bytes and a terminator; the rest is cut off.
    EXPECT_EQ(std::string(a->text), std::string("a text far longer than thirty-one bytes").substr(0, 31));
    // A null text empties the field, so the object stays but loses its label.
    m_overview->SetObjectText(loose, nullptr, Color(1, 2, 3, 4));
    EXPECT_STREQ(a->text, "");
    m_overview->SetObjectPosition(loose, Vector(1.0f, 2.0f, 3.0f), QAngle(0.0f, 30.0f, 0.0f));
    EXPECT_EQ(a->position.y, 2.0f);
    // The yaw is stored turned by a quarter: 30 − 90 = −60.
    EXPECT_EQ(a->angles.y, -60.0f);
    m_overview->SetObjectStatus(loose, 0.25f, Color(9, 9, 9, 9));
    EXPECT_EQ(a->status, 0.25f);

    // Operations on an id no object has change nothing.
    m_overview->SetObjectStatus(99, 0.5f, Color());
    m_overview->SetObjectIcon(99, "x", 1.0f);
    m_overview->RemoveObject(99);
    EXPECT_EQ(m_overview->ObjectCount(), 2);
    m_overview->RemoveObject(loose);
    EXPECT_EQ(m_overview->FindObject(loose), nullptr);
    EXPECT_NE(m_overview->FindObject(owned), nullptr);
}

TEST_F(MapOverviewTest, RoundStartNewMapsAndExpiredObjectsAreRemoved) {
    m_overview->AddObject("a", 0, 5.0f);  // ends at 105
    m_overview->AddObject("b", 0, -1.0f);
    m_overview->AddObject("c", 0, 20.0f);
    // Half a second past the first object's end. The second has no end, and the third lasts until
    // 120.
    m_engine->globals.curtime = 105.5f;
    m_overview->UpdateObjects();
    ASSERT_EQ(m_overview->ObjectCount(), 2);
    // ObjectAt takes a position, not an id. The remaining objects move down to positions 0 and 1
    // but keep ids 1 and 2, so an id held by other code still finds its object.
    EXPECT_EQ(m_overview->ObjectAt(0).id, 1);
    EXPECT_EQ(m_overview->ObjectAt(1).id, 2);

    // The object without an end time goes as well: a new round clears the list whatever the
    // lifetimes.
    Fire("round_start", {});
    EXPECT_EQ(m_overview->ObjectCount(), 0);
    m_overview->AddObject("d", 0, -1.0f);
    // No settings file exists for this map, yet the objects are cleared all the same.
    Fire("game_newmap", {{"mapname", "other"}});
    EXPECT_EQ(m_overview->ObjectCount(), 0);
}

TEST_F(MapOverviewTest, PlayerEventsFillTheRecordsWithinTheirBounds) {
    Fire("player_connect", {{"index", "3"}, {"userid", "42"}, {"name", "A name much longer than thirty-two bytes"}});
    // The reference stays bound to record 3, so the checks below read the record as each event
    // leaves it. Connecting uses the event's index directly, while the name is cut to 31 bytes and
    // a terminator.
    const CMapOverview::PlayerRecord& record = m_overview->PlayerAt(3);
    EXPECT_EQ(record.userid, 42);
    EXPECT_EQ(std::string(record.name), std::string("A name much longer than thirty-two bytes").substr(0, 31));

    // From here on the record is found by its userid; these events carry no index.
    Fire("player_team", {{"userid", "42"}, {"team", "3"}});
    EXPECT_EQ(record.team, 3);
    EXPECT_EQ(record.textColor, Color(255, 255, 255, 255));
    Fire("player_spawn", {{"userid", "42"}});
    EXPECT_EQ(record.health, 100);
    Fire("player_info", {{"index", "3"}, {"userid", "42"}, {"name", "renamed"}});
    EXPECT_STREQ(record.name, "renamed");
    EXPECT_EQ(record.team, 3);  // info leaves team and health
    EXPECT_EQ(record.health, 100);
    Fire("player_death", {{"userid", "42"}});
    EXPECT_EQ(record.health, 0);
    Fire("player_spawn", {{"userid", "7"}});  // nobody's
    EXPECT_EQ(record.health, 0);

    // Indexes past the 80 records are ignored; a missing name is "unknown".
    Fire("player_connect", {{"index", "80"}, {"userid", "43"}, {"name", "x"}});
    Fire("player_connect", {{"index", "255"}, {"userid", "44"}, {"name", "y"}});
    for (int32_t i = 0; i < CMapOverview::kMaxPlayers; ++i) {
        EXPECT_NE(m_overview->PlayerAt(i).userid, 43);
        EXPECT_NE(m_overview->PlayerAt(i).userid, 44);
    }
    // 79 is the last valid index. The event brings no name at all, which is a different case from
    // an empty one.
    Fire("player_connect", {{"index", "79"}, {"userid", "45"}});
    EXPECT_STREQ(m_overview->PlayerAt(79).name, "unknown");

    // Disconnecting empties the record and its userid, so later events for 42 no longer find it.
    Fire("player_disconnect", {{"userid", "42"}});
    EXPECT_EQ(record.userid, 0);
    EXPECT_STREQ(record.name, "");
    EXPECT_EQ(record.team, 0);
}

TEST_F(MapOverviewTest, TheRefreshTakesPlayersFromTheResourcesAndFollowsTheLocalPlayer) {
    LargeMap();
    c_qm_player& local = AddPlayer(1, 2, 2, 300.0f, 700.0f);
    C_BasePlayer::SetLocalPlayer(&local);
    // Alive by its own health of 40, but marked dead in the resource on the next line, to show
    // which of the two decides.
    AddPlayer(2, 3, 9, 600.0f, 600.0f, 40);
    m_resource->m_bAlive[2] = 0;
    m_overview->UpdatePlayers();
    // Entity slots start at 1 and records at 0, so the player in slot 2 fills record 1.
    const CMapOverview::PlayerRecord& enemy = m_overview->PlayerAt(1);
    EXPECT_EQ(enemy.index, 2);
    EXPECT_EQ(enemy.team, 3);
    EXPECT_EQ(enemy.health, 0);  // not alive in the resources
    EXPECT_EQ(enemy.maxHealth, 100);
    // Classes run seven to a team, so termite class 9 is the team's second, 9 − 7 = 2, and takes
    // icon 2, just as ant class 2 does in its own set.
    EXPECT_EQ(enemy.icon, m_overview->Icons().termite[2]);  // soldier
    EXPECT_EQ(enemy.position.x, 600.0f);
    EXPECT_EQ(m_overview->PlayerAt(0).icon, m_overview->Icons().ant[2]);
    EXPECT_EQ(m_overview->PlayerAt(5).team, 1);  // an empty slot

    // The small map follows the local player after the update.
    m_overview->SetMode(CMapOverview::kModeSmall);
    EXPECT_EQ(m_overview->GetFollowEntity(), 1);
    // Reset asks for a fresh update, and Update clears that request once it has run.
    m_overview->Reset();
    EXPECT_TRUE(m_overview->NeedsUpdate());
    m_overview->Update();
    EXPECT_FALSE(m_overview->NeedsUpdate());
    // At zoom 3 the centre may lie between 170 and 854. The player's map point, (300, 324), is
    // within that, so the clamp leaves it alone and the comparison can be exact.
    SetZoom(3.0f);
    m_overview->UpdateFollowEntity();
    EXPECT_NEAR(m_overview->CenterX(), 300.0f, 1e-3f);
    EXPECT_NEAR(m_overview->CenterY(), 1024.0f - 700.0f, 1e-2f);

    // Watching another player in eye or chase view follows that player; in
    // any other observer mode the map stays with the local player.
    c_qm_player& watched = *m_players[1];
    // The target is held as a handle to the entity list, so the watched player must still be
    // listed there when the update looks it up.
    local.m_hObserverTarget = watched.GetOwnHandle();
    struct Case {
        int32_t mode, follow;
    };
    for (const Case& c : {Case{3, 2}, Case{4, 2}, Case{5, 1}, Case{0, 1}}) {
        SCOPED_TRACE(c.mode);
        local.m_iObserverMode = c.mode;
        // The followed entity is worked out during the update, so each change of observer mode
        // needs one before it shows.
        m_overview->Update();
        EXPECT_EQ(m_overview->GetFollowEntity(), c.follow);
    }
}

// ---- Drawing -------------------------------------------------------------------

TEST_F(MapOverviewTest, ATeamMateGetsAHalfGreenBarAndAnEnemyNone) {
    LargeMap();
    c_qm_player& local = AddPlayer(1, 2, 2, 300.0f, 300.0f);
    C_BasePlayer::SetLocalPlayer(&local);
    // Half of the maximum health of 100, which gives the bar its 1:2 proportion below.
    AddPlayer(2, 2, 1, 500.0f, 500.0f, 50);
    AddPlayer(3, 3, 9, 700.0f, 700.0f, 30);
    m_resource->m_busted[3] = 0x1;  // the ants see this termite
    Run("mp_forcecamera 1");        // names and health only for team mates

    // The three players have different icons, so the counts tell them apart: the mate is ant class
    // 1, the local player ant class 2, the enemy a termite.
    const std::vector<host::SurfaceOp> ops = PaintOps();
    EXPECT_EQ(WithTexture(ops, m_overview->Icons().ant[1]).size(), 1u);      // the mate
    EXPECT_EQ(WithTexture(ops, m_overview->Icons().termite[2]).size(), 1u);  // the enemy
    EXPECT_EQ(WithTexture(ops, m_overview->Icons().ant[2]).size(), 1u);      // the own marker
    const auto green = Fills(ops, 0, 255, 0);
    const auto black = Fills(ops, 0, 0, 0);
    // A bar is a black ground with a green part over it. One of each means one bar on the map, so
    // the enemy, though drawn, has none.
    ASSERT_EQ(green.size(), 1u);
    ASSERT_EQ(black.size(), 1u);
    // Both start at the same left edge and the ground is twice as wide as the green part: 50 of
    // 100.
    EXPECT_EQ(green[0].x0, black[0].x0);
    EXPECT_GT(black[0].x1 - black[0].x0, 0);
    EXPECT_EQ((black[0].x1 - black[0].x0), 2 * (green[0].x1 - green[0].x0));
    EXPECT_TRUE(Fills(ops, 255, 0, 0).empty());
}

TEST_F(MapOverviewTest, WhoIsDrawnFollowsForceCameraAndBusting) {
    LargeMap();
    c_qm_player& local = AddPlayer(1, 2, 2, 300.0f, 300.0f);
    C_BasePlayer::SetLocalPlayer(&local);
    AddPlayer(2, 2, 1, 500.0f, 500.0f);
    AddPlayer(3, 3, 9, 700.0f, 700.0f);
    struct Case {
        const char* forceCamera;
        int32_t busted;
        bool mate, enemy;
    };
    // The busted value is a set of bits, one for each team that has spotted the player; 0x1
    // belongs to the ants and shows the enemy, 0x2 belongs to another team and does not. With
    // mp_forcecamera 2 even team mates and spotted enemies vanish, and just the own marker is
    // left.
    const Case cases[] = {
        {"0", 0x0, true, false}, {"0", 0x1, true, true},   {"0", 0x2, true, false},
        {"1", 0x1, true, true},  {"2", 0x1, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("mp_forcecamera ") + c.forceCamera + " busted " + std::to_string(c.busted));
        Run((std::string("mp_forcecamera ") + c.forceCamera).c_str());
        // Written straight into the resource for slot 3, so the next paint picks it up with no
        // event in between.
        m_resource->m_busted[3] = c.busted;
        const std::vector<host::SurfaceOp> ops = PaintOps();
        EXPECT_EQ(WithTexture(ops, m_overview->Icons().ant[1]).size(), c.mate ? 1u : 0u);
        EXPECT_EQ(WithTexture(ops, m_overview->Icons().termite[2]).size(), c.enemy ? 1u : 0u);
        EXPECT_EQ(WithTexture(ops, m_overview->Icons().ant[2]).size(), 1u);  // own marker always
    }
}

TEST_F(MapOverviewTest, ACapturePointHalfTakenShowsBothTeamsIcons) {
    LargeMap();
    c_qm_player& local = AddPlayer(1, 2, 2, 300.0f, 300.0f);
    C_BasePlayer::SetLocalPlayer(&local);
    m_rules = std::make_unique<c_game_rules>();
    // Mode 1 is the capture-point game: points are drawn and resource spots are left out.
    m_rules->m_game_mode = 1;
    resource_spot spot;  // not drawn in the capture-point game
    spot.SetWorldPosition(Vector(400.0f, 400.0f, 0.0f));
    capture_point_queen point;
    point.SetWorldPosition(Vector(512.0f, 512.0f, 0.0f));
    point.m_iTeamNum = 2;
    point.m_capture_team = 3;
    point.m_percentage = 0.5f;
    g_capture_points.Insert(0, &point);
    // The list keeps a pointer to a local object. This guard is declared after the point, so it
    // empties the list before the point is destroyed, even when a failed assertion leaves the test
    // early.
    struct Leave {
        ~Leave() { g_capture_points.ClearNodes(); }
    } leave;
    ASSERT_EQ(Get_GameRules(), m_rules.get());

    const std::vector<host::SurfaceOp> ops = PaintOps();
    // Positions in the log stand for drawing order, so comparing the two shows which icon covers
    // the other.
    int32_t owner = -1, taker = -1, owners = 0, takers = 0;
    for (size_t i = 0; i < ops.size(); ++i) {
        if (ops[i].kind != host::SurfaceOp::Kind::Textured) continue;
        // The icons are ordered by team, starting at team 2: the ants have entry 0, the termites
        // entry 1.
        if (ops[i].texture == m_overview->Icons().capturePoint[0]) owner = static_cast<int32_t>(i), ++owners;
        if (ops[i].texture == m_overview->Icons().capturePoint[1]) taker = static_cast<int32_t>(i), ++takers;
    }
    ASSERT_EQ(owners, 1);
    ASSERT_EQ(takers, 1);
    EXPECT_EQ(ops[owner].colour.a, 255);
    // The capturing team's icon fades in with progress: 0.5 × 255 = 127.5, cut to 127. The owner's
    // icon below it stays opaque.
    EXPECT_EQ(ops[taker].colour.a, 127);
    EXPECT_LT(owner, taker);  // the capturing team's icon over the owner's
    EXPECT_TRUE(WithTexture(ops, m_overview->Icons().resourceLocked).empty());

    // Untouched and fully taken points show one icon each.
    for (float progress : {0.0f, 1.0f}) {
        // At full progress only the capturing team's icon is drawn, although m_iTeamNum still
        // names the old owner.
        point.m_percentage = progress;
        const std::vector<host::SurfaceOp> again = PaintOps();
        EXPECT_EQ(WithTexture(again, m_overview->Icons().capturePoint[0]).size(), progress == 0.0f ? 1u : 0u);
        EXPECT_EQ(WithTexture(again, m_overview->Icons().capturePoint[1]).size(), progress == 1.0f ? 1u : 0u);
    }
}

TEST_F(MapOverviewTest, ASpotLockedForTheAntsIsDimForAnAntAndPulsesForATermite) {
    LargeMap();
    resource_spot spot;
    spot.SetWorldPosition(Vector(512.0f, 512.0f, 0.0f));
    // Each team has its own state for the same spot: 0 is locked, 1 is open and 2 is captured.
    // What is drawn therefore depends on the local player's team.
    spot.m_ant_state = 0;
    spot.m_termite_state = 1;
    spot.m_wasp_state = 2;
    struct Case {
        int32_t team;
        float now;
        bool locked;
        float width;  // 2 x 420 world units at 0.75 pixels each, times the pulse
    };
    const Case cases[] = {
        {2, 100.0f, true, 630.0f},
        {3, 100.0f, false, 630.0f},
        {3, 100.25f, false, 567.0f},  // the pulse at its lowest, 0.9
        {4, 100.0f, false, 0.0f},     // captured for the wasps: not drawn
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.team);
        // Each case needs a local player of another team in the same slot. The old one is released
        // in the same order as in TearDown: local pointer, entity list, then the object.
        C_BasePlayer::SetLocalPlayer(nullptr);
        for (auto& p : m_players) ClientEntityList().RemoveEntityByHandle(p->GetOwnHandle());
        m_players.clear();
        // The first class of each team, seven apart: 1 for team 2, 8 for team 3 and 15 for team 4.
        c_qm_player& local = AddPlayer(1, c.team, 7 * (c.team - 2) + 1, 100.0f, 100.0f);
        C_BasePlayer::SetLocalPlayer(&local);
        m_engine->globals.curtime = c.now;
        const std::vector<host::SurfaceOp> ops = PaintOps();
        const auto locked = WithTexture(ops, m_overview->Icons().resourceLocked);
        const auto unlocked = WithTexture(ops, m_overview->Icons().resourceUnlocked);
        // A width of 0 stands for a spot that must not be drawn, so neither icon may appear.
        if (c.width == 0.0f) {
            EXPECT_TRUE(locked.empty());
            EXPECT_TRUE(unlocked.empty());
            continue;
        }
        const auto& drawn = c.locked ? locked : unlocked;
        ASSERT_EQ(drawn.size(), 1u);
        EXPECT_TRUE((c.locked ? unlocked : locked).empty());
        // A locked spot is darkened through its colour, to half of 255, while its alpha stays
        // full.
        const uint8_t grey = c.locked ? 127 : 255;
        EXPECT_EQ(drawn[0].colour.r, grey);
        EXPECT_EQ(drawn[0].colour.g, grey);
        EXPECT_EQ(drawn[0].colour.a, 255);
        // 840 world units at 0.75 pixels are 630, and 630 × 0.9 = 567 at the low point of the
        // pulse. The corners land on whole pixels, so the width may be off by up to 2.
        EXPECT_NEAR(static_cast<float>(drawn[0].x1 - drawn[0].x0), c.width, 2.0f);
    }
}

// Objects show for their own team, and for others only when they are a
// structure the local team has spotted; the bar takes the text's colour.
TEST_F(MapOverviewTest, ObjectsShowForTheirTeamOrWhenASpottedStructure) {
    LargeMap();
    c_qm_player& local = AddPlayer(1, 2, 2, 100.0f, 100.0f);
    C_BasePlayer::SetLocalPlayer(&local);
    structure own, enemy;
    own.m_iTeamNum = 2;
    enemy.m_iTeamNum = 3;
    own.SetWorldPosition(Vector(400.0f, 400.0f, 0.0f));
    enemy.SetWorldPosition(Vector(700.0f, 700.0f, 0.0f));
    // The objects below name entities 20 and 21 and take their team from them, so the structures
    // have to be listed first.
    ClientEntityList().AddNetworkableEntity(static_cast<IClientUnknown*>(&own), 20);
    ClientEntityList().AddNetworkableEntity(static_cast<IClientUnknown*>(&enemy), 21);
    own.index = 20;
    enemy.index = 21;
    // The structures live on the stack. Declared after them, this guard takes them out of the
    // entity list before they are destroyed, also when an assertion ends the test early.
    struct Unlist {
        structure& a;
        structure& b;
        ~Unlist() {
            ClientEntityList().RemoveEntityByHandle(a.GetOwnHandle());
            ClientEntityList().RemoveEntityByHandle(b.GetOwnHandle());
        }
    } unlist{own, enemy};

    const int32_t loose = m_overview->AddObject("icons/loose", 0, -1.0f);  // team 0
    const int32_t ours = m_overview->AddObject("icons/ours", 20, -1.0f);
    m_overview->AddObject("icons/theirs", 21, -1.0f);
    // Text and status get different colours, so the fill found later tells which of the two the
    // bar used.
    m_overview->SetObjectText(ours, "Nest", Color(10, 200, 30, 255));
    m_overview->SetObjectStatus(ours, 0.5f, Color(1, 2, 3, 255));
    // No entity gives this object a place, so it is put within the panel by hand. That it is not
    // drawn is then due to its team, 0, and not to its position.
    m_overview->SetObjectPosition(loose, Vector(500.0f, 500.0f, 0.0f), QAngle());

    // Spotted by nobody, by another team, and by the ants. Just the last value shows the enemy
    // structure to this local player.
    for (int32_t busted : {0x0, 0x2, 0x1}) {
        SCOPED_TRACE(busted);
        enemy.m_busted = busted;
        const std::vector<host::SurfaceOp> ops = PaintOps();
        EXPECT_TRUE(WithTexture(ops, m_overview->LookupTexture("icons/loose")).empty());
        EXPECT_EQ(WithTexture(ops, m_overview->LookupTexture("icons/ours")).size(), 1u);
        EXPECT_EQ(WithTexture(ops, m_overview->LookupTexture("icons/theirs")).size(), busted == 0x1 ? 1u : 0u);
        EXPECT_EQ(Fills(ops, 10, 200, 30).size(), 1u);  // the bar in the text's colour
        EXPECT_TRUE(Fills(ops, 1, 2, 3).empty());
        // The label is counted among the text operations by its content, since other text may be
        // drawn in the same paint.
        size_t texts = 0;
        for (const host::SurfaceOp& op : ops)
            if (op.kind == host::SurfaceOp::Kind::Text && m_engine->surface.LogText(op) == u"Nest") ++texts;
        EXPECT_EQ(texts, 2u);  // shadow and text
    }
}

TEST_F(MapOverviewTest, ApplyingTheSchemeReloadsTheMapAndShowsItLarge) {
    LoadMap("hive", kPlainSettings);
    // Kept to tell a real reload from a kept picture: a second load yields another texture id.
    const int32_t texture = m_overview->MapTexture();
    m_overview->AddObject("a", 0, -1.0f);
    ASSERT_EQ(m_overview->GetMode(), CMapOverview::kModeOff);
    tessel::ISchemeService* schemes = tessel::GetSchemeService();
    // Unlike the new-map event, this loads the map again even though its name has not changed, and
    // so drops the objects with it. The panel was off before and ends up large and visible.
    m_overview->ApplyScheme(schemes->GetIScheme(schemes->GetDefaultScheme()));
    EXPECT_STREQ(m_overview->MapName(), "hive");
    EXPECT_NE(m_overview->MapTexture(), -1);
    EXPECT_NE(m_overview->MapTexture(), texture);  // loaded again
    EXPECT_EQ(m_overview->ObjectCount(), 0);
    EXPECT_EQ(m_overview->GetMode(), CMapOverview::kModeLarge);
    EXPECT_TRUE(m_overview->IsVisible());
}

TEST_F(MapOverviewTest, OverviewAlphaFadesOnlyThePicture) {
    LargeMap();
    c_qm_player& local = AddPlayer(1, 2, 2, 300.0f, 300.0f);
    C_BasePlayer::SetLocalPlayer(&local);
    resource_spot spot;
    spot.SetWorldPosition(Vector(512.0f, 512.0f, 0.0f));
    // Open for the ants, the local player's team, so the mark uses the unlocked icon at full
    // brightness.
    spot.m_ant_state = 1;
    Run("overview_alpha 0.5");
    const std::vector<host::SurfaceOp> ops = PaintOps();
    const auto picture = WithTexture(ops, m_overview->MapTexture());
    ASSERT_EQ(picture.size(), 1u);
    // 0.5 × 255 = 127.5, cut to 127. The marks and the own icon below keep 255, so the setting
    // reaches the picture alone.
    EXPECT_EQ(picture[0].colour.a, 127);
    // The picture spans 1024 map units: 768 pixels high, centred.
    EXPECT_NEAR(picture[0].x0, 128, 1);
    EXPECT_NEAR(picture[0].x1, 896, 1);
    const auto marks = WithTexture(ops, m_overview->Icons().resourceUnlocked);
    ASSERT_EQ(marks.size(), 1u);
    EXPECT_EQ(marks[0].colour.a, 255);
    EXPECT_EQ(WithTexture(ops, m_overview->Icons().ant[2]).at(0).colour.a, 255);

    // Without a picture the marks still are drawn.
    Fire("game_newmap", {{"mapname", "../hive"}});
    // The refused name has dropped the map's texture, so this paint has no picture to draw, but
    // the transform still places the spot's mark on the panel.
    const std::vector<host::SurfaceOp> bare = PaintOps();
    EXPECT_FALSE(WithTexture(bare, m_overview->Icons().resourceUnlocked).empty());
}

}  // namespace
}  // namespace qmtest
