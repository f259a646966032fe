// The blood temp entities: the stream's two passes (speeds, arcs, colours,
// the bound on the drips), the sprite lifted off the wound while its record
// keeps the wound, and both records played back.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

#include "effects/c_localtempentity.h"
#include "effects/c_te_blood.h"
#include "effects/c_te_particlerenderer.h"
#include "effects/recipientfilter.h"
#include "effects/tefunctions.h"
#include "entities/c_world.h"
#include "host/toolreplay.h"
#include "support/effectparticles.h"
#include "tests/effects/tefixture.h"
#include "tests/effects/tespies.h"

namespace {

using tetest::TempEntityWorld;

// Oldest first: the order the stream added them.
std::vector<StandardParticle*> StreamParticles() {
    std::vector<StandardParticle*> out;
    // The cast is unchecked, so this helper holds only for an effect whose particles are
    // StandardParticle; another effect name here would need its own type.
    for (Particle* p : effecttest::ParticlesNamed("TEBloodStream"))
        out.push_back(static_cast<StandardParticle*>(p));
    // The tests index by age: after the reversal entry 0 is the first jet particle and the drips
    // begin at kBloodStreamJetParticles. Without it the jet's falling speeds would be read
    // backwards.
    std::reverse(out.begin(), out.end());
    return out;
}

void Stream(const Vector& origin, const Vector& direction, int32_t r, int32_t g, int32_t b, int32_t a,
            int32_t amount) {
    TE_BloodStream(C_RecipientFilter(), 0.0f, &origin, &direction, r, g, b, a, amount);
}

class BloodStreamTest : public TempEntityWorld {};

// The drips come from a whole-number division: 12 / 5 gives 2 rounds of 3, so 6 drips, 25 gives
// 15, and 4 falls short of one round. The jet's count doesn't depend on the amount.
TEST_F(BloodStreamTest, TheJetSlowsByOneAParticleAndTheDripsComeInThreesPerFiveOfAmount) {
    struct Case {
        int32_t amount;
        int32_t drips;  // second-pass particles
    };
    const Case cases[] = {{4, 0}, {0, 0}, {12, 6}, {25, 15}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.amount);
        // StreamParticles gathers by effect name, so particles left by the case before would be
        // added to this case's count.
        ParticleMgr()->RemoveAllEffects();
        // The direction has length 2, so a stream that failed to normalise it would show doubled
        // speeds below.
        Stream(Vector(5, 6, 7), Vector(2, 0, 0), 200, 10, 20, 255, c.amount);
        std::vector<StandardParticle*> all = StreamParticles();
        // Must be fatal: the loops below index the first kBloodStreamJetParticles entries without
        // a further check.
        ASSERT_EQ(static_cast<int32_t>(all.size()), kBloodStreamJetParticles + c.drips);

        // The jet: kind 9 for two seconds, speed amount, amount - 1 ... down
        // to 0, along the normalised direction with the arc below it.
        std::vector<float> speeds;
        for (int32_t i = 0; i < kBloodStreamJetParticles; ++i) {
            const StandardParticle* p = all[static_cast<size_t>(i)];
            EXPECT_EQ(p->m_EffectType, 9);
            EXPECT_EQ(p->m_Lifetime, 2.0f);
            EXPECT_EQ(p->m_Pos, Vector(5, 6, 7));
            EXPECT_EQ(p->m_Velocity.y, 0.0f);
            // For amount 4 the speeds run 4, 3, 2, 1 and then stay at 0 for the rest of the jet.
            const float expectedSpeed = static_cast<float>(std::max(c.amount - i, 0));
            speeds.push_back(p->m_Velocity.x);
            // The arc shrinks by 0.005 a particle and changes sign after i = 10. With amount 25,
            // particle 0 gets -0.05 x 25 = -1.25, particle 10 gets 0, and particle 20 gets +0.05 x
            // 5 = 0.25, upwards.
            EXPECT_NEAR(p->m_Velocity.z, -(0.05f - 0.005f * static_cast<float>(i)) * expectedSpeed, 1e-4f)
                << i;
            // Red darkened by 0.7..1.0, the rest as sent.
            EXPECT_GE(p->m_Color[0], 140);
            EXPECT_LE(p->m_Color[0], 200);
            EXPECT_EQ(p->m_Color[1], 10);
            EXPECT_EQ(p->m_Color[2], 20);
            EXPECT_EQ(p->m_Alpha, 255);
        }
        for (int32_t i = 0; i < kBloodStreamJetParticles; ++i)
            EXPECT_FLOAT_EQ(speeds[static_cast<size_t>(i)], static_cast<float>(std::max(c.amount - i, 0)))
                << i;
        // What follows the jet is a drip, told apart by its own kind and longer life. For amounts
        // 0 and 4 this loop has nothing to walk.
        for (size_t i = kBloodStreamJetParticles; i < all.size(); ++i) {
            EXPECT_EQ(all[i]->m_EffectType, 8);
            EXPECT_EQ(all[i]->m_Lifetime, 3.0f);
        }
    }
}

