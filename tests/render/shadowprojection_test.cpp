// Projection of ordinary shadows (rectangle, origin, matrix, reach, what the
// engine is handed) and the choice of receivers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "host/hostrenderable.h"
#include "render/clientleafsystem.h"
#include "render/renderlist.h"
#include "shadowtestenv.h"

namespace qmtest {
namespace {

// The box's centre lies 8 units above its origin, and its full diagonal is sqrt(3 * 16 * 16),
// about 27.71. Both numbers come back in the expected origins and reaches below.
const Vector kBoxMins(-8.0f, -8.0f, 0.0f);
const Vector kBoxMaxs(8.0f, 8.0f, 16.0f);
// With the box above, this caster fills 392 to 408 in x and y and 100 to 116 in z. The coordinates
// are whole, so snapping to half units does not blur the expected values.
const Vector kCasterOrigin(400.0f, 400.0f, 100.0f);

// Adds receivers and matrix helpers to the manager fixture. The engine's fake shadow lists its
// receivers as plain pointers, so the fixture owns them and keeps them until the test is over; a
// receiver freed earlier would leave a dangling entry in that list.
class ShadowProjection : public ShadowMgrTest {
protected:
    // A receiver the test owns: a 20-unit cube round origin.
    host::HostRenderable& Receiver(const Vector& origin, const model_t* model) {
        // Each receiver has its own allocation, so the reference handed out stays good when the
        // vector grows.
        m_receivers.push_back(
            std::make_unique<host::HostRenderable>(origin, Vector(-10, -10, -10), Vector(10, 10, 10), model));
        return *m_receivers.back();
    }
    // Looks for the receiver by address among those the engine shadow holds. This proves something
    // only while the address belongs to one object; one freed and reused during a test could match
    // by accident.
    bool Received(ShadowHandle shadow, IClientRenderable& receiver) {
        const std::vector<IClientRenderable*>& list = Engine(shadow)->receivers;
        return std::find(list.begin(), list.end(), &receiver) != list.end();
    }
    // Multiplies by the upper three rows and adds the last column as the translation. The fourth
    // row is not used and nothing is divided by w, so this suits the parallel projection of
    // ordinary shadows and not a flashlight's perspective.
    static Vector Apply(const Matrix4x4& m, const Vector& p) {
        return Vector(m[0][0] * p.x + m[0][1] * p.y + m[0][2] * p.z + m[0][3],
                      m[1][0] * p.x + m[1][1] * p.y + m[1][2] * p.z + m[1][3],
                      m[2][0] * p.x + m[2][1] * p.y + m[2][2] * p.z + m[2][3]);
    }

