/*
 * Builds a slider and two arrow buttons into one bar and keeps the value in the slider alone. A
 * pressed arrow stays depressed and passes its focus ticks up to the bar, whose tick handler steps
 * the slider and times the repeat. The slider reports changes to the bar, which posts them again
 * under its own name for its listeners. Calls that forward to the slider need one in place, so
 * SetSlider(nullptr) must be followed by a new slider before they are used.
 */
#include "tessel/scrollbar.h"

#include "lattice/keyvalues.h"
#include "lattice/strtools.h"
#include "tessel/button.h"
#include "tessel/scrollbarslider.h"
#include "tessel/toolkit.h"

namespace tessel {

namespace {

// An arrow of the scroll bar. It never fires its command: a press only holds
// it down, and every focus tick while the pointer rests on it reaches the
// bar, which does the stepping.
class ScrollBarButton : public Button {
public:
    ScrollBarButton(Panel* parent, const char* name, const char* text) : Button(parent, name, text) {}

    // The base runs first so that the scroll bar's own font, borders and colours replace the ones
    // it set. Without a scheme the font and borders stay as they are.
    void ApplyScheme(IScheme* scheme) override {
        Button::ApplyScheme(scheme);
        if (scheme) {
            SetTextFont(scheme->GetFont("Marlett", IsProportional()));
            SetNormalBorder(scheme->GetBorder("ScrollBarButtonBorder"));
            SetPressedBorder(scheme->GetBorder("ScrollBarButtonDepressedBorder"));
        }
        SetNormalColors(LookupSchemeColor("ScrollBarButton.FgColor", scheme),
                        LookupSchemeColor("ScrollBarButton.BgColor", scheme));
        SetArmedColors(LookupSchemeColor("ScrollBarButton.ArmedFgColor", scheme),
                       LookupSchemeColor("ScrollBarButton.ArmedBgColor", scheme));
        SetDepressedColors(LookupSchemeColor("ScrollBarButton.DepressedFgColor", scheme),
                           LookupSchemeColor("ScrollBarButton.DepressedBgColor", scheme));
    }

    // Replaces the button's own press handling: the arrow is marked as selected and takes the
    // mouse capture, so the release reaches it even when the pointer has left it by then.
    void HandleMousePressed(int32_t code) override {
        if (!IsEnabled() || !AcceptsClickButton(code) || !CapturesMouse()) return;
        SetSelected(true);
        Repaint();
        if (IInputService* input = GetInputService()) input->SetMouseCapture(GetHandle());
    }

    // Undoes the press under the same conditions. Handle 0 gives the capture back; without that
    // the arrow would go on receiving the mouse.
    void HandleMouseReleased(int32_t code) override {
        if (!IsEnabled() || !AcceptsClickButton(code) || !CapturesMouse()) return;
        SetSelected(false);
        Repaint();
        if (IInputService* input = GetInputService()) input->SetMouseCapture(0);
    }

