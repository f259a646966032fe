// Fires at a point and burning entities: the fire's scale ramp and its
// proxies, the ceiling probe and the smoke it allows, the flame sprites'
// brightness by view angle, the owner's hiding, the order fires take an
// entity's hit boxes, the flame particles of a moving flame, and a client
// flame burning out.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <set>
#include <vector>

#include "animation/c_baseanimating.h"
#include "effects/c_entityflame.h"
#include "effects/c_firesmoke.h"
#include "effects/particlefixture.h"
#include "frame/cliententitylist.h"
#include "frame/datachangedqueue.h"
#include "frame/engineinterfaces.h"
#include "frame/netclasses.h"
#include "host/netlayer.h"
#include "math/mathlib.h"
#include "render/viewvectors.h"
#include "support/effectparticles.h"
#include "support/testsupport.h"
#include "tests/entities/enginebinding.h"
#include "tests/host/studiobuilder.h"

namespace {

using host::ServerProp;
using namespace studiotest;

constexpr float kStart = 10.0f;  // client seconds the fixture starts at

// Fixture that puts a fake engine behind the globals and creates fires the way a server would,
// through the network layer. Tests then drive time by hand: set the clock and frametime, call
// StepFrame, and read the fire's fields.
class FireTest : public particletest::ParticleTest {
protected:
    void SetUp() override {
        ParticleTest::SetUp();
        Studio_ForgetModelChecks();
        qmtest::BindEngineInterfaces(m_engine);
        g_pEngineTrace = &m_engine.trace;
        g_pEngineSound = &m_engine.engineSound;
        g_pSoundEmitter = &m_engine.soundEmitter;
        // The burn-out test expects a client flame to emit "fire/stop.wav", which it can only
        // reach through this script entry.
        host::SoundScriptEntry stop;
        stop.name = "General.StopBurning";
        stop.waves = {"fire/stop.wav"};
        m_engine.soundEmitter.AddScript(stop);
        m_engine.materialSystem.AddMaterial("particle/SmokeStack");
        for (const char* name : {"sprites/flamelet1", "sprites/flamelet2", "sprites/flamelet3", "sprites/flamelet4",
                                 "sprites/flamelet5"})
            m_engine.materialSystem.AddMaterial(name);
        m_flameModel = m_engine.modelInfo.AddSprite("sprites/fire1.kmt", Vector(-8, -8, -8), Vector(8, 8, 8));
        // With four frames a random starting frame has to fall in 0 to 3; the from-above model
        // below gets none, to cover the empty case.
        m_engine.modelInfo.Edit(m_flameModel)->frameCount = 4;
        m_aboveModel = m_engine.modelInfo.AddSprite("sprites/flamefromabove.kmt", Vector(-8, -8, -8), Vector(8, 8, 8));
        m_engine.modelInfo.Edit(m_aboveModel)->frameCount = 0;
        // A fixed seed makes each run draw the same numbers, so the range checks on random values
        // cannot fail now and then.
        m_engine.random.SetSeed(7);
        SetTime(kStart);
        // One frame's length, separate from the clock. Tests that need a longer frame or a frame
        // of no time overwrite it.
        m_engine.globals.frametime = 0.1f;
        View_ResetRecords();
        C_BaseAnimating::SetBoneAccess(true, false);
        // Tests that move a body or change its model bump this counter again before the next step,
        // so that bones are set up afresh.
        C_BaseAnimating::BumpBoneSetupCounter();
    }
    void TearDown() override {
        // Covers every network index the tests use (1 to 3) and passes over those already
        // released. Entities and particle effects go while the engine pointers are still set,
        // since releasing them may still call into the engine.
        for (int32_t i = 1; i < 8; ++i) net.ReleaseEntity(i);
        DataChangedQueue_Deliver();
        for (C_BaseEntity* e : m_local) e->NetworkRelease();
        ParticleMgr()->RemoveAllEffects();
        C_BaseAnimating::SetBoneAccess(false, false);
        View_ResetRecords();
        g_pEngineTrace = nullptr;
        g_pEngineSound = nullptr;
        g_pSoundEmitter = nullptr;
        qmtest::UnbindEngineInterfaces();
        Studio_ForgetModelChecks();
        ParticleTest::TearDown();
    }
    // Moves the clock without touching frametime, so a test can jump ahead by seconds and still
    // step a single frame of 0.1 s, or step a long frame with the clock standing still.
    void SetTime(float t) {
        m_engine.globals.curtime = t;
        m_engine.globals.realtime = t;
    }
    // Takes props by value because it appends to them. The origin belongs to the base class and so
    // travels in a nested "baseclass" table. The queue is delivered before returning, so the fire
    // has already reacted to its data. Gives null if the entity is not made or is of another
    // class; callers assert on that.
    C_FireSmoke* Fire(int32_t index, std::vector<ServerProp> props, const Vector& at = Vector()) {
        props.push_back(ServerProp::Table("baseclass", {ServerProp::Vec("m_vecOrigin", at.x, at.y, at.z)}));
        props.push_back(ServerProp::Int("m_nFlameModelIndex", m_flameModel));
        props.push_back(ServerProp::Int("m_nFlameFromAboveModelIndex", m_aboveModel));
        auto* fire = dynamic_cast<C_FireSmoke*>(net.CreateEntity("CFireSmoke", index, 1, props));
        DataChangedQueue_Deliver();
        return fire;
    }
    // Without the delivery the new values would sit in the fields but the fire would not yet have
    // started a ramp from them.
    void Update(int32_t index, const std::vector<ServerProp>& props) {
        net.UpdateEntity(index, props);
        DataChangedQueue_Deliver();
    }
    // The pointers still belong to the emitter and are good only while its particles live. The
    // cast relies on the smoke emitter holding nothing but LitSmokeParticle. A fire with no
    // emitter gives an empty list, the same as one that has emitted nothing.
    static std::vector<LitSmokeParticle*> Smoke(C_FireSmoke& fire) {
        std::vector<LitSmokeParticle*> out;
        if (!fire.m_pSmokeEmitter) return out;
        for (Particle* p : effecttest::ParticlesOf(&fire.m_pSmokeEmitter->GetBinding()))
            out.push_back(static_cast<LitSmokeParticle*>(p));
        return out;
    }

