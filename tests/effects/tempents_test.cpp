// The local temp-entity manager: its pool and priorities, the per-frame step
// of its entities, bounce sounds and the creators, in the host's world.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <limits>
#include <string>

#include "effects/c_localtempentity.h"
#include "effects/tempents.h"
#include "effects/wind.h"
#include "entities/physpropclientside.h"
#include "frame/cliententitylist.h"
#include "frame/engineinterfaces.h"
#include "host/fakeengine.h"
#include "plinth/commandline.h"
#include "render/viewvectors.h"
#include "support/testsupport.h"
#include "tests/entities/enginebinding.h"

namespace {

// Lies well above zero because a die time of exactly 0 has a meaning of its own: it ends even an
// entity that otherwise never dies.
constexpr float kNow = 10.0f;
// At a tenth of a second, a frame rate of 10 advances a sprite by one frame per step and a speed
// of 100 moves an entity by 10 units.
constexpr float kFrame = 0.1f;
constexpr int32_t kMaxClients = 8;

// Runs a manager of its own, not the global one, against a fake engine. The engine is declared
// before the manager and so outlives it, and each test starts with an empty pool and its own
// registered models.
class TempEntsTest : public ::testing::Test {
protected:
    void SetUp() override {
        qmtest::BindEngineInterfaces(engine);
        g_pEngineTrace = &engine.trace;
        g_pEngineEffects = &engine.engineEffects;
        g_pEngineSound = &engine.engineSound;
        g_pSoundEmitter = &engine.soundEmitter;
        engine.globals.curtime = kNow;
        engine.globals.frametime = kFrame;
        engine.globals.maxClients = kMaxClients;
        m_sprite = engine.modelInfo.AddSprite("sprites/puff.kmt", Vector(-4, -4, -4), Vector(4, 4, 4));
        // Four frames make 3 the last frame index, which is the m_lastFrame the creators are
        // expected to set.
        engine.modelInfo.Edit(m_sprite)->frameCount = 4;
        m_studio = engine.modelInfo.AddStudio("models/gibs/wood.mdl", Vector(-2, -2, -2), Vector(2, 2, 2));
        // Three frames on the studio model let the break pieces choose among bodies 0 to 2.
        engine.modelInfo.Edit(m_studio)->frameCount = 3;
    }
    void TearDown() override {
        // The entities are released while the engine interfaces are still bound; the pointers are
        // dropped only afterwards.
        tents.Clear();
        g_pEngineTrace = nullptr;
        g_pEngineEffects = nullptr;
        g_pEngineSound = nullptr;
        g_pSoundEmitter = nullptr;
        qmtest::UnbindEngineInterfaces();
    }

    const model_t* Sprite() { return engine.modelInfo.GetModel(m_sprite); }
    const model_t* Studio() { return engine.modelInfo.GetModel(m_studio); }
    C_LocalTempEntity* Low(const Vector& at = Vector()) { return tents.AllocLowPriority(at, Sprite()); }
    // Runs the manager's frame after moving the clock on by the frame time.
    void Step(float frameTime = kFrame) {
        // The frame time is stored as well as added to the clock, because the manager reads both.
        // A step of 0 therefore stands for a paused frame, and the next default step sets the
        // normal frame time again.
        engine.globals.frametime = frameTime;
        engine.globals.curtime += frameTime;
        tents.Update();
    }
    // Compares addresses only, so it may be asked about an entity that has already been freed.
    // Once a new entity has taken over the freed block, though, the old pointer would count as
    // alive again.
    bool Alive(const C_LocalTempEntity* entity) const {
        for (int32_t i = 0; i < tents.ActiveCount(); ++i)
            if (tents.ActiveAt(i) == entity) return true;
        return false;
    }
    // The bounce scripts, each one wave, at half volume, pitch 90..110.
    void AddBounceScripts() {
        for (const char* name :
             {"Glass", "Metal", "Flesh", "Wood", "Shrapnel", "Shell", "Concrete", "ShotgunShell"}) {
            host::SoundScriptEntry entry;
            entry.name = std::string("Bounce.") + name;
            std::string wave = name;
            // Script names keep their capitals while the waves are lower case, so Bounce.Glass
            // plays bounce/glass.wav. The cast to unsigned char is needed because tolower is
            // undefined for negative values.
            for (char& ch : wave) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
            entry.waves = {"bounce/" + wave + ".wav"};
            entry.channel = 4;
            entry.volume = 0.5f;
            entry.pitch = 100;
            entry.soundLevel = 70;
            engine.soundEmitter.AddScript(entry);
        }
    }
    // A solid floor whose top is at z = 0.
    void AddFloor() { engine.trace.AddWorldBox(Vector(-4096, -4096, -64), Vector(4096, 4096, 0), 1); }