    std::vector<std::unique_ptr<host::HostRenderable>> m_receivers;
};

void ExpectNear(const Vector& actual, const Vector& expected, float tolerance = 1e-3f) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

TEST_F(ShadowProjection, BlobRectangleOriginAndReachFollowTheCastersBox) {
    // The expected numbers are worked by hand from the caster's box and the
    // direction: the rear point along the direction, doubled away from the
    // box's centre, gives the origin (snapped to half units) and the reach.
    struct Case {
        const char* what;
        Vector origin;
        Vector mins, maxs;
        bool slanted;  // the caster answers (0.6, 0, -0.8) as its direction
        float width, height;
        Vector shadowOrigin;
        float reach;
    };
    const float halfDiagonal = std::sqrt(3.0f * 16.0f * 16.0f) * 0.5f;
    // Straight down, the centre is at z 108 and the top lies 8 behind it; doubled, that gives 124
    // and a reach of 13.86 + 16. Slanted, the distance is 8 * 0.6 + 8 * 0.8 = 11.2, doubled 22.4,
    // which puts the origin at (386.56, 400, 125.92). Snapping cuts towards zero: 125.92 becomes
    // 125.5, and -7.8 in the point case becomes -7.5. Widths are the extents plus 10, so a point
    // still gets 10.
    const Case cases[] = {
        {"point", Vector(10.3f, -7.8f, 2.26f), Vector(), Vector(), false, 10.0f, 10.0f,
         Vector(10.0f, -7.5f, 2.0f), 0.0f},
        {"box, straight down", kCasterOrigin, kBoxMins, kBoxMaxs, false, 26.0f, 26.0f,
         Vector(400.0f, 400.0f, 124.0f), halfDiagonal + 16.0f},
        {"box, slanted", kCasterOrigin, kBoxMins, kBoxMaxs, true, 0.8f * 16.0f + 0.6f * 16.0f + 10.0f, 26.0f,
         Vector(386.5f, 400.0f, 125.5f), halfDiagonal + 22.4f},
    };
    int32_t slot = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ShadowCaster* caster = MakeCaster(slot++, c.origin, c.mins, c.maxs, studio);
        // Only the slanted case replaces the manager's direction with the caster's own. The other
        // casters carry the same heading but do not answer with it, so they are projected straight
        // down.
        caster->overridesHeading = c.slanted;
        caster->heading = Vector(0.6f, 0.0f, -0.8f);
        const ShadowHandle shadow = MakeShadow(caster, 0x02);
        mgr->PreRender();
        const host::FakeProjectedShadow* projected = Engine(shadow);
        ASSERT_EQ(projected->projections, 1);
        EXPECT_NEAR(projected->size[0], c.width, 1e-3f);
        EXPECT_NEAR(projected->size[1], c.height, 1e-3f);
        // The record and the engine must hold the same size, so this is an exact comparison and
        // not one within a tolerance.
        EXPECT_EQ(mgr->Record(shadow).size[0], projected->size[0]);
        ExpectNear(projected->origin, c.shadowOrigin);
        EXPECT_NEAR(projected->falloffStart, c.reach, 1e-3f);
        // 50 is the cast distance in force, and the reach is added to it because the distance is
        // measured from an origin that lies behind the caster. For the straight box that is 50 +
        // 29.86 = 79.86.
        EXPECT_NEAR(projected->maxDist, 50.0f + c.reach, 1e-3f);
        EXPECT_EQ(projected->falloffAngle, 240.0f);
        ExpectNear(projected->casterOrigin, c.origin);
        ExpectNear(projected->direction, c.slanted ? caster->heading : Vector(0, 0, -1));
        // A blob is handed over without clip planes, unlike a render-to-texture shadow, which gets
        // three.
        EXPECT_TRUE(projected->clipPlanes.empty());

        // The texture matrix puts the rectangle on 0..1 with the shadow's
        // origin in the middle; depth runs along the direction.
        const Matrix4x4& m = projected->worldToTexture;
        ExpectNear(Apply(m, projected->origin), Vector(0.5f, 0.5f, 0.0f));
        // Seven units along the direction leave the texture position at the middle and give a
        // depth of 7, so only the two sides of the rectangle are scaled, and depth stays in world
        // units.
        ExpectNear(Apply(m, projected->origin + projected->direction * 7.0f), Vector(0.5f, 0.5f, 7.0f));
        // The unscaled matrix is what the record keeps.
        ExpectNear(Apply(mgr->Record(shadow).worldToShadow, projected->origin), Vector(0, 0, 0));
        // Each box type asked is a blob's.
        EXPECT_EQ(caster->boundsTypes.front(), kShadowTypeBlob);
    }
}

// The caster is turned so that its corners no longer line up with the world axes, and each corner
// is then taken through the texture matrix by itself. This checks the covering directly, without
// relying on the expected sizes of the test above.
TEST_F(ShadowProjection, ABlobRectangleCoversItsCasterAcrossTheDirection) {
    ShadowCaster* caster = MakeCaster(1, kCasterOrigin, kBoxMins, kBoxMaxs, studio);
    caster->angles = QAngle(0.0f, 30.0f, 0.0f);
    const ShadowHandle shadow = MakeShadow(caster, 0x02);
    mgr->PreRender();
    const Matrix4x4& m = Engine(shadow)->worldToTexture;
    // Every corner of the turned box falls inside the rectangle.
    for (int32_t corner = 0; corner < 8; ++corner) {
        // The three low bits of the index choose the side for x, y and z. Corner 5 is binary 101:
        // the greatest x, the least y and the greatest z.
        const Vector local((corner & 1) ? kBoxMaxs.x : kBoxMins.x, (corner & 2) ? kBoxMaxs.y : kBoxMins.y,
                           (corner & 4) ? kBoxMaxs.z : kBoxMins.z);
        Matrix3x4 toWorld;
        QAngle_ToMatrix3x4WithOrigin(caster->angles, caster->origin, toWorld);
        Vector world;
        Matrix3x4_TransformPoint(local, toWorld, world);
        const Vector uv = Apply(m, world);
        // The comparisons are strict because the rectangle is wider than the caster; a corner on
        // the very edge would mean that the margin is gone.
        EXPECT_GT(uv.x, 0.0f) << corner;
        EXPECT_LT(uv.x, 1.0f) << corner;
        EXPECT_GT(uv.y, 0.0f) << corner;
        EXPECT_LT(uv.y, 1.0f) << corner;
    }
}

TEST_F(ShadowProjection, ShadowChildrenWidenATexturedParentsBounds) {
    // A depth-texture parent counts as a type other than a blob, so its
    // shadow children's boxes join its own; a blob parent keeps its own.
    struct Case {
        int32_t parentFlags;
        float width;
    };
    // The parent spans 392 to 408 in x and the child 432 to 448, so the joined box is 56 wide, and
    // with the blob margin of 10 the shadow is 66. The child is moved in x alone, which is why the
    // height stays 26 in both rows.
    const Case cases[] = {{0x12, 16.0f + 40.0f + 10.0f}, {0x02, 26.0f}};
    int32_t slot = 1;
    for (const Case& c : cases) {
        ShadowCaster* parent = MakeCaster(slot++, kCasterOrigin, kBoxMins, kBoxMaxs, studio);
        ShadowCaster* child =
            MakeCaster(slot++, kCasterOrigin + Vector(40, 0, 0), kBoxMins, kBoxMaxs, studio);
        child->shadowParent = parent;
        parent->firstShadowChild = child;
        const ShadowHandle parentShadow = MakeShadow(parent, c.parentFlags);
        MakeShadow(child, 0x02);
        // Drops any requests made while the shadows were being created, so the first entry checked
        // below comes from the update.
        child->boundsTypes.clear();
        mgr->PreRender();
        EXPECT_NEAR(Engine(parentShadow)->size[0], c.width, 1e-3f) << c.parentFlags;
        EXPECT_NEAR(Engine(parentShadow)->size[1], 26.0f, 1e-3f) << c.parentFlags;
        if (c.parentFlags == 0x12) {
            // The child's box is asked for as a picture's.
            ASSERT_FALSE(child->boundsTypes.empty());
            EXPECT_EQ(child->boundsTypes.front(), kShadowTypeRenderToTexture);
        }
    }
}

// Offers receivers to one straight-down shadow directly, without the leaf system, so each refusal
// comes from the manager. The rectangle is 26 wide and spans 387 to 413 in x and y.
TEST_F(ShadowProjection, ReceiversAreChosenByKindSideAndReach) {
    ShadowCaster* caster = MakeCaster(1, kCasterOrigin, kBoxMins, kBoxMaxs, studio);
    const ShadowHandle shadow = MakeShadow(caster, 0x02);
    mgr->PreRender();

    struct Case {
        const char* what;
        Vector origin;
        int32_t kind;
        bool accepts;
        bool added;
    };
    // The cubes reach 10 units each way from their origin. At z 85 the cube ends at 95, clear of
    // the caster's bottom at 100; at z 100 the two overlap; at z 200 it begins at 190, above the
    // caster's top at 116. At x 700 it begins at 690, far outside the rectangle. The last three
    // rows stand at the good place of the first, so place cannot be the cause of their refusal.
    const Case cases[] = {
        {"brush below", Vector(400, 400, 20), SHADOW_RECEIVER_BRUSH_MODEL, true, true},
        {"brush just under the caster (boxes separate)", Vector(400, 400, 85), SHADOW_RECEIVER_BRUSH_MODEL,
         true, true},
        {"brush overlapping the caster", Vector(400, 400, 100), SHADOW_RECEIVER_BRUSH_MODEL, true, true},
        {"brush above", Vector(400, 400, 200), SHADOW_RECEIVER_BRUSH_MODEL, true, false},
        {"brush beside the rectangle", Vector(700, 400, 20), SHADOW_RECEIVER_BRUSH_MODEL, true, false},
        {"brush past the reach", Vector(400, 400, -100), SHADOW_RECEIVER_BRUSH_MODEL, true, false},
        {"brush taking no projected textures", Vector(400, 400, 20), SHADOW_RECEIVER_BRUSH_MODEL, false,
         false},
        {"studio model below", Vector(400, 400, 20), SHADOW_RECEIVER_STUDIO_MODEL, true, false},
        {"static prop below", Vector(400, 400, 20), SHADOW_RECEIVER_STATIC_PROP, true, false},
    };
    for (const Case& c : cases) {
        host::HostRenderable& receiver =
            Receiver(c.origin, c.kind == SHADOW_RECEIVER_BRUSH_MODEL ? brush : studio);
        receiver.SetAcceptsShadows(c.accepts);
        // The list grows from row to row and the brush rows share one model, so the growth is
        // checked and not the presence of the model.
        const size_t brushes = Engine(shadow)->brushModels.size();
        mgr->AttachShadowToReceiver(shadow, &receiver, c.kind);
        EXPECT_EQ(Received(shadow, receiver), c.added) << c.what;
        EXPECT_EQ(Engine(shadow)->brushModels.size(), brushes + (c.added ? 1 : 0)) << c.what;
    }
    EXPECT_TRUE(Engine(shadow)->modelInstances.empty());
    EXPECT_TRUE(engine->staticProps.PropShadows().empty());

    // Nor does a shadow fall on its own caster.
    caster->model = brush;
    // The caster has just been given a brush model and is offered as one, so kind does not rule it
    // out. Nor does place: a brush at this same origin was accepted above. What remains is that it
    // is the caster itself.
    mgr->AttachShadowToReceiver(shadow, caster, SHADOW_RECEIVER_BRUSH_MODEL);
    EXPECT_FALSE(Received(shadow, *caster));
}

// Here nothing calls AttachShadowToReceiver directly. Projecting the shadow files it in the leaves
// it touches, and the leaf system then offers it to the renderables it finds there.
TEST_F(ShadowProjection, TheLeafSystemOffersAFiledShadowToTheReceiversBelow) {
    host::HostRenderable& ground = Receiver(Vector(400, 400, 20), brush);
    host::HostRenderable& ceiling = Receiver(Vector(400, 400, 300), brush);
    ClientLeafSystem()->RegisterRenderable(&ground, RENDER_GROUP_OPAQUE_ENTITY);
    ClientLeafSystem()->RegisterRenderable(&ceiling, RENDER_GROUP_OPAQUE_ENTITY);
    // The receivers must be in their leaves before the shadow is projected, so the leaf system's
    // own update runs first.
    ClientLeafSystem()->PreRender();

    ShadowCaster* caster = MakeCaster(1, kCasterOrigin, kBoxMins, kBoxMaxs, studio);
    const ShadowHandle shadow = MakeShadow(caster, 0x02);
    mgr->PreRender();
    EXPECT_GT(ClientLeafSystem()->ShadowLeafLinks(), 0);
    EXPECT_TRUE(Received(shadow, ground));
    EXPECT_FALSE(Received(shadow, ceiling));

    // The leaf system was given the addresses of both receivers, so they are taken out before the
    // fixture frees them.
    ClientLeafSystem()->UnregisterRenderable(ground.Handle());
    ClientLeafSystem()->UnregisterRenderable(ceiling.Handle());
}

// Each kind is cleared through a different key: a brush by its model, a static prop by the
// renderable itself and a studio model by its instance slot.
TEST_F(ShadowProjection, DetachingGoesToTheReceiversKind) {
    host::HostRenderable& wall = Receiver(Vector(100, 100, 20), brush);
    host::HostRenderable& prop = Receiver(Vector(200, 100, 20), studio);
    ShadowCaster* worker = MakeCaster(1, Vector(300, 100, 20), kBoxMins, kBoxMaxs, studio);
    ShadowCaster* soldier = MakeCaster(2, Vector(400, 100, 20), kBoxMins, kBoxMaxs, studio);
    soldier->instance = 7;

    mgr->DetachAllShadowsFromReceiver(&wall, SHADOW_RECEIVER_BRUSH_MODEL);
    mgr->DetachAllShadowsFromReceiver(&prop, SHADOW_RECEIVER_STATIC_PROP);
    mgr->DetachAllShadowsFromReceiver(worker, SHADOW_RECEIVER_STUDIO_MODEL);  // no instance yet
    mgr->DetachAllShadowsFromReceiver(soldier, SHADOW_RECEIVER_STUDIO_MODEL);
    EXPECT_EQ(engine->shadowMgr.clearedBrushModels, std::vector<const model_t*>{brush});
    EXPECT_EQ(engine->staticProps.ClearedProps(), std::vector<IClientRenderable*>{&prop});
    // Only the soldier's slot 7 is here. The worker has no instance, so there was nothing to clear
    // for it and no call was made.
    EXPECT_EQ(engine->shadowMgr.clearedModelInstances, std::vector<ModelInstanceSlot_t>{7});

    // A receiver that takes no projected textures is left alone.
    wall.SetAcceptsShadows(false);
    prop.SetAcceptsShadows(false);
    soldier->acceptsShadows = false;
    mgr->DetachAllShadowsFromReceiver(&wall, SHADOW_RECEIVER_BRUSH_MODEL);
    mgr->DetachAllShadowsFromReceiver(&prop, SHADOW_RECEIVER_STATIC_PROP);
    mgr->DetachAllShadowsFromReceiver(soldier, SHADOW_RECEIVER_STUDIO_MODEL);
    // The sizes are still 1 from the first round, so none of the three refused receivers reached
    // the engine or the prop manager.
    EXPECT_EQ(engine->shadowMgr.clearedBrushModels.size(), 1u);
    EXPECT_EQ(engine->staticProps.ClearedProps().size(), 1u);
    EXPECT_EQ(engine->shadowMgr.clearedModelInstances.size(), 1u);
}

}  // namespace
// ---- Render to texture and flashlights ----

