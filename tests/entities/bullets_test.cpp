// Bullets through the host's trace world: spread and pellet boxes, damage
// gathering, water, tracers, the blood trail, impacts and decals, and the
// traces every entity uses.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "effects/dispatcheffect.h"
#include "effects/tempentssystem.h"
#include "entities/bullets.h"
#include "entities/c_basecombatcharacter.h"
#include "entities/c_basecombatweapon.h"
#include "entities/c_baseplayer.h"
#include "frame/cliententitylist.h"
#include "frame/engineinterfaces.h"
#include "frame/gamerules.h"
#include "frame/sharedutil.h"
#include "frame/takedamageinfo.h"
#include "frame/usercmd.h"
#include "game/ammodef_game.h"
#include "host/decalscript.h"
#include "host/fakeengine.h"
#include "lattice/convar.h"
#include "math/mathlib.h"
#include "render/decalemitter.h"
#include "support/effectcatcher.h"
#include "support/testsupport.h"
#include "testammodef.h"

namespace qmtest {
namespace {

// Fires shots from small test entities into the host's trace world and reads back what each shot
// left behind: traced rays, gathered damage, tracers, dispatched effects and placed decals. The
// base fixture points the engine globals at a fake engine, installs one kind of ammunition and
// single-player rules, and undoes this afterwards; two fixtures built on it add a pool of liquid
// and a target for decals. Random draws can be queued in advance, so spread and noise are worked
// out by hand and compared with the rays. The ray record, the gathered damage and the effect
// record build up from shot to shot, so a test that fires more than once clears what it is about
// to read.
struct TracerCall {
    Vector start;
    Vector end;
    int32_t type;
};

// Fires bullets and keeps every tracer it is asked to spawn; the base's
// tracer runs too, so its dispatch can be read.
class Shooter : public C_BaseEntity {
public:
    explicit Shooter(int32_t entityIndex) {
        index = entityIndex;
        ClientEntityList().AddNetworkableEntity(this, entityIndex);
    }
    void SpawnTracer(const Vector& start, const TraceResult& trace, int32_t tracerType) override {
        tracers.push_back(TracerCall{start, trace.endpos, tracerType});
        C_BaseEntity::SpawnTracer(start, trace, tracerType);
    }
    std::vector<TracerCall> tracers;
};

// Unlike Shooter, this one stops at recording and does not call the base's tracer, so firing it
// adds no "Tracer" effect through that path. Tests use it where a player's own rules matter: box
// traces, the command seed, the player damage and the eye offset of tracers.
class PlayerShooter : public C_BasePlayer {
public:
    explicit PlayerShooter(int32_t entityIndex) {
        index = entityIndex;
        ClientEntityList().AddNetworkableEntity(this, entityIndex);
    }
    void SpawnTracer(const Vector& start, const TraceResult& trace, int32_t tracerType) override {
        tracers.push_back(TracerCall{start, trace.endpos, tracerType});
    }
    std::vector<TracerCall> tracers;
};

// Something to be shot: it takes damage, may bleed, and keeps the decals
// placed on it.
class Target : public C_BaseEntity {
public:
    explicit Target(int32_t entityIndex) {
        index = entityIndex;
        ClientEntityList().AddNetworkableEntity(this, entityIndex);
        // Damage mode 0 would keep a hit from gathering any damage, as the test with the player
        // victim shows, so a target starts at 1.
        m_nDamageMode = 1;
    }
    int32_t GetBleedColor() override { return bleedColor; }
    int32_t GetSolidKind() const override { return solidKind; }
    void PlaceDecalAtTrace(const TraceResult& trace, const char* decalName) override {
        // The name is recorded before the base runs, so it is kept even when the base finds no
        // such decal and nothing reaches PlaceDecal below.
        decals.emplace_back(decalName);
        C_BaseEntity::PlaceDecalAtTrace(trace, decalName);
    }
    // Gives the pointer under which the target's boxes are added to the trace world and which
    // comes back as the entity of a hit, so tests can compare the two directly.
    IHandleEntity* Handle() { return static_cast<IClientUnknown*>(this); }
    void SetRenderModeForTest(uint8_t mode) { SetRenderStyle(mode); }

    // Decals that reached this entity: the temp entity's ray and decal.
    struct Placed {
        Vector rayStart, rayEnd;
        int32_t hitbox;
        int32_t decalIndex;
    };
    void PlaceDecal(const Vector& rayStart, const Vector& rayEnd, const Vector& centre, int32_t hitbox,
                    int32_t decalIndex, bool doTrace, TraceResult& trace, int32_t maxLodLevel) override {
        // Records the arguments as they came in and then lets the base do the real placing, so the
        // model renderer and engine effects still receive their decals.
        placed.push_back({rayStart, rayEnd, hitbox, decalIndex});
        C_BaseEntity::PlaceDecal(rayStart, rayEnd, centre, hitbox, decalIndex, doTrace, trace, maxLodLevel);
    }

    // With no blood colour the blood trail is skipped, so a plain target adds no trail rays to a
    // shot. Tests that want blood set the colour themselves.
    int32_t bleedColor = kBloodColorNone;
    int32_t solidKind = 2;
    std::vector<std::string> decals;
    std::vector<Placed> placed;
};

// A non-player that fires; keeps its tracers like Shooter.
class CharacterShooter : public C_BaseCombatCharacter {
public:
    void SpawnTracer(const Vector& start, const TraceResult& trace, int32_t tracerType) override {
        tracers.push_back(TracerCall{start, trace.endpos, tracerType});
    }
    std::vector<TracerCall> tracers;
};

// A weapon whose muzzle (attachment 1) is where the test puts it, or absent.
class MuzzleWeapon : public C_BaseCombatWeapon {
public:
    bool GetAttachmentPose(int32_t attachment, Vector& origin, QAngle& angles) override {
        // Returning false leaves origin and angles untouched, and the tracer then falls back to
        // the source of the shot.
        if (attachment != 1 || !hasMuzzle) return false;
        origin = muzzle;
        angles = QAngle();
        return true;
    }
    bool hasMuzzle = true;
    Vector muzzle;
};

// The rules decide where a tracer starts. With these, a plain entity's tracer leaves from the
// shot's source; under the multiplayer rules below it leaves from an attachment instead.
class SinglePlayerRules : public C_GameRules {
public:
    bool IsMultiplayerGame() override { return false; }
};
class MultiplayerRules : public C_MultiplayRules {};

class BulletsTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_pGlobals = &m_engine.globals;
        m_engine.globals.maxClients = 4;
        g_pEngineTrace = &m_engine.trace;
        g_pDebugOverlay = &m_engine.debugOverlay;
        g_pEngineEffects = &m_engine.engineEffects;
        g_pModelRender = &m_engine.modelRender;
        g_pModelInfo = &m_engine.modelInfo;
        g_pEngineRandom = &m_engine.random;
        // Draws that a test does not queue come from this seed, so they repeat from run to run.
        m_engine.random.SetSeed(7);
        m_rules = std::make_unique<SinglePlayerRules>();

