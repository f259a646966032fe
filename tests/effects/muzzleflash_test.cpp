// Muzzle flashes of the local temp-entity manager: which variant each kind
// and view draws, the particles of the player's flashes, the strider's
// light, the other weapons' hand-over to the attached flash, and that the
// player's flashes are left to the manual pass.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "effects/simpleemitter.h"
#include "effects/tempents.h"
#include "effects/trailparticles.h"
#include "entities/c_baseentity.h"
#include "frame/cliententitylist.h"
#include "math/matrix.h"
#include "tests/effects/attachedflash.h"
#include "tests/effects/particlefixture.h"

namespace {

using particletest::AttachedFlash;
using particletest::AttachedFlashes;
using particletest::ParticleTest;

// A gun in the entity list whose attachment 1 sits at kMuzzle, pointing
// along +y.
const Vector kMuzzle(10, 20, 30);
// A yaw of 90 turns forward from +x to +y, so a distance along the barrel shows up in y while x
// and z stay at the muzzle's.
const QAngle kMuzzleAngles(0, 90, 0);

// Stands in for a weapon with a single attachment. The matrix and the pose describe the same
// transform, so an effect may ask for either and land in the same place.
class Gun : public C_BaseEntity {
public:
    // Puts itself in the entity list, which is what lets a handle to it resolve.
    explicit Gun(int32_t entityIndex) {
        index = entityIndex;
        ClientEntityList().AddNetworkableEntity(this, entityIndex);
    }
    bool GetAttachmentMatrix(int32_t attachment, Matrix3x4& matrix) override {
        // Every other number fails, including 0, and the output is left as it was; the strider
        // test uses this for its missing attachments.
        if (attachment != 1) return false;
        QAngle_ToMatrix3x4WithOrigin(kMuzzleAngles, kMuzzle, matrix);
        return true;
    }
    bool GetAttachmentPose(int32_t attachment, Vector& origin, QAngle& angles) override {
        if (attachment != 1) return false;
        origin = kMuzzle;
        angles = kMuzzleAngles;
        return true;
    }
};

// One listed effect with its name copied out. The binding is not owned and is good only until the
// manager removes the effect.
struct Effect {
    std::string name;
    CParticleEffectBinding* binding;
};

// The listed effects, oldest first, but for the shared attached flashes.
std::vector<Effect> Effects() {
    std::vector<Effect> out;
    // EffectAt returns null past the last effect, which ends the loop.
    for (int32_t i = 0; CParticleEffectBinding* b = ParticleMgr()->EffectAt(i); ++i)
        if (!particletest::IsAttachedFlash(b)) out.push_back(Effect{b->GetEffect()->GetEffectName(), b});
    return out;
}

// A binding's simple particles, newest first within each material.
std::vector<SimpleParticle*> ParticlesOf(CParticleEffectBinding* binding) {
    // Room for the manager's whole budget, so no particle is cut off.
    Particle* out[kMaxTotalParticles];
    const int32_t n = binding->GetParticles(kMaxTotalParticles, out);
    std::vector<SimpleParticle*> particles;
    // Valid only for effects made of SimpleParticle. The shotgun's streaks are TrailParticle and
    // are read with their own cast in their test.
    for (int32_t i = 0; i < n; ++i) particles.push_back(static_cast<SimpleParticle*>(out[i]));
    return particles;
}

// Adds a recording engine-effects interface, for the lights, and a gun to fire from.
class MuzzleFlashTest : public ParticleTest {
protected:
    static constexpr int32_t kGunIndex = 5;

    void SetUp() override {
        ParticleTest::SetUp();
        g_pEngineEffects = &m_engine.engineEffects;
    }
    void TearDown() override {
        // The light switch is global and one test turns it off, so it is put back for the tests
        // that follow.
        muzzleflash_light.ResetToDefault();
        // The effects go while the engine-effects pointer is still set.
        ParticleMgr()->RemoveAllEffects();
        g_pEngineEffects = nullptr;
        ParticleTest::TearDown();
    }
    EHandle GunHandle() { return m_gun.GetOwnHandle(); }