// The random source is scripted, so the particles can be checked against worked values. The queue
// is read in draw order: one draw more, fewer or swapped in the stream shifts the numbers that
// follow.
TEST_F(BloodStreamTest, EachDripRoundIsADropAndTwoBesideItAlongTheLoweredArc) {
    // Every jet particle's factor, then round one (factor, u, and per side
    // particle its red and the z, y, x of its offset), then round two.
    for (int32_t i = 0; i < kBloodStreamJetParticles; ++i) m_engine.random.QueueFloat(1.0f);
    // Read as factor 1.0 and u 0.5, then red 1.0 with offset z 0.5, y -0.5, x 1.0, then red 0.7
    // with no offset.
    for (float v : {1.0f, 0.5f, 1.0f, 0.5f, -0.5f, 1.0f, 0.7f, 0.0f, 0.0f, 0.0f})
        m_engine.random.QueueFloat(v);
    // Factor 0.8 and u 0.25, then two side particles with red 1.0 and no offset.
    for (float v : {0.8f, 0.25f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f})
        m_engine.random.QueueFloat(v);
    // Amount 12 gives two rounds, which use up the twenty numbers queued after the jet's hundred.
    Stream(Vector(0, 0, 0), Vector(3, 0, 0), 100, 40, 50, 60, 12);
    const std::vector<StandardParticle*> all = StreamParticles();
    ASSERT_EQ(all.size(), 106u);
    // Points into the vector just past the 100 jet particles, so drips[0] to drips[2] are round
    // one and drips[3] to drips[5] round two.
    const StandardParticle* const* drips = &all[100];

    // Round one: u 0.5 gives n = 6 and s = 0.85; the drop takes arc 0.075,
    // the two beside it 0.07.
    EXPECT_NEAR(drips[0]->m_Velocity.x, 5.1f, 1e-4f);
    // The speed along x is n x s = 6 x 0.85 = 5.1, where n is u x 12; the fall is 0.075 of that
    // speed, about 0.38.
    EXPECT_NEAR(drips[0]->m_Velocity.z, -0.075f * 5.1f, 1e-4f);
    EXPECT_EQ(drips[0]->m_Pos, Vector(0, 0, 0));
    EXPECT_EQ(drips[0]->m_Color[0], 100);
    for (int32_t k = 1; k <= 2; ++k) {
        EXPECT_NEAR(drips[k]->m_Velocity.x, 5.1f, 1e-4f);
        EXPECT_NEAR(drips[k]->m_Velocity.z, -0.07f * 5.1f, 1e-4f);
        // Green, blue and alpha from the drop; red on its own scale.
        EXPECT_EQ(drips[k]->m_Color[1], 40);
        EXPECT_EQ(drips[k]->m_Color[2], 50);
        EXPECT_EQ(drips[k]->m_Alpha, 60);
        EXPECT_EQ(drips[k]->m_EffectType, 8);
    }
    // Red for the side particles doesn't come from the sent 100: the draw is scaled by 255.9 and
    // cut to a whole number, so 0.7 gives 179.13, kept as 179.
    EXPECT_EQ(drips[1]->m_Color[0], 255);  // 1.0 x 255.9
    EXPECT_EQ(drips[2]->m_Color[0], 179);  // 0.7 x 255.9
    EXPECT_EQ(drips[1]->m_Pos, Vector(1.0f, -0.5f, 0.5f)) << "z drawn first, x last";
    EXPECT_EQ(drips[2]->m_Pos, Vector(0, 0, 0));

    // Round two: u 0.25 gives n = 3 and s = 0.425, the arc down by 0.005.
    EXPECT_EQ(drips[3]->m_Color[0], 80);
    // 0.25 x 12 = 3, and 3 x 0.425 = 1.275.
    EXPECT_NEAR(drips[3]->m_Velocity.x, 1.275f, 1e-4f);
    EXPECT_NEAR(drips[3]->m_Velocity.z, -0.07f * 1.275f, 1e-4f);
    EXPECT_NEAR(drips[4]->m_Velocity.z, -0.065f * 1.275f, 1e-4f);
}