        AmmoTypeEntry bullet{};
        bullet.nDamageType = 0x2;
        bullet.eTracerType = 1;
        bullet.flDamageForce = 1.0f;
        // Equal smallest and largest sizes leave a splash no room to vary, which is why the water
        // test can expect a scale of exactly 7.
        bullet.nMinSplashSize = 7;
        bullet.nMaxSplashSize = 7;
        m_bullet = m_ammo.Add("bullet", bullet);
        Install_AmmoDef(&m_ammo);

        // The gathered damage is global and outlives a test, so a target left from an earlier one
        // must be dropped before anything is fired.
        ResetMultiDamage();
        m_effects.Clear();
        // Effects fired at an origin reach only a local player.
        C_BasePlayer::SetLocalPlayer(&m_viewer);
        Decals().Shutdown();
        // The prediction seed is shared by all entities, so each test starts without a command;
        // only the seed test sets one.
        C_BaseEntity::SeedPredictionRandom(nullptr);
    }
    // Undoes SetUp while the fake engine still exists, since members are destroyed after this
    // returns. The rules, the ammunition and the decal lists go first and the engine pointers
    // last, so the earlier steps still run with the engine in place.
    void TearDown() override {
        C_BasePlayer::SetLocalPlayer(nullptr);
        m_rules.reset();
        Install_AmmoDef(nullptr);
        Decals().Shutdown();
        g_pFileSystem = nullptr;
        // The path stays empty unless LoadOneDecal ran, and then there is no directory to remove.
        if (!m_sandbox.empty()) std::filesystem::remove_all(m_sandbox);
        // Console variables belong to the whole process, so those that tests change go back to the
        // values the other tests count on.
        r_visualizetraces.SetIntValue(0);
        r_drawmodeldecals.SetIntValue(1);
        ai_shot_bias_min.SetString("-1.0");
        ai_shot_bias_max.SetString("1.0");
        g_pGlobals = nullptr;
        g_pEngineTrace = nullptr;
        g_pDebugOverlay = nullptr;
        g_pEngineEffects = nullptr;
        g_pModelRender = nullptr;
        g_pModelInfo = nullptr;
        g_pEngineRandom = nullptr;
    }

    static CDecalEmitterSystem& Decals() { return *static_cast<CDecalEmitterSystem*>(decalsystem()); }

    // The module's decal lists from a script of one list with one material,
    // numbered by the engine as a level start does; the material's index.
    int32_t LoadOneDecal(const char* list, const char* material) {
        // The random suffix keeps runs that share the temporary directory apart. TearDown removes
        // the directory again.
        m_sandbox = std::filesystem::temp_directory_path() /
                    ("qm_bulletdecals_" + std::to_string(std::random_device()()));
        m_engine.fileSystem.SetRoot(m_sandbox.string());
        g_pFileSystem = &m_engine.fileSystem;
        const std::string script =
            std::string("decals { \"") + list + "\" { \"" + material + "\" \"1\" } TranslationData { } }";
        EXPECT_TRUE(host::WriteDecalScript(m_sandbox.string(), script.c_str()));
        // Numbers the engine gave out before, so the index is not a default.
        m_engine.engineEffects.AddDecal("decals/earlier1");
        m_engine.engineEffects.AddDecal("decals/earlier2");
        // The lists must be loaded before the level start numbers their materials, and both
        // earlier decals must already be in. They take 0 and 1, so the one material of the script
        // gets 2.
        Decals().LoadDecalsFromScript(CDecalEmitterSystem::kScriptFile);
        Decals().LevelInitBeforeEntities();
        return m_engine.engineEffects.DecalIndexOf(material);
    }

    // Builds a shot with a spread of 0.1 to each side and no tracer frequency. Damage is left as
    // the structure sets it, so tests that look at damage or tracers fill those fields in.
    BulletShotInfo Shot(int32_t shots, const Vector& from, const Vector& direction) const {
        BulletShotInfo info;
        info.m_iShots = shots;
        info.m_vecSrc = from;
        info.m_vecDirShooting = direction;
        info.m_vecSpread = Vector(0.1f, 0.1f, 0.0f);
        info.m_flDistance = 1000.0f;
        info.m_iAmmoType = m_bullet;
        info.m_iTracerFreq = 0;
        return info;
    }
    // The spread the default bias gives for four pinned draws r1..r4.
    static Vector SpreadFor(const Vector& direction, float r1, float r2, float r3, float r4) {
        Vector right;
        Vector up;
        Vector_BasisFromForward(direction, right, up);
        const float x = r2 * 0.5f + r1 * 0.5f;  // bias 1: b = 1, flatness 0.5
        const float y = r4 * 0.5f + r3 * 0.5f;
        // The sum is not scaled back to unit length. Draws of 0.5, 0.5, -0.5, -0.5 give x = 0.5
        // and y = -0.5, so the aim is moved by 0.05 along right and -0.05 along up.
        return direction + right * (x * 0.1f) + up * (y * 0.1f);
    }
    // Values are handed out in the order queued. A bullet uses four for each try at a spread, two
    // for x and two for y, so the count and order must match the tries a test expects.
    void Pin(std::initializer_list<float> values) {
        for (float v : values) m_engine.random.QueueFloat(v);
    }
    // Holds the rays traced since the last Forget, including those of earlier shots in the same
    // test.
    const std::vector<host::TraceWorld::TracedRay>& Rays() const { return m_engine.trace.TracedRays(); }
    static void ExpectNear(const Vector& a, const Vector& b, float tolerance = 1e-3f) {
        EXPECT_NEAR(a.x, b.x, tolerance);
        EXPECT_NEAR(a.y, b.y, tolerance);
        EXPECT_NEAR(a.z, b.z, tolerance);
    }
    int32_t Dispatched(const char* name) const { return m_effects.CountOf(name); }
    const EffectCatcher::Call* LastDispatched(const char* name) const { return m_effects.LastOf(name); }

    // Declared first and therefore destroyed last, so the viewer, the effect catcher, the rules
    // and the ammunition below never outlive the engine.
    host::FakeEngine m_engine;
    C_BasePlayer m_viewer;
    // The blood burst is caught too: its droplets probe the world with traces
    // of their own, which are not the shot's.
    EffectCatcher m_effects{"Impact",        "RagdollImpact", "Tracer",
                            "gunshotsplash", "CustomImpact",  "BloodImpact"};
    std::filesystem::path m_sandbox;
    std::unique_ptr<C_GameRules> m_rules;
    TestAmmoDef m_ammo;
    // Stays -1 until SetUp adds the ammunition. The same value serves as the undefined type in the
    // test of that case.
    int32_t m_bullet = -1;
};

