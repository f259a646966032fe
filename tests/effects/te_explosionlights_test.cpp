// The explosion, dynamic-light, glow-sprite and break-model temp entities:
// which effect and flash an explosion makes on land and in water, how its
// flash fades, which ragdolls it pushes and how hard, the light the engine
// lends, the glow sprite and the gibs, their receive tables, and their tool
// records replayed.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "effects/c_localtempentity.h"
#include "effects/c_te_explosion.h"
#include "effects/c_te_lightgibs.h"
#include "effects/c_te_shattersurface.h"
#include "effects/fx_explosion.h"
#include "effects/pixelvis.h"
#include "effects/recipientfilter.h"
#include "effects/tefunctions.h"
#include "effects/tempents.h"
#include "effects/tempentssystem.h"
#include "engine/recvtable.h"
#include "entities/bullets.h"
#include "entities/ragdollregistry.h"
#include "frame/clienttools.h"
#include "frame/interface.h"
#include "frame/netclasses.h"
#include "frame/toolframework.h"
#include "host/netlayer.h"
#include "host/toolreplay.h"
#include "render/glowoverlay.h"
#include "render/viewvectors.h"
#include "support/testsupport.h"
#include "tests/effects/impactworld.h"

namespace {

// Ordered comparisons with a NaN are false, so it slips past plain range checks. The tests use it
// as an entity's origin and as a brightness.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

class TEExplosionTest : public impacttest::ImpactTest {
protected:
    void SetUp() override {
        ImpactTest::SetUp();
        // End times below are counted from 4: a light of 0.5 s dies at 4.5, a glow sprite of 2 s
        // at 6. Tool records carry it as their time.
        m_engine.globals.curtime = 4.0f;
        // Half of a flash's life of 0.1 s, so a flash ends on its second step.
        m_engine.globals.frametime = 0.05f;
        m_engine.globals.maxClients = 1;
        // A pool of water below z = 0 on the far side of x = -1000.
        m_engine.trace.AddVolume(Vector(-4000, -1000, -1000), Vector(-1000, 1000, 0),
                                 host::TraceWorld::kContentsWater);
        // The temp entities, ragdoll notes and glows are kept in shared managers; leftovers from
        // another test would change the counts.
        TempEnts().Clear();
        BecameRagdollRegistry_Clear();
        ClearOverlays();
        // Received explosions push ragdolls until a call says otherwise.
        C_TEExplosion::Instance()->m_bAffectRagdolls = true;
    }
    // The base goes last, so the managers are emptied while what it set up is still in place.
    void TearDown() override {
        BindTools(false);
        ClearOverlays();
        TempEnts().Clear();
        BecameRagdollRegistry_Clear();
        ImpactTest::TearDown();
    }
    // The factories must be handed over before Init, which looks for the tools interface.
    // Unbinding passes an empty pair and has the engine refuse the interface, then switches
    // recording off.
    void BindTools(bool bind) {
        if (!bind) m_engine.app.Refuse(VCLIENTENGINETOOLS_INTERFACE_VERSION);
        FactoryPair kept;
        if (bind) kept.appSystemFactory = host::FakeEngine::AppSystemFactory();
        FactoryList_Keep(kept);
        GetToolFrameworkClient()->Init();
        ClientTools()->EnableRecordingMode(bind);
    }
    // Runs the level's end for the glows. That also rearms the warning given once a level, so it
    // does more than empty the list.
    static void ClearOverlays() { GlowOverlaySystem().LevelShutdownAfterEntities(); }
    // Picks the explosion flashes out of the glows by their dynamic type. The pointers still
    // belong to the glow system and are not to be used after ClearOverlays.
    static std::vector<CExplosionOverlay*> Flashes() {
        std::vector<CExplosionOverlay*> out;
        auto& list = GlowOverlaySystem().m_GlowOverlays;
        // The list is linked by 16-bit indexes, so it is walked by Head and Next and not by
        // position.
        for (uint16_t i = list.Head(); i != list.InvalidIndex(); i = list.Next(i))
            if (auto* flash = dynamic_cast<CExplosionOverlay*>(list[i])) out.push_back(flash);
        return out;
    }
    // Copies the posts that are temp-entity records and skips other tool messages. Being copies,
    // they stay readable when the engine's list is cleared or grows.
    std::vector<host::ToolMessageNode> TempEntityPosts() const {
        std::vector<host::ToolMessageNode> out;
        for (const host::FakeClientEngineTools::Post& post : m_engine.tools.Posts())
            if (post.tree.name == "TempEntity") out.push_back(post.tree);
        return out;
    }
    // A listed entity standing at `at` with a box of +-8 that traces hit and
    // partition list 8 holds.
    impacttest::Hittable& Ragdoll(int32_t slot, const Vector& at) {
        // Held by pointer so that the reference returned stays good when a later call makes the
        // vector grow.
        m_ragdolls.push_back(std::make_unique<impacttest::Hittable>(slot));
        impacttest::Hittable& entity = *m_ragdolls.back();
        entity.SetWorldPosition(at);
        // The origin and the box are set apart from each other: the force is measured to the
        // origin, while the ray stops at the box. One test moves the origin alone.
        MakeRagdoll(entity, at - Vector(8, 8, 8), at + Vector(8, 8, 8), false);
        return entity;
    }
    // Goes through TE_Explosion, which also writes the ragdoll flag into the shared instance;
    // received explosions use what the last call left there.
    void Explode(const Vector& at, int32_t flags, int32_t radius, int32_t magnitude, bool affectRagdolls = true) {
        const Vector up(0, 0, 1);
        TE_Explosion(C_RecipientFilter(), 0.0f, &at, 0, 1.0f, 15, flags, radius, magnitude, &up, 'C',
                     affectRagdolls);
    }