class TexturedProjection : public ShadowProjection {
protected:
    // The order matters. The variable is read during the manager's update, so a frame has to run
    // before the mode is on. The direction is set after that, because while render to texture is
    // off the manager answers straight down whatever it was given.
    void SetUp() override {
        ShadowProjection::SetUp();
        r_shadowrendertotexture.SetIntValue(1);
        mgr->PreRender();
        ASSERT_TRUE(mgr->IsRenderToTextureEnabled());
        mgr->SetCastDirection(Vector(0.0f, 0.0f, -1.0f));
    }
};

// Culling asks the receiver for its shadow bounds: an offer that could add
// nothing whatever the receiver's place must not pay for it.
TEST_F(TexturedProjection, OnlyOffersThatCanAddSomethingCullTheReceiver) {
    ShadowCaster* caster = MakeCaster(1, kCasterOrigin, kBoxMins, kBoxMaxs, studio);
    const ShadowHandle blob = MakeShadow(caster, 0x02);
    ShadowCaster* pictured = MakeCaster(2, kCasterOrigin + Vector(0, 40, 0), kBoxMins, kBoxMaxs, studio);
    const ShadowHandle picture = MakeShadow(pictured, 0x06);
    mgr->PreRender();
    // Guards the table below: the same flags 0x06 give a blob when render to texture is off, and
    // the rows about pictures would then test something else.
    ASSERT_EQ(mgr->EffectiveShadowType(picture), kShadowTypeRenderToTexture);

    struct Case {
        const char* what;
        ShadowHandle shadow;
        int32_t kind;
        bool culls;
    };
    const Case cases[] = {
        {"blob on a studio model", blob, SHADOW_RECEIVER_STUDIO_MODEL, false},
        {"blob on a static prop", blob, SHADOW_RECEIVER_STATIC_PROP, false},
        {"picture of a caster that does not ask for props", picture, SHADOW_RECEIVER_STATIC_PROP, false},
        {"picture on a studio model", picture, SHADOW_RECEIVER_STUDIO_MODEL, false},
        {"blob on a brush model", blob, SHADOW_RECEIVER_BRUSH_MODEL, true},
    };
    int32_t slot = 3;
    for (const Case& c : cases) {
        // The receivers are casters because these log each request for their bounds, which makes
        // the culling visible. They all have a studio model, even in the brush row, so it is the
        // kind passed with the offer that decides.
        ShadowCaster* receiver = MakeCaster(slot++, Vector(400, 400, 20), kBoxMins, kBoxMaxs, studio);
        const int32_t attaches = mgr->TotalCalls(CClientShadowMgr::Op::Attach);
        mgr->AttachShadowToReceiver(c.shadow, receiver, c.kind);
        // A refused offer still counts as a call. The saving looked for is the bounds request
        // inside the call, not the call itself.
        EXPECT_EQ(mgr->TotalCalls(CClientShadowMgr::Op::Attach), attaches + 1) << c.what;
        EXPECT_EQ(!receiver->boundsTypes.empty(), c.culls) << c.what;
        EXPECT_EQ(Received(c.shadow, *receiver), c.culls) << c.what;
    }
}

