/*
 * Paints and hit-tests a client panel's children in opposite orders, up the child list to paint
 * and down it to hit, so that of two overlapping children the one painted last is hit first.
 */
#include "host/guiclientpanel.h"

#include "host/guipanels.h"

namespace host {

void HostClientPanel::PaintChildren(bool repaint, bool allowForce) {
    if (!m_panels.IsVisible(m_handle)) return;
    // Children may come and go under the paint calls; the count is read
    // afresh.
    for (int32_t i = 0; i < m_panels.GetChildCount(m_handle); ++i) {
        const tessel::PanelHandle child = m_panels.GetChild(m_handle, i);
        if (m_panels.IsVisible(child) && !m_panels.IsPopup(child))
            m_panels.PaintTraverse(child, repaint, allowForce);
    }
}

bool HostClientPanel::Contains(int32_t x, int32_t y) {
    if (!m_panels.IsVisible(m_handle)) return false;
    int32_t x0, y0, x1, y1;
    m_panels.GetClipRect(m_handle, x0, y0, x1, y1);
    // The right and bottom edges lie outside: with a clip from 10 to 20, x = 19 is in and x = 20
    // is not, so an empty clip contains no point.
    return x >= x0 && y >= y0 && x < x1 && y < y1;
}

tessel::PanelHandle HostClientPanel::FindChildAtPoint(int32_t x, int32_t y, bool includePopups) {
    for (int32_t i = m_panels.GetChildCount(m_handle); i-- > 0;) {
        const tessel::PanelHandle child = m_panels.GetChild(m_handle, i);
        if (!m_panels.IsVisible(child) || (!includePopups && m_panels.IsPopup(child))) continue;
        // A child that answers 0 does not end the search; the siblings painted before it are still
        // asked.
        if (const tessel::PanelHandle hit = m_panels.IsWithinTraverse(child, x, y, includePopups)) return hit;
    }
    return 0;
}

tessel::PanelHandle HostClientPanel::FindPanelAtPoint(int32_t x, int32_t y, bool includePopups) {
    if (!Contains(x, y)) return 0;
    const tessel::PanelHandle hit = FindChildAtPoint(x, y, includePopups);
    // The point is already known to lie in this panel's clip, so a miss among the children means
    // the panel itself.
    return hit ? hit : m_handle;
}

void HostClientPanel::GetInsets(int32_t& left, int32_t& top, int32_t& right, int32_t& bottom) {
    m_panels.GetInset(m_handle, left, top, right, bottom);
}

void HostClientPanel::GetClipRectangle(int32_t& x0, int32_t& y0, int32_t& x1, int32_t& y1) {
    m_panels.GetClipRect(m_handle, x0, y0, x1, y1);
}

}  // namespace host