TEST_F(BloodStreamTest, ServerValuesOutOfRangeAreHeldAndAHugeAmountStopsAtTheBudget) {
    // Channels past a byte's range are held to it, not wrapped.
    Stream(Vector(0, 0, 0), Vector(0, 0, 1), 1000, -5, 300, 999, 0);
    for (const StandardParticle* p : StreamParticles()) {
        EXPECT_GE(p->m_Color[0], 178);  // 0.7 x 255
        EXPECT_EQ(p->m_Color[1], 0);
        EXPECT_EQ(p->m_Color[2], 255);
        EXPECT_EQ(p->m_Alpha, 255);
    }

    // A negative amount keeps its speed and makes no drips.
    ParticleMgr()->RemoveAllEffects();
    // The drop of one a particle applies while the speed is above 0, so -7 stays -7 for the whole
    // jet, and the division by five yields no round.
    Stream(Vector(0, 0, 0), Vector(1, 0, 0), 255, 0, 0, 255, -7);
    std::vector<StandardParticle*> all = StreamParticles();
    ASSERT_EQ(static_cast<int32_t>(all.size()), kBloodStreamJetParticles);
    for (const StandardParticle* p : all) EXPECT_FLOAT_EQ(p->m_Velocity.x, -7.0f);

    // The largest amount fills the budget and returns.
    ParticleMgr()->RemoveAllEffects();
    // INT_MAX / 5 is over 429 million rounds of three particles. The loop has to stop once the
    // particle budget is spent, or this call would go on through all of them.
    Stream(Vector(0, 0, 0), Vector(1, 0, 0), 255, 0, 0, 255, INT_MAX);
    all = StreamParticles();
    EXPECT_EQ(static_cast<int32_t>(all.size()), kMaxTotalParticles);
    for (const StandardParticle* p : all) {
        EXPECT_TRUE(std::isfinite(p->m_Velocity.x));
        EXPECT_TRUE(std::isfinite(p->m_Velocity.z));
    }
}

TEST_F(BloodStreamTest, TheReceivedStreamRecordsItselfAndItsRecordPlaysTheSameStream) {
    // Tools must be bound before the event is fired, or there would be no record to read.
    BindTools(true);
    // The origin travels as three floats inside the nested base table, while the direction and
    // colours sit at the top level. Red 300 is past a byte, and the record below holds 255.
    const host::ServerPropList props = {
        host::ServerProp::Table("baseclass", {host::ServerProp::Table("baseclass", {}),
                                              host::ServerProp::Float("m_vecOrigin[0]", 1.0f),
                                              host::ServerProp::Float("m_vecOrigin[1]", 2.0f),
                                              host::ServerProp::Float("m_vecOrigin[2]", 3.0f)}),
        host::ServerProp::Vec("m_vecDirection", 0, 1, 0),
        host::ServerProp::Int("r", 300),
        host::ServerProp::Int("g", 20),
        host::ServerProp::Int("b", 30),
        host::ServerProp::Int("a", 40),
        host::ServerProp::Int("m_nAmount", 10)};
    // The event is decoded into the class's shared instance, whose network part is what comes
    // back.
    ASSERT_EQ(m_net.FireTempEntity("CTEBloodStream", props), C_TEBloodStream::Instance()->GetNetworkPart());
    EXPECT_EQ(m_net.LastStats().unmatched, 0);
    EXPECT_EQ(StreamParticles().size(), 106u);
    ASSERT_EQ(Records().size(), 1u);
    const host::ToolMessageNode record = Records()[0];
    EXPECT_EQ(record.Get("te"), "15");
    EXPECT_EQ(record.Get("name"), "TE_BloodStream");
    EXPECT_EQ(record.Get("originz"), "3");
    EXPECT_EQ(record.Get("directiony"), "1");
    EXPECT_EQ(record.Get("color"), "255 20 30 40");
    EXPECT_EQ(record.Get("amount"), "10");

    // Clears the particles of the received event, so the 106 counted after the replay are the
    // replay's alone.
    ParticleMgr()->RemoveAllEffects();
    host::ReplayToolTree(*ClientTools(), record);
    const std::vector<StandardParticle*> replayed = StreamParticles();
    ASSERT_EQ(replayed.size(), 106u);
    EXPECT_EQ(replayed[0]->m_Pos, Vector(1, 2, 3));
    // The first jet particle carries the full amount of 10 along the sent direction (0, 1, 0).
    EXPECT_FLOAT_EQ(replayed[0]->m_Velocity.y, 10.0f);
    EXPECT_EQ(replayed[0]->m_Color[1], 20);
    EXPECT_EQ(Records().size(), 1u) << "a replay records nothing";
}

// ---- The sprite ----

