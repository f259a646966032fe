// In-world screens against the host: panels made from the server's panel
// index, the overlay material, placement on a parent's attachment, which
// screens are drawn and picked, the draw's engine calls and the focused
// think's cursor and buttons.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/clientinterfaces.h"
#include "frame/clienteffectprecache.h"
#include "frame/clientthinklist.h"
#include "plinth/memalloc.h"
#include "screentestenv.h"
#include "tessel/panel.h"
#include "tessel/toolkit.h"

namespace qmtest {
namespace {

using Kind = host::ScreenCall::Kind;

// Adds to the shared screen world a second material system and a reader for the think schedule.
// The tests make screens with MakeScreen, change them through Receive or by writing fields, and
// judge them by the engine calls recorded in m_engine.screenCalls. Many of them drop earlier calls
// with Forget first, so that a count or an exact sequence belongs to one draw or one think.
class TesselScreenTest : public ScreenWorld {
protected:
    // Stands in for m_engine.materialSystem where a test needs the depth-writing material to be
    // absent. A lookup of the name here ends at this system's own error material.
    host::FakeMaterialSystem m_noWriteZ;
    // Reads the time from the think list through the screen's slot, so it shows what was really
    // scheduled: CLIENT_THINK_ALWAYS while the screen has focus and CLIENT_THINK_NEVER once the
    // focus has been let go.
    float NextThink(C_TesselScreen& screen) {
        return ClientThinkList()->GetNextThinkTime(screen.GetThinkSlot());
    }
};

// ---------------------------------------------------------------------------
// Panels and materials

TEST_F(TesselScreenTest, ThePanelIndexNamesTheMetaClassAndAnIndexWithoutANameMakesNoPanel) {
    // The expected size doubles as the expected outcome: a width of 0 means GetPanel must be null,
    // and then both pixel sizes must read 0 as well.
    struct Case {
        const char* what;
        int32_t panelName;
        int32_t wide, tall;  // 0 x 0: no panel
    };
    // kPanelNameCount is the first index past the table, so it checks the exact upper bound, while
    // 0x7fffffff and -1 check that a far index or a negative one is turned down as well.
    const Case cases[] = {
        {"no size keys", kDefaultPanel, 240, 160},
        {"sized", kWidePanel, 480, 320},
        {"width 0 fails Init", kBrokenPanel, 0, 0},
        {"a name no meta-class has", kUnknownPanel, 0, 0},
        {"past the table's strings", kPanelNameCount, 0, 0},
        {"far past them", 0x7fffffff, 0, 0},
        {"negative", -1, 0, 0},
    };
    int32_t index = 10;
    for (const Case& c : cases) {
        // Each case takes a fresh entity index, because the screens of earlier cases are still in
        // the world.
        C_TesselScreen& screen = MakeScreen(index++, c.panelName);
        EXPECT_EQ(screen.GetPanel() != nullptr, c.wide != 0) << c.what;
        EXPECT_EQ(screen.GetPixelWidth(), c.wide) << c.what;
        EXPECT_EQ(screen.GetPixelHeight(), c.tall) << c.what;
    }
}

TEST_F(TesselScreenTest, TheSamePanelIndexKeepsThePanelAndAChangedOneReplacesIt) {
    C_TesselScreen& screen = MakeScreen(10, kDefaultPanel);
    tessel::Panel* first = screen.GetPanel();
    ASSERT_NE(first, nullptr);
    const tessel::PanelHandle firstHandle = first->GetHandle();
    // The engine may give a later panel the same slot; the toolkit handle
    // tells a replaced panel apart.
    ASSERT_NE(tessel::GetToolkitService(), nullptr);
    const tessel::ToolkitHandle firstToolkitHandle = tessel::GetToolkitService()->PanelToHandle(firstHandle);

    // The held button works as a marker: it must survive an update that keeps the panel and be
    // cleared by one that replaces it.
    screen.SetButtonState(SCREEN_BUTTON_LEFT);
    // Only the world width changes here, and it is not part of what the panel was made from, so
    // panel, handle and held buttons must all stay.
    Receive(screen, [](C_TesselScreen& s) { s.m_flWidth = 64.0f; });
    EXPECT_EQ(screen.GetPanel(), first);
    EXPECT_EQ(screen.GetPanel()->GetHandle(), firstHandle);
    EXPECT_EQ(screen.HeldButtons(), SCREEN_BUTTON_LEFT);

    Receive(screen, [](C_TesselScreen& s) { s.m_nPanelName = kWidePanel; });
    ASSERT_NE(screen.GetPanel(), nullptr);
    // The old toolkit handle must resolve to 0, which shows that the first panel is really gone
    // and not just no longer pointed to by the screen.
    EXPECT_EQ(tessel::GetToolkitService()->HandleToPanel(firstToolkitHandle), 0u);
    EXPECT_NE(tessel::GetToolkitService()->PanelToHandle(screen.GetPanel()->GetHandle()), firstToolkitHandle);
    EXPECT_EQ(screen.GetPixelWidth(), 480);
    EXPECT_EQ(screen.GetPixelHeight(), 320);
    EXPECT_EQ(screen.HeldButtons(), 0);  // a new panel starts with nothing held

    // Changing to an index without a panel leaves none, and no size.
    Receive(screen, [](C_TesselScreen& s) { s.m_nPanelName = kBrokenPanel; });
    EXPECT_EQ(screen.GetPanel(), nullptr);
    EXPECT_EQ(screen.GetPixelWidth(), 0);
    EXPECT_EQ(screen.GetPixelHeight(), 0);
}

TEST_F(TesselScreenTest, TheOverlayIsTheNamedMaterialElseTheDepthWritingOne) {
    // With no overlay index set, the overlay falls back to the same depth-writing material that
    // the screen holds for itself.
    C_TesselScreen& screen = MakeScreen(10);
    EXPECT_EQ(screen.GetWriteZMaterial(), m_writeZ);
    EXPECT_EQ(screen.GetOverlayMaterial(), m_writeZ);
    // The count is taken before the screen has used the glass overlay, so the steps below can
    // measure the screen's own reference as a difference of 0 or 1.
    const int glassRefs = m_glass->References();

    struct Step {
        int32_t overlay;
        IMaterial* expected;
    };
    // The order matters: the repeated 0 checks that an unchanged index adds no second reference,
    // and the later moves from 0 to 1 and from 0 to -7 check that the glass reference is given
    // back on leaving it.
    const Step steps[] = {
        {-1, m_writeZ},                // unchanged -1
        {0, m_glass},   {0, m_glass},  // unchanged: found once
        {1, m_writeZ},                 // past the table's strings: none
        {0, m_glass},   {-7, m_writeZ}, {0x7fffffff, m_writeZ},
    };
    for (const Step& step : steps) {
        Receive(screen, [&](C_TesselScreen& s) { s.m_nOverlayMaterial = step.overlay; });
        EXPECT_EQ(screen.GetOverlayMaterial(), step.expected) << step.overlay;
        // The screen holds exactly one reference while glass is its overlay and none otherwise. A
        // lookup on each update without a release would show here as 2.
        const int heldGlass = step.expected == m_glass ? 1 : 0;
        EXPECT_EQ(m_glass->References(), glassRefs + heldGlass) << step.overlay;
    }
    // The overlay "engine/writez" and the screen's own reference to it.
    EXPECT_EQ(m_writeZ->References(), 2);
}

TEST_F(TesselScreenTest, TheLevelHoldsTheDepthWritingMaterialThroughTheEffectRegistry) {
    // Compared as a difference, because other holders may already have references when the level
    // starts.
    const int before = m_writeZ->References();
    Get_ClientEffectPrecacheSystem()->LevelInitBeforeEntities();
    EXPECT_EQ(m_writeZ->References(), before + 1);
    // The texture group passed with the lookup is recorded by the fake, so this checks that the
    // request came under the effect registry's group name.
    const std::vector<std::string>& groups = m_engine.materialSystem.LookupGroups();
    EXPECT_NE(std::find(groups.begin(), groups.end(), "ClientEffect textures"), groups.end());
    Get_ClientEffectPrecacheSystem()->LevelShutdownAfterEntities();
    EXPECT_EQ(m_writeZ->References(), before);
    // The error material a missing name gives is never held.
    const int errorRefs = m_engine.materialSystem.ErrorMaterial()->References();
    // Both globals must change together, since code may reach the material system through either.
    // They are set back below, and the checks in between are EXPECT, which does not leave the
    // function, so a failure there cannot skip the restore.
    materials = g_pMaterialSystem = &m_noWriteZ;
    Get_ClientEffectPrecacheSystem()->LevelInitBeforeEntities();
    // The error material is shared by the system and not owned by whoever asked for a missing
    // name. Init must take no reference on it, and shutdown must not release one that was never
    // taken, so 0 holds after both.
    EXPECT_EQ(m_noWriteZ.ErrorMaterial()->References(), 0);
    Get_ClientEffectPrecacheSystem()->LevelShutdownAfterEntities();
    EXPECT_EQ(m_noWriteZ.ErrorMaterial()->References(), 0);
    materials = g_pMaterialSystem = &m_engine.materialSystem;
    // The first material system's error material must be untouched by the whole round on the other
    // one.
    EXPECT_EQ(m_engine.materialSystem.ErrorMaterial()->References(), errorRefs);
}

// ---------------------------------------------------------------------------
// Drawing state

TEST_F(TesselScreenTest, NoDrawHidesTheScreenAndTheViewModelFlagPicksGroupFour) {
    C_TesselScreen& screen = MakeScreen(10);
    EXPECT_TRUE(screen.WantsToDraw());
    screen.m_fEffects |= EF_NODRAW;
    EXPECT_FALSE(screen.WantsToDraw());

    // The group is remembered instead of named, so the test asks only that clearing the flag
    // brings back the same choice. EF_NODRAW is still set at this point, and it plays no part in
    // picking the group.
    const int32_t baseGroup = screen.ChooseRenderGroup();
    screen.m_fScreenFlags |= SCREEN_FLAG_ON_VIEW_MODEL;
    EXPECT_EQ(screen.ChooseRenderGroup(), RENDER_GROUP_VIEW_MODEL_TRANSLUCENT);
    // Pins the number as well as the name, so that inserting or reordering render groups fails
    // here.
    EXPECT_EQ(RENDER_GROUP_VIEW_MODEL_TRANSLUCENT, 4);
    screen.m_fScreenFlags &= ~SCREEN_FLAG_ON_VIEW_MODEL;
    EXPECT_EQ(screen.ChooseRenderGroup(), baseGroup);
}

// A carrier with one attachment, index 2.
class Carrier final : public C_BaseEntity {
public:
    // For an index other than 2 it returns false and leaves origin and angles unwritten, so the
    // caller has to supply its own fallback instead of reading them.
    bool GetAttachmentPose(int32_t index, Vector& origin, QAngle& angles) override {
        if (index != 2) return false;
        origin = Vector(7, 8, 9);
        angles = QAngle(0, 45, 0);
        return true;
    }
};

TEST_F(TesselScreenTest, AnAttachmentIndexPlacesTheScreenOnTheCarrierAndAnUnknownOneActsAsNone) {
    auto* carrier = new Carrier;
    ASSERT_TRUE(carrier->InitNetworked(20, 1));
    m_entered.push_back(carrier);
    // The carrier's own pose differs from its attachment's in position and yaw (90 against 45), so
    // each result tells which of the two was used.
    carrier->SetParentRelativePosition(Vector(-1, -2, -3));
    carrier->SetParentRelativeRotation(QAngle(0, 90, 0));
    C_TesselScreen& screen = MakeScreen(10);

    struct Case {
        int32_t attachment;
        Vector origin;
        float yaw;
    };
    const Case cases[] = {
        {2, Vector(7, 8, 9), 45.0f},
        {0, Vector(-1, -2, -3), 90.0f},   // none
        {-2, Vector(-1, -2, -3), 90.0f},  // none
        {3, Vector(-1, -2, -3), 90.0f},   // the carrier has no such attachment
        {0x7fffffff, Vector(-1, -2, -3), 90.0f},
    };
    for (const Case& c : cases) {
        // Written straight to the field, with no update in between: the index is read when the
        // pose is asked for. The carrier is passed as an argument, so the screen need not be
        // parented to it.
        screen.m_nAttachmentIndex = c.attachment;
        Vector origin;
        QAngle angles;
        // Index 0 and negative ones mean no attachment. Index 3 gets as far as a refusal from the
        // carrier. All of them must end at the carrier's own pose.
        screen.GetAttachedOriginAndAngles(carrier, origin, angles);
        EXPECT_EQ(origin, c.origin) << c.attachment;
        EXPECT_EQ(angles.y, c.yaw) << c.attachment;
    }
}

// ---------------------------------------------------------------------------
// Geometry

TEST_F(TesselScreenTest, TheRayMeetsTheRectangleAcrossItsWidthAndDownItsHeight) {
    // The default screen lies in the plane x = 50 and faces -x. Its width of 40 runs up from z =
    // 54 to 94, and its height of 20 runs from y = 10 down to -10. So u = (z - 54) / 40 and v =
    // (10 - y) / 20: the point y = 0, z = 64 gives 0.25 and 0.5.
    C_TesselScreen& screen = MakeScreen(10);
    struct Case {
        Vector from, to;
        bool hit;
        float u, v;
    };
    // The fourth case has y = -30, so v = 40 / 20 = 2. IntersectRay answers for the whole plane,
    // and callers have to check for themselves that u and v lie within 0 to 1.
    const Case cases[] = {
        {Vector(0, 0, 64), Vector(100, 0, 64), true, 0.25f, 0.5f},
        {Vector(0, 10, 54), Vector(100, 10, 54), true, 0.0f, 0.0f},     // upper-left corner
        {Vector(0, -10, 94), Vector(100, -10, 94), true, 1.0f, 1.0f},   // lower-right corner
        {Vector(0, -30, 64), Vector(100, -30, 64), true, 0.25f, 2.0f},  // off the rectangle, still reported
        {Vector(0, 0, 64), Vector(40, 0, 64), false, 0, 0},             // stops short
        {Vector(0, 0, 64), Vector(0, 100, 64), false, 0, 0},            // along the plane
    };
    for (const Case& c : cases) {
        TraceRay ray;
        ray.Init(c.from, c.to);
        // The value -9 is not an expected result, so an output that a hit fails to write is
        // noticed.
        float u = -9, v = -9, t = -9;
        EXPECT_EQ(screen.IntersectRay(ray, u, v, &t), c.hit) << c.from.y << " " << c.to.x;
        if (!c.hit) continue;
        EXPECT_NEAR(u, c.u, 1e-5f);
        EXPECT_NEAR(v, c.v, 1e-5f);
        // The hitting rays all run from x = 0 to x = 100 and meet the plane at x = 50, so the
        // fraction along the ray is 0.5 for each.
        EXPECT_NEAR(t, 0.5f, 1e-5f);
    }
    // Only the side of the plane counts: x = 0 is in front of the face, and x = 60 is 10 units
    // behind it.
    EXPECT_FALSE(screen.FacesAway(Vector(0, 0, 64)));
    EXPECT_TRUE(screen.FacesAway(Vector(60, 0, 64)));
}

TEST_F(TesselScreenTest, OnlyTheOwnersTeamSeesARestrictedScreenAndTeamZeroSeesEverything) {
    auto* owner = new C_BaseEntity;
    ASSERT_TRUE(owner->InitNetworked(20, 1));
    m_entered.push_back(owner);
    owner->SetTeamIndex(2);
    C_TesselScreen& screen = MakeScreen(10);

    struct Case {
        int32_t flags;
        bool owned;
        int32_t team;
        bool shown;
    };
    // Without the team flag, the owner's team is not considered. With it, viewers of the owner's
    // team and of team 0 see the screen, and a screen without an owner has no team to compare
    // with, so it stays visible.
    const Case cases[] = {
        {SCREEN_FLAG_ACTIVE, true, 3, true},
        {SCREEN_FLAG_ACTIVE | SCREEN_FLAG_OWNER_TEAM_ONLY, true, 3, false},
        {SCREEN_FLAG_ACTIVE | SCREEN_FLAG_OWNER_TEAM_ONLY, true, 2, true},
        {SCREEN_FLAG_ACTIVE | SCREEN_FLAG_OWNER_TEAM_ONLY, true, 0, true},
        {SCREEN_FLAG_ACTIVE | SCREEN_FLAG_OWNER_TEAM_ONLY, false, 3, true},  // no owner
    };
    for (const Case& c : cases) {
        screen.m_fScreenFlags = c.flags;
        // A default EHandle refers to no entity, which is how the last case clears the owner left
        // by the one before.
        screen.m_hOwnerEntity = c.owned ? owner->GetOwnHandle() : EHandle();
        EXPECT_EQ(screen.ShownToTeam(c.team), c.shown) << c.flags << " " << c.owned << " " << c.team;
    }
}

// ---------------------------------------------------------------------------
// Which screens are drawn and picked

TEST_F(TesselScreenTest, OnlyUsableScreensFacingTheEyesAreDrawnAndPicked) {
    struct Case {
        const char* what;
        int32_t panelName;
        int32_t flags;
        int32_t ownerTeam;  // 0: no owner
        int32_t playerTeam;
        Vector eye;
        QAngle look;
        bool drawn, picked;
    };
    // From the front point the eyes are 50 units from the screen. The behind point is 10 units
    // past its plane, with the look turned round to face it, so only the facing test can reject
    // that case.
    const Vector front(0, 0, 64);
    const Vector behind(60, 0, 64);
    const QAngle ahead(0, 0, 0);
    const QAngle back(0, 180, 0);
    const int32_t active = SCREEN_FLAG_ACTIVE;
    const int32_t teamOnly = SCREEN_FLAG_ACTIVE | SCREEN_FLAG_OWNER_TEAM_ONLY;
    // Being drawn depends on the eye's position, being picked also on the look and the reach. At
    // yaw 60 the ray meets the plane near y = 86.6, so v is about -3.8, and from x = -100 the
    // screen is 150 units away. Both cases are drawn but not picked.
    const Case cases[] = {
        {"facing", kDefaultPanel, active, 0, 3, front, ahead, true, true},
        {"seen from behind", kDefaultPanel, active, 0, 3, behind, back, false, false},
        {"inactive", kDefaultPanel, 0, 0, 3, front, ahead, false, false},
        {"team 2's, player of team 3", kDefaultPanel, teamOnly, 2, 3, front, ahead, false, false},
        {"team 2's, player of team 2", kDefaultPanel, teamOnly, 2, 2, front, ahead, true, true},
        {"team 2's, player of team 0", kDefaultPanel, teamOnly, 2, 0, front, ahead, true, true},
        {"display only", kDisplayPanel, active, 0, 3, front, ahead, true, false},
        {"looking off it", kDefaultPanel, active, 0, 3, front, QAngle(0, 60, 0), true, false},
        {"out of reach", kDefaultPanel, active, 0, 3, Vector(-100, 0, 64), ahead, true, false},
    };
    int32_t index = 10;
    for (const Case& c : cases) {
        C_TesselScreen& screen = MakeScreen(index++, c.panelName, c.flags);
        C_BaseEntity* owner = nullptr;
        if (c.ownerTeam) {
            owner = new C_BaseEntity;
            // An owner takes an index from the same counter, so screens and owners never share
            // one.
            ASSERT_TRUE(owner->InitNetworked(index++, 1));
            m_entered.push_back(owner);
            owner->SetTeamIndex(c.ownerTeam);
            screen.m_hOwnerEntity = owner->GetOwnHandle();
        }
        m_player.SetTeamIndex(c.playerTeam);
        PutEyesAt(c.eye);
        // MakeScreen and the previous case may have left calls behind, and the paint count below
        // has to be that of this one draw.
        m_engine.screenCalls.Forget();

        EXPECT_EQ(screen.DrawModel(1), c.drawn ? 1 : 0) << c.what;
        EXPECT_EQ(m_engine.screenCalls.Count(Kind::Paint3D), c.drawn ? 1 : 0) << c.what;
        // The look is passed straight to the pick, while the draw above knows only the eyes that
        // PutEyesAt has set.
        EXPECT_EQ(FindTesselScreenUnderCrosshair(Eye(), c.look, c.playerTeam), c.picked ? &screen : nullptr)
            << c.what;
        // Out of the way of the next case.
        screen.m_fScreenFlags = 0;
    }
}

// Draw, focus, buttons and both kinds of think, focused and losing focus, must cope with a null
// panel. Not even the calls that direct and release the input may be made, since they need a panel
// handle.
TEST_F(TesselScreenTest, AScreenWithoutAPanelDrawsNothingAndIgnoresInput) {
    C_TesselScreen& screen = MakeScreen(10, kBrokenPanel);
    ASSERT_EQ(screen.GetPanel(), nullptr);
    EXPECT_EQ(screen.DrawModel(1), 0);
    screen.TakeFocus();
    screen.SetButtonState(SCREEN_BUTTON_LEFT);
    screen.RunClientThink();
    screen.DropFocus();
    screen.RunClientThink();
    EXPECT_TRUE(Calls().empty());
}

TEST_F(TesselScreenTest, TheNearestOfTwoScreensOnTheRayIsPickedWhateverTheirOrder) {
    // The second round swaps the creation order, so a pick that kept the first or the last screen
    // found would fail one of the rounds. The two planes are at x = 30 and x = 50, and the same
    // ray crosses both rectangles.
    for (bool nearFirst : {true, false}) {
        const Vector nearOrigin(30, 10, 54);
        C_TesselScreen& first = MakeScreen(nearFirst ? 10 : 12, kDefaultPanel, SCREEN_FLAG_ACTIVE,
                                           nearFirst ? nearOrigin : kScreenOrigin);
        C_TesselScreen& second = MakeScreen(nearFirst ? 11 : 13, kDefaultPanel, SCREEN_FLAG_ACTIVE,
                                            nearFirst ? kScreenOrigin : nearOrigin);
        C_TesselScreen* nearest = nearFirst ? &first : &second;
        EXPECT_EQ(FindTesselScreenUnderCrosshair(Eye(), QAngle(), 0), nearest) << nearFirst;
        // The pick gathers its candidates in a sphere around the eyes, and its radius of 80 is
        // also the reach for using a screen.
        EXPECT_EQ(m_engine.partition.LastSphereQuery().radius, 80.0f);
        EXPECT_EQ(m_engine.partition.LastSphereQuery().origin, Eye());
        // Inactive screens are not picked, so this pair cannot answer in the next round, which
        // runs with new entity indexes.
        first.m_fScreenFlags = 0;
        second.m_fScreenFlags = 0;
    }
}

// A point of the drawn panel, carried to the world by the matrix the panel
// is painted with, is picked at the same panel coordinates: the pick does
// not answer a mirror image of what is drawn.
TEST_F(TesselScreenTest, APointOfThePaintedPanelIsPickedAtItsOwnCoordinates) {
    C_TesselScreen& screen = MakeScreen(10);
    ASSERT_EQ(screen.DrawModel(1), 1);
    const host::ScreenCall& paint = Calls()[0];
    ASSERT_EQ(paint.kind, Kind::Paint3D);
    // Panel space has its origin at the upper-left corner and y pointing up, so three quarters of
    // the way down is negative: (10, -15, 0) for a screen of 40 by 20.
    const float panelPoint[3] = {0.25f * kScreenWidth, -0.75f * kScreenHeight, 0.0f};
    Vector world;
    // Applies the 3x4 part of the matrix, with column 3 as the translation. The point comes out at
    // (50, -5, 64), for which v = (10 + 5) / 20 = 0.75.
    for (int r = 0; r < 3; ++r)
        world[r] = paint.matrix[r][0] * panelPoint[0] + paint.matrix[r][1] * panelPoint[1] +
                   paint.matrix[r][2] * panelPoint[2] + paint.matrix[r][3];
    TraceRay ray;
    // The screen's normal lies along x, so a ray parallel to it through the point meets the plane
    // at that very point, coming from the front.
    ray.Init(world - Vector(50, 0, 0), world + Vector(50, 0, 0));
    float u = -9, v = -9;
    ASSERT_TRUE(screen.IntersectRay(ray, u, v, nullptr));
    EXPECT_NEAR(u, 0.25f, 1e-5f);
    EXPECT_NEAR(v, 0.75f, 1e-5f);
}

// ---------------------------------------------------------------------------
// The draw

TEST_F(TesselScreenTest, DrawingPaintsThePanelThenTheOverlayQuadInsideOneMatrixPushAndPop) {
    C_TesselScreen& screen = MakeScreen(10);
    // Overlay index 0 is the glass. With the default overlay, the bound material could not be told
    // from the screen's own depth-writing one.
    Receive(screen, [](C_TesselScreen& s) { s.m_nOverlayMaterial = 0; });
    ASSERT_EQ(screen.DrawModel(1), 1);

    // The panel is painted before the matrix is pushed, since it gets its matrix as an argument,
    // while the quad relies on the loaded one. Nothing may come between the pop and the end, or
    // the next model would be drawn in panel space.
    const std::vector<Kind> expected = {Kind::Paint3D, Kind::MatrixMode, Kind::PushMatrix, Kind::LoadMatrix,
                                        Kind::Bind,    Kind::Quad,       Kind::PopMatrix};
    ASSERT_EQ(Kinds(), expected);
    const host::ScreenCall& paint = Calls()[0];
    EXPECT_EQ(paint.panel, screen.GetPanel()->GetHandle());
    EXPECT_EQ(paint.a, 240);
    EXPECT_EQ(paint.b, 160);
    EXPECT_EQ(paint.worldWide, kScreenWidth);
    EXPECT_EQ(paint.worldTall, kScreenHeight);
    // The panel-to-world matrix: the upper-left corner and the screen's axes
    // (x along the width, -y down the height, z out of the face).
    Matrix4x4 expectedMatrix;
    expectedMatrix.SetFromAnglesAndOrigin(kScreenOrigin, kScreenAngles);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            // Panel and overlay must use the very same matrix, hence the exact comparison: a small
            // difference would shift the overlay's depth against the painted panel.
            EXPECT_EQ(paint.matrix[r][c], expectedMatrix[r][c]) << r << c;
            EXPECT_EQ(Calls()[3].matrix[r][c], expectedMatrix[r][c]) << r << c;
        }
    for (int r = 0; r < 3; ++r) EXPECT_EQ(paint.matrix[r][3], kScreenOrigin[r]);
    EXPECT_NEAR(paint.matrix[2][0], 1.0f, 1e-6f);   // width runs up
    EXPECT_NEAR(paint.matrix[1][1], 1.0f, 1e-6f);   // panel y is world y: the height runs down -y
    EXPECT_NEAR(paint.matrix[0][2], -1.0f, 1e-6f);  // the face looks along -x

