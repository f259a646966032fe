/*
 * Runs a full-screen menu from one alpha tween, m_fade. set_state starts that tween together with
 * the centre item's own animation, and Update turns the tween's current value into the alpha of
 * the dark fill and of both titles. Closing is spread over time: set_state(kStateClosing) merely
 * begins it, and the panel is hidden by FinishClosing once Update finds the fade at zero.
 */
#include "game/ui/pheromonemenu.h"

#include "engine/tesselsurface.h"
#include "entities/c_baseplayer.h"
#include "frame/clientutil.h"
#include "game/player/qm_player.h"
#include "game/ui/mode.h"
#include "hud/hudmanager.h"
#include "tessel/keycode.h"
#include "tessel/label.h"
#include "tessel/messagemap.h"
#include "tessel/toolkit.h"

namespace {

// The centre item: shown, but it neither reacts to the mouse nor writes
// texts.
constexpr int32_t kCentreFlags = 1;
// Where the centre item rests and stands, in 640 x 480 layout units.
constexpr int32_t kCentreX = 320;
constexpr int32_t kCentreY = 240;
// Its closed and open size, in layout units.
constexpr int32_t kCentreClosedSize = 240;
// Larger than the 480-unit layout height: centred on 240, the open item spans -160 to 640 and runs
// off the screen at top and bottom.
constexpr int32_t kCentreSize = 800;
// The title labels' inset from the screen's top corners and their size.
constexpr int32_t kTitleInset = 15;
constexpr int32_t kTitleWide = 400;
constexpr int32_t kTitleTall = 25;

// Class ids of the three teams' workers (caste 0 of teams 2, 3 and 4).
bool IsWorkerClass(int32_t classId) { return classId == 1 || classId == 8 || classId == 15; }

uint8_t FadeByte(float fade) { return static_cast<uint8_t>(static_cast<int32_t>(fade)); }

}  // namespace

