// Particle entities: an entity and a particle effect in one object, listed
// only once it starts emitting, never deleted by the manager, telling the
// tools of its end only while they record.
#include <gtest/gtest.h>

#include <memory>

#include "../frame/networld.h"
#include "effects/c_baseparticleentity.h"
#include "effects/particleeffectbinding.h"
#include "effects/particlemgr.h"
#include "frame/clientthinklist.h"
#include "frame/clienttools.h"
#include "frame/datadesc.h"
#include "frame/interface.h"
#include "frame/toolframework.h"
#include "lattice/libconnect.h"

namespace {

// A particle entity as the trails are: lists itself when it starts and
// counts its own end.
class StartingParticleEntity : public C_BaseParticleEntity {
public:
    // The counter is held by reference and written from the destructor, so it must outlive the
    // entity. The tests declare it as a local before they create the entity and read it after the
    // delete.
    explicit StartingParticleEntity(int32_t& destroyed) : m_Destroyed(destroyed) {}
    ~StartingParticleEntity() override { ++m_Destroyed; }
    void Start(int32_t particles) {
        // Listing comes first, because an entity that has not started has a binding without a
        // manager, and the particles are then added through that same binding.
        ParticleMgr()->AddEffect(&m_ParticleEffect, this);
        for (int32_t i = 0; i < particles; ++i) {
            Particle* p = m_ParticleEffect.AddParticle(static_cast<int32_t>(sizeof(Particle)), nullptr);
            // A failed ASSERT returns from Start alone, not from the test that called it, so such
            // a test would go on with fewer particles than it asked for.
            ASSERT_NE(p, nullptr);
            p->m_Pos = Vector(0, 0, -100);
        }
    }
    // The iterator is ignored, so no step removes a particle. That is why a count taken after
    // simulating still equals the number passed to Start.
    void StepParticles(CParticleSimulateIterator*) override { ++m_nSteps; }
    int32_t m_nSteps = 0;

private:
    int32_t& m_Destroyed;
};

// Gives every test a networked world with an initialised particle manager, and leaves the tool
// framework unbound afterwards so that recording does not carry over into the next test.
class ParticleEntityTest : public qmtest::NetWorld {
protected:
    void SetUp() override {
        NetWorld::SetUp();
        ParticleMgr()->Init(kMaxTotalParticles, &m_engine->materialSystem);
    }
    void TearDown() override {
        // The manager was initialised with this engine's material system, so it is shut down
        // before the base class takes its world down.
        ParticleMgr()->Term();
        BindRecordingTools(false);
        NetWorld::TearDown();
    }
    // Binds the tool framework to this engine's tools (or to none) and turns
    // recording on or off.
    void BindRecordingTools(bool bind) {
        m_engine->MakeCurrent();
        // The refusal has to come before Init below, which looks for the tools. With bind false
        // the kept pair also stays without an app system factory.
        if (!bind) m_engine->app.Refuse(VCLIENTENGINETOOLS_INTERFACE_VERSION);
        FactoryPair kept;
        if (bind) kept.appSystemFactory = host::FakeEngine::AppSystemFactory();
        FactoryList_Keep(kept);
        GetToolFrameworkClient()->Init();
        ClientTools()->EnableRecordingMode(bind);
    }
};

TEST_F(ParticleEntityTest, TheServersEntityIsAnEffectThatDrawsNothingItselfAndSortsAtItsOrigin) {
    IClientNetworkable* made = m_net.CreateEntity(
        "CBaseParticleEntity", 30, 1, {host::ServerProp::Table("baseclass", {host::ServerProp::Vec("m_vecOrigin", 5, 6, 7)})});
    ASSERT_NE(made, nullptr);
    auto* entity = dynamic_cast<C_BaseParticleEntity*>(made);
    ASSERT_NE(entity, nullptr);
    EXPECT_STREQ(entity->GetClassTypeName(), "CBaseParticleEntity");
    EXPECT_STREQ(entity->GetTypeLabel(), "C_BaseParticleEntity");
    EXPECT_STREQ(made->GetNetClassEntry()->GetName(), "CBaseParticleEntity");
    EXPECT_STREQ(made->GetNetClassEntry()->m_pRecvTable->GetName(), "DT_BaseParticleEntity");
    EXPECT_EQ(made->GetNetClassEntry()->m_pRecvTable->GetNumProps(), 1);
    EXPECT_FALSE(entity->WantsToDraw());

    datadesc_t* map = entity->GetPredictionFieldList();
    ASSERT_NE(map, nullptr);
    EXPECT_STREQ(map->m_pClassName, "C_BaseParticleEntity");
    EXPECT_EQ(map->m_nFields, 0);
    // The qualified call bypasses virtual dispatch and yields the base class's own map, which the
    // entity's empty map must chain to.
    EXPECT_EQ(map->m_pBaseMap, entity->C_BaseEntity::GetPredictionFieldList());

    IParticleEffect* effect = entity;
    EXPECT_STREQ(effect->GetEffectName(), "???");
    EXPECT_EQ(effect->GetSortOrigin(), Vector(5, 6, 7));
    EXPECT_TRUE(effect->IsSimulationWanted());
    effect->SetSimulationWanted(false);
    EXPECT_FALSE(effect->IsSimulationWanted());
    Particle particle{};
    // Addresses are compared, not values: the sort point is the particle's own m_Pos rather than a
    // copy of it.
    EXPECT_EQ(effect->GetParticlePoint(&particle), &particle.m_Pos);

    // Made as an entity, it is no listed effect.
    EXPECT_EQ(ParticleMgr()->EffectCount(), 0);
    EXPECT_EQ(entity->GetBinding().GetMgr(), nullptr);
    EXPECT_TRUE(m_net.ReleaseEntity(30));
}

TEST_F(ParticleEntityTest, OneThatNeverEmitsIsNeverListedOrDrawnAndGoesCleanly) {
    int32_t destroyed = 0;
    auto* entity = new StartingParticleEntity(destroyed);
    ParticleMgr()->Simulate(0.1f);
    EXPECT_EQ(entity->m_nSteps, 0);
    EXPECT_EQ(ParticleMgr()->EffectCount(), 0);
    EXPECT_EQ(entity->GetBinding().LeafHandleRef(), INVALID_CLIENT_RENDER_HANDLE);
    EXPECT_FALSE(entity->GetBinding().HasFlag(FLAGS_DRAWN));
    // Deleted through its effect part, as the factory's callers do: the whole
    // entity goes (the sanitiser checks the delete).
    IParticleEffect* effect = entity;
    // The static type here is the effect interface, so the count of 1 below shows that destruction
    // reached the most derived class.
    delete effect;
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(ParticleMgr()->EffectCount(), 0);
}

TEST_F(ParticleEntityTest, ALevelEndUnlistsItButItLivesUntilReleased) {
    int32_t destroyed = 0;
    auto* entity = new StartingParticleEntity(destroyed);
    entity->Start(3);
    EXPECT_EQ(ParticleMgr()->EffectCount(), 1);
    EXPECT_NE(entity->GetBinding().LeafHandleRef(), INVALID_CLIENT_RENDER_HANDLE);
    ParticleMgr()->Simulate(0.0f);
    ParticleMgr()->Simulate(0.1f);
    // Two Simulate calls have run but only one of them stepped the particles, so the expected
    // count is 1 and not 2.
    EXPECT_EQ(entity->m_nSteps, 1);

    ParticleMgr()->RemoveAllEffects();
    EXPECT_EQ(ParticleMgr()->EffectCount(), 0);
    EXPECT_EQ(destroyed, 0);
    EXPECT_TRUE(entity->GetBinding().HasFlag(FLAGS_REMOVED));
    // Unlisting leaves the three particles with the binding. They go when the entity is deleted,
    // which the manager-wide count of 0 at the end confirms.
    EXPECT_EQ(entity->GetBinding().GetLiveParticleCount(), 3);
    ParticleMgr()->Simulate(0.1f);
    EXPECT_EQ(entity->m_nSteps, 1);

    // The removal flag only unlists, too.
    int32_t destroyedToo = 0;
    auto* flagged = new StartingParticleEntity(destroyedToo);
    flagged->Start(1);
    // The flag only marks the binding; the Simulate call that follows is what acts on it.
    flagged->GetBinding().SetRemoveFlag();
    ParticleMgr()->Simulate(0.1f);
    EXPECT_EQ(ParticleMgr()->EffectCount(), 0);
    EXPECT_EQ(destroyedToo, 0);

    // Neither object was deleted by the manager, so the test still owns both and each counter
    // moves from 0 to 1 here.
    delete entity;
    delete flagged;
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(destroyedToo, 1);
    EXPECT_EQ(ParticleMgr()->LiveParticleCount(), 0);
}

TEST_F(ParticleEntityTest, ItsEndIsPostedToTheToolsOnlyWhileTheyRecord) {
    BindRecordingTools(true);
    // Binding also switched recording on. Turning it off with the tools still bound shows that the
    // silence comes from the recording mode and not from missing tools.
    ClientTools()->EnableRecordingMode(false);
    {
        C_BaseParticleEntity* quiet = new C_BaseParticleEntity;
        quiet->m_nToolParticleEffectId = 4;
        delete quiet;
    }
    EXPECT_TRUE(m_engine->tools.Posts().empty());

    ClientTools()->EnableRecordingMode(true);
    {
        C_BaseParticleEntity* never = new C_BaseParticleEntity;  // no tool id
        delete never;
        C_BaseParticleEntity* recorded = new C_BaseParticleEntity;
        recorded->m_nToolParticleEffectId = 9;
        delete recorded;
    }
    // ASSERT rather than EXPECT, because the next line indexes the first post. One post from two
    // deletions means the entity without an id sent nothing.
    ASSERT_EQ(m_engine->tools.Posts().size(), 1u);
    const auto& post = m_engine->tools.Posts()[0];
    EXPECT_EQ(post.toolHandle, 0);
    EXPECT_EQ(post.tree.name, "ParticleSystem_Destroy");
    EXPECT_EQ(post.tree.Get("id"), "9");
}

TEST_F(ParticleEntityTest, AClientThinkRemovesTheEntity) {
    IClientNetworkable* made = m_net.CreateEntity("CBaseParticleEntity", 31, 1, {});
    ASSERT_NE(made, nullptr);
    auto* entity = dynamic_cast<C_BaseParticleEntity*>(made);
    ASSERT_NE(entity, nullptr);
    // The think removes the entity, so neither pointer is used after this line; the check goes
    // through the entity list by slot instead.
    entity->RunClientThink();
    EXPECT_EQ(ClientEntityList().GetClientNetworkable(31), nullptr);
}

TEST(ParticleEntityFactory, TheManagerMakesOneByItsTypeName) {
    // No fixture is needed, since the count is read without initialising the manager. A duplicate
    // registration would make it 2.
    EXPECT_EQ(ParticleMgr()->FactoryCount("C_BaseParticleEntity"), 1);
}

}  // namespace
