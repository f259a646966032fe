// The particle, prop, decal, smoke, spark and sprite temp entities: the
// particle renderer's step, the show line, the decals (world, projected and
// players' logos), the sprite's life, and the tool records and their replay.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "effects/c_localtempentity.h"
#include "effects/c_te_decalreceivers.h"
#include "effects/c_te_effectreceivers.h"
#include "effects/c_te_particlereceivers.h"
#include "effects/c_te_particlerenderer.h"
#include "effects/recipientfilter.h"
#include "effects/simpleemitter.h"
#include "effects/tefunctions.h"
#include "effects/tempents.h"
#include "entities/c_baseplayer.h"
#include "frame/clienteffectprecache.h"
#include "frame/cliententitylist.h"
#include "frame/clienttools.h"
#include "frame/engineinterfaces.h"
#include "frame/interface.h"
#include "frame/netclasses.h"
#include "frame/toolframework.h"
#include "host/fakeengine.h"
#include "host/netlayer.h"
#include "host/toolreplay.h"
#include "lattice/convar.h"
#include "lattice/libconnect.h"
#include "math/mathlib.h"
#include "support/effectparticles.h"
#include "tests/effects/particlefixture.h"

namespace fs = std::filesystem;

namespace {

// The particle effects of the name listed now.
int32_t ListedEffects(const char* name) {
    // Walks the manager's list by index until EffectAt answers null, which ends the loop. The name
    // has to match exactly, so a name that only begins the same is not counted.
    int32_t n = 0;
    for (int32_t i = 0; CParticleEffectBinding* b = ParticleMgr()->EffectAt(i); ++i)
        if (std::string(b->GetEffect()->GetEffectName()) == name) ++n;
    return n;
}

// The start sizes of every smoke puff listed now, oldest emitter first.
std::vector<int32_t> PuffSizes() {
    // The emitter's name is checked before the particles are read, because the cast to
    // SimpleParticle holds only for the smoke emitters. At most four particles are taken from each
    // emitter, which is what one smoke event makes in the test below; a fifth puff would go unseen
    // here.
    std::vector<int32_t> sizes;
    for (int32_t i = 0; CParticleEffectBinding* b = ParticleMgr()->EffectAt(i); ++i) {
        if (std::string(b->GetEffect()->GetEffectName()) != "FX_Smoke") continue;
        Particle* out[4];
        const int32_t n = b->GetParticles(4, out);
        for (int32_t k = 0; k < n; ++k) sizes.push_back(static_cast<SimpleParticle*>(out[k])->m_uchStartSize);
    }
    return sizes;
}

// ---- The renderer's step, one particle at a time ----

StandardParticle MakeParticle(uint8_t type, const Vector& velocity) {
    // Value-initialised, so position, colour, alpha and the ramp position start at zero and a test
    // can read the result of one step as an absolute value. The lifetime of 10 s is long enough
    // that a short step does not end the particle by age.
    StandardParticle p{};
    p.m_Velocity = velocity;
    p.m_Lifetime = 10.0f;
    p.m_EffectType = type;
    return p;
}

// StepParticle is called directly on a bare particle, with no renderer or manager around it. It
// takes the frame time and the already scaled gravity as arguments, so each case depends on
// nothing but its type.
TEST(TEParticleRendererStep, EachTypeMovesByItsOwnRule) {
    // dt 0.1 at gravity 800: g = 0.1 x 800 x 0.05 = 4.
    constexpr float dt = 0.1f;
    constexpr float g = 4.0f;
    const Vector v0(10.0f, 20.0f, 30.0f);
    struct Case {
        uint8_t type;
        Vector velocity;  // after the step
    };
    // With g = 4 the vertical speed of 30 becomes -50 for type 1, 38 for type 4 (42 - 4), 23 for
    // type 5 (27 - 4), 14 for type 8 and -2 for type 9. Type 2 is the odd one: its vertical speed
    // is replaced by 4, not added to. Types 0, 10 and 200 pin that a type with no rule coasts on
    // unchanged.
    const Case cases[] = {
        {0, v0},
        {1, Vector(10, 20, 30 - 20 * g)},
        {2, Vector(10, 20, g)},
        {3, Vector(10, 20, 30 + g)},
        {4, Vector(10 * 1.4f, 20 * 1.4f, 30 * 1.4f - g)},
        {5, Vector(10 * 0.9f, 20 * 0.9f, 30 * 0.9f - g)},
        {8, Vector(10, 20, 30 - 4 * g)},
        {9, Vector(10, 20, 30 - 8 * g)},
        {10, v0},
        {200, v0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.type));
        StandardParticle p = MakeParticle(c.type, v0);
        ASSERT_TRUE(CTEParticleRenderer::StepParticle(&p, dt, g));
        EXPECT_NEAR(p.m_Velocity.x, c.velocity.x, 1e-3f);
        EXPECT_NEAR(p.m_Velocity.y, c.velocity.y, 1e-3f);
        EXPECT_NEAR(p.m_Velocity.z, c.velocity.z, 1e-3f);
        // The position moves by the new velocity.
        EXPECT_NEAR(p.m_Pos.z, c.velocity.z * dt, 1e-3f);
        EXPECT_NEAR(p.m_Lifetime, 9.9f, 1e-5f);
    }
}