// ---- Direction and shape of each bullet ----

TEST_F(BulletsTest, FirstAlongAimAppliesOnlyToTheFirstOfSeveralBullets) {
    Shooter shooter(1);
    const Vector aim(1, 0, 0);
    const Vector spread = SpreadFor(aim, 0.5f, 0.5f, -0.5f, -0.5f);

    // One bullet with the flag still spreads.
    BulletShotInfo one = Shot(1, Vector(0, 0, 0), aim);
    one.m_nFlags = kShotFirstAlongAim;
    Pin({0.5f, 0.5f, -0.5f, -0.5f});
    shooter.ShootBullets(one);
    ASSERT_EQ(Rays().size(), 1u);
    ExpectNear(Rays()[0].ray.delta, spread * 1000.0f);
    EXPECT_EQ(Rays()[0].mask, kMaskShot);

    // Of two, the first goes exactly along the aim and the second spreads.
    m_engine.trace.Forget();
    BulletShotInfo two = Shot(2, Vector(0, 0, 0), aim);
    two.m_nFlags = kShotFirstAlongAim;
    // Four values are enough for two bullets because the first, going straight along the aim,
    // draws none. Had it used them up, the second would not match the expected spread.
    Pin({0.5f, 0.5f, -0.5f, -0.5f});
    shooter.ShootBullets(two);
    ASSERT_EQ(Rays().size(), 2u);
    EXPECT_EQ(Rays()[0].ray.delta, Vector(1000, 0, 0));
    ExpectNear(Rays()[1].ray.delta, spread * 1000.0f);
}

TEST_F(BulletsTest, NegativeBiasFoldsDrawsTowardsTheEdge) {
    Shooter shooter(1);
    // Bias 1 over a range -1..-0.5 gives b = -0.5, flatness 0.25: the draw
    // (0.2, -0.2) becomes (0.8, -0.8), outside the disc, and is drawn again.
    ai_shot_bias_min.SetString("-1.0");
    ai_shot_bias_max.SetString("-0.5");
    // The two draws of each pair are equal, so the flatness weights cannot change their blend: 0.2
    // with 0.2 is 0.2 at any weighting. The first try gives 0.8 * 0.8 + 0.8 * 0.8 = 1.28, more
    // than 1, and is refused; the second gives 0.4 * 0.4 + 0.1 * 0.1 = 0.17 and is kept.
    Pin({0.2f, 0.2f, -0.2f, -0.2f, 0.6f, 0.6f, 0.9f, 0.9f});
    shooter.ShootBullets(Shot(1, Vector(0, 0, 0), Vector(1, 0, 0)));
    ASSERT_EQ(Rays().size(), 1u);
    // Second draw: x = 0.6 folds to 0.4, y = 0.9 to 0.1.
    Vector right;
    Vector up;
    Vector_BasisFromForward(Vector(1, 0, 0), right, up);
    // The folded values 0.4 and 0.1 are scaled by the spread of 0.1, which leaves 0.04 along right
    // and 0.01 along up.
    ExpectNear(Rays()[0].ray.delta, (Vector(1, 0, 0) + right * 0.04f + up * 0.01f) * 1000.0f);
    // Two tries of four draws each, which shows that the refused try was followed by exactly one
    // more.
    EXPECT_EQ(m_engine.random.FloatDraws(), 8);
}

TEST_F(BulletsTest, ExtremeBiasFromTheServerEndsTheSpreadLoopAndFiresStraight) {
    Shooter shooter(1);
    // Equal ends make the range zero wide, so the bias is 1e30 whatever the ammunition asks for.
    // Blended with weights of that size, the draws land far outside the disc.
    ai_shot_bias_min.SetString("1e30");
    ai_shot_bias_max.SetString("1e30");
    shooter.ShootBullets(Shot(1, Vector(0, 0, 0), Vector(0, 1, 0)));
    ASSERT_EQ(Rays().size(), 1u);
    // Once the tries run out the offset is dropped altogether, so the ray equals the aim exactly
    // and needs no tolerance.
    EXPECT_EQ(Rays()[0].ray.delta, Vector(0, 1000, 0));
    EXPECT_EQ(m_engine.random.FloatDraws(), 400);  // 100 tries of four draws
}

TEST_F(BulletsTest, PlayersTraceEveryOddBulletOfSeveralAsABox) {
    PlayerShooter player(1);
    player.ShootBullets(Shot(4, Vector(0, 0, 0), Vector(1, 0, 0)));
    ASSERT_EQ(Rays().size(), 4u);
    for (int32_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const RaySweep& ray = Rays()[i].ray;
        EXPECT_EQ(Rays()[i].mask, kMaskShot);
        // Bullets are counted from 0, so of four the second and the fourth are swept as boxes
        // reaching 3 units to each side.
        if (i % 2 == 1) {
            EXPECT_EQ(ray.extents, Vector(3, 3, 3));
            EXPECT_EQ(ray.isRay, 0);
        } else {
            EXPECT_EQ(ray.extents, Vector(0, 0, 0));
            EXPECT_EQ(ray.isRay, 1);
        }
    }

    // A single bullet of a player, and several of any other entity, are lines.
    m_engine.trace.Forget();
    player.ShootBullets(Shot(1, Vector(0, 0, 0), Vector(1, 0, 0)));
    Shooter other(2);
    other.ShootBullets(Shot(3, Vector(0, 0, 0), Vector(1, 0, 0)));
    // One ray from the player's single bullet and three from the other entity.
    ASSERT_EQ(Rays().size(), 4u);
    for (const auto& traced : Rays()) EXPECT_EQ(traced.ray.isRay, 1);
}

TEST_F(BulletsTest, PlayerSpreadRepeatsForTheSameCommandSeed) {
    PlayerShooter player(1);
    CUserCmd command;
    // Fires three bullets under the given command seed and returns their ray deltas in order.
    // Forgetting the older rays first keeps each result to its own three, so whole firings can be
    // compared.
    auto fire = [&](int32_t seed) {
        command.seed = seed;
        C_BaseEntity::SeedPredictionRandom(&command);
        m_engine.trace.Forget();
        player.ShootBullets(Shot(3, Vector(0, 0, 0), Vector(1, 0, 0)));
        std::vector<Vector> deltas;
        for (const auto& traced : Rays()) deltas.push_back(traced.ray.delta);
        return deltas;
    };
    const std::vector<Vector> first = fire(41);
    RandomFloat();  // the stream moves on between the firings
    EXPECT_EQ(fire(41), first);
    // Only the low byte of the seed counts.
    EXPECT_EQ(fire(41 + 256), first);
    EXPECT_NE(fire(42), first);
    // Each bullet re-seeds with the next seed, so bullets differ.
    EXPECT_NE(first[0], first[1]);
}

// ---- Damage ----

