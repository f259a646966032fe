// Sprites: loading a sprite model (materials, movies, refused names), frame
// and texture-coordinate selection, glow strength by distance and effect,
// axes by orientation, the quad, and the sprite entity's spawn, ramps and
// drawing.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "../frame/networld.h"
#include "effects/pixelvis.h"
#include "frame/cdll_client_int.h"
#include "frame/engineinterfaces.h"
#include "host/spritemodels.h"
#include "lattice/keyvalues.h"
#include "lattice/libconnect.h"
#include "render/c_sprite.h"
#include "render/spritematerialbinding.h"
#include "render/spriterenderer.h"
#include "render/viewvectors.h"
#include "support/testsupport.h"

namespace {

// Extends NetWorld's fake engine with the material, movie and trace interfaces sprites use. A test
// describes a material or movie, loads it through Sprites(), and then looks at the sprite block
// through BindingOf or at the drawn vertices through Mesh().
class SpriteTest : public qmtest::NetWorld {
protected:
    void SetUp() override {
        NetWorld::SetUp();
        // Two globals reach the material system, and both have to name the fake one.
        materials = g_pMaterialSystem = &m_engine->materialSystem;
        g_pAvi = &m_engine->avi;
        g_pEngineTrace = &m_engine->trace;
        View_ResetRecords();
        m_engine->materialSystem.AddMaterial("engine/occlusionproxy");
        m_engine->materialSystem.AddMaterial("engine/occlusionproxy_countdraw");
        // Glows are seen by line of sight here (clear), so their strength is
        // the distance rule alone.
        r_dopixelvisibility.SetIntValue(0);
        PixelVisibilitySystem().LevelInitBeforeEntities();
        // A start time other than zero; the ramp and animation tests add their seconds to it.
        m_engine->globals.curtime = 10.0f;
    }
    void TearDown() override {
        // The pixel visibility level is shut down and the sprite models are dropped while the
        // interface globals are still set. The console variables outlive a test, so they go back
        // to 1 for the next one. NetWorld::TearDown comes last because m_sprites was built on
        // m_engine's model table.
        PixelVisibilitySystem().LevelShutdownAfterEntities();
        r_dopixelvisibility.SetIntValue(1);
        r_drawsprites.SetIntValue(1);
        m_sprites.reset();
        View_ResetRecords();
        g_pEngineTrace = nullptr;
        g_pAvi = nullptr;
        materials = g_pMaterialSystem = nullptr;
        NetWorld::TearDown();
    }

    // The eye at `origin` looking along `angles` in the main view.
    static void Look(const Vector& origin, const QAngle& angles) { View_SetupCurrentView(origin, angles, 0); }

    // Built on first use and then kept, so all loads of one test share a table and ReleaseAll
    // covers them together.
    host::SpriteModels& Sprites() {
        if (!m_sprites) m_sprites = std::make_unique<host::SpriteModels>(m_engine->modelInfo, *CQXClient_Get());
        return *m_sprites;
    }
    // Returns the live block, not a copy: tests write a frame count, width or height of 0 into it
    // to reach the edge cases. The cast is valid only for an index that was loaded as a sprite; a
    // failed load has to be checked for null.
    CSpriteMaterialBinding* BindingOf(int32_t model) {
        return static_cast<CSpriteMaterialBinding*>(
            m_engine->modelInfo.GetModelSpriteData(m_engine->modelInfo.GetModel(model)));
    }
    host::FakeMesh& Mesh() { return m_engine->materialSystem.Mesh(); }