// A caster posed by its own entity transform is projected exactly as one
// whose pose is handed over as plain numbers: every value the engine gets
// is the same to the bit, zeros' signs included.
TEST_F(TexturedProjection, ACasterPosedByItsOwnTransformProjectsTheSameToTheBit) {
    // Five poses, each with a blob and a picture, cover single turns about pitch and yaw as well
    // as turns about all three axes. The right angles and the half turn give values close to zero,
    // where a different order of arithmetic would show first.
    const QAngle poses[] = {QAngle(12.5f, 97.25f, -3.75f), QAngle(0.0f, 33.0f, 0.0f),
                            QAngle(30.0f, 0.0f, 0.0f), QAngle(0.0f, -90.0f, 0.0f),
                            QAngle(-45.0f, 180.0f, 60.0f)};
    const Vector place(403.7f, 398.2f, 101.5f);
    int32_t slot = 1;
    for (const QAngle& pose : poses) {
        for (int32_t flags : {0x02, 0x06}) {
            ShadowCaster* given = MakeCaster(slot++, place, kBoxMins, kBoxMaxs, studio);
            given->angles = pose;
            ShadowCaster* own = MakeCaster(slot++, Vector(), kBoxMins, kBoxMaxs, studio);
            // This caster's pose comes from its own transform, so the position and rotation are
            // set there, and the empty origin passed at creation is not what gets projected.
            own->ownPose = true;
            own->SetParentRelativePosition(place);
            own->SetParentRelativeRotation(pose);
            // A precondition: if the rotation read back were already different, the comparisons
            // below would be measuring two different poses.
            ASSERT_EQ(own->GetRenderRotation(), pose);
            const ShadowHandle a = MakeShadow(given, flags);
            const ShadowHandle b = MakeShadow(own, flags);
            mgr->PreRender();
            const host::FakeProjectedShadow& pa = *Engine(a);
            const host::FakeProjectedShadow& pb = *Engine(b);
            SCOPED_TRACE(testing::Message()
                         << "angles " << pose.x << " " << pose.y << " " << pose.z << ", flags " << flags);
            ASSERT_EQ(pa.projections, 1);
            ASSERT_EQ(pb.projections, 1);
            // Comparing bytes is stricter than the equality operator, which takes -0.0 and 0.0 as
            // equal.
            EXPECT_EQ(std::memcmp(&pa.origin, &pb.origin, sizeof pa.origin), 0);
            EXPECT_EQ(std::memcmp(&pa.worldToTexture, &pb.worldToTexture, sizeof pa.worldToTexture), 0);
            EXPECT_EQ(std::memcmp(pa.size, pb.size, sizeof pa.size), 0);
            EXPECT_EQ(std::memcmp(&pa.maxDist, &pb.maxDist, sizeof pa.maxDist), 0);
            EXPECT_EQ(std::memcmp(&pa.falloffStart, &pb.falloffStart, sizeof pa.falloffStart), 0);
            // The counts must agree before the loop, which uses one index for both lists.
            ASSERT_EQ(pa.clipPlanes.size(), pb.clipPlanes.size());
            for (size_t i = 0; i < pa.clipPlanes.size(); ++i) {
                EXPECT_EQ(std::memcmp(&pa.clipPlanes[i].normal, &pb.clipPlanes[i].normal, sizeof(Vector)), 0)
                    << i;
                EXPECT_EQ(std::memcmp(&pa.clipPlanes[i].dist, &pb.clipPlanes[i].dist, sizeof(float)), 0) << i;
            }
        }
    }
}

