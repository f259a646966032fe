// A horizontal value picker: an integer value within a range, shown as a nob
// on a track with evenly spaced tick marks and optional captions under both
// ends. The nob can be dragged, the track clicked to jump and the keys step
// the value; every change is announced to the listeners with "SliderMoved"
// {"position"}.
//
// Range arithmetic is done in 64 bits and every conversion from floating
// point is held inside the int range, so the extreme ranges and widths a
// layout file can ask for stay defined.
#pragma once
#include <cstdint>
#include <memory>

#include "tessel/panel.h"

namespace tessel {

class TextImage;

class Slider : public Panel {
public:
    static constexpr float kDefaultNobWidth = 8.0f;  // pixels
    static constexpr int32_t kDefaultTicks = 10;     // intervals; ticks + 1 marks
    // The track runs this far below the top, this tall.
    static constexpr int32_t kTrackTop = 8;
    static constexpr int32_t kTrackTall = 4;

    Slider(Panel* parent, const char* name);
    ~Slider() override;

    // ---- Overridden panel operations ----
    void NotifySizeChanged(int32_t wide, int32_t tall) override;
    MessageMap* GetMessageMap() override;
    AnimationVarMap* GetAnimationMap() override;
    KeyBindingMap* GetKeyBindingMap() override;
    void ApplyScheme(IScheme* scheme) override;
    void ReadSettings(KeyValues* settings) override;
    void WriteSettings(KeyValues* settings) override;
    const char* DescribeSettings() override;
    void OnCursorMoved(int32_t x, int32_t y) override;
    void HandleMousePressed(int32_t code) override;
    void HandleMouseDoublePressed(int32_t code) override;
    void HandleMouseReleased(int32_t code) override;
    void HandleKeyCodeTyped(int32_t code) override;
    void PaintBackground() override;
    void Paint() override;
    void DoLayout() override;

    // ---- The slider's own operations, in slot order ----
    // Clamped to the range; with notify, a change posts "SliderMoved".
    virtual void SetCurrentValue(int32_t value, bool notify = true);
    virtual int32_t GetCurrentValue();
    // A maximum below the minimum is raised to it.
    virtual void SetValueRange(int32_t minimum, int32_t maximum);
    virtual void GetRange(int32_t& minimum, int32_t& maximum);
    virtual void NobSpan(int32_t& left, int32_t& right);
    // Null leaves that caption as it is.
    virtual void SetEndCaptions(const char* left, const char* right);
    virtual void SetEndCaptions(const char16_t* left, const char16_t* right);
    // Intervals between tick marks; 0 or less counts as 1.
    virtual void SetTicks(int32_t count);
    virtual void SetThumbWidth(int32_t pixels);
    virtual void SetDragsAfterJump(bool state) { m_bDragAfterJump = state; }
    virtual bool DragsAfterJump() { return m_bDragAfterJump; }
    virtual void PaintNob();
    virtual void PaintTicks();
    virtual void PaintCaptions();
    // Pixels inside the slider.
    virtual void TrackRectangle(int32_t& x, int32_t& y, int32_t& wide, int32_t& tall);
    virtual void PlaceNobFromValue();
    virtual void ValueFromNob();
    virtual void PostSliderMoved();

    // Read access for tests and painting.
    bool IsDragging() const { return m_bDragging; }
    int32_t TickCount() const { return m_nTicks; }
    float NobWidth() const { return m_flNobWidth; }
    TextImage* LeftCaption() const { return m_pLeftCaption.get(); }
    TextImage* RightCaption() const { return m_pRightCaption.get(); }

private:
    static const char* SliderClassName() { return "Slider"; }
    // The tick count as the arithmetic uses it: at least 1.
    int32_t Intervals() const { return m_nTicks > 0 ? m_nTicks : 1; }
    // The nob width in whole pixels, held inside the int range.
    int32_t NobPixels() const;
    // Sets a value computed in 64 bits, clamped to the range first.
    void SetValueWide(int64_t value);
    void ApplyCaptionFont(TextImage* caption);

    bool m_bDragging = false;
    int32_t m_nNobLeft = 0, m_nNobRight = 0;  // pixels inside the slider
    int32_t m_nDragStartLeft = 0, m_nDragStartRight = 0;
    int32_t m_nDragStartX = 0, m_nDragStartY = 0;
    int32_t m_nMin = 0, m_nMax = 0;  // m_nMax >= m_nMin
    int32_t m_nValue = 0;            // always within the range
    IBorder* m_pNobBorder = nullptr;    // the scheme's
    IBorder* m_pTrackBorder = nullptr;  // the scheme's
    float m_flNobWidth = kDefaultNobWidth;  // "thumbwidth"
    std::unique_ptr<TextImage> m_pLeftCaption;
    std::unique_ptr<TextImage> m_pRightCaption;
    Color m_clrText{0, 0, 0, 0};
    Color m_clrTrack{0, 0, 0, 0};
    Color m_clrDisabled1{0, 0, 0, 0};
    Color m_clrDisabled2{0, 0, 0, 0};
    int32_t m_nTicks = kDefaultTicks;
    bool m_bDragAfterJump = false;
};

}  // namespace tessel
