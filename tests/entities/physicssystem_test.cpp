// The client physics system against the host's physics module: the level's
// environment made and released, the frame step with its time scale and
// moved objects, which objects may collide, and touches buffered while the
// module steps.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "collisiontestenv.h"
#include "effects/effectsclient.h"
#include "effects/clientsideeffects.h"
#include "effects/effectslist.h"
#include "effects/trailparticles.h"
#include "support/effectparticles.h"
#include "effects/fx_water.h"
#include "effects/particlemgr.h"
#include "effects/simpleemitter.h"
#include "engine/physics.h"
#include "entities/c_baseplayer.h"
#include "entities/dataobjects.h"
#include "entities/physics.h"
#include "entities/physworld.h"
#include "entities/soundenvelope.h"
#include "frame/engineinterfaces.h"
#include "frame/gamemovement.h"
#include "host/fakefilesystem.h"
#include "host/fakematerialsystem.h"
#include "host/fakephysics.h"
#include "host/fakerandom.h"
#include "host/fakesound.h"
#include "host/fakestaticprops.h"
#include "host/modeltable.h"
#include "host/traceworld.h"
#include "lattice/convar.h"
#include "lattice/libconnect.h"
#include "math/mathlib.h"
#include "plinth/memalloc.h"

namespace qmtest {
namespace {

constexpr uint16_t kRagdollElement = 0x0008;
constexpr uint16_t kNoSelfCollisions = 0x8000;

// The host's physics module, model table and static props bound as the
// engine's, with entities from the collision world to own objects.
class PhysicsSystemWorld : public CollisionWorld {
protected:
    void SetUp() override {
        CollisionWorld::SetUp();
        ASSERT_TRUE(DataObjectAccessSystem().Init());  // touch lists are data objects
        m_previous = {g_pPhysics,   g_pPhysicsCollision, g_pPhysicsSurfaceProps,
                      g_pModelInfo, g_pStaticPropMgr,    g_pGlobals};
        g_pPhysics = &m_physics;
        g_pPhysicsCollision = &m_collision;
        g_pPhysicsSurfaceProps = &m_surfaces;
        g_pModelInfo = &m_models;
        g_pStaticPropMgr = &m_staticProps;
        m_globals.frametime = 0.02f;
        m_globals.interval_per_tick = 0.015f;
        g_pGlobals = &m_globals;
        cl_phys_timescale.SetString("1.0");
        cl_ragdoll_collide.SetString("0");
    }
    void TearDown() override {
        // Entities go before the environment that holds their objects, and
        // leave no touch links behind in the shared pool.
        for (auto& e : m_entities) C_BaseEntity::ReleaseAllTouches(e.get());
        CollisionWorld::TearDown();
        DataObjectAccessSystem().Shutdown();
        if (ClientPhysics().environment || ClientPhysics().pairHash) EndLevel();
        g_pPhysics = m_previous.physics;
        g_pPhysicsCollision = m_previous.collision;
        g_pPhysicsSurfaceProps = m_previous.surfaces;
        g_pModelInfo = m_previous.models;
        g_pStaticPropMgr = m_previous.staticProps;
        g_pGlobals = m_previous.globals;
        cl_phys_timescale.SetString("1.0");
        cl_ragdoll_collide.SetString("0");
    }

    void StartLevel() {
        PhysicsSystem().LevelInitBeforeEntities();
        PhysicsSystem().LevelInitAfterEntities();
    }
    void EndLevel() {
        PhysicsSystem().LevelShutdownBeforeEntities();
        PhysicsSystem().LevelShutdownAfterEntities();
    }
    host::FakePhysicsEnvironment* Environment() {
        return static_cast<host::FakePhysicsEnvironment*>(ClientPhysics().environment);
    }

    // A movable box of the entity at a place; the box is 16 units wide.
    host::FakePhysicsObject* MakeObject(C_BaseEntity* owner, const Vector& origin, uint16_t flags = 0,
                                        uint16_t index = 0) {
        PhysObjectParams params{};
        params.mass = 1.0f;
        params.name = "box";
        params.gameData = owner;
        params.enableCollisions = true;
        CPhysCollide* box = m_collision.BBoxToCollide(Vector(-8, -8, -8), Vector(8, 8, 8));
        auto* object = static_cast<host::FakePhysicsObject*>(
            Environment()->CreateObject(box, 0, origin, QAngle(), &params));
        object->SetGameFlags(flags);
        object->SetGameIndex(index);
        return object;
    }

    // Whether the last step left the two objects touching.
    bool InContact(IPhysicsObject* a, IPhysicsObject* b) {
        for (const auto& c : Environment()->Contacts())
            if ((c.a == a && c.b == b) || (c.a == b && c.b == a)) return true;
        return false;
    }