// Each dt is picked so that one step advances about one ramp entry: 0.2 x 5 = 1 for type 3, 0.1 x
// 10 = 1 for type 4 and 0.07 x 15 = 1.05 for type 5. Type 5 is thus at 7.35 entries after seven
// steps and at 8.4, past its eight, after the eighth. Gravity is zero as only colour and lifetime
// matter here.
TEST(TEParticleRendererStep, RampsColourAndEndTheirParticles) {
    struct Case {
        uint8_t type;
        float dt;               // one step of it
        const uint8_t* colour;  // the ramp entry after the first step
        int32_t steps;          // steps until the ramp runs out
    };
    // Type 3: 5 entries/s, 6 entries; type 4: 10/s, 8; type 5: 15/s, 8.
    const Case cases[] = {
        {3, 0.2f, g_TEParticleRamp1[1], 6},
        {4, 0.1f, g_TEParticleRamp2[1], 8},
        {5, 0.07f, g_TEParticleRamp3[1], 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.type));
        StandardParticle p = MakeParticle(c.type, Vector());
        ASSERT_TRUE(CTEParticleRenderer::StepParticle(&p, c.dt, 0.0f));
        EXPECT_EQ(p.m_Color[0], c.colour[0]);
        EXPECT_EQ(p.m_Color[1], c.colour[1]);
        EXPECT_EQ(p.m_Color[2], c.colour[2]);
        int32_t steps = 1;
        // A ramp that has run out shows as a negative lifetime. Age cannot be the cause within the
        // expected counts: at 0.2 s a step the 10 s would last about 50 steps, not 6. The limit of
        // 100 keeps a ramp that does not end from hanging the test.
        while (p.m_Lifetime >= 0.0f && steps < 100) {
            CTEParticleRenderer::StepParticle(&p, c.dt, 0.0f);
            ++steps;
        }
        EXPECT_EQ(steps, c.steps) << "the step past the last entry ends it";
        // The step that exhausts the ramp only marks the particle by its lifetime; it is the next
        // call that sees the negative lifetime and returns false. The long-frame case below shows
        // the same split, with a true result and a lifetime already below zero.
        EXPECT_FALSE(CTEParticleRenderer::StepParticle(&p, c.dt, 0.0f));
    }

    // A long frame runs the ramp out rather than wrapping its 16-bit field
    // back to the start.
    StandardParticle p = MakeParticle(4, Vector());
    // Raised so that a 7 s step leaves plenty of age, and a negative lifetime can only come from
    // the ramp. At 10 entries a second the step asks for 70 entries of a ramp that has eight.
    p.m_Lifetime = 1000.0f;
    ASSERT_TRUE(CTEParticleRenderer::StepParticle(&p, 7.0f, 0.0f));
    EXPECT_LT(p.m_Lifetime, 0.0f);
}

TEST(TEParticleRendererStep, SparksCoolAlongTheFourthRampAndFlicker) {
    host::FakeEngine engine;
    // The spark step draws its flicker through this global, so it must point at the fake before
    // the first step. Queued integers then decide each draw, which makes the flicker repeatable.
    g_pEngineRandom = &engine.random;
    StandardParticle p = MakeParticle(6, Vector(10.0f, -10.0f, 0.0f));
    engine.random.QueueInt(0);  // RandomInt(0, 3) = 0: visible
    ASSERT_TRUE(CTEParticleRenderer::StepParticle(&p, 0.1f, 4.0f));
    // A spark swaps between types 6 and 7 as it flickers: a draw of 0 gives type 7 with alpha 204,
    // a draw of 2 gives type 6 with alpha 0. Both types have to keep stepping as sparks, or a
    // hidden one would not come back.
    EXPECT_EQ(p.m_EffectType, 7);
    EXPECT_EQ(p.m_Alpha, 204);
    EXPECT_EQ(p.m_Color[2], g_TEParticleRamp4[1][2]);
    // Sideways speed shrinks toward zero for either sign, 10 to 9.5 and -10 to -9.5, while the
    // fall is five times the gravity passed in: 0 - 5 x 4 = -20.
    EXPECT_NEAR(p.m_Velocity.x, 9.5f, 1e-4f);
    EXPECT_NEAR(p.m_Velocity.y, -9.5f, 1e-4f);
    EXPECT_NEAR(p.m_Velocity.z, -20.0f, 1e-4f);
    engine.random.QueueInt(2);
    ASSERT_TRUE(CTEParticleRenderer::StepParticle(&p, 0.1f, 4.0f));
    EXPECT_EQ(p.m_EffectType, 6);
    EXPECT_EQ(p.m_Alpha, 0);
    // Past the ninth entry the ramp starts over instead of ending.
    for (int32_t i = 0; i < 7; ++i) {
        engine.random.QueueInt(1);
        ASSERT_TRUE(CTEParticleRenderer::StepParticle(&p, 0.1f, 0.0f));
    }
    // Two steps were taken above and seven in the loop, nine in all. At one entry per 0.1 s the
    // ninth step leaves entry 8, the last, and lands back on entry 0.
    EXPECT_EQ(p.m_EffectData, 0);
    EXPECT_EQ(p.m_Color[0], 255);
    // The fake engine is local to this test, so the global must not keep pointing into it.
    g_pEngineRandom = nullptr;
}

// ---- Received events in the host's world ----

class Listed : public C_BaseEntity {
public:
    // Registers itself under the given index on construction, so that an event naming this index
    // finds it. Index 0 stands for the world in the decal tests.
    explicit Listed(int32_t entityIndex) {
        index = entityIndex;
        ClientEntityList().AddNetworkableEntity(this, entityIndex);
    }
};

// A second class is needed because the local player has to be a C_BasePlayer, which Listed is not.
class ListedPlayer : public C_BasePlayer {
public:
    explicit ListedPlayer(int32_t entityIndex) {
        index = entityIndex;
        ClientEntityList().AddNetworkableEntity(this, entityIndex);
    }
};

