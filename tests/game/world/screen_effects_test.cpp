// The local player's screen effects as the material system and the render
// view see them: which overlay passes each networked state draws, in which
// order and with which values, how the latches and amounts carry from frame
// to frame, and the sensor's vision quads.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "engine/globals.h"
#include "frame/clienteffectprecache.h"
#include "frame/datachangedqueue.h"
#include "frame/engineinterfaces.h"
#include "frame/networld.h"
#include "frame/rendertargets.h"
#include "game/player/c_qm_team.h"
#include "game/player/qm_player.h"
#include "game/weapons/weapon_ant_worker_sensor.h"
#include "game/world/structure.h"
#include "game/world/viewrender.h"
#include "host/fakematerialsystem.h"
#include "host/materialwritelog.h"
#include "lattice/convar.h"
#include "lattice/libconnect.h"
#include "render/viewvectors.h"

namespace {

using qm::view::render;

// The query that SetUp registers is a plain function, so the camera mode it reports has to live
// outside the fixture. SetUp puts the flag back to false, so a test may leave it set.
bool g_ThirdPerson = false;
bool ThirdPerson() { return g_ThirdPerson; }

// The expected pulse: one full sine wave a second, between 0.6 and 1.1. A time ending in .25 gives
// the peak of 1.1 and one ending in .75 the low of 0.6.
float Pulse(float now) { return 0.85f + 0.25f * std::sin(6.28318530717958647692f * now); }

// Builds a quad's line in the shortened form that Frame returns, with the material name last and
// no numbers after it, so the two compare equal as whole strings.
std::string Pass(const char* overlay) { return std::string("ScreenSpaceRectangle overlay/qm_") + overlay; }
const std::string kFrontBufferDraw = "ScreenSpaceRectangle effect/frontbuffer";

// An entity placed in the list at a slot, with a team and a position.
template <class Base>
class Placed : public Base {
public:
    // Puts the entity straight into the client list, without a server message. The slot must be
    // free: slot 1 holds the player, and the sensor tests keep slot 30 for the weapon. The members
    // need this-> because bare names are not looked up in a base that depends on a template
    // parameter.
    Placed(int32_t slot, const Vector& at, int32_t team) {
        this->index = slot;
        ClientEntityList().AddNetworkableEntity(this, slot);
        this->m_iTeamNum = team;
        this->m_bDormant = 0;
        this->SetWorldPosition(at);
    }
};

// The answer to IsAiCharacter is what sets it apart from a plain C_BaseAnimating, which the sensor
// passes over.
class Creature : public C_BaseAnimating {
public:
    bool IsAiCharacter() const override { return true; }
};
// A character without a model of its own: not animated.
class FlatCreature : public C_BaseEntity {
public:
    bool IsAiCharacter() const override { return true; }
};
// Counts as a player through this one answer. It is not a c_qm_player, so it has no screen effects
// or networked state of its own.
class Walker : public C_BaseAnimating {
public:
    bool IsPlayerEntity() const override { return true; }
};

// A weapon that counts how often it is taken out again.
class CountingWeapon : public c_base_combat_weapon {
public:
    // The test decides the answer through shown. TakeOut does not change it, so a hidden weapon
    // stays hidden however often it is taken out.
    bool IsShownInHand() override { return shown; }
    bool TakeOut() override {
        ++takeOuts;
        return true;
    }
    bool shown = true;
    int32_t takeOuts = 0;
};

// Holds one local player in a state that draws nothing, and a log that the material system, the
// render view and the parameter writes all share. A test changes one or two player fields, runs
// Frame or Draws, and compares the returned lines and the player's amounts. Latches and amounts
// stay on the player between frames, so the order of the calls in a test matters.
class ScreenEffects : public qmtest::NetWorld {
protected:
    void SetUp() override {
        // The base goes first, since m_engine and m_net are used from here on.
        NetWorld::SetUp();
        materials = g_pMaterialSystem = &m_engine->materialSystem;
        m_engine->globals.curtime = 10.0f;
        // The amounts move by steps that follow frametime, not by the difference between two
        // curtimes. A test that wants bigger steps changes this value itself.
        m_engine->globals.frametime = 0.1f;
        host::FakeMaterialSystem& system = m_engine->materialSystem;
        system.AddTexture("_rt_FullFrameFB")->SetSize(1024, 1024);
        // All three sources write into the same vector, so the log keeps the order between a
        // parameter write, a target switch and a quad. Checks on which line comes first rest on
        // that.
        host::LogMaterialParameterWrites(&m_log);
        system.AttachFrameLog(&m_log);
        m_engine->renderView.AttachFrameLog(&m_log);
        for (const char* name : {"overlay/qm_dilate", "overlay/qm_sobel", "overlay/qm_sepia",
                                 "overlay/qm_blur", "overlay/qm_sharpen"})
            Overlay(name, {"$refractamount", "$filtersize", "$sharpenfactor"});
        Overlay("overlay/qm_gaussian_blur", {"$filtersize"});
        Overlay("overlay/qm_lens", {"$positionx", "$positiony", "$diameter", "$curve"});
        Overlay("overlay/qm_color", {"$additivecolor", "$multiplycolor"});
        Overlay("overlay/qm_circle", {"$alpha", "$blurtexture"});
        host::FakeMaterial* front = system.AddMaterial("effect/frontbuffer");
        front->AddVar("$alpha");
        front->AddVar("$basetexture");
        // Kept as a pointer because the vision sprites are told apart in the mesh by their
        // material's address.
        m_vision = system.AddMaterial("sprites/vision_a");
        system.AddMaterial("debug/debugtranslucentsinglecolor");
        system.AddMaterial("engine/modulatesinglecolor");
        // This countdown is set through a free function rather than on m_render, so it is put to
        // zero here to give each test the same start.
        qm::view::set_speed_blur_countdown(0.0f);
        // The fade material is the base renderer's.
        m_render.Init();
        g_ThirdPerson = false;
        C_BasePlayer::SetInputThirdPersonQuery(&ThirdPerson);

        // The create call returns the networkable interface, so the cast goes through C_BaseEntity
        // on its way to the player. Neither static_cast checks the type, so the class name has to
        // stay the player's.
        m_player =
            static_cast<c_qm_player*>(static_cast<C_BaseEntity*>(m_net.CreateEntity("qm_player", 1, 1, {})));
        // Delivered before the fields below are set by hand, so nothing queued by the creation is
        // still waiting when the first frame runs.
        DataChangedQueue_Deliver();
        C_BasePlayer::SetLocalPlayer(m_player);
        // The resting state: with this team, status and class, and no speed, buttons or damage
        // effect, a frame draws nothing. Tests go back to status 5 to show that an effect has
        // ended.
        m_player->m_iTeamNum = 2;
        m_player->m_status = 5;
        m_player->m_current_class = 1;
        // Drops the lines written during set-up. The test without a renderer does not go through
        // Frame, so it relies on the log being empty here.
        m_log.clear();
    }
    void TearDown() override {
        // The level ends before the engine goes, giving back what it held.
        Get_ClientEffectPrecacheSystem()->LevelShutdownAfterEntities();
        m_render.Shutdown();
        // The hook holds the address of m_log, a member that dies with the fixture, so it is taken
        // off before then.
        host::LogMaterialParameterWrites(nullptr);
        RenderTargets_Release();
        // The player belongs to the world that NetWorld::TearDown ends, so the local-player
        // pointer is cleared and the queue emptied while that world still stands.
        C_BasePlayer::SetLocalPlayer(nullptr);
        C_BasePlayer::SetInputThirdPersonQuery(nullptr);
        DataChangedQueue_Deliver();
        NetWorld::TearDown();
        // Cleared last, because the shutdown steps above still run with a material system in
        // place.
        materials = g_pMaterialSystem = nullptr;
    }

