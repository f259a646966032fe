/*
 * Builds the common menu frame, opens and closes it for the viewport, and fills its title band.
 * The constructor leaves the dialog hidden; ShowPanel then fetches the score-board key, resets and
 * activates the dialog, and sets the HUD hide bit that hiding clears again. ApplyScheme works out
 * the logo and label layout from the frame's size and position at that moment. Both set_title
 * forms end in ApplyTitleText, so wide and narrow titles share one lookup and one fallback.
 */
#include "game/ui/dialog.h"

#include "engine/gameui.h"
#include "engine/tesselsurface.h"
#include "frame/engineinterfaces.h"
#include "game/oscillator.h"
#include "game/ui/mode.h"
#include "hud/hudmanager.h"
#include "tessel/keycode.h"
#include "tessel/label.h"
#include "tessel/messagemap.h"
#include "tessel/toolkit.h"

namespace {

// The logo breathes between 0.92 and 1.00 of its size once every 2 seconds.
constexpr float kLogoBreathOffset = 0.96f;
constexpr float kLogoBreathAmplitude = 0.04f;
constexpr float kLogoBreathFrequency = 0.5f;  // cycles per second

}  // namespace

namespace qm::dialog {

dialog::dialog(IViewPort* viewport)
    : tessel::Frame(nullptr, "info", true), m_viewport(viewport), m_logo(kLogoTexture) {
    // These calls build and link the maps before anything else asks for them. Inside a constructor
    // they resolve to this class's versions, even when a derived menu is being made.
    GetMessageMap();
    GetAnimationMap();
    GetKeyBindingMap();
    SetSchemeByName("ClientScheme");
    SetMovable(false);
    SetResizable(false);
    SetProportionalMode(true);
    SetMouseInputAccepted(true);
    SetKeyboardInputAccepted(true);
    SetTitleBarShown(false);
    m_title_left = new tessel::Label(this, "title_left", "");
    m_title_right = new tessel::Label(this, "title_right", "");
    // Both labels wait hidden for set_title, which shows the left one on each call and the right
    // one only with a subtitle.
    m_title_left->SetShown(false);
    m_title_right->SetShown(false);
    ScheduleLayout(false, false);
    SetShown(false);
}

dialog::~dialog() = default;

tessel::MessageMap* dialog::GetMessageMap() {
    // The initialiser of the static runs once, so the map is linked to the frame's map a single
    // time and every instance shares the pointer. The other two getters follow the same pattern.
    static tessel::MessageMap* map = [this] {
        tessel::MessageMap* m = tessel::GetOrCreateMessageMap("dialog");
        tessel::LinkMessageMap(m, tessel::Frame::GetMessageMap(), &DialogClassName);
        return m;
    }();
    return map;
}

tessel::AnimationVarMap* dialog::GetAnimationMap() {
    static tessel::AnimationVarMap* map = [this] {
        tessel::AnimationVarMap* m = tessel::GetOrCreateAnimationMap("dialog");
        tessel::LinkAnimationMap(m, tessel::Frame::GetAnimationMap(), &DialogClassName);
        return m;
    }();
    return map;
}

tessel::KeyBindingMap* dialog::GetKeyBindingMap() {
    static tessel::KeyBindingMap* map = [this] {
        tessel::KeyBindingMap* m = tessel::GetOrCreateKeyBindingMap("dialog");
        tessel::LinkKeyBindingMap(m, tessel::Frame::GetKeyBindingMap(), &DialogClassName);
        return m;
    }();
    return map;
}

void dialog::ApplyScheme(tessel::IScheme* scheme) {
    tessel::Frame::ApplyScheme(scheme);

    const int32_t a = Scale_Vertical(64);    // title band height
    const int32_t b = Scale_Horizontal(56);  // logo size
    const int32_t c = Scale_Horizontal(4);   // margin
    const int32_t wide = GetWidth();
    int32_t x = 0, y = 0;
    GetPosition(x, y);

    SetBorder(nullptr);
    SetPaintBackgroundType(0);
    SetBorderPainted(false);
    SetTitleBarShown(false);
    SetBackgroundPainted(true);

    m_logo.reload();
    m_logo.set_bounds(0, 0, b, b);
    // The offset adds the frame's position, the margins and half the logo size. For a frame at 0,0
    // with b = 56 and c = 4 it is 8 + 28 = 36 across and 4 + 28 = 32 down.
    m_logo.set_offset(static_cast<float>(x + 2 * c + (b >> 1)), static_cast<float>(y + c + (b >> 1)));
    m_logo.scale_x_wave.start(kWaveSine, kLogoBreathOffset, kLogoBreathAmplitude, kLogoBreathFrequency, 0.0f,
                              oscillator::kEndless);
    m_logo.scale_y_wave.start(kWaveSine, kLogoBreathOffset, kLogoBreathAmplitude, kLogoBreathFrequency, 0.0f,
                              oscillator::kEndless);
    m_logo.set_depth(1.0f);

    const HFont font = scheme ? scheme->GetFont("DialogTitle", false) : 0;
    // The labels start four margins past the logo's width and end three margins before the right
    // edge. With wide = 640, b = 56 and c = 4, x is 72 and the width 556, so they end at 628.
    const int32_t labelWide = wide - 7 * c - b;
    const int32_t labelX = b + 4 * c;
    struct {
        // Both labels fill the same rectangle; only their west and east alignment keeps the title
        // and the subtitle apart.
        tessel::Label* label;
        int32_t alignment;
    } const titles[] = {{m_title_left, tessel::Label::a_west}, {m_title_right, tessel::Label::a_east}};
    for (const auto& title : titles) {
        title.label->SetProportionalMode(true);
        title.label->SetDimensions(labelWide, a);
        title.label->SetPosition(labelX, 0);
        title.label->SetAutoResize(0, 0, labelX, 0, labelWide, a);
        title.label->SetContentAlignment(title.alignment);
        title.label->SetTextFont(font);
        title.label->MoveToFront();
    }
}

void dialog::PaintBackground() {
    tessel::Frame::PaintBackground();
    m_logo.paint();
}

void dialog::HandleKeyCodePressed(int32_t code) {
    if (code == tessel::KEY_ESCAPE) {
        // Hiding comes before Close because ShowPanel returns early for a dialog that is already
        // hidden, and the HUD bit would then stay set.
        ShowPanel(false);
        Close();
        return;
    }
    // Zero means that no key is bound, so it must not match a key code of 0. A match uses up the
    // key even without a viewport.
    if (m_scores_key != 0 && code == m_scores_key) {
        if (m_viewport) m_viewport->ShowPanelByName("scores", true);
        return;
    }
    tessel::Frame::HandleKeyCodePressed(code);
}

void dialog::ShowPanel(bool state) {
    if (state == IsShown()) return;
    if (state) {
        // The binding is read at each showing, so a key rebound while the dialog was closed is
        // picked up at the next opening.
        m_scores_key = g_pGameUIFuncs ? g_pGameUIFuncs->GetKeyCodeForBinding("show_scores") : 0;
        Reset();
        Activate();
        MoveToFront();
        // Input is switched on again at every showing, so a dialog that must refuse it has to
        // switch it off after this call.
        SetMouseInputAccepted(true);
        SetKeyboardInputAccepted(true);
        g_iHudExtraHideBits |= kHideHudBit;
    } else {
        SetShown(false);
        g_iHudExtraHideBits &= ~kHideHudBit;
    }
    // This runs on hiding too: the version here then does nothing, but an override can still react
    // to the closing.
    update_if_shown();
}

void dialog::update_if_shown() {
    if (IsShown()) Update();
}

void dialog::ApplyTitleText(tessel::Label* label, const char* narrow, bool frameToo) {
    tessel::ILocalizeService* localize = tessel::GetLocalizeService();
    // A missing service counts as a failed lookup, and the text is then shown as it was given.
    if (const char16_t* localised = localize ? localize->Find(narrow) : nullptr) {
        if (frameToo) SetTitle(localised, true);
        label->SetText(localised);
        return;
    }
    if (frameToo) SetTitle(narrow, true);
    label->SetText(narrow);
}

void dialog::set_title(const char16_t* title, const char16_t* subtitle) {
    m_title_left->SetShown(true);
    // One buffer serves both strings in turn, so the title must be applied before the subtitle is
    // converted.
    char narrow[kTitleLookupBytes];
    auto toNarrow = [&](const char16_t* wide) {
        narrow[0] = '\0';
        if (!wide) return;
        if (tessel::ILocalizeService* localize = tessel::GetLocalizeService()) {
            localize->ConvertWideToNarrow(wide, narrow, static_cast<int32_t>(sizeof(narrow)));
            return;
        }
        // Without the service each character below 256 stands for itself.
        int32_t i = 0;
        // The loop stops at 1023 characters to leave room for the terminator. A character of value
        // 233 keeps its byte, while 8364 becomes '?'.
        for (; i < kTitleLookupBytes - 1 && wide[i]; ++i)
            narrow[i] = wide[i] < 256 ? static_cast<char>(wide[i]) : '?';
        narrow[i] = '\0';
    };
    toNarrow(title);
    ApplyTitleText(m_title_left, narrow, true);
    if (subtitle) {
        toNarrow(subtitle);
        ApplyTitleText(m_title_right, narrow, false);
    }
    // Without a subtitle the right label keeps its old text and is only hidden.
    m_title_right->SetShown(subtitle != nullptr);
}

void dialog::set_title(const char* title, const char* subtitle) {
    m_title_left->SetShown(true);
    ApplyTitleText(m_title_left, title ? title : "", true);
    if (subtitle) ApplyTitleText(m_title_right, subtitle, false);
    m_title_right->SetShown(subtitle != nullptr);
}

tessel::Label* dialog::set_label_text(const char* name, const char* text) {
    // The cast also gives null for a child of that name that is not a label, so callers must check
    // the result.
    auto* label = dynamic_cast<tessel::Label*>(LookupChild(name, false));
    if (label) label->SetText(text);
    return label;
}

tessel::Label* dialog::set_label_text(const char* name, const char16_t* text) {
    auto* label = dynamic_cast<tessel::Label*>(LookupChild(name, false));
    if (label) label->SetText(text);
    return label;
}

void dialog::set_logo_shown(bool shown) { m_logo.set_visible(shown); }

}  // namespace qm::dialog