    host::FakeEngine engine;
    CTempEnts tents;
    int32_t m_sprite = 0;
    int32_t m_studio = 0;
};

// ===========================================================================
// Allocation
// ===========================================================================

TEST_F(TempEntsTest, LowPriorityStopsAtTheLimitAndHighPriorityEvictsTheOldestLow) {
    qmtest::SpewCapture capture;
    // The high-priority entity goes in first, at position 0, so an eviction that simply took the
    // oldest entity would remove it and be caught below.
    C_LocalTempEntity* high = tents.AllocHighPriority(Vector(), Sprite());
    ASSERT_NE(high, nullptr);
    EXPECT_EQ(high->m_priority, kTempEntPriorityHigh);
    C_LocalTempEntity* oldestLow = Low(Vector(1, 2, 3));
    ASSERT_NE(oldestLow, nullptr);
    EXPECT_EQ(oldestLow->m_priority, kTempEntPriorityLow);
    EXPECT_EQ(oldestLow->GetWorldPosition(), Vector(1, 2, 3));
    EXPECT_EQ(oldestLow->index, -1);
    EXPECT_EQ(oldestLow->m_dieTime, kNow + 0.75f);
    EXPECT_EQ(oldestLow->m_renderGroup, kTempEntOwnKindGroup);
    while (tents.ActiveCount() < kMaxLocalTempEnts) ASSERT_NE(Low(), nullptr);
    // The pool grew 25 blocks at a time.
    EXPECT_EQ(tents.PoolBlobs(), kMaxLocalTempEnts / kTempEntPoolGrowth);

    // A low-priority request never evicts: at the limit it returns null, warns and leaves the pool
    // as it was.
    EXPECT_EQ(Low(), nullptr);
    EXPECT_EQ(capture.Text(SpewType::DevWarning), "Overflow 500 temporary ents!\n");

    // Remembered before the eviction: when the entity at position 1 goes, this one moves down from
    // 2 to 1, which is how the test knows which one was removed.
    C_LocalTempEntity* second = tents.ActiveAt(2);
    C_LocalTempEntity* blood = tents.AllocHighPriority(Vector(), Sprite());
    ASSERT_NE(blood, nullptr);
    EXPECT_EQ(tents.ActiveCount(), kMaxLocalTempEnts);
    EXPECT_TRUE(Alive(high));
    EXPECT_EQ(tents.ActiveAt(1), second)
        << "the oldest low-priority entity went, the high one before it stayed";
    // A new entity joins at the end of the list, so the positions follow the order of creation.
    EXPECT_EQ(tents.ActiveAt(kMaxLocalTempEnts - 1), blood);
    EXPECT_EQ(tents.PoolBlobs(), kMaxLocalTempEnts / kTempEntPoolGrowth) << "the freed block was reused";
}

TEST_F(TempEntsTest, HighPriorityFailsOnlyWhenEveryEntityIsHighAndNullModelsAreRefused) {
    qmtest::SpewCapture capture;
    for (int32_t i = 0; i < kMaxLocalTempEnts; ++i)
        ASSERT_NE(tents.AllocHighPriority(Vector(), Sprite()), nullptr);
    // With no low-priority entity left there is nothing to evict, so the high-priority request
    // below must fail as well instead of removing one of its own kind.
    EXPECT_FALSE(tents.EvictLowPriority());
    EXPECT_EQ(tents.AllocHighPriority(Vector(), Sprite()), nullptr);
    EXPECT_EQ(capture.Text(SpewType::DevWarning), "Couldn't alloc a high priority TENT (max 500)!\n");
    tents.Clear();
    EXPECT_EQ(tents.ActiveCount(), 0);

    capture.Clear();
    // Each allocator has its own message for a null model, and the expected text joins them in the
    // order of these two calls.
    EXPECT_EQ(tents.AllocLowPriority(Vector(), nullptr), nullptr);
    EXPECT_EQ(tents.AllocHighPriority(Vector(), nullptr), nullptr);
    EXPECT_EQ(capture.Text(SpewType::DevWarning),
              "Can't create temporary entity with NULL model!\ntemporary ent model invalid\n");
    EXPECT_EQ(tents.ActiveCount(), 0);
}

TEST_F(TempEntsTest, UnderToolsAHighPriorityEntityIsListedUntilItIsReleased) {
    // The command line belongs to the whole process, so it is saved here and put back for the
    // tests that follow.
    const std::string saved = CommandLine_Plinth()->GetCommandLine();

    // These two are made before the switch is set and serve as the comparison: without it neither
    // priority gets a handle.
    C_LocalTempEntity* plain = tents.AllocHighPriority(Vector(), Sprite());
    C_LocalTempEntity* low = Low();
    ASSERT_NE(plain, nullptr);
    EXPECT_FALSE(plain->GetOwnHandle().IsValid());

    CommandLine_Plinth()->SetCommandLine("qmhost -tools");
    C_LocalTempEntity* seen = tents.AllocHighPriority(Vector(), Sprite());
    C_LocalTempEntity* unseen = Low();
    // Restored right after the two allocations and ahead of the assertions, since a failing ASSERT
    // leaves the test at once and would otherwise leave the switch set.
    CommandLine_Plinth()->SetCommandLine(saved.c_str());
    ASSERT_NE(seen, nullptr);
    // The handle is copied because the entity will be gone after the step, and the list can then
    // be questioned only through the copy.
    const EHandle handle = seen->GetOwnHandle();
    ASSERT_TRUE(handle.IsValid());
    EXPECT_EQ(ClientEntityList().BaseEntityFromHandle(handle), seen);
    EXPECT_FALSE(unseen->GetOwnHandle().IsValid()) << "low-priority entities stay unlisted";
    EXPECT_FALSE(low->GetOwnHandle().IsValid());

    // Its time runs out: the step frees it, and the list forgets it.
    seen->m_dieTime = 0.0f;
    Step();
    EXPECT_FALSE(Alive(seen));
    EXPECT_EQ(ClientEntityList().BaseEntityFromHandle(handle), nullptr);
    // Not only must the old handle fail, its slot must be empty too, so no pointer to the freed
    // entity stays behind in the list.
    EXPECT_EQ(ClientEntityList().LookupEntityByNetworkIndex(handle.GetEntryIndex()), nullptr);
}

// ===========================================================================
// The per-frame step
// ===========================================================================

TEST_F(TempEntsTest, APausedOrOutOfGameFrameMovesAndFreesNothing) {
    C_LocalTempEntity* expired = Low();
    // Five seconds overdue, so the first frame that really runs has to remove it.
    expired->m_dieTime = kNow - 5.0f;
    C_LocalTempEntity* moving = Low();
    moving->m_velocity = Vector(100, 0, 0);

    // No time passes in this frame, and the manager must skip even the entity that is already due.
    Step(0.0f);
    EXPECT_TRUE(Alive(expired));
    EXPECT_EQ(moving->GetWorldPosition(), Vector());

    // Here the clock does move on, so only the missing game can hold the manager back.
    engine.engineClient.SetInGame(false);
    Step();
    EXPECT_TRUE(Alive(expired));
    EXPECT_EQ(moving->GetWorldPosition(), Vector());
    engine.engineClient.SetInGame(true);

    Step();
    EXPECT_FALSE(Alive(expired));
    // One step of 100 units per second for 0.1 seconds gives 10. The out-of-game frame is not made
    // up for, or the entity would stand at 20.
    EXPECT_EQ(moving->GetWorldPosition(), Vector(10, 0, 0));
}

TEST_F(TempEntsTest, SpriteFramesLoopCycleOrEndTheEntity) {
    struct Case {
        const char* name;
        int32_t flags;
        bool alive;  // after ten frames of one sprite frame each, with three to play
    };
    const Case cases[] = {
        {"animate once", kTentAnimate, false},
        {"animate and loop", kTentAnimate | kTentAnimateLoop, true},
        {"cycle", kTentCycleFrames, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        C_LocalTempEntity* sprite = Low();
        sprite->m_flags = c.flags;
        // Ten frames per second times 0.1 seconds is one sprite frame per step, so ten steps run
        // well past the end of the animation at 3.
        sprite->m_frameRate = 10.0f;
        sprite->m_lastFrame = 3.0f;
        // Put far out of reach, so that only the end of the animation can remove the entity.
        sprite->m_dieTime = kNow + 1000.0f;
        for (int32_t i = 0; i < 10; ++i) Step();
        EXPECT_EQ(Alive(sprite), c.alive);
        // The frame is read only for survivors, as the pointer of an ended sprite is no longer
        // valid. Looping and cycling must both wrap the frame back below the last one.
        if (c.alive) {
            EXPECT_GE(sprite->m_frame, 0.0f);
            EXPECT_LT(sprite->m_frame, 3.0f);
        }
        tents.Clear();
    }
}

TEST_F(TempEntsTest, NeverDyingEntitiesLiveUntilTheirDieTimeIsZero) {
    C_LocalTempEntity* keeper = Low();
    keeper->m_flags = kTentNeverDie;
    // Overdue by 100 seconds at a die time of -90, so neither an old nor a negative time may end
    // it; only the exact 0 set further down does.
    keeper->m_dieTime = kNow - 100.0f;
    for (int32_t i = 0; i < 5; ++i) Step();
    EXPECT_TRUE(Alive(keeper));
    keeper->m_dieTime = 0.0f;
    Step();
    EXPECT_FALSE(Alive(keeper));
}

TEST_F(TempEntsTest, FadingEntitiesLoseAlphaAfterTheirDieTimeAndGoAtZero) {
    C_LocalTempEntity* fading = Low();
    fading->m_flags = kTentFadeOut;
    fading->m_renderAmount = 200;
    // The alpha lost is the render amount times the fade speed times the seconds past the die
    // time. The step ends at 10.1 with a die time of 9.1, so 200 x (1 - 0.5 x 1) = 100 remains.
    fading->m_fadeSpeed = 0.5f;
    fading->m_dieTime = kNow + kFrame - 1.0f;  // a second past it after one step
    Step();
    ASSERT_TRUE(Alive(fading));
    EXPECT_EQ(fading->m_nRenderMode, 2) << "a normal render mode becomes a blended one";
    EXPECT_NEAR(fading->m_clrRender[3], 100, 1);
    // Two seconds past its time after the next step, the factor is 1 - 0.5 x 2 = 0, and an entity
    // with no alpha left is released.
    fading->m_dieTime = engine.globals.curtime + kFrame - 2.0f;
    Step();
    EXPECT_FALSE(Alive(fading));
}

TEST_F(TempEntsTest, EntitiesWithoutAModelGoUnlessTheyPersist) {
    C_LocalTempEntity* bare = Low();
    C_LocalTempEntity* kept = Low();
    kept->m_flags = kTentPersist;
    // The models are taken away after allocation, because the allocators refuse a null model and
    // such an entity could not be made directly.
    bare->SetModelObject(nullptr);
    kept->SetModelObject(nullptr);
    Step();
    EXPECT_FALSE(Alive(bare));
    EXPECT_TRUE(Alive(kept));
}

TEST_F(TempEntsTest, ASlowGibReachingAFloorComesToRest) {
    AddFloor();
    C_LocalTempEntity* gib = tents.AllocLowPriority(Vector(0, 0, 0.5f), Studio());
    gib->m_flags = kTentGravity | kTentRotate | kTentCollideWorld | kTentFadeOut;
    gib->m_dieTime = kNow + 100.0f;
    // At -20 units per second the step covers 2 units, enough to cross the floor half a unit
    // below.
    gib->m_velocity = Vector(0, 0, -20.0f);  // no faster than three gravity steps (3 x 80)
    gib->SetParentRelativeRotation(QAngle(30, 40, 50));
    Step();
    ASSERT_TRUE(Alive(gib));
    EXPECT_EQ(gib->m_flags & 0x3E, 0);
    // Landing removes gravity, rotation and world collision, so later steps have no reason to move
    // the gib again, while the fade flag stays and can still remove it.
    EXPECT_EQ(gib->m_flags, kTentFadeOut);
    const QAngle angles = gib->GetParentRelativeRotation();
    // Pitch and roll go to zero so that the piece lies flat.
    EXPECT_EQ(angles.x, 0.0f);
    EXPECT_EQ(angles.z, 0.0f);
    EXPECT_NEAR(angles.y, 40.0f, 1e-3f) << "the yaw stays";
    EXPECT_NEAR(gib->GetParentRelativePosition().z, 0.0f, 1e-3f);
    EXPECT_EQ(gib->m_velocity.z, -20.0f) << "no gravity in the frame it landed";
}

TEST_F(TempEntsTest, AFastGibBouncesOffTheFloorDampedAndLosesItsSpin) {
    AddFloor();
    C_LocalTempEntity* gib = tents.AllocLowPriority(Vector(0, 0, 10), Studio());
    gib->m_flags = kTentGravity | kTentCollideWorld;
    gib->m_dieTime = kNow + 100.0f;
    gib->m_bounceFactor = 0.8f;
    // The step would carry it 40 units down from a height of 10, so it meets the floor. 400 is
    // also above the resting limit of three gravity steps, 3 x 80 = 240, so it bounces instead of
    // coming to rest.
    gib->m_velocity = Vector(0, 0, -400.0f);
    gib->SetParentRelativeRotation(QAngle(10, 20, 30));
    Step();
    EXPECT_EQ(gib->m_flags, kTentGravity | kTentCollideWorld);
    // Reflected, then the bounce factor halved for gravity.
    EXPECT_NEAR(gib->m_velocity.z, 400.0f * 0.4f, 1e-2f);
    EXPECT_NEAR(gib->GetParentRelativePosition().z, 0.0f, 1e-3f);
    const QAngle angles = gib->GetParentRelativeRotation();
    // Each angle is scaled by 0.9 and the yaw also changes sign: 10, 20, 30 become 9, -18, 27.
    EXPECT_NEAR(angles.x, 9.0f, 1e-4f);
    EXPECT_NEAR(angles.y, -18.0f, 1e-4f);
    EXPECT_NEAR(angles.z, 27.0f, 1e-4f);

    // Without a floor in reach, gravity acts.
    Step();
    // The gib rises away from the floor in this step, so nothing is hit and one gravity step of 80
    // is taken from the 160 left by the bounce.
    EXPECT_NEAR(gib->m_velocity.z, 160.0f - 80.0f, 1e-2f);
}

TEST_F(TempEntsTest, AnEntityDyingAtItsFirstCollisionStopsThere) {
    AddFloor();
    C_LocalTempEntity* shot = Low(Vector(0, 0, 5));
    shot->m_flags = kTentCollideAll | kTentCollideKill | kTentFadeOut;
    shot->m_dieTime = kNow + 100.0f;
    // Ten units of travel from a height of 5 make sure the floor is met in the first step.
    shot->m_velocity = Vector(0, 0, -100.0f);
    Step();
    // The fade flag has to go with the collision; with it the entity would linger past its die
    // time and fade instead of vanishing.
    EXPECT_EQ(shot->m_flags & kTentFadeOut, 0);
    // The die time becomes the current time, so the entity survives the step in which it hit and
    // is removed by the next one.
    EXPECT_EQ(shot->m_dieTime, engine.globals.curtime);
    EXPECT_EQ(shot->m_velocity.z, -100.0f) << "no bounce";
    Step();
    EXPECT_FALSE(Alive(shot));
}

TEST_F(TempEntsTest, AFlickeringEntityLightsOnlyOnItsFlickerFrame) {
    C_LocalTempEntity* ember = Low(Vector(5, 6, 7));
    ember->m_flags = kTentFlicker;
    ember->m_dieTime = kNow + 100.0f;
    // The counter is reached through a free function and not through this fixture's manager, so
    // its value at the start is not assumed. The target is set two steps ahead, and the mask wraps
    // it at 32: from 31, two steps on is 1.
    ember->m_flickerFrame = (TempEnts_FlickerCounter() + 2) & 31;
    Step();
    // The counter is still one short of the chosen frame, so no light may exist yet.
    EXPECT_EQ(engine.engineEffects.Find(kTempEntFlickerLightKey), nullptr);
    Step();
    const dlight_t* light = engine.engineEffects.Find(kTempEntFlickerLightKey);
    ASSERT_NE(light, nullptr);
    EXPECT_EQ(light->origin, Vector(5, 6, 7));
    EXPECT_EQ(light->radius, 60.0f);
    EXPECT_EQ(light->r, 255);
    EXPECT_EQ(light->g, 120);
    EXPECT_EQ(light->b, 0);
    EXPECT_FLOAT_EQ(light->die, engine.globals.curtime + 0.01f);
    // One allocation over both steps confirms that the first step did not make a light that was
    // merely gone again.
    EXPECT_EQ(engine.engineEffects.Allocations().size(), 1u);
}

TEST_F(TempEntsTest, WindDriftMovesTowardsTheWindWithoutPassingIt) {
    // Brings the wind to calm, so the result does not depend on what an earlier test left behind.
    ResetEnvWind();
    C_LocalTempEntity* smoke = Low();
    smoke->m_flags = kTentWindDrift;
    smoke->m_dieTime = kNow + 100.0f;
    // x is closer to the wind's 0 than one 5-unit step and must stop there instead of swinging to
    // +2; y has further to go and falls from 20 to 15. The vertical speed takes no part.
    smoke->m_velocity = Vector(-3.0f, 20.0f, 30.0f);
    Step();  // calm: x and y each move 5 units per step towards 0
    EXPECT_NEAR(smoke->m_velocity.x, 0.0f, 1e-5f);
    EXPECT_NEAR(smoke->m_velocity.y, 15.0f, 1e-4f);
    EXPECT_EQ(smoke->m_velocity.z, 30.0f);
}

TEST_F(TempEntsTest, ViewFadingDimsEntitiesSeenAlongTheirSurface) {
    // With the eye at the origin and the decal at x = 100, the line of sight runs along +x, so the
    // x part of each normal is its share along that line.
    View_SetMainView(Vector(0, 0, 0), QAngle());
    struct Case {
        const char* name;
        Vector normal;
        int32_t flags;
        int32_t alpha;
    };
    // Starting from a render amount of 255, a share of 0.2 leaves a third, 85. A share of 1 leaves
    // nothing and is held at 1. A normal facing the eye, or a missing flag, leaves the alpha as it
    // was.
    const Case cases[] = {
        {"seen a fifth along it", Vector(0.2f, 0.9797959f, 0.0f), kTentViewFade, 85},
        {"seen head on: held at 1", Vector(1, 0, 0), kTentViewFade, 1},
        {"seen from behind: untouched", Vector(-1, 0, 0), kTentViewFade, 200},
        {"without the flag: untouched", Vector(1, 0, 0), 0, 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        C_LocalTempEntity* decal = Low(Vector(100, 0, 0));
        decal->m_flags = c.flags;
        decal->m_renderAmount = 255;
        // Differs from the render amount of 255, so an alpha that was not touched can be told from
        // one that was computed anew.
        decal->m_clrRender[3] = 200;
        decal->m_surfaceNormal = c.normal;
        decal->DrawModel(0);
        EXPECT_NEAR(decal->m_clrRender[3], c.alpha, 1);
    }
}

TEST_F(TempEntsTest, OnlySpritesAndStudioModelsWithAHeaderDraw) {
    // A brush model is neither a sprite nor a studio model, so it covers the type that must be
    // refused.
    const int32_t brush = engine.modelInfo.AddBrushSubmodel(Vector(0, 0, 0), Vector(8, 8, 8));
    C_LocalTempEntity* slab = tents.AllocLowPriority(Vector(), engine.modelInfo.GetModel(brush));
    C_LocalTempEntity* hollow = tents.AllocLowPriority(Vector(), Studio());  // no studio data behind it
    int32_t customDraws = 0;
    // The callback has no capture list, so it cannot reach a local variable; a static pointer
    // leads it to the counter.
    static int32_t* s_draws = nullptr;
    s_draws = &customDraws;
    hollow->m_customDraw = [](C_LocalTempEntity*, int32_t) {
        ++*s_draws;
        return 1;
    };
    engine.modelRender.ClearDraws();
    EXPECT_EQ(slab->DrawModel(0), 0);
    EXPECT_EQ(hollow->DrawModel(0), 0);
    // The missing studio header is noticed before the custom draw is called, so a custom draw may
    // count on the header being there.
    EXPECT_EQ(customDraws, 0);
    EXPECT_TRUE(engine.modelRender.Draws().empty());
    slab->SetModelObject(nullptr);
    EXPECT_EQ(slab->DrawModel(0), 0);
}

// ===========================================================================
// Bounce sounds
// ===========================================================================

TEST_F(TempEntsTest, BounceSoundsFollowTheTypeTableAndTheirChances) {
    AddBounceScripts();
    struct Case {
        int32_t type;
        float speed;
        int32_t chance;  // queued answer of the chance draw; -1 when none is drawn
        float damping;
        const char* wave;  // null: nothing plays
        float volume;      // before the script's 0.5
        int32_t pitch;     // 0: the pitch draw answers 1 and the script's 100 stays
    };
    // Shells sound for certain from a speed of 200 and below that only on a drawn 0, with a volume
    // of speed / 350: 200 gives 0.571. For the other materials 90 gives 0.2. Every volume is
    // capped at 1. The last row has two type bits set, which matches no single type and stays
    // silent.
    const Case cases[] = {
        {32, 200.0f, -1, 1.0f, "bounce/shell.wav", 200.0f / 350.0f, 0},
        {128, 700.0f, -1, 1.0f, "bounce/shotgunshell.wav", 1.0f, 0},
        {32, 199.0f, 1, 1.0f, nullptr, 0.0f, 0},
        {32, 199.0f, 0, 1.0f, "bounce/shell.wav", 199.0f / 350.0f, 0},
        {1, 90.0f, 0, 1.0f, "bounce/glass.wav", 0.2f, 0},
        {2, 90.0f, 0, 1.0f, "bounce/metal.wav", 0.2f, 0},
        {4, 90.0f, 0, 1.0f, "bounce/flesh.wav", 0.2f, 0},
        {8, 90.0f, 0, 1.0f, "bounce/wood.wav", 0.2f, 95},
        {16, 90.0f, 0, 1.0f, "bounce/shrapnel.wav", 0.2f, 0},
        {64, 900.0f, 0, 1.0f, "bounce/concrete.wav", 1.0f, 0},
        {8, 90.0f, 5, 1.0f, nullptr, 0.0f, 0},
        {8, 90.0f, 0, 0.0f, nullptr, 0.0f, 0},
        {3, 900.0f, -1, 1.0f, nullptr, 0.0f, 0},
    };
    C_LocalTempEntity* piece = Low(Vector(1, 2, 3));
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + " at " + std::to_string(c.speed));
        engine.engineSound.ClearEmitted();
        // A silent case leaves its pitch draws unused, and without this they would answer the
        // chance draw of the next case.
        engine.random.ClearQueue();
        if (c.chance >= 0) engine.random.QueueInt(c.chance);
        if (c.pitch) {
            // The draws are taken in a fixed order: the chance, then whether to vary the pitch,
            // then the pitch itself. A 0 for the second asks for the variation, a 1 keeps the
            // script's pitch and draws no more.
            engine.random.QueueInt(0);
            engine.random.QueueInt(c.pitch);
        } else {
            engine.random.QueueInt(1);
        }
        piece->m_hitSound = c.type;
        piece->m_velocity = Vector(0, 0, -c.speed);
        tents.PlayBounceSound(piece, c.damping);
        if (!c.wave) {
            EXPECT_TRUE(engine.engineSound.Emitted().empty());
            continue;
        }
        ASSERT_EQ(engine.engineSound.Emitted().size(), 1u);
        const host::EmittedSound& played = engine.engineSound.Emitted()[0];
        EXPECT_EQ(played.sample, c.wave);
        // The sound is bound to index 0 and placed by its origin; the piece itself has index -1
        // and cannot serve as the source.
        EXPECT_EQ(played.entityIndex, 0);
        EXPECT_EQ(played.channel, 4);
        EXPECT_EQ(played.soundLevel, 70);
        // The computed volume is multiplied by the script's, so the shell at 200 ends up at 0.571
        // x 0.5 = 0.286.
        EXPECT_NEAR(played.volume, c.volume * 0.5f, 1e-4f);
        EXPECT_EQ(played.pitch, c.pitch ? c.pitch : 100);
        EXPECT_TRUE(played.hasOrigin);
        EXPECT_EQ(played.origin, Vector(1, 2, 3));
        EXPECT_TRUE(played.recipients.empty());
    }
    engine.random.ClearQueue();
}

TEST_F(TempEntsTest, BounceSpeedsOfAnySizeAreHeldInRange) {
    C_LocalTempEntity* piece = Low();
    piece->m_hitSound = 32;
    for (float speed :
         {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), 1e30f}) {
        engine.engineSound.ClearEmitted();
        engine.random.ClearQueue();
        // A fast shell draws no chance, so this 0 then answers the pitch question and the 1 after
        // it becomes the pitch. That does no harm, because only the volume is checked here.
        engine.random.QueueInt(0);
        engine.random.QueueInt(1);
        piece->m_velocity = Vector(0, 0, speed);
        tents.PlayBounceSound(piece, 1.0f);
        ASSERT_EQ(engine.engineSound.Emitted().size(), 1u);
        const float volume = engine.engineSound.Emitted()[0].volume;
        // A NaN volume would fail both comparisons, so these two lines also show that the result
        // is a number.
        EXPECT_GE(volume, 0.0f);
        EXPECT_LE(volume, 1.0f);
    }
    engine.random.ClearQueue();
}

