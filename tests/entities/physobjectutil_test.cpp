// Making physics objects from models and boxes, destroying them, their
// contacts, and the trace service the module is offered.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "engine/physics.h"
#include "entities/c_baseentity.h"
#include "entities/physics.h"
#include "entities/physobjectutil.h"
#include "entities/physworld.h"
#include "frame/engineinterfaces.h"
#include "host/fakephysics.h"
#include "host/modeltable.h"
#include "host/traceworld.h"

namespace {

// An entity with a model name, as the object utilities read it.
class Prop : public C_BaseEntity {
public:
    // The model name set here is what the tests later expect as the solid's parameter name and as
    // the name of the objects made for this entity.
    explicit Prop(const char* modelName) { m_ModelName = modelName; }
    // ORs the flag into the word, so flags already set stay set. Nothing here clears it again, so
    // a marked prop stays marked for the rest of its test.
    void MarkForDeletion() { SetEntityFlagWord(GetEntityFlagWord() | EFL_KILLME); }
};

// Runs each test against fakes owned by the fixture. SetUp saves the module's globals and points
// them at the members, and TearDown puts the old values back, so no test sees another's objects,
// surfaces or models.
class PhysUtilTest : public ::testing::Test {
protected:
    // The saves must come before the first assignment, or TearDown would restore the fakes instead
    // of the earlier values.
    void SetUp() override {
        m_savedState = ClientPhysics();
        m_savedCollision = g_pPhysicsCollision;
        m_savedProps = g_pPhysicsSurfaceProps;
        m_savedModels = g_pModelInfo;
        // Kept under its fake type so tests can ask for object counts and rejected destroys, which
        // they read through this pointer rather than the module's state.
        m_environment = static_cast<host::FakePhysicsEnvironment*>(m_physics.CreateEnvironment());
        ClientPhysics().environment = m_environment;
        ClientPhysics().pairHash = m_physics.CreateObjectPairHash();
        g_pPhysicsCollision = &m_collision;
        g_pPhysicsSurfaceProps = &m_props;
        g_pModelInfo = &m_models;
        m_metal = m_props.AddSurface("metal", PhysSurfaceRecord{});
        m_flesh = m_props.AddSurface("flesh", PhysSurfaceRecord{});
        // The boxes differ in size and index so a test can tell which was used: box 0 ends at x =
        // 1, box 1 at x = 2.
        for (int i = 0; i < 2; ++i) {
            m_boxes[i].index = i;
            m_boxes[i].mins = Vector(-1, -1, -1);
            m_boxes[i].maxs = Vector(1.0f + i, 1, 1);
            m_solids[i] = &m_boxes[i];
        }
        m_crate = m_models.AddStudio("models/crate.mdl", Vector(-1, -1, -1), Vector(1, 1, 1));
        // The model record only points at the fixture's collision data. Models added without this
        // step have none, which the "bare" cases rely on.
        m_models.Edit(m_crate)->collisionData = &m_crateData;
    }
    // The globals point at members of this fixture, so they must be put back before those members
    // are destroyed.
    void TearDown() override {
        ClientPhysics() = m_savedState;
        g_pPhysicsCollision = m_savedCollision;
        g_pPhysicsSurfaceProps = m_savedProps;
        g_pModelInfo = m_savedModels;
    }
    // The cast is unchecked. It holds because the objects passed in come from the fake environment
    // installed by SetUp.
    host::FakePhysicsObject* Fake(IPhysicsObject* object) {
        return static_cast<host::FakePhysicsObject*>(object);
    }
    host::FakeObjectPairHash* Pairs() {
        return static_cast<host::FakeObjectPairHash*>(ClientPhysics().pairHash);
    }

