// The frame's companions: the resize grips, the caption that moves the frame
// and snaps it, the title buttons and the system-menu button.
#include <algorithm>
#include <cstdlib>

#include "lattice/keyvalues.h"
#include "tessel/frame.h"
#include "tessel/menu.h"
#include "tessel/toolkit.h"

namespace tessel {

namespace {

// Symbol-font letters of the bottom-right grip: its shaded back and its
// ridges.
constexpr char16_t kGripBackGlyph = u'o';
constexpr char16_t kGripRidgeGlyph = u'p';

int32_t Abs(int32_t value) { return value < 0 ? -value : value; }

}  // namespace

// ---- GripPanel --------------------------------------------------------------------

GripPanel::GripPanel(Frame* frame, const char* name, int32_t dragX, int32_t dragY)
    : Panel(frame, name), m_pFrame(frame), m_nDragX(dragX), m_nDragY(dragY) {
    // A grip starts as an unseen hit area: it takes the pointer but draws nothing until painting
    // is turned on for it from outside.
    SetBackgroundPainted(false);
    SetBorderPainted(false);
    SetContentPainted(false);
}

// The glyph font depends on the frame's caption size at this moment, so a later switch to or from
// the small caption reaches the grip only with another scheme pass.
void GripPanel::ApplyScheme(IScheme* scheme) {
    Panel::ApplyScheme(scheme);
    const bool small = m_pFrame && m_pFrame->HasSmallCaption();
    m_hGlyphFont = scheme ? scheme->GetFont(small ? "MarlettSmall" : "Marlett", IsProportional()) : 0;
    SetForegroundColor(LookupSchemeColor("FrameGrip.Color1", scheme));
    SetBackgroundColor(LookupSchemeColor("FrameGrip.Color2", scheme));
    const char* range = scheme ? scheme->GetResourceString("Frame.AutoSnapRange") : "";
    // An absent or empty setting keeps the current range. The clamp works on the long long before
    // the cast, so "99999999999" becomes 4096 instead of wrapping. Text without a number reads as
    // 0, which turns the caption's snapping off.
    if (range && *range)
        m_nSnapRange = static_cast<int32_t>(std::clamp<long long>(std::strtoll(range, nullptr, 10), -4096, 4096));
}

void GripPanel::Paint() {
    ISurfaceService* surface = GetSurfaceService();
    if (!surface) return;
    surface->DrawSetTextFont(m_hGlyphFont);
    // Both glyphs start at (0, 0), so the order matters: the ridges must be drawn after the back
    // or it would cover them.
    surface->DrawSetTextColor(GetBackgroundColor());
    surface->DrawSetTextPos(0, 0);
    surface->DrawUnicodeChar(kGripBackGlyph);
    surface->DrawSetTextColor(GetForegroundColor());
    surface->DrawSetTextPos(0, 0);
    surface->DrawUnicodeChar(kGripRidgeGlyph);
}

// Only the left button starts a drag; other buttons are handed to the frame. The press records the
// frame's rectangle and the pointer's place, and ApplyDrag later works from these alone.
void GripPanel::HandleMousePressed(int32_t code) {
    if (code != MOUSE_LEFT) {
        if (m_pFrame) m_pFrame->HandleMousePressed(code);
        return;
    }
    IInputService* input = GetInputService();
    if (!input || !m_pFrame) return;
    m_bDragging = true;
    // Screen pixels are needed because the grip travels with its frame: a position relative to the
    // grip would shift under the pointer during the drag.
    input->GetCursorPos(m_StartCursor[0], m_StartCursor[1]);
    m_pFrame->GetPosition(m_StartFrame[0], m_StartFrame[1]);
    m_pFrame->GetDimensions(m_StartFrame[2], m_StartFrame[3]);
    // The capture keeps pointer events coming to this grip when a fast drag leaves its narrow
    // strip.
    input->SetMouseCapture(GetHandle());
    IPanelService* panels = GetPanelService();
    const PanelHandle focus = input->GetFocus();
    // Focus that already sits on a panel inside the frame is left there, so dragging a window does
    // not take the keyboard from the control in use.
    if (panels && (!focus || !panels->HasParent(focus, m_pFrame->GetHandle()))) m_pFrame->RequestFocus(0);
    m_pFrame->Repaint();
}

void GripPanel::HandleMouseDoublePressed(int32_t code) {
    if (m_pFrame) m_pFrame->HandleMouseDoublePressed(code);
}

void GripPanel::OnCursorMoved(int32_t, int32_t) {
    if (!m_bDragging) return;
    IInputService* input = GetInputService();
    if (!input) return;
    // The release may have gone elsewhere. Ending the drag here, by the same path as a real
    // release, keeps the frame from following a pointer with no button held.
    if (!input->IsMouseDown(MOUSE_LEFT)) {
        HandleMouseReleased(MOUSE_LEFT);
        return;
    }
    int32_t x = 0, y = 0;
    input->GetCursorPos(x, y);
    // The travel is counted from the press, not from the last move: pressed at 100, then seen at
    // 130 and 125, it passes 30 and then 25. Clamping or snapping in one step therefore never adds
    // up over the next.
    ApplyDrag(x - m_StartCursor[0], y - m_StartCursor[1]);
    if (m_pFrame) m_pFrame->Repaint();
}

// The release of any button ends the drag. The flag falls before the capture is given up, so a
// capture-lost notice that follows finds nothing left to stop.
void GripPanel::HandleMouseReleased(int32_t) {
    m_bDragging = false;
    if (IInputService* input = GetInputService()) input->SetMouseCapture(0);
}

void GripPanel::MouseCaptureLost() {
    Panel::MouseCaptureLost();
    m_bDragging = false;
}

namespace {

// Keeps a frame's corner where the whole frame stays on the screen.
void KeepInsideScreen(Frame& frame, int32_t& x, int32_t& y) {
    ISurfaceService* surface = GetSurfaceService();
    if (!surface) return;
    int32_t sw = 0, st = 0, wide = 0, tall = 0;
    surface->GetScreenSize(sw, st);
    frame.GetDimensions(wide, tall);
    // The lower bound is applied last and wins. On a screen 1024 wide, a 300-wide frame gets x of
    // at most 724; a 1200-wide one would get -176 and is put at 0, so its left edge stays visible.
    x = std::max(0, std::min(x, sw - wide));
    y = std::max(0, std::min(y, st - tall));
}

}  // namespace

void GripPanel::ApplyDrag(int32_t dx, int32_t dy) {
    // The check is made here and not at the press, so a fixed-size frame still takes focus and
    // capture from its grips, and the drag simply has no effect.
    if (!m_pFrame || !m_pFrame->IsResizable()) return;
    int32_t x = m_StartFrame[0], y = m_StartFrame[1];
    const int32_t w = m_StartFrame[2], h = m_StartFrame[3];
    int32_t minWide = 0, minTall = 0;
    m_pFrame->GetMinimumSize(minWide, minTall);
    // The signs turn travel into growth. With m_nDragX at -1, a 300-wide frame dragged 40 to the
    // right becomes 260 wide while x moves by 40, so the right edge stays put; with 0 the width
    // ignores dx.
    const int32_t wide = w + m_nDragX * dx;
    const int32_t tall = h + m_nDragY * dy;
    // The far edge stays where it was once the frame is at its minimum.
    if (m_nDragX == -1) x += (w - dx < minWide) ? w - minWide : dx;
    // For a frame at y 100, 200 tall with a minimum of 66, a top edge dragged down by 150 would
    // leave 50. So y moves by only 134, to 234, which keeps the bottom at 300 for a height of 66.
    if (m_nDragY == -1) y += (h - dy < minTall) ? h - minTall : dy;
    if (m_pFrame->IsKeptInsideScreen()) KeepInsideScreen(*m_pFrame, x, y);
    m_pFrame->SetPosition(x, y);
    m_pFrame->SetDimensions(wide, tall);
    m_pFrame->ScheduleLayout();
    m_pFrame->Repaint();
}

// ---- CaptionGripPanel -------------------------------------------------------------

CaptionGripPanel::CaptionGripPanel(Frame* frame, const char* name) : GripPanel(frame, name, 0, 0) {
    SetCursorShape(kCursorDefault);
}

// Places the frame in three steps, each able to override the one before: workspace edges, then
// other popups, then the screen limit.
void CaptionGripPanel::ApplyDrag(int32_t dx, int32_t dy) {
    if (!m_pFrame || !m_pFrame->IsMovable()) return;
    // Starting from the press position, not from the last snapped one, lets the frame come loose
    // again once the pointer has travelled beyond the range.
    int32_t x = m_StartFrame[0] + dx, y = m_StartFrame[1] + dy;
    if (m_nSnapRange != 0) {
        int32_t fw = 0, fh = 0;
        m_pFrame->GetDimensions(fw, fh);
        int32_t wx = 0, wy = 0, ww = 0, wh = 0;
        ISurfaceService* surface = GetSurfaceService();
        if (surface) surface->GetWorkspaceBounds(wx, wy, ww, wh);
        // The left edge is tried first and the right edge only if it did not snap. With a range of
        // 10 and a workspace from 0 to 1024, x = 9 becomes 0 but x = 10 stays; a 300-wide frame at
        // 718 ends at 1018, 6 short, and moves to 724.
        if (Abs(x - wx) < m_nSnapRange)
            x = wx;
        else if (Abs(x + fw - (wx + ww)) < m_nSnapRange)
            x = wx + ww - fw;
        if (Abs(y - wy) < m_nSnapRange)
            y = wy;
        else if (Abs(y + fh - (wy + wh)) < m_nSnapRange)
            y = wy + wh - fh;
        if (surface) SnapToPopups(surface->GetEmbeddedPanel(), x, y, fw, fh);
    }
    // This comes last so that snapping to a popup that hangs off the screen cannot pull the frame
    // out with it.
    if (m_pFrame->IsKeptInsideScreen()) KeepInsideScreen(*m_pFrame, x, y);
    m_pFrame->SetPosition(x, y);
}

// Walks the tree depth first. x and y are changed in place, so each popup is tested against the
// position left by those before it.
void CaptionGripPanel::SnapToPopups(PanelHandle panel, int32_t& x, int32_t& y, int32_t fw, int32_t fh) {
    IPanelService* panels = GetPanelService();
    if (!panels || !panel) return;
    for (int32_t i = 0, n = panels->GetChildCount(panel); i < n; ++i) {
        const PanelHandle child = panels->GetChild(panel, i);
        // Leaving out the frame's own branch keeps it from snapping to itself or to popups among
        // its children.
        if (!child || child == m_pFrame->GetHandle()) continue;
        if (panels->IsVisible(child) && panels->IsPopup(child)) {
            int32_t px = 0, py = 0, pw = 0, ph = 0;
            panels->GetAbsPos(child, px, py);
            panels->GetSize(child, pw, ph);
            // A popup that attracted the frame has its subtree skipped, but its siblings are still
            // tried. Hidden and non-popup panels are not tested themselves, yet their children are
            // visited, since a popup can sit below them.
            if (SnapToRectangle(x, y, fw, fh, px, py, pw, ph)) continue;
        }
        SnapToPopups(child, x, y, fw, fh);
    }
}

bool CaptionGripPanel::SnapToRectangle(int32_t& x, int32_t& y, int32_t fw, int32_t fh, int32_t px, int32_t py,
                                       int32_t pw, int32_t ph) {
    const int32_t range = m_nSnapRange;
    // True when the frame's top or bottom lies strictly between the popup's, or when the frame
    // reaches past the popup at both ends. Side edges attract only then, so a window far above or
    // below has no pull sideways.
    const bool vertical = (py < y && y < py + ph) || (py < y + fh && y + fh < py + ph) || (y < py && py + ph < y + fh);
    const bool horizontal =
        (px < x && x < px + pw) || (px < x + fw && x + fw < px + pw) || (x < px && px + pw < x + fw);
    if (!vertical && !horizontal) return false;
    bool snapped = false;
    // The frame is set against the outside of the popup. With a range of 10 and a popup from 400
    // to 600, a frame at x = 607 moves to 600, and a 300-wide one at 95, whose right edge is at
    // 395, moves to 100. Unlike the workspace test, a distance equal to the range still snaps.
    if (vertical && px + pw - range <= x && x <= px + pw + range) {
        x = px + pw;
        snapped = true;
    } else if (vertical && px - range <= x + fw && x + fw <= px + range) {
        x = px - fw;
        snapped = true;
    }
    // The horizontal flag still describes x as it came in, so one call can snap on both axes.
    if (horizontal && py + ph - range <= y && y <= py + ph + range) {
        y = py + ph;
        snapped = true;
    } else if (horizontal && py - range <= y + fh && y + fh <= py + range) {
        y = py - fh;
        snapped = true;
    }
    return snapped;
}

// ---- FrameButton ------------------------------------------------------------------

FrameButton::FrameButton(Panel* parent, const char* name, const char* text) : Button(parent, name, text) {
    // Inside a constructor these calls reach this class's own versions, so its maps exist and are
    // linked to the base's once the first button is made.
    GetMessageMap();
    GetAnimationMap();
    GetKeyBindingMap();
    SetTextAlignment(a_northwest);
    SetTextOffset(2, 1);
    const Frame* frame = dynamic_cast<Frame*>(parent);
    // The side is chosen once, at construction: 12 under a frame with the small caption, 18
    // otherwise, also when the parent is not a Frame.
    const int32_t side = frame && const_cast<Frame*>(frame)->HasSmallCaption() ? 12 : 18;
    SetDimensions(side, side);
}

MessageMap* FrameButton::GetMessageMap() {
    // The static initialiser runs once and all instances share the map; it uses this only to reach
    // the base class's map.
    static MessageMap* map = [this] {
        MessageMap* m = GetOrCreateMessageMap("FrameButton");
        LinkMessageMap(m, Button::GetMessageMap(), &FrameButtonClassName);
        return m;
    }();
    return map;
}

AnimationVarMap* FrameButton::GetAnimationMap() {
    static AnimationVarMap* map = [this] {
        AnimationVarMap* m = GetOrCreateAnimationMap("FrameButton");
        LinkAnimationMap(m, Button::GetAnimationMap(), &FrameButtonClassName);
        return m;
    }();
    return map;
}

KeyBindingMap* FrameButton::GetKeyBindingMap() {
    static KeyBindingMap* map = [this] {
        KeyBindingMap* m = GetOrCreateKeyBindingMap("FrameButton");
        LinkKeyBindingMap(m, Button::GetKeyBindingMap(), &FrameButtonClassName);
        return m;
    }();
    return map;
}

void FrameButton::ApplyScheme(IScheme* scheme) {
    Button::ApplyScheme(scheme);
    m_EnabledFg = LookupSchemeColor("FrameTitleButton.FgColor", scheme);
    m_EnabledBg = LookupSchemeColor("FrameTitleButton.BgColor", scheme);
    m_DisabledFg = LookupSchemeColor("FrameTitleButton.DisabledFgColor", scheme);
    m_DisabledBg = LookupSchemeColor("FrameTitleButton.DisabledBgColor", scheme);
    m_pBorder = scheme ? scheme->GetBorder("TitleButtonBorder") : nullptr;
    m_pDepressedBorder = scheme ? scheme->GetBorder("TitleButtonDepressedBorder") : nullptr;
    m_pDisabledBorder = scheme ? scheme->GetBorder("TitleButtonDisabledBorder") : nullptr;
    // The base holds its own copies of the colours, so the current look must be applied again
    // after they have been reloaded.
    SetInactiveLook(m_bInactiveLook);
}

// All three button states get the same pair of colours, which leaves the border from PickBorder to
// show a press.
void FrameButton::SetInactiveLook(bool state) {
    m_bInactiveLook = state;
    const Color fg = state ? m_DisabledFg : m_EnabledFg;
    const Color bg = state ? m_DisabledBg : m_EnabledBg;
    SetNormalColors(fg, bg);
    SetArmedColors(fg, bg);
    SetDepressedColors(fg, bg);
}

IBorder* FrameButton::PickBorder(bool depressed, bool, bool, bool) {
    if (m_bInactiveLook) return m_pDisabledBorder;
    return depressed ? m_pDepressedBorder : m_pBorder;
}

// Does not call the base's handler, and so asks for no focus. The capture brings the release back
// to this button even when the pointer has left it.
void FrameButton::HandleMousePressed(int32_t code) {
    if (!IsEnabled() || !AcceptsClickButton(code) || !CapturesMouse()) return;
    SetSelectedState(true);
    Repaint();
    if (IInputService* input = GetInputService()) input->SetMouseCapture(GetHandle());
}

void FrameButton::DoLayout() {
    Button::DoLayout();
    Repaint();
}

// ---- FrameSystemButton ------------------------------------------------------------

FrameSystemButton::FrameSystemButton(Panel* parent, const char* name) : MenuButton(parent, name, "") {
    GetMessageMap();
    GetAnimationMap();
    GetKeyBindingMap();
    // Runs this class's SetEnabled before any scheme is known, with null icons and clear colours;
    // ApplyScheme repeats the look with the real ones.
    SetEnabled(false);
    SetClickButton(MOUSE_RIGHT, true);
}

MessageMap* FrameSystemButton::GetMessageMap() {
    static MessageMap* map = [this] {
        MessageMap* m = GetOrCreateMessageMap("FrameSystemButton");
        LinkMessageMap(m, MenuButton::GetMessageMap(), &FrameSystemButtonClassName);
        return m;
    }();
    return map;
}

AnimationVarMap* FrameSystemButton::GetAnimationMap() {
    static AnimationVarMap* map = [this] {
        AnimationVarMap* m = GetOrCreateAnimationMap("FrameSystemButton");
        LinkAnimationMap(m, MenuButton::GetAnimationMap(), &FrameSystemButtonClassName);
        return m;
    }();
    return map;
}

KeyBindingMap* FrameSystemButton::GetKeyBindingMap() {
    static KeyBindingMap* map = [this] {
        KeyBindingMap* m = GetOrCreateKeyBindingMap("FrameSystemButton");
        LinkKeyBindingMap(m, MenuButton::GetKeyBindingMap(), &FrameSystemButtonClassName);
        return m;
    }();
    return map;
}

void FrameSystemButton::SetEnabled(bool state) {
    MenuButton::SetEnabled(state);
    ApplyEnabledLook(state);
}

// Kept apart from SetEnabled so that ApplyScheme can refresh icon and colours without touching the
// enabled state.
void FrameSystemButton::ApplyEnabledLook(bool enabled) {
    m_pCurrentIcon = enabled ? m_pIcon : m_pInactiveIcon;
    const Color colour = enabled ? m_EnabledBg : m_DisabledBg;
    SetBackgroundColor(colour);
    SetNormalColors(GetForegroundColor(), colour);
    SetArmedColors(GetForegroundColor(), colour);
    SetDepressedColors(GetForegroundColor(), colour);
    Repaint();
}

void FrameSystemButton::ApplyScheme(IScheme* scheme) {
    MenuButton::ApplyScheme(scheme);
    m_EnabledBg = LookupSchemeColor("FrameSystemButton.FgColor", scheme);
    m_DisabledBg = LookupSchemeColor("FrameSystemButton.BgColor", scheme);
    ISchemeService* schemes = GetSchemeService();
    const char* icon = scheme ? scheme->GetResourceString("FrameSystemButton.Icon") : "";
    const char* inactive = scheme ? scheme->GetResourceString("FrameSystemButton.DisabledIcon") : "";
    // A missing name gives a null icon, and Paint then leaves just the menu button's own drawing.
    m_pIcon = schemes && icon && *icon ? schemes->GetImage(icon, false) : nullptr;
    m_pInactiveIcon = schemes && inactive && *inactive ? schemes->GetImage(inactive, false) : nullptr;
    SetTextOffset(0, 0);
    // Without this, m_pCurrentIcon would still point at the image of the scheme before.
    ApplyEnabledLook(IsEnabled());
}

void FrameSystemButton::Paint() {
    MenuButton::Paint();
    if (!m_pCurrentIcon) return;
    int32_t wide = 0, tall = 0;
    GetDimensions(wide, tall);
    m_pCurrentIcon->SetPosition(0, 0);
    m_pCurrentIcon->SetSize(wide, tall);
    m_pCurrentIcon->Draw();
}

// While unresponsive the button swallows the press; it is not passed on to the frame.
void FrameSystemButton::HandleMousePressed(int32_t code) {
    if (m_bResponsive) MenuButton::HandleMousePressed(code);
}

void FrameSystemButton::HandleMouseDoublePressed(int32_t code) {
    if (!m_bResponsive || code != MOUSE_LEFT) return;
    // The close is posted and not called directly because a closing frame may delete itself, and
    // this button with it, while the handler is still running.
    if (Panel* frame = GetParent()) PostMessage(frame, new KeyValues("CloseFrameButtonPressed"));
}

}  // namespace tessel