TEST_F(TempEntsTest, ABouncingShellPlaysItsSoundFromTheStep) {
    AddFloor();
    C_LocalTempEntity* shell = Low(Vector(0, 0, 30));
    shell->m_flags = kTentCollideWorld;
    shell->m_hitSound = 32;
    shell->m_dieTime = kNow + 100.0f;
    // Forty units of travel from a height of 30 reach the floor within the step, and at this speed
    // a shell sounds without a chance draw.
    shell->m_velocity = Vector(0, 0, -400.0f);
    engine.engineSound.ClearEmitted();
    Step();
    ASSERT_EQ(engine.engineSound.Emitted().size(), 1u);
    // No scripts are registered in this test, so the recorded sample is the script's name and not
    // a wave.
    EXPECT_EQ(engine.engineSound.Emitted()[0].sample, "Bounce.Shell");
}

// ===========================================================================
// Players
// ===========================================================================

TEST_F(TempEntsTest, SpritesOnPlayersFollowThemAndEndWhenKilled) {
    qmtest::SpewCapture capture;
    // With 8 clients, 9 is one past the highest index and -1 lies below the range. Index 3 is
    // within it but empty, and gets a different message.
    tents.AttachTentToPlayer(kMaxClients + 1, m_sprite, 40.0f, 5.0f);
    tents.AttachTentToPlayer(-1, m_sprite, 40.0f, 5.0f);
    tents.KillAttachedTents(kMaxClients + 1);
    tents.AttachTentToPlayer(3, m_sprite, 40.0f, 5.0f);  // nobody there
    EXPECT_EQ(capture.Text(SpewType::Warning),
              "Bad client in AttachTentToPlayer()!\nBad client in AttachTentToPlayer()!\n"
              "Bad client in KillAttachedTents()!\nCouldn't get IClientEntity for 3\n");
    EXPECT_EQ(tents.ActiveCount(), 0);

    C_BaseEntity player;
    ASSERT_TRUE(ClientEntityList().AddNetworkableEntity(&player, 3).IsValid());
    player.SetWorldPosition(Vector(100, 0, 0));
    capture.Clear();
    // The player exists now, so the lookup gets as far as the model and fails there, again without
    // using a pool entry.
    tents.AttachTentToPlayer(3, 9999, 40.0f, 5.0f);
    EXPECT_EQ(capture.Text(SpewType::Warning), "No model 9999!\n");

    tents.AttachTentToPlayer(3, m_sprite, 40.0f, 5.0f);
    ASSERT_EQ(tents.ActiveCount(), 1);
    C_LocalTempEntity* tag = tents.ActiveAt(0);
    EXPECT_EQ(tag->m_priority, kTempEntPriorityHigh);
    EXPECT_EQ(tag->m_flags, kTentPersist | kTentAttached | kTentAnimate | kTentAnimateLoop);
    EXPECT_EQ(tag->m_lastFrame, 3.0f);
    // The height argument of 40 is added to the player's position in z only.
    EXPECT_EQ(tag->GetParentRelativePosition(), Vector(100, 0, 40));

    player.SetWorldPosition(Vector(0, 50, 0));
    Step();
    EXPECT_EQ(tag->GetParentRelativePosition(), Vector(0, 50, 40));
    // Killing the sprites of another client must leave this one alone.
    tents.KillAttachedTents(2);
    Step();
    EXPECT_TRUE(Alive(tag));
    // The call only marks the sprite; it disappears in the next step, so a step has to run before
    // the check.
    tents.KillAttachedTents(3);
    Step();
    EXPECT_FALSE(Alive(tag));
    // The player lives on this test's stack, so it must leave the entity list before it goes out
    // of scope. Its stale handle is emptied afterwards.
    ClientEntityList().RemoveEntityByHandle(player.GetOwnHandle());
    player.SetOwnHandle(EHandle());
}