TEST_F(TexturedProjection, APictureIsFourUnitsWiderAndHigherThanItsCastersExtents) {
    struct Case {
        const char* what;
        Vector mins, maxs;
        bool slanted;
        float width, height;
    };
    // The margin is 4 where a blob has 10, so 16 becomes 20 and the slanted extent 12.8 + 9.6
    // becomes 26.4. The slanted extent is the height here and the width for a blob, so the two
    // kinds lay out the axes of their rectangles differently.
    const Case cases[] = {
        {"point", Vector(), Vector(), false, 4.0f, 4.0f},
        {"box, straight down", kBoxMins, kBoxMaxs, false, 20.0f, 20.0f},
        {"box, slanted", kBoxMins, kBoxMaxs, true, 20.0f, 0.8f * 16.0f + 0.6f * 16.0f + 4.0f},
    };
    int32_t slot = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ShadowCaster* caster = MakeCaster(slot++, kCasterOrigin, c.mins, c.maxs, studio);
        caster->overridesHeading = c.slanted;
        caster->heading = Vector(0.6f, 0.0f, -0.8f);
        const ShadowHandle shadow = MakeShadow(caster, 0x06);
        ASSERT_EQ(mgr->EffectiveShadowType(shadow), kShadowTypeRenderToTexture);
        mgr->PreRender();
        const host::FakeProjectedShadow* projected = Engine(shadow);
        ASSERT_EQ(projected->projections, 1);
        EXPECT_NEAR(projected->size[0], c.width, 1e-3f);
        EXPECT_NEAR(projected->size[1], c.height, 1e-3f);
        ExpectNear(Apply(projected->worldToTexture, projected->origin), Vector(0.5f, 0.5f, 0.0f));
        EXPECT_EQ(projected->clipPlanes.size(), 3u);
    }
}