namespace qm::dialog {

pheromone::pheromone(IViewPort* viewport) : dialog(viewport), m_centre(kCentreFlags, nullptr) {
    GetMessageMap();
    GetAnimationMap();
    GetKeyBindingMap();
    // set_state starts its fades from m_fade.current, so the tween gets its starting value of 0
    // here.
    m_fade.start(kEaseNone, 0.0f, 0.0f, 0.0f);
    set_logo_shown(false);
}

// The map is static: built on the first call, shared by later menu objects and linked to the
// dialog's map, which is fetched first.
tessel::MessageMap* pheromone::GetMessageMap() {
    static tessel::MessageMap* map = [this] {
        tessel::MessageMap* m = tessel::GetOrCreateMessageMap("pheromone");
        tessel::LinkMessageMap(m, dialog::GetMessageMap(), &PheromoneClassName);
        return m;
    }();
    return map;
}

tessel::AnimationVarMap* pheromone::GetAnimationMap() {
    static tessel::AnimationVarMap* map = [this] {
        tessel::AnimationVarMap* m = tessel::GetOrCreateAnimationMap("pheromone");
        tessel::LinkAnimationMap(m, dialog::GetAnimationMap(), &PheromoneClassName);
        return m;
    }();
    return map;
}

tessel::KeyBindingMap* pheromone::GetKeyBindingMap() {
    static tessel::KeyBindingMap* map = [this] {
        tessel::KeyBindingMap* m = tessel::GetOrCreateKeyBindingMap("pheromone");
        tessel::LinkKeyBindingMap(m, dialog::GetKeyBindingMap(), &PheromoneClassName);
        return m;
    }();
    return map;
}

void pheromone::ApplyScheme(tessel::IScheme* scheme) {
    dialog::ApplyScheme(scheme);
    const int32_t screenWide = Get_ScreenWidth();
    SetDimensions(screenWide, Get_ScreenHeight());

    const float centreX = static_cast<float>(Scale_Horizontal(kCentreX));
    const float centreY = static_cast<float>(Scale_Vertical(kCentreY));
    // Home and place are the same point, so the item grows on the spot instead of flying in.
    m_centre.place(centreX, centreY, centreX, centreY);
    m_centre.set_size(static_cast<float>(Scale_Horizontal(kCentreClosedSize)),
                      static_cast<float>(Scale_Vertical(kCentreSize)));

    HFont font = 0;
    if (tessel::ISchemeService* schemes = tessel::GetSchemeService())
        if (tessel::IScheme* client = schemes->GetIScheme(schemes->GetScheme("ClientScheme")))
            font = client->GetFont("Pheromone", true);
    const int32_t inset = Scale_Horizontal(kTitleInset);
    const int32_t wide = Scale_Horizontal(kTitleWide);
    const int32_t tall = Scale_Vertical(kTitleTall);
    title_left()->SetTextFont(font);
    title_left()->SetPosition(inset, Scale_Vertical(kTitleInset));
    title_left()->SetDimensions(wide, tall);
    title_right()->SetTextFont(font);
    // On a screen 640 pixels wide this gives 640 - 15 - 400 = 225, which puts the label's right
    // edge 15 pixels from the screen's.
    title_right()->SetPosition(screenWide - inset - wide, Scale_Vertical(kTitleInset));
    title_right()->SetDimensions(wide, tall);
}

void pheromone::PaintBackground() {
    if (!m_paint_background) return;
    dialog::PaintBackground();
    m_centre.paint();
}

void pheromone::HandleKeyCodePressed(int32_t code) {
    if (code == tessel::KEY_0 || code == tessel::KEY_ESCAPE) {
        if (m_state != kStateClosing) set_state(kStateClosing);
        return;
    }
    dialog::HandleKeyCodePressed(code);
}

void pheromone::ShowPanel(bool state) {
    if (state && m_worker_only) {
        const c_qm_player* player = c_qm_player::get_local_player();
        // A refusal returns before the HUD bit and the base panel are touched. Hiding skips this
        // test, so a worker who dies with the menu up can still close it.
        if (!player || !IsWorkerClass(player->m_current_class) || player->m_status < kWorkerMinStatus) return;
    }
    if (state)
        g_iHudExtraHideBits |= kHideHudBit;
    else
        g_iHudExtraHideBits &= ~kHideHudBit;
    dialog::ShowPanel(state);
}

void pheromone::update_if_shown() {
    if (IsShown()) {
        if (C_BasePlayer* player = C_BasePlayer::LocalPlayer()) {
            m_centre.set_team(player->GetTeamNumber());
            set_state(kStateOpening);
        }
    }
    dialog::update_if_shown();
}

// Setting the current state again does nothing, so a running tween is not restarted. Fades begin
// at the current value: closing at alpha 120 runs from 120 to 0 without a jump, still over
// kFadeSeconds.
void pheromone::set_state(int32_t state) {
    if (state == m_state) return;
    switch (state) {
        case kStateOpening:
            m_fade.start(kEaseQuartIn, m_fade.current, kFadeOpen, kFadeSeconds);
            m_centre.open(kCentreOpenSeconds);
            break;
        case kStateClosing:
            m_fade.start(kEaseQuartIn, m_fade.current, 0.0f, kFadeSeconds);
            m_centre.close(kCentreCloseSeconds);
            break;
        case kStateIdle:
        case kStateOpen:
            break;
        default:
            return;  // not a state of the menu
    }
    // Stored before the hook runs, so an override that calls get_state sees the new state.
    m_state = state;
    on_state_changed(state);
    if (state == kStateClosing) {
        SetMouseInputAccepted(false);
        SetKeyboardInputAccepted(false);
    }
}

void pheromone::Update() {
    m_fade.update();
    const uint8_t alpha = FadeByte(m_fade.current);
    SetBackgroundColor(Color(0, 0, 0, alpha));
    for (tessel::Label* title : {title_left(), title_right()}) {
        Color colour = title->GetForegroundColor();
        colour[3] = alpha;
        title->SetForegroundColor(colour);
    }
    // The fade is also 0 when an opening starts, hence the state test. Both comparisons are exact
    // and rely on the tween ending precisely on its target.
    if (m_fade.current == 0.0f && m_state == kStateClosing) {
        FinishClosing();
        return;
    }
    // Assigned directly, so on_state_changed is not called for the step from opening to open.
    if (m_fade.current == kFadeOpen && m_state == kStateOpening) m_state = kStateOpen;
    m_centre.think();
}

// m_state stays kStateClosing, so a later set_state(kStateOpening) still counts as a change and
// starts the animation.
void pheromone::FinishClosing() {
    ShowPanel(false);
    Close();
    m_centre.think();
}

}  // namespace qm::dialog