    host::FakeMaterial* Overlay(const std::string& name, const std::vector<std::string>& params) {
        host::FakeMaterial* material = m_engine->materialSystem.AddMaterial(name);
        for (const std::string& param : params) material->AddVar(param);
        material->AddVar("$USINGPIXELSHADER");
        return material;
    }

    // One frame of effects at `now`; what it drew: quads by material, fades
    // whole, render-target switches, and the parameter writes.
    std::vector<std::string> Frame(float now) {
        // Only curtime moves here. Frame(10.0f) called twice still advances every amount that
        // steps by frametime, while pulses and fades, which go by curtime, stand still.
        m_engine->globals.curtime = now;
        m_log.clear();
        // Emptied together with the log, so a look at the mesh after Frame finds this frame's
        // draws and no older ones.
        m_engine->materialSystem.Mesh().ClearDraws();
        m_player->draw_screen_effects(&m_render);
        std::vector<std::string> drawn;
        for (const std::string& line : m_log) {
            // The prefix with its space is 21 characters long, so the search from 21 starts at the
            // material name and stops at the space behind it. A line with nothing after the name
            // is kept whole, since find then gives npos. Calling rfind with position 0 is a
            // starts-with test.
            if (line.rfind("ScreenSpaceRectangle ", 0) == 0)
                drawn.push_back(line.substr(0, line.find(' ', 21)));
            else if (line.rfind("FullScreenQuad ", 0) == 0 || line.rfind("SetRenderTarget -", 0) == 0 ||
                     line.rfind("SetFloat ", 0) == 0 || line.rfind("SetVector ", 0) == 0)
                drawn.push_back(line);
        }
        return drawn;
    }
    // The quads alone, writes and target switches left out.
    std::vector<std::string> Draws(float now) {
        // This runs a whole frame, with the same effect on latches and amounts as Frame. To check
        // both quads and writes of one frame, call Frame once and filter its result.
        std::vector<std::string> draws;
        for (const std::string& line : Frame(now))
            if (line.rfind("ScreenSpaceRectangle", 0) == 0 || line.rfind("FullScreenQuad", 0) == 0)
                draws.push_back(line);
        return draws;
    }
    // Compares whole lines, numbers included, so an expected write must spell its value as the log
    // does, such as 0.75 or 4 0.
    static int32_t Count(const std::vector<std::string>& lines, const std::string& line) {
        int32_t n = 0;
        for (const std::string& l : lines) n += l == line ? 1 : 0;
        return n;
    }
    // Gives the value left after the frame. When a frame writes the same parameter twice, only the
    // log shows the first value.
    float VarFloat(const char* material, const char* var) {
        return m_engine->materialSystem.Material(material)->Var(var)->GetFloatValue();
    }

    template <class T>
    T* Hold(int32_t slot) {
        // The weapon is listed before its handle is taken, so the player's active weapon refers to
        // an entity that already has its slot.
        T* weapon = new T;
        weapon->index = slot;
        ClientEntityList().AddNetworkableEntity(weapon, slot);
        m_player->m_hActiveWeapon = weapon->GetOwnHandle();
        return weapon;
    }