    // Constructed before SetUp runs and destroyed after TearDown, so handles to it resolve for the
    // whole test.
    Gun m_gun{kGunIndex};
};

TEST_F(MuzzleFlashTest, EachKindAndViewDrawsItsVariant) {
    // The NPC shotgun's embers come on a draw of 0; pinned off here.
    struct Case {
        int32_t kind;
        bool firstPerson;
        const char* effect;      // the one effect made, or null
        int32_t particles;       // -1: any
        bool byHand;             // left to the manual pass
        float attachedScale;     // 0: no attached flash
        bool attachedOneFrame;
    };
    // Third person mostly hands over to the attached flash, and kind 1 makes both that and an
    // effect of its own. Kind 5 in third person is the one row with a full effect left in the
    // scene and no attached flash. Kinds 0, 3 and 8 draw nothing by this route.
    const Case cases[] = {
        {1, true, "MuzzleFlash_Shotgun_Player", 5, true, 0.0f, false},
        {1, false, "MuzzleFlash_Shotgun_NPC", -1, false, 0.75f, false},
        {2, true, "MuzzleFlash", 5, true, 0.0f, false},
        {2, false, nullptr, 0, false, 1.0f, true},
        {4, true, "MuzzleFlash_Pistol_Player", -1, true, 0.0f, false},
        {4, false, nullptr, 0, false, 0.5f, true},
        {5, true, "MuzzleFlash", 6, true, 0.0f, false},
        {5, false, "MuzzleFlash_Strider", 21, false, 0.0f, false},
        {6, true, "MuzzleFlash_357_Player", 6, true, 0.0f, false},
        {6, false, nullptr, 0, false, 0.0f, false},
        {7, true, nullptr, 0, false, 0.0f, false},
        {7, false, nullptr, 0, false, 1.5f, false},
        {0, true, nullptr, 0, false, 0.0f, false},
        {3, true, nullptr, 0, false, 0.0f, false},
        {3, false, nullptr, 0, false, 0.0f, false},
        {8, false, nullptr, 0, false, 0.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << (c.firstPerson ? " first person" : " third person"));
        ParticleMgr()->RemoveAllEffects();
        // Draws left unused by the previous row would otherwise feed this one.
        m_engine.random.ClearQueue();
        // The attached flash draws its integers before the ember choice is made, so they must be
        // queued in that order.
        if (c.kind == 1 && !c.firstPerson) {
            particletest::QueueAttachedFlashInts(m_engine.random);
            m_engine.random.QueueInt(1);  // no embers
        }
        g_pTempEnts->MuzzleFlashFromAttachment(c.kind, GunHandle(), 1, c.firstPerson);

        const std::vector<Effect> effects = Effects();
        if (!c.effect) {
            EXPECT_TRUE(effects.empty());
        } else {
            ASSERT_EQ(effects.size(), 1u);
            EXPECT_EQ(effects[0].name, c.effect);
            // Rows with -1 have a random count and are checked by name only.
            if (c.particles >= 0) {
                EXPECT_EQ(effects[0].binding->GetLiveParticleCount(), c.particles);
            }
            EXPECT_EQ(effects[0].binding->HasFlag(FLAGS_DRAW_MANUALLY), c.byHand);
            // A flash left to the manual pass must not ask to be drawn in the scene as well, or it
            // would appear twice.
            EXPECT_EQ(effects[0].binding->WantsToDraw(), !c.byHand);
        }
        const std::vector<AttachedFlash> attached = AttachedFlashes();
        // A scale of 0 in the table means that no attached flash may exist.
        ASSERT_EQ(attached.size(), c.attachedScale > 0.0f ? 1u : 0u);
        if (!attached.empty()) {
            const AttachedFlash& r = attached[0];
            EXPECT_FLOAT_EQ(r.scale, c.attachedScale);
            EXPECT_EQ(r.oneFrame, c.attachedOneFrame);
            EXPECT_EQ(r.attachment, 1);
            EXPECT_EQ(r.entity, GunHandle());
            Particle* out[8];
            // The loop below reads all eight slots, so an attached flash has to hold at least
            // eight particles.
            r.binding->GetParticles(8, out);
            for (Particle* p : out) {
                const SimpleParticle* sprite = static_cast<SimpleParticle*>(p);
                // The bitwise AND is 255 only if each of the three channels is 255.
                EXPECT_EQ(sprite->m_uchColor[0] & sprite->m_uchColor[1] & sprite->m_uchColor[2], 255) << "white";
            }
        }
    }
}

TEST_F(MuzzleFlashTest, AFlashAtATransformFollowsTheFirstAttachmentAndTakesThreeAsThePistol) {
    struct Case {
        int32_t kind;
        bool firstPerson;
        const char* effect;
        float attachedScale;
    };
    // The kinds differ here from the attachment route: 3 counts as the pistol in both views, while
    // 6 in first person and 7 in third person, which draw something there, draw nothing.
    const Case cases[] = {
        {1, true, "MuzzleFlash_Shotgun_Player", 0.0f}, {2, true, "MuzzleFlash", 0.0f},
        {3, true, "MuzzleFlash_Pistol_Player", 0.0f},  {4, true, "MuzzleFlash_Pistol_Player", 0.0f},
        {5, false, "MuzzleFlash_Strider", 0.0f},       {3, false, nullptr, 0.5f},
        {2, false, nullptr, 1.0f},                     {6, true, nullptr, 0.0f},
        {7, false, nullptr, 0.0f},                     {0, false, nullptr, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << (c.firstPerson ? " first person" : " third person"));
        ParticleMgr()->RemoveAllEffects();
        // The transform given is not where the flash goes.
        g_pTempEnts->MuzzleFlashAt(Vector(900, 900, 900), QAngle(45, 0, 0), c.kind, GunHandle(), c.firstPerson);
        const std::vector<Effect> effects = Effects();
        ASSERT_EQ(effects.size(), c.effect ? 1u : 0u);
        if (c.effect) {
            EXPECT_EQ(effects[0].name, c.effect);
        }
        const std::vector<AttachedFlash> attached = AttachedFlashes();
        ASSERT_EQ(attached.size(), c.attachedScale > 0.0f ? 1u : 0u);
        if (!attached.empty()) {
            EXPECT_FLOAT_EQ(attached[0].scale, c.attachedScale);
            // The call names no attachment, and the flash goes to number 1.
            EXPECT_EQ(attached[0].attachment, 1);
        }
    }
    // A world-space player flash sits along the attachment, not the transform.
    ParticleMgr()->RemoveAllEffects();
    g_pTempEnts->MuzzleFlashAt(Vector(900, 900, 900), QAngle(), 1, GunHandle(), true);
    // The position given is 900 units off on each axis, so particles near the muzzle can only come
    // from the attachment.
    for (SimpleParticle* p : ParticlesOf(Effects().at(0).binding)) {
        EXPECT_NEAR(p->m_Pos.x, kMuzzle.x, 1e-3f);
        EXPECT_NEAR(p->m_Pos.z, kMuzzle.z, 1e-3f);
        // Each sprite lies ahead of the muzzle along +y, none on it.
        EXPECT_GT(p->m_Pos.y, kMuzzle.y);
    }
}

TEST_F(MuzzleFlashTest, ThePlayersSmgFlashIsFiveShrinkingSpritesInTheAttachmentsSpace) {
    // Scale 1.5, then each particle's size draw 6; materials 1, blue 255
    // (200 + 55), roll 90.
    m_engine.random.QueueFloat(1.5f);
    for (int32_t i = 0; i < 5; ++i) {
        m_engine.random.QueueFloat(6.0f);
        m_engine.random.QueueInt(1);
        // Added to a base of 200, this brings blue to full, so the colour checks below can expect
        // pure white.
        m_engine.random.QueueInt(55);
        m_engine.random.QueueInt(90);
    }
    g_pTempEnts->MuzzleFlashFromAttachment(2, GunHandle(), 1, true);
    const std::vector<Effect> effects = Effects();
    ASSERT_EQ(effects.size(), 1u);
    std::vector<SimpleParticle*> particles = ParticlesOf(effects[0].binding);
    ASSERT_EQ(particles.size(), 5u);
    // Newest first: the fifth is the furthest out and the smallest.
    const float expectedX[] = {60.0f, 48.0f, 36.0f, 24.0f, 12.0f};
    // For the fifth sprite 1.5 x 6 x 3 / 6 = 4.5 is stored as 4; for the first, 1.5 x 6 x 7 / 6 =
    // 10.5 becomes 10.
    const uint8_t expectedSize[] = {4, 6, 7, 9, 10};  // 1.5 x 6 x (7..3) / 6, truncated
    for (size_t k = 0; k < particles.size(); ++k) {
        SCOPED_TRACE(k);
        const SimpleParticle* p = particles[k];
        // Sprites are 8 x 1.5 = 12 apart along +x, the attachment's own forward axis. The gun's
        // world position does not enter, because the particles are kept in the attachment's space.
        EXPECT_FLOAT_EQ(p->m_Pos.x, expectedX[k]);
        EXPECT_EQ(p->m_Pos.y, 0.0f);
        EXPECT_EQ(p->m_uchStartSize, expectedSize[k]);
        // Equal to the start size: the shrinking runs from sprite to sprite, not over a sprite's
        // life.
        EXPECT_EQ(p->m_uchEndSize, expectedSize[k]);
        EXPECT_FLOAT_EQ(p->m_flDieTime, 0.025f);
        EXPECT_EQ(p->m_flLifetime, 0.0f);
        EXPECT_EQ(p->m_uchColor[0], 255);
        EXPECT_EQ(p->m_uchColor[1], 255);
        EXPECT_EQ(p->m_uchColor[2], 255);
        EXPECT_EQ(p->m_uchStartAlpha, 255);
        EXPECT_EQ(p->m_uchEndAlpha, 255);
        EXPECT_EQ(p->m_flRoll, 90.0f);
        EXPECT_EQ(p->m_vecVelocity, Vector());
    }
}

TEST_F(MuzzleFlashTest, TheRevolverPuffsSmokeAheadOfItsFlash) {
    // Smoke: die 0.75, speed 32, grey 210, alpha 100, size 3, roll 0, roll
    // delta 0.25. Then scale 1.25 and the five flash sprites.
    m_engine.random.QueueFloat(0.75f);
    m_engine.random.QueueFloat(32.0f);
    m_engine.random.QueueInt(210);
    m_engine.random.QueueInt(100);
    m_engine.random.QueueInt(3);
    m_engine.random.QueueInt(0);
    m_engine.random.QueueFloat(0.25f);
    m_engine.random.QueueFloat(1.25f);
    g_pTempEnts->MuzzleFlashFromAttachment(6, GunHandle(), 1, true);
    const std::vector<Effect> effects = Effects();
    ASSERT_EQ(effects.size(), 1u);
    CParticleEffectBinding* binding = effects[0].binding;
    // This flash lives in world space, so its bounds are a box of 4 units around the muzzle.
    EXPECT_EQ(binding->BoundsMin(), kMuzzle - Vector(4, 4, 4));
    EXPECT_EQ(binding->BoundsMax(), kMuzzle + Vector(4, 4, 4));
    std::vector<SimpleParticle*> particles = ParticlesOf(binding);
    ASSERT_EQ(particles.size(), 6u);
    const SimpleParticle* smoke = nullptr;
    // Only the smoke fades out to alpha 0, which picks it out without relying on the particle
    // order.
    for (SimpleParticle* p : particles)
        if (p->m_uchEndAlpha == 0) smoke = p;
    ASSERT_NE(smoke, nullptr);
    // The puff starts 8 units ahead of the muzzle and drifts on in the same direction.
    EXPECT_NEAR(smoke->m_Pos.y, kMuzzle.y + 8.0f, 1e-3f);
    EXPECT_NEAR(smoke->m_vecVelocity.y, 32.0f, 1e-3f);
    EXPECT_FLOAT_EQ(smoke->m_flDieTime, 0.75f);
    EXPECT_EQ(smoke->m_uchColor[0], 210);
    EXPECT_EQ(smoke->m_uchColor[2], 210);
    EXPECT_EQ(smoke->m_uchStartAlpha, 100);
    EXPECT_EQ(smoke->m_uchStartSize, 3);
    // Eight times the start size of 3.
    EXPECT_EQ(smoke->m_uchEndSize, 24);
    EXPECT_FLOAT_EQ(smoke->m_flRollDelta, 0.25f);
    for (SimpleParticle* p : particles) {
        if (p == smoke) continue;
        EXPECT_FLOAT_EQ(p->m_flDieTime, 0.01f);
        // Spaced 1.25 x 8 along the muzzle's +y.
        const float steps = (p->m_Pos.y - kMuzzle.y) / 10.0f;
        // At 10 units a step, a sprite 30 units out gives exactly 3. Testing for a whole number
        // from 1 to 5 leaves the order open, and the margins absorb the rounding of the rotated
        // axis.
        EXPECT_NEAR(steps, std::round(steps), 1e-3f);
        EXPECT_GE(steps, 0.999f);
        EXPECT_LE(steps, 5.001f);
    }
}

TEST_F(MuzzleFlashTest, TheStridersLightNeedsTheSwitchAndAResolvableAttachment) {
    // A clock other than zero shows that the light's end is an absolute time: 3 + 0.05.
    m_engine.globals.curtime = 3.0f;
    g_pTempEnts->MuzzleFlashFromAttachment(5, GunHandle(), 1, false);
    // The light is keyed by the gun's entity index plus a fixed offset, so the lookup needs both.
    const dlight_t* light = m_engine.engineEffects.Find(kGunIndex + 0x40000000);
    ASSERT_NE(light, nullptr);
    EXPECT_EQ(light->origin, kMuzzle);
    EXPECT_EQ(light->r, 64);
    EXPECT_EQ(light->g, 128);
    EXPECT_EQ(light->b, 255);
    EXPECT_EQ(light->exponent, 5);
    EXPECT_GE(light->radius, 32.0f);
    EXPECT_LE(light->radius, 128.0f);
    // The radius is random, so the decay is checked against it: a radius of 50 would decay at
    // 1000.
    EXPECT_FLOAT_EQ(light->decay, 20.0f * light->radius);
    EXPECT_FLOAT_EQ(light->die, 3.05f);

    // Off, an attachment the gun lacks, attachment 0, or a gun that is gone:
    // the particles still fly but no light.
    struct Case {
        const char* what;
        bool lightOn;
        int32_t attachment;
        bool gone;
    };
    const Case cases[] = {{"switched off", false, 1, false},
                          {"no such attachment", true, 2, false},
                          {"attachment 0", true, 0, false},
                          {"gone", true, 1, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Forgets the lights of earlier cases, so that the list holds only what this shot
        // allocates.
        m_engine.engineEffects.Forget();
        ParticleMgr()->RemoveAllEffects();
        // Set in each case, since the first one turns it off and the rest need it on to fail for
        // their own reason.
        muzzleflash_light.SetIntValue(c.lightOn ? 1 : 0);
        // An empty handle resolves to no entity.
        const EHandle handle = c.gone ? EHandle() : GunHandle();
        g_pTempEnts->MuzzleFlashFromAttachment(5, handle, c.attachment, false);
        EXPECT_TRUE(m_engine.engineEffects.Allocations().empty());
        // The particles do not depend on the light: the strider effect is made in all four cases.
        EXPECT_EQ(Effects().size(), 1u);
    }
}

TEST_F(MuzzleFlashTest, AnUnresolvableShotgunDrawsOnlyTheAttachedFlash) {
    // The attached flash is made even for an empty handle, but the streaks need a muzzle to start
    // from, so no effect is listed.
    g_pTempEnts->MuzzleFlashFromAttachment(1, EHandle(), 1, false);
    EXPECT_EQ(AttachedFlashes().size(), 1u);
    EXPECT_TRUE(Effects().empty());
    ParticleMgr()->RemoveAllEffects();

    // Resolvable, with embers: straight, fading streaks ahead of the muzzle.
    particletest::QueueAttachedFlashInts(m_engine.random);
    // Zero means embers, as against the 1 queued in the table test; the next draw is their number.
    m_engine.random.QueueInt(0);  // embers
    m_engine.random.QueueInt(2);  // two of them
    g_pTempEnts->MuzzleFlashFromAttachment(1, GunHandle(), 1, false);
    const std::vector<Effect> effects = Effects();
    // Embers come first because they are created before the streaks and the list runs from oldest
    // to newest.
    ASSERT_EQ(effects.size(), 2u);
    EXPECT_EQ(effects[0].name, "muzzle_embers");
    EXPECT_EQ(effects[0].binding->GetLiveParticleCount(), 2);
    EXPECT_EQ(effects[1].name, "MuzzleFlash_Shotgun_NPC");
    // Going from the effect to its concrete class is valid here because the name checked above
    // identifies the streaks.
    auto* streaks = static_cast<CTrailParticles*>(effects[1].binding->GetEffect());
    EXPECT_EQ(streaks->GetFlags() & TRAIL_FLAG_FADE_OUT, TRAIL_FLAG_FADE_OUT);
    // Without gravity the streaks fly straight.
    EXPECT_EQ(streaks->m_ParticleCollision.GetGravity(), 0.0f);
    const int32_t count = effects[1].binding->GetLiveParticleCount();
    EXPECT_GE(count, 4);
    EXPECT_LE(count, 8);
    // Eight is the most streaks a shot makes, as checked just above, so none is cut off.
    Particle* out[8];
    const int32_t n = effects[1].binding->GetParticles(8, out);
    for (int32_t i = 0; i < n; ++i) {
        // This cast leaves the address as it is, so it relies on the Particle part lying at the
        // start of TrailParticle.
        const TrailParticle* t = reinterpret_cast<TrailParticle*>(out[i]);
        // Nothing has been simulated yet, so each streak still sits exactly on the muzzle.
        EXPECT_EQ(t->m_Pos, kMuzzle);
        EXPECT_FLOAT_EQ(t->m_flWidth, 0.05f);
        EXPECT_EQ(t->m_color[1], 242);
        EXPECT_GE(t->m_flDieTime, 0.1f);
        EXPECT_LE(t->m_flDieTime, 0.2f);
    }
}

// Covers the three ways a flash can be drawn: by hand in the view model's space, by hand in world
// space, and in the scene with everything else.
TEST_F(MuzzleFlashTest, PlayerFlashesLeaveTheLeafSystemForTheManualPass) {
    g_pTempEnts->MuzzleFlashFromAttachment(2, GunHandle(), 1, true);  // attached to the view model
    g_pTempEnts->MuzzleFlashFromAttachment(6, GunHandle(), 1, true);  // world space
    g_pTempEnts->MuzzleFlashFromAttachment(5, GunHandle(), 1, false);  // the strider's stays in the scene
    const std::vector<Effect> effects = Effects();
    ASSERT_EQ(effects.size(), 3u);
    // An invalid handle means the leaf system does not know the effect, so the ordinary scene pass
    // cannot pick it up.
    EXPECT_EQ(effects[0].binding->LeafHandleRef(), INVALID_CLIENT_RENDER_HANDLE);
    EXPECT_EQ(effects[1].binding->LeafHandleRef(), INVALID_CLIENT_RENDER_HANDLE);
    EXPECT_NE(effects[2].binding->LeafHandleRef(), INVALID_CLIENT_RENDER_HANDLE);

    // One call for each of the two effects that the manual pass is going to draw.
    NextDrawSorts(false);
    NextDrawSorts(false);
    ParticleMgr()->DrawManualEffects();
    EXPECT_TRUE(effects[0].binding->HasFlag(FLAGS_DRAWN));
    EXPECT_TRUE(effects[1].binding->HasFlag(FLAGS_DRAWN));
    // The strider's flash must be skipped here, since the scene draws it.
    EXPECT_FALSE(effects[2].binding->HasFlag(FLAGS_DRAWN));
}

}  // namespace
