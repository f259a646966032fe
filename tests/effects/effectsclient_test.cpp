// The effects interface: its gate (a local player must see the position,
// effects must not be held back), what each operation hands to its effect
// function, the ricochet's sound, and how other modules reach it. Then the
// server's effect records: the "DT_EffectData" table and the accessors that
// find the record's entity.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <type_traits>
#include <vector>

#include "effects/effectdatarecv.h"
#include "effects/effectsclient.h"
#include "effects/effectslist.h"
#include "effects/particlemgr.h"
#include "effects/simpleemitter.h"
#include "effects/trailparticles.h"
#include "entities/c_baseplayer.h"
#include "entities/effectdata.h"
#include "frame/cliententitylist.h"
#include "frame/engineinterfaces.h"
#include "frame/interfacereg.h"
#include "host/fakeengine.h"
#include "host/netlayer.h"
#include "plinth/dbg.h"
#include "support/effectparticles.h"

namespace {

constexpr const char* kRicochetScript = "FX_RicochetSound.Ricochet";
constexpr int32_t kLocalIndex = 2;

// Setting the entity index straight from the constructor gives the tests a known recipient: the
// ricochet test looks for index 2 in the sound's recipient list.
class Viewer : public C_BasePlayer {
public:
    explicit Viewer(int32_t slot) { index = slot; }
};

// A function-local static because Capture is a plain function pointer and cannot carry a fixture.
// The list is shared by the whole process, so a test that counts lines must clear it first.
std::vector<std::string>& Spewed() {
    static std::vector<std::string> s_Lines;
    return s_Lines;
}
// Keeps the text alone; the message type and level are dropped, so tests can tell messages apart
// only by their wording.
void Capture(SpewType, int, const char* text) { Spewed().push_back(text); }

// The globals set here point into m_engine, a member of the fixture, so they are valid only
// between SetUp and TearDown. The particle manager, the effects object and the local player are
// process-wide, and each test must leave them as it found them.
class EffectsInterfaceTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_pGlobals = &m_engine.globals;
        g_pEngineRandom = &m_engine.random;
        g_pEngineSound = &m_engine.engineSound;
        g_pSoundEmitter = &m_engine.soundEmitter;
        ParticleMgr()->Init(kMaxTotalParticles, &m_engine.materialSystem);
        // A fixed seed makes every run draw the same random counts and sizes. The tests still
        // compare those with ranges, so another seed should not break them.
        m_engine.random.SetSeed(7);
        // The sound is looked up by script name, so the entry must exist before a ricochet plays.
        // With a single wave in it, the emitted sample is predictable.
        host::SoundScriptEntry ricochet;
        ricochet.name = kRicochetScript;
        ricochet.waves = {"weapons/ric1.wav"};
        m_engine.soundEmitter.AddScript(ricochet);
        ParticleMgr()->Init(kMaxTotalParticles, &m_engine.materialSystem);
        C_BasePlayer::SetLocalPlayer(&m_local);
        // Lines left by an earlier test are thrown away before Capture is installed.
        Spewed().clear();
        // The old output function is kept because TearDown has to put it back; otherwise later
        // tests would go on writing into Spewed().
        m_previousSpew = SpewOutput_Set(Capture);
    }
    void TearDown() override {
        SpewOutput_Set(m_previousSpew);
        // A failed ASSERT returns from a test at once, possibly with events, pushes or sounds
        // still suppressed. All three outlive the fixture, so they are undone here, the pushes one
        // by one until the count is 0.
        IPredictionSystem::SuppressEvents(false);
        while (EffectsClient()->GetStatusPushed() > 0) EffectsClient()->PopSuppression();
        EffectsClient()->SetSoundsSuppressed(0);
        // m_local dies with the fixture, so the local player pointer must not go on naming it.
        C_BasePlayer::SetLocalPlayer(nullptr);
        ClientSideEffects().RemoveAllEffects();
        // The manager was given m_engine's material system, so it is shut down while the engine
        // object still exists.
        ParticleMgr()->Term();
        g_pGlobals = nullptr;
        g_pEngineRandom = nullptr;
        g_pEngineSound = nullptr;
        g_pSoundEmitter = nullptr;
    }

    // A running total for the whole test, never reset here. Tests that make several calls compare
    // the total before and after one of them.
    int32_t Sounds() const { return static_cast<int32_t>(m_engine.engineSound.Emitted().size()); }
    // The particle effects listed now, of any name or of one.
    static int32_t Emitters(const char* name = nullptr) {
        // EffectAt returning null marks the end of the list, so the effect count is not needed for
        // the walk.
        int32_t n = 0;
        for (int32_t i = 0; CParticleEffectBinding* b = ParticleMgr()->EffectAt(i); ++i)
            if (!name || std::strcmp(b->GetEffect()->GetEffectName(), name) == 0) ++n;
        return n;
    }
    // The one emitter of the name; null unless exactly one is listed.
    static CParticleEffectBinding* OnlyEmitter(const char* name) {
        // None and more than one both give null, so a single ASSERT_NE in the caller catches a
        // missing emitter as well as a doubled one.
        CParticleEffectBinding* found = nullptr;
        for (int32_t i = 0; CParticleEffectBinding* b = ParticleMgr()->EffectAt(i); ++i) {
            if (std::strcmp(b->GetEffect()->GetEffectName(), name) != 0) continue;
            if (found) return nullptr;
            found = b;
        }
        return found;
    }

    host::FakeEngine m_engine;
    Viewer m_local{kLocalIndex};
    SpewOutputFunc m_previousSpew = nullptr;
};