// ===========================================================================
// Creators
// ===========================================================================

TEST_F(TempEntsTest, TheLevelLoadsItsSpritesAsSpritesAndShellsEjectUnlessSwitchedOff) {
    tents.LevelInit();
    for (int32_t i = 0; i < CTempEnts::kSpriteModels; ++i) {
        ASSERT_NE(tents.SpriteModel(i), nullptr);
        EXPECT_EQ(engine.modelInfo.GetModelType(tents.SpriteModel(i)), MODEL_TYPE_SPRITE);
    }
    // Two of the table's entries hold the same sprite, so entries cannot be assumed to differ from
    // each other.
    EXPECT_EQ(tents.SpriteModel(1), tents.SpriteModel(2));
    EXPECT_STREQ(engine.modelInfo.GetModelName(tents.ShellModel(2)), "models/weapons/shotgun_shell.mdl");

    // The variable is shared by the whole process, which is why it is reset before the next shells
    // are made.
    cl_ejectbrass.SetIntValue(0);
    tents.EjectShell(Vector(), QAngle(), QAngle(), 0);
    EXPECT_EQ(tents.ActiveCount(), 0);
    cl_ejectbrass.ResetToDefault();
    tents.EjectShell(Vector(), QAngle(), QAngle(), 7);
    EXPECT_EQ(tents.ActiveCount(), 0) << "no such shell";

    for (int32_t type : {0, 2}) {
        // The first angles aim the throw and the second set the shell's own rotation. Yaws of 90
        // and 45 differ so that a mix-up shows in the checks of the velocity and of the rotation.
        tents.EjectShell(Vector(1, 1, 1), QAngle(0, 90, 0), QAngle(0, 45, 0), type);
        C_LocalTempEntity* shell = tents.ActiveAt(tents.ActiveCount() - 1);
        ASSERT_NE(shell, nullptr);
        EXPECT_EQ(shell->GetModel(), tents.ShellModel(type));
        EXPECT_EQ(shell->m_flags, kTentGravity | kTentRotate | kTentCollideWorld | kTentFadeOut);
        EXPECT_EQ(shell->m_hitSound, type == 2 ? 128 : 32);
        EXPECT_EQ(shell->GetWorldRotation().y, 45.0f);
        // Thrown along +y at 150..200, give or take 64 across.
        EXPECT_GE(shell->m_velocity.y, 150.0f - 64.0f);
        EXPECT_LE(shell->m_velocity.y, 200.0f + 64.0f);
        EXPECT_GE(shell->m_dieTime, kNow + 1.0f);
        EXPECT_LT(shell->m_dieTime, kNow + 2.0f);
    }
    EXPECT_EQ(tents.ActiveCount(), 2);
}