    std::vector<std::unique_ptr<impacttest::Hittable>> m_ragdolls;
    host::ClientNetworkLayer m_net{ClientClassList_Head(), &ClientEntityList()};
};

// ---- Receive tables ----

TEST(TEExplosionTables, EachClassReceivesItsPropertiesInOrder) {
    struct Case {
        const char* serverClass;
        const NetReceiveTable* base;
        std::vector<std::string> props;  // after "baseclass"
    };
    const Case cases[] = {
        {"CTEBreakModel", &DT_BaseTempEntity::g_RecvTable,
         {"m_vecOrigin", "m_angRotation[0]", "m_angRotation[1]", "m_angRotation[2]", "m_vecSize", "m_vecVelocity",
          "m_nModelIndex", "m_nRandomization", "m_nCount", "m_fTime", "m_nFlags"}},
        {"CTEDynamicLight", &DT_BaseTempEntity::g_RecvTable,
         {"m_vecOrigin", "r", "g", "b", "exponent", "m_fRadius", "m_fTime", "m_fDecay"}},
        {"CTEGlowSprite", &DT_BaseTempEntity::g_RecvTable,
         {"m_vecOrigin", "m_nModelIndex", "m_fScale", "m_fLife", "m_nBrightness"}},
        {"CTEExplosion", &DT_TEParticleSystem::g_RecvTable,
         {"m_nModelIndex", "m_fScale", "m_nFrameRate", "m_nFlags", "m_vecNormal", "m_chMaterialType", "m_nRadius",
          "m_nMagnitude"}},
        {"CTEShatterSurface", &DT_BaseTempEntity::g_RecvTable,
         {"m_vecOrigin", "m_vecAngles", "m_vecForce", "m_vecForcePos", "m_flWidth", "m_flHeight", "m_flShardSize",
          "m_nSurfaceType", "m_uchFrontColor[0]", "m_uchFrontColor[1]", "m_uchFrontColor[2]", "m_uchBackColor[0]",
          "m_uchBackColor[1]", "m_uchBackColor[2]"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.serverClass);
        const NetClassEntry* entry = nullptr;
        // Walks the whole list of registered classes without stopping at a match, so if a name
        // were registered twice the last entry would be the one checked.
        for (NetClassEntry* e = ClientClassList_Head(); e; e = e->m_pNext)
            if (std::string(e->GetName()) == c.serverClass) entry = e;
        ASSERT_NE(entry, nullptr);
        ASSERT_NE(entry->m_pCreateEventFn, nullptr);
        const NetReceiveTable* table = entry->m_pRecvTable;
        // One more than the names listed, for the base table that comes first; the names are
        // looked up at i + 1 for the same reason.
        ASSERT_EQ(table->GetNumProps(), static_cast<int32_t>(c.props.size()) + 1);
        EXPECT_STREQ(table->GetProp(0)->m_pVarName, "baseclass");
        // The explosion sits on the particle-system table, which brings its origin, so its own
        // list has no m_vecOrigin.
        EXPECT_EQ(table->GetProp(0)->m_pDataTable, c.base);
        for (int32_t i = 0; i < static_cast<int32_t>(c.props.size()); ++i)
            EXPECT_EQ(table->GetProp(i + 1)->m_pVarName, c.props[i]) << i;
    }
}

TEST(TEExplosionTables, StartValuesAndNames) {
    // A new object and not the shared instance, whose fields other tests change.
    const C_TEExplosion explosion;
    // 0x43 is 'C' in ASCII, the material that Explode passes too.
    EXPECT_EQ(explosion.m_chMaterialType, 0x43);
    EXPECT_TRUE(explosion.m_bAffectRagdolls);
    EXPECT_STREQ(explosion.GetClassTypeName(), "C_TEExplosion");
    const C_TEShatterSurface shatter;
    EXPECT_EQ(shatter.m_flWidth, 16.0f);
    EXPECT_EQ(shatter.m_flHeight, 16.0f);
    EXPECT_EQ(shatter.m_flShardSize, 3.0f);
    EXPECT_EQ(shatter.m_uchFrontColor[2], 255);
    EXPECT_EQ(shatter.m_uchBackColor[0], 255);
    EXPECT_STREQ(shatter.GetClassTypeName(), "C_TEShatterSurface");
    EXPECT_STREQ(C_TEBreakModel::Instance()->GetClassTypeName(), "C_TEBreakModel");
    EXPECT_STREQ(C_TEDynamicLight::Instance()->GetClassTypeName(), "C_TEDynamicLight");
    EXPECT_STREQ(C_TEGlowSprite::Instance()->GetClassTypeName(), "C_TEGlowSprite");
    const CRagdollExplosionEnumerator enumerator(Vector(), 1.0f, 1.0f);
    EXPECT_STREQ(enumerator.GetDebugName(), "CRagdollExplosionEnumerator");
}

// ---- The explosion's flash and effect ----

TEST_F(TEExplosionTest, FlashAndEffectFollowTheWaterAndTheNoFlashFlag) {
    const Vector land(0, 0, 300);
    // Inside the pool made in SetUp, which spans x -4000 to -1000 and z -1000 to 0.
    const Vector water(-2000, 0, -500);
    // Water decides which effect runs, and flag 0x40 can only take a flash away: under water there
    // is none with or without it.
    struct Case {
        const char* what;
        Vector at;
        int32_t flags;
        bool flash;
        bool underWater;
    } cases[] = {
        {"on land", land, 0, true, false},
        {"on land, flag 0x40", land, 0x40, false, false},
        {"under water", water, 0, false, true},
        {"under water, flag 0x40", water, 0x40, false, true},
    };
    int32_t n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ClearOverlays();
        // Each case its own spot, so the effect that ran is the one whose
        // origin moved there.
        const Vector at = c.at + Vector(static_cast<float>(++n), 0, 0);
        // The shift is 1 to 4 units, too little to leave the pool.
        Explode(at, c.flags, 0, 0);
        EXPECT_EQ(Flashes().size(), c.flash ? 1u : 0u);
        // The two effects are shared objects that keep the origin of their last run. An origin
        // equal to this case's spot therefore shows which one ran, and the other must differ.
        EXPECT_EQ(GetWaterExplosionEffect().Origin() == at, c.underWater);
        EXPECT_EQ(GetBaseExplosionEffect().Origin() == at, !c.underWater);
        // The flags reach the effect unchanged, also when 0x40 held back the flash.
        EXPECT_EQ(c.underWater ? GetWaterExplosionEffect().Flags() : GetBaseExplosionEffect().Flags(), c.flags);
    }
}

// ShouldKeep is called by hand in place of a draw. It ages the flash by the frame time, dims and
// widens the sprite, and returns false once the life is used up.
TEST_F(TEExplosionTest, TheFlashHalvesAtHalfItsLifeAndEndsAtATenthOfASecond) {
    Explode(Vector(0, 0, 300), 0, 0, 0);
    ASSERT_EQ(Flashes().size(), 1u);
    CExplosionOverlay* flash = Flashes()[0];
    EXPECT_EQ(flash->m_vPos, Vector(0, 0, 300));
    ASSERT_EQ(flash->m_nSprites, 1);
    EXPECT_EQ(flash->m_Sprites[0].color, Vector(1.0f, 0.9f, 0.7f));
    EXPECT_FLOAT_EQ(flash->m_Sprites[0].horzSize, 0.05f);
    EXPECT_FLOAT_EQ(flash->m_Sprites[0].vertSize, 0.025f);
    EXPECT_TRUE(flash->m_bActivated);

    m_engine.globals.frametime = 0.05f;
    ASSERT_TRUE(flash->ShouldKeep());
    // An age of 0.05 out of 0.1 leaves a factor of 0.5: 1.0 becomes 0.5, 0.9 becomes 0.45 and 0.7
    // becomes 0.35.
    EXPECT_NEAR(flash->m_Sprites[0].color.x, 0.5f, 1e-5f);
    EXPECT_NEAR(flash->m_Sprites[0].color.y, 0.45f, 1e-5f);
    EXPECT_NEAR(flash->m_Sprites[0].color.z, 0.35f, 1e-5f);
    // Both sizes grow by the same 0.8 in the step, so the flash loses its starting two-to-one
    // shape: 0.85 by 0.825.
    EXPECT_NEAR(flash->m_Sprites[0].horzSize, 0.05f + 0.8f, 1e-5f);
    EXPECT_NEAR(flash->m_Sprites[0].vertSize, 0.025f + 0.8f, 1e-5f);
    EXPECT_FALSE(flash->ShouldKeep()) << "gone at 0.1 s";
}

// A flash lives a tenth of a second of frame time, so at a frame time of 0
// every flash a server sends before a draw waits for it, and the draw asks
// pixel visibility for a set per flash: the flash list keeps below the sets.
TEST_F(TEExplosionTest, FlashesFloodedBeforeADrawStopAtTheListsBoundWithOneWarningALevel) {
    // Both materials are registered before LevelInitBeforeEntities. The fatal check after it stops
    // the test if pixel visibility isn't available, since the set counts below would then mean
    // nothing.
    m_engine.materialSystem.AddMaterial("engine/occlusionproxy");
    m_engine.materialSystem.AddMaterial("engine/occlusionproxy_countdraw");
    PixelVisibilitySystem().LevelInitBeforeEntities();
    ASSERT_TRUE(PixelVis_IsAvailable());
    // At 0 the flashes don't age, so none expires and makes room in the middle of a flood or
    // during the draw.
    m_engine.globals.frametime = 0.0f;
    View_SetupCurrentView(Vector(), QAngle(), 0);
    constexpr int32_t kBound = CGlowOverlaySystem::kMaxGlowOverlays;
    // Checked when compiling: with fewer glows than sets, a set of its own for each glow fits.
    static_assert(kBound < CPixelVisibilitySystem::kMaxSets);
    // Compared as a whole line, newline included, so a change of the bound or the wording has to
    // be made here too.
    const std::string full = "CGlowOverlaySystem: 8192 glows already; further glows are dropped until the next draw\n";
    // Sends explosions through the network path with varied positions, scales of 1 to 3 and flags
    // 0 or 4. None has 0x40 and all are on land at z = 300, so each one asks for a flash.
    auto flood = [&](int32_t count) {
        for (int32_t i = 0; i < count; ++i) {
            const host::ServerPropList props = {
                host::ServerProp::Table("baseclass",
                                        {host::ServerProp::Table("baseclass", {}),
                                         host::ServerProp::Float("m_vecOrigin[0]", 300.0f + static_cast<float>(i % 97)),
                                         host::ServerProp::Float("m_vecOrigin[1]", static_cast<float>(i % 89 - 44)),
                                         host::ServerProp::Float("m_vecOrigin[2]", 300.0f)}),
                host::ServerProp::Float("m_fScale", 1.0f + static_cast<float>(i % 3)),
                host::ServerProp::Int("m_nFlags", (i % 2) * 4),
                host::ServerProp::Vec("m_vecNormal", 0, 0, 1),
            };
            m_net.FireTempEntity("CTEExplosion", props);
        }
    };
    // Counts warnings whose text is exactly the given one, so other warnings don't disturb the
    // count.
    auto lines = [](const qmtest::SpewCapture& spew, const std::string& text) {
        int n = 0;
        for (const qmtest::SpewLine& line : spew.Lines())
            if (line.type == SpewType::Warning && line.text == text) ++n;
        return n;
    };

    qmtest::SpewCapture spew;
    // More than the 65536 values of the list's 16-bit index, so a list without a bound would run
    // out of indexes. Of the 70000 flashes 8192 stay, and the other 61808 are dropped with one
    // warning between them.
    flood(70000);
    EXPECT_EQ(Flashes().size(), static_cast<size_t>(kBound));
    EXPECT_EQ(lines(spew, full), 1);

    // The draw measures the flashes it draws, each with a set of its own.
    CGlowOverlay::DrawOverlays(false);
    PixelVis_EndView();
    // Sweeping before the counts are read leaves out sets that are no longer in use.
    PixelVis_SweepUnused();
    EXPECT_GT(PixelVisibilitySystem().SetCount(), 0);
    // An upper limit and not an exact count, as a glow that isn't drawn takes no set.
    EXPECT_LE(PixelVisibilitySystem().SetCount(), kBound);
    EXPECT_EQ(PixelVisibilitySystem().QueryCount(), PixelVisibilitySystem().SetCount());
    EXPECT_EQ(Flashes().size(), static_cast<size_t>(kBound));
    // The draw itself must not bring the warning back while the level lasts.
    EXPECT_EQ(lines(spew, full), 1);
    // Staying below the set limit must also keep pixel visibility from warning.
    EXPECT_EQ(spew.Text(SpewType::Warning).find("CPixelVisibilitySystem"), std::string::npos);

    // The next level warns again.
    ClearOverlays();
    PixelVisibilitySystem().LevelShutdownAfterEntities();
    spew.Clear();
    // One past the bound is the least that can bring the warning, and the cleared capture holds
    // just this level's.
    flood(kBound + 1);
    EXPECT_EQ(lines(spew, full), 1);
    ClearOverlays();
    View_ResetRecords();
}

TEST_F(TEExplosionTest, TheRemovalLoopEmptiesWhatTheIterationYields) {
    // Steps through the explosion's operation or the free function.
    class Removing : public particletest::RecordingEffect {
    public:
        // The flag picks the path, the explosion's RemoveParticles or the free function; both must
        // empty the effect alike.
        explicit Removing(bool throughReceiver) : m_throughReceiver(throughReceiver) {}
        // Called by the manager during Simulate, which supplies the iterator that the removal
        // walks.
        void StepParticles(CParticleSimulateIterator* iterator) override {
            if (m_throughReceiver)
                C_TEExplosion::Instance()->RemoveParticles(iterator);
            else
                RemoveAllIteratedParticles(iterator);
        }

    private:
        bool m_throughReceiver;
    };
    for (bool throughReceiver : {true, false}) {
        SCOPED_TRACE(throughReceiver);
        Removing effect(throughReceiver);
        for (int32_t i = 0; i < 5; ++i) ASSERT_NE(effect.Add(static_cast<float>(i), i), nullptr);
        // A new binding's first frame is not stepped.
        ParticleMgr()->Simulate(0.1f);
        // Five still present shows that the first Simulate removed nothing, so the next one does
        // the whole removal.
        ASSERT_EQ(effect.binding.GetLiveParticleCount(), 5);
        ParticleMgr()->Simulate(0.1f);
        EXPECT_EQ(effect.binding.GetLiveParticleCount(), 0);
    }
    RemoveAllIteratedParticles(nullptr);  // nothing to walk
}

// ---- The ragdoll push ----

TEST_F(TEExplosionTest, RagdollsWithinTheRadiusArePushedByTheFallingForce) {
    // The force falls off in a straight line: (1 - 150 / 200) x 100 = 25, and (1 - 198 / 200) x
    // 100 = 1.
    EXPECT_FLOAT_EQ(CRagdollExplosionEnumerator::ForceAt(150.0f, 200.0f, 100.0f), 25.0f);
    EXPECT_FLOAT_EQ(CRagdollExplosionEnumerator::ForceAt(198.0f, 200.0f, 100.0f), 1.0f);

    impacttest::Hittable& near = Ragdoll(10, Vector(0, 150, 0));
    // Inside the radius by 2 units, so it is the weak force and not the distance limit that spares
    // it.
    impacttest::Hittable& edge = Ragdoll(11, Vector(0, -198, 0));
    // Behind the wall at x = 100..110.
    impacttest::Hittable& behindWall = Ragdoll(12, Vector(150, 0, 0));
    // Turned into a ragdoll this tick: the blast reaches its ragdoll instead.
    impacttest::Hittable& fresh = Ragdoll(13, Vector(0, 0, 150));
    // Has to be noted before the explosion, which leaves noted entities alone.
    NoteEntityBecameRagdoll(&fresh);
    // Its box ends at z = -252, outside the radius of 200.
    impacttest::Hittable& outside = Ragdoll(14, Vector(0, 0, -260));

    Explode(Vector(0, 0, 0), 0, 200, 100);
    const host::FakeSpatialPartition::SphereQuery& query = m_engine.partition.LastSphereQuery();
    // One query serves the whole blast, over the partition list that holds the boxes made by
    // Ragdoll.
    EXPECT_EQ(query.count, 1);
    EXPECT_EQ(query.listMask, 8);
    EXPECT_EQ(query.radius, 200.0f);

    // Exactly one impact: pushing the same entity twice would lengthen the list.
    ASSERT_EQ(near.impacts, std::vector<int32_t>{64});
    EXPECT_EQ(near.lastImpactEffect, nullptr);
    // The ray stops at the near face of its box, y = 142; it starts 25
    // units back along the push and 32 lower.
    EXPECT_NEAR(near.lastImpact.endpos.y, 142.0f, 1e-3f);
    EXPECT_NEAR(near.lastImpact.startpos.x, 0.0f, 1e-3f);
    // The 25 is the force that ForceAt gives at distance 150. The start is set back by it, so a
    // change to the falloff moves this value too.
    EXPECT_NEAR(near.lastImpact.startpos.y, 142.0f - 25.0f, 1e-3f);
    EXPECT_NEAR(near.lastImpact.startpos.z, -32.0f, 1e-3f);
    EXPECT_TRUE(edge.impacts.empty()) << "force 1 pushes nothing";
    EXPECT_TRUE(behindWall.impacts.empty());
    EXPECT_TRUE(fresh.impacts.empty());
    EXPECT_TRUE(outside.impacts.empty());
}

TEST_F(TEExplosionTest, WhileTracesAreVisualisedEachPushRayIsARedLine) {
    Ragdoll(10, Vector(0, 150, 0));
    Ragdoll(11, Vector(0, -150, 0));
    // A global pointer into this fixture's engine, so it is set to null again after the second
    // blast.
    g_pDebugOverlay = &m_engine.debugOverlay;
    // With the variable off the same blast must leave no line, so the lines found later come from
    // the second blast.
    Explode(Vector(0, 0, 0), 0, 200, 100);
    EXPECT_TRUE(m_engine.debugOverlay.Lines().empty()) << "off by default";
    r_visualizetraces.SetIntValue(1);
    Explode(Vector(0, 0, 0), 0, 200, 100);
    // The variable is shared between tests, so it goes back to 0 before a fatal check below can
    // end the test.
    r_visualizetraces.SetIntValue(0);
    g_pDebugOverlay = nullptr;
    // The explosion effect's own traces are drawn too; the push rays are
    // the ones that end on the two boxes. Debug lines are lifted 0.1 units
    // off what they trace.
    std::vector<host::FakeDebugOverlay::Line> pushes;
    // The near faces of the boxes are at y = 142 and -142, which is 150 less the half width of 8.
    // Together with x = 0 and the lifted height that singles out the push rays.
    for (const host::FakeDebugOverlay::Line& line : m_engine.debugOverlay.Lines())
        if (std::fabs(std::fabs(line.end.y) - 142.0f) < 1e-3f && line.end.x == 0.0f && line.end.z == 0.1f)
            pushes.push_back(line);
    ASSERT_EQ(pushes.size(), 2u);
    for (const host::FakeDebugOverlay::Line& line : pushes) {
        EXPECT_EQ(line.start, Vector(0, 0, 0.1f));
        EXPECT_EQ((std::vector<int32_t>{line.r, line.g, line.b}), (std::vector<int32_t>{255, 0, 0}));
        EXPECT_TRUE(line.noDepthTest);
        EXPECT_EQ(line.duration, -1.0f);
    }
}

TEST_F(TEExplosionTest, NoPushWithoutRadiusMagnitudeOrTheRagdollFlag) {
    // At 50 units the force would be (1 - 50 / 200) x 100 = 75, so it gets pushed unless one of
    // the three values prevents it.
    impacttest::Hittable& near = Ragdoll(10, Vector(0, 50, 0));
    // Each case lacks one of the three things and has the other two, so each is shown to be enough
    // to stop the push.
    struct Case {
        int32_t radius, magnitude;
        bool affectRagdolls;
    } cases[] = {{0, 100, true}, {200, 0, true}, {200, 100, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.radius << " " << c.magnitude << " " << c.affectRagdolls);
        Explode(Vector(0, 0, 0), 0, c.radius, c.magnitude, c.affectRagdolls);
        // No query at all: the push is turned down before the partition is asked.
        EXPECT_EQ(m_engine.partition.LastSphereQuery().count, 0);
        EXPECT_TRUE(near.impacts.empty());
    }
    // A received explosion keeps the flag of the last call.
    EXPECT_FALSE(C_TEExplosion::Instance()->m_bAffectRagdolls);
    // The same spot with nothing missing does push, which shows that the cases above had a target
    // that could be hit.
    Explode(Vector(0, 0, 0), 0, 200, 100, true);
    EXPECT_EQ(near.impacts.size(), 1u);
}

TEST_F(TEExplosionTest, ANonFiniteDistancePushesNothing) {
    impacttest::Hittable& lost = Ragdoll(10, Vector(0, 50, 0));
    // The entity's element is where the blast reaches, its origin is not a
    // number.
    lost.SetWorldPosition(Vector(kNaN, 0, 0));
    Explode(Vector(0, 0, 0), 0, 200, 100);
    // The query did run, so the distance is what stops the push. A test such as force <= 1 is
    // false for a NaN and wouldn't stop it by itself.
    EXPECT_EQ(m_engine.partition.LastSphereQuery().count, 1);
    EXPECT_TRUE(lost.impacts.empty());
}

TEST_F(TEExplosionTest, AReceivedExplosionDecodesAndRunsItsEvent) {
    // 100 units from the blast with a radius of 200, so the force is 50 and a push is due.
    impacttest::Hittable& near = Ragdoll(10, Vector(0, 100, 300));
    // No property carries the ragdoll flag, so the push checked at the end relies on the true that
    // SetUp left in the shared instance.
    const host::ServerPropList props = {
        host::ServerProp::Table("baseclass",
                                {host::ServerProp::Table("baseclass", {}), host::ServerProp::Float("m_vecOrigin[0]", 0),
                                 host::ServerProp::Float("m_vecOrigin[1]", 0),
                                 host::ServerProp::Float("m_vecOrigin[2]", 300)}),
        host::ServerProp::Int("m_nModelIndex", 0),
        host::ServerProp::Float("m_fScale", 2.0f),
        host::ServerProp::Int("m_nFrameRate", 15),
        host::ServerProp::Int("m_nFlags", 4),
        host::ServerProp::Vec("m_vecNormal", 0, 0, 1),
        host::ServerProp::Int("m_chMaterialType", 'M'),
        host::ServerProp::Int("m_nRadius", 200),
        host::ServerProp::Int("m_nMagnitude", 100),
    };
    ASSERT_NE(m_net.FireTempEntity("CTEExplosion", props), nullptr);
    EXPECT_EQ(m_net.LastStats().unmatched, 0);
    // The shared instance still holds the decoded fields after the event has run.
    const C_TEExplosion* te = C_TEExplosion::Instance();
    EXPECT_EQ(te->m_vecOrigin, Vector(0, 0, 300));
    EXPECT_EQ(te->m_chMaterialType, 'M');
    EXPECT_EQ(te->m_fScale, 2.0f);
    EXPECT_EQ(GetBaseExplosionEffect().Origin(), Vector(0, 0, 300));
    EXPECT_EQ(GetBaseExplosionEffect().Flags(), 4);
    // Flag 4 doesn't hold back the flash; 0x40 would.
    EXPECT_EQ(Flashes().size(), 1u);
    EXPECT_EQ(near.impacts.size(), 1u);
}

TEST_F(TEExplosionTest, AReplayedExplosionPushesNoRagdoll) {
    impacttest::Hittable& near = Ragdoll(10, Vector(0, 100, 300));
    BindTools(true);
    const Vector at(0, 0, 300);
    Explode(at, 0, 200, 100, true);
    const std::vector<host::ToolMessageNode> posts = TempEntityPosts();
    ASSERT_EQ(posts.size(), 1u);
    // Radius and magnitude are in the record, so the replay's lack of a push doesn't come from
    // values missing here.
    EXPECT_EQ(posts[0].Get("radius"), "200");
    EXPECT_EQ(posts[0].Get("magnitude"), "100");
    EXPECT_EQ(near.impacts.size(), 1u);

    // Clears the live flash, so the one counted next is the replay's.
    ClearOverlays();
    host::ReplayToolTree(*ClientTools(), posts[0]);
    EXPECT_EQ(Flashes().size(), 1u) << "the replay flashes";
    EXPECT_EQ(near.impacts.size(), 1u) << "but pushes nothing";
    EXPECT_EQ(TempEntityPosts().size(), 1u) << "and records nothing";
}

// ---- Dynamic light ----

TEST_F(TEExplosionTest, AReceivedDynamicLightTakesTheEnginesLightUnderItsKey) {
    const host::ServerPropList props = {
        host::ServerProp::Table("baseclass", {}), host::ServerProp::Vec("m_vecOrigin", 1, 2, 3),
        host::ServerProp::Int("r", 255),          host::ServerProp::Int("g", 300),
        host::ServerProp::Int("b", -4),           host::ServerProp::Int("exponent", 2),
        host::ServerProp::Float("m_fRadius", 150.0f), host::ServerProp::Float("m_fTime", 0.5f),
        host::ServerProp::Float("m_fDecay", 300.0f),
    };
    ASSERT_NE(m_net.FireTempEntity("CTEDynamicLight", props), nullptr);
    EXPECT_EQ(m_net.LastStats().unmatched, 0);
    // The properties carry no key, so a received light is asked for under this fixed one.
    const dlight_t* light = m_engine.engineEffects.Find(0x10000000);
    ASSERT_NE(light, nullptr);
    EXPECT_EQ(light->origin, Vector(1, 2, 3));
    EXPECT_EQ(light->r, 255);
    // Past the byte's range the channel holds at its end instead of wrapping.
    EXPECT_EQ(light->g, 255);
    // -4 wrapped to a byte would be 252.
    EXPECT_EQ(light->b, 0);
    EXPECT_EQ(light->exponent, 2);
    EXPECT_EQ(light->radius, 150.0f);
    // A life of 0.5 s from the current time of 4.
    EXPECT_FLOAT_EQ(light->die, 4.5f);
    EXPECT_EQ(light->decay, 300.0f);
}

TEST_F(TEExplosionTest, WithNoLightLeftNothingIsLitOrRecorded) {
    BindTools(true);
    // Uses up the engine's lights under keys that differ from the one asked for below, so none can
    // be reused for it.
    for (int32_t key = 1; key <= host::FakeEngineEffects::kMaxDlights; ++key)
        ASSERT_NE(m_engine.engineEffects.CL_AllocDlight(key), nullptr);
    const Vector at(1, 2, 3);
    // The call must notice that no light came back before it writes to one or posts a record.
    TE_DynamicLight(C_RecipientFilter(), 0.0f, &at, 1, 2, 3, 0, 100.0f, 1.0f, 0.0f, 0x10000000);
    EXPECT_EQ(m_engine.engineEffects.Find(0x10000000), nullptr);
    EXPECT_TRUE(TempEntityPosts().empty());

    // With no effects interface at all the call must still return, again without a record.
    g_pEngineEffects = nullptr;
    TE_DynamicLight(C_RecipientFilter(), 0.0f, &at, 1, 2, 3, 0, 100.0f, 1.0f, 0.0f, 0x10000000);
    EXPECT_TRUE(TempEntityPosts().empty());
}

// ---- Glow sprite and break model ----

TEST_F(TEExplosionTest, AGlowSpriteIsAFullyOpaqueLoopingSpriteThatBarelyBounces) {
    const int32_t sprite = m_engine.modelInfo.AddSprite("sprites/glow.kmt", Vector(-4, -4, -4), Vector(4, 4, 4));
    const host::ServerPropList props = {
        host::ServerProp::Table("baseclass", {}),      host::ServerProp::Vec("m_vecOrigin", 1, 2, 3),
        host::ServerProp::Int("m_nModelIndex", sprite), host::ServerProp::Float("m_fScale", 0.75f),
        host::ServerProp::Float("m_fLife", 2.0f),      host::ServerProp::Int("m_nBrightness", 255),
    };
    ASSERT_NE(m_net.FireTempEntity("CTEGlowSprite", props), nullptr);
    ASSERT_EQ(TempEnts().ActiveCount(), 1);
    const C_LocalTempEntity* glow = TempEnts().ActiveAt(0);
    EXPECT_EQ(glow->m_renderAmount, 255) << "alpha 1.0";
    EXPECT_EQ(glow->m_bounceFactor, 0.2f);
    EXPECT_EQ(glow->m_nRenderMode, 5);
    // Both bits have to be set; a plain test for a nonzero result would pass on either one.
    EXPECT_EQ(glow->m_flags & (kTentAnimate | kTentAnimateLoop), kTentAnimate | kTentAnimateLoop);
    EXPECT_FLOAT_EQ(glow->m_scale, 0.75f);
    EXPECT_FLOAT_EQ(glow->m_dieTime, 6.0f);

    // Without a model the manager makes nothing; the call still records.
    BindTools(true);
    const Vector at(1, 2, 3);
    // Turning a NaN into an integer is undefined in C++, so the record needs a rule of its own for
    // it. Model index 0 makes no sprite, and the active count stays at the one received before.
    TE_GlowSprite(C_RecipientFilter(), 0.0f, &at, 0, 1.0f, 1.0f, kNaN);
    EXPECT_EQ(TempEnts().ActiveCount(), 1);
    ASSERT_EQ(TempEntityPosts().size(), 1u);
    EXPECT_EQ(TempEntityPosts()[0].Get("brightness"), "0") << "a NaN brightness records as 0";
}

TEST_F(TEExplosionTest, AReceivedBreakModelThrowsItsCountOfGibs) {
    const int32_t sprite = m_engine.modelInfo.AddSprite("sprites/gib.kmt", Vector(-4, -4, -4), Vector(4, 4, 4));
    const host::ServerPropList props = {
        host::ServerProp::Table("baseclass", {}),
        host::ServerProp::Vec("m_vecOrigin", 0, 0, 64),
        host::ServerProp::Float("m_angRotation[0]", 0),
        host::ServerProp::Float("m_angRotation[1]", 90),
        host::ServerProp::Float("m_angRotation[2]", 0),
        host::ServerProp::Vec("m_vecSize", 16, 16, 16),
        host::ServerProp::Vec("m_vecVelocity", 0, 0, 100),
        host::ServerProp::Int("m_nModelIndex", sprite),
        host::ServerProp::Int("m_nRandomization", 10),
        host::ServerProp::Int("m_nCount", 4),
        host::ServerProp::Float("m_fTime", 3.0f),
        // Only the low byte is used: the gibs' bounce sound 5.
        host::ServerProp::Int("m_nFlags", 0x305),
    };
    ASSERT_NE(m_net.FireTempEntity("CTEBreakModel", props), nullptr);
    EXPECT_EQ(m_net.LastStats().unmatched, 0);
    // Fatal, because the loop reads entries 0 to 3.
    ASSERT_EQ(TempEnts().ActiveCount(), 4);
    for (int32_t i = 0; i < 4; ++i) {
        const C_LocalTempEntity* gib = TempEnts().ActiveAt(i);
        // 0x305 & 0xff = 5.
        EXPECT_EQ(gib->m_hitSound, 5);
        // A gib dies at 4 + 3 = 7 at the earliest, with up to 1 s more.
        EXPECT_GE(gib->m_dieTime, 7.0f);
        EXPECT_LE(gib->m_dieTime, 8.0f);
        // The sent upward speed of 100 plus a random part of up to 10, the randomization sent.
        EXPECT_GE(gib->m_velocity.z, 100.0f);
        EXPECT_LE(gib->m_velocity.z, 110.0f);
    }
}

// ---- Tool records and their replay ----

TEST_F(TEExplosionTest, EachRecordHoldsItsKeysAndReplaysTheSameCalls) {
    const int32_t sprite = m_engine.modelInfo.AddSprite("sprites/glow.kmt", Vector(-4, -4, -4), Vector(4, 4, 4));
    BindTools(true);
    const C_RecipientFilter none;
    const Vector at(1, 2, 300), up(0, 0, 1);
    const QAngle angles(10, 20, 30);
    // One case covers one temp entity: fire makes the call, keys are what its record must hold,
    // and drawn measures the outcome in the way that suits that effect.
    struct Case {
        const char* name;
        std::function<void()> fire;
        std::vector<std::pair<std::string, std::string>> keys;
        std::function<int32_t()> drawn;  // a running count of what it made
    };
    // Numbers are recorded as decimal text: flags 0x42 appear as 66 and the material 'W' as 87.
    // The lambdas hold the locals above by reference, so they must be run before the test returns.
    const Case cases[] = {
        {"TE_DynamicLight",
         [&] { TE_DynamicLight(none, 0.0f, &at, 10, 20, 30, 2, 150.0f, 4.0f, 0.5f, 77); },
         {{"te", "0"}, {"duration", "4"}, {"originz", "300"}, {"radius", "150"}, {"decay", "0.5"},
          {"color", "10 20 30 255"}, {"exponent", "2"}, {"lightindex", "77"}},
         [this] {
             int32_t n = 0;
             // Counts requests under key 77 and not lights, because the replay asks for the same
             // key again and the number of lights need not grow.
             for (int32_t key : m_engine.engineEffects.Allocations()) n += key == 77 ? 1 : 0;
             const dlight_t* l = m_engine.engineEffects.Find(77);
             // A light with wrong values makes the count 0, so a replay that lost a field fails
             // the comparison below.
             const bool same = l && l->r == 10 && l->g == 20 && l->b == 30 && l->exponent == 2 &&
                               l->radius == 150.0f && l->decay == 0.5f;
             return same ? n : 0;
         }},
        {"TE_BreakModel",
         [&] { TE_BreakModel(none, 0.0f, at, angles, Vector(8, 8, 8), up, sprite, 5, 3, 2.0f, 0x42); },
         {{"te", "9"}, {"anglesz", "30"}, {"sizey", "8"}, {"velz", "1"}, {"model", "sprites/glow.kmt"},
          {"randomization", "5"}, {"count", "3"}, {"duration", "2"}, {"flags", "66"}},
         [] { return TempEnts().ActiveCount(); }},
        {"TE_GlowSprite", [&] { TE_GlowSprite(none, 0.0f, &at, sprite, 2.0f, 0.5f, 128.0f); },
         {{"te", "10"}, {"originy", "2"}, {"model", "sprites/glow.kmt"}, {"duration", "2"}, {"size", "0.5"},
          {"brightness", "128"}},
         [] { return TempEnts().ActiveCount(); }},
        {"TE_Explosion",
         [&] { TE_Explosion(none, 0.0f, &at, sprite, 1.5f, 15, 4, 0, 0, &up, 'W', true); },
         {{"te", "19"}, {"directionz", "1"}, {"model", "sprites/glow.kmt"}, {"scale", "1.5"}, {"framerate", "15"},
          {"flags", "4"}, {"materialtype", "87"}, {"radius", "0"}, {"magnitude", "0"}},
         [] { return static_cast<int32_t>(Flashes().size()); }},
        {"TE_ShatterSurface",
         [&] {
             const Vector force(0, 100, 0);
             TE_ShatterSurface(none, 0.0f, &at, &angles, &force, &at, 6.0f, 9.0f, 3.0f, 1, 255, 128, 0, 1, 2, 3);
         },
         {{"te", "16"}, {"anglesy", "20"}, {"forcey", "100"}, {"forceposz", "300"}, {"frontcolor", "255 128 0 255"},
          {"backcolor", "1 2 3 255"}, {"width", "6"}, {"height", "9"}, {"size", "3"}, {"surfacetype", "1"}},
         [] {
             int32_t n = 0;
             // Ends at the null that EffectAt returns past the last effect. Particles are summed
             // over the effects of this name, so it doesn't matter whether the replay adds to one
             // effect or makes another.
             for (int32_t i = 0; CParticleEffectBinding* b = ParticleMgr()->EffectAt(i); ++i)
                 if (std::string(b->GetEffect()->GetEffectName()) == "C_TEShatterSurface 1")
                     n += b->GetLiveParticleCount();
             return n;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Leaves this case's record as the one post to find.
        m_engine.tools.ClearPosts();
        // Effects of earlier cases may still be alive, such as the gibs when the glow sprite is
        // measured, so the growth is compared and not the total.
        const int32_t before = c.drawn();
        c.fire();
        const int32_t once = c.drawn();
        // Without growth here, a replay that also made nothing would match it and pass unnoticed.
        EXPECT_GT(once, before) << "the function draws";
        const std::vector<host::ToolMessageNode> posts = TempEntityPosts();
        ASSERT_EQ(posts.size(), 1u);
        EXPECT_EQ(posts[0].Get("name"), c.name);
        EXPECT_EQ(posts[0].Get("time"), "4");
        EXPECT_EQ(posts[0].Get("originx"), "1");
        for (const auto& [key, value] : c.keys) EXPECT_EQ(posts[0].Get(key), value) << key;

        // Recording is still on during the replay, so the unchanged post count afterwards shows
        // that the replay itself isn't recorded.
        host::ReplayToolTree(*ClientTools(), posts[0]);
        // For the break model that means 3 gibs more from the call and 3 more from the replay.
        EXPECT_EQ(c.drawn() - once, once - before) << "the replay draws as much";
        EXPECT_EQ(TempEntityPosts().size(), 1u) << "and records nothing";
    }
}

}  // namespace
