// The game's view renderer: its snapshot targets and sprite object, the
// overlay passes as the material system sees them (matrices, frame copies,
// parameter writes, quads, render targets), the speed blur's countdown, and
// the slots that hand the base a twisted copy of the view and call the
// local player's screen effects.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "frame/clientutil.h"
#include "frame/cliententitylist.h"
#include "frame/datachangedqueue.h"
#include "frame/engineinterfaces.h"
#include "frame/gamerules.h"
#include "frame/netclasses.h"
#include "frame/rendertargets.h"
#include "game/player/qm_player.h"
#include "game/world/player_sprites.h"
#include "game/world/viewrender.h"
#include "host/fakeengine.h"
#include "host/materialwritelog.h"
#include "host/netlayer.h"
#include "lattice/libconnect.h"
#include "tests/entities/enginebinding.h"

namespace {

using qm::view::player_sprites;

// The renderer with the base's full view recorded instead of drawn.
class RecordingRender : public qm::view::render {
public:
    // The view is stored by value, so a test can compare it with the caller's record after the
    // call. Both flag arguments are ignored.
    void DrawFullView(const ViewSetup& view, int32_t clearFlags, int32_t drawFlags) override {
        drawn.push_back(view);
    }
    std::vector<ViewSetup> drawn;
};

// Each test drives the renderer against a fake engine and reads what happened from one text log.
// The fixture prepares what several tests share, and each test adds the overlay materials it
// needs, so leaving one out is how a test shows what a pass does without it.
class GameViewRenderTest : public ::testing::Test {
protected:
    void SetUp() override {
        qmtest::BindEngineInterfaces(m_engine);
        materials = g_pMaterialSystem = &m_engine.materialSystem;
        // The larva tint test relies on this clock value for its lens position. The frame time of
        // zero keeps the speed blur's countdown still until a test sets a frame length.
        m_engine.globals.curtime = 2.0f;
        m_engine.globals.frametime = 0.0f;
        // This size is what the blur test later expects as the destination rectangle of the frame
        // copy.
        m_engine.materialSystem.AddTexture("_rt_FullFrameFB")->SetSize(1024, 1024);
        // Parameter writes and the material system's frame calls go into the same vector, so the
        // tests can check their order relative to each other.
        host::LogMaterialParameterWrites(&m_log);
        m_engine.materialSystem.AttachFrameLog(&m_log);
        // Made for every test because snapshot, flash and speed blur all draw with it. It has no
        // pixel-shader flag, and those passes draw with it all the same.
        m_front = Overlay("effect/frontbuffer", {"$alpha", "$basetexture"}, false);
        // The base renderer's fade materials.
        m_engine.materialSystem.AddMaterial("debug/debugtranslucentsinglecolor");
        m_engine.materialSystem.AddMaterial("engine/modulatesinglecolor");
        // The player sprites' materials, found when the sprites are made.
        for (const char* name : {"tessel/icons/player_ant", "tessel/icons/player_termite", "tessel/icons/player_wasp",
                                 "sprites/pheromone-help", "sprites/pheromone-attack", "sprites/pheromone-meet"})
            m_engine.materialSystem.AddMaterial(name);
        // The countdown is reached through free functions and not through the renderer, so it
        // outlives m_render. Without this reset, one test's remaining time would decide whether
        // the next one refreshes the trail.
        qm::view::set_speed_blur_countdown(0.0f);
    }
    void TearDown() override {
        // Shutdown comes first, while the material system is still bound, because it gives back
        // the render targets and the sprites' materials.
        m_render.Shutdown();
        // The logger was given the address of m_log, so it is detached before the fixture and its
        // vector go away.
        host::LogMaterialParameterWrites(nullptr);
        RenderTargets_Release();
        C_BasePlayer::SetLocalPlayer(nullptr);
        C_BasePlayer::SetInputThirdPersonQuery(nullptr);
        // Queued change notices are delivered before the entities they may concern are released on
        // the next line.
        DataChangedQueue_Deliver();
        ClientEntityList().ReleaseAllEntities();
        materials = g_pMaterialSystem = nullptr;
        qmtest::UnbindEngineInterfaces();
    }

