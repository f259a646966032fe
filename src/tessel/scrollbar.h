// The scroll bar, as far as the menu needs it: a value kept inside its
// range less the visible span, a step per arrow press, and
// "ScrollBarSliderMoved" {"position"} to its listeners whenever the value
// changes. It paints a plain track and thumb; the arrow buttons, the
// draggable slider and held-button repeat are not here yet.
#pragma once
#include <cstdint>

#include "tessel/panel.h"

namespace tessel {

class ScrollBar : public Panel {
public:
    ScrollBar(Panel* parent, const char* name, bool vertical);

    MessageMap* GetMessageMap() override;
    void Paint() override;

    // Clamped to [min, max - span] (min when the span covers the range).
    virtual void SetValue(int32_t value);
    virtual int32_t GetValue();
    virtual void SetRange(int32_t minimum, int32_t maximum);
    virtual void GetRange(int32_t& minimum, int32_t& maximum);
    virtual void SetVisibleSpan(int32_t span);
    virtual int32_t GetVisibleSpan();
    virtual bool RunsVertically();
    virtual void SetButtonStep(int32_t step);
    // Moves the value by the button step in the direction (-1 or +1).
    virtual void StepByButton(int32_t direction);

    // The names other parts of the module use.
    void SetRangeWindow(int32_t span) { SetVisibleSpan(span); }
    int32_t GetButtonStep() const { return m_nButtonStep; }

private:
    int32_t Clamped(int32_t value) const;

    int32_t m_nValue = 0;
    int32_t m_nMin = 0, m_nMax = 0;
    int32_t m_nSpan = 0;          // values shown at once
    int32_t m_nButtonStep = 20;   // value change per arrow press
    bool m_bVertical;
};

}  // namespace tessel
