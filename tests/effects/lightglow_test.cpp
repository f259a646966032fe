// Light glows and the sun: the glow's distance window and one-sidedness,
// its overlay following the client's set and its parent, the sun's colours
// and materials, the halo's ramp toward the sun and the on switch.
#include <gtest/gtest.h>

#include <cmath>

#include "../frame/networld.h"
#include "effects/c_lightglow.h"
#include "effects/c_sun.h"
#include "frame/datachangedqueue.h"
#include "host/modeltable.h"
#include "lattice/libconnect.h"
#include "render/viewvectors.h"

namespace {

using host::ServerProp;

// Colours arrive as one integer, r in the high byte.
int32_t PackedColor(uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255) {
    // Each channel is widened to uint32_t before its shift, since 255 << 24 would not fit a signed
    // int. PackedColor(255, 128, 0) packs to 0xFF8000FF, which the cast turns into the negative
    // int32_t the integer property carries.
    return static_cast<int32_t>((uint32_t{r} << 24) | (uint32_t{g} << 16) | (uint32_t{b} << 8) | a);
}

// Walks the glow system's linked list by index until InvalidIndex and compares addresses, so it
// finds this very overlay and not an equal one. It ignores m_bActivated: a hidden overlay still
// counts as listed.
bool Listed(const CGlowOverlay& overlay) {
    auto& list = GlowOverlaySystem().m_GlowOverlays;
    for (uint16_t i = list.Head(); i != list.InvalidIndex(); i = list.Next(i))
        if (list[i] == &overlay) return true;
    return false;
}

// Drives a glow the way a server would: create or update the entity through m_net, deliver the
// queued changes, then read the client object's overlay. SunTest builds on the same set-up and
// entity slot.
class LightGlowTest : public qmtest::NetWorld {
protected:
    // The one slot these tests use. A test that needs a second glow releases the first before it
    // creates another here.
    static constexpr int32_t kIndex = 3;

    void SetUp() override {
        NetWorld::SetUp();
        materials = g_pMaterialSystem = &m_engine->materialSystem;
    }
    void TearDown() override {
        // SeenFrom moves the current view, which is global, so it goes back to the origin before
        // the next test.
        View_SetupCurrentView(Vector(0, 0, 0), QAngle(0, 0, 0), 0);
        materials = g_pMaterialSystem = nullptr;
        NetWorld::TearDown();
    }

    C_LightGlow* Glow(int32_t minDist, int32_t maxDist, int32_t outer, int32_t spawnflags = 0) {
        // The cast gives null if the created entity is not a C_LightGlow, which is why callers
        // check the result. The glow sits at the origin with zero angles, so an eye's distance is
        // the length of its position and the glow faces +x.
        auto* glow = dynamic_cast<C_LightGlow*>(m_net.CreateEntity(
            "CLightGlow", kIndex, 1,
            {ServerProp::Int("m_clrRender", PackedColor(255, 128, 0)), ServerProp::Int("m_nHorizontalSize", 12),
             ServerProp::Int("m_nVerticalSize", 8), ServerProp::Int("m_nMinDist", minDist),
             ServerProp::Int("m_nMaxDist", maxDist), ServerProp::Int("m_nOuterMaxDist", outer),
             ServerProp::Int("m_spawnflags", spawnflags), ServerProp::Vec("m_vecOrigin", 0, 0, 0),
             ServerProp::Vec("m_angRotation", 0, 0, 0), ServerProp::Float("m_flGlowProxySize", 3.5f),
             ServerProp::Float("HDRColorScale", 0.5f)}));
        // Creates and updates are followed by this call before the tests read what the overlay
        // took from the properties.
        DataChangedQueue_Deliver();
        return glow;
    }

