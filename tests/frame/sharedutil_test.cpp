// Key-value number readers, shared random numbers, players by index, blood,
// smoke and tracer effects, and script decoding.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "effects/dispatcheffect.h"
#include "effects/effectsclient.h"
#include "effects/particlemgr.h"
#include "effects/simpleemitter.h"
#include "effects/tempents.h"
#include "effects/tempentssystem.h"
#include "effects/trailparticles.h"
#include "entities/c_baseplayer.h"
#include "frame/cliententitylist.h"
#include "frame/engineinterfaces.h"
#include "frame/gamerules.h"
#include "frame/sharedutil.h"
#include "frame/usercmd.h"
#include "host/fakeengine.h"
#include "lattice/checksum_crc.h"
#include "lattice/convar.h"
#include "support/effectcatcher.h"
#include "support/effectparticles.h"

namespace {

// ---- Parsers ----

TEST(SharedParse, FloatArrayReadsSpaceSeparatedValues) {
    struct Case {
        const char* text;
        float expected[3];
    };
    const Case cases[] = {
        {"1 2", {1, 2, 0}},     {"1.5 -2 30", {1.5f, -2, 30}},
        {"  4 5 6", {4, 5, 6}},  // leading blanks are read past
        {"", {0, 0, 0}},        {"7", {7, 0, 0}},
        {"1 2 ", {1, 2, 0}},  // the trailing blank does not reach past the end
        // A byte above 127 is no blank: "1\xC3" "2" is one run, skipped whole
        // (the map entity reader would split it).
        {"1\xC3"
         "2 3",
         {1, 3, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The array starts at -9, which no case expects, so an element the parser leaves unwritten
        // fails the check. Missing values must come out as 0, as in "7", which gives 7, 0, 0.
        float v[3] = {-9, -9, -9};
        Parse_FloatArray(v, 3, c.text);
        for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(v[i], c.expected[i]) << i;
    }
    Vector out(9, 9, 9);
    Parse_Vector3(out, "1 2 3");
    EXPECT_EQ(out, Vector(1, 2, 3));
    // The vector still holds 1, 2, 3 here, so the zeros below show that null text clears the
    // output instead of leaving it alone.
    Parse_Vector3(out, nullptr);
    EXPECT_EQ(out, Vector(0, 0, 0));
}

TEST(SharedParse, IntArrayRepeatsAfterTwoSpaces) {
    struct Case {
        const char* text;
        int32_t expected[3];
    };
    const Case cases[] = {
        {"1 2 3", {1, 2, 3}},
        {"1  2", {1, 2, 2}},  // two spaces read the next number twice
        {"-4 5", {-4, 5, 0}},
        {"", {0, 0, 0}},
        {"99999999999 1", {INT32_MAX, 1, 0}},  // out of range is clamped, not undefined
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // As in the float test, -9 marks elements that were never written; numbers missing from
        // the text have to be set to 0.
        int32_t v[3] = {-9, -9, -9};
        Parse_IntArray(v, 3, c.text);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(v[i], c.expected[i]) << i;
    }
}

TEST(SharedParse, ColourKeepsTheLowByteOfEachValue) {
    // Filling with 9 shows that the fourth byte is written as 0 when the text has only three
    // numbers.
    uint8_t rgba[4] = {9, 9, 9, 9};
    Parse_Color32(rgba, "255 128 0");
    EXPECT_EQ(rgba[0], 255);
    EXPECT_EQ(rgba[1], 128);
    EXPECT_EQ(rgba[2], 0);
    EXPECT_EQ(rgba[3], 0);
    // 300 is 256 + 44, so the low byte is 44; a clamping reader would give 255 instead.
    Parse_Color32(rgba, "300 0 0 0");
    EXPECT_EQ(rgba[0], 44);
    // In two's complement the low byte of -1 is 255, and 256 has a low byte of 0. Values wrap in
    // both directions.
    Parse_Color32(rgba, "-1 256 1 2");
    EXPECT_EQ(rgba[0], 255);
    EXPECT_EQ(rgba[1], 0);
    EXPECT_EQ(rgba[3], 2);
}

TEST(SharedParse, TextPastTheBufferIsCut) {
    // The second number starts at byte 127, the first one past the copy.
    const std::string text = "7" + std::string(125, 'a') + " 8";
    // Starting from -1 tells a number that was cut off, which must read as 0, from an element that
    // was never written.
    int32_t ints[2] = {-1, -1};
    Parse_IntArray(ints, 2, text.c_str());
    EXPECT_EQ(ints[0], 7);
    EXPECT_EQ(ints[1], 0);
    float floats[2] = {-1, -1};
    Parse_FloatArray(floats, 2, text.c_str());
    EXPECT_EQ(floats[0], 7.0f);
    EXPECT_EQ(floats[1], 0.0f);

    // One byte shorter, the second number fits.
    const std::string fits = "7" + std::string(124, 'a') + " 8";
    // Here the 8 stands at byte 126, the last one copied. The array still holds 0 from the cut
    // text, so reading 8 proves a fresh parse.
    Parse_IntArray(ints, 2, fits.c_str());
    EXPECT_EQ(ints[1], 8);
    Parse_FloatArray(floats, 2, fits.c_str());
    EXPECT_EQ(floats[1], 8.0f);
}

TEST(SharedUtil, YawToDirection) {
    const Vector east = Util_YawToDirection(0.0f);
    EXPECT_FLOAT_EQ(east.x, 1.0f);
    // 90 degrees has no exact value in float radians, so the component that should vanish is
    // compared with a tolerance. The z component involves no angle and must be exactly 0.
    EXPECT_NEAR(east.y, 0.0f, 1e-6f);
    const Vector north = Util_YawToDirection(90.0f);
    EXPECT_NEAR(north.x, 0.0f, 1e-6f);
    EXPECT_FLOAT_EQ(north.y, 1.0f);
    EXPECT_EQ(north.z, 0.0f);
}

// ---- Shared random ----

TEST(SharedRandom, SeedIsTheCrcOfLittleEndianSeedsAndName) {
    // The expected input is ten bytes: 0x01020304 as 04 03 02 01, 0x0A0B0C0D as 0D 0C 0B 0A, then
    // the two letters without a terminating zero. Hashing the terminator too, or swapping the two
    // numbers, would change the checksum.
    const unsigned char bytes[] = {0x04, 0x03, 0x02, 0x01, 0x0D, 0x0C, 0x0B, 0x0A, 'a', 'b'};
    CRC32_t crc;
    CRC32_Start(&crc);
    CRC32_Update(&crc, bytes, sizeof bytes);
    CRC32_Finish(&crc);
    EXPECT_EQ(SharedRandom_Seed(0x01020304, 0x0A0B0C0D, "ab"), crc);
    EXPECT_NE(SharedRandom_Seed(0x01020304, 0x0A0B0C0D, "ba"), crc);
    // 0x04030201 is the first number with its bytes reversed, so this fails if byte order stops
    // mattering.
    EXPECT_NE(SharedRandom_Seed(0x04030201, 0x0A0B0C0D, "ab"), crc);
}

TEST(SharedRandom, EqualSeedsDrawEqualNumbers) {
    CUserCmd command;
    command.seed = 123456;
    C_BaseEntity::SeedPredictionRandom(&command);
    EXPECT_EQ(C_BaseEntity::GetPredictionRandomSeed(), 123456);

    // Adding i to the extra seed gives each of the eight draws its own seed. Name, range and
    // command seed stay fixed within one call, so two calls with the same arguments must return
    // the same list.
    auto draw = [](const char* name, int32_t extra) {
        std::vector<int32_t> out;
        for (int32_t i = 0; i < 8; ++i) out.push_back(SharedRandom_Int(name, 0, 1000000, extra + i));
        return out;
    };
    const std::vector<int32_t> first = draw("FireBullets", 0);
    EXPECT_EQ(draw("FireBullets", 0), first);
    EXPECT_NE(draw("SpreadBullets", 0), first);
    // The first draw used extra seed 0, so this spelling of the function has to agree with it for
    // the same name and range.
    EXPECT_EQ(SharedRandomInt("FireBullets", 0, 1000000, 0), first[0]);

    // Another command's seed gives another sequence.
    command.seed = 654321;
    C_BaseEntity::SeedPredictionRandom(&command);
    EXPECT_NE(draw("FireBullets", 0), first);

    // A null command resets the seed to -1, so the value of the last command does not linger after
    // this test.
    C_BaseEntity::SeedPredictionRandom(nullptr);
    EXPECT_EQ(C_BaseEntity::GetPredictionRandomSeed(), -1);
}

// ---- Effects ----

class EffectsWorldEntity : public C_BaseEntity {
public:
    // The entity enters itself in the global entity list under its index, which is how code that
    // is given only an index can find it.
    explicit EffectsWorldEntity(int32_t entityIndex) {
        index = entityIndex;
        ClientEntityList().AddNetworkableEntity(this, entityIndex);
    }
    // Records the decal name and hit point instead of drawing, so a test can read back what was
    // requested and in which order.
    void PlaceDecalAtTrace(const TraceResult& trace, const char* decalName) override {
        decals.emplace_back(decalName);
        lastTraceEnd = trace.endpos;
    }
    std::vector<std::string> decals;
    Vector lastTraceEnd;
};

class EffectsPlayer : public C_BasePlayer {
public:
    explicit EffectsPlayer(int32_t entityIndex) {
        index = entityIndex;
        ClientEntityList().AddNetworkableEntity(this, entityIndex);
    }
};

class SinglePlayerRules : public C_GameRules {
public:
    bool IsMultiplayerGame() override { return false; }
};
class TestMultiplayRules : public C_MultiplayRules {};

// Sets up the globals that the effect functions read and takes them down again. The members are
// built before SetUp and destroyed after TearDown, so the global pointers never outlive the engine
// they point into.
class SharedEffectsTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_pGlobals = &m_engine.globals;
        m_engine.globals.maxClients = 4;
        g_pEngineRandom = &m_engine.random;
        // A fixed seed makes the random draws of the effects repeat from run to run, so tests that
        // depend on coin tosses give stable results.
        m_engine.random.SetSeed(1);
        ParticleMgr()->Init(kMaxTotalParticles, &m_engine.materialSystem);
        // Effects fired at an origin reach only a local player.
        C_BasePlayer::SetLocalPlayer(&m_local);
    }
    void TearDown() override {
        ParticleMgr()->Term();
        C_BasePlayer::SetLocalPlayer(nullptr);
        g_pGlobals = nullptr;
        g_pEngineRandom = nullptr;
        // The violence variables are global and some tests end with one still at 0. Putting all
        // four back to 1 keeps that from changing the next test.
        for (ConVar* var : {&violence_hblood, &violence_ablood, &violence_hgibs, &violence_agibs})
            var->SetIntValue(1);
    }

    host::FakeEngine m_engine;
    EffectsPlayer m_local{1};
    // Only dispatches under these names are expected by the tests; a test for another effect name
    // needs it added here.
    EffectCatcher m_effects{"BloodImpact", "Tracer", "GunshipTracer"};
};

TEST_F(SharedEffectsTest, BloodDripAmountIsFiveTimesInMultiplayerAndAtMost255) {
    struct Case {
        bool multiplayer;
        int32_t amount;
        // Multiplayer multiplies by five and then caps: 40 gives 200, while 100 gives 500 and is
        // cut to 255. In single player 100 stays 100 and 400 is cut to 255.
        float scale;
    };
    const Case cases[] = {
        {true, 100, 255.0f}, {true, 40, 200.0f}, {false, 100, 100.0f}, {false, 400, 255.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.amount);
        // The rules object is never passed to Blood_Drips; it takes effect by being alive. It is
        // destroyed at the end of each pass, which is why the call after the loop runs without
        // rules.
        std::unique_ptr<C_GameRules> rules;
        if (c.multiplayer)
            rules = std::make_unique<TestMultiplayRules>();
        else
            rules = std::make_unique<SinglePlayerRules>();
        m_effects.Clear();
        Blood_Drips(Vector(1, 2, 3), Vector(0, 0, 1), kBloodColorRed, c.amount);
        const EffectCatcher::Call* r = m_effects.Last();
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->name, "BloodImpact");
        EXPECT_EQ(r->data.m_flScale, c.scale);
        EXPECT_EQ(r->data.m_nColor, kBloodColorRed);
        EXPECT_EQ(r->data.m_vOrigin, Vector(1, 2, 3));
        EXPECT_EQ(r->data.m_vNormal, Vector(0, 0, 1));
        EXPECT_FALSE(r->data.m_hEntity.IsValid());
    }
    // Without rules the amount is taken as it is.
    m_effects.Clear();
    Blood_Drips(Vector(), Vector(), 100, 30);
    ASSERT_EQ(m_effects.Count(), 1);
    EXPECT_EQ(m_effects.Last()->data.m_flScale, 30.0f);
    EXPECT_EQ(m_effects.Last()->data.m_nColor, 100);
}