    host::FakePhysics m_physics;
    host::FakePhysicsCollision m_collision;
    host::FakePhysicsSurfaceProps m_props;
    host::ModelTable m_models;
    host::FakePhysicsEnvironment* m_environment = nullptr;
    int32_t m_metal = -1;
    int32_t m_flesh = -1;
    CPhysCollide m_boxes[2];
    // m_crateData stores the address of this array, and SetUp fills the entries afterwards, so
    // they are null until then.
    CPhysCollide* m_solids[2] = {};
    // Two solids, the second named and heavier; text order is not index order
    // on purpose.
    PhysCollisionData m_crateData{2, 0, m_solids,
                                  "editparams { totalmass 10 }\n"
                                  "solid { index 1 name lid surfaceprop metal mass 4 contents 8 }\n"
                                  "solid { index 0 name body mass 6 }\n"};
    int32_t m_crate = -1;
    Prop m_prop{"models/crate.mdl"};

private:
    // A copy of the whole state, so changes to any of its fields are undone, not just to the two
    // that SetUp replaces.
    ClientPhysicsState m_savedState;
    IPhysicsCollision* m_savedCollision = nullptr;
    IPhysicsSurfaceProps* m_savedProps = nullptr;
    IVModelInfoClient* m_savedModels = nullptr;
};

// ---- Reading solids -------------------------------------------------------

TEST_F(PhysUtilTest, ParseSolidPicksTheSolidByIndexAndFallsBackToTheDefaults) {
    // The index is matched against the "index" key in the text, not the position there. Index 0
    // therefore gives "body", the second block, while -1 takes the first block, "lid". Index 2
    // matches nothing and leaves an empty name and a mass of 1.
    struct Case {
        const char* name;
        int32_t solidIndex;
        bool found;
        const char* solidName;
        float mass;
    } cases[] = {
        {"any solid: the first in the text", -1, true, "lid", 4.0f},
        {"second solid", 1, true, "lid", 4.0f},
        {"first solid", 0, true, "body", 6.0f},
        {"beyond the solids", 2, false, "", 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PhysSolid solid;
        std::memset(static_cast<void*>(&solid), 0x5A, sizeof(solid));  // nothing of a previous use may show
        EXPECT_EQ(PhysModelParseSolid(solid, &m_prop, m_crate, c.solidIndex), c.found);
        EXPECT_STREQ(solid.name, c.solidName);
        EXPECT_EQ(solid.params.mass, c.mass);
        // Neither block of the text gives inertia or damping, so these values must come from the
        // defaults even when a solid was found.
        EXPECT_EQ(solid.params.inertia, 1.0f);
        EXPECT_EQ(solid.params.damping, 0.1f);
        // Whether or not one matched, the parameters are the entity's.
        EXPECT_EQ(solid.params.gameData, static_cast<void*>(&m_prop));
        EXPECT_STREQ(solid.params.name, "models/crate.mdl");
        EXPECT_TRUE(solid.params.enableCollisions);
    }
    // Every parser opened in the loop must have been released, including the one for the index
    // that was not found.
    EXPECT_EQ(m_collision.LiveParsers(), 0);

    // Zeroed first so that a null gameData afterwards shows the call wrote nothing there.
    PhysSolid solid{};
    EXPECT_FALSE(
        PhysModelParseSolid(solid, &m_prop, m_models.AddStudio("models/bare.mdl", Vector(), Vector())));
    EXPECT_EQ(solid.params.gameData, nullptr);  // without collision data the record is left alone
}

// ---- Making objects ---------------------------------------------------------

TEST_F(PhysUtilTest, ModelCreateUsesTheSolidsModelSurfaceAndTheModelsContents) {
    // A new object starts with contents 1. Model contents of 0 leave that alone, 0x20 is added to
    // it to give 0x21, and 0x8 replaces it. A recheck is expected only where the value really
    // changes. The "contents 8" of the lid in the text does not show up in the first row.
    struct Case {
        const char* name;
        int32_t modelContents;
        uint32_t objectContents;
        int rechecks;
    } cases[] = {
        {"no model contents: the object's own", 0, 1u, 0},
        {"water also blocks", 0x20, 0x21u, 1},
        {"same as the object's: no recheck", 0x1, 1u, 0},
        {"other contents", 0x8, 0x8u, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_models.Edit(m_crate)->contents = c.modelContents;
        // With no solid passed, the function has to read the model's text itself and take the
        // first block, so the lid's mass 4 and metal surface are expected below.
        IPhysicsObject* object =
            PhysModelCreate(&m_prop, m_crate, Vector(1, 2, 3), QAngle(0, 90, 0), nullptr);
        ASSERT_NE(object, nullptr);
        EXPECT_FALSE(object->IsStatic());
        EXPECT_EQ(object->GetCollide(), &m_boxes[1]);  // the first solid of the text is index 1
        EXPECT_EQ(object->GetMaterialIndex(), m_metal);
        EXPECT_EQ(Fake(object)->Params().mass, 4.0f);
        EXPECT_EQ(Fake(object)->Name(), "models/crate.mdl");
        EXPECT_EQ(object->GetGameData(), static_cast<void*>(&m_prop));
        EXPECT_EQ(object->GetContents(), c.objectContents);
        EXPECT_EQ(Fake(object)->FilterRechecks(), c.rechecks);
        // Each row makes its own object, so the recheck count read above belongs to one creation
        // only.
        PhysDestroyObject(object, &m_prop);
    }

    // A given solid without a surface name: no surface.
    PhysSolid solid;
    // Solid 0 has no surfaceprop key. Its material comes out as -1 rather than the flesh index
    // that box objects get.
    ASSERT_TRUE(PhysModelParseSolid(solid, &m_prop, m_crate, 0));
    IPhysicsObject* body = PhysModelCreate(&m_prop, m_crate, Vector(), QAngle(), &solid);
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->GetCollide(), &m_boxes[0]);
    EXPECT_EQ(body->GetMaterialIndex(), -1);
}

TEST_F(PhysUtilTest, ModelCreateMakesNothingWithoutUsableSolids) {
    // The text does hold a solid here, so it is the count that must cause the refusal. The next
    // record is the reverse: a count of 1 but no solid block in the text.
    PhysCollisionData noSolids{0x8000, 0, m_solids, "solid { index 0 }"};  // only the module's bit
    PhysCollisionData noText{1, 0, m_solids, "editparams { }"};
    const int32_t hollow = m_models.AddStudio("models/hollow.mdl", Vector(), Vector());
    m_models.Edit(hollow)->collisionData = &noSolids;
    const int32_t blank = m_models.AddStudio("models/blank.mdl", Vector(), Vector());
    m_models.Edit(blank)->collisionData = &noText;
    const int32_t bare = m_models.AddStudio("models/bare.mdl", Vector(), Vector());

    EXPECT_EQ(PhysModelCreate(&m_prop, hollow, Vector(), QAngle(), nullptr), nullptr);
    EXPECT_EQ(PhysModelCreate(&m_prop, blank, Vector(), QAngle(), nullptr), nullptr);
    EXPECT_EQ(PhysModelCreate(&m_prop, bare, Vector(), QAngle(), nullptr), nullptr);
    // A solid index from the text that the data has no model for.
    PhysSolid stray = PhysSolidDefaults();
    // The record is a copy, so changing its index leaves the shared defaults alone. The crate has
    // only solids 0 and 1, so 7 has no collision model.
    stray.index = 7;
    EXPECT_EQ(PhysModelCreate(&m_prop, m_crate, Vector(), QAngle(), &stray), nullptr);
    // The refused calls must not leave an object behind in the environment either.
    EXPECT_EQ(m_environment->ObjectCount(), 0);
}

TEST_F(PhysUtilTest, BoxObjectsUseTheBoxSolidDefaultsAndFleshWithoutAStudioSurface) {
    const PhysSolid& defaults = PhysSolidDefaults();
    // These box defaults are not the ones parsing falls back to: there an unmatched solid has mass
    // 1 and inertia 1.
    EXPECT_EQ(defaults.params.mass, 85.0f);
    EXPECT_EQ(defaults.params.inertia, 1e24f);
    EXPECT_STREQ(defaults.surfaceprop, "default");
    EXPECT_STREQ(defaults.params.name, "DEFAULT");

    // The prop names a model the engine has no studio data for.
    IPhysicsObject* box = PhysModelCreateBox(&m_prop, Vector(-1, -2, -3), Vector(1, 2, 3), Vector(5, 0, 0),
                                             QAngle(0, 45, 0), true);
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->IsStatic());
    EXPECT_EQ(box->GetMaterialIndex(), m_flesh);
    // The volume is the product of the box's extents: 1 - (-1) = 2, 2 - (-2) = 4 and 3 - (-3) = 6,
    // which gives 48.
    EXPECT_EQ(Fake(box)->Params().volume, 2.0f * 4.0f * 6.0f);
    EXPECT_EQ(Fake(box)->Params().mass, 85.0f);
    EXPECT_EQ(Fake(box)->Name(), "models/crate.mdl");
    EXPECT_EQ(box->GetCollide()->maxs.z, 3.0f);
    QAngle angles;
    box->GetPosition(nullptr, &angles);
    EXPECT_EQ(angles.y, 45.0f);

    // A box may be made without an entity, and it still gets the flesh surface.
    IPhysicsObject* flat = PhysModelCreateBoxUnrotated(nullptr, Vector(), Vector(1, 1, 1), Vector(), false);
    ASSERT_NE(flat, nullptr);
    flat->GetPosition(nullptr, &angles);
    // The variable still held 45 from the first box, so 0 shows that the angles were written and
    // that this box has no rotation.
    EXPECT_EQ(angles.y, 0.0f);
    EXPECT_EQ(flat->GetMaterialIndex(), m_flesh);

    // A custom object without a solid takes the box defaults' surface.
    IPhysicsObject* custom =
        PhysModelCreateCustom(&m_prop, &m_boxes[0], Vector(), QAngle(), "custom", false, nullptr);
    ASSERT_NE(custom, nullptr);
    EXPECT_EQ(custom->GetMaterialIndex(), 0);  // "default"
    // The name passed in wins over the entity's model name, unlike for the box above.
    EXPECT_EQ(Fake(custom)->Name(), "custom");
    EXPECT_EQ(Fake(custom)->Params().mass, 85.0f);
}

// ---- Destroying objects ---------------------------------------------------

TEST_F(PhysUtilTest, DestroyDropsTheObjectsPairsAndTheEntitysOnlyWhenItIsBeingDeleted) {
    Prop other("models/other.mdl");
    // The unmarked pass must come first, because both passes share m_prop and the mark is not
    // taken back.
    for (bool deleting : {false, true}) {
        SCOPED_TRACE(deleting ? "entity being deleted" : "entity stays");
        IPhysicsObject* object =
            PhysModelCreateBoxUnrotated(&m_prop, Vector(), Vector(1, 1, 1), Vector(), false);
        IPhysicsObject* keep =
            PhysModelCreateBoxUnrotated(&other, Vector(), Vector(1, 1, 1), Vector(), false);
        // The same hash holds pairs of physics objects and pairs of entities. The first kind must
        // go whenever the object is destroyed, the second only when its entity is going away too.
        Pairs()->AddObjectPair(object, keep);
        Pairs()->AddObjectPair(&m_prop, &other);
        if (deleting) m_prop.MarkForDeletion();
        const int before = m_environment->ObjectCount();

        PhysDestroyObject(object, &m_prop);
        EXPECT_EQ(m_environment->ObjectCount(), before - 1);
        EXPECT_EQ(m_environment->RejectedDestroys(), 0);
        EXPECT_FALSE(Pairs()->IsObjectPairInHash(object, keep));
        // In the first pass the entity pair must survive, since the entity may still have a use
        // for it. In the second it must be gone.
        EXPECT_EQ(Pairs()->IsObjectPairInHash(&m_prop, &other), !deleting);
        // The other prop is never marked, so this removes its object without treating that entity
        // as deleted.
        PhysDestroyObject(keep, &other);
    }
    PhysDestroyObject(nullptr, &m_prop);  // nothing to do
    EXPECT_EQ(m_environment->ObjectCount(), 0);
}

// ---- Contacts ---------------------------------------------------------------

// A 2x2x2 box at the origin touching boxes on its +x side (normal +x) and
// its +z side (normal +z), after one step finds the contacts.
class PhysContactTest : public PhysUtilTest {
protected:
    // The base SetUp must run first, since making boxes needs the environment and surfaces it
    // installs. The main box ends at 1 on x and z, and the neighbours, centred 2 away, begin
    // there, so their faces touch. Both neighbours belong to m_other.
    void SetUp() override {
        PhysUtilTest::SetUp();
        m_object = PhysModelCreateBoxUnrotated(&m_prop, Vector(-1, -1, -1), Vector(1, 1, 1), Vector(), false);
        m_side = Box(&m_other, Vector(2, 0, 0));
        m_top = Box(&m_other, Vector(0, 0, 2));
    }
    IPhysicsObject* Box(C_BaseEntity* owner, const Vector& origin, bool isStatic = false) {
        return PhysModelCreateBoxUnrotated(owner, Vector(-1, -1, -1), Vector(1, 1, 1), origin, isStatic);
    }
    // A step of zero time lets the environment find the contacts without moving the boxes. It has
    // to run again after a box is added.
    void Step() { m_environment->Simulate(0.0f); }

