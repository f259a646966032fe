// The beam manager against the host's engine: a sprite model with a
// material, the view at the origin looking down +x, entities placed by hand
// in the client entity list, the client time and frame time set per step,
// and the dynamic mesh read back to see what was drawn.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>

#include "../entities/enginebinding.h"
#include "entities/c_baseentity.h"
#include "entities/c_beam.h"
#include "frame/cliententitylist.h"
#include "frame/netclasses.h"
#include "host/enginecvars.h"
#include "host/fakeengine.h"
#include "host/netlayer.h"
#include "lattice/convar.h"
#include "lattice/libconnect.h"
#include "plinth/commandline.h"
#include "plinth/dbg.h"
#include "render/beams.h"
#include "render/clientleafsystem.h"
#include "render/spritematerialbinding.h"
#include "render/viewvectors.h"
#include "support/testsupport.h"

namespace {

// An entity that is only a place: no model, no attachments, so beams use its
// render origin.
class PlacedEntity : public C_BaseEntity {
public:
    // The entity enters the global list under the index it is given, which is how a packed index
    // finds it later. The tests give each placed entity an index of its own and leave 10 unused,
    // since one test needs an empty slot.
    PlacedEntity(int32_t entityIndex, const Vector& origin) {
        index = entityIndex;
        ClientEntityList().AddNetworkableEntity(this, entityIndex);
        SetWorldPosition(origin);
    }
};

// Looks at positions only, not at colours or texture coordinates. A draw without vertices passes,
// so a caller that wants proof must also check that something was drawn.
bool AllFinite(const host::FakeMeshDraw& draw) {
    for (const host::FakeMeshVertex& v : draw.vertices)
        for (float c : v.position)
            if (!std::isfinite(c)) return false;
    return true;
}

// Walks the list from its head to the null that ends it, so a beam without a trail counts 0.
int32_t TrailLength(const Beam_t* beam) {
    int32_t count = 0;
    for (const BeamTrailPoint* p = beam->trail; p; p = p->next) ++count;
    return count;
}

// Every test gets a fresh engine, but the beam manager is reached through a global pointer and
// outlives the test. Whatever a test leaves in it must therefore be emptied in TearDown, or the
// counts of the next test would be wrong.
class BeamManager : public ::testing::Test {
protected:
    // The engine is made first because the global pointers set below point into it. The pool comes
    // last, once the command line it reads has been set.
    void SetUp() override {
        m_engine = std::make_unique<host::FakeEngine>();
        qmtest::BindEngineInterfaces(*m_engine);
        host::RegisterEngineCvars(m_engine->console);
        g_pCVar = &m_engine->console;
        materials = &m_engine->materialSystem;
        View_ResetRecords();
        // With zero angles the view's forward is +x, its right -y and its up +z. The laser and
        // halo tests choose their directions by this.
        View_SetupCurrentView(Vector(0.0f, 0.0f, 0.0f), QAngle(), 0);

        m_material = m_engine->materialSystem.AddMaterial("sprites/laserbeam");
        m_material->AddVar("$frame");
        m_material->AddVar("$spriteRenderMode");
        m_material->AddVar("$hdrcolorscale");
        // The model is given only a pointer to this binding further down, so the binding is a
        // member of the fixture and lasts as long as the test.
        m_sprite.m_material = m_material;
        m_sprite.m_frameCount = 4;
        m_spriteIndex =
            m_engine->modelInfo.AddSprite("sprites/laserbeam.spr", Vector(-1, -1, -1), Vector(1, 1, 1));
        m_engine->modelInfo.Edit(m_spriteIndex)->spriteData = &m_sprite;

        // Set before the pool is made, because InitBeamPool sizes the trail array from this line.
        // Without the switch there are 2048 points.
        CommandLine_Plinth()->SetCommandLine("qmhost");
        Beams().InitBeamPool();
        // The tests count their times from 10: a beam of life 1 made now dies at 11, and a ring of
        // life 2 is half grown at 11.
        SetTime(10.0f, 0.0f);
    }
    // Beams go first, while the engine and the leaf system can still be reached; the global
    // pointers into the engine are cleared only after that.
    void TearDown() override {
        // Released one by one, so the leaf system forgets every beam.
        while (Beams().FirstActiveBeam()) Beams().ReleaseBeam(Beams().FirstActiveBeam());
        Beams().ClearAllBeams();
        Beams().ShutdownBeamPool();
        // The command line, the developer level and r_DrawBeams belong to the whole process. Some
        // tests change them, so they are put back here for the next one.
        CommandLine_Plinth()->SetCommandLine("qmhost");
        Spew_SetDeveloperLevel(0);
        r_DrawBeams.SetIntValue(1);
        View_ResetRecords();
        materials = nullptr;
        g_pCVar = nullptr;
        qmtest::UnbindEngineInterfaces();
    }

    // A static_cast checks nothing, so this holds only while the object behind the global pointer
    // really is a CViewRenderBeams. The tests need the concrete class for its counters and its
    // list of active beams.
    static CViewRenderBeams& Beams() { return *static_cast<CViewRenderBeams*>(g_pViewRenderBeams); }
    host::FakeMesh& Mesh() { return m_engine->materialSystem.Mesh(); }
    // Only writes the two globals. No beam ages or dies until the test calls UpdateBeams or
    // AdvanceBeam, so a test can set a time and look at the beams before anything reacts to it.
    void SetTime(float now, float frameTime) {
        m_engine->globals.curtime = now;
        m_engine->globals.frametime = frameTime;
    }