    std::unique_ptr<host::SpriteModels> m_sprites;
};

// ============================================================================
// The sprite model
// ============================================================================

TEST_F(SpriteTest, AMaterialSpriteTakesItsSizeFramesOrientationAndOrigin) {
    host::SpriteMaterialDesc desc;
    desc.width = 64;
    desc.height = 32;
    desc.frames = 4;
    desc.orientation = SPRITE_ORIENTATION_ORIENTED;
    desc.hasOrigin = true;
    desc.origin[0] = 0.25f;
    desc.origin[1] = 0.75f;
    host::FakeMaterial* material = host::AddSpriteMaterial(m_engine->materialSystem, "sprites/flare", desc);
    const int32_t model = Sprites().Load("sprites/flare");
    ASSERT_TRUE(Sprites().Loaded(model));
    const CSpriteMaterialBinding* sprite = BindingOf(model);
    ASSERT_NE(sprite, nullptr);
    // -1 marks a sprite that draws from a material rather than a movie.
    EXPECT_EQ(sprite->m_movie, -1);
    EXPECT_EQ(sprite->GetMaterial(), material);
    // The loaded sprite holds one reference of its own, which ReleaseAll gives back at the end of
    // the test.
    EXPECT_EQ(material->References(), 1);
    EXPECT_EQ(sprite->m_width, 64);
    EXPECT_EQ(sprite->m_height, 32);
    EXPECT_EQ(sprite->m_frameCount, 4);
    EXPECT_EQ(sprite->ReadOrientation(), SPRITE_ORIENTATION_ORIENTED);
    // The origin is a fraction of the size, measured from the left and from the top. Left is -0.25
    // * 64 = -16 and right is 64 - 16 = 48; top is 0.75 * 32 = 24 and bottom is 24 - 32 = -8.
    EXPECT_FLOAT_EQ(sprite->m_top, 24.0f);
    EXPECT_FLOAT_EQ(sprite->m_bottom, -8.0f);
    EXPECT_FLOAT_EQ(sprite->m_left, -16.0f);
    EXPECT_FLOAT_EQ(sprite->m_right, 48.0f);
    EXPECT_EQ(m_engine->materialSystem.LookupGroups().back(), "ClientEffect textures");

    // No origin variable: the middle; no orientation: 0.
    host::AddSpriteMaterial(m_engine->materialSystem, "sprites/plain", host::SpriteMaterialDesc{});
    const CSpriteMaterialBinding* plain = BindingOf(Sprites().Load("sprites/plain"));
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->ReadOrientation(), 0);
    // The default description is 64 x 64, so a middle origin puts 32 units on either side.
    EXPECT_FLOAT_EQ(plain->m_top, 32.0f);
    EXPECT_FLOAT_EQ(plain->m_left, -32.0f);

    Sprites().ReleaseAll();
    EXPECT_EQ(material->References(), 0);
}

TEST_F(SpriteTest, AnAviSpriteIsAMovieOpenedFromTheGame) {
    host::FakeAvi::Movie movie;
    movie.width = 128;
    movie.height = 64;
    movie.frames = 30;
    // The picture fills only part of its texture: half the width and a quarter of the height.
    movie.maxU = 0.5f;
    movie.maxV = 0.25f;
    m_engine->avi.AddMovie("media/intro.AVI", movie);
    const int32_t model = Sprites().Load("media/intro.AVI");
    CSpriteMaterialBinding* sprite = BindingOf(model);
    ASSERT_NE(sprite, nullptr);
    ASSERT_EQ(m_engine->avi.Opens().size(), 1u);
    EXPECT_EQ(m_engine->avi.Opens()[0].pathId, "GAME");
    // The upper-case extension still selects the movie path.
    EXPECT_NE(sprite->m_movie, -1);
    EXPECT_NE(sprite->GetMaterial(), nullptr);
    EXPECT_EQ(sprite->m_width, 128);
    EXPECT_EQ(sprite->m_frameCount, 30);

    float minU, minV, maxU, maxV;
    sprite->GetTexCoordRange(&minU, &minV, &maxU, &maxV);
    // Both ends move in by half a texel of the movie's own size, so filtering does not pick up
    // what lies beyond the picture. For u that is 0.5 / 128 = 0.00390625, giving a range of
    // 0.00390625 to 0.49609375; the v end is 0.25 - 0.5 / 64 = 0.2421875.
    EXPECT_FLOAT_EQ(minU, 0.5f / 128.0f);
    EXPECT_FLOAT_EQ(maxU, 0.5f - 0.5f / 128.0f);
    EXPECT_FLOAT_EQ(maxV, 0.25f - 0.5f / 64.0f);

    // Copied out now because the sprite block must not be read after ReleaseAll, while the handle
    // is still needed to ask whether the movie was closed.
    const AVIMaterial_t handle = static_cast<AVIMaterial_t>(sprite->m_movie);
    sprite->SelectFrame(33.9f);  // wraps into 30 frames
    // The fraction is dropped as well: 33 modulo 30 is frame 3, not 3.9.
    EXPECT_FLOAT_EQ(m_engine->avi.LastFrame(handle), 3.0f);
    Sprites().ReleaseAll();
    EXPECT_FALSE(m_engine->avi.IsLive(handle));

    // A movie that cannot be opened: no sprite.
    EXPECT_FALSE(Sprites().Loaded(Sprites().Load("media/missing.avi")));
}

