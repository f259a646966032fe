// Marking a moving entity's shadow stale: however many ways the entity is
// marked between two frames (its update, its new position and angles, its
// box, its interpolation), the shadow is queued once, re-projected once and
// its picture drawn once; a mark that comes after the picture was drawn is
// drawn the next frame; and a mark reaches the root the shadow has now, after
// a move parent came, after the root was drawn, or after a root's shadow was
// made or destroyed.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "shadowworld.h"

namespace qmtest {
namespace {

constexpr int32_t kTextureShadow = 0x06;  // ordinary, render to texture
using Op = CClientShadowMgr::Op;

class ShadowMarksTest : public ShadowWorldTest {
protected:
    // A caster with a picture that answers its own pose, and whose entity
    // knows its shadow, as a networked entity does; settled by one frame.
    AtlasCaster& MakeMover(const Vector& origin) {
        AtlasCaster& caster = MakeCaster(origin, studio, kTextureShadow);
        caster.ownPose = true;
        caster.followsMoveParent = true;
        caster.m_ShadowSlot = caster.slot;
        caster.SetParentRelativePosition(origin);
        Frame();
        return caster;
    }
    // One frame's shadow work: re-projection, then the view's pictures.
    void Frame() {
        shadows->PreRender();
        ComputeTextures();
    }
    int32_t Projections(const AtlasCaster& caster) { return EngineShadow(caster.slot).projections; }
    int32_t PicturesOf(const IClientRenderable* renderable) const {
        const auto& draws = engine->modelRender.ShadowDraws();
        return static_cast<int32_t>(std::count_if(draws.begin(), draws.end(), [&](const auto& draw) {
            return draw.renderable == renderable && draw.renderable != nullptr;
        }));
    }
    bool TextureDirty(const AtlasCaster& caster) const {
        return (shadows->Record(caster.slot).flags & kShadowTextureDirty) != 0;
    }
};

struct MarkCase {
    const char* name;
    // Moves the caster a step `n`, by the ways the case names.
    std::function<void(AtlasCaster&, int32_t)> move;
    // A picture seen from straight along the cast direction changes with
    // the caster's angles and box, not with its place.
    bool redraws = true;
};

Vector Place(int32_t n) { return Vector(150.0f + 4.0f * static_cast<float>(n), 150.0f, 0.0f); }
QAngle Turn(int32_t n) { return QAngle(0.0f, 10.0f * static_cast<float>(n), 0.0f); }

const MarkCase kMarkCases[] = {
    {"a new position", [](AtlasCaster& e, int32_t n) { e.SetParentRelativePosition(Place(n)); }, false},
    {"new angles", [](AtlasCaster& e, int32_t n) { e.SetParentRelativeRotation(Turn(n)); }},
    {"a new position, then new angles",
     [](AtlasCaster& e, int32_t n) {
         e.SetParentRelativePosition(Place(n));
         e.SetParentRelativeRotation(Turn(n));
     }},
    // What a network update frame does: the update restores the networked
    // values, the new ones arrive one by one, interpolation moves it again.
    {"an update, its values, then interpolation",
     [](AtlasCaster& e, int32_t n) {
         e.InvalidateTransformsRecursive(POSITION_CHANGED | ANGLES_CHANGED);
         e.SetParentRelativePosition(Place(n));
         e.SetParentRelativeRotation(Turn(n));
         e.InvalidateTransformsRecursive(POSITION_CHANGED | ANGLES_CHANGED | VELOCITY_CHANGED);
     }},
    {"a new box, then new angles",
     [](AtlasCaster& e, int32_t n) {
         const float grow = static_cast<float>(n);
         e.CollisionProp()->SetCollisionBox(Vector(-8.0f, -8.0f, 0.0f), Vector(8.0f + grow, 8.0f, 32.0f));
         e.SetParentRelativeRotation(Turn(n));
     }},
};

TEST_F(ShadowMarksTest, AMovedCasterIsQueuedProjectedAndDrawnOncePerFrameHoweverItIsMarked) {
    for (const MarkCase& c : kMarkCases) {
        AtlasCaster& mover = MakeMover(Place(0));
        for (int32_t frame = 1; frame <= 3; ++frame) {
            const int32_t queued = shadows->TotalCalls(Op::QueueRenderable);
            const int32_t projected = Projections(mover);
            engine->modelRender.ClearShadowDraws();

            c.move(mover, frame);
            EXPECT_EQ(shadows->TotalCalls(Op::QueueRenderable), queued + 1) << c.name << " frame " << frame;
            EXPECT_TRUE(shadows->IsDirty(mover.slot)) << c.name;
            EXPECT_TRUE(mover.IsShadowStale()) << c.name;
            EXPECT_EQ(TextureDirty(mover), c.redraws) << c.name;

            Frame();
            EXPECT_EQ(Projections(mover), projected + 1) << c.name << " frame " << frame;
            EXPECT_EQ(PicturesOf(&mover), c.redraws ? 1 : 0) << c.name << " frame " << frame;
            EXPECT_FALSE(mover.IsShadowStale()) << c.name;
            EXPECT_FALSE(TextureDirty(mover)) << c.name;
        }
        // A frame it does not move in does neither.
        engine->modelRender.ClearShadowDraws();
        const int32_t projected = Projections(mover);
        Frame();
        EXPECT_EQ(Projections(mover), projected) << c.name;
        EXPECT_EQ(PicturesOf(&mover), 0) << c.name;
    }
}

TEST_F(ShadowMarksTest, APictureMarkedAfterItWasDrawnIsDrawnAgainNextFrame) {
    const MarkCase lateMarks[] = {
        {"new angles", [](AtlasCaster& e, int32_t n) { e.SetParentRelativeRotation(Turn(n)); }},
        {"its texture marked",
         [](AtlasCaster& e, int32_t) { ClientShadowMgr()->MarkShadowTextureDirty(e.slot); }},
        {"a new box",
         [](AtlasCaster& e, int32_t n) {
             e.CollisionProp()->SetCollisionBox(Vector(-8.0f, -8.0f, 0.0f),
                                                Vector(8.0f, 8.0f, 32.0f + static_cast<float>(n)));
         }},
    };
    for (const MarkCase& c : lateMarks) {
        AtlasCaster& mover = MakeMover(Place(0));
        engine->modelRender.ClearShadowDraws();
        // Marked twice before the frame's picture, and once after it.
        mover.SetParentRelativePosition(Place(1));
        mover.SetParentRelativeRotation(Turn(1));
        Frame();
        EXPECT_EQ(PicturesOf(&mover), 1) << c.name;
        c.move(mover, 2);
        EXPECT_TRUE(TextureDirty(mover)) << c.name;

        ComputeTextures();
        EXPECT_EQ(PicturesOf(&mover), 2) << c.name;
        ComputeTextures();
        EXPECT_EQ(PicturesOf(&mover), 2) << c.name;
    }
}

TEST_F(ShadowMarksTest, AChildsMarkReachesTheRootItHasNow) {
    struct Case {
        const char* name;
        // Brings the child under the root and moves it, with the root's
        // picture drawn somewhere on the way; the root's picture must be
        // drawn again at the next frame.
        std::function<void(AtlasCaster& root, AtlasCaster& child)> run;
    };
    const Case cases[] = {
        {"the root moves twice in a frame, the shadows updated in between",
         [this](AtlasCaster& root, AtlasCaster& child) {
             child.SetNetworkMoveParent(&root);
             Frame();
             root.SetParentRelativePosition(Place(5));
             EXPECT_TRUE(child.IsShadowStale());
             shadows->PreRender();
             ASSERT_FALSE(child.IsShadowStale());
             // Already marked once this frame, the root still passes the
             // second move on to its child.
             root.SetParentRelativeRotation(Turn(5));
             EXPECT_TRUE(child.IsShadowStale());
             EXPECT_TRUE(shadows->IsDirty(child.slot));
         }},
        {"the child moves again after the root's picture was drawn",
         [this](AtlasCaster& root, AtlasCaster& child) {
             child.SetNetworkMoveParent(&root);
             child.SetParentRelativeRotation(Turn(1));
             Frame();
             child.SetParentRelativeRotation(Turn(2));
         }},
        {"the child, marked on its own, is then given the root",
         [this](AtlasCaster& root, AtlasCaster& child) {
             Frame();
             child.SetParentRelativeRotation(Turn(7));
             child.SetNetworkMoveParent(&root);
         }},
    };
    for (const Case& c : cases) {
        AtlasCaster& root = MakeMover(Place(0));
        AtlasCaster& child = MakeMover(Place(2));
        engine->modelRender.ClearShadowDraws();
        c.run(root, child);
        EXPECT_TRUE(TextureDirty(root)) << c.name;
        const int32_t before = PicturesOf(&root);
        Frame();
        EXPECT_EQ(PicturesOf(&root), before + 1) << c.name;
        child.SetNetworkMoveParent(nullptr);
    }
}

// Making or destroying the shadow of a caster with shadow children gives its
// children's shadows another root. A child's next mark must reach the root
// it has now, even when its last mark's work would otherwise still stand
// (the child's picture not drawn since, its remembered root still marked).
// Root and child stand in leaves of their own, and only the root's leaf is
// drawn, so the child's own picture stays marked throughout.
TEST_F(ShadowMarksTest, AMarkReachesTheRootWhoseShadowWasMadeOrDestroyedSinceTheLastMark) {
    const Vector rootPlace(50.0f, 50.0f, 0.0f);
    const Vector childPlace(350.0f, 350.0f, 0.0f);
    const std::vector<uint16_t> rootLeaf{static_cast<uint16_t>(engine->leafWorld.LeafAt(rootPlace))};
    const auto link = [](AtlasCaster& parent, AtlasCaster& child) {
        child.shadowParent = &parent;
        parent.firstShadowChild = &child;
    };

    {
        SCOPED_TRACE("the root's shadow is made");
        AtlasCaster& root = MakeCaster(rootPlace, studio);
        AtlasCaster& child = MakeCaster(childPlace, studio, kTextureShadow);
        link(root, child);
        shadows->MarkShadowTextureDirty(child.slot);  // no root yet
        root.slot = shadows->CreateCasterShadow(root.GetOwnHandle().ToInt(), kTextureShadow);
        ASSERT_TRUE(shadows->IsShadowLive(root.slot));
        shadows->PreRender();
        ComputeTextures(rootLeaf);
        ASSERT_FALSE(TextureDirty(root));
        ASSERT_TRUE(TextureDirty(child));
        shadows->MarkShadowTextureDirty(child.slot);
        EXPECT_TRUE(TextureDirty(root));
        shadows->DestroyShadowRecord(root.slot);
        shadows->DestroyShadowRecord(child.slot);
        root.firstShadowChild = nullptr;
        child.shadowParent = nullptr;
    }
    {
        SCOPED_TRACE("the nearer root's shadow is destroyed and its handle taken again");
        AtlasCaster& top = MakeCaster(rootPlace, studio, kTextureShadow);
        AtlasCaster& middle = MakeCaster(rootPlace, studio, kTextureShadow);
        AtlasCaster& child = MakeCaster(childPlace, studio, kTextureShadow);
        link(top, middle);
        link(middle, child);
        shadows->PreRender();
        ComputeTextures(rootLeaf);
        ASSERT_FALSE(TextureDirty(top));
        shadows->MarkShadowTextureDirty(child.slot);
        ASSERT_TRUE(TextureDirty(middle));
        const ShadowHandle freed = middle.slot;
        shadows->DestroyShadowRecord(middle.slot);
        middle.slot = SHADOW_HANDLE_INVALID;
        AtlasCaster& other = MakeCaster(Vector(250.0f, 50.0f, 0.0f), studio, kTextureShadow);
        ASSERT_EQ(other.slot, freed);
        ASSERT_FALSE(TextureDirty(top));
        shadows->MarkShadowTextureDirty(child.slot);
        EXPECT_TRUE(TextureDirty(top));
    }
}

}  // namespace
}  // namespace qmtest
