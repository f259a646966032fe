// The drawing surface's web view and the events interface through which it
// reports back to the panel hosting it. The surface makes and deletes views
// (ISurfaceService::CreateWebView); page loading, rendering and the content
// size are the engine's.
#pragma once
#include <cstdint>

namespace tessel {

class IImage;

// What a web view tells its panel, in slot order. The view calls it on the
// GUI thread; the panel outlives its view, so nothing here deletes through
// this interface.
class IHTMLEvents {
public:
    // True lets the navigation go ahead. `target` is the frame name the page
    // asked for, null when none; `extra` means nothing to the panel.
    virtual bool OnNavigationStart(const char* address, const char* target, bool extra) = 0;
    virtual void OnNavigationDone(const char* address) = 0;
    virtual void OnNavigationProgress(int32_t done, int32_t total) = 0;
    virtual void OnStatusText(const char* text) = 0;
    // The page's layout or content size changed.
    virtual void OnWebViewUpdate() = 0;
    virtual void OnPointerOverLink() = 0;
    virtual void OnPointerLeftLink() = 0;

protected:
    ~IHTMLEvents() = default;
};

// Mouse states a web view is sent.
enum WebViewMouseState : int32_t {
    WEB_VIEW_MOUSE_UP = 0,
    WEB_VIEW_MOUSE_DOWN = 1,
    WEB_VIEW_MOUSE_MOVED = 2,
};

class IWebView {
public:
    // Starts loading; the outcome comes back through IHTMLEvents.
    virtual void OpenAddress(const char* address) = 0;
    // The area the page is laid out in, in the hosting panel's pixels.
    virtual void SetBounds(int32_t x, int32_t y, int32_t wide, int32_t tall) = 0;
    // The page's full size; negative while the view has none.
    virtual void GetContentSize(int32_t& wide, int32_t& tall) = 0;
    // code: mouse code (0 left, 1 right, ...); state: WebViewMouseState;
    // x, y in the hosting panel's pixels.
    virtual void SendMouse(int32_t code, int32_t state, int32_t x, int32_t y) = 0;
    // What to paint at (0, 0) of the panel; null when there is nothing. The
    // view owns it.
    virtual IImage* GetPaintImage() = 0;
    virtual void SetShown(bool shown) = 0;

protected:
    ~IWebView() = default;
};

}  // namespace tessel