TEST_F(SpriteTest, OnlyRelativeNamesReachTheMaterialSystemOrTheMovies) {
    // Two dots that merely begin a longer name are legal, so this one must load; a plain search
    // for \"..\" would refuse it.
    host::AddSpriteMaterial(m_engine->materialSystem, "sprites/..glow", host::SpriteMaterialDesc{});
    struct Case {
        const char* name;
        bool accepted;
    };
    // Refused are names rooted with either slash, names with a colon anywhere, the empty name, and
    // names in which \"..\" is a whole path part, whichever slash separates it. Two of them end in
    // .avi, so the rule is tried ahead of the movie path too.
    const Case cases[] = {
        {"sprites/..glow", true},        {"/etc/sprite", false},         {"\\share\\sprite", false},
        {"c:/game/sprite.avi", false},   {"sprites/a:b", false},         {"..", false},
        {"sprites/../../cfg.avi", false}, {"sprites\\..\\x", false},      {"sprites/..", false},
        {"", false},
    };
    for (const Case& c : cases) {
        // The number of lookups so far. If it has not moved after a refused name, the material
        // system was never asked for it.
        const size_t lookups = m_engine->materialSystem.LookupGroups().size();
        qmtest::SpewCapture spew;
        const int32_t model = Sprites().Load(c.name);
        EXPECT_EQ(Sprites().Loaded(model), c.accepted) << c.name;
        if (!c.accepted) {
            EXPECT_EQ(m_engine->materialSystem.LookupGroups().size(), lookups) << c.name;
            // Each refusal warns exactly once.
            EXPECT_EQ(spew.Count(SpewType::Warning), 1) << c.name;
        }
    }
    // Neither refused .avi name got as far as an open call.
    EXPECT_TRUE(m_engine->avi.Opens().empty());
    // A name the material system does not know: refused without a sprite.
    EXPECT_FALSE(Sprites().Loaded(Sprites().Load("sprites/unknown")));
}

