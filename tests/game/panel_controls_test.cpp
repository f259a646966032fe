// The game's small panel controls: the picture button's two faces, the
// slider's left-button drag flag, the HTML view's maps and the model
// preview's set-up, model and view.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "animation/c_baseanimating.h"
#include "entities/c_baseentity.h"
#include "frame/engineinterfaces.h"
#include "game/ui/button.h"
#include "game/ui/html.h"
#include "game/ui/render.h"
#include "game/ui/slider.h"
#include "gameuiworld.h"
#include "host/guischeme.h"
#include "lattice/libconnect.h"
#include "tessel/messagemap.h"
#include "tests/host/sharedtables.h"
#include "tests/host/studiobuilder.h"

namespace {

// Runs the panel controls against the fake engine and reads the results from its records: the
// surface's log of painted textures, the render view's pushed views, the screen calls and the
// dynamic lights. The fixture points the engine's global interfaces at the fakes for the length of
// a test. Controls are made under the viewport and then driven by direct calls such as Paint,
// RunFrame and the mouse handlers. Both the surface's log and the screen calls gather over time,
// so a test empties them before the step it wants to measure.
class PanelControls : public qmtest::GameUiWorld {
protected:
    // The base set-up comes first because it provides m_engine, which the lines after it
    // dereference.
    void SetUp() override {
        qmtest::GameUiWorld::SetUp();
        materials = &m_engine->materialSystem;
        g_pRenderView = &m_engine->renderView;
        g_pEngineEffects = &m_engine->engineEffects;
        g_pEngineTrace = &m_engine->trace;
        g_pModelInfo = &m_engine->modelInfo;
    }
    // The globals are cleared in the reverse order and before the base tears down, so none is left
    // pointing into an engine that is going away.
    void TearDown() override {
        g_pModelInfo = nullptr;
        g_pEngineTrace = nullptr;
        g_pEngineEffects = nullptr;
        g_pRenderView = nullptr;
        materials = nullptr;
        qmtest::GameUiWorld::TearDown();
    }