    EXPECT_EQ(Calls()[1].a, MATERIAL_MODEL);
    EXPECT_EQ(Calls()[4].material, m_glass);
    const host::ScreenCall& quad = Calls()[5];
    // Each row is x, y, s, t. The texture's t grows downwards while y goes negative, so the
    // texture's top edge lies on the screen's top edge.
    const float corners[4][4] = {
        {0, 0, 0, 0},
        {kScreenWidth, 0, 1, 0},
        {kScreenWidth, -kScreenHeight, 1, 1},
        {0, -kScreenHeight, 0, 1},
    };
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(quad.corners[i].position, Vector(corners[i][0], corners[i][1], 0)) << i;
        EXPECT_EQ(quad.corners[i].s, corners[i][2]) << i;
        EXPECT_EQ(quad.corners[i].t, corners[i][3]) << i;
    }
    // A depth of 0 without underflows shows that each push had its pop, so the draw leaves the
    // matrix stack as it found it.
    EXPECT_EQ(m_engine.materialSystem.MatrixDepth(), 0);
    EXPECT_EQ(m_engine.materialSystem.MatrixUnderflows(), 0);
}

// ---------------------------------------------------------------------------
// The focused think

TEST_F(TesselScreenTest, TheCursorMovesOnlyWhenItsPixelChangesAndButtonEdgesBecomePressesAndReleases) {
    C_TesselScreen& screen = MakeScreen(10);
    const tessel::PanelHandle panel = screen.GetPanel()->GetHandle();
    // Taking focus is what puts the screen on the think list for each frame. Without it, the
    // cursor and the buttons would not be sent.
    screen.TakeFocus();
    EXPECT_EQ(NextThink(screen), CLIENT_THINK_ALWAYS);

    struct Frame {
        // With z = 64 the cursor's x stays at 0.25 * 240 = 60, and its y is (10 - eyeY) / 20 *
        // 160. So 0 gives 80, -2 gives 96 and 10 gives 0, while -0.01 gives 80.08, which is still
        // pixel 80.
        float eyeY;  // the eyes move sideways along the screen's height
        int32_t buttons;
        // Lists changes, not states: a button held across two frames adds nothing in the second
        // one.
        std::vector<Kind> between;  // calls between directing and releasing the input
        int32_t x, y;               // the cursor's position, when it moved
    };
    const Frame frames[] = {
        {0.0f, SCREEN_BUTTON_LEFT, {Kind::CursorMoved, Kind::MousePressed}, 60, 80},
        {-0.01f, SCREEN_BUTTON_LEFT, {}, 0, 0},  // same pixel, button still held
        {-2.0f, SCREEN_BUTTON_LEFT | SCREEN_BUTTON_RIGHT, {Kind::CursorMoved, Kind::MousePressed}, 60, 96},
        {-2.0f, SCREEN_BUTTON_RIGHT, {Kind::MouseReleased}, 0, 0},
        {-2.0f, 0, {Kind::MouseReleased}, 0, 0},
        {10.0f, 0, {Kind::CursorMoved}, 60, 0},
    };
    int32_t frame = 0;
    for (const Frame& f : frames) {
        PutEyesAt(Vector(0, f.eyeY, 64));
        screen.SetButtonState(f.buttons);
        // Forgets after the setup and before the think, so the sequence compared is that of
        // RunClientThink alone.
        m_engine.screenCalls.Forget();
        screen.RunClientThink();
        // On a hit, the input is directed to the panel and released again even in a frame with
        // nothing to send. The two calls bracket whatever goes between them.
        std::vector<Kind> expected = {Kind::DirectInput};
        expected.insert(expected.end(), f.between.begin(), f.between.end());
        expected.push_back(Kind::ReleaseInput);
        ASSERT_EQ(Kinds(), expected) << frame;
        EXPECT_EQ(Calls().front().panel, panel);
        EXPECT_EQ(Calls().back().panel, panel);
        // The position is compared only if a move was sent, so the zeros in rows without a move
        // are never looked at.
        for (const host::ScreenCall& call : Calls())
            if (call.kind == Kind::CursorMoved) {
                EXPECT_EQ(call.a, f.x) << frame;
                EXPECT_EQ(call.b, f.y) << frame;
            }
        ++frame;
    }
    // Which buttons: the right attack bit is the right mouse button, and a
    // press and a release in one frame come press first.
    m_engine.screenCalls.Forget();
    PutEyesAt(Vector(0, 0, 64));
    screen.SetButtonState(SCREEN_BUTTON_RIGHT);
    screen.RunClientThink();
    ASSERT_EQ(m_engine.screenCalls.Count(Kind::MousePressed), 1);
    for (const host::ScreenCall& call : Calls())
        if (call.kind == Kind::MousePressed) {
            EXPECT_EQ(call.a, tessel::MOUSE_RIGHT);
        }
    // Left goes down in the same frame in which right goes up, so this one think has to send a
    // press and a release.
    screen.SetButtonState(SCREEN_BUTTON_LEFT);
    m_engine.screenCalls.Forget();
    screen.RunClientThink();
    // Releases are stored as 10 plus the button code, so one list checks button, kind and order
    // together.
    std::vector<int32_t> codes;
    for (const host::ScreenCall& call : Calls())
        if (call.kind == Kind::MousePressed || call.kind == Kind::MouseReleased)
            codes.push_back(call.kind == Kind::MousePressed ? call.a : 10 + call.a);
    EXPECT_EQ(codes, (std::vector<int32_t>{tessel::MOUSE_LEFT, 10 + tessel::MOUSE_RIGHT}));
    EXPECT_EQ(NextThink(screen), CLIENT_THINK_ALWAYS);
    // Input events sent while no panel was directed, and releases that named a different panel,
    // would be counted here over all the frames above.
    EXPECT_EQ(m_engine.input.Undirected(), 0);
    EXPECT_EQ(m_engine.input.MismatchedReleases(), 0);
}