TEST_F(TempEntsTest, AnimatedSpritesPlayAtTheirRateOrTen) {
    qmtest::SpewCapture capture;
    // A rate of 0 would make the lifetime, frames divided by rate, infinite, so 10 takes its place
    // and four frames last 0.4 seconds.
    C_LocalTempEntity* slow = tents.AnimatedSprite(Vector(), m_sprite, 0.0f);
    ASSERT_NE(slow, nullptr);
    EXPECT_EQ(slow->m_frameRate, 10.0f);
    EXPECT_FLOAT_EQ(slow->m_dieTime, kNow + 4.0f / 10.0f);
    EXPECT_EQ(slow->m_flags, kTentAnimate);
    EXPECT_EQ(slow->m_lastFrame, 3.0f);
    C_LocalTempEntity* fast = tents.AnimatedSprite(Vector(), m_sprite, 20.0f);
    ASSERT_NE(fast, nullptr);
    EXPECT_FLOAT_EQ(fast->m_dieTime, kNow + 4.0f / 20.0f);

    // The index is valid but names a studio model, so the check has to look at the model's type
    // and not only at its presence.
    EXPECT_EQ(tents.AnimatedSprite(Vector(), m_studio, 10.0f), nullptr);
    EXPECT_EQ(capture.Text(SpewType::DevWarning), "No Sprite " + std::to_string(m_studio) + "!\n");
    // In a paused frame nothing is created either, even with a good sprite and rate.
    engine.globals.frametime = 0.0f;
    EXPECT_EQ(tents.AnimatedSprite(Vector(), m_sprite, 10.0f), nullptr);
    EXPECT_EQ(tents.ActiveCount(), 2);
}

