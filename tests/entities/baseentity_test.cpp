// The entity base: a new entity's state, creation by the network layer with
// a full "DT_BaseEntity" update, the update hooks, transmit-state changes,
// entity messages, client-only initialisation, class names, the tick-time
// proxy and the allocator's counts once everything is released.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/enginesound.h"
#include "enginebinding.h"
#include "entities/c_baseentity.h"
#include "frame/classmap.h"
#include "frame/cliententitylist.h"
#include "frame/datachangedqueue.h"
#include "frame/engineinterfaces.h"
#include "frame/modelcache.h"
#include "frame/netclasses.h"
#include "frame/prediction.h"
#include "host/fakeengine.h"
#include "host/netlayer.h"
#include "lattice/bitstream.h"
#include "lattice/memoverride.h"
#include "plinth/memalloc.h"
#include "render/clientleafsystem.h"
#include "support/testsupport.h"

using host::ServerProp;
using host::ServerPropList;

namespace {

// Records what the base does through its overridable operations.
class WatchedEntity : public C_BaseEntity {
public:
    // Called by the base once it has applied a creation update. The model-cache lock depth is
    // sampled here because the lock is gone again by the time CreateEntity returns. With no cache
    // bound the depth reads -1, which no balanced lock can give. The base version is not called.
    void OnNetworkSpawn() override {
        ++spawns;
        spawnLockDepth = s_pCache ? s_pCache->Depth() : -1;
    }
    // Records the flags and then passes the call on, so interpolation still works as in a plain
    // entity while the order and number of latches can be compared.
    void LatchInterpolation(int32_t flags) override {
        latches.push_back(flags);
        C_BaseEntity::LatchInterpolation(flags);
    }
    // Only counts. InitClientOnly reaches this when it succeeds, so a failed initialisation must
    // leave the count at 0.
    void SpawnLocal() override { ++localSpawns; }
    // Defined after the class because it returns g_WatchedClass, and that object in turn needs the
    // address of Create.
    NetClassEntry* GetNetClassEntry() override;

    // Factory the network layer calls through the class entry. When InitNetworked refuses the
    // slot, the half-made entity is deleted here and null is returned, so the caller never has to
    // release anything after a failure. On success the entity is reached through its slot and
    // released through the network layer.
    static IClientNetworkable* Create(int32_t entityIndex, int32_t serial) {
        auto* e = new WatchedEntity;
        if (!e->InitNetworked(entityIndex, serial)) {
            delete e;
            return nullptr;
        }
        return e;
    }

    // These counters belong to one entity, so each test starts from zero simply by creating a new
    // one.
    int spawns = 0;
    int spawnLockDepth = -1;
    int localSpawns = 0;
    std::vector<int32_t> latches;
    // Shared by all instances because the factory takes no argument through which a cache could be
    // passed. SetUp points it at the current engine's cache and TearDown clears it before that
    // engine is destroyed.
    static inline host::FakeMDLCache* s_pCache = nullptr;
};

constexpr const char* kWatchedClass = "CWatchedEntity";
// Uses the base's own receive table, so an update sent to this class is decoded exactly as one for
// "CBaseEntity". The entry is a namespace-scope object and therefore exists before any fixture
// asks for the class list.
NetClassEntry g_WatchedClass(kWatchedClass, &WatchedEntity::Create, nullptr, &DT_BaseEntity::g_RecvTable);
NetClassEntry* WatchedEntity::GetNetClassEntry() { return &g_WatchedClass; }

// A class the class map knows by a map name.
class MappedEntity : public C_BaseEntity {
public:
    // Must be the same string as the registration's second argument. It ties the C++ type to its
    // map name, which is how GetEntityClassName can answer "test_mapped_entity".
    const char* GetClassTypeName() const override { return "C_TestMappedEntity"; }
    datadesc_t* GetPredictionFieldList() override { return nullptr; }
};
C_BaseEntity* CreateMappedEntity() { return new MappedEntity; }
// Registers by constructing a static object, so the map name is known before the first test runs.
// The size and the factory must both describe MappedEntity.
CClassMapRegistration g_MappedEntityRegistration("test_mapped_entity", "C_TestMappedEntity",
                                                 static_cast<int32_t>(sizeof(MappedEntity)),
                                                 &CreateMappedEntity);

// A type whose name alone is longer than the class-name buffer.
class
    EntityWhoseTypeNameIsLongerThanTheClassNameBufferPart00Part01Part02Part03Part04Part05Part06Part07Part08Part09Part10Part11Part12Part13Part14Part15Part16Part17Part18Part19Part20Part21Part22Part23Part24Part25Part26Part27Part28Part29Part30Part31Part32Part33Part34Part35Part36Part37Part38Part39Part40Part41Part42Part43Part44Part45Part46Part47Part48Part49End
    : public C_BaseEntity {};
using VeryLongNamedEntity =
    EntityWhoseTypeNameIsLongerThanTheClassNameBufferPart00Part01Part02Part03Part04Part05Part06Part07Part08Part09Part10Part11Part12Part13Part14Part15Part16Part17Part18Part19Part20Part21Part22Part23Part24Part25Part26Part27Part28Part29Part30Part31Part32Part33Part34Part35Part36Part37Part38Part39Part40Part41Part42Part43Part44Part45Part46Part47Part48Part49End;

class EntityWorld : public ::testing::Test {
protected:
    // Order matters: the engine must exist and be bound before the partition list is initialised
    // or any entity is made, since entities reach the engine through the bound interfaces.
    void SetUp() override {
        m_engine = std::make_unique<host::FakeEngine>();
        // The tick count fixes what the sent time offsets mean. They count from the last multiple
        // of 100, here 1000, and each tick lasts 0.015 seconds.
        m_engine->globals.tickcount = 1005;
        m_engine->globals.interval_per_tick = 0.015f;
        qmtest::BindEngineInterfaces(*m_engine);
        WatchedEntity::s_pCache = &m_engine->modelCache;
        DirtySpatialPartitionEntityList().Init();

        // CollisionResponseCases refers to the world as model index 1, so the world has to be set
        // for that case to mean anything. The studio and brush indices are kept in members instead
        // of being written as numbers.
        m_engine->modelInfo.SetWorld("qm_anthill", Vector(-512, -512, -512), Vector(512, 512, 512));
        m_studio =
            m_engine->modelInfo.AddStudio("models/ant_worker.mdl", Vector(-8, -8, 0), Vector(8, 8, 16));
        // A cube of side 8 centred on its own origin. SoundPlacement depends on both facts: the
        // centre adds no offset, and the radius is half the cube's diagonal.
        m_brush = m_engine->modelInfo.AddBrushSubmodel(Vector(-4, -4, -4), Vector(4, 4, 4));
    }