    tessel::IScheme* Scheme() {
        tessel::ISchemeService* schemes = tessel::GetSchemeService();
        return schemes->GetIScheme(schemes->GetDefaultScheme());
    }
    // The cast is unchecked: the image must not be null and must come from the host's scheme.
    // Callers assert the first before they ask.
    static int32_t TextureOf(tessel::IImage* image) { return static_cast<host::GuiSchemeImage*>(image)->Texture(); }
    // Textures and texts the surface logged since the last call.
    std::vector<int32_t> PaintedTextures() {
        std::vector<int32_t> out;
        for (const host::SurfaceOp& op : m_engine->surface.Log())
            if (op.kind == host::SurfaceOp::Kind::Textured) out.push_back(op.texture);
        // Starting a new frame empties the log; without it the next call would report these
        // textures again.
        m_engine->surface.BeginFrame();
        return out;
    }
};

TEST_F(PanelControls, PictureButtonShowsItsIdleImageUntilTheMouseIsOverIt) {
    auto* two = new qm::control::button(m_viewport.get(), "two", "gfx/armed", "gfx/idle");
    auto* one = new qm::control::button(m_viewport.get(), "one", "gfx/only");
    ASSERT_NE(two->armed_image(), nullptr);
    ASSERT_NE(two->idle_image(), nullptr);
    ASSERT_NE(one->armed_image(), nullptr);
    EXPECT_EQ(one->idle_image(), nullptr);
    const int32_t armed = TextureOf(two->armed_image()), idle = TextureOf(two->idle_image());
    const int32_t only = TextureOf(one->armed_image());
    // With equal textures the cases below could not tell the two faces apart, so the test stops
    // here.
    ASSERT_NE(armed, idle);
    // Drops whatever was logged while the buttons were made, so the first case sees only its own
    // painting.
    m_engine->surface.BeginFrame();

    // The last row repeats the first to show that the idle face returns once the mouse has left.
    // The button with a single image paints it in both states, though its idle image is null.
    struct Case {
        bool mouse_over;
        std::vector<int32_t> two_shows, one_shows;
    } cases[] = {
        {false, {idle}, {only}},
        {true, {armed}, {only}},
        {false, {idle}, {only}},
    };
    for (const Case& c : cases) {
        two->SetArmedState(c.mouse_over);
        one->SetArmedState(c.mouse_over);
        two->Paint();
        EXPECT_EQ(PaintedTextures(), c.two_shows) << c.mouse_over;
        one->Paint();
        EXPECT_EQ(PaintedTextures(), c.one_shows) << c.mouse_over;
    }
}

TEST_F(PanelControls, PictureButtonShowsNothingOfTheToolkitsFace) {
    auto* picture = new qm::control::button(m_viewport.get(), "picture", "gfx/armed", "gfx/idle");
    picture->SetText("Join");
    // The scheme is applied after the text is set, as this is where a toolkit button would take on
    // its border and colours; the checks below want none of them.
    picture->ApplyScheme(Scheme());
    // The buffer starts as "x", so an empty result proves that GetText wrote to it.
    char text[16] = "x";
    picture->GetText(text, sizeof text);
    EXPECT_STREQ(text, "");
    EXPECT_FALSE(picture->IsBorderEnabled());
    EXPECT_EQ(picture->GetBorder(), nullptr);
    EXPECT_EQ(picture->GetPaintBackgroundType(), tessel::Panel::PAINT_CORNERED);
    for (bool armed : {false, true}) {
        picture->SetArmedState(armed);
        EXPECT_EQ(picture->CurrentFgColor().a(), 0) << armed;
        EXPECT_EQ(picture->CurrentBgColor().a(), 0) << armed;
    }
}

TEST_F(PanelControls, SliderDragsOnlyWithTheLeftButton) {
    auto* volume = new qm::control::slider(m_viewport.get(), "volume");
    volume->SetRect(0, 0, 100, 20);
    EXPECT_FALSE(volume->is_dragging());
    // The steps act on one slider and build on each other: the right release is tested while the
    // left drag from the step before is still on. Code 0 is the left button and 1 the right.
    struct Step {
        bool press;
        int32_t code;
        bool dragging_after;
    } steps[] = {
        {true, 1, false},   // right press: no drag
        {true, 0, true},    // left press
        {false, 1, true},   // right release leaves the drag
        {false, 0, false},  // left release ends it
    };
    for (const Step& s : steps) {
        if (s.press)
            volume->HandleMousePressed(s.code);
        else
            volume->HandleMouseReleased(s.code);
        EXPECT_EQ(volume->is_dragging(), s.dragging_after) << (s.press ? "press " : "release ") << s.code;
    }
}

TEST_F(PanelControls, ControlsAnswerWithTheirOwnMapsAndTheHtmlViewWithTheToolkits) {
    auto* page = new qm::control::html(m_viewport.get(), "page", false);
    // Maps are compared by address, so equality means the very same map, not one with like
    // entries.
    EXPECT_EQ(page->GetMessageMap(), tessel::GetOrCreateMessageMap("HTML"));
    auto* picture = new qm::control::button(m_viewport.get(), "picture", "gfx/armed");
    auto* volume = new qm::control::slider(m_viewport.get(), "volume");
    auto* preview = new qm::control::render(m_viewport.get(), "preview");
    // Each chains to its toolkit base rather than taking the base's map.
    EXPECT_NE(picture->GetMessageMap(), tessel::GetOrCreateMessageMap("Button"));
    EXPECT_EQ(picture->GetMessageMap()->baseMap, tessel::GetOrCreateMessageMap("Button"));
    EXPECT_EQ(volume->GetMessageMap()->baseMap, tessel::GetOrCreateMessageMap("Slider"));
    EXPECT_EQ(preview->GetMessageMap(), tessel::GetOrCreateMessageMap("render"));
    EXPECT_EQ(preview->GetMessageMap()->baseMap, tessel::GetOrCreateMessageMap("Button"));
}

TEST_F(PanelControls, ModelPreviewStartsWithItsViewAndCamera) {
    auto* preview = new qm::control::render(m_viewport.get(), "preview");
    const ViewSetup& view = preview->view();
    EXPECT_FLOAT_EQ(view.fov, 75.0f);
    EXPECT_FLOAT_EQ(view.fovViewmodel, 75.0f);
    EXPECT_FLOAT_EQ(view.zNear, 0.01f);
    EXPECT_FLOAT_EQ(view.zNearViewmodel, 0.01f);
    EXPECT_FLOAT_EQ(view.zFar, 2000.0f);
    EXPECT_FLOAT_EQ(view.zFarViewmodel, 2000.0f);
    EXPECT_FLOAT_EQ(preview->camera().x, -100.0f);
    EXPECT_EQ(preview->model(), nullptr);
    EXPECT_EQ(preview->model_name(), nullptr);
    EXPECT_FALSE(preview->IsBorderEnabled());
    EXPECT_EQ(preview->GetBackgroundColor().a(), 0);

    preview->set_camera(-50.0f, 10.0f, 5.0f);
    preview->set_spin(0.0f, 45.0f, 0.0f);
    EXPECT_FLOAT_EQ(preview->camera().x, -50.0f);
    EXPECT_FLOAT_EQ(preview->spin().y, 45.0f);

    // Without a model, painting pushes no view and thinking does nothing.
    preview->Paint();
    preview->RunFrame();
    // Each of these three calls has to cope with a null model; for the activity, getting through
    // the call is the whole test.
    preview->set_activity(3);
    EXPECT_EQ(m_engine->renderView.Pushes3D(), 0);
}

TEST_F(PanelControls, ModelPreviewMakesAHiddenLitModelAndTurnsIt) {
    m_engine->modelInfo.AddStudio("models/ant/worker.mdl", Vector(-16, -16, 0), Vector(16, 16, 32));
    SetLocalPlayer(2, true);
    m_engine->globals.curtime = 20.0f;
    auto* preview = new qm::control::render(m_viewport.get(), "preview");
    // A named static array gives one address to compare with, and the check below is on the
    // pointer, not the characters. Since the preview keeps that pointer, a caller's text must live
    // as long as the preview may use it.
    static const char kName[] = "models/ant/worker.mdl";
    preview->set_model(kName);
    C_BaseAnimating* model = preview->model();
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(preview->model_name(), kName) << "the caller's text is kept, not copied";
    // Comparing with the full mask asks for both bits; a plain non-zero test would pass with one.
    EXPECT_EQ(model->m_fEffects & 0x30, 0x30);
    EXPECT_EQ(model->CollisionProp()->GetSolidBits() & 4, 0);
    EXPECT_FLOAT_EQ(model->GetWorldRotation().y, 90.0f);
    const dlight_t* light = m_engine->engineEffects.Find(0x10000001);
    ASSERT_NE(light, nullptr);
    EXPECT_EQ(light->r, 250);
    EXPECT_FLOAT_EQ(light->radius, 400.0f);
    // The light is set to die a tenth of a second after the current time, 20 + 0.1, so it lasts
    // only if it is renewed.
    EXPECT_FLOAT_EQ(light->die, 20.1f);

    preview->set_spin(0.0f, 90.0f, 0.0f);
    m_engine->globals.frametime = 0.5f;
    preview->RunFrame();
    // The spin is in degrees a second: 90 over a frame of 0.5 seconds adds 45 to the starting 90.
    EXPECT_FLOAT_EQ(preview->model()->GetWorldRotation().y, 135.0f);

    // A model without studio data draws nothing and keeps its sequence.
    const int32_t sequence = model->m_nSequence;
    preview->set_activity(1);
    EXPECT_EQ(model->m_nSequence, sequence);
    preview->Paint();
    EXPECT_EQ(m_engine->renderView.Pushes3D(), 0);

    // A name the engine does not know, however it reads, is only a failed
    // lookup: the old model goes and no new one comes.
    preview->set_model("%s%s%n%d");
    // The pointer in the local variable is stale from here on, so the preview is asked again each
    // time.
    EXPECT_EQ(preview->model(), nullptr);
    preview->set_model(nullptr);
    EXPECT_EQ(preview->model(), nullptr);
}

TEST_F(PanelControls, ModelPreviewDrawsItsModelThroughItsOwnViewIntoThePanel) {
    studiotest::RebuildSharedTables();
    studiotest::BuiltModel built = studiotest::CasteAnimModel("jaw").Build();
    // The model's bytes and blocks are moved into the registry, which must happen before set_model
    // looks the name up.
    m_engine->modelInfo.Studio().Register("models/caste.mdl", std::move(built.bytes), std::move(built.blocks));
    auto* preview = new qm::control::render(m_viewport.get(), "preview");
    preview->SetRect(100, 50, 200, 150);
    preview->set_model("models/caste.mdl");
    C_BaseAnimating* model = preview->model();
    ASSERT_NE(model, nullptr);
    // Without studio data both set_activity and Paint do nothing, so the rest of the test would
    // have nothing to measure.
    ASSERT_NE(model->GetStudioHeader(), nullptr);

    // An activity the model plays picks its sequence from the start; one it
    // lacks changes nothing.
    model->ChangeCycle(0.5f);
    preview->set_activity(6);  // walk
    EXPECT_EQ(model->m_nSequence, model->FindSequence("walk"));
    EXPECT_FLOAT_EQ(model->m_flCycle, 0.0f);
    preview->set_activity(9999);
    EXPECT_EQ(model->m_nSequence, model->FindSequence("walk"));

    preview->set_camera(-80.0f, 0.0f, 20.0f);
    // Gives Paint a known viewport to find and put back. The call itself is then forgotten, so the
    // record holds only what Paint does.
    m_engine->materialSystem.Viewport(0, 0, 1024, 768);
    m_engine->screenCalls.Forget();
    const int32_t depth = m_engine->renderView.ViewDepth();
    preview->Paint();
    EXPECT_EQ(m_engine->renderView.Pushes3D(), 1);
    EXPECT_EQ(m_engine->renderView.Last3DClearFlags(), 2);
    const ViewSetup& view = m_engine->renderView.Last3DView();
    EXPECT_FLOAT_EQ(view.origin.x, -80.0f);
    EXPECT_FLOAT_EQ(view.origin.z, 20.0f);
    // The view keeps the size of the whole viewport, 1024 by 768; only the drawing viewport
    // checked below shrinks to the panel's 200 by 150.
    EXPECT_EQ(view.width, 1024);
    EXPECT_EQ(view.height, 768);
    EXPECT_FLOAT_EQ(view.fov, 75.0f);
    EXPECT_EQ(m_engine->renderView.ViewDepth(), depth) << "the view is popped again";

    // The model draws into the panel's rectangle on the screen; the
    // viewport is put back afterwards.
    int32_t x = 0, y = 0;
    // Starts from the panel's own corner, 0, 0, and turns it in place into screen coordinates.
    preview->LocalToScreen(x, y);
    std::vector<std::vector<int32_t>> viewports;
    for (const host::ScreenCall& call : m_engine->screenCalls.Calls())
        if (call.kind == host::ScreenCall::Kind::Viewport) viewports.push_back({call.a, call.b, call.c, call.d});
    // Exactly two calls in this order: the panel's rectangle, then the old viewport. Without the
    // second, later drawing would land inside the panel.
    EXPECT_EQ(viewports, (std::vector<std::vector<int32_t>>{{x, y, 200, 150}, {0, 0, 1024, 768}}));

    // Hidden from the world renderer it still shows here, but a model that
    // does not want drawing for its own reasons does not.
    EXPECT_EQ(model->m_fEffects & 0x20, 0x20);
    model->m_nRenderMode = kRenderNone;
    preview->Paint();
    // The count still stands at the one push of the first Paint, so the second pushed no view.
    EXPECT_EQ(m_engine->renderView.Pushes3D(), 1);
    EXPECT_EQ(model->m_fEffects & 0x30, 0x30) << "the hiding bits are as they were";
}

}  // namespace