TEST_F(BulletsTest, HitGathersMultiDamageWithTheGibBitByAmount) {
    struct Case {
        int32_t damage;
        int32_t bit;
        int32_t otherBit;
    };
    // The amounts sit on both sides of the step: 16 is still marked with 0x1000 and 17 is the
    // first to carry 0x2000. The other bit must be absent in each case.
    const Case cases[] = {{17, 0x2000, 0x1000}, {16, 0x1000, 0x2000}, {1, 0x1000, 0x2000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.damage);
        Shooter shooter(1);
        Target target(2);
        m_engine.trace.AddEntityBox(target.Handle(), Vector(90, -10, -10), Vector(110, 10, 10), 0x1);
        BulletShotInfo info = Shot(1, Vector(0, 0, 0), Vector(1, 0, 0));
        // Without spread the bullet runs along the x axis, through the middle of the target's box,
        // whatever the random draws are.
        info.m_vecSpread = Vector(0, 0, 0);
        info.m_iDamage = c.damage;
        shooter.ShootBullets(info);

        EXPECT_EQ(g_MultiDamage.GetTarget(), &target);
        EXPECT_EQ(g_MultiDamage.GetAttacker(), &shooter);
        EXPECT_EQ(g_MultiDamage.GetInflictor(), &shooter);
        EXPECT_EQ(g_MultiDamage.m_flDamage, static_cast<float>(c.damage));
        EXPECT_NE(g_MultiDamage.m_bitsDamageType & c.bit, 0);
        EXPECT_EQ(g_MultiDamage.m_bitsDamageType & c.otherBit, 0);
        EXPECT_NE(g_MultiDamage.m_bitsDamageType & 0x2, 0);  // the ammunition's type
        EXPECT_EQ(g_MultiDamage.m_iAmmoType, m_bullet);
        // The push follows the ammunition's force factor and the scale.
        EXPECT_GT(g_MultiDamage.m_vecDamageForce.x, 0.0f);
        // The shooter and target end with each pass, while the trace world and the gathered damage
        // live on. Both must let go of them here, and the reset also keeps one case's damage out
        // of the next.
        m_engine.trace.RemoveBoxesOf(target.Handle());
        ResetMultiDamage();
    }
}

TEST_F(BulletsTest, PlayersTakeThePlayerDamageAndTargetsWithoutDamageModeGatherNothing) {
    Shooter shooter(1);
    PlayerShooter victim(2);
    // PlayerShooter, unlike Target, does not set a damage mode itself, and without one the first
    // shot would gather nothing.
    victim.m_nDamageMode = 1;
    IHandleEntity* victimHandle = static_cast<IClientUnknown*>(&victim);
    m_engine.trace.AddEntityBox(victimHandle, Vector(90, -10, -10), Vector(110, 10, 10), 0x1);
    BulletShotInfo info = Shot(1, Vector(0, 0, 0), Vector(1, 0, 0));
    info.m_vecSpread = Vector(0, 0, 0);
    // The two amounts differ so that the total tells which was used: 40 for a player, where 5
    // would mean the ordinary damage.
    info.m_iDamage = 5;
    info.m_iPlayerDamage = 40;
    shooter.ShootBullets(info);
    EXPECT_EQ(g_MultiDamage.GetTarget(), &victim);
    EXPECT_EQ(g_MultiDamage.m_flDamage, 40.0f);

    ResetMultiDamage();
    // The same shot still meets the same box; only the damage mode has changed, so the empty
    // result comes from the mode and not from a miss.
    victim.m_nDamageMode = 0;
    shooter.ShootBullets(info);
    EXPECT_EQ(g_MultiDamage.GetTarget(), nullptr);
    EXPECT_EQ(g_MultiDamage.m_flDamage, 0.0f);
    m_engine.trace.RemoveBoxesOf(victimHandle);
}

TEST_F(BulletsTest, UndefinedAmmoTypeStopsAfterTheFirstTrace) {
    Shooter shooter(1);
    Target target(2);
    m_engine.trace.AddEntityBox(target.Handle(), Vector(90, -50, -50), Vector(110, 50, 50), 0x1);
    BulletShotInfo info = Shot(3, Vector(0, 0, 0), Vector(1, 0, 0));
    info.m_iAmmoType = -1;
    info.m_iDamage = 10;
    // A frequency of 1 asks for a tracer with each bullet, so the empty tracer list below shows
    // that the shot ended before its tracer step.
    info.m_iTracerFreq = 1;
    SpewCapture spew;
    shooter.ShootBullets(info);
    // Three bullets were asked for. A single ray means that the undefined type ends the whole
    // call, not just the bullet that met it.
    EXPECT_EQ(Rays().size(), 1u);
    EXPECT_EQ(spew.AllText(), "ERROR: Undefined ammo type!\n");
    EXPECT_EQ(g_MultiDamage.GetTarget(), nullptr);
    EXPECT_TRUE(shooter.tracers.empty());
    m_engine.trace.RemoveBoxesOf(target.Handle());
}

// ---- Water ----

class BulletsWaterTest : public BulletsTest {
protected:
    // A target standing in a pool, shot from above.
    void Build(int32_t contents) {
        m_shooter = std::make_unique<Shooter>(1);
        m_target = std::make_unique<Target>(2);
        // The surface lies at z = 50 and the top of the target at z = 10. A shot straight down
        // from z = 200 therefore splashes at 50 and hits the target at 10, below the surface.
        m_engine.trace.AddVolume(Vector(-100, -100, -100), Vector(100, 100, 50), contents);
        m_engine.trace.AddEntityBox(m_target->Handle(), Vector(-10, -10, -10), Vector(10, 10, 10), 0x1);
    }
    // The boxes go before the target they point to, and both entities go before the base fixture
    // clears the engine pointers. The target is missing if a test never called Build.
    void TearDown() override {
        if (m_target) m_engine.trace.RemoveBoxesOf(m_target->Handle());
        m_target.reset();
        m_shooter.reset();
        BulletsTest::TearDown();
    }
    BulletShotInfo Down(uint32_t flags) const {
        BulletShotInfo info = Shot(1, Vector(0, 0, 200), Vector(0, 0, -1));
        info.m_vecSpread = Vector(0, 0, 0);
        info.m_iDamage = 10;
        info.m_nFlags = flags;
        info.m_iTracerFreq = 1;
        return info;
    }
    std::unique_ptr<Shooter> m_shooter;
    std::unique_ptr<Target> m_target;
};