// Every gated operation, called the way other modules call: through the
// interface. What one call makes: a new emitter of that name.
struct GatedOperation {
    const char* name;
    std::function<void(IEffects&)> call;
    // Not unique: MetalSparks and Ricochet both list "FX_MetalSpark 1". The gate test tells those
    // two apart by the sound.
    const char* emitter;
};

// The lambdas capture by value because they outlive the two locals below. Sparks passes the
// address of its own captured copy of dir, which lives as long as the std::function holding it.
std::vector<GatedOperation> GatedOperations() {
    const Vector at(10, 20, 30);
    const Vector dir(0, 0, 1);
    return {
        {"Smoke", [=](IEffects& fx) { fx.Smoke(at, 5, 20.0f, 10.0f); }, "FX_Smoke"},
        {"Sparks", [=](IEffects& fx) { fx.Sparks(at, 2, 3, &dir); }, "FX_ElectricSpark 1"},
        {"Dust", [=](IEffects& fx) { fx.Dust(at, dir, 4.0f, 16.0f); }, "dust"},
        {"MuzzleFlash", [=](IEffects& fx) { fx.MuzzleFlash(at, QAngle(0, 90, 0), 1.5f, 1); },
         "MuzzleFlash"},
        {"MetalSparks", [=](IEffects& fx) { fx.MetalSparks(at, dir); }, "FX_MetalSpark 1"},
        {"EnergySplash", [=](IEffects& fx) { fx.EnergySplash(at, dir, true); },
         "C_EntityDissolve"},
        {"Ricochet", [=](IEffects& fx) { fx.Ricochet(at, dir); }, "FX_MetalSpark 1"},
    };
}

TEST_F(EffectsInterfaceTest, EveryOperationDrawsOnlyForAnUnsuppressedLocalPlayer) {
    IEffects& fx = *g_pEffects;
    // Each condition is applied just before one call and undone right after it, so every operation
    // starts again from the state in which drawing is allowed.
    struct Condition {
        const char* what;
        std::function<void()> apply;
        std::function<void()> undo;
        bool draws;
    };
    const Condition conditions[] = {
        {"a local player", [] {}, [] {}, true},
        {"prediction re-runs a command", [] { IPredictionSystem::SuppressEvents(true); },
         [] { IPredictionSystem::SuppressEvents(false); }, false},
        {"a pushed suppression", [] { EffectsClient()->PushSuppression(); },
         [] { EffectsClient()->PopSuppression(); }, false},
        {"no local player", [] { C_BasePlayer::SetLocalPlayer(nullptr); },
         [this] { C_BasePlayer::SetLocalPlayer(&m_local); }, false},
    };
    // Four conditions by seven operations, 28 calls in all. The trace names both halves of the
    // pair, since a failure inside the loop would otherwise not say which one broke.
    for (const Condition& c : conditions) {
        for (const GatedOperation& op : GatedOperations()) {
            SCOPED_TRACE(std::string(c.what) + ": " + op.name);
            // Emitters of the previous operation must go first. Otherwise Ricochet could pass on
            // the "FX_MetalSpark 1" that MetalSparks left behind.
            ParticleMgr()->RemoveAllEffects();
            const int32_t soundsBefore = Sounds();
            c.apply();
            op.call(fx);
            c.undo();
            EXPECT_EQ(Emitters(op.emitter) > 0, c.draws);
            // A blocked call must list no emitter whatever its name, which also catches one drawn
            // under a name the table doesn't expect.
            if (!c.draws) {
                EXPECT_EQ(Emitters(), 0);
            }
            // Only the ricochet makes a sound, and only when it draws.
            const bool sound = c.draws && std::strcmp(op.name, "Ricochet") == 0;
            EXPECT_EQ(Sounds() - soundsBefore, sound ? 1 : 0);
        }
    }
}

