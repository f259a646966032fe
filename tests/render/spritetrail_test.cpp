// Sprite trails: the receive table and save description, the ring of points
// a moving trail leaves, the strip it draws (widths, fades, expiry), its
// bounds, and the re-basing of its points when the sky box moves.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "../frame/networld.h"
#include "frame/cdll_client_int.h"
#include "frame/clientthinklist.h"
#include "frame/datachangedqueue.h"
#include "frame/engineinterfaces.h"
#include "host/spritemodels.h"
#include "lattice/libconnect.h"
#include "render/c_spritetrail.h"
#include "render/spritematerialbinding.h"
#include "render/viewvectors.h"

namespace {

using host::ServerProp;

// One pair of strip vertices: where the segment was, how wide and how opaque.
struct DrawnSegment {
    // Midpoint of the two edge vertices, so it lands on the recorded point whatever the width.
    Vector centre;
    // Distance between the two edge vertices, the full width and not the half.
    float width = 0.0f;
    // Read from the first vertex of the pair only.
    int32_t alpha = 0;
    float texCoord = 0.0f;
};

// Fixture that drives one networked trail by hand: Make creates it, MoveAndThink steps the clock
// and drops points, and Draw reads the strip back from the fake mesh. The fixture owns the sprite
// models but only borrows the trail, which lives until its network index is released.
class SpriteTrailTest : public qmtest::NetWorld {
protected:
    // Make and Update both use this index, so a test that makes several trails in turn has to
    // release it before the next Make.
    static constexpr int32_t kIndex = 7;

    void SetUp() override {
        NetWorld::SetUp();
        materials = g_pMaterialSystem = &m_engine->materialSystem;
        View_ResetRecords();
        // Times in the tests count from here: a point dropped at once with a lifetime of 1 dies at
        // 11.
        m_engine->globals.curtime = 10.0f;
        // The material has to be there before the sprite model is loaded from it by the same name.
        host::AddSpriteMaterial(m_engine->materialSystem, "sprites/trail", host::SpriteMaterialDesc{});
        m_sprites = std::make_unique<host::SpriteModels>(m_engine->modelInfo, *CQXClient_Get());
        m_model = m_sprites->Load("sprites/trail");
        // The eye far above, looking down: every strip lies across the view.
        View_SetupCurrentView(Vector(0, 0, 1000), QAngle(90, 0, 0), 0);
    }
    void TearDown() override {
        // The trail leaves the leaf system while it still exists. The loop below then releases it
        // with every other networked entity, so the borrowed pointer is cleared first.
        if (m_trail) m_trail->TakeOutOfLeafSystem();
        m_trail = nullptr;
        for (int32_t i = 0; i < MAX_NETWORKED_ENTITIES; ++i)
            if (ClientEntityList().GetClientNetworkable(i)) m_net.ReleaseEntity(i);
        // Trails point at a sprite model through m_Model, so the models go only after the entities
        // that use them.
        m_sprites.reset();
        View_ResetRecords();
        materials = g_pMaterialSystem = nullptr;
        NetWorld::TearDown();
    }

