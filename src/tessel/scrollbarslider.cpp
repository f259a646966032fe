/*
 * Converts between a scroll value and the pixels of a nob on a track. Going one way, SetValue
 * clamps the value, UpdateNobFromValue places the nob and a change is posted. Going the other, a
 * drag moves the nob first and UpdateValueFromNob reads the value from it. A press beside the nob
 * pages by one span, while a press on it starts a drag that holds the mouse capture until release.
 * Both directions share TrackSize and NobLength, and must go on doing so for the value and the nob
 * to agree.
 */
#include "tessel/scrollbarslider.h"

#include <cmath>
#include <cstdint>

#include "lattice/keyvalues.h"
#include "math/mathlib.h"
#include "tessel/toolkit.h"

namespace tessel {

namespace {

// Truncated toward zero and held inside int32: converting an out-of-range
// float is undefined, and a value dragged below the range can ask for one.
int32_t Truncate(float value) {
    // The float constant is really 2147483648, as int32's largest value has no float of its own.
    // The negated test also catches NaN, which becomes 0.
    if (!(value < 2147483647.0f)) return value != value ? 0 : INT32_MAX;
    if (value <= -2147483648.0f) return INT32_MIN;
    return static_cast<int32_t>(value);
}

// The largest value a range and span allow; a layout file may give any
// numbers, so the difference must not wrap.
int32_t TopValue(int32_t maximum, int32_t span) { return ClampToInt32(int64_t{maximum} - span); }

}  // namespace

ScrollBarSlider::ScrollBarSlider(Panel* parent, const char* name, bool vertical)
    : Panel(parent, name), m_bVertical(vertical) {
    GetMessageMap();
    UpdateNobFromValue();
    SetDragChainBlocked(true);
}

MessageMap* ScrollBarSlider::GetMessageMap() {
    static MessageMap* map = [this] {
        MessageMap* m = GetOrCreateMessageMap("ScrollBarSlider");
        LinkMessageMap(m, Panel::GetMessageMap(), &ScrollBarSliderClassName);
        return m;
    }();
    return map;
}

void ScrollBarSlider::ApplyScheme(IScheme* scheme) {
    Panel::ApplyScheme(scheme);
    SetForegroundColor(LookupSchemeColor("ScrollBarSlider.FgColor", scheme));
    SetBackgroundColor(LookupSchemeColor("ScrollBarSlider.BgColor", scheme));
    m_pNobBorder = scheme ? scheme->GetBorder("ButtonBorder") : nullptr;
}

// ---- Value, range and span ----

void ScrollBarSlider::SetValue(int32_t value) {
    const int32_t before = m_nValue;
    const int32_t top = TopValue(m_nMax, m_nSpan);
    if (value > top) value = top;
    if (value < m_nMin) value = m_nMin;
    m_nValue = value;
    UpdateNobFromValue();
    if (m_nValue != before) PostSliderMoved();
}

void ScrollBarSlider::SetRange(int32_t minimum, int32_t maximum) {
    if (maximum < minimum) maximum = minimum;
    m_nMin = minimum;
    m_nMax = maximum;
    // Setting the present value again clamps it to the new range and posts if that moved it. The
    // span counts too, so an owner changing both sets the span first.
    SetValue(m_nValue);
    ScheduleLayout();
}

void ScrollBarSlider::GetRange(int32_t& minimum, int32_t& maximum) {
    minimum = m_nMin;
    maximum = m_nMax;
}

void ScrollBarSlider::SetSize(int32_t wide, int32_t tall) {
    SetDimensions(wide, tall);
    UpdateNobFromValue();
}

void ScrollBarSlider::GetNobPosition(int32_t& start, int32_t& end) {
    start = m_nNobStart;
    end = m_nNobEnd;
}

bool ScrollBarSlider::SpanFitsLength() {
    int32_t wide = 0, tall = 0;
    GetPaintSize(wide, tall);
    const int32_t length = m_bVertical ? tall : wide;
    // Compared as floats, so adding the button space can't overflow. A track of 100 with 34 pixels
    // of buttons fits a span of up to 134.
    return m_nSpan > 0 &&
           static_cast<float>(m_nSpan) <= static_cast<float>(length) + static_cast<float>(m_nButtonSpace);
}

void ScrollBarSlider::PostSliderMoved() {
    PostActionMessage(new KeyValues("ScrollBarSliderMoved", "position", m_nValue));
}

// ---- Nob arithmetic ----

void ScrollBarSlider::TrackSize(float& length, float& thickness) {
    int32_t wide = 0, tall = 0;
    GetPaintSize(wide, tall);
    length = static_cast<float>((m_bVertical ? tall : wide) - 1);
    thickness = static_cast<float>((m_bVertical ? wide : tall) - 1);
}

// The nob has the same share of the track as the span has of the range: 50 of 200 on a length of
// 100 gives 25 pixels. The caller makes sure the range is not 0.
float ScrollBarSlider::NobLength(float range, float length, float thickness) const {
    const float nob = static_cast<float>(m_nSpan) / range * length;
    return nob < thickness ? thickness : nob;
}

// Places the nob by how far the value has come along the range less the span. With a range of 0 to
// 200, a span of 50, a length of 100 and a value of 75, the nob is 25 long, 75 pixels are free and
// the fraction is 0.5. The nob then runs from 37 to 62, truncated from 37.5 and 62.5. With a span
// of 0 or less the nob keeps its old pixels.
void ScrollBarSlider::UpdateNobFromValue() {
    float length = 0.0f, thickness = 0.0f;
    TrackSize(length, thickness);
    // Subtracted in 64 bits, as a range from a large negative to a large positive number would
    // overflow int32.
    float range = static_cast<float>(int64_t{m_nMax} - m_nMin);
    const float span = static_cast<float>(m_nSpan);
    // A span equal to the range leaves nothing to scroll, and the fraction is set to 0 rather than
    // divided by zero.
    const float fraction =
        range == span ? 0.0f : static_cast<float>(int64_t{m_nValue} - m_nMin) / (range - span);
    if (m_nSpan > 0) {
        if (range <= 0.0f) range = 1.0f;
        const float nob = NobLength(range, length, thickness);
        const float free = length - nob;
        m_nNobStart = Truncate(free * fraction);
        m_nNobEnd = Truncate(free * fraction + nob);
        // A nob that would end past the track is pushed back to finish on its last pixel.
        if (static_cast<float>(m_nNobEnd) > length) {
            m_nNobStart = Truncate(free);
            m_nNobEnd = Truncate(length);
        }
    }
    Repaint();
}

// The inverse of UpdateNobFromValue, used while dragging. It writes the value directly, without
// posting or placing the nob, so the nob keeps its dragged pixels until the next layout.
void ScrollBarSlider::UpdateValueFromNob() {
    float length = 0.0f, thickness = 0.0f;
    TrackSize(length, thickness);
    float range = static_cast<float>(int64_t{m_nMax} - m_nMin);
    const float span = static_cast<float>(m_nSpan);
    float offset = static_cast<float>(int64_t{m_nValue} - m_nMin);
    if (m_nSpan > 0) {
        if (range <= 0.0f) range = 1.0f;
        const float travel = length - NobLength(range, length, thickness);
        // A nob that fills the track (or more) has no travel to divide by:
        // the drag cannot say anything about the value, which stays.
        if (travel <= 0.0f) return;
        // With a range of 200, a span of 50 and 75 pixels of travel, a nob at 37 gives 150 * 37 /
        // 75 = 74. Whole pixels can't tell neighbouring values apart, so 75 comes back as 74.
        offset = (range - span) * static_cast<float>(m_nNobStart) / travel;
    }
    const float minimum = static_cast<float>(m_nMin);
    int32_t value;
    // Within 1 % of the end counts as the end, so a drag to the bottom always
    // shows the last line whatever the rounding.
    if (std::fabs(minimum + offset + span - static_cast<float>(m_nMax)) < 0.01f * range) {
        value = TopValue(m_nMax, m_nSpan);
    } else {
        value = Truncate(minimum + offset + 0.5f);
    }
    // Held to the top once more, since a nob beyond its travel would give a larger value.
    const int32_t top = TopValue(m_nMax, m_nSpan);
    m_nValue = value > top ? top : value;
}

// ---- Painting ----

void ScrollBarSlider::PaintBackground() {
    ISurfaceService* surface = GetSurfaceService();
    if (!surface) return;
    int32_t wide = 0, tall = 0;
    GetPaintSize(wide, tall);
    surface->DrawSetColor(GetBackgroundColor());
    surface->DrawFilledRect(0, 0, wide - 1, tall - 1);
}

void ScrollBarSlider::Paint() {
    ISurfaceService* surface = GetSurfaceService();
    if (!surface) return;
    const int64_t range = int64_t{m_nMax} - m_nMin;
    // When the span covers the whole range there is nothing to scroll, and the track is left
    // without a nob.
    if (range <= 0 || range <= m_nSpan) return;
    int32_t wide = 0, tall = 0;
    GetPaintSize(wide, tall);
    surface->DrawSetColor(GetForegroundColor());
    if (m_bVertical)
        surface->DrawFilledRect(0, m_nNobStart, wide - 1, m_nNobEnd);
    else
        surface->DrawFilledRect(m_nNobStart, 0, m_nNobEnd, tall);
    if (!m_pNobBorder) return;
    if (m_bVertical)
        m_pNobBorder->PaintRect(0, m_nNobStart, wide - 1, m_nNobEnd);
    else
        m_pNobBorder->PaintRect(m_nNobStart - 1, 1, m_nNobEnd, tall);
}

// ---- Mouse ----

void ScrollBarSlider::HandleMousePressed(int32_t) {
    IInputService* input = GetInputService();
    if (!input) return;
    int32_t x = 0, y = 0;
    input->GetCursorPos(x, y);
    ScreenToLocal(x, y);
    const int32_t p = m_bVertical ? y : x;
    if (p < m_nNobStart) {
        SetValue(ClampToInt32(int64_t{m_nValue} - m_nSpan));
    } else if (p >= m_nNobEnd) {
        SetValue(ClampToInt32(int64_t{m_nValue} + m_nSpan));
    } else {
        m_bDragging = true;
        input->SetMouseCapture(GetHandle());
        m_nDragNobStart = m_nNobStart;
        m_nDragNobEnd = m_nNobEnd;
        m_nDragCursorX = x;
        m_nDragCursorY = y;
    }
}

void ScrollBarSlider::OnCursorMoved(int32_t x, int32_t y) {
    if (!m_bDragging) return;
    // Measured from where the drag began, not from the last move, so pushing past an end and
    // coming back doesn't shift the nob under the pointer.
    const int32_t d = m_bVertical ? y - m_nDragCursorY : x - m_nDragCursorX;
    m_nNobStart = m_nDragNobStart + d;
    m_nNobEnd = m_nDragNobEnd + d;
    int32_t wide = 0, tall = 0;
    GetPaintSize(wide, tall);
    const int32_t length = m_bVertical ? tall : wide;
    if (m_nNobEnd > length) {
        const int32_t back = m_nNobEnd - length;
        m_nNobStart -= back;
        m_nNobEnd = length;
        // A horizontal slider takes its value from the nob alone below.
        if (m_bVertical) SetValue(TopValue(m_nMax, m_nSpan));
    }
    if (m_nNobStart < 0) {
        // Moves the end by as much as the start, which keeps the nob's length: -4 to 21 becomes 0
        // to 25.
        m_nNobEnd -= m_nNobStart;
        m_nNobStart = 0;
        SetValue(0);
    }
    ScheduleLayout();
    UpdateValueFromNob();
    // Posted on each move of a drag, even if the value came out the same, because
    // UpdateValueFromNob posts nothing itself.
    PostSliderMoved();
}

void ScrollBarSlider::HandleMouseReleased(int32_t) {
    m_bDragging = false;
    if (IInputService* input = GetInputService()) input->SetMouseCapture(0);
}

}  // namespace tessel