TEST_F(BulletsWaterTest, NoDamageInWaterStillSplashesAndCountsForTracers) {
    Build(0x20);
    m_shooter->ShootBullets(Down(kShotNoDamageInWater));
    // The target stands in the line of fire below the surface, so only the flag can have kept the
    // damage away.
    EXPECT_EQ(g_MultiDamage.GetTarget(), nullptr);
    EXPECT_EQ(m_shooter->tracers.size(), 1u);
    EXPECT_EQ(Dispatched("Impact"), 0);
    EXPECT_EQ(Dispatched("RagdollImpact"), 0);

    const EffectCatcher::Call* splash = LastDispatched("gunshotsplash");
    ASSERT_NE(splash, nullptr);
    ExpectNear(splash->data.m_vOrigin, Vector(0, 0, 50));
    EXPECT_EQ(splash->data.m_vNormal, Vector(0, 0, 1));
    // Both splash sizes of the ammunition are 7, so the scale is certain.
    EXPECT_EQ(splash->data.m_flScale, 7.0f);
    EXPECT_EQ(splash->data.m_fFlags, 0);  // water, not slime

    // The water test traces with the liquid bits added.
    bool waterTrace = false;
    // One ray with the liquid mask is enough. The shot's main trace uses the plain mask, so not
    // all rays would match.
    for (const auto& traced : Rays()) waterTrace |= traced.mask == kMaskShotWater;
    EXPECT_TRUE(waterTrace);
}

TEST_F(BulletsWaterTest, SlimeSplashCarriesFlagOne) {
    Build(0x10);
    m_shooter->ShootBullets(Down(kShotNoDamageInWater));
    const EffectCatcher::Call* splash = LastDispatched("gunshotsplash");
    ASSERT_NE(splash, nullptr);
    EXPECT_EQ(splash->data.m_fFlags, 1);
}

TEST_F(BulletsWaterTest, DamageThroughWaterShowsARagdollImpactUnlessImpactsAreAsked) {
    Build(0x20);
    m_shooter->ShootBullets(Down(0));
    EXPECT_EQ(g_MultiDamage.GetTarget(), m_target.get());
    const EffectCatcher::Call* ragdoll = LastDispatched("RagdollImpact");
    ASSERT_NE(ragdoll, nullptr);
    // The effect is placed on the target's top face, at z = 10, and not at the water's surface,
    // while its start is the muzzle.
    ExpectNear(ragdoll->data.m_vOrigin, Vector(0, 0, 10));
    EXPECT_EQ(ragdoll->data.m_vStart, Vector(0, 0, 200));
    EXPECT_EQ(Dispatched("Impact"), 0);

    // Drops the first shot's ragdoll impact, which would otherwise still be counted when the
    // second shot is checked.
    m_effects.Clear();
    m_shooter->ShootBullets(Down(kShotWaterImpactEffects));
    EXPECT_EQ(Dispatched("RagdollImpact"), 0);
    EXPECT_EQ(Dispatched("Impact"), 1);
}

// ---- Tracers ----

TEST_F(BulletsTest, TracerFrequencyCountsOnAcrossCalls) {
    Shooter shooter(1);
    BulletShotInfo info = Shot(1, Vector(0, 0, 0), Vector(1, 0, 0));
    info.m_iTracerFreq = 3;
    std::vector<int32_t> withTracer;
    for (int32_t call = 0; call < 10; ++call) {
        const size_t before = shooter.tracers.size();
        shooter.ShootBullets(info);
        if (shooter.tracers.size() != before) withTracer.push_back(call);
    }
    // One bullet per call: every third call has a tracer, wherever the
    // module-wide count stood at the start.
    ASSERT_GE(withTracer.size(), 3u);
    // A period of 3 over ten calls gives four tracers if the first falls on call 0 (0, 3, 6, 9)
    // and three if it falls on call 1 or 2 (1, 4, 7 or 2, 5, 8).
    ASSERT_LE(withTracer.size(), 4u);
    EXPECT_LT(withTracer[0], 3);
    for (size_t i = 1; i < withTracer.size(); ++i) EXPECT_EQ(withTracer[i] - withTracer[i - 1], 3);
    EXPECT_EQ(shooter.tracers[0].type, 1);  // the ammunition's tracer kind

    // Several bullets in one call take their places in the same count.
    const int32_t next = withTracer.back() + 3 - 10;  // calls still to go before the next tracer
    // If the last tracer came at call 8, next is 8 + 3 - 10 = 1: one bullet goes without and the
    // second has the tracer, so two shots are asked for. After a tracer at call 9 it would be
    // three shots, after call 7 just one.
    info.m_iShots = next + 1;
    const size_t before = shooter.tracers.size();
    shooter.ShootBullets(info);
    EXPECT_EQ(shooter.tracers.size(), before + 1);
}

TEST_F(BulletsTest, TracerStartsFromTheShotOrInFrontOfAPlayersEye) {
    Shooter shooter(1);
    BulletShotInfo info = Shot(1, Vector(5, 6, 7), Vector(1, 0, 0));
    info.m_iTracerFreq = 1;
    shooter.ShootBullets(info);
    ASSERT_EQ(shooter.tracers.size(), 1u);
    EXPECT_EQ(shooter.tracers[0].start, Vector(5, 6, 7));

    PlayerShooter player(2);
    player.SetEyeAngles(QAngle(0, 90, 0));  // forward +y, right +x
    player.ShootBullets(info);
    ASSERT_EQ(player.tracers.size(), 1u);
    // The offset follows the eyes and not the bullet, which flies along +x. From the shot's source
    // the start moves 16 units forward (+y), 2 to the right (+x) and 4 down.
    ExpectNear(player.tracers[0].start, Vector(5 + 2, 6 + 16, 7 - 4));
}

