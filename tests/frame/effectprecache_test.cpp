// The client-effect precache registry: registered effects cache their
// materials at level start, followed by one material-system load, release
// them at level end, and are forgotten at shutdown.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frame/clienteffectprecache.h"
#include "host/fakematerialsystem.h"
#include "lattice/libconnect.h"

namespace {

// Notes each cache call in the log the material system writes too, so the
// order across both shows.
class LoggedEffect final : public IClientEffect {
public:
    LoggedEffect(std::vector<std::string>& log, std::string name) : m_log(log), m_name(std::move(name)) {}
    void Cache(bool precache) override { m_log.push_back(m_name + (precache ? " cache" : " release")); }

private:
    std::vector<std::string>& m_log;
    std::string m_name;
};

class EffectPrecacheTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_materials.AttachLog(&m_log);
        materials = &m_materials;
    }
    // The effects below die with the test: the registry must not keep them.
    void TearDown() override {
        Get_ClientEffectPrecacheSystem()->Shutdown();
        materials = nullptr;
    }

    std::vector<std::string> m_log;
    host::FakeMaterialSystem m_materials;
};

TEST_F(EffectPrecacheTest, LevelStartCachesEveryEffectThenLoadsOnceAndLevelEndReleases) {
    CClientEffectPrecacheSystem* system = Get_ClientEffectPrecacheSystem();
    EXPECT_STREQ(system->Name(), "CCLientEffectPrecacheSystem");
    EXPECT_TRUE(system->Init());

    const int before = system->Count();
    LoggedEffect blood(m_log, "blood");
    LoggedEffect tracer(m_log, "tracer");
    ASSERT_EQ(system->Count(), before + 2);  // constructing one registers it

    system->LevelInitBeforeEntities();
    EXPECT_EQ(m_log, (std::vector<std::string>{"blood cache", "tracer cache", "CacheUsedMaterials"}));

    m_log.clear();
    system->LevelShutdownAfterEntities();
    EXPECT_EQ(m_log, (std::vector<std::string>{"blood release", "tracer release"}));
    EXPECT_EQ(m_materials.CacheCalls(), 1);

    // Other level events leave the materials alone.
    m_log.clear();
    system->LevelInitAfterEntities();
    system->LevelShutdownBeforeEntities();
    EXPECT_TRUE(m_log.empty());
}

TEST_F(EffectPrecacheTest, ShutdownForgetsEveryRegistration) {
    CClientEffectPrecacheSystem* system = Get_ClientEffectPrecacheSystem();
    LoggedEffect smoke(m_log, "smoke");
    ASSERT_GT(system->Count(), 0);

    system->Shutdown();
    EXPECT_EQ(system->Count(), 0);

    // A later level finds no effects to call; the material load still runs.
    system->LevelInitBeforeEntities();
    system->LevelShutdownAfterEntities();
    EXPECT_EQ(m_log, (std::vector<std::string>{"CacheUsedMaterials"}));
}

// A family's list: found materials held for the level, a missing one
// complained about and skipped (the error material is never counted).
CLIENTEFFECT_REGISTER_BEGIN(PrecacheEffectTestFamily)
CLIENTEFFECT_MATERIAL("effects/one")
CLIENTEFFECT_MATERIAL("effects/missing")
CLIENTEFFECT_MATERIAL("effects/two")
CLIENTEFFECT_REGISTER_END()

TEST_F(EffectPrecacheTest, AFamilysListHoldsItsFoundMaterialsForTheLevel) {
    host::FakeMaterial* one = m_materials.AddMaterial("effects/one");
    host::FakeMaterial* two = m_materials.AddMaterial("effects/two");
    const int errorRefs = m_materials.ErrorMaterial()->References();
    PrecacheEffectTestFamily::ClientEffectRegister& family = PrecacheEffectTestFamily::g_ClientEffectRegister;

    family.Cache(true);
    EXPECT_EQ(one->References(), 1);
    EXPECT_EQ(two->References(), 1);
    EXPECT_EQ(m_materials.ErrorMaterial()->References(), errorRefs);
    EXPECT_EQ(m_materials.Complaints(), 1);
    for (const std::string& group : m_materials.LookupGroups()) EXPECT_EQ(group, "ClientEffect textures");

    family.Cache(false);
    EXPECT_EQ(one->References(), 0);
    EXPECT_EQ(two->References(), 0);
    EXPECT_EQ(m_materials.ErrorMaterial()->References(), errorRefs);
}

}  // namespace