    // The lines of the latest frame. The hooks keep a pointer to it, so it must stay in place from
    // SetUp to TearDown.
    std::vector<std::string> m_log;
    render m_render;
    c_qm_player* m_player = nullptr;
    host::FakeMaterial* m_vision = nullptr;
};

// ---------------------------------------------------------------------------
// Burrow and larva

TEST_F(ScreenEffects, BurrowedDrawsTheGaussianBlurOfFourThenSepia) {
    m_player->m_status = qm::player::kStatusBurrowed;
    const std::vector<std::string> frame = Frame(10.0f);
    const std::vector<std::string> draws = {Pass("gaussian_blur"), Pass("gaussian_blur"), Pass("sepia")};
    std::vector<std::string> drawn;
    // Filters the frame already drawn, because a call to Draws would run a second one.
    for (const std::string& line : frame)
        if (line.rfind("ScreenSpaceRectangle", 0) == 0) drawn.push_back(line);
    EXPECT_EQ(drawn, draws);
    // The blur goes in two directions, 4 along the first axis and then 4 along the second. Both
    // writes hit the same parameter, so they are counted in the log; the material itself keeps
    // just one of them.
    EXPECT_EQ(Count(frame, "SetVector overlay/qm_gaussian_blur $filtersize 4 0"), 1);
    EXPECT_EQ(Count(frame, "SetVector overlay/qm_gaussian_blur $filtersize 0 4"), 1);
    m_player->m_status = 5;
    // The burrowed look has no latch: the first frame with another status is already empty.
    EXPECT_TRUE(Draws(10.1f).empty());
}

TEST_F(ScreenEffects, TheLarvaViewStartsOnlyForAFreePlayingLarva) {
    struct Case {
        int32_t status, team, flags;
        bool starts;
    } cases[] = {
        {4, 2, 0, true},     {4, 4, 0x1, true},  // other flags do not matter
        {4, 1, 0, false},                        // a spectator
        {4, 2, 0x20, false},                     // frozen
        {5, 2, 0, false},    {3, 3, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.status << " " << c.team << " " << c.flags);
        // The latch outlives a change of team or flags, so without this reset the spectator and
        // frozen cases would still carry the view started by the cases before them.
        m_player->m_larva_view = false;
        m_player->m_larva_view_start = 0.0f;
        m_player->m_status = c.status;
        m_player->m_iTeamNum = c.team;
        m_player->m_fFlags = c.flags;
        const std::vector<std::string> draws = Draws(12.0f);
        EXPECT_EQ(m_player->m_larva_view, c.starts);
        // A refused start must leave the start time alone too, because the tint's progress is
        // measured from it.
        EXPECT_EQ(m_player->m_larva_view_start, c.starts ? 12.0f : 0.0f);
        // The tint waits for the view to have run a moment.
        EXPECT_EQ(Count(draws, Pass("lens")), 0);
    }
}

TEST_F(ScreenEffects, TheLarvaViewHoldsUntilTheStatusChangesAndTintsByProgress) {
    m_player->m_status = qm::player::kStatusLarva;
    // The first larva frame sets the latch and takes 10.0 as the start, from which the progress
    // below is counted.
    Frame(10.0f);
    ASSERT_TRUE(m_player->m_larva_view);
    // Team and flags change; the view holds. The ant worker is a larva for
    // 10 s: at 5 s the tint is half gone.
    m_player->m_fFlags = 0x20;
    m_player->m_iTeamNum = 2;
    std::vector<std::string> frame = Frame(15.0f);
    EXPECT_EQ(Count(frame, Pass("lens")), 1);
    EXPECT_EQ(Count(frame, "SetVector overlay/qm_color $multiplycolor 0.625 1 0.625"), 1);
    // At 15.5 the view is still running, so the missing colour pass comes from the team alone.
    m_player->m_iTeamNum = 1;
    frame = Frame(15.5f);
    EXPECT_TRUE(m_player->m_larva_view);
    EXPECT_EQ(Count(frame, Pass("lens")), 1) << "a spectator's tint: the lens alone";
    EXPECT_EQ(Count(frame, Pass("color")), 0);
    // Back to a playing team, so that the checks below fail or pass on the camera and the class,
    // not on the spectator rule.
    m_player->m_iTeamNum = 2;

    // Third person hides the tint but keeps the view.
    g_ThirdPerson = true;
    EXPECT_EQ(Count(Draws(16.0f), Pass("lens")), 0);
    EXPECT_TRUE(m_player->m_larva_view);
    g_ThirdPerson = false;
    // A class without a larva time draws no tint.
    m_player->m_current_class = 0;
    EXPECT_TRUE(Draws(16.0f).empty());
    m_player->m_current_class = 1;

    // Leaving the status drops the latch within the same frame, and the tint goes with it.
    m_player->m_status = 5;
    EXPECT_TRUE(Draws(17.0f).empty());
    EXPECT_FALSE(m_player->m_larva_view);
}

// ---------------------------------------------------------------------------
// Speed blur and boost sharpen

TEST_F(ScreenEffects, SpeedBlurNeedsOneAxisAtSevenHundredOnAPlayingTeam) {
    // The first case has a length of about 1211 but no axis at 700, so it tells a test per axis
    // from one on the total speed. The next two sit exactly on the limit, which counts, and one of
    // them is negative, so the sign does not matter.
    struct Case {
        Vector velocity;
        int32_t team;
        bool blurs;
    } cases[] = {
        {Vector(699.0f, 699.0f, 699.0f), 2, false},
        {Vector(0.0f, 0.0f, -700.0f), 2, true},  // falling counts
        {Vector(700.0f, 0.0f, 0.0f), 3, true},
        {Vector(0.0f, -800.0f, 0.0f), 1, false},  // spectators never blur
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.velocity.x << " " << c.velocity.y << " " << c.velocity.z);
        // Starts each case from a blur that is not running, since only a blur that begins takes
        // the snapshot.
        m_player->m_speed_blur = 0.0f;
        m_player->m_iTeamNum = c.team;
        m_player->SetWorldVelocity(c.velocity);
        const std::vector<std::string> frame = Frame(10.0f);
        // One frame adds one frametime, here 0.1, and the circle is drawn with that new amount as
        // its alpha.
        EXPECT_FLOAT_EQ(m_player->m_speed_blur, c.blurs ? 0.1f : 0.0f);
        EXPECT_EQ(Count(frame, Pass("circle")), c.blurs ? 1 : 0);
        if (c.blurs) {
            // The snapshot takes the frame into the trail before the blur
            // draws its circle.
            ASSERT_GE(frame.size(), 2u);
            // The still is copied at full alpha and the target is switched before the quad; in
            // another order the quad would land on the screen or come out faded.
            EXPECT_EQ(frame[0], "SetFloat effect/frontbuffer $alpha 1");
            EXPECT_EQ(frame[1], "SetRenderTarget - 512x512");
            EXPECT_EQ(frame[2], kFrontBufferDraw);
            EXPECT_EQ(Count(frame, "SetFloat overlay/qm_circle $alpha 0.1"), 1);
        }
    }
}