    // A plain beam description on the test sprite, not in the leaf system.
    BeamDesc Desc(float life) const {
        // A life of 0 makes a beam that does not die by time. Colour and brightness are at their
        // full 255, so a test that looks at fading lowers only the one value it is about.
        BeamDesc desc;
        desc.m_nModelIndex = m_spriteIndex;
        desc.m_flLife = life;
        desc.m_flWidth = 2.0f;
        desc.m_flEndWidth = 2.0f;
        desc.m_flBrightness = 255.0f;
        desc.m_flRed = desc.m_flGreen = desc.m_flBlue = 255.0f;
        desc.m_bRenderable = false;
        return desc;
    }
    // Gives back null when the manager refuses the beam, so callers check the pointer before they
    // use it.
    Beam_t* PointsBeam(const Vector& start, const Vector& end, float life) {
        BeamDesc desc = Desc(life);
        desc.m_vecStart = start;
        desc.m_vecEnd = end;
        return Beams().CreateBeamBetweenPoints(desc);
    }

    std::unique_ptr<host::FakeEngine> m_engine;
    host::FakeMaterial* m_material = nullptr;
    CSpriteMaterialBinding m_sprite;
    int32_t m_spriteIndex = -1;
};

// ---------------------------------------------------------------------------
// The pool

TEST_F(BeamManager, TrailArrayIsSizedFromTheParticlesSwitch) {
    // Without a usable count the default of 2048 holds, and a count of 100 is raised to the floor
    // of 512. The rows 512 and 513 stand at the floor and just above it, where a wrong comparison
    // would show.
    const struct {
        const char* commandLine;
        int32_t points;
    } cases[] = {
        {"qmhost", 2048},
        {"qmhost -particles -3", 2048},
        {"qmhost -particles 100", 512},
        {"qmhost -particles 512", 512},
        {"qmhost -particles 513", 513},
        {"qmhost -particles 5000", 5000},
        // Too large to allocate: the pool is left without trail points.
        {"qmhost -particles 2000000000", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.commandLine);
        qmtest::SpewCapture spew;
        CommandLine_Plinth()->SetCommandLine(c.commandLine);
        // SetUp and the earlier rows have already made a pool, so each call here must replace the
        // old array. Free count and total being equal shows that nothing of the old pool is still
        // counted as in use.
        Beams().InitBeamPool();
        EXPECT_EQ(Beams().TrailPointCount(), c.points);
        EXPECT_EQ(Beams().FreeTrailPointCount(), c.points);
        // Only the row whose allocation fails may warn, and just once. The counts that are raised
        // or replaced by the default are taken silently.
        EXPECT_EQ(spew.Count(SpewType::Warning), c.points == 0 ? 1 : 0);
    }
}

TEST_F(BeamManager, AtMostThirtyTwoFreedBeamsAreKeptAndReused) {
    // Forty is eight more than the free list keeps, so the limit of 32 is really reached when they
    // all die together.
    Beam_t* first[40];
    for (Beam_t*& beam : first) {
        beam = PointsBeam(Vector(100.0f, 0.0f, 0.0f), Vector(100.0f, 50.0f, 0.0f), 1.0f);
        ASSERT_NE(beam, nullptr);
    }
    EXPECT_EQ(Beams().ActiveBeamCount(), 40);

    SetTime(12.0f, 0.1f);
    // All forty were made at 10 with a life of 1, so at 12 one update ends them all. The free list
    // takes 32 and the other 8 are not kept.
    Beams().UpdateBeams();
    EXPECT_EQ(Beams().ActiveBeamCount(), 0);
    EXPECT_EQ(Beams().FreeBeamCount(), 32);

    // The kept ones come back before any new one is made.
    SetTime(13.0f, 0.0f);
    for (int32_t i = 0; i < 32; ++i)
        ASSERT_NE(PointsBeam(Vector(100.0f, 0.0f, 0.0f), Vector(100.0f, 50.0f, 0.0f), 1.0f), nullptr);
    // Thirty-two new beams empty a free list of 32 exactly. Had any of them been newly allocated,
    // a kept one would still be counted here.
    EXPECT_EQ(Beams().FreeBeamCount(), 0);
    EXPECT_EQ(Beams().ActiveBeamCount(), 32);
}

TEST_F(BeamManager, RefusedAndNegativeModelBeamsAreReclaimedByTheNextUpdate) {
    BeamDesc desc = Desc(1.0f);
    desc.m_nModelIndex = -1;
    desc.m_vecEnd = Vector(0.0f, 50.0f, 0.0f);
    // The caller gets null, yet a beam was taken for the request and stays in the active list, as
    // the count below shows. It is the next update that frees it.
    EXPECT_EQ(Beams().CreateBeamBetweenPoints(desc), nullptr);
    // Outside the visible set a timed beam between points is not made.
    m_engine->engineClient.SetDefaultBoxTests(0, 0);
    // This refusal comes without a beam being taken: the active count stays at the 1 left by the
    // call before.
    EXPECT_EQ(PointsBeam(Vector(100.0f, 0.0f, 0.0f), Vector(100.0f, 50.0f, 0.0f), 1.0f), nullptr);
    EXPECT_EQ(Beams().ActiveBeamCount(), 1);  // the one with no model, already dead

    // The clock still stands at 10 and only the frame time changes. The dead beam must go although
    // no time has passed since it was made.
    SetTime(10.0f, 0.1f);
    Beams().UpdateBeams();
    EXPECT_EQ(Beams().ActiveBeamCount(), 0);
    EXPECT_EQ(Beams().FreeBeamCount(), 1);
}

TEST_F(BeamManager, RenderableBeamsAreRegisteredUntilReleased) {
    BeamDesc desc = Desc(0.0f);
    desc.m_bRenderable = true;
    desc.m_vecStart = Vector(100.0f, 0.0f, 0.0f);
    desc.m_vecEnd = Vector(100.0f, 40.0f, 0.0f);
    desc.m_nType = BeamRing;
    Beam_t* ring = Beams().CreateCircleBetweenPoints(desc);
    ASSERT_NE(ring, nullptr);
    EXPECT_NE(ring->m_hRenderHandle, INVALID_CLIENT_RENDER_HANDLE);
    // A ring sits around the middle of its diameter.
    EXPECT_EQ(ring->GetRenderPosition(), Vector(100.0f, 20.0f, 0.0f));
    // The ends are 40 apart, so the ring has a radius of 20 around (100, 20, 0). The box takes
    // that radius on every axis, z included: x from 80 to 120, y from 0 to 40, z from -20 to 20.
    ring->UpdateBounds();
    Vector mins, maxs;
    ring->GetDrawBoundsInWorld(mins, maxs);
    EXPECT_EQ(mins, Vector(80.0f, 0.0f, -20.0f));
    EXPECT_EQ(maxs, Vector(120.0f, 40.0f, 20.0f));

    // The ring is read again after its release. That counts on the manager keeping the memory of a
    // freed beam, as it does while its free list is not full.
    Beams().ReleaseBeam(ring);
    EXPECT_EQ(ring->m_hRenderHandle, INVALID_CLIENT_RENDER_HANDLE);
    EXPECT_EQ(Beams().ActiveBeamCount(), 0);
}

TEST_F(BeamManager, EverlastingBeamsFromAServerStopAtTheCapWithOneWarningALevel) {
    // Beam temp entities of life 0 that no frame ages: each would live until
    // the level ends and hold a leaf-system handle.
    using host::ServerProp;
    // Sends the events through the client's own network classes, so the beams are made the way a
    // server's temp entity makes them and not by a direct call to the manager.
    host::ClientNetworkLayer net(ClientClassList_Head(), &ClientEntityList());
    const host::ServerPropList beam = {
        ServerProp::Table("baseclass", {ServerProp::Int("m_nModelIndex", m_spriteIndex),
                                        ServerProp::Float("m_fLife", 0.0f), ServerProp::Float("m_fWidth", 2.0f),
                                        ServerProp::Float("m_fEndWidth", 2.0f), ServerProp::Int("r", 255),
                                        ServerProp::Int("g", 255), ServerProp::Int("b", 255),
                                        ServerProp::Int("a", 255)}),
        ServerProp::Vec("m_vecStartPoint", 100, 0, 0), ServerProp::Vec("m_vecEndPoint", 100, 50, 0)};
    const std::string warning = "CViewRenderBeams: 4096 beams already; no more are made this level\n";
    // The expected warning spells the number out, so a change of the constant should fail here
    // first and not as a puzzling difference in text.
    ASSERT_EQ(kMaxActiveBeams, 4096);

    // The capture lives to the end of the test and keeps adding up. Comparing the whole text with
    // a single warning later on therefore also proves that no second one was written.
    qmtest::SpewCapture spew;
    // The first 4096 events make beams and the remaining 65904 are refused, with one warning for
    // all of them.
    for (int32_t i = 0; i < 70000; ++i) net.FireTempEntity("CTEBeamPoints", beam);
    EXPECT_EQ(spew.Text(SpewType::Warning), warning);
    EXPECT_EQ(Beams().ActiveBeamCount(), kMaxActiveBeams);
    // These beams are registered with the leaf system, unlike those made from Desc. Each one in
    // the list must hold a handle that is still valid after the flood.
    for (Beam_t* b = Beams().FirstActiveBeam(); b; b = b->next)
        ASSERT_TRUE(ClientLeafSystem()->IsValidRenderHandle(b->m_hRenderHandle));

    // The next frame ages and draws them as any other.
    SetTime(10.1f, 0.1f);
    // Life 0 means the update ages the beams but frees none, so the count stays at the cap.
    Beams().UpdateBeams();
    ClientLeafSystem()->PreRender();
    EXPECT_EQ(Beams().ActiveBeamCount(), kMaxActiveBeams);
    EXPECT_EQ(Beams().FirstActiveBeam()->DrawModel(1), 0);
    EXPECT_GE(Mesh().DrawCount(), 1);

    // A beam let go makes room for one more, without a second warning.
    Beams().ReleaseBeam(Beams().FirstActiveBeam());
    // The first event fills the slot just released and the second is refused again. The warning
    // text must not have grown, as the level is still the same.
    net.FireTempEntity("CTEBeamPoints", beam);
    net.FireTempEntity("CTEBeamPoints", beam);
    EXPECT_EQ(Beams().ActiveBeamCount(), kMaxActiveBeams);
    EXPECT_EQ(spew.Text(SpewType::Warning), warning);

    // A new level warns again.
    ClientLeafSystem()->LevelShutdownAfterEntities();
    Beams().ClearAllBeams();
    spew.Clear();
    // The loop includes its upper bound, so it fires 4097 events: the cap is filled and exactly
    // one event is refused.
    for (int32_t i = 0; i <= kMaxActiveBeams; ++i) net.FireTempEntity("CTEBeamPoints", beam);
    EXPECT_EQ(Beams().ActiveBeamCount(), kMaxActiveBeams);
    EXPECT_EQ(spew.Text(SpewType::Warning), warning);
}

// ---------------------------------------------------------------------------
// Life and entities

TEST_F(BeamManager, LifeZeroNeverDiesAndIsFreedWithItsStartEntityUnlessItFollows) {
    PlacedEntity a(5, Vector(100.0f, 0.0f, 0.0f));
    PlacedEntity b(6, Vector(100.0f, 50.0f, 0.0f));

    Beam_t* forever = PointsBeam(Vector(100.0f, 0.0f, 0.0f), Vector(100.0f, 10.0f, 0.0f), 0.0f);
    Beam_t* timed = PointsBeam(Vector(100.0f, 0.0f, 0.0f), Vector(100.0f, 10.0f, 0.0f), 1.0f);
    ASSERT_NE(forever, nullptr);
    ASSERT_NE(timed, nullptr);
    EXPECT_TRUE(forever->flags & BeamFlags::Forever);

    // A life of 0 is allowed here although neither entity has a model; a timed beam between the
    // same two would be refused.
    BeamDesc between = Desc(0.0f);
    between.m_pStartEnt = &a;
    between.m_pEndEnt = &b;
    Beam_t* onA = Beams().CreateBeamBetweenEntities(between);
    ASSERT_NE(onA, nullptr);
    // Its ends were taken from the entities at once.
    EXPECT_EQ(onA->attachment[1], Vector(100.0f, 50.0f, 0.0f));
    EXPECT_TRUE(onA->flags & BeamFlags::StartVisible);

    BeamDesc follow = Desc(2.0f);
    follow.m_pStartEnt = &a;
    Beam_t* followA = Beams().CreateFollowBeam(follow);
    ASSERT_NE(followA, nullptr);
    follow.m_pStartEnt = &b;
    Beam_t* followB = Beams().CreateFollowBeam(follow);
    ASSERT_NE(followB, nullptr);

    // Five beams exist by now. The timed one and both follow beams are long past their end at
    // 1000, while the two of life 0 stay, which gives 2 active and 3 free.
    SetTime(1000.0f, 0.1f);
    Beams().UpdateBeams();
    // The timed beam and the follow beams (no trail drawn) died by time.
    EXPECT_EQ(Beams().ActiveBeamCount(), 2);
    EXPECT_EQ(Beams().FreeBeamCount(), 3);

    follow.m_pStartEnt = &a;
    followA = Beams().CreateFollowBeam(follow);
    ASSERT_NE(followA, nullptr);
    // Both the beam between the entities and the new follow beam start on this entity. The first
    // is freed at once, while the follow beam is only cut loose, so that its trail can still run
    // out.
    Beams().KillBeamsOfEntity(&a);
    EXPECT_EQ(Beams().ActiveBeamCount(), 2);  // the forever beam and the follow beam
    for (Beam_t* beam = Beams().FirstActiveBeam(); beam; beam = beam->next) {
        EXPECT_NE(beam, onA);
        // A surviving beam must not keep a flag that would send the manager back to the entity.
        // The beam between two points had no such flag to begin with.
        EXPECT_FALSE(beam->flags & (BeamFlags::StartEntity | BeamFlags::EndEntity));
    }
    // Cutting the beam loose must leave its type alone, since it is still to be handled as a
    // follow beam until it dies.
    EXPECT_EQ(followA->type, BeamFollow);
}

TEST_F(BeamManager, RemovingAnEntityFreesTheBeamsStartedOnIt) {
    // Held by pointer so that it can be destroyed in the middle of the test, while the other
    // entity lives on to the end.
    auto a = std::make_unique<PlacedEntity>(7, Vector(100.0f, 0.0f, 0.0f));
    PlacedEntity b(8, Vector(100.0f, 50.0f, 0.0f));
    BeamDesc desc = Desc(0.0f);
    desc.m_pStartEnt = a.get();
    desc.m_pEndEnt = &b;
    // The first beam starts on the entity that will go and the second ends on it. With a life of 0
    // neither can die by time, so a change in the counts can only come from the removal.
    ASSERT_NE(Beams().CreateBeamBetweenEntities(desc), nullptr);
    desc.m_pStartEnt = &b;
    desc.m_pEndEnt = a.get();
    ASSERT_NE(Beams().CreateBeamBetweenEntities(desc), nullptr);
    EXPECT_EQ(Beams().ActiveBeamCount(), 2);

    // No update runs after this. Destroying the entity must itself free the beam that starts on
    // it, and the beam that merely ends on it stays active.
    a.reset();
    EXPECT_EQ(Beams().ActiveBeamCount(), 1);
    EXPECT_EQ(Beams().FreeBeamCount(), 1);
}

TEST_F(BeamManager, TimedEntityBeamsNeedBothEntitiesWithModels) {
    PlacedEntity a(9, Vector(100.0f, 0.0f, 0.0f));
    BeamDesc desc = Desc(1.0f);
    desc.m_pStartEnt = &a;
    desc.m_pEndEnt = &a;
    // One entity serves as both ends, and it is in the list with a valid index. What it lacks is a
    // model, which is why both calls are refused.
    EXPECT_EQ(Beams().CreateBeamBetweenEntities(desc), nullptr);
    EXPECT_EQ(Beams().CreateRingBetweenEntities(desc), nullptr);
    // The argument-list form finds entities by packed index: 12 bits of
    // index, 4 of attachment. Index 10 is empty.
    EXPECT_EQ(Beams().CreateBeamEntityPoint(10, nullptr, 0, nullptr, m_spriteIndex, -1, 0.0f, 1.0f, 2.0f, 2.0f,
                                            0.0f, 0.0f, 255.0f, 0.0f, 0, 0.0f, 255.0f, 255.0f, 255.0f),
              nullptr);
    // From here on the same entity has a model, so the call below differs from the refused ones in
    // what they lacked.
    a.SetModelObject(m_engine->modelInfo.GetModel(m_spriteIndex));
    // Index 9 with attachment 3 packs to 9 + 3 x 4096 = 12297. The start must come apart again
    // into entity 9 and attachment 3.
    Beam_t* beam = Beams().CreateBeamEntityPoint(9 | (3 << 12), nullptr, 0, nullptr, m_spriteIndex, -1, 0.0f,
                                                 1.0f, 2.0f, 2.0f, 0.0f, 0.0f, 255.0f, 0.0f, 0, 0.0f, 255.0f,
                                                 255.0f, 255.0f);
    ASSERT_NE(beam, nullptr);
    EXPECT_EQ(beam->attachmentIndex[0], 3);
    // The other end is a plain point, so only the start flag may be set; the mask leaves the
    // beam's other flags out of the comparison.
    EXPECT_EQ(beam->flags & (BeamFlags::StartEntity | BeamFlags::EndEntity), BeamFlags::StartEntity);
    // Attachment 3 was asked for, but the start is the entity's own position.
    EXPECT_EQ(beam->attachment[0], Vector(100.0f, 0.0f, 0.0f));
}

// ---------------------------------------------------------------------------
// Follow beams

TEST_F(BeamManager, FollowBeamAddsATrailPointOnlyAfterThirtyTwoUnits) {
    PlacedEntity a(11, Vector(200.0f, 0.0f, 0.0f));
    Beam_t* beam = Beams().CreateFollowBeam(11, m_spriteIndex, -1, 0.0f, 2.0f, 2.0f, 2.0f, 0.0f, 255.0f, 255.0f,
                                            255.0f, 255.0f);
    ASSERT_NE(beam, nullptr);
    EXPECT_FLOAT_EQ(beam->amplitude, 2.0f);  // the life is the trail-point lifetime
    EXPECT_FLOAT_EQ(beam->speed, 1.0f);
    // Read before the first draw, when the trail has not yet taken a point, so that the end of the
    // test can ask for exactly this number back.
    const int32_t pool = Beams().FreeTrailPointCount();

    // The distance is measured from the newest point, not from the last position. At 31 the limit
    // is just missed, at 32 it is met, and at 50 the entity is only 18 past the point left at 32,
    // so no third point appears.
    const struct {
        float y;        // where the entity is
        int32_t trail;  // points after the draw
        int32_t draws;  // strips drawn
    } steps[] = {
        {0.0f, 1, 0},   // the first point: nothing to draw between
        {31.0f, 1, 1},  // moved, but not far enough: head to newest point
        {32.0f, 2, 1},  // far enough: a new point, drawn newest to next
        {32.0f, 2, 1},
        {50.0f, 2, 1},
    };
    float now = 10.0f;
    for (const auto& step : steps) {
        SCOPED_TRACE(step.y);
        now += 0.1f;
        SetTime(now, 0.1f);
        a.SetWorldPosition(Vector(200.0f, step.y, 0.0f));
        // The update runs before the draw, so the beam has the entity's new position when DrawBeam
        // decides whether to add a point.
        Beams().UpdateBeams();
        // The mesh collects draws until it is cleared, so each step starts from an empty one and
        // counts its own.
        Mesh().ClearDraws();
        Beams().DrawBeam(beam);
        EXPECT_EQ(TrailLength(beam), step.trail);
        EXPECT_EQ(Mesh().DrawCount(), step.draws);
    }
    // The head of the list is the newest point, left at 32 although the entity has moved on to 50.
    EXPECT_EQ(beam->trail->position, Vector(200.0f, 32.0f, 0.0f));
    // The beam lives as long as its newest point, so a follow beam that keeps moving does not end
    // at a time fixed when it was made.
    EXPECT_FLOAT_EQ(beam->die, beam->trail->dieTime);

    // Its points expire and go back to the pool; then the beam dies.
    SetTime(now + 3.0f, 0.1f);
    Beams().UpdateBeams();
    EXPECT_EQ(Beams().ActiveBeamCount(), 0);
    EXPECT_EQ(Beams().FreeTrailPointCount(), pool);
}

TEST_F(BeamManager, ReleasingAFollowBeamReturnsItsLiveTrailPoints) {
    PlacedEntity a(15, Vector(200.0f, 0.0f, 0.0f));
    // The life of 5 is far longer than the 0.3 the loop takes, so all the points are still alive
    // when the beam is released.
    Beam_t* beam = Beams().CreateFollowBeam(15, m_spriteIndex, -1, 0.0f, 5.0f, 2.0f, 2.0f, 0.0f, 255.0f, 255.0f,
                                            255.0f, 255.0f);
    ASSERT_NE(beam, nullptr);
    const int32_t pool = Beams().FreeTrailPointCount();
    float now = 10.0f;
    // Each move of 40 is more than the 32 needed, so every draw adds one point and the trail ends
    // up with three.
    for (float y : {0.0f, 40.0f, 80.0f}) {
        now += 0.1f;
        SetTime(now, 0.1f);
        a.SetWorldPosition(Vector(200.0f, y, 0.0f));
        Beams().UpdateBeams();
        Beams().DrawBeam(beam);
    }
    ASSERT_EQ(TrailLength(beam), 3);
    EXPECT_EQ(Beams().FreeTrailPointCount(), pool - 3);
    // None of the points has expired, yet none may be lost to the pool.
    Beams().ReleaseBeam(beam);
    EXPECT_EQ(Beams().FreeTrailPointCount(), pool);
}

TEST_F(BeamManager, FollowBeamWithoutTrailPointsDrawsNothing) {
    // A count this large cannot be allocated, which leaves the pool with no trail points at all.
    CommandLine_Plinth()->SetCommandLine("qmhost -particles 2000000000");
    {
        // The capture takes the expected warning and ends with this block, so it does not hide
        // anything written later.
        qmtest::SpewCapture spew;
        Beams().InitBeamPool();
    }
    PlacedEntity a(12, Vector(200.0f, 0.0f, 0.0f));
    BeamDesc desc = Desc(2.0f);
    desc.m_pStartEnt = &a;
    desc.m_flAmplitude = 2.0f;
    Beam_t* beam = Beams().CreateFollowBeam(desc);
    // Making a follow beam takes no trail point, so it succeeds even with an empty pool; the
    // shortage is met only when it is drawn.
    ASSERT_NE(beam, nullptr);
    for (float y : {0.0f, 40.0f, 80.0f}) {
        a.SetWorldPosition(Vector(200.0f, y, 0.0f));
        // The moves are long enough to ask for a new point each time. With none to be had the
        // trail must stay null and the draw must return without touching it.
        Beams().DrawBeam(beam);
    }
    EXPECT_EQ(beam->trail, nullptr);
    EXPECT_EQ(Mesh().DrawCount(), 0);
}

// ---------------------------------------------------------------------------
// Noise and shapes over time

TEST_F(BeamManager, BeamsMadeInAPausedFrameGetIdenticalNoise) {
    PlacedEntity a(13, Vector(100.0f, 0.0f, 0.0f));
    PlacedEntity b(14, Vector(100.0f, 80.0f, 0.0f));
    BeamDesc desc = Desc(0.0f);
    desc.m_pStartEnt = &a;
    desc.m_pEndEnt = &b;
    desc.m_flAmplitude = 1.0f;

    // The times 37.25 and 37.75 share the whole second 37, while 38.25 falls in the next one. The
    // first two tables must therefore match and the third must differ.
    SetTime(37.25f, 0.0f);
    Beam_t* one = Beams().CreateBeamBetweenEntities(desc);
    SetTime(37.75f, 0.0f);  // the same whole second
    Beam_t* two = Beams().CreateBeamBetweenEntities(desc);
    SetTime(38.25f, 0.0f);
    Beam_t* three = Beams().CreateBeamBetweenEntities(desc);
    ASSERT_TRUE(one && two && three);

    bool anyNoise = false;
    bool sameAsThird = true;
    // The table has one entry more than it has divisions, so the loop runs up to and including the
    // last index.
    for (int32_t i = 0; i <= kBeamNoiseDivisions; ++i) {
        EXPECT_EQ(one->rgNoise[i], two->rgNoise[i]) << i;
        // Without this check a manager that left every table at zero would pass the comparison
        // between the first two beams.
        anyNoise = anyNoise || one->rgNoise[i] != 0.0f;
        sameAsThird = sameAsThird && one->rgNoise[i] == three->rgNoise[i];
    }
    EXPECT_TRUE(anyNoise);
    EXPECT_FALSE(sameAsThird);
    // The ends of the table stay fixed; a midpoint lies within the scale.
    EXPECT_EQ(one->rgNoise[0], 0.0f);
    EXPECT_EQ(one->rgNoise[kBeamNoiseDivisions], 0.0f);
    EXPECT_LE(std::fabs(one->rgNoise[64]), 1.0f);
}

TEST_F(BeamManager, NoiseOnceIsComputedOnceAndSineNoiseIsAnArc) {
    BeamDesc desc = Desc(0.0f);
    desc.m_vecStart = Vector(100.0f, 0.0f, 0.0f);
    desc.m_vecEnd = Vector(100.0f, 80.0f, 0.0f);
    desc.m_flAmplitude = 1.0f;
    desc.m_nFlags = BeamFlags::SineNoise;
    Beam_t* sine = Beams().CreateBeamBetweenPoints(desc);
    desc.m_nFlags = BeamFlags::OnlyNoiseOnce;
    Beam_t* once = Beams().CreateBeamBetweenPoints(desc);
    ASSERT_TRUE(sine && once);

    SetTime(10.5f, 0.1f);
    Beams().UpdateBeams();
    // The arc is half a sine wave over the table: entry 64 is its middle, where the sine is 1, and
    // entry 32 is a quarter of the way, where it is the root of one half, about 0.7071.
    EXPECT_FLOAT_EQ(sine->rgNoise[64], 1.0f);
    EXPECT_NEAR(sine->rgNoise[32], std::sqrt(0.5f), 1e-6f);
    // Copied after the first update, because that is when the noise is worked out. The second
    // update must then leave every entry as it was.
    float first[kBeamNoiseDivisions + 1];
    std::copy(std::begin(once->rgNoise), std::end(once->rgNoise), first);
    SetTime(10.6f, 0.1f);
    Beams().UpdateBeams();
    EXPECT_TRUE(std::equal(std::begin(first), std::end(first), std::begin(once->rgNoise)));
    // Its noise time ran one to two frame times ahead.
    EXPECT_GE(once->freq, 0.2f - 1e-6f);
    EXPECT_LE(once->freq, 0.4f + 1e-6f);
}

TEST_F(BeamManager, RingPointGrowsFromItsStartToItsEndRadius) {
    BeamDesc desc = Desc(2.0f);
    desc.m_vecCenter = Vector(300.0f, 20.0f, 30.0f);
    desc.m_flStartRadius = 0.0f;
    desc.m_flEndRadius = 100.0f;
    Beam_t* ring = Beams().CreateRingAroundPoint(desc);
    ASSERT_NE(ring, nullptr);
    EXPECT_EQ(ring->type, BeamRingPoint);
    // At creation both ends lie on the centre, so the ring has no extent until it is first
    // advanced.
    EXPECT_EQ(ring->attachment[0], desc.m_vecCenter);
    EXPECT_EQ(ring->attachment[1], desc.m_vecCenter);

    const struct {
        float now;
        // At 10.5 a quarter of the life of 2 has passed, so the span has reached 25 of its 100,
        // which is 12.5 on each side.
        float half;  // units either side of the centre
    } steps[] = {{10.5f, 12.5f}, {11.0f, 25.0f}, {12.0f, 50.0f}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.now);
        SetTime(step.now, 0.1f);
        // Advanced directly and not through UpdateBeams, so the ring is still there to be measured
        // at 12.0, when its life has run out.
        Beams().AdvanceBeam(ring, 0.1f);
        EXPECT_EQ(ring->attachment[0], desc.m_vecCenter - Vector(step.half, 0.0f, 0.0f));
        EXPECT_EQ(ring->attachment[1], desc.m_vecCenter + Vector(step.half, 0.0f, 0.0f));
        EXPECT_EQ(ring->delta, Vector(2.0f * step.half, 0.0f, 0.0f));
    }
    ring->UpdateBounds();
    // The bounds are relative to the centre and follow the last step, where the ring reaches 50
    // either side.
    EXPECT_EQ(ring->m_Maxs, Vector(50.0f, 50.0f, 50.0f));
    EXPECT_EQ(ring->GetRenderPosition(), desc.m_vecCenter);
}