TEST_F(BulletsTest, ACharactersTracerLeavesFromItsActiveWeaponsMuzzle) {
    // These two are networked entities made with new, and NetworkRelease at the end of the test
    // gives them up; Shooter and Target live on the stack instead.
    auto* shooter = new CharacterShooter;
    auto* weapon = new MuzzleWeapon;
    ASSERT_TRUE(shooter->InitNetworked(1, 1));
    ASSERT_TRUE(weapon->InitNetworked(2, 1));
    // Placed well away from the shot's source at (5, 6, 7), so the start of the tracer shows which
    // of the two was used.
    weapon->muzzle = Vector(40, 50, 60);
    BulletShotInfo info = Shot(1, Vector(5, 6, 7), Vector(1, 0, 0));
    info.m_iTracerFreq = 1;
    struct Case {
        const char* what;
        bool held;
        bool hasMuzzle;
        Vector start;
    } cases[] = {
        {"weapon with a muzzle", true, true, Vector(40, 50, 60)},
        {"weapon without attachment 1", true, false, Vector(5, 6, 7)},
        {"no weapon in hand", false, true, Vector(5, 6, 7)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // An empty handle stands for no weapon in hand. That case keeps the muzzle available, so
        // the fallback to the source can only come from the missing weapon.
        shooter->m_hActiveWeapon = c.held ? weapon->GetOwnHandle() : EHandle();
        weapon->hasMuzzle = c.hasMuzzle;
        shooter->tracers.clear();
        shooter->ShootBullets(info);
        ASSERT_EQ(shooter->tracers.size(), 1u);
        EXPECT_EQ(shooter->tracers[0].start, c.start);
    }
    weapon->NetworkRelease();
    shooter->NetworkRelease();
}

TEST_F(BulletsTest, MultiplayerTracerLeavesFromTheWeaponAttachment) {
    // Constructing the rules is all it takes to put them in force, as no other call hands them
    // over. The new object is built before the assignment destroys the single-player one.
    m_rules = std::make_unique<MultiplayerRules>();
    Shooter shooter(1);
    BulletShotInfo info = Shot(1, Vector(5, 6, 7), Vector(1, 0, 0));
    info.m_iTracerFreq = 1;
    shooter.ShootBullets(info);
    ASSERT_EQ(shooter.tracers.size(), 1u);
    EXPECT_EQ(shooter.tracers[0].start, Vector(999, 999, 999));

    const EffectCatcher::Call* tracer = LastDispatched("Tracer");
    ASSERT_NE(tracer, nullptr);
    // The attachment number takes the place of the start's x, so (999, 999, 999) arrives as (1,
    // 999, 999), and the flag tells the receiver to read it that way.
    EXPECT_EQ(tracer->data.m_vStart, Vector(1, 999, 999));
    EXPECT_EQ(tracer->data.m_fFlags, 2);  // from an attachment, no whiz
    EXPECT_EQ(tracer->data.m_hEntity, shooter.GetOwnHandle());
}

TEST_F(BulletsTest, TracerKindChoosesWhizOrNothing) {
    struct Case {
        int32_t type;
        int32_t dispatched;
        int32_t flags;
    };
    // Kind 1 dispatches a plain tracer and kind 4 one with the whiz flag, while kinds 2 and 0
    // dispatch nothing.
    const Case cases[] = {{1, 1, 0}, {4, 1, 1}, {2, 0, 0}, {0, 0, 0}};
    Shooter shooter(1);
    TraceResult trace;
    trace.endpos = Vector(10, 0, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        m_effects.Clear();
        shooter.SpawnTracer(Vector(1, 2, 3), trace, c.type);
        ASSERT_EQ(Dispatched("Tracer"), c.dispatched);
        // With nothing dispatched there is no call to read, and the last one would be null.
        if (!c.dispatched) continue;
        const EffectCatcher::Call* r = LastDispatched("Tracer");
        EXPECT_EQ(r->data.m_fFlags, c.flags);  // single player: no attachment
        EXPECT_EQ(r->data.m_vStart, Vector(1, 2, 3));
        EXPECT_EQ(r->data.m_vOrigin, Vector(10, 0, 0));
    }
}

// ---- Blood trail ----

TEST_F(BulletsTest, BloodTrailTracesByDamageAndReachesByType) {
    struct Case {
        float damage;
        int32_t type;
        int32_t color;
        size_t lines;
        float length;
    };
    // The number of lines grows in steps with the damage: 1 at 5 and still at 9.5, 2 at 15, 4 at
    // 30. The added high bit stretches the reach from 172 to 384. No damage, type 0x8, sparks and
    // no colour each leave no trail.
    const Case cases[] = {
        {5, 0x2, kBloodColorRed, 1, 172},   {15, 0x2, kBloodColorRed, 2, 172},
        {30, 0x2, kBloodColorRed, 4, 172},  {9.5f, 0x2000002, kBloodColorRed, 1, 384},
        {0, 0x2, kBloodColorRed, 0, 0},     {30, 0x8, kBloodColorRed, 0, 0},
        {30, 0x2, kBloodColorSparks, 0, 0}, {30, 0x2, kBloodColorNone, 0, 0},
    };
    Target target(2);
    TraceResult hit;
    hit.startpos = Vector(0, 0, 0);
    hit.endpos = Vector(100, 0, 0);
    hit.fraction = 0.5f;
    hit.entity = target.Handle();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.damage);
        target.bleedColor = c.color;
        m_engine.trace.Forget();
        // A line takes three noise values, so twelve cover the largest case of four lines.
        for (int32_t i = 0; i < 12; ++i) Pin({0.0f});  // no noise
        CTakeDamageInfo info(&target, &target, c.damage, c.type);
        target.ApplyShotHit(info, Vector(1, 0, 0), hit);
        // Cases with fewer than four lines leave zeros queued, and these must not reach the draws
        // of the next case.
        m_engine.random.ClearQueue();
        // The trail's own traces: sparks drawn for the sparks colour probe
        // the world around them with traces of their own.
        std::vector<host::TraceWorld::TracedRay> trail;
        for (const auto& traced : Rays())
            if (traced.mask == 0x4003u) trail.push_back(traced);
        ASSERT_EQ(trail.size(), c.lines);
        for (const auto& traced : trail) {
            EXPECT_EQ(traced.ray.start, Vector(100, 0, 0));
            // Without noise the line carries straight on in the shot's direction, from the point
            // of the hit to the full reach.
            ExpectNear(traced.ray.delta, Vector(c.length, 0, 0));
        }
    }
}

TEST_F(BulletsTest, BloodTrailHitPlacesBloodOnTheWallBehind) {
    // Blood traces do not hit non-brush entities, so the wall is the world's.
    Target world(0);
    Target target(2);
    target.bleedColor = kBloodColorRed;
    // With the list attached, a hit on a world box is reported as the entity at index 0, which is
    // the Target named world above. It is detached at the end, as the trace world should not keep
    // it.
    m_engine.trace.AttachEntityList(&ClientEntityList());
    // The near face is 50 units behind the hit at x = 100, well within the trail's reach of 172.
    m_engine.trace.AddWorldBox(Vector(150, -50, -50), Vector(160, 50, 50), 0x1);
    TraceResult hit;
    hit.endpos = Vector(100, 0, 0);
    hit.fraction = 0.5f;
    hit.entity = target.Handle();
    Pin({0.05f, -0.05f, 0.0f});
    target.ApplyShotHit(CTakeDamageInfo(&target, &target, 5.0f, 0x2), Vector(1, 0, 0), hit);
    EXPECT_EQ(world.decals, std::vector<std::string>{"Blood"});
    EXPECT_TRUE(target.decals.empty());
    // The noise bent the line: d = (-0.95, -0.05, 0).
    ASSERT_EQ(Rays().size(), 1u);
    // The trail runs along -d for 172 units, which gives (163.4, 8.6, 0). It crosses the wall's
    // face at x = 150 only about 2.6 units to the side.
    ExpectNear(Rays()[0].ray.delta, Vector(0.95f * 172, 0.05f * 172, 0));
    m_engine.trace.AttachEntityList(nullptr);
}

// ---- Impacts and decals ----