TEST_F(SharedEffectsTest, DisallowedOrEmptyBloodDoesNothing) {
    struct Case {
        const char* what;
        // The variable to switch off for this one case; it is turned on again at the end of the
        // pass so that cases do not affect each other.
        ConVar* off;  // null: every violence variable on
        int32_t color;
        int32_t amount;
    };
    const Case cases[] = {
        {"no blood colour", nullptr, kBloodColorNone, 50},
        {"no amount", nullptr, kBloodColorRed, 0},
        {"human blood off", &violence_hblood, kBloodColorRed, 50},
        {"alien blood off", &violence_ablood, 100, 50},
        {"sparks count as alien blood", &violence_ablood, kBloodColorSparks, 50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.off) c.off->SetIntValue(0);
        Blood_Drips(Vector(), Vector(), c.color, c.amount);
        // The catcher is not cleared between cases, so the count has to stay 0 over the whole
        // table. Sparks bypass the catcher and show up as particle effects, hence the second
        // check.
        EXPECT_EQ(m_effects.Count(), 0);
        EXPECT_EQ(ParticleMgr()->EffectCount(), 0);
        if (c.off) c.off->SetIntValue(1);
    }
    // The other kind of blood is still drawn.
    violence_hblood.SetIntValue(0);
    Blood_Drips(Vector(), Vector(), 100, 50);
    EXPECT_EQ(m_effects.Count(), 1);
}

