// Snowfall volumes: flakes' life and settings, the volume search and its
// warning, the modes, the ray spawn switch, and the manager's lifetime.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "effects/particlefixture.h"
#include "effects/snowfall.h"
#include "effects/wind.h"
#include "entities/c_baseplayer.h"
#include "frame/cliententitylist.h"
#include "frame/engineinterfaces.h"
#include "lattice/convar.h"
#include "plinth/dbg.h"
#include "render/clientleafsystem.h"
#include "support/effectparticles.h"

namespace {

using particletest::ParticleTest;

// Compared with whole captured lines, so the newline at the end is part of the match.
constexpr const char* kWarning = "Max Active Snow Volume Count!\n";

// The spew hook is a plain function and cannot carry a fixture pointer, so the lines live in a
// static. They outlast a test, which is why SetUp clears them.
std::vector<std::string>& Spewed() {
    static std::vector<std::string> lines;
    return lines;
}
void Capture(SpewType, int, const char* text) { Spewed().push_back(text); }

int32_t Warnings() {
    int32_t n = 0;
    for (const std::string& line : Spewed()) n += line == kWarning ? 1 : 0;
    return n;
}

// A weather volume as far as snowfall asks: a solid collision box.
class VolumeEntity : public C_BaseEntity {
public:
    VolumeEntity(const Vector& mins, const Vector& maxs) {
        CollisionProp()->SetSolidKind(2);
        CollisionProp()->SetCollisionBox(mins, maxs);
    }
};

class SnowFallTest : public ParticleTest {
protected:
    // The search finds volumes through the world's leaves, so the grid has to exist before the
    // leaf system starts its level. The frame time is kept at 0.01 s, well under the interval
    // between searches, so that a test decides for itself when the next search falls due.
    void SetUp() override {
        ParticleTest::SetUp();
        g_pEngineTrace = &m_engine.trace;
        m_engine.trace.AttachEntityList(&ClientEntityList());
        g_pRenderView = &m_engine.renderView;
        m_engine.materialSystem.AddMaterial("particle/snow");
        // Leaves of 2048 units over +-8192 round the origin, every one seen.
        m_engine.leafWorld.BuildGrid(Vector(-8192, -8192, -4096), Vector(2048, 2048, 8192), 8, 8, 1);
        ClientLeafSystem()->LevelInitBeforeEntities();
        m_engine.globals.frametime = 0.01f;
        m_engine.globals.curtime = 5.0f;
        m_player.SetWorldPosition(Vector(0, 0, 0));
        m_player.m_Local.m_iDefaultFOV = 90;
        m_player.m_Local.m_iFOV = 90;
        m_player.m_Local.m_iFOVStart = 90;
        C_BasePlayer::SetLocalPlayer(&m_player);
        Spewed().clear();
        m_previousSpew = SpewOutput_Set(Capture);
    }
    // The manager goes first, while its volumes and the particle system still exist. The console
    // variables and the wind are global and would carry over into the next test, and the local
    // player pointer must be cleared because it points at a member of this fixture.
    void TearDown() override {
        SpewOutput_Set(m_previousSpew);
        SnowFall_DestroyManager();
        for (VolumeEntity* v : m_volumes) v->NetworkRelease();
        m_volumes.clear();
        C_BasePlayer::SetLocalPlayer(nullptr);
        ClientLeafSystem()->LevelShutdownAfterEntities();
        r_SnowRayEnable.SetString("1");
        r_SnowFallSpeed.SetString("1.5");
        ResetEnvWind();
        g_pRenderView = nullptr;
        m_engine.trace.AttachEntityList(nullptr);
        g_pEngineTrace = nullptr;
        ParticleTest::TearDown();
    }

    // The entity joins the client entity list, so it is given back with NetworkRelease in TearDown
    // and not deleted. The leaf search sees it only once FileVolumes has run.
    VolumeEntity& Volume(const Vector& mins, const Vector& maxs) {
        auto* v = new VolumeEntity(mins, maxs);
        EXPECT_TRUE(v->InitClientOnly(nullptr, RENDER_GROUP_OPAQUE_ENTITY));
        m_volumes.push_back(v);
        return *v;
    }
    // Files the volumes in their leaves, as a frame's start does.
    static void FileVolumes() { ClientLeafSystem()->PreRender(); }
    // There is a manager only from the first RegisterSnowVolume until SnowFall_DestroyManager, so
    // a test has to register a volume before asking for it.
    static CSnowFallManager& Manager() {
        CSnowFallManager* m = SnowFallManager();
        EXPECT_NE(m, nullptr);
        return *m;
    }
    // Takes the front of the list, which relies on new particles being put in ahead of older ones.
    static SimpleParticle* Newest(CSnowFallManager& m) {
        const std::vector<Particle*> all = effecttest::ParticlesOf(&m.Emitter()->GetBinding());
        return all.empty() ? nullptr : static_cast<SimpleParticle*>(all.front());
    }
    Vector Eye() { return m_player.GetViewPoint(); }

