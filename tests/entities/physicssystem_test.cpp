// The client physics system against the host's physics module: the level's
// environment made and released, the frame step with its time scale and
// moved objects, which objects may collide, and touches buffered while the
// module steps.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "collisiontestenv.h"
#include "engine/physics.h"
#include "entities/dataobjects.h"
#include "entities/physics.h"
#include "entities/physworld.h"
#include "frame/engineinterfaces.h"
#include "frame/gamemovement.h"
#include "host/fakefilesystem.h"
#include "host/fakephysics.h"
#include "host/fakestaticprops.h"
#include "host/modeltable.h"
#include "lattice/convar.h"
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

    m_physics.ClearLog();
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

TEST_F(PhysicsSystemWorld, TheStepScalesFrameTimeAndAlwaysPlaysTheImpactSounds) {
    StartLevel();
    const struct {
        const char* scale;
        float expected;
    } cases[] = {{"1.0", 0.02f}, {"0.5", 0.01f}, {"0", 0.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scale);
        cl_phys_timescale.SetString(c.scale);
        impactsound_t impact{};
        impact.channel = 6;
        PhysicsSystem().AddImpactSound(impact);
        const int plays = PhysicsSystem().ImpactSoundPlays();
        const int steps = Environment()->SimulateCalls();

        Physics_SimulateFrame();

        EXPECT_EQ(Environment()->SimulateCalls(), steps + 1);
        EXPECT_FLOAT_EQ(Environment()->LastSimulateTime(), c.expected);
        EXPECT_EQ(PhysicsSystem().ImpactSoundPlays(), plays + 1);
        EXPECT_EQ(PhysicsSystem().ImpactSoundCount(), 0);
    }
}

TEST_F(PhysicsSystemWorld, WithoutEnvironmentTheStepOnlyPlaysTheImpactSounds) {
    PhysicsSystem().AddImpactSound(impactsound_t{});
    const int plays = PhysicsSystem().ImpactSoundPlays();
    const int frictionUpdates = PhysicsCollisionEvents().FrictionUpdateCount();
    PhysicsSimulate();
    EXPECT_EQ(PhysicsSystem().ImpactSoundPlays(), plays + 1);
    EXPECT_EQ(PhysicsSystem().ImpactSoundCount(), 0);
    EXPECT_EQ(PhysicsCollisionEvents().FrictionUpdateCount(), frictionUpdates);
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

TEST_F(PhysicsSystemWorld, QueuedModuleEventsReachTheirHandlersInsideTheStep) {
    StartLevel();
    CollisionEntity& first = Make(1);
    host::FakePhysicsObject* a = MakeObject(&first, Vector(0, 0, 50));
    PhysCollisionEventData event{};
    event.objects[0] = a;
    Environment()->QueueCollision(event);
    Environment()->QueueFriction(a, 10.0f, 0, 0);
    Environment()->QueueFluidStartTouch(a, nullptr);
    CCollisionEvent& events = PhysicsCollisionEvents();
    const int posts = events.PostCollisionCount(), frictions = events.FrictionCount(),
              fluids = events.FluidStartCount(), updates = events.FrictionUpdateCount(),
              prunes = events.FluidPruneCount();

    Physics_SimulateFrame();

    EXPECT_EQ(events.PostCollisionCount(), posts + 1);
    EXPECT_EQ(events.FrictionCount(), frictions + 1);
    EXPECT_EQ(events.FluidStartCount(), fluids + 1);
    EXPECT_EQ(events.FrictionUpdateCount(), updates + 1);
    EXPECT_EQ(events.FluidPruneCount(), prunes + 1);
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
        PhysicsSystem().AddImpactSound(impactsound_t{});
        Physics_SimulateFrame();
    };
    for (int i = 0; i < 5; ++i) step();
    const int64_t before = g_pMemAlloc->GetTotalStats().totalAllocs;
    for (int i = 0; i < 100; ++i) step();
    EXPECT_EQ(g_pMemAlloc->GetTotalStats().totalAllocs - before, 0);
}

}  // namespace
}  // namespace qmtest