TEST_F(SharedEffectsTest, SparkColourMakesSparksAndSometimesSmoke) {
    ParticleMgr()->RemoveAllEffects();
    // Forty tosses make it very unlikely that smoke follows every drip or none, which the bounds
    // at the end rely on.
    const int kDrips = 40;
    for (int i = 0; i < kDrips; ++i) Blood_Drips(Vector(3, 4, 5), Vector(1, 0, 0), kBloodColorSparks, 10);

    EXPECT_EQ(m_effects.Count(), 0);  // no blood
    // Each drip throws sparks of magnitude 1 at its point: 2 or 3 first
    // streaks, upwards (no direction), living 1..2 s.
    const std::vector<CParticleEffectBinding*> sparks = effecttest::EffectsNamed("FX_ElectricSpark 1");
    ASSERT_EQ(static_cast<int>(sparks.size()), kDrips);
    for (CParticleEffectBinding* b : sparks) {
        const std::vector<Particle*> streaks = effecttest::ParticlesOf(b);
        EXPECT_GE(streaks.size(), 2u);
        EXPECT_LE(streaks.size(), 3u);
        for (Particle* p : streaks) {
            const TrailParticle* t = static_cast<TrailParticle*>(p);
            EXPECT_EQ(t->m_Pos, Vector(3, 4, 5));
            EXPECT_GT(t->m_vecVelocity.z, 0.0f);
            EXPECT_GE(t->m_flDieTime, 1.0f);
            EXPECT_LE(t->m_flDieTime, 2.0f);
        }
    }

    // Smoke follows a coin toss of the engine's stream; the effects draw
    // it at the received scale (10 to 15 whole units): four puffs each, of
    // 4..8 times the scale.
    int32_t puffs = 0;
    // The loop ends when EffectAt returns null past the last effect. Sparks share the same list,
    // so other names are skipped.
    for (int32_t i = 0; CParticleEffectBinding* b = ParticleMgr()->EffectAt(i); ++i) {
        if (std::string(b->GetEffect()->GetEffectName()) != "FX_Smoke") continue;
        ++puffs;
        // There is room for two particles although one is expected, so a second particle in a puff
        // would be noticed.
        Particle* out[2];
        ASSERT_EQ(b->GetParticles(2, out), 1);
        const SimpleParticle* p = static_cast<SimpleParticle*>(out[0]);
        EXPECT_EQ(p->m_Pos, Vector(3, 4, 5));
        // The bounds are the extremes of scale and factor: 10 * 4 = 40 and 15 * 8 = 120.
        EXPECT_GE(p->m_uchStartSize, 40);
        EXPECT_LE(p->m_uchStartSize, 120);
    }
    ParticleMgr()->RemoveAllEffects();
    EXPECT_GT(puffs, 0);
    // Smoke after every drip would make 4 * 40 = 160 puffs, so staying below that shows that some
    // drips had none. The multiple of four below shows that smoke comes in whole groups.
    EXPECT_LT(puffs, 4 * kDrips);
    EXPECT_EQ(puffs % 4, 0);
}