TEST_F(SpriteTest, FramesAndTextureCoordinatesStayInsideTheSprite) {
    host::SpriteMaterialDesc desc;
    desc.frames = 4;
    host::FakeMaterial* material = host::AddSpriteMaterial(m_engine->materialSystem, "sprites/anim", desc);
    CSpriteMaterialBinding* sprite = BindingOf(Sprites().Load("sprites/anim"));
    ASSERT_NE(sprite, nullptr);

    float minU, minV, maxU, maxV;
    sprite->GetTexCoordRange(&minU, &minV, &maxU, &maxV);
    // Half a texel of a 64-texel side is 0.5 / 64 = 0.0078125, and 1 minus that is 0.9921875. Both
    // are exact in binary, so plain equality is enough.
    EXPECT_EQ(minU, 0.0078125f);
    EXPECT_EQ(maxU, 0.9921875f);
    EXPECT_EQ(minV, 0.0078125f);
    EXPECT_EQ(maxV, 0.9921875f);

    struct Case {
        float frame;
        int32_t selected;
    };
    const float inf = std::numeric_limits<float>::infinity();
    // A fraction is cut off (2.7 gives 2) and a frame past the end wraps (5 modulo 4 gives 1).
    // Negative frames do not wrap but give 0. NaN, the infinities and values beyond the int32_t
    // range, such as 3.0e9, also give 0, since converting them to an integer is undefined in C++.
    const Case cases[] = {{2.7f, 2},  {5.0f, 1},  {-3.0f, 0}, {std::nanf(""), 0},
                          {inf, 0},   {-inf, 0},  {3.0e9f, 0}, {1.0e30f, 0}};
    for (const Case& c : cases) {
        sprite->SelectFrame(c.frame);
        EXPECT_EQ(material->Var("$frame")->GetIntValue(), c.selected) << c.frame;
    }
    // A sprite of no frames (or a width of 0) still draws its frame 0.
    sprite->m_frameCount = 0;
    // With no frames there is nothing to wrap by, and an integer modulo by 0 must not be reached.
    sprite->SelectFrame(7.0f);
    EXPECT_EQ(material->Var("$frame")->GetIntValue(), 0);
    sprite->m_width = 0;
    sprite->GetTexCoordRange(&minU, &minV, &maxU, &maxV);
    // A width of 0 is treated like a width of 1: half a texel is then 0.5, so both ends meet in
    // the middle instead of coming from a division by zero.
    EXPECT_EQ(minU, 0.5f);
    EXPECT_EQ(maxU, 0.5f);

    // The render mode is written, and the state rebuilt, only on a change.
    sprite->ApplyRenderMode(5);
    sprite->ApplyRenderMode(5);
    EXPECT_EQ(material->Var("$spriteRenderMode")->GetIntValue(), 5);
    // Two calls with the same mode cost one rebuild.
    EXPECT_EQ(material->StateRebuilds(), 1);
}

TEST_F(SpriteTest, TheClientReportsTheSizeOfItsSpriteBlock) {
    // A field added to the binding has to show up in the reported size as well.
    EXPECT_EQ(CQXClient_Get()->GetSpriteModelSize(), static_cast<int32_t>(sizeof(CSpriteMaterialBinding)));
}

// ============================================================================
// Glow, axes and the quad
// ============================================================================

TEST_F(SpriteTest, GlowsFadePastTwelveHundredUnitsUnlessTheEffectSaysOtherwise) {
    C_SpriteRenderer renderer;
    struct Case {
        const char* name;
        float distance;
        int32_t renderMode, renderFx, alpha;
        float factor, scale;  // the scale passed in is 2
    };
    // Strength is (1200 / distance) squared, held at 1 when nearer: at 2400 it is 0.5 * 0.5 =
    // 0.25. The scale is multiplied by distance / 200, so 2 becomes 10 at 1000 units and 24 at
    // 2400. Render mode 9 fades the same way but leaves the scale alone. Effect 14 takes its
    // strength from alpha, 51 / 255 = 0.2.
    const Case cases[] = {
        {"near: full strength, scale grows with distance", 1000.0f, 3, 0, 255, 1.0f, 10.0f},
        {"twice as far: a quarter", 2400.0f, 3, 0, 255, 0.25f, 24.0f},
        {"world glow keeps its scale", 2400.0f, 9, 0, 255, 0.25f, 2.0f},
        {"effect 14 ignores distance and keeps the scale", 2400.0f, 3, 14, 51, 0.2f, 2.0f},
    };
    for (const Case& c : cases) {
        // Passed by pointer and rewritten by the call, so every case has to start from 2 again.
        float scale = 2.0f;
        const float factor =
            renderer.GetGlowFactor(nullptr, Vector(c.distance, 0, 0), c.renderMode, c.renderFx, c.alpha, &scale);
        EXPECT_NEAR(factor, c.factor, 1e-5f) << c.name;
        EXPECT_NEAR(scale, c.scale, 1e-3f) << c.name;
    }
    // A blocked line of sight: no glow at all.
    m_engine->trace.AddWorldBox(Vector(500, -10, -10), Vector(510, 10, 10), 1);
    // The box at x 500 to 510 stands between the eye at the origin and the glow at x = 1000.
    // Effect 14 with alpha 255 would otherwise give 1, so the 0 shows that sight is tested even
    // where distance is ignored.
    float scale = 2.0f;
    EXPECT_EQ(renderer.GetGlowFactor(nullptr, Vector(1000, 0, 0), 3, 14, 255, &scale), 0.0f);
}