TEST_F(BulletsTest, ImpactAtTraceDispatchesWithTheHitEntity) {
    Target target(2);
    TraceResult trace;
    trace.startpos = Vector(1, 2, 3);
    trace.endpos = Vector(4, 5, 6);
    trace.surfaceProps = 12;
    trace.hitbox = 3;
    trace.entity = target.Handle();
    // A null name stands for the usual "Impact" effect. The named call after it goes out under its
    // own name, so the last "Impact" is still this one.
    target.ShowImpactAtTrace(trace, 0x2, nullptr);
    target.ShowImpactAtTrace(trace, 0x2, "CustomImpact");
    const EffectCatcher::Call* impact = LastDispatched("Impact");
    ASSERT_NE(impact, nullptr);
    EXPECT_EQ(impact->data.m_vOrigin, Vector(4, 5, 6));
    EXPECT_EQ(impact->data.m_vStart, Vector(1, 2, 3));
    EXPECT_EQ(impact->data.m_nSurfaceProp, 12);
    EXPECT_EQ(impact->data.m_nDamageType, 0x2);
    EXPECT_EQ(impact->data.m_nHitBox, 3);
    EXPECT_EQ(impact->data.m_hEntity, target.GetOwnHandle());
    EXPECT_EQ(Dispatched("CustomImpact"), 1);
}

TEST_F(BulletsTest, PickDamageDecalByRenderModeMaterialAndType) {
    struct Case {
        uint8_t renderMode;
        int32_t damageType;
        int32_t material;
        const char* decal;
    };
    // Render modes 4 and 1 decide the decal on their own; modes 0 and 2 go on to the damage type
    // and material. Type 0x4 on material 67 gives the cut, but 0x6 on the same material does not,
    // so holding the 0x4 bit among others is not enough.
    const Case cases[] = {
        {4, 0x4, 71, ""},          {1, 0x2, 71, "BulletProof"},     {0, 0x2, 71, "Impact.Concrete"},
        {0, 0x4, 67, "GyrrikCut"}, {0, 0x6, 67, "Impact.Concrete"}, {2, 0x4, 70, "GyrrikCut"},
    };
    Target target(2);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.renderMode) << " " << c.damageType << " " << c.material);
        target.SetRenderModeForTest(c.renderMode);
        EXPECT_STREQ(target.PickDamageDecal(c.damageType, c.material), c.decal);
    }
}

TEST_F(BulletsTest, PlaceDecalAtTracePlacesTheNamedDecalForEveryPlayer) {
    Target target(2);
    PlayerShooter player(1);
    // Every player, on the client, is the local player.
    C_BasePlayer::SetLocalPlayer(&player);
    // Clears the local player however the test ends, also when an ASSERT returns early. Being
    // declared after player, it is destroyed first, so the pointer is gone before the player is.
    struct Unset {
        ~Unset() { C_BasePlayer::SetLocalPlayer(nullptr); }
    } unset;
    TraceResult trace;
    trace.startpos = Vector(1, 2, 3);
    trace.endpos = Vector(4, 5, 6);
    trace.hitbox = 5;
    trace.entity = target.Handle();

    target.PlaceDecalAtTrace(trace, "Impact.Concrete");
    EXPECT_TRUE(target.placed.empty()) << "no such decal loaded yet";

    const int32_t index = LoadOneDecal("Impact.Concrete", "decals/concrete1");
    ASSERT_EQ(index, 2);
    // The lower-case name must find the list written as "Impact.Concrete", so the lookup ignores
    // case.
    target.PlaceDecalAtTrace(trace, "impact.concrete");
    ASSERT_EQ(target.placed.size(), 1u);
    EXPECT_EQ(target.placed[0].decalIndex, index);
    EXPECT_EQ(target.placed[0].rayStart, Vector(1, 2, 3));
    EXPECT_EQ(target.placed[0].rayEnd, Vector(4, 5, 6));
    EXPECT_EQ(target.placed[0].hitbox, 5);

    // A trace that hit no entity names none: the decal reaches nobody.
    trace.entity = nullptr;
    target.PlaceDecalAtTrace(trace, "Impact.Concrete");
    EXPECT_EQ(target.placed.size(), 1u);
}

// Gives each test a target whose box spans x = 40 to 60, and a ray along the x axis from 0 to 50
// that ends inside it. The model a test chooses then decides which way the decal takes: model
// renderer, engine effects or neither.
class PlaceDecalTest : public BulletsTest {
protected:
    void SetUp() override {
        BulletsTest::SetUp();
        m_target = std::make_unique<Target>(2);
        m_engine.trace.AddEntityBox(m_target->Handle(), Vector(40, -10, -10), Vector(60, 10, 10), 0x1);
    }
    void TearDown() override {
        // The box refers to the target and must go first, and the target must go before the base
        // fixture clears the engine pointers.
        m_engine.trace.RemoveBoxesOf(m_target->Handle());
        m_target.reset();
        BulletsTest::TearDown();
    }
    void UseModel(int32_t modelIndex) { m_target->SetModelObject(m_engine.modelInfo.GetModel(modelIndex)); }
    TraceResult Place(bool doTrace) {
        TraceResult trace;
        m_target->PlaceDecal(Vector(0, 0, 0), Vector(50, 0, 0), Vector(50, 0, 0), 0, 4, doTrace, trace, 2);
        return trace;
    }
    std::unique_ptr<Target> m_target;
};

TEST_F(PlaceDecalTest, StudioDecalFollowsTheLengthenedRayUnlessModelDecalsAreOff) {
    UseModel(m_engine.modelInfo.AddStudio("models/crate.mdl", Vector(-10, -10, -10), Vector(10, 10, 10)));

    r_drawmodeldecals.SetIntValue(0);
    TraceResult trace = Place(true);
    EXPECT_TRUE(m_engine.modelRender.Decals().empty());
    // With model decals off the trace has still been made and reports the target; only the decal
    // itself is left out.
    EXPECT_EQ(trace.entity, m_target->Handle());

    r_drawmodeldecals.SetIntValue(1);
    Place(false);
    ASSERT_EQ(m_engine.modelRender.Decals().size(), 1u);
    const host::FakeModelRender::Decal& decal = m_engine.modelRender.Decals()[0];
    EXPECT_EQ(decal.instance, m_target->GetModelInstanceSlot());
    // The ray of 50 units is lengthened by a tenth, to 55.
    ExpectNear(decal.rayDelta, Vector(55, 0, 0));
    EXPECT_EQ(decal.up, Vector(0, 0, 1));
    EXPECT_EQ(decal.decalIndex, 4);
    EXPECT_EQ(decal.kind, 0);
    EXPECT_EQ(decal.maxLodLevel, 2);
    EXPECT_EQ(m_engine.modelRender.StaleCalls(), 0);
}