    void TearDown() override {
        // Walks the networked slots only. Client-only entities have no such slot, so each test
        // that makes one must release it itself. This has to happen while the engine is still
        // bound, because a release gives back partition and model-instance handles.
        for (int32_t i = 0; i < MAX_NETWORKED_ENTITIES; ++i)
            if (ClientEntityList().GetClientNetworkable(i)) m_net.ReleaseEntity(i);
        DirtySpatialPartitionEntityList().Shutdown();
        DirtySpatialPartitionEntityList().LevelShutdownAfterEntities();
        // Both counters are read after all releases and the list shutdown, so a handle used after
        // it was destroyed during clean-up is caught too, whatever the test itself checked.
        EXPECT_EQ(m_engine->partition.StaleHandleCalls(), 0);
        EXPECT_EQ(m_engine->modelRender.StaleCalls(), 0);
        qmtest::UnbindEngineInterfaces();
        WatchedEntity::s_pCache = nullptr;
    }

    // Every property of "DT_BaseEntity" with a value of its own.
    ServerPropList FullUpdate() const {
        // Times are tick offsets, not seconds: at tick count 1005, 3 gives tick 1003 and 250 gives
        // 994. The colour has four different bytes so a wrong byte order would show. "movetype"
        // stands before "movecollide" because receiving the former resets the collide mode, and
        // the value 3 has to survive.
        return {
            ServerProp::Table("AnimTimeMustBeFirst", {ServerProp::Int("m_flAnimTime", 3)}),
            ServerProp::Int("m_flSimulationTime", 250),
            ServerProp::Vec("m_vecOrigin", 1, 2, 3),
            ServerProp::Vec("m_angRotation", 10, 20, 30),
            ServerProp::Int("m_nModelIndex", m_studio),
            ServerProp::Int("m_fEffects", EF_NOSHADOW),
            ServerProp::Int("m_nRenderMode", 1),
            ServerProp::Int("m_nRenderFX", 5),
            ServerProp::Int("m_clrRender", 0x40302010),
            ServerProp::Int("m_iTeamNum", 2),
            ServerProp::Int("m_CollisionGroup", 5),
            ServerProp::Float("m_flElasticity", 0.5f),
            ServerProp::Float("m_flShadowCastDistance", 64.0f),
            ServerProp::Int("m_hOwnerEntity", static_cast<int32_t>(host::NetworkHandle(7, 3))),
            ServerProp::Int("m_hEffectEntity", static_cast<int32_t>(host::kNoNetworkHandle)),
            ServerProp::Int("moveparent", static_cast<int32_t>(host::kNoNetworkHandle)),
            ServerProp::Int("m_iParentAttachment", 2),
            ServerProp::Int("movetype", 4),
            ServerProp::Int("movecollide", 3),
            ServerProp::Table("m_Collision",
                              {
                                  ServerProp::Vec("m_vecMins", -8, -8, 0),
                                  ServerProp::Vec("m_vecMaxs", 8, 8, 16),
                                  ServerProp::Int("m_nSolidType", SOLID_KIND_AXIS_BOX),
                                  ServerProp::Int("m_usSolidFlags", 0),
                              }),
            ServerProp::Int("m_iTextureFrameIndex", 9),
            ServerProp::Table("predictable_id",
                              {
                                  ServerProp::Int("m_PredictableID", 0x12345),
                                  ServerProp::Int("m_bIsPlayerSimulated", 1),
                              }),
            ServerProp::Int("m_bSimulatedEveryTick", 1),
            ServerProp::Int("m_bAnimatedEveryTick", 1),
            ServerProp::Int("m_bAlternateSorting", 1),
        };
    }

    // A solid studio-model entity, created by the server and in view.
    WatchedEntity* MakeWatched(int32_t entityIndex, const ServerPropList& extra = {}) {
        // Defaults that make the entity both drawable and solid: a studio model, a box with a real
        // size and a solid kind. Any test that needs otherwise overrides a property by name.
        ServerPropList props = {
            ServerProp::Vec("m_vecOrigin", 100, 0, 0),
            ServerProp::Int("m_nModelIndex", m_studio),
            ServerProp::Table("m_Collision",
                              {
                                  ServerProp::Vec("m_vecMins", -8, -8, 0),
                                  ServerProp::Vec("m_vecMaxs", 8, 8, 16),
                                  ServerProp::Int("m_nSolidType", SOLID_KIND_AXIS_BOX),
                              }),
        };
        // A property given again replaces the default.
        for (const ServerProp& prop : extra) {
            // Names are compared at the top level only, and the whole property is swapped. Passing
            // a "m_Collision" table therefore drops all three default members, not just those it
            // names again.
            bool replaced = false;
            for (ServerProp& existing : props)
                if (existing.name == prop.name) {
                    existing = prop;
                    replaced = true;
                }
            if (!replaced) props.push_back(prop);
        }
        // The cast goes from an interface base down to the full type, so it is valid only for
        // entities made by WatchedEntity::Create. A null result stays null through it. The serial
        // is 1 for every entity made here, which is why handles to them are built as
        // NetworkHandle(index, 1).
        auto* e = static_cast<WatchedEntity*>(m_net.CreateEntity(kWatchedClass, entityIndex, 1, props));
        // EXPECT and not ASSERT, because a fatal gtest assertion can't be used in a function that
        // returns a value. Callers check for null themselves before going on.
        EXPECT_NE(e, nullptr);
        return e;
    }

    // Looks the entry up by the handle the collision part holds, so null means the fake partition
    // no longer knows that handle.
    const host::FakeSpatialPartition::Element* PartitionElement(C_BaseEntity* e) {
        return m_engine->partition.Find(e->CollisionProp()->GetPartitionHandle());
    }