// A trace that answers what the test says, whatever the ray.
class ScriptedTrace final : public IEngineTrace {
public:
    int32_t GetPointContents(const Vector&, IHandleEntity**) override { return 0; }
    int32_t GetPointContents_Collideable(ICollideable*, const Vector&) override { return 0; }
    // Forwards to TraceRay, so both kinds of trace are counted and recorded in the same way.
    void ClipRayToEntity(const RaySweep& ray, uint32_t mask, IHandleEntity*, TraceResult* trace) override {
        TraceRay(ray, mask, nullptr, trace);
    }
    void TraceRay(const RaySweep& ray, uint32_t mask, ITraceFilter*, TraceResult* trace) override {
        ++traces;
        lastMask = mask;
        // This is the full end of the ray, before the answer's fraction shortens it, so a test can
        // check how far the caller meant to look.
        lastEnd = ray.start + ray.delta;
        *trace = answer;
        // The start and end are worked out from the actual ray and overwrite those in the copied
        // answer. A test therefore sets only fraction, hitbox and entity; with a fraction of 0.5 a
        // 64 unit ray ends at 32.
        trace->startpos = ray.start;
        trace->endpos = ray.start + ray.delta * answer.fraction;
    }
    TraceResult answer;
    // Counts every trace since the fixture was made. The record test uses it as its measure of a
    // projected decal, which leaves nothing else to count when the trace meets nothing.
    int32_t traces = 0;
    uint32_t lastMask = 0;
    Vector lastEnd;
};

class TEReceiverTest : public particletest::ParticleTest {
protected:
    // The base fixture goes first, then the interface globals are pointed at members of this one.
    // They must be in place before an event is fired, because the receivers reach the engine
    // through them.
    void SetUp() override {
        ParticleTest::SetUp();
        g_pModelInfo = &m_engine.modelInfo;
        g_pEngineEffects = &m_engine.engineEffects;
        g_pStaticPropMgr = &m_engine.staticProps;
        g_pEngineTrace = &m_trace;
        g_pFileSystem = &m_engine.fileSystem;
        // The console is the one global that is put back to its earlier value afterwards, not set
        // to null.
        m_savedCvar = g_pCVar;
        g_pCVar = &m_console;
        m_console.RegisterConCommandBase(&m_decals);
        // Tests depend on this clock: the sprite's end is counted from 4 and the tool records
        // carry the time as "4".
        m_engine.globals.curtime = 4.0f;
        m_engine.globals.frametime = 0.1f;
        m_engine.globals.maxClients = 8;
        C_BasePlayer::SetLocalPlayer(&m_local);
        TempEnts().Clear();

        static std::random_device s_random;
        // create_directory returns false when the directory already exists, so the loop draws
        // another number until it has one that nobody else uses. Other failures throw, which keeps
        // the loop from running forever.
        do {
            m_root = fs::temp_directory_path() / ("qm_tereceivers_" + std::to_string(s_random()));
        } while (!fs::create_directory(m_root));
        m_engine.fileSystem.SetRoot(m_root.string());
    }
    // Undoes SetUp while the fakes are still alive: tools are unbound and the temp entities
    // cleared before the globals they may need become null. The local player is reset because
    // m_local dies with the fixture. The base class is torn down last.
    void TearDown() override {
        BindTools(false);
        TempEnts().Clear();
        C_BasePlayer::SetLocalPlayer(nullptr);
        g_pCVar = m_savedCvar;
        g_pFileSystem = nullptr;
        g_pEngineTrace = nullptr;
        g_pStaticPropMgr = nullptr;
        g_pEngineEffects = nullptr;
        g_pModelInfo = nullptr;
        std::error_code ec;
        // The overload with an error code is used so that a file that cannot be deleted does not
        // throw out of the teardown.
        fs::remove_all(m_root, ec);
        ParticleTest::TearDown();
    }
    // Binding keeps a factory pair that leads to the fake engine; unbinding keeps an empty pair
    // and has the app refuse the tools interface as well. Init has to come after FactoryList_Keep,
    // since it connects through the factories kept at that moment, and recording is switched to
    // match.
    void BindTools(bool bind) {
        if (!bind) m_engine.app.Refuse(VCLIENTENGINETOOLS_INTERFACE_VERSION);
        FactoryPair kept;
        if (bind) kept.appSystemFactory = host::FakeEngine::AppSystemFactory();
        FactoryList_Keep(kept);
        GetToolFrameworkClient()->Init();
        ClientTools()->EnableRecordingMode(bind);
    }
    // Takes a name relative to the test's own root and makes the missing directories. Binary mode
    // and a fixed filler give a file of exactly the asked size, which the logo's size cap is
    // tested against.
    void WriteFile(const std::string& name, size_t bytes) {
        const fs::path path = m_root / name;
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << std::string(bytes, 'x');
    }
    // Counts only the posts whose root is named "TempEntity", because entities may post records of
    // their own during the same call.
    int32_t TempEntityPosts() const {
        int32_t n = 0;
        for (const host::FakeClientEngineTools::Post& post : m_engine.tools.Posts())
            n += post.tree.name == "TempEntity" ? 1 : 0;
        return n;
    }
    // Particles of every live "TEShowLine" renderer, in list order.
    std::vector<StandardParticle> ShowLineParticles() {
        // The particles are copied out, so the result stays valid after the manager removes or
        // moves on the effects. The pointer buffer is as large as the whole particle budget, so no
        // single renderer can overfill it.
        std::vector<StandardParticle> out;
        for (int32_t e = 0; e < ParticleMgr()->EffectCount(); ++e) {
            CParticleEffectBinding* b = ParticleMgr()->EffectAt(e);
            IParticleEffect* effect = b->GetEffect();
            if (!effect || std::string(effect->GetEffectName()) != "TEShowLine") continue;
            Particle* list[kMaxTotalParticles];
            const int32_t n = b->GetParticles(kMaxTotalParticles, list);
            for (int32_t i = 0; i < n; ++i) out.push_back(*static_cast<StandardParticle*>(list[i]));
        }
        return out;
    }