TEST_F(BeamManager, SegmentsFromHugeOrNaNLengthsStayDefined) {
    const float nan = std::nanf("");
    // A huge length is cut to 65536 segments, and one that is not a number falls back to the 3 a
    // beam of no length would get. Turning either straight into an integer would be undefined.
    const struct {
        Vector end;
        int32_t segments;
    } cases[] = {
        {Vector(100.0f, 40.0f, 0.0f), 6},  // 40 x 0.075 + 3
        {Vector(1e30f, 0.0f, 0.0f), 65536},
        {Vector(nan, 0.0f, 0.0f), 3},
    };
    for (const auto& c : cases) {
        Beam_t* beam = PointsBeam(Vector(100.0f, 0.0f, 0.0f), c.end, 0.0f);
        ASSERT_NE(beam, nullptr);
        EXPECT_EQ(beam->segments, c.segments);
        // No expectation follows because the return itself is the check: with 65536 segments the
        // drawing code must stop at its own limit.
        Beams().DrawBeam(beam);  // the shapes cap what they draw
    }
}

// ---------------------------------------------------------------------------
// Drawing

TEST_F(BeamManager, UnknownTypesWarnAtEachDraw) {
    // These warnings are developer warnings, so the level is raised for the test; TearDown sets it
    // back to 0.
    Spew_SetDeveloperLevel(1);
    for (int32_t type : {1, 10}) {
        BeamDesc desc = Desc(0.0f);
        desc.m_nType = type;
        desc.m_vecStart = Vector(100.0f, 0.0f, 0.0f);
        desc.m_vecEnd = Vector(100.0f, 50.0f, 0.0f);
        // This call keeps the type given in the description, which is how a type the drawing code
        // does not know gets as far as DrawBeam.
        Beam_t* beam = Beams().CreateCircleBetweenPoints(desc);
        ASSERT_NE(beam, nullptr);
        // Made inside the loop, so each type starts with an empty capture and its text holds only
        // its own two lines.
        qmtest::SpewCapture spew;
        Beams().DrawBeam(beam);
        Beams().DrawBeam(beam);
        const std::string line = "CViewRenderBeams::DrawBeam:  Unknown beam type " + std::to_string(type) + "\n";
        EXPECT_EQ(spew.Text(SpewType::DevWarning), line + line);
        EXPECT_EQ(Mesh().DrawCount(), 0);
    }
}

