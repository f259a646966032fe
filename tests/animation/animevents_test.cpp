// Animation events of an animated entity: which events a frame's cycle
// fires, what each id does, muzzle-flash words and the muzzle light.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "animation/c_baseanimating.h"
#include "animation/studio.h"
#include "effects/c_localtempentity.h"
#include "effects/dispatcheffect.h"
#include "effects/effectsclient.h"
#include "effects/particlemgr.h"
#include "effects/trailparticles.h"
#include "support/effectparticles.h"
#include "effects/tempents.h"
#include "engine/physics.h"
#include "entities/c_baseplayer.h"
#include "entities/physics.h"
#include "frame/clienteffectprecache.h"
#include "frame/engineinterfaces.h"
#include "host/fakematerialsystem.h"
#include "host/fakeengine.h"
#include "host/footstepsurfaces.h"
#include "lattice/libconnect.h"
#include "render/viewrender.h"
#include "render/viewvectors.h"
#include "tests/effects/attachedflash.h"
#include "tests/entities/enginebinding.h"
#include "tests/host/studiobuilder.h"
#include "tests/support/effectcatcher.h"

namespace {

// Places the current view pass at an origin, as a view pass would, and
// leaves the records marked invalid the way the pass's end does.
void PlaceCurrentView(const Vector& origin) {
    View_SetupCurrentView(origin, QAngle(), 0);
    View_SetCurrentViewValid(false);
}

using namespace studiotest;

enum : int32_t { kLoop = 0, kOther = 1 };

// "events.mdl": one bone; attachments "muzzle" (10 forward), "eject" (5 to
// the left) and "LeftFoot"; a looping sequence with client events at 0,
// 0.05, 0.5, 0.95 and 1 (and a server event at 0.6), and a second sequence
// with events at 0 and 0.3.
StudioModelBuilder EventsModel() {
    StudioModelBuilder m = RagdollModel(1);
    m.Sequence(0).events = {{0.0f, 5100, 0, "loop 0", ""},     {0.05f, 5100, 0, "loop 0.05", ""},
                            {0.5f, 5100, 0, "loop 0.5", ""},   {0.6f, 100, 0, "server 0.6", ""},
                            {0.95f, 5100, 0, "loop 0.95", ""}, {1.0f, 5100, 0, "loop 1", ""}};
    SequenceDesc other = m.Sequence(0);
    other.label = "other";
    other.events = {{0.0f, 5100, 0, "other 0", ""}, {0.3f, 5100, 0, "other 0.3", ""}};
    m.AddSequence(other);
    AttachmentDesc muzzle;
    muzzle.name = "muzzle";
    muzzle.local[0][3] = 10.0f;
    m.AddAttachment(muzzle);
    AttachmentDesc eject;
    eject.name = "eject";
    eject.local[1][3] = 5.0f;
    m.AddAttachment(eject);
    AttachmentDesc foot;
    foot.name = "LeftFoot";
    m.AddAttachment(foot);
    return m;
}

// Drawn as a view model would be, so its events run without the leaf
// system; records the events the pass fires, or lets them through.
class EventEntity : public C_BaseAnimating {
public:
    bool IsViewModelEntity() override { return viewModel; }
    void HandleAnimEvent(const Vector& origin, const QAngle& angles, int32_t event,
                         const char* options) override {
        fired.push_back(options);
        if (passThrough) C_BaseAnimating::HandleAnimEvent(origin, angles, event, options);
    }
    bool viewModel = true;
    bool passThrough = false;
    std::vector<std::string> fired;
};

class AnimEventsTest : public ::testing::Test {
protected:
    void SetUp() override {
        Studio_ForgetModelChecks();
        qmtest::BindEngineInterfaces(engine);
        g_pEngineEffects = &engine.engineEffects;
        engine.globals.curtime = 5.0f;
        C_BaseAnimating::SetBoneAccess(true, false);
        C_BaseAnimating::BumpBoneSetupCounter();
        BuiltModel built = EventsModel().Build();
        m_model =
            engine.modelInfo.Studio().Register("events.mdl", std::move(built.bytes), std::move(built.blocks));
        e.SetModelIndex(m_model);
        e.m_nSequence = kLoop;
        e.index = 7;
        hdr = e.GetStudioHeader();
        ASSERT_NE(hdr, nullptr);
        ParticleMgr()->Init(kMaxTotalParticles, &engine.materialSystem);
        // Effects fired at an origin reach only a local player.
        C_BasePlayer::SetLocalPlayer(&m_viewer);
    }
    void TearDown() override {
        ParticleMgr()->Term();
        C_BasePlayer::SetLocalPlayer(nullptr);
        C_BaseAnimating::SetBoneAccess(false, false);
        g_pEngineEffects = nullptr;
        muzzleflash_light.ResetToDefault();
        qmtest::UnbindEngineInterfaces();
        Studio_ForgetModelChecks();
    }