TEST_F(SharedEffectsTest, TracerFlagsAttachmentAndEntity) {
    EffectsWorldEntity shooter(3);
    struct Case {
        int32_t entityIndex;
        int32_t attachment;
        bool whiz;
        const char* name;
        // Whiz adds 1 and any attachment other than -1 adds 2, so attachment 0 with whiz gives 3.
        // The expected attachment index is 1 for attachment 3 and attachment 0 alike, and 0
        // without one.
        int32_t flags;
        int32_t attachmentIndex;
        bool hasEntity;
        const char* dispatched;
    };
    const Case cases[] = {
        {3, 3, false, nullptr, 2, 1, true, "Tracer"},
        {3, -1, true, "GunshipTracer", 1, 0, true, "GunshipTracer"},
        {3, 0, true, nullptr, 3, 1, true, "Tracer"},
        {-1, -1, false, nullptr, 0, 0, false, "Tracer"},
        {9, -1, false, nullptr, 0, 0, false, "Tracer"},  // empty slot
    };
    for (const Case& c : cases) {
        // Joins both numbers into one label per case: entity 3 with attachment 3 reads 303, and
        // entity 3 with attachment -1 reads 299.
        SCOPED_TRACE(c.entityIndex * 100 + c.attachment);
        Effect_DispatchTracer(Vector(1, 1, 1), Vector(9, 9, 9), c.entityIndex, c.attachment, 6000.0f, c.whiz,
                              c.name);
        const EffectCatcher::Call* r = m_effects.Last();
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->name, c.dispatched);
        EXPECT_EQ(r->data.m_fFlags, c.flags);
        EXPECT_EQ(r->data.m_nAttachmentIndex, c.attachmentIndex);
        // The first argument ends up in m_vStart and the second in m_vOrigin, so the effect's
        // origin is the far end of the tracer.
        EXPECT_EQ(r->data.m_vOrigin, Vector(9, 9, 9));
        EXPECT_EQ(r->data.m_vStart, Vector(1, 1, 1));
        EXPECT_EQ(r->data.m_flScale, 6000.0f);
        if (c.hasEntity)
            EXPECT_EQ(r->data.m_hEntity, shooter.GetOwnHandle());
        else
            EXPECT_FALSE(r->data.m_hEntity.IsValid());
    }
}

