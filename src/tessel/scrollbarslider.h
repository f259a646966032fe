// The track and nob of a scroll bar. The slider holds the scroll value, its
// range and the visible span (the share of the range the owner's view shows
// at once), turns them into the nob's pixel extent and back, pages on a
// track click, drags the nob, and posts "ScrollBarSliderMoved" {"position"}
// to its listeners whenever the value changes.
//
// Range, span and the track's length and thickness meet as 32-bit floats,
// as the nob arithmetic has always done, so a nob lands on the same pixel
// wherever the slider is drawn.
#pragma once
#include <cstdint>

#include "tessel/panel.h"

namespace tessel {

class ScrollBarSlider : public Panel {
public:
    ScrollBarSlider(Panel* parent, const char* name, bool vertical);

    // ---- Overridden panel operations ----
    MessageMap* GetMessageMap() override;
    void ApplyScheme(IScheme* scheme) override;
    void OnCursorMoved(int32_t x, int32_t y) override;
    void HandleMousePressed(int32_t code) override;
    void HandleMouseDoublePressed(int32_t code) override { HandleMousePressed(code); }
    void HandleMouseReleased(int32_t code) override;
    void PaintBackground() override;
    void Paint() override;
    void DoLayout() override { UpdateNobFromValue(); }

    // ---- New virtual operations, in slot order ----
    // Held within [min, max - span]; min wins when the span covers the range.
    virtual void SetValue(int32_t value);
    virtual int32_t GetValue() { return m_nValue; }
    virtual bool RunsVertically() { return m_bVertical; }
    // A maximum below the minimum is raised to it.
    virtual void SetRange(int32_t minimum, int32_t maximum);
    virtual void GetRange(int32_t& minimum, int32_t& maximum);
    // Stored only: the nob follows at the next layout, resize or value change.
    virtual void SetVisibleSpan(int32_t span) { m_nSpan = span; }
    virtual int32_t GetVisibleSpan() { return m_nSpan; }
    virtual void SetSize(int32_t wide, int32_t tall);
    // Pixels along the length; the end is excluded from hit tests.
    virtual void GetNobPosition(int32_t& start, int32_t& end);
    // The span is above 0 and no longer than the track plus the buttons.
    virtual bool SpanFitsLength();
    // Pixels the scroll bar's shown arrow buttons take up.
    virtual void SetButtonSpace(int32_t pixels) { m_nButtonSpace = pixels; }
    virtual void UpdateNobFromValue();
    virtual void UpdateValueFromNob();
    virtual void PostSliderMoved();

    bool IsDragging() const { return m_bDragging; }
    int32_t GetButtonSpace() const { return m_nButtonSpace; }

private:
    static const char* ScrollBarSliderClassName() { return "ScrollBarSlider"; }
    // L and T: the track's length and thickness less one pixel, as floats.
    void TrackSize(float& length, float& thickness);
    // Pixels: never shorter than the slider is thick.
    float NobLength(float range, float length, float thickness) const;

    bool m_bVertical;
    bool m_bDragging = false;
    int32_t m_nNobStart = 0, m_nNobEnd = 0;          // pixels along the length
    int32_t m_nDragNobStart = 0, m_nDragNobEnd = 0;  // the nob when the drag began
    int32_t m_nDragCursorX = 0, m_nDragCursorY = 0;  // slider pixels when the drag began
    int32_t m_nMin = 0, m_nMax = 0;                  // max is never below min
    int32_t m_nValue = 0;
    int32_t m_nSpan = 0;
    int32_t m_nButtonSpace = 0;        // pixels
    IBorder* m_pNobBorder = nullptr;   // the scheme's; may be null
};

}  // namespace tessel