    C_BasePlayer m_player;
    std::vector<VolumeEntity*> m_volumes;
    SpewOutputFunc m_previousSpew = nullptr;
};

TEST_F(SnowFallTest, AFlakeLivesExactlyUntilItWouldReachItsVolumesFloorAndTakesTheSettings) {
    RegisterSnowVolume(&Volume(Vector(-100, -100, 20), Vector(100, 100, 420)));
    CSnowFallManager& m = Manager();
    ASSERT_NE(m.Emitter(), nullptr);
    for (const char* fallSpeed : {"1.5", "2"}) {
        r_SnowFallSpeed.SetString(fallSpeed);
        const float scale = r_SnowFallSpeed.GetFloat();
        for (const float height : {420.0f, 250.0f, 21.0f}) {
            SCOPED_TRACE(testing::Message() << fallSpeed << " at " << height);
            // The flake is given its volume directly, so this test needs no search and no filing
            // in leaves.
            ASSERT_TRUE(m.CreateSnowFlake(Vector(0, 0, height), m.Volume(0)));
            const SimpleParticle* p = Newest(m);
            ASSERT_NE(p, nullptr);
            const float vz = p->m_vecVelocity.z;
            EXPECT_GE(vz, -35.0f * scale - 1e-3f);
            EXPECT_LE(vz, -25.0f * scale + 1e-3f);
            // Falling at its starting speed (plus the tenth), it meets the floor at z 20 as it dies.
            EXPECT_NEAR(height + (vz - 0.1f) * p->m_flDieTime, 20.0f, 1e-3f);
            EXPECT_LE(std::fabs(p->m_vecVelocity.x), 5.0f);
            EXPECT_EQ(p->m_uchColor[0], 150);
            EXPECT_EQ(p->m_uchColor[1], 175);
            EXPECT_EQ(p->m_uchColor[2], 200);
            EXPECT_EQ(p->m_uchStartAlpha, 25);
            EXPECT_EQ(p->m_uchEndAlpha, 255);
            EXPECT_EQ(p->m_uchStartSize, 1);
            EXPECT_EQ(p->m_uchEndSize, 0);
            EXPECT_EQ(p->m_iFlags, 1);
        }
    }
}

TEST_F(SnowFallTest, FlakesMeltInSolidsAndOtherwiseFallOn) {
    RegisterSnowVolume(&Volume(Vector(-500, -500, 0), Vector(500, 500, 500)));
    CSnowFallManager& m = Manager();
    m_engine.trace.AddWorldBox(Vector(100, 100, 0), Vector(200, 200, 300), 1);
    ASSERT_TRUE(m.CreateSnowFlake(Vector(150, 150, 200), m.Volume(0)));  // inside the solid
    ASSERT_TRUE(m.CreateSnowFlake(Vector(-150, -150, 200), m.Volume(0)));
    ParticleMgr()->Simulate(0.0f);  // a new effect's first step moves nothing
    // In 0.05 s a flake drops only two or three units, so the first is still deep inside the box
    // and the second is far from the floor. Neither can have died of age, which leaves the solid
    // as the reason one is gone.
    ParticleMgr()->Simulate(0.05f);
    const std::vector<Particle*> left = effecttest::ParticlesOf(&m.Emitter()->GetBinding());
    ASSERT_EQ(left.size(), 1u);
    EXPECT_LT(left[0]->m_Pos.x, 0.0f);
    EXPECT_LT(left[0]->m_Pos.z, 200.0f);
}

TEST_F(SnowFallTest, TheSearchWarnsOncePerTestWhenItReaches32VolumesAndLooksNoFurther) {
    struct Case {
        int32_t volumes;
        int32_t active;
        int32_t warnings;
    };
    // The warning comes on reaching 32, even when no volume is left out, so 32 warns just as 40
    // does and 31 does not.
    for (const Case c : {Case{31, 31, 0}, Case{32, 32, 1}, Case{40, 32, 1}}) {
        SCOPED_TRACE(c.volumes);
        // Volumes from the case before stay alive until TearDown, but a new manager counts only
        // those registered with it.
        SnowFall_DestroyManager();
        Spewed().clear();
        for (int32_t i = 0; i < c.volumes; ++i)
            RegisterSnowVolume(&Volume(Vector(100.0f + i * 10.0f, 0, 0), Vector(105.0f + i * 10.0f, 5, 5)));
        FileVolumes();
        CSnowFallManager& m = Manager();
        m.ClientThink();
        EXPECT_EQ(m.CurrentMode(), CSnowFallManager::kModeNear);
        EXPECT_EQ(m.ActiveVolumeCount(), c.active);
        // An active entry is an index into the manager's volume list. With 40 registered the last
        // one is 31, so the first 32 were kept and the other eight ignored.
        EXPECT_EQ(m.ActiveVolume(m.ActiveVolumeCount() - 1), m.ActiveVolumeCount() - 1) << "in list order";
        EXPECT_EQ(Warnings(), c.warnings);
        // The next frames reuse the search until its sixth of a second is up.
        m.ClientThink();
        EXPECT_EQ(Warnings(), c.warnings);
        // 0.2 s is longer than the sixth of a second between searches, so this think searches
        // again and gives its warning a second time. The short frame time is put back afterwards
        // for the next case.
        m_engine.globals.frametime = 0.2f;
        m.ClientThink();
        EXPECT_EQ(Warnings(), 2 * c.warnings);
        m_engine.globals.frametime = 0.01f;
    }
}

TEST_F(SnowFallTest, TheModeFollowsWhereTheEyeIsAgainstTheVolumes) {
    struct Case {
        const char* what;
        bool inside;   // a volume round the eye
        bool nearby;   // a volume in front, within the outside radius
        int32_t mode;
    };
    const Case cases[] = {
        {"inside and near others", true, true, CSnowFallManager::kModeInside},
        {"inside alone", true, false, CSnowFallManager::kModeInside},
        {"near", false, true, CSnowFallManager::kModeNear},
        {"nothing near", false, false, CSnowFallManager::kModeNone},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SnowFall_DestroyManager();
        const Vector eye = Eye();
        // Far behind the player and off the forward ray: never active.
        RegisterSnowVolume(&Volume(Vector(-6000, 3000, 0), Vector(-5900, 3100, 100)));
        // Being inside a volume wins over having one nearby, which the first case shows by
        // registering both. The mode then sets the spawning radius: 256 inside, 1024 near.
        if (c.inside) RegisterSnowVolume(&Volume(eye - Vector(50, 50, 50), eye + Vector(50, 50, 50)));
        if (c.nearby) RegisterSnowVolume(&Volume(Vector(300, -50, 0), Vector(400, 50, 100)));
        FileVolumes();
        CSnowFallManager& m = Manager();
        m.ClientThink();
        EXPECT_EQ(m.CurrentMode(), c.mode);
        if (c.mode == CSnowFallManager::kModeInside) {
            EXPECT_FLOAT_EQ(m.EmitRadius(), 256.0f);
        }
        if (c.mode == CSnowFallManager::kModeNear) {
            EXPECT_FLOAT_EQ(m.EmitRadius(), 1024.0f);
        }
        // Flakes come only where there is snow to make, inside its volumes.
        m_engine.globals.frametime = 0.1f;
        m_engine.globals.curtime += 1.0f;
        m.ClientThink();
        m_engine.globals.frametime = 0.01f;
        const std::vector<Particle*> flakes = effecttest::ParticlesOf(&m.Emitter()->GetBinding());
        if (c.mode == CSnowFallManager::kModeNone) {
            EXPECT_TRUE(flakes.empty());
        }
        if (c.mode == CSnowFallManager::kModeNear) {
            EXPECT_FALSE(flakes.empty()) << m.ActiveVolumeCount();
        }
        // A flake is checked against all the registered volumes and not just the active ones, so
        // it passes if any of them holds it.
        for (Particle* p : flakes) {
            bool inSome = false;
            for (int32_t i = 0; i < m.VolumeCount(); ++i) {
                const auto& v = m.Volume(i);
                inSome = inSome || (p->m_Pos.x >= v.mins.x && p->m_Pos.x <= v.maxs.x && p->m_Pos.z >= v.mins.z &&
                                    p->m_Pos.z <= v.maxs.z);
            }
            EXPECT_TRUE(inSome) << p->m_Pos.x << " " << p->m_Pos.z;
        }
    }
}

TEST_F(SnowFallTest, WithTheRaySwitchOffTheRaySpawnRunsWithoutARayHit) {
    // One huge volume round the player, found by the sphere, not the ray.
    RegisterSnowVolume(&Volume(Vector(-9000, -9000, -2000), Vector(9000, 9000, 2000)));
    FileVolumes();
    CSnowFallManager& m = Manager();
    const Vector eye = Eye();
    const Vector forward(1, 0, 0);
    // Called directly with a radius of 100, without a think, so the test controls both what the
    // search finds and whether its ray found anything.
    m.FindSnowVolumes(eye, 100.0f, eye, forward);
    ASSERT_EQ(m.ActiveVolumeCount(), 1);
    ASSERT_FALSE(m.RayFoundVolume());
    struct Case {
        const char* enable;
        size_t flakes;
    };
    // With the switch on, spawning needs a ray hit and the ten calls make nothing. With it off the
    // hit is not asked for and each call makes one flake.
    for (const Case c : {Case{"1", 0}, Case{"0", 10}}) {
        SCOPED_TRACE(c.enable);
        r_SnowRayEnable.SetString(c.enable);
        ParticleMgr()->Simulate(0.0f);
        const size_t before = effecttest::ParticlesOf(&m.Emitter()->GetBinding()).size();
        for (int32_t i = 0; i < 10; ++i) m.SpawnOnRay(100.0f, eye, forward);
        const std::vector<Particle*> flakes = effecttest::ParticlesOf(&m.Emitter()->GetBinding());
        ASSERT_EQ(flakes.size() - before, c.flakes);
        // New flakes stand at the front of the list, so the first ten are the ones just made.
        for (size_t i = 0; i < c.flakes; ++i) {
            // Along the ray from r to its length, 72 to 256 above the eye.
            const Vector& at = flakes[i]->m_Pos;
            // The start 100 units along the ray is spread by up to 256 to the side, so a flake may
            // lie as far as 156 units behind the eye.
            EXPECT_GE(at.x, eye.x + 100.0f - 256.0f);
            EXPECT_GE(at.z, eye.z + 72.0f);
            EXPECT_LE(at.z, eye.z + 256.0f);
        }
    }
}

TEST_F(SnowFallTest, OneManagerListsEachVolumeOnceAndItsEmitterOutlivesALevelEnd) {
    VolumeEntity& a = Volume(Vector(0, 0, 0), Vector(10, 10, 10));
    VolumeEntity& b = Volume(Vector(-30, 5, 2), Vector(-20, 40, 8));
    RegisterSnowVolume(&a);
    CSnowFallManager* first = SnowFallManager();
    // Registering the same entity again adds no second entry, which is why two volumes are counted
    // after three calls.
    RegisterSnowVolume(&a);
    RegisterSnowVolume(&b);
    CSnowFallManager& m = Manager();
    EXPECT_EQ(&m, first);
    EXPECT_EQ(m.VolumeCount(), 2);
    // The union takes the lowest minimum and highest maximum on each axis separately: x from the
    // second volume's -30 to the first's 10, y from 0 to 40. The emitter's bounds must match it,
    // since they cover the flakes of all the volumes.
    EXPECT_EQ(m.UnionMins(), Vector(-30, 0, 0));
    EXPECT_EQ(m.UnionMaxs(), Vector(10, 40, 10));
    EXPECT_EQ(m.Emitter()->GetBinding().BoundsMin(), Vector(-30, 0, 0));
    EXPECT_EQ(m.Emitter()->GetBinding().BoundsMax(), Vector(10, 40, 10));

    // The level ends: the manager's reference keeps its emitter whole.
    const int32_t effects = CParticleEffect::LiveCount();
    ParticleMgr()->RemoveAllEffects();
    EXPECT_EQ(CParticleEffect::LiveCount(), effects);
    // The particle manager has let go of its reference and only the snow manager's is left.
    // Destroying that manager drops the last one, which is when the count of live effects falls.
    EXPECT_EQ(m.Emitter()->GetRefCount(), 1);
    SnowFall_DestroyManager();
    EXPECT_EQ(SnowFallManager(), nullptr);
    EXPECT_EQ(CParticleEffect::LiveCount(), effects - 1);
    // TearDown makes this call once more after every test, so it has to accept that the manager is
    // already gone.
    SnowFall_DestroyManager();  // none left: nothing
    EXPECT_EQ(SnowFallManager(), nullptr);
}

}  // namespace