TEST_F(PlaceDecalTest, TracedHitOnAPhysicsSolidPressesAlongTheNegatedNormal) {
    UseModel(m_engine.modelInfo.AddStudio("models/crate.mdl", Vector(-10, -10, -10), Vector(10, 10, 10)));
    // Together with a traced hit, this kind of solid selects decal kind 1. The default of 2 in the
    // test before stayed on kind 0.
    m_target->solidKind = 6;
    Place(true);
    ASSERT_EQ(m_engine.modelRender.Decals().size(), 1u);
    const host::FakeModelRender::Decal& decal = m_engine.modelRender.Decals()[0];
    EXPECT_EQ(decal.kind, 1);
    // The decal starts from the face that the trace met at x = 40, not from the start of the ray.
    ExpectNear(decal.rayStart, Vector(40, 0, 0));
    // The face met looks back along -x, so the decal is pressed along +x.
    EXPECT_GT(decal.rayDelta.x, 0.0f);
    EXPECT_NEAR(decal.rayDelta.y, 0.0f, 1e-4f);
    EXPECT_NEAR(decal.rayDelta.z, 0.0f, 1e-4f);

    // Untraced, or a miss, stays on the plain path.
    Place(false);
    ASSERT_EQ(m_engine.modelRender.Decals().size(), 2u);
    EXPECT_EQ(m_engine.modelRender.Decals()[1].kind, 0);
    TraceResult miss;
    // At y = 50 the ray passes well clear of the box, which reaches only to y = 10, so a traced
    // call that misses must add no decal.
    m_target->PlaceDecal(Vector(0, 50, 0), Vector(50, 50, 0), Vector(), 0, 4, true, miss, 0);
    EXPECT_EQ(m_engine.modelRender.Decals().size(), 2u);
}

TEST_F(PlaceDecalTest, BrushDecalIsShotOntoTheModelAndOtherModelsMiss) {
    const int32_t brush = m_engine.modelInfo.AddBrushSubmodel(Vector(-10, -10, -10), Vector(10, 10, 10));
    UseModel(brush);
    Place(true);
    ASSERT_EQ(m_engine.engineEffects.DecalShots().size(), 1u);
    const host::FakeEngineEffects::DecalShot& shot = m_engine.engineEffects.DecalShots()[0];
    EXPECT_EQ(shot.decalIndex, 4);
    // This is the target's own entity index, so the engine knows which brush model to mark.
    EXPECT_EQ(shot.entityIndex, 2);
    EXPECT_EQ(shot.model, m_engine.modelInfo.GetModel(brush));

    UseModel(m_engine.modelInfo.AddSprite("sprites/glow.vmt", Vector(-1, -1, -1), Vector(1, 1, 1)));
    TraceResult trace;
    // The fraction starts at a value that is not a miss, so finding 1 afterwards proves that the
    // call itself wrote it.
    trace.fraction = 0.25f;
    m_target->PlaceDecal(Vector(0, 0, 0), Vector(50, 0, 0), Vector(), 0, 4, true, trace, 0);
    EXPECT_EQ(trace.fraction, 1.0f);
    EXPECT_EQ(m_engine.engineEffects.DecalShots().size(), 1u);
    EXPECT_TRUE(m_engine.modelRender.Decals().empty());
}

// ---- Traces ----

TEST_F(BulletsTest, TracesIgnoreTheirEntityAndAreDrawnOnlyWhenAsked) {
    Target near(2);
    m_engine.trace.AddEntityBox(near.Handle(), Vector(10, -5, -5), Vector(20, 5, 5), 0x1);
    m_engine.trace.AddWorldBox(Vector(50, -50, -50), Vector(60, 50, 50), 0x1);

    TraceResult trace;
    Trace_Line(Vector(0, 0, 0), Vector(100, 0, 0), kMaskShot, nullptr, 0, &trace);
    EXPECT_EQ(trace.entity, near.Handle());
    EXPECT_TRUE(trace.DidHit());
    Trace_Line(Vector(0, 0, 0), Vector(100, 0, 0), kMaskShot, near.Handle(), 0, &trace);
    // With the near box ignored, the line meets the wall at x = 50 of 100.
    EXPECT_FLOAT_EQ(trace.fraction, 0.5f);
    // The box reaches 1 unit ahead of its centre, so the centre can get no further than x = 49
    // before the wall's face.
    Trace_Hull(Vector(0, 0, 0), Vector(100, 0, 0), Vector(-1, -1, -1), Vector(1, 1, 1), kMaskShot,
               near.Handle(), 0, &trace);
    // A swept box stops the host world's small distance short of the face.
    EXPECT_FLOAT_EQ(trace.fraction, (49.0f - host::TraceWorld::kStopShort) / 100.0f);
    RaySweep ray;
    ray.Init(Vector(0, 0, 0), Vector(100, 0, 0));
    Trace_Ray(ray, kMaskShot, near.Handle(), 0, &trace);
    EXPECT_FLOAT_EQ(trace.fraction, 0.5f);
    // Four traces have been made by now, so the empty list shows that nothing is drawn while the
    // variable is 0.
    EXPECT_TRUE(m_engine.debugOverlay.Lines().empty());

    r_visualizetraces.SetIntValue(1);
    Trace_Line(Vector(0, 0, 0), Vector(100, 0, 0), kMaskShot, near.Handle(), 0, &trace);
    Trace_Hull(Vector(0, 0, 0), Vector(100, 0, 0), Vector(-1, -1, -1), Vector(1, 1, 1), kMaskShot, nullptr, 0,
               &trace);
    Trace_Ray(ray, kMaskShot, nullptr, 0, &trace);
    const auto& lines = m_engine.debugOverlay.Lines();
    ASSERT_EQ(lines.size(), 3u);
    // Drawn lines are lifted a tenth of a unit off the traced points.
    ExpectNear(lines[0].start, Vector(0, 0, 0.1f));
    // The line is drawn to the point where the trace stopped, x = 50, and not to the end that was
    // asked for.
    ExpectNear(lines[0].end, Vector(50, 0, 0.1f));
    EXPECT_EQ(lines[0].r, 255);
    EXPECT_EQ(lines[0].g, 0);
    EXPECT_EQ(lines[0].b, 0);
    EXPECT_TRUE(lines[0].noDepthTest);
    EXPECT_EQ(lines[0].duration, -1.0f);
    EXPECT_EQ(lines[1].g, 255);  // hulls are yellow
    EXPECT_EQ(lines[1].b, 0);
    // No green: a ray trace is drawn like a line trace and not like a hull.
    EXPECT_EQ(lines[2].g, 0);
    m_engine.trace.RemoveBoxesOf(near.Handle());
}

TEST(TempVectors, RingHands128DistinctVectorsThenWraps) {
    Vector* first = &AllocTempVector();
    // The loop takes the other 127 vectors, and the call after it, the 129th in all, returns the
    // first again. A reference from the ring is therefore good for the next 127 calls, after which
    // its vector is handed out anew.
    for (int32_t i = 1; i < 128; ++i) EXPECT_NE(&AllocTempVector(), first);
    EXPECT_EQ(&AllocTempVector(), first);
}

}  // namespace
}  // namespace qmtest