TEST_F(TempEntsTest, BubblesRiseToTheirHeightAndABubbleAboveItGoesAtOnce) {
    // Corners given the wrong way round still make a box.
    tents.Bubbles(Vector(10, 10, 50), Vector(-10, -10, 0), 60.0f, m_sprite, 20, 8.0f);
    ASSERT_EQ(tents.ActiveCount(), 20);
    for (int32_t i = 0; i < 20; ++i) {
        C_LocalTempEntity* bubble = tents.ActiveAt(i);
        const Vector at = bubble->GetWorldPosition();
        EXPECT_TRUE(at.x >= -10 && at.x <= 10 && at.y >= -10 && at.y <= 10 && at.z >= 0 && at.z <= 50);
        EXPECT_EQ(bubble->m_flags, kTentSineWave);
        EXPECT_EQ(bubble->m_nRenderMode, 4);
        EXPECT_EQ(bubble->m_clrRender[3], 192);
        EXPECT_GE(bubble->m_velocity.z, 80.0f);
        EXPECT_LE(bubble->m_velocity.z, 140.0f);
        // The lifetime is the way left to the water height divided by the rise speed, less 0.1
        // seconds. A bubble at z = 10 rising at 100 would live 0.5 - 0.1 = 0.4 seconds.
        EXPECT_NEAR(bubble->m_dieTime, (60.0f - at.z) / bubble->m_velocity.z + kNow - 0.1f, 1e-4f);
    }
    tents.Clear();

    // Made 100 units up a box whose water line is 20 units up: its lifetime
    // is already negative.
    for (int32_t draw : {0, 0, 100, 0, 100}) engine.random.QueueInt(draw);  // x, y, z, angle, rise
    tents.Bubbles(Vector(0, 0, 0), Vector(0, 0, 100), 20.0f, m_sprite, 1, 8.0f);
    engine.random.ClearQueue();
    ASSERT_EQ(tents.ActiveCount(), 1);
    // The scripted bubble starts at z = 100 and rises at 100, so its die time is 10 - 0.8 - 0.1 =
    // 9.1.
    EXPECT_FLOAT_EQ(tents.ActiveAt(0)->m_dieTime, (20.0f - 100.0f) / 100.0f + kNow - 0.1f);
    EXPECT_LT(tents.ActiveAt(0)->m_dieTime, kNow);
    // A die time in the past is neither refused nor corrected by the creator; the first step
    // simply removes the bubble.
    Step();
    EXPECT_EQ(tents.ActiveCount(), 0);
}

TEST_F(TempEntsTest, FizzRisesFromTheBoxFloorAndAFlatBoxMakesNone) {
    const int32_t tank = engine.modelInfo.AddBrushSubmodel(Vector(0, 0, 0), Vector(32, 16, 64));
    const int32_t flat = engine.modelInfo.AddBrushSubmodel(Vector(0, 0, 0), Vector(0.5f, 16, 64));
    C_BaseEntity water;
    water.SetModelIndex(tank);
    tents.Fizz(&water, m_sprite, 4, 10);
    // A density of 4 gives five bubbles, one more than the number passed in.
    ASSERT_EQ(tents.ActiveCount(), 5);
    for (int32_t i = 0; i < 5; ++i) {
        C_LocalTempEntity* bubble = tents.ActiveAt(i);
        const Vector at = bubble->GetWorldPosition();
        // Positions end one unit short of the box, at 31 and 15 for sides of 32 and 16.
        EXPECT_TRUE(at.x >= 0 && at.x <= 31 && at.y >= 0 && at.y <= 15);
        EXPECT_EQ(at.z, 0.0f);
        // The entity has no rotation, so the whole current of 10 points along x.
        EXPECT_NEAR(bubble->m_velocity.x, 10.0f, 1e-4f) << "drift along the yaw";
        EXPECT_NEAR(bubble->m_dieTime, 64.0f / bubble->m_velocity.z + kNow - 0.1f, 1e-4f);
    }
    tents.Clear();

    // Counts the integer draws whose range was empty. A box half a unit wide has no whole unit to
    // draw from, so the creator must turn it away before asking for a position.
    const int32_t emptyBefore = engine.random.EmptyIntRanges();
    water.SetModelIndex(flat);
    tents.Fizz(&water, m_sprite, 4, 10);
    tents.Fizz(&water, m_sprite, -1, 10);
    EXPECT_EQ(tents.ActiveCount(), 0);
    EXPECT_EQ(engine.random.EmptyIntRanges(), emptyBefore);
}

