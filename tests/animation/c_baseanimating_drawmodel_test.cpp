// Drawing animated entities through the engine's model renderer: the
// "r_drawothermodels" switch, the render record, bone-merged followers, the
// collision wireframe, and the surrounding box taken from the hitboxes.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "animation/c_baseanimating.h"
#include "animation/c_infolightingrelative.h"
#include "engine/physics.h"
#include "entities/collisionproperty.h"
#include "frame/cliententitylist.h"
#include "frame/datachangedqueue.h"
#include "frame/engineinterfaces.h"
#include "host/fakephysics.h"
#include "lattice/convar.h"
#include "math/matrix.h"
#include "render/clientleafsystem.h"
#include "tests/animation/studiotestenv.h"
#include "tests/entities/enginebinding.h"
#include "tests/host/studiobuilder.h"
#include "tests/support/testsupport.h"

// Checks what an animated entity hands to the engine when it is drawn or asked for its bounds.
// Each test spawns client-only entities on one small two-bone model, sets their state, calls the
// draw or box query, and reads back what the fake engine recorded: model draws, lighting data,
// warnings and collision wireframes. The fixture binds those fakes before anything is spawned and
// releases the entities before unbinding them. Console variables, bone access and the bone setup
// counter are shared by the whole process, so they are set before each test, and the switches are
// put back afterwards.
extern ConVar r_drawothermodels;
extern ConVar vcollide_wireframe;

namespace {

using namespace studiotest;

// The setters write inherited members straight into the entity, so a test can put it in a given
// state without a network update.
class DrawnProbe : public C_BaseAnimating {
public:
    void SetEffects(int32_t effects) { m_fEffects = effects; }
    void SetMoveType(uint8_t moveType) { m_MoveType = moveType; }
    void SetDrawReady(bool ready) { m_bDrawReady = ready ? 1 : 0; }
    // Stores only the pointer. The caller keeps the object alive while it is attached and detaches
    // it before it goes away.
    void SetPhysics(IPhysicsObject* object) { m_PhysicsBody = object; }
};

// Uses EXPECT rather than ASSERT, so one call reports every axis that is off, each labelled with
// the caller's text.
void ExpectNear(const Vector& got, const Vector& want, const char* what) {
    EXPECT_NEAR(got.x, want.x, 1e-3f) << what;
    EXPECT_NEAR(got.y, want.y, 1e-3f) << what;
    EXPECT_NEAR(got.z, want.z, 1e-3f) << what;
}

// "root" at the origin and "head" 10 units up; one sequence; set 0 holds a
// unit cube on the root and a box reaching 4 units along the head's x axis.
StudioModelBuilder DrawnModel(const char* name) {
    StudioModelBuilder m(name);
    m.AddBone(MakeBone("root", -1, Vector(0, 0, 0)));
    m.AddBone(MakeBone("head", 0, Vector(0, 0, 10)));
    AnimDesc anim;
    anim.name = "idle";
    anim.frames = 1;
    anim.boneData = RawBoneRecords({0, 1});
    m.AddAnimation(anim);
    SequenceDesc seq;
    seq.label = "idle";
    m.AddSequence(seq);
    HitboxSetDesc set;
    set.hitboxes.push_back({0, 1, Vector(-1, -1, -1), Vector(1, 1, 1)});
    // The box spans 0 to 4 on x but -1 to 1 on y, so turning the entity changes the bounds. A
    // symmetric box would make the surrounding-box test pass even with an old pose.
    set.hitboxes.push_back({1, 2, Vector(0, -1, -1), Vector(4, 1, 1)});
    m.AddHitboxSet(set);
    return m;
}

// Holds the fake engine set-up and one registered model that the tests share. Entities pile up in
// the client list over a test's cases and are released together in TearDown.
class ModelDrawTest : public StudioStoreTest {
protected:
    void SetUp() override {
        StudioStoreTest::SetUp();
        qmtest::BindEngineInterfaces(engine);
        DirtySpatialPartitionEntityList().Init();
        engine.globals.curtime = 5.0f;
        engine.modelInfo.SetWorld("qm_anthill", Vector(-512, -512, -512), Vector(512, 512, 512));
        // The index is kept because some tests edit the registered model's data through it after
        // entities already use the model.
        modelIndex = Register("models/ant_soldier.mdl", DrawnModel("models/ant_soldier.mdl"));
        // Static state, not part of the fixture object: without the matching reset in TearDown it
        // would carry over into the next test.
        C_BaseAnimating::SetBoneAccess(true, false);
        C_BaseAnimating::BumpBoneSetupCounter();
        r_drawothermodels.SetIntValue(1);
        vcollide_wireframe.SetIntValue(0);
    }
    void TearDown() override {
        r_drawothermodels.SetIntValue(1);
        vcollide_wireframe.SetIntValue(0);
        C_BaseAnimating::SetBoneAccess(false, false);
        // Queued data changes are delivered while the entities still exist, so no entry is left
        // naming one that the next line releases.
        DataChangedQueue_Deliver();
        ClientEntityList().ReleaseAllEntities();
        C_BaseEntity::ReleaseEmptyEntityLists();
        DirtySpatialPartitionEntityList().Shutdown();
        DirtySpatialPartitionEntityList().LevelShutdownAfterEntities();
        qmtest::UnbindEngineInterfaces();
        StudioStoreTest::TearDown();
    }