    struct Previous {
        IPhysics* physics;
        IPhysicsCollision* collision;
        IPhysicsSurfaceProps* surfaces;
        IVModelInfoClient* models;
        IStaticPropMgrClient* staticProps;
        EngineGlobals* globals;
    } m_previous{};
    EngineGlobals m_globals{};
    host::FakePhysics m_physics;
    host::FakePhysicsCollision m_collision;
    host::FakePhysicsSurfaceProps m_surfaces;
    host::ModelTable m_models;
    host::FakeStaticPropMgr m_staticProps{m_collision};
};

// ---------------------------------------------------------------------------
// Connection

// A physics factory over the fixture's interfaces that notes each request
// and can leave one name out.
struct ConnectFactory {
    static inline std::vector<std::string> asked;
    static inline bool nonNullReturnCode = false;
    static inline std::string missing;
    static inline void* physics = nullptr;
    static inline void* surfaces = nullptr;
    static inline void* collision = nullptr;
    static void* Create(const char* name, int32_t* returnCode) {
        asked.push_back(name);
        if (returnCode) nonNullReturnCode = true;
        if (missing == name) return nullptr;
        if (std::string(name) == VPHYSICS_INTERFACE_VERSION) return physics;
        if (std::string(name) == VPHYSICS_SURFACEPROPS_INTERFACE_VERSION) return surfaces;
        if (std::string(name) == VPHYSICS_COLLISION_INTERFACE_VERSION) return collision;
        return nullptr;
    }
};

TEST_F(PhysicsSystemWorld, ConnectBindsTheThreeInterfacesInOrderAndStopsAtTheFirstMissing) {
    ConnectFactory::physics = static_cast<IPhysics*>(&m_physics);
    ConnectFactory::surfaces = static_cast<IPhysicsSurfaceProps*>(&m_surfaces);
    ConnectFactory::collision = static_cast<IPhysicsCollision*>(&m_collision);
    const std::vector<std::string> all = {VPHYSICS_INTERFACE_VERSION, VPHYSICS_SURFACEPROPS_INTERFACE_VERSION,
                                          VPHYSICS_COLLISION_INTERFACE_VERSION};
    for (size_t missing = 0; missing < all.size(); ++missing) {
        SCOPED_TRACE(all[missing]);
        ConnectFactory::asked.clear();
        ConnectFactory::missing = all[missing];
        const size_t parsedBefore = m_surfaces.ParsedFiles().size();
        EXPECT_FALSE(Physics_Connect(&ConnectFactory::Create));
        EXPECT_EQ(ConnectFactory::asked, std::vector<std::string>(all.begin(), all.begin() + missing + 1));
        EXPECT_EQ(m_surfaces.ParsedFiles().size(), parsedBefore);
    }
    // Connected, it loads the surface files the manifest lists.
    const std::filesystem::path root =
        std::filesystem::temp_directory_path() / ("qm_physsys_" + std::to_string(std::random_device()()));
    std::filesystem::create_directories(root / "scripts");
    std::ofstream(root / "scripts/surfaceproperties_manifest.txt") << "m\n{\n\"file\" \"scripts/s.txt\"\n}\n";
    std::ofstream(root / "scripts/s.txt") << "metal { friction 0.6 }\n";
    host::FakeFileSystem files;
    files.SetRoot(root.string());
    IFileSystem* previousFiles = g_pFileSystem;
    g_pFileSystem = &files;
    ConnectFactory::asked.clear();
    ConnectFactory::missing.clear();
    g_pPhysics = nullptr;
    const size_t parsedBefore = m_surfaces.ParsedFiles().size();
    EXPECT_TRUE(Physics_Connect(&ConnectFactory::Create));
    g_pFileSystem = previousFiles;
    std::filesystem::remove_all(root);
    ASSERT_EQ(m_surfaces.ParsedFiles().size(), parsedBefore + 1);
    EXPECT_EQ(m_surfaces.ParsedFiles().back().first, "scripts/s.txt");
    EXPECT_EQ(ConnectFactory::asked, all);
    EXPECT_FALSE(ConnectFactory::nonNullReturnCode);
    EXPECT_EQ(g_pPhysics, static_cast<IPhysics*>(&m_physics));
    EXPECT_EQ(g_pPhysicsSurfaceProps, static_cast<IPhysicsSurfaceProps*>(&m_surfaces));
    EXPECT_EQ(g_pPhysicsCollision, static_cast<IPhysicsCollision*>(&m_collision));
}

// ---------------------------------------------------------------------------
// Level start and end

TEST_F(PhysicsSystemWorld, LevelStartBuildsTheEnvironmentInOrderAndLevelEndReleasesIt) {
    // A world of one floor slab, and two static props.
    CPhysCollide* slab = m_collision.BBoxToCollide(Vector(-512, -512, -16), Vector(512, 512, 0));
    PhysCollisionData worldCollision{1, 0, &slab, ""};
    m_models.SetWorld("qm_physics", Vector(-512, -512, -16), Vector(512, 512, 0));
    m_models.Edit(1)->collisionData = &worldCollision;
    m_staticProps.props.push_back({Vector(-4, -4, 0), Vector(4, 4, 32), Vector(100, 0, 0), QAngle()});
    m_staticProps.props.push_back({Vector(-4, -4, 0), Vector(4, 4, 32), Vector(200, 0, 0), QAngle()});
    StartLevel();

    ASSERT_NE(Environment(), nullptr);
    const std::vector<std::string> start = {
        "CreateEnvironment",
        "CreateObjectPairHash",
        "SetGravity",
        "SetTimeStep",
        "SetCollisionEventHandler",
        "SetCollisionSolver",
        "CreateStaticObject world",
        "CreateStaticObject prop_static",
        "CreateStaticObject prop_static",
    };
    EXPECT_EQ(m_physics.Log(), start);
    EXPECT_EQ(ClientPhysics().pairHash, m_physics.PairHash());
    EXPECT_EQ(Environment()->Gravity(), Vector(0.0f, 0.0f, -sv_gravity.GetFloat()));
    EXPECT_FLOAT_EQ(Environment()->TimeStep(), 0.015f);
    EXPECT_EQ(Environment()->EventHandler(), static_cast<IPhysicsCollisionEvent*>(&PhysicsCollisionEvents()));
    EXPECT_EQ(Environment()->CollisionSolver(),
              static_cast<IPhysicsCollisionSolver*>(&PhysicsCollisionEvents()));
    ASSERT_NE(Physics_GetWorldObject(), nullptr);
    EXPECT_EQ(Physics_GetWorldObject(), Environment()->Object(0));
    EXPECT_EQ(Physics_GetWorldObject()->GetCollide(), slab);
    ASSERT_EQ(m_staticProps.Calls().size(), 1u);
    EXPECT_EQ(m_staticProps.Calls()[0].defaults, static_cast<IDravixKeyHandler*>(&g_SolidSetup));
    EXPECT_EQ(m_staticProps.Calls()[0].environment, ClientPhysics().environment);
    EXPECT_EQ(m_staticProps.Calls()[0].gameData, nullptr);

    m_physics.Forget();
    PhysicsSystem().LevelShutdownBeforeEntities();
    EXPECT_TRUE(Environment()->LevelShutdown());
    PhysicsSystem().LevelShutdownAfterEntities();
    const std::vector<std::string> end = {"SetLevelShutdown true", "DestroyEnvironment",
                                          "DestroyObjectPairHash", "DestroyAllCollisionSets"};
    EXPECT_EQ(m_physics.Log(), end);
    EXPECT_EQ(m_physics.LiveEnvironments(), 0);
    EXPECT_EQ(m_physics.LivePairHashes(), 0);
    EXPECT_EQ(m_physics.RejectedDestroys(), 0);
    EXPECT_EQ(ClientPhysics().environment, nullptr);
    EXPECT_EQ(ClientPhysics().pairHash, nullptr);
    EXPECT_EQ(Physics_GetWorldObject(), nullptr);
}

TEST_F(PhysicsSystemWorld, ALevelEndWithoutEnvironmentStillClearsPairHashAndCollisionSets) {
    PhysicsSystem().LevelShutdownBeforeEntities();
    PhysicsSystem().LevelShutdownAfterEntities();
    const std::vector<std::string> end = {"DestroyObjectPairHash", "DestroyAllCollisionSets"};
    EXPECT_EQ(m_physics.Log(), end);
}

// ---------------------------------------------------------------------------
// The frame step

TEST_F(PhysicsSystemWorld, TheStepScalesFrameTimeAndAlwaysEmptiesTheImpactSounds) {
    StartLevel();
    const struct {
        const char* scale;
        float expected;
    } cases[] = {{"1.0", 0.02f}, {"0.5", 0.01f}, {"0", 0.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scale);
        cl_phys_timescale.SetString(c.scale);
        PhysicsSystem().AddImpactSound(nullptr, nullptr, 0, 0, 0.5f, 100.0f);
        ASSERT_EQ(PhysicsSystem().ImpactSoundCount(), 1);
        const int steps = Environment()->SimulateCalls();

        Physics_SimulateFrame();

        EXPECT_EQ(Environment()->SimulateCalls(), steps + 1);
        EXPECT_FLOAT_EQ(Environment()->LastSimulateTime(), c.expected);
        EXPECT_EQ(PhysicsSystem().ImpactSoundCount(), 0);
    }
}

TEST_F(PhysicsSystemWorld, WithoutEnvironmentTheStepOnlyEmptiesTheImpactSounds) {
    PhysicsSystem().AddImpactSound(nullptr, nullptr, 0, 0, 0.5f, 100.0f);
    PhysicsSimulate();
    EXPECT_EQ(PhysicsSystem().ImpactSoundCount(), 0);
}

TEST_F(PhysicsSystemWorld, MovedObjectsCarryTheirEntitiesAndRestingOnesDoNot) {
    StartLevel();
    CollisionEntity& falling = Make(1, Vector(0, 0, 100));
    CollisionEntity& resting = Make(2, Vector(50, 0, 8));
    falling.SetMovementKind(MOVETYPE_VPHYSICS);
    resting.SetMovementKind(MOVETYPE_VPHYSICS);
    host::FakePhysicsObject* fallingObject = MakeObject(&falling, Vector(0, 0, 100));
    host::FakePhysicsObject* restingObject = MakeObject(&resting, Vector(50, 0, 8));
    restingObject->Sleep();
    resting.SetWorldPosition(Vector(50, 0, 20));  // out of step with its sleeping object

    Physics_SimulateFrame();

    Vector objectOrigin;
    fallingObject->GetPosition(&objectOrigin, nullptr);
    EXPECT_LT(objectOrigin.z, 100.0f);
    EXPECT_EQ(falling.GetWorldPosition(), objectOrigin);
    EXPECT_EQ(resting.GetWorldPosition(), Vector(50, 0, 20));
}

// ---------------------------------------------------------------------------
// Collision permission

TEST_F(PhysicsSystemWorld, RagdollsOfDifferentEntitiesCollideOnlyWhenAllowed) {
    StartLevel();
    CollisionEntity& first = Make(1);
    CollisionEntity& second = Make(2);
    IPhysicsObject* a = MakeObject(&first, Vector(0, 0, 50), kRagdollElement);
    IPhysicsObject* b = MakeObject(&second, Vector(10, 0, 50), kRagdollElement);
    IPhysicsObject* plain = MakeObject(&second, Vector(-10, 0, 50));
    a->EnableMotion(false);
    b->EnableMotion(false);
    plain->EnableMotion(false);

    Physics_SimulateFrame();
    EXPECT_FALSE(InContact(a, b));
    EXPECT_TRUE(InContact(a, plain));  // one ragdoll element is not enough

    cl_ragdoll_collide.SetString("1");
    Physics_SimulateFrame();
    EXPECT_TRUE(InContact(a, b));
}

TEST_F(PhysicsSystemWorld, ElementsOfOneEntityFollowItsCollisionSetUnlessOneForbidsSelfCollisions) {
    StartLevel();
    CollisionEntity& ragdoll = Make(1);
    ragdoll.m_nModelIndex = 7;
    IPhysicsCollisionSet* set = m_physics.CreateCollisionSet(7, 4);
    set->EnableCollisions(0, 1);  // 0 and 2 stay disabled

    const struct {
        uint16_t index;
        uint16_t flagsA;
        uint16_t flagsB;
        bool collide;
    } cases[] = {
        {1, 0, 0, true},
        {2, 0, 0, false},
        {1, kNoSelfCollisions, 0, false},
        {1, 0, kNoSelfCollisions, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "element " << c.index << " flags " << c.flagsA << "/" << c.flagsB);
        host::FakePhysicsObject* a = MakeObject(&ragdoll, Vector(0, 0, 50), c.flagsA, 0);
        host::FakePhysicsObject* b = MakeObject(&ragdoll, Vector(10, 0, 50), c.flagsB, c.index);
        EXPECT_EQ(PhysicsCollisionEvents().AllowCollision(a, b, &ragdoll, &ragdoll), c.collide ? 1 : 0);
        Environment()->DestroyObject(a);
        Environment()->DestroyObject(b);
    }

    // A model without a set lets its elements collide.
    ragdoll.m_nModelIndex = 8;
    host::FakePhysicsObject* a = MakeObject(&ragdoll, Vector(0, 0, 50));
    host::FakePhysicsObject* b = MakeObject(&ragdoll, Vector(10, 0, 50), 0, 2);
    EXPECT_EQ(PhysicsCollisionEvents().AllowCollision(a, b, &ragdoll, &ragdoll), 1);
}

TEST_F(PhysicsSystemWorld, DifferentEntitiesCollideUnlessARuleSaysNo) {
    StartLevel();
    CollisionEntity& first = Make(1);
    CollisionEntity& second = Make(2);
    CollisionEntity& parent = Make(3);

    struct Case {
        const char* name;
        std::function<void(host::FakePhysicsObject*, host::FakePhysicsObject*)> arrange;
        int32_t expected;
    };
    const Case cases[] = {
        {"plain", [](auto*, auto*) {}, 1},
        {"contents outside the other's mask", [](auto* a, auto*) { a->SetContents(0x10); }, 0},
        {"entity pair in the hash",
         [&](auto*, auto*) { ClientPhysics().pairHash->AddObjectPair(&first, &second); }, 0},
        {"object pair in the hash", [&](auto* a, auto* b) { ClientPhysics().pairHash->AddObjectPair(a, b); },
         0},
        {"pusher against a fixed object",
         [&](auto*, auto* b) {
             first.SetMovementKind(7);
             b->EnableMotion(false);
         },
         0},
        {"pusher against a movable object", [&](auto*, auto*) { first.SetMovementKind(7); }, 1},
        {"two pushers",
         [&](auto*, auto*) {
             first.SetMovementKind(7);
             second.SetMovementKind(7);
         },
         0},
        {"carried by a parent against a fixed object",
         [&](auto* a, auto*) {
             second.SetParent(&parent);
             a->EnableMotion(false);
         },
         0},
        {"carried physics under a physics root",
         [&](auto* a, auto*) {
             second.SetParent(&parent);
             second.SetMovementKind(MOVETYPE_VPHYSICS);
             parent.SetMovementKind(MOVETYPE_VPHYSICS);
             a->EnableMotion(false);
         },
         1},
        {"both driven by controllers",
         [](auto* a, auto* b) {
             a->SetHasController(true);
             b->SetHasController(true);
         },
         0},
        {"one driven by a controller", [](auto* a, auto*) { a->SetHasController(true); }, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host::FakePhysicsObject* a = MakeObject(&first, Vector(0, 0, 50));
        host::FakePhysicsObject* b = MakeObject(&second, Vector(10, 0, 50));
        c.arrange(a, b);
        EXPECT_EQ(PhysicsCollisionEvents().AllowCollision(a, b, &first, &second), c.expected);
        EXPECT_EQ(PhysicsCollisionEvents().AllowCollision(b, a, &second, &first), c.expected);
        // Undo for the next case.
        Environment()->DestroyObject(a);
        Environment()->DestroyObject(b);
        ClientPhysics().pairHash->RemoveAllPairsForObject(&first);
        ClientPhysics().pairHash->RemoveAllPairsForObject(a);
        first.SetMovementKind(MOVETYPE_NONE);
        second.SetMovementKind(MOVETYPE_NONE);
        parent.SetMovementKind(MOVETYPE_NONE);
        second.SetParent(nullptr);
    }
    // Objects without an entity always collide.
    host::FakePhysicsObject* loose = MakeObject(nullptr, Vector(0, 0, 50));
    host::FakePhysicsObject* other = MakeObject(&second, Vector(10, 0, 50));
    loose->SetContents(0);
    EXPECT_EQ(PhysicsCollisionEvents().AllowCollision(loose, other, nullptr, &second), 1);
}

TEST_F(PhysicsSystemWorld, TheFixedAnswersOfTheSolver) {
    IPhysicsCollisionSolver& solver = PhysicsCollisionEvents();
    EXPECT_EQ(solver.SolverQuery1(nullptr, nullptr, nullptr, nullptr, 0.1f), 1);
    EXPECT_TRUE(solver.SolverQuery2(nullptr));
    EXPECT_FALSE(solver.SolverQuery3(nullptr));
}

// ---------------------------------------------------------------------------
// Touches and module events

TEST_F(PhysicsSystemWorld, TouchesDuringTheStepWaitForItsEndAndEventsWithoutEntitiesAreDropped) {
    StartLevel();
    CollisionEntity& first = Make(1);
    CollisionEntity& second = Make(2);
    host::FakePhysicsObject* a = MakeObject(&first, Vector(0, 0, 50));
    host::FakePhysicsObject* b = MakeObject(&second, Vector(500, 0, 50));
    host::FakePhysicsObject* loose = MakeObject(nullptr, Vector(-500, 0, 50));
    int bufferedInStep = -1;
    bool bufferingInStep = false;
    Environment()->SetStepHook([&](host::FakePhysicsEnvironment&) {
        bufferedInStep = PhysicsCollisionEvents().BufferedTouchCount();
        bufferingInStep = PhysicsCollisionEvents().IsBufferingTouchEvents();
    });
    Environment()->QueueTouch(a, b, true);
    Environment()->QueueTouch(a, b, false);
    Environment()->QueueTouch(a, loose, true);
    Environment()->QueueTouch(loose, b, false);

    Physics_SimulateFrame();

    EXPECT_TRUE(bufferingInStep);
    EXPECT_EQ(bufferedInStep, 2);
    EXPECT_FALSE(PhysicsCollisionEvents().IsBufferingTouchEvents());
    EXPECT_EQ(PhysicsCollisionEvents().BufferedTouchCount(), 0);
}

// The link in e's touch list to other; null when there is none.
touchlink_t* LinkTo(C_BaseEntity& e, C_BaseEntity* other) {
    touchlink_t* head = e.GetTouchListHead();
    if (!head) return nullptr;
    for (touchlink_t* link = head->nextLink; link != head; link = link->nextLink)
        if (link->entityTouched == other) return link;
    return nullptr;
}

TEST_F(PhysicsSystemWorld, ReplayedTouchesLinkBothWaysForGoodOrUnlinkInArrivalOrder) {
    StartLevel();
    CollisionEntity& first = Make(1);
    CollisionEntity& second = Make(2);
    host::FakePhysicsObject* a = MakeObject(&first, Vector(0, 0, 50));
    host::FakePhysicsObject* b = MakeObject(&second, Vector(500, 0, 50));

    // A start alone links both ways, stamped to outlast untouch checks.
    Environment()->QueueTouch(a, b, true);
    Physics_SimulateFrame();
    ASSERT_NE(LinkTo(first, &second), nullptr);
    ASSERT_NE(LinkTo(second, &first), nullptr);
    EXPECT_EQ(LinkTo(first, &second)->touchStamp, kTouchStampPermanent);
    EXPECT_EQ(LinkTo(second, &first)->touchStamp, kTouchStampPermanent);

    // An end and a new start in one step: the start came last, so linked.
    Environment()->QueueTouch(b, a, false);
    Environment()->QueueTouch(a, b, true);
    Physics_SimulateFrame();
    EXPECT_NE(LinkTo(first, &second), nullptr);

    // A start then an end in one step leave no link.
    Environment()->QueueTouch(a, b, false);
    Physics_SimulateFrame();
    ASSERT_EQ(LinkTo(first, &second), nullptr);
    Environment()->QueueTouch(a, b, true);
    Environment()->QueueTouch(a, b, false);
    Physics_SimulateFrame();
    EXPECT_EQ(LinkTo(first, &second), nullptr);
    EXPECT_EQ(LinkTo(second, &first), nullptr);

    // Outside a step a touch is handled at once.
    PhysicsCollisionEvents().OnStartTouch(a, b, nullptr);
    EXPECT_NE(LinkTo(first, &second), nullptr);
    PhysicsCollisionEvents().OnEndTouch(b, a, nullptr);
    EXPECT_EQ(LinkTo(first, &second), nullptr);
}

// Raises a touch of two other objects the first time its touch runs.
class RelayEntity : public CollisionEntity {
public:
    void RunTouchFunc(C_BaseEntity* other) override {
        CollisionEntity::RunTouchFunc(other);
        if (relayFrom && !relayed) {
            relayed = true;
            PhysicsCollisionEvents().OnStartTouch(relayFrom, relayTo, nullptr);
        }
    }
    IPhysicsObject* relayFrom = nullptr;
    IPhysicsObject* relayTo = nullptr;
    bool relayed = false;
};

TEST_F(PhysicsSystemWorld, ATouchRaisedByTheReplayIsHandledInTheSameReplay) {
    StartLevel();
    m_entities.push_back(std::make_unique<RelayEntity>());
    auto& relay = static_cast<RelayEntity&>(*m_entities.back());
    relay.Enter(1);
    relay.Collision().SetSolidKind(SOLID_KIND_AXIS_BOX);  // solid: its touch runs on a new link
    CollisionEntity& second = Make(2);
    CollisionEntity& third = Make(3);
    host::FakePhysicsObject* r = MakeObject(&relay, Vector(0, 0, 50));
    host::FakePhysicsObject* s2 = MakeObject(&second, Vector(500, 0, 50));
    host::FakePhysicsObject* s3 = MakeObject(&third, Vector(-500, 0, 50));
    relay.relayFrom = s2;
    relay.relayTo = s3;
    Environment()->QueueTouch(r, s2, true);

    Physics_SimulateFrame();

    EXPECT_TRUE(relay.relayed);
    EXPECT_NE(LinkTo(second, &third), nullptr);
    EXPECT_EQ(PhysicsCollisionEvents().BufferedTouchCount(), 0);
    EXPECT_FALSE(PhysicsCollisionEvents().IsBufferingTouchEvents());
}

TEST_F(PhysicsSystemWorld, SteppingWithTouchesAllocatesNothingOnceRunning) {
    StartLevel();
    CollisionEntity& first = Make(1);
    CollisionEntity& second = Make(2);
    host::FakePhysicsObject* a = MakeObject(&first, Vector(0, 0, 100));
    host::FakePhysicsObject* b = MakeObject(&second, Vector(0, 0, 300));
    first.SetMovementKind(MOVETYPE_VPHYSICS);
    second.SetMovementKind(MOVETYPE_VPHYSICS);
    auto step = [&] {
        Environment()->QueueTouch(a, b, true);
        Environment()->QueueTouch(a, b, false);
        PhysicsSystem().AddImpactSound(nullptr, nullptr, 0, 0, 0.1f, 1.0f);
        Physics_SimulateFrame();
    };
    for (int i = 0; i < 5; ++i) step();
    const int64_t before = g_pMemAlloc->GetTotalStats().totalAllocs;
    for (int i = 0; i < 100; ++i) step();
    EXPECT_EQ(g_pMemAlloc->GetTotalStats().totalAllocs - before, 0);
}

// ---------------------------------------------------------------------------
// Impacts, scrapes and splashes

// The physics world with the host's sound output and a lenient sound-script
// module (a script name plays as itself), six sounding surfaces and a trace
// world for the fluid under a splash.
class CollisionSoundsWorld : public PhysicsSystemWorld {
protected:
    void SetUp() override {
        PhysicsSystemWorld::SetUp();
        g_pEngineSound = &m_sound;
        g_pSoundEmitter = &m_emitter;
        g_pEngineTrace = &m_trace;
        g_pEngineRandom = &m_random;
        m_emitter.SetStrict(true);
        m_globals.curtime = 20.0f;
        m_globals.maxClients = 1;
        for (int i = 0; i < 6; ++i) m_surface[i] = AddSoundSurface("s" + std::to_string(i), 'C');
        ParticleMgr()->Init(kMaxTotalParticles, nullptr);
    }
    void TearDown() override {
        ClientSideEffects().RemoveAllEffects();
        ParticleMgr()->Term();
        for (int32_t slot = 0; slot < CCollisionEvent::kFrictionSlots; ++slot)
            if (C_BaseEntity* e = const_cast<C_BaseEntity*>(PhysicsCollisionEvents().FrictionEntity(slot)))
                PhysicsCollisionEvents().StopFrictionSound(e);
        CSoundEnvelopeController::GetController().ResetAll();
        // Fluid touches outlive the test's entities unless they age out.
        m_globals.curtime += 100.0f;
        PhysicsCollisionEvents().PruneFluidTouches();
        g_pEngineSound = nullptr;
        g_pSoundEmitter = nullptr;
        g_pEngineTrace = nullptr;
        g_pEngineRandom = nullptr;
        PhysicsSystemWorld::TearDown();
    }

    // A surface whose impacts and scrapes play "<name>.Hard", "<name>.Soft",
    // "<name>.Rough" and "<name>.Smooth".
    int32_t AddSoundSurface(const std::string& name, char material, float hardness = 0.5f) {
        PhysSurfaceRecord record{};
        record.friction = 0.8f;
        record.hardness = hardness;
        record.roughness = 0.5f;
        record.gameMaterial = static_cast<uint16_t>(material);
        record.impactHard = m_surfaces.AddString(name + ".Hard");
        record.impactSoft = m_surfaces.AddString(name + ".Soft");
        record.scrapeRough = m_surfaces.AddString(name + ".Rough");
        record.scrapeSmooth = m_surfaces.AddString(name + ".Smooth");
        // Each sound a script of its own wave on channel 0, at full volume and
        // pitch 80 to 120.
        for (const char* kind : {".Hard", ".Soft", ".Rough", ".Smooth"}) {
            host::SoundScriptEntry script;
            script.name = name + kind;
            script.waves = {"surface/" + name + kind + ".wav"};
            script.pitch = 80;
            script.pitchHigh = 120;
            m_emitter.AddScript(script);
        }
        return m_surfaces.AddSurface(name, record);
    }
    PhysSurfaceRecord* Record(int32_t surface) { return m_surfaces.GetSurfaceData(surface); }
    static PhysCollisionEventData Impact(IPhysicsObject* object, int32_t surface, float speed,
                                         float deltaTime) {
        PhysCollisionEventData event{};
        event.objects[0] = object;
        event.surfaceProps[0] = surface;
        event.surfaceProps[1] = -1;
        event.deltaCollisionTime = deltaTime;
        event.collisionSpeed = speed;
        return event;
    }
    void StepAt(float time) {
        m_globals.curtime = time;
        Physics_SimulateFrame();
    }
    std::vector<std::string> Samples() const {
        std::vector<std::string> out;
        for (const host::EmittedSound& sound : m_sound.Emitted()) out.push_back(sound.sample);
        return out;
    }

    host::FakeEngineSound m_sound;
    host::FakeSoundEmitter m_emitter;
    host::TraceWorld m_trace;
    host::FakeEngineRandom m_random;
    int32_t m_surface[6] = {};
};

TEST_F(CollisionSoundsWorld, SixSurfacesInOneStepGiveFiveSounds) {
    StartLevel();
    CollisionEntity& owner = Make(1);
    host::FakePhysicsObject* object = MakeObject(&owner, Vector(0, 0, 50));
    for (int i = 0; i < 6; ++i) Environment()->QueueCollision(Impact(object, m_surface[i], 100.0f, 0.2f));
    Physics_SimulateFrame();
    const float one = 100.0f * 100.0f * 9.765625e-6f;
    ASSERT_EQ(Samples(),
              (std::vector<std::string>{"surface/s4.Hard.wav", "surface/s3.Hard.wav", "surface/s2.Hard.wav",
                                        "surface/s1.Hard.wav", "surface/s0.Hard.wav"}));
    EXPECT_FLOAT_EQ(m_sound.Emitted()[0].volume, 2.0f * one);  // the sixth merged into the last record
    EXPECT_FLOAT_EQ(m_sound.Emitted()[1].volume, one);
    for (const host::EmittedSound& sound : m_sound.Emitted()) {
        EXPECT_EQ(sound.entityIndex, 0);
        EXPECT_EQ(sound.channel, 6);
        EXPECT_TRUE(sound.hasOrigin);
    }
    EXPECT_EQ(PhysicsSystem().ImpactSoundCount(), 0);
}

TEST_F(CollisionSoundsWorld, ImpactsNeedSpeedAbove70AndTimeAbovePointOne) {
    StartLevel();
    CollisionEntity& owner = Make(1);
    host::FakePhysicsObject* object = MakeObject(&owner, Vector(0, 0, 50));
    const struct {
        float speed;
        float deltaTime;
        size_t sounds;
    } cases[] = {{70.0f, 0.2f, 0}, {71.0f, 0.11f, 1}, {71.0f, 0.1f, 0}, {400.0f, 0.5f, 1}};
    for (const auto& c : cases) {
        m_sound.ClearEmitted();
        Environment()->QueueCollision(Impact(object, m_surface[0], c.speed, c.deltaTime));
        Physics_SimulateFrame();
        EXPECT_EQ(m_sound.Emitted().size(), c.sounds) << c.speed << " " << c.deltaTime;
    }
    // The loud one is capped at full volume.
    EXPECT_FLOAT_EQ(m_sound.Emitted().back().volume, 1.0f);
    // A static object, a side without an entity, or a negative surface: nothing.
    m_sound.ClearEmitted();
    host::FakePhysicsObject* ownerless = MakeObject(nullptr, Vector(100, 0, 50));
    Environment()->QueueCollision(Impact(ownerless, m_surface[0], 200.0f, 0.2f));
    Environment()->QueueCollision(Impact(object, -1, 200.0f, 0.2f));
    Physics_SimulateFrame();
    EXPECT_TRUE(m_sound.Emitted().empty());
}

TEST_F(CollisionSoundsWorld, SofterPartnerOrSlowImpactGivesTheSoftSound) {
    StartLevel();
    CollisionEntity& owner = Make(1);
    host::FakePhysicsObject* object = MakeObject(&owner, Vector(0, 0, 50));
    const int32_t pillow = AddSoundSurface("pillow", 'F', 0.1f);
    Record(m_surface[0])->hardThreshold = 0.2f;
    PhysCollisionEventData event = Impact(object, m_surface[0], 100.0f, 0.2f);
    event.surfaceProps[1] = pillow;
    Environment()->QueueCollision(event);
    Physics_SimulateFrame();
    event.surfaceProps[1] = m_surface[1];  // as hard as it
    Environment()->QueueCollision(event);
    Physics_SimulateFrame();
    Record(m_surface[0])->hardVelocityThreshold = 100.0f * 100.0f + 1.0f;  // faster than this hit
    Environment()->QueueCollision(event);
    Physics_SimulateFrame();
    EXPECT_EQ(Samples(), (std::vector<std::string>{"surface/s0.Soft.wav", "surface/s0.Hard.wav",
                                                   "surface/s0.Soft.wav"}));

    // An unknown surface index plays nothing, and one without a hard sound
    // neither.
    m_sound.ClearEmitted();
    PhysicsSystem().AddImpactSound(&owner, object, 999, 0, 0.5f, 100.0f);
    Record(m_surface[2])->impactHard = 0;
    PhysicsSystem().AddImpactSound(&owner, object, m_surface[2], 0, 0.5f, 100.0f);
    PhysicsSystem().PlayImpactSounds();
    EXPECT_TRUE(m_sound.Emitted().empty());
}

TEST_F(CollisionSoundsWorld, ScrapesStartChangeAndStop) {
    StartLevel();
    CollisionEntity& owner = Make(1);
    host::FakePhysicsObject* object = MakeObject(&owner, Vector(0, 0, 50));
    Environment()->QueueFriction(object, 74.0f, m_surface[0], m_surface[1]);
    StepAt(20.0f);
    EXPECT_TRUE(m_sound.Emitted().empty());
    EXPECT_EQ(PhysicsCollisionEvents().FrictionPatch(0), nullptr);

    // (10000 / 15500)^2 = 0.416: a new scrape on channel 4 of the entity.
    Environment()->QueueFriction(object, 10000.0f, m_surface[0], m_surface[1]);
    StepAt(20.05f);
    ASSERT_EQ(m_sound.Emitted().size(), 1u);
    EXPECT_EQ(m_sound.Emitted()[0].sample, "surface/s0.Smooth.wav");
    EXPECT_EQ(m_sound.Emitted()[0].pitch, 100);
    EXPECT_EQ(m_sound.Emitted()[0].channel, 4);
    EXPECT_EQ(m_sound.Emitted()[0].entityIndex, 1);
    const float volume = (10000.0f / 15500.0f) * (10000.0f / 15500.0f);
    EXPECT_NEAR(m_sound.Emitted()[0].volume, volume, 1e-4f);
    EXPECT_NE(PhysicsCollisionEvents().FrictionPatch(0), nullptr);
    // The script handle is cached in the surface record, unaligned.
    int32_t cached = -2;
    std::memcpy(&cached, reinterpret_cast<const uint8_t*>(Record(m_surface[0])) + 0x56, 4);
    EXPECT_GE(cached, 0);

    // A smoother partner gives the rough scrape; no contact for 0.1 s stops it.
    Record(m_surface[0])->roughThreshold = 0.9f;
    CollisionEntity& second = Make(2);
    host::FakePhysicsObject* other = MakeObject(&second, Vector(100, 0, 50));
    Environment()->QueueFriction(other, 10000.0f, m_surface[0], m_surface[1]);
    StepAt(20.1f);
    EXPECT_EQ(m_sound.Emitted().back().sample, "surface/s0.Rough.wav");
    StepAt(20.3f);
    EXPECT_EQ(PhysicsCollisionEvents().FrictionPatch(0), nullptr);
    EXPECT_EQ(PhysicsCollisionEvents().FrictionPatch(1), nullptr);
    EXPECT_EQ(m_sound.Stopped().size(), 2u);
}

TEST_F(CollisionSoundsWorld, NinthSlidingEntityIsSilent) {
    StartLevel();
    std::vector<host::FakePhysicsObject*> objects;
    for (int i = 0; i < 9; ++i) {
        CollisionEntity& e = Make(1 + i);
        objects.push_back(MakeObject(&e, Vector(100.0f * static_cast<float>(i), 0, 50)));
    }
    for (host::FakePhysicsObject* object : objects)
        Environment()->QueueFriction(object, 10000.0f, m_surface[0], m_surface[1]);
    Physics_SimulateFrame();
    EXPECT_EQ(m_sound.Emitted().size(), 8u);
    EXPECT_EQ(
        PhysicsCollisionEvents().FindFrictionSlot(static_cast<C_BaseEntity*>(objects[8]->GetGameData())), -1);
}

TEST_F(CollisionSoundsWorld, DustAndSparksNeedTheirEnergyAndMaterials) {
    StartLevel();
    const int32_t dirt = AddSoundSurface("dirt", 'D');
    const int32_t metal = AddSoundSurface("metal", 'M');
    Environment()->SetGravity(Vector(0, 0, 0));
    host::FakePhysicsObject* loose = MakeObject(nullptr, Vector(0, 0, 50));  // effects need no entity
    const Vector sliding(0, 10, 0);
    loose->SetVelocity(&sliding, nullptr);
    const struct {
        int32_t surface;
        int32_t partner;
        float energy;
        int dust;
        int sparks;
    } cases[] = {
        {m_surface[0], dirt, 2249.0f, 0, 0},
        {m_surface[0], dirt, 2250.0f, 1, 0},
        {m_surface[0], m_surface[1], 7839.0f, 0, 0},
        {m_surface[0], m_surface[1], 7840.0f, 1, 0},
        {metal, m_surface[1], 25000.0f, 1, 0},
        {metal, m_surface[1], 25001.0f, 1, 1},
        {metal, dirt, 30000.0f, 1, 0},
        {m_surface[0], metal, 30000.0f, 0, 0},
    };
    // The effects interface draws only for a local player.
    C_BasePlayer viewer;
    C_BasePlayer::SetLocalPlayer(&viewer);
    for (const auto& c : cases) {
        ParticleMgr()->RemoveAllEffects();
        Environment()->QueueFriction(loose, c.energy, c.surface, c.partner, Vector(1, 2, 3));
        Physics_SimulateFrame();
        EXPECT_EQ(effecttest::CountEffectsNamed("dust"), c.dust) << c.energy;
        EXPECT_EQ(effecttest::CountEffectsNamed("FX_MetalSpark 1"), c.sparks) << c.energy;
    }
    ParticleMgr()->RemoveAllEffects();
    Environment()->QueueFriction(loose, 8000.0f, m_surface[0], m_surface[1], Vector(1, 2, 3));
    Physics_SimulateFrame();
    C_BasePlayer::SetLocalPlayer(nullptr);
    // A puff of size 1 is one still particle one unit from the contact,
    // against the velocity there, give or take a quarter unit.
    const std::vector<Particle*> dust = effecttest::ParticlesNamed("dust");
    ASSERT_EQ(dust.size(), 1u);
    ExpectVector(dust[0]->m_Pos, Vector(1, 1, 3), 0.25f + 1e-4f);
    ExpectVector(static_cast<SimpleParticle*>(dust[0])->m_vecVelocity, Vector(0, 0, 0));
}

// Splashes and ripples drawn for real: the particle manager on the host's
// material system, and the water's surface (z = 0) in the trace world as
// well as in physics, so that ripples find it.
class SplashTest : public CollisionSoundsWorld {
protected:
    void SetUp() override {
        CollisionSoundsWorld::SetUp();
        for (const char* name : {"effects/splash2", "effects/splash4", "effects/slime1", "effects/splashwake1"})
            m_materials.AddMaterial(name);
        materials = &m_materials;
        ParticleMgr()->Init(kMaxTotalParticles, &m_materials);
        ClientSideEffects().RemoveAllEffects();
        host::SoundScriptEntry splash;
        splash.name = "Physics.WaterSplash";
        splash.waves = {"physics/splash.wav"};
        m_emitter.AddScript(splash);
    }
    void TearDown() override {
        ClientSideEffects().RemoveAllEffects();
        ParticleMgr()->Term();
        materials = nullptr;
        CollisionSoundsWorld::TearDown();
    }
    void AddWater(int32_t contents = host::TraceWorld::kContentsWater) {
        m_trace.AddVolume(Vector(-512, -512, -64), Vector(512, 512, 0), contents);
    }

    // A ragdoll element (or not) entering water whose surface is z = 0.
    void Enter(float speed, uint16_t flags = 0x0008, int32_t index = 1) {
        if (!ClientPhysics().environment) StartLevel();
        Environment()->SetGravity(Vector(0, 0, 0));
        const Vector origin(100.0f * static_cast<float>(index), 0.0f, 10.0f);
        CollisionEntity& owner = Make(index, origin);
        host::FakePhysicsObject* object = MakeObject(&owner, origin, flags);
        Vector velocity(speed, 0.0f, 0.0f);
        object->SetVelocity(&velocity, nullptr);
        PhysFluidParams params{Vector(0, 0, 1), 0.0f};
        PhysObjectParams waterParams{};
        waterParams.name = "water";
        CPhysCollide* waterBox = m_collision.BBoxToCollide(Vector(-512, -512, -64), Vector(512, 512, 0));
        IPhysicsObject* water =
            Environment()->CreateStaticObject(waterBox, 0, Vector(), QAngle(), &waterParams);
        IPhysicsFluidController* fluid = Environment()->CreateFluidController(water, &params);
        ASSERT_NE(fluid, nullptr);
        Environment()->QueueFluidStartTouch(object, fluid);
        Physics_SimulateFrame();
    }
    std::vector<const CFXQuad*> Ripples() const {
        std::vector<const CFXQuad*> out;
        for (int32_t i = 0; i < ClientSideEffects().Count(); ++i)
            if (const auto* q = dynamic_cast<const CFXQuad*>(ClientSideEffects().EffectAt(i))) out.push_back(q);
        return out;
    }
    std::vector<CParticleEffectBinding*> Emitters(const char* name) const {
        std::vector<CParticleEffectBinding*> out;
        for (int32_t i = 0; CParticleEffectBinding* b = ParticleMgr()->EffectAt(i); ++i)
            if (std::strcmp(b->GetEffect()->GetEffectName(), name) == 0) out.push_back(b);
        return out;
    }
    // The droplets' largest start size: the last thrown, f x 24.
    static float LargestDroplet(CParticleEffectBinding* binding) {
        Particle* all[kMaxTotalParticles];
        const int32_t n = binding->GetParticles(kMaxTotalParticles, all);
        float largest = 0.0f;
        for (int32_t i = 0; i < n; ++i)
            largest = std::max(largest, static_cast<float>(static_cast<SimpleParticle*>(all[i])->m_uchStartSize));
        return largest;
    }

    host::FakeMaterialSystem m_materials;
};

TEST_F(SplashTest, AtSpeed150ARagdollOnlyRipples) {
    AddWater();
    Enter(150.0f);
    EXPECT_EQ(ParticleMgr()->EffectCount(), 0);
    const std::vector<const CFXQuad*> rings = Ripples();
    ASSERT_EQ(rings.size(), 5u);
    // Without an engine the water reads as dark: luminosity 0.25.
    const FXQuadData& centre = rings[0]->Data();
    EXPECT_FLOAT_EQ(centre.m_flStartScale, 16.0f * 1.5f);
    EXPECT_FLOAT_EQ(centre.m_flLifeTime, 1.5f);
    EXPECT_FLOAT_EQ(centre.m_vecOrigin.z, 0.5f);  // half a unit above the surface found
    for (size_t i = 1; i < rings.size(); ++i) {
        const FXQuadData& corner = rings[i]->Data();
        EXPECT_GE(corner.m_flStartScale, 16.0f * 0.25f);
        EXPECT_LE(corner.m_flStartScale, 16.0f * 0.5f);
        EXPECT_FLOAT_EQ(corner.m_flLifeTime, 0.25f);  // the luminosity, in the fourth place here
        EXPECT_FLOAT_EQ(corner.m_vecOrigin.z, 0.5f);
    }
}

TEST_F(SplashTest, Above150FiveSplashesAllAtTheCentre) {
    AddWater();
    Enter(151.0f);
    const std::vector<CParticleEffectBinding*> streaks = Emitters("splash");
    const std::vector<CParticleEffectBinding*> droplets = Emitters("splish");
    ASSERT_EQ(streaks.size(), 5u);
    ASSERT_EQ(droplets.size(), 5u);
    const Vector centre = droplets[0]->GetEffect()->GetSortOrigin();
    EXPECT_FLOAT_EQ(centre.z, 0.0f);
    for (CParticleEffectBinding* b : droplets) {
        ExpectVector(b->GetEffect()->GetSortOrigin(), centre);
        // Thrown along the surface's normal, straight up.
        Particle* all[kMaxTotalParticles];
        const int32_t n = b->GetParticles(kMaxTotalParticles, all);
        ASSERT_EQ(n, 8);
        for (int32_t i = 0; i < n; ++i) {
            const Vector& v = static_cast<SimpleParticle*>(all[i])->m_vecVelocity;
            EXPECT_GT(v.z, 0.9f * Vector_Length(v));
        }
    }
    // Scales 8..10 and 4..6: droplets of f x 24 with f = scale / 8.
    EXPECT_GE(LargestDroplet(droplets[0]), 24.0f);
    EXPECT_LE(LargestDroplet(droplets[0]), 30.0f);
    EXPECT_GE(LargestDroplet(droplets[1]), 12.0f);
    EXPECT_LE(LargestDroplet(droplets[1]), 18.0f);
    EXPECT_EQ(Ripples().size(), 5u);  // each water splash rings the surface
}

TEST_F(SplashTest, SlimeUsesTheSlimeSplashAndNeverRipples) {
    AddWater(host::TraceWorld::kContentsSlime);
    m_trace.AddVolume(Vector(-500, -500, -100), Vector(500, 500, -1), host::TraceWorld::kContentsSlime);
    Enter(151.0f);
    EXPECT_EQ(Emitters("splash").size(), 5u);
    EXPECT_EQ(Emitters("splish").size(), 5u);
    EXPECT_TRUE(Ripples().empty());
    ParticleMgr()->RemoveAllEffects();
    Enter(100.0f, 0x0008, 2);
    EXPECT_EQ(ParticleMgr()->EffectCount(), 0);
    EXPECT_TRUE(Ripples().empty());
}

TEST_F(SplashTest, NonRagdollObjectsAndSlowOnesDoNotSplash) {
    AddWater();
    Enter(300.0f, 0);
    Enter(24.0f, 0x0008, 2);
    EXPECT_EQ(ParticleMgr()->EffectCount(), 0);
    EXPECT_TRUE(Ripples().empty());
}

TEST_F(SplashTest, FirstTouchIsKeptSoQuickReentriesDoNotSplash) {
    AddWater();
    Enter(200.0f);
    EXPECT_EQ(Emitters("splash").size(), 5u);
    EXPECT_EQ(PhysicsCollisionEvents().FluidTouchCount(), 1);
    C_BaseEntity* entity = m_entities.back().get();
    m_globals.curtime += 0.4f;
    EXPECT_NEAR(PhysicsCollisionEvents().FluidTouchAge(entity), 0.4f, 1e-4f);
    m_globals.curtime += 0.2f;
    EXPECT_NEAR(PhysicsCollisionEvents().FluidTouchAge(entity), 0.6f, 1e-4f);  // never refreshed
    m_globals.curtime += 1.5f;
    PhysicsCollisionEvents().PruneFluidTouches();
    EXPECT_EQ(PhysicsCollisionEvents().FluidTouchCount(), 0);
}

}  // namespace
}  // namespace qmtest