TEST_F(SpriteTest, AxesFollowTheOrientation) {
    Vector forward, right, up;
    // Upright sprites have no facing when the view looks straight down.
    Look(Vector(0, 0, 0), QAngle(90.0f, 0.0f, 0.0f));
    // False means the three vectors are not to be used; the caller has to skip the sprite.
    EXPECT_FALSE(C_SpriteRenderer::GetSpriteAxes(0, Vector(), QAngle(), forward, right, up));
    Look(Vector(0, 0, 0), QAngle(30.0f, 90.0f, 0.0f));
    // The view's pitch of 30 must not tilt an upright sprite: up stays +z and forward stays level
    // along +y, from the yaw of 90 alone.
    ASSERT_TRUE(C_SpriteRenderer::GetSpriteAxes(0, Vector(), QAngle(), forward, right, up));
    EXPECT_NEAR(up.z, 1.0f, 1e-6f);
    EXPECT_NEAR(right.x, 1.0f, 1e-5f);  // looking along +y, right is +x
    EXPECT_NEAR(forward.y, 1.0f, 1e-5f);
    // Facing the world origin from (0, 100, 0): the right vector is -x.
    ASSERT_TRUE(C_SpriteRenderer::GetSpriteAxes(1, Vector(0, 100, 0), QAngle(), forward, right, up));
    // The view still looks along +y, where its own right is +x, so the opposite sign proves that
    // the sprite's position decides here.
    EXPECT_NEAR(right.x, -1.0f, 1e-5f);
    // Parallel to the view, rolled by 90 degrees: right becomes the view's up.
    ASSERT_TRUE(C_SpriteRenderer::GetSpriteAxes(2, Vector(), QAngle(0, 0, 90.0f), forward, right, up));
    EXPECT_NEAR(DotProduct(right, View_CurrentUp()), 1.0f, 1e-5f);
    // A quarter turn that takes right to the view's up also takes up to minus the view's right.
    // Rolling the other way would flip both signs.
    EXPECT_NEAR(DotProduct(up, View_CurrentRight()), -1.0f, 1e-5f);

    qmtest::SpewCapture spew;
    // An orientation without a rule gives no axes and a warning that names the number.
    EXPECT_FALSE(C_SpriteRenderer::GetSpriteAxes(5, Vector(), QAngle(), forward, right, up));
    EXPECT_EQ(spew.Text(SpewType::Warning), "GetSpriteAxes: Bad sprite type 5\n");
}

