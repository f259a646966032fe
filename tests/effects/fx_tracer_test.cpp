// Tracers and near misses: the streak a dispatched "Tracer" queues, the
// local player's own brief tracer, where a tracer starts, the near-miss
// sounds and the timer that spaces them, and the tracer materials held for
// a level.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "effectslistfixture.h"
#include "effects/dispatcheffect.h"
#include "effects/fx_tracer.h"
#include "entities/c_basecombatweapon.h"
#include "entities/c_baseplayer.h"
#include "entities/c_baseviewmodel.h"
#include "entities/effectdata.h"
#include "frame/cliententitylist.h"
#include "frame/clienteffectprecache.h"
#include "host/nearmisssounds.h"
#include "support/testsupport.h"

namespace {

using qmtest::PositionOf;

constexpr int32_t kLocalIndex = 1;
constexpr float kNow = 10.0f;
constexpr const char* kDefaultWhiz = "weapons/fx/nearmiss/bulletltor03.wav";

// Enters itself in the entity list under the local index, so that a handle to it resolves when an
// effect names it as the shooter.
class LocalShooter : public C_BasePlayer {
public:
    LocalShooter() {
        index = kLocalIndex;
        ClientEntityList().AddNetworkableEntity(this, kLocalIndex);
    }
};

// An entity whose one attachment, number 3, is at a fixed place.
template <class Base>
class Attached : public Base {
public:
    Attached(int32_t slot, const Vector& muzzle) : m_muzzle(muzzle) {
        // Base is a template parameter, so its members are not looked up by plain name; this-> is
        // what makes index visible here.
        this->index = slot;
        ClientEntityList().AddNetworkableEntity(this, slot);
    }
    bool GetAttachmentPose(int32_t attachment, Vector& origin, QAngle& angles) override {
        // Any other number fails and leaves origin and angles untouched, which lets a test see
        // whether the caller falls back to the shot's start.
        if (attachment != 3) return false;
        origin = m_muzzle;
        angles = QAngle();
        return true;
    }

private:
    Vector m_muzzle;
};

class TracerTest : public qmtest::EffectsListFixture {
protected:
    void SetUp() override {
        EffectsListFixture::SetUp();
        // Without these entries the near-miss sound names would lead to no wave, and each sound
        // count would stay at zero.
        host::AddNearMissSounds(m_engine.soundEmitter);
        C_BasePlayer::SetLocalPlayer(&m_local);
        // The timer is global and outlives each test, so it is reset before and after. A wait left
        // by one test would otherwise silence the first whiz of the next.
        BulletWhizTimer().LevelInitBeforeEntities();
        m_engine.globals.curtime = kNow;
        m_engine.engineSound.ClearEmitted();
    }
    void TearDown() override {
        // The static pointer refers to a member of this fixture, so it is cleared before that
        // member is destroyed.
        C_BasePlayer::SetLocalPlayer(nullptr);
        BulletWhizTimer().LevelInitBeforeEntities();
        EffectsListFixture::TearDown();
    }

    const std::vector<host::EmittedSound>& Sounds() const { return m_engine.engineSound.Emitted(); }
    int32_t SoundCount() const { return static_cast<int32_t>(Sounds().size()); }

    // A bullet along x through y = 5 at height z, passing the listener at
    // the origin; long enough to streak.
    static CEffectData Shot(float z, int32_t flags) {
        CEffectData data;
        // The path is 1000 units long and its closest point to the origin is (0, 5, z), so the
        // distance to the listener is set by z alone. A scale of 0 leaves the speed at the default
        // of 5000.
        data.m_vStart = Vector(-500, 5, z);
        data.m_vOrigin = Vector(500, 5, z);
        data.m_fFlags = flags;
        data.m_flScale = 0.0f;
        return data;
    }