// For a picture the origin is the rear of the box itself: the centre at 108 plus 8 gives 116, with
// no doubling and no snapping. The reach takes the same 8, so it is 13.86 + 8 = 21.86 where the
// blob of this box has 29.86.
TEST_F(TexturedProjection, OriginReachAndClipPlanesComeFromTheBoxsRearCorner) {
    ShadowCaster* caster = MakeCaster(1, kCasterOrigin, kBoxMins, kBoxMaxs, studio);
    const ShadowHandle shadow = MakeShadow(caster, 0x06);
    mgr->PreRender();
    const host::FakeProjectedShadow* projected = Engine(shadow);
    // Unscaled back point: the top of the box, not snapped.
    ExpectNear(projected->origin, Vector(400.0f, 400.0f, 116.0f));
    const float reach = std::sqrt(3.0f * 16.0f * 16.0f) * 0.5f + 8.0f;
    EXPECT_NEAR(projected->falloffStart, reach, 1e-3f);
    EXPECT_NEAR(projected->maxDist, 50.0f + reach, 1e-3f);
    // Through the corner (392, 392, 116): nothing beside or above the box.
    ASSERT_EQ(projected->clipPlanes.size(), 3u);
    // The caster's side of a plane is where the dot product with the normal is at most dist. The
    // box's x runs from 392 up, so -x is at most -392; y works the same way, and the last plane
    // keeps z at or below 116.
    ExpectNear(projected->clipPlanes[0].normal, Vector(-1, 0, 0));
    EXPECT_NEAR(projected->clipPlanes[0].dist, -392.0f, 1e-3f);
    ExpectNear(projected->clipPlanes[1].normal, Vector(0, -1, 0));
    EXPECT_NEAR(projected->clipPlanes[1].dist, -392.0f, 1e-3f);
    ExpectNear(projected->clipPlanes[2].normal, Vector(0, 0, 1));
    EXPECT_NEAR(projected->clipPlanes[2].dist, 116.0f, 1e-3f);
}