    Prop m_other{"models/other.mdl"};
    IPhysicsObject* m_object = nullptr;
    IPhysicsObject* m_side = nullptr;
    IPhysicsObject* m_top = nullptr;
};

TEST_F(PhysContactTest, SlideDirectionRemovesOnlyPushesIntoHeavyOrImmovablePartners) {
    // With (3, 4, 5) and normals +x and +z, the 3 and the 5 push into the partners and are
    // removed, leaving (0, 4, 0). With (-3, 4, -5) nothing is removed, yet the spin is still
    // zeroed because the partners count. At a minimum mass of 100 the 85 partners are skipped, so
    // velocity and spin both pass through.
    struct Case {
        const char* name;
        Vector velocity;
        float minMass;
        Vector slide;
        Vector spin;
    } cases[] = {
        // Both partners weigh 85: above a minimum of 10, each counts.
        {"pushing into both", Vector(3, 4, 5), 10.0f, Vector(0, 4, 0), Vector(0, 0, 0)},
        {"pulling away keeps it", Vector(-3, 4, -5), 10.0f, Vector(-3, 4, -5), Vector(0, 0, 0)},
        // Light movable partners are ignored.
        {"partners too light", Vector(3, 4, 5), 100.0f, Vector(3, 4, 5), Vector(1, 2, 3)},
    };
    Step();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Vector slide, spin;
        PhysComputeSlideDirection(m_object, c.velocity, Vector(1, 2, 3), &slide, &spin, c.minMass);
        EXPECT_EQ(slide, c.slide);
        EXPECT_EQ(spin, c.spin);
    }
    // Walking the contacts takes a snapshot from the object, and each call must have given its own
    // back.
    EXPECT_EQ(Fake(m_object)->LiveSnapshots(), 0);