TEST_F(SharedEffectsTest, BloodDecalByTheHitEntity) {
    EffectsWorldEntity wall(4);
    TraceResult trace;
    trace.entity = static_cast<IClientUnknown*>(&wall);
    trace.endpos = Vector(5, 6, 7);
    trace.fraction = 0.5f;

    // Of the six calls only the first two may leave a decal. The others each fail for one reason:
    // no blood colour, alien blood off, a fraction of 1 meaning nothing was hit, and no entity.
    Blood_Decal(trace, kBloodColorRed);
    Blood_Decal(trace, 100);
    Blood_Decal(trace, kBloodColorNone);
    violence_ablood.SetIntValue(0);
    Blood_Decal(trace, 100);
    trace.fraction = 1.0f;
    Blood_Decal(trace, kBloodColorRed);
    trace.entity = nullptr;
    trace.fraction = 0.5f;
    Blood_Decal(trace, kBloodColorRed);

    // Comparing the whole list checks the order and also catches an extra decal from a call that
    // should have done nothing.
    EXPECT_EQ(wall.decals, (std::vector<std::string>{"Blood", "YellowBlood"}));
    EXPECT_EQ(wall.lastTraceEnd, Vector(5, 6, 7));
}

TEST_F(SharedEffectsTest, PlayersByIndexAndLowViolence) {
    EffectsPlayer player(2);
    // Index 3 lies within the four client slots but holds an entity that is no player, so the
    // lookup must check the kind of entity as well as the range. Index 4 is a client slot left
    // empty.
    EffectsWorldEntity prop(3);
    EXPECT_EQ(Player_FromIndex(2), &player);
    EXPECT_EQ(Player_FromIndex(3), nullptr);
    EXPECT_EQ(Player_FromIndex(4), nullptr);
    EXPECT_EQ(Player_FromIndex(-1), nullptr);

    EXPECT_FALSE(Is_LowViolence());
    // One variable at a time is off while the other three are on, which proves that each alone is
    // enough for low violence.
    for (ConVar* var : {&violence_hblood, &violence_ablood, &violence_hgibs, &violence_agibs}) {
        var->SetIntValue(0);
        EXPECT_TRUE(Is_LowViolence()) << var->NameText();
        var->SetIntValue(1);
    }
}