TEST_F(SpriteTest, TheQuadSpansTheSpriteExtentsWithHalfTexelInsets) {
    host::SpriteMaterialDesc desc;
    desc.orientation = SPRITE_ORIENTATION_ORIENTED;
    host::FakeMaterial* material = host::AddSpriteMaterial(m_engine->materialSystem, "sprites/quad", desc);
    CSpriteMaterialBinding* sprite = BindingOf(Sprites().Load("sprites/quad"));
    ASSERT_NE(sprite, nullptr);
    // Empties the record, so that draw 0 is the quad below.
    Mesh().ClearDraws();
    // Scale 0 draws at the sprite's own size: 64 texels, origin in the middle.
    C_SpriteRenderer::DrawSpriteModelQuad(nullptr, sprite, Vector(100, 0, 0), 0.0f, 0.0f, 0, 10, 20, 30, 40,
                                          Vector(1, 0, 0), Vector(0, -1, 0), Vector(0, 0, 1), 2.0f);
    ASSERT_EQ(Mesh().DrawCount(), 1);
    const host::FakeMeshDraw& draw = Mesh().DrawAt(0);
    ASSERT_GE(draw.vertices.size(), 4u);
    // Half a texel of the 64-texel side, the same inset GetTexCoordRange applies.
    const float h = 0.5f / 64.0f;
    struct Corner {
        float y, z, u, v;
    };
    // The order is bottom left, top left, top right, bottom right. The right vector passed in is
    // -y, so the left edge lies at y = +32 and the right edge at -32. v grows downwards, so the
    // bottom corners carry 1 - h and the top ones h.
    const Corner corners[4] = {{32, -32, h, 1 - h}, {32, 32, h, h}, {-32, 32, 1 - h, h}, {-32, -32, 1 - h, 1 - h}};
    for (int32_t i = 0; i < 4; ++i) {
        const host::FakeMeshVertex& v = draw.vertices[static_cast<size_t>(i)];
        // Neither the right nor the up vector has an x part, so the quad stays in the plane of its
        // origin.
        EXPECT_FLOAT_EQ(v.position[0], 100.0f) << i;
        EXPECT_FLOAT_EQ(v.position[1], corners[i].y) << i;
        EXPECT_FLOAT_EQ(v.position[2], corners[i].z) << i;
        EXPECT_FLOAT_EQ(v.texCoord[0][0], corners[i].u) << i;
        EXPECT_FLOAT_EQ(v.texCoord[0][1], corners[i].v) << i;
        EXPECT_EQ(v.Red(), 10);
        EXPECT_EQ(v.Alpha(), 40);
    }
    EXPECT_EQ(draw.material, material);
    // The last argument of the call, 2, reaches the material as its colour scale rather than
    // changing the vertex colours.
    EXPECT_FLOAT_EQ(material->Var("$HDRCOLORSCALE")->Component(1), 2.0f);
    EXPECT_EQ(m_engine->renderView.Blend(), 1.0f) << "normal mode draws at full blend";
}

// ============================================================================
// The sprite entity
// ============================================================================

class SpriteEntityTest : public SpriteTest {
protected:
    // The entity goes first, while the engine and the sprite models it uses are still there.
    void TearDown() override {
        m_owned.reset();
        SpriteTest::TearDown();
    }
    // Makes an env_sprite and spawns it. The fields are set before SpawnLocal because spawning
    // works on them: it limits the scale, takes the brightness from the render alpha and turns yaw
    // into roll. The fixture keeps ownership, so the returned pointer is good only until the next
    // Spawn, which releases the earlier sprite.
    C_Sprite* Spawn(float scale, const char* model = "sprites/ent") {
        auto* sprite = static_cast<C_Sprite*>(C_BaseEntity::CreateEntityFromName("env_sprite"));
        if (!sprite) return nullptr;
        m_owned.reset(sprite);
        sprite->m_ModelName = model;
        sprite->m_flSpriteScale = scale;
        sprite->m_clrRender[3] = 200;
        sprite->SetParentRelativeRotation(QAngle(0, 45.0f, 0));
        sprite->SpawnLocal();
        return sprite;
    }
    // Entities are given up through NetworkRelease, not through a plain delete by unique_ptr.
    struct Release {
        void operator()(C_Sprite* sprite) const { sprite->NetworkRelease(); }
    };
    std::unique_ptr<C_Sprite, Release> m_owned;
};