// The arguments differ from each other where it matters, so a swapped or dropped one shows up in
// the particles. The effects pile up in one list during the test, which is why each group is
// looked up by its emitter name.
TEST_F(EffectsInterfaceTest, OperationsHandTheirArgumentsToTheEffectFunctions) {
    IEffects& fx = *g_pEffects;
    const Vector at(1, 2, 3);
    const Vector dir(0, 1, 0);

    // Four puffs of one dark grey, opaque, rising from the point; a tenth of
    // the scale: 4..8 x 3 units.
    fx.Smoke(at, 99, 30.0f, 12.0f);
    // An ASSERT, because the loop below takes effects 0 to 3 by position. That works only while
    // smoke is the first thing drawn into a fresh list.
    ASSERT_EQ(Emitters("FX_Smoke"), 4);
    int32_t grey = -1;
    for (int32_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        CParticleEffectBinding* b = ParticleMgr()->EffectAt(i);
        // There is room for two although one is expected, so a puff holding a second particle
        // would be noticed.
        Particle* out[2];
        ASSERT_EQ(b->GetParticles(2, out), 1);
        const SimpleParticle* p = static_cast<SimpleParticle*>(out[0]);
        EXPECT_EQ(p->m_Pos, at);
        EXPECT_GT(p->m_vecVelocity.z, 0.0f) << "straight up, give or take half a unit either way";
        // No byte is negative, so -1 means that no puff has been read yet. The first puff sets the
        // shade and the other three must match it.
        if (grey < 0) grey = p->m_uchColor[0];
        EXPECT_EQ(p->m_uchColor[0], grey) << "one grey for all four";
        EXPECT_EQ(p->m_uchColor[1], grey);
        EXPECT_EQ(p->m_uchColor[2], grey);
        EXPECT_EQ(p->m_uchStartAlpha, 255);
        // Scale 30 becomes 3 units, and whole multiples from 4 to 8 give 12, 15, 18, 21 or 24. A
        // size such as 13 would mean the random factor was not a whole number.
        EXPECT_EQ(p->m_uchStartSize % 3, 0);
        EXPECT_GE(p->m_uchStartSize, 12);
        EXPECT_LE(p->m_uchStartSize, 24);
    }
    EXPECT_GE(grey, 20);
    EXPECT_LE(grey, 35);

    // Magnitude 5: 2..4 x 25 streaks living 5..10 s; width factor 2:
    // lengths 0.04..0.1; no direction: all of them upwards.
    fx.Sparks(at, 5, 2, nullptr);
    // Two to four bursts of 25 give the limits of 50 and 100 checked next. The small margins on
    // the lengths further down only absorb float rounding.
    const std::vector<Particle*> sparks = effecttest::ParticlesNamed("FX_ElectricSpark 1");
    EXPECT_GE(sparks.size(), 50u);
    EXPECT_LE(sparks.size(), 100u);
    for (Particle* p : sparks) {
        const TrailParticle* t = static_cast<TrailParticle*>(p);
        ASSERT_EQ(t->m_Pos, at);
        EXPECT_GE(t->m_flDieTime, 5.0f);
        EXPECT_LE(t->m_flDieTime, 10.0f);
        EXPECT_GE(t->m_flLength, 0.04f - 1e-6f);
        EXPECT_LE(t->m_flLength, 0.1f + 1e-6f);
        EXPECT_GT(t->m_vecVelocity.z, 0.0f);
    }

    // Size 6: three particles around the point six units along the
    // direction, each within a quarter of the size of it.
    fx.Dust(at, dir, 6.0f, 40.0f);
    const std::vector<Particle*> dust = effecttest::ParticlesNamed("dust");
    ASSERT_EQ(dust.size(), 3u);
    for (Particle* p : dust) {
        // With at (1, 2, 3), dir (0, 1, 0) and size 6 the centre is (1, 8, 3), and a quarter of
        // the size is 1.5 on each axis.
        const Vector off = p->m_Pos - (at + dir * 6.0f);
        EXPECT_LE(std::fabs(off.x), 1.5f + 1e-4f);
        EXPECT_LE(std::fabs(off.y), 1.5f + 1e-4f);
        EXPECT_LE(std::fabs(off.z), 1.5f + 1e-4f);
    }

    // Metal sparks leave the surface along the direction, which is also its
    // normal, at scale 1: 8..16 of them one unit out.
    fx.MetalSparks(at, dir);
    const std::vector<Particle*> metal = effecttest::ParticlesNamed("FX_MetalSpark 1");
    EXPECT_GE(metal.size(), 8u);
    EXPECT_LE(metal.size(), 16u);
    // Here at + dir is (1, 3, 3). The values are small whole numbers, which floats hold exactly,
    // so the positions can be compared without a tolerance.
    for (Particle* p : metal) EXPECT_EQ(p->m_Pos, at + dir);
    fx.EnergySplash(at, dir, false);
    // The gate test passes true as the last argument and this call passes false, so both values
    // are seen to draw.
    EXPECT_EQ(effecttest::ParticlesNamed("C_EntityDissolve").size(), 8u);

    // Beam passes no gate and does nothing on the client.
    const int32_t effectsBefore = ParticleMgr()->EffectCount();
    fx.Beam(at, dir, 1, 2, 0, 10, 1.0f, 2, 2, 0, 0, 255, 255, 255, 255, 0);
    EXPECT_EQ(ParticleMgr()->EffectCount(), effectsBefore);
}