// ---- Script decoding ----

const unsigned char kKey[8] = {0xde, 0xad, 0xbe, 0xef, 0x01, 0x23, 0x45, 0x67};
// The cipher's published thin-level example: this block deciphers to
// fe dc ba 98 76 54 32 10 under the key above.
const unsigned char kCipherBlock[8] = {0xde, 0x24, 0x0d, 0x83, 0xa0, 0x0a, 0x9c, 0xc0};
const unsigned char kPlainBlock[8] = {0xfe, 0xdc, 0xba, 0x98, 0x76, 0x54, 0x32, 0x10};

TEST(ScriptDecode, WholeBlocksDecipherAndTheTailStays) {
    // 13 bytes are one whole block of 8 and a rest of 5, which is too short to decipher and has to
    // stay as it was.
    unsigned char buffer[13];
    std::memcpy(buffer, kCipherBlock, 8);
    const unsigned char tail[5] = {1, 2, 3, 4, 5};
    std::memcpy(buffer + 8, tail, 5);

    Script_Decode(buffer, 13, kKey);
    EXPECT_EQ(0, std::memcmp(buffer, kPlainBlock, 8));
    EXPECT_EQ(0, std::memcmp(buffer + 8, tail, 5));

    // Two blocks, each on its own.
    unsigned char two[16];
    std::memcpy(two, kCipherBlock, 8);
    std::memcpy(two + 8, kCipherBlock, 8);
    // The same cipher block twice must give the same plain block twice; chaining between blocks
    // would change the second.
    Ice_DecryptBuffer(two, 16, kKey);
    EXPECT_EQ(0, std::memcmp(two, kPlainBlock, 8));
    EXPECT_EQ(0, std::memcmp(two + 8, kPlainBlock, 8));
}

TEST(ScriptDecode, NoKeyOrNoWholeBlockLeavesTheBuffer) {
    unsigned char buffer[13];
    std::memcpy(buffer, kCipherBlock, 8);
    std::memset(buffer + 8, 7, 5);
    unsigned char before[13];
    std::memcpy(before, buffer, 13);

    Script_Decode(buffer, 13, nullptr);
    EXPECT_EQ(0, std::memcmp(buffer, before, 13));
    Script_Decode(buffer, 7, kKey);
    EXPECT_EQ(0, std::memcmp(buffer, before, 13));
    // -8 is a multiple of the block size but negative, so a length check that only looks at the
    // remainder would let it through.
    Script_Decode(buffer, -8, kKey);
    EXPECT_EQ(0, std::memcmp(buffer, before, 13));
    // There is no buffer to compare, so the test passes by returning from this call.
    Script_Decode(nullptr, 13, kKey);  // must not crash
}

}  // namespace
