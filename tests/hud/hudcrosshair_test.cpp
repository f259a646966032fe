/*
 * Checks when the crosshair is drawn, which icon and colour it uses and where it lands on the
 * screen. The fixture puts a crosshair element into the HUD manager with a default icon and starts
 * from a state in which drawing is allowed. The tests then change the player, engine, console
 * variables or view records, and read back WantsToDraw or the text operations in the fake
 * surface's log. View access and the console variables are global state, so the fixture puts them
 * back after each test.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "diagnosticsfixture.h"
#include "frame/entityqueries.h"
#include "host/hudplayer.h"
#include "hud/hudcrosshair.h"
#include "hud/hudmanager.h"
#include "hud/hudtexture.h"
#include "lattice/convar.h"
#include "math/mathlib.h"
#include "render/viewvectors.h"

namespace {

// These two stand in for the client mode's answer; SetCrosshairShown takes a plain function
// pointer, so each answer needs its own function.
bool ModeDrawsCrosshair() { return true; }
bool ModeHidesCrosshair() { return false; }

// A font icon of a known size: 20 wide, 10 high.
CHudIconTexture SizedIcon(const char* name, HFont font) {
    CHudIconTexture icon;
    icon.SetName(name);
    // Drawing through a font makes the icon appear in the surface log as a Text operation, which
    // is what the paint test looks for.
    icon.renderWithFont = true;
    icon.font = font;
    icon.character = 'x';
    icon.right = 20;
    icon.bottom = 10;
    return icon;
}

class CrosshairTest : public qmtest::DiagnosticsTest {
protected:
    void SetUp() override {
        // The base fixture comes first because the steps below use its engine, scheme and font.
        DiagnosticsTest::SetUp();
        g_pRenderView = &m_engine.renderView;
        // The crosshair hides when the view belongs to another entity, so the view starts on the
        // player.
        m_engine.renderView.SetViewEntityIndex(m_player.GetEntityIndex());
        entityqueries::SetCrosshairShown(&ModeDrawsCrosshair);
        g_HudManager.Shutdown();
        m_crosshair = new CHudCrosshair;
        g_HudManager.AddElement(m_crosshair);
        // The icon is registered before ApplyScheme, which looks the default up by this name. The
        // local one ends with SetUp; m_default points to the one the manager holds.
        const CHudIconTexture fallback = SizedIcon("crosshair_default", m_font);
        m_default = g_HudManager.AddSearchableIcon(&fallback);
        m_crosshair->ApplyScheme(m_scheme.get());
        View_ResetRecords();
        View_AllowCurrentViewAccess(true);
    }
    void TearDown() override {
        View_ResetRecords();
        View_AllowCurrentViewAccess(false);
        cv_crosshair.SetIntValue(1);
        cl_observercrosshair.SetIntValue(1);
        entityqueries::SetCrosshairShown(nullptr);
        g_pRenderView = nullptr;
        // The crosshair goes before the icons it may still point to are freed, and the base
        // fixture is torn down last.
        g_HudManager.Shutdown();
        g_HudManager.FreeIcons();
        DiagnosticsTest::TearDown();
    }

    host::HudPlayer m_player;
    CHudCrosshair* m_crosshair = nullptr;        // owned by the HUD manager
    const CHudIconTexture* m_default = nullptr;  // owned by the HUD manager
};

TEST_F(CrosshairTest, ResetFallsBackToTheDefaultIconAndASchemeKeepsTheCurrentOne) {
    EXPECT_EQ(m_crosshair->GetCrosshairTexture(), nullptr) << "nothing to draw until a weapon asks";
    EXPECT_EQ(m_crosshair->GetCrosshairColour(), Color(0, 0, 0, 0));
    ASSERT_NE(m_default, nullptr);
    EXPECT_EQ(m_crosshair->GetDefaultCrosshair(), m_default);

    const CHudIconTexture own = SizedIcon("own", m_font);
    m_crosshair->SetCrosshair(&own, Color(10, 20, 30, 40));
    // Applying a scheme again refreshes the default but must leave the icon and colour a weapon
    // has set.
    m_crosshair->ApplyScheme(m_scheme.get());
    EXPECT_EQ(m_crosshair->GetCrosshairTexture(), &own);
    EXPECT_EQ(m_crosshair->GetCrosshairColour(), Color(10, 20, 30, 40));

    // The icons were reloaded: the next scheme finds the new default.
    g_HudManager.FreeIcons();
    const CHudIconTexture reloaded = SizedIcon("crosshair_default", m_font);
    // FreeIcons has left m_default pointing at a freed icon, so from here on the test compares
    // against this pointer only.
    const CHudIconTexture* fresh = g_HudManager.AddSearchableIcon(&reloaded);
    m_crosshair->ApplyScheme(m_scheme.get());
    EXPECT_EQ(m_crosshair->GetDefaultCrosshair(), fresh);
    // Resetting is what swaps the weapon's icon for the default, and it sets the colour to opaque
    // white as well.
    m_crosshair->ResetCrosshair();
    EXPECT_EQ(m_crosshair->GetCrosshairTexture(), fresh);
    EXPECT_EQ(m_crosshair->GetCrosshairColour(), Color(255, 255, 255, 255));

    int32_t wide = 0, tall = 0;
    // The element reports an area far larger than its 20 by 10 icon.
    m_crosshair->GetDimensions(wide, tall);
    EXPECT_EQ(wide, 1024);
    EXPECT_EQ(tall, 768);
}

TEST_F(CrosshairTest, HidingRules) {
    struct Case {
        const char* label;
        bool paused, loading;
        int32_t flags;
        bool alive;
        int32_t observerMode;
        int32_t crosshairVar, observerVar;
        bool modeShows;
        bool viewIsLocal;
        bool noIcon;
        bool expected;
    };
    // The first row is the all-clear state, and the rows for a living player each change one thing
    // from it. A dead player sees the crosshair in observer mode 3 whatever the observer variable
    // says, in mode 5 only while it is on, and in modes 0, 2 and 4 not at all.
    const Case cases[] = {
        {"alive, all clear", false, false, 0, true, 0, 1, 1, true, true, false, true},
        {"paused", true, false, 0, true, 0, 1, 1, true, true, false, false},
        {"loading", false, true, 0, true, 0, 1, 1, true, true, false, false},
        {"flag 0x20", false, false, 0x20, true, 0, 1, 1, true, true, false, false},
        {"other flags", false, false, 0x1F, true, 0, 1, 1, true, true, false, true},
        {"\"crosshair\" 0", false, false, 0, true, 0, 0, 1, true, true, false, false},
        {"client mode says no", false, false, 0, true, 0, 1, 1, false, true, false, false},
        {"viewing another entity", false, false, 0, true, 0, 1, 1, true, false, false, false},
        {"no icon", false, false, 0, true, 0, 1, 1, true, true, true, false},
        {"observer in eye", false, false, 0, false, 3, 1, 1, true, true, false, true},
        {"observer in eye, variable off", false, false, 0, false, 3, 1, 0, true, true, false, true},
        {"observer roaming", false, false, 0, false, 5, 1, 1, true, true, false, true},
        {"observer roaming, variable off", false, false, 0, false, 5, 1, 0, true, true, false, false},
        {"observer chase", false, false, 0, false, 4, 1, 1, true, true, false, false},
        {"observer fixed", false, false, 0, false, 2, 1, 1, true, true, false, false},
        {"dead, no observer mode", false, false, 0, false, 0, 1, 1, true, true, false, false},
    };
    const CHudIconTexture icon = SizedIcon("icon", m_font);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Every input is set again in each pass, so no case depends on the one before it.
        m_engine.engineClient.SetPaused(c.paused);
        m_engine.engineClient.drawingLoadingImage = c.loading;
        m_player.m_fFlags = c.flags;
        m_player.m_lifeState = c.alive ? 0 : 2;
        m_player.m_iObserverMode = c.observerMode;
        cv_crosshair.SetIntValue(c.crosshairVar);
        cl_observercrosshair.SetIntValue(c.observerVar);
        entityqueries::SetCrosshairShown(c.modeShows ? &ModeDrawsCrosshair : &ModeHidesCrosshair);
        // Index 7 just has to differ from the player's own.
        m_engine.renderView.SetViewEntityIndex(c.viewIsLocal ? m_player.GetEntityIndex() : 7);
        m_crosshair->SetCrosshair(c.noIcon ? nullptr : &icon, Color(255, 255, 255, 255));
        EXPECT_EQ(m_crosshair->WantsToDraw(), c.expected);
    }

    // Without a local player never; with one, the HUD's hide bits still rule.
    m_engine.engineClient.SetPaused(false);
    m_engine.engineClient.drawingLoadingImage = false;
    m_player.m_fFlags = 0;
    m_player.m_lifeState = 0;
    m_player.m_iObserverMode = 0;
    cv_crosshair.SetIntValue(1);
    cl_observercrosshair.SetIntValue(1);
    entityqueries::SetCrosshairShown(&ModeDrawsCrosshair);
    m_engine.renderView.SetViewEntityIndex(m_player.GetEntityIndex());
    EXPECT_TRUE(m_crosshair->WantsToDraw());
    m_player.SetHideBits(0x100);
    EXPECT_FALSE(m_crosshair->WantsToDraw());
    m_player.SetHideBits(0);
    C_BasePlayer::SetLocalPlayer(nullptr);
    EXPECT_FALSE(m_crosshair->WantsToDraw());
    // Puts the local player back so that TearDown finds the state SetUp left.
    C_BasePlayer::SetLocalPlayer(&m_player);
}

TEST_F(CrosshairTest, PaintCentresTheIconOrFollowsTheAim) {
    const CHudIconTexture icon = SizedIcon("icon", m_font);
    // The pointers refer to entries in the surface's log, so they hold only until the log changes.
    // The glyphs are therefore gathered again after each Paint.
    auto glyphs = [this] {
        std::vector<const host::SurfaceOp*> out;
        for (const host::SurfaceOp& op : m_engine.surface.Log())
            if (op.kind == host::SurfaceOp::Kind::Text) out.push_back(&op);
        return out;
    };

    // Odd screen sizes: the centre is the integer half.
    m_engine.surface.SetScreenSize(1023, 767);
    m_crosshair->SetCrosshair(&icon, Color(1, 2, 3, 255));
    View_SetupCurrentView(Vector(5, 6, 7), QAngle(10, 20, 0), 0);
    View_AllowCurrentViewAccess(true);
    m_engine.surface.BeginFrame();
    m_crosshair->Paint();
    auto ops = glyphs();
    ASSERT_EQ(ops.size(), 1u);
    EXPECT_EQ(ops[0]->x0, 511 - 10);
    EXPECT_EQ(ops[0]->y0, 383 - 5);
    EXPECT_EQ(ops[0]->colour.r, 1);
    EXPECT_EQ(m_crosshair->GetPaintedViewOrigin(), Vector(5, 6, 7));
    EXPECT_EQ(m_crosshair->GetPaintedViewAngles(), QAngle(10, 20, 0));

    // After render start the frame no longer allows the view, but the view
    // renderer marks its records valid around the HUD's paint: it paints.
    View_AllowCurrentViewAccess(false);
    View_SetCurrentViewValid(true);
    m_engine.surface.BeginFrame();
    m_crosshair->Paint();
    EXPECT_EQ(glyphs().size(), 1u);

    // While the view may not be read at all, nothing.
    View_SetCurrentViewValid(false);
    m_engine.surface.BeginFrame();
    m_crosshair->Paint();
    EXPECT_TRUE(glyphs().empty());
    View_AllowCurrentViewAccess(true);

    // An aim offset moves the icon to where that direction projects.
    m_crosshair->SetCrosshairAngle(QAngle(0, 5, 0));
    EXPECT_EQ(m_crosshair->GetAimAngles(), QAngle(0, 5, 0));
    Vector forward;
    QAngle_ToForward(QAngle(10, 25, 0), forward);
    Vector screen;
    // Projects a point one unit from the eye along the aim.
    View_ProjectToScreen(Vector(5, 6, 7) + forward, screen);
    // Maps the projected range of -1 to 1 onto the screen. At 0 this gives 511.5, and 511.5 - 10
    // cut to an integer is 501, the same place as the centred icon.
    const float x = (1023.0f * screen.x + 1.0f) * 0.5f + 511.0f;
    const float y = (767.0f * screen.y + 1.0f) * 0.5f + 383.0f;
    m_engine.surface.BeginFrame();
    m_crosshair->Paint();
    ops = glyphs();
    ASSERT_EQ(ops.size(), 1u);
    // Half the icon's size comes off before the cast, so the fraction is dropped only once, at the
    // end.
    EXPECT_EQ(ops[0]->x0, static_cast<int32_t>(x - 10.0f));
    EXPECT_EQ(ops[0]->y0, static_cast<int32_t>(y - 5.0f));
}

}  // namespace