TEST_F(ScreenEffects, SpeedBlurRisesToOneFallsBackAndWaitsOutTheLarvaView) {
    m_player->SetWorldVelocity(Vector(0.0f, 900.0f, 0.0f));
    // With steps of 0.4 the amount goes 0.4, 0.8 and then 1.2, which is held at 1. The fourth
    // frame shows that it stays there.
    m_engine->globals.frametime = 0.4f;
    Frame(10.0f);
    Frame(10.4f);
    EXPECT_EQ(Count(Frame(10.8f), kFrontBufferDraw), 1)
        << "no new snapshot once running: the trail refresh only";
    EXPECT_FLOAT_EQ(m_player->m_speed_blur, 1.0f);
    Frame(11.2f);
    EXPECT_FLOAT_EQ(m_player->m_speed_blur, 1.0f);

    // Without speed the amount falls by the same step, from 1 to 0.6.
    m_player->SetWorldVelocity(Vector());
    Frame(11.6f);
    EXPECT_FLOAT_EQ(m_player->m_speed_blur, 0.6f);

    // A larva neither updates nor draws the blur; it resumes afterwards.
    m_player->m_status = qm::player::kStatusLarva;
    EXPECT_EQ(Count(Frame(12.0f), Pass("circle")), 0);
    EXPECT_FLOAT_EQ(m_player->m_speed_blur, 0.6f);
    // Had the larva frame counted, the amount would have been 0.2 before this one. It goes from
    // 0.6 to 0.2 here, and the next step, which would give -0.2, stops at 0.
    m_player->m_status = 5;
    EXPECT_EQ(Count(Frame(12.4f), Pass("circle")), 1);
    EXPECT_FLOAT_EQ(m_player->m_speed_blur, 0.2f);
    Frame(12.8f);
    EXPECT_FLOAT_EQ(m_player->m_speed_blur, 0.0f);
    EXPECT_EQ(Count(Frame(13.2f), Pass("circle")), 0);
}

TEST_F(ScreenEffects, BoostSharpensUpToTwoAndHoldsTheSpeedBlurOff) {
    // Fast enough to blur by itself, so a missing circle can only come from the boost.
    m_player->SetWorldVelocity(Vector(1000.0f, 0.0f, 0.0f));
    m_player->m_status2 = 0x2;
    m_engine->globals.frametime = 0.75f;
    // Steps of 0.75: the third would give 2.25 and is held at 2. All frames use the same curtime,
    // which shows that only frametime drives the amount.
    const float expected[] = {0.75f, 1.5f, 2.0f, 2.0f};
    for (float sharpen : expected) {
        const std::vector<std::string> frame = Frame(10.0f);
        EXPECT_FLOAT_EQ(m_player->m_boost_sharpen, sharpen);
        EXPECT_FLOAT_EQ(VarFloat("overlay/qm_sharpen", "$filtersize"), sharpen);
        EXPECT_EQ(Count(frame, Pass("sharpen")), 1);
        EXPECT_EQ(Count(frame, Pass("circle")), 0) << "no speed blur while sharpening";
    }
    // The way down is 2, 1.25, 0.5 and then 0, where the last step would have given -0.25. Two
    // frames therefore still sharpen, and the third does not.
    m_player->m_status2 = 0;
    Frame(10.0f);
    EXPECT_EQ(Count(Frame(10.0f), Pass("sharpen")), 1);
    EXPECT_FLOAT_EQ(m_player->m_boost_sharpen, 0.5f);
    // The sharpen reaches 0 before the blur looks at it: the blur starts in
    // the same frame.
    const std::vector<std::string> frame = Frame(10.0f);
    EXPECT_FLOAT_EQ(m_player->m_boost_sharpen, 0.0f);
    EXPECT_EQ(Count(frame, Pass("sharpen")), 0);
    EXPECT_EQ(Count(frame, Pass("circle")), 1);
}

// ---------------------------------------------------------------------------
// Damage effects