TEST_F(TexturedProjection, PicturesReachStaticPropsOnlyForCastersThatAskForIt) {
    struct Case {
        int32_t casterFlags;
        bool added;
    };
    // Either of the bits 0x80 and 0x2000 on the caster lets its picture fall on props. The last
    // row sets two other bits, to show that it is not enough for the flags to be nonzero.
    const Case cases[] = {{0, false}, {0x80, true}, {0x2000, true}, {0x1 | 0x400, false}};
    int32_t slot = 1;
    for (const Case& c : cases) {
        ShadowCaster* caster = MakeCaster(slot++, kCasterOrigin, kBoxMins, kBoxMaxs, studio);
        caster->m_fFlags = c.casterFlags;
        const ShadowHandle shadow = MakeShadow(caster, 0x06);
        mgr->PreRender();
        host::HostRenderable& prop = Receiver(Vector(400, 400, 20), studio);
        // The prop manager's list keeps the entries of earlier rows, so the growth in each row is
        // checked.
        const size_t before = engine->staticProps.PropShadows().size();
        mgr->AttachShadowToReceiver(shadow, &prop, SHADOW_RECEIVER_STATIC_PROP);
        EXPECT_EQ(engine->staticProps.PropShadows().size(), before + (c.added ? 1 : 0)) << c.casterFlags;
        // The prop manager keeps its receivers itself.
        EXPECT_FALSE(Received(shadow, prop)) << c.casterFlags;
        // And no ordinary shadow falls on a studio model.
        mgr->AttachShadowToReceiver(shadow, &prop, SHADOW_RECEIVER_STUDIO_MODEL);
        EXPECT_TRUE(Engine(shadow)->modelInstances.empty());
    }
}