    host::ClientNetworkLayer net{ClientClassList_Head(), &ClientEntityList()};
    // TearDown releases whatever is still listed, so an entity released during a test must be
    // taken out first or it would be released twice.
    std::vector<C_BaseEntity*> m_local;  // client entities the test made
    int32_t m_flameModel = -1;
    int32_t m_aboveModel = -1;
};

// ---------------------------------------------------------------------------
// The scale ramp

TEST_F(FireTest, TheScaleRampsOverTheReceivedTimeOrLandsAtOnce) {
    struct Case {
        const char* what;
        float scaleTime;  // sent with the new scale 4 (from 2)
        float after;      // s later
        float expected;   // current scale then
    };
    // Halfway: 1 s into a 2 s ramp from 2 to 4 gives 3. Past the end, at 3 s, the scale holds at 4
    // instead of running on beyond it.
    const Case cases[] = {
        {"-1 applies at once", -1.0f, 0.0f, 4.0f},
        {"halfway through 2 s", 2.0f, 1.0f, 3.0f},
        {"past the end", 2.0f, 3.0f, 4.0f},
        {"no length lands, never divides by 0", 0.0f, 0.0f, 4.0f},
        {"a backwards ramp lands too", -5.0f, 0.0f, 4.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The previous case may have moved the clock on, and the ramp's times are measured from
        // the moment the data arrives.
        SetTime(kStart);
        // A scale time of -1 puts the fire at 2 straight away, which gives each case a known scale
        // to ramp from.
        C_FireSmoke* fire = Fire(1, {ServerProp::Int("m_nFlags", C_FireSmoke::kFlagActive),
                                     ServerProp::Float("m_flScale", 2.0f), ServerProp::Float("m_flScaleTime", -1.0f)});
        ASSERT_NE(fire, nullptr);
        // The step brings the current scale to 2 before the second update, which then uses it as
        // the start of the new ramp.
        fire->StepFrame();
        EXPECT_FLOAT_EQ(fire->m_flScaleRegister, 2.0f);

        Update(1, {ServerProp::Float("m_flScale", 4.0f), ServerProp::Float("m_flScaleTime", c.scaleTime)});
        EXPECT_FLOAT_EQ(fire->m_flScaleStart, 2.0f);
        EXPECT_FLOAT_EQ(fire->m_flScaleEnd, 4.0f);
        SetTime(kStart + c.after);
        fire->StepFrame();
        EXPECT_FLOAT_EQ(fire->m_flScaleRegister, c.expected);
        EXPECT_FLOAT_EQ(fire->m_flStartScale, c.expected);
        // Flame 0 keeps the full scale and rises 128 units per unit of it.
        EXPECT_FLOAT_EQ(fire->m_entFlames[0].m_flSpriteScale, c.expected);
        // The fire sits at the origin, so the flame's world z is its rise alone: 384 at scale 3,
        // 512 at scale 4.
        EXPECT_NEAR(fire->m_entFlames[0].GetWorldPosition().z, 128.0f * c.expected, 1e-3f);
        // Frees index 1 so the next case creates a new fire there instead of updating this one.
        net.ReleaseEntity(1);
        DataChangedQueue_Deliver();
    }
}

TEST_F(FireTest, StartSetsUpFourFlamesWithFramesInsideTheModel) {
    C_FireSmoke* fire = Fire(1, {ServerProp::Int("m_nFlags", C_FireSmoke::kFlagActive | C_FireSmoke::kFlagFromAbove),
                                 ServerProp::Float("m_flStartScale", 0.5f)},
                         Vector(10, 20, 30));
    ASSERT_NE(fire, nullptr);
    // The interval is set even though this fire has no smoke flag. The ceiling test counts its
    // particles by this same half second.
    EXPECT_FLOAT_EQ(fire->m_flSmokeSpawnInterval, 0.5f);
    // Flame 0 is fixed at full scale; the others get a random share between a half and one,
    // checked at the end of the loop.
    EXPECT_FLOAT_EQ(fire->m_entFlameScales[0], 1.0f);
    for (int32_t i = 0; i < C_FireSmoke::kFlames; ++i) {
        const C_FireSprite& flame = fire->m_entFlames[i];
        EXPECT_GE(flame.m_flFrame, 0.0f);
        EXPECT_LE(flame.m_flFrame, 3.0f);  // four frames: 0..3
        EXPECT_GE(flame.m_flSpriteFramerate, 15.0f);
        EXPECT_LE(flame.m_flSpriteFramerate, 30.0f);
        EXPECT_FLOAT_EQ(flame.m_flSpriteScale, 0.5f);
        EXPECT_EQ(flame.m_nRenderMode, 7);
        // Comparing with the whole mask requires both of its bits, where a plain nonzero test
        // would accept either one.
        EXPECT_EQ(flame.m_fEffects & 0x50, 0x50);
        EXPECT_TRUE(flame.m_bFadeFromAbove);
        // The drift direction is a unit vector lying flat; flames rise by their scale, not by this
        // direction.
        EXPECT_NEAR(Vector_Length(flame.m_vecMoveDir), 1.0f, 1e-5f);
        EXPECT_FLOAT_EQ(flame.m_vecMoveDir.z, 0.0f);
        // A model with no frames shows frame 0, not frame -1.
        EXPECT_FLOAT_EQ(fire->m_entFlamesFromAbove[i].m_flFrame, 0.0f);
        if (i > 0) {
            EXPECT_GE(fire->m_entFlameScales[i], 0.5f);
            EXPECT_LE(fire->m_entFlameScales[i], 1.0f);
        }
    }
    // With a frame count of 0, a draw from 0 to count - 1 would be a range of 0 to -1. The
    // generator counts such empty requests and there must be none.
    EXPECT_EQ(m_engine.random.EmptyIntRanges(), 0);
    // No smoke flag was sent, so no emitter is made.
    EXPECT_EQ(fire->m_pSmokeEmitter.Get(), nullptr);
}

// ---------------------------------------------------------------------------
// The ceiling and the smoke

TEST_F(FireTest, ACeilingShortensOrRemovesTheSmoke) {
    struct Case {
        const char* what;
        float ceiling;  // z of the ceiling's underside; 0 for none
        bool smoke;
        bool clipped;
        float minLife, maxLife;
    };
    // Under the 150-unit ceiling both ends of the lifetime range shrink to about 0.41 of their
    // open-sky values. The zero lifetimes in the middle row are not compared, as that fire makes
    // no particles.
    const Case cases[] = {
        {"open sky", 0.0f, true, false, 1.5f, 2.0f},
        {"60 units up: no smoke", 60.0f, false, false, 0.0f, 0.0f},
        {"150 units up: short-lived smoke", 150.0f, true, true, 0.61f, 0.82f},
    };
    int32_t index = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Boxes from earlier cases stay in the trace world. At 1000 units apart, a ceiling only
        // 100 units wide cannot cover the next case's fire.
        const Vector at(1000.0f * static_cast<float>(index), 0.0f, 0.0f);
        if (c.ceiling > 0.0f)
            m_engine.trace.AddWorldBox(at + Vector(-50, -50, c.ceiling), at + Vector(50, 50, c.ceiling + 20), 1);
        C_FireSmoke* fire =
            Fire(index, {ServerProp::Int("m_nFlags", C_FireSmoke::kFlagActive | C_FireSmoke::kFlagSmoke),
                         ServerProp::Float("m_flScale", 1.0f), ServerProp::Float("m_flScaleTime", -1.0f)},
                 at);
        ASSERT_NE(fire, nullptr);
        // The emitter comes with the smoke flag when the fire is created, before the ceiling is
        // known, so even the fire that will be denied smoke has one.
        ASSERT_NE(fire->m_pSmokeEmitter.Get(), nullptr);
        // 1.2 s of frame: particles due at 0, 0.5 and 1.0 s, the next 0.3 s off.
        m_engine.globals.frametime = 1.2f;
        fire->StepFrame();
        EXPECT_TRUE(fire->m_bClipTested);
        // A low ceiling stops smoke by clearing the fire's own flag, so later steps have nothing
        // to emit and need no second probe.
        EXPECT_EQ((fire->m_nFlags & C_FireSmoke::kFlagSmoke) != 0, c.smoke);
        EXPECT_EQ((fire->m_nFlags & C_FireSmoke::kFlagSmokeClipped) != 0, c.clipped);
        const std::vector<LitSmokeParticle*> smoke = Smoke(*fire);
        ASSERT_EQ(smoke.size(), c.smoke ? 3u : 0u);
        if (c.smoke) {
            EXPECT_NEAR(fire->m_flTimeToNextSmoke, 0.3f, 1e-5f);
        }
        for (const LitSmokeParticle* p : smoke) {
            EXPECT_GE(p->m_flDieTime, c.minLife);
            EXPECT_LE(p->m_flDieTime, c.maxLife);
            // Red and blue must match, as the smoke is tinted grey at a random darkness between 8
            // and 64.
            EXPECT_EQ(p->m_uchColor[0], p->m_uchColor[2]);
            EXPECT_GE(p->m_uchColor[0], 8);
            EXPECT_LE(p->m_uchColor[0], 64);
            EXPECT_GE(p->m_uchAlpha, 128);
            EXPECT_EQ(p->m_uchEndSize, 3 * p->m_uchStartSize);
            EXPECT_GE(p->m_Pos.z, 100.0f + 24.0f);  // 100 + 32s - 8s at scale 1
            // The upper bound is the same sum with the 8 added: 100 + 32 + 8 = 140 at scale 1,
            // above a fire at z 0.
            EXPECT_LE(p->m_Pos.z, 100.0f + 40.0f);
        }
        // The probe runs once.
        const int32_t traces = m_engine.trace.Traces();
        fire->StepFrame();
        EXPECT_EQ(m_engine.trace.Traces(), traces);
        ++index;
    }
}

TEST_F(FireTest, AnOwnerThatIsFullyTransparentHidesTheFlamesAndStopsTheSmoke) {
    C_FireSmoke* fire = Fire(1, {ServerProp::Int("m_nFlags", C_FireSmoke::kFlagActive | C_FireSmoke::kFlagSmoke),
                                 ServerProp::Float("m_flScale", 1.0f), ServerProp::Float("m_flScaleTime", -1.0f)});
    ASSERT_NE(fire, nullptr);
    // Created on the client rather than through the network layer, so the fixture has to release
    // it by way of m_local.
    auto* owner = new C_BaseEntity;
    ASSERT_TRUE(owner->InitClientOnly(nullptr, 0));
    m_local.push_back(owner);
    fire->SetOwningEntity(owner);
    EXPECT_TRUE(fire->WantsToDraw());

    // Index 3 is alpha. An owner at alpha 0 hides the fire although the fire's own colour has not
    // changed.
    owner->m_clrRender[3] = 0;
    EXPECT_FALSE(fire->WantsToDraw());
    fire->m_nFlags &= ~C_FireSmoke::kFlagActive;
    fire->StepFrame();
    // StepFrame removes the flag itself instead of skipping one frame of smoke. That is why making
    // the owner visible again later does not bring the smoke back.
    EXPECT_EQ(fire->m_nFlags & C_FireSmoke::kFlagSmoke, 0);
    for (const C_FireSprite& flame : fire->m_entFlames) {
        EXPECT_EQ(flame.m_clrRender[0], 0);
        EXPECT_EQ(flame.m_clrRender[3], 0);
        EXPECT_EQ(flame.m_nBrightness, 0);
    }
    // Seen again and active, the flames light up; the smoke stays off.
    owner->m_clrRender[3] = 255;
    fire->m_nFlags |= C_FireSmoke::kFlagActive;
    fire->StepFrame();
    for (const C_FireSprite& flame : fire->m_entFlames) {
        EXPECT_EQ(flame.m_clrRender[0], 255);
        EXPECT_EQ(flame.m_nBrightness, 255);
    }
    // Also shows that the step with the hidden owner emitted nothing, since particles from it
    // would still be listed here.
    EXPECT_TRUE(Smoke(*fire).empty());
}

// ---------------------------------------------------------------------------
// Sprite brightness by view angle

TEST(FireSpriteBrightness, FlamesFadeTowardTheVerticalAndFromAboveFlamesTheReverse) {
    // Both ends of d, -1 and 1, are views along the vertical; 0 is a view from the side.
    struct Case {
        float d;
        int32_t flame;
        int32_t above;
    };
    // The values fit ramps 0.2 wide. The flame falls from 255 at -0.6 to 0 at -0.8, so -0.7 gives
    // 127. The from-above flame fits a rise from -0.65 to -0.85: at -0.7 that is 0.05 / 0.2 x 255
    // = 63. The positive side has other bands: 0.8 still gives the flame 127, where -0.8 gives 0.
    const Case cases[] = {
        {-1.0f, 0, 255}, {-0.8f, 0, 191}, {-0.7f, 127, 63}, {-0.6f, 255, 0}, {0.0f, 255, 0},
        {0.6f, 255, 63}, {0.8f, 127, 255}, {0.9f, 0, 255},  {1.0f, 0, 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.d);
        // A tolerance of 1 lets a half such as 127.5 be rounded either way.
        EXPECT_NEAR(FireSpriteBrightness(c.d), c.flame, 1);
        EXPECT_NEAR(FireFromAboveBrightness(c.d), c.above, 1);
    }
    // Nothing out of range at the band edges.
    for (float d = -1.0f; d <= 1.0f; d += 0.01f) {
        // Steps of 0.01 come close to each band edge, where a ramp without a clamp would first
        // drop below 0 or pass 255.
        EXPECT_GE(FireSpriteBrightness(d), 0);
        EXPECT_LE(FireSpriteBrightness(d), 255);
        EXPECT_GE(FireFromAboveBrightness(d), 0);
        EXPECT_LE(FireFromAboveBrightness(d), 255);
    }
}

TEST_F(FireTest, SeenFromStraightBelowTheFlameIsDarkAndTheFromAboveFlameFull) {
    C_FireSmoke* fire = Fire(1, {ServerProp::Int("m_nFlags", C_FireSmoke::kFlagActive | C_FireSmoke::kFlagFromAbove),
                                 ServerProp::Float("m_flScale", 1.0f), ServerProp::Float("m_flScaleTime", -1.0f)});
    ASSERT_NE(fire, nullptr);
    // The step lights the flame and lifts it to z 128, so the viewpoints below must be taken from
    // its position afterwards.
    fire->StepFrame();
    C_FireSprite& flame = fire->m_entFlames[0];
    C_FireFromAboveSprite& above = fire->m_entFlamesFromAbove[0];
    const Vector below = flame.GetWorldPosition() - Vector(0, 0, 300);
    // A pitch of -90 looks straight up, from 300 units under the flame.
    View_SetupCurrentView(below, QAngle(-90, 0, 0), 0);
    flame.DrawModel(1);
    // Put where the flame is, so both sprites are seen along the same line. A world position can
    // serve as a parent-relative one here because the fire itself is at the origin.
    above.SetParentRelativePosition(flame.GetWorldPosition());
    above.DrawModel(1);
    // DrawModel writes the brightness for the current view into the colour channels, so the sprite
    // must be drawn again after each change of view before its colour means anything.
    EXPECT_EQ(flame.m_clrRender[0], 0);
    EXPECT_EQ(flame.m_clrRender[3], 255);  // alpha kept
    EXPECT_EQ(above.m_clrRender[0], 255);

    // From the side it is the other way round.
    View_SetupCurrentView(flame.GetWorldPosition() - Vector(300, 0, 0), QAngle(), 0);
    flame.DrawModel(1);
    above.DrawModel(1);
    EXPECT_EQ(flame.m_clrRender[1], 255);
    EXPECT_EQ(above.m_clrRender[1], 0);
}

// ---------------------------------------------------------------------------
// Hit-box order

TEST(EntityFlameOrder, LargestFirstWithTiesInKeyOrder) {
    // Volumes and keys are indexed by box; order lists box indices in the sequence they should be
    // taken.
    struct Case {
        const char* what;
        std::vector<float> volumes;
        std::vector<int32_t> keys;
        std::vector<int32_t> order;
    };
    // In the tie rows 1000 and 1020 count as equal, so the keys decide: with keys 5 and 9 box 0
    // goes first although it is slightly smaller, and swapping the keys swaps the boxes. Box 2, at
    // 10, is too far off to join them.
    const Case cases[] = {
        {"distinct volumes, keys ignored", {64, 8000, 1000}, {0, 2, 1}, {1, 2, 0}},
        {"a tie goes by key", {1000, 1020, 10}, {5, 9, 0}, {0, 1, 2}},
        {"the same tie, other keys", {1000, 1020, 10}, {9, 5, 0}, {1, 0, 2}},
        {"a chain of near volumes is one run", {100, 140, 180, 500}, {3, 2, 1, 0}, {3, 2, 1, 0}},
        {"equal keys keep the volume order", {100, 100, 100}, {1, 1, 1}, {0, 1, 2}},
        {"an empty box sorts last", {0.0f, 200.0f}, {0, 1}, {1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto n = static_cast<int32_t>(c.volumes.size());
        // Sized beforehand, because the function writes n entries into the caller's buffer.
        std::vector<int32_t> order(c.volumes.size());
        EntityFlame_OrderHitboxes(c.volumes.data(), c.keys.data(), n, order.data());
        EXPECT_EQ(order, c.order);
    }
}

// ---------------------------------------------------------------------------
// Burning entities

class EntityFlameTest : public FireTest {
protected:
    // The base set-up has to come first: it binds the engine whose model info these models are
    // registered with. The three models differ only in their set 1: three boxes, one box, or none.
    void SetUp() override {
        FireTest::SetUp();
        // "bones10" with a second set of three boxes of 64, 8000 and 1000
        // cubic units on bones 1, 5 and 8.
        StudioModelBuilder builder = BonesTenModel();
        // Added after the model's own set, so it gets index 1, the one Animated selects.
        HitboxSetDesc three;
        three.name = "three";
        three.hitboxes.push_back(HitboxDesc{1, 0, Vector(-2, -2, -2), Vector(2, 2, 2)});
        three.hitboxes.push_back(HitboxDesc{5, 0, Vector(-10, -10, -10), Vector(10, 10, 10)});
        three.hitboxes.push_back(HitboxDesc{8, 0, Vector(-5, -5, -5), Vector(5, 5, 5)});
        builder.AddHitboxSet(three);
        BuiltModel built = builder.Build();
        // The model data is moved out, so only the returned index may be used from here on.
        m_model = m_engine.modelInfo.Studio().Register("bones10.mdl", std::move(built.bytes), std::move(built.blocks));
        // The same bones with one box, on bone 9, in set 1.
        StudioModelBuilder otherBuilder = BonesTenModel();
        HitboxSetDesc one;
        one.name = "one";
        one.hitboxes.push_back(HitboxDesc{9, 0, Vector(-1, -1, -1), Vector(1, 1, 1)});
        otherBuilder.AddHitboxSet(one);
        BuiltModel other = otherBuilder.Build();
        m_otherModel =
            m_engine.modelInfo.Studio().Register("bones10b.mdl", std::move(other.bytes), std::move(other.blocks));
        // No set 1 at all.
        BuiltModel plain = BonesTenModel().Build();
        m_plainModel =
            m_engine.modelInfo.Studio().Register("bones10c.mdl", std::move(plain.bytes), std::move(plain.blocks));
    }
    // Creates a networked body using hit-box set 1 of the three-box model. Bones lie along x,
    // which lets tests predict a fire's place from at.x alone.
    C_BaseAnimating* Animated(int32_t index, const Vector& at) {
        auto* e = dynamic_cast<C_BaseAnimating*>(net.CreateEntity(
            "CBaseAnimating", index, 1,
            {ServerProp::Table("baseclass", {ServerProp::Int("m_nModelIndex", m_model),
                                             ServerProp::Vec("m_vecOrigin", at.x, at.y, at.z)}),
             ServerProp::Int("m_nHitboxSet", 1)}));
        DataChangedQueue_Deliver();
        return e;
    }
    // A client flame on the entity, as a ragdoll's is made.
    C_EntityFlame* ClientFlame(C_BaseEntity* on, bool hitboxes) {
        auto* flame = new C_EntityFlame;
        // Fails when no entity slot is free. The flame is then released here and stays out of
        // m_local; the slot test counts on getting null back.
        if (!flame->InitClientOnly(nullptr, 1)) {
            flame->NetworkRelease();
            return nullptr;
        }
        m_local.push_back(flame);
        flame->SetWorldPosition(on->GetWorldPosition());
        flame->m_hEntAttached = on->GetOwnHandle();
        flame->m_bUseHitboxes = hitboxes;
        // The link runs both ways: the flame has a handle to the entity, and the entity has the
        // flame as its effect and carries the burning flag. Burning out has to undo the entity's
        // side.
        on->SetEffectEntity(flame);
        on->AddFlagBits(C_EntityFlame::kFlagBurning);
        // Does by hand what arriving network data would trigger. The position, attached entity and
        // hit-box choice must be set before it, because this call creates the fires or the emitter
        // from them.
        flame->OnDataChanged(DATA_UPDATE_CREATED);
        return flame;
    }
    // Call this when a test releases an entity itself or lets it delete itself, so TearDown leaves
    // it alone.
    void Forget(C_BaseEntity* e) { std::erase(m_local, e); }

    int32_t m_model = -1;
    int32_t m_otherModel = -1;
    int32_t m_plainModel = -1;
};

TEST_F(EntityFlameTest, OnThreeHitBoxesTheFirstFiresGoLargestFirstAndTheRestAtRandom) {
    std::set<int32_t> randomBoxes;
    // Each flame places seven fires at random, so six seeds give 42 draws, enough for every box to
    // turn up.
    for (int32_t seed = 1; seed <= 6; ++seed) {
        m_engine.random.SetSeed(seed);
        C_BaseAnimating* body = Animated(1, Vector(100, 0, 0));
        ASSERT_NE(body, nullptr);
        C_EntityFlame* flame = ClientFlame(body, true);
        ASSERT_NE(flame, nullptr);
        ASSERT_TRUE(flame->m_bAttachedToHitboxes);
        // Box volumes are 64, 8000 and 1000, so from largest to smallest the boxes are 1, 2, 0.
        const int32_t expected[3] = {1, 2, 0};
        // 8000 is held to 4000 and gives 0.48; 1000 gives 0.12; 64 is raised to 1000 and gives
        // 0.12 as well.
        const float expectedEnd[3] = {0.48f, 0.12f, 0.12f};  // clamp(volume, 1000, 4000) x 0.00012
        for (int32_t n = 0; n < C_EntityFlame::kHitboxFlames; ++n) {
            C_FireSmoke* fire = flame->Fire(n);
            ASSERT_NE(fire, nullptr) << n;
            // Compared as a whole value: these fires have neither the smoke nor the from-above
            // flag.
            EXPECT_EQ(fire->m_nFlags, C_FireSmoke::kFlagActive);
            EXPECT_EQ(fire->m_nFlameModelIndex, m_flameModel);
            EXPECT_EQ(fire->GetOwningEntity(), flame);
            EXPECT_FLOAT_EQ(fire->m_flChildFlameSpread, 20.0f);
            EXPECT_FLOAT_EQ(fire->m_flScaleTimeEnd - fire->m_flScaleTimeStart, 2.0f);
            if (n < 3) {
                EXPECT_EQ(flame->m_nHitbox[n], expected[n]) << n;
                EXPECT_FLOAT_EQ(fire->m_flScaleEnd, expectedEnd[n]);
            } else {
                randomBoxes.insert(flame->m_nHitbox[n]);
            }
            // Inside its box, placed by its bone (bone b sits 2b units along x).
            const int32_t bones[3] = {1, 5, 8};
            const float half[3] = {2.0f, 10.0f, 5.0f};
            const int32_t box = flame->m_nHitbox[n];
            // For box 1, bone 5 sits at 100 + 10 = 110 and the box reaches 10 either way, so x
            // must lie in 100 to 120. The small margin is for float error.
            EXPECT_LE(std::fabs(fire->GetWorldPosition().x - (100.0f + 2.0f * bones[box])), half[box] + 1e-3f);
        }
        // The flame goes before its body, and index 1 is freed so the next seed starts with a new
        // body.
        Forget(flame);
        flame->NetworkRelease();
        net.ReleaseEntity(1);
        DataChangedQueue_Deliver();
    }
    EXPECT_EQ(randomBoxes, (std::set<int32_t>{0, 1, 2}));
}

TEST_F(EntityFlameTest, FiresFollowTheBonesAndMoveOntoANewModel) {
    C_BaseAnimating* body = Animated(1, Vector(100, 0, 0));
    ASSERT_NE(body, nullptr);
    C_EntityFlame* flame = ClientFlame(body, true);
    ASSERT_NE(flame, nullptr);
    EHandle handles[C_EntityFlame::kHitboxFlames];
    // Kept to show later that a change of model reuses the same fire entities instead of making
    // new ones.
    for (int32_t n = 0; n < C_EntityFlame::kHitboxFlames; ++n) handles[n] = flame->m_hFires[n];
    const float x0 = flame->Fire(0)->GetWorldPosition().x;

    body->SetWorldPosition(Vector(150, 0, 0));
    SetTime(kStart + 0.1f);
    // Without the bump the flame could read bones already set up at the body's old position.
    C_BaseAnimating::BumpBoneSetupCounter();
    flame->StepFrame();
    ASSERT_NE(flame->Fire(0), nullptr);
    // A fire keeps its spot within the box, so it moves by exactly the 50 units the body moved.
    EXPECT_NEAR(flame->Fire(0)->GetWorldPosition().x, x0 + 50.0f, 1e-3f);

    // A frame of no time does nothing.
    m_engine.globals.frametime = 0.0f;
    body->SetModelIndex(m_otherModel);
    flame->StepFrame();
    // Still the box chosen on the old model, where fire 0 took box 1; the new model has only box
    // 0.
    EXPECT_EQ(flame->m_nHitbox[0], 1);
    // The new model's one box takes every fire; the fires are the same
    // entities, set up afresh.
    m_engine.globals.frametime = 0.1f;
    SetTime(kStart + 0.2f);
    C_BaseAnimating::BumpBoneSetupCounter();
    flame->StepFrame();
    for (int32_t n = 0; n < C_EntityFlame::kHitboxFlames; ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(flame->m_hFires[n], handles[n]);
        ASSERT_NE(flame->Fire(n), nullptr);
        EXPECT_EQ(flame->m_nHitbox[n], 0);
        // Bone 9 is 18 units along x and its box reaches 1 unit either way.
        EXPECT_NEAR(flame->Fire(n)->GetWorldPosition().x, 150.0f + 18.0f, 1.001f);
        // The box holds only 8 cubic units, which the clamp raises to 1000.
        EXPECT_FLOAT_EQ(flame->Fire(n)->m_flScaleEnd, 1000.0f * 0.00012f);
    }
    // A model without the set leaves the fires dark and still.
    body->SetModelIndex(m_plainModel);
    flame->StepFrame();
    for (int32_t n = 0; n < C_EntityFlame::kHitboxFlames; ++n) {
        ASSERT_NE(flame->Fire(n), nullptr);
        EXPECT_EQ(flame->Fire(n)->m_nFlags, 0);
        // -1 marks a fire with no box. The fire entities are kept, so a later model with the set
        // could use them again.
        EXPECT_EQ(flame->m_nHitbox[n], -1);
        EXPECT_EQ(flame->Fire(n)->m_entFlames[0].m_clrRender[3], 0);
    }
}

TEST_F(EntityFlameTest, AMovingFlameLeavesOneParticleForEveryHalfSizeOfItsPathUpToEight) {
    // The count is move / (size / 2), rounded down and held between 1 and 8: 40 / 2 = 20 becomes
    // 8, 3 / 2 = 1.5 becomes 1, 9 / 2 = 4.5 becomes 4. A size that is not a number must also end
    // at 1 and not reach an integer conversion unchecked.
    struct Case {
        float size;
        float move;
        int32_t particles;
    };
    // A size of 0 makes every path long (the cap); a negative one, short.
    const Case cases[] = {{4.0f, 40.0f, 8}, {4.0f, 3.0f, 1},  {4.0f, 9.0f, 4},
                          {0.0f, 10.0f, 8}, {-4.0f, 10.0f, 1}, {std::numeric_limits<float>::quiet_NaN(), 10.0f, 1}};
    int32_t index = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "size " << c.size << " move " << c.move);
        auto* prop = new C_BaseEntity;
        ASSERT_TRUE(prop->InitClientOnly(nullptr, 0));
        m_local.push_back(prop);
        // Without hit boxes the flame has no fires to place; it trails particles from its own
        // emitter.
        C_EntityFlame* flame = ClientFlame(prop, false);
        ASSERT_NE(flame, nullptr);
        flame->m_flSize = c.size;
        ASSERT_NE(flame->m_pEmitter.Get(), nullptr);
        const Vector start = flame->GetWorldPosition();
        flame->SetWorldPosition(start + Vector(c.move, 0, 0));
        flame->StepFrame();
        std::vector<Particle*> made = effecttest::ParticlesOf(&flame->m_pEmitter->GetBinding());
        ASSERT_EQ(static_cast<int32_t>(made.size()), c.particles);
        for (Particle* particle : made) {
            const auto* p = static_cast<SimpleParticle*>(particle);
            EXPECT_FLOAT_EQ(p->m_flDieTime, 0.4f);
            EXPECT_EQ(p->m_uchStartAlpha, 255);
            EXPECT_EQ(p->m_uchEndAlpha, 0);
            // Doubling is capped at 255 so that the size still fits its field.
            EXPECT_EQ(p->m_uchEndSize, std::min(2 * p->m_uchStartSize, 255));
            EXPECT_GE(p->m_vecVelocity.z, 32.0f);
            EXPECT_LE(p->m_vecVelocity.z, 64.0f);
            // Particles lie beyond the start of the path and may reach its end, so they are spread
            // along the movement instead of piling up at one point.
            EXPECT_GT(p->m_Pos.x, start.x);
            EXPECT_LE(p->m_Pos.x, start.x + c.move + 1e-3f);
        }
        // The next step measures its path from here; if this were left behind, the same stretch
        // would be filled again.
        EXPECT_TRUE(flame->m_vecLastPosition == flame->GetWorldPosition());
        ++index;
    }
}

TEST_F(EntityFlameTest, AClientFlameFadesItsFiresThenBurnsOutAndLetsTheEntityGo) {
    C_BaseAnimating* body = Animated(1, Vector(100, 0, 0));
    ASSERT_NE(body, nullptr);
    C_EntityFlame* flame = ClientFlame(body, true);
    ASSERT_NE(flame, nullptr);
    // The flame deletes itself during this test. A handle can still be looked up after that, while
    // the pointer cannot be used.
    const EHandle handle = flame->GetOwnHandle();
    const float endBefore = flame->Fire(4)->m_flScaleEnd;

    // The first think starts the fade: each fire gets a new ramp of 2 s down to almost nothing.
    flame->RunClientThink();
    for (int32_t n = 0; n < C_EntityFlame::kHitboxFlames; ++n) {
        C_FireSmoke* fire = flame->Fire(n);
        ASSERT_NE(fire, nullptr);
        EXPECT_TRUE(fire->m_bFadingOut);
        EXPECT_FLOAT_EQ(fire->m_flScaleEnd, 0.00001f);
        EXPECT_FLOAT_EQ(fire->m_flScaleTimeEnd, kStart + 2.0f);
    }
    // The fade starts from the size the fire was growing toward, not from wherever its growth had
    // got to; no time has passed since it was made.
    EXPECT_FLOAT_EQ(flame->Fire(4)->m_flScaleStart, endBefore);
    // Fading, a fire may shrink to nothing.
    SetTime(kStart + 1.9f);
    flame->Fire(0)->StepFrame();
    // Fire 0 had a target of 0.48. With 0.1 s of 2 s left, a straight ramp would stand near 0.024.
    EXPECT_LT(flame->Fire(0)->m_entFlames[0].m_flSpriteScale, 0.05f);
    flame->RunClientThink();
    // At 1.9 s the fade is not over, so this think must leave the flame alive.
    ASSERT_TRUE(ClientEntityList().BaseEntityFromHandle(handle) != nullptr);

    SetTime(kStart + 2.1f);
    // Must come before the think that follows, which releases the flame.
    Forget(flame);
    // Drops earlier sounds, so the single one counted below belongs to the burn-out.
    m_engine.engineSound.ClearEmitted();
    flame->RunClientThink();
    EXPECT_EQ(ClientEntityList().BaseEntityFromHandle(handle), nullptr);
    EXPECT_EQ(body->m_fFlags & C_EntityFlame::kFlagBurning, 0);
    // Looked up through the list, so a cleared handle and one to a deleted entity both pass.
    EXPECT_EQ(ClientEntityList().BaseEntityFromHandle(body->m_hEffectEntity), nullptr);
    ASSERT_EQ(m_engine.engineSound.Emitted().size(), 1u);
    EXPECT_EQ(m_engine.engineSound.Emitted()[0].sample, "fire/stop.wav");
    // The sound comes from the burning body at index 1, not from the flame.
    EXPECT_EQ(m_engine.engineSound.Emitted()[0].entityIndex, 1);
}

// Each flame's ten fires are client-only entities: a server that sets an
// entity on fire often enough runs out of entity slots. Fires past the last
// slot are not made (one warning), flames burn with fewer, and a flame made
// once slots are free again has all of its fires.
TEST_F(EntityFlameTest, FlamesPastTheLastEntitySlotBurnWithFewerFiresAndOneWarning) {
    C_BaseAnimating* body = Animated(1, Vector(100, 0, 0));
    ASSERT_NE(body, nullptr);
    // Client-only entities take the slots above 2048 up to 4095, 2047 in all, the number the
    // warning quotes. Those already in use are subtracted below.
    int32_t freeSlots = 4095 - 2048;
    for (int32_t slot = ClientEntityList().FirstActiveSlot(); slot != -1;
         slot = ClientEntityList().NextActiveSlot(slot))
        if (slot > 2048) --freeSlots;
    const auto firesOf = [](C_EntityFlame* flame) {
        int32_t count = 0;
        for (int32_t n = 0; n < C_EntityFlame::kHitboxFlames; ++n) count += flame->Fire(n) != nullptr;
        return count;
    };

    qmtest::SpewCapture spew;
    std::vector<C_EntityFlame*> flames;
    int32_t fires = 0;
    // 205 flames with ten fires each would need 2255 slots, more than there are, so the last
    // attempts find none.
    for (int32_t i = 0; i < 205; ++i) {
        C_EntityFlame* flame = ClientFlame(body, true);
        if (!flame) continue;
        flames.push_back(flame);
        fires += firesOf(flame);
    }
    constexpr int32_t kSlotsPerFlame = 1 + C_EntityFlame::kHitboxFlames;
    // Rounded up because the last flame may get only part of its 11 slots. With 2047 free, 186
    // flames use 2046 and the 187th takes the last slot for itself, with no fires.
    EXPECT_EQ(static_cast<int32_t>(flames.size()), (freeSlots + kSlotsPerFlame - 1) / kSlotsPerFlame);
    // Every free slot ends up used, so no failed attempt keeps one.
    EXPECT_EQ(static_cast<int32_t>(flames.size()) + fires, freeSlots);
    // The whole captured text is compared, so a second warning for any of the many later failures
    // would show.
    EXPECT_EQ(spew.Text(SpewType::Warning),
              "CBaseEntityList::AddNonNetworkableEntity: no free slots, 2047 client-only entities already; "
              "further ones are dropped until the level ends\n");

    Forget(flames.front());
    // Returns the flame's own slot and those of its ten fires, exactly what one new flame needs.
    flames.front()->NetworkRelease();
    C_EntityFlame* again = ClientFlame(body, true);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(firesOf(again), C_EntityFlame::kHitboxFlames);
}

TEST_F(EntityFlameTest, ReleasingTheEntityListFirstLeavesTheFlameNoDanglingFires) {
    C_BaseAnimating* body = Animated(1, Vector(100, 0, 0));
    ASSERT_NE(body, nullptr);
    C_EntityFlame* flame = ClientFlame(body, true);
    ASSERT_NE(flame, nullptr);
    C_FireSmoke* fire = flame->Fire(3);
    ASSERT_NE(fire, nullptr);
    // Stands for a list being emptied in an order that reaches a fire before the flame owning it.
    fire->NetworkRelease();
    // The flame looks its fires up by handle, so a deleted one reads as null instead of a stale
    // pointer.
    EXPECT_EQ(flame->Fire(3), nullptr);
    // The flame's own release deletes only what is left.
    Forget(flame);
    flame->NetworkRelease();
}

}  // namespace