    // A frozen partner counts however light; only the angular output left
    // out still gives the slide.
    m_side->EnableMotion(false);
    Vector slide;
    PhysComputeSlideDirection(m_object, Vector(3, 0, 0), Vector(), &slide, nullptr, 100.0f);
    EXPECT_EQ(slide, Vector(0, 0, 0));
}

TEST_F(PhysContactTest, ContactInDirectionIgnoresPartsOfTheSameOwner) {
    Step();
    // The direction points from the object towards the partner: +x finds the side box and +z the
    // top one, while -x and +y have no neighbour.
    EXPECT_TRUE(PhysHasContactWithOtherInDirection(m_object, Vector(1, 0, 0)));
    EXPECT_TRUE(PhysHasContactWithOtherInDirection(m_object, Vector(0, 0, 1)));
    EXPECT_FALSE(PhysHasContactWithOtherInDirection(m_object, Vector(-1, 0, 0)));
    EXPECT_FALSE(PhysHasContactWithOtherInDirection(m_object, Vector(0, 1, 0)));

    // A part of the same entity below does not count.
    Box(&m_prop, Vector(0, 0, -2));
    // The new box spans z from -3 to -1 and so touches the main box from below. Without this step
    // the contact would not exist yet, and the check would pass for the wrong reason.
    Step();
    EXPECT_FALSE(PhysHasContactWithOtherInDirection(m_object, Vector(0, 0, -1)));
    EXPECT_EQ(Fake(m_object)->LiveSnapshots(), 0);
}