// Runs without render to texture, which a flashlight does not need. The light points straight down
// from z 300 with a 60 degree view, so 280 units below it covers about 161 units each way, and the
// receivers between x 380 and 440 are well inside.
TEST_F(ShadowProjection, AFlashlightFallsOnStudioModelsAndPropsAndFollowsItsTarget) {
    FlashlightState_t state;
    state.direction = Vector(0, 0, -1);
    state.position = Vector(400, 400, 300);
    state.nearDistance = 4.0f;
    state.farDistance = 750.0f;
    state.fovDegrees = 60.0f;
    const ShadowHandle light = mgr->CreateFlashlightShadow(state);
    ASSERT_TRUE(mgr->IsShadowLive(light));
    EXPECT_EQ(Engine(light)->kind, kEngineShadowKindFlashlight);

    ShadowCaster* worker = MakeCaster(1, Vector(400, 400, 20), kBoxMins, kBoxMaxs, studio);
    worker->instance = 5;
    host::HostRenderable& prop = Receiver(Vector(420, 400, 20), studio);
    mgr->AttachShadowToReceiver(light, worker, SHADOW_RECEIVER_STUDIO_MODEL);
    mgr->AttachShadowToReceiver(light, &prop, SHADOW_RECEIVER_STATIC_PROP);
    // The light asked the studio model for its instance just once, and the slot it returned, 5, is
    // what the engine was given.
    EXPECT_EQ(worker->instanceRequests, 1);
    EXPECT_EQ(Engine(light)->modelInstances, std::vector<ModelInstanceSlot_t>{5});
    EXPECT_TRUE(Received(light, *worker));
    // A prop lit by a flashlight is listed with the engine shadow as well as with the prop
    // manager, unlike a prop under a picture, which only the prop manager knows.
    EXPECT_TRUE(Received(light, prop));
    EXPECT_EQ(engine->staticProps.PropShadows().size(), 1u);

    // With a target only it and its direct children are lit.
    ShadowCaster* target = MakeCaster(2, Vector(380, 400, 20), kBoxMins, kBoxMaxs, studio);
    ShadowCaster* beside = MakeCaster(3, Vector(440, 400, 20), kBoxMins, kBoxMaxs, studio);
    mgr->AssignFlashlightTarget(light, target->GetOwnHandle().ToInt());
    // This caster stands in the light just as the target does, so the refusal can only come from
    // the target.
    mgr->AttachShadowToReceiver(light, beside, SHADOW_RECEIVER_STUDIO_MODEL);
    mgr->AttachShadowToReceiver(light, target, SHADOW_RECEIVER_STUDIO_MODEL);
    EXPECT_FALSE(Received(light, *beside));
    EXPECT_TRUE(Received(light, *target));

    // A target that no longer resolves is no target.
    target->NetworkRelease();
    // The same offer as the one refused above. It is accepted now because the handle kept in the
    // record no longer leads to an entity, and the light goes back to lighting what it meets.
    mgr->AttachShadowToReceiver(light, beside, SHADOW_RECEIVER_STUDIO_MODEL);
    EXPECT_TRUE(Received(light, *beside));

    // A receiver outside the light's view volume is culled. The released
    // target's memory may come back as the next caster, so start from an
    // empty receiver list rather than look for an address the engine held.
    host::FakeProjectedShadow* engineLight = Engine(light);
    engineLight->receivers.clear();
    // The plane keeps what lies at x 1000 or beyond. The next caster fills x 392 to 408, wholly
    // behind it, so this one plane is enough to cull it.
    engineLight->frustum[0].normal = Vector(1, 0, 0);
    engineLight->frustum[0].dist = 1000.0f;
    ShadowCaster* far = MakeCaster(4, Vector(400, 400, 20), kBoxMins, kBoxMaxs, studio);
    mgr->AttachShadowToReceiver(light, far, SHADOW_RECEIVER_STUDIO_MODEL);
    EXPECT_FALSE(Received(light, *far));
    mgr->DestroyFlashlightShadow(light);
    EXPECT_FALSE(mgr->IsShadowLive(light));
}

}  // namespace qmtest