    std::vector<std::string> Pass(float cycle) {
        e.fired.clear();
        e.m_flCycle = cycle;
        e.RunAnimationEvents(hdr);
        return e.fired;
    }

    host::FakeEngine engine;
    int32_t m_model = 0;
    EventEntity e;
    CStudioHeader* hdr = nullptr;
    C_BasePlayer m_viewer;
    // The event code keeps 127 characters of a name.
    const std::string m_cutName = std::string(127, 'n');
    EffectCatcher m_effects{"Sparkle", "Smoke", m_cutName.c_str()};
};

using Fired = std::vector<std::string>;

TEST_F(AnimEventsTest, TheCyclePassedSinceTheLastFrameFires) {
    // A new sequence fires only what sits at cycle 0.
    EXPECT_EQ(Pass(0.4f), Fired{"loop 0"});
    EXPECT_EQ(e.m_flPrevEventCycle, 0.0f);
    EXPECT_EQ(Pass(0.5f), (Fired{"loop 0.05", "loop 0.5"}));
    EXPECT_EQ(Pass(0.5f), Fired{}) << "the same cycle fires nothing";
    // Going back by up to half a turn is a correction: nothing, and the last
    // cycle stays.
    EXPECT_EQ(Pass(0.3f), Fired{});
    EXPECT_EQ(e.m_flPrevEventCycle, 0.5f);
    EXPECT_EQ(Pass(0.9f), Fired{});
    // A loop from 0.9 to 0.1: the end of the turn, then its start.
    EXPECT_EQ(Pass(0.1f), (Fired{"loop 0.95", "loop 1", "loop 0", "loop 0.05"}));
    EXPECT_EQ(e.m_flPrevEventCycle, 0.1f);
}

TEST_F(AnimEventsTest, ASequenceChangeOrAResetStartsOver) {
    Pass(0.4f);
    Pass(0.8f);
    e.m_nSequence = kOther;
    EXPECT_EQ(Pass(0.5f), Fired{"other 0"});
    EXPECT_EQ(Pass(0.5f), Fired{"other 0.3"}) << "the first pass of a sequence counts as cycle 0";

    e.m_nResetEventsParity = (e.m_nResetEventsParity + 1) & 7;
    EXPECT_EQ(Pass(0.9f), Fired{"other 0"});
}

TEST_F(AnimEventsTest, AnEntityOutsideTheLeafSystemFiresNothing) {
    e.TakeOutOfLeafSystem();
    e.viewModel = false;
    EXPECT_EQ(Pass(0.5f), Fired{});
    e.m_nSequence = -1;
    e.viewModel = true;
    EXPECT_EQ(Pass(0.5f), Fired{});
}

// ---- Event ids -------------------------------------------------------------------

TEST_F(AnimEventsTest, EffectsAttachToTheNamedAttachment) {
    e.passThrough = true;
    e.HandleAnimEvent(Vector(), QAngle(), 20, "Sparkle 2 5");
    ASSERT_EQ(m_effects.Count(), 1);
    const EffectCatcher::Call* r = m_effects.Last();
    EXPECT_EQ(r->name, "Sparkle");
    EXPECT_EQ(r->data.m_nAttachmentIndex, 3);
    EXPECT_EQ(r->data.m_fFlags, 5);
    Vector origin;
    QAngle angles;
    e.GetAttachmentTransform(2, origin, angles);
    EXPECT_EQ(r->data.m_vOrigin, origin);

    // Attachment numbers outside 1..3, however written, name nothing.
    for (const char* options : {"Sparkle 4 5", "Sparkle 0 5", "Sparkle -1 5", "Sparkle 99999999999999 1",
                                "Sparkle -99999999999999 1", "Sparkle", ""}) {
        e.HandleAnimEvent(Vector(), QAngle(), 20, options);
        EXPECT_EQ(m_effects.Count(), 1) << options;
    }

    // A name far past its buffer reaches the dispatcher cut, never overrun.
    const std::string longName(300, 'n');
    e.HandleAnimEvent(Vector(), QAngle(), 20, (longName + " 1 0").c_str());
    ASSERT_EQ(m_effects.Count(), 2);
    EXPECT_EQ(m_effects.Last()->name, m_cutName);
}

TEST_F(AnimEventsTest, NamedEffectsAndMuzzleFlashesNeedTheirAttachment) {
    e.passThrough = true;
    e.HandleAnimEvent(Vector(), QAngle(), 9011, "Smoke");  // attachment 2
    e.HandleAnimEvent(Vector(), QAngle(), 9031, "Smoke");  // attachment 4: none
    ASSERT_EQ(m_effects.Count(), 1);
    EXPECT_EQ(m_effects.Last()->data.m_nAttachmentIndex, 2);

    e.HandleAnimEvent(Vector(), QAngle(), 5011, "3");
    e.HandleAnimEvent(Vector(), QAngle(), 5023, "1");
    e.HandleAnimEvent(Vector(), QAngle(), 5033, "1");  // attachment 4: none
    // Only the third-person shotgun flash hands over to the attached flash,
    // on the first attachment whatever the event's.
    ASSERT_EQ(particletest::AttachedFlashes().size(), 1u);
    EXPECT_EQ(particletest::AttachedFlashes()[0].scale, 0.75f);
    EXPECT_EQ(particletest::AttachedFlashes()[0].attachment, 1);

    // Brass needs the view near the entity and an "eject" attachment 2.
    g_pTempEnts->LevelInit();
    PlaceCurrentView(Vector(1000, 0, 0));
    e.HandleAnimEvent(Vector(), QAngle(), 6001, "2");
    EXPECT_EQ(TempEnts().ActiveCount(), 0);
    PlaceCurrentView(Vector(100, 0, 0));
    e.HandleAnimEvent(Vector(), QAngle(), 6001, "2");
    ASSERT_EQ(TempEnts().ActiveCount(), 1);
    EXPECT_EQ(TempEnts().ActiveAt(0)->GetModel(), TempEnts().ShellModel(2)) << "shell type 2 from the options";
    // The level's models belong to this engine: forget them with the shell.
    g_pTempEnts->Init();
    PlaceCurrentView(Vector());

    // Sparks go through the effects interface, which draws only for a
    // local player.
    ParticleMgr()->RemoveAllEffects();
    // Magnitude 12 from the options: 288..576 first streaks living 12..24 s;
    // width factor 1: lengths 0.02..0.05.
    e.HandleAnimEvent(Vector(), QAngle(), 5002, "12");
    const std::vector<CParticleEffectBinding*> sparks = effecttest::EffectsNamed("FX_ElectricSpark 1");
    ASSERT_EQ(sparks.size(), 1u);
    const std::vector<Particle*> streaks = effecttest::ParticlesOf(sparks[0]);
    EXPECT_GE(streaks.size(), 288u);
    EXPECT_LE(streaks.size(), 576u);
    for (Particle* p : streaks) {
        const TrailParticle* t = static_cast<TrailParticle*>(p);
        ASSERT_GE(t->m_flDieTime, 12.0f);
        ASSERT_LE(t->m_flDieTime, 24.0f);
        ASSERT_GE(t->m_flLength, 0.02f - 1e-6f);
        ASSERT_LE(t->m_flLength, 0.05f + 1e-6f);
    }

    // Ids of nothing and the server's own do nothing.
    for (int32_t id : {16, 18, 19, 5005, 9002, 9101, 0, -1}) e.HandleAnimEvent(Vector(), QAngle(), id, "1");
    EXPECT_TRUE(particletest::AttachedFlashes().empty());
    EXPECT_EQ(m_effects.Count(), 1);
}

TEST_F(AnimEventsTest, MuzzleWordsNameTheirKinds) {
    e.passThrough = true;
    // Seen from outside, the kinds that hand over to the attached flash show
    // their scale there; the strider (COMBINE), 357 and unknown kinds do not.
    struct Case {
        const char* options;
        bool made;
        float attachedScale;  // 0: no attached flash
        int32_t attachment;
    } cases[] = {
        {"COMBINE muzzle", true, 0.0f, 1},    {"smg1 eject", true, 1.0f, 2}, {"Pistol muzzle", true, 0.5f, 1},
        {"SHOTGUN LeftFoot", true, 0.75f, 3}, {"357 muzzle", true, 0.0f, 1}, {"rpg muzzle", true, 1.5f, 1},
        {"AR2 muzzle", true, 0.0f, 1},  // an unknown word: kind 0
        {"SMG1 nowhere", false, 0.0f, 0},     {"SMG1", false, 0.0f, 0},      {"", false, 0.0f, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        ParticleMgr()->RemoveAllEffects();
        EXPECT_EQ(e.MuzzleFlashFromOptions(c.options, false), c.made);
        const std::vector<particletest::AttachedFlash> attached = particletest::AttachedFlashes();
        ASSERT_EQ(attached.size(), c.attachedScale > 0.0f ? 1u : 0u);
        if (attached.empty()) continue;
        EXPECT_EQ(attached[0].scale, c.attachedScale);
        EXPECT_EQ(attached[0].attachment, c.attachment);
    }
    // The first-person event draws the player's own flash, not the
    // attached one.
    ParticleMgr()->RemoveAllEffects();
    e.HandleAnimEvent(Vector(), QAngle(), 21, "SMG1 muzzle");
    EXPECT_TRUE(particletest::AttachedFlashes().empty());
    e.HandleAnimEvent(Vector(), QAngle(), 22, "SMG1 muzzle");
    EXPECT_EQ(particletest::AttachedFlashes().size(), 1u);
}

TEST_F(AnimEventsTest, SurfaceStepsSoundTheGroundUnderTheFoot) {
    e.passThrough = true;
    g_pEngineTrace = &engine.trace;
    g_pEngineSound = &engine.engineSound;
    g_pSoundEmitter = &engine.soundEmitter;
    g_pPhysicsSurfaceProps = &engine.physicsSurfaceProps;
    const host::FootstepSurfaces steps =
        host::AddFootstepSurfaces(engine.physicsSurfaceProps, engine.soundEmitter);
    C_BaseEntity ground;
    const auto box = engine.trace.AddEntityBox(&ground, Vector(-64, -64, -100), Vector(64, 64, -40), 1);
    engine.trace.SetSurface(box, static_cast<int16_t>(steps.dirt));

    // 40 below the foot: within the 48-unit trace, the dirt's left step (a
    // script sound: its script's volume is what the engine gets).
    e.HandleAnimEvent(Vector(), QAngle(), 6006, "");
    ASSERT_EQ(engine.engineSound.Emitted().size(), 1u);
    EXPECT_EQ(engine.engineSound.Emitted()[0].sample, "player/footsteps/dirt1.wav");
    e.HandleAnimEvent(Vector(), QAngle(), 6009, "");
    ASSERT_EQ(engine.engineSound.Emitted().size(), 1u) << "the right foot: no attachment, no sound";
    e.HandleAnimEvent(Vector(), QAngle(), 6008, "");
    ASSERT_EQ(engine.engineSound.Emitted().size(), 2u);
    EXPECT_EQ(engine.engineSound.Emitted()[1].sample, "player/footsteps/dirt1.wav");

    // Ground further down than the trace reaches sounds nothing.
    engine.trace.RemoveBoxesOf(&ground);
    engine.trace.AddEntityBox(&ground, Vector(-64, -64, -100), Vector(64, 64, -60), 1);
    e.HandleAnimEvent(Vector(), QAngle(), 6008, "");
    EXPECT_EQ(engine.engineSound.Emitted().size(), 2u);
    engine.trace.RemoveBoxesOf(&ground);
    g_pPhysicsSurfaceProps = nullptr;
    g_pSoundEmitter = nullptr;
    g_pEngineSound = nullptr;
    g_pEngineTrace = nullptr;
}

TEST(Footsteps, RunningStartsAboveOneHundredAndFiftyUnits) {
    struct Case {
        Vector velocity;
        bool left;
        const char* format;
    } cases[] = {
        {Vector(150, 0, 0), true, "%s.FootstepLeft"},
        {Vector(90, 120, 500), false, "%s.FootstepRight"},  // exactly 150 along the ground
        {Vector(150.01f, 0, 0), true, "%s.RunFootstepLeft"},
        {Vector(0, -151, 0), false, "%s.RunFootstepRight"},
        {Vector(0, 0, 1000), true, "%s.FootstepLeft"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(FootstepSoundFormat(c.left, c.velocity), c.format) << c.velocity.x;
}

// ---- The muzzle light --------------------------------------------------------------

TEST_F(AnimEventsTest, AParityChangeLightsTheMuzzleOnce) {
    Pass(0.1f);
    EXPECT_TRUE(engine.engineEffects.Allocations().empty());
    e.BumpMuzzleFlashParity();
    Pass(0.2f);
    Pass(0.3f);
    ASSERT_EQ(engine.engineEffects.Allocations().size(), 1u);
    const dlight_t* light = engine.engineEffects.Find(7 + 0x40000000);
    ASSERT_NE(light, nullptr);
    EXPECT_GE(light->radius, 32.0f);
    EXPECT_LE(light->radius, 64.0f);
    EXPECT_EQ(light->radius, static_cast<float>(static_cast<int32_t>(light->radius)));
    EXPECT_EQ(light->decay, light->radius * 20.0f);
    EXPECT_EQ(light->r, 255);
    EXPECT_EQ(light->g, 192);
    EXPECT_EQ(light->b, 64);
    EXPECT_EQ(light->exponent, 5);
    EXPECT_FLOAT_EQ(light->die, 5.05f);
    Vector muzzle;
    QAngle angles;
    e.GetAttachmentTransform(1, muzzle, angles);
    EXPECT_EQ(light->origin, muzzle);

    muzzleflash_light.SetIntValue(0);
    e.BumpMuzzleFlashParity();
    Pass(0.4f);
    EXPECT_EQ(engine.engineEffects.Allocations().size(), 1u);
}

TEST_F(AnimEventsTest, TheFireSpriteIsHeldFromPrecacheToRelease) {
    IMaterialSystem* saved = materials;
    materials = &engine.materialSystem;
    // No such material: the error material is not held.
    PrecacheBaseAnimating_Precache();
    EXPECT_FALSE(PrecacheBaseAnimating_Held());
    host::FakeMaterial* fire = engine.materialSystem.AddMaterial("sprites/fire");
    DispatchEffect("PrecacheBaseAnimating", CEffectData());
    EXPECT_TRUE(PrecacheBaseAnimating_Held());
    EXPECT_EQ(fire->References(), 1);
    PrecacheBaseAnimating_Precache();
    EXPECT_EQ(fire->References(), 1) << "held once";
    PrecacheBaseAnimating_Release();
    EXPECT_EQ(fire->References(), 0);
    EXPECT_FALSE(PrecacheBaseAnimating_Held());
    materials = saved;
}

// Two engines one after the other: each level's end gives the sprite back
// before its material system goes, and the next engine's precache holds
// that engine's own sprite.
TEST_F(AnimEventsTest, EachLevelsEndGivesTheFireSpriteBackAndTheNextEngineHoldsItsOwn) {
    IMaterialSystem* saved = materials;
    for (int32_t round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        host::FakeMaterialSystem system;
        host::FakeMaterial* fire = system.AddMaterial("sprites/fire");
        materials = &system;
        DispatchEffect("PrecacheBaseAnimating", CEffectData());
        EXPECT_EQ(fire->References(), 1) << "this engine's own sprite";
        Get_ClientEffectPrecacheSystem()->LevelShutdownAfterEntities();
        EXPECT_EQ(fire->References(), 0);
        EXPECT_FALSE(PrecacheBaseAnimating_Held());
    }
    materials = saved;
}

}  // namespace