    host::FakeEngineCvar m_console;
    // Registered with the fake console in SetUp so the decal code can look it up by name. Decals
    // are on by default and a test turns them off by setting 0.
    ConVar m_decals{"r_decals", "1", 0};
    ICvar* m_savedCvar = nullptr;
    ScriptedTrace m_trace;
    ListedPlayer m_local{1};
    fs::path m_root;
    // Sends an event by its network class name with a list of server props, and delivers it to the
    // matching client receiver. FireTempEntity gives back the receiver's network part, and
    // LastStats tells how many props found no counterpart.
    host::ClientNetworkLayer m_net{ClientClassList_Head(), &ClientEntityList()};
};

// The origin goes out here as three separate floats with an index in the name, unlike the other
// events, which send m_vecOrigin as one vector. The inner base table is empty but has to be
// present to match the nesting.
host::ServerPropList ParticleBase(const Vector& origin) {
    return {host::ServerProp::Table("baseclass", {}), host::ServerProp::Float("m_vecOrigin[0]", origin.x),
            host::ServerProp::Float("m_vecOrigin[1]", origin.y), host::ServerProp::Float("m_vecOrigin[2]", origin.z)};
}

// Points are laid every 3 units from the start while length remains. A length of 0 gives none, 4
// gives points at 0 and 3, and 9 gives points at 0, 3 and 6 but not at 9, so the end itself is not
// drawn.
TEST_F(TEReceiverTest, AShowLineIsADottedCyanLineThreeUnitsApart) {
    struct Case {
        Vector end;
        int32_t points;
    };
    const Case cases[] = {{Vector(10, 0, 0), 0}, {Vector(14, 0, 0), 2}, {Vector(10, 9, 0), 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.points);
        // The points last 30 s, so those of the previous case would otherwise be counted again.
        ParticleMgr()->RemoveAllEffects();
        const host::ServerPropList props = {host::ServerProp::Table("baseclass", ParticleBase(Vector(10, 0, 0))),
                                            host::ServerProp::Vec("m_vecEnd", c.end.x, c.end.y, c.end.z)};
        // Comparing with the singleton's network part shows that the event reached this receiver
        // and not merely some receiver.
        ASSERT_EQ(m_net.FireTempEntity("CTEShowLine", props), C_TEShowLine::Instance()->GetNetworkPart());
        EXPECT_EQ(m_net.LastStats().unmatched, 0);
        const std::vector<StandardParticle> points = ShowLineParticles();
        ASSERT_EQ(static_cast<int32_t>(points.size()), c.points);
        // Scales the direction to 3 units, for example (4, 0, 0) x 3/4 = (3, 0, 0). The
        // zero-length case takes the other branch to avoid dividing by zero.
        const Vector step = c.points ? (c.end - Vector(10, 0, 0)) * (3.0f / Vector_Length(c.end - Vector(10, 0, 0)))
                                     : Vector();
        for (int32_t i = 0; i < c.points; ++i) {
            // The list is newest first or oldest first; find each point.
            const Vector expected = Vector(10, 0, 0) + step * static_cast<float>(i);
            bool found = false;
            for (const StandardParticle& p : points) {
                if (Vector_Length(p.m_Pos - expected) > 1e-3f) continue;
                found = true;
                EXPECT_EQ(p.m_Color[0], 0);
                EXPECT_EQ(p.m_Color[1], 255);
                EXPECT_EQ(p.m_Color[2], 255);
                EXPECT_EQ(p.m_Alpha, 255);
                EXPECT_EQ(p.m_Lifetime, 30.0f);
                EXPECT_EQ(p.m_EffectType, 0);
                EXPECT_EQ(p.m_Velocity, Vector());
            }
            EXPECT_TRUE(found) << i;
        }
    }
}

TEST_F(TEReceiverTest, ParticlesDrawAsSquaresOfTheRenderersSizeInTheirColourOverTwoFiftyFivePointNine) {
    m_engine.materialSystem.AddMaterial("particle/particledefault");
    CSmartPtr<CTEParticleRenderer> renderer = CTEParticleRenderer::Create("draw", Vector(0, 0, -50));
    StandardParticle* p = renderer->AddParticle();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->m_Pos, Vector(0, 0, -50)) << "added at the sort origin";
    p->m_Lifetime = 1.0f;
    p->m_Color[0] = 255;
    p->m_Color[1] = 128;
    p->m_Color[2] = 0;
    p->m_Alpha = 204;
    // Its alpha is left as AddParticle gives it, so of the two particles only the first should
    // reach the mesh, with four vertices.
    StandardParticle* hidden = renderer->AddParticle();  // a flickered-off spark
    hidden->m_Lifetime = 1.0f;
    Mesh().ClearDraws();
    NextDrawSorts(false);
    renderer->GetBinding().DrawModel(1);
    ASSERT_EQ(Mesh().DrawCount(), 1);
    const host::FakeMeshDraw& draw = Mesh().DrawAt(0);
    ASSERT_EQ(draw.vertices.size(), 4u) << "alpha 0 draws nothing";
    float minX = 1e9f, maxX = -1e9f;
    for (const host::FakeMeshVertex& v : draw.vertices) {
        // round(c / 255.9 x 254.9): 255 -> 254, 128 -> 127, 204 -> 203.
        EXPECT_EQ(v.Red(), 254);
        // Green is the close one: 128 x 254.9 / 255.9 is 127.4998, just under the half, so it
        // rounds down to 127. Scaling by a plain 255 would leave it at 128.
        EXPECT_EQ(v.Green(), 127);
        EXPECT_EQ(v.Blue(), 0);
        EXPECT_EQ(v.Alpha(), 203);
        EXPECT_FLOAT_EQ(v.position[2], -50.0f);
        minX = std::min(minX, v.position[0]);
        maxX = std::max(maxX, v.position[0]);
    }
    // The particle size is the distance from centre to edge, so a size of 1.5 draws a square 3
    // units wide.
    EXPECT_FLOAT_EQ(maxX - minX, 2.0f * renderer->GetParticleSize());
    EXPECT_EQ(renderer->GetParticleSize(), 1.5f);
    EXPECT_STREQ(renderer->GetClassName(), "CTEParticleRenderer");
}