TEST_F(ScreenEffects, UpsideDownDilatesByThePulseAlsoInThirdPerson) {
    m_player->m_damage_effect = qm::player::kDamageEffectUpsideDown;
    for (bool third : {true, false}) {
        SCOPED_TRACE(third);
        g_ThirdPerson = third;
        // The two times take the two ends of the pulse: 10.25 gives a filter size of 2.2 and 10.75
        // one of 1.2.
        const float now = third ? 10.25f : 10.75f;
        EXPECT_EQ(Draws(now), std::vector<std::string>{Pass("dilate")});
        EXPECT_NEAR(VarFloat("overlay/qm_dilate", "$filtersize"), 2.0f * Pulse(now), 1e-5f);
        EXPECT_EQ(m_player->m_effect_shown, 4);
    }
}

TEST_F(ScreenEffects, FadesStartFixedThenThinOutAndEndAtTheirTimeout) {
    struct Case {
        int32_t effect;
        const char* start;
        const char* half;  // two seconds into a four-second fade
        bool blurs;
    } cases[] = {
        {3, "FullScreenQuad 0 0 0 192 debug/debugtranslucentsinglecolor",
         "FullScreenQuad 0 0 0 112 debug/debugtranslucentsinglecolor", true},
        {5, "FullScreenQuad 192 0 0 64 debug/debugtranslucentsinglecolor",
         "FullScreenQuad 192 0 0 32 debug/debugtranslucentsinglecolor", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.effect);
        // Makes the effect count as new, so its first frame fixes the fade time and draws the
        // start colour.
        m_player->m_effect_shown = 0;
        m_player->m_damage_effect = c.effect;
        m_player->m_damage_effect_timeout = 14.0f;
        EXPECT_EQ(Draws(10.0f), std::vector<std::string>{c.start});
        EXPECT_EQ(m_player->m_effect_shown, c.effect);
        // The length is taken once, on the first frame, as 14 - 10 = 4. Later frames divide the
        // time left by it: at 12 that is 2 / 4 = 0.5.
        EXPECT_FLOAT_EQ(m_player->m_effect_fade_time, 4.0f);
        // The half-way alphas are 224 x 0.5 = 112 for the black fade and 64 x 0.5 = 32 for the red
        // one. The black one opens at 192 rather than 224, and its blur comes after the fade and
        // not on the first frame.
        std::vector<std::string> half = {c.half};
        if (c.blurs) half.push_back(Pass("blur"));
        EXPECT_EQ(Draws(12.0f), half);
        EXPECT_FLOAT_EQ(m_player->m_effect_intensity, 0.5f);
        if (c.blurs) {
            EXPECT_FLOAT_EQ(VarFloat("overlay/qm_blur", "$filtersize"), 1.0f);
        }
        // With no time left the effect draws nothing and is no longer the shown one.
        EXPECT_TRUE(Draws(14.0f).empty());
        EXPECT_EQ(m_player->m_effect_shown, 0);
    }
    // The alpha is truncated: 224 x 0.99 is 221.76.
    m_player->m_effect_shown = 0;
    m_player->m_damage_effect = 3;
    // A fade of 100 seconds, looked at one second in, leaves 99 / 100 of its strength.
    m_player->m_damage_effect_timeout = 110.0f;
    Frame(10.0f);
    EXPECT_EQ(Draws(11.0f)[0], "FullScreenQuad 0 0 0 221 debug/debugtranslucentsinglecolor");
}

TEST_F(ScreenEffects, AFadeThatEndedBeforeItBeganDrawsOnlyItsFirstFrame) {
    const float past = 9.0f;
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The ratio alone cannot tell that these are over. For 9.0 the fade time is -1, and at 10.1
    // the time left is -1.1, which gives 1.1, above zero. For the infinities, infinity over
    // infinity is not a number, and a timeout that is not a number stays so.
    for (float timeout : {past, inf, -inf, nan}) {
        SCOPED_TRACE(timeout);
        m_player->m_effect_shown = 0;
        m_player->m_damage_effect = 3;
        m_player->m_damage_effect_timeout = timeout;
        EXPECT_EQ(Draws(10.0f).size(), 1u);
        for (float now : {10.1f, 20.0f}) EXPECT_TRUE(Draws(now).empty());
        // This differs from a fade that runs out normally, which sets the shown effect back to 0.
        EXPECT_EQ(m_player->m_effect_shown, 3) << "held until the effect number changes";
    }
}

TEST_F(ScreenEffects, AFlashCapturesTintsAndFadesThenStartsAgainWhileHeld) {
    m_player->m_damage_effect = 1;
    m_engine->globals.frametime = 0.5f;
    // The pulse is at its peak of 1.1 here, so red starts at 0.858 and blue at 0.715.
    const float start = 10.25f;
    std::vector<std::string> frame = Frame(start);
    // The still is taken, shown at 0.75 and tinted red and blue.
    EXPECT_EQ(Count(frame, "SetRenderTarget - 512x512"), 1);
    EXPECT_EQ(Count(frame, "SetFloat effect/frontbuffer $alpha 0.75"), 1);
    EXPECT_EQ(Count(frame, Pass("color")), 1);
    const float pulse = Pulse(start);
    EXPECT_NEAR(m_player->m_effect_color[0], 0.78f * pulse, 1e-6f);
    EXPECT_EQ(m_player->m_effect_color[1], 0.0f);
    EXPECT_NEAR(m_player->m_effect_color[2], 0.65f * pulse, 1e-6f);
    // The still is drawn at 0.75 and then weakened by 0.25 a second, 0.125 for this frame. The
    // colour is not lightened on the first frame.
    EXPECT_FLOAT_EQ(m_player->m_effect_intensity, 0.625f);

    // Each half second the still weakens by 0.125 and the tint lightens by as
    // much, until the colour is whole: the green channel takes eight frames.
    int32_t frames = 0;
    int32_t stills = 0;
    // The bound of 20 keeps the test from hanging if the flash never ends.
    while (m_player->m_effect_shown == 1 && frames < 20) {
        frame = Frame(start + 0.5f * static_cast<float>(++frames));
        EXPECT_EQ(Count(frame, "SetRenderTarget - 512x512"), 0) << "no new still while it fades";
        EXPECT_EQ(Count(frame, Pass("color")), 1);
        stills += Count(frame, kFrontBufferDraw);
    }
    // Green starts at 0 and needs eight steps of 0.125 to reach 1. Red, from 0.858, is there after
    // two and then stays at 1, so the darkest channel decides how long the flash lasts.
    EXPECT_EQ(frames, 8);
    // From 0.625 the strength goes to 0.5, 0.375, 0.25 and 0.125, and to 0 on the fifth frame. The
    // tint outlasts the still by four frames.
    EXPECT_EQ(stills, 4) << "the still shows while its strength is above 0";
    for (float component : m_player->m_effect_color) EXPECT_EQ(component, 1.0f);

    // Still held: a new flash.
    frame = Frame(start + 5.0f);
    EXPECT_EQ(Count(frame, "SetRenderTarget - 512x512"), 1);
    EXPECT_EQ(m_player->m_effect_shown, 1);
}