TEST_F(BeamManager, ShortBeamsAndSwitchedOffBeamsDrawNothing) {
    const Vector start(100.0f, 0.0f, 0.0f);
    // The lengths 0.09 and 0.11 lie on either side of the shortest length that is drawn.
    Beam_t* tiny = PointsBeam(start, start + Vector(0.0f, 0.09f, 0.0f), 0.0f);
    Beam_t* shortest = PointsBeam(start, start + Vector(0.0f, 0.11f, 0.0f), 0.0f);
    ASSERT_TRUE(tiny && shortest);
    Beams().DrawBeam(tiny);
    EXPECT_EQ(Mesh().DrawCount(), 0);
    Beams().DrawBeam(shortest);
    EXPECT_EQ(Mesh().DrawCount(), 1);

    r_DrawBeams.SetIntValue(0);
    Mesh().ClearDraws();
    // The same beam has just been drawn, so only the switch can be the reason that nothing appears
    // now.
    Beams().DrawBeam(shortest);
    EXPECT_EQ(Mesh().DrawCount(), 0);
}

TEST_F(BeamManager, ColourFadesWithLifeAndBrightness) {
    BeamDesc desc = Desc(4.0f);
    desc.m_vecStart = Vector(100.0f, 0.0f, 0.0f);
    desc.m_vecEnd = Vector(100.0f, 50.0f, 0.0f);
    // Half of 255, which gives a brightness factor of 0.5.
    desc.m_flBrightness = 127.5f;
    desc.m_nFlags = BeamFlags::FadeOut;
    desc.m_nSegments = 2;
    Beam_t* beam = Beams().CreateBeamBetweenPoints(desc);
    ASSERT_NE(beam, nullptr);
    // Written by hand because no update runs here; the fade is worked out from this fraction at
    // the draw.
    beam->t = 0.5f;  // half way through its life
    Beams().DrawBeam(beam);
    ASSERT_EQ(Mesh().DrawCount(), 1);
    // 255 x 0.5 fade x 0.5 brightness, written as the nearest byte.
    EXPECT_EQ(Mesh().DrawAt(0).vertices[0].Red(), 64);
    // Additive unless solid.
    EXPECT_EQ(m_material->Var("$spriteRenderMode")->GetIntValue(), 5);
}

