/*
 * Shows a client-only animated model inside a button. set_model replaces the entity and lights it,
 * RunFrame turns and animates it, and Paint draws it through a 3D view of its own, clipped to the
 * panel's place on the screen. The state they share is m_model, which is either null or fully
 * initialised; the methods that use it test it first, or rely on their caller having done so. The
 * panel owns the entity, which ends through remove_model when it is replaced or the panel dies.
 */
#include "game/ui/render.h"

#include "animation/c_baseanimating.h"
#include "engine/engineclient.h"
#include "engine/enginerender.h"
#include "engine/enginetrace.h"
#include "engine/globals.h"
#include "engine/materialsystem.h"
#include "engine/tesselsurface.h"
#include "entities/bullets.h"
#include "entities/c_baseplayer.h"
#include "frame/engineinterfaces.h"
#include "lattice/libconnect.h"
#include "tessel/messagemap.h"
#include "tessel/panelanimationvar.h"
#include "tessel/toolkit.h"

namespace qm::control {

namespace {

const char* PreviewMapName() { return "render"; }

// The world renderer leaves the model alone (no shadow, not drawn): only
// the preview's own view draws it.
constexpr int32_t kPreviewEffects = 0x30;
// One of the two bits in kPreviewEffects. model_drawable lifts this one alone for its question.
constexpr int32_t kPreviewHidden = 0x20;  // of kPreviewEffects: not drawn by the world
// Solid flag the preview's model drops, so nothing collides with it.
constexpr uint16_t kPreviewSolidFlag = 4;
constexpr int32_t kRenderGroupOpaque = 0;
// The view is cleared to depth only: the panel's own background stays.
constexpr int32_t kPreviewClearFlags = 2;
constexpr int32_t kDrawFlagsNormal = 1;

// The lighting probe: where to look from the viewer's eye, what it may hit.
constexpr uint32_t kLightTraceMask = 0x4081;
constexpr int32_t kCollisionGroupNone = 0;
// The probe runs from the eye up and towards -x, the nudge steps back off the surface it hit, and
// the reading runs the opposite way to the probe.
const Vector kLightProbe(-100.0f, 0.0f, 100.0f);
const Vector kLightNudge(1.0f, 0.0f, -1.0f);
const Vector kLightReading(100.0f, 0.0f, -100.0f);
constexpr int32_t kLightKey = 0x10000001;
constexpr int32_t kLightFlags = 1;
constexpr uint8_t kLightLevel = 250;
constexpr float kLightRadius = 400.0f;
constexpr float kLightLife = 0.1f;  // seconds; renewed while the model is set again

}  // namespace

render::render(tessel::Panel* parent, const char* name) : tessel::Button(parent, name, "", nullptr, nullptr) {
    // The lens is set once here. The camera position, the angles and the screen size are filled in
    // again at every paint.
    m_view.fov = kFieldOfView;
    m_view.fovViewmodel = kFieldOfView;
    m_view.zNear = kNearPlane;
    m_view.zNearViewmodel = kNearPlane;
    m_view.zFar = kFarPlane;
    m_view.zFarViewmodel = kFarPlane;
    m_view.angles = QAngle(0.0f, 0.0f, 0.0f);
    SetBackgroundColor(Color(0, 0, 0, 0));
    SetBorder(nullptr);
    SetPaintBackgroundType(PAINT_CORNERED);
    SetBorderPainted(false);
    SetBorderEnabled(false);
}

render::~render() { remove_model(); }

tessel::MessageMap* render::GetMessageMap() {
    // Built by the first call and then shared by all previews, linked to the button's own map. The
    // two getters below follow the same pattern.
    static tessel::MessageMap* map = [this] {
        tessel::MessageMap* m = tessel::GetOrCreateMessageMap(PreviewMapName());
        tessel::LinkMessageMap(m, tessel::Button::GetMessageMap(), &PreviewMapName);
        return m;
    }();
    return map;
}

tessel::AnimationVarMap* render::GetAnimationMap() {
    static tessel::AnimationVarMap* map = [this] {
        tessel::AnimationVarMap* m = tessel::GetOrCreateAnimationMap(PreviewMapName());
        tessel::LinkAnimationMap(m, tessel::Button::GetAnimationMap(), &PreviewMapName);
        return m;
    }();
    return map;
}

tessel::KeyBindingMap* render::GetKeyBindingMap() {
    static tessel::KeyBindingMap* map = [this] {
        tessel::KeyBindingMap* m = tessel::GetOrCreateKeyBindingMap(PreviewMapName());
        tessel::LinkKeyBindingMap(m, tessel::Button::GetKeyBindingMap(), &PreviewMapName);
        return m;
    }();
    return map;
}

void render::remove_model() {
    if (!m_model) return;
    C_BaseAnimating* model = m_model;
    // The member is cleared before the entity is discarded, so nothing that runs during Discard
    // can reach the dying model through this panel.
    m_model = nullptr;
    model->Discard();
}

// The old model goes first in every case. A null name therefore just empties the preview, while
// model_name() keeps returning the earlier pointer.
void render::set_model(const char* model_name) {
    remove_model();
    if (!model_name) return;
    m_model_name = model_name;
    // Held in a local until initialisation succeeds, so m_model never points to an entity that
    // failed to load its model.
    auto* model = new C_BaseAnimating;
    // The name goes to the model lookup and nowhere else.
    if (!model->InitClientOnly(model_name, kRenderGroupOpaque)) {
        model->Discard();
        return;
    }
    m_model = model;
    m_model->AddEffectBits(kPreviewEffects);
    CCollisionProperty* collision = m_model->CollisionProp();
    // Clears that single bit and keeps the others: 0x14 becomes 0x10. The complement widens the
    // value to int, hence the cast back.
    collision->SetSolidBits(static_cast<uint16_t>(collision->GetSolidBits() & ~kPreviewSolidFlag));
    // The model stands at the world origin, so the coordinates given to set_camera are also the
    // camera's offset from the model.
    m_model->SetWorldPosition(Vector(0.0f, 0.0f, 0.0f));
    m_model->SetWorldRotation(QAngle(0.0f, 90.0f, 0.0f));
    light_model();
}

void render::light_model() {
    C_BasePlayer* viewer = C_BasePlayer::LocalPlayer();
    // Without a local player there is no eye to trace from, and the model simply gets no extra
    // light.
    if (!viewer) return;
    const Vector eye = viewer->ComputeEyeOrigin();
    TraceResult first;
    Trace_Line(eye, eye + kLightProbe, kLightTraceMask, viewer, kCollisionGroupNone, &first);
    Vector light_point, reading_point;
    // A fraction of 1 means that the trace reached its end unhindered. If something was hit, the
    // light sits just off that surface and the brightness is read where a second trace from there
    // ends. Otherwise the light sits at the end of the probe and the brightness is read at the
    // eye.
    if (first.fraction != 1.0f) {
        light_point = first.endpos + kLightNudge;
        TraceResult second;
        Trace_Line(light_point, light_point + kLightReading, kLightTraceMask, viewer, kCollisionGroupNone, &second);
        reading_point = second.endpos;
    } else {
        light_point = first.endpos;
        reading_point = eye;
    }
    dlight_t* light = g_pEngineEffects ? g_pEngineEffects->CL_AllocDlight(kLightKey) : nullptr;
    if (!light) return;
    light->flags = kLightFlags;
    light->origin = light_point;
    light->r = light->g = light->b = kLightLevel;
    light->radius = kLightRadius;
    // An absolute game time, not a duration.
    light->die = (g_pGlobals ? g_pGlobals->curtime : 0.0f) + kLightLife;
    if (!g_pEngineClient) return;
    Vector level;
    g_pEngineClient->GetLightForPoint(reading_point, true, level);
    const float length = Vector_Length(level);
    // The darker the place, the larger the exponent: a level of 0 gives 3, 0.5 gives 2, and just
    // under 1 gives 1. From 1 upwards the exponent is left as it was.
    if (length < 1.0f) light->exponent = static_cast<int8_t>(static_cast<int32_t>((1.0f - length) * 2.0f + 1.0f));
}

void render::set_activity(int32_t activity) {
    if (!m_model) return;
    const int32_t sequence = m_model->SelectWeightedSequence(activity);
    // A negative result means that the model has no sequence for the activity; the current
    // animation then carries on untouched.
    if (sequence < 0) return;
    m_model->ChangeSequence(sequence);
    // Back to the start, or the new sequence would begin at the point the old one had reached.
    m_model->ChangeCycle(0.0f);
    if (m_model->GetStudioHeader()) m_model->ResetSequenceTiming();
}

bool render::model_drawable() const {
    // The model hides itself from the world renderer (kPreviewEffects), so
    // the world's "wants to draw" would always say no here: the preview
    // asks it with that hiding bit set aside, leaving every other reason
    // (render mode none, no model) to count.
    const int32_t effects = m_model->m_fEffects;
    // For example 0x30 becomes 0x20 less, that is 0x10. The full value must be put back before
    // returning, or the world renderer would start to draw the model too. The caller has to make
    // sure that m_model is not null.
    m_model->m_fEffects = effects & ~kPreviewHidden;
    const bool wants = m_model->WantsToDraw();
    m_model->m_fEffects = effects;
    return wants;
}

void render::Paint() {
    // The order matters: model_drawable dereferences m_model without a test.
    if (!m_model || !model_drawable() || !m_model->GetStudioHeader()) return;
    if (!materials || !g_pRenderView) return;
    // The viewport in use is remembered here and put back after drawing, so the panels painted
    // next are not squeezed into this one's rectangle.
    int32_t saved_x = 0, saved_y = 0, saved_wide = 0, saved_tall = 0;
    materials->GetViewport(saved_x, saved_y, saved_wide, saved_tall);
    // The panel's own corner (0, 0) goes in and its position on the screen comes out.
    int32_t screen_x = 0, screen_y = 0;
    LocalToScreen(screen_x, screen_y);
    int32_t screen_wide = 0, screen_tall = 0;
    if (tessel::ISurfaceService* surface = tessel::GetSurfaceService()) surface->GetScreenSize(screen_wide, screen_tall);

    m_view.origin = m_camera;
    m_view.angles = QAngle(0.0f, 0.0f, 0.0f);
    m_view.width = screen_wide;
    m_view.height = screen_tall;
    g_pRenderView->Push3DView(m_view, kPreviewClearFlags, false, nullptr, m_frustum);
    // Narrowed after the push, since pushing a view sets the viewport from the view's size, here
    // the whole screen.
    materials->Viewport(screen_x, screen_y, GetWidth(), GetHeight());
    m_model->DrawModel(kDrawFlagsNormal);
    materials->Viewport(saved_x, saved_y, saved_wide, saved_tall);
    g_pRenderView->PopView(m_frustum);
}

void render::RunFrame() {
    tessel::Button::RunFrame();
    if (!m_model) return;
    // Without the globals the step is 0 and the model stands still.
    const float step = g_pGlobals ? g_pGlobals->frametime : 0.0f;
    const QAngle& now = m_model->GetWorldRotation();
    // Turning by time rather than by frame keeps the speed independent of the frame rate: a yaw
    // spin of 30 with a frame of 0.02 seconds takes 90 degrees to 90.6.
    m_model->SetWorldRotation(
        QAngle(now.x + m_spin.x * step, now.y + m_spin.y * step, now.z + m_spin.z * step));
    m_model->AdvanceCycle(step);
    // The step after the advance: the events the cycle passed.
    if (CStudioHeader* hdr = m_model->GetStudioHeader()) m_model->RunAnimationEvents(hdr);
}

}  // namespace qm::control