    // A networked trail at the origin with the given news beside the model.
    C_SpriteTrail& Make(host::ServerPropList props) {
        // The sprite's brightness and, a table further down, the entity's model.
        props.push_back(ServerProp::Table(
            "baseclass", {ServerProp::Int("m_nBrightness", 255),
                          ServerProp::Table("baseclass", {ServerProp::Int("m_nModelIndex", m_model)})}));
        // The nesting of the tables follows the class chain: the trail's own values on top, the
        // sprite's one "baseclass" down and the entity's two down. A value at the wrong depth
        // would count as unmatched.
        IClientNetworkable* made = m_net.CreateEntity("CSpriteTrail", kIndex, 1, props);
        DataChangedQueue_Deliver();
        m_trail = dynamic_cast<C_SpriteTrail*>(made);
        EXPECT_NE(m_trail, nullptr);
        // Outside the leaf system DrawModel draws nothing and returns 0, so every trail is put in
        // before a test gets it.
        m_trail->InsertIntoLeafSystem();
        return *m_trail;
    }
    // Sends only the given values; fields left out keep what they had. A failed ASSERT here ends
    // this helper, not the test that called it.
    void Update(const host::ServerPropList& props) {
        ASSERT_TRUE(m_net.UpdateEntity(kIndex, props));
        DataChangedQueue_Deliver();
    }
    // Moves the trail, lets time pass and runs its think.
    void MoveAndThink(const Vector& to, float seconds) {
        // The clock moves before the think, so a point dropped by this call counts its lifetime
        // from the new time. With 0 seconds the point belongs to the current time.
        m_engine->globals.curtime += seconds;
        m_trail->SetWorldPosition(to);
        // Called directly and not through the think list, so one call is exactly one think.
        m_trail->RunClientThink();
    }
    // Draws the trail; the strip's segments (none when nothing was drawn).
    std::vector<DrawnSegment> Draw(int32_t* result = nullptr) {
        host::FakeMesh& mesh = m_engine->materialSystem.Mesh();
        // Earlier draws are cleared first, so a draw count of 0 below can only mean that this call
        // drew nothing.
        mesh.ClearDraws();
        // The return value is handed out separately because an empty strip has two meanings: 1
        // when the trail had no points, 0 when it could not be drawn at all.
        const int32_t drawn = m_trail->DrawModel(1);
        if (result) *result = drawn;
        std::vector<DrawnSegment> out;
        if (mesh.DrawCount() == 0) return out;
        const std::vector<host::FakeMeshVertex>& v = mesh.DrawAt(mesh.DrawCount() - 1).vertices;
        // Vertices come in pairs, one for each edge of the strip. Edges at y -4 and 4 give a
        // centre at y 0 and a width of 8. The i + 1 bound keeps the loop inside the array, also
        // for an empty or odd count.
        for (size_t i = 0; i + 1 < v.size(); i += 2) {
            const Vector a(v[i].position[0], v[i].position[1], v[i].position[2]);
            const Vector b(v[i + 1].position[0], v[i + 1].position[1], v[i + 1].position[2]);
            out.push_back({(a + b) * 0.5f, (a - b).DistanceFrom(Vector()), v[i].Alpha(), v[i].texCoord[0][1]});
        }
        return out;
    }