TEST_F(TEReceiverTest, AShowLineFromTheServerIsBoundedByTheBudgetAndNeedsAFiniteLength) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Vector start(0, 0, 0);
    // An infinite or not-a-number length has no usable point count or direction, so the function
    // has to return before it makes a single point.
    for (const Vector& end : {Vector(inf, 0, 0), Vector(nan, 0, 0), Vector(0, 0, -inf)}) {
        TE_ShowLine(C_RecipientFilter(), 0.0f, &start, &end);
        EXPECT_TRUE(ShowLineParticles().empty());
    }
    // A far end makes as many points as the budget has and returns.
    const Vector far(3.0e30f, 0, 0);
    // At 3 units apart this line would want 1e30 points. The square of 3e30 is also beyond the
    // float range, yet the line must still count as finite and be drawn up to the budget.
    TE_ShowLine(C_RecipientFilter(), 0.0f, &start, &far);
    EXPECT_EQ(static_cast<int32_t>(ShowLineParticles().size()), kMaxTotalParticles);
    // The points stand for 30 s and then go.
    for (int32_t i = 0; i < 301; ++i) ParticleMgr()->Simulate(0.1f);
    // 301 steps of 0.1 s make 30.1 s, one step more than the lifetime, which leaves room for
    // rounding in the repeated subtraction.
    EXPECT_TRUE(ShowLineParticles().empty());
}

TEST_F(TEReceiverTest, AReceivedSpritePlaysItsFramesOnceAndGoes) {
    const int32_t sprite = m_engine.modelInfo.AddSprite("sprites/glow.kmt", Vector(-4, -4, -4), Vector(4, 4, 4));
    m_engine.modelInfo.Edit(sprite)->frameCount = 5;
    const host::ServerPropList props = {host::ServerProp::Table("baseclass", {}),
                                        host::ServerProp::Vec("m_vecOrigin", 1, 2, 3),
                                        host::ServerProp::Int("m_nModelIndex", sprite),
                                        host::ServerProp::Float("m_fScale", 0.5f),
                                        host::ServerProp::Int("m_nBrightness", 255)};
    ASSERT_NE(m_net.FireTempEntity("CTESprite", props), nullptr);
    EXPECT_EQ(m_net.LastStats().unmatched, 0);
    ASSERT_EQ(TempEnts().ActiveCount(), 1);
    const C_LocalTempEntity* made = TempEnts().ActiveAt(0);
    EXPECT_TRUE(made->m_flags & kTentAnimate);
    EXPECT_EQ(made->m_nRenderMode, 5);
    // The brightness sent in the event comes through as the render amount without scaling.
    EXPECT_EQ(made->m_renderAmount, 255);
    // Its frame count x 0.1 s and a second at most.
    EXPECT_NEAR(made->m_dieTime, 4.0f + 5 * 0.1f + 1.0f, 1e-4f);
    int32_t frames = 0;
    // The sprite ends at 4 + 0.5 + 1 = 5.5 at the latest, which is 15 updates of 0.1 s; the check
    // below allows 16 for rounding. The limit of 100 stops the loop if it does not expire.
    while (TempEnts().ActiveCount() > 0 && frames < 100) {
        m_engine.globals.curtime += 0.1f;
        TempEnts().Update();
        ++frames;
    }
    EXPECT_EQ(TempEnts().ActiveCount(), 0);
    EXPECT_LE(frames, 16);
}

TEST_F(TEReceiverTest, WorldDecalsGoOnTheWorldOnlyWhileDecalsAreOn) {
    const int32_t world = m_engine.modelInfo.SetWorld("test", Vector(-512, -512, -512), Vector(512, 512, 512));
    // The decal is shot at entity 0 with that entity's model, so a world entity with the world's
    // model index must be listed first.
    Listed worldEntity(0);
    worldEntity.SetModelIndex(world);
    const host::ServerPropList props = {host::ServerProp::Table("baseclass", {}),
                                        host::ServerProp::Vec("m_vecOrigin", 5, 6, 7),
                                        host::ServerProp::Int("m_nIndex", 3)};
    m_decals.SetIntValue(0);
    // The event is still received and decoded with decals off; only the shot is left out.
    ASSERT_NE(m_net.FireTempEntity("CTEWorldDecal", props), nullptr);
    EXPECT_TRUE(m_engine.engineEffects.PointDecalShots().empty());

    m_decals.SetIntValue(1);
    m_net.FireTempEntity("CTEWorldDecal", props);
    ASSERT_EQ(m_engine.engineEffects.PointDecalShots().size(), 1u);
    const host::FakeEngineEffects::DecalShot shot = m_engine.engineEffects.PointDecalShots()[0];
    EXPECT_EQ(shot.decalIndex, 3);
    EXPECT_EQ(shot.entityIndex, 0);
    EXPECT_EQ(shot.model, m_engine.modelInfo.GetModel(world));
    EXPECT_EQ(shot.position, Vector(5, 6, 7));
    EXPECT_EQ(shot.flags, 0);
}