TEST_F(PhysContactTest, ForceClearVelocityStopsTheObjectAndReleasesItsSnapshot) {
    Step();
    const Vector velocity(5, 6, 7), spin(1, 1, 1);
    // Both velocities start non-zero, so the zeros read back must come from the clearing call.
    m_object->SetVelocity(&velocity, &spin);
    PhysForceClearVelocity(m_object);
    Vector v, w;
    m_object->GetVelocity(&v, &w);
    EXPECT_EQ(v, Vector(0, 0, 0));
    EXPECT_EQ(w, Vector(0, 0, 0));
    EXPECT_EQ(Fake(m_object)->LiveSnapshots(), 0);
    // A null object must be accepted and ignored.
    PhysForceClearVelocity(nullptr);
}

// ---- Trace service ------------------------------------------------------------

TEST(PhysicsGameTrace, TracesWithTheSolidAndWaterMasksAndFindsWater) {
    // This test has no fixture, so it saves and restores the global trace pointer itself. The
    // world is a local, so the pointer must not keep its address after the test.
    IEngineTrace* saved = g_pEngineTrace;
    host::TraceWorld world;
    g_pEngineTrace = &world;
    world.AddVolume(Vector(0, 0, 0), Vector(10, 10, 10), host::TraceWorld::kContentsWater);
    world.AddVolume(Vector(20, 0, 0), Vector(30, 10, 10), host::TraceWorld::kContentsSlime);
    world.AddWorldBox(Vector(40, 0, 0), Vector(50, 10, 10), host::TraceWorld::kContentsSolid);

    // The points fall inside the water, the slime, the solid box and empty space, in that order.
    // Slime counts as water; solid does not.
    struct Case {
        Vector point;
        bool water;
    } cases[] = {{Vector(5, 5, 5), true},
                 {Vector(25, 5, 5), true},
                 {Vector(45, 5, 5), false},
                 {Vector(-5, 0, 0), false}};
    for (const Case& c : cases) EXPECT_EQ(g_pPhysGameTrace->IsPointInWater(c.point), c.water);

    RaySweep ray;
    // The ray runs straight down through the water volume alone, from z = 50 to z = -50. The
    // surface at z = 10 lies 40 of 100 units along, so a trace that stops at water ends near 0.4.
    ray.Init(Vector(5, 5, 50), Vector(5, 5, -50));
    TraceResult solid, wet;
    g_pPhysGameTrace->TraceSolid(ray, nullptr, &solid);
    g_pPhysGameTrace->TraceSolidOrWater(ray, nullptr, &wet);
    // Exactly two rays also shows that the point checks above were not recorded as traces. The
    // checks below index this list, so a wrong size has to end the test here.
    ASSERT_EQ(world.TracedRays().size(), 2u);
    EXPECT_EQ(world.TracedRays()[0].mask, 0x0200400Bu);
    // This mask differs from the previous one only by the added bits 0x30.
    EXPECT_EQ(world.TracedRays()[1].mask, 0x0200403Bu);
    // Only the water mask stops at the water's surface.
    EXPECT_EQ(solid.fraction, 1.0f);
    EXPECT_LT(wet.fraction, 1.0f);
    g_pEngineTrace = saved;
}

}  // namespace