TEST_F(BeamManager, HaloWithZeroWidthKeepsAFiniteSize) {
    BeamDesc desc = Desc(0.0f);
    desc.m_vecStart = Vector(100.0f, 0.0f, 0.0f);
    desc.m_vecEnd = Vector(0.0f, 0.0f, 0.0f);  // pointing at the view
    desc.m_nHaloIndex = m_spriteIndex;
    desc.m_flHaloScale = 4.0f;
    // With both widths zero the halo's size would come from 4 / 0 x 0, which is not a number, and
    // would spread to every corner of the quad if it were not bounded.
    desc.m_flWidth = 0.0f;
    desc.m_flEndWidth = 0.0f;
    Beam_t* beam = Beams().CreateBeamBetweenPoints(desc);
    ASSERT_NE(beam, nullptr);
    Beams().DrawBeam(beam);
    // Makes sure that the loop below has at least one draw to look at.
    ASSERT_GE(Mesh().DrawCount(), 1);
    for (int32_t i = 0; i < Mesh().DrawCount(); ++i) EXPECT_TRUE(AllFinite(Mesh().DrawAt(i))) << i;
}

TEST_F(BeamManager, LaserFacingAwayFromTheViewIsNotDrawn) {
    BeamDesc desc = Desc(0.0f);
    desc.m_nType = BeamLaser;
    desc.m_vecStart = Vector(100.0f, 0.0f, 0.0f);
    desc.m_vecEnd = Vector(200.0f, 0.0f, 0.0f);  // along the view's forward
    // The circle call is used for its handling of the type: the laser type in the description
    // reaches the beam unchanged.
    Beam_t* away = Beams().CreateCircleBetweenPoints(desc);
    desc.m_vecStart = Vector(200.0f, 0.0f, 0.0f);
    desc.m_vecEnd = Vector(100.0f, 0.0f, 0.0f);  // straight at the view
    Beam_t* toward = Beams().CreateCircleBetweenPoints(desc);
    ASSERT_TRUE(away && toward);
    Beams().DrawBeam(away);
    EXPECT_EQ(Mesh().DrawCount(), 0);
    // The mesh was not cleared, but the first beam added nothing to it, so the one draw belongs to
    // this beam.
    Beams().DrawBeam(toward);
    EXPECT_EQ(Mesh().DrawCount(), 1);
}