    // Owned by the entity list once initialised.
    DrawnProbe* Spawn(const Vector& where) {
        auto* e = new DrawnProbe;
        // ASSERT cannot be used in a function that returns a value, so a failed initialisation is
        // reported but the pointer is still returned.
        EXPECT_TRUE(e->InitClientOnly("models/ant_soldier.mdl", RENDER_GROUP_OPAQUE_ENTITY));
        e->SetWorldPosition(where);
        return e;
    }
    // Returned by reference, so later draws show up in it. Do not hold an element across
    // ClearDraws or another draw, as the vector may clear or move its storage.
    const std::vector<host::FakeModelRender::DrawRecord>& Draws() { return engine.modelRender.Draws(); }

    int32_t modelIndex = 0;
};

TEST_F(ModelDrawTest, DrawSwitchSetsTheWireframeFlagOrDrawsNothing) {
    struct Case {
        int32_t value;
        int32_t flags;  // flags of the record; -1: nothing drawn
    };
    // With DrawModel given 0x1, switch value 0 draws nothing, 1 passes the flags on unchanged, and
    // 2 adds 0x20, giving 0x21.
    for (const Case c : {Case{0, -1}, Case{1, 0x1}, Case{2, 0x21}}) {
        SCOPED_TRACE(c.value);
        DrawnProbe* e = Spawn(Vector(100, 0, 0));
        engine.modelRender.ClearDraws();
        // An unusual answer such as 7 tells a result passed through from the renderer apart from a
        // fixed 1 for success.
        engine.modelRender.SetDrawResult(7);
        r_drawothermodels.SetIntValue(c.value);
        const int32_t drawn = e->DrawModel(0x1);
        if (c.flags < 0) {
            EXPECT_EQ(drawn, 0);
            EXPECT_TRUE(Draws().empty());
        } else {
            // The renderer's own answer is the entity's.
            EXPECT_EQ(drawn, 7);
            ASSERT_EQ(Draws().size(), 1u);
            EXPECT_EQ(Draws()[0].record.flags, c.flags);
        }
    }
}

TEST_F(ModelDrawTest, EntityNotReadyDrawsNothing) {
    DrawnProbe* e = Spawn(Vector(100, 0, 0));
    // The fixture leaves the draw switch at 1, so the readiness flag alone has to stop this draw.
    e->SetDrawReady(false);
    EXPECT_EQ(e->DrawModel(0x1), 0);
    EXPECT_TRUE(Draws().empty());
}

TEST_F(ModelDrawTest, RecordCarriesTheEntitysDrawState) {
    DrawnProbe* e = Spawn(Vector(100, 20, 30));
    e->SetWorldRotation(QAngle(0, 90, 0));
    e->m_nSkin = 3;
    e->m_nBody = 5;
    e->m_nHitboxSet = 0;
    e->SetEffects(0x100);  // blinking item
    DrawnProbe* lamp = Spawn(Vector(-40, 8, 2));
    // The lamp is used only for its position: the record's lighting origin must be where the lamp
    // stands, not where the drawn entity is.
    e->m_hLightingOrigin.Set(lamp);

    ASSERT_EQ(e->DrawModel(0x1), 1);
    ASSERT_EQ(Draws().size(), 1u);
    const host::FakeModelRender::DrawRecord& d = Draws()[0];
    // 0x1 is the flag given to DrawModel, and 0x40 is the one expected from effect bit 0x100, so
    // the record holds 0x41.
    EXPECT_EQ(d.record.flags, 0x1 | 0x40);
    EXPECT_EQ(d.record.renderable, static_cast<IClientRenderable*>(e));
    // The draw made the instance the record names.
    EXPECT_NE(d.record.instance, MODEL_INSTANCE_INVALID);
    EXPECT_EQ(d.record.instance, e->GetModelInstanceSlot());
    EXPECT_EQ(engine.modelRender.OwnerOf(d.record.instance), static_cast<IClientRenderable*>(e));
    EXPECT_EQ(d.record.entityIndex, e->index);
    EXPECT_EQ(d.record.model, engine.modelInfo.GetModel(modelIndex));
    ExpectNear(d.record.origin, Vector(100, 20, 30), "origin");
    EXPECT_NEAR(d.record.angles.y, 90.0f, 1e-3f);
    EXPECT_EQ(d.record.skin, 3);
    EXPECT_EQ(d.record.body, 5);
    EXPECT_EQ(d.record.hitboxSet, 0);
    ASSERT_TRUE(d.hasLightingOrigin);
    ExpectNear(d.lightingOrigin, Vector(-40, 8, 2), "lighting origin");
    // Origin and offset are reported separately. The relative handle was left empty, so no offset
    // may appear beside the origin.
    EXPECT_FALSE(d.hasLightingOffset);
}

// Handles from the server may name nothing, a removed entity, or an entity
// that is no landmark: none of them lights the model elsewhere.
TEST_F(ModelDrawTest, LightingHandlesThatDoNotResolveGiveNone) {
    DrawnProbe* e = Spawn(Vector(100, 0, 0));
    DrawnProbe* lamp = Spawn(Vector(1, 2, 3));
    const EHandle live = lamp->GetOwnHandle();
    // Same entry as the lamp but the next serial number. The slot is occupied, so only the serial
    // comparison can reject the handle.
    const EHandle stale(live.GetEntryIndex(), live.GetSerialNumber() + 1);
    struct Case {
        const char* what;
        EHandle origin, relative;
    };
    const Case cases[] = {
        {"none", EHandle(), EHandle()},
        {"stale", stale, stale},
        {"relative to an ordinary entity", EHandle(), live},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        engine.modelRender.ClearDraws();
        e->m_hLightingOrigin = c.origin;
        e->m_hLightingOriginRelative = c.relative;
        e->DrawModel(0x1);
        ASSERT_EQ(Draws().size(), 1u);
        EXPECT_FALSE(Draws()[0].hasLightingOrigin);
        EXPECT_FALSE(Draws()[0].hasLightingOffset);
    }
}

// A landmark hands the renderer its lighting transform: the identity while
// its own target does not resolve, else its place relative to the target.
TEST_F(ModelDrawTest, ALandmarkGivesTheRendererItsLightingTransform) {
    DrawnProbe* e = Spawn(Vector(100, 0, 0));
    DrawnProbe* target = Spawn(Vector(0, 0, 40));
    auto* landmark = new C_InfoLightingRelative;
    ASSERT_TRUE(landmark->InitClientOnly(nullptr, RENDER_GROUP_OPAQUE_ENTITY));
    landmark->SetWorldPosition(Vector(0, 0, 10));
    e->m_hLightingOriginRelative = landmark->GetOwnHandle();

    // The landmark's own target handle is still empty here, which is the identity case: 1 on the
    // diagonal and no translation.
    e->DrawModel(0x1);
    ASSERT_EQ(Draws().size(), 1u);
    ASSERT_TRUE(Draws()[0].hasLightingOffset);
    EXPECT_EQ(Draws()[0].lightingOffset[0][0], 1.0f);
    EXPECT_EQ(Draws()[0].lightingOffset[2][3], 0.0f) << "identity while the target is unknown";

    // With the target known, the offset is the landmark's place in the target's frame. Neither is
    // rotated and both have x and y at 0, so only z differs: 10 - 40 = -30.
    landmark->m_hLightingLandmark = target->GetOwnHandle();
    engine.modelRender.ClearDraws();
    e->DrawModel(0x1);
    ASSERT_EQ(Draws().size(), 1u);
    ASSERT_TRUE(Draws()[0].hasLightingOffset);
    EXPECT_NEAR(Draws()[0].lightingOffset[2][3], -30.0f, 1e-4f)
        << "from the target 30 units down to the landmark";
}

// The follower's draw first draws its parent, and goes on to its own record only if the parent has
// a studio model and its draw returned non-zero. Otherwise the follower returns 0, and for a
// missing or brush model it also prints a warning.
TEST_F(ModelDrawTest, FollowerDrawsAfterTheEntityItFollows) {
    struct Case {
        const char* what;
        const char* parentModel;  // null: none
        int32_t parentResult;     // what the renderer answers
        const char* warning;      // null: none
        size_t draws;             // records: the parent's first, then the follower's
    };
    const Case cases[] = {
        {"studio parent", "models/ant_soldier.mdl", 1, nullptr, 2},
        {"parent drew nothing", "models/ant_soldier.mdl", 0, nullptr, 1},
        {"parent without a model", nullptr, 1, "mod_studio: MOVETYPE_FOLLOW with no model.\n", 0},
        {"brush parent", "*1", 1, "Attached models/ant_soldier.mdl (mod_studio) to *1 (1)\n", 0},
    };
    // Must come before the loop, since the last case initialises its parent with the submodel name
    // "*1".
    engine.modelInfo.AddBrushSubmodel(Vector(-4, -4, -4), Vector(4, 4, 4));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto* parent = new DrawnProbe;
        ASSERT_TRUE(parent->InitClientOnly(c.parentModel, RENDER_GROUP_OPAQUE_ENTITY));
        parent->SetWorldPosition(Vector(10, 20, 30));
        DrawnProbe* follower = Spawn(Vector(0, 0, 0));
        // The move parent, the bone-merge effect and move type none are set together to make the
        // follower count as attached. The assertion below stops the case if they do not, as it
        // would then test an ordinary draw.
        follower->SetNetworkMoveParent(parent);
        follower->SetEffects(EF_BONEMERGE);
        follower->SetMoveType(MOVETYPE_NONE);
        ASSERT_TRUE(follower->IsAttachedToEntity());
        r_drawothermodels.SetIntValue(2);
        engine.modelRender.ClearDraws();
        // The same answer serves parent and follower. With 0 the parent still leaves a record, but
        // its zero result ends the follower's draw, hence one record and not two.
        engine.modelRender.SetDrawResult(c.parentResult);

        // Created after both entities are spawned, so only warnings from the draw itself are
        // compared.
        qmtest::SpewCapture spew;
        // 0x10 is passed so its loss can be seen: the follower's record must read 0x21, the normal
        // 0x1 plus wireframe 0x20, without the 0x10.
        const int32_t drawn = follower->DrawModel(0x10);
        EXPECT_EQ(spew.Text(SpewType::Warning), c.warning ? c.warning : "");
        ASSERT_EQ(Draws().size(), c.draws);
        if (c.draws >= 1) {
            EXPECT_EQ(Draws()[0].record.renderable, static_cast<IClientRenderable*>(parent));
            // No local player: the parent is drawn without flags of its own,
            // but in wireframe like everything else.
            EXPECT_EQ(Draws()[0].record.flags, 0x20);
        }
        if (c.draws == 2) {
            EXPECT_EQ(Draws()[1].record.renderable, static_cast<IClientRenderable*>(follower));
            // The follower's own flags give way to the normal draw.
            EXPECT_EQ(Draws()[1].record.flags, 0x21);
            EXPECT_EQ(drawn, 1);
        } else {
            EXPECT_EQ(drawn, 0);
        }
    }
}