TEST_F(TempEntsTest, BreakModelCountsCapsAndSharesLightGroups) {
    // (96 x 48 + 2304) / 432 = 16 pieces asked, 15 allowed.
    tents.BreakModel(Vector(), QAngle(), Vector(48, 48, 48), Vector(), 10.0f, 5.0f, 0, m_studio, 0x08);
    EXPECT_EQ(tents.ActiveCount(), 15);
    C_LocalTempEntity* first = tents.ActiveAt(0);
    EXPECT_EQ(first->m_hitSound, 8);
    EXPECT_EQ(first->m_flags & (kTentHalfGravity | kTentCollideWorld | kTentFadeOut),
              kTentHalfGravity | kTentCollideWorld | kTentFadeOut);
    EXPECT_EQ(first->m_renderAmount, 255);
    EXPECT_NE(BreakModel_LightGroupOf(tents.ActiveAt(0)), BreakModel_LightGroupOf(tents.ActiveAt(1)))
        << "each piece its own group";
    tents.Clear();
    // The light groups are kept outside the pool, so releasing the entities has to release their
    // entries too, or they would point at freed pieces.
    EXPECT_EQ(BreakModel_LightGroupEntries(), 0);

    // With the limit raised to 20, all 16 pieces that the size asks for are made, which shows that
    // the first call was cut by the limit alone.
    func_break_max_pieces.SetIntValue(20);
    tents.BreakModel(Vector(), QAngle(), Vector(48, 48, 48), Vector(), 10.0f, 5.0f, 0, m_studio, 0x80 | 0x21);
    func_break_max_pieces.ResetToDefault();
    ASSERT_EQ(tents.ActiveCount(), 16);
    for (int32_t i = 0; i < 16; ++i) {
        C_LocalTempEntity* piece = tents.ActiveAt(i);
        EXPECT_EQ(BreakModel_LightGroupOf(piece), 0);
        // The byte 0xA1 is 161 and reads as -95 when signed, the same as -128 + 33. No entry of
        // the sound table has that value.
        EXPECT_EQ(piece->m_hitSound, -128 + 0x21) << "a sound byte with its top bit set is silent";
        EXPECT_EQ(piece->m_nRenderMode, 2);
        EXPECT_EQ(piece->m_renderAmount, 128);
        EXPECT_EQ(piece->m_bounceFactor, 0.3f);
        EXPECT_GE(piece->m_nBody, 0);
        EXPECT_LT(piece->m_nBody, 3);
    }

    // Every piece is lit from the first; once it goes, from the next.
    C_LocalTempEntity* lead = tents.ActiveAt(0);
    C_LocalTempEntity* third = tents.ActiveAt(2);
    // The other pieces keep their own positions, so finding this one in the draw record shows that
    // the light came from the lead piece.
    lead->SetWorldPosition(Vector(7, 8, 9));
    engine.modelRender.ClearDraws();
    ASSERT_NE(third->m_customDraw, nullptr);
    // Called directly, because DrawModel refuses a studio model without a header before it reaches
    // the custom draw.
    third->m_customDraw(third, 1);
    ASSERT_EQ(engine.modelRender.Draws().size(), 1u);
    const host::FakeModelRender::DrawRecord& draw = engine.modelRender.Draws()[0];
    EXPECT_TRUE(draw.hasLightingOrigin);
    EXPECT_EQ(draw.lightingOrigin, Vector(7, 8, 9));
    EXPECT_EQ(draw.record.body, third->m_nBody);
    EXPECT_EQ(draw.record.renderable, third);
    tents.ReleaseLocalEntity(0);  // the head node is the lead piece's
    ASSERT_FALSE(Alive(lead));
    EXPECT_EQ(BreakModel_LightingPiece(third), tents.ActiveAt(0));
}

TEST_F(TempEntsTest, ServerValuesOfAnySizeNeverBreakTheCreators) {
    const int32_t emptyBefore = engine.random.EmptyIntRanges();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float huge = 1e30f;

    // A NaN size leads to a piece count that compares as no number at all, and it must end as no
    // pieces.
    tents.BreakModel(Vector(), QAngle(), Vector(nan, nan, nan), Vector(), 1.0f, 1.0f, 0, m_studio, 0);
    EXPECT_EQ(tents.ActiveCount(), 0);
    // A huge size exceeds what an integer count can hold, so it has to be limited before the
    // conversion; the usual cap of 15 pieces remains.
    tents.BreakModel(Vector(), QAngle(), Vector(huge, huge, huge), Vector(), 1.0f, 1.0f, 0, m_studio, 0);
    EXPECT_EQ(tents.ActiveCount(), 15);
    tents.Clear();

    // Models with no frames or bodies draw frame and body 0.
    engine.modelInfo.Edit(m_sprite)->frameCount = 0;
    engine.modelInfo.Edit(m_studio)->frameCount = 0;
    tents.BreakModel(Vector(), QAngle(), Vector(8, 8, 8), Vector(), 1.0f, 1.0f, 2, m_studio, 0);
    tents.BreakModel(Vector(), QAngle(), Vector(8, 8, 8), Vector(), 1.0f, 1.0f, 2, m_sprite, 0);
    // Infinite-looking and NaN corners must still yield a range with its lower end first, or the
    // position draw would be counted as an empty range.
    tents.Bubbles(Vector(-huge, nan, 0), Vector(huge, 0, 0), 10.0f, m_sprite, 2, 1.0f);
    tents.BubbleTrail(Vector(), Vector(0, 0, 10), 20.0f, m_sprite, 2, 1.0f);
    tents.SpriteSpray(Vector(), Vector(0, 0, 1), m_sprite, 2, 100, 50);
    tents.SpriteTrail(Vector(), Vector(0, 0, 10), m_sprite, 2, 1.0f, 1.0f, 10.0f, 255, 1.0f);
    tents.SpawnRocketFlare(Vector());
    // With no frames, a draw from 0 to the last frame would run from 0 to -1, which is the kind of
    // range counted here.
    EXPECT_EQ(engine.random.EmptyIntRanges(), emptyBefore);
    for (int32_t i = 0; i < tents.ActiveCount(); ++i) {
        EXPECT_EQ(tents.ActiveAt(i)->m_frame, 0.0f);
        EXPECT_EQ(tents.ActiveAt(i)->m_nBody, 0);
    }
    // Two from each of the two breaks, two bubbles, two in the bubble trail, two sprayed, two in
    // the sprite trail and one flare make 13, so none of the creators gave up.
    EXPECT_EQ(tents.ActiveCount(), 13);
}