TEST_F(BeamManager, BeamEntityHoldsItsEntityCountToTheTenHandles) {
    for (int32_t count : {-5, 0, 3, 50}) {
        SCOPED_TRACE(count);
        C_Beam entity;
        entity.SetModelIndex(m_spriteIndex);
        entity.SetWorldPosition(Vector(100.0f, 0.0f, 0.0f));
        entity.m_vecEndPos = Vector(100.0f, 60.0f, 0.0f);
        entity.m_nBeamType = BEAM_SPLINE;
        // The count is written straight into the entity, as outside data would be. DrawBeamEntity
        // has to bring it into range before it walks the ten handles; at 50 it would otherwise
        // read past them.
        entity.m_nNumBeamEnts = count;
        entity.m_fWidth = 2.0f;
        entity.m_fEndWidth = 2.0f;
        Mesh().ClearDraws();
        Beams().DrawBeamEntity(&entity);
        // A spline of fewer than two points draws nothing.
        EXPECT_EQ(Mesh().DrawCount(), count >= 2 ? 1 : 0);
    }
}

// Works on plain numbers, so it needs neither the fixture nor an engine.
TEST(BeamHaloProxy, SizeIsClampedAndZeroEndWidthTakesABound) {
    const float inf = INFINITY;
    // The size is held between 1 and 8, so 100 gives 8 and -100 gives 1. Infinity takes the upper
    // bound and a value that is not a number the lower. The latter fails every ordered comparison,
    // so a careless clamp would let it through.
    const struct {
        float haloScale, width, endWidth;
        float size;
    } cases[] = {
        {4.0f, 2.0f, 2.0f, 5.0f},
        {100.0f, 2.0f, 2.0f, 8.0f},
        {-100.0f, 2.0f, 2.0f, 1.0f},
        {4.0f, 2.0f, 0.0f, 8.0f},   // 4 / 0 x 2: infinite
        {4.0f, 0.0f, 0.0f, 1.0f},   // 4 / 0 x 0: not a number
        {0.0f, 2.0f, 0.0f, 1.0f},   // 0 / 0
        {inf, 2.0f, 2.0f, 8.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.haloScale << " " << c.width << " " << c.endWidth);
        EXPECT_EQ(Beam_HaloProxySize(c.haloScale, c.width, c.endWidth), c.size);
    }
}

}  // namespace