TEST_F(TEReceiverTest, AProjectedDecalGoesWhereItsTraceMeets) {
    // The level has props 0 to 2. A hitbox of 3 therefore means prop 2, the last one, while 9
    // would mean prop 8, which does not exist and must be ignored.
    m_engine.staticProps.props.resize(3);
    Listed wall(6);
    struct Case {
        const char* what;
        float fraction;
        int32_t hitbox;
        IHandleEntity* entity;
        // A running total over the cases, not a count per case: it stays at 1 once the second case
        // has placed its decal.
        int32_t propDecals;  // after the event
    };
    const Case cases[] = {
        {"nothing hit", 1.0f, 0, nullptr, 0},
        {"static prop 2", 0.5f, 3, nullptr, 1},
        {"a prop past the level's", 0.5f, 9, nullptr, 1},
        {"an entity", 0.25f, 0, &wall, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts each case from a fresh result, so that a hitbox or entity from the case before
        // does not leak in.
        m_trace.answer = TraceResult();
        m_trace.answer.fraction = c.fraction;
        m_trace.answer.hitbox = c.hitbox;
        m_trace.answer.entity = c.entity;
        const host::ServerPropList props = {
            host::ServerProp::Table("baseclass", {}), host::ServerProp::Vec("m_vecOrigin", 0, 0, 0),
            host::ServerProp::Vec("m_angRotation", 0, 90, 0), host::ServerProp::Float("m_flDistance", 64.0f),
            host::ServerProp::Int("m_nIndex", 4)};
        ASSERT_NE(m_net.FireTempEntity("CTEProjectedDecal", props), nullptr);
        EXPECT_EQ(m_trace.lastMask, 0xFFFFFFFFu);
        // A yaw of 90 degrees turns forward from x to y, so 64 units from the origin end at (0,
        // 64, 0). The mask checked above has every bit set, so no kind of contents is left out of
        // the trace.
        EXPECT_NEAR(m_trace.lastEnd.y, 64.0f, 1e-3f);
        EXPECT_NEAR(m_trace.lastEnd.x, 0.0f, 1e-3f);
        EXPECT_EQ(static_cast<int32_t>(m_engine.staticProps.decals.size()), c.propDecals);
    }
    ASSERT_EQ(m_engine.staticProps.decals.size(), 1u);
    EXPECT_EQ(m_engine.staticProps.decals[0].prop, 2) << "the trace numbers props from 1";
    EXPECT_EQ(m_engine.staticProps.decals[0].decalIndex, 4);
}

// ---- Players' logos ----

class PlayerDecalTest : public TEReceiverTest {
protected:
    // The pieces agree by number and checksum: player 3 uses the material playerlogo03, and the
    // checksum bytes 0a 1b 2c 3d spell both the texture's name and the downloaded file's.
    void SetUp() override {
        TEReceiverTest::SetUp();
        m_engine.materialSystem.AddMaterial("decals/playerlogo03");
        m_engine.materialSystem.AddTexture("temp/0a1b2c3d");
        SetUpInfo();
    }
    // Kept apart from SetUp so that a test which replaces player 3's info can put the good one
    // back.
    void SetUpInfo() {
        PlayerInfo info;
        info.hasCustomFile = true;
        info.customFileChecksum[0] = 0x0a;
        info.customFileChecksum[1] = 0x1b;
        info.customFileChecksum[2] = 0x2c;
        info.customFileChecksum[3] = 0x3d;
        m_engine.engineClient.SetPlayerInfo(3, info);
    }
    // The event must arrive whether or not a logo is drawn. A failed ASSERT here leaves only this
    // helper, not the test that called it.
    void Fire(int32_t player, int32_t entity) {
        const host::ServerPropList props = {host::ServerProp::Table("baseclass", {}),
                                            host::ServerProp::Vec("m_vecOrigin", 8, 9, 10),
                                            host::ServerProp::Int("m_nEntity", entity),
                                            host::ServerProp::Int("m_nPlayer", player)};
        ASSERT_NE(m_net.FireTempEntity("CTEPlayerDecal", props), nullptr);
    }
    // The count grows over the whole test, so a second successful event reads 2.
    size_t Shots() const { return m_engine.engineEffects.PlayerDecalShots().size(); }

    Listed m_wall{6};
};

TEST_F(PlayerDecalTest, ADownloadedLogoIsCopiedOnceAndShot) {
    WriteFile("downloads/0a1b2c3d.dat", 1024);
    Fire(3, 6);
    ASSERT_EQ(Shots(), 1u);
    EXPECT_TRUE(fs::exists(m_root / "materials/temp/0a1b2c3d.ktf"));
    const host::FakeEngineEffects::PlayerDecalShot& shot = m_engine.engineEffects.PlayerDecalShots()[0];
    EXPECT_EQ(shot.material, m_engine.materialSystem.Material("decals/playerlogo03"));
    EXPECT_EQ(shot.player, 3);
    EXPECT_EQ(shot.entityIndex, 6);
    EXPECT_EQ(shot.position, Vector(8, 9, 10));
    EXPECT_EQ((std::vector<int>(shot.rgba, shot.rgba + 4)), (std::vector<int>{255, 255, 255, 255}));

    // Once in place, the download is not needed again.
    fs::remove(m_root / "downloads/0a1b2c3d.dat");
    // With the download gone, a second shot can only come from the copy already under
    // materials/temp.
    Fire(3, 6);
    EXPECT_EQ(Shots(), 2u);
}

TEST_F(PlayerDecalTest, WhatLeavesTheLogoOut) {
    struct Case {
        const char* what;
        std::function<void()> arrange;
        int32_t player;
        int32_t entity;
    };
    // Each case spoils one condition and keeps the rest good: where the download is not the point,
    // a small valid one of 16 bytes is written, so a missing file cannot be the reason for the
    // refusal.
    const Case cases[] = {
        {"no download", [] {}, 3, 6},
        {"a download past the size cap", [this] { WriteFile("downloads/0a1b2c3d.dat", kMaxPlayerLogoBytes + 1); },
         3, 6},
        {"a player without a logo",
         [this] {
             WriteFile("downloads/0a1b2c3d.dat", 16);
             PlayerInfo bare;
             m_engine.engineClient.SetPlayerInfo(3, bare);
         },
         3, 6},
        {"a logo of checksum 0",
         [this] {
             WriteFile("downloads/0a1b2c3d.dat", 16);
             PlayerInfo zero;
             zero.hasCustomFile = true;
             m_engine.engineClient.SetPlayerInfo(3, zero);
         },
         3, 6},
        {"an unknown player", [this] { WriteFile("downloads/0a1b2c3d.dat", 16); }, 5, 6},
        {"an entity index with no entity", [this] { WriteFile("downloads/0a1b2c3d.dat", 16); }, 3, 7},
        {"a negative entity index", [this] { WriteFile("downloads/0a1b2c3d.dat", 16); }, 3, -1},
        {"decals off", [this] {
             WriteFile("downloads/0a1b2c3d.dat", 16);
             m_decals.SetIntValue(0);
         },
         3, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.arrange();
        Fire(c.player, c.entity);
        EXPECT_EQ(Shots(), 0u);
        // Also holds for the cases with a bad entity or with decals off, so those conditions have
        // to be checked before the file is copied, not just before the shot.
        EXPECT_FALSE(fs::exists(m_root / "materials/temp/0a1b2c3d.ktf")) << "nothing copied";
        // Puts back the file, the player's info and the switch for the next case. Removing a file
        // that was not written is no error; it only returns false.
        fs::remove(m_root / "downloads/0a1b2c3d.dat");
        SetUpInfo();
        m_decals.SetIntValue(1);
    }
}

TEST_F(PlayerDecalTest, TheLogoNameIsOnlyTheChecksumInHex) {
    // Four bytes make eight hex digits, plus one place for the terminator.
    char name[9];
    const uint8_t bytes[4] = {0x00, 0xff, 0x2f, 0x2e};  // "/" and "." as bytes
    TE_PlayerLogoName(bytes, name);
    // The bytes for "/" and "." come out as the digits 2f and 2e, so whatever checksum is
    // received, the name cannot contain a path separator or a dot.
    EXPECT_STREQ(name, "00ff2f2e");
}

TEST_F(PlayerDecalTest, EveryLevelHoldsTheSixtyFourLogoMaterialsFortiesTwice) {
    char name[32];
    for (int32_t i = 1; i <= 64; ++i) {
        std::snprintf(name, sizeof name, "decals/playerlogo%2.2d", i);
        m_engine.materialSystem.AddMaterial(name);
    }
    // Reads the count afresh on each call, so the same lambda serves before and after the
    // shutdown. The format pads to two digits, as in playerlogo01.
    const auto references = [&](int32_t i) {
        std::snprintf(name, sizeof name, "decals/playerlogo%2.2d", i);
        return m_engine.materialSystem.Material(name)->References();
    };
    Get_ClientEffectPrecacheSystem()->LevelInitBeforeEntities();
    int32_t held = 0;
    for (int32_t i = 1; i <= 64; ++i) {
        held += references(i);
        EXPECT_EQ(references(i), i >= 40 && i <= 49 ? 2 : 1) << i;
    }
    // 54 materials held once and the ten from 40 to 49 held twice make 54 + 20 = 74.
    EXPECT_EQ(held, 74);
    // Shutdown must release each material as often as it was taken; a single release would leave
    // 40 to 49 at one reference.
    Get_ClientEffectPrecacheSystem()->LevelShutdownAfterEntities();
    for (int32_t i = 1; i <= 64; ++i) EXPECT_EQ(references(i), 0) << i;
}

TEST_F(TEReceiverTest, WithoutTheEnginesSwitchDecalsStayOff) {
    host::FakeEngineCvar bare;
    // This console has no r_decals registered, and a switch that cannot be found counts as off,
    // not as its default of 1. The global is set back before the local console goes out of scope.
    g_pCVar = &bare;
    EXPECT_FALSE(TE_DecalsEnabled());
    g_pCVar = &m_console;
    EXPECT_TRUE(TE_DecalsEnabled());
}

// ---- Immediate functions, their tool records and replays ----

TEST_F(TEReceiverTest, EachRecordHoldsTheKeysItsReplayReadsAndReplaysTheSameEffect) {
    const int32_t sprite = m_engine.modelInfo.AddSprite("sprites/glow.kmt", Vector(-4, -4, -4), Vector(4, 4, 4));
    m_engine.modelInfo.Edit(sprite)->frameCount = 2;
    const Vector at(1, 2, 3), dir(0, 0, 1);
    const QAngle angles(10, 20, 0);
    // Recording has to be on before the functions run, or they would draw without posting a
    // record.
    BindTools(true);
    C_RecipientFilter none;

    // The keys are compared as text, so 2.0 is expected as "2" and 1.5 as "1.5". A case with no
    // drawn function, the physics prop, is checked by its record alone.
    struct Case {
        const char* name;
        std::function<void()> fire;
        std::vector<std::pair<std::string, std::string>> keys;
        std::function<int32_t()> drawn;  // a running count of the effect
    };
    const Case cases[] = {
        {"TE_Smoke", [&] { TE_Smoke(none, 0.0f, &at, sprite, 2.0f, 15); },
         {{"te", "6"}, {"originz", "3"}, {"scale", "2"}, {"framerate", "15"}},
         [] { return ListedEffects("FX_Smoke"); }},
        {"TE_Sparks", [&] { TE_Sparks(none, 0.0f, &at, 2, 3, &dir); },
         {{"te", "7"}, {"directionz", "1"}, {"magnitude", "2"}, {"traillength", "3"}},
         [] { return effecttest::CountEffectsNamed("FX_ElectricSpark 1"); }},
        {"TE_MuzzleFlash", [&] { TE_MuzzleFlash(none, 0.0f, at, angles, 1.5f, 1); },
         {{"te", "3"}, {"anglesy", "20"}, {"scale", "1.5"}, {"type", "1"}},
         [] { return ListedEffects("MuzzleFlash"); }},
        {"TE_Sprite", [&] { TE_Sprite(none, 0.0f, &at, sprite, 0.5f, 128); },
         {{"te", "12"}, {"model", "sprites/glow.kmt"}, {"scale", "0.5"}, {"brightness", "128"}},
         [] { return TempEnts().ActiveCount(); }},
        {"TE_SpriteSpray", [&] { TE_SpriteSpray(none, 0.0f, &at, &dir, sprite, 100, 0.5f, 3); },
         {{"te", "13"}, {"model", "sprites/glow.kmt"}, {"speed", "100"}, {"noise", "0.5"}, {"count", "3"}},
         [] { return TempEnts().ActiveCount(); }},
        {"TE_PhysicsProp",
         [&] { TE_PhysicsProp(none, 0.0f, sprite, 1, at, angles, dir, true, 4); },
         {{"te", "11"}, {"velz", "1"}, {"anglesx", "10"}, {"model", "sprites/glow.kmt"}, {"breakmodel", "1"},
          {"skin", "1"}, {"effects", "4"}},
         nullptr},
        {"TE_ProjectDecal", [&] { TE_ProjectedDecal(none, 0.0f, &at, &angles, 32.0f, m_engine.engineEffects.AddDecal("scorch")); },
         {{"te", "18"}, {"distance", "32"}, {"decalname", "scorch"}, {"anglesy", "20"}},
         [this] { return m_trace.traces; }},
        {"TE_WorldDecal", [&] { TE_WorldDecal(none, 0.0f, &at, m_engine.engineEffects.AddDecal("scorch")); },
         {{"te", "1"}, {"originx", "1"}, {"decalname", "scorch"}},
         [this] { return static_cast<int32_t>(m_engine.engineEffects.PointDecalShots().size()); }},
    };
    Listed worldEntity(0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clearing here makes the expected number of records exactly one for every case. The
        // effects themselves are not cleared, which is why drawing is measured by differences.
        m_engine.tools.ClearPosts();
        const int32_t before = c.drawn ? c.drawn() : 0;
        c.fire();
        const int32_t once = c.drawn ? c.drawn() : 0;
        if (c.drawn) {
            EXPECT_GT(once, before) << "the function draws";
        }
        // A thrown prop posts its own entity records beside the effect's.
        ASSERT_EQ(TempEntityPosts(), 1);
        // Copied out of the post list before the replay, so the tree handed back does not depend
        // on what the tools store meanwhile.
        host::ToolMessageNode tree;
        for (const host::FakeClientEngineTools::Post& post : m_engine.tools.Posts())
            if (post.tree.name == "TempEntity") tree = post.tree;
        EXPECT_EQ(tree.Get("name"), c.name);
        // The clock of 4 with a delay of 0.
        EXPECT_EQ(tree.Get("time"), "4");
        for (const auto& [key, value] : c.keys) EXPECT_EQ(tree.Get(key), value) << key;

        // Handed back, the record draws the same again and records nothing.
        host::ReplayToolTree(*ClientTools(), tree);
        if (c.drawn) {
            // For the sprite spray, which asks for 3, the replay must add as many as the first
            // call did. No time passes between the two, so nothing expires and upsets the count.
            EXPECT_EQ(c.drawn() - once, once - before) << "the replay draws as much";
        }
        // Still one: a replay that recorded itself would add a second record here.
        EXPECT_EQ(TempEntityPosts(), 1);
    }
}

TEST_F(TEReceiverTest, ASmokeRecordReplaysTheSameSmoke) {
    BindTools(true);
    const Vector at(1, 2, 3);
    TE_Smoke(C_RecipientFilter(), 0.0f, &at, 0, 3.0f, 10);
    // The received scale 3 reaches the puffs as 4..8 x 3 units.
    const std::vector<int32_t> drawn = PuffSizes();
    ASSERT_EQ(drawn.size(), 4u);
    // The sizes are random, so the test looks for the scale's trace: 4 to 8 times 3 gives 12 to
    // 24, in multiples of 3.
    for (int32_t size : drawn) {
        EXPECT_EQ(size % 3, 0) << size;
        EXPECT_GE(size, 12);
        EXPECT_LE(size, 24);
    }
    host::ReplayToolTree(*ClientTools(), m_engine.tools.Posts()[0].tree);
    const std::vector<int32_t> replayed = PuffSizes();
    // The first four puffs are still listed, so the replay's four bring the total to eight. Had
    // the record lost the scale, sizes drawn from 4 to 8 would soon include one that 3 does not
    // divide.
    ASSERT_EQ(replayed.size(), 8u);
    for (int32_t size : replayed) EXPECT_EQ(size % 3, 0) << "the replay draws at the same scale";
}

// Converting a float outside the integer's range is undefined in C++, so the product is limited
// first. The upper limit is 2147483520, the largest float below 2^31, while the lower one, -2^31,
// is itself a float and can be reached exactly. Not-a-number becomes 0.
TEST(TEScaledToInt, ReceivedValuesClampBeforeTheyBecomeIntegers) {
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float value, factor;
        int32_t expected;
    };
    // 3.0e38 x 100 overflows to infinity and must end at the same limit as infinity itself. In the
    // last case 2147483647 is rounded to 2^31 as a float, and 0.2 is stored slightly high, which
    // gives 429496736 and not 429496729.
    const Case cases[] = {
        {0.5f, 100.0f, 50},
        {-0.25f, 100.0f, -25},
        {99.0f, 0.2f, 19},  // truncated
        {std::numeric_limits<float>::quiet_NaN(), 100.0f, 0},
        {inf, 100.0f, 2147483520},
        {-inf, 0.2f, std::numeric_limits<int32_t>::min()},
        {3.0e38f, 100.0f, 2147483520},
        {2147483647.0f, 0.2f, 429496736},
    };
    for (const Case& c : cases) EXPECT_EQ(TE_ScaledToInt(c.value, c.factor), c.expected) << c.value;
}

}  // namespace
