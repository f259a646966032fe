#include "tessel/html.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "engine/filesystem.h"
#include "engine/tesselimage.h"
#include "lattice/keyvalues.h"
#include "lattice/strtools.h"
#include "os/directory.h"
#include "tessel/keycode.h"
#include "tessel/scrollbar.h"
#include "tessel/toolkit.h"

namespace tessel {

namespace {

// The cursor shape the panel wears when the view draws its own cursor.
constexpr int32_t kCursorLeftToView = 15;
// How soon after a bar appears the panel re-reads the bars' values, s.
constexpr float kSliderResyncDelay = 0.02f;
// Value change per arrow press of either bar, pixels.
constexpr int32_t kScrollButtonStep = 5;
// What separates a protocol's name from the rest of an address.
constexpr const char* kProtocolSeparator = "://";
constexpr int32_t kProtocolSeparatorChars = 3;
// Any address of the file scheme counts, whatever follows the colon: the
// web view also loads "file:/x" and "file:x".
constexpr const char* kLocalScheme = "file:";
constexpr int32_t kLocalSchemeChars = 5;

const char* HTMLClassName() { return "HTML"; }

// Sums of scroll values, steps and insets, held inside the int range: a
// wheel delta or a content size from outside must not overflow them.
int32_t Saturated(int64_t value) {
    if (value > INT32_MAX) return INT32_MAX;
    if (value < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(value);
}

// The address begins with the protocol's name and "://", without regard to
// case. The comparisons stop at the address's terminator, so a shorter
// address is no match and nothing past its end is read.
bool MatchesProtocol(const char* address, const char* protocol) {
    const int32_t n = static_cast<int32_t>(std::strlen(protocol));
    return V_CompareNoCaseBounded(address, protocol, n) == 0 &&
           V_CompareNoCaseBounded(address + n, kProtocolSeparator, kProtocolSeparatorChars) == 0;
}

bool IsLocalAddress(const char* address) {
    return V_CompareNoCaseBounded(address, kLocalScheme, kLocalSchemeChars) == 0;
}

// A window of 0 would let the bar's thumb vanish and the value run to the
// end of the range; a small panel still gets a window of one pixel.
int32_t RangeWindow(int32_t extent) {
    const int32_t window = extent / 2 - 5;
    return window < 1 ? 1 : window;
}

}  // namespace

// ---- Construction and maps ----------------------------------------------------

HTML::HTML(Panel* parent, const char* name, bool) : Panel(parent, name) {
    GetMessageMap();
    GetAnimationMap();
    GetKeyBindingMap();

    ISurfaceService* surface = GetSurfaceService();
    if (surface) m_pWebView = surface->CreateWebView(static_cast<IHTMLEvents*>(this), GetHandle());
    if (WebViewDrawsItself()) SetCursorShape(kCursorLeftToView);

    m_pHorizScrollBar = new ScrollBar(this, "HorizScrollBar", false);
    m_pHorizScrollBar->SetShown(false);
    m_pHorizScrollBar->AddActionTarget(this);
    m_pVertScrollBar = new ScrollBar(this, "VertScrollBar", true);
    m_pVertScrollBar->SetShown(false);
    m_pVertScrollBar->AddActionTarget(this);

    m_bRepaintPending = true;
    SetEnabled(true);
    Panel::SetShown(true);
    UpdateScrollBars(GetWidth(), GetHeight());
    ResizeWebView();
    if (NeedsLayout())
        m_bShowPending = true;
    else if (m_pWebView)
        m_pWebView->SetShown(true);
}

HTML::~HTML() {
    if (m_pWebView)
        if (ISurfaceService* surface = GetSurfaceService()) surface->DeleteWebView(m_pWebView);
    m_pWebView = nullptr;
    m_pWebViewImage = nullptr;
    // The scroll bars are children: the panel tree deletes them.
}

MessageMap* HTML::GetMessageMap() {
    static MessageMap* map = [this] {
        MessageMap* m = GetOrCreateMessageMap("HTML");
        LinkMessageMap(m, Panel::GetMessageMap(), &HTMLClassName);
        AddMessageBinding<&HTML::HandleSliderMoved>(m, "ScrollBarSliderMoved");
        return m;
    }();
    return map;
}

AnimationVarMap* HTML::GetAnimationMap() {
    static AnimationVarMap* map = [this] {
        AnimationVarMap* m = GetOrCreateAnimationMap("HTML");
        LinkAnimationMap(m, Panel::GetAnimationMap(), &HTMLClassName);
        return m;
    }();
    return map;
}

KeyBindingMap* HTML::GetKeyBindingMap() {
    static KeyBindingMap* map = [this] {
        KeyBindingMap* m = GetOrCreateKeyBindingMap("HTML");
        LinkKeyBindingMap(m, Panel::GetKeyBindingMap(), &HTMLClassName);
        return m;
    }();
    return map;
}

bool HTML::WebViewDrawsItself() {
    ISurfaceService* surface = GetSurfaceService();
    return surface && surface->SupportsFeature(SURFACE_FEATURE_WEB_VIEW_DRAWS_ITSELF);
}

void HTML::RepaintWebView() {
    m_bRepaintPending = true;
    if (!WebViewDrawsItself()) Repaint();
}

// ---- Opening pages ---------------------------------------------------------------

void HTML::OpenInView(const char* address) {
    if (!m_pWebView) return;
    if (!address) address = "";
    if (IsLocalAddress(address)) {
        const int32_t length = static_cast<int32_t>(std::strlen(address));
        m_OpenedLocalPage.AssignArray(address, length + 1);
    }
    m_pWebView->OpenAddress(address);
}

bool HTML::BuildOfflineAddress(const char* variable, char* address, int32_t bytes) {
    IFileSystem* files = GetFileService();
    if (!files) return false;
    char name[kOfflineNameBytes];
    if (std::strlen(variable) >= sizeof(name)) return false;
    if (files->FileExists(variable, nullptr)) {
        V_CopyN(name, variable, sizeof(name));
    } else if (V_FormatN(name, sizeof(name), "%senglish.html", kDefaultOfflinePagePrefix) >=
               static_cast<int32_t>(sizeof(name))) {
        return false;
    }
    files->GetLocalCopy(name);
    char localPath[kLocalPathBytes];
    if (!files->GetLocalPath(name, localPath, sizeof(localPath)) || !localPath[0]) return false;
    return V_FormatN(address, bytes, "file://%s", localPath) < bytes;
}

void HTML::OpenPage(const char* address, bool forceOnline) {
    int32_t offline = 0;
    ISystemService* system = GetSystemService();
    if (!system || !system->GetRegistryInteger(kOfflineRegistryValue, offline)) offline = 0;
    if (offline != 1 || forceOnline) {
        OpenInView(address);
        return;
    }
    // An offline page whose name or path would be cut is given up: the
    // requested address is opened as if the platform were online.
    char variable[kOfflineNameBytes];
    char offlineAddress[kLocalPathBytes];
    if (!os::Directories().GetEnvironment(kOfflinePageVariable, variable, sizeof(variable)) ||
        !BuildOfflineAddress(variable, offlineAddress, sizeof(offlineAddress))) {
        OpenInView(address);
        return;
    }
    OpenInView(offlineAddress);
}

void HTML::AddProtocolTarget(const char* protocol, Panel* target) {
    if (!protocol) return;
    ProtocolTarget entry;
    entry.target = target ? ToolkitHandleOf(target->GetHandle()) : kInvalidToolkitHandle;
    V_CopyN(entry.protocol, protocol, sizeof(entry.protocol));
    m_ProtocolTargets.Append(entry);
}

// ---- Navigation --------------------------------------------------------------------

bool HTML::OnNavigationStart(const char* address, const char* target, bool) {
    if (IsShown() && !WebViewDrawsItself()) SetCursorShape(kCursorDefault);
    if (!address) address = "";

    bool routed = false;
    for (int32_t i = 0; i < m_ProtocolTargets.Count(); ++i) {
        const ProtocolTarget& entry = m_ProtocolTargets[i];
        if (!MatchesProtocol(address, entry.protocol)) continue;
        routed = true;
        // A target gone since still claims the address: it never loads.
        Panel* panel = FromToolkitHandle(entry.target);
        if (!panel) continue;
        const char* rest = address + std::strlen(entry.protocol) + kProtocolSeparatorChars;
        PostMessage(panel, new KeyValues("CustomURL", "url", rest, "protocol", entry.protocol));
    }
    if (routed) return false;

    // A page may not send the view into the local disk: only the local page
    // the panel opened itself loads.
    if (IsLocalAddress(address) &&
        (m_OpenedLocalPage.Count() == 0 || V_CompareNoCase(address, m_OpenedLocalPage.Base()) != 0))
        return false;

    if (m_bNewWindowsOnly &&
        (!target || (V_CompareNoCase(target, "_blank") != 0 && V_CompareNoCase(target, "_new") != 0)))
        return false;
    return true;
}

void HTML::OnNavigationDone(const char*) {
    m_pHorizScrollBar->SetValue(0);
    m_pVertScrollBar->SetValue(0);
    m_nHorizOffset = 0;
    m_nVertOffset = 0;
    UpdateScrollBars(GetWidth(), GetHeight());
    ResizeWebView();
    RepaintWebView();
}

void HTML::OnWebViewUpdate() {
    UpdateScrollBars(GetWidth(), GetHeight());
    ResizeWebView();
}

void HTML::OnPointerOverLink() {
    if (IsShown() && !WebViewDrawsItself()) SetCursorShape(kCursorHand);
}

void HTML::OnPointerLeftLink() {
    if (IsShown() && !WebViewDrawsItself()) SetCursorShape(kCursorDefault);
}

// ---- Scroll bars and bounds ------------------------------------------------------------

void HTML::UpdateScrollBars(int32_t wide, int32_t tall) {
    if (!m_bScrollBarsAllowed) {
        m_pHorizScrollBar->SetShown(false);
        m_pVertScrollBar->SetShown(false);
        ResizeWebView();
        return;
    }
    int32_t contentWide = -1, contentTall = -1;
    if (m_pWebView) m_pWebView->GetContentSize(contentWide, contentTall);
    if (contentWide < 0 || contentTall < 0) {
        m_nRightMargin = 0;
        m_nBottomMargin = 0;
        m_pHorizScrollBar->SetShown(false);
        m_pVertScrollBar->SetShown(false);
        ResizeWebView();
        return;
    }

    // A hidden bar is passed by the frame's scheme pass, and its width,
    // which both bars are placed by, comes with its scheme.
    m_pVertScrollBar->ApplyPendingScheme();
    const int32_t barWide = m_pVertScrollBar->GetWidth();
    if (contentTall > tall) {
        if (!m_pVertScrollBar->IsShown()) {
            m_pVertScrollBar->SetShown(true);
            PostMessage(this, new KeyValues("ScrollBarSliderMoved"), kSliderResyncDelay);
        }
        m_pVertScrollBar->SetEnabled(false);
        // The range before the window, so that a page that grew keeps its
        // scroll position.
        m_pVertScrollBar->SetRange(0, contentTall);
        m_pVertScrollBar->SetRangeWindow(RangeWindow(tall));
        m_pVertScrollBar->SetButtonStep(kScrollButtonStep);
        m_pVertScrollBar->SetPosition(wide - barWide - 1, 1);
        m_pVertScrollBar->SetDimensions(barWide, contentWide > wide ? tall - barWide - 2 : tall - 2);
        m_nRightMargin = barWide + 1;
    } else {
        m_nRightMargin = 0;
        m_pVertScrollBar->SetShown(false);
        ResizeWebView();
    }

    if (contentWide > wide) {
        m_pHorizScrollBar->SetShown(true);
        m_pHorizScrollBar->SetEnabled(false);
        m_pHorizScrollBar->SetRange(0, contentWide);
        m_pHorizScrollBar->SetRangeWindow(RangeWindow(wide));
        m_pHorizScrollBar->SetButtonStep(kScrollButtonStep);
        m_pHorizScrollBar->SetPosition(1, tall - barWide - 1);
        m_pHorizScrollBar->SetDimensions(contentTall > tall ? wide - barWide - 1 : wide - 1, barWide);
        m_nBottomMargin = barWide + 2;
    } else {
        m_nBottomMargin = 0;
        m_pHorizScrollBar->SetShown(false);
        ResizeWebView();
    }
}

void HTML::ResizeWebView() {
    if (!m_pWebView) return;
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    if (ISchemeService* schemes = GetSchemeService())
        if (IScheme* scheme = schemes->GetIScheme(GetScheme()))
            if (IBorder* border = scheme->GetBorder("BrowserBorder")) border->GetInset(left, top, right, bottom);
    m_pWebView->SetBounds(Saturated(int64_t{m_nHorizOffset} + left), Saturated(int64_t{m_nVertOffset} + top),
                          Saturated(int64_t{GetWidth()} - m_nRightMargin - right),
                          Saturated(int64_t{GetHeight()} - m_nBottomMargin - bottom));
}

void HTML::HandleSliderMoved() {
    m_nHorizOffset = m_pHorizScrollBar->IsShown() ? m_pHorizScrollBar->GetValue() : 0;
    m_nVertOffset = m_pVertScrollBar->IsShown() ? m_pVertScrollBar->GetValue() : 0;
    ResizeWebView();
    RepaintWebView();
}

// ---- Panel overrides --------------------------------------------------------------------

void HTML::NotifySizeChanged(int32_t wide, int32_t tall) {
    Panel::NotifySizeChanged(wide, tall);
    UpdateScrollBars(wide, tall);
    ResizeWebView();
    RepaintWebView();
}

void HTML::SetShown(bool shown) {
    Panel::SetShown(shown);
    UpdateScrollBars(GetWidth(), GetHeight());
    ResizeWebView();
    if (!shown) m_bShowPending = false;
    // The view appears with the panel's next layout, once its bounds are
    // settled.
    if (shown && NeedsLayout())
        m_bShowPending = true;
    else if (m_pWebView)
        m_pWebView->SetShown(shown);
}

void HTML::NotifyMoved() { ResizeWebView(); }

void HTML::ApplyScheme(IScheme* scheme) {
    Panel::ApplyScheme(scheme);
    if (scheme) {
        SetBackgroundColor(scheme->GetColor("HTML.BgColor", GetBackgroundColor()));
        SetBorder(scheme->GetBorder("BrowserBorder"));
    }
    ResizeWebView();
}

void HTML::DoLayout() {
    Repaint();
    if (m_bShowPending) {
        if (m_pWebView) m_pWebView->SetShown(true);
        m_bShowPending = false;
    }
}

void HTML::PaintBackground() {
    Panel::PaintBackground();
    ISurfaceService* surface = GetSurfaceService();
    const bool drawsItself = WebViewDrawsItself();
    if (m_bRepaintPending) {
        if (surface && m_pWebView && !drawsItself) surface->RefreshWebView(m_pWebView);
        m_bRepaintPending = false;
        UpdateScrollBars(GetWidth(), GetHeight());
    }
    if (drawsItself || !surface) return;

    m_pWebViewImage = m_pWebView ? m_pWebView->GetPaintImage() : nullptr;
    if (m_pWebViewImage) {
        surface->DrawSetColor(GetBackgroundColor());
        m_pWebViewImage->SetPosition(0, 0);
        m_pWebViewImage->Paint();
    }

    if (m_nRightMargin <= 0 && m_nBottomMargin <= 0) return;
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    if (IBorder* border = GetBorder()) border->GetInset(left, top, right, bottom);
    int32_t wide = 0, tall = 0;
    GetDimensions(wide, tall);
    surface->DrawSetColor(GetBackgroundColor());
    if (m_nRightMargin != 0) surface->DrawFilledRect(wide - m_nRightMargin - right, top, wide - right, tall - bottom);
    if (m_nBottomMargin != 0)
        surface->DrawFilledRect(left, tall - m_nBottomMargin - bottom, wide - m_nRightMargin - right, tall - bottom);
}

// ---- Input ----------------------------------------------------------------------------------

void HTML::OnCursorMoved(int32_t x, int32_t y) {
    m_nPointerX = x;
    m_nPointerY = y;
    if (m_pWebView) m_pWebView->SendMouse(MOUSE_LEFT, WEB_VIEW_MOUSE_MOVED, x, y);
}

void HTML::HandleMousePressed(int32_t code) {
    RequestFocus(0);
    if ((code != MOUSE_RIGHT || m_bPassRightButton) && m_pWebView)
        m_pWebView->SendMouse(code, WEB_VIEW_MOUSE_DOWN, m_nPointerX, m_nPointerY);
    RepaintWebView();
}

void HTML::HandleMouseDoublePressed(int32_t code) {
    if (m_pWebView) m_pWebView->SendMouse(code, WEB_VIEW_MOUSE_DOWN, m_nPointerX, m_nPointerY);
    RepaintWebView();
}

void HTML::HandleMouseReleased(int32_t code) {
    if (m_pWebView) m_pWebView->SendMouse(code, WEB_VIEW_MOUSE_UP, m_nPointerX, m_nPointerY);
    RepaintWebView();
}

void HTML::HandleMouseWheeled(int32_t delta) {
    m_pVertScrollBar->SetValue(Saturated(m_pVertScrollBar->GetValue() - int64_t{kWheelStep} * delta));
}

void HTML::HandleKeyCodePressed(int32_t code) {
    RequestFocus(0);
    if (code == KEY_SPACE || code == KEY_PAGEDOWN)
        m_pVertScrollBar->SetValue(Saturated(int64_t{m_pVertScrollBar->GetValue()} + kPageKeyStep));
    else if (code == KEY_PAGEUP)
        m_pVertScrollBar->SetValue(Saturated(int64_t{m_pVertScrollBar->GetValue()} - kPageKeyStep));
    Panel::HandleKeyCodePressed(code);
}

}  // namespace tessel
