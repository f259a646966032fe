// The window frame. Sections:
//   text helpers          bounded copies cut on character boundaries
//   construction, maps    the seven construction steps and destruction
//   title                 SetTitle, dialog variables
//   showing and closing   Activate, close and its fade, modality, flashing
//   per-frame step        the fades and the two-step focus settling
//   look and layout       scheme, focus look, layout, painting, client area
//   settings, user values layout-file keys and the remembered place
//   input                 mouse and keys
//   system menu, options  the menu and the small setters
#include "tessel/frame.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "lattice/keyvalues.h"
#include "lattice/strtools.h"
#include "tessel/animationcontroller.h"
#include "tessel/keycode.h"
#include "tessel/menu.h"
#include "tessel/textimage.h"
#include "tessel/toolkit.h"

namespace tessel {

// ---- Text helpers -----------------------------------------------------------------

namespace {

// Keeps at most `maxChars` wide characters, never half of a surrogate pair.
void CutWide(char16_t* text, int32_t maxChars) {
    // The buffer must hold maxChars + 1 units, because text[maxChars] is read to learn whether
    // anything is being cut off. With maxChars 4 and three letters followed by a surrogate pair, n
    // reaches 4, text[3] is the high half, and the cut moves back to 3. A high half that ends the
    // text by itself is left as it is.
    int32_t n = 0;
    while (n < maxChars && text[n]) ++n;
    if (n > 0 && n == maxChars && text[n] != 0 && text[n - 1] >= 0xD800 && text[n - 1] <= 0xDBFF) --n;
    text[n] = 0;
}

// Keeps at most `maxBytes` bytes of 8-bit (UTF-8) text, never part of a
// multi-byte character.
void CutNarrow(char* text, int32_t maxBytes) {
    // With maxBytes 3, the four bytes of "abé" (61 62 C3 A9) start at n = 3 on the continuation
    // byte A9, back up to the lead byte C3 at n = 2, and leave "ab".
    const int32_t length = static_cast<int32_t>(std::strlen(text));
    if (length <= maxBytes) return;
    int32_t n = maxBytes;
    // Back up over continuation bytes to the lead byte, which is cut too.
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    text[n] = 0;
}

// A scheme's number as written; anything else, or an absent one, is 0.
float SchemeSeconds(IScheme* scheme, const char* key) {
    const char* text = scheme ? scheme->GetResourceString(key) : "";
    if (!text || !*text) return 0.0f;
    // strtof reads as far as the number goes, so "0.25s" gives 0.25 and plain words give 0, which
    // the callers treat as no fade.
    const float value = std::strtof(text, nullptr);
    // A day is far beyond any fade; NaN and negative times mean none.
    return std::isfinite(value) && value > 0.0f ? std::min(value, 86400.0f) : 0.0f;
}

// True with the number when the scheme has a non-empty string for the key.
bool SchemeInt(IScheme* scheme, const char* key, int32_t& out) {
    // A missing or empty string leaves out untouched, which lets ApplyScheme keep the value a
    // setting already has.
    const char* text = scheme ? scheme->GetResourceString(key) : "";
    if (!text || !*text) return false;
    // Text without digits counts as the number 0 and still returns true. The value is clamped
    // while it is 64 bits wide, so "70000" becomes 65536 and the narrowing cast cannot wrap.
    const long long value = std::strtoll(text, nullptr, 10);
    out = static_cast<int32_t>(std::clamp<long long>(value, -65536, 65536));
    return true;
}

// Either key of the pair is enough. Without an input service no key counts as held.
bool KeyHeld(IInputService* input, int32_t left, int32_t right) {
    return input && (input->IsKeyDown(left) || input->IsKeyDown(right));
}

}  // namespace

// ---- Construction, maps -----------------------------------------------------------

Frame::Frame(Panel* parent, const char* name, bool showTaskbarIcon) : EditablePanel(parent, name) {
    // Each call builds its shared map when the first frame is constructed and merely returns it
    // for later ones.
    GetMessageMap();
    GetAnimationMap();
    GetKeyBindingMap();

    SetShown(false);
    MakePopup(showTaskbarIcon, false);

    // The text starts with '#', so it is looked up as a localisation token. Only a frame without a
    // parent passes it on to the surface as a window title. This call also creates m_pTitle.
    SetTitle("#Frame_Untitled", parent == nullptr);

    SetBuildGroup(BuildGroupOf());
    SetMinimumSize(kMinWide, kMinTall);
    FocusGroupOf()->SetFocusTopLevel(true);

    // The rows must stand in the order of the indices TOP, BOTTOM, LEFT, RIGHT and the four
    // corners, since DoLayout and UpdateResizeCursors reach the grips by those names. x and y give
    // the side: -1 is left or top, 1 is right or bottom, 0 is neither, so the bottom right grip
    // has 1, 1.
    static const struct {
        const char* name;
        int32_t x, y;
    } kGrips[GRIP_COUNT] = {
        {"frame_topGrip", 0, -1},   {"frame_bottomGrip", 0, 1}, {"frame_leftGrip", -1, 0}, {"frame_rightGrip", 1, 0},
        {"frame_tlGrip", -1, -1},   {"frame_trGrip", 1, -1},    {"frame_blGrip", -1, 1},   {"frame_brGrip", 1, 1},
    };
    for (int32_t i = 0; i < GRIP_COUNT; ++i) m_pGrips[i] = new GripPanel(this, kGrips[i].name, kGrips[i].x, kGrips[i].y);
    m_pCaption = new CaptionGripPanel(this, "frame_caption");

    // The one-character button texts are symbols in the Marlett font, which ApplyScheme gives to
    // these buttons.
    m_pMinimise = new FrameButton(this, "frame_minimize", "0");
    m_pMinimise->AddListener(this);
    m_pMinimise->SetCommandMessage(new KeyValues("Minimize"));
    m_pMaximise = new FrameButton(this, "frame_maximize", "1");
    m_pMaximise->SetShown(false);
    m_pMinimiseToTray = new FrameButton(this, "frame_mintosystray", "o");
    m_pMinimiseToTray->SetCommandText("MinimizeToSysTray");
    m_pMinimiseToTray->SetShown(false);
    m_pClose = new FrameButton(this, "frame_close", "r");
    m_pClose->AddListener(this);
    // This message is bound in GetMessageMap to the method of the same name, which runs
    // Command("Close") and so ends in CloseHook.
    m_pClose->SetCommandMessage(new KeyValues("CloseFrameButtonPressed"));

    ISurfaceService* surface = GetSurfaceService();
    // A frame inside another panel is not a window the surface could minimise, so it loses both
    // buttons just as it does on a surface without that feature.
    if (!surface || !surface->SupportsFeature(SURFACE_FEATURE_MINIMIZE_MAXIMIZE) || parent) {
        m_pMinimise->SetShown(false);
        m_pMaximise->SetShown(false);
    }

    m_pSystemButton = new FrameSystemButton(this, "frame_menu");
    // GetSystemMenu enables its items by which buttons are shown, so the buttons must exist and
    // have their visibility settled before this call.
    m_pSystemButton->SetMenu(GetSystemMenu());
    UpdateResizeCursors();

    Panel* const owned[kOwnedChildren] = {m_pGrips[0], m_pGrips[1], m_pGrips[2], m_pGrips[3], m_pGrips[4],
                                          m_pGrips[5], m_pGrips[6], m_pGrips[7], m_pCaption,  m_pMinimise,
                                          m_pMaximise, m_pClose,    m_pSystemButton};
    // The handles let the destructor find out whether a child still exists. Entry i belongs to
    // owned[i], so this list and the one in the destructor must keep the same order.
    for (int32_t i = 0; i < kOwnedChildren; ++i) m_hOwned[i] = ToolkitHandleOf(owned[i]->GetHandle());
}

Frame::~Frame() {
    IInputService* input = GetInputService();
    // A frame destroyed while modal hands modality back first. Otherwise the input service would
    // go on naming a panel that no longer exists.
    if (input && GetHandle() && input->GetAppModalSurface() == GetHandle()) RestorePreviousModal();
    Panel* const owned[kOwnedChildren] = {m_pGrips[0], m_pGrips[1], m_pGrips[2], m_pGrips[3], m_pGrips[4],
                                          m_pGrips[5], m_pGrips[6], m_pGrips[7], m_pCaption,  m_pMinimise,
                                          m_pMaximise, m_pClose,    m_pSystemButton};
    // A recorded handle that resolves to null is passed over, so a child that has already gone is
    // not deleted a second time through its old pointer.
    for (int32_t i = 0; i < kOwnedChildren; ++i) {
        // Without a toolkit no engine tree held the child, so only the
        // frame can have it to delete.
        if (m_hOwned[i] == kInvalidToolkitHandle)
            delete owned[i];
        else if (Panel* child = FromToolkitHandle(m_hOwned[i]))
            delete child;
    }
    for (GripPanel*& grip : m_pGrips) grip = nullptr;
    m_pCaption = nullptr;
    m_pMinimise = m_pMaximise = m_pMinimiseToTray = m_pClose = nullptr;
    m_pSystemButton = nullptr;
    m_pTitle.reset();
}

MessageMap* Frame::GetMessageMap() {
    // The lambda runs once, for the first frame, and later frames share the resulting map.
    static MessageMap* map = [this] {
        MessageMap* m = GetOrCreateMessageMap("Frame");
        LinkMessageMap(m, EditablePanel::GetMessageMap(), &FrameClassName);
        using T = MessageParamType;
        // These names are also the texts of messages the frame posts to itself, such as "Close"
        // from CloseModal and "FlashWindow" from FlashTick. Renaming one side alone would leave
        // the message without a handler.
        AddMessageBinding<&Frame::Close>(m, "Close");
        AddMessageBinding<&Frame::CloseModal>(m, "CloseModal");
        AddMessageBinding<&Frame::Minimize>(m, "Minimize");
        AddMessageBinding<&Frame::CloseFrameButtonPressed>(m, "CloseFrameButtonPressed");
        AddMessageBinding<&Frame::OnSetTitle>(m, "SetTitle", T::String, "text");
        AddMessageBinding<&Frame::FlashTick>(m, "FlashWindow");
        AddMessageBinding<&Frame::OnDialogVariables>(m, "DialogVariables", T::KeyValues);
        return m;
    }();
    return map;
}

AnimationVarMap* Frame::GetAnimationMap() {
    static AnimationVarMap* map = [this] {
        AnimationVarMap* m = GetOrCreateAnimationMap("Frame");
        // Two links form the chain Frame, EditablePanel, Panel, so a search that starts at the
        // frame's map can go on to the variables of its base classes. No variable of Frame itself
        // is added here.
        LinkAnimationMap(m, GetOrCreateAnimationMap("EditablePanel"), &FrameClassName);
        LinkAnimationMap(GetOrCreateAnimationMap("EditablePanel"), Panel::GetAnimationMap(), [] {
            return "EditablePanel";
        });
        return m;
    }();
    return map;
}

KeyBindingMap* Frame::GetKeyBindingMap() {
    static KeyBindingMap* map = [this] {
        KeyBindingMap* m = GetOrCreateKeyBindingMap("Frame");
        // The same chain as for the animation variables: Frame's bindings lead to those of
        // EditablePanel, and these to Panel's.
        LinkKeyBindingMap(m, GetOrCreateKeyBindingMap("EditablePanel"), &FrameClassName);
        LinkKeyBindingMap(GetOrCreateKeyBindingMap("EditablePanel"), Panel::GetKeyBindingMap(), [] {
            return "EditablePanel";
        });
        return m;
    }();
    return map;
}

void Frame::Command(const char* command) {
    if (!command) return;
    // Names are compared without regard to case. A command that matches none of them goes to the
    // base class.
    if (V_CompareNoCase(command, "Close") == 0)
        Close();
    else if (V_CompareNoCase(command, "CloseModal") == 0)
        CloseModal();
    else if (V_CompareNoCase(command, "Minimize") == 0)
        Minimize();
    else if (V_CompareNoCase(command, "MinimizeToSysTray") == 0)
        MinimizeToSysTray();
    else
        EditablePanel::Command(command);
}

// ---- Title ------------------------------------------------------------------------

void Frame::SetTitle(const char16_t* title, bool alsoWindowTitle) {
    // The title image is made on first use, so SetTitle may be called whether or not a title
    // exists yet.
    if (!m_pTitle) m_pTitle = std::make_unique<TextImage>(u"");
    m_pTitle->SetText(title);
    if (alsoWindowTitle) {
        // One character more than the surface gets, so the cut can tell a
        // whole character from half a pair.
        char16_t window[kMaxWindowTitleChars + 2] = {};
        // The array starts zeroed and the loop fills at most kMaxWindowTitleChars + 1 units, so
        // the last one stays a terminator. A null title gives an empty window title.
        for (int32_t n = 0; title && n < kMaxWindowTitleChars + 1 && title[n]; ++n) window[n] = title[n];
        CutWide(window, kMaxWindowTitleChars);
        if (ISurfaceService* surface = GetSurfaceService(); surface && GetHandle())
            surface->SetTitle(GetHandle(), window);
    }
    Repaint();
}

void Frame::SetTitle(const char* title, bool alsoWindowTitle) {
    if (!m_pTitle) m_pTitle = std::make_unique<TextImage>(u"");
    // The image gets the text as passed, token included. The lookup below serves the surface's
    // window title only.
    m_pTitle->SetText(title);
    if (alsoWindowTitle) {
        // Converted into one more character than the surface gets, so the
        // cut can tell a whole character from half a pair.
        char16_t window[kMaxWindowTitleChars + 2] = {};
        ILocalizeService* localize = GetLocalizeService();
        if (title && title[0] == '#') {
            // An unknown token leaves the window title empty.
            if (const char16_t* text = localize ? localize->Find(title) : nullptr) {
                int32_t n = 0;
                for (; n < kMaxWindowTitleChars + 1 && text[n]; ++n) window[n] = text[n];
            }
        } else if (title && localize) {
            // The size is passed in bytes, not characters. Without a localisation service nothing
            // is converted and the window title is set to empty text.
            localize->ConvertNarrowToWide(title, window, static_cast<int32_t>(sizeof(window)));
        }
        CutWide(window, kMaxWindowTitleChars);
        if (ISurfaceService* surface = GetSurfaceService(); surface && GetHandle())
            surface->SetTitle(GetHandle(), window);
    }
    Repaint();
}

void Frame::OnSetTitle(const char* text) { SetTitle(text, true); }

void Frame::OnDialogVariables(KeyValues* variables) {
    ILocalizeService* localize = GetLocalizeService();
    // Dialog variables matter only to a title that came from a localisation token. A negative
    // index means there is no token, and the title stays as it is.
    if (!m_pTitle || !localize) return;
    const int32_t token = m_pTitle->GetTokenIndex();
    if (token < 0) return;
    // The constant counts bytes and a char16_t takes two, hence the halving.
    char16_t text[kDialogTitleBytes / 2];
    // The buffer is terminated at both ends: here in case ConstructString writes nothing, and
    // afterwards at the last element in case it fills the whole buffer.
    text[0] = 0;
    localize->ConstructString(text, static_cast<int32_t>(sizeof(text)), token, variables);
    text[kDialogTitleBytes / 2 - 1] = 0;
    SetTitle(text, true);
}

// ---- Showing and closing ----------------------------------------------------------

void Frame::Activate() {
    MoveToFront();
    RequestFocus(0);
    SetShown(true);
    SetEnabled(true);
    // Without this, a frame activated during its closing fade would still be hidden by
    // RunDragFrame once its opacity fell below 1.
    CancelFadeOut();
    if (ISurfaceService* surface = GetSurfaceService(); surface && GetHandle())
        surface->SetMinimized(GetHandle(), false);
}

void Frame::CancelFadeOut() {
    // A frame that is not closing keeps its state, so activating an open frame does not replay the
    // opening fade.
    if (!m_bFadingOut) return;
    m_bFadingOut = false;
    // Clearing this makes the next RunDragFrame start a fresh opening fade. A frame caught at
    // opacity 120 on its way out drops to 0 and then rises to 255.
    m_bFadeInStarted = false;
}

void Frame::ShowMinimized() {
    ISurfaceService* surface = GetSurfaceService();
    // A frame already open on screen is activated instead of being minimised, and so is one on a
    // surface that cannot minimise.
    if ((IsShown() && !IsMinimized()) || !surface || !surface->SupportsFeature(SURFACE_FEATURE_MINIMIZE_MAXIMIZE)) {
        Activate();
        return;
    }
    if (IPanelService* panels = GetPanelService(); panels && GetHandle()) panels->MoveToBack(GetHandle());
    surface->SetMinimized(GetHandle(), true);
    SetShown(true);
    SetEnabled(true);
    CancelFadeOut();
    // The flashing goes on until the frame gains the focus, when SetFocusLook stops it.
    StartFlashing();
}

void Frame::Close() { CloseHook(); }

void Frame::CloseHook() {
    IInputService* input = GetInputService();
    // Modality goes back at the start of closing, not at its end, so the panel below can be used
    // while this frame is still fading.
    if (input && GetHandle() && input->GetAppModalSurface() == GetHandle()) RestorePreviousModal();
    WriteUserConfig();
    // The time comes from the scheme. At 0 the frame is hidden within this very call, and one set
    // to delete itself may be gone when the call returns.
    if (m_flTransitionTime <= 0.0f) {
        FinishClose();
        return;
    }
    if (AnimationController* controller = GetSharedAnimationController())
        controller->AnimateVariable(this, "alpha", 0.0f, 0.0f, m_flTransitionTime,
                                    AnimationController::INTERPOLATOR_LINEAR, 0.0f);
    // From here RunDragFrame watches the opacity and calls FinishClose once it falls below 1.
    m_bFadingOut = true;
    if (ISurfaceService* surface = GetSurfaceService(); surface && GetHandle()) surface->MovePopupToBack(GetHandle());
}

// OnCloseFinished runs before the deletion mark: without a running toolkit
// the mark deletes the frame at once, and nothing may touch it after.
void Frame::FinishClose() {
    SetShown(false);
    // Resetting this lets a frame that is kept after closing fade in again the next time it is
    // shown.
    m_bFadeInStarted = false;
    m_bFadingOut = false;
    OnCloseFinished();
    if (m_bDeleteSelfOnClose) MarkForDeletion();
}

void Frame::RestorePreviousModal() {
    IInputService* input = GetInputService();
    if (!input) return;
    // The present claim is released before the earlier panel is set, so with no predecessor left
    // the application simply ends up without a modal surface.
    input->ReleaseAppModalSurface();
    if (const PanelHandle previous = PreviousModalPanel()) input->SetAppModalSurface(previous);
    // Forgetting the predecessor keeps a later close from handing modality to it again.
    m_hPreviousModal = kInvalidToolkitHandle;
}

PanelHandle Frame::PreviousModalPanel() const {
    IToolkitService* toolkit = GetToolkitService();
    // The stored handle is resolved at each use, not kept as a panel. A result of 0 means there is
    // nobody to hand modality back to.
    return toolkit && m_hPreviousModal != kInvalidToolkitHandle ? toolkit->HandleToPanel(m_hPreviousModal) : 0;
}

void Frame::CloseModal() {
    // Unlike CloseHook, this does not first check that the frame is the modal one.
    if (IInputService* input = GetInputService()) {
        input->ReleaseAppModalSurface();
        if (const PanelHandle previous = PreviousModalPanel()) input->SetAppModalSurface(previous);
    }
    m_hPreviousModal = kInvalidToolkitHandle;
    // Closing is posted, while modality has already moved on. When the message reaches CloseHook
    // the frame is normally no longer the modal surface, so nothing is restored twice.
    PostMessage(this, new KeyValues("Close"));
}

void Frame::RunModal() {
    // This call does not wait for the dialog to end. It shows the frame, makes it modal and
    // returns.
    CentreOnScreen();
    ScheduleLayout();
    Activate();
    IInputService* input = GetInputService();
    if (!input) return;
    // Read before the frame takes over, so a dialog opened from another modal dialog remembers
    // that one and CloseHook or CloseModal can give modality back to it.
    const PanelHandle previous = input->GetAppModalSurface();
    // Running modally twice must not make the frame its own predecessor.
    m_hPreviousModal = previous && previous != GetHandle() ? ToolkitHandleOf(previous) : kInvalidToolkitHandle;
    input->SetAppModalSurface(GetHandle());
}

void Frame::SetDeleteWhenClosed(bool state) { m_bDeleteSelfOnClose = state; }

void Frame::Minimize() {
    if (ISurfaceService* surface = GetSurfaceService(); surface && GetHandle()) surface->SetMinimized(GetHandle(), true);
}

bool Frame::IsMinimized() {
    ISurfaceService* surface = GetSurfaceService();
    return surface && GetHandle() && surface->IsMinimized(GetHandle());
}

// The close button and Alt+F4 both arrive here, and going through Command gives them the same
// route as the text command.
void Frame::CloseFrameButtonPressed() { Command("Close"); }

void Frame::StartFlashing() {
    m_bFlashing = true;
    // The first flash happens at once. FlashTick then keeps itself going by posting its own
    // message.
    FlashTick();
}

void Frame::StopFlashing() {
    if (ISurfaceService* surface = GetSurfaceService(); surface && GetHandle()) surface->FlashWindow(GetHandle(), false);
    // A tick that is already posted finds this flag false and returns without posting another,
    // which ends the chain.
    m_bFlashing = false;
}

void Frame::FlashTick() {
    if (!m_bFlashing) return;
    if (ISurfaceService* surface = GetSurfaceService(); surface && GetHandle()) surface->FlashWindow(GetHandle(), true);
    PostMessage(this, new KeyValues("FlashWindow"), kFlashInterval);
}

// ---- Per-frame step ---------------------------------------------------------------

bool Frame::FocusInside() {
    IInputService* input = GetInputService();
    IPanelService* panels = GetPanelService();
    if (!input || !panels || !GetHandle()) return false;
    const PanelHandle focus = input->GetFocus();
    if (!focus || !panels->HasParent(focus, GetHandle())) return false;
    // While some other panel is modal, this frame counts as unfocused even with the keyboard focus
    // on one of its children.
    const PanelHandle modal = input->GetAppModalSurface();
    return !modal || modal == GetHandle();
}

void Frame::RunDragFrame() {
    EditablePanel::RunDragFrame();
    if (IsShown() && m_flTransitionTime > 0.0f) {
        // The closing fade is over once the opacity is below 1. Both fades are skipped when the
        // scheme gives no transition time.
        if (m_bFadingOut && GetOpacity() < 1) {
            FinishClose();
        } else if (!m_bFadeInStarted) {
            // The opening fade starts at the first step that finds the frame shown, not in
            // Activate. The opacity is put to 0 first so that the animation rises from invisible
            // to 255.
            m_bFadeInStarted = true;
            SetOpacity(0);
            if (AnimationController* controller = GetSharedAnimationController())
                controller->AnimateVariable(this, "alpha", 255.0f, 0.0f, m_flTransitionTime,
                                            AnimationController::INTERPOLATOR_LINEAR, 0.0f);
        }
    }
    // A change of focus must be seen in two steps running before the look follows. If focus leaves
    // for one step while it moves between two children, the first step sets the pending flag, the
    // next finds the old state again and clears it, and the title bar does not flicker. If it is
    // still away at the second step, the new look is applied.
    const bool hasFocus = FocusInside();
    if (hasFocus == m_bHasFocus) {
        m_bFocusChangePending = false;
    } else if (!m_bFocusChangePending) {
        m_bFocusChangePending = true;
    } else {
        m_bFocusChangePending = false;
        m_bHasFocus = hasFocus;
        SetFocusLook(hasFocus);
    }
}

// ---- Look and layout --------------------------------------------------------------

IScheme* Frame::OwnScheme() {
    ISchemeService* schemes = GetSchemeService();
    return schemes ? schemes->GetIScheme(GetScheme()) : nullptr;
}

void Frame::ApplyScheme(IScheme* scheme) {
    // The base class goes first, because the background colour read further down as a fallback may
    // be one it has just set.
    EditablePanel::ApplyScheme(scheme);
    m_TitleBarBg = LookupSchemeColor("FrameTitleBar.BgColor", scheme);
    m_TitleBarDisabledBg = LookupSchemeColor("FrameTitleBar.DisabledBgColor", scheme);
    m_TitleBarFg = LookupSchemeColor("FrameTitleBar.TextColor", scheme);
    m_TitleBarDisabledFg = LookupSchemeColor("FrameTitleBar.DisabledTextColor", scheme);

    const char* fontName = scheme ? scheme->GetResourceString(m_bSmallCaption ? "FrameTitleBar.SmallFont"
                                                                              : "FrameTitleBar.Font")
                                  : "";
    if (!fontName || !*fontName) fontName = "Default";
    m_hTitleFont = scheme ? scheme->GetFont(fontName, IsProportional()) : 0;
    if (m_pTitle) {
        m_pTitle->SetTextFont(m_hTitleFont);
        // The image is measured again because its size depends on the font just set.
        m_pTitle->ResizeToContent();
    }
    const HFont glyphs = scheme ? scheme->GetFont(m_bSmallCaption ? "MarlettSmall" : "Marlett", IsProportional()) : 0;
    for (FrameButton* button : {m_pMinimise, m_pMaximise, m_pMinimiseToTray, m_pClose})
        if (button) button->SetTextFont(glyphs);

    m_flTransitionTime = SchemeSeconds(scheme, "Frame.TransitionEffectTime");
    m_flFocusTransitionTime = SchemeSeconds(scheme, "Frame.FocusTransitionEffectTime");
    m_InFocusBg = LookupSchemeColor("Frame.BgColor", GetBackgroundColor(), scheme);
    // The fallbacks form a chain: the unfocused colour defaults to the focused one, and that to
    // the present background. A scheme that names neither shows the same background with and
    // without focus.
    m_OutOfFocusBg = LookupSchemeColor("Frame.OutOfFocusBgColor", m_InFocusBg, scheme);
    // For these three keys a scheme without an entry leaves the present inset in force.
    SchemeInt(scheme, "Frame.ClientInsetX", m_nClientInsetX);
    SchemeInt(scheme, "Frame.ClientInsetY", m_nClientInsetY);
    SchemeInt(scheme, "Frame.TitleTextInsetX", m_nTitleTextInsetX);
    SetBackgroundColor(m_InFocusBg);
    SetBorder(scheme ? scheme->GetBorder("FrameBorder") : nullptr);
    // This comes last because it uses the colours and the focus time read above.
    SetFocusLook(m_bHasFocus);
}

void Frame::SetFocusLook(bool hasFocus) {
    for (FrameButton* button : {m_pMinimise, m_pMaximise, m_pMinimiseToTray, m_pClose}) {
        if (!button) continue;
        // The buttons only change their look and can still be pressed without focus, while the
        // system button below is really disabled.
        button->SetInactiveLook(!hasFocus);
        button->ScheduleLayout();
    }
    if (m_pSystemButton) {
        m_pSystemButton->SetEnabled(hasFocus);
        m_pSystemButton->ScheduleLayout();
    }
    const Color background = hasFocus ? m_InFocusBg : m_OutOfFocusBg;
    if (m_pTitle) m_pTitle->SetColor(hasFocus ? m_TitleBarFg : m_TitleBarDisabledFg);
    if (m_flFocusTransitionTime <= 0.0f) {
        SetBackgroundColor(background);
    } else if (AnimationController* controller = GetSharedAnimationController()) {
        // The fade of the colour runs for the opening time, as the
        // controller was always given it.
        controller->AnimateVariable(this, "BgColor", background, 0.0f, m_flTransitionTime,
                                    AnimationController::INTERPOLATOR_LINEAR, 0.0f);
    }
    // Gaining the focus is what ends the flashing begun by ShowMinimized.
    if (hasFocus && m_bFlashing) StopFlashing();
}

// These four measures are plain pixels and are not scaled for proportional frames. Only the
// caption buttons in DoLayout are.
int32_t Frame::GetGripThickness() { return m_bSmallCaption ? 3 : 5; }
int32_t Frame::GetCornerGripSize() { return m_bSmallCaption ? 6 : 8; }
int32_t Frame::GetBottomRightGripSize() { return m_bSmallCaption ? 12 : 18; }
int32_t Frame::CaptionHeight() { return m_bSmallCaption ? 12 : 23; }

void Frame::DoLayout() {
    int32_t wide = 0, tall = 0;
    GetDimensions(wide, tall);
    // For a normal 400 by 300 frame g is 5, c is 8 and d is 18. The bottom grip starts at x = 8
    // and is 374 wide, so it ends at 382, exactly where the larger bottom right grip begins. The
    // right grip likewise ends at y = 282.
    const int32_t g = GetGripThickness(), c = GetCornerGripSize(), d = GetBottomRightGripSize();
    // The grips are created together, so testing one of them answers for the whole set.
    if (m_pGrips[TOP]) {
        m_pGrips[TOP]->SetRect(c, 0, wide - 2 * c, g);
        m_pGrips[BOTTOM]->SetRect(c, tall - g, wide - c - d, g);
        m_pGrips[LEFT]->SetRect(0, c, g, tall - 2 * c);
        m_pGrips[RIGHT]->SetRect(wide - g, c, g, tall - c - d);
        m_pGrips[TOP_LEFT]->SetRect(0, 0, c, c);
        m_pGrips[TOP_RIGHT]->SetRect(wide - c, 0, c, c);
        m_pGrips[BOTTOM_LEFT]->SetRect(0, tall - c, c, c);
        m_pGrips[BOTTOM_RIGHT]->SetRect(wide - d, tall - d, d, d);
    }
    if (m_pCaption) m_pCaption->SetDimensions(wide - 10, CaptionHeight());

    // Each call puts its panel above those raised before it. The buttons must therefore follow the
    // grips, or a grip would take the clicks wherever the two overlap.
    for (GripPanel* grip : m_pGrips)
        if (grip) grip->MoveToFront();
    if (m_pMaximise) m_pMaximise->MoveToFront();
    if (m_pSystemButton) m_pSystemButton->MoveToFront();
    if (m_pMinimise) m_pMinimise->MoveToFront();
    if (m_pMinimiseToTray) m_pMinimiseToTray->MoveToFront();

    // The system button is square: 18 pixels under the normal caption and 7 under the small one.
    if (m_pSystemButton) m_pSystemButton->SetRect(7, 8, CaptionHeight() - 5, CaptionHeight() - 5);

    float s = 1.0f;
    ISurfaceService* surface = GetSurfaceService();
    if (IsProportional() && surface) {
        int32_t sw = 0, st = 0, bw = 0, bt = 0;
        surface->GetScreenSize(sw, st);
        surface->GetProportionalBase(bw, bt);
        // A proportional frame scales by screen height over base height. For 1080 over 480 the
        // factor is 2.25, which gives a pitch of 45, a top of 18, a margin of 11 and a side of 40
        // after truncation. A base height of 0 leaves the factor at 1.
        if (bt > 0) s = static_cast<float>(st) / static_cast<float>(bt);
    }
    const int32_t pitch = static_cast<int32_t>(20 * s);
    const int32_t top = static_cast<int32_t>((m_bSmallCaption ? 3 : 8) * s);
    const int32_t margin = static_cast<int32_t>(5 * s);
    const int32_t side = static_cast<int32_t>((m_bSmallCaption ? 12 : 18) * s);
    // Slots are counted from the right edge and a hidden button takes none, so no gaps appear. In
    // an unscaled frame 400 wide the close button stands at 375 and the next shown button at 355.
    int32_t slot = 1;
    for (FrameButton* button : {m_pClose, m_pMinimiseToTray, m_pMaximise, m_pMinimise}) {
        if (!button || !button->IsShown()) continue;
        button->SetPosition(wide - margin - slot * pitch, top);
        ++slot;
        button->SetDimensions(side, side);
        button->SetTextOffset(static_cast<int32_t>(std::ceil(2 * s)), static_cast<int32_t>(std::ceil(s)));
    }
}

void Frame::PaintBackground() {
    EditablePanel::PaintBackground();
    if (!m_bTitleBarShown) return;
    ISurfaceService* surface = GetSurfaceService();
    if (!surface) return;
    int32_t wide = 0, tall = 0;
    GetDimensions(wide, tall);
    const int32_t inset = m_bSmallCaption ? 3 : 5;
    const int32_t bandBottom = m_bSmallCaption ? 14 : 28;
    // The band follows m_bHasFocus, which RunDragFrame sets only after the focus has settled, so
    // it changes together with the title colour.
    surface->DrawSetColor(m_bHasFocus ? m_TitleBarBg : m_TitleBarDisabledBg);
    surface->DrawFilledRect(inset, inset, wide - inset, bandBottom);
    if (m_pTitle) {
        // Place and size are set again at every paint, so a changed inset, font or frame width
        // needs nothing more than a repaint.
        m_pTitle->SetPosition(m_nTitleTextInsetX, m_bSmallCaption ? 2 : 9);
        m_pTitle->SetSize(wide - 72, surface->GetFontTall(m_hTitleFont));
        m_pTitle->Draw();
    }
}

void Frame::ClientRectangle(int32_t& x, int32_t& y, int32_t& wide, int32_t& tall) {
    x = m_nClientInsetX;
    GetDimensions(wide, tall);
    if (m_bTitleBarShown) {
        ISurfaceService* surface = GetSurfaceService();
        const int32_t fontTall = surface ? surface->GetFontTall(m_hTitleFont) : 0;
        // With a font 20 tall, a vertical inset of 5 and a frame 300 tall, the normal caption
        // gives y = 20 + 1 + 7 + 5 = 33 and a height of 300 - 33 - 5 = 262. The small caption
        // ignores the vertical inset: y is 21 and the height is 300 - 21 - 5 = 274.
        y = fontTall + 1 + (m_bSmallCaption ? 0 : 7 + m_nClientInsetY);
        tall -= y + (m_bSmallCaption ? 0 : m_nClientInsetY);
        if (m_bSmallCaption) tall -= 5;
    }
    wide -= 2 * m_nClientInsetX;
}

void Frame::OnScreenSizeChanged(int32_t oldWide, int32_t oldTall) {
    EditablePanel::OnScreenSizeChanged(oldWide, oldTall);
    if (IsProportional()) return;
    ISurfaceService* surface = GetSurfaceService();
    if (!surface) return;
    int32_t sw = 0, st = 0, x = 0, y = 0, wide = 0, tall = 0;
    surface->GetScreenSize(sw, st);
    GetPosition(x, y);
    GetDimensions(wide, tall);
    // The limit at 0 is applied last, so a frame wider than the screen keeps its left edge
    // visible. On a screen 1024 wide, a frame 400 wide at x = 900 moves to 624.
    x = std::max(0, std::min(x, sw - wide));
    y = std::max(0, std::min(y, st - tall));
    SetPosition(x, y);
}

void Frame::CentreOnScreen() {
    ISurfaceService* surface = GetSurfaceService();
    if (!surface) return;
    int32_t wx = 0, wy = 0, ww = 0, wh = 0, wide = 0, tall = 0;
    surface->GetWorkspaceBounds(wx, wy, ww, wh);
    GetDimensions(wide, tall);
    SetPosition((ww - wide) / 2, (wh - tall) / 2);
}

// ---- Settings, user values --------------------------------------------------------

void Frame::ReadSettings(KeyValues* settings) {
    // The caller's settings are changed: the visible key is overwritten before the base class
    // reads it.
    if (!settings) return;
    // A frame is shown by Activate or RunModal, never by its layout file.
    settings->SetInt("visible", -1);
    EditablePanel::ReadSettings(settings);
    // A missing key counts as 1, so only a written 0 hides the title bar, and its buttons go with
    // it.
    if (settings->GetInt("settitlebarvisible", 1) == 0) SetTitleBarShown(false);
    const char* title = settings->GetString("title", "");
    // An empty or missing title leaves the present one in place.
    if (title && *title) SetTitle(title, true);
}

void Frame::WriteSettings(KeyValues* settings) {
    if (!settings) return;
    EditablePanel::WriteSettings(settings);
    settings->SetInt("settitlebarvisible", m_bTitleBarShown ? 1 : 0);
    if (m_pTitle) {
        // Read whole, then cut to what the key may hold on a character
        // boundary: the converter cuts wherever the buffer ends.
        char title[kMaxTitleSettingBytes * 4];
        title[0] = 0;
        m_pTitle->GetUnresolvedText(title, static_cast<int32_t>(sizeof(title)));
        title[sizeof(title) - 1] = 0;
        // One byte less than the limit leaves room for the terminator.
        CutNarrow(title, kMaxTitleSettingBytes - 1);
        // An empty title writes no key, which matches ReadSettings, where an empty title is
        // ignored.
        if (title[0]) settings->SetString("title", title);
    }
}

const char* Frame::DescribeSettings() {
    // One static buffer serves all frames, so the text is valid only until the next call and a
    // caller that needs it longer must copy it.
    static char description[512];
    V_FormatN(description, static_cast<int32_t>(sizeof(description)), "%s, string title",
              EditablePanel::DescribeSettings());
    return description;
}

// Every number of the record is the user's file: sums go through 64 bits and
// the result is held inside the workspace.
void Frame::ApplyUserValues(KeyValues* record) {
    if (!record) return;
    int32_t wx = 0, wy = 0, ww = 0, wh = 0;
    if (ISurfaceService* surface = GetSurfaceService()) surface->GetWorkspaceBounds(wx, wy, ww, wh);
    int32_t x = 0, y = 0, wide = 0, tall = 0;
    GetPosition(x, y);
    GetDimensions(wide, tall);
    bool wantDefault = false;
    // Values are taken from the record only for what the user may change. A frame that is not
    // movable keeps its place apart from the limits below, and one that is not resizable keeps its
    // size unless that is under the minimum.
    if (m_bMovable) {
        x = record->GetInt("xpos", x);
        y = record->GetInt("ypos", y);
        // A record without xpos counts as holding no remembered place, even when ypos is there.
        wantDefault = record->FindKey("xpos") == nullptr;
    }
    if (m_bResizable) {
        wide = std::min(record->GetInt("wide", wide), ww);
        tall = std::min(record->GetInt("tall", tall), wh);
    }
    // GetDefaultPosition may replace all four values. When it declines, the frame is centred at
    // the end.
    if (wantDefault && GetDefaultPosition(x, y, wide, tall)) wantDefault = false;
    int32_t minWide = 0, minTall = 0;
    GetMinimumSize(minWide, minTall);
    // The minimum is applied after the cap to the workspace, so it wins when the workspace is
    // smaller than the frame's minimum size.
    wide = std::max(wide, minWide);
    tall = std::max(tall, minTall);
    // With an xpos of 2147483647, a width of 400 and a workspace 1920 wide starting at 0, the
    // 64-bit sum exceeds 1920 and px becomes 1520. In 32 bits the sum would overflow.
    int64_t px = x, py = y;
    if (px + wide > static_cast<int64_t>(wx) + ww) px = static_cast<int64_t>(wx) + ww - wide;
    if (py + tall > static_cast<int64_t>(wy) + wh) py = static_cast<int64_t>(wy) + wh - tall;
    // The near edge is enforced last, so a frame 2000 wide in that workspace goes from -80 to 0
    // and its title bar can still be reached.
    px = std::max<int64_t>(px, wx);
    py = std::max<int64_t>(py, wy);
    SetRect(static_cast<int32_t>(px), static_cast<int32_t>(py), wide, tall);
    // Centring has to follow SetRect, because it works from the size the frame has by then.
    if (wantDefault) CentreOnScreen();
    EditablePanel::ApplyUserValues(record);
}

void Frame::StoreUserValues(KeyValues* record) {
    if (!record) return;
    int32_t x = 0, y = 0, wide = 0, tall = 0;
    GetPosition(x, y);
    GetDimensions(wide, tall);
    // Written under the same conditions under which ApplyUserValues reads, so a fixed frame leaves
    // no place or size in the record.
    if (m_bMovable) {
        record->SetInt("xpos", x);
        record->SetInt("ypos", y);
    }
    if (m_bResizable) {
        record->SetInt("wide", wide);
        record->SetInt("tall", tall);
    }
    EditablePanel::StoreUserValues(record);
}

// False means there is no preferred place. An override that returns true fills in all or some of
// the four values, which arrive holding the present ones.
bool Frame::GetDefaultPosition(int32_t&, int32_t&, int32_t&, int32_t&) { return false; }

// ---- Input ------------------------------------------------------------------------

void Frame::HandleMousePressed(int32_t) {
    if (IsBuildModeActive()) return;
    IInputService* input = GetInputService();
    IPanelService* panels = GetPanelService();
    if (!input || !panels) return;
    const PanelHandle focus = input->GetFocus();
    // Focus is requested only when it is elsewhere, so a click on the frame's background does not
    // take it from the child being typed in.
    if (!focus || !panels->HasParent(focus, GetHandle())) RequestFocus(0);
}

void Frame::HandleKeyCodeTyped(int32_t code) {
    IInputService* input = GetInputService();
    const bool control = KeyHeld(input, KEY_LCONTROL, KEY_RCONTROL);
    const bool shift = KeyHeld(input, KEY_LSHIFT, KEY_RSHIFT);
    const bool alt = KeyHeld(input, KEY_LALT, KEY_RALT);
    // Both shortcuts need all three modifiers held. Any other key pressed with them goes on to the
    // tests below.
    if (control && shift && alt) {
        if (code == KEY_B) {
            EnableBuildMode();
            return;
        }
        if (code == KEY_R) {
            ISurfaceService* surface = GetSurfaceService();
            // The schemes are reloaded before the root panel is laid out, so the layout works with
            // the new values. The key is used up even when there is no root panel.
            if (const PanelHandle root = surface ? surface->GetEmbeddedPanel() : 0) {
                if (ISchemeService* schemes = GetSchemeService()) schemes->ReloadSchemes();
                if (Panel* rootPanel = FromHandle(root)) rootPanel->ScheduleLayout(false, true);
            }
            return;
        }
    }
    if (alt && code == KEY_F4) {
        // Posted instead of called, so the frame is not closed, and perhaps deleted, in the middle
        // of its own key handler.
        PostMessage(this, new KeyValues("CloseFrameButtonPressed"));
        return;
    }
    if (code == KEY_ENTER) {
        IPanelService* panels = GetPanelService();
        // Enter presses the default button only when it is visible and enabled. The key is used up
        // either way and does not reach the parent.
        const PanelHandle button = FocusGroupOf()->GetDefaultButton();
        if (panels && button && panels->IsVisible(button) && panels->IsEnabled(button))
            PostMessageToHandle(button, new KeyValues("Hotkey"));
        return;
    }
    if (code == KEY_ESCAPE) {
        ISurfaceService* surface = GetSurfaceService();
        // Escape closes the frame only while it is the modal one, and otherwise goes on like any
        // other key. The test for a handle matters because 0 also stands for no modal surface, and
        // a frame without a handle would match it.
        if (surface && input && surface->SupportsFeature(SURFACE_FEATURE_ESCAPE_KEY) &&
            input->GetAppModalSurface() == GetHandle() && GetHandle()) {
            CloseModal();
            return;
        }
    }
    // A key not used above either follows the base class handling or is reported to the input
    // service as unhandled.
    if (m_bChainKeysToParent)
        EditablePanel::HandleKeyCodeTyped(code);
    else if (input)
        input->OnKeyCodeUnhandled(code);
}

void Frame::HandleKeyTyped(int32_t unichar) {
    // Hotkeys are matched on a single 16-bit unit. A character that belongs to no panel is dropped
    // here.
    if (Panel* target = FocusGroupOf()->FindPanelWithHotkey(static_cast<char16_t>(unichar)))
        PostMessage(target, new KeyValues("Hotkey"));
}

// ---- System menu, options ---------------------------------------------------------

Menu* Frame::GetSystemMenu() {
    // The menu is kept by handle, so once it has been deleted the lookup gives null and a new
    // standard menu is built.
    Menu* menu = static_cast<Menu*>(FromToolkitHandle(m_hSystemMenu));
    if (!menu) {
        menu = new Menu(this, nullptr);
        menu->SetShown(false);
        menu->AddListener(this);
        menu->AddItem("Minimize", "#SysMenu_Minimize", "Minimize", this);
        menu->AddItem("Maximize", "#SysMenu_Maximize", "Maximize", this);
        menu->AddItem("Close", "#SysMenu_Close", "Close", this);
        m_hSystemMenu = ToolkitHandleOf(menu->GetHandle());
    }
    // The items are brought in line with the buttons at every call, not only on creation. For a
    // frame with a parent the constructor has hidden the first two buttons, so only Close is
    // enabled.
    menu->SetItemEnabledByName("Minimize", m_pMinimise && m_pMinimise->IsShown());
    menu->SetItemEnabledByName("Maximize", m_pMaximise && m_pMaximise->IsShown());
    menu->SetItemEnabledByName("Close", m_pClose && m_pClose->IsShown());
    return menu;
}

void Frame::SetSystemMenu(Menu* menu) {
    Menu* old = static_cast<Menu*>(FromToolkitHandle(m_hSystemMenu));
    // Setting the same menu again must stop here, or the lines below would mark for deletion the
    // menu that is being installed.
    if (menu == old) return;
    if (old) old->MarkForDeletion();
    // The frame takes charge of the new menu, since the next replacement marks it for deletion.
    // After a null menu, the next GetSystemMenu builds the standard one again.
    m_hSystemMenu = menu ? ToolkitHandleOf(menu->GetHandle()) : kInvalidToolkitHandle;
    if (m_pSystemButton) m_pSystemButton->SetMenu(menu);
}

void Frame::SetSystemMenuResponsive(bool state) {
    if (m_pSystemButton) m_pSystemButton->SetResponsive(state);
}

void Frame::SetTitleBarShown(bool state) {
    m_bTitleBarShown = state;
    // Showing the title bar shows these four buttons whatever state they had, so one that should
    // stay hidden must be hidden again afterwards. The list type is spelled out because the
    // pointers have different classes.
    for (Panel* button : std::initializer_list<Panel*>{m_pSystemButton, m_pMinimise, m_pMaximise, m_pClose})
        if (button) button->SetShown(state);
}

void Frame::ShowSystemMenuButton(bool state) {
    // The setters of this group change visibility only. Positions follow at the next DoLayout, and
    // the menu items at the next GetSystemMenu.
    if (m_pSystemButton) m_pSystemButton->SetShown(state);
}
void Frame::ShowMinimiseButton(bool state) {
    if (m_pMinimise) m_pMinimise->SetShown(state);
}
void Frame::ShowMaximiseButton(bool state) {
    if (m_pMaximise) m_pMaximise->SetShown(state);
}
void Frame::ShowTrayButton(bool state) {
    if (m_pMinimiseToTray) m_pMinimiseToTray->SetShown(state);
}
void Frame::ShowCloseButton(bool state) {
    if (m_pClose) m_pClose->SetShown(state);
}

// Besides allowing movement, this decides whether the position is stored in and read from the
// user's record.
void Frame::SetMovable(bool state) { m_bMovable = state; }
bool Frame::IsMovable() { return m_bMovable; }

void Frame::SetResizable(bool state) {
    // This also decides whether the size is remembered in the user's record.
    m_bResizable = state;
    UpdateResizeCursors();
}
bool Frame::IsResizable() { return m_bResizable; }

void Frame::SetKeepInsideScreen(bool state) { m_bKeepInsideScreen = state; }
bool Frame::IsKeptInsideScreen() { return m_bKeepInsideScreen; }

void Frame::UseSmallCaption(bool state) {
    // Layout and painting follow this flag directly, while the title and button fonts are picked
    // in ApplyScheme and change when that next runs.
    m_bSmallCaption = state;
    ScheduleLayout();
}
bool Frame::HasSmallCaption() { return m_bSmallCaption; }

void Frame::LoadSettingsAndFocus(const char* resourceName, const char* pathId) {
    LoadLayoutFile(resourceName, pathId, nullptr);
    // The default panel is asked for after loading, because the layout file can decide which panel
    // that is.
    if (Panel* first = FocusGroupOf()->GetDefaultPanel()) first->RequestFocus(0);
}

void Frame::UpdateResizeCursors() {
    // Nothing is done before the grips exist. The constructor calls this once they do, to apply
    // the initial state.
    if (!m_pGrips[TOP]) return;
    if (m_bResizable) {
        // Opposite edges share a cursor shape, and so do diagonally opposite corners, because they
        // resize along the same line.
        m_pGrips[TOP]->SetCursorShape(11);
        m_pGrips[BOTTOM]->SetCursorShape(11);
        m_pGrips[LEFT]->SetCursorShape(10);
        m_pGrips[RIGHT]->SetCursorShape(10);
        m_pGrips[TOP_LEFT]->SetCursorShape(8);
        m_pGrips[BOTTOM_RIGHT]->SetCursorShape(8);
        m_pGrips[TOP_RIGHT]->SetCursorShape(9);
        m_pGrips[BOTTOM_LEFT]->SetCursorShape(9);
        m_pGrips[BOTTOM_RIGHT]->SetContentPainted(true);
    } else {
        for (GripPanel* grip : m_pGrips) grip->SetCursorShape(kCursorDefault);
        // The bottom right grip draws its content only while the frame can be resized, so a fixed
        // frame shows no handle there.
        m_pGrips[BOTTOM_RIGHT]->SetContentPainted(false);
    }
}

}  // namespace tessel