    // A material with these parameters, and the pixel-shader flag when asked.
    host::FakeMaterial* Overlay(const std::string& name, const std::vector<std::string>& params, bool shader) {
        // The returned pointer lets a test read parameter values directly, where the log would
        // show only the text of each write.
        host::FakeMaterial* material = m_engine.materialSystem.AddMaterial(name);
        for (const std::string& param : params) material->AddVar(param);
        if (shader) material->AddVar("$USINGPIXELSHADER");
        return material;
    }
    // What the passes did, each quad by its material only.
    std::vector<std::string> Calls() {
        // Reduces the raw log to the lines the tests compare. Lines with a prefix not listed here
        // are dropped, so an unrelated call cannot break an exact comparison.
        std::vector<std::string> calls;
        for (const std::string& line : m_log) {
            // The prefix with its space is 21 characters long, so the search from 21 starts at the
            // material name and finds the space after it. Everything from there on is cut, leaving
            // for instance "ScreenSpaceRectangle overlay/qm_blur".
            if (line.rfind("ScreenSpaceRectangle ", 0) == 0)
                calls.push_back(line.substr(0, line.find(' ', 21)));
            else if (line.rfind("Push", 0) == 0 || line.rfind("Pop", 0) == 0 || line.rfind("Load", 0) == 0 ||
                     line.rfind("MatrixMode", 0) == 0 || line.rfind("Copy", 0) == 0 ||
                     line.rfind("FrameBuffer", 0) == 0 || line.rfind("Set", 0) == 0 ||
                     line.rfind("GetRenderTarget", 0) == 0 || line.rfind("DepthRange", 0) == 0)
                calls.push_back(line);
        }
        // Reading the log also empties it, so each call reports only what came since the last one.
        // A test that needs several counts from one pass must keep the returned vector.
        m_log.clear();
        return calls;
    }
    int32_t Count(const std::vector<std::string>& calls, const std::string& prefix) {
        int32_t n = 0;
        // Finding the prefix at position 0 means "starts with". A short prefix such as "Set"
        // therefore takes in SetFloat, SetVector, SetTexture and SetRenderTarget, and a number at
        // the end of a prefix also matches longer numbers: "$alpha 0.2" would match "$alpha 0.25".
        for (const std::string& call : calls) n += call.rfind(prefix, 0) == 0 ? 1 : 0;
        return n;
    }
    c_qm_player* LocalPlayer() {
        // The network layer is made on first use, so tests without a player never build one.
        if (!m_net)
            m_net = std::make_unique<host::ClientNetworkLayer>(ClientClassList_Head(), &ClientEntityList(),
                                                               &m_engine.globals);
        // The player always goes into slot 1, so a test calls this once and afterwards asks
        // C_BasePlayer for the player, as the main view test does.
        auto* p = dynamic_cast<c_qm_player*>(static_cast<C_BaseEntity*>(m_net->CreateEntity("qm_player", 1, 1, {})));
        DataChangedQueue_Deliver();
        C_BasePlayer::SetLocalPlayer(p);
        return p;
    }