TEST_F(TempEntsTest, SpriteTrailsSpreadFromStartToEnd) {
    // The spacing divides by the count less one, which is 0 for a single sprite, so this count
    // needs a path of its own.
    tents.SpriteTrail(Vector(0, 0, 0), Vector(0, 0, 100), m_sprite, 1, 1.0f, 0.5f, 0.0f, 200, 0.0f);
    ASSERT_EQ(tents.ActiveCount(), 1);
    EXPECT_EQ(tents.ActiveAt(0)->GetParentRelativePosition(), Vector(0, 0, 0))
        << "one sprite sits at the start";
    tents.Clear();

    // Three sprites leave two gaps over 100 units, so they stand at 0, 50 and 100, with both ends
    // occupied.
    tents.SpriteTrail(Vector(0, 0, 0), Vector(0, 0, 100), m_sprite, 3, 1.0f, 0.5f, 0.0f, 200, 20.0f);
    ASSERT_EQ(tents.ActiveCount(), 3);
    for (int32_t i = 0; i < 3; ++i) {
        const C_LocalTempEntity* sprite = tents.ActiveAt(i);
        EXPECT_EQ(sprite->GetParentRelativePosition(), Vector(0, 0, 50.0f * static_cast<float>(i)));
        EXPECT_EQ(sprite->m_flags, kTentHalfGravity | kTentCollideWorld | kTentFadeOut | kTentCycleFrames);
        EXPECT_EQ(sprite->m_velocity, Vector(0, 0, 20.0f)) << "no wobble at amplitude 0";
        EXPECT_EQ(sprite->m_renderAmount, 200);
        EXPECT_EQ(sprite->m_nRenderMode, 3);
        // The lifetime argument of 1 is the minimum, and a random share of up to four more seconds
        // is added to it.
        EXPECT_GE(sprite->m_dieTime, kNow + 1.0f);
        EXPECT_LT(sprite->m_dieTime, kNow + 5.0f);
    }
}

TEST_F(TempEntsTest, SpawnedSpritesTakeTheirArgumentsAndMissingModelsWarn) {
    qmtest::SpewCapture capture;
    EXPECT_EQ(tents.SpawnSprite(Vector(), Vector(), 1.0f, 0, 0, 0, 1.0f, 0.0f, 0, Vector()), nullptr);
    EXPECT_EQ(capture.AllText(), "") << "model index 0 is silently nothing";
    EXPECT_EQ(tents.SpawnSprite(Vector(), Vector(), 1.0f, 777, 0, 0, 1.0f, 0.0f, 0, Vector()), nullptr);
    // The creators that return nothing report a missing model in the same way, and each warns once
    // per call, not once per sprite asked for.
    tents.SpriteSpray(Vector(), Vector(), 778, 3, 100, 10);
    tents.SpriteTrail(Vector(), Vector(), 779, 3, 1.0f, 1.0f, 1.0f, 255, 1.0f);
    EXPECT_EQ(capture.Text(SpewType::Warning), "No model 777!\nNo model 778!\nNo model 779!\n");
    EXPECT_EQ(tents.ActiveCount(), 0);

    C_LocalTempEntity* glow = tents.SpawnSprite(Vector(1, 2, 3), Vector(0, 0, 5), 0.25f, m_sprite, 3, 14,
                                                0.5f, 0.0f, 0x80, Vector(0, 0, 1));
    ASSERT_NE(glow, nullptr);
    // Half of 255 is 127.5 and is cut down, not rounded up.
    EXPECT_EQ(glow->m_renderAmount, 127);
    EXPECT_EQ(glow->m_clrRender[3], 127);
    EXPECT_EQ(glow->m_lastFrame, 3.0f);
    EXPECT_EQ(glow->m_frameRate, 10.0f);
    EXPECT_FLOAT_EQ(glow->m_dieTime, kNow + 4.0f * 0.1f + 1.0f) << "lifetime 0: the animation and a second";
    EXPECT_EQ(glow->m_flags, 0x80);
    EXPECT_EQ(glow->m_surfaceNormal, Vector(0, 0, 1));
    C_LocalTempEntity* timed =
        tents.SpawnSprite(Vector(), Vector(), 1.0f, m_sprite, 0, 0, 2.0f, 3.0f, 0, Vector());
    ASSERT_NE(timed, nullptr);
    // A lifetime above 0 is taken as given, without the animation's length or the extra second.
    EXPECT_EQ(timed->m_dieTime, kNow + 3.0f);
    EXPECT_EQ(timed->m_renderAmount, 255) << "alpha above 1 is held at full";
}

TEST_F(TempEntsTest, BloodSpritesAreHighPriorityAndPlayOverAQuarterSecond) {
    tents.BloodSprite(Vector(1, 1, 1), 200, 0, 0, 255, m_sprite, 0, 50.0f);
    ASSERT_EQ(tents.ActiveCount(), 1);
    const C_LocalTempEntity* blood = tents.ActiveAt(0);
    EXPECT_EQ(blood->m_priority, kTempEntPriorityHigh);
    EXPECT_EQ(blood->m_flags, kTentAnimate);
    // Four frames in a quarter of a second need a rate of 16, so the animation and the die time
    // end together.
    EXPECT_EQ(blood->m_frameRate, 16.0f);
    EXPECT_EQ(blood->m_dieTime, kNow + 0.25f);
    EXPECT_EQ(blood->m_clrRender[0], 200);
    // The size is divided by a draw between 25 and 35, so a size of 50 gives a scale between about
    // 1.43 and 2.
    EXPECT_GE(blood->m_scale, 50.0f / 35.0f);
    EXPECT_LE(blood->m_scale, 50.0f / 25.0f);
    // An unknown model index adds nothing, so the count stays at the one sprite made before.
    tents.BloodSprite(Vector(), 1, 1, 1, 1, 4321, 0, 10.0f);
    EXPECT_EQ(tents.ActiveCount(), 1);
}

TEST_F(TempEntsTest, APhysicsPropOfAnUnknownModelIsReleased) {
    qmtest::SpewCapture capture;
    // The count is kept for the whole class, so it is compared with its value before the call and
    // not with 0.
    const int32_t before = C_PhysPropClientside::PropCount();
    // The model is found to be missing only after the prop has been made, so the failing path has
    // to give the prop back or the count would grow.
    tents.PhysicsProp(4242, 0, Vector(), QAngle(), Vector(), 0, 0);
    EXPECT_EQ(C_PhysPropClientside::PropCount(), before);
    // Searches for the message within all output, so other lines printed on the way do not matter.
    EXPECT_NE(capture.AllText().find("CTempEnts::PhysicsProp: model index 4242 not found\n"),
              std::string::npos);
}

}  // namespace