TEST_F(ScreenEffects, TheGreenFlashTintsGreenOnly) {
    m_player->m_damage_effect = 2;
    Frame(10.25f);
    // The colour is written whole, so the two other channels are exactly 0 and need no tolerance.
    EXPECT_EQ(m_player->m_effect_color[0], 0.0f);
    EXPECT_NEAR(m_player->m_effect_color[1], 0.78f * Pulse(10.25f), 1e-6f);
    EXPECT_EQ(m_player->m_effect_color[2], 0.0f);
}

TEST_F(ScreenEffects, ClearedAndUnknownEffectsDrawNothingAndKeepTheShownOne) {
    m_player->m_damage_effect = 1;
    Frame(10.0f);
    // Read after the first frame, when it has already dropped by one step, from 0.75 to 0.725.
    const float intensity = m_player->m_effect_intensity;
    // The numbers lie on both sides of the known effects, 1 to 5, including the largest int32.
    for (int32_t effect : {0, 6, -1, 0x7fffffff}) {
        SCOPED_TRACE(effect);
        m_player->m_damage_effect = effect;
        EXPECT_TRUE(Draws(10.5f).empty());
        EXPECT_EQ(m_player->m_effect_shown, 1);
    }
    // The same effect again carries on with the old flash.
    m_player->m_damage_effect = 1;
    const std::vector<std::string> frame = Frame(11.0f);
    EXPECT_EQ(Count(frame, "SetRenderTarget - 512x512"), 0);
    // A single step of 0.1 x 0.25 has been taken since, so the four frames in between did not
    // weaken the flash.
    EXPECT_FLOAT_EQ(m_player->m_effect_intensity, intensity - 0.025f);
}

// ---------------------------------------------------------------------------
// Weapon view

TEST_F(ScreenEffects, AHiddenHandIsTakenOutAgainInFirstPersonWhileAlive) {
    CountingWeapon* weapon = Hold<CountingWeapon>(30);
    struct Case {
        // The fields are the weapon in hand, third person, dead and renderer given. Each of the
        // last three cases changes one thing from the first, and that alone stops the weapon being
        // taken out.
        bool shown, third, dead, renderer;
        int32_t takeOuts;
    } cases[] = {
        {false, false, false, true, 1}, {false, false, false, false, 1},  // even with nothing to draw with
        {true, false, false, true, 0},  {false, true, false, true, 0},   {false, false, true, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.shown << c.third << c.dead << c.renderer);
        weapon->takeOuts = 0;
        weapon->shown = c.shown;
        g_ThirdPerson = c.third;
        m_player->m_lifeState = c.dead ? 2 : 0;
        // Called directly, because Frame always passes a renderer.
        m_player->draw_screen_effects(c.renderer ? &m_render : nullptr);
        EXPECT_EQ(weapon->takeOuts, c.takeOuts);
    }
}

TEST_F(ScreenEffects, WithoutARendererTheLarvaLatchStillRunsButNothingDraws) {
    m_player->m_status = qm::player::kStatusLarva;
    m_player->m_damage_effect = 3;
    m_player->draw_screen_effects(nullptr);
    EXPECT_TRUE(m_player->m_larva_view);
    // The damage effect was not even begun, so it can still start with its first frame once there
    // is a renderer.
    EXPECT_EQ(m_player->m_effect_shown, 0);
    EXPECT_TRUE(m_log.empty());
}

// ---------------------------------------------------------------------------
// Sensor vision

