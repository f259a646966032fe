// The surface's web view in the host: it never touches the network. A test
// or the gallery scripts what a real view would report: the content size of
// each page, navigations (asked of the panel through its events interface,
// then finished), link hovers and updates. It paints a generated page image
// (a coloured header and bars standing for lines of text, scrolled by the
// bounds' origin) and logs every call the panel makes, one line each:
//   "open http://a/", "bounds 0 0 300 200", "size", "mouse 0 1 5 6",
//   "show 1", "refresh", "delete".
#pragma once
#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "engine/tesselimage.h"
#include "engine/tesselsurface.h"
#include "engine/webview.h"

namespace host {

class FakeWebView;

// The page as the view renders it: drawn through the surface into the
// current drawing context.
class FakeWebViewImage final : public tessel::IImage {
public:
    FakeWebViewImage(tessel::ISurfaceService* surface, FakeWebView& view) : m_surface(surface), m_view(view) {}
    void Paint() override;
    void SetImagePosition(int32_t x, int32_t y) override {
        m_x = x;
        m_y = y;
    }
    void GetNaturalSize(int32_t& wide, int32_t& tall) override;
    void GetImageSize(int32_t& wide, int32_t& tall) override { GetNaturalSize(wide, tall); }
    void SetImageSize(int32_t, int32_t) override {}
    void SetImageColor(Color colour) override { m_colour = colour; }

    int32_t Paints() const { return m_paints; }

private:
    tessel::ISurfaceService* m_surface;
    FakeWebView& m_view;
    int32_t m_x = 0, m_y = 0;
    Color m_colour{255, 255, 255, 255};
    int32_t m_paints = 0;
};

class FakeWebView final : public tessel::IWebView {
public:
    // Calls kept in the log; older ones are dropped.
    static constexpr size_t kMaxLoggedCalls = 4096;
    // Rows of the generated page: one bar per row of this many pixels.
    static constexpr int32_t kPageRowPixels = 16;
    static constexpr int32_t kPageHeaderPixels = 40;

    FakeWebView(tessel::ISurfaceService* surface, tessel::IHTMLEvents* events, tessel::PanelHandle panel);
    FakeWebView(const FakeWebView&) = delete;
    FakeWebView& operator=(const FakeWebView&) = delete;
    ~FakeWebView() = default;

    // ---- The web view ------------------------------------------------------
    void OpenAddress(const char* address) override;
    void SetBounds(int32_t x, int32_t y, int32_t wide, int32_t tall) override;
    void GetContentSize(int32_t& wide, int32_t& tall) override;
    void SendMouse(int32_t code, int32_t state, int32_t x, int32_t y) override;
    tessel::IImage* GetPaintImage() override;
    void SetShown(bool shown) override;

    // ---- Script ------------------------------------------------------------
    // The content size now, without telling the panel (OnWebViewUpdate
    // does). Negative: the view has no page yet.
    void SetContentSize(int32_t wide, int32_t tall) {
        m_contentWide = wide;
        m_contentTall = tall;
    }
    // The content size a finished navigation to the address gives; an
    // address without one gets the size of the bounds.
    void SetPageSize(const std::string& address, int32_t wide, int32_t tall);
    // The page asks to go to an address (in a frame named `target`, null
    // for none). The panel is asked; when it allows, the page becomes the
    // address, takes its content size and the panel is told it is done.
    // Answers the panel's decision.
    bool Navigate(const char* address, const char* target);
    // Loads the address last opened by the panel, as a navigation without a
    // target; false when nothing waits or the panel refuses.
    bool LoadPending();
    void Update();
    void PointerOverLink();
    void PointerLeftLink();
    void Progress(int32_t done, int32_t total);
    void Status(const char* text);

    // ---- Reading -----------------------------------------------------------
    tessel::PanelHandle Panel() const { return m_panel; }
    const std::deque<std::string>& Calls() const { return m_calls; }
    void ClearCalls() { m_calls.clear(); }
    // Addresses the panel opened, in order.
    const std::vector<std::string>& Opened() const { return m_opened; }
    void ClearOpened() { m_opened.clear(); }
    // The calls and addresses opened are the view's records; the page, the
    // pending address and the image stay.
    void Forget() {
        m_calls.clear();
        m_opened.clear();
    }
    bool HoldsNothing() const { return m_calls.empty() && m_opened.empty(); }
    const std::string& Pending() const { return m_pending; }
    // The address shown; empty before the first finished navigation.
    const std::string& Page() const { return m_page; }
    void GetBounds(int32_t& x, int32_t& y, int32_t& wide, int32_t& tall) const {
        x = m_bounds[0];
        y = m_bounds[1];
        wide = m_bounds[2];
        tall = m_bounds[3];
    }
    bool Shown() const { return m_shown; }
    int32_t Refreshes() const { return m_refreshes; }
    const FakeWebViewImage& Image() const { return m_image; }
    bool Deleted() const { return m_deleted; }
    // Calls the panel made after the surface deleted the view.
    int32_t CallsAfterDelete() const { return m_callsAfterDelete; }

    // The surface's side.
    void NoteRefresh();
    void NoteDeleted();

private:
    friend class FakeWebViewImage;
    void Log(std::string line);

    tessel::IHTMLEvents* m_events;
    tessel::PanelHandle m_panel;
    FakeWebViewImage m_image;
    std::deque<std::string> m_calls;
    std::vector<std::string> m_opened;
    std::map<std::string, std::pair<int32_t, int32_t>> m_pageSizes;
    std::string m_pending;
    std::string m_page;
    int32_t m_bounds[4] = {};  // x, y, wide, tall
    int32_t m_contentWide = -1, m_contentTall = -1;
    bool m_shown = false;
    bool m_deleted = false;
    int32_t m_refreshes = 0;
    int32_t m_callsAfterDelete = 0;
};

}  // namespace host