    std::unique_ptr<host::FakeEngine> m_engine;
    // Declared after m_engine, so it is destroyed first. The class list head is read when the
    // fixture is built, by which time g_WatchedClass has been registered.
    host::ClientNetworkLayer m_net{ClientClassList_Head(), &ClientEntityList()};
    int32_t m_studio = 0;
    int32_t m_brush = 0;
};

// ---------------------------------------------------------------------------
// A new entity

TEST_F(EntityWorld, AllocationIsZeroFilled) {
    constexpr size_t kSize = 4096;
    // Calls the class's allocation function directly, with no constructor run, so any zero found
    // was put there by the allocator and not by a member initialiser. The block must go back
    // through the matching class operator.
    void* block = C_BaseEntity::operator new(kSize);
    ASSERT_NE(block, nullptr);
    const auto* bytes = static_cast<const unsigned char*>(block);
    size_t nonZero = 0;
    // Counts bytes rather than stopping at the first bad one, so a failure reports how much of the
    // block was not cleared.
    for (size_t i = 0; i < kSize; ++i) nonZero += bytes[i] != 0;
    EXPECT_EQ(nonZero, 0u);
    C_BaseEntity::operator delete(block);
}

TEST_F(EntityWorld, ANewEntityIsDormantWhiteAndInNoList) {
    // Taken before the entity exists; the same count afterwards shows that construction alone does
    // not enter it in the entity list.
    const int32_t listed = ClientEntityList().NumberOfEntities(true);
    auto* e = new C_BaseEntity;
    EXPECT_TRUE(e->m_bDormant);
    EXPECT_EQ(e->GetEntityIndex(), -1);
    EXPECT_FALSE(e->GetOwnHandle().IsValid());
    EXPECT_EQ(e->GetModel(), nullptr);
    EXPECT_EQ(e->m_nModelIndex, 0);
    const uint8_t white[4] = {255, 255, 255, 255};
    EXPECT_EQ(std::memcmp(e->m_clrRender, white, 4), 0);
    EXPECT_EQ(e->ReadFxBlend(), 255);
    // The 16-bit handles use 0xFFFF for none, while 0 can be a valid slot. Zero-filled memory is
    // therefore not enough, and the constructor has to set each of these.
    EXPECT_EQ(e->m_LeafHandle, 0xFFFF);
    EXPECT_EQ(e->GetShadowSlot(), 0xFFFF);
    EXPECT_EQ(e->GetModelInstanceSlot(), 0xFFFF);
    EXPECT_EQ(e->GetThinkSlot(), 0xFFFF);
    EXPECT_EQ(e->m_InterpolationListHandle, 0xFFFF);
    EXPECT_EQ(e->m_TeleportListHandle, 0xFFFF);
    EXPECT_FALSE(e->IsInInterpolationList());
    EXPECT_FALSE(e->IsInTeleportList());
    // The signed indices use -1 for none, for the same reason: 0 would name a real entry.
    EXPECT_EQ(e->m_AimEntsIndex, -1);
    EXPECT_EQ(e->m_ChangeQueueSlot, -1);
    EXPECT_EQ(e->CollisionProp()->GetPartitionHandle(), PARTITION_INVALID_HANDLE);
    // Starts at the current tick count from SetUp, not at 0.
    EXPECT_EQ(e->m_PrevThinkTick, 1005);
    EXPECT_EQ(e->m_LastToolFrame, -1);
    EXPECT_EQ(ClientEntityList().NumberOfEntities(true), listed);
    // Every part leads back to the one entity.
    IClientUnknown* unknown = e;
    // Each part is an interface or helper with its own address. Converting the entity to
    // IClientUnknown first gives one pointer to compare them all with.
    EXPECT_EQ(e->GetRenderPart()->GetOwnerUnknown(), unknown);
    EXPECT_EQ(e->GetNetworkPart()->GetOwnerUnknown(), unknown);
    EXPECT_EQ(e->GetThinkPart()->GetOwnerUnknown(), unknown);
    EXPECT_EQ(e->GetClientEntity(), static_cast<IClientEntity*>(e));
    // Comparing as void pointers leaves no room for base-class adjustment: the address handed to
    // the receive code must be exactly that of the C_BaseEntity object.
    EXPECT_EQ(e->GetNetworkPart()->GetReceiveBase(), static_cast<void*>(e));
    // The entity never got a slot, so TearDown cannot find it; releasing it here also shows that
    // release works without any initialisation.
    e->NetworkRelease();
}

// ---------------------------------------------------------------------------
// Network creation and updates

TEST_F(EntityWorld, TheBaseClassIsCreatedByItsServerName) {
    NetClassEntry* entry = m_net.FindClass("CBaseEntity");
    ASSERT_NE(entry, nullptr);
    EXPECT_STREQ(entry->m_pRecvTable->GetName(), "DT_BaseEntity");
    // FullUpdate has 25 top-level entries as well, with each nested table counting as one. A
    // property added to the table needs an entry there too, or the full update is no longer full.
    EXPECT_EQ(entry->m_pRecvTable->GetNumProps(), 25);
    IClientNetworkable* n = m_net.CreateEntity("CBaseEntity", 12, 4, FullUpdate());
    ASSERT_NE(n, nullptr);
    // Zero in both counters means that each property sent found a receiver of the same kind.
    // Without this check a misspelt name would pass unnoticed here.
    EXPECT_EQ(m_net.LastStats().unmatched, 0);
    EXPECT_EQ(m_net.LastStats().mismatched, 0);
    EXPECT_EQ(n->GetNetClassEntry(), entry);
    EXPECT_EQ(n->GetEntityIndex(), 12);
    EXPECT_EQ(ClientEntityList().GetClientNetworkable(12), n);
    // A taken slot gives no second entity.
    EXPECT_EQ(entry->m_pCreateFn(12, 5), nullptr);
    EXPECT_EQ(ClientEntityList().GetClientNetworkable(12), n);
}

TEST_F(EntityWorld, AFullUpdateHoldsEveryFieldAsSent) {
    WatchedEntity* e = static_cast<WatchedEntity*>(m_net.CreateEntity(kWatchedClass, 12, 4, FullUpdate()));
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(m_net.LastStats().unmatched, 0);
    EXPECT_EQ(m_net.LastStats().mismatched, 0);

    EXPECT_EQ(e->GetOwnHandle(), EHandle(12, 4));
    // Tick 1003 is 1000 + 3. For the simulation time, 1000 + 250 = 1250 lies more than 127 above
    // 1005, so 256 is taken off and tick 994 remains.
    EXPECT_FLOAT_EQ(e->m_flAnimTime, 1003 * 0.015f);
    EXPECT_FLOAT_EQ(e->m_flSimulationTime, 994 * 0.015f);
    EXPECT_EQ(e->m_vecNetworkOrigin, Vector(1, 2, 3));
    EXPECT_EQ(e->m_angNetworkAngles, QAngle(10, 20, 30));
    // The received origin and angles are stored apart from the pose the entity uses. With no move
    // parent, both must agree after a creation.
    EXPECT_EQ(e->GetParentRelativePosition(), Vector(1, 2, 3));
    EXPECT_EQ(e->GetParentRelativeRotation(), QAngle(10, 20, 30));
    EXPECT_EQ(e->m_nModelIndex, m_studio);
    EXPECT_EQ(e->GetModel(), m_engine->modelInfo.GetModel(m_studio));
    EXPECT_EQ(e->m_fEffects, EF_NOSHADOW);
    EXPECT_EQ(e->m_nRenderMode, 1);
    EXPECT_EQ(e->m_nRenderFX, 5);
    // 0x40302010 is laid out with its low byte first, so the bytes in memory read 10, 20, 30, 40.
    const uint8_t colour[4] = {0x10, 0x20, 0x30, 0x40};
    EXPECT_EQ(std::memcmp(e->m_clrRender, colour, 4), 0);
    EXPECT_EQ(e->m_iTeamNum, 2);
    EXPECT_EQ(e->m_CollisionGroup, 5);
    // Exact comparison is fine for these two, since 0.5 and 64 have exact float representations.
    EXPECT_EQ(e->m_flElasticity, 0.5f);
    EXPECT_EQ(e->m_flShadowCastDistance, 64.0f);
    EXPECT_EQ(e->m_hOwnerEntity, EHandle(7, 3));
    EXPECT_FALSE(e->m_hEffectEntity.IsValid());
    EXPECT_FALSE(e->m_hNetworkMoveParent.IsValid());
    EXPECT_EQ(e->m_iParentAttachment, 2);
    EXPECT_EQ(e->m_MoveType, 4);
    EXPECT_EQ(e->m_MoveCollide, 3);
    EXPECT_EQ(e->CollisionProp()->GetBoxMaxs(), Vector(8, 8, 16));
    EXPECT_EQ(e->CollisionProp()->GetSolidKind(), SOLID_KIND_AXIS_BOX);
    EXPECT_EQ(e->m_iTextureFrameIndex, 9);
    EXPECT_EQ(e->m_PredictableID.Word(), 0x12345u);
    EXPECT_EQ(e->m_bIsPlayerSimulated, 1);
    EXPECT_EQ(e->m_bSimulatedEveryTick, 1);
    EXPECT_EQ(e->m_bAnimatedEveryTick, 1);
    EXPECT_EQ(e->m_bAlternateSorting, 1);
    EXPECT_FLOAT_EQ(e->m_NetworkSpawnTime, m_engine->engineClient.GetLastTimeStamp());
    EXPECT_GE(e->m_flProxyRandomValue, 0.0f);
    EXPECT_LE(e->m_flProxyRandomValue, 1.0f);

    // The spawn hook ran once, inside the model-cache lock.
    EXPECT_EQ(e->spawns, 1);
    // Depth 1 inside the hook and 0 afterwards show that the lock was held around the spawn and
    // released once. A missing or doubled unlock would also show in Unbalanced.
    EXPECT_EQ(e->spawnLockDepth, 1);
    EXPECT_EQ(m_engine->modelCache.Depth(), 0);
    EXPECT_EQ(m_engine->modelCache.Unbalanced(), 0);

    // "movetype" alone resets the move-collide mode; "movecollide" sets it.
    ASSERT_TRUE(m_net.UpdateEntity(12, {ServerProp::Int("movetype", 6)}));
    EXPECT_EQ(e->m_MoveType, 6);
    EXPECT_EQ(e->m_MoveCollide, 0);
    ASSERT_TRUE(m_net.UpdateEntity(12, {ServerProp::Int("movecollide", 1)}));
    EXPECT_EQ(e->m_MoveType, 6);
    EXPECT_EQ(e->m_MoveCollide, 1);
    // A handle names a slot and a serial; the server's "none" is none.
    ASSERT_TRUE(m_net.UpdateEntity(
        12, {
                ServerProp::Int("m_hOwnerEntity", static_cast<int32_t>(host::kNoNetworkHandle)),
                ServerProp::Int("m_hEffectEntity", static_cast<int32_t>(host::NetworkHandle(5, 3))),
            }));
    EXPECT_FALSE(e->m_hOwnerEntity.IsValid());
    // A handle keeps the slot in its low 12 bits and the serial above them: slot 5 with serial 3
    // is 3 * 4096 + 5 = 12293.
    EXPECT_EQ(e->m_hEffectEntity.ToInt(), (3u << 12) | 5u);
    // Three further updates have arrived by now, and none of them counts as a new spawn.
    EXPECT_EQ(e->spawns, 1);
}

TEST_F(EntityWorld, ARagdollKeepsItsPoseOnChangesButNotOnCreation) {
    WatchedEntity* e = MakeWatched(20, {ServerProp::Int("m_nRenderFX", kRenderFxRagdoll)});
    ASSERT_NE(e, nullptr);
    // Creation applies the origin even with the ragdoll effect already set; otherwise the entity
    // would start at the world origin.
    EXPECT_EQ(e->GetParentRelativePosition(), Vector(100, 0, 0));

    ASSERT_TRUE(m_net.UpdateEntity(20, {ServerProp::Vec("m_vecOrigin", 200, 0, 0)}));
    // The received value is still stored while the pose stays put. That stored value is what the
    // next step falls back on.
    EXPECT_EQ(e->m_vecNetworkOrigin, Vector(200, 0, 0));
    EXPECT_EQ(e->GetParentRelativePosition(), Vector(100, 0, 0));

    // Any other effect takes the received origin again.
    ASSERT_TRUE(m_net.UpdateEntity(20, {ServerProp::Int("m_nRenderFX", 0)}));
    // This update carried no origin. The 200 comes from the network origin kept during the ragdoll
    // phase.
    EXPECT_EQ(e->GetParentRelativePosition(), Vector(200, 0, 0));
    EXPECT_EQ(e->GetWorldPosition(), Vector(200, 0, 0));
}

TEST_F(EntityWorld, OnlyAChangeOfOriginAnglesOrTimesLatches) {
    WatchedEntity* e = MakeWatched(21);
    ASSERT_NE(e, nullptr);
    // Creation may latch as well, so whatever it recorded is dropped before the cases start.
    e->latches.clear();

    struct Case {
        const char* what;
        ServerPropList props;
        std::vector<int32_t> latches;
    };
    // The cases run in order on one entity, and each builds on the values the earlier ones left.
    // The first repeats the origin 100 from MakeWatched, and the last repeats 9, 7 and 101.
    // Reordering them would change which values count as a change. The tick count stays at 1005
    // throughout, so an equal offset gives an equal time.
    const Case cases[] = {
        {"nothing that moves",
         {ServerProp::Int("m_iTeamNum", 3), ServerProp::Vec("m_vecOrigin", 100, 0, 0)},
         {}},
        {"origin", {ServerProp::Vec("m_vecOrigin", 101, 0, 0)}, {LATCH_SIMULATION_VAR}},
        {"angles", {ServerProp::Vec("m_angRotation", 0, 90, 0)}, {LATCH_SIMULATION_VAR}},
        {"simulation time", {ServerProp::Int("m_flSimulationTime", 7)}, {LATCH_SIMULATION_VAR}},
        {"animation time",
         {ServerProp::Table("AnimTimeMustBeFirst", {ServerProp::Int("m_flAnimTime", 9)})},
         {LATCH_ANIMATION_VAR}},
        {"the same again",
         {ServerProp::Table("AnimTimeMustBeFirst", {ServerProp::Int("m_flAnimTime", 9)}),
          ServerProp::Int("m_flSimulationTime", 7), ServerProp::Vec("m_vecOrigin", 101, 0, 0)},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        e->latches.clear();
        ASSERT_TRUE(m_net.UpdateEntity(21, c.props));
        // Compares the whole list, so a second latch in one update fails just as a missing one
        // does.
        EXPECT_EQ(e->latches, c.latches);
    }
}

TEST_F(EntityWorld, EachUpdateQueuesOneNotificationAndTheCreationRefreshesVisibility) {
    WatchedEntity* e = MakeWatched(22);
    ASSERT_NE(e, nullptr);
    // -1 stands for not queued, so any other value means a notification is waiting.
    EXPECT_NE(e->m_ChangeQueueSlot, -1);
    // The engine said it is sent as it created it; the creation's
    // notification then puts it in the leaf system.
    e->OnDataChanged(DATA_UPDATE_CREATED);
    EXPECT_NE(e->m_LeafHandle, INVALID_CLIENT_RENDER_HANDLE);
    // Out of the view it is dormant and not drawn; back in, drawn again.
    e->OnTransmitStateChanged(SHOULDTRANSMIT_END);
    // Visibility follows the transmit state at once, without waiting for the queue to be
    // delivered.
    EXPECT_EQ(e->m_LeafHandle, INVALID_CLIENT_RENDER_HANDLE);
    e->OnTransmitStateChanged(SHOULDTRANSMIT_START);
    EXPECT_NE(e->m_LeafHandle, INVALID_CLIENT_RENDER_HANDLE);
    // The model going away takes it out again.
    ASSERT_TRUE(m_net.UpdateEntity(22, {ServerProp::Int("m_nModelIndex", 0)}));
    // Index 0 stands for no model, and the model pointer has to be cleared along with it.
    EXPECT_EQ(e->GetModel(), nullptr);
    EXPECT_EQ(e->m_LeafHandle, INVALID_CLIENT_RENDER_HANDLE);
    // An index the engine does not know is no model.
    ASSERT_TRUE(m_net.UpdateEntity(22, {ServerProp::Int("m_nModelIndex", 30000)}));
    EXPECT_EQ(e->GetModel(), nullptr);
    // A negative index must be turned away just like one past the end, before it is used to look
    // anything up.
    ASSERT_TRUE(m_net.UpdateEntity(22, {ServerProp::Int("m_nModelIndex", -5)}));
    EXPECT_EQ(e->GetModel(), nullptr);
}

// ---------------------------------------------------------------------------
// Transmit state and entity messages

TEST_F(EntityWorld, LeavingTheViewMakesDormantAndTakesThePartitionEntryOutOfItsLists) {
    WatchedEntity* e = MakeWatched(30);
    ASSERT_NE(e, nullptr);
    e->OnTransmitStateChanged(SHOULDTRANSMIT_START);
    EXPECT_EQ(e->GetCollisionResponse(), COLLISION_RESPONSE_SOLID);
    // The element is held across the state changes below. Only its list mask is expected to
    // change, so the entity has to keep the same partition entry when it goes out of view and
    // comes back.
    const host::FakeSpatialPartition::Element* element = PartitionElement(e);
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(element->listMask & PARTITION_CLIENT_RESPONSE_LISTS,
              PARTITION_CLIENT_NON_STATIC | PARTITION_CLIENT_SOLID);
    EXPECT_FALSE(e->IsOutOfView());
    EXPECT_NE(e->m_LeafHandle, INVALID_CLIENT_RENDER_HANDLE);

    e->OnTransmitStateChanged(SHOULDTRANSMIT_END);
    EXPECT_TRUE(e->IsOutOfView());
    // The mask limits the check to the lists that depend on the collision response; other bits of
    // the entry are not looked at here.
    EXPECT_EQ(element->listMask & PARTITION_CLIENT_RESPONSE_LISTS, 0);
    EXPECT_EQ(e->m_LeafHandle, INVALID_CLIENT_RENDER_HANDLE);

    e->OnTransmitStateChanged(SHOULDTRANSMIT_START);
    EXPECT_FALSE(e->IsOutOfView());
    EXPECT_EQ(element->listMask & PARTITION_CLIENT_RESPONSE_LISTS,
              PARTITION_CLIENT_NON_STATIC | PARTITION_CLIENT_SOLID);

    // Not solid: only the non-static list.
    ASSERT_TRUE(m_net.UpdateEntity(
        30, {ServerProp::Table("m_Collision", {ServerProp::Int("m_usSolidFlags", SOLIDBIT_NOT_SOLID)})}));
    // The nested table carried only the solid flags. Box and solid kind keep their former values,
    // so the flag alone is what turns the response off.
    EXPECT_EQ(e->GetCollisionResponse(), COLLISION_RESPONSE_NONE);
    EXPECT_EQ(element->listMask & PARTITION_CLIENT_RESPONSE_LISTS, PARTITION_CLIENT_NON_STATIC);

    // Other states change nothing; nor does any state for a client-only entity.
    e->OnTransmitStateChanged(7);
    EXPECT_FALSE(e->IsOutOfView());
}

TEST_F(EntityWorld, CollisionResponseCases) {
    struct Case {
        const char* what;
        int32_t model;
        uint8_t solidKind;
        uint16_t solidBits;
        Vector maxs;
        int32_t response;
    };
    const int32_t sprite =
        m_engine->modelInfo.AddSprite("sprites/glow.vmt", Vector(-1, -1, -1), Vector(1, 1, 1));
    // Each row below the third differs from the working studio box in one respect, so a failure
    // points at one condition. The radius comes from the box: an empty Vector() as maxs makes it
    // zero. The world model is the one that stays solid with a zero radius.
    const Case cases[] = {
        {"studio box", m_studio, SOLID_KIND_AXIS_BOX, 0, Vector(8, 8, 8), COLLISION_RESPONSE_SOLID},
        {"brush box", m_brush, SOLID_KIND_AXIS_BOX, 0, Vector(8, 8, 8), COLLISION_RESPONSE_SOLID},
        {"world model, no radius", 1, SOLID_KIND_BRUSH, 0, Vector(), COLLISION_RESPONSE_SOLID},
        {"no radius", m_studio, SOLID_KIND_AXIS_BOX, 0, Vector(), COLLISION_RESPONSE_NONE},
        {"not solid", m_studio, SOLID_KIND_AXIS_BOX, SOLIDBIT_NOT_SOLID, Vector(8, 8, 8),
         COLLISION_RESPONSE_NONE},
        {"no solid kind", m_studio, SOLID_KIND_NONE, 0, Vector(8, 8, 8), COLLISION_RESPONSE_NONE},
        {"sprite", sprite, SOLID_KIND_AXIS_BOX, 0, Vector(8, 8, 8), COLLISION_RESPONSE_NONE},
        {"no model", 0, SOLID_KIND_AXIS_BOX, 0, Vector(8, 8, 8), COLLISION_RESPONSE_NONE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh entity on the stack for every row, never given a slot, so no state carries over
        // and its destructor cleans up.
        C_BaseEntity e;
        e.SetModelIndex(c.model);
        e.CollisionProp()->SetSolidKind(c.solidKind);
        e.CollisionProp()->SetSolidBits(c.solidBits);
        e.CollisionProp()->SetCollisionBox(Vector(), c.maxs);
        EXPECT_EQ(e.GetCollisionResponse(), c.response);
    }
}

TEST_F(EntityWorld, MessageOneRemovesTheDecalsOfAStudioModelsInstance) {
    WatchedEntity* studio = MakeWatched(40);
    WatchedEntity* brush = MakeWatched(41, {ServerProp::Int("m_nModelIndex", m_brush)});
    ASSERT_NE(studio, nullptr);
    ASSERT_NE(brush, nullptr);
    // The first byte of a message says which message it is. The bytes are taken by value and live
    // until the handler returns, which the reader needs because it is given only a pointer and a
    // size.
    auto send = [](C_BaseEntity* e, std::vector<uint8_t> bytes) {
        CBitStreamReader reader(bytes.data(), static_cast<int32_t>(bytes.size()));
        e->HandleEntityMessage(0, reader);
    };
    // Creating the entities may already have reached the model renderer, so the record is emptied
    // to leave only what the messages cause.
    m_engine->modelRender.ClearCalls();
    // Three messages that must do nothing: message 1 to a brush model, an unknown number to a
    // studio model, and an empty message with no number to read.
    send(brush, {1});
    send(studio, {2});
    send(studio, {});
    EXPECT_TRUE(m_engine->modelRender.Calls().empty());

    send(studio, {1});
    ASSERT_NE(studio->GetModelInstanceSlot(), MODEL_INSTANCE_INVALID);
    // Copied because the entity's own slot is reset to invalid when the model changes, while the
    // expected call strings still need the number.
    const ModelInstanceSlot_t instance = studio->GetModelInstanceSlot();
    EXPECT_EQ(m_engine->modelRender.OwnerOf(instance), static_cast<IClientRenderable*>(studio));
    // The instance is made once and kept.
    send(studio, {1, 0xFF});
    // One "create" followed by two "decals": the second message reuses the instance, and its extra
    // byte 0xFF has no effect.
    const std::vector<std::string> expected = {"create " + std::to_string(instance),
                                               "decals " + std::to_string(instance),
                                               "decals " + std::to_string(instance)};
    EXPECT_EQ(m_engine->modelRender.Calls(), expected);
    EXPECT_EQ(m_engine->modelRender.DecalRemovals(instance), 2);

    // A new model drops the instance; release drops the rest.
    ASSERT_TRUE(m_net.UpdateEntity(40, {ServerProp::Int("m_nModelIndex", m_brush)}));
    // An instance belongs to one model, so keeping it across the change to the brush model would
    // leave it tied to the wrong one.
    EXPECT_EQ(studio->GetModelInstanceSlot(), MODEL_INSTANCE_INVALID);
    EXPECT_EQ(m_engine->modelRender.LiveInstances(), 0);
}

TEST_F(EntityWorld, TheServersEntityReplacesTheClientsPredictionOfIt) {
    // What prediction made for the same command, not yet confirmed.
    PredictionContext predictionRecord;
    // Passing no model name is accepted by InitClientOnly, unlike passing a name the engine does
    // not know.
    auto* predicted = new C_BaseEntity;
    ASSERT_TRUE(predicted->InitClientOnly(nullptr, RENDER_GROUP_OPAQUE_ENTITY));
    // A non-null record marks the entity as created by prediction. The record lives on this test's
    // stack, so no entity may still point at it when the test ends.
    predicted->m_PredictedCreation = &predictionRecord;
    // The id sits above the lowest bit. The word here is 0x2468 and the server sends 0x2469, which
    // is the same id with the low bit set; the other prediction has 0x246A, a different id.
    predicted->m_PredictableID.AssignWord(0x1234u << 1);
    // Kept because the entity is about to be destroyed. Looking up the handle gives null for a
    // removed entity, whereas the raw pointer could no longer be used.
    const EHandle predictedHandle = predicted->GetOwnHandle();
    // Another prediction with a different id stays.
    auto* other = new C_BaseEntity;
    ASSERT_TRUE(other->InitClientOnly(nullptr, RENDER_GROUP_OPAQUE_ENTITY));
    other->m_PredictedCreation = &predictionRecord;
    other->m_PredictableID.AssignWord(0x1235u << 1);

    WatchedEntity* e = MakeWatched(
        45, {ServerProp::Table("predictable_id", {ServerProp::Int("m_PredictableID", (0x1234 << 1) | 1)})});
    ASSERT_NE(e, nullptr);
    // Clears the mark that came with the server's word, so that finding it set afterwards shows
    // the transmit change did it.
    e->m_PredictableID.MarkAcknowledged(false);
    e->OnTransmitStateChanged(SHOULDTRANSMIT_START);
    EXPECT_TRUE(e->m_PredictableID.IsAcknowledged());
    EXPECT_EQ(ClientEntityList().BaseEntityFromHandle(predictedHandle), nullptr);
    EXPECT_EQ(ClientEntityList().BaseEntityFromHandle(other->GetOwnHandle()), other);
    // Cleared before release because the record is a local of this test. The release is done by
    // hand, as TearDown visits only the networked slots.
    other->m_PredictedCreation = nullptr;
    other->NetworkRelease();
}

TEST_F(EntityWorld, EffectsAndDormancyDecideTheLeafRegistration) {
    WatchedEntity* e = MakeWatched(46);
    ASSERT_NE(e, nullptr);
    e->OnTransmitStateChanged(SHOULDTRANSMIT_START);
    EXPECT_NE(e->m_LeafHandle, INVALID_CLIENT_RENDER_HANDLE);
    // EF_NODRAW takes effect within the update itself; no delivered notification or transmit
    // change is needed.
    ASSERT_TRUE(m_net.UpdateEntity(46, {ServerProp::Int("m_fEffects", EF_NODRAW)}));
    EXPECT_EQ(e->m_LeafHandle, INVALID_CLIENT_RENDER_HANDLE);
    ASSERT_TRUE(m_net.UpdateEntity(46, {ServerProp::Int("m_fEffects", 0)}));
    EXPECT_NE(e->m_LeafHandle, INVALID_CLIENT_RENDER_HANDLE);
    e->SetLeafVisible(false);
    EXPECT_EQ(e->m_LeafHandle, INVALID_CLIENT_RENDER_HANDLE);
    // Makes the entity visible again, so that the render mode is the only reason left for it to be
    // missing at the end.
    e->SetLeafVisible(true);
    // Render mode 10 is never drawn.
    ASSERT_TRUE(m_net.UpdateEntity(46, {ServerProp::Int("m_nRenderMode", kRenderNone)}));
    e->RefreshVisibility();
    EXPECT_EQ(e->m_LeafHandle, INVALID_CLIENT_RENDER_HANDLE);
}

TEST_F(EntityWorld, SoundPlacement) {
    // -1 is a marker in all three outputs: it shows whether a field was written, since none of the
    // expected results has that value.
    Vector origin(-1, -1, -1);
    QAngle angles(-1, -1, -1);
    float radius = -1.0f;
    SpatializationInfo_t info{0, &origin, &angles, &radius};

    WatchedEntity* brush = MakeWatched(
        47, {ServerProp::Int("m_nModelIndex", m_brush), ServerProp::Vec("m_angRotation", 0, 90, 0)});
    ASSERT_NE(brush, nullptr);
    brush->OnTransmitStateChanged(SHOULDTRANSMIT_END);
    // An entity out of view has no place to report, so the call returns false.
    EXPECT_FALSE(brush->GetSoundSpatialInfo(info)) << "dormant";
    brush->OnTransmitStateChanged(SHOULDTRANSMIT_START);
    ASSERT_TRUE(brush->GetSoundSpatialInfo(info));
    EXPECT_EQ(origin, Vector(100, 0, 0));  // the submodel's bounds are centred on its origin
    EXPECT_EQ(angles, QAngle(0, 90, 0));
    // The box measures 8 on each side, so the diagonal is the root of 3 * 64 = 192 and half of it
    // is about 6.93.
    EXPECT_FLOAT_EQ(radius, 0.5f * std::sqrt(3.0f * 64.0f));

    // Only the pointers given are written.
    SpatializationInfo_t originOnly{0, &origin, nullptr, nullptr};
    // Put back to the marker so that an unwanted write through the earlier structure would be
    // noticed.
    radius = -1.0f;
    ASSERT_TRUE(brush->GetSoundSpatialInfo(originOnly));
    EXPECT_EQ(radius, -1.0f);
}

// ---------------------------------------------------------------------------
// Client-only entities, names and removal

TEST_F(EntityWorld, ClientOnlyInitialisation) {
    auto* unknown = new WatchedEntity;
    // An unknown model name fails before a handle, a partition entry or the spawn hook comes into
    // play. The caller still owns the entity and has to release it.
    EXPECT_FALSE(unknown->InitClientOnly("models/no_such_thing.mdl", RENDER_GROUP_OPAQUE_ENTITY));
    EXPECT_FALSE(unknown->GetOwnHandle().IsValid());
    EXPECT_EQ(unknown->CollisionProp()->GetPartitionHandle(), PARTITION_INVALID_HANDLE);
    EXPECT_EQ(unknown->localSpawns, 0);
    unknown->NetworkRelease();

    auto* e = new WatchedEntity;
    ASSERT_TRUE(e->InitClientOnly("models/ant_worker.mdl", RENDER_GROUP_TRANSLUCENT_ENTITY));
    EXPECT_EQ(e->GetEntityIndex(), -1);
    EXPECT_EQ(e->m_nModelIndex, m_studio);
    ASSERT_TRUE(e->GetOwnHandle().IsValid());
    // The client-only bit keeps these slots apart from server indices, and GetEntityIndex stays
    // -1, so code that expects a server entity does not take one for the other.
    EXPECT_NE(e->GetOwnHandle().GetEntryIndex() & ENTITY_SLOT_CLIENT_ONLY_BIT, 0);
    EXPECT_EQ(ClientEntityList().BaseEntityFromHandle(e->GetOwnHandle()), e);
    ASSERT_NE(e->m_LeafHandle, INVALID_CLIENT_RENDER_HANDLE);
    // The group passed to InitClientOnly must reach the leaf system unchanged. The ASSERT above
    // guards this lookup against an invalid handle.
    EXPECT_EQ(ClientLeafSystem()->Renderable(e->m_LeafHandle).group, RENDER_GROUP_TRANSLUCENT_ENTITY);
    EXPECT_NE(PartitionElement(e), nullptr);
    EXPECT_EQ(e->localSpawns, 1);
    EXPECT_FALSE(e->IsOutOfView());

    // Handle and partition handle are copied first, since the release below destroys the entity
    // and its members can't be read afterwards.
    const EHandle handle = e->GetOwnHandle();
    const SpatialPartitionHandle_t partition = e->CollisionProp()->GetPartitionHandle();
    e->ReleaseThinkable();
    EXPECT_EQ(ClientEntityList().BaseEntityFromHandle(handle), nullptr);
    EXPECT_EQ(m_engine->partition.Find(partition), nullptr);
}

TEST_F(EntityWorld, UnknownMapClassNamesWarnAndGiveNothing) {
    // Captures output for the rest of the test, so the count of 2 further down includes the first
    // warning.
    qmtest::SpewCapture spew;
    EXPECT_EQ(C_BaseEntity::CreateEntityFromName("no_such_class"), nullptr);
    EXPECT_EQ(spew.Text(SpewType::Warning), "Can't find factory for entity: no_such_class\n");
    // A name that looks like a format is printed as it is.
    EXPECT_EQ(C_BaseEntity::CreateEntityFromName("%s%n%x"), nullptr);
    EXPECT_EQ(spew.Count(SpewType::Warning), 2);

    C_BaseEntity* mapped = C_BaseEntity::CreateEntityFromName("test_mapped_entity");
    ASSERT_NE(mapped, nullptr);
    // The name comes back as the map name rather than "C_TestMappedEntity", because the class map
    // has an entry for this type.
    EXPECT_STREQ(mapped->GetEntityClassName(), "test_mapped_entity");
    // Made without a networked slot, so it must be released by hand.
    mapped->NetworkRelease();
}

TEST_F(EntityWorld, WithoutAMapNameTheClassNameIsTheTypeNameCutTo255Characters) {
    // The type's own identifier is 352 characters long, so whatever the compiler adds around it,
    // the name cannot fit. The 255 kept characters and the terminator fill 256 bytes.
    VeryLongNamedEntity longNamed;
    const char* name = longNamed.GetEntityClassName();
    EXPECT_EQ(std::strlen(name), 255u);

    C_BaseEntity plain;
    const std::string plainName = plain.GetEntityClassName();
    EXPECT_FALSE(plainName.empty());
    // A short name must come back whole and still leave room for its terminator.
    EXPECT_LT(plainName.size(), 256u);
}

TEST_F(EntityWorld, RemovingAnEntityWithHealthWarnsOnce) {
    WatchedEntity* e = MakeWatched(50);
    ASSERT_NE(e, nullptr);
    e->m_iHealth = 5;
    qmtest::SpewCapture spew;
    // The removal goes ahead despite the warning: the entity is gone and its slot is empty, so
    // TearDown has nothing left to release there.
    e->SUB_Remove();
    EXPECT_EQ(spew.Count(SpewType::DevWarning), 1);
    EXPECT_EQ(spew.Text(SpewType::DevWarning), "SUB_Remove called on entity with health > 0\n");
    EXPECT_EQ(ClientEntityList().GetClientNetworkable(50), nullptr);
}

TEST_F(EntityWorld, ReleasingAParentUnlinksItsChildren) {
    WatchedEntity* parent = MakeWatched(60);
    WatchedEntity* child =
        MakeWatched(61, {ServerProp::Int("moveparent", static_cast<int32_t>(host::NetworkHandle(60, 1))),
                         ServerProp::Vec("m_vecOrigin", 5, 0, 0)});
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(child->GetHierarchyParent(), parent);
    EXPECT_EQ(parent->GetFirstHierarchyChild(), child);
    // The child's origin is relative to its parent: 100 + 5 = 105 on the x axis.
    EXPECT_EQ(child->GetWorldPosition(), Vector(105, 0, 0));
    // The new parent puts the child on the teleport list.
    EXPECT_TRUE(child->IsInTeleportList());

    ASSERT_TRUE(m_net.ReleaseEntity(60));
    // Both the resolved pointer and the stored handle have to be cleared. A handle left behind
    // could match a later entity put in the same slot.
    EXPECT_EQ(child->GetHierarchyParent(), nullptr);
    EXPECT_FALSE(child->m_HierarchyParent.IsValid());
    // At its next recompute the unchanged local pose is the world pose.
    child->InvalidateTransformsRecursive(POSITION_CHANGED);
    EXPECT_EQ(child->GetWorldPosition(), Vector(5, 0, 0));
}

// ---------------------------------------------------------------------------
// Tick-time proxy

int32_t TickByLoops(int32_t offset, int32_t tickCount) {
    // A plain reference for TickFromOffset, moving in steps of 256 until the tick is within 127 of
    // the tick count. That window is 255 wide, so one value falls between: for tick count 0,
    // offsets 128 and -128 both end at -128, because the downward loop runs last. Swapping the
    // loops would give 128. The 64-bit type keeps the bounds from overflowing when the tick count
    // is near either end of the int32_t range.
    int64_t t = static_cast<int64_t>(tickCount) / 100 * 100 + offset;
    while (t < static_cast<int64_t>(tickCount) - 127) t += 256;
    while (t > static_cast<int64_t>(tickCount) + 127) t -= 256;
    // The 64-bit result can fall just outside 32 bits. Tick count INT32_MIN with offset -128 gives
    // -2147483728, which narrows to 2147483568, and TickFromOffset has to agree.
    return static_cast<int32_t>(t);
}

TEST(TickTimeProxy, RebuildsTheTickNearTheTickCount) {
    struct Case {
        int32_t tickCount;
        int32_t offset;
        int32_t tick;
    };
    // Traced for 1199 and -200: the base is 1100, the sum 900 is below 1199 - 127 = 1072, and one
    // step of 256 gives 1156. For 50 and 200 the base is 0, 200 is above 177, and one step down
    // gives -56.
    const Case cases[] = {
        {1005, 3, 1003},    {1005, 250, 994}, {1005, 0, 1000}, {1099, 127, 1127},
        {1199, -200, 1156}, {0, 0, 0},        {50, 200, -56},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.tickCount << "/" << c.offset);
        // Both functions are held to the hand-worked tick. This also vouches for TickByLoops,
        // which is the only source of expected values in the next test.
        EXPECT_EQ(C_BaseEntity::TickFromOffset(c.offset, c.tickCount), c.tick);
        EXPECT_EQ(TickByLoops(c.offset, c.tickCount), c.tick);
    }
}

TEST(TickTimeProxy, ExtremeValuesGiveTheLoopsAnswerAtOnce) {
    // The values on both sides of 127 and 128 probe the edge of the window, and the large ones the
    // distance. INT32_MAX takes the loops over eight million steps, while TickFromOffset is
    // expected to get there without them.
    const int32_t values[] = {INT32_MIN, INT32_MIN + 1, -1000000, -129,          -128,
                              127,       128,           1000000,  INT32_MAX - 1, INT32_MAX};
    const int32_t ticks[] = {INT32_MIN, -7, 0, 1005, INT32_MAX};
    for (int32_t tickCount : ticks)
        for (int32_t offset : values) {
            SCOPED_TRACE(testing::Message() << tickCount << "/" << offset);
            const int32_t tick = C_BaseEntity::TickFromOffset(offset, tickCount);
            EXPECT_EQ(tick, TickByLoops(offset, tickCount));
        }
}

TEST_F(EntityWorld, TheProxyStoresTheTickAsTime) {
    m_engine->globals.tickcount = 1005;
    IClientNetworkable* n = m_net.CreateEntity(
        "CBaseEntity", 70, 1,
        {ServerProp::Table("AnimTimeMustBeFirst", {ServerProp::Int("m_flAnimTime", INT32_MIN)}),
         ServerProp::Int("m_flSimulationTime", INT32_MAX)});
    ASSERT_NE(n, nullptr);
    // The class entry hands back only the networkable interface, so the way to the full object
    // leads through its owner.
    auto* e = static_cast<C_BaseEntity*>(n->GetOwnerUnknown()->GetEntityBase());
    // Worked out, the smallest offset lands on tick 1000, since 2^31 is a multiple of 256, and the
    // largest on 999. The stored times are therefore about 15.0 and 14.985 seconds.
    EXPECT_FLOAT_EQ(e->m_flAnimTime, static_cast<float>(TickByLoops(INT32_MIN, 1005)) * 0.015f);
    EXPECT_FLOAT_EQ(e->m_flSimulationTime, static_cast<float>(TickByLoops(INT32_MAX, 1005)) * 0.015f);
}

// ---------------------------------------------------------------------------
// Memory

TEST_F(EntityWorld, ReleasingEveryEntityGivesBackWhatTheyTook) {
    // Limits the counts to blocks allocated under this module's tag, so allocations made under
    // other tags don't disturb the comparison.
    const char* tag = MemOverride_GetModuleTag();
    // Puts the entities through the steps that allocate or register something: linking to a
    // parent, leaf registration, an origin change, a model instance and a client-only entity. An
    // ASSERT in here leaves only the lambda, not the test.
    auto round = [&] {
        for (int32_t i = 0; i < 8; ++i) {
            // Entity 100 comes first and has no parent; the other seven are attached to it, so it
            // must exist before they are made.
            WatchedEntity* e = MakeWatched(
                100 + i,
                {ServerProp::Int("moveparent", i > 0 ? static_cast<int32_t>(host::NetworkHandle(100, 1))
                                                     : static_cast<int32_t>(host::kNoNetworkHandle))});
            ASSERT_NE(e, nullptr);
            e->OnTransmitStateChanged(SHOULDTRANSMIT_START);
            ASSERT_TRUE(m_net.UpdateEntity(100 + i, {ServerProp::Vec("m_vecOrigin", 1.0f * i, 2, 3)}));
            // The single byte 1 is the decal message, which makes the studio model's instance, so
            // its release is part of the count too.
            CBitStreamReader reader("\x01", 1);
            e->HandleEntityMessage(0, reader);
        }
        auto* local = new WatchedEntity;
        ASSERT_TRUE(local->InitClientOnly("models/ant_worker.mdl", RENDER_GROUP_OPAQUE_ENTITY));
        // What a frame does: notifications delivered, partition moves flushed.
        C_BaseEntity::InterpolateServerEntities();
        DataChangedQueue_Deliver();
        DirtySpatialPartitionEntityList().OnPreQuery();
        // The parent goes first while its seven children are still linked, so the unlinking is
        // exercised as well.
        for (int32_t i = 0; i < 8; ++i) ASSERT_TRUE(m_net.ReleaseEntity(100 + i));
        local->NetworkRelease();
        // Flushed again after the releases, so that entries the removals left in the dirty list
        // are not counted as live.
        DirtySpatialPartitionEntityList().OnPreQuery();
    };
    // The first round lets the lasting containers (the leaf system's, the
    // dirty partition list) reach their size.
    round();
    const MemAllocStats before = g_pMemAlloc->GetTagStats(tag);
    round();
    const MemAllocStats after = g_pMemAlloc->GetTagStats(tag);
    // Shows that the second round really did allocate under this tag. Without it, the two
    // equalities below would also hold if nothing had been counted at all.
    EXPECT_GT(after.totalAllocs, before.totalAllocs);
    // Blocks and bytes are compared separately: the byte count would catch a lasting container
    // that grew in place of an equal number of blocks.
    EXPECT_EQ(after.liveBlocks, before.liveBlocks);
    EXPECT_EQ(after.liveBytes, before.liveBytes);
}

}  // namespace
