// The scroll bar: a slider between two arrow buttons, laid out along its
// length. The value, range and visible span live in the slider; the bar
// forwards them, steps the value while an arrow is held (repeating on the
// system clock), and relays the slider's "ScrollBarSliderMoved" {"position"}
// to its own listeners. An owner adds itself as listener and handles that
// message.
#pragma once
#include <cstdint>

#include "tessel/panel.h"

namespace tessel {

class Button;
class ScrollBarSlider;

class ScrollBar : public Panel {
public:
    static constexpr int32_t kDefaultButtonStep = 20;
    // A held arrow steps at once, again after this long, then at most once
    // per repeat interval (ms of the system clock).
    static constexpr int32_t kRepeatDelayMs = 400;
    static constexpr int32_t kRepeatIntervalMs = 50;
    // The bar's thickness and length at construction, in pixels.
    static constexpr int32_t kDefaultThickness = 17;
    static constexpr int32_t kDefaultLength = 64;

    ScrollBar(Panel* parent, const char* name, bool vertical);

    // ---- Overridden panel operations ----
    void NotifySizeChanged(int32_t wide, int32_t tall) override;
    MessageMap* GetMessageMap() override;
    // The painting switches reach the slider only: the bar's own are fixed
    // by the constructor.
    void SetBorderPainted(bool state) override;
    void SetBackgroundPainted(bool state) override;
    void SetContentPainted(bool state) override;
    void ApplyScheme(IScheme* scheme) override;
    // Where the arrow repeat runs.
    void HandleMouseFocusTicked() override;
    void DoLayout() override;

    // ---- New virtual operations, in slot order ----
    // These eight forward to the slider.
    virtual void SetValue(int32_t value);
    virtual int32_t GetValue();
    virtual void SetRange(int32_t minimum, int32_t maximum);
    virtual void GetRange(int32_t& minimum, int32_t& maximum);
    virtual void SetVisibleSpan(int32_t span);
    virtual int32_t GetVisibleSpan();
    virtual bool RunsVertically();
    virtual bool SpanFitsLength();
    // Index 0 is the up or left arrow, 1 the down or right one. The button
    // replaced is detached from the bar, not deleted.
    virtual void SetButton(Button* button, int32_t index);
    virtual Button* GetButton(int32_t index);
    // The slider replaced is detached from the bar, not deleted.
    virtual void SetSlider(ScrollBarSlider* slider);
    virtual ScrollBarSlider* GetSlider();
    virtual void SetButtonStep(int32_t step);
    // Tells the slider how long the shown arrows are.
    virtual void UpdateButtonSpace();
    virtual void PostSliderMoved(int32_t position);
    // "ScrollBarSliderMoved" from the slider, passed on.
    virtual void OnSliderMoved(int32_t position);
    // One step of the held arrow (-1 back, +1 on), when the repeat is armed.
    virtual void StepByButton(int32_t direction);

    // The names other parts of the module use.
    void SetRangeWindow(int32_t span) { SetVisibleSpan(span); }
    int32_t GetButtonStep() const { return m_nButtonStep; }

private:
    static const char* ScrollBarClassName() { return "ScrollBar"; }

    Button* m_pButtons[2] = {nullptr, nullptr};  // children
    ScrollBarSlider* m_pSlider = nullptr;        // child
    int32_t m_nButtonStep = kDefaultButtonStep;  // value change per repeat step
    int64_t m_nNextRepeatMs = kRepeatDelayMs;    // system clock; the next step is armed after it
    bool m_bRepeatArmed = true;                  // the next tick with a held arrow steps
    bool m_bVertical;
};

}  // namespace tessel