    // Members are destroyed in reverse order, so the engine, declared first, outlives the network
    // layer and the renderer that use it.
    host::FakeEngine m_engine;
    std::vector<std::string> m_log;
    host::FakeMaterial* m_front = nullptr;
    std::unique_ptr<host::ClientNetworkLayer> m_net;
    RecordingRender m_render;
};

// Both matrix stacks, modes 0 and 1, are pushed and set to identity before a pass does anything
// else.
const std::vector<std::string> kPushIdentity = {"MatrixMode 0", "PushMatrix", "LoadIdentity",
                                                "MatrixMode 1", "PushMatrix", "LoadIdentity"};
// The depth range is set back before the pops, and the stacks are popped in the order they were
// pushed. That works because each mode has a stack of its own.
const std::vector<std::string> kPop = {"DepthRange 0 1", "MatrixMode 0", "PopMatrix", "MatrixMode 1", "PopMatrix"};

// Concatenates the pieces, so an expected log can be written as shared matrix blocks around the
// lines special to one pass.
std::vector<std::string> Join(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// ---------------------------------------------------------------------------
// Life cycle

TEST_F(GameViewRenderTest, InitMakesBothTargetsAndTheSpritesShutdownDeletesThem) {
    // The material is fetched before Init so that its reference count can be followed through the
    // life of the sprites.
    host::FakeMaterial* help = m_engine.materialSystem.AddMaterial("sprites/pheromone-help");
    m_render.Init();
    EXPECT_EQ(help->References(), 1) << "the sprites hold their materials from the start";
    // This is a reference to the fake's own list, so the later size checks see targets added after
    // this line.
    const auto& targets = m_engine.materialSystem.RenderTargets();
    ASSERT_EQ(targets.size(), 2u);
    // Both targets must have the same parameters. The 512 by 512 size is also how the other tests
    // recognise a switch to a snapshot target in the log.
    for (const auto& target : targets) {
        const host::RenderTargetParams& p = target->Params();
        EXPECT_EQ(p.width, 512);
        EXPECT_EQ(p.height, 512);
        EXPECT_EQ(p.sizeMode, 4);
        EXPECT_EQ(p.imageFormat, 11);
        EXPECT_EQ(p.depthMode, 2);
        EXPECT_EQ(p.renderTargetFlags, 0u);
    }
    // The order in the list shows that Init makes the trail first and the flash second.
    EXPECT_EQ(m_render.m_trail_target.Get(), targets[0].get());
    EXPECT_EQ(m_render.m_flash_target.Get(), targets[1].get());
    player_sprites* sprites = player_sprites::get();
    ASSERT_NE(sprites, nullptr);
    m_render.Init();
    EXPECT_EQ(player_sprites::get(), sprites) << "an existing sprite object is kept";
    EXPECT_EQ(targets.size(), 2u) << "held targets are not made again";

    // The talker-icon pass draws the sprites: a local player's call shows.
    LocalPlayer()->m_warning_status = 1;
    host::FakeMesh& mesh = m_engine.materialSystem.Mesh();
    // Earlier draws are forgotten, so the one draw counted below must come from the talker-icon
    // pass.
    mesh.ClearDraws();
    m_render.DrawVoiceIcons();
    ASSERT_EQ(mesh.DrawCount(), 1);
    EXPECT_EQ(mesh.DrawAt(0).material, help);

    m_render.Shutdown();
    EXPECT_EQ(player_sprites::get(), nullptr);
    EXPECT_EQ(help->References(), 0) << "and let go of them when deleted";
    // The fake keeps released targets in its list, which is why this one can still be examined
    // after Shutdown.
    EXPECT_EQ(targets[0]->References(), 0) << "the targets go back while the material system is there";
    EXPECT_FALSE(m_render.m_trail_target.IsValid());
    // A pass after shutdown makes its target again.
    m_render.snapshot();
    // The two released targets remain listed and the snapshot adds only the trail it needs, so the
    // count is three and not four.
    EXPECT_EQ(targets.size(), 3u);
}

// ---------------------------------------------------------------------------
// Standard passes

TEST_F(GameViewRenderTest, AStandardPassCopiesWritesAndDrawsBetweenIdentityMatrices) {
    Overlay("overlay/qm_blur", {"$refractamount", "$filtersize", "$sharpenfactor"}, true);
    // The size goes into $filtersize, and the other two parameters are written as 0 instead of
    // being left at whatever an earlier pass set.
    m_render.blur(3.0f);
    // The whole sequence is compared, so order counts. The frame is copied before the quad is
    // drawn, because the quad covers the back buffer with a filtered version of that copy.
    EXPECT_EQ(Calls(), Join({kPushIdentity,
                             {"CopyRenderTargetToTexture", "FrameBufferCopyTexture 0",
                              "SetFloat overlay/qm_blur $refractamount 0", "SetFloat overlay/qm_blur $filtersize 3",
                              "SetFloat overlay/qm_blur $sharpenfactor 0", "ScreenSpaceRectangle overlay/qm_blur"},
                             kPop}));
    // The whole back buffer goes into the whole full-frame texture.
    const auto& copy = m_engine.materialSystem.TextureCopies().back();
    EXPECT_EQ(copy.source.width, host::FakeMaterialSystem::kBackBufferWide);
    EXPECT_EQ(copy.source.height, host::FakeMaterialSystem::kBackBufferTall);
    EXPECT_EQ(copy.dest.width, 1024);
    EXPECT_EQ(copy.dest.height, 1024);
    EXPECT_EQ(m_engine.materialSystem.MatrixDepth(), 0) << "every push is popped";
}

TEST_F(GameViewRenderTest, EveryFilterPassWritesItsMaterialsParameters) {
    struct Case {
        const char* material;
        // A pointer to member lets one loop run all three passes, which share a signature and
        // differ only in the material they look up.
        void (qm::view::render::*pass)(float);
        float size;
    } cases[] = {
        {"overlay/qm_dilate", &qm::view::render::dilate, 2.0f},
        {"overlay/qm_sobel", &qm::view::render::sobel, 4.0f},
        {"overlay/qm_sharpen", &qm::view::render::sharpen, 5.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.material);
        host::FakeMaterial* m = Overlay(c.material, {"$refractamount", "$filtersize", "$sharpenfactor"}, true);
        (m_render.*c.pass)(c.size);
        EXPECT_EQ(Count(Calls(), std::string("ScreenSpaceRectangle ") + c.material), 1);
        EXPECT_FLOAT_EQ(m->Var("$filtersize")->GetFloatValue(), c.size);
        EXPECT_FLOAT_EQ(m->Var("$refractamount")->GetFloatValue(), 0.0f);
    }
    host::FakeMaterial* sepia = Overlay("overlay/qm_sepia", {"$refractamount", "$filtersize", "$sharpenfactor"}, true);
    // Starting from 9 proves that sepia writes the 0 itself. A fresh parameter might already be 0
    // and would prove nothing.
    sepia->Var("$filtersize")->SetFloatValue(9.0f);
    // The log is cleared so that the test's own write above is not counted with the pass's work.
    m_log.clear();
    m_render.sepia();
    EXPECT_FLOAT_EQ(sepia->Var("$filtersize")->GetFloatValue(), 0.0f);
    EXPECT_EQ(Count(Calls(), "ScreenSpaceRectangle overlay/qm_sepia"), 1);
}

TEST_F(GameViewRenderTest, WithoutTheScreenShaderAPassDrawsNothing) {
    // "overlay/qm_blur" is not a material at all; the sobel lacks the flag.
    Overlay("overlay/qm_sobel", {"$refractamount", "$filtersize", "$sharpenfactor"}, false);
    m_render.blur(3.0f);
    m_render.sobel(3.0f);
    const std::vector<std::string> calls = Calls();
    EXPECT_EQ(Count(calls, "Copy"), 0);
    EXPECT_EQ(Count(calls, "ScreenSpaceRectangle"), 0);
    EXPECT_EQ(Count(calls, "Set"), 0);
    // No matrix was pushed either, so the material is checked before any state is touched and
    // there is nothing to undo.
    EXPECT_EQ(Count(calls, "PushMatrix"), 0);
}

TEST_F(GameViewRenderTest, AParameterTheMaterialLacksIsSkipped) {
    // This material has the shader flag but no $sharpenfactor. The pass must still write the two
    // parameters it finds and draw its quad.
    host::FakeMaterial* m = Overlay("overlay/qm_sharpen", {"$refractamount", "$filtersize"}, true);
    m_render.sharpen(2.0f);
    const std::vector<std::string> calls = Calls();
    EXPECT_EQ(Count(calls, "SetFloat overlay/qm_sharpen $refractamount 0"), 1);
    EXPECT_EQ(Count(calls, "SetFloat overlay/qm_sharpen $filtersize 2"), 1);
    EXPECT_EQ(Count(calls, "ScreenSpaceRectangle overlay/qm_sharpen"), 1);
    EXPECT_EQ(m->Complaints().size(), 0u) << "lookups of optional parameters never complain";
}

TEST_F(GameViewRenderTest, GaussianBlurRunsAHorizontalThenAVerticalPass) {
    Overlay("overlay/qm_gaussian_blur", {"$filtersize"}, true);
    m_render.gaussian_blur(3.0f);
    const std::vector<std::string> one = {"CopyRenderTargetToTexture", "FrameBufferCopyTexture 0"};
    // The size is written as (3, 0) and then as (0, 3). Each direction is a complete pass with its
    // own frame copy, so the vertical blur works on the result of the horizontal one.
    EXPECT_EQ(Calls(), Join({kPushIdentity, one, {"SetVector overlay/qm_gaussian_blur $filtersize 3 0"},
                             {"ScreenSpaceRectangle overlay/qm_gaussian_blur"}, kPop, kPushIdentity, one,
                             {"SetVector overlay/qm_gaussian_blur $filtersize 0 3"},
                             {"ScreenSpaceRectangle overlay/qm_gaussian_blur"}, kPop}));
}

TEST_F(GameViewRenderTest, LensAndColourWriteTheirParameters) {
    host::FakeMaterial* lens = Overlay("overlay/qm_lens", {"$positionx", "$positiony", "$diameter", "$curve"}, true);
    host::FakeMaterial* color = Overlay("overlay/qm_color", {"$additivecolor", "$multiplycolor"}, true);
    m_render.lens(0.1f, 0.2f, 0.3f, 0.4f);
    // These values are exact in binary, so they appear in the log as short decimals that can be
    // compared as text.
    const float add[3] = {0.5f, 0.25f, 0.125f};
    const float mul[3] = {1.0f, 2.0f, 4.0f};
    m_render.color(add, mul);
    EXPECT_FLOAT_EQ(lens->Var("$positionx")->GetFloatValue(), 0.1f);
    EXPECT_FLOAT_EQ(lens->Var("$positiony")->GetFloatValue(), 0.2f);
    EXPECT_FLOAT_EQ(lens->Var("$diameter")->GetFloatValue(), 0.3f);
    EXPECT_FLOAT_EQ(lens->Var("$curve")->GetFloatValue(), 0.4f);
    const std::vector<std::string> calls = Calls();
    EXPECT_EQ(Count(calls, "SetVector overlay/qm_color $additivecolor 0.5 0.25 0.125"), 1);
    EXPECT_EQ(Count(calls, "SetVector overlay/qm_color $multiplycolor 1 2 4"), 1);
    // The parameter must hold three components, since a colour written with another length would
    // change how it is read.
    EXPECT_EQ(color->Var("$multiplycolor")->VectorSize(), 3);
}

TEST_F(GameViewRenderTest, LarvaTintCirclesTheLensAndTintsByTeam) {
    host::FakeMaterial* lens = Overlay("overlay/qm_lens", {"$positionx", "$positiony", "$diameter", "$curve"}, true);
    Overlay("overlay/qm_color", {"$additivecolor", "$multiplycolor"}, true);
    // With an amount of 0.5, the channels a team does not keep fall to 0.625. Team 2 keeps green,
    // team 3 keeps red, and team 4 keeps red and green. Teams 0 and 1 get the lens without a
    // colour.
    struct Case {
        int32_t team;
        const char* multiply;  // "" when no colour pass runs
    } cases[] = {
        {2, "SetVector overlay/qm_color $multiplycolor 0.625 1 0.625"},
        {3, "SetVector overlay/qm_color $multiplycolor 1 0.625 0.625"},
        {4, "SetVector overlay/qm_color $multiplycolor 1 1 0.625"},
        {1, ""},
        {0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.team);
        m_render.larva_tint(c.team, 0.5f);
        const std::vector<std::string> calls = Calls();
        EXPECT_EQ(Count(calls, "ScreenSpaceRectangle overlay/qm_lens"), 1);
        EXPECT_EQ(Count(calls, "ScreenSpaceRectangle overlay/qm_color"), c.multiply[0] ? 1 : 0);
        if (c.multiply[0]) {
            EXPECT_EQ(Count(calls, c.multiply), 1);
            // The added colour stays zero, so the tint only darkens channels and never lifts
            // black.
            EXPECT_EQ(Count(calls, "SetVector overlay/qm_color $additivecolor 0 0 0"), 1);
        }
    }
    // At 2 seconds the lens stands 2 radians round the centre.
    EXPECT_NEAR(lens->Var("$positionx")->GetFloatValue(), 0.6f * std::cos(2.0f), 1e-6f);
    EXPECT_NEAR(lens->Var("$positiony")->GetFloatValue(), 0.6f * std::sin(2.0f), 1e-6f);
    EXPECT_FLOAT_EQ(lens->Var("$diameter")->GetFloatValue(), 0.25f);
    EXPECT_FLOAT_EQ(lens->Var("$curve")->GetFloatValue(), 0.12f);
}

// ---------------------------------------------------------------------------
// Snapshot, flash and speed blur

TEST_F(GameViewRenderTest, SnapshotDrawsTheFrameIntoTheTrail) {
    m_render.Init();
    // Init's own calls are dropped so that the exact comparison starts with the snapshot.
    m_log.clear();
    m_render.snapshot();
    const std::vector<std::string> calls = Calls();
    // The current target is read first so that it can be put back at the end. The copy is taken
    // before the switch to the 512 by 512 target, so it holds the frame and not the target's old
    // content. Alpha 1 makes the new picture replace the old one completely.
    EXPECT_EQ(calls, Join({{"GetRenderTarget"},
                           kPushIdentity,
                           {"CopyRenderTargetToTexture", "FrameBufferCopyTexture 0",
                            "SetFloat effect/frontbuffer $alpha 1", "SetRenderTarget - 512x512",
                            "ScreenSpaceRectangle effect/frontbuffer", "SetRenderTarget back"},
                           kPop}));
}

TEST_F(GameViewRenderTest, FlashShowsTheStillAndPutsTheBaseTextureBack) {
    m_render.Init();
    // A texture of the test's own stands as the base texture, so a flash that left its still
    // behind in the material would be noticed.
    host::FakeTexture* own = m_engine.materialSystem.AddTexture("own");
    m_front->Var("$basetexture")->SetTextureValue(own);
    // The capturing run comes first, so the second run has a still to show without taking a new
    // one.
    for (bool capture : {true, false}) {
        SCOPED_TRACE(capture);
        m_log.clear();
        m_render.flash(0.3f, capture);
        const std::vector<std::string> calls = Calls();
        EXPECT_EQ(Count(calls, "SetRenderTarget - 512x512"), capture ? 1 : 0) << "a new still only on capture";
        EXPECT_EQ(Count(calls, "SetFloat effect/frontbuffer $alpha 1"), capture ? 1 : 0);
        EXPECT_EQ(Count(calls, "SetFloat effect/frontbuffer $alpha 0.3"), 1);
        // With capture there is one quad into the target and one onto the screen. Without it, only
        // the screen quad remains.
        EXPECT_EQ(Count(calls, "ScreenSpaceRectangle effect/frontbuffer"), capture ? 2 : 1);
        EXPECT_EQ(Count(calls, "SetTexture effect/frontbuffer $basetexture set"), 2) << "swapped and put back";
        EXPECT_EQ(m_front->Var("$basetexture")->GetTextureValue(), own);
        EXPECT_EQ(calls.back(), "PopMatrix");
    }
}

TEST_F(GameViewRenderTest, SpeedBlurRefreshesTheTrailOncePerInterval) {
    host::FakeMaterial* circle = Overlay("overlay/qm_circle", {"$alpha", "$blurtexture"}, true);
    m_render.Init();
    // The countdown starts at 0 and each refresh sets it to the interval of 0.5. Step one stays at
    // 0 and refreshes, step two leaves 0.25, step three reaches -0.05 and refreshes back to 0.5,
    // and step four leaves 0.4.
    struct Step {
        float frameTime;
        const char* refreshAlpha;  // "" when the trail is not refreshed
    } steps[] = {
        {0.0f, "SetFloat effect/frontbuffer $alpha 1"},    // exactly 0: the first blend is whole
        {0.25f, ""},                                        // 0.5 -> 0.25
        {0.3f, "SetFloat effect/frontbuffer $alpha 0.2"},   // below 0: refreshed with c
        {0.1f, ""},
    };
    for (const Step& s : steps) {
        m_engine.globals.frametime = s.frameTime;
        m_log.clear();
        // The arguments are the refresh interval, the strength of the drawn circle and the
        // strength with which a later refresh blends into the trail.
        m_render.speed_blur(0.5f, 0.7f, 0.2f);
        const std::vector<std::string> calls = Calls();
        SCOPED_TRACE(s.frameTime);
        EXPECT_EQ(Count(calls, "SetRenderTarget - 512x512"), s.refreshAlpha[0] ? 1 : 0);
        if (s.refreshAlpha[0]) {
            EXPECT_EQ(Count(calls, s.refreshAlpha), 1);
        }
        // The circle is drawn on each step whether or not the trail was refreshed, so the effect
        // does not flicker between refreshes.
        EXPECT_EQ(Count(calls, "SetFloat overlay/qm_circle $alpha 0.7"), 1);
        EXPECT_EQ(Count(calls, "ScreenSpaceRectangle overlay/qm_circle"), 1);
    }
    // This is the 0.5 set by the refresh in step three, less the 0.1 of the last frame.
    EXPECT_FLOAT_EQ(qm::view::speed_blur_countdown(), 0.4f);
    EXPECT_EQ(circle->Var("$blurtexture")->GetTextureValue(), m_render.m_trail_target.Get());
}

TEST_F(GameViewRenderTest, SpeedBlurWithoutTheCircleShaderDrawsTheTrailItself) {
    m_render.Init();
    m_render.speed_blur(0.5f, 0.7f, 0.2f);
    EXPECT_EQ(Count(Calls(), "ScreenSpaceRectangle"), 0) << "no circle material: nothing at all";
    // The countdown is untouched as well, so the next call below still finds it at exactly 0 and
    // makes its first, whole refresh.
    EXPECT_FLOAT_EQ(qm::view::speed_blur_countdown(), 0.0f);

    // The material now exists but lacks the pixel-shader flag. That selects the fallback, which
    // draws the trail through the front-buffer material at the circle's strength of 0.7.
    Overlay("overlay/qm_circle", {"$alpha"}, false);
    m_render.speed_blur(0.5f, 0.7f, 0.2f);
    const std::vector<std::string> calls = Calls();
    EXPECT_EQ(Count(calls, "ScreenSpaceRectangle overlay/qm_circle"), 0);
    EXPECT_EQ(Count(calls, "SetFloat effect/frontbuffer $alpha 0.7"), 1);
    EXPECT_EQ(Count(calls, "ScreenSpaceRectangle effect/frontbuffer"), 2) << "the refresh and the trail";
}

// ---------------------------------------------------------------------------
// Slots

TEST_F(GameViewRenderTest, OnlyAFullScreenOverlayWithALocalPlayerCallsTheEffects) {
    const int32_t wide = Get_ScreenWidth();
    const int32_t tall = Get_ScreenHeight();
    m_render.DrawScreenOverlay(0, 0, wide, tall);  // no local player yet
    c_qm_player* local = LocalPlayer();
    ASSERT_NE(local, nullptr);
    // Burrowed: the player's effects draw a sepia pass each frame.
    local->m_status = qm::player::kStatusBurrowed;
    Overlay("overlay/qm_sepia", {"$refractamount", "$filtersize", "$sharpenfactor"}, true);
    // Clears whatever the call without a player and the player's creation logged.
    m_log.clear();
    // Each of these four calls is wrong in a single argument by one pixel, so all four values have
    // to match the screen exactly. The last is too large, which shows that covering the screen is
    // not enough.
    m_render.DrawScreenOverlay(1, 0, wide, tall);
    m_render.DrawScreenOverlay(0, 1, wide, tall);
    m_render.DrawScreenOverlay(0, 0, wide - 1, tall);
    m_render.DrawScreenOverlay(0, 0, wide, tall + 1);
    EXPECT_EQ(Count(Calls(), "ScreenSpaceRectangle overlay/qm_sepia"), 0);
    // The same call as the first one in this test, now with a player present, so the single sepia
    // quad comes from that player's effects.
    m_render.DrawScreenOverlay(0, 0, wide, tall);
    EXPECT_EQ(Count(Calls(), "ScreenSpaceRectangle overlay/qm_sepia"), 1);
}

// The query is passed as a plain function pointer, which cannot carry state, so the test steers
// its answer through this global.
bool g_ThirdPerson = false;
bool ThirdPerson() { return g_ThirdPerson; }

TEST_F(GameViewRenderTest, MainViewDrawsATwistedCopyAndLeavesTheCallersRecord) {
    C_BasePlayer::SetInputThirdPersonQuery(&ThirdPerson);
    ViewSetup view;
    view.angles = QAngle(10.0f, 20.0f, 30.0f);
    // The cases without a player come first, because a player stays in place once made. The
    // upside-down effect adds 180 degrees: 30 + 180 gives 210 in first person, while in third
    // person the roll is cleared first and 0 + 180 gives 180.
    struct Case {
        bool thirdPerson;
        bool localPlayer;
        float roll;  // of the view the base draws
    } cases[] = {
        {false, false, 30.0f},   // no twist without a local player
        {true, false, 0.0f},     // the third-person camera never rolls
        {false, true, 210.0f},   // upside down: the twist turns the roll
        {true, true, 180.0f},    // the roll cleared before the twist is added
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.thirdPerson << c.localPlayer);
        g_ThirdPerson = c.thirdPerson;
        // Only the third case makes the player. The fourth finds it still there and reuses it with
        // its effect.
        if (c.localPlayer && !C_BasePlayer::LocalPlayer()) {
            c_qm_player* local = LocalPlayer();
            local->m_status = 5;
            local->m_damage_effect = qm::player::kDamageEffectUpsideDown;
        }
        m_render.drawn.clear();
        m_render.DrawMainView(view, 0, true);
        // Exactly one full view may be drawn per call, and the check also guards the indexing
        // below.
        ASSERT_EQ(m_render.drawn.size(), 1u);
        EXPECT_FLOAT_EQ(m_render.drawn[0].angles.x, 10.0f);
        EXPECT_FLOAT_EQ(m_render.drawn[0].angles.y, 20.0f);
        EXPECT_FLOAT_EQ(m_render.drawn[0].angles.z, c.roll);
        // The same record serves every case, so a change leaking into it would also spoil the
        // starting roll of the next one.
        EXPECT_FLOAT_EQ(view.angles.z, 30.0f) << "the caller's record is not touched";
    }
}

}  // namespace
