// The game's textured quad and its wave-driven form, drawn into the host's
// recording mesh: where the four corners land (scaling and turning about the
// origin, then the offset), their order and texture corners, the material
// it holds, and the waves of sprite_fx with their end actions.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/globals.h"
#include "frame/engineinterfaces.h"
#include "game/ui/sprite.h"
#include "host/fakematerialsystem.h"
#include "lattice/libconnect.h"

namespace {

using qm::control::sprite;
using qm::control::sprite_fx;

class ControlSprite : public ::testing::Test {
protected:
    void SetUp() override {
        materials = &m_materials;
        g_pGlobals = &m_globals;
        m_globals.frametime = 0.25f;
        m_quad = m_materials.AddMaterial("sprites/quad");
    }
    void TearDown() override {
        materials = nullptr;
        g_pGlobals = nullptr;
    }

    int32_t Draws() { return m_materials.Mesh().DrawCount(); }
    const host::FakeMeshDraw& LastDraw() { return m_materials.Mesh().DrawAt(Draws() - 1); }

    host::FakeMaterialSystem m_materials;
    EngineGlobals m_globals{};
    host::FakeMaterial* m_quad = nullptr;
};

struct Corner {
    float x, y;
};

TEST_F(ControlSprite, CornersAreScaledAndTurnedAboutTheOriginThenOffset) {
    struct Case {
        const char* what;
        int32_t wide, tall;
        float px, py, sx, sy, angle, ox, oy;
        Corner corners[4];  // low x low y, high x low y, high x high y, low x high y
    };
    // A 22-pixel side gives half extents of 10: one pixel in from each edge.
    const Case cases[] = {
        {"plain", 22, 12, 0, 0, 1, 1, 0, 0, 0, {{-10, -5}, {10, -5}, {10, 5}, {-10, 5}}},
        {"moved", 22, 22, 30, 40, 1, 1, 0, 0, 0, {{20, 30}, {40, 30}, {40, 50}, {20, 50}}},
        // The position is scaled too: the centre goes to (20, 0), not (10, 0).
        {"scaled", 22, 22, 10, 0, 2, 2, 0, 0, 0, {{0, -20}, {40, -20}, {40, 20}, {0, 20}}},
        {"stretched", 22, 22, 0, 0, 3, 0.5f, 0, 5, -5, {{-25, -10}, {35, -10}, {35, 0}, {-25, 0}}},
        // Turned about the origin, then carried by the offset: it spins
        // about (100, 100).
        {"turned", 22, 22, 0, 0, 1, 1, 90, 100, 100, {{110, 90}, {110, 110}, {90, 110}, {90, 90}}},
        {"turned back", 22, 22, 0, 0, 1, 1, -90, 100, 100, {{90, 110}, {90, 90}, {110, 90}, {110, 110}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sprite quad("sprites/quad");
        quad.reload();
        quad.set_bounds(7, 9, c.wide, c.tall);
        quad.set_position(c.px, c.py);
        quad.set_scale(c.sx, c.sy);
        quad.set_angle(c.angle);
        quad.set_offset(c.ox, c.oy);
        quad.set_depth(3.0f);
        const int32_t before = Draws();
        quad.paint();
        ASSERT_EQ(Draws(), before + 1);
        const host::FakeMeshDraw& draw = LastDraw();
        EXPECT_EQ(draw.indexes.size(), 6u);  // one quad, as two triangles
        EXPECT_EQ(m_materials.BoundMaterial(), m_quad);
        ASSERT_EQ(draw.vertices.size(), 4u);
        for (int32_t i = 0; i < 4; ++i) {
            EXPECT_NEAR(draw.vertices[i].position[0], c.corners[i].x, 1e-4f) << i;
            EXPECT_NEAR(draw.vertices[i].position[1], c.corners[i].y, 1e-4f) << i;
            EXPECT_EQ(draw.vertices[i].position[2], 3.0f) << i;
        }
    }
}

TEST_F(ControlSprite, VerticesCarryTheColourAndTheTextureRectangleInOrder) {
    sprite quad("sprites/quad");
    quad.reload();
    quad.set_bounds(0, 0, 12, 12);
    quad.set_rgba(10, 20, 30, 40);
    quad.set_color(11, 21, 31);  // alpha kept
    quad.set_texture_rect(0.25f, 0.5f, 0.75f, 1.0f);
    quad.paint();
    ASSERT_EQ(Draws(), 1);
    const host::FakeMeshDraw& draw = LastDraw();
    const float uv[4][2] = {{0.25f, 0.5f}, {0.75f, 0.5f}, {0.75f, 1.0f}, {0.25f, 1.0f}};
    for (int32_t i = 0; i < 4; ++i) {
        const host::FakeMeshVertex& v = draw.vertices[i];
        EXPECT_EQ(v.color, 40u << 24 | 11u << 16 | 21u << 8 | 31u) << i;
        EXPECT_EQ(v.texCoord[0][0], uv[i][0]) << i;
        EXPECT_EQ(v.texCoord[0][1], uv[i][1]) << i;
    }
}

TEST_F(ControlSprite, DrawsOnlyWhenVisibleWithAMaterial) {
    sprite none(nullptr);
    none.set_bounds(0, 0, 10, 10);
    none.reload();  // no name: nothing to load
    none.paint();
    EXPECT_EQ(none.get_material(), nullptr);
    EXPECT_TRUE(m_materials.LookupGroups().empty());

    sprite quad("sprites/quad");
    quad.set_bounds(0, 0, 10, 10);
    quad.paint();  // named but not loaded yet
    EXPECT_EQ(Draws(), 0);
    quad.reload();
    quad.set_visible(false);
    quad.paint();
    EXPECT_EQ(Draws(), 0);
    quad.set_visible(true);
    quad.paint();
    EXPECT_EQ(Draws(), 1);
}

TEST_F(ControlSprite, HoldsOneReferenceToItsMaterialUntilChangedOrDestroyed) {
    host::FakeMaterial* other = m_materials.AddMaterial("sprites/other");
    {
        sprite quad("sprites/quad");
        EXPECT_EQ(quad.get_material(), nullptr);  // the constructor loads nothing
        quad.reload();
        EXPECT_EQ(quad.get_material(), m_quad);
        EXPECT_EQ(m_quad->References(), 1);
        EXPECT_EQ(m_materials.LookupGroups().back(), "TESSEL textures");
        quad.reload();  // loading again lets the first reference go
        EXPECT_EQ(m_quad->References(), 1);

        quad.set_texture("sprites/other", "Other group");
        EXPECT_EQ(m_quad->References(), 0);
        EXPECT_EQ(other->References(), 1);
        EXPECT_STREQ(quad.get_texture_name(), "sprites/other");
        EXPECT_EQ(m_materials.LookupGroups().back(), "Other group");

        // No name, or an empty one, leaves no material and keeps the name.
        for (const char* none : {static_cast<const char*>(nullptr), ""}) {
            quad.set_texture("sprites/other", "TESSEL textures");
            const size_t lookups = m_materials.LookupGroups().size();
            quad.set_texture(none, "TESSEL textures");
            EXPECT_EQ(quad.get_material(), nullptr);
            EXPECT_EQ(other->References(), 0);
            EXPECT_EQ(m_materials.LookupGroups().size(), lookups);
        }
        quad.set_texture("sprites/other", "TESSEL textures");
    }
    EXPECT_EQ(other->References(), 0);
}

// ---- sprite_fx -----------------------------------------------------------

TEST_F(ControlSprite, AnEndingAlphaWaveTakesTheEndAlphaAndRunsItsAction) {
    sprite_fx fx("sprites/quad");
    fx.reload();
    fx.set_bounds(0, 0, 10, 10);
    // Falls from 1 towards 0 over one second: 1 - t.
    fx.alpha_wave.start(kWaveInverseSaw, 0.0f, 1.0f, 0.5f, 0.0f, 1.0f);
    fx.end_alpha = 0.0f;
    fx.alpha_end_action = 2;
    const int32_t expected[] = {223, 191, 159};  // (int)(255 * (1 - t / 2))
    for (int32_t frame = 0; frame < 3; ++frame) {
        fx.paint();
        EXPECT_EQ(fx.get_alpha(), expected[frame]) << frame;
        EXPECT_TRUE(fx.is_animated());
    }
    EXPECT_EQ(Draws(), 3);
    fx.paint();  // one second of frame time: the wave ends
    EXPECT_EQ(fx.get_alpha(), 0);
    EXPECT_FALSE(fx.is_visible());
    EXPECT_FALSE(fx.is_animated());
    EXPECT_EQ(fx.alpha_end_action, 0);
    EXPECT_EQ(fx.alpha_wave.waveform, kWaveNone);
    EXPECT_EQ(Draws(), 3);  // hidden by the end of its own wave
}

TEST_F(ControlSprite, APausedOrStillSpriteKeepsItsValues) {
    sprite_fx fx("sprites/quad");
    fx.reload();
    fx.set_bounds(0, 0, 10, 10);
    fx.set_angle(5.0f);
    fx.angle_wave.start(kWaveSaw, 0.0f, 360.0f, 1.0f, 0.0f, oscillator::kEndless);
    fx.scale_x_wave.start(kWaveSaw, 1.0f, 1.0f, 1.0f, 0.0f, oscillator::kEndless);
    fx.paint();
    EXPECT_FLOAT_EQ(fx.get_angle(), 90.0f);
    EXPECT_FLOAT_EQ(fx.get_scale_x(), 1.25f);
    EXPECT_FLOAT_EQ(fx.get_scale_y(), 1.0f);  // no wave: kept

    fx.paused = true;
    for (int32_t frame = 0; frame < 4; ++frame) fx.paint();
    EXPECT_FLOAT_EQ(fx.get_angle(), 90.0f);
    EXPECT_FLOAT_EQ(fx.get_scale_x(), 1.25f);
    EXPECT_FLOAT_EQ(fx.angle_wave.clock, 0.25f);
    EXPECT_EQ(Draws(), 5);  // still drawn while paused

    // Not animated: the waves are not fed at all.
    fx.paused = false;
    fx.set_animated(false);
    fx.paint();
    EXPECT_FLOAT_EQ(fx.get_angle(), 90.0f);
    EXPECT_FLOAT_EQ(fx.angle_wave.clock, 0.25f);

    // Speed scales the step.
    fx.set_animated(true);
    fx.speed = 2.0f;
    fx.paint();
    EXPECT_FLOAT_EQ(fx.angle_wave.clock, 0.75f);
    EXPECT_FLOAT_EQ(fx.get_angle(), 270.0f);
}

TEST_F(ControlSprite, BrightnessAndPositionWavesWorkInWholeSteps) {
    sprite_fx fx("sprites/quad");
    fx.set_rgba(200, 100, 50, 77);
    fx.set_position(3.7f, -2.6f);
    fx.brightness_wave.start(kWaveSquare, 0.0f, 0.5f, 0.1f, 0.0f, oscillator::kEndless);
    fx.position_x_wave.start(kWaveSaw, 10.0f, 4.0f, 1.0f, 0.0f, oscillator::kEndless);
    fx.paint();
    EXPECT_EQ(fx.get_red(), 100);
    EXPECT_EQ(fx.get_green(), 50);
    EXPECT_EQ(fx.get_blue(), 25);
    EXPECT_EQ(fx.get_alpha(), 77);
    EXPECT_FLOAT_EQ(fx.get_position_x(), 11.0f);  // 10 + 4 * 0.25
    EXPECT_FLOAT_EQ(fx.get_position_y(), -2.0f);  // truncated, not moved

    // A brightness above 1 is held to full, not wrapped round.
    fx.brightness_wave.start(kWaveSquare, 0.0f, 3.0f, 0.1f, 0.0f, oscillator::kEndless);
    fx.paint();
    EXPECT_EQ(fx.get_red(), 255);
    EXPECT_EQ(fx.get_green(), 150);
}

TEST_F(ControlSprite, EndingOffsetWavesTakeTheirEndOffsetsAndRunTheActionOnceBothEnd) {
    sprite_fx fx("sprites/quad");
    fx.set_offset(1.0f, 2.0f);
    fx.offset_x_wave.start(kWaveSaw, 0.0f, 100.0f, 1.0f, 0.0f, 0.25f);
    fx.offset_y_wave.start(kWaveSaw, 0.0f, 100.0f, 1.0f, 0.0f, 0.5f);
    fx.end_offset_x = 40.0f;
    fx.end_offset_y = 60.0f;
    fx.offset_end_action = 4;
    fx.paint();
    EXPECT_FLOAT_EQ(fx.get_offset_x(), 40.0f);  // ended on this step
    EXPECT_FLOAT_EQ(fx.get_offset_y(), 25.0f);
    EXPECT_TRUE(fx.is_animated());
    EXPECT_EQ(fx.offset_end_action, 4);
    fx.paint();
    EXPECT_FLOAT_EQ(fx.get_offset_x(), 40.0f);  // kept
    EXPECT_FLOAT_EQ(fx.get_offset_y(), 60.0f);
    EXPECT_FALSE(fx.is_animated());
    EXPECT_TRUE(fx.is_visible());
    EXPECT_EQ(fx.offset_end_action, 0);
}

TEST_F(ControlSprite, EndActionsStopOrHide) {
    struct Case {
        int32_t action;
        bool animated, visible;
    };
    const Case cases[] = {{0, true, true}, {1, false, true}, {2, false, false}, {3, false, true},
                          {4, false, true}, {5, true, true}, {-1, true, true}};
    for (const Case& c : cases) {
        sprite_fx fx(nullptr);
        fx.on_animation_end(c.action);
        EXPECT_EQ(fx.is_animated(), c.animated) << c.action;
        EXPECT_EQ(fx.is_visible(), c.visible) << c.action;
    }
}

}  // namespace