// While focus is kept, a hit outside the rectangle is treated like a miss: no input is directed
// and the button is not sent. The think stays scheduled, so the screen responds again once the
// view comes back.
TEST_F(TesselScreenTest, WithFocusAHitOffThePanelOrAMissSendsNothing) {
    C_TesselScreen& screen = MakeScreen(10);
    screen.TakeFocus();
    screen.SetButtonState(SCREEN_BUTTON_LEFT);
    PutEyesAt(Vector(0, -15, 64));  // v = 1.25
    screen.RunClientThink();
    PutEyesAt(Vector(0, 0, 64));
    LookAt(QAngle(0, 180, 0));  // away
    screen.RunClientThink();
    EXPECT_TRUE(Calls().empty());
    EXPECT_EQ(NextThink(screen), CLIENT_THINK_ALWAYS);
}

TEST_F(TesselScreenTest, DroppingFocusReleasesTheLeftButtonAndEndsTheThinkWhereverTheViewPoints) {
    struct Case {
        const char* what;
        Vector eye;
        QAngle look;
        bool cursorMoves;
    };
    // In the first three cases the ray meets the plane in front of the eyes, so the cursor moves
    // even off the panel, unlike with focus kept. In the last two there is no hit point to send.
    const Case cases[] = {
        {"on the panel", Vector(0, 0, 64), QAngle(), true},
        {"off the panel", Vector(0, -15, 64), QAngle(), true},
        {"far off the panel", Vector(0, 0, 64), QAngle(0, -85, 0), true},
        {"away from it", Vector(0, 0, 64), QAngle(0, 180, 0), false},
        {"along its plane", Vector(0, 0, 64), QAngle(0, 90, 0), false},
    };
    int32_t index = 10;
    for (const Case& c : cases) {
        C_TesselScreen& screen = MakeScreen(index++);
        screen.TakeFocus();
        screen.SetButtonState(SCREEN_BUTTON_LEFT);
        PutEyesAt(c.eye);
        LookAt(c.look);
        // DropFocus leaves the closing work to the next think. Until that has run, IsLosingFocus
        // stays true.
        screen.DropFocus();
        EXPECT_TRUE(screen.IsLosingFocus());
        m_engine.screenCalls.Forget();
        screen.RunClientThink();

        std::vector<Kind> expected = {Kind::DirectInput};
        if (c.cursorMoves) expected.push_back(Kind::CursorMoved);
        // The press of this frame's button edge still reaches a hit panel.
        if (c.cursorMoves) expected.push_back(Kind::MousePressed);
        // The left release is sent even without a hit, and without a press having reached the
        // panel, so the panel cannot be left believing that the button is down.
        expected.push_back(Kind::MouseReleased);
        expected.push_back(Kind::ReleaseInput);
        EXPECT_EQ(Kinds(), expected) << c.what;
        for (const host::ScreenCall& call : Calls()) {
            if (call.kind == Kind::MouseReleased) {
                EXPECT_EQ(call.a, tessel::MOUSE_LEFT) << c.what;
            }
            // A grazing hit (v near 29 at -85 degrees) is held a panel's
            // size below the panel.
            if (call.kind == Kind::CursorMoved) {
                EXPECT_EQ(call.a, 60) << c.what;
                EXPECT_GE(call.b, -160) << c.what;
                EXPECT_LE(call.b, 320) << c.what;
                // At -85 degrees the ray meets the plane near y = -571, so v is about 29 and the
                // raw pixel would be near 4650. The cursor is held within one panel height of
                // either edge, from -160 to 320.
                if (c.look.y == -85.0f) {
                    EXPECT_EQ(call.b, 320) << c.what;
                }
            }
        }
        // The think that sent the release also clears the state and takes the screen off the
        // schedule, so dropping focus costs exactly one more think.
        EXPECT_FALSE(screen.IsLosingFocus()) << c.what;
        EXPECT_EQ(NextThink(screen), CLIENT_THINK_NEVER) << c.what;
        LookAt(QAngle());
    }
}