class SensorVision : public ScreenEffects {
protected:
    void SetUp() override {
        ScreenEffects::SetUp();
        // Looking along +x: the sprites' horizontal axis is -y, the vertical +z.
        View_SetupCurrentView(Vector(), QAngle(), 0);
        // The sensor as the server sends it: the base weapon's table, then
        // whether the vision is on.
        m_sensor = dynamic_cast<C_WeaponAntWorkerSensor*>(static_cast<C_BaseEntity*>(m_net.CreateEntity(
            "CWeaponAntWorkerSensor", 30, 1,
            {host::ServerProp::Table("baseclass", {host::ServerProp::Int("m_iState", 2)}),
             host::ServerProp::Int("m_active", 1)})));
        ASSERT_NE(m_sensor, nullptr);
        // Each field sent found a field to go into, so m_active below comes from the message and
        // not from a default.
        EXPECT_EQ(m_net.LastStats().unmatched, 0);
        EXPECT_EQ(m_sensor->m_active, 1);
        EXPECT_FALSE(m_sensor->m_costs_stamina);
        m_player->m_hActiveWeapon = m_sensor->GetOwnHandle();
        // The attack button is held by default, so every frame senses unless a test lets go of it.
        m_player->m_nButtons = 0x1;
    }
    void TearDown() override {
        // The console variable outlives the fixture, so a level set by one test would widen the
        // range in the next.
        dev_upgrade_count.ResetToDefault();
        ScreenEffects::TearDown();
    }
    struct Quad {
        Vector centre;
        float half;
        uint32_t color;
    };
    // Reads the vision sprites of the latest frame from the mesh, in the order they were drawn.
    // They do not pass through the log, so Draws does not list them. It reads the engine's own
    // mesh; a test that swaps the material system has to look at the other one itself.
    std::vector<Quad> Quads() {
        std::vector<Quad> quads;
        host::FakeMesh& mesh = m_engine->materialSystem.Mesh();
        for (int32_t i = 0; i < mesh.DrawCount(); ++i) {
            const host::FakeMeshDraw& draw = mesh.DrawAt(i);
            if (draw.material != m_vision) continue;
            const auto& v = draw.vertices;
            // Skips a draw without four corners rather than read past the end. The callers' count
            // of quads then comes out short.
            if (v.size() < static_cast<size_t>(draw.firstVertex) + 4) continue;
            const host::FakeMeshVertex* q = &v[static_cast<size_t>(draw.firstVertex)];
            // Corners: up-left, up-right, down-right, down-left, textured
            // from (0, 0) round to (0, 1).
            const float tex[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
            for (int32_t k = 0; k < 4; ++k) {
                EXPECT_EQ(q[k].texCoord[0][0], tex[k][0]);
                EXPECT_EQ(q[k].texCoord[0][1], tex[k][1]);
                EXPECT_EQ(q[k].color, q[0].color);
            }
            const Vector upLeft(q[0].position[0], q[0].position[1], q[0].position[2]);
            const Vector downRight(q[2].position[0], q[2].position[1], q[2].position[2]);
            // The second corner shares one side with the third and the top with the first, so two
            // opposite corners are enough to describe the square.
            EXPECT_EQ(q[1].position[1], downRight.y) << "right is -y";
            EXPECT_EQ(q[1].position[2], upLeft.z);
            // The centre is the midpoint of two opposite corners and half is the top above it: a
            // top at 128 and a bottom at -128 give centre 0 and half 128.
            quads.push_back(
                {(upLeft + downRight) * 0.5f, upLeft.z - (upLeft + downRight).z * 0.5f, q[0].color});
        }
        return quads;
    }

    C_WeaponAntWorkerSensor* m_sensor = nullptr;
};

// Packs alpha into the top byte, then red, green and blue, as the mesh stores a colour: (0, 255,
// 0, 128) becomes 0x8000FF00. The casts come before the shifts because a uint8_t is widened to a
// signed int, which an alpha of 128 or more would overflow.
uint32_t Rgba(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    return static_cast<uint32_t>(a) << 24 | static_cast<uint32_t>(r) << 16 | static_cast<uint32_t>(g) << 8 |
           b;
}

TEST_F(SensorVision, ShowsTheLivingWithinRangeByKindAndTeam) {
    // Team level 0: 1500 units. Alpha = (1500 - d) / 1500.
    new Placed<Walker>(2, Vector(750.0f, 0.0f, 0.0f), 2);          // team-mate: green, half
    new Placed<Walker>(3, Vector(0.0f, 300.0f, 0.0f), 3);          // enemy player: white
    new Placed<Creature>(4, Vector(0.0f, 0.0f, -1200.0f), 0);      // creature: orange
    new Placed<structure>(5, Vector(-1500.0f, 0.0f, 0.0f), 3);     // exactly at range: alpha 0
    new Placed<structure>(6, Vector(0.0f, 1500.5f, 0.0f), 3);      // just beyond
    // The rejected ones stand well inside the range, so distance cannot be why they are missing.
    new Placed<FlatCreature>(7, Vector(10.0f, 0.0f, 0.0f), 3);     // not animated
    new Placed<C_BaseAnimating>(8, Vector(10.0f, 0.0f, 0.0f), 3);  // neither creature nor building
    Placed<Creature>* dead = new Placed<Creature>(9, Vector(20.0f, 0.0f, 0.0f), 3);
    dead->m_lifeState = 2;
    Placed<Creature>* dormant = new Placed<Creature>(10, Vector(20.0f, 0.0f, 0.0f), 3);
    dormant->m_bDormant = true;

    const std::vector<std::string> draws = Draws(10.0f);
    EXPECT_EQ(draws, (std::vector<std::string>{Pass("sobel")}));
    EXPECT_FLOAT_EQ(VarFloat("overlay/qm_sobel", "$filtersize"), 1.0f);
    const std::vector<Quad> quads = Quads();
    // Stops here on a wrong count, since the loop below indexes four quads. They are expected in
    // slot order.
    ASSERT_EQ(quads.size(), 4u);
    struct Want {
        Vector centre;
        float half;
        uint32_t color;
    } wants[] = {
        {Vector(750.0f, 0.0f, 0.0f), 128.0f, Rgba(0, 255, 0, 128)},
        {Vector(0.0f, 300.0f, 0.0f), 128.0f, Rgba(255, 255, 255, 204)},
        {Vector(0.0f, 0.0f, -1200.0f), 128.0f, Rgba(255, 128, 64, 51)},
        {Vector(-1500.0f, 0.0f, 0.0f), 256.0f, Rgba(255, 128, 64, 0)},
    };
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(quads[i].centre.x, wants[i].centre.x, 1e-3f);
        EXPECT_NEAR(quads[i].centre.y, wants[i].centre.y, 1e-3f);
        EXPECT_NEAR(quads[i].centre.z, wants[i].centre.z, 1e-3f);
        EXPECT_FLOAT_EQ(quads[i].half, wants[i].half);
        EXPECT_EQ(quads[i].color, wants[i].color);
    }
}

