#include "tessel/scrollbar.h"

#include "lattice/keyvalues.h"
#include "tessel/toolkit.h"

namespace tessel {

namespace {
const char* ScrollBarClassName() { return "ScrollBar"; }
}  // namespace

ScrollBar::ScrollBar(Panel* parent, const char* name, bool vertical) : Panel(parent, name), m_bVertical(vertical) {
    GetMessageMap();
    SetContentPainted(true);
}

MessageMap* ScrollBar::GetMessageMap() {
    static MessageMap* map = [this] {
        MessageMap* m = GetOrCreateMessageMap("ScrollBar");
        LinkMessageMap(m, Panel::GetMessageMap(), &ScrollBarClassName);
        return m;
    }();
    return map;
}

int32_t ScrollBar::Clamped(int32_t value) const {
    const int32_t top = m_nMax - m_nSpan > m_nMin ? m_nMax - m_nSpan : m_nMin;
    return value < m_nMin ? m_nMin : (value > top ? top : value);
}

void ScrollBar::SetValue(int32_t value) {
    value = Clamped(value);
    if (value == m_nValue) return;
    m_nValue = value;
    NotifyListeners(new KeyValues("ScrollBarSliderMoved", "position", value));
    Repaint();
}

int32_t ScrollBar::GetValue() { return m_nValue; }

void ScrollBar::SetRange(int32_t minimum, int32_t maximum) {
    m_nMin = minimum;
    m_nMax = maximum < minimum ? minimum : maximum;
    SetValue(m_nValue);
}

void ScrollBar::GetRange(int32_t& minimum, int32_t& maximum) {
    minimum = m_nMin;
    maximum = m_nMax;
}

void ScrollBar::SetVisibleSpan(int32_t span) {
    m_nSpan = span < 0 ? 0 : span;
    SetValue(m_nValue);
}

int32_t ScrollBar::GetVisibleSpan() { return m_nSpan; }
bool ScrollBar::RunsVertically() { return m_bVertical; }
void ScrollBar::SetButtonStep(int32_t step) { m_nButtonStep = step; }
void ScrollBar::StepByButton(int32_t direction) { SetValue(m_nValue + (direction < 0 ? -m_nButtonStep : m_nButtonStep)); }

void ScrollBar::Paint() {
    ISurfaceService* surface = GetSurfaceService();
    if (!surface) return;
    int32_t wide = 0, tall = 0;
    GetInnerSize(wide, tall);
    surface->DrawSetColor(GetForegroundColor());
    surface->DrawOutlinedRect(0, 0, wide, tall);
    const int32_t length = m_bVertical ? tall : wide;
    const int64_t range = int64_t{m_nMax} - m_nMin;
    if (range <= 0 || length <= 0) return;
    // The thumb covers the visible share of the track; the products are
    // wide because a web page's range runs to any size.
    const int64_t span = m_nSpan < range ? m_nSpan : range;
    const int32_t thumb = static_cast<int32_t>(span * length / range);
    const int32_t start = static_cast<int32_t>((int64_t{m_nValue} - m_nMin) * length / range);
    if (m_bVertical)
        surface->DrawFilledRect(1, start, wide - 1, start + (thumb > 2 ? thumb : 2));
    else
        surface->DrawFilledRect(start, 1, start + (thumb > 2 ? thumb : 2), tall - 1);
}

}  // namespace tessel
