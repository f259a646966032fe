// The game's view renderer: its slots over the base renderer, then the
// overlay passes and the snapshot targets they read.
#include "game/world/viewrender.h"

#include <cmath>
#include <initializer_list>

#include "engine/globals.h"
#include "engine/materialsystem.h"
#include "frame/clientutil.h"
#include "frame/engineinterfaces.h"
#include "frame/rendertargets.h"
#include "game/player/qm_player.h"
#include "game/world/player_sprites.h"
#include "lattice/libconnect.h"
#include "render/viewvectors.h"

namespace {

// The single renderer instance. The global view pointer below refers to it, so it has static
// lifetime and is never deleted.
qm::view::render g_GameViewRender;

// Seconds until the speed blur next refreshes its trail.
float g_SpeedBlurCountdown = 0.0f;

constexpr const char* kTextureGroup = "Other textures";
constexpr const char* kFrontBuffer = "effect/frontbuffer";
constexpr const char* kPixelShaderParam = "$USINGPIXELSHADER";

// Reads 0 while the engine globals are not yet set, so time-driven effects start from angle 0
// instead of dereferencing null.
float CurrentTime() { return g_pGlobals ? g_pGlobals->curtime : 0.0f; }

// Returns null without a material system. Param accepts a null material, so the setters below can
// be called on the result without a check of their own.
IMaterial* FindOverlay(const char* name) {
    return materials ? materials->FindMaterial(name, kTextureGroup, true) : nullptr;
}

// The material's parameter when it has one; null otherwise.
IMaterialVar* Param(IMaterial* material, const char* name) {
    if (!material) return nullptr;
    bool found = false;
    // The found flag decides, not the returned pointer, so a lookup that reports failure is never
    // written through.
    IMaterialVar* var = material->FindVar(name, &found, false);
    return found ? var : nullptr;
}

// Serves as the gate for the shader passes: only the parameter's presence counts, its value is not
// read.
bool HasPixelShader(IMaterial* material) { return Param(material, kPixelShaderParam) != nullptr; }

void SetFloat(IMaterial* material, const char* name, float value) {
    if (IMaterialVar* var = Param(material, name)) var->SetFloatValue(value);
}

void SetVector(IMaterial* material, const char* name, const float* values, int32_t count) {
    if (IMaterialVar* var = Param(material, name)) var->SetVecValue(values, count);
}

void SetTexture(IMaterial* material, const char* name, ITexture* texture) {
    if (IMaterialVar* var = Param(material, name)) var->SetTextureValue(texture);
}

// The passes draw in screen space: both matrices become the identity for
// their length and are put back after.
void PushIdentity() {
    // Each call must be matched by one PopMatrices, or the view and projection stacks stay one
    // level deeper after the pass. The matrix mode is left on projection.
    materials->MatrixMode(MATERIAL_VIEW);
    materials->PushMatrix();
    materials->LoadIdentity();
    materials->MatrixMode(MATERIAL_PROJECTION);
    materials->PushMatrix();
    materials->LoadIdentity();
}

void PopMatrices() {
    materials->MatrixMode(MATERIAL_VIEW);
    materials->PopMatrix();
    materials->MatrixMode(MATERIAL_PROJECTION);
    materials->PopMatrix();
}

// The whole back buffer into the full-frame texture the overlay shaders
// sample, scaled to that texture.
void CopyBackBuffer() {
    ITexture* texture = RenderTarget_FullFrame(0);
    if (!texture) return;
    int32_t wide = 0, tall = 0;
    // The source rectangle uses the back buffer's own size and the destination the texture's
    // actual size, so the two may differ and the copy scales between them.
    materials->GetBackBufferDimensions(wide, tall);
    const MaterialRect source{0, 0, wide, tall};
    const MaterialRect dest{0, 0, texture->GetActualWidth(), texture->GetActualHeight()};
    materials->CopyRenderTargetToTextureEx(texture, 0, &source, &dest);
    materials->SetFrameBufferCopyTexture(texture, 0);
}

void CopyFrame() { View_CopyFrameToTexture(0, 0, 0, Get_ScreenWidth(), Get_ScreenHeight(), false, nullptr); }

void DrawOverScreen(IMaterial* material) {
    const int32_t wide = Get_ScreenWidth();
    const int32_t tall = Get_ScreenHeight();
    // The last texel coordinates are inclusive, hence the minus one: a 1024 by 768 screen samples
    // 0 to 1023 and 0 to 767 of a source described as 1024 by 768.
    materials->DrawScreenSpaceRectangle(material, 0, 0, wide, tall, 0.0f, 0.0f, static_cast<float>(wide - 1),
                                        static_cast<float>(tall - 1), wide, tall);
}

void ResetDepthRange() { materials->DepthRange(0.0f, 1.0f); }

// "$basetexture" of a material swapped for a pass and put back after.
class BaseTextureSwap {
public:
    BaseTextureSwap(IMaterial* material, ITexture* texture) : m_var(Param(material, "$basetexture")) {
        // Without a "$basetexture" there is nothing to swap, and restore then does nothing either.
        if (!m_var) return;
        m_saved = m_var->GetTextureValue();
        m_var->SetTextureValue(texture);
    }
    void restore() {
        if (m_var) m_var->SetTextureValue(m_saved);
        // Clearing the pointer makes restore a one-time action, so the destructor does not write
        // the saved texture a second time after an explicit call.
        m_var = nullptr;
    }
    ~BaseTextureSwap() { restore(); }
    BaseTextureSwap(const BaseTextureSwap&) = delete;
    BaseTextureSwap& operator=(const BaseTextureSwap&) = delete;

private:
    IMaterialVar* m_var;
    ITexture* m_saved = nullptr;
};

}  // namespace