    LocalShooter m_local;
};

// ---------------------------------------------------------------------------
// Streaks

TEST_F(TracerTest, ATracerQueuesAStreakFromStartToEndAtTheRecordsSpeedOr5000) {
    struct Case {
        float scale;
        float speed;
    };
    // A scale of 0 stands for no speed given and becomes 5000; another value is used as it is.
    const Case cases[] = {{0.0f, 5000.0f}, {3000.0f, 3000.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scale);
        CEffectData data;
        data.m_vStart = Vector(300, -200, 0);
        data.m_vOrigin = Vector(300, 200, 0);
        data.m_flScale = c.scale;
        DispatchEffect("Tracer", data);
        ASSERT_EQ(List().Count(), 1);
        auto* line = dynamic_cast<CFXDiscreetLine*>(List().EffectAt(0));
        ASSERT_NE(line, nullptr);
        EXPECT_STREQ(line->GetName(), "Line");
        EXPECT_EQ(line->Material(), m_spark);
        EXPECT_EQ(line->Start(), data.m_vStart);
        EXPECT_VEC_NEAR(line->Direction(), 0, 1, 0, 1e-6f);
        EXPECT_EQ(line->Speed(), c.speed);
        EXPECT_FLOAT_EQ(line->ClipLength(), 400.0f);
        EXPECT_GE(line->Length(), 64.0f);
        EXPECT_LE(line->Length(), 128.0f);
        EXPECT_GE(line->Width(), 0.75f);
        EXPECT_LE(line->Width(), 0.9f);
        // The streak lives until its tail, not only its head, has reached the end. A 64-unit
        // streak over 400 units at 5000 lasts 464 / 5000 = 0.093 seconds.
        EXPECT_FLOAT_EQ(line->Remaining(), (line->Length() + 400.0f) / c.speed);
        g_pEffectsList->RemoveAllEffects();
    }
    EXPECT_EQ(SoundCount(), 0);  // no whiz asked for

    // The effect gives up when there is no local player, although this path is long enough for a
    // streak.
    C_BasePlayer::SetLocalPlayer(nullptr);
    CEffectData data;
    data.m_vOrigin = Vector(1000, 0, 0);
    DispatchEffect("Tracer", data);
    EXPECT_EQ(List().Count(), 0) << "no local player, no tracer";
}

TEST_F(TracerTest, AShotShorterThan256DrawsNoStreakYetItsWhizStillSounds) {
    struct Case {
        float length;
        int32_t streaks;
    };
    // The limit itself still counts as long enough: 256 gives a streak and 255 does not.
    const Case cases[] = {{255.0f, 0}, {256.0f, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        // The clock does not move between the cases, so without a reset the second whiz would fall
        // within the first one's pause and go unheard.
        BulletWhizTimer().LevelInitBeforeEntities();
        m_engine.engineSound.ClearEmitted();
        CEffectData data;
        // Centred on the listener and ten units below, so that both lengths pass equally close and
        // only the streak differs.
        data.m_vStart = Vector(-c.length * 0.5f, 5, -10);
        data.m_vOrigin = Vector(c.length * 0.5f, 5, -10);
        data.m_fFlags = TRACER_FLAG_WHIZ;
        DispatchEffect("Tracer", data);
        EXPECT_EQ(List().Count(), c.streaks);
        ASSERT_EQ(SoundCount(), 1);
        const host::EmittedSound& sound = Sounds()[0];
        EXPECT_EQ(sound.sample, kDefaultWhiz);
        EXPECT_EQ(sound.entityIndex, 0);
        EXPECT_EQ(sound.channel, 6);
        // The level follows 50 + 20 / attenuation, so 0.8 gives 50 + 25 = 75. The same rule gives
        // 55 for the attenuation of 4 met further down.
        EXPECT_EQ(sound.soundLevel, 75);  // attenuation 0.8 is level 75 again
        EXPECT_EQ(sound.flags, 0);
        EXPECT_TRUE(sound.hasOrigin);
        // The sound is placed at the start of the shot and given a direction, not put at the point
        // nearest to the listener.
        EXPECT_EQ(sound.origin, data.m_vStart);
        EXPECT_TRUE(sound.hasDirection);
        EXPECT_TRUE(sound.updatePositions);
        EXPECT_EQ(sound.speaker, -1);
        EXPECT_EQ(sound.recipients, std::vector<int32_t>{kLocalIndex});
        g_pEffectsList->RemoveAllEffects();
    }
}

TEST_F(TracerTest, TheLocalPlayersOwnTracerFlashesForAHundredthOfASecondAndNeverWhizzes) {
    m_engine.engineClient.SetViewAngles(QAngle(0, 90, 0));  // right is +x
    CEffectData data;
    data.m_vStart = Vector(0, 0, 64);
    data.m_vOrigin = Vector(0, 1000, 64.0f);
    // Naming the local player as the shooter is what selects the brief static line in place of the
    // moving streak. The whiz flag is set as well, to show that it is ignored for one's own shots.
    data.m_hEntity = m_local.GetOwnHandle();
    data.m_fFlags = TRACER_FLAG_WHIZ;
    DispatchEffect("Tracer", data);

    ASSERT_EQ(List().Count(), 1);
    auto* line = dynamic_cast<CFXStaticLine*>(List().EffectAt(0));
    ASSERT_NE(line, nullptr);
    EXPECT_STREQ(line->GetName(), "Tracer");
    EXPECT_FLOAT_EQ(line->Remaining(), 0.01f);
    EXPECT_EQ(line->Material(), m_spark);
    EXPECT_EQ(SoundCount(), 0);

    // The frame is longer than the line's hundredth of a second, yet the line must still be drawn
    // once before it is dropped and lets go of its material.
    DrawFrame(0.02);
    ASSERT_EQ(Mesh().DrawCount(), 1);
    EXPECT_EQ(List().Count(), 0);
    EXPECT_EQ(Refs(m_spark), 0);
    // From 4 units right of the start and half a unit down, along the shot.
    const host::FakeMeshDraw& draw = Mesh().DrawAt(0);
    // The strip's first two vertices form one end and the last two the other, so their midpoints
    // give the centre line whichever way the strip is turned towards the viewer.
    const Vector lineStart = (PositionOf(draw.vertices[0]) + PositionOf(draw.vertices[1])) * 0.5f;
    const Vector lineEnd = (PositionOf(draw.vertices[2]) + PositionOf(draw.vertices[3])) * 0.5f;
    const Vector eye(4.0f, 0.0f, 63.5f);
    Vector along = data.m_vOrigin - eye;
    const float distance = std::sqrt(DotProduct(along, along));
    along = along * (1.0f / distance);
    const Vector offset = lineStart - eye;
    // Because along has unit length, the length of this cross product is the distance from the
    // line. A square under 1e-4 means less than 0.01 units off it.
    const Vector offLine = CrossProduct(offset, along);
    EXPECT_LT(DotProduct(offLine, offLine), 1e-4f) << "the strip starts on the line to the impact";
    // The strip may begin up to 16 units behind the eye point or up to 72 ahead of it. Its length
    // is then a tenth to six tenths of the shot, 100 to 600 units here, with one per cent of
    // slack.
    EXPECT_GE(DotProduct(offset, along), -16.0f - 1e-3f);
    EXPECT_LE(DotProduct(offset, along), 72.0f + 1e-3f);
    const float reach = DotProduct(lineEnd - lineStart, along);
    EXPECT_GE(reach, 0.1f * 1000.0f * 0.99f);
    EXPECT_LE(reach, 0.6f * 1000.0f * 1.01f);
    const Vector across = PositionOf(draw.vertices[1]) - PositionOf(draw.vertices[0]);
    const float width = std::sqrt(DotProduct(across, across));
    EXPECT_GE(width, 0.5f - 1e-4f);
    EXPECT_LE(width, 0.75f + 1e-4f);
}

TEST_F(TracerTest, ATracerLeavesFromTheShootersAttachmentWhenAskedAndItCanBeRead) {
    Attached<C_BaseEntity> gun(40, Vector(7, 8, 9));
    Attached<C_BaseViewModel> hands(41, Vector(1, 2, 3));
    Attached<C_BaseCombatWeapon> held(42, Vector(70, 80, 90));
    // The weapon has a readable attachment of its own at (70, 80, 90). Being owned by the local
    // player is what sends the lookup to the view model at (1, 2, 3) instead.
    held.AssignOwner(&m_local);
    m_local.m_hViewModel[0] = hands.GetOwnHandle();

    struct Case {
        const char* what;
        EHandle entity;
        int32_t flags;
        int32_t attachment;
        Vector expected;
        bool complains;
    };
    // Matches none of the attachment positions, so a result equal to it can only be the fallback
    // to the record's start.
    const Vector start(-1, -2, -3);
    const Case cases[] = {
        {"no attachment asked for", gun.GetOwnHandle(), 0, 3, start, false},
        {"the entity's attachment", gun.GetOwnHandle(), TRACER_FLAG_USEATTACHMENT, 3, Vector(7, 8, 9), false},
        {"an attachment it lacks", gun.GetOwnHandle(), TRACER_FLAG_USEATTACHMENT, 5, start, true},
        {"no entity", EHandle(), TRACER_FLAG_USEATTACHMENT, 3, start, false},
        {"the local player's weapon: its view model", held.GetOwnHandle(), TRACER_FLAG_USEATTACHMENT, 3,
         Vector(1, 2, 3), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CEffectData data;
        data.m_vStart = start;
        data.m_hEntity = c.entity;
        data.m_fFlags = c.flags;
        data.m_nAttachmentIndex = c.attachment;
        // Made anew for each case, so the text belongs to that case alone. Only an entity that
        // lacks the attachment draws a complaint; a missing entity falls back in silence. The
        // model name at the end of the message is empty.
        qmtest::SpewCapture spew;
        EXPECT_EQ(GetTracerOrigin(data), c.expected);
        if (c.complains)
            EXPECT_EQ(spew.AllText(), "GetTracerOrigin: Couldn't find attachment 5 on model \n");
        else
            EXPECT_EQ(spew.AllText(), "");
    }
    // The view model is a local of this test and is destroyed before the player, so the player's
    // handle to it is cleared first.
    m_local.m_hViewModel[0] = EHandle();
}

// ---------------------------------------------------------------------------
// Near misses

TEST_F(TracerTest, TheDefaultWhizListensFromALowerPointOnlyForBulletsPassingBelowTheEye) {
    struct Case {
        float z;  // height of the bullet's path; the eye is at 0
        bool whizzes;
    };
    // Below by more than a unit: heard from 24 units lower. Above: from the
    // eye itself. Within 24 units of that point it whizzes.
    const Case cases[] = {{-40.0f, true}, {-50.0f, false}, {20.0f, true}, {30.0f, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.z);
        BulletWhizTimer().LevelInitBeforeEntities();
        m_engine.engineSound.ClearEmitted();
        const CEffectData data = Shot(c.z, 0);
        FX_TracerWhiz(data.m_vStart, data.m_vOrigin, TRACER_TYPE_DEFAULT);
        EXPECT_EQ(SoundCount(), c.whizzes ? 1 : 0);
        // A miss too far away leaves the timer alone.
        EXPECT_EQ(BulletWhizTimer().NextWhizTime() > 0.0f, c.whizzes);
    }
}

TEST_F(TracerTest, WhizzesInOneTickSoundOnceAndTheNextWaitsForTheTypesPause) {
    struct Case {
        int32_t type;
        const char* wave;
        float pauseLeast, pauseMost;
    };
    // The default pause is fixed, so its two bounds are equal. The water bullet's is drawn at
    // random, so the test can only hold it between 0.3 and 0.6.
    const Case cases[] = {
        {TRACER_TYPE_DEFAULT, kDefaultWhiz, 0.1f, 0.1f},
        {TRACER_TYPE_WATERBULLET, "ambient/water/water_splash1.wav", 0.3f, 0.6f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        BulletWhizTimer().LevelInitBeforeEntities();
        m_engine.engineSound.ClearEmitted();
        m_engine.globals.curtime = kNow;
        const CEffectData data = Shot(-10.0f, 0);
        FX_TracerWhiz(data.m_vStart, data.m_vOrigin, c.type);
        // A second bullet at the same clock time, as when several pellets pass at once; the timer
        // set by the first keeps it silent.
        FX_TracerWhiz(data.m_vStart, data.m_vOrigin, c.type);
        ASSERT_EQ(SoundCount(), 1);
        EXPECT_EQ(Sounds()[0].sample, c.wave);
        const float next = BulletWhizTimer().NextWhizTime();
        EXPECT_GE(next, kNow + c.pauseLeast - 1e-4f);
        EXPECT_LE(next, kNow + c.pauseMost + 1e-4f);

        // Just inside the shortest possible pause, so it is silent whatever was drawn. The later
        // time is just past the longest, so it sounds whatever was drawn.
        m_engine.globals.curtime = kNow + c.pauseLeast - 0.01f;
        FX_TracerWhiz(data.m_vStart, data.m_vOrigin, c.type);
        EXPECT_EQ(SoundCount(), 1);
        m_engine.globals.curtime = kNow + c.pauseMost + 0.01f;
        FX_TracerWhiz(data.m_vStart, data.m_vOrigin, c.type);
        EXPECT_EQ(SoundCount(), 2);
    }
    // Below 51 dB the whiz falls off at attenuation 4, level 55.
    EXPECT_EQ(Sounds()[1].soundLevel, 55);
}

TEST_F(TracerTest, TracerSoundTakesItsFlagsAsTheTypeAndUnknownTypesLeaveTheTimerAlone) {
    struct Case {
        int32_t flags;
        const char* wave;  // null: silent
    };
    const Case cases[] = {
        {3, nullptr},
        {8, nullptr},
        {0, nullptr},
        {TRACER_TYPE_GUNSHIP, "weapons/fx/nearmiss/bulletltor07.wav"},
        {TRACER_TYPE_STRIDER, "weapons/fx/nearmiss/bulletltor10.wav"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        BulletWhizTimer().LevelInitBeforeEntities();
        m_engine.engineSound.ClearEmitted();
        // This effect reads the flags field as a tracer type and not as a set of bits, and it
        // plays only the sound: the path is long enough for a streak, but none is queued.
        DispatchEffect("TracerSound", Shot(-10.0f, c.flags));
        EXPECT_EQ(List().Count(), 0);
        if (!c.wave) {
            EXPECT_EQ(SoundCount(), 0);
            // A type without a sound must not start a pause, or it would silence a real near miss
            // that came right after it.
            EXPECT_EQ(BulletWhizTimer().NextWhizTime(), 0.0f);
            continue;
        }
        ASSERT_EQ(SoundCount(), 1);
        EXPECT_EQ(Sounds()[0].sample, c.wave);
        EXPECT_EQ(Sounds()[0].soundLevel, 90);
    }
}

TEST_F(TracerTest, AfterALevelChangeTheFirstWhizPlaysAtOnce) {
    const CEffectData data = Shot(-10.0f, 0);
    // The timer stores a moment on the level's clock, not a duration. After this whiz it waits for
    // about 500.1, which a clock starting again at 1 would take over eight minutes to reach.
    m_engine.globals.curtime = 500.0f;
    FX_TracerWhiz(data.m_vStart, data.m_vOrigin, TRACER_TYPE_DEFAULT);
    ASSERT_EQ(SoundCount(), 1);

    // The next level's clock starts again near 0.
    m_engine.globals.curtime = 1.0f;
    FX_TracerWhiz(data.m_vStart, data.m_vOrigin, TRACER_TYPE_DEFAULT);
    EXPECT_EQ(SoundCount(), 1) << "still waiting on the last level's clock";
    BulletWhizTimer().LevelInitBeforeEntities();
    FX_TracerWhiz(data.m_vStart, data.m_vOrigin, TRACER_TYPE_DEFAULT);
    EXPECT_EQ(SoundCount(), 2);
}

TEST_F(TracerTest, AShotThatIsNotANumberOrNeverArrivesNeitherStreaksNorWhizzes) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // NaN fails each ordinary comparison, so a plain check on length or distance can let it
    // through. Infinite and NaN points therefore need their own refusal before a direction is
    // worked out.
    FX_Tracer(Vector(0, 0, 0), Vector(inf, 0, 0), 5000.0f, true);
    FX_Tracer(Vector(nan, 0, 0), Vector(1000, 0, 0), 5000.0f, true);
    // The line's life is a distance divided by the speed, so 0 has no answer and a negative speed
    // gives a negative life. At 1e-6 the division works, but 1000 units would take a billion
    // seconds and the streak would stay in the list.
    FX_Tracer(Vector(-500, 5, -10), Vector(500, 5, -10), 0.0f, false);   // would never arrive
    FX_Tracer(Vector(-500, 5, -10), Vector(500, 5, -10), -10.0f, false);
    FX_Tracer(Vector(-500, 5, -10), Vector(500, 5, -10), 1.0e-6f, false);  // would crawl for ever
    FX_TracerWhiz(Vector(0, nan, 0), Vector(10, 0, 0), TRACER_TYPE_GUNSHIP);
    EXPECT_EQ(List().Count(), 0);
    EXPECT_EQ(SoundCount(), 0);
    // Still at its reset value, so the refused shots have not started a pause either.
    EXPECT_EQ(BulletWhizTimer().NextWhizTime(), 0.0f);
}

// ---------------------------------------------------------------------------
// Materials

TEST_F(TracerTest, TheTracerMaterialsAreHeldFromLevelStartToLevelEnd) {
    host::FakeMaterial* gunship = m_engine.materialSystem.AddMaterial("effects/gunshiptracer");
    host::FakeMaterial* error = m_engine.materialSystem.ErrorMaterial();
    // Taken before the precache runs, because the error material may already be held elsewhere;
    // the test compares with this count and not with zero.
    const int errorRefs = error->References();
    qmtest::SpewCapture quiet;  // the other registrations' missing materials
    Get_ClientEffectPrecacheSystem()->LevelInitBeforeEntities();
    // The sparks' and the dissolve's lists hold the spark material as well.
    EXPECT_EQ(m_spark->References(), 3);
    // The muzzle flashes' list holds the gunship tracer as well.
    EXPECT_EQ(gunship->References(), 2);
    // "effects/bluespark" is missing: the error material is not held.
    EXPECT_EQ(error->References(), errorRefs);
    // Each list has to give back its own reference, so the counts of three and two must both come
    // down to zero, not merely drop by one.
    Get_ClientEffectPrecacheSystem()->LevelShutdownAfterEntities();
    EXPECT_EQ(m_spark->References(), 0);
    EXPECT_EQ(gunship->References(), 0);
}

}  // namespace
