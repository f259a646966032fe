/*
 * Lets the user pick an integer between two limits by moving a nob along a horizontal track, with
 * tick marks below it and an optional caption at either end. The value and the nob's pixel span
 * describe the same state: setting a value clamps it and derives the span, while a drag moves the
 * span first and derives the value, after which the nob settles on that value's place. Placement,
 * mouse handling and painting take their track from one shared rectangle, so they agree on where
 * things are. Changes go out as a "SliderMoved" message carrying the new position. Differences
 * between limits are taken in 64 bits, since two int limits can lie further apart than an int can
 * hold.
 */
#include "tessel/slider.h"

#include <climits>
#include <cmath>

#include "lattice/keyvalues.h"
#include "lattice/strtools.h"
#include "math/mathlib.h"
#include "tessel/keycode.h"
#include "tessel/textimage.h"
#include "tessel/toolkit.h"

namespace tessel {

namespace {

// Captions sit this far below the track's top.
constexpr int32_t kCaptionOffset = 12;
// The nob reaches this far above and below the track's middle.
constexpr int32_t kNobHalfTall = 8;
// Tick marks are this tall.
constexpr int32_t kTickTall = 5;
// Longest caption text written to a layout file, characters.
constexpr int32_t kCaptionWriteChars = 255;

// Truncation toward zero, held inside the int range (NaN counts as 0).
int32_t TruncToInt(double value) {
    // NaN fails every comparison, even with itself, so it has to be caught first. The limits
    // matter because converting a double outside the int range is undefined behaviour in C++.
    if (!(value == value)) return 0;
    if (value >= 2147483647.0) return INT32_MAX;
    if (value <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(value);
}

}  // namespace

Slider::Slider(Panel* parent, const char* name) : Panel(parent, name) {
    GetMessageMap();
    GetAnimationMap();
    GetKeyBindingMap();
    // The nob's span is derived from the starting value at once, so mouse handling and painting
    // have a valid span before the first layout.
    PlaceNobFromValue();
    // The slider becomes a target of its own action messages, so it receives the "SliderMoved" it
    // posts.
    AddActionTarget(this);
    SetDragChainStop(true);
}

Slider::~Slider() = default;

MessageMap* Slider::GetMessageMap() {
    // The map is made and linked to Panel's once, on the first call, then shared by all sliders.
    static MessageMap* map = [this] {
        MessageMap* m = GetOrCreateMessageMap("Slider");
        LinkMessageMap(m, Panel::GetMessageMap(), &SliderClassName);
        return m;
    }();
    return map;
}

AnimationVarMap* Slider::GetAnimationMap() {
    static AnimationVarMap* map = [this] {
        AnimationVarMap* m = GetOrCreateAnimationMap("Slider");
        LinkAnimationMap(m, Panel::GetAnimationMap(), &SliderClassName);
        return m;
    }();
    return map;
}

KeyBindingMap* Slider::GetKeyBindingMap() {
    static KeyBindingMap* map = [this] {
        KeyBindingMap* m = GetOrCreateKeyBindingMap("Slider");
        LinkKeyBindingMap(m, Panel::GetKeyBindingMap(), &SliderClassName);
        return m;
    }();
    return map;
}

// ---- Value and range ---------------------------------------------------------

void Slider::SetCurrentValue(int32_t value, bool notify) {
    // Clamping relies on the minimum not exceeding the maximum, which SetValueRange keeps true.
    // The nob is placed even when the value stays the same, because a drag may have left it
    // between two values' positions. The message goes out last, so a listener reads the new value
    // and span.
    if (value < m_nMin) value = m_nMin;
    if (value > m_nMax) value = m_nMax;
    const bool changed = value != m_nValue;
    m_nValue = value;
    PlaceNobFromValue();
    if (changed && notify) PostSliderMoved();
}

void Slider::SetValueWide(int64_t value) {
    // The clamp happens in 64 bits before narrowing. One step up from the largest int would
    // otherwise wrap to a negative number; here it stops at the maximum. This path always asks for
    // notification.
    if (value < m_nMin) value = m_nMin;
    if (value > m_nMax) value = m_nMax;
    SetCurrentValue(static_cast<int32_t>(value), true);
}

int32_t Slider::GetCurrentValue() { return m_nValue; }

void Slider::SetValueRange(int32_t minimum, int32_t maximum) {
    // Reversed limits collapse to a single value: 10 and 5 become 10 to 10. The limits are stored
    // before SetCurrentValue runs because it clamps against them. A value outside the new range
    // goes to the minimum, not to the nearer end: 50 in a new range of 0 to 10 becomes 0.
    if (maximum < minimum) maximum = minimum;
    m_nMin = minimum;
    m_nMax = maximum;
    if (m_nValue < m_nMin || m_nValue > m_nMax) SetCurrentValue(m_nMin, true);
}

void Slider::GetRange(int32_t& minimum, int32_t& maximum) {
    minimum = m_nMin;
    maximum = m_nMax;
}

void Slider::NobSpan(int32_t& left, int32_t& right) {
    // The left pixel belongs to the nob and the right one does not, as the hit test in
    // HandleMousePressed reads them.
    left = m_nNobLeft;
    right = m_nNobRight;
}

void Slider::SetTicks(int32_t count) { m_nTicks = count; }

void Slider::SetThumbWidth(int32_t pixels) { m_flNobWidth = static_cast<float>(pixels); }

// Geometry in whole pixels drops any fraction of the width, while the placing arithmetic uses the
// float itself.
int32_t Slider::NobPixels() const { return TruncToInt(m_flNobWidth); }

void Slider::PostSliderMoved() { PostActionMessage(new KeyValues("SliderMoved", "position", m_nValue)); }

// ---- Captions -------------------------------------------------------------------

void Slider::ApplyCaptionFont(TextImage* caption) {
    // Used for captions created after the scheme was applied. If the service, the scheme or the
    // caption is lacking, the font is left alone.
    ISchemeService* schemes = GetSchemeService();
    IScheme* scheme = schemes ? schemes->GetIScheme(GetScheme()) : nullptr;
    if (scheme && caption) caption->SetTextFont(scheme->GetFont("DefaultVerySmall", IsProportional()));
}

namespace {

// Either end's caption, 8-bit or wide: a new text replaces the old one's,
// made the first time; null leaves that end as it is.
template <typename Char>
void SetCaption(std::unique_ptr<TextImage>& caption, const Char* text) {
    if (!text) return;
    if (caption)
        caption->SetText(text);
    else
        caption = std::make_unique<TextImage>(text);
}

}  // namespace

void Slider::SetEndCaptions(const char* left, const char* right) {
    SetCaption(m_pLeftCaption, left);
    SetCaption(m_pRightCaption, right);
    // The layout resizes the captions to their new text. Painting places the right one by its
    // size, so a stale size would misplace it.
    ScheduleLayout();
}

void Slider::SetEndCaptions(const char16_t* left, const char16_t* right) {
    SetCaption(m_pLeftCaption, left);
    SetCaption(m_pRightCaption, right);
    ScheduleLayout();
}

// ---- Geometry ---------------------------------------------------------------------

void Slider::TrackRectangle(int32_t& x, int32_t& y, int32_t& wide, int32_t& tall) {
    // The track is narrower than the panel by one nob: an inner width of 208 and a nob of 8 give
    // 200. In a panel narrower than the nob the width is negative, so code that divides by it must
    // check first.
    int32_t innerWide = 0, innerTall = 0;
    GetInnerSize(innerWide, innerTall);
    x = 0;
    y = kTrackTop;
    wide = ClampToInt32(static_cast<int64_t>(innerWide) - NobPixels());
    tall = kTrackTall;
}

void Slider::PlaceNobFromValue() {
    int32_t x, y, w, h;
    TrackRectangle(x, y, w, h);
    // Equal limits give a range of 0, and the fraction is then set to 0 instead of dividing by it.
    const int64_t range = static_cast<int64_t>(m_nMax) - m_nMin;
    const double fraction = range != 0 ? static_cast<double>(static_cast<int64_t>(m_nValue) - m_nMin) /
                                             static_cast<double>(range)
                                       : 0.0;
    const double nob = static_cast<double>(m_flNobWidth);
    // The nob's left edge travels over the track width less the nob, and 0.5 makes the truncation
    // round. With a track of 200, a nob of 8 and value 25 in 0 to 100, it is 0.25 * 192 + 0.5 =
    // 48.5, so the span is 48 to 56.
    const double t = fraction * (static_cast<double>(w) - nob) + x + 0.5;
    m_nNobLeft = TruncToInt(t);
    m_nNobRight = TruncToInt(t + nob);
    const int64_t end = static_cast<int64_t>(x) + w;
    // If the nob would pass the track's end, the whole nob is moved back so it keeps its width. A
    // track of 5 with a nob of 8 at the minimum gives 0 to 8, which becomes -3 to 5.
    if (m_nNobRight > end) {
        m_nNobRight = ClampToInt32(end);
        m_nNobLeft = ClampToInt32(end - NobPixels());
    }
    Repaint();
}

// Values are rounded half up (floor of value + 0.5): truncation would round
// toward zero and give minimum + 1 at the left end of a negative range.
void Slider::ValueFromNob() {
    // This is the inverse of PlaceNobFromValue and must use the same travel distance, or a value
    // would change when converted there and back. A left edge of 48 on a travel of 192 gives 0.25,
    // and in 0 to 100 that is floor(25.5) = 25.
    int32_t x, y, w, h;
    TrackRectangle(x, y, w, h);
    const double room = static_cast<double>(w) - static_cast<double>(m_flNobWidth);
    // A track no wider than the nob has only the minimum to offer.
    const double fraction = room > 0.0 ? (static_cast<double>(m_nNobLeft) - x) / room : 0.0;
    const double range = static_cast<double>(static_cast<int64_t>(m_nMax) - m_nMin);
    const double value = std::floor(fraction * range + m_nMin + 0.5);
    // The bounds are tested before the cast because a double too large for 64 bits can't be
    // converted with a defined result. SetValueWide then clamps to the slider's limits.
    SetValueWide(value >= 9.2e18 ? INT64_MAX : value <= -9.2e18 ? INT64_MIN : static_cast<int64_t>(value));
}

void Slider::NotifySizeChanged(int32_t wide, int32_t tall) {
    Panel::NotifySizeChanged(wide, tall);
    // The track's width follows the panel's, so the same value now belongs at another pixel.
    PlaceNobFromValue();
}

void Slider::DoLayout() {
    PlaceNobFromValue();
    if (m_pLeftCaption) m_pLeftCaption->ResizeToContent();
    if (m_pRightCaption) m_pRightCaption->ResizeToContent();
}

// ---- Scheme and settings --------------------------------------------------------------

void Slider::ApplyScheme(IScheme* scheme) {
    Panel::ApplyScheme(scheme);
    SetForegroundColor(LookupSchemeColor("Slider.NobColor", scheme));
    // The nob's colour is read back here and passed to the four lookups below, so the foreground
    // has to be set first.
    const Color nob = GetForegroundColor();
    m_clrText = LookupSchemeColor("Slider.TextColor", nob, scheme);
    m_clrTrack = LookupSchemeColor("Slider.TrackColor", nob, scheme);
    m_clrDisabled1 = LookupSchemeColor("Slider.DisabledTextColor1", nob, scheme);
    m_clrDisabled2 = LookupSchemeColor("Slider.DisabledTextColor2", nob, scheme);
    // Without a scheme both borders become null, and the painting code tests for that before using
    // them.
    m_pNobBorder = scheme ? scheme->GetBorder("ButtonBorder") : nullptr;
    m_pTrackBorder = scheme ? scheme->GetBorder("ButtonDepressedBorder") : nullptr;
    if (scheme) {
        const HFont font = scheme->GetFont("DefaultVerySmall", IsProportional());
        if (m_pLeftCaption) m_pLeftCaption->SetTextFont(font);
        if (m_pRightCaption) m_pRightCaption->SetTextFont(font);
    }
}

void Slider::ReadSettings(KeyValues* settings) {
    Panel::ReadSettings(settings);
    if (!settings) return;
    // A missing key must give null, not an empty string, because null tells SetEndCaptions to keep
    // the caption that is there.
    const char* left = settings->FindKey("leftText") ? settings->GetString("leftText") : nullptr;
    const char* right = settings->FindKey("rightText") ? settings->GetString("rightText") : nullptr;
    // A width of 0 counts as not given, so the nob keeps its present width.
    if (const int32_t thumb = settings->GetInt("thumbwidth", 0); thumb != 0) SetThumbWidth(thumb);
    // Whether each caption existed is noted before SetEndCaptions, which may create them. Asking
    // afterwards could not tell new captions from old ones.
    const bool hadLeft = m_pLeftCaption != nullptr, hadRight = m_pRightCaption != nullptr;
    SetEndCaptions(left, right);
    // A caption made here takes the font the scheme gave the others.
    if (!hadLeft && m_pLeftCaption) ApplyCaptionFont(m_pLeftCaption.get());
    if (!hadRight && m_pRightCaption) ApplyCaptionFont(m_pRightCaption.get());
}

void Slider::WriteSettings(KeyValues* settings) {
    Panel::WriteSettings(settings);
    if (!settings) return;
    // One extra element holds the terminator. Only captions that exist are written, so an end
    // without one gets no key.
    char text[kCaptionWriteChars + 1];
    if (m_pLeftCaption) {
        m_pLeftCaption->GetText(text, static_cast<int32_t>(sizeof(text)));
        settings->SetString("leftText", text);
    }
    if (m_pRightCaption) {
        m_pRightCaption->GetText(text, static_cast<int32_t>(sizeof(text)));
        settings->SetString("rightText", text);
    }
}

const char* Slider::DescribeSettings() {
    // The buffer is shared by all sliders and rewritten by each call, so a caller that wants to
    // keep the text must copy it.
    static char description[512];
    V_FormatN(description, static_cast<int32_t>(sizeof(description)), "%s, string leftText, string rightText",
              Panel::DescribeSettings());
    return description;
}

// ---- Mouse and keys ------------------------------------------------------------------

void Slider::HandleMousePressed(int32_t) {
    if (!IsEnabled()) return;
    IInputService* input = GetInputService();
    int32_t px = 0, py = 0;
    if (input) input->GetCursorPos(px, py);
    // The cursor position is converted from the screen to this panel, since the nob and the track
    // are held in local pixels.
    ScreenToLocal(px, py);
    RequestFocus(0);
    // A press beside the nob jumps to the value under the cursor, while a press on it goes
    // straight to dragging and leaves the value alone.
    if (px < m_nNobLeft || px >= m_nNobRight) {
        int32_t x, y, w, h;
        TrackRectangle(x, y, w, h);
        // The jump divides by the track width less one.
        if (w <= 1) return;
        // Dividing by the width less one lets the last pixel reach the maximum: on a track of 200,
        // pixel 199 gives 1.0. Presses beyond either end are held to 0 or 1.
        double fraction = (static_cast<double>(px) - x) / (static_cast<double>(w) - 1.0);
        if (fraction < 0.0) fraction = 0.0;
        if (fraction > 1.0) fraction = 1.0;
        const double range = static_cast<double>(static_cast<int64_t>(m_nMax) - m_nMin);
        SetValueWide(static_cast<int64_t>(std::floor(fraction * range + m_nMin + 0.5)));
        // Without this setting the jump ends the press, and dragging needs a new press on the nob.
        if (!m_bDragAfterJump) return;
    }
    m_bDragging = true;
    // Mouse capture keeps the cursor's moves coming here when it leaves the panel during the drag.
    if (input) input->SetMouseCapture(GetHandle());
    // The start is recorded after a possible jump, so the drag begins from the nob's new place.
    // OnCursorMoved measures from these values and not from the last move, because the nob snaps
    // to values in between and small moves would otherwise be lost.
    m_nDragStartLeft = m_nNobLeft;
    m_nDragStartRight = m_nNobRight;
    m_nDragStartX = px;
    m_nDragStartY = py;
}

void Slider::HandleMouseDoublePressed(int32_t code) { HandleMousePressed(code); }

void Slider::HandleMouseReleased(int32_t) {
    // The drag flag is cleared before the capture is given up, so a cursor move arriving after
    // that can't shift the nob.
    m_bDragging = false;
    if (IInputService* input = GetInputService()) input->SetMouseCapture(0);
}

void Slider::OnCursorMoved(int32_t px, int32_t) {
    if (!m_bDragging) return;
    int32_t x, y, w, h;
    TrackRectangle(x, y, w, h);
    const int64_t moved = static_cast<int64_t>(px) - m_nDragStartX;
    int64_t left = m_nDragStartLeft + moved;
    int64_t right = m_nDragStartRight + moved;
    const int64_t end = static_cast<int64_t>(x) + w;
    // Both edges shift together so the nob keeps its width. With the end at 200, a nob that began
    // at 100 to 108 and moved 150 would be at 250 to 258, and is pushed back to 192 to 200. The
    // left limit is applied second, so it wins when the nob is wider than the track.
    if (right > end) {
        left -= right - end;
        right = end;
    }
    if (left < x) {
        right += x - left;
        left = x;
    }
    m_nNobLeft = ClampToInt32(left);
    m_nNobRight = ClampToInt32(right);
    // Deriving the value also places the nob again, so it snaps. With limits 0 to 4 and a travel
    // of 192, a left edge of 60 gives floor(1.25 + 0.5) = 1, and the nob returns to 48.
    ValueFromNob();
    Repaint();
    PostSliderMoved();
}

void Slider::HandleKeyCodeTyped(int32_t code) {
    // Page keys move by one tick interval: 0 to 100 with ten intervals gives steps of 10. Sums
    // below are made in 64 bits, and SetValueWide stops them at the limits.
    const int64_t step = (static_cast<int64_t>(m_nMax) - m_nMin) / Intervals();
    switch (code) {
        case KEY_HOME: SetValueWide(m_nMin); break;
        case KEY_END: SetValueWide(m_nMax); break;
        case KEY_PAGEUP: SetValueWide(static_cast<int64_t>(m_nValue) + step); break;
        case KEY_PAGEDOWN: SetValueWide(static_cast<int64_t>(m_nValue) - step); break;
        case KEY_UP:
        case KEY_RIGHT: SetValueWide(static_cast<int64_t>(m_nValue) + 1); break;
        case KEY_DOWN:
        case KEY_LEFT: SetValueWide(static_cast<int64_t>(m_nValue) - 1); break;
        // Keys the slider has no use for go on to the base class.
        default: Panel::HandleKeyCodeTyped(code); break;
    }
}

// ---- Painting ----------------------------------------------------------------------------

void Slider::PaintBackground() {
    // The base background comes first, then the track's fill, then its border, since each is drawn
    // over the one before.
    Panel::PaintBackground();
    ISurfaceService* surface = GetSurfaceService();
    if (!surface) return;
    int32_t x, y, w, h;
    TrackRectangle(x, y, w, h);
    surface->DrawSetColor(m_clrTrack);
    surface->DrawFilledRect(x, y, ClampToInt32(static_cast<int64_t>(x) + w), y + h);
    if (m_pTrackBorder) m_pTrackBorder->PaintRect(x, y, ClampToInt32(static_cast<int64_t>(x) + w), y + h);
}

void Slider::Paint() {
    // The nob is drawn last so that it covers a tick or caption it overlaps.
    PaintTicks();
    PaintCaptions();
    PaintNob();
}

void Slider::PaintTicks() {
    ISurfaceService* surface = GetSurfaceService();
    if (!surface) return;
    int32_t x, y, w, h;
    TrackRectangle(x, y, w, h);
    const double nob = static_cast<double>(m_flNobWidth);
    const double half = nob * 0.5;
    const int32_t intervals = Intervals();
    // The marks stand where the nob's centre would be, hence the nob's width is taken off and half
    // of it added back. A track of 200, a nob of 8 and four intervals give a spacing of 48 and
    // marks at 4, 52, 100, 148 and 196. A nob spanning 48 to 56 is centred on the second.
    const double spacing = (static_cast<double>(w) - nob) / intervals;
    const int32_t row = ClampToInt32(static_cast<int64_t>(y) + NobPixels());
    const int32_t rowEnd = ClampToInt32(static_cast<int64_t>(row) + kTickTall);
    auto markX = [&](int32_t i) { return TruncToInt(i * spacing + half); };
    if (IsEnabled()) {
        surface->DrawSetColor(m_clrText);
        // Both ends get a mark, so there is one more mark than there are intervals.
        for (int32_t i = 0; i <= intervals; ++i) {
            const int32_t tx = markX(i);
            surface->DrawFilledRect(tx, row, ClampToInt32(static_cast<int64_t>(tx) + 1), rowEnd);
        }
        return;
    }
    // A disabled slider's marks look engraved: one colour is drawn a pixel to the right and below,
    // then the other at the true place. The shifted set is finished first so that it can't cover a
    // mark of the second.
    surface->DrawSetColor(m_clrDisabled1);
    for (int32_t i = 0; i <= intervals; ++i) {
        const int64_t tx = markX(i);
        surface->DrawFilledRect(ClampToInt32(tx + 1), ClampToInt32(static_cast<int64_t>(row) + 1), ClampToInt32(tx + 2),
                                ClampToInt32(static_cast<int64_t>(rowEnd) + 1));
    }
    surface->DrawSetColor(m_clrDisabled2);
    for (int32_t i = 0; i <= intervals; ++i) {
        const int32_t tx = markX(i);
        surface->DrawFilledRect(tx, row, ClampToInt32(static_cast<int64_t>(tx) + 1), rowEnd);
    }
}

void Slider::PaintCaptions() {
    ISurfaceService* surface = GetSurfaceService();
    if (!surface) return;
    int32_t x, y, w, h;
    TrackRectangle(x, y, w, h);
    const int32_t row = y + kCaptionOffset;
    // The captions use one flat colour when disabled, without the doubled drawing of the ticks.
    const Color colour = IsEnabled() ? m_clrText : m_clrDisabled1;
    surface->DrawSetTextColor(colour);
    if (m_pLeftCaption) {
        m_pLeftCaption->SetPosition(0, row);
        m_pLeftCaption->SetColor(colour);
        m_pLeftCaption->Paint();
    }
    if (m_pRightCaption) {
        int32_t wide = 0, tall = 0;
        // The right caption ends where the track ends: on a track of 200, a caption 40 wide starts
        // at 160. Its size comes from the last layout's resize.
        m_pRightCaption->GetSize(wide, tall);
        m_pRightCaption->SetPosition(ClampToInt32(static_cast<int64_t>(w) - wide), row);
        m_pRightCaption->SetColor(colour);
        m_pRightCaption->Paint();
    }
}

void Slider::PaintNob() {
    ISurfaceService* surface = GetSurfaceService();
    if (!surface) return;
    int32_t x, y, w, h;
    TrackRectangle(x, y, w, h);
    // The nob is centred on the track's height, while its left and right come from the stored
    // span. What is painted is thus exactly what HandleMousePressed tests a click against.
    const int32_t middle = y + h / 2;
    surface->DrawSetColor(GetForegroundColor());
    surface->DrawFilledRect(m_nNobLeft, middle - kNobHalfTall, m_nNobRight, middle + kNobHalfTall);
    if (m_pNobBorder) m_pNobBorder->PaintRect(m_nNobLeft, middle - kNobHalfTall, m_nNobRight, middle + kNobHalfTall);
}

}  // namespace tessel