IViewRender* view = &g_GameViewRender;

namespace qm::view {

float speed_blur_countdown() { return g_SpeedBlurCountdown; }
void set_speed_blur_countdown(float seconds) { g_SpeedBlurCountdown = seconds; }

// ---------------------------------------------------------------------------
// Slots

render::~render() {
    // Module exit: the material system may already be gone, so the targets
    // are let go of without handing their references back; shutdown hands
    // them back while the system is there.
    m_trail_target.Abandon();
    m_flash_target.Abandon();
}

void render::Init() {
    CViewRender::Init();
    // Creating the targets here spares the first effect that cost; the passes that use them call
    // ensure_target again in case one is not valid by then.
    ensure_target(m_trail_target);
    ensure_target(m_flash_target);
    if (!player_sprites::get()) player_sprites::instance();
}

void render::Shutdown() {
    if (player_sprites* sprites = player_sprites::get()) {
        // The pointer was fetched before clear() runs because the two steps after it still need
        // the object. Materials are handed back before the delete.
        player_sprites::clear();
        sprites->release_materials();
        delete sprites;
    }
    m_trail_target.Release();
    m_flash_target.Release();
    CViewRender::Shutdown();
}

void render::Render(int32_t x, int32_t y, int32_t width, int32_t height) { CViewRender::Render(x, y, width, height); }

void render::DrawMainView(const ViewSetup& view, int32_t clearFlags, bool drawViewModel) {
    // The incoming view is const and belongs to the caller, so the angle changes go into a copy.
    ViewSetup copy = view;
    // The third-person camera never rolls, whatever the eye does.
    if (C_BasePlayer::InputInThirdPerson()) copy.angles.z = 0.0f;
    // Runs after the roll is zeroed; in the other order third person would wipe out any roll the
    // twist adds.
    if (c_qm_player* local = c_qm_player::get_local_player()) local->apply_view_twist(copy.angles);
    CViewRender::DrawMainView(copy, clearFlags, drawViewModel);
}

void render::DrawVoiceIcons() {
    player_sprites::instance().draw();
    CViewRender::DrawVoiceIcons();
}

void render::DrawScreenOverlay(int32_t x, int32_t y, int32_t width, int32_t height) {
    CViewRender::DrawScreenOverlay(x, y, width, height);
    // A partial viewport is left out because the passes below always cover the whole screen and
    // would spill over its edges. The player's effects receive this renderer and call back into
    // its passes.
    if (x != 0 || y != 0 || width != Get_ScreenWidth() || height != Get_ScreenHeight()) return;
    if (c_qm_player* local = c_qm_player::get_local_player()) local->draw_screen_effects(this);
}

// ---------------------------------------------------------------------------
// Overlay passes

void render::ensure_target(CTextureRef& target) {
    // A valid target is kept with its contents, which matters because the trail and the still must
    // survive from frame to frame.
    if (target.IsValid()) return;
    target.InitRenderTarget(kSnapshotSize, kSnapshotSize, kSnapshotSizeMode, kSnapshotFormat, kSnapshotDepthMode,
                            false);
}

template <typename Write>
void render::standard_pass(const char* name, Write write) {
    // The shared path of the "overlay/qm_" filter passes. A missing material system makes
    // FindOverlay return null, the gate then fails, and the function leaves before materials is
    // dereferenced.
    IMaterial* material = FindOverlay(name);
    if (!HasPixelShader(material)) return;
    PushIdentity();
    // The frame is copied afresh for each pass, so passes called one after another build on each
    // other's result instead of all sampling the original frame.
    CopyBackBuffer();
    write(material);
    DrawOverScreen(material);
    ResetDepthRange();
    PopMatrices();
}

namespace {

// The three parameters the filter shaders share.
auto FilterParams(float refract, float filter, float sharpen) {
    // Captures by value, because the returned function runs after FilterParams has returned and
    // its arguments are gone.
    return [=](IMaterial* material) {
        SetFloat(material, "$refractamount", refract);
        SetFloat(material, "$filtersize", filter);
        SetFloat(material, "$sharpenfactor", sharpen);
    };
}

}  // namespace

// The refraction and sharpening values are written as 0 too, so the pass does not depend on what
// the material held before.
void render::dilate(float filter_size) { standard_pass("overlay/qm_dilate", FilterParams(0.0f, filter_size, 0.0f)); }
void render::sobel(float filter_size) { standard_pass("overlay/qm_sobel", FilterParams(0.0f, filter_size, 0.0f)); }
void render::blur(float filter_size) { standard_pass("overlay/qm_blur", FilterParams(0.0f, filter_size, 0.0f)); }
void render::sharpen(float filter_size) {
    standard_pass("overlay/qm_sharpen", FilterParams(0.0f, filter_size, 0.0f));
}
void render::sepia() { standard_pass("overlay/qm_sepia", FilterParams(0.0f, 0.0f, 0.0f)); }

void render::gaussian_blur(float filter_size) {
    // Each direction is a complete standard pass. The second copies a frame that already holds the
    // horizontal blur, and so spreads it vertically. The lambda keeps only a pointer into these
    // arrays, which is enough because the pass finishes before they go out of scope.
    const float horizontal[2] = {filter_size, 0.0f};
    const float vertical[2] = {0.0f, filter_size};
    for (const float* direction : {horizontal, vertical})
        standard_pass("overlay/qm_gaussian_blur",
                      [direction](IMaterial* material) { SetVector(material, "$filtersize", direction, 2); });
}

void render::lens(float x, float y, float diameter, float curve) {
    standard_pass("overlay/qm_lens", [=](IMaterial* material) {
        SetFloat(material, "$positionx", x);
        SetFloat(material, "$positiony", y);
        SetFloat(material, "$diameter", diameter);
        SetFloat(material, "$curve", curve);
    });
}

void render::color(const float additive[3], const float multiply[3]) {
    // The capture copies the two pointers, not the three floats behind them. The callback runs
    // inside standard_pass, so the caller's arrays need to live only for this call.
    standard_pass("overlay/qm_color", [=](IMaterial* material) {
        SetVector(material, "$additivecolor", additive, 3);
        SetVector(material, "$multiplycolor", multiply, 3);
    });
}

void render::larva_tint(int32_t team, float t) {
    // Maps progress to the strength of the dimmed channels: t of 0 gives 0.25, 0.5 gives 0.625,
    // and 1 gives 1, where multiplying changes nothing.
    const float d = t * 0.75f + 0.25f;
    // The lens circles the screen centre once every 2 pi seconds.
    const float angle = CurrentTime();
    // The lens is drawn before the team is looked at, so a team other than 2, 3 or 4 still gets
    // the lens and only goes without the tint.
    lens(0.6f * std::cos(angle), 0.6f * std::sin(angle), 0.25f, 0.12f);
    const float additive[3] = {0.0f, 0.0f, 0.0f};
    float multiply[3];
    switch (team) {
        case 2:  // ants
            multiply[0] = d, multiply[1] = 1.0f, multiply[2] = d;
            break;
        case 3:  // termites
            multiply[0] = 1.0f, multiply[1] = d, multiply[2] = d;
            break;
        case 4:  // wasps
            multiply[0] = 1.0f, multiply[1] = 1.0f, multiply[2] = d;
            break;
        default:
            return;
    }
    color(additive, multiply);
}

void render::snapshot() {
    if (!materials) return;
    ensure_target(m_trail_target);
    // The current target is remembered because drawing into the snapshot replaces it; without the
    // restore below, later drawing would land in the trail texture.
    ITexture* saved = materials->GetRenderTarget();
    PushIdentity();
    // The frame must be copied while the original target is still bound, before the switch to the
    // trail.
    CopyFrame();
    IMaterial* front = FindOverlay(kFrontBuffer);
    SetFloat(front, "$alpha", 1.0f);
    materials->SetRenderTarget(m_trail_target);
    DrawOverScreen(front);
    materials->SetRenderTarget(saved);
    ResetDepthRange();
    PopMatrices();
}

void render::flash(float alpha, bool capture) {
    if (!materials) return;
    ensure_target(m_flash_target);
    ITexture* saved = materials->GetRenderTarget();
    PushIdentity();
    CopyFrame();
    IMaterial* front = FindOverlay(kFrontBuffer);
    // Without capture the target keeps the still from an earlier call, so one captured image can
    // be faded over many frames by passing a falling alpha.
    if (capture) {
        SetFloat(front, "$alpha", 1.0f);
        materials->SetRenderTarget(m_flash_target);
        DrawOverScreen(front);
    }
    // The swap comes after the capture step. Done earlier, the capture would draw the still into
    // itself instead of drawing the copied frame.
    BaseTextureSwap still(front, m_flash_target);
    materials->SetRenderTarget(saved);
    SetFloat(front, "$alpha", alpha);
    DrawOverScreen(front);
    // Restored at once because the snapshot and speed blur look up the same material and expect
    // its own base texture in it.
    still.restore();
    ResetDepthRange();
    PopMatrices();
}

void render::speed_blur(float refresh_interval, float alpha, float refresh_alpha) {
    IMaterial* circle = FindOverlay("overlay/qm_circle");
    // Also covers a missing material system, for which FindOverlay returns null, so materials can
    // be used below.
    if (!circle || circle->IsErrorMaterial()) return;
    ensure_target(m_trail_target);
    ITexture* saved = materials->GetRenderTarget();
    PushIdentity();
    CopyBackBuffer();
    IMaterial* front = FindOverlay(kFrontBuffer);
    // With an interval of 0.05 and frames of 0.02 seconds the countdown runs 0.03, 0.01, -0.01, so
    // the third frame refreshes the trail.
    g_SpeedBlurCountdown -= engineglobals::FrameTime();
    if (g_SpeedBlurCountdown <= 0.0f) {
        // A countdown that lands exactly on 0 (the first frame, frame time
        // 0) starts the trail from the frame itself.
        SetFloat(front, "$alpha", g_SpeedBlurCountdown == 0.0f ? 1.0f : refresh_alpha);
        materials->SetRenderTarget(m_trail_target);
        DrawOverScreen(front);
        // Set to the full interval, not added to the remainder: an overshoot is dropped, and a
        // long frame causes one refresh, not several.
        g_SpeedBlurCountdown = refresh_interval;
    }
    // Swapped only after the refresh, which needs the material's own frame texture as its source
    // while the trail is the target.
    BaseTextureSwap trail(front, m_trail_target);
    materials->SetRenderTarget(saved);
    // With the shader present the circle material blends the trail it receives as "$blurtexture".
    // Otherwise the front material, whose base texture is now the trail, is drawn evenly over the
    // screen at the same alpha.
    if (HasPixelShader(circle)) {
        SetFloat(circle, "$alpha", alpha);
        SetTexture(circle, "$blurtexture", m_trail_target);
        DrawOverScreen(circle);
    } else {
        SetFloat(front, "$alpha", alpha);
        DrawOverScreen(front);
    }
    trail.restore();
    ResetDepthRange();
    PopMatrices();
}

}  // namespace qm::view

namespace qm::view {

void render::fade(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    if (!g_pRenderView) return;
    const uint8_t rgba[4] = {r, g, b, a};
    g_pRenderView->DrawFullScreenQuad(rgba, m_TranslucentSingleColor.Get());
}

}  // namespace qm::view
