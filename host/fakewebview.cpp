/*
 * Plays the part of a web view for a panel: it logs the calls it gets, paints a made-up page and
 * raises navigation events when a script asks. Opening an address just stores it; LoadPending or
 * Navigate later runs it past the listener, which may refuse, and then sets the page and its
 * content size. The image reads the view's bounds, page and size at each paint, so it follows
 * changes without being told. Once the view is marked deleted, no more events are raised and
 * further calls are counted.
 */
#include "host/fakewebview.h"

#include <cstdio>

namespace host {

namespace {

// A colour of its own for each address, so screenshots tell pages apart.
uint32_t AddressHash(const std::string& address) {
    uint32_t hash = 2166136261u;
    // Unsigned arithmetic wraps, so the same address gives the same value, and so the same
    // colours, in each run.
    for (unsigned char c : address) hash = (hash ^ c) * 16777619u;
    return hash;
}

}  // namespace

// ---- Page image ---------------------------------------------------------------

void FakeWebViewImage::GetNaturalSize(int32_t& wide, int32_t& tall) {
    wide = m_view.m_bounds[2];
    tall = m_view.m_bounds[3];
}

void FakeWebViewImage::Paint() {
    ++m_paints;
    if (!m_surface) return;
    const int32_t wide = m_view.m_bounds[2], tall = m_view.m_bounds[3];
    if (wide <= 0 || tall <= 0) return;
    // The bounds' origin is how far the panel has scrolled the page.
    const int32_t scrollX = m_view.m_bounds[0], scrollY = m_view.m_bounds[1];
    m_surface->DrawSetColor(246, 244, 238, 255);
    m_surface->DrawFilledRect(m_x, m_y, m_x + wide, m_y + tall);
    if (m_view.m_page.empty()) return;

    const uint32_t hash = AddressHash(m_view.m_page);
    const int32_t contentWide = m_view.m_contentWide > 0 ? m_view.m_contentWide : wide;
    const int32_t contentTall = m_view.m_contentTall > 0 ? m_view.m_contentTall : tall;
    // Takes page coordinates, shifts them by the scroll and clips to the panel. With scrollY 30, a
    // bar from 20 to 50 becomes -10 to 20 and is drawn from 0 to 20.
    auto fill = [&](int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
        x0 -= scrollX, x1 -= scrollX, y0 -= scrollY, y1 -= scrollY;
        if (x1 <= 0 || y1 <= 0 || x0 >= wide || y0 >= tall) return;
        m_surface->DrawFilledRect(m_x + (x0 < 0 ? 0 : x0), m_y + (y0 < 0 ? 0 : y0), m_x + (x1 > wide ? wide : x1),
                                  m_y + (y1 > tall ? tall : y1));
    };
    // Seven bits plus 64 keep each channel between 64 and 191.
    m_surface->DrawSetColor(static_cast<int32_t>(hash & 0x7F) + 64, static_cast<int32_t>((hash >> 8) & 0x7F) + 64,
                            static_cast<int32_t>((hash >> 16) & 0x7F) + 64, 255);
    fill(0, 0, contentWide, FakeWebView::kPageHeaderPixels);
    m_surface->DrawSetColor(90, 90, 96, 255);
    int32_t row = 0;
    for (int32_t y = FakeWebView::kPageHeaderPixels + 8; y + 6 <= contentTall; y += FakeWebView::kPageRowPixels) {
        // Rows above the view are still stepped through, though fill drops them, so a row keeps
        // its number and its length while the page scrolls.
        if (y - scrollY >= tall) break;
        // Line lengths vary by row like a paragraph's.
        const int32_t length = contentWide - 16 - static_cast<int32_t>((hash >> (row % 24)) % 97u);
        fill(8, y, length > 16 ? length : 16, y + 6);
        ++row;
    }
}

// ---- The web view -----------------------------------------------------------------

FakeWebView::FakeWebView(tessel::ISurfaceService* surface, tessel::IHTMLEvents* events, tessel::PanelHandle panel)
    : m_events(events), m_panel(panel), m_image(surface, *this) {}

void FakeWebView::Log(std::string line) {
    if (m_deleted) ++m_callsAfterDelete;
    // The oldest line goes first, so a long session keeps its latest calls.
    if (m_calls.size() >= kMaxLoggedCalls) m_calls.pop_front();
    m_calls.push_back(std::move(line));
}

void FakeWebView::OpenAddress(const char* address) {
    const std::string text = address ? address : "";
    Log("open " + text);
    m_opened.push_back(text);
    // A second open before the load replaces the first here, while m_opened keeps both.
    m_pending = text;
}

void FakeWebView::SetBounds(int32_t x, int32_t y, int32_t wide, int32_t tall) {
    char line[96];
    std::snprintf(line, sizeof(line), "bounds %d %d %d %d", static_cast<int>(x), static_cast<int>(y),
                  static_cast<int>(wide), static_cast<int>(tall));
    Log(line);
    m_bounds[0] = x;
    m_bounds[1] = y;
    m_bounds[2] = wide;
    m_bounds[3] = tall;
}

void FakeWebView::GetContentSize(int32_t& wide, int32_t& tall) {
    Log("size");
    wide = m_contentWide;
    tall = m_contentTall;
}

void FakeWebView::SendMouse(int32_t code, int32_t state, int32_t x, int32_t y) {
    char line[96];
    std::snprintf(line, sizeof(line), "mouse %d %d %d %d", static_cast<int>(code), static_cast<int>(state),
                  static_cast<int>(x), static_cast<int>(y));
    Log(line);
}

tessel::IImage* FakeWebView::GetPaintImage() {
    // This call is not logged, so it has to count a late use itself.
    if (m_deleted) ++m_callsAfterDelete;
    return &m_image;
}

void FakeWebView::SetShown(bool shown) {
    Log(shown ? "show 1" : "show 0");
    m_shown = shown;
}

void FakeWebView::NoteRefresh() {
    ++m_refreshes;
    Log("refresh");
}

void FakeWebView::NoteDeleted() {
    // Logged before the flag is set, so the deletion does not count as a call after itself.
    Log("delete");
    m_deleted = true;
}

// ---- Script -------------------------------------------------------------------------

void FakeWebView::SetPageSize(const std::string& address, int32_t wide, int32_t tall) {
    m_pageSizes[address] = {wide, tall};
}

bool FakeWebView::Navigate(const char* address, const char* target) {
    if (m_deleted || !m_events) return false;
    const std::string text = address ? address : "";
    // A refusal leaves the current page and content size as they were.
    if (!m_events->OnNavigationStart(text.c_str(), target, false)) return false;
    m_page = text;
    const auto size = m_pageSizes.find(text);
    if (size != m_pageSizes.end()) {
        m_contentWide = size->second.first;
        m_contentTall = size->second.second;
    } else {
        // A page with no scripted size takes the bounds of this moment; later SetBounds calls do
        // not change it.
        m_contentWide = m_bounds[2];
        m_contentTall = m_bounds[3];
    }
    // Raised last, so a listener that asks for the content size gets the new page's.
    m_events->OnNavigationDone(m_page.c_str());
    return true;
}

bool FakeWebView::LoadPending() {
    if (m_pending.empty()) return false;
    const std::string address = m_pending;
    // Cleared before navigating, so an address opened from inside an event stays pending for the
    // next load. A refused address is not tried again.
    m_pending.clear();
    return Navigate(address.c_str(), nullptr);
}

void FakeWebView::Update() {
    if (!m_deleted && m_events) m_events->OnWebViewUpdate();
}

void FakeWebView::PointerOverLink() {
    if (!m_deleted && m_events) m_events->OnPointerOverLink();
}

void FakeWebView::PointerLeftLink() {
    if (!m_deleted && m_events) m_events->OnPointerLeftLink();
}

void FakeWebView::Progress(int32_t done, int32_t total) {
    if (!m_deleted && m_events) m_events->OnNavigationProgress(done, total);
}

void FakeWebView::Status(const char* text) {
    if (!m_deleted && m_events) m_events->OnStatusText(text ? text : "");
}

}  // namespace host
