// A panel showing a web page through the drawing surface's web view. The
// panel owns the view for its whole life, keeps its bounds inside the panel
// (less the room its own scroll bars take, shifted by how far they are
// scrolled), passes it the mouse, paints the image it renders unless the
// surface lets the view draw itself, and decides each navigation the view
// asks about: addresses of a registered protocol go to a panel as
// "CustomURL" {"url", "protocol"} instead of loading.
#pragma once
#include <cstdint>

#include "engine/webview.h"
#include "lattice/utlvector.h"
#include "tessel/panel.h"

namespace tessel {

class ScrollBar;

class HTML : public Panel, public IHTMLEvents {
public:
    // Longest protocol name a target keeps; longer names are cut.
    static constexpr int32_t kMaxProtocolChars = 31;
    // The registry value that marks the platform offline (1 exactly), and
    // the environment variable naming the offline page.
    static constexpr const char* kOfflineRegistryValue = "HKEY_CURRENT_USER\\Software\\Kestrine\\Tavri\\Offline";
    static constexpr const char* kOfflinePageVariable = "HTML_OFFLINE_DIR";
    // The offline page used when the variable names no file.
    static constexpr const char* kDefaultOfflinePagePrefix = "Tavri\\cached\\offline_";
    // Buffers of the offline page's name, its local path and the address
    // made of it, bytes with the terminator. A name that does not fit is
    // given up, never cut.
    static constexpr int32_t kOfflineNameBytes = 128;
    static constexpr int32_t kLocalPathBytes = 260;
    // Pixels a page key and a wheel notch scroll.
    static constexpr int32_t kPageKeyStep = 200;
    static constexpr int32_t kWheelStep = 25;

    // The third value is not used.
    HTML(Panel* parent, const char* name, bool unused = false);
    ~HTML() override;

    MessageMap* GetMessageMap() override;
    AnimationVarMap* GetAnimationMap() override;
    KeyBindingMap* GetKeyBindingMap() override;

    // ---- The view's own operations -------------------------------------------
    // Opens an address, or the local offline page instead when the platform
    // is offline and forceOnline is not set.
    virtual void OpenPage(const char* address, bool forceOnline);
    virtual void SetScrollBarsAllowed(bool allowed) { m_bScrollBarsAllowed = allowed; }
    virtual void SetRightButtonPassed(bool passed) { m_bPassRightButton = passed; }
    // Only navigations into "_blank" or "_new" frames go ahead.
    virtual void SetNewWindowsOnly(bool only) { m_bNewWindowsOnly = only; }
    // Navigations to "<protocol>://rest" go to the target as "CustomURL"
    // {"url" rest, "protocol"} and do not load.
    virtual void AddProtocolTarget(const char* protocol, Panel* target);
    virtual void ResizeWebView();
    virtual void UpdateScrollBars(int32_t wide, int32_t tall);
    virtual void HandleSliderMoved();

    // ---- Panel overrides ----------------------------------------------------------
    void NotifySizeChanged(int32_t wide, int32_t tall) override;
    void SetShown(bool shown) override;
    void NotifyMoved() override;
    void ApplyScheme(IScheme* scheme) override;
    void DoLayout() override;
    void PaintBackground() override;
    void OnCursorMoved(int32_t x, int32_t y) override;
    void HandleMousePressed(int32_t code) override;
    void HandleMouseDoublePressed(int32_t code) override;
    void HandleMouseReleased(int32_t code) override;
    void HandleMouseWheeled(int32_t delta) override;
    void HandleKeyCodePressed(int32_t code) override;
    void HandleKeyTyped(int32_t) override {}

    // ---- IHTMLEvents ---------------------------------------------------------------
    bool OnNavigationStart(const char* address, const char* target, bool extra) override;
    void OnNavigationDone(const char* address) override;
    void OnNavigationProgress(int32_t, int32_t) override {}
    void OnStatusText(const char*) override {}
    void OnWebViewUpdate() override;
    void OnPointerOverLink() override;
    void OnPointerLeftLink() override;

    // ---- Reading --------------------------------------------------------------------
    IWebView* GetWebView() { return m_pWebView; }
    ScrollBar* GetHorizontalScrollBar() { return m_pHorizScrollBar; }
    ScrollBar* GetVerticalScrollBar() { return m_pVertScrollBar; }
    int32_t GetRightMargin() const { return m_nRightMargin; }
    int32_t GetBottomMargin() const { return m_nBottomMargin; }
    bool IsRepaintPending() const { return m_bRepaintPending; }
    bool IsShowPending() const { return m_bShowPending; }
    int32_t ProtocolTargetCount() const { return m_ProtocolTargets.Count(); }

private:
    struct ProtocolTarget {
        ToolkitHandle target = kInvalidToolkitHandle;
        char protocol[kMaxProtocolChars + 1] = {};
    };

    bool WebViewDrawsItself();
    // Marks the view for a refresh at the next background paint and repaints
    // the panel when the panel paints the view's image.
    void RepaintWebView();
    // The offline page's address ("file://" + its local path); false when
    // there is none or it would not fit.
    bool BuildOfflineAddress(const char* variable, char* address, int32_t bytes);
    void OpenInView(const char* address);

    IWebView* m_pWebView = nullptr;        // the surface's; deleted through it
    IImage* m_pWebViewImage = nullptr;     // the view's, last one it returned
    ScrollBar* m_pHorizScrollBar = nullptr;  // child; the panel tree deletes it
    ScrollBar* m_pVertScrollBar = nullptr;
    int32_t m_nPointerX = 0, m_nPointerY = 0;  // last local pointer position
    int32_t m_nHorizOffset = 0, m_nVertOffset = 0;  // pixels scrolled
    int32_t m_nRightMargin = 0, m_nBottomMargin = 0;  // pixels the bars take
    bool m_bRepaintPending = true;
    bool m_bScrollBarsAllowed = true;
    bool m_bPassRightButton = true;
    bool m_bNewWindowsOnly = false;
    bool m_bShowPending = false;
    CUtlVector<ProtocolTarget> m_ProtocolTargets;
    // The last "file://" address the panel opened itself: the only local
    // page a navigation may load.
    CUtlVector<char> m_OpenedLocalPage;
};

}  // namespace tessel