TEST_F(SensorVision, EachTeamUpgradeLevelAddsFifteenHundredUnits) {
    // 2850 lies beyond the 1500 of level 0 and inside the 3000 of level 1, so one creature shows
    // both.
    new Placed<Creature>(2, Vector(2850.0f, 0.0f, 0.0f), 3);
    Frame(10.0f);
    EXPECT_TRUE(Quads().empty());
    dev_upgrade_count.SetIntValue(1);
    // The level belongs to a team entity with the player's team number. It is created after the
    // variable is set, its change delivered and one think run, all before the next frame.
    ASSERT_NE(
        m_net.CreateEntity("qm_team", 40, 1,
                           {host::ServerProp::Table("baseclass", {host::ServerProp::Int("m_iTeamNum", 2)}),
                            host::ServerProp::Int("m_in_use", 1)}),
        nullptr);
    DataChangedQueue_Deliver();
    ClientEntityList().BaseEntityAtIndex(40)->RunClientThink();
    Frame(10.0f);
    const std::vector<Quad> quads = Quads();
    ASSERT_EQ(quads.size(), 1u);
    // 0.05 x 255 is 12.75, which rounds up to 13.
    EXPECT_EQ(quads[0].color >> 24, 13u) << "(3000 - 2850) / 3000 of 255";
}

TEST_F(SensorVision, NeedsTheActiveSensorInAWorkersAttack) {
    new Placed<Creature>(2, Vector(100.0f, 0.0f, 0.0f), 3);
    struct Case {
        int32_t classId, buttons, active;
        bool sees;
    } cases[] = {
        {1, 0x1, 1, true}, {1, 0x1, 0, false}, {1, 0x800, 1, false}, {2, 0x1, 1, false}, {8, 0x1, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.classId << " " << c.buttons << " " << c.active);
        // All three inputs are set in each round, so no case leans on the one before.
        m_player->m_current_class = c.classId;
        m_player->m_nButtons = c.buttons;
        m_sensor->m_active = c.active;
        const std::vector<std::string> draws = Draws(10.0f);
        EXPECT_EQ(Count(draws, Pass("sobel")), c.sees ? 1 : 0);
        EXPECT_EQ(Quads().size(), c.sees ? 1u : 0u);
    }
    // A spectator with the sensor sees the edges but no creatures.
    m_player->m_current_class = 1;
    m_player->m_nButtons = 0x1;
    m_sensor->m_active = 1;
    // Everything else is as in the case that sees, so only the team takes the creature away.
    m_player->m_iTeamNum = 1;
    EXPECT_EQ(Count(Draws(10.0f), Pass("sobel")), 1);
    EXPECT_TRUE(Quads().empty());
}

// Two engines one after the other, the second's material system where the
// first one's was: each sees its own vision material, held while its level
// lasts and given back at the level's end.
TEST_F(SensorVision, EachEnginesLevelHoldsItsOwnVisionMaterialEvenAtAFreedOnesAddress) {
    new Placed<Creature>(2, Vector(100.0f, 0.0f, 0.0f), 3);
    // An optional builds its value inside itself, so each emplace puts the new system at the
    // address of the one destroyed before.
    std::optional<host::FakeMaterialSystem> system;
    // Kept as a bare address to compare with; it is not followed once its system is gone.
    const void* first = nullptr;
    for (int32_t round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        system.emplace();
        if (round == 0) first = &*system;
        ASSERT_EQ(static_cast<const void*>(&*system), first) << "the same storage";
        host::FakeMaterial* vision = system->AddMaterial("sprites/vision_a");
        materials = g_pMaterialSystem = &*system;
        Frame(10.0f);
        // Counted from this system's own mesh, because Quads looks at the engine's.
        int32_t quads = 0;
        for (int32_t i = 0; i < system->Mesh().DrawCount(); ++i)
            quads += system->Mesh().DrawAt(i).material == vision ? 1 : 0;
        EXPECT_EQ(quads, 1);
        EXPECT_EQ(vision->References(), 1) << "held while the level lasts";
        // The level ends while the system still exists, so the reference count can be read and the
        // material is let go before it is destroyed.
        Get_ClientEffectPrecacheSystem()->LevelShutdownAfterEntities();
        EXPECT_EQ(vision->References(), 0) << "given back at its end";
        // The globals leave the temporary system before it is destroyed, so nothing is left
        // pointing at it.
        materials = g_pMaterialSystem = &m_engine->materialSystem;
        system.reset();
    }
}

TEST_F(SensorVision, SensingHoldsTheSpeedBlurOff) {
    m_player->SetWorldVelocity(Vector(800.0f, 0.0f, 0.0f));
    EXPECT_EQ(Count(Draws(10.0f), Pass("circle")), 0);
    // Only the button changes between the two frames, so the speed was enough all along.
    m_player->m_nButtons = 0;
    EXPECT_EQ(Count(Draws(10.0f), Pass("circle")), 1);
}

}  // namespace