    // The tick travels as a message to the parent, where ScrollBar::HandleMouseFocusTicked looks
    // at which arrow is depressed.
    void HandleMouseFocusTicked() override { CallParent(new KeyValues("MouseFocusTicked")); }
};

}  // namespace

ScrollBar::ScrollBar(Panel* parent, const char* name, bool vertical) : Panel(parent, name), m_bVertical(vertical) {
    GetMessageMap();
    // The parts are made without a parent or name; SetSlider and SetButton attach them to the bar
    // and make it their listener.
    SetSlider(new ScrollBarSlider(nullptr, nullptr, vertical));
    Button* back = new ScrollBarButton(nullptr, nullptr, vertical ? "t" : "w");
    Button* on = new ScrollBarButton(nullptr, nullptr, vertical ? "u" : "4");
    for (Button* button : {back, on}) {
        button->SetActivation(Button::ACTIVATE_ON_PRESSED);
        button->SetContentAlignment(Label::a_center);
    }
    SetButton(back, 0);
    SetButton(on, 1);
    // The arrow letters sit a pixel off centre in the symbol font.
    back->SetTextInset(0, vertical ? 1 : 0);
    on->SetTextInset(0, vertical ? -1 : 0);
    if (vertical)
        SetDimensions(kDefaultThickness, kDefaultLength);
    else
        SetDimensions(kDefaultLength, kDefaultThickness);
    // Qualified with Panel because the bar's own overrides of these three would set the slider's
    // switches instead.
    Panel::SetBorderPainted(true);
    Panel::SetBackgroundPainted(false);
    Panel::SetContentPainted(true);
    m_nButtonStep = kDefaultButtonStep;
    SetDragChainBlocked(true);
    UpdateButtonSpace();
}

// Built once, on the first call, and shared by all scroll bars. The base map is fetched through
// the qualified Panel call, since an unqualified one would come back here.
MessageMap* ScrollBar::GetMessageMap() {
    static MessageMap* map = [this] {
        MessageMap* m = GetOrCreateMessageMap("ScrollBar");
        LinkMessageMap(m, Panel::GetMessageMap(), &ScrollBarClassName);
        AddMessageBinding<&ScrollBar::OnSliderMoved>(m, "ScrollBarSliderMoved", MessageParamType::Int, "position");
        return m;
    }();
    return map;
}

// ---- Forwarded to the slider ----

void ScrollBar::SetValue(int32_t value) { m_pSlider->SetValue(value); }
int32_t ScrollBar::GetValue() { return m_pSlider->GetValue(); }
void ScrollBar::SetRange(int32_t minimum, int32_t maximum) { m_pSlider->SetRange(minimum, maximum); }
void ScrollBar::GetRange(int32_t& minimum, int32_t& maximum) { m_pSlider->GetRange(minimum, maximum); }
void ScrollBar::SetVisibleSpan(int32_t span) { m_pSlider->SetVisibleSpan(span); }
int32_t ScrollBar::GetVisibleSpan() { return m_pSlider->GetVisibleSpan(); }
bool ScrollBar::RunsVertically() { return m_pSlider->RunsVertically(); }
bool ScrollBar::SpanFitsLength() { return m_pSlider->SpanFitsLength(); }

void ScrollBar::SetBorderPainted(bool state) { m_pSlider->SetBorderPainted(state); }
void ScrollBar::SetBackgroundPainted(bool state) { m_pSlider->SetBackgroundPainted(state); }
void ScrollBar::SetContentPainted(bool state) { m_pSlider->SetContentPainted(state); }

// ---- Parts ----

void ScrollBar::SetButton(Button* button, int32_t index) {
    if (index < 0 || index > 1) return;
    if (m_pButtons[index]) m_pButtons[index]->Reparent(nullptr);
    m_pButtons[index] = button;
    if (button) {
        button->Reparent(this);
        button->AddActionTarget(this);
        // The command carries the slot number, so a listener can tell the two arrows apart.
        button->SetCommand(new KeyValues("ScrollButtonPressed", "index", index));
    }
    UpdateButtonSpace();
}

Button* ScrollBar::GetButton(int32_t index) { return index == 0 || index == 1 ? m_pButtons[index] : nullptr; }

// The bar becomes the slider's listener, which is what makes OnSliderMoved run. The bar lays
// itself out by its own direction while RunsVertically asks the slider, so a replacement must run
// the same way as the bar.
void ScrollBar::SetSlider(ScrollBarSlider* slider) {
    if (m_pSlider) m_pSlider->Reparent(nullptr);
    m_pSlider = slider;
    if (slider) {
        slider->AddActionTarget(this);
        slider->Reparent(this);
    }
    UpdateButtonSpace();
}

ScrollBarSlider* ScrollBar::GetSlider() { return m_pSlider; }
void ScrollBar::SetButtonStep(int32_t step) { m_nButtonStep = step; }

// Adds up the shown arrows along the bar's length: two arrows 17 pixels tall give a vertical bar a
// space of 34. The sum is taken at the time of the call, so hiding or resizing an arrow later
// counts from the next call on.
void ScrollBar::UpdateButtonSpace() {
    int32_t space = 0;
    for (Button* button : m_pButtons)
        if (button && button->IsShown()) space += m_bVertical ? button->GetHeight() : button->GetWidth();
    if (m_pSlider) m_pSlider->SetButtonSpace(space);
}

// ---- Messages and the arrow repeat ----

void ScrollBar::PostSliderMoved(int32_t position) {
    PostActionMessage(new KeyValues("ScrollBarSliderMoved", "position", position));
}

void ScrollBar::OnSliderMoved(int32_t position) { PostSliderMoved(position); }

void ScrollBar::StepByButton(int32_t direction) {
    if (!m_bRepeatArmed) return;
    // The sum may lie outside the range; SetValue clamps it. With a step of 20 and a top value of
    // 150, a step on from 140 tells the listeners 160 here and 150 through the slider's report.
    const int32_t value = m_pSlider->GetValue() + m_nButtonStep * direction;
    m_pSlider->SetValue(value);
    // The listeners hear the value asked for at once; the slider's own
    // report of the clamped value follows through the queue.
    PostSliderMoved(value);
}

// Runs the repeat on two fields: the time after which the next step is armed, and whether it is
// armed. Say the last idle tick came at 1000, which sets the time to 1400. A tick at 1010 with an
// arrow held steps and disarms. The tick at 1410 doesn't step but arms and sets 1460, and the one
// at 1420 steps and disarms again.
void ScrollBar::HandleMouseFocusTicked() {
    int32_t direction = 0;
    if (m_pButtons[0] && m_pButtons[0]->IsDepressed())
        direction = -1;
    else if (m_pButtons[1] && m_pButtons[1]->IsDepressed())
        direction = 1;
    ISystemService* system = GetSystemService();
    // Without a system clock the time stands at 0, so a held arrow steps once and is not armed
    // again until it is let go.
    const int64_t now = system ? system->GetTimeMillis() : 0;
    // With no arrow held, each tick pushes the delay ahead and arms the first step, so the next
    // press acts on its first tick.
    if (direction == 0) {
        m_nNextRepeatMs = now + kRepeatDelayMs;
        m_bRepeatArmed = true;
        return;
    }
    // Steps before the timer is looked at, so arming takes effect on the following tick, not on
    // this one.
    StepByButton(direction);
    if (m_nNextRepeatMs < now) {
        m_nNextRepeatMs = now + kRepeatIntervalMs;
        m_bRepeatArmed = true;
    } else {
        m_bRepeatArmed = false;
    }
}

// ---- Size, scheme and layout ----

void ScrollBar::NotifySizeChanged(int32_t wide, int32_t tall) {
    Panel::NotifySizeChanged(wide, tall);
    if (m_pSlider) m_pSlider->ScheduleLayout();
}

// Takes the thickness from the scheme and leaves the length alone. A missing or empty entry keeps
// the present size.
void ScrollBar::ApplyScheme(IScheme* scheme) {
    Panel::ApplyScheme(scheme);
    const char* text = scheme ? scheme->GetResourceString("ScrollBar.Wide") : nullptr;
    if (!text || !*text) return;
    int32_t thickness = V_ParseInt(text);
    if (IsProportional())
        if (ISchemeService* schemes = GetSchemeService())
            thickness = schemes->GetProportionalScaledValueEx(GetScheme(), thickness);
    if (m_bVertical)
        SetDimensions(thickness, GetHeight());
    else
        SetDimensions(GetWidth(), thickness);
}

// The arrows take a square at each end, less a pixel of width in a vertical bar, and the slider
// gets what lies between. A bar of 17 by 100 puts the slider at 17 with a length of 67, so it ends
// at 84 while the far arrow starts at 83.
void ScrollBar::DoLayout() {
    if (!m_pSlider) return;
    int32_t wide = 0, tall = 0;
    GetPaintSize(wide, tall);
    // The slider overlaps the far arrow by one pixel so their edges share a line.
    if (m_bVertical) {
        m_pSlider->SetRect(0, wide, wide, tall - 2 * wide + 1);
        if (m_pButtons[0]) m_pButtons[0]->SetRect(0, 0, wide - 1, wide);
        if (m_pButtons[1]) m_pButtons[1]->SetRect(0, tall - wide, wide - 1, wide);
    } else {
        m_pSlider->SetRect(tall, -1, wide - 2 * tall + 1, tall + 1);
        if (m_pButtons[0]) m_pButtons[0]->SetRect(0, 0, tall, tall);
        if (m_pButtons[1]) m_pButtons[1]->SetRect(wide - tall, 0, tall, tall);
    }
    // The slider's layout works out the nob again for the new track length.
    m_pSlider->ScheduleLayout();
}

}  // namespace tessel