class BloodSpriteTest : public TempEntityWorld {
protected:
    // The direction is straight up, so the offset from the wound shows in z alone: 30 for the
    // wound, 34 for the sprite.
    host::ServerPropList SpriteProps(int32_t spray, int32_t drop, int32_t red) {
        return {host::ServerProp::Vec("m_vecOrigin", 10, 20, 30),
                host::ServerProp::Vec("m_vecDirection", 0, 0, 1),
                host::ServerProp::Int("r", red),
                host::ServerProp::Int("g", 0),
                host::ServerProp::Int("b", 0),
                host::ServerProp::Int("a", 255),
                host::ServerProp::Int("m_nSprayModel", spray),
                host::ServerProp::Int("m_nDropModel", drop),
                host::ServerProp::Int("m_nSize", 10)};
    }
};

TEST_F(BloodSpriteTest, TheSpriteSitsFourUnitsOutWhileItsRecordKeepsTheWound) {
    const int32_t spray =
        m_engine.modelInfo.AddSprite("sprites/bloodspray.kmt", Vector(-4, -4, -4), Vector(4, 4, 4));
    m_engine.modelInfo.Edit(spray)->frameCount = 4;
    BindTools(true);
    ASSERT_NE(m_net.FireTempEntity("CTEBloodSprite", SpriteProps(spray, 0, 900)), nullptr);
    EXPECT_EQ(m_net.LastStats().unmatched, 0);

    ASSERT_EQ(TempEnts().ActiveCount(), 1);
    C_LocalTempEntity* sprite = TempEnts().ActiveAt(0);
    EXPECT_EQ(sprite->GetWorldPosition(), Vector(10, 20, 34));
    EXPECT_EQ(sprite->m_clrRender[0], 255) << "a red past 255 is held at 255";
    // The burst of blood particles starts there too.
    const std::vector<Particle*> burst = effecttest::ParticlesNamed("FX_Blood");
    // An empty burst would let the loop below pass without checking a particle.
    ASSERT_FALSE(burst.empty());
    for (const Particle* p : burst) {
        EXPECT_EQ(p->m_Pos, Vector(10, 20, 34));
        EXPECT_EQ(static_cast<const SimpleParticle*>(p)->m_uchColor[0], 255);
    }

    ASSERT_EQ(Records().size(), 1u);
    const host::ToolMessageNode record = Records()[0];
    EXPECT_EQ(record.Get("te"), "8");
    EXPECT_EQ(record.Get("name"), "TE_BloodSprite");
    // The wound's z, not the sprite's 34: the lift is applied when the effect runs, so a record of
    // 34 would replay at 38.
    EXPECT_EQ(record.Get("originz"), "30");
    EXPECT_EQ(record.Get("directionz"), "1");
    EXPECT_EQ(record.Get("color"), "255 0 0 255");
    EXPECT_EQ(record.Get("spraymodel"), "sprites/bloodspray.kmt");
    EXPECT_EQ(record.Get("dropmodel"), "") << "no model for index 0";
    EXPECT_EQ(record.Get("size"), "10");
}

TEST_F(BloodSpriteTest, TheImmediateSpriteUsesTheLevelsBloodSpritesAndSoDoesItsReplay) {
    // While the spy is in place, BloodSprite calls are logged with their arguments, which lets the
    // live call be compared with the replay.
    tetest::SpyTempEnts tempEnts;
    BindTools(true);
    const Vector origin(1, 2, 3), direction(1, 0, 0);
    TE_BloodSprite(C_RecipientFilter(), 0.0f, &origin, &direction, 10, 20, 30, 40, 6);
    ASSERT_EQ(tempEnts.log.CountOf("BloodSprite"), 1);
    // Copied out of the log, because clearing the log before the replay destroys the entry that
    // Last points to.
    const tetest::SpyCall call = *tempEnts.log.Last("BloodSprite");
    EXPECT_EQ(call.vectors[0], Vector(5, 2, 3));
    // The colour, the spray and drop models, and the size, in that order. TE_BloodSprite takes no
    // model, so the two indexes come from the level's world sprites.
    EXPECT_EQ(call.numbers,
              (std::vector<float>{10, 20, 30, 40,
                                  static_cast<float>(WorldSpriteModelIndex(WORLD_SPRITE_BLOOD_SPRAY)),
                                  static_cast<float>(WorldSpriteModelIndex(WORLD_SPRITE_BLOOD_DROP)), 6}));

    ASSERT_EQ(Records().size(), 1u);
    tempEnts.log.calls.clear();
    host::ReplayToolTree(*ClientTools(), Records()[0]);
    ASSERT_EQ(tempEnts.log.CountOf("BloodSprite"), 1);
    // A record holding the lifted point would give x 9 here: 1 + 4 from the live call and 4 more
    // from the replay.
    EXPECT_EQ(tempEnts.log.Last("BloodSprite")->vectors[0], Vector(5, 2, 3)) << "lifted once, from the wound";
    EXPECT_EQ(tempEnts.log.Last("BloodSprite")->numbers, call.numbers);
}

}  // namespace
