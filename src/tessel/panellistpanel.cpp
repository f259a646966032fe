/*
 * Stacks label and panel pairs in a column and scrolls them by moving the interior panel that
 * holds them. The linked list keeps the item records and supplies their ids, while the vector
 * keeps those ids in row order, so adding, removing and clearing must update both. Changes to
 * rows, size or slider position place nothing themselves: they schedule a layout, and DoLayout
 * reads the row heights and the bar's value to position everything. Panels are resolved through
 * their handles before use, because one may have been deleted elsewhere.
 */
#include "tessel/panellistpanel.h"

#include "tessel/editablepanel.h"
#include "tessel/scrollbar.h"
#include "tessel/toolkit.h"

namespace tessel {

namespace {
// Room the row panels leave at the right beside the scroll bar, pixels.
constexpr int32_t kRightMargin = 12;
}  // namespace

PanelListPanel::PanelListPanel(Panel* parent, const char* name) : Panel(parent, name) {
    // Called for its effect: the first list constructed builds the class's message map. Inside a
    // constructor the virtual call runs this class's version, even for a derived list.
    GetMessageMap();
    SetRect(0, 0, 100, 100);
    m_pScrollBar = new ScrollBar(this, "PanelListPanelVScroll", true);
    // Hidden until the first DoLayout has given it a range and a position.
    m_pScrollBar->SetShown(false);
    m_pScrollBar->AddActionTarget(this);
    m_pPanelEmbedded = new EditablePanel(this, "PanelListEmbedded");
    m_pPanelEmbedded->SetRect(0, 0, 20, 20);
    m_pPanelEmbedded->SetBackgroundPainted(false);
    m_pPanelEmbedded->SetBorderPainted(false);
    // A list that isn't proportional, or has no scheme service, keeps the default gap as plain
    // pixels.
    if (IsProportional())
        if (ISchemeService* schemes = GetSchemeService())
            m_iGap = schemes->GetProportionalScaledValueEx(GetScheme(), kDefaultGap);
}

PanelListPanel::~PanelListPanel() {
    // When the engine deletes a tree it deletes children before their
    // parents: once the interior has gone, so have the rows it held.
    bool interiorAlive = false;
    // Compares addresses without following m_pPanelEmbedded, which may already point at a deleted
    // panel.
    for (int32_t i = 0; i < GetChildCount() && !interiorAlive; ++i) interiorAlive = GetChild(i) == m_pPanelEmbedded;
    if (interiorAlive) {
        DeleteAllItems();
    } else {
        m_DataItems.ClearAllNodes();
        m_SortedItems.RemoveAll();
    }
}

MessageMap* PanelListPanel::GetMessageMap() {
    static MessageMap* map = [this] {
        MessageMap* m = GetOrCreateMessageMap("PanelListPanel");
        LinkMessageMap(m, Panel::GetMessageMap(), &PanelListPanelClassName);
        // The bar reaches this binding because the constructor made the list one of its action
        // targets.
        AddMessageBinding<&PanelListPanel::OnSliderMoved>(m, "ScrollBarSliderMoved", MessageParamType::Int,
                                                          "position");
        return m;
    }();
    return map;
}

bool PanelListPanel::IsItemInUse(int32_t itemId) { return itemId >= 0 && m_DataItems.IsInList(itemId); }

// The handle decides whenever there is one; the raw pointer is returned just for an item stored
// without a handle, which for an absent label or panel is null.
Panel* PanelListPanel::Live(Panel* panel, ToolkitHandle handle) {
    return handle != kInvalidToolkitHandle ? FromToolkitHandle(handle) : panel;
}

// The id is the record's index in the linked list, not its row. With ids 0, 1 and 2, removing 1
// leaves id 2 in row 1. Handles are taken here, while both panels are known to exist.
int32_t PanelListPanel::AddItem(Panel* label, Panel* panel) {
    if (label) label->Reparent(m_pPanelEmbedded);
    if (panel) panel->Reparent(m_pPanelEmbedded);
    const int32_t id = m_DataItems.Append(Item{panel, label, panel ? ToolkitHandleOf(panel->GetHandle()) : kInvalidToolkitHandle,
                                               label ? ToolkitHandleOf(label->GetHandle()) : kInvalidToolkitHandle});
    m_SortedItems.Append(id);
    ScheduleLayout();
    return id;
}

int32_t PanelListPanel::GetItemCount() { return m_DataItems.Count(); }

Panel* PanelListPanel::GetItemLabel(int32_t itemId) {
    return IsItemInUse(itemId) ? Live(m_DataItems[itemId].label, m_DataItems[itemId].hLabel) : nullptr;
}

Panel* PanelListPanel::GetItemPanel(int32_t itemId) {
    return IsItemInUse(itemId) ? Live(m_DataItems[itemId].panel, m_DataItems[itemId].hPanel) : nullptr;
}

Panel* PanelListPanel::GetPanelInRow(int32_t row) {
    if (row < 0 || row >= m_SortedItems.Count()) return nullptr;
    return GetItemPanel(m_SortedItems[row]);
}

void PanelListPanel::RemoveItem(int32_t itemId) {
    if (!IsItemInUse(itemId)) return;
    // This reference into the list must not be used after ReleaseNode below.
    Item& item = m_DataItems[itemId];
    if (Panel* panel = Live(item.panel, item.hPanel)) panel->MarkForDeletion();
    if (Panel* label = Live(item.label, item.hLabel)) label->MarkForDeletion();
    m_DataItems.ReleaseNode(itemId);
    m_SortedItems.RemoveFirstEqual(itemId);
    ScheduleLayout();
}

void PanelListPanel::DeleteAllItems() {
    for (int32_t i = m_DataItems.Head(); i != m_DataItems.InvalidIndex(); i = m_DataItems.Next(i)) {
        // Each handle is resolved just before its delete, so a label that went down with its panel
        // comes back null and isn't deleted twice.
        delete Live(m_DataItems[i].panel, m_DataItems[i].hPanel);
        delete Live(m_DataItems[i].label, m_DataItems[i].hLabel);
    }
    m_DataItems.ClearAllNodes();
    m_SortedItems.RemoveAll();
    ScheduleLayout();
}

// The panels stay children of the interior, so the caller has to move or delete them if they
// shouldn't remain there.
void PanelListPanel::RemoveAllWithoutDeleting() {
    m_DataItems.ClearAllNodes();
    m_SortedItems.RemoveAll();
    m_pScrollBar->SetValue(0);
    ScheduleLayout();
}

void PanelListPanel::ScrollToTop() { m_pScrollBar->SetValue(0); }

int32_t PanelListPanel::ComputeTotalHeight() {
    int32_t height = 0;
    for (int32_t i = 0; i < m_SortedItems.Count(); ++i)
        if (Panel* panel = GetItemPanel(m_SortedItems[i])) height += panel->GetHeight() + m_iGap;
    // One gap follows each panel and one more closes the list: heights 20 and 30 with a gap of 5
    // give 25 + 35 + 5 = 65.
    return height + m_iGap;
}

// The position argument is ignored because DoLayout asks the bar for its value.
void PanelListPanel::OnSliderMoved(int32_t) {
    ScheduleLayout();
    Repaint();
}

void PanelListPanel::NotifySizeChanged(int32_t wide, int32_t tall) {
    Panel::NotifySizeChanged(wide, tall);
    ScheduleLayout();
}

void PanelListPanel::HandleMouseWheeled(int32_t delta) {
    // A positive delta scrolls towards the top: 2 lowers the value by 48 pixels.
    m_pScrollBar->SetValue(m_pScrollBar->GetValue() - kWheelStep * delta);
}

void PanelListPanel::ApplyScheme(IScheme* scheme) {
    Panel::ApplyScheme(scheme);
    if (!scheme) return;
    SetBorder(scheme->GetBorder("ButtonDepressedBorder"));
    // The current background colour is passed as the fallback.
    SetBackgroundColor(LookupSchemeColor("ListPanel.BgColor", GetBackgroundColor(), scheme));
}

void PanelListPanel::DoLayout() {
    int32_t wide = 0, tall = 0;
    GetDimensions(wide, tall);
    const int32_t total = ComputeTotalHeight();
    const int32_t barWide = m_pScrollBar->GetWidth();

    m_pScrollBar->SetShown(true);
    // Range and visible span are set before the value is read below, so the layout uses whatever
    // position the bar holds after taking them.
    m_pScrollBar->SetRange(0, total);
    m_pScrollBar->SetVisibleSpan(tall);
    m_pScrollBar->SetButtonStep(tall / 4);
    m_pScrollBar->SetRect(wide - barWide - 2, 0, barWide, tall - 2);

    const int32_t top = m_pScrollBar->GetValue();
    // Scrolling is this negative offset: at value 30 the interior starts 30 pixels above the list,
    // while row coordinates inside it stay the same.
    m_pPanelEmbedded->SetRect(1, -top, wide - barWide - 2, total);

    const int32_t panelX = m_iFirstColumnWidth + m_iGap;
    // With a width of 300, a first column of 100, a gap of 5 and a bar of 16, panels start at 105
    // and are 300 - 105 - 16 - 12 = 167 wide.
    const int32_t panelWide = wide - panelX - barWide - kRightMargin;
    int32_t y = 0, above = 0;
    for (int32_t i = 0; i < m_SortedItems.Count(); ++i) {
        Panel* panel = GetItemPanel(m_SortedItems[i]);
        Panel* label = GetItemLabel(m_SortedItems[i]);
        y += m_iGap;
        const int32_t height = panel ? panel->GetHeight() : 0;
        above += height;
        // Rows wholly above the view keep where they were.
        if (above >= top) {
            if (label) label->SetRect(0, y, m_iFirstColumnWidth, height);
            if (panel) panel->SetRect(panelX, y, panelWide, height);
        }
        y += height;
    }
}

}  // namespace tessel