// ---------------------------------------------------------------------------
// Memory

TEST_F(TesselScreenTest, DrawingAndAFocusedThinkAllocateNothing) {
    C_TesselScreen& screen = MakeScreen(10);
    screen.TakeFocus();
    // One warm-up frame.
    screen.DrawModel(1);
    screen.RunClientThink();

    // Counts allocations made, not blocks alive, so memory taken and freed within a frame is
    // caught as well.
    const int64_t before = g_pMemAlloc->GetTotalStats().totalAllocs;
    for (int frame = 0; frame < 8; ++frame) {
        // One unit of eye movement is 8 pixels (160 / 20), so each frame moves the cursor, and the
        // alternating button gives a press or a release edge from frame 1 on.
        PutEyesAt(Vector(0, static_cast<float>(frame), 64));
        screen.SetButtonState(frame & 1 ? SCREEN_BUTTON_LEFT : 0);
        EXPECT_EQ(screen.DrawModel(1), 1);
        screen.RunClientThink();
    }
    // The think that gives up the focus is part of what is measured.
    screen.DropFocus();
    screen.RunClientThink();
    EXPECT_EQ(g_pMemAlloc->GetTotalStats().totalAllocs - before, 0);
    // The call log must not have dropped entries, and at least one cursor move must be in it, or
    // the zero above might come from thinks that did no work.
    EXPECT_EQ(m_engine.screenCalls.Dropped(), 0);
    EXPECT_GT(m_engine.screenCalls.Count(Kind::CursorMoved), 0);
}

}  // namespace
}  // namespace qmtest