// A type draws either through the particle manager or as lines in the client-side effects list,
// and an unhandled type draws nothing but prints one message. Each case therefore checks both
// lists and the captured output.
TEST_F(EffectsInterfaceTest, MuzzleFlashTypesPickTheirEffect) {
    const Vector at(4, 5, 6);
    const QAngle angles(10, 20, 0);
    struct Case {
        int32_t type;
        int32_t flashParticles;  // of the one "MuzzleFlash" emitter; 0: none
        int32_t lines;           // blue-spark lines queued
    };
    // Types 1 and 2 make particles and 4 queues five lines. Types 3, 0 and -7 stand for a gap
    // between handled values, zero and a negative number.
    const Case cases[] = {{1, 8, 0}, {2, 1, 0}, {4, 0, 5}, {3, 0, 0}, {0, 0, 0}, {-7, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        // Both effect lists and the captured lines are emptied for every case, because the checks
        // below are on totals.
        ParticleMgr()->RemoveAllEffects();
        ClientSideEffects().RemoveAllEffects();
        Spewed().clear();
        g_pEffects->MuzzleFlash(at, angles, 2.0f, c.type);
        EXPECT_EQ(ClientSideEffects().Count(), c.lines);
        const bool draws = c.flashParticles > 0 || c.lines > 0;
        if (c.flashParticles > 0) {
            CParticleEffectBinding* flash = OnlyEmitter("MuzzleFlash");
            ASSERT_NE(flash, nullptr);
            // Eight is also the size of the buffer below, the largest count in the table.
            EXPECT_EQ(flash->GetLiveParticleCount(), c.flashParticles);
            // Sprites 2 x scale apart along the direction; the gunship's one
            // sits on the point.
            Particle* out[8];
            const int32_t n = flash->GetParticles(8, out);
            for (int32_t i = 0; i < n; ++i) {
                // At scale 2 the spacing is 4 units, so d / 4 must be close to a whole number. The
                // limit of 32 is eight such steps.
                const float d = out[i]->m_Pos.DistanceFrom(at);
                EXPECT_NEAR(d / 4.0f, std::round(d / 4.0f), 1e-3f);
                EXPECT_LE(d, 32.0f + 1e-3f);
                if (c.type == 2) {
                    EXPECT_EQ(out[i]->m_Pos, at);
                }
            }
        } else {
            // Reached by type 4 as well as by the unhandled types: its lines belong to the other
            // list, so no particle emitter may appear.
            EXPECT_EQ(Emitters(), 0);
        }
        if (draws) {
            // A type that draws may print other lines, but none may claim that the type is
            // unknown.
            for (const std::string& line : Spewed()) EXPECT_EQ(line.find("No case"), std::string::npos) << line;
        } else {
            // Exactly one line, checked before it is indexed. For type 3 it reads "No case for
            // Muzzleflash type: 3" and ends in a newline.
            ASSERT_EQ(Spewed().size(), 1u);
            EXPECT_EQ(Spewed()[0], "No case for Muzzleflash type: " + std::to_string(c.type) + "\n");
        }
    }
}

TEST_F(EffectsInterfaceTest, RicochetPlaysItsSoundToTheLocalPlayerUnlessSoundsAreSuppressed) {
    const Vector at(7, 8, 9);
    g_pEffects->Ricochet(at, Vector(1, 0, 0));
    ASSERT_EQ(Sounds(), 1);
    const host::EmittedSound& sound = m_engine.engineSound.Emitted()[0];
    EXPECT_EQ(sound.sample, "weapons/ric1.wav");
    EXPECT_EQ(sound.recipients, std::vector<int32_t>{kLocalIndex});
    // The sound is filed under entity 0 and gets its place from the origin checked next, not from
    // the local player who hears it.
    EXPECT_EQ(sound.entityIndex, 0);
    ASSERT_TRUE(sound.hasOrigin);
    EXPECT_EQ(sound.origin, at);

    // Temp-entity playback silences it; the sparks still fly.
    ParticleMgr()->RemoveAllEffects();
    // Set through the interface and read back through EffectsClient(), which also shows that the
    // two reach the same flag.
    g_pEffects->SetSoundsSuppressed(1);
    EXPECT_TRUE(EffectsClient()->AreSoundsSuppressed());
    g_pEffects->Ricochet(at, Vector(1, 0, 0));
    // Still 1, the sound of the first ricochet; the emitter check that follows shows the call was
    // not simply blocked by the gate.
    EXPECT_EQ(Sounds(), 1);
    ASSERT_EQ(effecttest::CountEffectsNamed("FX_MetalSpark 1"), 1);
    // The sort origin lies one unit out along the direction: (7, 8, 9) plus (1, 0, 0) gives (8, 8,
    // 9).
    EXPECT_EQ(effecttest::EffectsNamed("FX_MetalSpark 1")[0]->GetEffect()->GetSortOrigin(), at + Vector(1, 0, 0));
    g_pEffects->SetSoundsSuppressed(0);
    g_pEffects->Ricochet(at, Vector(1, 0, 0));
    // The sound comes back as soon as the flag is 0 again, so suppression leaves nothing behind.
    EXPECT_EQ(Sounds(), 2);
}

TEST_F(EffectsInterfaceTest, OtherModulesReachTheOneObjectByName) {
    int32_t rc = -1;
    void* found = CreateInterface(IEFFECTS_INTERFACE_VERSION, &rc);
    EXPECT_STREQ(IEFFECTS_INTERFACE_VERSION, "IEffects001");
    ASSERT_NE(found, nullptr);
    // The object has more than one base, so its address can depend on the base it is seen through.
    // The lookup returns a bare void*, which the caller casts to IEffects*; the expected pointer
    // must go through IEffects before losing its type.
    EXPECT_EQ(found, static_cast<void*>(static_cast<IEffects*>(EffectsClient())));
    EXPECT_EQ(static_cast<IEffects*>(found), g_pEffects);
    // The interface's table opens with one named slot, not a destructor pair.
    static_assert(!std::has_virtual_destructor_v<IEffects>);

    // The object is one of the prediction-aware systems.
    bool listed = false;
    // The systems form a linked list ended by null. The object's place in it is not fixed, so the
    // whole list is walked.
    for (IPredictionSystem* s = IPredictionSystem::GetPredictionSystems(); s; s = s->GetNext())
        listed = listed || s == static_cast<IPredictionSystem*>(EffectsClient());
    EXPECT_TRUE(listed);

    m_engine.globals.curtime = 42.5f;
    // 42.5 has an exact float form, so plain equality is enough to show that the time comes from
    // the globals.
    EXPECT_EQ(g_pEffects->GetCurrentTime(), 42.5f);
    EXPECT_FALSE(g_pEffects->RunsOnServer());
}

// ---------------------------------------------------------------------------
// Effect records from the server

class ListedEntity : public C_BaseEntity {
public:
    // An index in a record is looked up in the client entity list, so setting the index alone
    // would not be enough for the entity to be found.
    explicit ListedEntity(int32_t slot) {
        index = slot;
        ClientEntityList().AddNetworkableEntity(this, slot);
    }
};

// Decodes `props` into a fresh record.
CEffectData Decode(const host::ServerPropList& props, host::DecodeStats* stats = nullptr) {
    // Each call starts from a default record, so a field that was not sent shows its default and
    // never a value from an earlier decode.
    CEffectData data;
    host::DecodeStats local;
    host::DecodeProps(&DT_EffectData::g_RecvTable, &data, -1, props, stats ? *stats : local);
    return data;
}

TEST(EffectDataTable, HoldsItsTwentyPropertiesInOrder) {
    const NetReceiveTable& table = DT_EffectData::g_RecvTable;
    EXPECT_STREQ(table.GetName(), "DT_EffectData");
    const char* const names[] = {
        "m_vOrigin[0]",  "m_vOrigin[1]",       "m_vOrigin[2]",   "m_vStart[0]",   "m_vStart[1]",
        "m_vStart[2]",   "m_vAngles",          "m_vNormal",      "m_fFlags",      "m_flMagnitude",
        "m_flScale",     "m_nAttachmentIndex", "m_nSurfaceProp", "m_iEffectName", "m_nMaterial",
        "m_nDamageType", "m_nHitBox",          "entindex",       "m_nColor",      "m_flRadius",
    };
    // An ASSERT, so that a shorter table ends the test before the loop reads past its last
    // property.
    ASSERT_EQ(table.GetNumProps(), 20);
    for (int32_t i = 0; i < 20; ++i) EXPECT_STREQ(table.GetProp(i)->m_pVarName, names[i]) << i;
    // The placeholder before the array is no property of the table.
    EXPECT_STREQ(table.GetProp(-1)->m_pVarName, "should_never_see_this");
}

TEST(EffectDataTable, FieldsLandInTheRecord) {
    using host::ServerProp;
    host::DecodeStats stats;
    // Sends 19 of the 20 properties and leaves out entindex, so the handle can be checked for its
    // default at the end.
    const CEffectData data = Decode(
        {
            ServerProp::Float("m_vOrigin[0]", 1.0f),  ServerProp::Float("m_vOrigin[1]", 2.0f),
            ServerProp::Float("m_vOrigin[2]", 3.0f),  ServerProp::Float("m_vStart[0]", -1.0f),
            ServerProp::Float("m_vStart[1]", -2.0f),  ServerProp::Float("m_vStart[2]", -3.0f),
            ServerProp::Vec("m_vAngles", 10, 20, 30), ServerProp::Vec("m_vNormal", 0, 0, 1),
            ServerProp::Int("m_fFlags", 0x80000001),  ServerProp::Float("m_flMagnitude", 5.5f),
            ServerProp::Float("m_flScale", 0.25f),    ServerProp::Int("m_nAttachmentIndex", 3),
            ServerProp::Int("m_nSurfaceProp", 12),    ServerProp::Int("m_iEffectName", 17),
            ServerProp::Int("m_nMaterial", 'M'),      ServerProp::Int("m_nDamageType", 64),
            ServerProp::Int("m_nHitBox", 9),          ServerProp::Int("m_nColor", 0x1F4),
            ServerProp::Float("m_flRadius", 128.0f),
        },
        &stats);
    // No unmatched property means every name sent was found in the table; no mismatched one means
    // the types agreed too. Without these checks a misspelt name would only show up as a default
    // value.
    EXPECT_EQ(stats.unmatched, 0);
    EXPECT_EQ(stats.mismatched, 0);
    EXPECT_EQ(data.m_vOrigin, Vector(1, 2, 3));
    EXPECT_EQ(data.m_vStart, Vector(-1, -2, -3));
    EXPECT_EQ(data.m_vAngles.x, 10.0f);
    EXPECT_EQ(data.m_vAngles.y, 20.0f);
    EXPECT_EQ(data.m_vAngles.z, 30.0f);
    EXPECT_EQ(data.m_vNormal, Vector(0, 0, 1));
    // Bit 31 is set, so the value is compared unsigned; this way the sign of the field's own type
    // doesn't matter.
    EXPECT_EQ(static_cast<uint32_t>(data.m_fFlags), 0x80000001u);
    EXPECT_EQ(data.m_flMagnitude, 5.5f);
    EXPECT_EQ(data.m_flScale, 0.25f);
    EXPECT_EQ(data.m_nAttachmentIndex, 3);
    EXPECT_EQ(data.m_nSurfaceProp, 11);  // sent one up
    EXPECT_EQ(data.m_iEffectName, 17);
    EXPECT_EQ(data.m_nMaterial, 'M');
    EXPECT_EQ(data.m_nDamageType, 64);
    EXPECT_EQ(data.m_nHitBox, 9);
    // 0x1F4 is 500. Only its low byte, 0xF4 or 244, fits the field.
    EXPECT_EQ(data.m_nColor, 0xF4);  // one byte
    EXPECT_EQ(data.m_flRadius, 128.0f);
    // Not sent: the default handle stays none.
    EXPECT_FALSE(data.m_hEntity.IsValid());

    // A surface property of 0 on the wire is none.
    EXPECT_EQ(Decode({ServerProp::Int("m_nSurfaceProp", 0)}).m_nSurfaceProp, -1);
}

TEST(EffectDataTable, EntityIndexResolvesOnlyToAListedEntity) {
    ListedEntity listed(5);
    const EHandle listedHandle = listed.GetOwnHandle();
    ASSERT_TRUE(listedHandle.IsValid());
    struct Case {
        int32_t entindex;
        bool resolves;
    };
    // Slot 6 is empty; 4096 and beyond are past the list.
    const Case cases[] = {
        {5, true},
        {-5, false},
        {-1, false},
        {6, false},
        {4096, false},
        {0x7FFFFFFF, false},
        {static_cast<int32_t>(0x80000000), false},
    };
    // Each index is decoded into a record of its own. One that is negative, empty or out of range
    // must leave the handle at its default, and all three accessors must then report nothing:
    // null, null and -1.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entindex);
        const CEffectData data = Decode({host::ServerProp::Int("entindex", c.entindex)});
        if (c.resolves) {
            // The whole handle is compared, not just the slot, so the serial has to match the
            // listed entity as well.
            EXPECT_EQ(data.m_hEntity, listedHandle);
            EXPECT_EQ(data.ResolveEntity(), &listed);
            EXPECT_EQ(data.ResolveRenderable(), listed.GetRenderPart());
            EXPECT_EQ(data.ResolveEntityIndex(), 5);
        } else {
            EXPECT_FALSE(data.m_hEntity.IsValid());
            EXPECT_EQ(data.ResolveEntity(), nullptr);
            EXPECT_EQ(data.ResolveRenderable(), nullptr);
            EXPECT_EQ(data.ResolveEntityIndex(), -1);
        }
    }
}

TEST(EffectDataTable, AHandleKeptPastItsEntityNoLongerResolves) {
    CEffectData data;
    {
        // The inner scope ends the entity's life while the record lives on.
        ListedEntity gone(9);
        data = Decode({host::ServerProp::Int("entindex", 9)});
        // Proves that the record did resolve while the entity lived; without it the checks below
        // could pass on a record that never worked.
        ASSERT_EQ(data.ResolveEntityIndex(), 9);
    }
    // The slot's serial moved on when the entity left.
    EXPECT_TRUE(data.m_hEntity.IsValid());
    // IsValid() only says that a handle was set. Code holding a record has to resolve it and test
    // the result each time, because the entity may have gone since.
    EXPECT_EQ(data.ResolveEntity(), nullptr);
    EXPECT_EQ(data.ResolveRenderable(), nullptr);
    EXPECT_EQ(data.ResolveEntityIndex(), -1);
}

}  // namespace