TEST_F(SpriteEntityTest, SpawnHoldsTheScaleAndTurnsYawIntoRoll) {
    host::SpriteMaterialDesc desc;
    desc.frames = 8;
    host::AddSpriteMaterial(m_engine->materialSystem, "sprites/ent", desc);
    Sprites().Load("sprites/ent");
    C_Sprite* sprite = Spawn(100.0f);
    ASSERT_NE(sprite, nullptr);
    EXPECT_STREQ(sprite->GetClassTypeName(), "CSprite");
    // 100 is over the limit, so spawning cuts the stored scale to 64 and not just the drawn one.
    EXPECT_EQ(sprite->m_flSpriteScale, 64.0f);
    EXPECT_EQ(sprite->GetDrawScale(), 64.0f);
    // The last frame index, not the count: 8 frames run from 0 to 7.
    EXPECT_EQ(sprite->m_flMaxFrame, 7.0f);
    EXPECT_EQ(sprite->GetDrawBrightness(), 200);
    EXPECT_EQ(sprite->m_fEffects & 0x50, 0x50);
    EXPECT_EQ(sprite->m_fEffects & EF_NODRAW, 0);
    // The yaw is moved, not copied: y reads 0 afterwards and the 45 degrees are found in z.
    EXPECT_EQ(sprite->GetLocalViewRotation().y, 0.0f);
    EXPECT_EQ(sprite->GetLocalViewRotation().z, 45.0f);

    sprite->TurnOff();
    EXPECT_NE(sprite->m_fEffects & EF_NODRAW, 0);

    // Negative and NaN map scales are held at 0.
    EXPECT_EQ(Spawn(-5.0f)->m_flSpriteScale, 0.0f);
    EXPECT_EQ(Spawn(std::nanf(""))->m_flSpriteScale, 0.0f);
}

TEST_F(SpriteEntityTest, ScaleAndBrightnessRampOverTheirTimes) {
    host::AddSpriteMaterial(m_engine->materialSystem, "sprites/ent", host::SpriteMaterialDesc{});
    Sprites().Load("sprites/ent");
    C_Sprite* sprite = Spawn(1.0f);
    ASSERT_NE(sprite, nullptr);
    // Scale goes from 1 to 3 in two seconds, and brightness from the spawned 200 to 100 in four.
    sprite->ChangeScale(3.0f, 2.0f);
    sprite->ChangeBrightness(100, 4.0f);
    // Run before the clock moves, so both ramps begin at the current time.
    sprite->RunClientThink();  // the client think notices the new targets
    m_engine->globals.curtime += 1.0f;
    // After one second the scale is halfway, 1 + 2 * 0.5 = 2, and brightness is a quarter of the
    // way, 200 - 100 * 0.25 = 175.
    EXPECT_FLOAT_EQ(sprite->GetDrawScale(), 2.0f);
    EXPECT_EQ(sprite->GetDrawBrightness(), 175);
    m_engine->globals.curtime += 1.5f;
    // At 2.5 seconds the two-second ramp is over. It holds its target; carried on in a straight
    // line it would read 3.5.
    EXPECT_FLOAT_EQ(sprite->GetDrawScale(), 3.0f) << "the ramp ended";
}

TEST_F(SpriteEntityTest, FramesAnimateAndWrapWhileOn) {
    host::SpriteMaterialDesc desc;
    desc.frames = 5;
    host::AddSpriteMaterial(m_engine->materialSystem, "sprites/ent", desc);
    Sprites().Load("sprites/ent");
    // Made by hand instead of by Spawn, because the frame rate has to be set before SpawnLocal for
    // spawning to schedule the animation.
    auto* sprite = static_cast<C_Sprite*>(C_BaseEntity::CreateEntityFromName("env_sprite"));
    ASSERT_NE(sprite, nullptr);
    m_owned.reset(sprite);
    sprite->m_ModelName = "sprites/ent";
    sprite->m_flSpriteFramerate = 2.0f;
    sprite->SpawnLocal();
    EXPECT_TRUE(sprite->HasScheduledThink());
    m_engine->globals.curtime += 2.5f;  // five frames past 0: 5 wraps over 4 frames to 1
    // Called directly, so the result depends on the elapsed time and not on when the scheduler
    // would run it. Two frames a second for 2.5 seconds make 5; the last frame is 4, and 5 - 4
    // leaves 1.
    sprite->AnimateThink();
    EXPECT_FLOAT_EQ(sprite->m_flFrame, 1.0f);
    sprite->TurnOff();
    // Switching off also cancels the think, so no further frames are stepped.
    EXPECT_FALSE(sprite->HasScheduledThink());
}