    // The glow's sprite colour seen from `eye`, at full visibility.
    static Vector SeenFrom(C_LightGlow& glow, const Vector& eye) {
        View_SetupCurrentView(eye, QAngle(0, 0, 0), 0);
        // Full visibility leaves only distance and facing to change the colour that comes back.
        glow.m_Glow.m_flGlowObstructionScale = 1.0f;
        float width = 0.0f, height = 0.0f;
        Vector color;
        // The dot of 0.3 is deliberately not 1: the size checks below show that it does not scale
        // the sprite.
        glow.m_Glow.ComputeSpriteColorAndSize(0.3f, glow.m_Glow.m_Sprites[0], &width, &height, &color);
        EXPECT_FLOAT_EQ(width, 12.0f);  // the sprite's own sizes, whatever the dot
        EXPECT_FLOAT_EQ(height, 8.0f);
        return color;
    }
};

TEST_F(LightGlowTest, CreationFillsAndActivatesTheOverlay) {
    C_LightGlow* glow = Glow(100, 200, 0);
    ASSERT_NE(glow, nullptr);
    const C_LightGlowOverlay& overlay = glow->m_Glow;
    EXPECT_EQ(overlay.m_nSprites, 1);
    EXPECT_FLOAT_EQ(overlay.m_Sprites[0].color.x, 1.0f);
    EXPECT_FLOAT_EQ(overlay.m_Sprites[0].color.y, 128.0f / 255.0f);
    EXPECT_FLOAT_EQ(overlay.m_Sprites[0].color.z, 0.0f);
    EXPECT_FLOAT_EQ(overlay.m_flProxySize, 3.5f);
    EXPECT_FLOAT_EQ(overlay.m_flHDRColorScale, 0.5f);
    EXPECT_TRUE(overlay.m_bActivated);
    EXPECT_TRUE(Listed(overlay));
    // Facing the forward of its angles.
    EXPECT_FLOAT_EQ(overlay.m_vecDirection.x, 1.0f);
}

// With a window of 100 to 200, strength climbs linearly: at 150 it is (150 - 100) / (200 - 100) =
// 0.5. Past 200 it stays at 1 unless an outer distance of 400 fades it again: at 300 it is 1 -
// (300 - 200) / (400 - 200) = 0.5, and from 400 on it is 0.
TEST_F(LightGlowTest, TheDistanceWindowFadesTheGlowInAndOut) {
    struct Case {
        int32_t outer;
        float distance;
        float strength;
    } const cases[] = {
        {0, 50.0f, 0.0f},   {0, 100.0f, 0.0f},  {0, 150.0f, 0.5f},   {0, 300.0f, 1.0f},
        {400, 150.0f, 0.5f}, {400, 300.0f, 0.5f}, {400, 400.0f, 0.0f}, {400, 900.0f, 0.0f},
        // An outer distance not above the maximum is ignored.
        {150, 300.0f, 1.0f},
    };
    for (const Case& c : cases) {
        C_LightGlow* glow = Glow(100, 200, c.outer);
        ASSERT_NE(glow, nullptr);
        // The eye lies along +y, beside the glow's facing. That does not matter here because the
        // glow is not one-sided.
        const Vector color = SeenFrom(*glow, Vector(0, c.distance, 0));
        EXPECT_NEAR(color.x, c.strength, 1e-5f) << "outer " << c.outer << " at " << c.distance;
        // Green must fade by the same factor as red, so the glow dims without changing hue.
        EXPECT_NEAR(color.y, c.strength * 128.0f / 255.0f, 1e-5f);
        // Frees the slot for the next case's glow; the pointer from this round must not be used
        // afterwards.
        m_net.ReleaseEntity(kIndex);
    }
}

TEST_F(LightGlowTest, AOneSidedGlowIsBlackFromBehindOnly) {
    C_LightGlow* glow = Glow(100, 200, 0, C_LightGlow::kSpawnFlagOneSided);
    ASSERT_NE(glow, nullptr);
    // 300 units is past the maximum of 200 and there is no outer distance, so the distance factor
    // is 1 and only the side seen decides between black and full colour.
    const Vector behind = SeenFrom(*glow, Vector(-300, 0, 0));
    EXPECT_EQ(behind.x, 0.0f);
    EXPECT_EQ(behind.y, 0.0f);
    const Vector front = SeenFrom(*glow, Vector(300, 0, 0));
    EXPECT_FLOAT_EQ(front.x, 1.0f);
    m_net.ReleaseEntity(kIndex);

    // Two-sided: the same from behind.
    glow = Glow(100, 200, 0);
    EXPECT_FLOAT_EQ(SeenFrom(*glow, Vector(-300, 0, 0)).x, 1.0f);
}

TEST_F(LightGlowTest, EqualMinimumAndMaximumStepInsteadOfDividingByZero) {
    C_LightGlow* glow = Glow(200, 200, 0);
    ASSERT_NE(glow, nullptr);
    // At exactly 200 a plain ramp would compute 0 / 0, and the resulting NaN would fail this
    // comparison. The step belongs just beyond the distance: 200 is still dark, 201 is fully lit.
    EXPECT_EQ(SeenFrom(*glow, Vector(0, 200, 0)).x, 0.0f);
    EXPECT_EQ(SeenFrom(*glow, Vector(0, 201, 0)).x, 1.0f);
}

TEST_F(LightGlowTest, VisibilityScalesTheColour) {
    C_LightGlow* glow = Glow(100, 200, 0);
    // At 300 units the distance factor is 1, so red comes out as the bare visibility, 0.25. The
    // overlay is called directly because SeenFrom would set the visibility back to 1.
    View_SetupCurrentView(Vector(0, 300, 0), QAngle(0, 0, 0), 0);
    glow->m_Glow.m_flGlowObstructionScale = 0.25f;
    float w, h;
    Vector color;
    glow->m_Glow.ComputeSpriteColorAndSize(1.0f, glow->m_Glow.m_Sprites[0], &w, &h, &color);
    EXPECT_FLOAT_EQ(color.x, 0.25f);
}

TEST_F(LightGlowTest, LeavingAndReenteringTheClientsSetSwitchesTheOverlay) {
    C_LightGlow* glow = Glow(100, 200, 0);
    // No delivery follows here: the overlay must already be switched off when StopTransmitting
    // returns, and on again when StartTransmitting does.
    ASSERT_TRUE(m_net.StopTransmitting(kIndex));
    EXPECT_FALSE(glow->m_Glow.m_bActivated);
    EXPECT_TRUE(Listed(glow->m_Glow));  // hidden, still listed
    ASSERT_TRUE(m_net.StartTransmitting(kIndex));
    EXPECT_TRUE(glow->m_Glow.m_bActivated);
}

TEST_F(LightGlowTest, UpdatesRecolourOnlyAndReleaseUnlists) {
    C_LightGlow* glow = Glow(100, 200, 0);
    // All three properties change on the entity, but only the colour may reach the overlay: 51 /
    // 255 gives blue 0.2, while the width stays at 12 and the minimum distance at 100 from
    // creation.
    ASSERT_TRUE(m_net.UpdateEntity(kIndex, {ServerProp::Int("m_clrRender", PackedColor(0, 255, 51)),
                                            ServerProp::Int("m_nHorizontalSize", 99),
                                            ServerProp::Int("m_nMinDist", 7)}));
    DataChangedQueue_Deliver();
    EXPECT_FLOAT_EQ(glow->m_Glow.m_Sprites[0].color.x, 0.0f);
    EXPECT_FLOAT_EQ(glow->m_Glow.m_Sprites[0].color.y, 1.0f);
    EXPECT_FLOAT_EQ(glow->m_Glow.m_Sprites[0].color.z, 0.2f);
    EXPECT_FLOAT_EQ(glow->m_Glow.m_Sprites[0].horzSize, 12.0f);
    EXPECT_EQ(glow->m_Glow.m_nMinDist, 100);

    // The address is taken before the release and afterwards only compared, never dereferenced, as
    // the glow that holds the overlay is gone by then.
    const CGlowOverlay* overlay = &glow->m_Glow;
    ASSERT_TRUE(m_net.ReleaseEntity(kIndex));
    auto& list = GlowOverlaySystem().m_GlowOverlays;
    for (uint16_t i = list.Head(); i != list.InvalidIndex(); i = list.Next(i)) EXPECT_NE(list[i], overlay);
}

TEST_F(LightGlowTest, EveryUpdateTurnsTheFacingToTheGlowsAngles) {
    C_LightGlow* glow = Glow(100, 200, 0, C_LightGlow::kSpawnFlagOneSided);
    // A yaw of 90 turns the forward vector from +x to +y. The checks allow a small error because
    // the cosine of 90 degrees does not come out as exactly 0 in floats.
    ASSERT_TRUE(m_net.UpdateEntity(kIndex, {ServerProp::Vec("m_angRotation", 0, 90, 0)}));
    DataChangedQueue_Deliver();
    EXPECT_NEAR(glow->m_Glow.m_vecDirection.x, 0.0f, 1e-6f);
    EXPECT_NEAR(glow->m_Glow.m_vecDirection.y, 1.0f, 1e-6f);
    // Now dark from -y and lit from +y.
    EXPECT_EQ(SeenFrom(*glow, Vector(0, -300, 0)).x, 0.0f);
    EXPECT_FLOAT_EQ(SeenFrom(*glow, Vector(0, 300, 0)).x, 1.0f);
}

TEST_F(LightGlowTest, TheOverlayFollowsTheGlowEveryFrame) {
    C_LightGlow* glow = Glow(100, 200, 0);
    EXPECT_FLOAT_EQ(glow->m_Glow.m_vPos.x, 0.0f);
    // The move is made on the client object, with no server update or delivery, so it is StepFrame
    // that has to carry the new position into the overlay.
    glow->SetParentRelativePosition(Vector(40, 50, 60));
    glow->StepFrame();
    EXPECT_FLOAT_EQ(glow->m_Glow.m_vPos.x, 40.0f);
    EXPECT_FLOAT_EQ(glow->m_Glow.m_vPos.z, 60.0f);
}

// ============================================================================
// The sun
// ============================================================================

class SunTest : public LightGlowTest {
protected:
    // An overlayColor of 0 is black in all channels and makes the halo borrow the sun's colour.
    // The direction points straight up, and the disc and halo get different sizes, 16 and 32, so
    // that a mix-up between them shows.
    C_Sun* Sun(int32_t overlayColor, bool on = true) {
        auto* sun = dynamic_cast<C_Sun*>(m_net.CreateEntity(
            "CSun", kIndex, 1,
            {ServerProp::Int("m_clrRender", PackedColor(255, 128, 0)),
             ServerProp::Int("m_clrOverlay", overlayColor), ServerProp::Vec("m_vDirection", 0, 0, 1),
             ServerProp::Int("m_bOn", on ? 1 : 0), ServerProp::Int("m_nSize", 16),
             ServerProp::Int("m_nOverlaySize", 32), ServerProp::Int("m_nMaterial", m_sunModel),
             ServerProp::Int("m_nOverlayMaterial", 0), ServerProp::Float("HDRColorScale", 2.0f)}));
        DataChangedQueue_Deliver();
        return sun;
    }
    void SetUp() override {
        LightGlowTest::SetUp();
        // Material and sprite model share one name, which is the link from the networked model
        // index to the material the disc must end up with.
        m_sunMaterial = m_engine->materialSystem.AddMaterial("sprites/sundisc");
        m_sunModel = m_engine->modelInfo.AddSprite("sprites/sundisc", Vector(-1, -1, -1), Vector(1, 1, 1));
    }
    host::FakeMaterial* m_sunMaterial = nullptr;
    int32_t m_sunModel = 0;
};

TEST_F(SunTest, TheBrightestChannelBecomesOneAndABlackOverlayTakesTheSunsColour) {
    C_Sun* sun = Sun(0);
    ASSERT_NE(sun, nullptr);
    // Both overlays must agree on everything in this loop: with the overlay colour at 0, the halo
    // shows the disc's colour, 255 to 1 and 128 to about 0.502.
    for (const C_SunGlowOverlay* overlay : {&sun->m_Overlay, &sun->m_GlowOverlay}) {
        EXPECT_FLOAT_EQ(overlay->m_Sprites[0].color.x, 1.0f);
        EXPECT_NEAR(overlay->m_Sprites[0].color.y, 0.502f, 0.001f);
        EXPECT_FLOAT_EQ(overlay->m_Sprites[0].color.z, 0.0f);
        EXPECT_TRUE(overlay->m_bDirectional);
        EXPECT_TRUE(overlay->m_bInSky);
        EXPECT_FLOAT_EQ(overlay->m_flProxySize, 0.05f);
        EXPECT_FLOAT_EQ(overlay->m_flHDRColorScale, 2.0f);
        EXPECT_FLOAT_EQ(overlay->m_vDirection.z, 1.0f);
        EXPECT_TRUE(overlay->m_bActivated);
    }
    // Only the halo depends on how directly the viewer looks at the sun.
    EXPECT_FALSE(sun->m_Overlay.m_bModulateByDot);
    EXPECT_TRUE(sun->m_GlowOverlay.m_bModulateByDot);
    EXPECT_FLOAT_EQ(sun->m_Overlay.m_Sprites[0].horzSize, 16.0f);
    EXPECT_FLOAT_EQ(sun->m_GlowOverlay.m_Sprites[0].vertSize, 32.0f);
    // The disc's material is named by its model; index 0 names none and
    // leaves the material system's error material.
    EXPECT_EQ(sun->m_Overlay.m_Sprites[0].material, m_sunMaterial);
    ASSERT_NE(sun->m_GlowOverlay.m_Sprites[0].material, nullptr);
    EXPECT_TRUE(sun->m_GlowOverlay.m_Sprites[0].material->IsErrorMaterial());
}

TEST_F(SunTest, AnOwnOverlayColourAndABlackSun) {
    // Blue is already 255, so scaling the brightest channel to 1 changes nothing and red stays 51
    // / 255 = 0.2.
    C_Sun* sun = Sun(PackedColor(51, 0, 255));
    EXPECT_FLOAT_EQ(sun->m_GlowOverlay.m_Sprites[0].color.x, 0.2f);
    EXPECT_FLOAT_EQ(sun->m_GlowOverlay.m_Sprites[0].color.z, 1.0f);
    // A black sun has no brightest channel to divide by; the disc is expected to turn white
    // instead.
    ASSERT_TRUE(m_net.UpdateEntity(kIndex, {ServerProp::Int("m_clrRender", PackedColor(0, 0, 0))}));
    DataChangedQueue_Deliver();
    EXPECT_FLOAT_EQ(sun->m_Overlay.m_Sprites[0].color.x, 1.0f);
    EXPECT_FLOAT_EQ(sun->m_Overlay.m_Sprites[0].color.y, 1.0f);
    EXPECT_FLOAT_EQ(sun->m_Overlay.m_Sprites[0].color.z, 1.0f);
}

TEST_F(SunTest, TheHaloRampsUpTowardTheSunAndTheDiscDoesNot) {
    C_Sun* sun = Sun(0);
    struct Case {
        float dot, halo;
    } const cases[] = {{1.0f, 0.75f}, {0.95f, 0.375f}, {0.9f, 0.0f}, {0.5f, 0.0f}};
    for (const Case& c : cases) {
        // Visibility of one half applies to both overlays, so the halo at dot 0.95 shows red 0.375
        // x 0.5 = 0.1875, and the disc shows 0.5 at each dot.
        for (C_SunGlowOverlay* overlay : {&sun->m_Overlay, &sun->m_GlowOverlay}) overlay->m_flGlowObstructionScale = 0.5f;
        float w, h;
        Vector color;
        sun->m_GlowOverlay.ComputeSpriteColorAndSize(c.dot, sun->m_GlowOverlay.m_Sprites[0], &w, &h, &color);
        EXPECT_NEAR(color.x, c.halo * 0.5f, 1e-5f) << "dot " << c.dot;
        // The halo is drawn at six times its networked size, 32 x 6 = 192, even where its colour
        // has faded to 0. The disc keeps its plain 16.
        EXPECT_FLOAT_EQ(w, 32.0f * 6.0f);
        EXPECT_FLOAT_EQ(h, 32.0f * 6.0f);
        sun->m_Overlay.ComputeSpriteColorAndSize(c.dot, sun->m_Overlay.m_Sprites[0], &w, &h, &color);
        EXPECT_FLOAT_EQ(color.x, 0.5f);
        EXPECT_FLOAT_EQ(w, 16.0f);
    }
}

TEST_F(SunTest, TheOnSwitchFollowsEveryUpdate) {
    // Starts switched off, so the first update proves that a sun created dark can still be lit
    // later, and the second that it can be put out again. Each update sends m_bOn alone, and both
    // overlays must follow it together.
    C_Sun* sun = Sun(0, false);
    EXPECT_FALSE(sun->m_Overlay.m_bActivated);
    EXPECT_FALSE(sun->m_GlowOverlay.m_bActivated);
    ASSERT_TRUE(m_net.UpdateEntity(kIndex, {ServerProp::Int("m_bOn", 1)}));
    DataChangedQueue_Deliver();
    EXPECT_TRUE(sun->m_Overlay.m_bActivated);
    EXPECT_TRUE(sun->m_GlowOverlay.m_bActivated);
    ASSERT_TRUE(m_net.UpdateEntity(kIndex, {ServerProp::Int("m_bOn", 0)}));
    DataChangedQueue_Deliver();
    EXPECT_FALSE(sun->m_Overlay.m_bActivated);
    EXPECT_FALSE(sun->m_GlowOverlay.m_bActivated);
}

}  // namespace