    std::unique_ptr<host::SpriteModels> m_sprites;
    int32_t m_model = 0;
    C_SpriteTrail* m_trail = nullptr;
};

void ExpectNear(const Vector& a, const Vector& b, const char* what) {
    EXPECT_NEAR(a.x, b.x, 1e-3f) << what;
    EXPECT_NEAR(a.y, b.y, 1e-3f) << what;
    EXPECT_NEAR(a.z, b.z, 1e-3f) << what;
}

// ============================================================================
// Table, description, registration
// ============================================================================

TEST_F(SpriteTrailTest, TheServersPropsLandInTheirFieldsAndTheDefaultsStand) {
    C_SpriteTrail& trail = Make({ServerProp::Float("m_flLifeTime", 2.0f), ServerProp::Float("m_flStartWidth", 8.0f),
                                 ServerProp::Float("m_flTextureRes", 0.5f),
                                 ServerProp::Float("m_flMinFadeLength", 30.0f),
                                 ServerProp::Float("m_flStartWidthVariance", 1.5f),
                                 ServerProp::Vec("m_vecSkyboxOrigin", 1, 2, 3)});
    // Zero unmatched shows that every name sent, those in the nested base tables included, found a
    // field in the receive table.
    EXPECT_EQ(m_net.LastStats().unmatched, 0);
    EXPECT_STREQ(trail.GetClassTypeName(), "CSpriteTrail");
    EXPECT_EQ(trail.m_flLifeTime, 2.0f);
    EXPECT_EQ(trail.m_flStartWidth, 8.0f);
    EXPECT_EQ(trail.m_flTextureRes, 0.5f);
    EXPECT_EQ(trail.m_flMinFadeLength, 30.0f);
    EXPECT_EQ(trail.m_flStartWidthVariance, 1.5f);
    EXPECT_EQ(trail.m_vecSkyboxOrigin, Vector(1, 2, 3));
    // Not sent: the defaults.
    EXPECT_EQ(trail.m_flEndWidth, -1.0f);
    EXPECT_EQ(trail.m_flSkyboxScale, 1.0f);
    // No point exists until the first think; creating and updating the trail adds none.
    EXPECT_EQ(trail.m_nStepCount, 0);
    // It thinks every frame from its first update: the think drops a point.
    ClientThinkList()->PerformThinks();
    // This think came through the think list, unlike those of MoveAndThink, so the count also
    // proves that the trail registered itself there.
    EXPECT_EQ(trail.m_nStepCount, 1);

    // The map class makes the same kind.
    std::unique_ptr<C_BaseEntity, void (*)(C_BaseEntity*)> fromMap(
        C_BaseEntity::CreateEntityFromName("env_spritetrail"), [](C_BaseEntity* e) { e->NetworkRelease(); });
    // The deleter calls NetworkRelease when the test body ends, which is before TearDown takes the
    // fake engine down.
    ASSERT_NE(fromMap, nullptr);
    EXPECT_STREQ(fromMap->GetClassTypeName(), "CSpriteTrail");
}

TEST_F(SpriteTrailTest, TheSaveDescriptionListsEighteenFieldsInOrderOverTheSprites) {
    C_SpriteTrail& trail = Make({});
    const datadesc_t* desc = trail.GetSaveFieldList();
    // ASSERT and not EXPECT, as the loop and the fixed indices below would read past a shorter
    // list.
    ASSERT_EQ(desc->m_nFields, 18);
    const char* names[18] = {"m_flLifeTime",        "m_flStartWidth",   "m_flEndWidth",         "m_iszSpriteName",
                             "m_bAnimate",          "m_flStartWidthVariance", "m_flTextureRes", "m_flMinFadeLength",
                             "m_vecSkyboxOrigin",   "m_flSkyboxScale",  "m_vecSteps",           "m_nFirstStep",
                             "m_nStepCount",        "m_flUpdateTime",   "m_vecPrevSkyboxOrigin", "m_flPrevSkyboxScale",
                             "m_vecRenderMins",     "m_vecRenderMaxs"};
    // The order matters to the checks that follow, which pick fields by index: 3 is the sprite
    // name, 10 the points and 13 the update time.
    for (int32_t i = 0; i < 18; ++i) EXPECT_STREQ(desc->m_pFields[i].m_pName, names[i]) << i;
    EXPECT_EQ(desc->m_pFields[3].m_Type, FIELD_STRING);
    EXPECT_EQ(desc->m_pFields[4].m_Type, FIELD_BOOLEAN);
    // Fields of this type are saved relative to the current time and shifted on restore, so the
    // update time, and each point's time below, still fit the clock of the restored game.
    EXPECT_EQ(desc->m_pFields[13].m_Type, FIELD_TIME);
    const fielddesc_t& steps = desc->m_pFields[10];
    EXPECT_EQ(steps.m_Type, FIELD_EMBEDDED);
    // The whole ring is described, not just the points in use; which slots are live comes from
    // m_nFirstStep and m_nStepCount, saved beside it.
    EXPECT_EQ(steps.m_nCount, C_SpriteTrail::kMaxPoints);
    ASSERT_NE(steps.m_pEmbedded, nullptr);
    ASSERT_EQ(steps.m_pEmbedded->m_nFields, 4);
    EXPECT_STREQ(steps.m_pEmbedded->m_pFields[0].m_pName, "m_vecScreenPos");
    EXPECT_EQ(steps.m_pEmbedded->m_pFields[1].m_Type, FIELD_TIME);
    EXPECT_STREQ(desc->m_pBaseMap->m_pClassName, "C_Sprite");
}

// ============================================================================
// Points
// ============================================================================

TEST_F(SpriteTrailTest, AStillTrailHoldsOnePointDrawnToTheHeadAndRenewsItOnceItExpires) {
    C_SpriteTrail& trail = Make({ServerProp::Float("m_flLifeTime", 1.0f), ServerProp::Float("m_flStartWidth", 4.0f)});
    MoveAndThink(Vector(10, 0, 0), 0.0f);
    MoveAndThink(Vector(10, 0, 0), 0.5f);
    MoveAndThink(Vector(11, 0, 0), 0.5f);  // one unit: not a move
    // The clock now stands at 11, the point's die time, and the point is still counted: thinking
    // neither added one nor removed the expired one.
    ASSERT_EQ(trail.m_nStepCount, 1);
    EXPECT_EQ(trail.PointAt(0).m_vecScreenPos, Vector(10, 0, 0));
    // Dropped at 10 with a lifetime of 1. The two later thinks did not extend it.
    EXPECT_FLOAT_EQ(trail.PointAt(0).m_flDieTime, 11.0f);

    // Starts at a value DrawModel does not return in these tests, so a result that was never
    // written would show.
    int32_t result = -1;
    std::vector<DrawnSegment> strip = Draw(&result);
    EXPECT_EQ(result, 1);
    // One stored point still makes a strip, because the head is added at draw time and is not kept
    // in the ring.
    ASSERT_EQ(strip.size(), 2u) << "the point and the head";
    ExpectNear(strip[0].centre, Vector(10, 0, 0), "point");
    ExpectNear(strip[1].centre, Vector(11, 0, 0), "head at the render origin");
    // It died at 11: dropped as it was drawn, at no life, then renewed.
    EXPECT_EQ(strip[0].alpha, 0);
    // The expired point goes during the draw, not in the think, which had left the count at 1.
    // Only an empty ring lets the next think drop a point without a real move.
    EXPECT_EQ(trail.m_nStepCount, 0);
    MoveAndThink(Vector(11, 0, 0), 1.0f / 64.0f);
    ASSERT_EQ(trail.m_nStepCount, 1);
    EXPECT_EQ(trail.PointAt(0).m_vecScreenPos, Vector(11, 0, 0));

    // With no points nothing is drawn, and that counts as drawn.
    trail.m_nStepCount = 0;
    EXPECT_TRUE(Draw(&result).empty());
    EXPECT_EQ(result, 1);
}

TEST_F(SpriteTrailTest, TheSixtyFifthPointReplacesTheOldestAndTextureRunsWithTheLength) {
    C_SpriteTrail& trail = Make({ServerProp::Float("m_flLifeTime", 64.0f), ServerProp::Float("m_flTextureRes", 0.5f)});
    // One second is exactly the lifetime of 64 divided by 64, the shortest gap allowed, so each of
    // the 65 calls drops a point. A shorter step would skip some.
    for (int32_t i = 0; i < 65; ++i) MoveAndThink(Vector(10.0f * static_cast<float>(i), 0, 0), 1.0f);
    EXPECT_EQ(trail.m_nStepCount, 64);
    // The 65th point overwrote slot 0, so the oldest is now in slot 1. PointAt counts from the
    // oldest: PointAt(0) is slot 1 and PointAt(63) wraps round to slot 0.
    EXPECT_EQ(trail.m_nFirstStep, 1);
    EXPECT_EQ(trail.PointAt(0).m_vecScreenPos, Vector(10, 0, 0));
    EXPECT_EQ(trail.PointAt(63).m_vecScreenPos, Vector(640, 0, 0));
    // Ten units a step at half a coordinate per unit, from 0 at the first.
    EXPECT_FLOAT_EQ(trail.PointAt(63).m_flTexCoord - trail.PointAt(62).m_flTexCoord, 5.0f);
    // 64 gaps of 10 units at 0.5 make 320. The coordinate goes on counting from the very first
    // point although that one has been overwritten, so the texture does not jump when the ring
    // wraps.
    EXPECT_FLOAT_EQ(trail.PointAt(63).m_flTexCoord, 320.0f);

    // A point comes no sooner than a 64th of the lifetime after the last.
    const float next = trail.m_flUpdateTime;
    // After 65 steps of a second the clock is at 75, so the next point may come at 76.
    EXPECT_FLOAT_EQ(next, m_engine->globals.curtime + 1.0f);
    // At 75.5 it is too early for a point, however far the trail has moved.
    MoveAndThink(Vector(1000, 0, 0), 0.5f);
    EXPECT_EQ(trail.PointAt(63).m_vecScreenPos, Vector(640, 0, 0));
}

TEST_F(SpriteTrailTest, BoundsHoldEveryPointWithItsHalfWidthRelativeToTheRenderOrigin) {
    C_SpriteTrail& trail = Make({ServerProp::Float("m_flLifeTime", 10.0f), ServerProp::Float("m_flStartWidth", 4.0f),
                                 ServerProp::Float("m_flEndWidth", 10.0f)});
    MoveAndThink(Vector(0, 0, 0), 0.0f);
    MoveAndThink(Vector(50, 0, 0), 1.0f);
    // Moved without a think, so the ring keeps its two points at x 0 and 50 while the render
    // origin is at 60.
    trail.SetWorldPosition(Vector(60, 0, 0));
    trail.UpdateBoundingBox();
    Vector mins, maxs;
    trail.GetDrawBounds(mins, maxs);
    // The larger of the two widths, 10: five either side.
    ExpectNear(mins, Vector(-65, -5, -5), "mins");
    // The last point reaches 50 + 5 - 60 = -5, so the 0 comes from the render origin itself, which
    // the box also holds, without a half width. The minimum is 0 - 5 - 60 = -65.
    ExpectNear(maxs, Vector(0, 5, 5), "maxs");
}

// ============================================================================
// Drawing
// ============================================================================

TEST_F(SpriteTrailTest, WidthsAndFadesFollowLifeTheEndWidthAndTheFadeLength) {
    // Width runs from the end width to the start width with the life left: 0 + (8 - 0) x 0.5 = 4
    // at half life. Alpha is the life left times the share of the fade length covered from the
    // tail, so a tail at distance 0 is clear whenever a fade length is set.
    struct Case {
        const char* what;
        float endWidth, minFade;
        float tailWidth, headWidth;  // the oldest point (half its life gone) and the head
        int32_t tailAlpha;
    } cases[] = {
        {"end width -1: constant start width", -1.0f, 0.0f, 8.0f, 8.0f, 128},
        {"end width 0: tapers with life", 0.0f, 0.0f, 4.0f, 8.0f, 128},
        {"fade length 40: the tail fades in", -1.0f, 40.0f, 8.0f, 8.0f, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The case before moved the clock on by a second; each case starts again at 10.
        m_engine->globals.curtime = 10.0f;
        C_SpriteTrail& trail = Make({ServerProp::Float("m_flLifeTime", 2.0f), ServerProp::Float("m_flStartWidth", 8.0f),
                                     ServerProp::Float("m_flEndWidth", c.endWidth),
                                     ServerProp::Float("m_flMinFadeLength", c.minFade)});
        // Full render alpha, so the vertex alpha shows the fade alone.
        trail.m_clrRender[3] = 255;
        MoveAndThink(Vector(0, 0, 0), 0.0f);
        m_engine->globals.curtime += 1.0f;  // half its life
        // No think follows, so the strip is just the one point and the head, 20 units apart.
        trail.SetWorldPosition(Vector(20, 0, 0));
        std::vector<DrawnSegment> strip = Draw();
        ASSERT_EQ(strip.size(), 2u);
        EXPECT_NEAR(strip[0].width, c.tailWidth, 1e-3f);
        EXPECT_NEAR(strip[1].width, c.headWidth, 1e-3f);
        // Half of 255 is 127.5, so a tolerance of 1 accepts rounding either way.
        EXPECT_NEAR(strip[0].alpha, c.tailAlpha, 1);
        // The head 20 units on, still within a 40-unit fade: half faded in.
        EXPECT_EQ(strip[1].alpha, c.minFade > 0.0f ? 128 : 255);
        // The index has to be free before the next Make, and the pointer is cleared because
        // TearDown would otherwise use a released trail.
        trail.TakeOutOfLeafSystem();
        m_net.ReleaseEntity(kIndex);
        m_trail = nullptr;
    }
}

TEST_F(SpriteTrailTest, ANonPositiveLifetimeGivesLifeZeroInsteadOfDividingByIt) {
    for (float lifetime : {0.0f, -3.0f}) {
        SCOPED_TRACE(lifetime);
        C_SpriteTrail& trail = Make({ServerProp::Float("m_flLifeTime", lifetime),
                                     ServerProp::Float("m_flStartWidth", 8.0f), ServerProp::Float("m_flEndWidth", 2.0f)});
        MoveAndThink(Vector(0, 0, 0), 0.0f);
        trail.SetWorldPosition(Vector(20, 0, 0));  // a strip needs a direction to be wide across
        std::vector<DrawnSegment> strip = Draw();
        // A point with no lifetime is already expired, yet it is still drawn in the call that
        // drops it, so the pair count is 2.
        ASSERT_EQ(strip.size(), 2u);
        for (const DrawnSegment& s : strip) {
            // With a life of 0 the width is 2 + (8 - 2) x 0 = 2, at the head as well as at the
            // point.
            EXPECT_NEAR(s.width, 2.0f, 1e-3f) << "the end width";
            EXPECT_EQ(s.alpha, 0);
        }
        trail.TakeOutOfLeafSystem();
        m_net.ReleaseEntity(kIndex);
        m_trail = nullptr;
    }
}

TEST_F(SpriteTrailTest, WithoutTheLeafSystemOrASpriteNothingIsDrawn) {
    C_SpriteTrail& trail = Make({ServerProp::Float("m_flLifeTime", 1.0f)});
    // One point is stored, so the empty strips below cannot come from an empty ring; the result of
    // 0 tells the two apart.
    MoveAndThink(Vector(0, 0, 0), 0.0f);
    trail.TakeOutOfLeafSystem();
    int32_t result = -1;
    EXPECT_TRUE(Draw(&result).empty());
    EXPECT_EQ(result, 0);
    trail.InsertIntoLeafSystem();
    const model_t* model = trail.m_Model;
    trail.m_Model = nullptr;
    EXPECT_TRUE(Draw(&result).empty());
    EXPECT_EQ(result, 0);
    // Put back so that the trail is released with the model it was given.
    trail.m_Model = model;
}

// ============================================================================
// The sky box
// ============================================================================

TEST_F(SpriteTrailTest, ANetworkUpdateThatMovesTheSkyBoxRebasesThePointsIntoTheNewFrame) {
    C_SpriteTrail& trail = Make({ServerProp::Float("m_flLifeTime", 10.0f), ServerProp::Float("m_flStartWidth", 4.0f),
                                 ServerProp::Vec("m_vecSkyboxOrigin", 100, 0, 0),
                                 ServerProp::Float("m_flSkyboxScale", 2.0f),
                                 ServerProp::Float("m_flStartWidthVariance", 0.0f)});
    MoveAndThink(Vector(110, 0, 0), 0.0f);
    MoveAndThink(Vector(120, 10, 0), 1.0f);
    // Set by hand to a known value, to show that widths are scaled along with positions.
    trail.PointAt(1).m_flWidthVariance = 2.0f;

    Update({ServerProp::Vec("m_vecSkyboxOrigin", 300, 50, 0), ServerProp::Float("m_flSkyboxScale", 4.0f)});
    // The previous fields hold the frame the points were in before this update, which the rebasing
    // needs beside the new one.
    EXPECT_EQ(trail.m_vecPrevSkyboxOrigin, Vector(100, 0, 0));
    EXPECT_EQ(trail.m_flPrevSkyboxScale, 2.0f);
    // (p - old origin) x (2 / 4) + new origin.
    ExpectNear(trail.PointAt(0).m_vecScreenPos, Vector(305, 50, 0), "first point");
    // x is (120 - 100) x 0.5 + 300 = 310 and y is (10 - 0) x 0.5 + 50 = 55.
    ExpectNear(trail.PointAt(1).m_vecScreenPos, Vector(310, 55, 0), "second point");
    EXPECT_FLOAT_EQ(trail.PointAt(1).m_flWidthVariance, 1.0f);

    // And the strip is drawn there, with the head at the entity.
    trail.SetWorldPosition(Vector(312, 55, 0));
    std::vector<DrawnSegment> strip = Draw();
    ASSERT_EQ(strip.size(), 3u);
    ExpectNear(strip[0].centre, Vector(305, 50, 0), "drawn first point");
    ExpectNear(strip[1].centre, Vector(310, 55, 0), "drawn second point");

    // An update that changes nothing of the sky box moves nothing.
    Update({ServerProp::Float("m_flStartWidth", 5.0f)});
    // Rebasing again from the old frame would have moved x to (305 - 100) x 0.5 + 300 = 402.5.
    ExpectNear(trail.PointAt(0).m_vecScreenPos, Vector(305, 50, 0), "unchanged");
}

TEST_F(SpriteTrailTest, ASkyBoxScaleOfZeroOrLessSkipsRebasing) {
    C_SpriteTrail& trail = Make({ServerProp::Float("m_flLifeTime", 10.0f)});
    MoveAndThink(Vector(10, 0, 0), 0.0f);
    for (float scale : {0.0f, -2.0f}) {
        // The first pass changes origin and scale, the second only the scale. The point stays in
        // both, although the origin is no longer the one it was dropped under.
        Update({ServerProp::Vec("m_vecSkyboxOrigin", 50, 0, 0), ServerProp::Float("m_flSkyboxScale", scale)});
        EXPECT_EQ(trail.PointAt(0).m_vecScreenPos, Vector(10, 0, 0)) << scale;
        // The old scale divided by a new one of zero would leave an infinite or NaN width, which
        // this catches.
        EXPECT_TRUE(std::isfinite(trail.PointAt(0).m_flWidthVariance));
    }
}

}  // namespace