TEST_F(ModelDrawTest, CollisionWireframeOfASingleSolid) {
    // These addresses are not real solids. They serve as tokens to compare, so the draw path must
    // pass them on without reading through them.
    CPhysCollide* solids[2] = {reinterpret_cast<CPhysCollide*>(0x1000),
                               reinterpret_cast<CPhysCollide*>(0x2000)};
    PhysCollisionData collision{1, 0, solids, ""};
    // The model points at this local struct, so changing solidCount in the loop takes effect on
    // the next draw, and the pointer has to be cleared before the test returns.
    engine.modelInfo.Edit(modelIndex)->collisionData = &collision;
    // Placed at (7, 7, 7), far from the entity at x 100, so the second wireframe shows whether it
    // used the physics object's transform or the entity's.
    host::FakePhysicsObject physics(nullptr, 0, Vector(7, 7, 7), QAngle(0, 0, 0), nullptr, false);

    struct Case {
        const char* what;
        int32_t wireframe;
        uint16_t solidCount;
        bool withPhysics;
        int32_t draws;
    };
    // The count must be exactly one: with none or two, nothing is drawn even when the switch is on
    // and a physics object is attached.
    const Case cases[] = {
        {"switch off", 0, 1, true, 0},
        {"one solid", 1, 1, false, 1},
        {"one solid and a physics object", 1, 1, true, 2},
        // The top bit belongs to the physics module, not the count.
        {"one solid, module bit set", 1, 0x8001, false, 1},
        {"two solids", 1, 2, true, 0},
        {"no solids", 1, 0, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DrawnProbe* e = Spawn(Vector(100, 0, 0));
        e->SetWorldRotation(QAngle(0, 90, 0));
        if (c.withPhysics) e->SetPhysics(&physics);
        collision.solidCount = c.solidCount;
        vcollide_wireframe.SetIntValue(c.wireframe);
        // The engine's list of collision draws is not cleared between cases, so each case counts
        // from the size it had before its own draw.
        const size_t before = engine.engineClient.CollideDraws().size();
        e->DrawModel(0x1);
        const auto& drawsNow = engine.engineClient.CollideDraws();
        ASSERT_EQ(static_cast<int32_t>(drawsNow.size() - before), c.draws);
        if (c.draws >= 1) {
            const auto& first = drawsNow[before];
            EXPECT_EQ(first.collide, solids[0]);
            EXPECT_EQ(first.material, nullptr);
            EXPECT_EQ(first.r, 0);
            EXPECT_EQ(first.g, 255);
            EXPECT_EQ(first.b, 255);
            EXPECT_EQ(first.a, 0);
            // The entity's own transform: a quarter turn at (100, 0, 0).
            EXPECT_NEAR(first.transform[0][3], 100.0f, 1e-3f);
            EXPECT_NEAR(first.transform[1][0], 1.0f, 1e-4f);
        }
        // The physics object's wireframe comes second and in red, while the entity's own is first
        // and in cyan.
        if (c.draws == 2) {
            const auto& second = drawsNow[before + 1];
            EXPECT_EQ(second.r, 255);
            EXPECT_EQ(second.g, 0);
            EXPECT_EQ(second.b, 0);
            EXPECT_NEAR(second.transform[0][3], 7.0f, 1e-3f);
        }
        // The entity lives on in the client list until TearDown, but the physics object is a local
        // of this test, so it must be detached first.
        e->SetPhysics(nullptr);
    }
    engine.modelInfo.Edit(modelIndex)->collisionData = nullptr;
}

TEST_F(ModelDrawTest, RenderableAnswersBodySkinAndFrameTexture) {
    DrawnProbe* e = Spawn(Vector(0, 0, 0));
    e->m_nBody = 9;
    e->m_nSkin = 4;
    IClientRenderable* renderable = e;
    EXPECT_EQ(renderable->GetBodyIndex(), 9);
    EXPECT_EQ(renderable->GetSkinIndex(), 4);
    EXPECT_FALSE(renderable->NeedsFrameTexture());
    // Changed after the first query: the second answer must follow the model's current data, not a
    // value the entity kept.
    engine.modelInfo.Edit(modelIndex)->needsFrameTexture = true;
    EXPECT_TRUE(renderable->NeedsFrameTexture());
}

// ---- surrounding box of kind 2 ---------------------------------------------

TEST_F(ModelDrawTest, HitboxSurroundingBoxFollowsTheHitboxes) {
    DrawnProbe* e = Spawn(Vector(100, 0, 0));
    // Much larger than the hitboxes, so falling back to the collision box would give x from 50 to
    // 150 and fail at once.
    e->SetBoxSize(Vector(-50, -50, -50), Vector(50, 50, 50));
    e->m_Collision.SetSurroundingBoxKind(SURROUND_HITBOXES);

    Vector mins, maxs;
    e->m_Collision.GetWorldSurroundingBox(&mins, &maxs);
    // The root cube covers x 99 to 101 and z -1 to 1. The head box, 10 up, covers x 100 to 104 and
    // z 9 to 11. Their union is x 99 to 104, y -1 to 1, z -1 to 11.
    ExpectNear(mins, Vector(99, -1, -1), "mins");
    ExpectNear(maxs, Vector(104, 1, 11), "maxs");

    // A turn changes which way the head box reaches; a later frame rebuilds
    // the box from the new pose rather than carrying it over.
    e->SetWorldRotation(QAngle(0, 90, 0));
    // Clock, bone setup counter and stored box are all moved on before asking again, so that
    // neither the old pose nor the old box answers the second query.
    engine.globals.curtime += 0.2f;
    C_BaseAnimating::BumpBoneSetupCounter();
    e->m_Collision.InvalidateSurroundingBox();
    e->m_Collision.GetWorldSurroundingBox(&mins, &maxs);
    // A yaw of 90 takes (x, y) to (-y, x), so the head's reach of 4 along x becomes y 0 to 4, and
    // its width becomes x 99 to 101. The root cube still sets the minimum y of -1.
    ExpectNear(mins, Vector(99, -1, -1), "turned mins");
    ExpectNear(maxs, Vector(101, 4, 11), "turned maxs");
}

// Without hitboxes to take, the collision box stands.
TEST_F(ModelDrawTest, HitboxSurroundingBoxFallsBackToTheCollisionBox) {
    DrawnProbe* e = Spawn(Vector(100, 0, 0));
    e->m_nHitboxSet = 5;  // no such set
    e->SetBoxSize(Vector(-2, -3, 0), Vector(2, 3, 6));
    e->m_Collision.SetSurroundingBoxKind(SURROUND_HITBOXES);
    Vector mins, maxs;
    e->m_Collision.GetWorldSurroundingBox(&mins, &maxs);
    // The collision box moved to the entity's origin: x 100 - 2 = 98 to 100 + 2 = 102, with y and
    // z unchanged.
    ExpectNear(mins, Vector(98, -3, 0), "mins");
    ExpectNear(maxs, Vector(102, 3, 6), "maxs");

    // An entity that is not animated, though its model has hitboxes: asking for the hitbox kind
    // must still give its collision box.
    auto* plain = new C_BaseEntity;
    ASSERT_TRUE(plain->InitClientOnly("models/ant_soldier.mdl", RENDER_GROUP_OPAQUE_ENTITY));
    plain->SetWorldPosition(Vector(0, 50, 0));
    plain->SetBoxSize(Vector(-1, -1, -1), Vector(1, 1, 1));
    plain->m_Collision.SetSurroundingBoxKind(SURROUND_HITBOXES);
    plain->m_Collision.GetWorldSurroundingBox(&mins, &maxs);
    // The origin's y of 50 gives 49 to 51. The vectors are reused from the query above, whose
    // values differ on every axis, so a query that wrote nothing would fail here.
    ExpectNear(mins, Vector(-1, 49, -1), "plain mins");
    ExpectNear(maxs, Vector(1, 51, 1), "plain maxs");
}

}  // namespace