TEST_F(SpriteEntityTest, AWorldSpaceScaleIsDividedByTheSmallerSideUnlessThereIsNone) {
    host::SpriteMaterialDesc desc;
    desc.width = 32;
    desc.height = 16;
    host::AddSpriteMaterial(m_engine->materialSystem, "sprites/ent", desc);
    const int32_t model = Sprites().Load("sprites/ent");
    C_Sprite* sprite = Spawn(8.0f);
    ASSERT_NE(sprite, nullptr);
    sprite->m_bWorldSpaceScale = true;

    // Reads back the scale a tool recording would get. It is copied out before the record it came
    // from is destroyed, and -1 stands for a missing state, which no expected value here can
    // match.
    const auto recordedScale = [&] {
        KeyValues* record = new KeyValues("state");
        sprite->GetToolRecordingState(record);
        const auto* state = static_cast<const SpriteRecordingState_t*>(record->GetPtr("sprite"));
        const float scale = state ? state->m_flRenderScale : -1.0f;
        record->Destroy();
        return scale;
    };
    // 8 world units over the smaller side, 16, make 0.5. With the height set to 0 below, the
    // division is left out and the scale stays 8.
    EXPECT_FLOAT_EQ(recordedScale(), 0.5f);
    BindingOf(model)->m_height = 0;
    EXPECT_FLOAT_EQ(recordedScale(), 8.0f);

    // Bounds: half the scale in world units, else times the larger side.
    Vector mins, maxs;
    sprite->GetDrawBounds(mins, maxs);
    // In world units the sides play no part: 8 * 0.5 = 4.
    EXPECT_EQ(maxs, Vector(4, 4, 4));
    sprite->m_bWorldSpaceScale = false;
    sprite->GetDrawBounds(mins, maxs);
    // 8 * 0.5 * 32 = 128. The width is the larger side, so the height left at 0 above does not
    // matter.
    EXPECT_EQ(maxs, Vector(128, 128, 128));
}

TEST_F(SpriteEntityTest, DrawingFollowsTheSwitchAndTheSpriteModel) {
    host::SpriteMaterialDesc desc;
    desc.orientation = SPRITE_ORIENTATION_VP_PARALLEL;
    host::AddSpriteMaterial(m_engine->materialSystem, "sprites/ent", desc);
    Sprites().Load("sprites/ent");
    C_Sprite* sprite = Spawn(1.0f);
    ASSERT_NE(sprite, nullptr);
    // Matched by TakeOutOfLeafSystem at the end, before the fixture releases the entity.
    sprite->InsertIntoLeafSystem();
    // From x = -100 with zero angles the eye looks along +x, straight at the sprite at the origin.
    Look(Vector(-100, 0, 0), QAngle());
    Mesh().ClearDraws();
    EXPECT_EQ(sprite->DrawModel(0), 1);
    EXPECT_EQ(Mesh().DrawCount(), 1);

    r_drawsprites.SetIntValue(0);
    // The return value says whether anything was drawn, so a switched-off sprite reports 0.
    EXPECT_EQ(sprite->DrawModel(0), 0);
    r_drawsprites.SetIntValue(1);

    // A glow whose line of sight is blocked draws nothing.
    sprite->m_nRenderMode = kSpriteRenderGlow;
    // The box at x -50 to -40 stands between the eye and the sprite.
    m_engine->trace.AddWorldBox(Vector(-50, -10, -10), Vector(-40, 10, 10), 1);
    EXPECT_EQ(sprite->DrawModel(0), 0);
    // A running total since ClearDraws: still the one draw from the start, so neither refused call
    // reached the mesh.
    EXPECT_EQ(Mesh().DrawCount(), 1);
    sprite->TakeOutOfLeafSystem();
}

}  // namespace
